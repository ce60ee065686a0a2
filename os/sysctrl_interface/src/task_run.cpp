// Running a service: its process task, its task table and its life on the bus.

#include <atomic>
#include <cstring>
#include <new>

#include "sysctrl_internal.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"
#include "vyra_os_thread.h"

namespace {

constexpr char kProcLoopThreadName[] = "OS_PROCMAIN_MSGHANDLE";

std::atomic<vyra_sysctrl::EntryStartedHook> g_entryStartedHook{nullptr};

// The process name of the service this thread belongs to: set by OsTaskRun on the service's
// own thread for the length of the call, and by the process loop thread for its life. All
// services of the process run OsTaskRun at the same time on their own threads, so one
// library-wide name would be whichever service stored it last.
thread_local char t_serviceName[OS_MSG_NAME_LEN];

class ServiceNameScope {
public:
    explicit ServiceNameScope(const char *name)
    {
        std::memcpy(saved_, t_serviceName, sizeof(saved_));
        SetServiceName(name);
    }
    ~ServiceNameScope() { std::memcpy(t_serviceName, saved_, sizeof(saved_)); }
    ServiceNameScope(const ServiceNameScope &) = delete;
    ServiceNameScope &operator=(const ServiceNameScope &) = delete;

    static void SetServiceName(const char *name)
    {
        std::memset(t_serviceName, 0, sizeof(t_serviceName));
        std::memcpy(t_serviceName, name, strnlen(name, OS_SYSCTRL_NAME_MAX));
    }

private:
    char saved_[OS_MSG_NAME_LEN];
};

bool BusIsUp()
{
    char name[OS_MSG_NAME_LEN];
    return OsMsgGetProcName(name, sizeof(name)) == OS_MSG_OK;
}

// One handler for the process task of every service. The service's name is the one its own
// OsTaskRun handed to this loop thread; the message names the same task.
int ProcMsgHandler(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        SYSCTRL_LOG(OS_LOG_ERROR, "no msg");
        return static_cast<int>(OS_SYSCTRL_ERR_NO_TABLE);
    }
    if (msg->msgId == OS_MSG_PROC_STOP) {
        char name[OS_MSG_NAME_LEN] = {0};
        const char *own = t_serviceName[0] != '\0' ? t_serviceName : msg->recvTaskName;
        std::memcpy(name, own, strnlen(own, OS_SYSCTRL_NAME_MAX));
        (void)OsExitServiceNotify(name);
        // Refused unless the service named the bus itself: a service cannot end a shared bus.
        (void)OsMsgDestroy(name);
    }
    return 0;
}

void *ProcLoopThread(void *arg)
{
    char *name = static_cast<char *>(arg);
    (void)OsPthreadSetName(kProcLoopThreadName);
    int ret = OsPthreadDetach(OsPthreadSelf());
    if (ret != 0) {
        SYSCTRL_LOG(OS_LOG_ERROR, "detach main msg routine thread fail ret = 0x%x",
                    static_cast<uint32_t>(ret));
    }
    ServiceNameScope::SetServiceName(name);
    uint32_t loopRet = OsMsgTaskRoutineByName(name);
    if (loopRet != OS_MSG_OK) {
        SYSCTRL_LOG(OS_LOG_ERROR, "OsMsgTaskRoutineByName fail ret = 0x%x", loopRet);
    }
    delete[] name;
    return nullptr;
}

uint32_t StartProcLoop(const char *procName)
{
    // The thread gets its own copy: a failed OsTaskRun returns while the loop may still run.
    char *name = new (std::nothrow) char[OS_MSG_NAME_LEN]();
    if (name == nullptr) {
        return OS_SYSCTRL_ERR_NOMEM;
    }
    std::memcpy(name, procName, strnlen(procName, OS_SYSCTRL_NAME_MAX));
    pthread_t thread;
    int ret = OsPthreadCreate(&thread, nullptr, ProcLoopThread, name);
    if (ret != 0) {
        delete[] name;
        return static_cast<uint32_t>(ret);
    }
    return OS_SYSCTRL_OK;
}

void *TaskThread(void *arg)
{
    OsTaskInfo *info = static_cast<OsTaskInfo *>(arg);
    (void)OsPthreadSetName(info->name);
    (void)info->entry(info);
    return nullptr;
}

uint32_t StartEntryThread(OsTaskInfo *info)
{
    TagOsThreadAttr attr;
    uint32_t attrRet = OsSetThreadAttr(&attr, info);
    if (attrRet != OS_SYSCTRL_OK) {
        return attrRet;
    }
    pthread_t thread;
    int ret = OsPthreadCreate(&thread, &attr, TaskThread, info);
    if (ret != 0) {
        SYSCTRL_LOG(OS_LOG_ERROR, "Create task thread fail ret = 0x%x", static_cast<uint32_t>(ret));
        (void)OsPthreadAttrDestroy(&attr);
        return static_cast<uint32_t>(ret);
    }
    ret = OsPthreadDetach(thread);
    if (ret != 0) {
        SYSCTRL_LOG(OS_LOG_ERROR, "detach task thread fail ret = 0x%x", static_cast<uint32_t>(ret));
    }
    ret = OsPthreadAttrDestroy(&attr);
    if (ret != 0) {
        SYSCTRL_LOG(OS_LOG_ERROR, "detach attr thread fail ret = 0x%x", static_cast<uint32_t>(ret));
        return static_cast<uint32_t>(ret);
    }
    return OS_SYSCTRL_OK;
}

