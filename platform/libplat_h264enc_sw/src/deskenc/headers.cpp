// Parameter sets and slice headers of the desktop encoder's stream.
#include <cmath>

#include "encoder_internal.h"

namespace deskenc {

namespace {

// frame_num and pic_order_cnt_lsb take 16 bits each: a stream renumbered after inserted skip
// pictures never wraps them between two IDR pictures of a share.
constexpr uint32_t kLog2MaxFrameNum = 16;
constexpr uint32_t kLog2MaxPocLsb = 16;

struct Level {
    int idc;
    uint32_t maxMbps;    // macroblocks a second
    uint32_t maxFs;      // macroblocks a picture
    uint32_t maxBitRate; // kbit/s (Baseline and Main)
};

constexpr Level kLevels[] = {
    {10, 1485, 99, 64},          {11, 3000, 396, 192},         {12, 6000, 396, 384},
    {13, 11880, 396, 768},       {20, 11880, 396, 2000},       {21, 19800, 792, 4000},
    {22, 20250, 1620, 4000},     {30, 40500, 1620, 10000},     {31, 108000, 3600, 14000},
    {32, 216000, 5120, 20000},   {40, 245760, 8192, 20000},    {41, 245760, 8192, 50000},
    {42, 522240, 8704, 50000},   {50, 589824, 22080, 135000},  {51, 983040, 36864, 240000},
    {52, 2073600, 36864, 240000}};

} // namespace

int LevelIdc(const Config &c, int mbWidth, int mbHeight)
{
    const uint32_t fs = static_cast<uint32_t>(mbWidth * mbHeight);
    const double mbps = static_cast<double>(fs) * c.frameRate;
    const uint32_t kbps = (c.maxBitRate > c.bitRate ? c.maxBitRate : c.bitRate) / 1000u;
    for (const Level &l : kLevels) {
        // A picture's side may not exceed sqrt(8 * MaxFS) macroblocks either.
        const double side = std::sqrt(8.0 * l.maxFs);
        if (fs <= l.maxFs && mbps <= l.maxMbps && kbps <= l.maxBitRate && mbWidth <= side && mbHeight <= side) {
            return l.idc;
        }
    }
    return 52;
}

void WriteSps(const Config &c, int mbWidth, int mbHeight, BitWriter &bw)
{
    bw.Reset();
    const int profile = c.profileIdc == 100 || c.profileIdc == 77 ? c.profileIdc : 66;
    bw.Put(static_cast<uint32_t>(profile), 8);
    // Baseline: constrained (sets 0 and 1), which is what the stream is; Main: set 1 too.
    const uint32_t constraints = profile == 66 ? 0xC0u : (profile == 77 ? 0x40u : 0x00u);
    bw.Put(constraints, 8);
    bw.Put(static_cast<uint32_t>(LevelIdc(c, mbWidth, mbHeight)), 8);
    bw.PutUe(0); // seq_parameter_set_id
    if (profile == 100) {
        bw.PutUe(1); // chroma_format_idc 4:2:0
        bw.PutUe(0); // bit_depth_luma_minus8
        bw.PutUe(0); // bit_depth_chroma_minus8
        bw.PutBit(0); // qpprime_y_zero_transform_bypass_flag
        bw.PutBit(0); // seq_scaling_matrix_present_flag
    }
    bw.PutUe(kLog2MaxFrameNum - 4);
    bw.PutUe(0); // pic_order_cnt_type
    bw.PutUe(kLog2MaxPocLsb - 4);
    bw.PutUe(1); // max_num_ref_frames
    bw.PutBit(0); // gaps_in_frame_num_value_allowed_flag
    bw.PutUe(static_cast<uint32_t>(mbWidth - 1));
    bw.PutUe(static_cast<uint32_t>(mbHeight - 1));
    bw.PutBit(1); // frame_mbs_only_flag
    bw.PutBit(1); // direct_8x8_inference_flag
    const int cropRight = mbWidth * 16 - c.width;
    const int cropBottom = mbHeight * 16 - c.height;
    if (cropRight != 0 || cropBottom != 0) {
        bw.PutBit(1);
        bw.PutUe(0);
        bw.PutUe(static_cast<uint32_t>(cropRight / 2)); // in pairs of samples (4:2:0)
        bw.PutUe(0);
        bw.PutUe(static_cast<uint32_t>(cropBottom / 2));
    } else {
        bw.PutBit(0);
    }
    // The video usability information says only that no picture waits for a later one: a
    // decoder shows each picture as soon as it is decoded instead of holding some back in case
    // of reordering.
    bw.PutBit(1); // vui_parameters_present_flag
    bw.PutBit(0); // aspect_ratio_info_present_flag
    bw.PutBit(0); // overscan_info_present_flag
    bw.PutBit(0); // video_signal_type_present_flag
    bw.PutBit(0); // chroma_loc_info_present_flag
    bw.PutBit(0); // timing_info_present_flag
    bw.PutBit(0); // nal_hrd_parameters_present_flag
    bw.PutBit(0); // vcl_hrd_parameters_present_flag
    bw.PutBit(0); // pic_struct_present_flag
    bw.PutBit(1); // bitstream_restriction_flag
    bw.PutBit(1); // motion_vectors_over_pic_boundaries_flag
    bw.PutUe(0);  // max_bytes_per_pic_denom
    bw.PutUe(0);  // max_bits_per_mb_denom
    bw.PutUe(16); // log2_max_mv_length_horizontal
    bw.PutUe(16); // log2_max_mv_length_vertical
    bw.PutUe(0);  // max_num_reorder_frames
    bw.PutUe(1);  // max_dec_frame_buffering
    bw.PutTrailing();
}

void WritePps(BitWriter &bw)
{
    bw.Reset();
    bw.PutUe(0);  // pic_parameter_set_id
    bw.PutUe(0);  // seq_parameter_set_id
    bw.PutBit(0); // entropy_coding_mode_flag: CAVLC
    bw.PutBit(0); // bottom_field_pic_order_in_frame_present_flag
    bw.PutUe(0);  // num_slice_groups_minus1
    bw.PutUe(0);  // num_ref_idx_l0_default_active_minus1
    bw.PutUe(0);  // num_ref_idx_l1_default_active_minus1
    bw.PutBit(0); // weighted_pred_flag
    bw.Put(0, 2); // weighted_bipred_idc
    bw.PutSe(0);  // pic_init_qp_minus26
    bw.PutSe(0);  // pic_init_qs_minus26
    bw.PutSe(0);  // chroma_qp_index_offset
    bw.PutBit(1); // deblocking_filter_control_present_flag
    bw.PutBit(0); // constrained_intra_pred_flag
    bw.PutBit(0); // redundant_pic_cnt_present_flag
    bw.PutTrailing();
}

void WriteSliceHeader(const Encoder::State &s, int firstMb, BitWriter &bw)
{
    bw.PutUe(static_cast<uint32_t>(firstMb));
    bw.PutUe(s.idr ? 7u : 5u); // I or P, every slice of the picture the same
    bw.PutUe(0);               // pic_parameter_set_id
    bw.Put(s.frameNum, kLog2MaxFrameNum);
    if (s.idr) {
        bw.PutUe(s.idrPicId);
    }
    bw.Put(s.pocLsb, kLog2MaxPocLsb);
    if (!s.idr) {
        bw.PutBit(0); // num_ref_idx_active_override_flag
        bw.PutBit(0); // ref_pic_list_modification_flag_l0
    }
    // dec_ref_pic_marking (every picture is a reference)
    if (s.idr) {
        bw.PutBit(0); // no_output_of_prior_pics_flag
        bw.PutBit(0); // long_term_reference_flag
    } else {
        bw.PutBit(0); // adaptive_ref_pic_marking_mode_flag: sliding window
    }
    bw.PutSe(s.qp - 26); // slice_qp_delta
    bw.PutUe(1);         // disable_deblocking_filter_idc: no loop filter
}

} // namespace deskenc
