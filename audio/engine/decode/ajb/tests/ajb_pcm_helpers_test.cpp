/*
 * The opus bandwidth code by TOC byte and the concealment depth by average output loss.
 */
#include <gtest/gtest.h>

#include <memory>

#include "jbx_jb_pcm_helpers.h"

namespace {

TEST(AjbPcmHelpers, OpusBandwidthCodeByToc)
{
    struct Case {
        uint8_t toc;
        uint32_t code;
    } cases[] = {
        /* CELT-only configurations: bandwidth bits 0 narrow, else 1102 + bits */
        {0x80, 1101}, {0x9F, 1101}, {0xA0, 1103}, {0xC0, 1104}, {0xE0, 1105}, {0xFF, 1105},
        /* SILK-only: 1101 + bits */
        {0x00, 1101}, {0x20, 1102}, {0x40, 1103}, {0x5F, 1103},
        /* hybrid: 1104 + bit 4 */
        {0x60, 1104}, {0x6F, 1104}, {0x70, 1105}, {0x7F, 1105},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(JBX_JB_OpusBandwidthCode(c.toc), c.code) << std::hex << static_cast<int>(c.toc);
    }
}

TEST(AjbPcmHelpers, DepthFollowsAverageLoss)
{
    auto st = std::make_unique<TplcState>();
    ASSERT_EQ(TPLC_Init(st.get(), 16000), 0);
    struct Case {
        double average, period;
        double expectAverage;
        int32_t depth;
    } cases[] = {
        {0.0, 0.0, 0.0, 200},          /* 12.5 ms */
        {0.0, 0.049, 0.0049, 200},     /* just under 0.5 % */
        {0.0, 0.05, 0.005, 280},       /* 17.5 ms from 0.5 % */
        {0.01, 0.01, 0.01, 280},
        {0.0, 0.15, 0.015, 560},       /* 35 ms from 1.5 % */
        {0.2, 0.0, 0.18, 560},
    };
    for (const Case &c : cases) {
        double average = c.average;
        EXPECT_EQ(JBX_JB_PcmPro_ComputeAveJBLR(&average, c.period, st.get()), c.depth) << c.period;
        EXPECT_NEAR(average, c.expectAverage, 1e-12);
        EXPECT_EQ(st->bufDep, c.depth);
    }
    double average = 0.0;
    EXPECT_EQ(JBX_JB_PcmPro_ComputeAveJBLR(&average, 0.0, nullptr), -1);
    /* 48 kHz: the depths in samples of that rate. */
    ASSERT_EQ(TPLC_Init(st.get(), 48000), 0);
    average = 0.0;
    EXPECT_EQ(JBX_JB_PcmPro_ComputeAveJBLR(&average, 0.0, st.get()), 600);
}

}  // namespace
