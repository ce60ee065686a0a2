// Look-up cost of the string-keyed table (fixed 128 buckets, as the bus's task table)
// against std::unordered_map<std::string> holding the same keys, at 100, 1000 and 10000
// entries. The fixed bucket count makes chains grow with the entry count while the
// standard map rehashes; the printed ratio shows where that starts to cost.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "vos_hash.h"
#include "vyra_bench_ratio.h"

namespace {

constexpr uint32_t kBuckets = 128;

std::vector<std::string> MakeNames(size_t n)
{
    std::vector<std::string> names;
    names.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        names.push_back("task_" + std::to_string(i * 2654435761u % 1000003u));
    }
    return names;
}

// Probes are separate copies so neither side can win by comparing addresses.
std::vector<std::string> Probes(const std::vector<std::string> &names)
{
    std::vector<std::string> probes;
    for (size_t i = 0; i < 1024; ++i) {
        probes.push_back(std::string(names[(i * 7919) % names.size()]));
    }
    return probes;
}

void BM_VosStrHashFind(benchmark::State &state)
{
    auto names = MakeNames(static_cast<size_t>(state.range(0)));
    VosHashTable *table = VOS_StrHashCreate(kBuckets);
    for (size_t i = 0; i < names.size(); ++i) {
        VOS_StrHashInsert(table, names[i].c_str(), i);
    }
    auto probes = Probes(names);
    size_t i = 0;
    for (auto _ : state) {
        VosHashIterator it = VOS_StrHashFind(table, probes[i++ & 1023].c_str());
        benchmark::DoNotOptimize(VOS_HashIterValue(it));
    }
    VOS_HashDestory(table);
}

void BM_StdUnorderedMapFind(benchmark::State &state)
{
    auto names = MakeNames(static_cast<size_t>(state.range(0)));
    std::unordered_map<std::string, uintptr_t> map;
    for (size_t i = 0; i < names.size(); ++i) {
        map.emplace(names[i], i);
    }
    auto probes = Probes(names);
    size_t i = 0;
    for (auto _ : state) {
        auto it = map.find(probes[i++ & 1023]);
        benchmark::DoNotOptimize(it->second);
    }
}

BENCHMARK(BM_VosStrHashFind)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_StdUnorderedMapFind)->Arg(100)->Arg(1000)->Arg(10000);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The table's time per look-up over the baseline's, for each entry count.
    const std::string ours = "BM_VosStrHashFind/";
    reporter.ForEachTagPair(ours, {"BM_StdUnorderedMapFind/"}, [&ours](const std::string &name, const std::string &,
                                                                       double ratio) {
        std::printf("ratio VOS_StrHashFind / std::unordered_map find, %s entries, %u buckets: %.2f\n",
                    name.substr(name.find(ours) + ours.size()).c_str(), kBuckets, ratio);
    });
    benchmark::Shutdown();
    return 0;
}
