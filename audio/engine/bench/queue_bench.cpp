// The frame queues' node cycle (get from a pool, post to a work queue, get from it, return to the
// pool) against a std::mutex + std::deque queue pair and the lock-free single-producer queue of
// readerwriterqueue doing the same, on one thread and between a producer and a consumer thread.
// The engine moves about 125 frames a second per path: this guards against a regression, it
// sets no target. The engine's tasks look their manager up for each step (AudGetSysQueMgr, the
// calling thread's hold on it): the same cycle so, against the cycle on a pointer kept.
#include <benchmark/benchmark.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <readerwriterqueue/readerwriterqueue.h>

#include "acm_queue.h"
#include "auds_queue.h"
#include "vyra_bench_median.h"

namespace {

constexpr uint32_t kNodes = 32;
constexpr uint32_t kPayload = 2880;
constexpr int kBatch = 4096; // nodes through the producer/consumer pair per iteration

struct Node {
    alignas(64) uint8_t payload[kPayload];
};

AcmQueMgr *MakeMgr()
{
    static const AcmQueDesc table[] = {{0, "Q_WORK_F", 0, kNodes, 0, 0}, {1, "Q_POOL_E", 1, kNodes, kPayload, 0}};
    uint32_t code = ACM_QUE_ERR_UNSET;
    return AcmQueCreate(table, 2, &code);
}

class MutexQueue {
public:
    void Push(Node *n)
    {
        std::lock_guard<std::mutex> lock(mu_);
        q_.push_back(n);
    }
    Node *Pop()
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (q_.empty()) {
            return nullptr;
        }
        Node *n = q_.front();
        q_.pop_front();
        return n;
    }

private:
    std::mutex mu_;
    std::deque<Node *> q_;
};

void BM_Cycle_Acm(benchmark::State &state)
{
    AcmQueMgr *mgr = MakeMgr();
    uint32_t code = 0;
    for (auto _ : state) {
        AcmQueNode *n = AcmQueGet(mgr, 1, &code, __FILE__, __LINE__);
        (void)AcmQuePost(mgr, n, 0);
        AcmQueNode *m = AcmQueGet(mgr, 0, &code, __FILE__, __LINE__);
        benchmark::DoNotOptimize(m);
        (void)AcmQueReturn(mgr, m, __FILE__, __LINE__);
    }
    (void)AcmQueFree(mgr);
}

// The cycle through the engine's own manager, looked up at each step as the tasks do.
void BM_Cycle_EngineLookup(benchmark::State &state)
{
    (void)AudsInitSysQue();
    uint32_t code = 0;
    for (auto _ : state) {
        AcmQueNode *n = AcmQueGet(AudGetSysQueMgr(), Q_RAW_DATA_8MS_E, &code, __FILE__, __LINE__);
        (void)AcmQuePost(AudGetSysQueMgr(), n, Q_MIC_AI_MIX_F);
        AcmQueNode *m = AcmQueGet(AudGetSysQueMgr(), Q_MIC_AI_MIX_F, &code, __FILE__, __LINE__);
        benchmark::DoNotOptimize(m);
        (void)AcmQueReturn(AudGetSysQueMgr(), m, __FILE__, __LINE__);
    }
    (void)AudsUnInitSysQue();
}

// The same cycle on the engine's manager read once.
void BM_Cycle_EngineKept(benchmark::State &state)
{
    (void)AudsInitSysQue();
    AcmQueMgr *mgr = AudGetSysQueMgr();
    uint32_t code = 0;
    for (auto _ : state) {
        AcmQueNode *n = AcmQueGet(mgr, Q_RAW_DATA_8MS_E, &code, __FILE__, __LINE__);
        (void)AcmQuePost(mgr, n, Q_MIC_AI_MIX_F);
        AcmQueNode *m = AcmQueGet(mgr, Q_MIC_AI_MIX_F, &code, __FILE__, __LINE__);
        benchmark::DoNotOptimize(m);
        (void)AcmQueReturn(mgr, m, __FILE__, __LINE__);
    }
    (void)AudsUnInitSysQue();
}

void BM_Cycle_MutexDeque(benchmark::State &state)
{
    std::vector<Node> nodes(kNodes);
    MutexQueue pool, work;
    for (Node &n : nodes) {
        pool.Push(&n);
    }
    for (auto _ : state) {
        Node *n = pool.Pop();
        work.Push(n);
        Node *m = work.Pop();
        benchmark::DoNotOptimize(m);
        pool.Push(m);
    }
}

