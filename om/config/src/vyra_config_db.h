/*
 * The configuration database object: two connection slots (0 the working database, 1 the
 * master database) and every statement the service runs on its one table
 * Tblconfig(name, value). All statements bind their parameters.
 */
#ifndef VYRA_CONFIG_DB_H
#define VYRA_CONFIG_DB_H

#include "vyra_config_xml.h"

#include <sqlite3.h>

#include <cstddef>
#include <map>
#include <string>

#define CONFIG_DB_PATH_LEN 256u
#define CONFIG_DB_SLOT_WORKING 0
#define CONFIG_DB_SLOT_MASTER 1

class ConfigDb {
public:
    /* The process's object, created with both slots empty if there is none; loads the SQLite
     * library by that name (a failed load shows later as failing statements). */
    static ConfigDb *Get(const char *libraryName);
    /* Closes both connections, unloads the library and deletes the object. */
    static void Destroy();

    void ClearSlots(bool both);
    void ClearSlots();
    sqlite3 *Slot(int i) const;
    bool sqlite3_isDbExist(int i) const;

    /* paths: a block of two CONFIG_DB_PATH_LEN texts, the master's first, the working
     * database's second. Opens each empty slot. */
    int config_initsql(const char *paths);
    /* 0, -1 for a missing argument or a directory that cannot be made, -2 when SQLite
     * refuses the file. */
    int Open(const char *path, int slot);
    int Insert(int i, const char *name, const char *value);
    int Update(int i, const char *name, const char *column, const char *value);
    int Update(int i, const char *name, const char *value);
    /* Copies the value with its NUL into buffer (size bytes); a value that does not fit
     * fails. */
    int Query(int i, const char *name, char *buffer, size_t size);
    int Delete(int i, const char *name);
    int DeleteAll(int i);
    int sqlite3_createTable(int i);
    int sqlite3_getAllItems(int i, std::map<std::string, std::string> &items);
    /* Appends name ":" value of every row, in SQLite's order, with nothing between rows. */
    int GetAllAsText(int i, std::string &text);
    int Close(int i);
    /* Closes the connection of slot i alone (the master refresh reopens the master on its new
     * file while the working connection stays open). */
    int CloseSlot(int i);
    /* Writes every item in one transaction; rolled back on failure. */
    int Flush2DB(int i, const ConfigItemTable &items);
    /* Copies the whole database of slot i into a new file at path with SQLite's online
     * backup (path is replaced). 0 or -1. */
    int BackupTo(int i, const char *path);
    /* Runs one statement without parameters (begin, commit, rollback) on slot i: 0 or -1. */
    int Exec(int i, const char *sql);

private:
    ConfigDb() = default;
    int CloseConnection(sqlite3 *db);
    sqlite3 *slots_[2] = {nullptr, nullptr};
};

/* Steps of BackupTo at which the test seam below is called. */
enum ConfigDbBackupStep : int {
    CONFIG_DB_BACKUP_COPIED = 1,  /* the temporary copy is complete, not yet flushed */
    CONFIG_DB_BACKUP_FLUSHED = 2, /* flushed, not yet renamed over the target */
    CONFIG_DB_BACKUP_RENAMED = 3, /* renamed, the directory not yet flushed */
};
/* Test seam: called at each step of every BackupTo (null: none), e.g. to end the process there. */
void ConfigDbSeamSetBackupStepHook(void (*hook)(int step));

#endif /* VYRA_CONFIG_DB_H */
