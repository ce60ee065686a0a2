// What VCTL sets up before it serves requests (buffer queues, main-control state, engines) and
// the client's first and last requests: initialisation with its registration, exit, the
// Android objects and the virtual input source.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "buffer_queue_internal.h"
#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "video_neighbours.h"
#include "vyra_os_queue.h"
#include "vyra_video_buffer.h"
#include "vyra_video_conf.h"
#include "vyra_video_device_info.h"
#include "vyra_video_msg_record.h"
#include "vyra_video_service.h"
#include "vyra_video_timer.h"
#include "vyra_video_vio.h"

namespace {

std::atomic<bool> g_videoInfoInit{false};
std::atomic<bool> g_serviceInit{false};

// The client's names: written by the initialisation on VCTL, read by the notification
// senders on any thread, so a reader always takes a whole pair.
std::mutex g_northLock;
VyraVideoNorthRegister g_north{};

// Copies a 16-byte name of the request: at most 15 characters and its NUL.
void CopyName(char (&dst)[VYRA_VIDEO_NAME_LEN], const char *src)
{
    size_t n = strnlen(src, VYRA_VIDEO_NAME_LEN - 1u);
    std::memcpy(dst, src, n);
    std::memset(dst + n, 0, VYRA_VIDEO_NAME_LEN - n);
}

}  // namespace

// The capture semaphore (camera records) and the main-control semaphore (stream and port
// records), shared with the conference media control.
OsSem m_stJbxvMcCapSem;
OsSem m_stJbxvMcConfSem;

void JBXV_GetNorthRegister(VyraVideoNorthRegister *out)
{
    if (out == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(g_northLock);
    *out = g_north;
}

void JbxvMcSeamSetNorthRegister(const char *proc, const char *task)
{
    std::lock_guard<std::mutex> guard(g_northLock);
    CopyName(g_north.northProcName, proc);
    CopyName(g_north.northTaskName, task);
}

void JBXV_InitMsgQue(void)
{
    VM_LOG_INFO("JBXV_InitMsgQue before VyraVideoInitMemQueue");
    char path[VIDEO_CONFIG_PATH_LEN];
    if (JBXV_XmlGetFullPath(GetVideoConfigPath().c_str(), "vyra_video_memory_queue.xml", path, sizeof path) != 0) {
        VM_LOG_ERR("Can not get correct path");
        return;
    }
    if (VyraVideoInitMemQueue(path, static_cast<uint32_t>(sizeof path)) != 0) {
        VM_LOG_ERR("VyraVideoInitMemQueue error");
    }
    VM_LOG_INFO("JBXV_InitMsgQue after VyraVideoInitMemQueue");
    if (JBXV_CreateQueue() != 0) {
        VM_LOG_ERR("JBXV_CreateQueue error");
    }
    JBXV_InitialMsgRecord();
    JBXV_InitRegisterOsCallBackFun();
    int rc = OsShmAdvancedQueueClientInit("AI");
    if (rc != 0) {
        VM_TRACE_ERR("init que client failed ret=%d", rc);
    }
}

void JBXV_DeInitMsgQue(void)
{
    JBXV_FreeAllBuffer();
}

uint32_t VyraVideoInfoInit(const char *videoConfPath)
{
    if (videoConfPath == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "videoConfPath");
        VM_LOG_ERR("%s is NULL!", "videoConfPath");
        return 2u;
    }
    if (g_videoInfoInit.load()) {
        return 0u;
    }
    const uint32_t loaded = VyraVideoLoadXmlCfg(videoConfPath);
    if (loaded != 0u) {
        VM_TRACE_ERR("VyraVideoLoadXmlCfg failed");
        return loaded;
    }
    if (VideoInEngInit() != 0u) {
        VM_TRACE_ERR("VideoInEngInit failed");
        return 1u;
    }
    if (VideoOutEngInit() != 0u) {
        VM_TRACE_ERR("VideoOutEngInit failed");
        return 1u;
    }
    VideoEncStmManagerInit();
    VideoDecStmManagerInit();
    g_videoInfoInit.store(true);
    VM_LOG_INFO("VyraVideoInfoInit success");
    return 0u;
}

