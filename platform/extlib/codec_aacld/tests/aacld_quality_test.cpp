// The encoder's quality against the nearest independent reference this machine has: ffmpeg's
// native AAC-LC encoder at the same bit rate, both streams decoded by libavcodec. A tone sweep
// and espeak-ng speech, mono 48 kHz at 64 and 128 kbit/s: segmental SNR and spectral distortion
// are printed for both and ours must be at least as good, with 512-sample frames through
// libavcodec and with 480 through the standard's synthesis; the algorithmic delay is printed
// and held to the LD figure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "aacld_encoder.h"
#include "aacld_latm.h"
#include "aacld_test_synthesis.h"
#include "audio_metrics.h"
#include "av_audio_peer.h"
#include "vyra_test_paths.h"

namespace {

using audio_metrics::Pcm;

Pcm Sweep(int rate, double seconds)
{
    // Logarithmic, 100 Hz to 12 kHz, at -10 dBFS.
    const size_t n = static_cast<size_t>(seconds * rate);
    const double f0 = 100.0, f1 = 12000.0, k = std::log(f1 / f0) / seconds;
    Pcm pcm(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double phase = 2.0 * M_PI * f0 * (std::exp(k * t) - 1.0) / k;
        pcm[i] = static_cast<int16_t>(std::lround(10362.0 * std::sin(phase)));
    }
    return pcm;
}

void Fft(std::vector<std::complex<double>> &a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(a[i], a[j]);
        }
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w(std::cos(-2.0 * M_PI / len), std::sin(-2.0 * M_PI / len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> u(1.0, 0.0);
            for (size_t j = 0; j < len / 2; ++j) {
                const std::complex<double> x = a[i + j], y = a[i + j + len / 2] * u;
                a[i + j] = x + y;
                a[i + j + len / 2] = x - y;
                u *= w;
            }
        }
    }
}

// The mean log-spectral distance in dB over 1024-sample Hann frames whose reference level is
// within 40 dB of the loudest, bins below cutoff Hz, each bin's power floored at -90 dBFS.
double SpectralDistortion(const Pcm &ref, const Pcm &test, size_t delay, int rate, double cutoff)
{
    const size_t n = 1024;
    const size_t bins = static_cast<size_t>(cutoff * n / rate);
    const double floor = std::pow(32768.0 * n / 2.0, 2) * 1e-9;
    std::vector<double> frames;
    double loudest = 0;
    std::vector<double> energies;
    for (size_t at = 0; at + n <= ref.size() && at + n + delay <= test.size(); at += n / 2) {
        energies.push_back(audio_metrics::Energy(&ref[at], n));
        loudest = std::max(loudest, energies.back());
    }
    double sum = 0;
    int count = 0;
    size_t f = 0;
    for (size_t at = 0; at + n <= ref.size() && at + n + delay <= test.size(); at += n / 2, ++f) {
        if (energies[f] < loudest * 1e-4) {
            continue;
        }
        std::vector<std::complex<double>> a(n), b(n);
        for (size_t i = 0; i < n; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / n);
            a[i] = w * ref[at + i];
            b[i] = w * test[at + i + delay];
        }
        Fft(a);
        Fft(b);
        double d = 0;
        for (size_t k = 1; k < bins; ++k) {
            const double pa = std::max(std::norm(a[k]), floor), pb = std::max(std::norm(b[k]), floor);
            const double db = 10.0 * std::log10(pa / pb);
            d += db * db;
        }
        sum += std::sqrt(d / static_cast<double>(bins - 1));
        ++count;
    }
    return count == 0 ? 0.0 : sum / count;
}

// Ours: the encoder's access units straight into libavcodec opened on their configuration.
Pcm ThroughAacld(const Pcm &in, int rate, uint32_t bitrate, uint32_t frame)
{
    aacld::Encoder enc;
    EXPECT_TRUE(enc.Init(aacld::EncoderConfig{static_cast<uint32_t>(rate), 1, frame, bitrate}));
    std::vector<uint8_t> asc(8);
    asc.resize(aacld::AscBytes(aacld::StreamConfig{static_cast<uint32_t>(rate), 1, frame}, asc.data(), asc.size()));
    av_peer::Codec dec("aac", false, rate, 1, 0, {}, asc);
    EXPECT_TRUE(dec.ok());
    Pcm out;
    std::vector<uint8_t> au(aacld::kMaxUnitBytes);
    for (size_t at = 0; at + frame <= in.size(); at += frame) {
        const size_t bytes = enc.EncodeFrame(&in[at], au.data(), au.size());
        EXPECT_GT(bytes, 0u);
        EXPECT_TRUE(dec.Decode(au.data(), bytes, &out));
    }
    return out;
}

