/* The configuration service: its start-up, its three tasks and every request handler. */
#include "boundsafe.h"
#include "config_log.h"
#include "vyra_config_capability.h"
#include "vyra_config_common.h"
#include "vyra_config_debug.h"
#include "vyra_config_notify.h"
#include "vyra_config_service.h"
#include "vyra_om_config_client.h"
#include "vyra_om_config_server.h"
#include "vyra_om_devm_client.h"
#include "vyra_om_log_client.h"
#include "vyra_os_monitor.h"
#include "vyra_os_signal.h"
#include "vyra_os_sysctrl.h"
#include "vyra_os_thread.h"
#include "vyra_os_timer.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <vector>

using namespace vyra_config_common;

namespace {
// Runs the configuration service as three message tasks that share one manager through g_mgr. The
// request task creates the manager, then hands each message to a handler, which checks the
// payload, calls the manager, replies and only then notifies other modules. The heartbeat task
// reports to the monitor and reacts when the logging or inspection process restarts, and the
// update task stores queued changes. g_mgr stays null until the manager is ready, so code that
// reads it must cope with null; it is atomic because several tasks read it.
std::atomic<vyra_config_mgr *> g_mgr{nullptr};
std::atomic<uint32_t> g_sendCpuId{0};
std::atomic<bool> g_started{false};

// Payloads are plain arrays of these structures and the handlers step through them by these sizes,
// so a changed layout changes the message format for clients too. With 129 bytes per key record,
// the third key starts at byte 258.
constexpr uint32_t kKeyRecordLen = sizeof(ConfigKeyRecord);   // 129
constexpr uint32_t kItemLen = sizeof(tagVyraOmConfigVal);      // 1160
constexpr uint32_t kValueRecordLen = sizeof(ConfigValueRecord); // 1028
constexpr uint32_t kIndexedLen = sizeof(ConfigIndexedRecord);  // 1164
// An array and not a pointer, because MsgVersion sends sizeof(kVersion): seven characters and the
// NUL, 8 bytes.
const char kVersion[] = "4.1.0.1";

/* The converted payload of a request and the two out-words of its handler. */
struct Request {
    // Borrowed from the dispatcher for the time of the call; handlers also read the message id and
    // the sender's names from it.
    TagMsgBlock *msg;
    // Owned by ConfigRequestDispatch, which releases it after the handler returns, so a handler
    // must neither free it nor keep pointers into it.
    OsShmInfo desc;
    // Outcome of sending the reply, and the dispatcher's return value. It stays 0 when a handler
    // sends nothing.
    uint32_t result = 0;
    // Outcome of the request itself. The client sees it only through ReplyStatus; an empty reply
    // does not carry it.
    uint32_t status = 0;
    const uint8_t *Data() const { return static_cast<const uint8_t *>(desc.addr); }
    uint32_t Size() const { return desc.size; }
};

// Payload text comes from another process and may lack a NUL, so reading stops at width at the
// latest. The bytes 'a', 'b', 0, 'x' with width 4 give "ab".
std::string Bounded(const void *data, size_t width)
{
    const char *text = static_cast<const char *>(data);
    return std::string(text, strnlen(text, width));
}

void ReplyStatus(Request &r)
{
    uint32_t status = r.status;
    (void)ResMsg(r.msg, &status, sizeof(status), &r.result);
}

// The send call works on a copy of the message block, so the request's own block is unchanged for
// whatever the handler still reads from it, such as the sender's name.
void ReplyEmpty(Request &r)
{
    TagMsgBlock copy = *r.msg;
    r.result = OsMsgSynSendResp(&copy, nullptr, 0);
}

// A zero length is passed on as an empty reply, which is also how the data requests report
// failure.
void ReplyData(Request &r, const void *data, uint32_t len)
{
    if (len == 0) {
        ReplyEmpty(r);
        return;
    }
    (void)ResMsg(r.msg, data, len, &r.result);
}

/* Releases a reply buffer after clearing it, so values do not linger in freed memory. */
void ClearAndFree(void *buffer, size_t len)
{
    if (buffer != nullptr) {
        (void)memset_s(buffer, len, 0, len); // a library call: not dropped as a dead store
        std::free(buffer);
    }
}

/* True when the request has a payload; otherwise answers as the request kind wants. */
bool MsgCheckNull(Request &r, bool statusReply)
{
    if (r.desc.addr != nullptr) {
        return true;
    }
    CFG_LOG_ERR("shmInfo->addr == nullptr");
    // Recorded in both cases, but only the status reply delivers it to the client.
    r.status = VYRA_OM_CONFIG_STATUS_NO_PAYLOAD;
    if (statusReply) {
        ReplyStatus(r);
    } else {
        ReplyEmpty(r);
    }
    return false;
}

/* The manager, or an answer for a service running without one. */
vyra_config_mgr *NeedManager(Request &r, bool statusReply)
{
    // Loaded once; the handler then keeps using this pointer, so a change of g_mgr during the
    // request does not affect it.
    vyra_config_mgr *mgr = g_mgr.load();
    if (mgr != nullptr) {
        return mgr;
    }
    r.status = CONFIG_STATUS_NO_MANAGER;
    if (statusReply) {
        ReplyStatus(r);
    } else {
        ReplyEmpty(r);
    }
    return nullptr;
}

// Finds the module to leave out of change notices. For a process that has not registered the
// result is empty, and then no named module is left out.
std::string SenderModule(const TagMsgBlock *msg)
{
    return config_notify::ModuleOfProc(msg->sendProcName);
}

// format needs exactly two %s, for the process and the joined keys. Seven keys give one line with
// five and one with two; no keys give no line.
void LogKeysFiveAPerLine(const char *format, const std::string &proc, const std::vector<std::string> &keys)
{
    for (size_t i = 0; i < keys.size(); i += 5) {
        std::string line;
        for (size_t j = i; j < keys.size() && j < i + 5; ++j) {
            if (j != i) {
                line += ", ";
            }
            line += keys[j];
        }
        CFG_LOG_INFO(format, proc.c_str(), line.c_str());
    }
}

/* ---- Handlers ------------------------------------------------------------------------------ */

void MsgRegister(Request &r)
{
    // The size has to match exactly because the payload is taken over as a structure. A
    // registration has no reply, so a wrong one is dropped silently.
    if (r.msg->dataLen < sizeof(ConfigModuleInfo) || r.Size() != sizeof(ConfigModuleInfo) || r.Data() == nullptr) {
        return;
    }
    ConfigModuleInfo info;
    // Copied rather than cast, so the payload's alignment does not matter and nothing refers to it
    // after the request.
    std::memcpy(&info, r.Data(), sizeof(info));
    config_notify::Register(info);
}

// Serves both watching and unwatching. The payload is one key record followed by the module name,
// and the message id chooses the manager call.
void MsgWatch(Request &r)
{
    if (!MsgCheckNull(r, true)) {
        return;
    }
    if (r.Size() < VYRA_OM_CONFIG_WATCH_LEN_MIN || r.Size() > VYRA_OM_CONFIG_WATCH_LEN_MAX) {
        CFG_LOG_ERR("VYRA_OM_CONFIG_WATCH, input len err:%zu", static_cast<size_t>(r.Size() / kKeyRecordLen));
        r.status = VYRA_OM_CONFIG_STATUS_WATCH_LEN;
        ReplyStatus(r);
        return;
    }
    vyra_config_mgr *mgr = NeedManager(r, true);
    if (mgr == nullptr) {
        return;
    }
    const std::string key = Bounded(r.Data(), VYRA_OM_CONFIG_KEY_LEN);
    // The name has no fixed width: it may use whatever follows the first 129 bytes, up to its NUL
    // or the end of the payload.
    const std::string module = Bounded(r.Data() + kKeyRecordLen, r.Size() - kKeyRecordLen);
    int ret = r.msg->msgId == VYRA_OM_CONFIG_WATCH ? mgr->Watch(key, module) : mgr->Unwatch(key, module);
    r.status = static_cast<uint32_t>(ret);
    ReplyStatus(r);
}

// ImportFile fills lists with the changes per module. These are sent only after a successful
// import.
void MsgImport(Request &r)
{
    if (!MsgCheckNull(r, true)) {
        return;
    }
    vyra_config_mgr *mgr = NeedManager(r, true);
    if (mgr == nullptr) {
        return;
    }
    const std::string text = Bounded(r.Data(), r.Size());
    ConfigNotifyMap lists;
    int ret = mgr->ImportFile(text.c_str(), lists);
    r.status = static_cast<uint32_t>(ret);
    // The client is answered before the notices go out, so it does not wait until all the watchers
    // have been served.
    ReplyStatus(r);
    if (ret != 0) {
        CFG_LOG_ERR("MsgImport failed:%d", ret);
        return;
    }
    (void)config_notify::NotifyLists(*mgr, lists, SenderModule(r.msg));
}

void MsgExport(Request &r)
{
    vyra_config_mgr *mgr = NeedManager(r, false);
    if (mgr == nullptr) {
        return;
    }
    std::string text;
    if (mgr->ExportConfig(text) != 0) {
        ReplyEmpty(r);
        return;
    }
    // The NUL is sent too, so 10 characters make 11 bytes. Even an empty export is therefore one
    // byte long and differs from the empty reply that reports failure.
    ReplyData(r, text.c_str(), static_cast<uint32_t>(text.size() + 1));
}

/* A command answered with its status alone; a failure is logged under the client call's name. */
void StatusCommand(Request &r, int (vyra_config_mgr::*op)(), const char *callName, bool flushDbDir)
{
    vyra_config_mgr *mgr = NeedManager(r, true);
    if (mgr == nullptr) {
        return;
    }
    // op is a pointer to a member function, which lets reset, backup and the recoverable check
    // share one path for manager, reply and log.
    r.status = static_cast<uint32_t>((mgr->*op)());
    // Runs before the reply and whatever the status, so the client hears back only after both
    // directory flushes. The request task sleeps between them, 100 ms by default, and serves no
    // other request meanwhile.
    if (flushDbDir && ConfigUseDB()) {
        const std::string dir = ConfigDbDirPath();
        FsyncFile(dir);
        OsSleepMs(vyra_config_mgr::FlushPauseMs());
        FsyncFile(dir);
    }
    ReplyStatus(r);
    if (r.status != 0) {
        CFG_LOG_ERR("%s failed:%d", callName, static_cast<int>(r.status));
    }
}

void MsgReset(Request &r)
{
    StatusCommand(r, &vyra_config_mgr::ResetConfig, "VyraOmConfigReset", false);
}

// Asks for the directory flush, unlike the other two commands, so that a confirmed backup has had
// its directory entry written out.
void MsgBackup(Request &r)
{
    StatusCommand(r, &vyra_config_mgr::BackupUserConfig, "VyraOmConfigBackup", true);
}

// Not built on StatusCommand, because RestoreUserConfig also returns the changed values, which
// have to be announced to their watchers after the reply.
void MsgRestore(Request &r)
{
    vyra_config_mgr *mgr = NeedManager(r, true);
    if (mgr == nullptr) {
        return;
    }
    ConfigNotifyMap lists;
    r.status = static_cast<uint32_t>(mgr->RestoreUserConfig(lists));
    ReplyStatus(r);
    if (r.status != 0) {
        CFG_LOG_ERR("VyraOmConfigRestore failed:%d", static_cast<int>(r.status));
        return;
    }
    (void)config_notify::NotifyLists(*mgr, lists, SenderModule(r.msg));
}

void MsgRecoverable(Request &r)
{
    StatusCommand(r, &vyra_config_mgr::IsRecoverable, "VyraOmConfigRecoverable", false);
}

// Answers with one key and its value, either the current or the default one depending on the
// message id. Failure to find the value is an empty reply.
void MsgStrGet(Request &r)
{
    if (r.msg->dataLen < kKeyRecordLen || !MsgCheckNull(r, false)) {
        return;
    }
    vyra_config_mgr *mgr = NeedManager(r, false);
    if (mgr == nullptr) {
        return;
    }
    // The smaller of payload size and key width bounds the read, so neither a short payload nor a
    // key without NUL leads past the data.
    const std::string key = Bounded(r.Data(), std::min<uint32_t>(r.Size(), VYRA_OM_CONFIG_KEY_LEN));
    std::string value;
    int ret = mgr->GetValue(key, value, r.msg->msgId == VYRA_OM_CONFIG_STRINGGETDEFAULT);
    r.status = static_cast<uint32_t>(ret);
    if (ret != 0) {
        ReplyEmpty(r);
        return;
    }
    tagVyraOmConfigVal reply;
    std::memset(&reply, 0, sizeof(reply));
    // The client's key record is echoed at the front of the zeroed reply, so the answer names the
    // key as it was asked for. The min keeps a short payload from being read past its end.
    std::memcpy(&reply, r.Data(), std::min<uint32_t>(r.Size(), kKeyRecordLen));
    int err = strcpy_s(reply.value.data, sizeof(reply.value.data), value.c_str());
    if (err != 0) {
        CFG_LOG_ERR("memcpy_s|strcpy_s failed %u, %u", static_cast<unsigned>(err),
                    static_cast<unsigned>(value.size()));
        ReplyEmpty(r);
        return;
    }
    // The length leaves out the NUL: the value "on" is sent with length 2.
    reply.value.len = static_cast<uint32_t>(value.size());
    ReplyData(r, &reply, sizeof(reply));
    std::memset(&reply, 0, sizeof(reply));
}

/* One value per record with its length (without or with the NUL); false when one does not
 * fit. */
bool FillValues(ConfigValueRecord *records, const std::vector<std::string> &values, bool lengthWithNul)
{
    for (size_t i = 0; i < values.size(); ++i) {
        // A value that does not fit with its NUL stops the filling; ReplyValues then throws away
        // the records already filled instead of sending a partial answer.
        if (strcpy_s(records[i].data, sizeof(records[i].data), values[i].c_str()) != 0) {
            return false;
        }
        // For the value "abc" the length is 3 without and 4 with the NUL. Clients of the two
        // requests expect different counts, so the flag must stay with its caller.
        records[i].len = static_cast<uint32_t>(values[i].size() + (lengthWithNul ? 1 : 0));
    }
    return true;
}

/* Replies one value record per value in one zeroed allocation, cleared before it is freed;
 * an empty reply when memory runs out (status allocStatus) or a value does not fit. */
void ReplyValues(Request &r, const std::vector<std::string> &values, bool lengthWithNul, const char *request,
                 uint32_t allocStatus, const char *handler)
{
    // Three values take 3 * 1028 = 3084 bytes. Callers pass at least one value: MsgStrMget reads
    // at least one key, and MsgStrInsGet answers an empty result itself.
    const size_t len = values.size() * kValueRecordLen;
    auto *records = static_cast<ConfigValueRecord *>(std::calloc(values.size(), kValueRecordLen));
    if (records == nullptr) {
        CFG_LOG_ERR("%s: OsMemMallocSetNull:%d failed", request, static_cast<int>(len));
        r.status = allocStatus;
        ReplyEmpty(r);
        return;
    }
    if (!FillValues(records, values, lengthWithNul)) {
        CFG_LOG_ERR("%s:failed memcpy_s, %d", handler, static_cast<int>(ERANGE));
        ClearAndFree(records, len);
        ReplyEmpty(r);
        return;
    }
    ReplyData(r, records, static_cast<uint32_t>(len));
    // Freed only after the reply call has returned, since ResMsg is given this buffer.
    ClearAndFree(records, len);
}

// Reads an array of key records, has the manager fill in a value for each and replies with the
// values alone. The client has to match them to its keys by position, so their order must not
// change.
void MsgStrMget(Request &r)
{
    if (r.msg->dataLen < kKeyRecordLen || !MsgCheckNull(r, false)) {
        return;
    }
    vyra_config_mgr *mgr = NeedManager(r, false);
    if (mgr == nullptr) {
        return;
    }
    // Incomplete records at the end are ignored, but a payload shorter than one record still
    // counts as one key: 387 bytes give 3 keys, 100 bytes give 1.
    uint32_t n = std::max<uint32_t>(r.Size() / kKeyRecordLen, 1);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (uint32_t i = 0; i < n; ++i) {
        size_t offset = static_cast<size_t>(i) * kKeyRecordLen;
        // Clamping the offset to the payload size keeps the subtraction from wrapping below zero.
        // For the only key of a 100-byte payload the width is at most 100, not the full key width.
        size_t width = std::min<size_t>(VYRA_OM_CONFIG_KEY_LEN, r.Size() - std::min<size_t>(offset, r.Size()));
        pairs.emplace_back(Bounded(r.Data() + std::min<size_t>(offset, r.Size()), width), std::string());
    }
    int ret = mgr->MGetValue(pairs, r.msg->msgId == VYRA_OM_CONFIG_STRINGMGETDEFAULT);
    r.status = static_cast<uint32_t>(ret);
    if (ret != 0) {
        ReplyEmpty(r);
        return;
    }
    std::vector<std::string> values;
    for (auto &p : pairs) {
        values.push_back(std::move(p.second));
    }
    ReplyValues(r, values, false, "VYRA_OM_CONFIG_STRINGMGET", 14, "MsgStrMget");
}

// Returns the values of all instances of one key. It differs from MsgStrMget in two details that
// clients see: lengths include the NUL, and no record is sent when there are no values.
void MsgStrInsGet(Request &r)
{
    if (!MsgCheckNull(r, false)) {
        return;
    }
    vyra_config_mgr *mgr = NeedManager(r, false);
    if (mgr == nullptr) {
        return;
    }
    // The key may take up the whole payload here, as there is no record around it.
    const std::string key = Bounded(r.Data(), r.Size());
    std::vector<std::string> values;
    int ret = mgr->InstGetValues(key, values, r.msg->msgId == VYRA_OM_CONFIG_STRINGINSGETDEFAULT);
    r.status = static_cast<uint32_t>(ret);
    // An existing key without instances also gets the empty reply, with status 0 kept internally.
    if (ret != 0 || values.empty()) {
        ReplyEmpty(r);
        return;
    }
    ReplyValues(r, values, true, "VYRA_OM_CONFIG_STRINGINSGET", 16, "MsgStrInsGet");
}

// Stores one value, replies, then notifies the watchers that SetValue returned. The payload is
// wiped at the end because it holds the value in clear text.
void MsgStrSet(Request &r)
{
    if (r.msg->dataLen < kItemLen || !MsgCheckNull(r, true)) {
        return;
    }
    vyra_config_mgr *mgr = NeedManager(r, true);
    // dataLen was checked above, but the item is read from the converted payload, so that size is
    // checked as well before the cast.
    if (mgr != nullptr && r.Size() >= kItemLen) {
        const auto *item = reinterpret_cast<const tagVyraOmConfigVal *>(r.Data());
        const std::string key = Bounded(item->key, sizeof(item->key));
        const std::string value = Bounded(item->value.data, sizeof(item->value.data));
        std::vector<std::string> watchers;
        int ret = mgr->SetValue(key, value, watchers);
        // Logs who changed which key; the value is left out on purpose of the line's content, as
        // it may be sensitive.
        CFG_LOG_INFO("setcfg [%s] [%s]", Bounded(r.msg->sendProcName, OS_MSG_NAME_LEN).c_str(), key.c_str());
        r.status = static_cast<uint32_t>(ret);
        ReplyStatus(r);
        if (ret == 0) {
            (void)config_notify::Notify(*mgr, &key, value, watchers, SenderModule(r.msg));
        }
    }
    // Also reached without a manager or after a failed set, so the value is cleared on those paths
    // too. It must come last: item points into this memory.
    std::memset(r.desc.addr, 0, std::min<uint32_t>(r.Size(), kItemLen));
}

// Serves both multi-set requests. The items go to the manager as one map in a single call, and the
// resulting changes come back grouped by module for NotifyLists.
void MsgStrMset(Request &r)
{
    if (r.msg->dataLen < kItemLen || !MsgCheckNull(r, true)) {
        return;
    }
    vyra_config_mgr *mgr = NeedManager(r, true);
    if (mgr != nullptr) {
        // Trailing bytes that do not make up a whole item are ignored: 2400 bytes hold two items
        // of 1160 and 80 bytes left over.
        const uint32_t n = r.Size() / kItemLen;
        std::map<std::string, std::string> entries;
        std::vector<std::string> keys;
        for (uint32_t i = 0; i < n; ++i) {
            const auto *item = reinterpret_cast<const tagVyraOmConfigVal *>(r.Data() + static_cast<size_t>(i) * kItemLen);
            std::string key = Bounded(item->key, sizeof(item->key));
            // emplace does not overwrite, so when a key appears twice in one request the first
            // value is used.
            if (entries.emplace(key, Bounded(item->value.data, sizeof(item->value.data))).second) {
                keys.push_back(key);
            }
        }
        // Taken from the map, so the log lists each key once and in name order, not in the order
        // of the request.
        std::vector<std::string> sorted;
        for (const auto &e : entries) {
            sorted.push_back(e.first);
        }
        LogKeysFiveAPerLine("[%s] change config [%s]", Bounded(r.msg->sendProcName, OS_MSG_NAME_LEN), sorted);
        ConfigNotifyMap lists;
        int ret = mgr->MSetValue(entries, lists, false);
        r.status = static_cast<uint32_t>(ret);
        ReplyStatus(r);
        if (ret == 0) {
            (void)config_notify::NotifyLists(*mgr, lists, SenderModule(r.msg));
        }
    }
    // Clears the whole payload and not just one item, since values may sit anywhere in it.
    std::memset(r.desc.addr, 0, r.Size());
}

// Flattens the manager's result, a list of index and value pairs per key, into one array of
// indexed records. The records of one key stay together, in key order.
void MsgGetCollections(Request &r)
{
    if (r.msg->dataLen < kKeyRecordLen || !MsgCheckNull(r, false)) {
        return;
    }
    vyra_config_mgr *mgr = NeedManager(r, false);
    if (mgr == nullptr) {
        return;
    }
    const std::string key = Bounded(r.Data(), std::min<uint32_t>(r.Size(), VYRA_OM_CONFIG_KEY_LEN));
    std::map<std::string, std::vector<std::pair<uint8_t, std::string>>> collections;
    int ret = mgr->GetCollections(key, collections, r.msg->msgId == VYRA_OM_CONFIG_GETDEFAULT);
    r.status = static_cast<uint32_t>(ret);
    if (ret != 0) {
        ReplyEmpty(r);
        return;
    }
    // Counted first so that a single allocation holds everything: two keys with 3 and 2 values
    // need 5 * 1164 = 5820 bytes.
    size_t total = 0;
    for (const auto &c : collections) {
        total += c.second.size();
    }
    const size_t len = total * kIndexedLen;
    auto *records = static_cast<ConfigIndexedRecord *>(std::calloc(total, kIndexedLen));
    if (records == nullptr) {
        CFG_LOG_ERR("VYRA_OM_CONFIG_GET: OsMemMallocSetNull:%d failed", static_cast<int>(len));
        r.status = 14;
        ReplyEmpty(r);
        return;
    }
    // Runs on across both loops; it ends at total because the same lists were counted above.
    size_t i = 0;
    for (const auto &c : collections) {
        for (const auto &v : c.second) {
            ConfigIndexedRecord &rec = records[i++];
            // One name or value that does not fit cancels the whole reply, and the records filled
            // so far are cleared with the buffer.
            if (strcpy_s(rec.item.key, sizeof(rec.item.key), c.first.c_str()) != 0 ||
                strcpy_s(rec.item.value.data, sizeof(rec.item.value.data), v.second.c_str()) != 0) {
                CFG_LOG_ERR("memcpy_s|strcpy_s failed %u, %u", static_cast<unsigned>(ERANGE),
                            static_cast<unsigned>(v.second.size()));
                ClearAndFree(records, len);
                ReplyEmpty(r);
                return;
            }
            rec.item.keyLen = static_cast<uint8_t>(c.first.size());
            rec.item.value.len = static_cast<uint32_t>(v.second.size());
            // The index byte is passed on as the manager gives it, without the translation that
            // Item2Index does for notices.
            rec.index = v.first;
        }
    }
    ReplyData(r, records, static_cast<uint32_t>(len));
    ClearAndFree(records, len);
}

// Sends the text with its NUL, so an empty error text still arrives as one byte, while an empty
// reply means that the manager could not supply it.
void MsgImportErr(Request &r)
{
    vyra_config_mgr *mgr = NeedManager(r, false);
    if (mgr == nullptr) {
        return;
    }
    std::string text;
    if (mgr->GetImportError(text) != 0) {
        ReplyEmpty(r);
        return;
    }
    CFG_LOG_INFO("VyraOmConfigImportErr errBuf:%s", text.c_str());
    ReplyData(r, text.c_str(), static_cast<uint32_t>(text.size() + 1));
}

void MsgAttribute(Request &r)
{
    if (r.msg->dataLen < kKeyRecordLen || !MsgCheckNull(r, false)) {
        return;
    }
    vyra_config_mgr *mgr = NeedManager(r, false);
    if (mgr == nullptr) {
        return;
    }
    const std::string key = Bounded(r.Data(), std::min<uint32_t>(r.Size(), VYRA_OM_CONFIG_KEY_LEN));
    ConfigAttribute attribute;
    int ret = mgr->GetAttribute(key, attribute);
    r.status = static_cast<uint32_t>(ret);
    if (ret != 0) {
        ReplyEmpty(r);
        return;
    }
    ReplyData(r, &attribute, sizeof(attribute));
}

void MsgVersion(Request &r)
{
    ReplyData(r, kVersion, sizeof(kVersion));
}

// The payload's first record names the process and each further record a key it wants to check.
// The request has no reply, so the handler loads g_mgr itself instead of using NeedManager, which
// would answer.
void MsgRegChecker(Request &r)
{
    if (r.msg->dataLen < 2 * kKeyRecordLen || r.Data() == nullptr) {
        return;
    }
    vyra_config_mgr *mgr = g_mgr.load();
    if (mgr == nullptr) {
        return;
    }
    char proc[VYRA_OM_CONFIG_MODULE_NAME_LEN] = {};
    const std::string procText = Bounded(r.Data(), VYRA_OM_CONFIG_KEY_LEN);
    // The process name arrives in a key-sized field but is stored in a module-name buffer, so its
    // length has to be checked again; if it does not fit, no key is registered.
    int err = strcpy_s(proc, sizeof(proc), procText.c_str());
    if (err != 0) {
        CFG_LOG_ERR("strcpy_s failed %u, len[%u]", static_cast<unsigned>(err),
                    static_cast<unsigned>(r.Data()[VYRA_OM_CONFIG_KEY_LEN]));
        return;
    }
    ConfigCheckerInfo checker;
    checker.procName = proc;
    // The task comes from the message header, not from the payload, so the checker is tied to the
    // task that sent the request.
    checker.taskName = Bounded(r.msg->sendTaskName, OS_MSG_NAME_LEN);
    // Uses the smaller of the two sizes so that the loop stays within both. 387 bytes give n = 3
    // and thus two keys, at i = 1 and 2; record 0 is the process name.
    const uint32_t n = std::min(r.msg->dataLen, r.Size()) / kKeyRecordLen;
    for (uint32_t i = 1; i < n; ++i) {
        const std::string key = Bounded(r.Data() + static_cast<size_t>(i) * kKeyRecordLen, VYRA_OM_CONFIG_KEY_LEN);
        (void)mgr->AddChecker(key.c_str(), checker);
    }
}

using Handler = void (*)(Request &);

// Some ids share a handler, which then looks at msgId to tell them apart. An id missing here is
// accepted by the dispatcher but gets no reply.
std::map<uint32_t, Handler> HandlerTable()
{
    return {
        {VYRA_OM_CONFIG_REGISTER, MsgRegister},
        {VYRA_OM_CONFIG_WATCH, MsgWatch},
        {VYRA_OM_CONFIG_UNWATCH, MsgWatch},
        {VYRA_OM_CONFIG_IMPORT, MsgImport},
        {VYRA_OM_CONFIG_EXPORT, MsgExport},
        {VYRA_OM_CONFIG_RESET, MsgReset},
        {VYRA_OM_CONFIG_BACKUP, MsgBackup},
        {VYRA_OM_CONFIG_RESTORE, MsgRestore},
        {VYRA_OM_CONFIG_RECOVERABLE, MsgRecoverable},
        {VYRA_OM_CONFIG_STRINGGET, MsgStrGet},
        {VYRA_OM_CONFIG_STRINGGETDEFAULT, MsgStrGet},
        {VYRA_OM_CONFIG_STRINGMGET, MsgStrMget},
        {VYRA_OM_CONFIG_STRINGMGETDEFAULT, MsgStrMget},
        {VYRA_OM_CONFIG_STRINGINSGET, MsgStrInsGet},
        {VYRA_OM_CONFIG_STRINGINSGETDEFAULT, MsgStrInsGet},
        {VYRA_OM_CONFIG_STRINGSET, MsgStrSet},
        {VYRA_OM_CONFIG_STRINGMSET, MsgStrMset},
        {VYRA_OM_CONFIG_SETCOLLECTIONS, MsgStrMset},
        {VYRA_OM_CONFIG_GET, MsgGetCollections},
        {VYRA_OM_CONFIG_GETDEFAULT, MsgGetCollections},
        {VYRA_OM_CONFIG_IMPORTERR, MsgImportErr},
        {VYRA_OM_CONFIG_ATTRIBUTE, MsgAttribute},
        {VYRA_OM_CONFIG_VERSION, MsgVersion},
        {VYRA_OM_CONFIG_REGCHECKER, MsgRegChecker},
    };
}

/* ---- Logging start, device-management callback -------------------------------------------- */

void StartLogging()
{
    // Used at start-up and again after the logging process restarted, so it must be possible to
    // run it more than once.
    if (ConfigLogStart(VYRA_OM_CONFIG_PROC_NAME) == 0) {
        CFG_LOG_INFO("VyraOmLogInit success");
    }
}

void DevmNotify(uint32_t cbId, uint32_t, uint32_t, void *)
{
    // The device is about to lose power or be reset: every item is written out.
    if (cbId == 12 || cbId == 13) {
        // The callback can arrive when no manager could be started; then there is nothing to
        // write.
        vyra_config_mgr *mgr = g_mgr.load();
        if (mgr != nullptr) {
            mgr->FlushAll();
        }
    }
}

/* ---- Task entries ----------------------------------------------------------------------------- */

int MsgTaskEntry(OsTaskInfo *)
{
    // Logging comes first so that the steps below can report their failures.
    StartLogging();
    ConfigLogPlatformVersion();
    // Neither a missing capability nor a failed manager ends the task. It goes on with g_mgr null
    // and requests are answered with CONFIG_STATUS_NO_MANAGER, so clients get an answer instead of
    // waiting.
    if (ConfigReadCapability() != 0) {
        CFG_LOG_ERR("init capability failed");
    } else {
        // An exception from building the manager would otherwise leave the task entry before its
        // message loop starts.
        try {
            vyra_config_mgr *mgr = vyra_config_mgr::GetInstance();
            // A manager that exists but did not finish its start is not published, so handlers
            // never work on it.
            if (mgr != nullptr && mgr->ready) {
                g_mgr.store(mgr);
            }
        } catch (const std::exception &e) {
            CFG_LOG_ERR("VyraOmCheckInitRst failed, exception is %s", e.what());
        }
    }
    ConfigDebugShellStart();
    int ret = VyraOmDevmClientInit(VYRA_OM_CONFIG_PROC_NAME, 0);
    if (ret != 0) {
        CFG_LOG_ERR("VyraOmDevmClientInit fail %d", ret);
    } else {
        VyraOmDevmNotifyCallback(DevmNotify);
    }
    ConfigInspectRegister();
    // Set after the manager and the callbacks are in place and before the loop, which keeps this
    // thread until the task ends.
    g_started.store(true);
    return static_cast<int>(OsMsgTaskRoutineByName("MSG_TASK"));
}

int32_t HeartBeatTick(OsTmrInfo *)
{
    (void)OsMonitorProActivate(VYRA_OM_CONFIG_PROC_NAME);
    return 0;
}

// Registers with the process monitor, starts the timer that reports to it, subscribes to process
// starts and then serves messages. A failed timer or subscription is only logged, and the loop
// still runs.
int HeartBeatThread(OsTaskInfo *)
{
    OsMonitorProInfo monitor;
    // Cleared first so that fields not set here reach the monitor as zero.
    std::memset(&monitor, 0, sizeof(monitor));
    if (strcpy_s(monitor.procName, sizeof(monitor.procName), VYRA_OM_CONFIG_PROC_NAME) != 0) {
        CFG_LOG_ERR("HeartBeatThread strcpy_s fail");
        return 0;
    }
    monitor.timeoutMs = ConfigMonitorTime();
    (void)OsMonitorProReg(&monitor);

    OsTmrInfo timer;
    std::memset(&timer, 0, sizeof(timer));
    timer.userWords[0] = 0x2001;
    timer.paraNum = 0;
    timer.interval10Ms = ConfigHeartbeatInterval();
    timer.tmrType = 1;
    timer.callback = HeartBeatTick;
    // Stays null when no timer was created, which is what the delete after the loop tests.
    void *handle = nullptr;
    if (OsTmrCreate(&timer, &handle) != 0) {
        CFG_LOG_ERR("HeartBeatTimerStart failed");
    }

    OsMsgSubscribeInfo events[2];
    std::memset(events, 0, sizeof(events));
    // These names are compared again in ConfigProcStartHandler, so both places have to change
    // together.
    const char *const publishers[2] = {"omlog", "ominspect"};
    for (int i = 0; i < 2; ++i) {
        events[i].eventId = OS_MSG_PROC_STARTRESULT;
        (void)strcpy_s(events[i].pubProcName, sizeof(events[i].pubProcName), publishers[i]);
        (void)strcpy_s(events[i].pubTaskName, sizeof(events[i].pubTaskName), publishers[i]);
        (void)strcpy_s(events[i].subTaskName, sizeof(events[i].subTaskName), "OMCONFIG_HB");
    }
    uint32_t ret = OsMsgSubscribeEvent(events, 2);
    if (ret != 0) {
        CFG_LOG_ERR("OsMsgSubscribeEvent failed! ret = %d", static_cast<int>(ret));
    }
    // Blocks while the task serves messages; the timer must therefore be deleted after it and not
    // before, or the heartbeat would stop.
    ret = OsMsgTaskRoutineByName("OMCONFIG_HB");
    if (handle != nullptr) {
        (void)OsTmrDelete(handle);
    }
    return static_cast<int>(ret);
}

int UpdateTaskEntry(OsTaskInfo *)
{
    return static_cast<int>(OsMsgTaskRoutineByName(VYRA_OM_CONFIG_UPDATE_TASK));
}

// Each row ties a task name to its message handler and its entry function. The entry has to pass
// the same name to OsMsgTaskRoutineByName, and the subscriptions above name "OMCONFIG_HB" as
// receiver. The array size is repeated as the count given to OsTaskRun.
OsTaskInfo g_tasks[3] = {
    {"MSG_TASK", 0, 0, 256, ConfigRequestDispatch, MsgTaskEntry},
    {"OMCONFIG_HB", 0, 0, 256, ConfigProcStartHandler, HeartBeatThread},
    {VYRA_OM_CONFIG_UPDATE_TASK, 0, 0, 256, VyraOmUpdateMsgProcess, UpdateTaskEntry},
};

// Empty sinks for the message bus and the OS layer: their own log texts are dropped and do not mix
// with the service's log.
void EmptyBusLog(uint32_t, const char *) {}
void EmptyDebug(uint32_t, const char *) {}
} // namespace

