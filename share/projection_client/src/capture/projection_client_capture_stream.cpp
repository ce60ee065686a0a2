/*
 * The share streams: each stream kind is created from its device or type, given its encoder
 * document, its RTP document and its crypto record, then started; the share channel opens the
 * video, mouse and audio streams in that order and closes them again. Every call goes to the
 * media-control service through its client.
 */
#include "projection_client_capture_stream.h"
#include "projection_client_desktop_adapter.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include "byom_streams.h"
#include "corvalink_device_json.h"
#include "mirror_cast.h"
#include "mirror_session.h"
#include "projection_client_capture.h"
#include "projection_client_internal.h"
#include "projection_client_monitor.h"
#include "session_links.h"
#include "share_internal.h"
#include "share_media_seams.h"
#include "vyra_mediacontrol_client.h"

namespace {

constexpr uint32_t kProtocolClassShare = 2u;
constexpr uint32_t kPlatformVariant = CFG_PLATFORM_VARIANT;
constexpr uint32_t kDeviceListLen = 4096u;
constexpr const char *kKeyMicrophone = "CorvalinkKey";
constexpr const char *kByomMicrophone = PROJECTION_BYOM_DEVICE_NAME;
constexpr const char *kShareMicrophone = PROJECTION_SHARE_AUDIO_DEVICE_NAME;
constexpr uint32_t kScreenExtended = 2u;
constexpr uint32_t kCodecDeviceHardware = 1u;
constexpr uint32_t kCodecDeviceSoftware = 2u;

struct ShareStreams {
    std::recursive_mutex lock; /* the media lock of open, update, close and the audio share */
    ShareStreamState state{};
    IFrameLimiter limiter;
};

ShareStreams &Streams()
{
    static ShareStreams *s = new ShareStreams;
    return *s;
}

uint64_t SteadyNowMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

std::atomic<ProjectionShareClock> g_clock{SteadyNowMs};

void ClearIds(ChannelParams &c)
{
    c.streamId = MEDIA_ID_NONE;
    c.deviceId = MEDIA_ID_NONE;
}

bool IsAudioKind(uint32_t kind)
{
    return kind == WIRELESS_AUDIO || kind == WIRELESS_AUDIO_2;
}

bool AirBasicPresent(const char *text = "pstAirBasic null")
{
    if (ProjectionClientGetAirBasicBlock() == nullptr) {
        PC_LOGE("%s", text);
        return false;
    }
    return true;
}

/* The device address and the local address of the HTTPS session. */
struct Addresses {
    std::string local;
    std::string remote;
    uint32_t localPort = 0;
    uint32_t remotePort = 0;
};

bool GetAddresses(Addresses *out)
{
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    if (h == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> guard(h->textLock);
    out->local.assign(h->localAddr, strnlen(h->localAddr, sizeof(h->localAddr)));
    out->remote.assign(h->connectAddr.addrText, strnlen(h->connectAddr.addrText, sizeof(h->connectAddr.addrText)));
    out->localPort = h->localRtpPort;
    out->remotePort = h->remoteRtpPort;
    return true;
}

uint32_t SetParam(uint32_t streamId, uint32_t type, const Json::Value &doc)
{
    const std::string text = doc.isNull() ? std::string() : ProjectionClientDocText(doc);
    const int ret = VyraMediaStreamSetParam(streamId, type, text.c_str());
    PC_LOGI("VyraMediaStreamSetParam paramString: %s, ret %d, streamId %#x", text.c_str(), ret, streamId);
    return ret == 0 ? 0u : 1u;
}

/* The device id of the microphone device with that name, or none. */
uint32_t FindMicrophone(const char *name)
{
    const int32_t id = ProjectionClientGetDevicesInfo(MEDIA_DEVICE_MICROPHONE, name);
    return id < 0 ? MEDIA_ID_NONE : static_cast<uint32_t>(id);
}

/* The audio share device on (activate, then mute on) or off (mute off, then deactivate). */
void AudioShareDevice(uint32_t deviceId, bool on)
{
    if (deviceId == MEDIA_ID_NONE) {
        return;
    }
    if (on) {
        (void)ProjectionClientActivateAndMute(deviceId);
    } else {
        (void)ProjectionClientUnmuteAndDeactivate(deviceId);
    }
}

void DecideEncode(ChannelParams &c, const ShareEncoderInfo &info, ShareDataSize *dataSize);

/* A copy of the channel record of a kind: the share channels from the share state, the receive
 * kinds (BYOM, mirror) with the ids their blocks keep. False for an unknown kind. */
bool KindChannel(uint32_t kind, ChannelParams *out)
{
    if (ProjectionClientReceiveStreamIds(kind, &out->streamId, &out->deviceId)) {
        return true;
    }
    bool known = false;
    ProjectionClientWithShareStreams([&](ShareStreamState &s) {
        ChannelParams *p = ProjectionClientShareChannel(s, kind);
        if (p != nullptr) {
            *out = *p;
            known = true;
        }
    });
    return known;
}

/* ---- the stream-kind table: create ---- */

int CreateAudio(ChannelParams *c, uint32_t *id)
{
    if (ProjectionGetIsSupportHid()) {
        c->deviceId = FindMicrophone(kKeyMicrophone);
        return 0;
    }
    const char *name = ProjectionClientIsByomUsable() != 0u ? kByomMicrophone : kShareMicrophone;
    c->deviceId = FindMicrophone(name);
    if (c->deviceId == MEDIA_ID_NONE) {
        /* No such microphone: the service is not asked for a stream of no device. */
        PC_LOGE("no microphone \"%s\" for the audio stream", name);
        return -1;
    }
    return VyraMediaCreateStreamFromDeviceId(c->deviceId, MEDIA_STREAM_AUDIO_SHARE, id);
}

int CreateKind(uint32_t kind, ChannelParams *c, uint32_t *id)
{
    switch (kind) {
        case WIRELESS_AUDIO:
        case WIRELESS_AUDIO_2:
            return CreateAudio(c, id);
        case WIRELESS_VIDEO:
            return VyraMediaCreateStreamFromSource(MEDIA_DEVICE_SCREEN_IN, MEDIA_STREAM_VIDEO_ENCODE, id);
        case WIRELESS_MOUSE:
            return VyraMediaCreateStream(MEDIA_STREAM_MOUSE, id);
        case BYOM_VIDEO:
        case MIRROR_VIDEO:
            return VyraMediaCreateStream(MEDIA_STREAM_VIDEO_DECODE, id);
        case BYOM_AUDIO:
            return VyraMediaCreateStream(MEDIA_STREAM_AUDIO_BYOM, id);
        default:
            return -1;
    }
}

/* ---- the stream-kind table: encoder parameters ---- */

uint32_t SetAudioCodec(uint32_t kind, ChannelParams *c)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    Json::Value doc;
    if (cfg == nullptr) {
        PC_LOGE("ProjectionClientGetGlbCfg fail!");
    } else {
        AudioDocInputs in{cfg->audioSend.codec, cfg->audioSend.channels, cfg->audioSend.sampleRate,
                          cfg->netAteEnable};
        uint32_t payload = c->payloadType;
        doc = ProjectionClientAudioCodecDoc(in, &payload);
        c->payloadType = payload;
        PC_LOGI("codecType %u, channels %u, sample rate %u, bitrate %u, payload %u, netAteEnable %d", in.codecType,
                in.channels, in.sampleRate, 64u, payload, static_cast<int>(in.netAte));
        if (in.codecType == MEDIA_AUDIO_CODEC_OPUS) {
            PC_LOGI("<pre_research> uiPayloadType: %u", payload);
        }
    }
    return SetParam(c->streamId, kind == BYOM_AUDIO ? MEDIA_PARAM_AUDIO_DECODER : MEDIA_PARAM_AUDIO_ENCODER, doc);
}

uint32_t SetVideoEncoder(ChannelParams *c)
{
    if (ProjectionClientUpdateVideoDisplayScreen() != 0u) {
        PC_LOGE("UpdateVideoDisplayScreen failed");
        return 1u;
    }
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    const bool newTerminal = ProjectionClientIsNewTerminalType();
    Json::Value doc;
    uint32_t hardware = 0u;
    if (cfg == nullptr) {
        PC_LOGE("ProjectionClientGetGlbCfg fail!");
    } else {
        hardware = cfg->hardEncoderMode != 0u && ProjectionClientIsSupportH264HardEncode() != 0u ? 1u : 0u;
        VideoEncoderDocInputs in{hardware, c->levelIdc, cfg->encodeWidth, cfg->encodeHeight, cfg->encodeFrameRate,
                                 c->maxRate, newTerminal ? 1u : 0u, cfg->fecMode, c->effectPriority};
        doc = ProjectionClientVideoEncoderDoc(in);
        c->payloadType = MEDIA_PT_VIDEO_ENCODER;
        PC_LOGI("protocol %d, codecType %d, payload %d, profile %u, maxLevel %u fec %d", 1, hardware != 0u ? 3 : 1,
                static_cast<int>(MEDIA_PT_VIDEO_ENCODER), hardware != 0u ? 100u : 66u, c->levelIdc, cfg->fecMode);
        PC_LOGI("width %u, height %u, bitRate %u, frameRate %u, packetMode %d, effectPriority %d", in.width, in.height,
                in.bitRate, in.frameRate, 0, static_cast<int>(in.effectPriority));
    }
    (void)SetParam(c->streamId, MEDIA_PARAM_VIDEO_ENCODER, doc);
    PC_LOGI("VyraMediaSetVideoEncoderParamEx dev type %d", static_cast<int>(kPlatformVariant));
    VyraMediaVideoEncoderParamEx option{};
    option.lineBdw = c->maxRate;
    const uint32_t codecDevice = hardware != 0u ? kCodecDeviceHardware : kCodecDeviceSoftware;
    if (kPlatformVariant == 1u) {
        option.scaleMode = 0u;
    } else if (kPlatformVariant == 6u) {
        option.scaleMode = 2u;
    } else {
        option.scaleMode = codecDevice == kCodecDeviceHardware ? 0u : 2u;
    }
    if (newTerminal) {
        option.skipFrame = 1u;
        option.scaleMode = 0u;
    }
    const int ret = VyraMediaSetVideoEncoderParamEx(c->streamId, &option);
    PC_LOGI("VyraMediaSetVideoEncoderParamEx ret %d, streamId %#x, scaleMode %d, datarate %d", ret, c->streamId,
            static_cast<int>(option.scaleMode), static_cast<int>(c->maxRate));
    return 0u;
}

uint32_t SetMouseEncoder(const ChannelParams *c)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("ProjectionClientGetGlbCfg failure!");
        return 1u;
    }
    const uint32_t flag = cfg->mouseCapFlag == 1u ? 1u : 0u;
    const uint32_t fps = flag != 0u ? cfg->mouseMaxFps : 60u;
    VyraMediaVideoFeature pointer{};
    pointer.featureType = 6u;
    pointer.value[0] = fps;
    pointer.value[1] = cfg->mouseShape;
    pointer.value[2] = ProjectionClientGetDisplayScreenId();
    int ret = VyraMediaSetVideoFeature(c->streamId, &pointer);
    VyraMediaVideoFeature independent{};
    independent.featureType = 7u;
    independent.value[0] = flag;
    const int ret2 = VyraMediaSetVideoFeature(c->streamId, &independent);
    ret = ret != 0 ? ret : ret2;
    PC_LOGI("SetMouseEncParam, %u, %u, %u, %d %d", fps, cfg->mouseShape, pointer.value[2], static_cast<int>(flag), ret);
    return 0u;
}

}  // namespace

