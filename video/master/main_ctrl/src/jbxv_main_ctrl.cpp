// The task VCTL: its start-up, its bus handler, the dispatch of north requests through the
// north table and of internal messages through the capture, system-control and conference
// tables, the reply of a synchronous request and the handling-time statistics.
#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "video_neighbours.h"
#include "vyra_os_thread.h"
#include "vyra_video_buffer.h"
#include "vyra_video_config.h"
#include "vyra_video_device_info.h"
#include "vyra_video_msg_record.h"
#include "vyra_video_service.h"
#include "vyra_video_timer.h"

namespace {

std::atomic<uint8_t> g_vctlReady{0u};
// How many times VCTL's entry has returned.
std::atomic<uint32_t> g_vctlEnded{0u};

std::mutex g_costLock;
JbxvNorthMsgCostStatInfo g_costStat{};
bool g_costStarted = false;

std::atomic<uint32_t (*)()> g_clock{nullptr};

std::atomic<JbxvMcDestroyBusFn> g_destroyBus{OsMsgDestroy};

// The start event of an O&M service names its process in a 16-byte field.
bool SenderIs(const TagMsgBlock *msg, const char *name)
{
    return std::memchr(msg->sendProcName, '\0', sizeof msg->sendProcName) != nullptr &&
           std::strcmp(msg->sendProcName, name) == 0;
}

void *PrivateLogThread(void *)
{
    (void)RunPrivateLogThread();
    return nullptr;
}

void *RegisterSshThread(void *)
{
    (void)RunRegisterSshThread();
    return nullptr;
}

void StartDetached(void *(*body)(void *))
{
    pthread_attr_t attr;
    pthread_t tid;
    int rc = pthread_attr_init(&attr);
    if (rc == 0) {
        (void)pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        rc = pthread_create(&tid, &attr, body, nullptr);
        (void)pthread_attr_destroy(&attr);
    }
    if (rc != 0) {
        VM_LOG_ERR("Create private log pthread failed:%#x!", static_cast<unsigned>(rc));
    }
}

void DealServiceStarted(const TagMsgBlock *msg)
{
    if (SenderIs(msg, "omlog")) {
        StartDetached(PrivateLogThread);
    } else if (SenderIs(msg, "omconfig")) {
        VideoVyraOmConfigInit();
    } else if (SenderIs(msg, "omssh")) {
        StartDetached(RegisterSshThread);
    }
}

bool IsNorthViewId(uint32_t id)
{
    if (id > VYRA_VIDEO_NORTH_MAX_ID) {
        return false;
    }
    if (id == 0u) {
        return true;
    }
    const VyraVideoNorthEntry *table = JbxvMcNorthTable();
    for (uint32_t i = 1u; i < VYRA_VIDEO_NORTH_TABLE_NUM; ++i) {
        if (table[i].msgId == id) {
            return true;
        }
    }
    return false;
}

bool RunFirst(const JbxvMsgEntry *table, uint32_t n, const JBXV_S_MESSAGE *view)
{
    for (uint32_t i = 0u; i < n; ++i) {
        if (table[i].msgId == view->usMsgID) {
            if (table[i].pHandler != nullptr) {
                table[i].pHandler(view);
            }
            return true;
        }
    }
    return false;
}

// The debug shell's ring of client requests; the often-polled ids stay out of it.
void RecordNorthHeader(const VyraVideoNorthMsgHeader *header)
{
    (void)JbxvNorthMsgRecord(header, kJbxvNorthRecordExcluded,
                             static_cast<uint32_t>(sizeof kJbxvNorthRecordExcluded / sizeof kJbxvNorthRecordExcluded[0]));
}

// True when a row of the table gives the id a handler that reads Param1 as a pool buffer.
bool Param1IsBuffer(const JbxvMsgEntry *table, uint32_t n, uint16_t id)
{
    for (uint32_t i = 0u; i < n; ++i) {
        if (table[i].msgId == id) {
            return table[i].param1 == JBXV_MSG_PARAM1_BUFFER;
        }
    }
    return false;
}

// True when the message brought a pool buffer: posted by a task of the service with one, or a
// slave's copy that the parse turned into one. Anything else carries plain values only.
bool CarriesBuffer(const TagMsgBlock *msg)
{
    if (msg->paramNum != 0u && msg->params[0] != 0u) {
        const uint32_t type = msg->params[VYRA_VIDEO_INLINE_BUFTYPE_WORD];
        return type > JBXV_BUFFER_NULL && type < JBXV_BUFFER_BUTT;
    }
    if (msg->data == nullptr || msg->dataLen < VYRA_VIDEO_WIRE_MSG_LEN) {
        return false;
    }
    VyraVideoWireMsg wire;
    std::memcpy(&wire, msg->data, sizeof wire);
    return wire.ulParam1 == VYRA_VIDEO_SLAVE_DATA_MARKER;
}

bool BufferMissing(const TagMsgBlock *msg, const JBXV_S_MESSAGE *view, bool takesBuffer)
{
    // A number in Param1 where a buffer belongs (the plain 16-byte record any sender on the bus
    // can post) is never read as an address nor handed to the buffer pools.
    if (!takesBuffer || view->ulParam1 == 0u || CarriesBuffer(msg)) {
        return false;
    }
    VM_LOG_ERR("msg[%#x] came without its buffer, dropped", static_cast<unsigned>(view->usMsgID));
    return true;
}

int DealInternal(TagMsgBlock *msg, JBXV_S_MESSAGE *view, uint32_t start)
{
    std::memset(view, 0, sizeof *view);
    if (ParseSimpleMsg(msg, view) != 0) {
        VM_TRACE_ERR("failed to parse or adapt message.");
        return 1;
    }
    const uint16_t id = view->usMsgID;
    const bool takesBuffer = Param1IsBuffer(JbxvMcCapTable(), VYRA_VIDEO_CAP_TABLE_NUM, id) ||
                             Param1IsBuffer(JbxvMcSysTable(), VYRA_VIDEO_SYS_TABLE_NUM, id) ||
                             Param1IsBuffer(JbxvMcConfTable(), VYRA_VIDEO_CONF_TABLE_NUM, id);
    if (BufferMissing(msg, view, takesBuffer)) {
        return 1;
    }
    if (view->usMsgID == 0x2003u || view->usMsgID == 0x2004u) {
        JBXV_BranchMsgCaptureCtrl(view);
    }
    JBXV_BranchMsgSystemCtrl(view);
    (void)RunFirst(JbxvMcConfTable(), VYRA_VIDEO_CONF_TABLE_NUM, view);
    uint32_t cost = static_cast<uint32_t>(JBXV_CalculateTimeDiff(JbxvMcNow(), start));
    if (cost >= VYRA_VIDEO_COST_WARN_MS) {
        VM_LOG_WARN("deal msg %u cost too much time[%u]", static_cast<unsigned>(view->usMsgID), cost);
    }
    JbxvNorthMsgCostStat(msg->msgId, cost);
    return 0;
}

}  // namespace

