// The three stream-processing tasks: their entries, the dispatch of VSPC's 32 control messages
// under the lock each names, VSPS's encoded frames and packets, VSPR's received packets and
// reports, the initialisation VSPC runs before its loop and the one-second timer.
#include <atomic>
#include <cstring>

#include "h263_pack.h"
#include "jbxv_codec_ctrl.h"
#include "jbxv_secctrl.h"
#include "jbxv_secctrl_dec.h"
#include "jbxv_secctrl_enc.h"
#include "jbxv_stmproc_internal.h"
#include "jbxv_stmproc_legacy.h"
#include "vyra_os_thread.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_log.h"
#include "vyra_video_service.h"
#include "vyra_os_trace.h"
#include "vyra_video_switch.h"

// Encoder lock. VSPS holds it while a frame is packed, and VSPC holds it while it creates, deletes
// or sets up an encoder. JBXVStmProcInit creates all four semaphores.
OsSem g_stmProcEncStmSem;
// Decoder lock, shared by VSPC, which creates and deletes receive channels, and VSPR, which uses
// them for packets and I-frame messages.
OsSem g_stmProcStmSem;
OsSem g_stVidSecSem;
OsSem g_stVidSec6DecSem;

namespace {

// Id of the running one-second timer. Zero means there is no timer to delete.
std::atomic<uint32_t> g_jbxvStmprocTmrID{0u};
// The VSPS error counter; VSPS alone writes it, the tests read it.
std::atomic<uint32_t> g_sendErrCnt{0u};
// Counts failed receive intakes and is never lowered. The log condition is n % 10000, so failures
// 10000, 20000 and so on are logged.
std::atomic<uint32_t> g_recvDecErrCnt{0u};
std::atomic<StmProcStepFn> g_encRawStep{nullptr};
std::atomic<StmProcStepFn> g_decRtpStep{nullptr};
// Hook called with the message id just before VSPC waits for the encoder lock. Null means no call.
std::atomic<void (*)(uint16_t)> g_encLockWait{nullptr};

constexpr uint32_t kQueueWaitPolls = 10000u;
// VSPS takes this amount off its counter each time the counter reaches it, so the count runs from
// 0 to 999 between failures.
constexpr uint32_t kThinSend = 1000u;
constexpr uint32_t kThinRecv = 10000u;

// Declared ahead because the dispatch table takes the addresses of the wallpaper handlers and of
// the delete adapter before their bodies.
uint32_t SetWallpaper(JbxvStmProcMsg *msg);
// The table's handler type takes the message alone, so this adapter supplies the second argument
// of JBXVStmProcDeleteEnc.
uint32_t DeleteEncFromControl(JbxvStmProcMsg *msg)
{
    return JBXVStmProcDeleteEnc(msg, 1u);
}

// The settings that write send-channel words VSPS reads while it packs run under the encoder
// lock as well, so that a frame never sees half of a change.
template <uint32_t (*Handler)(JbxvStmProcMsg *)>
uint32_t UnderEncLock(JbxvStmProcMsg *msg)
{
    // The hook is read once into a local, so the null test and the call use the same pointer even
    // if another thread changes the hook in between.
    void (*waiting)(uint16_t) = g_encLockWait.load();
    if (waiting != nullptr) {
        waiting(msg->usMsgID);
    }
    // The wrapped handler's result is kept until the lock is released, so a failing handler leaves
    // the semaphore free as well. Entries using this wrapper must carry StmProcLock::kNone, or the
    // dispatcher would already hold the same semaphore here and the task would wait for itself.
    JBXVStmProcAdaptSmP(&g_stmProcEncStmSem);
    const uint32_t rc = Handler(msg);
    JBXVStmProcAdaptSmV(&g_stmProcEncStmSem);
    return rc;
}
// The decoder reports read and write receive-channel words VSPR changes while it takes packets:
// they run under the decoder lock.
template <uint32_t (*Handler)(JbxvStmProcMsg *)>
uint32_t UnderDecLock(JbxvStmProcMsg *msg)
{
    JBXVStmProcAdaptSmP(&g_stmProcStmSem);
    const uint32_t rc = Handler(msg);
    JBXVStmProcAdaptSmV(&g_stmProcStmSem);
    return rc;
}
uint32_t CreateWallpaperDec(JbxvStmProcMsg *msg);
uint32_t DeleteWallpaperDec(JbxvStmProcMsg *msg);

// Each handler slot is filled by the part of the stream processing that builds the handler; an
// empty slot takes the unknown-id path.
const StmProcCtrlEntry kCtrlTable[JBXV_STMPROC_CTRL_MSG_NUM] = {
    {0x6000u, "MSG_APP_STMPROC_M3_CREATE_ENC", JBXVStmProcCreateEnc, StmProcLock::kEnc},
    {0x6001u, "MSG_APP_STMPROC_M3_CREATE_DEC", JBXVStmProcCreateDec, StmProcLock::kDec},
    {0x6002u, "MSG_APP_STMPROC_M3_DELETE_ENC", DeleteEncFromControl, StmProcLock::kEnc},
    {0x6003u, "MSG_APP_STMPROC_M3_DELETE_DEC", JBXVStmProcDeleteDec, StmProcLock::kDec},
    {0x6004u, "MSG_APP_STMPROC_M3_PAUSE_DEC", JBXVStmProcPauseDec, StmProcLock::kDec},
    {0x6005u, "MSG_APP_STMPROC_M3_SET_ENC_FRAME_RATE", UnderEncLock<JBXVStmProcSetEncFrameRate>, StmProcLock::kNone},
    {0x6006u, "MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE", UnderEncLock<JBXVStmProcSetEncBitRate>, StmProcLock::kNone},
    {0x6007u, "MSG_APP_STMPROC_M3_IFRAME_REQ", UnderEncLock<JBXVStmProcReqEncIFrame>, StmProcLock::kNone},
    {0x6008u, "MSG_APP_STMPROC_M3_SET_IFRAME_INTERVAL", UnderEncLock<JBXVStmProcSetEncIFrameInterval>,
     StmProcLock::kNone},
    {0x6009u, "MSG_APP_STMPROC_M3_FREEZE_DEC", JBXVStmProcFreezeDec, StmProcLock::kDec},
    {0x600au, "MSG_APP_STMPROC_M3_UPDATE_ENC", JBXVStmProcUpdateEnc, StmProcLock::kEnc},
    {0x600bu, "MSG_APP_STMPROC_M3_UPDATE_DEC", JBXVStmProcUpdateDec, StmProcLock::kDec},
    {0x600cu, "MSG_APP_STMPROC_SET_DEC_OUTPUT_MODE", JBXVStmProcSetDecOutputMode, StmProcLock::kDec},
    {0x600du, "MSG_APP_STMPROC_SET_WALLPAPER_STM", SetWallpaper, StmProcLock::kNone},
    {0x600eu, "MSG_APP_STMPROC_CREATE_WP_DEC", CreateWallpaperDec, StmProcLock::kNone},
    {0x600fu, "MSG_APP_STMPROC_DELETE_WP_DEC", DeleteWallpaperDec, StmProcLock::kNone},
    {0x6011u, "MSG_APP_M3_SET_DEC_NEED_REPORT", JBXVStmProcSetDecNeedReport, StmProcLock::kNone},
    {0x6012u, "MSG_APP_STMPROC_SET_IS_AUX_DELAY", JBXVStmProcSetIsAuxDelay, StmProcLock::kNone},
    {0x6013u, "MSG_APP_STMPROC_SET_DEC_DISCARD_MODE", JBXVStmProcSetDecDiscardFrameMode, StmProcLock::kNone},
    {0x6015u, "MSG_APP_STMPROC_SET_ENC_SEC_CAP", UnderEncLock<JBXVStmProcSetEncSecCap>, StmProcLock::kNone},
    {0x6016u, "MSG_APP_STMPROC_SET_DEC_SEC_CAP", JBXVStmProcSetDecSecCap, StmProcLock::kDec},
    {0x6017u, "MSG_APP_STMPROC_REMOTE_LOST_RATE", UnderEncLock<JBXVStmProcSetRemoteLostRate>, StmProcLock::kNone},
    {0x6018u, "MSG_APP_STMPROC_LOCAL_LOST_RATE", JBXVStmProcSetLocalLostRate, StmProcLock::kDec},
    {0x6019u, "MSG_APP_STMPROC_SET_SEC_HP_MODE", UnderEncLock<JBXVStmProcSetSecHpMode>, StmProcLock::kNone},
    {0x601au, "MSG_APP_STMPROC_SET_SEC_CLOSE_TIME", JBXVStmProcSetSecCloseTime, StmProcLock::kNone},
    {0x601bu, "MSG_APP_STMPROC_SET_FR_ADAPT_MODE", JBXVStmProcSetFrAdaptMode, StmProcLock::kNone},
    {0x601cu, "MSG_APP_STMPROC_SET_ENC_START_FLAG", UnderEncLock<JBXVStmProcSetEncStartFlag>, StmProcLock::kNone},
    {0x6022u, "MSG_STMPROC_ONE_SECOND_TIMER", UnderEncLock<JBXVStmProcCtrlOneSecondTimer>, StmProcLock::kNone},
    {0x200eu, "VID_SUB_REPORT_DEC_FORMAT", UnderDecLock<JBXVStmProcReportDecFormat>, StmProcLock::kNone},
    {0x2015u, "VID_SUB_REPORT_ENC_STATE", UnderEncLock<JBXVStmProcReportEncStatue>, StmProcLock::kNone},
    {0x2016u, "VID_SUB_REPORT_DEC_STATE", UnderDecLock<JBXVStmProcReportDecStatue>, StmProcLock::kNone},
    {0x201au, "VID_SUB_REPORT_AIR_ENC_STATE", UnderEncLock<JBXVStmProcReportAirEncStatue>, StmProcLock::kNone},
};

// Null stands for no lock. The dispatcher tests for it both before taking and before releasing.
OsSem *LockOf(StmProcLock lock)
{
    switch (lock) {
    case StmProcLock::kEnc:
        return &g_stmProcEncStmSem;
    case StmProcLock::kDec:
        return &g_stmProcStmSem;
    default:
        return nullptr;
    }
}

// Tells whether Param1 is the address of a pool buffer that has to be returned. MsgType 1 marks
// such messages. The timer id is excluded because its parameters are plain zeros and belong to no
// pool.
bool CarriesBuffer(const JbxvStmProcMsg *msg)
{
    return msg->MsgType == 1u && msg->ulParam1 != 0u && msg->usMsgID != MSG_STMPROC_ONE_SECOND_TIMER;
}

// Gives Param1 back to the pool named by udwBufID, with Param2 as its length. It checks nothing
// itself, so the caller must know that the message holds a buffer and that nobody else has taken
// it over.
void ReturnMsgBuffer(const JbxvStmProcMsg *msg)
{
    (void)JBXVStmProcAdaptRtnBuf(reinterpret_cast<void *>(msg->ulParam1), msg->ulParam2, msg->udwBufID);
}

// The wallpaper messages go on to VCODEC as they are: Param1 is not copied and its buffer
// belongs to VCODEC once the send succeeded.
uint32_t ForwardToCodec(JbxvStmProcMsg *msg)
{
    // Sender and receiver are changed in a copy. The caller's message stays as it came, and the
    // dispatcher still needs it to return the buffer if the send fails.
    JbxvStmProcMsg copy = *msg;
    copy.ulSenderPid = TASKIDX_VSPC;
    copy.ulReceiverPid = TASKIDX_VCODEC;
    return JBXVStmProcAdaptSendMsg(&copy, JBXV_GetLocalCpuId(), nullptr, 0);
}

uint32_t JBXVStmProcSetWallpaper(JbxvStmProcMsg *msg)
{
    // The dispatcher refuses a zero Param1 only for MsgType 1, so this test covers messages of
    // other types.
    if (msg->ulParam1 == 0u) {
        VM_LOG_ERR("msg->ulparam1 is Null!\n");
        return 1u;
    }
    JbxvStmprocRecordMsg(msg);
    SP_TRACE(JBXV_TRACE_INFO, "Receive MSG_APP_STMPROC_SET_WALLPAPER_STM Msg");
    if (ForwardToCodec(msg) != 0u) {
        VM_LOG_ERR("send MSG_APP_STMPROC_SET_WALLPAPER_STM fail! ulReceiverPid(%u), recvCpuID(%u)!",
                   static_cast<uint32_t>(TASKIDX_VCODEC), JBXV_GetLocalCpuId());
        return 1u;
    }
    return 0u;
}

uint32_t SetWallpaper(JbxvStmProcMsg *msg)
{
    uint32_t rc = JBXVStmProcSetWallpaper(msg);
    if (rc != 0u) {
        VM_LOG_ERR("fail to Set Wallpaper, msgId %d", msg->usMsgID);
    }
    return rc;
}

// A result of 0 tells the dispatcher to leave the buffer alone, since VCODEC has it by then. A
// result of 1 makes the dispatcher return it.
uint32_t CreateWallpaperDec(JbxvStmProcMsg *msg)
{
    if (ForwardToCodec(msg) != 0u) {
        VM_LOG_ERR("send create wallpaper msg fail! ulReceiverPid(%u),recvCpuID(%u)!\n",
                   static_cast<uint32_t>(TASKIDX_VCODEC), JBXV_GetLocalCpuId());
        return 1u;
    }
    SP_TRACE(JBXV_TRACE_DEBUG, "receive msg of create wallpaper.\n");
    return 0u;
}

uint32_t DeleteWallpaperDec(JbxvStmProcMsg *msg)
{
    if (ForwardToCodec(msg) != 0u) {
        VM_LOG_ERR("send delete wallpaper msg fail! ulReceiverPid(%u),recvCpuID(%u)!\n",
                   static_cast<uint32_t>(TASKIDX_VCODEC), JBXV_GetLocalCpuId());
        return 1u;
    }
    SP_TRACE(JBXV_TRACE_DEBUG, "receive msg of delete wallpaper.\n");
    return 0u;
}

// Steps 1 to 3 of every task start: thread name, start mark, the "Enter" texts and the bounded
// wait for the service's queues, which goes on when it runs out.
void TaskBegin(const char *thread, const char *beg, const char *logText, const char *traceText)
{
    (void)OsPthreadSetName(thread);
    PrintVyraVideoInitTime(beg);
    VM_LOG_INFO("%s", logText);
    SP_TRACE(JBXV_TRACE_ANY, "%s", traceText);
    (void)JBXVScIsInit(static_cast<int>(kQueueWaitPolls));
}

// Steps 5 and 6: the ready report, the end mark and the loop.
void TaskRun(const char *end, const char *busName, const char *initText, const char *exitText)
{
    (void)VyraVideoAddInfo();
    PrintVyraVideoInitTime(end);
    // The call stays in the task's message loop, so the exit text below is logged only once the
    // loop has ended. A nonzero result adds the init trace first.
    if (OsMsgTaskRoutineByName(busName) != 0u) {
        SP_TRACE(JBXV_TRACE_ANY, "%s", initText);
    }
    VM_LOG_INFO("%s", exitText);
}

// A VSPS failure: every 1000 of them lower the counter and, every 10000th time, log.
void CountSendFailure(uint16_t msgId)
{
    // fetch_add gives the value before the addition, hence the + 1. With the counter at 999, n
    // becomes 1000, the branch is taken and the counter drops back to 0. Unknown message ids in
    // the send handler feed the same counter, so 600 of those and 400 failed frames also make
    // 1000.
    uint32_t n = g_sendErrCnt.fetch_add(1u, std::memory_order_relaxed) + 1u;
    if (n >= kThinSend) {
        uint32_t before = JbxvGetPrintNum(1u);
        // A second thinning step: of the numbers drawn from JbxvGetPrintNum, only multiples of
        // 10000 lead to a log line.
        if (before % kThinRecv == 0u) {
            VM_LOG_ERR("Process failed! MsgID = %u errNum = %u.", msgId, n);
        }
        g_sendErrCnt.fetch_sub(kThinSend, std::memory_order_relaxed);
    }
}

// Packs one encoded frame under the encoder lock and then returns the frame's buffer. The caller
// has already refused a zero Param1, which the return relies on.
uint32_t ReceiveEncRawStm(JbxvStmProcMsg *msg)
{
    // Pool and type are set here rather than taken from the sender, because ReturnMsgBuffer uses
    // the pool id to decide where the frame goes.
    msg->udwBufID = JBXV_BUFFER_QIEE;
    msg->MsgType = 1u;
    JBXVStmProcAdaptSmP(&g_stmProcEncStmSem);
    StmProcStepFn pack = g_encRawStep.load();
    const uint32_t rc = pack != nullptr ? pack(msg) : JBXVStmProcReceiveEncRawStm(msg);
    JBXVStmProcAdaptSmV(&g_stmProcEncStmSem);
    if (rc != 0u) {
        VM_LOG_ERR("fail to process enc raw stm! udwRet = %d.\n", static_cast<int>(rc));
    }
    // The packets are copies: the frame goes back whatever became of them.
    ReturnMsgBuffer(msg);
    return rc;
}

// Passes an already packed RTP packet on to the application. After a successful send the buffer is
// no longer this task's to return, so only the failure path gives it back.
uint32_t ReceiveEncRtpStm(JbxvStmProcMsg *msg)
{
    msg->udwBufID = JBXV_BUFFER_QSEE;
    msg->MsgType = 1u;
    if (JBXVStmProcChnSendMsgToAPP(msg, 1u, nullptr, 0) != 0u) {
        ReturnMsgBuffer(msg);
        SP_TRACE(JBXV_TRACE_ERROR, "Recv M3 RTP! but fail to send stm to app udwRtpNum %d!\n",
                 static_cast<int>(JBXVStmProcGetStat(12u)));
        return 1u;
    }
    // Statistic 12 is touched only after a successful send. The failure text above reads the same
    // statistic.
    JBXVStmProcStat(12u);
    return 0u;
}

uint32_t ReceiveDecRtpStm(JbxvStmProcMsg *msg)
{
    msg->udwBufID = JBXV_BUFFER_QSDE;
    msg->MsgType = 1u;
    // The receive handler cannot test Param1 for all its messages, since in the I-frame messages
    // it holds a decoder number. The test for a packet address is therefore made here.
    if (msg->ulParam1 == 0u) {
        VM_LOG_ERR("fail to process dec stm! pstMsg->ulParam1 is null.\n");
        return 1u;
    }
    OsTraceNoteRtp(OS_TRACE_DEPACK_IN, reinterpret_cast<const uint8_t *>(msg->ulParam1), msg->ulParam2);
    uint32_t rc = 1u;
    // The lock covers the whole intake, so VSPC cannot delete the channel or free its depacketiser
    // while a packet is inside it.
    JBXVStmProcAdaptSmP(&g_stmProcStmSem);
    // A test may stand in for the receive entry.
    StmProcStepFn intake = g_decRtpStep.load();
    rc = intake != nullptr ? intake(msg) : JBXVStmProcReceiveDecStm(msg);
    JBXVStmProcAdaptSmV(&g_stmProcStmSem);
    if (rc != 0u) {
        // This counter is separate from the print number drawn by the receive handler, so one
        // failed packet moves both and each thins its own log line.
        uint32_t n = g_recvDecErrCnt.fetch_add(1u, std::memory_order_relaxed) + 1u;
        if (n % kThinRecv == 0u) {
            VM_LOG_ERR("fail to process dec stm! udwRet = %d errNum = %u.\n", static_cast<int>(rc), n);
        }
    }
    return rc;
}

}  // namespace

