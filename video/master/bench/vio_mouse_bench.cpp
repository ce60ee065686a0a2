// One pointer update with its coordinate pass (a 32x32 cursor over a shared screen shown on one
// display, the rectangle handed to a render layer that takes it without work) against the bare
// floating-point placement maths of the same rectangle, in the same run. Pointer updates come at
// up to 60 per second per stream.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "vio_dec_report.h"
#include "vio_debug.h"
#include "vio_internal.h"
#include "vio_logic_state.h"
#include "vio_mouse.h"
#include "vio_os_adapt.h"
#include "vio_seam.h"
#include "vyra_bench_ratio.h"

namespace {

constexpr uint32_t kStm = 3u;

int TakeRect(uint32_t, const OsvMouseSfRect *)
{
    return 0;
}

int32_t Quiet(const char *, uintptr_t, uintptr_t, uintptr_t, uintptr_t)
{
    return 0;
}

std::vector<uint8_t> g_record;

void Prepare()
{
    VideoVioSeamOs().setMouseSfRect = TakeRect;
    VideoVioSeamLogic().named = Quiet;
    (void)VioLogicCtrlInit();
    tagVIO_S_DEC_SLOT &slot = g_stVioState.dec[0];
    slot.bUsed = 1u;
    slot.DecStmNo = kStm;
    VIO_LogicCtrlSetDecReportStatusByStmNo(kStm);
    tagVIO_S_MOUSE_STATE *m = VioGetMouseInfo();
    m->ImgNum = 1u;
    m->ScreenWidth = 1920u;
    m->ScreenHeight = 1080u;
    m->display[0].Enable = 1u;
    m->display[0].ImgRect[0] = 1280;
    m->display[0].ImgRect[1] = 720;
    g_record.assign(28u + 128u * 32u, 0x5a);
    const uint32_t cursor = 253u;
    std::memcpy(g_record.data(), &cursor, sizeof cursor);
    const uint16_t words[] = {400u, 300u, 3u, 3u, 32u, 32u, 32u, 128u};
    std::memcpy(g_record.data() + 12, words, sizeof words);
}

void BM_UpdateMouseInfo(benchmark::State &state)
{
    int16_t x = 0;
    for (auto _ : state) {
        // A moving pointer: every update a new rectangle, never suppressed as a repeat.
        x = static_cast<int16_t>((x + 2) % 1900);
        std::memcpy(g_record.data() + 12, &x, sizeof x);
        benchmark::DoNotOptimize(VIO_LogicCtrlUpdateMouseInfo(kStm, g_record.data(), g_record.size()));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_UpdateMouseInfo);

void BM_PlacementMaths(benchmark::State &state)
{
    int32_t x = 0;
    for (auto _ : state) {
        x = (x + 2) % 1900;
        const double qx = x * 1280.0 / 1920.0;
        const double qy = 300 * 720.0 / 1080.0;
        const double sx = 32.0 * 3 / 32.0;
        const double sy = 32.0 * 3 / 32.0;
        int32_t r[4];
        r[0] = static_cast<int32_t>(std::trunc(std::trunc(qx) - sx));
        r[1] = static_cast<int32_t>(std::trunc(qy - sy));
        r[2] = static_cast<int32_t>(std::trunc(qx - 1280.0 * 3 / 1920.0));
        r[3] = static_cast<int32_t>(std::trunc(qy - 720.0 * 3 / 1080.0));
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PlacementMaths);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    VIO_InitialLogRecord();
    Prepare();
    vyra::bench::RatioReporter reporter(vyra::bench::RatioReporter::Measure::kPerItem);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_UpdateMouseInfo", "BM_PlacementMaths",
                        "VIO_LogicCtrlUpdateMouseInfo with its coordinate pass / the bare placement maths");
    return 0;
}
