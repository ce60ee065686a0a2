/*
 * The client's task, its life cycle, the requests to the key-management service and the
 * key-update callbacks.
 */
#include <openssl/crypto.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "boundsafe.h"
#include "keym_internal.h"
#include "vyra_om_keym_client.h"
#include "vyra_om_log_client.h"
#include "vyra_os_msg.h"
#include "vyra_os_thread.h"

namespace {

// Keeps a process in touch with the key-management service over the message bus. Requests are
// addressed by FillHeader and sent by SynSend, and the reply's data is copied to the caller before
// its block is freed. Key-update events come the other way: KeymMsgHandler checks the sender's
// uid, then KeymUpdateProcess runs the registered callbacks and confirms their keys. g_initLock
// serialises start and stop, g_initCount tells whether the task is up, and g_cbLock guards the
// callback table. Events need a prior VyraOmKeymInit, whereas the request calls do not look at the
// count.
constexpr uint32_t kLogError = VYRA_OM_LOG_LEVEL_ERROR;
constexpr uint32_t kLogInfo = VYRA_OM_LOG_LEVEL_INFO;
constexpr uint32_t kLogDebug = VYRA_OM_LOG_LEVEL_DEBUG;
constexpr uint32_t kBusLogLevel = 3u;
constexpr uint32_t kUidRoot = 0u;
constexpr uint32_t kUidSystem = 1000u;

// Held by VyraOmKeymInit and VyraOmKeymUnInit across the test of the count and the work that
// follows, so that two starts cannot both register the task. The count itself is atomic because
// KeymIsReadyInit reads it without this lock.
std::mutex g_initLock;
std::atomic<int32_t> g_initCount{0};

// One registered key id with the function to call for it. The first g_callbackCount entries of
// g_callbacks are in use, in the order of registration; g_cbLock guards both the table and the
// count.
struct CallbackEntry {
    char keyId[KEYM_KEY_ID_LEN];
    KeymUpdateCallBack callback;
};
std::mutex g_cbLock;
CallbackEntry g_callbacks[KEYM_CALLBACK_MAX];
uint32_t g_callbackCount = 0;

// The hooks are atomics because log lines and requests can come from several threads. Their users
// load the pointer once into a local and test that copy, so a hook cleared in between cannot lead
// to a call through null.
std::atomic<KeymLogFunc> g_logSink{nullptr};
std::atomic<KeymLogTap> g_logTap{nullptr};
std::atomic<uint16_t> g_logModuleId{0};
std::atomic<KeymRequestTap> g_requestTap{nullptr};

// The sink that VyraOmKeymInit installs once the module log exists; it writes under the id stored
// in g_logModuleId. The file name's length travels in one byte and is therefore capped: a
// 300-character name is passed as 255, where a bare cast would give 44.
void ModuleLogSink(uint32_t level, const char *file, uint32_t line, const char *text)
{
    size_t len = std::strlen(file);
    // The finished text is an argument to "%s", not the format itself, so a percent sign in it is
    // printed as it stands.
    VyraOmLogModuleLogRecord(static_cast<uint8_t>(level), g_logModuleId.load(), file,
                             static_cast<uint8_t>(len > 255u ? 255u : len), line, "%s", text);
}

void BusLogPrint(uint32_t, const char *text)
{
    std::printf("msg Login = %s\n", text);
}

/* Copies a key id into its 32-byte field; the copy's result. */
int CopyKeyId(char (&field)[KEYM_KEY_ID_LEN], const char *keyId)
{
    // The whole field goes out on the bus, not just the text, so the bytes behind the terminator
    // are cleared first and carry no leftovers of the stack. An id may have up to KEYM_KEY_ID_LEN
    // - 1 characters; a longer one makes strcpy_s return an error.
    std::memset(field, 0, sizeof(field));
    return strcpy_s(field, sizeof(field), keyId);
}

// Addresses a block from this process's client task to recvTask in the service's process. The
// block keeps the data pointer rather than a copy, so the caller's buffer must stay valid until
// the send call is done with it. Returns 1 if a name does not fit its field, and the block must
// then not be sent.
uint32_t FillHeader(TagMsgBlock *msg, uint32_t msgId, const char *recvTask, void *data, uint32_t len)
{
    std::memset(msg, 0, sizeof(*msg));
    msg->sendCpuId = KEYM_CPU_ID;
    msg->recvCpuId = KEYM_CPU_ID;
    (void)OsMsgGetProcName(msg->sendProcName, sizeof(msg->sendProcName));
    int r = strcpy_s(msg->sendTaskName, sizeof(msg->sendTaskName), KEYM_CLIENT_TASK_NAME);
    if (r == 0) {
        r = strcpy_s(msg->recvProcName, sizeof(msg->recvProcName), KEYM_SERVER_PROC_NAME);
    }
    // A copy is tried only while the earlier ones succeeded, so r still holds the first error when
    // it is logged.
    if (r == 0) {
        r = strcpy_s(msg->recvTaskName, sizeof(msg->recvTaskName), recvTask);
    }
    if (r != 0) {
        KEYM_LOG(kLogError, "secfunc failed, secRet is %d", r);
        return 1u;
    }
    msg->msgId = msgId;
    // A null pointer forces the length to 0, so a receiver cannot be told of bytes that are not
    // there.
    msg->dataLen = data != nullptr ? len : 0u;
    msg->data = data;
    return 0u;
}

uint32_t SynSend(uint32_t msgId, const char *recvTask, void *data, uint32_t len, TagMsgBlock **resp)
{
    // *resp is cleared before anything can fail, which lets callers test it on every path where
    // resp itself was given, including the one where the header could not be filled.
    if (resp == nullptr) {
        return 1u;
    }
    *resp = nullptr;
    TagMsgBlock msg;
    if (FillHeader(&msg, msgId, recvTask, data, len) != 0u) {
        return 1u;
    }
    return OsMsgSynSend(&msg, resp, 0u);
}

// Tells a reply with content from an empty one. Accepts null, so it can be asked straight after a
// failed send.
bool HasData(const TagMsgBlock *resp)
{
    return resp != nullptr && resp->data != nullptr && resp->dataLen != 0u;
}

// For replies that may hold key material or plain text: the data is overwritten before the block
// goes back to the bus. Accepts null, so error paths can call it without a test of their own.
void WipeAndFree(TagMsgBlock *resp)
{
    if (resp == nullptr) {
        return;
    }
    if (HasData(resp)) {
        // OPENSSL_cleanse is used because a compiler may drop a memset on memory that is not read
        // again.
        OPENSSL_cleanse(resp->data, resp->dataLen);
    }
    (void)OsMsgSynRespFree(resp);
}

enum class KeyIdReply { kAnswered, kCopyFailed, kNoAnswer };

/* Sends a key-id request; on kAnswered the reply's u32 is in *answer, on kNoAnswer the
 * send's result is in *sendRet. A key id that does not fit is logged here. */
KeyIdReply KeyIdRequest(uint32_t msgId, const char *keyId, uint32_t *answer, uint32_t *sendRet)
{
    char field[KEYM_KEY_ID_LEN];
    int r = CopyKeyId(field, keyId);
    if (r != 0) {
        KEYM_LOG(kLogError, "[keymClient] copy str failed, secRet is %d", r);
        return KeyIdReply::kCopyFailed;
    }
    TagMsgBlock *resp = nullptr;
    *sendRet = KeymSynSendMsg(msgId, field, sizeof(field), &resp);
    // The reply counts as an answer only if the send succeeded and at least four bytes came back.
    // A send that returns 0 with a two-byte reply is therefore kNoAnswer with *sendRet at 0, and
    // the failure is logged as "ret is 0".
    KeyIdReply result = KeyIdReply::kNoAnswer;
    if (*sendRet == 0u && resp != nullptr && resp->data != nullptr && resp->dataLen >= sizeof(uint32_t)) {
        // Copied bytewise because the reply's data pointer need not be aligned for a uint32_t.
        std::memcpy(answer, resp->data, sizeof(uint32_t));
        result = KeyIdReply::kAnswered;
    }
    if (resp != nullptr) {
        (void)OsMsgSynRespFree(resp);
    }
    return result;
}

/* The u32 answer of a key-id request, or 1 (logged) without one. */
bool KeyIdAnswer(uint32_t msgId, const char *keyId, uint32_t *answer)
{
    // KeyIdRequest leaves this unset when the id does not fit. That case has already been logged
    // there, so the default branch below adds no second line.
    uint32_t ret = 0;
    switch (KeyIdRequest(msgId, keyId, answer, &ret)) {
        case KeyIdReply::kAnswered:
            return true;
        case KeyIdReply::kNoAnswer:
            KEYM_LOG(kLogError, "[keymClient] send keym sync msg failed, ret is %d", static_cast<int>(ret));
            break;
        default:
            break;
    }
    return false;
}

}  // namespace