vyra_config_mgr *ConfigServiceManager()
{
    return g_mgr.load();
}

void ConfigServiceSeamSetManager(vyra_config_mgr *mgr)
{
    g_mgr.store(mgr);
}

// Only forgets the pointer; the manager object itself is not destroyed here.
void ConfigServiceSeamReset()
{
    g_mgr.store(nullptr);
    g_started.store(false);
}

bool ConfigServiceStarted()
{
    return g_started.load();
}

bool ConfigSenderAllowed(const TagMsgBlock *msg)
{
    return msg->uid == 0 || msg->uid == 1000;
}

// A message every handler accepts: not null, from a permitted sender. The refusal is logged
// with the handler's own prefix.
static bool ConfigMessageAccepted(const TagMsgBlock *msg, const char *refusalPrefix)
{
    // Null is tested first because the sender check and the log line below read the message.
    if (msg == nullptr) {
        CFG_LOG_ERR("msg is NULL");
        return false;
    }
    if (!ConfigSenderAllowed(msg)) {
        CFG_LOG_ERR("%sCheck srcProcName[%s] uid:[%d] msgId:[%d], permission denied.", refusalPrefix,
                    Bounded(msg->sendProcName, OS_MSG_NAME_LEN).c_str(), static_cast<int>(msg->uid),
                    static_cast<int>(msg->msgId));
        return false;
    }
    return true;
}

