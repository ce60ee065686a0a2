/*
 * Sends each time, sleep and system-kind query through one atomic table pointer, so a test can
 * swap all three at once while other threads keep calling.
 */
#include "vlink_clock.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "vyra_video_adapt_common.h"

namespace {

void RealSleepMs(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

const VlinkClockSeam kRealClock = {OsVLinkGetTimestampNs, RealSleepMs, CommGetSystemOs};
std::atomic<const VlinkClockSeam *> g_clock{&kRealClock};

} // namespace

uint64_t VlinkNowNs()
{
    return g_clock.load()->nowNs();
}

uint64_t VlinkNowMs()
{
    // Whole milliseconds, rounded down: 1999999 ns gives 1.
    return VlinkNowNs() / 1000000u;
}

void VlinkSleepMs(uint32_t ms)
{
    g_clock.load()->sleepMs(ms);
}

int VlinkSystemOs()
{
    return g_clock.load()->systemOs();
}

void VlinkSeamSetClock(const VlinkClockSeam *seam)
{
    g_clock.store(seam != nullptr ? seam : &kRealClock);
}
