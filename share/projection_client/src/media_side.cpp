/*
 * The media side of the engine (share media, mirroring, BYOM) as it answers in a build without
 * a media engine: the service starts and reports the media as absent, streams and channels open
 * without moving a picture, no statistics exist, mirroring requests fail and BYOM is not usable.
 */
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "projection_client_internal.h"

namespace {

/* The share media block. */
struct AirBasic {
    CorvalinkScreenSizeCallback screenSize = nullptr;
    ProjectionRealTimeReportCallback realTimeReport = nullptr;
};

std::mutex g_mediaLock;
AirBasic *g_airBasic = nullptr;
std::atomic<ProjectionRealTimeReportCallback> g_realTimeReport{nullptr};
std::atomic<ProjectionMirrorStatusCallback> g_mirrorStatus{nullptr};

}  // namespace

uint32_t ProjectionClientInitMedia(void)
{
    std::lock_guard<std::mutex> guard(g_mediaLock);
    if (g_airBasic == nullptr) {
        g_airBasic = new (std::nothrow) AirBasic();
    }
    return g_airBasic != nullptr ? 0u : 1u;
}

void *ProjectionClientGetAirBasicBlock(void)
{
    std::lock_guard<std::mutex> guard(g_mediaLock);
    return g_airBasic;
}

void RegisterRealTimeReportCallBack(ProjectionRealTimeReportCallback callback)
{
    g_realTimeReport.store(callback);
}

void ProjectionClientSetAirBasicCallback(CorvalinkScreenSizeCallback callback)
{
    std::lock_guard<std::mutex> guard(g_mediaLock);
    if (g_airBasic == nullptr) {
        PC_LOGE("pstAirBasic is null.");
        return;
    }
    g_airBasic->screenSize = callback;
}

uint32_t ProjectionClientStartScreenSizeTimer(void)
{
    PC_LOGI("no screen capture engine: screen size is not watched");
    return 0u;
}

void ProjectionClientStopScreenSizeTimer(void)
{
    std::lock_guard<std::mutex> guard(g_mediaLock);
    if (g_airBasic == nullptr) {
        PC_LOGE("pstAirBasic is null.");
        return;
    }
    PC_LOGI("Free screen size timer success");
}

uint32_t ProjectionClientInitMediaService(void)
{
    PC_LOGW("no media engine in this build: media is absent");
    ProjectionClientUpdateLocalVideoCaps(0u);
    return 0u;
}

void ProjectionClientUninitMediaService(void)
{
}

void ProjectionMirrorRegitsterStatus(ProjectionMirrorStatusCallback callback)
{
    g_mirrorStatus.store(callback);
}

uint32_t TransInitFlowManagers(void)
{
    return 0u;
}

uint32_t MEDIA_GetIsSupportH264HW(uint32_t *support)
{
    if (support == nullptr || ProjectionClientGetTcpClientGlbMngr() == nullptr) {
        return 1u;
    }
    *support = 0u;
    return 0u;
}

uint32_t ProjectionClientIsSupportH264HardEncode(void)
{
    return 0u;
}

uint32_t ProjectionClientCapGetScreenInfo(void *screenList)
{
    (void)screenList;
    return 0u;
}

uint32_t ProjectionClientCapSnapshotScreen(uint32_t a, uint32_t, uint32_t, uint32_t)
{
    return ProjectionClientNotifySnapshotResult(a, nullptr, 0u);
}

uint32_t SwitchUltrasoundScan(uint32_t on)
{
    (void)on;
    return 1u;
}

void MirrorRequestIFrame(void)
{
}

void MirrorCastResetMulticat(void)
{
}

void MirrorSyncServerAbility(void)
{
}

uint32_t ProjectionClientSwitchDisplayScreen(void)
{
    return 0u;
}

uint32_t ProjectionClientCreateStreamFromDevice(void)
{
    return 0u;
}

void ProjectionClientFreeDisplayStream(void)
{
}

uint32_t ProjectionClientStartMediaStream(uint32_t kind)
{
    PC_LOGI("AUDIO_ start audio capture %u", kind);
    return 0u;
}

