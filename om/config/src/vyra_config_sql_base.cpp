/* SQLite bound at run time through the OS layer's dynamic-library calls. */
#include "vyra_config_sql_base.h"

#include "config_log.h"
#include "vyra_os_file.h"

#include <mutex>

// Loads SQLite at run time and forwards calls to it through global function pointers.
// Sqlite3LoadLibrary resolves the whole symbol table under a lock and keeps the library only if
// nothing is missing; Sqlite3UnloadLibrary closes it and clears the pointers. The wrappers read
// their pointer without that lock, so loading must be finished before other threads call them, and
// unloading must wait until their calls have ended.
DynSqlite3OpenV2 g_dynSqlite3OpenV2 = nullptr;
DynSqlite3Errmsg g_dynSqlite3Errmsg = nullptr;
DynSqlite3Prepare g_dynSqlite3Prepare = nullptr;
DynSqlite3Prepare g_dynSqlite3PrepareV2 = nullptr;
DynSqlite3Finalize g_dynSqlite3Finalize = nullptr;
DynSqlite3BindText g_dynSqlite3BindText = nullptr;
DynSqlite3Step g_dynSqlite3Step = nullptr;
DynSqlite3ColumnText g_dynSqlite3ColumnText = nullptr;
DynSqlite3Free g_dynSqlite3Free = nullptr;
DynSqlite3Exec g_dynSqlite3Exec = nullptr;
DynSqlite3NextStmt g_dynSqlite3NextStmt = nullptr;
DynSqlite3Close g_dynSqlite3Close = nullptr;
DynSqlite3Reset g_dynSqlite3Reset = nullptr;
DynSqlite3BackupInit g_dynSqlite3BackupInit = nullptr;
DynSqlite3BackupStep g_dynSqlite3BackupStep = nullptr;
DynSqlite3BackupFinish g_dynSqlite3BackupFinish = nullptr;

namespace {
// Set only after the complete table has been resolved, so a non-null handle also means that the
// load succeeded as a whole.
void *g_library = nullptr;
// Serialises loading and unloading against each other; the wrappers do not take it.
std::mutex g_loadLock;

// The text is joined by the compiler from adjacent literals, so name has to be a string literal
// and not a variable.
#define BIND_LOG_NULL(name) CFG_LOG_STORM(CONFIG_LOG_ERROR, "%s", name " is null")

// Pairs an exported name with the address of the global pointer that receives it, which lets one
// loop fill or clear them all. A new function needs a row here; without it the pointer stays null
// and its wrapper reports failure.
struct Symbol {
    const char *name;
    void **slot;
};
/* Resolved in this order. */
const Symbol kSymbols[] = {
    {"sqlite3_open_v2", reinterpret_cast<void **>(&g_dynSqlite3OpenV2)},
    {"sqlite3_errmsg", reinterpret_cast<void **>(&g_dynSqlite3Errmsg)},
    {"sqlite3_prepare", reinterpret_cast<void **>(&g_dynSqlite3Prepare)},
    {"sqlite3_prepare_v2", reinterpret_cast<void **>(&g_dynSqlite3PrepareV2)},
    {"sqlite3_finalize", reinterpret_cast<void **>(&g_dynSqlite3Finalize)},
    {"sqlite3_bind_text", reinterpret_cast<void **>(&g_dynSqlite3BindText)},
    {"sqlite3_step", reinterpret_cast<void **>(&g_dynSqlite3Step)},
    {"sqlite3_column_text", reinterpret_cast<void **>(&g_dynSqlite3ColumnText)},
    {"sqlite3_free", reinterpret_cast<void **>(&g_dynSqlite3Free)},
    {"sqlite3_exec", reinterpret_cast<void **>(&g_dynSqlite3Exec)},
    {"sqlite3_next_stmt", reinterpret_cast<void **>(&g_dynSqlite3NextStmt)},
    {"sqlite3_close", reinterpret_cast<void **>(&g_dynSqlite3Close)},
    {"sqlite3_reset", reinterpret_cast<void **>(&g_dynSqlite3Reset)},
    {"sqlite3_backup_init", reinterpret_cast<void **>(&g_dynSqlite3BackupInit)},
    {"sqlite3_backup_step", reinterpret_cast<void **>(&g_dynSqlite3BackupStep)},
    {"sqlite3_backup_finish", reinterpret_cast<void **>(&g_dynSqlite3BackupFinish)},
};

// Called with g_loadLock held, when a load failed half-way and on unload, so that no pointer keeps
// an address inside a closed library.
void ClearPointers()
{
    for (const auto &s : kSymbols) {
        *s.slot = nullptr;
    }
}

// Replaces a null error text by an empty one because the result is printed with %s.
const char *ErrorText()
{
    const char *e = OsDLibraryError();
    return e != nullptr ? e : "";
}
} // namespace

