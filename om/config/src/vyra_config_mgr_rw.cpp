/* Reading, checking, writing and watching configuration items. */
#include "boundsafe.h"
#include "config_log.h"
#include "vyra_config_capability.h"
#include "vyra_config_common.h"
#include "vyra_config_mgr.h"
#include "vyra_os_msg.h"

#include <cstdlib>
#include <cstring>

using namespace vyra_config_common;

void ConfigUpdateBatch::Add(const ConfigItem &item)
{
    auto &out = rows[item.name];
    out.clear();
    if (item.count == 1) {
        out.emplace_back(item.name, item.values.empty() ? std::string() : item.values[0].second);
        return;
    }
    for (size_t v = 0; v < item.values.size(); ++v) {
        out.emplace_back(item.name + "." + std::to_string(v), item.values[v].second);
    }
}

int vyra_config_mgr::MGetValue(std::vector<std::pair<std::string, std::string>> &pairs, bool useDefault)
{
    for (auto &pair : pairs) {
        int ret = GetValue(pair.first, pair.second, useDefault);
        if (ret != 0) {
            return ret;
        }
    }
    return 0;
}

int vyra_config_mgr::InstGetValues(const std::string &key, std::vector<std::string> &out, bool useDefault)
{
    out.clear();
    const std::string upper = ToUpperCopy(key);
    auto it = items.find(upper);
    const std::string shortKey = upper.empty() ? upper : upper.substr(0, upper.size() - 1);
    if (it == items.end()) {
        CFG_LOG_ERR("CONFIG_INVALID_KEY: %s,%s", upper.c_str(), shortKey.c_str());
        return static_cast<int>(CONFIG_INVALID_KEY);
    }
    const ConfigItem &item = it->second;
    if (item.values.size() == 1) {
        CFG_LOG_ERR("not instance key: %s,%s", upper.c_str(), shortKey.c_str());
        return static_cast<int>(CONFIG_INVALID_KEY);
    }
    for (const auto &pair : item.values) {
        out.push_back(useDefault ? pair.first : pair.second);
    }
    return 0;
}

int vyra_config_mgr::GetCollections(const std::string &prefix,
                                    std::map<std::string, std::vector<std::pair<uint8_t, std::string>>> &out,
                                    bool useDefault)
{
    out.clear();
    const std::string upper = ToUpperCopy(prefix);
    const std::string head = upper + ".";
    for (auto it = items.lower_bound(head); it != items.end(); ++it) {
        if (it->first.compare(0, head.size(), head) != 0) {
            break;
        }
        const ConfigItem &item = it->second;
        auto &list = out[it->first];
        if (item.values.size() == 1) {
            list.emplace_back(static_cast<uint8_t>(VYRA_OM_CONFIG_NO_INSTANCE),
                              useDefault ? item.values[0].first : item.values[0].second);
            continue;
        }
        // The wire index is one byte and 255 marks "no instance": values from index 255 on
        // are listed under their full key ("BIG.LIST.256") as values without instance.
        for (size_t v = 0; v < item.values.size(); ++v) {
            const std::string &text = useDefault ? item.values[v].first : item.values[v].second;
            if (v < VYRA_OM_CONFIG_NO_INSTANCE) {
                list.emplace_back(static_cast<uint8_t>(v), text);
            } else {
                out[it->first + "." + std::to_string(v)].emplace_back(
                    static_cast<uint8_t>(VYRA_OM_CONFIG_NO_INSTANCE), text);
            }
        }
    }
    if (out.empty()) {
        CFG_LOG_ERR("CONFIG_INVALID_KEY:  %s", upper.c_str());
        return static_cast<int>(CONFIG_INVALID_KEY);
    }
    return 0;
}

int vyra_config_mgr::GetEncrypted(const std::string &key, uint8_t &out)
{
    KeyIndex k = ParseKey(key, std::string());
    auto it = items.find(k.key);
    if (k.key.empty() || it == items.end()) {
        return static_cast<int>(CONFIG_INVALID_KEY);
    }
    out = it->second.encrypted;
    return 0;
}

int vyra_config_mgr::GetAttribute(const std::string &key, ConfigAttribute &out)
{
    std::memset(&out, 0, sizeof(out));
    KeyIndex k = ParseKey(key, std::string());
    auto it = items.find(k.key);
    if (k.key.empty() || it == items.end()) {
        return static_cast<int>(CONFIG_INVALID_KEY);
    }
    const ConfigItem &item = it->second;
    out.multi = item.count > 1 ? 1u : 0u;
    out.encrypted = item.encrypted != 0 ? 1u : 0u;
    out.lastDiff = 1;
    if (item.count > 1) {
        for (size_t i = 1; i <= item.values.size(); ++i) {
            if (item.values[i - 1].second != item.values[i - 1].first) {
                out.lastDiff = static_cast<uint32_t>(i);
            }
        }
    }
    if (strcpy_s(out.group, sizeof(out.group), item.group.c_str()) != 0) {
        std::memset(out.group, 0, sizeof(out.group));
        return 18;
    }
    return 0;
}

