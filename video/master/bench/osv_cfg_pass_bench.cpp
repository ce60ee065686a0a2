// One configuration pass of the OS video layer with all 58 outputs and their sub-pictures changed
// (25 on output 0, 40 on the others, fed by 40 inputs), against the same setter calls followed by
// a pass that finds nothing changed, in the same run. The graph library is the tests' stand-in,
// which records its calls: the figure is the layer's own work.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "osv_fake_vlink_access.h"
#include "osv_node_table.h"
#include "osv_port_cfg_internal.h"
#include "osv_port_config.h"
#include "osv_util.h"
#include "vyra_bench_ratio.h"
#include "vyra_video_os_config.h"

namespace {

using Fake = osv_test::FakeVlink;

constexpr unsigned kInputs[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 26, 27, 28, 29,
                                30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49};

void SetInputs()
{
    for (unsigned port : kInputs) {
        tagOS_S_VI_PARAM vi;
        std::memset(&vi, 0, sizeof vi);
        vi.ulViPort = port;
        vi.bEnable = 1;
        vi.ulImgNo = 300 + port;
        vi.stFormat.stPixel.ulWidth = 1920;
        vi.stFormat.stPixel.ulHeight = 1080;
        vi.stFormat.stPixel.ulFrameRate = 30;
        (void)OSV_SetViConfig(port, &vi);
    }
}

// The outputs in one of two shapes: every sub-picture's colour space and every encoder's magic
// number differ between them.
std::vector<tagOS_S_VO_PARAM> Outputs(uint32_t shape)
{
    std::vector<tagOS_S_VO_PARAM> all(OS_VO_PORT_NUM);
    for (unsigned port = 0; port < OS_VO_PORT_NUM; ++port) {
        tagOS_S_VO_PARAM &vo = all[port];
        std::memset(&vo, 0, sizeof vo);
        vo.ulVoPort = port;
        vo.bEnable = 1;
        vo.ulImgNo = 700 + port;
        vo.ulMagicNum = 10 + shape;
        vo.ulWidth = 1920;
        vo.ulHeight = 1080;
        vo.ulFrameRate = 30;
        vo.ulSubPicNum = port == 0u ? OS_VO0_MAX_SUB_IMG_NUM : OS_MAX_SUB_IMG_NUM;
        for (unsigned k = 0; k < vo.ulSubPicNum; ++k) {
            tagOS_S_SUB_IMG &sub = vo.astSubImg[k];
            sub.ulViPort = kInputs[k];
            sub.ulSrcImg = 300 + kInputs[k];
            sub.surfaceId = 1000u + k;
            sub.enColorSpace = shape;
            sub.stDstRect = {static_cast<int32_t>(k), 0, static_cast<int32_t>(k) + 480, 270};
        }
    }
    return all;
}

void SetOutputs(std::vector<tagOS_S_VO_PARAM> &outputs)
{
    for (tagOS_S_VO_PARAM &vo : outputs) {
        (void)OSV_SetVoConfig(vo.ulVoPort, &vo);
    }
}

void Fresh()
{
    Fake::Reset();
    OsvInitNodeTable();
    PortConfig::Instance().Reset();
    OsvSetInitStatus(true);
    SetInputs();
}

void BM_PassAllChanged(benchmark::State &state)
{
    Fresh();
    std::vector<tagOS_S_VO_PARAM> shapes[2] = {Outputs(0), Outputs(1)};
    SetOutputs(shapes[0]);
    (void)OS_EnableViVoConfig();
    uint32_t next = 1;
    for (auto _ : state) {
        SetOutputs(shapes[next]);
        benchmark::DoNotOptimize(OS_EnableViVoConfig());
        next ^= 1u;
        state.PauseTiming();
        Fake::Reset(); // the stand-in's call log would grow without bound
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PassAllChanged)->Unit(benchmark::kMillisecond);

void BM_PassNothingChanged(benchmark::State &state)
{
    Fresh();
    std::vector<tagOS_S_VO_PARAM> shape = Outputs(0);
    SetOutputs(shape);
    (void)OS_EnableViVoConfig();
    for (auto _ : state) {
        SetOutputs(shape);
        benchmark::DoNotOptimize(OS_EnableViVoConfig());
        state.PauseTiming();
        Fake::Reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PassNothingChanged)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (Fake::Handle() == nullptr) {
        return 1;
    }
    OSV_InitialLogRecord();
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_PassAllChanged", "BM_PassNothingChanged",
                        "pass with 58 outputs x 40 sub-pictures changed / same setters, nothing changed");
    return 0;
}
