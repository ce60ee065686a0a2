/*
 * The two timers that watch the authentication of the HTTPS session: the verification timer
 * (10 s from the password request to the device's certificate answer) and the poll of the
 * authentication result (every 500 ms, at most 21 queries). A tick or an expiry runs under the
 * timer pass, so a teardown that retires the records waits for one already running.
 */
#include "https_session.h"

#include <cstdint>
#include <mutex>

#include "projection_client_internal.h"
#include "session_links.h"
#include "vyra_os_timer.h"

namespace {

// Guards the two timer handles in the record, where 0 means "no timer". It is not recursive, so
// the functions below that take it must not be called with it held.
std::mutex g_timerLock;
// Queries sent by the current poll; reset when a new poll timer is created.
std::atomic<uint32_t> g_authQueries{0};
std::atomic<bool> g_holdTimers{false};

// Forwards to the function the tests call, so a real expiry and a simulated one run the same code.
void VerifyTimerCallback(void *)
{
    ProjectionHttpsSeamVerifyExpiry();
}

void AuthTimerCallback(void *)
{
    ProjectionHttpsSeamAuthTick();
}

}  // namespace

// The handle is created once and kept: a later call skips the creation and starts the same timer
// again.
uint32_t ProjectionHttpsStartVerifyTimer(HttpsClientGlbMngr *m)
{
    std::lock_guard<std::mutex> guard(g_timerLock);
    if (m->verifyTimer == 0u) {
        OsRelTimerHandle t = OsCreateRelTimerM(VerifyTimerCallback, OS_RELTIMER_MODE_ONCE, __LINE__, __FILE__);
        if (t == nullptr) {
            PC_LOGE("createreltimer verify fail");
            return 1u;
        }
        m->verifyTimer = reinterpret_cast<uintptr_t>(t);
        PC_LOGI("create reltimer verify success");
    }
    // The handle stays set although nothing is armed, so the timer counts as existing for the
    // tests.
    if (g_holdTimers.load()) {
        return 0u;
    }
    const int32_t ret = OsStartRelTimer(reinterpret_cast<OsRelTimerHandle>(m->verifyTimer), HTTPS_VERIFY_TIMER_MS,
                                        nullptr);
    if (ret != 0) {
        PC_LOGE("StartRelTimer verify fail: 0x%x", static_cast<uint32_t>(ret));
        (void)OsFreeRelTimer(reinterpret_cast<OsRelTimerHandle>(m->verifyTimer));
        // Zeroed after the free, so the next start creates a new timer instead of using a freed
        // handle.
        m->verifyTimer = 0u;
        PC_LOGI("Free VerifyTimer success");
        return 1u;
    }
    PC_LOGI("StartRelTimer verify success");
    return 0u;
}

uint32_t ProjectionHttpsStartAuthTimer(HttpsClientGlbMngr *m)
{
    std::lock_guard<std::mutex> guard(g_timerLock);
    // A running poll keeps its query count; resetting it here would let repeated calls push the
    // limit back for ever.
    if (m->authResultTimer != 0u) {
        return 0u;
    }
    // Reset before the timer exists, so the first tick cannot see the count of an earlier poll.
    g_authQueries.store(0u);
    OsRelTimerHandle t = OsCreateRelTimerM(AuthTimerCallback, OS_RELTIMER_MODE_PERIOD, __LINE__, __FILE__);
    if (t == nullptr) {
        PC_LOGE("create reltimer AuthResultTimer fail");
        return 1u;
    }
    m->authResultTimer = reinterpret_cast<uintptr_t>(t);
    if (!g_holdTimers.load()) {
        const int32_t ret = OsStartRelTimer(t, HTTPS_AUTH_TIMER_MS, nullptr);
        if (ret != 0) {
            PC_LOGE("StartRelTimer AuthResultTimer fail: 0x%x", static_cast<uint32_t>(ret));
            (void)OsFreeRelTimer(t);
            m->authResultTimer = 0u;
            PC_LOGI("Free AuthResultTimer success");
            return 1u;
        }
    }
    PC_LOGI("StartRelTimer AuthResultTimer success");
    PC_LOGI("AuthResultTimer is start");
    return 0u;
}

bool ProjectionHttpsAuthTimerRunning(HttpsClientGlbMngr *m)
{
    std::lock_guard<std::mutex> guard(g_timerLock);
    return m->authResultTimer != 0u;
}

