// The automixer debug commands through IAEDebug: the dereverberation message at a stand-in
// AUDCTRL on the real bus, the state report's refusal, and the AGC parameters of a real AGC
// object written through a locked control entry while a stand-in automixer thread processes
// frames with it under the same lock.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "agc_api.h"
#include "aud_dbg.h"
#include "audm_ready.h"
#include "engine_bus.h"
#include "debug_cmd_run.h"
#include "iae_api.h"

namespace {

using audtest::Received;
using audtest::RecordingTask;

using Out = audtest::DebugRun;

Out Dbg(const std::string &name, std::vector<std::string> args)
{
    return audtest::RunDebug(6u, name, std::move(args));
}

// The stand-in automixer: its AGC object, the lock its processing and its control entry share.
std::mutex g_agcMu;
// The test sets this before it installs the control entry and starts the thread, and deletes the
// object only after the thread is joined and the entry removed, so neither can reach a deleted
// object.
void *g_agc = nullptr;
// It takes the lock itself, and the mutex is not recursive, so a caller that already holds g_agcMu
// would deadlock.
uint32_t StandInControl(uint32_t command, AgcStatus *status)
{
    std::lock_guard<std::mutex> lock(g_agcMu);
    return AgcControl(g_agc, command, status);
}

class MixCmds : public ::testing::Test {
protected:
    void SetUp() override { AudmSetEngineReady(1u); }
    // The control entry is removed here as well, so a test that ends early does not leave the
    // engine calling into its AGC.
    void TearDown() override
    {
        AudDbgSetAmAgcControl(nullptr);
        AudmSetEngineReady(0u);
    }
};

TEST_F(MixCmds, DereverberationReachesTheControlTaskAndTheReportRefusesArguments)
{
    RecordingTask ctrl("AUDCTRL", 64);
    ASSERT_EQ(ctrl.RegResult(), 0u);
    ctrl.Start();
    // 5 lies just above the accepted range, whose two ends, 4 and 0, are sent in the loop below.
    Out o = Dbg("SetDereverbParam", {"5"});
    EXPECT_EQ(o.rc, -1);
    EXPECT_EQ(o.All(), "invalid param\r\n");
    for (int level : {4, 0}) {
        o = Dbg("SetDereverbParam", {std::to_string(level)});
        EXPECT_EQ(o.rc, 0);
        EXPECT_EQ(o.All(), "Send Set AEC Msg successfully.\r\n");
        ASSERT_TRUE(ctrl.WaitCount(1u));
        const std::vector<Received> got = ctrl.Take();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].msg.uwMsgID, 2034u);
        EXPECT_EQ(got[0].msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDMCTRL));
        EXPECT_EQ(got[0].msg.sdwParam1, level);
        EXPECT_EQ(got[0].msg.sdwParam2, 0);
    }
    ctrl.Stop();
    o = Dbg("SetDereverbParam", {"1"});
    EXPECT_EQ(o.rc, 0) << "a failed send still gives 0";
    EXPECT_EQ(o.All(), "Send Set AEC Msg failed.\r\n");
    // This refusal returns 1, where SetDereverbParam returns -1.
    o = Dbg("GetAMTaskInfo", {"x"});
    EXPECT_EQ(o.rc, 1);
    EXPECT_EQ(o.All(), "param err\r\n");
    o = Dbg("GetAMTaskInfo", {});
    EXPECT_EQ(o.rc, 0);
    ASSERT_EQ(o.replies.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this compares the
    // report's first lines and leaves the rest open.
    EXPECT_EQ(o.All().rfind("\r\n---------------------AM Task Info-------------\r\nTerminalID\t:[0x0]\r\n", 0), 0u);
}

