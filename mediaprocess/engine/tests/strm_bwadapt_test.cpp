// The bandwidth adaptation's tick as a function over scripted periods: no adaptation without a
// call bandwidth, no request before the first drop, a loss status of 20 dropping 2 Mbit/s to
// 1.6 Mbit/s, the rise after five good seconds (seven in STG mode), the rise ratio by the
// current bandwidth, unanswered requests repeated until the peer's TMMBN, and the receive-buffer
// length's cap.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine_test_support.h"
#include "mediapro_toolkit_internal.h"
#include "rtp_pool.h"
#include "stream/strm_bwadapt.h"
#include "stream/strm_bwdetect.h"
#include "stream/strm_channel.h"
#include "stream/strm_feedback.h"
#include "stream/strm_model.h"
#include "stream/strm_pass.h"
#include "stream/strm_strategy.h"
#include "stream/strm_timing.h"
#include "strm_test_records.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_rtp.h"
#include "vyra_test_wait.h"

namespace {

using Requests = std::vector<std::pair<uint32_t, uint32_t>>; // media, kbit/s

void Record(void *context, uint32_t media, uint32_t kbps)
{
    static_cast<Requests *>(context)->push_back({media, kbps});
}

StrgyPeriodInput Period(uint32_t callKbps, uint32_t packets, uint32_t lost, uint32_t bytes, bool stg = false)
{
    StrgyPeriodInput in{};
    in.callKbps = callKbps;
    in.mainKbps = callKbps;
    in.mainPackets = packets;
    in.mainLost = lost;
    in.mainBytes = bytes;
    in.rttMs = 60;
    in.mainPresent = 1;
    in.stg = stg ? 1 : 0;
    in.product = 1;
    return in;
}

class StrmBwAdaptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaProLogSetTapForTest(mptest::EngineTap);
        mptest::ClearEngineLog();
        StrgyBdDetectInit(&d_, 7, Record, &requests_);
    }
    void TearDown() override
    {
        StrmResetForTest();
        MediaProLogSetTapForTest(nullptr);
    }
    // Periods of loss at 2 Mbit/s (6 %, 15 % in STG mode, whose levels are higher) until the loss
    // status 20 drops the bandwidth.
    void DropOnce(bool stg = false)
    {
        for (int i = 0; i < 20 && d_.BandState != -1; ++i) {
            RTP_AdjustBandWidthDueToLostAndDelay(&d_, stg ? Period(2000, 850, 150, 260000, true)
                                                          : Period(2000, 940, 60, 260000));
        }
        ASSERT_EQ(d_.BandState, -1);
    }
    StrgyBdDetect d_;
    Requests requests_;
};

TEST_F(StrmBwAdaptTest, ACallBandwidthOfZeroNeverAdapts)
{
    for (int i = 0; i < 10; ++i) {
        RTP_AdjustBandWidthDueToLostAndDelay(&d_, Period(0, 500, 500, 100000));
    }
    EXPECT_TRUE(requests_.empty());
    EXPECT_EQ(d_.TimerCount, 0);
    EXPECT_EQ(d_.udwCurBandWidth, 0);
    EXPECT_EQ(mptest::EngineLogged("ulCallBandWidth=0, no need to adjust bandwith!"), 10u);
}

