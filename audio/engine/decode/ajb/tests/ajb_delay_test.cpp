/*
 * The adaptive buffer's delay object: the net-delay average per concealment type, the jitter
 * windows' weights, the estimate's growth and caps, the start phase and the compress limits.
 */
#include <gtest/gtest.h>

#include <climits>

#include "jbx_jb_delay.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kPerMs = kRate / 1000;

/* Packets of packetMs; each arrives at its send time plus the delay given. */
struct Stream {
    explicit Stream(int32_t concealType = 0, uint32_t packetMs = 20) : packetMs(packetMs)
    {
        JBX_JB_Algm_Init(&obj, &est, concealType, 7);
    }
    JbxDelayOutput Packet(int32_t delayMs, uint32_t levelMs = 60, uint8_t outOfOrder = 0)
    {
        JbxDelayInput in{};
        in.ts = 1000u + n * packetMs * kPerMs;
        in.arrivalMs = 5000u + n * packetMs + static_cast<uint32_t>(delayMs);
        in.seq = static_cast<uint16_t>(n);
        in.playoutLevel = levelMs * kPerMs;
        in.playoutTs = in.ts; /* the newest packet is at the playout point */
        in.packetTime = packetMs * kPerMs;
        in.storeCount = 1;
        in.rate = kRate;
        in.mode = JBX_JB_MODE_ADAPTIVE;
        in.outOfOrder = outOfOrder;
        JbxDelayOutput out{};
        EXPECT_EQ(JBX_JB_Algm_Update(&obj, &est, &in, &out), 0);
        ++n;
        return out;
    }
    JbxDelayObj obj{};
    JbxDelayEstimator est{};
    uint32_t packetMs;
    uint32_t n = 0;
};

TEST(AjbDelay, InitValuesAndArguments)
{
    Stream s;
    EXPECT_EQ(s.obj.aveNetDelay, JBX_JB_NET_DELAY_UNSET);
    EXPECT_EQ(s.obj.aveJitter, 40.0);
    EXPECT_EQ(s.obj.estDelay, JBX_JB_EST_UNSET);
    EXPECT_EQ(s.obj.jitterWeight, 300);
    EXPECT_EQ(s.obj.minBufDelay, INT_MAX);
    EXPECT_EQ(s.obj.startPhase, 1);
    JbxDelayInput in{};
    JbxDelayOutput out{};
    EXPECT_EQ(JBX_JB_Algm_Update(nullptr, &s.est, &in, &out), -1);
    EXPECT_EQ(JBX_JB_Algm_Update(&s.obj, &s.est, &in, &out), -1); /* rate 0 */
}

/* The net delay is relative to the first packet; the average moves by the type's weights and
 * type 2 keeps the first value. */
TEST(AjbDelay, NetDelayAverageByConcealType)
{
    struct Case {
        int32_t type;
        uint16_t w0, w1;
    } cases[] = {{0, 2, 20}, {1, 5, 10}, {2, 0, 0}};
    for (const Case &c : cases) {
        Stream s(c.type);
        EXPECT_EQ(s.obj.netWeight[0], c.w0);
        EXPECT_EQ(s.obj.netWeight[1], c.w1);
        JbxDelayOutput out = s.Packet(10);
        EXPECT_EQ(out.estDelay, 0);
        EXPECT_EQ(s.obj.aveNetDelay, 0.0);
        out = s.Packet(110, 0); /* 100 ms later than the first, buffer near empty: first weight */
        EXPECT_EQ(out.netDelay, 100);
        EXPECT_DOUBLE_EQ(s.obj.aveNetDelay, 100.0 * c.w0 / 1000.0) << c.type;
        const double before = s.obj.aveNetDelay;
        s.Packet(110, 500); /* well above target: second weight */
        EXPECT_DOUBLE_EQ(s.obj.aveNetDelay, before + (100.0 - before) * c.w1 / 1000.0) << c.type;
        if (c.type == 2) {
            EXPECT_EQ(s.obj.aveNetDelay, 0.0);
        }
    }
}

/* Windows of 40 packets: the range of the net delay and the weight it selects. */
TEST(AjbDelay, JitterWindowWeights)
{
    struct Case {
        int32_t range;
        uint16_t weight;
        int32_t high, med;
    } cases[] = {{0, 150, 0, 0}, {30, 150, 0, 0}, {150, 150, 0, 1}, {250, 150, 1, 1}};
    for (const Case &c : cases) {
        Stream s;
        s.Packet(0);
        for (int i = 1; i < 41; ++i) {
            s.Packet(i == 20 ? c.range : 0);
        }
        EXPECT_EQ(s.obj.curJitter, c.range);
        EXPECT_EQ(s.obj.jitterWeight, c.weight) << c.range;
        EXPECT_EQ(s.obj.highCount, c.high);
        EXPECT_EQ(s.obj.medCount, c.med);
        /* The end of the start phase (300 ms) set 150; a single window above the average keeps it. */
        const double expect = 40.0 + (c.range - 40.0) * c.weight / 1000.0;
        EXPECT_DOUBLE_EQ(s.obj.aveJitter, expect) << c.range;
    }
    /* Four windows in a row far above the average: the fast weight. */
    Stream s;
    s.Packet(0);
    for (int w = 0; w < 4; ++w) {
        for (int i = 0; i < 40; ++i) {
            s.Packet(i == 20 ? 1000 : 0);
        }
    }
    EXPECT_EQ(s.obj.highCount, 4);
    EXPECT_EQ(s.obj.jitterWeight, 500);
}

/* The estimate jumps up with the delay at once; without a peak pattern it is capped by the
 * current total delay + 40 and by the recent spread. */
