/*
 * The middle of the share dialogue: the client's capability record after the token (20014,
 * 20004), the device's encoder setting in answer (21004, later 21008), the opening of the media
 * encoder with its announcement (20005, 20018), the encoder parameters (20007) and the change of
 * the encode mode.
 */
#include <cstring>
#include <string>

#include "caps_styled_json.h"
#include "projection_client_capture.h"
#include "projection_client_internal.h"
#include "session_links.h"
#include "share_internal.h"
#include "share_media_seams.h"

namespace {

// The displayScreen value for which ShareOnSubmitResult creates the capture device's stream before
// it opens the encoder.
constexpr uint32_t kExtendedScreen = 2u;
constexpr uint32_t kScreenTypeEventId = 992440753u;

void LogCapRecord(const CtrlMediaCapRecord &rec)
{
    PC_LOGI("udwBandwidth = %u ", rec.udwBandwidth);
    PC_LOGI("udwFrameRate = %u ", rec.udwFrameRate);
    PC_LOGI("bIsCustomPicFormat = %d ", static_cast<int>(rec.bIsCustomPicFormat));
    PC_LOGI("nCustomPicFormat = %d ", static_cast<int>(rec.nCustomPicFormat));
    PC_LOGI("bH264SVC = %d ", static_cast<int>(rec.bH264SVC));
    PC_LOGI("ucH264Num = %d ", static_cast<int>(rec.ucH264Num));
    // Prints all four entries regardless of ucH264Num, so entries with isExist 0 appear in the log
    // too.
    for (uint32_t i = 0; i < 4u; ++i) {
        const CtrlH264Cap &cap = rec.stH264Cap[i];
        PC_LOGI("stH264Cap[%u].isExist = %d ", i, static_cast<int>(cap.isExist));
        PC_LOGI("stH264Cap[%u].h264Profile = %d ", i, static_cast<int>(cap.h264Profile));
        PC_LOGI("stH264Cap[%u].h264Level = %d ", i, static_cast<int>(cap.h264Level));
        PC_LOGI("stH264Cap[%u].h264FrameRate = %u ", i, cap.h264FrameRate);
    }
    PC_LOGI("udwReverseCtrl = %u ", rec.udwReverseCtrl);
    PC_LOGI("stDataCap.width = %u ", rec.stDataCap.width);
    PC_LOGI("stDataCap.height = %u ", rec.stDataCap.height);
    PC_LOGI("stDataCap.frameRate = %u ", rec.stDataCap.frameRate);
    PC_LOGI("stH265Cap.isExist = %d ", static_cast<int>(rec.stH265Cap.isExist));
    PC_LOGI("stMouseCap.isExist = %d ", static_cast<int>(rec.stMouseCap.isExist));
    PC_LOGI("stMouseCap.ucFrameRate = %d ", static_cast<int>(rec.stMouseCap.ucFrameRate));
    PC_LOGI("stH264HwCap.ucH264HwNum = %d ", static_cast<int>(rec.stH264HwCap.ucH264HwNum));
}

uint32_t SendByomParams(void)
{
    ByomRecvParams p{};
    (void)ProjectionClientGetByomRecvParams(&p);
    CtrlByomParamValues values{};
    values.videoCodecType = p.videoCodecType;
    // The profile is cut to 8 bits and the level to 16, so they must stay within 255 and 65535; a
    // profile of 256 would go out as 0.
    values.profile = static_cast<uint8_t>(p.profile);
    values.level = static_cast<uint16_t>(p.level);
    values.width = p.width;
    values.height = p.height;
    values.fecs = p.fecs;
    values.bandwidth = p.bandwidth;
    values.audioFormat = p.audio.codecType;
    values.audioSampleRate = p.audio.sampleRate;
    values.audioChannels = p.audio.channels;
    CtrlByomParamRecord record;
    // Bit rate and payload type are not set in values above; what the log below shows for them
    // comes out of this call.
    CtrlFrameFillByomParamRecord(values, &record);
    PC_LOGI("pre_research format[%d] bitrate[%d] sample[%d] payload[%d] channels[%d]!",
            static_cast<int>(record.audioFormat), static_cast<int>(record.audioBitRate),
            static_cast<int>(record.audioSampleRate), static_cast<int>(record.audioPayloadType),
            static_cast<int>(record.audioChannels));
    uint32_t ret = ProjectionClientSentTlsCtrlMessage(CTRL_MSG_CLT_BYOM_AUDIO_PARAMETER, 0u, sizeof(record), &record);
    if (ret != 0u) {
        PC_LOGE("projection_client_send_ctrlmessage[%d] send byom param error",
                static_cast<int>(CTRL_MSG_CLT_BYOM_AUDIO_PARAMETER));
    }
    return ret;
}

/* The mouse style of a full setting; 60 frames a second when the device gives none. */
void ReportMouseStyle(ShareEncoderInfo *info, bool logShape)
{
    uint8_t independent = 0u;
    // A non-zero result means there is no style to report, and the application is not notified.
    if (IsMouseIndependent(info, &independent) != 0u) {
        return;
    }
    if (logShape) {
        PC_LOGI("CastMouseManager mouseShape[%u]", static_cast<uint32_t>(independent));
    }
    (void)ProjectionClientNotifyMouseStyle(independent);
}

/* What 21004 and 21008 share: the size rules, the extension, event 51, the media setting, the
 * mouse style and 20007. False when the handling ends early. */
bool TakeEncoderSetting(ProjectionClientTcpGlbMngr *m, const uint8_t *data, uint32_t length, const char *tooLong,
                        bool logShape, ShareEncoderInfo *info, ShareEncoderExt *ext)
{
    // Checked before anything is copied: 102400 bytes pass, 102401 do not.
    // ShareApplyRecreateEncoder has a wider limit of its own, so 200000 bytes get past its check
    // and are refused here.
    if (length > SHARE_ENC_DATA_MAX) {
        PC_LOGE("%s", tooLong);
        return false;
    }
    // Copies at most the 92 bytes of the record over a zeroed one, so short data leaves the
    // remaining fields 0. With 36 bytes, proto to reverseCtrl are filled while w, h and the mouse
    // fields stay 0.
    const uint32_t copied = length < SHARE_ENC_INFO_LEN ? length : SHARE_ENC_INFO_LEN;
    std::memset(info, 0, sizeof(*info));
    std::memcpy(info, data, copied);
    // A single byte is an error character and not a setting. It is logged with a precision of 1
    // because no NUL has to follow it.
    if (length == 1u) {
        PC_LOGE("Not support the air client, the datalen is: %u, the errcode is: %.*s", length, 1,
                reinterpret_cast<const char *>(data));
        return false;
    }
    std::memset(ext, 0, sizeof(*ext));
    // Without an extension the cast starts, so the default has to be in place before the parser
    // may overwrite it.
    ext->startCast = 1u;
    // Data of 92 to 99 bytes holds a full record but no extension, and the parser is not called.
    // The multicast flag is stored only when the extension named it; otherwise the earlier value
    // stays.
    if (length >= SHARE_ENC_EXT_MIN_DATA && ShareParseEncoderExt(data, length, ext) == 0u &&
        ext->isMultiCastPresent != 0u) {
        m->isMultiCast.store(ext->isMultiCast);
    }
    // The event carries the full length as a number but at most 92 bytes as data. If posting
    // fails, the setting is still applied.
    uint32_t ret = ProjectionClientPostEvent(51u, 0u, length, 0u, data, copied, 1u);
    if (ret != 0u) {
        PC_LOGE("Failed to send message, ret = %u", ret);
    }
    // Goes in as 1, and the media setting may clear it; the encoder parameters are sent only if it
    // is still non-zero afterwards.
    uint32_t ask20007 = 1u;
    ret = ProjectionClientSetMediaCapsParams(reinterpret_cast<const uint8_t *>(info), &ask20007, m->confState);
    if (ret != 0u) {
        PC_LOGE("ProjectionClientMediaSetCommonCaps set media data fail: 0x%x", ret);
        return false;
    }
    // Reached only after the media setting was accepted, so a refused setting leads to neither a
    // mouse style nor encoder parameters.
    ReportMouseStyle(info, logShape);
    if (ask20007 != 0u) {
        (void)ProjectionClientSendEncoderParam(1u);
    }
    return true;
}

}  // namespace

