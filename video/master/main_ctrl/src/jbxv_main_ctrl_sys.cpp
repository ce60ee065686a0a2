// The system-control messages about the device side: the AI picture link a second CPU asks for,
// the video proxy coming up, window reports, camera-control results, the privacy cover, a camera
// used by another application, the media control restarting, a camera O&M value and the process
// end asked by a slave CPU. VCTL only; a carried buffer goes back on every path.
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "video_neighbours.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_notify.h"
#include "vyra_video_vdm_interface.h"

namespace {

constexpr uint32_t kAiOutPort = 6u;
constexpr uint32_t kWinReportLen = 80u;
constexpr uint32_t kCamResultLen = 12u;
constexpr uint32_t kMaxSlaveCpus = 16u;

JbxvMcSysCalls g_sys{};
std::shared_mutex g_mainPortLock;
uint32_t g_mainViPort = 0u;

void ReturnBuffer(const JBXV_S_MESSAGE *view)
{
    if (view->ulParam1 != 0u) {
        (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(view->ulParam1), view->ulParam2, JBXV_BUFFER_QMSG,
                                         __func__, __LINE__);
    }
}

uint32_t VoOpen(uint32_t port, uint32_t *engNo)
{
    return g_sys.voOpen != nullptr ? g_sys.voOpen(port, engNo) : VideoServer::VyraVideoVoOpen(port, engNo);
}

uint32_t VoGetParam(uint32_t engNo, VyraVideoOutPortParam *param)
{
    return g_sys.voGetParam != nullptr ? g_sys.voGetParam(engNo, param) : VideoServer::VyraVideoVoGetParam(engNo, param);
}

uint32_t VoSetParam(uint32_t engNo, const VyraVideoOutPortParam *param)
{
    return g_sys.voSetParam != nullptr ? g_sys.voSetParam(engNo, param) : VideoServer::VyraVideoVoSetParam(engNo, param);
}

uint32_t VoSetSrc(uint32_t engNo, const VyraVideoOutMultiPic *pic)
{
    return g_sys.voSetSrc != nullptr ? g_sys.voSetSrc(engNo, pic) : VideoServer::VyraVideoVoSetSrc(engNo, pic);
}

uint32_t VoClose(uint32_t engNo)
{
    return g_sys.voClose != nullptr ? g_sys.voClose(engNo) : VideoServer::VyraVideoVoClose(engNo);
}

// A window report of the capture graph, as notification 107 or 109.
void WindowReport(const JBXV_S_MESSAGE *view, uint32_t notifyId, bool firstFrame)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "msg");
        return;
    }
    if (view->ulParam1 == 0u) {
        VM_TRACE_ERR("%s is NULL!", "msg->ulParam1");
        return;
    }
    uint8_t report[kWinReportLen] = {};
    if (view->ulParam2 > kWinReportLen) {
        VM_LOG_ERR("memcpy error");
        ReturnBuffer(view);
        return;
    }
    std::memcpy(report, reinterpret_cast<const void *>(view->ulParam1), view->ulParam2);
    ReturnBuffer(view);
    (void)VideoSendNotifyMsg(notifyId, 0u, 0u, report, sizeof report);
    VyraVideoDisplayWinInfo win;
    static_assert(sizeof win == kWinReportLen, "window report");
    std::memcpy(&win, report, sizeof win);
    uint32_t port = 0u;
    std::memcpy(&port, report, sizeof port);
    if (firstFrame) {
        VM_TRACE_INFO("report first frame viPortId[%u], isDec[%d], surfaceId[%u]", port, static_cast<int>(win.isDec),
                      static_cast<uint32_t>(win.surfaceId));
    } else {
        VM_LOG_INFO("report win destroy link viPortId[%u], isDec[%d], surfaceId[%u]", port,
                    static_cast<int>(win.isDec), static_cast<uint32_t>(win.surfaceId));
    }
}

void SendCamResult(const uint8_t (&result)[kCamResultLen])
{
    (void)VideoSendNotifyMsg(VYRA_VIDEO_ON_CAMERA_CTRL_RESULT_NOTIFY, 0u, 0u, result, sizeof result);
    int32_t words[3];
    std::memcpy(words, result, sizeof words);
    VM_TRACE_DEBUG("report CamCtrlResult viPortId[%u], camCtrlCmd[%d], errCode[%d]", static_cast<uint32_t>(words[0]),
                   words[1], words[2]);
}

// A slave CPU of this terminal, other than this one.
bool IsConfiguredSlaveCpu(uint32_t cpu)
{
    if (cpu == JBXV_GetLocalCpuId()) {
        return false;
    }
    uint32_t list[kMaxSlaveCpus] = {};
    const uint32_t n = g_sys.slaveCpus != nullptr ? g_sys.slaveCpus(list, kMaxSlaveCpus)
                                                  : JBXV_GetSlaveCtrlCpuList(list, kMaxSlaveCpus);
    for (uint32_t i = 0; i < n && i < kMaxSlaveCpus; ++i) {
        if (list[i] == cpu) {
            return true;
        }
    }
    return false;
}

}  // namespace

