// Notifications to the client that registered with its initialisation request: one sender for
// every id, the resend list of port notifications raised before the client registered, the
// small senders of decode status, I-frame request and wallpaper, and the window-report
// callback of the capture graph.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>

#include <unistd.h>

#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "vyra_video_notify.h"
#include "vyra_video_osvideo.h"
#include "vyra_video_switch.h"

namespace {

struct ResendEntry {
    uint32_t id;
    uint8_t *data;
    uint32_t len;
};
// Touched on VCTL only.
std::deque<ResendEntry> g_cbResendList;
// A client that never registers must not make the list grow for as long as the service runs: it
// keeps the newest notices (a port's latest state is what a late client needs), the oldest go.
constexpr size_t kResendListMax = 64u;
// Notices dropped since the list was last emptied: the first drop of a run is logged, and the
// total once the list is emptied, so a long run of drops costs two lines, not one each.
size_t g_resendDropped = 0u;

void FreeEntry(ResendEntry *e)
{
    std::free(e->data);
    e->data = nullptr;
}

void ReportDropped(const char *when)
{
    if (g_resendDropped != 0u) {
        VM_LOG_WARN("%zu port notices dropped from the resend list before %s", g_resendDropped, when);
        g_resendDropped = 0u;
    }
}

uint32_t ReportedSize(uint32_t v)
{
    switch (v) {
        case 192u: return 180u;
        case 368u: return 360u;
        case 544u: return 540u;
        default: return v;
    }
}

}  // namespace

uint32_t VideoSendNotifyMsg(uint32_t notifyId, uint32_t param1, uint32_t param2, const void *data, uint32_t dataLen)
{
    VyraVideoNorthRegister north;
    JBXV_GetNorthRegister(&north);
    if (north.northProcName[0] == '\0') {
        VM_TRACE_ERR("Video north interface hasn't been register");
        return 1u;
    }
    uint32_t len = data != nullptr ? dataLen : 0u;
    if (len > VYRA_VIDEO_RESP_DATA_MAX) {
        VM_TRACE_ERR("notify msg[%u] dataLen[%u] too long", notifyId, len);
        return 2u;
    }
    auto *buffer = static_cast<uint8_t *>(std::malloc(VYRA_VIDEO_MSG_HEAD_LEN + len));
    if (buffer == nullptr) {
        VM_LOG_ERR("malloc failed");
        return 1u;
    }
    VyraVideoNorthMsgHeader header;
    std::memset(&header, 0, sizeof header);
    header.msgId = static_cast<uint16_t>(notifyId);
    header.ulParam1 = param1;
    header.ulParam2 = param2;
    std::memcpy(buffer, &header, sizeof header);
    if (len != 0u) {
        std::memcpy(buffer + VYRA_VIDEO_MSG_HEAD_LEN, data, len);
    }
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof msg);
    std::memcpy(msg.recvProcName, north.northProcName, sizeof north.northProcName);
    std::memcpy(msg.recvTaskName, north.northTaskName, sizeof north.northTaskName);
    (void)std::snprintf(msg.sendProcName, sizeof msg.sendProcName, "%s", VYRA_VIDEO_PROC_NAME);
    (void)std::snprintf(msg.sendTaskName, sizeof msg.sendTaskName, "%s", "VCTL");
    msg.msgId = notifyId;
    msg.data = buffer;
    msg.dataLen = VYRA_VIDEO_MSG_HEAD_LEN + len;
    VM_TRACE_INFO("Msg[%u] recvTaskName[%s] recvProcName[%s] recvTaskId[%d] sendProcName[%s] sendTaskName[%s]",
                  notifyId, msg.recvTaskName, msg.recvProcName, 0, msg.sendProcName, msg.sendTaskName);
    uint32_t rc = OsMsgAsynSend(&msg);
    std::free(buffer);
    if (rc != 0u) {
        VM_TRACE_ERR("send notify error ret=0x%x Msg[%u] recvTaskName[%s] recvProcName[%s] n_procName[%s] "
                     "n_taskName[%s] sendProcName[%s] sendTaskName[%s]",
                     rc, notifyId, msg.recvTaskName, msg.recvProcName, north.northProcName, north.northTaskName,
                     msg.sendProcName, msg.sendTaskName);
        VM_LOG_ERR("send notify error ret=0x%x Msg[%u] recvTaskName[%s] recvProcName[%s] n_procName[%s] "
                   "n_taskName[%s] sendProcName[%s] sendTaskName[%s]",
                   rc, notifyId, msg.recvTaskName, msg.recvProcName, north.northProcName, north.northTaskName,
                   msg.sendProcName, msg.sendTaskName);
        return 1u;
    }
    return 0u;
}

