/*
 * The two periodic timers of the share: the real-time frame report (every 500 ms the
 * application's report callback) and the screen size watch (every 300 ms; a changed screen size
 * while sharing re-derives the running encoder and tells the application). Both run on the OS
 * timer thread and hold a timer pass while they read the session's records.
 */
#include <mutex>

#include "projection_client_capture.h"
#include "projection_client_capture_stream.h"
#include "projection_client_internal.h"
#include "projection_client_monitor.h"
#include "session_links.h"
#include "share_media_seams.h"
#include "vyra_os_timer.h"

namespace {

// Creates, starts and frees two OS timers whose handles sit in one shared record, and runs their
// ticks. Each timer callback takes a timer pass and then calls a public tick function, which
// checks the session block before it does anything. The start functions create a handle only when
// none is stored, and a failed start frees it again. A screen tick compares the current size with
// the one stored by the tick before, and only a difference during sending reaches the media
// channel and then the application. Stopping the report timer also closes the media channel.
constexpr uint32_t kRealtimePeriodMs = 500u;
constexpr uint32_t kScreenSizePeriodMs = 300u;

// The mutex guards both handles and the screen watch's memory, since start and stop calls can run
// while a tick is on the timer thread.
struct ShareTimers {
    std::mutex lock;
    OsRelTimerHandle realtime = nullptr;
    OsRelTimerHandle screenSize = nullptr;
    /* what the screen watch saw last */
    bool seen = false;
    // Holds meaningful values only while seen is true; stopping the watch clears the flag and
    // leaves the old numbers here.
    ScreenSizeRecord last{};
};

ShareTimers &Timers()
{
    // Allocated once and never deleted, so a tick that fires during process exit still finds a
    // live mutex.
    static ShareTimers *t = new ShareTimers;
    return *t;
}

void RealtimeFired(void *)
{
    // The pass is a shared lock held until the function returns, so it covers the whole tick, the
    // application's callback included.
    const std::shared_lock<std::shared_mutex> pass = ProjectionClientTimerPass();
    ProjectionClientRealtimeFrameTick();
}

void ScreenSizeFired(void *)
{
    const std::shared_lock<std::shared_mutex> pass = ProjectionClientTimerPass();
    ProjectionClientScreenSizeTick();
}

}  // namespace

// Returns 0 on success and 1 on failure. A repeated call keeps the existing handle and starts it
// again with the same period.
uint32_t ProjectionClientStartRealtimeFrameTimer(void)
{
    std::lock_guard<std::mutex> guard(Timers().lock);
    if (Timers().realtime == nullptr) {
        Timers().realtime = OsCreateRelTimerM(RealtimeFired, OS_RELTIMER_MODE_PERIOD, __LINE__, __FILE__);
        if (Timers().realtime == nullptr) {
            PC_LOGE("createreltimer RealFrameRateTimer fail");
            return 1u;
        }
        PC_LOGI("create RealFrameRateTimer timer success");
    }
    const int32_t ret = OsStartRelTimer(Timers().realtime, kRealtimePeriodMs, nullptr);
    if (ret != 0) {
        PC_LOGE("StartRelTimer RealFrameRateTimer fail: %#x", static_cast<uint32_t>(ret));
        (void)OsFreeRelTimer(Timers().realtime);
        // Clearing the handle makes the next start create a new timer instead of reusing the freed
        // one.
        Timers().realtime = nullptr;
        return 1u;
    }
    PC_LOGI("StartRelTimer RealFrameRateTimer success");
    return 0u;
}

void ProjectionClientRealtimeFrameTick(void)
{
    if (ProjectionClientGetAirBasicBlock() == nullptr) {
        PC_LOGE("pstAirBasic is null.");
        return;
    }
    const ProjectionRealTimeReportCallback report = ProjectionClientRealTimeReportCallback();
    if (report == nullptr) {
        PC_LOGE("realTimeReportCallBack is null.");
        return;
    }
    // The timers' mutex is not held here, so the callback does not run inside the lock that start
    // and free take.
    report();
}

namespace {

/* Frees the real-time frame timer with the texts of the caller. */
void FreeRealtimeTimer(const char *failText, const char *doneText)
{
    std::lock_guard<std::mutex> guard(Timers().lock);
    if (Timers().realtime == nullptr) {
        return;
    }
    const int32_t ret = OsFreeRelTimer(Timers().realtime);
    if (ret != 0) {
        PC_LOGE(failText, static_cast<int>(ret));
    }
    PC_LOGI("%s", doneText);
    // The handle is dropped even when the free call reports an error, so a later start creates a
    // new timer.
    Timers().realtime = nullptr;
}

}  // namespace

