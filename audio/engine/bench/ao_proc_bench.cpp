// The output processing chain and the speaker split against references measured in the same
// run: one period of the chain on the stereo 48 kHz main pair with the suppressor, the user EQ,
// the gain control and the voice enhancement on against the chain with every stage off (the
// period is 8 ms; the goal is at most 2 ms of it on one core), and the split's apply of 128 taps
// over 384 samples against a plain scalar FIR of the same taps.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "auds_ao_internal.h"
#include "auds_ao_proc.h"
#include "auds_freqsplit.h"
#include "auds_queue.h"
#include "vyra_bench_median.h"

namespace {

constexpr uint32_t N = AUDAO_FRAME_LEN;

std::vector<int16_t> Noise(uint32_t seed, uint32_t n)
{
    std::mt19937 rng(seed);
    std::vector<int16_t> v(n);
    for (int16_t &s : v) {
        s = static_cast<int16_t>(static_cast<int>(rng() % 20000u) - 10000);
    }
    return v;
}

uint32_t HandOff(const AoOutDataInfo *)
{
    return AUDAO_HAL_OK;
}

bool ChainReady()
{
    static const bool ready = [] {
        if (AudsInitSysQue() != 0u) {
            return false;
        }
        AudAoResetForTest();
        audao::AoInfo &t = audao::Info();
        t.procOutputDataFunc.store(HandOff);
        audao::ChainInit();
        return true;
    }();
    return ready;
}

void Chain(benchmark::State &state, uint32_t on)
{
    if (!ChainReady()) {
        state.SkipWithError("no engine state");
        return;
    }
    audao::AoInfo &t = audao::Info();
    t.cpuRes1.store(1u);
    t.cpuRes2.store(1u);
    t.bEnableANS.store(on);
    t.bEnableAoAgc.store(on);
    t.bEnableVE.store(on);
    t.EnableInnerSpk.store(1u);
    // The user EQ: bass +3 dB switches it on, 0 dB on every band switches it off.
    for (int32_t band = 0; band < 3; ++band) {
        AudSerMsg eq = {};
        eq.sdwParam1 = band;
        eq.sdwParam2 = on != 0u && band == 0 ? 3 : 0;
        AudAoEQSet(&eq);
    }
    AudAoChainView v = {};
    AudAoGetChainView(&v);
    if (v.bEnableEQ != on) {
        state.SkipWithError("the user EQ did not follow");
        return;
    }
    const std::vector<int16_t> l = Noise(1u, N), r = Noise(2u, N);
    AoOutDataInfo out = {};
    for (uint32_t i = 0; i < AUDAO_OUT_PORT_NUM; ++i) {
        out.outDataPtr[i] = t.portBuf[i];
    }
    out.frameLen = N * 2u;
    for (auto _ : state) {
        std::memcpy(t.portBuf[0], l.data(), N * 2u);
        std::memcpy(t.portBuf[2], r.data(), N * 2u);
        t.ulAOProTimes.fetch_add(1u);
        audao::PostProc(out);
        benchmark::DoNotOptimize(t.portBuf[0][7]);
    }
}
void BM_ChainOn(benchmark::State &state)
{
    Chain(state, 1u);
}
void BM_ChainOff(benchmark::State &state)
{
    Chain(state, 0u);
}

std::vector<float> Coefs(uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-0.02f, 0.02f);
    std::vector<float> c(64u);
    for (float &x : c) {
        x = d(rng);
    }
    return c;
}

void *Alloc(uint32_t n)
{
    return new uint8_t[n];
}
void Release(void *p)
{
    delete[] static_cast<uint8_t *>(p);
}
void Print(const char *, ...) {}

void BM_FreqSplitApply(benchmark::State &state)
{
    static const std::vector<float> a = Coefs(1u), b = Coefs(2u);
    (void)FreqSplitRegMemFunc(Alloc, Release, Print);
    const FreqSplitParam p = {a.data(), b.data(), N};
    FreqSplitState *s = FreqSplitCreate(&p, 128u);
    const std::vector<int16_t> in = Noise(3u, N);
    std::vector<int16_t> low(N), high(N);
    for (auto _ : state) {
        (void)FreqSplitApply(s, in.data(), low.data(), high.data(), N);
        benchmark::DoNotOptimize(low[5]);
    }
    (void)FreqSplitDelete(s);
}

// The same 128 taps as a plain direct-form FIR over a linear history.
void BM_ScalarFir(benchmark::State &state)
{
    static const std::vector<float> a = Coefs(1u), b = Coefs(2u);
    std::vector<float> h(128u);
    for (uint32_t k = 0; k < 64u; ++k) {
        h[k] = a[k];
        h[64u + k] = b[k];
    }
    const std::vector<int16_t> in = Noise(3u, N);
    std::vector<float> hist(128u + N, 0.0f);
    std::vector<int16_t> low(N);
    for (auto _ : state) {
        std::memmove(hist.data(), hist.data() + N, 127u * sizeof(float));
        for (uint32_t i = 0; i < N; ++i) {
            hist[127u + i] = static_cast<float>(in[i]);
        }
        for (uint32_t i = 0; i < N; ++i) {
            float y = 0.0f;
            for (uint32_t k = 0; k < 128u; ++k) {
                y += h[k] * hist[127u + i - k];
            }
            low[i] = static_cast<int16_t>(y);
        }
        benchmark::DoNotOptimize(low[5]);
    }
}

BENCHMARK(BM_ChainOn);
BENCHMARK(BM_ChainOff);
BENCHMARK(BM_FreqSplitApply);
BENCHMARK(BM_ScalarFir);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::PrintLoadAverage("before");
    vyra::bench::MedianRatios({
        {"BM_ChainOn", "BM_ChainOff", "output chain, ANS + EQ + AGC + VE on / all off (stereo 48 kHz, 8 ms period)"},
        {"BM_FreqSplitApply", "BM_ScalarFir", "speaker split 128 taps x 384 / plain scalar FIR of the taps"},
    })
        .Run();
    vyra::bench::PrintLoadAverage("after");
    audao::ChainDeInit();
    AudAoResetForTest();
    return 0;
}
