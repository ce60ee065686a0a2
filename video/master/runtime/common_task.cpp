// Task COMMON: the private logs, the debug-shell registration and the process-monitor
// heartbeat on side threads of their own, and what the service does when an O&M process
// starts or the media-control process exits.
#include <pthread.h>

#include <atomic>
#include <cstring>

#include "vyra_om_log_client.h"
#include "vyra_os_monitor.h"
#include "video_master_internal.h"
#include "video_neighbours.h"
#include "video_service_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_config.h"
#include "vyra_video_debug_cmd.h"
#include "vyra_video_device_info.h"
#include "vyra_video_osvideo.h"
#include "vyra_video_switch.h"
#include "vyra_video_vio.h"

namespace {

constexpr uint32_t kTermCommonSsh = 100u;
constexpr uint32_t kOsKindShortMonitor = 9u;

// A test's terminal type and OS kind in place of the device manager's (when set).
std::atomic<bool> g_vdmOverride{false};
std::atomic<uint32_t> g_vdmTerminalType{0u};
std::atomic<uint32_t> g_vdmSystemOs{0u};

std::atomic<VideoServiceThreadStartFn> g_threadStart{nullptr};

using SideBody = int (*)();

struct SideThread {
    const char *name;
    SideBody body;
};

void *RunSide(void *arg)
{
    const auto *side = static_cast<const SideThread *>(arg);
    (void)pthread_setname_np(pthread_self(), side->name);
    (void)side->body();
    return nullptr;
}

const SideThread kLogThread{"VIDEO_LOG_THREAD", RunPrivateLogThread};
const SideThread kSshThread{"VIDEO_SSH_THREAD", RunRegisterSshThread};
const SideThread kOsThread{"VIDEO_OS_THREAD", RunProcessMonitorThread};

// Starts a detached side thread; 0 or the creation's error.
int StartSide(const SideThread &side)
{
    VideoServiceThreadStartFn seam = g_threadStart.load();
    if (seam != nullptr) {
        return seam(side.name);
    }
    pthread_attr_t attr;
    (void)pthread_attr_init(&attr);
    (void)pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, RunSide, const_cast<SideThread *>(&side));
    (void)pthread_attr_destroy(&attr);
    return rc;
}

bool TermTypeInSlaveRange(uint32_t t)
{
    return t >= 16u && t <= 23u;
}

void FillEvent(OsMsgSubscribeInfo *e, uint32_t eventId, const char *publisher)
{
    std::memset(e, 0, sizeof *e);
    e->eventId = eventId;
    std::strncpy(e->pubProcName, publisher, OS_MSG_NAME_LEN - 1u);
    std::strncpy(e->pubTaskName, publisher, OS_MSG_NAME_LEN - 1u);
    std::strncpy(e->subTaskName, "COMMON", OS_MSG_NAME_LEN - 1u);
}

// A sender name is printed only when it ends within its field before any CR or LF.
bool PrintableName(const char *field)
{
    for (uint32_t i = 0u; i < OS_MSG_NAME_LEN; ++i) {
        if (field[i] == '\0') {
            return true;
        }
        if (field[i] == '\r' || field[i] == '\n') {
            return false;
        }
    }
    return false;
}

bool SenderIs(const TagMsgBlock *msg, const char *name)
{
    return std::strncmp(msg->sendProcName, name, OS_MSG_NAME_LEN) == 0;
}

}  // namespace

VideoServiceThreadStartFn VideoServiceSeamSetThreadStart(VideoServiceThreadStartFn fn)
{
    return g_threadStart.exchange(fn);
}

uint32_t VideoServiceVdmTerminalType()
{
    return g_vdmOverride.load() ? g_vdmTerminalType.load() : VyraVideoVdmGetTerminalType();
}

uint32_t VideoServiceVdmSystemOs()
{
    return g_vdmOverride.load() ? g_vdmSystemOs.load() : VideoVdmGetSystemOs();
}