uint32_t ProjectionClientSendSubmitData(void)
{
    PC_LOGI("ProjectionClientSendSubmitData");
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    HttpsClientGlbMngr *https = ProjectionClientGetHttpsClientGlbMngr();
    if (m == nullptr || https == nullptr) {
        PC_LOGE("ProjectionClientGetTcpClientGlbMngr fail");
        return 1u;
    }
    // ShareOnTokenResult comes here with VERIFY. During SEND the call returns before the flags
    // below are touched, so a running share keeps its state.
    const uint32_t status = GetAirStatus();
    if (status != PROJECTION_C_STATUS_VERIFY && status != PROJECTION_C_STATUS_CONNECT) {
        PC_LOGE("AirStatus is %d, not connect or verify!", static_cast<int>(status));
        return 1u;
    }
    // Both flags are set before anything is sent. Clearing the first makes RecordAnswered drop
    // notices of an earlier share; the second must already be 1 when the answer comes, or
    // ShareOnSubmitResult would ignore it.
    m->shareDataSubmitted.store(0u);
    m->submitSent.store(1u);
    // The local capabilities are refreshed and set before ProjectionClientGetMediaCapRecord reads
    // them into the record, so that the device is told the current ones.
    ProjectionClientUpdateLocalVideoCaps(0u);
    (void)ProjectionClientSetLocalCapToAirBasic();
    uint32_t ret = ProjectionClientSetLocalVideoCaps();
    if (ret != 0u) {
        PC_LOGE("ProjectionClientSetLocalVideoCaps fail: %u", ret);
        return ret;
    }
    CtrlMediaCapRecord record;
    // The record is sent as raw bytes, so fields and padding that nobody fills go out as 0 and not
    // as leftover stack contents.
    std::memset(&record, 0, sizeof(record));
    ret = ProjectionClientGetMediaCapRecord(&record);
    if (ret != 0u) {
        PC_LOGE("ProjectionClientGetLocalCapsForTrans fail: %u", ret);
        return ret;
    }
    // Without mouse shape support the mouse capability is withdrawn, whatever the media side put
    // into the record.
    if (ProjectionClientGetIsSupportMouseShape() == 0u) {
        record.stMouseCap.isExist = 0u;
        record.stMouseCap.ucFrameRate = 0u;
    }
    LogCapRecord(record);
    // The mode in aesMode counts only once the device's media capabilities have been received;
    // until then the flag is set to 0 whatever aesMode holds.
    if (ProjectionClientMediaCapsReceived() != 0u) {
        ProjectionClientSetEncryptFlag(https->aesMode.load());
    } else {
        PC_LOGI("not getMediaCapabilityResp");
        ProjectionClientSetEncryptFlag(0u);
    }
    // The BYOM parameters go out ahead of the capability record; if they cannot be sent, the
    // record is held back and the caller gets the error.
    ret = SendByomParams();
    if (ret != 0u) {
        return ret;
    }
    ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_SUBMIT_DATA, 0u, sizeof(record), &record);
    if (ret != 0u) {
        PC_LOGE("projection_client_send_ctrlmessage[%d] send submit data error", static_cast<int>(ret));
    }
    return ret;
}

