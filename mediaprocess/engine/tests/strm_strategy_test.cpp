// The sender's strategies as functions over their inputs: the send limits by mode (the whole
// multiplier table, mode 4's multipliers and their defaults), the setters' refusals, the
// transmit-queue search, the retransmission counts and residual loss of the AVC computation and
// the SVC budget loop; and the two ticks on real streams raising their events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "mediapro_toolkit_internal.h"
#include "mp_config.h"
#include "stream/strm_channel.h"
#include "stream/strm_model.h"
#include "stream/strm_strategy.h"
#include "strm_test_records.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_rtp.h"
#include "vyra_test_wait.h"

namespace {

class StrmStrategyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaProLogSetTapForTest(mptest::EngineTap);
        mptest::ClearEngineLog();
        MediaProcessConfigMapResetForTest();
    }
    void TearDown() override
    {
        MediaProcessConfigMapResetForTest();
        StrmResetForTest();
        MediaProLogSetTapForTest(nullptr);
    }
};

TEST_F(StrmStrategyTest, SendLimitsFollowTheModeTable)
{
    // Each row at its highest rate, and one above the previous row's.
    uint32_t previous = 0;
    for (const SendRateMultiplier &row : SendRateMultiplierTable) {
        const uint32_t top = row.highestRate == 4294967295u ? 7000u : row.highestRate;
        for (uint32_t rate : {top, previous + 1}) {
            SCOPED_TRACE(std::to_string(row.mode) + " at " + std::to_string(rate));
            EXPECT_EQ(StrgySendLimit(row.mode, 0, rate, false), rate * row.perSecond / 100u);
            EXPECT_EQ(StrgySendLimit(row.mode, 0, rate, true), rate * row.per10Ms / 100u);
        }
        previous = row.highestRate == 4294967295u ? 0u : row.highestRate;
    }
    struct Row {
        uint32_t mode;
        uint32_t rate;
        uint32_t perSecond;
        uint32_t per10Ms;
    };
    const Row rows[] = {
        {1, 4000, 4000, 10000}, {2, 4000, 4000, 4000}, {3, 777, 777, 777}, {0, 256, 384, 3072}, {0, 257, 385, 2570},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.mode) + " at " + std::to_string(row.rate));
        EXPECT_EQ(StrgySendLimit(row.mode, 100, row.rate, false), row.perSecond);
        EXPECT_EQ(StrgySendLimit(row.mode, 100, row.rate, true), row.per10Ms);
    }

    // Through the configuration: mode 4 without multipliers is the rate itself.
    ASSERT_EQ(MediaProcessConfigMapAdd(MP_CONFIG_RATE_LIMIT_MODE, 4), 0u);
    EXPECT_EQ(StrgyGetMaxSendRate(3000), 3000u);
    EXPECT_EQ(StrgyGetMaxSendRate10Ms(3000), 3000u);
    ASSERT_EQ(MediaProcessConfigMapAdd(MP_CONFIG_MULTIPLIER_1S, 150), 0u);
    ASSERT_EQ(MediaProcessConfigMapAdd(MP_CONFIG_MULTIPLIER_10MS, 300), 0u);
    EXPECT_EQ(StrgyGetMaxSendRate(3000), 4500u);
    EXPECT_EQ(StrgyGetMaxSendRate10Ms(3000), 9000u);
    // A user's call rate gives its two limits.
    ASSERT_EQ(MediaProcessConfigMapSet(MP_CONFIG_RATE_LIMIT_MODE, 1), 0u);
    uint32_t id = 0;
    ASSERT_EQ(StreamInitStrmUser(STRM_APP_BYOM, &id), 0u);
    ASSERT_EQ(StreamSetMaxUserBandwidth(id, 4000), 0u);
    StrmLock guard;
    EXPECT_EQ(StrmGetUser(id)->maxRate, 4000u);
    EXPECT_EQ(StrmGetUser(id)->maxRate10Ms, 10000u);
}

