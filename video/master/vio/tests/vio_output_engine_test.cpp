// The output engines' formats and HDMI modes, and the picture calculation: split-mode counts
// and the fit of a source into a destination by adapt mode, with the worked examples and a
// property over many sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "master_test_support.h"
#include "vio_output_engine.h"

namespace {

using video_master_test::Lines;

// Each test gets a freshly initialised engine table and its own captured log lines. The HDMI
// lookup and the picture calculation are tested without this fixture because they work only on the
// records passed to them.
class VioOutEngTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Capture starts before the initialisation. If that initialisation fails, the fatal
        // assertion keeps the test body from running on a half-built table.
        video_master_test::CaptureLines();
        ASSERT_EQ(VIO_OutEngCtrlInit(), 0);
    }
    void TearDown() override { video_master_test::StopCapture(); }
};

TEST_F(VioOutEngTest, InitialisationNumbersEveryEngine)
{
    // 64 is the highest index accepted; 65, tried below, is the first one refused.
    for (uint32_t i : {0u, 5u, 7u, 64u}) {
        tagVIO_S_OUT_ENG_INFO e{};
        ASSERT_EQ(VIO_OutEngCtrlGetEngineInfo(i, &e), 0);
        EXPECT_EQ(e.OutEngNum, i);
        EXPECT_EQ(e.width, 0u);
    }
    tagVIO_S_OUT_ENG_INFO e{};
    EXPECT_EQ(VIO_OutEngCtrlGetEngineInfo(65u, &e), -1);
    EXPECT_TRUE(Lines().Contains("udwOutEngNo (65) exceeds the limit (VIO_E_OUT_ENG_INDEX_BUTT)."));
    EXPECT_EQ(VIO_OutEngCtrlGetEngineInfo(0u, nullptr), -1);
    // A later start empties the table again.
    const tagVIO_S_OUT_PARAM p{1920u, 1080u, 60u, 1u, 2u, 3u};
    // Storing a width of 1920 first gives the second initialisation something to clear, so the
    // zero read back afterwards means the record was reset.
    ASSERT_EQ(VIO_OutEngCtrlSetParam(1u, &p), 0u);
    ASSERT_EQ(VIO_OutEngCtrlInit(), 0);
    ASSERT_EQ(VIO_OutEngCtrlGetEngineInfo(1u, &e), 0);
    EXPECT_EQ(e.width, 0u);
}

TEST_F(VioOutEngTest, OnlyPhysicalOutputsKeepAFormatAndEngineFiveItsHdmiFields)
{
    // A display's modes as the engine's record holds them.
    tagVIO_S_OUT_ENG_INFO withModes{};
    // The seeded values differ from what a set call would write: 7 is not a cleared mode and 11 is
    // not the requested width of 1920. Each field read back therefore shows whether it was kept or
    // rewritten.
    withModes.udwCount = 2u;
    withModes.modes[0] = {1920u, 1080u, 60u, 1u, {1, 2, 3, 4, 5, 6, 7, 8}};
    withModes.modes[1] = {3840u, 2160u, 30u, 1u, {9, 9, 9, 9, 9, 9, 9, 9}};
    withModes.chosenMode = 7u;
    withModes.reqWidth = 11u;
    const tagVIO_S_OUT_PARAM p{1920u, 1080u, 60u, 1u, 2u, 3u};
    // Three outcomes are covered. Engines 0 and 6 store the format and lose their HDMI fields,
    // engine 5 stores the format but keeps them, and a refused engine changes nothing, so its
    // seeded HDMI fields also count as kept.
    const struct {
        uint32_t engine;
        uint32_t result;
        bool stored;
        bool hdmiKept;
    } rows[] = {{0u, 0u, true, false}, {5u, 0u, true, true}, {6u, 0u, true, false}, {7u, 1u, false, true},
                {53u, 1u, false, true}, {65u, 1u, false, true}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.engine);
        withModes.OutEngNum = r.engine;
        // The record is planted directly because a set call could not produce this mode list. It
        // also wipes whatever an earlier row left in the same engine.
        VioOutEngSeamPutRecord(r.engine, withModes);
        EXPECT_EQ(VIO_OutEngCtrlSetParam(r.engine, &p), r.result);
        tagVIO_S_OUT_ENG_INFO e{};
        // Index 65 has no record to read back, so for that row only the result of the set call is
        // checked.
        if (VIO_OutEngCtrlGetEngineInfo(r.engine, &e) != 0) {
            continue;
        }
        EXPECT_EQ(e.width, r.stored ? 1920u : 0u);
        EXPECT_EQ(e.frameRate, r.stored ? 60u : 0u);
        EXPECT_EQ(e.colorSpace, r.stored ? 3u : 0u);
        EXPECT_EQ(e.udwCount, r.hdmiKept ? 2u : 0u);
        EXPECT_EQ(e.chosenMode, r.hdmiKept ? 7u : 0u);
        // Where the HDMI fields are rewritten, the request takes its width from the parameters,
        // hence 1920 rather than zero.
        EXPECT_EQ(e.reqWidth, r.hdmiKept ? 11u : 1920u);
    }
    EXPECT_TRUE(Lines().Contains("Out engine 7 can't set param."));
    EXPECT_TRUE(Lines().Contains("outport:[5] is no need set this mode !"));
    // The emptied list always misses: the chosen mode stays 0.
    EXPECT_TRUE(Lines().Contains("OutEngNo[0] adapt mode failed, W[1920], H[1080], Fr[60]."));
    EXPECT_EQ(VIO_OutEngCtrlSetParam(0u, nullptr), 1u);
}

