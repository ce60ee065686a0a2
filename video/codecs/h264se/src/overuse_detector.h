// Watches how much of each frame interval the encoder spends on a picture and how many pictures
// it drops, and decides every five seconds whether its load should go down or may go up again.
#ifndef OVERUSE_DETECTOR_H
#define OVERUSE_DETECTOR_H

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <atomic>
#include <thread>

/* Exponential smoothing of one measurement. */
class VCMExpFilter {
public:
    explicit VCMExpFilter(float alpha, float max = -1.0f) : m_alpha(alpha), m_filtered(-1.0f), m_max(max) {}
    void Reset(float alpha)
    {
        m_alpha = alpha;
        m_filtered = -1.0f;
    }
    float Apply(float exponent, float sample);
    void UpdateBase(float alpha) { m_alpha = alpha; }
    float Value() const { return m_filtered; }
    void SetDrapMaxRatio(float maximum) { m_max = maximum; }

private:
    float m_alpha;
    float m_filtered;
    float m_max;
};

class OveruseDetector {
public:
    /* (encoder number, 1 adapt down / 2 adapt up) */
    using Callback = std::function<void(unsigned, unsigned)>;

    explicit OveruseDetector(unsigned encNo);
    ~OveruseDetector();
    OveruseDetector(const OveruseDetector &) = delete;
    OveruseDetector &operator=(const OveruseDetector &) = delete;

    void StartCheckForOveruse();
    void StopCheckForOveruse();
    /* One decision; the check thread runs it every five seconds. */
    void CheckForOveruse();
    void OnTargetFramerateUpdated(unsigned fps);
    /* Encode start and delivery of a picture, on the plug-in's monotonic clock in ms. */
    void FrameCaptured(uint64_t ms);
    void FrameSent(uint64_t ms);
    void AddFrameDropNum();
    bool NeedSetCallBack();
    void SetCallback(Callback callback);

    /* For the tests. */
    struct State {
        uint32_t usage, lowThr, highThr, dropThr, dropCount, targetFps, rampUpDelayMs, detections;
        float maxSampleDiffMs;
        bool quickRampUp;
    };
    State GetState();

private:
    void CheckProcess();
    float GetFrameDiffTime() const;
    void UpdateLowEncodeUsageThresholdPercent();
    void UpdateRampUpDelayMs(uint64_t nowMs);
    bool IsOverusing();
    bool IsUnderusing(uint64_t nowMs);

    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::mutex m_mutex;
    uint32_t m_checkCount = 0;
    uint32_t m_encodeUsage = 0;
    uint32_t m_encUsageLowThr = 0;
    uint32_t m_highThr = 0;
    uint32_t m_underuseCount = 0;
    uint32_t m_dropThr = 10;
    uint32_t m_dropCount = 0;
    uint32_t m_overuseCount = 0;
    uint64_t m_lastRampUpMs = 0;
    uint64_t m_lastRampDownMs = 0;
    uint32_t m_detections = 0;
    uint32_t m_rampUpDelayMs = 0;
    bool m_quickRampUp = false;
    uint64_t m_lastCaptureTime = 0;
    uint64_t m_lastInterval = 0;
    float m_maxSampleDiffMs = 0.0f;
    uint32_t m_targetFps = 0;
    uint64_t m_framesSent = 0;
    Callback m_encCapCallback;
    std::unique_ptr<VCMExpFilter> m_encodeTime;
    std::unique_ptr<VCMExpFilter> m_interval;
    unsigned m_encNo;
};

#endif
