/* The configuration manager object and its start-up. */
#include "vyra_config_mgr.h"

#include "config_log.h"
#include "vyra_config_capability.h"
#include "vyra_config_common.h"
#include "vyra_encrypt.h"
#include "vyra_os_mem.h"

#include <cstdio>
#include <new>

using namespace vyra_config_common;

namespace {
std::mutex g_instanceLock;
vyra_config_mgr *g_instance = nullptr;

/* The modules that may watch keys, in this order. */
const char *const kModuleNames[] = {
    "CONF", "Audio", "Video", "Web", "Datap", "Mediactrl", "Mediapro", "Address", "Login", "Extsrv",
    "Datac", "Ai", "Security", "Iom", "Devm", "Alarm", "Ssh", "Upgrade", "Cert", "Nms", "Snmp",
    "Cwmp", "Keym", "Sitename", "Caption", "Mail", "WallPaper", "UI", "GloWin", "WbService",
    "Setting", "Launcher", "Connect", "WebApp", "Corvalink", "Bellquay", "Upgradectrl",
    "DevmService", "RemoteControl", "AiTech", "Coop", "Inspect", "devmframework", "AiAssistant",
    "RoomService", "dpClient",
};
static_assert(sizeof(kModuleNames) / sizeof(kModuleNames[0]) == 46, "known modules");

const char kWebSessionKey[] = "WEB.COMPATIBLE.LOGINSESSIONID";
const char kApSsidKey[] = "DEVM.WIFI.AP.SSID";
} // namespace

vyra_config_mgr *vyra_config_mgr::GetInstance()
{
    // Created and started once even when several threads ask at the same time.
    std::lock_guard<std::mutex> lock(g_instanceLock);
    if (g_instance != nullptr) {
        return g_instance;
    }
    vyra_config_mgr *mgr = new (std::nothrow) vyra_config_mgr();
    if (mgr == nullptr) {
        return nullptr;
    }
    g_instance = mgr;
    int ret = mgr->Init();
    if (ret != 0) {
        CFG_LOG_ERR("****pInstance->Init() failed: %d", ret);
    } else {
        mgr->ready = true;
    }
    return mgr;
}

void vyra_config_mgr::ResetInstanceForTest()
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    delete g_instance;
    g_instance = nullptr;
    ConfigDb::Destroy();
    g_configFreshDatabase.store(false);
}

void vyra_config_mgr::BuildModuleSet()
{
    modules.clear();
    for (const char *name : kModuleNames) {
        modules.insert(ToUpperCopy(name));
    }
}

int vyra_config_mgr::Init()
{
    CFG_LOG_INFO("vyra_config_mgr::Init()");
    xml = ConfigXml::Instance();
    db = ConfigDb::Get(ConfigSqliteLibraryName());
    if (xml == nullptr || db == nullptr) {
        return VYRA_OM_CONFIG_DB_OPEN_FAILED;
    }
    int n = std::snprintf(dbPath, CONFIG_DB_PATH_LEN, "%s", ConfigMasterDbPath().c_str());
    if (n < 0 || n >= static_cast<int>(CONFIG_DB_PATH_LEN)) {
        CFG_LOG_GENERAL(CONFIG_LOG_ERROR, 1, "DB create failed");
    }
    n = std::snprintf(bakDbPath, CONFIG_DB_PATH_LEN, "%s", ConfigWorkingDbPath().c_str());
    if (n < 0 || n >= static_cast<int>(CONFIG_DB_PATH_LEN)) {
        CFG_LOG_GENERAL(CONFIG_LOG_ERROR, 1, "Bak DB create failed");
    }
    defaultFilePath = ConfigDefaultFilePath();
    productDefaultFilePath.clear();
    BuildModuleSet();

    CFG_LOG_INFO("1.Load default config file");
    int ret = LoadDefaultFile();
    if (ret != 0) {
        return ret;
    }
    if (!ConfigUseDB()) {
        CFG_LOG_INFO("2.No Need Init DB");
        return 0;
    }
    std::lock_guard<std::recursive_mutex> lock(dbLock);
    CFG_LOG_INFO("2.Init DB");
    if (InitDB() == VYRA_OM_CONFIG_DB_OPEN_FAILED) {
        return VYRA_OM_CONFIG_DB_OPEN_FAILED;
    }
    CFG_LOG_INFO("3.Verifying database security");
    VerifyDbSecurity();
    CFG_LOG_INFO("4.Init memory");
    if (initMode != INIT_FROM_DEFAULT) {
        if (UpdateFromDB(true) != 0) {
            CFG_LOG_ERR("UpdateFromDB() failed");
        }
        if (initMode == INIT_UPGRADE_DEGRADE) {
            (void)ApplyUpgradeValues();
        }
    }
    CFG_LOG_INFO("5.Init check save Ip Address");
    (void)RestoreResetIpInfo();
    CFG_LOG_INFO("6.Init check save login session mode");
    (void)SetWebSessionCompatible();
    if (ConfigRandomApSsid()) {
        CFG_LOG_INFO("7.Ssid random change");
        RandomizeApSsid();
    }
    CFG_LOG_INFO("8.Memory flush to DB");
    Memoryflush2DB();
    return 0;
}

