// The instance registry's life of an instance (create, reference, lock, release twice) against
// the same through a std::unordered_map under a mutex.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "vyra_bench_ratio.h"
#include "vyra_rtp_com.h"

namespace {

// Times one full life of a registry instance: created, referenced once more, locked and unlocked,
// then released twice. The baseline repeats these steps with an unordered_map of Entry, each
// holding a count and a pointer to the owner's mutex, behind a single table mutex. main prints the
// ratio of the two.
struct Entry {
    uint32_t refCount;
    std::mutex *lock;
};

void BM_RegistryLife(benchmark::State &state)
{
    static OsMutex owner;
    (void)OsMutexInitRecursive(&owner);
    (void)RtpInit();
    for (auto _ : state) {
        uint32_t id = 0;
        (void)RtpCreateInstance(nullptr, &owner, RTP_COM_TYPE_RTP, RTP_COM_DIR_SEND, &id, 0, 0);
        (void)RtpComRefInstance(id);
        RtpComInstance *slot = RtpComLock(id);
        benchmark::DoNotOptimize(slot);
        RtpComUnlock(slot);
        // The release call takes the id by address, so the second one gets its own copy and does
        // not depend on what the first leaves in id.
        uint32_t second = id;
        RtpDestoryInstance(&id);
        RtpDestoryInstance(&second);
    }
}
BENCHMARK(BM_RegistryLife);

void BM_BaselineMapLife(benchmark::State &state)
{
    std::mutex tableLock;
    std::mutex owner;
    std::unordered_map<uint32_t, Entry> table;
    uint32_t next = 1;
    for (auto _ : state) {
        uint32_t id = 0;
        {
            std::lock_guard<std::mutex> g(tableLock);
            id = next++;
            table.emplace(id, Entry{1, &owner});
        }
        {
            std::lock_guard<std::mutex> g(tableLock);
            table[id].refCount += 1;
        }
        std::mutex *lock = nullptr;
        {
            std::lock_guard<std::mutex> g(tableLock);
            // Only the lookup runs under the table mutex; the owner's lock is taken after that is
            // released, so the two are not held together.
            lock = table.find(id)->second.lock;
        }
        lock->lock();
        benchmark::DoNotOptimize(lock);
        lock->unlock();
        for (int i = 0; i < 2; ++i) {
            std::lock_guard<std::mutex> g(tableLock);
            auto it = table.find(id);
            // The count goes from 2 to 1 to 0 and the second turn erases the entry, so the table
            // is empty again after each pass.
            if (--it->second.refCount == 0) {
                table.erase(it);
            }
        }
    }
}
BENCHMARK(BM_BaselineMapLife);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_RegistryLife", "BM_BaselineMapLife", "registry create/ref/lock/destroy / unordered_map + mutex");
    benchmark::Shutdown();
    return 0;
}
