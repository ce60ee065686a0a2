// The transform-domain concealment on synthetic transform data made by our own forward
// transform: the MDCT round trip, the delayed pass-through, the loss-pattern table, the fade to
// exact zeros and the input length.
#include <gtest/gtest.h>

#include <random>

#include "aplc_api.h"
#include "aplc_mdct.h"
#include "audio_metrics.h"

namespace {

using audio_metrics::Pcm;

// A test signal: two tones and a little noise.
Pcm Signal(size_t samples)
{
    Pcm x(samples);
    std::mt19937 rng(3);
    for (size_t i = 0; i < samples; ++i) {
        double v = 9000 * std::sin(2 * M_PI * 440 * i / 48000.0) + 5000 * std::sin(2 * M_PI * 1230 * i / 48000.0);
        x[i] = static_cast<int16_t>(std::lround(v + static_cast<int>(rng() % 200) - 100));
    }
    return x;
}

// The decoder side: block t covers x[(t - 1) N, (t + 1) N); its unwindowed inverse transform,
// rounded to 16 bits as a decoder would hand it over.
std::vector<int16_t> DecoderBlock(const Pcm &x, int N, size_t t)
{
    std::vector<int16_t> block(2 * static_cast<size_t>(N), 0);
    for (int i = 0; i < 2 * N; ++i) {
        const int64_t at = static_cast<int64_t>(t) * N - N + i;
        block[static_cast<size_t>(i)] = at >= 0 && at < static_cast<int64_t>(x.size()) ? x[static_cast<size_t>(at)] : 0;
    }
    std::vector<int32_t> coeffs(static_cast<size_t>(N));
    aplc::MdctForward(block.data(), N, coeffs.data());
    std::vector<int32_t> y(2 * static_cast<size_t>(N));
    aplc::MdctInverse(coeffs.data(), N, y.data());
    for (int i = 0; i < 2 * N; ++i) {
        const int32_t v = (y[static_cast<size_t>(i)] + (1 << (aplc::kMdctFracBits - 1))) >> aplc::kMdctFracBits;
        block[static_cast<size_t>(i)] = static_cast<int16_t>(std::max(-32768, std::min(32767, v)));
    }
    return block;
}

void *MakeAacld(uint16_t N)
{
    APLC_PARAMS p;
    std::memset(&p, 0, sizeof(p));
    p.size = sizeof(p);
    p.udwWorkingRate = 48000;
    p.uwFrameLen = N;
    p.uwSubFrames = 1;
    p.emCodecPT = APLC_TYPE_AACLD;
    p.emAllocMemMode = APLC_MEM_AUTO;
    int32_t err = 0;
    void *h = APLC_Create(&p, &err);
    EXPECT_EQ(err, APLC_OK);
    return h;
}

TEST(AplcAacld, MdctRoundTripWithinOneStep)
{
    for (int N : {480, 512}) {
        Pcm x = Signal(static_cast<size_t>(N) * 12);
        const int16_t *w = aplc::SineWindow(N);
        std::vector<int64_t> sum(x.size() + 2 * static_cast<size_t>(N), 0);
        for (size_t t = 0; t <= x.size() / static_cast<size_t>(N); ++t) {
            std::vector<int16_t> block(2 * static_cast<size_t>(N), 0);
            for (int i = 0; i < 2 * N; ++i) {
                const int64_t at = static_cast<int64_t>(t) * N - N + i;
                block[static_cast<size_t>(i)] = at >= 0 && at < static_cast<int64_t>(x.size()) ? x[static_cast<size_t>(at)] : 0;
            }
            std::vector<int32_t> coeffs(static_cast<size_t>(N));
            aplc::MdctForward(block.data(), N, coeffs.data());
            std::vector<int32_t> y(2 * static_cast<size_t>(N));
            aplc::MdctInverse(coeffs.data(), N, y.data());
            for (int i = 0; i < 2 * N; ++i) {
                const int64_t at = static_cast<int64_t>(t) * N - N + i + N;  // shifted by N
                sum[static_cast<size_t>(at)] += static_cast<int64_t>(y[static_cast<size_t>(i)]) * aplc::WindowTap(w, N, i);
            }
        }
        int worst = 0;
        for (size_t i = static_cast<size_t>(N); i + static_cast<size_t>(N) < x.size(); ++i) {
            const int64_t v = (sum[i + static_cast<size_t>(N)] + (int64_t(1) << (14 + aplc::kMdctFracBits))) >>
                              (15 + aplc::kMdctFracBits);
            worst = std::max(worst, static_cast<int>(std::abs(v - x[i])));
        }
        EXPECT_LE(worst, 1) << N;
        // The window: rising half of a sine, the first taps small, the last at most 32767.
        EXPECT_EQ(w[N - 1], 32767);
        EXPECT_EQ(w[0], static_cast<int16_t>(std::floor(32768 * std::sin(M_PI * 0.5 / (2 * N)))));
    }
}

// Runs decoder blocks through an instance; block t lost when lost(t).
template <typename Lost>
Pcm RunAacld(void *h, const Pcm &x, int N, size_t blocks, Lost lost)
{
    Pcm out;
    std::vector<int16_t> y(static_cast<size_t>(N));
    for (size_t t = 1; t <= blocks; ++t) {
        std::vector<int16_t> block = DecoderBlock(x, N, t);
        uint16_t len = 0;
        const bool l = lost(t);
        EXPECT_EQ(APLC_Apply(h, l ? 0 : 1, l ? nullptr : block.data(), static_cast<uint16_t>(2 * N), y.data(), &len), 0);
        EXPECT_EQ(len, N);
        out.insert(out.end(), y.begin(), y.end());
    }
    return out;
}

TEST(AplcAacld, NoLossIsTheSignalDelayed)
{
    for (int N : {480, 512}) {
        Pcm x = Signal(static_cast<size_t>(N) * 20);
        void *h = MakeAacld(static_cast<uint16_t>(N));
        Pcm y = RunAacld(h, x, N, 19, [](size_t) { return false; });
        // The first two calls play silence; call t plays the frame completed two calls earlier,
        // and the frame a block completes is the signal one frame before the block's end.
        for (size_t i = 0; i < 2 * static_cast<size_t>(N); ++i) {
            ASSERT_EQ(y[i], 0) << N;
        }
        int worst = 0;
        for (size_t i = 3 * static_cast<size_t>(N); i < y.size(); ++i) {
            worst = std::max(worst, std::abs(static_cast<int>(y[i]) - x[i - 2 * static_cast<size_t>(N)]));
        }
        // The transform is exact to a step; the decoder's 16-bit hand-over adds half a step on
        // each of the two overlapping blocks.
        EXPECT_LE(worst, 2) << N;
        APLC_Delete(h);
    }
}

TEST(AplcAacld, LossPatternTable)
{
    const int N = 480;
    Pcm x = Signal(static_cast<size_t>(N) * 60);
    struct Row {
        const char *name;
        std::vector<size_t> lost;
    };
    const Row rows[] = {
        {"single", {20}},
        {"two", {20, 21}},
        {"single, good, single", {20, 22}},
        {"three", {20, 21, 22}},
        {"eight", {20, 21, 22, 23, 24, 25, 26, 27}},
    };
    Pcm clean;
    {
        void *h = MakeAacld(N);
        clean = RunAacld(h, x, N, 50, [](size_t) { return false; });
        APLC_Delete(h);
    }
    for (const Row &row : rows) {
        void *h = MakeAacld(N);
        auto isLost = [&](size_t t) { return std::find(row.lost.begin(), row.lost.end(), t) != row.lost.end(); };
        Pcm y = RunAacld(h, x, N, 50, isLost);
        APLC_Delete(h);
        // Output call t plays the frame of call t - 2: what is played before the loss is as
        // without it, but for the tail of the last frame still pending, smoothed into the period.
        const size_t first = row.lost.front();
        for (size_t i = 0; i < first * static_cast<size_t>(N); ++i) {
            ASSERT_EQ(y[i], clean[i]) << row.name << " at " << i;
        }
        // The good frame right after a single loss still plays concealment, not the clean frame.
        if (row.lost.size() == 1 || row.name == std::string("single, good, single")) {
            const size_t call = first + 1 + 2;  // the good block after the loss, played two calls later
            const size_t at = (call - 1) * static_cast<size_t>(N);
            EXPECT_NE(std::vector<int16_t>(y.begin() + static_cast<std::ptrdiff_t>(at),
                                           y.begin() + static_cast<std::ptrdiff_t>(at + N)),
                      std::vector<int16_t>(clean.begin() + static_cast<std::ptrdiff_t>(at),
                                           clean.begin() + static_cast<std::ptrdiff_t>(at + N)))
                << row.name;
        }
        // Bounded and continuous: no sample above the signal's peak, no step at frame joins
        // beyond twice the clean signal's largest.
        int peak = 0;
        for (int16_t v : x) {
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        }
        for (int16_t v : y) {
            ASSERT_LE(std::abs(static_cast<int>(v)), peak + 2) << row.name;
        }
        const int cleanStep = audio_metrics::MaxJoinStep(clean, N, [](size_t) { return true; });
        const int step = audio_metrics::MaxJoinStep(y, N, [](size_t) { return true; });
        std::printf("type 2 %-22s largest join step %d (clean %d)\n", row.name, step, cleanStep);
        EXPECT_LE(step, 2 * std::max(cleanStep, 1)) << row.name;
        // The real signal is back within a few frames of the last loss.
        const size_t back = (row.lost.back() + 6) * static_cast<size_t>(N);
        for (size_t i = back; i < back + N; ++i) {
            ASSERT_LE(std::abs(static_cast<int>(y[i]) - clean[i]), 1) << row.name << " at " << i;
        }
    }
}

TEST(AplcAacld, LongLossFadesToExactZerosAndTheInputLengthIsTwoFrames)
{
    for (int N : {480, 512}) {
        Pcm x = Signal(static_cast<size_t>(N) * 40);
        void *h = MakeAacld(static_cast<uint16_t>(N));
        Pcm y = RunAacld(h, x, N, 30, [](size_t t) { return t >= 10; });
        // Lost blocks 10.. are played from call 12 on; from 60 ms of loss on they are zeros.
        const size_t zeroFrom = (10 + 2) * static_cast<size_t>(N) + 2880;
        for (size_t i = zeroFrom; i < y.size(); ++i) {
            ASSERT_EQ(y[i], 0) << N << " at " << i;
        }
        std::vector<int16_t> in(2 * static_cast<size_t>(N), 0);
        std::vector<int16_t> out(static_cast<size_t>(N));
        uint16_t len = 9;
        EXPECT_EQ(APLC_Apply(h, 1, in.data(), static_cast<uint16_t>(N), out.data(), &len), APLC_ERR_FRAME);
        EXPECT_EQ(len, 0);
        EXPECT_EQ(APLC_Apply(h, 1, in.data(), static_cast<uint16_t>(2 * N), out.data(), &len), APLC_OK);
        EXPECT_EQ(len, N);
        APLC_Delete(h);
    }
}

}  // namespace
