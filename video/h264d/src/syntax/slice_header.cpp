// The slice header: parsed, checked against the active parameter sets, and the picture buffer
// configured for its sequence. A refused header changes no picture state.
#include "syntax/h264d_syntax.h"

namespace h264d {

// Parses an H.264 slice header field by field and refuses values that the parameter sets or the
// decoder's limits do not allow. DecodeSliceHeader1 fills a local copy of the slice, looks up the
// Pps and through it the Sps, and lets their flags decide which fields the stream holds.
// RefPicListReordering and DecRefPicMarking read their parts from the same Bitstream, so every
// field must be consumed in stream order, even one whose value is not used. The copy goes back
// into the context just before ConfigurePictureBuffer runs, while values kept in Common are
// written as they are parsed.
const uint8_t QP_TO_QPC_MAP[52] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                   18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 29, 30, 31, 32, 32, 33,
                                   34, 34, 35, 35, 36, 36, 37, 37, 37, 38, 38, 38, 39, 39, 39, 39};

namespace {

uint32_t U(Bitstream *bs, int n)
{
    uint32_t v = 0;
    BsReadNbits(bs, n, &v);
    return v;
}

// UeV takes at most 15 leading zeros, so the largest proper code is 65534, which stays positive
// when cast to int32_t. An all-zero prefix wraps to 0xFFFFFFFF and turns into -1 in such a cast.
uint32_t Ue(Bitstream *bs)
{
    uint32_t v = 0;
    UeV(bs, &v);
    return v;
}

int32_t Clip51(int32_t v)
{
    return v < 0 ? 0 : (v > 51 ? 51 : v);
}

constexpr uint32_t kFailed = IQV264D_ERR_SYNTAX;

}  // namespace

// Reads list commands until the end code 3, storing each operand at the index of its command.
// Needs log2MaxFrameNum and the final num_ref_idx_l0_active_minus1, so the caller sets both first.
uint32_t RefPicListReordering(Common *common, Bitstream *bs, SliceHeader *slice, int32_t sliceType)
{
    slice->ref_pic_list_reordering_flag_l0 = 0;
    if (sliceType == 2) {
        return IQV264D_OK;
    }
    slice->ref_pic_list_reordering_flag_l0 = static_cast<int32_t>(U(bs, 1));
    if (!slice->ref_pic_list_reordering_flag_l0) {
        return IQV264D_OK;
    }
    const uint32_t maxFrameNum = 1u << (common->log2MaxFrameNum);
    // One command per active reference plus the end code: with num_ref_idx_l0_active_minus1 at 0
    // the limit is 2, a single command and then the 3.
    const int32_t limit = slice->num_ref_idx_l0_active_minus1 + 2;
    for (int32_t i = 0; i < limit; i++) {
        const uint32_t idc = Ue(bs);
        if (idc > 3) {
            return kFailed;
        }
        slice->reordering_of_pic_nums_idc[i] = static_cast<int32_t>(idc);
        if (idc == 3) {
            // A set flag promises at least one command, so an end code in first place is refused.
            return i == 0 ? kFailed : IQV264D_OK;
        }
        if (idc < 2) {
            const uint32_t diff = Ue(bs);
            // The difference is coded minus 1 and must stay below maxFrameNum: with 4 frame_num
            // bits, 15 passes and 16 is refused.
            if (diff > maxFrameNum - 1) {
                return kFailed;
            }
            slice->abs_diff_pic_num_minus1[i] = static_cast<int32_t>(diff);
        } else {
            slice->long_term_pic_num_reorder[i] = static_cast<int32_t>(Ue(bs));
        }
    }
    // No end of the list within the most commands a list can need: what follows would be read
    // as something else.
    return kFailed;
}

