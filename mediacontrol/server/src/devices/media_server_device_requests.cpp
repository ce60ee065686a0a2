// The device requests of the server task: each handler checks the request, unpacks its
// fixed-layout payload, calls one device service and answers a synchronous request.
#include <cstdio>
#include <cstring>

#include "media_absent_interfaces.h"
#include "media_init_module.h"
#include "media_server_device_ops.h"
#include "media_server_internal.h"
#include "media_server_device_requests.h"
#include "vyra_os_mem.h"

namespace {
const char *const kFile = "media_server_msg";
constexpr uint32_t kMaxInfoLen = 8192;
// The answer {result, length, length bytes} must fit one bus message: a larger size is one
// the server could never deliver, and a peer must not make it allocate that much.
constexpr uint32_t kMaxAnswerInfoLen = OS_MSG_MAX_DATA_LEN - 8;
constexpr uint32_t kMaxTypeNum = 2621440;
constexpr uint32_t kMaxAnsweredTypes = 2048;
constexpr uint32_t kInfoTypeLen = 136;
constexpr uint32_t kInfoTypeSlots = 32;
constexpr int32_t kBadRequest = 16010004;
constexpr uint32_t kPtzRequestLen = 32;
constexpr uint32_t kPtzValueLen = 24;
constexpr uint32_t kVerifyHeaderLen = 32;
constexpr size_t kHistoryTextLen = 128;
constexpr size_t kDetailTextLen = 6144;
// The nine words of the video capability table.
constexpr size_t kVideoCapabilityWords = 9;

uint32_t Word(const TagMsgBlock *msg, size_t offset)
{
    return MediaReadU32(msg->data, offset);
}

bool Holds(const TagMsgBlock *msg, uint32_t length)
{
    return msg->data != nullptr && msg->dataLen >= length;
}

uint32_t AnswerI32(TagMsgBlock *msg, int32_t value)
{
    return OsMsgSynSendResp(msg, &value, sizeof(value));
}

// Answers one i32; a failed send is logged under the responder's name and gives -1.
int AnswerResult(TagMsgBlock *msg, int32_t value, const char *responder)
{
    uint32_t sent = AnswerI32(msg, value);
    if (sent != OS_MSG_OK) {
        MEDIA_SRV_LOG(ERROR, responder, kFile, "resp failed:%#x!", sent);
        return -1;
    }
    return 0;
}

// The failure info response {-1, 0}.
void AnswerInfoFailure(TagMsgBlock *msg)
{
    const int32_t failure[2] = {-1, 0};
    (void)OsMsgSynSendResp(msg, failure, sizeof(failure));
}

// {result, L, L bytes of buffer}; false when it could not be sent (logged).
bool AnswerInfo(TagMsgBlock *msg, int32_t result, uint32_t length, const uint8_t *buffer, const char *responder)
{
    auto *answer = static_cast<uint8_t *>(OsMemMalloc(static_cast<size_t>(length) + 8));
    if (answer == nullptr) {
        MEDIA_SRV_LOG(ERROR, responder, kFile, "malloc failed!");
        return false;
    }
    std::memcpy(answer, &result, 4);
    std::memcpy(answer + 4, &length, 4);
    if (length > 0) {
        std::memcpy(answer + 8, buffer, length);
    }
    uint32_t sent = OsMsgSynSendResp(msg, answer, length + 8);
    OsMemFree(answer);
    if (sent != OS_MSG_OK) {
        MEDIA_SRV_LOG(ERROR, responder, kFile, "send resp failed:%#x!", sent);
        return false;
    }
    return true;
}

// The shape of the three information requests: a zero-filled buffer of the client's outLen
// filled by read and answered whole.
template <typename Read>
int InfoRequest(TagMsgBlock *msg, uint32_t id, const char *fn, const char *responder, const char *lengthText,
                const char *rangeText, uint32_t payloadLen, uint32_t outLenOffset, uint32_t maxOutLen, Read read)
{
    if (!MediaSrvCheckMsgData(msg, id)) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "msg data check failed!");
        AnswerInfoFailure(msg);
        return -1;
    }
    if (msg->data == nullptr || msg->dataLen != payloadLen) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, lengthText, msg->dataLen);
        AnswerInfoFailure(msg);
        return -1;
    }
    const int32_t outLen = static_cast<int32_t>(Word(msg, outLenOffset));
    if (outLen < 1 || static_cast<uint32_t>(outLen) > maxOutLen) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, rangeText, outLen);
        AnswerInfoFailure(msg);
        return -1;
    }
    auto *buffer = static_cast<uint8_t *>(OsMemMalloc(static_cast<size_t>(outLen)));
    if (buffer == nullptr) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "malloc failed!");
        AnswerInfoFailure(msg);
        return -1;
    }
    std::memset(buffer, 0, static_cast<size_t>(outLen));
    if (read(reinterpret_cast<char *>(buffer), outLen) != 0) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "get info failed!!!");
        OsMemFree(buffer);
        AnswerInfoFailure(msg);
        return -1;
    }
    bool sent = AnswerInfo(msg, 0, static_cast<uint32_t>(outLen), buffer, responder);
    OsMemFree(buffer);
    if (!sent) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "resp failed:%#x!", static_cast<uint32_t>(-1));
        return -1;
    }
    return 0;
}