// Checks the sender, converts the payload, runs the handler for the id and releases the payload.
// The return value tells whether the reply could be sent, not whether the request succeeded; a
// refused sender gets 15 and a payload that cannot be read 14, both without a reply.
int ConfigRequestDispatch(TagMsgBlock *msg)
{
    if (!ConfigMessageAccepted(msg, "")) {
        return 15;
    }
    Request r{msg, {}};
    if (GetMsgData(msg, &r.desc) != 0) {
        return 14;
    }
    const std::map<uint32_t, Handler> table = HandlerTable();
    // This id only registers the debug shell and needs no payload or manager, so it stays outside
    // the table. Ids outside the range up to VYRA_OM_CONFIG_CHECK are ignored, but their payload
    // is still released below.
    if (msg->msgId == VYRA_OM_CONFIG_SSHREG) {
        ConfigDebugShellRegister();
    } else if (msg->msgId > VYRA_OM_CONFIG_SSHREG && msg->msgId <= VYRA_OM_CONFIG_CHECK) {
        auto it = table.find(msg->msgId);
        if (it != table.end()) {
            it->second(r);
        }
    }
    (void)FreeMsgData(&r.desc);
    return static_cast<int>(r.result);
}

int ConfigProcStartHandler(TagMsgBlock *msg)
{
    if (!ConfigMessageAccepted(msg, "")) {
        return 15;
    }
    // Decides by the process name in the message which connection has to be renewed; other senders
    // are logged and otherwise ignored.
    const std::string sender = Bounded(msg->sendProcName, OS_MSG_NAME_LEN);
    CFG_LOG_ERR("proc restart recv msg id:%u from %s", msg->msgId, sender.c_str());
    // The old logging client is shut down before it is started again, because its connection
    // belonged to the process that has been replaced.
    if (sender == "omlog") {
        (void)VyraOmLogClientUnInit();
        StartLogging();
    } else if (sender == "ominspect") {
        ConfigInspectReinit();
    }
    return 0;
}

