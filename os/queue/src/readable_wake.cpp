// The reader's wake of this process (see vyra_os_queue.h).
#include <atomic>

#include "vyra_os_queue.h"

namespace {
std::atomic<OsQueueReadableWake> g_readableWake{nullptr};
} // namespace

extern "C" {

void OsQueueSetReadableWake(OsQueueReadableWake wake)
{
    g_readableWake.store(wake, std::memory_order_release);
}

void OsQueueWakeReadable(void)
{
    OsQueueReadableWake wake = g_readableWake.load(std::memory_order_acquire);
    if (wake != nullptr) {
        wake();
    }
}

} // extern "C"
