// Readers of the few values the decoder intake needs from H.264 and H.265 streams received from
// the network: the parameter sets' widths of frame_num and of the POC LSB, the picture size, and
// per slice frame_num and the POC LSB. Every read is bounded by the data, every index taken from
// the stream by its table.
#ifndef JBXV_BITSTREAM_PARSER_H
#define JBXV_BITSTREAM_PARSER_H

#include <cstdint>
#include <memory>

#include "vyra_video_codec_plugin.h"

// The bit reader: 0x03 after two zero bytes is an emulation-prevention byte, counted and skipped.
typedef struct tagJBXV_BIT_READER {
    // Borrowed, not copied: the buffer must stay alive for as long as the reader is used.
    const uint8_t *data;
    // Bytes readable from data; 0 when data is null.
    uint32_t length;
    uint32_t removed;     // emulation-prevention bytes skipped
    uint32_t pos;         // next byte
    uint32_t bitsInCache; // low bits of cache not yet taken
    // Last payload byte put in the cache, 0xFF before the first one.
    uint8_t lastByte;
    uint8_t zeroRun; // zero bytes just before pos in the data
    // Filled from the low end, so the next bit to hand out is bit bitsInCache - 1; anything above
    // that is already consumed.
    uint64_t cache;
} tagJBXV_BIT_READER;

// Reader functions answer 1 on success, 0 on failure.
tagJBXV_BIT_READER *bit_reader_init(tagJBXV_BIT_READER *reader, const uint8_t *data, uint32_t length);
// Makes sure the cache holds at least bits unread bits, 32 at most, without consuming them.
int nal_reader_read(tagJBXV_BIT_READER *reader, uint32_t bits);
// In these overloads out may be null, which skips the field. A bare nullptr would be ambiguous, so
// callers cast it or use the form without out.
int jbxv_read_n_bits(tagJBXV_BIT_READER *reader, uint32_t n, uint8_t *out);
int jbxv_read_n_bits(tagJBXV_BIT_READER *reader, uint32_t n, uint32_t *out);
int jbxv_read_n_bits(tagJBXV_BIT_READER *reader, uint32_t n);
// Codes above the 32-bit range are stored as 0xFFFFFFFF and still count as success, so callers
// that need a range must check the value.
int jbxv_read_ue(tagJBXV_BIT_READER *reader, uint32_t *out);
int jbxv_read_ue(tagJBXV_BIT_READER *reader, uint8_t *out);
int jbxv_read_ue(tagJBXV_BIT_READER *reader);
int jbxv_read_se(tagJBXV_BIT_READER *reader, int32_t *out);

// Widths in bits of the two variable-length slice fields, in the form GetIfrmInfo reports them.
// The slice parser accepts 1 to 32 for the first and 0 to 32 for the second.
typedef struct JBXV_H264_SLICE_HEADER_PARSER_PARAM {
    uint32_t bitsInFrmNum;
    uint32_t bitsInPocLsb;
} JBXV_H264_SLICE_HEADER_PARSER_PARAM;

// Filled in stream order; after a failed parse the later members keep their previous contents.
typedef struct JBXV_H264_SLICE_HEADER {
    uint32_t first_mb_in_slice;
    uint32_t slice_type;
    uint32_t pic_parameter_set_id;
    uint32_t frame_num;
    uint32_t pic_order_cnt_lsb;
} JBXV_H264_SLICE_HEADER;

typedef struct JBXV_H265_SLICE_HEADER_PARSER_PARAM {
    uint32_t bitsInPocLsb;
} JBXV_H265_SLICE_HEADER_PARSER_PARAM;

typedef struct JBXV_H265_SLICE_HEADER {
    uint32_t first_slice_segment_in_pic_flag;
    uint32_t second_field; // one bit
    uint32_t third_field;  // three bits
    uint32_t slice_pic_order_cnt_lsb;
} JBXV_H265_SLICE_HEADER;

// Sub-layer counts are coded minus one and limited to 6, so per-sub-layer tables need seven
// entries.
#define JBXV_H265_MAX_SUB_LAYERS 7u
// cpb_cnt_minus1 may reach 31, hence 32 entries.
#define JBXV_H265_MAX_CPB 32u

typedef struct JBXV_H265_PROFILE_TIER_LEVEL {
    uint8_t general_profile_space;
    uint8_t general_tier_flag;
    uint8_t general_profile_idc;
    uint8_t general_profile_compatibility_flag[32];
    uint8_t general_progressive_source_flag;
    uint8_t general_interlaced_source_flag;
    uint8_t general_non_packed_constraint_flag;
    uint8_t general_frame_only_constraint_flag;
    uint8_t general_level_idc;
    // Six entries suffice: these describe the sub-layers below the highest, whose values are the
    // general ones.
    uint8_t sub_layer_profile_present_flag[6];
    uint8_t sub_layer_level_present_flag[6];
    uint8_t sub_layer_profile_space[6];
    uint8_t sub_layer_tier_flag[6];
    uint8_t sub_layer_profile_idc[6];
    uint8_t sub_layer_level_idc[6];
} JBXV_H265_PROFILE_TIER_LEVEL;

