// The switch task SWHV and its timer task: start, the 10 ms receive poll, the handler both share
// with its sender filter, the dispatch by message id, and the table of share queues that carry
// bare mouse data.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>

#include "demand_tick.h"

#include "swhv_internal.h"
#include "switch_seam.h"
#include "vyra_os_msg.h"
#include "vyra_os_thread.h"
#include "vyra_os_queue.h"
#include "vyra_video_log.h"
#include "vyra_video_service.h"
#include "vyra_video_timer.h"

namespace {

// The queue wait of the task entry: 10000 polls of 1 ms.
constexpr int kQueueWaitPolls = 10000;
// The timer: one 10 ms tick, periodic.
constexpr uint32_t kTimerTicks = 1u;

// The receive poll reads the share queues of the open receive channels every 10 ms; its timer
// runs only while such a channel is open, so a switch with nothing to receive sleeps. When the
// client reads the queues for the switch, its readable notice brings each poll, and the timer
// runs only as the backstop: after a notice could not be posted, or while a poll left packets
// behind. Shared queues written in this process bring their polls the same way, through the
// queue layer's writer notice, once a write into them has been heard.
JbxvDemandTick &PollTick()
{
    static JbxvDemandTick *tick =
        new JbxvDemandTick(kTimerTicks, TASKIDX_SWHV, JBXV_S_MESSAGE{TASKIDX_SWHV, SWITCH_MSG_10MS_TIMER, 0u, 0u, 0u});
    return *tick;
}

bool RecvChannelOpen()
{
    for (uint32_t ch = 0; ch < JBXV_GetMaxRemChanNum(); ++ch) {
        const SWHV_CHAN_INFO_S *chan = SWHV_GetSwhvChanInfoByChanNo(ch);
        if (chan != nullptr && chan->stmNO != 0xFFFFFFFFu && chan->udwRcvChanStatus == 1u) {
            return true;
        }
    }
    return false;
}

// Packets may wait that no readable notice will announce: a notice was lost, or a poll read a
// full bulk. Cleared as a poll starts (the poll reads them).
std::atomic<bool> g_recvBackstop{false};

// The share queues of the open receive channels, each with whether this process's writer notice
// has told of a write into it. A queue heard written has its writer in this process, and every
// write of that writer brings a poll as the client's readable notice does; only a queue not
// heard of yet (its writer in another process, or none so far) needs the 10 ms poll. The table
// is rebuilt by the switch's own thread; writers' threads only look it up.
constexpr uint32_t kHeardQueues = 32u;
struct HeardQueue {
    std::atomic<uint32_t> queueId{0u};
    std::atomic<bool> heard{false};
};
HeardQueue g_heardQueues[kHeardQueues];
std::mutex g_heardLock;
std::atomic<bool> g_writesHeard{false};

void OnRecvReadable();

void OnQueueWritten(uint32_t queueId)
{
    if (queueId == 0u || !g_writesHeard.load(std::memory_order_acquire)) {
        return;
    }
    for (HeardQueue &q : g_heardQueues) {
        if (q.queueId.load(std::memory_order_acquire) == queueId) {
            q.heard.store(true, std::memory_order_release);
            OnRecvReadable();
            return;
        }
    }
}

// Brings the table to the open receive channels' queues (a queue no longer open is forgotten,
// so a queue opened again is polled until it is heard again); true when one of them has not been
// heard written.
bool OpenQueueUnheard()
{
    uint32_t open[kHeardQueues];
    uint32_t count = 0u;
    bool overflow = false;
    for (uint32_t ch = 0; ch < JBXV_GetMaxRemChanNum(); ++ch) {
        const SWHV_CHAN_INFO_S *chan = SWHV_GetSwhvChanInfoByChanNo(ch);
        if (chan == nullptr || chan->stmNO == 0xFFFFFFFFu || chan->udwRcvChanStatus != 1u) {
            continue;
        }
        const uint32_t handle = SwhvGetSwhvShareQHandleByChanNo(chan->stmNO);
        if (handle == 0xFFFFFFFFu || handle == 0u || handle == 1u) {
            continue;
        }
        if (count == kHeardQueues) {
            overflow = true;
            break;
        }
        open[count++] = handle;
    }
    std::lock_guard<std::mutex> guard(g_heardLock);
    for (HeardQueue &q : g_heardQueues) {
        const uint32_t id = q.queueId.load(std::memory_order_relaxed);
        if (id != 0u && std::find(open, open + count, id) == open + count) {
            q.queueId.store(0u, std::memory_order_release);
            q.heard.store(false, std::memory_order_release);
        }
    }
    bool unheard = overflow || !g_writesHeard.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i) {
        HeardQueue *slot = nullptr;
        HeardQueue *free = nullptr;
        for (HeardQueue &q : g_heardQueues) {
            const uint32_t id = q.queueId.load(std::memory_order_relaxed);
            if (id == open[i]) {
                slot = &q;
                break;
            }
            if (id == 0u && free == nullptr) {
                free = &q;
            }
        }
        if (slot == nullptr && free != nullptr) {
            free->heard.store(false, std::memory_order_release);
            free->queueId.store(open[i], std::memory_order_release);
            slot = free;
        }
        unheard = unheard || slot == nullptr || !slot->heard.load(std::memory_order_acquire);
    }
    return unheard;
}

