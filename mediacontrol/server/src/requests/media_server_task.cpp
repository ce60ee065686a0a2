// The server's message task: its thread, the dispatch of every message by id, and the common
// checks of the request handlers.
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <unistd.h>

#include "media_invoke_note.h"
#include "media_platform.h"
#include "media_server_internal.h"
#include "media_server_test_hooks.h"
#include "media_server_history.h"
#include "vyra_os_shmem.h"
#include "vyra_os_thread.h"

namespace {
const char *const kFile = "media_server_msg";
const char *const kCommonFile = "media_server_impl_common";
constexpr uint32_t kMaxTextLen = 10240;

std::atomic<bool> g_initialized{false};

// The state of the server thread's start, which MediaSrvMsgInit waits for: a boot broadcast
// sent before the task exists would be refused by the bus and lost.
enum class TaskState { kNone, kStarting, kServing, kFailed };
std::mutex g_taskLock;
std::condition_variable g_taskCond;
TaskState g_taskState = TaskState::kNone;

void SetTaskState(TaskState state)
{
    std::lock_guard<std::mutex> guard(g_taskLock);
    g_taskState = state;
    g_taskCond.notify_all();
}

int AlwaysValidHandle()
{
    return 1;
}

void MediaSetMaxPriority(TagOsThreadAttr *attr, bool *prepared)
{
    std::memset(attr, 0, sizeof(*attr));
    *prepared = false;
    if (OsPthreadAttrInit(attr) != 0) {
        return;
    }
    *prepared = true;
    int policy = 0;
    if (OsPthreadAttrSetSchedpolicy(attr, 2) != 0 || OsPthreadAttrGetSchedpolicy(attr, &policy) != 0) {
        return;
    }
    OsSchedParam param{};
    int max = OsSchedGetPriorityMax(policy);
    param.sched_priority = max > 0 ? max - 1 : 0;
    if (OsPthreadAttrSetSchedparam(attr, &param) != 0) {
        return;
    }
    MEDIA_SRV_LOG(INFO, "MediaSetMaxPriority", kFile, "set pthread priority succeed");
}

int MediaSrvRegMsgTask()
{
    uint32_t ret = OsMsgRegTask(MEDIA_CTL_SRV_TASK_NAME, kMediaSrvTaskDepth, MediaSrvMsgHandler);
    if (ret != OS_MSG_OK) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvRegMsgTask", kFile, "os reg task:%s failed:%#x!", MEDIA_CTL_SRV_TASK_NAME, ret);
        return -1;
    }
    MEDIA_SRV_LOG(INFO, "MediaSrvRegMsgTask", kFile, "task:%s reg succeed!", MEDIA_CTL_SRV_TASK_NAME);
    return 0;
}

void *MediaSrvMsgTask(void *)
{
    (void)OsPthreadDetach(OsPthreadSelf());
    if (MediaSrvRegMsgTask() != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvMsgTask", kFile, "reg failed:%#x!", -1);
        SetTaskState(TaskState::kFailed);
        return nullptr;
    }
    RegisterSyncFunction(MediaSrvRunSyncCallback);
    RegisterAsyncFunction(MediaSrvPostAsyncEvent);
    RegisterAsyncSlaveFunction(MediaAsyncMasterToSlave);
    RegisterAsyncMasterFunction(MediaAsyncSlaveToMaster);
    int ret = MediaRegCallStatusSubscribeEvent();
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvMsgTask", kFile, "reg subscribe func failed:%#x!", ret);
        SetTaskState(TaskState::kFailed);
        return nullptr;
    }
    (void)OsPthreadSetName(MEDIA_CTL_SRV_TASK_NAME);
    MediaSrvMarkServerThread(true);
    SetTaskState(TaskState::kServing);
    uint32_t loop = OsMsgTaskRoutineByName(MEDIA_CTL_SRV_TASK_NAME);
    MediaSrvMarkServerThread(false);
    if (loop != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvMsgTask", kFile, "Task sm routine by name failed:%#x.", loop);
    }
    return nullptr;
}

void CopyName(char (&field)[OS_MSG_NAME_LEN], const char *name)
{
    std::memset(field, 0, sizeof(field));
    std::memcpy(field, name, strnlen(name, sizeof(field) - 1));
}

