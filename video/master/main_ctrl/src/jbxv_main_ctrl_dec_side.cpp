// The decoder side of main control, the part that acts on decoder streams: the conference
// flags the policies read, the decoders' discard mode fanned out to the slave CPUs, the rule
// that decides a rebuild, a decoder stream's start with its switch route and its delete, pause
// and recreate, and the settings that go to the stream-processing task of every decoding CPU
// (FEC capability, need-report, local lost rate). VCTL only.
#include <atomic>
#include <cstring>

#include "conf_internal.h"
#include "main_ctrl_dec_side.h"
#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"

namespace {

constexpr uint16_t kMsgSetDecSecCap = 0x6016u;    // MSG_APP_STMPROC_SET_DEC_SEC_CAP
constexpr uint16_t kMsgSetDecNeedReport = 0x6011u; // MSG_APP_M3_SET_DEC_NEED_REPORT
constexpr uint16_t kMsgSetDiscardMode = 0x6013u;  // MSG_APP_STMPROC_SET_DEC_DISCARD_MODE
constexpr uint16_t kMsgLocLostRate = 0x6018u;     // MSG_APP_STMPROC_LOCAL_LOST_RATE
constexpr uint32_t kInvalidCpu = 0xFFFFFFFFu;
// Largest slave count that is sent to; one less than a list of 16 entries could hold.
constexpr uint32_t kSlaveCpuMax = 15u;
// Most port and flag pairs accepted in one need-report command.
constexpr uint32_t kNeedReportMax = 16u;

// The conference flags: plain words that several tasks read.
std::atomic<uint32_t> g_bJbxvInConf{1u};
// Each flag is atomic by itself, but two flags read one after the other may come from different
// moments. The start values here are repeated in JbxvMcSeamResetDecSide and must be changed in
// both places.
std::atomic<uint32_t> g_ulJbxvConfType{3u};
std::atomic<uint32_t> g_bJbxvSvcConf{0u};
std::atomic<uint32_t> g_bJbxvAddMoreSkip{0u};
std::atomic<uint32_t> g_bJbxvIsAuxDelay{0u};
std::atomic<uint32_t> g_bJbxvLocLoopNoConf{0u};
// The decoders' discard mode.
std::atomic<uint32_t> g_ulJbxvDecDiscardMode{2u};

// Replaceable calls, all null at start; a null entry selects the platform function. It is not
// atomic, so it should be filled before the tasks use it.
JbxvMcDecSideCalls g_calls{};

// Writes at most capacity CPU numbers into list and returns how many there are; the caller checks
// that count before it trusts the entries.
uint32_t SlaveCpus(uint32_t *list, uint32_t capacity)
{
    return g_calls.slaveCpus != nullptr ? g_calls.slaveCpus(list, capacity) : JBXV_GetSlaveCtrlCpuList(list, capacity);
}

// Sends a message whose values fit in its own fields, with no buffer to own or return. Zeroing the
// request first leaves ulWithData at 0, which tells it apart from the messages of SendDecCmd.
int SendPlain(uint32_t cpu, uint32_t task, uint16_t id, uint16_t sub, uint32_t p1, uint32_t p2)
{
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    req.usMsgID = id;
    req.usSubMsgID = sub;
    req.ulParam1 = p1;
    req.ulParam2 = p2;
    return JBXV_SendMsg(JBXV_GetLocalCpuId(), TASKIDX_VCTL, cpu, task, req);
}

// An 80-byte command with the port in word 0 and one more word; sent to VSPC of the CPU. The
// buffer goes back when the send fails. 0 sent, 1 no buffer, 2 send failed.
uint32_t SendDecCmd(uint32_t cpu, uint16_t id, uint32_t port, uint32_t word, uint32_t value)
{
    // A new buffer is taken for each send, so a caller with several CPUs calls once per CPU; a
    // buffer that has been sent belongs to the message and must not be reused.
    auto *buf = static_cast<uint32_t *>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, kJbxvDecCmdLen, __func__, __LINE__));
    if (buf == nullptr) {
        return 1u;
    }
    std::memset(buf, 0, kJbxvDecCmdLen);
    buf[0] = port;
    // Word 0 holds the port, so passing 0 here means "no second value", as need-report does. Word
    // 3 lies at byte 12 and word 12 at byte 48; with 80 bytes the highest usable word is 19.
    if (word != 0u) {
        buf[word] = value;
    }
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    req.ulWithData = 1u;
    req.ulBuffType = JBXV_BUFFER_QMSG;
    req.usMsgID = id;
    req.ulParam1 = reinterpret_cast<uintptr_t>(buf);
    req.ulParam2 = kJbxvDecCmdLen;
    // Ownership passes with a successful send. Only on failure is the buffer still ours, and
    // without the return below it would leak.
    if (JBXV_SendMsg(JBXV_GetLocalCpuId(), TASKIDX_VCTL, cpu, TASKIDX_VSPC, req) != 0) {
        (void)JBXV_ReturnBuffer_FuncLine(buf, kJbxvDecCmdLen, JBXV_BUFFER_QMSG, __func__, __LINE__);
        return 2u;
    }
    return 0u;
}

