// The crash dump of the client program, seen from outside: forked children install the filter
// and crash for real, on the main thread or on a thread they start; the dump lands in
// "<log folder>/<local time>.dmp" wherever the child stands, the crash goes on to the OS layer's
// handler (its minidump appears too) and ends the child with its signal.
#include "MiniDump.h"
#include "ClientPaths.h"
#include "crash_seam.h"
#include "vyra_os_tombstone.h"
#include "vyra_test_temp_dir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using vyra::test::MakeTempDir;
using vyra::test::RemoveTree;

namespace {

// 2026-03-04 05:06:07 local time (whatever the zone), seen by every child of a test.
time_t g_fixed = 0;
time_t FixedClock()
{
    return g_fixed;
}

time_t MakeLocal(int y, int mo, int d, int h, int mi, int s)
{
    struct tm t = {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    t.tm_isdst = -1;
    return mktime(&t);
}

std::vector<std::string> List(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            if (e->d_name[0] != '.') {
                names.push_back(e->d_name);
            }
        }
        closedir(d);
    }
    return names;
}

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

enum class Crash { Segv, Abort, OverflowOnThread };

// Deep enough to run off any thread stack; the frame cannot be folded away.
__attribute__((noinline)) int Recurse(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == 1 << 30) {  // never reached: a thread stack ends long before
        return frame[0];
    }
    return Recurse(depth + 1) + frame[0];
}

void CrashNow(Crash how)
{
    if (how == Crash::Abort) {
        abort();
    }
    if (how == Crash::OverflowOnThread) {
        std::thread([] { (void)Recurse(0); }).join();
    }
    // A real fault at a small address (not null, which the undefined-behaviour checks catch).
    volatile uintptr_t small = 16;
    *reinterpret_cast<volatile int *>(small) = 1;
}

struct Folders {
    std::string root;      // holds the log folder "log" and the child's standard error
    std::string other;     // a current folder without "log"
    std::string tombstone; // where the OS layer's handler writes its minidump
};

// Forks a child that installs the filter with `log` as its log folder ("" for the paths
// helper's), changes to `current`, and crashes; its standard error goes to root/stderr.
// Returns the wait status.
int CrashChild(const Folders &f, const std::string &current, Crash how, const std::string &log)
{
    pid_t pid = fork();
    if (pid == 0) {
        int err = open((f.root + "/stderr").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(err, 2);
        OsSetTombstonePath(f.tombstone.c_str(), static_cast<unsigned>(f.tombstone.size() + 1));
        corvalink::crash::SetCrashClockSeam(FixedClock);
        corvalink::crash::SetLogFolderSeam(log.c_str());
        MiniDump::setCrashFilter(true);
        MiniDump::setCrashFilter(true);  // a second install changes nothing
        if (chdir(current.c_str()) != 0) {
            _exit(3);
        }
        CrashNow(how);
        _exit(4);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

int CrashChild(const Folders &f, const std::string &current, Crash how)
{
    return CrashChild(f, current, how, f.root + "/log");
}

class CrashDumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        base_ = MakeTempDir();
        ASSERT_FALSE(base_.empty());
        f_ = {base_ + "/program", base_ + "/elsewhere", base_ + "/tombstone"};
        for (const std::string &d : {f_.root, f_.other, f_.tombstone}) {
            ASSERT_EQ(0, mkdir(d.c_str(), 0700));
        }
        g_fixed = MakeLocal(2026, 3, 4, 5, 6, 7);
    }
    void TearDown() override { RemoveTree(base_); }

    std::string base_;
    Folders f_;
};

}  // namespace

