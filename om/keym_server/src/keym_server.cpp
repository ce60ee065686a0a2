/*
 * The service's task main, its two tasks and their request handling.
 */
#include <openssl/crypto.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "boundsafe.h"
#include "keym_server_internal.h"
#include "keym_store.h"
#include "vyra_keym_server.h"
#include "vyra_om_cust_util.h"
#include "vyra_om_keym_client.h"
#include "vyra_om_log_client.h"

namespace {

constexpr uint32_t kLogError = VYRA_OM_LOG_LEVEL_ERROR;
constexpr uint32_t kLogInfo = VYRA_OM_LOG_LEVEL_INFO;
constexpr uint32_t kUidRoot = 0u;
constexpr uint32_t kUidSystem = 1000u;
constexpr uint32_t kRandTaskDepth = 64u;

// Atomic because the tap is set through KeymServerSetLogTapForTest while task threads may be
// logging: KEYM_SRV_LOG reads it anew for every line.
std::atomic<KeymServerLogTap> g_logTap{nullptr};

// Built on the first call, which C++ makes thread-safe, and shared by all requests. KeyStore takes
// its own lock, so the handlers add none.
keym::KeyStore &Store()
{
    static keym::KeyStore store;
    return store;
}

// Each row ties a task name to its depth, message handler and thread entry. VyraKeymTaskMain
// passes the row count computed from the array, so a new row needs no other change there.
OsTaskInfo g_tasks[] = {
    {KEYM_SERVER_TASK_NAME, 0, 0u, KEYM_CLIENT_TASK_DEPTH, KeymServerMsgHandler, KeymServerTaskEntry},
    {KEYM_RAND_TASK_NAME, 0, 0u, kRandTaskDepth, KeymRandMsgHandler, KeymRandTaskEntry},
};

// Both handlers ask this before they look at the message id or the data. Only uid 0 and uid 1000
// pass; any other sender is logged and refused.
bool Allowed(const TagMsgBlock *msg)
{
    if (msg->uid == kUidRoot || msg->uid == kUidSystem) {
        return true;
    }
    KEYM_SRV_LOG(kLogError, "[%s]Permission deny, uid: %u, msgId: %u.", "KeymServerMsgHandler", msg->uid,
                 msg->msgId);
    return false;
}

// Only a synchronous message has a caller waiting for an answer, so other types return without
// one. A failed send is logged and not repeated.
void ReplyU32(TagMsgBlock *msg, uint32_t value)
{
    if (msg->msgType != OS_MSG_TYPE_SYN) {
        return;
    }
    uint32_t ret = OsMsgSynSendResp(msg, &value, sizeof(value));
    if (ret != 0u) {
        KEYM_SRV_LOG(kLogError, "reply to 0x%x failed, ret 0x%x", msg->msgId, ret);
    }
}

/* The refusal of a request whose answer is data. */
void ReplyEmpty(TagMsgBlock *msg)
{
    if (msg->msgType == OS_MSG_TYPE_SYN) {
        (void)OsMsgSynSendResp(msg, nullptr, 0u);
    }
}

/* The key id at the start of a key-id request. */
bool KeyIdOf(const TagMsgBlock *msg, keym::KeyId *id)
{
    // FromField may look at KEYM_KEY_ID_LEN bytes, so a shorter request has to be refused before
    // the cast. Longer data passes, and only its start is used.
    if (msg->data == nullptr || msg->dataLen < KEYM_KEY_ID_LEN) {
        KEYM_SRV_LOG(kLogError, "msg 0x%x: data of %u bytes refused", msg->msgId, msg->dataLen);
        return false;
    }
    if (!id->FromField(static_cast<const char *>(msg->data))) {
        KEYM_SRV_LOG(kLogError, "msg 0x%x: key id refused", msg->msgId);
        return false;
    }
    return true;
}

void HandleKeyIdRequest(TagMsgBlock *msg)
{
    keym::KeyId id;
    if (!KeyIdOf(msg, &id)) {
        // The existence query answers 1 for "registered", the same number as KEYM_SERVER_FAIL. A
        // refused id must therefore answer 0 there, or the caller would take it for a registered
        // key.
        ReplyU32(msg, msg->msgId == KEYM_MSG_IS_EXIST ? 0u : KEYM_SERVER_FAIL);
        return;
    }
    switch (msg->msgId) {
        case KEYM_MSG_IS_EXIST:
            ReplyU32(msg, Store().Exists(id) ? 1u : 0u);
            break;
        case KEYM_MSG_REGISTER:
            ReplyU32(msg, Store().Register(id) ? KEYM_SERVER_OK : KEYM_SERVER_FAIL);
            break;
        // KeymServerMsgHandler sends just three ids here, so what remains is KEYM_MSG_DELETE. A
        // further key-id message routed to this function needs its own case above, otherwise it
        // deletes the key.
        default:
            ReplyU32(msg, Store().Delete(id) ? KEYM_SERVER_OK : KEYM_SERVER_FAIL);
            break;
    }
}

void HandleEncrypt(TagMsgBlock *msg)
{
    if (msg->data == nullptr || msg->dataLen != sizeof(KeymEncryptReq)) {
        KEYM_SRV_LOG(kLogError, "encrypt: data of %u bytes refused", msg->dataLen);
        ReplyEmpty(msg);
        return;
    }
    // req points into the message itself, so it is valid only until KeymServerMsgHandler wipes the
    // data after this function returns.
    const auto *req = static_cast<const KeymEncryptReq *>(msg->data);
    keym::KeyId id;
    // The plain text is a text of exactly the length given: a shorter one (a NUL within the
    // length) would protect a cut secret and report success.
    size_t len = strnlen(req->plain, sizeof(req->plain));
    // With plainLen 5 and the bytes "ab", NUL, "cd", strnlen gives 2 and the request is refused.
    if (len != req->plainLen) {
        KEYM_SRV_LOG(kLogError, "encrypt: text of %u characters where %u were given, refused",
                     static_cast<unsigned>(len), req->plainLen);
        ReplyEmpty(msg);
        return;
    }
    std::vector<uint8_t> out;
    // A length equal to the field size means there was no NUL in the field, so the text has no
    // proven end. The tests run left to right: Encrypt sees only a valid id and a length from 1 to
    // the field size less one.
    if (!id.FromField(req->keyId) || len == 0u || len >= sizeof(req->plain) ||
        !Store().Encrypt(id, reinterpret_cast<const uint8_t *>(req->plain), len, &out)) {
        KEYM_SRV_LOG(kLogError, "encrypt refused");
        ReplyEmpty(msg);
        return;
    }
    // The reply is KEYM_SERVER_OVERHEAD (29) bytes longer than the text: 20 characters give 49
    // bytes.
    uint32_t ret = OsMsgSynSendResp(msg, out.data(), static_cast<uint32_t>(out.size()));
    if (ret != 0u) {
        KEYM_SRV_LOG(kLogError, "reply to 0x%x failed, ret 0x%x", msg->msgId, ret);
    }
}

void HandleDecrypt(TagMsgBlock *msg)
{
    if (msg->data == nullptr || msg->dataLen != sizeof(KeymDecryptReq)) {
        KEYM_SRV_LOG(kLogError, "decrypt: data of %u bytes refused", msg->dataLen);
        ReplyEmpty(msg);
        return;
    }
    const auto *req = static_cast<const KeymDecryptReq *>(msg->data);
    keym::KeyId id;
    keym::SecretBytes plain;
    // encLen comes from the sender and is checked against the record's data field before Decrypt
    // reads that many bytes. An empty plain text counts as a failure, since an empty reply already
    // means one.
    if (!id.FromField(req->keyId) || req->encLen > sizeof(req->data) ||
        !Store().Decrypt(id, req->data, req->encLen, &plain) || plain.size() == 0u) {
        KEYM_SRV_LOG(kLogError, "decrypt refused");
        ReplyEmpty(msg);
        return;
    }
    uint32_t ret = OsMsgSynSendResp(msg, plain.data(), static_cast<uint32_t>(plain.size()));
    if (ret != 0u) {
        KEYM_SRV_LOG(kLogError, "reply to 0x%x failed, ret 0x%x", msg->msgId, ret);
    }
}

void BroadcastStarted()
{
    // Static, so that the pointer put into info stays valid after this function returns.
    static const uint8_t kZero[4] = {0, 0, 0, 0};
    OsMsgBroadcastInfo info;
    std::memset(&info, 0, sizeof(info));
    (void)strcpy_s(info.srcTaskName, sizeof(info.srcTaskName), KEYM_SERVER_EVENT_TASK_NAME);
    info.eventId = KEYM_MSG_SERVER_STARTED;
    info.dataLen = sizeof(kZero);
    info.data = kZero;
    uint32_t ret = OsMsgBroadcastEvent(&info, 1u);
    if (ret != 0u) {
        KEYM_SRV_LOG(kLogError, "broadcast start event failed, ret 0x%x", ret);
    }
}

// With the storage path "/data" this gives "/data/keym", and MasterDir gives its sibling
// "/data/keym_master". An empty string means that no storage path is set.
std::string StoreDir()
{
    const char *storage = VyraOmCustUtilGetStoragePath();
    if (storage == nullptr || storage[0] == '\0') {
        return std::string();
    }
    return std::string(storage) + "/" + KEYM_SERVER_DIR;
}

std::string MasterDir()
{
    const char *storage = VyraOmCustUtilGetStoragePath();
    if (storage == nullptr || storage[0] == '\0') {
        return std::string();
    }
    return std::string(storage) + "/" + KEYM_SERVER_MASTER_DIR;
}

}  // namespace

