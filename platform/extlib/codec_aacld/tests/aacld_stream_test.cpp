// The encoder's stream against libavcodec's AAC decoder and against the standard's synthesis
// written out here (the inverse MDCT with 2/N before the sine window, overlap-added): every code
// word of every spectral book and every scale-factor step the encoder uses is decoded to the
// values written; the analysis gives its input back; the payload reads back unit for unit, and a
// broken payload is refused with the reason, the receiver's state untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "aacld_encoder.h"
#include "aacld_huffman.h"
#include "aacld_latm.h"
#include "aacld_test_synthesis.h"
#include "av_audio_peer.h"

namespace {

using namespace aacld;
using aacld_test::Synthesis;

std::vector<uint8_t> Asc(uint32_t rate, uint32_t channels, uint32_t frame)
{
    std::vector<uint8_t> asc(8);
    asc.resize(AscBytes(StreamConfig{rate, channels, frame}, asc.data(), asc.size()));
    return asc;
}

// Every tuple of a book once, then (book 11) escapes up to the largest value, laid out over
// the bands with scale factors that step up and down; each frame goes through libavcodec and
// the standard's synthesis, which must agree to the decoder's rounding.
TEST(AacldStream, EveryCodeWordDecodesToTheValuesWritten)
{
    const uint32_t rate = 48000, frame = 512;
    Encoder enc;
    ASSERT_TRUE(enc.Init(EncoderConfig{rate, 1, frame, 64000}));
    const BandTable *t = BandsFor(rate, frame);
    ASSERT_NE(t, nullptr);
    struct Pass {
        int number;
        int escapeTop;  // book 11: escaped values up to this
    };
    for (const Pass pass : {Pass{1, 0}, Pass{2, 0}, Pass{5, 0}, Pass{6, 0}, Pass{7, 0}, Pass{8, 0}, Pass{11, 40},
                            Pass{11, kMaxQuant}}) {
        const int number = pass.number;
        SCOPED_TRACE("book " + std::to_string(number) + " escapes to " + std::to_string(pass.escapeTop));
        const Codebook &b = Book(number);
        const int entries = b.dimension == 4 ? 81 : (b.isSigned ? 81 : (b.lav + 1) * (b.lav + 1));
        std::vector<int> values;
        std::mt19937 rng(static_cast<uint32_t>(number));
        for (int idx = 0; idx < entries; ++idx) {
            int rest = idx;
            int tuple[4];
            for (int j = b.dimension - 1; j >= 0; --j) {
                const int mod = b.dimension == 4 ? 3 : (b.isSigned ? 9 : b.lav + 1);
                const int off = b.isSigned ? (b.dimension == 4 ? 1 : 4) : 0;
                tuple[j] = rest % mod - off;
                rest /= mod;
            }
            for (int j = 0; j < b.dimension; ++j) {
                int v = tuple[j];
                if (!b.isSigned && v != 0 && (rng() & 1u)) {
                    v = -v;  // the sign bit
                }
                if (number == kEscBook && std::abs(v) == 16) {
                    v = (v < 0 ? -1 : 1) * static_cast<int>(16 + rng() % static_cast<uint32_t>(pass.escapeTop - 15));
                }
                values.push_back(v);
            }
        }
        if (number == kEscBook) {
            values.push_back(pass.escapeTop);
        }
        // Scale factors that put the largest value near 20000 a line.
        const int top = number == kEscBook ? pass.escapeTop : b.lav;
        const int base = 100 + static_cast<int>(std::lround(4.0 * std::log2(20000.0 / std::pow(top, 4.0 / 3.0))));
        av_peer::Codec dec("aac", false, static_cast<int>(rate), 1, 0, {}, Asc(rate, 1, frame));
        ASSERT_TRUE(dec.ok());
        Synthesis syn(frame);
        std::vector<double> ref;
        std::vector<int16_t> got;
        size_t at = 0;
        // Frames until every value is written, then two empty ones to bring the last out.
        for (int f = 0; at < values.size() || f < 2 + static_cast<int>(values.size() / frame) + 1; ++f) {
            ChannelFrame cf;
            std::memset(&cf, 0, sizeof(cf));
            std::vector<double> spec(frame, 0.0);
            for (int band = 0; band < t->bands && at < values.size(); ++band) {
                cf.maxSfb = band + 1;
                cf.book[band] = number;
                // Steps of the scale-factor book around the start, kept small enough for 16 bits.
                cf.sf[band] = base - 6 + static_cast<int>((band * 7 + f * 3) % 13);
                const double gain = std::pow(2.0, 0.25 * (cf.sf[band] - 100));
                for (int i = t->offsets[band]; i < t->offsets[band + 1]; ++i) {
                    const int v = at < values.size() ? values[at++] : 0;
                    cf.q[i] = v;
                    spec[static_cast<size_t>(i)] = (v < 0 ? -1 : 1) * std::pow(std::abs(v), 4.0 / 3.0) * gain;
                }
            }
            uint8_t au[kMaxUnitBytes * 2];
            const size_t bits = enc.Write(&cf, au, sizeof(au));
            ASSERT_GT(bits, 0u);
            ASSERT_TRUE(dec.Decode(au, (bits + 7) / 8, &got)) << "frame " << f;
            const std::vector<double> out = syn.Run(spec);
            ref.insert(ref.end(), out.begin(), out.end());
        }
        ASSERT_EQ(got.size(), ref.size());
        double peak = 0;
        for (double v : ref) {
            peak = std::max(peak, std::fabs(v));
        }
        ASSERT_GT(peak, 100.0);
        ASSERT_LT(peak, 32000.0);
        // Every value decoded as written: the only difference is the rounding to 16 bits.
        double worst = 0;
        for (size_t i = 0; i < ref.size(); ++i) {
            worst = std::max(worst, std::fabs(ref[i] - got[i]));
        }
        EXPECT_LT(worst, 1.5);
    }
}

// The scale-factor bands of every rate and frame length as libavcodec reads them: a single line
// at a band's first (last) bin keeps its level when the band before (after) it takes a scale
// factor 24 steps lower, which it would lose 36 dB of were the line in that band there. This
// holds whatever transform the decoder synthesises with, so it checks 480-sample frames too.
TEST(AacldStream, BandEdgesAreTheDecodersEdges)
{
    for (uint32_t rate : {48000u, 32000u}) {
        for (uint32_t frame : {480u, 512u}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(frame));
            Encoder enc;
            ASSERT_TRUE(enc.Init(EncoderConfig{rate, 1, frame, 64000}));
            const BandTable *t = BandsFor(rate, frame);
            ASSERT_NE(t, nullptr);
            // The output energy of one frame holding one line, its neighbour band at sf - drop.
            auto energy = [&](int band, int line, int neighbour, int drop) {
                av_peer::Codec dec("aac", false, static_cast<int>(rate), 1, 0, {}, Asc(rate, 1, frame));
                EXPECT_TRUE(dec.ok());
                std::vector<int16_t> out;
                for (int f = 0; f < 3; ++f) {
                    ChannelFrame cf;
                    std::memset(&cf, 0, sizeof(cf));
                    if (f == 0) {
                        cf.maxSfb = std::max(band, neighbour) + 1;
                        for (int b : {band, neighbour}) {
                            cf.book[b] = 11;
                            cf.sf[b] = 120;
                        }
                        cf.sf[neighbour] -= drop;
                        cf.q[line] = 200;
                    }
                    uint8_t au[kMaxUnitBytes];
                    const size_t bits = enc.Write(&cf, au, sizeof(au));
                    EXPECT_GT(bits, 0u);
                    EXPECT_TRUE(dec.Decode(au, (bits + 7) / 8, &out));
                }
                double e = 0;
                for (int16_t v : out) {
                    e += static_cast<double>(v) * v;
                }
                return e;
            };
            for (int b = 0; b < t->bands; ++b) {
                const int first = t->offsets[b], last = t->offsets[b + 1] - 1;
                if (b > 0) {
                    const double ratio = energy(b, first, b - 1, 24) / energy(b, first, b - 1, 0);
                    EXPECT_NEAR(ratio, 1.0, 0.05) << "band " << b << " starts at " << first;
                }
                if (b + 1 < t->bands) {
                    const double ratio = energy(b, last, b + 1, 24) / energy(b, last, b + 1, 0);
                    EXPECT_NEAR(ratio, 1.0, 0.05) << "band " << b << " ends at " << last;
                }
            }
        }
    }
}