TEST_F(CrashDumpTest, CrashLeavesADumpNamedForTheLocalTimeAndEndsWithItsSignal)
{
    struct Case {
        Crash how;
        int signal;
        const char *name;
    } cases[] = {{Crash::Segv, SIGSEGV, "SIGSEGV 11"}, {Crash::Abort, SIGABRT, "SIGABRT 6"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RemoveTree(f_.root + "/log");
        RemoveTree(f_.tombstone + "/crashdump");
        int status = CrashChild(f_, f_.root, c.how);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(c.signal, WTERMSIG(status));
        EXPECT_EQ(std::vector<std::string>{"20260304_050607.dmp"}, List(f_.root + "/log"));
        std::string dump = ReadFile(f_.root + "/log/20260304_050607.dmp");
        EXPECT_NE(std::string::npos, dump.find(std::string("signal: ") + c.name + "\n")) << dump;
        EXPECT_NE(std::string::npos, dump.find("backtrace:\n")) << dump;
        EXPECT_NE(std::string::npos, dump.find("gui_crash_test")) << dump;  // frames of the program
        if (c.how == Crash::Segv) {
            EXPECT_NE(std::string::npos, dump.find("address: 0x10\n")) << dump;
        }
        // The chain went on to the OS layer's handler.
        EXPECT_EQ(1u, List(f_.tombstone + "/crashdump").size());
    }
    std::string err = ReadFile(f_.root + "/stderr");
    EXPECT_NE(std::string::npos, err.find("[ERROR] : ApplicationCrashHandler catch an exception.\n"));
    EXPECT_EQ(std::string::npos, err.find("CreateFile failed"));
}

TEST_F(CrashDumpTest, TwoCrashesInOneSecondLeaveOneFileOfTheLater)
{
    ASSERT_TRUE(WIFSIGNALED(CrashChild(f_, f_.root, Crash::Segv)));
    ASSERT_TRUE(WIFSIGNALED(CrashChild(f_, f_.root, Crash::Abort)));
    EXPECT_EQ(std::vector<std::string>{"20260304_050607.dmp"}, List(f_.root + "/log"));
    EXPECT_NE(std::string::npos, ReadFile(f_.root + "/log/20260304_050607.dmp").find("signal: SIGABRT 6\n"));
    // A crash in another second gets a file of its own.
    g_fixed += 1;
    ASSERT_TRUE(WIFSIGNALED(CrashChild(f_, f_.root, Crash::Segv)));
    EXPECT_EQ(2u, List(f_.root + "/log").size());
}

TEST_F(CrashDumpTest, CrashOfAProgramStartedElsewhereLandsInTheLogFolder)
{
    int status = CrashChild(f_, f_.other, Crash::Segv);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(SIGSEGV, WTERMSIG(status));
    EXPECT_TRUE(List(f_.other).empty());
    EXPECT_EQ(std::vector<std::string>{"20260304_050607.dmp"}, List(f_.root + "/log"));
}

TEST_F(CrashDumpTest, WithoutASeamTheLogFolderIsThePathsHelpers)
{
    // The folder the paths helper names for this process (the children inherit its answer).
    const std::string log = vyra::client::ClientPathsGet().logDir.toStdString();
    // A second of its own per test program, so copies running side by side never meet.
    g_fixed += getpid() % 86400;
    struct tm t;
    char name[32];
    localtime_r(&g_fixed, &t);
    strftime(name, sizeof name, "%Y%m%d_%H%M%S.dmp", &t);
    const std::string dump = log + name;
    ASSERT_NE(0, access(dump.c_str(), F_OK)) << dump << " is there already";
    int status = CrashChild(f_, f_.other, Crash::Segv, "");
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(0, access(dump.c_str(), F_OK)) << ReadFile(f_.root + "/stderr");
    EXPECT_TRUE(List(f_.other).empty());
    unlink(dump.c_str());
}

// A thread that runs off its stack can run no handler there: the threads the program starts
// have a signal stack of their own.
TEST_F(CrashDumpTest, StackOverflowOnAStartedThreadLeavesADump)
{
    int status = CrashChild(f_, f_.root, Crash::OverflowOnThread);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(SIGSEGV, WTERMSIG(status));
    ASSERT_EQ(std::vector<std::string>{"20260304_050607.dmp"}, List(f_.root + "/log"));
    EXPECT_NE(std::string::npos, ReadFile(f_.root + "/log/20260304_050607.dmp").find("signal: SIGSEGV 11\n"));
    EXPECT_EQ(1u, List(f_.tombstone + "/crashdump").size());
}

TEST_F(CrashDumpTest, UncreatableLogFolderLosesOnlyThisDump)
{
    // A file stands where the log folder should be: installing cannot make it, the writer logs
    // the failure, and the crash still reaches the OS layer and ends the child.
    { std::ofstream(f_.other + "/blocker") << "x"; }
    int status = CrashChild(f_, f_.root, Crash::Segv, f_.other + "/blocker/log");
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(SIGSEGV, WTERMSIG(status));
    EXPECT_EQ(std::vector<std::string>{"blocker"}, List(f_.other));
    EXPECT_TRUE(List(f_.root + "/log").empty());
    EXPECT_EQ(1u, List(f_.tombstone + "/crashdump").size());
    std::string err = ReadFile(f_.root + "/stderr");
    EXPECT_NE(std::string::npos, err.find("[ERROR] : CreateDumpFile CreateFile failed.\n[ERROR] : "
                                          "ApplicationCrashHandler catch an exception.\n"))
        << err;
}

TEST_F(CrashDumpTest, DebuggerAttachedGetsTheCrashWithoutADump)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            _exit(5);  // this machine does not let the test debug its child
        }
        raise(SIGSTOP);
        corvalink::crash::SetCrashClockSeam(FixedClock);
        corvalink::crash::SetLogFolderSeam((f_.root + "/log").c_str());
        OsSetTombstonePath(f_.tombstone.c_str(), static_cast<unsigned>(f_.tombstone.size() + 1));
        MiniDump::setCrashFilter(true);
        if (chdir(f_.root.c_str()) != 0) {
            _exit(3);
        }
        CrashNow(Crash::Segv);
        _exit(4);
    }
    // The test is the debugger: it passes every signal on until the child ends.
    int status = 0;
    int segvStops = 0;
    for (;;) {
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        if (!WIFSTOPPED(status)) {
            break;
        }
        int sig = WSTOPSIG(status) == SIGSTOP ? 0 : WSTOPSIG(status);
        segvStops += sig == SIGSEGV ? 1 : 0;
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void *>(static_cast<intptr_t>(sig)));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 5) {
        GTEST_SKIP() << "no debugging of children here";
    }
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(SIGSEGV, WTERMSIG(status));
    EXPECT_GE(segvStops, 1);
    EXPECT_TRUE(List(f_.root + "/log").empty());
    EXPECT_TRUE(List(f_.tombstone + "/crashdump").empty());
}

TEST(CrashDumpPath, FormatsOnlyWhatFits)
{
    char buf[32];
    struct Case {
        size_t size;
        int expected;
        const char *text;
    } cases[] = {
        {sizeof buf, 26, "/a/log/20260304_050607.dmp"},
        {27, 26, "/a/log/20260304_050607.dmp"},  // exactly fits with its terminator
        {26, -1, ""},
        {1, -1, ""},
    };
    for (const Case &c : cases) {
        int r = MiniDump::formatDumpPath(buf, c.size, "%s/log/%04u%02u%02u_%02u%02u%02u.dmp", "/a", 2026u, 3u, 4u,
                                         5u, 6u, 7u);
        EXPECT_EQ(c.expected, r) << c.size;
        EXPECT_STREQ(c.text, buf) << c.size;
    }
    EXPECT_EQ(9, MiniDump::formatDumpPath(buf, sizeof buf, "%d|%3u|%%", -12, 5u));
    EXPECT_STREQ("-12|  5|%", buf);
    EXPECT_EQ(-1, MiniDump::formatDumpPath(buf, sizeof buf, "%x", 5u));  // only what a path needs
    EXPECT_EQ(-1, MiniDump::formatDumpPath(buf, sizeof buf, "%s", nullptr));
}
