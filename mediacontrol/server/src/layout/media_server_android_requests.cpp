// The requests of clients inside an application platform: surface and activity information,
// shared-application freezing, a device's buffer queue, stream parameters as a whole, and the
// platform's application objects for the video and audio engines.
#include "media_json.h"
#include "media_server_internal.h"
#include "media_server_reply.h"
#include "media_server_resource.h"
#include "media_server_stream.h"
#include "vyra_audio_api.h"
#include "vyra_video_interface.h"

namespace {

const char *const kFile = "media_server_msg_android";
constexpr size_t kParamsTextLen = 128;
constexpr size_t kDetailTextLen = 6144;

void Answer(TagMsgBlock *msg, const char *resp, const void *data, uint32_t len)
{
    MediaSrvReply(msg, kFile, resp, data, len);
}

void AnswerI32(TagMsgBlock *msg, const char *resp, int32_t value)
{
    MediaSrvReplyI32(msg, kFile, resp, value);
}

void AnswerResult(TagMsgBlock *msg, int32_t result)
{
    MediaSrvReplyResult(msg, kFile, "MediaSrvActivityStatusResp", result);
}

// Logs the refusal, answers -1 and gives -1.
int Refuse(TagMsgBlock *msg, const char *function, const char *text)
{
    MEDIA_SRV_LOG(ERROR, function, kFile, "%s", text);
    if (msg != nullptr) {
        AnswerI32(msg, function, -1);
    }
    return -1;
}

// Answers 0 for a call that succeeded; a failed one is logged and answered -1.
int AnswerCall(TagMsgBlock *msg, const char *function, int ret)
{
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "call func failed, ret:%#x!", static_cast<unsigned>(ret));
        AnswerI32(msg, function, -1);
        return -1;
    }
    AnswerI32(msg, function, 0);
    return 0;
}

bool ValidText(const TagMsgBlock *msg)
{
    return MediaCheckValidString(static_cast<const char *>(msg->data), msg->dataLen);
}

using AndroidCall = int (*)(uint32_t, uint32_t);

int VideoContext(uint32_t a, uint32_t b)
{
    return VyraVideoSetAndroidContext(a, b);
}
int AudioContext(uint32_t a, uint32_t b)
{
    return static_cast<int>(VyraAudioSetAndroidContext(a, b));
}
int VideoProjection(uint32_t a, uint32_t b)
{
    return VyraVideoSetAndroidProjection(a, b);
}
int AudioProjection(uint32_t a, uint32_t b)
{
    return static_cast<int>(VyraAudioSetAndroidProjection(a, b));
}

// The video engine first; the audio engine only when the video engine took the objects.
int HandToEngines(TagMsgBlock *msg, uint32_t id, const char *function, AndroidCall video, const char *videoError,
                  AndroidCall audio, const char *audioError)
{
    if (!MediaSrvCheckMsgData(msg, id)) {
        return Refuse(msg, function, "msg check failed!");
    }
    if (msg->data == nullptr || msg->dataLen < 8) {
        return Refuse(msg, function, "msg data is nullptr");
    }
    uint32_t a = MediaReadU32(msg->data, 0);
    uint32_t b = MediaReadU32(msg->data, 4);
    int ret = video(a, b);
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, function, kFile, videoError, ret);
    } else {
        ret = audio(a, b);
        if (ret != 0) {
            MEDIA_SRV_LOG(ERROR, function, kFile, audioError, ret);
        }
    }
    AnswerI32(msg, function, ret);
    return ret;
}

} // namespace

int MediaSrvSetSurfaceViewInfoHandler(TagMsgBlock *msg)
{
    if (!MediaSrvCheckMsgData(msg, SET_SURFACE_VIEW_INFO)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvSetSurfaceViewInfoHandler", kFile, "msg check failed!");
        return -1;
    }
    if (!ValidText(msg)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvSetSurfaceViewInfoHandler", kFile, "param err.");
        return -1;
    }
    return MediaSetSurfaceViewInfo(static_cast<const char *>(msg->data));
}

int MediaSrvActivityStatusHandler(TagMsgBlock *msg)
{
    if (!MediaSrvCheckMsgData(msg, ACTIVITY_STATUS)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvActivityStatusHandler", kFile, "msg check failed!");
        if (msg != nullptr) {
            AnswerResult(msg, -1);
        }
        return -1;
    }
    if (!ValidText(msg)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvActivityStatusHandler", kFile, "msg json data error!");
        AnswerResult(msg, -1);
        return -1;
    }
    AnswerResult(msg, MediaActivityStatus(static_cast<const char *>(msg->data)));
    return 0;
}

