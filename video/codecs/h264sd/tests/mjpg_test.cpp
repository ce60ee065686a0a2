// Motion-JPEG decoding on a machine without a oneVPL runtime: every failure path answers with its
// code and log line, nothing crashes; the surface lists and sizes are checked as tables.
#include <gtest/gtest.h>

#include "h264sd_harness.h"
#include "hardware_mjpg.h"

namespace {

using JBXVJpegCodec::DecodecMjpg;

class H264sdMjpg : public ::testing::Test {
protected:
    void SetUp() override
    {
        LogLines::Get().Install();
        LogLines::Get().Clear();
    }
    void TearDown() override { MjpgSeamSetSessionSource(nullptr); }
};

TEST_F(H264sdMjpg, WithoutASessionEveryCallFailsWithItsLine)
{
    DecodecMjpg d;
    EXPECT_FALSE(d.SupportsMfx());
    uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
    int pictures = 0;
    auto onPicture = [&](tagWinDecodeOut &) { return ++pictures; };
    EXPECT_EQ(d.DecodeMjpg(jpeg, sizeof(jpeg), 1280, 720, onPicture), -1);
    EXPECT_EQ(d.DecodeMjpg(jpeg, sizeof(jpeg), 1280, 720, onPicture), -1);
    EXPECT_EQ(LogLines::Get().Count("DecodeMjpg m_isSupportMfx"), 2u);
    EXPECT_EQ(pictures, 0);
    EXPECT_EQ(d.Deinit(), -1) << "never initialised";
    EXPECT_EQ(d.Init(), -1);
    EXPECT_EQ(LogLines::Get().Count("m_decoder == nullptr"), 1u);
}

// A session object with no runtime behind it (a factory that hands out a session it could not
// start): the header cannot be read, so each call fails and leaves the object usable.
TEST_F(H264sdMjpg, ASessionWithoutRuntimeFailsEveryCallWithoutCrashing)
{
    static MFXVideoSession session;
    MjpgSeamSetSessionSource([](int memoryType, unsigned value) -> MFXVideoSessionBase * {
        EXPECT_EQ(memoryType, 0);
        EXPECT_EQ(value, 16u);
        return &session;
    });
    DecodecMjpg d;
    EXPECT_TRUE(d.SupportsMfx());
    uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
    int pictures = 0;
    auto onPicture = [&](tagWinDecodeOut &) { return ++pictures; };
    EXPECT_EQ(d.DecodeMjpg(jpeg, sizeof(jpeg), 1920, 1080, onPicture), -1);
    EXPECT_EQ(d.DecodeMjpg(jpeg, sizeof(jpeg), 1920, 1080, onPicture), -1);
    EXPECT_EQ(d.DecodeMjpg(nullptr, 0, 1920, 1080, onPicture), -1);
    EXPECT_EQ(pictures, 0);
    EXPECT_EQ(d.Deinit(), -1) << "the stream was never initialised";
}

TEST(H264sdMjpgTables, FindFreeSurfaceIndex)
{
    struct Row {
        std::vector<uint16_t> locked;
        int exclude;
        int want;
    };
    const Row rows[] = {
        {{}, -9, -9}, {{0}, -9, 0}, {{0}, 0, -9}, {{1, 0}, -9, 1}, {{1, 1}, -9, -9}, {{0, 0}, 0, 1}, {{0, 1, 0}, 2, 0},
    };
    for (const Row &r : rows) {
        std::vector<mfxFrameSurface1> surfaces(r.locked.size());
        for (size_t i = 0; i < r.locked.size(); ++i) {
            surfaces[i].Data.Locked = r.locked[i];
        }
        EXPECT_EQ(DecodecMjpg::FindFreeSurfaceIndex(surfaces, r.exclude), r.want);
    }
}

TEST(H264sdMjpgTables, OneSurfaceOfThePictureSizeRoundedTo32)
{
    struct Row {
        uint32_t w, h;
        MjpgSurfaceGeometry want;
    };
    const Row rows[] = {
        {1280, 720, {1280, 736, 1280u * 736u * 3u / 2u, 1280u * 736u, 1280}},
        {1920, 1080, {1920, 1088, 1920u * 1088u * 3u / 2u, 1920u * 1088u, 1920}},
        {1920, 1088, {1920, 1088, 1920u * 1088u * 3u / 2u, 1920u * 1088u, 1920}},
        {33, 1, {64, 32, 64u * 32u * 3u / 2u, 64u * 32u, 64}},
    };
    for (const Row &r : rows) {
        MjpgSurfaceGeometry g = MjpgGeometryFor(r.w, r.h);
        EXPECT_EQ(g.width, r.want.width) << r.w;
        EXPECT_EQ(g.height, r.want.height) << r.h;
        EXPECT_EQ(g.frameBytes, r.want.frameBytes);
        EXPECT_EQ(g.uvOffset, r.want.uvOffset);
        EXPECT_EQ(g.pitch, r.want.pitch);
    }
}

} // namespace
