// Recording on and off, the writer's life, and the log path setting.
#include "log_test_util.h"

#include <sys/wait.h>

#include <climits>
#include <cstring>
#include <fstream>

#include "vyra_test_exec.h"

namespace {

using logtest::Exists;
using logtest::LinesWith;
using logtest::LogTest;
using logtest::ReadFile;

bool TaskExists(int tid)
{
    return Exists("/proc/self/task/" + std::to_string(tid));
}

std::string ThreadName(int tid)
{
    std::string name = ReadFile("/proc/self/task/" + std::to_string(tid) + "/comm");
    if (!name.empty() && name.back() == '\n') {
        name.pop_back();
    }
    return name;
}

// True while some descriptor of this process refers to the file.
bool FileIsOpen(const std::string &file)
{
    for (const std::string &fd : logtest::ListDir("/proc/self/fd")) {
        char target[PATH_MAX];
        ssize_t n = readlink(("/proc/self/fd/" + fd).c_str(), target, sizeof target - 1);
        if (n > 0) {
            target[n] = '\0';
            if (file == target) {
                return true;
            }
        }
    }
    return false;
}

// Waits (briefly) for a condition that the writer thread makes true.
template <typename F>
bool Eventually(F condition)
{
    for (int i = 0; i < 5000; ++i) {
        if (condition()) {
            return true;
        }
        usleep(1000);
    }
    return condition();
}

class RecordSwitchTest : public LogTest {};

TEST_F(RecordSwitchTest, OffStopsWriterAndDropsLinesOnStartsNewWriter)
{
    // No writer before the first line (the one a previous test stopped ends on its own).
    EXPECT_TRUE(Eventually([&] { return logger_->WriterTidForTest() == 0; }));
    OsLogPrintf(3, "OS_SYSCTRL", "before off");
    Drain();
    int first = logger_->WriterTidForTest();
    ASSERT_NE(first, 0);
    EXPECT_EQ(ThreadName(first), "osLogThread");
    EXPECT_TRUE(FileIsOpen(LogFile()));

    OsLogRecordSwitch(0);
    EXPECT_FALSE(FileIsOpen(LogFile()));
    EXPECT_TRUE(Eventually([&] { return !TaskExists(first); })); // the writer ended
    OsLogPrintf(3, "OS_SYSCTRL", "while off");
    EXPECT_EQ(logger_->OsLogPrintBuffer(3, "OS_SYSCTRL", "while off too"), 0);
    EXPECT_EQ(logger_->WriterTidForTest(), 0);

    OsLogRecordSwitch(1);
    OsLogPrintf(3, "OS_SYSCTRL", "after on");
    Drain();
    int second = logger_->WriterTidForTest();
    ASSERT_NE(second, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(ThreadName(second), "osLogThread");

    std::string content = ReadFile(LogFile());
    EXPECT_EQ(LinesWith(LogFile(), "before off").size(), 1u);
    EXPECT_EQ(LinesWith(LogFile(), "while off").size(), 0u);
    EXPECT_EQ(LinesWith(LogFile(), "after on").size(), 1u);
    // The new writer reopened the file.
    EXPECT_NE(content.find("\n\n===>>> OsLog begin:\n"), std::string::npos) << content;
    std::vector<std::string> before = LinesWith(LogFile(), "before off");
    std::vector<std::string> after = LinesWith(LogFile(), "after on");
    EXPECT_EQ(logtest::CountOf(after[0]), logtest::CountOf(before[0]) + 1); // off lines not counted
}

TEST_F(RecordSwitchTest, RepeatedSwitchingNeverLosesAnAcceptedLine)
{
    for (int round = 0; round < 20; ++round) {
        OsLogPrintf(3, "OS_SYSCTRL", "round %d", round);
        OsLogRecordSwitch(0);
        OsLogRecordSwitch(1);
    }
    OsLogPrintf(3, "OS_SYSCTRL", "last");
    Drain();
    for (int round = 0; round < 20; ++round) {
        std::string text = "round " + std::to_string(round) + "\n";
        EXPECT_EQ(LinesWith(LogFile(), text).size(), 1u) << text;
    }
    EXPECT_EQ(LinesWith(LogFile(), "last").size(), 1u);
}

TEST_F(RecordSwitchTest, NewPathTakesEffectWhenTheFileIsReopened)
{
    OsLogPrintf(3, "OS_SYSCTRL", "into first");
    Drain();
    logtest::TempDir other;
    ASSERT_EQ(OsSetLogPath(other.path().c_str(), static_cast<uint32_t>(other.path().size())), 0);
    OsLogPrintf(3, "OS_SYSCTRL", "still first");
    Drain();
    EXPECT_EQ(LinesWith(LogFile(), "still first").size(), 1u);
    EXPECT_FALSE(Exists(other.path() + "/os_log.txt"));

    OsLogRecordSwitch(0);
    OsLogRecordSwitch(1);
    OsLogPrintf(3, "OS_SYSCTRL", "into second");
    Drain();
    EXPECT_EQ(LinesWith(other.path() + "/os_log.txt", "into second").size(), 1u);
    EXPECT_EQ(LinesWith(LogFile(), "into second").size(), 0u);
    OsLogRecordSwitch(0); // the file lives in a directory this test removes
}

TEST_F(RecordSwitchTest, SetLogPathArguments)
{
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(Dir().c_str()), 0);
    const std::string tooLong(261, 'd');
    const std::string longest = "/" + std::string(248, 'd'); // 249 + "/os_log.txt" = 260
    const std::string longer = longest + "d";
    struct Case {
        const char *dir;
        uint32_t len;
        int result;
        std::string path; // expected path after the call
        bool invalidParams;
    };
    const std::string original = logger_->LogPathForTest();
    const Case cases[] = {
        {nullptr, 5, 1, original, true},
        {"x", 0, 1, original, true},
        {tooLong.c_str(), 261, 1, original, true},
        {"rel/sub", 7, 0, Dir() + "/rel/sub/os_log.txt", false},
        {"abcdef", 3, 0, Dir() + "/abc/os_log.txt", false},
        {"./x/../y/", 9, 0, Dir() + "/y/os_log.txt", false},
        {longest.c_str(), 249, 0, longest + "/os_log.txt", false},
        {longer.c_str(), 250, 1, longest + "/os_log.txt", false}, // file path over 260
        {"/", 1, 0, "/os_log.txt", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dir == nullptr ? "null" : c.dir);
        testing::internal::CaptureStdout();
        EXPECT_EQ(OsSetLogPath(c.dir, c.len), c.result);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, c.invalidParams ? "invalid params." : "");
        EXPECT_EQ(logger_->LogPathForTest(), c.path);
    }
    // The directory need not exist, and setting the path creates nothing.
    EXPECT_FALSE(Exists(Dir() + "/rel"));
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_EQ(OsSetLogPath(Dir().c_str(), static_cast<uint32_t>(Dir().size())), 0);
}

