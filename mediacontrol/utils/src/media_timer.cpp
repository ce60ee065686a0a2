/*
 * Gives the time of day as text, the system run time, and the stopping and waiting of a timer
 * thread. Stop and StopLoop clear a shared running flag that WaitInterval polls between short
 * sleeps. Clock and sleep are called through atomic pointers, which tests can swap.
 */
#include "media_timer.h"

#include "media_timer_internal.h"
#include "vyra_os_time.h"

namespace {

constexpr int kSliceMs = 10;

void OsNow(OsTimeEx *t)
{
    OsGetTimeEx(t);
}

std::atomic<MediaTimeExSeam> g_timeEx{OsNow};

void RealSleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::atomic<MediaTimerSleepSeam> g_sleep{RealSleep};

} // namespace

void MediaTimeExSetForTest(MediaTimeExSeam seam)
{
    g_timeEx.store(seam == nullptr ? OsNow : seam);
}

void MediaTimerSleepSetForTest(MediaTimerSleepSeam seam)
{
    g_sleep.store(seam == nullptr ? RealSleep : seam);
}

std::string MediaSystemTime::GetLocalString()
{
    OsTimeEx t{};
    g_timeEx.load()(&t);
    // The parts are not padded: five past nine gives "9:5:0:0".
    return std::to_string(t.tm_hour) + ":" + std::to_string(t.tm_min) + ":" + std::to_string(t.tm_sec) + ":" +
           std::to_string(t.tm_msec);
}

uint32_t MediaSystemTime::GetPassedTimeSec()
{
    return static_cast<uint32_t>(OsGetSysRunTimeSec());
}

uint32_t MediaSystemTime::GetPassedTimeMs()
{
    return OsGetSysRunTime();
}

MediaTimer::~MediaTimer()
{
    Stop();
}

void MediaTimer::Stop()
{
    running_.store(false);
    if (thread_.joinable()) {
        thread_.join();
    }
}

// Does not join, so the timer's own thread may call it; Stop there would join itself.
void MediaTimer::StopLoop()
{
    running_.store(false);
}

bool MediaTimer::IsRunning() const
{
    return running_.load();
}

// Sleeps in slices so that a stop is noticed within one: 25 ms is waited as 10, 10 and 5. An
// interval of zero or less returns true without reading the flag.
bool MediaTimer::WaitInterval(int intervalMs) const
{
    int left = intervalMs;
    while (left > 0) {
        const int slice = left < kSliceMs ? left : kSliceMs;
        g_sleep.load()(slice);
        left -= slice;
        if (!running_.load()) {
            return false;
        }
    }
    return true;
}
