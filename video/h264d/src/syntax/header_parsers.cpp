// The context-free header parsers: a stream's parameters from its SPS, PPS and slice headers
// without a decoder. Every read is checked; the first read past a unit's end refuses it, so no
// field of the input can make a parser loop beyond the bytes it was given.
#include <cstring>

#include "qv264d_parse.h"
#include "syntax/h264d_bitstream.h"
#include "syntax/h264d_param_sets.h"

namespace h264d {

namespace {

// Reads stream parameters out of raw header units with a bit reader and the caller's log callback,
// keeping no state between calls. The IQV264D_ entry points check arguments and start codes, copy
// the bytes behind the start code to a stack buffer and hand them to the QV264D_ functions, which
// walk the syntax field by field. Fields that are not reported must still be read, because each
// one's length decides where the next begins. The sequence set has to be parsed before the picture
// set, whose parser takes the picture size and the scaling flag from the same info structure.
constexpr int32_t kSpsCopyBytes = 2050;
constexpr int32_t kCopyBufferBytes = 10000;
constexpr int32_t kSliceCopyBytes = 32;
// Applied to each side on its own, after the minus1 form has been undone. At 9001 macroblocks a
// side is 144016 luma samples, which fits the int32_t results easily.
constexpr int32_t kMaxSideMbs = 9001;

// Joins a bit reader to the log callback, so that a read and its error message form one expression
// that is false on failure. Callers chain reads with ||, which stops at the first failure and so
// logs one message for it. The reader is borrowed, not owned, and must outlive the parser.
class Parser {
public:
    Parser(Bitstream *bs, IQV264D_LOG_FXN log) : bs_(bs), log_(log) {}

    // Each read names its element in the refusal of a read past the end.
    bool U(int n, uint32_t *v, const char *what) { return Checked(BsReadNbits(bs_, n, v), what); }
    bool Ue(uint32_t *v, const char *what) { return Checked(UeV(bs_, v), what); }
    bool Ue32(uint32_t *v, const char *what) { return Checked(UeV32Bit(bs_, v), what); }
    bool Se(int32_t *v, const char *what) { return Checked(SeV32Bit(bs_, v), what); }
    // Refuses a value that was read correctly but breaks a limit. The value is passed to the
    // callback even when the format does not use it, so a format may hold at most one integer
    // conversion. Returning the status lets callers log and leave in one statement.
    uint32_t Refuse(const char *format, int32_t value = 0)
    {
        log_(QV264D_LOG_USER_DATA, 0, format, value);
        return IQV264D_ERR_SYNTAX;
    }
    Bitstream *bs() { return bs_; }

private:
    // The text is passed on as the format with no arguments behind it, so it must not contain a
    // conversion such as %d.
    bool Checked(uint32_t status, const char *what)
    {
        if (status != IQV264D_OK) {
            log_(QV264D_LOG_USER_DATA, 0, what);
            return false;
        }
        return true;
    }
    Bitstream *bs_;
    IQV264D_LOG_FXN log_;
};

// Returned after a failed read, which has already logged its message. It equals the status of
// Refuse, so SkipScalingLists can report either kind of failure as a plain false.
constexpr uint32_t kFail = IQV264D_ERR_SYNTAX;

// Decides whether the chroma format, bit depth and scaling fields are read after the SPS id. For
// any other profile the parser goes straight on to log2_max_frame_num_minus4, so the answer shifts
// every later field.
bool HighProfile(uint32_t profile)
{
    return profile == 100 || profile == 110 || profile == 122 || profile == 144;
}

// Walks the scaling lists only to move the reader past them; the values are dropped. The running
// scale must still be computed, because a scale of zero ends a list early and nothing else marks
// that end.
bool SkipScalingLists(Parser &p, int count)
{
    for (int i = 0; i < count; i++) {
        uint32_t present = 0;
        if (!p.U(1, &present, "DecodeSPS : seq_scaling_list_present_flag can't be decoded!\n")) {
            return false;
        }
        // An absent list has no codes after its flag.
        if (!present) {
            continue;
        }
        int32_t last = 8, next = 8;
        // The first six lists have 16 entries and the others 64. If the first delta is -8, next
        // becomes 8 - 8 = 0 and the list ends after a single code.
        for (int j = 0; j < (i < 6 ? 16 : 64) && next != 0; j++) {
            int32_t delta = 0;
            if (!p.Se(&delta, "DecodeSPS : delta_scale can't be decoded!\n")) {
                return false;
            }
            // A code word can carry any 32-bit value; the syntax allows one step of the list.
            if (delta < -128 || delta > 127) {
                p.Refuse("DecodeSPS : delta_scale exceeds range [-128,127]!\n");
                return false;
            }
            // Wraps the sum into 0 to 255. The second modulo is needed because % keeps the sign in
            // C++: 8 - 10 gives -2, then 254. As last stays within 1 to 255, the range check above
            // also keeps the sum within -127 to 382, far from overflow.
            next = ((last + delta) % 256 + 256) % 256;
            last = next == 0 ? last : next;
        }
    }
    return true;
}

// Smallest n for which 2 to the power n is at least v. The picture set parser calls it with 2 to
// 8, which gives 1 to 3.
int32_t CeilLog2(uint32_t v)
{
    int32_t n = 0;
    while ((1u << n) < v) {
        n++;
    }
    return n;
}

// Looks only at the very beginning of the buffer and does not search further. Zero means that no
// start code is there, which the entry points treat as a syntax error.
int32_t StartCodeLength(const uint8_t *p, int32_t len)
{
    if (len >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1) {
        return 4;
    }
    if (len >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1) {
        return 3;
    }
    return 0;
}

}  // namespace

}  // namespace h264d

