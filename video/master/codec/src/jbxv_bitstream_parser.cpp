/*
 * Turns start-code delimited byte streams into parameter values. One bit reader loads bytes into a
 * 64-bit cache, drops emulation-prevention bytes and serves fixed-width and Exp-Golomb fields.
 * Each parser's Decode locates the NAL units, points reader_ at one payload at a time and walks
 * its fields in stream order, because a field's position depends on those before it. The values
 * land in members, and the getters answer from them once decoded_ is set. DecodeSliceHeader gets
 * its field widths from the caller and reuses reader_. Two result conventions meet here: the
 * reader and some H.265 helpers return 1 for success, the other parser methods 0.
 */
#include "jbxv_bitstream_parser.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "video_master_internal.h"

#define PARSER_ERR(...) VM_TRACE_ERR(__VA_ARGS__)

// ---- Bit reader ------------------------------------------------------------------------------

tagJBXV_BIT_READER *bit_reader_init(tagJBXV_BIT_READER *reader, const uint8_t *data, uint32_t length)
{
    if (reader == nullptr) {
        return nullptr;
    }
    // Zeroing empties the cache and clears pos, zeroRun and removed, so a reader can be pointed at
    // a new payload without carrying bits over from the last one.
    std::memset(reader, 0, sizeof *reader);
    reader->data = data;
    // Null data gets length 0, so a later read of one or more bits fails on the length test
    // instead of dereferencing the pointer.
    reader->length = data != nullptr ? length : 0;
    reader->lastByte = 0xFF;
    return reader;
}

// Tops the cache up to at least the requested number of bits without consuming any;
// jbxv_read_n_bits takes them afterwards. Loading goes on only while fewer than 32 bits are
// unread, so at most 31 + 8 = 39 live bits sit in the 64-bit cache and older ones may shift out at
// the top.
int nal_reader_read(tagJBXV_BIT_READER *r, uint32_t bits)
{
    if (r == nullptr || bits > 32) {
        return 0;
    }
    // Asks whether enough raw bits remain, in 64 bits so that pos * 8 cannot wrap. With length 2,
    // pos 1 and 3 bits cached, a request for 12 gives 12 + 8 - 3 = 17, more than 16, and fails
    // before a byte is loaded.
    uint64_t wanted = static_cast<uint64_t>(bits) + static_cast<uint64_t>(r->pos) * 8u;
    if (wanted - r->bitsInCache > static_cast<uint64_t>(r->length) * 8u) {
        PARSER_ERR("Can not read %u bits, bits in cache %u, Byte * 8 %u, size in bits %u", bits, r->bitsInCache,
                   r->pos * 8u, r->length * 8u);
        return 0;
    }
    while (r->bitsInCache < bits) {
        // The test above counts skipped bytes as if they held payload, so the end of the data must
        // be tested again for each byte loaded.
        if (r->pos >= r->length) {
            return 0;
        }
        uint8_t byte = r->data[r->pos++];
        // An emulation-prevention byte is judged on the bytes as they stand in the data.
        if (byte == 0x03 && r->zeroRun >= 2) {
            // For 00 00 03 01 the 03 is dropped and 01 goes into the cache. The run restarts at
            // zero, so in 00 00 03 00 00 03 the second 03 is again recognised after two fresh
            // zeros.
            r->removed++;
            r->zeroRun = 0;
            // A dropped byte that ends the data leaves no payload byte to load, so the read fails.
            if (r->pos >= r->length) {
                return 0;
            }
            byte = r->data[r->pos++];
        }
        // The count stops at 2, which is all the test for 0x03 needs; a long run of zeros
        // therefore cannot overflow the 8-bit field.
        r->zeroRun = byte == 0 ? static_cast<uint8_t>(r->zeroRun < 2 ? r->zeroRun + 1 : 2) : 0;
        r->lastByte = byte;
        r->cache = (r->cache << 8) | byte;
        r->bitsInCache += 8;
    }
    return 1;
}

int jbxv_read_n_bits(tagJBXV_BIT_READER *r, uint32_t n, uint32_t *out)
{
    // A zero-width read succeeds with value 0 and leaves the reader untouched. jbxv_read_ue relies
    // on this for the code "1", which has no suffix bits.
    if (n == 0) {
        if (out != nullptr) {
            *out = 0;
        }
        return r != nullptr ? 1 : 0;
    }
    if (nal_reader_read(r, n) == 0) {
        return 0;
    }
    // The oldest unread bits are the highest ones, so lowering the count first gives the shift.
    // With 10110010 cached and n = 3, the count drops from 8 to 5 and the shift leaves 101, which
    // is 5. The 64-bit mask keeps n = 32 valid.
    r->bitsInCache -= n;
    uint64_t value = (r->cache >> r->bitsInCache) & ((1ull << n) - 1u);
    if (out != nullptr) {
        *out = static_cast<uint32_t>(value);
    }
    return 1;
}

// Reads through the 32-bit overload and keeps the low eight bits, so n should be at most 8 when
// the whole value matters. On failure out is left as it was.
int jbxv_read_n_bits(tagJBXV_BIT_READER *r, uint32_t n, uint8_t *out)
{
    uint32_t v = 0;
    if (jbxv_read_n_bits(r, n, &v) == 0) {
        return 0;
    }
    if (out != nullptr) {
        *out = static_cast<uint8_t>(v);
    }
    return 1;
}

int jbxv_read_n_bits(tagJBXV_BIT_READER *r, uint32_t n)
{
    return jbxv_read_n_bits(r, n, static_cast<uint32_t *>(nullptr));
}

