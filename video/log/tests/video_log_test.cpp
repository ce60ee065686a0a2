// The video trace library: level filter, line and time texts, the trace command, the dot
// counters, the private logs through the real log client, and the debug-shell client loaded
// by name (a stand-in library exporting the nine names).
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "fake_log_service.h"
#include "video_log_internal.h"
#include "vyra_os_file.h"
#include "vyra_test_line_log.h"
#include "vyra_video_log.h"
#include "vyra_test_paths.h"

namespace {

// These tests drive the library from outside and compare what arrives at its exits. Trace lines
// and shell replies come back through the capture library into CaptureSink, log records through
// LogTap, and both end in the line logs declared here, which the fixture empties before each of
// its tests. The level, the function table and the private log ids are process-wide, so tests that
// change them put them back. Private log creation runs against the fake log service, whose reply
// is set before each creation.
vyra::test::LineLog g_traced;   // lines handed to the shell's trace function
vyra::test::LineLog g_sent;     // replies handed to the shell's send function
vyra::test::LineLog g_logLines; // log records of the library

void CaptureSink(const char *kind, const char *text)
{
    // Only traces and replies are kept; the "init", "register" and "switch" calls are ignored.
    if (std::strcmp(kind, "trace") == 0) {
        g_traced.Add(text);
    } else if (std::strcmp(kind, "send") == 0) {
        g_sent.Add(text);
    }
}

// The first argument is dropped, so the tests check the text of a record but not that argument.
void LogTap(uint32_t, const char *text)
{
    g_logLines.Add(text);
}

// Loads the stand-in shell client once for the program and routes it to the sinks above.
void LoadCapture()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The name has to be set before the load, which reads it once.
        VideoLogSeamSetSshLibrary(SSH_CAPTURE_LIBRARY);
        VyraVideoLogInitSshFuns();
        // Opens the file the table was just filled from. The test relies on getting the same
        // loaded copy, so that the sink is set in the very library whose functions the table
        // calls.
        void *lib = OsDLibraryOpen(SSH_CAPTURE_LIBRARY);
        // A fatal assertion leaves only this lambda, not the test that called LoadCapture.
        ASSERT_NE(lib, nullptr);
        auto set = reinterpret_cast<void (*)(void (*)(const char *, const char *))>(
            OsDLibrarySym(lib, "SshCaptureSetSink"));
        ASSERT_NE(set, nullptr);
        set(CaptureSink);
    });
}

class VideoLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loading comes first and the line logs are cleared last, so nothing recorded during
        // set-up counts towards a test.
        LoadCapture();
        VideoLogSeamSetLogTap(LogTap);
        g_traced.Clear();
        g_sent.Clear();
        g_logLines.Clear();
        (void)JBXV_SetVideoTracLevel(0);
    }
    void TearDown() override
    {
        VideoLogSeamSetLogTap(nullptr);
        (void)JBXV_SetVideoTracLevel(0);
    }
};

TEST_F(VideoLogTest, LevelFilterAdmitsLinesAtOrBelowTheCurrentLevelAndAlwaysLevelFive)
{
    struct Row {
        uint32_t current;
        uint32_t line;
        bool written;
    };
    // The last two rows pass the level comparison with current level 9 and are stopped only by the
    // range check on the line's own level. The rows {3, 3} and {3, 4} mark the border of the
    // filter.
    const Row rows[] = {
        {0, 5, true},  {0, 1, false}, {3, 1, true},  {3, 2, true},  {3, 3, true}, {3, 4, false},
        {3, 5, true},  {4, 4, true},  {1, 2, false}, {9, 0, false}, {9, 6, false},
    };
    for (const Row &r : rows) {
        g_traced.Clear();
        JBXV_Trace(r.current, r.line, "JBXV", "Func", 7, "value %d", 42);
        EXPECT_EQ(g_traced.Lines().size(), r.written ? 1u : 0u) << "current " << r.current << " line " << r.line;
    }
}

TEST_F(VideoLogTest, LineCarriesLevelWordModuleFunctionLineAndTheThreadId)
{
    const char *const words[] = {"Error", "Warn", "Info", "Debug", "Any"};
    for (uint32_t level = 1; level <= 5; ++level) {
        g_traced.Clear();
        JBXV_Trace(5, level, "JBXV", "SomeFunc", 123, "hello %s", "world");
        std::vector<std::string> lines = g_traced.Lines();
        ASSERT_EQ(lines.size(), 1u);
        // The id is padded to width five as in the library, so a short id brings its leading
        // blanks into the pattern as literal characters.
        char tid[16];
        (void)snprintf(tid, sizeof tid, "%5u", static_cast<unsigned>(syscall(SYS_gettid)));
        const std::regex shape(std::string("\\[") + tid +
                               " \\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] " + words[level - 1] +
                               ": <JBXV><SomeFunc><123>: hello world");
        // The whole line has to match, so extra text before or after it would fail as well.
        EXPECT_TRUE(std::regex_match(lines[0], shape)) << lines[0];
    }
}

