// The layout and call-status requests of the clients.
#include <cstring>
#include <vector>

#include "media_http.h"
#include "media_json.h"

#include "media_server_device_ops.h"
#include "media_server_internal.h"
#include "media_server_reply.h"
#include "media_server_resource.h"

namespace {
const char *const kFile = "media_server_msg_layout";
} // namespace

int MediaSrvCallStartHandler(TagMsgBlock *msg)
{
    if (!MediaSrvCheckMsgData(msg, NOTIFY_CALL_START)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvCallStartHandler", kFile, "msg data check call start failed!");
        return -1;
    }
    // The login application's own conference is a third-party one.
    bool login = strncmp(msg->sendProcName, "VyraUILogin", sizeof(msg->sendProcName)) == 0;
    MediaSetCallStatus(login ? 2 : 1);
    return 0;
}

int MediaSrvCallEndHandler(TagMsgBlock *msg)
{
    if (!MediaSrvCheckMsgData(msg, NOTIFY_CALL_END)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvCallEndHandler", kFile, "msg data check call end failed!");
        return -1;
    }
    MediaSetCallStatus(0);
    return 0;
}

namespace {

constexpr uint32_t kViewAttributeLen = 48;
constexpr uint32_t kTripleViewLen = 1036;
constexpr uint32_t kHideViewLen = 8;
constexpr uint32_t kTimerLen = 16;
constexpr size_t kParamsTextLen = 128;
constexpr size_t kDetailTextLen = 6144;

bool Sized(const TagMsgBlock *msg, uint32_t len)
{
    return msg->data != nullptr && msg->dataLen == len;
}

void Answer(TagMsgBlock *msg, const char *resp, const void *data, uint32_t len)
{
    MediaSrvReply(msg, kFile, resp, data, len);
}

void AnswerI32(TagMsgBlock *msg, const char *resp, int32_t value)
{
    MediaSrvReplyI32(msg, kFile, resp, value);
}

void AnswerText(TagMsgBlock *msg, const char *resp, const std::string &text)
{
    MediaSrvReplyText(msg, kFile, resp, text);
}

void AnswerResult(TagMsgBlock *msg, const char *resp, int32_t result)
{
    MediaSrvReplyResult(msg, kFile, resp, result);
}

bool Checked(TagMsgBlock *msg, uint32_t id, const char *function)
{
    if (!MediaSrvCheckMsgData(msg, id)) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "msg check failed!");
        return false;
    }
    return true;
}

bool PayloadSized(TagMsgBlock *msg, uint32_t len, const char *function)
{
    if (!Sized(msg, len)) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "payload is nullptr or dataLen[%u] error", msg->dataLen);
        return false;
    }
    return true;
}

bool DataSized(TagMsgBlock *msg, uint32_t len, const char *function)
{
    if (!Sized(msg, len)) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "msg dataLen[%u] error!", msg->dataLen);
        return false;
    }
    return true;
}

// The request's JSON text, when it is a valid string that parses.
bool JsonOf(TagMsgBlock *msg, MediaJson &json, const char *function, const char *invalid)
{
    const char *text = static_cast<const char *>(msg->data);
    if (!MediaCheckValidString(text, msg->dataLen)) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "%s", invalid);
        return false;
    }
    if (GetJsonValue(text, json) != 0) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "GetJsonValue failed!");
        return false;
    }
    return true;
}

uint32_t BoxTypeOf(TagMsgBlock *msg)
{
    MediaJson json;
    const char *text = static_cast<const char *>(msg->data);
    if (!MediaCheckValidString(text, msg->dataLen) || GetJsonValue(text, json) != 0 || !json.IsMember("boxType")) {
        return 0;
    }
    return json["boxType"].AsUInt();
}

} // namespace

int MediaSrvLayoutGetScreenInfoHandler(TagMsgBlock *msg)
{
    if (!Checked(msg, GET_SCREEN_INFO, "MediaSrvLayoutGetScreenInfoHandler")) {
        if (msg != nullptr) {
            AnswerText(msg, "MediaSrvLayoutGetScreenInfoResp", "");
        }
        return -1;
    }
    AnswerText(msg, "MediaSrvLayoutGetScreenInfoResp", MediaGetScreenInfo());
    return 0;
}

