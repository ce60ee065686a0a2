// Records through the log store and through a custom log, each against fprintf of the same
// line in the same run.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "plog_test_env.h"

using namespace plogtest;

namespace {

// CreateLog fills this in during Setup and BM_Custom_Custom reads it to build its record, so Setup
// has to run before the benchmarks.
uint16_t g_customId = 0;

void Setup()
{
    ResetService();
    PlogSetPrintLevel(0);
    (void)ModuleListInit();
    (void)CreateLogServerInit();
    uint8_t id = 0;
    (void)RegModuleName("bench", 5, &id);
    // These are the highest values a configuration file may give: 1048576 bytes of cache, 10485760
    // bytes per file, 9 files. At 512 bytes a slot, a ring holds 1048576 / 512 = 2048 records,
    // well above the 128 stored between flushes.
    PlogConfig cfg = MakeConfig(1048576, 10485760, 9);
    MakeTypeDirs(cfg);
    (void)VQSP_LOG_Config(&cfg);
    (void)LogBaseInit(1);
    CreateLogConfig entry;
    memset(&entry, 0, sizeof(entry));
    entry.maxSize = 512;
    entry.fileNum = 3;
    entry.fileSize = 10485760;
    strcpy(entry.name, "Bench.log");
    (void)CreateLog(&entry, &g_customId);
}

void BM_Base_Store(benchmark::State &state)
{
    plogbench::BaselineFprintf(state, AppDir() + "/baseline.dat", 128);
}

void BM_Store_Store(benchmark::State &state)
{
    PLogInfo rec = MakeRecord(3, std::string(128, 's'));
    uint64_t n = 0;
    for (auto _ : state) {
        (void)RecordLog(&rec);
        // The flush is timed too, its cost spread over 128 records. With 300 iterations it runs at
        // 128 and 256, and the call after the loop handles the last 44 outside the timing.
        if (++n % 128 == 0) {
            (void)VQSP_LOG_Flush();
        }
    }
    (void)VQSP_LOG_Flush();
    state.SetItemsProcessed(state.iterations());
}

void BM_Base_Custom(benchmark::State &state)
{
    plogbench::BaselineFprintf(state, AppDir() + "/baseline2.dat", 512);
}

void BM_Custom_Custom(benchmark::State &state)
{
    // Built once before the loop, so that its construction is not timed.
    PLogInfo rec = MakeRecord(g_customId, std::string(128, 'c'));
    uint64_t n = 0;
    for (auto _ : state) {
        (void)OutPutLog(&rec);
        if (++n % 512 == 0) {
            (void)SaveToFileById(0);
        }
    }
    (void)SaveToFileById(0);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Base_Store);
BENCHMARK(BM_Store_Store);
BENCHMARK(BM_Base_Custom);
BENCHMARK(BM_Custom_Custom);

}  // namespace

int main(int argc, char **argv)
{
    Setup();
    benchmark::Initialize(&argc, argv);
    plogbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    return 0;
}
