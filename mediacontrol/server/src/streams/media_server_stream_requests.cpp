// The bus handlers of the stream requests: each checks the message and the exact size of its
// data, calls the stream operation and answers a synchronous request. Creation and free keep
// the creator records and the per-process stream registry in step.
#include <cstdio>
#include <cstring>
#include <vector>

#include <openssl/crypto.h>

#include "media_platform.h"
#include "media_resource_manager.h"
#include "media_server_internal.h"
#include "media_server_stream_requests.h"
#include "media_server_reply.h"
#include "media_server_stream.h"
#include "vyra_os_mem.h"

namespace {
const char *const kFile = "media_server_msg_stream";
constexpr uint32_t kFailure = 0xFFFFFFFFu;
constexpr uint32_t kMaxParamBuffer = 0xA00000;
constexpr uint32_t kMaxParamEntries = 100;
constexpr uint32_t kParamsRequestLen = 808;
constexpr uint32_t kPreviewRequestLen = 56;
constexpr uint32_t kCryptoRequestLen = 2156;
constexpr uint32_t kMaxPreviewWidth = 3840;
constexpr uint32_t kMaxPreviewHeight = 2160;

uint32_t U32(const TagMsgBlock *msg, size_t offset)
{
    return MediaReadU32(msg->data, offset);
}

const uint8_t *Bytes(const TagMsgBlock *msg, size_t offset)
{
    return static_cast<const uint8_t *>(msg->data) + offset;
}

bool Exact(const TagMsgBlock *msg, uint32_t length)
{
    return msg->data != nullptr && msg->dataLen == length;
}

uint32_t AnswerWords(TagMsgBlock *msg, const void *words, uint32_t length)
{
    return OsMsgSynSendResp(msg, words, length);
}

uint32_t AnswerInt(TagMsgBlock *msg, int32_t value)
{
    return AnswerWords(msg, &value, sizeof(value));
}

// The answer of a handler whose checks failed; none when the message itself is missing.
int Refuse(TagMsgBlock *msg, const void *answer, uint32_t length)
{
    if (msg != nullptr && answer != nullptr) {
        (void)AnswerWords(msg, answer, length);
    }
    return -1;
}

std::string SenderName(const TagMsgBlock *msg)
{
    return std::string(msg->sendProcName, strnlen(msg->sendProcName, OS_MSG_NAME_LEN));
}

// ---- creation ----

using CreateFn = int (*)(uint32_t first, uint32_t second, uint32_t &streamId);

struct CreateForm {
    uint32_t msgId;
    const char *function;
    uint32_t length;
    const char *checkText;
    const char *callText;
    const char *respText;
    CreateFn create;
};

int Create(TagMsgBlock *msg, const CreateForm &form)
{
    const uint32_t failure[2] = {static_cast<uint32_t>(-1), kFailure};
    if (!MediaSrvCheckMsgData(msg, form.msgId)) {
        MEDIA_SRV_LOG(ERROR, form.function, kFile, "%s", form.checkText);
        return Refuse(msg, failure, sizeof(failure));
    }
    if (!Exact(msg, form.length)) {
        MEDIA_SRV_LOG(ERROR, form.function, kFile, "msg data is nullptr or dataLen[%u] error", msg->dataLen);
        return Refuse(msg, failure, sizeof(failure));
    }
    uint32_t streamId = kFailure;
    int ret = form.create(U32(msg, 0), form.length > 4 ? U32(msg, 4) : 0, streamId);
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, form.function, kFile, form.callText, static_cast<unsigned>(ret));
        return Refuse(msg, failure, sizeof(failure));
    }
    const uint32_t answer[2] = {0, streamId};
    uint32_t sent = AnswerWords(msg, answer, sizeof(answer));
    if (sent != OS_MSG_OK) {
        // A requester that did not learn the id could never free the stream.
        MEDIA_SRV_LOG(ERROR, form.function, kFile, form.respText, streamId, sent);
        (void)MediaFreeStream(streamId);
        return static_cast<int>(sent);
    }
    MediaRecordStreamCreator(streamId, SenderName(msg));
    MediaResourceManager::GetInstance().RegisterStream(msg->pid, streamId);
    return 0;
}

