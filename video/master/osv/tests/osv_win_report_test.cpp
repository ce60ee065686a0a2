// The main control's window-report function handed to the graph library: the graph keeps a
// callable, calls it on a thread of its own with its record, and the function sees that record.
#include <atomic>
#include <thread>

#include "osv_fake_vlink_test.h"
#include "osvideo_seam.h"
#include "vyra_video_osvideo.h"

// Named, not anonymous: the test sources of this program are compiled together.

namespace osv_win_report {

using osv_test::FakeVlink;
using osv_test::FakeVlinkTest;

std::atomic<const VyraVideoDisplayWinInfo *> g_seen{nullptr};
std::atomic<uint32_t> g_seenPort{0u};

int Report(const VyraVideoDisplayWinInfo *winInfo)
{
    g_seen.store(winInfo);
    g_seenPort.store(winInfo->viPortId);
    return 5;
}

class OsvWinReportTest : public FakeVlinkTest {
protected:
    void SetUp() override
    {
        FakeVlinkTest::SetUp();
        VideoOsVideoSeamTable().setWinReportCb = nullptr;
        g_seen = nullptr;
        g_seenPort = 0u;
    }
    static int Fire(VyraVideoDisplayWinInfo *winInfo)
    {
        int result = 0;
        std::thread graph([&] { result = FakeVlink::Control<int (*)(VyraVideoDisplayWinInfo *)>("FakeVlinkFireWinReport")(winInfo); });
        graph.join();
        return result;
    }
};

TEST_F(OsvWinReportTest, GraphCallsTheRegisteredFunctionWithItsRecord)
{
    ASSERT_EQ(VyraVideoOsSetWinReportCb(Report), 0);
    EXPECT_EQ(FakeVlink::Count("VyraVideoSetWinReportCb"), 1u);
    EXPECT_EQ(FakeVlink::Arg("VyraVideoSetWinReportCb", 0), 1u);
    VyraVideoDisplayWinInfo win{};
    win.viPortId = 42u;
    win.reportType = 1u;
    // The function's result comes back to the graph, and it saw the graph's own record.
    EXPECT_EQ(Fire(&win), 5);
    EXPECT_EQ(g_seen.load(), &win);
    EXPECT_EQ(g_seenPort.load(), 42u);
    EXPECT_FALSE(video_master_test::Lines().Contains("not built"));
}

TEST_F(OsvWinReportTest, NullFunctionAndGraphRefusalAreHandedBack)
{
    // A null function reaches the graph as an empty callable: it keeps none to call.
    ASSERT_EQ(VyraVideoOsSetWinReportCb(nullptr), 0);
    EXPECT_EQ(FakeVlink::Arg("VyraVideoSetWinReportCb", 0), 0u);
    VyraVideoDisplayWinInfo win{};
    EXPECT_EQ(Fire(&win), -2);
    // The graph's own refusal is the answer.
    FakeVlink::Script("VyraVideoSetWinReportCb", 1);
    EXPECT_EQ(VyraVideoOsSetWinReportCb(Report), 1);
    EXPECT_EQ(Fire(&win), -2);
    EXPECT_EQ(g_seen.load(), nullptr);
}

} // namespace osv_win_report
