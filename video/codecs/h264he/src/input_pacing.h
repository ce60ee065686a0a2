// The input side's arithmetic of the hardware encoder channel: the frame-rate recorder and the
// limiter that drops inputs above the configured rate, and the stall watchdog that decides when
// a channel that takes inputs but delivers nothing must be replaced by the software encoder.
#ifndef H264HE_INPUT_PACING_H
#define H264HE_INPUT_PACING_H

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

// Input time stamps (ns) in arrival order, at most `capacity` of them (the oldest goes first).
class FrameRateRecorder {
public:
    FrameRateRecorder(const std::string &name, size_t capacity) : m_name(name), m_capacity(capacity) {}
    ~FrameRateRecorder();
    // Ignored once closed.
    void Add(uint64_t stampNs);
    // (count - 1) x 1000 / span in whole ms, truncated; 0 with fewer than 2 stamps or a span under 1 ms.
    uint32_t Rate();
    void Close();
    size_t Count();

private:
    static constexpr size_t kMinStamps = 2;
    std::string m_name;
    size_t m_capacity;
    std::mutex m_mutex;
    std::deque<uint64_t> m_stamps;
    bool m_closed = false;
};

// Whether the input numbered inputCnt (counted from 1) is dropped at the measured rate for the
// target rate: the drops spread evenly (60 in for 30 drops every second input, 40 every fourth).
bool FrameRateLimitDrops(uint32_t rate, uint32_t target, uint32_t inputCnt);

// The stall watchdog, asked once per input while the channel runs.
class StallWatchdog {
public:
    static constexpr uint64_t kStallMs = 5000;
    static constexpr uint64_t kWindowMs = 1000;

    // True when the software encoder must be asked for: inputs came during the last whole second,
    // an output was seen (or the first input started the count) and none for more than 5000 ms.
    // Fires once; the next time needs another output first. inputCnt: inputs accepted before.
    bool OnInput(uint64_t nowMs, uint32_t inputCnt);
    // From the core's output thread, while inputs come on another.
    void OnOutput(uint64_t nowMs) { m_lastOutputMs.store(nowMs); }

    uint64_t LastOutputMs() const { return m_lastOutputMs.load(); }
    uint32_t LastSecondInputs() const { return m_lastSecondInCnt; }
    uint32_t CurrentSecondInputs() const { return m_curSecondInCnt; }

private:
    uint32_t m_lastSecondInCnt = 0;
    uint32_t m_curSecondInCnt = 0;
    uint64_t m_secondStartMs = 0;
    std::atomic<uint64_t> m_lastOutputMs{0};
};

#endif
