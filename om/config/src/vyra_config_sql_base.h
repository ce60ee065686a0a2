/*
 * Binding of the SQLite library, loaded by name at run time.
 *
 * Every function pointer is null until the library is loaded; each wrapper calls through its
 * pointer, or logs "<pointer> is null" and returns the failure value, so nothing crashes when
 * the library is missing. The online backup functions are bound as well: the master copy of
 * the configuration is refreshed with them.
 */
#ifndef VYRA_CONFIG_SQL_BASE_H
#define VYRA_CONFIG_SQL_BASE_H

#include <sqlite3.h>

using DynSqlite3OpenV2 = int (*)(const char *, sqlite3 **, int, const char *);
using DynSqlite3Errmsg = const char *(*)(sqlite3 *);
using DynSqlite3Prepare = int (*)(sqlite3 *, const char *, int, sqlite3_stmt **, const char **);
using DynSqlite3Finalize = int (*)(sqlite3_stmt *);
using DynSqlite3BindText = int (*)(sqlite3_stmt *, int, const char *, int, void (*)(void *));
using DynSqlite3Step = int (*)(sqlite3_stmt *);
using DynSqlite3ColumnText = const unsigned char *(*)(sqlite3_stmt *, int);
using DynSqlite3Free = void (*)(void *);
using DynSqlite3Exec = int (*)(sqlite3 *, const char *, int (*)(void *, int, char **, char **), void *,
                               char **);
using DynSqlite3NextStmt = sqlite3_stmt *(*)(sqlite3 *, sqlite3_stmt *);
using DynSqlite3Close = int (*)(sqlite3 *);
using DynSqlite3Reset = int (*)(sqlite3_stmt *);
using DynSqlite3BackupInit = sqlite3_backup *(*)(sqlite3 *, const char *, sqlite3 *, const char *);
using DynSqlite3BackupStep = int (*)(sqlite3_backup *, int);
using DynSqlite3BackupFinish = int (*)(sqlite3_backup *);

extern DynSqlite3OpenV2 g_dynSqlite3OpenV2;
extern DynSqlite3Errmsg g_dynSqlite3Errmsg;
extern DynSqlite3Prepare g_dynSqlite3Prepare;
extern DynSqlite3Prepare g_dynSqlite3PrepareV2;
extern DynSqlite3Finalize g_dynSqlite3Finalize;
extern DynSqlite3BindText g_dynSqlite3BindText;
extern DynSqlite3Step g_dynSqlite3Step;
extern DynSqlite3ColumnText g_dynSqlite3ColumnText;
extern DynSqlite3Free g_dynSqlite3Free;
extern DynSqlite3Exec g_dynSqlite3Exec;
extern DynSqlite3NextStmt g_dynSqlite3NextStmt;
extern DynSqlite3Close g_dynSqlite3Close;
extern DynSqlite3Reset g_dynSqlite3Reset;
extern DynSqlite3BackupInit g_dynSqlite3BackupInit;
extern DynSqlite3BackupStep g_dynSqlite3BackupStep;
extern DynSqlite3BackupFinish g_dynSqlite3BackupFinish;

/* 0 when loaded (or already loaded); -1 for no name, a library that cannot be opened or a
 * function that cannot be resolved (then the library is closed and every pointer cleared). */
int Sqlite3LoadLibrary(const char *libraryName);
/* Closes the library and clears every pointer; 0. */
int Sqlite3UnloadLibrary();

int Sqlite3OpenV2(const char *path, sqlite3 **db, int flags, const char *vfs);
const char *Sqlite3Errmsg(sqlite3 *db);
int Sqlite3Prepare(sqlite3 *db, const char *sql, int len, sqlite3_stmt **stmt, const char **tail);
int Sqlite3PrepareV2(sqlite3 *db, const char *sql, int len, sqlite3_stmt **stmt, const char **tail);
int Sqlite3Finalize(sqlite3_stmt *stmt);
int Sqlite3BindText(sqlite3_stmt *stmt, int index, const char *text, int len, void (*destructor)(void *));
int Sqlite3Step(sqlite3_stmt *stmt);
const unsigned char *Sqlite3ColumnText(sqlite3_stmt *stmt, int column);
void Sqlite3Free(void *mem);
int Sqlite3Exec(sqlite3 *db, const char *sql, int (*callback)(void *, int, char **, char **), void *arg,
                char **errmsg);
sqlite3_stmt *Sqlite3NextStmt(sqlite3 *db, sqlite3_stmt *stmt);
int Sqlite3Close(sqlite3 *db);
int Sqlite3Reset(sqlite3_stmt *stmt);
sqlite3_backup *Sqlite3BackupInit(sqlite3 *dest, const char *destName, sqlite3 *source, const char *sourceName);
int Sqlite3BackupStep(sqlite3_backup *backup, int pages);
int Sqlite3BackupFinish(sqlite3_backup *backup);

#endif /* VYRA_CONFIG_SQL_BASE_H */
