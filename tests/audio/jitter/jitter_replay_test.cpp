/*
 * The adaptive jitter buffer replayed over generated network traces with the real Opus and
 * G.711 rows behind its decode callback, measured against speexdsp's jitter buffer on the same
 * packets and with the classic buffer as a reference row. The figures are printed as one table;
 * the criteria are checked on them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

#include "audio_metrics.h"
#include "jitter_replay.h"
#include "vyra_test_paths.h"

namespace {

using namespace jitter;

struct Row {
    Trace trace;
    ReplayResult ajb;
    ReplayResult speex;
    ReplayResult classic;
    double oracleMs = 0.0;
};

std::vector<int16_t> Signal(uint32_t rate)
{
    return audio_metrics::ReadRaw(std::string(AUDIO_SIGNALS_DIR) + "/speech_" + std::to_string(rate) + ".raw");
}

class JitterReplay : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadCodecs(CODEC_LIB_DIR)); }
    static void TearDownTestSuite()
    {
        Rows().clear();
        AudmDynLibUnloadAll();
    }

    static std::map<int, Row> &Rows()
    {
        static std::map<int, Row> rows;
        return rows;
    }

    /* One trace through the three buffers, once per process. */
    static const Row &Run(TraceKind kind)
    {
        auto &rows = Rows();
        auto it = rows.find(static_cast<int>(kind));
        if (it != rows.end()) {
            return it->second;
        }
        const bool drift = kind == TraceKind::T6Fast || kind == TraceKind::T6Slow;
        const double seconds = drift ? 600.0 : ((kind == TraceKind::T5 || kind == TraceKind::T5Reverse) ? 90.0 : 60.0);
        Row row;
        row.trace = MakeTrace(kind, seconds, 1000u + static_cast<uint32_t>(kind));
        row.oracleMs = OracleDelayMs(row.trace);
        const Codec codec = drift ? Codec::G711 : Codec::Opus;
        CodecRow encoder(codec);
        CodecRow decoder(codec);
        const auto payloads = encoder.Encode(Signal(encoder.Rate()));
        row.ajb = ReplayAjb(row.trace, decoder, payloads, false);
        row.speex = ReplaySpeex(row.trace, payloads, false, encoder.Rate());
        row.classic = ReplayClassic(row.trace, payloads, encoder.Frame(), 3);
        return rows.emplace(static_cast<int>(kind), std::move(row)).first->second;
    }

    static void Print(const Row &row)
    {
        for (const ReplayResult *r : {&row.ajb, &row.speex, &row.classic}) {
            std::printf("| %-28s | %-8s | %6.2f %% | %6.2f %% | %6.2f %% | %7.1f ms | %7.1f ms | %5.1f ms |\n",
                        row.trace.name.c_str(), r->buffer.c_str(), 100.0 * r->LateLoss(), 100.0 * r->NetLoss(),
                        100.0 * r->OutLoss(), r->meanDelayMs, row.oracleMs, r->maxSpanMs);
        }
    }
};

/* Late loss after the first n spikes of T2 (one every 5 s from t = 5 s). */
double LateLossAfter(const Row &row, double fromMs)
{
    size_t received = 0;
    size_t late = 0;
    for (const TracePacket &p : row.trace.packets) {
        if (!p.lost && p.sendMs >= fromMs) {
            ++received;
            late += row.ajb.playedIndex[p.index] == 0u;
        }
    }
    return received != 0u ? static_cast<double>(late) / received : 0.0;
}