namespace {

/* The device has accepted the share and waits for its picture, but this computer cannot open it.
 * Nobody else would end the share now: the token's time-out is already over, the device keeps
 * waiting and reverse control keeps reporting a presentation. So the share ends here, told to the
 * application as a failure of its own (not the network's) and to the device as a stop. */
void EndShareNotOpened(uint32_t cause)
{
    PC_LOGE("the share's media cannot open (0x%x): the share ends", cause);
    (void)ProjectionClientNotifyShareMediaOpenFailed();
    // The stop is sent before the local teardown, and a failure to send is only logged, so the
    // share ends on this side even when the device cannot be reached. The application hears of the
    // media failure first and then gets the usual stop notifications.
    uint32_t ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_STOP_AUX, 0u, 0u, nullptr);
    if (ret != 0u) {
        PC_LOGE("ProjectionClientSentTlsCtrlMessage[%d] dev stop share data fail", static_cast<int>(ret));
    }
    ProjectionClientStopShareLocal();
}

}  // namespace

uint32_t ShareOnSubmitResult(const uint8_t *data, uint32_t length, uint32_t, uint32_t)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (m == nullptr || cfg == nullptr) {
        PC_LOGE("ProjectionClientGetTcpClientGlbMngr fail");
        return 1u;
    }
    // Covers an answer nobody waits for: after ProjectionClientStopShareLocal has cleared
    // submitSent, a late setting cannot open the encoder again. It counts as handled, not as an
    // error.
    if (m->submitSent.load() == 0u) {
        PC_LOGI("not send 20004 no need deal 21004");
        return 0u;
    }
    /* From now on the device's encoder settings are changes of the running share (21008). */
    m->shareDataSubmitted.store(1u);
    if (data == nullptr || length == 0u) {
        PC_LOGE("Not support the air client, the data is null");
        return 1u;
    }
    ShareEncoderInfo info;
    ShareEncoderExt ext;
    if (!TakeEncoderSetting(m, data, length, "ProjectionClientSubmitDataResult pGetData CAST_MALLOC failed.", false,
                            &info, &ext)) {
        return 1u;
    }
    // The device can take the record and still not want a picture yet: with startCast 0 the
    // setting is applied, but no encoder opens and no announcement is sent. Data of 92 bytes has
    // no extension, so present is 0 and the encoder opens.
    if (ext.present != 0u && ext.startCast == 0u) {
        PC_LOGI("Submit Data Result: [Ok]");
        return 0u;
    }
    if (cfg->displayScreen == kExtendedScreen) {
        /* The picture comes from the extended-screen capture device; the encoder still has to
         * open for the device to see it. */
        PC_LOGI("screen extend");
        // The stream has to exist before the encoder opens; if it cannot be created, the share
        // ends without trying the encoder.
        uint32_t ret = ProjectionClientCreateStreamFromDevice();
        if (ret != 0u) {
            PC_LOGE("projectionClientShareData fail : 0x%x", ret);
            EndShareNotOpened(ret);
            return ret;
        }
    }
    // OpenMediaEncoder does not undo its earlier steps when a later one fails. EndShareNotOpened
    // covers the frame timer, which ProjectionClientStopShareLocal stops.
    uint32_t ret = OpenMediaEncoder();
    if (ret != 0u) {
        PC_LOGE("projectionClientShareData fail : 0x%x", ret);
        EndShareNotOpened(ret);
        return ret;
    }
    PC_LOGI("Submit Data Result: [Ok]");
    return 0u;
}

