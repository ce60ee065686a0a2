// Processes and processor affinity: spawning with an argument vector (never a shell),
// exit codes queried without waiting, affinity round trips.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "thread_seam.h"
#include "vyra_test_temp_dir.h"
#include "vyra_os_thread.h"

namespace {

using vyra::os_thread::SplitCommandLine;

// Exercises command-line splitting with a table, and spawning, exit-code queries and affinity with
// real processes. Because the query does not block, a polling helper turns it into a bounded wait.
// A gated child blocks on a fifo, which lets tests observe it while it surely runs; it has to be
// released before its end is polled for. The affinity fixture saves the calling thread's processor
// mask, picks one allowed processor for the tests and restores the mask afterwards.
struct SplitCase {
    const char *line;
    std::vector<std::string> args;
};

void PrintTo(const SplitCase &c, std::ostream *os)
{
    *os << c.args.size() << "_args";
}


class CommandLine : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CommandLine, SplitsIntoArguments)
{
    EXPECT_EQ(SplitCommandLine(GetParam().line), GetParam().args);
}

// The rows separate cases that look alike: blanks alone give no argument, while an empty pair of
// quotes gives an empty one. Quotes inside a word do not end it, so ab"c d"e is the single
// argument abc de. Shell operators such as ; and && are ordinary characters.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    ::testing::Values(SplitCase{"", {}}, SplitCase{"   \t ", {}},
                      SplitCase{"a b  c", {"a", "b", "c"}},
                      SplitCase{"/bin/sh -c \"exit 3\"", {"/bin/sh", "-c", "exit 3"}},
                      SplitCase{"x \"\"", {"x", ""}},
                      SplitCase{"ab\"c d\"e f", {"abc de", "f"}},
                      SplitCase{"a\\\"b", {"a\"b"}},           /* \"  -> quote */
                      SplitCase{"a\\\\\"b c\"", {"a\\b c"}},   /* \\" -> \ and grouping */
                      SplitCase{"C:\\dir\\app.exe x", {"C:\\dir\\app.exe", "x"}},
                      SplitCase{"echo a;b|c&&d", {"echo", "a;b|c&&d"}}));

using vyra::test::TempDir;

