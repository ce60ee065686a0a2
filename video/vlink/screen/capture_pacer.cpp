/*
 * Calls a tick at a wanted rate until a flag is cleared, sleeping between deadlines. After a
 * normal tick the deadline base moves on by one interval rather than to the current time, so sleep
 * errors do not add up and late ticks are caught up. A zero rate at the start ends the loop at
 * once, while a later zero keeps the last rate.
 */
#include "capture_pacer.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "vlink_clock.h"
#include "vlink_log.h"

namespace {

struct Interval {
    uint64_t ns = 0;
    double fraction = 0;
};

Interval IntervalOf(uint32_t rate)
{
    Interval i;
    // The rate must not be zero. At 30 a second this gives 33333333 ns and a fraction of 1/3,
    // which the loop makes up as one extra nanosecond every three ticks.
    i.ns = 1000000000ULL / rate;
    i.fraction = static_cast<double>(1000000000ULL % rate) / rate;
    return i;
}

// Time since the deadline base; negative while the base (moved by the carried nanosecond) lies
// just ahead of the clock.
int64_t SinceBase(uint64_t base)
{
    return static_cast<int64_t>(VlinkNowNs() - base);
}

constexpr uint64_t kLongestSleepMs = 100;

}  // namespace

void VlinkRunPacedLoop(const std::atomic<uint8_t> &running, const std::function<uint32_t()> &rate,
                       const std::function<void()> &tick)
{
    VlinkRunPacedLoopWaiting(running, rate, [&tick] {
        tick();
        return false;
    });
}

void VlinkRunPacedLoopWaiting(const std::atomic<uint8_t> &running, const std::function<uint32_t()> &rate,
                              const std::function<bool()> &tick)
{
    uint32_t current = rate();
    if (current == 0) {
        return;
    }
    Interval interval = IntervalOf(current);
    double carried = interval.fraction;
    // One interval back, so the first tick is due at once.
    uint64_t base = VlinkNowNs() - interval.ns;
    while (running.load() != 0) {
        // One sleep to the tick (whole milliseconds rounded up, so never early), in pieces of at
        // most kLongestSleepMs so that a stop is seen soon at low rates.
        const int64_t leftNs = static_cast<int64_t>(interval.ns) - SinceBase(base);
        if (leftNs > 0) {
            const uint64_t ms = (static_cast<uint64_t>(leftNs) + 999999u) / 1000000u;
            VlinkSleepMs(static_cast<uint32_t>(std::min<uint64_t>(ms, kLongestSleepMs)));
            continue;
        }
        if (tick()) {
            // The next tick is due immediately, so a tick that returns true has to do the waiting
            // itself.
            base = VlinkNowNs() - interval.ns;
            carried = interval.fraction;
        } else {
            carried += interval.fraction;
            base += interval.ns;
            if (carried > 1) {
                base += 1;
                carried -= 1;
            }
        }
        const uint32_t next = rate();
        if (next != 0 && next != current) {
            current = next;
            interval = IntervalOf(current);
            VLINK_INFO("framerate change, intervalNs [%llu] leftInterval [%lf]",
                       static_cast<unsigned long long>(interval.ns), interval.fraction);
        }
    }
}

void VlinkRaiseCaptureThreadPriority()
{
    static std::atomic<bool> refused{false};
    if (refused.load()) {
        return;
    }
    const pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
    // On Linux this changes the one thread, but a refusal is remembered for the whole process:
    // later calls return early and the message is logged once.
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), -10) != 0 && !refused.exchange(true)) {
        VLINK_INFO("capture thread keeps its priority (not allowed to raise it)");
    }
}
