// The plug-in with the real encoder library, opened through the video adapter library, judged
// by an independent decoder (libavcodec): every access unit's structure, the picture quality
// against what the plug-in received, and the rate held over a window.
#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

#include "h264se_av.h"
#include "h264se_harness.h"

namespace {

// Screen-like content: a page of text rows, a window that moves and a region that scrolls.
void DrawScreen(OsvGraphicBuffer &frame, uint32_t n, std::vector<uint8_t> *copy)
{
    OsvGraphicBufferAddr a;
    OsvGraphicBufferInfo info;
    frame.GetImageAddr(a);
    frame.GetImageInfo(info);
    const uint32_t w = info.width, h = info.height;
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t *row = a.addr[0] + static_cast<size_t>(y) * info.stride[0];
        bool textRow = (y % 24) >= 6 && (y % 24) < 18;
        uint32_t scroll = y > h * 3 / 4 ? n * 2 : 0;
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t v = 235;
            if (textRow) {
                uint32_t cx = (x + scroll) % 97;
                uint32_t glyph = ((x + scroll) / 9 * 2654435761u + y / 24 * 40503u) >> 13;
                v = (cx % 9 < 6 && (glyph >> ((y % 12) % 5)) % 3 != 0) ? 30 : 235;
            }
            uint32_t wx = 40 + (n * 7) % (w / 2), wy = 30 + (n * 3) % (h / 2);
            if (x >= wx && x < wx + w / 4 && y >= wy && y < wy + h / 4) {
                v = static_cast<uint8_t>(60 + ((x - wx) / 16 + (y - wy) / 16) % 2 * 80);
            }
            row[x] = v;
        }
    }
    for (int p = 1; p < 3; ++p) {
        for (uint32_t y = 0; y < h / 2; ++y) {
            uint8_t *row = a.addr[p] + static_cast<size_t>(y) * info.stride[p];
            for (uint32_t x = 0; x < w / 2; ++x) {
                uint32_t wx = (40 + (n * 7) % (w / 2)) / 2, wy = (30 + (n * 3) % (h / 2)) / 2;
                bool inWindow = x >= wx && x < wx + w / 8 && y >= wy && y < wy + h / 8;
                row[x] = inWindow ? static_cast<uint8_t>(p == 1 ? 160 : 90) : 128;
            }
        }
    }
    if (copy != nullptr) {
        copy->clear();
        for (int p = 0; p < 3; ++p) {
            uint32_t pw = p == 0 ? w : w / 2, ph = p == 0 ? h : h / 2;
            for (uint32_t y = 0; y < ph; ++y) {
                const uint8_t *row = a.addr[p] + static_cast<size_t>(y) * info.stride[p];
                copy->insert(copy->end(), row, row + pw);
            }
        }
    }
}

class EncodeChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineSide::Get().Reset();
        H264SeSeamSetLibrary(nullptr); // the library the adapter opens
        HandClock::Get().Install();
    }
    void TearDown() override
    {
        CodecClockSeamSet(nullptr);
    }
};

struct ChainCase {
    uint32_t streamKind; // 0 camera mode and smoothing, 1 content mode
    uint32_t kbps;
    double minCoded; // share of the pictures taken that come out (content mode skips pictures)
};