int MediaSrvGetBufferQueueFromDevice(TagMsgBlock *msg)
{
    const char *function = "MediaSrvGetBufferQueueFromDevice";
    int32_t answer[2] = {-1, -1};
    if (!MediaSrvCheckMsgData(msg, GET_BUFFER_QUEUE_FROM_DEVICE)) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "msg data check failed!");
        if (msg != nullptr) {
            Answer(msg, function, answer, sizeof(answer));
        }
        return -1;
    }
    if (msg->data == nullptr || msg->dataLen != 8) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "msg data is nullptr or dataLen[%u] error", msg->dataLen);
        Answer(msg, function, answer, sizeof(answer));
        return -1;
    }
    int32_t queue = -1;
    int ret = MediaGetBufferQueueFromDevice(MediaReadU32(msg->data, 0), MediaReadU32(msg->data, 4), queue);
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "call func failed, ret:%#x!", static_cast<unsigned>(ret));
        Answer(msg, function, answer, sizeof(answer));
        return -1;
    }
    answer[0] = 0;
    answer[1] = queue;
    Answer(msg, function, answer, sizeof(answer));
    return 0;
}

int MediaSrvFreezeShareAppHandler(TagMsgBlock *msg)
{
    const char *function = "MediaSrvFreezeShareAppHandler";
    if (!MediaSrvCheckMsgData(msg, FREEZE_SHARE_APP)) {
        return Refuse(msg, function, "msg data check failed!");
    }
    if (!ValidText(msg)) {
        return Refuse(msg, function, "msg json data error");
    }
    MediaJson json;
    if (GetJsonValue(static_cast<const char *>(msg->data), json) != 0) {
        MEDIA_SRV_LOG(ERROR, "DeserializeFreezeShareAppMsg", kFile, "GetJsonValue failed");
        return Refuse(msg, function, "DeserializeFreezeShareAppMsg failed, ret:0xffffffff!");
    }
    std::string packageName = json.IsMember("packageName") ? json["packageName"].AsString() : std::string();
    std::string className = json.IsMember("className") ? json["className"].AsString() : std::string();
    bool freeze = json.IsMember("isFreeze") && json["isFreeze"].AsBool();
    return AnswerCall(msg, function, MediaFreezeShareAppLayout(packageName, className, freeze));
}

int MediaSrvSetStreamParametersHandler(TagMsgBlock *msg)
{
    const char *function = "MediaSrvSetStreamParametersHandler";
    if (!MediaSrvCheckMsgData(msg, STREAM_SET_PARAMETERS)) {
        return Refuse(msg, function, "msg check failed!");
    }
    // The parameter text after the stream id must end inside the data.
    if (msg->data == nullptr || msg->dataLen < 5 ||
        !MediaCheckValidString(static_cast<const char *>(msg->data) + 4, msg->dataLen - 4)) {
        return Refuse(msg, function, "msg data is nullptr");
    }
    return AnswerCall(msg, function,
                      MediaStreamSetParameters(MediaReadU32(msg->data, 0), static_cast<const char *>(msg->data) + 4));
}

int MediaSetAndroidContextHandler(TagMsgBlock *msg)
{
    return HandToEngines(msg, SET_ANDROID_CONTEXT, "MediaSetAndroidContextHandler", VideoContext,
                         "VyraVideoSetAndroidContext error, %d", AudioContext, "VyraAudioSetAndroidContext error, %d");
}

int MediaSetAndroidProjectionHandler(TagMsgBlock *msg)
{
    return HandToEngines(msg, SET_ANDROID_PROJECTION, "MediaSetAndroidProjectionHandler", VideoProjection,
                         "VyraVideoSetAndroidProjection error, %d", AudioProjection,
                         "VyraAudioSetAndroidProjection error, %d");
}

std::string MediaSrvBufferQueueParamsText(const TagMsgBlock *msg)
{
    if (msg == nullptr || msg->data == nullptr || msg->dataLen < 8) {
        return "data is null";
    }
    return MediaSrvTextOf(kParamsTextLen, "get stream param failed!", "Id:%#x, deviceId:%#x", MediaReadU32(msg->data, 0),
                   MediaReadU32(msg->data, 4));
}

std::string MediaSrvStreamParametersDetail(const TagMsgBlock *msg)
{
    if (msg == nullptr || msg->data == nullptr || msg->dataLen < 5 ||
        !MediaCheckValidString(static_cast<const char *>(msg->data) + 4, msg->dataLen - 4)) {
        return "data is null";
    }
    return MediaSrvTextOf(kDetailTextLen, "get stream param failed!", "Id:%#x\n%s", MediaReadU32(msg->data, 0),
                   static_cast<const char *>(msg->data) + 4);
}