// Serves two callers: the device's message through ShareOnRecreateEncoder, and
// ProjectionClientSetRecreateEncode, which hands in a setting built on this side.
uint32_t ShareApplyRecreateEncoder(const uint8_t *data, uint32_t length)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("ProjectionClientGetTcpClientGlbMngr fail");
        return 1u;
    }
    PC_LOGI("need re-create enc");
    if (data == nullptr || length == 0u || length > SHARE_RECREATE_DATA_MAX) {
        PC_LOGE("the restart encode data is null, datalen:%u", length);
        return 1u;
    }
    ShareEncoderInfo info;
    ShareEncoderExt ext;
    if (!TakeEncoderSetting(m, data, length, "ProjectionClientRecreateEncode pGetData CAST_MALLOC failed.", true,
                            &info, &ext)) {
        return 1u;
    }
    // Runs after TakeEncoderSetting, so the new bandwidth is already set when the channel is
    // updated. For example, fps 0, profile 0 and bw 2048 update the open channel, while fps 30
    // with profile 8 ends here with 0.
    if (ShareEncoderIsFlowControl(info)) {
        uint32_t ret = ProjectionClientUpdateMediaChannel(m->mediaHandle.load(), m->confState);
        if (ret != 0u) {
            PC_LOGE("update or open media channel fail: bIsFlowCtrl(%d), 0x%x", 1, ret);
            return ret;
        }
    }
    return 0u;
}

