/*
 * Media capability exchange with the room device: the client's offer (30005), the device's answer
 * (31005) with the permissions and control types it carries, the BYOM receive parameters
 * negotiated from it, and the choice of the BYOM audio setting.
 */
#include <pthread.h>
#include <time.h>

#include <cstring>
#include <mutex>
#include <string>

#include "caps_styled_json.h"
#include "projection_client_internal.h"
#include "session_links.h"
#include "share_internal.h"
#include "share_media_seams.h"

namespace {

constexpr uint32_t kDefaultCastAuthValue = 3u;
constexpr uint32_t kCastAuthMirrorBit = 0x1u;
constexpr uint32_t kCastAuthProjectionBit = 0x2u;
constexpr uint32_t kCastAuthNoticeBit = 0x4u;
constexpr uint32_t kDefaultProjectionControlType = 0u;
constexpr uint32_t kDefaultMirrorControlType = 1u;

void SetMediaCapsReceived(ProjectionClientGlbCfg *cfg, uint32_t value)
{
    (void)pthread_mutex_lock(&cfg->capsWaitLock);
    cfg->byomMediaCapFlag = value;
    if (value != 0u) {
        (void)pthread_cond_broadcast(&cfg->capsWaitCond);
    }
    (void)pthread_mutex_unlock(&cfg->capsWaitLock);
}

std::string MediaCapsText(uint32_t localRtpPort, const std::string &localIp)
{
    StyledJsonObject root;
    root.Text("rootType", "MediaCaps");
    root.Obj("commonCaps")
        .Num("EncryptCTR", 1u)
        .Num("projectPort", localRtpPort)
        .Num("supportMirroAuth", 1u)
        .Num("supportCastAuth", 1u)
        .Num("supportRTPPriority", 1u)
        .Text("projectIp", localIp);
    root.Obj("multiSourceCastCaps").Num("isSupport", 1u);
    StyledJsonObject &audio = root.Obj("audioCaps");
    for (const char *key : {"audioEncodeCaps", "audioDecodeCaps"}) {
        audio.Obj(key).Num("codecType", CAPS_OPUS_CODEC).Num("maxChannel", 1u).Num("sampleRate", 48000u).Num("netATE", 1u);
    }
    StyledJsonObject &video = root.Obj("videoCaps");
    video.Obj("videoEncodeCaps").Num("codecType", 1u).Num("fec", 2u);
    video.Num("IframeUseRTCP", 1u);
    return root.Write();
}

void ApplyCommonCaps(ProjectionClientTcpGlbMngr *m, const MediaCapRecord &caps)
{
    HttpsClientGlbMngr *https = ProjectionClientGetHttpsClientGlbMngr();
    uint32_t remotePort = https != nullptr ? https->remoteRtpPort : 0u;
    if (caps.projectPort.present != 0u) {
        remotePort = caps.projectPort.value;
    }
    PC_LOGI("media device capabilitys : rootType[%s], EncryptCTR[%u], rtpRemotePort[%u]", caps.rootType,
            caps.encryptCtr.value, remotePort);
    if (caps.encryptCtr.present != 0u) {
        ProjectionClientSetEncryptMode(caps.encryptCtr.value);
    }
    if (caps.projectPort.present != 0u) {
        PC_LOGI("Remote rtp port is valid after parsing. App tries to reset rtp remote port");
        if (https != nullptr) {
            https->remoteRtpPort = caps.projectPort.value;
        }
        ProjectionClientResetRemoteRtpPort(caps.projectPort.value);
    }
    if (caps.displayMode.present != 0u) {
        PC_LOGI("displayMode valid");
        ProjectionClientSetDisplayMode(caps.displayMode.value);
    } else {
        PC_LOGI("displayMode invalid");
    }

    const uint32_t castAuth = caps.castAuthValue.present != 0u ? caps.castAuthValue.value : kDefaultCastAuthValue;
    if ((castAuth & kCastAuthNoticeBit) != 0u) {
        (void)ProjectionClientSendCastClientListRequest();
        m->castNotice.store(1u);
    }
    m->isMirrorAuthed.store((castAuth & kCastAuthMirrorBit) != 0u ? 1u : 0u);
    m->isProjectionAuthed.store((castAuth & kCastAuthProjectionBit) != 0u ? 1u : 0u);

    const uint32_t projType = caps.projectionControlType.present != 0u ? caps.projectionControlType.value
                                                                        : kDefaultProjectionControlType;
    const uint32_t mirrorType =
        caps.mirrorControlType.present != 0u ? caps.mirrorControlType.value : kDefaultMirrorControlType;
    m->projectionControlType.store(projType);
    PC_LOGI("update projection type %d", static_cast<int>(projType));
    m->mirrorControlType.store(mirrorType);
    PC_LOGI("update mirror type %d", static_cast<int>(mirrorType));
    m->devCap.projectionControlTypePresent.store(caps.projectionControlType.present);
    m->devCap.mirrorControlTypePresent.store(caps.mirrorControlType.present);
    const uint32_t report[4] = {mirrorType, projType, castAuth, castAuth};
    static_assert(sizeof(report) == PROJECTION_CAST_AUTH_LEN, "cast permission report");
    (void)ProjectionClientNotifyCastAuth(report);
}

}  // namespace

