// A task's periodic tick that runs only while the task has work for it. A task whose tick finds
// nothing to do most of the time (a ring that only fills when the switch is short of buffers, a
// receive poll with no channel open) would otherwise wake 100 times a second for nothing.
//
// Enable/Disable say whether the task wants its tick at all (its start, its stop); Want arms the
// periodic timer when work has arrived (its first message one period later, exactly as the
// always-running timer gave it, and every period after while armed); Settle disarms it when the
// task's own check says the work is gone. The check runs under the tick's lock, so a Want that
// comes from another thread while the tick settles either sees the timer still armed or arms it
// anew: work is never left without its tick. Any thread may call any of these.
#ifndef VIDEO_DEMAND_TICK_H
#define VIDEO_DEMAND_TICK_H

#include <cstdint>
#include <mutex>

#include "vyra_video_task_msg.h"

class JbxvDemandTick {
public:
    // A tick of `ticks` timer periods posting `msg` to the task `receiver`.
    JbxvDemandTick(uint32_t ticks, uint32_t receiver, const JBXV_S_MESSAGE &msg)
        : ticks_(ticks), receiver_(receiver), msg_(msg)
    {
    }
    JbxvDemandTick(const JbxvDemandTick &) = delete;
    JbxvDemandTick &operator=(const JbxvDemandTick &) = delete;

    // The task wants its tick from now on; `busy` says whether work is already waiting (it is
    // then armed at once). False when the tick was already enabled.
    bool Enable(bool (*busy)());
    // The task stops: the tick is disarmed and Want arms nothing until the next Enable. False
    // when it was not enabled.
    bool Disable();
    // Work has arrived: arms the timer when the tick is enabled and not armed. 0, or the
    // timer's error (the work then waits for the next Want).
    int Want();
    // The tick has run: disarms the timer when `busy` says no work is left.
    void Settle(bool (*busy)());

    bool Enabled();
    bool Armed();
    // Times the timer was armed, for the tests.
    uint64_t ArmCount();

private:
    int ArmLocked();
    void DisarmLocked();

    const uint32_t ticks_;
    const uint32_t receiver_;
    const JBXV_S_MESSAGE msg_;
    std::mutex lock_;
    bool enabled_ = false;
    uint32_t timerId_ = 0u;   // 0: not armed
    uint64_t arms_ = 0u;
};

#endif