TEST_F(StrmBwAdaptTest, TheFirstRequestFollowsTheFirstDropAndFiveGoodSecondsRise)
{
    // Good periods before any drop ask for nothing.
    for (int i = 0; i < 10; ++i) {
        RTP_AdjustBandWidthDueToLostAndDelay(&d_, Period(2000, 1000, 0, 260000));
    }
    EXPECT_TRUE(requests_.empty());
    EXPECT_GE(mptest::EngineLogged("Haven't drop yet"), 1u);

    // Loss status 20 ("Enter lost 2e") drops 2 Mbit/s by 20 %.
    DropOnce();
    EXPECT_EQ(mptest::EngineLogged("Enter lost 2e"), 1u);
    EXPECT_EQ(mptest::EngineLogged("netATE: first drop!"), 1u);
    EXPECT_EQ(d_.udwCurBandWidth, 1600000);
    EXPECT_EQ(requests_, (Requests{{1, 1600}}));
    EXPECT_EQ(d_.BandState, -1);
    RTP_RecvTMMBN(&d_, 1); // the peer answers at once: nothing is repeated

    // Four good seconds hold, the fifth rises by gear 1 outside the ceiling (9 %).
    for (int i = 0; i < 4; ++i) {
        RTP_AdjustBandWidthDueToLostAndDelay(&d_, Period(2000, 1000, 0, 260000));
    }
    EXPECT_EQ(requests_.size(), 1u);
    RTP_AdjustBandWidthDueToLostAndDelay(&d_, Period(2000, 1000, 0, 260000));
    EXPECT_EQ(d_.RiseRatio, 9);
    EXPECT_EQ(d_.udwCurBandWidth, 1744000);
    EXPECT_EQ(requests_, (Requests{{1, 1600}, {1, 1744}}));
    EXPECT_EQ(d_.BandState, 1);
}

TEST_F(StrmBwAdaptTest, InStgModeSevenGoodSecondsRise)
{
    DropOnce(true);
    ASSERT_EQ(d_.HaveFlowCtrl, 1);
    const size_t afterDrop = requests_.size();
    for (int i = 0; i < 6; ++i) {
        RTP_AdjustBandWidthDueToLostAndDelay(&d_, Period(2000, 1000, 0, 260000, true));
    }
    EXPECT_EQ(requests_.size(), afterDrop);
    RTP_AdjustBandWidthDueToLostAndDelay(&d_, Period(2000, 1000, 0, 260000, true));
    EXPECT_EQ(requests_.size(), afterDrop + 1);
}

TEST_F(StrmBwAdaptTest, TheRiseRatioFollowsTheCurrentBandwidth)
{
    struct Row {
        int64_t current;
        int64_t ceiling; // 0: outside the ceiling
        int32_t ratio;
        int64_t to;
    };
    const Row rows[] = {
        {150000, 0, 20, 180000},        // below 192 kbit/s: 20 %
        {200000, 0, 13, 226000},        // below 256 kbit/s: 1.5 × 9
        {200000, 200000, 7, 214000},    // in the ceiling: 1.5 × 5
        {400000, 0, 11, 444000},        // below 512 kbit/s: 5/4 × 9
        {1000000, 1000000, 5, 1050000}, // the table in the ceiling
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.current));
        requests_.clear();
        StrgyBdDetectInit(&d_, 7, Record, &requests_);
        d_.HaveFlowCtrl = 1;
        d_.RisePeriodCnt = 1;
        d_.NetGoodCnt = 4;
        d_.udwCurBandWidth = row.current;
        d_.ulCeilingBand = row.ceiling;
        RTP_AdjustBandWidthDueToLostAndDelay(&d_, Period(10000, 1000, 0, 20000));
        EXPECT_EQ(d_.RiseRatio, row.ratio);
        EXPECT_EQ(d_.udwCurBandWidth, row.to);
        EXPECT_EQ(requests_, (Requests{{1, static_cast<uint32_t>(row.to / 1000)}}));
    }
}