uint32_t ShareOnRecreateEncoder(const uint8_t *data, uint32_t length, uint32_t, uint32_t)
{
    return ShareApplyRecreateEncoder(data, length);
}

// Opens the channel, starts the frame timer and then announces the share, so the device hears of
// it only when both are running. The first failure ends the sequence, and the caller has to clean
// up.
uint32_t OpenMediaEncoder(void)
{
    PC_LOGI("Start OpenMediaEncoder");
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("ProjectionClientGetTcpClientGlbMngr fail");
        return 1u;
    }
    uint32_t ret = ProjectionClientOpenMediaChannel(m->mediaHandle.load(), m->confState);
    if (ret != 0u) {
        PC_LOGE("AirCM_OpenChannel fail: 0x%x", ret);
        PC_LOGE("OpenMediaEncoder fail: 0x%x", ret);
        // The caller gets 1 and not the channel's own code, which is found only in the log lines
        // above.
        return 1u;
    }
    ret = ProjectionClientStartRealtimeFrameTimer();
    if (ret != 0u) {
        PC_LOGE("StartTimerforRealTimeFrame fail: 0x%x", ret);
        PC_LOGE("OpenMediaEncoder fail: 0x%x", ret);
        return ret;
    }
    ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_SEND_AUX, 0u, 0u, nullptr);
    if (ret != 0u) {
        PC_LOGE("ProjectionClientSentTlsCtrlMessage[%d] dev share data fail", static_cast<int>(ret));
        return ret;
    }
    ProjectionClientVDevCameraInUse();
    // Marks the announcement as unanswered. Until ShareOnAuxResult accepts it or ShareOnStarted
    // clears the mark, ShareOnStopped ignores stop notices.
    m->sharePending.store(1u);
    (void)ProjectionClientSendScreenTypeEvent();
    return 0u;
}

// Tells the device which kind of screen is shared, as a JSON text with the objects UserEventInfo
// and event. OpenMediaEncoder ignores the result, so a failure here does not end the share.
uint32_t ProjectionClientSendScreenTypeEvent(void)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("get screen type failed");
        return 1u;
    }
    StyledJsonObject root;
    root.Obj("UserEventInfo")
        .Num("eventId", kScreenTypeEventId)
        .Text("faultType", "STATICS")
        .Text("faultLevel", "IMPORTANT")
        .Text("privacyLevel", "PUBLIC")
        .Text("platform", "Loomer");
    root.Obj("event").Num("paramId", 0u).Text("name", "screen_type").Num("type", cfg->displayScreen);
    const std::string text = root.Write();
    if (text.size() > CAPS_JSON_TEXT_MAX) {
        PC_LOGE("jsonString maxLength is not enough");
        PC_LOGE("get screen type failed");
        return 1u;
    }
    PC_LOGI("screen type jsonString: %s", text.c_str());
    // The length includes the terminating NUL that c_str() provides: a text of 200 characters is
    // sent as 201 bytes. The size check above counts the text without it.
    uint32_t ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_SET_EVENT_INFO, 0u,
                                                      static_cast<uint32_t>(text.size() + 1u), text.c_str());
    PC_LOGI("send PROJECTION_C_TCP_CLT_2_SRV_SET_EVENT_INFO ret: %u", ret);
    return ret;
}