/* ---- Log ------------------------------------------------------------------------------- */

extern "C" void KeymSetLogTapForTest(KeymLogTap tap)
{
    g_logTap.store(tap);
}

extern "C" void KeymSetRequestTapForTest(KeymRequestTap tap)
{
    g_requestTap.store(tap);
}

extern "C" void KeymLogInit(KeymLogFunc sink)
{
    g_logSink.store(sink);
}

extern "C" KeymLogTap KeymLogTapSeam(void)
{
    return g_logTap.load();
}

extern "C" uint16_t KeymLogType(void)
{
    const uint16_t moduleId = g_logModuleId.load();
    return moduleId != 0u ? moduleId : static_cast<uint16_t>(VYRA_OM_LOG_TYPE_DEBUG);
}

/* The caller's own lines: to the sink set with KeymLogInit (the module log once the client
 * made one), dropped without a sink. */
extern "C" void KeymLogPrint(uint32_t level, const char *file, uint32_t line, const char *format, ...)
{
    if (file == nullptr || format == nullptr) {
        return;
    }
    char text[1024];
    va_list ap;
    va_start(ap, format);
    // A text longer than 1023 characters is cut and still terminated; a negative result means that
    // formatting failed and text must not be used.
    const int n = std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    if (n < 0) {
        return;
    }
    KeymLogTap tap = g_logTap.load();
    // The tap comes before the sink and does not depend on it, so a test sees the line even when
    // no sink is set.
    if (tap != nullptr) {
        tap(level, text);
    }
    // Keeps the part behind the last slash: "src/a.cpp" becomes "a.cpp", and a name without a
    // slash is passed on whole.
    const char *base = std::strrchr(file, '/');
    base = base != nullptr ? base + 1 : file;
    KeymLogFunc sink = g_logSink.load();
    if (sink != nullptr) {
        sink(level, base, line, text);
    }
}

