// Temporal layers: the layer cycle, the layer budgets, opening and closing of the per-layer
// control under a scripted sequence of decisions, and the feedback into the layers' windows.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "temporal_layers.h"

namespace {

ExtRcLayerState Fresh()
{
    ExtRcLayerState s;
    std::memset(&s, 0, sizeof(s));
    return s;
}

TEST(TemporalLayers, CycleAfterAnIPictureAndAfterSkips)
{
    ExtRcLayerState s = Fresh();
    s.svcCnt = 7; // somewhere in a cycle
    ResetLayerCycle(s);
    std::vector<uint32_t> layers, pos;
    for (int i = 0; i < 8; i++) {
        FindSVClayer(s);
        layers.push_back(s.curLayer);
        pos.push_back(s.svcPos);
    }
    EXPECT_EQ(layers, (std::vector<uint32_t>{2, 1, 2, 0, 2, 1, 2, 0}));
    EXPECT_EQ(pos, (std::vector<uint32_t>{9, 10, 11, 12, 13, 14, 15, 16}));
    // A discarded picture: the next one takes its layer.
    ResetLayerCycle(s);
    FindSVClayer(s); // 2
    FindSVClayer(s); // 1, discarded
    SkipLayerPicture(s);
    FindSVClayer(s);
    EXPECT_EQ(s.curLayer, 1u);
    FindSVClayer(s);
    EXPECT_EQ(s.curLayer, 2u);
    FindSVClayer(s);
    EXPECT_EQ(s.curLayer, 0u);
}

TEST(TemporalLayers, Budgets)
{
    struct Row {
        uint32_t bitRate, fps;
        int32_t l0, l1, l2;
    } rows[] = {
        {3000000, 30, 120000, 100000, 90000},
        {3000000, 60, 60000, 50000, 45000},
        {1000000, 15, 80000, 66666, 60000},
        {3000000, 0, 90000000, 75000000, 135000000}, // no frame rate: divided by 1
        // Products above 32 bits keep their value.
        {200000000, 30, 8000000, 6666666, 6000000},
    };
    for (const Row &r : rows) {
        ExtRcLayerState s = Fresh();
        SetLayerBudgets(s, r.bitRate, r.fps);
        EXPECT_EQ((std::vector<int32_t>{s.layer[0].target, s.layer[1].target, s.layer[2].target}),
                  (std::vector<int32_t>{r.l0, r.l1, r.l2}))
            << r.bitRate << " at " << r.fps;
    }
}

TEST(TemporalLayers, OpensAfterTwentyCalmDecisionsAndClosesOnWindowError)
{
    ExtRcLayerState s = Fresh();
    const uint32_t tar = 100000;
    // Calm decisions, interrupted once by a non-zero skip level.
    for (int i = 0; i < 15; i++) {
        JudgeIsOpenLayerCtrl(s, 0, 4000, 0, tar);
    }
    JudgeIsOpenLayerCtrl(s, 1, 4000, 0, tar);
    EXPECT_EQ(s.openCnt, 0u);
    for (int i = 1; i <= 20; i++) {
        JudgeIsOpenLayerCtrl(s, 0, 4000, 0, tar);
        EXPECT_FALSE(s.layerCtrlOpen) << i;
    }
    JudgeIsOpenLayerCtrl(s, 0, 4000, 0, tar); // the 21st
    EXPECT_TRUE(s.layerCtrlOpen);
    EXPECT_EQ((std::vector<int32_t>{s.layer[0].acc, s.layer[1].acc, s.layer[2].acc}),
              (std::vector<int32_t>{1000, 1000, 2000}));
    JudgeIsOpenLayerCtrl(s, 3, 0, 20 * static_cast<int64_t>(tar), tar); // exactly 20 budgets: stays
    EXPECT_TRUE(s.layerCtrlOpen);
    JudgeIsOpenLayerCtrl(s, 0, 0, 20 * static_cast<int64_t>(tar) + 1, tar);
    EXPECT_FALSE(s.layerCtrlOpen);
    EXPECT_EQ(s.openCnt, 0u);
}

TEST(TemporalLayers, FeedbackByReferenceType)
{
    struct Row {
        uint32_t refType, preBits;
        int32_t last0, last1, last2; // lastBits of the layers after the feedback
    } rows[] = {
        {0, 8000, 2000, 2000, 4000}, {2, 8000, 8000, 0, 0}, {3, 8000, 0, 8000, 0},
        {5, 8000, 0, 0, 8000},       {6, 8000, 0, 0, 0},    {1, 8000, 0, 0, 0},
    };
    for (const Row &r : rows) {
        ExtRcLayerState s = Fresh();
        SetLayerBudgets(s, 3000000, 30);
        SetRcLayerInfo(s, r.refType, r.preBits, 30, false, false);
        EXPECT_EQ((std::vector<int32_t>{s.layer[0].lastBits, s.layer[1].lastBits, s.layer[2].lastBits}),
                  (std::vector<int32_t>{r.last0, r.last1, r.last2}))
            << r.refType;
        EXPECT_EQ((std::vector<int32_t>{s.layer[0].bits[3], s.layer[1].bits[3], s.layer[2].bits[3]}),
                  (std::vector<int32_t>{r.last0, r.last1, r.last2}))
            << r.refType;
    }
    // The window: four entries, what leaves it goes to the accumulator; a skipped picture keeps
    // the layer's QP; with the rate lowered a small picture stays out of the window.
    ExtRcLayerState s = Fresh();
    SetLayerBudgets(s, 3000000, 30); // layer 0: 120000
    const uint32_t bits[] = {130000, 110000, 150000, 120000, 100000};
    for (uint32_t b : bits) {
        SetRcLayerInfo(s, 2, b, 28, false, false);
    }
    EXPECT_EQ(s.layer[0].acc, 10000);
    EXPECT_EQ(LayerWindowError(s.layer[0]), 10000 - 10000 + 30000 + 0 - 20000);
    SetRcLayerInfo(s, 2, 1, 40, true, false);
    EXPECT_EQ(s.layer[0].lastQp, 28);
    EXPECT_EQ(s.layer[0].bits[3], 1);
    SetRcLayerInfo(s, 2, 50000, 30, false, true);
    EXPECT_EQ(s.layer[0].bits[3], 1); // not shifted in
    EXPECT_EQ(s.layer[0].lastBits, 50000);
    SetRcLayerInfo(s, 2, 150000, 30, false, true);
    EXPECT_EQ(s.layer[0].bits[3], 150000);
}

} // namespace