// Reads one of two layouts: two plain flags for an IDR picture, otherwise a flag and, when it is
// set, a list of operations ended by 0. Operands share the index of their operation.
uint32_t DecRefPicMarking(Common *common, Bitstream *bs, SliceHeader *slice)
{
    slice->adaptive_ref_pic_marking_mode_flag = 0;
    // A leading 0 is an empty list, so the early returns below leave no operation from an earlier
    // slice in force.
    slice->memory_management_control_operation[0] = 0;
    if (common->nal.nalUnitType == 5) {
        slice->no_output_of_prior_pics_flag = static_cast<int32_t>(U(bs, 1));
        slice->long_term_reference_flag = static_cast<int32_t>(U(bs, 1));
        // An IDR picture restarts the long-term limit: 0 allows the single index 0, -1 allows no
        // long-term frame.
        common->maxLongTermFrameIdx = slice->long_term_reference_flag ? 0 : -1;
        return IQV264D_OK;
    }
    slice->adaptive_ref_pic_marking_mode_flag = static_cast<int32_t>(U(bs, 1));
    if (!slice->adaptive_ref_pic_marking_mode_flag) {
        return IQV264D_OK;
    }
    for (int i = 0; i < kMaxMmcoEntries - 1; i++) {
        const uint32_t op = Ue(bs);
        if (op > 6) {
            return kFailed;
        }
        slice->memory_management_control_operation[i] = static_cast<int32_t>(op);
        if (op == 0) {
            return IQV264D_OK;
        }
        // The tests are separate because operation 3 has two operands: first the picture number
        // difference, then the frame index read further down. Operation 5 has none.
        if (op == 1 || op == 3) {
            slice->difference_of_pic_nums_minus1[i] = static_cast<int32_t>(Ue(bs));
        }
        if (op == 2) {
            slice->long_term_pic_num[i] = static_cast<int32_t>(Ue(bs));
        }
        if (op == 3 || op == 6) {
            slice->long_term_frame_idx[i] = static_cast<int32_t>(Ue(bs));
        }
        if (op == 4) {
            slice->max_long_term_frame_idx_plus1[i] = static_cast<int32_t>(Ue(bs));
        }
    }
    return kFailed;  // a 64th entry
}