uint32_t ProjectionClientSendMediaCaps(void)
{
    PC_LOGI("ProjectionClientNegotiateMediaCapability [In]");
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    HttpsClientGlbMngr *https = ProjectionClientGetHttpsClientGlbMngr();
    if (m == nullptr || cfg == nullptr || https == nullptr) {
        PC_LOGE("ProjectionClientGetTcpClientGlbMngr fail");
        return 1u;
    }
    ProjectionClientUpdateLocalVideoCaps(0u);
    (void)ProjectionClientSetLocalCapToAirBasic();
    std::string localIp;
    {
        std::lock_guard<std::mutex> guard(https->textLock);
        localIp.assign(https->localAddr, strnlen(https->localAddr, sizeof(https->localAddr)));
    }
    PC_LOGI("App rtp source port is %u", https->localRtpPort);
    const std::string text = MediaCapsText(https->localRtpPort, localIp);
    if (text.size() > CAPS_JSON_TEXT_MAX) {
        PC_LOGE("jsonString maxLength is not enough");
        PC_LOGE("make jsonstring fail");
        return 1u;
    }
    if (ProjectionClientMediaCapsReceived() == 0u) {
        ProjectionClientResetAudioCaps();
    }
    SetMediaCapsReceived(cfg, 0u);
    uint32_t ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_MEDIA_CAP, 0u,
                                                      static_cast<uint32_t>(text.size() + 1u), text.c_str());
    if (ret != 0u) {
        PC_LOGE("projection_client_send_ctrlmessage[%d] send submit data error", static_cast<int>(ret));
    }
    PC_LOGI("ProjectionClientNegotiateMediaCapability [Out]");
    return ret;
}

uint32_t ProjectionClientSendCastClientListRequest(void)
{
    uint32_t ret = ProjectionClientSentTlsCtrlMessage(CTRL_MSG_CLT_CAST_CLIENT_LIST_REQ, 0u, 0u, nullptr);
    if (ret != 0u) {
        PC_LOGE("sned [%d] failed, ret %u", static_cast<int>(CTRL_MSG_CLT_CAST_CLIENT_LIST_REQ), ret);
        return ret;
    }
    PC_LOGI("send 30010 succeed");
    return 0u;
}