bool JbxvMcMouseBufferMissing(const TagMsgBlock *msg, const JBXV_S_MESSAGE *view)
{
    const bool takesBuffer = Param1IsBuffer(JbxvMcMouseTable(), VYRA_VIDEO_MOUSE_TABLE_NUM, view->usMsgID);
    return BufferMissing(msg, view, takesBuffer);
}

uint32_t JbxvMcNow()
{
    uint32_t (*clock)() = g_clock.load();
    return clock != nullptr ? clock() : JBXV_CLK_getltime();
}

void JbxvMcSeamSetClock(uint32_t (*clock)())
{
    g_clock.store(clock);
}

JbxvMcDestroyBusFn JbxvMcSeamSetDestroyBus(JbxvMcDestroyBusFn fn)
{
    return g_destroyBus.exchange(fn != nullptr ? fn : OsMsgDestroy);
}

uint32_t JbxvMcDestroyBus(const char *proc)
{
    return g_destroyBus.load()(proc);
}

uint32_t JbxvMcSeamTaskEnded()
{
    return g_vctlEnded.load();
}

uint8_t JBXV_GetVctlReadyFlag(void)
{
    return g_vctlReady.load();
}

int JBXV_MCTask(TASK_INFO *)
{
    (void)pthread_setname_np(pthread_self(), "VCTL_TASK");
    PrintVyraVideoInitTime("VCTL_Beg");
    JBXV_InitMsgQue();
    JbxvSetMsgQueInitOk();
    VyraVideoQueryIsExistInnerCamera();
    if (VyraVideoInfoInit(GetVideoConfigPath().c_str()) != 0u) {
        VM_LOG_ERR("init video info fail");
    }
    VM_TRACE_INFO("##### JBXV_MCTask enter========");
    (void)JbxvInitNorthMsgRecord();
    JBXV_InitMC();
    SetSmallLost();
    if (!IsSlaveAndNotCamera()) {
        (void)VyraVideoVdmInit(1u);
    }
    (void)VyraVideoOmConfigInit();
    VyraVideoMTUInit();
    VyraVideoGetCtrlIdNameMap();
    VyraVideoEncEnH264BpCifFmtInit();
    VyraVideoDecIFrameIntervalInit();
    if (IsOrrin3w()) {
        static const char *const kPublishers[] = {"omlog", "omconfig", "omssh", "ominspect"};
        OsMsgSubscribeInfo subs[4];
        std::memset(subs, 0, sizeof subs);
        for (size_t i = 0; i < 4u; ++i) {
            subs[i].eventId = OS_MSG_PROC_STARTRESULT;
            (void)std::snprintf(subs[i].pubProcName, sizeof subs[i].pubProcName, "%s", kPublishers[i]);
            (void)std::snprintf(subs[i].pubTaskName, sizeof subs[i].pubTaskName, "%s", kPublishers[i]);
            (void)std::snprintf(subs[i].subTaskName, sizeof subs[i].subTaskName, "%s", "VCTL");
        }
        uint32_t rc = OsMsgSubscribeEvent(subs, 4u);
        if (rc != 0u) {
            std::printf("OsMsgSubscribeEvent failed! ret = %d\n", static_cast<int>(rc));
        }
    }
    (void)VyraVideoSecSmallLostInit();
    (void)RegisterJbxvToVlinkFunc();
    VM_TRACE_INFO("Video Main control Task Init OK");
    VM_LOG_INFO("Video Main control Task Init OK");
    VyraVideoQueryExistSideTypeC();
    (void)VyraVideoAddInfo();
    VyraVideoSetTaskInitStatus("VCTL", 1u);
    PrintVyraVideoInitTime("VCTL_End");
    g_vctlReady.store(1u);
    (void)OsMsgTaskRoutineByName("VCTL");
    g_vctlReady.store(0u);
    VM_LOG_INFO("JBXV_MCTask after OsMsgTaskRoutine");
    VideoDeviceDeinit();
    // Notices kept for a client that never registered go with the loop that would have sent them.
    JbxvMcFreeResendList();
    JBXV_FreeAllBuffer();
    VM_TRACE_INFO("Video Main control Task exit");
    VM_LOG_INFO("Video Main control Task exit");
    g_vctlEnded.fetch_add(1u);
    return 0;
}

