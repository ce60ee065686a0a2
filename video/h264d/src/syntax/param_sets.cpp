// Sequence and picture parameter sets: parsed, checked against the subset this decoder
// supports, and stored in their slots. A refused set loses its slot, so slices naming it fail
// until a good set with the same id arrives.
#include <cstring>

#include "syntax/h264d_context.h"

namespace h264d {

// Maps a scan position to its storage index, with the matrix held column by column: the second
// scan entry, one step to the right, goes to 4 and not to 1. The 8x8 table follows the same
// layout.
const uint8_t AC_ZIGZAG_SCAN_4x4[16] = {0, 4, 1, 2, 5, 8, 12, 9, 6, 3, 7, 10, 13, 14, 11, 15};
const uint8_t AC_ZIGZAG_SCAN_8x8[64] = {
    0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40, 33, 26, 19, 12, 5,  6,
    13, 20, 27, 34, 41, 48, 56, 49, 42, 35, 28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 57, 58,
    51, 44, 37, 30, 23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63};

// Rows of Table A-1; 0xFF for a value that names no level. 1b (9) and 1.1 (11) share a row.
const uint8_t IDX_TO_LEVEL_MAP[52] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1,    0,    1,    2,    3,    0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 4,    5,    6,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 7,    8,    9,    0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 10,   11,   12,   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 13,   14};

namespace {

struct Refusal {
    uint32_t code;
};

// This and the three readers below turn an output parameter into a return value, so fields can be
// read inside conditions and initialisers. The value starts at 0, which is the result if a read
// stores nothing.
uint32_t U(Bitstream *bs, int n)
{
    uint32_t v = 0;
    BsReadNbits(bs, n, &v);
    return v;
}

uint32_t Ue(Bitstream *bs)
{
    uint32_t v = 0;
    UeV(bs, &v);
    return v;
}

// For fields whose range is a full 32 bits, such as the picture order count offsets.
int32_t Se32(Bitstream *bs)
{
    int32_t v = 0;
    SeV32Bit(bs, &v);
    return v;
}

uint32_t Ue32(Bitstream *bs)
{
    uint32_t v = 0;
    UeV32Bit(bs, &v);
    return v;
}

// Logs and hands the code back, so a check can report and return in one statement.
uint32_t Refuse(const DecObj *ctx, const char *text, uint32_t code)
{
    ctx->logFxn(ctx->userData, 0, text);
    return code;
}

bool KnownLevel(uint32_t level)
{
    // The size test has to come first, as it guards the table index. Level 31 maps to row 8 and is
    // known; 14 maps to 0xFF and is not.
    return level < 52 && IDX_TO_LEVEL_MAP[level] != 0xFF;
}

}  // namespace

// Each entry is coded as a difference from the one before, starting from 8. On false the list is
// only partly filled, so the caller has to drop the set.
bool ScalingList(int32_t *list, int32_t size, int32_t *useDefault, Bitstream *bs)
{
    const uint8_t *scan = size == 16 ? AC_ZIGZAG_SCAN_4x4 : AC_ZIGZAG_SCAN_8x8;
    int32_t lastScale = 8, nextScale = 8;
    *useDefault = 0;
    for (int32_t j = 0; j < size; j++) {
        // Once nextScale is 0 the stream holds no more differences for this list, and reading one
        // would consume the next field. The remaining entries repeat lastScale.
        if (nextScale != 0) {
            const int32_t delta = SeV(bs);
            if (delta < -128 || delta > 127) {
                return false;
            }
            // The remainder of a negative number is negative in C++, so 256 is added before the
            // second one: 16 with a difference of -20 gives -4, then 252.
            nextScale = ((lastScale + delta) % 256 + 256) % 256;
            *useDefault = (j == 0 && nextScale == 0) ? 1 : 0;
        }
        // A first difference of -8 makes nextScale 0 at once: useDefault stays 1 and the list is
        // filled with 8, so users must look at the flag before the values.
        const int32_t value = nextScale == 0 ? lastScale : nextScale;
        list[scan[j]] = value;
        lastScale = value;
    }
    return true;
}

