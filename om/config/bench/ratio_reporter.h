// Prints each BM_Service_X's time per item over BM_Base_X's, measured in the same run.
#ifndef CONFIG_BENCH_RATIO_REPORTER_H
#define CONFIG_BENCH_RATIO_REPORTER_H

#include <benchmark/benchmark.h>

#include "vyra_bench_ratio.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

// Time per item of each run, remembered by the shared reporter.
class RatioReporter : public vyra::bench::RatioReporter {
public:
    RatioReporter() : vyra::bench::RatioReporter(Measure::kPerItem) {}

    // Each "BM_Service_<Work>" against "BM_Base_<Work>" (arguments after '/' ignored).
    void PrintRatios() const
    {
        std::map<std::string, double> perItemNs;
        for (const auto &kv : Times()) {
            perItemNs[kv.first.substr(0, kv.first.find('/'))] = kv.second;
        }
        std::printf("\nratio = time per item of the service / time per item of the baseline\n");
        const char *prefix = "BM_Service_";
        for (const auto &kv : perItemNs) {
            if (kv.first.rfind(prefix, 0) != 0) {
                continue;
            }
            auto base = perItemNs.find("BM_Base_" + kv.first.substr(std::strlen(prefix)));
            if (base != perItemNs.end() && base->second > 0) {
                std::printf("%-40s %8.2f\n", kv.first.c_str(), kv.second / base->second);
            }
        }
    }
};

#endif
