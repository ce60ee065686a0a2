// Prints every "BM_<Kind>_<Work>" figure against "BM_Base_<Work>" of the same run.
#ifndef PLOG_BENCH_RATIO_H
#define PLOG_BENCH_RATIO_H

#include <benchmark/benchmark.h>

#include "vyra_bench_ratio.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace plogbench {

// Time per record of each run, remembered by the shared reporter.
class RatioReporter : public vyra::bench::RatioReporter {
public:
    RatioReporter() : vyra::bench::RatioReporter(Measure::kPerItem) {}

    // Each "BM_<Kind>_<Work>" against "BM_Base_<Work>".
    void PrintRatios() const
    {
        std::printf("\nratio = time per record of the log service path / time per record of fprintf\n");
        for (const auto &kv : Times()) {
            const std::string &name = kv.first;
            if (name.rfind("BM_Base_", 0) == 0) {
                continue;
            }
            size_t cut = name.find('_', 3);
            if (cut == std::string::npos) {
                continue;
            }
            double base = Time("BM_Base_" + name.substr(cut + 1));
            if (base > 0) {
                std::printf("%-40s %8.2f  (%.0f records/s, throughput %.2fx of fprintf)\n", name.c_str(),
                            kv.second / base, 1e9 / kv.second, base / kv.second);
            }
        }
    }
};

// The baseline: the same line, formatted with the same time conversion, written by fprintf.
inline void BaselineFprintf(benchmark::State &state, const std::string &path, uint32_t flushEvery)
{
    FILE *fp = std::fopen(path.c_str(), "w");
    const std::string text(128, 'b');
    uint64_t n = 0;
    for (auto _ : state) {
        time_t t = 1765791005;
        struct tm tmv;
        localtime_r(&t, &tmv);
        char date[32];
        std::strftime(date, sizeof(date), "%Y-%m-%d %H:%M:%S", &tmv);
        std::fprintf(fp, "[%s.%03u][%s][%s][%s][%u:%u][%s:%u][%s]%s", date, 123u, "info", "Debug", "bench", 4120u,
                     4388u, "bench.c", 42u, text.c_str(), "\n");
        if (++n % flushEvery == 0) {
            std::fflush(fp);
            if (std::ftell(fp) > 64L * 1024 * 1024) {
                std::rewind(fp);
            }
        }
    }
    std::fclose(fp);
    state.SetItemsProcessed(state.iterations());
}

}  // namespace plogbench

#endif