void JBXV_InitMcSemaphore(void)
{
    if (JbxvSemCreate(&m_stJbxvMcCapSem, 0, 1u) != 0) {
        VM_TRACE_ERR("Create m_stJbxvMCCapSem Fail!");
    }
    // The conference lock is binary and not recursive: debug builds abort when its holder takes
    // it again instead of hanging the task.
    JbxvSemSetOwnerCheck(&m_stJbxvMcConfSem, "m_stJbxvMcConfSem");
    if (JbxvSemCreate(&m_stJbxvMcConfSem, 0, 1u) != 0) {
        VM_TRACE_ERR("Create m_stJbxvMcConfSem Fail!");
    }
}

void JBXV_InitMC(void)
{
    if (JBXV_GetInitFlag() == 1u) {
        VM_TRACE_ERR("Mainctrl inited aready!");
        VM_LOG_ERR("Mainctrl inited aready!");
        return;
    }
    JBXV_InitMcSemaphore();
    JbxvInitCommAdp();
    JBXV_InitMcCamara();
    JbxvInitStm();
    JBXV_McInitSubsysCheck();
    JBXV_StmInit();
    JbxvStmWallpaperDecInitial();
    McUvcInit();
    (void)JBXV_SetInitFlag(1u);
    JBXV_SetInitMouseNoToDecNo();
    VM_TRACE_INFO("\nJBXV_InitMC successful\n");
}

void JBXV_DeInitMC(void)
{
    VideoDeviceDeinit();
}

void SetSmallLost(void)
{
    if (JBXV_GetSecSmallLostEnable() == 1u) {
        VM_LOG_INFO("now set sec small lost enable");
        (void)JBX_V_MC_EnableSecHP10Per(1u);
    }
}

void JBXV_SendVideoInitOk2North(const JBXV_S_MESSAGE *)
{
    VM_LOG_INFO("begin Send to north init success");
    VM_LOG_INFO("success notify north, successinit %d", 0);
}

namespace {

constexpr uint32_t kResetInPorts = 69u;     // input ports 0..68
constexpr uint32_t kResetOutPorts = 27u;    // output ports 0..26
constexpr uint32_t kFirstRemoteMouse = 201u;
constexpr uint32_t kLastRemoteMouse = 204u;
constexpr size_t kServerNameMax = 1025u;

JbxvMcResetCalls g_reset{};

// The advanced-queue server the client side was opened for ("" while none).
std::mutex g_advLock;
std::string g_advServerName;

}  // namespace

JbxvMcResetCalls &JbxvMcSeamResetCalls()
{
    return g_reset;
}

uint32_t VideoServer::VyraVideoAdvancedQueueClientInit(const char *serverName, uint32_t len)
{
    if (serverName == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "serverName");
        return 1u;
    }
    const size_t n = strnlen(serverName, std::min<size_t>(len, kServerNameMax));
    if (std::memchr(serverName, '\n', n) != nullptr || std::memchr(serverName, '\r', n) != nullptr) {
        VM_LOG_ERR("param serverName has unsafe character");
        return 2u;
    }
    if (n >= len || n >= kServerNameMax) {
        VM_LOG_ERR("param serverName is not terminated");
        return 2u;
    }
    const int rc = OsShmAdvancedQueueClientInit(serverName);
    if (rc != 0) {
        VM_LOG_ERR("OsShmAdvancedQueueClientInit error, ret=%d, serverName=%s", rc, serverName);
        return 1u;
    }
    std::lock_guard<std::mutex> guard(g_advLock);
    g_advServerName.assign(serverName, n);
    return 0u;
}

uint32_t VyraVideoAdvancedQueueClientDeinit()
{
    std::lock_guard<std::mutex> guard(g_advLock);
    if (g_advServerName.empty()) {
        VM_LOG_ERR("ServerName has not been initialized");
        return 1u;
    }
    const int rc = OsShmAdvancedQueueDeinit(g_advServerName.c_str());
    if (rc != 0) {
        VM_LOG_ERR("OsShmAdvancedQueueDeinit error, ret=%d, serverName=%s", rc, g_advServerName.c_str());
        return 1u;
    }
    VM_LOG_INFO("Deinit advanced client serverName[%s] ret[%d]", g_advServerName.c_str(), rc);
    g_advServerName.clear();
    return 0u;
}

std::string JbxvMcAdvancedServerName()
{
    std::lock_guard<std::mutex> guard(g_advLock);
    return g_advServerName;
}