// Opens the library, resolves the table and publishes the handle last. Once a library is loaded,
// further calls return 0 without looking at the name, so a different name takes effect only after
// an unload.
int Sqlite3LoadLibrary(const char *libraryName)
{
    std::lock_guard<std::mutex> lock(g_loadLock);
    if (g_library != nullptr) {
        return 0;
    }
    if (libraryName == nullptr) {
        CFG_LOG_STORM(CONFIG_LOG_ERROR, "libraryName is null");
        return -1;
    }
    void *lib = OsDLibraryOpen(libraryName);
    if (lib == nullptr) {
        CFG_LOG_STORM(CONFIG_LOG_ERROR, "load sqllite3 library failed, error: %s", ErrorText());
        return -1;
    }
    // The loop goes on after a missing function, so a single attempt logs all the names that the
    // library lacks.
    bool complete = true;
    for (const auto &s : kSymbols) {
        *s.slot = OsDLibrarySym(lib, s.name);
        if (*s.slot == nullptr) {
            CFG_LOG_STORM(CONFIG_LOG_ERROR, "load sqllite3 fuc[%s] failed, error: %s", s.name, ErrorText());
            complete = false;
        }
    }
    if (!complete) {
        (void)OsDLibraryClose(lib);
        ClearPointers();
        return -1;
    }
    g_library = lib;
    return 0;
}

// Can be called without a loaded library or twice in a row: the close is skipped and the pointers
// are simply cleared again.
int Sqlite3UnloadLibrary()
{
    std::lock_guard<std::mutex> lock(g_loadLock);
    if (g_library != nullptr) {
        (void)OsDLibraryClose(g_library);
        g_library = nullptr;
    }
    ClearPointers();
    return 0;
}

// The -1 used for a missing function here and in the wrappers below is not an SQLite result code,
// as those are not negative, so it cannot be mistaken for success or for a row.
int Sqlite3OpenV2(const char *path, sqlite3 **db, int flags, const char *vfs)
{
    if (g_dynSqlite3OpenV2 == nullptr) {
        BIND_LOG_NULL("g_dynSqlite3OpenV2");
        return -1;
    }
    return g_dynSqlite3OpenV2(path, db, flags, vfs);
}

// Gives a fixed text instead of null when nothing is loaded, so callers can log the result
// directly.
const char *Sqlite3Errmsg(sqlite3 *db)
{
    if (g_dynSqlite3Errmsg == nullptr) {
        BIND_LOG_NULL("g_dynSqlite3Errmsg");
        return "sqlite3_errmsg fuc is null";
    }
    return g_dynSqlite3Errmsg(db);
}

int Sqlite3Prepare(sqlite3 *db, const char *sql, int len, sqlite3_stmt **stmt, const char **tail)
{
    if (g_dynSqlite3Prepare == nullptr) {
        BIND_LOG_NULL("g_dynSqlite3Prepare");
        return -1;
    }
    return g_dynSqlite3Prepare(db, sql, len, stmt, tail);
}

int Sqlite3PrepareV2(sqlite3 *db, const char *sql, int len, sqlite3_stmt **stmt, const char **tail)
{
    if (g_dynSqlite3PrepareV2 == nullptr) {
        BIND_LOG_NULL("g_dynSqlite3PrepareV2");
        return -1;
    }
    return g_dynSqlite3PrepareV2(db, sql, len, stmt, tail);
}

int Sqlite3Finalize(sqlite3_stmt *stmt)
{
    if (g_dynSqlite3Finalize == nullptr) {
        BIND_LOG_NULL("g_dynSqlite3Finalize");
        return -1;
    }
    return g_dynSqlite3Finalize(stmt);
}

