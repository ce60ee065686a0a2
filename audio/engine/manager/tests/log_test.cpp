// The engine's log lines as the registered logger receives them: categories, the level tables,
// the switches, the rate limit, base names, the 1023-character cut, the undecorated trace, the
// debug-command record and the slave log record.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "aud_clock.h"
#include "audm_log.h"
#include "engine_test_env.h"
#include "vyra_os_thread.h"

namespace {

using audtest::LogLine;

class EngineLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_.Install();
        log_.Clear();
        // The switches outlive a test, and some tests below change them, so each test starts with
        // all of them at 1, where plain and rate-limited lines are both written.
        for (uint32_t i = 0; i < AUDM_LOG_LEVEL_NUM; ++i) {
            AudmSetTraceSwitch(i, 1);
            AudsSetTraceSwitch(i, 1);
        }
    }
    std::vector<LogLine> Lines() { return log_.Lines(); }
    // One logger for the program: the engine keeps the last one registered.
    static audtest::CapturingLogger &Logger()
    {
        // Never deleted: the engine keeps the registered logger after a fixture is gone, so the
        // object has to live until the process ends.
        static audtest::CapturingLogger *logger = new audtest::CapturingLogger;
        return *logger;
    }
    audtest::CapturingLogger &log_ = Logger();
};

TEST_F(EngineLog, TraceLevelsAndPrefix)
{
    struct Row {
        uint32_t index;
        bool written;
        uint32_t level;
    };
    // Indexes 0, 1 and 2 become logger levels 1, 2 and 3; higher indexes write nothing, even
    // though SetUp turned on every switch.
    const Row rows[] = {{0, true, 1}, {1, true, 2}, {2, true, 3}, {3, false, 0}, {7, false, 0}};
    for (const Row &r : rows) {
        log_.Clear();
        AudmLog(r.index, "/a/b/audm_ctrl.c", 42, "value %d", 5);
        // The base name is cut at a backslash as well as at a slash.
        AudsLog(r.index, "C:\\src\\auds_ctrl.c", 7, "%s", "text");
        std::vector<LogLine> lines = Lines();
        if (!r.written) {
            EXPECT_TRUE(lines.empty()) << "index " << r.index;
            continue;
        }
        ASSERT_EQ(lines.size(), 2u) << "index " << r.index;
        EXPECT_EQ(lines[0].category, "IAE_DEBUG_TRACE");
        EXPECT_EQ(lines[0].level, r.level);
        EXPECT_EQ(lines[0].text, "[audm_ctrl.c:42][Audm]value 5");
        EXPECT_EQ(lines[1].level, r.level);
        EXPECT_EQ(lines[1].text, "[auds_ctrl.c:7][Auds]text");
    }
    // A missing module, file or format each drops the line. The empty argument list is enough
    // because the format has no conversions.
    va_list none{};
    log_.Clear();
    IAETracePrintf(nullptr, 0, "f.c", 1, "x", none);
    IAETracePrintf("M", 0, nullptr, 1, "x", none);
    IAETracePrintf("M", 0, "f.c", 1, nullptr, none);
    EXPECT_TRUE(Lines().empty());
}

// A switch of 2 stops the plain line but lets the rate-limited one through, while 0 stops both.
// One line out of the four calls is therefore expected.
TEST_F(EngineLog, PlainLineNeedsSwitchExactlyOneRateLimitedNonZero)
{
    AudmSetTraceSwitch(2, 2);
    AudsSetTraceSwitch(0, 0);
    // The period comes first and the counters start at zero. Each call site has its own record, so
    // one does not use up another's turn.
    AudPeriodLogRecord rec{10, 0, 0, 0};
    AudPeriodLogRecord recAuds{10, 0, 0, 0};
    AudmLog(2, "f.c", 1, "plain");
    AudmPeriodLog(&rec, 2, "f.c", 2, "limited");
    AudsLog(0, "f.c", 3, "plain off");
    AudsPeriodLog(&recAuds, 0, "f.c", 4, "limited off");
    std::vector<LogLine> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "[f.c:2][Audm]limited");
    // Turning off index 3 must not affect index 0, whose line still appears.
    AudmSetTraceSwitch(3, 0);
    log_.Clear();
    AudmLog(0, "f.c", 1, "index 3 is ignored");
    EXPECT_EQ(Lines().size(), 1u);
}

