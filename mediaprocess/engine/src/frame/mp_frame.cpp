// The media-process service frame: the request task "MediaProcTask" with its handler table and
// the check every request passes, the stream task's thread entry, the engine start, and the
// callbacks through which the engine reports to its clients.
#include "mp_frame.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <strings.h>
#include <unistd.h>

#include "rtp_pool.h"
#include "stream/strm_model.h"
#include "stream/strm_task.h"
#include "vyra_hid_link.h"
#include "vyra_mediaprocess_protocol.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_om_keym_client.h"
#include "vyra_om_log_client.h"
#include "vyra_os_msg.h"
#include "vyra_os_timer.h"

#define FRAME_LOG(level, ...) MediaProLog((level), "MediaProcServer", __FILE__, __LINE__, __VA_ARGS__)
#define FRAME_ERR(...) FRAME_LOG(MEDIAPRO_LOG_ERROR, __VA_ARGS__)
#define FRAME_INFO(...) FRAME_LOG(MEDIAPRO_LOG_INFO, __VA_ARGS__)

namespace {

constexpr uint32_t kTaskDepth = 1024;
constexpr int32_t kTimerPriority = 95;

typedef int (*FrameHandler)(TagMsgBlock *msg);

// The one-second waits of the task starts, a seam so tests need not sleep through them.
void RealWait()
{
    (void)sleep(1);
}
std::atomic<void (*)()> g_wait{RealWait};

void WaitOneSecond()
{
    g_wait.load(std::memory_order_acquire)();
}

// The check every request handler starts with: 0 passed, else the failed step's code.
uint32_t CheckMessage(const TagMsgBlock *msg, uint32_t id)
{
    if (msg == nullptr) {
        FRAME_ERR("check binder failed:%d, func:%u!", 1, id);
        return 1;
    }
    if (CheckProcName(msg->recvProcName, MEDIAPROCESS_PROC_NAME) == 0) {
        FRAME_ERR("procName:%s, need:%s!", msg->recvProcName, MEDIAPROCESS_PROC_NAME);
        FRAME_ERR("check binder failed:%d, func:%u!", 4, id);
        return 4;
    }
    if (msg->data == nullptr || msg->dataLen == 0) {
        FRAME_ERR("check binder failed:%d, func:%u!", 2, id);
        return 2;
    }
    if (std::strncmp(msg->recvTaskName, MEDIAPROCESS_TASK_NAME, sizeof(msg->recvTaskName)) != 0) {
        char received[OS_MSG_NAME_LEN + 1] = {};
        std::memcpy(received, msg->recvTaskName, OS_MSG_NAME_LEN);
        FRAME_ERR("check task:%s failed, recv:%s!", MEDIAPROCESS_TASK_NAME, received);
        return 3;
    }
    const MediaProcessMsgInfo *info = MediaProcessMsgInfoOf(id);
    uint32_t need = info != nullptr ? info->bodyBase : 0;
    if (info != nullptr && info->bodyPerItem != 0 && msg->dataLen >= 4) {
        uint32_t n = 0;
        std::memcpy(&n, msg->data, sizeof(n));
        const uint64_t total = static_cast<uint64_t>(info->bodyBase) + static_cast<uint64_t>(n) * info->bodyPerItem;
        need = total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
    }
    if (msg->dataLen < need) {
        FRAME_ERR("check binder failed:%d, func:%u!", 2, id);
        return 2;
    }
    return 0;
}

uint32_t Word(const TagMsgBlock *msg)
{
    uint32_t value = 0;
    std::memcpy(&value, msg->data, sizeof(value));
    return value;
}

int Reply(TagMsgBlock *msg, const void *data, uint32_t len)
{
    const uint32_t ret = OsMsgSynSendResp(msg, data, len);
    if (ret != OS_MSG_OK) {
        FRAME_ERR("resp send failed:%#x!", ret);
        return 1;
    }
    return 0;
}

int ReplyWord(TagMsgBlock *msg, uint32_t result)
{
    if (result != 0) {
        FRAME_ERR("func call failed:%#x!", result);
    }
    return Reply(msg, &result, sizeof(result));
}

int HandleInitUser(TagMsgBlock *msg)
{
    if (CheckMessage(msg, MEDIAPROCESS_MSG_INIT_USER) != 0) {
        FRAME_ERR("check failed!");
        return 1;
    }
    uint32_t reply[2] = {0, 0};
    reply[0] = MediaProcessInitUser(Word(msg), &reply[1]);
    FRAME_INFO("Handle init user:%#x msg ret %#x!", reply[1], reply[0]);
    return Reply(msg, reply, sizeof(reply));
}

int HandleDeInitUser(TagMsgBlock *msg)
{
    if (CheckMessage(msg, MEDIAPROCESS_MSG_DEINIT_USER) != 0) {
        FRAME_ERR("msg check failed!");
        return 1;
    }
    return ReplyWord(msg, MediaProcessDeInitStrmUser(Word(msg)));
}

int HandleAddStrm(TagMsgBlock *msg)
{
    if (CheckMessage(msg, MEDIAPROCESS_MSG_ADD_STRM) != 0) {
        FRAME_ERR("msg check failed!");
        return 1;
    }
    uint32_t body[2];
    std::memcpy(body, msg->data, sizeof(body));
    return ReplyWord(msg, MediaProcessAddStrmToUser(body[0], body[1]));
}

int HandleBindQueue(TagMsgBlock *msg)
{
    if (CheckMessage(msg, MEDIAPROCESS_MSG_BIND_QUEUE) != 0) {
        FRAME_ERR("msg check failed!");
        return 1;
    }
    MediaProcessBindQueueBody body;
    std::memcpy(&body, msg->data, sizeof(body));
    return ReplyWord(msg, MediaProcessBindStrmToQueue(body.strmNo, body.queueId, body.queueFlag));
}

int HandleDelStrm(TagMsgBlock *msg)
{
    if (CheckMessage(msg, MEDIAPROCESS_MSG_DEL_STRM) != 0) {
        FRAME_ERR("msg check failed!");
        return 1;
    }
    return ReplyWord(msg, MediaProcessDelStrm(Word(msg)));
}

int HandleEnableStrm(TagMsgBlock *msg)
{
    if (CheckMessage(msg, MEDIAPROCESS_MSG_ENABLE_STRM) != 0) {
        FRAME_ERR("msg check failed!");
        return 1;
    }
    const uint32_t ret = MediaProcessEnableStrm(Word(msg));
    if (ret != 0) {
        FRAME_ERR("func call failed:%#x!", ret);
        return 1;
    }
    return 0;
}

int HandleDisableStrm(TagMsgBlock *msg)
{
    if (CheckMessage(msg, MEDIAPROCESS_MSG_DISABLE_STRM) != 0) {
        FRAME_ERR("msg check failed!");
        return 1;
    }
    const uint32_t ret = MediaProcessDisableStrm(Word(msg));
    if (ret != 0) {
        FRAME_ERR("func call failed:%#x!", ret);
        return 1;
    }
    return 0;
}

int HandleConfigParam(TagMsgBlock *msg)
{
    if (CheckMessage(msg, MEDIAPROCESS_MSG_CONFIG_PARAM) != 0) {
        FRAME_ERR("msg check failed!");
        return 1;
    }
    MediaProcessConfigParamBody body;
    std::memcpy(&body, msg->data, sizeof(body));
    MediaProcessConfigParamReply reply;
    std::memset(&reply, 0, sizeof(reply));
    reply.result = MediaProcessConfigParameter(body.strmNo, &body.param);
    std::memcpy(&reply.param, &body.param, sizeof(reply.param));
    if (reply.result != 0) {
        FRAME_ERR("func call failed:%#x!", reply.result);
    }
    return Reply(msg, &reply, sizeof(reply));
}

int HandleConfigEncrypt(TagMsgBlock *msg)
{
    if (CheckMessage(msg, MEDIAPROCESS_MSG_CONFIG_ENCRYPT) != 0) {
        FRAME_ERR("msg check failed!");
        if (msg != nullptr && msg->data != nullptr) {
            explicit_bzero(msg->data, msg->dataLen);
        }
        return 1;
    }
    // Key material: the bus frees its copy unwiped, so it is wiped here, like the local one.
    MediaProcessEncryptBody body;
    std::memcpy(&body, msg->data, sizeof(body));
    explicit_bzero(msg->data, msg->dataLen);
    const uint32_t ret = MediaProcessConfigEncrypt(body.strmNo, &body.param);
    explicit_bzero(&body, sizeof(body));
    if (ret != 0) {
        FRAME_ERR("func call failed:%#x!", ret);
        return 1;
    }
    return 0;
}

// The requests answered by the word of one engine call on the body's two words.
int HandleTwoWords(TagMsgBlock *msg)
{
    if (CheckMessage(msg, msg != nullptr ? msg->msgId : 0u) != 0) {
        FRAME_ERR("msg check failed!");
        return 1;
    }
    uint32_t body[2] = {0, 0};
    std::memcpy(body, msg->data, msg->dataLen >= sizeof(body) ? sizeof(body) : sizeof(body[0]));
    uint32_t ret = 1;
    switch (msg->msgId) {
    case MEDIAPROCESS_MSG_FLOW_INDICATION:
        ret = MediaProcessSendFlowIndication(body[0], body[1]);
        break;
    case MEDIAPROCESS_MSG_FLOW_REQUEST:
        ret = MediaProcessSendFlowRequest(body[0], body[1]);
        break;
    case MEDIAPROCESS_MSG_FIR_REQUEST:
        ret = MediaProcessFirRequest(body[0]);
        break;
    case MEDIAPROCESS_MSG_PLI_FEEDBACK:
        ret = MediaProcessPliFeedBack(body[0]);
        break;
    case MEDIAPROCESS_MSG_APP_CTRL_QUEUE:
        ret = MediaProcessSendAppCtrlData(body[0], body[1]);
        break;
    default:
        break;
    }
    return ReplyWord(msg, ret);
}

int HandleStatistics(TagMsgBlock *msg)
{
    if (CheckMessage(msg, msg != nullptr ? msg->msgId : 0u) != 0) {
        FRAME_ERR("msg check failed!");
        return 1;
    }
    uint8_t reply[4 + MEDIAPROCESS_CHR_LEN] = {};
    uint32_t result = 0;
    uint32_t len = 0;
    if (msg->msgId == MEDIAPROCESS_MSG_GET_STATISTICS) {
        result = MediaProcessGetStatistics(Word(msg), reply + 4);
        len = 4 + MEDIAPROCESS_STATISTICS_LEN;
    } else {
        result = MediaProcessGetChrStatics(Word(msg), reply + 4);
        len = 4 + MEDIAPROCESS_CHR_LEN;
    }
    std::memcpy(reply, &result, sizeof(result));
    return Reply(msg, reply, len);
}

int HandleStatisticInfos(TagMsgBlock *msg)
{
    if (CheckMessage(msg, MEDIAPROCESS_MSG_GET_STATISTIC_INFOS) != 0) {
        FRAME_ERR("msg check failed!");
        return 1;
    }
    const uint32_t n = Word(msg);
    if (n > MEDIAPROCESS_STAT_STREAMS_MAX) {
        FRAME_ERR("count %u is over max num", n);
        return 1;
    }
    constexpr uint32_t kEntry = 4 + MEDIAPROCESS_STATISTICS_LEN;
    uint8_t reply[8 + kEntry * MEDIAPROCESS_STAT_STREAMS_MAX] = {};
    uint32_t anyFailed = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t strmNo = 0;
        std::memcpy(&strmNo, static_cast<const uint8_t *>(msg->data) + 4 + 4 * i, sizeof(strmNo));
        uint8_t *entry = reply + 8 + kEntry * i;
        if (MediaProcessGetStatistics(strmNo, entry + 4) != 0) {
            anyFailed = 1; // the entry keeps 0 for its stream number
            continue;
        }
        std::memcpy(entry, &strmNo, sizeof(strmNo));
    }
    std::memcpy(reply, &anyFailed, sizeof(anyFailed));
    std::memcpy(reply + 4, &n, sizeof(n));
    return Reply(msg, reply, 8 + kEntry * n);
}

