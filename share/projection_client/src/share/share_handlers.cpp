/*
 * Capability negotiation with the room device and the start and stop of sharing: the requests of
 * the application (play, stop, mouse shape), the share time-out, and the registration of the
 * device messages of both.
 */
#include <cstring>
#include <mutex>

#include "projection_client_internal.h"
#include "session_links.h"
#include "share_internal.h"
#include "share_media_seams.h"
#include "vyra_os_timer.h"

namespace {

constexpr uint32_t kShareTimeoutMs = 3000u;
constexpr uint32_t kTokenAlreadySharing = 2002u;
constexpr uint32_t kErrorProjectionNotPermitted = 41u;
constexpr uint32_t kProjectionTypeNeedsPermission = 1u;
constexpr uint32_t kMouseShapeOwnStream1 = 252u;
constexpr uint32_t kMouseShapeOwnStream2 = 253u;
constexpr uint32_t kServerFeatureMouseStream = 0x2u;
constexpr uint32_t kShareStoppedBroadcast = 65617u;

/* The timer handle is shared by the dispatcher (play), the reader thread (31002, 21010) and the
 * timer thread (expiry). */
std::mutex g_timerLock;

void OnShareTimeout(void *)
{
    const std::shared_lock<std::shared_mutex> pass = ProjectionClientTimerPass();
    (void)ShareTimeoutExpired();
}

/* Frees the timer under the lock; true when one ran. */
bool FreeTimerLocked(ProjectionClientTcpGlbMngr *m)
{
    if (m->shareTimeoutTimer == 0u) {
        return false;
    }
    (void)OsFreeRelTimer(reinterpret_cast<OsRelTimerHandle>(m->shareTimeoutTimer));
    m->shareTimeoutTimer = 0u;
    PC_LOGI("App frees shareTimeoutTimer timer success");
    return true;
}

}  // namespace

void ShareStartTimeoutTimer(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(g_timerLock);
    if (m->shareTimeoutTimer == 0u) {
        OsRelTimerHandle timer = OsCreateRelTimerM(OnShareTimeout, OS_RELTIMER_MODE_ONCE, __LINE__, __FILE__);
        if (timer == nullptr) {
            PC_LOGE("create shareTimeoutTimer failed.");
        } else {
            PC_LOGI("create shareTimeoutTimer success");
            int32_t ret = OsStartRelTimer(timer, kShareTimeoutMs, nullptr);
            if (ret != 0) {
                PC_LOGE("App starts shareTimeoutTimer failed: 0x%x", static_cast<unsigned>(ret));
                (void)OsFreeRelTimer(timer);
            } else {
                PC_LOGI("start shareTimeoutTimer success");
                m->shareTimeoutTimer = reinterpret_cast<uintptr_t>(timer);
            }
        }
    }
    PC_LOGI("shareTimeoutTimer is running.");
}

bool ShareTimeoutExpireForTest(void)
{
    return ShareTimeoutExpired();
}

bool ShareTimeoutExpired(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(g_timerLock);
        /* A token answer that freed the timer first has won: no late bad-network report. */
        if (m->shareTimeoutTimer == 0u) {
            return false;
        }
        PC_LOGI("shareTimeoutTimer timeout.");
        (void)FreeTimerLocked(m);
    }
    (void)ProjectionClientNotifyPlayBadNetwork();
    return true;
}

void ProjectionClientFreeShareTimeoutTimer(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(g_timerLock);
    (void)FreeTimerLocked(m);
}

uint32_t ProjectionClientPlayProc(uint32_t, const uint8_t *, uint32_t)
{
    PC_LOGI("StartPlayProcess");
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("ProjectionClientGetTcpClientGlbMngr fail");
        return 1u;
    }
    const uint32_t reconnects = m->reconnectCount.load();
    if (reconnects != 0u) {
        PC_LOGI("App is reconnecting %u times", reconnects);
        (void)ProjectionClientNotifyPlayWhenReconnect();
        return 0u;
    }
    PC_LOGI("App is not reconnecting %u times", reconnects);
    const uint32_t status = GetAirStatus();
    if (status == PROJECTION_C_STATUS_MIRRORING) {
        (void)ProjectionClientNotifyStartPlayButMirroring();
        return 0u;
    }
    const uint32_t type = m->projectionControlType.load();
    const uint32_t authed = m->isProjectionAuthed.load();
    PC_LOGI("type %d, auth %d", static_cast<int>(type), static_cast<int>(authed));
    if (type == kProjectionTypeNeedsPermission && authed == 0u) {
        (void)ProjectionClientNotifyErrorStatus(kErrorProjectionNotPermitted);
    }
    if (status == PROJECTION_C_STATUS_SEND) {
        (void)ProjectionClientNotifyTokenResult(kTokenAlreadySharing);
    } else if (status == PROJECTION_C_STATUS_FREE) {
        PC_LOGE("forbiden send token request, status: %d", static_cast<int>(status));
        PC_LOGE("StartPlayProcess ERROR.");
        (void)ProjectionClientNotifyPlayBadNetwork();
        return 0u;
    } else {
        SetAirStatus(PROJECTION_C_STATUS_VERIFYING);
        ProjectionClientReverseCtrlStart();
        PC_LOGI("start play success");
    }
    ShareStartTimeoutTimer();
    uint32_t ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_AUX_TOKEN_REQ, 0u, 0u, nullptr);
    if (ret != 0u) {
        PC_LOGE("ProjectionClientSentTlsCtrlMessage[%d] dev stop share data fail", static_cast<int>(ret));
    }
    return ret;
}