// Decodes an unsigned Exp-Golomb code: a run of zeros, a one, then as many suffix bits as there
// were zeros. On failure the bits already taken stay consumed, so callers give up on the payload
// instead of retrying.
int jbxv_read_ue(tagJBXV_BIT_READER *r, uint32_t *out)
{
    uint32_t zeros = 0;
    for (;;) {
        uint32_t bit = 0;
        if (jbxv_read_n_bits(r, 1, &bit) == 0) {
            return 0;
        }
        if (bit != 0) {
            break;
        }
        // More than 32 leading zeros cannot describe a 32-bit value; the limit also keeps the
        // suffix width within what the reader accepts.
        if (++zeros > 32) {
            return 0;
        }
    }
    uint32_t rest = 0;
    if (jbxv_read_n_bits(r, zeros, &rest) == 0) {
        return 0;
    }
    // For 00101 there are two zeros and the suffix 01, so the value is 4 - 1 + 1 = 4. With 32
    // zeros the sum can pass 32 bits, hence the 64-bit type and the clamp to 0xFFFFFFFF below.
    uint64_t value = (1ull << zeros) - 1u + rest;
    if (out != nullptr) {
        *out = value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
    }
    return 1;
}

// Keeps the low eight bits of the decoded value: a coded 256 arrives as 0.
int jbxv_read_ue(tagJBXV_BIT_READER *r, uint8_t *out)
{
    uint32_t v = 0;
    if (jbxv_read_ue(r, &v) == 0) {
        return 0;
    }
    if (out != nullptr) {
        *out = static_cast<uint8_t>(v);
    }
    return 1;
}

int jbxv_read_ue(tagJBXV_BIT_READER *r)
{
    return jbxv_read_ue(r, static_cast<uint32_t *>(nullptr));
}

// Maps the unsigned code k to a signed value, odd codes to positive and even ones to negative: k =
// 1, 2, 3, 4 become 1, -1, 2, -2. The 64-bit step keeps k + 1 from wrapping at the largest k.
int jbxv_read_se(tagJBXV_BIT_READER *r, int32_t *out)
{
    uint32_t k = 0;
    if (jbxv_read_ue(r, &k) == 0) {
        return 0;
    }
    int64_t v = (k & 1u) != 0 ? (static_cast<int64_t>(k) + 1) / 2 : -(static_cast<int64_t>(k) / 2);
    if (out != nullptr) {
        *out = static_cast<int32_t>(v);
    }
    return 1;
}

namespace {

// The length of the start code at data (4 or 3), or 0.
uint32_t StartCodeAt(const uint8_t *data, uint32_t length, uint32_t at)
{
    // Both forms are bounded by length before a byte is touched. Because the longer form is
    // recognised at its first zero, a forward scan ends the preceding NAL unit before that zero
    // instead of one byte later.
    if (at + 4 <= length && data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 0 && data[at + 3] == 1) {
        return 4;
    }
    if (at + 3 <= length && data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1) {
        return 3;
    }
    return 0;
}

// The offset of the next start code at or after from, or length when there is none.
uint32_t FindStartCode(const uint8_t *data, uint32_t length, uint32_t from)
{
    // The loop stops where not even a three-byte code would fit. Callers compare the result with
    // length to learn that nothing was found.
    for (uint32_t i = from; i + 3 <= length; ++i) {
        if (StartCodeAt(data, length, i) != 0) {
            return i;
        }
    }
    return length;
}

// These macros leave the calling method as soon as a read fails. They need reader_ and a local
// callable named fail, whose return value must follow that method's own convention: 1 in methods
// where 0 is success, 0 in those that answer like the reader.
#define READ_BITS(n, out)                            \
    do {                                             \
        if (jbxv_read_n_bits(&reader_, (n), (out)) == 0) { \
            return fail();                           \
        }                                            \
    } while (0)
#define READ_UE(out)                                 \
    do {                                             \
        if (jbxv_read_ue(&reader_, (out)) == 0) {    \
            return fail();                           \
        }                                            \
    } while (0)

// Selects the profiles whose SPS carries chroma format, bit depths and scaling lists. A wrong
// answer here would shift every later field, since ParseSps either reads that block or goes
// straight to log2_max_frame_num_minus4.
bool IsHighProfile(uint32_t profile)
{
    switch (profile) {
        case 44: case 83: case 86: case 100: case 110: case 122: case 244:
            return true;
        default:
            return false;
    }
}

}  // namespace

// ---- H.264 -----------------------------------------------------------------------------------

int H264Parser::Decode(const uint8_t *data, uint32_t length)
{
    // The buffer must begin with a start code, the first NAL unit is taken as the SPS, and another
    // start code must follow it to mark its end. An SPS alone in the buffer is refused.
    if (data == nullptr || length <= 3) {
        PARSER_ERR("buffer is empty");
        return 1;
    }
    uint32_t sc = StartCodeAt(data, length, 0);
    if (sc == 0) {
        PARSER_ERR("Can't find sps start code");
        return 1;
    }
    uint32_t next = FindStartCode(data, length, sc);
    // The second condition asks for at least one byte after the one-byte NAL header; it also keeps
    // next - sc - 1 from wrapping below zero.
    if (next == length || next <= sc + 1) {
        PARSER_ERR("FindNalHeaderOffset SPS fail");
        return 1;
    }
    (void)bit_reader_init(&reader_, data + sc + 1, next - sc - 1);
    if (ParseSps() != 0) {
        PARSER_ERR("ParseSps fail");
        return 1;
    }
    // Set only after the whole SPS has parsed; GetIfrmInfo and GetFrameSize refuse to answer
    // before that.
    decoded_ = 1;
    return 0;
}

