// Engine start-up: the resource directory, the configuration read, and the engine tasks of
// this process handed to the OS layer in task-id order.
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdarg>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "audio_entry.h"
#include "audm_log.h"
#include "iae_api.h"
#include "vyra_os_mem.h"

namespace {

char g_resourceDir[AUD_RESOURCE_DIR_LEN];
bool g_resourceSet = false;

// The array handed to the OS layer: its threads keep a pointer to their record for as long
// as they run, and the engine's tasks run for the life of the process.
OsTaskInfo *g_startedTasks = nullptr;

std::atomic<bool> g_rtRefusedLogged{false};

void MsgLogSink(uint32_t level, const char *text)
{
    (void)level;
    (void)text;
}

void DebugHook(uint32_t level, const char *text)
{
    (void)level;
    (void)text;
}

// The audio common message code's lines (its refusals among them) join the service log.
void SerLogSink(uint32_t level, uint32_t line, const char *format, ...)
{
    char text[AUDM_LOG_BUF_LEN];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    uint32_t levelIdx = level == AUD_LOG_ERROR ? AUDM_LOG_LEVEL_ERR
                        : level == AUD_LOG_WARN ? AUDM_LOG_LEVEL_WARN
                                                : AUDM_LOG_LEVEL_INFO;
    AudsLog(levelIdx, "aud_ser_comm.cpp", line, "%s", text);
}

struct FlagTasks {
    int32_t AudmCpuCfg::*flag;
    uint32_t first;
    uint32_t second; /* AUD_TASK_ID_NUM: none */
};

// The flags of a CPU record and the task ids they switch on. "monitor" is forced on before
// it is read; "codec" and "preproc" start nothing.
const FlagTasks kFlagTasks[] = {
    {&AudmCpuCfg::masterctrl, TASKIDX_AUDMCTRL, TASKIDX_AUDSWH},
    {&AudmCpuCfg::slavectrl, TASKIDX_AUDCTRL, AUD_TASK_ID_NUM},
    {&AudmCpuCfg::ai, TASKIDX_AUDAI, TASKIDX_AUDCAP},
    {&AudmCpuCfg::ao, TASKIDX_AUDAO, AUD_TASK_ID_NUM},
    {&AudmCpuCfg::dec, TASKIDX_AUDDEC, AUD_TASK_ID_NUM},
    {&AudmCpuCfg::maec, TASKIDX_AUDMAEC, AUD_TASK_ID_NUM},
    {&AudmCpuCfg::am, TASKIDX_AUDAM, AUD_TASK_ID_NUM},
    {&AudmCpuCfg::sdlocn, TASKIDX_AUDSL, AUD_TASK_ID_NUM},
    {&AudmCpuCfg::monitor, TASKIDX_AUDMONIT, AUD_TASK_ID_NUM},
    {&AudmCpuCfg::debug, TASKIDX_AUDDBG, AUD_TASK_ID_NUM},
    {&AudmCpuCfg::xpu, TASKIDX_AUDXPU, AUD_TASK_ID_NUM},
    {&AudmCpuCfg::fmqDown, TASKIDX_AUDFMQDOWN, AUD_TASK_ID_NUM},
    {&AudmCpuCfg::fmqUp, TASKIDX_AUDFMQUP, AUD_TASK_ID_NUM},
    {&AudmCpuCfg::fmqSubmix, TASKIDX_AUDFMQSUBMIX, AUD_TASK_ID_NUM},
    {&AudmCpuCfg::ultraSound, TASKIDX_AUDULTRASOUND, AUD_TASK_ID_NUM},
    {&AudmCpuCfg::fmqHdmiIn, TASKIDX_AUDFMQHDMI, AUD_TASK_ID_NUM},
    {&AudmCpuCfg::wakeUp, TASKIDX_AUDWAKEUP, AUD_TASK_ID_NUM},
};

uint32_t StartCount(const AudmCpuCfg &cpu)
{
    uint32_t count = 2u; /* AUDVQE and AUDMONIT always */
    for (const FlagTasks &f : kFlagTasks) {
        if (f.flag == &AudmCpuCfg::monitor || cpu.*f.flag == 0) {
            continue;
        }
        count += f.second != AUD_TASK_ID_NUM ? 2u : 1u;
    }
    return count;
}

const OsTaskInfo *FindTableRecord(const OsTaskInfo *table, const char *name)
{
    for (uint32_t i = 0; i < AUD_ENGINE_TASK_NUM; ++i) {
        if (std::strncmp(table[i].name, name, sizeof(table[i].name)) == 0) {
            return &table[i];
        }
    }
    return nullptr;
}

// The thread of a real-time task asks for its priority itself: the OS layer creates every
// thread with normal scheduling. Without the privilege the task runs with normal scheduling,
// which is logged once per process.
int RealTimeTaskEntry(OsTaskInfo *self)
{
    sched_param param;
    std::memset(&param, 0, sizeof(param));
    param.sched_priority = self->priority;
    int ret = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    if (ret != 0 && !g_rtRefusedLogged.exchange(true)) {
        AUDM_LOGW("[%s]real-time priority %d refused (%d), %s runs with normal scheduling", __FUNCTION__,
                  static_cast<int>(self->priority), ret, self->name);
    }
    OsTaskEntry entry = AudEntryGetTaskEntry(self->name);
    return entry != nullptr ? entry(self) : 0;
}

}  // namespace