// The message is only a wake-up call; the changes themselves are in the manager's queue.
int VyraOmUpdateMsgProcess(TagMsgBlock *msg)
{
    if (!ConfigMessageAccepted(msg, "[VyraOmUpdateMsgProcess]Permission deny. ")) {
        return 15;
    }
    vyra_config_mgr *mgr = g_mgr.load();
    if (mgr == nullptr) {
        return 0;
    }
    // The queue is looked at under its lock only.
    ConfigUpdateBatch batch;
    // A wake-up that finds nothing to take is normal and not an error.
    if (!mgr->TakeUpdateBatch(batch)) {
        return 0;
    }
    // Works on the local batch after it has left the queue. Storing is tried up to three times and
    // may sleep between directory flushes, which is why it has a task of its own and does not hold
    // up requests.
    mgr->ProcessUpdateBatch(batch);
    return 0;
}

// Prepares the process and then runs the three tasks. A failed preparation step is logged and
// skips the later steps of the chain, but the tasks are started all the same.
extern "C" int VyraConfigTaskMain(void)
{
    ConfigDebugShellBind();
    OsMsgRegLogFunc(EmptyBusLog);
    (void)OsMsgSetLogLevel(3);
    (void)OsRegDebugFunc(EmptyDebug);

    // The signal mask is set before OsTaskRun because new threads inherit the mask of the thread
    // that creates them; set later, it would not reach the tasks.
    OsSigSet set;
    int ret = OsSigEmptySet(&set);
    if (ret != 0) {
        CFG_LOG_ERR("OsSigEmptySet fail:%d", ret);
    } else if ((ret = OsSigAddSet(&set, 18)) != 0 || (ret = OsSigAddSet(&set, 16)) != 0) {
        CFG_LOG_ERR("OsSigAddSet fail:%d", ret);
    } else if ((ret = OsPthreadSigmask(0, &set, nullptr)) != 0) {
        CFG_LOG_ERR("OsPthreadSigmask fail:%d", ret);
    } else if ((ret = OsTmrManagerInit(1, 0, 0)) != 0) {
        CFG_LOG_ERR("Init 10ms timer failed:%d", ret);
    }
    g_sendCpuId.store(0);
    SetProcName(VYRA_OM_CONFIG_PROC_NAME);

    (void)OsTaskRun(VYRA_OM_CONFIG_PROC_NAME, g_tasks, 3);
    // Pairs with the bind at the top and runs once OsTaskRun has returned.
    ConfigDebugShellUnbind();
    return 0;
}
