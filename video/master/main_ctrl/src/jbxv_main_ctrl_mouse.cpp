// The client's mouse requests: the local mouse stream (200), which carries this device's pointer
// out, and the four remote mouse streams (201 to 204), which bring a remote pointer in with a
// decoded picture. The main control keeps one record per stream; the switch and the media
// engine route the stream's queue and the input/output logic draws the pointer. VCTL only.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "vio_internal.h"
#include "vyra_video_conf.h"
#include "vyra_video_timer.h"
#include "vyra_video_vio.h"

namespace {

constexpr uint32_t kLocal = 200u;
constexpr uint32_t kFirstRemote = 201u;
constexpr uint32_t kLastRemote = 204u;
constexpr uint32_t kNone = 255u;
constexpr uint16_t kSwhvMouseData = 0x8010u;
constexpr uint32_t kMouseParamLen = sizeof(VyraVideoMouseParam);
constexpr uint32_t kAreaLen = 16u;

struct LocalMouse {
    uint8_t open;
    uint8_t queueSet;
    uint8_t started;
    uint32_t queue;
};
struct RemoteMouse {
    uint8_t used;
    uint8_t queueSet;
    uint8_t connected;
    uint8_t started;
    uint32_t decStmNo;
    uint32_t queue;
    uint8_t isRtpData;
};

LocalMouse g_mouseSendStreamManager{};
RemoteMouse g_mouseRecvStreamManager[4]{};
uint32_t g_mouseCopyToRemQueHandle[4]{};

bool IsRemote(uint32_t stm)
{
    return stm >= kFirstRemote && stm <= kLastRemote;
}

RemoteMouse &Remote(uint32_t stm)
{
    return g_mouseRecvStreamManager[stm - kFirstRemote];
}

void Reply(TagMsgBlock *msg, uint32_t result, const void *data, uint32_t len)
{
    VyraVideoNorthMsgHeader reply;
    std::memset(&reply, 0, sizeof reply);
    reply.uwSubMsgID = static_cast<uint16_t>(result);
    VideoSyncMsgResponse(msg, &reply, len != 0u ? data : nullptr, len);
}

}  // namespace

void JbxvMcSeamResetMice()
{
    g_mouseSendStreamManager = LocalMouse{};
    for (RemoteMouse &m : g_mouseRecvStreamManager) {
        m = RemoteMouse{};
    }
    std::memset(g_mouseCopyToRemQueHandle, 0, sizeof g_mouseCopyToRemQueHandle);
}

uint32_t JbxvMcReadMouseRecvStream(uint32_t index, uint8_t *sharedContent, uint8_t *inUse, uint32_t *decStmNo)
{
    if (index >= 4u || sharedContent == nullptr || inUse == nullptr || decStmNo == nullptr) {
        return 1u;
    }
    // The input/output logic reads a record by its leading bytes: the first as the mark of a
    // pointer that belongs to shared content, the second as the mark of a record in use. Here
    // those are the open mark and the queue mark (a remote pointer only ever comes with received
    // content, and it carries nothing before its queue is set). The record belongs to VCTL: a
    // field read from another task may be one message old.
    const RemoteMouse &m = g_mouseRecvStreamManager[index];
    *sharedContent = m.used;
    *inUse = m.queueSet;
    *decStmNo = m.decStmNo;
    return 0u;
}

uint32_t VideoServer::VyraVideoRemoteMouseOpen(bool isSend, uint32_t *mouseStmNo)
{
    *mouseStmNo = kNone;
    if (isSend) {
        *mouseStmNo = kLocal;
        VM_LOG_INFO("open mouse mouseStmNo[%u]", kLocal);
        return 0u;
    }
    for (uint32_t i = 0; i < 4u; ++i) {
        VM_TRACE_DEBUG("find free mouseStmNo %d times", static_cast<int>(i));
        if (g_mouseRecvStreamManager[i].used == 0u) {
            g_mouseRecvStreamManager[i].used = 1u;
            *mouseStmNo = kFirstRemote + i;
            VM_LOG_INFO("open mouse mouseStmNo[%u]", *mouseStmNo);
            return 0u;
        }
    }
    return 4u;
}

