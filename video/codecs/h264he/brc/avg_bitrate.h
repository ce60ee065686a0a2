// The sliding window of the external bit-rate controller: the sizes of the last N frames and a
// limit on their sum that tightens while frames stay small and loosens on a panic, a scene start
// or a re-encode. Unsigned 32-bit arithmetic throughout, wrap-around included.
#ifndef H264HE_AVG_BITRATE_H
#define H264HE_AVG_BITRATE_H

#include <cstdint>
#include <vector>

class AVGBitrate {
public:
    AVGBitrate(uint32_t windowSize, uint32_t maxBitsPerFrame, uint32_t avgBitsPerFrame);
    virtual ~AVGBitrate() = default;

    void UpdateSlidingWindow(uint32_t bits, uint32_t frameOrder, bool panic, bool sceneStart, uint32_t recodeCount);
    // The bits the window allows the next frame (before the caller's other limits).
    uint32_t FrameLimit(bool intraOrSceneStart, bool panic, uint32_t numRecode) const;

    uint32_t Step() const;
    uint32_t BaseLimit() const;
    uint32_t MaxWinBits() const { return m_maxWinBits; }
    uint32_t MaxWinBitsLim() const { return m_maxWinBitsLim; }
    uint32_t CurrPos() const { return m_currPos; }

private:
    // The n most recent entries from m_currPos backwards, each at least floor.
    uint32_t RecentSum(uint32_t n, uint32_t floor) const;
    uint32_t Sum() const { return RecentSum(static_cast<uint32_t>(m_window.size()), 0); }

    uint32_t m_avgBitPerFrame;
    uint32_t m_maxWinBits;
    uint32_t m_maxWinBitsLim;
    uint32_t m_currPos;
    uint32_t m_lastFrameOrder;
    std::vector<uint32_t> m_window;
};

#endif
