// File and database helpers of the configuration service's tests; they use no part of the
// service, so a test that loads the service library by name can link them too.
#include "test_support.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

// A file that cannot be opened reads as an empty string, so a caller cannot tell it from an empty
// file.
std::string ReadFileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates the parent directories first, since opening the stream would not, and replaces earlier
// content. A failed write is not reported.
void WriteFileText(const std::string &path, const std::string &text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool PathExists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// A missing database or table gives an empty map. Opening read-only also keeps the check from
// creating the file it looks for.
std::map<std::string, std::string> RowsOf(const std::string &path)
{
    std::map<std::string, std::string> rows;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name,value FROM Tblconfig;", -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                rows[reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))] =
                    reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1));
            }
        }
        sqlite3_finalize(stmt);
    }
    // SQLite usually hands out a handle even when opening fails, so it is closed on both paths;
    // closing null does nothing.
    sqlite3_close(db);
    return rows;
}

// Returns "ok" for an intact database, otherwise the first problem found or the error text.
std::string IntegrityOf(const std::string &path)
{
    sqlite3 *db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check;", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            result = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        } else {
            // Copied before the handle that owns the message is closed.
            result = sqlite3_errmsg(db);
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return result;
}

// Keeps the permission bits with set-user-id, set-group-id and sticky; 0 also stands for a file
// that cannot be examined.
unsigned ModeOf(const std::string &path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return 0;
    }
    return st.st_mode & 07777;
}