bool PollNeeded()
{
    if (!RecvChannelOpen()) {
        (void)OpenQueueUnheard(); // forgets the closed channels' queues
        return false;
    }
    if (g_recvBackstop.load(std::memory_order_acquire)) {
        return true;
    }
    return !SwhvClientReadInstalled() && OpenQueueUnheard();
}

void PollNow()
{
    g_recvBackstop.store(false, std::memory_order_release);
    SwhvRecvPollOnce();
}

// The readable notice: one message stands for every notice until the switch takes it, so a
// burst of packets costs one post; a failed post leaves the packets to the poll tick.
std::atomic<bool> g_readablePosted{false};
std::atomic<uint64_t> g_readablePosts{0};

void OnRecvReadable()
{
    if (g_readablePosted.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    const JBXV_S_MESSAGE msg{TASKIDX_SWHV, SWITCH_MSG_RECV_READABLE, 0u, 0u, 0u};
    if (VyraVideoSendAsynMsg(&msg, TASKIDX_SWHV, 0u) != 0) {
        g_readablePosted.store(false, std::memory_order_release);
        g_recvBackstop.store(true, std::memory_order_release);
        (void)PollTick().Want();
        return;
    }
    g_readablePosts.fetch_add(1u, std::memory_order_relaxed);
}

std::mutex g_mouseNoRtpLock;
std::set<uint32_t> g_mouseNoRtpDataTable;

// A failed start-up step: its line in the debug ring, the trace and the video log.
#define SWHV_INIT_FAIL(text)                                 \
    do {                                                     \
        SWHV_DebugLog(__func__, __LINE__, "%s", (text));     \
        SWHV_TRACE_ERR("%s", (text));                        \
        VM_LOG_ERR("%s", (text));                            \
    } while (0)

struct PoolStep {
    int (*init)();
    const char *failText;
};
const PoolStep kPoolSteps[] = {
    {SwhInitSwhToVidBufPool, "ERROR: SwhInitSwhToVidBufPool failed, VidTask init failed!"},
    {SwhInitVidToSwhBufPool, "ERROR: SwhInitVidToSwhBufPool failed, VidTask init failed!"},
    {SwhInitSECBufPool, "ERROR: SwhInitSECBufPool failed, VidTask init failed!"},
    {SwhInitSECEncBufPool, "ERROR: \n\rSWH: SwhInitSECEncBufPool failed, VidTask init failed!"},
    {SwhInitSECDecBufPool, "ERROR: SwhInitSECDecBufPool failed, VidTask init failed!"},
    {SwhInitH263PlusH263BufPool, "ERROR: SwhInitH263PlusH263BufPool failed, VidTask init failed!"},
};

}  // namespace

// ---- Start -----------------------------------------------------------------------------------

