/*
 * Requests about screens, layouts and views: reading the screen information, the available and
 * the triple-screen layouts, changing the layout, attaching, hiding, maximising and swapping
 * views, switching and cloning screens, and the output capabilities and policy.
 */
#include <cstring>
#include <string>

#include "media_client_layout_internal.h"

namespace {

constexpr uint32_t kWord = sizeof(uint32_t);
constexpr uint32_t kViewAttributeBody = kWord + sizeof(VyraMediaViewAttribute);
static_assert(kViewAttributeBody == 48u, "view attribute body");
constexpr uint32_t kTripleViewBody = kWord + sizeof(VyraMediaTripleScreenInfo);
static_assert(kTripleViewBody == 1036u, "triple-screen view body");
constexpr uint32_t kOutputCapLen = sizeof(VyraMediaOutputCapabilities);

void PutWord(uint8_t *at, uint32_t word)
{
    std::memcpy(at, &word, sizeof(word));
}

// A synchronous request whose reply must be one result word, which nobody reads.
void StatusRequest(uint32_t id, const void *body, uint32_t len)
{
    MediaCliReply reply;
    if (MediaCliSyncWithData(id, body, len, reply) && reply.Length() != kWord) {
        MEDIA_CLI_ERR("dataLen err, len:%u, need:%u, failed!", reply.Length(), kWord);
    }
}

// A synchronous request whose reply is released unread.
void UnreadRequest(uint32_t id, const void *body, uint32_t len)
{
    MediaCliReply reply;
    uint32_t busCode = 0u;
    if (MediaCliSync(id, body, len, reply, busCode) == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("OsMsgSynSend failed! %x", busCode);
    }
}

// A posted request; failed is the line of a failed post (with the bus code).
MediaCliSend PostRequest(uint32_t id, const void *body, uint32_t len, const char *failed, uint32_t &busCode)
{
    MediaCliSend sent = MediaCliPost(id, body, len, busCode);
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR(failed, busCode);
    }
    return sent;
}

std::string BoxTypeText(int boxType)
{
    MediaJson json;
    json["boxType"] = MediaJson(boxType);
    return json.ToStyledString();
}

// Sends a triple-screen query; the reply text (empty without data) or the failure's result.
int TripleQuery(uint32_t id, int boxType, std::string &text, bool &hasData)
{
    const std::string body = BoxTypeText(boxType);
    MediaCliReply reply;
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliSync(id, body.c_str(), static_cast<uint32_t>(body.size() + 1u), reply, busCode);
    if (sent == MediaCliSend::kNoMemory) {
        return MEDIA_ERR_NO_MEMORY;
    }
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", busCode);
        return MEDIA_ERR_SEND_FAILED;
    }
    hasData = reply.HasData();
    if (!hasData) {
        MEDIA_CLI_ERR("msg data is null!");
        return 0;
    }
    text = MediaCliReplyText(reply);
    return 0;
}

// The reply of a query read by its first bytes: its data, or false with the line logged.
bool FirstBytesRequest(uint32_t id, const void *body, uint32_t len, const char *noData, MediaCliReply &reply)
{
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliSync(id, body, len, reply, busCode);
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msgId:%d failed:%#x!", static_cast<int>(id), busCode);
    }
    if (sent != MediaCliSend::kSent) {
        return false;
    }
    return MediaCliReplyPresent(reply, noData);
}

}  // namespace

extern "C" void VyraMediaSetViewAttribute(uint32_t streamId, VyraMediaViewAttribute attribute)
{
    MEDIA_CLI_NOTE();
    uint8_t body[kViewAttributeBody];
    PutWord(body, streamId);
    std::memcpy(body + kWord, &attribute, sizeof(attribute));
    StatusRequest(SET_VIEW_ATTRIBUTE, body, sizeof(body));
}

extern "C" int VyraMediaSetTripleScreenView(uint32_t boxType, VyraMediaTripleScreenInfo info)
{
    MEDIA_CLI_NOTE();
    uint8_t body[kTripleViewBody];
    PutWord(body, boxType);
    std::memcpy(body + kWord, &info, sizeof(info));
    MediaCliReply reply;
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliSync(SET_TRIPLE_SCREEN_VIEW, body, sizeof(body), reply, busCode);
    if (sent == MediaCliSend::kNoMemory) {
        return -1;
    }
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", busCode);
    }
    return static_cast<int>(busCode);
}