int HandleUserParam(TagMsgBlock *msg)
{
    if (CheckMessage(msg, MEDIAPROCESS_MSG_USER_PARAM) != 0) {
        FRAME_ERR("msg check failed!");
        return msg != nullptr ? ReplyWord(msg, 1) : 1;
    }
    MediaProcessUserParamBody body;
    std::memcpy(&body, msg->data, sizeof(body));
    return ReplyWord(msg, MediaProcessConfigUserParam(body.userId, &body.param));
}

int HandleExternalJitter(TagMsgBlock *msg)
{
    if (CheckMessage(msg, MEDIAPROCESS_MSG_EXTERNAL_JITTER) != 0) {
        FRAME_ERR("msg check failed!");
        return 1;
    }
    MediaProcessExternalJitterBody body;
    std::memcpy(&body, msg->data, sizeof(body));
    return MediaProcessConfigExternalJitterParam(body.strmNo, &body.jitter) != 0 ? 1 : 0;
}

int HandleLogThreshold(TagMsgBlock *msg)
{
    if (CheckMessage(msg, MEDIAPROCESS_MSG_LOG_THRESHOLD) != 0) {
        FRAME_ERR("msg check failed!");
        return 1;
    }
    MediaProcessLogThresholdBody body;
    std::memcpy(&body, msg->data, sizeof(body));
    return MediaProcessSetLogPrintThreshold(body.lineId, &body.threshold) != 0 ? 1 : 0;
}