int MediaSrvLayoutGetTripleScreenInfoHandler(TagMsgBlock *msg)
{
    const char *resp = "MediaSrvLayoutGetTripleScreenInfoResp";
    uint32_t boxType = 0;
    if (msg == nullptr || !MediaSrvCheckMsgData(msg, GET_TRIPLE_SCREEN_INFO) || (boxType = BoxTypeOf(msg)) == 0) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvLayoutGetTripleScreenInfoHandler", kFile, "msg check failed!");
        if (msg != nullptr) {
            AnswerText(msg, resp, "");
        }
        return -1;
    }
    AnswerText(msg, resp, MediaHttpSendGetLayout(static_cast<MediaTripleScreenType>(boxType)));
    return 0;
}

int MediaSrvLayoutGetTripleAvailableModeInfoHandler(TagMsgBlock *msg)
{
    const char *resp = "MediaSrvLayoutGetTripleAvailableModeInfoResp";
    if (!Checked(msg, GET_TRIPLE_AVAILABLE_MODE_INFO, "MediaSrvLayoutGetTripleAvailableModeInfoHandler")) {
        if (msg != nullptr) {
            AnswerText(msg, resp, "");
        }
        return -1;
    }
    AnswerText(msg, resp, MediaGetTripleScreenAvailableInfo(BoxTypeOf(msg)));
    return 0;
}

int MediaSrvLayoutSetViewAttributeHandler(TagMsgBlock *msg)
{
    const char *function = "MediaSrvLayoutSetViewAttributeHandler";
    const char *resp = "MediaSrvLayoutSetViewAttributeResp";
    if (!Checked(msg, SET_VIEW_ATTRIBUTE, function)) {
        if (msg != nullptr) {
            AnswerI32(msg, resp, -1);
        }
        return -1;
    }
    if (!PayloadSized(msg, kViewAttributeLen, function)) {
        AnswerI32(msg, resp, -1);
        return -1;
    }
    MediaViewAttribute attr;
    std::memcpy(&attr, static_cast<const uint8_t *>(msg->data) + 4, sizeof(attr));
    AnswerI32(msg, resp, MediaAttachContent2Layout(MediaReadU32(msg->data, 0), attr));
    return 0;
}

int MediaSrvLayoutSetTripleScreenViewHandler(TagMsgBlock *msg)
{
    const char *function = "MediaSrvLayoutSetTripleScreenViewHandler";
    const char *resp = "MediaSrvLayoutSetTripleScreenViewResp";
    if (!Checked(msg, SET_TRIPLE_SCREEN_VIEW, function)) {
        if (msg != nullptr) {
            AnswerI32(msg, resp, -1);
        }
        return -1;
    }
    if (!PayloadSized(msg, kTripleViewLen, function)) {
        AnswerI32(msg, resp, -1);
        return -1;
    }
    const auto *record = static_cast<const uint8_t *>(msg->data);
    AnswerI32(msg, resp, MediaSetTripleScreenInfo(MediaReadU32(record, 0), record));
    return 0;
}

int MediaSrvLayoutHideViewHandler(TagMsgBlock *msg)
{
    const char *function = "MediaSrvLayoutHideViewHandler";
    const char *resp = "MediaSrvLayoutHideViewResp";
    if (!Checked(msg, HIDE_VIEW, function)) {
        if (msg != nullptr) {
            AnswerI32(msg, resp, -1);
        }
        return -1;
    }
    if (!PayloadSized(msg, kHideViewLen, function)) {
        AnswerI32(msg, resp, -1);
        return -1;
    }
    const auto *data = static_cast<const uint8_t *>(msg->data);
    AnswerI32(msg, resp, MediaHideView(MediaReadU32(data, 0), data[4] != 0));
    return 0;
}