// Gives the first of JBXV_STMPROC_CTRL_MSG_NUM entries. The table is constant, so it can be read
// without a lock.
const StmProcCtrlEntry *JbxvStmProcCtrlTable()
{
    return kCtrlTable;
}

// Searches from the front because the ids have gaps (0x600f is followed by 0x6011) and come from
// two ranges, 0x60xx and 0x20xx, so an id cannot serve as an index. An unknown id gives null.
const StmProcCtrlEntry *JbxvStmProcCtrlFind(uint16_t msgId)
{
    for (const StmProcCtrlEntry &e : kCtrlTable) {
        if (e.msgId == msgId) {
            return &e;
        }
    }
    return nullptr;
}

// Passing null brings back the real packing function. The pointer is atomic and is read again for
// each frame, so a change takes effect from the next frame.
void JbxvStmProcSetEncRawStep(StmProcStepFn fn)
{
    g_encRawStep.store(fn);
}

// Null brings back JBXVStmProcReceiveDecStm, and the next packet picks up the change.
void JbxvStmProcSetDecRtpStep(StmProcStepFn fn)
{
    g_decRtpStep.store(fn);
}

void JbxvStmProcSeamSetEncLockWait(void (*hook)(uint16_t msgId))
{
    g_encLockWait.store(hook);
}