TEST_F(RecordSwitchTest, UnusableFileDropsLineAndSaysSo)
{
    // A directory standing where the log file should be: the open fails.
    ASSERT_EQ(mkdir(LogFile().c_str(), 0700), 0);
    testing::internal::CaptureStderr();
    OsLogPrintf(3, "OS_SYSCTRL", "nowhere");
    Drain();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("error: dfxlog open " + LogFile() + " failed\n"), std::string::npos) << err;
    EXPECT_NE(err.find("warn: RecordFile failed, free mute\n"), std::string::npos) << err;
    rmdir(LogFile().c_str());
    OsLogPrintf(3, "OS_SYSCTRL", "somewhere");
    Drain();
    EXPECT_EQ(LinesWith(LogFile(), "somewhere").size(), 1u); // the writer goes on
    EXPECT_EQ(LinesWith(LogFile(), "nowhere").size(), 0u);
}

TEST_F(RecordSwitchTest, ForkedChildLogsThroughItsOwnWriterWithItsOwnIds)
{
    OsLogPrintf(3, "OS_SYSCTRL", "parent before fork");
    Drain();
    logger_->HoldWriterForTest(true);
    OsLogPrintf(3, "OS_SYSCTRL", "parent waiting");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        logger_->HoldWriterForTest(false);
        OsLogPrintf(3, "OS_SYSCTRL", "from child");
        bool idle = logger_->WaitIdleForTest(10000);
        _exit(idle ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    logger_->HoldWriterForTest(false);
    Drain();

    std::vector<std::string> fromChild = LinesWith(LogFile(), "from child");
    ASSERT_EQ(fromChild.size(), 1u);
    logtest::ParsedLine p;
    ASSERT_TRUE(logtest::ParseLine(fromChild[0], &p));
    EXPECT_EQ(p.pid, static_cast<long>(child));
    EXPECT_EQ(p.tid, static_cast<long>(child)); // the child's only thread
    // The parent's waiting line is written once, by the parent.
    std::vector<std::string> waiting = LinesWith(LogFile(), "parent waiting");
    ASSERT_EQ(waiting.size(), 1u);
    ASSERT_TRUE(logtest::ParseLine(waiting[0], &p));
    EXPECT_EQ(p.pid, static_cast<long>(getpid()));
}

} // namespace