TEST_F(JitterReplay, CriteriaOverTheTraces)
{
    std::printf("| trace                        | buffer   | late     | network  | output   | mean delay | oracle     | span    |\n");
    const TraceKind kinds[] = {TraceKind::T0, TraceKind::T1, TraceKind::T2, TraceKind::T3, TraceKind::T4,
                               TraceKind::T5, TraceKind::T5Reverse, TraceKind::T6Fast, TraceKind::T6Slow};
    for (TraceKind k : kinds) {
        Print(Run(k));
    }
    const Row &t1 = Run(TraceKind::T1);
    const Row &t2 = Run(TraceKind::T2);
    const Row &t3 = Run(TraceKind::T3);
    const Row &t4 = Run(TraceKind::T4);

    /* J1 late loss; on T2 counted again after the first two spikes (5 and 10 s). */
    EXPECT_LE(t1.ajb.LateLoss(), 0.02);
    EXPECT_LE(t2.ajb.LateLoss(), 0.05);
    std::printf("T2: late loss after two spikes %.2f %%\n", 100.0 * LateLossAfter(t2, 10500.0));
    EXPECT_LE(LateLossAfter(t2, 10500.0), 0.01);

    /* J2 delay against the oracle; J3 no concealment beyond what the network and lateness cost.
     * On T4 each held-back packet is played after a concealed frame instead of being dropped,
     * which grows the buffer until compression takes it back to the target (measured oracle
     * + 22 ms). */
    for (TraceKind k : {TraceKind::T0, TraceKind::T1, TraceKind::T3, TraceKind::T4}) {
        const Row &r = Run(k);
        EXPECT_LE(r.ajb.meanDelayMs, r.oracleMs + 25.0) << r.trace.name;
    }
    for (const Row *r : {&t1, &t3, &t4}) {
        EXPECT_LE(r->ajb.OutLoss(), r->ajb.NetLoss() + r->ajb.LateLoss() + 0.005) << r->trace.name;
        EXPECT_EQ(r->ajb.reinits, 0u) << r->trace.name;
    }

    /* J4 reordering: handed out strictly by timestamp, reordered packets not lost for it. */
    EXPECT_TRUE(t4.ajb.orderOk);
    EXPECT_LE(t4.ajb.LateLoss(), t1.ajb.LateLoss() + 0.005);

    /* J9 bounds: the store span stays within the maximum delay; packets held stay bounded. */
    for (TraceKind k : kinds) {
        const Row &r = Run(k);
        EXPECT_LE(r.ajb.maxSpanMs, 4000.0) << r.trace.name;
        EXPECT_LE(r.ajb.maxLivePackets, 200u) << r.trace.name;
        EXPECT_TRUE(r.ajb.orderOk) << r.trace.name;
    }

    /* J10 against speexdsp on T1 and T2: not worse on both axes at once. */
    for (const Row *r : {&t1, &t2}) {
        const bool worseLate = r->ajb.LateLoss() > r->speex.LateLoss();
        const bool worseDelay = r->ajb.meanDelayMs > r->speex.meanDelayMs;
        EXPECT_FALSE(worseLate && worseDelay) << r->trace.name;
    }
}

TEST_F(JitterReplay, ShrinksAfterAJitterDropAndGrowsOnARise)
{
    const Row &t5 = Run(TraceKind::T5);
    const auto &d = t5.ajb.delayPerSecond;
    /* J5: the steady value after the drop is the mean of the last 10 s of the stream. */
    double steady = 0.0;
    int n = 0;
    for (size_t s = 80; s < 90 && s < d.size(); ++s) {
        if (d[s] >= 0.0) {
            steady += d[s];
            ++n;
        }
    }
    ASSERT_GT(n, 0);
    steady /= n;
    for (size_t s = 75; s < 90; ++s) {
        EXPECT_LE(std::fabs(d[s] - steady), 20.0) << "second " << s;
    }
    double cut = 0.0;
    for (size_t s = 0; s < t5.ajb.cutMsPerSecond.size(); ++s) {
        EXPECT_LE(t5.ajb.cutMsPerSecond[s], 125.0) << "second " << s;
        cut += t5.ajb.cutMsPerSecond[s];
    }
    EXPECT_LE(cut, 0.15 * 90000.0);
    std::printf("T5: delay at 55 s %.1f ms, steady after the drop %.1f ms, cut %.1f ms in all\n", d[55], steady, cut);

    /* J6: the reverse step costs at most 3 late packets in the first second. */
    const Row &t5r = Run(TraceKind::T5Reverse);
    size_t late = 0;
    for (double sendMs : t5r.ajb.lateSendMs) {
        late += sendMs >= 60000.0 && sendMs < 61000.0;
    }
    EXPECT_LE(late, 3u);
}

TEST_F(JitterReplay, SenderClockDriftStaysBounded)
{
    const Row &fast = Run(TraceKind::T6Fast);
    const Row &slow = Run(TraceKind::T6Slow);
    /* J7: a fast sender does not grow the delay; a slow one costs about one frame per 200 s. */
    const auto &d = fast.ajb.delayPerSecond;
    double last = 0.0;
    int n = 0;
    for (size_t s = 540; s < 600 && s < d.size(); ++s) {
        if (d[s] >= 0.0) {
            last += d[s];
            ++n;
        }
    }
    ASSERT_GT(n, 0);
    last /= n;
    EXPECT_LE(last, fast.oracleMs + 40.0);
    std::printf("T6: +100 ppm delay in the last minute %.1f ms (oracle %.1f); -100 ppm concealed %zu frames\n", last,
                fast.oracleMs, slow.ajb.concealedFrames);
    EXPECT_LE(slow.ajb.concealedFrames, 6u);
    /* J9: ten minutes of packets leave the heap where it was after the first: the buffer keeps
     * everything in its block and holds only the packets it owns (checked where the build counts
     * the heap). */
    for (const Row *r : {&fast, &slow}) {
        std::printf("T6: heap growth over nine minutes %lld bytes\n", r->ajb.heapGrowth);
        if (r->ajb.heapGrowth >= 0) {
            EXPECT_LE(r->ajb.heapGrowth, 64 * 1024) << r->trace.name;
        }
    }
}

