// Storm suppression: a source line that repeats more than five times within 2000 ms is
// silenced for 1800000 ms, then watched afresh. Time runs on the storm unit's clock seam.
#include <dirent.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_log_service.h"
#include "log_client_internal.h"
#include "vyra_test_threads.h"

namespace logtest {
namespace {

class StormTest : public LogClientTest {};

void Storm(const char *file, uint32_t line, const std::string &text)
{
    VyraOmLogStormLogRecord(3, VYRA_OM_LOG_TYPE_DEBUG, file, static_cast<uint8_t>(std::strlen(file)), line, "%s",
                            text.c_str());
}

// Debug records whose text starts with prefix that reached the service.
int Sent(const std::string &prefix)
{
    Barrier(VYRA_OM_LOG_TYPE_DEBUG);
    int n = 0;
    for (const std::string &t : ArrivedTexts(VYRA_OM_LOG_TYPE_DEBUG)) {
        n += t.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    }
    return n;
}

std::string Dump()
{
    char *text = nullptr;
    uint32_t len = 0;
    EXPECT_EQ(GetStormLogBufDump(&text, &len), 0u);
    if (text == nullptr) {
        return std::string();
    }
    std::string out(text);
    EXPECT_EQ(len, out.size() + 1u);
    VyraOmLogFree(text);
    return out;
}

uint32_t WatchedLines()
{
    const std::string d = Dump();
    const std::string key = "current storm log buf:";
    const size_t at = d.find(key);
    return at == std::string::npos ? 0xFFFFFFFFu : static_cast<uint32_t>(std::stoul(d.substr(at + key.size())));
}

TEST_F(StormTest, SixthRepeatWithinTheWindowIsSuppressedUntilTheInhibitTimeHasPassed)
{
    for (int i = 0; i < 6; ++i) {
        Storm("loop.c", 10, "a" + std::to_string(i));
        AdvanceClock(150);
    }
    EXPECT_EQ(Sent("a"), 5);
    EXPECT_TRUE(SawDiagnostic("Repeat record log happen!"));
    // The storm began with the sixth record, 150 ms ago.
    AdvanceClock(1800000 - 150 - 1);
    Storm("loop.c", 10, "q-still-silent");
    AdvanceClock(1);  // exactly 1800000 ms after the sixth: not yet past it
    Storm("loop.c", 10, "q-at-limit");
    EXPECT_EQ(Sent("q"), 0);
    AdvanceClock(1);
    Storm("loop.c", 10, "c-released");
    EXPECT_EQ(Sent("c"), 1);
    // A new window: four more pass, the sixth of the window is suppressed again.
    for (int i = 0; i < 5; ++i) {
        Storm("loop.c", 10, "d" + std::to_string(i));
    }
    EXPECT_EQ(Sent("d"), 4);
}

TEST_F(StormTest, RecordsSpreadWiderThanTheWindowAreAllSent)
{
    for (int i = 0; i < 12; ++i) {
        Storm("poll.c", 20, "p" + std::to_string(i));
        AdvanceClock(600);
    }
    EXPECT_EQ(Sent("p"), 12);
}

TEST_F(StormTest, LinesAreWatchedByBaseNameAndLineEachOnItsOwn)
{
    for (int i = 0; i < 6; ++i) {
        Storm("/one/dir/a.c", 30, "x" + std::to_string(i));
        Storm("/other/b.c", 30, "y" + std::to_string(i));
        Storm("/one/dir/a.c", 31, "z" + std::to_string(i));
    }
    EXPECT_EQ(Sent("x"), 5);
    EXPECT_EQ(Sent("y"), 5);
    EXPECT_EQ(Sent("z"), 5);
    // Another directory with the same base name and line is the same watched line.
    Storm("/elsewhere/a.c", 30, "w");
    EXPECT_EQ(Sent("w"), 0);
}

TEST_F(StormTest, OnlyDebugRecordsAreAccepted)
{
    VyraOmLogStormLogRecord(3, VYRA_OM_LOG_TYPE_SYSTEM, "t.c", 3, 1, "sys via storm");
    EXPECT_TRUE(SawDiagnostic("not debug log"));
    VyraOmLogStormLogRecord(4, VYRA_OM_LOG_TYPE_OPERATION, "t.c", 3, 2, "oper debug via storm");
    EXPECT_TRUE(SawDiagnostic("log para err"));
    Barrier(VYRA_OM_LOG_TYPE_SYSTEM);
    Barrier(VYRA_OM_LOG_TYPE_OPERATION);
    EXPECT_EQ(ArrivedTexts(VYRA_OM_LOG_TYPE_SYSTEM).size(), 1u);
    EXPECT_EQ(ArrivedTexts(VYRA_OM_LOG_TYPE_OPERATION).size(), 1u);
    EXPECT_EQ(WatchedLines(), 0u);
}

struct ParaCase {
    const char *name;
    uint32_t inhibit, monitor, repeat, table;
    const char *diagnostic;
};

class StormParaTest : public LogClientTest, public ::testing::WithParamInterface<ParaCase> {};

TEST_P(StormParaTest, OutOfRangeValueRefusesAllFour)
{
    const ParaCase c = GetParam();
    EXPECT_EQ(VyraOmLogSetStormLogPara(c.inhibit, c.monitor, c.repeat, c.table), 13u);
    EXPECT_TRUE(SawDiagnostic(c.diagnostic)) << c.diagnostic;
    const std::string d = Dump();
    EXPECT_NE(d.find("repeat log inhibition time(ms):1800000\nrepeat monitor time(ms):2000\n"
                     "repeat number:5\nrepeat Log buffer:1024\n"),
              std::string::npos)
        << d;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StormParaTest,
    ::testing::Values(ParaCase{"InhibitLow", 599999, 2000, 5, 1024, "timeOut err"},
                      ParaCase{"InhibitHigh", 3600001, 1000, 3, 256, "timeOut err"},
                      ParaCase{"MonitorLow", 600000, 999, 5, 1024, "monitorTime err"},
                      ParaCase{"MonitorHigh", 600000, 5001, 5, 1024, "monitorTime err"},
                      ParaCase{"RepeatLow", 600000, 1000, 2, 1024, "repeatNum err"},
                      ParaCase{"RepeatHigh", 600000, 1000, 11, 1024, "repeatNum err"},
                      ParaCase{"TableLow", 600000, 1000, 3, 255, "maxStormLog err"},
                      ParaCase{"TableHigh", 600000, 1000, 3, 1025, "maxStormLog err"}),
    [](const ::testing::TestParamInfo<ParaCase> &info) { return std::string(info.param.name); });

TEST_F(StormTest, NewParametersApplyToLinesSeenAfterwards)
{
    Storm("old.c", 1, "o-first");  // watched with the defaults
    ASSERT_EQ(VyraOmLogSetStormLogPara(600000, 1000, 3, 256), 0u);
    for (int i = 0; i < 5; ++i) {
        Storm("old.c", 1, "o" + std::to_string(i));
        Storm("new.c", 1, "n" + std::to_string(i));
    }
    EXPECT_EQ(Sent("o"), 5);  // first + four more: five in the window
    EXPECT_EQ(Sent("n"), 3);
    AdvanceClock(600001);
    Storm("new.c", 1, "n-released");
    EXPECT_EQ(Sent("n-released"), 1);
}

TEST_F(StormTest, FullTableStillSendsRecordsOfLinesItCannotWatch)
{
    ASSERT_EQ(VyraOmLogSetStormLogPara(1800000, 2000, 5, 256), 0u);
    for (uint32_t line = 1; line <= 256; ++line) {
        Storm("fill.c", line, "fill");
    }
    ASSERT_EQ(WatchedLines(), 256u);
    for (int i = 0; i < 8; ++i) {
        Storm("late.c", 1, "late" + std::to_string(i));
    }
    EXPECT_EQ(Sent("late"), 8);
    EXPECT_TRUE(SawDiagnostic("Register debug log failed."));
    EXPECT_EQ(WatchedLines(), 256u);

    // Once the cleanup has freed the expired entries, the new line is watched again.
    AdvanceClock(2001);
    PlogStormLogCheck();
    ASSERT_EQ(WatchedLines(), 0u);
    for (int i = 0; i < 6; ++i) {
        Storm("late.c", 1, "again" + std::to_string(i));
    }
    EXPECT_EQ(Sent("again"), 5);
}

TEST_F(StormTest, CleanupRemovesExactlyTheExpiredLinesAndKeepsTheListWhole)
{
    Storm("h.c", 1, "h");             // head, window will expire
    for (int i = 0; i < 6; ++i) {
        Storm("s.c", 2, "s");         // suppressed: kept for the inhibit time
    }
    Storm("m.c", 3, "m");             // middle, will expire
    AdvanceClock(1500);
    Storm("k.c", 4, "k");             // fresh window
    Storm("t.c", 5, "t");             // tail, fresh
    AdvanceClock(600);                // h and m: 2100 ms since their windows began
    PlogStormLogCheck();
    std::string d = Dump();
    EXPECT_EQ(WatchedLines(), 3u);
    const size_t s = d.find("s.c"), k = d.find("k.c"), t = d.find("t.c");
    ASSERT_NE(s, std::string::npos);
    ASSERT_NE(k, std::string::npos);
    ASSERT_NE(t, std::string::npos);
    EXPECT_LT(s, k);
    EXPECT_LT(k, t);
    EXPECT_EQ(d.find("h.c"), std::string::npos);
    EXPECT_EQ(d.find("m.c"), std::string::npos);

    // The tail is still right: a new line goes behind t.c.
    Storm("n.c", 6, "n");
    d = Dump();
    EXPECT_LT(d.find("t.c"), d.find("n.c"));

    // Windows of k, t and n expire: the tail goes, then the middle, leaving only the storm.
    AdvanceClock(2001);
    PlogStormLogCheck();
    d = Dump();
    EXPECT_EQ(WatchedLines(), 1u);
    EXPECT_NE(d.find("s.c"), std::string::npos);
    Storm("z.c", 7, "z");
    EXPECT_EQ(WatchedLines(), 2u);
    AdvanceClock(1800001);
    PlogStormLogCheck();
    EXPECT_EQ(WatchedLines(), 0u);
    Storm("y.c", 8, "y");
    EXPECT_EQ(WatchedLines(), 1u);
}

TEST_F(StormTest, DumpListsParametersAndOneRowPerLine)
{
    const std::string empty = Dump();
    EXPECT_EQ(empty,
              "\nStorm log info:\nrepeat log inhibition time(ms):1800000\nrepeat monitor time(ms):2000\n"
              "repeat number:5\nrepeat Log buffer:1024\n"
              "\ncurrent storm log buf:0\nSeqNo     File                             Line       IsStart  "
              "CurCount   StartTime  EndTime\n");
    const uint32_t t0 = Now();
    Storm("row.c", 77, "r");
    for (int i = 0; i < 6; ++i) {
        Storm("rep.c", 88, "q");
    }
    const std::string d = Dump();
    char row1[200];
    char row2[200];
    std::snprintf(row1, sizeof(row1), "%-8u  %-32s %-10u %-7c  %-10u %-10u %-10u\n", 1u, "row.c", 77u, 'N', 1u, t0, 0u);
    std::snprintf(row2, sizeof(row2), "%-8u  %-32s %-10u %-7c  %-10u %-10u %-10u\n", 2u, "rep.c", 88u, 'Y', 0u, t0, t0);
    EXPECT_NE(d.find(row1), std::string::npos) << d;
    EXPECT_NE(d.find(row2), std::string::npos) << d;
    EXPECT_NE(d.find("current storm log buf:2\n"), std::string::npos);
    char *text = nullptr;
    uint32_t len = 0;
    EXPECT_EQ(GetStormLogBufDump(nullptr, &len), 1u);
    EXPECT_EQ(GetStormLogBufDump(&text, nullptr), 1u);
}

TEST_F(StormTest, WrappedClockCountsOneMillisecondLess)
{
    AdvanceClock(0xFFFFFF00u - Now());  // just below the 32-bit wrap
    for (int i = 0; i < 6; ++i) {
        Storm("wrap.c", 1, "w" + std::to_string(i));
    }
    ASSERT_EQ(Sent("w"), 5);
    AdvanceClock(1800001);  // past the wrap: counted as 1800000
    Storm("wrap.c", 1, "v-silent");
    EXPECT_EQ(Sent("v"), 0);
    AdvanceClock(1);
    Storm("wrap.c", 1, "u-released");
    EXPECT_EQ(Sent("u"), 1);
}

TEST_F(StormTest, ConcurrentRepeatsOfOneLineLetExactlyFiveThrough)
{
    constexpr int kThreads = 8;
    // The line is known before the race starts (two first sightings at once may both be sent
    // while both register it); from then on the window's count decides alone.
    Storm("race.c", 5, "race");
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &ready] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
            }
            for (int i = 0; i < 10; ++i) {
                Storm("race.c", 5, "race");
                Storm("own.c", static_cast<uint32_t>(100 + t), "own" + std::to_string(t) + "-");
            }
        });
    }
    for (std::thread &th : threads) {
        th.join();
    }
    EXPECT_EQ(Sent("race"), 5);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(Sent("own" + std::to_string(t) + "-"), 5) << t;
    }
    EXPECT_EQ(WatchedLines(), 1u + kThreads);
}

TEST_F(StormTest, CheckThreadRemovesExpiredLinesOnItsOwn)
{
    // The thread names itself once it runs, which can come a little after the fixture started it.
    ASSERT_TRUE(WaitFor([] { return vyra::test::ThreadNamed("StormLogCheck"); }));
    Storm("c1.c", 1, "c");
    Storm("c2.c", 2, "c");
    Storm("c3.c", 3, "c");
    ASSERT_EQ(WatchedLines(), 3u);
    LogClientSeamSetStormCheckPeriod(10);
    // Nothing has expired yet: the thread leaves the lines alone.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(WatchedLines(), 3u);
    AdvanceClock(2001);
    EXPECT_TRUE(WaitFor([] { return WatchedLines() == 0u; }));
    LogClientSeamSetStormCheckPeriod(0);
}

}  // namespace
}  // namespace logtest
