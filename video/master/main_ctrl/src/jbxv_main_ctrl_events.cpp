// Events of the capture path, the UVC side and the slave CPUs that VCTL turns into notifications
// to the client or into settings: screen-capture state, motion and content, frame requests, UVC
// information, slave debug log lines and the master decoder's main stream. VCTL only; a handler
// that receives a buffer gives it back on every path.
#include <cstring>

#include "conf_internal.h"
#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_msg_record.h"
#include "vyra_video_notify.h"
#include "vyra_video_vdm_interface.h"

namespace {

constexpr uint32_t kEventCapStatus = 0u;
constexpr uint32_t kEventMotion = 1u;
constexpr uint32_t kEventContent = 3u;
constexpr uint16_t kUvcNotifyPriProto = 0x205Fu;
constexpr uint32_t kSlaveLogTextLen = 256u;
constexpr uint32_t kSlaveLogLen = 8u + 2u * kSlaveLogTextLen;

uint32_t (*g_systemOs)() = nullptr;

uint32_t SystemOs()
{
    return g_systemOs != nullptr ? g_systemOs() : VideoVdmGetSystemOs();
}

bool IsScreenPort(uint32_t port)
{
    return port >= 97u && port <= 99u;
}

// The 12-byte event record of notification 105.
uint32_t SendPortEvent(uint32_t port, uint32_t type, uint32_t value)
{
    const uint32_t record[3] = {port, type, value};
    return VideoSendNotifyMsg(VYRA_VIDEO_ON_VI_PORT_EVENT_NOTIFY, 0u, 0u, record, sizeof record);
}

void ReturnBuffer(const JBXV_S_MESSAGE *view)
{
    if (view->ulParam1 != 0u && view->ulParam2 != 0u) {
        (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(view->ulParam1), view->ulParam2, JBXV_BUFFER_QMSG,
                                         __func__, __LINE__);
    }
}

}  // namespace

void JBXV_HandleScreenCapStatus(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    const auto port = static_cast<uint32_t>(view->ulParam1);
    const uint32_t status = view->ulParam2;
    if (status >= 6u || !(IsScreenPort(port) || SystemOs() == 6u)) {
        VM_LOG_ERR("JBXV_HandleScreenCapStatus failed, invalid viPort[%u] or status [%d] ", port,
                   static_cast<int>(status));
        return;
    }
    if (SendPortEvent(port, kEventCapStatus, status) != 0u) {
        VM_LOG_ERR("Send msg VYRA_VIDEO_ON_VI_PORT_EVENT_NOTIFY fail, viPort[%u] status [%u]!", port, status);
        return;
    }
    VM_LOG_INFO("JBXV_HandleScreenCapStatus viPort=%u capStatus=%u", port, status);
}

void JBXV_HandleScreenViMotion(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    const auto port = static_cast<uint32_t>(view->ulParam1);
    const uint32_t value = view->ulParam2;
    if (!IsScreenPort(port) || value > 1u) {
        VM_LOG_ERR("JBXV_HandleScreenViMotion failed, invalid viPort[%u] or status [%d] ", port,
                   static_cast<int>(value));
        return;
    }
    if (SendPortEvent(port, kEventMotion, value) != 0u) {
        VM_LOG_ERR("Send msg VYRA_VIDEO_ON_VI_PORT_EVENT_NOTIFY fail, viPort[%u] status [%u]!", port, value);
        return;
    }
    VM_LOG_INFO("JBXV_HandleScreenViMotion viPort=%u capStatus=%u", port, value);
}

void JBXV_HandleScreenCapContent(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    const auto port = static_cast<uint32_t>(view->ulParam1);
    const uint32_t content = view->ulParam2;
    if (!IsScreenPort(port) || content > 1u) {
        VM_LOG_ERR("JBXV_HandleScreenCapContent failed, invalid viPort[%u] or contentType[%u] ", port, content);
        return;
    }
    if (SendPortEvent(port, kEventContent, content) != 0u) {
        VM_LOG_ERR("Send msg VYRA_VIDEO_ON_VI_PORT_EVENT_NOTIFY fail, viPort[%u] contentType[%u]!", port, content);
        return;
    }
    VM_LOG_INFO("JBXV_HandleScreenCapContent viPort=%u contentType=%u", port, content);
}

