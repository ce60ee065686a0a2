// Work handed to the server task from other threads: synchronous callbacks that the caller
// waits for, posted events, and messages to the server of the other processor.
#include <chrono>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "media_capability.h"
#include "media_platform.h"
#include "media_server_internal.h"
#include "media_server_test_hooks.h"
#include "vyra_os_mem.h"

namespace {
const char *const kFile = "media_server_msg";
constexpr uint32_t kCrossCpuTries = 60;
constexpr uint32_t kCrossCpuChannelShift = 4;
constexpr uint32_t kCrossCpuChannelMask = 0x7u << kCrossCpuChannelShift;
constexpr size_t kCrossCpuAreaLen = 64;

void RealSleep(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
std::atomic<MediaSrvSleepFn> g_sleep{RealSleep};
std::atomic<MediaSrvMscStatusFn> g_mscStatus{OsMscGetSyncStatus};
// The thread that runs the server task's loop; a default id while no loop runs.
std::atomic<std::thread::id> g_serverThread{};

// A zero-filled header from the monitored allocator addressed to the server task; null when
// it cannot be made.
TagMsgBlock *NewServerHeader()
{
    auto *msg = static_cast<TagMsgBlock *>(OsMemMallocSetCharMon(sizeof(TagMsgBlock), OS_MEM_TYPE_DYN, 0u, 0u,
                                                                 static_cast<uint32_t>(__LINE__), __FILE__));
    if (msg == nullptr) {
        return nullptr;
    }
    std::memset(msg, 0, sizeof(*msg));
    static_assert(sizeof(MEDIA_CTL_SRV_TASK_NAME) <= OS_MSG_NAME_LEN, "task name fits");
    // The server task lives on this process's own bus: addressed by the bus's name, the work
    // takes the bus's local path (and runs at once when the caller is the task itself) instead
    // of a detour through the transport that a wait on the server thread could never end.
    MediaSrvBusProcName(msg->recvProcName);
    std::memcpy(msg->recvTaskName, MEDIA_CTL_SRV_TASK_NAME, sizeof(MEDIA_CTL_SRV_TASK_NAME));
    return msg;
}

void FreeHeader(TagMsgBlock *msg)
{
    (void)OSMemTypeFreeMon(msg, OS_MEM_TYPE_DYN, 0u, static_cast<uint32_t>(__LINE__), __FILE__);
}

uint32_t AnswerEmpty(TagMsgBlock *msg)
{
    return OsMsgSynSendResp(msg, nullptr, 0);
}

void SendToPeer(const char *function, uint32_t id, void *data, uint32_t length, bool wait, uint32_t processor)
{
    if (!wait) {
        MediaSendCrossCpuMsg(id, data, length, processor);
        return;
    }
    void *copy = OsMemMallocSetCharMon(length == 0 ? 1 : length, OS_MEM_TYPE_DYN, 0u, 0u,
                                       static_cast<uint32_t>(__LINE__), __FILE__);
    if (copy == nullptr) {
        MediaLogger::LogPrint(MediaLogger::ERROR, function, kFile, __LINE__, "malloc failed");
        return;
    }
    if (length != 0) {
        if (data == nullptr) {
            MediaLogger::LogPrint(MediaLogger::ERROR, function, kFile, __LINE__, "memcpy_s failed");
            FreeHeader(static_cast<TagMsgBlock *>(copy));
            return;
        }
        std::memcpy(copy, data, length);
    }
    std::thread([id, copy, length, processor] { (void)SendAfterMscReady(id, copy, length, processor); }).detach();
}
} // namespace

void MediaSrvSleepMs(uint32_t ms)
{
    g_sleep.load()(ms);
}

void MediaSrvSetSleepSeamForTest(MediaSrvSleepFn fn)
{
    g_sleep.store(fn != nullptr ? fn : RealSleep);
}

void MediaSrvSetMscStatusSeamForTest(MediaSrvMscStatusFn fn)
{
    g_mscStatus.store(fn != nullptr ? fn : OsMscGetSyncStatus);
}

void MediaFillCrossCpuHeader(TagMsgBlock *msg, uint32_t id, void *data, uint32_t length, uint32_t processor)
{
    msg->msgType = 0;
    static_assert(sizeof(msg->params) >= kCrossCpuAreaLen, "cross-processor area");
    std::memset(msg->params, 0, kCrossCpuAreaLen);
    msg->params[0] = (msg->params[0] & ~kCrossCpuChannelMask) | (1u << kCrossCpuChannelShift);
    msg->sendCpuId = processor == 2 ? 1 : 2;
    msg->recvCpuId = processor;
    msg->msgId = id;
    msg->dataLen = length;
    msg->data = data;
}

void MediaSrvBusProcName(char (&name)[OS_MSG_NAME_LEN])
{
    static_assert(sizeof(MEDIA_CTL_SRV_PROC_NAME) <= OS_MSG_NAME_LEN, "process name fits");
    if (OsMsgGetProcName(name, OS_MSG_NAME_LEN) != OS_MSG_OK || name[0] == '\0') {
        std::memset(name, 0, OS_MSG_NAME_LEN);
        std::memcpy(name, MEDIA_CTL_SRV_PROC_NAME, sizeof(MEDIA_CTL_SRV_PROC_NAME));
    }
}

bool MediaSrvIsOwnProcName(const char (&field)[OS_MSG_NAME_LEN])
{
    if (strncmp(field, MEDIA_CTL_SRV_PROC_NAME, OS_MSG_NAME_LEN) == 0) {
        return true;
    }
    char own[OS_MSG_NAME_LEN];
    MediaSrvBusProcName(own);
    return strncmp(field, own, OS_MSG_NAME_LEN) == 0;
}

void MediaSrvMarkServerThread(bool on)
{
    g_serverThread.store(on ? std::this_thread::get_id() : std::thread::id());
}

bool MediaSrvOnServerTask()
{
    return g_serverThread.load() == std::this_thread::get_id();
}

void MediaSrvRunSyncCallback(const SyncCallback &callback)
{
    // Work handed to the server task by the server task itself runs here and now: a message
    // to itself would wait for the very thread that is waiting.
    if (MediaSrvOnServerTask()) {
        callback();
        return;
    }
    TagMsgBlock *msg = NewServerHeader();
    if (msg == nullptr) {
        return;
    }
    // The message carries the object's token, pointer-wide; never its address.
    uint64_t token = callback.Token();
    msg->msgType = 1;
    msg->recvCpuId = 0;
    msg->msgId = kMsgCallback;
    msg->dataLen = MEDIA_SYNC_CALLBACK_MSG_LEN;
    msg->data = &token;
    TagMsgBlock *answer = nullptr;
    (void)OsMsgSynSend(msg, &answer, MEDIA_SYNC_CALLBACK_TIMEOUT_MS);
    if (answer != nullptr) {
        (void)OsMsgSynRespFree(answer);
    }
    FreeHeader(msg);
}

int MediaSrvCallBackHandler(TagMsgBlock *msg)
{
    if (msg == nullptr || !MediaPlatformCheckSenderPid(msg->pid, static_cast<uint32_t>(getpid()))) {
        uint32_t sent = msg != nullptr ? AnswerEmpty(msg) : 0x80020001u;
        MEDIA_SRV_LOG(ERROR, "MediaSrvCallBackHandler", kFile, "send task pid is not same witch local!, resp msg:%#x!",
                      sent);
        return -1;
    }
    if (!MediaSrvCheckMsgData(msg, kMsgCallback) || msg->dataLen != MEDIA_SYNC_CALLBACK_MSG_LEN ||
        msg->data == nullptr) {
        (void)AnswerEmpty(msg);
        return 0;
    }
    uint64_t token = 0;
    std::memcpy(&token, msg->data, sizeof(token));
    if (token == 0) {
        uint32_t sent = AnswerEmpty(msg);
        MEDIA_SRV_LOG(ERROR, "MediaSrvCallBackHandler", kFile, "msg callback, func is null!, resp os msg:%#x!", sent);
        return -1;
    }
    bool ran = SyncCallback::ExecuteMessage(msg->data, msg->dataLen);
    uint32_t sent = AnswerEmpty(msg);
    if (!ran) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvCallBackHandler", kFile, "func is not avaliable, resp os msg:%#x!", sent);
        return -1;
    }
    return 0;
}

