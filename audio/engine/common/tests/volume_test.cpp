// The volume meter over blocks of known level, a sine made by sox, the bar scale's ends and the
// refused calls; the buffer list header's initialisation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "acm_volume.h"
#include "acm_volume_internal.h"
#include "auds_buflist.h"
#include "engine_log_capture.h"
#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"

namespace {

// Feeds 16-bit blocks of known amplitude to the volume meter and checks the level, the shifted
// level and the bar count it writes into an AudVolInfo. That record carries the state between
// calls: frames says how many blocks make one result, and calcTimes counts the blocks gathered so
// far and is back at 0 once a result is written. The two block builders give signals whose RMS
// equals their amplitude, so each expected level is 10 x log10(amplitude / 32767). The last test
// covers the buffer list header, which shares nothing with the meter.
std::vector<int16_t> Constant(int16_t value, size_t n = 384)
{
    return std::vector<int16_t>(n, value);
}

// Flips sign every 8 samples, so 384 samples hold 24 whole periods and the RMS is exactly the
// peak. The peak must not be -32768, whose negation does not fit in int16_t.
std::vector<int16_t> Square(int16_t peak, size_t n = 384)
{
    std::vector<int16_t> b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = (i / 8) % 2 == 0 ? peak : static_cast<int16_t>(-peak);
    }
    return b;
}

struct Row {
    const char *name;
    std::vector<int16_t> block;
    float level;
    int32_t shifted;
    uint16_t bars;
};

TEST(VolumeMeter, OneBlockLevels)
{
    // The expected shifted value is the level cut toward zero plus 24, and the bars follow the cut
    // level: -8.5 becomes -8, giving 16 and 11 bars, where rounding to -9 would give 10 bars.
    // Amplitude 6 works out at -37.37, under the floor, so it reads like silence; 7 gives -36.70
    // and is the first above it.
    const std::vector<Row> rows = {
        {"full-scale square", Square(32767), 0.0f, 24, 12},
        {"silence", Constant(0), -37.03f, -13, 3},
        {"below the floor", Constant(6), -37.03f, -13, 3},
        {"level -4.5", Constant(11628), -4.5f, 20, 12},
        {"level -5.5", Constant(9235), -5.5f, 19, 11},
        {"level -8.5", Constant(4628), -8.5f, 16, 11},
        {"level -9.5", Constant(3676), -9.5f, 15, 10},
        {"level -36.7", Constant(7), -36.70f, -12, 4},
    };
    for (const Row &r : rows) {
        AudVolInfo v = {};
        // With one frame per result, each call completes a round, hence calcTimes is 0 again
        // afterwards.
        v.frames = 1;
        ASSERT_EQ(AudVolumeCalc(&v, r.block.data(), static_cast<uint32_t>(r.block.size())), 0u) << r.name;
        EXPECT_NEAR(v.level, r.level, 0.01f) << r.name;
        EXPECT_EQ(v.shiftedLevel, r.shifted) << r.name;
        EXPECT_EQ(v.bars, r.bars) << r.name;
        EXPECT_EQ(v.calcTimes, 0u) << r.name;
    }
}

TEST(VolumeMeter, BarScaleEnds)
{
    // The rows sit on both sides of the steps, such as -4 and -5 or -59 and -60, so a threshold
    // moved by one fails here.
    const std::vector<std::pair<int32_t, uint16_t>> rows = {
        {0, 12}, {-3, 12}, {-4, 12}, {-5, 11}, {-8, 11}, {-9, 10}, {-40, 3}, {-41, 2},
        {-44, 2}, {-45, 1}, {-59, 1}, {-60, 0}, {-100, 0}};
    for (const auto &r : rows) {
        EXPECT_EQ(AcmVolumeBars(r.first), r.second) << r.first;
    }
}

TEST(VolumeMeter, ThreeFramesAverageTheirBlocks)
{
    AudVolInfo v = {};
    v.frames = 3;
    const std::vector<int16_t> a = Constant(1000), b = Constant(2000), c = Constant(3000);
    ASSERT_EQ(AudVolumeCalc(&v, a.data(), 384), 0u);
    EXPECT_EQ(v.calcTimes, 1u);
    ASSERT_EQ(AudVolumeCalc(&v, b.data(), 384), 0u);
    EXPECT_EQ(v.calcTimes, 2u);
    // Until the third block arrives the result fields keep their initial zeros.
    EXPECT_EQ(v.level, 0.0f);
    EXPECT_EQ(v.bars, 0u);
    ASSERT_EQ(AudVolumeCalc(&v, c.data(), 384), 0u);
    EXPECT_EQ(v.calcTimes, 0u);
    // The mean is taken over the RMS values: (1000 + 2000 + 3000) / 3 = 2000, or -12.14 dB.
    // Averaging the squares would give about 2160 and -11.81 dB, well outside the tolerance.
    EXPECT_NEAR(v.level, 10.0f * std::log10(2000.0f / 32767.0f), 1e-4f);
    EXPECT_EQ(v.shiftedLevel, 12);
    EXPECT_EQ(v.bars, 10u);
}

