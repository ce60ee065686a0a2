/*
 * Drives vyra_config_mgr through start-up, flush, digest check and restore over the master file,
 * the working file and the digest file beside them. InitDB opens or repairs the databases and
 * settles initMode, then Memoryflush2DB writes the items to the working file, refreshes the master
 * and records the digest. A restart is imitated by dropping the manager and destroying ConfigDb
 * before Manager builds the next one, so only the files carry over. Damage comes from removed or
 * overwritten files, from triggers that refuse a row, and from a child process killed between
 * refresh steps.
 */
#include "test_support.h"
#include "vyra_config_capability.h"
#include "vyra_config_mgr.h"
#include "vyra_encrypt.h"
#include "vyra_test_hex.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

namespace {
bool IsLowerHex(const std::string &text, size_t len)
{
    return text.size() == len && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The 32 digest bytes become 64 hex characters, the length the first-start test demands of the
// digest file.
std::string Sha256Hex(const std::string &text)
{
    unsigned char d[32];
    uint32_t len = sizeof(d);
    VYRA_CRYPT_digest(0, reinterpret_cast<const unsigned char *>(text.data()), static_cast<uint32_t>(text.size()), d,
                      &len, nullptr);
    return vyra::test::HexOf(d, sizeof(d));
}
} // namespace

class DbIntegrityTest : public ServiceDirsTest {
protected:
    void SetUp() override
    {
        ServiceDirsTest::SetUp();
        // The capability file has to be in place before ConfigReadCapability is called to load it.
        WriteFileText(Cfg("om/config_capability.xml"), "<ConfigCapability><UseDB>true</UseDB></ConfigCapability>");
        ASSERT_EQ(ConfigReadCapability(), 0);
        // The flag and the counter belong to the process, not to a manager, so they would
        // otherwise carry over from one test to the next.
        g_configFreshDatabase.store(false);
        g_configErrorSaveCount.store(0);
    }
    void TearDown() override
    {
        // The manager holds a pointer to the ConfigDb instance, so it is released before that
        // instance is destroyed.
        mgr_.reset();
        ConfigDb::Destroy();
        ServiceDirsTest::TearDown();
    }
    /* A manager as the start-up prepares it, with items A (one value) and M (three values). */
    vyra_config_mgr &Manager(const std::string &version = "v1")
    {
        // This deletes the manager of an earlier call, so a reference returned before is no longer
        // valid. The files on disk are left alone, which is what lets a second call stand for a
        // restart.
        mgr_.reset(new vyra_config_mgr());
        mgr_->xml = ConfigXml::Instance();
        mgr_->db = ConfigDb::Get("libsqlite3.so.0");
        std::snprintf(mgr_->dbPath, CONFIG_DB_PATH_LEN, "%s", ConfigMasterDbPath().c_str());
        std::snprintf(mgr_->bakDbPath, CONFIG_DB_PATH_LEN, "%s", ConfigWorkingDbPath().c_str());
        mgr_->defaultVersion = version;
        ConfigItem a;
        a.name = "A";
        a.values = {{"1", "1"}};
        ConfigItem m;
        m.name = "M";
        m.count = 3;
        m.values = {{"x", "x"}, {"y", "y"}, {"z", "z"}};
        mgr_->items["A"] = a;
        mgr_->items["M"] = m;
        return *mgr_;
    }
    std::string Master() const { return Store("data/db/config.db"); }
    std::string Working() const { return Store("data/db/config_bak.db"); }
    std::string DigestFile() const { return Store("data/db/config_verify.txt"); }