int HandleInitialize(TagMsgBlock *msg)
{
    if (CheckMessage(msg, MEDIAPROCESS_MSG_INITIALIZE) != 0) {
        FRAME_ERR("msg check failed!");
        return 1;
    }
    char name[MEDIAPROCESS_INIT_NAME_LEN];
    const uint32_t n = msg->dataLen < sizeof(name) ? msg->dataLen : static_cast<uint32_t>(sizeof(name));
    std::memcpy(name, msg->data, n);
    name[sizeof(name) - 1] = '\0';
    if (n < sizeof(name)) {
        name[n] = '\0';
    }
    const int attach = RtpPoolAttachServer(name);
    if (attach != 0) {
        FRAME_ERR("init buf queue failed:%#x!", static_cast<uint32_t>(attach));
        return ReplyWord(msg, 1);
    }
    const uint32_t ret = MediaProcessInitialize(ServerCallback, MediaProcessStatusCallback, 0);
    if (ret != 0) {
        FRAME_ERR("process initialize failed! ret %d", static_cast<int>(ret));
        return ReplyWord(msg, 1);
    }
    return ReplyWord(msg, 0);
}

int HandleKeepAlive(TagMsgBlock *msg)
{
    if (CheckMessage(msg, MEDIAPROCESS_MSG_KEEP_ALIVE) != 0) {
        FRAME_ERR("msg check failed!");
        return msg != nullptr ? ReplyWord(msg, 1) : 1;
    }
    MediaProcessKeepAliveBody body;
    std::memcpy(&body, msg->data, sizeof(body));
    const uint32_t ret = MediaProcessConfigKeepAlive(body.strmNo, &body.param);
    char from[OS_MSG_NAME_LEN];
    std::memcpy(from, msg->sendProcName, sizeof(from));
    from[sizeof(from) - 1] = '\0';
    FRAME_INFO("Mediaprcess recv keep alive, from:%s.", from);
    return ReplyWord(msg, ret);
}

