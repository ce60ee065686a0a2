// The smaller requests and messages of the main control: UVC device start and end, annotation
// status, shared queues, camera calibration, display mode, input statistics, the privacy cover,
// and the readiness, annotation and display-error events told to the client. VCTL only.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "video_neighbours.h"
#include "vyra_video_config.h"
#include "vyra_video_notify.h"
#include "vyra_video_timer.h"
#include "vyra_video_vdm_interface.h"

namespace {

constexpr uint32_t kDisplayInfoLen = sizeof(VyraVideoOutDisplayInfo);
constexpr uint16_t kSwhvDestroyQueue = 0x800Fu;
constexpr uint16_t kVimgDestroyQueue = 0x204Au;
constexpr uint32_t kCapabilityUpdate = VYRA_VIDEO_ON_VIDEO_CAPABILITY_UPDATE;

static_assert(sizeof(VyraVideoViChrStatistics) == 20u, "input statistics on the wire");

std::mutex g_ringLock;
JbxvMcQueueRing g_created{};
JbxvMcQueueRing g_destroyed{};
JbxvMcMiscCalls g_misc{};
uint8_t g_hardEncReady = 0u;

void Record(JbxvMcQueueRing &ring, uint32_t id)
{
    std::lock_guard<std::mutex> g(g_ringLock);
    ++ring.count;
    ring.ids[ring.index] = id;
    ring.index = (ring.index + 1u) % JBXV_QUEUE_RING_LEN;
}

void Reply(TagMsgBlock *msg, uint32_t result, const void *data, uint32_t len)
{
    VyraVideoNorthMsgHeader reply;
    std::memset(&reply, 0, sizeof reply);
    reply.uwSubMsgID = static_cast<uint16_t>(result);
    VideoSyncMsgResponse(msg, &reply, len != 0u ? data : nullptr, len);
}

void ReplyIfSync(TagMsgBlock *msg, uint32_t result)
{
    if (JbxvMcIsSync(msg)) {
        JbxvMcReplyResult(msg, result);
    }
}

// The client's handler of this notification passes on a body only: the channel goes in both.
uint32_t SendAnnotationReady(uint32_t channel)
{
    return VideoSendNotifyMsg(VYRA_VIDEO_ON_DATA_AUX_ANNOTATION_CAP_READY_NOTIFY, channel, 0u, &channel,
                              sizeof channel);
}

int ReadSetting(const char *key, uint32_t *value)
{
    return g_misc.readSetting != nullptr ? g_misc.readSetting(key, value) : VyraVideoStringGet(key, value, 1u);
}

}  // namespace

JbxvMcMiscCalls &JbxvMcSeamMiscCalls()
{
    return g_misc;
}

JbxvMcQueueRing JbxvMcCreatedQueues()
{
    std::lock_guard<std::mutex> g(g_ringLock);
    return g_created;
}

JbxvMcQueueRing JbxvMcDestroyedQueues()
{
    std::lock_guard<std::mutex> g(g_ringLock);
    return g_destroyed;
}

void JbxvMcSeamResetQueueRings()
{
    std::lock_guard<std::mutex> g(g_ringLock);
    g_created = JbxvMcQueueRing{};
    g_destroyed = JbxvMcQueueRing{};
}

uint8_t JBXV_GetHardEncReady()
{
    return __atomic_load_n(&g_hardEncReady, __ATOMIC_RELAXED);
}

uint32_t VideoServer::VyraVideoUvcInit()
{
    const int rc = VideoInitUvcDevice();
    VM_TRACE_DEBUG("VideoInitUvcDevice ret = %d", rc);
    return static_cast<uint32_t>(rc);
}

uint32_t VideoServer::VyraVideoUvcDeinit()
{
    const int rc = VideoDeInitUvcDevice();
    VM_TRACE_DEBUG("VideoDeInitUvcDevice ret = %d", rc);
    return static_cast<uint32_t>(rc);
}

uint32_t VideoServer::VyraVideoSetAnnotationStatus(uint32_t port, uint32_t status, uint32_t enable)
{
    const uint32_t target = status == 1u ? port + 69u : port;
    int rc;
    if (target >= 31u && target <= 34u) {
        rc = g_misc.vioAnnotation != nullptr
                 ? g_misc.vioAnnotation(target, status, enable)
                 : VyraVideoVioSetAnnotationStatus(target, status, static_cast<uint8_t>(enable != 0u ? 1u : 0u));
    } else {
        rc = VideoVdmSetAnnotationStatus(status);
    }
    VM_LOG_INFO("VideoSetAnnotationStatus ret = %d", rc);
    return rc == 0 ? 0u : 1u;
}