int vyra_config_mgr::Dkey2KeyIndex(const std::string &key, std::string &outKey, int32_t &outIndex)
{
    KeyIndex k = ParseKey(key, std::string());
    if (k.index == -1) {
        CFG_LOG_ERR("bug: Dkey2KeyIndex: %s", key.c_str());
        return 18;
    }
    outKey = k.key;
    outIndex = k.fullKey != k.key ? k.index : -1;
    return 0;
}

int vyra_config_mgr::CustomCheck(const KeyIndex &keyIndex)
{
    auto it = checkers.find(ToUpperCopy(keyIndex.key));
    if (it == checkers.end()) {
        return 0;
    }
    // A registered checker that cannot give its verdict refuses the value: accepting it
    // would store a value its owner never saw.
    const int refused = static_cast<int>(VYRA_OM_CONFIG_CHECK_UNANSWERED);
    tagVyraOmConfigVal item;
    std::memset(&item, 0, sizeof(item));
    if (strcpy_s(item.key, sizeof(item.key), keyIndex.key.c_str()) != 0 ||
        strcpy_s(item.value.data, sizeof(item.value.data), keyIndex.value.c_str()) != 0) {
        CFG_LOG_ERR("Custom Checks, request cannot be built, key %s", keyIndex.key.c_str());
        return refused;
    }
    uint32_t packageLen = 0;
    void *package = PackageData(it->second.procName.c_str(), &item, sizeof(item), &packageLen);
    if (package == nullptr) {
        CFG_LOG_ERR("Custom Checks, request cannot be built, key %s", keyIndex.key.c_str());
        return refused;
    }
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgId = VYRA_OM_CONFIG_CHECK;
    (void)strcpy_s(msg.recvProcName, sizeof(msg.recvProcName), it->second.procName.c_str());
    (void)strcpy_s(msg.recvTaskName, sizeof(msg.recvTaskName), it->second.taskName.c_str());
    msg.data = package;
    msg.dataLen = packageLen;
    TagMsgBlock *resp = nullptr;
    uint32_t ret = OsMsgSynSend(&msg, &resp, VYRA_OM_CONFIG_CHECK_TIMEOUT_MS);
    std::free(package);
    if (ret != 0) {
        CFG_LOG_ERR("Custom Checks, OsMsgSynSend fail, ret = %d", static_cast<int>(ret));
        return refused;
    }
    int result = refused;
    if (resp != nullptr && resp->data != nullptr && resp->dataLen >= sizeof(uint32_t)) {
        uint32_t word = 0;
        std::memcpy(&word, resp->data, sizeof(word));
        result = static_cast<int>(word);
        CFG_LOG_INFO("config %s custom check result : %d", keyIndex.key.c_str(), result);
    } else {
        CFG_LOG_ERR("Custom Checks, reply without result, key %s", keyIndex.key.c_str());
    }
    if (resp != nullptr) {
        (void)OsMsgSynRespFree(resp);
    }
    return result;
}

int vyra_config_mgr::CheckForSet(const KeyIndex &keyIndex)
{
    int builtin = checkValue(keyIndex);
    int custom = CustomCheck(keyIndex);
    if (builtin != 0 || custom != 0) {
        return builtin + custom;
    }
    auto it = items.find(keyIndex.key);
    if (it != items.end() && it->second.readOnly != 0) {
        return 11;
    }
    return 0;
}

int vyra_config_mgr::CheckBatch(const std::map<std::string, std::string> &entries, std::vector<KeyIndex> &out,
                                bool cont)
{
    for (const auto &entry : entries) {
        KeyIndex k = ParseKey(entry.first, entry.second);
        int ret = checkValue(k);
        if (ret != 0) {
            if (!cont) {
                return ret;
            }
            continue;
        }
        ret = CustomCheck(k);
        if (ret != 0) {
            if (!cont) {
                return ret;
            }
            CFG_LOG_GENERAL(CONFIG_LOG_ERROR, 1, "Configuration has changed failed, configName:%s", k.key.c_str());
            continue;
        }
        if (items.at(k.key).readOnly != 0) {
            if (!cont) {
                return 11;
            }
            continue;
        }
        out.push_back(std::move(k));
    }
    return 0;
}

int vyra_config_mgr::SetValue(const std::string &key, const std::string &value, std::vector<std::string> &modulesOut)
{
    KeyIndex k = ParseKey(key, value);
    int ret = CheckForSet(k);
    if (ret != 0) {
        return ret;
    }
    modulesOut.clear();
    {
        std::lock_guard<std::recursive_mutex> lock(valuesLock);
        ConfigItem &item = items.at(k.key);
        if (static_cast<size_t>(k.index) >= item.values.size()) {
            return static_cast<int>(CONFIG_INVALID_KEY);
        }
        auto &pair = item.values[static_cast<size_t>(k.index)];
        if (pair.second == k.value) {
            return 0;
        }
        pair.second = k.value;
        changedItems[k.key] = &item;
        modulesOut.assign(item.notify.begin(), item.notify.end());
    }
    QueueUpdate();
    return 0;
}

