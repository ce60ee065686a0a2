// Where the log goes before any path is set. Each case runs in a fresh process, since the
// default is fixed by the first line a process logs.
#include "log_test_util.h"

#include <climits>

namespace {

using logtest::Exists;
using logtest::LinesWith;
using logtest::TempDir;

std::string ProgramFileName()
{
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = '\0';
    std::string path = exe;
    return path.substr(path.find_last_of('/') + 1);
}

// Logs one line (and one below the default minimum, error) with the environment given, and
// checks the file at the expected place relative to the temporary directory.
void LogWithEnvironment(const char *xdg, const char *home, const std::string &expected)
{
    bool ok = false;
    {
        TempDir dir;
        auto place = [&](const char *value) {
            return std::string(value) == "TMP" ? dir.path() : std::string(value);
        };
        if (xdg != nullptr) {
            setenv("XDG_STATE_HOME", place(xdg).c_str(), 1);
        } else {
            unsetenv("XDG_STATE_HOME");
        }
        if (home != nullptr) {
            setenv("HOME", place(home).c_str(), 1);
        } else {
            unsetenv("HOME");
        }
        OsLogPrintf(2, "OS_TEST", "below default");
        OsLogPrintf(3, "OS_TEST", "default place");
        if (!OsLocalLogger::GetInstance()->WaitIdleForTest(10000)) {
            _exit(2);
        }
        std::string file = dir.path() + expected;
        std::vector<std::string> lines = LinesWith(file, "default place");
        // The first line a process writes is line 1; the filtered one was not counted.
        ok = lines.size() == 1 && logtest::CountOf(lines[0]) == 1 &&
             LinesWith(file, "below default").empty() && logtest::Mode(file) == 0600 &&
             logtest::Mode(file.substr(0, file.find_last_of('/'))) == 0700;
        OsLogRecordSwitch(0);
    }
    _exit(ok ? 0 : 1);
}

class DefaultPathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(DefaultPathTest, UnderXdgStateHome)
{
    EXPECT_EXIT(LogWithEnvironment("TMP", "/nonexistent",
                                   "/VyraUI/os_log/os_log_" + ProgramFileName() + ".txt"),
                testing::ExitedWithCode(0), "");
}

TEST_F(DefaultPathTest, UnderHomeWhenXdgStateHomeIsUnsetOrRelative)
{
    const std::string expected = "/.local/state/VyraUI/os_log/os_log_" + ProgramFileName() + ".txt";
    EXPECT_EXIT(LogWithEnvironment(nullptr, "TMP", expected), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(LogWithEnvironment("relative/dir", "TMP", expected), testing::ExitedWithCode(0), "");
}

TEST_F(DefaultPathTest, NoBaseDirectoryDropsLinesAndSaysSo)
{
    EXPECT_EXIT(
        {
            unsetenv("XDG_STATE_HOME");
            unsetenv("HOME");
            OsLogPrintf(3, "OS_TEST", "lost");
            OsLocalLogger::GetInstance()->WaitIdleForTest(10000);
            _exit(OsLocalLogger::GetInstance()->LogPathForTest().empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0),
        "error: expand env path failed\n.*error: dfxlog open  empty\n");
}

} // namespace