void ProjectionClientFreeFrameRateTimer(void)
{
    FreeRealtimeTimer("OsFreeRelTimer FrameRateTimer fail: %d", "Free FrameRateTimer success");
}

// Without the global configuration it returns 18 and stops nothing. Otherwise the timer goes
// first, then the media channel, then the display stream if the extended screen is in use; the
// result is that of the channel close alone.
uint32_t ProjectionClientStopRealtimeFrameTimer(void)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("ProjectionClientGetGlbCfg failure!");
        return 18u;
    }
    FreeRealtimeTimer("OsFreeRelTimer pRealFrameRateTimer fail: %d", "Free pRealFrameRateTimer success");
    const uint32_t ret = CloseMediaChannel();
    if (ProjectionClientGetDisplayScreenId() == SCREEN_ID_EXTENDED) {
        ProjectionClientFreeDisplayStream();
    }
    return ret;
}

uint32_t ProjectionClientStartScreenSizeTimer(void)
{
    std::lock_guard<std::mutex> guard(Timers().lock);
    if (Timers().screenSize == nullptr) {
        Timers().screenSize = OsCreateRelTimerM(ScreenSizeFired, OS_RELTIMER_MODE_PERIOD, __LINE__, __FILE__);
        if (Timers().screenSize == nullptr) {
            PC_LOGE("OsCreateRelTimer pScrnSizeTimer failed");
            return 1u;
        }
        PC_LOGI("create screenSizeTimer success");
    }
    const int32_t ret = OsStartRelTimer(Timers().screenSize, kScreenSizePeriodMs, nullptr);
    if (ret != 0) {
        PC_LOGE("Start screenSizeTimer fail: %#x", static_cast<uint32_t>(ret));
        (void)OsFreeRelTimer(Timers().screenSize);
        Timers().screenSize = nullptr;
        return 1u;
    }
    PC_LOGI("Start screenSizeTimer success");
    return 0u;
}

void ProjectionClientStopScreenSizeTimer(void)
{
    std::lock_guard<std::mutex> guard(Timers().lock);
    if (Timers().screenSize == nullptr) {
        return;
    }
    const int32_t ret = OsFreeRelTimer(Timers().screenSize);
    if (ret != 0) {
        PC_LOGE("OsFreeRelTimer pScrnSizeTimer fail: %#x", static_cast<uint32_t>(ret));
    }
    Timers().screenSize = nullptr;
    // Makes the first tick after a restart count as a change, even if the size is the same as
    // before.
    Timers().seen = false;
    PC_LOGI("Free screen size timer success");
}

void ProjectionClientScreenSizeTick(void)
{
    if (ProjectionClientGetAirBasicBlock() == nullptr) {
        PC_LOGE("pstAirBasic null");
        return;
    }
    ScreenSizeRecord now{};
    (void)ProjectionClientGetScreenSize(&now);
    {
        // This scope ends before the channel update and the callback, so neither runs under the
        // timers' mutex.
        std::lock_guard<std::mutex> guard(Timers().lock);
        ScreenSizeRecord &last = Timers().last;
        if (Timers().seen && now.currentScreenId != last.currentScreenId) {
            PC_LOGI("screen change from %u to %u.", last.currentScreenId, now.currentScreenId);
        }
        last.currentScreenId = now.currentScreenId;
        /* Only the size and the rate count: a new screen id of the same size is no change. */
        const bool same = Timers().seen && now.currentWidth == last.currentWidth &&
                          now.currentHeight == last.currentHeight && now.frameRate == last.frameRate;
        // The record is updated before the status check. Going from 1920x1080 to 2560x1440 gives
        // one tick with same false; the next tick finds equal values and returns.
        Timers().seen = true;
        last.currentWidth = now.currentWidth;
        last.currentHeight = now.currentHeight;
        last.frameRate = now.frameRate;
        if (same) {
            return;
        }
    }
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("get tcp param fail");
        return;
    }
    // A change seen in any other status is already stored by now, so it does not come up again
    // when sending begins.
    if (GetAirStatus() != PROJECTION_C_STATUS_SEND) {
        return;
    }
    PC_LOGI("screen update size");
    const uint32_t ret = ProjectionClientUpdateMediaChannel(m->mediaHandle.load(), m->confState.load());
    if (ret != 0u) {
        PC_LOGE("AirCM_UpdateEncResolution err:%u", ret);
        // The application hears of a new size only after the channel update has succeeded.
        return;
    }
    const CorvalinkScreenSizeCallback notify = ProjectionClientScreenSizeNotifyCallback();
    if (notify == nullptr) {
        PC_LOGE("screenSizeNotifyCallBack is null.");
        return;
    }
    notify(1u);
}