int vyra_config_mgr::LoadDefaultFile()
{
    char *text = ReadWholeFile(defaultFilePath.c_str());
    if (text == nullptr) {
        CFG_LOG_ERR("Read default File failed");
        return 1;
    }
    int ret = xml->ParseConfigText(text, defaultVersion, items);
    (void)OSMemTypeFreeMon(text, 0, 0, __LINE__, __FILE__);

    if (productDefaultFilePath.empty()) {
        CFG_LOG_ERR("Product default config is empty");
    } else {
        char *product = ReadWholeFile(productDefaultFilePath.c_str());
        if (product == nullptr) {
            CFG_LOG_ERR("Read product default File failed");
        } else {
            std::string productVersion;
            ConfigItemTable overlay;
            (void)xml->ParseConfigText(product, productVersion, overlay);
            (void)OSMemTypeFreeMon(product, 0, 0, __LINE__, __FILE__);
            for (auto &entry : overlay) {
                items[entry.first] = std::move(entry.second);
            }
        }
    }
    nonExportable.clear();
    for (const auto &entry : items) {
        if (entry.second.exportable == 0) {
            nonExportable.insert(entry.first);
        }
    }
    return ret;
}

KeyIndex vyra_config_mgr::ParseKey(const std::string &key, const std::string &value)
{
    KeyIndex k;
    k.fullKey = ToUpperCopy(key);
    k.value = value;
    k.index = -1;
    if (items.count(k.fullKey) != 0) {
        k.key = k.fullKey;
        k.index = 0;
        return k;
    }
    size_t dot = k.fullKey.find_last_of('.');
    std::string base = dot == std::string::npos ? k.fullKey : k.fullKey.substr(0, dot);
    auto it = items.find(base);
    if (it == items.end()) {
        if (base != "DB_VERSION") {
            CFG_LOG_STORM(CONFIG_LOG_ERROR, "cannot find in defaultconfig: %s,%s", k.fullKey.c_str(), base.c_str());
        }
        return k;
    }
    k.key = base;
    int32_t index = -1;
    std::string suffix = dot == std::string::npos ? std::string() : k.fullKey.substr(dot + 1);
    if (String2Int(suffix, index) && static_cast<uint32_t>(index) <= 499u) {
        k.index = index;
    }
    if (k.index >= it->second.count) {
        k.index = -1;
    }
    return k;
}

int vyra_config_mgr::GetValue(const std::string &key, std::string &out, bool useDefault)
{
    KeyIndex k = ParseKey(key, std::string());
    if (k.index < 0) {
        return static_cast<int>(CONFIG_INVALID_KEY);
    }
    const ConfigItem &item = items.at(k.key);
    if (static_cast<size_t>(k.index) >= item.values.size()) {
        return static_cast<int>(CONFIG_INVALID_KEY);
    }
    const auto &pair = item.values[static_cast<size_t>(k.index)];
    out = useDefault ? pair.first : pair.second;
    return 0;
}

bool vyra_config_mgr::CheckBuiltin(const KeyIndex &keyIndex)
{
    auto it = items.find(keyIndex.key);
    if (it == items.end()) {
        return false;
    }
    if (it->second.checker == nullptr) {
        return true;
    }
    return it->second.RunChecker(keyIndex.value);
}