TEST(VioHdmiMode, FirstEqualEntryGivesItsModeData)
{
    tagVIO_S_OUT_ENG_INFO e{};
    e.udwCount = 3u;
    e.modes[0] = {1280u, 720u, 60u, 0u, {1, 1, 1, 1, 1, 1, 1, 1}};
    e.modes[1] = {1920u, 1080u, 60u, 0u, {2, 2, 2, 2, 2, 2, 2, 2}};
    e.modes[2] = {1920u, 1080u, 60u, 0u, {3, 3, 3, 3, 3, 3, 3, 3}};
    // Entries 1 and 2 both equal this request, so a result of 2 rather than 3 shows that the first
    // match wins. The nines show that the data was really replaced.
    tagVIO_S_HDMI_MODE req{1920u, 1080u, 60u, 0u, {9, 9, 9, 9, 9, 9, 9, 9}};
    VIO_OutEngCtrlHdmiAdaptMode(&e, &req);
    EXPECT_EQ(req.modeData[0], 2u);
    // No entry runs at 50, so the lookup misses and must zero the mode data that the previous hit
    // left behind.
    req.frameRate = 50u;
    VIO_OutEngCtrlHdmiAdaptMode(&e, &req);
    EXPECT_EQ(req.modeData[7], 0u);
    // A count beyond the list is read no further than the list.
    e.udwCount = 0xFFFFFFFFu;
    // The request still matches nothing, so the search cannot stop early and only the list's own
    // size can end it. The null calls that follow pass by returning at all.
    VIO_OutEngCtrlHdmiAdaptMode(&e, &req);
    VIO_OutEngCtrlHdmiAdaptMode(nullptr, &req);
    VIO_OutEngCtrlHdmiAdaptMode(&e, nullptr);
}

TEST(VioPicCalc, SplitModeCounts)
{
    // Neighbouring rows with equal counts, such as 1 and 5 or 25 and 28, mark the ends of a run.
    // Mode 24 is the only row that yields zero, and 99 gives the same 30 as 69.
    const struct {
        uint32_t mode, count;
    } rows[] = {{0u, 1u},   {1u, 2u},   {5u, 2u},   {6u, 3u},   {9u, 3u},   {10u, 4u},  {11u, 4u},  {12u, 3u},
                {15u, 4u},  {16u, 5u},  {17u, 3u},  {18u, 5u},  {19u, 6u},  {20u, 8u},  {21u, 9u},  {22u, 2u},
                {23u, 2u},  {24u, 0u},  {25u, 3u},  {28u, 3u},  {29u, 4u},  {31u, 3u},  {32u, 6u},  {33u, 4u},
                {34u, 5u},  {35u, 8u},  {36u, 9u},  {37u, 2u},  {38u, 7u},  {43u, 2u},  {44u, 7u},  {49u, 2u},
                {50u, 8u},  {55u, 3u},  {56u, 8u},  {61u, 3u},  {62u, 3u},  {63u, 2u},  {64u, 1u},  {65u, 2u},
                {66u, 2u},  {67u, 12u}, {68u, 16u}, {69u, 30u}, {99u, 30u}};
    for (const auto &r : rows) {
        EXPECT_EQ(VIO_PicCalcGetSubNumBySplitMode(r.mode), r.count) << r.mode;
    }
}

