// The plug-in's log tap (tests only).
#include "codec_log.h"

#include <atomic>

namespace {
std::atomic<VyraOmLogTap> g_tap{nullptr};
}

VyraOmLogTap CodecLogTap()
{
    return g_tap.load(std::memory_order_relaxed);
}

void CodecSeamSetLogTap(VyraOmLogTap tap)
{
    g_tap.store(tap);
}
