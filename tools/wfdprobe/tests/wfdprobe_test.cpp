// The probe run as the GUI runs it: from a program folder of its own (the library beside it, or
// none), in a working folder where it leaves its answer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "vyra_test_exec.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"

namespace {

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Copy(const std::string &from, const std::string &to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return in.good() && out.good() && chmod(to.c_str(), 0755) == 0;
}

struct Case {
    const char *what;
    const char *library;   // copied beside the program, or null
    bool answerIsFolder;   // "data.txt" cannot be made: a folder of that name is there
    const char *stdoutText;
    const char *file;      // what data.txt holds afterwards
};

class Probe : public ::testing::TestWithParam<Case> {};

TEST_P(Probe, AnswersInDataTxt)
{
    const Case &c = GetParam();
    vyra::test::TempDir folder;
    vyra::test::TempDir work;
    const std::string program = folder.path() + "/Wfdprobe";
    ASSERT_TRUE(Copy(vyra_test_path(PROBE), program));
    if (c.library != nullptr) {
        ASSERT_TRUE(Copy(c.library, folder.path() + "/WfdSupport.so"));
    }
    const std::string answer = work.path() + "/data.txt";
    if (c.answerIsFolder) {
        ASSERT_EQ(mkdir(answer.c_str(), 0755), 0);
    } else {
        std::ofstream(answer) << "left by an earlier run";
    }
    int status = -1;
    EXPECT_EQ(vyra::test::RunCapturingOutput({program, "ignored", "arguments"}, {"PATH=/usr/bin:/bin"}, &status, work.path()),
              c.stdoutText);
    EXPECT_EQ(status, 0);
    if (!c.answerIsFolder) {
        EXPECT_EQ(ReadAll(answer), c.file);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, Probe,
    ::testing::Values(Case{"supported", vyra_test_path(LIB_TRUE), false, "", "1"},
                      Case{"not supported", vyra_test_path(LIB_FALSE), false, "", "0"},
                      Case{"no library", nullptr, false, "APP failed to load wfdsupport.dll\n", "left by an earlier run"},
                      Case{"no function", vyra_test_path(LIB_NO_FUNCTION), false,
                           "app faild to load ismiracastsupport by wlan\n", "left by an earlier run"},
                      Case{"answer not writable", vyra_test_path(LIB_TRUE), true, "", ""}));

}  // namespace
