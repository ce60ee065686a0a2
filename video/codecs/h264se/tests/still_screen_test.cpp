// A shared screen that stops changing, through the real encoder library: the repeats up to the
// refresh of the still picture at a high quality are the library's pictures, every later repeat
// goes out as a skip picture that is not encoded at all; libavcodec decodes every unit, a skip
// picture shows the refreshed picture exactly, and the pictures after the still screen decode as
// drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "h264se_av.h"
#include "h264se_harness.h"
#include "h264se_screen.h"

namespace {

constexpr uint32_t kFps = 30;
constexpr uint32_t kMoving = 10;
constexpr uint32_t kStill = 70;
constexpr uint32_t kRefresh = 15; // the repeated picture the plug-in refreshes (its 15th)
constexpr uint32_t kAfter = 5;

double LumaPsnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
    double se = 0;
    const size_t n = static_cast<size_t>(kE2eW) * kE2eH;
    for (size_t i = 0; i < n; ++i) {
        const double d = double(a[i]) - double(b[i]);
        se += d * d;
    }
    return se == 0 ? 100.0 : 10.0 * std::log10(255.0 * 255.0 * double(n) / se);
}

std::vector<uint8_t> Luma(OsvGraphicBuffer &frame)
{
    OsvGraphicBufferAddr a;
    OsvGraphicBufferInfo info;
    frame.GetImageAddr(a);
    frame.GetImageInfo(info);
    std::vector<uint8_t> y;
    for (uint32_t row = 0; row < kE2eH; ++row) {
        const uint8_t *p = a.addr[0] + static_cast<size_t>(row) * info.stride[0];
        y.insert(y.end(), p, p + kE2eW);
    }
    return y;
}

// At each profile a room device may ask for: Baseline (the shipped devices) and High.
class StillScreen : public ::testing::TestWithParam<uint32_t> {};

TEST_P(StillScreen, RepeatsAreRefreshedThenSkippedAndTheStreamGoesOn)
{
    EngineSide::Get().Reset();
    H264SeSeamSetLibrary(nullptr);
    HandClock::Get().Install();
    Page page;
    VyraVideoEncAdaptInfo enc = MakeEncoderRecord(8, kE2eW, kE2eH, kFps, 8192, 0);
    enc.encParam.profile = GetParam();
    H264SwEncoder *encoder = StartEncoder(enc);
    ASSERT_NE(encoder, nullptr);

    // Each picture is fed once the one before came back (one waits at most on this road).
    TestPicture pic(kE2eW, kE2eH);
    std::vector<std::vector<uint8_t>> drawn;
    const uint32_t total = kMoving + kStill + kAfter;
    for (uint32_t n = 0; n < total; ++n) {
        const bool still = n >= kMoving && n < kMoving + kStill;
        Draw(page, pic.frame, still ? kMoving - 1 : n);
        pic.MarkScreen(still);
        drawn.push_back(Luma(pic.frame));
        HandClock::Get().Advance(1000000000ull / kFps);
        ASSERT_EQ(VyraVideoEncOneImage(&enc, &pic.info), 0);
        ASSERT_TRUE(EngineSide::Get().WaitFor([&](EngineSide &s) { return s.released.size() == n + 1; }));
    }
    // The repeats up to the refresh are the library's pictures; every later one is a skip picture.
    EXPECT_EQ(encoder->SkipPicturesSent(), kStill - kRefresh);
    EXPECT_EQ(encoder->EncodeCalls(), kMoving + kRefresh + kAfter); // a skipped repeat is never encoded
    EXPECT_EQ(encoder->QueueDrops(), 0u);
    ASSERT_EQ(VyraVideoDeleteEncoder(&enc), 0);

    const std::vector<DeliveredUnit> units = EngineSide::Get().Units();
    ASSERT_EQ(units.size(), size_t(total));
    std::vector<std::vector<uint8_t>> streams;
    size_t skipBytes = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        streams.push_back(units[i].bytes);
        if (i >= kMoving + kRefresh && i < kMoving + kStill) {
            skipBytes = std::max(skipBytes, units[i].bytes.size());
        }
    }
    std::vector<std::vector<uint8_t>> decoded;
    const size_t got = DecodeEach(streams, kE2eW, kE2eH, [&](size_t, const std::vector<uint8_t> &picture) {
        decoded.emplace_back(picture.begin(), picture.begin() + static_cast<long>(kE2eW * kE2eH));
    });
    ASSERT_EQ(got, size_t(total));
    const uint32_t refreshAt = kMoving + kRefresh - 1;
    const double firstShown = LumaPsnr(decoded[kMoving - 1], drawn[kMoving - 1]);
    const double refreshed = LumaPsnr(decoded[refreshAt], drawn[kMoving - 1]);
    for (uint32_t i = kMoving; i < refreshAt; ++i) {
        EXPECT_GE(LumaPsnr(decoded[i], drawn[i]), 30.0) << "repeat " << i << " before the refresh";
    }
    for (uint32_t i = refreshAt + 1; i < kMoving + kStill; ++i) {
        EXPECT_EQ(decoded[i], decoded[refreshAt]) << "skip picture " << i;
    }
    for (uint32_t i = kMoving + kStill; i < total; ++i) {
        EXPECT_GE(LumaPsnr(decoded[i], drawn[i]), 30.0) << "picture " << i << " after the still screen";
    }
    EXPECT_GE(refreshed, 50.0);
    EXPECT_LT(skipBytes, 1000u);
    printf("still screen: luma PSNR %.1f dB when first shown, %.1f dB after its refresh (repeat %u, %zu bytes); "
           "skip pictures of at most %zu bytes\n",
           firstShown, refreshed, kRefresh, units[refreshAt].bytes.size(), skipBytes);
    CodecClockSeamSet(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Profiles, StillScreen, ::testing::Values(66u, 100u),
                         [](const ::testing::TestParamInfo<uint32_t> &info) {
                             return info.param == 66 ? std::string("Baseline") : std::string("High");
                         });

} // namespace