uint32_t VideoSendPortNotifyMsg(uint32_t notifyId, const void *data, uint32_t dataLen)
{
    uint32_t rc = VideoSendNotifyMsg(notifyId, 0u, 0u, data, dataLen);
    if (rc == 0u || notifyId < VYRA_VIDEO_ON_VO_PORT_PLUG_STATE_NOTIFY ||
        notifyId > VYRA_VIDEO_ON_VI_PORT_PIXEL_INFO_NOTIFY) {
        return rc;
    }
    uint32_t len = data != nullptr ? dataLen : 0u;
    uint8_t *copy = nullptr;
    if (len != 0u) {
        copy = static_cast<uint8_t *>(std::malloc(len));
        if (copy == nullptr) {
            VM_LOG_ERR("JBXV_MALLOC failed for resend buffer, len=%zu", static_cast<size_t>(len));
            return rc;
        }
        std::memcpy(copy, data, len);
    }
    if (g_cbResendList.size() >= kResendListMax) {
        FreeEntry(&g_cbResendList.front());
        g_cbResendList.pop_front();
        if (g_resendDropped++ == 0u) {
            VM_LOG_WARN("resend list full (%zu notices), dropping the oldest: msg[%u] kept", kResendListMax,
                        notifyId);
        }
    }
    g_cbResendList.push_back(ResendEntry{notifyId, copy, len});
    return rc;
}

void JbxvMcFlushResendList()
{
    ReportDropped("the client registered");
    while (!g_cbResendList.empty()) {
        ResendEntry e = g_cbResendList.front();
        g_cbResendList.pop_front();
        (void)VideoSendNotifyMsg(e.id, 0u, 0u, e.data, e.len);
        FreeEntry(&e);
    }
}

void JbxvMcFreeResendList()
{
    ReportDropped("the service ended");
    const size_t kept = g_cbResendList.size();
    for (ResendEntry &e : g_cbResendList) {
        FreeEntry(&e);
    }
    g_cbResendList.clear();
    if (kept != 0u) {
        VM_LOG_INFO("%zu kept port notices freed unsent, no client registered", kept);
    }
}

size_t JbxvMcSeamResendCount()
{
    return g_cbResendList.size();
}

uint32_t VideoNotifyDecodeStatus(const VideoDecodeInfo *decodeInfo)
{
    if (decodeInfo == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "decodeInfo");
        VM_LOG_ERR("%s is NULL!", "decodeInfo");
        return 1u;
    }
    VM_TRACE_INFO("udwStreamNo[%d] udwFrameRate[%d] udwWidth[%d] udwHeight[%d]",
                  static_cast<int>(decodeInfo->streamNo), static_cast<int>(decodeInfo->frameRate),
                  static_cast<int>(decodeInfo->width), static_cast<int>(decodeInfo->height));
    VideoDecodeStatusNotify st;
    std::memset(&st, 0, sizeof st);
    st.streamNo = decodeInfo->streamNo;
    st.frameRate = decodeInfo->frameRate;
    st.width = ReportedSize(decodeInfo->width);
    st.height = ReportedSize(decodeInfo->height);
    uint32_t rc = VideoSendNotifyMsg(VYRA_VIDEO_ON_DECODE_STATUS_NOTIFY, 0u, 0u, &st, sizeof st);
    VM_LOG_INFO("VideoNotifyDecodeStatus StmNo[%u] FR[%d] W[%d] H[%d] ret[%d]", st.streamNo,
                static_cast<int>(st.frameRate), static_cast<int>(st.width), static_cast<int>(st.height),
                static_cast<int>(rc));
    return rc;
}

