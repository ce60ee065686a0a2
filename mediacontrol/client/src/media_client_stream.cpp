/*
 * Stream requests: creating, forking, re-sourcing, starting, stopping and freeing streams,
 * reading and writing their parameters, previews, local display and their keys.
 */
#include <cstring>

#include "media_client_internal.h"

namespace {

constexpr uint32_t kWord = sizeof(uint32_t);
constexpr uint32_t kCreateReplyLen = 8u;
constexpr uint32_t kParamReplyHead = 8u;
constexpr uint32_t kPreviewReplyLen = 12u;
constexpr uint32_t kGetParametersBody = 4u + VYRA_MEDIA_MAX_PARAM_TYPES * VYRA_MEDIA_PARAM_TYPE_ENTRY + 4u;
static_assert(kGetParametersBody == 808u, "plural parameter read body");

// What a creation call returns for each way it can end.
struct CreatePolicy {
    bool checked;
    int nullOutput;
    int noMemory;
    int sendFailed;
    int badReply;
};
constexpr CreatePolicy kRawCreate = {false, -1, -1, -1, -1};
constexpr CreatePolicy kCheckedCreate = {true, MEDIA_ERR_INVALID_PARAM, MEDIA_ERR_NO_MEMORY, MEDIA_ERR_SEND_FAILED,
                                         MEDIA_ERR_BAD_RESPONSE};

// Sends the two body words and reads the {result, stream id} reply. The stream id is written
// whenever the reply has exactly 8 bytes. answered tells whether a reply came back.
int CreateRequest(uint32_t id, uint32_t w0, uint32_t w1, uint32_t wordCount, uint32_t *out, const CreatePolicy &policy,
                  bool &answered)
{
    answered = false;
    if (out == nullptr) {
        MEDIA_CLI_ERR("param is null!");
        return policy.nullOutput;
    }
    const uint32_t body[2] = {w0, w1};
    MediaCliReply reply;
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliSync(id, body, wordCount * kWord, reply, busCode);
    if (sent == MediaCliSend::kNoMemory) {
        return policy.noMemory;
    }
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msgId:%#x failed:%#x!", id, busCode);
        return policy.sendFailed;
    }
    answered = true;
    if (!reply.HasData()) {
        MEDIA_CLI_ERR("msg data is null!");
        return policy.badReply;
    }
    if (reply.Length() != kCreateReplyLen) {
        MEDIA_CLI_ERR("dataLen err, len:%u, need:%u, failed!", reply.Length(), kCreateReplyLen);
        return policy.badReply;
    }
    *out = reply.Word(kWord);
    uint32_t result = reply.Word(0u);
    return policy.checked ? MediaCliCheckResult(result) : static_cast<int32_t>(result);
}

// Result of a request answered by one word; ok tells whether the word was read.
int32_t WordRequest(uint32_t id, const uint32_t *body, uint32_t words, bool &ok, const char *lenText,
                    MediaCliSend *how = nullptr)
{
    ok = false;
    MediaCliReply reply;
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliSync(id, body, words * kWord, reply, busCode);
    if (how != nullptr) {
        *how = sent;
    }
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msgId:%#x failed:%#x!", id, busCode);
    }
    if (sent != MediaCliSend::kSent) {
        return -1;
    }
    if (!reply.HasData()) {
        MEDIA_CLI_ERR("msg data is null!");
        return -1;
    }
    if (reply.Length() != kWord) {
        MEDIA_CLI_ERR(lenText, reply.Length(), kWord);
        return -1;
    }
    ok = true;
    return static_cast<int32_t>(reply.Word(0u));
}