uint32_t VideoServer::VyraVideoRemoteMouseSetQueHandle(uint32_t stm, uint32_t queHandle, bool isRtpData)
{
    if (!IsRemote(stm)) {
        VM_LOG_ERR("Set mouseStmNo[%u] queHandle[%u] failed, mouseStmNo err", stm, queHandle);
        return 2u;
    }
    RemoteMouse &m = Remote(stm);
    if (m.used == 0u) {
        VM_LOG_ERR("Set mouseStmNo[%u] queHandle[%u] failed, mouseStmNo is not used", stm, queHandle);
        return 7u;
    }
    m.queue = queHandle;
    m.queueSet = 1u;
    m.isRtpData = isRtpData ? 1u : 0u;
    VM_LOG_INFO("Set mouseStmNo[%u] queHandle[%u] isRtpData[%d] success", stm, queHandle, static_cast<int>(m.isRtpData));
    const TagJbxvSmsg req{0u, 0u, kSwhvMouseData, 0u, queHandle, m.isRtpData};
    const uint32_t cpu = JBXV_GetLocalCpuId();
    const int rc = JBXV_SendMsg(cpu, TASKIDX_VCTL, cpu, TASKIDX_SWHV, req);
    if (rc != 0) {
        VM_LOG_ERR("SendMouseIsRtpDataMsgfail! ret[%d]", rc);
    }
    VM_LOG_INFO("send mouse queueId[%u] IsRtpData[%d]", queHandle, static_cast<int>(m.isRtpData));
    return 0u;
}

uint32_t VideoServer::VyraVideoRemoteMouseStart(uint32_t stm)
{
    if (!IsRemote(stm)) {
        VM_LOG_ERR("Set mouseStmNo[%u] start failed, mouseStmNo err", stm);
        return 2u;
    }
    RemoteMouse &m = Remote(stm);
    if (m.used == 0u) {
        return 7u;
    }
    if (VIO_SetMouseState(1u) != 0) {
        VM_LOG_ERR("RemoteMouseStart[%u] fail", stm);
        return 1u;
    }
    if (VIO_LocalMouseStart(stm) != 0) {
        VM_LOG_ERR("VIO_RemoteMouseStart[%u] fail", stm);
        return 1u;
    }
    m.started = 1u;
    return 0u;
}

uint32_t VideoServer::VyraVideoRemoteMouseStop(uint32_t stm)
{
    if (!IsRemote(stm)) {
        VM_LOG_ERR("Set remote mouseStmNo[%u] stop failed, mouseStmNo err", stm);
        return 2u;
    }
    if (VIO_SetMouseState(0u) != 0) {
        VM_LOG_ERR("RemoteMouseStop[%u] fail", stm);
        return 1u;
    }
    if (VIO_LocalMouseStop(stm) != 0) {
        VM_LOG_ERR("VIO_RemoteMouseStop[%u] fail", stm);
        return 1u;
    }
    return 0u;
}

uint32_t VideoServer::VyraVideoRemoteMouseConnect(uint32_t stm, uint32_t decStmNo)
{
    if (!IsRemote(stm)) {
        VM_LOG_ERR("Connect mouseStmNo[%u] stmNo[%u] failed, mouseStmNo err", stm, decStmNo);
        return 2u;
    }
    RemoteMouse &m = Remote(stm);
    if (m.queueSet == 0u) {
        VM_LOG_INFO("Connect decStmNo[%u] to mouseStmNo[%u] failed, mouseStmNo is not used", decStmNo, stm);
        return 7u;
    }
    m.decStmNo = decStmNo;
    m.connected = 1u;
    (void)vyra_video_mouse_connect(stm, decStmNo, m.queue);
    if (VIO_RemoteMouseConnect(stm, decStmNo) != 0) {
        VM_LOG_ERR("VIO Connect mouseStmNo[%u] stmNo[%u] failed", stm, decStmNo);
        return 1u;
    }
    VM_LOG_INFO("Connect decStmNo[%u] to mouseStmNo[%u] success", decStmNo, stm);
    return 0u;
}