    std::unique_ptr<vyra_config_mgr> mgr_;
};

TEST_F(DbIntegrityTest, FirstStartWritesEverythingMasterAndDigest)
{
    vyra_config_mgr &mgr = Manager();
    EXPECT_EQ(mgr.InitDB(), 13);
    EXPECT_EQ(mgr.initMode, INIT_FROM_DEFAULT);
    // The flag goes up only when there was no database at all; falling back to defaults after a
    // failed copy leaves it false.
    EXPECT_TRUE(g_configFreshDatabase.load());
    mgr.Memoryflush2DB();
    // DB_VERSION is not among the items. The flush adds it as a row of its own, taken from
    // defaultVersion.
    const std::map<std::string, std::string> expected{
        {"A", "1"}, {"M.0", "x"}, {"M.1", "y"}, {"M.2", "z"}, {"DB_VERSION", "v1"}};
    EXPECT_EQ(RowsOf(Working()), expected);
    EXPECT_EQ(RowsOf(Master()), expected);
    EXPECT_EQ(IntegrityOf(Master()), "ok");
    const std::string digest = ReadFileText(DigestFile());
    EXPECT_TRUE(IsLowerHex(digest, 64)) << digest;
    std::string text;
    // The digest covers the rows as text and not the bytes of the file, so two database files with
    // the same rows match the same digest.
    ASSERT_EQ(mgr.db->GetAllAsText(CONFIG_DB_SLOT_WORKING, text), 0);
    EXPECT_EQ(digest, Sha256Hex(text));
    EXPECT_EQ(ModeOf(DigestFile()), 0600u);
    EXPECT_EQ(ModeOf(Master()), 0600u);
}

TEST_F(DbIntegrityTest, OneMissingFileIsCopiedFromTheOther)
{
    // The first pass keeps only the master and the second only the working file, so the copy is
    // tested in both directions.
    for (bool masterOnly : {true, false}) {
        {
            vyra_config_mgr &mgr = Manager();
            ASSERT_EQ(mgr.InitDB(), 13);
            mgr.Memoryflush2DB();
        }
        mgr_.reset();
        // The connections are closed before the file is removed, because an open handle would keep
        // the deleted file in use.
        ConfigDb::Destroy();
        std::filesystem::remove(masterOnly ? Working() : Master());
        vyra_config_mgr &mgr = Manager();
        EXPECT_EQ(mgr.InitDB(), 13);
        EXPECT_EQ(mgr.initMode, INIT_FROM_DB) << masterOnly;
        EXPECT_EQ(RowsOf(Master()), RowsOf(Working()));
        EXPECT_EQ(RowsOf(Working()).at("DB_VERSION"), "v1");
        mgr_.reset();
        ConfigDb::Destroy();
    }
}

TEST_F(DbIntegrityTest, FailedStartCopyFallsBackToDefaults)
{
    // A master that cannot be read as a file: the copy to the missing working database fails.
    std::filesystem::create_directories(Master());
    vyra_config_mgr &mgr = Manager();
    EXPECT_EQ(mgr.InitDB(), 18) << "the restore from that master fails as well";
    EXPECT_EQ(mgr.initMode, INIT_FROM_DEFAULT);
    EXPECT_TRUE(Logged("InitDB, from db to bak db failed, due to copy file failed"));
    EXPECT_TRUE(Logged("Restore backup database failed"));
    // The mode is the same as on a first start, yet the flag stays false, so the two cases can be
    // told apart.
    EXPECT_FALSE(g_configFreshDatabase.load());
}

TEST_F(DbIntegrityTest, VersionChangeIsDetectedAndRewritten)
{
    {
        vyra_config_mgr &mgr = Manager("v1");
        ASSERT_EQ(mgr.InitDB(), 13);
        mgr.Memoryflush2DB();
    }
    mgr_.reset();
    ConfigDb::Destroy();
    vyra_config_mgr &mgr = Manager("V1"); // versions compare with case
    EXPECT_EQ(mgr.InitDB(), 13);
    EXPECT_EQ(mgr.initMode, INIT_UPGRADE_DEGRADE);
    EXPECT_TRUE(Logged("CheckDbVersion mismatch: [V1]-[v1]"));
    // dbVersion keeps what the database held, while defaultVersion holds the new one. InitDB
    // leaves the stored row alone, and the following flush replaces it.
    EXPECT_EQ(mgr.dbVersion, "v1");
    mgr.Memoryflush2DB();
    EXPECT_EQ(RowsOf(Working()).at("DB_VERSION"), "V1");
    EXPECT_EQ(RowsOf(Master()).at("DB_VERSION"), "V1");
    EXPECT_TRUE(mgr.CheckDbVersion());
}

TEST_F(DbIntegrityTest, DigestCheckOnlyLogs)
{
    vyra_config_mgr &mgr = Manager();
    ASSERT_EQ(mgr.InitDB(), 13);
    mgr.VerifyDbSecurity();
    // No digest exists before the first flush. The check reports that and stops without comparing,
    // hence no line mentions sha256.
    EXPECT_TRUE(Logged("Config verify file is not exit."));
    EXPECT_EQ(LoggedContaining("sha256"), 0u);
    mgr.Memoryflush2DB();

    // Upper case and a trailing newline must not matter, so a digest file in that form still
    // counts as equal.
    std::string digest = ReadFileText(DigestFile());
    for (char &c : digest) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    WriteFileText(DigestFile(), digest + "\n");
    ClearLog();
    mgr.VerifyDbSecurity();
    ASSERT_TRUE(Logged("The sha256 is same as bak db, integrity check success."));
    for (const auto &l : LoggedLines()) {
        if (l.text.find("sha256") != std::string::npos) {
            EXPECT_EQ(l.kind, 0);
            EXPECT_EQ(l.logType, 2);
            EXPECT_EQ(l.level, 3);
        }
    }

    // A working database that changed behind the digest; the master still matches.
    ASSERT_EQ(mgr.db->Insert(CONFIG_DB_SLOT_WORKING, "A", "changed"), 0);
    ClearLog();
    mgr.VerifyDbSecurity();
    EXPECT_TRUE(Logged("The sha256 is different from bak db, integrity check failed."));
    EXPECT_TRUE(Logged("The sha256 is same as master db, integrity check success."));
    // This text matches neither database, so the second comparison has to fail as well.
    WriteFileText(DigestFile(), "0000");
    ClearLog();
    mgr.VerifyDbSecurity();
    EXPECT_TRUE(Logged("The sha256 is different from master db, integrity check failed."));
    EXPECT_EQ(RowsOf(Working()).at("A"), "changed") << "nothing is restored because of a mismatch";
}

TEST_F(DbIntegrityTest, DamagedWorkingDatabaseIsSavedRestoredAndReopened)
{
    {
        vyra_config_mgr &mgr = Manager();
        ASSERT_EQ(mgr.InitDB(), 13);
        mgr.Memoryflush2DB();
    }
    mgr_.reset();
    ConfigDb::Destroy();
    // These bytes carry no SQLite header. SQLite reads a file only when it is first needed, so the
    // damage shows up when the table is created and not when the file is opened.
    const std::string garbage(8192, '\x5a');
    WriteFileText(Working(), garbage);

    vyra_config_mgr &mgr = Manager();
    EXPECT_EQ(mgr.InitDB(), 13);
    EXPECT_TRUE(Logged("InitCurrentDB(): sqlite3_createTable failed"));
    EXPECT_TRUE(Logged("Restore backup database success"));
    EXPECT_EQ(mgr.initMode, INIT_FROM_DB);
    std::vector<std::string> saved;
    for (const auto &e : std::filesystem::directory_iterator(Store("data/db"))) {
        std::string name = e.path().filename().string();
        // The name is 11 characters of prefix, 14 digits and 3 of extension, 28 in all, so the
        // digits start at 11 and the extension at 25.
        if (name.size() == 28 && name.rfind("config_err_", 0) == 0 && name.substr(25) == ".db" &&
            name.substr(11, 14).find_first_not_of("0123456789") == std::string::npos) {
            saved.push_back(e.path().string());
        }
    }
    ASSERT_EQ(saved.size(), 1u);
    // The damaged file must be saved before the restore overwrites it, so its bytes survive
    // unchanged.
    EXPECT_EQ(ReadFileText(saved[0]), garbage);
    EXPECT_EQ(g_configErrorSaveCount.load(), 1u);
    EXPECT_EQ(RowsOf(Working()), RowsOf(Master()));
    EXPECT_EQ(mgr.db->Insert(CONFIG_DB_SLOT_WORKING, "AFTER", "1"), 0) << "working connection reopened";
}

TEST_F(DbIntegrityTest, OnlyElevenDamagedCopiesAreSaved)
{
    vyra_config_mgr &mgr = Manager();
    ASSERT_EQ(mgr.InitDB(), 13);
    mgr.Memoryflush2DB();
    auto countSaved = [&] {
        size_t n = 0;
        for (const auto &e : std::filesystem::directory_iterator(Store("data/db"))) {
            n += e.path().filename().string().rfind("config_err_", 0) == 0 ? 1 : 0;
        }
        return n;
    };
    // Starting at 10 stands for ten saves already made. The next restore saves a copy and raises
    // the counter to 11; the one after still restores, but saves nothing and leaves the counter at
    // 11.
    g_configErrorSaveCount.store(10);
    EXPECT_EQ(mgr.RestoreBackupDb(), 0);
    EXPECT_EQ(countSaved(), 1u);
    EXPECT_EQ(g_configErrorSaveCount.load(), 11u);
    EXPECT_EQ(mgr.RestoreBackupDb(), 0); // the twelfth: restored, not saved
    EXPECT_EQ(countSaved(), 1u);
    EXPECT_EQ(g_configErrorSaveCount.load(), 11u);

    std::filesystem::remove(Master());
    // With the master gone there is nothing to restore from, and the result is 18 instead of 0.
    EXPECT_EQ(mgr.RestoreBackupDb(), 18);
    EXPECT_TRUE(Logged("Restore backup database failed"));
}

TEST_F(DbIntegrityTest, FailedFullWriteIsRetriedAfterRestore)
{
    vyra_config_mgr &mgr = Manager();
    ASSERT_EQ(mgr.InitDB(), 13);
    mgr.Memoryflush2DB();
    // Every write of M.1 is refused on the working file (and on its restored copies).
    for (int slot : {CONFIG_DB_SLOT_WORKING, CONFIG_DB_SLOT_MASTER}) {
        ASSERT_EQ(sqlite3_exec(mgr.db->Slot(slot),
                               "CREATE TRIGGER refuse BEFORE INSERT ON Tblconfig WHEN NEW.name='M.1' "
                               "BEGIN SELECT RAISE(ABORT,'refused'); END;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    // The second half of a value pair is the one written to the database; the first half stays "y"
    // here.
    mgr.items["M"].values[1].second = "new";
    ClearLog();
    mgr.Memoryflush2DB();
    // Each of the three attempts fails and is followed by a restore.
    EXPECT_EQ(LoggedContaining("Flush2DB failed, restore backup database"), 3u);
    EXPECT_EQ(RowsOf(Working()).at("M.1"), "y") << "failed writes are rolled back";
    // After three failures the digest records the master.
    std::string text;
    ASSERT_EQ(mgr.db->GetAllAsText(CONFIG_DB_SLOT_MASTER, text), 0);
    EXPECT_EQ(ReadFileText(DigestFile()), Sha256Hex(text));
}

namespace {
// The hook is a plain function that receives only the step, so the step to die at is passed
// through this variable. It is set in the child after the fork, and the parent's copy stays 0.
int g_killAtStep = 0;
void KillAtStep(int step)
{
    if (step == g_killAtStep) {
        // SIGKILL cannot be caught, so no destructor or exit handler gets to tidy up, much as in a
        // sudden crash.
        raise(SIGKILL);
    }
}
} // namespace

// The process dies at each step of a master refresh (copy written, flushed, renamed): the
// master left behind is always a sound database holding either the values before the refresh
// or those after it, and the next start opens it.
TEST_F(DbIntegrityTest, KilledDuringMasterRefreshLeavesAUsableMaster)
{
    // The rename is the point where the new master takes effect: dying before it leaves "old",
    // dying after it shows "new".
    const struct {
        int step;
        const char *masterValue; // A in the master afterwards
    } cases[] = {{CONFIG_DB_BACKUP_COPIED, "old"}, {CONFIG_DB_BACKUP_FLUSHED, "old"}, {CONFIG_DB_BACKUP_RENAMED, "new"}};
    for (const auto &c : cases) {
        SCOPED_TRACE("killed at step " + std::to_string(c.step));
        // Each case starts without databases, so the child's InitDB takes the path of a first
        // start.
        std::filesystem::remove_all(Store("data"));
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            vyra_config_mgr &mgr = Manager();
            // 3000 rows make the master large enough for its copy to span many pages.
            for (int i = 0; i < 3000; ++i) {
                ConfigItem item;
                item.name = "K" + std::to_string(i);
                item.values = {{std::string(64, 'v'), std::to_string(i)}};
                mgr.items[item.name] = item;
            }
            if (mgr.InitDB() != 13) {
                // The child must not return into the test runner, so it leaves with _exit. Its
                // codes appear in the parent's message as raw wait status, 512 for code 2 and 768
                // for code 3.
                _exit(2);
            }
            mgr.items["A"].values[0].second = "old";
            mgr.Memoryflush2DB();
            mgr.items["A"].values[0].second = "new";
            // The hook is installed only after the first flush, so "old" reaches the master
            // undisturbed and the second flush is the one that dies.
            g_killAtStep = c.step;
            ConfigDbSeamSetBackupStepHook(KillAtStep);
            mgr.Memoryflush2DB();
            _exit(3); // the hook never ran
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        ASSERT_TRUE(PathExists(Master()));
        EXPECT_EQ(IntegrityOf(Master()), "ok");
        auto rows = RowsOf(Master());
        EXPECT_EQ(rows.size(), 3000u + 1u + 3u + 1u); // K0..K2999, A, M.0..M.2, DB_VERSION
        EXPECT_EQ(rows.count("DB_VERSION"), 1u);
        EXPECT_EQ(rows["A"], c.masterValue);
        EXPECT_EQ(rows["K2999"], "2999");
        // The next start opens it.
        vyra_config_mgr &mgr = Manager();
        // This start meets whatever the killed child left beside the master, and must still
        // succeed.
        EXPECT_EQ(mgr.InitDB(), 13);
        EXPECT_EQ(IntegrityOf(Working()), "ok");
        mgr_.reset();
        // The parent closes its connections before the next round deletes the data directory.
        ConfigDb::Destroy();
    }
}
