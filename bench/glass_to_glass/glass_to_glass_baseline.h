// What the glass-to-glass benchmarks share: the screen (the pattern screen of the share runs, a
// private 1920x1080 Xvfb started once per program), the same-run baseline path (the screen read in
// process with XShmGetImage -> libswscale -> libx264 ultrafast/zerolatency on 4 threads at
// 1920x1080, 30 fps, 8192 kbit/s -> libavcodec), the latency samples of every path and their
// report: median and 95th percentile as the benchmark's counters, printed with the goal beside
// them and the ratio against the baseline.
#ifndef GLASS_TO_GLASS_BASELINE_H
#define GLASS_TO_GLASS_BASELINE_H

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "pattern_screen.h"
#include "room_peer_rx.h"
#include "room_peer_tx.h"
#include "vyra_bench_ratio.h"

namespace g2g {

constexpr int kW = 1920;
constexpr int kH = 1080;
constexpr int kFps = 30;
constexpr int kKbps = 8192;
constexpr int kFrames = 120;        // the baseline's pictures
constexpr double kGoalMs = 50.0;   // on loopback: printed beside the figures, not enforced
constexpr int kEncoderThreads = 4;  // the most the client's share encoder uses
// Pictures encoded before the timing starts, so that the first IDR's rate control settles first.
constexpr uint32_t kWarmUpFrames = 15;

extern const char kBaselineName[];

// The screen, started by the first caller; nullptr when no Xvfb with MIT-SHM could be had.
projtest::PatternScreen *Screen();

// libx264 as the baseline encodes: Baseline profile, ultrafast, zerolatency, a key frame a second,
// on the client's number of threads.
roompeer::H264Encoder::Options EncoderOptions();

// Draws frame n, takes the screen as a sharing client's capture does, converts it with libswscale
// and encodes it: false when the encoder fails; drawn is when the server had the picture.
bool DrawGrabEncode(projtest::PatternScreen &screen, roompeer::H264Encoder &enc, uint32_t n, uint64_t &drawn,
                    roompeer::Buf &au);

// Draws, encodes and hands on (consume: false stops) pictures n .. kWarmUpFrames, leaving n at the
// first picture to time.
bool WarmUp(projtest::PatternScreen &screen, roompeer::H264Encoder &enc, uint32_t &n,
            const std::function<bool(const roompeer::Buf &, uint32_t)> &consume);

// The baseline benchmark: kFrames pictures drawn, grabbed, encoded and decoded in process.
void BM_Baseline(benchmark::State &state);

// The latency samples (ms) of the path of that name, kept for the report.
std::vector<double> &Samples(const char *name);

// The samples' median and 95th percentile as the run's counters "median_ms" and "p95_ms", with the
// goal beside them as "goal_ms".
void SetLatencyCounters(benchmark::State &state, const std::vector<double> &ms);

// The median (q 0.5), the 95th percentile (q 0.95) of the samples; 0 for none.
double Quantile(std::vector<double> v, double q);

// Runs the selected benchmarks and prints for each path its figures beside the goal, then the
// ratio of ours (its path's name, its benchmark's run) against the baseline: of the medians, and
// of the means (the runs' manual time per iteration) as the reporter has them.
void RunAndReport(const char *oursName, const char *oursRun, const char *label);

}  // namespace g2g

#endif  // GLASS_TO_GLASS_BASELINE_H