TEST_F(StrmStrategyTest, SettersRefuseWhatIsOutOfRange)
{
    ASSERT_EQ(MediaProcessConfigMapAdd(MP_CONFIG_MULTIPLIER_1S, 120), 0u);
    ASSERT_EQ(MediaProcessConfigMapAdd(MP_CONFIG_MULTIPLIER_10MS, 130), 0u);
    const uint32_t pairs[][2] = {{99, 100}, {100, 99}, {2001, 2000}, {2000, 2001}};
    for (const auto &pair : pairs) {
        EXPECT_EQ(StrgySetRateMultipliers(pair[0], pair[1]), 1u);
    }
    EXPECT_EQ(mptest::EngineLogged("overrange"), 4u);
    uint32_t value = 0;
    EXPECT_EQ(MediaProcessConfigMapGet(MP_CONFIG_MULTIPLIER_1S, &value), 0u);
    EXPECT_EQ(value, 120u);
    EXPECT_EQ(MediaProcessConfigMapGet(MP_CONFIG_MULTIPLIER_10MS, &value), 0u);
    EXPECT_EQ(value, 130u);
    EXPECT_EQ(StrgySetRateLimitMode(5), 1u);
    EXPECT_EQ(mptest::EngineLogged("no support mode:5"), 1u);
}

TEST_F(StrmStrategyTest, TheTransmitQueueSearchForTheReduction)
{
    StrgyTxQCtrl ctrl{};
    ctrl.count = STRGY_TXQ_POSITIONS;
    // Three rising depths: up by 2, nothing marked above; then a depth of 0: back down.
    for (uint32_t depth : {3u, 5u, 9u}) {
        StrgyTxQSample(&ctrl, depth);
    }
    EXPECT_EQ(ctrl.reduction, 2u);
    StrgyTxQSample(&ctrl, 0);
    EXPECT_EQ(ctrl.reduction, 0u);
    // A depth that neither rises twice nor is 0 leaves it.
    StrgyTxQSample(&ctrl, 4);
    EXPECT_EQ(ctrl.reduction, 0u);

    // Halving towards a marked position; a step of 2 where nothing is marked; clamped.
    struct Row {
        uint32_t from;
        std::vector<uint32_t> marked;
        int32_t step;
        uint32_t to;
    };
    const std::vector<Row> rows = {
        {2, {10}, 2, 6}, {10, {4}, -2, 7}, {6, {7}, 2, 7}, {6, {5}, -2, 5},
        {20, {}, 2, 22}, {20, {}, -2, 18}, {79, {}, 2, 79}, {1, {}, -2, 0}, {0, {}, -2, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.from) + " by " + std::to_string(row.step));
        StrgyTxQCtrl c{};
        c.count = STRGY_TXQ_POSITIONS;
        c.reduction = row.from;
        for (uint32_t m : row.marked) {
            c.marks[m] = m;
        }
        StrgyTxQMove(&c, row.step);
        EXPECT_EQ(c.reduction, row.to);
        EXPECT_EQ(c.marks[row.to], row.to);
    }
    // Eight positions visited (25, 37, 43, 46, 48, 49, 50, 55): only they stay marked.
    StrgyTxQCtrl c{};
    c.count = STRGY_TXQ_POSITIONS;
    c.marks[50] = 50;
    c.marks[60] = 60;
    for (int i = 0; i < 8; ++i) {
        StrgyTxQMove(&c, 2);
    }
    EXPECT_EQ(c.reduction, 55u);
    EXPECT_EQ(c.recentCount, 0u);
    EXPECT_EQ(c.marks[60], 0u);
    for (uint32_t kept : {25u, 37u, 43u, 46u, 48u, 49u, 50u, 55u}) {
        EXPECT_EQ(c.marks[kept], kept);
    }
}

