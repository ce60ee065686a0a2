/* Capability file, platform settings and file locations of the configuration service. */
#include "vyra_config_capability.h"

#include "config_log.h"
#include "vyra_config_common.h"
#include "vyra_om_cust_util.h"
#include "vyra_om_devm_client.h"
#include "vyra_os_file.h"
#include "vyra_os_mem.h"

#include <tinyxml2.h>

#include <atomic>
#include <cstring>
#include <mutex>

using namespace vyra_config_common;

namespace {
// Stays false until a capability text with UseDB "true" has been parsed. Being atomic, it can be
// read through ConfigUseDB without a lock, while the model text needs g_modelLock.
std::atomic<bool> g_useDb{false};
std::mutex g_modelLock;
std::string g_productModel;

// Directories a test put in place of the process's own (the process's own when not set).
std::mutex g_seamLock;
// The flag and both directories change together under g_seamLock, so a reader cannot pair a new
// flag with an old directory.
bool g_seamDirsSet = false;
std::string g_seamCfgDir;
std::string g_seamStorageDir;

// Returns a copy made under the lock, and the inner block releases the lock before the process's
// own path is asked for. An empty result means that there is no directory.
std::string CfgDir()
{
    {
        std::lock_guard<std::mutex> lock(g_seamLock);
        if (g_seamDirsSet) {
            return g_seamCfgDir;
        }
    }
    const char *dir = VyraOmCustUtilGetCfgPath(0);
    return dir != nullptr ? std::string(dir) : std::string();
}

std::string StorageDir()
{
    {
        std::lock_guard<std::mutex> lock(g_seamLock);
        if (g_seamDirsSet) {
            return g_seamStorageDir;
        }
    }
    const char *dir = VyraOmCustUtilGetStoragePath();
    return dir != nullptr ? std::string(dir) : std::string();
}

std::string Storage(const char *name)
{
    return ConfigJoinPath(StorageDir().c_str(), name);
}

/* The override under "om/omconfig/" when it exists, else the plain file. */
std::string WithOverride(const char *name)
{
    std::string dir = CfgDir();
    if (dir.empty()) {
        return name;
    }
    // The full relative name is appended, its "om/" included: with the directory "/cfg", the
    // default file's override is "/cfg/om/omconfig/om/config_default.xml".
    std::string over = ConfigJoinPath(dir.c_str(), (std::string(CONFIG_OVERRIDE_DIR_NAME) + name).c_str());
    // The test runs on every call, so an override that appears or disappears takes effect the next
    // time the path is requested.
    if (OsAccess(over.c_str(), 0) == 0) {
        return over;
    }
    return ConfigJoinPath(dir.c_str(), name);
}
} // namespace

void ConfigPathsSeamSetDirs(const char *cfgDir, const char *storageDir)
{
    std::lock_guard<std::mutex> lock(g_seamLock);
    // One null is enough to drop both directories. An empty text still counts as set and makes
    // CfgDir or StorageDir report no directory.
    g_seamDirsSet = cfgDir != nullptr && storageDir != nullptr;
    g_seamCfgDir = g_seamDirsSet ? cfgDir : "";
    g_seamStorageDir = g_seamDirsSet ? storageDir : "";
}

// The name must not be null, since both paths turn it into a std::string. "/a" and "/a/" joined
// with "b" both give "/a/b".
std::string ConfigJoinPath(const char *base, const char *name)
{
    if (base == nullptr || base[0] == '\0') {
        return name;
    }
    std::string out(base);
    char last = out.back();
    if (last != '/' && last != '\\') {
        out += '/';
    }
    return out + name;
}

int ConfigReadCapability()
{
    // Asked for separately because the path function falls back to the bare relative name without
    // a directory, and the read would then depend on the current working directory.
    std::string dir = CfgDir();
    if (dir.empty()) {
        return CONFIG_CAP_NO_CFG_DIR;
    }
    std::string path = ConfigCapabilityFilePath();
    char *text = ReadWholeFile(path.c_str());
    if (text == nullptr) {
        return CONFIG_CAP_UNREADABLE;
    }
    // The result is kept in a variable because the buffer belongs to this function and has to be
    // freed after parsing and before returning.
    const int ret = ConfigParseCapabilityText(text);
    (void)OSMemTypeFreeMon(text, 0, 0, __LINE__, __FILE__);
    return ret;
}

