// The static task table the start list copies from, the wait every task makes for the
// message queues, the task init status table and the check of a client request's sender.
#include <atomic>
#include <cstring>

#include "jbxv_codec_ctrl.h"
#include "jbxv_img.h"
#include "osv_slave_sync.h"
#include "video_master_internal.h"
#include "video_service_internal.h"
#include "vyra_os_thread.h"
#include "vyra_video_conf.h"
#include "vyra_video_config.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_service.h"
#include "vyra_video_stm_capture.h"
#include "vyra_video_stmproc.h"
#include "vyra_video_swhv.h"
#include "vyra_video_switch.h"
#include "vyra_video_task_msg.h"
#include "vyra_video_vdm.h"
#include "vio_internal.h"

namespace {

int VioTaskEntry(TASK_INFO *)
{
    return VIO_m_TaskMain();
}

constexpr uint32_t kStack2M = 2097152u;
constexpr uint32_t kStack4M = 4194304u;

// Task entries and handlers of the other parts of the service join this table as they land;
// until then a slot is empty and a start list naming that task cannot start it.
TASK_INFO g_staticTasks[VYRA_VIDEO_STATIC_TASK_NUM] = {
    {"COMMON", 60, kStack2M, 1024u, JBXV_CommonHandler, JBXV_CommonTask},
    {"VCTL", 60, kStack4M, 1024u, JBXV_MCHandler, JBXV_MCTask},
    {"VIO", 60, kStack4M, 1024u, VIO_MsgHandler, VioTaskEntry},
    {"VCODEC", 65, kStack4M, 1024u, JBXV_CODECHandler, JBXV_CODECTask},
    {"VENCIMG", 65, kStack4M, 1024u, JBXV_ENCIMGHandler, JBXV_ENCIMGTask},
    {"VDECSTM", 65, kStack2M, 1024u, JBXV_DECSTMHandler, JBXV_DECSTMTask},
    {"SWHV", 65, kStack2M, 10240u, JBXV_SWHVHandler, JBXV_SWITCHTask},
    {"SWHV_TIMER", 65, kStack2M, 10240u, JBXV_SWHVHandler, JBXV_SWITCH_TIMER_Task},
    {"VLCM", 65, kStack2M, 10240u, JBXV_ProcLcStmHandler, JBXV_ProcLcStmTask},
    {"VRMS", 65, kStack2M, 10240u, JBXV_ProcRmStmHandler, JBXV_ProcRmStmTask},
    {"VSPR", 65, kStack2M, 10240u, JBXVStmProcStmRecvMsgHandler, JBXVStmProcStmRecvTask},
    {"VSPS", 65, kStack2M, 10240u, JBXVStmProcStmSendMsgHandler, JBXVStmProcStmSendTask},
    {"VSPC", 65, kStack2M, 10240u, JBXVStmProcCtrlMsgHandler, JBXVStmProcCtrlTask},
    {"VIMG", 65, kStack2M, 1024u, JBXV_IMGHandler, JBXV_IMGTask},
    {"VMOUSE", 65, kStack2M, 1024u, JBXV_DataAuxMouseHandler, JBXV_DECMOUSETask},
    {"VCAP", 0, kStack2M, 1024u, JBXV_VCAPHandler, JBXV_VCAPTask},
    {"VLKSYNC", 35, kStack2M, 1024u, VyraSlaveSyncMsgHandler, VyraSlaveSyncTask},
    {"VLKSCFG", 60, kStack2M, 1024u, OsvAgentViVoConfigMsgHandler, OsvAgentViVoConfigTask},
    {"VDM", 35, kStack2M, 1024u, JbxvVdmMsgHandler, JbxvVdmTask},
};

std::atomic<uint32_t> g_msgQueInitOk{0u};

// One word per task index; VCTL is the only writer, so the words are atomic and unlocked.
std::atomic<uint32_t> g_taskStatus[VYRA_VIDEO_TASK_STATUS_NUM];

struct StatusName {
    const char *name;
    uint32_t index;
};
// The decoder-stream task's status name is "VDEC"; SWHV_TIMER has an entry of its own.
const StatusName kStatusNames[] = {
    {"VCTL", 1u},  {"VIO", 3u},   {"VCODEC", 6u}, {"VDEC", 8u}, {"VMOUSE", 9u},  {"VSPR", 10u},       {"VSPS", 11u},
    {"VLCM", 12u}, {"VRMS", 13u}, {"VIMG", 15u},  {"SWHV", 17u}, {"SWHV_TIMER", 21u}, {"VDM", 20u},
};

uint32_t StatusIndex(const char *name)
{
    for (const StatusName &s : kStatusNames) {
        if (std::strcmp(s.name, name) == 0) {
            return s.index;
        }
    }
    return TASKIDX_BUTT;
}

struct SenderPair {
    const char *process;
    const char *task;
};
// The video client sends every request from its task "VAPI", hosted by the media-control
// process. In this single-process system the client's sends carry the process's bus name
// (the first name the process joined the bus with), which is accepted with "VAPI" as well.
const SenderPair kPermittedSenders[] = {{"RedarOdeDivOra", "VAPI"}};
constexpr const char *kClientTask = "VAPI";

// The name up to its NUL within the 16 bytes of the field; false when there is none.
bool BoundedName(const char *field, const char **out)
{
    if (std::memchr(field, '\0', OS_MSG_NAME_LEN) == nullptr) {
        return false;
    }
    *out = field;
    return true;
}

// The bus names a synchronous request after the thread that sends it: "T" and the thread id
// when that thread runs no task. The client sends its requests from the application's threads.
bool IsThreadTaskName(const char *task)
{
    if (task[0] != 'T' || task[1] == '\0') {
        return false;
    }
    for (const char *p = task + 1; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
    }
    return true;
}

// The media-control server calls the client on its own task: the bus names those requests after
// that task, never after "VAPI", so without it the server's capability queries go unanswered.
constexpr const char *kMediaServerTask = "MediaCtlSrvTask";

bool PermittedTask(const TagMsgBlock *msg, const char *task, const char *permitted)
{
    if (std::strcmp(permitted, task) == 0) {
        return true;
    }
    return msg->msgType == OS_MSG_TYPE_SYN && (IsThreadTaskName(task) || std::strcmp(task, kMediaServerTask) == 0);
}

void RealSleepMs(uint32_t ms)
{
    OsSleepMs(ms);
}
std::atomic<VideoServiceSleepFn> g_sleep{RealSleepMs};

}  // namespace