int CreatePlain(uint32_t type, uint32_t, uint32_t &id)
{
    return MediaCreateStream(type, id);
}
int CreateFromSource(uint32_t source, uint32_t type, uint32_t &id)
{
    return MediaCreateStreamFromSource(source, type, id);
}
int CreateFromDevice(uint32_t type, uint32_t device, uint32_t &id)
{
    return MediaCreateStreamFromDeviceId(device, type, id);
}
int CreateFork(uint32_t fork, uint32_t type, uint32_t &id)
{
    return MediaCreateForkStream(fork, type, id);
}
int CreateForkFromId(uint32_t forked, uint32_t type, uint32_t &id)
{
    return MediaCreateForkStreamFromStreamId(forked, type, id);
}

// ---- requests answered with one word ----

// Checks a message whose data is one or two words; false after refusing it.
bool CheckWords(TagMsgBlock *msg, uint32_t id, const char *function, const char *checkText, uint32_t length,
                const char *sizeText, const void *failure)
{
    if (!MediaSrvCheckMsgData(msg, id)) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "%s", checkText);
        (void)Refuse(msg, failure, failure != nullptr ? 4 : 0);
        return false;
    }
    if (!Exact(msg, length)) {
        MEDIA_SRV_LOG(ERROR, function, kFile, sizeText, msg->dataLen);
        (void)Refuse(msg, failure, failure != nullptr ? 4 : 0);
        return false;
    }
    return true;
}

const char *const kMsgCheck = "msg check failed!";
const char *const kDataCheck = "msg data check failed!";
const char *const kSizeText = "msg data is nullptr or dataLen[%u] error";

int UpdateSourceRequest(TagMsgBlock *msg, uint32_t id, const char *function,
                        int (*update)(uint32_t, uint32_t))
{
    const int32_t failure = -1;
    if (!CheckWords(msg, id, function, kDataCheck, 8, "msd data is nullptr or dataLen[%u] error", &failure)) {
        return -1;
    }
    int ret = update(U32(msg, 0), U32(msg, 4));
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "call func failed, ret:%#x!", static_cast<unsigned>(ret));
    }
    (void)AnswerInt(msg, ret == 0 ? 0 : -1);
    return ret == 0 ? 0 : -1;
}

// Requests that read one u32 of a stream and answer it (0 on failure).
int ReadWordRequest(TagMsgBlock *msg, uint32_t id, const char *function, const char *respFunction,
                    bool (*read)(uint32_t streamId, uint32_t &value))
{
    const uint32_t failure = 0;
    if (!CheckWords(msg, id, function, kMsgCheck, 4, kSizeText, &failure)) {
        return -1;
    }
    uint32_t value = 0;
    bool ok = read(U32(msg, 0), value);
    if (!ok) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "call func failed, ret:%#x!", static_cast<unsigned>(-1));
        value = 0;
    }
    uint32_t sent = AnswerWords(msg, &value, sizeof(value));
    if (sent != OS_MSG_OK) {
        MEDIA_SRV_LOG(ERROR, respFunction, kFile, "resp failed:%#x!", sent);
    }
    return ok ? 0 : -1;
}

bool ReadState(uint32_t streamId, uint32_t &value)
{
    int32_t state = 0;
    bool ok = MediaGetStreamState(streamId, state) == 0;
    value = static_cast<uint32_t>(state);
    return ok;
}

bool ReadType(uint32_t streamId, uint32_t &value)
{
    return MediaGetStreamType(streamId, value) == 0;
}

bool ReadDeviceType(uint32_t streamId, uint32_t &value)
{
    value = MediaGetStreamSourceDeviceType(streamId);
    return value != 0;
}

