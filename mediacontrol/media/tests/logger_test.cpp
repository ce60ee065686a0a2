// The media logger: which sinks a line reaches, the length limit, and the command log ring with
// its print rules. The sinks write real files, as a hosting service's sinks do.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media_logger.h"
#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"

namespace {

// Each sink appends "<level> <function> <file>:<line> <text>" to its own file.
std::mutex g_fileLock;
// Sinks are plain functions without a context argument, so the current directory has to reach them
// through a global. SetUp sets it before installing the sinks.
std::string g_dir;

void Append(const char *name, MediaLogger::Level level, const char *function, const char *file, int line,
            const char *text)
{
    // Lines from different threads must not mix in the file.
    std::lock_guard<std::mutex> guard(g_fileLock);
    // Opened and closed for each line, so the text is on file when the sink returns and a test can
    // read it straight away.
    std::ofstream out(g_dir + "/" + name, std::ios::app);
    // The level appears as a number: 1 for ERROR, 2 for WARN and 3 for INFO in the expectations
    // below.
    out << level << ' ' << function << ' ' << file << ':' << line << ' ' << text << '\n';
}

void LogFileSink(MediaLogger::Level l, const char *fn, const char *f, int n, const char *t)
{
    Append("log.txt", l, fn, f, n, t);
}

void SysFileSink(MediaLogger::Level l, const char *fn, const char *f, int n, const char *t)
{
    Append("syslog.txt", l, fn, f, n, t);
}

void TraceFileSink(MediaLogger::Level l, const char *fn, const char *f, int n, const char *t)
{
    Append("trace.txt", l, fn, f, n, t);
}

// Counts only text that ends in a newline; an unfinished last line would be left out. For a file
// that no sink has written, the tests expect an empty result.
std::vector<std::string> Lines(const std::string &name)
{
    std::vector<std::string> lines;
    std::string text = vyra::test::ReadFile(g_dir + "/" + name);
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

class MediaLoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = vyra::test::MakeTempDir();
        // Ends the setup before any sink is installed, and the test body is then skipped. With an
        // empty directory name the sinks would write to the root directory.
        ASSERT_FALSE(dir_.empty());
        g_dir = dir_;
        // Removes a ring left by an earlier test before logging starts anew. Otherwise the
        // sequence numbers would not begin at 0001, as the command log tests expect.
        MediaLogger::LogUinit();
        MediaLogger::LogInit(&LogFileSink);
        MediaLogger::SysLogInit(&SysFileSink);
        MediaLogger::TraceInit(&TraceFileSink);
        MediaLogger::TraceSwitch(false);
    }
    void TearDown() override
    {
        MediaLogger::LogUinit();
        // The sinks are detached before the directory is removed, so a late line can't try to
        // write into a directory that is gone.
        MediaLogger::LogInit(nullptr);
        MediaLogger::SysLogInit(nullptr);
        MediaLogger::TraceInit(nullptr);
        MediaLogger::TraceSwitch(false);
        vyra::test::RemoveTree(dir_);
    }

    // Saves n command lines whose texts are "cmd 1" ... "cmd n".
    static void SaveCommands(int n)
    {
        // Counting from 1 makes the number in the text equal to the sequence number, as long as
        // the ring has not wrapped.
        for (int i = 1; i <= n; ++i) {
            MediaLogger::SaveCommandLog(MediaLogger::INFO, "Fn", "dir/file.cpp", 7, ("cmd " + std::to_string(i)).c_str());
        }
    }

    std::string dir_;
};

TEST_F(MediaLoggerTest, LogLineReachesLogAndTraceSinksWithTheFileReducedToItsBaseName)
{
    MediaLogger::LogPrint(MediaLogger::ERROR, "Open", "/src/media/open.cpp", 42, "value %d of %s", 5, "x");
    EXPECT_EQ(Lines("log.txt"), std::vector<std::string>{"1 Open open.cpp:42 value 5 of x"});
    // The trace sees every log line although tracing is off.
    EXPECT_EQ(Lines("trace.txt"), std::vector<std::string>{"1 Open open.cpp:42 value 5 of x"});
    EXPECT_TRUE(Lines("syslog.txt").empty());
}

