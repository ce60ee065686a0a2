// The stream capture points and the capture task VCAP: a producer whose point is switched on
// copies its buffer into a capture buffer and sends it to VCAP, which counts it and gives the
// buffer back. The switches are read without a lock on the packet paths: atomics.
#include "vyra_video_stm_capture.h"

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstring>

#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_log.h"
#include "vyra_video_msg_record.h"
#include "vyra_video_stmproc.h"

namespace {

std::atomic<uint32_t> g_capSwitch[JBXV_STM_CAP_POINT_NUM];
std::atomic<uint32_t> g_capOk[JBXV_STM_CAP_POINT_NUM];
std::atomic<uint32_t> g_capFailed[JBXV_STM_CAP_POINT_NUM];
std::atomic<uint32_t> g_masterSwitch{0u};

constexpr uint32_t kSenderButt = 1002u;
constexpr uint32_t kDotCopyIn = 20u;
constexpr uint32_t kDotCopyFreed = 33u;

// The head of the capture copy; the bytes follow it directly. The address word is a full
// pointer here (the head is 16 bytes where the 32-bit original had 12).
struct JbxvCapPacket {
    uint32_t pcPort;
    uint32_t length;
    const uint8_t *stream;
};
static_assert(offsetof(JbxvCapPacket, length) == 4u && offsetof(JbxvCapPacket, stream) == 8u,
              "the capture copy's head");
constexpr uint32_t kCapCopyHead = sizeof(JbxvCapPacket);

// Points 6..10 are the stream processing's, by their capture numbers.
constexpr uint32_t kFirstStmProcPoint = 6u;
constexpr uint32_t kStmProcPoints[JBXV_STMPROC_CAP_POINT_NUM] = {
    JBXV_STMPROC_CAP_ENC_BEFORE_SEC, JBXV_STMPROC_CAP_ENC_AFTER_SEC, JBXV_STMPROC_CAP_DEC_BEFORE_SEC,
    JBXV_STMPROC_CAP_DEC_AFTER_SEC, JBXV_STMPROC_CAP_DEC_AFTER_DISCARD};

bool Addressable(uint32_t index)
{
    return index == 0u || index == 1u || (index >= 5u && index < JBXV_STM_CAP_POINT_NUM);
}

}  // namespace

uint32_t JBXV_CpyStm2StmCaptureTask(uint32_t senderTask, uint16_t pcPort, const uint8_t *stream, uint32_t length)
{
    if (stream == nullptr) {
        VM_TRACE_ERR("JBXV_CpyStm2StmCaptureTask: Input Para ulStmBufferAddr is VOS_NULL");
        return 1u;
    }
    if (length == 0u) {
        VM_TRACE_ERR("JBXV_CpyStm2StmCaptureTask: Input Para ulStmBufferLen is %u", length);
        return 1u;
    }
    if (senderTask >= kSenderButt) {
        VM_TRACE_ERR("JBXV_CpyStm2StmCaptureTask: ulJBXVSenderPID(%u) is out of range!", senderTask);
        return 1u;
    }
    if (pcPort == 0u) {
        VM_TRACE_ERR("JBXV_CpyStm2StmCaptureTask: usPCPort(%u) is illegal!", static_cast<uint32_t>(pcPort));
        return 1u;
    }
    // A length near the top of the word would wrap the buffer request below the copy.
    if (length > UINT32_MAX - kCapCopyHead) {
        VM_TRACE_ERR("JBXV_CpyStm2StmCaptureTask: Input Para ulStmBufferLen is %u", length);
        return 1u;
    }
    const uint32_t total = length + kCapCopyHead;
    auto *out = static_cast<uint8_t *>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QSCE, total, __func__, __LINE__));
    if (out == nullptr) {
        VM_TRACE_ERR("GetFromQueue QSCE Error,pOutBuff is VOS_NULL!");
        return 1u;
    }
    const JbxvCapPacket head{pcPort, length, out + kCapCopyHead};
    std::memcpy(out, &head, sizeof head);
    std::memcpy(out + kCapCopyHead, stream, length);
    TagJbxvSmsg req{};
    req.ulWithData = 1u;
    req.ulBuffType = JBXV_BUFFER_QSCE;
    req.usMsgID = JBXV_STM_CAP_MSG_SENDOUT_PACKET;
    req.usSubMsgID = 0u;
    req.ulParam1 = reinterpret_cast<uintptr_t>(out);
    req.ulParam2 = total;
    const int rc = JBXV_SendMsg(JBXV_GetLocalCpuId(), senderTask, JBXV_GetMasterCpuId(), TASKIDX_VCAP, req);
    if (rc != 0) {
        VM_TRACE_ERR("Send Msg to VCAP(%u) Failed! Ret Val is %d", senderTask, rc);
        (void)JBXV_ReturnBuffer_FuncLine(out, total, JBXV_BUFFER_QSCE, __func__, __LINE__);
        return 1u;
    }
    return 0u;
}

