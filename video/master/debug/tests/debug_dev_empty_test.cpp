// The device-manager commands over this platform's device manager, which accepts every query and
// answers empty texts: each command succeeds with its empty-output form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug_test_support.h"
#include "vyra_video_debug_dev.h"

namespace {

using jbxv_debug_test::Call;
using jbxv_debug_test::Shell;
using video_master_test::Lines;

// Calls each handler directly and compares what the recording shell was sent for 7 and 8 with the
// fixed text that handler adds around an empty answer. The steps share one recorder, so it is
// emptied before each new check of what was sent.
class DebugDevEmptyTest : public jbxv_debug_test::RecordedShellTest {};

TEST_F(DebugDevEmptyTest, EveryQuerySucceedsEmpty)
{
    EXPECT_EQ(Call(JbxvDumpProc, {"1"}), 0);
    EXPECT_EQ(Shell().SendsTo(7u, 8u),
              (std::vector<std::string>{"************* outInfo size [0]*************\n", "dump proc success: "}));
    Shell().Reset();
    EXPECT_EQ(Call(JbxvExtvpInfo, {"debugdot", "count"}), 0);
    EXPECT_EQ(Shell().SendsTo(7u, 8u),
              (std::vector<std::string>{"************* outInfo size [0]*************\n", "ExtvpInfo result: "}));
    Shell().Reset();
    EXPECT_EQ(Call(JbxvSetUi, {"1", "1"}), 0);
    EXPECT_EQ(Shell().SendsTo(7u, 8u), std::vector<std::string>{"set ui state success."});
    EXPECT_TRUE(Lines().Contains("Command executed successfully: jbxv setui 1"));
    Shell().Reset();
    // The begin and end lines are sent even when no nameplate text stands between them.
    EXPECT_EQ(Call(JbxvGetNameplateInfo, {}), 0);
    EXPECT_EQ(Shell().SendsTo(7u, 8u),
              (std::vector<std::string>{"--------------------------- Show nameplate begin ---------------------------\n",
                                        "--------------------------- Show nameplate end ---------------------------\n"}));
    Shell().Reset();
    EXPECT_EQ(Call(JbxvGetVpInfo, {"venc"}), 0);
    EXPECT_EQ(Call(JbxvGetPcieOutInfo, {}), 0);
    // An empty answer makes no piece to send, so neither handler has sent anything since the last
    // Reset. Their result 0 is the only sign of success checked here.
    EXPECT_TRUE(Shell().Sends().empty());
    EXPECT_EQ(JbxvSrLoomer(), 0);
}

}  // namespace
