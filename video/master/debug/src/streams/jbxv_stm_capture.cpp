// The stream capture points and the capture task VCAP: a producer whose point is switched on
// copies its buffer into a capture buffer and sends it to VCAP, which counts it and gives the
// buffer back. The switches are read without a lock on the packet paths: atomics.
#include "vyra_video_stm_capture.h"

#include <pthread.h>
#include <strings.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstddef>
#include <cstring>

#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_debug_cmd.h"
#include "vyra_video_device_info.h"
#include "vyra_video_log.h"
#include "vyra_video_msg_record.h"

uint32_t m_bJbxvEnableSendData = 0u;
int32_t m_lJbxvSendSocket = -1;
uint32_t m_ulJbxvDstIP = 0u;
uint16_t m_uwJbxvDstPort = 0u;
struct sockaddr_in g_jbxvAddr;

namespace {

std::atomic<uint32_t> g_capSwitch[JBXV_STM_CAP_POINT_NUM];
std::atomic<uint32_t> g_capOk[JBXV_STM_CAP_POINT_NUM];
std::atomic<uint32_t> g_capFailed[JBXV_STM_CAP_POINT_NUM];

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
    if (on != 0u) {
        __atomic_store_n(&m_bJbxvEnableSendData, 1u, __ATOMIC_RELAXED);
    }
    return 0u;
}

void JbxvStmCapSetSwitch(uint32_t index, uint32_t on)
{
    if (Addressable(index)) {
        g_capSwitch[index].store(on, std::memory_order_relaxed);
    }
}

uint32_t JbxvStmCapIsOn(uint32_t index)
{
    return index < JBXV_STM_CAP_POINT_NUM ? g_capSwitch[index].load(std::memory_order_relaxed) : 0u;
}

