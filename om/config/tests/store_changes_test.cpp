// Storing queued changes in the working database and the master while the service runs.
#include "manager_fixture.h"

#include <sqlite3.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

TEST_F(ManagerOpsTest, OneWrittenInstanceUpdatesItsRowsMasterAndDigest)
{
    Mgr();
    const std::string digestBefore = ReadFileText(Store("data/db/config_verify.txt"));
    std::vector<std::string> mods;
    ASSERT_EQ(Mgr().SetValue("audio.para.1", "42", mods), 0);
    ASSERT_EQ(DrainBatches(), 1u);

    auto working = RowsOf(Store("data/db/config_bak.db"));
    auto master = RowsOf(Store("data/db/config.db"));
    EXPECT_EQ(working["AUDIO.PARA.0"], "1");
    EXPECT_EQ(working["AUDIO.PARA.1"], "42");
    EXPECT_EQ(working["AUDIO.PARA.2"], "3");
    EXPECT_EQ(master, working);
    const std::string digest = ReadFileText(Store("data/db/config_verify.txt"));
    EXPECT_NE(digest, digestBefore);
    EXPECT_EQ(digest, Mgr().ComputeDbDigest(CONFIG_DB_SLOT_WORKING));
}

TEST_F(ManagerOpsTest, EmptyBatchStillWritesTheDigest)
{
    Mgr();
    std::filesystem::remove(Store("data/db/config_verify.txt"));
    ConfigNotifyMap notes;
    ASSERT_EQ(Mgr().MSetValue({}, notes, false), 0);
    ASSERT_EQ(DrainBatches(), 1u);
    EXPECT_EQ(ReadFileText(Store("data/db/config_verify.txt")), Mgr().ComputeDbDigest(CONFIG_DB_SLOT_WORKING));
}

TEST_F(ManagerOpsTest, MissingWorkingDatabaseIsRecreatedFromTheMaster)
{
    Mgr();
    std::filesystem::remove(Store("data/db/config_bak.db"));
    std::vector<std::string> mods;
    ASSERT_EQ(Mgr().SetValue("audio.mute", "1", mods), 0);
    ASSERT_EQ(DrainBatches(), 1u);
    auto working = RowsOf(Store("data/db/config_bak.db"));
    EXPECT_EQ(working["AUDIO.MUTE"], "1");
    EXPECT_EQ(working["VIDEO.FOUR.3"], "d"); // the rest came from the master
    EXPECT_EQ(RowsOf(Store("data/db/config.db")), working);
}