void ReturnMsgBuffer(const JBXV_S_MESSAGE *view)
{
    // Zero stands for a message without a buffer. Handlers whose ulParam1 is a plain number, such
    // as a stream, must not call this.
    if (view->ulParam1 != 0u) {
        (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(view->ulParam1), view->ulParam2, JBXV_BUFFER_QMSG,
                                         __func__, __LINE__);
    }
}

void Trace(const char *name, const JBXV_S_MESSAGE *view)
{
    VyraVideoMsgTrace(JBXV_TRACE_DEBUG, JBXV_TRACE_INFO, name, view);
}

// Scope guard for the conference semaphore: the destructor releases it on each way out. Handlers
// that trace or return buffers afterwards put it in an inner block to keep the locked part short.
class ConfSemHold {
public:
    ConfSemHold() { JBXV_sm_p(&m_stJbxvMcConfSem); }
    ~ConfSemHold() { JBXV_sm_v(&m_stJbxvMcConfSem); }
    ConfSemHold(const ConfSemHold &) = delete;
    ConfSemHold &operator=(const ConfSemHold &) = delete;
};

}  // namespace

JbxvMcDecSideCalls &JbxvMcSeamDecSideCalls()
{
    return g_calls;
}

// Puts the flags and the discard mode back to their start values without telling the slave CPUs.
// The replaceable calls in g_calls are left as they are.
void JbxvMcSeamResetDecSide()
{
    g_bJbxvInConf.store(1u);
    g_ulJbxvConfType.store(3u);
    g_bJbxvSvcConf.store(0u);
    g_bJbxvAddMoreSkip.store(0u);
    g_bJbxvIsAuxDelay.store(0u);
    g_bJbxvLocLoopNoConf.store(0u);
    g_ulJbxvDecDiscardMode.store(2u);
}

// ---- Conference flags --------------------------------------------------------------------------
// Main control's own answers behind the conference media control's calls of the same name.
uint32_t JbxvMcIsInConf()
{
    return g_bJbxvInConf.load();
}
void JbxvMcSetInConfIcon(uint32_t v)
{
    g_bJbxvInConf.store(v);
}
uint32_t JbxvMcGetConfType()
{
    return g_ulJbxvConfType.load();
}
void JbxvMcSetConfType(uint32_t v)
{
    g_ulJbxvConfType.store(v);
}
uint32_t JbxvMcIsSvcConf()
{
    return g_bJbxvSvcConf.load();
}
void JbxvMcSetSvcConfIcon(uint32_t v)
{
    g_bJbxvSvcConf.store(v);
}
uint32_t JbxvMcSetAddMoreSkipIcon(uint32_t v)
{
    g_bJbxvAddMoreSkip.store(v);
    return 0u;
}
uint32_t JbxvMcIsInLocalLoop()
{
    return g_bJbxvLocLoopNoConf.load();
}

