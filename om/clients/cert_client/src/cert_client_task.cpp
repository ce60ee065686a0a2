// The client task: start, the event subscription thread, the event handler and the callback
// table, plus the process name, the library's log output and the broadcast of events.
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <cstring>
#include <string.h>

#include <atomic>

#include "boundsafe.h"
#include "cert_client_internal.h"
#include "vyra_om_log_client.h"
#include "vyra_os_lock.h"
#include "vyra_os_thread.h"

namespace {

std::atomic<CertLogSink> g_logSink{nullptr};

OsMutex g_initLock = OS_MUTEX_INITIALIZER;
bool g_started = false;

// Written by the start under its lock, read by the shared-block requests.
OsMutex g_nameLock = OS_MUTEX_INITIALIZER;
char g_procName[CERT_PROC_NAME_MAX + 1] = {0};

// Registration and delivery may run on different threads: the table is guarded, and the
// handler calls a snapshot so that a callback may register another without deadlock.
OsMutex g_cbLock = OS_MUTEX_INITIALIZER;
CertNotifyCallback g_callbacks[CERT_CALLBACK_MAX] = {nullptr};
uint32_t g_cbCount = 0;

class MutexGuard {
public:
    explicit MutexGuard(OsMutex *m) : m_(m) { (void)OsMutexLock(m_); }
    ~MutexGuard() { (void)OsMutexUnLock(m_); }
    MutexGuard(const MutexGuard &) = delete;
    MutexGuard &operator=(const MutexGuard &) = delete;

private:
    OsMutex *m_;
};

uint32_t ConstructSubscribeEvent(uint32_t eventId, OsMsgSubscribeInfo *entry)
{
    std::memset(entry, 0, sizeof(*entry));
    entry->eventId = eventId;
    entry->pubCpuId = 0;
    errno_t err = strcpy_s(entry->pubProcName, sizeof(entry->pubProcName), CERT_SERVER_PROC_NAME);
    if (err == EOK) {
        err = strcpy_s(entry->pubTaskName, sizeof(entry->pubTaskName), CERT_SERVER_MAIN_TASK);
    }
    if (err == EOK) {
        err = strcpy_s(entry->subTaskName, sizeof(entry->subTaskName), CERT_CLIENT_TASK_NAME);
    }
    if (err != EOK) {
        CERT_LOG(CERT_LOG_ERROR, "secure func failed, err = %d!", err);
        return 1u;
    }
    return 0u;
}

void *CertClientThread(void *arg)
{
    const char *taskName = static_cast<const char *>(arg);
    int ret = OsPthreadDetach(OsPthreadSelf());
    if (ret != 0) {
        CERT_LOG(CERT_LOG_ERROR, "OsPthreadDetach failed: %d", ret);
    }
    bool allSubscribed = true;
    for (uint32_t id = 0; id < CERT_EVENT_NUM; ++id) {
        OsMsgSubscribeInfo entry;
        uint32_t rc = ConstructSubscribeEvent(id, &entry);
        if (rc != 0u) {
            CERT_LOG(CERT_LOG_ERROR, "CertConstructSubscribeEvent fail!");
        } else {
            CERT_LOG(CERT_LOG_INFO, "subscrie msgID: %u", id);
            rc = OsMsgSubscribeEvent(&entry, 1);
        }
        if (rc != 0u) {
            CERT_LOG(CERT_LOG_ERROR, "subscrie msgID: %u fail, ret: %u", id, rc);
            allSubscribed = false;
            break;
        }
    }
    if (allSubscribed) {
        CERT_LOG(CERT_LOG_INFO, "Subscrie all msg succ");
    }
    (void)OsMsgTaskRoutineByName(taskName);
    return nullptr;
}

uint32_t ParamWord(const TagMsgBlock *msg, uint32_t index)
{
    return msg->paramNum > index ? msg->params[index] : 0u;
}

uint32_t DataWord(const TagMsgBlock *msg, uint32_t index)
{
    uint32_t v = 0;
    if (msg->data != nullptr && msg->dataLen >= (index + 1u) * sizeof(uint32_t)) {
        std::memcpy(&v, static_cast<const uint8_t *>(msg->data) + index * sizeof(uint32_t), sizeof(v));
    }
    return v;
}

} // namespace

namespace cert {

VyraOmLogTap LogTap()
{
    return g_logSink.load();
}

void Wipe(void *p, size_t len)
{
    if (p != nullptr && len != 0u) {
        explicit_bzero(p, len);
    }
}

} // namespace cert

