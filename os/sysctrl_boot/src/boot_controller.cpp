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
VosList g_entryList;
size_t g_entryCount = 0;                  // entries in g_entryList
size_t g_firstOfAttempt = 0;              // first entry of the current boot attempt
std::vector<std::string> *g_started;      // services started by earlier attempts
char g_bootFileFullPath[OS_SYSCTRL_BOOT_PATH_LEN];
BootClock g_clock = OSGetTimestampMs;
TimerInitFunc g_timerInit = OsTmrManagerInit;

// What the controller start has done; a boot tried again after a failure goes on from the
// first step that did not complete.
struct ControllerSteps {
    bool startState = false; // start condition and entry list
    bool bus = false;        // bus "sysctrl" and its task
    bool msgMain = false;    // "OsMsgMain" thread
    bool timerTask = false;  // the timer task
};
ControllerSteps g_steps;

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

// The attribute and condition calls cannot fail for a fresh attribute and the monotonic clock
// (the C library documents no failure of these), so the start has no failure of its own here.
void InitStartCondition()
{
    pthread_condattr_t attr;
    (void)OsPthreadCondInitAttr(&attr);
    (void)OsPthreadCondAttrSetClockMonotic(&attr);
    (void)OsPthreadCondInit(&g_startCond, &attr);
    (void)OsPthreadCondAttrDestroy(&attr);
}

bool AlreadyStarted(const char *name)
{
    for (const std::string &started : *g_started) {
        if (started == name) {
            return true;
        }
    }
    return false;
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

BootClock SetStartWaitClockSeam(BootClock clock)
{
    BootClock previous = g_clock;
    g_clock = clock != nullptr ? clock : OSGetTimestampMs;
    return previous;
}

TimerInitFunc SetTimerInitSeam(TimerInitFunc init)
{
    TimerInitFunc previous = g_timerInit;
    g_timerInit = init != nullptr ? init : OsTmrManagerInit;
    return previous;
}

uint32_t AppendEntries(const std::vector<OsTaskInfo> &entries)
{
    // Entries of earlier attempts stay in the list: threads of services started from them may
    // still read them.
    g_firstOfAttempt = g_entryCount;
    for (const OsTaskInfo &info : entries) {
        if (VOS_ListPushBack(&g_entryList, reinterpret_cast<uintptr_t>(&info)) != 0) {
            BOOT_LOG(OS_LOG_ERROR, "entry list full of memory");
            return OS_SYSCTRL_ERR_NOMEM;
        }
        ++g_entryCount;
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
    // 0 also when the manager already runs (a boot tried again); 3 is a start that lost a
    // race with another one, which is a failure like any other.
    int32_t tmr = g_timerInit(0, 10000, 0);
    if (tmr != 0) {
        BOOT_LOG(OS_LOG_ERROR, "timer init fail ret = 0x%x", static_cast<uint32_t>(tmr));
        return OS_SYSCTRL_ERR_TIMER;
    }
    if (!g_steps.startState) {
        InitStartCondition();
        static const VosDupFreeFuncPair kEntryOps = {DupEntry, FreeEntry};
        (void)VOS_ListInit(&g_entryList, &kEntryOps);
        g_started = new (std::nothrow) std::vector<std::string>();
        if (g_started == nullptr) {
            return OS_SYSCTRL_ERR_NOMEM;
        }
        g_steps.startState = true;
    }
    if (!g_steps.bus) {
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
        g_steps.bus = true;
    }
    if (!g_steps.msgMain) {
        uint32_t ret = OsCreateTask(&g_msgMainTask, 1);
        if (ret != OS_SYSCTRL_OK) {
            BOOT_LOG(OS_LOG_ERROR, "OsCreateTask ret = 0x%x", ret);
            return OS_SYSCTRL_ERR_CTRL_INIT;
        }
        g_steps.msgMain = true;
    }
    if (!g_steps.timerTask) {
        int32_t task = OsStartTimerTask(nullptr, nullptr);
        if (task != 0) {
            BOOT_LOG(OS_LOG_ERROR, "OsStartTimerTask ret = 0x%x", static_cast<uint32_t>(task));
            return OS_SYSCTRL_ERR_TIMER;
        }
        g_steps.timerTask = true;
    }
    return OS_SYSCTRL_OK;
}

uint32_t SysctrStartStaticService()
{
    size_t index = 0;
    for (VosListIterator it = VOS_ListIterBegin(&g_entryList); it != VOS_ListIterEnd(&g_entryList);
         it = VOS_ListIterNext(&g_entryList, it), ++index) {
        if (index < g_firstOfAttempt) {
            continue;
        }
        OsTaskInfo *info = reinterpret_cast<OsTaskInfo *>(VOS_ListIterData(it));
        if (AlreadyStarted(info->name)) {
            // An earlier attempt started it and then failed on a later service.
            BOOT_LOG(OS_LOG_ERROR, "service %s runs already", info->name);
            continue;
        }
        uint32_t ret = StartService(info);
        if (ret != OS_SYSCTRL_OK) {
            return ret;
        }
        try {
            g_started->emplace_back(info->name);
        } catch (const std::bad_alloc &) {
            // Only the protection of a later attempt against starting it twice is lost.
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
    // Only the notice of the service being started ends its wait: a notice without the
    // service's record, with an empty or unterminated name, or from another service (one
    // that reports twice, or any task of the process) leaves the wait as it is.
    const OsServiceInfo *info = msg->dataLen >= sizeof(OsServiceInfo)
                                    ? static_cast<const OsServiceInfo *>(msg->data)
                                    : nullptr;
    char instName[OS_MSG_NAME_LEN] = {0};
    if (info != nullptr) {
        size_t len = strnlen(info->instName, sizeof(info->instName));
        if (len <= OS_SYSCTRL_NAME_MAX) {
            std::memcpy(instName, info->instName, len);
        }
    }
    (void)pthread_mutex_lock(&g_startMutex);
    bool current = instName[0] != '\0' && g_sysctrlStat == OS_SYSCTRL_STAT_STARTING &&
                   std::strncmp(instName, g_startingName, OS_MSG_NAME_LEN) == 0;
    if (!current) {
        char starting[OS_MSG_NAME_LEN] = {0};
        if (g_sysctrlStat == OS_SYSCTRL_STAT_STARTING) {
            std::memcpy(starting, g_startingName, sizeof(starting) - 1);
        }
        (void)pthread_mutex_unlock(&g_startMutex);
        BOOT_LOG(OS_LOG_ERROR, "created notice of \"%s\" from %.16s/%.16s ignored, starting \"%s\"", instName,
                 msg->sendProcName, msg->sendTaskName, starting);
        return OS_SYSCTRL_OK;
    }
    g_sysctrlStat = OS_SYSCTRL_STAT_STARTED;
    BOOT_LOG(OS_LOG_DEBUG, "SysctrlProcCreateNotify g_sysctrlStat:%u, sendProc:%.16s, sendTask:%.16s",
             g_sysctrlStat, msg->sendProcName, msg->sendTaskName);
    (void)OsPthreadCondSignal(&g_startCond);
    (void)pthread_mutex_unlock(&g_startMutex);
    if (info->flag == 0) {
        BOOT_LOG(OS_LOG_ERROR, "service %s reported a failed start", instName);
    }
    return OS_SYSCTRL_OK;
}
