/*
 * The share streams: each stream kind is created from its device or type, given its encoder
 * document, its RTP document and its crypto record, then started; the share channel opens the
 * video, mouse and audio streams in that order and closes them again. Every call goes to the
 * media-control service through its client.
 */

#include "projection_client_capture_stream_internal.h"

using namespace capture_stream;

namespace capture_stream {

// The object is created on first use and never deleted, so threads that still run while the
// process ends find a valid lock and state.
ShareStreams &Streams()
{
    static ShareStreams *s = new ShareStreams;
    return *s;
}

void AudioShareDevice(uint32_t deviceId, bool on)
{
    // A channel that has no microphone keeps MEDIA_ID_NONE as its device, and there is nothing to
    // switch.
    if (deviceId == MEDIA_ID_NONE) {
        return;
    }
    if (on) {
        (void)ProjectionClientActivateAndMute(deviceId);
    } else {
        (void)ProjectionClientUnmuteAndDeactivate(deviceId);
    }
}

// Only a failed screen update makes this return 1, and then nothing has been sent. After that step
// the result is 0 whatever the service answers, so a caller cannot learn from it that the service
// refused the settings.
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
        // Hardware encoding needs both the configured mode and the support of this computer; if
        // either is missing, the software encoder is used.
        hardware = cfg->hardEncoderMode != 0u && ProjectionClientIsSupportH264HardEncode() != 0u ? 1u : 0u;
        VideoEncoderDocInputs in{hardware, c->levelIdc, cfg->encodeWidth, cfg->encodeHeight, cfg->encodeFrameRate,
                                 c->maxRate, newTerminal ? 1u : 0u, cfg->fecMode, c->effectPriority};
        doc = ProjectionClientVideoEncoderDoc(in);
        // The payload type is written back because the RTP document and the crypto record are
        // later built from the channel's value. This is why the encoder step has to run before
        // those two.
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
    // Variants 1 and 6 have a fixed scale mode, 0 and 2. On other variants the codec decides: 0
    // for hardware, 2 for software.
    if (kPlatformVariant == 1u) {
        option.scaleMode = 0u;
    } else if (kPlatformVariant == 6u) {
        option.scaleMode = 2u;
    } else {
        option.scaleMode = codecDevice == kCodecDeviceHardware ? 0u : 2u;
    }
    // This must stay after the choice by variant, since it overrides it: on variant 6 a new
    // terminal type first gets scale mode 2 and ends with 0, with skipFrame set.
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
    // Only the value 1 turns the flag on. With mouseCapFlag 1 and mouseMaxFps 30 the service gets
    // 30 and flag 1; with mouseCapFlag 2 it gets 60 and flag 0, and mouseMaxFps is not used.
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
    // Both features are sent even if the first one fails. The first error is kept for the log
    // line, and the function still returns 0.
    ret = ret != 0 ? ret : ret2;
    PC_LOGI("SetMouseEncParam, %u, %u, %u, %d %d", fps, cfg->mouseShape, pointer.value[2], static_cast<int>(flag), ret);
    return 0u;
}

}  // namespace capture_stream

namespace {

bool IsAudioKind(uint32_t kind)
{
    return kind == WIRELESS_AUDIO || kind == WIRELESS_AUDIO_2;
}

/* The device id of the microphone device with that name, or none. */
uint32_t FindMicrophone(const char *name)
{
    // The lookup reports a missing device as a negative number, which is turned into MEDIA_ID_NONE
    // before the cast could make it look like a real id.
    const int32_t id = ProjectionClientGetDevicesInfo(MEDIA_DEVICE_MICROPHONE, name);
    return id < 0 ? MEDIA_ID_NONE : static_cast<uint32_t>(id);
}

/* A copy of the channel record of a kind: the share channels from the share state, the receive
 * kinds (BYOM, mirror) with the ids their blocks keep. False for an unknown kind. */
bool KindChannel(uint32_t kind, ChannelParams *out)
{
    // For a receive kind only the two ids are filled in; the other fields keep what the caller put
    // there.
    if (ProjectionClientReceiveStreamIds(kind, &out->streamId, &out->deviceId)) {
        return true;
    }
    // The record is copied under the lock, so the caller can go on to slow service calls without
    // holding a pointer into the shared state.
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
    // In HID mode only the device is looked up. The id stays MEDIA_ID_NONE and the result is still
    // 0, so the audio channel counts as created although it has no stream; starting and stopping
    // it then concern the device alone.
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

// Maps a kind to the service call that makes its stream. Only the audio share kinds also set the
// channel's deviceId here; an unlisted kind gives -1 without a call to the service.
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
        // The document builder gets the current payload type and may replace it. The result goes
        // back to the channel because the RTP document and the crypto record use it.
        uint32_t payload = c->payloadType;
        doc = ProjectionClientAudioCodecDoc(in, &payload);
        c->payloadType = payload;
        PC_LOGI("codecType %u, channels %u, sample rate %u, bitrate %u, payload %u, netAteEnable %d", in.codecType,
                in.channels, in.sampleRate, 64u, payload, static_cast<int>(in.netAte));
        if (in.codecType == MEDIA_AUDIO_CODEC_OPUS) {
            PC_LOGI("<pre_research> uiPayloadType: %u", payload);
        }
    }
    // BYOM audio is received, so its document configures a decoder; the share's own audio is sent
    // and configures an encoder.
    return SetParam(c->streamId, kind == BYOM_AUDIO ? MEDIA_PARAM_AUDIO_DECODER : MEDIA_PARAM_AUDIO_ENCODER, doc);
}

}  // namespace