// Copies the {result, L, L bytes} reply of a parameter read into buffer; -1 when the reply or
// the buffer cannot take it.
int CopyParamReply(const MediaCliReply &reply, char *buffer, uint32_t bufferLength, int &result)
{
    if (!reply.HasData() || buffer == nullptr || reply.Length() < kParamReplyHead) {
        MEDIA_CLI_ERR("data is null!");
        return -1;
    }
    uint32_t copyLen = reply.Word(kWord);
    if (copyLen > bufferLength || copyLen > reply.Length() - kParamReplyHead) {
        MEDIA_CLI_ERR("memcpy param data failed! Buflen [%u] Cpylen[%u]", bufferLength, copyLen);
        return -1;
    }
    std::memcpy(buffer, reply.Data() + kParamReplyHead, copyLen);
    result = static_cast<int32_t>(reply.Word(0u));
    return 0;
}

// Builds {count, 4 zero bytes or nothing, count entries} in a monitored block; null when it
// cannot be had (logged).
uint8_t *BuildCountedBody(uint32_t count, const void *entries, uint32_t entrySize, uint32_t headLen, uint32_t &len)
{
    uint64_t size = static_cast<uint64_t>(count) * entrySize + headLen;
    if (size > VYRA_MEDIA_MAX_BODY) {
        MEDIA_CLI_ERR("memcpy param data failed! Buflen [%u]", count);
        return nullptr;
    }
    auto *body = static_cast<uint8_t *>(MEDIA_CLI_ALLOC_BODY(static_cast<size_t>(size)));
    if (body == nullptr) {
        MEDIA_CLI_ERR("OsMemMallocSetNull fail");
        return nullptr;
    }
    std::memcpy(body, &count, kWord);
    if (count != 0u) {
        std::memcpy(body + headLen, entries, static_cast<size_t>(size) - headLen);
    }
    len = static_cast<uint32_t>(size);
    return body;
}

// Stream id, L = strlen + 1, the text with its NUL.
uint8_t *BuildTextBody(uint32_t streamId, const char *text, uint32_t headWords, uint32_t paramType, uint32_t &len)
{
    uint64_t textLen = std::strlen(text) + 1u;
    uint64_t size = textLen + (headWords + 1u) * kWord;
    if (size == 0u || size > VYRA_MEDIA_MAX_BODY) {
        MEDIA_CLI_ERR("Get bufLen:%u is error!", static_cast<uint32_t>(size));
        return nullptr;
    }
    auto *body = static_cast<uint8_t *>(MEDIA_CLI_ALLOC_BODY(static_cast<size_t>(size)));
    if (body == nullptr) {
        MEDIA_CLI_ERR("malloc failed!");
        return nullptr;
    }
    uint32_t at = 0u;
    std::memcpy(body + at, &streamId, kWord);
    at += kWord;
    if (headWords == 2u) {
        std::memcpy(body + at, &paramType, kWord);
        at += kWord;
    }
    uint32_t l = static_cast<uint32_t>(textLen);
    std::memcpy(body + at, &l, kWord);
    at += kWord;
    std::memcpy(body + at, text, textLen);
    len = static_cast<uint32_t>(size);
    return body;
}

}  // namespace

bool MediaCliIsTransferType(uint32_t streamType)
{
    return streamType == VYRA_MEDIA_NETWORK_RECV || streamType == VYRA_MEDIA_NETWORK_SEND ||
           streamType == VYRA_MEDIA_AUDIO_ENC_TRANSFER || streamType == VYRA_MEDIA_AUDIO_DEC_TRANSFER;
}

extern "C" int VyraMediaCreateStream(uint32_t streamType, uint32_t *streamId)
{
    MEDIA_CLI_NOTE();
    bool answered = false;
    int ret = CreateRequest(CREATE_STREAM, streamType, 0u, 1u, streamId, kRawCreate, answered);
    if (answered && MediaCliIsTransferType(streamType)) {
        MediaCliTransferAttach();
    }
    return ret;
}

extern "C" int VyraMediaCreateStreamFromSource(uint32_t sourceDeviceType, uint32_t streamType, uint32_t *streamId)
{
    MEDIA_CLI_NOTE();
    bool answered = false;
    return CreateRequest(CREATE_STREAM_FROM_SRC, sourceDeviceType, streamType, 2u, streamId, kCheckedCreate, answered);
}

