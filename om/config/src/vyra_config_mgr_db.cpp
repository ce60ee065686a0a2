/* Database files of the configuration manager: start-up, integrity digest, full write and
 * restore. */
#include "config_log.h"
#include "vyra_config_capability.h"
#include "vyra_config_common.h"
#include "vyra_config_mgr.h"
#include "vyra_encrypt.h"
#include "vyra_os_time.h"

#include <strings.h>

#include <cstdio>
#include <ctime>

using namespace vyra_config_common;

std::atomic<bool> g_configFreshDatabase{false};
std::atomic<uint32_t> g_configErrorSaveCount{0};

namespace {
constexpr uint32_t kMaxErrorSaves = 10; // saves while the count is at most this: 11 in all
const char kDbVersionKey[] = "DB_VERSION";
} // namespace

int vyra_config_mgr::InitCurrentDB()
{
    std::lock_guard<std::recursive_mutex> lock(dbLock);
    if (db == nullptr) {
        return VYRA_OM_CONFIG_DB_OPEN_FAILED;
    }
    int ret = db->config_initsql(pathBlock);
    if (ret != 0) {
        CFG_LOG_ERR("InitCurrentDB(): config_initsql failed:%d", ret);
        return VYRA_OM_CONFIG_DB_OPEN_FAILED;
    }
    if (db->sqlite3_createTable(CONFIG_DB_SLOT_WORKING) != 0) {
        CFG_LOG_ERR("InitCurrentDB(): sqlite3_createTable failed");
        return VYRA_OM_CONFIG_DB_TABLE_FAILED;
    }
    return 0;
}

int vyra_config_mgr::InitDB()
{
    if (!ConfigUseDB()) {
        return VYRA_OM_CONFIG_DB_INIT_DONE;
    }
    std::lock_guard<std::recursive_mutex> lock(dbLock);
    initMode = INIT_FROM_DB;
    const bool master = FileExists(dbPath);
    const bool working = FileExists(bakDbPath);
    if (!master && !working) {
        initMode = INIT_FROM_DEFAULT;
        g_configFreshDatabase.store(true);
    } else if (master && !working) {
        if (!CopyFile(dbPath, bakDbPath)) {
            CFG_LOG_ERR("InitDB, from db to bak db failed, due to copy file failed");
            initMode = INIT_FROM_DEFAULT;
        }
    } else if (!master && working) {
        if (!CopyFile(bakDbPath, dbPath)) {
            CFG_LOG_ERR("InitDB, from bak db to db failed, due to copy file failed");
            initMode = INIT_FROM_DEFAULT;
        }
    }
    if (InitCurrentDB() != 0) {
        int ret = RestoreBackupDb();
        if (ret != 0) {
            return ret;
        }
    }
    if (initMode != INIT_FROM_DEFAULT && !CheckDbVersion()) {
        initMode = INIT_UPGRADE_DEGRADE;
    }
    return VYRA_OM_CONFIG_DB_INIT_DONE;
}

bool vyra_config_mgr::CheckDbVersion()
{
    if (!ConfigUseDB()) {
        return true;
    }
    std::lock_guard<std::recursive_mutex> lock(dbLock);
    if (db == nullptr) {
        return false;
    }
    // A stored version longer than 254 characters does not fit and counts as a mismatch.
    char buffer[255] = {};
    if (db->Query(CONFIG_DB_SLOT_WORKING, kDbVersionKey, buffer, sizeof(buffer)) != 0) {
        return false;
    }
    dbVersion = buffer;
    if (dbVersion == defaultVersion) {
        return true;
    }
    CFG_LOG_ERR("CheckDbVersion mismatch: [%s]-[%s]", defaultVersion.c_str(), dbVersion.c_str());
    return false;
}

