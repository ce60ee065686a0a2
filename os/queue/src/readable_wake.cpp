// The reader's wake and the writer's notice of this process (see vyra_os_queue.h).
#include <atomic>

#include "queue_internal.h"
#include "vyra_os_queue.h"

namespace {
std::atomic<OsQueueReadableWake> g_readableWake{nullptr};
std::atomic<OsQueueWrittenWake> g_writtenWake{nullptr};
} // namespace

void vyra_queue::NoteWritten(uint32_t queueId)
{
    OsQueueWrittenWake wake = g_writtenWake.load(std::memory_order_acquire);
    if (wake != nullptr) {
        wake(queueId);
    }
}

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

void OsQueueSetWrittenWake(OsQueueWrittenWake wake)
{
    g_writtenWake.store(wake, std::memory_order_release);
}

} // extern "C"
