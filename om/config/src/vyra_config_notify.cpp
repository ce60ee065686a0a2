/* Module registry and change notices of the configuration service. */
#include "vyra_config_notify.h"

#include "boundsafe.h"
#include "config_log.h"
#include "vyra_config_common.h"
#include "vyra_os_msg.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

using namespace vyra_config_common;

namespace config_notify {
namespace {
// The registry is used from the request task; the lock only keeps a test or diagnostics
// reader on another thread safe.
std::mutex g_registryLock;
// Keys are upper-cased module names, set by Register. InitMsgBlock searches with the name exactly
// as given, so a module name passed to Notify or NotifyLists must already be in upper case to be
// found. The map's name order also decides which module ModuleOfProc returns for a process that
// registered several.
std::map<std::string, ConfigModuleInfo> g_moduleInfo;

// Message and registry names sit in fixed-width arrays that may be filled to the last byte without
// a NUL. strnlen stops at the width, so the copy never reads into the neighbouring field.
std::string FieldText(const char *field, size_t width)
{
    return std::string(field, strnlen(field, width));
}

// The separator goes before each name except the first: three names a, b, c with ", " give "a, b,
// c", and an empty list gives an empty string.
std::string Join(const std::vector<std::string> &names, const char *separator)
{
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i != 0) {
            out += separator;
        }
        out += names[i];
    }
    return out;
}
} // namespace

// Takes the name as the key and lets the process name decide on a duplicate. If process P1 has
// registered "net", stored as "NET", a later "Net" from P2 is ignored without a message, while one
// from P1 overwrites the entry with its new CPU and task.
void Register(const ConfigModuleInfo &info)
{
    const std::string name = ToUpperCopy(FieldText(info.name, sizeof(info.name)));
    std::lock_guard<std::mutex> lock(g_registryLock);
    auto it = g_moduleInfo.find(name);
    if (it == g_moduleInfo.end()) {
        g_moduleInfo.emplace(name, info);
        return;
    }
    // Both sides go through FieldText, so bytes behind the NUL cannot make two equal process names
    // look different.
    if (FieldText(it->second.procName, sizeof(it->second.procName)) ==
        FieldText(info.procName, sizeof(info.procName))) {
        it->second = info;
    }
}

// Walks the registry from its first name and stops at the first entry whose process matches. The
// comparison is case-sensitive, unlike the module names, which are folded on registration. Callers
// use the result as the sender to leave out of a notice; the empty result excludes no named
// watcher.
std::string ModuleOfProc(const char *procName)
{
    if (procName == nullptr) {
        return std::string();
    }
    const std::string proc = FieldText(procName, OS_MSG_NAME_LEN);
    std::lock_guard<std::mutex> lock(g_registryLock);
    for (const auto &entry : g_moduleInfo) {
        if (FieldText(entry.second.procName, sizeof(entry.second.procName)) == proc) {
            return entry.first;
        }
    }
    return std::string();
}

// Returns by value, so the caller can read the copy after the lock is gone and changes to it do
// not reach the registry.
std::map<std::string, ConfigModuleInfo> Registry()
{
    std::lock_guard<std::mutex> lock(g_registryLock);
    return g_moduleInfo;
}

void ClearRegistry()
{
    std::lock_guard<std::mutex> lock(g_registryLock);
    g_moduleInfo.clear();
}

