// A call of a part of the service that is not built yet: logged once by name, answered with
// the call's failure value.
#ifndef VIDEO_PENDING_CALL_H
#define VIDEO_PENDING_CALL_H

#include <atomic>
#include <cstdint>

#include "video_master_internal.h"

inline uint32_t VideoPendingFail(const char *name, std::atomic<bool> &logged, uint32_t failure)
{
    if (!logged.exchange(true)) {
        VM_LOG_WARN("%s not built", name);
    }
    return failure;
}

// A call without a result: the bound double, else the once-logged "not built".
inline void VideoPendingRun(void (*fn)(), const char *name, std::atomic<bool> &logged)
{
    if (fn != nullptr) {
        fn();
        return;
    }
    (void)VideoPendingFail(name, logged, 0u);
}

// A call answering an int: the bound double's answer, else failure after the once-logged line.
inline int VideoPendingInt(int (*fn)(), const char *name, std::atomic<bool> &logged, int failure)
{
    return fn != nullptr ? fn() : static_cast<int>(VideoPendingFail(name, logged, static_cast<uint32_t>(failure)));
}

#endif
