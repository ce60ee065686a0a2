// The frame_num check of the encoder's access units.
#include "h264_header_reader.h"

#include <cstring>

#include "codec_log.h"

namespace {

constexpr int kNalSps = 7;
constexpr int kNalIdr = 5;
constexpr int kNalSlice = 1;
// HandleNalU checks slices under this profile alone; with another profile_idc in force they pass
// unread.
constexpr uint32_t kProfileHigh = 100;
// Caps the search for the 1 bit of an Exp-Golomb code, so a run of zeros ends it and the suffix is
// at most 31 bits.
constexpr int kMaxPrefix = 32;

bool AtEnd(const BsType *bs)
{
    return bs->cur >= bs->end;
}

// Offset of the first 00 00 01 at or after pos, or len when fewer than three bytes remain.
unsigned FindStartCode(const unsigned char *data, unsigned len, unsigned pos)
{
    // Written as i + 3 <= len because len - 3 would wrap for a buffer shorter than three bytes.
    for (unsigned i = pos; i + 3 <= len; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            return i;
        }
    }
    return len;
}

// Where a unit that is not a slice ends: the next 00 00 00 or 00 00 01, or the end.
unsigned UnitEnd(const unsigned char *data, unsigned len, unsigned pos)
{
    for (unsigned i = pos; i + 3 <= len; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] <= 1) {
            return i;
        }
    }
    return len;
}

// True for unit types 1 and 5: the mask drops the type's bit of value 4 and the three bits above
// the type. 0x65 and 0x41 both give 1; 0x67 gives 3 and fails.
bool IsCodedSlice(unsigned char header)
{
    return (header & 0x1B) == 1;
}

// The unit starting after the start code at sc: its length and the offset where it ends.
void SplitUnit(const unsigned char *data, unsigned len, unsigned sc, NaluType &nal, unsigned &next)
{
    const unsigned begin = sc + 3;
    unsigned end = len;
    // A slice takes the rest of the buffer without a scan. Other units stop before the next zeros:
    // in 00 00 01 67 64 00 00 00 01 the unit is 67 64 and next is 5, so a four-byte start code
    // leaves no zero behind in the unit.
    if (begin < len && !IsCodedSlice(data[begin])) {
        end = UnitEnd(data, len, begin);
    }
    nal.data = data + begin;
    nal.len = begin < end ? end - begin : 0;
    if (nal.len > 0) {
        nal.forbidden_zero_bit = (data[begin] >> 7) & 1;
        nal.nal_ref_idc = (data[begin] >> 5) & 3;
        nal.nal_unit_type = data[begin] & 0x1F;
    } else {
        // There is no header byte to read here; both callers stop at a zero length before using
        // these fields.
        nal.forbidden_zero_bit = nal.nal_ref_idc = nal.nal_unit_type = 0;
    }
    next = end;
}

} // namespace

void BsInit(BsType *bs, const unsigned char *data, unsigned len)
{
    bs->start = data;
    bs->cur = data;
    bs->end = data + len;
    bs->bitsLeft = 8;
}

uint32_t BsReadU1(BsType *bs)
{
    uint32_t bit = 0;
    if (!AtEnd(bs)) {
        // bitsLeft runs from 8 down to 1, so the shift is 7 for the first bit of a byte and 0 for
        // its last.
        bit = (static_cast<uint32_t>(*bs->cur) >> (bs->bitsLeft - 1)) & 1u;
    }
    // Past the end the position stays put: every further bit reads 0 all the same.
    if (--bs->bitsLeft == 0) {
        if (!AtEnd(bs)) {
            ++bs->cur;
        }
        bs->bitsLeft = 8;
    }
    return bit;
}

uint32_t BsReadU(BsType *bs, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        v = (v << 1) | BsReadU1(bs);
    }
    return v;
}

// Exp-Golomb: n zeros, a 1, then n more bits, worth 2^n - 1 plus those bits. For 00101 the loop
// reads three bits, n is 2, and 3 + 1 gives 4. A code cut off by the end of the data leaves the
// loop through AtEnd.
uint32_t BsReadUe(BsType *bs)
{
    int bitsRead = 0;
    while (true) {
        uint32_t bit = BsReadU1(bs);
        ++bitsRead;
        if (bit == 1 || bitsRead >= kMaxPrefix || AtEnd(bs)) {
            break;
        }
    }
    const int n = bitsRead - 1;
    return (n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u) + BsReadU(bs, n);
}