int MediaSrvCallBackErrResp(TagMsgBlock *msg)
{
    uint32_t sent = AnswerEmpty(msg);
    if (sent != OS_MSG_OK) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvCallBackErrResp", kFile, "resp failed:%#x!", sent);
        return -1;
    }
    return 0;
}

void MediaSrvPostAsyncEvent(uint32_t eventId, void *data, uint32_t length)
{
    TagMsgBlock *msg = NewServerHeader();
    if (msg == nullptr) {
        return;
    }
    msg->msgType = 1;
    msg->recvCpuId = 0;
    msg->msgId = eventId;
    msg->dataLen = length;
    msg->data = data;
    (void)OsMsgAsynSend(msg);
    FreeHeader(msg);
}

void MediaSendCrossCpuMsg(uint32_t id, void *data, uint32_t length, uint32_t processor)
{
    TagMsgBlock *msg = NewServerHeader();
    if (msg == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaSendCrossCpuMsg", kFile, "memcpy_s fail");
        return;
    }
    MediaFillCrossCpuHeader(msg, id, data, length, processor);
    uint32_t ret = OsMsgAsynSend(msg);
    if (ret != OS_MSG_OK) {
        MEDIA_SRV_LOG(ERROR, "MediaSendCrossCpuMsg", kFile, "OsMsgAsynSend fail %#x", ret);
    }
    FreeHeader(msg);
}

int SendAfterMscReady(uint32_t id, void *data, uint32_t length, uint32_t processor)
{
    for (uint32_t waited = 0; waited < kCrossCpuTries; ++waited) {
        if (g_mscStatus.load()() == 1) {
            MEDIA_SRV_LOG(INFO, "SendAfterMscReady", kFile, "reliable sent after %ds wait", static_cast<int>(waited));
            MediaSendCrossCpuMsg(id, data, length, processor);
            (void)OSMemTypeFreeMon(data, OS_MEM_TYPE_DYN, 0u, static_cast<uint32_t>(__LINE__), __FILE__);
            return 0;
        }
        MediaSrvSleepMs(1000);
    }
    MEDIA_SRV_LOG(INFO, "SendAfterMscReady", kFile, "reliable sync time out");
    (void)OSMemTypeFreeMon(data, OS_MEM_TYPE_DYN, 0u, static_cast<uint32_t>(__LINE__), __FILE__);
    return 0;
}

void MediaAsyncMasterToSlave(uint32_t id, void *data, uint32_t length, bool wait)
{
    if (MediaGetCapability("is_external_import_inner_camera") == 1) {
        MediaLogger::TracePrint(MediaLogger::INFO, "MediaAsyncMasterToSlave", kFile, __LINE__, "no slave");
        return;
    }
    SendToPeer("MediaAsyncMasterToSlave", id, data, length, wait, 2);
}

void MediaAsyncSlaveToMaster(uint32_t id, void *data, uint32_t length, bool wait)
{
    SendToPeer("MediaAsyncSlaveToMaster", id, data, length, wait, 1);
}