JbxvMcSysCalls &JbxvMcSeamSysCalls()
{
    return g_sys;
}

void JbxvMcSetMainViPort(uint32_t port)
{
    std::unique_lock<std::shared_mutex> lock(g_mainPortLock);
    g_mainViPort = port;
}

uint32_t JbxvMcGetMainViPort()
{
    std::shared_lock<std::shared_mutex> lock(g_mainPortLock);
    return g_mainViPort;
}

void JbxvLinkHdmiInToMscOut(uint32_t outEngNo, uint32_t inEngNo, uint32_t width, uint32_t height)
{
    VyraVideoOutMultiPic pic;
    std::memset(&pic, 0, sizeof pic);
    pic.picNum = 1u;
    // The one sub-picture (from byte 4 of the record): combination size at (0, 0), layer 0; its
    // base picture from the input engine with that size and its first rectangle the whole of it.
    uint8_t *sub = reinterpret_cast<uint8_t *>(&pic) + 4;
    const uint32_t comb[2] = {width, height};
    std::memcpy(sub, comb, sizeof comb);
    uint8_t *base = sub + 20;
    std::memcpy(base + 4, &inEngNo, 4);
    std::memcpy(base + 16, comb, sizeof comb);
    const uint32_t rect[4] = {0u, 0u, width, height};
    std::memcpy(base + 40, rect, sizeof rect);
    VM_TRACE_INFO("setvosrc inEngNo=%u outEngNo=%u", inEngNo, outEngNo);
    VM_LOG_INFO("setvosrc inEngNo=%u outEngNo=%u", inEngNo, outEngNo);
    const uint32_t rc = VoSetSrc(outEngNo, &pic);
    if (rc != 0u) {
        VM_TRACE_ERR("JbxvLinkHdmiInToMscOut error ret[%#x]", rc);
    }
}

void JbxvCreateMasterAiLink(const JBXV_S_MESSAGE *)
{
    VM_LOG_INFO("recv from slave JbxvCreateMasterAiLink");
    const uint32_t mainPort = JbxvMcGetMainViPort();
    VM_LOG_INFO("JbxvGetMainViPort mainPort=%u", mainPort);
    if (mainPort == 0u || mainPort >= VIDEO_IN_PORT_NUM) {
        VM_LOG_ERR("Get main vi port error, mainPort=%u", mainPort);
        return;
    }
    uint32_t inEngNo = VIDEO_IN_PORT_NUM;
    uint32_t rc = VideoServer::VyraVideoViOpen(mainPort, &inEngNo);
    if (rc != 0u) {
        VM_LOG_ERR("VyraVideoViOpen, ret=%#x mainPort=%u", rc, mainPort);
        return;
    }
    VyraVideoInPortParam inParam;
    std::memset(&inParam, 0, sizeof inParam);
    rc = VideoServer::VyraVideoViGetParam(inEngNo, &inParam);
    if (rc != 0u) {
        VM_LOG_ERR("VyraVideoViGetParam, ret=%#x inEngNo=%u", rc, inEngNo);
        return;
    }
    rc = VideoServer::VyraVideoViSetParam(inEngNo, &inParam);
    if (rc != 0u) {
        VM_LOG_ERR("VyraVideoViSetParam, ret=%#x inEngNo=%u", rc, inEngNo);
        return;
    }
    uint32_t outEngNo = VIDEO_OUT_PORT_NUM;
    rc = VoOpen(kAiOutPort, &outEngNo);
    if (rc != 0u) {
        VM_LOG_ERR("VyraVideoVoOpen, ret=%#x outEngNo=%u", rc, outEngNo);
        return;
    }
    VyraVideoOutPortParam outParam;
    std::memset(&outParam, 0, sizeof outParam);
    rc = VoGetParam(outEngNo, &outParam);
    if (rc != 0u) {
        VM_LOG_ERR("VyraVideoVoGetParam, ret=%#x outEngNo=%u", rc, outEngNo);
        return;
    }
    rc = VoSetParam(outEngNo, &outParam);
    if (rc != 0u) {
        VM_LOG_ERR("VyraVideoVoSetParam, ret=%#x outEngNo=%u", rc, outEngNo);
        return;
    }
    JbxvLinkHdmiInToMscOut(outEngNo, inEngNo, outParam.width, outParam.height);
}