extern "C" int VyraMediaRequestForegroundLayout(void)
{
    MEDIA_CLI_NOTE();
    return -1;
}

extern "C" int VyraMediaRequestFloatingLayout(void)
{
    MEDIA_CLI_NOTE();
    return -1;
}

extern "C" void VyraMediaCancelLayout(uint32_t id)
{
    MEDIA_CLI_NOTE();
    UnreadRequest(CANCEL_LAYOUT, &id, kWord);
}

extern "C" int VyraMediaUpdateLayoutMode(uint32_t viewId, const VyraMediaLayoutRequest *request)
{
    MEDIA_CLI_NOTE();
    if (request == nullptr) {
        MEDIA_CLI_ERR("layoutMode is NULL");
        return -1;
    }
    MediaJson json;
    json["viewId"] = MediaJson(static_cast<unsigned int>(viewId));
    if (request->json != nullptr) {
        MediaJson layout;
        (void)GetJsonValue(request->json, layout);  // a text that does not parse travels as null
        json["layoutInf"] = layout;
    }
    json["mode"] = MediaJson(static_cast<int>(request->mode));
    const std::string body = json.ToStyledString();
    uint32_t busCode = 0u;
    MediaCliSend sent = PostRequest(UPDATE_LAYOUT, body.c_str(), static_cast<uint32_t>(body.size() + 1u),
                                    "OsMsgAsynSend failed! %x", busCode);
    return sent == MediaCliSend::kSent ? 0 : -1;
}

extern "C" int VyraMediaGetScreenInfo(VyraMediaScreenInfo **info)
{
    MEDIA_CLI_NOTE();
    if (info == nullptr) {
        MEDIA_CLI_ERR("screenInf is null!");
        return MEDIA_ERR_BAD_RESPONSE;
    }
    MediaCliReply reply;
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliSync(GET_SCREEN_INFO, nullptr, 0u, reply, busCode);
    if (sent == MediaCliSend::kNoMemory) {
        return MEDIA_ERR_NO_MEMORY;
    }
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", busCode);
        return MEDIA_ERR_SEND_FAILED;
    }
    if (!reply.HasData()) {
        MEDIA_CLI_ERR("msg data is null!");
        return MEDIA_ERR_BAD_RESPONSE;
    }
    int ret = VyraMediaDeserializeScreenInfo(MediaCliReplyText(reply).c_str(), info);
    if (ret != 0) {
        MEDIA_CLI_ERR("msg data is null! ret:%d.", ret);
        return MEDIA_ERR_BAD_RESPONSE;
    }
    return 0;
}

extern "C" int VyraMediaGetTripleScreenView(int boxType, VyraMediaTripleScreenInfo *info)
{
    MEDIA_CLI_NOTE();
    std::string text;
    bool hasData = false;
    int ret = TripleQuery(GET_TRIPLE_SCREEN_INFO, boxType, text, hasData);
    if (ret != 0) {
        return ret;
    }
    if (!hasData || MediaCliReadTripleScreen(text.c_str(), info) != 0) {
        return MEDIA_ERR_BAD_RESPONSE;
    }
    return 0;
}

extern "C" int VyraMediaGetTripleAvailableMode(int boxType, VyraMediaTripleScreenInfo *modes, uint32_t capacity,
                                               int *count)
{
    MEDIA_CLI_NOTE();
    std::string text;
    bool hasData = false;
    int ret = TripleQuery(GET_TRIPLE_AVAILABLE_MODE_INFO, boxType, text, hasData);
    if (ret != 0) {
        return ret;
    }
    if (!hasData || MediaCliReadTripleModes(text.c_str(), modes, capacity, count) != 0) {
        return -1;
    }
    return 0;
}

extern "C" void VyraMediaSwitchFloatingView(uint32_t viewId)
{
    MEDIA_CLI_NOTE();
    uint32_t busCode = 0u;
    (void)PostRequest(SWITCH_PIP_VIEW, &viewId, kWord, "OsMsgAsynSend failed! %x", busCode);
}

extern "C" bool VyraMediaCanSwitchScreen(void)
{
    MEDIA_CLI_NOTE();
    MediaCliReply reply;
    return MediaCliSyncWithData(CAN_SWITCH, nullptr, 0u, reply) && reply.Data()[0] != 0u;
}

