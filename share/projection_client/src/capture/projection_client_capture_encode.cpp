/*
 * The device's encoder information and the encode parameters in use: the encode decision on a
 * channel from the device's capabilities, and the actual encode parameters reported back.
 */

#include "projection_client_capture_stream_internal.h"

using namespace capture_stream;

namespace capture_stream {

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
    // Without the configuration or the manager nothing is written: the channel and the data size
    // keep their earlier values, and the callers carry on with those.
    if (cfg == nullptr || m == nullptr) {
        PC_LOGE("%s", cfg == nullptr ? "get cfg block fail!" : "get pstGlbMngr block fail!");
        return;
    }
    /* The encoding policy's proposal for the device's capability (its data words are 0: the
     * data size stays the device's own). */
    const AuxEncCaps caps{info.proto, info.level, info.profile, info.format, info.fps, info.bw};
    // Starts as zeros, and the result of the policy call is not checked.
    AuxEncPolicy policy{};
    PC_LOGI("framerate calulate start. skip frame:%d", static_cast<int>(info.insertSkipFrame));
    (void)ProjectionClientAuxEncodePolicy(&caps, 1u, info.insertSkipFrame, &policy);
    const ProjectionLocalVideoCaps local = ProjectionClientGetLocalVideoCaps();
    // The decision weighs three sizes: the local video capability, the policy's proposal and the
    // current screen, along with the conference state and the device's own format and frame rate.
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

}  // namespace capture_stream

namespace {

// Translates the device's capability record into channel settings, then lets DecideEncode choose
// size and frame rate. Both a full capability record and a bandwidth change pass through here. An
// unsupported protocol is logged, and the channel keeps its previous protocol code.
void DeriveChannel(ChannelParams &c, const ShareEncoderInfo &info, ShareDataSize *dataSize)
{
    uint32_t code = 0u;
    if (ProjectionClientProtocolCode(info.proto, &code)) {
        c.protocolCode = code;
    } else {
        PC_LOGE("unsupport protocal[%u]!", info.proto);
    }
    // For protocols 2 and 3 the level is not converted, and the channel keeps the level it had.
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
    // The two flags are read by byte offset, 80 and 84, so they depend on the exact layout of
    // ShareEncoderInfo. Adding, removing or resizing a field ahead of them would silently make
    // these lines read other data.
    const uint8_t *raw = reinterpret_cast<const uint8_t *>(&info);
    c.flagA = raw[80];
    c.flagB = raw[84];
}

// Pushes the channel's settings to a running video stream. Before the stream exists there is
// nothing to send; the values stay in the shared state, from which the open creates the stream.
// The RTP settings are sent even if the encoder settings were refused.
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
    // On false the three outputs are left untouched. True only means that the reply could be
    // parsed: a missing size or rate is logged and left at 0, so the caller has to check each
    // value.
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

// Number of encode reports made so far, used to thin out the log. It is atomic because
// GetActualEncodeParams increments it outside its visit to the shared state.
std::atomic<uint32_t> g_encodeReports{0};

}  // namespace

// Handles two kinds of record, told apart by IsFlowCtrl. A full record replaces the stored device
// information and derives the channel anew; a flow control record only changes the bandwidth.
// *ask20007 is set to 1 for a full record and not written otherwise, so the caller must initialise
// it.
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
    // No length is passed, so record must point to at least sizeof(ShareEncoderInfo) bytes.
    // Copying also avoids any alignment demand on the byte pointer.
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
    // These two flags are taken from both kinds of record, before the kinds are told apart.
    s.skipFrame = info.insertSkipFrame;
    s.emptyFrame = info.enableEmptyFrame;
    if (!IsFlowCtrl(&info)) {
        ProjectionClientStoreEncoderInfo(info);
        DeriveChannel(s.video, info, &s.dataSize);
        SendVideoParams(s.video);
        s.baseFrameRate = s.video.frameRate;
        // Remembers the bandwidth just applied, so a flow control record that repeats it changes
        // nothing.
        s.flowBandwidth = s.video.avgRate;
        s.capsApplied = 1u;
        *ask20007 = 1u;
    } else {
        PC_LOGI("sec ctrl bw:%u uiFlowBdw:%u ori bd %u", info.bw, s.flowBandwidth, s.video.avgRate);
        // The comparison uses flowBandwidth because avgRate is cut by 5% below. After a record
        // with 3000, avgRate is 2850; compared with that, a repeated 3000 would look new each time
        // and the encoder would be set again.
        if (info.bw != s.flowBandwidth) {
            s.flowBandwidth = info.bw;
            // Only the bandwidth comes from the flow control record. Protocol, level, profile and
            // sizes come from the stored information, which is saved again with the new bandwidth
            // so that later updates see it.
            ShareEncoderInfo stored = ProjectionClientEncoderInfo();
            stored.bw = info.bw;
            ProjectionClientStoreEncoderInfo(stored);
            DeriveChannel(s.video, stored, &s.dataSize);
            SendVideoParams(s.video);
            ApplyFrameRateTable(s.video, s.baseFrameRate);
            // The same 95% as in the open, applied to the average only: with a bandwidth of 3000
            // the average becomes 2850 while the maximum stays at 3000.
            s.video.avgRate = static_cast<uint32_t>(static_cast<uint64_t>(s.video.avgRate) * 95u / 100u);
        }
    }
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("ProjectionClientGetGlbCfg failure!");
    } else if (info.proto != 0u) {
        const uint32_t present = info.mouseIsExist;
        // A device that gives no mouse rate is treated as 60 frames per second.
        const uint32_t fps = info.mouseMaxFps == 0u ? 60u : info.mouseMaxFps;
        // Worked out before the configuration is overwritten; afterwards the old and new values
        // would always be equal.
        const bool changed = cfg->mouseCapFlag != present || cfg->mouseMaxFps != fps;
        cfg->mouseCapFlag = present;
        cfg->mouseMaxFps = fps;
        // The mouse encoder is set again only if its capability or the conference state changed,
        // and only while a mouse stream exists.
        if ((changed || confState != s.inConference) && s.mouse.streamId != MEDIA_ID_NONE) {
            (void)SetMouseEncoder(&s.mouse);
        }
    } else if (confState != s.inConference && s.mouse.streamId != MEDIA_ID_NONE) {
        (void)SetMouseEncoder(&s.mouse);
    }
    // Stored last because the tests above compare the new conference state with the previous one.
    s.inConference = confState;
    return 0u;
}

// Reports the encode values in use: it starts from the decided ones and replaces them with what
// the running encoder reports. Without a stream or a readable reply the decided values stand, and
// the result is still 0; 1 means that out or the configuration is null.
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
    // Everything needed from the shared state is copied in one visit, so the encoder query and the
    // logging below work on locals.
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
    // An unexpected protocol code is only logged; the report is still produced.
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
    // fetch_add returns the count before this report. Type 1 is logged every time, other types
    // only when that count is a multiple of 60, as for reports 1, 61 and 121. Both share one
    // counter, so type 1 reports also move the others along.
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
