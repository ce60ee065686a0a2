// A load generator of the benchmark's own, so that figures on a busy machine can be
// reproduced: twice as many threads as the machine has cores, each computing without pause
// at normal priority, as encoding and drawing keep a machine busy. The benchmarks' threads then
// share every core with two busy threads and are preempted as on a loaded machine.
#ifndef VYRA_BENCH_LOAD_H
#define VYRA_BENCH_LOAD_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace vyra::bench {

class BusyLoad {
public:
    // Starts 2 x cores busy threads and returns once every one of them is running.
    BusyLoad()
    {
        unsigned cores = std::thread::hardware_concurrency();
        unsigned n = 2u * (cores == 0u ? 1u : cores);
        for (unsigned i = 0; i < n; ++i) {
            threads_.emplace_back([this, i] { Spin(i); });
        }
        while (running_.load() < n) {
            std::this_thread::yield();
        }
    }
    ~BusyLoad()
    {
        stop_.store(true);
        for (auto &t : threads_) {
            t.join();
        }
    }
    BusyLoad(const BusyLoad &) = delete;
    BusyLoad &operator=(const BusyLoad &) = delete;

    unsigned Threads() const { return static_cast<unsigned>(threads_.size()); }

    // One load for the whole program: started by the first busy case and kept through the
    // busy cases that follow it (they are registered last), ended by Stop().
    static BusyLoad &Shared()
    {
        if (!shared_()) {
            shared_().reset(new BusyLoad);
        }
        return *shared_();
    }
    static void Stop() { shared_().reset(); }

private:
    static std::unique_ptr<BusyLoad> &shared_()
    {
        static std::unique_ptr<BusyLoad> load;
        return load;
    }

    void Spin(unsigned seed)
    {
        running_.fetch_add(1);
        uint64_t x = 0x9E3779B97F4A7C15ull * (seed + 1u);
        while (!stop_.load(std::memory_order_relaxed)) {
            for (int i = 0; i < 4096; ++i) {  // a few microseconds of arithmetic between looks
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
            }
            sink_.store(x, std::memory_order_relaxed);
        }
    }

    std::vector<std::thread> threads_;
    std::atomic<unsigned> running_{0};
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> sink_{0};
};

}  // namespace vyra::bench

#endif