int JBXV_MCHandler(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        return 1;
    }
    if (msg->msgId == OS_MSG_PROC_STARTRESULT) {
        DealServiceStarted(msg);
        return 0;
    }
    uint32_t start = JbxvMcNow();
    JBXV_S_MESSAGE view;
    std::memset(&view, 0, sizeof view);
    if (ParseSimpleMsg(msg, &view) != 0) {
        VM_TRACE_ERR("failed to parse or adapt message.");
        std::memset(&view, 0, sizeof view);
    }
    if (!IsNorthViewId(view.usMsgID) || !UidPermissionCheck(msg)) {
        return DealInternal(msg, &view, start);
    }
    if (msg->dataLen < VYRA_VIDEO_MSG_HEAD_LEN || msg->data == nullptr) {
        return 1;
    }
    auto *header = static_cast<VyraVideoNorthMsgHeader *>(msg->data);
    RecordNorthHeader(header);
    VyraVideoCtrlBranchMsg(msg, header, static_cast<uint8_t *>(msg->data) + VYRA_VIDEO_MSG_HEAD_LEN,
                           msg->dataLen - VYRA_VIDEO_MSG_HEAD_LEN);
    uint32_t cost = static_cast<uint32_t>(JBXV_CalculateTimeDiff(JbxvMcNow(), start));
    JbxvNorthMsgCostStat(msg->msgId, cost);
    return 0;
}

void VyraVideoCtrlBranchMsg(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "inMsg");
        return;
    }
    if (header == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "jbxvMsg");
        return;
    }
    const VyraVideoNorthEntry *table = JbxvMcNorthTable();
    for (size_t i = 0; i < VYRA_VIDEO_NORTH_TABLE_NUM; ++i) {
        if (table[i].msgId != msg->msgId) {
            continue;
        }
        if (table[i].pHandler == nullptr) {
            VM_LOG_INFO("g_northMessageHandler[%zu].pHandler is nullptr", i);
            return;
        }
        table[i].pHandler(msg, header, body, bodyLen);
        return;
    }
}