/* ---- State ------------------------------------------------------------------------------- */

extern "C" uint32_t KeymIsReadyInit(void)
{
    return g_initCount.load() != 0 ? 1u : 0u;
}

extern "C" void KeymUpdateInitFlag(int32_t delta)
{
    // A stop without a start must not drive the count below zero: later starts would be
    // taken for repeated ones and never start the task.
    int32_t cur = g_initCount.load();
    int32_t next;
    // Retries until no other thread has changed the count in between; a failed exchange loads the
    // current value into cur, and next is worked out again from it. With the count at 0 and a
    // delta of -1, next is -1 and is stored as 0.
    do {
        next = cur + delta;
        if (next < 0) {
            next = 0;
        }
    } while (!g_initCount.compare_exchange_weak(cur, next));
}

// These three calls report success and do nothing else.
extern "C" uint32_t ClearProcName(void) { return 0u; }
extern "C" uint32_t KeymUpdateAdapt(void) { return 0u; }
extern "C" uint32_t KeymRegisterCallBackAdapt(void) { return 0u; }

/* ---- Senders ---------------------------------------------------------------------------- */

extern "C" uint32_t KeymSynSendMsg(uint32_t msgId, void *data, uint32_t len, TagMsgBlock **resp)
{
    return SynSend(msgId, KEYM_SERVER_TASK_NAME, data, len, resp);
}

