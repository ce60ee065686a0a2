/*
 * The configuration manager: one object per process holding every configuration item in
 * memory and keeping it in the SQLite working database, with a master copy and a digest.
 *
 * Every sequence that touches the database object or its files (start-up, full writes,
 * restore) runs under the manager's database lock, so the start-up thread, the update task
 * and the request task never overlap on the connections or the files. The values in memory
 * have a lock of their own and the update queue another, so a write request never waits for
 * the database: locks are taken in the order database, values, queue.
 */
#ifndef VYRA_CONFIG_MGR_H
#define VYRA_CONFIG_MGR_H

#include "vyra_config_db.h"
#include "vyra_config_xml.h"
#include "vyra_om_config_client.h"
#include "vyra_om_config_server.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <queue>
#include <set>
#include <string>
#include <utility>
#include <vector>

/* The outside task that checks the values of a key. */
struct ConfigCheckerInfo {
    std::string procName; /* at most 15 characters */
    std::string taskName;
};

/* A key as a request names it, parsed against the item table. */
struct KeyIndex {
    std::string key;     /* the item key (upper case) */
    std::string value;   /* the value that came with the key */
    std::string fullKey; /* the key as named, upper-cased */
    int32_t index = -1; /* value index within the item, -1 when the key names no value */
};


/* One queued change: the current values of each changed item, copied when the batch is
 * queued so that the update task never reads values that a request is changing. */
struct ConfigUpdateBatch {
    /* item key -> its rows (row name, current value) in value order: the key itself for an
     * item with one value, key "." i for value i of an item with several */
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> rows;
    /* The reset generation the batch was queued in: a reset supersedes every earlier batch. */
    uint64_t generation = 0;
    bool empty() const { return rows.empty(); }
    void Add(const ConfigItem &item);
};

/* Module name -> the (full key, new value) pairs it is to be told of. */
using ConfigNotifyMap = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

/* A refusal of a value whose custom check could not be answered (checker registered but not
 * reachable, or a reply without a whole result). */
#define VYRA_OM_CONFIG_CHECK_UNANSWERED VYRA_OM_CONFIG_ERR_CHECK_REFUSED

/* Set when neither database file existed at start-up. */
extern std::atomic<bool> g_configFreshDatabase;
/* Damaged working databases saved aside by this process (at most 11 are saved). */
extern std::atomic<uint32_t> g_configErrorSaveCount;

class vyra_config_mgr {
public:
    /* The process's manager; the first call creates it and runs Init. Null only when it
     * cannot be allocated. */
    static vyra_config_mgr *GetInstance();
    /* Drops the process's manager and database object so that a later GetInstance starts
     * afresh (used where one process starts the service more than once, as the tests do). */
    static void ResetInstanceForTest();

    int Init();
    int LoadDefaultFile();
    int UpdateFromDB(bool check);
    int ApplyUpgradeValues();
    int RestoreResetIpInfo();
    int SetWebSessionCompatible();
    void RandomizeApSsid();
    void BuildModuleSet();

    /* Database files, integrity and restore. */
    int InitDB();
    int InitCurrentDB();
    bool CheckDbVersion();
    void VerifyDbSecurity();
    std::string ComputeDbDigest(int slot);
    void WriteDbDigest(int flag);
    void Memoryflush2DB();
    int FlushAllItems(const ConfigItemTable &table);
    int RestoreAndFlush();
    int RestoreBackupDb();

    /* Checker registry, change packages, internal wake-up. */
    int AddChecker(const char *key, const ConfigCheckerInfo &checker);
    const std::map<std::string, ConfigCheckerInfo> &Checkers() const { return checkers; }
    static void *PackageData(const char *name, const void *data, uint32_t length, uint32_t *packageLength);
    static uint32_t ConfigAsynSendMsgtoThread(uint32_t msgId, const void *data, uint32_t length,
                                              const uint32_t *params, uint32_t paramNum, const char *taskName);

    /* Keys and values. */
    KeyIndex ParseKey(const std::string &key, const std::string &value);
    int GetValue(const std::string &key, std::string &out, bool useDefault);
    int checkValue(const KeyIndex &keyIndex);
    bool CheckBuiltin(const KeyIndex &keyIndex);