void JbxvDeleteMasterAiLink(const JBXV_S_MESSAGE *)
{
    VM_LOG_INFO("recv from slave JbxvDeleteMasterAiLink");
    VyraVideoOutMultiPic empty;
    std::memset(&empty, 0, sizeof empty);
    const uint32_t src = VoSetSrc(kAiOutPort, &empty);
    if (src != 0u) {
        VM_LOG_ERR("JbxvLinkHdmiInToMscOut error ret[%#x]", src);
    }
    uint32_t mainPort = VIDEO_IN_PORT_NUM;
    const int got = g_sys.readSetting != nullptr ? g_sys.readSetting("Mediactrl.Vi.mainStreamSrc", &mainPort)
                                                 : VyraVideoStringGet("Mediactrl.Vi.mainStreamSrc", &mainPort, 1u);
    if (got != 0) {
        mainPort = VIDEO_IN_PORT_NUM;
    }
    if (mainPort >= VIDEO_IN_PORT_NUM) {
        VM_LOG_ERR("Get main vi port error, ret=%#x mainPort=%d", static_cast<unsigned>(got), static_cast<int>(mainPort));
        return;
    }
    const uint32_t rc = VoClose(kAiOutPort);
    if (rc != 0u) {
        VM_LOG_ERR("VyraVideoVoClose, ret=%#x voPort=%u", rc, kAiOutPort);
    }
}

void JbxvDealWinGetFirstFrame(const JBXV_S_MESSAGE *view)
{
    WindowReport(view, VYRA_VIDEO_ON_DISPLAY_FIRST_FRAME_NOTIFY, true);
}

void JbxvDealWinDestroyLink(const JBXV_S_MESSAGE *view)
{
    WindowReport(view, VYRA_VIDEO_ON_DISPLAY_DESTROY_LINK_NOTIFY, false);
}

void JbxvDealCamCtrlResult(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "msg");
        return;
    }
    if (view->ulParam1 == 0u) {
        VM_TRACE_ERR("%s is NULL!", "msg->ulParam1");
        return;
    }
    uint8_t result[kCamResultLen] = {};
    if (view->ulParam2 > kCamResultLen) {
        ReturnBuffer(view);
        VM_LOG_ERR("memcpy error");
        return;
    }
    std::memcpy(result, reinterpret_cast<const void *>(view->ulParam1), view->ulParam2);
    ReturnBuffer(view);
    SendCamResult(result);
}

void JbxvDealPrivacyCoverError(const JBXV_S_MESSAGE *)
{
    const int32_t words[3] = {0, 25, 14};
    uint8_t result[kCamResultLen];
    std::memcpy(result, words, sizeof result);
    SendCamResult(result);
}

void JbxvDealPrivacyCoverReady(const JBXV_S_MESSAGE *)
{
    const int rc = g_sys.privacyCoverReady != nullptr ? g_sys.privacyCoverReady() : VIO_NotifyPrivacyCoverReady();
    VM_TRACE_INFO("report privacy cover open ready, ret %d", rc);
}

void JbxvDealThirdPartyUsedDevice(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        return;
    }
    const auto port = static_cast<uint32_t>(view->ulParam1);
    const uint32_t used = view->ulParam2 != 0u ? 1u : 0u;
    const uint32_t event[3] = {port, 2u, used};
    VM_LOG_INFO("viPort %u, isUsedByThirdParty %d", port, static_cast<int>(used));
    if (VideoSendNotifyMsg(VYRA_VIDEO_ON_VI_PORT_EVENT_NOTIFY, 0u, 0u, event, sizeof event) != 0u) {
        VM_LOG_ERR("Send msg VYRA_VIDEO_ON_VI_PORT_EVENT_NOTIFY fail, viPort[%u] type[%u]", port, 2u);
    }
}

void JbxvDealVideoproxyInitOk(const JBXV_S_MESSAGE *)
{
    VM_LOG_INFO("Videoproxy start OK, notify this event");
    // The client's handler of this notification passes on a body only: it gets one zero word.
    const uint32_t none = 0u;
    (void)VideoSendNotifyMsg(VYRA_VIDEO_ON_VIDEO_ACTIVATE_NOTIFY, 0u, 0u, &none, sizeof none);
}

void JbxvDealMediaControlDiedEvent(const JBXV_S_MESSAGE *)
{
    VM_LOG_INFO("JbxvDealMediaControlDiedEvent set init flag [false]");
    if (JbxvMcServiceInitialised()) {
        VyraVideoReset();
        JbxvMcClearServiceInit();
    }
}

void JbxvDealSetCamOmCfg(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_LOG_ERR("jbxvMsg is null");
        return;
    }
    const uint32_t value = view->usSubMsgID;
    (void)VyraVideoSetCamOmCfg(&value);
}

void JbxvDealKillProcess(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr || JBXV_GetVctlReadyFlag() != 1u) {
        return;
    }
    // Any program may put this message on the bus, and the process it ends hosts every service
    // of the client: only the video service of a slave CPU of this terminal may ask for it.
    const uint32_t cpu = view->usSubMsgID;
    if (!IsConfiguredSlaveCpu(cpu)) {
        VM_LOG_ERR("process end asked by cpu[%u], not a slave cpu of this terminal: ignored", cpu);
        return;
    }
    VM_LOG_WARN("process end asked by slave cpu[%u]", cpu);
    if (g_sys.exitProcess != nullptr) {
        g_sys.exitProcess();
        return;
    }
    (void)kill(getpid(), SIGKILL);
}