/* ---- device commands ---- */

namespace {

/* "enableDevice" and "activateDevice" with a boolean, "setMicMute" with an integer. */
int DeviceCommand(uint32_t deviceId, const char *cmd, uint32_t value)
{
    Json::Value doc(Json::objectValue);
    doc["cmd"] = cmd;
    if (std::strcmp(cmd, "setMicMute") == 0) {
        doc["isMute"] = value != 0u ? 1 : 0;
    } else {
        doc["enable"] = value != 0u;
    }
    const std::string text = ProjectionClientDocText(doc);
    const int ret = VyraMediaDeviceControl(deviceId, text.c_str());
    if (std::strcmp(cmd, "enableDevice") == 0) {
        PC_LOGI("switch %d deviceId: %#x, ret: %d", static_cast<int>(value), deviceId, ret);
    } else if (std::strcmp(cmd, "activateDevice") == 0) {
        PC_LOGI("activate %d deviceId: %#x, ret: %d", static_cast<int>(value), deviceId, ret);
    } else {
        PC_LOGI("mute %d deviceId: %#x, ret: %d", static_cast<int>(value), deviceId, ret);
    }
    return ret;
}

}  // namespace

int ProjectionClientEnableDevice(uint32_t deviceId, uint32_t on)
{
    return DeviceCommand(deviceId, "enableDevice", on);
}

int ProjectionClientActivateDevice(uint32_t deviceId, uint32_t on)
{
    return DeviceCommand(deviceId, "activateDevice", on);
}

int ProjectionClientSetDeviceMute(uint32_t deviceId, uint32_t on)
{
    return DeviceCommand(deviceId, "setMicMute", on);
}

int ProjectionClientActivateAndMute(uint32_t deviceId)
{
    const int ret = ProjectionClientActivateDevice(deviceId, 1u);
    return ret != 0 ? ret : ProjectionClientSetDeviceMute(deviceId, 1u);
}

int ProjectionClientUnmuteAndDeactivate(uint32_t deviceId)
{
    const int ret = ProjectionClientSetDeviceMute(deviceId, 0u);
    return ret != 0 ? ret : ProjectionClientActivateDevice(deviceId, 0u);
}

/* ---- state ---- */

void ProjectionClientWithShareStreams(const std::function<void(ShareStreamState &)> &fn)
{
    std::lock_guard<std::recursive_mutex> guard(Streams().lock);
    fn(Streams().state);
}

void ProjectionClientResetShareStreams(void)
{
    ProjectionClientWithShareStreams([](ShareStreamState &s) {
        ClearIds(s.video);
        ClearIds(s.audio);
        ClearIds(s.mouse);
        s.primaryDisplay = MEDIA_ID_NONE;
        s.secondaryDisplay = MEDIA_ID_NONE;
        s.forkDisplay = MEDIA_ID_NONE;
        s.primarySnapshotQueue = MEDIA_ID_NONE;
        s.secondarySnapshotQueue = MEDIA_ID_NONE;
        s.encoderOpen = 0u;
        s.capsApplied = 0u;
    });
    Streams().limiter.Reset();
}

ChannelParams *ProjectionClientShareChannel(ShareStreamState &s, uint32_t kind)
{
    switch (kind) {
        case WIRELESS_AUDIO:
        case WIRELESS_AUDIO_2:
            return &s.audio;
        case WIRELESS_VIDEO:
            return &s.video;
        case WIRELESS_MOUSE:
            return &s.mouse;
        default:
            return nullptr;
    }
}

uint32_t ProjectionClientGetStreamId(uint32_t kind)
{
    uint32_t receiveStream = MEDIA_ID_NONE;
    uint32_t receiveDevice = MEDIA_ID_NONE;
    if (kind == BYOM_VIDEO || kind == BYOM_AUDIO || kind == MIRROR_VIDEO) {
        return ProjectionClientReceiveStreamIds(kind, &receiveStream, &receiveDevice) ? receiveStream : MEDIA_ID_NONE;
    }
    if (!AirBasicPresent()) {
        return MEDIA_ID_NONE;
    }
    uint32_t id = MEDIA_ID_NONE;
    ProjectionClientWithShareStreams([&](ShareStreamState &s) {
        ChannelParams *c = ProjectionClientShareChannel(s, kind);
        id = c != nullptr ? c->streamId : MEDIA_ID_NONE;
    });
    return id;
}

void ProjectionClientSeamSetShareClock(ProjectionShareClock clock)
{
    g_clock.store(clock != nullptr ? clock : SteadyNowMs);
}

/* ---- one stream ---- */

uint32_t ProjectionClientSetStreamEncoderParam(uint32_t kind, ChannelParams *channel)
{
    switch (kind) {
        case WIRELESS_AUDIO:
        case WIRELESS_AUDIO_2:
        case BYOM_AUDIO:
            return SetAudioCodec(kind, channel);
        case WIRELESS_VIDEO:
            return SetVideoEncoder(channel);
        case WIRELESS_MOUSE:
            return SetMouseEncoder(channel);
        case BYOM_VIDEO:
        case MIRROR_VIDEO:
            return ProjectionClientSetStreamDecoderParam(kind, channel);
        default:
            PC_LOGE("not support type %d", static_cast<int>(kind));
            return 1u;
    }
}