using h264d::Parser;

// Expects the NAL header byte at pNal with no start code before it, and steps over that byte
// without testing the type. Results are stored as soon as they are read, so after a refusal
// pstInfo may be partly filled and only an OK status makes it complete.
extern "C" uint32_t QV264D_DecodeSPSNal(uint8_t *pNal, int32_t iNalLen, QV264D_BITSTREAM *pstBs,
                                        IQV264D_STREAM_INFO *pstInfo, IQV264D_LOG_FXN logFxn)
{
    h264d::BsInit(pstBs, pNal + 1, iNalLen - 1);
    Parser p(pstBs, logFxn);
    uint32_t profile = 0, flags = 0, level = 0, id = 0;
    if (!p.U(8, &profile, "DecodeSPS : profile_idc can't be decoded!\n") ||
        !p.U(8, &flags, "DecodeSPS : constraint_set_flags can't be decoded!\n") ||
        !p.U(8, &level, "DecodeSPS : level_idc can't be decoded!\n")) {
        return h264d::kFail;
    }
    // Stored ahead of the level check, so a refused level can still be seen by the caller.
    pstInfo->iProfile = static_cast<int32_t>(profile);
    pstInfo->iLevel = static_cast<int32_t>(level);
    if (level > 51) {
        return p.Refuse("DecodeSPS : level_idc is %d, exceeds 51!\n", static_cast<int32_t>(level));
    }
    if (!p.Ue(&id, "DecodeSPS : seq_parameter_set_id can't be decoded!\n")) {
        return h264d::kFail;
    }
    if (id > 31) {
        return p.Refuse("DecodeSPS : sps_id %d ,exceeds 31!\n", static_cast<int32_t>(id));
    }
    // Cleared here because the field exists only for some profiles, and because the picture set
    // parser later ORs its own flag into it.
    pstInfo->iScalingMatrixFlag = 0;
    if (h264d::HighProfile(profile)) {
        uint32_t chroma = 0, v = 0;
        if (!p.Ue(&chroma, "DecodeSPS : chroma_format_idc can't be decoded!\n")) {
            return h264d::kFail;
        }
        // This one-bit field exists only for chroma format 3; reading it for other formats would
        // shift everything behind it.
        if (chroma == 3 && !p.U(1, &v, "DecodeSPS : residual_colour_transform_flag can't be decoded!\n")) {
            return h264d::kFail;
        }
        uint32_t matrix = 0;
        if (!p.Ue(&v, "DecodeSPS : bit_depth_luma_minus8 can't be decoded!\n") ||
            !p.Ue(&v, "DecodeSPS : bit_depth_chroma_minus8 can't be decoded!\n") ||
            !p.U(1, &v, "DecodeSPS : qpprime_y_zero_transform_bypass_flag can't be decoded!\n") ||
            !p.U(1, &matrix, "DecodeSPS : seq_scaling_matrix_present_flag can't be decoded!\n")) {
            return h264d::kFail;
        }
        pstInfo->iScalingMatrixFlag = static_cast<int32_t>(matrix);
        // Chroma format 3 has six 8x8 lists instead of two, hence 12 lists rather than 8.
        if (matrix && !h264d::SkipScalingLists(p, chroma == 3 ? 12 : 8)) {
            return h264d::kFail;
        }
    }
    uint32_t log2MaxFrameNum = 0, pocType = 0, v = 0;
    if (!p.Ue(&log2MaxFrameNum, "DecodeSPS : log2_max_frame_num_minus4 can't be decoded!\n")) {
        return h264d::kFail;
    }
    // The limit keeps frame_num at 16 bits or fewer, as its length is this value plus 4. The slice
    // header entry point expects the same number from its caller.
    if (log2MaxFrameNum > 12) {
        return p.Refuse("DecodeSPS : log2_max_frame_num_minus4 is %d,exceeds 12!\n", static_cast<int32_t>(log2MaxFrameNum));
    }
    pstInfo->iLog2MaxFrameNumMinus4 = static_cast<int32_t>(log2MaxFrameNum);
    if (!p.Ue(&pocType, "DecodeSPS : pic_order_cnt_type can't be decoded!\n")) {
        return h264d::kFail;
    }
    // Type 0 adds one field and type 1 a group of offsets; for other values no field is read.
    if (pocType == 0) {
        if (!p.Ue(&v, "DecodeSPS : log2_max_pic_order_cnt_lsb_minus4 can't be decoded!\n")) {
            return h264d::kFail;
        }
    } else if (pocType == 1) {
        int32_t s = 0;
        uint32_t cycle = 0;
        if (!p.U(1, &v, "DecodeSPS : delta_pic_order_always_zero_flag can't be decoded!\n") ||
            !p.Se(&s, "DecodeSPS : offset_for_non_ref_pic can't be decoded!\n") ||
            !p.Se(&s, "DecodeSPS : offset_for_top_to_bottom_field can't be decoded!\n") ||
            !p.Ue(&cycle, "DecodeSPS : num_ref_frames_in_pic_order_cnt_cycle can't be decoded!\n")) {
            return h264d::kFail;
        }
        // The count has no limit of its own. Every pass takes at least one bit, so a huge count
        // ends with a failed read once the unit is used up.
        for (uint32_t i = 0; i < cycle; i++) {
            if (!p.Se(&s, "DecodeSPS : offset_for_ref_frame can't be decoded!\n")) {
                return h264d::kFail;
            }
        }
    }
    uint32_t refs = 0, width = 0, height = 0, frameMbsOnly = 0;
    if (!p.Ue(&refs, "DecodeSPS : num_ref_frames can't be decoded!\n")) {
        return h264d::kFail;
    }
    if (refs > 16) {
        return p.Refuse("DecodeSPS : num_ref_frames is %d, exceeds 16!\n", static_cast<int32_t>(refs));
    }
    pstInfo->iRefFrames = static_cast<int32_t>(refs);
    if (!p.U(1, &v, "DecodeSPS : gaps_in_frame_num_value_allowed_flag can't be decoded!\n") ||
        !p.Ue(&width, "DecodeSPS : pic_width_in_mbs_minus1 can't be decoded!\n") ||
        !p.Ue(&height, "DecodeSPS : pic_height_in_map_units_minus1 can't be decoded!\n")) {
        return h264d::kFail;
    }
    // Undoes the minus1 form before the checks, so that the limit and the logged number refer to
    // the real size.
    width += 1;
    height += 1;
    if (width > static_cast<uint32_t>(h264d::kMaxSideMbs)) {
        return p.Refuse("DecodeSPS : pic_width_in_mbs is %d, exceeds 9001!\n", static_cast<int32_t>(width));
    }
    if (height > static_cast<uint32_t>(h264d::kMaxSideMbs)) {
        return p.Refuse("DecodeSPS : pic_height_in_map_units is %d, exceeds 9001!\n", static_cast<int32_t>(height));
    }
    pstInfo->iWidthInMbs = static_cast<int32_t>(width);
    // Kept in map units, not macroblock rows: when frame_mbs_only_flag is 0, one unit covers two
    // rows. The picture set parser multiplies it by the width to count slice_group_id entries.
    pstInfo->iHeightInMapUnits = static_cast<int32_t>(height);
    if (!p.U(1, &frameMbsOnly, "DecodeSPS : frame_mbs_only_flag can't be decoded!\n")) {
        return h264d::kFail;
    }
    if (!frameMbsOnly && !p.U(1, &v, "DecodeSPS : mb_adaptive_frame_field_flag can't be decoded!\n")) {
        return h264d::kFail;
    }
    uint32_t cropping = 0;
    // Order is left, right, top, bottom. The zeros stand when cropping is off, so the size
    // formulas need no separate case.
    uint32_t crop[4] = {0, 0, 0, 0};
    if (!p.U(1, &v, "DecodeSPS : direct_8x8_inference_flag can't be decoded!\n") ||
        !p.U(1, &cropping, "DecodeSPS : frame_cropping_flag can't be decoded!\n")) {
        return h264d::kFail;
    }
    if (cropping) {
        for (uint32_t &c : crop) {
            if (!p.Ue(&c, "DecodeSPS : frame_crop_offset can't be decoded!\n")) {
                return h264d::kFail;
            }
        }
    }
    // A map unit is 16 lines high in frame-only streams and 32 otherwise, and the vertical crop
    // unit doubles with it. A 1080-line picture can be 68 units with a bottom crop of 4 (1088 - 2
    // x 4), or 34 units with a bottom crop of 2 (1088 - 4 x 2).
    const int64_t lines = frameMbsOnly ? 16 : 32;
    const int64_t cropUnitY = frameMbsOnly ? 2 : 4;
    // Computed in 64 bits, since the sum of two crop offsets may exceed 32 bits before the check
    // below has limited it.
    pstInfo->iWidth = static_cast<int32_t>(16 * int64_t{width} - 2 * (int64_t{crop[0]} + crop[1]));
    pstInfo->iHeight = static_cast<int32_t>(lines * height - cropUnitY * (int64_t{crop[2]} + crop[3]));
    if (int64_t{crop[0]} + crop[1] > 8 * int64_t{width} || int64_t{crop[2]} + crop[3] > 8 * int64_t{height}) {
        return p.Refuse("DecodeSps : crop offsets exceeds limits!\n");
    }
    // Reading ends with the cropping fields; any VUI data behind them is left unread because
    // nothing reported here depends on it.
    return IQV264D_OK;
}

