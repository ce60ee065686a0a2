// What a line looks like: level filter and names, the prefix, the length limits.
#include "log_test_util.h"

#include <sys/syscall.h>

#include <ctime>

namespace {

using logtest::LinesWith;
using logtest::LogTest;
using logtest::SplitLines;
using logtest::TextOf;

class LineFormatTest : public LogTest {};

TEST_F(LineFormatTest, LevelFilterAndNames)
{
    struct Case {
        uint32_t minimum;
        uint32_t level;
        const char *name; // null: filtered
    };
    const Case cases[] = {
        {3, 2, nullptr},  {3, 3, "error"},   {3, 4, "fatal"},  {4, 3, nullptr},
        {2, 2, "warning"}, {2, 1, nullptr},  {1, 1, "info"},   {0, 0, "debug"},
        {0, 5, "butt"},    {0, 7, "butt"},   {4, 200, "butt"},
    };
    int i = 0;
    for (const Case &c : cases) {
        ASSERT_EQ(OsSetLogLevel(c.minimum), 0);
        std::string marker = "level-case-" + std::to_string(i++) + " ";
        EXPECT_EQ(OsLogPrintf(c.level, "OS_QUEUE", "%send", marker.c_str()), 0);
        Drain();
        std::vector<std::string> lines = LinesWith(LogFile(), marker);
        SCOPED_TRACE(marker);
        if (c.name == nullptr) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find(std::string("] [") + c.name + "][OS_QUEUE][pid:"), std::string::npos)
                << lines[0];
        }
    }
}

// The minimum a fresh process starts with is checked where the default path is (a fresh
// process per case).
TEST_F(LineFormatTest, LevelAboveFatalIsRefusedAndLeavesTheMinimum)
{
    EXPECT_EQ(OsSetLogLevel(2), 0);
    EXPECT_EQ(OsSetLogLevel(5), 1);
    EXPECT_EQ(OsSetLogLevel(0xFFFFFFFFu), 1);
    EXPECT_EQ(logger_->LogLevel(), 2u);
    OsLogPrintf(2, "OS_QUEUE", "still warning");
    Drain();
    EXPECT_EQ(LinesWith(LogFile(), "still warning").size(), 1u);
}

TEST_F(LineFormatTest, PrefixCarriesTimeCountLevelModuleAndIds)
{
    // The precise clock, as the logger reads it (time() may lag it by a tick).
    auto now = [] {
        struct timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        return ts.tv_sec;
    };
    time_t before = now();
    OsLogPrintf(3, "OS_MSG", "hello %d", 42);
    OsLogPrintf(3, nullptr, "no module");
    int tid = static_cast<int>(syscall(SYS_gettid));
    Drain();
    time_t after = now();

    std::vector<std::string> lines = LinesWith(LogFile(), "hello 42");
    ASSERT_EQ(lines.size(), 1u);
    logtest::ParsedLine p;
    ASSERT_TRUE(logtest::ParseLine(lines[0], &p)) << lines[0];
    EXPECT_EQ(p.level, "error");
    EXPECT_EQ(p.module, "OS_MSG");
    EXPECT_EQ(p.text, "hello 42\n");
    struct tm cal {};
    cal.tm_year = p.year - 1900;
    cal.tm_mon = p.month - 1;
    cal.tm_mday = p.day;
    cal.tm_hour = p.hour;
    cal.tm_min = p.minute;
    cal.tm_sec = p.second;
    cal.tm_isdst = -1;
    time_t stamped = mktime(&cal); // local time
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, after);
    EXPECT_LT(p.micros, 1000000); // microseconds, at least three digits
    EXPECT_EQ(p.pid, static_cast<long>(getpid()));
    EXPECT_EQ(p.tid, static_cast<long>(tid));

    std::vector<std::string> bare = LinesWith(LogFile(), "no module");
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_NE(bare[0].find("[error][][pid:"), std::string::npos) << bare[0];
    EXPECT_EQ(logtest::CountOf(bare[0]), logtest::CountOf(lines[0]) + 1);
}

