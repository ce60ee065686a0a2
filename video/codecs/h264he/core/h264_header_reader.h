// The check of each access unit the hardware encoder produced for a break in the H.264 frame_num
// sequence: the NAL units split at their start codes, the sequence parameter set's frame_num
// length, and each coded slice's frame_num against the slices before it. Reads the bytes as
// stored (emulation-prevention bytes stay) and only as far as the check needs; bits past the end
// read as 0, so a truncated unit never reads beyond its buffer.
#ifndef H264HE_H264_HEADER_READER_H
#define H264HE_H264_HEADER_READER_H

#include <cstdint>

/* Bit reader, most significant bit first. */
struct BsType {
    const unsigned char *start;
    const unsigned char *cur;
    const unsigned char *end;
    int bitsLeft; /* in the current byte; 8 after BsInit */
};

void BsInit(BsType *bs, const unsigned char *data, unsigned len);
uint32_t BsReadU1(BsType *bs);
uint32_t BsReadU(BsType *bs, int n);
uint32_t BsReadUe(BsType *bs);
int32_t BsReadSe(BsType *bs);
uint32_t BsReadTe(BsType *bs, int range);

struct NaluType {
    unsigned len; /* from the header byte to the next start code or the end of the buffer */
    int forbidden_zero_bit;
    int nal_ref_idc;
    int nal_unit_type;
    const unsigned char *data; /* the header byte */
};

struct SpsType {
    uint32_t profile_idc;
    uint32_t constraint_set_flags[6];
    uint32_t level_idc;
    uint32_t seq_parameter_set_id;
    uint32_t chroma_format_idc;
    uint32_t separate_colour_plane_flag;
    uint32_t bit_depth_luma_minus8;
    uint32_t bit_depth_chroma_minus8;
    uint32_t qpprime_y_zero_transform_bypass_flag;
    uint32_t seq_scaling_matrix_present_flag;
    uint32_t seq_scaling_list_present_flag[12];
    int scalingList4x4[6][16];
    int scalingList8x8[6][64];
    int useDefaultScalingMatrix4x4[6];
    int useDefaultScalingMatrix8x8[6];
    uint32_t log2_max_frame_num_minus4;
};

void ParseSpsSyntaxElement(SpsType *sps, BsType *bs);
void ScalingList(int *list, int size, int *useDefault, BsType *bs);
void ParseSliceHeader(int &frameNum, BsType *bs, int separateColourPlane, int frameNumBits);

/* The stand-alone start-code splitter with the rules of the check: the next NAL unit of data
 * (header byte on), data and len moved past it. False when none is left. */
bool NextNal(const unsigned char *&data, unsigned &len, const unsigned char *&nal, unsigned &nalLen);

/* The check and its state. One per encoder core: two channels encoding at once would interleave
 * their frame numbers on a shared record and fail each other's checks. */
class H264HeaderReader {
public:
    struct State {
        uint32_t lastFrameNum;
        uint32_t frameNumBits;
        uint32_t profileIdc;
        uint32_t separateColourPlane;
        uint32_t idrFrameNum;
        uint32_t sliceCount;
    };

    /* True when the access unit passes or holds nothing to check; false on a break. */
    bool ParseH26x(const unsigned char *data, unsigned len);
    bool HandleNalU(NaluType &nal);
    const State &GetState() const { return m_state; }

private:
    State m_state{};
};

#endif