extern "C" int VyraMediaCreateStreamFromDeviceId(uint32_t deviceId, uint32_t streamType, uint32_t *streamId)
{
    MEDIA_CLI_NOTE();
    bool answered = false;
    int ret = CreateRequest(CREATE_STREAM_FROM_DEVICE_ID, streamType, deviceId, 2u, streamId, kCheckedCreate, answered);
    if (answered && MediaCliIsTransferType(streamType)) {
        MediaCliTransferAttach();
    }
    return ret;
}

extern "C" int VyraMediaCreateForkStream(uint32_t forkType, uint32_t streamType, uint32_t *streamId)
{
    MEDIA_CLI_NOTE();
    bool answered = false;
    return CreateRequest(CREATE_FORK_STREAM, forkType, streamType, 2u, streamId, kRawCreate, answered);
}

extern "C" int VyraMediaCreateForkStreamFromStreamId(uint32_t streamId, uint32_t streamType, uint32_t *newStreamId)
{
    MEDIA_CLI_NOTE();
    bool answered = false;
    return CreateRequest(CREATE_FORK_STREAM_FROM_STREAM_ID, streamId, streamType, 2u, newStreamId, kRawCreate,
                         answered);
}

extern "C" int VyraMediaStreamUpdateSource(uint32_t streamId, uint32_t source)
{
    MEDIA_CLI_NOTE();
    const uint32_t body[2] = {streamId, source};
    bool ok = false;
    return WordRequest(UPDATE_SOURCE, body, 2u, ok, "dataLen err, len:%u, need:%u, failed!");
}

extern "C" int VyraMediaStreamUpdateSourceByStreamId(uint32_t streamId, uint32_t sourceStreamId)
{
    MEDIA_CLI_NOTE();
    const uint32_t body[2] = {streamId, sourceStreamId};
    bool ok = false;
    return WordRequest(UPDATE_SOURCE_BY_STREAM_ID, body, 2u, ok, "dataLen err, len:%u, need:%u, failed!");
}

extern "C" int VyraMediaGetStreamType(uint32_t streamId)
{
    MEDIA_CLI_NOTE();
    bool ok = false;
    MediaCliSend how = MediaCliSend::kSent;
    int32_t value = WordRequest(STREAM_GET_TYPE, &streamId, 1u, ok, "dataLen err, len:%u, need:%u, failed!", &how);
    if (how != MediaCliSend::kSent) {
        return 0;
    }
    return ok ? value : -1;
}

extern "C" int VyraMediaGetStreamState(uint32_t streamId)
{
    MEDIA_CLI_NOTE();
    bool ok = false;
    int32_t value = WordRequest(STREAM_GET_STATE, &streamId, 1u, ok, "dataLen, len:%u, need:%u, failed!");
    return ok && value != -1 ? value : 0;
}

extern "C" uint32_t VyraMediaGetStreamSourceDeviceType(uint32_t streamId)
{
    MEDIA_CLI_NOTE();
    bool ok = false;
    int32_t value = WordRequest(GET_STREAM_DEVICE_TYPE, &streamId, 1u, ok, "dataLen, len:%u, need:%u, failed!");
    return ok && value >= 1 ? static_cast<uint32_t>(value) : 0u;
}

extern "C" int VyraMediaStartStream(uint32_t streamId)
{
    MEDIA_CLI_NOTE();
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliPost(STREAM_START, &streamId, kWord, busCode);
    if (sent == MediaCliSend::kNoMemory) {
        return MEDIA_ERR_NO_MEMORY;
    }
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msgId:%#x failed:%#x!", static_cast<uint32_t>(STREAM_START), busCode);
        return MEDIA_ERR_SEND_FAILED;
    }
    return 0;
}