// Decodes one scaling list of size entries from signed deltas; list must have room for them. Once
// a scale of 0 turns up, no further bits are read and the remaining entries repeat the last scale.
int H264Parser::Scaling_List(int32_t *list, int32_t size, uint32_t *useDefault)
{
    int64_t lastScale = 8;
    int64_t nextScale = 8;
    for (int32_t j = 0; j < size; ++j) {
        if (nextScale != 0) {
            int32_t delta = 0;
            if (jbxv_read_se(&reader_, &delta) == 0) {
                return 0;
            }
            // The remainder can be negative in C++ when delta is strongly negative: 8 - 300 + 256
            // = -36 stays -36 and is lifted to 220. A first delta of -8 gives 0, which sets
            // useDefault and leaves the list at 8 throughout.
            nextScale = (lastScale + delta + 256) % 256;
            if (nextScale < 0) {
                nextScale += 256;
            }
            if (useDefault != nullptr) {
                *useDefault = (j == 0 && nextScale == 0) ? 1u : 0u;
            }
        }
        list[j] = static_cast<int32_t>(nextScale == 0 ? lastScale : nextScale);
        lastScale = list[j];
    }
    return 1;
}

// Reads the SPS payload up to the VUI flag, storing fields as it goes, so a failure partway leaves
// the earlier ones already changed. Fields that are not kept are still read, because the next one
// begins where they end.
int H264Parser::ParseSps()
{
    auto fail = [] { return 1; };
    READ_BITS(8, &profile_idc);
    READ_BITS(8, static_cast<uint32_t *>(nullptr)); // six constraint flags, reserved_zero_2bits
    READ_BITS(8, &level_idc);
    READ_UE(&seq_parameter_set_id);
    if (IsHighProfile(profile_idc)) {
        READ_UE(&chroma_format_idc);
        if (chroma_format_idc == 3) {
            READ_BITS(1, &separate_colour_plane_flag);
        }
        READ_UE(&bit_depth_luma_minus8);
        READ_UE(&bit_depth_chroma_minus8);
        READ_BITS(1, static_cast<uint32_t *>(nullptr)); // qpprime_y_zero_transform_bypass_flag
        uint32_t matrixPresent = 0;
        READ_BITS(1, &matrixPresent);
        if (matrixPresent != 0) {
            // 4:4:4 has six 8x8 lists instead of two, on top of the six 4x4 lists.
            uint32_t lists = chroma_format_idc != 3 ? 8 : 12;
            for (uint32_t i = 0; i < lists; ++i) {
                uint32_t present = 0;
                READ_BITS(1, &present);
                if (present != 0) {
                    // The list contents are thrown away. They are decoded because their length in
                    // bits is known only by following the deltas.
                    int32_t list[64];
                    uint32_t useDefault = 0;
                    if (Scaling_List(list, i < 6 ? 16 : 64, &useDefault) == 0) {
                        return 1;
                    }
                }
            }
        }
        // Separately coded planes are handled like monochrome, which makes the crop unit in
        // GetFrameSize one sample wide. This has to come after the scaling lists, whose count
        // depends on the coded value 3.
        if (separate_colour_plane_flag != 0) {
            chroma_format_idc = 0;
        }
    } else {
        chroma_format_idc = 1;
    }
    READ_UE(&log2_max_frame_num_minus4);
    // The limit keeps the width of frame_num between 4 and 16 bits.
    if (log2_max_frame_num_minus4 > 12) {
        PARSER_ERR("log2_max_frame_num_minus4 = %d not in valid range[0,12]", static_cast<int>(log2_max_frame_num_minus4));
        return 1;
    }
    READ_UE(&pic_order_cnt_type);
    if (pic_order_cnt_type == 0) {
        READ_UE(&log2_max_pic_order_cnt_lsb_minus4);
        // Beyond 12 the LSB would not fit the widths the slice reader takes.
        if (log2_max_pic_order_cnt_lsb_minus4 > 12) {
            PARSER_ERR("log2_max_pic_order_cnt_lsb_minus4 = %d not in valid range[0,12]",
                       static_cast<int>(log2_max_pic_order_cnt_lsb_minus4));
            return 1;
        }
    } else if (pic_order_cnt_type == 1) {
        int32_t ignored = 0;
        READ_BITS(1, static_cast<uint32_t *>(nullptr)); // delta_pic_order_always_zero_flag
        // Two signed values, offset_for_non_ref_pic and offset_for_top_to_bottom_field, are read
        // just to move past them.
        if (jbxv_read_se(&reader_, &ignored) == 0 || jbxv_read_se(&reader_, &ignored) == 0) {
            return 1;
        }
        READ_UE(&num_ref_frames_in_pic_order_cnt_cycle);
        // The count comes from the stream and drives the loop below; 256 is the number of entries
        // in offset_for_ref_frame.
        if (num_ref_frames_in_pic_order_cnt_cycle > 256) {
            PARSER_ERR("num_ref_frames_in_pic_order_cnt_cycle = %u not in valid range[0,256]",
                       num_ref_frames_in_pic_order_cnt_cycle);
            return 1;
        }
        for (uint32_t i = 0; i < num_ref_frames_in_pic_order_cnt_cycle; ++i) {
            if (jbxv_read_se(&reader_, &offset_for_ref_frame[i]) == 0) {
                return 1;
            }
        }
    }
    READ_UE(&max_num_ref_frames);
    READ_BITS(1, &gaps_in_frame_num_value_allowed_flag);
    READ_UE(&pic_width_in_mbs_minus1);
    READ_UE(&pic_height_in_map_units_minus1);
    READ_BITS(1, &frame_mbs_only_flag);
    // The extra flag is in the stream only when field coding is possible; reading it
    // unconditionally would shift the cropping fields by one bit.
    if (frame_mbs_only_flag == 0) {
        READ_BITS(1, static_cast<uint32_t *>(nullptr)); // mb_adaptive_frame_field_flag
    }
    READ_BITS(1, static_cast<uint32_t *>(nullptr)); // direct_8x8_inference_flag
    READ_BITS(1, &frame_cropping_flag);
    if (frame_cropping_flag != 0) {
        for (uint32_t &offset : frame_crop_offset) {
            READ_UE(&offset);
        }
    }
    // GetFrameSize indexes four-entry tables with this value, so larger ones are refused here.
    if (chroma_format_idc >= 4) {
        PARSER_ERR("chroma=%d in SPS is out of range", static_cast<int>(chroma_format_idc));
        return 1;
    }
    // Parsing ends at this flag; the VUI data behind it is not read.
    READ_BITS(1, &vui_parameters_present_flag);
    return 0;
}