TEST_F(EngineLog, RateLimitFirstThenEveryPeriodth)
{
    struct Row {
        int32_t period;
        std::vector<uint32_t> written; /* call numbers, from 1 */
    };
    // Period 10 writes calls 1, 11 and 21 out of 25. Zero and negative periods write only the
    // first call, so they must never be used as a divisor; period 1 writes them all.
    const Row rows[] = {{10, {1, 11, 21}}, {0, {1}}, {-3, {1}}, {1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                                                16, 17, 18, 19, 20, 21, 22, 23, 24, 25}}};
    for (const Row &r : rows) {
        log_.Clear();
        AudPeriodLogRecord rec{r.period, 0, 0, 0};
        for (uint32_t call = 1; call <= 25; ++call) {
            AudsPeriodLog(&rec, 1, "p.c", call, "call %u", call);
        }
        std::vector<uint32_t> got;
        for (const LogLine &l : Lines()) {
            // The call number is read from the text after "call ", five characters on, so the line
            // number in the prefix is not mistaken for it.
            got.push_back(static_cast<uint32_t>(std::stoul(l.text.substr(l.text.find("call ") + 5))));
        }
        EXPECT_EQ(got, r.written) << "period " << r.period;
        EXPECT_EQ(rec.total, 25u);
        // This reads 1 for every period, even where three or 25 lines were written, so it is no
        // count of lines.
        EXPECT_EQ(rec.printed, 1u);
    }
    va_list none{};
    // Nothing is compared here: the call only has to return when it is given no record.
    IAEPeriodTrace("M", 0, "f.c", 1, "x", none, nullptr);
}

TEST_F(EngineLog, DebugLogLevelsAndPrefix)
{
    struct Row {
        uint32_t level;
        uint32_t expected;
    };
    // Levels 1 to 3 are turned round, as 4 minus the level: 1 becomes 3 and 3 becomes 1. Values
    // outside that range, such as 0, become 4.
    const Row rows[] = {{1, 3}, {2, 2}, {3, 1}, {0, 4}, {4, 4}};
    for (const Row &r : rows) {
        log_.Clear();
        IAEDebugLog(r.level, "dir/iae_api.c", 9, "n=%d", 3);
        std::vector<LogLine> lines = Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].category, "IAE_DEBUG_LOG");
        EXPECT_EQ(lines[0].level, r.expected) << "level " << r.level;
        // Both ids are taken at run time and in the logging thread, since the line carries the ids
        // of its caller.
        std::string prefix = "[iae_api.c:9][" + std::to_string(getpid()) + ":" + std::to_string(OsGetPId()) + "]";
        EXPECT_EQ(lines[0].text, prefix + "n=3");
    }
    log_.Clear();
    IAEDebugLog(1, "", 9, "bare");
    // A null file name drops the whole line, so only "bare" from the call above is left.
    IAEDebugLog(1, nullptr, 9, "dropped");
    std::vector<LogLine> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "bare");
}

TEST_F(EngineLog, LinesAreCutAt1023AndTheUndecoratedTraceAt511)
{
    std::string big(3000, 'x');
    AudmLog(0, "f.c", 1, "%s", big.c_str());
    IAEDebugLog(1, "f.c", 1, "%s", big.c_str());
    IAEDebugTrace("%s", big.c_str());
    IAEDebugTrace("queue %d", 9);
    std::vector<LogLine> lines = Lines();
    ASSERT_EQ(lines.size(), 4u);
    // The limit includes the prefix: "[f.c:1][Audm]" takes 13 characters, which leaves 1010 of the
    // 3000.
    EXPECT_EQ(lines[0].text.size(), 1023u);
    EXPECT_EQ(lines[0].text.rfind("[f.c:1][Audm]xxx", 0), 0u);
    EXPECT_EQ(lines[1].text.size(), 1023u);
    EXPECT_EQ(lines[2].category, "IAE_DEBUG_TRACE");
    EXPECT_EQ(lines[2].level, 3u);
    // The undecorated trace has its own, smaller limit and no prefix, so all 511 characters come
    // from the text.
    EXPECT_EQ(lines[2].text, std::string(511, 'x'));
    EXPECT_EQ(lines[3].text, "queue 9");
    // A 2000-character directory is longer than a whole line, yet the message must still come out,
    // since only the base name is used.
    std::string longName(2000, 'd');
    log_.Clear();
    AudmLog(0, (longName + "/f.c").c_str(), 5, "long path");
    ASSERT_EQ(Lines().size(), 1u);
}