void VideoServiceSeamSetVdmTerminal(uint32_t terminalType, uint32_t systemOs)
{
    g_vdmTerminalType.store(terminalType);
    g_vdmSystemOs.store(systemOs);
    g_vdmOverride.store(true);
}

int VyraVideoGetNeedInitSshFlag(void)
{
    uint32_t t = VyraVideoGetTermType();
    return (t == kTermCommonSsh || (t >= 15u && t <= 23u)) ? 1 : 0;
}

int VyraVideoGetOmSshCpuId(void)
{
    return TermTypeInSlaveRange(VyraVideoGetTermType()) ? 2 : 1;
}

int RunPrivateLogThread(void)
{
    while (JbxvLogInit("V") != 0u) {
        VideoServiceSleepMs(1000u);
    }
    for (;;) {
        (void)VyraVideoPrivateLogInit("Video.log", VYRA_VIDEO_PRIVATE_LOG_VIDEO);
        if (VyraVideoPrivateLogInit("VideoDot.log", VYRA_VIDEO_PRIVATE_LOG_DOT) == 0u) {
            break;
        }
        JBXV_Print("JBXV", "init private log fail");
        VideoServiceSleepMs(1000u);
    }
    JBXV_Print("JBXV", "init private log ok");
    return 0;
}

int RunRegisterSshThread(void)
{
    if (VyraVideoGetNeedInitSshFlag() != 0) {
        VyraVideoLogInitSshFuns();
        uint32_t cpu = IsOrrin3w() ? VyraVideoGetCpuId() : static_cast<uint32_t>(VyraVideoGetOmSshCpuId());
        if (VyraVideoLogSshInit("Video", cpu) != 0) {
            JBXV_Print("JBXV", "VyraVideoLogSshInit fail");
            return 0;
        }
        JbxvSshServerStart();
        VyraVideoRegDebugFunToOm();
    }
    JBXV_Print("JBXV", "VyraVideoLogSshInit ok");
    return 0;
}

void VyraVideoRegDebugFunToOm(void)
{
    JBXV_RegDebugFun();
    OSV_RegDebugFun();
    VIO_RegDebugFun();
    if (!TermTypeInSlaveRange(VyraVideoGetTermType())) {
        SwhvDebugRegister();
    }
}

int RunProcessMonitorThread(void)
{
    uint32_t pauseMs = VideoServiceVdmSystemOs() == kOsKindShortMonitor ? 2000u : 1000u;
    for (;;) {
        (void)OsMonitorProActivate(VYRA_VIDEO_PROC_NAME);
        VideoServiceSleepMs(pauseMs);
    }
    return 0;
}

int JBXV_CommonTask(TASK_INFO *self)
{
    (void)self;
    (void)pthread_setname_np(pthread_self(), "COMMON_TASK");
    PrintVyraVideoInitTime("COMMON_Beg");
    int rc = StartSide(kLogThread);
    if (rc != 0) {
        JBXV_Print("JBXV", "Create private log pthread failed:%#x!", static_cast<unsigned>(rc));
    }
    rc = StartSide(kSshThread);
    if (rc != 0) {
        JBXV_Print("JBXV", "Create ssh pthread failed:%#x!", static_cast<unsigned>(rc));
    }
    OsMonitorProInfo mon;
    std::memset(&mon, 0, sizeof mon);
    std::strncpy(mon.procName, VYRA_VIDEO_PROC_NAME, sizeof mon.procName - 1u);
    mon.timeoutMs = VideoServiceVdmSystemOs() == kOsKindShortMonitor ? VIDEO_MONITOR_TIMEOUT_OS9_MS
                                                                      : VIDEO_MONITOR_TIMEOUT_MS;
    (void)OsMonitorProReg(&mon);
    rc = StartSide(kOsThread);
    if (rc != 0) {
        JBXV_Print("JBXV", "Create os pthread failed:%#x!", static_cast<unsigned>(rc));
    }
    OsMsgSubscribeInfo events[VIDEO_COMMON_EVENT_NUM];
    FillEvent(&events[0], VIDEO_EVENT_PROCESS_STARTED, "omssh");
    FillEvent(&events[1], VIDEO_EVENT_PROCESS_STARTED, "omlog");
    FillEvent(&events[2], VIDEO_EVENT_PROCESS_STARTED, "ominspect");
    FillEvent(&events[3], VIDEO_EVENT_PROCESS_STARTED, "omdevm");
    FillEvent(&events[4], VIDEO_EVENT_PROCESS_EXITED, "RedarOdeDivOra");
    uint32_t sub = OsMsgSubscribeEvent(events, VIDEO_COMMON_EVENT_NUM);
    if (sub != 0u) {
        JBXV_Print("JBXV", "OsMsgSubscribeEvent failed:%#x!", sub);
        JBXV_Print("JBXV", "registe start event failed:%#x!", 1u);
    }
    PrintVyraVideoInitTime("COMMON_End");
    uint32_t loop = OsMsgTaskRoutineByName("COMMON");
    if (loop != 0u) {
        VM_TRACE_ERR("COMMON task loop ended ret[0x%x]", loop);
    }
    return 0;
}