int MediaMsgResult(uint32_t msgId, int result)
{
    if (result != 0 && msgId != kMsgStreamGetType) {
        MEDIA_SRV_LOG(ERROR, "MediaMsgResultHandler", kFile, "Resp failed or invalid msg:%#x, ret:%#x", msgId,
                      static_cast<unsigned>(result));
    }
    return result;
}

void MediaSrvMsgRsp(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvMsgRsp", kFile, "msg is nullptr");
        return;
    }
    if (msg->msgType != 1) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvMsgRsp", kFile, "Not sync msg.");
        return;
    }
    const auto &table = MediaSrvRspTable();
    auto found = table.find(msg->msgId);
    if (found == table.end()) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvMsgRsp", kFile, "Cannot find msg:%#x!", msg->msgId);
        return;
    }
    (void)MediaMsgResult(msg->msgId, found->second(msg));
}
} // namespace

MediaSrvMsgStatistics &MediaSrvStatistics()
{
    static MediaSrvMsgStatistics statistics;
    return statistics;
}

bool MediaSrvIsInitialized()
{
    return g_initialized.load();
}

void MediaSrvSetInitialized(bool on)
{
    g_initialized.store(on);
}

bool MediaCheckValidString(const char *text, uint32_t length)
{
    if (text == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaCheckValidString", kFile, "str is nullptr");
        return false;
    }
    if (length > kMaxTextLen) {
        MEDIA_SRV_LOG(ERROR, "MediaCheckValidString", kFile, "json string lenth[%d] error!", static_cast<int>(length));
        return false;
    }
    return length != 0 && std::memchr(text, '\0', length) != nullptr;
}

bool MediaSrvCheckMsgData(TagMsgBlock *msg, uint32_t expectedId)
{
    if (msg == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvCheckMsgData", kFile, "msg failed!");
        return false;
    }
    if (!MediaPlatformCheckProcName(msg->recvProcName, MEDIA_CTL_SRV_PROC_NAME)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvCheckBinder", kFile, "recvProcName:%.16s error!", msg->recvProcName);
        MEDIA_SRV_LOG(ERROR, "MediaSrvCheckMsgData", kFile, "binder func:%d failed!", static_cast<int>(expectedId));
        return false;
    }
    char expected[OS_MSG_NAME_LEN] = {};
    std::memcpy(expected, MEDIA_CTL_SRV_TASK_NAME, sizeof(MEDIA_CTL_SRV_TASK_NAME));
    if (std::memcmp(msg->recvTaskName, expected, OS_MSG_NAME_LEN) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvCheckTask", kFile, "task:%.16s failed!", msg->recvTaskName);
        return false;
    }
    if (msg->msgId != expectedId) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvCheckTask", kFile, "msgId:%d, func:%d failed!", static_cast<int>(msg->msgId),
                      static_cast<int>(expectedId));
        return false;
    }
    return true;
}

int MediaSrvMsgHandler(TagMsgBlock *msg)
{
    MediaSrvMsgStatistics &stats = MediaSrvStatistics();
    stats.msgNum.fetch_add(1, std::memory_order_relaxed);
    if (!MediaSrvIsInitialized()) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvMsgHandler", kFile, "srv is not initialized!");
        stats.msgNum.fetch_add(1, std::memory_order_relaxed);
        MediaSrvMsgRsp(msg);
        return -1;
    }
    if (msg == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvMsgHandler", kFile, "msg check failed!");
        stats.msgNum.fetch_add(1, std::memory_order_relaxed);
        return -1;
    }
    stats.lastMsgId.store(msg->msgId, std::memory_order_relaxed);
    const auto &table = MediaSrvMsgTable();
    auto found = table.find(msg->msgId);
    if (found == table.end()) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvMsgHandler", kFile, "Cannot find msg:%#x!", msg->msgId);
        stats.msgNum.fetch_add(1, std::memory_order_relaxed);
        return -1;
    }
    InitNoteRecord(found->second.name);
    int result = found->second.handler(msg);
    PrintNoteRecord();
    (void)MediaMsgResult(msg->msgId, result);
    stats.msgNum.fetch_add(1, std::memory_order_relaxed);
    // The message history exists only where several processes share the service.
    MediaSrvRecordMsg(msg, found->second, result, MediaPlatformIsMultiProcess());
    return 0;
}

