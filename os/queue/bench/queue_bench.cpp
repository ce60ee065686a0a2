// Moving buffers from a producer thread to a consumer thread (and the same cycle on one
// thread, which shows the cost of the operations without thread wake-ups): the shared-memory queue
// (allocate, bulk write, bulk read, free) against a named baseline, a mutex and condition
// variable around a std::deque<void*> with a free list of the same kind, and against one
// memcpy of a 1500-byte packet. Each run measures both in the same process and reports
// ns per buffer and the ratios "vs_deque" and "vs_memcpy" (below 1 means the queue is
// cheaper).

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "vyra_os_queue.h"

namespace {

constexpr uint32_t kItems = 1u << 14;
constexpr uint32_t kPoolBuffers = 1024;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct ShmQueue {
    uint32_t id = 0;
    ShmQueue()
    {
        const std::string prefix = "qbench" + std::to_string(getpid());
        if (OsShmAdvancedQueueServerInit(prefix.c_str()) == nullptr) {
            return;
        }
        OsShmQueueDesc desc{};
        desc.sizeClass = 1;
        desc.count = kPoolBuffers;
        if (OsShmAdvancedBuffCreateQueue(&desc, &id) != 0 || OsShmAdvancedInitQueue(id, "bench") != 0 ||
            OsShmAdvancedActivateQueue(id, 1) != 0) {
            id = 0;
        }
    }
    ~ShmQueue() { OsShmAdvancedQueueDeinit(nullptr); }

    double Transfer(uint32_t batch)
    {
        const auto start = Clock::now();
        std::thread producer([&] {
            std::vector<QueueBuffer *> bufs(batch);
            for (uint32_t sent = 0; sent < kItems; sent += batch) {
                for (uint32_t i = 0; i < batch; ++i) {
                    bufs[i] = OsShmAdvancedMemAllocBuffer(id, 1);
                    while (bufs[i] == nullptr) {
                        bufs[i] = OsShmAdvancedMemAllocBuffer(id, 1);
                    }
                    memcpy(bufs[i]->data, &sent, sizeof(sent));
                }
                while (OsShmAdvancedWriteBulkQueue(id, bufs.data(), batch) != 0) {
                    std::this_thread::yield();
                }
            }
        });
        std::vector<QueueBuffer *> in(batch);
        for (uint32_t got = 0; got < kItems;) {
            uint32_t n = OsShmAdvancedReadBulkQueue(id, 1, in.data(), batch);
            for (uint32_t i = 0; i < n; ++i) {
                benchmark::DoNotOptimize(in[i]->data[0]);
                OsShmAdvancedMemFreeBuffer(in[i]);
            }
            got += n;
        }
        producer.join();
        return Seconds(start, Clock::now());
    }
};

// The baseline: a locked deque with a condition variable, and a free list built the same way.
class LockedQueue {
public:
    void Push(void *p)
    {
        {
            std::lock_guard<std::mutex> g(m_);
            q_.push_back(p);
        }
        cv_.notify_one();
    }
    void PushMany(void **p, uint32_t n)
    {
        {
            std::lock_guard<std::mutex> g(m_);
            q_.insert(q_.end(), p, p + n);
        }
        cv_.notify_one();
    }
    void *Pop()
    {
        std::unique_lock<std::mutex> g(m_);
        cv_.wait(g, [&] { return !q_.empty(); });
        void *p = q_.front();
        q_.pop_front();
        return p;
    }
    uint32_t PopMany(void **out, uint32_t max)
    {
        std::unique_lock<std::mutex> g(m_);
        cv_.wait(g, [&] { return !q_.empty(); });
        uint32_t n = 0;
        while (n < max && !q_.empty()) {
            out[n++] = q_.front();
            q_.pop_front();
        }
        return n;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<void *> q_;
};

struct DequeQueue {
    std::vector<std::vector<uint8_t>> blocks;
    LockedQueue freeList, data;
    DequeQueue() : blocks(kPoolBuffers, std::vector<uint8_t>(2560))
    {
        for (auto &b : blocks) {
            freeList.Push(b.data());
        }
    }
    double Transfer(uint32_t batch)
    {
        const auto start = Clock::now();
        std::thread producer([&] {
            std::vector<void *> bufs(batch);
            for (uint32_t sent = 0; sent < kItems; sent += batch) {
                for (uint32_t i = 0; i < batch; ++i) {
                    bufs[i] = freeList.Pop();
                    memcpy(bufs[i], &sent, sizeof(sent));
                }
                data.PushMany(bufs.data(), batch);
            }
        });
        std::vector<void *> in(batch);
        for (uint32_t got = 0; got < kItems;) {
            uint32_t n = data.PopMany(in.data(), batch);
            for (uint32_t i = 0; i < n; ++i) {
                benchmark::DoNotOptimize(static_cast<uint8_t *>(in[i])[0]);
                freeList.Push(in[i]);
            }
            got += n;
        }
        producer.join();
        return Seconds(start, Clock::now());
    }
};

double MemcpyPackets()
{
    static std::vector<uint8_t> src(1500, 0x5A), dst(1500);
    const auto start = Clock::now();
    for (uint32_t i = 0; i < kItems; ++i) {
        src[0] = static_cast<uint8_t>(i);
        memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    return Seconds(start, Clock::now());
}

void BM_QueueTransfer(benchmark::State &state)
{
    const uint32_t batch = static_cast<uint32_t>(state.range(0));
    ShmQueue shm;
    if (shm.id == 0) {
        state.SkipWithError("queue not created");
        return;
    }
    DequeQueue baseline;
    double shmTotal = 0, dequeTotal = 0, memcpyTotal = 0;
    for (auto _ : state) {
        const double s = shm.Transfer(batch);
        const double d = baseline.Transfer(batch);
        const double m = MemcpyPackets();
        state.SetIterationTime(s);
        shmTotal += s;
        dequeTotal += d;
        memcpyTotal += m;
    }
    const double items = static_cast<double>(state.iterations()) * kItems;
    state.SetItemsProcessed(static_cast<int64_t>(items));
    state.counters["shm_ns"] = shmTotal / items * 1e9;
    state.counters["deque_ns"] = dequeTotal / items * 1e9;
    state.counters["memcpy1500_ns"] = memcpyTotal / items * 1e9;
    state.counters["vs_deque"] = shmTotal / dequeTotal;
    state.counters["vs_memcpy"] = shmTotal / memcpyTotal;
}
BENCHMARK(BM_QueueTransfer)->Arg(1)->Arg(16)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same cycle on one thread: the cost of the operations themselves, without wake-ups.
void BM_QueueCycleOneThread(benchmark::State &state)
{
    const uint32_t batch = static_cast<uint32_t>(state.range(0));
    ShmQueue shm;
    if (shm.id == 0) {
        state.SkipWithError("queue not created");
        return;
    }
    DequeQueue baseline;
    std::vector<QueueBuffer *> bufs(batch), in(batch);
    std::vector<void *> raw(batch), rawIn(batch);
    double shmTotal = 0, dequeTotal = 0, memcpyTotal = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (uint32_t done = 0; done < kItems; done += batch) {
            for (uint32_t i = 0; i < batch; ++i) {
                bufs[i] = OsShmAdvancedMemAllocBuffer(shm.id, 0);
                bufs[i]->data[0] = static_cast<uint8_t>(i);
            }
            OsShmAdvancedWriteBulkQueue(shm.id, bufs.data(), batch);
            const uint32_t n = OsShmAdvancedReadBulkQueue(shm.id, 0, in.data(), batch);
            for (uint32_t i = 0; i < n; ++i) {
                OsShmAdvancedMemFreeBuffer(in[i]);
            }
        }
        auto t1 = Clock::now();
        for (uint32_t done = 0; done < kItems; done += batch) {
            for (uint32_t i = 0; i < batch; ++i) {
                raw[i] = baseline.freeList.Pop();
                static_cast<uint8_t *>(raw[i])[0] = static_cast<uint8_t>(i);
            }
            baseline.data.PushMany(raw.data(), batch);
            const uint32_t n = baseline.data.PopMany(rawIn.data(), batch);
            for (uint32_t i = 0; i < n; ++i) {
                baseline.freeList.Push(rawIn[i]);
            }
        }
        auto t2 = Clock::now();
        const double m = MemcpyPackets();
        state.SetIterationTime(Seconds(t0, t1));
        shmTotal += Seconds(t0, t1);
        dequeTotal += Seconds(t1, t2);
        memcpyTotal += m;
    }
    const double items = static_cast<double>(state.iterations()) * kItems;
    state.SetItemsProcessed(static_cast<int64_t>(items));
    state.counters["shm_ns"] = shmTotal / items * 1e9;
    state.counters["deque_ns"] = dequeTotal / items * 1e9;
    state.counters["memcpy1500_ns"] = memcpyTotal / items * 1e9;
    state.counters["vs_deque"] = shmTotal / dequeTotal;
    state.counters["vs_memcpy"] = shmTotal / memcpyTotal;
}
BENCHMARK(BM_QueueCycleOneThread)->Arg(1)->Arg(16)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