// Must run after the sequence set parser has filled the same pstInfo: the slice group map needs
// its picture size, and the scaling flag is added to the one already there. As in that parser,
// pNal points at the header byte, which is skipped without a test.
extern "C" uint32_t QV264D_DecodePPSNal(uint8_t *pNal, int32_t iNalLen, QV264D_BITSTREAM *pstBs,
                                        IQV264D_STREAM_INFO *pstInfo, IQV264D_LOG_FXN logFxn)
{
    h264d::BsInit(pstBs, pNal + 1, iNalLen - 1);
    Parser p(pstBs, logFxn);
    uint32_t id = 0, spsId = 0, entropy = 0, v = 0, groups = 0;
    if (!p.Ue(&id, "DecodePPS : pic_parameter_set_id can't be decoded!\n")) {
        return h264d::kFail;
    }
    if (id > 255) {
        return p.Refuse("DecodePps : pps_id exceeds 255!\n");
    }
    if (!p.Ue(&spsId, "DecodePPS : seq_parameter_set_id can't be decoded!\n")) {
        return h264d::kFail;
    }
    if (spsId > 31) {
        return p.Refuse("DecodePps : sps_id exceeds 31!\n");
    }
    if (!p.U(1, &entropy, "DecodePPS : entropy_coding_mode_flag can't be decoded!\n") ||
        !p.U(1, &v, "DecodePPS : bottom_field_pic_order_in_frame_present_flag can't be decoded!\n") ||
        !p.Ue(&groups, "DecodePPS : num_slice_groups_minus1 can't be decoded!\n")) {
        return h264d::kFail;
    }
    pstInfo->iEntropyCodingModeFlag = static_cast<int32_t>(entropy);
    // Allows eight groups at most, which also bounds the loops over groups and the width of
    // slice_group_id.
    if (groups >= 8) {
        return p.Refuse("DecodePps : num_slice_groups_minus1 exceeds 7!\n");
    }
    if (groups > 0) {
        uint32_t mapType = 0;
        if (!p.Ue(&mapType, "DecodePPS : slice_group_map_type can't be decoded!\n")) {
            return h264d::kFail;
        }
        // Each map type has its own fields, and choosing the wrong branch would misplace
        // everything after them. Type 1 has none and so needs no branch.
        if (mapType == 0) {
            // Runs to groups inclusive, as the coded number is one less than the group count: a
            // value of 2 means three run lengths.
            for (uint32_t g = 0; g <= groups; g++) {
                if (!p.Ue(&v, "DecodePPS : run_length_minus1 can't be decoded!\n")) {
                    return h264d::kFail;
                }
            }
        } else if (mapType == 2) {
            // One rectangle fewer than there are groups, because the last group takes whatever the
            // rectangles leave over. A value of 2 means two rectangles.
            for (uint32_t g = 0; g < groups; g++) {
                if (!p.Ue(&v, "DecodePPS : top_left can't be decoded!\n") ||
                    !p.Ue(&v, "DecodePPS : bottom_right can't be decoded!\n")) {
                    return h264d::kFail;
                }
            }
        } else if (mapType >= 3 && mapType <= 5) {
            if (!p.U(1, &v, "DecodePPS : slice_group_change_direction_flag can't be decoded!\n") ||
                !p.Ue(&v, "DecodePPS : slice_group_change_rate_minus1 can't be decoded!\n")) {
                return h264d::kFail;
            }
        } else if (mapType == 6) {
            if (!p.Ue(&v, "DecodePPS : pic_size_in_map_units_minus1 can't be decoded!\n")) {
                return h264d::kFail;
            }
            // One id per map unit of the SPS's size; the first read past the PPS ends it.
            const int64_t units = int64_t{pstInfo->iWidthInMbs} * pstInfo->iHeightInMapUnits;
            // The id is just wide enough for the highest group number. Here groups is 1 to 7, so
            // five groups (groups = 4) need 3 bits, as 2 bits distinguish only four.
            const int32_t bits = h264d::CeilLog2(groups + 1);
            for (int64_t u = 0; u < units; u++) {
                if (!p.U(bits, &v, "DecodePPS : slice_group_id can't be decoded!\n")) {
                    return h264d::kFail;
                }
            }
        }
    }
    uint32_t l0 = 0, l1 = 0;
    int32_t qp = 0, qs = 0, chroma = 0;
    if (!p.Ue(&l0, "DecodePPS : num_ref_idx_l0_active_minus1 can't be decoded!\n")) {
        return h264d::kFail;
    }
    // The coded value is the count minus one, so up to 32 entries are accepted.
    if (l0 >= 32) {
        return p.Refuse("DecodePps : num_ref_idx_l0_active_minus1 exceeds 31!\n");
    }
    if (!p.Ue(&l1, "DecodePPS : num_ref_idx_l1_active_minus1 can't be decoded!\n")) {
        return h264d::kFail;
    }
    if (l1 >= 32) {
        return p.Refuse("DecodePps : num_ref_idx_l1_active_minus1 exceeds 31!\n");
    }
    if (!p.U(1, &v, "DecodePPS : weighted_pred_flag can't be decoded!\n") ||
        !p.U(2, &v, "DecodePPS : weighted_bipred_idc can't be decoded!\n") ||
        !p.Se(&qp, "DecodePPS : pic_init_qp_minus26 can't be decoded!\n")) {
        return h264d::kFail;
    }
    // Keeps 26 plus the value within the QP range 0 to 51.
    if (qp < -26 || qp > 25) {
        return p.Refuse("DecodePps : pic_init_qp_minus26 exceeds range!\n");
    }
    if (!p.Se(&qs, "DecodePPS : pic_init_qs_minus26 can't be decoded!\n")) {
        return h264d::kFail;
    }
    if (qs < -26 || qs > 25) {
        return p.Refuse("DecodePps : pic_init_qs_minus26 exceeds range!\n");
    }
    if (!p.Se(&chroma, "DecodePPS : chroma_qp_index_offset can't be decoded!\n")) {
        return h264d::kFail;
    }
    if (chroma < -12 || chroma > 12) {
        return p.Refuse("DecodePps : chroma_qp_index_offset exceeds range!\n");
    }
    // Three one-bit flags taken in a single read, as none of them is reported.
    if (!p.U(3, &v, "DecodePPS : deblocking, constrained intra and redundant flags can't be decoded!\n")) {
        return h264d::kFail;
    }
    // The trailing fields are optional. This default stands when the picture set ends before them.
    pstInfo->iTransform8x8ModeFlag = 0;
    // Bits are left only if the optional fields are present, so this test has to come before
    // reading them.
    if (h264d::MoreRbspData(p.bs())) {
        uint32_t t8 = 0, matrix = 0;
        if (!p.U(1, &t8, "DecodePPS : transform_8x8_mode_flag can't be decoded!\n") ||
            !p.U(1, &matrix, "DecodePPS : pic_scaling_matrix_present_flag can't be decoded!\n")) {
            return h264d::kFail;
        }
        pstInfo->iTransform8x8ModeFlag = static_cast<int32_t>(t8);
        // ORed rather than assigned, so the result tells whether either parameter set carries a
        // scaling matrix. The lists themselves are not read, since parsing stops here.
        pstInfo->iScalingMatrixFlag |= static_cast<int32_t>(matrix);
    }
    return IQV264D_OK;
}

