// The controller's sliding window.
#include "avg_bitrate.h"

#include <algorithm>
#include <cstdint>

namespace {

// If lo exceeds hi, lo wins.
uint32_t ClampU(uint32_t v, uint32_t lo, uint32_t hi)
{
    return std::max(lo, std::min(v, hi));
}

} // namespace

// Every slot starts at a third of the frame maximum, so a fresh window is not taken for empty.
// With 30 frames, a maximum of 100000 and an average of 40000, the window maximum is 3000000, Step
// is 30000 and the starting limit is 2100000.
AVGBitrate::AVGBitrate(uint32_t windowSize, uint32_t maxBitsPerFrame, uint32_t avgBitsPerFrame)
    : m_avgBitPerFrame(std::min(avgBitsPerFrame, maxBitsPerFrame)),
      m_maxWinBits(maxBitsPerFrame * windowSize),
      m_maxWinBitsLim(0),
      m_currPos(windowSize - 1),
      m_lastFrameOrder(static_cast<uint32_t>(-1)),
      m_window(std::max<uint32_t>(windowSize, 1), maxBitsPerFrame / 3)
{
    // A windowSize of 0 wraps the position to the largest value while the window still gets one
    // slot; the modulo brings it back to 0.
    m_currPos %= static_cast<uint32_t>(m_window.size());
    m_maxWinBitsLim = BaseLimit();
}

uint32_t AVGBitrate::Step() const
{
    const uint32_t n = static_cast<uint32_t>(m_window.size());
    return (m_maxWinBits / n - m_avgBitPerFrame) / 2;
}

uint32_t AVGBitrate::BaseLimit() const
{
    return m_maxWinBits - Step() * static_cast<uint32_t>(m_window.size());
}

uint32_t AVGBitrate::RecentSum(uint32_t n, uint32_t floor) const
{
    const uint32_t size = static_cast<uint32_t>(m_window.size());
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n && i < size; ++i) {
        // Adding size before subtracting i keeps the unsigned index from wrapping below zero.
        sum += std::max(m_window[(m_currPos + size - i) % size], floor);
    }
    return sum;
}

void AVGBitrate::UpdateSlidingWindow(uint32_t bits, uint32_t frameOrder, bool panic, bool sceneStart,
                                     uint32_t recodeCount)
{
    const uint32_t n = static_cast<uint32_t>(m_window.size());
    // A repeated order is a re-encode of the same frame: its size is replaced and the limit stays
    // as it was.
    if (frameOrder == m_lastFrameOrder) {
        m_window[m_currPos] = bits;
        return;
    }
    m_lastFrameOrder = frameOrder;
    m_currPos = (m_currPos + 1) % n;
    m_window[m_currPos] = bits;
    const uint32_t step = Step(), base = BaseLimit();
    if (panic || sceneStart) {
        m_maxWinBitsLim = ClampU((Sum() + m_maxWinBits) / 2, base, m_maxWinBits);
    } else if (recodeCount != 0) {
        m_maxWinBitsLim = ClampU(Sum() + step / 2, m_maxWinBitsLim, m_maxWinBits);
    } else if (m_maxWinBitsLim > base + step && m_maxWinBitsLim - step > RecentSum(n - 1, 0) + bits) {
        // Tightens by one step only if the window, this frame included, would still fit under the
        // lower limit.
        m_maxWinBitsLim -= step;
    }
}

uint32_t AVGBitrate::FrameLimit(bool intraOrSceneStart, bool panic, uint32_t numRecode) const
{
    const uint32_t n = static_cast<uint32_t>(m_window.size());
    // Only n - 1 entries count, because the next frame will push out the oldest.
    uint32_t winBits = RecentSum(n - 1, panic ? 0 : m_avgBitPerFrame / 3);
    uint32_t limit = intraOrSceneStart ? (m_maxWinBits + m_maxWinBitsLim) / 2 : m_maxWinBitsLim;
    if (panic) {
        limit = m_maxWinBits;
    }
    limit = std::min(limit + Step() * numRecode / 2, m_maxWinBits);
    if (winBits >= m_maxWinBitsLim) {
        // Recent frames may already hold more than the whole window: then one bit, never the
        // wrapped difference (which would lift the cap altogether).
        int64_t room = static_cast<int64_t>(m_maxWinBits) - static_cast<int64_t>(winBits);
        return static_cast<uint32_t>(std::max<int64_t>(1, room));
    }
    // Here winBits is below m_maxWinBitsLim, and limit is no lower unless a sum above wrapped, so
    // at least one bit remains.
    return limit - winBits;
}