// A text of length bytes at data + offset that ends with its NUL inside the payload.
bool TextFits(const TagMsgBlock *msg, uint32_t offset, uint32_t length)
{
    return length <= msg->dataLen - offset &&
           MediaCheckValidString(static_cast<const char *>(msg->data) + offset, length);
}

} // namespace

int MediaSrvDevInfoHandler(TagMsgBlock *msg)
{
    return InfoRequest(msg, DEVICES_INFO, "MediaSrvDevInfoHandler", "MediaGetSrvDevInfoResp",
                       "payload is nullptr or dataLen[%u] do not match", "payload dataLen[%u] error", 8, 4, kMaxInfoLen,
                       [msg](char *out, int32_t outLen) {
                           return MediaDevicesInfo(static_cast<int>(Word(msg, 0)), out, outLen);
                       });
}

int MediaSrvDevInfoByIdHandler(TagMsgBlock *msg)
{
    return InfoRequest(msg, DEVICES_INFO_ID, "MediaSrvDevInfoByIdHandler", "MediaGetSrvDevInfoByIdResp",
                       "payload is nullptr or dataLen[%u] error", "payload dataLen[%d] error", 8, 4, kMaxInfoLen,
                       [msg](char *out, int32_t outLen) { return MediaDevicesInfoById(Word(msg, 0), out, outLen); });
}

int MediaSrvDevInfoByTypeHandler(TagMsgBlock *msg)
{
    const char *fn = "MediaSrvDevInfoByTypeHandler";
    if (msg->data != nullptr && msg->dataLen == kInfoTypeLen && Word(msg, 0) > kInfoTypeSlots &&
        MediaSrvCheckMsgData(msg, DEVICE_INFO_TYPE)) {
        // The request holds 32 types; a larger count would name types it does not hold.
        MEDIA_SRV_LOG(ERROR, fn, kFile, "device type num[%u] error", Word(msg, 0));
        AnswerInfoFailure(msg);
        return -1;
    }
    return InfoRequest(msg, DEVICE_INFO_TYPE, fn, "MediaGetSrvDevInfoByTypeResp",
                       "payload is nullptr or dataLen[%u] error", "payload dataLen[%d] error", kInfoTypeLen, 132,
                       kMaxAnswerInfoLen, [msg](char *out, int32_t outLen) {
                           uint32_t types[kInfoTypeSlots];
                           std::memcpy(types, static_cast<const uint8_t *>(msg->data) + 4, sizeof(types));
                           return MediaDevicesInfoByType(Word(msg, 0), types, out, outLen);
                       });
}

