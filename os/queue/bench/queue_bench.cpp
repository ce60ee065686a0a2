// Moving buffers from a producer thread to a consumer thread through the shared-memory queue
// (allocate, write the data, write to the queue, read, free), one buffer at a time and in
// batches of 32, against a named baseline in the same run: a mutex and condition variable
// around a std::deque<void*> of blocks, with a free list built the same way ("deque").
// Each pair prints "ratio speed <batch> = deque time / queue time" (above 1 means the queue
// is faster). The same cycle on one thread shows the cost of the operations without
// wake-ups.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "vyra_bench_load.h"
#include "vyra_bench_ratio.h"
#include "vyra_os_queue.h"

namespace {

// 16384 buffers per iteration, a multiple of both batch sizes (16384 / 32 = 512). The producer
// advances by whole batches, so a batch size that does not divide this would make it send more
// than the consumer counts.
constexpr uint32_t kItems = 1u << 14;
// Shared by both sides of the comparison, so each can have the same number of buffers in flight:
// 1024, or 32 full batches of 32.
constexpr uint32_t kPoolBuffers = 1024;
constexpr uint32_t kBlockBytes = 2560; // size class 1

// Sets up the queue in its constructor and takes it down in its destructor. A constructor can't
// return an error, so id == 0 is the sign of a failed setup, and benchmarks check it before using
// the queue.
struct ShmQueue {
    uint32_t id = 0;
    ShmQueue()
    {
        // The process id keeps the names of two benchmark processes running at once apart.
        const std::string prefix = "qbench" + std::to_string(getpid());
        if (OsShmAdvancedQueueServerInit(prefix.c_str()) == nullptr) {
            return;
        }
        OsShmQueueDesc desc{};
        desc.sizeClass = 1;
        desc.count = kPoolBuffers;
        // The steps run in this order and stop at the first failure, since || evaluates no
        // further. Creating the queue fills in id, which the other two calls need.
        if (OsShmAdvancedBuffCreateQueue(&desc, &id) != 0 || OsShmAdvancedInitQueue(id, "bench") != 0 ||
            OsShmAdvancedActivateQueue(id, 1) != 0) {
            // Creation may have succeeded before a later step failed, so id is put back to 0 for
            // the callers' check.
            id = 0;
        }
    }
    ~ShmQueue() { OsShmAdvancedQueueDeinit(nullptr); }

    void Produce(uint32_t batch)
    {
        std::vector<QueueBuffer *> bufs(batch);
        for (uint32_t sent = 0; sent < kItems; sent += batch) {
            // Batch 1 uses the single-buffer calls and larger batches the bulk calls, so both
            // interfaces get measured.
            if (batch == 1) {
                bufs[0] = OsShmAdvancedMemAllocBuffer(id, 1);
                // A null result means no buffer was obtained, so the producer keeps asking until
                // the consumer has freed one.
                while (bufs[0] == nullptr) {
                    bufs[0] = OsShmAdvancedMemAllocBuffer(id, 1);
                }
            } else {
                uint32_t got = 0;
                // A bulk allocation may return fewer buffers than requested. Each call appends
                // after those already obtained and asks only for the rest: with 20 of 32 in hand,
                // the next one requests 12.
                while (got < batch) {
                    got += OsShmAdvancedMemAllocBulk(id, 1, bufs.data() + got, batch - got);
                }
            }
            for (uint32_t i = 0; i < batch; ++i) {
                memcpy(bufs[i]->data, &sent, sizeof(sent));
            }
            // The whole batch is offered again until the write returns 0, and yielding in between
            // gives the consumer a chance to make room.
            while (OsShmAdvancedWriteBulkQueue(id, bufs.data(), batch) != 0) {
                std::this_thread::yield();
            }
        }
    }