// The lists of an SPS or a PPS: count lists, each with its presence flag. False on a step
// outside the range the syntax allows.
static bool ReadScalingLists(Bitstream *bs, int32_t count, int32_t *present, int32_t (*list4x4)[16],
                             int32_t (*list8x8)[64], int32_t *useDefault)
{
    for (int32_t i = 0; i < count; i++) {
        present[i] = static_cast<int32_t>(U(bs, 1));
        // An absent list has no data and keeps the zeros of its fresh slot. Its presence flag, not
        // its contents, tells that a fallback is needed.
        if (!present[i]) {
            continue;
        }
        // The first six lists are 4x4 and any after them 8x8, hence the shift by 6: list 7 goes to
        // list8x8[1].
        const bool read = i < 6 ? ScalingList(list4x4[i], 16, &useDefault[i], bs)
                                : ScalingList(list8x8[i - 6], 64, &useDefault[i], bs);
        if (!read) {
            return false;
        }
    }
    return true;
}

// Most fields are read only to move the bitstream on; dropping one of these reads would shift
// everything after it.
uint32_t HrdParameters(DecObj *ctx, Bitstream *bs, HrdSummary *hrd)
{
    const uint32_t cpbCnt = Ue(bs);
    if (cpbCnt > 32) {
        return Refuse(ctx, "cpb_cnt_minus1 exceeds 32!\n", IQV264D_ERR_SYNTAX);
    }
    hrd->cpb_cnt_minus1 = static_cast<int32_t>(cpbCnt);
    U(bs, 4);  // bit_rate_scale
    U(bs, 4);  // cpb_size_scale
    // The count is stored minus 1, so a value of 0 still means one entry to read.
    for (uint32_t i = 0; i <= cpbCnt; i++) {
        Ue32(bs);  // bit_rate_value_minus1
        Ue32(bs);  // cpb_size_value_minus1
        U(bs, 1);  // cbr_flag
    }
    U(bs, 5);  // initial_cpb_removal_delay_length_minus1
    // These are bit widths for fields of picture timing messages, which cannot be parsed without
    // them. The two delay lengths are stored minus 1; time_offset_length is the width itself.
    hrd->cpb_removal_delay_length_minus1 = static_cast<int32_t>(U(bs, 5));
    hrd->dpb_output_delay_length_minus1 = static_cast<int32_t>(U(bs, 5));
    hrd->time_offset_length = static_cast<int32_t>(U(bs, 5));
    return IQV264D_OK;
}

// Keeps the HRD summaries and pic_struct_present_flag and discards the rest. Each optional group
// follows its own presence bit, so the order of the reads is the syntax itself.
uint32_t VuiParameters(DecObj *ctx, Bitstream *bs, Sps *sps)
{
    if (U(bs, 1)) {  // aspect_ratio_info_present_flag
        // 255 means an explicit aspect ratio, and only then do the width and height follow.
        if (U(bs, 8) == 255) {
            U(bs, 16);  // sar_width
            U(bs, 16);  // sar_height
        }
    }
    if (U(bs, 1)) {  // overscan_info_present_flag
        U(bs, 1);
    }
    if (U(bs, 1)) {  // video_signal_type_present_flag
        U(bs, 3);
        U(bs, 1);
        if (U(bs, 1)) {  // colour_description_present_flag
            U(bs, 8);
            U(bs, 8);
            U(bs, 8);
        }
    }
    if (U(bs, 1)) {  // chroma_loc_info_present_flag
        Ue(bs);
        Ue(bs);
    }
    if (U(bs, 1)) {  // timing_info_present_flag
        U(bs, 32);   // num_units_in_tick
        U(bs, 32);   // time_scale
        U(bs, 1);    // fixed_frame_rate_flag
    }
    sps->nal_hrd_parameters_present_flag = static_cast<int32_t>(U(bs, 1));
    if (sps->nal_hrd_parameters_present_flag) {
        HrdParameters(ctx, bs, &sps->nal_hrd);
    }
    sps->vcl_hrd_parameters_present_flag = static_cast<int32_t>(U(bs, 1));
    if (sps->vcl_hrd_parameters_present_flag) {
        HrdParameters(ctx, bs, &sps->vcl_hrd);
    }
    // The low delay bit appears once, after both HRD blocks, when at least one of them is present.
    if (sps->nal_hrd_parameters_present_flag || sps->vcl_hrd_parameters_present_flag) {
        U(bs, 1);  // low_delay_hrd_flag
    }
    sps->pic_struct_present_flag = static_cast<int32_t>(U(bs, 1));
    if (U(bs, 1)) {  // bitstream_restriction_flag
        U(bs, 1);    // motion_vectors_over_pic_boundaries_flag
        // Six Exp-Golomb limits: two size denominators, two vector lengths, the reorder depth and
        // the buffer size. None is kept.
        for (int i = 0; i < 6; i++) {
            Ue(bs);
        }
    }
    return IQV264D_OK;
}