TEST(VolumeMeter, RefusedCallsChangeNothing)
{
    const std::vector<int16_t> b = Constant(100);
    AudVolInfo v = {};
    v.frames = 2;
    audtest::ClearLog();
    EXPECT_EQ(AudVolumeCalc(nullptr, b.data(), 384), AUD_VOL_ERR);
    EXPECT_TRUE(audtest::LogHas("Audm", "[AudVolumeCalc]Check pointer Failed ! volInfoPtr is NULL ~!"));
    EXPECT_EQ(AudVolumeCalc(&v, nullptr, 384), AUD_VOL_ERR);
    EXPECT_EQ(AudVolumeCalc(&v, b.data(), 0), AUD_VOL_ERR);
    EXPECT_TRUE(audtest::LogHas("Audm", "[AudVolumeCalc]Assert ((sampleNum != 0)) Failed !  !"));
    EXPECT_EQ(v.calcTimes, 0u);
    EXPECT_EQ(v.rms[0], 0.0f);
    v.frames = 0;
    EXPECT_EQ(AudVolumeCalc(&v, b.data(), 384), AUD_VOL_ERR);
    v.frames = 6;
    EXPECT_EQ(AudVolumeCalc(&v, b.data(), 384), AUD_VOL_ERR);
    EXPECT_TRUE(audtest::LogHas("Audm", "[AudVolumeCalc]ulFrames is larger than 5"));
    // A frame count of 5 is accepted, but calcTimes already at 5 leaves no block to gather, so the
    // call is refused.
    v.frames = 5;
    v.calcTimes = 5;
    EXPECT_EQ(AudVolumeCalc(&v, b.data(), 384), AUD_VOL_ERR);
}

// A 1 kHz sine of peak 0.1 full scale (RMS 0.0707) made by sox: 10 x log10(0.0707) = -11.5 dB.
TEST(VolumeMeter, SoxSineAtATenthOfFullScale)
{
    vyra::test::TempDir dir("volume");
    const std::string file = dir / "sine.raw";
    const std::string cmd = "sox -n -r 48000 -b 16 -e signed-integer -c 1 -t raw '" + file +
                            "' synth 0.5 sine 1000 vol 0.1 2>/dev/null";
    // A machine without sox fails the test here; it is not skipped.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string bytes = vyra::test::ReadFile(file);
    ASSERT_GE(bytes.size(), 384u * 2u * 10u);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    AudVolInfo v = {};
    v.frames = 5;
    // Ten blocks at 5 frames make two complete rounds, so the level checked comes from the second.
    // A block of 384 samples holds 8 whole periods of 48 samples, which gives each block the same
    // RMS.
    for (size_t off = 0; off + 384 <= samples.size() && off < 384 * 10; off += 384) {
        ASSERT_EQ(AudVolumeCalc(&v, samples.data() + off, 384), 0u);
    }
    EXPECT_NEAR(v.level, -11.5f, 0.1f);
    EXPECT_EQ(v.shiftedLevel, 13);
    EXPECT_EQ(v.bars, 10u);
}

TEST(BufferList, InitialisesOnceAndRefusesCapacityZero)
{
    std::vector<uint8_t> storage(30 * AUD_BUF_LIST_NODE_LEN);
    AudBufList list;
    // The fill pattern makes fields that the call leaves alone recognisable; magic is then zeroed
    // so that the header counts as not yet initialised.
    std::memset(&list, 0x5A, sizeof(list));
    list.magic = 0;
    list.nodes = storage.data();
    AudBufList before = list;
    EXPECT_EQ(AudBufListInit(&list, 0), AUD_BUF_LIST_ERR_PARAM);
    EXPECT_EQ(AUD_BUF_LIST_ERR_PARAM, 978945u);
    EXPECT_EQ(std::memcmp(&list, &before, sizeof(list)), 0);

    ASSERT_EQ(AudBufListInit(&list, 30), 0u);
    EXPECT_EQ(list.counters[0] + list.counters[1] + list.counters[2], 0u);
    EXPECT_EQ(list.reserved0[0], 0x5A5A5A5Au); // not set here
    EXPECT_EQ(list.valid, 1u);
    EXPECT_EQ(list.magic, AUD_BUF_LIST_MAGIC);
    EXPECT_EQ(list.nodes, storage.data());
    EXPECT_EQ(list.capacity, 30u);
    EXPECT_EQ(list.taken + list.filled + list.readPos + list.reserved1 + list.reserved3, 0u);

    // A changed field shows that the second call, though its capacity is valid, resets nothing in
    // a live list.
    list.taken = 7;
    before = list;
    EXPECT_EQ(AudBufListInit(&list, 12), AUD_BUF_LIST_ERR_PARAM);
    EXPECT_EQ(std::memcmp(&list, &before, sizeof(list)), 0);
    EXPECT_EQ(AudBufListInit(nullptr, 30), AUD_BUF_LIST_ERR_NULL);
}

}  // namespace