void VideoServiceSleepMs(uint32_t ms)
{
    g_sleep.load()(ms);
}

VideoServiceSleepFn VideoServiceSeamSetSleep(VideoServiceSleepFn fn)
{
    return g_sleep.exchange(fn != nullptr ? fn : RealSleepMs);
}

void VideoServiceSeamClearQueueInit()
{
    g_msgQueInitOk.store(0u);
}

TASK_INFO *VideoServiceStaticTasks()
{
    return g_staticTasks;
}

const TASK_INFO *VyraVideoGetStaticTaskTable(void)
{
    return g_staticTasks;
}

void JbxvSetMsgQueInitOk(void)
{
    g_msgQueInitOk.store(1u);
}

int JBXVScIsInit(int count)
{
    int polls = count > 0 ? count : 1;
    for (int i = 0; i < polls; ++i) {
        if (g_msgQueInitOk.load() != 0u) {
            return 0;
        }
        VideoServiceSleepMs(1u);
    }
    return 0;
}

void VyraVideoInitTaskRecordStatus(void)
{
    for (std::atomic<uint32_t> &w : g_taskStatus) {
        w.store(0u);
    }
}

void VyraVideoSetTaskInitStatus(const char *name, uint32_t status)
{
    if (name == nullptr || name[0] == '\0') {
        VM_TRACE_ERR("taskName empty");
        return;
    }
    uint32_t idx = StatusIndex(name);
    if (idx >= VYRA_VIDEO_TASK_STATUS_NUM) {
        VM_TRACE_ERR("taskName error");
        return;
    }
    g_taskStatus[idx].store(status);
}

int VyraVideoGetTaskInitStatus(const char *name, uint32_t *out)
{
    if (out == nullptr) {
        return 1;
    }
    if (name == nullptr || name[0] == '\0') {
        VM_TRACE_ERR("taskName empty");
        *out = 0u;
        return 1;
    }
    uint32_t idx = StatusIndex(name);
    if (idx >= VYRA_VIDEO_TASK_STATUS_NUM) {
        VM_TRACE_ERR("taskName error");
        *out = 0u;
        return 1;
    }
    *out = g_taskStatus[idx].load();
    return 0;
}

bool UidPermissionCheck(const TagMsgBlock *msg)
{
    if (msg == nullptr) {
        return false;
    }
    const char *proc = nullptr;
    const char *task = nullptr;
    if (!BoundedName(msg->sendProcName, &proc) || !BoundedName(msg->sendTaskName, &task)) {
        return false;
    }
    for (const SenderPair &p : kPermittedSenders) {
        if (std::strcmp(p.process, proc) == 0 && PermittedTask(msg, task, p.task)) {
            return true;
        }
    }
    char busName[OS_MSG_NAME_LEN] = {};
    if (PermittedTask(msg, task, kClientTask) && OsMsgGetProcName(busName, sizeof busName) == OS_MSG_OK &&
        busName[0] != '\0' && std::strcmp(busName, proc) == 0) {
        return true;
    }
    return false;
}

int VyraVideoDeleteTaskTimer(void)
{
    (void)Jbxv_DeleteWallpaperTime();
    (void)JBXVStmProcCtrlDeleteTimer();
    (void)Swhv_DeleteTimer();
    return JBXV_CodecDeleteTimer();
}
