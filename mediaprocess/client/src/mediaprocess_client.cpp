// The media-process client: every control call is one bus request to "MediaProcTask" built
// from the protocol's id table (header type, reply size), the engine's notifications arrive on
// the client task "MediaProCliTsk", and the packet calls go straight into the engine library.
// The library keeps no stream state: only the callback and whether its task is registered.
//
// The toolkit (vyra_mediaprocess_toolkit.h) is linked into this library whole and exported
// from it.
#include "vyra_mediaprocess_client.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <strings.h>

#include "mediaprocess_client_internal.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_om_log_client.h"
#include "vyra_os_mem.h"
#include "vyra_os_msg.h"
#include "vyra_os_queue.h"
#include "vyra_os_thread.h"

namespace {

constexpr uint16_t kStormLogType = 3;
// The length passed with this name is sizeof minus one, 24 characters without the terminating
// zero, and it is cast to uint8_t, so a longer name must stay within 255.
constexpr char kLogSource[] = "vyra_mediaprocess_client";
constexpr uint32_t kClientTaskDepth = 1024;
// The only two sender uids whose notifications the handler accepts when MediaProIsExternal()
// returns 0.
constexpr uint32_t kUidRoot = 0;
constexpr uint32_t kUidSystem = 1000;

// These five are the process-wide state of the client. They are atomics because API callers, the
// client task's thread and the tests may touch them at the same time. The release stores of the
// function pointers pair with acquire loads at their use, and a null tap or timeout means normal
// behaviour.
std::atomic<MediaProcessClientLogTap> g_tap{nullptr};
std::atomic<MediaProcessClientTimeout> g_timeout{nullptr};
std::atomic<uint32_t> g_failAllocs{0};
std::atomic<MediaProcessNotifyCallback> g_callback{nullptr};
// True from a successful registration until the next StartClientTask clears it. It decides whether
// an old task has to be unregistered first.
std::atomic<bool> g_taskRegistered{false};

// The attribute makes the compiler check the arguments from the fourth on against the format in
// the third, so a wrong specifier in a CLI_ERR or CLI_INFO call shows at build time.
__attribute__((format(printf, 3, 4))) void ClientLog(uint8_t level, uint32_t line, const char *format, ...)
{
    // The line is formatted once, here, and cut to fit this buffer; both the test tap and the log
    // client get the same finished text.
    char text[MEDIAPRO_LOG_LINE_LEN];
    va_list args;
    va_start(args, format);
    (void)std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    MediaProcessClientLogTap tap = g_tap.load(std::memory_order_acquire);
    if (tap != nullptr) {
        tap(level, text);
    }
    // The finished text goes in as an argument of "%s", never as the format, so a percent sign
    // that came in through a message is not interpreted a second time.
    VyraOmLogStormLogRecord(level, kStormLogType, kLogSource, static_cast<uint8_t>(sizeof(kLogSource) - 1u), line,
                            "%s", text);
}

// Macros rather than functions, so that __LINE__ is the line of the call and not one inside
// ClientLog.
#define CLI_ERR(...) ClientLog(MEDIAPRO_LOG_ERROR, __LINE__, __VA_ARGS__)
#define CLI_INFO(...) ClientLog(MEDIAPRO_LOG_INFO, __LINE__, __VA_ARGS__)

// The override is called for each synchronous request and gets the normal wait. For example, a
// hook that returns 200 turns the 3000 ms wait into 200 ms; without a hook ms comes back
// unchanged.
uint32_t Timeout(uint32_t ms)
{
    MediaProcessClientTimeout timeout = g_timeout.load(std::memory_order_acquire);
    return timeout != nullptr ? timeout(ms) : ms;
}

// Every block of this file comes from here, request bodies and reply buffers as well as headers,
// so a pending test failure is used up by whichever allocation comes first. The caller passes its
// own line for the memory monitor. Callers must check for null and release with Free, which uses
// the same memory type.
void *Alloc(size_t size, uint32_t line)
{
    uint32_t pending = g_failAllocs.load();
    while (pending != 0) {
        // Takes one failure off the counter atomically. If another thread changed it first,
        // pending is reloaded and the loop tries again, so no failure is counted twice and the
        // counter cannot run below 0. With 1 pending, one allocation fails and the next succeeds.
        if (g_failAllocs.compare_exchange_weak(pending, pending - 1)) {
            return nullptr;
        }
    }
    return OsMemMallocSetCharMon(size, OS_MEM_TYPE_DYN, 0u, 0u, line, __FILE__);
}

void Free(void *block, uint32_t line)
{
    if (block != nullptr) {
        (void)OSMemTypeFreeMon(block, OS_MEM_TYPE_DYN, 0u, line, __FILE__);
    }
}

// A request header addressed to "MediaProcTask" with the id's header type; null (logged) when
// it cannot be allocated.
TagMsgBlock *NewRequest(uint32_t id, void *body, uint32_t len)
{
    auto *msg = static_cast<TagMsgBlock *>(Alloc(sizeof(TagMsgBlock), __LINE__));
    if (msg == nullptr) {
        CLI_ERR("malloc failed!");
        CLI_ERR("new msg failed:%#x!", id);
        return nullptr;
    }
    // Fields not set below reach the bus as zero rather than as leftover heap contents.
    std::memset(msg, 0, sizeof(*msg));
    const MediaProcessMsgInfo *info = MediaProcessMsgInfoOf(id);
    // An id that is missing from the protocol table still gets a header, with the asynchronous
    // type. A new synchronous request therefore needs its table entry too.
    msg->msgType = info != nullptr ? info->headerType : OS_MSG_TYPE_ASYN;
    msg->msgId = id;
    (void)std::snprintf(msg->recvProcName, sizeof(msg->recvProcName), "%s", MEDIAPROCESS_PROC_NAME);
    (void)std::snprintf(msg->recvTaskName, sizeof(msg->recvTaskName), "%s", MEDIAPROCESS_TASK_NAME);
    // The header only borrows the body. Sync and Post free the header alone; the body stays with
    // the caller, which may have it on its stack, and must live until the send has returned.
    msg->data = body;
    msg->dataLen = len;
    return msg;
}

// How a reply's length is checked.
enum class ReplyLen { kExact, kAtLeast };

// A synchronous request: 0 with the reply's first replyLen bytes in reply (its first word is
// the call's result), or 1 when it could not be sent or its reply is missing or wrongly sized.
uint32_t Sync(uint32_t id, void *body, uint32_t len, void *reply, uint32_t replyLen, ReplyLen check = ReplyLen::kExact)
{
    // Sync allocates, sends, checks, copies and frees in this one call. The reply buffer is
    // written only when 0 is returned, so callers can preset it or leave it alone on failure.
    TagMsgBlock *msg = NewRequest(id, body, len);
    if (msg == nullptr) {
        return 1;
    }
    TagMsgBlock *resp = nullptr;
    const uint32_t ret = OsMsgSynSend(msg, &resp, Timeout(MEDIAPROCESS_SYNC_TIMEOUT_MS));
    uint32_t result = 1;
    // The checks run in this order because each relies on the one before: the reply is looked at
    // only after a successful send, and its length only once it is known to carry data. Whichever
    // check fails, the result stays 1.
    if (ret != OS_MSG_OK) {
        CLI_ERR("send failed:%#x!", ret);
    } else if (resp == nullptr || resp->data == nullptr || resp->dataLen == 0) {
        CLI_ERR("rcv data is null!");
    } else if (check == ReplyLen::kExact ? resp->dataLen != replyLen : resp->dataLen < replyLen) {
        CLI_ERR("len:%d, need:%d failed!", static_cast<int>(resp->dataLen), static_cast<int>(replyLen));
    } else {
        // Copies replyLen bytes even when kAtLeast let a longer reply through. With a need of 4, a
        // reply of 8 bytes yields its first word under kAtLeast and is refused under kExact.
        std::memcpy(reply, resp->data, replyLen);
        result = 0;
    }
    // The response is released on every path that produced one, a wrongly sized reply included.
    // The copy above must come first, since resp->data belongs to the response.
    if (resp != nullptr) {
        (void)OsMsgSynRespFree(resp);
    }
    Free(msg, __LINE__);
    return result;
}

// A request answered by one result word: that word, or 1.
uint32_t SyncWord(uint32_t id, void *body, uint32_t len)
{
    // A return of 1 is ambiguous to the caller: either the client failed or the service answered
    // 1. The log tells them apart, because a client failure writes an error line.
    uint32_t word = 1;
    if (Sync(id, body, len, &word, sizeof(word)) != 0) {
        return 1;
    }
    return word;
}

// A request for a stream's record: the reply's result word, with the record behind it copied
// out; 1 for a null output or a failed request.
uint32_t SyncRecord(uint32_t id, uint32_t strmNo, void *out, uint32_t len)
{
    if (out == nullptr) {
        CLI_ERR("param is NULL!");
        return 1;
    }
    // The reply is the result word followed by the record, so the larger record sets the size: 4 +
    // 144 = 148 bytes, of which a statistics request uses 4 + 104 = 108. A new record type longer
    // than MEDIAPROCESS_CHR_LEN would need a larger buffer.
    uint8_t reply[4 + MEDIAPROCESS_CHR_LEN];
    static_assert(MEDIAPROCESS_CHR_LEN >= MEDIAPROCESS_STATISTICS_LEN, "room for either record");
    if (Sync(id, &strmNo, sizeof(strmNo), reply, 4 + len) != 0) {
        return 1;
    }
    // The record is copied out whatever the result word says, so after a refusal by the engine,
    // such as -1, the caller's buffer holds what the reply carried. Only a failed request leaves
    // it untouched.
    std::memcpy(out, reply + 4, len);
    uint32_t result;
    std::memcpy(&result, reply, sizeof(result));
    return result;
}

// A one-way request: the send's result (1 when the header cannot be had).
uint32_t Post(uint32_t id, void *body, uint32_t len)
{
    // Post returns the bus code itself, not just 1, so callers can see values such as 0x80020005.
    // A 0 says that the message was sent, nothing about what the service made of it.
    TagMsgBlock *msg = NewRequest(id, body, len);
    if (msg == nullptr) {
        return 1;
    }
    const uint32_t ret = OsMsgAsynSend(msg);
    if (ret != OS_MSG_OK) {
        CLI_ERR("send failed! ret:%#x!", ret);
    }
    Free(msg, __LINE__);
    return ret;
}

// Thread body of the client task. It detaches itself because StartClientTask keeps no handle to
// join it, subscribes, and then runs the message routine of the task registered under this name.
// The registration must therefore come before the thread.
void *MediaProcessCliTask(void *)
{
    (void)OsPthreadDetach(OsPthreadSelf());
    OsMsgSubscribeInfo subs[2];
    std::memset(subs, 0, sizeof(subs));
    // Notifications are published by two tasks of the service process, so the same event is
    // subscribed once for each of them. With one entry left out, that task's notifications would
    // not be asked for.
    const char *publishers[2] = {MEDIAPROCESS_TASK_NAME, MEDIAPROCESS_RTP_TASK_NAME};
    for (uint32_t i = 0; i < 2; ++i) {
        subs[i].eventId = MEDIAPROCESS_NOTIFY_EVENT;
        (void)std::snprintf(subs[i].pubProcName, sizeof(subs[i].pubProcName), "%s", MEDIAPROCESS_PROC_NAME);
        (void)std::snprintf(subs[i].pubTaskName, sizeof(subs[i].pubTaskName), "%s", publishers[i]);
        (void)std::snprintf(subs[i].subTaskName, sizeof(subs[i].subTaskName), "%s", MEDIAPROCESS_CLIENT_TASK_NAME);
    }
    // A failed subscription is only logged. The thread goes on to serve the task, and the
    // initialisation that started it does not learn of the failure.
    if (OsMsgSubscribeEvent(subs, 2) != OS_MSG_OK) {
        CLI_ERR("call subs api failed!");
    } else {
        CLI_INFO("subs event succeed!");
    }
    (void)OsMsgTaskRoutineByName(MEDIAPROCESS_CLIENT_TASK_NAME);
    return nullptr;
}

uint32_t StartClientTask(MediaProcessNotifyCallback callback)
{
    // Reading and clearing the flag in one step lets just one of several concurrent callers
    // unregister the old task. It also leaves the flag false if the registration below fails.
    if (g_taskRegistered.exchange(false)) {
        const uint32_t ret = OsMsgUnregTask(nullptr, 0, MEDIAPROCESS_CLIENT_TASK_NAME);
        CLI_INFO("OsMsgUnregTask task %s ret:%d!", MEDIAPROCESS_CLIENT_TASK_NAME, static_cast<int>(ret));
    }
    // Stored before the registration, so that the handler finds the new callback from its first
    // message on.
    g_callback.store(callback, std::memory_order_release);
    uint32_t ret = OsMsgRegTask(MEDIAPROCESS_CLIENT_TASK_NAME, kClientTaskDepth, MediaProcessCliMsgHandler);
    // This bus answers a name registered before with its own code; both mean the task is there.
    if (ret != OS_MSG_OK && ret != OS_MSG_ERR_EXIST && ret != OS_MSG_ERR_TASK_EXIST) {
        CLI_ERR("reg failed:%#x!", ret);
        return 1;
    }
    // Set before the thread is created: if that fails, the task is still registered, and the next
    // initialisation has to unregister it.
    g_taskRegistered.store(true);
    pthread_t thread;
    const int err = OsPthreadCreate(&thread, nullptr, MediaProcessCliTask, nullptr);
    if (err != 0) {
        CLI_ERR("thread create failed:%#x!", static_cast<uint32_t>(err));
        CLI_ERR("reg failed:%#x!", 1u);
        return 1;
    }
    return 0;
}

} // namespace

