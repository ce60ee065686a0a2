/* Statements of the configuration database. */
#include "vyra_config_db.h"

#include "config_log.h"
#include "vyra_config_common.h"
#include "vyra_config_sql_base.h"
#include "vyra_os_file.h"

#include <atomic>
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <new>

using namespace vyra_config_common;

namespace {
ConfigDb *g_db = nullptr;

const char kInsertSql[] = "INSERT OR REPLACE INTO Tblconfig (name,value) VALUES(?,?);";
const char kUpdateSql[] = "UPDATE Tblconfig SET value=? WHERE name=?;";
const char kQuerySql[] = "SELECT value FROM Tblconfig WHERE name = ?;";
const char kDeleteSql[] = "DELETE FROM Tblconfig WHERE name = ?;";
const char kDeleteAllSql[] = "DELETE FROM Tblconfig ;";
const char kCreateSql[] =
    "CREATE TABLE IF NOT EXISTS Tblconfig(name VARCHAR(255) PRIMARY KEY NOT NULL, value TEXT NOT NULL)";
const char kAllSql[] = "SELECT name,value FROM Tblconfig;";
static_assert(sizeof(kInsertSql) - 1 == 58, "the flush prepares the insert with its length");

/* Read-write, create when missing, serialized threading mode. */
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;

/* Creates the database file private to the user before SQLite opens it, so that the file and
 * its journals (which take the file's mode) are never readable by others. */
void PrecreatePrivate(const char *path)
{
    int fd = OsOpen(path, O_RDWR | O_CREAT, kFileMode);
    if (fd >= 0) {
        (void)OsClose(fd);
    }
}
} // namespace

ConfigDb *ConfigDb::Get(const char *libraryName)
{
    if (g_db == nullptr) {
        g_db = new (std::nothrow) ConfigDb();
        if (g_db == nullptr) {
            return nullptr;
        }
    }
    (void)Sqlite3LoadLibrary(libraryName);
    return g_db;
}

void ConfigDb::Destroy()
{
    if (g_db != nullptr) {
        if (g_db->slots_[CONFIG_DB_SLOT_MASTER] != nullptr) {
            (void)g_db->Close(CONFIG_DB_SLOT_MASTER);
        }
        if (g_db->slots_[CONFIG_DB_SLOT_WORKING] != nullptr) {
            (void)g_db->Close(CONFIG_DB_SLOT_WORKING);
        }
    }
    (void)Sqlite3UnloadLibrary();
    delete g_db;
    g_db = nullptr;
}

void ConfigDb::ClearSlots(bool both)
{
    slots_[0] = nullptr;
    if (both) {
        slots_[1] = nullptr;
    }
}

void ConfigDb::ClearSlots()
{
    ClearSlots(true);
}

sqlite3 *ConfigDb::Slot(int i) const
{
    return (i == 0 || i == 1) ? slots_[i] : nullptr;
}

bool ConfigDb::sqlite3_isDbExist(int i) const
{
    if (Slot(i) == nullptr) {
        CFG_LOG_ERR("sqlite3_isDbExist configDB is null");
        return false;
    }
    return true;
}

int ConfigDb::config_initsql(const char *paths)
{
    if (paths == nullptr) {
        CFG_LOG_ERR("config_initsql failed. configDB is NULL");
        return -1;
    }
    if (slots_[CONFIG_DB_SLOT_MASTER] == nullptr) {
        int ret = Open(paths, CONFIG_DB_SLOT_MASTER);
        if (ret != 0) {
            CFG_LOG_ERR("config_initsql master db init failed:%d", ret);
            return ret;
        }
    }
    if (slots_[CONFIG_DB_SLOT_WORKING] == nullptr) {
        int ret = Open(paths + CONFIG_DB_PATH_LEN, CONFIG_DB_SLOT_WORKING);
        if (ret != 0) {
            CFG_LOG_ERR("config_initsql master db init failed:%d", ret);
            return ret;
        }
    }
    if (slots_[CONFIG_DB_SLOT_WORKING] == nullptr) {
        CFG_LOG_ERR("config_initsql failed. configDB is NULL");
        return -1;
    }
    return 0;
}

