/*
 * The device's requests on a running share: the display mode, the encoder's re-create, an
 * I-frame, the data rate and frame rate, the mouse's hidden state and shape, and the MTU.
 */

#include "projection_client_capture_stream_internal.h"

using namespace capture_stream;

// The mode is stored before the stream check, so a request that comes while no video stream exists
// is still kept in the configuration; only the screen update is left out.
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

// No stream is freed or created here: the encoder settings are sent again for the video stream the
// share already has, with the share lock held during the call.
void ProjectionClientRecreateVideoEncoder(void)
{
    if (!AirBasicPresent()) {
        return;
    }
    ProjectionClientWithShareStreams(
        [](ShareStreamState &s) { (void)ProjectionClientSetStreamEncoderParam(WIRELESS_VIDEO, &s.video); });
}

// Returns 1 without the media block and 0 both for a forwarded request and for one the limiter
// holds back; otherwise the service's own error code comes back.
uint32_t ProjectionClientForceSendIFrame(void)
{
    if (!AirBasicPresent()) {
        return 1u;
    }
    // The limiter notes the time when it lets a request through, before the service answers, so a
    // request the service then refuses also uses up the interval.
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
    // SetVideoEncoder takes the frame rate from the configuration and not from the record it is
    // given, so the rate must be stored here first. The bit rate does come from the record, as
    // maxRate.
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg != nullptr) {
        cfg->encodeFrameRate = v.frameRate;
    }
    if (SetVideoEncoder(&v) != 0u) {
        PC_LOGE("update the running encoder %#x failed", v.streamId);
    }
}

}  // namespace

// The record is changed under the share lock and copied, and the service is called after the lock
// is released. The result is that of the channel bandwidth call; an encoder update that fails is
// only logged.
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
        // With avgRate 1920 and maxRate 2560, as ProjectionClientCreateSession sets them, a
        // request for 4000 makes both 4000.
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
            // The table is applied for the newly requested rate, while a change of data rate
            // applies it for the share's baseFrameRate.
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
    // Other shapes are ignored but answered with 0, so the caller sees no error: shape 1, for
    // example, leaves the configuration as it is.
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
    // SetMouseEncoder reads the shape from the configuration, so it must be stored before the
    // call. Without a mouse stream the stored shape waits until one is created and its parameters
    // are set.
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
