/*
 * Keeping the control channel alive: the 10 s heartbeat with its RTCP watch, the reconnect
 * request, the reconnect handler of internal message 17 (same address, or again by projection
 * code) with its 2 s timer, and the give-up that ends the session when the tries are used up.
 *
 * The heartbeat and reconnect timers run on the timer service's thread and only send frames or
 * post messages; every try runs on the dispatcher task "dpCltProc".
 */
#include <mutex>

#include "ctrl_channel.h"
#include "https_session.h"
#include "session_links.h"
#include "share_media_seams.h"
#include "projection_client_internal.h"
#include "vyra_os_timer.h"

namespace {

/* Guards the two timer handles of the manager. */
std::mutex g_timerLock;
std::atomic<bool> g_holdTimers{false};

void KeepAliveCallback(void *)
{
    ProjectionClientHeartbeatTick();
}

void ReconnectCallback(void *)
{
    ProjectionClientReconnectExpiry();
}


void PostToDispatcher(uint32_t msgId)
{
    uint32_t ret = ProjectionClientPostRequest(msgId, 0u, nullptr, 0u, 0u);
    if (ret != 0u) {
        PC_LOGE("send msg fail: %u", ret);
    }
}

/* The device is one of the newest room devices (an OPS terminal). */
bool IsOpsDevice(void)
{
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    return h != nullptr && ProjectionHttpsIsOpsTerminal(h->terminalType.load());
}

/* Ends the session after the last try. The full form also takes down the BYOM devices and the
 * share audio. */
void GiveUp(ProjectionClientTcpGlbMngr *m, bool full)
{
    PC_LOGI(full ? "close connect: AirStatus[%u], reConnectCnt[%u]" : "close connect: AirStatus[%u], uReConnectCnt[%u]",
            m->airStatus.load(), m->reconnectCount.load());
    /* Nothing is counting any more: the next session starts from no reconnect. This comes before
     * the reports, since an application told that the session is given up may ask at once (or
     * ask to play) and must not hear that a reconnect is still counting. */
    m->reconnectCount.store(0u);
    (void)ProjectionClientNotifyShareStatus(3u, 2u);
    ProjectionClientDropWifiDirect();
    (void)ProjectionClientCloseConnect(CTRL_QUIT_REASON_CLOSE);
    if (full) {
        (void)ProjectionClientNotifyByomStatus(1u);
        ProjectionClientStopByom(m);
    }
    ProjectionClientResetDevCaps();
    PC_LOGI("reset byomDriverStatus");
}

/* One try on the same address: a new channel, the heartbeat, and 2 s for the device's 22000. */
void TcpReconnectTry(ProjectionClientTcpGlbMngr *m)
{
    (void)ProjectionClientCloseCtrlChannel();
    uint32_t ret = ProjectionClientOpenCtrlChannel();
    if (ret == 0u) {
        ret = ProjectionClientStartHeartbeat();
    }
    if (ret == 0u && m->airStatus.load() == PROJECTION_C_STATUS_MIRRORING) {
        (void)ProjectionClientSendImageCtlBoardReq(0u);
    }
    if (ret == 0u) {
        PC_LOGI("Reconnection tcp reconnect success");
    } else {
        PC_LOGE("Reconnection tcp reconnect fail: %u", ret);
    }
    (void)ProjectionClientStartReconnectTimer();
    m->bWaitReconnectAck.store(1u);
    ProjectionUpdateLocalRTPAddress();
}

uint32_t TcpReconnect(ProjectionClientTcpGlbMngr *m)
{
    const uint32_t air = m->airStatus.load();
    if (air == PROJECTION_C_STATUS_FREE) {
        PC_LOGI("AirStatus is free");
        return 0u;
    }
    PC_LOGI("AirStatus:%d, reconnectCount:%u, bWaitReconnectAck:%d", static_cast<int>(air), m->reconnectCount.load(),
            static_cast<int>(m->bWaitReconnectAck.load()));
    /* While sharing with the RTCP watch on, the media path decides, not the try count. */
    const bool rtcpWatch = m->supportRTPPriority.load() != 0u && air == PROJECTION_C_STATUS_SEND;
    const bool giveUp = rtcpWatch ? m->rtcpLost.load() != 0u : m->reconnectCount.load() >= m->reconnectLimit.load();
    if (giveUp) {
        GiveUp(m, true);
        return 0u;
    }
    if (m->bWaitReconnectAck.load() != 0u) {
        return 0u;
    }
    uint32_t count = m->reconnectCount.fetch_add(1u) + 1u;
    PC_LOGI("try tcp reconnect:%u", count);
    TcpReconnectTry(m);
    return 0u;
}

uint32_t CodeReconnect(ProjectionClientTcpGlbMngr *m)
{
    if (m->reconnectCount.load() >= CTRL_CODE_RECONNECT_LIMIT) {
        GiveUp(m, false);
        return 0u;
    }
    if (ProjectionClientHttpsSessionUp()) {
        (void)ProjectionClientCloseConnect(PROJECTION_MSG_RECONNECT);
    } else {
        PC_LOGW("Not in connection!");
    }
    uint32_t count = m->reconnectCount.fetch_add(1u) + 1u;
    PC_LOGI("App reconnect by projection code %u times", count);
    uint32_t ret = ProjectionClientReconnectByCode();
    if (ret != 0u) {
        (void)ProjectionClientStartReconnectTimer();
    }
    return ret;
}

}  // namespace