uint32_t CapsOnMediaCaps(const uint8_t *data, uint32_t length, uint32_t, uint32_t)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("ProjectionClientGetGlbCfg fail!");
        return 1u;
    }
    if (m == nullptr) {
        PC_LOGE("ProjectionClientGetTcpClientGlbMngr fail");
        return 1u;
    }
    const char *text = reinterpret_cast<const char *>(data);
    if (!ProjectionClientCheckJsonText(text, length)) {
        PC_LOGE("check pData failed remote device capabilitys len:%u", length);
        return 1u;
    }
    DeviceCapValues &dc = m->devCap;
    dc.byomCapsPresent.store(1u);
    dc.mirrorCapsPresent.store(1u);
    MediaCapRecord caps;
    if (CapsParseMediaCaps(text, static_cast<uint32_t>(strnlen(text, length)), &caps) != CAPS_PARSE_OK) {
        return 1u;
    }
    dc.byomCapsPresent.store(caps.hasByomCaps);
    dc.mirrorCapsPresent.store(caps.hasMirrorCaps);
    ApplyCommonCaps(m, caps);
    /* The mirror decode capability starts again from the client's own on every 31005: a device
     * that names no mirror encode list is asked for what the client decodes, never for the
     * zeros of a fresh record (a 0x0 picture at profile 0 no decoder opens) nor for what an
     * earlier device's list lowered it to. */
    ProjectionClientInitCapabilities();
    if (caps.hasMirrorCaps != 0u) {
        ProjectionClientSetMirrorCapsValid(1u);
        MirrorCastCapabilities(caps);
        ProjectionClientSyncMediaCaps();
    }
    const uint32_t usable = ProjectionClientIsByomUsable();
    if (caps.hasByomCaps != 0u) {
        CapsNegotiation nego{};
        CapsLoadByomDefaults(&nego.params);
        CapsNegotiateByom(caps, usable, &nego);
        std::lock_guard<std::mutex> guard(dc.byomLock);
        dc.byomRecv = nego.params;
        dc.deviceSupportsOpus.store(nego.deviceSupportsOpus);
        dc.deviceSupportsNetAte.store(nego.deviceSupportsNetAte);
    }
    if (usable == 0u) {
        ProjectionClientDisableVirtualDevices();
    } else if (caps.hasByomCaps != 0u) {
        ProjectionClientVDevUpdate(1u, 1u, 1u);
    }
    SetMediaCapsReceived(cfg, 1u);
    return 0u;
}

void ProjectionFreshAudioCapability(uint32_t force)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("ProjectionClientGetTcpClientGlbMngr fail");
        return;
    }
    DeviceCapValues &dc = m->devCap;
    const uint32_t usable = ProjectionClientIsByomUsable();
    const uint32_t netAte = dc.deviceSupportsNetAte.load();
    std::lock_guard<std::mutex> guard(dc.byomLock);
    ByomAudioParams &audio = dc.byomRecv.audio;
    const bool fits = (usable != 0u && audio.pcm == 0u) || (usable == 0u && (audio.pcm != 0u) == (netAte == 0u));
    if (force == 0u && fits) {
        return;
    }
    if (usable != 0u || netAte != 0u) {
        audio = kCapsOpusPreset;
        audio.netAte = netAte;
    } else {
        audio = kCapsPcmPreset;
        audio.netAte = 0u;
    }
    PC_LOGI("ProjectionFreshAudioCapability %d", audio.pcm != 0u ? 1 : 0);
}

void ProjectionClientResetAudioCaps(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        return;
    }
    m->devCap.deviceSupportsOpus.store(0u);
    m->devCap.deviceSupportsNetAte.store(0u);
    ProjectionFreshAudioCapability(1u);
    ProjectionClientResetAudioSettings(ProjectionClientGetGlbCfg());
}

uint32_t ProjectionClientMediaCapsReceived(void)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        return 0u;
    }
    (void)pthread_mutex_lock(&cfg->capsWaitLock);
    uint32_t value = cfg->byomMediaCapFlag;
    (void)pthread_mutex_unlock(&cfg->capsWaitLock);
    return value;
}

void ProjectionClientClearMediaCapsReceived(void)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg != nullptr) {
        SetMediaCapsReceived(cfg, 0u);
    }
}

uint32_t ProjectionClientWaitMediaCaps(uint32_t ms)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        return 1u;
    }
    struct timespec deadline;
    (void)clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += static_cast<time_t>(ms / 1000u);
    deadline.tv_nsec += static_cast<long>(ms % 1000u) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    (void)pthread_mutex_lock(&cfg->capsWaitLock);
    int rc = 0;
    while (cfg->byomMediaCapFlag == 0u && rc == 0) {
        rc = pthread_cond_timedwait(&cfg->capsWaitCond, &cfg->capsWaitLock, &deadline);
    }
    uint32_t value = cfg->byomMediaCapFlag;
    (void)pthread_mutex_unlock(&cfg->capsWaitLock);
    return value != 0u ? 0u : 1u;
}

uint32_t ProjectionClientGetByomRecvParams(ByomRecvParams *out)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr || out == nullptr) {
        return 1u;
    }
    std::lock_guard<std::mutex> guard(m->devCap.byomLock);
    *out = m->devCap.byomRecv;
    return 0u;
}