uint32_t VideoNotifyDecodeIframeReq(uint32_t streamNo)
{
    VM_TRACE_INFO("VYRA_VIDEO_ON_IFREAME_REQUEST udwStreamNo[%d]", static_cast<int>(streamNo));
    return VideoSendNotifyMsg(VYRA_VIDEO_ON_IFREAME_REQUEST, streamNo, 0u, nullptr, 0u);
}

uint32_t VideoNotifyWallPaperDecodeOk(uint32_t inEngNo)
{
    VM_TRACE_INFO("VYRA_VIDEO_ON_WALLPAPER_DEC_OK_NOTIFY inEngNo[%u]", inEngNo);
    uint32_t rc = VideoSendNotifyMsg(VYRA_VIDEO_ON_WALLPAPER_DEC_OK_NOTIFY, inEngNo, 0u, nullptr, 0u);
    VM_LOG_INFO("VYRA_VIDEO_ON_WALLPAPER_DEC_OK_NOTIFY inEngNo[%u], ret[%d]", inEngNo, static_cast<int>(rc));
    return rc;
}

int JbxvDealWinReportCallback(const VyraVideoDisplayWinInfo *winInfo)
{
    if (winInfo == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "winInfo");
        return 0;
    }
    uint32_t id = winInfo->reportType != 0u ? VYRA_VIDEO_ON_DISPLAY_DESTROY_LINK_NOTIFY
                                            : VYRA_VIDEO_ON_DISPLAY_FIRST_FRAME_NOTIFY;
    (void)VideoSendNotifyMsg(id, 0u, 0u, winInfo, sizeof *winInfo);
    VM_LOG_INFO("report win callback: reportType[%u] viPortId[%u], isDec[%d], surfaceId[%u]", winInfo->reportType,
                winInfo->viPortId, static_cast<int>(winInfo->isDec), winInfo->surfaceId);
    return 0;
}

namespace {

// Set once a client has handed over its in-process buffer functions: from then on the client's
// encoder and decoder queue handles name its own buffers, not shared-memory queues to join.
std::atomic<uint8_t> g_useCallback{0u};

}  // namespace

uint32_t JbxvMcGetUseCallback()
{
    return g_useCallback.load(std::memory_order_acquire);
}

void JbxvMcSeamClearUseCallback()
{
    g_useCallback.store(0u, std::memory_order_release);
}

uint32_t VideoServer::VyraVideoSetCallback(const VyraVideoCallback *callback)
{
    if (callback == nullptr) {
        VM_LOG_ERR("param error callback is null");
        return 1u;
    }
    uint32_t rc = SwhvSetCallback(callback);
    if (rc == 0u) {
        g_useCallback.store(1u, std::memory_order_release);
    }
    return rc;
}

void VideoDealSetCallback(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    if (body == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "data");
        return;
    }
    VM_TRACE_DEBUG("Set vyra_video callback");
    uint32_t result;
    if (bodyLen < sizeof(VyraVideoCallback)) {
        VM_TRACE_ERR("msg[%u] data error, dataLen[%u]", static_cast<unsigned>(header->msgId), bodyLen);
        result = 1u;
    } else if (msg->pid != static_cast<uint32_t>(getpid())) {
        // The record holds addresses of the sender's process: only this process's own client
        // may hand them over.
        VM_LOG_ERR("callback from process[%u] refused", msg->pid);
        result = 1u;
    } else {
        VyraVideoCallback record;
        std::memcpy(&record, body, sizeof record);
        result = VideoServer::VyraVideoSetCallback(&record);
        if (result != 0u) {
            VM_LOG_ERR("callback memcpy failed");
        }
    }
    if (JbxvMcIsSync(msg)) {
        JbxvMcReplyResult(msg, result);
    }
}

namespace {

int WinReport(const VyraVideoDisplayWinInfo *winInfo)
{
    return JbxvDealWinReportCallback(winInfo);
}

}  // namespace

int RegisterJbxvToVlinkFunc(void)
{
    int rc = VyraVideoOsSetWinReportCb(WinReport);
    VM_LOG_INFO("RegisterJbxvToVlinkFunc done, ret[%d]", rc);
    return rc;
}
