// The engine's clock and sleeper, replaceable as a whole by a test.
#include <atomic>
#include <chrono>
#include <thread>

#include "aud_clock.h"

namespace {

std::atomic<const AudClockOps *> g_ops{nullptr};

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

extern "C" void AudClockSetSeam(const AudClockOps *ops) { g_ops.store(ops, std::memory_order_release); }

extern "C" uint64_t AudClockNowUs(void)
{
    const AudClockOps *ops = g_ops.load(std::memory_order_acquire);
    if (ops != nullptr && ops->nowMs != nullptr) {
        return ops->nowMs(ops->context) * 1000u;
    }
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}
