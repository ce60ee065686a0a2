#include "aud_pcm_fill_clock.h"

#include "aud_hal_clock.h"
#include "vyra_os_thread.h"

void AudPcmFillClock::Start()
{
    const AudPcmDownOps *ops = device_->downOps;
    if (thread_.joinable() || ops == nullptr || ops->fillIn == nullptr) {
        return;
    }
    run_.store(true);
    thread_ = std::thread(&AudPcmFillClock::Run, this);
}

void AudPcmFillClock::Stop()
{
    if (!thread_.joinable()) {
        return;
    }
    run_.store(false);
    thread_.join();
}

void AudPcmFillClock::Run()
{
    (void)OsPthreadSetName("AudFillClock");
    const int64_t periodNs = static_cast<int64_t>(AudGetFrameLen()) * 1000000LL;
    AudHalPace pace{0, 0};
    while (run_.load()) {
        AudHalPacePeriod(&pace, periodNs);  // a long stall is not caught up
        if (!run_.load()) {
            break;
        }
        device_->downOps->fillIn(device_->pcmDevID);
    }
}