TEST_F(StrmBwAdaptTest, AnUnansweredRequestIsRepeated)
{
    DropOnce();
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(d_.sess[BD_MAIN].bIsRecvWaitingTMMBN, 1u); // the request waits for the peer's TMMBN
    RTP_AdjustBandWidthDueToLostAndDelay(&d_, Period(2000, 1000, 0, 260000));
    EXPECT_EQ(requests_, (Requests{{1, 1600}, {1, 1600}}));
    EXPECT_EQ(d_.sess[BD_MAIN].ulTMMBRResendNum, 1u);
    EXPECT_EQ(mptest::EngineLogged("video bIsRecvWaitingTMMBN[1] ulTMMBRResendNum[0], send rtcp tmmbr again"), 1u);
    // The aux session's indication leaves main video waiting; main video's own ends the repeats.
    RTP_RecvTMMBN(&d_, 2);
    EXPECT_EQ(d_.sess[BD_MAIN].bIsRecvWaitingTMMBN, 1u);
    RTP_RecvTMMBN(&d_, 1);
    EXPECT_EQ(d_.sess[BD_MAIN].bIsRecvWaitingTMMBN, 0u);
    RTP_AdjustBandWidthDueToLostAndDelay(&d_, Period(2000, 1000, 0, 260000));
    EXPECT_EQ(requests_.size(), 2u);
    // Auto bandwidth off: nothing is requested, the analysis goes on.
    StrgyBdDetectInit(&d_, 7, nullptr, nullptr);
    requests_.clear();
    DropOnce();
    EXPECT_EQ(d_.udwCurBandWidth, 1600000);
    EXPECT_TRUE(requests_.empty());
}

TEST_F(StrmBwAdaptTest, TheReceiveBufferLengthIsCapped)
{
    struct Row {
        bool stg;
        int32_t jitter;
        uint32_t length;
        size_t tooBig;
    };
    const Row rows[] = {{false, 5000, 3000, 1}, {true, 5000, 5020, 0}, {false, 10, 60, 0}, {false, 200, 220, 0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.jitter);
        mptest::ClearEngineLog();
        StrgyBdDetectInit(&d_, 7, nullptr, nullptr);
        d_.stg = row.stg ? 1 : 0;
        EXPECT_EQ(RTP_SetVideoJitterBufferLengthNoSem(&d_, row.jitter, false), 0u);
        EXPECT_EQ(StrgyEngineJitterLength(), row.length);
        EXPECT_EQ(mptest::EngineLogged("JitterBufferLen(5020ms) is too big, change to 3000!"), row.tooBig);
    }
    // Falling from 300 ms to 60 ms, the length steps down by 80 % of the difference in 10 ms
    // units: (30 - 6) × 80 = 1920, so 300 - 19 = 281 ms.
    StrgyBdDetectInit(&d_, 7, nullptr, nullptr);
    (void)RTP_SetVideoJitterBufferLengthNoSem(&d_, 280, false);
    (void)RTP_SetVideoJitterBufferLengthNoSem(&d_, 40, false);
    EXPECT_EQ(StrgyEngineJitterLength(), 281u);
    StrgySetEngineJitterLengthForTest(60);
}

// The extension-delay sampler: a period of main-video packets within the window gives the jitter
// (fourth largest minus fourth smallest delay) and the period's delay; a rising delay history
// drops at once.
TEST_F(StrmBwAdaptTest, TheExtensionDelayOfAPeriodGivesItsJitterAndCanDrop)
{
    // Without the extension flag nothing is sampled.
    d_.sess[BD_MAIN].present = 1;
    EXPECT_EQ(RTP_UpdateVideoDelayAndJitter(&d_, 50, 1000), 0);
    EXPECT_EQ(d_.Count, 0u);
    d_.sess[BD_MAIN].extDelay = 1;
    const int32_t deltas[] = {50, 10, 10, 10, 10, -89, 1, 1, 1}; // running 50, 60 .. 90, 1 .. 4
    uint32_t t = 1000;
    for (int32_t delta : deltas) {
        (void)RTP_UpdateVideoDelayAndJitter(&d_, delta, t);
        t += 50;
    }
    EXPECT_EQ(d_.Largest[3], 60);
    EXPECT_EQ(d_.Smallest[3], 4);
    EXPECT_EQ(RTP_UpdateVideoDelayAndJitter(&d_, 0, 1600), 11); // past the 500 ms window
    EXPECT_EQ(d_.Jitter[0], 56);
    EXPECT_EQ(d_.Delay[0], 4);
    EXPECT_EQ(d_.AveJ, 11); // (0 × 800 + 56 × 200) / 1000
    EXPECT_EQ(StrgyEngineJitterLength(), 76u);
    EXPECT_TRUE(requests_.empty());

    // Delays 100, 200 and now 450 ms while the estimation is on: "Enter delay 1 c", a drop by 20 %.
    d_.Delay[0] = 200;
    d_.Delay[1] = 100;
    d_.TimerCount = 10;
    d_.DelayEstimationOn = 1;
    d_.udwCurBandWidth = 2000000;
    d_.ulCurrentTopBand = 2080000;
    (void)RTP_UpdateVideoDelayAndJitter(&d_, 446, 2000);
    (void)RTP_UpdateVideoDelayAndJitter(&d_, 0, 2600);
    EXPECT_EQ(d_.Delay[0], 450);
    EXPECT_EQ(mptest::EngineLogged("Enter delay 1 c"), 1u);
    EXPECT_EQ(d_.udwCurBandWidth, 1600000);
    EXPECT_EQ(requests_, (Requests{{1, 1600}}));
    StrgySetEngineJitterLengthForTest(60);
}

