// The video loop (an encoder stream shown through a decoder stream on this side, or a decoder
// stream sent back to the far end) with its two requests, and the clean-up after the video
// proxy died: ports reported unplugged, the loop stopped, every encoder, decoder and route
// deleted and the device manager registered again.
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "conf_internal.h"
#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "video_neighbours.h"
#include "vyra_video_buffer.h"
#include "vyra_video_conf.h"
#include "vyra_video_config.h"
#include "vyra_video_notify.h"

namespace {

constexpr uint32_t kLoopHandle = 1u;
constexpr uint32_t kLoopParamLen = 16u;
constexpr uint32_t kModeLocal = 0u;
constexpr uint32_t kModeRemote = 1u;
constexpr uint16_t kSetLocalLoopEnable = 0x402Du;
constexpr uint32_t kLastDecStm = 27u;

struct LoopState {
    bool running;
    uint32_t mode;
    uint32_t encNo;
    uint32_t decNo;
};

// Held exclusively for every read-modify-write of the loop.
std::shared_mutex g_loopLock;
LoopState g_loop{};

JbxvMcLoopCalls g_calls{};

std::shared_mutex g_wirelessLock;
uint32_t g_wirelessSrc = VIDEO_IN_PORT_NUM;

uint32_t SetRemoteLoop(uint32_t decNo, uint32_t enable)
{
    return g_calls.setRemoteLoop != nullptr ? g_calls.setRemoteLoop(decNo, enable) : JBX_V_SetRemoteLoop(decNo, enable);
}

// The conference semaphore, held for the scope: main control's loop calls in the conference
// read and mark the stream and port records under it.
class ConfSemHold {
public:
    ConfSemHold() { JBXV_sm_p(&m_stJbxvMcConfSem); }
    ~ConfSemHold() { JBXV_sm_v(&m_stJbxvMcConfSem); }
    ConfSemHold(const ConfSemHold &) = delete;
    ConfSemHold &operator=(const ConfSemHold &) = delete;
};

// A failed close of the local loop in the conference leaves the loop marked running.
uint32_t CloseLocLoopInConf(uint32_t encNo, uint32_t decNo)
{
    if (g_calls.closeLocLoopInConf != nullptr) {
        return g_calls.closeLocLoopInConf(encNo, decNo);
    }
    ConfSemHold hold;
    return JBXV_McCloseLocLoopInConf(encNo, decNo);
}

uint32_t OpenLocLoopInConf(uint32_t encNo, uint32_t decNo)
{
    if (g_calls.openLocLoopInConf != nullptr) {
        return g_calls.openLocLoopInConf(encNo, decNo);
    }
    ConfSemHold hold;
    return JBXV_McOpenLocLoopInConf(encNo, decNo);
}

// The slots that the loop pairs must exist in the engine.
bool DecCreated(uint32_t decNo)
{
    const VideoDecSlot *slot = VideoDecSlotOf(decNo);
    return slot != nullptr && slot->state == 1u;
}

bool EncCreated(uint32_t encNo)
{
    const VideoEncSlot *slot = VideoEncSlotOf(encNo);
    return slot != nullptr && slot->state == 1u;
}

uint32_t StartLoopLocked()
{
    if (g_loop.running) {
        VM_TRACE_ERR("Error: Current video loop is already enable");
        return 1u;
    }
    if (g_loop.mode == kModeRemote) {
        const uint32_t rc = SetRemoteLoop(g_loop.decNo, 1u);
        if (rc != 0u) {
            return rc;
        }
    } else if (g_loop.mode == kModeLocal) {
        const TagJbxvSmsg m{0u, 0u, kSetLocalLoopEnable, static_cast<uint16_t>(g_loop.encNo), g_loop.decNo, 0u};
        const int rc = JBXV_SendMsgInSameCpu(TASKIDX_VCTL, TASKIDX_VIO, &m);
        if (rc != 0) {
            VM_TRACE_ERR("Send msg fail(ret = %u).", static_cast<uint32_t>(rc));
            return 1u;
        }
    }
    g_loop.running = true;
    return 0u;
}

}  // namespace

JbxvMcLoopCalls &JbxvMcSeamLoopCalls()
{
    return g_calls;
}

void JbxvMcSeamResetLoop()
{
    std::unique_lock<std::shared_mutex> lock(g_loopLock);
    g_loop = LoopState{};
}

bool JbxvMcLoopRunning()
{
    std::shared_lock<std::shared_mutex> lock(g_loopLock);
    return g_loop.running;
}

void JbxvMcSetWirelessSrc(uint32_t port)
{
    std::unique_lock<std::shared_mutex> lock(g_wirelessLock);
    g_wirelessSrc = port;
}

