/*
 * Device requests: descriptions, control commands, camera pan-tilt-zoom, available types,
 * capabilities, speaker modes, the privacy cover and the device callbacks.
 */
#include <cstring>

#include "media_client_internal.h"

namespace {

constexpr uint32_t kWord = sizeof(uint32_t);
constexpr uint32_t kDescHead = 8u;
constexpr uint32_t kTypeListBody = 4u + VYRA_MEDIA_MAX_DEVICE_TYPES * 4u + 4u;
static_assert(kTypeListBody == 136u, "type list body");
constexpr uint32_t kPtzBody = 8u + sizeof(VyraMediaCamPTZValue);
static_assert(kPtzBody == 32u, "PTZ body");

// A description read: the result word, then L bytes copied into info (capacity infoLen).
int DescriptionRequest(uint32_t id, const void *body, uint32_t len, char *info, uint32_t infoLen)
{
    MediaCliReply reply;
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliSync(id, body, len, reply, busCode);
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", busCode);
    }
    if (sent != MediaCliSend::kSent) {
        return -1;
    }
    if (!reply.HasData() || reply.Length() < kDescHead) {
        MEDIA_CLI_ERR("msg data is null!");
        return -1;
    }
    int32_t result = static_cast<int32_t>(reply.Word(0u));
    uint32_t copyLen = reply.Word(kWord);
    if (copyLen > infoLen || copyLen > reply.Length() - kDescHead) {
        MEDIA_CLI_ERR("memcpy detail info failed! Buflen [%u] Cpylen [%d]", infoLen, static_cast<int>(copyLen));
        return -1;
    }
    std::memcpy(info, reply.Data() + kDescHead, copyLen);
    return result;
}

// A request answered by one word: ok tells whether it was read.
int32_t ValueRequest(uint32_t id, const void *body, uint32_t len, bool &ok)
{
    ok = false;
    MediaCliReply reply;
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliSync(id, body, len, reply, busCode);
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msgId:%#x, failed:%#x!", id, busCode);
    }
    if (sent != MediaCliSend::kSent) {
        return 0;
    }
    if (!reply.HasData()) {
        MEDIA_CLI_ERR("msg data is null!");
        return 0;
    }
    if (reply.Length() != kWord) {
        MEDIA_CLI_ERR("msg datalen:%u, need:%u, failed!", reply.Length(), kWord);
        return 0;
    }
    ok = true;
    return static_cast<int32_t>(reply.Word(0u));
}

// A fixed-size record reply copied into out: 0, -1 for a missing or short reply, the bus's
// code when the request cannot be sent.
int RecordRequest(uint32_t id, const void *body, uint32_t len, void *out, uint32_t need, bool exact)
{
    MediaCliReply reply;
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliSync(id, body, len, reply, busCode);
    if (sent == MediaCliSend::kNoMemory) {
        return -1;
    }
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msgId:%#x failed:%#x!", id, busCode);
        return static_cast<int>(busCode);
    }
    if (!reply.HasData()) {
        MEDIA_CLI_ERR("msg data is null!");
        return -1;
    }
    if (exact ? reply.Length() != need : reply.Length() < need) {
        MEDIA_CLI_ERR("msg datalen:%u, need:%u, failed!", reply.Length(), need);
        return -1;
    }
    std::memcpy(out, reply.Data(), need);
    return 0;
}

// A body of a head, a length word and a text with its NUL, in a zeroed monitored block.
uint8_t *BuildHeadTextBody(const void *head, uint32_t headLen, const char *text, uint32_t &len)
{
    uint64_t textLen = std::strlen(text) + 1u;
    uint64_t size = headLen + kWord + textLen;
    if (size > VYRA_MEDIA_MAX_BODY) {
        MEDIA_CLI_ERR("Get bufLen:%u is error!", static_cast<uint32_t>(size));
        return nullptr;
    }
    auto *body = static_cast<uint8_t *>(MEDIA_CLI_ALLOC_BODY(static_cast<size_t>(size)));
    if (body == nullptr) {
        MEDIA_CLI_ERR("malloc failed!");
        return nullptr;
    }
    std::memcpy(body, head, headLen);
    uint32_t l = static_cast<uint32_t>(textLen);
    std::memcpy(body + headLen, &l, kWord);
    std::memcpy(body + headLen + kWord, text, textLen);
    len = static_cast<uint32_t>(size);
    return body;
}