std::mutex g_flowLock;
std::vector<std::pair<uint32_t, uintptr_t>> g_flows; // stream, rate
void RecordFlow(uint32_t type, uint32_t strmNo, void *data)
{
    if (type == STRM_EVENT_FLOW_CTRL) {
        std::lock_guard<std::mutex> guard(g_flowLock);
        g_flows.push_back({strmNo, reinterpret_cast<uintptr_t>(data)});
    }
}

// The user parameters switch detection: a "conf" user gets the record and its timer, a "byom"
// user none; the snapshot reads the user's call rate and streams; a request raises event 3 for
// the first receiving video stream with the rate in the data word; the FEC level of a receiving
// video stream reaches the record.
TEST_F(StrmBwAdaptTest, DetectionOnTheStreamModel)
{
    uint32_t byom = 0;
    ASSERT_EQ(StreamInitStrmUser(STRM_APP_BYOM, &byom), 0u);
    MediaProcessUserParam param{};
    param.kind = 1;
    param.bwDetect = 1;
    param.Autobandwidth = 1;
    EXPECT_EQ(MediaProcessConfigUserParam(byom, &param), 0u);
    EXPECT_EQ(mptest::EngineLogged("not support user byom to detect network"), 1u);
    uint32_t id = 0;
    ASSERT_EQ(StreamInitStrmUser(STRM_APP_CONF, &id), 0u);
    ASSERT_EQ(MediaProcessConfigUserParam(id, &param), 0u);
    StrmUser *user = StrmGetUser(id);
    ASSERT_NE(user, nullptr);
    {
        StrmLock guard;
        EXPECT_EQ(StrmGetUser(byom)->bdDetect, nullptr);
        ASSERT_NE(user->bdDetect, nullptr);
        EXPECT_NE(user->userParamTimer, 0u);
    }
    uint16_t far = 0;
    const int peer = mptest::LoopbackUdp(&far);
    ASSERT_GE(peer, 0);
    constexpr uint32_t kRecv = 0x10200;
    ASSERT_EQ(MediaProcessAddStrmToUser(id, kRecv), 0u);
    (void)mptest::Configure(kRecv, far);
    ASSERT_EQ(StreamSetMaxUserBandwidth(id, 2000), 0u);
    StreamSetAntiPktLoss(kRecv, 2);
    StrmLock guard;
    user->sessions[MEDIAPROCESS_MEDIA_VIDEO].callback = RecordFlow;
    EXPECT_EQ(user->bdDetect->AntiPktLoss, 3);
    const StrgyPeriodInput in = StrmBdDetectSnapshot(user);
    EXPECT_EQ(in.callKbps, 2000u);
    EXPECT_EQ(in.mainPresent, 1u);
    EXPECT_EQ(in.auxPresent, 0u);
    EXPECT_EQ(in.rttMs, 60u);
    StrmBdDetectTick(user);
    EXPECT_EQ(user->bdDetect->ulCallBandWidth, 2000u);
    EXPECT_EQ(user->bdDetect->TimerCount, 1);
    // A receive-buffer length from the jitter reaches the video receive streams with the next
    // tick: 200 + the engine-wide length + 2 x the round trip.
    RtpCacheInfo cache{};
    ASSERT_EQ(RtpGetCacheInfo(StrmGetChannel(kRecv)->rtpInstance, &cache), 0u);
    const uint32_t configured = cache.delayMs;
    ASSERT_EQ(RTP_SetVideoJitterBufferLengthNoSem(user->bdDetect, 100, false), 0u);
    EXPECT_EQ(user->bdDetect->ListBufferLenMs[BD_MAIN], 200u + 120u + 2u * 60u);
    EXPECT_EQ(user->bdDetect->ListBufferLenMs[BD_AUX], 0u); // no aux stream
    ASSERT_EQ(RtpGetCacheInfo(StrmGetChannel(kRecv)->rtpInstance, &cache), 0u);
    EXPECT_EQ(cache.delayMs, configured);
    StrmBdDetectTick(user);
    ASSERT_EQ(RtpGetCacheInfo(StrmGetChannel(kRecv)->rtpInstance, &cache), 0u);
    EXPECT_EQ(cache.delayMs, 440u);
    StrgySetEngineJitterLengthForTest(60);
    g_flows.clear();
    RTP_SendTUPAutoBandWidth(1500, user->bdDetect, 1);
    {
        std::lock_guard<std::mutex> flows(g_flowLock);
        EXPECT_EQ(g_flows, (std::vector<std::pair<uint32_t, uintptr_t>>{{kRecv, 1500}}));
    }
    // The request waits for the peer's flow indication; a TMMBN on the video session ends it.
    EXPECT_EQ(user->bdDetect->sess[BD_MAIN].bIsRecvWaitingTMMBN, 1u);
    RtcpRateRecord answer{};
    answer.handle = StrmGetChannel(kRecv)->rtpInstance;
    answer.kbps = 1500;
    StrmVideoRtcpTmmbn(&user->sessions[MEDIAPROCESS_MEDIA_VIDEO], &answer, 1);
    EXPECT_EQ(user->bdDetect->sess[BD_MAIN].bIsRecvWaitingTMMBN, 0u);
    param.bwDetect = 0;
    ASSERT_EQ(MediaProcessConfigUserParam(id, &param), 0u);
    EXPECT_EQ(user->bdDetect, nullptr);
    EXPECT_EQ(user->userParamTimer, 0u);
    close(peer);
}

