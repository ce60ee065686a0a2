/*
 * The end of a session with the room device. The application disconnects (internal message 2),
 * the device quits (21005), or the client closes the session itself (internal message 14, a
 * reconnect that gives up, a code reconnect that starts over); all of them meet in "close
 * connect", which closes the control channel and the HTTPS session, stops what media,
 * mirroring and BYOM still run, resets the session values and brings the projection state
 * back to free.
 *
 * Disconnect and close connect run on the dispatcher task; 21005 arrives on the reader thread
 * and hands the close to the dispatcher, so the reader is never joined from itself.
 */
#include <openssl/crypto.h>

#include <cstring>

#include "ctrl_channel.h"
#include "projection_client_internal.h"

namespace {

constexpr uint32_t kMouseShapeReset = 255u;
constexpr const char *kShareAudioDevice = "Corvalink";
constexpr const char *kByomAudioDevice = "VyraByom";
constexpr const char kEmptyCastList[] = "{\"count\": 0, \"status\": 1}";

void ClearMediaCapsReceived(void)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        return;
    }
    (void)pthread_mutex_lock(&cfg->capsWaitLock);
    cfg->mediaCapReceived = 0u;
    (void)pthread_mutex_unlock(&cfg->capsWaitLock);
    /* the mark of the device's 31005 that BYOM opening and the mirror request wait for */
    ProjectionClientClearMediaCapsReceived();
}

void DisableAudioDevices(void)
{
    (void)ProjectionClientSetDeviceEnable(0u, kShareAudioDevice);
    (void)ProjectionClientSetDeviceEnable(0u, kByomAudioDevice);
}

void ClearKeyBlock(MediaKeyBlock *block)
{
    OPENSSL_cleanse(block, sizeof(*block));
    block->index = -1;
}

}  // namespace

void ProjectionClientStopByom(ProjectionClientTcpGlbMngr *m)
{
    ProjectionClientByomShowPlaceholder();
    (void)ProjectionClientFreeAudioShareStream();
    m->byom.flags.store(0u);
    ProjectionClientDisableVirtualDevices();
}

void ProjectionClientDropWifiDirect(void)
{
    ProjectionClientWfdUnconnect();
    ProjectionClientWfdResumeWatcher();
}

bool ProjectionClientHttpsSessionUp(void)
{
    return ProjectionClientGetHttpsStatus() != HTTPS_STATUS_FREE;
}

void ProjectionClientNotifyEmptyCastList(void)
{
    (void)ProjectionClientNotifyCastClientList(kEmptyCastList, static_cast<uint32_t>(sizeof(kEmptyCastList)));
}

uint32_t ProjectionClientCloseTcpConnect(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("get tcp param failed");
        return 0u;
    }
    PC_LOGI("Close tcp enter");
    m->shareDataSubmitted.store(0u);
    m->submitSent.store(0u);
    (void)ProjectionClientCloseCtrlChannel();
    {
        std::lock_guard<std::mutex> guard(m->confLock);
        m->shareConfState = 0u;
        m->shareAuxState = 0u;
    }
    SetAirStatus(PROJECTION_C_STATUS_FREE);
    ProjectionClientFreeKeepAliveTimer();
    ProjectionClientFreeFrameRateTimer();
    ProjectionClientFreeShareTimeoutTimer();
    ProjectionClientStopTrustTimer();
    {
        std::lock_guard<std::mutex> guard(ProjectionClientCtrlChannelLock());
        ClearKeyBlock(&m->mediaKeyBlock);
        ClearKeyBlock(&m->mirrorKeyBlock);
        OPENSSL_cleanse(m->transmitId, sizeof(m->transmitId));
    }
    ProjectionClientClearExpectedCtrlCert();
    PC_LOGI("Close tcp success");
    return 0u;
}