uint32_t VideoServer::VyraVideoRemoteMouseClose(uint32_t stm)
{
    if (!IsRemote(stm)) {
        VM_LOG_ERR("Close mouseStmNo[%u] failed, mouseStmNo err", stm);
        return 2u;
    }
    VioStopCopyRemoteMousePosition();
    (void)vyra_video_mouse_close(stm);
    RemoteMouse &m = Remote(stm);
    if (m.used == 0u) {
        VM_LOG_WARN("mouseStmNo[%u] is already closed", stm);
        return 7u;
    }
    for (uint32_t port = 52u; port <= 67u; ++port) {
        const VyraVideoInPortInfo &info = VideoInPortRecordAt(port)->info;
        if (info.decoderNo == m.decStmNo) {
            if (VIO_RemoteMouseDisconnectFromVi(stm, info.videoPort) != 0) {
                VM_LOG_ERR("VIO disconnect mouseStmNo[%u] stmNo[%u] viport[%u] failed", stm, m.decStmNo,
                           info.videoPort);
                return 1u;
            }
            break;
        }
    }
    m.used = 0u;
    m.queueSet = 0u;
    m.connected = 0u;
    m.started = 0u;
    VM_LOG_INFO("close mouseStmNo[%u] success", stm);
    return 0u;
}

uint32_t VideoServer::VyraVideoRemoteMouseSetBackgroundArea(uint32_t stm, const uint8_t *area, uint32_t len)
{
    if (!IsRemote(stm)) {
        VM_LOG_ERR("mouseStmNo[%u] is invaild", stm);
        return 2u;
    }
    if (area == nullptr || len != kAreaLen) {
        VM_TRACE_ERR("VideoDealRemoteMouseSetBackgroundArea dataLen=%u, requiredLen=%zu", len,
                     static_cast<size_t>(kAreaLen));
        return 1u;
    }
    uint32_t rect[4];
    std::memcpy(rect, area, sizeof rect);
    (void)VIO_SetDataAuxShareScreenInfo(rect[2], rect[3]);
    return 0u;
}

uint32_t VideoServer::VyraVideoLocalMouseOpen(uint32_t *mouseStmNo)
{
    if (g_mouseSendStreamManager.open != 0u) {
        *mouseStmNo = kFirstRemote;
        return 4u;
    }
    g_mouseSendStreamManager.open = 1u;
    *mouseStmNo = kLocal;
    VM_LOG_INFO("open mouse mouseStmNo[%u]", kLocal);
    return 0u;
}

uint32_t VideoServer::VyraVideoLocalMouseStart(uint32_t stm)
{
    if (stm != kLocal) {
        VM_LOG_ERR("Start local mouseStmNo[%u] failed, mouseStmNo err", stm);
        return 2u;
    }
    if (g_mouseSendStreamManager.open == 0u) {
        return 7u;
    }
    if (VIO_LocalMouseStart(kLocal) != 0) {
        VM_LOG_ERR("LocalMouseStart[%d] fail", static_cast<int>(kLocal));
        return 1u;
    }
    g_mouseSendStreamManager.started = 1u;
    return 0u;
}

uint32_t VideoServer::VyraVideoLocalMouseStop(uint32_t stm)
{
    if (stm != kLocal) {
        VM_LOG_ERR("Stop local mouseStmNo[%u] failed, mouseStmNo err", stm);
        return 2u;
    }
    if (g_mouseSendStreamManager.open == 0u || g_mouseSendStreamManager.started == 0u) {
        return 7u;
    }
    if (VIO_LocalMouseStop(kLocal) != 0) {
        VM_LOG_ERR("LocalMouseStop[%d] fail", static_cast<int>(kLocal));
        return 1u;
    }
    g_mouseSendStreamManager.started = 0u;
    return 0u;
}

