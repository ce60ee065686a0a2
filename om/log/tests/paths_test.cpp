// Log paths, the new-file name builder and the file wrappers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "plog_test_env.h"

using namespace plogtest;

namespace {

class PathsTest : public ::testing::Test {
protected:
    // The reset also removes a fixed clock, so tests that compare file names call SetClock()
    // themselves.
    void SetUp() override { ResetService(); }
};

// 2026-12-15 09:30:05 local time, whatever the zone of the machine.
int64_t LocalSeconds(int y, int mo, int d, int h, int mi, int s)
{
    struct tm t = {};
    // struct tm counts years from 1900 and months from 0, so 2026 and 12 become 126 and 11.
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    // A negative value makes mktime work out whether daylight saving applies. The zero left by the
    // initializer would claim standard time and could shift the result by an hour.
    t.tm_isdst = -1;
    return mktime(&t);
}

TEST_F(PathsTest, NewFileNamesCountWithinOneSecondAndRestartOnTheNext)
{
    const std::string dir = "/x/logs";
    SetClock(LocalSeconds(2026, 12, 15, 9, 30, 5));
    char name[128];
    const char *expected[] = {"/x/logs/log20261215093005000.dat", "/x/logs/log20261215093005001.dat",
                              "/x/logs/log20261215093005002.dat"};
    // The clock stands still, so the three names share the stamp 20261215093005 and differ just in
    // the last three digits, 000 to 002.
    for (const char *e : expected) {
        ASSERT_EQ(PLOG_BuildNewFileName(dir.c_str(), sizeof(name), name), 0u);
        EXPECT_STREQ(name, e);
    }
    SetClock(LocalSeconds(2026, 12, 15, 9, 30, 6));
    ASSERT_EQ(PLOG_BuildNewFileName("/x/logs/", sizeof(name), name), 0u);
    EXPECT_STREQ(name, "/x/logs/log20261215093006000.dat") << "a trailing separator is not doubled";
}

TEST_F(PathsTest, HundredthFileOfOneSecondWrapsTheCounter)
{
    SetClock(LocalSeconds(2026, 12, 15, 9, 30, 5));
    char name[128];
    // Calls 1 to 100 give the counters 000 to 099, and name keeps the last of them. The next call
    // in the same second starts again at 000, so a name can repeat within one second.
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(PLOG_BuildNewFileName("/d", sizeof(name), name), 0u);
    }
    EXPECT_STREQ(name, "/d/log20261215093005099.dat");
    ASSERT_EQ(PLOG_BuildNewFileName("/d", sizeof(name), name), 0u);
    EXPECT_STREQ(name, "/d/log20261215093005000.dat");
}

TEST_F(PathsTest, NameNeedsRoomForItsTerminator)
{
    SetClock(LocalSeconds(2026, 12, 15, 9, 30, 5));
    char name[64];
    // "/d/" + 24 characters = 27 characters.
    EXPECT_EQ(PLOG_BuildNewFileName("/d", 27, name), PLOG_ERR_NAME_FIT);
    EXPECT_EQ(PLOG_BuildNewFileName("/d", 28, name), 0u);
    EXPECT_EQ(strlen(name), 27u);
    EXPECT_EQ(PLOG_BuildNewFileName(nullptr, 28, name), PLOG_ERR_PARA);
}

TEST_F(PathsTest, MkDirRecursiveCreatesMissingParentsWithOwnerGroupModes)
{
    std::string deep = AppDir() + "/a/b/c";
    ASSERT_EQ(PlogMkDirRecursive(deep.c_str()), 0);
    for (const std::string &p : {AppDir() + "/a", AppDir() + "/a/b", deep}) {
        struct stat st;
        ASSERT_EQ(stat(p.c_str(), &st), 0) << p;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The process mask can only be read by setting it, so it is set to 0 and put back at once.
        // The expected mode follows from it: mask 022 leaves 0750, mask 077 leaves 0700.
        mode_t mask = umask(0);
        umask(mask);
        EXPECT_EQ(st.st_mode & 0777, 0750u & ~mask);
    }
    EXPECT_EQ(PlogMkDirRecursive(deep.c_str()), 0) << "an existing folder is no failure";
    EXPECT_EQ(PlogMkDirRecursive(""), -1);
    EXPECT_EQ(PlogMkDirRecursive(std::string(1024, 'a').c_str()), -1);
}