// Requests acknowledged with 0 whatever happened.
int AckRequest(TagMsgBlock *msg, uint32_t id, const char *function, void (*run)(uint32_t streamId))
{
    const int32_t ack = 0;
    if (!CheckWords(msg, id, function, kMsgCheck, 4, kSizeText, &ack)) {
        return -1;
    }
    run(U32(msg, 0));
    (void)AnswerInt(msg, 0);
    return 0;
}

// The count of entries after a header, when the data holds them all; false otherwise. The
// length is worked out in 64 bits: a count from outside must not wrap it into a small number.
bool CountedEntries(const TagMsgBlock *msg, uint32_t header, uint32_t entryLen, uint32_t &count)
{
    if (msg->data == nullptr || msg->dataLen < header) {
        return false;
    }
    count = U32(msg, 0);
    return static_cast<uint64_t>(header) + static_cast<uint64_t>(entryLen) * count <= msg->dataLen;
}

// ---- parameter reads ----

int AnswerBuffer(TagMsgBlock *msg, const char *function, const std::vector<char> &buffer, const char *respText)
{
    const uint32_t length = static_cast<uint32_t>(buffer.size());
    auto *answer = static_cast<uint8_t *>(OsMemMalloc(static_cast<size_t>(length) + 8));
    if (answer == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvStreamGetParamResp", kFile, "malloc failed!");
        (void)AnswerWords(msg, nullptr, 0);
        return -1;
    }
    const int32_t result = 0;
    std::memcpy(answer, &result, 4);
    std::memcpy(answer + 4, &length, 4);
    std::memcpy(answer + 8, buffer.data(), length);
    uint32_t sent = AnswerWords(msg, answer, length + 8);
    OsMemFree(answer);
    if (sent != OS_MSG_OK) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvStreamGetParamResp", kFile, "send resp failed:%#x!", sent);
        MEDIA_SRV_LOG(ERROR, function, kFile, respText, sent);
        return -1;
    }
    return 0;
}

int AnswerEmpty(TagMsgBlock *msg, const char *function)
{
    uint32_t sent = AnswerWords(msg, nullptr, 0);
    if (sent != OS_MSG_OK) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "resp failed:%#x!", sent);
    }
    return -1;
}

bool BufferLength(const char *function, uint32_t length)
{
    if (length == 0 || length > kMaxParamBuffer) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "malloc dataLen[%d] error!", static_cast<int>(length));
        return false;
    }
    return true;
}
} // namespace

int MediaSrvCreateStreamHandler(TagMsgBlock *msg)
{
    return Create(msg, {CREATE_STREAM, "MediaSrvCreateStreamHandler", 4, kMsgCheck, "call func failed, ret:%#x!",
                        "resp create stream error, free stream %#x, ret %#x", CreatePlain});
}

int MediaSrvCreateStreamFromSrcHandler(TagMsgBlock *msg)
{
    return Create(msg, {CREATE_STREAM_FROM_SRC, "MediaSrvCreateStreamFromSrcHandler", 8, kMsgCheck,
                        "call func failed, ret:%#x!", "resp create src stm error, free stream %#x, ret %#x",
                        CreateFromSource});
}

int MediaSrvCreateStreamFromDeviceIdHandler(TagMsgBlock *msg)
{
    return Create(msg, {CREATE_STREAM_FROM_DEVICE_ID, "MediaSrvCreateStreamFromDeviceIdHandler", 8, kMsgCheck,
                        "call CreateStreamFromDeivceId failed, ret:%#x!",
                        "resp create stream error, free stream %#x, ret %#x", CreateFromDevice});
}

int MediaSrvCreateForkStreamHandler(TagMsgBlock *msg)
{
    return Create(msg, {CREATE_FORK_STREAM, "MediaSrvCreateForkStreamHandler", 8, kDataCheck,
                        "call func failed, ret:%#x!", "resp fork stream error, free stream %#x, ret %#x", CreateFork});
}

