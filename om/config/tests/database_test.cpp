/*
 * Runs ConfigDb against real SQLite files in a temporary directory, from opening and row
 * statements to whole-table flushes, closing, library binding and file backup. The fixture fetches
 * the ConfigDb instance before each test and destroys it afterwards, and a test that needs open
 * connections calls OpenBoth first. Slot 0 is the working database and slot 1 the master; OpenBoth
 * creates a table only in slot 0. Outcomes are checked from two sides, through ConfigDb's own
 * calls and through RowsOf, which is given the file's path, while many failures are also
 * recognised by their log text.
 */
#include "test_support.h"
#include "vyra_config_db.h"
#include "vyra_config_sql_base.h"

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <map>

namespace {
// Each string fills both halves of its value pair, so tests using this helper do not depend on
// which half is stored. The count follows the list, and a test that wants the two to disagree must
// change it afterwards.
ConfigItem Item(const std::string &name, std::vector<std::string> values)
{
    ConfigItem item;
    item.name = name;
    item.count = static_cast<int32_t>(values.size());
    for (auto &v : values) {
        item.values.emplace_back(v, v);
    }
    return item;
}
} // namespace

class DatabaseTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        db_ = ConfigDb::Get("libsqlite3.so.0");
        ASSERT_NE(db_, nullptr);
    }
    // ConfigDb is destroyed before the base teardown, the reverse of the order in SetUp. The next
    // test obtains its instance through Get again.
    void TearDown() override
    {
        ConfigDb::Destroy();
        TempDirTest::TearDown();
    }
    /* Opens both slots on files under data/db. */
    void OpenBoth()
    {
        // paths_ is one buffer with two fixed-width fields: the master path at offset 0 and the
        // working path at offset CONFIG_DB_PATH_LEN. Slot numbers run the other way round, so the
        // second path is the one behind slot 0.
        std::memset(paths_, 0, sizeof(paths_));
        std::snprintf(paths_, CONFIG_DB_PATH_LEN, "%s", Path("data/db/config.db").c_str());
        std::snprintf(paths_ + CONFIG_DB_PATH_LEN, CONFIG_DB_PATH_LEN, "%s", Path("data/db/config_bak.db").c_str());
        ASSERT_EQ(db_->config_initsql(paths_), 0);
        ASSERT_EQ(db_->sqlite3_createTable(0), 0);
    }
    ConfigDb *db_ = nullptr;
    char paths_[2 * CONFIG_DB_PATH_LEN];
};

TEST_F(DatabaseTest, InitOpensMasterFromFirstPathAndWorkingFromSecond)
{
    OpenBoth();
    EXPECT_TRUE(PathExists(Path("data/db/config.db")));
    EXPECT_TRUE(PathExists(Path("data/db/config_bak.db")));
    EXPECT_EQ(ModeOf(Path("data/db")), 0700u);
    EXPECT_EQ(ModeOf(Path("data/db/config_bak.db")), 0600u);
    ASSERT_EQ(db_->Insert(0, "W", "1"), 0);
    // The row inserted through slot 0 must turn up in the second path's file, which pins the
    // mapping of slots to paths.
    EXPECT_EQ(RowsOf(Path("data/db/config_bak.db")).count("W"), 1u);
    EXPECT_TRUE(RowsOf(Path("data/db/config.db")).empty()); // no table written to the master
    EXPECT_TRUE(Logged("Open Databases"));
}