    void Consume(uint32_t batch)
    {
        std::vector<QueueBuffer *> in(batch);
        for (uint32_t got = 0; got < kItems;) {
            const uint32_t n = OsShmAdvancedReadBulkQueue(id, 1, in.data(), batch);
            for (uint32_t i = 0; i < n; ++i) {
                // Reads a byte of each buffer and keeps the compiler from removing the read, so
                // the consumer really touches the data.
                benchmark::DoNotOptimize(in[i]->data[0]);
            }
            if (batch == 1) {
                // A read may return nothing, and in[0] then holds no buffer to free. The outer
                // loop simply reads again, as got has not moved.
                if (n == 1) {
                    OsShmAdvancedMemFreeBuffer(in[0]);
                }
            } else {
                OsShmAdvancedMemFreeBulk(in.data(), n);
            }
            got += n;
        }
    }
};

// The baseline: a locked deque with a condition variable, and a free list built the same way.
class LockedQueue {
public:
    void PushMany(void **p, uint32_t n)
    {
        {
            std::lock_guard<std::mutex> g(m_);
            q_.insert(q_.end(), p, p + n);
        }
        // Called after the lock is released, so the woken thread does not run straight into a held
        // mutex. Waking one thread is enough because each LockedQueue here has a single consumer:
        // the producer thread for the free list, the consumer thread for the data.
        cv_.notify_one();
    }
    uint32_t PopMany(void **out, uint32_t max)
    {
        std::unique_lock<std::mutex> g(m_);
        // The predicate covers spurious wake-ups and items pushed before the wait began. The call
        // blocks until there is at least one item, then takes what is there up to max without
        // waiting for a full batch.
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

// blocks owns the memory, while the two queues only pass raw pointers into it. The vector gets its
// full size at construction and must not change afterwards, or those pointers would dangle.
struct DequeQueue {
    std::vector<std::vector<uint8_t>> blocks;
    LockedQueue freeList, data;
    DequeQueue() : blocks(kPoolBuffers, std::vector<uint8_t>(kBlockBytes))
    {
        for (auto &b : blocks) {
            void *p = b.data();
            freeList.PushMany(&p, 1);
        }
    }
    void Produce(uint32_t batch)
    {
        std::vector<void *> bufs(batch);
        for (uint32_t sent = 0; sent < kItems; sent += batch) {
            // PopMany may return less than a full batch, so the loop gathers blocks until the
            // batch is complete, like the bulk allocation on the shared-memory side.
            for (uint32_t got = 0; got < batch;) {
                got += freeList.PopMany(bufs.data() + got, batch - got);
            }
            for (uint32_t i = 0; i < batch; ++i) {
                memcpy(bufs[i], &sent, sizeof(sent));
            }
            data.PushMany(bufs.data(), batch);
        }
    }
    void Consume(uint32_t batch)
    {
        std::vector<void *> in(batch);
        for (uint32_t got = 0; got < kItems;) {
            const uint32_t n = data.PopMany(in.data(), batch);
            for (uint32_t i = 0; i < n; ++i) {
                benchmark::DoNotOptimize(static_cast<uint8_t *>(in[i])[0]);
            }
            // Handing the blocks back is what lets the producer go on: 1024 blocks serve 16384
            // transfers, so each one is reused many times per iteration.
            freeList.PushMany(in.data(), n);
            got += n;
        }
    }
};

// Producer on a second thread, consumer on this one.
template <typename Queue>
void Transfer(benchmark::State &state, Queue &queue)
{
    const uint32_t batch = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        // A new thread starts in each iteration and its cost is part of the measured time, equally
        // for both queues. The join keeps a producer from running on into the next iteration.
        std::thread producer([&] { queue.Produce(batch); });
        queue.Consume(batch);
        producer.join();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kItems);
}

void BM_TransferShm(benchmark::State &state)
{
    ShmQueue shm;
    // SkipWithError only marks the run as failed and does not leave the function, so the return is
    // needed to keep the loop from using queue id 0.
    if (shm.id == 0) {
        state.SkipWithError("queue not created");
        return;
    }
    Transfer(state, shm);
}

void BM_TransferDeque(benchmark::State &state)
{
    DequeQueue deque;
    Transfer(state, deque);
}

// The load is requested before the shared transfer code runs, so its start-up stays outside the
// timed loop. It keeps running until main calls Stop().
void BM_BusyTransferShm(benchmark::State &state)
{
    vyra::bench::BusyLoad::Shared();
    BM_TransferShm(state);
}

void BM_BusyTransferDeque(benchmark::State &state)
{
    vyra::bench::BusyLoad::Shared();
    BM_TransferDeque(state);
}

// Keeps every run of the busy cases, in order, beside the last figure of each name.
class QueueReporter : public vyra::bench::RatioReporter {
public:
    QueueReporter() : RatioReporter(Measure::kPerItem) {}
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // The base class has to see the runs too, since PrintRatio later works from the figures it
        // recorded.
        RatioReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            auto it = r.counters.find("items_per_second");
            // rfind with position 0 is a starts-with test. Only plain iteration runs without an
            // error are kept, not aggregates such as a mean, and the rate must be above 0 because
            // it is divided by below.
            if (r.benchmark_name().rfind("BusyTransfer", 0) == 0 && r.run_type == Run::RT_Iteration &&
                !r.error_occurred && it != r.counters.end() && it->second.value > 0) {
                // Turns a rate into nanoseconds per buffer: 2,000,000 items per second become 500
                // ns.
                busy[r.benchmark_name()].push_back(1e9 / it->second.value);
            }
        }
    }
    std::map<std::string, std::vector<double>> busy;
};

