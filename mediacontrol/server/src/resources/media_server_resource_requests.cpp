// The requests about other processes: their start and exit notices, the heartbeats of client
// processes, the peer server's sync codes, and the registration of the server with the process
// monitor.
#include <atomic>
#include <cstring>

#include "media_init_module.h"
#include "media_platform.h"
#include "media_resource_manager.h"
#include "media_server_internal.h"
#include "media_server_resource.h"
#include "vyra_os_monitor.h"
#include "vyra_os_thread.h"

namespace {

const char *const kFile = "media_server_msg_resource";
const char *const kKeepAliveFile = "KeepAliveManager";
const char *const kHeartTaskName = "MediaCtlHeart";
const char *const kServerProcName = "RedarOdeDivOra";
const char *const kServerTaskName = "MediaCtlSrvTask";

std::atomic<bool> g_monitorRunning{true};
std::atomic<uint32_t> g_monitorHeartbeat{1};

bool NameIs(const char (&field)[OS_MSG_NAME_LEN], const char *name)
{
    return strncmp(field, name, OS_MSG_NAME_LEN) == 0;
}

void *MonitorLoop(void *)
{
    (void)OsPthreadDetach(OsPthreadSelf());
    (void)OsPthreadSetName("MonitorMediaControl");
    while (g_monitorRunning.load()) {
        (void)OsMonitorProActivate(kServerProcName);
        uint32_t seconds = g_monitorHeartbeat.load();
        if (seconds != 0) {
            MediaSrvSleepMs(seconds * 1000u);
        }
    }
    return nullptr;
}

} // namespace

int MediaSrvAppStartHandler(TagMsgBlock *msg)
{
    if (!MediaSrvCheckMsgData(msg, PROC_START)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvAppStartHandler", kFile, "msg data check failed!");
        int32_t failed = -1;
        // A posted notice has nobody waiting for the answer.
        if (msg != nullptr && msg->msgType == 1 && OsMsgSynSendResp(msg, &failed, sizeof(failed)) != 0) {
            MEDIA_SRV_LOG(ERROR, "MediaSrvAppStartHandler", kFile, "resp failed:%#x!", msg->msgId);
        }
        return -1;
    }
    int32_t result = OnProcStartEvent(msg);
    if (msg->msgType == 1) {
        (void)OsMsgSynSendResp(msg, &result, sizeof(result));
    }
    return 0;
}

int MediaSrvAppQuitHandler(TagMsgBlock *msg)
{
    if (!MediaSrvCheckMsgData(msg, PROC_EXIT)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvAppQuitHandler", kFile, "msg data check failed!");
        return -1;
    }
    int ret = OnProcExitEvent(msg);
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvAppQuitHandler", kFile, "OnProcExitEvent error: %d", ret);
    }
    return ret;
}

int MediaSrvServiceStateSyncHandler(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvServiceStateSyncHandler", kFile, "service state sync msg is null!");
        return -1;
    }
    // Delivered through the transport, the receiver carries the name of the bus it reached.
    if (!MediaSrvIsOwnProcName(msg->recvProcName)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvServiceStateSyncHandler", kFile, "service state recvProcName:%.16s error!",
                      msg->recvProcName);
        return -1;
    }
    if (!NameIs(msg->recvTaskName, kServerTaskName)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvServiceStateSyncHandler", kFile, "task:%.16s failed!", msg->recvTaskName);
        return -1;
    }
    (void)OnProcSyncEvent(msg);
    return 0;
}

void ResourceImpl::RegOsMonitor(int timeoutMs, int heartbeatSeconds)
{
    g_monitorHeartbeat.store(static_cast<uint32_t>(heartbeatSeconds));
    OsMonitorProInfo info;
    std::memset(&info, 0, sizeof(info));
    std::strncpy(info.procName, kServerProcName, sizeof(info.procName) - 1);
    info.timeoutMs = static_cast<uint32_t>(timeoutMs);
    (void)OsMonitorProReg(&info);
    pthread_t thread;
    int ret = OsPthreadCreate(&thread, nullptr, MonitorLoop, nullptr);
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, "Register", kFile, "[OsPthreadCreate]reg Os monitor failed:%#x!",
                      static_cast<unsigned>(ret));
    } else {
        MEDIA_SRV_LOG(INFO, "Register", kFile, "Reg os monitor suceed! timeout %ums heartBeat %us",
                      static_cast<unsigned>(timeoutMs), static_cast<unsigned>(heartbeatSeconds));
    }
    RegisterVideoExitCallback(OnVideoProxyExit);
}

int MediaSrvKeepAliveHandler(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvKeepAliveHandler", kKeepAliveFile, "keep alive msg is null!");
        return -1;
    }
    if (!MediaPlatformCheckProcName(msg->recvProcName, MEDIA_CTL_SRV_PROC_NAME)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvKeepAliveHandler", kKeepAliveFile, "heart recvProcName:%.16s error!",
                      msg->recvProcName);
        return -1;
    }
    char expected[OS_MSG_NAME_LEN] = {};
    std::memcpy(expected, kHeartTaskName, std::strlen(kHeartTaskName));
    if (std::memcmp(msg->recvTaskName, expected, OS_MSG_NAME_LEN) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvKeepAliveHandler", kKeepAliveFile, "task:%.16s failed!", msg->recvTaskName);
        return -1;
    }
    char name[OS_MSG_NAME_LEN + 1] = {};
    std::memcpy(name, msg->sendProcName, OS_MSG_NAME_LEN);
    KeepAliveManager::GetInstance().KeepAlive({msg->pid, name});
    return 0;
}