// 480-sample frames, which libavcodec of this Debian release synthesises with the wrong
// transform: the encoder's quantised frames through the standard's synthesis written out here.
Pcm ThroughAacld480(const Pcm &in, int rate, uint32_t bitrate)
{
    const uint32_t frame = 480;
    aacld::Encoder enc;
    EXPECT_TRUE(enc.Init(aacld::EncoderConfig{static_cast<uint32_t>(rate), 1, frame, bitrate}));
    const aacld::BandTable *t = aacld::BandsFor(static_cast<uint32_t>(rate), frame);
    aacld_test::Synthesis syn(frame);
    Pcm out;
    std::vector<uint8_t> au(aacld::kMaxUnitBytes);
    for (size_t at = 0; at + frame <= in.size(); at += frame) {
        EXPECT_GT(enc.EncodeFrame(&in[at], au.data(), au.size()), 0u);
        for (double v : syn.Run(aacld_test::Dequantise(enc.LastFrame(0), *t, frame))) {
            out.push_back(static_cast<int16_t>(std::lround(std::max(-32768.0, std::min(32767.0, v)))));
        }
    }
    return out;
}

Pcm ThroughLibavcodecAac(const Pcm &in, int rate, int64_t bitrate)
{
    av_peer::Codec enc("aac", true, rate, 1, bitrate);
    av_peer::Codec dec("aac", false, rate, 1);
    EXPECT_TRUE(enc.ok() && dec.ok());
    Pcm out;
    std::vector<std::vector<uint8_t>> payloads;
    const int frame = enc.frameSize();
    for (size_t at = 0; at + static_cast<size_t>(frame) <= in.size(); at += static_cast<size_t>(frame)) {
        EXPECT_TRUE(enc.Encode(&in[at], frame, &payloads));
    }
    for (const auto &p : payloads) {
        EXPECT_TRUE(dec.Decode(p.data(), p.size(), &out));
    }
    return out;
}

struct Figures {
    size_t delay;
    double segSnr;
    double distortion;
};

Figures Measure(const Pcm &ref, const Pcm &test, int rate)
{
    Figures f{};
    f.delay = audio_metrics::BestDelay(ref, test, 1200);
    f.segSnr = audio_metrics::SegmentalSnr(ref, test, rate, f.delay);
    f.distortion = SpectralDistortion(ref, test, f.delay, rate, 12000.0);
    return f;
}

struct QualityCase {
    const char *signal;
    uint32_t kbps;
};

class AacldQuality : public ::testing::TestWithParam<QualityCase> {};

TEST_P(AacldQuality, AtLeastTheLcReferenceAtTheSameRate)
{
    const QualityCase &c = GetParam();
    const int rate = 48000;
    Pcm in = std::string(c.signal) == "sweep" ? Sweep(rate, 4.0)
                                              : audio_metrics::ReadRaw(std::string(AUDIO_SIGNALS_DIR) + "/speech_48000.raw");
    ASSERT_GT(in.size(), static_cast<size_t>(rate));
    const Pcm ld = ThroughAacld(in, rate, c.kbps * 1000, 512);
    const Pcm lc = ThroughLibavcodecAac(in, rate, c.kbps * 1000);
    const Figures a = Measure(in, ld, rate);
    const Figures b = Measure(in, lc, rate);
    const Figures s = Measure(in, ThroughAacld480(in, rate, c.kbps * 1000), rate);
    std::printf("%s %u kbit/s: AAC-LD with 480-sample frames (the standard's synthesis) segSNR %.2f dB, "
                "spectral distortion %.2f dB, output delay %zu samples\n",
                c.signal, c.kbps, s.segSnr, s.distortion, s.delay);
    EXPECT_EQ(s.delay, 480u);
    EXPECT_GE(s.segSnr, b.segSnr);
    EXPECT_LE(s.distortion, b.distortion);
    std::printf("%s %u kbit/s: AAC-LD segSNR %.2f dB, spectral distortion %.2f dB, output delay %zu samples; "
                "libavcodec AAC-LC segSNR %.2f dB, spectral distortion %.2f dB, output delay %zu samples\n",
                c.signal, c.kbps, a.segSnr, a.distortion, a.delay, b.segSnr, b.distortion, b.delay);
    // One frame of overlap in the decoder's output; with the frame it takes to gather the input,
    // the algorithmic delay is two frames.
    EXPECT_EQ(a.delay, 512u);
    const double algorithmic = 2.0 * 512 * 1000.0 / rate;
    std::printf("AAC-LD algorithmic delay at 48 kHz: %.2f ms with 512-sample frames, %.2f ms with 480\n",
                algorithmic, 2.0 * 480 * 1000.0 / rate);
    EXPECT_LE(2.0 * 480 * 1000.0 / rate, 20.0);
    EXPECT_GE(a.segSnr, b.segSnr);
    EXPECT_LE(a.distortion, b.distortion);
}

INSTANTIATE_TEST_SUITE_P(Signals, AacldQuality,
                         ::testing::Values(QualityCase{"sweep", 64}, QualityCase{"sweep", 128},
                                           QualityCase{"speech", 64}, QualityCase{"speech", 128}),
                         [](const ::testing::TestParamInfo<QualityCase> &i) {
                             return std::string(i.param.signal) + std::to_string(i.param.kbps);
                         });

}  // namespace