extern "C" void KeymServerSetLogTapForTest(KeymServerLogTap tap)
{
    g_logTap.store(tap);
}

extern "C" KeymServerLogTap KeymServerLogTapSeam(void)
{
    return g_logTap.load();
}

extern "C" uint32_t KeymServerReloadStore(void)
{
    const std::string dir = StoreDir();
    if (dir.empty()) {
        // Open is still called, with an empty path: mkdir fails on it, but only after Open has
        // dropped the keys held in memory. Nothing from an earlier load stays usable.
        KEYM_SRV_LOG(kLogError, "no storage directory: the key store stays closed");
        (void)Store().Open(std::string());
        return KEYM_SERVER_FAIL;
    }
    return Store().Open(dir, MasterDir()) ? KEYM_SERVER_OK : KEYM_SERVER_FAIL;
}

// Returns 1 for a null message or a refused sender and 0 for everything else, including requests
// that were answered with a failure.
extern "C" int KeymServerMsgHandler(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        return 1;
    }
    if (!Allowed(msg)) {
        ReplyEmpty(msg);
        return 1;
    }
    switch (msg->msgId) {
        case KEYM_MSG_IS_EXIST:
        case KEYM_MSG_REGISTER:
        case KEYM_MSG_DELETE:
            HandleKeyIdRequest(msg);
            break;
        case KEYM_MSG_ENCRYPT:
            HandleEncrypt(msg);
            break;
        case KEYM_MSG_DECRYPT:
            HandleDecrypt(msg);
            break;
        // A notice without an answer: nothing is sent back and the store is not touched. The id
        // can be logged as a string because FromField guarantees a NUL in the field.
        case KEYM_MSG_UPDATE_DONE: {
            keym::KeyId id;
            if (KeyIdOf(msg, &id)) {
                KEYM_SRV_LOG(kLogInfo, "key update of %s handled by its owner", id.field);
            }
            break;
        }
        default:
            KEYM_SRV_LOG(kLogError, "msg 0x%x not handled", msg->msgId);
            ReplyEmpty(msg);
            break;
    }
    // The request's copy on the bus carried a secret; it goes back wiped.
    if (msg->data != nullptr && msg->dataLen != 0u) {
        // This has to come after the switch, because the handlers read the request in place.
        // OPENSSL_cleanse is used since a plain memset could be optimised away.
        OPENSSL_cleanse(msg->data, msg->dataLen);
    }
    return 0;
}