/* J8: on the clean trace the output settles into the decoder's own output, delayed, sample for
 * sample; on the jitter drop the compression seams of a 1 kHz tone are no steeper than twice
 * the tone's own steepest step. */
TEST_F(JitterReplay, CleanTraceIsTheDecoderOutputDelayedAndSeamsAreSmooth)
{
    CodecRow encoder(Codec::Opus);
    CodecRow decoder(Codec::Opus);
    CodecRow reference(Codec::Opus);
    const auto tone = audio_metrics::Tone(1000.0, 48000, 48000 * 10);
    const auto payloads = encoder.Encode(tone);
    const Trace t0 = MakeTrace(TraceKind::T0, 40.0, 7);
    const ReplayResult r = ReplayAjb(t0, decoder, payloads, true);
    std::vector<int16_t> expected;
    for (size_t i = 0; i < t0.packets.size(); ++i) {
        int16_t pcm[5760];
        uint32_t n = 0;
        const auto &pl = payloads[i % payloads.size()];
        ASSERT_EQ(reference.Decode(pl.data(), static_cast<uint32_t>(pl.size()), pcm, &n), 0);
        expected.insert(expected.end(), pcm, pcm + n);
    }
    /* The last 20 s of the stream, found at its lag in the output. */
    const size_t from = 48000u * 15u;
    const size_t len = 48000u * 20u;
    bool found = false;
    size_t lag = 0;
    for (size_t at = from; at < from + 48000u && !found; ++at) {
        found = std::equal(expected.begin() + static_cast<long>(from), expected.begin() + static_cast<long>(from + 960),
                           r.pcm.begin() + static_cast<long>(at));
        lag = at - from;
    }
    ASSERT_TRUE(found);
    EXPECT_TRUE(std::equal(expected.begin() + static_cast<long>(from), expected.begin() + static_cast<long>(from + len),
                           r.pcm.begin() + static_cast<long>(from + lag)));
    std::printf("J8: T0 output = decoder output delayed by %.1f ms\n", lag / 48.0);

    int cleanStep = 0;
    for (size_t i = 1; i < expected.size(); ++i) {
        cleanStep = std::max(cleanStep, std::abs(expected[i] - expected[i - 1]));
    }
    const Trace t5 = MakeTrace(TraceKind::T5, 90.0, 8);
    CodecRow decoder5(Codec::Opus);
    const ReplayResult r5 = ReplayAjb(t5, decoder5, payloads, true);
    int worst = 0;
    for (size_t i = 48000u * 6u; i < r5.pcm.size(); ++i) {
        worst = std::max(worst, std::abs(r5.pcm[i] - r5.pcm[i - 1]));
    }
    double cut = 0.0;
    for (double c : r5.cutMsPerSecond) {
        cut += c;
    }
    std::printf("J8: T5 tone, %.1f ms cut, steepest step %d against the clean %d\n", cut, worst, cleanStep);
    EXPECT_GT(cut, 0.0);
    EXPECT_LE(worst, 2 * cleanStep);
}

/* Segmental SNR of a buffer's output against the clean signal over 20 ms frames. The buffer's
 * delay moves (a cut shortens it by a few ms, a late packet played after its concealment
 * lengthens it by a frame), so every frame is aligned on its own, near the previous frame's
 * lag: first in 2-sample steps, then to the sample. Quiet frames (40 dB under the loudest) do
 * not count; each frame's figure is clamped to -10..35 dB. */