uint32_t ProjectionClientStopMediaStream(uint32_t kind)
{
    PC_LOGI("AUDIO_ stop audio capture %u", kind);
    return 0u;
}

uint32_t ProjectionClientActiveByomAudioShare(uint32_t on)
{
    (void)on;
    return 0u;
}

uint32_t ProjectionClientByomDriverInit(void)
{
    PC_LOGI("[BYOM] process elevated: %u", geteuid() == 0 ? 1u : 0u);
    return 0u;
}

uint32_t ProjectionClientScreenMouseShapeFlag(uint32_t screenId)
{
    (void)screenId;
    return 0u;
}

uint32_t ProjectionClientMirrorRequestProc(uint32_t id, const uint8_t *, uint32_t)
{
    PC_LOGE("mirror request %u needs the media engine", id);
    return 1u;
}

/* ---- BYOM virtual devices and streams, mirror requests of the trust answers ----
 * Without a media engine the virtual devices exist only as their state values: the camera is
 * inactive (a test may make it active), streams open without moving a picture, no statistics
 * exist and the mirror requests reach nobody. */

namespace {

std::atomic<uint32_t> g_vdevCameraStatus{0};
std::atomic<uint32_t> g_vdevCameraState{0};

}  // namespace

uint32_t ProjectionVDevCameraStatus(void) { return g_vdevCameraStatus.load(); }
void ProjectionVDevSetCameraState(uint32_t state) { g_vdevCameraState.store(state); }
uint32_t ProjectionVDevGetCameraState(void) { return g_vdevCameraState.load(); }
void ProjectionClientSeamSetVDevCameraStatus(uint32_t status) { g_vdevCameraStatus.store(status); }

uint32_t ProjectionVDevDisableCamera(void)
{
    g_vdevCameraState.store(0u);
    return 0u;
}

void ProjectionVDevUpdate(uint32_t cameraFree, uint32_t micFree, uint32_t speakerFree)
{
    PC_LOGI("[BYOM] virtual devices free: camera %u, mic %u, speaker %u", cameraFree, micFree, speakerFree);
}

void ProjectionVDevEnableAll(void) {}
void ProjectionVDevDisableAll(void) {}
uint32_t ProjectionClientOpenByomChannel(uint32_t) { return 0u; }
uint32_t ProjectionClientStopByomStream(uint32_t) { return 0u; }
void WriteByomCapsParam(const ProjectionByomCaps *, const ProjectionAudioSettings *, const ProjectionAudioSettings *) {}
uint32_t AirCM_SetByomCommonCaps(void) { return 0u; }
uint32_t ProjectionClientFreeVirtualStreams(void) { return 0u; }
uint32_t CreatAndStartVirtualDisplayStream(void) { return 0u; }
uint32_t CreateAndStartVirtualPicStream(void) { return 0u; }
void SetDefaultImage(void) {}
uint32_t CreateAudioShareStream(void) { return 0u; }
uint32_t ProjectionClientFreeAudioShareStream(void) { return 0u; }
uint32_t ProjectionClientUpdateMediaChannel(uint32_t, uint32_t) { return 0u; }
uint32_t ProjectionClientByomCameraStatistics(uint32_t *, uint32_t *) { return 1u; }

uint32_t FlowCtrlBandWidthCalc(uint32_t, uint32_t *bandwidth)
{
    if (bandwidth != nullptr) {
        *bandwidth = 0u;
    }
    return 0u;
}

void TransActiveBandWidthCtrl(uint32_t) {}
uint32_t ProjectionClientRequestByomBandwidth(uint32_t) { return 0u; }

uint32_t ProjectionClientSendImageCtlBoardReq(uint32_t command)
{
    PC_LOGE("mirror request %u needs the media engine", command);
    return 1u;
}

void ProjectionClientNotifyErrorReason(uint32_t reason)
{
    PC_LOGI("mirror failure reason %u: no mirroring in this build", reason);
}

void ProjectionClientDeleteMirrorChannel(void) {}

uint32_t MirrorDealSurfaceInfo(const uint8_t *, uint32_t)
{
    return 1u;
}