uint32_t ProjectionClientStopProc(uint32_t, const uint8_t *, uint32_t)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("ProjectionClientGetTcpClientGlbMngr fail");
        return 1u;
    }
    m->shareDataSubmitted.store(0u);
    m->submitSent.store(0u);
    // Nothing of the share goes on once it stops: its real-time report ends with its channel.
    ProjectionClientFreeFrameRateTimer();
    uint32_t ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_STOP_AUX, 0u, 0u, nullptr);
    if (ret != 0u) {
        PC_LOGE("ProjectionClientSentTlsCtrlMessage[%d] dev stop share data fail", static_cast<int>(ret));
    }
    const uint32_t status = GetAirStatus();
    if (status != PROJECTION_C_STATUS_SEND) {
        PC_LOGE("forbiden send token request, status: %d", static_cast<int>(status));
        (void)ProjectionClientCloseMediaChannel();
        return 1u;
    }
    if (ProjectionClientIsByomUsable() != 0u) {
        PC_LOGI("deactive speaker");
        (void)ProjectionClientActiveByomAudioShare(0u);
    }
    ProjectionClientReverseCtrlStop();
    (void)ProjectionClientCloseMediaChannel();
    (void)ProjectionClientNotifyStopPlay();
    SetAirStatus(PROJECTION_C_STATUS_CONNECT);
    (void)ProjectionClientNotifySubscriber(kShareStoppedBroadcast, nullptr, 0u);
    PC_LOGI("stop play success");
    return 0u;
}

uint32_t ProjectionClientMouseShapeProc(uint32_t, const uint8_t *body, uint32_t len)
{
    uint32_t shape = 0u;
    if (body == nullptr || len != sizeof(shape)) {
        PC_LOGE("ProjectionClientUpdateMouseShape body len %u", len);
        return 1u;
    }
    std::memcpy(&shape, body, sizeof(shape));
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    const uint32_t feature = m != nullptr ? m->serverFeature.load() : 0u;
    if ((shape == kMouseShapeOwnStream1 || shape == kMouseShapeOwnStream2) && (feature & kServerFeatureMouseStream) == 0u) {
        PC_LOGE("ProjectionClientUpdateMouseShape:%u,%u", 0u, shape);
        return 1u;
    }
    PC_LOGI("ProjectionClientUpdateMouseShape:%u", shape);
    return ProjectionClientSetMouseShape(shape);
}

void ProjectionClientRegisterShareHandlers(void)
{
    static const struct {
        uint16_t id;
        CtrlMsgHandler handler;
    } kHandlers[] = {
        {PROJECTION_C_TCP_SRV_2_CLT_CONNECT, CapsOnConnectResult},
        {PROJECTION_C_TCP_SRV_2_CLT_RSP_VERSION_INFO, CapsOnVersionInfo},
        {PROJECTION_C_TCP_SRV_2_CLT_MEDIA_CAPS_RESULT, CapsOnMediaCaps},
        {PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP, CapsOnDeviceCaps},
        {PROJECTION_C_TCP_SRV_2_CLT_RST_TOKEN_REQ_RST, ShareOnTokenResult},
        {PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA, ShareOnSubmitResult},
        {PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX, ShareOnAuxResult},
        {PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX_IND, ShareOnStarted},
        {PROJECTION_C_TCP_SRV_2_CLT_STOP_AUX_IND, ShareOnStopped},
        {PROJECTION_C_TCP_SRV_2_CLT_NTF_STOP_AUX_IND, ShareOnStopRequest},
        {PROJECTION_C_TCP_SRV_2_CLT_RECREATE_ENC_IND, ShareOnRecreateEncoder},
        {PROJECTION_C_TCP_SRV_2_CLT_VIDEO_FASTUPDATE_IND, ShareOnKeyFrameRequest},
        {PROJECTION_C_TCP_SRV_2_CLT_CHANGE_FRAME_CODE_RATE, ShareOnFrameCodeRate},
        {PROJECTION_C_TCP_SRV_2_CLT_CHANGE_MTU, ShareOnMtu},
        {PROJECTION_C_TCP_SRV_2_CLT_MOUSE_HIDDEN_STATE, ShareOnMouseHidden},
    };
    for (const auto &row : kHandlers) {
        if (CtrlFrameRegisterHandler(row.id, row.handler) != 0u) {
            PC_LOGE("no table entry for device message %u", unsigned{row.id});
        }
    }
}