uint32_t JbxvStmProcSendErrCount()
{
    return g_sendErrCnt.load();
}

// Finds the handler for one control message, runs it under the lock its entry names and settles
// who returns the message's buffer. The rule for handlers is that 0 means the buffer has been
// returned or passed on, while any other result leaves it to this function.
void JBXVStmProcCtrlMsgDeal(JbxvStmProcMsg *msg)
{
    // A message that claims a buffer but has no address is dropped before any handler can read
    // through it. The timer message is let through because zero is its normal Param1.
    if (msg->usMsgID != MSG_STMPROC_ONE_SECOND_TIMER && msg->MsgType == 1u && msg->ulParam1 == 0u) {
        VM_LOG_ERR("stmprocMsg->ulParam1 == NULL! TaskID = %d, MsgID = %d.\n", static_cast<int>(msg->ulSenderPid),
                   msg->usMsgID);
        return;
    }
    // The receiver is set before the message is recorded, so the record shows VSPC.
    msg->ulReceiverPid = TASKIDX_VSPC;
    JbxvStmprocRecordMsg(msg);
    const StmProcCtrlEntry *e = JbxvStmProcCtrlFind(msg->usMsgID);
    if (e == nullptr || e->handler == nullptr) {
        VM_LOG_ERR("Recv Msg ERR! TaskID = %u,MsgID = %u.", msg->ulSenderPid, static_cast<uint32_t>(msg->usMsgID));
        // No handler has seen the message, so the buffer it may hold is returned here.
        if (CarriesBuffer(msg)) {
            ReturnMsgBuffer(msg);
        }
        return;
    }
    // Null for entries marked kNone. Some of those take a lock themselves through UnderEncLock or
    // UnderDecLock, and the semaphores start at 1, so taking the same one here as well would block
    // VSPC for good.
    OsSem *lock = LockOf(e->lock);
    if (lock != nullptr) {
        JBXVStmProcAdaptSmP(lock);
    }
    uint32_t rc = e->handler(msg);
    if (lock != nullptr) {
        JBXVStmProcAdaptSmV(lock);
    }
    // Reached after the lock is released, so returning a buffer does not hold up VSPS or VSPR. A
    // handler that returned its buffer and still reported failure would cause a second return
    // here.
    if (rc != 0u && CarriesBuffer(msg)) {
        ReturnMsgBuffer(msg);
    }
}

