// Task-message timers through the real timer manager onto the real bus, and the value maps at
// their edge points.
#include <gtest/gtest.h>

#include <cstring>

#include "master_test_support.h"
#include "timer_seam.h"
#include "video_bus_fixture.h"
#include "vyra_test_wait.h"
#include "vyra_video_timer.h"

namespace {

using video_master_test::Lines;
using video_master_test::VctlInbox;
using video_master_test::VideoBusTest;

// Ticks by hand for as long as the test runs.
class ManualTicks {
public:
    // The switch acts on the manager and not on one timer. Because the destructor turns it back, a
    // test that leaves early through a failed assertion restores it too.
    ManualTicks() { vyra_timer::ManagerSetManualTickForTest(true); }
    ~ManualTicks() { vyra_timer::ManagerSetManualTickForTest(false); }
};

TEST_F(VideoBusTest, TimerPostsItsMessageUntilDeleted)
{
    // Another timer manager of the process runs already (20 ms): the service's start keeps it.
    ASSERT_EQ(OsTmrManagerInit(0, 20000, 0), 0);
    // Taken before the service's own start, to show that this start succeeds without replacing the
    // running manager's period.
    const uint32_t period = vyra_timer::ManagerPeriodMsForTest();
    EXPECT_EQ(VyraVideoInitTimer(), 0);
    EXPECT_EQ(vyra_timer::ManagerPeriodMsForTest(), period);
    EXPECT_TRUE(Lines().Contains("APP_InitTimer: Set timer"));
    ManualTicks manual;
    // Needs more than 32 bits, so a cut anywhere on the way from timer to task would change the
    // value.
    const uintptr_t above4G = static_cast<uintptr_t>(0xABCDEF012345ull);
    const JBXV_S_MESSAGE msg{TASKIDX_VCODEC, 0x3001, 4, above4G, 99u};
    uint32_t id = 0;
    // An interval of 1 means 10 ms, less than the manager's 20 ms tick, so each manual tick makes
    // the timer due once.
    ASSERT_EQ(JBXV_SetTimer(1u, TASKIDX_VCTL, OS_TMR_TYPE_PERIOD, &msg, &id), 0);
    EXPECT_NE(id, VYRA_VIDEO_TIMER_INVALID_ID);
    for (int i = 0; i < 3; ++i) {
        vyra_timer::ManagerTickOnce();
    }
    // Delivery happens on the task's thread, so the messages are awaited, not read straight after
    // the ticks.
    auto got = VctlInbox().WaitCount(3);
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(JBXV_DelTimer(&id), 0);
    for (const auto &r : got) {
        EXPECT_EQ(r.parsed.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VCODEC));
        EXPECT_EQ(r.parsed.usMsgID, 0x3001);
        EXPECT_EQ(r.parsed.usSubMsgID, 4);
        EXPECT_EQ(r.parsed.ulParam1, above4G);
        EXPECT_EQ(r.parsed.ulParam2, 99u);
        EXPECT_EQ(r.head.params[VYRA_VIDEO_INLINE_BUFTYPE_WORD], 0u);
    }
}

// No task listens at index 18, so each send fails. Three ticks must give three failure lines,
// which shows that a failed send does not end the timer; 0x3002 appears there as decimal 12290.
TEST_F(VideoBusTest, TimerAimedAtAnIndexWithoutTaskKeepsFiring)
{
    ASSERT_EQ(VyraVideoInitTimer(), 0);
    const JBXV_S_MESSAGE msg{TASKIDX_VCTL, 0x3002, 0, 0u, 0u};
    uint32_t id = 0;
    ManualTicks manual;
    ASSERT_EQ(JBXV_SetTimer(1u, 18u, OS_TMR_TYPE_PERIOD, &msg, &id), 0);
    for (int i = 0; i < 3; ++i) {
        vyra_timer::ManagerTickOnce();
    }
    EXPECT_TRUE(vyra::test::WaitFor(
        [] { return Lines().Count("App Timer Send Msg Fail, uwMsgID = [12290]") >= 3u; }, 20000));
    // Deleting still succeeds, so the timer outlived its failed sends.
    EXPECT_EQ(JBXV_DelTimer(&id), 0);
}