extern "C" void VyraMediaSwitchScreen(void)
{
    MEDIA_CLI_NOTE();
    uint32_t busCode = 0u;
    (void)PostRequest(SWITCH, nullptr, 0u, "OsMsgAsynSend failed! %x", busCode);
}

extern "C" void VyraMediaCloneScreen(bool clone)
{
    MEDIA_CLI_NOTE();
    const uint8_t body = clone ? 1u : 0u;
    uint32_t busCode = 0u;
    (void)PostRequest(CLONE, &body, sizeof(body), "OsMsgAsynSend failed! %x", busCode);
}

extern "C" void VyraMediaHideView(uint32_t viewId, bool hidden)
{
    MEDIA_CLI_NOTE();
    uint8_t body[2u * kWord] = {0};
    PutWord(body, viewId);
    body[kWord] = hidden ? 1u : 0u;
    StatusRequest(HIDE_VIEW, body, sizeof(body));
}

extern "C" void VyraMediaUpdateView(void)
{
    MEDIA_CLI_NOTE();
}

extern "C" void VyraMediaMaximizeView(uint32_t viewId)
{
    MEDIA_CLI_NOTE();
    StatusRequest(MAXIMIZE_VIEW, &viewId, kWord);
}

extern "C" void VyraMediaClearViewAttribute(uint32_t streamId, uint32_t attributeType)
{
    MEDIA_CLI_NOTE();
    const uint32_t body[2] = {streamId, attributeType};
    uint32_t busCode = 0u;
    (void)PostRequest(CLEAR_ATTR, body, sizeof(body), "send msg failed! ret:%#x!", busCode);
}

extern "C" void VyraMediaReplaceViewStream(uint32_t streamId, uint32_t replacedStrmId)
{
    MEDIA_CLI_NOTE();
    MediaJson json;
    json["streamId"] = MediaJson(static_cast<unsigned int>(streamId));
    json["replacedStrmId"] = MediaJson(static_cast<unsigned int>(replacedStrmId));
    const std::string body = json.ToStyledString();
    UnreadRequest(REPLACE_STRM, body.c_str(), static_cast<uint32_t>(body.size() + 1u));
}

extern "C" int VyraMediaGetAvailableLayoutInfo(VyraMediaAvailableLayoutInfo **info)
{
    MEDIA_CLI_NOTE();
    if (info == nullptr) {
        MEDIA_CLI_ERR("availableInf is null!");
        return -1;
    }
    MediaCliReply reply;
    if (!MediaCliSyncWithData(GET_AVAILABLE_INFO, nullptr, 0u, reply)) {
        return -1;
    }
    return MediaCliReadAvailableLayout(MediaCliReplyText(reply).c_str(), info);
}

extern "C" int VyraMediaSetLayoutPolicy(int policy)
{
    MEDIA_CLI_NOTE();
    uint32_t busCode = 0u;
    MediaCliSend sent = PostRequest(SET_LAYOUT_POLICY, &policy, kWord, "OsMsgAsynSend failed! %#x", busCode);
    return sent == MediaCliSend::kNoMemory ? -1 : static_cast<int>(busCode);
}

extern "C" int VyraMediaGetOutputCapabilities(VyraMediaOutputCapabilities *capabilities)
{
    MEDIA_CLI_NOTE();
    if (capabilities == nullptr) {
        MEDIA_CLI_ERR("VyraMediaGetOutputCapabilities *capabilities is null!");
        return -1;
    }
    const uint8_t body[kOutputCapLen] = {0};
    MediaCliReply reply;
    if (!FirstBytesRequest(OUTPUT_CAP, body, sizeof(body), "respMsg->data is nullptr!", reply)) {
        return -1;
    }
    if (reply.Length() < kOutputCapLen) {
        MEDIA_CLI_ERR("memcpy error!");  // a short reply is not read; the call still succeeds
        return 0;
    }
    std::memcpy(capabilities, reply.Data(), kOutputCapLen);
    return 0;
}

extern "C" int VyraMediaGetOutputPolicy(void)
{
    MEDIA_CLI_NOTE();
    MediaCliReply reply;
    if (!FirstBytesRequest(OUTPUT_POLICY, nullptr, 0u, "respMsg data is nullptr!", reply)) {
        return VYRA_MEDIA_OUTPUT_POLICY_NONE;
    }
    return reply.Data()[0];
}