int MediaSrvDevCtrlHandler(TagMsgBlock *msg)
{
    const char *fn = "MediaSrvDevCtrlHandler";
    int32_t result = kBadRequest;
    if (!MediaSrvCheckMsgData(msg, DEVICE_CONTROL)) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "msg data check failed!");
    } else if (!Holds(msg, 8)) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "payload is nullptr or dataLen[%u] error", msg->dataLen);
    } else if (!TextFits(msg, 8, Word(msg, 4))) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "payload dataLen[%d] error", static_cast<int32_t>(Word(msg, 4)));
    } else {
        result = MediaStreamDeviceControl(Word(msg, 0), static_cast<const char *>(msg->data) + 8, Word(msg, 4));
    }
    return AnswerResult(msg, result, "MediaSrvDevCtrlResp");
}

int MediaSrvDevAvailableNumHandler(TagMsgBlock *msg)
{
    int32_t count = -1;
    if (!MediaSrvCheckMsgData(msg, DEVICE_AVAILABLE_NUM)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvDevAvailableNumHandler", kFile, "msg data check failed!");
    } else {
        count = static_cast<int32_t>(MediaGetAvailableDeviceNum());
    }
    return AnswerResult(msg, count, "MediaSrvDevAvailableNumResp");
}

// {count written, the max type slots}: 4 + 4 * max bytes, the slots past count zero; nothing is
// sent for more than 2048 slots. A failure answers count 0 alone (max 0).
int MediaSrvDevAvailableDevTypeResp(TagMsgBlock *msg, uint32_t max, uint32_t count, const uint32_t *types)
{
    const char *fn = "MediaSrvDevAvailableDevTypeResp";
    if (max > kMaxAnsweredTypes) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "Device is too more!");
        return -1;
    }
    const uint32_t length = 4 + 4 * max;
    auto *answer = static_cast<uint8_t *>(OsMemMalloc(length));
    if (answer == nullptr) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "malloc failed!");
        return -1;
    }
    std::memcpy(answer, &count, 4);
    if (max > 0) {
        std::memcpy(answer + 4, types, 4 * static_cast<size_t>(max));
    }
    uint32_t sent = OsMsgSynSendResp(msg, answer, length);
    OsMemFree(answer);
    if (sent != OS_MSG_OK) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "send resp failed:%#x!", sent);
        return -1;
    }
    return 0;
}

int MediaSrvtAvailableDevTypeHandler(TagMsgBlock *msg)
{
    const char *fn = "MediaSrvtAvailableDevTypeHandler";
    if (!MediaSrvCheckMsgData(msg, DEVICE_GET_AVAILABLE_TYPE)) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "msg data check failed!");
        (void)MediaSrvDevAvailableDevTypeResp(msg, 0, 0, nullptr);
        return -1;
    }
    if (msg->data == nullptr || msg->dataLen != 4) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "msg dataLen[%u] error!", msg->dataLen);
        (void)MediaSrvDevAvailableDevTypeResp(msg, 0, 0, nullptr);
        return -1;
    }
    const uint32_t max = Word(msg, 0);
    if (max < 1 || max > kMaxTypeNum) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "malloc bufLen[%u] error, deviceTypeNum[%u]", max * 4u, max);
        (void)MediaSrvDevAvailableDevTypeResp(msg, 0, 0, nullptr);
        return -1;
    }
    auto *types = static_cast<uint32_t *>(OsMemMalloc(static_cast<size_t>(max) * 4));
    if (types == nullptr) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "malloc failed!");
        (void)MediaSrvDevAvailableDevTypeResp(msg, 0, 0, nullptr);
        return -1;
    }
    std::memset(types, 0, static_cast<size_t>(max) * 4);
    const uint32_t written = MediaGetAvailableDeviceTypes(types, max);
    int ret = MediaSrvDevAvailableDevTypeResp(msg, max, written, types);
    OsMemFree(types);
    return ret;
}