uint32_t VideoServer::VyraVideViGetChrStatistics(uint32_t inEngNo, VyraVideoViChrStatistics *stat)
{
    if (inEngNo >= VIDEO_IN_PORT_NUM) {
        return 3u;
    }
    if (stat == nullptr) {
        return 2u;
    }
    const VideoInEngine *eng = VideoInEngineAt(inEngNo);
    if (eng->state != 1u) {
        VM_LOG_ERR("inEngNo[%u] state[%d]", inEngNo, static_cast<int>(eng->state));
        return 7u;
    }
    const VyraVideoInPortInfo &info = VideoInPortRecordAt(inEngNo)->info;
    std::memset(stat, 0, sizeof *stat);
    stat->capWidth = static_cast<uint16_t>(info.width);
    stat->capHeight = static_cast<uint16_t>(info.height);
    stat->capFrameRate = static_cast<uint8_t>(info.frameRate);
    stat->outWidth = stat->capWidth;
    stat->outHeight = stat->capHeight;
    stat->outFrames = 0xFFFFFFFFu;  // the two last fields are -1
    stat->capOvertimeCount = 0xFFFFFFFFu;
    VM_TRACE_INFO("VI CHR: inEngNo[%u] capWidth[%u] capHeight[%u] capFrameRate[%u] outWidth[%u] outHeight[%u]",
                  inEngNo, static_cast<uint32_t>(stat->capWidth), static_cast<uint32_t>(stat->capHeight),
                  static_cast<uint32_t>(stat->capFrameRate), static_cast<uint32_t>(stat->outWidth),
                  static_cast<uint32_t>(stat->outHeight));
    return 0u;
}

uint32_t VideoDestoryOneQueue(uint32_t queueId)
{
    // An output queue of engines 12..16 belongs to the image task, every other one to the switch.
    const TagJbxvSmsg m{0u, 0u, kSwhvDestroyQueue, 0u, queueId, 0u};
    const uint32_t engine = g_misc.queueEngine != nullptr ? g_misc.queueEngine(queueId) : JbxvMcQueueEngine(queueId, true);
    TagJbxvSmsg req = m;
    uint32_t receiver = TASKIDX_SWHV;
    if (engine >= 12u && engine <= 16u) {
        req.usMsgID = kVimgDestroyQueue;
        req.usSubMsgID = static_cast<uint16_t>(engine);
        receiver = TASKIDX_VIMG;
    }
    const int rc = JBXV_SendMsgInSameCpu(TASKIDX_VCTL, receiver, &req);
    Record(g_destroyed, queueId);
    if (rc != 0) {
        VM_LOG_ERR("Send msg fail! ret[%d]", rc);
        return 1u;
    }
    return 0u;
}

void JbxvMcDestroyCreatedQueues()
{
    JbxvMcQueueRing created = JbxvMcCreatedQueues();
    const uint32_t n = created.count < JBXV_QUEUE_RING_LEN ? created.count : JBXV_QUEUE_RING_LEN;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t id = created.ids[i];
        const uint32_t rc = VideoDestoryOneQueue(id);
        if (rc != 0u) {
            VM_LOG_ERR("Destory queue:%#x failed:%d.", id, static_cast<int>(rc));
        }
    }
    {
        std::lock_guard<std::mutex> g(g_ringLock);
        g_created = JbxvMcQueueRing{};
    }
    VM_LOG_INFO("Destory all queue succeed!");
}

// ---- Handlers ----------------------------------------------------------------------------------

void VideoDealUvcInitDevice(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    ReplyIfSync(msg, VideoServer::VyraVideoUvcInit());
}

void VideoDealUvcDeInitDevice(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    ReplyIfSync(msg, VideoServer::VyraVideoUvcDeinit());
}

void VideoDealSetAnnotationStatus(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    const uint32_t rc =
        VideoServer::VyraVideoSetAnnotationStatus(header->uwSubMsgID, header->ulParam1, header->ulParam2);
    if (rc != 0u) {
        VM_LOG_ERR("video VyraVideoSetAnnotationStatus failed");
    }
    ReplyIfSync(msg, rc);
    if (header->ulParam1 == 0u && header->ulParam2 != 0u) {
        const uint32_t sent = SendAnnotationReady(0u);
        VM_LOG_INFO("VYRA_VIDEO_ON_DATA_AUX_ANNOTATION_CAP_READY_NOTIFY channelID[%u], ret[%d]", 0u,
                    static_cast<int>(sent));
    }
}

void VideoDealCreateQueue(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    Record(g_created, header->ulParam2);
    ReplyIfSync(msg, 0u);
}