extern "C" int VyraMediaStopStream(uint32_t streamId)
{
    MEDIA_CLI_NOTE();
    bool ok = false;
    MediaCliSend how = MediaCliSend::kSent;
    (void)WordRequest(STREAM_STOP, &streamId, 1u, ok, "dataLen err, len:%u, need:%u, failed!", &how);
    if (how == MediaCliSend::kNoMemory) {
        return MEDIA_ERR_NO_MEMORY;
    }
    if (how == MediaCliSend::kSendFailed) {
        return MEDIA_ERR_SEND_FAILED;
    }
    return ok ? 0 : MEDIA_ERR_BAD_RESPONSE;
}

extern "C" void VyraMediaSuspendStream(uint32_t streamId)
{
    MEDIA_CLI_NOTE();
    MediaCliReply reply;
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliSync(SUSPEND_STREAM, &streamId, kWord, reply, busCode);
    if (sent == MediaCliSend::kNoMemory) {
        MEDIA_CLI_ERR("Suspend new msg failed!");
    } else if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msgId:%#x failed:%#x!", static_cast<uint32_t>(SUSPEND_STREAM), busCode);
    }
}

extern "C" int VyraMediaFreeStream(uint32_t streamId)
{
    MEDIA_CLI_NOTE();
    bool ok = false;
    MediaCliSend how = MediaCliSend::kSent;
    int32_t result = WordRequest(FREE_STREAM, &streamId, 1u, ok, "dataLen err, len:%u, need:%u, failed!", &how);
    if (how == MediaCliSend::kSent) {
        MediaCliTransferCleanup(streamId);
    }
    return result;
}

extern "C" int VyraMediaStreamSetParam(uint32_t streamId, uint32_t paramType, const char *text)
{
    MEDIA_CLI_NOTE();
    if (text == nullptr || streamId == VYRA_MEDIA_INVALID_STREAM) {
        MEDIA_CLI_ERR("paramData is NULL!");
        return MEDIA_ERR_INVALID_PARAM;
    }
    uint32_t len = 0u;
    uint8_t *body = BuildTextBody(streamId, text, 2u, paramType, len);
    if (body == nullptr) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", static_cast<uint32_t>(-1));
        return MEDIA_ERR_SEND_FAILED;
    }
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliPost(STREAM_SET_PARAM, body, len, busCode);
    MEDIA_CLI_FREE_BODY(body);
    if (sent == MediaCliSend::kNoMemory) {
        return MEDIA_ERR_NO_MEMORY;
    }
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msgId:%#x failed:%#x!", static_cast<uint32_t>(STREAM_SET_PARAM), busCode);
        return MEDIA_ERR_SEND_FAILED;
    }
    return 0;
}

extern "C" int VyraMediaStreamGetParam(uint32_t streamId, uint32_t paramType, char *buffer, uint32_t bufferLength)
{
    MEDIA_CLI_NOTE();
    if (streamId == VYRA_MEDIA_INVALID_STREAM) {
        MEDIA_CLI_ERR("streamId is invalid!");
        return MEDIA_ERR_INVALID_PARAM;
    }
    const uint32_t body[3] = {streamId, paramType, bufferLength};
    MediaCliReply reply;
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliSync(STREAM_GET_PARAM, body, sizeof(body), reply, busCode);
    if (sent == MediaCliSend::kNoMemory) {
        MEDIA_CLI_ERR("malloc failed! when getParameter");
        return -1;
    }
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x when getParameter", busCode);
        return static_cast<int>(busCode);
    }
    int result = -1;
    return CopyParamReply(reply, buffer, bufferLength, result) == 0 ? result : -1;
}