int MediaProcessCliMsgHandler(TagMsgBlock *msg)
{
    // Loaded once into a local, so the pointer checked here is the one called below even if an
    // initialisation swaps the callback in between.
    MediaProcessNotifyCallback callback = g_callback.load(std::memory_order_acquire);
    if (msg == nullptr || callback == nullptr) {
        CLI_ERR("notify msg is null!");
        return 1;
    }
    // A longer message is accepted and its extra bytes ignored; one byte short of the record is
    // refused, so the casts and reads below stay inside the data.
    if (msg->data == nullptr || msg->dataLen < sizeof(MediaProcessNotifyMsg)) {
        CLI_ERR("notify msg data is null!");
        return 1;
    }
    // When MediaProIsExternal() returns 0, only root and uid 1000 may deliver notifications; uid
    // 1001, for example, is logged and refused. Any other return value skips the check.
    if (MediaProIsExternal() == 0 && msg->uid != kUidRoot && msg->uid != kUidSystem) {
        CLI_ERR("uid %u is error!", msg->uid);
        return 1;
    }
    auto *record = static_cast<MediaProcessNotifyMsg *>(msg->data);
    if (record->type == MEDIAPROCESS_NOTIFY_PT_CHANGED) {
        CLI_INFO("MediaProcessCliMsgHandler ntyType[%d] strmNo[%u]", static_cast<int>(record->type), record->strmNo);
    }
    // The callback gets a pointer into the message itself, not a copy. A callback that needs the
    // data later should copy it before returning.
    callback(record->type, record->strmNo, record->data);
    return 0;
}