// Unlike the two parameter set parsers, this one tests the NAL header byte itself.
// iLog2MaxFrameNumMinus4 must be 0 to 12, which IQV264D_DecodeSliceHeader ensures before calling.
// On success piOut receives two values, first_mb_in_slice and then frame_num; on failure it is
// left untouched.
extern "C" uint32_t QV264D_DecodeSliceNal(uint8_t *pNal, int32_t iNalLen, int32_t iLog2MaxFrameNumMinus4,
                                          int32_t *piOut, IQV264D_LOG_FXN logFxn)
{
    // Slice types 1 and 5, and the reserved 17 and 21 that share their low bits.
    if (iNalLen < 1 || (pNal[0] & 0x0B) != 1) {
        logFxn(QV264D_LOG_USER_DATA, 0, "QV264D_DecodeSliceNal : The nal type isn't slice nale!\n");
        return IQV264D_ERR_SLICE_NAL;
    }
    h264d::Bitstream bs{};
    h264d::BsInit(&bs, pNal + 1, iNalLen - 1);
    Parser p(&bs, logFxn);
    uint32_t firstMb = 0, type = 0, ppsId = 0, frameNum = 0;
    if (!p.Ue(&firstMb, "DecodeSliceHeader : first_mb_in_slice can't be decoded!\n") ||
        !p.Ue(&type, "DecodeSliceHeader : slice_type can't be decoded!\n")) {
        return h264d::kFail;
    }
    if (type > 4) {
        type -= 5;
    }
    if (type != 0 && type != 2) {
        return p.Refuse("DecodeSliceHeader : slice type should be I or P slice!\n");
    }
    if (!p.Ue(&ppsId, "DecodeSliceHeader : pic_parameter_set_id can't be decoded!\n")) {
        return h264d::kFail;
    }
    if (ppsId > 255) {
        return p.Refuse("DecodeSliceHeader : pps_id is %d ,exceeds 255!\n", static_cast<int32_t>(ppsId));
    }
    // The length comes from the sequence set: a value of 4 means that frame_num takes 8 bits. A
    // value from a different sequence set would yield a wrong number without any read failing.
    if (!p.U(iLog2MaxFrameNumMinus4 + 4, &frameNum, "DecodeSliceHeader : frame_num can't be decoded!\n")) {
        return h264d::kFail;
    }
    piOut[0] = static_cast<int32_t>(firstMb);
    piOut[1] = static_cast<int32_t>(frameNum);
    return IQV264D_OK;
}