int ConfigParseCapabilityText(const char *text)
{
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    // A null text is mapped to a parser error, so it leaves through the same branch as malformed
    // XML.
    tinyxml2::XMLError err = text != nullptr ? doc.Parse(text) : tinyxml2::XML_ERROR_EMPTY_DOCUMENT;
    if (err != tinyxml2::XML_SUCCESS) {
        return CONFIG_CAP_UNREADABLE;
    }
    const tinyxml2::XMLElement *root = doc.RootElement();
    if (root == nullptr) {
        return CONFIG_CAP_NO_ROOT;
    }
    if (root->Name() == nullptr || std::strcmp(root->Name(), "ConfigCapability") != 0) {
        return CONFIG_CAP_INVALID;
    }
    // Nothing has been stored up to here, so every failing return leaves the earlier database
    // switch and product model in place.
    const tinyxml2::XMLElement *useDb = root->FirstChildElement("UseDB");
    if (useDb == nullptr) {
        return CONFIG_CAP_INVALID;
    }
    const char *useText = useDb->GetText();
    // The match is exact and white space is preserved, so "TRUE" or " true " switches the database
    // off, as does an empty element.
    g_useDb.store(useText != nullptr && std::strcmp(useText, "true") == 0);
    const tinyxml2::XMLElement *model = root->FirstChildElement("InnerModel");
    // The model is optional: a missing element keeps the previous text, while an empty one clears
    // it.
    if (model != nullptr) {
        const char *modelText = model->GetText();
        std::lock_guard<std::mutex> lock(g_modelLock);
        g_productModel = modelText != nullptr ? modelText : "";
        CFG_LOG_INFO("product version is %s", g_productModel.c_str());
    }
    return CONFIG_CAP_OK;
}

void ConfigLogPlatformVersion()
{
    char version[128] = {};
    if (VyraOmDevmGetPlatformVersion(version, sizeof(version)) != 0) {
        CFG_LOG_ERR("get platform version error");
        return;
    }
    CFG_LOG_INFO("vyraui platform version is %s", version);
}

bool ConfigUseDB()
{
    return g_useDb.load();
}

std::string ConfigProductModel()
{
    std::lock_guard<std::mutex> lock(g_modelLock);
    return g_productModel;
}

const char *ConfigSqliteLibraryName()
{
    return "libsqlite3.so.0";
}
const char *ConfigPathSeparator()
{
    return "/";
}
bool ConfigCreateParentDirsFirst()
{
    return true;
}
unsigned ConfigDirMode()
{
    // The same constant that MakeParentDirs uses, so directories created either way ask for equal
    // permissions.
    return kDirMode;
}
bool ConfigRandomApSsid()
{
    return false;
}
uint32_t ConfigMonitorTime()
{
    return 6000;
}
uint32_t ConfigHeartbeatInterval()
{
    // One beat a second: six within the monitor's 6 s time-out. A beat every 20 ms woke the timer
    // consumer 50 times a second in a program that has nothing to do.
    return 100;
}

std::string ConfigMasterDbPath()
{
    return Storage(CONFIG_MASTER_DB_NAME);
}
std::string ConfigWorkingDbPath()
{
    return Storage(CONFIG_WORKING_DB_NAME);
}
std::string ConfigDigestFilePath()
{
    return Storage(CONFIG_DIGEST_FILE_NAME);
}
std::string ConfigDbDirPath()
{
    return Storage(CONFIG_DB_DIR_NAME);
}
std::string ConfigUserFilePath()
{
    return Storage(CONFIG_USER_FILE_NAME);
}
std::string ConfigResetIpSavePath()
{
    return Storage(CONFIG_RESET_IP_SAVE_NAME);
}
std::string ConfigInspectLogConfigPath()
{
    std::string dir = StorageDir();
    if (dir.empty()) {
        return CONFIG_DB_DIR_NAME;
    }
    return ConfigJoinPath(dir.c_str(), CONFIG_INSPECT_LOG_CONFIG_NAME);
}
std::string ConfigUpdateValuePath()
{
    // Joined directly and not through WithOverride, so the override directory has no influence on
    // this file.
    return ConfigJoinPath(CfgDir().c_str(), CONFIG_UPDATE_VALUE_NAME);
}
std::string ConfigDefaultFilePath()
{
    return WithOverride(CONFIG_DEFAULT_FILE_NAME);
}
std::string ConfigCapabilityFilePath()
{
    return WithOverride(CONFIG_CAPABILITY_FILE_NAME);
}
std::string ConfigExportCopyPath()
{
    std::string dir = StorageDir();
    // Unlike the other storage paths, this one does not fall back to the relative name; the empty
    // text lets a caller tell that there is no place for the copy.
    return dir.empty() ? std::string() : ConfigJoinPath(dir.c_str(), "GenerateXmlFile.xml");
}
std::string ConfigWebSessionMarkerPath()
{
    return Storage("mnt/reserved3/log/web_session_mode.txt");
}
