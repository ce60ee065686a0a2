// The output engine setting of one recompute (all 65 outputs enabled, 29 sub-pictures each,
// handed to an OS layer that takes them without work) against copying the same output image
// records once, in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "vio_debug.h"
#include "vio_internal.h"
#include "vio_logic_enable.h"
#include "vio_logic_state.h"
#include "vio_os_adapt.h"
#include "vio_seam.h"
#include "vyra_bench_ratio.h"

namespace {

// Answers 0 without touching the parameter block, so the timed call carries no OS cost.
int TakeVo(unsigned, tagOS_S_VO_PARAM *)
{
    return 0;
}

int32_t Quiet(const char *, uintptr_t, uintptr_t, uintptr_t, uintptr_t)
{
    return 0;
}

// Both hooks go in before VioLogicCtrlInit, so whatever the init sends through them already meets
// the stubs. Each filled image is also copied to its backup record, so current and backup start
// out equal.
void Prepare()
{
    VideoVioSeamOs().setVoConfig = TakeVo;
    VideoVioSeamLogic().named = Quiet;
    (void)VioLogicCtrlInit();
    for (uint32_t j = 0; j < VIO_E_OUT_ENG_INDEX_BUTT; ++j) {
        tagVIO_S_IMAGE_INFO &img = *VIO_LogicCtrlGetImage(VIO_LogicCtrlOutEngGetImgType(j));
        img.bEnable = 1u;
        img.Format = 57u;
        img.Width = 1920u;
        img.Height = 1080u;
        img.FrameRate = 60u;
        img.outCpuId = 0;
        img.SubPicNum = 29u;
        for (uint32_t k = 0; k < 29u; ++k) {
            tagVIO_S_SUB_IMG_INFO &s = img.subImg[k];
            s.imgType = k;
            s.oriImgType = VIO_E_IMAGE_TYPE_BUTT;
            // Pictures start 64 apart and are 320 wide, so neighbours overlap: picture 0 covers 0
            // to 319, picture 1 covers 64 to 383.
            s.X = 64u * k;
            s.W = 320u;
            s.H = 180u;
            s.layer = 3u;
        }
        *VIO_LogicCtrlGetBackupImage(img.ImgType) = img;
    }
}

// One iteration covers the whole output range and counts as one item, as in the memcpy benchmark,
// so the per-item ratio compares like with like.
void BM_SetOutEngineAll(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(VIO_LogicCtrlSetOutEngine(0u, VIO_E_OUT_ENG_INDEX_BUTT));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_SetOutEngineAll);

void BM_MemcpyOutputImages(benchmark::State &state)
{
    // Allocated outside the timed loop, so only the lookups and the copies are measured.
    std::vector<tagVIO_S_IMAGE_INFO> copy(VIO_E_OUT_ENG_INDEX_BUTT);
    for (auto _ : state) {
        for (uint32_t j = 0; j < VIO_E_OUT_ENG_INDEX_BUTT; ++j) {
            std::memcpy(&copy[j], VIO_LogicCtrlGetImage(VIO_LogicCtrlOutEngGetImgType(j)), sizeof copy[j]);
        }
        // Without this pair the compiler could drop the copies, since nothing reads them.
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_MemcpyOutputImages);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    VIO_InitialLogRecord();
    // Must precede the run: both benchmarks read the images filled here.
    Prepare();
    vyra::bench::RatioReporter reporter(vyra::bench::RatioReporter::Measure::kPerItem);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The two names must match the registered benchmark names.
    reporter.PrintRatio("BM_SetOutEngineAll", "BM_MemcpyOutputImages",
                        "VIO_LogicCtrlSetOutEngine(0, 65), 65 outputs x 29 pictures / memcpy of their image records");
    return 0;
}
