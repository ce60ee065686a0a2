// The timer that stands in for a device's clock while the device is down: a thread of its own
// runs the HAL's stand-in once per engine frame, paced by the HAL clock, so that the device
// thread may block in its opens meanwhile.
#ifndef AUD_PCM_STAND_IN_H
#define AUD_PCM_STAND_IN_H

#include <atomic>
#include <thread>

#include "aud_pcm_dev.h"

class AudPcmStandInClock {
public:
    explicit AudPcmStandInClock(AudPcmDevInfo *device) : device_(device) {}
    ~AudPcmStandInClock() { Stop(); }
    AudPcmStandInClock(const AudPcmStandInClock &) = delete;
    AudPcmStandInClock &operator=(const AudPcmStandInClock &) = delete;

    // Starts the timer when the device's HAL has a stand-in and the timer is not running.
    void Start();
    // Stops the timer; no stand-in runs after it returns.
    void Stop();
    bool Running() const { return thread_.joinable(); }

private:
    void Run();

    AudPcmDevInfo *device_;
    std::atomic<bool> run_{false};
    std::thread thread_;
};

#endif
