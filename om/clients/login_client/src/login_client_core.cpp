// Start, stop, the handshake, the client task with its handler and callbacks, and the
// request transport every operation goes through.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "boundsafe.h"
#include "login_client_internal.h"
#include "vyra_os_mem.h"
#include "vyra_os_thread.h"

namespace {

std::atomic<int32_t> g_connId{-1};
std::atomic<bool> g_threadFlag{false};

// The client task's thread and the thread parked in the bus's main wait are started once per
// process: a stop leaves them (and the subscriptions) in place for a later start.
std::mutex g_startLock;
bool g_taskStarted = false;
bool g_mainWaitStarted = false;

struct CallbackEntry {
    int tid;
    VyraLoginCallback callback;
};
std::mutex g_cbLock;
CallbackEntry g_callbacks[LOGIN_CALLBACK_MAX] = {};

// The task thread reports its registration before it runs the loop.
std::mutex g_regLock;
std::condition_variable g_regCond;
bool g_regDone = false;
uint32_t g_regResult = 0;

bool RegisterCallback(VyraLoginCallback callback)
{
    std::lock_guard<std::mutex> guard(g_cbLock);
    const int tid = OsGetTId();
    for (auto &e : g_callbacks) {
        if (e.callback == callback) {
            e.tid = tid;
            return true;
        }
    }
    for (auto &e : g_callbacks) {
        if (e.callback == nullptr) {
            e.callback = callback;
            e.tid = tid;
            return true;
        }
    }
    return false;
}

void *LoginClientTaskThread(void *)
{
    (void)OsPthreadDetach(OsPthreadSelf());
    const uint32_t ret = OsMsgRegTask(LOGIN_CLIENT_TASK_NAME, LOGIN_CLIENT_TASK_DEPTH, LoginClientMsgHandler);
    if (ret != OS_MSG_OK) {
        LOGIN_LOG_ERR("Cteate LoginClientMsgHandler failed");
    }
    {
        std::lock_guard<std::mutex> guard(g_regLock);
        g_regResult = ret;
        g_regDone = true;
    }
    g_regCond.notify_all();
    if (ret == OS_MSG_OK) {
        (void)OsMsgTaskRoutineByName(LOGIN_CLIENT_TASK_NAME);
    }
    return nullptr;
}

void *LoginClientMainWaitThread(void *)
{
    (void)OsPthreadDetach(OsPthreadSelf());
    (void)OsMsgMain();
    return nullptr;
}

int StartTaskThread()
{
    {
        std::lock_guard<std::mutex> guard(g_regLock);
        g_regDone = false;
    }
    pthread_t tid;
    if (OsPthreadCreate(&tid, nullptr, LoginClientTaskThread, nullptr) != 0) {
        LOGIN_LOG_ERR("OsPthreadCreate fail");
        return LOGIN_ERR_FAIL;
    }
    std::unique_lock<std::mutex> lock(g_regLock);
    g_regCond.wait(lock, [] { return g_regDone; });
    return g_regResult == OS_MSG_OK ? LOGIN_OK : LOGIN_ERR_FAIL;
}

int SubscribeProcessEvents()
{
    OsMsgSubscribeInfo entries[2];
    std::memset(entries, 0, sizeof(entries));
    const uint32_t ids[2] = {OS_MSG_PROC_STARTRESULT, OS_MSG_PROC_EXITRESULT};
    for (int i = 0; i < 2; ++i) {
        entries[i].eventId = ids[i];
        if (strcpy_s(entries[i].pubProcName, sizeof(entries[i].pubProcName), LOGIN_SERVER_PROC_NAME) != EOK ||
            strcpy_s(entries[i].pubTaskName, sizeof(entries[i].pubTaskName), LOGIN_EVENT_TASK_NAME) != EOK ||
            strcpy_s(entries[i].subTaskName, sizeof(entries[i].subTaskName), LOGIN_CLIENT_TASK_NAME) != EOK) {
            return LOGIN_ERR_SECURE_FUNC;
        }
    }
    const uint32_t ret = OsMsgSubscribeEvent(entries, 2u);
    if (ret != OS_MSG_OK) {
        LOGIN_LOG_ERR("OsMsgSubscribeEvent fail ret:0x%x", ret);
        return LOGIN_ERR_FAIL;
    }
    return LOGIN_OK;
}

const char *TaskOf(uint32_t msgId)
{
    return (msgId >= LOGIN_MSG_MULTI_USER_FIRST && msgId <= LOGIN_MSG_MULTI_USER_LAST) ? LOGIN_MULTI_USER_TASK_NAME
                                                                                      : LOGIN_SERVER_TASK_NAME;
}

}  // namespace

