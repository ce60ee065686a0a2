// Creating a watermark: the check byte, the patterns, the band map and its segments, and the
// refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "seal_detector.h"
#include "seal_log_capture.h"
#include "seal_test_util.h"
#include "soundseal.h"
#include "vector_util.h"
#include "wm_gen.h"
#include "wm_mark.h"

namespace {

using namespace soundseal_test;

std::vector<float> Polar(const std::vector<int32_t> &bits)
{
    std::vector<float> polar;
    EXPECT_EQ(AWM::BuildPolarSequence(bits, &polar), 0u);
    return polar;
}

TEST(SoundSealCreation, CheckByteIsAppendedLeastSignificantBitFirst)
{
    // Message 1: check byte 0x07.
    EXPECT_EQ(Polar({1}), (std::vector<float>{1, 1, 1, 1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(Polar({0}), std::vector<float>(9, -1.0f));
    // Message 1, 0: check byte 0x15.
    EXPECT_EQ(Polar({1, 0}), (std::vector<float>{1, -1, 1, -1, 1, -1, 1, -1, -1, -1}));
    EXPECT_EQ(seal_detector::CheckByte({1}), 0x07);
    EXPECT_EQ(seal_detector::CheckByte({1, 0}), 0x15);
    // The detector's table-driven check agrees with the embedder's for any message.
    for (uint32_t seed = 1; seed <= 50; ++seed) {
        std::vector<int32_t> bits = RandomBits(seed, 1 + static_cast<int>(seed % 24));
        std::vector<float> polar = Polar(bits);
        uint8_t check = seal_detector::CheckByte(std::vector<int>(bits.begin(), bits.end()));
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(polar[bits.size() + static_cast<size_t>(i)], (check >> i) & 1 ? 1.0f : -1.0f);
        }
    }
}

TEST(SoundSealCreation, BalancedSequencesPermutationAndPattern)
{
    std::vector<float> b;
    EXPECT_EQ(AWM::BalancedSequence(5, &b), 0u);
    EXPECT_EQ(b, (std::vector<float>{1, 1, -1, -1, -1}));
    EXPECT_EQ(AWM::BalancedSequence(1, &b), 0u);
    EXPECT_EQ(b, (std::vector<float>{-1}));
    LogCapture log;
    EXPECT_EQ(AWM::BalancedSequence(0, &b), 100u);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].unit, "vectorUtil");
    EXPECT_EQ(log.Lines()[0].message, "Allocate new buffer parameters error!");

    // The generator's published default seed.
    std::vector<int32_t> p;
    EXPECT_EQ(AWM::Permutation(5489u, 8, &p), 0u);
    EXPECT_EQ(p, (std::vector<int32_t>{4, 1, 0, 3, 2, 6, 7, 5}));

    std::vector<float> pattern;
    EXPECT_EQ(AWM::PseudoNoisePattern(SOUNDSEAL_MARK_SEED, 2, &pattern), 0u);
    EXPECT_EQ(pattern, (std::vector<float>{-1, -1}));
}

TEST(SoundSealCreation, TwentyFourBitsGiveThirtyTwoPolarValuesAndOneHundredSixtyChips)
{
    std::vector<float> chips;
    std::vector<float> polar = Polar(RandomBits(7));
    ASSERT_EQ(polar.size(), 32u);
    ASSERT_EQ(AWM::BuildChipSequence(polar, 32, 4, SOUNDSEAL_MARK_SEED, &chips), 0u);
    ASSERT_EQ(chips.size(), 160u);
    // The detector's patterns: spread polar values first, then the template.
    seal_detector::Settings s;
    s.frameLength = 8192;
    seal_detector::BandMap map = seal_detector::MapBand(s);
    for (size_t k = 0; k < 32; ++k) {
        for (size_t j = 0; j < 4; ++j) {
            EXPECT_EQ(chips[k * 4 + j], polar[k] * static_cast<float>(map.pattern[j]));
        }
    }
    for (size_t i = 0; i < 32; ++i) {
        EXPECT_EQ(chips[128 + i], static_cast<float>(map.wmTemplate[i]));
    }
    auto c = MakeConfig(384, 8192);
    auto m = MakeMark(RandomBits(7), c.get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(AsMark(m)->polarCount, 32);
}

// The mark's tables against the detector's independent map, field by field.
void ExpectTablesMatchDetector(const AWM::Mark &mark, const AWM::InterConfig &config, const std::vector<int32_t> &bits)
{
    seal_detector::Tables t =
        seal_detector::ExpectedTables(DetectorSettings(config), std::vector<int>(bits.begin(), bits.end()));
    ASSERT_EQ(mark.binChips.size(), t.binChips.size());
    for (size_t j = 0; j < t.binChips.size(); ++j) {
        EXPECT_EQ(mark.binChips[j], t.binChips[j]) << "bin " << j;
    }
    ASSERT_EQ(mark.segmentStart.size(), static_cast<size_t>(mark.polarCount) + 1);
    ASSERT_LE(t.segments.size(), mark.segmentStart.size());
    for (size_t k = 0; k < mark.segmentStart.size(); ++k) {
        SCOPED_TRACE("segment " + std::to_string(k));
        if (k >= t.segments.size()) {
            EXPECT_EQ(mark.segmentStart[k], 0.0f);
            EXPECT_EQ(mark.segmentBins[k], 0.0f);
            EXPECT_EQ(mark.segmentPositives[k], 0.0f);
            EXPECT_EQ(mark.segmentNegatives[k], 0.0f);
            continue;
        }
        EXPECT_EQ(mark.segmentStart[k], static_cast<float>(t.segments[k].start));
        EXPECT_EQ(mark.segmentBins[k], static_cast<float>(t.segments[k].bins));
        EXPECT_EQ(mark.segmentPositives[k], static_cast<float>(t.segments[k].positives));
        EXPECT_EQ(mark.segmentNegatives[k], static_cast<float>(t.segments[k].negatives));
    }
}

std::pair<int, int> BandBins(const AWM::Mark &mark)
{
    int first = -1, last = -1;
    for (size_t j = 0; j < mark.binChips.size(); ++j) {
        if (mark.binChips[j] != 0.0f) {
            if (first < 0) {
                first = static_cast<int>(j);
            }
            last = static_cast<int>(j);
        }
    }
    return {first, last};
}

TEST(SoundSealCreation, WorkedExampleAtFrameLength8192)
{
    auto c = MakeConfig(384, 8192);
    const std::vector<int32_t> bits = RandomBits(11);
    auto m = MakeMark(bits, c.get());
    ASSERT_NE(m, nullptr);
    const AWM::Mark &mark = *AsMark(m);

    AWM::BandShape shape = AWM::ComputeBandShape(8192, 0.1333, 1.31, 160);
    EXPECT_NEAR(shape.centre, 1091.99, 0.005);
    EXPECT_NEAR(shape.params.lowEdge, 954.08, 0.005);
    EXPECT_NEAR(shape.params.highEdge, 1249.84, 0.005);

    EXPECT_EQ(BandBins(mark), std::make_pair(955, 1249));
    for (int j = 955; j <= 1249; ++j) {
        EXPECT_NE(mark.binChips[static_cast<size_t>(j)], 0.0f) << j;
    }
    // 33 segments: 32 polar values of 6 to 8 bins, then the template's 65 bins from 1185.
    float total = 0;
    for (size_t k = 0; k < 32; ++k) {
        EXPECT_GE(mark.segmentBins[k], 6.0f) << k;
        EXPECT_LE(mark.segmentBins[k], 8.0f) << k;
        total += mark.segmentBins[k];
    }
    EXPECT_EQ(mark.segmentStart[32], 1185.0f);
    EXPECT_EQ(mark.segmentBins[32], 65.0f);
    EXPECT_EQ(total + mark.segmentBins[32], 295.0f);
    // Every chip falls on at least one bin.
    std::set<int> chips;
    for (int j = 955; j <= 1249; ++j) {
        chips.insert(static_cast<int>(AWM::ChipOfBin(j, shape, 160)));
    }
    EXPECT_EQ(chips.size(), 160u);
    EXPECT_EQ(*chips.begin(), 1);
    EXPECT_EQ(*chips.rbegin(), 160);

    ExpectTablesMatchDetector(mark, *c, bits);
}

TEST(SoundSealCreation, NarrowBandAtXz001)
{
    auto c = MakeConfig(384, 8192);
    ASSERT_EQ(c->SetXZ(0.01), 0u);
    const std::vector<int32_t> bits = RandomBits(12);
    auto m = MakeMark(bits, c.get());
    ASSERT_NE(m, nullptr);
    const AWM::Mark &mark = *AsMark(m);
    EXPECT_EQ(BandBins(mark), std::make_pair(72, 93));
    for (size_t k = 0; k < 17; ++k) {
        EXPECT_EQ(mark.segmentBins[k], 1.0f) << k;
        EXPECT_EQ(mark.segmentStart[k], static_cast<float>(72 + k)) << k;
    }
    EXPECT_EQ(mark.segmentStart[17], 89.0f);
    EXPECT_EQ(mark.segmentBins[17], 5.0f);
    for (size_t k = 18; k <= 32; ++k) {
        EXPECT_EQ(mark.segmentBins[k], 0.0f) << k;
        EXPECT_EQ(mark.segmentStart[k], 0.0f) << k;
    }
    ExpectTablesMatchDetector(mark, *c, bits);
}

TEST(SoundSealCreation, UnitFrequencyDomainLeavesEveryTableZero)
{
    auto c = MakeConfig(384, 8192);
    ASSERT_EQ(c->SetFrequencyDomain(1.0), 0u);
    auto m = MakeMark(RandomBits(13), c.get());
    ASSERT_NE(m, nullptr);
    const AWM::Mark &mark = *AsMark(m);
    for (const std::vector<float> *t : {&mark.binChips, &mark.segmentStart, &mark.segmentBins,
                                        &mark.segmentPositives, &mark.segmentNegatives}) {
        for (float v : *t) {
            EXPECT_EQ(v, 0.0f);
        }
    }
}

TEST(SoundSealCreation, BandReachingAboveHalfTheFrameStopsAtTheLastBin)
{
    // xz 0.4 with a band ratio of 2 reaches 0.57 of the frame: the bins above half are not there.
    auto c = MakeConfig(100);
    ASSERT_EQ(c->SetXZ(0.4), 0u);
    ASSERT_EQ(c->SetFrequencyDomain(2.0), 0u);
    const std::vector<int32_t> bits = RandomBits(14);
    auto m = MakeMark(bits, c.get());
    ASSERT_NE(m, nullptr);
    const AWM::Mark &mark = *AsMark(m);
    EXPECT_EQ(BandBins(mark).second, 1000);
    ExpectTablesMatchDetector(mark, *c, bits);
}

TEST(SoundSealCreation, HistoryStartsSilent)
{
    auto c = MakeConfig(384);
    auto m = MakeMark(RandomBits(15), c.get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(AsMark(m)->preAudioLength, 1536);
    EXPECT_EQ(AsMark(m)->preAudio_, std::vector<float>(1536, 0.0f));
    EXPECT_EQ(AsMark(m)->lastInput, 0.0f);
    EXPECT_EQ(AsMark(m)->lastOutput, 0.0f);
}

TEST(SoundSealCreation, RefusesBadMessagesAndConfigurations)
{
    struct Case {
        const char *what;
        std::vector<int32_t> bits;
        bool withConfig;
        uint32_t code;
        const char *message;
    };
    std::vector<int32_t> withTwo = RandomBits(16);
    withTwo[5] = 2;
    std::vector<int32_t> withMinus = RandomBits(16, 3);
    withMinus[2] = -1;
    const Case cases[] = {
        {"no values", {}, true, 100, "watermark messages size less than 1 or more than 24! messages.size is 0"},
        {"25 values", RandomBits(17, 25), true, 100,
         "watermark messages size less than 1 or more than 24! messages.size is 25"},
        {"25 values, no config", RandomBits(17, 25), false, 100,
         "watermark messages size less than 1 or more than 24! messages.size is 25"},
        {"a value 2", withTwo, true, 100, "watermark messages value not equal to 0 or 1!"},
        {"a value -1", withMinus, true, 100, "watermark messages value not equal to 0 or 1!"},
        {"no config", RandomBits(18), false, 101, "config is nullptr!"},
        {"one bit", {1}, true, 0, nullptr},
    };
    auto c = MakeConfig(480);
    LogCapture log;
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.what);
        log.Clear();
        uint32_t rv = 12345;
        auto m = MakeMark(tc.bits, tc.withConfig ? c.get() : nullptr, &rv);
        EXPECT_EQ(rv, tc.code);
        EXPECT_EQ(m == nullptr, tc.code != 0);
        if (tc.message == nullptr) {
            EXPECT_TRUE(log.Lines().empty());
            continue;
        }
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].unit, "watermark");
        EXPECT_EQ(log.Lines()[0].message, tc.message);
    }

    // lengy never set: 101 without a message.
    log.Clear();
    auto unset = MakeConfig(0);
    uint32_t rv = 0;
    EXPECT_EQ(MakeMark(RandomBits(19), unset.get(), &rv), nullptr);
    EXPECT_EQ(rv, 101u);
    EXPECT_TRUE(log.Lines().empty());

    // No place for the code: only the report.
    EXPECT_EQ(AWM::CreateEmbedWatermark(nullptr, RandomBits(20), c.get()), nullptr);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].message, "rv is nullptr!");
    AWM::DeleteEmbedWatermark(nullptr);
}