int ConfigDb::Open(const char *path, int slot)
{
    CFG_LOG_INFO("Open Databases");
    if (path == nullptr || (slot != 0 && slot != 1)) {
        CFG_LOG_ERR("Open Databases failed. param is NULL");
        return -1;
    }
    char filePath[255];
    int n = std::snprintf(filePath, sizeof(filePath), "%s", path);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(filePath)) {
        CFG_LOG_ERR("sprintf_s filePath failed:%d", n);
        return -1;
    }
    char *sep = std::strrchr(filePath, '/');
    if (sep == nullptr) {
        CFG_LOG_ERR("strrchr find dbPath is null %d", -1);
        return -1;
    }
    std::string dir(filePath, static_cast<size_t>(sep - filePath));
    OsDir *d = dir.empty() ? nullptr : OsOpenDir(dir.c_str());
    if (d != nullptr) {
        (void)OsCloseDir(d);
    } else if (!dir.empty()) {
        (void)MakeParentDirs(dir);
        CFG_LOG_ERR("filePath is not exist");
        int ret = OsMkDir(dir.c_str(), kDirMode);
        if (ret != 0 && errno != EEXIST) {
            CFG_LOG_ERR("mkdir failed mode%d ret:%d errno:%d", static_cast<int>(kDirMode), ret, errno);
            return -1;
        }
    }
    PrecreatePrivate(filePath);
    sqlite3 *conn = nullptr;
    int ret = Sqlite3OpenV2(filePath, &conn, kOpenFlags, nullptr);
    if (ret != SQLITE_OK) {
        CFG_LOG_ERR("error : dbobj %s", conn != nullptr ? Sqlite3Errmsg(conn) : "no connection");
        if (conn != nullptr) {
            (void)Sqlite3Close(conn);
        }
        return -2;
    }
    slots_[slot] = conn;
    return 0;
}

int ConfigDb::Insert(int i, const char *name, const char *value)
{
    sqlite3 *db = Slot(i);
    if (db == nullptr || name == nullptr || value == nullptr) {
        CFG_LOG_ERR("Insert Databases failed. param is NULL");
        return -1;
    }
    sqlite3_stmt *stmt = nullptr;
    if (Sqlite3PrepareV2(db, kInsertSql, -1, &stmt, nullptr) != SQLITE_OK) {
        (void)Sqlite3Finalize(stmt);
        CFG_LOG_ERR("Insert name: %s  failed(Sqlite3Prepare). ErrorMsg: %s", name, Sqlite3Errmsg(db));
        return -1;
    }
    (void)Sqlite3BindText(stmt, 1, name, -1, SQLITE_STATIC);
    (void)Sqlite3BindText(stmt, 2, value, -1, SQLITE_STATIC);
    int ret = 0;
    if (Sqlite3Step(stmt) != SQLITE_DONE) {
        CFG_LOG_ERR("Insert name: %s,  failed. ErrorMsg: %s", name, Sqlite3Errmsg(db));
        ret = -1;
    }
    (void)Sqlite3Finalize(stmt);
    return ret;
}

int ConfigDb::Update(int i, const char *name, const char *column, const char *value)
{
    sqlite3 *db = Slot(i);
    if (db == nullptr || name == nullptr || column == nullptr || value == nullptr) {
        CFG_LOG_ERR("Update Databases failed. param is NULL");
        return -1;
    }
    if (std::strcmp(column, "value") != 0) {
        CFG_LOG_ERR("invalue para! error! %s", column);
        return -1;
    }
    sqlite3_stmt *stmt = nullptr;
    if (Sqlite3PrepareV2(db, kUpdateSql, -1, &stmt, nullptr) != SQLITE_OK) {
        (void)Sqlite3Finalize(stmt);
        CFG_LOG_ERR("update name: %s,  failed(Sqlite3Prepare).ErrorMsg: %s", name, Sqlite3Errmsg(db));
        return -1;
    }
    (void)Sqlite3BindText(stmt, 1, value, -1, SQLITE_STATIC);
    (void)Sqlite3BindText(stmt, 2, name, -1, SQLITE_STATIC);
    int ret = 0;
    if (Sqlite3Step(stmt) != SQLITE_DONE) {
        CFG_LOG_ERR("updata name: %s,  failed.ErrorMsg: %s", name, Sqlite3Errmsg(db));
        ret = -1;
    }
    (void)Sqlite3Finalize(stmt);
    return ret;
}

int ConfigDb::Update(int i, const char *name, const char *value)
{
    return Update(i, name, "value", value);
}

