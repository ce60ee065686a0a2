// The adaptation layer of the stream processing over the video runtime: the message conversion
// and the sends between tasks and CPUs, buffers, semaphores, the clock, the stream-capture
// points, the statistics and print counters and the maximum NAL unit length.
#include <atomic>
#include <cstring>

#include "jbxv_stmproc_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_stm_capture.h"
#include "vyra_video_switch.h"

// High-loss and open-HP debug switches off, loss-driven FEC on.
uint32_t g_udwDbgFlage[JBXV_STMPROC_DBG_FLAG_NUM] = {0u, 0u, 1u};
// Starts at warnings. JBXV_GetSpTraceLevel reads it with a relaxed atomic load, so the level can
// change while tasks are tracing.
uint32_t g_udwSpTraceLevel = JBXV_TRACE_WARN;

namespace {

// -1 means that no length has been set, and GetMaxNaluLenFromXml then answers with the built-in
// default.
std::atomic<int32_t> g_defaultMaxNaluLen{-1};

// Several tasks count at once: relaxed atomics, with the plain words' wrap and thinning.
std::atomic<uint32_t> g_udwStmProcDebugStat[JBXV_STMPROC_STAT_NUM];
std::atomic<uint32_t> g_printNum[JBXV_STMPROC_PRINT_NUM];

// A point's number, the stream direction the capture task is told (as the sender task), and its
// index among the debug shell's capture points, whose copied and failed counters it grows.
struct CapturePoint {
    // Base of the point's capture numbers: the channel is added to it, so channel 3 of a point is
    // captured under point + 3.
    uint32_t point;
    uint32_t direction;
    uint32_t shellIndex;
};
// The order of the rows matters: the five JBXVStmProcStmCapture functions further down pass their
// row as a fixed position, 0 to 4, so a row moved or inserted here would send their data to
// another point.
constexpr CapturePoint kCapturePoints[JBXV_STMPROC_CAP_POINT_NUM] = {
    {JBXV_STMPROC_CAP_ENC_BEFORE_SEC, JBXV_STMPROC_CAP_DIR_SEND, 6u},
    {JBXV_STMPROC_CAP_ENC_AFTER_SEC, JBXV_STMPROC_CAP_DIR_SEND, 7u},
    {JBXV_STMPROC_CAP_DEC_BEFORE_SEC, JBXV_STMPROC_CAP_DIR_RECV, 8u},
    {JBXV_STMPROC_CAP_DEC_AFTER_SEC, JBXV_STMPROC_CAP_DIR_RECV, 9u},
    {JBXV_STMPROC_CAP_DEC_AFTER_DISCARD, JBXV_STMPROC_CAP_DIR_RECV, 10u},
};

// The copy goes to the capture task VCAP under the capture number, sent from the task of the
// stream's direction. A number beyond the 16-bit port cannot be told apart: not captured.
uint32_t CaptureToTask(uint32_t, uint32_t direction, uint32_t number, const void *buffer, uint32_t length)
{
    if (number > UINT16_MAX) {
        VM_LOG_ERR("usPCPort %u error!\n", number);
        return 1u;
    }
    // The cast loses nothing after the check above. The unnamed channel parameter is not needed
    // because Capture has already added the channel into the number.
    return JBXV_CpyStm2StmCaptureTask(direction, static_cast<uint16_t>(number), static_cast<const uint8_t *>(buffer),
                                      length);
}
std::atomic<StmProcCaptureSink> g_captureSink{CaptureToTask};

uint32_t SystemClock()
{
    return JBXV_CLK_getltime();
}
// Held as a replaceable pointer so that both time functions below can be driven by another clock;
// SystemClock is what a null replacement falls back to.
std::atomic<uint32_t (*)()> g_clock{SystemClock};

// Turns a point's number into its row in kCapturePoints, or -1 for an unknown number; callers have
// to test for that before using the result as an index.
int PointIndex(uint32_t point)
{
    for (uint32_t i = 0; i < JBXV_STMPROC_CAP_POINT_NUM; ++i) {
        if (kCapturePoints[i].point == point) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Common path of the capture functions. The row idx is not checked here, so callers pass a fixed
// row or one that PointIndex found. A point that is switched off returns 0 without being counted,
// so a 0 does not prove that anything was copied.
uint32_t Capture(uint32_t idx, uint32_t channel, const void *buffer, uint32_t length)
{
    const CapturePoint &p = kCapturePoints[idx];
    if (JbxvStmCapIsOn(p.shellIndex) == 0u) {
        return 0u;
    }
    // The sink is loaded once into a local, so the pointer tested is the one called even if
    // another task replaces it in between. With no sink the capture counts as failed with code 1.
    StmProcCaptureSink sink = g_captureSink.load();
    uint32_t rc = sink != nullptr ? sink(channel, p.direction, p.point + channel, buffer, length) : 1u;
    JbxvStmCapCount(p.shellIndex, rc);
    return rc;
}

}  // namespace

// Copies the sender, the ids and both parameters, and works out whether the message carries data.
// It leaves udwBufID untouched, as the simple message has no buffer type to give;
// JBXVStmProcAdaptParseMsg fills that in afterwards.
uint32_t JBXVStmProcAdaptMsg(const JBXV_S_MESSAGE *in, JbxvStmProcMsg *out)
{
    if (in == nullptr || out == nullptr) {
        VM_LOG_ERR("pInMsg is nullptr!\n");
        return 1u;
    }
    out->ulSenderPid = in->ulSenderTaskIndex;
    out->usMsgID = in->usMsgID;
    out->usSubMsgID = in->usSubMsgID;
    out->ulParam1 = in->ulParam1;
    out->ulParam2 = in->ulParam2;
    // A message counts as carrying a buffer when both parameters are non-zero, as with an address
    // and its length, unless they are flagged as two short values. An address with length 0
    // therefore gives type 0.
    out->MsgType = (in->ulParam1 != 0u && in->ulParam2 != 0u && JBXV_HasTwoShortParam(in) == 0) ? 1u : 0u;
    return 0u;
}

uint32_t JBXVStmProcAdaptParseMsg(const TagMsgBlock *busMsg, JbxvStmProcMsg *out)
{
    if (busMsg == nullptr || out == nullptr) {
        return 1u;
    }
    JBXV_S_MESSAGE view;
    // Cleared first so that a field the parser does not fill reads as 0 and not as stack contents.
    std::memset(&view, 0, sizeof view);
    if (ParseSimpleMsg(busMsg, &view) != 0) {
        return 1u;
    }
    (void)JBXVStmProcAdaptMsg(&view, out);
    // The buffer type comes straight from the bus message's parameter words, because the simple
    // message view does not pass it on.
    out->udwBufID = busMsg->params[VYRA_VIDEO_INLINE_BUFTYPE_WORD];
    return 0u;
}

// Sends msg to a task on the given CPU. With data, a buffer of type udwBufID is taken, the data
// copied in, and msg itself changed to point at the copy. Without data, msg goes out as the caller
// filled it, including a MsgType of 1 for a buffer the caller already placed in ulParam1. The
// result is 0, 1 for a refused call, or the send's own code.
uint32_t JBXVStmProcAdaptSendMsg(JbxvStmProcMsg *msg, uint32_t receiverCpuId, const void *data, int32_t length)
{
    if (msg == nullptr) {
        VM_LOG_ERR("pSendMsg is nullptr!\n");
        return 1u;
    }
    if (receiverCpuId >= JBXV_STMPROC_CPU_ID_MAX) {
        VM_LOG_ERR("CpuId[%u] is illegal.\n", receiverCpuId);
        return 1u;
    }
    void *copy = nullptr;
    if (data != nullptr) {
        // A negative length cannot be copied: refused before any buffer is taken.
        uint32_t len = length > 0 ? static_cast<uint32_t>(length) : 0u;
        // A length of 0 with non-null data still takes a buffer, and the message goes out as type
        // 1 with length 0; the copy below is then skipped.
        copy = length >= 0 ? JBXVStmProcAdaptGetBuf(&len, msg->udwBufID) : nullptr;
        if (copy == nullptr) {
            VM_LOG_ERR("fail to get a free buf for msg: MsgID %d, BufID %d, BufSize %d.\n", msg->usMsgID,
                       static_cast<int>(msg->udwBufID), length);
            return 1u;
        }
        if (length > 0) {
            std::memcpy(copy, data, static_cast<size_t>(length));
        }
        msg->ulParam1 = reinterpret_cast<uintptr_t>(copy);
        msg->ulParam2 = static_cast<uint32_t>(length);
        msg->MsgType = 1u;
    }
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    req.ulWithData = msg->MsgType;
    // The buffer type is meaningful just for messages with data; others carry the out-of-range
    // marker, so that a leftover udwBufID is not passed on.
    req.ulBuffType = msg->MsgType == 1u ? msg->udwBufID : static_cast<uint32_t>(JBXV_BUFFER_BUTT);
    req.usMsgID = msg->usMsgID;
    req.usSubMsgID = msg->usSubMsgID;
    req.ulParam1 = msg->ulParam1;
    // A second parameter that is negative when read as signed goes out as 0: 0xFFFFFFFF becomes 0,
    // while 1500 passes unchanged. The value in msg itself stays as it was.
    req.ulParam2 = static_cast<int32_t>(msg->ulParam2) < 0 ? 0u : msg->ulParam2;
    const uint32_t local = JBXV_GetLocalCpuId();
    SP_TRACE(JBXV_TRACE_DEBUG, "VSPC Send Real Encoder MSg, msgid=%d, sendCpu=%d, recvCpu=%d, recvpid=%d",
             msg->usMsgID, static_cast<int>(local), static_cast<int>(receiverCpuId),
             static_cast<int>(msg->ulReceiverPid));
    int rc = JBXV_SendMsg(local, msg->ulSenderPid, receiverCpuId, msg->ulReceiverPid, req);
    if (rc != 0) {
        VM_LOG_ERR("fail to send a msg: ret %d, MsgID %d, BufID %d, BufSize %d, MsgType %d.", rc, msg->usMsgID,
                   static_cast<int>(msg->udwBufID), static_cast<int>(msg->ulParam2), static_cast<int>(msg->MsgType));
        // After a failed send the copy has no receiver, so it goes back to its pool here or it
        // would leak. A buffer the caller supplied through ulParam1 is not touched and remains the
        // caller's to return.
        if (copy != nullptr) {
            (void)JBXVStmProcAdaptRtnBuf(copy, static_cast<uint32_t>(length), msg->udwBufID);
        }
    }
    return static_cast<uint32_t>(rc);
}

// A null length asks for 0 bytes. The length is read and not written back, so the caller does not
// learn from it how large the buffer really is.
void *JBXVStmProcAdaptGetBuf(uint32_t *length, uint32_t bufType)
{
    uint32_t len = length != nullptr ? *length : 0u;
    void *buf = JBXV_GetBuffer_FuncLine(bufType, len, __func__, static_cast<uint32_t>(__LINE__));
    if (buf == nullptr) {
        VM_LOG_ERR("fail to get a buf from queue: udwBufID %d, BufLength %d.\n", static_cast<int>(bufType),
                   static_cast<int>(len));
    }
    return buf;
}

// The type and length have to be those the buffer was taken with, as they are handed on unchanged.
uint32_t JBXVStmProcAdaptRtnBuf(void *buffer, uint32_t length, uint32_t bufType)
{
    return static_cast<uint32_t>(
        JBXV_ReturnBuffer_FuncLine(buffer, length, bufType, __func__, static_cast<uint32_t>(__LINE__)));
}

// Folds whatever non-zero code the runtime gives into 1, so callers can test for 0 or 1.
uint32_t JBXVStmProcAdaptSmCreate(OsSem *sem, int shared, uint32_t initial)
{
    return JbxvSemCreate(sem, shared, initial) == 0 ? 0u : 1u;
}

void JBXVStmProcAdaptSmP(OsSem *sem)
{
    JBXV_sm_p(sem);
}

void JBXVStmProcAdaptSmV(OsSem *sem)
{
    JBXV_sm_v(sem);
}

uint32_t JBXVStmProcAdaptGetMsTime(void)
{
    // Loads the current clock function, then calls it. The tick is 32 bits wide and wraps, so
    // compare times by unsigned subtraction and not by order.
    return g_clock.load()();
}

uint32_t JBXVStmProcAdaptGetTime(void)
{
    return g_clock.load()();
}

uint32_t JBXVStmProcAdaptGetHeapSize(uint32_t bufType)
{
    return JBXV_GetHeapSizeByBuffType(bufType);
}

uint32_t JBXVStmProcAdaptStmCapture(uint32_t capturePoint, uint32_t channel, const void *buffer, uint32_t length)
{
    if (buffer == nullptr || length == 0u) {
        VM_LOG_ERR("error! usPCPort(%u), udwChNo(%u), ulStmBufferLen(%u)!", capturePoint, channel, length);
    }
    // Callers give the point's number here, not its row, so it is looked up first; an unknown
    // number is refused with 1 before any counter changes.
    int idx = PointIndex(capturePoint);
    if (idx < 0) {
        VM_LOG_ERR("usPCPort %d error!\n", static_cast<int>(capturePoint));
        return 1u;
    }
    return Capture(static_cast<uint32_t>(idx), channel, buffer, length);
}

uint32_t JBXVStmProcStmCaptureEncBeforeSec(uint32_t channel, const void *data, uint32_t length)
{
    // Row 0 of kCapturePoints; the four functions that follow use rows 1 to 4 in the same way and
    // so skip the lookup.
    return Capture(0u, channel, data, length);
}

uint32_t JBXVStmProcStmCaptureEncAfterSec(uint32_t channel, const void *data, uint32_t length)
{
    return Capture(1u, channel, data, length);
}

uint32_t JBXVStmProcStmCaptureDecBeforeSec(uint32_t channel, const void *data, uint32_t length)
{
    return Capture(2u, channel, data, length);
}

uint32_t JBXVStmProcStmCaptureDecAfterSec(uint32_t channel, const void *data, uint32_t length)
{
    return Capture(3u, channel, data, length);
}

uint32_t JBXVStmProcStmCaptureDecAfterDiscard(uint32_t channel, const void *data, uint32_t length)
{
    return Capture(4u, channel, data, length);
}

uint32_t JBXVStmProcSetCaptureSwitch(uint32_t capturePoint, uint32_t on)
{
    int idx = PointIndex(capturePoint);
    if (idx < 0) {
        VM_LOG_ERR("usPCPort %d error!\n", static_cast<int>(capturePoint));
        return 1u;
    }
    // The switch lives in the debug shell's one table of capture points, where stmout shows it.
    JbxvStmCapSetSwitch(kCapturePoints[idx].shellIndex, on != 0u ? 1u : 0u);
    return 0u;
}

// Picks the two tasks and the CPU, then sends. The value 1 means from VSPS to VLCM on the master
// CPU; other values mean from VSPC to VCTL on the local CPU. The sender and receiver the caller
// had put in msg are overwritten.
uint32_t JBXVStmProcChnSendMsgToAPP(JbxvStmProcMsg *msg, uint32_t toSendSide, const void *data, int32_t length)
{
    if (msg == nullptr) {
        VM_LOG_ERR("pSendMsg is nullptr!\n");
        return 1u;
    }
    uint32_t cpu;
    if (toSendSide == 1u) {
        msg->ulSenderPid = TASKIDX_VSPS;
        msg->ulReceiverPid = TASKIDX_VLCM;
        cpu = JBXV_GetMasterCpuId();
    } else {
        msg->ulSenderPid = TASKIDX_VSPC;
        msg->ulReceiverPid = TASKIDX_VCTL;
        cpu = JBXV_GetLocalCpuId();
    }
    uint32_t rc = JBXVStmProcAdaptSendMsg(msg, cpu, data, length);
    if (rc != 0u) {
        VM_LOG_ERR("fail to send msg to slave ctrl!\n");
    }
    return rc;
}

int32_t GetMaxNaluLenFromXml(void)
{
    int32_t v = g_defaultMaxNaluLen.load();
    return v == -1 ? JBXV_STMPROC_DEFAULT_NALU_LEN : v;
}

void SetMaxNaluLenFromXml(int32_t length)
{
    g_defaultMaxNaluLen.store(length);
    // The send table keeps its own copy, so both are updated together. The stored default is what
    // lets JbxvStmProcInitChnTables restore the length after clearing the table.
    g_stmProcSendChnMgnt.udwMaxNaluLen = static_cast<uint32_t>(length);
}

uint32_t JBXV_GetSpTraceLevel(void)
{
    return __atomic_load_n(&g_udwSpTraceLevel, __ATOMIC_RELAXED);
}

uint32_t *JBXV_GetDbgFlage(void)
{
    // Hands out the live array, not a copy, so writes through it take effect at once.
    return g_udwDbgFlage;
}

uint32_t JbxvGetPrintNum(uint32_t index)
{
    if (index >= JBXV_STMPROC_PRINT_NUM) {
        return 0u;
    }
    // Returns the count before this call: the first caller gets 0, the next 1. An index out of
    // range gets 0 each time and counts nothing.
    return g_printNum[index].fetch_add(1u, std::memory_order_relaxed);
}

void JBXVStmProcStat(uint32_t index)
{
    if (index >= JBXV_STMPROC_STAT_NUM) {
        return;
    }
    uint32_t before = g_udwStmProcDebugStat[index].fetch_add(1u, std::memory_order_relaxed);
    // True once per 2^32 counts, when the addition has just wrapped the counter from 0xFFFFFFFF to
    // 0, so the trace marks a full round.
    if (before == 0xFFFFFFFFu) {
        SP_TRACE(JBXV_TRACE_INFO, "Num = %u", index);
    }
}

uint32_t JBXVStmProcGetStat(uint32_t index)
{
    return index < JBXV_STMPROC_STAT_NUM ? g_udwStmProcDebugStat[index].load(std::memory_order_relaxed) : 0u;
}

void JbxvStmProcResetCounters()
{
    for (auto &c : g_udwStmProcDebugStat) {
        c.store(0u);
    }
    for (auto &c : g_printNum) {
        c.store(0u);
    }
    // (The capture points' counters belong to the debug shell, which never resets them.)
    for (const CapturePoint &p : kCapturePoints) {
        // Captures are turned off along with the reset, so a point has to be switched on again
        // afterwards.
        JbxvStmCapSetSwitch(p.shellIndex, 0u);
    }
}

void JbxvStmProcSeamSetClock(uint32_t (*clock)())
{
    // Null puts the system clock back.
    g_clock.store(clock != nullptr ? clock : SystemClock);
}

void JbxvStmProcSeamSetCaptureSink(StmProcCaptureSink sink)
{
    // Unlike the clock, null does not restore the default: captures at switched-on points then
    // fail and are counted as failed.
    g_captureSink.store(sink);
}

// Takes the row in kCapturePoints, 0 to 4, not the point's number; a row out of range reads as 0.
uint32_t JbxvStmProcSeamCaptureCount(uint32_t pointIdx, bool failed)
{
    if (pointIdx >= JBXV_STMPROC_CAP_POINT_NUM) {
        return 0u;
    }
    const uint32_t index = kCapturePoints[pointIdx].shellIndex;
    return failed ? JbxvStmCapFailedNum(index) : JbxvStmCapOkNum(index);
}
