// The mouse data of decoded and shown streams: what the OS video layer outputs is copied and
// handed to task VMOUSE, which wraps it for the switch; what the switch receives of a remote
// mouse goes through VMOUSE to VIO with the decoder stream it belongs to. The task VMOUSE itself
// (its entry and bus handler) lives here too.
#include <pthread.h>

#include <atomic>
#include <cstring>

#include "conf_internal.h"
#include "main_ctrl_dec_side.h"
#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_service.h"

namespace {

constexpr uint16_t kMsgSendMouseInfo = 0x2041u;  // VIDEO_SEND_MOUSE_INFO
constexpr uint16_t kSwhvMouseSend = 0x800Eu;     // the switch's mouse-send message
constexpr uint16_t kVioUpdateMouseInfo = 0x401Fu;
constexpr uint32_t kMouseStreamButt = 255u;

int SendBuffer(uint32_t sender, uint32_t task, uint16_t id, uint16_t sub, uint32_t type, void *buf, uint32_t len)
{
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    req.ulWithData = 1u;
    req.ulBuffType = type;
    req.usMsgID = id;
    req.usSubMsgID = sub;
    req.ulParam1 = reinterpret_cast<uintptr_t>(buf);
    req.ulParam2 = len;
    return JBXV_SendMsg(JBXV_GetLocalCpuId(), sender, JBXV_GetLocalCpuId(), task, req);
}

// The local pointer's records on their way to the switch since the local mouse last closed: a share
// whose records stop tells from these whether they stopped coming or were refused here.
struct MouseRecordCounts {
    std::atomic<uint32_t> in{0};          // handed over by the cursor capture
    std::atomic<uint32_t> inRefused{0};   // not queued for VMOUSE
    std::atomic<uint32_t> toSwitch{0};    // queued for the switch
    std::atomic<uint32_t> notToSwitch{0}; // no buffer, or the switch's queue refused them
};
MouseRecordCounts g_mouseRecords;

void ReturnQmsg(void *buf, uint32_t len)
{
    if (buf != nullptr) {
        (void)JBXV_ReturnBuffer_FuncLine(buf, len, JBXV_BUFFER_QMSG, __func__, __LINE__);
    }
}

// 0x2041: the data behind a 12-byte zero head, to the switch; the message's buffer goes back.
uint32_t JbxvDealSendMouseInfo(const JBXV_S_MESSAGE *view)
{
    void *data = reinterpret_cast<void *>(view->ulParam1);
    const uint32_t len = view->ulParam2;
    if (data == nullptr || len > kJbxvMouseDataMax) {
        VM_TRACE_ERR("param length[%u] error", len);
        ReturnQmsg(data, len);
        return 1u;
    }
    const uint32_t total = len + kJbxvMouseHeadLen;
    auto *out = static_cast<uint8_t *>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMOUSES, total, __func__, __LINE__));
    if (out == nullptr) {
        g_mouseRecords.notToSwitch.fetch_add(1, std::memory_order_relaxed);
        VM_TRACE_ERR("get mouse buff failed length:%u!", total);
        ReturnQmsg(data, len);
        return 1u;
    }
    std::memset(out, 0, total);
    std::memcpy(out + kJbxvMouseHeadLen, data, len);
    ReturnQmsg(data, len);
    if (SendBuffer(TASKIDX_VMOUSE, TASKIDX_SWHV, kSwhvMouseSend, view->usSubMsgID, JBXV_BUFFER_QMOUSES, out, total) !=
        0) {
        g_mouseRecords.notToSwitch.fetch_add(1, std::memory_order_relaxed);
        VM_TRACE_ERR("Send mouse info to SWHV Fail! strmNo[%u], length[%u]", static_cast<uint32_t>(view->usSubMsgID),
                     total);
        (void)JBXV_ReturnBuffer_FuncLine(out, total, JBXV_BUFFER_QMOUSES, __func__, __LINE__);
        return 1u;
    }
    g_mouseRecords.toSwitch.fetch_add(1, std::memory_order_relaxed);
    return 0u;
}