TEST(SoundSealCreation, FlatCreationTakesExactlyTwentyFourValues)
{
    LogCapture log;
    CAWM_ConfigHandle *config = CAWM_CreateConfig();
    ASSERT_EQ(Config_SetLengy(config, 480), 0);
    std::vector<int32_t> bits = RandomBits(21);
    std::vector<int> values(bits.begin(), bits.end());
    int rv = -7;
    EXPECT_EQ(CAWM_CreateWaterMark(&rv, values.data(), 23, config), nullptr);
    EXPECT_EQ(rv, 100);
    EXPECT_EQ(CAWM_CreateWaterMark(&rv, values.data(), 1, config), nullptr);
    EXPECT_EQ(rv, 100);
    EXPECT_EQ(CAWM_CreateWaterMark(&rv, nullptr, 24, config), nullptr);
    EXPECT_EQ(rv, 100);
    EXPECT_EQ(CAWM_CreateWaterMark(&rv, values.data(), 24, nullptr), nullptr);
    EXPECT_EQ(rv, 101);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(CAWM_CreateWaterMark(nullptr, values.data(), 24, config), nullptr);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].unit, "CAwm");
    EXPECT_EQ(log.Lines()[0].message, "rv is nullptr!");

    values[3] = 2;
    EXPECT_EQ(CAWM_CreateWaterMark(&rv, values.data(), 24, config), nullptr);
    EXPECT_EQ(rv, 100);
    values[3] = 1;
    CAWM_WaterMarkHandle *wm = CAWM_CreateWaterMark(&rv, values.data(), 24, config);
    EXPECT_NE(wm, nullptr);
    EXPECT_EQ(rv, 0);
    CAWM_DeleteWaterMark(wm);
    CAWM_DeleteWaterMark(nullptr);
    CAWM_DeleteConfig(config);
}

}  // namespace