extern "C" int VyraMediaStreamGetParameters(uint32_t count, const void *types, char *buffer, uint32_t bufferLength)
{
    MEDIA_CLI_NOTE();
    if (count > VYRA_MEDIA_MAX_PARAM_TYPES) {
        MEDIA_CLI_ERR("Type num:%u is out off range!", count);
        return MEDIA_ERR_INVALID_PARAM;
    }
    if (types == nullptr) {
        MEDIA_CLI_ERR("Type is null!");
        return MEDIA_ERR_INVALID_PARAM;
    }
    uint8_t body[kGetParametersBody] = {0};
    std::memcpy(body, &count, kWord);
    std::memcpy(body + kWord, types, static_cast<size_t>(count) * VYRA_MEDIA_PARAM_TYPE_ENTRY);
    std::memcpy(body + kGetParametersBody - kWord, &bufferLength, kWord);
    MediaCliReply reply;
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliSync(STREAM_GET_PARAMETERS, body, sizeof(body), reply, busCode);
    if (sent == MediaCliSend::kNoMemory) {
        MEDIA_CLI_ERR("malloc failed when getParameters!");
        return MEDIA_ERR_BAD_RESPONSE;
    }
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x when getParameters!", busCode);
        return static_cast<int>(busCode);
    }
    int result = -1;
    return CopyParamReply(reply, buffer, bufferLength, result) == 0 ? result : MEDIA_ERR_BAD_RESPONSE;
}

extern "C" int VyraMediaStreamControl(uint32_t streamId, const char *text)
{
    MEDIA_CLI_NOTE();
    if (text == nullptr) {
        MEDIA_CLI_ERR("param is NULL!");
        return -1;
    }
    uint32_t len = 0u;
    uint8_t *body = BuildTextBody(streamId, text, 1u, 0u, len);
    if (body == nullptr) {
        MEDIA_CLI_ERR("memcpy failed!");
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", static_cast<uint32_t>(-1));
        return -1;
    }
    MediaCliReply reply;
    const bool answered = MediaCliSyncWithData(STREAM_CONTROL, body, len, reply);
    MEDIA_CLI_FREE_BODY(body);
    if (!answered) {
        return -1;
    }
    if (reply.Length() != kWord) {
        MEDIA_CLI_ERR("dataLen err, len:%u, need:%u, failed!", reply.Length(), kWord);
        return -1;
    }
    return static_cast<int32_t>(reply.Word(0u));
}

extern "C" int VyraMediaStartStreamPreview(uint32_t streamId, const VyraMediaPreviewInfo *info, uint64_t *size)
{
    MEDIA_CLI_NOTE();
    if (info == nullptr || size == nullptr) {
        MEDIA_CLI_ERR("msg data is null");
        return MEDIA_ERR_INVALID_PARAM;
    }
    std::memcpy(size, &info->width, sizeof(*size));
    uint8_t body[8u + sizeof(VyraMediaPreviewInfo)] = {0};
    std::memcpy(body, &streamId, kWord);
    std::memcpy(body + 8u, info, sizeof(*info));
    MediaCliReply reply;
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliSync(START_STREAM_PREVIEW, body, sizeof(body), reply, busCode);
    if (sent == MediaCliSend::kNoMemory) {
        return MEDIA_ERR_NO_MEMORY;
    }
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msgId:%#x failed:%#x!", static_cast<uint32_t>(START_STREAM_PREVIEW), busCode);
        return MEDIA_ERR_SEND_FAILED;
    }
    if (!reply.HasData() || reply.Length() != kPreviewReplyLen) {
        MEDIA_CLI_ERR("dataLen err, len:%u, need:%u, failed!", reply.Length(), kPreviewReplyLen);
        return MEDIA_ERR_BAD_RESPONSE;
    }
    if (reply.Word(8u) != 0u) {
        MEDIA_CLI_ERR("get pixel failed!");
        return MEDIA_ERR_BAD_RESPONSE;
    }
    return 0;
}

extern "C" void VyraMediaStopStreamPreview(uint32_t streamId)
{
    MEDIA_CLI_NOTE();
    bool ok = false;
    (void)WordRequest(STOP_STREAM_PREVIEW, &streamId, 1u, ok, "dataLen err, len:%u, need:%u, failed!");
}

