/* Timer manager: when timers fire, what their callbacks receive, and the limits of
 * creation and deletion. */
#include <gtest/gtest.h>

#include <sstream>

#include "manager_fixture.h"

using namespace timer_test;

namespace {

// Runs the timer manager's ticks by hand and compares what the callbacks recorded with the tick
// each timer was due on. Timers are made through the fixture's Create, or through OsTmrCreate
// directly where the caller's own record or a refusal matters; Tick then moves time on, and the
// tests read counts, trace lines and the manager's state. Expected ticks are counted from the
// current time read just before a creation, so the absolute tick does not matter. Time stands
// still once a tick finds no timer, so a test that needs it to run on must keep one registered.
struct FireCase {
    uint32_t offset;     /* ticks run before the timer is made, to vary wheel alignment */
    uint32_t interval;
};

/* True when a line of the report starts with these columns. */
bool HasRow(const std::string &text, const std::vector<std::string> &columns) {
    // Splits on white space, so padding between columns and a trailing carriage return do not
    // count. Only as many words as there are wanted columns are read: further columns are ignored,
    // while a line with fewer words never matches.
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> got;
        std::string w;
        while (got.size() < columns.size() && words >> w) {
            got.push_back(w);
        }
        if (got == columns) {
            return true;
        }
    }
    return false;
}

class FireTickTest : public ManagerTest, public ::testing::WithParamInterface<FireCase> {};

/* A one-shot timer fires exactly on tick c + p, once, whichever wheel level it starts in
 * and however the levels are aligned when it is made. */
TEST_P(FireTickTest, OneShotFiresExactlyOnceAtCreationPlusInterval) {
    const FireCase &fc = GetParam();
    Recorder keepAlive;
    // Without this far-off timer the offset ticks would find an empty manager and time would not
    // advance, so the wheel alignment would be the same in each case.
    Create(0xFFFFFFF0u, OS_TMR_TYPE_PERIOD, RecordingCallback, &keepAlive);  /* keeps the tick alive */
    Tick(fc.offset);
    Recorder rec;
    uint32_t created = vyra_timer::ManagerCurTimeForTest();
    Create(fc.interval, OS_TMR_TYPE_ONCE, RecordingCallback, &rec);
    // Three ticks more than the interval are run, so a second firing just after the first would
    // raise the count and fail the test. For interval 257 that is 260 ticks, with the firing
    // expected on created + 257.
    for (uint32_t i = 0; i < fc.interval + 3; ++i) {
        vyra_timer::ManagerTickOnce();
        if (rec.Count() == 0) {
            Settle();
        }
    }
    Settle();
    ASSERT_EQ(1u, rec.Count());
    EXPECT_EQ(created + fc.interval, rec.Ticks()[0]);
}

// The intervals lie on both sides of 256 and 16384 and go beyond 2^20, where a timer would start
// in a different wheel level. The offsets move the starting point, as with 255 ticks run before an
// interval of 300.
INSTANTIATE_TEST_SUITE_P(
    WheelLevels, FireTickTest,
    ::testing::Values(FireCase{0, 1}, FireCase{5, 2}, FireCase{0, 255}, FireCase{3, 255},
                      FireCase{0, 256}, FireCase{1, 256}, FireCase{200, 257}, FireCase{255, 300},
                      FireCase{17, 16383}, FireCase{100, 16384}, FireCase{250, 20000},
                      FireCase{7, (1u << 20) + 3}),
    [](const ::testing::TestParamInfo<FireCase> &i) {
        // Test names must be unique within the suite, so both numbers are needed: the interval 255
        // occurs with offsets 0 and 3.
        return "after" + std::to_string(i.param.offset) + "_every" + std::to_string(i.param.interval);
    });

TEST_F(ManagerTest, PeriodicTimerFiresEveryPeriodFromItsCreationTick) {
    Recorder rec;
    Tick(11);
    uint32_t c = vyra_timer::ManagerCurTimeForTest();
    Create(3, OS_TMR_TYPE_PERIOD, RecordingCallback, &rec);
    // Ten ticks reach c + 10, which takes in the third firing at c + 9 but not the fourth at c +
    // 12.
    Tick(10);
    EXPECT_EQ((std::vector<uint32_t>{c + 3, c + 6, c + 9}), rec.Ticks());
}

