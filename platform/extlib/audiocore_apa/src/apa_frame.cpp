// The frame path: the engine hands 384 samples per channel (8 ms at 48 kHz) in its frame
// layout; the back end takes its own block (480 samples for webrtc). Capture and far end go
// through input FIFOs, every full block is processed far end first, and the output FIFO gives
// back exactly 384 samples per channel per call. For a 480 back end the output FIFO starts with
// one frame of silence, so it never runs dry: the latency is one frame (8 ms), constant.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "apa_instance.h"

namespace apa {

void Fifo::Reset(uint32_t lanes, uint32_t prefill)
{
    data_.assign(static_cast<size_t>(lanes) * kFifoLen, 0.0f);
    fill_ = prefill;
}

void Fifo::Push(uint32_t lane, const float *x, uint32_t n)
{
    std::memcpy(Lane(lane) + fill_, x, n * sizeof(float));
}

void Fifo::Pop(uint32_t lane, float *x, uint32_t n)
{
    std::memcpy(x, Lane(lane), n * sizeof(float));
}

void Fifo::Commit(uint32_t pushed, uint32_t popped)
{
    fill_ += pushed;
    if (popped == 0) {
        return;
    }
    size_t lanes = data_.size() / kFifoLen;
    for (size_t l = 0; l < lanes; ++l) {
        float *p = Lane(static_cast<uint32_t>(l));
        std::memmove(p, p + popped, (fill_ - popped) * sizeof(float));
    }
    fill_ -= popped;
}

void ResetFifos(Instance &inst)
{
    uint32_t block = inst.backend->Block();
    inst.capIn.Reset(inst.chans, 0);
    inst.revIn.Reset(inst.refs, 0);
    inst.capOut.Reset(inst.chans, block == kFrame ? 0 : kFrame);
    inst.block.assign(static_cast<size_t>(inst.chans + inst.refs) * block, 0.0f);
    inst.pcm.assign(static_cast<size_t>(2) * kFrame, 0);
    inst.aecPcm.assign(static_cast<size_t>(inst.chans) * kFrame, 0);
    inst.watch.Reset();
    inst.farLine.assign(static_cast<size_t>(inst.refs) * PathWatch::kLags * kFrame, 0.0f);
}

namespace {

// Far-end activity: reference RMS above -50 dBFS.
constexpr double kActiveRms = 100.0;
constexpr double kConvergedDb = 10.0;

double Energy(const float *x, uint32_t n)
{
    double e = 0;
    for (uint32_t i = 0; i < n; ++i) {
        e += static_cast<double>(x[i]) * x[i];
    }
    return e;
}

void RunBlock(Instance &inst)
{
    const uint32_t b = inst.backend->Block();
    float *cap[kMaxTracks];
    const float *rev[2];
    for (uint32_t c = 0; c < inst.chans; ++c) {
        cap[c] = &inst.block[static_cast<size_t>(c) * b];
        inst.capIn.Pop(c, cap[c], b);
    }
    for (uint32_t r = 0; r < inst.refs; ++r) {
        float *p = &inst.block[static_cast<size_t>(inst.chans + r) * b];
        inst.revIn.Pop(r, p, b);
        rev[r] = p;
    }
    inst.capIn.Commit(0, b);
    inst.revIn.Commit(0, b);

    double before[kMaxTracks];
    for (uint32_t c = 0; c < inst.chans; ++c) {
        before[c] = Energy(cap[c], b);
    }
    double far = 0;
    for (uint32_t r = 0; r < inst.refs; ++r) {
        far = std::max(far, Energy(rev[r], b));
    }
    inst.backend->Process(cap, rev);

    const double active = kActiveRms * kActiveRms * b;
    if (far > active) {
        inst.status.farActive += 1;
        for (uint32_t c = 0; c < inst.chans; ++c) {
            double after = Energy(cap[c], b);
            if (before[c] > active * 0.01 && before[c] >= after * std::pow(10.0, kConvergedDb / 10.0)) {
                inst.status.converged[c] += 1;
            }
        }
    }
    BackendReport rep = inst.backend->Report();
    inst.status.nearVoice = rep.voice ? 1 : 0;
    inst.status.farVoice = far > active ? 1 : 0;
    inst.status.echoBlocks += rep.echo ? 1 : 0;
    if (rep.delayMs >= 0) {
        inst.status.delayMs = rep.delayMs;
    }
    for (uint32_t c = 0; c < inst.chans; ++c) {
        inst.capOut.Push(c, cap[c], b);
    }
    inst.capOut.Commit(b, 0);
}

}  // namespace

int32_t ProcessFrame(Instance &inst, const float *frame, uint32_t samples, uint32_t slots)
{
    if (samples != kFrame || slots > kMaxSlots || slots < std::max(inst.chans, inst.refs)) {
        Log(1, "ApaPreProcessLen: %u samples in %u slots refused (instance %u)", samples, slots, inst.id);
        return 1;
    }
    auto t0 = std::chrono::steady_clock::now();
    float mic[kFrame];
    double micEnergy = 0;
    double farEnergy = 0;
    for (uint32_t c = 0; c < inst.chans; ++c) {
        const float *src = frame + static_cast<size_t>(c) * kSlotLen;
        bool off = inst.mute[c] != 0 || (inst.checkMode != 0 && c != inst.checkChn);
        float g = inst.gain[c];
        for (uint32_t i = 0; i < kFrame; ++i) {
            float v = Clamp16(src[i]);
            inst.status.saturated += std::fabs(v) >= 32767.0f ? 1 : 0;
            mic[i] = off ? 0.0f : Clamp16(v * g);
        }
        if (c == 0) {
            micEnergy = Energy(mic, kFrame);
        }
        inst.capIn.Push(c, mic, kFrame);
    }
    // The far end goes to the canceller as many frames late as the echo path's watch says.
    const uint32_t at = inst.status.frames % PathWatch::kLags;
    const uint32_t from = (at + PathWatch::kLags - inst.watch.Delay()) % PathWatch::kLags;
    for (uint32_t r = 0; r < inst.refs; ++r) {
        const float *src = frame + static_cast<size_t>(r) * kSlotLen + kRefOffset;
        float *line = &inst.farLine[static_cast<size_t>(r) * PathWatch::kLags * kFrame];
        for (uint32_t i = 0; i < kFrame; ++i) {
            line[at * kFrame + i] = Clamp16(src[i]);
        }
        farEnergy = std::max(farEnergy, Energy(&line[at * kFrame], kFrame));
        inst.revIn.Push(r, &line[from * kFrame], kFrame);
    }
    inst.capIn.Commit(kFrame, 0);
    inst.revIn.Commit(kFrame, 0);
    while (inst.capIn.Fill() >= inst.backend->Block()) {
        RunBlock(inst);
    }

    // The echo-cancelled channels as they leave the canceller (before the equaliser), every one of
    // them, to the engine's post-process callback when it gave one: 16-bit, channel after channel.
    const ApaRecordCallback aecPost = inst.callbacks[2];
    if (aecPost != nullptr) {
        for (uint32_t c = 0; c < inst.chans; ++c) {
            inst.capOut.Pop(c, mic, kFrame);
            for (uint32_t i = 0; i < kFrame; ++i) {
                inst.aecPcm[static_cast<size_t>(c) * kFrame + i] = ToPcm16(mic[i]);
            }
        }
    }
    const uint32_t outCh = std::min(2u, inst.chans);
    uint8_t howl = 0;
    for (uint32_t c = 0; c < outCh; ++c) {
        inst.capOut.Pop(c, mic, kFrame);
        if (c == 0 && !inst.backend->FollowsBulkDelay() && inst.watch.Frame(farEnergy, micEnergy, Energy(mic, kFrame))) {
            // The bulk delay jumped beyond what the canceller follows: it finds the echo afresh.
            inst.backend->ResetEcho();
            inst.status.pathRestarts += 1;
        }
        if (inst.eq) {
            for (Biquad &b : inst.eqBands[c]) {
                for (uint32_t i = 0; i < kFrame; ++i) {
                    mic[i] = static_cast<float>(b.Step(mic[i]));
                }
            }
        }
        if (c == 0 && inst.howlOn) {
            howl = inst.howl.Frame(mic, kFrame) ? 1 : 0;
        }
        for (uint32_t i = 0; i < kFrame; ++i) {
            inst.pcm[static_cast<size_t>(c) * kFrame + i] = ToPcm16(mic[i]);
        }
    }
    inst.capOut.Commit(0, kFrame);
    inst.status.howl = howl;
    if (inst.out != nullptr) {
        inst.out(inst.id, 0, inst.pcm.data(), kFrame, outCh);
    }
    if (aecPost != nullptr) {
        reinterpret_cast<AecPostProcessFunc>(aecPost)(inst.aecPcm.data(), kFrame, static_cast<int32_t>(inst.chans));
    }

    auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    std::rotate(inst.status.cost.begin(), inst.status.cost.begin() + 1, inst.status.cost.end());
    inst.status.cost[kCostRing - 1] = static_cast<uint32_t>(std::min<int64_t>(us, UINT32_MAX));
    inst.status.frames += 1;
    return 0;
}

}  // namespace apa