extern "C" int VyraMediaStartStreamsDisplay(uint32_t count, const void *entries)
{
    MEDIA_CLI_NOTE();
    if (count == 0u || entries == nullptr) {
        MEDIA_CLI_ERR("msg data is null");
        return MEDIA_ERR_INVALID_PARAM;
    }
    uint32_t len = 0u;
    uint8_t *body = BuildCountedBody(count, entries, VYRA_MEDIA_DISPLAY_START_ENTRY, 8u, len);
    if (body == nullptr) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", static_cast<uint32_t>(-1));
        return MEDIA_ERR_SEND_FAILED;
    }
    MediaCliReply reply;
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliSync(START_STREAMS_DISPLAY, body, len, reply, busCode);
    MEDIA_CLI_FREE_BODY(body);
    if (sent == MediaCliSend::kNoMemory) {
        return MEDIA_ERR_NO_MEMORY;
    }
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msgId:%#x, failed:%#x!", static_cast<uint32_t>(START_STREAMS_DISPLAY), busCode);
        return MEDIA_ERR_SEND_FAILED;
    }
    if (!reply.HasData()) {
        MEDIA_CLI_ERR("msg data is null!");
        return -1;
    }
    if (reply.Length() != kWord) {
        MEDIA_CLI_ERR("msg datalen:%u, need:%u, failed!", reply.Length(), kWord);
        return -1;
    }
    return static_cast<int32_t>(reply.Word(0u));
}

extern "C" void VyraMediaStopStreamsDisplay(uint32_t count, const void *entries)
{
    MEDIA_CLI_NOTE();
    if (count != 0u && entries == nullptr) {
        MEDIA_CLI_ERR("msg data is null");
        return;
    }
    uint32_t len = 0u;
    uint8_t *body = BuildCountedBody(count, entries, VYRA_MEDIA_DISPLAY_STOP_ENTRY, 8u, len);
    if (body == nullptr) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", static_cast<uint32_t>(-1));
        return;
    }
    uint32_t busCode = 0u;
    if (MediaCliPost(STOP_STREAMS_DISPLAY, body, len, busCode) == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msgId:%#x failed:%#x!", static_cast<uint32_t>(STOP_STREAMS_DISPLAY), busCode);
    }
    MEDIA_CLI_FREE_BODY(body);
}

extern "C" int VyraMediaNotifyViewChange(uint8_t count, const void *entries)
{
    MEDIA_CLI_NOTE();
    if (count != 0u && entries == nullptr) {
        MEDIA_CLI_ERR("msg data is null");
        return -1;
    }
    uint32_t len = 0u;
    uint8_t *body = BuildCountedBody(count, entries, VYRA_MEDIA_VIEW_CHANGE_ENTRY, kWord, len);
    if (body == nullptr) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", static_cast<uint32_t>(-1));
        return -1;
    }
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliPost(NOTIFY_VIEW_CHANGE, body, len, busCode);
    MEDIA_CLI_FREE_BODY(body);
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msgId:%#x failed:%#x!", static_cast<uint32_t>(NOTIFY_VIEW_CHANGE), busCode);
    }
    return sent == MediaCliSend::kSent ? 0 : -1;
}

extern "C" int VyraMediaSetCryptoInfo(uint32_t streamId, const VyraMediaCryptoInfo *info)
{
    MEDIA_CLI_NOTE();
    if (info == nullptr) {
        MEDIA_CLI_ERR("cryptoInfo is NULL!");
        return -1;
    }
    if (streamId == VYRA_MEDIA_INVALID_STREAM) {
        MEDIA_CLI_ERR("streamId is invalid!");
        return MEDIA_ERR_INVALID_PARAM;
    }
    uint8_t body[kWord + sizeof(VyraMediaCryptoInfo)];
    std::memcpy(body, &streamId, kWord);
    std::memcpy(body + kWord, info, sizeof(*info));
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliPost(CRYPTO_SET_PARAM, body, sizeof(body), busCode);
    // The keys do not stay in this copy, whatever became of the send.
    MediaCliCleanse(body, sizeof(body));
    if (sent == MediaCliSend::kNoMemory) {
        MEDIA_CLI_ERR("crypto malloc failed!");
        return -1;
    }
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("crypto send msg failed! ret:%#x!", busCode);
        return static_cast<int>(busCode);
    }
    return 0;
}