TEST_F(EngineLog, OperationLogAndDebugCommandRecord)
{
    IAEOperLog(3, "x/op.c", 4, "ran %s", "cmd");
    std::vector<LogLine> lines = Lines();
    // One call writes two lines: the operation log gets the bare text and the debug log the same
    // text behind its prefix.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].category, "IAE_OPER_LOG");
    EXPECT_EQ(lines[0].level, 1u);
    EXPECT_EQ(lines[0].text, "ran cmd");
    EXPECT_EQ(lines[1].category, "IAE_DEBUG_LOG");
    EXPECT_EQ(lines[1].level, 1u);
    EXPECT_NE(lines[1].text.find("[op.c:4]"), std::string::npos);
    EXPECT_EQ(lines[1].text.substr(lines[1].text.size() - 7), "ran cmd");

    std::vector<std::string> args;
    std::vector<char *> argv;
    for (int i = 0; i < 25; ++i) {
        args.push_back("a" + std::to_string(i));
    }
    // The pointers are collected only after all strings are in place, because a growing vector
    // moves its strings and would leave earlier pointers dangling.
    for (std::string &a : args) {
        argv.push_back(&a[0]);
    }
    struct Row {
        int32_t result;
        int32_t argc;
        bool nullArgv;
        const char *text; /* null: nothing */
        uint32_t level;
    };
    std::string twentyOne = "SSH COMMAND  success: GetSwhInfo";
    // Of the 25 arguments only a0 to a20 are expected in the record; the others are dropped
    // without a mark.
    for (int i = 0; i < 21; ++i) {
        twentyOne += " a" + std::to_string(i);
    }
    // Success is logged at level 3 and failure at 1. A null argument array is accepted even with a
    // count of 5, giving the command alone, and result 1234 writes nothing at all.
    const Row rows[] = {
        {0, 2, false, "SSH COMMAND  success: setvol a0 a1", 3},
        {-1, 1, false, "SSH COMMAND  failed: setvol a0", 1},
        {0, 5, true, "SSH COMMAND  success: setvol", 3},
        {1234, 2, false, nullptr, 0},
    };
    for (const Row &r : rows) {
        log_.Clear();
        AudmLogSshCmd("setvol", r.argc, r.nullArgv ? nullptr : argv.data(), r.result);
        std::vector<LogLine> got = log_.Matching("SSH COMMAND");
        if (r.text == nullptr) {
            EXPECT_TRUE(Lines().empty()) << "result 1234 is not recorded";
            continue;
        }
        ASSERT_GE(got.size(), 1u);
        EXPECT_EQ(got[0].category, "IAE_OPER_LOG");
        EXPECT_EQ(got[0].text, r.text);
        EXPECT_EQ(got[0].level, r.level);
    }
    log_.Clear();
    AudmLogSshCmd("GetSwhInfo", 25, argv.data(), 0);
    ASSERT_GE(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0].text, twentyOne) << "at most 21 arguments";
    log_.Clear();
    AudmLogSshCmd(nullptr, 0, nullptr, 0);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(EngineLog, ErrorCodeLogCallsTheHookAndLogsTheMessage)
{
    // The hook's own result is -1, yet AudmErrCodeLog still writes its message. The code does not
    // appear in the text, and code 5 is logged in the same way as 10501.
    EXPECT_EQ(IAEErrCodeHook(10501), -1);
    AudmErrCodeLog(10501, "dyn.c", 3, "load %s failed %d", "libvyra_codec_g711.so", 2);
    AudmErrCodeLog(5, "dyn.c", 4, "plain code");
    std::vector<LogLine> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, 1u);
    EXPECT_EQ(lines[0].text, "[dyn.c:3][Audm]load libvyra_codec_g711.so failed 2");
    EXPECT_EQ(lines[1].text, "[dyn.c:4][Audm]plain code");
}