// The analysis of both frame lengths: the standard's synthesis of its unquantised output gives
// the input back one frame later (time-domain aliasing cancels), and libavcodec reads every
// unit of both lengths. (libavcodec of this Debian release synthesises 480-sample frames with
// a 512-line transform, so its samples are compared for 512 only, in the test above.)
TEST(AacldStream, AnalysisGivesTheInputBackAndEveryUnitIsRead)
{
    for (uint32_t frame : {480u, 512u}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const Mdct *m = Mdct::For(frame);
        ASSERT_NE(m, nullptr);
        std::mt19937 rng(7);
        std::vector<float> x(frame * 8);
        for (float &v : x) {
            v = static_cast<float>(static_cast<int>(rng() % 20001) - 10000);
        }
        Synthesis syn(frame);
        std::vector<float> block(2 * frame, 0.0f);
        double s = 0, e = 0;
        for (uint32_t f = 0; f < 8; ++f) {
            std::memmove(block.data(), block.data() + frame, frame * sizeof(float));
            std::memcpy(block.data() + frame, &x[f * frame], frame * sizeof(float));
            std::vector<float> spec(frame);
            m->Forward(block.data(), spec.data());
            const std::vector<double> out = syn.Run(std::vector<double>(spec.begin(), spec.end()));
            if (f == 0) {
                continue;
            }
            for (uint32_t i = 0; i < frame; ++i) {
                const double d = out[i] - x[(f - 1) * frame + i];
                s += static_cast<double>(x[(f - 1) * frame + i]) * x[(f - 1) * frame + i];
                e += d * d;
            }
        }
        EXPECT_GT(10.0 * std::log10(s / e), 100.0);

        for (uint32_t rate : {48000u, 32000u}) {
            for (uint32_t channels : {1u, 2u}) {
                Encoder enc;
                ASSERT_TRUE(enc.Init(EncoderConfig{rate, channels, frame, 64000 * channels}));
                av_peer::Codec dec("aac", false, static_cast<int>(rate), static_cast<int>(channels), 0, {},
                                   Asc(rate, channels, frame));
                ASSERT_TRUE(dec.ok());
                std::vector<int16_t> pcm(frame * channels), out;
                uint8_t au[kMaxUnitBytes];
                for (int f = 0; f < 30; ++f) {
                    for (int16_t &v : pcm) {
                        v = static_cast<int16_t>(static_cast<int>(rng() % 16001) - 8000);
                    }
                    const size_t bytes = enc.EncodeFrame(pcm.data(), au, sizeof(au));
                    ASSERT_GT(bytes, 0u);
                    ASSERT_TRUE(dec.Decode(au, bytes, &out)) << rate << " Hz, " << channels << " channels";
                }
                EXPECT_EQ(out.size(), 30u * frame);
            }
        }
    }
}

