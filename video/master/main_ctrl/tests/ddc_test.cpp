// The display capability of an output port: the DDC record read within its length (a short
// record with a large count refused under AddressSanitizer with an exact-size buffer), the
// configured modes with the 4K and interlaced additions, and the intersection, also with a
// configuration that does not list its modes in order.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "main_ctrl_internal.h"

// Named, not anonymous: the test sources of this program are compiled as one unit.
namespace vo_ddc {

VideoVoModeList List(std::initializer_list<VideoVoMode> modes)
{
    VideoVoModeList l{};
    for (const VideoVoMode &m : modes) {
        l.modes[l.count++] = m;
    }
    return l;
}

// A DDC record of exactly len bytes with the given modes.
std::vector<uint8_t> Ddc(const std::vector<VideoVoMode> &modes, uint32_t len = 624u, uint32_t count = 0xFFFFFFFFu)
{
    std::vector<uint8_t> r(len < 32u ? 32u : len, 0u);
    const uint32_t state = 1u;
    const uint32_t n = count == 0xFFFFFFFFu ? static_cast<uint32_t>(modes.size()) : count;
    std::memcpy(r.data() + 4, &state, 4);
    std::memcpy(r.data() + 28, &n, 4);
    for (size_t i = 0; i < modes.size() && 32u + (i + 1u) * 16u <= len; ++i) {
        uint8_t *m = r.data() + 32 + i * 16;
        std::memcpy(m, &modes[i].width, 4);
        std::memcpy(m + 4, &modes[i].height, 4);
        std::memcpy(m + 8, &modes[i].fps, 4);
        m[12] = modes[i].progressive;
    }
    if (len >= 623u) {
        r[608] = 1u;
        r[613] = 1u;
        r[622] = 1u;
    }
    r.resize(len);
    return r;
}

bool Same(const VideoVoMode &a, const VideoVoMode &b)
{
    return a.width == b.width && a.height == b.height && a.fps == b.fps && a.progressive == b.progressive;
}

TEST(VoDdc, ReportAgainstConfigurationGivesTheCommonModeAsCurrent)
{
    std::vector<uint8_t> rec = Ddc({{3840u, 2160u, 60u, 1u}, {1920u, 1080u, 60u, 1u}});
    VideoVoDdcInfo ddc{};
    ASSERT_EQ(VideoVoParseDdcInfo(rec.data(), static_cast<uint32_t>(rec.size()), &ddc), 0u);
    EXPECT_EQ(ddc.state, 1u);
    EXPECT_EQ(ddc.reported.count, 2u);
    EXPECT_TRUE(Same(ddc.current, VideoVoMode{3840u, 2160u, 60u, 1u}));
    EXPECT_EQ(ddc.colorGamut[0], 1u);
    EXPECT_EQ(ddc.colorDepth[5], 1u);

    VideoVoModeList cfg = List({{1920u, 1080u, 60u, 1u}, {1280u, 720u, 60u, 1u}});
    VideoVoModeList both{};
    VideoVoIntersectCaps(0u, cfg, ddc.reported, &both);
    ASSERT_EQ(both.count, 1u);
    EXPECT_TRUE(Same(both.modes[0], VideoVoMode{1920u, 1080u, 60u, 1u}));
    // The reported list is left in the intersection's order.
    EXPECT_EQ(ddc.reported.modes[0].width, 1920u);
}

TEST(VoDdc, UnsortedConfigurationStillMatches)
{
    // Listed from large to small: a walk over the list as it stands would miss all but one.
    VideoVoModeList cfg = List({{3840u, 2160u, 30u, 1u}, {1920u, 1080u, 60u, 1u}, {1280u, 720u, 60u, 1u},
                                {1920u, 1080u, 60u, 0u}});
    VideoVoModeList reported = List({{1920u, 1080u, 60u, 0u}, {1280u, 720u, 60u, 1u}, {3840u, 2160u, 30u, 1u},
                                     {1920u, 1080u, 60u, 1u}, {640u, 480u, 60u, 1u}});
    VideoVoModeList both{};
    VideoVoIntersectCaps(1u, cfg, reported, &both);
    ASSERT_EQ(both.count, 4u);
    EXPECT_TRUE(Same(both.modes[0], VideoVoMode{1280u, 720u, 60u, 1u}));
    EXPECT_TRUE(Same(both.modes[2], VideoVoMode{3840u, 2160u, 30u, 1u}));
    // Interlaced modes come last: the last taken is the current mode.
    EXPECT_TRUE(Same(both.modes[3], VideoVoMode{1920u, 1080u, 60u, 0u}));
    VideoVoModeList none = List({{800u, 600u, 60u, 1u}});
    VideoVoIntersectCaps(1u, none, reported, &both);
    EXPECT_EQ(both.count, 0u);
}

struct BadRecord {
    const char *label;
    uint32_t len;
    uint32_t count;
};

class BadDdcTest : public ::testing::TestWithParam<BadRecord> {};

TEST_P(BadDdcTest, RefusedWithoutReadingPastTheRecord)
{
    const BadRecord &c = GetParam();
    std::vector<VideoVoMode> modes(36u, VideoVoMode{1920u, 1080u, 60u, 1u});
    std::vector<uint8_t> rec = Ddc(modes, c.len, c.count);
    // An exact-size heap copy: a read beyond it is an AddressSanitizer report.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[c.len]);
    std::memcpy(exact.get(), rec.data(), c.len);
    VideoVoDdcInfo ddc{};
    EXPECT_EQ(VideoVoParseDdcInfo(exact.get(), c.len, &ddc), 1u);
}

INSTANTIATE_TEST_SUITE_P(Records, BadDdcTest,
                         ::testing::Values(BadRecord{"ThirtySevenModes", 624u, 37u},
                                           BadRecord{"TooLong", 625u, 2u},
                                           BadRecord{"ShortWithLargeCount", 64u, 36u},
                                           BadRecord{"NoColourSets", 600u, 2u},
                                           BadRecord{"BelowTheModes", 20u, 0u}),
                         [](const ::testing::TestParamInfo<BadRecord> &info) { return std::string(info.param.label); });

TEST(VoDdc, ConfiguredModesGainFourKAndInterlaced)
{
    VideoVoModeList cfg = List({{1920u, 1080u, 60u, 1u}});
    VideoVoModeList out{};
    VideoVoGetConfCapas(0u, cfg, true, false, &out);
    ASSERT_EQ(out.count, 3u);
    EXPECT_TRUE(Same(out.modes[1], VideoVoMode{3840u, 2160u, 50u, 1u}));
    EXPECT_TRUE(Same(out.modes[2], VideoVoMode{3840u, 2160u, 60u, 1u}));
    VideoVoGetConfCapas(0u, cfg, true, true, &out);
    ASSERT_EQ(out.count, 5u);
    EXPECT_TRUE(Same(out.modes[3], VideoVoMode{1920u, 1080u, 50u, 0u}));
    EXPECT_TRUE(Same(out.modes[4], VideoVoMode{1920u, 1080u, 60u, 0u}));
    // Already there, or no room: nothing appended.
    VideoVoModeList has4k = List({{3840u, 2160u, 60u, 1u}, {1920u, 1080u, 50u, 0u}});
    VideoVoGetConfCapas(0u, has4k, true, true, &out);
    EXPECT_EQ(out.count, 2u);
    VideoVoModeList full{};
    full.count = 35u;
    VideoVoGetConfCapas(0u, full, true, true, &out);
    EXPECT_EQ(out.count, 35u);
    VideoVoGetConfCapas(0u, cfg, false, false, &out);
    EXPECT_EQ(out.count, 1u);
}

}  // namespace vo_ddc
