// The virtual microphone's feed following its sink's clock, on simulated clocks: this machine
// paces 10 ms frames by its own clock, the sink takes its blocks by its own, each up to 100 ppm
// off either way, for an hour of frames; and what a slip does to a tone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "clock_follow.h"
#include "vyra_audiodev.h"

namespace clock_follow_sim {

constexpr int kRate = 48000;
constexpr uint32_t kFrame = kRate / 100;   // 10 ms
constexpr int64_t kSinkBlock = kRate / 50; // the sink takes 20 ms at a time
constexpr int64_t kPrebuffer = kRate / 20; // 50 ms written before the sink starts
constexpr int64_t kHourFrames = 3600 * 100;

struct DriftRun {
    double worstDriftMs = 0;  // the delay's furthest move (a second's mean) from where it settled
    int64_t underruns = 0;    // times the sink found its buffer empty
    int64_t slips = 0;        // sample frames added or dropped, both counted
};

// What the follower is told of the fill: the server's delay as a client reads it (its timing
// reports interpolated, so it moves smoothly with the sink's clock), or only what is written
// less what the sink took in its blocks, which steps by a block and, read twice a block, moves
// by up to half a block as the two clocks' phases slide past each other.
enum class Reading { kInterpolated, kBlocks };

// An hour of frames written at this machine's pace (ppm off true time) into a sink taking its
// blocks at its own (ppm off true time); the follower's say on each frame, or none.
DriftRun Simulate(double writerPpm, double sinkPpm, bool follow, Reading reading)
{
    auto f = std::make_unique<ClockFollow>();
    ClockFollowReset(f.get());
    std::vector<int16_t> frame(kFrame, 1000);
    int64_t written = kPrebuffer;
    int64_t consumed = 0;
    int64_t settled = -1;
    double secondSum = 0;
    DriftRun r;
    for (int64_t k = 0; k < kHourFrames; ++k) {
        const double t = double(k * kFrame) / kRate / (1.0 + writerPpm * 1e-6);
        const int64_t due = int64_t(std::floor(t * kRate * (1.0 + sinkPpm * 1e-6) / kSinkBlock)) * kSinkBlock;
        if (due - consumed > written - consumed) {
            ++r.underruns;  // the sink plays silence for what is missing and goes on
            written = due;
        }
        consumed = due;
        const int64_t played = int64_t(std::floor(t * kRate * (1.0 + sinkPpm * 1e-6)));
        const int64_t fill = reading == Reading::kBlocks ? written - consumed : written - played;
        // The delay a recorder meets: what is written ahead of the sink's play position (the
        // blocks' steps smoothed out), a second's mean at a time, the second from 10 s on (the
        // follower settled) the reference.
        secondSum += double(written) - t * kRate * (1.0 + sinkPpm * 1e-6);
        if ((k + 1) % 100 == 0) {
            const double mean = secondSum / 100.0;
            secondSum = 0;
            if (k + 1 == 1100) {
                settled = int64_t(std::lround(mean));
            }
            if (settled >= 0) {
                r.worstDriftMs = std::max(r.worstDriftMs, std::abs(mean - double(settled)) * 1000.0 / kRate);
            }
        }
        uint32_t n = kFrame;
        if (follow) {
            const void *out = nullptr;
            n = ClockFollowProcess(f.get(), AUDIODEV_SAMPLE_S16, 1, frame.data(), kFrame, fill, &out);
            r.slips += std::abs(int64_t(n) - int64_t(kFrame));
        }
        written += n;
    }
    return r;
}

// Within ±10 ms over an hour, never dry, at a slip rate the bound allows; the same clocks without
// the follower show the creep it mends.
TEST(ClockFollow, AnHourOnClocksUpTo100PpmApartKeepsTheDelayWithin10Ms)
{
    const struct {
        double writerPpm, sinkPpm;
    } cases[] = {{0, 32}, {0, 100}, {0, -100}, {100, -100}, {-100, 100}, {-100, -100}, {50, 0}};
    for (const Reading reading : {Reading::kInterpolated, Reading::kBlocks})
    for (const auto &c : cases) {
        const char *how = reading == Reading::kBlocks ? "block steps" : "interpolated";
        SCOPED_TRACE(std::to_string(c.writerPpm) + " ppm / sink " + std::to_string(c.sinkPpm) + " ppm, " + how);
        const DriftRun followed = Simulate(c.writerPpm, c.sinkPpm, true, reading);
        const DriftRun bare = Simulate(c.writerPpm, c.sinkPpm, false, reading);
        std::printf("[ clock follow ] writer %+.0f ppm, sink %+.0f ppm, %s: worst drift %.2f ms, %lld slips in an "
                    "hour (without: %.2f ms, %lld underruns)\n",
                    c.writerPpm, c.sinkPpm, how, followed.worstDriftMs, static_cast<long long>(followed.slips),
                    bare.worstDriftMs, static_cast<long long>(bare.underruns));
        EXPECT_LE(followed.worstDriftMs, 10.0);
        EXPECT_EQ(followed.underruns, 0);
        const double apart = std::abs((1.0 + c.sinkPpm * 1e-6) / (1.0 + c.writerPpm * 1e-6) - 1.0);
        EXPECT_LE(double(followed.slips), kClockFollowMaxPpm * 1e-6 * 3600.0 * kRate);
        EXPECT_GE(double(followed.slips), apart * 3600.0 * kRate * 0.9) << "the clocks' difference is made up";
        if (apart > 0) {
            EXPECT_GT(bare.worstDriftMs, 10.0) << "the same clocks without following";
        }
    }
}

// A few ms the fill lost that nobody told the follower of (a stall the pacing did not see, a
// reading that moved): made up over minutes at a slip rate a tone does not show, not at the
// fastest slip within the ten seconds a meeting hears as one sentence (300 ppm there is a tone
// 0.13 Hz flat, which a ten-second look at 440 Hz no longer finds at its level).
TEST(ClockFollow, AFewMsOffAreMadeUpGentlyNotAtTheFastestSlip)
{
    for (const int64_t lost : {int64_t(kRate / 1000 * 2), int64_t(kRate / 1000 * 3), -int64_t(kRate / 1000 * 3)}) {
        SCOPED_TRACE(lost);
        auto f = std::make_unique<ClockFollow>();
        ClockFollowReset(f.get());
        std::vector<int16_t> frame(kFrame, 0);
        const void *out = nullptr;
        constexpr int64_t kRest = 4800;  // 100 ms, the clocks alike
        constexpr int64_t kAt = 3000;    // the fill falls at 30 s
        constexpr int64_t kWindow = 1000;
        int64_t slips = 0;
        int64_t windowStart = 0;
        int64_t worstWindow = 0;
        for (int64_t k = 0; k < 3000 + 30000; ++k) {  // 5 minutes on from the fall
            if (k >= kAt && (k - kAt) % kWindow == 0) {
                windowStart = slips;
            }
            const int64_t fill = kRest + slips - (k >= kAt ? lost : 0);
            slips += int64_t(ClockFollowProcess(f.get(), AUDIODEV_SAMPLE_S16, 1, frame.data(), kFrame, fill, &out)) -
                     int64_t(kFrame);
            if (k >= kAt) {
                worstWindow = std::max(worstWindow, std::abs(slips - windowStart));
            }
        }
        const double worstPpm = double(worstWindow) / (kWindow * kFrame) * 1e6;
        std::printf("[ clock follow ] %+.1f ms lost: worst 10 s at %.0f ppm, %lld of %lld made up in 5 minutes\n",
                    double(lost) * 1000.0 / kRate, worstPpm, static_cast<long long>(slips),
                    static_cast<long long>(lost));
        EXPECT_LE(worstPpm, 100.0) << "a pitch change within ten seconds";
        EXPECT_NEAR(double(slips), double(lost), double(kRate) / 2000.0) << "made up within half a ms";
    }
}

// A tone across a slip, each way: the frame is stretched or squeezed, its ends kept, so no
// sample-to-sample step is larger than the tone's own steepest.
TEST(ClockFollow, ASlipLeavesAToneWithoutAStep)
{
    const double hz = 440.0, amplitude = 16000.0;
    const double steepest = amplitude * 2.0 * M_PI * hz / kRate;
    for (int64_t offset : {-1200, 1200}) {
        SCOPED_TRACE(offset);
        auto f = std::make_unique<ClockFollow>();
        ClockFollowReset(f.get());
        std::vector<int16_t> out;
        std::vector<int16_t> frame(kFrame);
        int64_t phase = 0;
        int64_t slips = 0;
        for (int k = 0; k < 400; ++k) {
            for (uint32_t i = 0; i < kFrame; ++i, ++phase) {
                frame[i] = int16_t(std::lround(amplitude * std::sin(2.0 * M_PI * hz * double(phase) / kRate)));
            }
            // Settled at 2400, then a fill far off the target asks for the fastest slip.
            const void *data = nullptr;
            const uint32_t n = ClockFollowProcess(f.get(), AUDIODEV_SAMPLE_S16, 1, frame.data(), kFrame,
                                                  k < 200 ? 2400 : 2400 + offset, &data);
            slips += int64_t(n) - int64_t(kFrame);
            const int16_t *p = static_cast<const int16_t *>(data);
            out.insert(out.end(), p, p + n);
        }
        EXPECT_NE(slips, 0);
        EXPECT_EQ(slips > 0, offset < 0) << "a sink ahead is owed samples";
        EXPECT_LE(double(std::abs(slips)), kClockFollowMaxPpm * 1e-6 * 200 * kFrame + 1);
        double worst = 0;
        for (size_t i = 1; i < out.size(); ++i) {
            worst = std::max(worst, std::abs(double(out[i]) - double(out[i - 1])));
        }
        EXPECT_LE(worst, steepest * 1.01 + 1.0);
    }
}

// The server moves the buffer's operating point (a new latency): the follower settles around
// the new fill instead of pulling against it at its fastest; without readings it does nothing.
TEST(ClockFollow, ANewOperatingPointIsSettledAgainAndNoReadingChangesNothing)
{
    auto f = std::make_unique<ClockFollow>();
    ClockFollowReset(f.get());
    std::vector<int16_t> frame(kFrame, 0);
    const void *out = nullptr;
    for (int k = 0; k < 300; ++k) {
        ASSERT_EQ(ClockFollowProcess(f.get(), AUDIODEV_SAMPLE_S16, 1, frame.data(), kFrame, 960, &out), kFrame);
    }
    int64_t slips = 0;
    for (int k = 0; k < 3000; ++k) {  // 30 s at a fill 100 ms higher, steady
        slips += std::abs(int64_t(ClockFollowProcess(f.get(), AUDIODEV_SAMPLE_S16, 1, frame.data(), kFrame, 960 + 4800,
                                                     &out)) - int64_t(kFrame));
    }
    EXPECT_EQ(slips, 0) << "a steady fill is no drift, wherever it stands";
    for (int k = 0; k < 3000; ++k) {
        ASSERT_EQ(ClockFollowProcess(f.get(), AUDIODEV_SAMPLE_S16, 1, frame.data(), kFrame, -1, &out), kFrame);
        ASSERT_EQ(out, frame.data());
    }
}

// A sink that plays nothing until its prebuffer is written: the fill climbs for 1.84 s of 8 ms
// frames (the settling time and a part of another), then holds, moved only by the follower's own slips. The follower settles where it comes
// to rest, not on part of the climb, and moves it by no more than a couple of ms in a minute.
TEST(ClockFollow, AFillStillClimbingIsNotTakenForWhereItRests)
{
    constexpr uint32_t kFrame8 = kRate / 125;
    auto f = std::make_unique<ClockFollow>();
    ClockFollowReset(f.get());
    std::vector<int16_t> frame(kFrame8, 0);
    const void *out = nullptr;
    const int64_t rest = 230 * kFrame8;
    int64_t slips = 0;
    for (int64_t k = 0; k < 60 * 125; ++k) {
        const int64_t fill = std::min(k * kFrame8, rest) + (k % 3) * 40 + slips;  // and a little jitter
        slips += int64_t(ClockFollowProcess(f.get(), AUDIODEV_SAMPLE_S16, 1, frame.data(), kFrame8, fill, &out)) -
                 int64_t(kFrame8);
    }
    // The fill at rest and its jitter's mean (40), to a tenth of a ms: no part of the climb in it.
    EXPECT_NEAR(f->targetFill, double(rest) + 40.0, 5.0) << "settled where the fill rests";
    EXPECT_LE(std::abs(slips), 96) << "the fill moved by slips in a minute at rest";
}

// Frames it cannot take (an unknown format, too long, too short) pass as they came.
TEST(ClockFollow, FramesItCannotTakePassUnchanged)
{
    auto f = std::make_unique<ClockFollow>();
    ClockFollowReset(f.get());
    std::vector<int16_t> big(kClockFollowMaxBytes, 0);
    const struct {
        uint32_t format, channels, frames;
    } cases[] = {{99u, 1u, kFrame}, {AUDIODEV_SAMPLE_S16, 0u, kFrame}, {AUDIODEV_SAMPLE_S16, 1u, 3u},
                 {AUDIODEV_SAMPLE_S16, 2u, kClockFollowMaxBytes / 4}};
    for (const auto &c : cases) {
        for (int k = 0; k < 400; ++k) {
            const void *out = nullptr;
            EXPECT_EQ(ClockFollowProcess(f.get(), c.format, c.channels, big.data(), c.frames, k < 200 ? 0 : 100000, &out),
                      c.frames);
            ASSERT_EQ(out, big.data());
        }
    }
}

}  // namespace clock_follow_sim