void JBXV_SetLocLoopNoConf(uint32_t value)
{
    g_bJbxvLocLoopNoConf.store(value);
}

uint32_t JBXV_GetIsAuxDelay(void)
{
    return g_bJbxvIsAuxDelay.load();
}
void JBXV_SetIsAuxDelay(uint32_t value)
{
    g_bJbxvIsAuxDelay.store(value);
}
uint32_t JBXV_GetH264TarCIFEnc(void)
{
    return JBXV_GetH264TarCIFEncDefine();
}
void JBXV_SetH264TarCIFEnc(uint32_t value)
{
    (void)JBXV_SetH264TarCIFEncDefine(value);
}
uint32_t JBXV_GetH263TermType(void)
{
    return 0u;
}

// ---- Discard mode and the recreate rule -------------------------------------------------------

uint32_t JBXV_McGetDecDiscardMode(void)
{
    return g_ulJbxvDecDiscardMode.load();
}

void JBXV_McDealSetDecodeDiscardMode(uint32_t mode)
{
    // A change is stored first and then sent to each slave CPU. Calling again with the same mode
    // sends nothing, so a send that failed is not repeated that way.
    const uint32_t cur = g_ulJbxvDecDiscardMode.load();
    if (mode != cur) {
        VM_LOG_INFO("Set Dec Discard Mode frome %d to %d", static_cast<int>(cur), static_cast<int>(mode));
        g_ulJbxvDecDiscardMode.store(mode);
        uint32_t list[JBXV_DEC_CPU_ID_NUM];
        // Fills the list with 0xFFFFFFFF, the invalid CPU number, so entries that are not written
        // cannot pass for CPU 0.
        std::memset(list, 0xFF, sizeof list);
        const uint32_t n = SlaveCpus(list, JBXV_DEC_CPU_ID_NUM);
        // No slave CPU at all is logged as an error too, though the new mode stays stored for
        // JBXV_McGetDecDiscardMode.
        if (n >= 1u && n <= kSlaveCpuMax) {
            for (uint32_t i = 0; i < n; ++i) {
                // The mode travels in the 16-bit sub message id, so only its low 16 bits reach the
                // CPU. A failed send is logged and the loop goes on to the next CPU.
                if (SendPlain(list[i], TASKIDX_VSPC, kMsgSetDiscardMode, static_cast<uint16_t>(mode), 0u, 0u) != 0) {
                    VM_LOG_ERR("SEND MSG_APP_STMPROC_SET_DEC_DISCARD_MODE to CPU[%u] FAIL! discardMode[%u]", list[i],
                               mode);
                }
            }
        } else {
            VM_LOG_ERR("invalid slaveCpuNum[%u].", n);
        }
    }
    VM_TRACE_INFO("Set g_ulJbxvSuperDecodeMode to %d.", static_cast<int>(mode));
}

// Answers 1 when the running decoder cannot serve the new parameters: another codec, or a larger
// picture area. From 1280x720 (921600) to 1920x1080 (2073600) gives 1, the way back gives 0.
// Missing parameters give 0, so nothing is rebuilt.
uint32_t JBXV_McGetDecRecreateFlag(const JBX_V_DEC_PARAMS *cur, const JBX_V_DEC_PARAMS *next)
{
    if (cur == nullptr || next == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstDecParams");
        return 0u;
    }
    if (cur->eCodecType != next->eCodecType) {
        return 1u;
    }
    const uint32_t curArea = cur->uiMaxWidth * cur->uiMaxHeight;
    const uint32_t newArea = next->uiMaxWidth * next->uiMaxHeight;
    // Areas are compared, not sides, so 1920x1080 to 1080x1920 is no growth. A current area of 0
    // means there is no size to compare with and never asks for a rebuild.
    return curArea != 0u && newArea > curArea ? 1u : 0u;
}

// ---- FEC capability ----------------------------------------------------------------------------