extern "C" const char *AudGetResourceDir(void) { return g_resourceSet ? g_resourceDir : nullptr; }

extern "C" void VyraSetAudioResource(const char *dir)
{
    if (dir == nullptr) {
        return;
    }
    size_t len = strnlen(dir, AUD_RESOURCE_DIR_LEN);
    if (len >= AUD_RESOURCE_DIR_LEN) {
        return;
    }
    std::memcpy(g_resourceDir, dir, len + 1u);
    g_resourceSet = true;
}

extern "C" uint32_t AudSetTaskStartInfo(const AudmCpuCfg *cpuInfo, AudTaskStartInfo *taskStartInfo, uint32_t count)
{
    if (cpuInfo == nullptr) {
        AUDM_CHECK_PTR_LOG("cpuInfoPtr");
        return 1u;
    }
    if (taskStartInfo == nullptr) {
        AUDM_CHECK_PTR_LOG("taskStartInfoPtr");
        return 1u;
    }
    if (count != AUD_TASK_ID_NUM) {
        return 1u;
    }
    for (const FlagTasks &f : kFlagTasks) {
        taskStartInfo[f.first].startFlag = static_cast<uint32_t>(cpuInfo->*f.flag);
        if (f.second != AUD_TASK_ID_NUM) {
            taskStartInfo[f.second].startFlag = static_cast<uint32_t>(cpuInfo->*f.flag);
        }
    }
    taskStartInfo[TASKIDX_AUDVQE].startFlag = 1u;
    for (uint32_t id = 0; id < count; ++id) {
        AudTaskStartInfo &info = taskStartInfo[id];
        if (info.startFlag == 0u) {
            continue;
        }
        const char *name = AudSerGetTaskName(id);
        if (name == nullptr) {
            AUDM_LOGE("[%s]get TaskName error. taskName is null", __FUNCTION__);
            continue;
        }
        int n = snprintf(info.name, sizeof(info.name), "%s", name);
        if (n < 0 || static_cast<size_t>(n) >= sizeof(info.name)) {
            info.name[0] = '\0';
            AUDM_LOGE("[%s]sprintf task start info taskName failed -1.", __FUNCTION__);
        }
    }
    return 0u;
}