uint32_t JbxvMcGetWirelessSrc()
{
    std::shared_lock<std::shared_mutex> lock(g_wirelessLock);
    return g_wirelessSrc;
}

uint32_t VideoStartLoop()
{
    std::unique_lock<std::shared_mutex> lock(g_loopLock);
    return StartLoopLocked();
}

bool VideoStopLoop()
{
    std::unique_lock<std::shared_mutex> lock(g_loopLock);
    if (!g_loop.running) {
        VM_TRACE_WARN("Warning: Current video loop is disable");
        return false;
    }
    uint32_t rc = 0u;
    if (g_loop.mode == kModeRemote) {
        rc = SetRemoteLoop(g_loop.decNo, 0u);
    } else if (g_loop.mode == kModeLocal) {
        rc = CloseLocLoopInConf(g_loop.encNo, g_loop.decNo);
    }
    if (rc != 0u) {
        return true;
    }
    g_loop.running = false;
    return false;
}

uint32_t VideoServer::VyraVideoSetStreamLoop(uint32_t encNo, uint32_t decNo, uint32_t mode, uint32_t *handle)
{
    std::unique_lock<std::shared_mutex> lock(g_loopLock);
    if (g_loop.running) {
        VM_TRACE_ERR("Video is already in loop");
        return 1u;
    }
    if (encNo < VIDEO_ENC_STM_FIRST || encNo >= VIDEO_ENC_STM_FIRST + VIDEO_ENC_SLOT_NUM) {
        VM_TRACE_ERR("encStmNo[%u] out of range", encNo);
        return 11u;
    }
    if (decNo > kLastDecStm) {
        VM_TRACE_ERR("decStmNo[%u] out of range", decNo);
        return 12u;
    }
    if (mode == kModeRemote) {
        if (!DecCreated(decNo)) {
            VM_TRACE_ERR("decoder is not ready");
            return 8u;
        }
    } else if (mode == kModeLocal) {
        if (!EncCreated(encNo) || !DecCreated(decNo)) {
            VM_TRACE_ERR("encoder or decoder are not ready");
            return 8u;
        }
    } else {
        VM_TRACE_ERR("loop mode[%u] error", mode);
        return 2u;
    }
    g_loop.mode = mode;
    g_loop.encNo = encNo;
    g_loop.decNo = decNo;
    *handle = kLoopHandle;
    return 0u;
}

uint32_t VideoServer::VyraVideoSetStreamLoopEnable(uint32_t handle, uint32_t enable)
{
    uint32_t rc;
    if (handle != kLoopHandle) {
        VM_TRACE_ERR("loopHandle[%u] error", handle);
        rc = 2u;
    } else if (enable != 0u) {
        rc = VideoStartLoop();
    } else {
        rc = VideoStopLoop() ? 1u : 0u;
    }
    if (VideoSendNotifyMsg(VYRA_VIDEO_ON_LOCAL_LOOP_STATE_NOTIFY, enable, rc != 0u ? 1u : 0u, nullptr, 0u) != 0u) {
        VM_LOG_ERR("ReportLocalLoopState failed");
    }
    return rc;
}

void VideoDealSetLoopMode(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    if (body == nullptr || bodyLen != kLoopParamLen) {
        VM_TRACE_ERR("Param error, dataLen[%u] != VYRA_VIDEO_LOOP_PARAM[%zu]", bodyLen,
                     static_cast<size_t>(kLoopParamLen));
        JbxvMcReplyResult(msg, 2u);
        return;
    }
    uint32_t words[4];
    static_assert(sizeof words == kLoopParamLen, "loop parameters");
    std::memcpy(words, body, sizeof words);
    uint32_t handle = 0u;
    const uint32_t rc = VideoServer::VyraVideoSetStreamLoop(words[0], words[1], words[2], &handle);
    VM_LOG_INFO("set loop encNo[%u] decNo[%u] mode[%u] ret[%u]", words[0], words[1], words[2], rc);
    VyraVideoNorthMsgHeader reply;
    std::memset(&reply, 0, sizeof reply);
    reply.uwSubMsgID = static_cast<uint16_t>(rc);
    VideoSyncMsgResponse(msg, &reply, &handle, sizeof handle);
}

void VideoDealStartLoop(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    const uint32_t rc = VideoServer::VyraVideoSetStreamLoopEnable(header->uwSubMsgID, header->ulParam1);
    JbxvMcReplyResult(msg, rc);
}

void VideoMcDealStartLocalLoop(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        return;
    }
    const uint32_t enc = view->usSubMsgID;
    const auto dec = static_cast<uint32_t>(view->ulParam1);
    VM_LOG_INFO("recv loop start enc[%u] dec[%u] from vio", enc, dec);
    const uint32_t rc = OpenLocLoopInConf(enc, dec);
    VM_TRACE_INFO("JBXV_McOpenLocLoopInConf ret[%d]!", static_cast<int>(rc));
}