std::string vyra_config_mgr::ComputeDbDigest(int slot)
{
    std::lock_guard<std::recursive_mutex> lock(dbLock);
    std::string rows;
    if (db == nullptr || db->GetAllAsText(slot, rows) != 0) {
        CFG_LOG_ERR("get config from db failed.");
        return std::string();
    }
    unsigned char digest[VYRA_CRYPT_SHA256_LEN] = {};
    uint32_t len = sizeof(digest);
    if (VYRA_CRYPT_digest(VYRA_CRYPT_SHA256, reinterpret_cast<const unsigned char *>(rows.data()),
                          static_cast<uint32_t>(rows.size()), digest, &len, nullptr) != 1) {
        CFG_LOG_ERR("config sha256 VYRA_CRYPT_digest fail.");
        return std::string();
    }
    std::string hex;
    char two[3];
    for (uint32_t i = 0; i < len; ++i) {
        std::snprintf(two, sizeof(two), "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

void vyra_config_mgr::VerifyDbSecurity()
{
    std::lock_guard<std::recursive_mutex> lock(dbLock);
    const std::string digestPath = ConfigDigestFilePath();
    if (!FileExists(digestPath)) {
        CFG_LOG_ERR("Config verify file is not exit.");
        return;
    }
    std::string working = ComputeDbDigest(CONFIG_DB_SLOT_WORKING);
    std::string stored = ReadTextFile(digestPath);
    if (!working.empty() && strcasecmp(working.c_str(), stored.c_str()) == 0) {
        CFG_LOG_GENERAL(CONFIG_LOG_INFO, 2, "The sha256 is same as bak db, integrity check success.");
        return;
    }
    CFG_LOG_GENERAL(CONFIG_LOG_ERROR, 2, "The sha256 is different from bak db, integrity check failed.");
    std::string master = ComputeDbDigest(CONFIG_DB_SLOT_MASTER);
    if (master.empty()) {
        CFG_LOG_ERR("Failed to obtain sha256 from master db.");
        return;
    }
    if (strcasecmp(master.c_str(), stored.c_str()) == 0) {
        CFG_LOG_GENERAL(CONFIG_LOG_INFO, 2, "The sha256 is same as master db, integrity check success.");
    } else {
        CFG_LOG_GENERAL(CONFIG_LOG_ERROR, 2, "The sha256 is different from master db, integrity check failed.");
    }
}

void vyra_config_mgr::WriteDbDigest(int flag)
{
    std::lock_guard<std::recursive_mutex> lock(dbLock);
    std::string digest = ComputeDbDigest(flag == 0 ? CONFIG_DB_SLOT_WORKING : CONFIG_DB_SLOT_MASTER);
    if (!WriteTextFile(ConfigDigestFilePath(), digest)) {
        CFG_LOG_ERR("%s", flag == 0 ? "wirite bak db sha256 failed." : "wirite db sha256 failed.");
    }
}

int vyra_config_mgr::FlushAllItems(const ConfigItemTable &table)
{
    if (!ConfigUseDB()) {
        return 0;
    }
    std::lock_guard<std::recursive_mutex> lock(dbLock);
    // The table may be the live values: the request task must not change them meanwhile.
    std::lock_guard<std::recursive_mutex> values(valuesLock);
    if (db == nullptr) {
        return 0;
    }
    (void)db->Insert(CONFIG_DB_SLOT_WORKING, kDbVersionKey, defaultVersion.c_str());
    if (db->Flush2DB(CONFIG_DB_SLOT_WORKING, table) != 0) {
        return VYRA_OM_CONFIG_DB_WRITE_FAILED;
    }
    return 0;
}

int vyra_config_mgr::RestoreAndFlush()
{
    if (!ConfigUseDB()) {
        return 0;
    }
    std::lock_guard<std::recursive_mutex> lock(dbLock);
    int ret = RestoreBackupDb();
    if (ret != 0) {
        return ret;
    }
    if (FlushAllItems(items) != 0) {
        CFG_LOG_ERR("Flush to db failed");
        return VYRA_OM_CONFIG_DB_WRITE_FAILED;
    }
    CFG_LOG_INFO("flush success");
    return 0;
}

bool vyra_config_mgr::RefreshMaster()
{
    // The master is replaced by a consistent snapshot of the working database taken with
    // SQLite's online backup into a temporary file that is flushed and renamed, so a crash at
    // any point leaves either the old or the new master, never a torn one. The master
    // connection is reopened on the new file.
    (void)db->CloseSlot(CONFIG_DB_SLOT_MASTER);
    bool ok = db->BackupTo(CONFIG_DB_SLOT_WORKING, dbPath) == 0;
    if (db->Open(dbPath, CONFIG_DB_SLOT_MASTER) != 0) {
        ok = false;
    }
    return ok;
}

void vyra_config_mgr::Memoryflush2DB()
{
    if (!ConfigUseDB()) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(dbLock);
    constexpr int kAttempts = 3;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (FlushAllItems(items) == 0) {
            if (db == nullptr || !RefreshMaster()) {
                CFG_LOG_ERR("Memoryflush2DB() copyfile failed");
            }
            WriteDbDigest(0);
            return;
        }
        CFG_LOG_ERR("Flush2DB failed, restore backup database");
        (void)RestoreAndFlush();
    }
    WriteDbDigest(1);
}

int vyra_config_mgr::RestoreBackupDb()
{
    std::lock_guard<std::recursive_mutex> lock(dbLock);
    if (db != nullptr && db->Slot(CONFIG_DB_SLOT_WORKING) != nullptr) {
        (void)db->CloseSlot(CONFIG_DB_SLOT_WORKING);
    }
    if (g_configErrorSaveCount.load() <= kMaxErrorSaves) {
        int64_t now = static_cast<int64_t>(std::time(nullptr));
        struct tm tmNow {};
        char stamp[32] = {};
        if (OsLocalTimeS(&tmNow, &now) != nullptr) {
            (void)OsStrFtime(stamp, sizeof(stamp), "%Y%m%d%H%M%S", &tmNow);
        }
        std::string errPath = ConfigDbDirPath() + "config_err_" + stamp + ".db";
        if (!CopyFile(bakDbPath, errPath.c_str())) {
            CFG_LOG_ERR("Save err database failed");
        }
        g_configErrorSaveCount.fetch_add(1);
    }
    if (!RemoveFile(bakDbPath)) {
        CFG_LOG_ERR("Restore backup delete file failed");
    }
    if (!CopyFile(dbPath, bakDbPath)) {
        CFG_LOG_ERR("Restore backup database failed");
        return VYRA_OM_CONFIG_DB_RESTORE_FAILED;
    }
    if (db == nullptr) {
        CFG_LOG_INFO("Restore db, init db failed");
        return VYRA_OM_CONFIG_DB_OPEN_FAILED;
    }
    int ret = db->config_initsql(pathBlock);
    if (ret != 0) {
        CFG_LOG_ERR("InitCurrentDB(): config_initsql failed:%d", ret);
        CFG_LOG_INFO("Restore db, init db failed");
        return VYRA_OM_CONFIG_DB_OPEN_FAILED;
    }
    if (db->sqlite3_createTable(CONFIG_DB_SLOT_WORKING) != 0) {
        CFG_LOG_ERR("InitCurrentDB(): sqlite3_createTable failed");
        CFG_LOG_INFO("Restore db, init db failed");
        return VYRA_OM_CONFIG_DB_TABLE_FAILED;
    }
    CFG_LOG_INFO("Restore backup database success");
    return 0;
}