uint32_t ProjectionClientSetStreamRtpParam(uint32_t kind, const ChannelParams *channel)
{
    PC_LOGI("SetMediaStreamRtpParam streamType = %d", static_cast<int>(kind));
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    Addresses addr;
    Json::Value doc;
    if (!GetAddresses(&addr)) {
        PC_LOGE("ProjectionClientGetHttpsClientGlbMngr fail!");
    } else if (cfg == nullptr) {
        PC_LOGE("airCfg null");
    } else {
        RtpDocInputs in{};
        in.kind = kind;
        in.hidMode = ProjectionGetIsSupportHid() ? 1u : 0u;
        in.payload = channel->payloadType;
        in.netAte = cfg->netAteEnable;
        in.fec = cfg->fecMode;
        ProjectionClientWithShareStreams([&](ShareStreamState &s) { in.videoMaxRate = s.video.maxRate; });
        ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
        if (m == nullptr) {
            PC_LOGE("pstTcpClientGlbMngr is null");
        }
        in.sessionIndex = m != nullptr ? m->mediaHandle.load() : 0u;
        in.localAddr = addr.local;
        in.localPort = addr.localPort;
        in.remoteAddr = addr.remote;
        in.remotePort = addr.remotePort;
        if (kind == MIRROR_VIDEO) {
            /* A multicast mirror receives on the group's port from the group's address. */
            HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
            if (h != nullptr) {
                std::lock_guard<std::mutex> guard(h->textLock);
                in.mirrorPort = h->castPort;
                in.mirrorRemoteAddr.assign(h->castIp, strnlen(h->castIp, sizeof(h->castIp)));
            }
            in.mirror = MirrorSessionMulticastMode() ? 1u : 0u;
            (void)ProjectionClientWithMirrorBlock([&](MirrorBasic &b) {
                in.mirrorMux[0] = b.decoder.rtpMultiplexId;
                in.mirrorMux[1] = b.decoder.rtcpMultiplexId;
            });
        }
        PC_LOGI("get type %d video bandwidth is %u", static_cast<int>(kind), ProjectionClientRtpBandwidth(kind, in.videoMaxRate));
        PC_LOGI("uiLocalRtpPort = %d", static_cast<int>(addr.localPort));
        doc = ProjectionClientRtpDoc(in);
    }
    if (SetParam(channel->streamId, MEDIA_PARAM_RTP_CHANNEL, doc) != 0u) {
        PC_LOGE("set rtp param for stream %#x failed", channel->streamId);
        return 1u;
    }
    return 0u;
}

uint32_t ProjectionClientSetStreamCrypto(uint32_t kind, const ChannelParams *channel)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("ProjectionClientGetGlbCfg fail!");
        return 1u;
    }
    /* Without the media block the cipher would be unknown: nothing is sent. */
    if (!AirBasicPresent()) {
        return 1u;
    }
    return ProjectionClientSendStreamCrypto(kind, channel->streamId, channel->payloadType,
                                            ProjectionClientGetEncryptFlag(), cfg->netAteEnable);
}

uint32_t ProjectionClientCreateMediaStream(uint32_t kind, ChannelParams *channel)
{
    if (channel == nullptr) {
        return 1u;
    }
    if (channel->streamId != MEDIA_ID_NONE) {
        PC_LOGI("type %d exist, streamId %#x", static_cast<int>(kind), channel->streamId);
        return 0u;
    }
    if (kind >= PROJECTION_STREAM_KIND_COUNT) {
        PC_LOGE("not support type %#x", kind);
        PC_LOGE("create %d mediaStream failed, ret %d", static_cast<int>(kind), 1);
        return 1u;
    }
    uint32_t id = MEDIA_ID_NONE;
    const int ret = CreateKind(kind, channel, &id);
    if (ret != 0) {
        PC_LOGE("create type %d deviceId %#x failed, ret %#x", static_cast<int>(kind), channel->deviceId,
                static_cast<uint32_t>(ret));
        PC_LOGE("create %d mediaStream failed, ret %d", static_cast<int>(kind), 1);
        return 1u;
    }
    channel->streamId = id;
    (void)ProjectionClientStoreReceiveStreamIds(kind, channel->streamId, channel->deviceId);
    PC_LOGI("create type %d stream succ, streamId %#x, deviceId %#x", static_cast<int>(kind), id, channel->deviceId);
    if (IsAudioKind(kind) && ProjectionGetIsSupportHid()) {
        PC_LOGI("no need create audio stream");
        return 0u;
    }
    if (ProjectionClientSetStreamEncoderParam(kind, channel) != 0u) {
        PC_LOGE("set %d mediaStream enc param failed, ret %d", static_cast<int>(kind), 1);
        return 1u;
    }
    if (ProjectionClientSetStreamRtpParam(kind, channel) != 0u) {
        PC_LOGE("set %d mediaStream rtp param failed, ret %d", static_cast<int>(kind), 1);
        return 1u;
    }
    if (ProjectionClientSetStreamCrypto(kind, channel) != 0u) {
        PC_LOGE("set %d mediaStream crypto param failed, ret %d", static_cast<int>(kind), 1);
        return 1u;
    }
    return 0u;
}

uint32_t ProjectionClientStartMediaStream(uint32_t kind)
{
    ChannelParams c{};
    if (!KindChannel(kind, &c)) {
        return 0u;
    }
    if (kind == WIRELESS_AUDIO && ProjectionClientIsByomUsable() == 0u) {
        AudioShareDevice(c.deviceId, true);
    }
    if (c.streamId != MEDIA_ID_NONE) {
        const int ret = VyraMediaStartStream(c.streamId);
        if (ret != 0) {
            PC_LOGE("VyraMediaStartStream failed, ret %d, streamId %#x", ret, c.streamId);
            return 1u;
        }
    }
    PC_LOGI("start type %d stream succ, streamId %#x", static_cast<int>(kind), c.streamId);
    return 0u;
}

uint32_t ProjectionClientStopMediaStream(uint32_t kind)
{
    ChannelParams c{};
    if (!KindChannel(kind, &c)) {
        return 0u;
    }
    if (c.streamId != MEDIA_ID_NONE) {
        (void)VyraMediaStopStream(c.streamId);
    }
    if (kind == WIRELESS_AUDIO) {
        AudioShareDevice(c.deviceId, false);
    }
    PC_LOGI("stop type %d stream succ, streamId %#x", static_cast<int>(kind), c.streamId);
    return 0u;
}

uint32_t ProjectionClientFreeMediaStream(uint32_t kind)
{
    const uint32_t id = ProjectionClientGetStreamId(kind);
    if (id == MEDIA_ID_NONE) {
        PC_LOGE("invalid streamId %#x, streamType %d", id, static_cast<int>(kind));
        return 1u;
    }
    const int ret = VyraMediaFreeStream(id);
    if (ret != 0) {
        PC_LOGE("VyraMediaFreeStream failed, ret %d, streamType %d, streamId %#x", ret, static_cast<int>(kind), id);
        return 1u;
    }
    PC_LOGI("free type %d stream succ, streamId %#x", static_cast<int>(kind), id);
    return 0u;
}

uint32_t CreateAndStartStream(uint32_t kind, ChannelParams *channel)
{
    if (ProjectionClientCreateMediaStream(kind, channel) != 0u) {
        PC_LOGE("create %d mediaStream failed, ret %d", static_cast<int>(kind), 1);
        return 1u;
    }
    const uint32_t ret = ProjectionClientStartMediaStream(kind);
    if (ret != 0u) {
        PC_LOGE("start %d mediaStream failed, ret %d", static_cast<int>(kind), static_cast<int>(ret));
    }
    return ret;
}

uint32_t StopAndFreeStream(uint32_t kind, ChannelParams *channel)
{
    (void)ProjectionClientStopMediaStream(kind);
    const uint32_t ret = ProjectionClientFreeMediaStream(kind);
    if (ret != 0u) {
        PC_LOGE("free %d mediaStream failed, ret %d", static_cast<int>(kind), static_cast<int>(ret));
    }
    ClearIds(*channel);
    (void)ProjectionClientStoreReceiveStreamIds(kind, MEDIA_ID_NONE, MEDIA_ID_NONE);
    return ret;
}

uint32_t CreateAudioShareStream(void)
{
    PC_LOGI("CreateAudioShareStream in");
    uint32_t ret = 1u;
    ProjectionClientWithShareStreams(
        [&](ShareStreamState &s) { ret = ProjectionClientCreateMediaStream(WIRELESS_AUDIO, &s.audio); });
    return ret;
}