int MediaSrvLayoutReturnApplicationViewHandler(TagMsgBlock *msg)
{
    const char *function = "MediaSrvLayoutReturnApplicationViewHandler";
    const char *resp = "MediaSrvLayoutReturnApplicationViewResp";
    if (!Checked(msg, RETURN_APPLICATION_VIEW, function)) {
        if (msg != nullptr) {
            AnswerResult(msg, resp, -1);
        }
        return -1;
    }
    MediaJson json;
    if (!JsonOf(msg, json, function, "msg json data error")) {
        AnswerResult(msg, resp, -1);
        return -1;
    }
    const MediaJson &app = json["application"];
    AnswerResult(msg, resp,
                 MediaReturnApplicationView(app["packageName"].AsString(), app["className"].AsString(),
                                            app["taskId"].AsInt()));
    return 0;
}

int MediaSrvLayoutReturnHomeViewHandler(TagMsgBlock *msg)
{
    const char *resp = "MediaSrvLayoutReturnHomeViewResp";
    if (!Checked(msg, RETURN_HOME_VIEW, "MediaSrvLayoutReturnHomeViewHandler")) {
        if (msg != nullptr) {
            AnswerResult(msg, resp, -1);
        }
        return -1;
    }
    AnswerResult(msg, resp, MediaReturnHomeView());
    return 0;
}

int MediaSrvLayoutMaximizeViewHandler(TagMsgBlock *msg)
{
    const char *function = "MediaSrvLayoutMaximizeViewHandler";
    const char *resp = "MediaSrvLayoutMaximizeViewResp";
    if (!Checked(msg, MAXIMIZE_VIEW, function)) {
        if (msg != nullptr) {
            AnswerI32(msg, resp, -1);
        }
        return -1;
    }
    if (!PayloadSized(msg, 4, function)) {
        AnswerI32(msg, resp, -1);
        return -1;
    }
    AnswerI32(msg, resp, MediaMaximizeView(MediaReadU32(msg->data, 0)));
    return 0;
}

int MediaSrvRequestLayoutHandler(TagMsgBlock *msg)
{
    const char *resp = "MediaSrvRequestLayoutResp";
    uint32_t value = 0;
    if (!Checked(msg, REQUEST_LAYOUT, "MediaSrvRequestLayoutHandler")) {
        if (msg != nullptr) {
            Answer(msg, resp, &value, sizeof(value));
        }
        return -1;
    }
    const char *text = static_cast<const char *>(msg->data);
    if (!MediaCheckValidString(text, msg->dataLen)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvRequestLayoutHandler", kFile, "msg data error!");
        Answer(msg, resp, &value, sizeof(value));
        return -1;
    }
    (void)MediaRequestLayout(text, value);
    Answer(msg, resp, &value, sizeof(value));
    return 0;
}

int MediaSrvCancelLayoutHandler(TagMsgBlock *msg)
{
    const char *resp = "MediaSrvCancelLayoutResp";
    if (!Checked(msg, CANCEL_LAYOUT, "MediaSrvCancelLayoutHandler")) {
        if (msg != nullptr) {
            Answer(msg, resp, nullptr, 0);
        }
        return -1;
    }
    if (DataSized(msg, 4, "MediaSrvCancelLayoutHandler")) {
        MediaCancelLayout(MediaReadU32(msg->data, 0));
    }
    Answer(msg, resp, nullptr, 0);
    return 0;
}

int MediaSrvClearAttrHandler(TagMsgBlock *msg)
{
    if (!Checked(msg, CLEAR_ATTR, "MediaSrvClearAttrHandler") ||
        !PayloadSized(msg, 8, "MediaSrvClearAttrHandler")) {
        return -1;
    }
    MediaClearAttribute(MediaReadU32(msg->data, 0), MediaReadU32(msg->data, 4));
    return 0;
}

int MediaSrvReplaceStrmHandler(TagMsgBlock *msg)
{
    const char *function = "MediaSrvReplaceStrmHandler";
    const char *resp = "MediaSrvReplaceStrmResp";
    if (!Checked(msg, REPLACE_STRM, function)) {
        if (msg != nullptr) {
            AnswerI32(msg, resp, -1);
        }
        return -1;
    }
    MediaJson json;
    if (!JsonOf(msg, json, function, "msg json data error!")) {
        AnswerI32(msg, resp, -1);
        return -1;
    }
    if (!json.IsMember("streamId") || !json.IsMember("replacedStrmId")) {
        AnswerI32(msg, resp, -1);
        return -1;
    }
    MediaReplaceStream(json["streamId"].AsUInt(), json["replacedStrmId"].AsUInt());
    AnswerI32(msg, resp, 0);
    return 0;
}