TEST_F(ManagerTest, CallbackRunsOnConsumerWithCallerArgumentsAndZeroedControlWords) {
    Recorder rec;
    OsTmrInfo info{};
    for (uint32_t i = 0; i < 5; ++i) {
        // Non-zero values go in, so the zeros checked in the callback's copy show that these words
        // were cleared and not merely left unset.
        info.userWords[i] = 0x2001 + i;
    }
    // The first argument carries the recorder's address, by which the firing gets back to this
    // test. It therefore takes one of the three arguments counted in paraNum.
    info.para[0] = reinterpret_cast<uintptr_t>(&rec);
    info.para[1] = 0xDEADBEEFCAFEull;
    info.para[2] = 7;
    info.paraNum = 3;
    info.interval10Ms = 1;
    info.tmrType = OS_TMR_TYPE_ONCE;
    info.callback = RecordingCallback;
    void *h = nullptr;
    ASSERT_EQ(0, OsTmrCreate(&info, &h));
    Tick();
    ASSERT_EQ(1u, rec.Count());
    const Firing &f = rec.firings[0];
    // The full name has 17 characters, and Linux holds thread names in 16 bytes with the
    // terminator, so the comparison uses the first 15.
    EXPECT_EQ(std::string("OS_TIMER_CONSUMER").substr(0, 15), f.thread) << "Linux keeps 15 characters";
    for (uint32_t w : f.args.userWords) {
        EXPECT_EQ(0u, w);
    }
    EXPECT_EQ(3u, f.args.paraNum);
    EXPECT_EQ(0xDEADBEEFCAFEull, f.args.para[1]);
    EXPECT_EQ(7u, f.args.para[2]);
    EXPECT_EQ(0u, f.args.para[3]);
    EXPECT_EQ(0u, f.args.interval10Ms);
    EXPECT_EQ(0u, f.args.tmrType);
    EXPECT_EQ(reinterpret_cast<void *>(RecordingCallback), reinterpret_cast<void *>(f.args.callback));
}

TEST_F(ManagerTest, NineArgumentsAreCutToEightInTheCallersRecordToo) {
    TraceCapture trace;
    Recorder rec;
    OsTmrInfo info{};
    for (uint32_t i = 0; i < 8; ++i) {
        info.para[i] = 100 + i;
    }
    // Must follow the loop, which writes 100 into this slot. The other slots keep 100 + i, so the
    // last argument that survives the cut, para[7], is 107.
    info.para[0] = reinterpret_cast<uintptr_t>(&rec);
    info.paraNum = 9;
    info.interval10Ms = 1;
    info.callback = RecordingCallback;
    void *h = nullptr;
    ASSERT_EQ(0, OsTmrCreate(&info, &h));
    // The cut is written back into the caller's own structure, so a caller that reuses it passes 8
    // the next time.
    EXPECT_EQ(8u, info.paraNum);
    EXPECT_EQ(1u, trace.CountContaining("WARNING****[KSOP_TmrCreateParamCheck]"));
    EXPECT_EQ(1u, trace.CountContaining("num=9 changed. "));
    Tick();
    ASSERT_EQ(1u, rec.Count());
    EXPECT_EQ(8u, rec.firings[0].args.paraNum);
    EXPECT_EQ(107u, rec.firings[0].args.para[7]);
}