uint32_t SwhvInitTask(void)
{
    SWHV_InitialLogRecord();
    if (SWHV_ModuleInit() != 0u) {
        SWHV_INIT_FAIL("ERROR: SWHV_ModuleInit failed, VidTask init failed!");
        return 1;
    }
    for (const PoolStep &step : kPoolSteps) {
        if (step.init() != 0) {
            SWHV_INIT_FAIL(step.failText);
            return 1;
        }
    }
    if (SWHV_CreateAllVidToSwhvDataChan() != 0u) {
        SWHV_INIT_FAIL("ERROR: SWHV_CreateAllVidToSwhvDataChan failed, VidTask init failed!");
        return 1;
    }
    if (SWHV_CreateAllSwhvToVidDataChan() != 0u) {
        SWHV_INIT_FAIL("ERROR: SWHV_CreateAllSwhvToVidDataChan failed, VidTask init failed!");
        return 1;
    }
    SwhvInitMsgRecord();
    if (SwhvInitStmNoToShareQHandle() != 0u) {
        SWHV_INIT_FAIL("ERROR: SwhvInitStmNoToShareQHandle failed, VidTask init failed!");
        return 1;
    }
    if (Swhv_InitTimer() != 0u) {
        SWHV_INIT_FAIL("ERROR: KSOP_TmrCreate 10MS TIMER result:failed!");
        return 1;
    }
    SWHV_TRACE_INFO("SwhvInitTask is Successful");
    VM_LOG_INFO("SwhvInitTask is Successful");
    return 0;
}

uint32_t Swhv_InitTimer(void)
{
    // The writer's notice stays added for the process's life; the switch hears it while its
    // timer is enabled.
    g_writesHeard.store(OsQueueAddWrittenWake(OnQueueWritten) == 0, std::memory_order_release);
    (void)PollTick().Enable(PollNeeded);
    OsQueueSetReadableWake(OnRecvReadable);
    SWHV_TRACE_INFO("Swhv_InitTimer Successful!!!");
    return 0;
}

int SwhvDeleteOwnTimer()
{
    OsQueueSetReadableWake(nullptr);
    g_writesHeard.store(false, std::memory_order_release);
    if (!PollTick().Disable()) {
        SWHV_TRACE_ERR("invalid timer ID.");
        VM_LOG_ERR("invalid timer ID.");
        return 1;
    }
    SWHV_TRACE_INFO("delete swhv timer, ret[%d].", 0);
    VM_LOG_INFO("delete swhv timer, ret[%d].", 0);
    return 0;
}

void SwhvPollTickUpdate()
{
    if (!PollNeeded()) {
        PollTick().Settle(PollNeeded);
        return;
    }
    const int rc = PollTick().Want();
    if (rc != 0) {
        SWHV_TRACE_ERR("Err[%d] to create TmrOut timer!", rc);
        VM_LOG_ERR("Err[%d] to create TmrOut timer!", rc);
    }
}

bool SwhvSeamPollTickArmed()
{
    return PollTick().Armed();
}

uint64_t SwhvSeamReadablePosts()
{
    return g_readablePosts.load(std::memory_order_relaxed);
}

uint32_t SwhvProcRecvReadableMsg(void)
{
    // Cleared before the poll: a packet made readable while it reads posts again.
    g_readablePosted.store(false, std::memory_order_release);
    PollNow();
    if (g_recvBackstop.load(std::memory_order_acquire)) {
        SwhvPollTickUpdate(); // packets left behind: the timer reads on
    }
    return 0;
}

void SwhvNoteRecvLeftBehind()
{
    g_recvBackstop.store(true, std::memory_order_release);
}

uint32_t SwhvPollAndSettle(void)
{
    PollNow();
    SwhvPollTickUpdate();
    return 0;
}

int JBXV_SWITCHTask(TASK_INFO *)
{
    (void)OsPthreadSetName("SWHV_TASK");
    PrintVyraVideoInitTime("SWHV_Beg");
    VM_LOG_INFO("SWHV task Enter");
    (void)JBXVScIsInit(kQueueWaitPolls);
    if (SwhvInitTask() != 0u) {
        // The switch stays dead: no ready report, no loop.
        return 0;
    }
    (void)VyraVideoAddInfo();
    PrintVyraVideoInitTime("SWHV_End");
    if (OsMsgTaskRoutineByName("SWHV") != 0u) {
        SWHV_TRACE_ERR("init SWHV ");
    }
    VM_LOG_INFO("SWHV Task exit");
    return 0;
}

