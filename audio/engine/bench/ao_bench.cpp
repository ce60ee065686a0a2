// The output task's costs against references measured in the same run: one output period (180
// inputs into 90 outputs, the processing chain off, 10 decode sites routed to 6 outputs) against
// the bare matrix doing the same fill and mix; the matrix's fill and mix of 10 inputs into 6
// outputs against a hand-written saturating mix of the same buffers; and a device read at
// 48 kHz (a copy) and at 44.1 kHz (ring and resampler) against the bare resampler on the same
// frames. The output period is 8 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "acm_matrix.h"
#include "acm_queue.h"
#include "acm_resample.h"
#include "aud_msg_ids.h"
#include "auds_aotask.h"
#include "auds_queue.h"
#include "vyra_audio_common.h"
#include "vyra_bench_median.h"

namespace {

// Times the output task, a bare matrix, a hand-written mix and the resampler on prepared noise.
// EngineReady sets up the process-wide queues, task state and routes once, and the other
// benchmarks lean on it, even the bare ones, for the registered memory functions. Audio reaches
// the engine through queue nodes: a helper takes a node, fills it and posts it, and the following
// engine call is timed together with that posting. The bare matrix instead gets pointers straight
// into the cached frames. Main resets the task state after the last benchmark.
constexpr uint32_t N = AUDAO_FRAME_LEN;
constexpr uint32_t kSites = 10u;
constexpr uint32_t kOuts = 6u;

std::vector<int16_t> Noise(uint32_t seed, uint32_t n)
{
    std::mt19937 rng(seed);
    std::vector<int16_t> v(n);
    for (int16_t &s : v) {
        // The remainder is cast to int before the subtraction, which would wrap in unsigned
        // arithmetic. Values span -20000 to 19999, so a sum of ten can pass the 16-bit range and
        // the mixes do have to saturate.
        s = static_cast<int16_t>(static_cast<int>(rng() % 40000u) - 20000);
    }
    return v;
}

// Built on the first call and kept until the process ends, so pointers into it stay valid. Each
// site has 2 * N samples, the left channel in the first N and the right in the second, from its
// own seed.
const std::vector<std::vector<int16_t>> &Frames()
{
    static const std::vector<std::vector<int16_t>> f = [] {
        std::vector<std::vector<int16_t>> v;
        for (uint32_t s = 0; s < kSites; ++s) {
            v.push_back(Noise(s + 1u, 2u * N));
        }
        return v;
    }();
    return f;
}

// The engine's task state with its matrix, 10 sites routed to 6 outputs.
bool EngineReady()
{
    // The result is cached, so a failed setup is not tried again and later benchmarks see the same
    // false. The queues come first, then the reset and init of the task, then the routes.
    static const bool ready = [] {
        if (AudsInitSysQue() != 0u) {
            return false;
        }
        AudAoResetForTest();
        if (AudAoInit() != 0u) {
            return false;
        }
        for (uint32_t o = 0; o < kOuts; ++o) {
            for (uint32_t s = 0; s < kSites; ++s) {
                // Even outputs take the left input of each site and odd outputs the right. For o =
                // 3 and s = 2 the input is AUD_INPUT_E_DEC01_L + 4 + 1. One input goes in per
                // call, 60 calls in all.
                const uint32_t in = AUD_INPUT_E_DEC01_L + 2u * s + (o % 2u);
                if (AudAoSetDecOutMap(o, &in, 1u, 1u) != 0u) {
                    return false;
                }
            }
        }
        return true;
    }();
    return ready;
}

// Gives each site's queue one stereo frame for the coming period. The queue ids of the sites have
// to be consecutive, as the site index is added to the first.
void PostSiteFrames()
{
    AcmQueMgr *mgr = AudGetSysQueMgr();
    for (uint32_t s = 0; s < kSites; ++s) {
        uint32_t err = 0;
        AcmQueNode *node = AcmQueGet(mgr, Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
        // With no free node the site posts nothing in this round and the others still do.
        if (node == nullptr) {
            continue;
        }
        std::memcpy(AcmQueNodePayload(node), Frames()[s].data(), 2u * N * sizeof(int16_t));
        node->channels = 2u;
        // samples counts one channel, while the payload copied above holds 2 * N values.
        node->samples = N;
        // A node that could not be posted still belongs to this function and goes back to the
        // pool, which would otherwise shrink by one node per failure.
        if (AcmQuePost(mgr, node, Q_DEC_OUT01_AO_MATRIX_F + s) != ACM_QUE_OK) {
            (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
        }
    }
}

void BM_AoPeriod(benchmark::State &state)
{
    if (!EngineReady()) {
        state.SkipWithError("engine not ready");
        return;
    }
    AudSerMsg msg = {};
    msg.uwMsgID = AUD_MSG_AO_READ;
    for (auto _ : state) {
        // Posting sits inside the timed loop, so ten node requests and frame copies count towards
        // the period, as AcmMatrix_FillData counts in the bare run.
        PostSiteFrames();
        AudProAoData(&msg);
    }
}

// A bare matrix of the same shape: 180 inputs, 90 outputs, the same routes and the same frames.
int16_t g_out[AUDAO_OUT_PORT_NUM][AUDAO_PORT_BUF_SAMPLES];
// Hands the matrix a fixed row of g_out for each output id, so an id must stay below
// AUDAO_OUT_PORT_NUM.
int32_t GetBuf(uint32_t id, int16_t **buf, uint32_t)
{
    *buf = g_out[id];
    return 0;
}
// Drops the mixed output, which keeps delivery out of the measured time.
int32_t Send(uint32_t, int16_t *, uint32_t)
{
    return 0;
}

// The constructor creates the matrix, configures its ports, sends the routes and prepares the fill
// list, in that order; the benchmarks then only fill and process. It serves two shapes, the
// engine's full port count and 10 x 6.
struct BareMatrix {
    // Owned here and deleted in the destructor. The unique_ptr beside it makes the struct
    // non-copyable, so no copy can delete the matrix a second time.
    AcmMatrix *m = nullptr;
    std::unique_ptr<AcmMatrixInData> fill = std::make_unique<AcmMatrixInData>();
    explicit BareMatrix(uint32_t inputs, uint32_t outputs)
    {
        (void)EngineReady();  // the memory functions are registered there
        auto p = std::make_unique<AcmMatrixParam>();
        std::memset(p.get(), 0, sizeof(*p));
        p->enSampleRate = 5;
        p->ulFrameLen = N;
        p->inputNum = inputs;
        p->outputNum = outputs;
        for (uint32_t i = 0; i < inputs; ++i) {
            p->inputs[i] = {i, 0, 1, 0, 0, 0, 0.0f, nullptr, nullptr, {}};
        }
        for (uint32_t j = 0; j < outputs; ++j) {
            p->outputs[j] = {j, 1, 1, 0, 0, 0, 0.0f, GetBuf, Send, {}};
        }
        (void)AcmMatrix_Create(&m, p.get());
        std::vector<AcmMatrixPortConfig> ic(inputs), oc(outputs);
        for (uint32_t i = 0; i < inputs; ++i) ic[i] = {0, i, 1, 0, 0, 0};
        for (uint32_t j = 0; j < outputs; ++j) oc[j] = {1, j, 1, 0, 0, 0};
        AcmMatrixPortConfigList l = {inputs, outputs, ic.data(), oc.data()};
        (void)AcmMatrix_Ctrl(m, ACM_MATRIX_CMD_SET_PORT_CONFIG, &l);
        std::vector<AcmMatrixOutPortMap> maps(kOuts);
        // base 0 doubles as the mark of the small shape, where inputs are numbered by site. In the
        // full shape the sites start at AUD_INPUT_E_DEC01_L, as in the engine's routes.
        const uint32_t base = inputs > AUD_INPUT_E_DEC01_L ? static_cast<uint32_t>(AUD_INPUT_E_DEC01_L) : 0u;
        for (uint32_t o = 0; o < kOuts; ++o) {
            maps[o].outPortId = o;
            maps[o].pairNum = kSites;
            for (uint32_t s = 0; s < kSites; ++s) {
                // Full shape: output 1 and site 4 give base + 9, the site's right input. Small
                // shape: each output mixes the same inputs 0 to 9.
                maps[o].pairs[s] = {base + (base != 0u ? 2u * s + (o % 2u) : s), 1};
            }
        }
        AcmMatrixMapTable t = {kOuts, maps.data()};
        (void)AcmMatrix_Ctrl(m, ACM_MATRIX_CMD_SET_MAP, &t);
        std::memset(fill.get(), 0, sizeof(*fill));
        for (uint32_t s = 0; s < kSites; ++s) {
            const int16_t *f = Frames()[s].data();
            if (base != 0u) {
                // Two entries per site here, 20 in all, against 10 left-only entries in the small
                // shape. The entry takes a non-const pointer, but the samples are shared with the
                // other benchmarks and have to stay unchanged.
                fill->entries[fill->entryNum++] = {base + 2u * s, const_cast<int16_t *>(f), N, 0, nullptr, 0};
                fill->entries[fill->entryNum++] = {base + 2u * s + 1u, const_cast<int16_t *>(f + N), N, 0, nullptr, 0};
            } else {
                fill->entries[fill->entryNum++] = {s, const_cast<int16_t *>(f), N, 0, nullptr, 0};
            }
        }
    }
    ~BareMatrix() { AcmMatrix_Delete(m); }
};

void BM_MatrixAlone(benchmark::State &state)
{
    BareMatrix b(AUDAO_IN_PORT_NUM, AUDAO_OUT_PORT_NUM);
    for (auto _ : state) {
        (void)AcmMatrix_FillData(b.m, b.fill.get());
        benchmark::DoNotOptimize(AcmMatrix_Process(b.m));
    }
}

void BM_Matrix10x6(benchmark::State &state)
{
    BareMatrix b(kSites, kOuts);
    for (auto _ : state) {
        (void)AcmMatrix_FillData(b.m, b.fill.get());
        benchmark::DoNotOptimize(AcmMatrix_Process(b.m));
    }
}

void BM_HandMix10x6(benchmark::State &state)
{
    static int16_t out[kOuts][N];
    for (auto _ : state) {
        for (uint32_t o = 0; o < kOuts; ++o) {
            for (uint32_t n = 0; n < N; ++n) {
                int32_t acc = 0;
                for (uint32_t s = 0; s < kSites; ++s) {
                    acc += Frames()[s][n];
                    // Clamped after each addition, so the order of the sites matters: 19000 +
                    // 19000 - 10000 gives 32767 - 10000 = 22767, not 28000.
                    acc = acc > 32767 ? 32767 : (acc < -32768 ? -32768 : acc);
                }
                out[o][n] = static_cast<int16_t>(acc);
            }
        }
        benchmark::DoNotOptimize(out);
    }
}

// Device reads: one frame placed in the port's queue, then read.
void PlaceFrame(uint32_t queue)
{
    // Posts one mono frame, the left channel of site 0. If no node is free the queue simply gets
    // nothing, and a node refused by the queue is returned.
    AcmQueMgr *mgr = AudGetSysQueMgr();
    uint32_t err = 0;
    AcmQueNode *node = AcmQueGet(mgr, Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return;
    }
    std::memcpy(AcmQueNodePayload(node), Frames()[0].data(), N * sizeof(int16_t));
    node->channels = 1u;
    node->user1 = 5u;
    node->user2 = 2u;
    node->samples = N;
    if (AcmQuePost(mgr, node, queue) != ACM_QUE_OK) {
        (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
    }
}

void BM_FillOutput48k(benchmark::State &state)
{
    if (!EngineReady()) {
        state.SkipWithError("engine not ready");
        return;
    }
    std::vector<int16_t> buf(N);
    for (auto _ : state) {
        PlaceFrame(Q_AO_OUT_MAINOUT_L_F);
        // The size is in bytes, two per sample. One frame goes in and one frame's worth is read
        // per iteration, so input and demand balance.
        AoGetDataRequest req = {buf.data(), N * 2u, 0u, 5u, 0u, 0u};
        benchmark::DoNotOptimize(AudFillOutput(AUD_OUTPUT_E_MAINOUT_L, &req, 1u));
    }
}

// Five 8 ms frames make four 10 ms reads of 441 samples.
void BM_FillOutput44k(benchmark::State &state)
{
    if (!EngineReady()) {
        state.SkipWithError("engine not ready");
        return;
    }
    std::vector<int16_t> buf(441u);
    for (auto _ : state) {
        // Five frames of 384 are 1920 samples at 48 kHz, which become 1920 * 441 / 480 = 1764
        // samples at 44.1 kHz, exactly four reads of 441. The balance keeps the ring from filling
        // or draining over the iterations.
        for (int f = 0; f < 5; ++f) {
            PlaceFrame(Q_AO_OUT_MAINOUT_R_F);
        }
        for (int r = 0; r < 4; ++r) {
            AoGetDataRequest req = {buf.data(), 441u * 2u, 0u, 4u, 0u, 0u};
            benchmark::DoNotOptimize(AudFillOutput(AUD_OUTPUT_E_MAINOUT_R, &req, 1u));
        }
    }
}

void BareSrc(benchmark::State &state, uint32_t calls, uint32_t samples)
{
    (void)EngineReady();  // the resampler's memory functions are registered there
    AcmSrc *src = AcmSrc_Create(1u, 5u, 4u, 10u, 2u);
    if (src == nullptr) {
        state.SkipWithError("no resampler");
        return;
    }
    // 480 samples cover the larger of the two callers' sizes; the other reads only the first N.
    const std::vector<int16_t> in = Noise(9u, 480u);
    for (auto _ : state) {
        for (uint32_t c = 0; c < calls; ++c) {
            void *out = nullptr;
            uint32_t n = 0;
            benchmark::DoNotOptimize(AcmSrc_Process(src, in.data(), samples, 1u, 5u, &out, &n, 4u));
        }
    }
    AcmSrc_Delete(src);
}

void BM_BareSrcOneFrame(benchmark::State &state)
{
    BareSrc(state, 1u, N);
}
void BM_BareSrcFourReads(benchmark::State &state)
{
    // 4 x 480 is the same 1920 input samples that BM_FillOutput44k places per iteration.
    BareSrc(state, 4u, 480u);
}

BENCHMARK(BM_AoPeriod);
BENCHMARK(BM_MatrixAlone);
BENCHMARK(BM_Matrix10x6);
BENCHMARK(BM_HandMix10x6);
BENCHMARK(BM_FillOutput48k);
BENCHMARK(BM_FillOutput44k);
BENCHMARK(BM_BareSrcOneFrame);
BENCHMARK(BM_BareSrcFourReads);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::PrintLoadAverage("before");
    vyra::bench::MedianRatios({
        {"BM_AoPeriod", "BM_MatrixAlone", "output period (180 -> 90, chain off) / the matrix alone"},
        {"BM_Matrix10x6", "BM_HandMix10x6", "matrix fill + mix 10 x 6 / hand-written saturating mix"},
        {"BM_FillOutput48k", "BM_BareSrcOneFrame", "device read at 48 kHz / bare resampler on the frame"},
        {"BM_FillOutput44k", "BM_BareSrcFourReads", "4 device reads at 44.1 kHz / bare resampler, 4 x 480"},
    })
        .Run();
    vyra::bench::PrintLoadAverage("after");
    AudAoResetForTest();  // the driver thread is joined before the process ends
    return 0;
}