// What the encoder quantised, dequantised by the standard's rules and synthesised, gives the
// input back at the quality the bits buy, for both frame lengths and rates (the 480-sample
// frames have no independent decoder here that synthesises them right, see above).
TEST(AacldStream, QuantisedFramesSynthesiseToTheInput)
{
    struct Row {
        uint32_t rate, frame, kbps;
        double minSnr;
    };
    for (const Row row : {Row{48000, 480, 64, 45.0}, Row{48000, 512, 64, 45.0}, Row{32000, 480, 48, 45.0},
                          Row{48000, 480, 128, 60.0}}) {
        SCOPED_TRACE(std::to_string(row.rate) + " Hz, " + std::to_string(row.frame) + ", " +
                     std::to_string(row.kbps) + " kbit/s");
        Encoder enc;
        ASSERT_TRUE(enc.Init(EncoderConfig{row.rate, 1, row.frame, row.kbps * 1000}));
        const BandTable *t = BandsFor(row.rate, row.frame);
        Synthesis syn(row.frame);
        std::vector<int16_t> in(row.frame * 60);
        for (size_t i = 0; i < in.size(); ++i) {
            const double s = static_cast<double>(i) / row.rate;
            in[i] = static_cast<int16_t>(6000.0 * std::sin(2 * M_PI * 440.0 * s) + 3000.0 * std::sin(2 * M_PI * 3700.0 * s) +
                                         1500.0 * std::sin(2 * M_PI * 9100.0 * s * (1.0 + 0.05 * s)));
        }
        std::vector<double> out;
        uint8_t au[kMaxUnitBytes];
        for (size_t at = 0; at < in.size(); at += row.frame) {
            ASSERT_GT(enc.EncodeFrame(&in[at], au, sizeof(au)), 0u);
            const std::vector<double> y = syn.Run(aacld_test::Dequantise(enc.LastFrame(0), *t, row.frame));
            out.insert(out.end(), y.begin(), y.end());
        }
        // One frame of overlap between input and output.
        double s = 0, e = 0;
        for (size_t i = 4 * row.frame; i + row.frame < out.size(); ++i) {
            const double d = out[i + row.frame] - in[i];
            s += static_cast<double>(in[i]) * in[i];
            e += d * d;
        }
        const double snr = 10.0 * std::log10(s / e);
        std::printf("%u Hz, %u-sample frames, %u kbit/s: SNR %.1f dB\n", row.rate, row.frame, row.kbps, snr);
        EXPECT_GT(snr, row.minSnr);
    }
}

