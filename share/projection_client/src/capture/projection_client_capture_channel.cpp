/*
 * The share channel: its open (video, mouse, then the optional audio share), update and close,
 * the audio share of an open channel, the display screen switch and the display stream made from
 * a device.
 */

#include "projection_client_capture_stream_internal.h"

using namespace capture_stream;

namespace {

// Id by which ProjectionClientCreateStreamFromDevice looks up its screen record.
constexpr uint32_t kScreenExtended = 2u;

/* The audio step of the open (and the audio share of an open channel): the stream is created,
 * and started only when the share-audio policy asks for it and BYOM does not carry the audio. In
 * HID mode only the key's microphone device is looked up. */
uint32_t OpenAudioShare(ShareStreamState &s, ProjectionClientGlbCfg *cfg, bool *created)
{
    PC_LOGI("CreateAudioShareStream in");
    *created = false;
    // A failed creation still goes through StopAndFreeStream, so whatever part of the stream was
    // made is given back. *created stays false and the result is 1 whatever the cleanup returned.
    if (ProjectionClientCreateMediaStream(WIRELESS_AUDIO, &s.audio) != 0u) {
        const uint32_t ret = StopAndFreeStream(WIRELESS_AUDIO, &s.audio);
        PC_LOGE("FreeMediaStream ret[%d]!", static_cast<int>(ret));
        return 1u;
    }
    *created = true;
    PC_LOGI("CreateAndStartStream mediaType[%d] ret [%d]", 0, 0);
    uint32_t ret = 0u;
    // A stream that is created but deliberately not started counts as success. With audioSwitch 0,
    // ret stays 0 and *created is true, so the open keeps the idle stream and does not fall back
    // to ShareWithoutAudio.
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
    // Two failures lead here. After a failed start the stream still has its id and must be freed;
    // after a failed creation OpenAudioShare has already run StopAndFreeStream, and the id check
    // keeps a missing stream from being freed again.
    if (s.audio.streamId != MEDIA_ID_NONE) {
        (void)StopAndFreeStream(WIRELESS_AUDIO, &s.audio);
    }
    PC_LOGW("the share opens without audio: the share microphone \"%s\" cannot be had", kShareMicrophone);
    (void)ProjectionClientNotifyShareAudioUnavailable();
}

}  // namespace

// Video and mouse are required and audio is not: a video or mouse stream that cannot be started
// makes the open return 1, while an audio failure only takes the sound away. Opening a channel
// that is already open returns 0 and changes nothing. The rates and the packet mode are adjusted
// in the shared state itself, before the video stream is created from it.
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
    // Held from the test of encoderOpen until it is set, so two threads that open at once cannot
    // both create the streams.
    std::lock_guard<std::recursive_mutex> guard(Streams().lock);
    ShareStreamState &s = Streams().state;
    if (s.encoderOpen != 0u) {
        PC_LOGI("air enc had opened");
        return 0u;
    }
    ChannelParams &v = s.video;
    // Only the High profile together with protocol code 0 or 5 forces packet mode 1; any other
    // combination keeps the mode the channel already has.
    if (v.profileIdc == H264_PROFILE_HIGH && (v.protocolCode == 0u || v.protocolCode == 5u)) {
        v.packetMode = 1u;
    }
    PC_LOGI("enPacketMode:%d uiBandwidth:%u", static_cast<int>(v.packetMode), v.avgRate);
    // The table is given baseFrameRate, the rate kept from before any table adjustment, and not
    // the channel's current rate, which an earlier adjustment may have changed.
    if (adjust != 0u) {
        ApplyFrameRateTable(v, s.baseFrameRate);
    }
    if (v.protocolClass == kProtocolClassShare) {
        // The product is formed in 64 bits because a rate above about 45.2 million times 95 no
        // longer fits in 32. The division rounds down: 4000000 becomes 3800000, and 1001 becomes
        // 950.
        v.avgRate = static_cast<uint32_t>(static_cast<uint64_t>(v.avgRate) * 95u / 100u);
        v.maxRate = static_cast<uint32_t>(static_cast<uint64_t>(v.maxRate) * 95u / 100u);
        v.effectPriority = 1u;
    }
    VyraMediaVideoEncoderParamEx skip{};
    skip.skipFrame = static_cast<uint8_t>(s.skipFrame != 0u ? 1u : 0u);
    // A refused skip-frame setting is only logged; the share opens all the same.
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
        // ret now takes the cleanup's result, which can be 0, so the failure is returned as a
        // fixed 1 and not as ret.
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
    // Neither a failed creation nor a failed start is passed on to the caller; the open carries on
    // and is reported as successful.
    if (OpenAudioShare(s, cfg, &created) != 0u || !created) {
        ShareWithoutAudio(s);
    }
    // Set last, once video and mouse are running. The close and the later audio share test this
    // flag, so a failed open must leave it at 0.
    s.encoderOpen = 1u;
    return 0u;
}

