/* Whole-configuration operations: import, export, the diagnostics copy, the user backup and
 * its restore, and the reset to defaults. */
#include "config_log.h"
#include "vyra_config_capability.h"
#include "vyra_config_common.h"
#include "vyra_config_mgr.h"

using namespace vyra_config_common;

namespace {
const char kBlocklistKey[] = "DEVM.NET.PORT.BLOCKLIST";
const char kApEnableKey[] = "DEVM.WIFI.AP.ENABLE";
const char kApSsidKey[] = "DEVM.WIFI.AP.SSID";
const char kApPasswordKey[] = "DEVM.WIFI.AP.PASSWORD";
constexpr size_t kImportMaxValues = 500;
} // namespace

namespace {
/* Whether the imported access-point switch must fall back to the default: the import
 * brings an empty access-point name, or it brings one while no password is set. */
bool ApEnableUsesDefault(vyra_config_mgr &mgr, const ConfigItemTable &imported)
{
    auto it = imported.find(kApSsidKey);
    if (it == imported.end()) {
        CFG_LOG_INFO("find no ssid");
        return false;
    }
    if (it->second.values.empty()) {
        CFG_LOG_ERR("tmpInfo is null");
        return false;
    }
    if (it->second.values[0].second.empty()) {
        CFG_LOG_INFO("input ssid is empty");
        return true;
    }
    std::string password;
    if (mgr.GetValue(kApPasswordKey, password, false) == 0 && password.empty()) {
        CFG_LOG_INFO("pwd is empty");
        return true;
    }
    return false;
}
} // namespace

int vyra_config_mgr::ImportFile(const char *text, ConfigNotifyMap &out)
{
    out.clear();
    if (!ConfigUseDB()) {
        return 0;
    }
    std::string version;
    ConfigItemTable imported;
    int ret = xml->ParseConfigText(text, version, imported);
    if (ret != 0) {
        CFG_LOG_GENERAL(CONFIG_LOG_ERROR, 1, "ImportFile failed: %d", ret);
        return ret;
    }
    std::map<std::string, std::string> entries;
    for (const auto &entry : imported) {
        const std::string &key = entry.first;
        const ConfigItem &item = entry.second;
        if (item.values.size() > kImportMaxValues) {
            CFG_LOG_GENERAL(CONFIG_LOG_ERROR, 1, "ImportFile config value size is invalid,this key:%s value size: %u.",
                            key.c_str(), static_cast<uint32_t>(item.values.size()));
            continue;
        }
        if (key == kBlocklistKey) {
            // The list travels in two values that are joined; an item of one value is taken
            // as it is.
            std::string joined = item.values.empty() ? std::string() : item.values[0].second;
            if (item.values.size() > 1) {
                joined += item.values[1].second;
            }
            entries.emplace(key, joined);
            continue;
        }
        if (nonExportable.count(key) != 0) {
            continue;
        }
        const bool apRule = key == kApEnableKey && ApEnableUsesDefault(*this, imported);
        for (size_t i = 0; i < item.values.size(); ++i) {
            std::string value = item.values[i].second;
            if (apRule) {
                (void)GetValue(key, value, true);
            }
            entries.emplace(item.values.size() == 1 ? key : key + "." + std::to_string(i), value);
        }
    }
    std::vector<KeyIndex> accepted;
    (void)CheckBatch(entries, accepted, true);
    ApplyAccepted(accepted, out, true);
    return 0;
}

int vyra_config_mgr::GetImportError(std::string &out)
{
    out = xml != nullptr ? xml->GetImportError() : std::string();
    return 0;
}

ConfigItemTable vyra_config_mgr::ExportableTable()
{
    std::lock_guard<std::recursive_mutex> lock(valuesLock);
    ConfigItemTable table;
    for (const auto &entry : items) {
        if (entry.second.exportable != 0) {
            table.emplace(entry.first, entry.second);
        }
    }
    return table;
}

int vyra_config_mgr::ExportConfig(std::string &out)
{
    out.clear();
    if (!ConfigUseDB()) {
        return 0;
    }
    return xml->WriteConfigText(out, defaultVersion, ExportableTable()) != 0 ? 12 : 0;
}

int vyra_config_mgr::SaveInspectCopy()
{
    if (!ConfigUseDB()) {
        return 0;
    }
    return xml->WriteConfigFile(defaultVersion, ExportableTable(), ConfigInspectLogConfigPath()) != 0 ? 12 : 0;
}

int vyra_config_mgr::BackupUserConfig()
{
    if (!ConfigUseDB()) {
        return 0;
    }
    std::map<std::string, std::string> entries;
    {
        std::lock_guard<std::recursive_mutex> lock(valuesLock);
        for (const auto &entry : items) {
            const ConfigItem &item = entry.second;
            if (item.readOnly != 0) {
                continue;
            }
            for (size_t i = 0; i < item.values.size(); ++i) {
                entries.emplace(item.values.size() == 1 ? entry.first : entry.first + "." + std::to_string(i),
                                item.values[i].second);
            }
        }
    }
    const std::string path = ConfigUserFilePath();
    if (!MakeParentDirs(path) || !WriteKeyValueFile(path, entries)) {
        return 12;
    }
    return 0;
}

int vyra_config_mgr::RestoreUserConfig(ConfigNotifyMap &out)
{
    out.clear();
    if (!ConfigUseDB()) {
        return 0;
    }
    std::map<std::string, std::string> entries;
    if (!ReadKeyValueFile(ConfigUserFilePath(), entries)) {
        return 7;
    }
    return MSetValue(entries, out, true);
}

int vyra_config_mgr::IsRecoverable()
{
    if (!ConfigUseDB()) {
        return 0;
    }
    return FileExists(ConfigUserFilePath()) ? 0 : 7;
}

int vyra_config_mgr::ResetConfig()
{
    std::lock_guard<std::recursive_mutex> lock(dbLock);
    {
        std::lock_guard<std::recursive_mutex> values(valuesLock);
        for (auto &entry : items) {
            if (entry.second.reserved != 0) {
                continue;
            }
            for (auto &pair : entry.second.values) {
                if (pair.second != pair.first) {
                    pair.second = pair.first;
                }
            }
        }
        // Every batch queued before the reset holds values the reset undoes: none is stored
        // after it. A batch the update task has already taken is dropped by its generation.
        changedItems.clear();
        std::lock_guard<std::mutex> queue(updateLock);
        std::queue<ConfigUpdateBatch>().swap(updateQueue);
        ++updateGeneration;
    }
    (void)Update2DB(SnapshotAll());
    const std::string master = ConfigMasterDbPath();
    const std::string user = ConfigUserFilePath();
    (void)RemoveFile(master);
    (void)RemoveFile(user);
    return FileExists(master) || FileExists(user) ? 12 : 0;
}