TEST_F(LineFormatTest, FinishLineCutsAndAddsNewlineOnlyWithRoom)
{
    struct Case {
        size_t length;
        bool endsWithNewline;
        size_t expectedLength;
        bool expectNewline;
    };
    const Case cases[] = {
        {0, false, 1, true},     {20, false, 21, true},   {20, true, 20, true},
        {509, false, 510, true}, {510, false, 511, true}, {510, true, 510, true},
        {511, false, 511, false}, {511, true, 511, true}, {512, true, 511, false},
        {600, false, 511, false}, {4200, false, 511, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        std::string line(c.length, 'x');
        if (c.endsWithNewline && c.length > 0) {
            line.back() = '\n';
        }
        oslog::FinishLine(&line);
        EXPECT_EQ(line.size(), c.expectedLength);
        EXPECT_EQ(line.back() == '\n', c.expectNewline);
        EXPECT_EQ(line.find('\n'), c.expectNewline ? line.size() - 1 : std::string::npos);
    }
}

TEST_F(LineFormatTest, LongTextsAreCutToOneLineWithoutNewline)
{
    // 600 and (beyond the text limit) 5000 characters: each becomes exactly 511 characters
    // with no newline, so the following line runs straight on.
    for (size_t length : {size_t(600), size_t(5000)}) {
        SCOPED_TRACE(length);
        std::string text(length, 'a');
        text.replace(0, 5, "LONG:");
        std::string content_before = logtest::ReadFile(LogFile());
        OsLogPrintf(3, "OS_MSG", "%s", text.c_str());
        OsLogPrintf(3, "OS_MSG", "after");
        Drain();
        std::string added = logtest::ReadFile(LogFile()).substr(content_before.size());
        size_t begin = added.find("===>>> OsLog begin:\n");
        if (begin != std::string::npos) {
            added = added.substr(begin + 20);
        }
        ASSERT_GT(added.size(), 511u);
        std::string longLine = added.substr(0, 511);
        EXPECT_EQ(longLine.find('\n'), std::string::npos);
        EXPECT_EQ(TextOf(longLine).substr(0, 5), "LONG:");
        // The next line starts right after the 511th character.
        std::string rest = added.substr(511);
        logtest::ParsedLine next;
        ASSERT_TRUE(logtest::ParseLine(SplitLines(rest)[0], &next)) << rest;
        EXPECT_EQ(next.text, "after\n");
    }
}

TEST_F(LineFormatTest, EmptyTextWritesNothingAndIsNotCounted)
{
    OsLogPrintf(3, "OS_MSG", "first");
    OsLogPrintf(3, "OS_MSG", "%s", "");
    OsLogPrintf(3, "OS_MSG", "second");
    Drain();
    std::vector<std::string> lines = SplitLines(logtest::ReadFile(LogFile()));
    ASSERT_EQ(lines.size(), 3u); // begin marker, first, second
    EXPECT_EQ(lines[0], "===>>> OsLog begin:\n");
    EXPECT_EQ(logtest::CountOf(lines[2]), logtest::CountOf(lines[1]) + 1);
}

TEST_F(LineFormatTest, PrefixMacroNamesFunctionAndLine)
{
    int line = __LINE__ + 1;
    OS_LOG_PRINTF(3, "OS_MSG", "value %d\r\n", 7);
    OS_LOG_PRINTF(3, "OS_MSG", "plain\r\n");
    Drain();
    std::vector<std::string> lines = LinesWith(LogFile(), "value 7");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(TextOf(lines[0]), "[TestBody][" + std::to_string(line) + "]:value 7\r\n");
    EXPECT_EQ(LinesWith(LogFile(), "]:plain\r\n").size(), 1u);
}

} // namespace