tagVIO_S_SUBPIC_RECT Rect(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint32_t flag = 0u)
{
    // The flag is the record's first field but this helper's last parameter, so most rows can
    // leave it out.
    return tagVIO_S_SUBPIC_RECT{flag, x, y, w, h};
}

TEST(VioPicCalc, FitByAdaptMode)
{
    // Zoom keeps the source's shape and centres it: 1920x1080 into 1280x1024 gives a height of
    // 1280 * 1080 / 1920 = 720 and a y of (1024 - 720) / 2 = 152. Source size centres without
    // scaling, so 640x480 in 1920x1080 starts at 640, 300, but a source that equals the
    // destination in even one dimension gets the whole destination.
    const struct {
        const char *name;
        // Mode 6 scales by the source's share of 1280x720: 640x360 is half, so 1920x1080 becomes
        // 960x540 at 480, 270, without the origin of 32 being added. A portrait source under mode
        // 1 is fitted by height: 1080 * 1080 / 1920 = 607.5, taken down to the even 606, and x is
        // (1920 - 606) / 2 = 657.
        uint32_t mode;
        tagVIO_S_SUBPIC_RECT dest, src, want;
    } rows[] = {
        {"zoom, destination taller", 0u, Rect(0, 0, 1280, 1024), Rect(0, 0, 1920, 1080), Rect(0, 152, 1280, 720)},
        {"zoom, same shape", 0u, Rect(0, 0, 1920, 1080), Rect(0, 0, 1280, 720), Rect(0, 0, 1920, 1080)},
        {"zoom, destination wider", 0u, Rect(100, 50, 1920, 1080), Rect(0, 0, 1024, 768),
         Rect(100 + 240, 50, 1440, 1080)},
        // 177.8 against 168.4 points: inside the tolerance of 10.
        {"zoom, within tolerance", 0u, Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1140), Rect(0, 0, 1920, 1080)},
        {"source size", 4u, Rect(0, 0, 1920, 1080), Rect(0, 0, 640, 480), Rect(640, 300, 640, 480)},
        {"source size, not smaller", 4u, Rect(8, 8, 1920, 1080), Rect(0, 0, 1920, 480), Rect(8, 8, 1920, 1080)},
        {"window of 1280x720", 6u, Rect(0, 0, 1918, 1081), Rect(0, 0, 1280, 720), Rect(0, 0, 1904, 1080)},
        {"window, smaller source", 6u, Rect(32, 32, 1920, 1080), Rect(0, 0, 640, 360), Rect(480, 270, 960, 540)},
        // A source beyond 1280x720 would place the window before the picture: held at its edge.
        {"window, larger source", 6u, Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1080)},
        {"other, landscape", 1u, Rect(10, 20, 1280, 720), Rect(0, 0, 1920, 1080), Rect(10, 20, 1280, 720)},
        {"other, portrait", 1u, Rect(0, 0, 1920, 1080), Rect(0, 0, 1080, 1920), Rect(657, 0, 606, 1080)},
        // Pillar-boxed it would be wider than a narrow destination: the destination itself.
        {"other, portrait into a narrow column", 1u, Rect(0, 0, 100, 4000), Rect(0, 0, 1000, 2000),
         Rect(0, 0, 100, 4000)},
        {"other, portrait kept by the flag", 1u, Rect(0, 0, 1920, 1080, 1u), Rect(0, 0, 1080, 1920),
         Rect(0, 0, 1920, 1080, 1u)},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        // The ones match no expected rectangle, so a call that wrote nothing would fail. The
        // record carries the destination's flag, which is not compared afterwards.
        tagVIO_S_SUBPIC_RECT out = Rect(1, 1, 1, 1, r.dest.flag);
        VIO_PicCalcAdjustImageScaleSubPicDest(r.mode, &r.dest, &r.src, &out);
        EXPECT_EQ(out.x, r.want.x);
        EXPECT_EQ(out.y, r.want.y);
        EXPECT_EQ(out.uwWidth, r.want.uwWidth);
        EXPECT_EQ(out.uwHeight, r.want.uwHeight);
    }
}