uint32_t JBXV_McDealSetDecTNDCap(uint32_t decStmNo, uint32_t cap)
{
    if (decStmNo >= VIDEO_REM_STREAM_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulDecStmNo", decStmNo, "VIDEO_REM_STREAM_BUTT",
                     VIDEO_REM_STREAM_BUTT);
        return 1u;
    }
    if (JBXV_Stm_IsEnabled(decStmNo) != 1u) {
        VM_TRACE_ERR("DecStm[%u] is not enabled.", decStmNo);
        return 1u;
    }
    JbxvStmDecInfo *stm = JBXV_StmDec_GetStmInfoPtr(decStmNo);
    const uint32_t port = JBXV_StmDec_GetPortNo(decStmNo);
    if (stm == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstStmDecInfo");
        return 1u;
    }
    // The raw value is kept in SecCap2 here, while SecCap further down receives the converted one;
    // the two must not be mixed up.
    if (JBXV_Dec_IsReady(port) != 1u) {
        // Picked up when the decoder is created.
        stm->SecCap2 = cap;
        VM_TRACE_INFO("DecStmNo[%u] Set Dec TND Cap!eAntiPktLoss[%u]", decStmNo, cap);
        return 0u;
    }
    JbxvDecPortInfo *p = JBXV_Dec_GetPortInfoPtr(port);
    // Checked before the loop below uses actualIndex as its bound, so the loop cannot run past the
    // CPU array.
    if (p == nullptr || p->pstDecCpuIdArr.actualIndex > JBXV_DEC_CPU_ID_NUM) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "actualIndex", p != nullptr ? p->pstDecCpuIdArr.actualIndex : 0u,
                     "(16) + 1", JBXV_DEC_CPU_ID_NUM + 1u);
        return 1u;
    }
    const uint32_t converted = JBXV_Stm_SecCapAdapt(cap);
    // The switch's channel first; a failure is traced and the decoder side is set all the same.
    if (JBXV_McConfDoModifyDecSecCap(decStmNo, 1u, 0u, static_cast<uint8_t>(converted)) != 0u) {
        VM_TRACE_ERR("Do modify dec sec cap Fail!ulDecStmNo[%u] isLocOrRem[%u] ucCoderId[%u] ulDecSecCap[%u]",
                     decStmNo, 1u, 0u, converted);
        VM_TRACE_ERR("JBXV_McConfSetAnitLostPack Failed. DecNo[%u], lRet[%u]", decStmNo, 1u);
    }
    // Both records change before the sends. If a CPU then fails, the function returns 1 with the
    // records updated and the CPUs earlier in the list already told.
    stm->SecCap = converted;
    p->SecCap = converted;
    for (uint32_t i = 0; i < p->pstDecCpuIdArr.actualIndex; ++i) {
        const uint32_t cpu = p->pstDecCpuIdArr.cpuId[i];
        if (cpu == kInvalidCpu) {
            VM_TRACE_ERR("%s (%u) exceeds the limit (%s)!", "cpuId", cpu, "JBXV_INVALID_CPU_ID");
            return 1u;
        }
        // The converted capability goes into word 3 of the command. Result 1 means that no buffer
        // was to be had, other non-zero results that the send failed; both end the loop.
        const uint32_t rc = SendDecCmd(cpu, kMsgSetDecSecCap, port, 3u, converted);
        if (rc == 1u) {
            VM_TRACE_ERR("%s is NULL!", "pCmBuffer");
            return 1u;
        }
        if (rc != 0u) {
            VM_TRACE_ERR("MSG_APP_STMPROC_SET_DEC_SEC_CAP Failed.DecNo[%u]", port);
            return 1u;
        }
    }
    VM_TRACE_INFO("DecStmNo: %d, ulDecSecCap: %d.", static_cast<int>(decStmNo), static_cast<int>(converted));
    return 0u;
}

