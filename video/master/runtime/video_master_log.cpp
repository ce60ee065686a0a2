// The library's log tap (null outside tests).
#include <atomic>

#include "video_master_internal.h"

namespace {
std::atomic<VyraOmLogTap> g_logTap{nullptr};
}

VyraOmLogTap VideoMasterLogTap()
{
    return g_logTap.load(std::memory_order_acquire);
}

void VideoMasterSeamSetLogTap(VyraOmLogTap tap)
{
    g_logTap.store(tap, std::memory_order_release);
}
