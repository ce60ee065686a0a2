// Encode speed per second of audio: this library's AAC-LD encoder against libopus at the same
// rate, 48 kHz mono at 64 kbit/s, both on 10 ms frames of the same two-tone signal with a
// little noise (so neither side codes silence). Every iteration is one 10 ms frame on both
// sides, so the printed median ratio is the time per second of audio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <opus/opus.h>

#include "aacld_encoder.h"
#include "aacld_latm.h"
#include "vyra_bench_median.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kFrame = 480;  // 10 ms
constexpr int kBitrate = 64000;

const std::vector<int16_t> &Signal()
{
    static const std::vector<int16_t> x = [] {
        std::vector<int16_t> v(kRate * 2);
        std::mt19937 rng(1);
        for (size_t i = 0; i < v.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            v[i] = static_cast<int16_t>(7000.0 * std::sin(2 * M_PI * 440.0 * t) + 2500.0 * std::sin(2 * M_PI * 3100.0 * t) +
                                        static_cast<double>(static_cast<int>(rng() % 801) - 400));
        }
        return v;
    }();
    return x;
}

void BM_AacldEncode_48k64(benchmark::State &state)
{
    const std::vector<int16_t> &x = Signal();
    aacld::Encoder enc;
    if (!enc.Init(aacld::EncoderConfig{kRate, 1, kFrame, kBitrate})) {
        state.SkipWithError("encoder");
        return;
    }
    uint8_t out[aacld::kMaxUnitBytes];
    size_t at = 0;
    for (auto _ : state) {
        if (at + kFrame > x.size()) {
            at = 0;
        }
        benchmark::DoNotOptimize(enc.EncodeFrame(&x[at], out, sizeof(out)));
        at += kFrame;
    }
}

void BM_OpusEncode_48k64(benchmark::State &state)
{
    const std::vector<int16_t> &x = Signal();
    int err = 0;
    OpusEncoder *enc = opus_encoder_create(kRate, 1, OPUS_APPLICATION_AUDIO, &err);
    if (enc == nullptr) {
        state.SkipWithError("opus");
        return;
    }
    opus_encoder_ctl(enc, OPUS_SET_BITRATE(kBitrate));
    uint8_t out[1500];
    size_t at = 0;
    for (auto _ : state) {
        if (at + kFrame > x.size()) {
            at = 0;
        }
        benchmark::DoNotOptimize(opus_encode(enc, &x[at], kFrame, out, sizeof(out)));
        at += kFrame;
    }
    opus_encoder_destroy(enc);
}

BENCHMARK(BM_AacldEncode_48k64);
BENCHMARK(BM_OpusEncode_48k64);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::PrintLoadAverage("before");
    vyra::bench::MedianRatios({
        {"BM_AacldEncode_48k64", "BM_OpusEncode_48k64", "AAC-LD encode / libopus encode, 48 kHz mono 64 kbit/s per 10 ms"},
    }).Run();
    vyra::bench::PrintLoadAverage("after");
    return 0;
}