// Everything of DecodeSps after the slot is taken; a refusal here gives up the slot.
static uint32_t DecodeSpsBody(DecObj *ctx, Bitstream *bs, Sps *sps)
{
    // Of the three accepted profiles, only High (100) carries the chroma format, bit depths and
    // scaling lists. Reading them for another profile would misplace all later fields.
    if (sps->profile_idc == 100) {
        sps->chroma_format_idc = static_cast<int32_t>(Ue(bs));
        if (sps->chroma_format_idc != 1) {
            return Refuse(ctx, "DecodeSps : chroma_format_idc is not 1!\n", IQV264D_ERR_SPS);
        }
        sps->bit_depth_luma_minus8 = static_cast<int32_t>(Ue(bs));
        if (sps->bit_depth_luma_minus8 != 0) {
            return Refuse(ctx, "DecodeSps : bit_depth_luma_minus8 is not 0!\n", IQV264D_ERR_SPS);
        }
        sps->bit_depth_chroma_minus8 = static_cast<int32_t>(Ue(bs));
        if (sps->bit_depth_chroma_minus8 != 0) {
            return Refuse(ctx, "DecodeSps : bit_depth_chroma_minus8 is not 0!\n", IQV264D_ERR_SPS);
        }
        sps->qpprime_y_zero_transform_bypass_flag = static_cast<int32_t>(U(bs, 1));
        if (sps->qpprime_y_zero_transform_bypass_flag != 0) {
            return Refuse(ctx, "DecodeSps : qpprime_y_zero_transform_bypass_flag is not 0!\n", IQV264D_ERR_SPS);
        }
        sps->seq_scaling_matrix_present_flag = static_cast<int32_t>(U(bs, 1));
        if (sps->seq_scaling_matrix_present_flag) {
            // Six 4x4 and two 8x8 lists, the count for every chroma format but 4:4:4, which has
            // been refused above.
            if (!ReadScalingLists(bs, 8, sps->seq_scaling_list_present_flag, sps->scaling_list_4x4,
                                  sps->scaling_list_8x8, sps->use_default_scaling_matrix_flag)) {
                return Refuse(ctx, "DecodeSps : delta_scale exceeds range [-128,127]!\n", IQV264D_ERR_SPS);
            }
        }
    } else {
        // Other profiles are 4:2:0 by definition. Their bit depth fields stay 0, meaning 8 bits,
        // because the slot was cleared.
        sps->chroma_format_idc = 1;
    }

    const uint32_t log2MaxFrameNum = Ue(bs);
    // Values are checked as unsigned before the cast, so a huge one cannot slip past as negative.
    // The limit of 12 means a frame_num of at most 16 bits.
    if (log2MaxFrameNum > 12) {
        return Refuse(ctx, "DecodeSps : log2_max_frame_num_minus4 exceeds 12!\n", IQV264D_ERR_SPS);
    }
    sps->log2_max_frame_num_minus4 = static_cast<int32_t>(log2MaxFrameNum);
    const uint32_t pocType = Ue(bs);
    if (pocType > 2) {
        return Refuse(ctx, "DecodeSps : pic_order_cnt_type exceeds 2!\n", IQV264D_ERR_SPS);
    }
    sps->pic_order_cnt_type = static_cast<int32_t>(pocType);
    // Type 2 derives the order from frame_num and has no fields of its own, so it needs no branch.
    if (pocType == 0) {
        const uint32_t log2MaxPocLsb = Ue(bs);
        if (log2MaxPocLsb > 12) {
            return Refuse(ctx, "DecodeSps : log2_max_pic_order_cnt_lsb_minus4 exceeds 12!\n", IQV264D_ERR_SPS);
        }
        sps->log2_max_pic_order_cnt_lsb_minus4 = static_cast<int32_t>(log2MaxPocLsb);
    } else if (pocType == 1) {
        sps->delta_pic_order_always_zero_flag = static_cast<int32_t>(U(bs, 1));
        sps->offset_for_non_ref_pic = Se32(bs);
        sps->offset_for_top_to_bottom_field = Se32(bs);
        const uint32_t cycle = Ue(bs);
        if (cycle == 0) {
            return Refuse(ctx, "DecodeSps : num_ref_frames_in_pic_order_cnt_cycle can't equal to 0!\n",
                          IQV264D_ERR_SYNTAX);
        }
        // The bound also limits how many entries of offset_for_ref_frame the loop below writes.
        if (cycle > 255) {
            return Refuse(ctx, "DecodeSps : num_ref_frames_in_pic_order_cnt_cycle exceeds 255!\n", IQV264D_ERR_SPS);
        }
        sps->num_ref_frames_in_pic_order_cnt_cycle = static_cast<int32_t>(cycle);
        for (uint32_t i = 0; i < cycle; i++) {
            sps->offset_for_ref_frame[i] = Se32(bs);
        }
    }

    const uint32_t numRefFrames = Ue(bs);
    if (numRefFrames > static_cast<uint32_t>(kMaxRefFrames)) {
        return Refuse(ctx, "DecodeSps : num_ref_frames exceeds 16!\n", IQV264D_ERR_REF_FRAMES);
    }
    sps->num_ref_frames = static_cast<int32_t>(numRefFrames);
    // This bit is gaps_in_frame_num_value_allowed_flag. It is consumed to keep the position, but
    // the stored flag is 0 whatever the stream says.
    U(bs, 1);
    sps->gaps_in_frame_num_value_allowed_flag = 0;

    const uint32_t widthMinus1 = Ue(bs);
    const uint32_t heightMinus1 = Ue(bs);
    // If the coded value were the largest 32-bit number, adding 1 would wrap to 0, which the tests
    // for less than 2 refuse.
    const uint32_t width = widthMinus1 + 1, height = heightMinus1 + 1;
    if (width < 2) {
        return Refuse(ctx, "DecodeSps : pic_width_in_mbs_minus1 exceeds the range!\n", IQV264D_ERR_PIC_SIZE);
    }
    if (height < 2) {
        return Refuse(ctx, "DecodeSps : pic_height_in_map_units_minus1 exceeds the range!\n", IQV264D_ERR_PIC_SIZE);
    }
    // The product is formed in 64 bits: 65536 by 65536 would come out as 0 in 32 bits and pass.
    if (static_cast<uint64_t>(width) * height > static_cast<uint64_t>(kMaxPicMbs)) {
        return Refuse(ctx,
                      "DecodeSps : pic_width_in_mbs_minus1 and pic_height_in_map_units_minus1  exceeds the range!\n",
                      IQV264D_ERR_PIC_SIZE);
    }
    sps->pic_width_in_mbs_minus1 = static_cast<int32_t>(widthMinus1);
    sps->pic_height_in_map_units_minus1 = static_cast<int32_t>(heightMinus1);

    sps->frame_mbs_only_flag = static_cast<int32_t>(U(bs, 1));
    if (!sps->frame_mbs_only_flag) {
        return Refuse(ctx, "DecodeSps : frame_mbs_only_flag indicates field!\n", IQV264D_ERR_FIELD);
    }
    // The stream holds this flag only when field coding is possible, so there is no bit to read
    // here.
    sps->mb_adaptive_frame_field_flag = 0;
    sps->direct_8x8_inference_flag = static_cast<int32_t>(U(bs, 1));
    sps->frame_cropping_flag = static_cast<int32_t>(U(bs, 1));
    if (sps->frame_cropping_flag) {
        const uint32_t left = Ue(bs), right = Ue(bs), top = Ue(bs), bottom = Ue(bs);
        // In 4:2:0 frames a crop unit is 2 luma samples, so a macroblock spans 8 units. A height
        // of 68 macroblocks is 1088 rows, and a bottom offset of 4 removes 8 of them to leave
        // 1080. The sums are 64-bit so that they cannot wrap.
        if (static_cast<uint64_t>(left) + right > 8u * width || static_cast<uint64_t>(top) + bottom > 8u * height) {
            return Refuse(ctx, "DecodeSps : crop offsets exceeds limits!\n", IQV264D_ERR_SPS);
        }
        sps->frame_crop_left_offset = static_cast<int32_t>(left);
        sps->frame_crop_right_offset = static_cast<int32_t>(right);
        sps->frame_crop_top_offset = static_cast<int32_t>(top);
        sps->frame_crop_bottom_offset = static_cast<int32_t>(bottom);
    }
    sps->vui_parameters_present_flag = static_cast<int32_t>(U(bs, 1));
    if (sps->vui_parameters_present_flag) {
        VuiParameters(ctx, bs, sps);
    }
    return IQV264D_OK;
}