TEST_F(ManagerTest, InvalidCreateArgumentsAreRefusedWithTheirTrace) {
    TraceCapture trace;
    OsTmrInfo good{};
    good.interval10Ms = 1;
    good.callback = CountingCallback;
    void *h = nullptr;
    struct Case {
        const char *name;
        OsTmrInfo info;
        bool nullInfo;
        bool nullHandle;
        const char *line;
    } cases[] = {
        {"null info", good, true, false, "<ERROR> newtime:tmrInfo or newtime:ppvTimer is NULL"},
        {"null handle", good, false, true, "<ERROR> newtime:tmrInfo or newtime:ppvTimer is NULL"},
        {"zero interval", good, false, false, "<WARN> interval10Ms is 0"},
        {"null callback", good, false, false, "<ERROR> newtime:tmrInfo callback null."},
    };
    // The cases are picked by index here, so reordering the table means changing these two lines
    // as well. Each spoils one field of an otherwise valid record, so the refusal can come from
    // that field alone.
    cases[2].info.interval10Ms = 0;
    cases[3].info.callback = nullptr;
    uint32_t before = vyra_timer::ManagerTimerCountForTest();
    for (auto &c : cases) {
        // The first two cases share a trace line, so the count is compared with its value just
        // before the call: the null handle case expects it to go from 1 to 2.
        size_t seen = trace.CountContaining(c.line);
        EXPECT_EQ(-1, OsTmrCreate(c.nullInfo ? nullptr : &c.info, c.nullHandle ? nullptr : &h)) << c.name;
        EXPECT_EQ(seen + 1, trace.CountContaining(c.line)) << c.name;
    }
    EXPECT_EQ(before, vyra_timer::ManagerTimerCountForTest());
}

TEST_F(ManagerTest, TraceLinesCarryFileLineAndLevelAndDebugIsDropped) {
    TraceCapture trace;
    std::atomic<uint32_t> n{0};
    OsTmrInfo info{};
    info.callback = CountingCallback;
    void *h = nullptr;
    ASSERT_EQ(-1, OsTmrCreate(&info, &h));
    Create(5, OS_TMR_TYPE_ONCE, CountingCallback, &n);   /* success is a DEBUG line */
    /* The tick and consumer threads may trace too (a loaded machine makes ticks late): look at
     * the lines of the two creates only. */
    std::vector<std::string> lines;
    for (const std::string &l : trace.Snapshot()) {
        EXPECT_EQ(std::string::npos, l.find("<DEBUG>")) << l;
        if (l.find("tmr_manager.cpp") != std::string::npos && l.find("interval10Ms") != std::string::npos) {
            lines.push_back(l);
        }
    }
    ASSERT_EQ(1u, lines.size());
    const std::string head = "<FILE: tmr_manager.cpp LINE:";
    const std::string tail = "> <WARN> interval10Ms is 0";
    ASSERT_EQ(0u, lines[0].find(head)) << lines[0];
    // Guarantees at least one character between head and tail, which keeps the unsigned
    // subtractions below from wrapping. What remains is the line number, which may be padded: for
    // a field of " 123", four columns wide, std::stoi skips the blank and gives 123.
    ASSERT_GT(lines[0].size(), head.size() + tail.size());
    EXPECT_EQ(lines[0].size() - tail.size(), lines[0].rfind(tail)) << lines[0];
    std::string number = lines[0].substr(head.size(), lines[0].size() - head.size() - tail.size());
    EXPECT_GE(number.size(), 4u) << "line number takes at least four columns";
    EXPECT_GT(std::stoi(number), 0);
}

TEST_F(ManagerTest, OneShotLeavesTheCountAndTheLastOneStopsThePlatformTimer) {
    std::atomic<uint32_t> n{0};
    uint32_t before = vyra_timer::ManagerTimerCountForTest();
    ASSERT_EQ(0u, before) << "a clean manager";
    Create(2, OS_TMR_TYPE_ONCE, CountingCallback, &n);
    EXPECT_EQ(1u, vyra_timer::ManagerTimerCountForTest());
    EXPECT_TRUE(vyra_timer::ManagerPlatformTimerRunningForTest());
    Tick(2);
    EXPECT_EQ(1u, n.load());
    EXPECT_EQ(0u, vyra_timer::ManagerTimerCountForTest());
    // The last timer has gone, but the platform timer is stopped only by the next tick, the one
    // that finds nothing to do. That tick does not advance the time either.
    EXPECT_TRUE(vyra_timer::ManagerPlatformTimerRunningForTest());
    uint32_t t = vyra_timer::ManagerCurTimeForTest();
    Tick(1);   /* finds no timer */
    EXPECT_FALSE(vyra_timer::ManagerPlatformTimerRunningForTest());
    EXPECT_EQ(t, vyra_timer::ManagerCurTimeForTest());
    Tick(5);
    EXPECT_EQ(1u, n.load());
}