// Looks the module up, then fills the block with this service as sender and the module's CPU,
// process and task as receiver. The payload stays the caller's: SendRecords frees it on failure as
// well as after the send.
int InitMsgBlock(TagMsgBlock *msg, uint32_t msgId, const std::string &module, void *payload, uint32_t len)
{
    // The entry is copied out so that the lock covers the lookup alone; building the message and
    // ConvertMsgData run without it.
    ConfigModuleInfo info;
    {
        std::lock_guard<std::mutex> lock(g_registryLock);
        auto it = g_moduleInfo.find(module);
        if (it == g_moduleInfo.end()) {
            CFG_LOG_ERR("cannot find the module: %s", module.c_str());
            CFG_LOG_ERR("g_moduleInfo :");
            for (const auto &entry : g_moduleInfo) {
                CFG_LOG_ERR("%s, ", entry.first.c_str());
            }
            return static_cast<int>(VYRA_OM_CONFIG_UNKNOWN_MODULE);
        }
        info = it->second;
    }
    // Clearing the whole block first leaves fields not set below at zero. It happens after the
    // lookup, so msg is untouched when the module is unknown.
    std::memset(msg, 0, sizeof(*msg));
    msg->msgId = msgId;
    msg->sendCpuId = 0;
    int err = strcpy_s(msg->sendProcName, sizeof(msg->sendProcName), VYRA_OM_CONFIG_PROC_NAME);
    if (err != 0) {
        CFG_LOG_ERR("InitMsgBlock memcpy_s failed:msg->sendProcName %d", err);
        return 18;
    }
    err = strcpy_s(msg->sendTaskName, sizeof(msg->sendTaskName), "MSG_TASK");
    if (err != 0) {
        CFG_LOG_ERR("InitMsgBlock memcpy_s failed:msg->sendTaskName %d", err);
        return 18;
    }
    msg->recvCpuId = info.cpuId;
    err = strcpy_s(msg->recvProcName, sizeof(msg->recvProcName),
                   FieldText(info.procName, sizeof(info.procName)).c_str());
    if (err != 0) {
        CFG_LOG_ERR("InitMsgBlock memcpy_s failed:msg->recvProcName %d", err);
        return 18;
    }
    err = strcpy_s(msg->recvTaskName, sizeof(msg->recvTaskName),
                   FieldText(info.taskName, sizeof(info.taskName)).c_str());
    if (err != 0) {
        CFG_LOG_ERR("InitMsgBlock memcpy_s failed:msg->recvTaskName %d", err);
        return 18;
    }
    return ConvertMsgData(msg, payload, len);
}

// Splits the key into base and index with the manager, then copies base and value into the record.
// The record is zeroed at the start and again on failure, so the caller gets either a complete
// record or an empty one, and the bytes behind the strings carry nothing old.
int Item2Index(vyra_config_mgr &mgr, ConfigIndexedRecord &record, const std::string &key, const std::string &value)
{
    std::memset(&record, 0, sizeof(record));
    std::string base;
    int32_t index = -1;
    // The order matters: base is filled by Dkey2KeyIndex, and the copies run only if that
    // succeeded. strcpy_s refuses a string that does not fit with its NUL instead of cutting it.
    if (mgr.Dkey2KeyIndex(key, base, index) != 0 ||
        strcpy_s(record.item.key, sizeof(record.item.key), base.c_str()) != 0 ||
        strcpy_s(record.item.value.data, sizeof(record.item.value.data), value.c_str()) != 0) {
        CFG_LOG_ERR("Item2Index:%s", key.c_str());
        std::memset(&record, 0, sizeof(record));
        return 15;
    }
    if (index >= static_cast<int32_t>(VYRA_OM_CONFIG_NO_INSTANCE)) {
        // The record's index is one byte and 255 marks "no instance": a value from index
        // 255 on is named by its full key ("BIG.LIST.256") as a value without instance, so
        // a notice never names a wrong instance.
        base = ToUpperCopy(key);
        // A negative index is turned into the "no instance" byte at the end. Index 7 is sent as 7,
        // -1 as 255, and 256 also as 255 but with the full key as its name.
        index = -1;
        if (strcpy_s(record.item.key, sizeof(record.item.key), base.c_str()) != 0) {
            CFG_LOG_ERR("Item2Index:%s", key.c_str());
            std::memset(&record, 0, sizeof(record));
            return 15;
        }
    }
    // base is by now the name really stored in the record, either the split base or the full key,
    // so the length matches it in both cases.
    record.item.keyLen = static_cast<uint8_t>(base.size());
    record.item.value.len = static_cast<uint32_t>(value.size());
    record.index = index < 0 ? static_cast<uint8_t>(VYRA_OM_CONFIG_NO_INSTANCE) : static_cast<uint8_t>(index);
    return 0;
}