int HandleMultiFlowRequest(TagMsgBlock *msg)
{
    if (CheckMessage(msg, MEDIAPROCESS_MSG_MULTI_FLOW_REQUEST) != 0) {
        FRAME_ERR("msg check failed!");
        return msg != nullptr ? ReplyWord(msg, 1) : 1;
    }
    auto *body = static_cast<MediaProcessMultiFlowBody *>(std::malloc(sizeof(MediaProcessMultiFlowBody)));
    if (body == nullptr) {
        return ReplyWord(msg, 1);
    }
    std::memcpy(body, msg->data, sizeof(*body));
    const uint32_t ret = MediaProcessSendMultiFlowRequest(body->strmNo, &body->info);
    std::free(body);
    return ReplyWord(msg, ret);
}

int HandleSocketBypass(TagMsgBlock *msg)
{
    if (CheckMessage(msg, MEDIAPROCESS_MSG_SOCKET_BYPASS) != 0) {
        FRAME_ERR("msg check failed!");
        return msg != nullptr ? ReplyWord(msg, 1) : 1;
    }
    MediaProcessSocketBypassBody body;
    std::memcpy(&body, msg->data, sizeof(body));
    return ReplyWord(msg, MediaProcessEnableSocketBypass(body.strmNo, body.enable, body.queueId));
}

