// The engine's clock and sleeper, replaceable as a whole by a test.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "aud_clock.h"

namespace {

// Serves time reads and sleeps through one replaceable callback table, falling back to the steady
// clock and real waits where the table or its callback is null. Wakeable sleeps add a counter and
// a condition variable: a caller reads the count, checks for work, then sleeps with that count, so
// a wake in between is not lost.
std::atomic<const AudClockOps *> g_ops{nullptr};

std::mutex g_wakeMu;
std::condition_variable g_wakeCv;
std::atomic<uint32_t> g_wakeCount{0};
std::atomic<uint32_t> g_wakeableSleeps{0};

}  // namespace

extern "C" uint64_t AudClockNowMs(void)
{
    const AudClockOps *ops = g_ops.load(std::memory_order_acquire);
    if (ops != nullptr && ops->nowMs != nullptr) {
        return ops->nowMs(ops->context);
    }
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

extern "C" void AudClockSleepMs(uint32_t ms)
{
    const AudClockOps *ops = g_ops.load(std::memory_order_acquire);
    if (ops != nullptr && ops->sleepMs != nullptr) {
        ops->sleepMs(ops->context, ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Only the pointer is kept, so the table must outlive its use; null restores the real clock.
extern "C" void AudClockSetSeam(const AudClockOps *ops) { g_ops.store(ops, std::memory_order_release); }

extern "C" uint64_t AudClockNowUs(void)
{
    const AudClockOps *ops = g_ops.load(std::memory_order_acquire);
    if (ops != nullptr && ops->nowMs != nullptr) {
        // Derived from the millisecond callback, so time moves in steps of 1000: 5 ms reads as
        // 5000.
        return ops->nowMs(ops->context) * 1000u;
    }
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

extern "C" uint32_t AudClockWakeCount(void) { return g_wakeCount.load(std::memory_order_acquire); }

extern "C" uint32_t AudClockSleepWakeableMs(uint32_t ms, uint32_t seenWakeCount)
{
    // Counts calls, including those that return without waiting.
    g_wakeableSleeps.fetch_add(1u, std::memory_order_relaxed);
    const AudClockOps *ops = g_ops.load(std::memory_order_acquire);
    if (ops != nullptr && ops->sleepMs != nullptr) {
        ops->sleepMs(ops->context, ms);
        // A replaced sleep reports 0 even if a wake arrived meanwhile.
        return 0u;
    }
    std::unique_lock<std::mutex> lock(g_wakeMu);
    // The count is compared before blocking: seen 4, now 5 returns 1 at once. Spurious wake-ups
    // resume the wait.
    const bool woken = g_wakeCv.wait_for(lock, std::chrono::milliseconds(ms), [seenWakeCount] {
        return g_wakeCount.load(std::memory_order_acquire) != seenWakeCount;
    });
    return woken ? 1u : 0u;
}

extern "C" void AudClockWakeSleepers(void)
{
    {
        // Under the lock: a sleeper between its look at the count and its wait cannot miss it.
        std::lock_guard<std::mutex> lock(g_wakeMu);
        g_wakeCount.fetch_add(1u, std::memory_order_acq_rel);
    }
    g_wakeCv.notify_all();
}

extern "C" uint32_t AudClockWakeableSleeps(void) { return g_wakeableSleeps.load(std::memory_order_relaxed); }