uint32_t ProjectionClientStartHeartbeat(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("get tcp param failed");
        return 1u;
    }
    {
        std::lock_guard<std::mutex> guard(g_timerLock);
        if (m->keepAliveTimer == 0u) {
            OsRelTimerHandle timer = OsCreateRelTimerM(KeepAliveCallback, OS_RELTIMER_MODE_PERIOD, __LINE__, __FILE__);
            if (timer == nullptr) {
                PC_LOGE("createreltimer keepalive fail");
                PC_LOGE("Create keepalive timer failed: 0x%x", 1u);
                return CTRL_OPEN_NO_SESSION;
            }
            PC_LOGI("create keepalive timer success");
            int32_t ret = g_holdTimers.load() ? 0 : OsStartRelTimer(timer, CTRL_HEARTBEAT_PERIOD_MS, nullptr);
            if (ret != 0) {
                PC_LOGE("StartRelTimer keepalive fail: 0x%x", static_cast<uint32_t>(ret));
                (void)OsFreeRelTimer(timer);
                PC_LOGI("Free KeepAliveTimer success");
                PC_LOGE("Create keepalive timer failed: 0x%x", 1u);
                return CTRL_OPEN_NO_SESSION;
            }
            PC_LOGI("StartRelTimer keepalive success");
            m->keepAliveTimer = reinterpret_cast<uintptr_t>(timer);
        }
    }
    /* The answer may come back before the send returns: the mark is cleared first. */
    m->heartAcked.store(0u);
    uint32_t ret = SendCtrlMessageToDev(PROJECTION_C_TCP_CLT_2_SRV_HEART, 0u, 0u, nullptr, 0u);
    if (ret != 0u) {
        PC_LOGE("SendCtrlMessageToDev[%d] send heart failed: 0x%x", static_cast<int>(PROJECTION_C_TCP_CLT_2_SRV_HEART),
                ret);
        return ret;
    }
    m->heartMissCount.store(0u);
    return 0u;
}

void ProjectionClientFreeKeepAliveTimer(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(g_timerLock);
    if (m->keepAliveTimer != 0u) {
        (void)OsFreeRelTimer(reinterpret_cast<OsRelTimerHandle>(m->keepAliveTimer));
        m->keepAliveTimer = 0u;
        PC_LOGI("Free keepalivetimer success");
    }
}