// 0x2040: the switch's mouse data to VIO with its decoder stream; the buffer becomes VIO's.
uint32_t JbxvDealUpdateMouseInfo(const JBXV_S_MESSAGE *view)
{
    void *data = reinterpret_cast<void *>(view->ulParam1);
    const uint32_t mouse = view->usSubMsgID;
    const uint32_t dec = VyraVideoGetDecNoByMouseNo(mouse);
    uint32_t rc = 1u;
    if (dec >= kMouseStreamButt) {
        VM_LOG_ERR("VyraVideoGetDecNoByMouseNo Fail.mouseStrmNO[%u]", mouse);
    } else {
        bool ok;
        {
            // The stream's record belongs to the conference: read under its semaphore.
            JBXV_sm_p(&m_stJbxvMcConfSem);
            ok = JBXV_Stm_IsEnabled(dec) == 1u;
            if (!ok) {
                VM_TRACE_ERR("DecStm[%u] is not enabled.", dec);
            } else if (JBXV_StmDec_GetStmInfoPtr(dec) == nullptr) {
                VM_TRACE_ERR("pstStmDecInfo is null");
                ok = false;
            }
            JBXV_sm_v(&m_stJbxvMcConfSem);
        }
        if (ok) {
            if (SendBuffer(TASKIDX_VMOUSE, TASKIDX_VIO, kVioUpdateMouseInfo, static_cast<uint16_t>(dec),
                           JBXV_BUFFER_QMSG, data, view->ulParam2) == 0) {
                return 0u;
            }
            VM_TRACE_ERR("send mouse info to vio fail, ulDecStmNo:%d", static_cast<int>(dec));
        }
    }
    ReturnQmsg(data, view->ulParam2);
    return rc;
}

}  // namespace

uint32_t JBXV_Mouse_ProcessOsOutputMouseInfo(const void *buffer, uint32_t length, uint32_t stream)
{
    if (buffer == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "buffer");
        return 1u;
    }
    if (length > kJbxvMouseDataMax) {
        VM_TRACE_ERR("param length[%u] error", length);
        return 1u;
    }
    void *copy = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, length, __func__, __LINE__);
    if (copy == nullptr) {
        VM_TRACE_ERR("get mouse buff failed length:%u!", length);
        return 1u;
    }
    std::memcpy(copy, buffer, length);
    g_mouseRecords.in.fetch_add(1, std::memory_order_relaxed);
    if (SendBuffer(TASKIDX_VCTL, TASKIDX_VMOUSE, kMsgSendMouseInfo, static_cast<uint16_t>(stream), JBXV_BUFFER_QMSG,
                   copy, length) != 0) {
        g_mouseRecords.inRefused.fetch_add(1, std::memory_order_relaxed);
        VM_LOG_ERR("Send Mouse to VMOUSE Fail! strmNo[%u], length[%u]", stream, length);
        ReturnQmsg(copy, length);
        return 1u;
    }
    return 0u;
}

void JbxvMouseLogRecordCounts(uint32_t mouseStmNo)
{
    VM_LOG_INFO("mouse[%u] records: in[%u] refused[%u] toSwitch[%u] notToSwitch[%u]", mouseStmNo,
                g_mouseRecords.in.exchange(0), g_mouseRecords.inRefused.exchange(0),
                g_mouseRecords.toSwitch.exchange(0), g_mouseRecords.notToSwitch.exchange(0));
}

int JBXV_ReportMouseInfo(const void *buffer, unsigned length, unsigned stream)
{
    return static_cast<int>(JBXV_Mouse_ProcessOsOutputMouseInfo(buffer, length, stream));
}

void VyraVideoDealSendMouseInfoMsg(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    const uint32_t rc = JbxvDealSendMouseInfo(view);
    if (rc != 0u) {
        VM_LOG_ERR("update mouse info FAIL!ret[0x%08x]", rc);
    }
}

void JBXV_DealUpdateMouseInfoMsg(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    const uint32_t rc = JbxvDealUpdateMouseInfo(view);
    if (rc != 0u) {
        VM_LOG_ERR("update mouse info FAIL!ulRet[0x%08x]", rc);
    }
}

// ---- Task VMOUSE -------------------------------------------------------------------------------

int JBXV_DECMOUSETask(TASK_INFO *self)
{
    (void)self;
    (void)pthread_setname_np(pthread_self(), "VMOUSE_TASK");
    PrintVyraVideoInitTime("VMOUSE_Beg");
    VM_TRACE_INFO("enter vmouse task!");
    (void)JBXVScIsInit(static_cast<int>(VYRA_VIDEO_QUEUE_WAIT_POLLS));
    (void)VyraVideoAddInfo();
    VyraVideoSetTaskInitStatus("VMOUSE", 1u);
    PrintVyraVideoInitTime("VMOUSE_End");
    if (OsMsgTaskRoutineByName("VMOUSE") != 0u) {
        VM_TRACE_INFO("init routine vmouse fail");
    }
    VM_LOG_INFO("exit vmouse task!.");
    return 0;
}

int JBXV_DataAuxMouseHandler(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        return 1;
    }
    JBXV_S_MESSAGE view;
    std::memset(&view, 0, sizeof view);
    if (ParseSimpleMsg(msg, &view) != 0) {
        VM_TRACE_ERR("failed to parse or adapt message.");
        return 1;
    }
    if (JbxvMcMouseBufferMissing(msg, &view)) {
        return 1;
    }
    JBXV_BranchMsgDataAuxMouseCtrl(&view);
    return 0;
}