uint32_t ProjectionClientFreeAudioShareStream(void)
{
    uint32_t ret = 0u;
    ProjectionClientWithShareStreams([&](ShareStreamState &s) {
        if (s.audio.streamId == MEDIA_ID_NONE) {
            ClearIds(s.audio);
            return;
        }
        ret = ProjectionClientFreeMediaStream(WIRELESS_AUDIO);
        if (ret != 0u) {
            PC_LOGE("free audio mediaStream failed, ret %d", static_cast<int>(ret));
        }
        ClearIds(s.audio);
    });
    return ret;
}

uint32_t ProjectionClientCreateSession(uint32_t request, uint32_t *outId)
{
    if (request == 0u || outId == nullptr) {
        PC_LOGE("invalid param!");
        return 1u;
    }
    ProjectionClientWithShareStreams([](ShareStreamState &s) {
        ChannelParams &v = s.video;
        v.protocolClass = kProtocolClassShare;
        v.classWord = 1u;
        v.avgRate = 1920u;
        v.codecWord = 3u;
        v.protocolCode = 0u;
        v.payloadType = 105u;
        v.profileIdc = 100u;
        v.levelIdc = 40u;
        v.width = 1280u;
        v.height = 720u;
        v.quality = 10u;
        v.maxRate = 2560u;
        v.frameRate = 10u;
        v.minFrameRate = 5u;
        v.packetMode = 0u;
        v.effectPriority = 1u;
    });
    *outId = 0u;
    return 0u;
}

/* ---- the share channel ---- */

namespace {

FrameAdjustChannel AdjustView(const ChannelParams &c)
{
    return FrameAdjustChannel{c.protocolCode, c.width, c.height, c.avgRate, c.frameRate};
}

void ApplyFrameRateTable(ChannelParams &c, uint32_t base)
{
    FrameAdjustChannel view = AdjustView(c);
    if (ProjectionClientApplyFrameAdjust(base, &view)) {
        c.frameRate = view.frameRate;
    }
}

/* The audio step of the open (and the audio share of an open channel): the stream is created,
 * and started only when the share-audio policy asks for it and BYOM does not carry the audio. In
 * HID mode only the key's microphone device is looked up. */
uint32_t OpenAudioShare(ShareStreamState &s, ProjectionClientGlbCfg *cfg, bool *created)
{
    PC_LOGI("CreateAudioShareStream in");
    *created = false;
    if (ProjectionClientCreateMediaStream(WIRELESS_AUDIO, &s.audio) != 0u) {
        const uint32_t ret = StopAndFreeStream(WIRELESS_AUDIO, &s.audio);
        PC_LOGE("FreeMediaStream ret[%d]!", static_cast<int>(ret));
        return 1u;
    }
    *created = true;
    PC_LOGI("CreateAndStartStream mediaType[%d] ret [%d]", 0, 0);
    uint32_t ret = 0u;
    if (cfg->audioSwitch != 0u && ProjectionClientIsByomUsable() == 0u) {
        ret = ProjectionClientStartMediaStream(WIRELESS_AUDIO);
        PC_LOGI("Enable AudioShareDevice");
    }
    PC_LOGI("Share Audio Policy [%d]", static_cast<int>(cfg->audioSwitch));
    return ret;
}

/* The share's sound is optional to the user: when its stream cannot be had (no share microphone
 * yet, or a stream that does not start), the share goes on with its picture and pointer alone. An
 * audio stream made but not started is freed. The application hears of it by an error of its own
 * (the user sees why the share is silent); the audio-device notice is not used for this: it
 * belongs to the ultrasound discovery's device, whose window it opens. */
void ShareWithoutAudio(ShareStreamState &s)
{
    if (s.audio.streamId != MEDIA_ID_NONE) {
        (void)StopAndFreeStream(WIRELESS_AUDIO, &s.audio);
    }
    PC_LOGW("the share opens without audio: the share microphone \"%s\" cannot be had", kShareMicrophone);
    (void)ProjectionClientNotifyShareAudioUnavailable();
}

}  // namespace

uint32_t ProjectionClientOpenMediaChannel(uint32_t mediaHandle, uint32_t adjust)
{
    (void)mediaHandle;
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("ProjectionClientGetGlbCfg fail!");
        return 1u;
    }
    if (!AirBasicPresent()) {
        return 1u;
    }
    std::lock_guard<std::recursive_mutex> guard(Streams().lock);
    ShareStreamState &s = Streams().state;
    if (s.encoderOpen != 0u) {
        PC_LOGI("air enc had opened");
        return 0u;
    }
    ChannelParams &v = s.video;
    if (v.profileIdc == H264_PROFILE_HIGH && (v.protocolCode == 0u || v.protocolCode == 5u)) {
        v.packetMode = 1u;
    }
    PC_LOGI("enPacketMode:%d uiBandwidth:%u", static_cast<int>(v.packetMode), v.avgRate);
    if (adjust != 0u) {
        ApplyFrameRateTable(v, s.baseFrameRate);
    }
    if (v.protocolClass == kProtocolClassShare) {
        v.avgRate = static_cast<uint32_t>(static_cast<uint64_t>(v.avgRate) * 95u / 100u);
        v.maxRate = static_cast<uint32_t>(static_cast<uint64_t>(v.maxRate) * 95u / 100u);
        v.effectPriority = 1u;
    }
    VyraMediaVideoEncoderParamEx skip{};
    skip.skipFrame = static_cast<uint8_t>(s.skipFrame != 0u ? 1u : 0u);
    const int skipRet = VyraMediaSetVideoEncoderParamEx(v.streamId, &skip);
    if (skipRet != 0) {
        PC_LOGE("VyraMediaSetVideoEncoderParamEx Error %d, when set insert skip frame", skipRet);
    }
    /* The share uses the device's protection as it is: warn once per open when it reuses its IV. */
    PC_LOGW("share media protection uses one IV for every packet (cipher %u)",
            ProjectionClientGetEncryptFlag() != 0u ? MEDIA_CIPHER_AES_GCM_256 : MEDIA_CIPHER_AES_CBC_4096);
    s.shareType = cfg->shareType;
    s.shareCompanion = cfg->shareQuality;
    PC_LOGI("Open appHandle Channel [pstCfg->shareType: %u]", cfg->shareType);

    uint32_t ret = CreateAndStartStream(WIRELESS_VIDEO, &v);
    if (ret != 0u) {
        PC_LOGE("CreateAndStartStream, type [%d] ret [%d]", 1, 1);
        ret = StopAndFreeStream(WIRELESS_VIDEO, &v);
        PC_LOGE("StopAndFreeStream ret[%d]!", static_cast<int>(ret));
        return 1u;
    }
    PC_LOGI("start type %d stream succ, streamId %#x", 1, v.streamId);
    PC_LOGI("CreateAndStartStream, type [%d] ret [%d]", 1, 0);
    if (CreateAndStartStream(WIRELESS_MOUSE, &s.mouse) != 0u) {
        ret = StopAndFreeStream(WIRELESS_MOUSE, &s.mouse);
        PC_LOGE("FreeMediaStream ret[%d]!", static_cast<int>(ret));
        return 1u;
    }
    bool created = false;
    if (OpenAudioShare(s, cfg, &created) != 0u || !created) {
        ShareWithoutAudio(s);
    }
    s.encoderOpen = 1u;
    return 0u;
}

void ProjectionClientStartAudioShare(void)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("ProjectionClientGetGlbCfg fail!");
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(Streams().lock);
    ShareStreamState &s = Streams().state;
    if (s.encoderOpen == 0u) {
        PC_LOGI("not enc now, return!");
        return;
    }
    bool created = false;
    (void)OpenAudioShare(s, cfg, &created);
}

uint32_t CloseMediaChannel(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        return 1u;
    }
    if (!AirBasicPresent()) {
        return 1u;
    }
    std::lock_guard<std::recursive_mutex> guard(Streams().lock);
    ShareStreamState &s = Streams().state;
    if (s.encoderOpen == 0u) {
        PC_LOGI("air enc had closed");
        return 0u;
    }
    uint32_t audioRet = 0u;
    if (ProjectionClientIsByomUsable() != 0u && GetAirStatus() != 0u) {
        PC_LOGI("support byom, do nothing");
    } else if (ProjectionGetIsSupportHid()) {
        if (s.audio.streamId != MEDIA_ID_NONE) {
            (void)VyraMediaStopStream(s.audio.streamId);
        }
        AudioShareDevice(s.audio.deviceId, false);
        PC_LOGI("stop type %d stream succ, streamId %#x", 0, s.audio.streamId);
        s.audio.deviceId = MEDIA_ID_NONE;
    } else if (s.audio.streamId != MEDIA_ID_NONE) {
        audioRet = StopAndFreeStream(WIRELESS_AUDIO, &s.audio);
        if (audioRet != 0u) {
            PC_LOGE("StopAndFreeStream audio failed[%d]!", static_cast<int>(audioRet));
        }
    }
    const uint32_t videoRet = StopAndFreeStream(WIRELESS_VIDEO, &s.video);
    if (videoRet != 0u) {
        PC_LOGE("StopAndFreeStream video failed[%d]!", static_cast<int>(videoRet));
    }
    const uint32_t mouseRet = StopAndFreeStream(WIRELESS_MOUSE, &s.mouse);
    if (mouseRet != 0u) {
        PC_LOGE("StopAndFreeStream mouse failed[%d]!", 1);
    }
    if (videoRet == 0u && mouseRet == 0u) {
        s.encoderOpen = 0u;
    }
    if (audioRet != 0u) {
        PC_LOGE("StopAndFreeStream audio failed[%d]!", 1);
    }
    PC_LOGI("close media channel success");
    return 0u;
}

