#include "aud_pcm_stand_in.h"

#include "aud_hal_clock.h"
#include "vyra_os_thread.h"

void AudPcmStandInClock::Start()
{
    const AudPcmDownOps *ops = device_->downOps;
    if (thread_.joinable() || ops == nullptr || ops->standIn == nullptr) {
        return;
    }
    run_.store(true);
    thread_ = std::thread(&AudPcmStandInClock::Run, this);
}

void AudPcmStandInClock::Stop()
{
    if (!thread_.joinable()) {
        return;
    }
    run_.store(false);
    thread_.join();
}

void AudPcmStandInClock::Run()
{
    (void)OsPthreadSetName("AudStandIn");
    const int64_t periodNs = static_cast<int64_t>(AudGetFrameLen()) * 1000000LL;
    int64_t deadline = AudHalMonotonicNs();
    while (run_.load()) {
        deadline += periodNs;
        AudHalSleepUntilNs(deadline);
        if (!run_.load()) {
            break;
        }
        device_->downOps->standIn(device_->pcmDevID);
        const int64_t now = AudHalMonotonicNs();
        if (now - deadline > 3 * periodNs) {
            deadline = now;  // a long stall is not caught up
        }
    }
}
