// The text watermark, generated without a display through the real image library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "vlink_test_support.h"
#include "vyra_font.h"
#include "vyra_video_adapt_common.h"
#include "vyra_video_vlink_cv_binder.h"
#include "vyra_video_vlink_render_win_watermark.h"

namespace {

// Fixture for the watermark tests. Each test generates a matrix through the real image library,
// copies its pixels out with Bytes and judges them by alpha and colour. The matrices belong to the
// test, which destroys them itself with CMatDestroy.
class WatermarkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A null source drops whatever handle source another test may have installed, and
        // forgetting the cached state makes the next lookup start afresh. Both have to come before
        // GetOpencvHandle, whose answer decides whether the test body runs.
        VlinkCvSeamSetHandleSource(nullptr);
        VlinkCvSeamForgetAll();
        if (GetOpencvHandle() == nullptr) {
            GTEST_SKIP() << "libvyra_cvwrap.so is not built in this tree";
        }
    }
    // Measures the text with the same face, height and weight constants as the watermark class, so
    // that the distances the tests derive from this width can be compared with the tiles drawn.
    static int TextWidth(const std::string &text)
    {
        VyraFontFace *f = VyraFontOpen(DevRenderWinWatermark::FaceName(), DevRenderWinWatermark::kFontHeight,
                                       DevRenderWinWatermark::kFontWeight);
        int w = 0;
        int h = 0;
        VyraFontTextExtent(f, text.data(), text.size(), &w, &h);
        VyraFontClose(f);
        return w;
    }
    // Copies the matrix row by row and leaves out any padding between the end of a row's pixels
    // and the next step. The result is tightly packed at 4 bytes a pixel, so pixel (x, y) starts
    // at (y * cols + x) * 4 and two results can be compared directly.
    static std::vector<uint8_t> Bytes(CMat *m)
    {
        std::vector<uint8_t> out;
        const int rows = vlinkcv::CMatRows(m);
        const size_t row = static_cast<size_t>(vlinkcv::CMatCols(m)) * 4;
        for (int y = 0; y < rows; ++y) {
            const uint8_t *p = vlinkcv::CMatData(m) + static_cast<size_t>(y) * vlinkcv::CMatStep(m);
            out.insert(out.end(), p, p + row);
        }
        return out;
    }
};

// Centroids of the tiles: text pixels grouped when they lie within a few pixels of each other
// (letters of one tile), tiles lie 120 pixels apart.
std::vector<std::pair<double, double>> TileCentroids(const std::vector<uint8_t> &px, int w, int h)
{
    // Marks visited pixels: -1 means not reached yet, otherwise it holds the number of the group.
    // A pixel is labelled when it is pushed, not when it is popped, so it enters the stack and the
    // sums once.
    std::vector<int> label(static_cast<size_t>(w) * h, -1);
    std::vector<std::pair<double, double>> centres;
    const int r = 6;
    for (int y0 = 0; y0 < h; ++y0) {
        for (int x0 = 0; x0 < w; ++x0) {
            const size_t i0 = static_cast<size_t>(y0) * w + x0;
            // Alpha must be exactly 75, the value of full text. The fainter edge pixels of the
            // rotated letters are left out of the groups.
            if (px[i0 * 4 + 3] != 75 || label[i0] >= 0) {
                continue;
            }
            double sx = 0;
            double sy = 0;
            size_t n = 0;
            bool edge = false;
            std::vector<std::pair<int, int>> stack{{x0, y0}};
            label[i0] = static_cast<int>(centres.size());
            while (!stack.empty()) {
                auto [x, y] = stack.back();
                stack.pop_back();
                sx += x;
                sy += y;
                ++n;
                // A tile that comes within 6 pixels of the border may be cut off, which would
                // shift its centroid. One such pixel marks the whole group; with w = 1280 these
                // are the columns 0 to 5 and 1274 to 1279.
                edge = edge || x < r || y < r || x >= w - r || y >= h - r;
                // Looks at the 13 x 13 square around the pixel, so gaps of up to 5 empty pixels
                // between letters do not split a tile.
                for (int dy = -r; dy <= r; ++dy) {
                    for (int dx = -r; dx <= r; ++dx) {
                        const int nx = x + dx;
                        const int ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h) {
                            continue;
                        }
                        const size_t j = static_cast<size_t>(ny) * w + nx;
                        if (px[j * 4 + 3] == 75 && label[j] < 0) {
                            label[j] = label[i0];
                            stack.emplace_back(nx, ny);
                        }
                    }
                }
            }
            // Groups near the border still take an entry, with -1e9 in place of a centre, because
            // the size of this list numbers the groups. They are filtered out below.
            centres.emplace_back(edge ? -1e9 : sx / n, edge ? -1e9 : sy / n);
        }
    }
    std::vector<std::pair<double, double>> inner;
    for (const auto &c : centres) {
        if (c.first > -1e8) {
            inner.push_back(c);
        }
    }
    return inner;
}