double TrackedSegmentalSnr(const std::vector<int16_t> &clean, const std::vector<int16_t> &out, uint32_t rate,
                           double fromMs, double toMs)
{
    const long perMs = static_cast<long>(rate / 1000u);
    const long frame = 20 * perMs;
    const long from = static_cast<long>(fromMs) * perMs;
    const long to = std::min(static_cast<long>(toMs) * perMs, static_cast<long>(clean.size()));
    double loudest = 0.0;
    for (long at = from; at + frame <= to; at += frame) {
        loudest = std::max(loudest, audio_metrics::Energy(&clean[static_cast<size_t>(at)], static_cast<size_t>(frame)));
    }
    auto error = [&](long at, long lag, long stride) {
        double e = 0.0;
        for (long i = 0; i < frame; i += stride) {
            const double d = static_cast<double>(clean[static_cast<size_t>(at + i)]) - out[static_cast<size_t>(at + lag + i)];
            e += d * d;
        }
        return e;
    };
    long lag = -1;
    double sum = 0.0;
    int frames = 0;
    for (long at = from; at + frame <= to; at += frame) {
        const double energy = audio_metrics::Energy(&clean[static_cast<size_t>(at)], static_cast<size_t>(frame));
        /* Most frames keep the previous frame's lag: no search when it still fits well. */
        if (lag >= 0 && at + lag + frame <= static_cast<long>(out.size())) {
            const double e = error(at, lag, 1);
            if (e == 0.0 || 10.0 * std::log10(energy / e) > 25.0) {
                if (energy >= loudest * 1e-4 && energy != 0.0) {
                    sum += e == 0.0 ? 35.0 : std::min(35.0, 10.0 * std::log10(energy / e));
                    ++frames;
                }
                continue;
            }
        }
        long lo = lag < 0 ? 20 * perMs : std::max(0L, lag - 13 * perMs);
        long hi = lag < 0 ? 400 * perMs : lag + 21 * perMs;
        hi = std::min(hi, static_cast<long>(out.size()) - at - frame);
        if (hi < lo) {
            break;
        }
        long best = lo;
        double bestErr = 1e300;
        for (long l = lo; l <= hi; l += 2) {
            const double e = error(at, l, 2);
            if (e < bestErr) {
                bestErr = e;
                best = l;
            }
        }
        const long coarse = best;
        for (long l = std::max(lo, coarse - 2); l <= std::min(hi, coarse + 2); ++l) {
            const double e = error(at, l, 1);
            if (l == std::max(lo, coarse - 2) || e < bestErr) {
                bestErr = e;
                best = l;
            }
        }
        lag = best;
        if (energy < loudest * 1e-4 || energy == 0.0) {
            continue;
        }
        const double snr = bestErr == 0.0 ? 35.0 : 10.0 * std::log10(energy / bestErr);
        sum += std::min(35.0, std::max(-10.0, snr));
        ++frames;
    }
    return frames != 0 ? sum / frames : 0.0;
}

TEST_F(JitterReplay, SpeechQualityBesideSpeexdspWithOpusConcealment)
{
    for (TraceKind k : {TraceKind::T1, TraceKind::T3}) {
        CodecRow encoder(Codec::Opus);
        CodecRow decoder(Codec::Opus);
        const auto speech = Signal(48000);
        const auto payloads = encoder.Encode(speech);
        const Trace t = MakeTrace(k, 30.0, 3000u + static_cast<uint32_t>(k));
        /* The clean signal is the decoder's output on a network without jitter or loss: Opus's
         * speech modes do not keep the waveform, so the input itself is no reference for a
         * waveform measure. */
        CodecRow reference(Codec::Opus);
        std::vector<int16_t> clean;
        for (size_t i = 0; i < t.packets.size(); ++i) {
            const auto &pl = payloads[i % payloads.size()];
            int16_t pcm[5760];
            uint32_t n = 0;
            ASSERT_EQ(reference.Decode(pl.data(), static_cast<uint32_t>(pl.size()), pcm, &n), 0);
            clean.insert(clean.end(), pcm, pcm + n);
        }
        const ReplayResult ajb = ReplayAjb(t, decoder, payloads, true);
        const ReplayResult speex = ReplaySpeex(t, payloads, true, 48000);
        const double a = TrackedSegmentalSnr(clean, ajb.pcm, 48000, kWarmUpMs, 28000.0);
        const double b = TrackedSegmentalSnr(clean, speex.pcm, 48000, kWarmUpMs, 28000.0);
        std::printf("speech %s: segmental SNR AJB %.2f dB, speexdsp + opus_decode %.2f dB\n", t.name.c_str(), a, b);
        /* The same decoder behind both: the adaptive buffer is not far behind on the same packets. */
        EXPECT_GT(a, b - 3.0) << t.name;
    }
}

TEST_F(JitterReplay, G711RowAndTwoChannels)
{
    for (TraceKind k : {TraceKind::T1, TraceKind::T3}) {
        const Trace t = MakeTrace(k, 60.0, 2000u + static_cast<uint32_t>(k));
        CodecRow encoder(Codec::G711);
        CodecRow decoder(Codec::G711);
        const auto payloads = encoder.Encode(Signal(8000));
        const ReplayResult r = ReplayAjb(t, decoder, payloads, true, 2);
        std::printf("G.711 %s: late %.2f %%, output loss %.2f %%, delay %.1f ms\n", t.name.c_str(),
                    100.0 * r.LateLoss(), 100.0 * r.OutLoss(), r.meanDelayMs);
        EXPECT_LE(r.LateLoss(), 0.02);
        EXPECT_LE(r.OutLoss(), r.NetLoss() + r.LateLoss() + 0.005);
        EXPECT_EQ(r.pcm, r.pcmRight);
    }
}

}  // namespace
