// The fixed tables of the codec control.
#include <gtest/gtest.h>

#include <map>

#include "jbxv_codec_ctrl.h"
#include "master_test_support.h"

using video_master_test::Lines;

namespace {

// Several north types share a slot, such as 0 and 7 for slot 1. The value 8 answers both the
// listed types 3 and 10 and any unknown one below, so callers cannot tell those two apart by the
// result.
TEST(CodecTablesTest, NorthCodecTypesToSlots)
{
    const std::map<int, uint32_t> rows = {{0, 1}, {1, 2}, {2, 0}, {3, 8},  {4, 3},  {5, 4},  {7, 1},
                                          {8, 2}, {9, 0}, {10, 8}, {11, 3}, {12, 4}, {13, 5}, {6, 6}};
    for (const auto &[north, slot] : rows) {
        EXPECT_EQ(JBXV_CodecTypeTransform(north), slot) << north;
    }
    // Capture starts after the row loop because hits write a line. Captured earlier, those lines
    // would spoil the zero count for the misses.
    video_master_test::CaptureLines();
    for (int unknown : {-1, 14, 255, 0x10000}) {
        EXPECT_EQ(JBXV_CodecTypeTransform(unknown), 8u) << unknown;
    }
    EXPECT_EQ(Lines().Count("northType = "), 0u); // a miss is silent
    EXPECT_EQ(JBXV_CodecTypeTransform(13), 5u);
    EXPECT_TRUE(Lines().Contains("northType = 13, southType = 5"));
    video_master_test::StopCapture();
}

TEST(CodecTablesTest, FormatTableRoundTrip)
{
    // Sizes found twice map to the earlier row.
    const std::map<uint32_t, uint32_t> earlier = {{58, 57}, {127, 57}, {126, 31}, {18, 17}, {23, 22}, {26, 25},
                                                  {113, 117}, {93, 21}, {95, 41}, {96, 46}, {97, 60}};
    // The earlier row need not have the smaller number: 113 maps back to 117, as both are 360x640.
    // The width and height therefore identify a size but not always the format it came from.
    uint32_t sized = 0;
    for (uint32_t format = 0; format < JBXV_FORMAT_END; ++format) {
        uint32_t w = JBXV_CodecGetWidthByFormatTable(format);
        uint32_t h = JBXV_CodecGetHeightByFormatTable(format);
        // A format has both dimensions or neither. Those without a size are skipped, since 0x0
        // cannot be looked up back to them.
        EXPECT_EQ(w == 0, h == 0) << format;
        if (w == 0) {
            continue;
        }
        ++sized;
        auto it = earlier.find(format);
        EXPECT_EQ(JBXV_CodecGetFormatByWH(w, h), it == earlier.end() ? format : it->second) << format;
    }
    EXPECT_EQ(sized, 130u); // 132 rows, two of them 0x0
    EXPECT_EQ(JBXV_CodecGetWidthByFormatTable(0), 128u);
    EXPECT_EQ(JBXV_CodecGetHeightByFormatTable(0), 96u);
    for (uint32_t none : {81u, 89u, 139u, 144u, 146u, 147u, 145u, 148u}) {
        EXPECT_EQ(JBXV_CodecGetWidthByFormatTable(none), 0u) << none;
        EXPECT_EQ(JBXV_CodecGetHeightByFormatTable(none), 0u) << none;
    }
    // The pair 0x0 must give 145, the not-found answer, although the table has rows of that size.
    // A lookup that matched them would return a real format for an empty picture.
    const std::map<std::pair<uint32_t, uint32_t>, uint32_t> sizes = {
        {{1920, 1080}, 57}, {{1280, 720}, 31}, {{720, 480}, 17}, {{720, 576}, 22}, {{1024, 576}, 25},
        {{360, 640}, 117},  {{368, 640}, 118}, {{640, 368}, 128}, {{3840, 2160}, 77}, {{98, 176}, 138},
        {{1000, 1000}, 145}, {{0, 0}, 145},    {{1080, 1920}, 123}};
    for (const auto &[wh, format] : sizes) {
        EXPECT_EQ(JBXV_CodecGetFormatByWH(wh.first, wh.second), format) << wh.first << "x" << wh.second;
    }

    video_master_test::CaptureLines();
    // 149 is the first value past the limit. It is refused with a zero size and a log line,
    // whereas 148 above is in range and simply has no size.
    EXPECT_EQ(JBXV_CodecGetWidthByFormatTable(149), 0u);
    EXPECT_EQ(JBXV_CodecGetHeightByFormatTable(0xFFFFFFFFu), 0u);
    EXPECT_TRUE(Lines().Contains("format (149) exceeds the limit ((VIDEO_RESOLFOR_BUTT + 1))(149)!"));
    EXPECT_EQ(JBXV_CodecGetFormatByWH(1000, 1000), 145u);
    EXPECT_TRUE(Lines().Contains("Get format failed from g_JbxvFormatTab, w=1000, h=1000"));
    video_master_test::StopCapture();
}

TEST(CodecTablesTest, SpecialDecodedSizes)
{
    struct Row {
        uint32_t w, h, wantW, wantH;
    };
    // The sizes that change are multiples of 16, and two may lead to the same result: 1088 and
    // 1072 both become 1080. The last two rows must pass through unchanged.
    const Row rows[] = {
        {1920, 1088, 1920, 1080}, {1920, 1072, 1920, 1080}, {800, 592, 800, 600},   {1280, 608, 1280, 600},
        {1392, 1056, 1392, 1050}, {1392, 1040, 1400, 1050}, {1840, 1344, 1828, 1332}, {1376, 768, 1366, 768},
        {1344, 752, 1344, 756},   {1920, 1080, 1920, 1080}, {640, 480, 640, 480},
    };
    for (const Row &r : rows) {
        // The call rewrites its arguments in place, so it gets copies and the row stays usable for
        // the messages.
        uint32_t w = r.w, h = r.h;
        ASSERT_EQ(JBXV_CodecAdjustSpecialDecFormat(&w, &h), 0);
        EXPECT_EQ(w, r.wantW) << r.w << "x" << r.h;
        EXPECT_EQ(h, r.wantH) << r.w << "x" << r.h;
        // Adjusted sizes are known formats with one exception: 1344x752 becomes 1344x756, for
        // which the lookup gives 145.
        EXPECT_EQ(JBXV_CodecGetFormatByWH(w, h) != 145u, r.w != 1344 || r.h != 752) << r.w << "x" << r.h;
    }
    // Either pointer being null is refused with 1, and the value behind the valid one stays as it
    // was.
    uint32_t w = 1920;
    EXPECT_EQ(JBXV_CodecAdjustSpecialDecFormat(&w, nullptr), 1);
    EXPECT_EQ(JBXV_CodecAdjustSpecialDecFormat(nullptr, &w), 1);
    EXPECT_EQ(w, 1920u);
}

}  // namespace
