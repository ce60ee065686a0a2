/*
 * Skip pictures of a still screen: a P picture whose macroblocks are all skipped shows the
 * picture before again for a few bytes, where encoding the unchanged screen afresh costs the
 * encoder a whole picture's work. The pictures are not used for reference, so the encoder
 * library's own reference pictures stay what it keeps; only the picture order of its later
 * pictures moves on past the skip pictures, which Pass rewrites in their slice headers (a field
 * of fixed width, so nothing else of a slice moves).
 */
#ifndef H264_SW_SKIP_H
#define H264_SW_SKIP_H

#include <cstddef>
#include <cstdint>
#include <vector>

class SkipPictures {
public:
    /* Reads the parameter sets and slice headers of an access unit of the library (Annex B byte
     * stream) and renumbers the picture order of its slices for the skip pictures sent since its
     * IDR picture. The unit may grow by emulation-prevention bytes: the new length, or len when
     * it would not fit into room (then it is left as it was and no skip picture follows). */
    uint32_t Pass(uint8_t *au, uint32_t len, uint32_t room);
    /* A skip picture may follow: a picture was seen, and the stream is one this writer can
     * continue (CAVLC, frames only, picture order of type 0, one slice group, no weighted
     * prediction, no scaling matrices). */
    bool Ready() const;
    /* The next skip picture (start code and NAL unit); empty when not Ready. */
    std::vector<uint8_t> Make();
    /* Skip pictures made since the last IDR picture. */
    uint32_t SinceIdr() const { return m_skips; }
    /* Forgets the stream (a new encoder instance starts with an IDR picture and its parameter sets). */
    void Reset() { *this = SkipPictures(); }

    /* The fields a skip picture needs, as read from the stream (for the tests). */
    struct Stream {
        bool spsOk = false;
        bool ppsOk = false;
        uint32_t log2MaxFrameNum = 0;
        uint32_t pocType = 0;
        uint32_t log2MaxPocLsb = 0;
        bool frameMbsOnly = false;
        uint32_t widthMbs = 0;
        uint32_t heightMbs = 0;
        uint32_t ppsId = 0;
        bool cabac = false;
        bool bottomFieldPicOrder = false;
        bool weightedPred = false;
        bool deblockingControl = false;
        bool redundantPicCnt = false;
    };
    const Stream &StreamFields() const { return m_stream; }

private:
    bool ReadSps(const std::vector<uint8_t> &rbsp);
    bool ReadPps(const std::vector<uint8_t> &rbsp);
    /* A slice: its picture order renumbered in rbsp when skips were made; true when rbsp changed. */
    bool ReadSlice(std::vector<uint8_t> &rbsp, uint8_t header);

    Stream m_stream;
    bool m_havePicture = false;
    uint32_t m_lastRefFrameNum = 0;
    uint32_t m_lastPocLsb = 0;
    uint32_t m_skips = 0;
};

#endif