int PostCallback(uint32_t id, const void *body, uint32_t len)
{
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliPost(id, body, len, busCode);
    if (sent == MediaCliSend::kNoMemory) {
        return MEDIA_ERR_NO_MEMORY;
    }
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("OsMsgAsynSend failed! %x", busCode);
        return static_cast<int>(busCode);
    }
    return 0;
}

}  // namespace

extern "C" int VyraMediaGetDevicesInfo(uint32_t deviceType, char *info, uint32_t infoLen)
{
    MEDIA_CLI_NOTE();
    if (info == nullptr) {
        MEDIA_CLI_ERR("param is NULL!");
        return -1;
    }
    const uint32_t body[2] = {deviceType, infoLen};
    return DescriptionRequest(DEVICES_INFO, body, sizeof(body), info, infoLen);
}

extern "C" int VyraMediaGetDeviceInfoById(uint32_t deviceId, char *info, uint32_t infoLen)
{
    MEDIA_CLI_NOTE();
    if (info == nullptr) {
        MEDIA_CLI_ERR("info is NULL");
        return -1;
    }
    const uint32_t body[2] = {deviceId, infoLen};
    return DescriptionRequest(DEVICES_INFO_ID, body, sizeof(body), info, infoLen);
}

extern "C" int VyraMediaGetDevicesInfoByType(VyraMediaDeviceTypeList list)
{
    MEDIA_CLI_NOTE();
    if (list.listNum > VYRA_MEDIA_MAX_DEVICE_TYPES) {
        MEDIA_CLI_ERR("invalid listNum [%u]", list.listNum);
        return -1;
    }
    if (list.info == nullptr) {
        MEDIA_CLI_ERR("info is NULL");
        return -1;
    }
    uint32_t body[kTypeListBody / kWord] = {0};
    body[0] = list.listNum;
    std::memcpy(&body[1], list.deviceTypeList, list.listNum * kWord);
    body[kTypeListBody / kWord - 1u] = list.infoLen;
    return DescriptionRequest(DEVICE_INFO_TYPE, body, sizeof(body), list.info, list.infoLen);
}

extern "C" int VyraMediaDeviceControl(uint32_t deviceId, const char *text)
{
    MEDIA_CLI_NOTE();
    if (text == nullptr) {
        MEDIA_CLI_ERR("ctrlData is NULL");
        return MEDIA_ERR_INVALID_PARAM;
    }
    uint32_t len = 0u;
    uint8_t *body = BuildHeadTextBody(&deviceId, kWord, text, len);
    if (body == nullptr) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", static_cast<uint32_t>(-1));
        return MEDIA_ERR_SEND_FAILED;
    }
    MediaCliReply reply;
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliSync(DEVICE_CONTROL, body, len, reply, busCode);
    MEDIA_CLI_FREE_BODY(body);
    if (sent == MediaCliSend::kNoMemory) {
        return MEDIA_ERR_NO_MEMORY;
    }
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", busCode);
        return MEDIA_ERR_SEND_FAILED;
    }
    if (!reply.HasData() || reply.Length() != kWord) {
        MEDIA_CLI_ERR("msg datalen:%u, need:%u, failed!", reply.Length(), kWord);
        return MEDIA_ERR_BAD_RESPONSE;
    }
    return MediaCliCheckResult(reply.Word(0u));
}

extern "C" int VyraMediaDeviceControlByType(void)
{
    MEDIA_CLI_NOTE();
    return MEDIA_ERR_NOT_SUPPORTED;
}

extern "C" int VyraMediaSetCamPTZValueAccurate(uint32_t deviceId, VyraMediaCamPTZValue value)
{
    MEDIA_CLI_NOTE();
    uint8_t body[kPtzBody] = {0};
    std::memcpy(body, &deviceId, kWord);
    std::memcpy(body + 8u, &value, sizeof(value));
    MediaCliReply reply;
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliSync(DEVICE_SET_CAMPTZ_VALUE, body, sizeof(body), reply, busCode);
    if (sent == MediaCliSend::kNoMemory) {
        return MEDIA_ERR_NO_MEMORY;
    }
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msgId:%#x failed:%#x", static_cast<uint32_t>(DEVICE_SET_CAMPTZ_VALUE), busCode);
        return MEDIA_ERR_SEND_FAILED;
    }
    if (!reply.HasData() || reply.Length() != kWord) {
        MEDIA_CLI_ERR("msg datalen:%u, need:%u, failed!", reply.Length(), kWord);
        return MEDIA_ERR_BAD_RESPONSE;
    }
    return MediaCliCheckResult(reply.Word(0u));
}