uint32_t DecodeSliceHeader1(DecObj *ctx)
{
    Bitstream *bs = ctx->bitstream;
    Common *common = ctx->common;
    // Starts from the previous slice's values, so each field that may be missing from the stream
    // has to be reset below before its condition is tested.
    SliceHeader slice = ctx->slice;
    auto refuse = [ctx](const char *text) {
        ctx->logFxn(ctx->userData, 0, text);
        return kFailed;
    };

    slice.first_mb_in_slice = static_cast<int32_t>(Ue(bs));
    const uint32_t coded = Ue(bs);
    const uint32_t type = coded > 4 ? coded - 5 : coded;
    if (type != 0 && type != 2) {
        return refuse("DecodeSliceHeader1 : slice_type is not i or p slice!\n");
    }
    slice.slice_type_coded = static_cast<int32_t>(coded);
    slice.slice_type = static_cast<int32_t>(type);

    const uint32_t ppsId = Ue(bs);
    if (ppsId >= static_cast<uint32_t>(kMaxPps) || ctx->pps_list[ppsId] == nullptr) {
        return refuse("DecodeSliceHeader1 : pps_id exceeds 255 or pps_list is null!\n");
    }
    Pps *pps = ctx->pps_list[ppsId];
    ctx->activePps = pps;
    Sps *sps = ctx->sps_list[pps->seq_parameter_set_id];
    if (sps == nullptr) {
        return refuse("DecodeSliceHeader1 : sps_list is null!\n");
    }
    // Later slices of a picture must share the first one's Sps, since the picture buffer is
    // configured from it. The pointers are compared, not the contents.
    if (ctx->sliceCount > 0 && sps != ctx->activeSps) {
        return refuse("DecodeSliceHeader1 : more than 1 sps in one frame!\n");
    }
    ctx->activeSps = sps;
    slice.pic_parameter_set_id = static_cast<int32_t>(ppsId);

    // This width has to be known before frame_num can be read, and RefPicListReordering uses it
    // again for its range check.
    common->log2MaxFrameNum = sps->log2_max_frame_num_minus4 + 4;
    common->sliceGroupChangeRate = pps->slice_group_change_rate_minus1 + 1;
    slice.frame_num = static_cast<int32_t>(U(bs, common->log2MaxFrameNum));
    // With no current frame store there is no earlier frame to count from. Starting at frame_num 7
    // sets the previous numbers to 6, so the stream appears to continue without a gap.
    if (common->currentFs == nullptr && slice.frame_num > 0) {
        common->prevRefFrameNum = slice.frame_num - 1;
        common->lastFrameNum = slice.frame_num - 1;
    }
    common->frameNum = slice.frame_num;
    const bool idr = common->nal.nalUnitType == 5;
    if (idr) {
        if (slice.frame_num != 0) {
            return refuse("DecodeSliceHeader1 : frame_num must be 0 when idr slice!\n");
        }
        Ue(bs);  // idr_pic_id
    }

    slice.delta_pic_order_cnt_bottom = 0;
    slice.delta_pic_order_cnt[0] = 0;
    slice.delta_pic_order_cnt[1] = 0;
    if (sps->pic_order_cnt_type == 0) {
        const int32_t bits = sps->log2_max_pic_order_cnt_lsb_minus4 + 4;
        slice.pic_order_cnt_lsb = static_cast<int32_t>(U(bs, bits));
        // The modulus matches the field width: a log2_max_pic_order_cnt_lsb_minus4 of 0 gives 4
        // bits and 16.
        common->maxPicOrderCntLsb = 1 << bits;
        if (pps->bottom_field_pic_order_in_frame_present_flag) {
            SeV32Bit(bs, &slice.delta_pic_order_cnt_bottom);
        }
    } else if (sps->pic_order_cnt_type == 1 && !sps->delta_pic_order_always_zero_flag) {
        SeV32Bit(bs, &slice.delta_pic_order_cnt[0]);
        if (slice.delta_pic_order_cnt[0] < 0) {
            return refuse("DecodeSliceHeader1 : delta_pic_order_cnt is minus when pic_order_cnt_type equal to 1!\n");
        }
        if (pps->bottom_field_pic_order_in_frame_present_flag) {
            SeV32Bit(bs, &slice.delta_pic_order_cnt[1]);
        }
    }

    slice.redundant_pic_cnt = 0;
    if (pps->redundant_pic_cnt_present_flag) {
        slice.redundant_pic_cnt = static_cast<int32_t>(Ue(bs));
        if (slice.redundant_pic_cnt != 0) {
            return refuse("DecodeSliceHeader1 : don't support redundant slice!\n");
        }
    }

    // The Pps defaults hold unless a P slice overrides them. The l1 count has no override here
    // because B slices were refused above.
    slice.num_ref_idx_l0_active_minus1 = pps->num_ref_idx_l0_default_active_minus1;
    slice.num_ref_idx_l1_active_minus1 = pps->num_ref_idx_l1_default_active_minus1;
    slice.num_ref_idx_active_override_flag = 0;
    if (type == 0) {
        slice.num_ref_idx_active_override_flag = static_cast<int32_t>(U(bs, 1));
        if (slice.num_ref_idx_active_override_flag) {
            const uint32_t l0 = Ue(bs);
            // The coded value is one less than the count: with num_ref_frames at 2, an l0 of 1
            // passes and 2 is refused.
            if (static_cast<uint32_t>(sps->num_ref_frames) < l0 + 1) {
                return refuse("DecodeSliceHeader1 : num_ref_idx_l0_active_minus1 exceeds num_ref_frames - 1!\n");
            }
            slice.num_ref_idx_l0_active_minus1 = static_cast<int32_t>(l0);
        } else {
            if (slice.num_ref_idx_l0_active_minus1 > 15) {
                return refuse("DecodeSliceHeader1 : num_ref_idx_l0_active_minus1 exceeds 15!\n");
            }
            // Also refuses a P slice when num_ref_frames is 0, as even an index of 0 exceeds -1.
            if (slice.num_ref_idx_l0_active_minus1 > sps->num_ref_frames - 1) {
                return refuse("DecodeSliceHeader1 : num_ref_idx_l0_active_minus1 exceeds num_ref_frames - 1!\n");
            }
        }
    }
    if (slice.num_ref_idx_l0_active_minus1 > 15 || slice.num_ref_idx_l1_active_minus1 > 15) {
        return refuse("DecodeSliceHeader1 : num_ref_idx_l0/l1_active_minus1 exceeds 15!\n");
    }

    if (RefPicListReordering(common, bs, &slice, slice.slice_type) != IQV264D_OK) {
        return refuse("DecodeSliceHeader1 : RefPicListReordering failed!\n");
    }
    slice.adaptive_ref_pic_marking_mode_flag = 0;
    slice.memory_management_control_operation[0] = 0;
    // A picture that is not used for reference carries no marking syntax, so the two resets above
    // stand.
    if (common->nal.nalRefIdc != 0) {
        // The IDR marking changes MaxLongTermFrameIdx: keep the old value until the header passes.
        const int32_t keptMaxLongTerm = common->maxLongTermFrameIdx;
        if (DecRefPicMarking(common, bs, &slice) != IQV264D_OK) {
            common->maxLongTermFrameIdx = keptMaxLongTerm;
            return refuse("DecodeSliceHeader1 : DecRefPicMarking failed!\n");
        }
    }

    slice.cabac_init_idc = 0;
    if (pps->entropy_coding_mode_flag && type == 0) {
        const uint32_t idc = Ue(bs);
        if (idc >= 3) {
            return refuse("DecodeSliceHeader1 : cabac_init_idc exceeds 2!\n");
        }
        slice.cabac_init_idc = static_cast<int32_t>(idc);
    }

    slice.slice_qp_delta = SeV(bs);
    // Summed in 64 bits so that an extreme slice_qp_delta cannot overflow before the range test.
    const int64_t qp = int64_t{26} + pps->pic_init_qp_minus26 + slice.slice_qp_delta;
    slice.slice_qp = qp < 0 ? 0 : (qp > 51 ? 51 : static_cast<int32_t>(qp));
    if (qp < 0 || qp > 51) {
        return refuse("DecodeSliceHeader1 : slice_qp is exceeds range [0,51]!\n");
    }
    // The chroma offset can push the sum outside the table although slice_qp itself is valid: 50
    // with an offset of 4 gives 54, clipped to index 51.
    slice.qp_cb = QP_TO_QPC_MAP[Clip51(slice.slice_qp + pps->chroma_qp_index_offset)];
    slice.qp_cr = QP_TO_QPC_MAP[Clip51(slice.slice_qp + pps->second_chroma_qp_index_offset)];

    slice.disable_deblocking_filter_idc = 0;
    slice.slice_alpha_c0_offset_div2 = 0;
    slice.slice_beta_offset_div2 = 0;
    if (pps->deblocking_filter_control_present_flag) {
        const uint32_t idc = Ue(bs);
        if (idc >= 3) {
            return refuse("DecodeSliceHeader1 : disable_deblocking_filter_idc exceeds 2 !\n");
        }
        slice.disable_deblocking_filter_idc = static_cast<int32_t>(idc);
        // A value of 1 turns the filter off and no offsets follow in the stream; for 0 and 2 both
        // are read.
        if (idc != 1) {
            slice.slice_alpha_c0_offset_div2 = SeV(bs);
            if (slice.slice_alpha_c0_offset_div2 < -6 || slice.slice_alpha_c0_offset_div2 > 6) {
                return refuse("DecodeSliceHeader1 : slice_alpha_c0_offset_div2 exceeds range [-6,6]!\n");
            }
            slice.slice_beta_offset_div2 = SeV(bs);
            if (slice.slice_beta_offset_div2 < -6 || slice.slice_beta_offset_div2 > 6) {
                return refuse("DecodeSliceHeader1 : slice_beta_offset_div_2 exceeds range [-6,6]!\n");
            }
        }
    }

    // The limit is the macroblock count of the active Sps, so the last valid value is the count
    // minus 1. The negative test catches a wrapped Ue.
    if (slice.first_mb_in_slice >= PicWidthInMbs(*sps) * PicHeightInMbs(*sps) || slice.first_mb_in_slice < 0) {
        return refuse("DecodeSliceHeader1 : first_mb_in_slice exceeds pic_mb_count!\n");
    }
    // The parsed copy is published before the call because ConfigurePictureBuffer receives nothing
    // but the context. Its status becomes the result.
    ctx->slice = slice;
    return ConfigurePictureBuffer(ctx);
}

}  // namespace h264d