// Does nothing when no timer exists, so the tick, the teardown and other callers may each call it.
void ProjectionHttpsFreeAuthTimer(void)
{
    HttpsClientGlbMngr *m = ProjectionClientGetHttpsClientGlbMngr();
    if (m == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(g_timerLock);
    if (m->authResultTimer != 0u) {
        PC_LOGI("Free AuthResult timer");
        const int32_t ret = OsFreeRelTimer(reinterpret_cast<OsRelTimerHandle>(m->authResultTimer));
        if (ret != 0) {
            PC_LOGE("OsFreeRelTimer AuthResult timer fail: %d", static_cast<int>(ret));
        }
        // The handle is dropped even if the free failed: it is not tried again, and a new poll can
        // start.
        m->authResultTimer = 0u;
    }
}

void ProjectionHttpsFreeVerifyTimer(void)
{
    HttpsClientGlbMngr *m = ProjectionClientGetHttpsClientGlbMngr();
    if (m == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(g_timerLock);
    if (m->verifyTimer != 0u) {
        PC_LOGI("OsFreeRelTimer verify timer");
        const int32_t ret = OsFreeRelTimer(reinterpret_cast<OsRelTimerHandle>(m->verifyTimer));
        if (ret != 0) {
            PC_LOGE("OsFreeRelTimer verify timer fail: %d", static_cast<int>(ret));
        }
        m->verifyTimer = 0u;
    }
}

// Runs once per start, as the timer is a one-shot. The handle is not released here; that is left
// to ProjectionHttpsFreeVerifyTimer.
void ProjectionHttpsSeamVerifyExpiry(void)
{
    const std::shared_lock<std::shared_mutex> pass = ProjectionClientTimerPass();
    PC_LOGE("verify overtime.");
    ProjectionClientPostCloseConnect();
    (void)ProjectionClientNotifyErrorStatus(1u);
    ProjectionClientDropWifiDirect();
}

// One step of the poll: send a query, skip while one is outstanding, or give up. With no skipped
// ticks, ticks 1 to 21 send queries and tick 22 gives up, about 11 s after the start (22 x 500
// ms). Each skipped tick adds 500 ms.
void ProjectionHttpsSeamAuthTick(void)
{
    const std::shared_lock<std::shared_mutex> pass = ProjectionClientTimerPass();
    HttpsClientGlbMngr *m = ProjectionClientGetHttpsClientGlbMngr();
    // A tick may already be under way when an answer frees the timer; this check stops it from
    // sending another query or reporting a timeout.
    if (m == nullptr || !ProjectionHttpsAuthTimerRunning(m)) {
        return;
    }
    if (g_authQueries.load() < HTTPS_AUTH_QUERY_LIMIT) {
        if (ProjectionHttpsQueryOutstanding()) {
            return;  /* the outstanding query's answer comes first; this tick does not count */
        }
        // Counted before sending, and the result is ignored, so queries that fail to go out also
        // use up the limit and the poll still ends.
        g_authQueries.fetch_add(1u);
        (void)ProjectionHttpsQueryAuthResult(0u);
        return;
    }
    // Freed first, so later ticks find no timer and the timeout is handled once. g_timerLock is
    // not held at this point, as ProjectionHttpsAuthTimerRunning has already released it.
    ProjectionHttpsFreeAuthTimer();
    ProjectionClientPostCloseConnect();
    PC_LOGE("auth timer out proc");
    ProjectionClientTcpGlbMngr *tcp = ProjectionClientGetTcpClientGlbMngr();
    // A set reconnectByCodeNotify suppresses the error notice and the Wi-Fi Direct drop, but not
    // the close posted above. With no TCP record there is no flag to read, and the notice is sent.
    if (tcp == nullptr || tcp->reconnectByCodeNotify.load() == 0u) {
        (void)ProjectionClientNotifyErrorStatus(16u);
        ProjectionClientDropWifiDirect();
    }
    if (tcp != nullptr) {
        // Cleared after use, so the flag silences this timeout and not the next one.
        tcp->reconnectByCodeNotify.store(0u);
    }
}

// Read only when a timer is started; one that is already armed keeps running.
void ProjectionHttpsSeamHoldTimers(bool hold)
{
    g_holdTimers.store(hold);
}

bool ProjectionHttpsSeamAuthTimerExists(void)
{
    HttpsClientGlbMngr *m = ProjectionClientGetHttpsClientGlbMngr();
    return m != nullptr && ProjectionHttpsAuthTimerRunning(m);
}

// Reads the handle under g_timerLock itself, while the poll's counterpart leaves the locking to
// ProjectionHttpsAuthTimerRunning.
bool ProjectionHttpsSeamVerifyTimerExists(void)
{
    HttpsClientGlbMngr *m = ProjectionClientGetHttpsClientGlbMngr();
    std::lock_guard<std::mutex> guard(g_timerLock);
    return m != nullptr && m->verifyTimer != 0u;
}
