/*
 * The device's side of a running share: the token answer (31002), the answer to the share
 * announcement (21010), the start and stop notices (21006, 21007, 31003) and the adjustments of
 * the running stream (21009, 21012, 21013, 21015).
 */
#include "projection_client_internal.h"
#include "session_links.h"
#include "share_internal.h"
#include "share_media_seams.h"

namespace {

// Both broadcast codes go to subscribers without data: ShareOnStarted sends the first when the
// status changes to SEND, and ShareOnStopped and ProjectionClientStopShareLocal send the second.
constexpr uint32_t kShareStartedBroadcast = 65616u;
constexpr uint32_t kShareStoppedBroadcast = 65617u;
constexpr uint32_t kShareStatusStopped = 2u;
constexpr uint32_t kReasonByDevice = 0u;
// Goes with every stop made by ProjectionClientStopShareLocal, even when a device message reached
// it through ShareOnStopRequest.
constexpr uint32_t kReasonLocal = 1u;
constexpr uint32_t kEventKeyFrameRequest = 50u;
constexpr uint32_t kMouseShown = 1u;

// Gate for the start and stop notices. ShareOnSubmitResult and a successful ShareOnAuxResult set
// shareDataSubmitted; a new ProjectionClientSendSubmitData and a local stop clear it. A notice
// arriving in between, such as one left over from the previous share, is dropped and changes no
// state.
bool RecordAnswered(ProjectionClientTcpGlbMngr *m)
{
    if (m->shareDataSubmitted.load() == 0u) {
        PC_LOGI("Receive the state msg before submit data. so return!");
        return false;
    }
    return true;
}

}  // namespace

uint32_t ShareOnTokenResult(const uint8_t *, uint32_t, uint32_t result, uint32_t)
{
    ProjectionClientFreeShareTimeoutTimer();
    // A refusal is reported and counts as handled: the status stays as it was and no capability
    // record goes out.
    if (result != 0u) {
        (void)ProjectionClientNotifyTokenResult(result);
        return 0u;
    }
    // Has to come before the call below, which returns 1 without sending anything unless the
    // status is VERIFY or CONNECT.
    SetAirStatus(PROJECTION_C_STATUS_VERIFY);
    uint32_t ret = ProjectionClientSendSubmitData();
    if (ret != 0u) {
        PC_LOGE("ProjectionClientSendSubmitData fail : 0x%x", ret);
    }
    return ret;
}

uint32_t ShareOnAuxResult(const uint8_t *, uint32_t, uint32_t result, uint32_t reason)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        return 1u;
    }
    // Result 0 accepts the announcement made by OpenMediaEncoder. Clearing sharePending lets stop
    // notices count again; the status moves to SEND only when ShareOnStarted runs.
    if (result == 0u) {
        m->sharePending.store(0u);
        m->shareDataSubmitted.store(1u);
        return 0u;
    }
    ProjectionClientFreeShareTimeoutTimer();
    (void)ProjectionClientNotifyAuxResult(result, reason);
    ProjectionClientStopShareLocal();
    return 0u;
}

uint32_t ShareOnStarted(const uint8_t *, uint32_t, uint32_t, uint32_t)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (m == nullptr || cfg == nullptr || !RecordAnswered(m)) {
        return 0u;
    }
    m->sharePending.store(0u);
    // A repeated start notice during SEND skips the speaker and the broadcast; only the start-play
    // notification below is sent again.
    if (GetAirStatus() != PROJECTION_C_STATUS_SEND) {
        SetAirStatus(PROJECTION_C_STATUS_SEND);
        if (ProjectionClientIsByomUsable() != 0u && cfg->audioSwitch != 0u) {
            PC_LOGI("active speaker");
            (void)ProjectionClientActiveByomAudioShare(1u);
        }
        (void)ProjectionClientNotifySubscriber(kShareStartedBroadcast, nullptr, 0u);
    }
    (void)ProjectionClientNotifyStartPlay();
    return 0u;
}

uint32_t ShareOnStopped(const uint8_t *, uint32_t, uint32_t, uint32_t)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr || !RecordAnswered(m)) {
        return 0u;
    }
    // While the announcement is unanswered, a stop notice is not applied to the new share. Acting
    // on it would put the status back to CONNECT while that share is still starting.
    if (m->sharePending.load() != 0u) {
        PC_LOGI("Receive 21007 between 20005 and 21010/21006. so return!");
        return 0u;
    }
    // The application hears of the stop only if the share had reached SEND; the CONNECT status and
    // the broadcast follow in either case.
    if (GetAirStatus() == PROJECTION_C_STATUS_SEND) {
        (void)ProjectionClientNotifyShareStatus(kShareStatusStopped, kReasonByDevice);
    }
    SetAirStatus(PROJECTION_C_STATUS_CONNECT);
    (void)ProjectionClientNotifySubscriber(kShareStoppedBroadcast, nullptr, 0u);
    return 0u;
}