// Entries 0 to cpb_cnt_minus1 are written by a parse. The two du arrays are filled only when
// sub-picture parameters are present.
typedef struct JBXV_H265_SUB_LAYER_HRD_PARAMS {
    uint32_t bit_rate_value_minus1[JBXV_H265_MAX_CPB];
    uint32_t cpb_size_value_minus1[JBXV_H265_MAX_CPB];
    uint32_t cpb_size_du_value_minus1[JBXV_H265_MAX_CPB];
    uint32_t bit_rate_du_value_minus1[JBXV_H265_MAX_CPB];
    uint8_t cbr_flag[JBXV_H265_MAX_CPB];
} JBXV_H265_SUB_LAYER_HRD_PARAMS;

typedef struct JBXV_H265_HRD_PARAMS {
    uint8_t nal_hrd_parameters_present_flag;
    uint8_t vcl_hrd_parameters_present_flag;
    uint8_t sub_pic_hrd_params_present_flag;
    uint8_t tick_divisor_minus2;
    uint8_t du_cpb_removal_delay_increment_length_minus1;
    uint8_t sub_pic_cpb_params_in_pic_timing_sei_flag;
    uint8_t dpb_output_delay_du_length_minus1;
    uint8_t bit_rate_scale;
    uint8_t cpb_size_scale;
    uint8_t cpb_size_du_scale;
    uint8_t initial_cpb_removal_delay_length_minus1;
    uint8_t au_cpb_removal_delay_length_minus1;
    uint8_t dpb_output_delay_length_minus1;
    uint8_t fixed_pic_rate_general_flag[JBXV_H265_MAX_SUB_LAYERS];
    uint8_t fixed_pic_rate_within_cvs_flag[JBXV_H265_MAX_SUB_LAYERS];
    // Limited to 2047 by the parser, which is why 16 bits are enough.
    uint16_t elemental_duration_in_tc_minus1[JBXV_H265_MAX_SUB_LAYERS];
    uint8_t low_delay_hrd_flag[JBXV_H265_MAX_SUB_LAYERS];
    uint8_t cpb_cnt_minus1[JBXV_H265_MAX_SUB_LAYERS];
    // A single record shared by all sub-layers and by both NAL and VCL sets; each parse overwrites
    // the entries it reads.
    JBXV_H265_SUB_LAYER_HRD_PARAMS subLayer;
} JBXV_H265_HRD_PARAMS;

// The values of a VPS the parser reads (one HRD record, reused for each set of parameters).
struct JBXV_H265_VPS {
    uint8_t vps_video_parameter_set_id;
    uint8_t vps_max_layers_minus1;
    uint8_t vps_max_sub_layers_minus1;
    uint8_t vps_temporal_id_nesting_flag;
    JBXV_H265_PROFILE_TIER_LEVEL ptl;
    uint8_t vps_sub_layer_ordering_info_present_flag;
    // Indexed up to vps_max_sub_layers_minus1; when the stream codes just the highest sub-layer,
    // its values are copied to the lower ones.
    uint32_t vps_max_dec_pic_buffering_minus1[JBXV_H265_MAX_SUB_LAYERS + 1];
    uint32_t vps_max_num_reorder_pics[JBXV_H265_MAX_SUB_LAYERS + 1];
    uint32_t vps_max_latency_increase_plus1[JBXV_H265_MAX_SUB_LAYERS + 1];
    // Must be 0 for the parse to succeed.
    uint32_t vps_max_layer_id;
    uint32_t vps_num_layer_sets_minus1;
    uint8_t vps_timing_info_present_flag;
    uint32_t vps_num_units_in_tick;
    uint32_t vps_time_scale;
    uint8_t vps_poc_proportional_to_timing_flag;
    uint32_t vps_num_ticks_poc_diff_one_minus1;
    uint32_t vps_num_hrd_parameters;
    JBXV_H265_HRD_PARAMS hrd;
    uint8_t vps_extension_flag;
};

// Results: 0 success, 1 failure.
class H26XParser {
public:
    // Must succeed before the two getters are called, which otherwise return 1 and leave their
    // outputs alone.
    virtual int Decode(const uint8_t *data, uint32_t length) = 0;
    virtual int GetIfrmInfo(VyraVideoCodecIfrmInfo &info) = 0;
    virtual int GetFrameSize(uint32_t &width, uint32_t &height) = 0;
    virtual ~H26XParser() = default;
    // Reads from wherever the parser's bit reader stands, so Decode has to position it first.
    virtual int ParseSps() = 0;
};

