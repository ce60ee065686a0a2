// The encoder's overuse detector. Its times come from the plug-in's monotonic clock, the same
// one the encoder stamps pictures with, so a wall-clock step neither fires nor blocks a ramp-up.
#include "overuse_detector.h"

#include <algorithm>
#include <cmath>

#include "codec_clock.h"
#include "codec_log.h"

namespace {

// Usage thresholds are percentages of the time between frames that encoding takes.
constexpr uint32_t kHighThreshold = 85;
constexpr uint32_t kLowThreshold = 42;
constexpr uint32_t kOveruseChecks = 10;
constexpr uint32_t kUnderuseChecks = 15;
constexpr uint64_t kMinFrames = 120;
constexpr uint32_t kSkippedChecks = 3;
constexpr float kFrameMs = 33.333332f;
constexpr float kMaxExponent = 7.0f;
constexpr uint32_t kRampUpDelayStartMs = 40000;
constexpr uint32_t kRampUpDelayMaxMs = 240000;
constexpr uint64_t kQuickRampUpMs = 10000;
constexpr uint32_t kMaxDetectionsBeforeDoubling = 5;
// 50 sleeps of 100 ms put about 5 s between two checks.
constexpr uint32_t kSleepsPerCheck = 50;
constexpr uint32_t kSleepMs = 100;

// Rows run from the highest bound down, because LookUp takes the first match.
struct LowThr {
    uint32_t fpsBound, percent;
};
const LowThr kQuickTable[] = {{22, 42}, {10, 30}, {0, 15}};
const LowThr kNormalTable[] = {{22, 42}, {10, 20}, {0, 7}};

// The bound itself is excluded: in the quick table 23 frames/s gives 42, while 22 falls to the
// next row and gives 30. A rate of 0 matches no row and gets the default.
uint32_t LookUp(const LowThr (&table)[3], uint32_t fps)
{
    for (const LowThr &row : table) {
        if (row.fpsBound < fps) {
            return row.percent;
        }
    }
    return kLowThreshold;
}

} // namespace

float VCMExpFilter::Apply(float exponent, float sample)
{
    if (m_filtered == -1.0f) {
        m_filtered = sample;
    } else {
        float a = exponent == 1.0f ? m_alpha : std::pow(m_alpha, exponent);
        m_filtered = a * m_filtered + (1.0f - a) * sample;
    }
    if (m_max != -1.0f && m_filtered > m_max) {
        m_filtered = m_max;
    }
    return m_filtered;
}

OveruseDetector::OveruseDetector(unsigned encNo) : m_encNo(encNo)
{
    CODEC_INFO("OveruseDetector encNo:%u", encNo);
}

OveruseDetector::~OveruseDetector()
{
    // The check thread uses this object, so it has to end before the members go.
    StopCheckForOveruse();
    CODEC_INFO("~OveruseDetector");
}

void OveruseDetector::StartCheckForOveruse()
{
    if (m_running) {
        CODEC_INFO("check thread is already started!");
        return;
    }
    {
        // Fresh filters drop the times of an earlier run; they are in place before the thread can
        // read them.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_highThr = kHighThreshold;
        m_encUsageLowThr = kLowThreshold;
        m_maxSampleDiffMs = 45.0f;
        m_encodeTime.reset(new VCMExpFilter(0.995f));
        m_interval.reset(new VCMExpFilter(0.998f));
    }
    // Set before the thread starts, or its loop could end at once.
    m_running = true;
    m_thread = std::thread([this] { CheckProcess(); });
}

void OveruseDetector::StopCheckForOveruse()
{
    // The exchange lets one caller alone reach the join.
    if (m_running.exchange(false) && m_thread.joinable()) {
        m_thread.join();
    }
}

void OveruseDetector::CheckProcess()
{
    CODEC_INFO("into check process");
    const CodecClock &clock = CodecClockGet();
    while (m_running) {
        CheckForOveruse();
        // Short sleeps let a stop take effect after about 100 ms instead of a whole check period.
        for (uint32_t i = 0; i < kSleepsPerCheck && m_running; ++i) {
            clock.sleepMs(kSleepMs);
        }
    }
}

// The caller holds m_mutex. After a ramp-up the quick table applies, whose higher limits at low
// rates make a further step up easier.
void OveruseDetector::UpdateLowEncodeUsageThresholdPercent()
{
    m_encUsageLowThr = m_quickRampUp ? LookUp(kQuickTable, m_targetFps) : LookUp(kNormalTable, m_targetFps);
}