TEST(AjbDelay, EstimateGrowsAtOnceAndIsCapped)
{
    Stream s;
    for (int i = 0; i < 20; ++i) {
        s.Packet(0);
    }
    JbxDelayOutput out = s.Packet(300, 100);
    EXPECT_EQ(out.netDelay, 300);
    EXPECT_EQ(out.estDelay, 300);
    EXPECT_EQ(s.obj.following, 1);
    out = s.Packet(0, 100); /* back at once, 100 ms buffered: capped at C + 40 */
    EXPECT_EQ(out.curDelay, 100);
    EXPECT_EQ(out.estDelay, 140);
    out = s.Packet(0, 20);
    EXPECT_EQ(out.estDelay, 60);
}

/* A spike now and then (one packet in 120 delayed by 200 ms) does not hold the buffer up: the
 * target stays at the ordinary delays, and a buffer 70 ms above them is compressed. */
TEST(AjbDelay, ARareSpikeDoesNotHoldTheBuffer)
{
    Stream s;
    bool compressed = false;
    for (int i = 0; i < 1500; ++i) {
        s.Packet(i % 120 == 119 ? 200 : (i % 3) * 10, 70);
        compressed = compressed || (i > 600 && s.obj.decision == JBX_JB_DECISION_COMPRESS);
    }
    EXPECT_LE(s.obj.target, 20);
    EXPECT_TRUE(compressed);
}

/* No decision in the first 300 ms of stream time, even with the buffer far above target. */
TEST(AjbDelay, StartPhaseDecidesNothing)
{
    Stream s(0, 5);
    int firstCompressMs = -1;
    for (int i = 0; i < 200 && firstCompressMs < 0; ++i) {
        s.Packet(0, 500);
        if (s.obj.decision == JBX_JB_DECISION_COMPRESS) {
            firstCompressMs = i * 5;
        }
    }
    EXPECT_GE(firstCompressMs, JBX_JB_START_PHASE_MS);
    EXPECT_EQ(s.obj.jitterWeight, 150);
}

/* Above target for more than average jitter / 10 + 50 packets: compress, limited by the smallest
 * buffering delay seen. */
TEST(AjbDelay, CompressLimitBySmallestDelay)
{
    struct Case {
        uint32_t levelMs;
        int32_t limit;
    } cases[] = {{60, 10}, {80, 10}, {100, 12}, {150, 12}, {151, 15}, {400, 15}};
    for (const Case &c : cases) {
        Stream s;
        int packets = 0;
        while (s.obj.decision != JBX_JB_DECISION_COMPRESS && packets < 500) {
            s.Packet(0, c.levelMs);
            ++packets;
        }
        ASSERT_EQ(s.obj.decision, JBX_JB_DECISION_COMPRESS) << c.levelMs;
        EXPECT_EQ(s.obj.compressLimit, c.limit) << c.levelMs;
        EXPECT_EQ(s.obj.minBufDelay, INT_MAX);
    }
    /* Within 20 ms of the target: never. */
    Stream near;
    for (int i = 0; i < 500; ++i) {
        near.Packet(0, 20);
        ASSERT_EQ(near.obj.decision, JBX_JB_DECISION_NONE) << i;
    }
    /* Out of order, the margin grows by the average jitter: 45 ms above target decides only in
     * order. */
    for (uint8_t ooo : {0, 1}) {
        Stream s;
        bool compressed = false;
        for (int i = 0; i < 100; ++i) {
            s.Packet(0, 45, ooo);
            compressed = compressed || s.obj.decision == JBX_JB_DECISION_COMPRESS;
        }
        EXPECT_EQ(compressed, ooo == 0u);
    }
}

}  // namespace

namespace {

/* Timestamps come from the network: half-range jumps, far steps back, a packet time below a
 * millisecond. The arithmetic must stay defined (the build traps on overflow and division by
 * zero) and the delays bounded. */
TEST(AjbDelay, HostileTimestampsKeepTheArithmeticDefined)
{
    struct Step {
        uint32_t tsStep;
        uint16_t seqStep;
        uint32_t playoutBehind; /* playout timestamp this far behind the packet */
        uint32_t packetTime;
    };
    const Step steps[] = {
        {960, 1, 0, 960},          {0x80000000u, 1, 0x80000000u, 80}, {960, 1, 0, 960},
        {0x7FFFFFFFu, 1, 0, 960},  {0x80000000u, 300, 0, 960},        {47, 1, 0, 1},
        {1, 1, 0, 0},              {0xF0000000u, 1, 0x80000000u, 960}, {0x40000000u, 9, 0x7FFFFF00u, 960},
    };
    JbxDelayObj obj{};
    JbxDelayEstimator est{};
    JBX_JB_Algm_Init(&obj, &est, 0, 1);
    uint32_t ts = 0;
    uint16_t seq = 0;
    uint32_t arrival = 0;
    for (int round = 0; round < 40; ++round) {
        for (const Step &s : steps) {
            ts += s.tsStep;
            seq = static_cast<uint16_t>(seq + s.seqStep);
            arrival += 20;
            JbxDelayInput in{};
            in.ts = ts;
            in.arrivalMs = arrival;
            in.seq = seq;
            in.playoutLevel = 960;
            in.playoutTs = ts - s.playoutBehind;
            in.packetTime = s.packetTime;
            in.storeCount = 3;
            in.rate = kRate;
            in.mode = JBX_JB_MODE_ADAPTIVE;
            JbxDelayOutput out{};
            ASSERT_EQ(JBX_JB_Algm_Update(&obj, &est, &in, &out), 0);
            est.packetMs = static_cast<int32_t>(s.packetTime / kPerMs); /* as the playout side sets it */
            JBX_JB_DelayEstimate_Tick(&est, 10);
        }
    }
    EXPECT_GE(est.packetMs, 0);
}

}  // namespace