TEST_F(StrmStrategyTest, RetransmissionsFollowTheRoundTripAndTheLoss)
{
    struct Row {
        uint32_t rtt;
        uint32_t retransNum;
    };
    for (const Row &row : {Row{100, 1}, Row{20, 2}, Row{0, 3}, Row{5000, 1}}) {
        EXPECT_EQ(StrgyAvcRetransNum(row.rtt), row.retransNum) << row.rtt;
    }
    EXPECT_FLOAT_EQ(StrgyResidualLoss(10, 2, true, 0), 1.0f);
    EXPECT_FLOAT_EQ(StrgyResidualLoss(10, 2, false, 0), 10.0f); // no NACK: the loss itself
    EXPECT_FLOAT_EQ(StrgyResidualLoss(25, 1, true, 3), 25.0f);  // level 3 covers 20 % and more itself
    EXPECT_FLOAT_EQ(StrgyResidualLoss(25, 2, true, 2), 6.25f);

    // SVC: a round trip of 100 ms or more allows 2 retransmissions in 1 round, however rich the
    // budget.
    StrgySvcItem items[2] = {};
    items[0].bitrate = 300;
    items[0].loss = 10;
    items[0].rttMs = 120;
    items[1].bitrate = 1200;
    items[1].loss = 10;
    items[1].rttMs = 20;
    for (StrgySvcItem &it : items) {
        StrgySvcItemLimits(&it, 0);
    }
    EXPECT_EQ(items[0].roundsLimit, 1u);
    EXPECT_FLOAT_EQ(items[0].retransNumLimit, 2.0f);
    EXPECT_EQ(items[1].roundsLimit, 4u);
    StrgySvcBudget(items, 2, 64, 100000);
    EXPECT_LE(items[0].retransNum, 2u);
    EXPECT_EQ(items[0].rounds, 1u);
    // The first item saturates twice while the second takes its rounds: the loop ends there.
    EXPECT_EQ(items[1].rounds, 4u);
    EXPECT_EQ(items[1].retransNum, 1u);
    // A tight budget: the last item gives back until the total fits or is within 2 %.
    StrgySvcItem tight[2] = {items[0], items[1]};
    for (StrgySvcItem &it : tight) {
        StrgySvcItemLimits(&it, 0);
    }
    tight[1].loss = 40;
    StrgySvcBudget(tight, 2, 64, 2000);
    double total = 64;
    for (const StrgySvcItem &it : tight) {
        double sum = 0;
        for (uint32_t r = 1; r <= it.rounds; ++r) {
            sum += std::pow(it.loss / 100.0, r);
        }
        total += std::floor(it.bitrate * (1.0 + it.retransNum * sum));
    }
    EXPECT_TRUE(total <= 2000 || total - 2000 < 0.02 * total || (tight[1].retransNum < 2 && tight[1].retransNum <= tight[1].rounds))
        << total;
}

std::mutex g_eventLock;
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> g_events;
void RecordEvent(uint32_t type, uint32_t strmNo, void *data)
{
    std::vector<uint8_t> bytes(8, 0);
    if (data != nullptr) {
        std::memcpy(bytes.data(), data, type == 5 ? 4 : 8);
    }
    std::lock_guard<std::mutex> guard(g_eventLock);
    g_events.push_back({type | strmNo << 8, bytes});
}

