/*
 * Each timed picture takes one path here: a numbered stamp is drawn on the shared screen, grabbed,
 * converted to I420, encoded, decoded and read back, and the time from drawing to that check is
 * its latency. WarmUp and DrawGrabEncode take the screen and the encoder from their caller, so
 * another path can put its own transport behind the same capture and encoder. Latencies gather in
 * one process-wide map keyed by path name, which RunAndReport reads once the benchmarks have run.
 */
#include "glass_to_glass_baseline.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "room_peer_pattern.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace g2g {

const char kBaselineName[] = "baseline (XShmGetImage, libx264, libavcodec in process)";

namespace {

// References into a std::map survive later insertions, so a benchmark can hold its vector while
// other paths add theirs.
std::map<std::string, std::vector<double>> &AllSamples()
{
    static std::map<std::string, std::vector<double>> samples;
    return samples;
}

}  // namespace

projtest::PatternScreen *Screen()
{
    static std::unique_ptr<projtest::PatternScreen> screen;
    static bool ok = false;
    // A failed Start is not tried again: screen is already set by then, so later callers get
    // nullptr from the remembered ok.
    if (!screen) {
        screen = std::make_unique<projtest::PatternScreen>(kW, kH, kFps);
        ok = screen->Start();
    }
    return ok ? screen.get() : nullptr;
}

roompeer::H264Encoder::Options EncoderOptions()
{
    roompeer::H264Encoder::Options o;
    o.width = kW;
    o.height = kH;
    o.fps = kFps;
    o.bitrateKbps = kKbps;
    o.gop = kFps;
    o.profile = "baseline";
    o.preset = "ultrafast";
    o.tune = "zerolatency";
    // As many threads as the client's encoder may use, so that the ratio compares the roads and
    // not a single thread against four.
    o.threads = kEncoderThreads;
    // The rate as a plain "-b:v" gives it, without a buffer: under a buffer of two pictures,
    // sliced threads starve the top slices of every IDR until the stamp cannot be read.
    o.vbvFrames = 0;
    return o;
}

bool DrawGrabEncode(projtest::PatternScreen &screen, roompeer::H264Encoder &enc, uint32_t n, uint64_t &drawn,
                    roompeer::Buf &au)
{
    drawn = screen.Draw(n);
    int stride = 0;
    const uint32_t *px = screen.Grab(stride);
    // libswscale's vectorised conversion (BT.601, limited range, as the client's), not a plain loop.
    static SwsContext *sws = sws_getContext(kW, kH, AV_PIX_FMT_BGR0, kW, kH, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr,
                                            nullptr, nullptr);
    // The conversion context and this picture buffer are kept between calls, so calls must not
    // overlap.
    static roompeer::Buf i420(size_t(kW) * kH * 3 / 2);
    if (sws == nullptr || px == nullptr) {
        return false;
    }
    const uint8_t *src[1] = {reinterpret_cast<const uint8_t *>(px)};
    const int srcStride[1] = {stride * 4};  // the screen counts its stride in pixels
    // The planes lie back to back: Y fills 2073600 bytes, U starts there, and V starts at 2073600
    // * 5 / 4 = 2592000, each chroma plane taking 518400 of the 3110400 bytes.
    uint8_t *dst[3] = {i420.data(), i420.data() + size_t(kW) * kH, i420.data() + size_t(kW) * kH * 5 / 4};
    const int dstStride[3] = {kW, kW / 2, kW / 2};
    if (sws_scale(sws, src, srcStride, 0, kH, dst, dstStride) != kH) {
        return false;
    }
    return enc.EncodeI420(i420, au);
}

bool WarmUp(projtest::PatternScreen &screen, roompeer::H264Encoder &enc, uint32_t &n,
            const std::function<bool(const roompeer::Buf &, uint32_t)> &consume)
{
    // Starting from 1, success leaves n at 16, the first stamp to be timed; on failure n stays at
    // the picture that failed.
    for (; n <= kWarmUpFrames; ++n) {
        uint64_t drawn = 0;
        roompeer::Buf au;
        if (!DrawGrabEncode(screen, enc, n, drawn, au) || !consume(au, n)) {
            return false;
        }
    }
    return true;
}