uint32_t ProjectionClientCloseMediaChannel(void)
{
    return CloseMediaChannel();
}

uint32_t ProjectionClientUpdateMediaChannel(uint32_t mediaHandle, uint32_t adjust)
{
    if (mediaHandle == 0u) {
        PC_LOGI("uiMediaSessId 0");
    }
    if (!AirBasicPresent()) {
        return 1u;
    }
    /* The screen lock before the media lock, as the display streams take them. */
    std::lock_guard<std::recursive_mutex> screenGuard(ScreenInfoManager::GetInstance().Lock());
    std::lock_guard<std::recursive_mutex> guard(Streams().lock);
    ShareStreamState &s = Streams().state;
    ChannelParams copy = s.video;
    const ShareEncoderInfo info = ProjectionClientEncoderInfo();
    ShareDataSize dataSize = s.dataSize;
    DecideEncode(copy, info, &dataSize);
    s.baseFrameRate = copy.frameRate;
    if (adjust != 0u) {
        ApplyFrameRateTable(copy, s.baseFrameRate);
    }
    PC_LOGI("pDestCaps isNeedDeleteEncoder %d", static_cast<int>(copy.needRecreateEncoder));
    PC_LOGI("update encoder width %u height %u frameRate %u", copy.width, copy.height, copy.frameRate);
    (void)ProjectionClientSetStreamEncoderParam(WIRELESS_VIDEO, &copy);
    (void)ProjectionClientSetStreamRtpParam(WIRELESS_VIDEO, &copy);
    (void)ProjectionClientSetStreamCrypto(WIRELESS_VIDEO, &copy);
    s.video.width = copy.width;
    s.video.height = copy.height;
    s.video.frameRate = copy.frameRate;
    s.video.payloadType = copy.payloadType;
    s.dataSize = dataSize;
    return 0u;
}

uint32_t ProjectionClientUpdateVideoDisplayScreen(void)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("ProjectionClientGetGlbCfg failure!");
        return 1u;
    }
    if (ProjectionClientGetHttpsClientGlbMngr() == nullptr) {
        PC_LOGE("ProjectionClientGetHttpsClientGlbMngr fail!");
        return 1u;
    }
    const uint32_t screenId = ProjectionClientGetDisplayScreenId();
    const Json::Value doc = ProjectionClientScreenInputDoc(screenId, 0u, cfg->displayMode);
    const uint32_t streamId = ProjectionClientGetStreamId(WIRELESS_VIDEO);
    const std::string text = ProjectionClientDocText(doc);
    const int ret = VyraMediaStreamSetParam(streamId, MEDIA_PARAM_SCREEN_IN, text.c_str());
    PC_LOGI("set VYRA_MEDIA_DEVICE_SCREEN_IN ret %d id %d mode %d strmId %#x %s", ret, static_cast<int>(screenId),
            static_cast<int>(cfg->displayMode), streamId, text.c_str());
    return 0u;
}

uint32_t ProjectionClientSwitchDisplayScreen(void)
{
    std::lock_guard<std::recursive_mutex> guard(Streams().lock);
    ShareStreamState &s = Streams().state;
    if (s.mouse.streamId != MEDIA_ID_NONE) {
        (void)VyraMediaStopStream(s.mouse.streamId);
        PC_LOGI("stop type %d stream succ, streamId %#x", 2, s.mouse.streamId);
        const int ret = VyraMediaFreeStream(s.mouse.streamId);
        if (ret != 0) {
            PC_LOGE("free %d mediaStream failed, ret %d", 2, ret);
        }
        ClearIds(s.mouse);
        if (ProjectionClientUpdateVideoDisplayScreen() != 0u) {
            PC_LOGE("UpdateVideoDisplayScreen failure!");
            return 1u;
        }
        if (CreateAndStartStream(WIRELESS_MOUSE, &s.mouse) != 0u) {
            PC_LOGE("CreateAndStartStream failure!");
            return 1u;
        }
        PC_LOGI("start type %d stream succ, streamId %#x", 2, s.mouse.streamId);
    } else if (ProjectionClientUpdateVideoDisplayScreen() != 0u) {
        PC_LOGE("UpdateVideoDisplayScreen failure!");
        return 1u;
    }
    if (GetAirStatus() == PROJECTION_C_STATUS_SEND && !ProjectionGetIsSupportHid()) {
        (void)ProjectionClientSendScreenTypeEvent();
    }
    return 0u;
}

uint32_t ProjectionClientCreateStreamFromDevice(void)
{
    if (!AirBasicPresent("airBasic null")) {
        return 1u;
    }
    ScreenInfoManager &screens = ScreenInfoManager::GetInstance();
    std::lock_guard<std::recursive_mutex> screenGuard(screens.Lock());
    const ScreenRecord screen = screens.GetScreenById(kScreenExtended);
    uint32_t id = MEDIA_ID_NONE;
    const int ret = VyraMediaCreateStreamFromDeviceId(screen.deviceId, MEDIA_STREAM_DISPLAY, &id);
    PC_LOGI("create stream from devId %#x ret %d stream %#x", screen.deviceId, ret, id);
    if (ret == 0) {
        ProjectionClientWithShareStreams([&](ShareStreamState &s) { s.forkDisplay = id; });
    }
    return 0u;
}

void ProjectionClientFreeDisplayStream(void)
{
    if (!AirBasicPresent("airBasic null")) {
        return;
    }
    ScreenInfoManager &screens = ScreenInfoManager::GetInstance();
    std::lock_guard<std::recursive_mutex> screenGuard(screens.Lock());
    ProjectionClientWithShareStreams([](ShareStreamState &s) {
        if (s.forkDisplay == MEDIA_ID_NONE) {
            return;
        }
        const int ret = VyraMediaFreeStream(s.forkDisplay);
        PC_LOGI("free stream %#x ret %d", s.forkDisplay, ret);
        s.forkDisplay = MEDIA_ID_NONE;
    });
}

/* ---- addresses ---- */

void ProjectionUpdateLocalRTPAddress(void)
{
    Addresses addr;
    if (!GetAddresses(&addr)) {
        PC_LOGE("ProjectionClientGetHttpsClientGlbMngr fail!");
        return;
    }
    const std::string text = ProjectionClientDocText(ProjectionClientLocalAddressDoc(addr.local, addr.localPort));
    const bool sharing = GetAirStatus() == PROJECTION_C_STATUS_SEND;
    const uint32_t kinds[3] = {WIRELESS_AUDIO, WIRELESS_VIDEO, WIRELESS_MOUSE};
    for (uint32_t kind : kinds) {
        if (kind != WIRELESS_AUDIO && !sharing) {
            break;
        }
        const uint32_t id = ProjectionClientGetStreamId(kind);
        if (id == MEDIA_ID_NONE) {
            continue;
        }
        const int ret = VyraMediaStreamSetParam(id, MEDIA_PARAM_RTP_CHANNEL, text.c_str());
        if (ret != 0) {
            PC_LOGE("ProjectionUpdateLocalRTPAddress %#x failed[%d]!", id, ret);
        }
    }
    if (!sharing) {
        PC_LOGI("ProjectionUpdateLocalRTPAddress not in projectio");
        return;
    }
    char masked[PROJECTION_ADDR_TEXT_LEN] = {0};
    (void)ProjectionClientMaskAddressForLog(addr.local.c_str(), static_cast<uint32_t>(addr.local.size()), masked,
                                            sizeof(masked));
    PC_LOGI("ProjectionUpdateLocalRTPAddress %s!", masked);
}

