// Ratios against a baseline as medians of several whole runs of the same program: on a shared
// machine one run can land in a busy moment for one side only, so every benchmark runs once per
// round, both sides of a ratio in the same round, and the median over the rounds is printed.
#ifndef VYRA_BENCH_MEDIAN_H
#define VYRA_BENCH_MEDIAN_H

#include "vyra_bench_ratio.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace vyra::bench {

class MedianRatios {
public:
    struct Pair {
        std::string ours;
        std::string base;
        std::string label;
    };

    // rounds: VYRA_BENCH_ROUNDS from the environment when set, else the given default.
    MedianRatios(std::vector<Pair> pairs, int rounds = 5) : pairs_(std::move(pairs)), rounds_(rounds)
    {
        if (const char *env = std::getenv("VYRA_BENCH_ROUNDS")) {
            rounds_ = std::max(1, std::atoi(env));
        }
    }

    // Runs every selected benchmark once per round and prints "median ratio <label> = r
    // (rounds: a b c ...)" for each pair that ran in every round.
    void Run(RatioReporter::Measure measure = RatioReporter::Measure::kPerIteration)
    {
        std::vector<std::vector<double>> seen(pairs_.size());
        for (int round = 0; round < rounds_; ++round) {
            RatioReporter reporter(measure);
            benchmark::RunSpecifiedBenchmarks(&reporter);
            for (size_t i = 0; i < pairs_.size(); ++i) {
                double r = reporter.PrintRatio(pairs_[i].ours, pairs_[i].base, pairs_[i].label.c_str());
                if (r > 0) {
                    seen[i].push_back(r);
                }
            }
        }
        for (size_t i = 0; i < pairs_.size(); ++i) {
            std::vector<double> v = seen[i];
            if (v.empty()) {
                continue;
            }
            std::sort(v.begin(), v.end());
            double median = v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
            std::printf("median ratio %s = %.2f (rounds:", pairs_[i].label.c_str(), median);
            for (double r : seen[i]) {
                std::printf(" %.2f", r);
            }
            std::printf(")\n");
        }
    }

private:
    std::vector<Pair> pairs_;
    int rounds_;
};

}  // namespace vyra::bench

#endif