void VideoDealAdvancedQueueClientInit(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    const uint32_t result = VideoServer::VyraVideoAdvancedQueueClientInit(
        bodyLen != 0u ? static_cast<const char *>(body) : nullptr, bodyLen);
    if (JbxvMcIsSync(msg)) {
        JbxvMcReplyResult(msg, result);
    }
}

void VyraVideoReset(void)
{
    VM_LOG_INFO("Video service reset start");
    (void)(g_reset.confEnd != nullptr ? g_reset.confEnd() : JBX_V_Conf_End());
    for (uint32_t eng = 0; eng < kResetInPorts; ++eng) {
        (void)(g_reset.viClose != nullptr ? g_reset.viClose(eng) : VideoServer::VyraVideoViClose(eng));
    }
    for (uint32_t stm = kFirstRemoteMouse; stm <= kLastRemoteMouse; ++stm) {
        (void)(g_reset.mouseClose != nullptr ? g_reset.mouseClose(stm) : VideoServer::VyraVideoRemoteMouseClose(stm));
    }
    for (uint32_t eng = 0; eng < kResetOutPorts; ++eng) {
        if (g_reset.voClearSrc != nullptr) {
            (void)g_reset.voClearSrc(eng);
        } else {
            VyraVideoOutMultiPic empty;
            std::memset(&empty, 0, sizeof empty);
            (void)VideoServer::VyraVideoVoSetSrc(eng, &empty);
        }
        VideoOutEngineAt(eng)->picCount = 0u;
    }
    if (g_reset.destroyQueues != nullptr) {
        g_reset.destroyQueues();
    } else {
        JbxvMcDestroyCreatedQueues();
    }
    (void)VyraVideoCloseAllUvcPort();
    const int uvc = g_reset.uvcDeinit != nullptr ? g_reset.uvcDeinit() : VideoDeInitUvcDevice();
    VM_LOG_INFO("VideoDeInitUvcDevice ret = %d", uvc);
    const uint32_t adv = VyraVideoAdvancedQueueClientDeinit();
    VM_LOG_INFO("VyraVideoAdvancedQueueClientDeinit ret %d.", static_cast<int>(adv));
    VM_LOG_INFO("Video service reset end");
}

uint32_t VideoServer::VyraVideoInit()
{
    if (g_serviceInit.load()) {
        VyraVideoReset();
    }
    (void)JBXVScIsInit(10000);
    if (VyraVideoAddInfo() != 0) {
        VM_TRACE_ERR("Add Info failed");
        return 1u;
    }
    if (JBX_V_Conf_Start(0u) != 0u) {
        VM_TRACE_ERR("Init conf failed");
        return 1u;
    }
    g_serviceInit.store(true);
    return 0u;
}

uint32_t VideoServer::VyraVideoExit()
{
    VM_LOG_INFO("VyraVideoExit");
    (void)VyraVideoDeleteTaskTimer();
    JBXV_KillStmSend10MSTimer();
    JBXV_McDeleteSystemStateTimer();
    VyraVideoVioDeleteVioTimer();
    // The bus ends only the process it was first started under: a service hosted in another
    // program's process cannot end it and says so.
    uint32_t rc = JbxvMcDestroyBus(VYRA_VIDEO_PROC_NAME);
    if (rc != 0u) {
        VM_LOG_ERR("OsMsgDestroy return = 0x%x", rc);
    }
    return 0u;
}

void VideoDealInit(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    VM_LOG_INFO("recv msgId[%u], dataLen[%u]", static_cast<unsigned>(header->msgId), bodyLen);
    if (body == nullptr || bodyLen != sizeof(VyraVideoNorthRegister)) {
        VM_TRACE_ERR("msg[%u] data error, dataLen[%u]", static_cast<unsigned>(header->msgId), bodyLen);
        if (JbxvMcIsSync(msg)) {
            JbxvMcReplyResult(msg, 1u);
        }
        return;
    }
    VyraVideoNorthRegister reg;
    std::memcpy(&reg, body, sizeof reg);
    {
        std::lock_guard<std::mutex> guard(g_northLock);
        CopyName(g_north.northProcName, reg.northProcName);
        CopyName(g_north.northTaskName, reg.northTaskName);
        reg = g_north;
    }
    uint32_t result = VideoServer::VyraVideoInit();
    if (JbxvMcIsSync(msg)) {
        JbxvMcReplyResult(msg, result);
    }
    VM_TRACE_INFO("northProcName[%s] northTaskName[%s]", reg.northProcName, reg.northTaskName);
    VM_LOG_INFO("northProcName[%s] northTaskName[%s]", reg.northProcName, reg.northTaskName);
    JbxvMcFlushResendList();
}