// Turns the stored "minus4" values into bit widths, so a stored 0 means 4 bits and 12 means 16.
// The results match the widths DecodeSliceHeader expects in its param.
int H264Parser::GetIfrmInfo(VyraVideoCodecIfrmInfo &info)
{
    if (decoded_ == 0) {
        PARSER_ERR("Not in decoded state");
        return 1;
    }
    info.spsId = seq_parameter_set_id;
    // Decode reads no PPS, so the id is reported as the constant 0.
    info.ppsId = 0;
    info.gapsInFrmNumAllowed = gaps_in_frame_num_value_allowed_flag;
    info.bitsInFrmNum = log2_max_frame_num_minus4 + 4;
    // The SPS carries an LSB width only for order count type 0; for the other types 4 is reported.
    info.bitsInPocLsb = pic_order_cnt_type == 0 ? log2_max_pic_order_cnt_lsb_minus4 + 4 : 4;
    VM_TRACE_INFO("spsId[%u] ppsId[%u] allowGapsInFrmNum[%u] bitsInFrmNum[%u] bitsInPocLsb[%u]", info.spsId,
                  info.ppsId, info.gapsInFrmNumAllowed, info.bitsInFrmNum, info.bitsInPocLsb);
    return 0;
}

// Computes the displayed size: macroblocks times 16, less the cropping. For 1920x1080 progressive
// 4:2:0, width is (119 + 1) * 16 = 1920 and height (67 + 1) * 16 = 1088; a bottom crop of 4 units
// of 2 lines brings it to 1080.
int H264Parser::GetFrameSize(uint32_t &width, uint32_t &height)
{
    if (decoded_ == 0) {
        PARSER_ERR("Not in decoded state");
        return 1;
    }
    if (chroma_format_idc > 3) {
        PARSER_ERR("chromaFormatIdc[%d] is invalid", static_cast<int>(chroma_format_idc));
        return 1;
    }
    // 64-bit arithmetic: the sizes come from the stream.
    uint64_t w = (static_cast<uint64_t>(pic_width_in_mbs_minus1) + 1) * 16u;
    // With frame_mbs_only_flag 0 a map unit covers two macroblock rows, so the factor becomes 2;
    // the vertical crop unit doubles for the same reason.
    uint64_t h = (2u - frame_mbs_only_flag) * (static_cast<uint64_t>(pic_height_in_map_units_minus1) + 1) * 16u;
    if (frame_cropping_flag != 0) {
        static const uint32_t kSubWidthC[4] = {1, 2, 2, 1};
        static const uint32_t kSubHeightC[4] = {1, 2, 1, 1};
        // Crop offsets count chroma samples, so they are scaled to luma samples: 2 by 2 for 4:2:0,
        // 2 by 1 for 4:2:2, 1 by 1 for 4:4:4 and monochrome.
        uint64_t cropX = chroma_format_idc == 0 ? 1 : kSubWidthC[chroma_format_idc];
        uint64_t cropY = (chroma_format_idc == 0 ? 1 : kSubHeightC[chroma_format_idc]) * (2u - frame_mbs_only_flag);
        uint64_t cw = cropX * (static_cast<uint64_t>(frame_crop_offset[0]) + frame_crop_offset[1]);
        uint64_t ch = cropY * (static_cast<uint64_t>(frame_crop_offset[2]) + frame_crop_offset[3]);
        // A crop as large as the picture or larger gives 0 instead of wrapping to a huge unsigned
        // size, so callers can receive a zero dimension together with a success result.
        w = cw < w ? w - cw : 0;
        h = ch < h ? h - ch : 0;
    }
    width = w > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(w);
    height = h > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(h);
    return 0;
}

// Reads the leading fields of one slice. It does not consult decoded_ or the stored SPS: the
// widths in param must belong to the SPS the slice uses. On failure header may be partly filled.
int H264Parser::DecodeSliceHeader(const uint8_t *data, uint32_t length, JBXV_H264_SLICE_HEADER_PARSER_PARAM param,
                                  JBXV_H264_SLICE_HEADER &header)
{
    if (data == nullptr || length <= 5) {
        PARSER_ERR("buffer is empty or buffLen is too small");
        return 1;
    }
    uint32_t sc = StartCodeAt(data, length, 0);
    if (sc == 0) {
        PARSER_ERR("Can't find slice start code");
        return 1;
    }
    // The low five bits of the NAL header byte hold the type; 1 is a non-IDR slice and 5 an IDR
    // slice.
    uint32_t nalType = data[sc] & 0x1Fu;
    if (nalType != 1 && nalType != 5) {
        PARSER_ERR("invalid nalType[%d]", static_cast<int>(nalType));
        return 1;
    }
    (void)bit_reader_init(&reader_, data + sc + 1, length - sc - 1);
    auto fail = [] { return 1; };
    READ_UE(&header.first_mb_in_slice);
    READ_UE(&header.slice_type);
    // Types 5 to 9 stand for the same kinds as 0 to 4, with the promise that all slices of the
    // picture share the kind, so 9 is the largest legal value.
    if (header.slice_type >= 10) {
        PARSER_ERR("invalid slice_type[%d]", static_cast<int>(header.slice_type));
        return 1;
    }
    READ_UE(&header.pic_parameter_set_id);
    // Widths are checked before use, since the reader takes at most 32 bits at once. A frame_num
    // width of 0 is refused here, while an LSB width of 0 is accepted and yields 0.
    if (param.bitsInFrmNum == 0 || param.bitsInFrmNum > 32) {
        PARSER_ERR("invalid bitsInFrmNum[%d]", static_cast<int>(param.bitsInFrmNum));
        return 1;
    }
    if (param.bitsInPocLsb > 32) {
        PARSER_ERR("invalid bitsInPocLsb[%d]", static_cast<int>(param.bitsInPocLsb));
        return 1;
    }
    READ_BITS(param.bitsInFrmNum, &header.frame_num);
    VM_TRACE_DEBUG("H264 parse slice header, get frameNum[%d]", static_cast<int>(header.frame_num));
    READ_BITS(param.bitsInPocLsb, &header.pic_order_cnt_lsb);
    VM_TRACE_DEBUG("H264 parse slice header, get pic_order_cnt_lsb[%d]", static_cast<int>(header.pic_order_cnt_lsb));
    return 0;
}