extern "C" OsTaskInfo *AudEntryMallocTaskNode(AudmCpuCfg *cpuInfo, uint32_t *count)
{
    if (cpuInfo == nullptr || count == nullptr) {
        AUDM_CHECK_PTR_LOG(cpuInfo == nullptr ? "cpuInfo" : "count");
        return nullptr;
    }
    cpuInfo->monitor = 1;
    uint32_t total = StartCount(*cpuInfo);
    AudTaskStartInfo startInfo[AUD_TASK_ID_NUM];
    std::memset(startInfo, 0, sizeof(startInfo));
    (void)AudSetTaskStartInfo(cpuInfo, startInfo, AUD_TASK_ID_NUM);

    OsTaskInfo *tasks = new (std::nothrow) OsTaskInfo[total]();
    if (tasks == nullptr) {
        return nullptr;
    }
    const OsTaskInfo *table = AudGetEngineTaskTable();
    uint32_t filled = 0;
    for (uint32_t id = 0; id < AUD_TASK_ID_NUM; ++id) {
        if (startInfo[id].name[0] == '\0') {
            continue;
        }
        const OsTaskInfo *row = FindTableRecord(table, startInfo[id].name);
        if (row == nullptr || filled >= total) {
            AUDM_LOGE("[%s]task[%s] not in the engine task table", __FUNCTION__, startInfo[id].name);
            delete[] tasks;
            return nullptr;
        }
        if (row->entry == nullptr) {
            // A row without an entry names a task that cannot start: it stays off the bus.
            AUDM_LOGW("[%s]task[%s] has no entry, not started", __FUNCTION__, row->name);
            continue;
        }
        tasks[filled] = *row;
        if (row->priority != 0) {
            tasks[filled].entry = RealTimeTaskEntry;
        }
        ++filled;
    }
    *count = filled;
    return tasks;
}

extern "C" void AudEntryFreeTaskNode(OsTaskInfo *tasks) { delete[] tasks; }

extern "C" int VyraAudioInit(void)
{
    int32_t memRet = OsMemInitMemMange();
    if (memRet != 0) {
        AUDM_LOGE("[%s]AudioOpenMemMonitor failed: %d", __FUNCTION__, static_cast<int>(memRet));
    }
    // This library's copy of the audio message code checks senders by the engine's rule and
    // waits for synchronous answers as long as engine tasks do.
    AudSerSetLogFunc(SerLogSink);
    AudSerSetSenderCheckMode(AUD_SER_CHECK_ENGINE);
    AudSerSetSyncTimeout(AUD_ENGINE_SYNC_TIMEOUT_MS);
    AudmXmlSetDefaultVolumeRange(0, 15);
    if (AudmReadXml(AudGetResourceDir()) != 0) {
        AUDM_ERR_CODE_LOG(AUD_ERR_READ_XML, "read XML failed \n");
        return 1;
    }
    AUDM_LOGI("[%s]***********************read xml OK", __FUNCTION__);
    const AudmXmlCfg *cfg = AudmGetXmlCfg();
    if (cfg == nullptr) {
        AUDM_LOGE("[%s]get sys xml failed!", __FUNCTION__);
        return 1;
    }
    const AudmCpuCfg *loaded = AudmGetCpuCfg(cfg->localCpu);
    if (loaded == nullptr) {
        AUDM_ERR_CODE_LOG(AUD_ERR_CPU_INFO, "get xml Cpu Info Failed. local[0x%x]", static_cast<uint32_t>(cfg->localCpu));
        return 1;
    }
    OsMsgRegLogFunc(MsgLogSink);
    (void)OsMsgSetLogLevel(3u);
    (void)OsRegDebugFunc(DebugHook);

    uint32_t count = 0;
    // The start's own copy of the CPU record: it switches the monitor task on without writing the
    // loaded configuration, which every task reads.
    AudmCpuCfg cpu = *loaded;
    OsTaskInfo *tasks = AudEntryMallocTaskNode(&cpu, &count);
    if (tasks == nullptr) {
        AUDM_ERR_CODE_LOG(AUD_ERR_TASK_ARR, "get task arr failed!");
        return 1;
    }
    // Kept whatever the result: a task started before a refusal still reads its record.
    g_startedTasks = tasks;
    uint32_t ret = OsCreateTask(tasks, static_cast<int32_t>(count));
    if (ret != 0u) {
        AUDM_LOGE("[%s]Task Run Failed, ret[0x%x]", __FUNCTION__, ret);
        return 1;
    }
    AUDM_LOGI("[%s]VyraAudioInit leave %d", __FUNCTION__, 0);
    return 0;
}

extern "C" int AudioDel(void)
{
    AudSerMsg msg = {};
    msg.uwMsgID = AUD_MSG_QUIT;
    uint32_t ret = AudmMscBroadcastSimpMsg(&msg, TASKIDX_AUDMCTRL);
    if (ret != 0u) {
        AUDM_LOGE("[%s]VyraAudioDel Failed, ret[0x%x]", "AudioDel", ret);
        return 1;
    }
    return 0;
}