void ProjectionClientStopShareLocal(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        return;
    }
    // Read before the teardown, because the status is overwritten with CONNECT below and the
    // choice of notification depends on the old value.
    const uint32_t status = GetAirStatus();
    PC_LOGI("the current connect status: %d[1:connecting; 5:send]", static_cast<int>(status));
    // A failure is only logged, so the flags, the status and the speaker are still reset.
    uint32_t ret = ProjectionClientStopRealtimeFrameTimer();
    if (ret != 0u) {
        PC_LOGE("MediaCloseEncoder result: 0x%x[0:success]", ret);
    }
    ProjectionClientReverseCtrlStop();
    // With both flags at 0, late start and stop notices fail RecordAnswered and a late encoder
    // setting is ignored by ShareOnSubmitResult, until ProjectionClientSendSubmitData starts a new
    // round.
    m->shareDataSubmitted.store(0u);
    m->submitSent.store(0u);
    if (status != PROJECTION_C_STATUS_CONNECT) {
        (void)ProjectionClientNotifyShareStatus(kShareStatusStopped, kReasonLocal);
    }
    SetAirStatus(PROJECTION_C_STATUS_CONNECT);
    (void)ProjectionClientNotifySubscriber(kShareStoppedBroadcast, nullptr, 0u);
    if (ProjectionClientIsByomUsable() != 0u) {
        PC_LOGI("deactive speaker");
        (void)ProjectionClientActiveByomAudioShare(0u);
    }
}

uint32_t ShareOnStopRequest(const uint8_t *, uint32_t, uint32_t, uint32_t)
{
    ProjectionClientStopShareLocal();
    return 0u;
}

uint32_t ShareOnKeyFrameRequest(const uint8_t *, uint32_t, uint32_t, uint32_t)
{
    // The event is posted whatever the status is; if posting fails, no key frame is forced.
    uint32_t ret = ProjectionClientPostEvent(kEventKeyFrameRequest, 0u, 0u, 0u, nullptr, 0u, 1u);
    if (ret != 0u) {
        PC_LOGE("Failed to send message, ret = %u", ret);
        return ret;
    }
    const uint32_t status = GetAirStatus();
    // In another status, such as VERIFY, the request counts as handled and no frame is forced.
    if (status != PROJECTION_C_STATUS_CONNECT && status != PROJECTION_C_STATUS_SEND) {
        PC_LOGI("AirStatus is not PROJECTION_C_STATUS_SEND and PROJECTION_C_STATUS_CONNECT: %d",
                static_cast<int>(status));
        return 0u;
    }
    PC_LOGI("Dev Send I Frame Request");
    ret = ProjectionClientForceSendIFrame();
    if (ret != 0u) {
        PC_LOGE("ProjectionClientForceSendIFrame fail: 0x%x", ret);
    }
    return ret;
}

uint32_t ShareOnFrameCodeRate(const uint8_t *, uint32_t, uint32_t frameRate, uint32_t codeRate)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        return 1u;
    }
    const uint32_t handle = m->mediaHandle.load();
    PC_LOGI("Receive FrameCode FrameRate: %u, udwCodeRate: %u, mediaid: %u", frameRate, codeRate, handle);
    // The data rate goes first; if it is refused, the frame rate stays untouched and the caller
    // gets that error.
    uint32_t ret = ProjectionClientChangeDataRate(handle, codeRate, m->confState);
    if (ret != 0u) {
        PC_LOGE("AirCM_FlowControl fail: %d", static_cast<int>(ret));
        return ret;
    }
    ret = ProjectionClientChangeFrameRate(handle, frameRate, m->confState);
    if (ret != 0u) {
        PC_LOGE("AirCM_FrameControl fail: %d", static_cast<int>(ret));
    }
    return ret;
}

uint32_t ShareOnMtu(const uint8_t *, uint32_t, uint32_t, uint32_t)
{
    return ProjectionClientMtuControl();
}

uint32_t ShareOnMouseHidden(const uint8_t *, uint32_t, uint32_t state, uint32_t)
{
    if (state > kMouseShown) {
        PC_LOGE("Invalid param");
    }
    PC_LOGI("mouse state:%u(0:hidden, 1:show)", state);
    return ProjectionClientSetMouseHiddenState(state);
}