// A test program keeps its log in a folder removed at its exit. A library's static object that
// ends after the exit handlers ran may still log; that line must not make the folder again.
namespace {
char g_lateDir[512];
int g_lateReport = -1;
}  // namespace

TEST(ProgramLogFolder, ALineLoggedAfterTheFolderWentDoesNotMakeItAgain)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        g_lateReport = fds[1];
        if (OsLocalLogger::GetInstance() == nullptr) {
            _exit(4);
        }
        // Registered before the folder's own exit handler, so it runs after that one, as a late
        // library object does; it says whether its line made the folder again. (The program's
        // last sweep of its temporary folders would hide it later.)
        std::atexit([] {
            OsLogPrintf(3, "OS_SYSCTRL", "a line at the very end");
            OsLocalLogger *logger = OsLocalLogger::GetInstance();
            if (logger != nullptr) {
                (void)logger->WaitIdleForTest(20000);
            }
            const char made = Exists(g_lateDir) ? 'M' : 'G';
            (void)!write(g_lateReport, &made, 1);
            // The child ends here: the leak check that would run after this handler counts what
            // the parent's threads held when it forked (the parent's log writer's batch), whose
            // stacks a forked child does not have, and would fail the child's exit for it.
            _exit(0);
        });
        const std::string dir = vyra::test::MakeProgramTempDir("late_log");
        if (dir.empty() || dir.size() >= sizeof g_lateDir ||
            OsSetLogPath(dir.c_str(), static_cast<uint32_t>(dir.size())) != 0) {
            _exit(2);
        }
        // Nothing is logged before the end, so the late line is the one that opens the file.
        std::memcpy(g_lateDir, dir.c_str(), dir.size() + 1);
        std::exit(0);
    }
    close(fds[1]);
    std::string report;
    char buf[16];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
        report.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(report, "G") << "M: the late line made the folder again";
}

// A death test's child is a fresh copy of the program that ends by _exit, without the exit
// handlers that remove its folders: the log folder it made (a test environment set up again in
// the child) goes when the program that ran the death test exits. The program is run afresh, so
// that its exit can be looked at.
namespace {
constexpr const char kChildFolderNote[] = "VYRA_TEST_LOG_CHILD_FOLDER_NOTE";
}  // namespace

TEST(ProgramLogFolder, TheFolderOfADeathTestsChildGoesWithTheProgram)
{
    if (std::getenv(kChildFolderNote) != nullptr) {
        GTEST_SKIP() << "the program run afresh only runs the death test";
    }
    vyra::test::TempDir out;
    ASSERT_FALSE(out.path().empty());
    std::vector<std::string> env;
    for (char **e = ::environ; *e != nullptr; ++e) {
        const std::string var = *e;
        const std::string name = var.substr(0, var.find('='));
        // Without this program's private folder: the fresh program makes its own.
        if (name != "XDG_RUNTIME_DIR" && name != "VYRA_TEST_RUNTIME_DIR" && name != "VYRA_TEST_CHILD_DIRS" &&
            name != "TMPDIR") {
            env.push_back(var);
        }
    }
    env.push_back("TMPDIR=" + out.path());
    env.push_back(std::string(kChildFolderNote) + "=" + (out / "note"));
    const vyra::test::ExecList argv(
        {"/proc/self/exe", "--gtest_filter=ProgramLogFolder.DeathTestChildLogsIntoAFolderOfItsOwn"});
    const vyra::test::ExecList envp(env);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, 1);
        }
        execve(argv.front(), argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::string folder = ReadFile(out / "note");
    ASSERT_EQ(folder.compare(0, out.path().size() + 10, out.path() + "/late_log_"), 0) << folder;
    EXPECT_FALSE(Exists(folder)) << folder << ", the death test child's log folder, is still there";
}

TEST(ProgramLogFolder, DeathTestChildLogsIntoAFolderOfItsOwn)
{
    const char *note = std::getenv(kChildFolderNote);
    if (note == nullptr) {
        GTEST_SKIP() << "runs only in the program run afresh";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            OsLocalLogger *logger = OsLocalLogger::GetInstance();
            const std::string dir = vyra::test::MakeProgramTempDir("late_log");
            if (logger == nullptr || dir.empty() ||
                OsSetLogPath(dir.c_str(), static_cast<uint32_t>(dir.size())) != 0) {
                _exit(2);
            }
            OsLogPrintf(3, "OS_SYSCTRL", "a line of a death test's child");
            if (!logger->WaitIdleForTest(20000) || !Exists(dir)) {
                _exit(3);
            }
            std::ofstream(note) << dir;
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