int MediaSrvDevUvcInfoHandler(TagMsgBlock *msg)
{
    const char *fn = "MediaSrvDevUvcInfoHandler";
    if (!MediaSrvCheckMsgData(msg, DEVICE_UVC_INFO)) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "msg data check failed!");
        return -1;
    }
    if (!MediaCheckValidString(static_cast<const char *>(msg->data), msg->dataLen)) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "msg json data error.");
        return -1;
    }
    MediaDeviceSetUvcInfo(msg->sendCpuId, msg->data, msg->dataLen);
    return 0;
}

int MediaSrvDevVideoSourceInfoHandler(TagMsgBlock *msg)
{
    if (!MediaSrvCheckMsgData(msg, DEVICE_VIDEOSOURCE_INFO)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvDevVideoSourceInfoHandler", kFile, "msg data check failed!");
        return -1;
    }
    // The master's id word is read only when it is all there.
    MediaDeviceSyncVideoSourceToSlave(msg->sendCpuId, Holds(msg, 4) ? msg->data : nullptr);
    return 0;
}

int MediaSrvDevTypeByIdHandler(TagMsgBlock *msg)
{
    const char *fn = "MediaSrvDevTypeByIdHandler";
    int32_t type = -1;
    if (!MediaSrvCheckMsgData(msg, DEVICE_TYPE_ID)) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "msg data check failed!");
    } else if (msg->data == nullptr || msg->dataLen != 4) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "payload is nullptr or dataLen[%u] error", msg->dataLen);
    } else {
        type = static_cast<int32_t>(MediaGetDevTypeById(Word(msg, 0)));
    }
    return AnswerResult(msg, type, "MediaSrvDevTypeByIdResp") == 0 && type != -1 ? 0 : -1;
}

int MediaGetAudioBusinessCapHandler(TagMsgBlock *msg)
{
    int32_t value = 0;
    if (!MediaSrvCheckMsgData(msg, AUDIO_BUSINESS_CAP)) {
        MEDIA_SRV_LOG(ERROR, "MediaGetAudioBusinessCapHandler", kFile, "msg data check failed!");
    } else if (msg->data != nullptr && msg->dataLen == 4) {
        value = MediaGetAudioBusinessCap(static_cast<int>(Word(msg, 0)));
    }
    return static_cast<int>(AnswerI32(msg, value));
}

int MediaGetByomCapHandler(TagMsgBlock *msg)
{
    int32_t value = 0;
    if (!MediaSrvCheckMsgData(msg, BYOM_CAP)) {
        MEDIA_SRV_LOG(ERROR, "MediaGetByomCapHandler", kFile, "msg data check failed!");
    } else {
        value = MediaGetByomCap();
    }
    return static_cast<int>(AnswerI32(msg, value));
}

int MediaGetVideoCapabilityHandler(TagMsgBlock *msg)
{
    const char *fn = "MediaGetVideoCapabilityHandler";
    uint32_t table[kVideoCapabilityWords];
    std::memset(table, 0, sizeof(table));
    if (!MediaSrvCheckMsgData(msg, VIDEO_CAP)) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "video cap info msg check failed!");
        (void)OsMsgSynSendResp(msg, table, sizeof(table));
        return -1;
    }
    int ret = MediaGetVideoCapability(table);
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "get video cap failed:%d!", ret);
        return -1;
    }
    uint32_t sent = OsMsgSynSendResp(msg, table, sizeof(table));
    if (sent != OS_MSG_OK) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "video cap info resp failed:%d!", static_cast<int>(sent));
        return -1;
    }
    return 0;
}