void JBXV_McDealSetDecTNDCapMsg(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    JBXV_McRecordMsg(view);
    Trace("VIDEO_TND_CAPACITY_OC_DEC", view);
    uint32_t rc;
    {
        // The stream and port records are the conference's: read them under its semaphore.
        ConfSemHold hold;
        rc = JBXV_McDealSetDecTNDCap(view->usSubMsgID, static_cast<uint32_t>(view->ulParam1));
    }
    if (rc != 0u) {
        VM_TRACE_ERR("VIDEO_TND_CAPACITY_OC_DEC FAIL!ulRet[0x%08x]", 1u);
    }
}

// ---- Need-report and the local lost rate ------------------------------------------------------

uint32_t JBXV_McDealSetDecNeedReport(const uint32_t *param)
{
    if (param == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "param");
        return 1u;
    }
    const uint32_t count = param[0];
    if (count > kNeedReportMax) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "count", count, "JBXV_DEC_PORT_NUM", kNeedReportMax);
        return 1u;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Pair i starts at word 1 + 2i: pair 0 is words 1 and 2, pair 1 is words 3 and 4. A flag
        // other than 1 skips the port without an error.
        const uint32_t port = param[1u + 2u * i];
        const uint32_t flag = param[2u + 2u * i];
        if (flag != 1u) {
            continue;
        }
        JbxvDecPortInfo *p = JBXV_Dec_GetPortInfoPtr(port);
        if (p == nullptr) {
            VM_TRACE_ERR("%s is NULL!", "pstDecPortInfo");
            return 1u;
        }
        // An oversized CPU count is cut down to the array size here, where the FEC and lost-rate
        // functions refuse it.
        const uint32_t n = p->pstDecCpuIdArr.actualIndex <= JBXV_DEC_CPU_ID_NUM ? p->pstDecCpuIdArr.actualIndex
                                                                                 : JBXV_DEC_CPU_ID_NUM;
        // Declared outside the loop so that the trace after it can name the last CPU that was
        // told.
        uint32_t cpu = kInvalidCpu;
        for (uint32_t c = 0; c < n; ++c) {
            cpu = p->pstDecCpuIdArr.cpuId[c];
            if (cpu == kInvalidCpu) {
                VM_TRACE_ERR("%s (%u) exceeds the limit (%s)!", "cpuId", cpu, "JBXV_INVALID_CPU_ID");
                return 1u;
            }
            // This command carries nothing but the port. A failure ends the whole request: later
            // ports are not handled, and those already told stay told.
            const uint32_t rc = SendDecCmd(cpu, kMsgSetDecNeedReport, port, 0u, 0u);
            if (rc == 1u) {
                VM_TRACE_ERR("Get QMSG Buff Fail!");
                return 1u;
            }
            if (rc != 0u) {
                VM_LOG_ERR("fail to send dec[%u] need report msg to CPU[%u].", port, cpu);
                return 1u;
            }
        }
        VM_TRACE_INFO("succeed to send dec[%u] need report msg to CPU[%u].", port, cpu);
    }
    return 0u;
}

void JBXV_McDealSetDecNeedReportMsg(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    Trace("VIDEO_SET_DEC_NEED_REPORT", view);
    const auto *param = reinterpret_cast<const uint32_t *>(view->ulParam1);
    uint32_t rc = 1u;
    // The parameter carries its count first: only as many pairs as the buffer holds are read.
    if (param != nullptr && view->ulParam2 >= sizeof(uint32_t) &&
        view->ulParam2 >= sizeof(uint32_t) * (1u + 2u * (param[0] <= kNeedReportMax ? param[0] : 0u))) {
        // Reached only when the buffer covers the pairs: a count of 2 needs 4 * (1 + 4) = 20
        // bytes. A count above 16 is let through on its first word alone, because the called
        // function refuses it before reading a pair. The guard ends with this block, before the
        // buffer is returned.
        ConfSemHold hold;
        rc = JBXV_McDealSetDecNeedReport(param);
    } else {
        VM_TRACE_ERR("%s is NULL!", "pNeedReportParam");
    }
    if (rc != 0u) {
        VM_TRACE_ERR("Deal VIDEO_SET_DEC_NEED_REPORT FAIL!ret[0x%08x]", rc);
    }
    ReturnMsgBuffer(view);
}