TEST_F(EngineLog, WithoutLoggerNothingIsCalled)
{
    // The 7 comes back from the capturing logger, which shows that the engine passes the logger's
    // result on; with no logger the result is 0.
    EXPECT_EQ(IAEOnLog("IAE_DEBUG_LOG", 3, "x"), 7) << "the logger's own result";
    (void)IAESetLogger(nullptr, nullptr);
    log_.Clear();
    EXPECT_EQ(IAEOnLog("IAE_DEBUG_LOG", 3, "x"), 0);
    AudmLog(0, "f.c", 1, "nowhere");
    // Registration logs its line before the new logger takes over, so this one is lost. The second
    // Install below finds a logger already registered, which then receives exactly one. Installing
    // here also restores logging after the null registration.
    log_.Install();
    EXPECT_TRUE(log_.Matching("IAESetLogger enter").empty()) << "a registration's line goes to the logger before it";
    EXPECT_TRUE(log_.Matching("nowhere").empty());
    log_.Install();
    EXPECT_EQ(log_.Matching("IAESetLogger enter").size(), 1u);
}

// AudsSlaveLogFill takes a va_list, so this wrapper lets the test pass ordinary arguments. The
// list is ended before the result is returned.
uint32_t Fill(AudSlaveLogRecord *rec, uint32_t cpu, int32_t level, const char *file, uint32_t line, const char *fmt,
              ...)
{
    va_list args;
    va_start(args, fmt);
    uint32_t ret = AudsSlaveLogFill(rec, cpu, level, file, line, fmt, args);
    va_end(args);
    return ret;
}

TEST(SlaveLog, RecordOf1104Bytes)
{
    AudSlaveLogRecord rec;
    // Non-zero filler makes the later checks for closing zeros meaningful; on a record that was
    // already zero they would prove nothing.
    std::memset(&rec, 0xAB, sizeof(rec));
    ASSERT_EQ(Fill(&rec, 0x12, 3, "src\\auds_ctrl.c", 77, "state %d", 4), 0u);
    EXPECT_EQ(rec.level, 3);
    EXPECT_EQ(rec.line, 77);
    EXPECT_STREQ(rec.file, "auds_ctrl.c");
    EXPECT_EQ(rec.file[71], '\0') << "the record is zeroed first";
    // The CPU id is printed in decimal, so 0x12 appears as 18.
    EXPECT_STREQ(rec.text, "[cpu:18]state 4");
    EXPECT_EQ(rec.text[1023], '\0');
    // The name field has 72 bytes, so 71 characters and the closing zero just fit. At 72 the fill
    // returns 1 instead of cutting the name, whereas an overlong text is cut to 1023.
    std::string name71(71, 'n');
    std::string name72(72, 'n');
    EXPECT_EQ(Fill(&rec, 1, 1, name71.c_str(), 1, "x"), 0u);
    EXPECT_EQ(Fill(&rec, 1, 1, name72.c_str(), 1, "x"), 1u) << "a longer base name drops the line";
    std::string big(2000, 'y');
    ASSERT_EQ(Fill(&rec, 1, 1, "f.c", 1, "%s", big.c_str()), 0u);
    EXPECT_EQ(std::strlen(rec.text), 1023u);
}

uint64_t FakeNow(void *context) { return *static_cast<uint64_t *>(context); }
// Sleeping only moves the shared counter forward, so the wait takes no real time and the next
// reading includes it.
void FakeSleep(void *context, uint32_t ms) { *static_cast<uint64_t *>(context) += ms; }

TEST(EngineClock, ASeamRunsLongWaitsAtOnce)
{
    uint64_t now = 5000;
    AudClockOps ops{FakeNow, FakeSleep, &now};
    AudClockSetSeam(&ops);
    EXPECT_EQ(AudClockNowMs(), 5000u);
    // 5000 plus 300000 gives the 305000 expected next, with no real delay.
    AudClockSleepMs(300000);
    EXPECT_EQ(AudClockNowMs(), 305000u) << "a 300 s wait passes on the test's clock";
    // The seam points at local variables, so it has to be removed before the test returns.
    AudClockSetSeam(nullptr);
    uint64_t a = AudClockNowMs();
    AudClockSleepMs(1);
    EXPECT_GE(AudClockNowMs(), a) << "the real clock never goes back";
}

}  // namespace