// Both buffers must begin with a start code. If the picture set is refused, pstInfo still holds
// what the sequence set delivered.
extern "C" uint32_t IQV264D_DecodeSpsPps(const uint8_t *pSps, int32_t iSpsLen, const uint8_t *pPps, int32_t iPpsLen,
                                         IQV264D_STREAM_INFO *pstInfo, IQV264D_LOG_FXN logFxn)
{
    if (pSps == nullptr || pPps == nullptr || pstInfo == nullptr) {
        return IQV264D_ERR_NULL_POINTER;
    }
    // Tested before anything is logged, as every later refusal calls the callback.
    if (logFxn == nullptr) {
        return IQV264D_ERR_LOG_NULL;
    }
    void *const user = QV264D_LOG_USER_DATA;
    // Six bytes are the least accepted, so even after a 4-byte start code the header byte and one
    // byte of payload remain.
    if (iSpsLen <= 5) {
        logFxn(user, 0, "IHW264D_DecodeSpsPps : sps_len is %d, should be larger than 6!\n", iSpsLen);
        return IQV264D_ERR_SPS;
    }
    if (iPpsLen <= 5) {
        logFxn(user, 0, "IHW264D_DecodeSpsPps : pps_len is %d, should be larger than 6!\n", iPpsLen);
        return IQV264D_ERR_PPS;
    }
    const int32_t spsStart = h264d::StartCodeLength(pSps, iSpsLen);
    if (spsStart == 0) {
        logFxn(user, 0, "IHW264D_DecodeSpsPps : The start code of the sps nal is wrong!\n");
        return IQV264D_ERR_SYNTAX;
    }
    // The low five bits hold the NAL unit type: 0x67 & 0x1F is 7, a sequence set.
    if ((pSps[spsStart] & 0x1F) != 7) {
        logFxn(user, 0, "IHW264D_DecodeSpsPps : The nal type is not sps!\n");
        return IQV264D_ERR_SPS;
    }
    static_assert(h264d::kSpsCopyBytes <= h264d::kCopyBufferBytes, "the SPS copy fits the buffer");
    // The input is const while the parsers take a writable pointer, so they work on this copy. The
    // picture set reuses the buffer once the sequence set has been parsed.
    uint8_t copy[h264d::kCopyBufferBytes];
    int32_t n = iSpsLen - spsStart;
    // A longer unit is cut rather than refused. It fails only if a field that is needed lies
    // beyond the cut.
    if (n > h264d::kSpsCopyBytes) {
        n = h264d::kSpsCopyBytes;
    }
    std::memcpy(copy, pSps + spsStart, static_cast<size_t>(n));
    QV264D_BITSTREAM bs{};
    uint32_t status = QV264D_DecodeSPSNal(copy, n, &bs, pstInfo, logFxn);
    if (status != IQV264D_OK) {
        return status;
    }
    const int32_t ppsStart = h264d::StartCodeLength(pPps, iPpsLen);
    if (ppsStart == 0) {
        logFxn(user, 0, "IHW264D_DecodeSpsPps : The start code of the pps nal is wrong!\n");
        return IQV264D_ERR_SYNTAX;
    }
    if ((pPps[ppsStart] & 0x1F) != 8) {
        logFxn(user, 0, "IHW264D_DecodeSpsPps : The nal type is not pps!\n");
        return IQV264D_ERR_PPS;
    }
    // Counted from the NAL header byte, like the sequence set, and capped at the full buffer
    // because a slice_group_id map can make a picture set long.
    n = iPpsLen - ppsStart;
    if (n > h264d::kCopyBufferBytes) {
        n = h264d::kCopyBufferBytes;
    }
    std::memcpy(copy, pPps + ppsStart, static_cast<size_t>(n));
    return QV264D_DecodePPSNal(copy, n, &bs, pstInfo, logFxn);
}