/* ---- state ---- */

void ProjectionClientWithShareStreams(const std::function<void(ShareStreamState &)> &fn)
{
    // The lock is recursive because the work may enter again on the same thread:
    // CreateAudioShareStream holds it while ProjectionClientSetStreamRtpParam, further down the
    // call chain, takes it to read the video rate. With a plain mutex that would deadlock.
    std::lock_guard<std::recursive_mutex> guard(Streams().lock);
    fn(Streams().state);
}

// The display stream ids are overwritten here without a call to free the streams, so the streams
// must be freed before. At start-up this has to run before the display streams and snapshot queues
// are created, or their new ids would be lost.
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

// The result points into the given state, so it may be used only while the share lock is held.
// Both audio kinds share one record and therefore one stream. Receive kinds give nullptr because
// their ids are kept in their own blocks.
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
    // Receive kinds are answered from their own blocks, before the check for the share's media
    // block, so they do not depend on it.
    if (kind == BYOM_VIDEO || kind == BYOM_AUDIO || kind == MIRROR_VIDEO) {
        return ProjectionClientReceiveStreamIds(kind, &receiveStream, &receiveDevice) ? receiveStream : MEDIA_ID_NONE;
    }
    if (!AirBasicPresent()) {
        return MEDIA_ID_NONE;
    }
    uint32_t id = MEDIA_ID_NONE;
    // The id is a snapshot: once the lock is released another thread may free the stream, unless
    // the caller itself holds the share lock.
    ProjectionClientWithShareStreams([&](ShareStreamState &s) {
        ChannelParams *c = ProjectionClientShareChannel(s, kind);
        id = c != nullptr ? c->streamId : MEDIA_ID_NONE;
    });
    return id;
}

void ProjectionClientSeamSetShareClock(ProjectionShareClock clock)
{
    // A null clock puts the steady clock back, so the stored function pointer can be called
    // without a check.
    g_clock.store(clock != nullptr ? clock : SteadyNowMs);
}

/* ---- one stream ---- */