// Unlike the FEC capability, the rate is not stored for later: a stream whose decoder is not ready
// gets 1 and the value is dropped.
uint32_t JBXV_McDealLocLostRate(uint32_t decStmNo, uint32_t lostRate)
{
    if (decStmNo >= VIDEO_REM_STREAM_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulDecStmNo", decStmNo, "VIDEO_REM_STREAM_BUTT",
                     VIDEO_REM_STREAM_BUTT);
        return 1u;
    }
    if (JBXV_Stm_IsEnabled(decStmNo) != 1u) {
        VM_TRACE_ERR("DecStm[%u] is not enabled.", decStmNo);
        return 1u;
    }
    const uint32_t port = JBXV_StmDec_GetPortNo(decStmNo);
    JbxvDecPortInfo *p = JBXV_Dec_GetPortInfoPtr(port);
    if (p == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstDecPortInfo");
        return 1u;
    }
    if (JBXV_Dec_IsReady(port) != 1u) {
        VM_LOG_WARN("DecPotNo(%u) is not ready.", port);
        return 1u;
    }
    if (p->pstDecCpuIdArr.actualIndex > JBXV_DEC_CPU_ID_NUM) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "actualIndex", p->pstDecCpuIdArr.actualIndex, "(16) + 1",
                     JBXV_DEC_CPU_ID_NUM + 1u);
        return 1u;
    }
    for (uint32_t i = 0; i < p->pstDecCpuIdArr.actualIndex; ++i) {
        const uint32_t cpu = p->pstDecCpuIdArr.cpuId[i];
        if (cpu == kInvalidCpu) {
            VM_TRACE_ERR("%s (%u) exceeds the limit (%s)!", "cpuId", cpu, "JBXV_INVALID_CPU_ID");
            return 1u;
        }
        // The rate goes into word 12. The first CPU that fails ends the loop, and the CPUs before
        // it keep the new rate.
        if (SendDecCmd(cpu, kMsgLocLostRate, port, 12u, lostRate) != 0u) {
            VM_LOG_ERR("MSG_APP_STMPROC_LOCAL_LOST_RATE Failed.DecNo[%u]", port);
            return 1u;
        }
    }
    return 0u;
}

void JBXV_McDealLocLostRateMsg(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    // Stream and rate are plain numbers in the message, so there is no buffer to return. Failures
    // are traced inside the call and its result is not used.
    ConfSemHold hold;
    (void)JBXV_McDealLocLostRate(view->usSubMsgID, static_cast<uint32_t>(view->ulParam1));
}

// ---- Results the codec task might send ---------------------------------------------------------

void JBXV_McDealDecCreateResultMsg(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    JBXV_McRecordMsg(view);
    Trace("VID_SUB_CRE_DEC_ACK", view);
    const auto *words = reinterpret_cast<const uint32_t *>(view->ulParam1);
    // Word 5 is the highest one read, so at least six words (24 bytes) must be present. A shorter
    // message is dropped without a log line, but its buffer still goes back.
    if (words != nullptr && view->ulParam2 >= 6u * sizeof(uint32_t)) {
        if (words[5] != 0u) {
            VM_LOG_ERR("Failed to Create DecPort[%u]!ulResult[%u]", words[0], words[5]);
        } else {
            VM_LOG_INFO("Succeed to Create DecPort[%u]!", words[0]);
        }
    }
    ReturnMsgBuffer(view);
}

void JBXV_McDealDecResultAckMsg(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    JBXV_McRecordMsg(view);
    Trace("VID_SUB_DEL_DEC_ACK", view);
    const auto *words = reinterpret_cast<const uint32_t *>(view->ulParam1);
    // Same layout as the create result: port in word 0, result in word 5, zero for success. It
    // only logs; no stream or port record changes here.
    if (words != nullptr && view->ulParam2 >= 6u * sizeof(uint32_t)) {
        if (words[5] != 0u) {
            VM_LOG_ERR("Failed to Delete DecPort[%u]!ulResult[%u]", words[0], words[5]);
        } else {
            VM_LOG_INFO("Succeed to Delete DecPort[%u]!ulResult[%u]", words[0], words[5]);
        }
    }
    ReturnMsgBuffer(view);
}