int MediaGetCameraCapabilityHandler(TagMsgBlock *msg)
{
    const char *fn = "MediaGetCameraCapabilityHandler";
    if (!MediaSrvCheckMsgData(msg, CAMERA_CAP)) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "camera cap info msg check failed!");
        (void)OsMsgSynSendResp(msg, nullptr, 0);
        return -1;
    }
    if (!Holds(msg, 4)) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "payload is nullptr or dataLen[%u] error", msg->dataLen);
        (void)OsMsgSynSendResp(msg, nullptr, 0);
        return -1;
    }
    uint8_t record[kCameraCapabilityLen];
    std::memset(record, 0, sizeof(record));
    if (MediaGetCameraCapability(Word(msg, 0), record) != 0) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "get camera capability failed!");
        (void)OsMsgSynSendResp(msg, nullptr, 0);
        return -1;
    }
    return static_cast<int>(OsMsgSynSendResp(msg, record, sizeof(record)));
}

int MediaSrvGetSpeakerModeList(TagMsgBlock *msg)
{
    const char *fn = "MediaSrvGetSpeakerModeList";
    if (!MediaSrvCheckMsgData(msg, GET_SPEAKER_MODE)) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "msg data check failed!");
        (void)OsMsgSynSendResp(msg, nullptr, 0);
        return -1;
    }
    auto *record = static_cast<uint8_t *>(OsMemMalloc(kSpeakerModeRecordLen));
    if (record == nullptr) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "malloc failed!");
        (void)OsMsgSynSendResp(msg, nullptr, 0);
        return -1;
    }
    std::memset(record, 0, kSpeakerModeRecordLen);
    uint32_t sent = 0;
    if (MediaDeviceGetSpeakerModeParam(record) != 0) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "get speaker list failed!");
        sent = OsMsgSynSendResp(msg, nullptr, 0);
    } else {
        sent = OsMsgSynSendResp(msg, record, kSpeakerModeRecordLen);
    }
    OsMemFree(record);
    return static_cast<int>(sent);
}

int MediaSrvSetSpeakerMode(TagMsgBlock *msg)
{
    if (!MediaSrvCheckMsgData(msg, SET_SPEAKER_MODE)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvSetSpeakerMode", kFile, "msg data check failed!");
        return -1;
    }
    int ret = MediaDeviceSetSpeakerMode(msg->params[0], msg->params[1]);
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvSetSpeakerMode", kFile, "set mode failed:%d", ret);
    }
    return ret;
}

int MediaSrvSetPrivacyCoverState(TagMsgBlock *msg)
{
    const char *fn = "MediaSrvSetPrivacyCoverState";
    if (!MediaSrvCheckMsgData(msg, SET_PRIVACY_COVER)) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "msg data check failed!");
        return -1;
    }
    const uint32_t state = msg->params[0];
    int32_t ret = MediaDeviceSetPrivacyCoverState(state != 0);
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "set privacy cover state[%d] failed:%d", static_cast<int32_t>(state), ret);
    }
    return static_cast<int>(AnswerI32(msg, ret));
}

int MediaSrvDeviceControlByTypeHandler(TagMsgBlock *msg)
{
    const char *fn = "MediaSrvDeviceControlByTypeHandler";
    if (!MediaSrvCheckMsgData(msg, DEVICE_CTRL_TYPE)) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "msg data check failed!");
        AnswerInfoFailure(msg);
        return -1;
    }
    if (!Holds(msg, 8)) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "payload is nullptr or dataLen[%u] error", msg->dataLen);
        return -1;
    }
    if (!TextFits(msg, 8, Word(msg, 4))) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "payload dataLen[%d] error", static_cast<int32_t>(Word(msg, 4)));
        return -1;
    }
    return MediaDeviceControlByType(static_cast<int>(Word(msg, 0)), static_cast<const char *>(msg->data) + 8);
}