int MediaSrvUpdateLayoutHandler(TagMsgBlock *msg)
{
    MediaJson json;
    if (!Checked(msg, UPDATE_LAYOUT, "MediaSrvUpdateLayoutHandler") ||
        !JsonOf(msg, json, "MediaSrvUpdateLayoutHandler", "msg json data error!")) {
        return -1;
    }
    std::string layout = json.IsMember("layoutInf") ? json["layoutInf"].ToStyledString() : std::string();
    MediaUpdateLayout(json["view"].AsUInt(), layout, json["mode"].AsInt());
    return 0;
}

int MediaSrvSwitchPipViewHandler(TagMsgBlock *msg)
{
    if (!Checked(msg, SWITCH_PIP_VIEW, "MediaSrvSwitchPipViewHandler") ||
        !DataSized(msg, 4, "MediaSrvSwitchPipViewHandler")) {
        return -1;
    }
    MediaSwitchPipView(MediaReadU32(msg->data, 0));
    return 0;
}

int MediaSrvUpdateViewHandler(TagMsgBlock *msg)
{
    MediaJson json;
    if (!Checked(msg, UPDATE_VIEW, "MediaSrvUpdateViewHandler") ||
        !JsonOf(msg, json, "MediaSrvUpdateViewHandler", "msg json data error!")) {
        return -1;
    }
    MediaUpdateView(json["view"].AsUInt(), json.ToStyledString());
    return 0;
}

int MediaSrvCanSwitchScreenHandler(TagMsgBlock *msg)
{
    uint8_t can = 0;
    if (!Checked(msg, CAN_SWITCH, "MediaSrvCanSwitchScreenHandler")) {
        if (msg != nullptr) {
            Answer(msg, "MediaSrvCanSwitchScreenResp", &can, 1);
        }
        return -1;
    }
    can = MediaCanSwitchScreen() ? 1 : 0;
    Answer(msg, "MediaSrvCanSwitchScreenResp", &can, 1);
    return 0;
}

int MediaSrvSwitchScreenHandler(TagMsgBlock *msg)
{
    if (!Checked(msg, SWITCH, "MediaSrvSwitchScreenHandler")) {
        return -1;
    }
    MediaSwitchScreen();
    return 0;
}

int MediaSrvCloneHandler(TagMsgBlock *msg)
{
    if (!Checked(msg, CLONE, "MediaSrvCloneHandler") || !DataSized(msg, 1, "MediaSrvCloneHandler")) {
        return -1;
    }
    MediaClonePrimaryScreen(static_cast<const uint8_t *>(msg->data)[0] != 0);
    return 0;
}

int MediaSrvGetAvailableInfoHandler(TagMsgBlock *msg)
{
    if (!Checked(msg, GET_AVAILABLE_INFO, "MediaSrvGetAvailableInfoHandler")) {
        if (msg != nullptr) {
            AnswerText(msg, "MediaSrvGetAvailableInfoResp", "");
        }
        return -1;
    }
    AnswerText(msg, "MediaSrvGetAvailableInfoResp", MediaGetAvailableInfo());
    return 0;
}

int MediaSrvSetLayoutPolicyHandler(TagMsgBlock *msg)
{
    if (!Checked(msg, SET_LAYOUT_POLICY, "MediaSrvSetLayoutPolicyHandler") ||
        !DataSized(msg, 4, "MediaSrvSetLayoutPolicyHandler")) {
        return -1;
    }
    MediaSetLayoutPolicy(static_cast<int32_t>(MediaReadU32(msg->data, 0)));
    return 0;
}

int MediaSrvOpenApplicationHandler(TagMsgBlock *msg)
{
    MediaJson json;
    if (!Checked(msg, OPEN_APPLICATION, "MediaSrvOpenApplicationHandler") ||
        !JsonOf(msg, json, "MediaSrvOpenApplicationHandler", "msg json data error")) {
        return -1;
    }
    return MediaOpenApplication(json["packageName"].AsString(), json["className"].AsString());
}

