// Every file the service creates is readable and writable by its owner only, whichever call
// creates it, whatever the process's umask allows.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "plog_test_env.h"

using namespace plogtest;

namespace {

// Checks the permission bits of files made by the open helper, by type logs and by custom logs.
// SetUp clears the umask before the service creates anything, so the mode seen on disk is the one
// the code asked for, and TearDown puts the old mask back. The log tests delete a live file and
// write again, which takes the path that recreates it, and then walk the log root to check each
// file found there.
class FileModesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetService();
        oldMask_ = umask(0);  // the umask would otherwise hide a 0666 creation
        StartRegistries();
        cfg_ = MakeConfig(131072, 262144, 3);
        MakeTypeDirs(cfg_);
        ASSERT_EQ(VQSP_LOG_Config(&cfg_), 0u);
        ASSERT_EQ(LogBaseInit(1), 0u);
    }
    void TearDown() override { umask(oldMask_); }
    static uint32_t Mode(const std::string &path)
    {
        struct stat st;
        EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
        // The mask 07777 keeps the set-id and sticky bits along with the permissions, so a
        // comparison with 0600 also fails if one of those is set.
        return st.st_mode & 07777;
    }
    // Every regular file under dir (one level of folders below it).
    static void ExpectAllOwnerOnly(const std::string &dir)
    {
        for (const std::string &e : ListDir(dir)) {
            std::string p = dir + "/" + e;
            struct stat st;
            ASSERT_EQ(stat(p.c_str(), &st), 0);
            if (S_ISDIR(st.st_mode)) {
                // A failed ASSERT inside this call ends the walk of that folder, and the outer
                // loop goes on with the next entry.
                ExpectAllOwnerOnly(p);
            } else {
                EXPECT_EQ(st.st_mode & 07777, 0600u) << p;
            }
        }
    }
    mode_t oldMask_ = 0;
    PlogConfig cfg_;
};

TEST_F(FileModesTest, FileOpenCreatesOwnerOnlyFilesAndReadingCreatesNone)
{
    struct Case {
        const char *mode;
        bool opens;
    } cases[] = {{"a+", true}, {"a", true}, {"w", true}, {"w+", true}, {"r", false}, {"r+", false}};
    for (const Case &c : cases) {
        // The position in the table gives each case a path of its own, so no case can find a file
        // left by the one before.
        const std::string path = AppDir() + "/open_" + std::to_string(&c - cases);
        FILE *fp = nullptr;
        EXPECT_EQ(PLOG_FileOpen(path.c_str(), c.mode, &fp), c.opens ? 0u : PLOG_ERR_OPEN) << c.mode;
        // Also reached after the refused opens of "r" and "r+", where fp is still null unless the
        // open wrote to it.
        PLOG_FileClose(fp);
        if (c.opens) {
            EXPECT_EQ(Mode(path), 0600u) << c.mode;
        } else {
            EXPECT_NE(access(path.c_str(), F_OK), 0) << c.mode << " created a file";
        }
    }
    // An existing file keeps its content and mode when opened for appending.
    const std::string kept = AppDir() + "/kept";
    WriteFile(kept, "old\n");
    // 0640 differs from the 0600 of new files, so an open that set the mode on existing files too
    // would show up at the end.
    chmod(kept.c_str(), 0640);
    FILE *fp = nullptr;
    ASSERT_EQ(PLOG_FileOpen(kept.c_str(), "a+", &fp), 0u);
    ASSERT_EQ(PLOG_FileWrite(fp, "new\n", 4), 0u);
    PLOG_FileClose(fp);
    EXPECT_EQ(ReadFile(kept), "old\nnew\n");
    EXPECT_EQ(Mode(kept), 0640u);
}

TEST_F(FileModesTest, TypeLogRecreatedAfterItsRemovalIsOwnerOnly)
{
    PLogInfo r = MakeRecord(2, "first");
    ASSERT_EQ(RecordLog(&r), 0u);
    ASSERT_EQ(VQSP_LOG_Flush(), 0u);
    // The path is copied into a string before the removal, since the store's own field can change
    // with the next save.
    const std::string current = g_plogMemBuff->astDir[2].acPreFName;
    ASSERT_EQ(unlink(current.c_str()), 0);
    r = MakeRecord(2, "second");
    // The service still has the removed file as its current one. The second flush must bring it
    // back under the same name, with the same restricted mode as a first creation.
    ASSERT_EQ(RecordLog(&r), 0u);
    ASSERT_EQ(VQSP_LOG_Flush(), 0u);
    EXPECT_NE(ReadFile(current).find("[second]"), std::string::npos);
    ExpectAllOwnerOnly(LogRoot());
}

TEST_F(FileModesTest, CustomLogRecreatedAfterItsRemovalIsOwnerOnly)
{
    CreateLogConfig e = CustomEntry("Mode.log", 2, 300);
    uint16_t id = 0;
    ASSERT_EQ(CreateLog(&e, &id), 0u);
    const std::string path = LogRoot() + "/logout/Mode.log";
    // A result of 0 also proves that CreateLog had already made the file, before any record was
    // written.
    ASSERT_EQ(unlink(path.c_str()), 0);
    for (int i = 0; i < 6; ++i) {  // recreated by the append, then rotated
        PLogInfo r = MakeRecord(id, "custom " + std::to_string(i));
        ASSERT_EQ(OutPutLog(&r), 0u);
    }
    // Six lines are more than 300 bytes hold, so this one save both recreates Mode.log and rotates
    // it. The two files allowed are then both in use, and both modes are checked.
    ASSERT_EQ(SaveToFileById(id), 0u);
    EXPECT_EQ(ListDir(LogRoot() + "/logout"), (std::vector<std::string>{"Mode.log", "Mode_1.log"}));
    ExpectAllOwnerOnly(LogRoot());
}

}  // namespace