int MediaSrvCreateForkStreamFromStreamIdHandler(TagMsgBlock *msg)
{
    return Create(msg, {CREATE_FORK_STREAM_FROM_STREAM_ID, "MediaSrvCreateForkStreamFromStreamIdHandler", 8,
                        kDataCheck, "call func failed, ret:%#x!",
                        "resp create stream from id error, free %#x, ret %#x", CreateForkFromId});
}

int MediaSrvStreamUpdateSourceHandler(TagMsgBlock *msg)
{
    return UpdateSourceRequest(msg, UPDATE_SOURCE, "MediaSrvStreamUpdateSourceHandler", MediaStreamUpdateSource);
}

int MediaSrvStreamUpdateSourceByStreamIdHandler(TagMsgBlock *msg)
{
    return UpdateSourceRequest(msg, UPDATE_SOURCE_BY_STREAM_ID, "MediaSrvStreamUpdateSourceByStreamIdHandler",
                               MediaStreamUpdateSourceByStreamId);
}

int MediaSrvStreamStartHandler(TagMsgBlock *msg)
{
    if (!CheckWords(msg, STREAM_START, "MediaSrvStreamStartHandler", kMsgCheck, 4, kSizeText, nullptr)) {
        return -1;
    }
    int ret = MediaStreamStart(U32(msg, 0));
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvStreamStartHandler", kFile, "call func failed, streamId:%u, ret:%#x!",
                      U32(msg, 0), static_cast<unsigned>(ret));
        return -1;
    }
    return 0;
}

int MediaSrvStreamStopHandler(TagMsgBlock *msg)
{
    return AckRequest(msg, STREAM_STOP, "MediaSrvStreamStopHandler", MediaStreamStop);
}

int MediaSuspendStreamHandler(TagMsgBlock *msg)
{
    return AckRequest(msg, SUSPEND_STREAM, "MediaSuspendStreamHandler", MediaSuspendStream);
}

int MediaSrvStopStreamPreviewHandler(TagMsgBlock *msg)
{
    return AckRequest(msg, STOP_STREAM_PREVIEW, "MediaSrvStopStreamPreviewHandler", MediaStopStreamPreview);
}

int MediaSrvFreeStreamHandler(TagMsgBlock *msg)
{
    const int32_t failure = -1;
    if (!CheckWords(msg, FREE_STREAM, "MediaSrvFreeStreamHandler", kMsgCheck, 4, kSizeText, &failure)) {
        return -1;
    }
    uint32_t streamId = U32(msg, 0);
    int ret = MediaFreeStream(streamId);
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvFreeStreamHandler", kFile, "call func failed, ret:%#x!",
                      static_cast<unsigned>(ret));
        (void)AnswerInt(msg, -1);
        return -1;
    }
    MediaEraseStreamCreator(streamId);
    MediaResourceManager::GetInstance().UnregisterStream(msg->pid, streamId);
    (void)AnswerInt(msg, 0);
    return 0;
}

int MediaSrvStreamGetStateHandler(TagMsgBlock *msg)
{
    return ReadWordRequest(msg, STREAM_GET_STATE, "MediaSrvStreamGetStateHandler", "MediaSrvStreamGetStateResp",
                           ReadState);
}

int MediaSrvStreamGetTypeHandler(TagMsgBlock *msg)
{
    return ReadWordRequest(msg, STREAM_GET_TYPE, "MediaSrvStreamGetTypeHandler", "MediaSrvStreamGetTypeResp",
                           ReadType);
}

int MediaSrvGetStreamDevTypeHandler(TagMsgBlock *msg)
{
    return ReadWordRequest(msg, GET_STREAM_DEVICE_TYPE, "MediaSrvGetStreamDevTypeHandler",
                           "MediaSrvGetStreamDevTypeResp", ReadDeviceType);
}