// Adds the audio step to a channel that is already open. On a closed channel it does nothing,
// because the open runs the same step itself. The outcome is not returned.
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

// Returns 1 only when the TCP manager or the basic data is absent. Once past those checks it
// returns 0, even if a stream could not be stopped; such a failure shows in the log and, for video
// and mouse, in encoderOpen.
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
    // The audio is closed in one of three ways. With BYOM usable and a nonzero air status it is
    // left alone. In HID mode the stream is stopped but not freed, and the device is switched off.
    // Otherwise the stream is stopped and freed, if there is one.
    if (ProjectionClientIsByomUsable() != 0u && GetAirStatus() != 0u) {
        PC_LOGI("support byom, do nothing");
    } else if (ProjectionGetIsSupportHid()) {
        if (s.audio.streamId != MEDIA_ID_NONE) {
            (void)VyraMediaStopStream(s.audio.streamId);
        }
        // The device is switched off before its id is dropped, as the call needs the id. The
        // stream id is kept here, since the stream has only been stopped.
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
    // The channel counts as closed only when both required streams are gone. If one remains,
    // encoderOpen stays 1 and the next close tries again instead of returning early. An audio
    // failure does not hold the channel open.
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

// Decides the encode size again from the stored device information and applies it to the video
// stream. A mediaHandle of 0 is only logged, and the update goes on.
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
    // The decision and the frame rate table work on a copy; the shared state changes only through
    // the assignments that follow.
    ChannelParams copy = s.video;
    const ShareEncoderInfo info = ProjectionClientEncoderInfo();
    ShareDataSize dataSize = s.dataSize;
    DecideEncode(copy, info, &dataSize);
    // Taken before the table is applied, so the next adjustment starts from the decided rate and
    // not from one already adjusted.
    s.baseFrameRate = copy.frameRate;
    if (adjust != 0u) {
        ApplyFrameRateTable(copy, s.baseFrameRate);
    }
    PC_LOGI("pDestCaps isNeedDeleteEncoder %d", static_cast<int>(copy.needRecreateEncoder));
    PC_LOGI("update encoder width %u height %u frameRate %u", copy.width, copy.height, copy.frameRate);
    (void)ProjectionClientSetStreamEncoderParam(WIRELESS_VIDEO, &copy);
    (void)ProjectionClientSetStreamRtpParam(WIRELESS_VIDEO, &copy);
    (void)ProjectionClientSetStreamCrypto(WIRELESS_VIDEO, &copy);
    // Only the size, frame rate, payload type and data size are written back. The average rate
    // that DecideEncode put into the copy is not, so the rate held in the state stays as it was.
    s.video.width = copy.width;
    s.video.height = copy.height;
    s.video.frameRate = copy.frameRate;
    s.video.payloadType = copy.payloadType;
    s.dataSize = dataSize;
    return 0u;
}

// Tells the video stream which screen to take its picture from, as a JSON document built from the
// current screen id and display mode. A refusal by the media service is only logged; 1 means that
// the configuration or the HTTPS manager is absent.
uint32_t ProjectionClientUpdateVideoDisplayScreen(void)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("ProjectionClientGetGlbCfg failure!");
        return 1u;
    }
    // The manager only has to exist; nothing is read from it here.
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

// The mouse stream is taken down before the video input changes and made anew afterwards, so the
// new one is created with the new screen already set. Without a mouse stream only the video input
// changes.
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
        // The ids are dropped before the two steps that can still fail, so an early return does
        // not leave the state naming the old stream.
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
    // The event goes out only while sending and outside HID mode, and its result does not affect
    // the switch.
    if (GetAirStatus() == PROJECTION_C_STATUS_SEND && !ProjectionGetIsSupportHid()) {
        (void)ProjectionClientSendScreenTypeEvent();
    }
    return 0u;
}

// Makes a display stream from the extended screen's device. The result is 0 even if the creation
// fails; success shows only in forkDisplay, which ProjectionClientFreeDisplayStream tests later.
uint32_t ProjectionClientCreateStreamFromDevice(void)
{
    if (!AirBasicPresent("airBasic null")) {
        return 1u;
    }
    ScreenInfoManager &screens = ScreenInfoManager::GetInstance();
    // Keeps the screen list locked from the lookup until the stream is made and its id stored.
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
        // Cleared even when the free reports an error, so each stream is freed at most once
        // through this path and a repeated call returns early.
        s.forkDisplay = MEDIA_ID_NONE;
    });
}