// Bus entry of VSPC. A result of 1 means the message could not be read. Once it is parsed the
// result is 0, even if its handler failed.
int JBXVStmProcCtrlMsgHandler(TagMsgBlock *busMsg)
{
    if (busMsg == nullptr) {
        return 1;
    }
    JbxvStmProcMsg msg;
    std::memset(&msg, 0, sizeof msg);
    uint32_t rc = JBXVStmProcAdaptParseMsg(busMsg, &msg);
    if (rc != 0u) {
        SP_TRACE(JBXV_TRACE_ERROR, "failed[%u] to parse or adapt message.", rc);
        return 1;
    }
    msg.ulReceiverPid = TASKIDX_VSPC;
    const uint32_t start = JBXVStmProcAdaptGetMsTime();
    JBXVStmProcCtrlMsgDeal(&msg);
    // The unsigned difference stays right when the 32-bit time wraps: a start of 0xFFFFFFF0 and an
    // end of 0x10 give 32. The measured time includes the wait for the lock.
    const uint32_t cost = JBXVStmProcAdaptGetMsTime() - start;
    if (cost > JBXV_DEALMSG_MAXTIME) {
        SP_TRACE(JBXV_TRACE_WARN, "deal msg %u cost too much time[%u]", static_cast<uint32_t>(msg.usMsgID), cost);
        VM_LOG_WARN("deal msg %u cost too much time[%u]", static_cast<uint32_t>(msg.usMsgID), cost);
    }
    return 0;
}

