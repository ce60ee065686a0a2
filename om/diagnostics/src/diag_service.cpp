// The service's process, its three tasks and their message handlers.
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "diag_internal.h"
#include "vyra_om_config_client.h"
#include "vyra_om_devm_client.h"
#include "vyra_om_diagnostics_server.h"
#include "vyra_om_inspect_client.h"
#include "vyra_os_signal.h"
#include "vyra_os_timer.h"
#include "vyra_socket.h"

namespace {

std::atomic<VyraOmLogTap> g_logTap{nullptr};
std::atomic<void (*)(uint32_t)> g_sleeper{nullptr};

OsTaskInfo g_tasks[] = {
    {DIAG_MAIN_TASK_NAME, 0, 0u, DIAG_TASK_DEPTH, nullptr, VyraOmDiagTaskEntry},
    {DIAG_NETD_TASK_NAME, 0, 0u, DIAG_TASK_DEPTH, DiagNetdMsgProc, DiagNetdThread},
    {DIAG_DIAGNOSIS_TASK_NAME, 0, 0u, DIAG_TASK_DEPTH, DiagnosisMsgProc, DiagnosisThread},
};

void OsMsgLog(uint32_t level, const char *text)
{
    DIAG_LOG(DIAG_SRV_LOG_ERROR, "[OsMsg][%d] %s", static_cast<int>(level), text != nullptr ? text : "");
}

struct Route {
    uint32_t id;
    void (*handler)(TagMsgBlock *msg);
};

const Route kDiagnosisRoutes[] = {
    {DIAG_MSG_START_LOCAL, ProcMsgLocalDiag},
    {DIAG_MSG_STOP_LOCAL, ProcMsgStopLocalDiag},
    {DIAG_MSG_ITEM_LIST, ProcMsgGetLocalDiagItemList},
};

}  // namespace

extern "C" void DiagServerSetLogTapForTest(VyraOmLogTap tap) { g_logTap.store(tap); }
extern "C" void DiagServerSetSleepForTest(void (*sleeper)(uint32_t ms)) { g_sleeper.store(sleeper); }
VyraOmLogTap DiagServerLogTap() { return g_logTap.load(); }

void DiagSleep(uint32_t ms)
{
    void (*sleeper)(uint32_t) = g_sleeper.load();
    if (sleeper != nullptr) {
        sleeper(ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

extern "C" int DiagNetdMsgProc(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "NetdMsg is NULL");
        return 2;
    }
    DIAG_LOG(DIAG_SRV_LOG_INFO, "recv netd msg id:0x%x from %.16s", msg->msgId, msg->sendProcName);
    if (msg->msgId == DIAG_MSG_NET_DIAG) {
        DiagPingHandle(msg);
        return 0;
    }
    DIAG_LOG(DIAG_SRV_LOG_ERROR, "recv netd msg id:0x%x is not found.", msg->msgId);
    return 1;
}

extern "C" int DiagnosisMsgProc(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "msg is NULL");
        return 2;
    }
    DIAG_LOG(DIAG_SRV_LOG_INFO, "recv diagnosis msg id:0x%x from %.16s", msg->msgId, msg->sendProcName);
    for (const Route &r : kDiagnosisRoutes) {
        if (r.id == msg->msgId) {
            r.handler(msg);
            return 0;
        }
    }
    DIAG_LOG(DIAG_SRV_LOG_ERROR, "recv diagnosis msg id:0x%x is not found.", msg->msgId);
    return 1;
}

extern "C" int VyraOmDiagTaskEntry(OsTaskInfo *)
{
    uint32_t ret = VyraOmLogClientInit("om_diagnostics", 14u);
    if (ret == 0u) {
        DIAG_LOG(DIAG_SRV_LOG_INFO, "[VyraOmDiagTaskEntry] init log success");
    } else {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "[VyraOmDiagTaskEntry] init log error, ret:%d", static_cast<int>(ret));
    }
    (void)VyraOmLogSetDebugLogLevel(3u);
    DIAG_LOG(DIAG_SRV_LOG_INFO, "[VyraOmDiagTaskEntry] start... ");
    int r = VyraOmInspectClientInit(DIAG_INSPECT_CLIENT_NAME, 15u);
    if (r != 0) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "[VyraOmDiagTaskEntry]inti inspect client error, ret:%d", r);
        return 0;
    }
    ret = VyraOmConfigInit(0u, "om_diagnostics", DIAG_CONFIG_MODULE);
    if (ret != 0u) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "[VyraOmDiagTaskEntry]inti config client error, ret:%d", static_cast<int>(ret));
        return 0;
    }
    r = VyraOmDevmClientInit("om_diagnostics", 0u);
    if (r != 0) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "[VyraOmDiagTaskEntry]inti devm client error, ret:%d", r);
        return 0;
    }
    (void)VyraOmInspectNotifyCallback(InspectModuleCallBack);
    DiagInitConfig();
    const int sock = KSOP_InitSocket();
    DIAG_LOG(DIAG_SRV_LOG_INFO, "[VyraOmDiagTaskEntry] DiagInitSocket ret = %u ", static_cast<unsigned>(sock));
    return 0;
}

extern "C" int DiagNetdThread(OsTaskInfo *self)
{
    DiagPingInitSlots();
    DIAG_LOG(DIAG_SRV_LOG_INFO, "Devm Netd thread is start.");
    (void)KSOP_InitSocket();
    return static_cast<int>(OsMsgTaskRoutineByName(self != nullptr ? self->name : DIAG_NETD_TASK_NAME));
}

extern "C" int DiagnosisThread(OsTaskInfo *self)
{
    DIAG_LOG(DIAG_SRV_LOG_INFO, "diagnosis thread is start.");
    return static_cast<int>(OsMsgTaskRoutineByName(self != nullptr ? self->name : DIAG_DIAGNOSIS_TASK_NAME));
}

extern "C" int VyraDiagTaskMain(OsTaskInfo *)
{
    printf("Diag thread init in\n");
    OsSigSet set;
    int ret = OsSigEmptySet(&set);
    if (ret != 0) {
        printf("SigEmptySet fail:%d\n", ret);
    } else if ((ret = OsSigAddSet(&set, 18)) != 0 || (ret = OsSigAddSet(&set, 16)) != 0) {
        printf("OsSigAddSet fail:%d\n", ret);
    } else if ((ret = OsPthreadSigmask(0, &set, nullptr)) != 0) {
        printf("OsPthreadSigmask fail:%d\n", ret);
    } else if ((ret = OsTmrManagerInit(1, 0, 0)) != 0 && ret != OS_TMR_ALREADY_INIT) {
        printf("diag timer init failed %d\n", ret);
    } else {
        printf("diag timer start success\n");
    }
    (void)fflush(stdout);
    DIAG_LOG(DIAG_SRV_LOG_INFO, "main in");
    OsMsgRegLogFunc(OsMsgLog);
    uint32_t r = OsTaskRun(DIAG_SERVER_PROC_NAME, g_tasks, static_cast<int32_t>(sizeof(g_tasks) / sizeof(g_tasks[0])));
    if (r != 0u) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "[main]OsTaskRun error, ret:%d", static_cast<int>(r));
    }
    r = OsCreateServiceNotify("omdiagnostics", 1u);
    if (r != 0u) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "OsCreateServiceNotify fail ret=%d", static_cast<int>(r));
    }
    return 0;
}
