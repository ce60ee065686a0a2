/*
 * Turns function calls into messages to the media process and brings its notifications back to one
 * registered callback. A request function packs its arguments into a body and passes it to Send,
 * directly or through Call, CallWord or CallPair; Send looks up the message id and either posts
 * the message or waits for an answer. Initialize has to come first for notifications to arrive,
 * since it stores the callback and starts the client task that receives them. The callback and the
 * started flag are the only state kept here; streams, users and queues are known just by the
 * numbers passed in.
 */
#include "mediaprocess_client.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "rtp_log.h"
#include "rtp_wipe.h"
#include "vyra_os_msg.h"

namespace rtp_mp {
namespace {

const char *const kUnit = "MediaProcessClient";
const char kClientTask[] = "MediaProCliTsk";
constexpr uint32_t kClientTaskDepth = 1024;

// Atomic because Initialize stores it on the caller's thread while the client task may be loading
// it.
std::atomic<EventCallback> g_callback{nullptr};

// Fills the header of a request to the media process task. The body is not copied: msg.data points
// at the caller's memory, so that memory must stay valid until the send call has returned.
void Address(TagMsgBlock &msg, uint32_t id, uint32_t type, const void *body, uint32_t len)
{
    std::memset(&msg, 0, sizeof(msg));
    msg.msgType = type;
    msg.msgId = id;
    static_assert(sizeof(MEDIAPROCESS_PROC_NAME) <= OS_MSG_NAME_LEN && sizeof(MEDIAPROCESS_TASK_NAME) <= OS_MSG_NAME_LEN,
                  "names fit the header");
    std::memcpy(msg.recvProcName, MEDIAPROCESS_PROC_NAME, sizeof(MEDIAPROCESS_PROC_NAME));
    std::memcpy(msg.recvTaskName, MEDIAPROCESS_TASK_NAME, sizeof(MEDIAPROCESS_TASK_NAME));
    msg.dataLen = len;
    msg.data = const_cast<void *>(body);
}

// Sends one request as the id's table entry says. A waiting request succeeds only with an
// answer of exactly replyLen bytes, copied to reply; 0 when sent (and answered), else 1.
uint32_t Send(uint32_t id, const void *body, uint32_t len, void *reply = nullptr, uint32_t replyLen = 0)
{
    // The table decides both the header type and whether to wait, so an id without an entry cannot
    // be sent.
    const MediaProcessMsgInfo *info = MediaProcessMsgInfoOf(id);
    if (info == nullptr) {
        return 1;
    }
    TagMsgBlock msg;
    Address(msg, id, info->headerType, body, len);
    if (info->waitsReply == 0) {
        // On this path no answer is read and reply stays untouched, so 0 means only that the
        // message was accepted for sending.
        const uint32_t sent = OsMsgAsynSend(&msg);
        if (sent != OS_MSG_OK) {
            RTP_LOG(ERROR, "MediaProcessSend", kUnit, "send %#x failed:%#x", id, sent);
        }
        return sent == OS_MSG_OK ? 0u : 1u;
    }
    TagMsgBlock *answer = nullptr;
    const uint32_t sent = OsMsgSynSend(&msg, &answer, MEDIAPROCESS_SYNC_TIMEOUT_MS);
    uint32_t ret = 1;
    // The length must match exactly: Call expects 4 bytes, so an answer of 8 counts as a failure
    // even though a result word could be read from it.
    if (sent == OS_MSG_OK && answer != nullptr && answer->dataLen == replyLen && answer->data != nullptr) {
        if (reply != nullptr) {
            std::memcpy(reply, answer->data, replyLen);
        }
        ret = 0;
    } else {
        RTP_LOG(ERROR, "MediaProcessSend", kUnit, "request %#x failed:%#x, answer %u bytes", id, sent,
                answer != nullptr ? answer->dataLen : 0u);
    }
    // An answer of the wrong size is released here too, and only after the copy above, because
    // reply is filled from its memory.
    if (answer != nullptr) {
        (void)OsMsgSynRespFree(answer);
    }
    return ret;
}

// A request whose answer is one result word.
uint32_t Call(uint32_t id, const void *body, uint32_t len)
{
    // A failed request yields 1, which callers cannot tell from a result of 1 sent by the media
    // process.
    uint32_t result = 1;
    return Send(id, body, len, &result, sizeof(result)) == 0 ? result : 1u;
}

uint32_t CallWord(uint32_t id, uint32_t word)
{
    return Call(id, &word, sizeof(word));
}

uint32_t CallPair(uint32_t id, uint32_t a, uint32_t b)
{
    const uint32_t body[2] = {a, b};
    return Call(id, body, sizeof(body));
}

// Runs on the client task for each message it receives; anything but a notification event is
// ignored.
int ClientHandler(TagMsgBlock *msg)
{
    if (msg == nullptr || msg->msgId != MEDIAPROCESS_NOTIFY_EVENT) {
        return 0;
    }
    return HandleNotification(msg->data, msg->dataLen);
}

// The client task, registered once for the process and subscribed to the notifications.
bool StartClientTask()
{
    static std::mutex lock;
    static bool started = false;
    // Held through the whole start, so two threads calling Initialize together cannot both
    // register the task.
    std::lock_guard<std::mutex> guard(lock);
    if (started) {
        return true;
    }
    const uint32_t reg = OsMsgRegTask(kClientTask, kClientTaskDepth, ClientHandler);
    if (reg != OS_MSG_OK) {
        RTP_LOG(ERROR, "MediaProcessInitialize", kUnit, "reg task %s failed:%#x", kClientTask, reg);
        // The started flag is still false here, so a later Initialize tries the registration
        // again.
        return false;
    }
    // The message loop occupies its own thread, detached because nothing here ever joins it; the
    // callback therefore runs on this thread, not on the one that called Initialize.
    std::thread([] { (void)OsMsgTaskRoutineByName(kClientTask); }).detach();
    OsMsgSubscribeInfo sub;
    std::memset(&sub, 0, sizeof(sub));
    sub.eventId = MEDIAPROCESS_NOTIFY_EVENT;
    std::memcpy(sub.pubProcName, MEDIAPROCESS_PROC_NAME, sizeof(MEDIAPROCESS_PROC_NAME));
    std::memcpy(sub.pubTaskName, MEDIAPROCESS_TASK_NAME, sizeof(MEDIAPROCESS_TASK_NAME));
    std::memcpy(sub.subTaskName, kClientTask, sizeof(kClientTask));
    const uint32_t subscribed = OsMsgSubscribeEvent(&sub, 1);
    if (subscribed != OS_MSG_OK) {
        RTP_LOG(ERROR, "MediaProcessInitialize", kUnit, "subscribe failed:%#x", subscribed);
    }
    started = true;
    return true;
}

} // namespace

// Accepts a record whose data part is cut short, but not one that ends before the data begins,
// since the type and stream number would then be incomplete.
int HandleNotification(const void *data, uint32_t length)
{
    if (data == nullptr || length < offsetof(MediaProcessNotifyMsg, data)) {
        return 0;
    }
    MediaProcessNotifyMsg record;
    // Zeroed first so that the callback reads zeros, not stack contents, behind a short record; a
    // longer one is cut to the record size.
    std::memset(&record, 0, sizeof(record));
    std::memcpy(&record, data, length < sizeof(record) ? length : sizeof(record));
    // Loaded once, so the pointer tested is the pointer called even if Initialize replaces it in
    // between.
    EventCallback callback = g_callback.load();
    if (callback != nullptr) {
        callback(record.type, record.strmNo, record.data);
    }
    return 0;
}

// Can be called again: the new callback replaces the old one while the client task keeps running.
// A null callback is accepted and drops notifications.
uint32_t Initialize(uint32_t, const char *queueServerName, EventCallback callback)
{
    if (queueServerName == nullptr) {
        return 1;
    }
    // Stored before the task starts so that the first notification already finds it. The name
    // check comes earlier, so a null name leaves the previous callback in place.
    g_callback.store(callback);
    if (!StartClientTask()) {
        return 1;
    }
    char name[MEDIAPROCESS_INIT_NAME_LEN] = {};
    // The array starts zeroed and its last byte is never written, so a name that is too long is
    // cut but still terminated. The full array is sent whatever the name's length.
    std::strncpy(name, queueServerName, sizeof(name) - 1);
    // Only the first byte of the four-byte answer is the result.
    uint8_t reply[4] = {1, 0, 0, 0};
    return Send(MEDIAPROCESS_MSG_INITIALIZE, name, sizeof(name), reply, sizeof(reply)) == 0 ? reply[0] : 1u;
}

// The answer is a result word followed by the handle, which is handed out only when the result is
// 0; otherwise the caller's variable keeps its value.
uint32_t InitUser(uint32_t userId, uint32_t *handle)
{
    uint32_t reply[2] = {1, 0};
    if (Send(MEDIAPROCESS_MSG_INIT_USER, &userId, sizeof(userId), reply, sizeof(reply)) != 0) {
        return 1;
    }
    if (reply[0] == 0 && handle != nullptr) {
        *handle = reply[1];
    }
    return reply[0];
}

uint32_t DeInitStrmUser(uint32_t handle)
{
    return CallWord(MEDIAPROCESS_MSG_DEINIT_USER, handle);
}

uint32_t AddStrmToUser(uint32_t handle, uint32_t strmNo)
{
    return CallPair(MEDIAPROCESS_MSG_ADD_STRM, handle, strmNo);
}

// The body is zeroed first so that bytes outside the three assigned fields do not carry stack
// contents.
uint32_t BindStrmToQueue(uint32_t strmNo, uint32_t queueId, uint8_t flag)
{
    MediaProcessBindQueueBody body;
    std::memset(&body, 0, sizeof(body));
    body.strmNo = strmNo;
    body.queueId = queueId;
    body.queueFlag = flag;
    return Call(MEDIAPROCESS_MSG_BIND_QUEUE, &body, sizeof(body));
}

uint32_t DelStrm(uint32_t strmNo)
{
    return CallWord(MEDIAPROCESS_MSG_DEL_STRM, strmNo);
}

// No reply buffer is passed, so the return value reports on the sending alone and carries no
// result from the media process. DisableStrm works the same way.
uint32_t EnableStrm(uint32_t strmNo)
{
    return Send(MEDIAPROCESS_MSG_ENABLE_STRM, &strmNo, sizeof(strmNo));
}

uint32_t DisableStrm(uint32_t strmNo)
{
    return Send(MEDIAPROCESS_MSG_DISABLE_STRM, &strmNo, sizeof(strmNo));
}

// Taking the queues as a reference to an array of four makes the compiler reject any other count,
// which the fixed-size copy below relies on.
uint32_t EnableSocketBypass(uint32_t strmNo, uint8_t on, const uint32_t (&queues)[4])
{
    MediaProcessSocketBypassBody body;
    std::memset(&body, 0, sizeof(body));
    body.strmNo = strmNo;
    body.enable = on;
    std::memcpy(body.queueId, queues, sizeof(body.queueId));
    return Call(MEDIAPROCESS_MSG_SOCKET_BYPASS, &body, sizeof(body));
}

// Works in both directions: param is sent, then overwritten with the set in the answer, even when
// the returned result is not 0. If the request itself fails, param is unchanged.
uint32_t ConfigParameter(uint32_t strmNo, MediaProcessChannelParam *param)
{
    if (param == nullptr) {
        return 1;
    }
    MediaProcessConfigParamBody body;
    body.strmNo = strmNo;
    body.param = *param;
    MediaProcessConfigParamReply reply;
    if (Send(MEDIAPROCESS_MSG_CONFIG_PARAM, &body, sizeof(body), &reply, sizeof(reply)) != 0) {
        return 1;
    }
    *param = reply.param;
    return reply.result;
}

// Consumes the key material: the caller's param is wiped whether or not the send succeeded, so a
// retry has to fill it again.
uint32_t ConfigEncrypt(uint32_t strmNo, MediaProcessEncryptParam *param)
{
    if (param == nullptr) {
        return 1;
    }
    MediaProcessEncryptBody body;
    body.strmNo = strmNo;
    body.param = *param;
    const uint32_t ret = Send(MEDIAPROCESS_MSG_CONFIG_ENCRYPT, &body, sizeof(body));
    // Both copies are wiped only after Send returns, because the message points straight at body.
    RtpWipeBytes(&body, sizeof(body));
    RtpWipeBytes(param, sizeof(*param));
    return ret;
}

uint32_t ConfigKeepAlive(uint32_t strmNo, const MediaProcessKeepAliveParam *param)
{
    if (param == nullptr) {
        return 1;
    }
    MediaProcessKeepAliveBody body;
    body.strmNo = strmNo;
    body.param = *param;
    return Call(MEDIAPROCESS_MSG_KEEP_ALIVE, &body, sizeof(body));
}

// Unlike most calls here, a null out or a failed request returns 0, not 1, and out is then left
// alone. The result word arrives in the field named strmNo.
uint32_t GetStatistics(uint32_t strmNo, RtpMpStatistics *out)
{
    RtpMpStatisticInfo reply; // {result, statistics}
    if (out == nullptr || Send(MEDIAPROCESS_MSG_GET_STATISTICS, &strmNo, sizeof(strmNo), &reply, sizeof(reply)) != 0) {
        return 0;
    }
    *out = reply.stats;
    return reply.strmNo;
}

// Each entry's strmNo is input and the whole array is output: on an answer of the right size all
// entries are overwritten, whatever the result word says.
uint32_t GetStatisticInfos(uint32_t count, RtpMpStatisticInfo *infos)
{
    if (infos == nullptr || count == 0 || count > MEDIAPROCESS_STAT_STREAMS_MAX) {
        RTP_LOG(ERROR, "VyraMediaProcessGetStatisticInfos", kUnit, "stream count %u is over maxNum", count);
        return 1;
    }
    // The body is the count followed by the stream numbers, so 3 streams make 4 words, or 16
    // bytes.
    std::vector<uint32_t> body(count + 1);
    body[0] = count;
    for (uint32_t i = 0; i < count; ++i) {
        body[i + 1] = infos[i].strmNo;
    }
    // The entries start 8 bytes into the answer; only the first 4 of those bytes are read, as the
    // result.
    std::vector<uint8_t> reply(8 + count * sizeof(RtpMpStatisticInfo));
    if (Send(MEDIAPROCESS_MSG_GET_STATISTIC_INFOS, body.data(), static_cast<uint32_t>(body.size() * 4), reply.data(),
             static_cast<uint32_t>(reply.size())) != 0) {
        return 1;
    }
    uint32_t result = 0;
    std::memcpy(&result, reply.data(), 4);
    std::memcpy(infos, reply.data() + 8, count * sizeof(RtpMpStatisticInfo));
    return result;
}

// Returns 0 on failure, as GetStatistics does.
uint32_t GetChrStatic(uint32_t strmNo, RtpMpChrStatistics *out)
{
    // A byte buffer keeps the statistics directly behind the 4-byte result; a struct could gain
    // padding between them and no longer match the expected answer length.
    uint8_t reply[4 + sizeof(RtpMpChrStatistics)];
    if (out == nullptr || Send(MEDIAPROCESS_MSG_GET_CHR, &strmNo, sizeof(strmNo), reply, sizeof(reply)) != 0) {
        return 0;
    }
    uint32_t result = 0;
    std::memcpy(&result, reply, 4);
    std::memcpy(out, reply + 4, sizeof(*out));
    return result;
}

uint32_t SendFlowIndication(uint32_t strmNo, uint32_t bitRate)
{
    return CallPair(MEDIAPROCESS_MSG_FLOW_INDICATION, strmNo, bitRate);
}

uint32_t SendFlowRequest(uint32_t strmNo, uint32_t bitRate)
{
    return CallPair(MEDIAPROCESS_MSG_FLOW_REQUEST, strmNo, bitRate);
}

uint32_t FirRequest(uint32_t strmNo)
{
    return CallWord(MEDIAPROCESS_MSG_FIR_REQUEST, strmNo);
}

uint32_t PliFeedBack(uint32_t strmNo)
{
    return CallWord(MEDIAPROCESS_MSG_PLI_FEEDBACK, strmNo);
}

uint32_t SendMultiFlowRequest(uint32_t strmNo, const MediaProcessMultiFlowInfo *info)
{
    if (info == nullptr) {
        return 1;
    }
    MediaProcessMultiFlowBody body;
    body.strmNo = strmNo;
    body.info = *info;
    return Call(MEDIAPROCESS_MSG_MULTI_FLOW_REQUEST, &body, sizeof(body));
}

uint32_t AttachAppCtrlQueue(uint32_t strmNo, uint32_t queueId)
{
    return CallPair(MEDIAPROCESS_MSG_APP_CTRL_QUEUE, strmNo, queueId);
}

// Queue id 0 means that no queue was created: it is still written to queueId, but the return value
// is then 1.
uint32_t BuffCreateQueue(uint32_t, uint32_t *queueId, uint32_t count)
{
    uint32_t id = 0;
    if (queueId == nullptr || Send(MEDIAPROCESS_MSG_CREATE_QUEUE, &count, sizeof(count), &id, sizeof(id)) != 0) {
        return 1;
    }
    *queueId = id;
    return id == 0 ? 1u : 0u;
}

uint32_t BuffFreeQueue(uint32_t queueId)
{
    return CallWord(MEDIAPROCESS_MSG_FREE_QUEUE, queueId);
}

// The handle travels in the body's userId field.
uint32_t SetUserParam(uint32_t handle, const MediaProcessUserParam *param)
{
    if (param == nullptr) {
        return 1;
    }
    MediaProcessUserParamBody body;
    std::memset(&body, 0, sizeof(body));
    body.userId = handle;
    body.param = *param;
    return Call(MEDIAPROCESS_MSG_USER_PARAM, &body, sizeof(body));
}

uint32_t SetExternalJitter(uint32_t strmNo, const MediaProcessExternalJitter *jitter)
{
    if (jitter == nullptr) {
        return 1;
    }
    MediaProcessExternalJitterBody body;
    body.strmNo = strmNo;
    body.jitter = *jitter;
    return Send(MEDIAPROCESS_MSG_EXTERNAL_JITTER, &body, sizeof(body));
}

uint32_t SetLogThreshold(uint32_t lineId, uint32_t loss, uint32_t jitter, uint32_t delay)
{
    MediaProcessLogThresholdBody body;
    body.lineId = lineId;
    body.threshold.lossPercent = loss;
    body.threshold.jitterMs = jitter;
    body.threshold.delayMs = delay;
    return Send(MEDIAPROCESS_MSG_LOG_THRESHOLD, &body, sizeof(body));
}

// The text goes out behind its own length, without needing a terminator: 5 bytes of data become a
// 9-byte body.
uint32_t MsgDispatch(const char *data, uint32_t length)
{
    if (data == nullptr) {
        return 1;
    }
    std::vector<uint8_t> body(4 + static_cast<size_t>(length));
    std::memcpy(body.data(), &length, 4);
    std::memcpy(body.data() + 4, data, length);
    return Send(MEDIAPROCESS_MSG_DISPATCH, body.data(), static_cast<uint32_t>(body.size()));
}

// The answer's address is copied out even when its result is not 0, so callers must check the
// return value before using it. The same record may serve as in and out, since out is written only
// after the request has finished.
uint32_t RequestLocalAddress(const MediaProcessAddr *in, MediaProcessAddr *out)
{
    MediaProcessLocalAddrReply reply;
    if (in == nullptr || out == nullptr ||
        Send(MEDIAPROCESS_MSG_REQUEST_LOCAL_ADDR, in, sizeof(*in), &reply, sizeof(reply)) != 0) {
        return 1;
    }
    *out = reply.addr;
    return reply.result;
}

uint32_t FreeLocalAddress(const MediaProcessAddr *address)
{
    return address == nullptr ? 1u : Call(MEDIAPROCESS_MSG_FREE_LOCAL_ADDR, address, sizeof(*address));
}

} // namespace rtp_mp
