/*
 * Requests about application windows and platform surfaces: opening an application and returning
 * to its view or home, reporting active application tasks, freezing a shared application,
 * attaching an application task to a stream, surface descriptions, a stream device's buffer queue
 * and the platform's context and projection handles.
 */
#include <cstring>
#include <string>

#include "media_client_internal.h"
#include "media_json.h"

namespace {

constexpr uint32_t kWord = sizeof(uint32_t);
// The application-task body: stream id, text with its NUL, then 8 zero bytes.
constexpr uint32_t kAppTaskOverhead = kWord + 1u + 8u;

const char *OrEmpty(const char *s)
{
    return s != nullptr ? s : "";
}

MediaJson NamesJson(const VyraMediaApplicationTask &task)
{
    MediaJson j;
    j["packageName"] = MediaJson(OrEmpty(task.packageName));
    j["className"] = MediaJson(OrEmpty(task.className));
    return j;
}

// A synchronous JSON request answered by {"result"}: that result (0 when the key is missing),
// or -1.
int JsonResultRequest(uint32_t id, const std::string &body)
{
    MediaCliReply reply;
    if (!MediaCliSyncWithData(id, body.empty() ? nullptr : body.c_str(),
                              body.empty() ? 0u : static_cast<uint32_t>(body.size() + 1u), reply)) {
        return -1;
    }
    MediaJson json;
    if (GetJsonValue(MediaCliReplyText(reply), json) != 0) {
        MEDIA_CLI_ERR("GetJsonValue failed!");
        return -1;
    }
    return static_cast<const MediaJson &>(json)["result"].AsInt();
}

// Whether a reply came with exactly need bytes; what it lacks is logged (lengthLine for a wrong
// length, with the length and need).
bool ReplyOfLength(const MediaCliReply &reply, uint32_t need, const char *lengthLine)
{
    if (!reply.HasResponse()) {
        MEDIA_CLI_ERR("respMsg is null!");
        return false;
    }
    if (!reply.HasData()) {
        MEDIA_CLI_ERR("msg data is null!");
        return false;
    }
    if (reply.Length() != need) {
        MEDIA_CLI_ERR(lengthLine, reply.Length(), need);
        return false;
    }
    return true;
}

// The result word of a reply that must be exactly 4 bytes; -1 otherwise.
int ResultWord(const MediaCliReply &reply, const char *lengthLine)
{
    return ReplyOfLength(reply, kWord, lengthLine) ? static_cast<int32_t>(reply.Word(0u)) : -1;
}

// The two handle requests: the result word, 16010008 without a header, -1 on a failed send.
int HandleRequest(uint32_t id, uint32_t first, uint32_t second)
{
    const uint32_t body[2] = {first, second};
    MediaCliReply reply;
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliSync(id, body, sizeof(body), reply, busCode);
    if (sent == MediaCliSend::kNoMemory) {
        return MEDIA_ERR_NO_MEMORY;
    }
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msgId:%#x failed:%#x!", id, busCode);
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", static_cast<uint32_t>(-1));
        return -1;
    }
    return ResultWord(reply, "msg datalen:%u, need:%u, failed!");
}

// Posts a surface text with its NUL: 0, or -1.
int PostSurfaceText(const char *info)
{
    if (info == nullptr) {
        MEDIA_CLI_ERR("param is NULL!");
        return -1;
    }
    const std::string text(info);
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliPost(SET_SURFACE_VIEW_INFO, text.c_str(), static_cast<uint32_t>(text.size() + 1u),
                                     busCode);
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", busCode);
    }
    return sent == MediaCliSend::kSent ? 0 : -1;
}

}  // namespace

extern "C" int VyraMediaOpenApplication(const VyraMediaApplicationTask *task)
{
    MEDIA_CLI_NOTE();
    if (task == nullptr) {
        MEDIA_CLI_ERR("applicationTask is null!");
        return -1;
    }
    const std::string body = NamesJson(*task).ToStyledString();
    uint32_t busCode = 0u;
    MediaCliSend sent =
        MediaCliPost(OPEN_APPLICATION, body.c_str(), static_cast<uint32_t>(body.size() + 1u), busCode);
    if (sent == MediaCliSend::kNoMemory) {
        return -1;
    }
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("OsMsgAsynSend failed! %x", busCode);
    }
    return 0;
}

extern "C" int VyraMediaReturnApplicationView(const VyraMediaApplicationTask *task)
{
    MEDIA_CLI_NOTE();
    if (task == nullptr) {
        MEDIA_CLI_ERR("applicationTask is null!");
        return -1;
    }
    MediaJson json;
    MediaJson &app = json["applicationInf"];
    app = NamesJson(*task);
    app["taskId"] = MediaJson(static_cast<int>(task->taskId));
    return JsonResultRequest(RETURN_APPLICATION_VIEW, json.ToStyledString());
}

extern "C" void VyraMediaReturnHomeView(void)
{
    MEDIA_CLI_NOTE();
    (void)JsonResultRequest(RETURN_HOME_VIEW, std::string());
}

