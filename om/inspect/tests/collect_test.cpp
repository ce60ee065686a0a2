// The log collectors in a temporary data root: nested folders with their times, the time
// limit, rotated logs packed into archives, links never followed, danger characters.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "inspect_common.h"
#include "logcollect/log_collect.h"
#include "service_fixture.h"

namespace {

using inspect::CollectControl;

std::string Dir()
{
    static const std::string d = [] {
        const std::string root = insptest::TempDir() + "/data";
        inspect::CollectSetDataRootForTest(root);
        EXPECT_EQ(inspect::InspectMkdirMulti(root + "/inspect/diag/log"), 0);
        return root;
    }();
    return d;
}

void Put(const std::string &path, const std::string &text, time_t mtime = 0)
{
    std::ofstream(path, std::ios::binary) << text;
    if (mtime != 0) {
        struct timespec t[2] = {{mtime - 100, 0}, {mtime, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
    }
}

std::string Get(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The watch's steps pass only once the copy has ended, so a loaded machine cannot let the time
// limit cut this copy short.
std::atomic<CollectControl *> g_watched{nullptr};

void SleepUntilCopied(uint32_t)
{
    CollectControl *ctl = g_watched.load();
    while (ctl != nullptr && ctl->goOn.load() != 0u) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(InspectCollect, FolderCopyKeepsNestedFilesAndTheirTimes)
{
    const std::string src = Dir() + "/src_nested";
    const std::string dst = Dir() + "/inspect/diag/log/nested";
    ASSERT_EQ(inspect::InspectMkdirMulti(src + "/sub/deeper"), 0);
    Put(src + "/a.txt", "alpha", 1000000000);
    Put(src + "/sub/b.txt", "beta", 1100000000);
    Put(src + "/sub/deeper/c.txt", "gamma", 1200000000);
    (void)unlink((src + "/link").c_str());  // left by an earlier run of the case
    ASSERT_EQ(symlink("/etc", (src + "/link").c_str()), 0);
    ASSERT_EQ(inspect::InspectMkdirMulti(dst + "/old"), 0);  // emptied first
    CollectControl ctl;
    ctl.arm = 1;
    ctl.timeLimit = 5;
    g_watched.store(&ctl);
    InspectServerSetSleepForTest(SleepUntilCopied);
    inspect::InspectCopyFolder(src, dst, ctl);
    insptest::RestoreShortSleep();
    g_watched.store(nullptr);
    for (const char *f : {"/a.txt", "/sub/b.txt", "/sub/deeper/c.txt"}) {
        SCOPED_TRACE(f);
        // The times before the contents are read: reading the copy can move its access time on
        // (its change time is the copy's, not older than the access time it was given).
        struct stat a;
        struct stat b;
        ASSERT_EQ(stat((src + f).c_str(), &a), 0);
        ASSERT_EQ(stat((dst + f).c_str(), &b), 0);
        EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec);
        EXPECT_EQ(a.st_atim.tv_sec, b.st_atim.tv_sec);
        EXPECT_EQ(Get(dst + f), Get(src + f));
    }
    EXPECT_FALSE(Exists(dst + "/link"));
    EXPECT_FALSE(Exists(dst + "/old"));
    EXPECT_EQ(ctl.goOn.load(), 0u);  // the watch was stopped and joined
}

TEST(InspectCollect, TimeLimitStopsTheCopyAndIsCutTo60Steps)
{
    const std::string src = Dir() + "/src_limit";
    const std::string dst = Dir() + "/inspect/diag/log/limit_dst";
    ASSERT_EQ(inspect::InspectMkdirMulti(src), 0);
    for (const char *f : {"/1", "/2", "/3"}) {
        Put(src + f, f);
    }
    insptest::ClearLog();
    CollectControl ctl;
    ctl.arm = 1;
    ctl.timeLimit = 0;
    inspect::InspectCopyFolder(src, dst, ctl);
    EXPECT_TRUE(Exists(dst));
    EXPECT_FALSE(Exists(dst + "/1") || Exists(dst + "/2") || Exists(dst + "/3"));
    EXPECT_TRUE(insptest::Logged("collection stopped by timer, [" + inspect::MaskPath(src) + "]->[" +
                                 inspect::MaskPath(dst) + "] timeout."));

    CollectControl watch;
    watch.timeLimit = 120;
    const uint64_t before = insptest::SleepRounds();
    inspect::RunCollectWatch(watch);
    EXPECT_EQ(insptest::SleepRounds() - before, inspect::kCollectMaxSteps);
    EXPECT_EQ(watch.goOn.load(), 0u);
    EXPECT_EQ(inspect::MaskPath("/a/b"), "****");
    EXPECT_EQ(inspect::MaskPath("/data/log/file.txt"), "****file.txt");
}

// A slow source: each rotated log's packing waits (the copy's own 30 ms pauses) until the time
// limit is over, while the watch's steps pass only once the copy is inside its first file.
std::atomic<int> g_packWaits{0};
std::atomic<int> g_watchSteps{0};

void SleepWhileSlow(uint32_t ms)
{
    CollectControl *ctl = g_watched.load();
    if (ctl == nullptr) {
        return;
    }
    if (ms == 1000u) {
        ++g_watchSteps;
        ASSERT_TRUE(insptest::WaitFor([] { return g_packWaits.load() > 0; }, 30000));
    } else {
        ++g_packWaits;
        ASSERT_TRUE(insptest::WaitFor([ctl] { return ctl->goOn.load() == 0u; }, 30000));
    }
}

void PutGz(const std::string &path, const std::string &text)
{
    gzFile gz = gzopen(path.c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    ASSERT_EQ(gzwrite(gz, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
    ASSERT_EQ(gzclose(gz), Z_OK);
}

TEST(InspectCollect, SlowSourceIsCutByTheTimeLimit)
{
    const std::string src = Dir() + "/slow_dorlogs";
    const std::string dst = Dir() + "/inspect/diag/log/slow_dst";
    ASSERT_EQ(inspect::InspectMkdirMulti(src), 0);
    for (const char *f : {"/a.log.1.gz", "/b.log.1.gz", "/c.log.1.gz"}) {
        PutGz(src + f, std::string("rotated ") + f);
    }
    insptest::ClearLog();
    CollectControl ctl;
    ctl.arm = 1;
    ctl.timeLimit = 2;
    g_watched.store(&ctl);
    InspectServerSetSleepForTest(SleepWhileSlow);
    inspect::InspectCopyDorlogs(src, dst, ctl);
    insptest::RestoreShortSleep();
    g_watched.store(nullptr);
    EXPECT_EQ(g_watchSteps.load(), 2);  // the limit's two steps, then the watch cleared go-on
    int copied = 0;
    for (const char *f : {"/a.log.1.tgz", "/b.log.1.tgz", "/c.log.1.tgz"}) {
        copied += Exists(dst + f) ? 1 : 0;
    }
    EXPECT_EQ(copied, 1);  // the file under way is finished, the others are left
    EXPECT_TRUE(insptest::Logged("collection stopped by timer, [" + inspect::MaskPath(src) + "]->[" +
                                 inspect::MaskPath(dst) + "] timeout."));
}

TEST(InspectCollect, RotatedLogsBecomeArchivesOfTheOriginalBytes)
{
    const std::string src = Dir() + "/dorlogs";
    const std::string dst = Dir() + "/inspect/diag/log/dorlogs";
    ASSERT_EQ(inspect::InspectMkdirMulti(src), 0);
    std::string original;
    for (int i = 0; i < 3000; ++i) {
        original += "line " + std::to_string(i) + " of the rotated log\n";
    }
    gzFile gz = gzopen((src + "/app.log.3.gz").c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    ASSERT_EQ(gzwrite(gz, original.data(), static_cast<unsigned>(original.size())), static_cast<int>(original.size()));
    ASSERT_EQ(gzclose(gz), Z_OK);
    Put(src + "/app.log", "current");
    Put(src + "/bad;name.gz", "not even gzip");
    insptest::ClearLog();
    CollectControl ctl;
    inspect::InspectCopyDorlogs(src, dst, ctl);
    EXPECT_EQ(Get(dst + "/app.log"), "current");
    EXPECT_FALSE(Exists(dst + "/app.log.3.gz"));
    // A path with a danger character is copied as it is, its time left alone.
    EXPECT_EQ(Get(dst + "/bad;name.gz"), "not even gzip");
    EXPECT_TRUE(insptest::Logged("file path contains danger char, skip!"));
    EXPECT_FALSE(Exists(Dir() + "/inspect/diag/log/dorlogs_staging"));

    // The archive's one member, read back with zlib: the ustar header and the original bytes.
    gz = gzopen((dst + "/app.log.3.tgz").c_str(), "rb");
    ASSERT_NE(gz, nullptr);
    std::string tar;
    char buf[8192];
    int n = 0;
    while ((n = gzread(gz, buf, sizeof(buf))) > 0) {
        tar.append(buf, static_cast<size_t>(n));
    }
    gzclose(gz);
    ASSERT_GE(tar.size(), 512u + original.size() + 1024u);
    EXPECT_EQ(std::string(tar.c_str()), "app.log.3");
    EXPECT_EQ(tar.substr(257, 5), "ustar");
    EXPECT_EQ(std::stoull(tar.substr(124, 11), nullptr, 8), original.size());
    EXPECT_EQ(tar.substr(512, original.size()), original);
    EXPECT_EQ(tar.size() % 512u, 0u);
    unsigned sum = 0;
    for (size_t i = 0; i < 512; ++i) {
        sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(tar[i]);
    }
    EXPECT_EQ(std::stoul(tar.substr(148, 6), nullptr, 8), sum);
}

TEST(InspectCollect, RemovingATreeLeavesTheTargetsOfItsLinks)
{
    const std::string keep = Dir() + "/keep";
    const std::string tree = Dir() + "/tree";
    ASSERT_EQ(inspect::InspectMkdirMulti(keep), 0);
    ASSERT_EQ(inspect::InspectMkdirMulti(tree + "/inner"), 0);
    Put(keep + "/precious", "keep me");
    ASSERT_EQ(symlink(keep.c_str(), (tree + "/inner/to_keep").c_str()), 0);
    Put(tree + "/inner/file", "x");
    EXPECT_EQ(inspect::InspectRemoveTree(tree), 0);
    EXPECT_FALSE(Exists(tree));
    EXPECT_EQ(Get(keep + "/precious"), "keep me");
    insptest::ClearLog();
    EXPECT_EQ(inspect::InspectRemoveTree(tree), 1);
    EXPECT_TRUE(insptest::Logged("null path! " + tree));
}

TEST(InspectCollect, FileCopyMakesTheDestinationFolder)
{
    const std::string src = Dir() + "/single.db";
    Put(src, "rows", 1300000000);
    const std::string dst = Dir() + "/inspect/diag/log/LogService/0/single.db";
    CollectControl ctl;
    inspect::InspectCopyFile(src, dst, ctl);
    EXPECT_EQ(Get(dst), "rows");
    struct stat st;
    ASSERT_EQ(stat((Dir() + "/inspect/diag/log/LogService/0").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0707, 0700u);  // made 0770: nothing for others
}

}  // namespace