extern "C" int VyraMediaGetCamPTZValueAccurate(uint32_t deviceId, VyraMediaCamPTZValue *value)
{
    MEDIA_CLI_NOTE();
    if (value == nullptr) {
        MEDIA_CLI_ERR("Output pointer is null!");
        return MEDIA_ERR_INVALID_PARAM;
    }
    uint8_t body[kPtzBody] = {0};
    std::memcpy(body, &deviceId, kWord);
    std::memcpy(body + 8u, value, sizeof(*value));
    MediaCliReply reply;
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliSync(DEVICE_GET_CAMPTZ_VALUE, body, sizeof(body), reply, busCode);
    if (sent == MediaCliSend::kNoMemory) {
        return MEDIA_ERR_NO_MEMORY;
    }
    if (sent == MediaCliSend::kSendFailed) {
        // Also the way a camera that cannot be read ends: the service sends no reply.
        MEDIA_CLI_ERR("send msgId:%#x failed:%#x", static_cast<uint32_t>(DEVICE_GET_CAMPTZ_VALUE), busCode);
        return MEDIA_ERR_SEND_FAILED;
    }
    if (!reply.HasData() || reply.Length() < sizeof(*value)) {
        MEDIA_CLI_ERR("No valid response data received");
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", static_cast<uint32_t>(-1));
        return MEDIA_ERR_SEND_FAILED;
    }
    std::memcpy(value, reply.Data(), sizeof(*value));
    return 0;
}

extern "C" uint32_t VyraMediaDeviceIdType(uint32_t deviceId)
{
    MEDIA_CLI_NOTE();
    bool ok = false;
    int32_t value = ValueRequest(DEVICE_TYPE_ID, &deviceId, kWord, ok);
    return ok ? static_cast<uint32_t>(value) : 0u;
}

extern "C" uint32_t VyraMediaGetAvailableDeviceNum(void)
{
    MEDIA_CLI_NOTE();
    bool ok = false;
    int32_t value = ValueRequest(DEVICE_AVAILABLE_NUM, nullptr, 0u, ok);
    return ok ? static_cast<uint32_t>(value) : 0u;
}

extern "C" uint32_t VyraMediaGetAvailableDeviceType(uint32_t count, uint32_t *types)
{
    MEDIA_CLI_NOTE();
    if (types == nullptr) {
        MEDIA_CLI_ERR("input is invailed!");
        return 0u;
    }
    MediaCliReply reply;
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliSync(DEVICE_GET_AVAILABLE_TYPE, &count, kWord, reply, busCode);
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msgId:%#x, failed:%#x!", static_cast<uint32_t>(DEVICE_GET_AVAILABLE_TYPE), busCode);
    }
    if (sent != MediaCliSend::kSent) {
        return 0u;
    }
    const uint64_t need = static_cast<uint64_t>(count) * kWord + kWord;
    if (!reply.HasData() || reply.Length() != need) {
        MEDIA_CLI_ERR("msg datalen:%u, need:%u, failed!", reply.Length(), static_cast<uint32_t>(need));
        return 0u;
    }
    uint32_t n = reply.Word(0u);
    uint32_t copied = n < count ? n : count;
    std::memcpy(types, reply.Data() + kWord, static_cast<size_t>(copied) * kWord);
    return copied;
}

extern "C" int VyraMediaGetAudioBusinessIsSupported(uint32_t value)
{
    MEDIA_CLI_NOTE();
    bool ok = false;
    return ValueRequest(AUDIO_BUSINESS_CAP, &value, kWord, ok);
}

extern "C" bool VyraMediaGetByomIsSupported(void)
{
    MEDIA_CLI_NOTE();
    bool ok = false;
    return ValueRequest(BYOM_CAP, nullptr, 0u, ok) != 0 && ok;
}

