// The receive bandwidth machine: event sequences through its interface (activation, loss
// reports, stop, the end of the active wait through the time seam) with the state, the history
// and the bandwidth the caller gets after every step; and the timer's feed racing the control
// task's.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "projection_client_internal.h"
#include "projection_client_transportadapt.h"

namespace flowctrl {
namespace {

enum Op { kInit, kActivate, kLoss, kExpire, kStop };

struct Step {
    Op op;
    uint32_t value = 0;           // the bandwidth of an activation, the loss of a report
    uint32_t repeat = 1;          // the step done this many times (the expectations after the last)
    uint32_t state = 0;           // the state afterwards
    uint32_t out = 0;             // a report's bandwidth word afterwards (preset to kPreset)
    int32_t count = -1;           // the history count afterwards (-1: not checked)
};

constexpr uint32_t kPreset = 777u;  // what the caller put into the word before a report

struct Case {
    const char *name;
    std::vector<Step> steps;
};

Step Activate(uint32_t bandwidth, uint32_t state)
{
    return {kActivate, bandwidth, 1, state, 0, -1};
}
Step Loss(uint32_t percent, uint32_t state, uint32_t out = kPreset, uint32_t repeat = 1, int32_t count = -1)
{
    return {kLoss, percent, repeat, state, out, count};
}
Step Expire(uint32_t state)
{
    return {kExpire, 0, 1, state, 0, -1};
}
Step Stop(uint32_t state)
{
    return {kStop, 0, 1, state, 0, -1};
}

class FlowCtrl : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The active wait ends only when a test says so (the timer itself would end it after an
        // hour).
        TransFlowCtrlSeamSetActiveWait(3600u * 1000u);
        ASSERT_EQ(TransInitFlowManagers(), 0u);
    }
    void TearDown() override
    {
        (void)TransInitFlowManagers();
        TransFlowCtrlSeamSetActiveWait(0u);
    }
};

TEST_F(FlowCtrl, EventSequencesStepTheLevelsAsTheTransitionTableSays)
{
    const Case cases[] = {
        {"activation above 4 Mbit/s is the 4M level", {Activate(8192u, FLOW_STATE_4M)}},
        {"activation in each band",
         {Activate(4096u, FLOW_STATE_3M), Stop(FLOW_STATE_IDLE), Activate(3073u, FLOW_STATE_3M),
          Stop(FLOW_STATE_IDLE), Activate(3072u, FLOW_STATE_2M), Stop(FLOW_STATE_IDLE),
          Activate(2149u, FLOW_STATE_2M), Stop(FLOW_STATE_IDLE), Activate(2148u, FLOW_STATE_1M),
          Stop(FLOW_STATE_IDLE), Activate(1075u, FLOW_STATE_1M), Stop(FLOW_STATE_IDLE)}},
        {"a low activation waits in Active, then the timer ends it",
         {Activate(1000u, FLOW_STATE_ACTIVE), Loss(50u, FLOW_STATE_ACTIVE), Activate(1000u, FLOW_STATE_ACTIVE),
          Expire(FLOW_STATE_IDLE), Expire(FLOW_STATE_IDLE)}},
        {"one heavy loss steps down at once",
         {Activate(8192u, FLOW_STATE_4M), Loss(26u, FLOW_STATE_3M, 3072u), Loss(30u, FLOW_STATE_2M, 2148u)}},
        {"a medium loss needs a second lossy report",
         {Activate(8192u, FLOW_STATE_4M), Loss(11u, FLOW_STATE_4M, kPreset, 1, 1),
          Loss(25u, FLOW_STATE_3M, 3072u, 1, 0)}},
        {"a medium loss after a clean report moves: the newest two average 20",
         {Activate(8192u, FLOW_STATE_4M), Loss(0u, FLOW_STATE_4M, kPreset, 1, 1),
          Loss(11u, FLOW_STATE_3M, 3072u, 1, 0)}},
        {"a light loss needs twenty reports",
         {Activate(8192u, FLOW_STATE_4M), Loss(3u, FLOW_STATE_4M, kPreset, 19, 19),
          Loss(10u, FLOW_STATE_3M, 3072u, 1, 0)}},
        {"one light loss among twenty reports keeps the level, a second moves",
         {Activate(8192u, FLOW_STATE_4M), Loss(0u, FLOW_STATE_4M, kPreset, 19), Loss(5u, FLOW_STATE_4M, kPreset, 1, 20),
          Loss(5u, FLOW_STATE_3M, 3072u, 1, 0)}},
        {"3M climbs to 4M after ninety clean reports",
         {Activate(4000u, FLOW_STATE_3M), Loss(0u, FLOW_STATE_3M, kPreset, 89, 89),
          Loss(2u, FLOW_STATE_4M, 4096u, 1, 2)}},
        {"reaching 3M by a down judge starts the count again",
         {Activate(8192u, FLOW_STATE_4M), Loss(0u, FLOW_STATE_4M, kPreset, 60, 60),
          Loss(15u, FLOW_STATE_3M, 3072u, 1, 0), Loss(0u, FLOW_STATE_3M, kPreset, 89, 89),
          Loss(0u, FLOW_STATE_4M, 4096u)}},
        {"2M climbs to 3M after twenty clean reports",
         {Activate(3000u, FLOW_STATE_2M), Loss(0u, FLOW_STATE_2M, kPreset, 19), Loss(0u, FLOW_STATE_3M, 3072u, 1, 2),
          Loss(0u, FLOW_STATE_3M, kPreset, 87, 89), Loss(0u, FLOW_STATE_4M, 4096u)}},
        {"2M steps down on two heavy reports",
         {Activate(3000u, FLOW_STATE_2M), Loss(40u, FLOW_STATE_2M), Loss(40u, FLOW_STATE_1M, 1074u, 1, 0)}},
        {"1M absorbs every loss and climbs once the newest twenty are light",
         {Activate(2000u, FLOW_STATE_1M), Loss(90u, FLOW_STATE_1M, kPreset, 30, 30),
          Loss(0u, FLOW_STATE_1M, kPreset, 18, 48), Loss(0u, FLOW_STATE_2M, 2148u, 1, 2)}},
        {"1M climbs with light losses below the 2M mean",
         {Activate(2000u, FLOW_STATE_1M), Loss(0u, FLOW_STATE_1M, kPreset, 15), Loss(4u, FLOW_STATE_1M, kPreset, 4),
          Loss(0u, FLOW_STATE_2M, 2148u)}},
        {"stop from a level clears the machine",
         {Activate(8192u, FLOW_STATE_4M), Loss(11u, FLOW_STATE_4M), Stop(FLOW_STATE_IDLE),
          Loss(50u, FLOW_STATE_IDLE, kPreset, 1, 0), Activate(8192u, FLOW_STATE_4M)}},
        {"nothing moves before an activation",
         {Loss(60u, FLOW_STATE_IDLE, kPreset, 1, 0), Stop(FLOW_STATE_IDLE), Expire(FLOW_STATE_IDLE)}},
        {"a second activation on a level changes nothing",
         {Activate(2000u, FLOW_STATE_1M), Activate(8192u, FLOW_STATE_1M)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(TransInitFlowManagers(), 0u);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step &s = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            uint32_t out = kPreset;
            for (uint32_t r = 0; r < s.repeat; ++r) {
                switch (s.op) {
                    case kInit:
                        ASSERT_EQ(TransInitFlowManagers(), 0u);
                        break;
                    case kActivate:
                        (void)TransActiveBandWidthCtrl(s.value);
                        break;
                    case kLoss:
                        out = kPreset;
                        (void)FlowCtrlBandWidthCalc(s.value, &out);
                        break;
                    case kExpire:
                        TransFlowCtrlExpireTimerForTest();
                        break;
                    case kStop:
                        (void)TransSessionStop();
                        break;
                }
            }
            const FlowCtrlView v = TransFlowCtrlViewForTest();
            EXPECT_EQ(v.state, s.state);
            if (s.op == kLoss) {
                EXPECT_EQ(out, s.out) << "written only on a level change";
            }
            if (s.count >= 0) {
                EXPECT_EQ(v.historyCount, uint32_t(s.count));
            }
            EXPECT_EQ(v.timerArmed, v.state == FLOW_STATE_ACTIVE) << "the wait's timer lives with Active";
            EXPECT_EQ(v.allowedBandwidth, v.state == FLOW_STATE_IDLE ? 0u : 4096u);
        }
    }
}

// The results and the history the report leaves behind.
TEST_F(FlowCtrl, ReportsKeepTheirNewestTwentyAndAnswerTheEnginesResult)
{
    uint32_t out = kPreset;
    EXPECT_EQ(FlowCtrlBandWidthCalc(50u, nullptr), 1u) << "no word to write";
    EXPECT_EQ(FlowCtrlBandWidthCalc(50u, &out), 1u) << "no row of Idle takes a loss";
    EXPECT_EQ(out, kPreset);
    EXPECT_EQ(TransActiveBandWidthCtrl(1000u), 1u) << "Active has no row for a second start";
    EXPECT_EQ(TransActiveBandWidthCtrl(8192u), 0u) << "Active takes the level of a later activation";
    EXPECT_EQ(TransFlowCtrlViewForTest().state, uint32_t(FLOW_STATE_4M));
    // In 4M clean reports are recorded and refused; the history holds the newest twenty.
    for (uint32_t i = 0; i < 25u; ++i) {
        EXPECT_EQ(FlowCtrlBandWidthCalc(i % 2u == 0u ? 0u : 2u, &out), 1u);
    }
    EXPECT_EQ(FlowCtrlBandWidthCalc(3u, &out), 1u) << "one light loss";
    FlowCtrlView v = TransFlowCtrlViewForTest();
    EXPECT_EQ(v.historyCount, 26u) << "the count is not capped";
    EXPECT_EQ(v.history[0], 6u) << "the light loss is the newest";
    EXPECT_EQ(v.history[1], 5u);
    EXPECT_EQ(FlowCtrlBandWidthCalc(30u, &out), 0u) << "the heavy loss moves";
    EXPECT_EQ(out, 3072u);
    EXPECT_EQ(TransSessionStop(), 0u);
    EXPECT_EQ(TransSessionStop(), 1u) << "Idle has no stop row";
    v = TransFlowCtrlViewForTest();
    EXPECT_EQ(v.historyCount, 0u);
    EXPECT_EQ(v.history[0], 0u);
}

// The end of the active wait comes from the timer thread while the control task activates,
// reports and stops: the machine stays whole and each wait's timer is closed with it.
TEST_F(FlowCtrl, TheTimerFeedRacesTheControlTask)
{
    TransFlowCtrlSeamSetActiveWait(1u);  // the real timer ends waits too
    std::atomic<bool> done{false};
    std::thread timer([&] {
        while (!done.load()) {
            TransFlowCtrlExpireTimerForTest();
            std::this_thread::yield();
        }
    });
    const uint32_t bandwidths[] = {1000u, 8192u, 3500u, 1000u, 2500u, 1500u};
    for (int round = 0; round < 20000; ++round) {
        (void)TransActiveBandWidthCtrl(bandwidths[round % 6]);
        uint32_t out = 0u;
        (void)FlowCtrlBandWidthCalc(static_cast<uint32_t>((round * 7) % 40), &out);
        if (round % 5 == 4) {
            (void)TransSessionStop();
        }
        const FlowCtrlView v = TransFlowCtrlViewForTest();
        ASSERT_LT(v.state, uint32_t(FLOW_STATE_COUNT));
        ASSERT_EQ(v.timerArmed, v.state == FLOW_STATE_ACTIVE) << round;
    }
    done.store(true);
    timer.join();
}

}  // namespace
}  // namespace flowctrl