void VideoDealExit(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    VM_TRACE_INFO("Video recv exit msg");
    (void)VideoServer::VyraVideoExit();
}

void VideoDealSetAndroidObjects(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    if (body == nullptr || bodyLen == 0u) {
        VM_TRACE_ERR("%s is NULL!", "data");
        return;
    }
    if (JbxvMcIsSync(msg)) {
        JbxvMcReplyResult(msg, 0u);
    }
}

uint32_t VideoServer::VyraVideoSetVirtualViSrc(uint32_t virtualEngNo, const char *filePath)
{
    VM_TRACE_INFO("Set virtual viSrc, virtualEngNo[%u]", virtualEngNo);
    VM_LOG_INFO("Set virtual viSrc, virtualEngNo[%u]", virtualEngNo);
    if (filePath == nullptr) {
        VM_TRACE_ERR("param error, count is null");
        return 2u;
    }
    if (virtualEngNo >= VIDEO_IN_ENG_NUM) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "virtualEngNo", virtualEngNo, "VIO_E_IN_ENG_INDEX_BUTT",
                     VIDEO_IN_ENG_NUM);
        return 3u;
    }
    VideoInEngine *eng = VideoInEngineAt(virtualEngNo);
    bool open = eng->state == 1u;
    if (!open) {
        VM_LOG_ERR("inEngNo[%u] state[%d]", virtualEngNo, static_cast<int>(eng->state));
    }
    if (!open || virtualEngNo < VIDEO_VIRTUAL_IN_FIRST || virtualEngNo > VIDEO_VIRTUAL_IN_LAST) {
        VM_TRACE_ERR("inEngNo[%u] not enable error", virtualEngNo);
        VM_LOG_ERR("inEngNo[%u] not enable error", virtualEngNo);
        return 7u;
    }
    size_t len = strnlen(filePath, VIDEO_IN_ENG_PATH_LEN);
    if (std::memchr(filePath, '\n', len) != nullptr || std::memchr(filePath, '\r', len) != nullptr) {
        VM_LOG_ERR("param fielPath has unsafe character");
        return 2u;
    }
    if (len >= VIDEO_IN_ENG_PATH_LEN) {
        VM_TRACE_ERR("memcpy_s Fail");
        return 1u;
    }
    std::memcpy(eng->filePath, filePath, len + 1u);
    int rc = VideoSetTestImgParam(VIO_GetInputIndexByVideo(virtualEngNo), 14u, eng->filePath);
    if (rc != 0) {
        VM_LOG_ERR("SetTestImageParam ret[0x%x] failed!", static_cast<unsigned>(rc));
        return 1u;
    }
    return 0u;
}

void VideoDealSetVirtualParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    VM_LOG_INFO("set virtual engNo[%u]", header->ulParam1);
    uint32_t result;
    if (body == nullptr || bodyLen == 0u || std::memchr(body, '\0', bodyLen) == nullptr) {
        VM_TRACE_ERR("msg[%u] data error, dataLen[%u]", static_cast<unsigned>(header->msgId), bodyLen);
        result = 2u;
    } else {
        result = VideoServer::VyraVideoSetVirtualViSrc(header->ulParam1, static_cast<const char *>(body));
        if (result != 0u) {
            VM_TRACE_ERR("set virtual viSrc error");
        }
    }
    VM_TRACE_INFO("VideoDealSetVirtualParam response vi port dataLen = %d", 0);
    if (JbxvMcIsSync(msg)) {
        JbxvMcReplyResult(msg, result);
    }
}

bool JbxvMcServiceInitialised()
{
    return g_serviceInit.load();
}

void JbxvMcClearServiceInit()
{
    g_serviceInit.store(false);
}

void JbxvMcSeamResetInit()
{
    JbxvMcSeamResetSettings();
    g_serviceInit.store(false);
    std::lock_guard<std::mutex> guard(g_northLock);
    g_north = VyraVideoNorthRegister{};
}
