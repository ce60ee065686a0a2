// The console table of Google Benchmark, plus "ratio ours / baseline" lines computed from the
// runs of the same binary. Each finished run is remembered by its full benchmark name with its
// time per iteration or, for programs that count items, its time per item.
#ifndef VYRA_BENCH_RATIO_H
#define VYRA_BENCH_RATIO_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace vyra::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // kPerIteration: real time per iteration (in the run's time unit).
    // kPerItem: nanoseconds per item from the "items_per_second" counter; runs without it are
    // not remembered.
    enum class Measure { kPerIteration, kPerItem };

    explicit RatioReporter(OutputOptions options = OO_Defaults, Measure measure = Measure::kPerIteration)
        : ConsoleReporter(options), measure_(measure)
    {
    }
    explicit RatioReporter(Measure measure) : RatioReporter(OO_Defaults, measure) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) {
                continue;
            }
            if (measure_ == Measure::kPerIteration) {
                Remember(run.benchmark_name(), run.GetAdjustedRealTime());
                continue;
            }
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end() && it->second.value > 0) {
                Remember(run.benchmark_name(), 1e9 / it->second.value);
            }
        }
    }

    // On: of a run repeated (--benchmark_repetitions), the fastest is remembered, the figure least
    // disturbed by other work on a shared machine; off (the default): the last.
    void KeepFastest(bool on) { keepFastest_ = on; }

    // The remembered figure of one run, or 0 when there is none.
    double Time(const std::string &name) const
    {
        auto it = times_.find(name);
        return it == times_.end() ? 0.0 : it->second;
    }

    const std::map<std::string, double> &Times() const { return times_; }

    // Prints "ratio <ours> / <base> = r" (or "ratio <label> = r") when both ran; returns the
    // ratio, or 0 when it could not be computed.
    double PrintRatio(const std::string &ours, const std::string &base, const char *label = nullptr) const
    {
        double o = Time(ours);
        double b = Time(base);
        if (o <= 0 || b <= 0) {
            return 0.0;
        }
        if (label != nullptr) {
            std::printf("ratio %s = %.2f\n", label, o / b);
        } else {
            std::printf("ratio %s / %s = %.2f\n", ours.c_str(), base.c_str(), o / b);
        }
        return o / b;
    }

    // Pairs every run whose name contains ourTag with the run named alike but with the first of
    // baseTags that ran ("CreateDelete/vyra/128" with "CreateDelete/multimap/128") and hands each
    // pair and its ratio to fn, in name order.
    using PairFn = std::function<void(const std::string &ours, const std::string &base, double ratio)>;
    void ForEachTagPair(const std::string &ourTag, std::initializer_list<const char *> baseTags,
                        const PairFn &fn) const
    {
        for (const auto &[name, t] : times_) {
            size_t pos = name.find(ourTag);
            if (pos == std::string::npos) {
                continue;
            }
            for (const char *tag : baseTags) {
                std::string base = name.substr(0, pos) + tag + name.substr(pos + ourTag.size());
                auto it = times_.find(base);
                if (it != times_.end()) {
                    if (it->second > 0) {
                        fn(name, base, t / it->second);
                    }
                    break;
                }
            }
        }
    }

    // ForEachTagPair, printing "ratio <ours> / <base> = r" for each pair.
    void PrintTagRatios(const std::string &ourTag, std::initializer_list<const char *> baseTags) const
    {
        ForEachTagPair(ourTag, baseTags, [](const std::string &ours, const std::string &base, double ratio) {
            std::printf("ratio %s / %s = %.2f\n", ours.c_str(), base.c_str(), ratio);
        });
    }

private:
    void Remember(const std::string &name, double t)
    {
        auto it = times_.find(name);
        if (keepFastest_ && it != times_.end() && it->second <= t) {
            return;
        }
        times_[name] = t;
    }

    Measure measure_;
    bool keepFastest_ = false;
    std::map<std::string, double> times_;
};

// Prints "load average <when>: a b c" (1, 5 and 15 minutes), so that figures taken on a shared
// machine can be read against how busy it was.
inline void PrintLoadAverage(const char *when)
{
    double l[3] = {0, 0, 0};
    if (getloadavg(l, 3) == 3) {
        std::printf("load average %s: %.2f %.2f %.2f\n", when, l[0], l[1], l[2]);
    }
}

}  // namespace vyra::bench

#endif
