/*
 * What the room device says about itself: the connect answer (21000), its software version
 * (30000/31000), its hardware capabilities with the BYOM switch (40004), and the client's 4K
 * report (40003).
 */
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "caps_styled_json.h"
#include "projection_client_internal.h"
#include "session_links.h"
#include "share_internal.h"
#include "share_media_seams.h"
#include "vyra_os_thread.h"

namespace {

constexpr const char *kDefaultVersion = "V7.06.1.80";
constexpr uint32_t kVersionDataMin = 324u;
constexpr uint32_t kVersionOffset = 4u;
constexpr uint32_t kVersionLen = 64u;
constexpr uint32_t kConnectAccepted = 1u;
constexpr const char *kByomSpeakerName = "VyraSpeakerphone(App)";
constexpr const char *kAudioShareDevice = "Corvalink";


void StoreRecord(ProjectionClientTcpGlbMngr *m, const DeviceCapRecord &rec)
{
    DeviceCapValues &dc = m->devCap;
    dc.camera.store(rec.camera);
    dc.microphone.store(rec.microphone);
    dc.isSupportBYOM.store(rec.isSupportBYOM);
    dc.volume.store(rec.volume);
    dc.transcode.store(rec.transcode);
    dc.byomSwitchStatus.store(rec.byomSwitchStatus);
    m->supportRTPPriority.store(rec.supportRTPPriority);
    dc.imageCtl0.store(rec.imageCtlSupport);
    dc.imageCtl1.store(rec.imageCtlStatus);
    dc.supportMultiDetection.store(rec.supportMultiDetection);
    dc.maxBrightness.store(rec.maxBrightness);
    dc.mirrorSupportAnnotate.store(rec.mirrorSupportAnnotate);
    dc.byomDriverStatus.store(rec.byomDriverStatus);
    dc.isBYOMDriverError.store(rec.isBYOMDriverError);
    std::lock_guard<std::mutex> guard(dc.snLock);
    std::memcpy(dc.deviceSn, rec.deviceSn, sizeof(dc.deviceSn));
    dc.deviceSn[sizeof(dc.deviceSn) - 1u] = '\0';
}

/* The BYOM driver is the device's speakerphone as the media engine lists it. */
void CheckByomDriver(DeviceCapRecord *rec)
{
    const int32_t devId = ProjectionClientGetDevicesInfo(MEDIA_DEVICE_TYPE_AUDIO_OUT, kByomSpeakerName);
    if (devId != -1) {
        PC_LOGI("byom driver devId %#x", static_cast<unsigned>(devId));
        rec->byomDriverStatus = 1u;
        return;
    }
    rec->byomDriverStatus = 0u;
    // Without its speakerphone BYOM cannot work whether or not the virtual camera is there: the
    // user is told so whenever the device offers BYOM, a missing camera only adds its line.
    if (GetSupportVideoVirtualDevice(MEDIA_DEVICE_TYPE_VIRTUAL_VIDEO) == -1) {
        PC_LOGI("Get video device failed");
    }
    if (rec->isSupportBYOM != 1u) {
        PC_LOGI("isSupportBYOM false");
    } else if (rec->byomSwitchStatus != 1u) {
        PC_LOGI("byomSwitchStatus false");
    } else {
        PC_LOGI("Set isBYOMDriverError enable.");
        rec->isBYOMDriverError = 1u;
    }
}

/* The switch threads are detached and may still run when the library stops: each holds a pass
 * while it works on the session record, so retiring the record waits for it, and a thread that
 * starts after finds no record. */
void *EnableByomThread(void *)
{
    (void)OsPthreadSetName("enableByom");
    (void)OsPthreadDetach(OsPthreadSelf());
    const std::shared_lock<std::shared_mutex> pass = ProjectionClientTimerPass();
    ProjectionClientByomEnable();
    return nullptr;
}

void *DisableByomThread(void *)
{
    (void)OsPthreadSetName("disableByom");
    (void)OsPthreadDetach(OsPthreadSelf());
    const std::shared_lock<std::shared_mutex> pass = ProjectionClientTimerPass();
    ProjectionClientByomDisable();
    return nullptr;
}

void StartThread(OsThreadEntry entry)
{
    pthread_t thread;
    int ret = OsPthreadCreate(&thread, nullptr, entry, nullptr);
    if (ret != 0) {
        PC_LOGE("OsPthreadCreate error!, ret %#x", static_cast<unsigned>(ret));
    }
}

/* A change of the BYOM switch moves the share audio between the device's speaker and the
 * computer's own audio share device. False when the BYOM session could not be opened. */
bool ApplyByomSwitch(ProjectionClientTcpGlbMngr *m, uint32_t usable)
{
    if (usable != 0u) {
        if (ProjectionClientRequestByom() != 0u) {
            return false;
        }
        (void)ProjectionClientStopMediaStream(5u);
        (void)ProjectionClientFreeAudioShareStream();
        StartThread(EnableByomThread);
        return true;
    }
    ProjectionClientByomShowPlaceholder();
    ProjectionClientByomCloseMicStream();
    (void)ProjectionClientFreeAudioShareStream();
    m->byom.flags.store(0u);
    StartThread(DisableByomThread);
    (void)ProjectionClientSetDeviceEnable(1u, kAudioShareDevice);
    ProjectionClientStartAudioShare();
    return true;
}

void HandleDeviceCaps(ProjectionClientTcpGlbMngr *m, const uint8_t *data, uint32_t length)
{
    if (data == nullptr || length == 0u) {
        PC_LOGE("remote device capabilitys len:%u", length);
        return;
    }
    const char *text = reinterpret_cast<const char *>(data);
    if (!ProjectionClientCheckJsonText(text, length)) {
        PC_LOGE("check pData failed remote device capabilitys len:%u", length);
        return;
    }
    DeviceCapParse parse;
    std::memset(&parse, 0, sizeof(parse));
    parse.rec = ProjectionClientCurrentDevCaps(m);
    const uint32_t oldSwitch = parse.rec.byomSwitchStatus;
    if (CapsParseDeviceCaps(text, static_cast<uint32_t>(strnlen(text, length)), &parse) != CAPS_PARSE_OK) {
        return;
    }
    DeviceCapRecord &rec = parse.rec;
    PC_LOGI("Device capabilities: root [%s], Cam [%u], Mic [%u], BYOM [%u,%u,%u,%u], Vol[%u], Transcode[%u], "
            "imageCtol[%u,%u], maxBright[%u], mirrorSupportAnnotate[%u], supportMultiDetection[%u]",
            parse.rootType, rec.camera, rec.microphone, rec.isSupportBYOM, rec.byomSwitchStatus, rec.byomDriverStatus,
            rec.isBYOMDriverError, rec.volume, rec.transcode, rec.imageCtlSupport, rec.imageCtlStatus, rec.maxBrightness,
            rec.mirrorSupportAnnotate, rec.supportMultiDetection);
    rec.isBYOMDriverError = 0u;
    CheckByomDriver(&rec);
    StoreRecord(m, rec);

    DeviceCapRecord report = rec;
    HttpsClientGlbMngr *https = ProjectionClientGetHttpsClientGlbMngr();
    if (https != nullptr && https->sessionState.load() == -1) {
        std::lock_guard<std::mutex> guard(https->textLock);
        if (https->castIp[0] != '\0' && https->castPort != 0u) {
            report.imageCtlSupport = 0u;
            report.imageCtlStatus = 0u;
        }
    }
    (void)ProjectionClientReportRemoteDevCapability(&report);

    const uint32_t usable = ProjectionClientIsByomUsable();
    PC_LOGI("IsSupportByom hasByom: %d", static_cast<int>(usable));
    if (rec.byomSwitchStatus == oldSwitch) {
        PC_LOGI("no need change audio stream %u", rec.byomSwitchStatus);
    } else if (!ApplyByomSwitch(m, usable)) {
        return;
    }
    (void)ProjectionClientNotifyByomStatus(usable);
    ProjectionFreshAudioCapability(0u);
}

}  // namespace