// Profile, level and id are checked before any slot is touched, so a refusal up to there leaves
// the stored sets alone. Later failures free the slot. spsId is written only on success.
uint32_t DecodeSps(DecObj *ctx, Bitstream *bs, int32_t *spsId)
{
    const uint32_t profile = U(bs, 8);
    if (profile != 66 && profile != 77 && profile != 100) {
        return Refuse(ctx, "DecodeSps : profile_idc is not 66/77/100!\n", IQV264D_ERR_PROFILE);
    }
    const uint32_t c0 = U(bs, 1), c1 = U(bs, 1), c2 = U(bs, 1);
    // The remaining constraint and reserved bits of this byte are skipped, so that the level
    // starts on the next one.
    U(bs, 5);
    const uint32_t level = U(bs, 8);
    // Tested apart from KnownLevel so that a level beyond the table gets its own error code.
    if (level >= 52) {
        return Refuse(ctx, "DecodeSps : level_idc exceeds 51!\n", IQV264D_ERR_LEVEL);
    }
    if (!KnownLevel(level)) {
        return Refuse(ctx, "DecodeSps : level_idc is not the value in h.264 white paper ANEX. A!\n", IQV264D_ERR_SPS);
    }
    const uint32_t id = Ue(bs);
    if (id >= static_cast<uint32_t>(kMaxSps)) {
        return Refuse(ctx, "DecodeSps : sps_id exceeds 31!\n", IQV264D_ERR_SPS);
    }
    // A reference to the list entry, so that assigning slot, or nulling it below, changes the list
    // itself.
    Sps *&slot = ctx->sps_list[id];
    if (slot == nullptr) {
        slot = static_cast<Sps *>(MmMalloc(&ctx->mm, sizeof(Sps), kMmAlign));
        if (slot == nullptr) {
            return Refuse(ctx, "DecodeSps : sps memory malloc failed!\n", IQV264D_ERR_MEMORY);
        }
    } else {
        // A reused slot holds a fresh set: nothing of the previous one (scaling lists) survives.
        std::memset(slot, 0, sizeof(Sps));
    }
    // A reused slot keeps its address, so an activeSps that points here sees the new values.
    Sps *sps = slot;
    sps->profile_idc = static_cast<int32_t>(profile);
    sps->constraint_set0_flag = static_cast<int32_t>(c0);
    sps->constraint_set1_flag = static_cast<int32_t>(c1);
    sps->constraint_set2_flag = static_cast<int32_t>(c2);
    sps->level_idc = static_cast<int32_t>(level);
    sps->seq_parameter_set_id = static_cast<int32_t>(id);
    const uint32_t status = DecodeSpsBody(ctx, bs, sps);
    if (status != IQV264D_OK) {
        // The active pointer has to be dropped before the block is freed, or it would be left
        // dangling.
        if (ctx->activeSps == sps) {
            ctx->activeSps = nullptr;
        }
        MmFree(&ctx->mm, sps);
        slot = nullptr;
        return status;
    }
    *spsId = static_cast<int32_t>(id);
    return IQV264D_OK;
}