int MediaSrvStartStreamPreviewHandler(TagMsgBlock *msg)
{
    const char *function = "MediaSrvStartStreamPreviewHandler";
    const uint32_t failure[3] = {0, 0, static_cast<uint32_t>(-1)};
    if (!MediaSrvCheckMsgData(msg, START_STREAM_PREVIEW)) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "%s", kMsgCheck);
        return Refuse(msg, failure, sizeof(failure));
    }
    if (!Exact(msg, kPreviewRequestLen)) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "msg data is nullptr or dataLen [%u] error", msg->dataLen);
        return Refuse(msg, failure, sizeof(failure));
    }
    uint32_t streamId = U32(msg, 0);
    const uint8_t *record = Bytes(msg, 8);
    uint32_t x = U32(msg, 8 + 24);
    uint32_t y = U32(msg, 8 + 28);
    auto width = static_cast<int32_t>(U32(msg, 8 + 32));
    auto height = static_cast<int32_t>(U32(msg, 8 + 36));
    if (MediaPlatformIsMultiProcess() &&
        (width < 1 || width > static_cast<int32_t>(kMaxPreviewWidth) || height < 1 ||
         height > static_cast<int32_t>(kMaxPreviewHeight) || x > kMaxPreviewWidth || y > kMaxPreviewHeight)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvCheckPreviewParam", kFile, "previewParam is error width: %d, height: %d, x: %d, y: %d!",
                      width, height, static_cast<int>(x), static_cast<int>(y));
        MEDIA_SRV_LOG(ERROR, function, kFile, "call MediaSrvCheckPreviewParam failed, streamId:%#x, ret:%#x!",
                      streamId, static_cast<unsigned>(-1));
        return Refuse(msg, failure, sizeof(failure));
    }
    int ret = MediaStartStreamPreview(streamId, record);
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "call func failed, streamId:%#x, ret:%#x!", streamId,
                      static_cast<unsigned>(ret));
        return Refuse(msg, failure, sizeof(failure));
    }
    const uint32_t answer[3] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0};
    (void)AnswerWords(msg, answer, sizeof(answer));
    return 0;
}

int MediaSrvStartStreamsDisplayHandler(TagMsgBlock *msg)
{
    const char *function = "MediaSrvStartStreamsDisplayHandler";
    const int32_t failure = -1;
    if (!MediaSrvCheckMsgData(msg, START_STREAMS_DISPLAY)) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "%s", kMsgCheck);
        return Refuse(msg, &failure, sizeof(failure));
    }
    uint32_t count = 0;
    if (!CountedEntries(msg, 8, kDisplayViewRecordLen, count)) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "msg data is nullptr");
        return Refuse(msg, &failure, sizeof(failure));
    }
    int ret = MediaStartStreamsDisplay(count, Bytes(msg, 8));
    (void)AnswerInt(msg, ret);
    return ret == 0 ? 0 : -1;
}

int MediaSrvStopStreamsDisplayHandler(TagMsgBlock *msg)
{
    const char *function = "MediaSrvStopStreamsDisplayHandler";
    if (!MediaSrvCheckMsgData(msg, STOP_STREAMS_DISPLAY)) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "%s", kMsgCheck);
        return -1;
    }
    uint32_t count = 0;
    if (!CountedEntries(msg, 8, kStopDisplayEntryLen, count)) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "msg data is nullptr");
        return -1;
    }
    MediaStopStreamsDisplay(count, Bytes(msg, 8));
    return 0;
}

int MediaSrvNotifyViewChangeHandler(TagMsgBlock *msg)
{
    const char *function = "MediaSrvNotifyViewChangeHandler";
    const int32_t failure = -1;
    if (!MediaSrvCheckMsgData(msg, NOTIFY_VIEW_CHANGE)) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "%s", kMsgCheck);
        return Refuse(msg, &failure, sizeof(failure));
    }
    uint32_t count = 0;
    if (!CountedEntries(msg, 4, kViewChangeEntryLen, count)) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "msg data is nullptr");
        return Refuse(msg, &failure, sizeof(failure));
    }
    int ret = MediaNotifyViewChange(count, Bytes(msg, 4));
    // Clients post this request; the answer goes out all the same and finds nobody waiting.
    (void)AnswerInt(msg, ret);
    return ret;
}

