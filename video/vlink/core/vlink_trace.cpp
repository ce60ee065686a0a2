// The library trace: a level and one sink per sink kind, both set by the engine.
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "vlink_log.h"

namespace {

// Starts at 0, below each of the four line levels, so VLINK_TRACE writes nothing until a level is
// set.
std::atomic<uint8_t> g_ucOSVLinkTraceLevel{0};
std::atomic<VlinkTraceSink> g_traceSinks[3];
std::atomic<VyraOmLogTap> g_logTap{nullptr};

constexpr uint8_t kMaxTraceLevel = 4;
constexpr uint32_t kTraceKinds = 3;
constexpr size_t kTraceBuffer = 512;

} // namespace

VyraOmLogTap VlinkLogTap()
{
    return g_logTap.load(std::memory_order_relaxed);
}

void VlinkSeamSetLogTap(VyraOmLogTap tap)
{
    g_logTap.store(tap);
}

const char *VlinkTracePrefix(int level)
{
    switch (level) {
    case VLINK_TRACE_ERR:
        return "\r\n\033[1;31m OS_VLink->[Err] \033[0m ";
    case VLINK_TRACE_WRN:
        return "\r\n\033[1;33m OS_VLink->[Wrn] \033[0m ";
    case VLINK_TRACE_INF:
        return "\r\n\033[1;32m OS_VLink->[Inf] \033[0m ";
    case VLINK_TRACE_DTL:
        return "\r\n\033[1;35m OS_VLink->[Dtl] \033[0m ";
    default:
        return "";
    }
}

extern "C" int OS_VLink_Debug_SetTraceLevel(uint8_t level)
{
    if (level > kMaxTraceLevel) {
        // A refused level leaves the old one in force.
        return -1;
    }
    g_ucOSVLinkTraceLevel.store(level);
    return 0;
}

extern "C" int OSV_VLink_GetTraceLevel(void)
{
    // Read for each trace line. Relaxed order is enough because the level guards no other data;
    // another thread may just see a change slightly later.
    return g_ucOSVLinkTraceLevel.load(std::memory_order_relaxed);
}

extern "C" int OS_VLink_Debug_TraceRegister(uint32_t kind, VlinkTraceSink sink)
{
    // Null is refused, so a sink can be replaced but not removed.
    if (sink == nullptr || kind >= kTraceKinds) {
        return -1;
    }
    g_traceSinks[kind].store(sink);
    return 0;
}

extern "C" void OSV_VLink_TracePrintf(int kind, int level, const char *format, ...)
{
    if (kind < 0 || static_cast<uint32_t>(kind) >= kTraceKinds || format == nullptr) {
        return;
    }
    char text[kTraceBuffer];
    va_list ap;
    va_start(ap, format);
    // Returns the length the whole text needs, not what fitted, so the test below can see an
    // overlong line; a negative value means that formatting failed.
    int length = std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    // Only texts of 1 to 510 characters reach a sink; longer ones are dropped, not cut.
    if (length < 1 || length > static_cast<int>(kTraceBuffer) - 2) {
        return;
    }
    // Loaded once, so the pointer tested is the one called even if another thread registers a new
    // sink in between.
    VlinkTraceSink sink = g_traceSinks[kind].load();
    if (sink != nullptr) {
        sink(level, text);
    }
}