uint32_t JbxvStmCapMasterSwitch(void)
{
    return __atomic_load_n(&m_bJbxvEnableSendData, __ATOMIC_RELAXED);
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

// ---- The network side of the capture: absent on this platform --------------------------------

void JBXV_SetSocket(void)
{
}

void JBXV_SetSocket_Ex(void)
{
}

void JBXV_DealPacketCapture(void)
{
}

// ---- Debug command "stmout" ----------------------------------------------------------------------

namespace {

struct StatusPoint {
    uint32_t index;
    uint32_t portBase;
    const char *format;
};
const StatusPoint kEncPoints[] = {
    {5u, 9128u, "JBXV_ENC_SOCKSEND_DEAL_LC_STM [5]: Port(%d+EncPort) state(%s) Cap_OK_Num(%u) Cap_Failed_Num(%u)\r\n"},
    {6u, 9400u, "JBXV_ENC_SOCKSEND_BEFOR_SEC [6]: Port(%d+EncPort) state(%s) Cap_OK_Num(%u) Cap_Failed_Num(%u)\r\n"},
    {7u, 9500u, "JBXV_ENC_SOCKSEND_AFTER_SEC [7]: Port(%d+EncPort) state(%s) Cap_OK_Num(%u) Cap_Failed_Num(%u)\r\n"},
};
const StatusPoint kDecPoints[] = {
    {0u, 9800u, "JBXV_DEC_SOCKSEND_DEAL_RM_STM [0]: Port(%d+DecPort) state(%s) Cap_OK_Num(%u) Cap_Failed_Num(%u)\r\n"},
    {8u, 9600u, "JBXV_DEC_SOCKSEND_BEFOR_SEC [8]: Port(%d+DecPort) state(%s) Cap_OK_Num(%u) Cap_Failed_Num(%u)\r\n"},
    {9u, 9700u, "JBXV_DEC_SOCKSEND_AFTER_SEC [9]: Port(%d+DecPort) state(%s) Cap_OK_Num(%u) Cap_Failed_Num(%u)\r\n"},
    {10u, 9900u,
     "JBXV_DEC_SOCKSEND_AFTER_DISCARD [10]: Port(%d+DecPort) state(%s) Cap_OK_Num(%u) Cap_Failed_Num(%u)\r\n"},
};
// The points stmout OFF switches off (11 and 12 keep their switches).
const uint32_t kOffPoints[] = {0u, 1u, 5u, 6u, 7u, 8u, 9u, 10u};

const char *OnOff(uint32_t v)
{
    return v != 0u ? "ON" : "OFF";
}

// Appends formatted text at *used of the reply buffer; false when it does not fit.
bool Append(int32_t *used, const char *format, ...) __attribute__((format(printf, 2, 3)));
bool Append(int32_t *used, const char *format, ...)
{
    char *buf = JbxvDbgOutBuf();
    const int32_t room = JBXV_DBG_OUT_BUF_LEN - *used;
    va_list ap;
    va_start(ap, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::vsnprintf(buf + *used, static_cast<size_t>(room), format, ap);
#pragma GCC diagnostic pop
    va_end(ap);
    if (n < 0 || n > room - 1) {
        buf[*used] = '\0';
        VM_TRACE_ERR("%s is %d.", "tempStrLen", -1);
        return false;
    }
    *used += n;
    return true;
}

bool AppendPoints(int32_t *used, const StatusPoint *points, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const StatusPoint &p = points[i];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        if (!Append(used, p.format, static_cast<int>(p.portBase), OnOff(JbxvStmCapIsOn(p.index)),
                    JbxvStmCapOkNum(p.index), JbxvStmCapFailedNum(p.index))) {
            return false;
        }
#pragma GCC diagnostic pop
    }
    return true;
}

void SendLine(uint32_t replyA, uint32_t replyB, const char *text)
{
    JBXV_DebugSendToClient(replyA, replyB, text, static_cast<int32_t>(std::strlen(text)));
}

}  // namespace

uint32_t JbxvDbgVidStmoutErrorTrace(uint32_t replyA, uint32_t replyB, uint32_t offset)
{
    if (offset >= static_cast<uint32_t>(JBXV_DBG_OUT_BUF_LEN)) {
        return 1u;
    }
    int32_t used = static_cast<int32_t>(offset);
    const bool ok =
        Append(&used, "%s\n%s\n%s\n%s\n%s\n", "example:", "default                 --- Show all Cap point info",
               "stmout SETIP ip         --- Set capture PC's address & Port",
               "stmout ON|OFF           --- Total Switch to enable or disbale capture",
               "stmout [0~2,5~10] ON|OFF --- Choose which stm point to capture") &&
        Append(&used, "Total Control Switch      : %s\r\n", OnOff(JbxvStmCapMasterSwitch())) &&
        Append(&used, "%s", "Msg to StmCapTask is      : VID_SUB_SENDOUT_PACKET\r\n") &&
        Append(&used, "%s", "Capture point info        :\r\n") && Append(&used, "%s", "Enc info :\n") &&
        AppendPoints(&used, kEncPoints, sizeof kEncPoints / sizeof kEncPoints[0]) &&
        Append(&used, "%s", "Dec info :\n") &&
        AppendPoints(&used, kDecPoints, sizeof kDecPoints / sizeof kDecPoints[0]);
    if (!ok) {
        return 1u;
    }
    JBXV_DebugSendToClient(replyA, replyB, JbxvDbgOutBuf(), used);
    return 0u;
}

int JbxvDbgVidstmout(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    if (argc == 0u || argv == nullptr || argc > 2u) {
        return static_cast<int>(JbxvDbgVidStmoutErrorTrace(replyA, replyB, 0u));
    }
    char line[128];
    if (argc == 1u) {
        const bool on = strcasecmp(argv[0], "ON") == 0;
        if (!on && strcasecmp(argv[0], "OFF") != 0) {
            return static_cast<int>(JbxvDbgVidStmoutErrorTrace(replyA, replyB, 0u));
        }
        if (on) {
            __atomic_store_n(&m_bJbxvEnableSendData, 1u, __ATOMIC_RELAXED);
        } else {
            for (uint32_t p : kOffPoints) {
                (void)DbgVidstmoutPort(p, 0u);
            }
            __atomic_store_n(&m_bJbxvEnableSendData, 0u, __ATOMIC_RELAXED);
        }
        (void)std::snprintf(line, sizeof line, "Set m_bJbxvEnableSendData to \"%s\" state Success!\n", OnOff(on));
        SendLine(replyA, replyB, line);
        return 0;
    }
    if (strcasecmp(argv[0], "SETIP") == 0) {
        // Nothing sends captured packets on from this platform: the address is not kept.
        const int n = std::snprintf(line, sizeof line, "SETIP %s Success!\r\n", argv[1]);
        if (n < 0 || static_cast<size_t>(n) >= sizeof line) {
            VM_TRACE_ERR("%s is %d.", "tempStrLen", -1);
            return 1;
        }
        SendLine(replyA, replyB, line);
        return 0;
    }
    const bool on = strcasecmp(argv[1], "ON") == 0;
    if (!on && strcasecmp(argv[1], "OFF") != 0) {
        return static_cast<int>(JbxvDbgVidStmoutErrorTrace(replyA, replyB, 0u));
    }
    const uint32_t index = JBXV_Char2Uint(argv[0]);
    if (index == JBXV_CHAR2UINT_INVALID) {
        return 1;
    }
    const int n = std::snprintf(line, sizeof line, "Set Cap Point %u to \"%s\" state\r\n", index, OnOff(on));
    if (DbgVidstmoutPort(index, on ? 1u : 0u) == 0u) {
        SendLine(replyA, replyB, line);
        return 0;
    }
    // A point that cannot be addressed: the line, the usage and status in the same send, the
    // line once more.
    std::memcpy(JbxvDbgOutBuf(), line, static_cast<size_t>(n));
    if (JbxvDbgVidStmoutErrorTrace(replyA, replyB, static_cast<uint32_t>(n)) != 0u) {
        return 1;
    }
    SendLine(replyA, replyB, line);
    return 0;
}