TEST_F(MediaLoggerTest, TracePrintNeedsTheSwitchAndSysLogPrintOnlyTheSysLogSink)
{
    MediaLogger::TracePrint(MediaLogger::INFO, "T", "a/b.cpp", 1, "off");
    MediaLogger::TraceSwitch(true);
    MediaLogger::TracePrint(MediaLogger::INFO, "T", "a/b.cpp", 2, "on");
    MediaLogger::SysLogPrint(MediaLogger::WARN, "S", "c.cpp", 3, "sys");
    // Two things show here: the line printed before the switch was turned on is lost and not
    // delivered later, and the syslog line does not reach the trace even while tracing is on.
    EXPECT_EQ(Lines("trace.txt"), std::vector<std::string>{"3 T b.cpp:2 on"});
    EXPECT_EQ(Lines("syslog.txt"), std::vector<std::string>{"2 S c.cpp:3 sys"});
    EXPECT_TRUE(Lines("log.txt").empty());
}

TEST_F(MediaLoggerTest, TextOf1023CharactersIsWrittenAndOneOf1024IsDroppedWhole)
{
    // With the terminating zero, 1023 characters make 1024 bytes. One more is too long, and the
    // line is dropped rather than cut.
    const std::string fits(1023, 'a');
    const std::string tooLong(1024, 'b');
    MediaLogger::LogPrint(MediaLogger::INFO, "F", "f.cpp", 1, "%s", fits.c_str());
    MediaLogger::LogPrint(MediaLogger::INFO, "F", "f.cpp", 2, "%s", tooLong.c_str());
    std::vector<std::string> lines = Lines("log.txt");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "3 F f.cpp:1 " + fits);
}

TEST_F(MediaLoggerTest, WithoutSinksOrRingNothingIsKept)
{
    MediaLogger::LogUinit();
    MediaLogger::LogInit(nullptr);
    // Called a second time so that no ring remains from the LogInit above, whatever sink that call
    // was given.
    MediaLogger::LogUinit();
    // The trace sink has to go as well, because a log line reaches it even with tracing off.
    MediaLogger::TraceInit(nullptr);
    MediaLogger::LogPrint(MediaLogger::INFO, "F", "f.cpp", 1, "lost");
    MediaLogger::SaveCommandLog(MediaLogger::INFO, "F", "f.cpp", 1, "lost");
    EXPECT_TRUE(Lines("log.txt").empty());
    EXPECT_EQ(MediaLogger::PrintAllCommandLog(0, 5), "no logger");
}

TEST_F(MediaLoggerTest, CommandLineCarriesSequenceTimeLevelFullFileLineAndFunction)
{
    MediaLogger::SaveCommandLog(MediaLogger::WARN, "DoIt", "dir/file.cpp", 17, "hello");
    std::string line = MediaLogger::PrintAllCommandLog(0, 1);
    // "[0001][    H:M:S:ms] WARN   [dir/file.cpp:17]<DoIt>hello\n"
    ASSERT_EQ(line.size(), std::string("[0001][123456789012] WARN   [dir/file.cpp:17]<DoIt>hello\n").size());
    EXPECT_EQ(line.substr(0, 7), "[0001][");
    // Seven characters of sequence number and bracket plus twelve of time put the closing bracket
    // at index 19. The file keeps its directory here, unlike in a line sent to a sink.
    EXPECT_EQ(line.substr(19), "] WARN   [dir/file.cpp:17]<DoIt>hello\n");
    int h = -1, m = -1, s = -1, ms = -1;
    // The time is padded with spaces in front, and %d skips them, so a short time such as 1:2:3:4
    // is read too.
    ASSERT_EQ(sscanf(line.substr(7, 12).c_str(), "%d:%d:%d:%d", &h, &m, &s, &ms), 4);
    // Second 60 is allowed because the C library's calendar time has room for a leap second.
    EXPECT_TRUE(h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 61 && ms >= 0 && ms < 1000);
}

TEST_F(MediaLoggerTest, CommandLineOfMoreThan255CharactersBecomesTheErrorEntryAndBadLevelsAreIgnored)
{
    MediaLogger::SaveCommandLog(MediaLogger::INFO, "F", "f", 1, std::string(300, 'x').c_str());
    MediaLogger::SaveCommandLog(static_cast<MediaLogger::Level>(5), "F", "f", 1, "ignored");
    MediaLogger::SaveCommandLog(static_cast<MediaLogger::Level>(-1), "F", "f", 1, "ignored");
    // The long line still takes an entry, but it holds the bare error text with no number or time.
    // The two calls with levels outside the range store nothing, otherwise five steps back would
    // print more than one line.
    EXPECT_EQ(MediaLogger::PrintAllCommandLog(0, -5), "snprintf_s error\n");
}