TEST_F(MixCmds, AgcParametersChangeUnderTheLockWhileFramesAreProcessed)
{
    uint32_t size = 0;
    ASSERT_EQ(AgcGetMemSize(AGC_RATE_48K, 2u, &size), AGC_OK);
    // 384 samples for each of 2 channels make the 768 samples that the thread passes per call, so
    // the frame length, the channel count and the buffer sizes have to change together.
    AgcCreateParam p = {size, 384u, 2u, nullptr, AGC_RATE_48K, AGC_MEM_SELF};
    uint32_t err = 0;
    g_agc = AgcCreate(&p, &err);
    ASSERT_NE(g_agc, nullptr) << err;
    AudDbgSetAmAgcControl(StandInControl);
    std::atomic<bool> done{false};
    std::atomic<uint32_t> frames{0u};
    // The thread uses the test's locals by reference, so it has to be joined before they go out of
    // scope.
    std::thread am([&] {
        std::vector<int16_t> in(768), out(768);
        // The pattern stays between -1000 and 999: index 54 gives 998, and index 55 wraps around
        // to -965.
        for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>((i * 37) % 2000 - 1000);
        while (!done.load()) {
            {
                // The lock covers a single frame and is released before the yield, which lets a
                // parameter command get in between two frames.
                std::lock_guard<std::mutex> lock(g_agcMu);
                (void)AgcProcess(g_agc, in.data(), 768u, out.data());
            }
            // The test waits until this count leaves 0, so the commands run against an AGC that is
            // already processing.
            frames.fetch_add(1u);
            std::this_thread::yield();
        }
    });
    while (frames.load() == 0u) std::this_thread::yield();

    // The refused lists have four arguments instead of five, a last gain index of 7, and a level
    // that is not a plain number. Each gives -1 without any reply.
    struct Row {
        std::vector<std::string> args;
    } const refused[] = {{{"100", "200", "300", "2"}}, {{"100", "200", "300", "2", "7"}}, {{"100", "200", "12x", "2", "3"}}};
    for (const Row &r : refused) {
        const Out o = Dbg("SetAMAgcParam", r.args);
        EXPECT_EQ(o.rc, -1);
        EXPECT_TRUE(o.replies.empty());
    }
    // The status is read just before the accepted command, because its reply has to begin with
    // these old levels.
    AgcStatus before = {};
    ASSERT_EQ(StandInControl(AGC_CMD_GET_STATUS, &before), AGC_OK);
    // The levels are given as low, middle and high, so 1000 is expected as the minimum, 2000 as
    // the middle and 3000 as the maximum. The last two arguments are the minimum and maximum gain.
    const Out o = Dbg("SetAMAgcParam", {"1000", "2000", "3000", "2", "3"});
    EXPECT_EQ(o.rc, 0);
    ASSERT_EQ(o.replies.size(), 1u);
    const std::string oldList = "---get old Agc Param----\r\nswEfftLevelMax: " + std::to_string(before.upperLevel) +
                                " \r\nswEfftLevelMin: " + std::to_string(before.lowerLevel) + " \r\n";
    EXPECT_EQ(o.All().rfind(oldList, 0), 0u) << o.All();
    EXPECT_NE(o.All().find("---get new Agc Param----\r\nswEfftLevelMax: 3000 \r\nswEfftLevelMin: 1000 \r\n"
                           "swEfftLevelMid: 2000 \r\nenMinGain: 2 \r\nenMaxGain: 3 \r\n"),
              std::string::npos)
        << o.All();
    // Only the high level moves, from 300 to 349, so the status read after the loop must show 349
    // and the maximum gain index 2 of the last call.
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(Dbg("SetAMAgcParam", {"100", "200", std::to_string(300 + i), "1", "2"}).rc, 0);
    }
    done.store(true);
    // The join has to come before the AGC is deleted, since the thread may still be inside a frame
    // when done is set.
    am.join();
    AgcStatus after = {};
    ASSERT_EQ(StandInControl(AGC_CMD_GET_STATUS, &after), AGC_OK);
    EXPECT_EQ(after.upperLevel, 349);
    EXPECT_EQ(after.maxGainIdx, 2u);
    // Without an automixer AGC the command lists what it could not read and still answers.
    AudDbgSetAmAgcControl(nullptr);
    EXPECT_EQ(Dbg("SetAMAgcParam", {"1", "2", "3", "0", "0"}).rc, 0);
    (void)AgcDelete(g_agc);
    g_agc = nullptr;
}

}  // namespace