int ConfigDb::Query(int i, const char *name, char *buffer, size_t size)
{
    sqlite3 *db = Slot(i);
    if (db == nullptr || name == nullptr || buffer == nullptr || size == 0) {
        CFG_LOG_ERR("Query Databases failed. param is NULL");
        return -1;
    }
    sqlite3_stmt *stmt = nullptr;
    if (Sqlite3PrepareV2(db, kQuerySql, -1, &stmt, nullptr) != SQLITE_OK) {
        (void)Sqlite3Finalize(stmt);
        CFG_LOG_ERR("Query name: %s failed(Sqlite3Prepare).ErrCode: %s", name, Sqlite3Errmsg(db));
        return -1;
    }
    (void)Sqlite3BindText(stmt, 1, name, -1, SQLITE_STATIC);
    int ret = -1;
    if (Sqlite3Step(stmt) == SQLITE_ROW) {
        const unsigned char *text = Sqlite3ColumnText(stmt, 0);
        if (text == nullptr) {
            CFG_LOG_ERR("Query name: %s failed(NULL == pText 0).", name);
        } else {
            size_t len = std::strlen(reinterpret_cast<const char *>(text));
            if (len >= size) {
                CFG_LOG_ERR("strncpy_s : failed %d", ERANGE);
            } else {
                std::memcpy(buffer, text, len + 1);
                ret = 0;
            }
        }
    } else {
        CFG_LOG_ERR("Query name: %s failed. ErrCode: %s", name, Sqlite3Errmsg(db));
    }
    (void)Sqlite3Finalize(stmt);
    return ret;
}

int ConfigDb::Delete(int i, const char *name)
{
    sqlite3 *db = Slot(i);
    if (db == nullptr || name == nullptr) {
        CFG_LOG_ERR("Delete Databases failed. param is NULL");
        return -1;
    }
    sqlite3_stmt *stmt = nullptr;
    if (Sqlite3Prepare(db, kDeleteSql, -1, &stmt, nullptr) != SQLITE_OK) {
        (void)Sqlite3Finalize(stmt);
        return -1;
    }
    (void)Sqlite3BindText(stmt, 1, name, -1, SQLITE_STATIC);
    int ret = 0;
    if (Sqlite3Step(stmt) != SQLITE_DONE) {
        CFG_LOG_ERR("Delete name: %s failed. ErrCode: %s!!", name, Sqlite3Errmsg(db));
        ret = -1;
    }
    (void)Sqlite3Finalize(stmt);
    return ret;
}

int ConfigDb::DeleteAll(int i)
{
    sqlite3 *db = Slot(i);
    if (db == nullptr) {
        CFG_LOG_ERR("Delete Databases failed. param is NULL");
        return -1;
    }
    sqlite3_stmt *stmt = nullptr;
    if (Sqlite3Prepare(db, kDeleteAllSql, -1, &stmt, nullptr) != SQLITE_OK) {
        (void)Sqlite3Finalize(stmt);
        return -1;
    }
    int ret = 0;
    if (Sqlite3Step(stmt) != SQLITE_DONE) {
        CFG_LOG_ERR("Delete name: failed. ErrCode: %s!!", Sqlite3Errmsg(db));
        ret = -1;
    }
    (void)Sqlite3Finalize(stmt);
    return ret;
}

int ConfigDb::sqlite3_createTable(int i)
{
    sqlite3 *db = Slot(i);
    if (db == nullptr) {
        CFG_LOG_ERR("Create Databases failed. param is NULL");
        return -1;
    }
    char *err = nullptr;
    int ret = Sqlite3Exec(db, kCreateSql, nullptr, nullptr, &err);
    if (ret != SQLITE_OK) {
        CFG_LOG_ERR("CreateTable Tblconfig failed. ErrorMsg: %s", err != nullptr ? err : "");
    }
    if (err != nullptr) {
        Sqlite3Free(err);
    }
    return ret == SQLITE_OK ? 0 : -1;
}