// The same cycle on one thread: the cost of the operations themselves, without wake-ups.
void BM_CycleShm(benchmark::State &state)
{
    const uint32_t batch = static_cast<uint32_t>(state.range(0));
    ShmQueue shm;
    if (shm.id == 0) {
        state.SkipWithError("queue not created");
        return;
    }
    std::vector<QueueBuffer *> bufs(batch), in(batch);
    for (auto _ : state) {
        for (uint32_t done = 0; done < kItems; done += batch) {
            // All buffers of a round are freed before the next begins, so a batch of 32 always
            // finds the pool of 1024 unused. The later calls work with the counts actually
            // returned.
            const uint32_t got = OsShmAdvancedMemAllocBulk(shm.id, 0, bufs.data(), batch);
            for (uint32_t i = 0; i < got; ++i) {
                bufs[i]->data[0] = static_cast<uint8_t>(i);
            }
            OsShmAdvancedWriteBulkQueue(shm.id, bufs.data(), got);
            const uint32_t n = OsShmAdvancedReadBulkQueue(shm.id, 0, in.data(), batch);
            OsShmAdvancedMemFreeBulk(in.data(), n);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kItems);
}

void BM_CycleDeque(benchmark::State &state)
{
    const uint32_t batch = static_cast<uint32_t>(state.range(0));
    DequeQueue deque;
    std::vector<void *> raw(batch), in(batch);
    for (auto _ : state) {
        for (uint32_t done = 0; done < kItems; done += batch) {
            // PopMany would block for good on an empty queue, as no other thread could fill it.
            // That can't happen here: each round returns its blocks before the next pop, and the
            // data queue is read right after being filled. Blocks leave at the front and return at
            // the back, so the rounds rotate through all 1024.
            const uint32_t got = deque.freeList.PopMany(raw.data(), batch);
            for (uint32_t i = 0; i < got; ++i) {
                static_cast<uint8_t *>(raw[i])[0] = static_cast<uint8_t>(i);
            }
            deque.data.PushMany(raw.data(), got);
            const uint32_t n = deque.data.PopMany(in.data(), batch);
            deque.freeList.PushMany(in.data(), n);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kItems);
}

} // namespace

int main(int argc, char **argv)
{
    for (const int batch : {1, 32}) {
        // Interleaved so that a load change on the machine touches both sides alike.
        benchmark::RegisterBenchmark("Transfer/shm", BM_TransferShm)->Arg(batch)->UseRealTime();
        benchmark::RegisterBenchmark("Transfer/deque", BM_TransferDeque)->Arg(batch)->UseRealTime();
        benchmark::RegisterBenchmark("Cycle/shm", BM_CycleShm)->Arg(batch)->UseRealTime();
        benchmark::RegisterBenchmark("Cycle/deque", BM_CycleDeque)->Arg(batch)->UseRealTime();
    }
    // Last, so the load runs under them only.
    for (int round = 0; round < 3; ++round) {
        // Each round registers the same names again, so the reporter collects up to three figures
        // under each name, in round order.
        for (const int batch : {1, 32}) {
            benchmark::RegisterBenchmark("BusyTransfer/shm", BM_BusyTransferShm)->Arg(batch)->UseRealTime();
            benchmark::RegisterBenchmark("BusyTransfer/deque", BM_BusyTransferDeque)->Arg(batch)->UseRealTime();
        }
    }
    benchmark::Initialize(&argc, argv);
    QueueReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The load is no longer needed once the benchmarks have run; only the printing follows.
    vyra::bench::BusyLoad::Stop();
    // Speed of the queue against the deque: the deque's time per buffer over the queue's.
    for (const char *bench : {"Transfer", "Cycle"}) {
        for (const char *batch : {"1", "32"}) {
            const std::string ours = std::string(bench) + "/shm/" + batch + "/real_time";
            const std::string base = std::string(bench) + "/deque/" + batch + "/real_time";
            const std::string label = std::string("speed ") + bench + " batch " + batch + " shm vs deque";
            // The deque's name goes first as the baseline, which makes the ratio deque time over
            // queue time.
            reporter.PrintRatio(base, ours, label.c_str());
        }
    }
    std::printf("\nunder load (%u busy threads): speed of the queue against the deque per round, and median (goal >= 1.0)\n",
                2u * std::max(1u, std::thread::hardware_concurrency()));
    for (const char *batch : {"1", "32"}) {
        // operator[] creates an empty vector for a name that never ran, for instance under
        // --benchmark_filter, and the loop below then prints nothing. Adding the second name
        // leaves the first reference valid, since std::map does not move its elements.
        const auto &ours = reporter.busy[std::string("BusyTransfer/shm/") + batch + "/real_time"];
        const auto &base = reporter.busy[std::string("BusyTransfer/deque/") + batch + "/real_time"];
        std::vector<double> speed;
        std::printf("busy speed Transfer batch %s shm vs deque:", batch);
        for (size_t i = 0; i < ours.size() && i < base.size(); ++i) {
            // Pairs the figures of the same round: 300 ns for the deque against 200 ns for the
            // queue gives 1.50.
            speed.push_back(base[i] / ours[i]);
            std::printf(" %.2f", speed.back());
        }
        if (!speed.empty()) {
            std::sort(speed.begin(), speed.end());
            // The middle element after sorting: of 0.90, 1.10 and 1.40, index 3 / 2 = 1 gives
            // 1.10. With an even count this is the upper of the two middle values.
            std::printf("  median %.2f", speed[speed.size() / 2]);
        }
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