void OveruseDetector::OnTargetFramerateUpdated(unsigned fps)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (fps == 0 || fps == m_targetFps) {
        return;
    }
    // The rate is kept within 7 to 30, so the divisions below never see 0.
    uint32_t f = std::min(fps, 30u);
    if (f < 8) {
        f = 7;
    }
    m_targetFps = f;
    // A tenth of the frames due in 5000 ms: 15 at 30 frames/s, 3 at 7.
    m_dropThr = static_cast<uint32_t>(static_cast<double>(f) * 0.1 * 50 * 100 / 1000);
    // 1.35 frame times, 45 ms at 30 frames/s, which is also the value set at the start.
    m_maxSampleDiffMs = 1000.0f / static_cast<float>(f) * 1.35f;
    UpdateLowEncodeUsageThresholdPercent();
    CODEC_INFO("OnTargetFramerateUpdated framerateFps:%u, m_maxSampleDiffMs:%f, m_encUsageLowThr:%u", fps,
               static_cast<double>(m_maxSampleDiffMs), m_encUsageLowThr);
}

// The first capture only sets the base for the next interval. A time that does not advance gives
// no sample but still becomes the new base.
void OveruseDetector::FrameCaptured(uint64_t t)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (t <= m_lastCaptureTime) {
        CODEC_INFO("Invalid encodingStartTime:%llu, m_lastCaptureTime:%llu", static_cast<unsigned long long>(t),
                   static_cast<unsigned long long>(m_lastCaptureTime));
    } else if (m_lastCaptureTime != 0) {
        m_lastInterval = t - m_lastCaptureTime;
        float interval = static_cast<float>(m_lastInterval);
        if (m_interval != nullptr) {
            m_interval->Apply(std::min(interval / kFrameMs, kMaxExponent), interval);
        }
    }
    m_lastCaptureTime = t;
}

// The caller holds m_mutex. The lower limit of 1 ms keeps the division in FrameSent defined.
// Dropped frames stretch the measured interval and would make usage look low, so it is capped once
// there are drops.
float OveruseDetector::GetFrameDiffTime() const
{
    float diff = m_interval != nullptr && m_interval->Value() > 1.0f ? m_interval->Value() : 1.0f;
    if (m_dropCount != 0) {
        diff = std::min(diff, m_maxSampleDiffMs);
    }
    return diff;
}

void OveruseDetector::FrameSent(uint64_t t)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (t <= m_lastCaptureTime) {
        CODEC_INFO("Invalid encodeCompletedTime:%llu, m_lastCaptureTime:%llu", static_cast<unsigned long long>(t),
                   static_cast<unsigned long long>(m_lastCaptureTime));
        return;
    }
    ++m_framesSent;
    if (m_encodeTime != nullptr) {
        // Encode time runs from the latest capture to this delivery, weighted by the last capture
        // interval.
        m_encodeTime->Apply(std::min(static_cast<float>(m_lastInterval) / kFrameMs, kMaxExponent),
                            static_cast<float>(t - m_lastCaptureTime));
    }
    if (m_framesSent < kMinFrames) {
        // Until 120 frames are sent, usage is held midway between the thresholds, (42 + 85) / 2
        // rounded to 64, so that unsettled averages do not count.
        m_encodeUsage = static_cast<uint32_t>((m_encUsageLowThr + m_highThr) * 0.5 + 0.5);
    } else if (m_encodeTime != nullptr) {
        // An average of 20 ms per picture at an interval of 33.3 ms gives 60 percent.
        m_encodeUsage = static_cast<uint32_t>(m_encodeTime->Value() * 100.0f / GetFrameDiffTime() + 0.5f);
    }
}

void OveruseDetector::AddFrameDropNum()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_dropCount;
    if (m_dropThr != 0 && m_dropCount % m_dropThr == 0) {
        CODEC_INFO("AddFrameDrop drop num:%u, thr:%u", m_dropCount, m_dropThr);
    }
}

// Runs before the new ramp-down time is stored, so the test asks whether the last change was
// upwards. If that step failed within 40 s, or five detections have already been made, the wait
// doubles: 40, 80, 160, then 240 s at most. Otherwise it returns to 40 s.
void OveruseDetector::UpdateRampUpDelayMs(uint64_t now)
{
    if (m_lastRampDownMs < m_lastRampUpMs) {
        if (now - m_lastRampUpMs < kRampUpDelayStartMs || m_detections >= kMaxDetectionsBeforeDoubling) {
            m_rampUpDelayMs = std::min(m_rampUpDelayMs * 2u, kRampUpDelayMaxMs);
        } else {
            m_rampUpDelayMs = kRampUpDelayStartMs;
        }
    }
}

