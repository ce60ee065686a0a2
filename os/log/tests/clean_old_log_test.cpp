// Removal of stray and oversized files under the clean-up directory.
#include "log_test_util.h"

#include <fcntl.h>

namespace {

using logtest::Exists;
using logtest::TempDir;

void MakeFile(const std::string &path, off_t size)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
}

TEST(CleanOldLogFileTest, RemovesOnlyNumberedAndOversizedNonTextFiles)
{
    TempDir root;
    TempDir outside;
    ASSERT_EQ(mkdir((root.path() + "/sub").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root.path() + "/sub/deep").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root.path() + "/.hidden").c_str(), 0700), 0);
    struct Case {
        const char *name;
        off_t size;
        bool removed;
    };
    const Case cases[] = {
        {"os_log.txt", 10, false},         {"os_log_1.txt", 10, false},
        {"big.txt", 3000000, false},       {"trace.log", 10, false},
        {"trace.log.1", 10, false},        {"trace.log.2", 10, true},
        {"trace.log.9", 10, true},         {"trace.log.0", 10, false},
        {"dump.bin", 2097412, false},      {"dump2.bin", 2097413, true},
        {"a.txt2", 10, true},              {"sub/deep/old.log.5", 10, true},
        {"sub/keep.log", 10, false},       {".hidden/x.log.5", 10, false},
        {".x.log.5", 10, false},
    };
    for (const Case &c : cases) {
        MakeFile(root.path() + "/" + c.name, c.size);
    }
    // A link into another directory is not followed.
    MakeFile(outside.path() + "/victim.log.5", 10);
    ASSERT_EQ(symlink(outside.path().c_str(), (root.path() + "/link").c_str()), 0);

    ASSERT_EQ(OsSetCleanLogRoot(root.path().c_str(), static_cast<uint32_t>(root.path().size())), 0);
    CleanOldLogFile();
    for (const Case &c : cases) {
        EXPECT_EQ(Exists(root.path() + "/" + c.name), !c.removed) << c.name;
    }
    EXPECT_TRUE(Exists(outside.path() + "/victim.log.5"));
    EXPECT_TRUE(Exists(root.path() + "/sub/deep")); // directories stay
}

TEST(CleanOldLogFileTest, RootSettingArguments)
{
    const std::string tooLong(261, 'r');
    EXPECT_EQ(OsSetCleanLogRoot(nullptr, 4), 1);
    EXPECT_EQ(OsSetCleanLogRoot("/tmp", 0), 1);
    EXPECT_EQ(OsSetCleanLogRoot(tooLong.c_str(), 261), 1);
    EXPECT_EQ(OsSetCleanLogRoot("", 4), 1);
    // Only the first len characters count: "<dir>" of "<dir>/ignored".
    TempDir root;
    std::string withTail = root.path() + "/ignored";
    MakeFile(root.path() + "/x.log.3", 1);
    ASSERT_EQ(OsSetCleanLogRoot(withTail.c_str(), static_cast<uint32_t>(root.path().size())), 0);
    CleanOldLogFile();
    EXPECT_FALSE(Exists(root.path() + "/x.log.3"));
}

TEST(CleanOldLogFileTest, DefaultRootIsUnderTheStateDirectory)
{
    // A fresh process, so no root has been set yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool removed = false;
            {
                TempDir state;
                setenv("XDG_STATE_HOME", state.path().c_str(), 1);
                std::string root = state.path() + "/VyraUI/vyraui_os_dectect_log";
                mkdir((state.path() + "/VyraUI").c_str(), 0700);
                mkdir(root.c_str(), 0700);
                int fd = open((root + "/old.log.4").c_str(), O_WRONLY | O_CREAT, 0600);
                close(fd);
                CleanOldLogFile();
                removed = !Exists(root + "/old.log.4");
            }
            _exit(removed ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
