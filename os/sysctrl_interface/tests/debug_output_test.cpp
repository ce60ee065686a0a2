// The registered debug output: first function wins, the prefix, and texts that do not fit.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "vyra_os_sysctrl.h"

namespace {

std::mutex g_mu;
std::vector<std::pair<uint32_t, std::string>> g_lines;
int g_otherCalls = 0;

void Record(uint32_t level, const char *text)
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_lines.emplace_back(level, text);
}

void Other(uint32_t, const char *)
{
    std::lock_guard<std::mutex> lock(g_mu);
    ++g_otherCalls;
}

std::vector<std::pair<uint32_t, std::string>> TakeLines()
{
    std::lock_guard<std::mutex> lock(g_mu);
    return std::move(g_lines);
}

class DebugOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Record is the first function any test of this program registers.
        ASSERT_EQ(OsRegDebugFunc(Record), OS_SYSCTRL_OK);
        TakeLines();
    }
};

TEST_F(DebugOutputTest, FirstRegisteredFunctionStays)
{
    EXPECT_EQ(OsRegDebugFunc(nullptr), OS_SYSCTRL_ERR_PARAM);
    EXPECT_EQ(OsRegDebugFunc(Other), OS_SYSCTRL_OK);
    OsDebugLog("a.c", 1, OS_DEBUG_LEVEL_INFO, "hello");
    auto lines = TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].second, "<FILE: a.c LINE:   1> <INFO> hello");
    std::lock_guard<std::mutex> lock(g_mu);
    EXPECT_EQ(g_otherCalls, 0);
}

TEST_F(DebugOutputTest, TextHasBaseNameLineAndLevelName)
{
    struct TextCase {
        const char *file;
        uint32_t line;
        uint32_t level;
        const char *expected;
    } cases[] = {
        {"C:\\build\\os\\sysctrl.c", 7, 0, "<FILE: sysctrl.c LINE:   7> <DEBUG> v=42 s=abc"},
        {"/src/os/runner.cpp", 1234, 1, "<FILE: runner.cpp LINE:1234> <INFO> v=42 s=abc"},
        {"plain.c", 56789, 2, "<FILE: plain.c LINE:56789> <WARN> v=42 s=abc"},
        {"mixed/dir\\last.c", 0, 3, "<FILE: last.c LINE:   0> <ERROR> v=42 s=abc"},
        {"ends/with/", 12, 4, "<FILE:  LINE:  12> <FATAL> v=42 s=abc"},
        {"x.c", 3, 5, "<FILE: x.c LINE:   3> <UNKNOWN> v=42 s=abc"},
        {"x.c", 3, 0xFFFFFFFFu, "<FILE: x.c LINE:   3> <UNKNOWN> v=42 s=abc"},
    };
    for (const TextCase &c : cases) {
        OsDebugLog(c.file, c.line, c.level, "v=%d s=%s", 42, "abc");
        auto lines = TakeLines();
        ASSERT_EQ(lines.size(), 1u) << c.file;
        EXPECT_EQ(lines[0].first, c.level);
        EXPECT_EQ(lines[0].second, c.expected);
    }
}

TEST_F(DebugOutputTest, TextsThatDoNotFitAreReported)
{
    const std::string prefix = "<FILE: f.c LINE:   9> <WARN> ";
    const size_t room = OS_DEBUG_BUF_LEN - 1 - prefix.size();

    // Exactly filling the buffer is still whole.
    std::string fits(room, 'm');
    OsDebugLog("f.c", 9, OS_DEBUG_LEVEL_WARN, "%s", fits.c_str());
    auto lines = TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].second, prefix + fits);

    // One character more: the failure text, then the prefix alone.
    std::string tooLong(room + 1, 'm');
    OsDebugLog("f.c", 9, OS_DEBUG_LEVEL_WARN, "%s", tooLong.c_str());
    lines = TakeLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].second, "OsDebugLog vsprintf_s func return fail!");
    EXPECT_EQ(lines[1].second, prefix);
    EXPECT_EQ(lines[1].first, OS_DEBUG_LEVEL_WARN);

    // A prefix that cannot be written: only the failure text.
    std::string longFile(OS_DEBUG_BUF_LEN, 'f');
    OsDebugLog(longFile.c_str(), 9, OS_DEBUG_LEVEL_ERROR, "short");
    lines = TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].second, "OsDebugLog sprintf_s func return fail!");
    EXPECT_EQ(lines[0].first, OS_DEBUG_LEVEL_ERROR);
}

}  // namespace