DeviceCapRecord ProjectionClientCurrentDevCaps(ProjectionClientTcpGlbMngr *m)
{
    DeviceCapValues &dc = m->devCap;
    DeviceCapRecord rec;
    std::memset(&rec, 0, sizeof(rec));
    rec.camera = dc.camera.load();
    rec.microphone = dc.microphone.load();
    rec.isSupportBYOM = dc.isSupportBYOM.load();
    rec.volume = dc.volume.load();
    rec.transcode = dc.transcode.load();
    rec.byomSwitchStatus = dc.byomSwitchStatus.load();
    rec.byomDriverStatus = dc.byomDriverStatus.load();
    {
        std::lock_guard<std::mutex> guard(dc.snLock);
        std::memcpy(rec.deviceSn, dc.deviceSn, sizeof(rec.deviceSn));
    }
    rec.imageCtlSupport = dc.imageCtl0.load();
    rec.imageCtlStatus = dc.imageCtl1.load();
    rec.supportMultiDetection = dc.supportMultiDetection.load();
    rec.maxBrightness = dc.maxBrightness.load();
    rec.mirrorSupportAnnotate = dc.mirrorSupportAnnotate.load();
    rec.supportRTPPriority = m->supportRTPPriority.load();
    rec.isBYOMDriverError = dc.isBYOMDriverError.load();
    return rec;
}