TEST_F(VideoLogTest, MessagesOf255CharactersPassAndLongerOnesOrEmptyOnesAreDropped)
{
    struct Row {
        size_t length;
        bool written;
    };
    // 255 characters plus the terminator fill the 256-byte message buffer exactly, so 255 and 256
    // lie on either side of the limit. Length 0 formats without error and is dropped by the
    // separate test for empty messages.
    for (const Row &r : {Row{255, true}, Row{256, false}, Row{1000, false}, Row{0, false}, Row{1, true}}) {
        g_traced.Clear();
        const std::string message(r.length, 'm');
        JBXV_Trace(0, 5, "JBXV", "F", 1, "%s", message.c_str());
        std::vector<std::string> lines = g_traced.Lines();
        ASSERT_EQ(lines.size(), r.written ? 1u : 0u) << r.length;
        if (r.written) {
            EXPECT_EQ(lines[0].substr(lines[0].size() - r.length), message);
        }
    }
}

TEST_F(VideoLogTest, LinesFromOtherThreadsCarryTheirOwnThreadId)
{
    unsigned other = 0;
    std::thread t([&other] {
        other = static_cast<unsigned>(syscall(SYS_gettid));
        JBXV_Trace(0, 5, "JBXV", "F", 1, "from a thread");
    });
    // Joining first makes both the thread's id and its line complete before they are read.
    t.join();
    std::vector<std::string> lines = g_traced.Lines();
    ASSERT_EQ(lines.size(), 1u);
    char prefix[16];
    (void)snprintf(prefix, sizeof prefix, "[%5u ", other);
    // Searching backwards from position 0 can match only at the start of the line, so a result of
    // 0 means the line begins with the prefix.
    EXPECT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
}

TEST_F(VideoLogTest, TraceCommandSetsLevelsRepliesAndLogs)
{
    struct Row {
        std::vector<std::string> words;
        uint32_t level; // level afterwards (starting from 2)
        const char *reply;
        const char *log;
    };
    const char *example = "example:\njbxv trace error|warning|info|debug|all|off\n";
    // Each row starts at level 2, so 2 after an unknown word, two words or none shows that the
    // level was left alone. "WARNING" also ends at 2, and there only the reply and the log text
    // prove that the word was accepted.
    const Row rows[] = {
        {{"Debug"}, 4, "jbxv debug trace on\n", "Command executed successfully: jbxv trace debug"},
        {{"error"}, 1, "jbxv error trace on\n", "Command executed successfully: jbxv trace error"},
        {{"WARNING"}, 2, "jbxv warning trace on\n", "Command executed successfully: jbxv trace warning"},
        {{"info"}, 3, "jbxv info trace on\n", "Command executed successfully: jbxv trace info"},
        {{"all"}, 3, "jbxv all trace on\n", "Command executed successfully: jbxv trace all"},
        {{"oFf"}, 0, "jbxv trace off\n", "Command executed successfully: jbxv trace off"},
        {{"verbose"}, 2, example, "Command executed failed: jbxv trace"},
        {{"info", "debug"}, 2, example, "Command executed failed: jbxv trace"},
        {{}, 2, example, "Command executed failed: jbxv trace"},
    };
    for (const Row &r : rows) {
        (void)JBXV_SetVideoTracLevel(2);
        g_sent.Clear();
        g_logLines.Clear();
        // The command takes writable char pointers while the row is const. They are taken once the
        // copy is complete, so no later growth of the vector can move the strings.
        std::vector<std::string> copy = r.words;
        std::vector<char *> argv;
        for (std::string &w : copy) {
            argv.push_back(&w[0]);
        }
        // Keeps the list non-empty for the row without words. The data pointer of an empty vector
        // may be null, and the command would then return 1 instead of sending the example.
        argv.push_back(nullptr);
        EXPECT_EQ(JBXVSetTraceLevel(static_cast<uint32_t>(r.words.size()), argv.data(), 1, 2), 0);
        EXPECT_EQ(JBXV_GetVideoTracLevel(), r.level);
        EXPECT_EQ(g_sent.Lines(), std::vector<std::string>{r.reply});
        EXPECT_TRUE(g_logLines.HasLine(r.log)) << r.log;
    }
    g_logLines.Clear();
    // A null list is the one case that returns 1, even though the count claims one word.
    EXPECT_EQ(JBXVSetTraceLevel(1, nullptr, 1, 2), 1);
    EXPECT_TRUE(g_logLines.HasLine("Command executed failed: jbxv trace"));
}