uint32_t ProjectionClientSetStreamEncoderParam(uint32_t kind, ChannelParams *channel)
{
    // BYOM audio goes through the same codec function as the share's audio, which tells the two
    // apart by kind, while the received video kinds have a separate decoder function.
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
        // The share video's maximum rate is read for every kind, not only for video, and is copied
        // under the lock because a data rate request can change it at any time.
        ProjectionClientWithShareStreams([&](ShareStreamState &s) { in.videoMaxRate = s.video.maxRate; });
        ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
        if (m == nullptr) {
            PC_LOGE("pstTcpClientGlbMngr is null");
        }
        // Without the TCP manager the session index is 0 and the document is still built.
        in.sessionIndex = m != nullptr ? m->mediaHandle.load() : 0u;
        in.localAddr = addr.local;
        in.localPort = addr.localPort;
        in.remoteAddr = addr.remote;
        in.remotePort = addr.remotePort;
        if (kind == MIRROR_VIDEO) {
            /* A multicast mirror receives on the group's port from the group's address. */
            HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
            if (h != nullptr) {
                // Port and address are read under one hold of textLock, so that they belong to the
                // same group. The strnlen bound keeps the read inside castIp even if the array is
                // filled to its end.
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
    // The payload type must already be the one chosen by the encoder step, so this call comes
    // after it when a stream is created.
    return ProjectionClientSendStreamCrypto(kind, channel->streamId, channel->payloadType,
                                            ProjectionClientGetEncryptFlag(), cfg->netAteEnable);
}

// Creates the stream and then sets the encoder, RTP and crypto parameters in that order; starting
// it is a separate call. The encoder step fixes the payload type that the two later steps read.
uint32_t ProjectionClientCreateMediaStream(uint32_t kind, ChannelParams *channel)
{
    if (channel == nullptr) {
        return 1u;
    }
    // A channel that already has a stream is accepted as it is: its parameters are not sent again,
    // and a repeated create cannot overwrite the id of a live stream.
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
    // The id has to be in the channel before the parameter steps, which address the stream through
    // it. If one of them fails, the id stays in the record, so the stream can still be freed
    // through it.
    channel->streamId = id;
    (void)ProjectionClientStoreReceiveStreamIds(kind, channel->streamId, channel->deviceId);
    PC_LOGI("create type %d stream succ, streamId %#x, deviceId %#x", static_cast<int>(kind), id, channel->deviceId);
    // In HID mode CreateAudio made no stream, so there is nothing the encoder, RTP and crypto
    // parameters could be set on.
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
    // An unknown kind counts as success, both here and in the stop.
    if (!KindChannel(kind, &c)) {
        return 0u;
    }
    // The share microphone is switched on before the stream starts, so that the device is ready
    // when capture begins. WIRELESS_AUDIO_2 uses the same record but does not touch the device. If
    // the start then fails, the device stays on until the stream is stopped.
    if (kind == WIRELESS_AUDIO && ProjectionClientIsByomUsable() == 0u) {
        AudioShareDevice(c.deviceId, true);
    }
    // A channel without a stream is not an error: audio in HID mode has only a device, and the
    // start still returns 0.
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
    int ret = 0;
    // The service's answer is kept and judged only after the device has been switched off, so a
    // failed stop still returns 1.
    if (c.streamId != MEDIA_ID_NONE) {
        ret = VyraMediaStopStream(c.streamId);
    }
    // The share device goes off whatever the service answered: a stream it could not stop has
    // nothing more to capture.
    if (kind == WIRELESS_AUDIO) {
        AudioShareDevice(c.deviceId, false);
    }
    if (ret != 0) {
        PC_LOGE("VyraMediaStopStream failed, ret %d, streamId %#x", ret, c.streamId);
        return 1u;
    }
    PC_LOGI("stop type %d stream succ, streamId %#x", static_cast<int>(kind), c.streamId);
    return 0u;
}

// Frees the stream at the service but leaves the id in the record; the caller has to clear it, or
// a later create would take the freed stream for an existing one. Returns 1 when there is no
// stream.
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

// The start finds its channel by kind, not through the pointer given here. For a share kind the
// pointer must therefore be the record in the share state; with a separate copy, the new id would
// not be seen and the stream would not start.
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
    // The stop has to come first, because both calls find the stream through the ids that are
    // cleared below. A failed stop does not prevent the free.
    const uint32_t ret = ProjectionClientFreeMediaStream(kind);
    if (ret != 0u) {
        PC_LOGE("free %d mediaStream failed, ret %d", static_cast<int>(kind), static_cast<int>(ret));
    }
    // The ids are cleared even when the free failed, so the next create makes a new stream instead
    // of finding the old id.
    ClearIds(*channel);
    (void)ProjectionClientStoreReceiveStreamIds(kind, MEDIA_ID_NONE, MEDIA_ID_NONE);
    return ret;
}

uint32_t CreateAudioShareStream(void)
{
    PC_LOGI("CreateAudioShareStream in");
    uint32_t ret = 1u;
    // The share lock is held through the whole creation, so other threads do not see the audio
    // record half set up. The stream is not started here.
    ProjectionClientWithShareStreams(
        [&](ShareStreamState &s) { ret = ProjectionClientCreateMediaStream(WIRELESS_AUDIO, &s.audio); });
    return ret;
}

uint32_t ProjectionClientFreeAudioShareStream(void)
{
    uint32_t ret = 0u;
    ProjectionClientWithShareStreams([&](ShareStreamState &s) {
        // Having no stream is a success here, while ProjectionClientFreeMediaStream would return 1
        // for it. The record is cleared all the same, since HID mode leaves a device id in it
        // without a stream.
        if (s.audio.streamId == MEDIA_ID_NONE) {
            ClearIds(s.audio);
            return;
        }
        // Only the free is done here; a running stream has to be stopped by the caller before.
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
    // Puts the video record back to its starting values, which also undoes rates changed during an
    // earlier share; the stream id is left alone. Level and maxRate go into the encoder document
    // from here, but the encode size and frame rate sent are those of the configuration, and
    // payload type 105 is replaced when SetVideoEncoder runs with a configuration.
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
