// Prints each BM_Service_X's time per item over BM_Base_X's, measured in the same run.
#ifndef CONFIG_BENCH_RATIO_REPORTER_H
#define CONFIG_BENCH_RATIO_REPORTER_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto &r : runs) {
            auto it = r.counters.find("items_per_second");
            if (it != r.counters.end() && it->second.value > 0) {
                std::string name = r.benchmark_name();
                perItemNs_[name.substr(0, name.find('/'))] = 1e9 / it->second.value;
            }
        }
    }
    void PrintRatios() const
    {
        std::printf("\nratio = time per item of the service / time per item of the baseline\n");
        const char *prefix = "BM_Service_";
        for (const auto &kv : perItemNs_) {
            if (kv.first.rfind(prefix, 0) != 0) {
                continue;
            }
            auto base = perItemNs_.find("BM_Base_" + kv.first.substr(std::strlen(prefix)));
            if (base != perItemNs_.end() && base->second > 0) {
                std::printf("%-40s %8.2f\n", kv.first.c_str(), kv.second / base->second);
            }
        }
    }

private:
    std::map<std::string, double> perItemNs_;
};

#endif