void JBXV_McDealDecUnSuppFormatMsg(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    JBXV_McRecordMsg(view);
    Trace("VID_SUB_DEC_UNSUPP_RESOLUTION", view);
    // The port travels in the buffer's first word (nothing in the service sends this yet).
    const auto *words = reinterpret_cast<const uint32_t *>(view->ulParam1);
    // A missing or short buffer yields JBXV_DEC_PORT_BUTT, the first invalid port, so one range
    // test covers both a bad message and a bad number.
    const uint32_t port = words != nullptr && view->ulParam2 >= sizeof(uint32_t) ? words[0] : JBXV_DEC_PORT_BUTT;
    if (port >= JBXV_DEC_PORT_BUTT) {
        VM_TRACE_ERR("ulDecPortNo is invalid!");
    } else {
        VM_TRACE_ERR("Decoder[%u] decode unsupport resolution.", port);
    }
    ReturnMsgBuffer(view);
}

// ---- Start, delete, pause and recreate of a decoder stream ------------------------------------

uint32_t JbxvMcDealDecOneStm(uint32_t decStmNo, uint32_t recreate, uint32_t route)
{
    if (decStmNo >= VIDEO_REM_STREAM_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulDecStreamNo", decStmNo, "VIDEO_REM_STREAM_BUTT",
                     VIDEO_REM_STREAM_BUTT);
        return 0x70000661u;
    }
    if (JBXV_Stm_IsEnabled(decStmNo) != 1u) {
        VM_TRACE_DEBUG("is not enabled!ulDecStreamNo=%u error", decStmNo);
        return 0x70000662u;
    }
    if (JBXV_StmDec_GetStmInfoPtr(decStmNo) == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstStmDecInfo");
        return 0x70000663u;
    }
    const uint32_t port = JBXV_StmDec_GetPortNo(decStmNo);
    if (port >= JBXV_DEC_PORT_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulDecPortNo", port, "JBXV_DEC_PORT_BUTT",
                     JBXV_DEC_PORT_BUTT);
        return 0x70000664u;
    }
    // Called before the steps that can fail, so it also runs for attempts that end in an error.
    JBXV_StmDec_IncCreateNum(decStmNo);
    uint32_t rc = JBXV_SetDecPortInfo(decStmNo);
    if (rc != 0u) {
        VM_LOG_ERR("Err[0x%08x] to Set Dec Port Info.ulStmNo[%u] ulPortNo[%u]", rc, decStmNo, port);
        return 0x80000006u;
    }
    // A recreate keeps the route it already has. For a new start, a route that cannot be added is
    // only logged, and the decoder is created all the same.
    if (recreate == 0u) {
        rc = JBXV_McAddSwhvRouter(decStmNo, JBXV_StmDec_GetStreamType(decStmNo), 0u, route);
        if (rc != 0u) {
            VM_LOG_ERR("Err[0x%08x] to Add Swhv Router.ulStmNo[%u] ulPortNo[%u]", rc, decStmNo, port);
        }
    }
    if (JBXV_MC_CreateOneDec(port, recreate) != 0u) {
        VM_TRACE_ERR("Create Dec Fail!ulDecPortNo[%u]", port);
        return 0x70000671u;
    }
    VM_TRACE_DEBUG("Create Dec success, decPortNo[%d]", static_cast<int>(port));
    return 0u;
}