uint32_t VideoServer::VyraVideoLocalMouseShowEnable(uint32_t stm, bool enable)
{
    if (stm != kLocal) {
        VM_LOG_ERR("Set local mouseStmNo[%u] Enable[%d] failed, mouseStmNo err", stm, enable ? 1 : 0);
        return 2u;
    }
    if (g_mouseSendStreamManager.open == 0u) {
        return 7u;
    }
    if (VIO_LocalMouseShowEnable(kLocal, enable ? 1u : 0u) != 0) {
        VM_LOG_ERR("LocalMouse[%u] ShowEnable [%d] failed", kLocal, enable ? 1 : 0);
        return 1u;
    }
    return 0u;
}

uint32_t VideoServer::VyraVideoLocalMouseSetIndependent(uint32_t stm, bool independent)
{
    if (g_mouseSendStreamManager.open == 0u) {
        return 7u;
    }
    if (stm != kLocal) {
        VM_LOG_ERR("mouseStmNo[%u] err, set independent[%d] failed", stm, independent ? 1 : 0);
        return 2u;
    }
    if (VIO_LocalMouseSetIndependent(kLocal, independent ? 1u : 0u) != 0) {
        VM_LOG_ERR("mouse[%u] set independent[%d] failed", kLocal, independent ? 1 : 0);
        return 1u;
    }
    VM_LOG_INFO("LocalMouse[%u] SetIndependent [%d] success", kLocal, independent ? 1 : 0);
    return 0u;
}

uint32_t VideoServer::VyraVideoLocalMouseSetParam(uint32_t stm, const VyraVideoMouseParam *param)
{
    if (g_mouseSendStreamManager.open == 0u) {
        return 7u;
    }
    if (stm != kLocal) {
        VM_LOG_ERR("mouseStmNo[%u] err.", stm);
        return 2u;
    }
    uint32_t words[2];
    std::memcpy(words, param, sizeof words);
    if (words[0] < 1u || words[0] > 120u) {
        VM_LOG_ERR("mouseStmNo[%u] framerate[%u] exceed range[%u, %u] err.", stm, words[0], 1u, 120u);
        return 2u;
    }
    if (VIO_LocalMouseSetParam(kLocal, param) != 0) {
        VM_LOG_ERR("mouse[%u] set param failed", kLocal);
        return 1u;
    }
    VM_LOG_INFO("LocalMouse[%u] Setparam success, fps[%u], shape[%u]", kLocal, words[0], words[1]);
    return 0u;
}

uint32_t VideoServer::VyraVideoLocalMouseSetQueHandle(uint32_t stm, uint32_t queHandle)
{
    if (stm == kLocal) {
        if (g_mouseSendStreamManager.open == 0u) {
            VM_LOG_ERR("Set mouseStmNo[%u] queHandle[%u] failed, mouseStmNo is not used", stm, queHandle);
            return 7u;
        }
        g_mouseSendStreamManager.queue = queHandle;
        g_mouseSendStreamManager.queueSet = 1u;
        (void)vyra_video_mouse_connect(kLocal, 0u, queHandle);
    } else if (IsRemote(stm)) {
        if (Remote(stm).used == 0u) {
            VM_LOG_ERR("Set mouseStmNo[%u] queHandle[%u] failed, mouseStmNo is not used", stm, queHandle);
            return 7u;
        }
        g_mouseCopyToRemQueHandle[stm - kFirstRemote] = queHandle;
    } else {
        VM_LOG_ERR("Err mouseStmNo[%u]! Set queHandle[%u] fail", stm, queHandle);
        return 2u;
    }
    VM_LOG_INFO("Set mouseStmNo[%u] queHandle[%u] success", stm, queHandle);
    if (VIO_SetLocalMouseQueHandle(stm, queHandle) != 0) {
        VM_LOG_ERR("VIO_SetLocalMouseQueHandle fail");
        return 1u;
    }
    return 0u;
}

