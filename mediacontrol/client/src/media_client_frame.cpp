/*
 * The frame every media-control request shares: the request header, the synchronous and
 * posted sends, the result check, and starting and stopping the client (its bus task, its
 * loop thread and the connection to the service), plus the two version queries.
 */
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "media_client_internal.h"
#include "media_platform.h"
#include "vyra_os_mem.h"
#include "vyra_os_thread.h"

namespace {

std::atomic<VyraOmLogTap> g_tap{nullptr};
std::atomic<MediaCliSleepFn> g_sleep{nullptr};
std::atomic<MediaCliTimeoutFn> g_timeout{nullptr};
std::atomic<MediaCliAllocFailFn> g_allocFail{nullptr};
// Set while a thread runs the client task's loop (one for the life of the process).
std::atomic<bool> g_loopRunning{false};

constexpr uint32_t kVersionBufferLimit = 130u;
constexpr uint32_t kProcNameBuffer = 32u;

void *MediaCliLoop(void *)
{
    (void)OsPthreadDetach(OsPthreadSelf());
    (void)OsPthreadSetName(MEDIA_CTL_CLIENT_TASK_NAME);
    (void)OsMsgTaskRoutineByName(MEDIA_CTL_CLIENT_TASK_NAME);
    g_loopRunning.store(false);
    return nullptr;
}

uint32_t MediaCliRegTask()
{
    uint32_t ret = OsMsgRegTask(MEDIA_CTL_CLIENT_TASK_NAME, MEDIA_CTL_CLIENT_TASK_DEPTH, MediaCliEventHandler);
    // The bus of this tree reports a task registered before as OS_MSG_ERR_TASK_EXIST; both
    // answers of "already there" mean the task is ready.
    if (ret == OS_MSG_OK || ret == OS_MSG_ERR_EXIST || ret == OS_MSG_ERR_TASK_EXIST) {
        MEDIA_CLI_INFO("task:%s, reg succeed!", MEDIA_CTL_CLIENT_TASK_NAME);
        return 0u;
    }
    MEDIA_CLI_ERR("task:%s, reg failed:%#x!", MEDIA_CTL_CLIENT_TASK_NAME, ret);
    MEDIA_CLI_ERR("init reg task failed:%#x!", static_cast<uint32_t>(-1));
    return static_cast<uint32_t>(-1);
}

uint32_t MediaCliSubscribe()
{
    std::vector<OsMsgSubscribeInfo> entries = MediaCliSubscriptions();
    uint32_t ret = OsMsgSubscribeEvent(entries.data(), static_cast<uint32_t>(entries.size()));
    if (ret != OS_MSG_OK) {
        MEDIA_CLI_ERR("call subs api failed! ret%#x!", ret);
        return ret;
    }
    MEDIA_CLI_INFO("subs media server event succeed!");
    return 0u;
}

// Joins the bus under the host's process name, registers and subscribes the client task and
// starts its loop unless it already runs.
uint32_t MediaCliMsgInit()
{
    char procName[kProcNameBuffer] = {0};
    uint32_t ret = OsMsgGetProcName(procName, sizeof(procName));
    if (ret != OS_MSG_OK) {
        MEDIA_CLI_ERR("OsMsgGetProcName failed[%#x]!", ret);
        return static_cast<uint32_t>(-1);
    }
    MEDIA_CLI_INFO("OsMsgGetProcName [%s]", procName);
    ret = OsMsgInit(procName);
    if (ret != OS_MSG_OK) {
        MEDIA_CLI_ERR("OsMsgInit failed[%#x]!", ret);
        return static_cast<uint32_t>(-1);
    }
    if (MediaCliRegTask() != 0u) {
        return static_cast<uint32_t>(-1);
    }
    ret = MediaCliSubscribe();
    if (ret != 0u) {
        MEDIA_CLI_ERR("init reg task failed:%#x!", ret);
        (void)OsMsgUnregTask(nullptr, 0u, MEDIA_CTL_CLIENT_TASK_NAME);
        return static_cast<uint32_t>(-1);
    }
    bool expected = false;
    if (g_loopRunning.compare_exchange_strong(expected, true)) {
        pthread_t thread;
        int err = OsPthreadCreate(&thread, nullptr, MediaCliLoop, nullptr);
        if (err != 0) {
            g_loopRunning.store(false);
            MEDIA_CLI_ERR("[OsPthreadCreate]server task failed :%#x!", static_cast<uint32_t>(err));
            return static_cast<uint32_t>(-1);
        }
    }
    MEDIA_CLI_INFO("init msg data succeed!");
    return 0u;
}

int MediaCliSendGetVersionMsg(uint32_t id, char *buffer, uint32_t bufferLength)
{
    if (buffer == nullptr) {
        MEDIA_CLI_ERR("param is NULL!");
        return -1;
    }
    if (bufferLength >= kVersionBufferLimit) {
        MEDIA_CLI_ERR("len:%d is out of range!", static_cast<int>(bufferLength));
        return -1;
    }
    MediaCliReply reply;
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliSync(id, nullptr, 0u, reply, busCode);
    if (sent != MediaCliSend::kSent) {
        if (sent == MediaCliSend::kSendFailed) {
            MEDIA_CLI_ERR("OsMsgSynSend failed! %x", busCode);
        }
        return -1;
    }
    if (!MediaCliReplyPresent(reply)) {
        return -1;
    }
    // A bounded string copy: the text ends at its NUL or at the reply's end, and must fit.
    const char *text = reinterpret_cast<const char *>(reply.Data());
    size_t textLen = strnlen(text, reply.Length());
    if (bufferLength == 0u || textLen >= bufferLength) {
        MEDIA_CLI_ERR("Call strcpy_s error!");
        return -1;
    }
    std::memcpy(buffer, text, textLen);
    buffer[textLen] = '\0';
    return 0;
}

}  // namespace