/* Polls until the process has ended, for at most ten seconds. */
uint32_t WaitForEnd(int pid)
{
    // Starting from the still-active value makes the loop run at least once. If 1000 polls of 10
    // ms pass without an end, that value is returned and the caller's comparison with an exit code
    // fails.
    uint32_t code = OS_STILL_ACTIVE;
    for (int i = 0; i < 1000 && code == OS_STILL_ACTIVE; ++i) {
        EXPECT_EQ(OsWaitPid(pid, &code), 1);
        if (code == OS_STILL_ACTIVE) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return code;
}

/* A child that runs until the test writes a line into its fifo. */
class GatedChild {
public:
    // Uses EXPECT because the ASSERT macros return from the function, which a constructor does not
    // allow. Tests check pid() themselves before going on.
    explicit GatedChild(const std::string &dir, int code) : fifo_(dir + "/gate")
    {
        EXPECT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
        // The path stands unquoted in the shell text, so the directory must contain no blanks or
        // shell characters. For code 3 the shell runs: read x < dir/gate; exit 3. Opening the fifo
        // for reading blocks it until a writer appears.
        std::string line = "/bin/sh -c \"read x < " + fifo_ + "; exit " + std::to_string(code) + "\"";
        pid_ = static_cast<int>(OsCreateProcess(nullptr, line.c_str(), 0, &info_));
    }
    void Release()
    {
        // This open blocks until the child has opened its end, so no earlier synchronisation is
        // needed. It also means that a child must really have been started, or nothing would end
        // the wait.
        int fd = open(fifo_.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        // The newline matters: the shell's read returns once it has a whole line.
        ASSERT_EQ(write(fd, "go\n", 3), 3);
        close(fd);
    }
    int pid() const { return pid_; }
    const OsProcessInfo &info() const { return info_; }

private:
    std::string fifo_;
    int pid_ = 0;
    OsProcessInfo info_{};
};

TEST(CreateProcess, ExitCodeIsStillActiveThenTheCodeAndStaysReadable)
{
    TempDir dir;
    GatedChild child(dir.path(), 3);
    ASSERT_GT(child.pid(), 0);
    EXPECT_EQ(child.info().processHandle, child.pid());
    EXPECT_EQ(child.info().processId, static_cast<uint32_t>(child.pid()));
    // On Linux the first thread of a process has the process id as its thread id, hence the same
    // number three times.
    EXPECT_EQ(child.info().threadId, static_cast<uint32_t>(child.pid()));

    // Cleared first, so the 259 below must have been written by the query.
    uint32_t code = 0;
    EXPECT_EQ(OsWaitPid(child.pid(), &code), 1);
    EXPECT_EQ(code, 259u);
    child.Release();
    EXPECT_EQ(WaitForEnd(child.pid()), 3u);
    /* The child was reaped by the first query that saw its end. */
    code = 0;
    // The kernel drops a child's status once it is reaped, so this answer has to come from a code
    // the library kept.
    EXPECT_EQ(OsWaitPid(child.pid(), &code), 1);
    EXPECT_EQ(code, 3u);
}

// Either string may be null: without appName the program comes from the command line, without
// cmdLine only the program is given.
struct SpawnCase {
    const char *appName;
    const char *cmdLine;
    uint32_t code;
};

void PrintTo(const SpawnCase &c, std::ostream *os)
{
    *os << "exit_" << c.code;
}


class SpawnExit : public ::testing::TestWithParam<SpawnCase> {};

TEST_P(SpawnExit, ChildSeesTheArgumentsOfTheCommandLine)
{
    const SpawnCase &c = GetParam();
    int64_t pid = OsCreateProcess(c.appName, c.cmdLine, 0, nullptr);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForEnd(static_cast<int>(pid)), c.code);
}

// In the appName row the shell compares $0, its argv[0], with notsh. Had /bin/sh been passed there
// instead, the comparison would fail and the exit code would be 1, not 5.
INSTANTIATE_TEST_SUITE_P(
    Table, SpawnExit,
    ::testing::Values(SpawnCase{nullptr, "/bin/sh -c \"exit 3\"", 3},
                      /* $0 is "a"; "c d" stays one argument: two positional ones */
                      SpawnCase{nullptr, "/bin/sh -c \"exit $#\" a b \"c d\"", 2},
                      /* found on PATH */
                      SpawnCase{nullptr, "sh -c \"exit 4\"", 4},
                      /* the program is appName; the command line is the child's argv */
                      SpawnCase{"/bin/sh", "notsh -c \"[ \\\"$0\\\" = notsh ] && exit 5\"", 5},
                      SpawnCase{"/bin/true", nullptr, 0},
                      /* ended by a signal: 128 + 9 */
                      SpawnCase{nullptr, "/bin/sh -c \"kill -9 $$\"", 137}));

TEST(CreateProcess, NeverRunsTheCommandLineThroughAShell)
{
    TempDir dir;
    std::string marker = dir.path() + "/ran";
    std::string line = "/bin/true; touch " + marker;
    /* The first argument "/bin/true;" names no program. */
    EXPECT_EQ(OsCreateProcess(nullptr, line.c_str(), 0, nullptr), 0);
    // Here the program exists, so echo runs and merely prints "x;", "touch" and the marker path as
    // its arguments.
    line = "/bin/echo x; touch " + marker;
    int64_t pid = OsCreateProcess(nullptr, line.c_str(), 0, nullptr);
    ASSERT_GT(pid, 0);
    // Waiting for the end comes before looking for the marker, so a late creation could not be
    // missed.
    EXPECT_EQ(WaitForEnd(static_cast<int>(pid)), 0u);
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
}

TEST(CreateProcess, ChildInheritsNoDescriptorBeyondTheStandardOnes)
{
    TempDir dir;
    std::string file = dir.path() + "/open";
    int fd = open(file.c_str(), O_CREAT | O_WRONLY, 0600); /* no close-on-exec */
    ASSERT_GE(fd, 0);
    // A copy made by dup2 never has close-on-exec set, so the descriptor would reach the child
    // unless the spawn closes it. The fixed number lets the child's script name it.
    ASSERT_EQ(dup2(fd, 57), 57);
    close(fd);
    // $$ is the shell's own process id. The test exits 0 if descriptor 57 exists in the child and
    // 1 if it does not.
    int64_t pid = OsCreateProcess(nullptr, "/bin/sh -c \"[ -e /proc/$$/fd/57 ]\"", 0, nullptr);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForEnd(static_cast<int>(pid)), 1u); /* the test failed: no fd 57 */
    close(57);
}

TEST(CreateProcess, FailuresGiveZero)
{
    OsProcessInfo info{};
    EXPECT_EQ(OsCreateProcess(nullptr, nullptr, 0, &info), 0);
    EXPECT_EQ(OsCreateProcess("", "", 0, &info), 0);
    EXPECT_EQ(OsCreateProcess(nullptr, "   ", 0, &info), 0);
    EXPECT_EQ(OsCreateProcess(nullptr, "/no/such/program arg", 0, &info), 0);
    EXPECT_EQ(OsCreateProcess("/no/such/program", "x", 0, &info), 0);
    // The structure was zeroed at the start, so this shows that none of the failed calls left a
    // handle in it.
    EXPECT_EQ(info.processHandle, 0);
}