// Bus entry of VSPS, for raw frames to be packed and for packets that are ready to send. Both
// kinds carry their data in Param1, so a zero there is refused before the id is looked at.
// Failures in processing are counted but still give 0.
int JBXVStmProcStmSendMsgHandler(TagMsgBlock *busMsg)
{
    if (busMsg == nullptr) {
        return 1;
    }
    JbxvStmProcMsg msg;
    // Zeroed first because the trace for a failed parse prints the sender and id, which the parse
    // may not have filled in.
    std::memset(&msg, 0, sizeof msg);
    if (JBXVStmProcAdaptParseMsg(busMsg, &msg) != 0u) {
        SP_TRACE(JBXV_TRACE_ERROR, "send parse message failed! TaskID = %d, MsgID = %d.\n",
                 static_cast<int>(msg.ulSenderPid), msg.usMsgID);
        return 1;
    }
    if (msg.ulParam1 == 0u) {
        SP_TRACE(JBXV_TRACE_ERROR, "msg.ulParam1 == NULL! TaskID = %d, MsgID = %d.\n",
                 static_cast<int>(msg.ulSenderPid), msg.usMsgID);
        return 1;
    }
    msg.ulReceiverPid = TASKIDX_VSPS;
    uint32_t rc;
    switch (msg.usMsgID) {
    case MSG_APP_STMPROC_ENC_RAW_STM:
        rc = ReceiveEncRawStm(&msg);
        break;
    case MSG_APP_STMPROC_ENC_RTP_STM:
        rc = ReceiveEncRtpStm(&msg);
        break;
    default: {
        // Unknown ids are counted here and leave the function at once, so they do not reach
        // CountSendFailure and are not counted twice. The thousandth logs and takes 1000 off.
        uint32_t n = g_sendErrCnt.fetch_add(1u, std::memory_order_relaxed) + 1u;
        if (n >= kThinSend) {
            VM_LOG_ERR("Recv msg ERR! TaskID = %u,MsgID = %u.", msg.ulSenderPid, static_cast<uint32_t>(msg.usMsgID));
            g_sendErrCnt.fetch_sub(kThinSend, std::memory_order_relaxed);
        }
        return 0;
    }
    }
    if (rc != 0u) {
        CountSendFailure(msg.usMsgID);
    }
    return 0;
}