int MediaSrvStreamSetParamHandler(TagMsgBlock *msg)
{
    const char *function = "MediaSrvStreamSetParamHandler";
    if (!MediaSrvCheckMsgData(msg, STREAM_SET_PARAM)) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "%s", kMsgCheck);
        return -1;
    }
    if (msg->data == nullptr || msg->dataLen < 12) {
        MEDIA_SRV_LOG(ERROR, function, kFile, kSizeText, msg->dataLen);
        return -1;
    }
    uint32_t length = U32(msg, 8);
    if (static_cast<uint64_t>(length) + 12 != msg->dataLen) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "msg dataLen[%u] error! realLen[%u]", msg->dataLen, length);
        return -1;
    }
    const char *text = reinterpret_cast<const char *>(Bytes(msg, 12));
    if (!MediaCheckValidString(text, length)) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "payload paramData error, dataLen[%u] error", msg->dataLen);
        return -1;
    }
    return MediaStreamSetParam(U32(msg, 0), U32(msg, 4), text);
}

int MediaSrvStreamCtrlHandler(TagMsgBlock *msg)
{
    const char *function = "MediaSrvStreamCtrlHandler";
    const int32_t failure = -1;
    if (!MediaSrvCheckMsgData(msg, STREAM_CONTROL)) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "%s", kDataCheck);
        return Refuse(msg, &failure, sizeof(failure));
    }
    if (msg->data == nullptr || msg->dataLen < 8) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "msg data is nullptr or dataLen[%u] error!", msg->dataLen);
        return Refuse(msg, &failure, sizeof(failure));
    }
    uint32_t length = U32(msg, 4);
    if (static_cast<uint64_t>(length) + 8 != msg->dataLen) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "msg dataLen[%u] error! realLen[%d]", msg->dataLen,
                      static_cast<int>(length));
        return Refuse(msg, &failure, sizeof(failure));
    }
    const char *text = reinterpret_cast<const char *>(Bytes(msg, 8));
    if (!MediaCheckValidString(text, length)) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "payload ctrData error, dataLen[%d]!", static_cast<int>(msg->dataLen));
        return Refuse(msg, &failure, sizeof(failure));
    }
    int ret = MediaStreamControl(U32(msg, 0), text, length);
    uint32_t sent = AnswerInt(msg, ret);
    if (sent != OS_MSG_OK) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvStreamCtrlResp", kFile, "resp failed:%#x!", sent);
    }
    return ret;
}

int MediaSrvStreamGetParamHandler(TagMsgBlock *msg)
{
    const char *function = "MediaSrvStreamGetParamHandler";
    if (!MediaSrvCheckMsgData(msg, STREAM_GET_PARAM)) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "%s", kMsgCheck);
        return msg != nullptr ? AnswerEmpty(msg, function) : -1;
    }
    if (!Exact(msg, 12)) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "msg data is nullptr or dataLen[%u] error!", msg->dataLen);
        return AnswerEmpty(msg, function);
    }
    uint32_t length = U32(msg, 8);
    if (!BufferLength(function, length)) {
        return AnswerEmpty(msg, function);
    }
    std::vector<char> buffer(length, '\0');
    int ret = MediaStreamGetParam(U32(msg, 0), U32(msg, 4), buffer.data(), length);
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "GetParam failed:%#x!", static_cast<unsigned>(ret));
        return AnswerEmpty(msg, function);
    }
    return AnswerBuffer(msg, function, buffer, "GetParam resp failed:%#x!");
}