extern "C" int VyraLoginInitialize(VyraLoginCallback callback)
{
    LOGIN_LOG_INFO("VyraLoginInitialize");
    if (callback == nullptr) {
        return LOGIN_ERR_PARAM;
    }
    // A full table refuses the new callback rather than silently dropping an older one.
    if (!RegisterCallback(callback)) {
        LOGIN_LOG_ERR("callback table is full");
        return LOGIN_ERR_PARAM;
    }
    const int ret = LoginClientMsgInit();
    if (ret != LOGIN_OK) {
        LOGIN_LOG_ERR("LoginClientMsgInit error");
        return ret;
    }
    return LoginSendInitMsgToServer();
}

extern "C" int VyraLoginUninitialize(void)
{
    const int res = LoginClientSendAsyncMsgToServer(LOGIN_MSG_UNINIT, nullptr);
    g_connId.store(-1);
    g_threadFlag.store(false);
    LOGIN_LOG_INFO("VyraLoginUninitialize res = %d", res);
    return res;
}

extern "C" const char *VyraLoginGetSdkVersion(void)
{
    return LOGIN_SDK_VERSION;
}

extern "C" int LoginClientMsgInit(void)
{
    if (g_connId.load() != -1 || g_threadFlag.load()) {
        LOGIN_LOG_INFO("ThreadCreatedFlag is already existed");
        return LOGIN_OK;
    }
    std::lock_guard<std::mutex> guard(g_startLock);
    if (!g_taskStarted) {
        const int ret = StartTaskThread();
        if (ret != LOGIN_OK) {
            return ret;
        }
        g_taskStarted = true;
    }
    int ret = SubscribeProcessEvents();
    if (ret != LOGIN_OK) {
        return ret;
    }
    if (!g_mainWaitStarted) {
        pthread_t tid;
        if (OsPthreadCreate(&tid, nullptr, LoginClientMainWaitThread, nullptr) != 0) {
            LOGIN_LOG_ERR("OsPthreadCreate fail");
            return LOGIN_ERR_FAIL;
        }
        g_mainWaitStarted = true;
    }
    g_threadFlag.store(true);
    return LOGIN_OK;
}

extern "C" int LoginClientMsgUnInit(void)
{
    std::lock_guard<std::mutex> guard(g_startLock);
    if (g_taskStarted) {
        (void)OsMsgUnregTask(nullptr, 0u, LOGIN_CLIENT_TASK_NAME);
        g_taskStarted = false;
    }
    g_threadFlag.store(false);
    return LOGIN_OK;
}

extern "C" int LoginSendInitMsgToServer(void)
{
    uint32_t ret = 0;
    for (uint32_t attempt = 0; attempt < LOGIN_INIT_ATTEMPTS; ++attempt) {
        if (attempt != 0u) {
            LoginRetryPause(LOGIN_INIT_RETRY_PAUSE_MS);
        }
        TagMsgBlock msg;
        if (VyraLoginWriteSendMsgBlock(&msg, LOGIN_MSG_INIT, nullptr) != LOGIN_OK) {
            break;
        }
        TagMsgBlock *resp = nullptr;
        ret = OsMsgSynSend(&msg, &resp, LoginSyncTimeout());
        if (ret != OS_MSG_OK || resp == nullptr) {
            continue;
        }
        int32_t id = -1;
        const bool hasData = resp->data != nullptr && resp->dataLen >= sizeof(id);
        if (hasData) {
            std::memcpy(&id, resp->data, sizeof(id));
        }
        (void)OsMsgSynRespFree(resp);
        if (!hasData) {
            break;
        }
        g_connId.store(id);
        return LOGIN_OK;
    }
    LOGIN_LOG_ERR("LoginSendInitMsgToServer OsMsgSynSend fail. ret:0x%x", ret);
    return LOGIN_ERR_MSG;
}