// Bus entry of VSPR. Param1 is not tested here as it is in the send handler: the two I-frame
// messages use it as a decoder number, and 0 need not be an error there.
int JBXVStmProcStmRecvMsgHandler(TagMsgBlock *busMsg)
{
    if (busMsg == nullptr) {
        return 1;
    }
    JbxvStmProcMsg msg;
    std::memset(&msg, 0, sizeof msg);
    if (JBXVStmProcAdaptParseMsg(busMsg, &msg) != 0u) {
        SP_TRACE(JBXV_TRACE_ERROR, "send parse message failed! TaskID = %d, MsgID = %d.\n",
                 static_cast<int>(msg.ulSenderPid), msg.usMsgID);
        return 1;
    }
    msg.ulReceiverPid = TASKIDX_VSPR;
    uint32_t rc;
    if (msg.usMsgID == MSG_APP_STMPROC_RECV_RTP_STM) {
        rc = ReceiveDecRtpStm(&msg);
    } else if (msg.usMsgID == VID_SUB_DEC_REQ_IFRAME) {
        // The channel records are VSPC's to create and delete under the decoder lock.
        JBXVStmProcAdaptSmP(&g_stmProcStmSem);
        const uint32_t r = JBXVStmProcTransReqIFrame(&msg);
        JBXVStmProcAdaptSmV(&g_stmProcStmSem);
        if (r != 0u) {
            VM_LOG_ERR("stmproc_ctrl REQUEST_I_FRAME fail");
        } else {
            VM_LOG_INFO("stmproc_ctrl REQUEST_I_FRAME success");
        }
        return 0;
    } else if (msg.usMsgID == MSG_APP_STMPROC_DEC_REPORT_IFRAME) {
        JBXVStmProcAdaptSmP(&g_stmProcStmSem);
        const uint32_t r = JBXVStmProcTransDecReportRecvIFrame(&msg);
        JBXVStmProcAdaptSmV(&g_stmProcStmSem);
        if (r != 0u) {
            VM_LOG_ERR("fail to trans msg of receive I Frame! udwRet = %d.\n", static_cast<int>(r));
        }
        return 0;
    } else {
        VM_LOG_ERR("Recv Msg ERR! TaskID = %d, MsgID = %d.\n", static_cast<int>(msg.ulSenderPid), msg.usMsgID);
        return 0;
    }
    if (rc != 0u) {
        // The number is tested before it is raised, so a value of 0 is logged as errNum 1 and a
        // value of 10000 as errNum 10001.
        uint32_t before = JbxvGetPrintNum(1u);
        if (before % kThinRecv == 0u) {
            VM_LOG_ERR("Process failed! MsgID = %u errNum = %u.", static_cast<uint32_t>(msg.usMsgID), before + 1u);
        }
    }
    return 0;
}