int HandleFreeQueue(TagMsgBlock *msg)
{
    if (CheckMessage(msg, MEDIAPROCESS_MSG_FREE_QUEUE) != 0 || msg->dataLen != sizeof(uint32_t)) {
        FRAME_ERR("msg check failed!");
        return 1;
    }
    StrmFreeQueue(Word(msg));
    return ReplyWord(msg, 0);
}

int HandleCreateQueue(TagMsgBlock *msg)
{
    if (CheckMessage(msg, MEDIAPROCESS_MSG_CREATE_QUEUE) != 0 || msg->dataLen != sizeof(uint32_t)) {
        FRAME_ERR("msg check failed! size %u", msg != nullptr ? msg->dataLen : 0u);
        return 1;
    }
    const uint32_t count = Word(msg);
    RtpPoolCreate(count);
    const uint32_t id = RtpPoolGetId();
    FRAME_INFO("Mediaprcess init buff %#x size %u", id, count);
    return Reply(msg, &id, sizeof(id));
}

int HandleRequestLocalAddr(TagMsgBlock *msg)
{
    if (CheckMessage(msg, MEDIAPROCESS_MSG_REQUEST_LOCAL_ADDR) != 0) {
        FRAME_ERR("msg check failed!");
        return 1;
    }
    MediaProcessAddr in;
    std::memcpy(&in, msg->data, sizeof(in));
    MediaProcessLocalAddrReply reply;
    std::memset(&reply, 0, sizeof(reply));
    reply.result = MediaProcessRequsetLocalAddr(&in, &reply.addr);
    if (reply.result != 0) {
        std::memset(&reply.addr, 0, sizeof(reply.addr));
    }
    return Reply(msg, &reply, sizeof(reply));
}

int HandleFreeLocalAddr(TagMsgBlock *msg)
{
    if (CheckMessage(msg, MEDIAPROCESS_MSG_FREE_LOCAL_ADDR) != 0) {
        FRAME_ERR("msg check failed!");
        return 1;
    }
    MediaProcessAddr addr;
    std::memcpy(&addr, msg->data, sizeof(addr));
    return ReplyWord(msg, MediaProcessFreeLocalAddr(&addr));
}

int HandlePostedFunction(TagMsgBlock *msg)
{
    FRAME_INFO("MediaProcMsgBroadcastHandler start");
    if (msg == nullptr || msg->data == nullptr || msg->dataLen < sizeof(uint32_t)) {
        FRAME_ERR("msg->data is NULL!");
        return 1;
    }
    StrmAsyncFuncProc(Word(msg));
    return 0;
}

// ---- USB HID link ----

// {u32 length; bytes} to the key; no reply, the handler returns the link's result.
int HandleHidDispatch(TagMsgBlock *msg)
{
    if (CheckMessage(msg, MEDIAPROCESS_MSG_DISPATCH) != 0) {
        FRAME_ERR("msg check failed!");
        return 1;
    }
    return static_cast<int>(MediaProcessDispatchMsg(static_cast<const uint8_t *>(msg->data) + 4, Word(msg)));
}

int HandleHidStatus(TagMsgBlock *msg)
{
    if (CheckMessage(msg, MEDIAPROCESS_MSG_HID_STATUS) != 0) {
        FRAME_ERR("msg check failed!");
        return 1;
    }
    return static_cast<int>(MediaProcessHidSwitchStatusMsg(msg->data));
}