// Decode needs the SPS followed by a further start code. DecodeSliceHeader may be called without a
// prior Decode, as it depends on its param alone.
class H264Parser : public H26XParser {
public:
    int Decode(const uint8_t *data, uint32_t length) override;
    int GetIfrmInfo(VyraVideoCodecIfrmInfo &info) override;
    int GetFrameSize(uint32_t &width, uint32_t &height) override;
    int ParseSps() override;
    // 1 on success, 0 on failure, as the reader.
    int Scaling_List(int32_t *list, int32_t size, uint32_t *useDefault);
    int DecodeSliceHeader(const uint8_t *data, uint32_t length, JBXV_H264_SLICE_HEADER_PARSER_PARAM param,
                          JBXV_H264_SLICE_HEADER &header);

    uint32_t profile_idc = 0;
    uint32_t level_idc = 0;
    uint32_t seq_parameter_set_id = 0;
    // Coded value, except that it becomes 1 for profiles that do not carry it and 0 when the
    // colour planes are coded separately.
    uint32_t chroma_format_idc = 0;
    uint32_t separate_colour_plane_flag = 0;
    uint32_t bit_depth_luma_minus8 = 0;
    uint32_t bit_depth_chroma_minus8 = 0;
    uint32_t log2_max_frame_num_minus4 = 0;
    uint32_t pic_order_cnt_type = 0;
    uint32_t log2_max_pic_order_cnt_lsb_minus4 = 0;
    uint32_t num_ref_frames_in_pic_order_cnt_cycle = 0;
    // Its size matches the largest cycle count that ParseSps lets through.
    int32_t offset_for_ref_frame[256] = {};
    uint32_t max_num_ref_frames = 0;
    uint32_t gaps_in_frame_num_value_allowed_flag = 0;
    uint32_t pic_width_in_mbs_minus1 = 0;
    uint32_t pic_height_in_map_units_minus1 = 0;
    uint32_t frame_mbs_only_flag = 0;
    uint32_t frame_cropping_flag = 0;
    uint32_t frame_crop_offset[4] = {}; // left, right, top, bottom
    uint32_t vui_parameters_present_flag = 0;
    // Counts for the payload most recently given to the reader, be it an SPS or a slice, and only
    // up to the point where reading stopped.
    uint32_t removedBytes() const { return reader_.removed; }

private:
    uint32_t decoded_ = 0;
    // Shared by Decode and DecodeSliceHeader, so one object must not be used from two threads at
    // once. It keeps a pointer into the caller's buffer after they return.
    tagJBXV_BIT_READER reader_{};
};

// Decode needs VPS, SPS and a third start code in that order, and a VPS that does not parse fails
// the call even though the getters use SPS values alone.
class H265Parser : public H26XParser {
public:
    int Decode(const uint8_t *data, uint32_t length) override;
    int GetIfrmInfo(VyraVideoCodecIfrmInfo &info) override;
    int GetFrameSize(uint32_t &width, uint32_t &height) override;
    int ParseSps() override;
    // Needs the record that Decode allocates, besides a positioned reader.
    int ParseVps();
    // 1 on success, 0 on failure, as the reader.
    int ParseProfileTierLevel(JBXV_H265_PROFILE_TIER_LEVEL *ptl, uint8_t maxSubLayersMinus1);
    // Clears hrd before reading, so nothing from an earlier set survives in it.
    int ParseHRDParam(JBXV_H265_HRD_PARAMS *hrd, uint8_t commonInfPresentFlag, uint8_t maxSubLayersMinus1);
    int ParseSubLayerHRDParam(JBXV_H265_SUB_LAYER_HRD_PARAMS *params, uint8_t cpbCntMinus1,
                              uint8_t subPicHrdParamsPresentFlag);
    // Does not look at decoded_: before a parse it returns the initial 0.
    uint32_t GetLog2MaxPocLsbMinus4() const { return log2_max_pic_order_cnt_lsb_minus4; }
    int DecodeSliceHeader(const uint8_t *data, uint32_t length, JBXV_H265_SLICE_HEADER_PARSER_PARAM param,
                          JBXV_H265_SLICE_HEADER &header);

    uint32_t sps_max_sub_layers_minus1 = 0;
    uint32_t sps_seq_parameter_set_id = 0;
    uint32_t chroma_format_idc = 0;
    uint32_t pic_width_in_luma_samples = 0;
    uint32_t pic_height_in_luma_samples = 0;
    uint32_t conformance_window_flag = 0;
    // Read when conformance_window_flag is set; GetFrameSize does not use it.
    uint32_t conf_win_offset[4] = {};
    uint32_t bit_depth_luma_minus8 = 0;
    uint32_t bit_depth_chroma_minus8 = 0;
    uint32_t log2_max_pic_order_cnt_lsb_minus4 = 0;

private:
    uint32_t decoded_ = 0;
    tagJBXV_BIT_READER reader_{};
    // Owned by the parser and replaced on each Decode that finds its three start codes.
    std::unique_ptr<JBXV_H265_VPS> vps_;
    JBXV_H265_PROFILE_TIER_LEVEL spsPtl_{};
};

#endif