// nal points at the NAL header byte, after the start code, and length must be at least 1 as that
// byte is read at once.
uint32_t DecodeSpsNal(DecObj *ctx, uint8_t *nal, int32_t length, int32_t *spsId)
{
    ctx->common->nal.forbiddenZeroBit = (nal[0] >> 7) & 1;
    if (ctx->common->nal.forbiddenZeroBit) {
        return Refuse(ctx, "DecodeSpsNal : forbidden_bit is not 0!\n", IQV264D_ERR_NAL);
    }
    // The low five bits are the unit type: 0x67 gives 7, a sequence parameter set.
    if ((nal[0] & 0x1F) != 7) {
        return Refuse(ctx, "DecodeSpsNal : nal_unit_type is not 7!\n", IQV264D_ERR_NAL);
    }
    // The parse uses the context's shared bitstream, so whatever it was reading before is lost.
    BsInit(ctx->bitstream, nal + 1, length - 1);
    const uint32_t status = DecodeSps(ctx, ctx->bitstream, spsId);
    if (status == IQV264D_OK) {
        // Only an accepted set restarts the slice count; a refused one leaves it as it was.
        ctx->sliceCount = 0;
    }
    return status;
}

// On a refusal the set is left half filled, and DecodePps frees it.
static uint32_t DecodePpsBody(DecObj *ctx, Bitstream *bs, Pps *pps)
{
    pps->entropy_coding_mode_flag = static_cast<int32_t>(U(bs, 1));
    pps->bottom_field_pic_order_in_frame_present_flag = static_cast<int32_t>(U(bs, 1));
    const uint32_t groups = Ue(bs);
    if (groups >= 8) {
        return Refuse(ctx, "DecodePps : num_slice_groups_minus1 exceeds 7!\n", IQV264D_ERR_PPS);
    }
    // Values from 1 to 7 are valid syntax but mean several slice groups, which are not supported;
    // 8 and above break the syntax. Hence two tests with their own messages.
    if (groups > 0) {
        return Refuse(ctx, "DecodePps : num_slice_groups_minus1 is not 0!\n", IQV264D_ERR_PPS);
    }
    pps->num_slice_groups_minus1 = 0;
    pps->slice_group_change_rate_minus1 = 0;

    const uint32_t l0 = Ue(bs);
    if (l0 >= 32) {
        return Refuse(ctx, "DecodePps : num_ref_idx_l0_active_minus1 exceeds 31!\n", IQV264D_ERR_PPS);
    }
    const uint32_t l1 = Ue(bs);
    if (l1 >= 32) {
        return Refuse(ctx, "DecodePps : num_ref_idx_l1_active_minus1 exceeds 31!\n", IQV264D_ERR_PPS);
    }
    pps->num_ref_idx_l0_default_active_minus1 = static_cast<int32_t>(l0);
    pps->num_ref_idx_l1_default_active_minus1 = static_cast<int32_t>(l1);

    pps->weighted_pred_flag = static_cast<int32_t>(U(bs, 1));
    // Both weighting fields are read before either is tested. Only unweighted prediction gets past
    // the two checks.
    pps->weighted_bipred_idc = static_cast<int32_t>(U(bs, 2));
    if (pps->weighted_pred_flag) {
        return Refuse(ctx, "DecodePps : weighted_pred_flag is not 0!\n", IQV264D_ERR_WEIGHTED);
    }
    if (pps->weighted_bipred_idc) {
        return Refuse(ctx, "DecodePps : weighted_bipred_idc is not 0!\n", IQV264D_ERR_WEIGHTED);
    }

    pps->pic_init_qp_minus26 = SeV(bs);
    // The range puts the initial QP between 0 and 51: 26 - 26 = 0 and 26 + 25 = 51.
    if (pps->pic_init_qp_minus26 < -26 || pps->pic_init_qp_minus26 > 25) {
        return Refuse(ctx, "DecodePps : pic_init_qp_minus26 exceeds range!\n", IQV264D_ERR_PPS);
    }
    pps->pic_init_qs_minus26 = SeV(bs);
    if (pps->pic_init_qs_minus26 < -26 || pps->pic_init_qs_minus26 > 25) {
        return Refuse(ctx, "DecodePps : pic_init_qs_minus26 exceeds range!\n", IQV264D_ERR_PPS);
    }
    pps->chroma_qp_index_offset = SeV(bs);
    if (pps->chroma_qp_index_offset < -12 || pps->chroma_qp_index_offset > 12) {
        return Refuse(ctx, "DecodePps : chroma_qp_index_offset exceeds range!\n", IQV264D_ERR_PPS);
    }
    const uint32_t flags = U(bs, 3);
    // The three flags were read as one number, the first in the highest bit: 5, or 101 in binary,
    // turns on deblocking control and redundant pictures but not constrained intra prediction.
    pps->deblocking_filter_control_present_flag = static_cast<int32_t>((flags >> 2) & 1);
    pps->constrained_intra_pred_flag = static_cast<int32_t>((flags >> 1) & 1);
    pps->redundant_pic_cnt_present_flag = static_cast<int32_t>(flags & 1);

    // The remaining fields are optional, and older profiles end here. Without them Cr uses the
    // same QP offset as Cb.
    if (!MoreRbspData(bs)) {
        pps->transform_8x8_mode_flag = 0;
        pps->pic_scaling_matrix_present_flag = 0;
        pps->second_chroma_qp_index_offset = pps->chroma_qp_index_offset;
        return IQV264D_OK;
    }
    pps->transform_8x8_mode_flag = static_cast<int32_t>(U(bs, 1));
    pps->pic_scaling_matrix_present_flag = static_cast<int32_t>(U(bs, 1));
    if (pps->pic_scaling_matrix_present_flag) {
        // The two 8x8 lists are in the stream only with the 8x8 transform on, so the count is 6 or
        // 8.
        if (!ReadScalingLists(bs, 6 + 2 * pps->transform_8x8_mode_flag, pps->pic_scaling_list_present_flag,
                              pps->scaling_list_4x4, pps->scaling_list_8x8, pps->use_default_scaling_matrix_flag)) {
            return Refuse(ctx, "DecodePps : delta_scale exceeds range [-128,127]!\n", IQV264D_ERR_PPS);
        }
    }
    pps->second_chroma_qp_index_offset = SeV(bs);
    if (pps->second_chroma_qp_index_offset < -12 || pps->second_chroma_qp_index_offset > 12) {
        return Refuse(ctx, "DecodePps : chroma_qp_index_offset2 exceeds range!\n", IQV264D_ERR_PPS);
    }
    return IQV264D_OK;
}