// Walks the records once and closes a package just before the record that would break a limit. 600
// records with different keys give (0,500) and (500,100); 300 records of one key give (0,255) and
// (255,45). No records give no packages.
std::vector<std::pair<size_t, size_t>> SplitPackages(const ConfigIndexedRecord *records, size_t count)
{
    std::vector<std::pair<size_t, size_t>> packages;
    size_t start = 0;
    size_t run = 0; // records of the current key in the current package
    for (size_t i = 0; i < count; ++i) {
        // The test i > start makes the first record of a package begin a new run even if its key
        // equals that of the record before it, because the limit per key counts within one
        // package.
        const bool sameKey = i > start && strncmp(records[i].item.key, records[i - 1].item.key,
                                                  sizeof(records[i].item.key)) == 0;
        run = sameKey ? run + 1 : 1;
        // run already includes record i, hence the ">", while i - start counts the records before
        // it, hence the "==".
        if (i - start == VYRA_OM_CONFIG_MAX_ITEMS || run > VYRA_OM_CONFIG_MAX_VALUES) {
            packages.emplace_back(start, i - start);
            start = i;
            run = 1;
        }
    }
    // The loop closes a package only when another record follows, so the last one is added here.
    if (count > start) {
        packages.emplace_back(start, count - start);
    }
    return packages;
}

namespace {
/* Packages the records under the module's name and sends them: the bus's result, or the
 * step's code. */
int SendRecords(const std::string &module, const ConfigIndexedRecord *records, uint32_t count, bool *packaged)
{
    // packaged tells the caller whether the payload could be built at all, which the return value
    // alone would not separate from a failed send.
    uint32_t packageLen = 0;
    void *package = vyra_config_mgr::PackageData(module.c_str(), records,
                                                 count * static_cast<uint32_t>(sizeof(ConfigIndexedRecord)),
                                                 &packageLen);
    *packaged = package != nullptr;
    if (package == nullptr) {
        CFG_LOG_ERR("PackageData failed");
        return -1;
    }
    TagMsgBlock msg;
    int ret = InitMsgBlock(&msg, VYRA_OM_CONFIG_NOTIFY, module, package, packageLen);
    if (ret != 0) {
        std::free(package);
        return ret;
    }
    // The package is released right after the call whatever the result; the log lines below use
    // the message's name fields and not the payload.
    uint32_t sent = OsMsgAsynSend(&msg);
    std::free(package);
    if (sent != 0) {
        CFG_LOG_ERR("%d,%s,%s", static_cast<int>(msg.sendCpuId), FieldText(msg.sendProcName, OS_MSG_NAME_LEN).c_str(),
                    FieldText(msg.sendTaskName, OS_MSG_NAME_LEN).c_str());
        CFG_LOG_ERR("%d,%s,%s", static_cast<int>(msg.recvCpuId), FieldText(msg.recvProcName, OS_MSG_NAME_LEN).c_str(),
                    FieldText(msg.recvTaskName, OS_MSG_NAME_LEN).c_str());
        CFG_LOG_ERR("notify sendMsg failed(module:%s) : %d", module.c_str(), static_cast<int>(sent));
    }
    return static_cast<int>(sent);
}
} // namespace

// Builds one record and sends it to the watchers in turn. A watcher that cannot be reached does
// not stop the others. The return value is that of the last watcher not skipped on the way, so a
// later success replaces an earlier error code.
int Notify(vyra_config_mgr &mgr, const std::string *key, const std::string &value,
           const std::vector<std::string> &watchers, const std::string &sender)
{
    if (key == nullptr) {
        CFG_LOG_ERR("Notify failed, param is null");
        return 18;
    }
    if (watchers.empty()) {
        return 0;
    }
    ConfigIndexedRecord record;
    if (Item2Index(mgr, record, *key, value) != 0) {
        CFG_LOG_ERR("Item2Index : %s", key->c_str());
        return 15;
    }
    int last = 0;
    std::vector<std::string> notified;
    for (const auto &watcher : watchers) {
        // The module that made the change is left out, since it already knows the value.
        if (watcher == sender) {
            continue;
        }
        bool packaged = false;
        int ret = SendRecords(watcher, &record, 1, &packaged);
        if (!packaged) {
            continue;
        }
        if (ret == static_cast<int>(VYRA_OM_CONFIG_UNKNOWN_MODULE) || ret == 18) {
            continue; // the notice was never sent
        }
        last = ret;
        if (ret != 0) {
            continue;
        }
        notified.push_back(watcher);
        // Names are logged in groups of five to keep lines short: seven notified watchers give one
        // line with five names and, after the loop, one with two.
        if (notified.size() == 5) {
            CFG_LOG_INFO("cfg [%s] changes, notify [%s]", key->c_str(), Join(notified, ", ").c_str());
            notified.clear();
        }
    }
    if (!notified.empty()) {
        CFG_LOG_INFO("cfg [%s] changes, notify [%s]", key->c_str(), Join(notified, ", ").c_str());
    }
    std::memset(&record, 0, sizeof(record));
    return last;
}