void ProjectionClientHeartbeatTick(void)
{
    const std::shared_lock<std::shared_mutex> pass = ProjectionClientTimerPass();
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        return;
    }
    const uint32_t air = m->airStatus.load();
    if (m->supportRTPPriority.load() != 0u && air == PROJECTION_C_STATUS_SEND) {
        const uint32_t packets = ProjectionClientShareRtcpPackets();
        if (packets != m->rtcpLastCount.load()) {
            m->rtcpMissCount.store(0u);
            m->rtcpLost.store(0u);
        } else {
            uint32_t miss = m->rtcpMissCount.fetch_add(1u) + 1u;
            PC_LOGW("Not receive the RTCP %u times!", miss);
            if (miss > CTRL_RTCP_MISS_LIMIT) {
                m->rtcpLost.store(1u);
            }
        }
        m->rtcpLastCount.store(packets);
    }
    if (m->established.load() == 0u) {
        PC_LOGW("The server is not connected, AirStatus:%d", static_cast<int>(air));
        return;
    }
    if (m->heartAcked.load() == 0u) {
        uint32_t miss = m->heartMissCount.fetch_add(1u) + 1u;
        PC_LOGW("Not receive the response of heart beat %u times!", miss);
        if (miss > CTRL_HEARTBEAT_MISS_LIMIT) {
            PC_LOGE("Reconnection not receive the response of heart beat %d times!",
                    static_cast<int>(CTRL_HEARTBEAT_MISS_LIMIT + 1u));
            ProjectionClientRequestReconnect(CTRL_RECONNECT_LIMIT_HEART);
            return;
        }
    }
    /* The tick runs on the timer service's thread, which every timer of the process shares: it
     * never waits for a device that has stopped reading; an unsent heartbeat goes unanswered
     * and counts as missed. The mark is cleared before the send, so that an answer coming back
     * before the send returns is kept. */
    m->heartAcked.store(0u);
    uint32_t ret = CtrlFrameSendNoWait(PROJECTION_C_TCP_CLT_2_SRV_HEART, 0u, 0u, nullptr);
    if (ret == CTRL_SEND_BUSY) {
        PC_LOGW("heart beat not sent: the control channel takes nothing now");
    } else if (ret != 0u) {
        PC_LOGE("SendCtrlMessageToDev[%d] send heart failed", static_cast<int>(PROJECTION_C_TCP_CLT_2_SRV_HEART));
    }
}

void ProjectionClientRequestReconnect(uint32_t limit)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("get tcp param failed");
        return;
    }
    m->savedAirStatus.store(m->airStatus.load());
    m->reconnectLimit.store(limit);
    m->reconnectCount.store(0u);
    if (m->sessionWanted.load() != 0u) {
        PC_LOGI("ProjectionClientNotifyReConnection");
        ProjectionClientPostReconnect();
    }
    /* A deliberate quit cancels exactly this one request. */
    m->sessionWanted.store(1u);
}

void ProjectionClientPostCloseConnect(void)
{
    PostToDispatcher(PROJECTION_MSG_CLOSE_CONNECTION);
}

void ProjectionClientPostReconnect(void)
{
    PostToDispatcher(PROJECTION_MSG_RECONNECT);
}

bool ProjectionClientIsReconnecting(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("glbMngr is null.");
        return false;
    }
    uint32_t count = m->reconnectCount.load();
    if (count != 0u) {
        PC_LOGI("App is reconnecting %u times", count);
        return true;
    }
    PC_LOGI("App is not reconnecting %u times", count);
    return false;
}

uint32_t ProjectionClientStartReconnectTimer(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        return 1u;
    }
    std::lock_guard<std::mutex> guard(g_timerLock);
    if (m->pReconnectTimer != 0u) {
        return 0u;
    }
    if (m->sessionWanted.load() == 0u) {
        m->sessionWanted.store(1u);
        PC_LOGI("StartRelTimer Reconnect stop");
        return 0u;
    }
    OsRelTimerHandle timer = OsCreateRelTimerM(ReconnectCallback, OS_RELTIMER_MODE_ONCE, __LINE__, __FILE__);
    if (timer == nullptr) {
        PC_LOGE("StartRelTimer Reconnect fail: 0x%x", 1u);
        return 1u;
    }
    PC_LOGI("create Reconnect timer success");
    int32_t ret = g_holdTimers.load() ? 0 : OsStartRelTimer(timer, CTRL_RECONNECT_WAIT_MS, nullptr);
    if (ret != 0) {
        (void)OsFreeRelTimer(timer);
        PC_LOGE("StartRelTimer Reconnect fail: 0x%x", static_cast<uint32_t>(ret));
        return 1u;
    }
    m->pReconnectTimer = reinterpret_cast<uintptr_t>(timer);
    PC_LOGI("StartRelTimer Reconnect success");
    return 0u;
}