// Puts the bus tasks of the table's entries on the bus in table order and stops at the first
// the bus refuses; returns how many entries come before it (count when none was refused).
int32_t RegisterEntryTasks(const OsTaskInfo *table, int32_t count, uint32_t *refusal)
{
    for (int32_t i = 0; i < count; ++i) {
        const OsTaskInfo &info = table[i];
        if (info.handler == nullptr) {
            continue;
        }
        uint32_t ret = OsMsgRegTask(info.name, info.queueDepth, info.handler);
        if (ret != OS_MSG_OK) {
            *refusal = ret;
            return i;
        }
    }
    return count;
}

// Takes the bus tasks of entries whose threads will not start off the bus again, so that a
// message to them is refused as for any task that does not run.
void UnregisterEntryTasks(const OsTaskInfo *table, int32_t from, int32_t to)
{
    for (int32_t i = from; i < to; ++i) {
        if (table[i].handler != nullptr) {
            (void)OsMsgUnregTask(nullptr, 0, table[i].name);
        }
    }
}

// Every entry is checked before the first thread starts, so a refused table starts nothing.
uint32_t CheckTable(const char *procName, const OsTaskInfo *table, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const OsTaskInfo &info = table[i];
        if (strnlen(info.name, OS_TASK_NAME_LEN) == OS_TASK_NAME_LEN) {
            SYSCTRL_LOG(OS_LOG_ERROR, "task[%d] name not terminated.", static_cast<int>(i));
            return OS_SYSCTRL_ERR_PARAM;
        }
        if (info.entry == nullptr) {
            SYSCTRL_LOG(OS_LOG_ERROR, "task[%s] has no entry.", info.name);
            return OS_SYSCTRL_ERR_PARAM;
        }
        if (procName[0] != '\0' && std::strncmp(info.name, procName, OS_MSG_NAME_LEN) == 0) {
            SYSCTRL_LOG(OS_LOG_ERROR, "task[%s] named like the process.", info.name);
            return OS_SYSCTRL_ERR_PARAM;
        }
    }
    return OS_SYSCTRL_OK;
}

// Undoes what a failed OsTaskRun did itself; the bus and the tasks of other services stay.
uint32_t AbandonRun(const char *procName, bool ownsProcTask, bool startedBus, uint32_t ret)
{
    if (ownsProcTask) {
        (void)OsMsgUnregTask(nullptr, 0, procName);
    }
    if (startedBus) {
        (void)OsMsgUninit();
    }
    return ret;
}

}  // namespace

namespace vyra_sysctrl {

EntryStartedHook SetEntryStartedHookForTest(EntryStartedHook hook)
{
    return g_entryStartedHook.exchange(hook);
}

int HandleProcMessage(TagMsgBlock *msg) { return ProcMsgHandler(msg); }

bool IsServiceName(const char *name)
{
    if (name == nullptr) {
        return false;
    }
    size_t len = strnlen(name, OS_SYSCTRL_NAME_MAX + 1);
    return len >= 1 && len <= OS_SYSCTRL_NAME_MAX;
}

}  // namespace vyra_sysctrl

extern "C" uint32_t OsSetThreadAttr(TagOsThreadAttr *attr, const OsTaskInfo *info)
{
    if (attr == nullptr || info == nullptr) {
        SYSCTRL_LOG(OS_LOG_ERROR, "invalid param");
        return OS_SYSCTRL_ERR_PARAM;
    }
    int ret = OsPthreadAttrInit(attr);
    if (ret != 0) {
        SYSCTRL_LOG(OS_LOG_ERROR, "thread attr init fail ret = 0x%x", static_cast<uint32_t>(ret));
        SYSCTRL_LOG(OS_LOG_ERROR, "OsSetThreadAttr fail ret = 0x%x", static_cast<uint32_t>(ret));
        return static_cast<uint32_t>(ret);
    }
    if (info->stackSize != 0) {
        ret = OsPthreadAttrSetStackSize(attr, info->stackSize);
        if (ret != 0) {
            SYSCTRL_LOG(OS_LOG_ERROR, "thread attr set stacksize fail ret = 0x%x",
                        static_cast<uint32_t>(ret));
        }
    }
    if (ret == 0) {
        ret = OsPthreadAttrSetSchedpolicy(attr, info->priority != 0 ? 1 : 0);
        if (ret != 0) {
            SYSCTRL_LOG(OS_LOG_ERROR, "thread attr set taskpolicy fail ret = 0x%x",
                        static_cast<uint32_t>(ret));
        }
    }
    if (ret == 0 && info->priority != 0) {
        OsSchedParam param;
        std::memset(&param, 0, sizeof(param));
        param.sched_priority = info->priority;
        ret = OsPthreadAttrSetSchedparam(attr, &param);
        if (ret != 0) {
            SYSCTRL_LOG(OS_LOG_ERROR, "thread attr set schedparam fail ret = 0x%x",
                        static_cast<uint32_t>(ret));
        }
    }
    if (ret != 0) {
        (void)OsPthreadAttrDestroy(attr);
        SYSCTRL_LOG(OS_LOG_ERROR, "OsSetThreadAttr fail ret = 0x%x", static_cast<uint32_t>(ret));
        return static_cast<uint32_t>(ret);
    }
    return OS_SYSCTRL_OK;
}