void JBXV_VCAP_MsgHandle(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    if (msg->ulParam1 == 0u) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg->ulParam1");
        return;
    }
    if (msg->usMsgID != JBXV_STM_CAP_MSG_SENDOUT_PACKET) {
        VM_TRACE_ERR("JBXV_VCAP Recv Unkown MsgID[%u]!", static_cast<uint32_t>(msg->usMsgID));
        return;
    }
    // Nothing sends captured packets on from this platform: the copy is counted and freed.
    JBXV_TestDotAdd(kDotCopyIn);
    (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(msg->ulParam1), msg->ulParam2, JBXV_BUFFER_QSCE,
                                     __func__, __LINE__);
    JBXV_TestDotAdd(kDotCopyFreed);
}

int JBXV_VCAPTask(TASK_INFO *)
{
    (void)pthread_setname_np(pthread_self(), "VCAP_TASK");
    PrintVyraVideoInitTime("VCAP_Beg");
    VM_TRACE_INFO("JBXV_VCAPTask enter");
    (void)JBXVScIsInit(static_cast<int>(VYRA_VIDEO_QUEUE_WAIT_POLLS));
    (void)VyraVideoAddInfo();
    PrintVyraVideoInitTime("VCAP_End");
    if (OsMsgTaskRoutineByName("VCAP") != 0u) {
        VM_TRACE_INFO("init routine vcap fail");
    }
    VM_LOG_INFO("exit vcap task!.");
    return 0;
}

int JBXV_VCAPHandler(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("pstMsg is null");
        return 1;
    }
    JBXV_S_MESSAGE view;
    std::memset(&view, 0, sizeof view);
    if (ParseSimpleMsg(msg, &view) != 0) {
        VM_TRACE_ERR("failed to parse or adapt message.");
        return 1;
    }
    JBXV_VCAP_MsgHandle(&view);
    return 0;
}

uint32_t DbgVidstmoutPort(uint32_t index, uint32_t on)
{
    if (!Addressable(index)) {
        return 1u;
    }
    g_capSwitch[index].store(on, std::memory_order_relaxed);
    // The stream processing's points keep their switches with their producers.
    if (index >= kFirstStmProcPoint && index < kFirstStmProcPoint + JBXV_STMPROC_CAP_POINT_NUM) {
        (void)JBXVStmProcSetCaptureSwitch(kStmProcPoints[index - kFirstStmProcPoint], on);
    }
    if (on != 0u) {
        g_masterSwitch.store(1u, std::memory_order_relaxed);
    }
    return 0u;
}

uint32_t JbxvStmCapIsOn(uint32_t index)
{
    return index < JBXV_STM_CAP_POINT_NUM ? g_capSwitch[index].load(std::memory_order_relaxed) : 0u;
}

uint32_t JbxvStmCapMasterSwitch(void)
{
    return g_masterSwitch.load(std::memory_order_relaxed);
}

void JbxvStmCapCount(uint32_t index, uint32_t result)
{
    if (index < JBXV_STM_CAP_POINT_NUM) {
        (result == 0u ? g_capOk : g_capFailed)[index].fetch_add(1u, std::memory_order_relaxed);
    }
}

uint32_t JbxvStmCapOkNum(uint32_t index)
{
    return index < JBXV_STM_CAP_POINT_NUM ? g_capOk[index].load(std::memory_order_relaxed) : 0u;
}

uint32_t JbxvStmCapFailedNum(uint32_t index)
{
    return index < JBXV_STM_CAP_POINT_NUM ? g_capFailed[index].load(std::memory_order_relaxed) : 0u;
}