// Reduces printed lines to their texts, since the times in them differ from run to run.
std::string Texts(const std::string &printed)
{
    // The command texts of the printed lines, "|"-separated.
    std::string texts;
    size_t pos = 0;
    // The '>' that closes the function name is part of the search, so the text is recognised only
    // at its proper place. Adding 1 below leaves that character out.
    while ((pos = printed.find(">cmd ", pos)) != std::string::npos) {
        size_t end = printed.find('\n', pos);
        texts += (texts.empty() ? "" : "|") + printed.substr(pos + 1, end - pos - 1);
        pos = end;
    }
    return texts;
}

TEST_F(MediaLoggerTest, PrintAllCommandLogFollowsTheExampleTable)
{
    SaveCommands(3);
    struct Case {
        int start;
        int count;
        std::string expected;
    };
    const Case cases[] = {
        {0, 2, "cmd 2|cmd 3"},
        {0, -2, "cmd 3|cmd 2"},
        {0, -10, "cmd 3|cmd 2|cmd 1"},
        {0, 0, ""},
        {1, 1000, "cmd 2|cmd 3|cmd 1"},
        {2, -5, "cmd 2|cmd 1"},
        {3, 1, "cmd 3"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Texts(MediaLogger::PrintAllCommandLog(c.start, c.count)), c.expected)
            << "start " << c.start << " count " << c.count;
    }
    // Index 5 is within the ring, but only three slots are filled. Indices 1001 and -1 lie outside
    // it. Counts may reach 1000 in either direction, and INT32_MIN is included because its
    // positive counterpart does not fit into an int.
    const std::pair<std::pair<int, int>, const char *> refusals[] = {
        {{5, 1}, "wrong index"},    {{1001, 1}, "illegal index"}, {{-1, 1}, "illegal index"},
        {{0, 1001}, "no logger"},   {{0, -1001}, "no logger"},    {{0, INT32_MIN}, "no logger"},
    };
    for (const auto &r : refusals) {
        EXPECT_EQ(MediaLogger::PrintAllCommandLog(r.first.first, r.first.second), r.second)
            << "start " << r.first.first << " count " << r.first.second;
    }
}

TEST_F(MediaLoggerTest, RingWrapsAfter1000LinesAndSequenceNumbersStartAgain)
{
    SaveCommands(1003);
    // Slots 0..2 hold lines 1001..1003, numbered 0001..0003 again.
    std::string newest = MediaLogger::PrintAllCommandLog(0, -3);
    EXPECT_EQ(Texts(newest), "cmd 1003|cmd 1002|cmd 1001");
    EXPECT_EQ(newest.substr(0, 6), "[0003]");
    EXPECT_EQ(Texts(MediaLogger::PrintAllCommandLog(1, 1)), "cmd 1001");
    // Slot 3 still holds line 4; a forward walk of all 1000 ends with the anchor.
    EXPECT_EQ(Texts(MediaLogger::PrintAllCommandLog(4, 1)), "cmd 4");
    std::string all = MediaLogger::PrintAllCommandLog(0, 1000);
    EXPECT_EQ(Texts(all).substr(0, 6), "cmd 4|");
    EXPECT_EQ(all.substr(all.size() - 10), ">cmd 1003\n");
}

TEST_F(MediaLoggerTest, ThreadsSavingAtOnceLoseNoLine)
{
    std::vector<std::thread> threads;
    // Four threads with 100 lines each stay well below the 1000 slots, so a missing line can't be
    // explained by the ring wrapping.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] { SaveCommands(100); });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    std::string all = MediaLogger::PrintAllCommandLog(0, -1000);
    size_t lines = 0;
    for (char c : all) {
        lines += c == '\n' ? 1u : 0u;
    }
    EXPECT_EQ(lines, 400u);
    // The newest entry has number 400, so no two threads drew the same number. The order of the
    // texts depends on scheduling and is therefore not compared.
    EXPECT_EQ(all.substr(0, 6), "[0400]");
}

} // namespace