extern "C" int VyraMediaActivityStatus(VyraMediaLayoutMode mode, const VyraMediaApplicationTask *tasks,
                                       uint32_t taskCount, VyraMediaDisplayAttr display)
{
    MEDIA_CLI_NOTE();
    if (tasks == nullptr && taskCount != 0u) {
        MEDIA_CLI_ERR("applicationTask is null!");
        return -1;
    }
    MediaJson json;
    json["mode"] = MediaJson(static_cast<int>(mode));
    for (uint32_t i = 0u; i < taskCount; ++i) {
        MediaJson element;
        element["applicationInf"] = NamesJson(tasks[i]);
        element["taskId"] = MediaJson(static_cast<int>(tasks[i].taskId));
        json["appTasks"].Append(element);
    }
    json["display"] = MediaJson(static_cast<int>(display));
    return JsonResultRequest(ACTIVITY_STATUS, json.ToStyledString());
}

extern "C" int VyraMediaFreezeShareApplication(const VyraMediaApplicationTask *task, bool isFreeze)
{
    MEDIA_CLI_NOTE();
    if (task == nullptr) {
        MEDIA_CLI_ERR("applicationTask is null!");
        return -1;
    }
    MediaJson json = NamesJson(*task);
    json["isFreeze"] = MediaJson(isFreeze);
    const std::string body = json.ToStyledString();
    MediaCliReply reply;
    uint32_t busCode = 0u;
    (void)MediaCliSync(FREEZE_SHARE_APP, body.c_str(), static_cast<uint32_t>(body.size() + 1u), reply, busCode);
    return ResultWord(reply, "msg datalen:%u, need:%u, failed!");
}

extern "C" int VyraMediaSetApplicationTask(uint32_t streamId, const VyraMediaApplicationTask *task)
{
    MEDIA_CLI_NOTE();
    if (task == nullptr) {
        MEDIA_CLI_ERR("taskInfo is NULL!");
        return -1;
    }
    MediaJson json;
    json["paramType"] = MediaJson("app");
    MediaJson &info = json["paramInfo"];
    info["taskId"] = MediaJson(static_cast<int>(task->taskId));
    info["className"] = MediaJson(OrEmpty(task->className));
    info["packageName"] = MediaJson(OrEmpty(task->packageName));
    const std::string text = json.ToStyledString();
    MediaCliReply reply;
    const uint64_t len = static_cast<uint64_t>(text.size()) + kAppTaskOverhead;
    if (len > VYRA_MEDIA_MAX_BODY) {
        MEDIA_CLI_ERR("Get bufLen:%u is error!", static_cast<uint32_t>(len));
    } else if (auto *body = static_cast<uint8_t *>(MEDIA_CLI_ALLOC_BODY(len)); body == nullptr) {
        MEDIA_CLI_ERR("malloc failed!");
    } else {
        std::memcpy(body, &streamId, kWord);
        std::memcpy(body + kWord, text.c_str(), text.size() + 1u);
        uint32_t busCode = 0u;
        if (MediaCliSync(STREAM_SET_PARAMETERS, body, static_cast<uint32_t>(len), reply, busCode) ==
            MediaCliSend::kSendFailed) {
            MEDIA_CLI_ERR("send msgId:%#x failed:%#x!", static_cast<uint32_t>(STREAM_SET_PARAMETERS), busCode);
        }
        MEDIA_CLI_FREE_BODY(body);
    }
    return ResultWord(reply, "dataLen err, len:%u, need:%u, failed!");
}

extern "C" int VyraMediaSetSurfaceViewInfo(const char *info)
{
    MEDIA_CLI_NOTE();
    return PostSurfaceText(info);
}

extern "C" int VyraMediaClearSurfaceViewInfo(const char *info)
{
    MEDIA_CLI_NOTE();
    return VyraMediaSetSurfaceViewInfo(info);  // the text tells the service what to clear
}

extern "C" int VyraMediaSetSurfaceInfo(const char *info)
{
    MEDIA_CLI_NOTE();
    return PostSurfaceText(info);
}

extern "C" void VyraMediaClearSurfaceInfo(const char *info)
{
    MEDIA_CLI_NOTE();
    (void)VyraMediaSetSurfaceInfo(info);
}

extern "C" int VyraMediaGetBufferQueueFromDevice(uint32_t streamId, int selector, uint32_t *queueId)
{
    MEDIA_CLI_NOTE();
    if (queueId == nullptr) {
        MEDIA_CLI_ERR("param is NULL!");
        return -1;
    }
    const uint32_t body[2] = {streamId, static_cast<uint32_t>(selector)};
    MediaCliReply reply;
    uint32_t busCode = 0u;
    (void)MediaCliSync(GET_BUFFER_QUEUE_FROM_DEVICE, body, sizeof(body), reply, busCode);
    if (!ReplyOfLength(reply, 2u * kWord, "msg datalen:%u, need:%u, failed!")) {
        return -1;
    }
    *queueId = reply.Word(kWord);
    return static_cast<int32_t>(reply.Word(0u));
}

extern "C" int VyraMediaSetBufferQueueToDevice(uint32_t streamId, int selector, uint32_t queueId)
{
    MEDIA_CLI_NOTE();
    (void)streamId;
    (void)selector;
    (void)queueId;
    return -1;
}

int VyraMediaSetAndroidContext(uint32_t context, uint32_t handle)
{
    MEDIA_CLI_NOTE();
    if (context == 0u || handle == 0u) {
        MEDIA_CLI_ERR("msg data is null");
        return MEDIA_ERR_INVALID_PARAM;
    }
    return HandleRequest(SET_ANDROID_CONTEXT, context, handle);
}

extern "C" int VyraMediaSetAndroidProjection(int value, uint32_t handle)
{
    MEDIA_CLI_NOTE();
    return HandleRequest(SET_ANDROID_PROJECTION, static_cast<uint32_t>(value), handle);
}