void VideoDealDestroyQueue(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    const uint32_t id = header->ulParam2;
    const uint32_t rc = VideoDestoryOneQueue(id);
    VM_TRACE_DEBUG("recv DestroyQueue msg, queueId[%#x] ret=%d", id, static_cast<int>(rc));
    if (rc != 0u) {
        VM_TRACE_DEBUG("DestroyQueue fail, queueId[%#x]", id);
    }
    ReplyIfSync(msg, rc);
}

void VideoRealTimeCalibrate(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    ReplyIfSync(msg, VyraVideoSetRealTimeCalibrate(header->ulParam1) != 0 ? 1u : 0u);
}

void VideoStopRealTimeCalibrate(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    ReplyIfSync(msg, VyraVideoStopCamRealTimeCalibrate() != 0 ? 1u : 0u);
}

void VideoDealSetDisplayMode(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    if (body == nullptr || bodyLen != kDisplayInfoLen) {
        VM_LOG_ERR("msgId[%u] dataLen[%d] error", static_cast<unsigned>(header->msgId), static_cast<int>(bodyLen));
        ReplyIfSync(msg, 2u);
        return;
    }
    VyraVideoOutDisplayInfo info;
    static_assert(sizeof info == kDisplayInfoLen, "display information on the wire");
    std::memcpy(&info, body, sizeof info);
    ReplyIfSync(msg, VideoServer::VyraVideoVoSetDisplayMode(&info));
}

void VideoDealViGetChr(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    VyraVideoViChrStatistics stat;
    std::memset(&stat, 0, sizeof stat);
    const uint32_t rc = VideoServer::VyraVideViGetChrStatistics(header->ulParam1, &stat);
    if (rc != 0u) {
        VM_TRACE_ERR("video VyraVideViGetChrStatistics failed");
    }
    Reply(msg, rc, &stat, sizeof stat);
}

void VideoDealSetPrivacyCoverState(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    VM_LOG_INFO("VideoDealSetPrivacyCoverState enter");
    uint32_t mode = 0u;
    uint32_t rc;
    if (ReadSetting("Video.Camera.PrivacyCoverMode", &mode) != 0) {
        VM_LOG_ERR("get innercam privacy cover mode err");
        rc = 1u;
    } else if (mode != 0u) {
        VM_LOG_ERR("get innercam privacy cover mode err");
        rc = 15u;
    } else if (VyraVideoVdmSetCamParamOne(0u, 0u, 27u, static_cast<int32_t>(header->ulParam1)) != 0) {
        VM_LOG_ERR("set innercam privacy cover state err");
        rc = 1u;
    } else {
        VM_LOG_INFO("set innercam privacy cover state[%u] success", header->ulParam1);
        rc = 0u;
    }
    ReplyIfSync(msg, rc);
}

void VideoAnnotationReadyNotify(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        return;
    }
    const auto channel = static_cast<uint32_t>(view->ulParam1);
    const uint32_t rc = SendAnnotationReady(channel);
    VM_LOG_INFO("VYRA_VIDEO_ON_DATA_AUX_ANNOTATION_CAP_READY_NOTIFY channelID[%u], ret[%d]", channel,
                static_cast<int>(rc));
}

void VideoBgResourceInitReadyNotify(const JBXV_S_MESSAGE *)
{
    VM_LOG_INFO("VideoBgResourceInitReadyNotify enter");
    JBXV_SetBgResourceReady(1u);
    const uint32_t payload = 0u;
    const uint32_t rc = VideoSendNotifyMsg(kCapabilityUpdate, 0u, 0u, &payload, sizeof payload);
    VM_LOG_INFO("VYRA_VIDEO_ON_VIDEO_CAPABILITY_UPDATE ret[%d]", static_cast<int>(rc));
}

void VideoHardEncodeCapReadyNotify(const JBXV_S_MESSAGE *)
{
    VM_LOG_INFO("VideoHardEncodeCapReadyNotify enter");
    __atomic_store_n(&g_hardEncReady, 1u, __ATOMIC_RELAXED);
    const uint32_t payload = 7u;
    const uint32_t rc = VideoSendNotifyMsg(kCapabilityUpdate, 0u, 0u, &payload, sizeof payload);
    VM_LOG_INFO("VYRA_VIDEO_ON_VIDEO_CAPABILITY_UPDATE ret[%d]", static_cast<int>(rc));
}

void JBXV_McDealDecDisplayAbnormalMsg(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        return;
    }
    const auto channel = static_cast<uint32_t>(view->ulParam1);
    VM_LOG_INFO("MAC display abnormal, channelId[%u]", channel);
    (void)VideoSendNotifyMsg(VYRA_VIDEO_ON_DECODE_DISPLAY_ERROR_NOTIFY, channel, 0u, nullptr, 0u);
}

