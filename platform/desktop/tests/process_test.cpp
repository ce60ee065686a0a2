// Detached starts: the program runs in a session of its own, is not the caller's child, gets
// its arguments verbatim (no shell), and a program that cannot be run is reported.
#include "vyra_desktop.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

using vyra::test::MakeTempDir;
using vyra::test::RemoveTree;
using vyra::test::WaitFor;

namespace {

// Checks that programs start detached from the caller and that an on-screen keyboard is found on
// PATH, using small shell scripts in a temporary folder. A started script reports by leaving a
// file behind, and the test polls for that file. Each test makes a folder of its own and removes
// it at the end.
std::string ReadFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteScript(const std::string &path, const std::string &body)
{
    // The temporary stream closes at the end of this statement, so the script is complete and no
    // longer open for writing when it is run.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0755);
}

}  // namespace

TEST(DesktopStart, DetachedProgramGetsArgumentsVerbatimInItsOwnSession)
{
    std::string dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    std::string out = dir + "/out";
    std::string script = dir + "/record.sh";
    // Records its arguments, its session and its parent once it has been orphaned.
    WriteScript(script, "out=\"$1\"; shift\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$out.tmp\"\n"
                        "echo >> \"$out.tmp\"; ps -o sid= -p $$ | tr -d ' ' >> \"$out.tmp\"\n"
                        "mv \"$out.tmp\" \"$out\"\n");
    // The script takes the second entry as its output path and shifts it away, so only the four
    // entries after it are recorded, each in brackets.
    const char *argv[] = {script.c_str(), out.c_str(), "a b", "$(touch pwned)", ";", "`id`", nullptr};
    int32_t pid = 0;
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskStartDetached(script.c_str(), argv, &pid));
    EXPECT_GT(pid, 0);
    // Not our child: there is nothing to wait for.
    EXPECT_EQ(-1, waitpid(pid, nullptr, WNOHANG));
    // The script writes to a ".tmp" file and renames it last, so once this name exists its content
    // is complete.
    ASSERT_TRUE(WaitFor([&] { return access(out.c_str(), F_OK) == 0; }, 20000));
    std::string recorded = ReadFile(out);
    EXPECT_EQ(0u, recorded.find("[a b][$(touch pwned)][;][`id`]\n")) << recorded;
    // The second line is the session id: "[a b]...\n1234\n" leaves "1234\n", hence the newline
    // added to the test's own id in the comparison below.
    std::string session = recorded.substr(recorded.find('\n') + 1);
    EXPECT_FALSE(session.empty());
    EXPECT_NE(std::to_string(getsid(0)) + "\n", session);
    EXPECT_NE(0, access((dir + "/pwned").c_str(), F_OK));
    RemoveTree(dir);
}

TEST(DesktopStart, ProgramsThatCannotRunAreReported)
{
    std::string dir = MakeTempDir();
    std::string notExecutable = dir + "/plain";
    // Created without an execute bit, so the file exists but cannot be run.
    std::ofstream(notExecutable) << "data";
    EXPECT_EQ(VYRA_DESK_ERR_PARAM, VyraDeskStartDetached((dir + "/missing").c_str(), nullptr, nullptr));
    EXPECT_EQ(VYRA_DESK_ERR_PARAM, VyraDeskStartDetached(notExecutable.c_str(), nullptr, nullptr));
    EXPECT_EQ(VYRA_DESK_ERR_PARAM, VyraDeskStartDetached("", nullptr, nullptr));
    RemoveTree(dir);
}

TEST(DesktopStart, OnScreenKeyboardIsFoundOnPathInPreferenceOrder)
{
    std::string dir = MakeTempDir();
    std::string first = dir + "/first";
    std::string second = dir + "/second";
    mkdir(first.c_str(), 0755);
    mkdir(second.c_str(), 0755);
    std::string marker = dir + "/started";
    WriteScript(second + "/xvkbd", "exit 0\n");
    WriteScript(second + "/onboard", ": > '" + marker + "'\n");  // PATH has no touch here
    std::ofstream(first + "/onboard") << "not executable";
    // Copied into a string, since the pointer getenv returns may not survive the setenv calls
    // below.
    std::string savedPath = getenv("PATH") != nullptr ? getenv("PATH") : "";

    struct Case {
        std::string path;
        int found;
        std::string expected;
    } cases[] = {
        {"relative:" + first + ":" + second, 1, second + "/onboard"},  // onboard before xvkbd
        {first, 0, ""},
        {"", 0, ""},
    };
    for (const Case &c : cases) {
        setenv("PATH", c.path.c_str(), 1);
        // Left uninitialised: the rows that find nothing expect an empty string, so they also
        // check that the call writes one.
        char found[VYRA_DESK_PATH_MAX];
        EXPECT_EQ(c.found, VyraDeskFindOnScreenKeyboard(found, sizeof found)) << c.path;
        EXPECT_EQ(c.expected, std::string(found)) << c.path;
    }
    setenv("PATH", ("relative:" + first + ":" + second).c_str(), 1);
    EXPECT_EQ(VYRA_DESK_OK, VyraDeskStartOnScreenKeyboard());
    EXPECT_TRUE(WaitFor([&] { return access(marker.c_str(), F_OK) == 0; }, 20000));
    // Only the folder with the non-executable "onboard" is left, so there is nothing to start.
    setenv("PATH", first.c_str(), 1);
    EXPECT_NE(VYRA_DESK_OK, VyraDeskStartOnScreenKeyboard());
    setenv("PATH", savedPath.c_str(), 1);
    RemoveTree(dir);
}
