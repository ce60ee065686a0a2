// The timer that fills in for a device's clock while the device is down: a thread of its own
// runs the HAL's fill-in frame once per engine frame, paced by the HAL clock, so that the device
// thread may block in its opens meanwhile.
#ifndef AUD_PCM_FILL_CLOCK_H
#define AUD_PCM_FILL_CLOCK_H

#include <atomic>
#include <thread>

#include "aud_pcm_dev.h"

class AudPcmFillClock {
public:
    explicit AudPcmFillClock(AudPcmDevInfo *device) : device_(device) {}
    ~AudPcmFillClock() { Stop(); }
    AudPcmFillClock(const AudPcmFillClock &) = delete;
    AudPcmFillClock &operator=(const AudPcmFillClock &) = delete;

    // Starts the timer when the device's HAL has a fill-in frame and the timer is not running.
    void Start();
    // Stops the timer; no fill-in frame runs after it returns.
    void Stop();
    bool Running() const { return thread_.joinable(); }

private:
    void Run();

    AudPcmDevInfo *device_;
    std::atomic<bool> run_{false};
    std::thread thread_;
};

#endif