// The type both selects what GetActualEncodeParams delivers and travels in the message: 1 after a
// new encoder setting, 0 for the real-time report, and the caller's value for a change of screen
// size.
uint32_t ProjectionClientSendEncoderParam(uint32_t type)
{
    CtrlAuxParameter values{};
    uint32_t ret = GetActualEncodeParams(type, &values);
    if (ret != 0u) {
        PC_LOGW("SendCtrlMessageToDev[%d] send encoder param fail", static_cast<int>(ret));
        return ret;
    }
    // Set after GetActualEncodeParams has filled the values, so the message carries the caller's
    // type whatever was written there.
    values.type = type;
    uint8_t body[kCtrlAuxParameterSize];
    CtrlFrameEncodeAuxParameter(values, body);
    ret = SendCtrlMessageToDev(PROJECTION_C_TCP_CLT_2_SRV_AUX_PARAMETER, 0u, sizeof(body), body, 0u);
    if (ret != 0u) {
        PC_LOGW("SendCtrlMessageToDev[%d] send encoder param fail", static_cast<int>(ret));
    }
    return ret;
}

void ProjectionClientRealTimeEncoderReport(void)
{
    (void)ProjectionClientSendEncoderParam(0u);
}

void ProjectionClientScreenSizeEncoderReport(uint32_t type)
{
    (void)ProjectionClientSendEncoderParam(type);
}

// Stores the mode, reports changed capabilities, and during SEND also applies a matching setting
// and re-creates the encoder.
void ProjectionClientSetRecreateEncode(uint32_t mode)
{
    PC_LOGI("Enter Set Recreate Encode, encodeMode %u", mode);
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("ProjectionClientGetGlbCfg fail!");
        return;
    }
    // Compared before the new mode is stored. An unchanged mode skips the capability update and
    // the report, but a running share still gets its encoder re-created below.
    const bool changed = cfg->hardEncoderMode != mode;
    cfg->hardEncoderMode = mode;
    if (changed) {
        ProjectionClientUpdateLocalVideoCaps(1u);
        (void)ProjectionClientSetLocalCapToAirBasic();
        (void)ProjectionClientPostRequest(PROJECTION_MSG_REPORT_4K, 0u, nullptr, 0u, 1u);
    }
    // Outside SEND there is no running encoder to change, so the stored mode and the refreshed
    // capabilities are all that remains of the call.
    const uint32_t status = GetAirStatus();
    if (status != PROJECTION_C_STATUS_SEND) {
        PC_LOGI("The current status is not presentation sending. ");
        return;
    }
    // Builds the record as if the device had sent it, so the same path applies it. Its 92 bytes
    // are below the 100 needed for an extension, so the multicast flag is not touched; w, h and fr
    // stay 0.
    ShareEncoderInfo info;
    std::memset(&info, 0, sizeof(info));
    // Every mode other than 1 takes the second set, with a bw of 4096 instead of 10240. Both have
    // fps 30 and profile 8, so ShareEncoderIsFlowControl is false and no channel update takes
    // place.
    if (mode == 1u) {
        info.proto = 6u;
        info.level = 113u;
        info.profile = 8u;
        info.format = 77u;
        info.fps = 30u;
        info.bw = 10240u;
    } else {
        info.proto = 2u;
        info.level = 85u;
        info.profile = 8u;
        info.format = 57u;
        info.fps = 30u;
        info.bw = 4096u;
    }
    info.enableEmptyFrame = 1u;
    info.reverseCtrl = 1u;
    info.mouseIsExist = static_cast<uint8_t>(ProjectionClientGetIsSupportMouseShape());
    info.mouseMaxFps = cfg->frameRate;
    (void)ShareApplyRecreateEncoder(reinterpret_cast<const uint8_t *>(&info), sizeof(info));
    // Comes after the setting, so that the new encoder is created from the new values. It runs
    // whatever ShareApplyRecreateEncoder returned.
    ProjectionClientRecreateVideoEncoder();
    PC_LOGI("out Set Recreate Encode ");
}
