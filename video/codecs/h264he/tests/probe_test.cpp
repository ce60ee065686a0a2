// The capability answer's hardware probe: on this machine it answers "no hardware" without a
// report; with a probe answering yes it reports once; a burst of queries starts one probe; the
// answer is cached once the probe has finished.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "h264he_harness.h"
#include "vyra_test_wait.h"

namespace {

// Atomic because the probe works on another thread while the test reads. The -1 means no report
// yet; a report of support carries 0.
std::atomic<int> g_reports{0};
std::atomic<int> g_lastReport{-1};
void Report(int code)
{
    // The code is stored before the count goes up, so whoever sees the new count also sees its
    // code.
    g_lastReport.store(code);
    ++g_reports;
}

std::atomic<int> g_probeCalls{0};
std::mutex g_gateMutex;
std::condition_variable g_gateCond;
// Guarded by g_gateMutex while a probe may be waiting on it.
bool g_gateOpen = false;

// Counts the call before blocking, so a test can see that the probe has started while its answer
// is still held back.
bool GatedYes(unsigned)
{
    ++g_probeCalls;
    std::unique_lock<std::mutex> lock(g_gateMutex);
    g_gateCond.wait(lock, [] { return g_gateOpen; });
    return true;
}

uint8_t Query()
{
    VyraVideoCodecAbility a{};
    EXPECT_EQ(VyraVideoGetCodecAbility(&a), 0);
    return a.hwEncUsable;
}

// The probe's answer is cached for the whole process, so each test resets it and starts as if
// nobody had asked.
class H264HeProbe : public ::testing::Test {
protected:
    void SetUp() override
    {
        CodecSeamSetLogTap(&HeardLog::Tap);
        HeardLog::Get().Clear();
        H264HeSeamResetProbe();
        g_reports = 0;
        g_lastReport = -1;
        g_probeCalls = 0;
        g_gateOpen = false;
    }
    void TearDown() override
    {
        {
            // The gate opens first: a test that stopped early may have left a probe blocked in
            // GatedYes, which could then never finish.
            std::lock_guard<std::mutex> lock(g_gateMutex);
            g_gateOpen = true;
        }
        g_gateCond.notify_all();
        H264HeSeamResetProbe();
        H264HeSeamSetProbe(nullptr);
        VyraVideoCodecSetCapReport(nullptr);
        CodecSeamSetLogTap(nullptr);
    }
};

TEST_F(H264HeProbe, ThisMachineAnswersNoHardwareWithoutAReport)
{
    VyraVideoCodecSetCapReport(&Report);
    EXPECT_EQ(Query(), 0);
    // The real probe runs here, so the wait gets an explicit limit instead of the default used
    // with GatedYes.
    ASSERT_TRUE(vyra::test::WaitFor([] { return H264HeSeamProbeFinished(); }, 30000));
    EXPECT_EQ(HeardLog::Get().Count("Check hard codec begin"), 1u);
    EXPECT_EQ(HeardLog::Get().Count("Check hard codec end"), 1u);
    EXPECT_EQ(HeardLog::Get().Count("not support hard encode!"), 1u);
    EXPECT_EQ(g_reports.load(), 0);
    // Cached: later queries start no probe.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Query(), 0);
    }
    EXPECT_EQ(HeardLog::Get().Count("Check hard codec begin"), 1u);
}

TEST_F(H264HeProbe, ABurstOfQueriesStartsOneProbeThatReportsOnce)
{
    H264HeSeamSetProbe(&GatedYes);
    VyraVideoCodecSetCapReport(&Report);
    std::vector<std::thread> askers;
    std::atomic<int> zeros{0};
    // 8 threads with 50 queries each give the 400 zeros expected below. The closed gate keeps the
    // probe unfinished throughout, so no query can see a 1.
    for (int t = 0; t < 8; ++t) {
        askers.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                VyraVideoCodecAbility a{};
                if (VyraVideoGetCodecAbility(&a) == 0 && a.hwEncUsable == 0) {
                    ++zeros;
                }
            }
        });
    }
    for (std::thread &t : askers) {
        t.join();
    }
    EXPECT_EQ(zeros.load(), 400); // nothing known while the probe runs
    // The queries can all return before the probe's thread reaches GatedYes, so its call is waited
    // for. The count is checked again after the end to catch a second probe.
    ASSERT_TRUE(vyra::test::WaitFor([] { return g_probeCalls.load() == 1; }));
    {
        std::lock_guard<std::mutex> lock(g_gateMutex);
        g_gateOpen = true;
    }
    g_gateCond.notify_all();
    ASSERT_TRUE(vyra::test::WaitFor([] { return H264HeSeamProbeFinished(); }));
    EXPECT_EQ(g_probeCalls.load(), 1);
    EXPECT_EQ(g_reports.load(), 1);
    EXPECT_EQ(g_lastReport.load(), 0);
    // The engine asks again on the report and gets the cached answer, with no new probe.
    EXPECT_EQ(Query(), 1);
    EXPECT_EQ(Query(), 1);
    EXPECT_EQ(g_probeCalls.load(), 1);
    EXPECT_EQ(g_reports.load(), 1);
}

TEST_F(H264HeProbe, SupportedWithoutACallbackLogsIt)
{
    // With the gate already open GatedYes returns at once, yet the query that starts the probe
    // must still answer 0.
    g_gateOpen = true;
    H264HeSeamSetProbe(&GatedYes);
    EXPECT_EQ(Query(), 0);
    ASSERT_TRUE(vyra::test::WaitFor([] { return H264HeSeamProbeFinished(); }));
    EXPECT_EQ(HeardLog::Get().Count("g_codecCapReportCallback is nullptr!"), 1u);
    EXPECT_EQ(Query(), 1);
}

} // namespace
