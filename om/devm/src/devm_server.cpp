#include <stdio.h>
#include <string.h>

#include <atomic>

#include "devm_items.h"
#include "devm_server_internal.h"
#include "vyra_om_devm_server.h"
#include "vyra_om_inspect_client.h"

namespace {

std::atomic<VyraOmLogTap> g_logTap{nullptr};

void ProcMsgDevmOpsHandleTouchSceernUsb(TagMsgBlock *msg)
{
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "[DevmServer]server start ProcMsgDevmOpsHandleTouchSceernUsb");
    const uint32_t zero = 0u;
    if (OsMsgSynSendResp(msg, &zero, sizeof(zero)) != OS_MSG_OK) {
        DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "[DevmServer]send WifiConnectAp resp fail.");
    }
}

// Taken and left unanswered: its sender waits for its own time-out.
void ProcMsgIgnored(TagMsgBlock *) {}

struct Route {
    uint32_t id;
    void (*handler)(TagMsgBlock *msg);
};

const Route kRoutes[] = {
    {DEVM_SRV_MSG_TOUCH_SCREEN_USB, ProcMsgDevmOpsHandleTouchSceernUsb},
    {DEVM_SRV_MSG_IGNORED, ProcMsgIgnored},
};

OsTaskInfo g_tasks[] = {
    {DEVM_SRV_TASK_NAME, 0, 0u, DEVM_SRV_TASK_DEPTH, DevmServer, DevmSrvMsgThread},
};

InspectItemInfo MakeItem(const char *name, InspectItemHandler handler)
{
    InspectItemInfo item;
    memset(&item, 0, sizeof(item));
    (void)snprintf(item.itemName, sizeof(item.itemName), "%s", name);
    item.handler = handler;
    item.timeout = DEVM_SRV_ITEM_TIMEOUT_MS;
    return item;
}

const InspectItemInfo g_items[DEVM_SRV_ITEM_COUNT] = {
    MakeItem("devm_device_model_ft", DiagnoseDeviceModel),
    MakeItem("devm_system_version_ft", DiagnoseSystemVersion),
    MakeItem("devm_nic_info_ft", DiagnoseNetworkInterfaceCard),
    MakeItem("devm_gpu_model_ft", DiagnoseGpu),
    MakeItem("devm_local_ip_ft", DiagnoseLocalIp),
    MakeItem("devm_p2p_wl_adap_ft", DiagnoseP2pWirelessAdapter),
    MakeItem("devm_p2p_wl_adap_compat_ft", DiagnoseP2pAdapter),
    MakeItem("devm_p2p_wifi_state_ft", DiagnoseWifiState),
};

// Platform start-up work before the task serves: nothing on this platform.
int DevmPlatformStartup() { return 0; }

}  // namespace

extern "C" void DevmServerSetLogTapForTest(VyraOmLogTap tap) { g_logTap.store(tap); }
VyraOmLogTap DevmServerLogTap() { return g_logTap.load(); }

const InspectItemInfo *DevmInspectItems() { return g_items; }

extern "C" int DevmServer(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "[DevmServer]msg is NULL");
        return 3;
    }
    for (const Route &r : kRoutes) {
        if (r.id == msg->msgId) {
            r.handler(msg);
            return 0;
        }
    }
    DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "[DevmServer]recv msg id:0x%x is not found.", msg->msgId);
    return 1;
}

extern "C" void DevmRegInspect(void)
{
    int ret = VyraOmInspectClientInit(DEVM_SRV_INSPECT_CLIENT, static_cast<uint32_t>(strlen(DEVM_SRV_INSPECT_CLIENT)));
    if (ret != 0) {
        DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "[DevmRegInspect] InspectClientInit error, errorID = %d", ret);
        return;
    }
    ret = VyraOmInspectRegHandler(g_items, DEVM_SRV_ITEM_COUNT);
    if (ret != 0) {
        DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "[DevmRegInspect] InspectRegHandler error, errorID = %d", ret);
        return;
    }
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "[DevmRegInspect] Reg Inspect success!");
}

extern "C" int DevmSrvMsgThread(OsTaskInfo *self)
{
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "[DevmServer]DevmSrvMsgThread enter.");
    DevmRegInspect();
    (void)DevmPlatformStartup();
    (void)OsMsgTaskRoutineByName(self != nullptr ? self->name : DEVM_SRV_TASK_NAME);
    return 0;
}

extern "C" int VyraDevmTaskMain(OsTaskInfo *)
{
    printf("Devm thread init in\n");
    (void)fflush(stdout);
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "[DevmServer]StartDevmProcess");
    (void)OsTaskRun(DEVM_SRV_PROC_NAME, g_tasks, static_cast<int32_t>(sizeof(g_tasks) / sizeof(g_tasks[0])));
    return 0;
}
