// The pointer image kept and scaled for the drawn mice: scaling against a plain reference over
// random images, the validation of the attribute's sizes, reuse of the kept copy and the update
// flag, and the zero rows of the largest image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "master_test_support.h"
#include "osv_mouse.h"
#include "osv_util.h"

namespace {

// The scaling as the rule reads: neighbours clamped to the last row and column.
std::vector<uint8_t> Reference(const std::vector<uint8_t> &src, uint32_t w, uint32_t h, uint32_t stride, uint32_t side)
{
    std::vector<uint8_t> out(static_cast<size_t>(side) * side * 4u);
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            double sy = static_cast<double>(y) * h / side;
            double sx = static_cast<double>(x) * w / side;
            uint32_t y0 = static_cast<uint32_t>(sy);
            uint32_t x0 = static_cast<uint32_t>(sx);
            double fy = sy - y0;
            double fx = sx - x0;
            uint32_t y1 = std::min(y0 + 1u, h - 1u);
            uint32_t x1 = std::min(x0 + 1u, w - 1u);
            y0 = std::min(y0, h - 1u);
            x0 = std::min(x0, w - 1u);
            for (uint32_t c = 0; c < 4u; ++c) {
                auto p = [&](uint32_t yy, uint32_t xx) { return src[yy * stride + xx * 4u + c]; };
                double v = p(y0, x0) * (1.0 - fx) * (1.0 - fy) + p(y0, x1) * fx * (1.0 - fy) +
                           p(y1, x0) * (1.0 - fx) * fy + p(y1, x1) * fx * fy;
                out[(y * side + x) * 4u + c] = static_cast<uint8_t>(v);
            }
        }
    }
    return out;
}

class OsvMouseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(OSV_InitMouseCfg(), 0);
        video_master_test::CaptureLines();
    }
    void TearDown() override
    {
        video_master_test::StopCapture();
        (void)OSV_InitMouseCfg();
    }
    static OsvMouseMem &Mem() { return OSV_GetMouseCfg()->mouseMem; }
    static size_t Count(const std::string &t) { return video_master_test::Lines().Count(t); }
};

TEST_F(OsvMouseTest, ScaledImagesMatchTheReferenceOverRandomImages)
{
    std::mt19937 rng(132u);
    std::uniform_int_distribution<uint32_t> side(4u, 64u);
    std::uniform_int_distribution<uint32_t> pad(0u, 3u);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 60; ++round) {
        uint32_t w = side(rng);
        uint32_t h = side(rng);
        uint32_t stride = w * 4u + pad(rng) * 4u;
        while (static_cast<uint64_t>(h) * stride > OSV_MOUSE_MEM_MAX) {
            --h;
        }
        // The image exactly as long as its rows: a read past them is seen by the sanitizer.
        std::vector<uint8_t> img(static_cast<size_t>(h) * stride);
        for (uint8_t &b : img) {
            b = static_cast<uint8_t>(byte(rng));
        }
        OsvMouseAttr a{1u, w, h, stride, static_cast<uint32_t>(img.size()), img.data()};
        ASSERT_EQ(OSV_SetMouseMem(&a), 0) << w << "x" << h;
        ASSERT_EQ(std::memcmp(Mem().scaleMemAddr[0], img.data(), img.size()), 0);
        const uint32_t sides[] = {16u, 32u, 64u};
        for (uint32_t i = 0; i < 3u; ++i) {
            std::vector<uint8_t> ref = Reference(img, w, h, stride, sides[i]);
            if (sides[i] == 64u) {
                std::fill(ref.begin() + 62 * 256, ref.end(), 0u);
            }
            ASSERT_EQ(Mem().scaleMemLen[i + 1], ref.size());
            ASSERT_EQ(std::memcmp(Mem().scaleMemAddr[i + 1], ref.data(), ref.size()), 0)
                << w << "x" << h << " stride " << stride << " to " << sides[i];
        }
    }
}