int JBXV_SWITCH_TIMER_Task(TASK_INFO *)
{
    (void)OsPthreadSetName("SWHV_TIMER_TASK");
    PrintVyraVideoInitTime("SWHV_TIMER_Beg");
    VM_LOG_INFO("SWHV_TIMER task Enter");
    (void)VyraVideoAddInfo();
    PrintVyraVideoInitTime("SWHV_TIMER_End");
    if (OsMsgTaskRoutineByName("SWHV_TIMER") != 0u) {
        SWHV_TRACE_ERR("init SWHV_TIMER ");
    }
    VM_LOG_INFO("SWHV_TIMER Task exit");
    return 0;
}

int JBXV_SWHVHandler(TagMsgBlock *busMsg)
{
    if (busMsg == nullptr) {
        return 1;
    }
    JBXV_S_MESSAGE msg;
    std::memset(&msg, 0, sizeof msg);
    if (ParseSimpleMsg(busMsg, &msg) != 0) {
        SWHV_TRACE_ERR("failed to parse or adapt message.");
        return 1;
    }
    const auto rc = static_cast<int32_t>(SWHV_MsgDealHandle(&msg));
    return rc < 0 ? 1 : rc;
}

// ---- Dispatch --------------------------------------------------------------------------------

uint32_t SWHV_MsgDealHandle(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        SWHV_TRACE_ERR("Msg is NULL!");
        return 1;
    }
    uint32_t rc;
    switch (msg->ulSenderTaskIndex) {
    case TASKIDX_VCTL:
    case TASKIDX_VMOUSE:
    case TASKIDX_VLCM:
        SwhvRecordMsg(msg);
        rc = SWHV_ProcVideoMsgFromMainModule(msg);
        break;
    case TASKIDX_VCODEC:
        rc = SWHV_ProcVideoMsgFromMainModule(msg);
        break;
    case TASKIDX_SWHV:
        rc = SWHV_ProcMsgFromSwitchModule(msg);
        break;
    default:
        SWHV_TRACE_ERR("VideoProcTask, Receive invalid msg! TskID = %d, MsgID = %d, SMsgID = %d, P1 = 0x%x, P2 = 0x%x",
                       static_cast<int>(msg->ulSenderTaskIndex), msg->usMsgID, msg->usSubMsgID,
                       static_cast<uint32_t>(msg->ulParam1), msg->ulParam2);
        VM_LOG_ERR("VideoProcTask, Receive invalid msg! TskID = %d, MsgID = %d, SMsgID = %d, P1 = 0x%x, P2 = 0x%x",
                   static_cast<int>(msg->ulSenderTaskIndex), msg->usMsgID, msg->usSubMsgID,
                   static_cast<uint32_t>(msg->ulParam1), msg->ulParam2);
        return 1;
    }
    if (rc != 0u) {
        SWHV_TRACE_ERR("Proc msg fail!ret = %d ulTaskID = %u", static_cast<int>(rc), msg->ulSenderTaskIndex);
    }
    return rc;
}

