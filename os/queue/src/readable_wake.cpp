// The reader's wake and the writer's notice of this process (see vyra_os_queue.h).
#include <atomic>

#include "queue_internal.h"
#include "vyra_os_queue.h"

namespace {
// Each of these two slots holds at most one function. A later store replaces the earlier one, and
// null switches the call off.
std::atomic<OsQueueReadableWake> g_readableWake{nullptr};
std::atomic<OsQueueWrittenWake> g_writtenWake{nullptr};
// Filled from the front without gaps, so the first null place ends the list.
std::atomic<OsQueueWrittenWake> g_addedWakes[OS_QUEUE_WRITTEN_WAKES] = {};
} // namespace

void vyra_queue::NoteWritten(uint32_t queueId)
{
    OsQueueWrittenWake wake = g_writtenWake.load(std::memory_order_acquire);
    if (wake != nullptr) {
        wake(queueId);
    }
    for (std::atomic<OsQueueWrittenWake> &added : g_addedWakes) {
        OsQueueWrittenWake w = added.load(std::memory_order_acquire);
        if (w == nullptr) {
            break;  // places are taken in order and never given back
        }
        w(queueId);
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

// Adding the same function twice succeeds and keeps one entry. Null or a full table gives -1.
int OsQueueAddWrittenWake(OsQueueWrittenWake wake)
{
    if (wake == nullptr) {
        return -1;
    }
    for (std::atomic<OsQueueWrittenWake> &added : g_addedWakes) {
        OsQueueWrittenWake expected = nullptr;
        // A failed exchange puts the place's content into expected, which reveals a wake already
        // there. The strong form matters: a spurious failure would skip an empty place, and
        // NoteWritten would stop at that gap.
        if (added.compare_exchange_strong(expected, wake, std::memory_order_acq_rel) || expected == wake) {
            return 0;
        }
    }
    return -1;
}

} // extern "C"