TEST_F(PathsTest, LogRootFollowsTheBriefFlag)
{
    // Flag 0 puts the logs in the vyralog subfolder and flag 1 directly in the application-data
    // folder. The final path adds /logout to the former. A 5-byte buffer cannot hold the path and
    // gives 1.
    char buf[PLOG_ROOT_BUF_LEN];
    ASSERT_EQ(GetLogFilePath(buf, sizeof(buf), 0), 0u);
    EXPECT_EQ(std::string(buf), AppDir() + "/vyralog");
    ASSERT_EQ(GetLogFilePath(buf, sizeof(buf), 1), 0u);
    EXPECT_EQ(std::string(buf), AppDir());
    ASSERT_EQ(GetLogFileFinalPath(buf, sizeof(buf), 0), 0u);
    EXPECT_EQ(std::string(buf), AppDir() + "/vyralog/logout");
    EXPECT_EQ(GetLogFilePath(buf, 5, 0), 1u);
    EXPECT_EQ(GetLogFilePath(nullptr, 5, 0), 1u);
    ASSERT_EQ(PlogMakeLogRoot(buf), 0u);
    struct stat st;
    EXPECT_EQ(stat(buf, &st), 0);
}

TEST_F(PathsTest, FirstLogFileSkipsOtherEntries)
{
    std::string dir = AppDir() + "/scan/";
    ASSERT_EQ(PlogMkDirRecursive(dir.c_str()), 0);
    WriteFile(dir + "readme", "x");
    OsDir *d = nullptr;
    ASSERT_EQ(PLOG_OpenDir(&d, dir.c_str()), 0u);
    // The starting text shows that a scan without a match clears the name, rather than leaving it
    // as it was, and still returns 0. The time and size outputs may be null.
    char name[PLOG_PATH_LEN] = "garbage";
    EXPECT_EQ(PLOG_FindFirstLogFile(d, dir.c_str(), name, nullptr, nullptr), 0u);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(PLOG_CloseDir(d), 0u);

    WriteFile(dir + "log1.dat", "12345");
    // A fixed time makes the reported mtime an exact value to compare. The name comes back with
    // the folder in front of it.
    SetMtime(dir + "log1.dat", 1700000000);
    ASSERT_EQ(PLOG_OpenDir(&d, dir.c_str()), 0u);
    int64_t mtime = 0;
    uint32_t size = 0;
    EXPECT_EQ(PLOG_FindFirstLogFile(d, dir.c_str(), name, &mtime, &size), 0u);
    EXPECT_EQ(std::string(name), dir + "log1.dat");
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(mtime, 1700000000);
    EXPECT_EQ(PLOG_FindFirstLogFile(nullptr, dir.c_str(), name, &mtime, &size), PLOG_ERR_PARA);
    EXPECT_EQ(PLOG_CloseDir(d), 0u);
    EXPECT_EQ(PLOG_OpenDir(&d, (dir + "missing").c_str()), PLOG_ERR_OPENDIR);
}

TEST_F(PathsTest, FileWrappersMapResults)
{
    std::string path = AppDir() + "/f.dat";
    FILE *fp = nullptr;
    // With the leading slash the path has 261 characters. The open is refused and fp stays null.
    std::string longPath = "/" + std::string(260, 'p');
    EXPECT_EQ(PLOG_FileOpen(longPath.c_str(), "a+", &fp), PLOG_ERR_OPEN);
    EXPECT_EQ(fp, nullptr);
    ASSERT_EQ(PLOG_FileCreate(path.c_str()), 0u);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(PLOG_FileOpen(path.c_str(), "a+", &fp), 0u);
    // Both lines are 9 bytes long with their line end, 18 together, so offset 9 below is the first
    // byte of "line two".
    EXPECT_EQ(PLOG_FileWrite(fp, "line one\nline two\n", 18), 0u);
    EXPECT_EQ(PLOG_FileWrite(fp, nullptr, 3), 1u);
    char buf[32];
    EXPECT_EQ(PLOG_FileSeekGets(fp, 9, buf, sizeof(buf)), 0u);
    EXPECT_STREQ(buf, "line two\n");
    // The previous read consumed the last line, so this one meets the end of the file and reports
    // PLOG_ERR_READ. A buffer size of 0 gives 1 instead.
    EXPECT_EQ(PLOG_FileGets(fp, buf, sizeof(buf)), PLOG_ERR_READ);
    EXPECT_EQ(PLOG_FileGets(fp, buf, 0), 1u);
    PLOG_FileClose(fp);
    uint32_t size = 0;
    EXPECT_EQ(PlogGetFileSize(path.c_str(), &size), 0);
    EXPECT_EQ(size, 18u);
    EXPECT_EQ(PLOG_FileRemove(path.c_str()), 0u);
    // The first call already deleted the file, so the second one fails.
    EXPECT_EQ(PLOG_FileRemove(path.c_str()), PLOG_ERR_REMOVE);
    // The parent folders do not exist, and creating a file does not make them, unlike
    // PlogMkDirRecursive().
    EXPECT_EQ(PLOG_FileCreate((AppDir() + "/no/such/f").c_str()), PLOG_ERR_CREATE);
}

}  // namespace
