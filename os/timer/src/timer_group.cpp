/* Timer groups: relative timers that share one callback, addressed by item index. */
#include <string.h>

#include "timer_internal.h"
#include "vyra_os_timer.h"

namespace {

// Each group is one header plus an array of items, and a started item owns a periodic relative
// timer whose user data is the item itself. An expiry therefore reaches the shared callback
// through that item, on the timer thread. Timers are created on start and given up on stop, so an
// idle item holds no timer handle. Groups have no lock of their own, so calls on the same group
// must not overlap.
constexpr uint32_t kGroupValid = 1;

/* The relative timer's callback: the item is its user data. */
void ItemExpired(void *userData) {
    auto *item = static_cast<RelTimerGrpItem *>(userData);
    if (item != nullptr && item->callback != nullptr) {
        item->callback(item->index, item->userValue);
    }
}

}  // namespace

extern "C" uint32_t KSOP_InitReltimerGrp(RelTimerGrp **group, uint32_t itemCount, OsRelTimerGrpFunc callback) {
    if (group == nullptr) {
        return OS_TMRGRP_NULL_DEST;
    }
    if (callback == nullptr) {
        return OS_TMRGRP_NULL_CALLBACK;
    }
    // The limit itself is accepted: with a table of 2000 handles, 2000 items pass and 2001 are
    // refused. No handles are reserved here, so a later start can still fail when other timers
    // fill the table.
    if (itemCount > vyra_timer::MaxReltmNum()) {
        return OS_TMRGRP_TOO_MANY;
    }
    auto *g = static_cast<RelTimerGrp *>(vyra_timer::TimerAlloc(sizeof(RelTimerGrp), (uint32_t)__LINE__));
    if (g == nullptr) {
        return OS_TMRGRP_NO_MEMORY;
    }
    if (itemCount > 0) {
        g->items = static_cast<RelTimerGrpItem *>(
            vyra_timer::TimerAlloc(sizeof(RelTimerGrpItem) * itemCount, (uint32_t)__LINE__));
        if (g->items == nullptr) {
            vyra_timer::TimerFree(g, (uint32_t)__LINE__);
            return OS_TMRGRP_NO_MEMORY;
        }
    }
    // The memory arrives zeroed, so timer and running already read as idle. With itemCount 0 the
    // items pointer stays null and each index is refused later.
    for (uint32_t i = 0; i < itemCount; ++i) {
        g->items[i].callback = callback;
    }
    g->itemCount = itemCount;
    g->callback = callback;
    g->valid = kGroupValid;
    *group = g;
    return 0;
}

extern "C" uint32_t KSOP_StartRelTimerofGrp(RelTimerGrp *group, uint32_t index, uint32_t intervalMs,
                                            uintptr_t userValue, uint32_t mode) {
    if (group == nullptr || group->valid != kGroupValid) {
        return OS_TMRGRP_START_BAD_GROUP;
    }
    if (index >= group->itemCount) {
        return OS_TMRGRP_START_BAD_INDEX;
    }
    if (mode > 1) {
        return OS_TMRGRP_START_BAD_MODE;
    }
    RelTimerGrpItem *item = &group->items[index];
    // A running item is left untouched and the call still reports success: started at 100 ms, a
    // second start with 500 ms keeps the 100 ms period and the old user value. Stop the item first
    // to change them.
    if (item->running) {
        return 0;
    }
    // The item is filled in before its timer starts, because the callback may read it on the timer
    // thread before this function returns.
    item->userValue = userValue;
    item->mode = mode;
    item->interval = intervalMs;
    item->index = index;
    item->timer = KSOP_CreateRelTimerM(ItemExpired, OS_RELTIMER_MODE_PERIOD, (uint32_t)__LINE__, __FILE__);
    if (item->timer == nullptr) {
        return OS_TMRGRP_START_FAILED;
    }
    if (KSOP_StartRelTimer(item->timer, intervalMs, item) != 0) {
        KSOP_FreeRelTimer(item->timer);
        item->timer = nullptr;
        return OS_TMRGRP_START_FAILED;
    }
    item->running = 1;
    return 0;
}

extern "C" uint32_t KSOP_StopRelTimerofGrp(RelTimerGrp *group, uint32_t index) {
    if (group == nullptr) {
        return OS_TMRGRP_STOP_NULL_GROUP;
    }
    if (group->valid != kGroupValid) {
        return OS_TMRGRP_STOP_BAD_GROUP;
    }
    if (index >= group->itemCount) {
        return OS_TMRGRP_STOP_BAD_INDEX;
    }
    RelTimerGrpItem *item = &group->items[index];
    if (!item->running) {
        return OS_TMRGRP_STOP_NOT_RUNNING;
    }
    // The free is tried only after the stop was accepted. Both are requests to the timer thread,
    // so success does not mean that a callback already under way has returned.
    if (KSOP_StopRelTimer_Safe(item->timer, nullptr, nullptr) != 0 || KSOP_FreeRelTimer(item->timer) != 0) {
        return OS_TMRGRP_STOP_FAILED;
    }
    item->timer = nullptr;
    item->running = 0;
    return 0;
}

extern "C" uint32_t KSOP_FreeRelTimerGrp(RelTimerGrp *group) {
    if (group == nullptr) {
        return OS_TMRGRP_FREE_NULL_GROUP;
    }
    if (group->valid != kGroupValid) {
        return OS_TMRGRP_FREE_BAD_GROUP;
    }
    if (group->itemCount > vyra_timer::MaxReltmNum()) {
        return OS_TMRGRP_TOO_MANY;
    }
    // If a free fails, the group stays valid and items already handled have a null timer, so
    // another call skips their handles and continues with the rest.
    for (uint32_t i = 0; i < group->itemCount; ++i) {
        RelTimerGrpItem *item = &group->items[i];
        if (item->timer != nullptr) {
            if (KSOP_FreeRelTimer(item->timer) != 0) {
                return OS_TMRGRP_FREE_FAILED;
            }
            item->timer = nullptr;
        }
        item->running = 0;
        item->userValue = (uintptr_t)-1;
    }
    group->valid = 0;
    // Items and group are released on the timer thread, after the timers, because a pending
    // callback may still read its item. The group goes last since its items pointer is needed
    // here, and it must not be touched once posted.
    if (group->items != nullptr && KSOP_FreeRelTimerArg_safe(group->items) != 0) {
        return OS_TMRGRP_FREE_FAILED;
    }
    if (KSOP_FreeRelTimerArg_safe(group) != 0) {
        return OS_TMRGRP_FREE_FAILED;
    }
    return 0;
}

extern "C" uint32_t OsInitReltimerGrp(RelTimerGrp **group, uint32_t itemCount, OsRelTimerGrpFunc callback) {
    return KSOP_InitReltimerGrp(group, itemCount, callback);
}
extern "C" uint32_t OsStartRelTimerofGrp(RelTimerGrp *group, uint32_t index, uint32_t intervalMs,
                                         uintptr_t userValue, uint32_t mode) {
    return KSOP_StartRelTimerofGrp(group, index, intervalMs, userValue, mode);
}
extern "C" uint32_t OsStopRelTimerofGrp(RelTimerGrp *group, uint32_t index) {
    return KSOP_StopRelTimerofGrp(group, index);
}
extern "C" uint32_t OsFreeRelTimerGrp(RelTimerGrp *group) { return KSOP_FreeRelTimerGrp(group); }