// Codes 1, 2, 3, 4 become 1, -1, 2, -2; 0 stays 0.
int32_t BsReadSe(BsType *bs)
{
    uint32_t k = BsReadUe(bs);
    if ((k & 1u) != 0) {
        return static_cast<int32_t>((k + 1u) / 2u);
    }
    return -static_cast<int32_t>(k / 2u);
}

// With range 1 the value is a single inverted bit; with 0 or less no bit is consumed.
uint32_t BsReadTe(BsType *bs, int range)
{
    if (range == 1) {
        return BsReadU1(bs) ^ 1u;
    }
    if (range > 1) {
        return BsReadUe(bs);
    }
    return 0;
}

void ScalingList(int *list, int size, int *useDefault, BsType *bs)
{
    int last = 8, next = 8;
    for (int j = 0; j < size; ++j) {
        // Once next is 0 no further delta is read and the remaining entries repeat last. That also
        // keeps a useDefault of 1, set at j == 0, from being overwritten.
        if (next != 0) {
            int delta = BsReadSe(bs);
            next = ((last + delta) % 256 + 256) % 256;
            *useDefault = (j == 0 && next == 0) ? 1 : 0;
        }
        list[j] = next == 0 ? last : next;
        last = list[j];
    }
}

void ParseSpsSyntaxElement(SpsType *sps, BsType *bs)
{
    sps->profile_idc = BsReadU(bs, 8);
    // Six flags and two reserved bits fill one byte, which keeps level_idc aligned.
    for (uint32_t &flag : sps->constraint_set_flags) {
        flag = BsReadU1(bs);
    }
    (void)BsReadU(bs, 2); // reserved_zero_2bits
    sps->level_idc = BsReadU(bs, 8);
    sps->seq_parameter_set_id = BsReadUe(bs);
    // The fields below then stay as the caller left them, which is zero in HandleNalU.
    if (sps->profile_idc != kProfileHigh) {
        return;
    }
    sps->chroma_format_idc = BsReadUe(bs);
    if (sps->chroma_format_idc == 3) {
        sps->separate_colour_plane_flag = BsReadU1(bs);
    }
    sps->bit_depth_luma_minus8 = BsReadUe(bs);
    sps->bit_depth_chroma_minus8 = BsReadUe(bs);
    sps->qpprime_y_zero_transform_bypass_flag = BsReadU1(bs);
    sps->seq_scaling_matrix_present_flag = BsReadU1(bs);
    if (sps->seq_scaling_matrix_present_flag != 0) {
        // The check does not use the lists, but their bit length varies and
        // log2_max_frame_num_minus4 comes after them, so they have to be parsed. Twelve lists
        // exactly fill the two arrays of six.
        const int lists = sps->chroma_format_idc == 3 ? 12 : 8;
        for (int i = 0; i < lists; ++i) {
            sps->seq_scaling_list_present_flag[i] = BsReadU1(bs);
            if (sps->seq_scaling_list_present_flag[i] == 0) {
                continue;
            }
            if (i < 6) {
                ScalingList(sps->scalingList4x4[i], 16, &sps->useDefaultScalingMatrix4x4[i], bs);
            } else {
                ScalingList(sps->scalingList8x8[i - 6], 64, &sps->useDefaultScalingMatrix8x8[i - 6], bs);
            }
        }
    }
    sps->log2_max_frame_num_minus4 = BsReadUe(bs);
}

// The fields before frame_num vary in length and must be decoded to reach it. Both parameters have
// to come from the parameter set in force, or the wrong bits are taken.
void ParseSliceHeader(int &frameNum, BsType *bs, int separateColourPlane, int frameNumBits)
{
    (void)BsReadUe(bs); // first_mb_in_slice
    (void)BsReadUe(bs); // slice_type
    (void)BsReadUe(bs); // pic_parameter_set_id
    if (separateColourPlane == 1) {
        (void)BsReadU(bs, 2); // colour_plane_id
    }
    frameNum = static_cast<int>(BsReadU(bs, frameNumBits));
}