TEST(WaitPid, RefusesBadArgumentsAndUnknownProcesses)
{
    // A value none of the queries would give, so the check after the refusals shows that they left
    // the output alone.
    uint32_t code = 77;
    EXPECT_EQ(OsWaitPid(0, &code), -1);  /* would be the process group */
    EXPECT_EQ(OsWaitPid(-1, &code), -1); /* would be any child */
    EXPECT_EQ(OsWaitPid(1, nullptr), -1);
    EXPECT_EQ(OsWaitPid(0x3FFFFFFF, &code), -1); /* beyond any pid */
    EXPECT_EQ(code, 77u);
    /* Not our child, but running. */
    EXPECT_EQ(OsWaitPid(1, &code), 1);
    // Waiting works only for one's own children, so for process 1 the running state has to be
    // found in another way.
    EXPECT_EQ(code, 259u);
}

/* Affinity of the calling thread, with the original put back afterwards. */
class Affinity : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sched_getaffinity(0, sizeof(original_), &original_), 0);
        // Stops at 32 because setting an affinity honours only the low 32 bits of the mask; a
        // higher processor could not be selected by these tests.
        for (int cpu = 0; cpu < 32; ++cpu) {
            if (CPU_ISSET(cpu, &original_)) {
                first_ = cpu;
                break;
            }
        }
        ASSERT_GE(first_, 0) << "no processor below 32 is allowed";
    }
    // Runs even after a failed assertion, so a narrowed mask does not leak into later tests on
    // this thread.
    void TearDown() override { sched_setaffinity(0, sizeof(original_), &original_); }

    cpu_set_t original_{};
    int first_ = -1;
};

TEST_F(Affinity, SetThenGetRoundTripsOnTheCallingThread)
{
    long long before = 0;
    ASSERT_EQ(OsGetProcessAffinity(0, &before), 0);
    long long expected = 0;
    // Builds the expected mask from the kernel's own answer: processors 0 and 2 allowed give 1 + 4
    // = 5.
    for (int cpu = 0; cpu < 64; ++cpu) {
        if (CPU_ISSET(cpu, &original_)) {
            expected |= 1ll << cpu;
        }
    }
    EXPECT_EQ(before, expected);

    long long one = 1ll << first_;
    ASSERT_EQ(OsSetProcessAffinity(0, &one), 0);
    long long after = 0;
    ASSERT_EQ(OsGetProcessAffinity(0, &after), 0);
    EXPECT_EQ(after, one);
    // The kernel moves the thread off a processor that is no longer allowed before the set call
    // returns, so this can be checked at once.
    EXPECT_EQ(sched_getcpu(), first_);
}

TEST_F(Affinity, OnlyTheLow32BitsOfTheMaskCount)
{
    /* A bit above 31 alone leaves an empty mask. */
    long long high = 1ll << 40;
    EXPECT_EQ(OsSetProcessAffinity(0, &high), -1);
    // With first_ = 0 the mask is 2^40 + 1, of which just the 1 takes effect.
    long long mixed = (1ll << 40) | (1ll << first_);
    ASSERT_EQ(OsSetProcessAffinity(0, &mixed), 0);
    long long after = 0;
    ASSERT_EQ(OsGetProcessAffinity(0, &after), 0);
    EXPECT_EQ(after, 1ll << first_);
}

TEST_F(Affinity, BadArgumentsAreRefused)
{
    long long none = 0;
    long long mask = 1ll << first_;
    EXPECT_EQ(OsSetProcessAffinity(0, &none), -1);
    EXPECT_EQ(OsSetProcessAffinity(0, nullptr), -1);
    EXPECT_EQ(OsGetProcessAffinity(0, nullptr), -1);
    EXPECT_EQ(OsSetProcessAffinity(-1, &mask), -1);
    // An id beyond what Linux hands out, so it can never match a running process.
    EXPECT_EQ(OsSetProcessAffinity(0x3FFFFFFF, &mask), -1);
    EXPECT_EQ(OsGetProcessAffinity(0x3FFFFFFF, &mask), -1);
}

TEST_F(Affinity, AnotherProcessByItsId)
{
    TempDir dir;
    GatedChild child(dir.path(), 0);
    ASSERT_GT(child.pid(), 0);
    long long one = 1ll << first_;
    // The child is still held at its gate, so its id stays valid for both the set and the get.
    EXPECT_EQ(OsSetProcessAffinity(child.pid(), &one), 0);
    long long seen = 0;
    EXPECT_EQ(OsGetProcessAffinity(child.pid(), &seen), 0);
    EXPECT_EQ(seen, one);
    child.Release();
    EXPECT_EQ(WaitForEnd(child.pid()), 0u);
}

}  // namespace