TEST_F(ManagerTest, PoolHoldsTwoHundredFiftySixTimers) {
    TraceCapture trace;
    std::atomic<uint32_t> n{0};
    // The interval is long enough that none of these timers comes due, so the pool stays full
    // until one is deleted.
    for (uint32_t i = 0; i < OS_TMR_MAX_NUM; ++i) {
        ASSERT_NE(nullptr, Create(100000, OS_TMR_TYPE_PERIOD, CountingCallback, &n)) << i;
    }
    OsTmrInfo info{};
    info.interval10Ms = 1;
    info.callback = CountingCallback;
    void *h = nullptr;
    EXPECT_EQ(-1, OsTmrCreate(&info, &h));
    EXPECT_EQ(1u, trace.CountContaining("<WARN> malloc TmrAttr"));
    EXPECT_EQ(0, OsTmrDelete(handles_[77]));
    EXPECT_EQ(0, OsTmrCreate(&info, &h));
    // This timer was not made through Create, so its handle is added to the fixture's list by
    // hand.
    handles_.push_back(h);
    EXPECT_EQ(OS_TMR_MAX_NUM, vyra_timer::ManagerTimerCountForTest());
}

/* The record of a finished one-shot timer serves the next timer; the old handle must
 * not reach it. */
TEST_F(ManagerTest, StaleOneShotHandleCannotDeleteTheTimerThatReusedItsRecord) {
    TraceCapture trace;
    std::atomic<uint32_t> filler{0};
    // Filling all records but one forces the reuse: the one-shot takes the last record, and once
    // it has fired that is the only one the next timer can get.
    for (uint32_t i = 0; i < OS_TMR_MAX_NUM - 1; ++i) {
        ASSERT_NE(nullptr, Create(100000, OS_TMR_TYPE_PERIOD, CountingCallback, &filler));
    }
    std::atomic<uint32_t> once{0};
    void *stale = Create(1, OS_TMR_TYPE_ONCE, CountingCallback, &once);
    Tick();
    ASSERT_EQ(1u, once.load());
    Recorder rec;
    void *fresh = Create(4, OS_TMR_TYPE_PERIOD, RecordingCallback, &rec);  /* the only free record */
    ASSERT_NE(nullptr, fresh);
    EXPECT_NE(stale, fresh);
    // Deletion reports 0 even for a handle that no longer names a timer. The trace line and the
    // unchanged count show that nothing was removed, and the two firings in the next eight ticks,
    // at 4 and 8, that the new timer still runs.
    EXPECT_EQ(0, OsTmrDelete(stale));
    EXPECT_EQ(1u, trace.CountContaining("Timer doesn't exist."));
    EXPECT_EQ(OS_TMR_MAX_NUM, vyra_timer::ManagerTimerCountForTest());
    Tick(8);
    EXPECT_EQ(2u, rec.Count());
    EXPECT_EQ(0, OsTmrDelete(fresh));
    EXPECT_EQ(OS_TMR_MAX_NUM - 1, vyra_timer::ManagerTimerCountForTest());
}

TEST_F(ManagerTest, DeleteRefusesNullAndAcceptsUnknownHandles) {
    TraceCapture trace;
    EXPECT_EQ(-1, OsTmrDelete(nullptr));
    EXPECT_EQ(1u, trace.CountContaining("<WARN> pstTimer is NULL"));
    int local = 0;
    EXPECT_EQ(0, OsTmrDelete(&local));
    // This value is no address the test owns, so an unknown handle has to be rejected without
    // reading through it. Both unknown handles return 0, and only the trace tells them from a real
    // deletion.
    EXPECT_EQ(0, OsTmrDelete(reinterpret_cast<void *>(0x12345)));
    EXPECT_EQ(2u, trace.CountContaining("<ERROR> Timer del error!"));
}

TEST_F(ManagerTest, DeletedPeriodicTimerNeverFiresAgain) {
    std::atomic<uint32_t> n{0};
    void *h = Create(2, OS_TMR_TYPE_PERIOD, CountingCallback, &n);
    Tick(4);
    EXPECT_EQ(2u, n.load());
    EXPECT_EQ(0, OsTmrDelete(h));
    // A timer still alive would fire five more times in these ten ticks.
    Tick(10);
    EXPECT_EQ(2u, n.load());
}