void ProjectionClientResetRemoteRtpPort(uint32_t port)
{
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    if (h == nullptr) {
        PC_LOGE("App gets httpGlbMngr failed.");
        return;
    }
    {
        std::lock_guard<std::mutex> guard(h->textLock);
        if (h->remoteRtpPort == port) {
            PC_LOGI("Current rtp port %u is the same with remote port app wants to reset.", port);
            return;
        }
        h->remoteRtpPort = port;
    }
    uint32_t ret = 0u;
    ProjectionClientWithShareStreams([&](ShareStreamState &s) {
        const uint32_t kinds[3] = {WIRELESS_AUDIO, WIRELESS_VIDEO, WIRELESS_MOUSE};
        for (uint32_t kind : kinds) {
            ChannelParams *c = ProjectionClientShareChannel(s, kind);
            if (c->streamId != MEDIA_ID_NONE && ProjectionClientSetStreamRtpParam(kind, c) != 0u) {
                ret = 1u;
            }
        }
    });
    PC_LOGI("reset remote port %u ret %d", port, static_cast<int>(ret));
}

uint32_t ProjectionClientRequestLocalRtpPort(void)
{
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    if (h == nullptr) {
        PC_LOGE("get http param fail");
        return 1u;
    }
    std::string local;
    {
        std::lock_guard<std::mutex> guard(h->textLock);
        local.assign(h->localAddr, strnlen(h->localAddr, sizeof(h->localAddr)));
    }
    VyraMediaLocalAddress request{};
    ProjectionClientLocalAddressRecord(local.c_str(), static_cast<uint16_t>(MEDIA_LOCAL_PORT_LOW), &request);
    VyraMediaLocalAddress answer{};
    const int ret = VyraMediaRequestLocalAddress(&request, &answer);
    if (ret != 0) {
        PC_LOGE("VyraMediaRequestLocalAddress failed, ret %d", ret);
        return 1u;
    }
    {
        std::lock_guard<std::mutex> guard(h->textLock);
        h->localRtpPort = answer.rtpPort;
    }
    PC_LOGI("update local rtp port to %u", static_cast<uint32_t>(answer.rtpPort));
    return 0u;
}

void ProjectionClientFreeLocalRtpPort(void)
{
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    if (h == nullptr) {
        PC_LOGE("get http param fail");
        return;
    }
    const int32_t port = h->localRtpPortInUse.load();
    if (port < 0) {
        PC_LOGI("port invalid");
        return;
    }
    std::string local;
    {
        std::lock_guard<std::mutex> guard(h->textLock);
        local.assign(h->localAddr, strnlen(h->localAddr, sizeof(h->localAddr)));
    }
    VyraMediaLocalAddress record{};
    ProjectionClientLocalAddressRecord(local.c_str(), static_cast<uint16_t>(port), &record);
    const int ret = VyraMediaFreeLocalAddress(&record);
    PC_LOGI("free local port %u, ret %d", static_cast<uint32_t>(port), ret);
    h->localRtpPortInUse.store(-1);
}

/* ---- devices ---- */

namespace {

constexpr uint32_t kDeviceTextLen = 2048u;

bool IsPresetDeviceName(const std::string &name)
{
    return name == kShareMicrophone || name == kKeyMicrophone || name == kByomMicrophone;
}

/* The list of a device type carries the ids only; each device's own description holds its name.
 * A preset name must be the device's name exactly; any other wanted name matches when it is empty
 * or is part of the device's name. */
int32_t ProjectionClientMatchDeviceByName(const Json::Value &list, const char *name)
{
    const std::string wanted = name != nullptr ? name : "";
    const bool preset = IsPresetDeviceName(wanted);
    const Json::ArrayIndex count = std::min<Json::ArrayIndex>(list.size(), 32u);
    std::unique_ptr<char[]> text(new char[kDeviceTextLen]());
    for (Json::ArrayIndex i = 0; i < count; ++i) {
        uint32_t id = 0u;
        if (!list[i].isObject() || !corvalink::DeviceJsonGetUInt32(list[i], "deviceId", &id) ||
            id > static_cast<uint32_t>(INT32_MAX)) {
            PC_LOGE("no devId ");
            continue;
        }
        std::memset(text.get(), 0, kDeviceTextLen);
        const int ret = VyraMediaGetDeviceInfoById(id, text.get(), kDeviceTextLen - 1u);
        if (ret != 0) {
            PC_LOGE("VyraMediaGetDeviceInfoById deviceId %#x, failed:%d", id, ret);
            continue;
        }
        Json::Value device;
        std::string deviceName;
        if (corvalink::DeviceJsonParseObject(text.get(), kDeviceTextLen, &device) != corvalink::DeviceJsonStatus::kOk ||
            !corvalink::DeviceJsonGetString(device, "deviceName", &deviceName)) {
            deviceName.clear();
        }
        PC_LOGI("current dev %s target %s ispreset %d", deviceName.c_str(), wanted.c_str(), preset ? 1 : 0);
        if (preset) {
            if (deviceName == wanted) {
                PC_LOGI("matched dev %s", deviceName.c_str());
                return static_cast<int32_t>(id);
            }
        } else if (wanted.empty() || deviceName.find(wanted) != std::string::npos) {
            PC_LOGI("include dev %s", deviceName.c_str());
            return static_cast<int32_t>(id);
        }
    }
    return -1;
}

}  // namespace

int32_t ProjectionClientGetDevicesInfo(uint32_t type, const char *name)
{
    if (name == nullptr) {
        return -1;
    }
    std::unique_ptr<char[]> text(new char[kDeviceTextLen]());
    const int ret = VyraMediaGetDevicesInfo(type, text.get(), kDeviceTextLen - 1u);
    if (ret != 0) {
        PC_LOGE("VyraMediaGetDevicesInfo failed! type=0x%x, ret=%d!", type, ret);
        return -1;
    }
    Json::Value root;
    if (corvalink::DeviceJsonParseObject(text.get(), kDeviceTextLen, &root) != corvalink::DeviceJsonStatus::kOk) {
        PC_LOGE("parse json failed");
        return -1;
    }
    uint32_t deviceNum = 0u;
    if (!corvalink::DeviceJsonGetUInt32(root, "deviceNum", &deviceNum)) {
        PC_LOGE("no member named deviceNum");
        return -1;
    }
    if (deviceNum == 0u) {
        PC_LOGE("deviceNum is 0");
        return -1;
    }
    const Json::Value *list = corvalink::DeviceJsonMember(root, "deviceInfo");
    if (list == nullptr || !list->isArray() || list->empty()) {
        PC_LOGE("get deviceInfo failed");
        return -1;
    }
    return ProjectionClientMatchDeviceByName(*list, name);
}

uint32_t ProjectionClientGetDeviceName(uint32_t deviceId, std::string *name)
{
    if (name == nullptr) {
        return 1u;
    }
    name->clear();
    std::unique_ptr<char[]> text(new char[kDeviceTextLen]());
    const int ret = VyraMediaGetDeviceInfoById(deviceId, text.get(), kDeviceTextLen - 1u);
    if (ret != 0) {
        PC_LOGE("VyraMediaGetDeviceInfoById deviceId %#x, failed:%d", deviceId, ret);
        return 1u;
    }
    Json::Value device;
    if (corvalink::DeviceJsonParseObject(text.get(), kDeviceTextLen, &device) != corvalink::DeviceJsonStatus::kOk ||
        !corvalink::DeviceJsonGetString(device, "deviceName", name)) {
        name->clear();
        return 1u;
    }
    return 0u;
}

int32_t GetSupportVideoVirtualDevice(uint32_t type)
{
    std::unique_ptr<char[]> text(new char[kDeviceListLen]());
    if (VyraMediaGetDevicesInfo(type, text.get(), kDeviceListLen - 1u) != 0) {
        return -1;
    }
    Json::Value root;
    if (corvalink::DeviceJsonParseObject(text.get(), kDeviceListLen, &root) != corvalink::DeviceJsonStatus::kOk) {
        return -1;
    }
    const Json::Value *list = corvalink::DeviceJsonMember(root, "deviceInfo");
    uint32_t id = 0u;
    if (list == nullptr || !list->isArray() || list->empty() || !(*list)[0].isObject() ||
        !corvalink::DeviceJsonGetUInt32((*list)[0], "deviceId", &id) || id > static_cast<uint32_t>(INT32_MAX)) {
        return -1;
    }
    return static_cast<int32_t>(id);
}

uint32_t ProjectionClientSetDeviceEnable(uint32_t enable, const char *name)
{
    const int32_t id = ProjectionClientGetDevicesInfo(MEDIA_DEVICE_MICROPHONE, name);
    if (id < 0) {
        return 0u;
    }
    (void)DeviceCommand(static_cast<uint32_t>(id), "enableDevice", enable);
    return 0u;
}

