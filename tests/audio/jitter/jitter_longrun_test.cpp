/*
 * The adaptive jitter buffer over ten minutes of simulated time, as the decode task sets it up
 * (adaptive, the decoder's own concealment, the real Opus row): its delay has to follow the
 * jitter down as well as up. The buffer runs on the replay's virtual clock, so ten minutes take
 * a few seconds. Every trace prints its delay per minute beside the oracle (the smallest fixed
 * delay that leaves 1 % of the received packets late).
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "audio_metrics.h"
#include "jitter_replay.h"
#include "vyra_test_paths.h"

namespace {

using namespace jitter;

constexpr double kMinute = 60000.0;

/* The three network shapes of the long runs. */
enum class LongKind { Uniform60, Bursty200, BurstOf200 };

struct Shape {
    double jitterMs;   /* uniform jitter on top of the 40 ms path */
    double reorder;    /* share of packets held behind the next 1 to 3 */
    double loss;       /* independent loss */
    bool bursty;       /* jitter comes in bursts of up to jitterMs */
};

Shape ShapeAt(LongKind kind, double sendMs)
{
    switch (kind) {
    case LongKind::Uniform60: return {60.0, 0.02, 0.05, false};
    case LongKind::Bursty200: return {200.0, 0.0, 0.0, true};
    default:
        /* Uniform 60 ms, with two minutes of uniform 200 ms in the middle. */
        if (sendMs >= 4.0 * kMinute && sendMs < 6.0 * kMinute) {
            return {200.0, 0.02, 0.05, false};
        }
        return {60.0, 0.02, 0.05, false};
    }
}

const char *LongName(LongKind kind)
{
    switch (kind) {
    case LongKind::Uniform60: return "uniform 60 ms, 2 % reorder, 5 % loss";
    case LongKind::Bursty200: return "bursty 200 ms";
    default: return "60 ms, 200 ms from 4 to 6 min";
    }
}

/* Bursty: calm (0..10 ms) most of the time; a burst (0..200 ms) starts on average every 2 s
 * and lasts 0.2 s on average. */
Trace MakeLongTrace(LongKind kind, double seconds, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Trace t;
    t.name = LongName(kind);
    const size_t n = static_cast<size_t>(seconds * 50.0);
    bool burst = false;
    for (size_t i = 0; i < n; ++i) {
        TracePacket p{};
        p.index = static_cast<uint32_t>(i);
        p.sendMs = 20.0 * static_cast<double>(i);
        const Shape s = ShapeAt(kind, p.sendMs);
        double jitterMs = s.jitterMs;
        if (s.bursty) {
            burst = burst ? unit(rng) >= 1.0 / 10.0 : unit(rng) < 1.0 / 100.0;
            jitterMs = burst ? s.jitterMs : 10.0;
        }
        double delay = 40.0 + unit(rng) * jitterMs;
        if (unit(rng) < s.reorder) {
            delay += 20.0 * (1 + static_cast<int>(unit(rng) * 3.0)) + 1.0;
            p.reordered = true;
        }
        p.lost = unit(rng) < s.loss;
        p.arrivalMs = p.sendMs + delay;
        t.packets.push_back(p);
    }
    return t;
}

/* The oracle over the packets sent in [fromMs, toMs). */
double OracleBetween(const Trace &t, double fromMs, double toMs)
{
    Trace part;
    for (const TracePacket &p : t.packets) {
        if (p.sendMs >= fromMs && p.sendMs < toMs) {
            part.packets.push_back(p);
        }
    }
    return OracleDelayMs(part);
}

/* Mean of the per-second playout delays in [fromS, toS). */
double MeanDelay(const ReplayResult &r, size_t fromS, size_t toS)
{
    double sum = 0.0;
    int n = 0;
    for (size_t s = fromS; s < toS && s < r.delayPerSecond.size(); ++s) {
        if (r.delayPerSecond[s] >= 0.0) {
            sum += r.delayPerSecond[s];
            ++n;
        }
    }
    return n != 0 ? sum / n : -1.0;
}

class JitterLongRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadCodecs(CODEC_LIB_DIR)); }
    static void TearDownTestSuite() { AudmDynLibUnloadAll(); }

    static ReplayResult Run(const Trace &t)
    {
        CodecRow encoder(Codec::Opus);
        CodecRow decoder(Codec::Opus);
        const auto speech =
            audio_metrics::ReadRaw(std::string(AUDIO_SIGNALS_DIR) + "/speech_" + std::to_string(48000) + ".raw");
        const auto payloads = encoder.Encode(speech);
        return ReplayAjb(t, decoder, payloads, false);
    }

    static void PrintMinutes(const Trace &t, const ReplayResult &r)
    {
        std::printf("%s: late %.2f %%, network loss %.2f %%, output loss %.2f %%, oracle %.1f ms\n", t.name.c_str(),
                    100.0 * r.LateLoss(), 100.0 * r.NetLoss(), 100.0 * r.OutLoss(), OracleDelayMs(t));
        std::printf("  minute:");
        for (size_t m = 0; m < 10; ++m) {
            std::printf(" %6.1f", MeanDelay(r, 60 * m, 60 * (m + 1)));
        }
        std::printf("\n  oracle:");
        for (size_t m = 0; m < 10; ++m) {
            std::printf(" %6.1f", OracleBetween(t, m * kMinute, (m + 1) * kMinute));
        }
        std::printf("\n");
    }
};

/* Stationary jitter: after convergence (the first 30 s) the delay neither climbs nor sits far
 * above the oracle, and the buffer keeps its late loss low. */
TEST_F(JitterLongRun, StationaryJitterKeepsItsDelay)
{
    for (LongKind kind : {LongKind::Uniform60, LongKind::Bursty200}) {
        const Trace t = MakeLongTrace(kind, 600.0, 5100u + static_cast<uint32_t>(kind));
        const ReplayResult r = Run(t);
        PrintMinutes(t, r);
        const double first = MeanDelay(r, 30, 90);
        const double last = MeanDelay(r, 540, 600);
        const double oracle = OracleDelayMs(t);
        std::printf("  first minute after convergence %.1f ms, last minute %.1f ms, oracle %.1f ms\n", first, last,
                    oracle);
        EXPECT_LE(std::fabs(last - first), 10.0) << t.name;
        EXPECT_LE(last, oracle + 25.0) << t.name;
        EXPECT_LE(first, oracle + 25.0) << t.name;
        EXPECT_LE(r.LateLoss(), 0.01) << t.name;
        EXPECT_LE(r.OutLoss(), r.NetLoss() + r.LateLoss() + 0.005) << t.name;
        EXPECT_EQ(r.reinits, 0u) << t.name;
        EXPECT_TRUE(r.orderOk) << t.name;
    }
}

/* Two minutes of 200 ms jitter: the delay rises for them and, 30 s after they end, is back within
 * 20 ms of where it was before. */
TEST_F(JitterLongRun, DelayComesBackAfterABurst)
{
    const Trace t = MakeLongTrace(LongKind::BurstOf200, 600.0, 5200u);
    const ReplayResult r = Run(t);
    PrintMinutes(t, r);
    const double before = MeanDelay(r, 180, 240);
    const double during = MeanDelay(r, 300, 360);
    std::printf("  before the burst %.1f ms, in its second minute %.1f ms; after it:", before, during);
    for (size_t s = 360; s < 420; s += 5) {
        std::printf(" %.0f", r.delayPerSecond[s]);
    }
    std::printf("\n");
    EXPECT_GT(during, before + 40.0);
    /* From 30 s after the burst on, every half minute's mean delay is back near the one before. */
    for (size_t s = 390; s + 30 <= 600; s += 30) {
        const double mean = MeanDelay(r, s, s + 30);
        std::printf("  seconds %zu..%zu: %.1f ms\n", s, s + 30, mean);
        EXPECT_LE(std::fabs(mean - before), 20.0) << "seconds " << s << ".." << s + 30;
    }
    EXPECT_LE(r.OutLoss(), r.NetLoss() + r.LateLoss() + 0.005);
}

}  // namespace