// Another engine's delay figures (0x7F0019) reach the user's adaptation record: words 0 to 3 as
// total delay, fixed delay, fixed jitter and current jitter; an unknown stream is logged.
TEST_F(StrmBwAdaptTest, ExternalDelayFiguresReachTheRecord)
{
    MediaProcessExternalJitter jitter{};
    jitter.AudTotalDelay = 180;
    jitter.vidDelay = 40;
    jitter.vidJitter = 25;
    jitter.AudCurJitter = 5000;
    jitter.vidJitter2 = 16000;
    EXPECT_EQ(MediaProcessConfigExternalJitterParam(0x200, &jitter), 0u);
    EXPECT_EQ(mptest::EngineLogged("Not found userid"), 1u);
    uint32_t id = 0;
    ASSERT_EQ(StreamInitStrmUser(STRM_APP_CONF, &id), 0u);
    ASSERT_EQ(MediaProcessAddStrmToUser(id, 0x200), 0u);
    MediaProcessUserParam param{};
    param.kind = 1;
    param.bwDetect = 1;
    ASSERT_EQ(MediaProcessConfigUserParam(id, &param), 0u);
    EXPECT_EQ(MediaProcessConfigExternalJitterParam(0x200, &jitter), 0u);
    {
        StrmLock guard;
        const StrgyBdDetect *d = StrmGetUser(id)->bdDetect;
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Delay[0], 180);
        EXPECT_EQ(d->FixedDelay, 40);
        EXPECT_EQ(d->FixedJitter, 25);
        EXPECT_EQ(d->bIsNetDelayUpdate, 1u);
        EXPECT_EQ(d->bIsNetDelayAbnormal, 0u);
    }
    // The current jitter sets the receive-buffer length, capped.
    EXPECT_EQ(StrgyEngineJitterLength(), static_cast<uint32_t>(BD_JITTER_CAP_MS));
    EXPECT_EQ(mptest::EngineLogged("is too big, change to 3000"), 1u);
    param.bwDetect = 0;
    ASSERT_EQ(MediaProcessConfigUserParam(id, &param), 0u);
    StrgySetEngineJitterLengthForTest(60);
}

