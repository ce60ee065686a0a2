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

#endif
