// One output frame of the port routing matrix in the output task's shape (180 inputs, 90
// outputs, about a tenth of the map set, unity and non-unity gains) with the vector kernels
// against the same matrix on the scalar rules, in the same run. The frame period is 8 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "acm_matrix.h"
#include "acm_matrix_mix.h"
#include "vyra_bench_median.h"

namespace {

// Builds a fully configured routing matrix and times handing over the inputs plus processing one
// frame. Each row makes its own Setup from the same fixed seed, so routes, gains and samples are
// identical and only the kernels differ. The output callbacks lend static buffers and drop the
// result, so no device or task is involved.
constexpr uint32_t kIn = 180;
constexpr uint32_t kOut = 90;
constexpr uint32_t N = ACM_MATRIX_FRAME_LEN;

int16_t g_out[kOut][N];
// The port id indexes g_out directly, so output ids must stay below kOut; Setup uses 0 to 89. The
// requested length is ignored, as each row holds one full frame.
int32_t GetBuf(uint32_t id, int16_t **buf, uint32_t)
{
    *buf = g_out[id];
    return 0;
}
int32_t Send(uint32_t, int16_t *, uint32_t) { return 0; }
void *Alloc(uint32_t size) { return std::malloc(size); }
void Free(void *p) { std::free(p); }
void Print(const char *, ...) {}

// Owns the matrix and its input data. The entries in fill point into frames, so frames must not be
// resized once they are set.
struct Setup {
    AcmMatrix *m = nullptr;
    std::vector<std::vector<int16_t>> frames;
    std::unique_ptr<AcmMatrixInData> fill = std::make_unique<AcmMatrixInData>();

    Setup()
    {
        // Registered ahead of AcmMatrix_Create, and only once per process although each run builds
        // a new Setup.
        static const bool reg = AcmMatrix_RegMemFunc(Alloc, Free, Print) == 0u;
        (void)reg;
        auto p = std::make_unique<AcmMatrixParam>();
        std::memset(p.get(), 0, sizeof(*p));
        p->enSampleRate = 5;
        p->ulFrameLen = N;
        p->inputNum = kIn;
        p->outputNum = kOut;
        std::mt19937 rng(5);
        for (uint32_t i = 0; i < kIn; ++i) {
            // Odd inputs get -3.5 and every third output -2.0, so the map mixes routes with unity
            // gain on both sides, on one side and on neither.
            p->inputs[i] = {i, 0, 1, 0, 0, 0, i % 2 == 0 ? 0.0f : -3.5f, nullptr, nullptr, {}};
        }
        for (uint32_t j = 0; j < kOut; ++j) {
            p->outputs[j] = {j, 1, 1, 0, 0, 0, j % 3 == 0 ? -2.0f : 0.0f, GetBuf, Send, {}};
        }
        (void)AcmMatrix_Create(&m, p.get());
        std::vector<AcmMatrixPortConfig> ic(kIn), oc(kOut);
        for (uint32_t i = 0; i < kIn; ++i) ic[i] = {0, i, 1, 0, 0, 0};
        for (uint32_t j = 0; j < kOut; ++j) oc[j] = {1, j, 1, 0, 0, 0};
        AcmMatrixPortConfigList l = {kIn, kOut, ic.data(), oc.data()};
        (void)AcmMatrix_Ctrl(m, ACM_MATRIX_CMD_SET_PORT_CONFIG, &l);
        std::vector<AcmMatrixOutPortMap> maps(kOut);
        for (uint32_t j = 0; j < kOut; ++j) {
            maps[j].outPortId = j;
            maps[j].pairNum = kIn;
            // Every input is listed for every output, set or not. About one in ten is set, so an
            // output mixes around 18 inputs.
            for (uint32_t i = 0; i < kIn; ++i) maps[j].pairs[i] = {i, rng() % 10 == 0 ? 1 : 0};
        }
        AcmMatrixMapTable t = {kOut, maps.data()};
        (void)AcmMatrix_Ctrl(m, ACM_MATRIX_CMD_SET_MAP, &t);
        frames.assign(kIn, std::vector<int16_t>(N));
        // The cast to int comes before the subtraction, which would wrap in unsigned arithmetic.
        // Samples span -20000 to 19999, so two loud inputs can already sum past the int16_t range.
        for (auto &f : frames) for (auto &s : f) s = static_cast<int16_t>(static_cast<int>(rng() % 40000) - 20000);
        std::memset(fill.get(), 0, sizeof(*fill));
        fill->entryNum = kIn;
        for (uint32_t i = 0; i < kIn; ++i) fill->entries[i] = {i, frames[i].data(), N, 0, nullptr, 0};
    }
    ~Setup() { AcmMatrix_Delete(m); }
};

void Run(benchmark::State &state, bool scalar)
{
    Setup s;
    // The switch takes no matrix, so it is not tied to this Setup. It is put back to the vector
    // kernels after the loop, so a scalar run does not affect the next one.
    AcmMatrixUseScalarKernels(scalar);
    for (auto _ : state) {
        (void)AcmMatrix_FillData(s.m, s.fill.get());
        benchmark::DoNotOptimize(AcmMatrix_Process(s.m));
    }
    AcmMatrixUseScalarKernels(false);
}

void BM_AcmMatrix_Process_Vector(benchmark::State &state) { Run(state, false); }
void BM_AcmMatrix_Process_Scalar(benchmark::State &state) { Run(state, true); }
BENCHMARK(BM_AcmMatrix_Process_Vector);
BENCHMARK(BM_AcmMatrix_Process_Scalar);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::PrintLoadAverage("before");
    // Vector time over scalar time: a value below 1 means the vector kernels are faster.
    vyra::bench::MedianRatios({{"BM_AcmMatrix_Process_Vector", "BM_AcmMatrix_Process_Scalar",
                                "AcmMatrix_Process 180x90: vector kernels / scalar rules"}})
        .Run();
    vyra::bench::PrintLoadAverage("after");
    return 0;
}