// The I-frame request and report of a decoder, passed on to VCTL unchanged.
namespace {

// Builds a new bus message from the ids and both parameters. Param1 is a decoder number here and
// not an address, so JBXV_BUFFER_BUTT is given in place of a pool. The bus result is reduced to 0
// for sent and 1 for failed.
uint32_t PassToVctl(const JbxvStmProcMsg *msg)
{
    TagJbxvSmsg req{};
    req.ulBuffType = JBXV_BUFFER_BUTT;
    req.usMsgID = msg->usMsgID;
    req.usSubMsgID = msg->usSubMsgID;
    req.ulParam1 = msg->ulParam1;
    req.ulParam2 = msg->ulParam2;
    return JBXV_SendMsg(JBXV_GetLocalCpuId(), TASKIDX_VSPR, JBXV_GetLocalCpuId(), TASKIDX_VCTL, req) == 0 ? 0u : 1u;
}

}  // namespace

uint32_t JBXVStmProcTransReqIFrame(const JbxvStmProcMsg *msg)
{
    const auto decNo = static_cast<uint32_t>(msg->ulParam1);
    StmProcRecvChn *c = JBXVStmProcGetOneRecvChnMgnt(decNo);
    if (c == nullptr) {
        VM_LOG_ERR("can't get a send channel mgnt. udwDecNo %d.\n", static_cast<int>(decNo));
        return 1u;
    }
    SP_TRACE(JBXV_TRACE_INFO, "Receive IFrame Request.udwDecNo %d.\n", static_cast<int>(decNo));
    // The channel is marked as waiting, with the time and number of requests, before the message
    // is sent. These changes stay even if the send fails.
    c->bKeyFrameRecvd = 0u;
    JBXV_GetSysTimeEx(&c->stLastIReqTime);
    ++c->IRequestNum;
    if (PassToVctl(msg) != 0u) {
        VM_LOG_ERR("fail to send IFrame Request to APP, udwDecNo %d.\n", static_cast<int>(decNo));
        return 1u;
    }
    return 0u;
}

// Passes the report on only if the decoder still has a channel. The channel itself is not changed.
// The caller holds the decoder lock, as for the request.
uint32_t JBXVStmProcTransDecReportRecvIFrame(const JbxvStmProcMsg *msg)
{
    const auto decNo = static_cast<uint32_t>(msg->ulParam1);
    if (JBXVStmProcGetOneRecvChnMgnt(decNo) == nullptr) {
        VM_LOG_ERR("can't get a send channel mgnt. udwDecNo %d.\n", static_cast<int>(decNo));
        return 1u;
    }
    SP_TRACE(JBXV_TRACE_INFO, "Receive IFrame Report.udwDecNo %d.\n", static_cast<int>(decNo));
    if (PassToVctl(msg) != 0u) {
        VM_LOG_ERR("fail to Report Receive IFrame Msg to APP, udwDecNo %d.\n", static_cast<int>(decNo));
        return 1u;
    }
    return 0u;
}

