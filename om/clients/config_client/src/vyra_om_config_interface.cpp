// Modules of the process, the client tasks "ConfigClient" and "ConfigChecker", change notices,
// value checks, watching and checker registration.
//
// The module table is used by callers' threads (registration, callbacks, removal) and by the
// task threads (notices, checks), so it has a lock. Callbacks are called with no lock held:
// a callback may itself call into the client.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "boundsafe.h"
#include "config_client_internal.h"
#include "vyra_os_mem.h"
#include "vyra_os_thread.h"

extern "C" {
const char g_desProName[VYRA_OM_CONFIG_MODULE_NAME_LEN] = "omconfig";
const char g_desTaskName[VYRA_OM_CONFIG_MODULE_NAME_LEN] = "MSG_TASK";
const uint32_t g_desCpuId = 0;
const char g_taskName[VYRA_OM_CONFIG_MODULE_NAME_LEN] = "ConfigClient";
}

namespace {

struct ConfigModuleEntry {
    uint32_t owner; // thread that last initialised the module; 0 marks a free entry
    VyraOmConfigNotifyFunc notify;
    VyraOmConfigCheckFunc checker;
    ConfigModuleInfo info;
};

std::mutex g_moduleLock; // guards g_moduleInfoMap
ConfigModuleEntry g_moduleInfoMap[VYRA_OM_CONFIG_MODULE_NUM];

// Start and stop of the task threads. Taken before g_moduleLock where both are held.
std::mutex g_threadLock;
std::condition_variable g_threadCond;
enum class TaskStart { Idle, Pending, Running, Failed };
TaskStart g_clientState = TaskStart::Idle;
TaskStart g_checkerState = TaskStart::Idle;
pthread_t g_clientHandle;
pthread_t g_checkerHandle;

constexpr uint32_t kTaskStartWaitMs = 5000;
const char kCheckerTask[] = VYRA_OM_CONFIG_CHECKER_TASK;

TaskStart &StateOf(const char *taskName)
{
    return strcmp(taskName, kCheckerTask) == 0 ? g_checkerState : g_clientState;
}

// Called by a task thread once its registration is decided.
void ReportTaskStart(const char *taskName, bool ok)
{
    std::lock_guard<std::mutex> guard(g_threadLock);
    TaskStart &state = StateOf(taskName);
    if (state == TaskStart::Pending) {
        state = ok ? TaskStart::Running : TaskStart::Failed;
    }
    g_threadCond.notify_all();
}

// Starts the thread of a client task unless it runs; returns once the task is registered, so
// messages sent to it after this call are queued. 0 or 18.
uint32_t StartTaskThread(const char *taskName, pthread_t *handle)
{
    std::unique_lock<std::mutex> lock(g_threadLock);
    TaskStart &state = StateOf(taskName);
    if (state == TaskStart::Running) {
        return 0;
    }
    // A thread another caller started is still registering its task: wait for it instead
    // of starting a second one.
    if (state != TaskStart::Pending) {
        state = TaskStart::Pending;
        const int ret = OsPthreadCreate(handle, nullptr, VyraOmConfigthread,
                                        const_cast<void *>(static_cast<const void *>(taskName)));
        if (ret != 0) {
            state = TaskStart::Idle;
            g_threadCond.notify_all();
            CFG_LOG_STORM(1, "OsPthreadCreate failed: %u", static_cast<unsigned>(ret));
            return VYRA_OM_CONFIG_ERR_THREAD;
        }
    }
    const bool decided = g_threadCond.wait_for(lock, std::chrono::milliseconds(kTaskStartWaitMs),
                                               [&state] { return state != TaskStart::Pending; });
    if (!decided || state != TaskStart::Running) {
        CFG_LOG_STORM(1, "task %s did not start", taskName);
        if (state == TaskStart::Failed) {
            state = TaskStart::Idle;
        }
        return VYRA_OM_CONFIG_ERR_THREAD;
    }
    return 0;
}

bool ClientThreadRunning()
{
    std::lock_guard<std::mutex> guard(g_threadLock);
    return g_clientState == TaskStart::Running;
}

// Entry of the module with that (upper-cased) name, or null. Call with g_moduleLock held.
ConfigModuleEntry *FindByName(const char *upperName)
{
    for (auto &entry : g_moduleInfoMap) {
        if (entry.owner != 0u && strncmp(entry.info.name, upperName, sizeof(entry.info.name)) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

ConfigModuleEntry *FindByProcName(const char *procName)
{
    for (auto &entry : g_moduleInfoMap) {
        if (entry.owner != 0u && strncmp(entry.info.procName, procName, sizeof(entry.info.procName)) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

uint32_t CallingThread()
{
    return static_cast<uint32_t>(OsGetTId());
}

// Copies and terminates the name of a ConfigPackage; false when the payload is too short.
bool UnpackageName(const void *data, uint32_t len, char *name)
{
    if (data == nullptr) {
        CFG_LOG_STORM(1, "VyraOmMsgUnpackageData failed, param is null");
        return false;
    }
    if (len < VYRA_OM_CONFIG_PACKAGE_NAME_LEN) {
        CFG_LOG_STORM(1, "VyraOmMsgUnpackageData failed, len %u", len);
        return false;
    }
    std::memcpy(name, data, VYRA_OM_CONFIG_PACKAGE_NAME_LEN);
    name[VYRA_OM_CONFIG_PACKAGE_NAME_LEN - 1u] = '\0';
    CFG_LOG_STORM(1, "VyraOmMsgUnpackageData moduleName %s", name);
    return true;
}

void AnswerCheck(TagMsgBlock *msg, uint32_t answer)
{
    const uint32_t ret = OsMsgSynSendResp(msg, &answer, sizeof(answer));
    if (ret != 0u) {
        CFG_LOG_STORM(1, "OsMsgSynSendResp failed : %u", ret);
    }
}

// A value check of the service. A check that cannot be judged is refused (and logged), so a
// value never passes merely because its check went wrong.
int ProcessCheck(TagMsgBlock *msg)
{
    char name[VYRA_OM_CONFIG_PACKAGE_NAME_LEN];
    if (!UnpackageName(msg->data, msg->dataLen, name)) {
        CFG_LOG_STORM(1, "value check refused: malformed payload");
        AnswerCheck(msg, VYRA_OM_CONFIG_ERR_CHECK_REFUSED);
        return VYRA_OM_CONFIG_ERR_BAD_REPLY;
    }
    const uint32_t n = (msg->dataLen - VYRA_OM_CONFIG_PACKAGE_NAME_LEN) / sizeof(tagVyraOmConfigVal);
    if (n == 0u) {
        CFG_LOG_STORM(1, "value check refused: no item for %s, len %u", name, msg->dataLen);
        AnswerCheck(msg, VYRA_OM_CONFIG_ERR_CHECK_REFUSED);
        return VYRA_OM_CONFIG_ERR_BAD_REPLY;
    }
    VyraOmConfigCheckFunc checker = nullptr;
    bool known = false;
    {
        std::lock_guard<std::mutex> guard(g_moduleLock);
        ConfigModuleEntry *entry = FindByProcName(name);
        if (entry != nullptr) {
            known = true;
            checker = entry->checker;
        }
    }
    if (!known) {
        CFG_LOG_STORM(1, "cant find moduleInfo");
        CFG_LOG_STORM(1, "value check refused: no module of process %s", name);
        AnswerCheck(msg, VYRA_OM_CONFIG_ERR_CHECK_REFUSED);
        return VYRA_OM_CONFIG_ERR_BAD_REPLY;
    }
    auto *values = static_cast<ConfigValueRecord *>(malloc(sizeof(ConfigValueRecord) * n));
    if (values == nullptr) {
        CFG_LOG_STORM(1, "value check refused: no memory for %u values", n);
        AnswerCheck(msg, VYRA_OM_CONFIG_ERR_CHECK_REFUSED);
        return VYRA_OM_CONFIG_ERR_BAD_REPLY;
    }
    const auto *body = static_cast<const uint8_t *>(msg->data) + VYRA_OM_CONFIG_PACKAGE_NAME_LEN;
    for (uint32_t i = 0; i < n; ++i) {
        std::memcpy(&values[i], body + i * sizeof(tagVyraOmConfigVal) + offsetof(tagVyraOmConfigVal, value),
                    sizeof(ConfigValueRecord));
        values[i].data[VYRA_OM_CONFIG_VALUE_LEN - 1u] = '\0';
    }
    uint32_t answer = 0;
    if (checker != nullptr) {
        ConfigKeyRecord key;
        std::memcpy(&key, body, sizeof(key));
        key.key[VYRA_OM_CONFIG_KEY_LEN - 1u] = '\0';
        answer = checker(&key, values, n);
    }
    AnswerCheck(msg, answer);
    free(values);
    return 0;
}

int ProcessNotice(TagMsgBlock *msg)
{
    CFG_LOG_STORM(1, "VyraOmMsgProcessConfigModify in");
    OsShmInfo desc;
    const int getRet = GetMsgData(msg, &desc);
    if (getRet != 0) {
        return VYRA_OM_CONFIG_ERR_MEM;
    }
    char name[VYRA_OM_CONFIG_PACKAGE_NAME_LEN];
    if (!UnpackageName(desc.addr, desc.size, name)) {
        (void)FreeMsgData(&desc);
        return VYRA_OM_CONFIG_ERR_BAD_REPLY;
    }
    CFG_LOG_STORM(1, "VyraOmMsgProcessConfigModify[%s]", name);
    VyraOmConfigNotifyFunc notify = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_moduleLock);
        ConfigModuleEntry *entry = FindByName(name);
        if (entry == nullptr) {
            CFG_LOG_STORM(1, "cant find moduleInfo");
            (void)FreeMsgData(&desc);
            return VYRA_OM_CONFIG_ERR_BAD_REPLY;
        }
        notify = entry->notify;
    }
    const uint32_t n = (desc.size - VYRA_OM_CONFIG_PACKAGE_NAME_LEN) / sizeof(ConfigIndexedRecord);
    CFG_LOG_STORM(1, "VyraOmMsgProcessConfigModify[%d]", static_cast<int>(n));
    const auto *records = reinterpret_cast<const ConfigIndexedRecord *>(static_cast<const uint8_t *>(desc.addr) +
                                                                        VYRA_OM_CONFIG_PACKAGE_NAME_LEN);
    for (uint32_t i = 0; i < n; ++i) {
        char key[VYRA_OM_CONFIG_KEY_LEN];
        std::memcpy(key, records[i].item.key, sizeof(key));
        key[VYRA_OM_CONFIG_KEY_LEN - 1u] = '\0';
        CFG_LOG_STORM(1, "VyraOmMsgProcessConfigModify[%s]", key);
    }
    ConfigCollections *collections = nullptr;
    const uint32_t ret = Index2collections(records, n, &collections);
    if (ret != 0u) {
        CFG_LOG_GENERAL(1, "notice for %s refused: %u records, code %u", name, n, ret);
        VyraOmConfigFreeCollections(collections);
        (void)FreeMsgData(&desc);
        return static_cast<int>(ret);
    }
    if (notify != nullptr) {
        notify(VYRA_OM_CONFIG_NOTIFY, 0, 0, collections);
    }
    VyraOmConfigFreeCollections(collections);
    (void)FreeMsgData(&desc);
    return 0;
}

uint32_t InitModule(uint32_t cpuId, const char *procName, const char *moduleName, bool withReg)
{
    if (procName == nullptr || moduleName == nullptr || strnlen(procName, VYRA_OM_CONFIG_MODULE_NAME_LEN) >=
        VYRA_OM_CONFIG_MODULE_NAME_LEN || strnlen(moduleName, VYRA_OM_CONFIG_MODULE_NAME_LEN) >=
        VYRA_OM_CONFIG_MODULE_NAME_LEN) {
        return VYRA_OM_CONFIG_ERR_NULL;
    }
    if (!withReg) {
        CFG_LOG_STORM(1, "[ConfigClient] [%s] init", moduleName);
    }
    ConfigModuleInfo info;
    CreateModuleInfo(&info, moduleName, cpuId, procName, g_taskName, "");
    {
        std::lock_guard<std::mutex> guard(g_moduleLock);
        ConfigModuleEntry *entry = FindByName(info.name);
        if (entry == nullptr) {
            for (auto &candidate : g_moduleInfoMap) {
                if (candidate.owner == 0u) {
                    entry = &candidate;
                    break;
                }
            }
        }
        if (entry == nullptr) {
            CFG_LOG_STORM(1, "[ConfigClient] [%s] init failed", moduleName);
            return VYRA_OM_CONFIG_ERR_TABLE;
        }
        const int copyRet = memcpy_s(&entry->info, sizeof(entry->info), &info, sizeof(info));
        if (copyRet != 0) {
            entry->owner = 0;
            CFG_LOG_STORM(1, "memcpy_s failed %u", static_cast<unsigned>(copyRet));
            CFG_LOG_STORM(1, "[ConfigClient] [%s] init failed", moduleName);
            return VYRA_OM_CONFIG_ERR_TABLE;
        }
        entry->owner = CallingThread();
    }
    CFG_LOG_STORM(3, withReg ? "init proc:%s(withReg)" : "init proc:%s", procName);
    CFG_LOG_STORM(3, "modulename[%s], askName[%s] g_handler[%x]", moduleName, g_taskName,
                  static_cast<unsigned>(ClientThreadRunning() ? 1u : 0u));
    const uint32_t startRet = StartTaskThread(g_taskName, &g_clientHandle);
    if (startRet != 0u) {
        return startRet;
    }
    const uint32_t informRet = VyraOmConfigInformServer();
    if (informRet != 0u) {
        CFG_LOG_STORM(1, "VyraOmConfigInformServer failed : %u", informRet);
        return withReg ? VYRA_OM_CONFIG_ERR_THREAD : informRet;
    }
    return 0;
}

} // namespace

extern "C" int ConfigUpperName(const char *name, char *out)
{
    const int ret = strncpy_s(out, VYRA_OM_CONFIG_MODULE_NAME_LEN, name, VYRA_OM_CONFIG_MODULE_NAME_LEN - 1u);
    if (ret != 0) {
        return ret;
    }
    if (strnlen(name, VYRA_OM_CONFIG_MODULE_NAME_LEN) >= VYRA_OM_CONFIG_MODULE_NAME_LEN) {
        return -1; // longer than a name field holds
    }
    if (out[0] == '\0') {
        CFG_LOG_STORM(1, "VyraOmConfigGetUpper:out of bounds");
    }
    for (char *p = out; *p != '\0'; ++p) {
        if (*p >= 'a' && *p <= 'z') {
            *p = static_cast<char>(*p - 'a' + 'A');
        }
    }
    return 0;
}

extern "C" void CreateModuleInfo(ConfigModuleInfo *info, const char *moduleName, uint32_t cpuId,
                                 const char *procName, const char *taskName, const char *alias)
{
    if (info == nullptr || moduleName == nullptr || procName == nullptr || taskName == nullptr || alias == nullptr) {
        CFG_LOG_STORM(1, "CreateModuleInfo:failed PARAM is null");
        return;
    }
    std::memset(info, 0, sizeof(*info));
    info->cpuId = cpuId;
    int ret = ConfigUpperName(moduleName, info->name);
    if (ret != 0) {
        CFG_LOG_STORM(1, "CreateModuleInfo:failed module.name, %d", ret);
    }
    ret = strcpy_s(info->procName, sizeof(info->procName), procName);
    if (ret != 0) {
        CFG_LOG_STORM(1, "CreateModuleInfo:failed module.procName, %d", ret);
    }
    ret = strcpy_s(info->taskName, sizeof(info->taskName), taskName);
    if (ret != 0) {
        CFG_LOG_STORM(1, "CreateModuleInfo:failed module.taskName, %d", ret);
    }
    ret = strcpy_s(info->taskNameAlias, sizeof(info->taskNameAlias), alias);
    if (ret != 0) {
        CFG_LOG_STORM(1, "CreateModuleInfo:failed module.taskNameAlias, %d", ret);
    }
}

extern "C" int InitMsgBlock(TagMsgBlock *msg, uint32_t msgId, void *data, uint32_t len)
{
    if (msg == nullptr) {
        CFG_LOG_GENERAL(1, "InitMsgBlock param is null");
        return -1;
    }
    int ret = strcpy_s(msg->recvProcName, sizeof(msg->recvProcName), g_desProName);
    if (ret != 0) {
        CFG_LOG_GENERAL(1, "InitMsgBlock:failed g_desProName, %d", ret);
    }
    ret = strcpy_s(msg->recvTaskName, sizeof(msg->recvTaskName), g_desTaskName);
    if (ret != 0) {
        CFG_LOG_GENERAL(1, "InitMsgBlock:failed g_desTaskName, %d", ret);
    }
    msg->recvCpuId = g_desCpuId;
    msg->msgId = msgId;
    return ConvertMsgData(msg, data, len);
}

extern "C" uint32_t VyraOmConfigInit(uint32_t cpuId, const char *procName, const char *moduleName)
{
    return InitModule(cpuId, procName, moduleName, false);
}

extern "C" uint32_t VyraOmConfigInitWithMsgReg(uint32_t cpuId, const char *procName, const char *moduleName)
{
    return InitModule(cpuId, procName, moduleName, true);
}

extern "C" uint32_t VyraOmConfigInformServer(void)
{
    ConfigModuleInfo info;
    std::memset(&info, 0, sizeof(info));
    {
        std::lock_guard<std::mutex> guard(g_moduleLock);
        const uint32_t self = CallingThread();
        bool found = false;
        for (const auto &entry : g_moduleInfoMap) {
            if (entry.owner != 0u && entry.owner == self) {
                info = entry.info;
                found = true;
                break;
            }
        }
        if (!found) {
            CFG_LOG_STORM(1, "cant find moduleInfo");
        }
    }
    CFG_LOG_STORM(1, "VyraOmConfigInformServer module : %s", info.name);
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    (void)InitMsgBlock(&msg, VYRA_OM_CONFIG_REGISTER, &info, sizeof(info));
    const uint32_t ret = OsMsgAsynSend(&msg);
    if (ret != 0u) {
        CFG_LOG_STORM(1, "OsMsgAsynSend failed : %d", static_cast<int>(ret));
        return ret;
    }
    return 0;
}

extern "C" uint32_t VyraOmConfigUnInit(const char *moduleName)
{
    if (moduleName == nullptr) {
        CFG_LOG_STORM(1, "VyraOmConfigUnInit:moduleName is null");
        return VYRA_OM_CONFIG_ERR_NULL;
    }
    char name[VYRA_OM_CONFIG_MODULE_NAME_LEN];
    const int copyRet = ConfigUpperName(moduleName, name);
    if (copyRet != 0) {
        CFG_LOG_STORM(1, "VyraOmConfigUnInit:strcpy failed, %d", copyRet);
        return VYRA_OM_CONFIG_ERR_INVALID;
    }
    // The thread lock spans the emptiness check and the task's removal, so an Init racing
    // with the last UnInit either keeps the task or starts a new one.
    std::lock_guard<std::mutex> threadGuard(g_threadLock);
    bool empty = true;
    {
        std::lock_guard<std::mutex> guard(g_moduleLock);
        ConfigModuleEntry *entry = FindByName(name);
        if (entry == nullptr) {
            CFG_LOG_STORM(1, "cant find moduleInfo[%s]", name);
            CFG_LOG_STORM(1, "module not find");
            return VYRA_OM_CONFIG_ERR_TABLE;
        }
        std::memset(entry, 0, sizeof(*entry));
        for (const auto &other : g_moduleInfoMap) {
            if (other.owner != 0u) {
                empty = false;
                break;
            }
        }
    }
    if (!empty) {
        CFG_LOG_STORM(1, "some module still run");
        return 0;
    }
    if (g_clientState == TaskStart::Running) {
        const uint32_t ret = OsMsgUnregTask(nullptr, 0, g_taskName);
        // A loop that did not end in time has still lost its task: a later module needs a new one.
        if (ret == 0u || ret == OS_MSG_ERR_LOOP_ALIVE) {
            g_clientState = TaskStart::Idle;
        }
        if (ret != 0u) {
            CFG_LOG_STORM(1, "cancel OsMsgUnregTask fail, ret is %d", static_cast<int>(ret));
            return VYRA_OM_CONFIG_ERR_TABLE;
        }
    }
    CFG_LOG_STORM(1, "uninit success");
    return 0;
}

extern "C" void VyraOmConfigNotifyCallback(VyraOmConfigNotifyFunc callback, const char *moduleName)
{
    if (moduleName == nullptr) {
        CFG_LOG_STORM(1, "VyraOmConfigNotifyCallback:moduleName is null");
        return;
    }
    char name[VYRA_OM_CONFIG_MODULE_NAME_LEN];
    const int copyRet = ConfigUpperName(moduleName, name);
    if (copyRet != 0) {
        CFG_LOG_STORM(1, "VyraOmConfigNotifyCallback:strcpy failed, %d", copyRet);
        return;
    }
    std::lock_guard<std::mutex> guard(g_moduleLock);
    ConfigModuleEntry *entry = FindByName(name);
    if (entry == nullptr) {
        CFG_LOG_STORM(1, "cant find moduleInfo[%s]", name);
        CFG_LOG_STORM(1, "can not find inited module info");
        return;
    }
    entry->notify = callback;
}

extern "C" void *VyraOmConfigthread(void *taskName)
{
    const int detachRet = OsPthreadDetach(OsPthreadSelf());
    if (detachRet != 0) {
        CFG_LOG_STORM(1, "Os Pthread Detach failed: %d", detachRet);
    }
    if (taskName == nullptr) {
        CFG_LOG_STORM(1, "VyraOmConfigthread param is null");
        return nullptr;
    }
    const char *name = static_cast<const char *>(taskName);
    CFG_LOG_STORM(1, "init task:%s", name);
    const uint32_t ret = OsMsgRegTask(name, VYRA_OM_CONFIG_TASK_DEPTH, VyraOmMsgProcess);
    if (ret != 0u) {
        CFG_LOG_STORM(1, "OsMsgRegTask failed : %d", static_cast<int>(ret));
        ReportTaskStart(name, false);
        return nullptr;
    }
    ReportTaskStart(name, true);
    (void)OsMsgTaskRoutineByName(name);
    return nullptr;
}

extern "C" int VyraOmMsgProcess(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        return VYRA_OM_CONFIG_ERR_NULL;
    }
    switch (msg->msgId) {
        case VYRA_OM_CONFIG_CHECK:
            return ProcessCheck(msg);
        case VYRA_OM_CONFIG_NOTIFY:
            return ProcessNotice(msg);
        default:
            return 0;
    }
}

extern "C" uint32_t VyraOmConfigStart(void)
{
    const uint32_t ret = OsMsgMain();
    if (ret != 0u) {
        CFG_LOG_STORM(1, "OsMsgMain failed: %d", static_cast<int>(ret));
    }
    return 0;
}

extern "C" uint32_t VyraOmConfigWatchBasic(const char *key, uint8_t keyLen, uint32_t msgId, const char *upperModuleName)
{
    if (key == nullptr || upperModuleName == nullptr || keyLen == 0u ||
        strnlen(key, VYRA_OM_CONFIG_KEY_LEN) != keyLen) {
        return VYRA_OM_CONFIG_ERR_INVALID;
    }
    char moduleName[VYRA_OM_CONFIG_MODULE_NAME_LEN];
    {
        std::lock_guard<std::mutex> guard(g_moduleLock);
        ConfigModuleEntry *entry = FindByName(upperModuleName);
        if (entry == nullptr) {
            CFG_LOG_STORM(1, "cant find moduleInfo");
            CFG_LOG_STORM(1, "[ConfigClient] watch failed");
            return VYRA_OM_CONFIG_ERR_TABLE;
        }
        std::memcpy(moduleName, entry->info.name, sizeof(moduleName));
    }
    auto *req = static_cast<ConfigWatchRequest *>(OsMemMalloc(sizeof(ConfigWatchRequest)));
    if (req == nullptr) {
        CFG_LOG_STORM(1, "VyraOmConfigWatchBasic: OsMemMalloc failed");
        return VYRA_OM_CONFIG_ERR_MEM;
    }
    std::memset(req, 0, sizeof(*req));
    int ret = strcpy_s(req->key, sizeof(req->key), key);
    if (ret != 0) {
        CFG_LOG_STORM(1, "VyraOmConfigWatchBasic:failed name, %d", ret);
        (void)OsMemFree(req);
        return VYRA_OM_CONFIG_ERR_TABLE;
    }
    req->keyLen = keyLen;
    ret = strcpy_s(req->moduleName, sizeof(req->moduleName), moduleName);
    if (ret != 0) {
        CFG_LOG_STORM(1, "VyraOmConfigWatchBasic:failed cpy moduleName, %d", ret);
        (void)OsMemFree(req);
        return VYRA_OM_CONFIG_ERR_TABLE;
    }
    req->moduleNameLen = static_cast<uint8_t>(strlen(req->moduleName));

    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    (void)InitMsgBlock(&msg, msgId, req, sizeof(*req));
    TagMsgBlock *resp = nullptr;
    const uint32_t sendRet = OsMsgSynSend(&msg, &resp, ConfigRequestTimeout(msgId));
    (void)OsMemFree(req);
    if (sendRet != 0u) {
        CFG_LOG_STORM(1, "sendMsg failed : %d", static_cast<int>(sendRet));
        return VYRA_OM_CONFIG_ERR_SEND;
    }
    uint32_t result = VYRA_OM_CONFIG_ERR_SEND;
    if (resp == nullptr || resp->data == nullptr || resp->dataLen == 0u) {
        CFG_LOG_STORM(1, "OsMsgSynSend failed : respMsg is NULL");
    } else if (resp->dataLen < sizeof(uint32_t)) {
        result = VYRA_OM_CONFIG_ERR_BAD_REPLY;
    } else {
        std::memcpy(&result, resp->data, sizeof(result));
    }
    if (resp != nullptr) {
        const uint32_t freeRet = OsMsgSynRespFree(resp);
        if (freeRet != 0u) {
            CFG_LOG_STORM(1, "OsMsgSynRespFree failed : %d", static_cast<int>(freeRet));
        }
    }
    return result;
}

namespace {

uint32_t WatchCall(const char *key, uint8_t keyLen, const char *moduleName, uint32_t msgId, const char *callName)
{
    if (moduleName == nullptr) {
        CFG_LOG_STORM(1, "%s:moduleName is null", callName);
        return VYRA_OM_CONFIG_ERR_NULL;
    }
    char name[VYRA_OM_CONFIG_MODULE_NAME_LEN];
    const int ret = ConfigUpperName(moduleName, name);
    if (ret != 0) {
        CFG_LOG_STORM(1, "%s:strcpy failed, %d", callName, ret);
        return VYRA_OM_CONFIG_ERR_INVALID;
    }
    return VyraOmConfigWatchBasic(key, keyLen, msgId, name);
}

} // namespace

extern "C" uint32_t VyraOmConfigWatch(const char *key, uint8_t keyLen, const char *moduleName)
{
    return WatchCall(key, keyLen, moduleName, VYRA_OM_CONFIG_WATCH, "VyraOmConfigWatch");
}

extern "C" uint32_t VyraOmConfigUnwatch(const char *key, uint8_t keyLen, const char *moduleName)
{
    return WatchCall(key, keyLen, moduleName, VYRA_OM_CONFIG_UNWATCH, "VyraOmConfigUnwatch");
}

extern "C" uint32_t VyraOmConfigRegisterChecker(ConfigKeyRecord *keys, uint32_t count, VyraOmConfigCheckFunc checker,
                                                const char *moduleName)
{
    if (keys == nullptr || count == 0u || checker == nullptr || moduleName == nullptr) {
        return VYRA_OM_CONFIG_ERR_NULL;
    }
    char name[VYRA_OM_CONFIG_MODULE_NAME_LEN];
    const int nameRet = ConfigUpperName(moduleName, name);
    if (nameRet != 0) {
        CFG_LOG_STORM(1, "strcpy failed, %d", nameRet);
        return VYRA_OM_CONFIG_ERR_INVALID;
    }
    char procName[VYRA_OM_CONFIG_MODULE_NAME_LEN];
    {
        std::lock_guard<std::mutex> guard(g_moduleLock);
        ConfigModuleEntry *entry = FindByName(name);
        if (entry == nullptr) {
            CFG_LOG_STORM(1, "cant find moduleInfo[%s]", name);
            CFG_LOG_STORM(1, "can not find inited module info");
            return VYRA_OM_CONFIG_ERR_NOT_INIT;
        }
        std::memcpy(procName, entry->info.procName, sizeof(procName));
    }
    const uint64_t total = (static_cast<uint64_t>(count) + 1u) * sizeof(ConfigKeyRecord);
    if (total > UINT32_MAX) {
        return VYRA_OM_CONFIG_ERR_INVALID;
    }
    auto *buf = static_cast<ConfigKeyRecord *>(OsMemMalloc(static_cast<size_t>(total)));
    if (buf == nullptr) {
        CFG_LOG_STORM(1, "VyraOmConfigRegisterChecker: OsMemMalloc failed");
        return VYRA_OM_CONFIG_ERR_MEM;
    }
    std::memset(buf, 0, static_cast<size_t>(total));
    int ret = strcpy_s(buf[0].key, sizeof(buf[0].key), procName);
    if (ret != 0) {
        CFG_LOG_STORM(1, "VyraOmConfigRegisterChecker:failed procName, %d", ret);
        (void)OsMemFree(buf);
        return VYRA_OM_CONFIG_ERR_TABLE;
    }
    buf[0].keyLen = static_cast<uint8_t>(strlen(buf[0].key));
    ret = memcpy_s(&buf[1], static_cast<size_t>(total) - sizeof(ConfigKeyRecord), keys,
                   sizeof(ConfigKeyRecord) * count);
    if (ret != 0) {
        CFG_LOG_STORM(1, "memcpy_s failed %u", static_cast<unsigned>(ret));
        (void)OsMemFree(buf);
        return VYRA_OM_CONFIG_ERR_TABLE;
    }
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    if (InitMsgBlock(&msg, VYRA_OM_CONFIG_REGCHECKER, buf, static_cast<uint32_t>(total)) != 0) {
        (void)OsMemFree(buf);
        return VYRA_OM_CONFIG_ERR_MEM;
    }
    ret = strcpy_s(msg.sendTaskName, sizeof(msg.sendTaskName), kCheckerTask);
    if (ret != 0) {
        CFG_LOG_STORM(1, "strcpy_s:failed ConfigChecker, %d", ret);
        (void)OsMemFree(buf);
        return VYRA_OM_CONFIG_ERR_TABLE;
    }
    const uint32_t startRet = StartTaskThread(kCheckerTask, &g_checkerHandle);
    if (startRet != 0u) {
        if (msg.paramNum == 1u) {
            ConfigReleaseSentBlock(static_cast<const char *>(msg.data));
        }
        (void)OsMemFree(buf);
        return startRet;
    }
    const uint32_t sendRet = OsMsgAsynSend(&msg);
    (void)OsMemFree(buf);
    if (sendRet != 0u) {
        CFG_LOG_STORM(1, "OsMsgAsynSend err, ret = %d.", static_cast<int>(sendRet));
        if (msg.paramNum == 1u) {
            ConfigReleaseSentBlock(static_cast<const char *>(msg.data));
        }
        return VYRA_OM_CONFIG_ERR_SEND;
    }
    std::lock_guard<std::mutex> guard(g_moduleLock);
    ConfigModuleEntry *entry = FindByName(name);
    if (entry == nullptr) {
        // The module was removed while its registration was on the way.
        return VYRA_OM_CONFIG_ERR_NOT_INIT;
    }
    entry->checker = checker;
    return 0;
}

extern "C" void ConfigClientSeamClearModules(void)
{
    std::lock_guard<std::mutex> guard(g_moduleLock);
    std::memset(g_moduleInfoMap, 0, sizeof(g_moduleInfoMap));
}
