// The boot controller: its bus task "sysctrl", the timers it starts, and the one-at-a-time
// start of the services with the wait for each one's report.

#include <pthread.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "boot_internal.h"
#include "boundsafe.h"
#include "vos_list.h"
#include "vyra_os_mem.h"
#include "vyra_os_msg.h"
#include "vyra_os_thread.h"
#include "vyra_os_timer.h"

namespace vyra_boot {

namespace {

constexpr char kMsgMainTaskName[] = "OsMsgMain";
constexpr uint32_t kSysctrlTaskDepth = 256;

// Controller state. The entry list is never freed: each service thread keeps a pointer to its
// entry for as long as it runs, which is the life of the process.
pthread_mutex_t g_startMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_startCond;
uint32_t g_sysctrlStat = 0;               // start state of the service being started
char g_startingName[OS_TASK_NAME_LEN];    // its task name
std::vector<std::string> *g_reported;     // instance names that already ended a wait
VosList g_entryList;
char g_bootFileFullPath[OS_SYSCTRL_BOOT_PATH_LEN];
BootClock g_clock = OSGetTimestampMs;

uintptr_t DupEntry(uintptr_t data)
{
    void *copy = OsMemMalloc(sizeof(OsTaskInfo));
    if (copy != nullptr) {
        std::memcpy(copy, reinterpret_cast<const void *>(data), sizeof(OsTaskInfo));
    }
    return reinterpret_cast<uintptr_t>(copy);
}

void FreeEntry(uintptr_t data)
{
    OsMemFree(reinterpret_cast<void *>(data));
}

void TimerTrace(const char *text)
{
    OS_LOG_PRINTF(OS_LOG_ERROR, BOOT_LOG_MODULE, "[OS_TIMER]%s", text);
}

int SysctrlMsgHandle(TagMsgBlock *msg)
{
    if (msg == nullptr || msg->data == nullptr || msg->dataLen == 0) {
        BOOT_LOG(OS_LOG_ERROR, "null param!");
        return static_cast<int>(OS_SYSCTRL_ERR_PARAM);
    }
    if (msg->msgId == OS_MSG_SERVICE_CREATED) {
        (void)SysctrlProcCreateNotify(msg);
    }
    return 0;
}

void *MsgRoutineThread(void *)
{
    (void)OsPthreadDetach(OsPthreadSelf());
    uint32_t ret = OsMsgTaskRoutineByName(OS_SYSCTRL_NAME);
    if (ret != OS_MSG_OK) {
        BOOT_LOG(OS_LOG_ERROR, "OsMsgTaskRoutineByName fail ret = 0x%x", ret);
    }
    return nullptr;
}

// Thread "OsMsgMain": runs the loop of the task "sysctrl" on a thread of its own and keeps the
// bus's main wait for the life of the bus.
int MsgMainEntry(OsTaskInfo *)
{
    pthread_t loop;
    int rc = OsPthreadCreate(&loop, nullptr, MsgRoutineThread, nullptr);
    if (rc != 0) {
        BOOT_LOG(OS_LOG_ERROR, "Create main msg routine thread fail ret = 0x%x", static_cast<uint32_t>(rc));
        (void)OsMsgUninit();
        return rc;
    }
    uint32_t ret = OsMsgMain();
    if (ret != OS_MSG_OK) {
        BOOT_LOG(OS_LOG_ERROR, "OsMsgMain fail ret = 0x%x", ret);
        (void)OsMsgUninit();
    }
    return static_cast<int>(ret);
}

OsTaskInfo g_msgMainTask = {{'O', 's', 'M', 's', 'g', 'M', 'a', 'i', 'n'}, 0, 0, 0, nullptr, MsgMainEntry};
static_assert(sizeof(kMsgMainTaskName) <= OS_TASK_NAME_LEN, "task name fits");

uint32_t InitStartCondition()
{
    pthread_condattr_t attr;
    if (OsPthreadCondInitAttr(&attr) != 0) {
        return OS_SYSCTRL_ERR_CTRL_INIT;
    }
    int rc = OsPthreadCondAttrSetClockMonotic(&attr);
    if (rc == 0) {
        rc = OsPthreadCondInit(&g_startCond, &attr);
    }
    (void)OsPthreadCondAttrDestroy(&attr);
    return rc == 0 ? OS_SYSCTRL_OK : OS_SYSCTRL_ERR_CTRL_INIT;
}

void *ServiceThread(void *arg)
{
    OsTaskInfo *info = static_cast<OsTaskInfo *>(arg);
    int ret = OsPthreadDetach(OsPthreadSelf());
    if (ret != 0) {
        BOOT_LOG(OS_LOG_ERROR, "detach task thread fail ret = 0x%x", static_cast<uint32_t>(ret));
    }
    (void)OsPthreadSetName(info->name);
    BOOT_LOG(OS_LOG_ERROR, "GoRun with :%s.", info->name);
    (void)info->entry(info);
    return nullptr;
}

// Waits until the service being started reports, at most OS_SYSCTRL_START_WAIT_MS measured on
// the monotonic clock (the wall clock may be stepped while the process starts).
void SysctrlWaitStatChanged()
{
    (void)pthread_mutex_lock(&g_startMutex);
    BOOT_LOG(OS_LOG_DEBUG, "SysctrlWaitStatChanged in, stat:%u, waitStat:%u", g_sysctrlStat,
             OS_SYSCTRL_STAT_STARTING);
    uint64_t begin = g_clock();
    while (g_sysctrlStat == OS_SYSCTRL_STAT_STARTING) {
        (void)OsPthreadCondTimedWaitClock(&g_startCond, &g_startMutex, OS_SYSCTRL_START_SLICE_US);
        uint64_t cost = g_clock() - begin;
        if (g_sysctrlStat != OS_SYSCTRL_STAT_STARTING) {
            BOOT_LOG(OS_LOG_INFO, "wait stat ok, [%d]->[%d], cost[%llu]ms.", OS_SYSCTRL_STAT_STARTING,
                     static_cast<int>(g_sysctrlStat), static_cast<unsigned long long>(cost));
            break;
        }
        if (cost >= OS_SYSCTRL_START_WAIT_MS) {
            BOOT_LOG(OS_LOG_ERROR, "wait stat[%d] timeout! *stat[%d], cost[%llu]ms.",
                     OS_SYSCTRL_STAT_STARTING, static_cast<int>(g_sysctrlStat),
                     static_cast<unsigned long long>(cost));
            break;
        }
    }
    (void)pthread_mutex_unlock(&g_startMutex);
}

uint32_t StartService(OsTaskInfo *info)
{
    BOOT_LOG(OS_LOG_ERROR, "sysctrl create task: %s", info->name);
    (void)pthread_mutex_lock(&g_startMutex);
    // Set before the thread exists, so a report that comes before the wait is not lost.
    g_sysctrlStat = OS_SYSCTRL_STAT_STARTING;
    std::memcpy(g_startingName, info->name, sizeof(g_startingName));
    (void)pthread_mutex_unlock(&g_startMutex);

    TagOsThreadAttr attr;
    uint32_t ret = OsSetThreadAttr(&attr, info);
    if (ret != OS_SYSCTRL_OK) {
        return ret;
    }
    pthread_t thread;
    int rc = OsPthreadCreate(&thread, &attr, ServiceThread, info);
    (void)OsPthreadAttrDestroy(&attr);
    if (rc != 0) {
        BOOT_LOG(OS_LOG_ERROR, "Create task thread fail ret = 0x%x", static_cast<uint32_t>(rc));
        return static_cast<uint32_t>(rc);
    }
    return OS_SYSCTRL_OK;
}

} // namespace

BootClock SetStartWaitClock(BootClock clock)
{
    BootClock previous = g_clock;
    g_clock = clock != nullptr ? clock : OSGetTimestampMs;
    return previous;
}

uint32_t AppendEntries(const std::vector<OsTaskInfo> &entries)
{
    for (const OsTaskInfo &info : entries) {
        if (VOS_ListPushBack(&g_entryList, reinterpret_cast<uintptr_t>(&info)) != 0) {
            BOOT_LOG(OS_LOG_ERROR, "entry list full of memory");
            return OS_SYSCTRL_ERR_NOMEM;
        }
    }
    return OS_SYSCTRL_OK;
}

bool KeepBootFilePath(const char *path)
{
    size_t len = std::strlen(path);
    return memcpy_s(g_bootFileFullPath, sizeof(g_bootFileFullPath), path, len + 1) == EOK;
}

uint32_t SysctrlInit()
{
    (void)OsTimerRegDebugTrace(TimerTrace);
    int32_t tmr = OsTmrManagerInit(0, 10000, 0);
    if (tmr != 0 && tmr != OS_TMR_ALREADY_INIT) {
        BOOT_LOG(OS_LOG_ERROR, "timer init fail ret = 0x%x", static_cast<uint32_t>(tmr));
        return OS_SYSCTRL_ERR_TIMER;
    }
    if (InitStartCondition() != OS_SYSCTRL_OK) {
        BOOT_LOG(OS_LOG_ERROR, "start condition init fail");
        return OS_SYSCTRL_ERR_CTRL_INIT;
    }
    static const VosDupFreeFuncPair kEntryOps = {DupEntry, FreeEntry};
    (void)VOS_ListInit(&g_entryList, &kEntryOps);
    g_reported = new (std::nothrow) std::vector<std::string>();
    if (g_reported == nullptr) {
        return OS_SYSCTRL_ERR_NOMEM;
    }

    uint32_t ret = OsMsgInit(OS_SYSCTRL_NAME);
    if (ret != OS_MSG_OK) {
        BOOT_LOG(OS_LOG_ERROR, "msg init fail ret = 0x%x", ret);
        return OS_SYSCTRL_ERR_CTRL_INIT;
    }
    ret = OsMsgRegTask(OS_SYSCTRL_NAME, kSysctrlTaskDepth, SysctrlMsgHandle);
    if (ret != OS_MSG_OK) {
        BOOT_LOG(OS_LOG_ERROR, "OsMsgRegTask fail ret = 0x%x", ret);
        (void)OsMsgUninit();
        return OS_SYSCTRL_ERR_CTRL_INIT;
    }
    ret = OsCreateTask(&g_msgMainTask, 1);
    if (ret != OS_SYSCTRL_OK) {
        BOOT_LOG(OS_LOG_ERROR, "OsCreateTask ret = 0x%x", ret);
        return OS_SYSCTRL_ERR_CTRL_INIT;
    }
    int32_t task = OsStartTimerTask(nullptr, nullptr);
    if (task != 0) {
        BOOT_LOG(OS_LOG_ERROR, "OsStartTimerTask ret = 0x%x", static_cast<uint32_t>(task));
        return OS_SYSCTRL_ERR_TIMER;
    }
    return OS_SYSCTRL_OK;
}

uint32_t SysctrStartStaticService()
{
    for (VosListIterator it = VOS_ListIterBegin(&g_entryList); it != VOS_ListIterEnd(&g_entryList);
         it = VOS_ListIterNext(&g_entryList, it)) {
        OsTaskInfo *info = reinterpret_cast<OsTaskInfo *>(VOS_ListIterData(it));
        uint32_t ret = StartService(info);
        if (ret != OS_SYSCTRL_OK) {
            return ret;
        }
        SysctrlWaitStatChanged();
        (void)pthread_mutex_lock(&g_startMutex);
        uint32_t stat = g_sysctrlStat;
        (void)pthread_mutex_unlock(&g_startMutex);
        if (stat != OS_SYSCTRL_STAT_STARTED) {
            // The late service keeps running; the ones after it are not started.
            BOOT_LOG(OS_LOG_ERROR, "starting %s overtime!", info->name);
            return OS_SYSCTRL_OK;
        }
        BOOT_LOG(OS_LOG_ERROR, "sysctrl create task: %s done", info->name);
    }
    return OS_SYSCTRL_OK;
}

} // namespace vyra_boot