void JBXV_McDealDecOneStmMsg(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    JBXV_McRecordMsg(view);
    Trace("VIDEO_DEC_ONE_STM", view);
    const uint32_t stm = view->usSubMsgID;
    uint32_t rc;
    {
        ConfSemHold hold;
        rc = JBXV_McDealDecOneStm(stm, 0u, static_cast<uint32_t>(view->ulParam1));
        if (rc != 0u) {
            VM_LOG_ERR("Failed to create DecStm[%u]!Ret[0x%08x]", stm, rc);
            // A failed start must not leave a half-filled stream record behind. The reset stays in
            // the same locked block, so other holders of the semaphore never see the state in
            // between.
            JBXV_StmDec_Initial(stm);
        }
    }
    if (rc != 0u) {
        VM_TRACE_ERR("VIDEO_DEC_ONE_STM FAIL!ulRet[0x%08x]", rc);
    }
}

void JBXV_McDealDelDecStmMsg(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    JBXV_McRecordMsg(view);
    Trace("VIDEO_DEL_DEC_STM", view);
    const auto stm = static_cast<uint32_t>(view->ulParam1);
    // Taken only after the stream number has been read from the message, and held to the end of
    // the function, so the reset after a failed delete is covered too.
    ConfSemHold hold;
    const uint32_t rc = JBXV_MC_DeleteDec(stm, 0u);
    if (rc != 0u) {
        VM_LOG_ERR("Failed to delete DecStm[%u]!Ret[0x%08x]", stm, rc);
        JBXV_StmDec_Initial(stm);
    }
}

void JBXV_McDealPauseDecStmMsg(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    JBXV_McRecordMsg(view);
    Trace("VIDEO_PAUSE_DEC_STM", view);
    const auto stm = static_cast<uint32_t>(view->ulParam1);
    ConfSemHold hold;
    // Other than start and delete, a failed pause leaves the stream record as it is: the decoder
    // may still be running on it.
    const uint32_t rc = JBXV_MC_PauseDec(stm);
    if (rc != 0u) {
        VM_LOG_ERR("Failed to pause DecStm[%u]!Ret[0x%08x]", stm, rc);
    }
}

void JBXV_McDealDecReCreateMsg(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    JBXV_McRecordMsg(view);
    Trace("VIDEO_RECREATE_DEC_STM", view);
    uint32_t rc;
    {
        ConfSemHold hold;
        // The sub message id is reduced to 0 or 1 before it is passed on, so any non-zero value
        // means the same.
        rc = JBXV_McDealDecReCreate(static_cast<uint32_t>(view->ulParam1), view->usSubMsgID != 0u ? 1u : 0u);
    }
    if (rc != 0u) {
        VM_LOG_ERR("VIDEO_RECREATE_DEC_STM FAIL! ulRet[0x%08x]", rc);
    }
}

// ---- Receive statistics kept in the stream record ----------------------------------------------

static_assert(sizeof(JBX_V_DEC_CHR_STATISTICS) <= sizeof(static_cast<JbxvStmDecInfo *>(nullptr)->decRunCounters),
              "the statistics fit the run-time counters");

// Copies the block out of the stream record byte by byte. On false, *out is left untouched, so a
// caller must not use it without having set it. Get, change and Put form one update only while the
// semaphore is held throughout.
bool JbxvMcDecChrGet(uint32_t decStmNo, JBX_V_DEC_CHR_STATISTICS *out)
{
    const JbxvStmDecInfo *stm = JBXV_StmDec_GetStmInfoPtr(decStmNo);
    if (stm == nullptr || out == nullptr) {
        return false;
    }
    std::memcpy(out, stm->decRunCounters, sizeof *out);
    return true;
}

// Overwrites the whole block, not single fields. Callers therefore start from JbxvMcDecChrGet; a
// block built from scratch would wipe counters kept by others. The size assertion above keeps the
// copy inside decRunCounters.
bool JbxvMcDecChrPut(uint32_t decStmNo, const JBX_V_DEC_CHR_STATISTICS &chr)
{
    JbxvStmDecInfo *stm = JBXV_StmDec_GetStmInfoPtr(decStmNo);
    if (stm == nullptr) {
        return false;
    }
    std::memcpy(stm->decRunCounters, &chr, sizeof chr);
    return true;
}
