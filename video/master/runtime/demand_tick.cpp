#include "demand_tick.h"

#include "video_master_internal.h"
#include "vyra_video_timer.h"

int JbxvDemandTick::ArmLocked()
{
    if (!enabled_ || timerId_ != 0u) {
        return 0;
    }
    uint32_t id = 0u;
    const int rc = JBXV_SetTimer(ticks_, receiver_, OS_TMR_TYPE_PERIOD, &msg_, &id);
    if (rc != 0 || id == 0u || id == VYRA_VIDEO_TIMER_INVALID_ID) {
        return rc != 0 ? rc : 1;
    }
    timerId_ = id;
    arms_++;
    return 0;
}

void JbxvDemandTick::DisarmLocked()
{
    if (timerId_ == 0u) {
        return;
    }
    const uint32_t id = timerId_;
    timerId_ = 0u;
    (void)JBXV_DelTimer(&id);
}

bool JbxvDemandTick::Enable(bool (*busy)())
{
    std::lock_guard<std::mutex> g(lock_);
    const bool was = enabled_;
    enabled_ = true;
    if (busy != nullptr && busy()) {
        (void)ArmLocked();
    }
    return !was;
}

bool JbxvDemandTick::Disable()
{
    std::lock_guard<std::mutex> g(lock_);
    const bool was = enabled_;
    enabled_ = false;
    DisarmLocked();
    return was;
}

int JbxvDemandTick::Want()
{
    std::lock_guard<std::mutex> g(lock_);
    return ArmLocked();
}

void JbxvDemandTick::Settle(bool (*busy)())
{
    std::lock_guard<std::mutex> g(lock_);
    if (timerId_ != 0u && (busy == nullptr || !busy())) {
        DisarmLocked();
    }
}

bool JbxvDemandTick::Enabled()
{
    std::lock_guard<std::mutex> g(lock_);
    return enabled_;
}

bool JbxvDemandTick::Armed()
{
    std::lock_guard<std::mutex> g(lock_);
    return timerId_ != 0u;
}

uint64_t JbxvDemandTick::ArmCount()
{
    std::lock_guard<std::mutex> g(lock_);
    return arms_;
}