TEST_F(ManagerOpsTest, FailedRowUpdateRestoresAndRewritesEveryItem)
{
    Mgr();
    // The working database loses its table: the row update fails.
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(Store("data/db/config_bak.db").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "DROP TABLE Tblconfig;", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    std::vector<std::string> mods;
    ASSERT_EQ(Mgr().SetValue("audio.para.2", "77", mods), 0);
    ConfigNotifyMap notes;
    ASSERT_EQ(Mgr().MSetValue({{"video.four.0", "w"}}, notes, false), 0);
    ASSERT_EQ(DrainBatches(), 2u);

    EXPECT_TRUE(Logged("Update2DB failed, restore backup database"));
    bool savedAside = false;
    for (const auto &e : std::filesystem::directory_iterator(Store("data/db"))) {
        savedAside = savedAside || e.path().filename().string().rfind("config_err_", 0) == 0;
    }
    EXPECT_TRUE(savedAside);
    auto working = RowsOf(Store("data/db/config_bak.db"));
    EXPECT_EQ(working["AUDIO.PARA.2"], "77");
    EXPECT_EQ(working["VIDEO.FOUR.0"], "w");
    // The next good batch brought the master up to date.
    EXPECT_EQ(RowsOf(Store("data/db/config.db")), working);
}

TEST_F(ManagerOpsTest, FlushAllWritesEveryItemWithoutDigest)
{
    Mgr();
    std::vector<std::string> mods;
    ASSERT_EQ(Mgr().SetValue("sys.keep", "k9", mods), 0);
    ConfigUpdateBatch dropped;
    ASSERT_TRUE(Mgr().TakeUpdateBatch(dropped)); // the update task never ran
    const std::string digest = ReadFileText(Store("data/db/config_verify.txt"));
    Mgr().FlushAll();
    EXPECT_EQ(RowsOf(Store("data/db/config.db"))["SYS.KEEP"], "k9");
    EXPECT_EQ(ReadFileText(Store("data/db/config_verify.txt")), digest);
}

TEST_F(ManagerOpsTest, WithoutDatabaseNothingIsQueued)
{
    UseDb(false);
    std::vector<std::string> mods;
    ASSERT_EQ(Mgr().SetValue("audio.mute", "1", mods), 0);
    ConfigUpdateBatch batch;
    EXPECT_FALSE(Mgr().TakeUpdateBatch(batch));
    Mgr().FlushAll();
    EXPECT_FALSE(PathExists(Store("data/db/config.db")));
}

TEST_F(ManagerOpsTest, RestartReloadsStoredValuesAndTheDigestHolds)
{
    std::vector<std::string> mods;
    ASSERT_EQ(Mgr().SetValue("audio.para.2", "64", mods), 0);
    ASSERT_EQ(Mgr().SetValue("sys.secret", "s3", mods), 0);
    ASSERT_EQ(DrainBatches(), 2u);
    vyra_config_mgr::ResetInstanceForTest();
    ClearLog();
    EXPECT_EQ(Current("audio.para.2"), "64");
    EXPECT_EQ(Current("sys.secret"), "s3");
    EXPECT_TRUE(Logged("The sha256 is same as bak db, integrity check success."));
}

// A reset supersedes every change queued before it: whether the update task takes the batch
// after the reset or had taken it before, the old value never comes back, not even after a
// restart.
TEST_F(ManagerOpsTest, AResetIsNotUndoneByABatchQueuedBeforeIt)
{
    for (bool takenBeforeReset : {false, true}) {
        SCOPED_TRACE(takenBeforeReset ? "batch taken before the reset" : "batch still queued");
        std::vector<std::string> mods;
        ASSERT_EQ(Mgr().SetValue("audio.para.1", "77", mods), 0);
        ASSERT_EQ(Mgr().SetValue("audio.mute", "1", mods), 0);
        ConfigUpdateBatch taken;
        if (takenBeforeReset) {
            ASSERT_TRUE(Mgr().TakeUpdateBatch(taken));
        }
        ASSERT_EQ(Mgr().ResetConfig(), 0);
        if (takenBeforeReset) {
            Mgr().ProcessUpdateBatch(taken);
        }
        DrainBatches();
        EXPECT_EQ(Current("audio.para.1"), "2");
        EXPECT_EQ(RowsOf(Store("data/db/config_bak.db"))["AUDIO.PARA.1"], "2");
        vyra_config_mgr::ResetInstanceForTest();
        EXPECT_EQ(Current("audio.para.1"), "2");
        EXPECT_EQ(Current("audio.mute"), "0");
        // Changes after the reset are stored as ever.
        ASSERT_EQ(Mgr().SetValue("audio.para.2", "55", mods), 0);
        ASSERT_EQ(DrainBatches(), 1u);
        vyra_config_mgr::ResetInstanceForTest();
        EXPECT_EQ(Current("audio.para.2"), "55");
        ASSERT_EQ(Mgr().ResetConfig(), 0);
        vyra_config_mgr::ResetInstanceForTest();
    }
}

// The request task queues its changes under the queue's own lock: a write completes while the
// update task holds the database for its row updates and the master refresh.
TEST_F(ManagerOpsTest, AWriteDoesNotWaitForTheDatabase)
{
    Mgr();
    std::mutex m;
    std::condition_variable cv;
    bool held = false;
    bool written = false;
    bool writtenWhileHeld = false;
    std::thread updateTask([&] {
        std::lock_guard<std::recursive_mutex> db(Mgr().DbLock());
        std::unique_lock<std::mutex> lock(m);
        held = true;
        cv.notify_all();
        // Bounded so that a write that does wait ends the test with a failure, not a hang.
        cv.wait_for(lock, std::chrono::seconds(20), [&] { return written; });
        writtenWhileHeld = written;
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return held; });
    }
    std::vector<std::string> mods;
    EXPECT_EQ(Mgr().SetValue("audio.para.0", "9", mods), 0);
    ConfigNotifyMap notes;
    EXPECT_EQ(Mgr().MSetValue({{"video.four.1", "z"}}, notes, false), 0);
    {
        std::lock_guard<std::mutex> lock(m);
        written = true;
    }
    cv.notify_all();
    updateTask.join();
    EXPECT_TRUE(writtenWhileHeld);
    EXPECT_EQ(DrainBatches(), 2u);
    EXPECT_EQ(RowsOf(Store("data/db/config_bak.db"))["VIDEO.FOUR.1"], "z");
}
