// Frame-rate limiting and stall detection of the hardware encoder's input path: integer
// arithmetic on the measured rate and the input count, no timers.
#include "input_pacing.h"

#include "codec_log.h"

FrameRateRecorder::~FrameRateRecorder()
{
    Close();
}

void FrameRateRecorder::Add(uint64_t stampNs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed || m_capacity == 0) {
        return;
    }
    if (m_stamps.size() >= m_capacity) {
        m_stamps.pop_front();
    }
    m_stamps.push_back(stampNs);
}

uint32_t FrameRateRecorder::Rate()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stamps.size() < kMinStamps) {
        return 0;
    }
    // A clock stepping back gives no estimate rather than a wrapped span.
    if (m_stamps.back() <= m_stamps.front()) {
        return 0;
    }
    uint64_t spanMs = (m_stamps.back() - m_stamps.front()) / 1000000u;
    if (spanMs == 0) {
        return 0;
    }
    // n stamps span n - 1 intervals: counting n would read 60 frames/s from two stamps of a
    // 30 frames/s input and drop frames that are within the configured rate.
    return static_cast<uint32_t>(static_cast<uint64_t>(m_stamps.size() - 1) * 1000u / spanMs);
}

void FrameRateRecorder::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stamps.clear();
    m_closed = true;
}

size_t FrameRateRecorder::Count()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stamps.size();
}

bool FrameRateLimitDrops(uint32_t rate, uint32_t target, uint32_t inputCnt)
{
    if (rate <= target) {
        return false;
    }
    return ((rate - target) * inputCnt) % rate >= target;
}

bool StallWatchdog::OnInput(uint64_t nowMs, uint32_t inputCnt)
{
    if (m_secondStartMs == 0) {
        m_secondStartMs = nowMs;
    } else if (nowMs > m_secondStartMs && nowMs - m_secondStartMs >= kWindowMs) {
        m_lastSecondInCnt = nowMs - m_secondStartMs <= 2 * kWindowMs - 1 ? m_curSecondInCnt : 0;
        m_curSecondInCnt = 0;
        m_secondStartMs = nowMs;
    }
    if (inputCnt == 0) {
        m_lastOutputMs.store(nowMs); // the stall time counts from the first input
    }
    ++m_curSecondInCnt;
    uint64_t lastOut = m_lastOutputMs.load();
    if (m_lastSecondInCnt == 0 || lastOut == 0 || nowMs <= lastOut || nowMs - lastOut <= kStallMs) {
        return false;
    }
    // An output that comes in the meantime ends the stall: then no request.
    if (!m_lastOutputMs.compare_exchange_strong(lastOut, 0)) {
        return false;
    }
    CODEC_WARN("Recreate enc! curTime[%llu] outputTime[%llu] lastSecond[%u] curSecond[%u]",
               static_cast<unsigned long long>(nowMs), static_cast<unsigned long long>(lastOut), m_lastSecondInCnt,
               m_curSecondInCnt);
    return true;
}
