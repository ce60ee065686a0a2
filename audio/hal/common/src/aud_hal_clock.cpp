// The clock and sleeper of the HAL common code, with the seam tests use.
#include "aud_hal_clock.h"

#include <time.h>

#include <atomic>

namespace {

int64_t SystemMonotonicNs()
{
    // Both fields start at zero, so a clock that can't be read gives 0.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The cast keeps the product in 64 bits: 2 s and 5 ns give 2000000005.
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void SystemSleepUs(uint32_t us)
{
    timespec ts{static_cast<time_t>(us / 1000000u), static_cast<long>(us % 1000000u) * 1000L};
    // An interrupted nanosleep writes the time left into ts, so the retry waits only for the rest.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

std::atomic<int64_t (*)()> g_now{SystemMonotonicNs};
std::atomic<void (*)(uint32_t)> g_sleep{SystemSleepUs};

}  // namespace

extern "C" int64_t AudHalMonotonicNs(void)
{
    return g_now.load(std::memory_order_acquire)();
}

extern "C" void AudHalSleepUs(uint32_t us)
{
    g_sleep.load(std::memory_order_acquire)(us);
}

extern "C" void AudHalSleepMs(uint32_t ms)
{
    AudHalSleepUs(ms * 1000u);
}

extern "C" void AudHalSleepUntilNs(int64_t deadlineNs)
{
    int64_t now = AudHalMonotonicNs();
    if (deadlineNs > now) {
        // Rounded up so as not to wake before the deadline: 1500 ns left gives 2 us.
        int64_t us = (deadlineNs - now + 999) / 1000;
        AudHalSleepUs(static_cast<uint32_t>(us > 0xFFFFFFFFLL ? 0xFFFFFFFFLL : us));
    }
}

extern "C" void AudHalPacePeriod(AudHalPace *pace, int64_t periodNs)
{
    if (pace == nullptr || periodNs <= 0) {
        return;
    }
    if (pace->started == 0) {
        pace->started = 1;
        pace->deadlineNs = AudHalMonotonicNs();
    }
    // Counted from the last deadline rather than from now, so that small delays do not add up:
    // with 10 ms periods, waking at 10.2 still aims at 20.
    pace->deadlineNs += periodNs;
    AudHalSleepUntilNs(pace->deadlineNs);
    const int64_t now = AudHalMonotonicNs();
    if (now - pace->deadlineNs > 3 * periodNs) {
        pace->deadlineNs = now;  // a long stall is not caught up
    }
}

extern "C" void AudHalSetClockSeam(const AudHalClockSeam *seam)
{
    // A null seam, or a null member, puts the system function back.
    g_now.store((seam != nullptr && seam->monotonicNs != nullptr) ? seam->monotonicNs : SystemMonotonicNs,
                std::memory_order_release);
    g_sleep.store((seam != nullptr && seam->sleepUs != nullptr) ? seam->sleepUs : SystemSleepUs,
                  std::memory_order_release);
}