int MediaSrvContentTimerTimeoutHandler(TagMsgBlock *msg)
{
    if (!Checked(msg, LAYOUT_TIMER_TIME_OUT, "MediaSrvContentTimerTimeoutHandler") ||
        !DataSized(msg, kTimerLen, "MediaSrvContentTimerTimeoutHandler")) {
        return -1;
    }
    MediaContentTimerTimeout(MediaReadU32(msg->data, 0), MediaReadU32(msg->data, 4), MediaReadU32(msg->data, 8),
                             MediaReadU32(msg->data, 12));
    return 0;
}

int MediaGetOutputPolicyHandler(TagMsgBlock *msg)
{
    int32_t policy = 0;
    if (!MediaSrvCheckMsgData(msg, OUTPUT_POLICY)) {
        MEDIA_SRV_LOG(ERROR, "MediaGetOutputPolicyHandler", kFile, "output policy info msg check failed!");
    } else {
        policy = MediaGetOutputPolicy();
    }
    if (msg != nullptr) {
        uint32_t ret = OsMsgSynSendResp(msg, &policy, sizeof(policy));
        if (ret != 0) {
            MEDIA_SRV_LOG(ERROR, "MediaGetOutputPolicyHandler", kFile, "output policy info resp failed:%d!",
                          static_cast<int>(ret));
        }
    }
    return 0;
}

int MediaGetOutputCapabilitiesHandler(TagMsgBlock *msg)
{
    // One byte per output policy; a refused request still gets five zero bytes.
    uint8_t flags[5] = {0, 0, 0, 0, 0};
    if (!MediaSrvCheckMsgData(msg, OUTPUT_CAP)) {
        MEDIA_SRV_LOG(ERROR, "MediaGetOutputCapabilitiesHandler", kFile, "output cap info msg check failed!");
    } else {
        MediaGetOutputCapabilityFlags(flags);
    }
    if (msg != nullptr) {
        uint32_t ret = OsMsgSynSendResp(msg, flags, sizeof(flags));
        if (ret != 0) {
            MEDIA_SRV_LOG(ERROR, "MediaGetOutputCapabilitiesHandler", kFile, "output cap info resp failed:%d!",
                          static_cast<int>(ret));
        }
    }
    return 0;
}

std::string MediaSrvLayoutParamsText(const TagMsgBlock *msg)
{
    const uint32_t id = msg != nullptr ? msg->msgId : 0;
    const uint32_t needed = id == HIDE_VIEW || id == CLEAR_ATTR ? 8 : 4;
    if (msg == nullptr || msg->data == nullptr || msg->dataLen < needed) {
        return "data is null";
    }
    const uint32_t a = MediaReadU32(msg->data, 0);
    switch (id) {
    case HIDE_VIEW:
        return MediaSrvTextOf(kParamsTextLen, "sprintf_s failed!", "viewId:%#x, hiddenStatus:%s", a,
                       static_cast<const uint8_t *>(msg->data)[4] != 0 ? "true" : "false");
    case CLEAR_ATTR:
        return MediaSrvTextOf(kParamsTextLen, "sprintf_s failed!", "streamId:%#x, viewType:%#x", a,
                       MediaReadU32(msg->data, 4));
    default:
        return MediaSrvTextOf(kParamsTextLen, "sprintf_s failed!", "viewId:%#x", a);
    }
}

std::string MediaSrvSetViewAttributeDetail(const TagMsgBlock *msg)
{
    if (msg == nullptr || msg->data == nullptr || msg->dataLen < kViewAttributeLen) {
        return "data is null";
    }
    MediaViewAttribute attr;
    std::memcpy(&attr, static_cast<const uint8_t *>(msg->data) + 4, sizeof(attr));
    return MediaSrvTextOf(kDetailTextLen, "sprintf_s failed!",
                   "StreamId:%#x\nscale mode:%d\nviewType:%d\nxOff:%d\nyOff:%d\nxFactor:%d\nyFactor:%d\n"
                   "isSelectScreen:%d\nscreenId:%#x",
                   MediaReadU32(msg->data, 0), static_cast<int>(attr.scaleMode), static_cast<int>(attr.viewType),
                   attr.offsetX, attr.offsetY, attr.factorX, attr.factorY, static_cast<int>(attr.isSelectScreen),
                   attr.screenId);
}