extern "C" uint32_t KeymSynSendMsgToRand(uint32_t msgId, void *data, uint32_t len, TagMsgBlock **resp)
{
    return SynSend(msgId, KEYM_RAND_TASK_NAME, data, len, resp);
}

// Returns as soon as the bus has taken or refused the block, without a reply to read or free.
// KeymUpdateProcess confirms keys this way, so it does not wait for the service.
extern "C" uint32_t KeymAsynSendMsg(uint32_t msgId, void *data, uint32_t len)
{
    TagMsgBlock msg;
    if (FillHeader(&msg, msgId, KEYM_SERVER_TASK_NAME, data, len) != 0u) {
        return 1u;
    }
    return OsMsgAsynSend(&msg);
}

/* ---- Task -------------------------------------------------------------------------------- */

static void BroadcastStarted(void)
{
    // Static storage, so the pointer placed in the event does not refer to a stack frame that is
    // about to end.
    static const uint8_t kZero[4] = {0, 0, 0, 0};
    OsMsgBroadcastInfo info;
    std::memset(&info, 0, sizeof(info));
    (void)strcpy_s(info.srcTaskName, sizeof(info.srcTaskName), KEYM_CLIENT_TASK_NAME);
    info.eventId = KEYM_MSG_CLIENT_STARTED;
    info.dataLen = sizeof(kZero);
    info.data = kZero;
    if (OsMsgBroadcastEvent(&info, 1u) == 0u) {
        KEYM_LOG(kLogInfo, "Broadcast send apk start success.");
    } else {
        KEYM_LOG(kLogError, "Broadcast send apk start fail.");
    }
}

// Body of the client's thread: subscribes to the service task's key-update event, then runs the
// task's message routine. The subscription is made here and not in VyraOmKeymInit, so a start can
// return before it is in place, and an event published in that gap is missed.
extern "C" void *KeymClientTaskMainAdapt(void *)
{
    OsMsgSubscribeInfo entry;
    std::memset(&entry, 0, sizeof(entry));
    entry.eventId = KEYM_MSG_KEY_UPDATED;
    entry.pubCpuId = KEYM_CPU_ID;
    char proc[OS_MSG_NAME_LEN] = {0};
    (void)OsMsgGetProcName(proc, sizeof(proc));
    // The event is expected from a service task under this process's own name, unlike requests,
    // which are addressed to KEYM_SERVER_PROC_NAME.
    int r = strcpy_s(entry.pubProcName, sizeof(entry.pubProcName), proc);
    if (r != 0) {
        KEYM_LOG(kLogError, "[keymClient] copy subscribeProcName failed, secRet is %d", r);
        return nullptr;
    }
    r = strcpy_s(entry.pubTaskName, sizeof(entry.pubTaskName), KEYM_SERVER_TASK_NAME);
    if (r != 0) {
        KEYM_LOG(kLogError, "[keymClient] copy subscribeTaskName failed, secRet is %d", r);
        return nullptr;
    }
    r = strcpy_s(entry.subTaskName, sizeof(entry.subTaskName), KEYM_CLIENT_TASK_NAME);
    if (r != 0) {
        KEYM_LOG(kLogError, "[keymClient] copy sendTaskName failed, secRet is %d", r);
        return nullptr;
    }
    // A failed subscription is logged and does not end the thread; the routine below still serves
    // messages sent to the task directly.
    if (OsMsgSubscribeEvent(&entry, 1u) != 0u) {
        KEYM_LOG(kLogError, "[keymClient] subcribe event failed");
    }
    (void)OsMsgTaskRoutineByName(KEYM_CLIENT_TASK_NAME);
    return nullptr;
}