void JBXV_FrashFrameRequest(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    const uint32_t port = view->usSubMsgID;
    VM_TRACE_INFO("JBXV_FrashFrameRequest : viPort[%u]", port);
    VM_LOG_INFO("JBXV_FrashFrameRequest : viPort[%u]", port);
    (void)VideoSendNotifyMsg(VYRA_VIDEO_ON_FRAME_REQUEST_NOTIFY, 0u, 0u, &port, sizeof port);
}

void JBXV_DeviceUvcInfo(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    const uint32_t id = view->usSubMsgID;
    VM_TRACE_INFO("Send msg[%u] to north, dataLen = %u", id, view->ulParam2);
    const void *payload = reinterpret_cast<const void *>(view->ulParam1);
    const uint32_t len = payload != nullptr ? view->ulParam2 : 0u;
    if (VideoSendNotifyMsg(id, 0u, 0u, len != 0u ? payload : nullptr, len) != 0u) {
        VM_LOG_ERR("Send msg[%u] fail!", id);
    }
    if (id == 203u || id == 205u) {
        const TagJbxvSmsg m{0u, 0u, kUvcNotifyPriProto, 0u, id == 203u ? 1u : 0u, 0u};
        const uint32_t cpu = JBXV_GetBspLocalCpuID();
        if (JBXV_SendMsg(cpu, TASKIDX_VCTL, cpu, TASKIDX_VCODEC, m) != 0) {
            VM_LOG_ERR("Send msg[%u] fail!", static_cast<uint32_t>(kUvcNotifyPriProto));
        }
    }
    ReturnBuffer(view);
}

void JBXV_McDealSlaveDebugLogMsg(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    if (view->ulParam1 == 0u) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg->ulParam1");
        return;
    }
    // The record's two texts are forced to end inside it; a shorter buffer holds no record.
    if (view->ulParam2 >= kSlaveLogLen) {
        auto *rec = reinterpret_cast<uint8_t *>(view->ulParam1);
        char *file = reinterpret_cast<char *>(rec + 8);
        char *text = file + kSlaveLogTextLen;
        file[kSlaveLogTextLen - 1u] = '\0';
        text[kSlaveLogTextLen - 1u] = '\0';
        uint32_t line = 0u;
        std::memcpy(&line, rec + 4, sizeof line);
        const uint32_t level = view->usSubMsgID & 0xFFu;
        if (level <= 5u) {
            VM_LOG(level, "file = [%s],  ulLine = [%u], cLogBuff = [%s]", file, line, text);
        }
    } else {
        VM_LOG_ERR("slave log len[%u] below [%u]", view->ulParam2, kSlaveLogLen);
    }
    ReturnBuffer(view);
}

void JBXV_McDealSetMasterDecoderMainMsg(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    JBXV_RecordMsg(view, 1u);
    VM_TRACE_INFO("VIDEO_SET_MASTER_DECODER_MAIN: p1[%u]", static_cast<uint32_t>(view->ulParam1));
    const auto mark = static_cast<uint32_t>(view->ulParam1);
    JBXV_sm_p(&m_stJbxvMcConfSem);
    (void)JBXV_SetMasterDecoderMainStm(mark);
    JBXV_sm_v(&m_stJbxvMcConfSem);
    VM_TRACE_INFO("Set g_isMasterDecoderMainStm to %u.", mark);
}

uint32_t GetValue(const uint8_t *flags, uint32_t n)
{
    if (flags == nullptr) {
        return n;
    }
    for (uint32_t i = 0; i < n; ++i) {
        if (flags[i] != 0u) {
            return i;
        }
    }
    return n;
}

void JbxvMcSeamSetEventSystemOs(uint32_t (*systemOs)())
{
    g_systemOs = systemOs;
}