    /* Reads. */
    int MGetValue(std::vector<std::pair<std::string, std::string>> &pairs, bool useDefault);
    int InstGetValues(const std::string &key, std::vector<std::string> &out, bool useDefault);
    int GetCollections(const std::string &prefix,
                       std::map<std::string, std::vector<std::pair<uint8_t, std::string>>> &out, bool useDefault);
    int GetEncrypted(const std::string &key, uint8_t &out);
    int GetAttribute(const std::string &key, ConfigAttribute &out);
    int Dkey2KeyIndex(const std::string &key, std::string &outKey, int32_t &outIndex);

    /* Checks and writes. */
    int CustomCheck(const KeyIndex &keyIndex);
    int CheckForSet(const KeyIndex &keyIndex);
    int CheckBatch(const std::map<std::string, std::string> &entries, std::vector<KeyIndex> &out, bool cont);
    int SetValue(const std::string &key, const std::string &value, std::vector<std::string> &modulesOut);
    int MSetValue(const std::map<std::string, std::string> &entries, ConfigNotifyMap &out, bool cont);
    void QueueUpdate();
    int Watch(const std::string &key, const std::string &module);
    int Unwatch(const std::string &key, const std::string &module);

    /* Storing changes while the service runs. */
    bool TakeUpdateBatch(ConfigUpdateBatch &batch);
    void ProcessUpdateBatch(const ConfigUpdateBatch &batch);
    int BackUpandFlush(const ConfigUpdateBatch &batch);
    int FlushAndCheckDb(const ConfigUpdateBatch &batch);
    int Update2DB(const ConfigUpdateBatch &batch);
    void FlushAll();
    /* A batch of every item with its current values (taken under the database lock). */
    ConfigUpdateBatch SnapshotAll();

    /* Import, export, user backup, restore and reset. */
    int ImportFile(const char *text, ConfigNotifyMap &out);
    int GetImportError(std::string &out);
    int ExportConfig(std::string &out);
    int SaveInspectCopy();
    int BackupUserConfig();
    int RestoreUserConfig(ConfigNotifyMap &out);
    int IsRecoverable();
    int ResetConfig();

    /* The pause between the two flushes of the database directory (ms); tests shorten it. */
    static void SetFlushPauseMsForTest(uint32_t ms);
    static uint32_t FlushPauseMs();

    std::recursive_mutex &DbLock() { return dbLock; }
    /* Readers of the values on another task than the request task take this. */
    std::recursive_mutex &ValuesLock() { return valuesLock; }
    /* The reset generation that new batches are queued in. */
    uint64_t UpdateGeneration();

    ConfigXml *xml = nullptr;
    ConfigDb *db = nullptr;
    /* Master path, then working path: the block of two paths that config_initsql receives. */
    char pathBlock[2 * CONFIG_DB_PATH_LEN] = {};
    char *const dbPath = pathBlock;
    char *const bakDbPath = pathBlock + CONFIG_DB_PATH_LEN;
    std::string defaultFilePath;
    std::string productDefaultFilePath;
    std::string defaultVersion;
    std::string dbVersion;
    ConfigItemTable items;
    std::map<std::string, ConfigItem *> changedItems;
    std::set<std::string> modules;
    std::set<std::string> nonExportable;
    int32_t initMode = INIT_FROM_DB;
    std::map<std::string, ConfigCheckerInfo> checkers;
    std::queue<ConfigUpdateBatch> updateQueue;
    std::mutex updateLock;
    /* Raised by every reset (under updateLock): batches of an older generation are dropped. */
    uint64_t updateGeneration = 0;
    /* Guards the values, changedItems and the watcher sets against readers on other tasks;
     * the request task, their only writer, reads them without it. */
    std::recursive_mutex valuesLock;
    bool ready = false;

    /* A manager outside the process's instance (not started). */
    vyra_config_mgr() = default;

private:
    bool RefreshMaster();
    void StoreValue(const KeyIndex &keyIndex);
    void ApplyValue(const KeyIndex &keyIndex, ConfigNotifyMap &out, bool logChange);
    /* Applies the accepted entries whose value differs, then queues one update batch. */
    void ApplyAccepted(const std::vector<KeyIndex> &accepted, ConfigNotifyMap &out, bool logChange);
    std::set<std::string> ResolveKeys(const std::string &key);
    bool IsEncrypted(const std::string &key) const;
    ConfigItemTable ExportableTable();
    void FsyncDbDir();
    std::recursive_mutex dbLock;
};


#endif /* VYRA_CONFIG_MGR_H */