// Prepares the state shared by the three tasks and has to be finished before VSPC takes its first
// message. Failures to create a semaphore or the message record are logged and the start goes on.
// Only a missing timer gives 1.
uint32_t JBXVStmProcInit(void)
{
    JbxvStmProcResetEncSettings();
    JbxvStmProcInitChnTables();
    // The last argument is the starting count: with 1, the first task to take the semaphore passes
    // and the next one waits until it is released.
    if (JBXVStmProcAdaptSmCreate(&g_stmProcStmSem, 0, 1u) != 0u) {
        VM_LOG_ERR("Creat Sem &m_stVidRmStmSem Error!");
    }
    if (JBXVStmProcAdaptSmCreate(&g_stmProcEncStmSem, 0, 1u) != 0u) {
        VM_LOG_ERR("Creat Sem &g_stmProcEncStmSem Error!");
    }
    if (JBXVStmProcAdaptSmCreate(&g_stVidSecSem, 0, 1u) != 0u) {
        VM_LOG_ERR("Creat Sem &g_stVidSecSem Error!");
    }
    if (JBXVStmProcAdaptSmCreate(&g_stVidSec6DecSem, 0, 1u) != 0u) {
        VM_LOG_ERR("Creat Sem &g_stVidSec6DecSem, Error!");
    }
    // Channels made from here on get their FEC objects from the FEC control.
    JbxvStmProcSetFecCtrlFns(JbxvStmSecCtrlFns());
    // Frames of a channel in dynamic Reed-Solomon or SEC6 mode are cut as the FEC control plans
    // their groups.
    JbxvStmProcSetDynRsFns(JbxvStmSecDynRsFns());
    // Packets the FEC decoder rebuilds or passes on meet the same discard checks as those off the
    // network.
    JbxvStmProcSetDiscardFns(JbxvStmDecDiscardFns());
    // Registers a packing function for each stream kind that needs its own. H.263 goes through its
    // own registration call instead of being named here.
    JbxvStmProcSetOtherPacker(StmProcOtherPack::kRtv, JBXVStmProcPackRTVRawStm);
    JbxvStmProcSetOtherPacker(StmProcOtherPack::kUc264, JBXVStmProcPackUC264RawStm);
    JbxvStmProcRegisterH263Packer();
    JbxvStmProcSetOtherPacker(StmProcOtherPack::kH263Plus, JBXVStmProcPackH263PlusRawStm);
    if (!JbxvStmProcInitMsgRecord()) {
        VM_LOG_ERR("Init msg record failed!");
    }
    if (JBXVStmProcCtrlCreateTimer() != 0u) {
        VM_LOG_ERR("Init 1s timer failed!");
        return 1u;
    }
    return 0u;
}

// Starts a periodic timer that posts a message to VSPC's own queue. The one-second work thus runs
// on the VSPC task through the normal dispatch, under the encoder lock its table entry takes.
uint32_t JBXVStmProcCtrlCreateTimer(void)
{
    const JBXV_S_MESSAGE msg{TASKIDX_VSPC, MSG_STMPROC_ONE_SECOND_TIMER, 0u, 0u, 0u};
    uint32_t id = 0u;
    int rc = JBXV_SetTimer(JBXV_STMPROC_TIMER_TICKS, TASKIDX_VSPC, OS_TMR_TYPE_PERIOD, &msg, &id);
    if (rc != 0) {
        VM_LOG_ERR("Err[%d] to create SEND_STMMSG_P10MS timer.", rc);
        return 1u;
    }
    // Stored only after the timer exists, so a failed start leaves the id as it was.
    g_jbxvStmprocTmrID.store(id);
    return 0u;
}

int JBXVStmProcCtrlDeleteTimer(void)
{
    // Reading and clearing are one atomic step. If two callers get here, one receives the id and
    // the other sees 0 and returns 1, so the same timer is not deleted twice.
    uint32_t id = g_jbxvStmprocTmrID.exchange(0u);
    if (id == 0u) {
        VM_LOG_ERR("invalid timer ID.");
        return 1;
    }
    int rc = JBXV_DelTimer(&id);
    VM_LOG_INFO("delete SEND_STMMSG_P10MS timer, ret[%d].", rc);
    // The result of JBXV_DelTimer is only logged. The stored id is already cleared, so the
    // deletion is not tried again.
    return 0;
}

// Initialisation stands between the two steps so that locks, channel tables and FEC functions are
// in place when the loop hands over the first message. Its result is ignored, and VSPC runs even
// without the timer.
int JBXVStmProcCtrlTask(TASK_INFO *)
{
    TaskBegin("VSPC_TASK", "VSPC_Beg", "VSPC task Enter", "###############VSPC task Enter");
    (void)JBXVStmProcInit();
    TaskRun("VSPC_End", "VSPC", "init VSPC ", "VSPC Task exit");
    return 0;
}

// Does no setup of its own: the encoder lock its handlers take is created by JBXVStmProcInit on
// the VSPC task.
int JBXVStmProcStmSendTask(TASK_INFO *)
{
    TaskBegin("VSPS_TASK", "VSPS_Beg", "VSPS task Enter", "#####JBXV_VSPSTask enter========");
    TaskRun("VSPS_End", "VSPS", "init VSPS", "VSPS Task exit");
    return 0;
}

// As with VSPS, the decoder lock and the channel tables used by its handlers come from
// JBXVStmProcInit on VSPC.
int JBXVStmProcStmRecvTask(TASK_INFO *)
{
    TaskBegin("VSPR_TASK", "VSPR_Beg", "VSPR task Enter", "#####JBXV_VSPRTask enter========");
    TaskRun("VSPR_End", "VSPR", "init VSPR", "VSPR Task exit");
    return 0;
}