TEST_F(VideoLogTest, DotCountersAreLoggedFivePerLineWithoutTheRemainder)
{
    // Twelve counters make two full lines and a remainder of two, so the values 110 and 111 must
    // not appear below.
    uint32_t counters[12];
    for (uint32_t i = 0; i < 12; ++i) {
        counters[i] = 100 + i;
    }
    VyraVideoPrintfDot(counters, 12);
    const std::vector<std::string> expected = {
        "print Dot begin! bufferlen[12]",
        "t[  0]=     100 t[  1]=     101 t[  2]=     102 t[  3]=     103 t[  4]=     104",
        "t[  5]=     105 t[  6]=     106 t[  7]=     107 t[  8]=     108 t[  9]=     109",
        "print Dot end!",
    };
    EXPECT_EQ(g_logLines.Lines(), expected);
    g_logLines.Clear();
    // A null array with a count and a valid array with count 0 take the same error path, hence two
    // records.
    VyraVideoPrintfDot(nullptr, 3);
    VyraVideoPrintfDot(counters, 0);
    EXPECT_EQ(g_logLines.Count("ulSwhvtest is null!"), 2u);
}

TEST_F(VideoLogTest, TimeTextsHaveTheirShapeAndAreEmptyWhenTheyDoNotFit)
{
    char buf[64];
    JBXV_GetLogTime(buf, sizeof buf);
    EXPECT_TRUE(std::regex_match(buf, std::regex("\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d"))) << buf;
    JBXV_GetLogTime(buf, 18); // 18 characters need 19 bytes
    EXPECT_STREQ(buf, "");
    // The thread id may fit in ten bytes but the time after it does not, and the id must then be
    // gone too.
    JBXV_GetLogTimeAndTid(buf, 10);
    EXPECT_STREQ(buf, "");
    JBXV_GetLogTimeAndTid(buf, sizeof buf);
    // Five characters of id, a blank and 18 of time make 24; an id of more than five digits makes
    // the text longer, so this is a lower bound.
    EXPECT_GE(std::strlen(buf), 24u);
}

TEST_F(VideoLogTest, PrintWritesOneConsoleLineWithItsFixedFunctionAndLine)
{
    ::testing::internal::CaptureStdout();
    JBXV_Print("JBXV", "n=%d", 5);
    // One character too long for the message buffer, so it prints nothing; the match over the
    // complete output below fails if a second line shows up.
    JBXV_Print("JBXV", "%s", std::string(256, 'x').c_str());
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::regex_match(out, std::regex("\\[ *\\d+ [-0-9: .]+\\] <JBXV><JBXV_Print><422>: n=5\n"))) << out;
}

TEST_F(VideoLogTest, WrappersCallTheLoadedShellFunctions)
{
    // 7 comes from the capture library; an empty slot would have given 0.
    EXPECT_EQ(VyraVideoLogSshInit("video", 0), 7);
    VyraVideoLogSshSend(1, 2, "abc", 3);
    // A negative length has to be stopped in the wrapper, so "neg" never reaches the sink.
    VyraVideoLogSshSend(1, 2, "neg", -1);
    EXPECT_EQ(g_sent.Lines(), std::vector<std::string>{"abc"});
    EXPECT_EQ(*VyraVideoLogGetClientSocket(), -1);
    EXPECT_NE(g_sshFuns.getVersion, nullptr);
}

// Runs without the fixture and therefore sets and removes the log tap itself. It replaces the
// shared function table with an empty one, whatever had been loaded before, and calls wrappers on
// it.
TEST(VideoLogShell, MissingClientLibraryIsLoggedAndWrappersReturnZero)
{
    VideoLogSeamSetLogTap(LogTap);
    g_logLines.Clear();
    VideoLogSeamSetSshLibrary("/nonexistent/libvyra_om_ssh_client.so");
    VyraVideoLogInitSshFuns();
    // Restores only the name for later loads; the table stays empty for the checks that follow.
    VideoLogSeamSetSshLibrary(nullptr);
    EXPECT_EQ(g_logLines.Count("Loading SSH failed, "), 1u);
    EXPECT_EQ(VyraVideoLogSshInit("video", 0), 0);
    EXPECT_EQ(VyraVideoLogSshTraceSwitch(1, 1), 0);
    EXPECT_EQ(VyraVideoLogSshRegisterCmd(nullptr, nullptr, 0, 0), 0);
    // Neither this call nor the trace below returns anything to check; the point is that they come
    // back without calling through a null slot.
    VyraVideoLogSshSend(1, 2, "x", 1);
    JBXV_Trace(0, 5, "JBXV", "F", 1, "nowhere");
    EXPECT_EQ(g_sshFuns.tracePrintf, nullptr);
    VideoLogSeamSetLogTap(nullptr);
    // Put the stand-in back for the other tests of this program.
    VideoLogSeamSetSshLibrary(SSH_CAPTURE_LIBRARY);
    // LoadCapture does its work only once per program, so a fixture test running after this one
    // would otherwise find the empty table.
    VyraVideoLogInitSshFuns();
}

