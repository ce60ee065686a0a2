/* Storing queued changes in the working database and refreshing the master while the
 * service runs. Every sequence runs under the manager's database lock. */
#include "config_log.h"
#include "vyra_config_capability.h"
#include "vyra_config_common.h"
#include "vyra_config_mgr.h"
#include "vyra_os_thread.h"

using namespace vyra_config_common;

namespace {
std::atomic<uint32_t> g_flushPauseMs{100};
constexpr int kFlushAttempts = 3;
} // namespace

void vyra_config_mgr::SetFlushPauseMsForTest(uint32_t ms)
{
    g_flushPauseMs.store(ms);
}

uint32_t vyra_config_mgr::FlushPauseMs()
{
    return g_flushPauseMs.load();
}

void vyra_config_mgr::FsyncDbDir()
{
    const std::string dir = ConfigDbDirPath();
    FsyncFile(dir);
    OsSleepMs(FlushPauseMs());
    FsyncFile(dir);
}

ConfigUpdateBatch vyra_config_mgr::SnapshotAll()
{
    std::lock_guard<std::recursive_mutex> lock(dbLock);
    std::lock_guard<std::recursive_mutex> values(valuesLock);
    ConfigUpdateBatch batch;
    batch.generation = UpdateGeneration();
    for (const auto &entry : items) {
        batch.Add(entry.second);
    }
    return batch;
}

void vyra_config_mgr::ProcessUpdateBatch(const ConfigUpdateBatch &batch)
{
    if (!ConfigUseDB()) {
        return;
    }
    int ret = 0;
    for (int attempt = 0; attempt < kFlushAttempts; ++attempt) {
        ConfigUpdateBatch copy = batch;
        ret = BackUpandFlush(copy);
        if (ret == 0) {
            break;
        }
    }
    WriteDbDigest(ret);
}

int vyra_config_mgr::BackUpandFlush(const ConfigUpdateBatch &batch)
{
    if (!ConfigUseDB() || batch.empty()) {
        return 0;
    }
    std::unique_lock<std::recursive_mutex> lock(dbLock);
    if (batch.generation != UpdateGeneration()) {
        // Queued before a reset, which wrote the defaults since: storing it would bring the
        // old values back.
        CFG_LOG_INFO("update batch from before the reset dropped");
        return 0;
    }
    if (FileExists(dbPath) && !FileExists(bakDbPath)) {
        if (db != nullptr) {
            (void)db->CloseSlot(CONFIG_DB_SLOT_WORKING);
        }
        if (!CopyFile(dbPath, bakDbPath)) {
            // Opening an empty working database here would later be copied over the master:
            // the batch stops and the values stay in memory for the next attempt.
            CFG_LOG_ERR("BackUpandFlush, from db to bak failed, due to copy file failed");
            return VYRA_OM_CONFIG_DB_RESTORE_FAILED;
        }
        int ret = InitCurrentDB();
        if (ret != 0) {
            return ret;
        }
    }
    int ret = FlushAndCheckDb(batch);
    lock.unlock(); // requests may write while the directory is flushed
    FsyncDbDir();
    return ret;
}

int vyra_config_mgr::FlushAndCheckDb(const ConfigUpdateBatch &batch)
{
    std::lock_guard<std::recursive_mutex> lock(dbLock);
    if (!ConfigUseDB() || db == nullptr) {
        return 0;
    }
    if (Update2DB(batch) != 0) {
        CFG_LOG_ERR("Update2DB failed, restore backup database");
        return RestoreAndFlush();
    }
    if (db->Slot(CONFIG_DB_SLOT_WORKING) != nullptr) {
        if (!RefreshMaster()) {
            CFG_LOG_ERR("FlushAndCheckDb() copyfile failed");
            return VYRA_OM_CONFIG_DB_RESTORE_FAILED;
        }
        return 0;
    }
    int ret = db->config_initsql(pathBlock);
    if (ret != 0) {
        CFG_LOG_ERR("flushAndCheckDb: config_initsql failed:%d", ret);
        return VYRA_OM_CONFIG_DB_OPEN_FAILED;
    }
    return 0;
}

int vyra_config_mgr::Update2DB(const ConfigUpdateBatch &batch)
{
    if (!ConfigUseDB()) {
        return 0;
    }
    std::lock_guard<std::recursive_mutex> lock(dbLock);
    if (db == nullptr || db->Slot(CONFIG_DB_SLOT_WORKING) == nullptr) {
        return batch.empty() ? 0 : -1;
    }
    // One transaction per batch: a failed row leaves the working database as it was.
    const bool inTransaction = db->Exec(CONFIG_DB_SLOT_WORKING, "begin;") == 0;
    int ret = 0;
    for (const auto &entry : batch.rows) {
        for (const auto &row : entry.second) {
            if (db->Update(CONFIG_DB_SLOT_WORKING, row.first.c_str(), row.second.c_str()) != 0) {
                ret = -1;
            }
        }
    }
    if (inTransaction) {
        if (ret != 0 || db->Exec(CONFIG_DB_SLOT_WORKING, "commit;") != 0) {
            (void)db->Exec(CONFIG_DB_SLOT_WORKING, "rollback;");
            ret = -1;
        }
    }
    return ret;
}

void vyra_config_mgr::FlushAll()
{
    if (!ConfigUseDB()) {
        return;
    }
    (void)BackUpandFlush(SnapshotAll());
}
