// The tap on the client's lines, and the test seams.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "boundsafe.h"
#include "nms_client_internal.h"
#include "vyra_om_log_client.h"

namespace {

std::atomic<NmsLogTap> g_logTap{nullptr};
std::atomic<uint32_t> g_syncTimeoutMs{0};
std::atomic<uint32_t> g_verifyTimeoutMs{0};

}  // namespace

extern "C" VyraOmLogTap NmsCurrentLogTap(void)
{
    return g_logTap.load(std::memory_order_acquire);
}

extern "C" uint32_t NmsSyncTimeout(uint32_t msgId)
{
    if (msgId == NMS_MSG_ARDENHALL_VERIFY_CODE) {
        const uint32_t ms = g_verifyTimeoutMs.load(std::memory_order_relaxed);
        return ms != 0u ? ms : NMS_VERIFY_CODE_TIMEOUT_MS;
    }
    const uint32_t ms = g_syncTimeoutMs.load(std::memory_order_relaxed);
    return ms != 0u ? ms : NMS_SYNC_TIMEOUT_MS;
}

extern "C" void NmsClientSeamSetLogTap(NmsLogTap tap)
{
    g_logTap.store(tap, std::memory_order_release);
}

extern "C" void NmsClientSeamSetTimeouts(uint32_t syncMs, uint32_t verifyCodeMs)
{
    g_syncTimeoutMs.store(syncMs, std::memory_order_relaxed);
    g_verifyTimeoutMs.store(verifyCodeMs, std::memory_order_relaxed);
}