class VideoPrivateLogTest : public logtest::LogClientTest {
protected:
    void SetUp() override
    {
        logtest::LogClientTest::SetUp();
        // Ids left over from another test would break the checks for the default id 0, and would
        // make the trace command write a second record. They are therefore reset both before and
        // after each test.
        VideoLogSeamResetPrivateLogs();
    }
    void TearDown() override
    {
        VideoLogSeamResetPrivateLogs();
        logtest::LogClientTest::TearDown();
    }
};

std::vector<uint8_t> IdReply(uint16_t id)
{
    // Low byte first: 300 is 0x012C and becomes 2C 01.
    return std::vector<uint8_t>{static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
}

TEST_F(VideoPrivateLogTest, PrivateLogsAreCreatedThroughTheLogClientAndKeepTheirIds)
{
    EXPECT_EQ(VyraVideoGetPrivateLogId(0), 0u);
    EXPECT_EQ(VyraVideoGetPrivateLogId(1), 0u);
    // The service's answer decides the id, so it is replaced before the second creation to give
    // the two logs different ids.
    logtest::SetReply(PLOG_MSG_CREATE_LOG, IdReply(300));
    EXPECT_EQ(VyraVideoPrivateLogInit("Video.log", 0), 0u);
    logtest::SetReply(PLOG_MSG_CREATE_LOG, IdReply(301));
    EXPECT_EQ(VyraVideoPrivateLogInit("VideoDot.log", 1), 0u);
    EXPECT_EQ(VyraVideoGetPrivateLogId(0), 300u);
    EXPECT_EQ(VyraVideoGetPrivateLogId(1), 301u);
    EXPECT_EQ(VyraVideoGetPrivateLogId(2), 0u);
    // The largest possible number checks that the bound is tested before the table is indexed.
    EXPECT_EQ(VyraVideoGetPrivateLogId(0xFFFFFFFFu), 0u);

    std::vector<logtest::Received> created = logtest::Messages(PLOG_MSG_CREATE_LOG);
    ASSERT_EQ(created.size(), 2u);
    const char *const names[] = {"Video.log", "VideoDot.log"};
    for (size_t i = 0; i < 2; ++i) {
        // The request carries the whole structure as raw bytes, so its size is checked before it
        // is copied back into a config.
        ASSERT_EQ(created[i].data.size(), sizeof(CreateLogConfig));
        CreateLogConfig config;
        std::memcpy(&config, created[i].data.data(), sizeof config);
        EXPECT_EQ(config.maxSize, 512u);
        EXPECT_EQ(config.fileNum, 6u);
        EXPECT_EQ(config.fileSize, 0x600000u);
        EXPECT_STREQ(config.name, names[i]);
    }
}

TEST_F(VideoPrivateLogTest, RefusedOrUnfitCreationsReturnOneAndKeepTheDefaultId)
{
    logtest::SetReply(PLOG_MSG_CREATE_LOG, std::nullopt); // no answer: the client reports a failure
    ::testing::internal::CaptureStdout();
    // The null name and the 39-character name are refused before the client is asked, so the reply
    // set above plays no part in them.
    EXPECT_EQ(VyraVideoPrivateLogInit(nullptr, 0), 1u);
    EXPECT_EQ(VyraVideoPrivateLogInit("AVeryLongVideoLogNameThatDoesNotFit.log", 0), 1u);
    // This time the service answers, but without the two bytes of an id, and that must count as a
    // failure too.
    logtest::SetReply(PLOG_MSG_CREATE_LOG, std::vector<uint8_t>{});
    EXPECT_EQ(VyraVideoPrivateLogInit("Video.log", 0), 1u);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("private log memcpy_s fail"), std::string::npos) << out;
    EXPECT_NE(out.find("init private log fail, ret = "), std::string::npos) << out;
    EXPECT_EQ(VyraVideoGetPrivateLogId(0), 0u);
}

TEST_F(VideoPrivateLogTest, LogClientStartReportsTheClientResult)
{
    // The stand-in environment started the client already; a second start is the client's to judge.
    ::testing::internal::CaptureStdout();
    // The wrapper turns any client error into 1; the client's own code is visible only in the
    // printed text.
    EXPECT_EQ(JbxvLogInit(""), 1u);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("video log init fail, ret = 0x"), std::string::npos) << out;
}

} // namespace