void VideoSyncMsgResponse(TagMsgBlock *msg, const VyraVideoNorthMsgHeader *header, const void *data,
                          uint32_t dataLen)
{
    if (msg == nullptr || header == nullptr) {
        VM_TRACE_ERR("Response msg error");
        return;
    }
    if (data != nullptr && (dataLen == 0u || dataLen > VYRA_VIDEO_RESP_DATA_MAX)) {
        VM_TRACE_ERR("Response msg error, dataLen=%u", dataLen);
        return;
    }
    uint32_t len = data != nullptr ? dataLen : 0u;
    auto *buffer = static_cast<uint8_t *>(std::malloc(VYRA_VIDEO_MSG_HEAD_LEN + len));
    if (buffer == nullptr) {
        VM_TRACE_ERR("malloc failed, len=%d", static_cast<int>(VYRA_VIDEO_MSG_HEAD_LEN + len));
        VM_LOG_ERR("malloc failed, len=%d", static_cast<int>(VYRA_VIDEO_MSG_HEAD_LEN + len));
        return;
    }
    std::memcpy(buffer, header, VYRA_VIDEO_MSG_HEAD_LEN);
    if (len != 0u) {
        std::memcpy(buffer + VYRA_VIDEO_MSG_HEAD_LEN, data, len);
    }
    uint32_t rc = OsMsgSynSendResp(msg, buffer, VYRA_VIDEO_MSG_HEAD_LEN + len);
    if (rc != 0u) {
        VM_LOG_ERR("OsMsgSynSendResp return = %d", static_cast<int>(rc));
    }
    std::free(buffer);
    VM_TRACE_DEBUG("OsMsgSynSendResp msgId=%d result=%d, dataLen=%u", static_cast<int>(msg->msgId),
                   static_cast<int>(rc), len);
}

void JbxvMcReplyResult(TagMsgBlock *msg, uint32_t result)
{
    VyraVideoNorthMsgHeader reply;
    std::memset(&reply, 0, sizeof reply);
    reply.uwSubMsgID = static_cast<uint16_t>(result);
    VideoSyncMsgResponse(msg, &reply, nullptr, 0u);
}

bool JbxvMcNorthEnter(const char *func, TagMsgBlock *msg, const VyraVideoNorthMsgHeader *header, uint32_t bodyLen)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "inMsg");
        return false;
    }
    if (header == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "jbxvMsg");
        return false;
    }
    JBXV_Trace(JBXV_GetVideoTracLevel(), JBXV_TRACE_INFO, "JBXV", func, static_cast<uint32_t>(__LINE__),
               "[VIDEO DEAL] msgId[%u], submsg[%u], param1[%u], param2[%u], len[%u]",
               static_cast<unsigned>(header->msgId), static_cast<unsigned>(header->uwSubMsgID), header->ulParam1,
               header->ulParam2, bodyLen);
    return true;
}

void JBXV_BranchMsgCaptureCtrl(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    (void)RunFirst(JbxvMcCapTable(), VYRA_VIDEO_CAP_TABLE_NUM, view);
}

void JBXV_BranchMsgSystemCtrl(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    (void)RunFirst(JbxvMcSysTable(), VYRA_VIDEO_SYS_TABLE_NUM, view);
}

void JBXV_BranchMsgConfManage(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    (void)RunFirst(JbxvMcConfTable(), VYRA_VIDEO_CONF_TABLE_NUM, view);
}

void JBXV_BranchMsgDataAuxMouseCtrl(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    if (!RunFirst(JbxvMcMouseTable(), VYRA_VIDEO_MOUSE_TABLE_NUM, view)) {
        VM_TRACE_ERR("VMOUSE Recv Msg ERR!,MsgID = %u.", static_cast<unsigned>(view->usMsgID));
        VM_LOG_ERR("VMOUSE Recv Msg ERR!,MsgID = %u.", static_cast<unsigned>(view->usMsgID));
    }
}