int MediaSrvSetVideoCallbackHandler(TagMsgBlock *msg)
{
    if (!MediaSrvCheckMsgData(msg, SET_VIDEO_CALLBACK)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvSetVideoCallbackHandler", kFile, "msg data check failed!");
        return -1;
    }
    if (!Holds(msg, kVideoCallbackRequestLen)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvSetVideoCallbackHandler", kFile, "payload is nullptr or dataLen[%u] error",
                      msg->dataLen);
        return -1;
    }
    // The callback is a function of this process, pointer-wide after the device id.
    void *callback = reinterpret_cast<void *>(static_cast<uintptr_t>(MediaReadU64(msg->data, 4)));
    return MediaSetVideoCallback(Word(msg, 0), callback);
}

int MediaSrvSetAudioCallbackHandler(TagMsgBlock *msg)
{
    if (!MediaSrvCheckMsgData(msg, SET_AUDIO_CALLBACK)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvSetAudioCallbackHandler", kFile, "msg data check failed!");
        return -1;
    }
    if (!Holds(msg, kAudioCallbackRequestLen)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvSetAudioCallbackHandler", kFile, "payload is nullptr or dataLen[%u] error",
                      msg->dataLen);
        return -1;
    }
    auto callback = reinterpret_cast<MicAudioCallbackFn>(static_cast<uintptr_t>(MediaReadU64(msg->data, 16)));
    return MediaSetAudioCallback(Word(msg, 0), Word(msg, 4), Word(msg, 8), Word(msg, 12), callback);
}

int MediaVerifyImage(TagMsgBlock *msg)
{
    const char *fn = "MediaVerifyImage";
    int32_t result = -1;
    if (!MediaSrvCheckMsgData(msg, VERIFG_IMAGE)) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "msg data check failed!");
    } else if (!Holds(msg, kVerifyHeaderLen)) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "payload is nullptr or dataLen[%u] error", msg->dataLen);
    } else if (!TextFits(msg, kVerifyHeaderLen, Word(msg, 28))) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "payload dataLen[%d] error", static_cast<int32_t>(Word(msg, 28)));
    } else {
        result = MediaGetVerifyImageResult(static_cast<const char *>(msg->data) + kVerifyHeaderLen, Word(msg, 0),
                                           Word(msg, 4), Word(msg, 8), Word(msg, 12), Word(msg, 16), Word(msg, 20),
                                           Word(msg, 24));
    }
    return AnswerResult(msg, result, "MediaSrvVerifyImageResp");
}

int MediaSrvAuxSourceDelayNotifyHandler(TagMsgBlock *msg)
{
    const char *fn = "MediaSrvAuxSourceDelayNotifyHandler";
    if (!MediaSrvCheckMsgData(msg, AUX_SOURCE_DELAY_NOTIFY)) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "msg data check failed!");
        return -1;
    }
    if (!Holds(msg, 8)) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "payload is nullptr or dataLen[%u] error", msg->dataLen);
        return -1;
    }
    MediaAuxSourceDelayNotify(Word(msg, 0), Word(msg, 4));
    return 0;
}

namespace {
// The checks of both PTZ requests; false (logged) when the request is not usable.
bool PtzRequestUsable(TagMsgBlock *msg, uint32_t id, const char *fn)
{
    if (msg == nullptr || msg->data == nullptr) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "Null message or data");
        return false;
    }
    if (!MediaSrvCheckMsgData(msg, id)) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "msg data check failed!");
        return false;
    }
    if (msg->dataLen != kPtzRequestLen) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "Invalid data length: %u", msg->dataLen);
        return false;
    }
    return true;
}
} // namespace