// The STG mode's jitter tests of a period's end, in their order: the first that holds names the
// drop; none below 128 kbit/s, in the first four seconds or with a small jitter.
TEST_F(StrmBwAdaptTest, StgJitterTestsInTheirOrder)
{
    struct Row {
        const char *name;
        std::vector<int32_t> delays; // newest first
        std::vector<int32_t> jitters;
        int32_t curJ;
        int64_t bandwidth;
        int32_t timerCount;
        int32_t hit;
    };
    const std::vector<Row> rows = {
        {"delay and jitter rising", {300, 200, 100}, {300, 200, 100}, 250, 1000000, 5, 1},
        {"five rising delays", {100, 90, 80, 70, 60}, {}, 250, 1000000, 5, 2},
        {"four rising delays", {100, 90, 80, 70, 75}, {}, 250, 1000000, 5, 3},
        {"two rising, a large jitter", {110, 95, 85, 83, 84}, {}, 1200, 1000000, 5, 4},
        {"small jitter", {300, 200, 100}, {300, 200, 100}, 50, 1000000, 5, 0},
        {"first seconds", {300, 200, 100}, {300, 200, 100}, 250, 1000000, 3, 0},
        {"low band", {300, 200, 100}, {300, 200, 100}, 250, 100000, 5, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        mptest::ClearEngineLog();
        StrgyBdDetectInit(&d_, 7, Record, &requests_);
        d_.stg = 1;
        d_.FixedJitter = 100;
        d_.udwCurBandWidth = row.bandwidth;
        d_.TimerCount = row.timerCount;
        d_.CurJ = row.curJ;
        std::copy(row.delays.begin(), row.delays.end(), d_.Delay);
        std::copy(row.jitters.begin(), row.jitters.end(), d_.Jitter);
        EXPECT_EQ(RTP_CheckIfStgDropByJitter(&d_), row.hit);
        if (row.hit != 0) {
            // 100 ms scaled by 768 / 1000 kbit/s, at least 80; a 25th of it at least 5; a tenth at least 20.
            EXPECT_EQ(mptest::EngineLogged("]stg " + std::to_string(row.hit) +
                                           ", JitterLen[80] JitterDiff[5] DelayDiff[20]"),
                      1u);
        } else {
            EXPECT_EQ(mptest::EngineLogged("]stg "), 0u);
        }
    }
}

// The receive notification samples the extension delay into the user's adaptation record on the
// receiving thread, without the stream lock, while the one-second tick and the statistics read
// the record under it on another: the record's leaf lock orders them (ThreadSanitizer shows a
// race here otherwise).
TEST_F(StrmBwAdaptTest, ReceiveSamplesAndTheTickShareTheRecord)
{
    uint16_t farPort = 0;
    const int far = mptest::LoopbackUdp(&farPort);
    ASSERT_GE(far, 0);
    uint32_t id = 0;
    ASSERT_EQ(StreamInitStrmUser(STRM_APP_CONF, &id), 0u);
    MediaProcessUserParam param{};
    param.kind = 1;
    param.bwDetect = 1;
    ASSERT_EQ(MediaProcessConfigUserParam(id, &param), 0u);
    constexpr uint32_t kRecv = 0x10200;
    ASSERT_EQ(MediaProcessAddStrmToUser(id, kRecv), 0u);
    const uint16_t local = mptest::Configure(kRecv, farPort);
    ASSERT_EQ(StreamSetRtpBit1x(kRecv, MEDIAPROCESS_DIR_RECV, 5), 0u);
    ASSERT_EQ(StreamSetMaxUserBandwidth(id, 2000), 0u);
    StrmUser *user = StrmGetUser(id);
    {
        StrmLock guard;
        StrmBdDetectTick(user); // main video present, its delay in the extension
        ASSERT_EQ(user->bdDetect->sess[BD_MAIN].extDelay, 1u);
    }
    std::atomic<bool> stop{false};
    std::thread receiver([&] {
        while (!stop.load()) {
            StrmWriteNetToRecv(0, 1000);
        }
    });
    std::thread sender([&] {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(local);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (uint32_t seq = 1; !stop.load(); ++seq) {
            uint8_t b[40] = {0x90, 96, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq), 0, 0, 0x10, 0,
                             0xAB, 0xCD, 0xEF, 0x01, 0xBE, 0xDE, 0, 3, 0x5A};
            const uint32_t t = 1000u + 7u * seq;
            b[20] = static_cast<uint8_t>(t >> 24);
            b[21] = static_cast<uint8_t>(t >> 16);
            b[22] = static_cast<uint8_t>(t >> 8);
            b[23] = static_cast<uint8_t>(t);
            (void)sendto(far, b, sizeof(b), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to));
            if (seq % 10 == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });
    auto samples = [&] {
        StrmLock guard;
        std::lock_guard<std::mutex> leaf(StrmBdLeafLock(user));
        return user->bdDetect != nullptr ? user->bdDetect->Count : 0u;
    };
    // Each tick rewrites the sessions' part of the record that every sample reads; the samples
    // after it are waited for without taking any lock the receiving thread holds, so only the
    // leaf lock orders the two.
    bool sampled = true;
    for (int round = 0; round < 20 && sampled; ++round) {
        {
            StrmLock guard;
            StrmBdDetectTick(user);
        }
        const uint32_t before = samples();
        sampled = vyra::test::WaitFor([&] { return samples() >= before + 5u; }, 30000);
    }
    uint8_t record[MEDIAPROCESS_STATISTICS_LEN];
    EXPECT_EQ(MediaProcessGetStatistics(kRecv, record), 0u);
    stop.store(true);
    sender.join();
    receiver.join();
    EXPECT_TRUE(sampled) << samples();
    param.bwDetect = 0;
    ASSERT_EQ(MediaProcessConfigUserParam(id, &param), 0u);
    close(far);
}

// The socket modes stay 0 in this system; a session configured with socket mode 2 ("STG") puts
// the user's adaptation into its STG branches, here the larger receive-buffer cap of video.
TEST_F(StrmBwAdaptTest, ASocketModeOfTwoTakesTheStgBranches)
{
    uint32_t id = 0;
    ASSERT_EQ(StreamInitStrmUser(STRM_APP_CONF, &id), 0u);
    MediaProcessUserParam param{};
    param.kind = 1;
    param.bwDetect = 1;
    ASSERT_EQ(MediaProcessConfigUserParam(id, &param), 0u);
    ASSERT_EQ(StreamSetMaxUserBandwidth(id, 2000), 0u);
    StrmUser *user = StrmGetUser(id);
    for (const uint32_t mode : {0u, 2u}) {
        SCOPED_TRACE(mode);
        mptest::ClearEngineLog();
        StrmLock guard;
        user->sessions[MEDIAPROCESS_MEDIA_VIDEO].rmtSockMode = mode;
        EXPECT_EQ(StrmBdDetectSnapshot(user).stg, mode == 2 ? 1u : 0u);
        StrmBdDetectTick(user);
        EXPECT_EQ(user->bdDetect->stg, mode == 2 ? 1u : 0u);
        (void)RTP_SetVideoJitterBufferLengthNoSem(user->bdDetect, 5000, false);
        EXPECT_EQ(StrgyEngineJitterLength(), mode == 2 ? 5020u : 3000u);
        EXPECT_EQ(mptest::EngineLogged("is too big"), mode == 2 ? 0u : 1u);
    }
    param.bwDetect = 0;
    ASSERT_EQ(MediaProcessConfigUserParam(id, &param), 0u);
    StrgySetEngineJitterLengthForTest(60);
}

uint32_t FixedNowMs()
{
    return 5000;
}

// The receive notification, as a receiving instance calls it (without the stream lock), against
// the user's tick under the stream lock: nothing but the user's leaf lock orders their use of the
// delay estimator and the adaptation record (the notification writes no log line within a
// period, so ThreadSanitizer sees no other order between them).
TEST_F(StrmBwAdaptTest, TheReceiveNotificationAndTheTickShareOnlyTheLeafLock)
{
    uint16_t farPort = 0;
    const int far = mptest::LoopbackUdp(&farPort);
    ASSERT_GE(far, 0);
    uint32_t id = 0;
    ASSERT_EQ(StreamInitStrmUser(STRM_APP_CONF, &id), 0u);
    MediaProcessUserParam param{};
    param.kind = 1;
    param.bwDetect = 1;
    ASSERT_EQ(MediaProcessConfigUserParam(id, &param), 0u);
    constexpr uint32_t kRecv = 0x10200;
    ASSERT_EQ(MediaProcessAddStrmToUser(id, kRecv), 0u);
    (void)mptest::Configure(kRecv, farPort);
    ASSERT_EQ(StreamSetRtpBit1x(kRecv, MEDIAPROCESS_DIR_RECV, 5), 0u);
    ASSERT_EQ(StreamSetMaxUserBandwidth(id, 2000), 0u);
    StrmUser *user = StrmGetUser(id);
    StrmSession *session = &user->sessions[MEDIAPROCESS_MEDIA_VIDEO];
    uint32_t rtp = 0;
    {
        StrmLock guard;
        StrmBdDetectTick(user);
        rtp = StrmGetChannel(kRecv)->rtpInstance;
    }
    StrmSetTimingClockForTest(FixedNowMs); // one period throughout: fewer than 200 samples
    QueueBuffer *buf = RtpApiAllocBuffer();
    ASSERT_NE(buf, nullptr);
    const uint8_t packet[40] = {0x90, 96, 0, 1, 0, 0, 0x10, 0, 0xAB, 0xCD, 0xEF, 0x01, 0xBE, 0xDE, 0, 3, 0x5A};
    std::memcpy(buf->data, packet, sizeof(packet));
    buf->len = sizeof(packet);
    constexpr uint32_t kCalls = 150;
    std::atomic<uint32_t> calls{0};
    std::thread notifier([&] {
        for (uint32_t i = 0; i < kCalls; ++i) {
            StrmRecvDelayNotify(session, rtp, RTP_NOTIFY_RECEIVED, buf, 0, 0, 0);
            calls.store(i + 1);
            std::this_thread::yield();
        }
    });
    EXPECT_TRUE(vyra::test::WaitFor(
        [&] {
            StrmLock guard;
            StrmBdDetectTick(user);
            return calls.load() == kCalls;
        },
        30000));
    notifier.join();
    {
        StrmLock guard;
        std::lock_guard<std::mutex> leaf(StrmBdLeafLock(user));
        EXPECT_EQ(user->bdDetect->Count, kCalls - 1); // the first packet only primes the estimator
        EXPECT_EQ(session->delay.prevSendTime, 0u);
    }
    StrmSetTimingClockForTest(nullptr);
    (void)RtpApiFreeBuffer(buf);
    param.bwDetect = 0;
    ASSERT_EQ(MediaProcessConfigUserParam(id, &param), 0u);
    close(far);
}

} // namespace