int JBXV_CommonHandler(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        VM_LOG_ERR("input msg is nullptr");
        return 1;
    }
    if (PrintableName(msg->sendProcName)) {
        VM_LOG_INFO("recv start event msgId[%d], procName[%s]", static_cast<int>(msg->msgId), msg->sendProcName);
    } else {
        VM_LOG_INFO("recv start event msgId[%d]", static_cast<int>(msg->msgId));
    }
    if (SenderIs(msg, "RedarOdeDivOra")) {
        VM_LOG_INFO("recv MediaControl died event");
        TagJbxvSmsg req;
        std::memset(&req, 0, sizeof req);
        req.ulBuffType = JBXV_BUFFER_QMSG;
        req.usMsgID = VIDEO_NOTIFY_MEDIA_CONTROL_DIED_EVENT;
        int rc = JBXV_SendMsg(0u, TASKIDX_COMMON, 0u, TASKIDX_VCTL, req);
        if (rc != 0) {
            VM_LOG_ERR("JBXV_SendMsg VIDEO_NOTIFY_MEDIA_CONTROL_DIED_EVENT failed ret[%d]", rc);
        }
        return 0;
    }
    if (SenderIs(msg, "omssh")) {
        int rc = StartSide(kSshThread);
        if (rc != 0) {
            VM_LOG_INFO("Create ssh pthread failed:%#x!", static_cast<unsigned>(rc));
        }
        TagJbxvSmsg req;
        std::memset(&req, 0, sizeof req);
        req.ulBuffType = JBXV_BUFFER_QMSG;
        req.usMsgID = VIDEO_OM_SSH_STARTED_MSG;
        uint32_t slave = VyraVideoGetSlaveCpuId();
        int sent = JBXV_SendMsg(VyraVideoGetCpuId(), TASKIDX_COMMON, slave, TASKIDX_COMMON, req);
        if (sent != 0) {
            VM_LOG_ERR("MSC msg failed!  usMsgID[%u], slaveCpuId[%u], ret[%d]", VIDEO_OM_SSH_STARTED_MSG, slave, sent);
        }
        return 0;
    }
    if (SenderIs(msg, "omlog")) {
        (void)VyraOmLogClientUnInit();
        int rc = StartSide(kLogThread);
        if (rc != 0) {
            VM_LOG_INFO("Create private log pthread failed:%#x!", static_cast<unsigned>(rc));
        }
        return 0;
    }
    if (SenderIs(msg, "ominspect")) {
        uint32_t os = VideoServiceVdmSystemOs();
        if (VideoServiceVdmTerminalType() == 201u && (os == 2u || os == 5u)) {
            VyraVideoInspectionUninit();
            VyraVideoInspectionInit();
        }
    }
    return 0;
}
