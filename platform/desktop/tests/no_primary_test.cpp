// A desktop whose X server names no primary monitor (as Xvfb and a bare server leave it): the
// first monitor the server lists is the primary one, in the monitor list and in the list of
// monitors with their outputs alike, so that the video device manager finds a primary screen. The
// server's output runs a mode without timing (no dot clock): it is reported at 60 Hz, as a screen
// in use always has a rate, and so has a monitor without an output of its own that the output's
// picture holds (one output split into two monitors): it is shown at that output's rate.
#include <gtest/gtest.h>  // before the X headers, whose macros it would trip over

#include "vyra_desktop.h"
#include "x11_test_server.h"

namespace {

TEST(DesktopWithoutPrimary, TheFirstMonitorIsThePrimaryOne)
{
    vyra::test::XvfbServer server;
    ASSERT_TRUE(server.Start(2560, 1080, {{"L", 0, 0, 1920, 1080, false}, {"R", 1920, 0, 640, 480, false}}));

    VyraDeskMonitor list[VYRA_DESK_MONITOR_MAX];
    uint32_t n = 0;
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskGetMonitors(list, VYRA_DESK_MONITOR_MAX, &n));
    ASSERT_EQ(2u, n);
    EXPECT_STREQ("L", list[0].name);
    EXPECT_EQ(1, list[0].primary);
    EXPECT_EQ(0, list[1].primary);

    VyraDeskMonitor mon[VYRA_DESK_MONITOR_MAX];
    VyraDeskMonitorOutput out[VYRA_DESK_MONITOR_MAX];
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskGetMonitorOutputs(mon, out, VYRA_DESK_MONITOR_MAX, &n));
    ASSERT_EQ(2u, n);
    EXPECT_STREQ("L", mon[0].name);
    EXPECT_EQ(1, mon[0].primary);
    EXPECT_EQ(0, mon[1].primary);
    EXPECT_EQ(1920, mon[0].width);
    EXPECT_EQ(60, out[0].refresh);
    EXPECT_EQ(60, out[1].refresh);
}

}  // namespace