// The bus calls this for the messages of the client's task. The uid is checked before the message
// id is looked at, so a foreign sender cannot set off the callbacks: uid 5 gets 1, while 0 and
// 1000 pass. An unknown id from an accepted sender is ignored and returns 0.
extern "C" int KeymMsgHandler(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        return 1;
    }
    if (msg->uid != kUidRoot && msg->uid != kUidSystem) {
        KEYM_LOG(kLogError, "[%s]Permission deny, uid: %d.", "KeymMsgHandler", static_cast<int>(msg->uid));
        return 1;
    }
    if (msg->msgId == KEYM_MSG_KEY_UPDATED) {
        KeymUpdateProcess();
    }
    return 0;
}

// Starts the client and returns 0 on success or when it already runs, 1 otherwise. The log is set
// up first so that later failures have somewhere to go; a failure to create it is tolerated, and
// lines then keep the type that KeymLogType falls back to.
extern "C" uint32_t VyraOmKeymInit(const char *procName)
{
    uint32_t ret = VyraOmLogClientInit("keym", 4u);
    if (ret != 0u) {
        std::printf("VyraOmLogClientInit failed %d\n", static_cast<int>(ret));
    } else {
        CreateLogConfig cfg;
        std::memset(&cfg, 0, sizeof(cfg));
        cfg.maxSize = 512u;
        cfg.fileNum = 2u;
        cfg.fileSize = 0x80000u;
        (void)strcpy_s(cfg.name, sizeof(cfg.name), "keym.log");
        uint16_t id = 0;
        if (VyraOmLogCreateLog(&cfg, &id) == 0u) {
            // The id is stored before the sink is installed, because ModuleLogSink reads it for
            // every line.
            g_logModuleId.store(id);
            KeymLogInit(ModuleLogSink);
        }
    }
    // The bus has one hook and one level per process: this replaces them for every library.
    OsMsgRegLogFunc(BusLogPrint);
    (void)OsMsgSetLogLevel(kBusLogLevel);

    std::lock_guard<std::mutex> lock(g_initLock);
    // This test comes before the one on procName, so a repeated start succeeds even with a null
    // name. A repeated start announces itself but does not raise the count: after two starts the
    // count is still 1, and a single VyraOmKeymUnInit stops the client.
    if (KeymIsReadyInit() != 0u) {
        KEYM_LOG(kLogInfo, "already init");
        BroadcastStarted();
        return 0u;
    }
    if (procName == nullptr) {
        KEYM_LOG(kLogError, "[keymClient] keym init failed");
        return 1u;
    }
    // The name must be registered before the thread exists, since the thread runs the message
    // routine by that name.
    ret = OsMsgRegTask(KEYM_CLIENT_TASK_NAME, KEYM_CLIENT_TASK_DEPTH, KeymMsgHandler);
    if (ret != 0u) {
        KEYM_LOG(kLogError, "[keymClient] os msg register failed, ret is %d", static_cast<int>(ret));
        return 1u;
    }
    pthread_t tid;
    // Without a thread nobody would serve the task, so its registration is taken back. If it
    // stayed, the next start would be refused with the name already in use.
    if (OsPthreadCreate(&tid, nullptr, KeymClientTaskMainAdapt, nullptr) != 0) {
        KEYM_LOG(kLogError, "[keymClient] create KeymClientTaskMain thread fail");
        (void)OsMsgUnregTask(nullptr, 0u, KEYM_CLIENT_TASK_NAME);
        return 1u;
    }
    (void)OsPthreadDetach(tid);
    BroadcastStarted();
    // Raised only after the task is registered and its thread created, so the earlier failure
    // returns leave the count at 0 and a later call can try again.
    KeymUpdateInitFlag(1);
    KEYM_LOG(kLogInfo, "[keymClient] VyraOmKeymInit success, proname = [%s]", procName);
    return 0u;
}