int MediaSrvStreamGetParametersHandler(TagMsgBlock *msg)
{
    const char *function = "MediaSrvStreamGetParametersHandler";
    if (!MediaSrvCheckMsgData(msg, STREAM_GET_PARAMETERS)) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "%s", kMsgCheck);
        return msg != nullptr ? AnswerEmpty(msg, function) : -1;
    }
    if (!Exact(msg, kParamsRequestLen) || U32(msg, 0) > kMaxParamEntries) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "msg data is nullptr or dataLen[%u] error!", msg->dataLen);
        return AnswerEmpty(msg, function);
    }
    uint32_t length = U32(msg, kParamsRequestLen - 4);
    if (!BufferLength(function, length)) {
        return AnswerEmpty(msg, function);
    }
    // The request's whole entry array; its first n entries are read (none gives an empty document).
    MediaStreamParamEntry entries[kMaxParamEntries];
    std::memcpy(entries, Bytes(msg, 4), sizeof(entries));
    std::vector<char> buffer(length, '\0');
    int ret = MediaStreamGetParameters(entries, U32(msg, 0), buffer.data(), length);
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "GetParams failed:%#x!", static_cast<unsigned>(ret));
        return AnswerEmpty(msg, function);
    }
    return AnswerBuffer(msg, function, buffer, "GetParams resp failed:%#x!");
}

int MediaSrvSetCryptoParamHandler(TagMsgBlock *msg)
{
    const char *function = "MediaSrvSetCryptoParamHandler";
    if (!MediaSrvCheckMsgData(msg, CRYPTO_SET_PARAM)) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "%s", kMsgCheck);
        return -1;
    }
    if (!Exact(msg, kCryptoRequestLen)) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "cryptoInfo is nullptr or dataLen[%u] error", msg->dataLen);
        if (msg->data != nullptr) {
            OPENSSL_cleanse(msg->data, msg->dataLen);  // secrets are not left behind either way
        }
        return -1;
    }
    // The record is the bus's copy; the setter wipes it.
    int ret = MediaStreamSetCryptoParam(U32(msg, 0), static_cast<uint8_t *>(msg->data) + 4);
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "call func failed:%#x!", static_cast<unsigned>(ret));
        return -1;
    }
    return 0;
}

namespace {
constexpr size_t kParamsTextLen = 128;
constexpr size_t kDetailTextLen = 6144;

std::string NameOfStream(uint32_t streamId)
{
    uint32_t type = 0;
    return MediaGetStreamType(streamId, type) == 0 ? MediaStreamTypeName(type) : "UNKNOWN";
}

bool Holds(const TagMsgBlock *msg, uint32_t length)
{
    return msg != nullptr && msg->data != nullptr && msg->dataLen >= length;
}
} // namespace

std::string MediaSrvStreamParamsText(const TagMsgBlock *msg)
{
    const char *failure = "get stream param failed!";
    const uint32_t id = msg != nullptr ? msg->msgId : 0;
    const bool creation = id == CREATE_STREAM || id == CREATE_STREAM_FROM_DEVICE_ID;
    const uint32_t needed = id == CREATE_STREAM || id == STREAM_START || id == STREAM_STOP || id == SUSPEND_STREAM ||
                                    id == FREE_STREAM || id == STOP_STREAM_PREVIEW || id == STREAM_GET_STATE ||
                                    id == STREAM_GET_TYPE || id == GET_STREAM_DEVICE_TYPE
                                ? 4
                                : 8;
    if (!Holds(msg, needed)) {
        return creation ? "msgData is nullptr!" : id == STREAM_STOP ? failure : "data is null";
    }
    const uint32_t a = U32(msg, 0);
    const uint32_t b = needed == 8 ? U32(msg, 4) : 0;
    switch (id) {
    case CREATE_STREAM:
        return MediaSrvTextOf(kParamsTextLen, failure, "Type:%s", MediaStreamTypeName(a).c_str());
    case CREATE_STREAM_FROM_DEVICE_ID:
        return MediaSrvTextOf(kParamsTextLen, failure, "Type:%s, sourceDeviceId:%#x", MediaStreamTypeName(a).c_str(), b);
    case CREATE_FORK_STREAM:
        return MediaSrvTextOf(kParamsTextLen, failure, "forkType:%s, Type:%s", MediaStreamTypeName(a).c_str(),
                       MediaStreamTypeName(b).c_str());
    case CREATE_FORK_STREAM_FROM_STREAM_ID:
        return MediaSrvTextOf(kParamsTextLen, failure, "forkType:%s, Type:%s", NameOfStream(a).c_str(),
                       MediaStreamTypeName(b).c_str());
    case CREATE_STREAM_FROM_SRC:
        return MediaSrvTextOf(kParamsTextLen, failure, "srcDevType:%#x, streamType:%s", a, MediaStreamTypeName(b).c_str());
    case UPDATE_SOURCE:
        return MediaSrvTextOf(kParamsTextLen, failure, "streamType:%s, deviceId:%#x", NameOfStream(a).c_str(), b);
    case STREAM_GET_PARAM:
    case STREAM_GET_PARAMETERS:
        return MediaSrvTextOf(kParamsTextLen, failure, "Id:%#x, Type:%s, devType:%#x", a, NameOfStream(a).c_str(), b);
    case STREAM_START:
    case SUSPEND_STREAM:
        return MediaSrvTextOf(kParamsTextLen, "get input param failed!", "Id:%#x, Type:%s", a, NameOfStream(a).c_str());
    case GET_STREAM_DEVICE_TYPE:
        return MediaSrvTextOf(kParamsTextLen, "get stream type failed!", "Id:%#x, Type:%s", a, NameOfStream(a).c_str());
    default:
        return MediaSrvTextOf(kParamsTextLen, failure, "Id:%#x, Type:%s", a, NameOfStream(a).c_str());
    }
}