// ---- H.265 -----------------------------------------------------------------------------------

namespace {

// The limit is inclusive: a value equal to max passes. It traces the violation itself, so callers
// can simply return their failure code.
bool ExceedsMax(uint32_t value, uint32_t max)
{
    if (value > max) {
        PARSER_ERR("value[%d] exceed maximum[%d]", static_cast<int>(value), static_cast<int>(max));
        return true;
    }
    return false;
}

}  // namespace

int H265Parser::Decode(const uint8_t *data, uint32_t length)
{
    if (data == nullptr || length == 0) {
        PARSER_ERR("buffer is empty");
        return 1;
    }
    uint32_t sc = StartCodeAt(data, length, 0);
    if (sc == 0) {
        PARSER_ERR("Can't find vps start code");
        return 1;
    }
    // The NAL units are told apart by position: VPS first, SPS second, and a third start code that
    // ends the SPS. The third unit itself is not parsed.
    uint32_t sps = FindStartCode(data, length, sc);
    if (sps == length) {
        PARSER_ERR("FindNalHeaderOffset VPS fail");
        return 1;
    }
    // The search for the third start code must begin behind the second one, or it would find the
    // same code again.
    uint32_t spsStart = sps + StartCodeAt(data, length, sps);
    uint32_t pps = FindStartCode(data, length, spsStart);
    if (pps == length) {
        PARSER_ERR("FindNalHeaderOffset PPS fail");
        return 1;
    }
    // The parentheses value-initialise the record, so fields that the stream omits read as 0. Any
    // record from an earlier call is released here, and the nothrow form turns a failed allocation
    // into the null tested next.
    vps_.reset(new (std::nothrow) JBXV_H265_VPS());
    if (vps_ == nullptr) {
        PARSER_ERR("new vps object fail");
        return 1;
    }
    // H.265 NAL headers are two bytes long. Both units must hold at least that much, or the
    // unsigned lengths computed below would wrap and give the reader a huge bound.
    if (sps < sc + 2 || pps < spsStart + 2) {
        PARSER_ERR("ParseVps fail");
        return 1;
    }
    (void)bit_reader_init(&reader_, data + sc + 2, sps - sc - 2);
    if (ParseVps() != 0) {
        PARSER_ERR("ParseVps fail");
        return 1;
    }
    (void)bit_reader_init(&reader_, data + spsStart + 2, pps - spsStart - 2);
    if (ParseSps() != 0) {
        PARSER_ERR("ParseSps fail");
        return 1;
    }
    decoded_ = 1;
    return 0;
}

// Shared by the VPS and SPS, which embed the same structure. It answers 1 on success, and the fail
// lambda returns 0 to match, unlike the lambdas in ParseVps and ParseSps.
int H265Parser::ParseProfileTierLevel(JBXV_H265_PROFILE_TIER_LEVEL *ptl, uint8_t maxSubLayersMinus1)
{
    auto fail = [] { return 0; };
    // The sub-layer arrays have six entries, so 6 is the largest count the loops below may run to.
    if (ptl == nullptr || maxSubLayersMinus1 > 6) {
        return 0;
    }
    READ_BITS(2, &ptl->general_profile_space);
    READ_BITS(1, &ptl->general_tier_flag);
    READ_BITS(5, &ptl->general_profile_idc);
    for (uint8_t &flag : ptl->general_profile_compatibility_flag) {
        READ_BITS(1, &flag);
    }
    READ_BITS(1, &ptl->general_progressive_source_flag);
    READ_BITS(1, &ptl->general_interlaced_source_flag);
    READ_BITS(1, &ptl->general_non_packed_constraint_flag);
    READ_BITS(1, &ptl->general_frame_only_constraint_flag);
    // The reader takes at most 32 bits per call, so the 44 bits are skipped as 32 + 12.
    READ_BITS(32, static_cast<uint32_t *>(nullptr)); // 44 reserved bits
    READ_BITS(12, static_cast<uint32_t *>(nullptr));
    READ_BITS(8, &ptl->general_level_idc);
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        READ_BITS(1, &ptl->sub_layer_profile_present_flag[i]);
        READ_BITS(1, &ptl->sub_layer_level_present_flag[i]);
    }
    if (maxSubLayersMinus1 > 0) {
        // The present flags are padded to eight pairs whenever there is at least one sub-layer.
        // With a count of 2, two pairs of flags and six 2-bit fillers make 16 bits.
        for (uint32_t i = maxSubLayersMinus1; i < 8; ++i) {
            READ_BITS(2, static_cast<uint32_t *>(nullptr)); // reserved_zero_2bits
        }
    }
    // A second loop is needed because the flags of all sub-layers come before the data of the
    // first.
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        if (ptl->sub_layer_profile_present_flag[i] != 0) {
            READ_BITS(2, &ptl->sub_layer_profile_space[i]);
            READ_BITS(1, &ptl->sub_layer_tier_flag[i]);
            READ_BITS(5, &ptl->sub_layer_profile_idc[i]);
            READ_BITS(32, static_cast<uint32_t *>(nullptr)); // compatibility flags
            READ_BITS(4, static_cast<uint32_t *>(nullptr));  // four source and constraint flags
            READ_BITS(32, static_cast<uint32_t *>(nullptr)); // 44 reserved bits
            READ_BITS(12, static_cast<uint32_t *>(nullptr));
        }
        if (ptl->sub_layer_level_present_flag[i] != 0) {
            READ_BITS(8, &ptl->sub_layer_level_idc[i]);
        }
    }
    return 1;
}