extern "C" void VyraOmKeymUnInit(void)
{
    std::lock_guard<std::mutex> lock(g_initLock);
    if (KeymIsReadyInit() == 0u) {
        return;  // not started: nothing to stop, and the count stays at 0
    }
    KeymUpdateInitFlag(-1);
    // The count can be above 1 if KeymUpdateInitFlag was also called from elsewhere; the task then
    // stays up until the last decrement.
    if (KeymIsReadyInit() != 0u) {
        return;
    }
    uint32_t ret = OsMsgUnregTask(nullptr, 0u, KEYM_CLIENT_TASK_NAME);
    if (ret != 0u) {
        KEYM_LOG(kLogError, "[keymClient] cancel OsMsgUnregTask fail, ret is %d", static_cast<int>(ret));
    }
    // Taken while g_initLock is held. Code that ever needs both locks must keep this order, or it
    // can deadlock with a stop. Emptying the table means that callbacks have to be registered
    // again after the next start.
    std::lock_guard<std::mutex> cbLock(g_cbLock);
    std::memset(g_callbacks, 0, sizeof(g_callbacks));
    g_callbackCount = 0u;
}

/* ---- Requests -------------------------------------------------------------------------------- */

extern "C" uint32_t VyraOmKeymIsExsit(const char *keyId)
{
    if (keyId == nullptr) {
        KEYM_LOG(kLogError, "[keymClient] query keyId is exist failed");
        return 1u;
    }
    uint32_t answer = 0;
    if (!KeyIdAnswer(KEYM_MSG_IS_EXIST, keyId, &answer)) {
        return 1u;
    }
    // 2 means the key exists and 3 that it does not; 1 is kept for requests without an answer. A
    // caller must therefore compare with 2 and not test for nonzero.
    return answer != 0u ? 2u : 3u;
}

// Shared by register and delete. The service's own result is passed through unchanged, so a 1 from
// the service looks to the caller like a local failure, and only the log tells them apart.
static uint32_t KeyIdCommand(uint32_t msgId, const char *keyId, const char *nullText)
{
    if (keyId == nullptr) {
        KEYM_LOG(kLogError, "%s", nullText);
        return 1u;
    }
    uint32_t answer = 0;
    return KeyIdAnswer(msgId, keyId, &answer) ? answer : 1u;
}

extern "C" uint32_t VyraOmKeymRegister(const char *keyId)
{
    return KeyIdCommand(KEYM_MSG_REGISTER, keyId, "[keymClient] register failed, keyId is null");
}

extern "C" uint32_t VyraOmKeymDelete(const char *keyId)
{
    return KeyIdCommand(KEYM_MSG_DELETE, keyId, "[keymClient] delete failed, keyId is null");
}

namespace {

/* A request record that is wiped over its whole size whatever happens to it. */
template <typename T>
struct WipedRequest {
    // The parentheses zero a plain record, so unused bytes of the request go out as zeros and a
    // text copied without its terminator is still terminated. Allocation failure gives null, and
    // users must test req before they fill or Wipe it. Keep the object in one place: a copy would
    // share req and delete it twice.
    T *req = new (std::nothrow) T();
    ~WipedRequest()
    {
        if (req != nullptr) {
            // Wiped here even if Wipe already ran, because requests refused before the send leave
            // the function without calling it. The tap is placed between the wipe and the delete,
            // while the memory can still be read.
            OPENSSL_cleanse(req, sizeof(T));
            KeymRequestTap tap = g_requestTap.load();
            if (tap != nullptr) {
                tap(req, sizeof(T));
            }
            delete req;
        }
    }
    void Wipe() { OPENSSL_cleanse(req, sizeof(T)); }
};

}  // namespace