TEST_F(DatabaseTest, StatementsOnRealFile)
{
    OpenBoth();
    // The stale entry shows that sqlite3_getAllItems empties the caller's map even when the table
    // has no rows.
    std::map<std::string, std::string> all{{"stale", "x"}};
    ASSERT_EQ(db_->sqlite3_getAllItems(0, all), 0);
    EXPECT_TRUE(all.empty());

    ASSERT_EQ(db_->Insert(0, "A", "1"), 0);
    ASSERT_EQ(db_->Insert(0, "B", "2"), 0);
    std::string text;
    ASSERT_EQ(db_->GetAllAsText(0, text), 0);
    // Rows are joined as name, colon, value with nothing between one row and the next. The stored
    // digest is computed over this text, so a change of format also changes the digest.
    EXPECT_EQ(text, "A:1B:2");

    // Inserting a name that already exists overwrites its value and does not fail on the
    // duplicate.
    ASSERT_EQ(db_->Insert(0, "A", "replaced"), 0);
    char buf[64];
    ASSERT_EQ(db_->Query(0, "A", buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "replaced");
    ASSERT_EQ(db_->Update(0, "B", "value", "3"), 0);
    ASSERT_EQ(db_->Query(0, "B", buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "3");
    EXPECT_EQ(db_->Update(0, "NOPE", "value", "3"), 0); // no row: still success
    // The column argument is checked before use: "value" is accepted, while "name" gives -1 and a
    // log line.
    EXPECT_EQ(db_->Update(0, "B", "name", "3"), -1);
    EXPECT_TRUE(Logged("invalue para! error! name"));

    // Quotes and SQL in values are data, never statements.
    ASSERT_EQ(db_->Insert(0, "Q'); DROP TABLE Tblconfig;--", "v'\""), 0);
    ASSERT_EQ(db_->Query(0, "Q'); DROP TABLE Tblconfig;--", buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "v'\"");

    // "replaced" needs nine bytes with its terminator and the buffer has four, so Query must fail
    // instead of returning a shortened value.
    char small[4];
    EXPECT_EQ(db_->Query(0, "A", small, sizeof(small)), -1); // "replaced" does not fit
    EXPECT_EQ(db_->Query(0, "MISSING", buf, sizeof(buf)), -1);
    EXPECT_EQ(LoggedContaining("Query name: MISSING failed. ErrCode: "), 1u);

    ASSERT_EQ(db_->Delete(0, "A"), 0);
    ASSERT_EQ(db_->sqlite3_getAllItems(0, all), 0);
    // Left over are B and the row whose name looks like SQL.
    EXPECT_EQ(all.size(), 2u);
    EXPECT_EQ(all.count("A"), 0u);
    ASSERT_EQ(db_->DeleteAll(0), 0);
    ASSERT_EQ(db_->sqlite3_getAllItems(0, all), 0);
    EXPECT_TRUE(all.empty());
}

TEST_F(DatabaseTest, FlushWritesOneRowPerValue)
{
    OpenBoth();
    ConfigItemTable table;
    table["AUDIO.PARA"] = Item("AUDIO.PARA", {"a", "b", "c"});
    table["SINGLE"] = Item("SINGLE", {"s"});
    ConfigItem none = Item("NONE", {});
    // The count claims two values while the list is empty. The flush must go by the list and write
    // no NONE row.
    none.count = 2;
    table["NONE"] = none;
    ASSERT_EQ(db_->Flush2DB(0, table), 0);
    auto rows = RowsOf(Path("data/db/config_bak.db"));
    // An item with several values gets one row per value, its name followed by a dot and the index
    // from 0, so three values give AUDIO.PARA.0 to AUDIO.PARA.2. A single value keeps the bare
    // name.
    EXPECT_EQ(rows, (std::map<std::string, std::string>{
                        {"AUDIO.PARA.0", "a"}, {"AUDIO.PARA.1", "b"}, {"AUDIO.PARA.2", "c"}, {"SINGLE", "s"}}));
}

TEST_F(DatabaseTest, FailedFlushRollsBackAndTheNextOneSucceeds)
{
    OpenBoth();
    ASSERT_EQ(db_->Insert(0, "KEEP", "old"), 0);
    sqlite3 *raw = db_->Slot(0);
    // The trigger makes SQLite itself refuse one row, so the flush fails inside its transaction
    // and not at a parameter check.
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE TRIGGER refuse BEFORE INSERT ON Tblconfig WHEN NEW.name='BAD' "
                           "BEGIN SELECT RAISE(ABORT,'refused'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ConfigItemTable table;
    table["A"] = Item("A", {"1"});
    table["BAD"] = Item("BAD", {"x"});
    table["KEEP"] = Item("KEEP", {"new"});
    EXPECT_EQ(db_->Flush2DB(0, table), -1);
    EXPECT_EQ(LoggedContaining("Flush2DB() Sqlite3Step error: "), 1u);
    auto rows = RowsOf(Path("data/db/config_bak.db"));
    EXPECT_EQ(rows, (std::map<std::string, std::string>{{"KEEP", "old"}})) << "row A must be rolled back";

    table.erase("BAD");
    // This runs on the connection that has just failed, so a transaction left open by the first
    // flush would show up here.
    ASSERT_EQ(db_->Flush2DB(0, table), 0);
    rows = RowsOf(Path("data/db/config_bak.db"));
    EXPECT_EQ(rows, (std::map<std::string, std::string>{{"A", "1"}, {"KEEP", "new"}}));
}

TEST_F(DatabaseTest, ClosingMasterClosesBothConnections)
{
    OpenBoth();
    // The transaction is left open on purpose: row P is uncommitted and the connection holds the
    // write lock when Close is called.
    ASSERT_EQ(sqlite3_exec(db_->Slot(0), "begin immediate; INSERT INTO Tblconfig VALUES('P','1');", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    ASSERT_EQ(db_->Close(1), 0);
    EXPECT_EQ(db_->Slot(0), nullptr);
    EXPECT_EQ(db_->Slot(1), nullptr);
    // The working connection's write lock is gone with it: another writer gets through.
    sqlite3 *other = nullptr;
    // Without the create flag a missing file would be an error, not a new empty database that
    // hides the problem.
    ASSERT_EQ(sqlite3_open_v2(Path("data/db/config_bak.db").c_str(), &other, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "INSERT INTO Tblconfig VALUES('Q','2');", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // P was never committed, so closing the connection discards it.
    EXPECT_EQ(RowsOf(Path("data/db/config_bak.db")).count("P"), 0u);
    EXPECT_EQ(db_->Close(0), -1);
    EXPECT_TRUE(Logged("Close Databases failed. param is NULL!!"));
}

TEST_F(DatabaseTest, EmptySlotsAndBadPaths)
{
    // OpenBoth is not called here, so both slots are still empty and the calls must fail by their
    // return value.
    EXPECT_FALSE(db_->sqlite3_isDbExist(0));
    EXPECT_TRUE(Logged("sqlite3_isDbExist configDB is null"));
    EXPECT_EQ(db_->Insert(0, "A", "1"), -1);
    EXPECT_TRUE(Logged("Insert Databases failed. param is NULL"));
    EXPECT_EQ(db_->sqlite3_createTable(1), -1);
    EXPECT_EQ(db_->Open(nullptr, 0), -1);
    EXPECT_EQ(db_->Open("noseparator.db", 0), -1);
    EXPECT_EQ(LoggedContaining("strrchr find dbPath is null"), 1u);
    WriteFileText(Path("file"), "x");
    EXPECT_EQ(db_->Open(Path("file/sub/x.db").c_str(), 0), -1); // directory cannot be made
    EXPECT_EQ(db_->Slot(0), nullptr);
    // A directory where the database file should be: SQLite refuses it.
    std::filesystem::create_directories(Path("d/x.db"));
    // A refusal by SQLite gives -2, distinct from the -1 for a bad path or a directory that cannot
    // be made.
    EXPECT_EQ(db_->Open(Path("d/x.db").c_str(), 0), -2);
}

TEST_F(DatabaseTest, WithoutTheLibraryEveryStatementFailsQuietly)
{
    OpenBoth();
    // Unloading clears the bound function pointers while the slots were opened earlier, so each
    // statement has to check its pointer before calling through it.
    ASSERT_EQ(Sqlite3UnloadLibrary(), 0);
    EXPECT_EQ(db_->Insert(0, "A", "1"), -1);
    EXPECT_TRUE(Logged("g_dynSqlite3PrepareV2 is null"));
    std::map<std::string, std::string> all;
    EXPECT_EQ(db_->sqlite3_getAllItems(0, all), -1);
    EXPECT_TRUE(Logged("g_dynSqlite3Prepare is null"));
    ConfigItemTable table;
    table["A"] = Item("A", {"1"});
    EXPECT_EQ(db_->Flush2DB(0, table), -1);
    bool moduleLine = false;
    for (const auto &l : LoggedLines()) {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        if (l.text.rfind("Flush2DB() Sqlite3PrepareV2 error: ", 0) == 0) {
            moduleLine = l.kind == 1; // statement failures go to the service's module log
        }
    }
    EXPECT_TRUE(moduleLine);

    // The loop at the end checks every remaining line, so the statement failures logged so far,
    // which are of another kind, must go first.
    ClearLog();
    EXPECT_EQ(Sqlite3LoadLibrary("libvyra_no_such_library.so"), -1);
    EXPECT_EQ(LoggedContaining("load sqllite3 library failed, error: "), 1u);
    EXPECT_EQ(Sqlite3LoadLibrary("libvyra_socket.so"), -1); // loads, but is no SQLite
    EXPECT_EQ(LoggedContaining("load sqllite3 fuc[sqlite3_open_v2] failed"), 1u);
    // One symbol that cannot be found fails the whole load, and the pointers stay null instead of
    // being partly bound.
    EXPECT_EQ(g_dynSqlite3Step, nullptr);
    EXPECT_EQ(g_dynSqlite3OpenV2, nullptr);
    EXPECT_EQ(Sqlite3LoadLibrary(nullptr), -1);
    EXPECT_TRUE(Logged("libraryName is null"));
    EXPECT_EQ(Sqlite3LoadLibrary("libsqlite3.so.0"), 0);
    EXPECT_NE(g_dynSqlite3Step, nullptr);
    for (const auto &l : LoggedLines()) {
        EXPECT_EQ(l.kind, 2) << l.text << ": the binding logs storm records";
        EXPECT_EQ(l.logType, 3);
    }
}

TEST_F(DatabaseTest, BackupMakesAConsistentPrivateCopy)
{
    OpenBoth();
    ConfigItemTable table;
    // 200 values of 100 characters are 20,000 bytes, enough for the copy to span several database
    // pages.
    for (int i = 0; i < 200; ++i) {
        table["K" + std::to_string(i)] = Item("K" + std::to_string(i), {std::string(100, 'a' + i % 26)});
    }
    ASSERT_EQ(db_->Flush2DB(0, table), 0);
    ASSERT_EQ(db_->BackupTo(0, Path("copy.db").c_str()), 0);
    EXPECT_EQ(RowsOf(Path("copy.db")), RowsOf(Path("data/db/config_bak.db")));
    EXPECT_EQ(ModeOf(Path("copy.db")), 0600u);
    EXPECT_FALSE(PathExists(Path("copy.db.tmp")));
    // BackupTo does not create missing directories for its target, unlike Open.
    EXPECT_EQ(db_->BackupTo(0, Path("no/dir/copy.db").c_str()), -1);
}