std::vector<OsMsgSubscribeInfo> MediaSrvSubscriptionTable()
{
    static const char *const kPublishers[][2] = {
        {"VyraUIConf", "callctrl"}, {"VyraUILogin", "LoginServer"}, {"AUDIO_MAIN", "AUDIO_MAIN"},
        {"VIDEO", "VIDEO"},         {"MediaProcess", "MediaProcess"}, {"omconfig", "omconfig"},
        {"omssh", "omssh"},         {"omdevm", "omdevm"},           {"omlog", "omlog"},
        {"ominspect", "ominspect"}, {"CP_SERVICE", "CP_SERVICE"},
    };
    std::vector<OsMsgSubscribeInfo> table;
    for (size_t i = 0; i < sizeof(kPublishers) / sizeof(kPublishers[0]); ++i) {
        // The first two publishers send call start and end; the others process exit and start.
        uint32_t first = i < 2 ? 0x1000001u : 0x200003u;
        uint32_t second = i < 2 ? 0x1000002u : 0x200002u;
        for (uint32_t id : {first, second}) {
            OsMsgSubscribeInfo record;
            std::memset(&record, 0, sizeof(record));
            record.eventId = id;
            record.pubCpuId = 0;
            CopyName(record.pubProcName, kPublishers[i][0]);
            CopyName(record.pubTaskName, kPublishers[i][1]);
            CopyName(record.subTaskName, MEDIA_CTL_SRV_TASK_NAME);
            table.push_back(record);
        }
    }
    return table;
}

int MediaRegCallStatusSubscribeEvent()
{
    std::vector<OsMsgSubscribeInfo> table = MediaSrvSubscriptionTable();
    uint32_t ret = OsMsgSubscribeEvent(table.data(), static_cast<uint32_t>(table.size()));
    if (ret != OS_MSG_OK) {
        MEDIA_SRV_LOG(ERROR, "MediaRegCallStatusSubscribeEvent", kCommonFile, "OsMsgSubscribeEvent failed:%#x!", ret);
        return -1;
    }
    MEDIA_SRV_LOG(INFO, "MediaRegCallStatusSubscribeEvent", kCommonFile, "Subscribe reg success!");
    return 0;
}

bool MediaSrvWaitTaskReady(uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> guard(g_taskLock);
    g_taskCond.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                        [] { return g_taskState == TaskState::kServing || g_taskState == TaskState::kFailed; });
    return g_taskState == TaskState::kServing;
}

void MediaSrvResetTaskStateForTest()
{
    SetTaskState(TaskState::kNone);
}

int MediaSrvMsgInit()
{
    (void)OsSharememSetCheckHandle(AlwaysValidHandle);
    TagOsThreadAttr attr;
    bool prepared = false;
    MediaSetMaxPriority(&attr, &prepared);
    SetTaskState(TaskState::kStarting);
    pthread_t thread;
    int ret = OsPthreadCreate(&thread, prepared ? &attr : nullptr, MediaSrvMsgTask, nullptr);
    if (prepared) {
        (void)OsPthreadAttrDestroy(&attr);
    }
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvMsgInit", kFile, "pthread failed:%#x!", static_cast<unsigned>(ret));
        SetTaskState(TaskState::kFailed);
        return -1;
    }
    // The heartbeat task exists only where several processes share the service.
    // The task registers itself on the new thread; requests and the boot broadcast need it.
    (void)MediaSrvWaitTaskReady(3000);
    MEDIA_SRV_LOG(INFO, "MediaSrvMsgInit", kFile, "msg init succeed!");
    return 0;
}

int MediaSrvMsgDestory()
{
    // The bus takes a task off only under its own name, which the boot chose.
    char own[OS_MSG_NAME_LEN];
    MediaSrvBusProcName(own);
    uint32_t ret = OsMsgUnregTask(own, 0, MEDIA_CTL_SRV_TASK_NAME);
    if (ret != OS_MSG_OK) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvUnRegMsgTask", kFile, "os unreg task:%s failed:%#x!", MEDIA_CTL_SRV_TASK_NAME,
                      ret);
        MEDIA_SRV_LOG(ERROR, "MediaSrvMsgDestory", kFile, "unreg failed:%#x!", -1);
        return -1;
    }
    MEDIA_SRV_LOG(INFO, "MediaSrvUnRegMsgTask", kFile, "unreg task :%s succeed!", MEDIA_CTL_SRV_TASK_NAME);
    return 0;
}