void MediaProcessClientSetLogTapForTest(MediaProcessClientLogTap tap)
{
    g_tap.store(tap, std::memory_order_release);
}

void MediaProcessClientSetTimeoutForTest(MediaProcessClientTimeout timeout)
{
    g_timeout.store(timeout, std::memory_order_release);
}

void MediaProcessClientSetCallbackForTest(MediaProcessNotifyCallback callback)
{
    g_callback.store(callback, std::memory_order_release);
}

// Stores the number rather than adding to it, so a call with 0 also cancels failures that were not
// used up.
void MediaProcessClientFailAllocForTest(uint32_t n)
{
    g_failAllocs.store(n);
}

extern "C" {

uint32_t VyraMediaProcessInitialize(uint32_t reserved, const char *queueServer, MediaProcessNotifyCallback callback)
{
    (void)reserved;
    if (queueServer == nullptr) {
        CLI_ERR("queueServer is NULL");
        return 1;
    }
    // The client side is set up first, and if it fails the service is never contacted. A null
    // callback is logged as an error but does not stop the initialisation; a task registered by an
    // earlier call then stays as it is.
    if (callback != nullptr) {
        if (StartClientTask(callback) != 0) {
            return 1;
        }
    } else {
        CLI_ERR("call back is null!");
    }
    char name[MEDIAPROCESS_INIT_NAME_LEN] = {};
    const size_t len = strnlen(queueServer, sizeof(name));
    // A length equal to the buffer size means no terminator was found within it, so the longest
    // accepted name is MEDIAPROCESS_INIT_NAME_LEN - 1 characters.
    if (len >= sizeof(name)) {
        CLI_ERR("strcpy failed!");
        return 1;
    }
    std::memcpy(name, queueServer, len);
    uint32_t word = 1;
    // The whole fixed-size buffer is sent, not just the name. Its zero initialisation supplies the
    // terminator and keeps stack contents out of the message.
    if (Sync(MEDIAPROCESS_MSG_INITIALIZE, name, sizeof(name), &word, sizeof(word)) != 0) {
        CLI_ERR("send msg failed:%#x!", 1u);
        return 1;
    }
    // Only the low byte counts: an answer of 0x100 gives 0 and is a success, while 0x201 gives 1.
    const uint32_t result = word & 0xFFu;
    if (result == 0) {
        CLI_INFO("client initialize succeed!");
    }
    return result;
}

uint32_t VyraMediaProcessInitUser(uint32_t appType, uint32_t *userId)
{
    if (userId == nullptr) {
        CLI_ERR("userId is NULL");
        return 1;
    }
    // The reply holds the result first and the user id second. Once a reply of the right size has
    // come, the id is handed out even if the result is not 0, so callers must test the result
    // before using it.
    uint32_t reply[2] = {1, 0};
    if (Sync(MEDIAPROCESS_MSG_INIT_USER, &appType, sizeof(appType), reply, sizeof(reply)) != 0) {
        return 1;
    }
    *userId = reply[1];
    return reply[0];
}

uint32_t VyraMediaProcessDeInitStrmUser(uint32_t userId)
{
    return SyncWord(MEDIAPROCESS_MSG_DEINIT_USER, &userId, sizeof(userId));
}

uint32_t VyraMediaProcessAddStrmToUser(uint32_t userId, uint32_t strmNo)
{
    uint32_t body[2] = {userId, strmNo};
    return SyncWord(MEDIAPROCESS_MSG_ADD_STRM, body, sizeof(body));
}

uint32_t VyraMediaProcessBindStrmToQueue(uint32_t strmNo, uint32_t queueId, uint8_t queueFlag)
{
    MediaProcessBindQueueBody body;
    // Clears the padding after the one-byte flag as well, since the structure is sent as raw
    // bytes. Flag 1 thus travels as 1, 0, 0, 0.
    std::memset(&body, 0, sizeof(body));
    body.strmNo = strmNo;
    body.queueId = queueId;
    body.queueFlag = queueFlag;
    return SyncWord(MEDIAPROCESS_MSG_BIND_QUEUE, &body, sizeof(body));
}

uint32_t VyraMediaProcessDelStrm(uint32_t strmNo)
{
    return SyncWord(MEDIAPROCESS_MSG_DEL_STRM, &strmNo, sizeof(strmNo));
}

uint32_t VyraMediaProcessEnableStrm(uint32_t strmNo)
{
    // The result covers the sending only. The service changes the stream later on its own task, so
    // the stream may not be enabled yet when this returns.
    return Post(MEDIAPROCESS_MSG_ENABLE_STRM, &strmNo, sizeof(strmNo));
}

uint32_t VyraMediaProcessDisableStrm(uint32_t strmNo)
{
    return Post(MEDIAPROCESS_MSG_DISABLE_STRM, &strmNo, sizeof(strmNo));
}

uint32_t VyraMediaProcessEnableSocketBypass(uint32_t strmNo, uint8_t enable, const uint32_t queueIds[4])
{
    if (queueIds == nullptr) {
        CLI_ERR("param is NULL!");
        return 1;
    }
    MediaProcessSocketBypassBody body;
    // As with the queue binding, this zeroes the bytes after the one-byte enable field before the
    // structure goes out raw.
    std::memset(&body, 0, sizeof(body));
    body.strmNo = strmNo;
    body.enable = enable;
    std::memcpy(body.queueId, queueIds, sizeof(body.queueId));
    return SyncWord(MEDIAPROCESS_MSG_SOCKET_BYPASS, &body, sizeof(body));
}

uint32_t VyraMediaProcessConfigParameter(uint32_t strmNo, MediaProcessChannelParam *param)
{
    if (param == nullptr) {
        CLI_ERR("channelParam is NULL!");
        return 1;
    }
    // Body and reply are separate heap blocks, and the caller's record is left alone until a valid
    // reply is there. If the second allocation fails, the first must be freed before returning.
    auto *body = static_cast<MediaProcessConfigParamBody *>(Alloc(sizeof(MediaProcessConfigParamBody), __LINE__));
    if (body == nullptr) {
        CLI_ERR("malloc failed!");
        return 1;
    }
    auto *reply = static_cast<MediaProcessConfigParamReply *>(Alloc(sizeof(MediaProcessConfigParamReply), __LINE__));
    if (reply == nullptr) {
        CLI_ERR("malloc failed!");
        Free(body, __LINE__);
        return 1;
    }
    body->strmNo = strmNo;
    std::memcpy(&body->param, param, sizeof(body->param));
    uint32_t result = 1;
    if (Sync(MEDIAPROCESS_MSG_CONFIG_PARAM, body, sizeof(*body), reply, sizeof(*reply)) == 0) {
        // Runs before the result is looked at, because the caller is meant to see the ports and
        // fields even of a refused configuration. After a failed request or a short reply the
        // record keeps its old contents.
        std::memcpy(param, &reply->param, sizeof(*param));
        result = reply->result;
    }
    Free(reply, __LINE__);
    Free(body, __LINE__);
    return result;
}

uint32_t VyraMediaProcessConfigEncrypt(uint32_t strmNo, MediaProcessEncryptParam *param)
{
    if (param == nullptr) {
        CLI_ERR("encryptParam is NULL");
        return 1;
    }
    // Key material: every copy is wiped once handed on, the caller's too, whatever happened.
    auto *body = static_cast<MediaProcessEncryptBody *>(Alloc(sizeof(MediaProcessEncryptBody), __LINE__));
    if (body == nullptr) {
        CLI_ERR("malloc failed!");
        explicit_bzero(param, sizeof(*param));
        return 1;
    }
    body->strmNo = strmNo;
    std::memcpy(&body->param, param, sizeof(body->param));
    // The body must stay intact until the send has returned; only then may it be wiped.
    const uint32_t ret = Post(MEDIAPROCESS_MSG_CONFIG_ENCRYPT, body, sizeof(*body));
    if (ret != 0) {
        CLI_ERR("failed! ret:%#x!", ret);
    }
    // Wiped before it is freed, as the block cannot be touched afterwards. explicit_bzero is used
    // because a compiler may drop a plain memset on memory that is not read again.
    explicit_bzero(body, sizeof(*body));
    Free(body, __LINE__);
    explicit_bzero(param, sizeof(*param));
    return ret;
}

uint32_t VyraMediaProcessGetStatistics(uint32_t strmNo, void *statistics)
{
    return SyncRecord(MEDIAPROCESS_MSG_GET_STATISTICS, strmNo, statistics, MEDIAPROCESS_STATISTICS_LEN);
}

uint32_t VyraMediaProcessGetStatisticInfos(uint32_t n, MediaProcessStatisticInfo *entries)
{
    if (entries == nullptr) {
        CLI_ERR("param is NULL!");
        return 1;
    }
    // Checked before the sizes are computed, which bounds the multiplications below and the size
    // of both messages.
    if (n > MEDIAPROCESS_STAT_STREAMS_MAX) {
        CLI_ERR("stream count %u is over maxNum", n);
        return 1;
    }
    // The request is the count and one number per stream; the reply is two words and one 108-byte
    // entry per stream. For 42 streams that is 4 + 168 = 172 bytes out and 8 + 4536 = 4544 bytes
    // back; for none, 4 and 8.
    const uint32_t bodyLen = 4 + 4 * n;
    const uint32_t replyLen = 8 + static_cast<uint32_t>(sizeof(MediaProcessStatisticInfo)) * n;
    auto *body = static_cast<uint32_t *>(Alloc(bodyLen, __LINE__));
    if (body == nullptr) {
        CLI_ERR("malloc failed!");
        return 1;
    }
    auto *reply = static_cast<uint8_t *>(Alloc(replyLen, __LINE__));
    if (reply == nullptr) {
        CLI_ERR("malloc failed!");
        Free(body, __LINE__);
        return 1;
    }
    body[0] = n;
    for (uint32_t i = 0; i < n; ++i) {
        body[1 + i] = entries[i].strmNo;
    }
    uint32_t result = 1;
    if (Sync(MEDIAPROCESS_MSG_GET_STATISTIC_INFOS, body, bodyLen, reply, replyLen) == 0) {
        // Entries start after the two leading words, of which only the first, the result, is used.
        // They replace the whole array, stream numbers included, so a caller must not count on its
        // own numbers still being there.
        std::memcpy(entries, reply + 8, replyLen - 8);
        std::memcpy(&result, reply, sizeof(result));
    }
    Free(reply, __LINE__);
    Free(body, __LINE__);
    return result;
}

uint32_t VyraMediaProcessGetChrStatic(uint32_t strmNo, void *chr)
{
    return SyncRecord(MEDIAPROCESS_MSG_GET_CHR, strmNo, chr, MEDIAPROCESS_CHR_LEN);
}

uint32_t VyraMediaProcessSendFlowIndication(uint32_t strmNo, uint32_t rate)
{
    // The order of the two words is the message layout: stream first, then rate.
    uint32_t body[2] = {strmNo, rate};
    return SyncWord(MEDIAPROCESS_MSG_FLOW_INDICATION, body, sizeof(body));
}

uint32_t VyraMediaProcessSendFlowRequest(uint32_t strmNo, uint32_t rate)
{
    uint32_t body[2] = {strmNo, rate};
    return SyncWord(MEDIAPROCESS_MSG_FLOW_REQUEST, body, sizeof(body));
}

uint32_t VyraMediaProcessFirRequest(uint32_t strmNo)
{
    return SyncWord(MEDIAPROCESS_MSG_FIR_REQUEST, &strmNo, sizeof(strmNo));
}

uint32_t VyraMediaProcessPliFeedBack(uint32_t strmNo)
{
    return SyncWord(MEDIAPROCESS_MSG_PLI_FEEDBACK, &strmNo, sizeof(strmNo));
}

uint32_t VyraMediaProcessSendMultiFlowRequest(uint32_t strmNo, const MediaProcessMultiFlowInfo *info)
{
    if (info == nullptr) {
        CLI_ERR("info is NULL");
        return 1;
    }
    auto *body = static_cast<MediaProcessMultiFlowBody *>(Alloc(sizeof(MediaProcessMultiFlowBody), __LINE__));
    if (body == nullptr) {
        CLI_ERR("malloc failed!");
        return 1;
    }
    body->strmNo = strmNo;
    std::memcpy(&body->info, info, sizeof(body->info));
    const uint32_t result = SyncWord(MEDIAPROCESS_MSG_MULTI_FLOW_REQUEST, body, sizeof(*body));
    Free(body, __LINE__);
    return result;
}

uint32_t VyraMediaProcessAttachAppCtrlQueue(uint32_t strmNo, uint32_t queueId)
{
    uint32_t body[2] = {strmNo, queueId};
    return SyncWord(MEDIAPROCESS_MSG_APP_CTRL_QUEUE, body, sizeof(body));
}

uint32_t VyraMediaProcessConfigKeepAlive(uint32_t strmNo, const MediaProcessKeepAliveParam *param)
{
    if (param == nullptr) {
        CLI_ERR("param is NULL!");
        return 1;
    }
    MediaProcessKeepAliveBody body;
    body.strmNo = strmNo;
    std::memcpy(&body.param, param, sizeof(body.param));
    return SyncWord(MEDIAPROCESS_MSG_KEEP_ALIVE, &body, sizeof(body));
}

uint32_t VyraMediaProcessBuffFreeQueue(uint32_t queueId)
{
    uint32_t word = 1;
    // Unlike most calls, this accepts a reply longer than one word and uses only its first word.
    if (Sync(MEDIAPROCESS_MSG_FREE_QUEUE, &queueId, sizeof(queueId), &word, sizeof(word), ReplyLen::kAtLeast) != 0) {
        return 1;
    }
    return word;
}

uint32_t VyraMediaProcessBuffCreateQueue(uint32_t reserved, uint32_t *memQueId, uint32_t count)
{
    (void)reserved;
    if (memQueId == nullptr) {
        CLI_ERR("memQueId is NULL!");
        return 1;
    }
    // An id of 0 is a failure, and it is still written to *memQueId. If the request itself fails,
    // *memQueId keeps its old value.
    uint32_t id = 0;
    if (Sync(MEDIAPROCESS_MSG_CREATE_QUEUE, &count, sizeof(count), &id, sizeof(id), ReplyLen::kAtLeast) != 0) {
        return 1;
    }
    *memQueId = id;
    return id == 0 ? 1u : 0u;
}

uint32_t VyraMediaProcessSetUserParam(uint32_t userId, const MediaProcessUserParam *param)
{
    if (param == nullptr) {
        CLI_ERR("param is null!");
        return 1;
    }
    MediaProcessUserParamBody body;
    std::memset(&body, 0, sizeof(body));
    body.userId = userId;
    std::memcpy(&body.param, param, sizeof(body.param));
    return SyncWord(MEDIAPROCESS_MSG_USER_PARAM, &body, sizeof(body));
}

uint32_t VyraMediaProcessSetExternalJitter(uint32_t strmNo, const MediaProcessExternalJitter *jitter)
{
    if (jitter == nullptr) {
        CLI_ERR("jitter is null!");
        return 1;
    }
    MediaProcessExternalJitterBody body;
    body.strmNo = strmNo;
    std::memcpy(&body.jitter, jitter, sizeof(body.jitter));
    return Post(MEDIAPROCESS_MSG_EXTERNAL_JITTER, &body, sizeof(body));
}

uint32_t VyraMediaProcessSetLogThreshold(uint32_t lineId, const MediaProcessLogThreshold *threshold)
{
    if (threshold == nullptr) {
        CLI_ERR("threshold is null!");
        return 1;
    }
    MediaProcessLogThresholdBody body;
    body.lineId = lineId;
    std::memcpy(&body.threshold, threshold, sizeof(body.threshold));
    // Sent one-way, so 0 means that the threshold was sent, not that it is already in force.
    return Post(MEDIAPROCESS_MSG_LOG_THRESHOLD, &body, sizeof(body));
}

uint32_t VyraMediaProcesssMsgDispatch(const void *data, uint32_t len)
{
    if (data == nullptr) {
        CLI_ERR("data is null");
        return 1;
    }
    // Limits len before 4 is added to it. This keeps the message within the bus maximum and also
    // keeps 4u + len from wrapping round to a tiny allocation.
    if (len > OS_MSG_MAX_DATA_LEN - 4u) {
        CLI_ERR("len:%d, need:%d failed!", static_cast<int>(len), static_cast<int>(OS_MSG_MAX_DATA_LEN - 4u));
        return 1;
    }
    auto *body = static_cast<uint8_t *>(Alloc(4u + len, __LINE__));
    if (body == nullptr) {
        CLI_ERR("malloc failed!");
        return 1;
    }
    // The payload travels behind its own length: 3 bytes of data become a body of 7, the word 3
    // and then the data.
    std::memcpy(body, &len, sizeof(len));
    std::memcpy(body + 4, data, len);
    const uint32_t ret = Post(MEDIAPROCESS_MSG_DISPATCH, body, 4u + len);
    Free(body, __LINE__);
    return ret;
}

uint32_t VyraMediaProcessRequestLocalAddress(const MediaProcessAddr *in, MediaProcessAddr *out)
{
    if (in == nullptr || out == nullptr) {
        CLI_ERR("param is NULL!");
        return 1;
    }
    MediaProcessAddr body;
    // Sync takes a writable body, so the const input is copied first. This also lets in and out be
    // the same record.
    std::memcpy(&body, in, sizeof(body));
    MediaProcessLocalAddrReply reply;
    if (Sync(MEDIAPROCESS_MSG_REQUEST_LOCAL_ADDR, &body, sizeof(body), &reply, sizeof(reply)) != 0) {
        return 1;
    }
    // The address is copied out for any reply of the right size, before the caller can know the
    // result; it is meaningful only if 0 is returned.
    std::memcpy(out, &reply.addr, sizeof(*out));
    return reply.result;
}

uint32_t VyraMediaProcessFreeLocalAddress(const MediaProcessAddr *addr)
{
    if (addr == nullptr) {
        CLI_ERR("param is NULL!");
        return 1;
    }
    MediaProcessAddr body;
    std::memcpy(&body, addr, sizeof(body));
    return SyncWord(MEDIAPROCESS_MSG_FREE_LOCAL_ADDR, &body, sizeof(body));
}

int VyraMediaProcessActivateQueue(uint32_t queueId, uint8_t on)
{
    return OsShmAdvancedActivateQueue(queueId, on);
}

uint32_t VyraMediaProcessWriteRtpBuffer(uint32_t strmNo, QueueBuffer **bufs, uint32_t count)
{
    // No bus message and no checks of its own: arguments and result pass straight through, and the
    // work is done on the caller's thread. The same holds for the read, notice and allocate calls
    // below.
    return MediaProcessWriteRtpBuffer(strmNo, bufs, count);
}

uint32_t VyraMediaProcessReadRtpBuffer(uint32_t strmNo, QueueBuffer **bufs, uint32_t capacity)
{
    return MediaProcessReadRtpBuffer(strmNo, bufs, capacity);
}

void VyraMediaProcessSetRecvReadableNotice(void (*notice)(uint32_t strmNo))
{
    MediaProcessSetRecvReadableNotice(notice);
}

QueueBuffer *VyraMediaProcessAllocateRtpBuffer(void)
{
    return MediaProcessAllocateRtpBuffer();
}

uint32_t VyraMediaProcessFreeRtpBuffer(QueueBuffer *buf)
{
    // Null is refused here and never reaches the engine. For any other buffer the engine's own
    // result is dropped, so 0 says only that the buffer was handed over.
    if (buf == nullptr) {
        CLI_ERR("VyraMediaProcessFreeRtpBuffer buff is NULL");
        return 1;
    }
    (void)MediaProcessFreeRtpBuffer(buf);
    return 0;
}

} // extern "C"