extern "C" int VyraLoginWriteSendMsgBlock(TagMsgBlock *msg, uint32_t msgId, const LoginMsgParam *param)
{
    if (msg == nullptr) {
        return LOGIN_ERR_PARAM;
    }
    const int32_t connId = g_connId.load();
    if (msgId != LOGIN_MSG_INIT && connId == -1) {
        return LOGIN_ERR_NOT_CONNECTED;
    }
    if (memset_s(msg, sizeof(*msg), 0, sizeof(*msg)) != EOK) {
        return LOGIN_ERR_SECURE_FUNC;
    }
    (void)strcpy_s(msg->recvProcName, sizeof(msg->recvProcName), LOGIN_SERVER_PROC_NAME);
    (void)strcpy_s(msg->recvTaskName, sizeof(msg->recvTaskName), TaskOf(msgId));
    msg->msgId = msgId;
    msg->sendCpuId = 0u;
    msg->params[0] = static_cast<uint32_t>(connId);
    uint32_t words = 0;
    if (param != nullptr) {
        words = param->paramNum < LOGIN_MAX_SENT_WORDS ? param->paramNum : LOGIN_MAX_SENT_WORDS;
        for (uint32_t i = 0; i < words; ++i) {
            msg->params[i + 1u] = param->params[i];
        }
        msg->data = param->data;
        msg->dataLen = param->data != nullptr ? param->dataLen : 0u;
    }
    msg->paramNum = words + 1u;
    return LOGIN_OK;
}

extern "C" int LoginClientCopySyncMsgRespData(LoginMsgParam *param, const TagMsgBlock *resp)
{
    if (param == nullptr || resp == nullptr) {
        return LOGIN_ERR_PARAM;
    }
    if (resp->data == nullptr || resp->dataLen < LOGIN_REPLY_HEAD_LEN) {
        LOGIN_LOG_ERR("reply too short: %u", resp->dataLen);
        return LOGIN_ERR_MSG;
    }
    uint32_t words[LOGIN_REPLY_HEAD_LEN / sizeof(uint32_t)];
    if (memcpy_s(words, sizeof(words), resp->data, sizeof(words)) != EOK) {
        LOGIN_LOG_ERR("%s %d security function fail: %d\r\n", __func__, __LINE__, 1);
        return LOGIN_ERR_SECURE_FUNC;
    }
    param->paramNum = words[0];
    std::memcpy(param->params, &words[1], sizeof(param->params));
    param->retCode = words[16];
    uint32_t len = words[17];
    const uint32_t avail = resp->dataLen - LOGIN_REPLY_HEAD_LEN;
    if (len > avail) {
        len = avail;
    }
    param->respData = nullptr;
    param->len = 0;
    if (len == 0u) {
        return LOGIN_OK;
    }
    void *copy = OsMemMalloc(len);
    if (copy == nullptr) {
        LOGIN_LOG_ERR("%s %d security function fail: %d\r\n", __func__, __LINE__, 0);
        return LOGIN_ERR_SECURE_FUNC;
    }
    const errno_t e = memcpy_s(copy, len, static_cast<const uint8_t *>(resp->data) + LOGIN_REPLY_HEAD_LEN, len);
    if (e != EOK) {
        LOGIN_LOG_ERR("%s %d security function fail: %d\r\n", __func__, __LINE__, e);
        OsMemFree(copy);
        return LOGIN_ERR_SECURE_FUNC;
    }
    param->respData = copy;
    param->len = len;
    return LOGIN_OK;
}