// The ticks on a real send stream: the transmit-queue control raises event 5 at the enable and
// then the stream's bandwidth reduced, the retransmission tick sets the count for the default round trip (60 ms:
// 1) and raises event 6 {residual, count}; the FEC record shows the tick.
TEST_F(StrmStrategyTest, TheTicksOfASendingVideoStreamRaiseTheirEvents)
{
    uint16_t peerPort = 0;
    const int peer = mptest::LoopbackUdp(&peerPort);
    ASSERT_GE(peer, 0);
    uint32_t id = 0;
    ASSERT_EQ(StreamInitStrmUser(STRM_APP_BYOM, &id), 0u);
    StrmUser *user = StrmGetUser(id);
    constexpr uint32_t kSend = 0x10100;
    ASSERT_EQ(MediaProcessAddStrmToUser(id, kSend), 0u);
    {
        StrmLock guard;
        user->sessions[MEDIAPROCESS_MEDIA_VIDEO].callback = RecordEvent;
        g_events.clear();
    }
    (void)mptest::Configure(kSend, peerPort);
    ASSERT_EQ(StreamSetBandwidth(kSend, 1000), 0u);
    StrmLock guard;
    {
        // The enable ran the first tick.
        std::lock_guard<std::mutex> events(g_eventLock);
        ASSERT_FALSE(g_events.empty());
        EXPECT_EQ(g_events.front().first, 5u | kSend << 8);
        g_events.clear();
    }
    StrmChannel *channel = StrmGetChannel(kSend);
    ASSERT_NE(channel, nullptr);
    channel->txq.reduction = 2;
    StrgyTxQTick(&channel->txq);
    StrgyRetransTick(&user->retrans);
    std::lock_guard<std::mutex> events(g_eventLock);
    ASSERT_GE(g_events.size(), 2u);
    uint32_t value = 0;
    std::memcpy(&value, g_events[0].second.data(), 4);
    EXPECT_EQ(value, 980u);
    EXPECT_EQ(g_events[1].first, 6u | kSend << 8);
    float residual = -1;
    std::memcpy(&residual, g_events[1].second.data(), 4);
    EXPECT_FLOAT_EQ(residual, 0.0f);
    EXPECT_EQ(mptest::EngineLogged("notify stm 0x10100 fec constLostNum 0 lossRate 0.000000"), 1u);
    char text[512];
    ASSERT_GT(StrgyFecRecordText(text, sizeof(text)), 0u);
    EXPECT_NE(std::string(text).find("FecLostRecord\nvidLost=0.000000,auxLost=0.000000 txnum:1\n\rhdl="),
              std::string::npos)
        << text;
    close(peer);
}

// In the SVC mode (the configured flag of a user with bandwidth detection) the retransmission tick
// budgets the user's sending streams together: without loss every item rises to its limits.
TEST_F(StrmStrategyTest, TheSvcModeBudgetsTheUsersSendingStreams)
{
    uint16_t peerPort = 0;
    const int peer = mptest::LoopbackUdp(&peerPort);
    ASSERT_GE(peer, 0);
    uint32_t id = 0;
    ASSERT_EQ(StreamInitStrmUser(STRM_APP_CONF, &id), 0u);
    MediaProcessUserParam param{};
    param.kind = 1;
    param.bwDetect = 1;
    ASSERT_EQ(MediaProcessConfigUserParam(id, &param), 0u);
    constexpr uint32_t kSend = 0x10100;
    ASSERT_EQ(MediaProcessAddStrmToUser(id, kSend), 0u);
    (void)mptest::Configure(kSend, peerPort);
    ASSERT_EQ(StreamSetBandwidth(kSend, 1000), 0u);
    ASSERT_EQ(StreamSetMaxUserBandwidth(id, 100000), 0u);
    StreamSetSvcFlag(kSend, 1);
    StrmLock guard;
    StrmUser *user = StrmGetUser(id);
    user->sessions[MEDIAPROCESS_MEDIA_VIDEO].callback = RecordEvent;
    g_events.clear();
    const uint32_t allowed = RtpGetMaxAllowRtt(StrmGetChannel(kSend)->rtpInstance);
    StrgyRetransTick(&user->retrans);
    EXPECT_EQ(mptest::EngineLogged("notify svc stm 0x10100 fec constLostNum 0 lossRate 0.000000"), 1u);
    EXPECT_EQ(mptest::EngineLogged("strgyRetransAvcAdjust"), 0u);
    {
        std::lock_guard<std::mutex> events(g_eventLock);
        ASSERT_EQ(g_events.size(), 1u);
        EXPECT_EQ(g_events[0].first, 6u | kSend << 8);
    }
    // Round trip 60 ms (none measured): rounds up to 3 or the instance's own limit before the
    // tick, and 5 retransmissions.
    const uint32_t rounds = std::min(allowed != 0 ? allowed : 4u, 3u);
    char text[512];
    ASSERT_GT(StrgyFecRecordText(text, sizeof(text)), 0u);
    EXPECT_NE(std::string(text).find("retransRtt=" + std::to_string(rounds) + ",retransNum=5"), std::string::npos)
        << text;
    close(peer);
}

} // namespace