TEST_F(WatermarkTest, OneWordTilesAtFortyFiveDegreesInGreyAtAlpha75)
{
    const std::string word = "Corvalink";
    CMat *m = DevRenderWinWatermark::GetInstance().GenerateWatermark(word, 1280, 720);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(vlinkcv::CMatCols(m), 1280);
    ASSERT_EQ(vlinkcv::CMatRows(m), 720);
    ASSERT_EQ(vlinkcv::CMatChannels(m), 4);
    const std::vector<uint8_t> px = Bytes(m);
    std::map<int, size_t> alpha;
    size_t text = 0;
    for (size_t i = 0; i < px.size(); i += 4) {
        ++alpha[px[i + 3]];
        if (px[i + 3] == 75) {
            ++text;
            // Text pixels carry the grey or a blend of it with the white around it.
            EXPECT_EQ(px[i + 1], px[i + 2]);
            EXPECT_GE(px[i + 1], 150);
        } else if (px[i + 3] == 0) {
            // White, or one step below where a far edge of text rounds to no alpha.
            EXPECT_GE(std::min({px[i], px[i + 1], px[i + 2]}), 254) << "transparent pixels are white";
        }
    }
    // More than half of the canvas has to stay fully transparent: 1280 x 720 is 921600 pixels, so
    // over 460800 of them.
    EXPECT_GT(alpha[0], px.size() / 4 / 2);
    EXPECT_GT(text, 1000u);
    // The map is ordered by alpha value, so its last key is the highest alpha found in the
    // picture.
    EXPECT_EQ(alpha.rbegin()->first, 75) << "nothing above the text's alpha";
    // Tiles of one row lie W + 120 apart; turned by 45 degrees, on lines of slope +1 or -1.
    const double pitch = TextWidth(word) + DevRenderWinWatermark::kGap;
    const auto centres = TileCentroids(px, 1280, 720);
    ASSERT_GE(centres.size(), 4u);
    size_t paired = 0;
    for (const auto &a : centres) {
        for (const auto &b : centres) {
            const double dx = b.first - a.first;
            const double dy = b.second - a.second;
            // Rotation keeps distances, so neighbours in a row are still one pitch apart. Asking
            // for dx > 0 skips a tile paired with itself and counts each pair once instead of in
            // both directions.
            if (dx > 0 && std::fabs(std::hypot(dx, dy) - pitch) < 4.0) {
                // On a 45 degree line the horizontal and vertical distances are equal. The
                // allowance of about 2.8 pixels covers rounding in the drawing and in the
                // centroids.
                EXPECT_NEAR(std::fabs(dx), std::fabs(dy), 2.0 * std::sqrt(2.0));
                ++paired;
            }
        }
    }
    EXPECT_GE(paired, 2u);
    vlinkcv::CMatDestroy(m);
}