uint32_t SWHV_ProcVideoMsgFromMainModule(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        SWHV_TRACE_ERR("ProcMsgFromMain, pMsg = NULL!");
        return SWHV_ERR_RECORD_MISSING;
    }
    uint32_t rc;
    switch (msg->usMsgID) {
    case SWITCH_MSG_H323_PACKET_REPORT:
        rc = SWHV_ProcReportVideoH323Packet(msg);
        break;
    case SWITCH_MSG_ADD_VIDEO_CHAN:
        rc = SWHV_ProcAddOneVideoChanlMsgFromMain(msg);
        break;
    case SWITCH_MSG_DEL_VIDEO_CHAN:
        rc = SWHV_ProcDelOneVideoChanlMsgFromMain(msg);
        break;
    case SWITCH_MSG_DEL_ALL_VIDEO:
        rc = SWHV_ProcDelAllVideoChanlMsgFromMain(msg);
        break;
    case SWITCH_MSG_VIDEO_SWITCH:
        rc = SWHV_ProcVideoSwitchMsgFromMain(msg);
        break;
    case SWITCH_MSG_MODIFY_ENC_SEC_CAP:
    case SWITCH_MSG_MODIFY_DEC_SEC_CAP:
        rc = SWHV_ProModifySecCap(msg);
        break;
    case SWITCH_MSG_MODIFY_DEC_VID_PT:
        rc = SWHV_ProModifyDecVidPT(msg);
        break;
    case SWITCH_MSG_UPDATE_FRAME_RATE:
        rc = SWHV_UpdateFrameRate(msg);
        break;
    case SWITCH_MSG_SEND_MOUSE_INFO:
        rc = SwhvSendMouseInfo(msg);
        break;
    case SWITCH_MSG_DESTROY_QUEUE:
        rc = static_cast<uint32_t>(Swhv_DestoryOneQueue(msg));
        break;
    case SWITCH_MSG_SET_IS_RTP_DATA:
        (void)SwhvSetIsRtpData(msg);
        return 0;
    case SWITCH_MSG_10MS_TIMER:
        rc = SWHV_ProcVideo10msTimerMsg();
        break;
    case SWITCH_MSG_RECV_READABLE:
        rc = SwhvProcRecvReadableMsg();
        break;
    case SWHV_MSG_MJPEG_STREAM:
        rc = SwhvProcMjpegStream(msg);
        break;
    default:
        SWHV_TRACE_ERR("Msg ID[%u] is error!", static_cast<uint32_t>(msg->usMsgID));
        return 0;
    }
    if (rc != 0u) {
        SWHV_TRACE_ERR("Failed to process the control message! ret[%d], Msg ID[%u]", static_cast<int>(rc),
                       static_cast<uint32_t>(msg->usMsgID));
    }
    switch (msg->usMsgID) {
    case SWITCH_MSG_ADD_VIDEO_CHAN:
    case SWITCH_MSG_DEL_VIDEO_CHAN:
    case SWITCH_MSG_DEL_ALL_VIDEO:
    case SWITCH_MSG_VIDEO_SWITCH:
    case SWITCH_MSG_DESTROY_QUEUE:
        // A receive channel may have opened or closed: the poll runs while one is open.
        SwhvPollTickUpdate();
        break;
    default:
        break;
    }
    return rc;
}

// ---- Share queues of bare mouse data ---------------------------------------------------------

uint32_t SwhvSetIsRtpData(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        return 0;
    }
    const auto handle = static_cast<uint32_t>(msg->ulParam1);
    SWHV_TRACE_INFO("swhv queHandle[%u] isRtpData[%d]", handle, static_cast<int>(msg->ulParam2));
    if (msg->ulParam2 == 0u) {
        std::lock_guard<std::mutex> l(g_mouseNoRtpLock);
        if (g_mouseNoRtpDataTable.insert(handle).second) {
            SWHV_TRACE_INFO("insert mouseNoRtpDataTable queHandle[%u]", handle);
        }
    }
    return 0;
}

bool SwhvIsMouseNoRtpQue(uint32_t handle)
{
    std::lock_guard<std::mutex> l(g_mouseNoRtpLock);
    return g_mouseNoRtpDataTable.count(handle) != 0u;
}

void SwhvEraseMouseNoRtpQue(uint32_t handle)
{
    std::lock_guard<std::mutex> l(g_mouseNoRtpLock);
    if (g_mouseNoRtpDataTable.erase(handle) != 0u) {
        SWHV_TRACE_INFO("remove queHandle[%d] from mouseNoRtpDataTable", static_cast<int>(handle));
    }
}

void SwhvSeamResetMouseNoRtpTable()
{
    std::lock_guard<std::mutex> l(g_mouseNoRtpLock);
    g_mouseNoRtpDataTable.clear();
}