uint32_t OmSshExit(const char *)
{
    FRAME_INFO("Om ssh crash exit!");
    return 0;
}
uint32_t OmLogExit(const char *)
{
    return MediaProcessOmLogExit();
}
uint32_t OmKeymExit(const char *)
{
    FRAME_INFO("Om Keym crash exit!");
    return 0;
}
uint32_t McExit(const char *)
{
    return MediaProcessMcExit();
}
uint32_t McInit(const char *)
{
    return MediaProcessMcInit();
}

// What a peer service's end (0x200003) and restart (0x200002) set off; a null action does
// nothing (the debug shell's restart waits for its commands to be part of the engine).
struct PeerAction {
    const char *proc;
    uint32_t (*onExit)(const char *);
    uint32_t (*onStart)(const char *);
};
const PeerAction kPeerActions[] = {
    {"omssh", OmSshExit, nullptr},
    {"omlog", OmLogExit, MediaProcessOmLogInit},
    {"keym", OmKeymExit, MediaProcessOmKeymInit},
    {"RedarOdeDivOra", McExit, McInit},
};

int HandlePeerEvent(TagMsgBlock *msg)
{
    uint32_t result = 0;
    for (const PeerAction &peer : kPeerActions) {
        if (std::strncmp(msg->sendProcName, peer.proc, sizeof(msg->sendProcName)) != 0) {
            continue;
        }
        uint32_t (*action)(const char *) = msg->msgId == MEDIAPROCESS_MSG_PROC_EXIT ? peer.onExit : peer.onStart;
        if (action != nullptr) {
            result = action(MEDIAPROCESS_PROC_NAME);
        }
        break;
    }
    if (msg->msgType == 1) {
        return Reply(msg, &result, sizeof(result));
    }
    return 0;
}

// Requests whose operations are part of the engine so far; the other ids of the protocol are
// ignored like unknown ids until theirs are.
const struct {
    uint32_t id;
    FrameHandler handler;
} kHandlers[] = {
    {MEDIAPROCESS_MSG_PROC_EXIT, HandlePeerEvent},
    {MEDIAPROCESS_MSG_PROC_START, HandlePeerEvent},
    {MEDIAPROCESS_MSG_INIT_USER, HandleInitUser},
    {MEDIAPROCESS_MSG_DEINIT_USER, HandleDeInitUser},
    {MEDIAPROCESS_MSG_ADD_STRM, HandleAddStrm},
    {MEDIAPROCESS_MSG_BIND_QUEUE, HandleBindQueue},
    {MEDIAPROCESS_MSG_DEL_STRM, HandleDelStrm},
    {MEDIAPROCESS_MSG_ENABLE_STRM, HandleEnableStrm},
    {MEDIAPROCESS_MSG_DISABLE_STRM, HandleDisableStrm},
    {MEDIAPROCESS_MSG_CONFIG_PARAM, HandleConfigParam},
    {MEDIAPROCESS_MSG_CONFIG_ENCRYPT, HandleConfigEncrypt},
    {MEDIAPROCESS_MSG_GET_STATISTICS, HandleStatistics},
    {MEDIAPROCESS_MSG_GET_STATISTIC_INFOS, HandleStatisticInfos},
    {MEDIAPROCESS_MSG_FLOW_INDICATION, HandleTwoWords},
    {MEDIAPROCESS_MSG_FLOW_REQUEST, HandleTwoWords},
    {MEDIAPROCESS_MSG_FIR_REQUEST, HandleTwoWords},
    {MEDIAPROCESS_MSG_PLI_FEEDBACK, HandleTwoWords},
    {MEDIAPROCESS_MSG_APP_CTRL_QUEUE, HandleTwoWords},
    {MEDIAPROCESS_MSG_INITIALIZE, HandleInitialize},
    {MEDIAPROCESS_MSG_KEEP_ALIVE, HandleKeepAlive},
    {MEDIAPROCESS_MSG_SOCKET_BYPASS, HandleSocketBypass},
    {MEDIAPROCESS_MSG_MULTI_FLOW_REQUEST, HandleMultiFlowRequest},
    {MEDIAPROCESS_MSG_FREE_QUEUE, HandleFreeQueue},
    {MEDIAPROCESS_MSG_CREATE_QUEUE, HandleCreateQueue},
    {MEDIAPROCESS_MSG_USER_PARAM, HandleUserParam},
    {MEDIAPROCESS_MSG_EXTERNAL_JITTER, HandleExternalJitter},
    {MEDIAPROCESS_MSG_LOG_THRESHOLD, HandleLogThreshold},
    {MEDIAPROCESS_MSG_POSTED_FUNC, HandlePostedFunction},
    {MEDIAPROCESS_MSG_GET_CHR, HandleStatistics},
    {MEDIAPROCESS_MSG_REQUEST_LOCAL_ADDR, HandleRequestLocalAddr},
    {MEDIAPROCESS_MSG_FREE_LOCAL_ADDR, HandleFreeLocalAddr},
    {MEDIAPROCESS_MSG_DISPATCH, HandleHidDispatch},
    {MEDIAPROCESS_MSG_HID_STATUS, HandleHidStatus},
};