using namespace vyra_boot;

extern "C" uint32_t SysctrlProcCreateNotify(TagMsgBlock *msg)
{
    if (msg == nullptr || msg->data == nullptr || msg->dataLen == 0) {
        BOOT_LOG(OS_LOG_ERROR, "null param!");
        return OS_SYSCTRL_ERR_PARAM;
    }
    char instName[OS_MSG_NAME_LEN] = {0};
    uint32_t flag = 1;
    if (msg->dataLen >= sizeof(OsServiceInfo)) {
        const OsServiceInfo *info = static_cast<const OsServiceInfo *>(msg->data);
        std::memcpy(instName, info->instName, strnlen(info->instName, OS_SYSCTRL_NAME_MAX));
        flag = info->flag;
    }
    (void)pthread_mutex_lock(&g_startMutex);
    // A service that reports twice (its own notice and then OsTaskRun's) must not release the
    // wait of the service started after it.
    bool duplicate = false;
    if (g_reported != nullptr && instName[0] != '\0' &&
        std::strncmp(instName, g_startingName, OS_MSG_NAME_LEN) != 0) {
        for (const std::string &name : *g_reported) {
            duplicate = duplicate || name == instName;
        }
    }
    if (duplicate) {
        (void)pthread_mutex_unlock(&g_startMutex);
        BOOT_LOG(OS_LOG_ERROR, "repeated created notice of %s ignored", instName);
        return OS_SYSCTRL_OK;
    }
    if (g_sysctrlStat == OS_SYSCTRL_STAT_STARTING && g_reported != nullptr) {
        try {
            g_reported->emplace_back(instName[0] != '\0' ? instName : g_startingName);
        } catch (...) {
            // Only the protection against repeated notices is lost.
        }
    }
    g_sysctrlStat = OS_SYSCTRL_STAT_STARTED;
    BOOT_LOG(OS_LOG_DEBUG, "SysctrlProcCreateNotify g_sysctrlStat:%u, sendProc:%.16s, sendTask:%.16s",
             g_sysctrlStat, msg->sendProcName, msg->sendTaskName);
    (void)OsPthreadCondSignal(&g_startCond);
    (void)pthread_mutex_unlock(&g_startMutex);
    if (flag == 0) {
        BOOT_LOG(OS_LOG_ERROR, "service %s reported a failed start", instName);
    }
    return OS_SYSCTRL_OK;
}
