// Text without a display: extents, the bottom-up rows, the colours that can appear.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "vyra_font.h"

namespace {

TEST(Font, ExtentIsTheCellHeightAndGrowsWithTheText)
{
    VyraFontFace *f = VyraFontOpen("No Such Family At All", 30, 100);
    ASSERT_NE(f, nullptr); // the closest installed face stands in
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0, w0 = -1, h0 = 0;
    ASSERT_EQ(VyraFontTextExtent(f, "Ab", 2, &w1, &h1), VYRA_FONT_OK);
    ASSERT_EQ(VyraFontTextExtent(f, "AbAb", 4, &w2, &h2), VYRA_FONT_OK);
    ASSERT_EQ(VyraFontTextExtent(f, "", 0, &w0, &h0), VYRA_FONT_OK);
    EXPECT_EQ(h1, 30);
    EXPECT_GT(w1, 10);
    EXPECT_EQ(w2, 2 * w1);
    EXPECT_EQ(w0, 0);
    // Broken UTF-8 is measured, not read past its end.
    const char broken[] = {'\xE4', '\xB8'};
    EXPECT_EQ(VyraFontTextExtent(f, broken, sizeof broken, &w0, &h0), VYRA_FONT_OK);
    VyraFontClose(f);
    EXPECT_EQ(VyraFontOpen("x", 0, 400), nullptr);
}

TEST(Font, TextLandsInTheBottomRowsOfMemoryInBlendsOfItsTwoColours)
{
    VyraFontFace *f = VyraFontOpen("DejaVu Sans", 30, 400);
    ASSERT_NE(f, nullptr);
    const int width = 120;
    const int height = 60; // two lines; the text in the first (top) one
    const int stride = (width * 3 + 3) & ~3;
    std::vector<uint8_t> bits(static_cast<size_t>(stride) * height, 0); // black: never painted
    ASSERT_EQ(VyraFontTextOut(f, bits.data(), width, height, stride, 0, 0, "Hello", 5, 0x969696, 0xFFFFFF),
              VYRA_FONT_OK);
    int tw = 0, th = 0;
    VyraFontTextExtent(f, "Hello", 5, &tw, &th);
    size_t grey = 0;
    for (int row = 0; row < height; ++row) {
        const int top = height - 1 - row; // memory row 0 is the picture's last row
        for (int x = 0; x < width; ++x) {
            const uint8_t *p = bits.data() + static_cast<size_t>(row) * stride + x * 3;
            if (top >= 30 || x >= tw) {
                EXPECT_EQ(p[0] | p[1] | p[2], 0) << "outside the extent at " << x << "," << top;
                continue;
            }
            EXPECT_EQ(p[0], p[1]);
            EXPECT_EQ(p[1], p[2]);
            EXPECT_GE(p[0], 150);
            grey += p[0] < 255 ? 1 : 0;
        }
    }
    EXPECT_GT(grey, 50u);
    VyraFontClose(f);
}

} // namespace