TEST(VideoTimerTest, RefusedRequestsWithTheirTexts)
{
    video_master_test::CaptureLines();
    const JBXV_S_MESSAGE msg{TASKIDX_VCTL, 0x3003, 0, 0u, 0u};
    // A preset value shows that a refusal overwrites the id with the invalid mark. The log line
    // below still carries the 5, as it reports the id from before.
    uint32_t id = 5u;
    EXPECT_EQ(JBXV_SetTimer(0u, TASKIDX_VCTL, 0u, &msg, &id), -1);
    EXPECT_EQ(id, VYRA_VIDEO_TIMER_INVALID_ID);
    EXPECT_TRUE(Lines().Contains("SetTimer: ERROR! ulInterval10Ms is 0"));
    EXPECT_TRUE(Lines().Contains("Timer DstQID=1,TaskID=1,retID=5 retVal=-1 failed!"));
    // Set again, or the next check would pass on the mark left by the first refusal.
    id = 5u;
    EXPECT_EQ(JBXV_SetTimer(1u, TASKIDX_VCTL, 2u, &msg, &id), -1);
    EXPECT_EQ(id, VYRA_VIDEO_TIMER_INVALID_ID);
    EXPECT_TRUE(Lines().Contains("SetTimer: ERROR! ulType(2) err"));
    // Null pointers give 1, while a bad interval or type gives -1; callers can tell the two apart.
    EXPECT_EQ(JBXV_SetTimer(1u, TASKIDX_VCTL, 0u, nullptr, &id), 1);
    EXPECT_TRUE(Lines().Contains("pstMsg is NULL!"));
    EXPECT_EQ(JBXV_DelTimer(nullptr), 1);
    EXPECT_TRUE(Lines().Contains("pulTimerId is NULL!"));
    JBXV_GetSysTimeEx(nullptr);
    EXPECT_TRUE(Lines().Contains("pstTime is NULL!"));
    JbxvSysTime t{};
    JBXV_GetSysTimeEx(&t);
    // The record holds the full year and months from 1 to 12, unlike the C library's struct tm,
    // which counts years from 1900 and months from 0.
    EXPECT_GE(t.year, 2024);
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.month, 12);
    video_master_test::StopCapture();
}

TEST(VideoMapTest, EdgePoints)
{
    // The maps share one signature, so a single table can drive them all through a function
    // pointer.
    struct Case {
        uint32_t (*map)(uint32_t);
        uint32_t in, out;
    };
    // Several inputs may share an output, and large inputs fall back to a fixed value: 6, 36 and
    // 1000 all give 23 in the first map. For pixels, 147 still gives 83 while 148 gives 96.
    const Case cases[] = {
        {JBXV_GetOutputTypeByOs, 5, 5},       {JBXV_GetOutputTypeByOs, 6, 23},  {JBXV_GetOutputTypeByOs, 10, 7},
        {JBXV_GetOutputTypeByOs, 13, 15},     {JBXV_GetOutputTypeByOs, 36, 23}, {JBXV_GetOutputTypeByOs, 31, 22},
        {JBXV_GetOutputTypeByOs, 1000, 23},   {VIO_GetBspPortModeByVideo, 11, 11},
        {VIO_GetBspPortModeByVideo, 13, 15}, {VIO_GetBspPortModeByVideo, 99, 16},
        {VIO_GetBspPortStatusByVideo, 9, 3},  {VIO_GetBspImgFormatByVideo, 13, 12},
        {VIO_GetBspColorDepthByVideo, 7, 6},  {VIO_GetBspColorSpaceByVideo, 5, 4},
        {VIO_GetBspColorGamutByVideo, 3, 3},  {VIO_GetBspDynamicRangeByVideo, 3, 2},
        {JBXV_GetBspPixelByVideo, 59, 49},    {JBXV_GetBspPixelByVideo, 145, 83},
        {JBXV_GetBspPixelByVideo, 147, 83},   {JBXV_GetBspPixelByVideo, 148, 96},
        {JBXV_GetBspPixelByVideo, 4, 3},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.map(c.in), c.out) << c.in;
    }
}

}  // namespace

namespace {

// Of the three number pairs only 3 and 3 prints the message; 4 with 4 and 2 with 3 stay silent.
TEST(VideoTraceTest, ReceiveTraceOnlyAtInfoLevelAndDebugOutputNeedsText)
{
    video_master_test::CaptureLines();
    // The values show each format in the expected line: 0x2001 prints as 8193, 0xAB as 171, and
    // the last parameter as -1 in signed decimal.
    const JBXV_S_MESSAGE msg{TASKIDX_VCODEC, 0x2001, 3, 0xABu, 0xFFFFFFFFu};
    VyraVideoMsgTrace(4, 4, "VCTL", &msg);
    VyraVideoMsgTrace(2, 3, "VCTL", &msg);
    EXPECT_EQ(Lines().Count("received VCTL message"), 0u);
    VyraVideoMsgTrace(3, 3, "VCTL", &msg);
    EXPECT_TRUE(Lines().Contains("Info: <JBXV> received VCTL message: \n\tTskId(6), MsgId(8193), SubId(3), "
                                 "\tParam1(171/0x000000ab), \tParam2(-1/0xFFFFFFFF)"));
    // The text is present but its length is 0, and the length alone causes the refusal.
    JBXV_DebugSendToClient(1u, 2u, "x", 0);
    EXPECT_TRUE(Lines().Contains("send len <= 0 , send failed!"));
    video_master_test::StopCapture();
}

}  // namespace