extern "C" int VyraMediaSetVideoCallback(uint32_t deviceId, VyraMediaVideoCallback callback)
{
    MEDIA_CLI_NOTE();
    if (callback == nullptr) {
        MEDIA_CLI_ERR("callback is NULL");
        return MEDIA_ERR_INVALID_PARAM;
    }
    VyraMediaVideoCallbackBody body;
    body.deviceId = deviceId;
    body.callback = callback;
    return PostCallback(SET_VIDEO_CALLBACK, &body, sizeof(body));
}

extern "C" int VyraMediaSetAudioCallback(uint32_t a, uint32_t b, uint32_t c, uint32_t d,
                                         VyraMediaAudioCallback callback)
{
    MEDIA_CLI_NOTE();
    if (callback == nullptr) {
        MEDIA_CLI_ERR("callback is NULL");
        return MEDIA_ERR_INVALID_PARAM;
    }
    VyraMediaAudioCallbackBody body = {a, b, c, d, callback};
    return PostCallback(SET_AUDIO_CALLBACK, &body, sizeof(body));
}

extern "C" int VyraMediaGetSpeakerModeList(void *list)
{
    MEDIA_CLI_NOTE();
    if (list == nullptr) {
        MEDIA_CLI_ERR("modeList is null");
        return -1;
    }
    return RecordRequest(GET_SPEAKER_MODE, nullptr, 0u, list, VYRA_MEDIA_SPEAKER_MODES_LEN, false);
}

extern "C" int VyraMediaSetSpeakerMode(uint32_t deviceId, uint32_t mode)
{
    MEDIA_CLI_NOTE();
    const uint32_t params[2] = {deviceId, mode};
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliPost(SET_SPEAKER_MODE, nullptr, 0u, busCode, params, 2u);
    if (sent == MediaCliSend::kNoMemory) {
        return -1;
    }
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("OsMsgAsynSend failed! %x", busCode);
        return static_cast<int>(busCode);
    }
    return 0;
}

extern "C" int VyraMediaGetFilterWindowMaxNum(void)
{
    MEDIA_CLI_NOTE();
    return -1;
}

extern "C" int VyraMediaVerifyImage(const char *filePath, const void *request)
{
    MEDIA_CLI_NOTE();
    if (filePath == nullptr || request == nullptr) {
        MEDIA_CLI_ERR("filePath or req is null");
        return -1;
    }
    uint32_t len = 0u;
    uint8_t *body = BuildHeadTextBody(request, VYRA_MEDIA_VERIFY_REQUEST_LEN, filePath, len);
    if (body == nullptr) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", static_cast<uint32_t>(-1));
        return -1;
    }
    bool ok = false;
    int32_t result = ValueRequest(VERIFG_IMAGE, body, len, ok);
    MEDIA_CLI_FREE_BODY(body);
    return ok ? result : -1;
}

extern "C" int VyraMediaGetCamCapability(uint32_t deviceId, void *cap)
{
    MEDIA_CLI_NOTE();
    if (cap == nullptr) {
        MEDIA_CLI_ERR("cap is null");
        return -1;
    }
    int ret = RecordRequest(CAMERA_CAP, &deviceId, kWord, cap, VYRA_MEDIA_CAMERA_CAP_LEN, true);
    if (ret == -1) {
        MEDIA_CLI_ERR("memcpy error!ret = %d", ret);
    }
    return ret;
}

extern "C" int VyraMediaSetPrivacyCoverState(uint32_t state)
{
    MEDIA_CLI_NOTE();
    TagMsgBlock *msg = MediaCliAllocHeader(__FILE__, __LINE__);
    if (msg == nullptr) {
        MEDIA_CLI_ERR("malloc failed!");
        return -1;
    }
    MediaCliFillHeader(msg, SET_PRIVACY_COVER, nullptr, 0u);
    msg->params[0] = state & 0xFFu;
    MediaCliReply reply;
    uint32_t busCode = OsMsgSynSend(msg, reply.Slot(), MediaCliTimeout(MEDIA_CTL_SYNC_TIMEOUT_MS));
    MediaCliFreeHeader(msg, __FILE__, __LINE__);
    if (busCode != OS_MSG_OK) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", busCode);
        return -1;
    }
    if (!reply.HasData() || reply.Length() != kWord) {
        MEDIA_CLI_ERR("msg datalen:%u, need:%u, failed!", reply.Length(), kWord);
        return -1;
    }
    return static_cast<int32_t>(reply.Word(0u));
}