TEST(VioPicCalc, ZeroSizesLeaveTheOutRecordUntouched)
{
    const tagVIO_S_SUBPIC_RECT good = Rect(0, 0, 640, 480);
    // A zero destination height, source width or source height each has to stop the calculation
    // before anything is written.
    const tagVIO_S_SUBPIC_RECT cases[][2] = {{Rect(0, 0, 640, 0), good}, {good, Rect(0, 0, 0, 480)},
                                             {good, Rect(0, 0, 640, 0)}};
    for (const auto &c : cases) {
        tagVIO_S_SUBPIC_RECT out = Rect(7, 7, 7, 7);
        VIO_PicCalcAdjustImageScaleSubPicDest(0u, &c[0], &c[1], &out);
        EXPECT_EQ(out.x, 7u);
        EXPECT_EQ(out.uwWidth, 7u);
    }
    tagVIO_S_SUBPIC_RECT out = Rect(7, 7, 7, 7);
    VIO_PicCalcAdjustImageScaleSubPicDest(0u, nullptr, &good, &out);
    VIO_PicCalcAdjustImageScaleSubPicDest(0u, &good, nullptr, &out);
    VIO_PicCalcAdjustImageScaleSubPicDest(0u, &good, &good, nullptr);
    EXPECT_EQ(out.uwHeight, 7u);
}

TEST(VioPicCalc, TheFitStaysInsideTheDestination)
{
    // The fixed seed repeats the same cases on every run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937 rng(20261229u);
    // Sizes start at 2, which keeps the zero-size early return out of this test. The largest edge,
    // 4000 + 4096 = 8096, still fits in 16 bits.
    std::uniform_int_distribution<int> size(2, 4096);
    std::uniform_int_distribution<int> pos(0, 4000);
    for (uint32_t mode : {0u, 1u, 4u, 6u, 9u}) {
        for (int i = 0; i < 4000; ++i) {
            // Clearing the lowest bit keeps the origin even, for example 3999 becomes 3998, while
            // widths and heights may be odd.
            const tagVIO_S_SUBPIC_RECT dest =
                Rect(static_cast<uint16_t>(pos(rng) & ~1), static_cast<uint16_t>(pos(rng) & ~1),
                     static_cast<uint16_t>(size(rng)), static_cast<uint16_t>(size(rng)));
            const tagVIO_S_SUBPIC_RECT src = Rect(0, 0, static_cast<uint16_t>(size(rng)), static_cast<uint16_t>(size(rng)));
            tagVIO_S_SUBPIC_RECT out{};
            VIO_PicCalcAdjustImageScaleSubPicDest(mode, &dest, &src, &out);
            // The window mode places its rectangle without the destination's origin.
            const uint32_t x0 = mode == 6u ? 0u : dest.x;
            const uint32_t y0 = mode == 6u ? 0u : dest.y;
            SCOPED_TRACE("mode " + std::to_string(mode) + " dest " + std::to_string(dest.uwWidth) + "x" +
                         std::to_string(dest.uwHeight) + " src " + std::to_string(src.uwWidth) + "x" +
                         std::to_string(src.uwHeight));
            ASSERT_GE(out.x, x0);
            ASSERT_GE(out.y, y0);
            // A negative offset stored as unsigned would turn into a huge value and pass the lower
            // bounds; the upper bounds catch it. The sum is formed in 32 bits so that it cannot
            // wrap back into range.
            ASSERT_LE(uint32_t{out.x} + out.uwWidth, x0 + dest.uwWidth);
            ASSERT_LE(uint32_t{out.y} + out.uwHeight, y0 + dest.uwHeight);
        }
    }
}

}  // namespace