class EncodeChainCases : public EncodeChain, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(EncodeChainCases, DecodesToTheInputAndHoldsTheRate)
{
    const ChainCase c = GetParam();
    constexpr uint32_t kW = 1280, kH = 720, kFps = 30, kPictures = 90;
    VyraVideoEncAdaptInfo enc = MakeEncoderRecord(4, kW, kH, kFps, c.kbps, c.streamKind);
    enc.encParam.profile = 77;
    ASSERT_EQ(VyraVideoCreateEncoder(&enc), 0);
    enc.encParam.runFlag = 1;
    ASSERT_EQ(VyraVideoUpdateEncParam(&enc), 0);
    auto *encoder = static_cast<H264SwEncoder *>(EncoderManager::GetInstance().GetEncoder(4).get());
    for (int i = 0; i < 30000 && !encoder->IsThreadRunning(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(encoder->IsThreadRunning());

    std::vector<std::unique_ptr<TestPicture>> pics;
    std::vector<std::vector<uint8_t>> inputs;     // what each picture held
    std::vector<size_t> encodedOrder;             // pictures the plug-in kept, in order
    std::map<uint64_t, size_t> keptAtMs;          // clock time of each kept picture's arrival
    for (uint32_t n = 0; n < kPictures; ++n) {
        pics.emplace_back(new TestPicture(kW, kH));
        std::vector<uint8_t> copy;
        DrawScreen(pics.back()->frame, n, &copy);
        inputs.push_back(std::move(copy));
        if (n == 45) {
            enc.encParam.iFrmRequest = 1;
            ASSERT_EQ(VyraVideoUpdateEncParam(&enc), 0);
            enc.encParam.iFrmRequest = 0;
        }
        HandClock::Get().Advance(1000000000ull / kFps);
        uint32_t dropsBefore = encoder->DecimationDrops();
        ASSERT_EQ(VyraVideoEncOneImage(&enc, &pics.back()->info), 0);
        if (encoder->DecimationDrops() == dropsBefore) {
            encodedOrder.push_back(n);
            keptAtMs[HandClock::Get().ns.load() / 1000000u + 1700000000000ull] = encodedOrder.size() - 1;
        }
        // The picture this one sends out must be out (its release follows its delivery) before the
        // clock moves on: its time stamp is then this picture's arrival.
        size_t lagNow = c.streamKind == 0 ? 5 : 0;
        size_t expectBack = (n + 1) - encodedOrder.size() + (encodedOrder.size() > lagNow ? encodedOrder.size() - lagNow : 0);
        ASSERT_TRUE(EngineSide::Get().WaitFor([&](EngineSide &s) { return s.released.size() >= expectBack; }));
    }
    // The delete ends the loop after its current picture: everything encoded is delivered then.
    uint32_t encodeCalls = encoder->EncodeCalls();
    ASSERT_EQ(VyraVideoDeleteEncoder(&enc), 0);
    EXPECT_EQ(EngineSide::Get().ReleasedCount(), kPictures);
    // The main stream encodes the picture that arrived five kept pictures earlier (smoothing).
    const size_t lag = c.streamKind == 0 ? 5 : 0;
    EXPECT_LE(encodeCalls, encodedOrder.size() - lag);

    auto units = EngineSide::Get().Units();
    ASSERT_GE(static_cast<double>(units.size()), encodeCalls * c.minCoded);
    size_t idrs = 0, bytes = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        std::vector<uint32_t> types = NalTypes(units[i].bytes);
        ASSERT_FALSE(types.empty());
        EXPECT_EQ(std::count(types.begin(), types.end(), 6u) + std::count(types.begin(), types.end(), 14u), 0);
        if (units[i].frameType == 2) {
            ++idrs;
            ASSERT_GE(types.size(), 3u);
            EXPECT_EQ(types[0], 7u);
            EXPECT_EQ(types[1], 8u);
            EXPECT_EQ(types.back(), 5u);
        } else {
            EXPECT_EQ(units[i].frameType, 0u);
            EXPECT_EQ(types.back(), 1u);
        }
        bytes += units[i].bytes.size();
    }
    EXPECT_EQ(units[0].frameType, 2u);
    EXPECT_EQ(idrs, 2u); // the first picture and the one after the key-frame request

    std::vector<std::vector<uint8_t>> streams;
    for (const auto &u : units) {
        streams.push_back(u.bytes);
    }
    double psnrSum = 0;
    size_t decoded = DecodeEach(streams, kW, kH, [&](size_t i, const std::vector<uint8_t> &picture) {
        auto at = keptAtMs.find(units[i].stamp);
        ASSERT_NE(at, keptAtMs.end());
        ASSERT_GE(at->second, lag);
        psnrSum += Psnr(picture, inputs[encodedOrder[at->second - lag]]);
    });
    ASSERT_EQ(decoded, units.size());
    double psnr = psnrSum / static_cast<double>(decoded);
    // Over the time of the pictures the encoder took (frame-control drops included).
    double seconds = static_cast<double>(encodedOrder.size() - lag) / kFps;
    double kbps = static_cast<double>(bytes) * 8.0 / 1000.0 / seconds;
    printf("stream kind %u: %zu pictures, mean PSNR %.2f dB, %.0f kbit/s for %u configured\n", c.streamKind,
           units.size(), psnr, kbps, c.kbps);
    // Dense synthetic text at 2 Mbit/s in 720p; a floor that catches a broken picture path.
    EXPECT_GE(psnr, 28.0);
    EXPECT_LE(kbps, c.kbps * 1.10);
}

INSTANTIATE_TEST_SUITE_P(Modes, EncodeChainCases, ::testing::Values(ChainCase{0, 2000, 0.9}, ChainCase{1, 2000, 0.3}));

} // namespace