// For each module, turns its list into one array of records, splits that into packages and sends
// them in order. A failed send moves on to the next module and its code is kept, even if later
// modules succeed. A value that cannot be turned into a record, or a failed allocation, ends the
// whole call, after earlier modules may already have been notified.
int NotifyLists(vyra_config_mgr &mgr, const ConfigNotifyMap &lists, const std::string &sender)
{
    int last = 0;
    for (const auto &entry : lists) {
        const std::string &module = entry.first;
        if (module == sender || entry.second.empty()) {
            continue;
        }
        const size_t count = entry.second.size();
        auto *records = static_cast<ConfigIndexedRecord *>(std::calloc(count, sizeof(ConfigIndexedRecord)));
        if (records == nullptr) {
            CFG_LOG_ERR("Notify: OsMemMallocSetNull:%d failed", static_cast<int>(count * sizeof(ConfigIndexedRecord)));
            return 14;
        }
        // The keys are kept apart from the records because they are logged after the array has
        // been cleared and freed.
        std::vector<std::string> keys;
        for (size_t i = 0; i < count; ++i) {
            const auto &pair = entry.second[i];
            // The ">=" leaves room for the NUL. When both key and value are too long, the value's
            // code 19 is returned rather than 15.
            if (pair.first.size() >= VYRA_OM_CONFIG_KEY_LEN || pair.second.size() >= VYRA_OM_CONFIG_VALUE_LEN) {
                CFG_LOG_ERR("Notify:failed msg->data, %d", static_cast<int>(EINVAL));
                std::free(records);
                return pair.second.size() >= VYRA_OM_CONFIG_VALUE_LEN ? 19 : 15;
            }
            if (Item2Index(mgr, records[i], pair.first, pair.second) != 0) {
                CFG_LOG_ERR("Notify:failed Item2Index err");
                std::free(records);
                return 15;
            }
            keys.push_back(pair.first);
        }
        // Each package stays within what the client takes (500 records, 255 of one key).
        bool packaged = false;
        int ret = 0;
        for (const auto &package : SplitPackages(records, count)) {
            ret = SendRecords(module, records + package.first, static_cast<uint32_t>(package.second), &packaged);
            // The rest of a module's packages are given up after the first failure; packages sent
            // before it are not taken back.
            if (!packaged || ret != 0) {
                break;
            }
        }
        (void)memset_s(records, count * sizeof(ConfigIndexedRecord), 0, count * sizeof(ConfigIndexedRecord));
        std::free(records);
        if (!packaged || ret == static_cast<int>(VYRA_OM_CONFIG_UNKNOWN_MODULE) || ret == 18) {
            continue;
        }
        if (ret != 0) {
            last = ret;
            continue;
        }
        // Registry() returns a temporary copy that lives until the end of this statement, long
        // enough for FieldText to build its own string. The [] can add an entry to that copy only,
        // not to the registry.
        const std::string proc = FieldText(Registry()[module].procName, VYRA_OM_CONFIG_MODULE_NAME_LEN);
        for (size_t i = 0; i < keys.size(); i += 5) {
            // The end is capped by the number of keys: 12 keys are logged as 5, 5 and 2.
            std::vector<std::string> five(keys.begin() + static_cast<long>(i),
                                          keys.begin() + static_cast<long>(std::min(keys.size(), i + 5)));
            CFG_LOG_INFO("Notify %s of config change[%s]", proc.c_str(), Join(five, ",").c_str());
        }
        CFG_LOG_ERR("config change msg to %s", proc.c_str());
    }
    return last;
}

} // namespace config_notify