void BroadcastToClient(uint32_t, void *data, uint32_t len)
{
    OsMsgBroadcastInfo event;
    std::memset(&event, 0, sizeof(event));
    std::snprintf(event.srcTaskName, sizeof(event.srcTaskName), "%s", MEDIAPROCESS_TASK_NAME);
    event.eventId = MEDIAPROCESS_NOTIFY_EVENT;
    event.dataLen = static_cast<int32_t>(len);
    event.data = data;
    const uint32_t ret = OsMsgBroadcastEvent(&event, 1);
    if (ret != OS_MSG_OK) {
        uint32_t type = 0;
        uint32_t strmNo = 0;
        if (len >= 8) {
            std::memcpy(&type, data, 4);
            std::memcpy(&strmNo, static_cast<uint8_t *>(data) + 4, 4);
        }
        FRAME_ERR("broad cast event failed!ret = %x, event[%d] strm[%#x]", ret, static_cast<int>(type), strmNo);
        return;
    }
    FRAME_INFO("broad cast event succeed");
}

} // namespace

void MediaProcessSetWaitForTest(void (*wait)())
{
    g_wait.store(wait != nullptr ? wait : RealWait, std::memory_order_release);
}

uint32_t MediaProcessCheckMessageForTest(const TagMsgBlock *msg, uint32_t id)
{
    return CheckMessage(msg, id);
}

extern "C" {

uint32_t MediaProcessInitialize(MediaProcessEventCallback callback, MediaProcessHidStatusCallback hidCallback,
                                uint32_t reserved)
{
    (void)reserved;
    if (STRM_TaskRun(reinterpret_cast<StrmEventCallback>(callback), hidCallback) != 0) {
        FRAME_ERR("Stream task run failed!");
        return 1;
    }
    FRAME_INFO("MediaProcess initialize succeed!");
    return 0;
}

uint32_t MediaProcessInitUser(uint32_t appId, uint32_t *userId)
{
    return StreamInitStrmUser(appId, userId);
}

uint32_t MediaProcessDeInitStrmUser(uint32_t userId)
{
    return StreamDeInitStrmUser(userId);
}

uint32_t MediaSrvInitTimer(void)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, 16);
    sigaddset(&set, 18);
    (void)pthread_sigmask(SIG_BLOCK, &set, nullptr);
    const int32_t ret = OsTmrManagerInit(0, 10000, kTimerPriority);
    return ret == 0 ? 0u : 1u;
}

int MediaProcessMsgHandler(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        FRAME_ERR("msg is null!");
        return 1;
    }
    for (const auto &entry : kHandlers) {
        if (entry.id == msg->msgId && entry.handler(msg) != 0) {
            FRAME_ERR("server handler:%#x failed!", msg->msgId);
            return 1;
        }
    }
    return 0;
}

void *MediaProcessMsgTask(void *arg)
{
    (void)arg;
    if (MediaProIsMultiProcess() != 0) {
        WaitOneSecond();
    }
    const uint32_t ret = OsMsgRegTask(MEDIAPROCESS_TASK_NAME, kTaskDepth, MediaProcessMsgHandler);
    if (ret != OS_MSG_OK) {
        FRAME_ERR("reg task failed:%#x!", ret);
        return nullptr;
    }
    FRAME_INFO("reg msg task:%s succeed!", MEDIAPROCESS_TASK_NAME);
    (void)OsMsgTaskRoutineByName(MEDIAPROCESS_TASK_NAME);
    return nullptr;
}