TEST_F(OsvMouseTest, ThirtyTwoUpToSixtyFourStaysInsideAndEndsInTwoZeroRows)
{
    std::vector<uint8_t> img(32u * 32u * 4u, 0xFFu);
    OsvMouseAttr a{0u, 32u, 32u, 128u, 4096u, img.data()};
    ASSERT_EQ(OSV_SetMouseMem(&a), 0);
    const uint8_t *big = Mem().scaleMemAddr[3];
    EXPECT_TRUE(std::all_of(big, big + 62 * 256, [](uint8_t b) { return b == 0xFFu; }));
    EXPECT_TRUE(std::all_of(big + 62 * 256, big + 64 * 256, [](uint8_t b) { return b == 0u; }));
    EXPECT_EQ(Count("Scale Mouse end ok. mouseNewAttr->memAddrLen[4096]."), 1u);
}

TEST_F(OsvMouseTest, AttributeSizesAreJudgedBeforeAnyCopy)
{
    std::vector<uint8_t> img(16385u, 7u);
    struct Case {
        const char *name;
        OsvMouseAttr attr;
        int result;
    };
    const Case cases[] = {
        {"64x64 at 16384", {0u, 64u, 64u, 256u, 16384u, img.data()}, 0},
        {"16385 bytes", {0u, 64u, 64u, 256u, 16385u, img.data()}, 1},
        {"0 bytes", {0u, 64u, 64u, 256u, 0u, img.data()}, 1},
        {"no image", {0u, 16u, 16u, 64u, 1024u, nullptr}, 1},
        {"stride below 4 x width", {0u, 16u, 16u, 60u, 960u, img.data()}, 1},
        {"length below height x stride", {0u, 16u, 16u, 64u, 1023u, img.data()}, 1},
        {"zero width", {0u, 0u, 16u, 64u, 1024u, img.data()}, 1},
        {"zero height", {0u, 16u, 0u, 64u, 1024u, img.data()}, 1},
        {"padded rows", {0u, 15u, 16u, 64u, 1024u, img.data()}, 0},
    };
    for (const Case &c : cases) {
        video_master_test::Lines().Clear();
        EXPECT_EQ(OSV_SetMouseMem(&c.attr), c.result) << c.name;
        if (c.result != 0) {
            EXPECT_EQ(Count("Invalid input. mouseNewAttr->memAddrLen["), 1u) << c.name;
        }
    }
    EXPECT_EQ(OSV_SetMouseMem(nullptr), 1);
    EXPECT_EQ(Count("input null"), 1u);
    EXPECT_EQ(OS_SetMouseMem(0u, 16u, 16u, 64u, nullptr), 1);
    EXPECT_EQ(Count("Invalid input."), 1u);
}

TEST_F(OsvMouseTest, SameImageReusesTheCopyUnlessARefreshIsAsked)
{
    std::vector<uint8_t> img(16u * 16u * 4u, 1u);
    ASSERT_EQ(OS_SetMouseMem(0u, 16u, 16u, 64u, img.data()), 0);
    EXPECT_EQ(OSV_GetMouseCfg()->update, 1u);
    EXPECT_EQ(Count("refresh: updateMem[0]"), 1u);
    EXPECT_EQ(Count("attrsize is " + std::to_string(sizeof(OsvMouseAttr)) + "."), 1u);
    OSV_GetMouseCfg()->update = 0u;
    const uint8_t *kept = Mem().memAddr;
    // The same sizes with new pixels: the copy is kept, the images still rescaled.
    std::fill(img.begin(), img.end(), 9u);
    ASSERT_EQ(OS_SetMouseMem(0u, 16u, 16u, 64u, img.data()), 0);
    EXPECT_EQ(Mem().memAddr, kept);
    EXPECT_EQ(OSV_GetMouseCfg()->update, 0u);
    EXPECT_EQ(Count("refresh: "), 1u);
    EXPECT_EQ(Mem().scaleMemAddr[1][0], 9u);
    // A refresh asked for: new copy, and the next show carries the change.
    ASSERT_EQ(OS_SetMouseMem(1u, 16u, 16u, 64u, img.data()), 0);
    EXPECT_EQ(Count("refresh: updateMem[1]"), 1u);
    EXPECT_EQ(OSV_GetMouseCfg()->update, 1u);
}

}  // namespace