// Reads cpbCntMinus1 + 1 entries, one per coded picture buffer, so the count must stay below the
// table size of 32. The short-circuit in ok stops reading at the first failure.
int H265Parser::ParseSubLayerHRDParam(JBXV_H265_SUB_LAYER_HRD_PARAMS *p, uint8_t cpbCntMinus1,
                                      uint8_t subPicHrdParamsPresentFlag)
{
    if (p == nullptr || cpbCntMinus1 >= JBXV_H265_MAX_CPB) {
        return 0;
    }
    for (uint32_t i = 0; i <= cpbCntMinus1; ++i) {
        bool ok = jbxv_read_ue(&reader_, &p->bit_rate_value_minus1[i]) != 0 &&
                  jbxv_read_ue(&reader_, &p->cpb_size_value_minus1[i]) != 0;
        if (ok && subPicHrdParamsPresentFlag != 0) {
            ok = jbxv_read_ue(&reader_, &p->cpb_size_du_value_minus1[i]) != 0 &&
                 jbxv_read_ue(&reader_, &p->bit_rate_du_value_minus1[i]) != 0;
        }
        ok = ok && jbxv_read_n_bits(&reader_, 1, &p->cbr_flag[i]) != 0;
        // jbxv_read_ue clamps oversized codes to 0xFFFFFFFF, so that value in a rate or size is
        // treated as a failed read.
        if (!ok || p->bit_rate_value_minus1[i] == 0xFFFFFFFFu || p->cpb_size_value_minus1[i] == 0xFFFFFFFFu) {
            PARSER_ERR("failed to read unsigned exp golomb");
            return 0;
        }
    }
    return 1;
}

int H265Parser::ParseHRDParam(JBXV_H265_HRD_PARAMS *hrd, uint8_t commonInfPresentFlag, uint8_t maxSubLayersMinus1)
{
    auto fail = [] { return 0; };
    if (hrd == nullptr) {
        return 0;
    }
    // The record is reused for successive parameter sets, so old values must go. The later test of
    // low_delay_hrd_flag also depends on this, since that flag is read in just one branch.
    std::memset(hrd, 0, sizeof *hrd);
    // The length fields hold width minus one, so these defaults mean 24 bits; they stand when the
    // stream gives no values.
    hrd->initial_cpb_removal_delay_length_minus1 = 23;
    hrd->au_cpb_removal_delay_length_minus1 = 23;
    hrd->dpb_output_delay_length_minus1 = 23;
    if (commonInfPresentFlag != 0) {
        READ_BITS(1, &hrd->nal_hrd_parameters_present_flag);
        READ_BITS(1, &hrd->vcl_hrd_parameters_present_flag);
        if (hrd->nal_hrd_parameters_present_flag != 0 || hrd->vcl_hrd_parameters_present_flag != 0) {
            READ_BITS(1, &hrd->sub_pic_hrd_params_present_flag);
            if (hrd->sub_pic_hrd_params_present_flag != 0) {
                READ_BITS(8, &hrd->tick_divisor_minus2);
                READ_BITS(5, &hrd->du_cpb_removal_delay_increment_length_minus1);
                READ_BITS(1, &hrd->sub_pic_cpb_params_in_pic_timing_sei_flag);
                READ_BITS(5, &hrd->dpb_output_delay_du_length_minus1);
            }
            READ_BITS(4, &hrd->bit_rate_scale);
            READ_BITS(4, &hrd->cpb_size_scale);
            if (hrd->sub_pic_hrd_params_present_flag != 0) {
                READ_BITS(4, &hrd->cpb_size_du_scale);
            }
            READ_BITS(5, &hrd->initial_cpb_removal_delay_length_minus1);
            READ_BITS(5, &hrd->au_cpb_removal_delay_length_minus1);
            READ_BITS(5, &hrd->dpb_output_delay_length_minus1);
        }
    }
    // The loop includes last, so capping it at 6 keeps the index inside the seven-entry arrays.
    uint32_t last = maxSubLayersMinus1 < 6 ? maxSubLayersMinus1 : 6;
    for (uint32_t i = 0; i <= last; ++i) {
        READ_BITS(1, &hrd->fixed_pic_rate_general_flag[i]);
        // A rate fixed in general is also fixed within the sequence, so the second flag is coded
        // only when the first is 0, and otherwise taken as 1.
        hrd->fixed_pic_rate_within_cvs_flag[i] = 1;
        if (hrd->fixed_pic_rate_general_flag[i] == 0) {
            READ_BITS(1, &hrd->fixed_pic_rate_within_cvs_flag[i]);
        }
        if (hrd->fixed_pic_rate_within_cvs_flag[i] != 0) {
            uint32_t duration = 0;
            READ_UE(&duration);
            // Checked before the cast, so the 16-bit field receives the full value.
            if (ExceedsMax(duration, 2047)) {
                return 0;
            }
            hrd->elemental_duration_in_tc_minus1[i] = static_cast<uint16_t>(duration);
        } else {
            READ_BITS(1, &hrd->low_delay_hrd_flag[i]);
        }
        // In low-delay mode the count is not coded and stays 0, which still means one buffer entry
        // below.
        if (hrd->low_delay_hrd_flag[i] == 0) {
            uint32_t cpbCnt = 0;
            READ_UE(&cpbCnt);
            // At most 31, so that the count plus one fits the 32-entry tables of the sub-layer
            // record.
            if (ExceedsMax(cpbCnt, 31)) {
                return 0;
            }
            hrd->cpb_cnt_minus1[i] = static_cast<uint8_t>(cpbCnt);
        }
        // The VCL values replace the NAL ones: only the last set is kept.
        if (hrd->nal_hrd_parameters_present_flag != 0 &&
            ParseSubLayerHRDParam(&hrd->subLayer, hrd->cpb_cnt_minus1[i], hrd->sub_pic_hrd_params_present_flag) == 0) {
            return 0;
        }
        if (hrd->vcl_hrd_parameters_present_flag != 0 &&
            ParseSubLayerHRDParam(&hrd->subLayer, hrd->cpb_cnt_minus1[i], hrd->sub_pic_hrd_params_present_flag) == 0) {
            return 0;
        }
    }
    return 1;
}