namespace {
/* Runs the all-rows statement, handing each (name, value) to func. 0 or -1. */
template <typename RowFunc>
int ForEachRow(sqlite3 *db, RowFunc func)
{
    sqlite3_stmt *stmt = nullptr;
    if (Sqlite3Prepare(db, kAllSql, -1, &stmt, nullptr) != SQLITE_OK) {
        (void)Sqlite3Finalize(stmt);
        return -1;
    }
    int rc;
    while ((rc = Sqlite3Step(stmt)) == SQLITE_ROW) {
        const unsigned char *name = Sqlite3ColumnText(stmt, 0);
        const unsigned char *value = Sqlite3ColumnText(stmt, 1);
        if (name == nullptr || value == nullptr) {
            (void)Sqlite3Finalize(stmt);
            return -1;
        }
        func(reinterpret_cast<const char *>(name), reinterpret_cast<const char *>(value));
    }
    int ret = 0;
    if (rc != SQLITE_DONE) {
        CFG_LOG_ERR("sqlite3_getAllItems failed. ErrorMsg: %s", Sqlite3Errmsg(db));
        ret = -1;
    }
    (void)Sqlite3Finalize(stmt);
    return ret;
}
} // namespace

int ConfigDb::sqlite3_getAllItems(int i, std::map<std::string, std::string> &items)
{
    sqlite3 *db = Slot(i);
    if (db == nullptr) {
        CFG_LOG_ERR("Get all items failed. param is NULL!!");
        return -1;
    }
    items.clear();
    return ForEachRow(db, [&](const char *name, const char *value) { items.emplace(name, value); });
}

int ConfigDb::GetAllAsText(int i, std::string &text)
{
    sqlite3 *db = Slot(i);
    if (db == nullptr) {
        CFG_LOG_ERR("Get all items failed. param is NULL!!");
        return -1;
    }
    return ForEachRow(db, [&](const char *name, const char *value) {
        text += name;
        text += ':';
        text += value;
    });
}

int ConfigDb::CloseConnection(sqlite3 *db)
{
    sqlite3_stmt *stmt = Sqlite3NextStmt(db, nullptr);
    if (stmt != nullptr) {
        (void)Sqlite3Finalize(stmt);
    }
    int ret = Sqlite3Close(db);
    while (ret == SQLITE_BUSY) {
        stmt = Sqlite3NextStmt(db, nullptr);
        if (stmt == nullptr) {
            break;
        }
        int fin = Sqlite3Finalize(stmt);
        ret = fin == SQLITE_OK ? Sqlite3Close(db) : fin;
    }
    if (ret != SQLITE_OK) {
        CFG_LOG_ERR("Close Databases failed. ErrorMsg: %s", Sqlite3Errmsg(db));
        return -1;
    }
    return 0;
}

int ConfigDb::CloseSlot(int i)
{
    sqlite3 *db = Slot(i);
    if (db == nullptr) {
        return -1;
    }
    int ret = CloseConnection(db);
    slots_[i] = nullptr;
    return ret;
}

int ConfigDb::Close(int i)
{
    sqlite3 *db = Slot(i);
    if (db == nullptr) {
        CFG_LOG_ERR("Close Databases failed. param is NULL!!");
        return -1;
    }
    int ret = CloseConnection(db);
    slots_[i] = nullptr;
    if (i == CONFIG_DB_SLOT_MASTER && slots_[CONFIG_DB_SLOT_WORKING] != nullptr) {
        // Closing the master ends both connections; the working one is closed, not dropped.
        if (CloseConnection(slots_[CONFIG_DB_SLOT_WORKING]) != 0) {
            ret = -1;
        }
        slots_[CONFIG_DB_SLOT_WORKING] = nullptr;
    }
    return ret;
}