extern "C" {

uint32_t VyraOmCertSetProcessName(const char *name)
{
    if (name == nullptr || strnlen(name, CERT_PROC_NAME_MAX + 1u) > CERT_PROC_NAME_MAX) {
        CERT_LOG(CERT_LOG_ERROR, "set process name err");
        return 1u;
    }
    MutexGuard g(&g_nameLock);
    if (strcpy_s(g_procName, sizeof(g_procName), name) != EOK) {
        return 1u;
    }
    return 0u;
}

uint32_t VyraOmCertGetShmReqName(const char *prefix, char *out, uint32_t outSize)
{
    if (prefix == nullptr || out == nullptr || outSize == 0u) {
        CERT_LOG(CERT_LOG_ERROR, "create shmReqName fail: err input %u", outSize);
        return 1u;
    }
    int n;
    {
        MutexGuard g(&g_nameLock);
        n = snprintf_s(out, outSize, outSize - 1u, "%s%s", prefix, g_procName);
    }
    if (n < 0) {
        CERT_LOG(CERT_LOG_ERROR, "create shmReqName fail: %d, in:%s|%u", n, prefix, outSize);
        out[0] = '\0';
        return 1u;
    }
    CERT_LOG(CERT_LOG_INFO, "create shmReqName success: %d|%s|%u", n, out, outSize);
    return 0u;
}

uint32_t VyraOmCertClientInit(const char *procName)
{
    MutexGuard g(&g_initLock);
    CERT_LOG(CERT_LOG_INFO, "Init begin");
    if (g_started) {
        CERT_LOG(CERT_LOG_INFO, "already inited");
        return 0u;
    }
    if (VyraOmCertSetProcessName(procName) != 0u) {
        CERT_LOG(CERT_LOG_ERROR, "set process name fail");
        return 1u;
    }
    uint32_t ret = OsMsgRegTask(CERT_CLIENT_TASK_NAME, CERT_CLIENT_QUEUE_DEPTH, CertClientMsgHandler);
    if (ret != OS_MSG_OK) {
        CERT_LOG(CERT_LOG_ERROR, "OsMsgRegTask failed : 0x%x", ret);
        return 1u;
    }
    static char taskName[] = CERT_CLIENT_TASK_NAME;
    pthread_t thread;
    int rc = OsPthreadCreate(&thread, nullptr, CertClientThread, taskName);
    if (rc != 0) {
        CERT_LOG(CERT_LOG_ERROR, "OsPthreadCreate failed: %d", rc);
        (void)OsMsgUnregTask(nullptr, 0, CERT_CLIENT_TASK_NAME);
        return 1u;
    }
    g_started = true;
    CERT_LOG(CERT_LOG_INFO, "Init success");
    return 0u;
}

void VyraOmCertClientUnInit(void)
{
}

void VyraOmCertNotifyCallback(CertNotifyCallback callback)
{
    CERT_LOG(CERT_LOG_INFO, "register cert call back");
    MutexGuard g(&g_cbLock);
    if (callback == nullptr || g_cbCount >= CERT_CALLBACK_MAX) {
        CERT_LOG(CERT_LOG_ERROR, "register cert call back failed");
        return;
    }
    g_callbacks[g_cbCount++] = callback;
}

int CertClientMsgHandler(TagMsgBlock *msg)
{
    CERT_LOG(CERT_LOG_DEBUG, "[certClient]Recv MsgId");
    if (msg == nullptr) {
        CERT_LOG(CERT_LOG_ERROR, "cert rcv msg is null");
        return 1;
    }
    if (msg->uid != 0u && msg->uid != 1000u) {
        CERT_LOG(CERT_LOG_ERROR, "cert rcv msg uid err %u", msg->uid);
        return 1;
    }
    CERT_LOG(CERT_LOG_DEBUG, "[certClient]Recv MsgId: %u to do", msg->msgId);
    CertNotifyCallback snapshot[CERT_CALLBACK_MAX];
    uint32_t count;
    {
        MutexGuard g(&g_cbLock);
        count = g_cbCount;
        std::memcpy(snapshot, g_callbacks, sizeof(snapshot));
    }
    if (count == 0u) {
        CERT_LOG(CERT_LOG_WARN, "Recv MsgId %u to do but g_notifyHandler is NULL", msg->msgId);
        return 0;
    }
    if (msg->msgId >= CERT_EVENT_NUM) {
        CERT_LOG(CERT_LOG_ERROR, "cbMsgID invalid, msgid: %u", msg->msgId);
        return 1;
    }
    uint32_t value1;
    uint32_t value2;
    switch (msg->msgId) {
        case CERT_EVENT_SRV_CHANGED:
        case CERT_EVENT_CA_CHANGED:
        case CERT_EVENT_CRL_CHANGED:
            value1 = DataWord(msg, 0);
            value2 = ParamWord(msg, 1);
            break;
        case CERT_EVENT_OVERDUE:
            if (msg->data == nullptr || msg->dataLen < CERT_EVENT_OVERDUE_DATA_LEN) {
                CERT_LOG(CERT_LOG_ERROR, "cbMsgID %u, msgDataErr:%u, need:%u", msg->msgId,
                         msg->data != nullptr ? msg->dataLen : 0u, CERT_EVENT_OVERDUE_DATA_LEN);
                return 1;
            }
            value1 = DataWord(msg, 0);
            value2 = DataWord(msg, 1);
            break;
        default:
            value1 = ParamWord(msg, 0);
            value2 = ParamWord(msg, 1);
            break;
    }
    for (uint32_t i = 0; i < count; ++i) {
        snapshot[i](msg->msgId, value1, value2, msg->data);
    }
    return 0;
}

uint32_t CertBroadcastEvent(uint32_t eventId, const void *data, uint32_t dataLen)
{
    OsMsgBroadcastInfo info;
    std::memset(&info, 0, sizeof(info));
    if (strcpy_s(info.srcTaskName, sizeof(info.srcTaskName), CERT_SERVER_MAIN_TASK) != EOK) {
        CERT_LOG(CERT_LOG_ERROR, "cpy task name error");
    }
    info.eventId = eventId;
    info.dataLen = static_cast<int32_t>(dataLen);
    info.data = data;
    return OsMsgBroadcastEvent(&info, 1);
}

void CertSeamSetLogSink(CertLogSink sink)
{
    g_logSink.store(sink);
}

void CertSeamResetCallbacks(void)
{
    MutexGuard g(&g_cbLock);
    std::memset(g_callbacks, 0, sizeof(g_callbacks));
    g_cbCount = 0;
}

uint32_t CertSeamStarted(void)
{
    MutexGuard g(&g_initLock);
    return g_started ? 1u : 0u;
}

uint32_t CertSeamCallbackCount(void)
{
    MutexGuard g(&g_cbLock);
    return g_cbCount;
}

} // extern "C"