uint32_t ProjectionClientCloseConnect(uint32_t reason)
{
    PC_LOGI("close connect enter %u", reason);
    ClientGlbMngr *frame = ProjectionClientGetGlbMngr();
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (frame == nullptr || m == nullptr || ProjectionClientGetHttpsClientGlbMngr() == nullptr) {
        PC_LOGE("global pointer is null.");
        return 0u;
    }
    if (!ProjectionClientHttpsSessionUp() && GetAirStatus() == PROJECTION_C_STATUS_FREE) {
        frame->bIsClosing.store(0u);
        PC_LOGI("Status is free");
        return 0u;
    }
    ProjectionClientSetHttpsStatus(HTTPS_STATUS_DISCONNECTING);
    SetAirStatus(PROJECTION_C_STATUS_DISCONNECTING);
    uint32_t ret = ProjectionClientCloseTcpConnect();
    if (ret != 0u) {
        PC_LOGE("ProjectionClientCloseTcpConnect fail: 0x%x", ret);
    }
    ret = ProjectionClientCloseHttpConnect();
    if (ret != 0u) {
        PC_LOGE("ProjectionClientCloseHttpConnect fail: 0x%x", ret);
    }
    ProjectionClientReverseCtrlStop();
    (void)ProjectionClientSetMouseShape(kMouseShapeReset);
    ret = ProjectionClientStopRealtimeFrameTimer();
    if (ret != 0u) {
        PC_LOGE("ProjectionClientCloseMediaChannel fail: 0x%x", ret);
    }
    (void)ProjectionClientFreeAudioShareStream();
    DisableAudioDevices();
    ProjectionClientDeleteMirrorChannel();
    (void)VyraChannelUpdateConnectStatus(0u);
    m->mediaHandle.store(0u);
    m->rtcpLastCount.store(0u);
    m->rtcpMissCount.store(0u);
    m->rtcpLost.store(0u);
    frame->bIsClosing.store(0u);
    ProjectionClientSetHttpsStatus(HTTPS_STATUS_FREE);
    SetAirStatus(PROJECTION_C_STATUS_FREE);
    ProjectionClientResetAudioCaps();
    ProjectionClientResetDevCaps();
    ProjectionClientFreeLocalRtpPort();
    PC_LOGI("close connect end");
    return 0u;
}

uint32_t ProjectionClientQuit(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("get tcp param failed");
        return 1u;
    }
    /* A reconnect the closing channel asks for is not started. */
    m->sessionWanted.store(0u);
    PC_LOGI("Receive the client quit connect req message");
    if (!ProjectionClientHttpsSessionUp()) {
        PC_LOGW("Not in connection!");
        return 0u;
    }
    uint32_t ret = SendCtrlMessageToDev(PROJECTION_C_TCP_CLT_2_SRV_QUIT_CONNECTION, 0u, 0u, nullptr, 0u);
    if (ret != 0u) {
        PC_LOGE("SendCtrlMessageToDev[%d] quit connect error",
                static_cast<int>(PROJECTION_C_TCP_CLT_2_SRV_QUIT_CONNECTION));
        return ret;
    }
    (void)ProjectionClientCloseConnect(CTRL_QUIT_REASON_CLOSE);
    ProjectionClientResetDevCaps();
    return 0u;
}

uint32_t ProjectionClientDisconnectProc(uint32_t, const uint8_t *, uint32_t)
{
    PC_LOGI("ProjectionClientDisconnectSrv IN");
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("get tcp param failed");
        return 0u;
    }
    ClearMediaCapsReceived();
    ProjectionClientResetAudioCaps();
    ProjectionClientResetCastDefaults();
    ProjectionClientNotifyEmptyCastList();
    if (ProjectionClientQuit() == 0u) {
        uint32_t ret = ProjectionClientNotifyDisconnect(0u, 0u);
        PC_LOGI("ProjectionClientNotifyDisconnect ret: 0x%x", ret);
    }
    ProjectionClientStopByom(m);
    ProjectionClientDropWifiDirect();
    ProjectionClientResetDevCaps();
    CloseMirrorSession();
    (void)ProjectionClientFreeAudioShareStream();
    DisableAudioDevices();
    ProjectionClientFreeLocalRtpPort();
    PC_LOGI("ProjectionClientDisconnectSrv OUT");
    return 0u;
}

uint32_t ProjectionClientCloseConnectionProc(uint32_t msgId, const uint8_t *, uint32_t)
{
    return ProjectionClientCloseConnect(msgId);
}

uint32_t ProjectionClientOnDeviceQuit(const uint8_t *, uint32_t, uint32_t, uint32_t)
{
    PC_LOGI("ProjectionClientQuitConnection start");
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("get tcp param failed");
        return 1u;
    }
    m->sessionWanted.store(0u);
    ClearMediaCapsReceived();
    (void)ProjectionClientFreeAudioShareStream();
    DisableAudioDevices();
    ProjectionClientResetDevCaps();
    /* This is the reader thread: the channel is closed by the dispatcher. */
    ProjectionClientPostCloseConnect();
    (void)ProjectionClientNotifyByomStatus(1u);
    ProjectionClientStopByom(m);
    ProjectionClientDropWifiDirect();
    CloseMirrorSession();
    ProjectionClientResetCastDefaults();
    ProjectionClientNotifyEmptyCastList();
    (void)ProjectionClientNotifyShareStatus(3u, 3u);
    ProjectionClientFreeLocalRtpPort();
    return 0u;
}