int ConfigDb::Flush2DB(int i, const ConfigItemTable &items)
{
    sqlite3 *db = Slot(i);
    if (db == nullptr) {
        CFG_LOG_ERR("sqlite3_isDbExist configDB is null");
        return -1;
    }
    (void)Sqlite3Exec(db, "begin;", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    int ret = Sqlite3PrepareV2(db, kInsertSql, static_cast<int>(sizeof(kInsertSql) - 1), &stmt, nullptr);
    if (ret != SQLITE_OK) {
        CFG_LOG_ERR("Flush2DB() Sqlite3PrepareV2 error: %s, ret: %d", Sqlite3Errmsg(db), ret);
        (void)Sqlite3Finalize(stmt);
        (void)Sqlite3Exec(db, "rollback;", nullptr, nullptr, nullptr);
        return -1;
    }
    auto writeRow = [&](const std::string &name, const std::string &value) {
        (void)Sqlite3BindText(stmt, 1, name.c_str(), -1, SQLITE_STATIC);
        (void)Sqlite3BindText(stmt, 2, value.c_str(), -1, SQLITE_STATIC);
        int rc = Sqlite3Step(stmt);
        (void)Sqlite3Reset(stmt);
        if (rc != 0 && rc != SQLITE_DONE) {
            CFG_LOG_ERR("Flush2DB() Sqlite3Step error: %s, ret: %d", Sqlite3Errmsg(db), rc);
            return false;
        }
        return true;
    };
    for (const auto &entry : items) {
        const ConfigItem &item = entry.second;
        (void)Sqlite3Reset(stmt);
        bool ok = true;
        if (item.count == 1) {
            static const std::string kEmpty;
            ok = writeRow(item.name, item.values.empty() ? kEmpty : item.values[0].second);
        } else {
            for (size_t v = 0; ok && v < item.values.size(); ++v) {
                ok = writeRow(item.name + "." + std::to_string(v), item.values[v].second);
            }
        }
        if (!ok) {
            (void)Sqlite3Finalize(stmt);
            (void)Sqlite3Exec(db, "rollback;", nullptr, nullptr, nullptr);
            return -1;
        }
    }
    (void)Sqlite3Finalize(stmt);
    if (Sqlite3Exec(db, "commit;", nullptr, nullptr, nullptr) != SQLITE_OK) {
        CFG_LOG_ERR("Flush2DB() commit error: %s", Sqlite3Errmsg(db));
        (void)Sqlite3Exec(db, "rollback;", nullptr, nullptr, nullptr);
        return -1;
    }
    return 0;
}

int ConfigDb::Exec(int i, const char *sql)
{
    sqlite3 *db = Slot(i);
    if (db == nullptr || sql == nullptr) {
        return -1;
    }
    return Sqlite3Exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : -1;
}

namespace {
std::atomic<void (*)(int)> g_backupStepHook{nullptr};

void BackupStep(int step)
{
    void (*hook)(int) = g_backupStepHook.load();
    if (hook != nullptr) {
        hook(step);
    }
}
} // namespace

void ConfigDbSeamSetBackupStepHook(void (*hook)(int step))
{
    g_backupStepHook.store(hook);
}

int ConfigDb::BackupTo(int i, const char *path)
{
    sqlite3 *source = Slot(i);
    if (source == nullptr || path == nullptr) {
        CFG_LOG_ERR("Backup Databases failed. param is NULL");
        return -1;
    }
    std::string tmp = std::string(path) + ".tmp";
    (void)OsRemove(tmp.c_str());
    PrecreatePrivate(tmp.c_str());
    sqlite3 *dest = nullptr;
    if (Sqlite3OpenV2(tmp.c_str(), &dest, kOpenFlags, nullptr) != SQLITE_OK) {
        CFG_LOG_ERR("Backup open %s failed", tmp.c_str());
        if (dest != nullptr) {
            (void)Sqlite3Close(dest);
        }
        (void)OsRemove(tmp.c_str());
        return -1;
    }
    int ret = -1;
    sqlite3_backup *backup = Sqlite3BackupInit(dest, "main", source, "main");
    if (backup != nullptr) {
        int rc = Sqlite3BackupStep(backup, -1);
        int fin = Sqlite3BackupFinish(backup);
        ret = (rc == SQLITE_DONE && fin == SQLITE_OK) ? 0 : -1;
    }
    if (ret != 0) {
        CFG_LOG_ERR("Backup Databases failed. ErrorMsg: %s", Sqlite3Errmsg(dest));
    }
    if (Sqlite3Close(dest) != SQLITE_OK) {
        ret = -1;
    }
    if (ret == 0) {
        BackupStep(CONFIG_DB_BACKUP_COPIED);
        FsyncFile(tmp);
        BackupStep(CONFIG_DB_BACKUP_FLUSHED);
        if (OsRename(tmp.c_str(), path) != 0) {
            CFG_LOG_ERR("Backup rename failed errno:%d", errno);
            ret = -1;
        }
    }
    if (ret != 0) {
        (void)OsRemove(tmp.c_str());
        return -1;
    }
    BackupStep(CONFIG_DB_BACKUP_RENAMED);
    size_t slash = std::string(path).find_last_of('/');
    FsyncFile(slash == std::string::npos ? std::string(".") : std::string(path).substr(0, slash));
    return 0;
}