std::string MediaSrvSetParamDetail(const TagMsgBlock *msg)
{
    if (!Holds(msg, 12)) {
        return "data is null";
    }
    const uint32_t id = U32(msg, 0);
    // The text as far as the request holds it.
    const auto *text = reinterpret_cast<const char *>(Bytes(msg, 12));
    const int length = static_cast<int>(strnlen(text, msg->dataLen - 12));
    return MediaSrvTextOf(kDetailTextLen, "get device Type param failed!", "Id:%#x\nType:%s\ndevType:%#x\n%.*s", id,
                   NameOfStream(id).c_str(), U32(msg, 4), length, text);
}

std::string MediaSrvStreamCtrlDetail(const TagMsgBlock *msg)
{
    if (!Holds(msg, 8)) {
        return "data is null";
    }
    const uint32_t id = U32(msg, 0);
    const auto *text = reinterpret_cast<const char *>(Bytes(msg, 8));
    const int length = static_cast<int>(strnlen(text, msg->dataLen - 8));
    return MediaSrvTextOf(kDetailTextLen, "get device Type param failed!", "Stream:%#x\nStreamType:%s\n%.*s", id,
                   NameOfStream(id).c_str(), length, text);
}

std::string MediaSrvStartPreviewDetail(const TagMsgBlock *msg)
{
    if (!Holds(msg, kPreviewRequestLen)) {
        return "data is null";
    }
    const uint32_t id = U32(msg, 0);
    return MediaSrvTextOf(kDetailTextLen, "get device Type param failed!",
                   "StreamId:%#x\nStreamType:%s\ndisplayId:%#llx\nscale mode:%u\nx:%d\ny:%d\nheight:%d\nwidth:%d\n"
                   "screenId:%#x",
                   id, NameOfStream(id).c_str(), static_cast<unsigned long long>(MediaReadU64(msg->data, 16)),
                   U32(msg, 48), static_cast<int32_t>(U32(msg, 32)), static_cast<int32_t>(U32(msg, 36)),
                   static_cast<int32_t>(U32(msg, 44)), static_cast<int32_t>(U32(msg, 40)), U32(msg, 24));
}

bool MediaSrvStreamRecorded(const TagMsgBlock *msg)
{
    return !(msg != nullptr && msg->msgId == STREAM_SET_PARAM && Holds(msg, 8) && U32(msg, 4) == 0x2040000u);
}