bool OveruseDetector::IsOverusing()
{
    // Too many drops decide at once, without waiting for a run of high checks.
    if (m_dropCount > m_dropThr) {
        return true;
    }
    // One check below the threshold restarts the run; ten in a row take about 50 s.
    m_overuseCount = m_encodeUsage >= m_highThr ? m_overuseCount + 1 : 0;
    return m_overuseCount >= kOveruseChecks;
}

bool OveruseDetector::IsUnderusing(uint64_t now)
{
    uint64_t wait = m_quickRampUp ? kQuickRampUpMs : m_rampUpDelayMs;
    // The wait counts from the last ramp-up, not the last ramp-down.
    if (now < m_lastRampUpMs + wait) {
        return false;
    }
    UpdateLowEncodeUsageThresholdPercent();
    if (m_encodeUsage < m_encUsageLowThr) {
        // Low checks add up here and need not be consecutive, unlike the overuse run.
        ++m_underuseCount;
    }
    return m_underuseCount >= kUnderuseChecks;
}

// One round of the check thread: the decision is made and its counters are reset under the lock,
// then reported. Overuse is tested first, so a round never steps both ways.
void OveruseDetector::CheckForOveruse()
{
    Callback callback;
    unsigned decision = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_checkCount;
        if (m_checkCount <= kSkippedChecks || m_encodeUsage == 0 || m_framesSent < kMinFrames) {
            return;
        }
        uint64_t now = CodecClockGet().monotonicMs();
        // Kept for the log line, since the branches below clear the counters.
        uint32_t overBefore = m_overuseCount, underBefore = m_underuseCount, dropBefore = m_dropCount;
        if (IsOverusing()) {
            m_underuseCount = 0;
            // Must come before the two time and count updates that follow, as it reads their old
            // values.
            UpdateRampUpDelayMs(now);
            m_lastRampDownMs = now;
            m_quickRampUp = false;
            m_overuseCount = 0;
            ++m_detections;
            decision = 1;
            m_dropCount = 0;
        } else if (IsUnderusing(now)) {
            m_lastRampUpMs = now;
            m_quickRampUp = true;
            m_underuseCount = 0;
            decision = 2;
            m_dropCount = 0;
        }
        CODEC_INFO("%s encNo:%u use:%3u%% hT:%3u%% lT:%2u%%| t: %6u %8.4f %8.4f %8.4f %4u %8.4f| fr:%2u| up[%3u "
                   "thr:%3u %3u] |[%3u thr:%3u] | dn[%3u:Thr%3u].",
                   "CheckForOveruse", m_encNo, m_encodeUsage, m_highThr, m_encUsageLowThr,
                   m_quickRampUp ? static_cast<unsigned>(kQuickRampUpMs) : m_rampUpDelayMs,
                   static_cast<double>(m_maxSampleDiffMs),
                   static_cast<double>(m_interval != nullptr ? m_interval->Value() : 0.0f),
                   static_cast<double>(m_encodeTime != nullptr ? m_encodeTime->Value() : 0.0f), m_rampUpDelayMs,
                   static_cast<double>(GetFrameDiffTime()), m_targetFps, m_detections, overBefore, kOveruseChecks,
                   underBefore, kUnderuseChecks, dropBefore, m_dropThr);
        // A copy, so SetCallback can replace the member while this one runs.
        callback = m_encCapCallback;
    }
    // Called after unlocking: a callback may call back into the detector.
    if (decision == 1) {
        if (callback) {
            // 1 asks for less load, 2 for more. The callback runs on the check thread, so it must
            // not call StopCheckForOveruse, which would join its own thread.
            callback(m_encNo, 1);
            CODEC_INFO("AdaptDown encNo:%u", m_encNo);
        } else {
            CODEC_ERR("m_encCapCallback is nullptr");
        }
    } else if (decision == 2) {
        if (callback) {
            callback(m_encNo, 2);
            CODEC_INFO("AdaptUp encNo:%u", m_encNo);
        } else {
            CODEC_ERR("m_encCapCallback nullptr");
        }
    }
}

bool OveruseDetector::NeedSetCallBack()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_encCapCallback;
}

void OveruseDetector::SetCallback(Callback callback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_encCapCallback = std::move(callback);
}

OveruseDetector::State OveruseDetector::GetState()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Positional: the order must follow the members of State. One lock makes the values belong
    // together.
    return {m_encodeUsage,   m_encUsageLowThr, m_highThr,     m_dropThr,         m_dropCount,
            m_targetFps,     m_rampUpDelayMs,  m_detections,  m_maxSampleDiffMs, m_quickRampUp};
}