// The SPS id is only checked for range and not looked up, so a picture set may arrive before the
// sequence set it names.
uint32_t DecodePps(DecObj *ctx, Common *common, Bitstream *bs)
{
    (void)common;
    const uint32_t id = Ue(bs);
    if (id >= static_cast<uint32_t>(kMaxPps)) {
        return Refuse(ctx, "DecodePps : pps_id exceeds 255!\n", IQV264D_ERR_PPS);
    }
    const uint32_t spsId = Ue(bs);
    if (spsId >= static_cast<uint32_t>(kMaxSps)) {
        return Refuse(ctx, "DecodePps : sps_id exceeds 31!\n", IQV264D_ERR_PPS);
    }
    Pps *&slot = ctx->pps_list[id];
    if (slot == nullptr) {
        slot = static_cast<Pps *>(MmMalloc(&ctx->mm, sizeof(Pps), kMmAlign));
        if (slot == nullptr) {
            return Refuse(ctx, "DecodePps : pps malloc failed!\n", IQV264D_ERR_MEMORY);
        }
    } else {
        // Clearing drops the old set's scaling lists and flags, since the parser does not write
        // the fields of absent lists.
        std::memset(slot, 0, sizeof(Pps));
    }
    Pps *pps = slot;
    // DecodePpsNal reads the new set through activePps. A refusal in the body therefore leaves no
    // active set, even if one with another id was active before.
    ctx->activePps = pps;
    pps->pic_parameter_set_id = static_cast<int32_t>(id);
    pps->seq_parameter_set_id = static_cast<int32_t>(spsId);
    const uint32_t status = DecodePpsBody(ctx, bs, pps);
    if (status != IQV264D_OK) {
        // Cleared before the free, so that activePps does not point at released memory.
        ctx->activePps = nullptr;
        MmFree(&ctx->mm, pps);
        slot = nullptr;
    }
    return status;
}

uint32_t DecodePpsNal(DecObj *ctx, uint8_t *nal, int32_t length)
{
    // As with the sequence set, nal starts at the header byte: 0x68 has type 8.
    if ((nal[0] & 0x1F) != 8) {
        return Refuse(ctx, "DecodePpsNal : nal_unit_type is not 8!\n", IQV264D_ERR_NAL);
    }
    BsInit(ctx->bitstream, nal + 1, length - 1);
    const uint32_t status = DecodePps(ctx, ctx->common, ctx->bitstream);
    if (status == IQV264D_OK) {
        // The body stores 0 for the coded rate, as there is a single slice group, so this comes to
        // 1.
        ctx->common->sliceGroupChangeRate = ctx->activePps->slice_group_change_rate_minus1 + 1;
    }
    return status;
}

}  // namespace h264d