// ---- Seams -------------------------------------------------------------------------------------

VyraOmLogTap MediaCliLogTap()
{
    return g_tap.load();
}

void MediaClientSeamSetLogTap(VyraOmLogTap tap)
{
    g_tap.store(tap);
}

void MediaClientSeamSetSleep(MediaCliSleepFn fn)
{
    g_sleep.store(fn);
}

void MediaClientSeamSetTimeout(MediaCliTimeoutFn fn)
{
    g_timeout.store(fn);
}

void MediaCliSleepMs(uint32_t ms)
{
    MediaCliSleepFn fn = g_sleep.load();
    if (fn != nullptr) {
        fn(ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint32_t MediaCliTimeout(uint32_t ms)
{
    MediaCliTimeoutFn fn = g_timeout.load();
    return fn != nullptr ? fn(ms) : ms;
}

bool MediaCliLoopRunning()
{
    return g_loopRunning.load();
}

// ---- Request frame -----------------------------------------------------------------------------

TagMsgBlock *MediaCliAllocHeader(const char *file, uint32_t line)
{
    void *block = OsMemMallocSetCharMon(sizeof(TagMsgBlock), OS_MEM_TYPE_DYN, 0u, 0u, line, file);
    if (block == nullptr) {
        MEDIA_CLI_ERR("malloc failed!\n");
        return nullptr;
    }
    return static_cast<TagMsgBlock *>(block);
}

void MediaCliFreeHeader(TagMsgBlock *msg, const char *file, uint32_t line)
{
    if (msg != nullptr) {
        (void)OSMemTypeFreeMon(msg, OS_MEM_TYPE_DYN, 0u, line, file);
    }
}

void *MediaCliAllocBody(size_t size, const char *file, uint32_t line)
{
    return OsMemMallocSetCharMon(size, OS_MEM_TYPE_DYN, 0u, 0u, line, file);
}

void MediaCliFreeBody(void *body, const char *file, uint32_t line)
{
    if (body != nullptr) {
        (void)OSMemTypeFreeMon(body, OS_MEM_TYPE_DYN, 0u, line, file);
    }
}

void MediaCliFillHeader(TagMsgBlock *msg, uint32_t id, const void *data, uint32_t len)
{
    if (msg == nullptr) {
        MEDIA_CLI_ERR("msg is null");
        return;
    }
    msg->msgType = OS_MSG_TYPE_SYN;
    msg->recvCpuId = 0u;
    static_assert(sizeof(MEDIA_CTL_SRV_PROC_NAME) <= OS_MSG_NAME_LEN, "process name fits");
    static_assert(sizeof(MEDIA_CTL_SRV_TASK_NAME) <= OS_MSG_NAME_LEN, "task name fits");
    std::memcpy(msg->recvProcName, MEDIA_CTL_SRV_PROC_NAME, sizeof(MEDIA_CTL_SRV_PROC_NAME));
    std::memcpy(msg->recvTaskName, MEDIA_CTL_SRV_TASK_NAME, sizeof(MEDIA_CTL_SRV_TASK_NAME));
    msg->msgId = id;
    msg->dataLen = len;
    msg->data = const_cast<void *>(data);
}

MediaCliReply::~MediaCliReply()
{
    if (resp_ != nullptr) {
        (void)OsMsgSynRespFree(resp_);
    }
}

uint32_t MediaCliReply::Word(uint32_t at) const
{
    uint32_t word = 0u;
    std::memcpy(&word, Data() + at, sizeof(word));
    return word;
}

MediaCliSend MediaCliSync(uint32_t id, const void *body, uint32_t len, MediaCliReply &reply, uint32_t &busCode,
                          uint32_t timeoutMs)
{
    TagMsgBlock *msg = MediaCliAllocHeader(__FILE__, __LINE__);
    if (msg == nullptr) {
        MEDIA_CLI_ERR("malloc failed!");
        return MediaCliSend::kNoMemory;
    }
    MediaCliFillHeader(msg, id, body, len);
    busCode = OsMsgSynSend(msg, reply.Slot(), MediaCliTimeout(timeoutMs));
    MediaCliFreeHeader(msg, __FILE__, __LINE__);
    return busCode == OS_MSG_OK ? MediaCliSend::kSent : MediaCliSend::kSendFailed;
}

MediaCliSend MediaCliPost(uint32_t id, const void *body, uint32_t len, uint32_t &busCode, const uint32_t *params,
                          uint32_t paramNum)
{
    TagMsgBlock *msg = MediaCliAllocHeader(__FILE__, __LINE__);
    if (msg == nullptr) {
        MEDIA_CLI_ERR("malloc failed!");
        return MediaCliSend::kNoMemory;
    }
    MediaCliFillHeader(msg, id, body, len);
    for (uint32_t i = 0u; i < paramNum && i < OS_MSG_PARAM_NUM; ++i) {
        msg->params[i] = params[i];
    }
    busCode = OsMsgAsynSend(msg);
    MediaCliFreeHeader(msg, __FILE__, __LINE__);
    return busCode == OS_MSG_OK ? MediaCliSend::kSent : MediaCliSend::kSendFailed;
}

std::string MediaCliReplyText(const MediaCliReply &reply)
{
    if (!reply.HasData()) {
        return std::string();
    }
    const char *text = reinterpret_cast<const char *>(reply.Data());
    return std::string(text, strnlen(text, reply.Length()));
}

void MediaClientSeamSetAllocFail(MediaCliAllocFailFn fn)
{
    g_allocFail.store(fn);
}

void *MediaCliCalloc(size_t count, size_t size)
{
    if (size != 0u && count > SIZE_MAX / size) {
        return nullptr;
    }
    MediaCliAllocFailFn fail = g_allocFail.load();
    if (fail != nullptr && fail(count * size)) {
        return nullptr;
    }
    return calloc(count == 0u ? 1u : count, size == 0u ? 1u : size);
}

void MediaCliRelease(void *block)
{
    free(block);
}

bool MediaCliSyncWithData(uint32_t id, const void *body, uint32_t len, MediaCliReply &reply)
{
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliSync(id, body, len, reply, busCode);
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", busCode);
    }
    if (sent != MediaCliSend::kSent) {
        return false;
    }
    if (!reply.HasData()) {
        MEDIA_CLI_ERR("msg data is null!");
        return false;
    }
    return true;
}

bool MediaCliReplyPresent(const MediaCliReply &reply, const char *noDataLine)
{
    if (!reply.HasResponse()) {
        MEDIA_CLI_ERR("respMsg is nullptr!");
        return false;
    }
    if (!reply.HasData()) {
        MEDIA_CLI_ERR("%s", noDataLine);
        return false;
    }
    return true;
}

int MediaCliCheckResult(uint32_t result)
{
    return result < static_cast<uint32_t>(MEDIA_ERR_END) ? static_cast<int>(result) : MEDIA_ERR_BAD_RESPONSE;
}

void MediaCliCleanse(void *data, size_t len)
{
    explicit_bzero(data, len);
}

// ---- Exported calls ----------------------------------------------------------------------------

extern "C" int VyraMediaInitialize(VyraMediaEventCallback callback)
{
    MEDIA_CLI_NOTE();
    MediaCliRegisterCallback(callback);
    uint32_t ret = MediaCliMsgInit();
    if (ret != 0u) {
        MEDIA_CLI_ERR("init msg data failed:%#x!", ret);
        return 0;
    }
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    MediaCliFillHeader(&msg, INITIALIZE, nullptr, 0u);
    if (MediaPlatformIsMultiProcess()) {
        MediaCliHeartbeatStart();
    }
    MediaCliReply reply;
    ret = OsMsgSynSend(&msg, reply.Slot(), MediaCliTimeout(MEDIA_CTL_INIT_TIMEOUT_MS));
    if (ret != OS_MSG_OK) {
        MEDIA_CLI_ERR("send msg failed:%#x!", ret);
        return 0;
    }
    int32_t result = -1;
    if (!reply.HasData()) {
        MEDIA_CLI_ERR("msg data is null!");
    } else if (reply.Length() != sizeof(int32_t)) {
        MEDIA_CLI_ERR("dataLen err, len:%u, need:%u, failed!", reply.Length(), 4u);
    } else {
        result = static_cast<int32_t>(reply.Word(0u));
    }
    if (result != 0) {
        MEDIA_CLI_ERR("MediaCliParseInitializeResp failed:%#x!", static_cast<uint32_t>(result));
        return 0;
    }
    return 2;
}

extern "C" int VyraMediaUninitialize(void)
{
    MEDIA_CLI_NOTE();
    MEDIA_CLI_INFO("uninitialize succeed!");
    MediaCliHeartbeatStop();
    MediaCliReply reply;
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliSync(UNINITIALIZE, nullptr, 0u, reply, busCode);
    if (sent == MediaCliSend::kNoMemory) {
        return -1;
    }
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("OsMsgSynSend failed! %x", busCode);
        return -1;
    }
    if (!reply.HasData() || reply.Length() != sizeof(int32_t)) {
        MEDIA_CLI_ERR("respMsg is nullptr!");
        return -1;
    }
    return static_cast<int32_t>(reply.Word(0u));
}

extern "C" int VyraMediaGetVersion(char *buffer, uint32_t bufferLength)
{
    MEDIA_CLI_NOTE();
    if (MediaCliSendGetVersionMsg(GET_SERVER_VERSION, buffer, bufferLength) != 0) {
        MEDIA_CLI_ERR("Call MediaCliSendGetVersionMsg failed!");
        return -1;
    }
    MEDIA_CLI_INFO("Get server version:%s.", buffer);
    return 0;
}

extern "C" int VyraMediaGetPlatformVersion(char *buffer, uint32_t bufferLength)
{
    MEDIA_CLI_NOTE();
    if (MediaCliSendGetVersionMsg(GET_PLATFORM_VERSION, buffer, bufferLength) != 0) {
        MEDIA_CLI_ERR("Call MediaCliSendGetVersionMsg failed!");
        return -1;
    }
    MEDIA_CLI_INFO("Get platform version:%s.", buffer);
    return 0;
}