extern "C" uint32_t OsCreateTask(OsTaskInfo *table, int32_t count)
{
    if (table == nullptr || count == 0) {
        return OS_SYSCTRL_ERR_NO_TABLE;
    }
    if (count < 0) {
        return OS_SYSCTRL_OK;
    }
    uint32_t ret = CheckTable(t_serviceName, table, count);
    if (ret != OS_SYSCTRL_OK) {
        return ret;
    }
    // Every entry's bus task is on the bus before the first thread starts. An entry's thread may
    // send to a later entry's task as soon as it runs (a start-up request, a list it publishes),
    // and on a busy machine it can run long before this thread has got to that entry: a task not
    // on the bus yet would refuse the message, and whatever waited for it would never start. The
    // log lines, the result and what runs after a failure stay those of taking the entries one
    // by one: the entries before a refused one run, none after it is on the bus.
    uint32_t refusal = OS_MSG_OK;
    const int32_t registered = RegisterEntryTasks(table, count, &refusal);
    for (int32_t i = 0; i < count; ++i) {
        SYSCTRL_LOG(OS_LOG_INFO, "sysctrl create task: %s\r\n", table[i].name);
        if (i == registered) {
            SYSCTRL_LOG(OS_LOG_ERROR, "OsMsgRegTask fail ret = 0x%x", refusal);
            return refusal;
        }
        ret = StartEntryThread(&table[i]);
        if (ret != OS_SYSCTRL_OK) {
            UnregisterEntryTasks(table, i + 1, registered);
            return ret;
        }
        vyra_sysctrl::EntryStartedHook hook = g_entryStartedHook.load();
        if (hook != nullptr) {
            hook(&table[i]);
        }
    }
    return OS_SYSCTRL_OK;
}

extern "C" uint32_t OsTaskRun(const char *procName, OsTaskInfo *table, int32_t count)
{
    if (table == nullptr && count != 0) {
        SYSCTRL_LOG(OS_LOG_ERROR, "task table is null, count %d.", static_cast<int>(count));
        return OS_SYSCTRL_ERR_NO_TABLE;
    }
    if (!vyra_sysctrl::IsServiceName(procName)) {
        SYSCTRL_LOG(OS_LOG_ERROR, "invalid proc name.");
        return OS_SYSCTRL_ERR_PARAM;
    }
    SYSCTRL_LOG(OS_LOG_INFO, "sysctrl init proc: %s", procName);
    ServiceNameScope scope(procName);

    bool startedBus = !BusIsUp();
    uint32_t ret = OsMsgInit(procName);
    if (ret != OS_MSG_OK) {
        SYSCTRL_LOG(OS_LOG_ERROR, "msg init fail ret = 0x%x", ret);
        return ret;
    }
    ret = OsMsgRegTask(procName, OS_PROC_TASK_DEPTH, ProcMsgHandler);
    if (ret != OS_MSG_OK) {
        SYSCTRL_LOG(OS_LOG_ERROR, "OsMsgRegTask fail ret = 0x%x", ret);
        return AbandonRun(procName, false, startedBus, ret);
    }
    ret = StartProcLoop(procName);
    if (ret != OS_SYSCTRL_OK) {
        SYSCTRL_LOG(OS_LOG_ERROR, "Create main msg routine thread fail ret = 0x%x", ret);
        return AbandonRun(procName, true, startedBus, ret);
    }
    ret = OsCreateTask(table, count);
    if (ret != OS_SYSCTRL_OK && ret != OS_SYSCTRL_ERR_NO_TABLE) {
        SYSCTRL_LOG(OS_LOG_ERROR, "OsCreateTask fail ret = 0x%x", ret);
        return AbandonRun(procName, true, startedBus, ret);
    }
    (void)OsCreateServiceNotify(procName, 1);
    ret = OsMsgMain();
    if (ret != OS_MSG_OK) {
        SYSCTRL_LOG(OS_LOG_ERROR, "OsMsgMain fail ret = 0x%x", ret);
        (void)OsExitServiceNotify(procName);
    }
    (void)OsMsgUninit();
    return ret;
}