extern "C" int LoginClientSendSyncMsgToServer(uint32_t msgId, LoginMsgParam *param)
{
    if (param == nullptr) {
        return LOGIN_ERR_PARAM;
    }
    param->respData = nullptr;
    param->len = 0;
    TagMsgBlock msg;
    const int built = VyraLoginWriteSendMsgBlock(&msg, msgId, param);
    if (built != LOGIN_OK) {
        return built;
    }
    TagMsgBlock *resp = nullptr;
    const uint32_t ret = OsMsgSynSend(&msg, &resp, LoginSyncTimeout());
    if (ret != OS_MSG_OK || resp == nullptr) {
        LOGIN_LOG_ERR("OsMsgSynSend ret 0x%x\r\n", ret);
        if (resp != nullptr) {
            (void)OsMsgSynRespFree(resp);
        }
        return LOGIN_ERR_MSG;
    }
    const int copied = LoginClientCopySyncMsgRespData(param, resp);
    (void)OsMsgSynRespFree(resp);
    return copied;
}

extern "C" int LoginClientSendAsyncMsgToServer(uint32_t msgId, const LoginMsgParam *param)
{
    TagMsgBlock msg;
    const int built = VyraLoginWriteSendMsgBlock(&msg, msgId, param);
    if (built != LOGIN_OK) {
        return built;
    }
    const uint32_t ret = OsMsgAsynSend(&msg);
    if (ret != OS_MSG_OK) {
        LOGIN_LOG_ERR("OsMsgAsynSend ret 0x%x\r\n", ret);
        return LOGIN_ERR_MSG;
    }
    return LOGIN_OK;
}

extern "C" void RunCallBackFunc(uint32_t event, void *data)
{
    CallbackEntry snapshot[LOGIN_CALLBACK_MAX];
    {
        std::lock_guard<std::mutex> guard(g_cbLock);
        std::memcpy(snapshot, g_callbacks, sizeof(snapshot));
    }
    for (const auto &e : snapshot) {
        if (e.callback != nullptr) {
            (void)e.callback(event, data);
        }
    }
}

extern "C" int LoginClientMsgHandler(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        return LOGIN_ERR_MSG;
    }
    const uint32_t ownUid = OsGetUId();
    if ((ownUid == 0u || ownUid == 1000u) && msg->uid != 0u && msg->uid != 1000u) {
        LOGIN_LOG_ERR("[LoginClientMsgHandler]Permission deny! Recv uid is invalid, uid: %u.", msg->uid);
        return LOGIN_ERR_PARAM;
    }
    if (msg->dataLen > LOGIN_MAX_RECV_DATA_LEN) {
        LOGIN_LOG_ERR("[LoginClientMsgHandler]msg->dataLen: %u is too big", msg->dataLen);
        return LOGIN_ERR_PARAM;
    }
    if (msg->msgId == OS_MSG_PROC_STARTRESULT) {
        LOGIN_LOG_INFO("OS_MSG_PROC_STARTRESULT");
        uint32_t started = 1u;
        RunCallBackFunc(LOGIN_EVENT_SERVICE_STARTED, &started);
        return LOGIN_OK;
    }
    if (msg->msgId == OS_MSG_PROC_EXITRESULT) {
        LOGIN_LOG_INFO("OS_MSG_PROC_EXITRESULT");
        g_connId.store(-1);
        RunCallBackFunc(LOGIN_EVENT_SERVICE_EXITED, nullptr);
        return LOGIN_OK;
    }
    if (msg->msgType == OS_MSG_TYPE_SYN && msg->msgId == LOGIN_MSG_UNINIT) {
        const int32_t id = g_connId.load();
        (void)OsMsgSynSendResp(msg, &id, sizeof(id));
        return LOGIN_OK;
    }
    if (msg->msgType == OS_MSG_TYPE_ASYN && msg->msgId == LOGIN_MSG_NOTIFY) {
        RunCallBackFunc(msg->params[0], msg->data);
    }
    return LOGIN_OK;
}

extern "C" uint32_t ChangeCloudTypeToServerType(uint32_t cloudType)
{
    switch (cloudType) {
        case 0u:
            return 2u;
        case 1u:
            return 1u;
        case 2u:
            return 5u;
        default:
            return 6u;
    }
}

extern "C" void LoginClientSeamClearCallbacks(void)
{
    std::lock_guard<std::mutex> guard(g_cbLock);
    std::memset(g_callbacks, 0, sizeof(g_callbacks));
}

extern "C" int32_t LoginClientSeamConnectionId(void)
{
    return g_connId.load();
}

extern "C" void LoginClientSeamSetConnectionId(int32_t id)
{
    g_connId.store(id);
}