void vyra_config_mgr::ApplyValue(const KeyIndex &keyIndex, ConfigNotifyMap &out, bool logChange)
{
    ConfigItem &item = items.at(keyIndex.key);
    auto &pair = item.values[static_cast<size_t>(keyIndex.index)];
    if (logChange) {
        // Values of items marked encrypted never reach a log line.
        CFG_LOG_GENERAL(CONFIG_LOG_INFO, 1, "Configuration has changed, configName:%s, configValue:%s.",
                        keyIndex.fullKey.c_str(), item.encrypted != 0 ? "******" : keyIndex.value.c_str());
    }
    pair.second = keyIndex.value;
    changedItems[keyIndex.key] = &item;
    for (const auto &module : item.notify) {
        out[module].emplace_back(keyIndex.fullKey, keyIndex.value);
    }
}

int vyra_config_mgr::MSetValue(const std::map<std::string, std::string> &entries, ConfigNotifyMap &out, bool cont)
{
    const std::map<std::string, std::string> copy = entries;
    std::vector<KeyIndex> accepted;
    int ret = CheckBatch(copy, accepted, cont);
    if (ret != 0) {
        return ret;
    }
    out.clear();
    ApplyAccepted(accepted, out, false);
    return 0;
}

void vyra_config_mgr::ApplyAccepted(const std::vector<KeyIndex> &accepted, ConfigNotifyMap &out, bool logChange)
{
    {
        std::lock_guard<std::recursive_mutex> lock(valuesLock);
        for (const auto &k : accepted) {
            const ConfigItem &item = items.at(k.key);
            if (static_cast<size_t>(k.index) < item.values.size() &&
                item.values[static_cast<size_t>(k.index)].second != k.value) {
                ApplyValue(k, out, logChange);
            }
        }
    }
    QueueUpdate();
}

void vyra_config_mgr::QueueUpdate()
{
    if (!ConfigUseDB()) {
        return;
    }
    {
        // The values are copied here, on the thread that writes them, so the update task
        // never reads an item while a request changes it. Only the values' and the queue's
        // locks are taken: the request never waits for the update task's database work.
        std::lock_guard<std::recursive_mutex> values(valuesLock);
        std::lock_guard<std::mutex> lock(updateLock);
        ConfigUpdateBatch batch;
        for (const auto &entry : changedItems) {
            batch.Add(*entry.second);
        }
        changedItems.clear();
        batch.generation = updateGeneration;
        updateQueue.push(std::move(batch));
    }
    uint32_t ret = ConfigAsynSendMsgtoThread(0, nullptr, 0, nullptr, 0, VYRA_OM_CONFIG_UPDATE_TASK);
    if (ret != 0) {
        CFG_LOG_ERR("ConfigAsynSendMsgtoThread failed, ret : %d", static_cast<int>(ret));
    }
}

uint64_t vyra_config_mgr::UpdateGeneration()
{
    std::lock_guard<std::mutex> lock(updateLock);
    return updateGeneration;
}

bool vyra_config_mgr::TakeUpdateBatch(ConfigUpdateBatch &batch)
{
    std::lock_guard<std::mutex> lock(updateLock);
    if (updateQueue.empty()) {
        return false;
    }
    batch = std::move(updateQueue.front());
    updateQueue.pop();
    return true;
}

std::set<std::string> vyra_config_mgr::ResolveKeys(const std::string &key)
{
    std::set<std::string> out;
    const std::string upper = ToUpperCopy(key);
    if (items.count(upper) != 0) {
        out.insert(upper);
        return out;
    }
    const std::string head = upper + ".";
    for (auto it = items.lower_bound(head); it != items.end() && it->first.compare(0, head.size(), head) == 0; ++it) {
        out.insert(it->first);
    }
    return out;
}

int vyra_config_mgr::Watch(const std::string &key, const std::string &module)
{
    const std::string name = ToUpperCopy(module);
    if (modules.count(name) == 0) {
        CFG_LOG_ERR("watch: module invalid : %s", name.c_str());
        return static_cast<int>(VYRA_OM_CONFIG_UNKNOWN_MODULE);
    }
    std::set<std::string> keys = ResolveKeys(key);
    if (keys.empty()) {
        CFG_LOG_ERR("watch: key invalid : %s", key.c_str());
        return static_cast<int>(CONFIG_INVALID_KEY);
    }
    std::lock_guard<std::recursive_mutex> lock(valuesLock);
    for (const auto &k : keys) {
        items.at(k).notify.insert(name);
    }
    return 0;
}

int vyra_config_mgr::Unwatch(const std::string &key, const std::string &module)
{
    const std::string name = ToUpperCopy(module);
    if (modules.count(name) == 0) {
        return static_cast<int>(VYRA_OM_CONFIG_UNKNOWN_MODULE);
    }
    std::set<std::string> keys = ResolveKeys(key);
    if (keys.empty()) {
        return static_cast<int>(CONFIG_INVALID_KEY);
    }
    std::lock_guard<std::recursive_mutex> lock(valuesLock);
    for (const auto &k : keys) {
        items.at(k).notify.erase(name);
    }
    return 0;
}

bool vyra_config_mgr::IsEncrypted(const std::string &key) const
{
    auto it = items.find(key);
    return it != items.end() && it->second.encrypted != 0;
}