TEST_F(WatermarkTest, InvalidArgumentsGiveAnEmptyMatrix)
{
    struct Row {
        const char *text;
        // Each row breaks one condition. In the last two the other side is just 100, so the
        // rejection has to come from the width of 4097 or the height of 5000 alone.
        int w, h;
    } rows[] = {{"", 640, 480}, {"x", 0, 480}, {"x", 640, 0}, {"x", -5, 480}, {"x", 4097, 100}, {"x", 100, 5000}};
    for (const Row &row : rows) {
        // A capture for each row keeps the message of one row from satisfying the check of the
        // next.
        VlinkLogCapture log;
        CMat *m = DevRenderWinWatermark::GetInstance().GenerateWatermark(row.text, row.w, row.h);
        // A refusal gives a matrix object without pixels, not a null pointer, so the caller has to
        // destroy it like a filled one.
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(vlinkcv::CMatEmpty(m)) << row.w << "x" << row.h;
        EXPECT_TRUE(log.Has("Invalid generate param.")) << row.w << "x" << row.h;
        vlinkcv::CMatDestroy(m);
    }
}

TEST_F(WatermarkTest, TrailingNewlineDrawsTheSameAndSmallCanvasesStayTransparent)
{
    CMat *a = DevRenderWinWatermark::GetInstance().GenerateWatermark("Room 7", 400, 300);
    CMat *b = DevRenderWinWatermark::GetInstance().GenerateWatermark("Room 7\n", 400, 300);
    // If the trailing newline counted as a second, empty line, the text block would be taller and
    // the tiles would move.
    EXPECT_EQ(Bytes(a), Bytes(b));
    vlinkcv::CMatDestroy(a);
    vlinkcv::CMatDestroy(b);
    // 3 x 40 columns are narrower than one pitch: nothing is copied.
    CMat *c = DevRenderWinWatermark::GetInstance().GenerateWatermark("a fairly long watermark", 40, 300);
    const std::vector<uint8_t> small = Bytes(c);
    // Starts at 3 and steps by 4 to look at the alpha bytes alone.
    for (size_t i = 3; i < small.size(); i += 4) {
        ASSERT_EQ(small[i], 0);
    }
    vlinkcv::CMatDestroy(c);
    EXPECT_EQ(DevRenderWinWatermark::SplitString("", "\n").size(), 0u);
    // An empty piece between two separators is kept, since it stands for a blank line, while a
    // separator at the very end adds no piece.
    EXPECT_EQ(DevRenderWinWatermark::SplitString("a\n\nb\n", "\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(DevRenderWinWatermark::SplitString("ab", "\n"), (std::vector<std::string>{"ab"}));
}

TEST_F(WatermarkTest, ShortLineOfTwoLeavesItsBandTransparent)
{
    const int w1 = TextWidth("ab");
    const int w2 = TextWidth("a much longer line");
    // The long line must reach well past the short one. Otherwise the strip to the right of "ab",
    // which the test expects to be empty, would be too narrow to prove anything.
    ASSERT_GT(w2, w1 + 40);
    // Room for one tile: the longer line by two bands of 30 rows, with a margin of 60 on each
    // side. That is why the text block is looked for from (60, 60).
    const int gx = w2 + 120;
    const int gy = 60 + 120;
    CScalar *s = vlinkcv::CScalarCreate(255, 255, 255, 0);
    CMat *canvas = vlinkcv::CMatCreateFromScalar(gy, gx, vlinkcv::C_CV_8UC4(), s);
    DevRenderWinWatermark::PutText2Mat(canvas, "ab\na much longer line");
    const int x0 = 60;
    const int y0 = 60;
    auto alphaAt = [&](int x, int y) { return vlinkcv::CMatData(canvas)[y * vlinkcv::CMatStep(canvas) + x * 4 + 3]; };
    size_t firstBandRight = 0;
    size_t secondLine = 0;
    for (int y = y0; y < y0 + 60; ++y) {
        for (int x = x0; x < x0 + w2; ++x) {
            const bool text = alphaAt(x, y) == 75;
            // The strip begins 3 pixels after the measured end of "ab" to allow for soft letter
            // edges. Pixels of the first band further left fall into neither count, since "ab"
            // itself is drawn there.
            if (y < y0 + 30 && x >= x0 + w1 + 3) {
                firstBandRight += text ? 1 : 0;
            } else if (y >= y0 + 30) {
                secondLine += text ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(firstBandRight, 0u);
    // Shows that text was drawn at all; without this an untouched canvas would pass the check
    // above.
    EXPECT_GT(secondLine, 200u);
    vlinkcv::CMatDestroy(canvas);
    vlinkcv::CScalarDestroy(s);
}

} // namespace