int H265Parser::ParseVps()
{
    // vps_ must already be allocated, as Decode does just before the call; it is dereferenced
    // without a test.
    JBXV_H265_VPS &v = *vps_;
    auto fail = [] {
        PARSER_ERR("error parsing h265Vps");
        return 1;
    };
    READ_BITS(4, &v.vps_video_parameter_set_id);
    READ_BITS(2, static_cast<uint32_t *>(nullptr)); // vps_reserved_three_2bits
    READ_BITS(6, &v.vps_max_layers_minus1);
    READ_BITS(3, &v.vps_max_sub_layers_minus1);
    // Three bits can hold 7, but the HRD arrays have seven entries and the profile arrays six, so
    // 6 is the limit for everything indexed from it.
    if (ExceedsMax(v.vps_max_sub_layers_minus1, 6)) {
        return 1;
    }
    READ_BITS(1, &v.vps_temporal_id_nesting_flag);
    READ_BITS(16, static_cast<uint32_t *>(nullptr)); // vps_reserved_0xffff_16bits
    if (ParseProfileTierLevel(&v.ptl, v.vps_max_sub_layers_minus1) == 0) {
        return fail();
    }
    READ_BITS(1, &v.vps_sub_layer_ordering_info_present_flag);
    // Without per-layer information, just the values of the highest sub-layer are coded. With a
    // maximum of 2 the loop runs for index 2 alone, and the block after it copies those values to
    // indices 0 and 1.
    uint32_t first = v.vps_sub_layer_ordering_info_present_flag != 0 ? 0 : v.vps_max_sub_layers_minus1;
    for (uint32_t i = first; i <= v.vps_max_sub_layers_minus1; ++i) {
        if (jbxv_read_ue(&reader_, &v.vps_max_dec_pic_buffering_minus1[i]) == 0 ||
            jbxv_read_ue(&reader_, &v.vps_max_num_reorder_pics[i]) == 0 ||
            jbxv_read_ue(&reader_, &v.vps_max_latency_increase_plus1[i]) == 0) {
            PARSER_ERR("failed to read unsigned exp golomb");
            return 1;
        }
        // A picture cannot wait for reordering without a buffer to hold it, so the reorder count
        // may not exceed the buffer count of the same sub-layer.
        if (ExceedsMax(v.vps_max_num_reorder_pics[i], v.vps_max_dec_pic_buffering_minus1[i])) {
            return 1;
        }
    }
    if (v.vps_sub_layer_ordering_info_present_flag == 0) {
        for (uint32_t i = 0; i < v.vps_max_sub_layers_minus1; ++i) {
            v.vps_max_dec_pic_buffering_minus1[i] = v.vps_max_dec_pic_buffering_minus1[v.vps_max_sub_layers_minus1];
            v.vps_max_num_reorder_pics[i] = v.vps_max_num_reorder_pics[v.vps_max_sub_layers_minus1];
            v.vps_max_latency_increase_plus1[i] = v.vps_max_latency_increase_plus1[v.vps_max_sub_layers_minus1];
        }
    }
    READ_BITS(6, &v.vps_max_layer_id);
    // Single-layer streams are the ones accepted. The loop over layer sets depends on it, as it
    // skips exactly one bit for each set after the first.
    if (ExceedsMax(v.vps_max_layer_id, 0)) {
        return 1;
    }
    if (jbxv_read_ue(&reader_, &v.vps_num_layer_sets_minus1) == 0) {
        PARSER_ERR("failed to read unsigned exp golomb");
        return 1;
    }
    // Bounds a loop whose length is chosen by the stream.
    if (ExceedsMax(v.vps_num_layer_sets_minus1, 1023)) {
        return 1;
    }
    // With vps_max_layer_id 0, one layer_id_included_flag per layer set.
    for (uint32_t i = 1; i <= v.vps_num_layer_sets_minus1; ++i) {
        READ_BITS(1, static_cast<uint32_t *>(nullptr));
    }
    READ_BITS(1, &v.vps_timing_info_present_flag);
    if (v.vps_timing_info_present_flag != 0) {
        READ_BITS(32, &v.vps_num_units_in_tick);
        READ_BITS(32, &v.vps_time_scale);
        READ_BITS(1, &v.vps_poc_proportional_to_timing_flag);
        if (v.vps_poc_proportional_to_timing_flag != 0) {
            READ_UE(&v.vps_num_ticks_poc_diff_one_minus1);
        }
        READ_UE(&v.vps_num_hrd_parameters);
        if (ExceedsMax(v.vps_num_hrd_parameters, 1024)) {
            return 1;
        }
        for (uint32_t i = 0; i < v.vps_num_hrd_parameters; ++i) {
            // The index is range-checked and then dropped; it has to be read to reach the HRD
            // data.
            uint32_t layerSetIdx = 0;
            READ_UE(&layerSetIdx);
            if (ExceedsMax(layerSetIdx, 1023)) {
                return 1;
            }
            uint8_t cprms = 1;
            // The first parameter set has no such flag in the stream and always carries the common
            // part, hence the preset 1.
            if (i > 0) {
                READ_BITS(1, &cprms);
            }
            if (ParseHRDParam(&v.hrd, cprms, v.vps_max_sub_layers_minus1) == 0) {
                return fail();
            }
        }
    }
    READ_BITS(1, &v.vps_extension_flag);
    return 0;
}