// ---- The video proxy's death -------------------------------------------------------------------

namespace {

uint32_t DeleteEnc(uint32_t stm)
{
    return g_calls.deleteEnc != nullptr ? g_calls.deleteEnc(stm) : JBXV_MC_DeleteEnc(stm, 0u);
}

uint32_t DeleteDec(uint32_t stm)
{
    return g_calls.deleteDec != nullptr ? g_calls.deleteDec(stm) : JBXV_MC_DeleteDec(stm, 0u);
}

void DelAllRoutes()
{
    if (g_calls.delAllRoutes != nullptr) {
        g_calls.delAllRoutes();
        return;
    }
    JBXV_McDelAllSwhvRoute();
}

}  // namespace

void JbxvDealVideoproxyDie(const JBXV_S_MESSAGE *)
{
    for (uint32_t port = 0; port < VIDEO_IN_PORT_NUM; ++port) {
        VideoInPortRecord *rec = VideoInPortRecordAt(port);
        const bool physic = rec->info.reserved80 != 0u;
        if ((physic && rec->info.portType != 7u) || (!physic && rec->info.portType == 16u)) {
            rec->info.portStatus = 0;
            VyraVideoInPortInfo plug;
            std::memset(&plug, 0, sizeof plug);
            plug.videoPort = port;
            (void)VideoSendPortNotifyMsg(VYRA_VIDEO_ON_VI_PORT_PLUG_STATE_NOTIFY, &plug, sizeof plug);
        }
    }
    for (uint32_t port = 0; port < VIDEO_OUT_PORT_NUM; ++port) {
        VideoOutPortRecord *rec = VideoOutPortRecordAt(port);
        const bool physic = VideoOutPortCfgInfoAt(port)->reserved72 != 0u;
        if ((physic && rec->portType != 0u) || (!physic && rec->portType == 1u)) {
            rec->plug = 0u;
            VyraVideoOutPortInfo info;
            std::memset(&info, 0, sizeof info);
            info.videoPort = port;
            (void)VideoSendPortNotifyMsg(VYRA_VIDEO_ON_VO_PORT_PLUG_STATE_NOTIFY, &info, sizeof info);
        }
    }
    VM_LOG_WARN("Videoproxy died, notify this event");
    // The client's handler of this notification passes on a body only: it gets one zero word.
    const uint32_t none = 0u;
    (void)VideoSendNotifyMsg(VYRA_VIDEO_ON_VIDEO_DIE_NOTIFY, 0u, 0u, &none, sizeof none);
    (void)VideoStopLoop();

    VM_LOG_WARN("delete all Enc-streams.");
    JBXV_sm_p(&m_stJbxvMcConfSem);
    for (uint32_t stm = VIDEO_ENC_STM_FIRST; stm < VIDEO_ENC_STM_FIRST + VIDEO_ENC_SLOT_NUM; ++stm) {
        if (DeleteEnc(stm) != 0u) {
            JBXV_StmEnc_Initial(stm);
        } else {
            VM_TRACE_INFO("succeed to delete EncStm %u.", stm);
        }
    }
    VM_LOG_WARN("delete all Dec-streams.");
    for (uint32_t stm = 0; stm <= kLastDecStm; ++stm) {
        if (DeleteDec(stm) != 0u) {
            JBXV_StmDec_Initial(stm);
        } else {
            VM_TRACE_INFO("succeed to delete DecStm %u.", stm);
        }
    }
    JBXV_sm_v(&m_stJbxvMcConfSem);
    DelAllRoutes();

    const int rc = VideoDeviceInit(VyraVideoConfigStringSet, VyraVideoVdmMsgCallBack, VyraVideoVdmGetBuffCallBack,
                                   VyraVideoVdmReturnBuffCallBack, 1u);
    VM_LOG_INFO("VideoDeviceInit ret[%#x]", static_cast<unsigned>(rc));
    const uint32_t mainSrc = VideoConfigGetMainStreamSrcPort();
    const int mainRc = VideoVdmSetViMainStreamSrc(mainSrc);
    VM_LOG_INFO("VideoVdmSetViMainStreamSrc[%u] ret[%#x]", mainSrc, static_cast<unsigned>(mainRc));
    const uint32_t wireless = JbxvMcGetWirelessSrc();
    if (wireless >= 52u && wireless <= 67u) {
        const int wRc = VideoVdmSetExtvpWirelessSrc(wireless);
        VM_LOG_INFO("VideoVdmSetExtvpWirelessSrc[%u] ret[%#x]", wireless, static_cast<unsigned>(wRc));
    }
}