void JbxvNorthMsgCostStat(uint32_t msgId, uint32_t cost)
{
    if (JBXV_GetForceStrmType() != 2u) {
        return;
    }
    static const uint32_t kUpper[VYRA_VIDEO_COST_BUCKET_NUM - 1u] = {5u, 99u, 199u, 299u, 399u, 499u};
    uint32_t now = JbxvMcNow();
    std::lock_guard<std::mutex> guard(g_costLock);
    if (!g_costStarted) {
        g_costStarted = true;
        g_costStat.lastLogTime = now;
    }
    ++g_costStat.total;
    uint32_t bucket = VYRA_VIDEO_COST_BUCKET_NUM - 1u;
    for (uint32_t i = 0u; i < VYRA_VIDEO_COST_BUCKET_NUM - 1u; ++i) {
        if (cost <= kUpper[i]) {
            bucket = i;
            break;
        }
    }
    ++g_costStat.buckets[bucket];
    if (cost >= VYRA_VIDEO_COST_LOG_MS ||
        JBXV_CalculateTimeDiff(now, g_costStat.lastLogTime) >= VYRA_VIDEO_COST_LOG_PERIOD_MS) {
        const uint32_t *b = g_costStat.buckets;
        VM_LOG_INFO("deal northmsg: all[%u] cost[%u %u %u %u %u %u %u] curMsgId[%u] ulDiff[%u]", g_costStat.total,
                    b[0], b[1], b[2], b[3], b[4], b[5], b[6], msgId, cost);
        g_costStat.lastLogTime = now;
    }
}

JbxvNorthMsgCostStatInfo JbxvMcSeamCostStat()
{
    std::lock_guard<std::mutex> guard(g_costLock);
    return g_costStat;
}

void JbxvMcSeamResetCostStat()
{
    std::lock_guard<std::mutex> guard(g_costLock);
    g_costStat = JbxvNorthMsgCostStatInfo{};
    g_costStarted = false;
}

// ---- Encoder stream requests ----------------------------------------------------------------

namespace {

constexpr uint32_t kEncParamLen = 72u;
constexpr uint32_t kFecParamLen = 8u;

static_assert(sizeof(VyraVideoEncParam) == kEncParamLen, "encoder parameters on the wire");
static_assert(sizeof(VyraVideoFecParam) == kFecParamLen, "FEC parameters on the wire");
static_assert(sizeof(VyraVideoEncStatus) == 28u, "encoder status on the wire");
static_assert(sizeof(VyraVideoEncChrStatistics) == 128u, "encoder statistics on the wire");

// A request answered with its result only, and only when it came synchronously.
void ReplyIfSync(TagMsgBlock *msg, uint32_t result)
{
    if (JbxvMcIsSync(msg)) {
        JbxvMcReplyResult(msg, result);
    }
}

// A reply of a result and its data, sent whatever the result.
void ReplyData(TagMsgBlock *msg, uint32_t result, const void *data, uint32_t len)
{
    VyraVideoNorthMsgHeader reply;
    std::memset(&reply, 0, sizeof reply);
    reply.uwSubMsgID = static_cast<uint16_t>(result);
    // An empty reply goes without data (the response refuses data of length 0).
    VideoSyncMsgResponse(msg, &reply, len != 0u ? data : nullptr, len);
}

// The stream-number requests without a body: the work method's result.
void StreamRequest(const char *func, TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, uint32_t bodyLen,
                   uint32_t (*method)(uint32_t))
{
    if (JbxvMcNorthEnter(func, msg, header, bodyLen)) {
        ReplyIfSync(msg, method(header->ulParam1));
    }
}

}  // namespace

void VideoDealEncoderCreate(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    uint32_t n = 0u;
    const uint32_t result = VideoServer::VyraVideoEncoderCreate(&n);
    ReplyData(msg, result, &n, sizeof n);
}

void VideoDealEncoderDelete(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    StreamRequest(__func__, msg, header, bodyLen, VideoServer::VyraVideoEncoderDelete);
}

void VideoDealEncoderSetParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    if (bodyLen != kEncParamLen) {
        // Not answered: the client's call runs into its time-out.
        VM_LOG_ERR("VideoDealEncoderSetParam dataLen=%u, requiredLen=%zu", bodyLen,
                   static_cast<size_t>(kEncParamLen));
        return;
    }
    VyraVideoEncParam param;
    const VyraVideoEncParam *p = nullptr;
    if (body != nullptr) {
        std::memcpy(&param, body, sizeof param);
        p = &param;
    }
    ReplyIfSync(msg, VideoServer::VyraVideoEncoderSetParam(header->ulParam1, p));
}

void VideoDealEncoderSetQueHandle(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        ReplyIfSync(msg, VideoServer::VyraVideoEncoderSetQueHandle(header->ulParam1, header->ulParam2));
    }
}

void VideoDealEncoderGetParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    VyraVideoEncParam param;
    std::memset(&param, 0, sizeof param);
    const uint32_t result = VideoServer::VyraVideoEncoderGetParam(header->ulParam1, &param);
    ReplyData(msg, result, &param, sizeof param);
}

void VideoDealEncoderStart(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    StreamRequest(__func__, msg, header, bodyLen, VideoServer::VyraVideoEncoderStart);
}

void VideoDealEncoderStop(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    StreamRequest(__func__, msg, header, bodyLen, VideoServer::VyraVideoEncoderStop);
}

void VideoDealEncoderSetFecParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    if (bodyLen != kFecParamLen) {
        VM_LOG_ERR("VideoDealEncoderSetFecParam dataLen=%u, requiredLen=%zu", bodyLen,
                   static_cast<size_t>(kFecParamLen));
        return;
    }
    VyraVideoFecParam fec;
    const VyraVideoFecParam *p = nullptr;
    if (body != nullptr) {
        std::memcpy(&fec, body, sizeof fec);
        p = &fec;
    }
    ReplyIfSync(msg, VideoServer::VyraVideoEncoderSetFecParam(header->ulParam1, p));
}

void VideoDealEncoderGetStatus(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    VyraVideoEncStatus status;
    std::memset(&status, 0, sizeof status);
    const uint32_t result = VideoServer::VyraVideoEncoderGetStatus(header->ulParam1, &status);
    ReplyData(msg, result, &status, sizeof status);
}

void VideoDealEncoderGetStatusInfos(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    // A request without a body has none to fill: refused and not answered.
    void *entries = bodyLen != 0u ? body : nullptr;
    const uint32_t result = VideoServer::VyraVideoEncoderGetStatusInfos(header->ulParam1, entries, bodyLen);
    if (entries == nullptr && result == 2u) {
        return;
    }
    ReplyData(msg, result, entries, entries != nullptr ? bodyLen : 0u);
}

void VideoDealEncoderGetChrStatistics(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    VyraVideoEncChrStatistics chr;
    std::memset(&chr, 0, sizeof chr);
    const uint32_t result = VideoServer::VyraVideoEncoderGetChrStatistics(header->ulParam1, &chr);
    ReplyData(msg, result, &chr, sizeof chr);
}

void VideoDealEncoderForceKeyFrame(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    StreamRequest(__func__, msg, header, bodyLen, VideoServer::VyraVideoEncoderForceKeyFrame);
}

void VideoDealEncoderModifyFrameRate(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    // The stream travels in the sub id here; answered whatever the request's kind.
    const uint32_t result = VideoServer::VyraVideoEncoderModifyFrameRate(header->uwSubMsgID, header->ulParam1);
    ReplyData(msg, result, nullptr, 0u);
}

void VideoDealEncoderSetParamEx(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    if (body == nullptr || bodyLen != sizeof(VyraVideoEncParamEx)) {
        VM_LOG_ERR("VideoDealEncoderSetParamEx dataLen=%u, requiredLen=%zu", bodyLen, sizeof(VyraVideoEncParamEx));
        return;
    }
    VyraVideoEncParamEx ex;
    std::memcpy(&ex, body, sizeof ex);
    const uint32_t result = VideoServer::VyraVideoEncoderSetParamEx(header->ulParam1, &ex);
    VM_TRACE_INFO("VideoDealEncoderSetParamEx ret=%d", static_cast<int>(result));
    ReplyIfSync(msg, result);
}

void VideoDealEncoderGetParamEx(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    VyraVideoEncParamEx ex;
    std::memset(&ex, 0, sizeof ex);
    const uint32_t result = VideoServer::VyraVideoEncoderGetParamEx(header->ulParam1, &ex);
    if (result != 0u) {
        VM_LOG_ERR("video VyraVideoEncoderGetParamEx failed");
    }
    ReplyData(msg, result, &ex, sizeof ex);
}

void JBXV_McDealEncRealSizeMsg(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    JBXV_RecordMsg(view, 1u);
    VideoEncSlot *slot = VideoEncSlotOf(view->usSubMsgID);
    if (slot == nullptr) {
        VM_TRACE_ERR("encStmNo[%u] out of range", static_cast<uint32_t>(view->usSubMsgID));
        return;
    }
    slot->realWidth = static_cast<uint32_t>(view->ulParam1);
    slot->realHeight = view->ulParam2;
}
