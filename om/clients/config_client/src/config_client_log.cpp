// The client's diagnostics through the log client, and the test seams of the library.
#include <atomic>

#include "config_client_internal.h"
#include "vyra_om_log_client.h"

namespace {

// Null until ConfigClientSeamSetLogSink stores a sink.
std::atomic<ConfigLogSink> g_logSink{nullptr};
// Zero in either timeout means no override, so ConfigRequestTimeout falls back to the built-in
// constant.
std::atomic<uint32_t> g_requestTimeoutMs{0};
std::atomic<uint32_t> g_importTimeoutMs{0};

} // namespace

extern "C" VyraOmLogTap ConfigClientLogTapSeam(void)
{
    // The acquire pairs with the release in the setter, so whatever was written before the sink
    // was stored is visible to the thread that calls it.
    return g_logSink.load(std::memory_order_acquire);
}

extern "C" uint32_t ConfigRequestTimeout(uint32_t msgId)
{
    if (msgId == VYRA_OM_CONFIG_IMPORT) {
        const uint32_t ms = g_importTimeoutMs.load(std::memory_order_relaxed);
        return ms != 0u ? ms : VYRA_OM_CONFIG_IMPORT_TIMEOUT_MS;
    }
    const uint32_t ms = g_requestTimeoutMs.load(std::memory_order_relaxed);
    return ms != 0u ? ms : VYRA_OM_CONFIG_TIMEOUT_MS;
}

extern "C" void ConfigClientSeamSetTimeouts(uint32_t requestMs, uint32_t importMs)
{
    // Storing 0 restores the default.
    g_requestTimeoutMs.store(requestMs, std::memory_order_relaxed);
    g_importTimeoutMs.store(importMs, std::memory_order_relaxed);
}

extern "C" void ConfigClientSeamSetLogSink(ConfigLogSink sink)
{
    g_logSink.store(sink, std::memory_order_release);
}