extern "C" int KeymRandMsgHandler(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        return 1;
    }
    if (!Allowed(msg)) {
        ReplyEmpty(msg);
        return 1;
    }
    if (msg->msgId == KEYM_MSG_VERSION) {
        // sizeof counts the closing NUL, so the reply is 19 bytes for the 18 characters and the
        // receiver can use it as a C string.
        static const char kVersion[] = KEYM_SERVER_VERSION;
        (void)OsMsgSynSendResp(msg, kVersion, sizeof(kVersion));
        return 0;
    }
    KEYM_SRV_LOG(kLogError, "msg 0x%x not handled", msg->msgId);
    ReplyEmpty(msg);
    return 0;
}

extern "C" int KeymServerTaskEntry(OsTaskInfo *self)
{
    // Services that started before this one learn from this event that keys can be used.
    BroadcastStarted();
    return static_cast<int>(OsMsgTaskRoutineByName(self->name));
}

extern "C" int KeymRandTaskEntry(OsTaskInfo *self)
{
    return static_cast<int>(OsMsgTaskRoutineByName(self->name));
}

// The store is opened before OsTaskRun gets the task table, so the first request already meets the
// outcome of that attempt.
extern "C" int VyraKeymTaskMain(OsTaskInfo *)
{
    // Without a usable store the service still runs and answers every request with a
    // refusal, so that callers fail at once instead of waiting for a time-out.
    (void)KeymServerReloadStore();
    uint32_t ret = OsTaskRun(KEYM_SERVER_PROC_NAME, g_tasks, static_cast<int32_t>(sizeof(g_tasks) / sizeof(g_tasks[0])));
    if (ret != 0u) {
        KEYM_SRV_LOG(kLogError, "OsTaskRun error, ret 0x%x", ret);
    }
    return static_cast<int>(ret);
}