// Has the service encrypt a text under keyId. out has no size parameter and must have room for
// KEYM_SECRET_MAX bytes, the figure VyraOmKeymGetSecretDataLen reports. out and *outLen are
// written only on success.
extern "C" uint32_t VyraOmKeymEncrypt(const char *keyId, const char *plainText, uint32_t plainLen, uint8_t *out,
                                      uint32_t *outLen)
{
    if (keyId == nullptr || plainText == nullptr || out == nullptr || outLen == nullptr || plainLen == 0u) {
        KEYM_LOG(kLogError, "[keymClient] encrypt failed, invalid param");
        return 1u;
    }
    // The plain text travels as a text; it is never read beyond the length the caller gave,
    // and a NUL within that length would cut the secret short: refused, not cut.
    size_t textLen = strnlen(plainText, plainLen);
    // For "abc\0def" with length 7 the scan stops at 3, and 3 < 7 refuses the call. "abcdef" with
    // length 3 passes and sends "abc".
    if (textLen < plainLen) {
        KEYM_LOG(kLogError, "[keymClient] encrypt failed, plain text ends at %u of %u",
                 static_cast<unsigned>(textLen), plainLen);
        return 1u;
    }
    WipedRequest<KeymEncryptReq> w;
    if (w.req == nullptr) {
        return 1u;
    }
    KeymEncryptReq *req = w.req;
    req->plainLen = plainLen;
    int r = CopyKeyId(req->keyId, keyId);
    if (r == 0) {
        // One byte must remain for the terminator, so a text of exactly KEYM_PLAIN_MAX characters
        // is already too long. ERANGE takes the same error path as a key id that does not fit.
        if (textLen >= KEYM_PLAIN_MAX) {
            r = ERANGE;
        } else {
            std::memcpy(req->plain, plainText, textLen);
        }
    }
    if (r != 0) {
        KEYM_LOG(kLogError, "[keymClient] copy str failed, secRet is %d", r);
        return 1u;
    }
    TagMsgBlock *resp = nullptr;
    uint32_t ret = KeymSynSendMsg(KEYM_MSG_ENCRYPT, req, sizeof(*req), &resp);
    // The plain text is erased as soon as the send returns, before the reply is examined, so it
    // does not stay in memory while the result is handled.
    w.Wipe();
    if (ret != 0u || resp == nullptr || !HasData(resp)) {
        // An empty answer is the service's refusal: nothing was encrypted.
        KEYM_LOG(kLogError, "[keymClient] send keym sync msg failed, ret is %d", static_cast<int>(ret));
        WipeAndFree(resp);
        return 1u;
    }
    // The length comes from the reply, so it is checked against the room promised for out before
    // the copy.
    if (resp->dataLen > KEYM_SECRET_MAX) {
        WipeAndFree(resp);
        return 1u;
    }
    std::memcpy(out, resp->data, resp->dataLen);
    *outLen = resp->dataLen;
    WipeAndFree(resp);
    return 0u;
}

// Counterpart of VyraOmKeymEncrypt: sends the sealed bytes and hands back the text. out has no
// size parameter either and must hold KEYM_PLAIN_MAX bytes.
extern "C" uint32_t VyraOmKeymDecrypt(const char *keyId, const uint8_t *data, uint32_t dataLen, char *out,
                                      uint32_t *outLen)
{
    if (keyId == nullptr || data == nullptr || out == nullptr || outLen == nullptr) {
        KEYM_LOG(kLogError, "input param is NULL");
        return 1u;
    }
    WipedRequest<KeymDecryptReq> w;
    if (w.req == nullptr) {
        return 1u;
    }
    KeymDecryptReq *req = w.req;
    req->encLen = dataLen;
    if (CopyKeyId(req->keyId, keyId) != 0) {
        return 1u;
    }
    // memcpy_s refuses data larger than the record's field, so an oversized dataLen ends here with
    // an error and nothing is sent.
    int r = memcpy_s(req->data, sizeof(req->data), data, dataLen);
    if (r != 0) {
        KEYM_LOG(kLogError, "[keymClient] copy str failed, secRet is %d", r);
        return 1u;
    }
    TagMsgBlock *resp = nullptr;
    uint32_t ret = KeymSynSendMsg(KEYM_MSG_DECRYPT, req, sizeof(*req), &resp);
    w.Wipe();
    if (ret != 0u || !HasData(resp)) {
        KEYM_LOG(kLogError, "[keymClient] send keym sync msg failed, ret is %d", static_cast<int>(ret));
        WipeAndFree(resp);
        return 1u;
    }
    const char *text = static_cast<const char *>(resp->data);
    // The text ends at its NUL, at the end of the reply or at KEYM_PLAIN_MAX - 1 characters,
    // whichever comes first, so the terminator written below still fits. A seven-byte reply
    // "opened" with its NUL gives n = 6 and puts the terminator at out[6].
    size_t n = strnlen(text, resp->dataLen < KEYM_PLAIN_MAX - 1u ? resp->dataLen : KEYM_PLAIN_MAX - 1u);
    std::memcpy(out, text, n);
    out[n] = '\0';
    *outLen = resp->dataLen;
    WipeAndFree(resp);
    return 0u;
}