void ProjectionClientStopReconnectTimer(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        return;
    }
    m->bWaitReconnectAck.store(0u);
    std::lock_guard<std::mutex> guard(g_timerLock);
    if (m->pReconnectTimer != 0u) {
        (void)OsFreeRelTimer(reinterpret_cast<OsRelTimerHandle>(m->pReconnectTimer));
        m->pReconnectTimer = 0u;
        PC_LOGI("Free ReconnectTimer success");
    }
}

void ProjectionClientReconnectExpiry(void)
{
    const std::shared_lock<std::shared_mutex> pass = ProjectionClientTimerPass();
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        return;
    }
    PC_LOGI("Reconnect time over");
    ProjectionClientStopReconnectTimer();
    if (m->sessionWanted.load() != 0u) {
        /* The try had no answer: the application hears that the connection is being made again
         * from the first such try on, not only when the tries are used up a minute later. */
        (void)ProjectionClientNotifyConnectionRetry(m->reconnectCount.load());
        ProjectionClientPostReconnect();
    }
    m->sessionWanted.store(1u);
}

uint32_t ProjectionClientReconnectProc(uint32_t, const uint8_t *, uint32_t)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("get tcp param failed");
        return 1u;
    }
    if (m->reconnectLimit.load() == 0u) {
        m->reconnectLimit.store(CTRL_RECONNECT_LIMIT_DEFAULT);
    }
    uint32_t ret = 0u;
    if (m->reconnectByCode.load() != 0u) {
        PC_LOGI("Reconnect by projection code.");
        if (IsOpsDevice() && ProjectionClientGetIsSupportMouseShape() != 0u) {
            PC_LOGI("Terminal is OPS close connect.");
            GiveUp(m, false);
        } else {
            ret = CodeReconnect(m);
        }
    } else {
        PC_LOGI("Reconnect by tcp socket.");
        ret = TcpReconnect(m);
    }
    PC_LOGI("ProjectionClientReConnect ret %u", ret);
    return ret;
}

uint32_t ProjectionClientOnConnectAck(const uint8_t *, uint32_t, uint32_t, uint32_t)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        return 1u;
    }
    PC_LOGI("recv server connect ack");
    ProjectionClientStopReconnectTimer();
    ProjectionClientReconnectAnswered(m);
    return 0u;
}

void ProjectionClientReconnectAnswered(ProjectionClientTcpGlbMngr *m)
{
    const uint32_t tries = m->reconnectCount.exchange(0u);
    /* Only a try whose timer ran out was reported; an answer to the first try ends the
     * reconnect before the application heard of it. */
    if (tries > 1u) {
        (void)ProjectionClientNotifyConnectionRetry(0u);
    }
}

/* ---- seams ---- */

void ProjectionClientCtrlSeamHoldTimers(bool hold)
{
    g_holdTimers.store(hold);
}

void ProjectionClientCtrlSeamHeartbeatTick(void)
{
    ProjectionClientHeartbeatTick();
}

void ProjectionClientCtrlSeamReconnectExpiry(void)
{
    ProjectionClientReconnectExpiry();
}

bool ProjectionClientCtrlSeamReconnectTimerExists(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    std::lock_guard<std::mutex> guard(g_timerLock);
    return m != nullptr && m->pReconnectTimer != 0u;
}

bool ProjectionClientCtrlSeamKeepAliveExists(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    std::lock_guard<std::mutex> guard(g_timerLock);
    return m != nullptr && m->keepAliveTimer != 0u;
}