void BM_Cycle_ReaderWriterQueue(benchmark::State &state)
{
    std::vector<Node> nodes(kNodes);
    moodycamel::ReaderWriterQueue<Node *> pool(kNodes), work(kNodes);
    for (Node &n : nodes) {
        pool.enqueue(&n);
    }
    for (auto _ : state) {
        Node *n = nullptr;
        (void)pool.try_dequeue(n);
        work.enqueue(n);
        Node *m = nullptr;
        (void)work.try_dequeue(m);
        benchmark::DoNotOptimize(m);
        pool.enqueue(m);
    }
}

// A producer takes nodes from the pool and posts them; the consumer (this thread) gets and
// returns them; each iteration moves kBatch nodes.
void BM_ProducerConsumer_Acm(benchmark::State &state)
{
    AcmQueMgr *mgr = MakeMgr();
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        uint32_t code = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            AcmQueNode *n = AcmQueGet(mgr, 1, &code, __FILE__, __LINE__);
            if (n == nullptr) {
                std::this_thread::yield();
                continue;
            }
            if (AcmQuePost(mgr, n, 0) != ACM_QUE_OK) {
                (void)AcmQueReturn(mgr, n, __FILE__, __LINE__);
            }
        }
    });
    uint32_t code = 0;
    for (auto _ : state) {
        for (int got = 0; got < kBatch;) {
            AcmQueNode *m = AcmQueGet(mgr, 0, &code, __FILE__, __LINE__);
            if (m == nullptr) {
                std::this_thread::yield();
                continue;
            }
            (void)AcmQueReturn(mgr, m, __FILE__, __LINE__);
            ++got;
        }
    }
    stop.store(true);
    producer.join();
    (void)AcmQueFree(mgr);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_ProducerConsumer_MutexDeque(benchmark::State &state)
{
    std::vector<Node> nodes(kNodes);
    MutexQueue pool, work;
    for (Node &n : nodes) {
        pool.Push(&n);
    }
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            Node *n = pool.Pop();
            if (n == nullptr) {
                std::this_thread::yield();
                continue;
            }
            work.Push(n);
        }
    });
    for (auto _ : state) {
        for (int got = 0; got < kBatch;) {
            Node *m = work.Pop();
            if (m == nullptr) {
                std::this_thread::yield();
                continue;
            }
            pool.Push(m);
            ++got;
        }
    }
    stop.store(true);
    producer.join();
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_ProducerConsumer_ReaderWriterQueue(benchmark::State &state)
{
    std::vector<Node> nodes(kNodes);
    // Each direction has one writer and one reader, as the queue requires.
    moodycamel::ReaderWriterQueue<Node *> pool(kNodes), work(kNodes);
    for (Node &n : nodes) {
        pool.enqueue(&n);
    }
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            Node *n = nullptr;
            if (!pool.try_dequeue(n)) {
                std::this_thread::yield();
                continue;
            }
            work.enqueue(n);
        }
    });
    for (auto _ : state) {
        for (int got = 0; got < kBatch;) {
            Node *m = nullptr;
            if (!work.try_dequeue(m)) {
                std::this_thread::yield();
                continue;
            }
            pool.enqueue(m);
            ++got;
        }
    }
    stop.store(true);
    producer.join();
    state.SetItemsProcessed(state.iterations() * kBatch);
}

BENCHMARK(BM_Cycle_Acm);
BENCHMARK(BM_Cycle_EngineLookup);
BENCHMARK(BM_Cycle_EngineKept);
BENCHMARK(BM_Cycle_MutexDeque);
BENCHMARK(BM_Cycle_ReaderWriterQueue);
BENCHMARK(BM_ProducerConsumer_Acm)->UseRealTime();
BENCHMARK(BM_ProducerConsumer_MutexDeque)->UseRealTime();
BENCHMARK(BM_ProducerConsumer_ReaderWriterQueue)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::PrintLoadAverage("before");
    vyra::bench::MedianRatios({
        {"BM_Cycle_Acm", "BM_Cycle_MutexDeque", "node cycle, one thread: frame queues / mutex+deque"},
        {"BM_Cycle_Acm", "BM_Cycle_ReaderWriterQueue", "node cycle, one thread: frame queues / readerwriterqueue"},
        {"BM_Cycle_EngineLookup", "BM_Cycle_EngineKept",
         "node cycle on the engine's manager: looked up at each step / read once"},
        {"BM_ProducerConsumer_Acm/real_time", "BM_ProducerConsumer_MutexDeque/real_time",
         "producer to consumer: frame queues / mutex+deque"},
        {"BM_ProducerConsumer_Acm/real_time", "BM_ProducerConsumer_ReaderWriterQueue/real_time",
         "producer to consumer: frame queues / readerwriterqueue"},
    }).Run();
    vyra::bench::PrintLoadAverage("after");
    return 0;
}