// Reads only the first fields of one slice NAL unit that begins with a start code. The caller
// supplies iLog2MaxFrameNumMinus4, normally from a previous IQV264D_DecodeSpsPps call on the same
// stream.
extern "C" uint32_t IQV264D_DecodeSliceHeader(const uint8_t *pNal, int32_t iNalLen, int32_t iLog2MaxFrameNumMinus4,
                                              int32_t *piOut, IQV264D_LOG_FXN logFxn)
{
    if (pNal == nullptr || piOut == nullptr) {
        return IQV264D_ERR_NULL_POINTER;
    }
    if (logFxn == nullptr) {
        return IQV264D_ERR_LOG_NULL;
    }
    void *const user = QV264D_LOG_USER_DATA;
    // With at least five bytes, the header byte is still there after a 4-byte start code.
    if (iNalLen <= 4) {
        logFxn(user, 0, "IHW264D_DecodeSliceHeader : nal_len is %d, should be larger than 4!\n", iNalLen);
        return IQV264D_ERR_SLICE_NAL;
    }
    // A negative length code would make frame_num a read of no or negative bits.
    if (iLog2MaxFrameNumMinus4 >= 13 || iLog2MaxFrameNumMinus4 < 0) {
        logFxn(user, 0, "IHW264D_DecodeSliceHeader : log2_max_frame_num_minus4 is wrong!\n");
        return IQV264D_ERR_SLICE_NAL;
    }
    const int32_t start = h264d::StartCodeLength(pNal, iNalLen);
    if (start == 0) {
        logFxn(user, 0, "IHW264D_DecodeSliceHeader : The start code of the slice nal is wrong!\n");
        return IQV264D_ERR_SYNTAX;
    }
    uint8_t copy[h264d::kSliceCopyBytes];
    int32_t n = iNalLen - start;
    // The fields wanted sit at the very front of the slice, so the large remainder of the slice
    // data is never copied.
    if (n > h264d::kSliceCopyBytes) {
        n = h264d::kSliceCopyBytes;
    }
    std::memcpy(copy, pNal + start, static_cast<size_t>(n));
    return QV264D_DecodeSliceNal(copy, n, iLog2MaxFrameNumMinus4, piOut, logFxn);
}