uint32_t VideoServer::VyraVideoLocalMouseAttach(uint32_t stm, uint32_t inEngNo)
{
    if (stm != kLocal) {
        VM_LOG_ERR("Set mouseStmNo[%u] attach failed, mouseStmNo err", stm);
        return 2u;
    }
    if (g_mouseSendStreamManager.open == 0u) {
        VM_LOG_ERR("Set mouseStmNo[%u] attach failed, mouseStmNo is not used", stm);
        return 7u;
    }
    if (VIO_LocalMouseAttach(kLocal, inEngNo) != 0) {
        VM_LOG_ERR("LocalMouse[%u] attach inEngNo[%u] failed", kLocal, inEngNo);
        return 1u;
    }
    VM_LOG_INFO("LocalMouse[%u] Attach inEngNo[%u] success", kLocal, inEngNo);
    return 0u;
}

uint32_t VideoServer::VyraVideoLocalMouseClose(uint32_t stm)
{
    if (stm != kLocal) {
        VM_LOG_ERR("Close mouseStmNo[%u], mouseStmNo err", stm);
        return 2u;
    }
    (void)vyra_video_mouse_close(kLocal);
    if (g_mouseSendStreamManager.open == 0u) {
        VM_LOG_WARN("mouseStmNo[%u] is already closed", stm);
        return 7u;
    }
    g_mouseSendStreamManager = LocalMouse{};
    VM_LOG_INFO("close mouseStmNo[%u] success", stm);
    return 0u;
}

// ---- Handlers ----------------------------------------------------------------------------------

#define MOUSE_ENTER()                                          \
    do {                                                       \
        if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) { \
            return;                                            \
        }                                                      \
    } while (0)

void VideoDealMouseOpen(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    MOUSE_ENTER();
    VM_LOG_INFO("##### open mouse port, isSend=%u #####", header->ulParam1);
    uint32_t stm = kNone;
    const uint32_t rc = VideoServer::VyraVideoRemoteMouseOpen(header->ulParam1 == 1u, &stm);
    Reply(msg, rc, &stm, sizeof stm);
}

void VideoDealMouseSetQueHandle(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    MOUSE_ENTER();
    VM_LOG_INFO("##### RemMouseSeqQ, set mouse que, mouseStmNo=%d, que=%u #####", static_cast<int>(header->uwSubMsgID),
                header->ulParam1);
    Reply(msg,
          VideoServer::VyraVideoRemoteMouseSetQueHandle(header->uwSubMsgID, header->ulParam1, header->ulParam2 != 0u),
          nullptr, 0u);
}

void VideoDealMouseStart(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    MOUSE_ENTER();
    VM_LOG_INFO("##### MouseStart, mouseStmNo=%d, que=%u #####", static_cast<int>(header->uwSubMsgID),
                header->ulParam1);
    Reply(msg, VideoServer::VyraVideoRemoteMouseStart(header->uwSubMsgID), nullptr, 0u);
}

void VideoDealMouseStop(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    MOUSE_ENTER();
    VM_LOG_INFO("##### MouseStop, mouseStmNo=%d, que=%u #####", static_cast<int>(header->uwSubMsgID),
                header->ulParam1);
    Reply(msg, VideoServer::VyraVideoRemoteMouseStop(header->uwSubMsgID), nullptr, 0u);
}

void VideoDealMouseConnect(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    MOUSE_ENTER();
    VM_LOG_INFO("##### MouseConnect, mouseStmNo=%d, stmNo=%u #####", static_cast<int>(header->uwSubMsgID),
                header->ulParam1);
    Reply(msg, VideoServer::VyraVideoRemoteMouseConnect(header->uwSubMsgID, header->ulParam1), nullptr, 0u);
}