/* ---- the device's requests on a running share ---- */

void ProjectionClientSetDisplayMode(uint32_t mode)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("ProjectionClientGetGlbCfg failure!");
        return;
    }
    cfg->displayMode = mode;
    if (ProjectionClientGetStreamId(WIRELESS_VIDEO) == MEDIA_ID_NONE) {
        PC_LOGI("streamId invalid");
        return;
    }
    (void)ProjectionClientUpdateVideoDisplayScreen();
}

void ProjectionClientRecreateVideoEncoder(void)
{
    if (!AirBasicPresent()) {
        return;
    }
    ProjectionClientWithShareStreams(
        [](ShareStreamState &s) { (void)ProjectionClientSetStreamEncoderParam(WIRELESS_VIDEO, &s.video); });
}

uint32_t ProjectionClientForceSendIFrame(void)
{
    if (!AirBasicPresent()) {
        return 1u;
    }
    if (!Streams().limiter.Allow(g_clock.load()())) {
        PC_LOGI("skip i frame request in one sec");
        return 0u;
    }
    const int ret = VyraMediaStreamControl(ProjectionClientGetStreamId(WIRELESS_VIDEO), "{\"cmd\":\"forceIframe\"}");
    if (ret != 0) {
        PC_LOGE("forceIframe failed[%d]!", ret);
    }
    return static_cast<uint32_t>(ret);
}

namespace {

/* A device's change of the running share (21012) reaches the encoder as the share's whole encoder
 * document, the one the share opened with, at the frame rate and bit rate now in force: the video
 * service takes no update without the encode size and codec. */
void SendRunningEncoderParams(ChannelParams v)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg != nullptr) {
        cfg->encodeFrameRate = v.frameRate;
    }
    if (SetVideoEncoder(&v) != 0u) {
        PC_LOGE("update the running encoder %#x failed", v.streamId);
    }
}

}  // namespace

uint32_t ProjectionClientChangeDataRate(uint32_t unused, uint32_t rate, uint32_t adjust)
{
    (void)unused;
    uint32_t streamId = MEDIA_ID_NONE;
    ChannelParams now{};
    bool unchanged = false;
    ProjectionClientWithShareStreams([&](ShareStreamState &s) {
        ChannelParams &v = s.video;
        if (rate == v.avgRate) {
            PC_LOGI("datarate no change %u %u", rate, v.avgRate);
            unchanged = true;
            return;
        }
        v.maxRate = rate;
        v.avgRate = rate;
        PC_LOGI("uiMaxDataRate[%u]!", rate);
        v.effectPriority = 1u;
        if (adjust != 0u) {
            ApplyFrameRateTable(v, s.baseFrameRate);
        }
        streamId = v.streamId;
        now = v;
    });
    if (unchanged) {
        return 0u;
    }
    Json::Value doc(Json::objectValue);
    doc["maxChannelBandwidth"] = rate;
    const std::string text = ProjectionClientDocText(doc);
    const int ret = VyraMediaStreamSetParam(streamId, MEDIA_PARAM_RTP_CHANNEL, text.c_str());
    if (ret != 0) {
        PC_LOGE("VyraMediaStreamSetParam %#x failed[%d]!", streamId, ret);
    }
    SendRunningEncoderParams(now);
    return static_cast<uint32_t>(ret);
}

uint32_t ProjectionClientChangeFrameRate(uint32_t unused, uint32_t frameRate, uint32_t adjust)
{
    (void)unused;
    ChannelParams now{};
    bool unchanged = false;
    ProjectionClientWithShareStreams([&](ShareStreamState &s) {
        ChannelParams &v = s.video;
        if (frameRate == v.frameRate) {
            PC_LOGI("framerate no change %u %u", frameRate, v.frameRate);
            unchanged = true;
            return;
        }
        PC_LOGI("change framerate from %u to %u", v.frameRate, frameRate);
        v.frameRate = frameRate;
        v.effectPriority = 1u;
        if (adjust != 0u) {
            ApplyFrameRateTable(v, frameRate);
        }
        now = v;
    });
    if (unchanged) {
        return 0u;
    }
    SendRunningEncoderParams(now);
    return 0u;
}

uint32_t ProjectionClientSetMouseHiddenState(uint32_t state)
{
    (void)state;
    if (!AirBasicPresent()) {
        return 1u;
    }
    return 0u;
}

uint32_t ProjectionClientSetMouseShape(uint32_t shape)
{
    PC_LOGI("ProjectionClientSetDesktopCaptureMouseShape is %u", shape);
    if (shape != 0u && shape != 252u && shape != 253u && shape != 255u) {
        return 0u;
    }
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("ProjectionClientGetGlbCfg failure!");
        return 0u;
    }
    if (cfg->mouseShape == shape) {
        return 0u;
    }
    cfg->mouseShape = shape;
    ProjectionClientWithShareStreams([](ShareStreamState &s) {
        if (s.mouse.streamId != MEDIA_ID_NONE) {
            (void)SetMouseEncoder(&s.mouse);
        }
    });
    return 0u;
}

uint32_t ProjectionClientMtuControl(void)
{
    return 0u;
}

/* ---- the device's encoder information and the encode parameters in use ---- */

namespace {

/* The encode decision on a channel: the encode size goes to the configuration (the encoder
 * document reads it) and to the channel, the device's bandwidth to its average rate, the device's
 * data size to the data-size record. */
void DecideEncode(ChannelParams &c, const ShareEncoderInfo &info, ShareDataSize *dataSize)
{
    ScreenSizeRecord screen{};
    (void)ProjectionClientGetScreenSize(&screen);
    PC_LOGI("screen size: %ux%u fps %u", screen.currentWidth, screen.currentHeight, screen.frameRate);
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (cfg == nullptr || m == nullptr) {
        PC_LOGE("%s", cfg == nullptr ? "get cfg block fail!" : "get pstGlbMngr block fail!");
        return;
    }
    /* The encoding policy's proposal for the device's capability (its data words are 0: the
     * data size stays the device's own). */
    const AuxEncCaps caps{info.proto, info.level, info.profile, info.format, info.fps, info.bw};
    AuxEncPolicy policy{};
    PC_LOGI("framerate calulate start. skip frame:%d", static_cast<int>(info.insertSkipFrame));
    (void)ProjectionClientAuxEncodePolicy(&caps, 1u, info.insertSkipFrame, &policy);
    const ProjectionLocalVideoCaps local = ProjectionClientGetLocalVideoCaps();
    EncodeDecisionInputs in{};
    in.inConference = m->confState.load() != 0u;
    in.localW = local.width;
    in.localH = local.height;
    in.localFps = local.frameRate;
    in.policyW = policy.width;
    in.policyH = policy.height;
    in.policyFps = policy.frameRate;
    in.pictureFormat = false;
    in.format = static_cast<int32_t>(info.format);
    in.infoFps = info.fps;
    in.screenW = screen.currentWidth;
    in.screenH = screen.currentHeight;
    const EncodeSize size = ProjectionClientDecideEncodeSize(in);
    cfg->encodeWidth = size.width;
    cfg->encodeHeight = size.height;
    cfg->encodeFrameRate = size.frameRate;
    PC_LOGI("UpdateVidEncCapability %d %d %d %d", static_cast<int>(size.width), static_cast<int>(size.height),
            static_cast<int>(size.frameRate), in.inConference ? 1 : 0);
    c.width = size.width;
    c.height = size.height;
    c.frameRate = size.frameRate;
    c.avgRate = info.bw;
    *dataSize = ShareDataSize{info.w, info.h, info.fr};
    PC_LOGI("bIsNewTerminal:%d, %ux%u@%ufps, data:%ux%u@%ufps", ProjectionClientIsNewTerminalType() ? 1 : 0,
            size.width, size.height, size.frameRate, info.w, info.h, info.fr);
}

void DeriveChannel(ChannelParams &c, const ShareEncoderInfo &info, ShareDataSize *dataSize)
{
    uint32_t code = 0u;
    if (ProjectionClientProtocolCode(info.proto, &code)) {
        c.protocolCode = code;
    } else {
        PC_LOGE("unsupport protocal[%u]!", info.proto);
    }
    if (info.proto != 2u && info.proto != 3u) {
        c.levelIdc = static_cast<uint16_t>(ProjectionClientH241LevelToIdc(info.level));
    }
    c.profileIdc = static_cast<uint8_t>(ProjectionClientH241ProfileToIdc(info.profile));
    if (info.bw != 0u) {
        c.avgRate = info.bw;
        c.maxRate = info.bw;
        PC_LOGI("daterate avg:%u, max:%u", c.avgRate, c.maxRate);
    }
    DecideEncode(c, info, dataSize);
    const uint8_t *raw = reinterpret_cast<const uint8_t *>(&info);
    c.flagA = raw[80];
    c.flagB = raw[84];
}

void SendVideoParams(ChannelParams &c)
{
    if (c.streamId == MEDIA_ID_NONE) {
        return;
    }
    if (ProjectionClientSetStreamEncoderParam(WIRELESS_VIDEO, &c) != 0u) {
        PC_LOGE("SetMediaStreamCodecParam failed");
    }
    if (ProjectionClientSetStreamRtpParam(WIRELESS_VIDEO, &c) != 0u) {
        PC_LOGE("SetMediaStreamRtpParam failed");
    }
}

/* The live encode size and rate of the video encoder, when it reports them. */
bool ReadEncoderLive(uint32_t streamId, uint32_t *width, uint32_t *height, uint32_t *frameRate)
{
    if (streamId == MEDIA_ID_NONE) {
        return false;
    }
    constexpr uint32_t kLiveLen = 2048u;
    std::unique_ptr<char[]> text(new char[kLiveLen]());
    if (VyraMediaStreamGetParam(streamId, MEDIA_PARAM_VIDEO_ENCODER, text.get(), kLiveLen - 1u) != 0) {
        return false;
    }
    Json::Value root;
    if (corvalink::DeviceJsonParseObject(text.get(), kLiveLen, &root) != corvalink::DeviceJsonStatus::kOk) {
        PC_LOGE("ParseResolutionJson: invalid input param!");
        return false;
    }
    *width = 0u;
    *height = 0u;
    *frameRate = 0u;
    const Json::Value *res = corvalink::DeviceJsonMember(root, "resolution");
    if (res == nullptr || !res->isObject() || !corvalink::DeviceJsonGetUInt32(*res, "width", width) ||
        !corvalink::DeviceJsonGetUInt32(*res, "height", height)) {
        PC_LOGE("cJSON_Parse get resolution failed!");
    }
    if (!corvalink::DeviceJsonGetUInt32(root, "frameRate", frameRate)) {
        PC_LOGE("cJSON_Parse get frameRate failed!");
    }
    return true;
}

std::atomic<uint32_t> g_encodeReports{0};

}  // namespace