int MediaSrvDevTypeByGetCamPTZHandler(TagMsgBlock *msg)
{
    const char *fn = "MediaSrvDevTypeByGetCamPTZHandler";
    if (PtzRequestUsable(msg, DEVICE_GET_CAMPTZ_VALUE, fn)) {
        CameraPtzValue value;
        static_assert(sizeof(value) == kPtzValueLen, "PTZ value record");
        std::memcpy(&value, static_cast<const uint8_t *>(msg->data) + 8, sizeof(value));
        int ret = MediaInfoGetCamPTZ(Word(msg, 0), value);
        if (ret == 0) {
            return AnswerResultBytes(msg, &value, sizeof(value), "MediaSrvDevTypeByPTZResp");
        }
        MEDIA_SRV_LOG(ERROR, fn, kFile, "get PTZ data failed: %#x", static_cast<uint32_t>(ret));
    }
    MEDIA_SRV_LOG(ERROR, fn, kFile, "ptzData is null");
    return -1;
}

int MediaSrvDevTypeBySetCamPTZHandler(TagMsgBlock *msg)
{
    const char *fn = "MediaSrvDevTypeBySetCamPTZHandler";
    int32_t result = -1;
    if (PtzRequestUsable(msg, DEVICE_SET_CAMPTZ_VALUE, fn)) {
        int ret = MediaInfoSetCamPTZ(Word(msg, 0), Word(msg, 8), Word(msg, 12), Word(msg, 16), Word(msg, 20),
                                     MediaReadU64(msg->data, 24));
        if (ret == 0) {
            result = 0;
        } else {
            MEDIA_SRV_LOG(ERROR, fn, kFile, "get PTZ data failed: %#x", static_cast<uint32_t>(ret));
        }
    }
    if (msg == nullptr) {
        return -1;
    }
    return AnswerResult(msg, result, "MediaSrvDevTypeByIdResp") == 0 && result == 0 ? 0 : -1;
}

int AnswerResultBytes(TagMsgBlock *msg, const void *data, uint32_t length, const char *responder)
{
    uint32_t sent = OsMsgSynSendResp(msg, data, length);
    if (sent != OS_MSG_OK) {
        MEDIA_SRV_LOG(ERROR, responder, kFile, "resp failed:%#x!", sent);
        return -1;
    }
    return 0;
}

// ---- history formatters ----

std::string MediaSrvDevInfoText(const TagMsgBlock *msg)
{
    if (msg == nullptr || !Holds(msg, 4)) {
        return "data is null";
    }
    char text[kHistoryTextLen];
    const char *format = msg->msgId == DEVICES_INFO_ID ? "DeviceId:%#x" : "DeviceType:%#x";
    int written = std::snprintf(text, sizeof(text), format, Word(msg, 0));
    return written > 0 && static_cast<size_t>(written) < sizeof(text) ? text : "get device Type param failed!";
}

std::string MediaSrvDevAvailableText(const TagMsgBlock *msg)
{
    if (msg == nullptr) {
        return "data is null";
    }
    uint32_t count = 0;
    if (msg->msgId == DEVICE_AVAILABLE_NUM) {
        count = MediaGetAvailableDeviceNum();
    } else if (msg->msgId == DEVICE_GET_AVAILABLE_TYPE) {
        if (!Holds(msg, 4)) {
            return "data is null";
        }
        count = Word(msg, 0);
    }
    char text[kHistoryTextLen];
    int written = std::snprintf(text, sizeof(text), "available device num:%u", count);
    return written > 0 && static_cast<size_t>(written) < sizeof(text) ? text : "get device Type param failed!";
}

std::string MediaSrvDevCtrlDetailText(const TagMsgBlock *msg)
{
    if (msg == nullptr || !Holds(msg, 8) || !TextFits(msg, 8, Word(msg, 4))) {
        return "data is null";
    }
    std::string text(kDetailTextLen, '\0');
    int written = std::snprintf(&text[0], text.size(), "DeviceId:%#x\n%s", Word(msg, 0),
                                static_cast<const char *>(msg->data) + 8);
    if (written <= 0 || static_cast<size_t>(written) >= text.size()) {
        return "get device Type param failed!";
    }
    text.resize(static_cast<size_t>(written));
    return text;
}
