// The real clocks: monotonic for everything that measures, the wall clock only for stamps.
#include "codec_clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// The steady clock's zero point is arbitrary, so only differences between two readings mean
// anything.
uint64_t RealMonotonicNs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// The division truncates: 1999999 ns reads as 1 ms.
uint64_t RealMonotonicMs()
{
    return RealMonotonicNs() / 1000000u;
}

// This clock can jump either way when the system time is set, so its differences are not
// durations.
uint64_t RealSystemMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
}

void RealSleepMs(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

const CodecClock kRealClock = {RealMonotonicNs, RealMonotonicMs, RealSystemMs, RealSleepMs};
std::atomic<const CodecClock *> g_clock{&kRealClock};

} // namespace

const CodecClock &CodecClockGet()
{
    return *g_clock.load(std::memory_order_acquire);
}

// Null restores the real clock. Only the pointer is kept, so the table must outlive its use.
void CodecClockSeamSet(const CodecClock *clock)
{
    g_clock.store(clock != nullptr ? clock : &kRealClock, std::memory_order_release);
}
