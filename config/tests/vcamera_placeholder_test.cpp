// The virtual camera's placeholder picture as the build installs it, in the program folder's
// configuration and in the system's: a whole raw 1920 x 1080 I420 picture, colourless and within
// the video range, which the raw picture reader of the common video library (the one the virtual
// camera output reads its test frame with) takes whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vyra_test_paths.h"
#include "vyra_video_adapt_common.h"

namespace {

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
constexpr size_t kLuma = size_t(kWidth) * kHeight;
constexpr size_t kBytes = kLuma * 3 / 2;

const char *const kInstalled[] = {PROGRAM_PLACEHOLDER, SYSTEM_PLACEHOLDER};

std::vector<uint8_t> ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(VcameraPlaceholder, InstalledAsAWholeColourlessPictureInTheVideoRange)
{
    std::vector<uint8_t> first;
    for (const char *path : kInstalled) {
        SCOPED_TRACE(path);
        const std::vector<uint8_t> picture = ReadAll(path);
        ASSERT_EQ(picture.size(), kBytes) << "a raw 1920 x 1080 I420 picture, nothing more";
        const auto [lo, hi] = std::minmax_element(picture.begin(), picture.begin() + kLuma);
        EXPECT_GE(*lo, 16u);
        EXPECT_LE(*hi, 235u);
        EXPECT_LT(*lo, *hi) << "a picture, not a flat field";
        EXPECT_TRUE(std::all_of(picture.begin() + kLuma, picture.end(), [](uint8_t c) { return c == 128u; }))
            << "both chroma planes neutral";
        if (first.empty()) {
            first = picture;
        } else {
            EXPECT_EQ(picture, first) << "both folders hold the same picture";
        }
    }
}

TEST(VcameraPlaceholder, ThePictureReaderTakesIt)
{
    const std::vector<uint8_t> picture = ReadAll(PROGRAM_PLACEHOLDER);
    ASSERT_EQ(picture.size(), kBytes);
    uint8_t *block = nullptr;
    ASSERT_EQ(TransDat2Yuv(PROGRAM_PLACEHOLDER, &block, kWidth, kHeight), 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, picture.data(), kBytes), 0);
    delete[] block;
}

}  // namespace