void BM_Baseline(benchmark::State &state)
{
    projtest::PatternScreen *screen = Screen();
    roompeer::H264Encoder enc(EncoderOptions());
    roompeer::H264Decoder dec;
    if (screen == nullptr || !enc.ok() || !dec.ok()) {
        state.SkipWithError("no Xvfb, libx264 or libavcodec");
        return;
    }
    std::vector<double> &samples = Samples(kBaselineName);
    uint32_t n = 1;
    // The decoder must see the warm-up pictures too, since later ones may be predicted from them.
    if (!WarmUp(*screen, enc, n, [&](const roompeer::Buf &au, uint32_t) {
            std::vector<roompeer::DecodedFrame> frames;
            return dec.Decode(au, frames);
        })) {
        state.SkipWithError("the warm-up pictures did not decode");
        return;
    }
    for (auto _ : state) {
        uint64_t drawn = 0;
        roompeer::Buf au;
        std::vector<roompeer::DecodedFrame> frames;
        // The order matters: frames[0] is read only once exactly one frame is known to have come
        // out.
        if (!DrawGrabEncode(*screen, enc, n, drawn, au) || !dec.Decode(au, frames) || frames.size() != 1 ||
            roompeer::ReadStamp(frames[0].i420.data(), kW, kH, kW) != n) {
            state.SkipWithError("the decoded frame does not show the drawn stamp");
            return;
        }
        // The clock is read after the stamp check, so reading the stamp counts too. 12500 us gives
        // 12.5 ms, handed to the benchmark as 0.0125 s.
        const double ms = double(projtest::NowUs() - drawn) / 1000.0;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        ++n;
    }
    SetLatencyCounters(state, samples);
}

std::vector<double> &Samples(const char *name)
{
    // Asking for an unknown name adds an empty entry.
    return AllSamples()[name];
}

double Quantile(std::vector<double> v, double q)
{
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    // Nearest rank, rounded: of 120 samples, q 0.5 picks index 60 and q 0.95 index 113 (113.55 cut
    // down).
    const size_t i = std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5));
    return v[i];
}

void SetLatencyCounters(benchmark::State &state, const std::vector<double> &ms)
{
    state.counters["median_ms"] = Quantile(ms, 0.5);
    state.counters["p95_ms"] = Quantile(ms, 0.95);
    state.counters["goal_ms"] = kGoalMs;
}

void RunAndReport(const char *oursName, const char *oursRun, const char *label)
{
    vyra::bench::RatioReporter reporter;
    vyra::bench::PrintLoadAverage("before the run");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    vyra::bench::PrintLoadAverage("after the run");
    for (const auto &[name, v] : AllSamples()) {
        std::printf("%s: glass-to-glass at 1080p30 over %zu frames: median %.1f ms, 95th percentile %.1f ms "
                    "(goal below %.0f ms on loopback, not enforced)\n",
                    name.c_str(), v.size(), Quantile(v, 0.5), Quantile(v, 0.95), kGoalMs);
    }
    const double baseMedian = Quantile(Samples(kBaselineName), 0.5);
    const std::vector<double> &ours = Samples(oursName);
    // A baseline without samples has median 0, so this also prevents a division by zero.
    if (baseMedian > 0 && !ours.empty()) {
        std::printf("ratio median %s = %.2f\n", label, Quantile(ours, 0.5) / baseMedian);
    }
    // This must equal the run name the library builds from the registration, here
    // "BM_Baseline/iterations:120/manual_time"; changing the registered name, iterations or timing
    // mode means changing it here.
    const std::string baselineRun = "BM_Baseline/iterations:" + std::to_string(kFrames) + "/manual_time";
    reporter.PrintRatio(oursRun, baselineRun, (std::string("mean ") + label).c_str());
    // The client benchmark ends without exit handlers, so buffered output has to be written out
    // here.
    std::fflush(stdout);
}

}  // namespace g2g