void *MediaProcessStreamTask(void *arg)
{
    (void)arg;
    // Anything posted to the stream task before it registers fails at once.
    WaitOneSecond();
    WaitOneSecond();
    const uint32_t ret = OsMsgRegTask(MEDIAPROCESS_RTP_TASK_NAME, kTaskDepth, STRM_MsgHandle);
    if (ret != OS_MSG_OK) {
        FRAME_ERR("reg task:%s failed:%#x.!", MEDIAPROCESS_RTP_TASK_NAME, ret);
        return nullptr;
    }
    FRAME_INFO("reg stream task:%s succeed!", MEDIAPROCESS_RTP_TASK_NAME);
    HidSetStreamTaskResult(1);
    (void)OsMsgTaskRoutineByName(MEDIAPROCESS_RTP_TASK_NAME);
    return nullptr;
}

void ServerCallback(uint32_t type, uint32_t strmNo, void *data)
{
    FRAME_INFO("ServerCallback eventId[%d] ulStrmNo[%u]", static_cast<int>(type), strmNo);
    MediaProcessNotifyMsg record;
    std::memset(&record, 0, sizeof(record));
    record.type = type;
    record.strmNo = strmNo;
    // Each type carries its own amount: only that much is read behind the pointer, and types
    // 3 and 4 pass a value in its place.
    const uintptr_t value = reinterpret_cast<uintptr_t>(data);
    switch (type) {
    case 0:
    case 1:
        if (data != nullptr) {
            std::memcpy(record.data, data, sizeof(record.data));
        }
        break;
    case 3:
        record.value = static_cast<uint32_t>(value);
        break;
    case 4:
        record.payloadType = static_cast<uint8_t>(value);
        break;
    case 5:
        if (data != nullptr) {
            std::memcpy(&record.value, data, sizeof(record.value));
        }
        break;
    case 6:
        if (data != nullptr) {
            std::memcpy(record.fecParam, data, sizeof(record.fecParam));
        }
        break;
    case 7:
        if (data != nullptr) {
            std::memcpy(record.hid, data, sizeof(record.hid));
        }
        break;
    default:
        break;
    }
    const uint32_t ret =
        StrmAsyncOsMsgFunction(BroadcastToClient, 0, &record, sizeof(record), MEDIAPROCESS_MSG_POSTED_FUNC);
    if (ret != 0) {
        FRAME_ERR("StrmAsyncOsMsgFunction failed ret %#x!", ret);
    }
}

void MediaProcessStatusCallback(uint8_t status)
{
    FRAME_INFO("status:%d.", static_cast<int>(status));
    (void)StrmAsyncMsgToMain(MEDIAPROCESS_MSG_HID_STATUS, &status, sizeof(status));
}

uint32_t MediaProcessMcInit(void)
{
    FRAME_INFO("MediaControl crash init!");
    return 0;
}

uint32_t MediaProcessMcExit(void)
{
    StrmReleaseRequestedAddrs();
    StrmCleanAllResource();
    RtpPoolDetachServer();
    FRAME_INFO("MediaControl crash exit!");
    return 0;
}

uint32_t MediaProcessOmLogInit(const char *procName)
{
    FRAME_INFO("Om log crash init!");
    return MediaProLogInit(procName, "MediaProServer.log") == 0 ? 0u : 1u;
}

uint32_t MediaProcessOmLogExit(void)
{
    FRAME_INFO("Om log crash exit!");
    (void)VyraOmLogClientUnInit();
    return 0;
}

uint32_t MediaProcessOmKeymInit(const char *procName)
{
    const int32_t ret = static_cast<int32_t>(VyraOmKeymInit(procName));
    if (ret != 0) {
        FRAME_ERR("VyraOmKeymInit fail %d", ret);
        return 1;
    }
    FRAME_INFO("Om Keym Init succeed!");
    return 0;
}

} // extern "C"