int vyra_config_mgr::checkValue(const KeyIndex &keyIndex)
{
    if (keyIndex.index == -1) {
        CFG_LOG_ERR("checkValue,CONFIG_INVALID_KEY: %s", keyIndex.fullKey.c_str());
        return static_cast<int>(CONFIG_INVALID_KEY);
    }
    if (!CheckBuiltin(keyIndex)) {
        CFG_LOG_ERR("checkValue,CONFIG_INVALID_VALUE");
        return static_cast<int>(CONFIG_INVALID_VALUE);
    }
    return 0;
}

void vyra_config_mgr::StoreValue(const KeyIndex &keyIndex)
{
    auto it = items.find(keyIndex.key);
    if (it == items.end() || keyIndex.index < 0 ||
        static_cast<size_t>(keyIndex.index) >= it->second.values.size()) {
        return;
    }
    it->second.values[static_cast<size_t>(keyIndex.index)].second = keyIndex.value;
}

int vyra_config_mgr::UpdateFromDB(bool check)
{
    if (!ConfigUseDB()) {
        return 0;
    }
    std::lock_guard<std::recursive_mutex> lock(dbLock);
    std::map<std::string, std::string> rows;
    if (db == nullptr || db->sqlite3_getAllItems(CONFIG_DB_SLOT_WORKING, rows) != 0) {
        return -1;
    }
    std::vector<KeyIndex> accepted;
    for (const auto &row : rows) {
        KeyIndex k = ParseKey(row.first, row.second);
        if (k.index == -1) {
            continue;
        }
        if (check && !CheckBuiltin(k)) {
            CFG_LOG_ERR("CheckItem inValid val, key: %s", row.first.c_str());
            const ConfigItem &item = items.at(k.key);
            if (item.count > 1 && k.fullKey == k.key) {
                CFG_LOG_ERR("InValid index to int failed, key %s", row.first.c_str());
            }
            continue;
        }
        accepted.push_back(std::move(k));
    }
    for (const auto &k : accepted) {
        StoreValue(k);
    }
    return 0;
}

int vyra_config_mgr::ApplyUpgradeValues()
{
    std::map<std::string, std::string> entries;
    if (!ReadKeyValueFile(ConfigUpdateValuePath(), entries)) {
        return 0;
    }
    for (const auto &entry : entries) {
        KeyIndex k = ParseKey(entry.first, entry.second);
        if (checkValue(k) == 0) {
            StoreValue(k);
        }
    }
    return 0;
}

int vyra_config_mgr::RestoreResetIpInfo()
{
    const std::string path = ConfigResetIpSavePath();
    std::map<std::string, std::string> entries;
    if (!ReadKeyValueFile(path, entries)) {
        CFG_LOG_ERR("parse RESET_SAVE_IP_PATH failed");
        return 0;
    }
    for (const auto &entry : entries) {
        KeyIndex k = ParseKey(entry.first, entry.second);
        if (checkValue(k) == 0) {
            StoreValue(k);
        }
    }
    CFG_LOG_GENERAL(CONFIG_LOG_INFO, 1, "Reset factory restore ip info success");
    if (!RemoveFile(path)) {
        CFG_LOG_ERR("delete RESET_SAVE_IP_PATH failed");
        return 0;
    }
    return 1;
}

int vyra_config_mgr::SetWebSessionCompatible()
{
    const std::string marker = ConfigWebSessionMarkerPath();
    if (FileExists(marker)) {
        return 1;
    }
    auto it = items.find(kWebSessionKey);
    if (it == items.end()) {
        return 1;
    }
    if (!it->second.values.empty()) {
        it->second.values[0].second = "1";
    }
    CFG_LOG_GENERAL(CONFIG_LOG_INFO, 1, "Change web login session mode to compatible");
    if (!WriteTextFile(marker, std::string())) {
        CFG_LOG_ERR("create web_session_mode.txt failed");
        return 0;
    }
    return 1;
}

void vyra_config_mgr::RandomizeApSsid()
{
    std::string name;
    if (GetValue(kApSsidKey, name, true) != 0) {
        return;
    }
    uint32_t number = 0;
    (void)VYRA_CPYPT_RealRandom(reinterpret_cast<unsigned char *>(&number), sizeof(number));
    std::string text = name + "_" + std::to_string(number % 1000000u);
    KeyIndex k = ParseKey(kApSsidKey, text);
    if (k.index < 0) {
        return;
    }
    auto &pair = items.at(k.key).values[static_cast<size_t>(k.index)];
    pair.first = text;
    if (g_configFreshDatabase.load()) {
        pair.second = text;
    }
}