// Reads the SPS from its start to the POC LSB width and stops there, which is all that GetIfrmInfo
// and GetFrameSize need.
int H265Parser::ParseSps()
{
    auto fail = [] {
        PARSER_ERR("error parsing sps");
        return 1;
    };
    // Traces its own failure, so callers return 1 directly instead of using fail and logging
    // twice. In the conditions below it must stand left of ExceedsMax, which looks at the value
    // just read.
    auto readUe = [this](uint32_t *out) {
        if (jbxv_read_ue(&reader_, out) == 0) {
            PARSER_ERR("failed to read unsigned exp golomb");
            return false;
        }
        return true;
    };
    READ_BITS(4, static_cast<uint32_t *>(nullptr)); // sps_video_parameter_set_id
    READ_BITS(3, &sps_max_sub_layers_minus1);
    if (ExceedsMax(sps_max_sub_layers_minus1, 6)) {
        return 1;
    }
    READ_BITS(1, static_cast<uint32_t *>(nullptr)); // sps_temporal_id_nesting_flag
    if (ParseProfileTierLevel(&spsPtl_, static_cast<uint8_t>(sps_max_sub_layers_minus1)) == 0) {
        return fail();
    }
    if (!readUe(&sps_seq_parameter_set_id) || ExceedsMax(sps_seq_parameter_set_id, 15)) {
        return 1;
    }
    if (!readUe(&chroma_format_idc) || ExceedsMax(chroma_format_idc, 3)) {
        return 1;
    }
    if (chroma_format_idc == 3) {
        READ_BITS(1, static_cast<uint32_t *>(nullptr)); // separate_colour_plane_flag
    }
    // The list order is the stream order, width before height.
    for (uint32_t *size : {&pic_width_in_luma_samples, &pic_height_in_luma_samples}) {
        if (!readUe(size)) {
            return 1;
        }
        if (*size < 1 || *size > 16888) {
            PARSER_ERR("value[%d] not in valid range[%d, %d]", static_cast<int>(*size), 1, 16888);
            return 1;
        }
    }
    READ_BITS(1, &conformance_window_flag);
    if (conformance_window_flag != 0) {
        // The offsets are stored as coded, in chroma units, and are not applied to the picture
        // size.
        for (uint32_t &offset : conf_win_offset) {
            if (!readUe(&offset)) {
                return 1;
            }
        }
    }
    if (!readUe(&bit_depth_luma_minus8) || ExceedsMax(bit_depth_luma_minus8, 6)) {
        return 1;
    }
    if (!readUe(&bit_depth_chroma_minus8) || ExceedsMax(bit_depth_chroma_minus8, 6)) {
        return 1;
    }
    // Keeps the resulting width between 4 and 16 bits.
    if (!readUe(&log2_max_pic_order_cnt_lsb_minus4) || ExceedsMax(log2_max_pic_order_cnt_lsb_minus4, 12)) {
        return 1;
    }
    return 0;
}

// Writes bitsInPocLsb alone; the other members of info keep whatever the caller put there.
int H265Parser::GetIfrmInfo(VyraVideoCodecIfrmInfo &info)
{
    if (decoded_ == 0) {
        PARSER_ERR("Not in decoded state");
        return 1;
    }
    info.bitsInPocLsb = log2_max_pic_order_cnt_lsb_minus4 + 4;
    VM_TRACE_INFO("bitsInPocLsb[%u]", info.bitsInPocLsb);
    return 0;
}

// Gives the coded size in luma samples, without taking off the conformance window. ParseSps has
// already held both values to 1 through 16888.
int H265Parser::GetFrameSize(uint32_t &width, uint32_t &height)
{
    if (decoded_ == 0) {
        PARSER_ERR("Not in decoded state");
        return 1;
    }
    width = pic_width_in_luma_samples;
    height = pic_height_in_luma_samples;
    return 0;
}

// Like its H.264 counterpart it relies on the width in param and not on decoded_, so the caller
// must pass the width from the matching SPS.
int H265Parser::DecodeSliceHeader(const uint8_t *data, uint32_t length, JBXV_H265_SLICE_HEADER_PARSER_PARAM param,
                                  JBXV_H265_SLICE_HEADER &header)
{
    if (data == nullptr || length <= 5) {
        PARSER_ERR("buffer is empty or buffLen is too small");
        return 1;
    }
    uint32_t sc = StartCodeAt(data, length, 0);
    if (sc == 0 || sc + 2 > length) {
        PARSER_ERR("Can't find slice start code");
        return 1;
    }
    // The type sits in bits 1 to 6 of the first header byte, so 0x02 gives type 1. Types other
    // than 1 and 2 are turned away.
    uint32_t nalType = (data[sc] >> 1) & 0x3Fu;
    if (nalType != 1 && nalType != 2) {
        PARSER_ERR("invalid nalType[%d]", static_cast<int>(nalType));
        return 1;
    }
    if (param.bitsInPocLsb > 32) {
        PARSER_ERR("invalid bitsInPocLsb[%d]", static_cast<int>(param.bitsInPocLsb));
        return 1;
    }
    (void)bit_reader_init(&reader_, data + sc + 2, length - sc - 2);
    auto fail = [] { return 1; };
    // The fields ahead of the LSB are taken at fixed widths of 1, 1 and 3 bits, so the LSB is read
    // from the sixth payload bit on.
    READ_BITS(1, &header.first_slice_segment_in_pic_flag);
    READ_BITS(1, &header.second_field);
    READ_BITS(3, &header.third_field);
    READ_BITS(param.bitsInPocLsb, &header.slice_pic_order_cnt_lsb);
    VM_TRACE_DEBUG("H265 parse slice header, get pic_order_cnt_lsb[%d]",
                   static_cast<int>(header.slice_pic_order_cnt_lsb));
    return 0;
}