// The bit budget: white noise asks for more than any budget; a frame takes at most the budget
// and the reservoir, the reservoir stays within one frame, and the average is the bit rate.
TEST(AacldStream, FramesStayWithinTheBudgetAndTheReservoir)
{
    for (uint32_t kbps : {32u, 64u, 128u}) {
        Encoder enc;
        ASSERT_TRUE(enc.Init(EncoderConfig{48000, 1, 480, kbps * 1000}));
        std::mt19937 rng(kbps);
        std::vector<int16_t> pcm(480);
        uint8_t au[kMaxUnitBytes];
        size_t total = 0;
        const int frames = 200;
        for (int f = 0; f < frames; ++f) {
            // Loud noise and silence in turns, so the reservoir fills and drains.
            for (int16_t &v : pcm) {
                v = (f / 10) % 2 == 0 ? static_cast<int16_t>(static_cast<int>(rng() % 40001) - 20000) : 0;
            }
            const int32_t before = enc.Reservoir();
            const size_t bytes = enc.EncodeFrame(pcm.data(), au, sizeof(au));
            ASSERT_GT(bytes, 0u);
            EXPECT_LE((bytes - 1) * 8, enc.FrameBits() + static_cast<uint32_t>(before)) << f;
            EXPECT_GE(enc.Reservoir(), 0);
            EXPECT_LE(enc.Reservoir(), static_cast<int32_t>(enc.FrameBits()));
            total += bytes;
        }
        const double rate = static_cast<double>(total) * 8.0 / (frames * 0.01);
        EXPECT_LE(rate, kbps * 1000.0 * 1.02) << kbps;
    }
}

std::vector<std::vector<uint8_t>> Units(std::mt19937 &rng, std::initializer_list<size_t> sizes)
{
    std::vector<std::vector<uint8_t>> out;
    for (size_t n : sizes) {
        std::vector<uint8_t> u(n);
        for (uint8_t &b : u) {
            b = static_cast<uint8_t>(rng());
        }
        out.push_back(u);
    }
    return out;
}

size_t Pack(const std::vector<std::vector<uint8_t>> &units, bool config, std::vector<uint8_t> *out,
            StreamConfig cfg = {48000, 1, 480})
{
    std::vector<const uint8_t *> p;
    std::vector<size_t> n;
    for (const auto &u : units) {
        p.push_back(u.data());
        n.push_back(u.size());
    }
    out->assign(kMaxUnits * (kMaxUnitBytes + 8) + 32, 0);
    const size_t bytes =
        PackLatm(cfg, config, p.data(), n.data(), static_cast<uint32_t>(units.size()), out->data(), out->size());
    out->resize(bytes);
    return bytes;
}

TEST(AacldLatm, UnitsReadBackAsWritten)
{
    std::mt19937 rng(3);
    const std::vector<std::vector<std::vector<uint8_t>>> packets = {
        Units(rng, {1}),          Units(rng, {254, 255}),  Units(rng, {256, 510, 3}),
        Units(rng, {kMaxUnitBytes}), Units(rng, {9, 9, 9, 9, 9, 9, 9, 9}),
    };
    for (const auto &units : packets) {
        for (bool config : {true, false}) {
            std::vector<uint8_t> payload;
            ASSERT_GT(Pack(units, config, &payload, StreamConfig{32000, 2, 512}), 0u);
            // Out of band, the receiver was told the unit count; in band it learns the rest.
            LatmState state{true, StreamConfig{48000, 1, 480}, static_cast<uint32_t>(units.size())};
            std::vector<uint8_t> store(kMaxUnits * kMaxUnitBytes);
            size_t offsets[kMaxUnits], sizes[kMaxUnits];
            uint32_t count = 0;
            ASSERT_EQ(UnpackLatm(payload.data(), payload.size(), &state, store.data(), store.size(), offsets, sizes,
                                 &count),
                      kLatmOk);
            ASSERT_EQ(count, units.size());
            for (uint32_t u = 0; u < count; ++u) {
                ASSERT_EQ(std::vector<uint8_t>(store.begin() + static_cast<std::ptrdiff_t>(offsets[u]),
                                               store.begin() + static_cast<std::ptrdiff_t>(offsets[u] + sizes[u])),
                          units[u]);
            }
            EXPECT_EQ(state.cfg.rate, config ? 32000u : 48000u);
            EXPECT_EQ(state.cfg.channels, config ? 2u : 1u);
            EXPECT_EQ(state.cfg.frameLen, config ? 512u : 480u);
        }
    }
}