uint32_t ProjectionClientSetMediaCapsParams(const uint8_t *record, uint32_t *ask20007, uint32_t confState)
{
    if (record == nullptr || ask20007 == nullptr) {
        PC_LOGE("commEncoderInfo is null.");
        PC_LOGE("set media cap params failed.");
        return 1u;
    }
    if (!AirBasicPresent("pstAirBasic is null.")) {
        PC_LOGE("set media cap params failed.");
        return 1u;
    }
    ShareEncoderInfo info;
    std::memcpy(&info, record, sizeof(info));
    PC_LOGI("proto:%u, level:%u, profile:%u, format:%u, fps:%u, bw:%u, insert skip frame:%d, enable_empty_frame:%d, "
            "reverse ctrl:%u, w:%u, h:%u, fr:%u, mouseCap.isExist:%d, mouseCap.maxFps:%u",
            info.proto, info.level, info.profile, info.format, info.fps, info.bw,
            static_cast<int>(info.insertSkipFrame), static_cast<int>(info.enableEmptyFrame), info.reverseCtrl, info.w,
            info.h, info.fr, static_cast<int>(info.mouseIsExist), static_cast<uint32_t>(info.mouseMaxFps));
    PC_LOGI("bInConf:%d ", static_cast<int>(confState));
    /* The encode decision reads the screen list: the screen lock first, as the display streams
     * take the two. */
    std::lock_guard<std::recursive_mutex> screenGuard(ScreenInfoManager::GetInstance().Lock());
    std::lock_guard<std::recursive_mutex> guard(Streams().lock);
    ShareStreamState &s = Streams().state;
    s.skipFrame = info.insertSkipFrame;
    s.emptyFrame = info.enableEmptyFrame;
    if (!IsFlowCtrl(&info)) {
        ProjectionClientStoreEncoderInfo(info);
        DeriveChannel(s.video, info, &s.dataSize);
        SendVideoParams(s.video);
        s.baseFrameRate = s.video.frameRate;
        s.flowBandwidth = s.video.avgRate;
        s.capsApplied = 1u;
        *ask20007 = 1u;
    } else {
        PC_LOGI("sec ctrl bw:%u uiFlowBdw:%u ori bd %u", info.bw, s.flowBandwidth, s.video.avgRate);
        if (info.bw != s.flowBandwidth) {
            s.flowBandwidth = info.bw;
            ShareEncoderInfo stored = ProjectionClientEncoderInfo();
            stored.bw = info.bw;
            ProjectionClientStoreEncoderInfo(stored);
            DeriveChannel(s.video, stored, &s.dataSize);
            SendVideoParams(s.video);
            ApplyFrameRateTable(s.video, s.baseFrameRate);
            s.video.avgRate = static_cast<uint32_t>(static_cast<uint64_t>(s.video.avgRate) * 95u / 100u);
        }
    }
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("ProjectionClientGetGlbCfg failure!");
    } else if (info.proto != 0u) {
        const uint32_t present = info.mouseIsExist;
        const uint32_t fps = info.mouseMaxFps == 0u ? 60u : info.mouseMaxFps;
        const bool changed = cfg->mouseCapFlag != present || cfg->mouseMaxFps != fps;
        cfg->mouseCapFlag = present;
        cfg->mouseMaxFps = fps;
        if ((changed || confState != s.inConference) && s.mouse.streamId != MEDIA_ID_NONE) {
            (void)SetMouseEncoder(&s.mouse);
        }
    } else if (confState != s.inConference && s.mouse.streamId != MEDIA_ID_NONE) {
        (void)SetMouseEncoder(&s.mouse);
    }
    s.inConference = confState;
    return 0u;
}

uint32_t GetActualEncodeParams(uint32_t type, CtrlAuxParameter *out)
{
    if (out == nullptr || ProjectionClientGetGlbCfg() == nullptr) {
        return 1u;
    }
    ScreenSizeRecord screen{};
    (void)ProjectionClientGetScreenSize(&screen);
    ActualEncodeInputs in{};
    in.type = type;
    uint32_t protocolCode = 0u;
    uint32_t streamId = MEDIA_ID_NONE;
    ProjectionClientWithShareStreams([&](ShareStreamState &s) {
        in.width = s.video.width;
        in.height = s.video.height;
        in.frameRate = s.video.frameRate;
        in.dataW = s.dataSize.width;
        in.dataH = s.dataSize.height;
        in.dataFps = s.dataSize.frameRate;
        protocolCode = s.video.protocolCode;
        streamId = s.video.streamId;
    });
    in.screenW = screen.currentWidth;
    in.screenH = screen.currentHeight;
    if (type == 1u && protocolCode != 0u && protocolCode != 2u && protocolCode != 3u && protocolCode != 5u) {
        PC_LOGE("unsupport air aux proto!");
    }
    uint32_t w = 0u;
    uint32_t h = 0u;
    uint32_t fps = 0u;
    if (ReadEncoderLive(streamId, &w, &h, &fps)) {
        /* Until the encoder has made its first picture it reports a size and a rate of 0 (and an
         * absent member reads as 0): the device is told the decided values then, never 0 x 0 at
         * 0 frames/s. */
        if (w != 0u && h != 0u) {
            in.width = w;
            in.height = h;
        }
        if (fps != 0u) {
            in.frameRate = fps;
        }
    }
    *out = ProjectionClientActualEncodeParams(in);
    const uint32_t earlier = g_encodeReports.fetch_add(1u);
    if (type == 1u || earlier % 60u == 0u) {
        PC_LOGI("No.%u Format:%u,encode %ux%u@%ufps, data %ux%u@%ufps, screen %ux%u, type:%u[0:realtime 1:policy], "
                "currentScreen %ux%u, mainScreen %ux%u, currentScreenId %u",
                earlier + 1u, out->format, out->encodeWidth, out->encodeHeight, out->frameRate, out->dataWidth,
                out->dataHeight, out->dataFrameRate, out->screenWidth, out->screenHeight, type, screen.currentWidth,
                screen.currentHeight, screen.mainWidth, screen.mainHeight, screen.currentScreenId);
    }
    return 0u;
}
