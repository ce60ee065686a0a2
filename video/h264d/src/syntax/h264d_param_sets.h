// Sequence and picture parameter sets and the slice header, as the decoder keeps them.
#ifndef H264D_PARAM_SETS_H
#define H264D_PARAM_SETS_H

#include <cstdint>

namespace h264d {

// Holds the decoded fields of the sequence set, the picture set and the slice header as plain
// integers, often in the stream's own forms such as minus1. A slice header names a picture set by
// id and that set names a sequence set, so the ids link the three records. The inline helpers at
// the end turn stored sequence fields into coded and displayed picture sizes.
constexpr int kMaxSps = 32;
constexpr int kMaxPps = 256;
constexpr int32_t kMaxPicMbs = 9000;
constexpr int32_t kMaxRefFrames = 16;

// The first three members hold the value minus one, as coded; time_offset_length holds the length
// itself.
struct HrdSummary {
    int32_t cpb_cnt_minus1;
    int32_t cpb_removal_delay_length_minus1;
    int32_t dpb_output_delay_length_minus1;
    int32_t time_offset_length;
};

// Scaling lists are kept at coefficient positions numbered column by column (4 x column + row,
// 8 x column + row).
struct Sps {
    int32_t profile_idc;
    int32_t constraint_set0_flag;
    int32_t constraint_set1_flag;
    int32_t constraint_set2_flag;
    int32_t level_idc;
    int32_t seq_parameter_set_id;
    int32_t chroma_format_idc;
    int32_t bit_depth_luma_minus8;
    int32_t bit_depth_chroma_minus8;
    int32_t qpprime_y_zero_transform_bypass_flag;
    int32_t seq_scaling_matrix_present_flag;
    // Entries 0 to 5 belong to the 4x4 lists and entries 6 and 7 to the 8x8 lists.
    int32_t seq_scaling_list_present_flag[8];
    // With the column-wise numbering, index 6 is column 1, row 2 (4 x 1 + 2).
    int32_t scaling_list_4x4[6][16];
    int32_t scaling_list_8x8[2][64];
    int32_t use_default_scaling_matrix_flag[8];
    int32_t log2_max_frame_num_minus4;
    int32_t pic_order_cnt_type;
    int32_t log2_max_pic_order_cnt_lsb_minus4;
    int32_t delta_pic_order_always_zero_flag;
    int32_t offset_for_non_ref_pic;
    int32_t offset_for_top_to_bottom_field;
    int32_t num_ref_frames_in_pic_order_cnt_cycle;
    // Only the first num_ref_frames_in_pic_order_cnt_cycle entries have meaning, so that count
    // must not exceed 255.
    int32_t offset_for_ref_frame[255];
    int32_t num_ref_frames;
    int32_t gaps_in_frame_num_value_allowed_flag;  // always 0: gaps are never accepted
    int32_t pic_width_in_mbs_minus1;
    int32_t pic_height_in_map_units_minus1;
    int32_t frame_mbs_only_flag;
    int32_t mb_adaptive_frame_field_flag;
    int32_t direct_8x8_inference_flag;
    int32_t frame_cropping_flag;
    // The four crop offsets count units of two luma samples in the size helpers below, not single
    // samples.
    int32_t frame_crop_left_offset;
    int32_t frame_crop_right_offset;
    int32_t frame_crop_top_offset;
    int32_t frame_crop_bottom_offset;
    int32_t vui_parameters_present_flag;
    int32_t nal_hrd_parameters_present_flag;
    HrdSummary nal_hrd;
    int32_t vcl_hrd_parameters_present_flag;
    HrdSummary vcl_hrd;
    int32_t pic_struct_present_flag;
};

struct Pps {
    int32_t pic_parameter_set_id;
    int32_t seq_parameter_set_id;
    int32_t entropy_coding_mode_flag;
    int32_t bottom_field_pic_order_in_frame_present_flag;
    int32_t num_slice_groups_minus1;
    int32_t slice_group_map_type;
    int32_t run_length_minus1[8];
    int32_t top_left[8];
    int32_t bottom_right[8];
    int32_t slice_group_change_direction_flag;
    int32_t slice_group_change_rate_minus1;
    int32_t pic_size_in_map_units_minus1;
    int32_t *slice_group_id;  // never filled: one slice group only
    int32_t num_ref_idx_l0_default_active_minus1;
    int32_t num_ref_idx_l1_default_active_minus1;
    int32_t weighted_pred_flag;
    int32_t weighted_bipred_idc;
    // The slice QP is 26 plus this plus the slice's slice_qp_delta: -4 here and a delta of 3 give
    // 25.
    int32_t pic_init_qp_minus26;
    int32_t pic_init_qs_minus26;
    int32_t chroma_qp_index_offset;
    // A picture set that ends before this field takes the value of chroma_qp_index_offset.
    int32_t second_chroma_qp_index_offset;
    int32_t deblocking_filter_control_present_flag;
    int32_t constrained_intra_pred_flag;
    int32_t redundant_pic_cnt_present_flag;
    int32_t transform_8x8_mode_flag;
    int32_t pic_scaling_matrix_present_flag;
    int32_t pic_scaling_list_present_flag[8];
    int32_t scaling_list_4x4[6][16];
    int32_t scaling_list_8x8[2][64];
    int32_t use_default_scaling_matrix_flag[8];
};

// Both limits size arrays whose entry count comes from the stream, so the code filling them must
// stop at the limit.
constexpr int kMaxReorderCommands = 32;
constexpr int kMaxMmcoEntries = 64;

struct SliceHeader {
    // The folded form of slice_type_coded, where 5 to 9 repeat 0 to 4: a coded 7 becomes 2.
    int32_t slice_type;             // 0 P, 2 I
    int32_t slice_qp;               // SliceQPY, clipped to 0..51
    int32_t first_mb_in_slice;
    int32_t slice_type_coded;       // 0..9
    int32_t pic_parameter_set_id;
    int32_t frame_num;
    int32_t pic_order_cnt_lsb;
    int32_t delta_pic_order_cnt_bottom;
    int32_t delta_pic_order_cnt[2];
    int32_t redundant_pic_cnt;
    int32_t num_ref_idx_active_override_flag;
    int32_t num_ref_idx_l0_active_minus1;
    int32_t num_ref_idx_l1_active_minus1;
    int32_t ref_pic_list_reordering_flag_l0;
    // Entry i of the two arrays that follow is the operand of command i; the command value decides
    // which of them applies, and 3 ends the list.
    int32_t reordering_of_pic_nums_idc[kMaxReorderCommands];
    int32_t abs_diff_pic_num_minus1[kMaxReorderCommands];
    int32_t long_term_pic_num_reorder[kMaxReorderCommands];
    int32_t no_output_of_prior_pics_flag;
    int32_t long_term_reference_flag;
    int32_t adaptive_ref_pic_marking_mode_flag;
    // The four arrays after this one run parallel to it. Each operation uses only the operands its
    // value calls for, and 0 ends the list.
    int32_t memory_management_control_operation[kMaxMmcoEntries];
    int32_t difference_of_pic_nums_minus1[kMaxMmcoEntries];
    int32_t long_term_pic_num[kMaxMmcoEntries];
    int32_t long_term_frame_idx[kMaxMmcoEntries];
    int32_t max_long_term_frame_idx_plus1[kMaxMmcoEntries];
    int32_t cabac_init_idc;
    int32_t slice_qp_delta;
    int32_t disable_deblocking_filter_idc;
    int32_t slice_alpha_c0_offset_div2;
    int32_t slice_beta_offset_div2;
    int32_t slice_group_change_cycle;
    int32_t qp_cb;
    int32_t qp_cr;
};

extern const uint8_t AC_ZIGZAG_SCAN_4x4[16];
extern const uint8_t AC_ZIGZAG_SCAN_8x8[64];
extern const uint8_t IDX_TO_LEVEL_MAP[52];  // level_idc -> row of Table A-1, 0 for none
// Has entries for 0 to 51 only. A luma QP of 51 with an offset of 12 gives 63, so the sum must be
// clipped before the lookup.
extern const uint8_t QP_TO_QPC_MAP[52];

inline int32_t PicWidthInMbs(const Sps &sps) { return sps.pic_width_in_mbs_minus1 + 1; }
// Counts one macroblock row per map unit, which holds when frame_mbs_only_flag is 1.
inline int32_t PicHeightInMbs(const Sps &sps) { return sps.pic_height_in_map_units_minus1 + 1; }
inline int32_t DisplayWidth(const Sps &sps)
{
    return 16 * PicWidthInMbs(sps) - 2 * (sps.frame_crop_left_offset + sps.frame_crop_right_offset);
}
inline int32_t DisplayHeight(const Sps &sps)
{
    // With 23 map units and a bottom offset of 4, 16 x 23 - 2 x 4 gives 360 lines.
    return 16 * PicHeightInMbs(sps) - 2 * (sps.frame_crop_top_offset + sps.frame_crop_bottom_offset);
}

}  // namespace h264d

#endif