// The destructor argument settles who owns the text: with SQLITE_STATIC the caller must keep it
// alive while it is bound, with SQLITE_TRANSIENT SQLite takes a copy. Parameter numbers start at
// 1.
int Sqlite3BindText(sqlite3_stmt *stmt, int index, const char *text, int len, void (*destructor)(void *))
{
    if (g_dynSqlite3BindText == nullptr) {
        BIND_LOG_NULL("g_dynSqlite3BindText");
        return -1;
    }
    return g_dynSqlite3BindText(stmt, index, text, len, destructor);
}

// A successful step yields SQLITE_ROW (100) or SQLITE_DONE (101), so callers must not test for 0
// as they do with the other calls.
int Sqlite3Step(sqlite3_stmt *stmt)
{
    if (g_dynSqlite3Step == nullptr) {
        BIND_LOG_NULL("g_dynSqlite3Step");
        return -1;
    }
    return g_dynSqlite3Step(stmt);
}

// Null means either that the function is missing or that the column is SQL NULL. The text belongs
// to the statement and is valid only until that is stepped, reset or finalized.
const unsigned char *Sqlite3ColumnText(sqlite3_stmt *stmt, int column)
{
    if (g_dynSqlite3ColumnText == nullptr) {
        BIND_LOG_NULL("g_dynSqlite3ColumnText");
        return nullptr;
    }
    return g_dynSqlite3ColumnText(stmt, column);
}

// For memory that SQLite itself allocated, such as the error text of Sqlite3Exec; it must not be
// handed to free().
void Sqlite3Free(void *mem)
{
    if (g_dynSqlite3Free == nullptr) {
        BIND_LOG_NULL("g_dynSqlite3Free");
        return;
    }
    g_dynSqlite3Free(mem);
}

// When the function is missing, errmsg is not written, so a caller that reads it after a failure
// has to set it to null first.
int Sqlite3Exec(sqlite3 *db, const char *sql, int (*callback)(void *, int, char **, char **), void *arg,
                char **errmsg)
{
    if (g_dynSqlite3Exec == nullptr) {
        BIND_LOG_NULL("g_dynSqlite3Exec");
        return -1;
    }
    return g_dynSqlite3Exec(db, sql, callback, arg, errmsg);
}

// A null stmt asks for the first open statement of the connection; null as the result ends the
// walk.
sqlite3_stmt *Sqlite3NextStmt(sqlite3 *db, sqlite3_stmt *stmt)
{
    if (g_dynSqlite3NextStmt == nullptr) {
        BIND_LOG_NULL("Sqlite3NextStmt");
        return nullptr;
    }
    return g_dynSqlite3NextStmt(db, stmt);
}

// SQLite refuses to close a connection that still has open statements, so these have to be
// finalized first.
int Sqlite3Close(sqlite3 *db)
{
    if (g_dynSqlite3Close == nullptr) {
        BIND_LOG_NULL("Sqlite3Close");
        return -1;
    }
    return g_dynSqlite3Close(db);
}

// Makes the statement ready to run again; its bound values stay until they are replaced.
int Sqlite3Reset(sqlite3_stmt *stmt)
{
    if (g_dynSqlite3Reset == nullptr) {
        BIND_LOG_NULL("Sqlite3Reset");
        return -1;
    }
    return g_dynSqlite3Reset(stmt);
}

// A null result means there is no backup to step or finish, whether SQLite refused it or the
// function is missing.
sqlite3_backup *Sqlite3BackupInit(sqlite3 *dest, const char *destName, sqlite3 *source, const char *sourceName)
{
    if (g_dynSqlite3BackupInit == nullptr) {
        BIND_LOG_NULL("Sqlite3BackupInit");
        return nullptr;
    }
    return g_dynSqlite3BackupInit(dest, destName, source, sourceName);
}

// A negative page count copies all that remains in one call; SQLITE_DONE, not 0, reports that the
// copy is complete.
int Sqlite3BackupStep(sqlite3_backup *backup, int pages)
{
    if (g_dynSqlite3BackupStep == nullptr) {
        BIND_LOG_NULL("Sqlite3BackupStep");
        return -1;
    }
    return g_dynSqlite3BackupStep(backup, pages);
}

// Releases the backup handle, so it is also needed after a step that failed.
int Sqlite3BackupFinish(sqlite3_backup *backup)
{
    if (g_dynSqlite3BackupFinish == nullptr) {
        BIND_LOG_NULL("Sqlite3BackupFinish");
        return -1;
    }
    return g_dynSqlite3BackupFinish(backup);
}