void VideoDealMouseClose(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    MOUSE_ENTER();
    VM_LOG_INFO("##### MouseClose, mouseStmNo=%d #####", static_cast<int>(header->uwSubMsgID));
    Reply(msg, VideoServer::VyraVideoRemoteMouseClose(header->uwSubMsgID), nullptr, 0u);
}

void VideoDealRemoteMouseSetBackgroundArea(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                           uint32_t bodyLen)
{
    MOUSE_ENTER();
    const uint32_t rc = VideoServer::VyraVideoRemoteMouseSetBackgroundArea(
        header->ulParam1, static_cast<const uint8_t *>(body), body != nullptr ? bodyLen : 0u);
    if (JbxvMcIsSync(msg)) {
        JbxvMcReplyResult(msg, rc);
    }
}

void VideoDealLocalMouseOpen(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    MOUSE_ENTER();
    uint32_t stm = kNone;
    const uint32_t rc = VideoServer::VyraVideoLocalMouseOpen(&stm);
    VM_LOG_INFO("##### MouseOpen, open local mouse port, mouseStmNo=%d #####", static_cast<int>(stm));
    Reply(msg, rc, &stm, sizeof stm);
}

void VideoDealLocalMouseStart(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    MOUSE_ENTER();
    VM_LOG_INFO("##### MouseStart, start local mouse, mouseStmNo=%d #####", static_cast<int>(header->uwSubMsgID));
    Reply(msg, VideoServer::VyraVideoLocalMouseStart(header->uwSubMsgID), nullptr, 0u);
}

void VideoDealLocalMouseStop(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    MOUSE_ENTER();
    Reply(msg, VideoServer::VyraVideoLocalMouseStop(header->uwSubMsgID), nullptr, 0u);
}

void VideoDealLocalMouseShowEnable(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    MOUSE_ENTER();
    VM_LOG_INFO("##### LocalMouseShowEnable, mouseStmNo=%d #####", static_cast<int>(header->ulParam1));
    Reply(msg, VideoServer::VyraVideoLocalMouseShowEnable(header->ulParam1, header->ulParam2 == 1u), nullptr, 0u);
}

void VideoDealLocalMouseSetIndependent(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    MOUSE_ENTER();
    VM_LOG_INFO("##### LocalMouseSetIndependent, mouseStmNo=%d #####", static_cast<int>(header->ulParam1));
    Reply(msg, VideoServer::VyraVideoLocalMouseSetIndependent(header->ulParam1, header->ulParam2 == 1u), nullptr,
          0u);
}

void VideoDealLocalMouseSetParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    MOUSE_ENTER();
    uint32_t rc;
    if (body == nullptr || bodyLen != kMouseParamLen) {
        VM_TRACE_ERR("VideoDealLocalMouseSetParam dataLen=%u, requiredLen=%zu", bodyLen,
                     static_cast<size_t>(kMouseParamLen));
        rc = 1u;
    } else {
        VyraVideoMouseParam param;
        std::memcpy(&param, body, sizeof param);
        rc = VideoServer::VyraVideoLocalMouseSetParam(header->ulParam1, &param);
    }
    if (JbxvMcIsSync(msg)) {
        JbxvMcReplyResult(msg, rc);
    }
}

void VideoDealLocalMouseSetQueHandle(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    MOUSE_ENTER();
    VM_LOG_INFO("##### LocalMouseSeqQ, set mouse que, mouseStmNo=%d, que=%u #####",
                static_cast<int>(header->uwSubMsgID), header->ulParam1);
    Reply(msg, VideoServer::VyraVideoLocalMouseSetQueHandle(header->uwSubMsgID, header->ulParam1), nullptr, 0u);
}