uint32_t CapsOnConnectResult(const uint8_t *, uint32_t, uint32_t p1, uint32_t p2)
{
    if (p1 != kConnectAccepted) {
        PC_LOGE("Connect target failed, reason: %u[4: busy]", p2);
    }
    return 0u;
}

uint32_t CapsOnVersionInfo(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2)
{
    if (data == nullptr || length < kVersionDataMin) {
        PC_LOGE("GetDataLen: %d, VersionSize: %d, param1: %d, param2: %d versionInfo: %s", static_cast<int>(length),
                static_cast<int>(kVersionDataMin), static_cast<int>(p1), static_cast<int>(p2), "");
        return 1u;
    }
    char version[kVersionLen + 1u] = {0};
    std::memcpy(version, data + kVersionOffset, kVersionLen);
    PC_LOGI("GetDataLen: %d, VersionSize: %d, param1: %d, param2: %d versionInfo: %s", static_cast<int>(length),
            static_cast<int>(kVersionDataMin), static_cast<int>(p1), static_cast<int>(p2), version);
    if (version[0] == '\0') {
        std::strcpy(version, kDefaultVersion);
    }
    /* The application receives the 64-byte field, terminated. */
    version[kVersionLen - 1u] = '\0';
    return ProjectionClientNotifyVersionResult(0u, version, kVersionLen);
}

uint32_t CapsOnDeviceCaps(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2)
{
    /* 40004 is quiet in the dispatch; its arrival is logged here. */
    PC_LOGI("[SIG IN] rcv[%u]. p1:%u, p2:%u", unsigned{PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP}, p1, p2);
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("ProjectionClientGetTcpClientGlbMngr fail");
    } else {
        HandleDeviceCaps(m, data, length);
    }
    PC_LOGI("[SIG OUT] rcv[%u]. p1:%u, p2:%u", unsigned{PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP}, p1, p2);
    return 0u;
}

uint32_t ProjectionClientLatestVersionProc(uint32_t, const uint8_t *, uint32_t)
{
    StyledJsonObject root;
    root.Text("productVersion", kDefaultVersion);
    const std::string text = root.Write();
    uint32_t ret = SendCtrlMessageToDev(PROJECTION_C_TCP_CLT_2_SRV_VERSION_INFO_REQ, 0u,
                                        static_cast<uint32_t>(text.size() + 1u), text.c_str(), 0u);
    PC_LOGI("send 30000 ret %u, len %u, str:%s", ret, static_cast<uint32_t>(text.size() + 1u), text.c_str());
    if (ret != 0u) {
        (void)ProjectionClientNotifyVersionResult(ret, nullptr, 0u);
    }
    return ret;
}

uint32_t ProjectionClientReport4KProc(uint32_t, const uint8_t *, uint32_t)
{
    const uint32_t support = GetIsSupport4K() != 0u ? 1u : 0u;
    PC_LOGI("send support 4k %d", static_cast<int>(support));
    uint32_t ret = SendCtrlMessageToDev(PROJECTION_C_TCP_CLT_2_SRV_SUPPORT_4_K_30, support, 0u, nullptr, 0u);
    if (ret != 0u) {
        PC_LOGE("SendCtrlMessageToDev[%d] send 4k30: 0x%x", static_cast<int>(PROJECTION_C_TCP_CLT_2_SRV_SUPPORT_4_K_30),
                ret);
    }
    return 0u;
}

void ProjectionClientResetDevCaps(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        return;
    }
    PC_LOGI("reset byomDriverStatus");
    DeviceCapRecord empty;
    std::memset(&empty, 0, sizeof(empty));
    StoreRecord(m, empty);
}

uint32_t ProjectionClientRequestByom(void)
{
    const uint32_t status = GetAirStatus();
    if (status == PROJECTION_C_STATUS_FREE || status == PROJECTION_C_STATUS_DISCONNECTING) {
        PC_LOGE("[BYOM] Corvalink is not connected: %u.", status);
        PC_LOGE("[BYOM][40004] ProjectionClientRequestByom failed, return = %u", 1u);
        return 1u;
    }
    PC_LOGI("[BYOM] Create Byom Session Done.");
    return 0u;
}