bool H264HeaderReader::HandleNalU(NaluType &nal)
{
    BsType bs;
    BsInit(&bs, nal.data, nal.len);
    (void)BsReadU(&bs, 8); // the header byte
    if (nal.nal_unit_type == kNalSps) {
        m_state.profileIdc = 0;
        SpsType sps;
        // Parsing stops early for other profiles, and separate_colour_plane_flag is copied into
        // the state all the same.
        std::memset(&sps, 0, sizeof(sps));
        ParseSpsSyntaxElement(&sps, &bs);
        // A length the standard does not allow (above 16 bits) is read as 16: frame_num is never
        // wider, and u(n) of a larger n would read past what the field can hold.
        uint32_t bits = sps.log2_max_frame_num_minus4 + 4;
        m_state.frameNumBits = bits > 16 ? 16 : bits;
        m_state.profileIdc = sps.profile_idc;
        m_state.separateColourPlane = sps.separate_colour_plane_flag;
        return true;
    }
    // Holds at the start too: the state begins zeroed, so slices pass until a High parameter set
    // arrives.
    if (m_state.profileIdc != kProfileHigh) {
        return true;
    }
    // An IDR picture's frame_num is accepted unchecked as the new base for the slices after it.
    if (nal.nal_unit_type == kNalIdr) {
        int frameNum = 0;
        ParseSliceHeader(frameNum, &bs, static_cast<int>(m_state.separateColourPlane),
                         static_cast<int>(m_state.frameNumBits));
        m_state.lastFrameNum = static_cast<uint32_t>(frameNum);
        m_state.idrFrameNum = static_cast<uint32_t>(frameNum);
        m_state.sliceCount = 0;
        return true;
    }
    if (nal.nal_unit_type == kNalSlice) {
        int frameNum = 0;
        ParseSliceHeader(frameNum, &bs, static_cast<int>(m_state.separateColourPlane),
                         static_cast<int>(m_state.frameNumBits));
        const uint32_t f = static_cast<uint32_t>(frameNum);
        // A slice may repeat the last number, add one, or return to the IDR picture's. The last
        // case covers the wrap: with 4 bits, 0 after 15 passes if the IDR had 0. With an IDR of 0,
        // a 7 after 5 fails and 5 stays the last number for the next unit.
        if (f != m_state.lastFrameNum && f != m_state.lastFrameNum + 1 && f != m_state.idrFrameNum) {
            CODEC_ERR("bs_frameNum wrong!lastFrameNum:[%d],frameNum[%d] totalFrameNum[%d]",
                      static_cast<int>(m_state.lastFrameNum), frameNum, static_cast<int>(m_state.sliceCount));
            return false;
        }
        ++m_state.sliceCount;
        CODEC_TRACE(JBXV_TRACE_INFO, "curFrameNum:[%d] totalFrameNum[%d]", frameNum,
                    static_cast<int>(m_state.sliceCount));
        m_state.lastFrameNum = f;
    }
    return true;
}

bool H264HeaderReader::ParseH26x(const unsigned char *data, unsigned len)
{
    if (data == nullptr) {
        return true;
    }
    unsigned pos = 0;
    while (true) {
        unsigned sc = FindStartCode(data, len, pos);
        if (sc >= len) {
            return true;
        }
        NaluType nal;
        unsigned next = 0;
        SplitUnit(data, len, sc, nal, next);
        if (nal.len == 0) {
            return true;
        }
        bool ok = HandleNalU(nal);
        // A slice has used up the buffer, so at most one is checked per call; fewer than three
        // bytes cannot hold another start code.
        if (!ok || IsCodedSlice(nal.data[0]) || len - next < 3) {
            return ok;
        }
        pos = next;
    }
}

// On false the arguments are left unchanged. Each true moves data on by at least four bytes, start
// code and header, so a loop over it ends.
bool NextNal(const unsigned char *&data, unsigned &len, const unsigned char *&nal, unsigned &nalLen)
{
    if (data == nullptr) {
        return false;
    }
    unsigned sc = FindStartCode(data, len, 0);
    if (sc >= len) {
        return false;
    }
    NaluType unit;
    unsigned next = 0;
    SplitUnit(data, len, sc, unit, next);
    if (unit.len == 0) {
        return false;
    }
    nal = unit.data;
    nalLen = unit.len;
    data += next;
    len -= next;
    return true;
}