// Asks the random-number task, not the one that serves the key requests. A missing or empty reply
// gives 1.
extern "C" uint32_t VyraOmKeymGetVersion(char *out, uint32_t size)
{
    KEYM_LOG(kLogDebug, "[keymClient] GetVersion is start.");
    if (out == nullptr || size == 0u) {
        return 1u;
    }
    TagMsgBlock *resp = nullptr;
    uint32_t ret = KeymSynSendMsgToRand(KEYM_MSG_VERSION, nullptr, 0u, &resp);
    if (ret != 0u) {
        KEYM_LOG(kLogError, "[keymClient]send GetVersion syn msg fail, ret:%x.", ret);
        return 1u;
    }
    if (!HasData(resp)) {
        if (resp != nullptr) {
            (void)OsMsgSynRespFree(resp);
        }
        return 1u;
    }
    const char *text = static_cast<const char *>(resp->data);
    size_t n = strnlen(text, resp->dataLen);
    uint32_t result = 0u;
    // The terminator needs a byte of its own: a five-character version fits a buffer of 6 but not
    // one of 5. A version that does not fit is refused rather than cut, and out stays untouched.
    if (n >= size) {
        KEYM_LOG(kLogError, "[keymClient] strcpy_s Version is fail!");
        result = 1u;
    } else {
        std::memcpy(out, text, n);
        out[n] = '\0';
        KEYM_LOG(kLogInfo, "Get Version is %s.", out);
    }
    (void)OsMsgSynRespFree(resp);
    return result;
}

/* ---- Key-update callbacks -------------------------------------------------------------------- */

extern "C" uint32_t VyraOmKeymRegisterCallBack(const char *keyId, KeymUpdateCallBack callback)
{
    std::lock_guard<std::mutex> lock(g_cbLock);
    if (keyId == nullptr || g_callbackCount >= KEYM_CALLBACK_MAX) {
        KEYM_LOG(kLogError, "[keymClient] update failed, keyId is null");
        return 1u;
    }
    CallbackEntry &e = g_callbacks[g_callbackCount];
    if (CopyKeyId(e.keyId, keyId) != 0) {
        // The count has not been raised yet, so clearing the entry is enough to undo the attempt,
        // and the next registration uses the same slot.
        std::memset(&e, 0, sizeof(e));
        return 1u;
    }
    e.callback = callback;
    ++g_callbackCount;
    return 0u;
}

// Handles one key-update event. The event is not matched to a key: every registered entry is
// called and confirmed, in the order of registration.
extern "C" void KeymUpdateProcess(void)
{
    CallbackEntry entries[KEYM_CALLBACK_MAX];
    uint32_t count;
    {
        // The table is copied so that callbacks run without g_cbLock. A callback may then register
        // another one; with the lock held that would deadlock, as std::mutex is not recursive. An
        // entry added meanwhile is first called on the next event.
        std::lock_guard<std::mutex> lock(g_cbLock);
        count = g_callbackCount;
        std::memcpy(entries, g_callbacks, sizeof(entries));
    }
    for (uint32_t i = 0; i < count; ++i) {
        // The record is built anew for each entry and lives on this stack, so a callback must copy
        // what it wants to keep. The confirmation is sent after the callback has returned,
        // whatever it returned.
        KeymUpdateInfo info;
        std::memset(&info, 0, sizeof(info));
        std::memcpy(info.keyId, entries[i].keyId, sizeof(info.keyId));
        info.callback = entries[i].callback;
        if (info.callback != nullptr) {
            (void)info.callback(&info);
        }
        (void)KeymAsynSendMsg(KEYM_MSG_UPDATE_DONE, entries[i].keyId, KEYM_KEY_ID_LEN);
    }
}