// ---- Debug-shell commands -----------------------------------------------------------------------

namespace {

constexpr uint16_t kVioPreviewLimit = 0x402fu;
constexpr size_t kCamParamRecordLen = 1024u;  // room for the device manager's full record

void ShellSend(uint32_t client, uint32_t conn, const char *text)
{
    JBXV_DebugSendToClient(client, conn, text, static_cast<int32_t>(std::strlen(text)));
}

void ShellPrintf(uint32_t client, uint32_t conn, const char *format, ...) __attribute__((format(printf, 3, 4)));

void ShellPrintf(uint32_t client, uint32_t conn, const char *format, ...)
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

int GetCamParam(int32_t set, void *record)
{
    return g_misc.getCamParam != nullptr ? g_misc.getCamParam(set, record) : VyraVideoVdmGetCamParam(set, record);
}

}  // namespace

int JbxvGetCameraInfo(uint32_t argc, char **argv, uint32_t client, uint32_t conn)
{
    (void)argv;
    if (argc != 0u) {
        ShellSend(client, conn, "input error. example:\njbxv getCameraInfo\r\n");
        return 1;
    }
    struct Set {
        int32_t id;
        const char *title;
    };
    static const Set kSets[] = {{36, "[1] Setting CameraParam\r\n"},
                                {0, "[2] Current CameraParam\r\n"},
                                {100, "[3] Setting By VideoProxy CameraParam\r\n"}};
    ShellSend(client, conn,
              "\r\n------------------------------camera param info----------------------------------------\r\n");
    int rc = 0;
    for (const Set &set : kSets) {
        std::vector<uint8_t> record(kCamParamRecordLen, 0u);
        if (GetCamParam(set.id, record.data()) != 0) {
            VM_LOG_ERR("Video GetCamParam fail.");
            rc = 1;
            continue;
        }
        int32_t w[JBXV_CAM_PARAM_WORDS];
        std::memcpy(w, record.data(), sizeof w);
        ShellSend(client, conn, set.title);
        ShellSend(client, conn,
                  "autoFocus  exposure  whiteBalance  picture  noiseReduction  flipMirror  antiFlicker\r\n");
        ShellPrintf(client, conn, "%9d  %8d  %12d  %7d  %14d  %10d  %11d\r\n", w[0], w[1], w[2], w[3], w[4], w[5],
                    w[6]);
    }
    return rc;
}

bool JbxvSetPreviewLimitFlag(uint32_t argc, char **argv, uint32_t *flag)
{
    if (argc != 1u || argv == nullptr || argv[0] == nullptr) {
        VM_TRACE_ERR("input error, argc[%d]", static_cast<int>(argc));
        return false;
    }
    const char *text = argv[0];
    char *end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    // Decimal digits only: no sign, no blank, nothing after the number.
    const bool digits = text[0] >= '0' && text[0] <= '9';
    if (!digits || errno != 0 || end == text || *end != '\0' || value > 1ul) {
        // What was read of a number (0 when it does not start with a digit), capped to 32 bits.
        const unsigned long shown = !digits ? 0ul : (errno != 0 || value > 0xFFFFFFFFul ? 0xFFFFFFFFul : value);
        VM_TRACE_ERR("input error, stateFlag[%u]", static_cast<uint32_t>(shown));
        return false;
    }
    *flag = static_cast<uint32_t>(value);
    return true;
}

int JbxvSetPreviewLimitState(uint32_t argc, char **argv, uint32_t client, uint32_t conn)
{
    uint32_t flag = 0u;
    bool ok = JbxvSetPreviewLimitFlag(argc, argv, &flag);
    if (ok) {
        const TagJbxvSmsg m{0u, 0u, kVioPreviewLimit, 0u, flag, 0u};
        const int rc = g_misc.sendToVio != nullptr ? g_misc.sendToVio(&m)
                                                   : JBXV_SendMsgInSameCpu(TASKIDX_VCTL, TASKIDX_VIO, &m);
        if (rc != 0) {
            VM_LOG_ERR("Send msg fail! ret[%d]", rc);
            ok = false;
        }
    }
    if (!ok) {
        ShellSend(client, conn, "jbxv setPriviewLimitTo1080 failed\r\n");
        VM_LOG_ERR("Command executed failed: jbxv setPriviewLimitTo1080");
        return 1;
    }
    ShellPrintf(client, conn, "set priview resolution in conference limitFlag[%u] success, effective next time\r\n",
                flag);
    VM_LOG_INFO("Command executed successfully: jbxv setPriviewLimitTo1080 %u", flag);
    return 0;
}