void VideoDealLocalMouseAttach(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    MOUSE_ENTER();
    Reply(msg, VideoServer::VyraVideoLocalMouseAttach(header->ulParam1, header->ulParam2), nullptr, 0u);
}

void VideoDealLocalMouseClose(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    MOUSE_ENTER();
    VM_LOG_INFO("##### LocalMouseClose, mouseStmNo=%d #####", static_cast<int>(header->uwSubMsgID));
    (void)VideoServer::VyraVideoLocalMouseClose(header->uwSubMsgID);
    JbxvMouseLogRecordCounts(header->uwSubMsgID);
    VM_TRACE_INFO("##### close mouse, mouseStmNo=%d #####", static_cast<int>(header->uwSubMsgID));
    Reply(msg, 0u, nullptr, 0u);
}

namespace {

void MouseInfoLine(uint32_t client, uint32_t conn, const char *format, ...) __attribute__((format(printf, 3, 4)));

void MouseInfoLine(uint32_t client, uint32_t conn, const char *format, ...)
{
    char line[256];
    va_list ap;
    va_start(ap, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::vsnprintf(line, sizeof line, format, ap);
#pragma GCC diagnostic pop
    va_end(ap);
    if (n > 0) {
        const int32_t len = n < static_cast<int>(sizeof line) ? n : static_cast<int>(sizeof line) - 1;
        JBXV_DebugSendToClient(client, conn, line, len);
    }
}

void QueueRingLine(uint32_t client, uint32_t conn, const char *format, const JbxvMcQueueRing &ring)
{
    MouseInfoLine(client, conn, format, ring.count, ring.index, ring.ids[0], ring.ids[1], ring.ids[2], ring.ids[3],
                  ring.ids[4]);
}

}  // namespace

int JBXV_DbgGetMouseManagerInfo(uint32_t argc, char **argv, uint32_t client, uint32_t conn)
{
    (void)argc;
    (void)argv;
    // A snapshot for the shell: the records belong to VCTL, a field read here may be one message old.
    const LocalMouse local = g_mouseSendStreamManager;
    RemoteMouse remote[4];
    std::memcpy(remote, g_mouseRecvStreamManager, sizeof remote);
    MouseInfoLine(client, conn, "%s",
                  "\r\n------------------------------mouse manager info----------------------------------------\r\n");
    MouseInfoLine(client, conn, "%s",
                  "[1] Local\r\nisUsed  isConfigured  isConnected  isStart  mouseStmNo  stmNo  queHandle\r\n");
    MouseInfoLine(client, conn, "%6u  %12u  %11u  %7u  %10u  %5u  %9u\r\n", local.open, local.queueSet, 0u,
                  local.started, local.open != 0u ? kLocal : kNone, kNone, local.queue);
    MouseInfoLine(client, conn, "%s",
                  "[2] Remote\r\nmouseIndex  isUsed  isConfigured  isConnected  isStart  mouseStmNo  stmNo  "
                  "queHandle\r\n");
    for (uint32_t i = 0; i < 4u; ++i) {
        const RemoteMouse &m = remote[i];
        MouseInfoLine(client, conn, "%10u  %6u  %12u  %11u  %7u  %10u  %5u  %9u\r\n", i, m.used, m.queueSet,
                      m.connected, m.started, m.used != 0u ? kFirstRemote + i : kNone,
                      m.connected != 0u ? m.decStmNo : kNone, m.queue);
    }
    MouseInfoLine(client, conn, "%s",
                  "[3] ShareQueue\r\n  type     count     index     queueId0    queueId1    queueId2    queueId3    "
                  "queueId4\r\n");
    QueueRingLine(client, conn, "Create %8u %8u %14u %11u %11u %11u %11u\r\n", JbxvMcCreatedQueues());
    QueueRingLine(client, conn, "Destroy %7u %8u %14u %11u %11u %11u %11u\r\n", JbxvMcDestroyedQueues());
    return 0;
}