TEST_F(ManagerTest, SecondInitIsANoOpThatKeepsTheTick) {
    uint32_t period = vyra_timer::ManagerPeriodMsForTest();
    EXPECT_EQ(10u, period);
    // Both calls ask for ticks that a first start would accept, 100 ms and one second. The result
    // 0 therefore does not mean that the requested tick is in force.
    EXPECT_EQ(0, OsTmrManagerInit(0, 100000, 0));
    EXPECT_EQ(0, OsTmrManagerInit(1, 0, 0));
    EXPECT_EQ(period, vyra_timer::ManagerPeriodMsForTest());
}

TEST_F(ManagerTest, PausedTicksAreLostNotMadeUp) {
    std::atomic<uint32_t> n{0};
    Create(3, OS_TMR_TYPE_PERIOD, CountingCallback, &n);
    uint32_t t = vyra_timer::ManagerCurTimeForTest();
    IKARST_NEWTIME_Pause();
    Tick(10);
    EXPECT_EQ(t, vyra_timer::ManagerCurTimeForTest());
    IKARST_NEWTIME_Resume();
    // Three ticks after the pause give one firing. Had the ten paused ticks been made up, thirteen
    // would have passed and the timer would have fired four times.
    Tick(3);
    EXPECT_EQ(1u, n.load());
}

TEST_F(ManagerTest, VersionNeedsThirtyTwoBytes) {
    char buf[64];
    EXPECT_EQ(-1, OsNewTimeGetVersion(nullptr, 64));
    // The version text has 31 characters, so 31 bytes leave no room for the terminator.
    EXPECT_EQ(-1, OsNewTimeGetVersion(buf, 31));
    EXPECT_EQ(0, OsNewTimeGetVersion(buf, 32));
    EXPECT_STREQ("VYRAUI NEWTIME 24.0.0 2025-3-12", buf);
}

TEST_F(ManagerTest, ReportAppendsOneLinePerTimerAndSaysWhetherItFitted) {
    std::atomic<uint32_t> n{0};
    Create(2, OS_TMR_TYPE_PERIOD, CountingCallback, &n);
    Create(7, OS_TMR_TYPE_ONCE, CountingCallback, &n);
    // The periodic timer has fired once by now and the one-shot is not due until tick 7, so both
    // are still registered when the report is made.
    Tick(2);
    std::vector<char> big(8192, '\0');
    // The report is appended at the end of the string already in the buffer, so the buffer must
    // hold a terminated string before the call.
    strcpy(big.data(), "head|");
    ASSERT_EQ(0, OsNewTimeGetInfo(big.data(), (uint32_t)big.size()));
    std::string text(big.data());
    EXPECT_EQ(0u, text.find("head|NEWTIME Timer Infor:"));
    EXPECT_NE(std::string::npos, text.find("Summary:"));
    EXPECT_NE(std::string::npos, text.find("0x***"));
    EXPECT_EQ(std::string::npos, text.find("0x7f")) << "addresses are masked";
    EXPECT_NE(std::string::npos, text.find("g_lTimeOutCount: " + std::to_string(vyra_timer::ManagerCurTimeForTest())));
    EXPECT_NE(std::string::npos,
              text.find("NewTimer SigAlarm handle thread not match, threadID : 0, NotMatchCount:0\r\n"));
    /* one line per registered timer: periods 20 ms and 70 ms */
    EXPECT_TRUE(HasRow(text, {"0", "1", "1", "20"}));
    // The fourth column is the interval in milliseconds at the 10 ms tick: 7 ticks give 70.
    EXPECT_TRUE(HasRow(text, {"1", "0", "1", "70"}));
    char small[64] = {0};
    // A report that does not fit, a null buffer and a zero size all give 1, not the -1 used by the
    // calls that create and delete timers.
    EXPECT_EQ(1, OsNewTimeGetInfo(small, sizeof(small)));
    EXPECT_EQ(1, OsNewTimeGetInfo(nullptr, 100));
    EXPECT_EQ(1, OsNewTimeGetInfo(big.data(), 0));
}

}  // namespace
