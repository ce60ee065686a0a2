// Storing queued changes in the working database and the master while the service runs.
#include "manager_fixture.h"

#include <sqlite3.h>

#include <filesystem>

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
    vyra_config_mgr::ResetInstance();
    ClearLog();
    EXPECT_EQ(Current("audio.para.2"), "64");
    EXPECT_EQ(Current("sys.secret"), "s3");
    EXPECT_TRUE(Logged("The sha256 is same as bak db, integrity check success."));
}