TEST(AacldLatm, BrokenPayloadsAreRefusedWithTheirReason)
{
    std::mt19937 rng(5);
    std::vector<uint8_t> good;
    ASSERT_GT(Pack(Units(rng, {40, 300}), true, &good), 0u);
    const LatmState fresh{false, StreamConfig{48000, 1, 480}, 0};
    std::vector<uint8_t> store(kMaxUnits * kMaxUnitBytes);
    size_t offsets[kMaxUnits], sizes[kMaxUnits];
    uint32_t count = 0;
    auto unpack = [&](const std::vector<uint8_t> &p, LatmState *state) {
        return UnpackLatm(p.empty() ? nullptr : p.data(), p.size(), state, store.data(), store.size(), offsets,
                          sizes, &count);
    };
    // Every shorter cut of the payload.
    for (size_t n = 0; n < good.size(); ++n) {
        LatmState state = fresh;
        EXPECT_EQ(unpack(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)), &state),
                  kLatmTruncated)
            << n;
        EXPECT_FALSE(state.have);
        EXPECT_EQ(count, 0u);
    }
    struct Row {
        const char *what;
        size_t bit;  // the first bit of the field changed, from the payload's start
        int bits;
        uint32_t value;
        int result;
    };
    // Fields of the StreamMuxConfig: same-mux flag 0, version 1, framing 2, units 3..8,
    // programs 9..12, layers 13..15, object type 16..20, rate 21..24, channels 25..28, ...
    const Row rows[] = {
        {"mux version 1", 1, 1, 1, kLatmUnsupported},     {"streams framed apart", 2, 1, 0, kLatmUnsupported},
        {"two programs", 9, 4, 1, kLatmUnsupported},      {"two layers", 13, 3, 1, kLatmUnsupported},
        {"AAC-LC object", 16, 5, 2, kLatmUnsupported},    {"44.1 kHz", 21, 4, 4, kLatmUnsupported},
        {"no channels", 25, 4, 0, kLatmUnsupported},      {"more units than the bound", 3, 6, 8, kLatmTooLarge},
    };
    for (const Row &row : rows) {
        std::vector<uint8_t> p = good;
        for (int i = 0; i < row.bits; ++i) {
            const size_t at = row.bit + static_cast<size_t>(i);
            const uint8_t mask = static_cast<uint8_t>(0x80u >> (at % 8));
            p[at / 8] = static_cast<uint8_t>(((row.value >> (row.bits - 1 - i)) & 1u) ? p[at / 8] | mask
                                                                                      : p[at / 8] & ~mask);
        }
        LatmState state = fresh;
        EXPECT_EQ(unpack(p, &state), row.result) << row.what;
        EXPECT_FALSE(state.have) << row.what;
    }
    // The same stream mux before any configuration is known.
    std::vector<uint8_t> same;
    ASSERT_GT(Pack(Units(rng, {10}), false, &same), 0u);
    LatmState state = fresh;
    EXPECT_EQ(unpack(same, &state), kLatmNoConfig);
    // A unit longer than the bound, and a length that runs past the payload.
    for (size_t len : {kMaxUnitBytes + 4, size_t{900}}) {
        std::vector<uint8_t> big(kMaxUnitBytes + 64, 0);
        BitWriter w(big.data(), big.size());
        w.Put(1, 1);
        for (size_t left = len; ; left -= 255) {
            w.Put(static_cast<uint32_t>(std::min<size_t>(left, 255)), 8);
            if (left < 255) {
                break;
            }
        }
        for (size_t i = 0; i < (len > kMaxUnitBytes ? len : 100); ++i) {
            w.Put(0x5a, 8);
        }
        w.Align();
        big.resize(w.bytes());
        state = LatmState{true, StreamConfig{48000, 1, 480}, 1};
        EXPECT_EQ(unpack(big, &state), len > kMaxUnitBytes ? kLatmTooLarge : kLatmTruncated) << len;
    }
}

}  // namespace
