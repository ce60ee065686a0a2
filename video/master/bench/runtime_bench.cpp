// The hot paths of the video service runtime against plain baselines in the same run:
// a same-CPU task message to a handler thread, a preallocated buffer take and return, the
// guarded memory pool, and both thread pools.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "buffer_queue_internal.h"
#include "task_thread_pool.h"
#include "vyra_bench_ratio.h"
#include "vyra_test_bus_task.h"
#include "vyra_video_buffer.h"
#include "vyra_video_mem_pool.h"
#include "vyra_video_task_msg.h"
#include "vyra_video_thread_pool.h"

namespace {

// ---- a message to a handler on another thread ----------------------------------------------
std::atomic<uint64_t> g_handled{0};

// Runs on the bus task's thread. Parsing is part of the measured cost, although its result is
// dropped. The release increment pairs with the acquire loads in BM_SendMsgSameCpu.
int CountingHandler(TagMsgBlock *msg)
{
    JBXV_S_MESSAGE m;
    (void)ParseSimpleMsg(msg, &m);
    g_handled.fetch_add(1, std::memory_order_release);
    return 0;
}

void TheBus()
{
    // The static makes the bus and the handler task once, on the first call, however often the
    // library repeats the benchmark.
    static std::unique_ptr<vyra::test::BusTask> task = [] {
        (void)OsMsgInit("sysctrl");
        return std::make_unique<vyra::test::BusTask>("VCTL", 4096u, CountingHandler);
    }();
}

// Messages per timed iteration. A burst fits 16 times into the handler task's depth of 4096.
constexpr int kBurst = 256;

void BM_SendMsgSameCpu(benchmark::State &state)
{
    TheBus();
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    req.usMsgID = 0x2100;
    for (auto _ : state) {
        // The count is read before the first send, or messages handled early would be missed and
        // the wait below would not end. Because each pass waits for all its 256 messages, nothing
        // is still in flight when the next one reads it.
        uint64_t start = g_handled.load(std::memory_order_acquire);
        for (int i = 0; i < kBurst; ++i) {
            // A send that fails is repeated until it is accepted. Giving up would leave the count
            // short and the wait below would spin forever.
            while (JBXV_SendMsg(0u, TASKIDX_COMMON, 0u, TASKIDX_VCTL, req) != 0) {
                std::this_thread::yield();
            }
        }
        while (g_handled.load(std::memory_order_acquire) < start + kBurst) {
            std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_SendMsgSameCpu)->UseRealTime();

void BM_BaselineCondvarQueue(benchmark::State &state)
{
    std::mutex m;
    std::condition_variable cv;
    std::queue<JBXV_S_MESSAGE> q;
    std::atomic<uint64_t> handled{0};
    bool stop = false;
    // The consumer captures the locals by reference, so it has to be joined before they go out of
    // scope.
    std::thread consumer([&] {
        std::unique_lock<std::mutex> g(m);
        for (;;) {
            cv.wait(g, [&] { return stop || !q.empty(); });
            // Leaves only when the queue is empty, so messages pushed before the stop are still
            // handled.
            if (stop && q.empty()) {
                return;
            }
            JBXV_S_MESSAGE msg = q.front();
            q.pop();
            benchmark::DoNotOptimize(msg);
            handled.fetch_add(1, std::memory_order_release);
        }
    });
    JBXV_S_MESSAGE msg{TASKIDX_COMMON, 0x2100, 0, 0u, 0u};
    for (auto _ : state) {
        uint64_t start = handled.load(std::memory_order_acquire);
        for (int i = 0; i < kBurst; ++i) {
            {
                // The inner block releases the mutex before the notify, so the woken consumer does
                // not run straight into a lock the producer still holds.
                std::lock_guard<std::mutex> g(m);
                q.push(msg);
            }
            cv.notify_one();
        }
        while (handled.load(std::memory_order_acquire) < start + kBurst) {
            std::this_thread::yield();
        }
    }
    {
        // The flag is set under the mutex. Without it the change could fall between the consumer's
        // check and its sleep, the notify would be lost and join would hang.
        std::lock_guard<std::mutex> g(m);
        stop = true;
    }
    cv.notify_one();
    consumer.join();
    state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_BaselineCondvarQueue)->UseRealTime();

// ---- a preallocated buffer taken and returned ------------------------------------------------
void BM_BufferTakeReturn(benchmark::State &state)
{
    // The table is filled in before JBXV_CreateQueue is called, and only once per process. Entry 5
    // is set to 64 buffers of 1500 bytes, matching the queue number and size used in the loop.
    static bool made = [] {
        ResetBufferQueues();
        QueueTable()[5].needInit = 1u;
        QueueTable()[5].QLength = 64u;
        QueueTable()[5].BufSize = 1500u;
        return JBXV_CreateQueue() == 0;
    }();
    if (!made) {
        state.SkipWithError("queues not created");
        return;
    }
    for (auto _ : state) {
        // One buffer is out at a time, so the other 63 stay unused and the queue does not run dry.
        void *b = JBXV_GetBuffer_FuncLine(5u, 1500u, __func__, __LINE__);
        benchmark::DoNotOptimize(b);
        (void)JBXV_ReturnBuffer_FuncLine(b, 1500u, 5u, __func__, __LINE__);
    }
}
BENCHMARK(BM_BufferTakeReturn);

void BM_BaselineVectorFreeList(benchmark::State &state)
{
    std::vector<void *> free;
    // This vector owns the blocks, while free only borrows their addresses. That is why a block
    // taken off the list needs no delete.
    std::vector<std::unique_ptr<uint8_t[]>> all;
    for (int i = 0; i < 64; ++i) {
        all.emplace_back(new uint8_t[1536]);
        free.push_back(all.back().get());
    }
    std::mutex m;
    for (auto _ : state) {
        void *b;
        {
            std::lock_guard<std::mutex> g(m);
            b = free.back();
            free.pop_back();
        }
        benchmark::DoNotOptimize(b);
        // Taking and returning each lock the mutex separately, so one iteration pays for two lock
        // and unlock pairs.
        std::lock_guard<std::mutex> g(m);
        free.push_back(b);
    }
}
BENCHMARK(BM_BaselineVectorFreeList);

// ---- the guarded pool, steady and in bursts --------------------------------------------------
void BM_GuardedPool(benchmark::State &state)
{
    const auto size = static_cast<unsigned>(state.range(0));
    const int burst = static_cast<int>(state.range(1));
    std::vector<void *> held(static_cast<size_t>(burst));
    for (auto _ : state) {
        // All blocks of a burst are held before the first is freed. With a burst of 1 the same
        // size is taken and returned in turn; with 20 blocks of 65536 bytes, 1310720 bytes are out
        // at once.
        for (int i = 0; i < burst; ++i) {
            held[static_cast<size_t>(i)] = AllocMem(size);
        }
        benchmark::DoNotOptimize(held.data());
        // Blocks are freed in the order they were allocated, oldest first, as in the malloc
        // baseline.
        for (int i = 0; i < burst; ++i) {
            (void)FreeMem(held[static_cast<size_t>(i)]);
        }
    }
    state.SetItemsProcessed(state.iterations() * burst);
}
// Each pair becomes part of the reported name, such as "BM_GuardedPool/8192/20". The list must
// match the baseline's and the strings in main.
BENCHMARK(BM_GuardedPool)->Args({1536, 1})->Args({8192, 1})->Args({65536, 1})->Args({1536, 20})->Args({8192, 20})->Args({65536, 20});

void BM_BaselineMalloc(benchmark::State &state)
{
    const auto size = static_cast<size_t>(state.range(0));
    const int burst = static_cast<int>(state.range(1));
    std::vector<void *> held(static_cast<size_t>(burst));
    for (auto _ : state) {
        for (int i = 0; i < burst; ++i) {
            held[static_cast<size_t>(i)] = std::malloc(size);
        }
        benchmark::DoNotOptimize(held.data());
        for (int i = 0; i < burst; ++i) {
            std::free(held[static_cast<size_t>(i)]);
        }
    }
    state.SetItemsProcessed(state.iterations() * burst);
}
BENCHMARK(BM_BaselineMalloc)->Args({1536, 1})->Args({8192, 1})->Args({65536, 1})->Args({1536, 20})->Args({8192, 20})->Args({65536, 20});

// ---- the thread pools -----------------------------------------------------------------------------
void *Nothing(void *arg)
{
    benchmark::DoNotOptimize(arg);
    return nullptr;
}

void BM_CodecPoolExecuteWait(benchmark::State &state)
{
    // The pool is static so that its threads are started once and not in the timed loop; the plain
    // pool's benchmark does the same.
    static JbxvThreadPool pool(4, 8, 10000);
    for (auto _ : state) {
        const JbxvThreadPoolTask *t = pool.executeTask(Nothing, nullptr);
        pool.waitForTask(&t);
    }
}
BENCHMARK(BM_CodecPoolExecuteWait)->UseRealTime();

// A plain pool of std::threads: a job queue and a done flag per job.
class PlainPool {
public:
    explicit PlainPool(int n)
    {
        // Workers start in the constructor's body, when all members are initialised, including
        // stop_, which is declared after threads_.
        for (int i = 0; i < n; ++i) {
            threads_.emplace_back([this] { Run(); });
        }
    }
    ~PlainPool()
    {
        {
            // Stopping under the lock keeps a worker from missing the flag between its check and
            // its sleep. notify_all is needed because every worker has to wake and leave before
            // the joins can finish.
            std::lock_guard<std::mutex> g(m_);
            stop_ = true;
        }
        cv_.notify_all();
        for (auto &t : threads_) {
            t.join();
        }
    }
    void Submit(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> g(m_);
            jobs_.push(std::move(job));
        }
        cv_.notify_one();
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> g(m_);
        for (;;) {
            cv_.wait(g, [this] { return stop_ || !jobs_.empty(); });
            // A worker leaves only when the queue is empty, so the destructor returns after all
            // submitted jobs have run. BM_BaselineMutexQueuePool relies on this and needs no wait
            // of its own.
            if (stop_ && jobs_.empty()) {
                return;
            }
            auto job = std::move(jobs_.front());
            jobs_.pop();
            // The lock is released while the job runs; otherwise the workers would execute jobs
            // one at a time and a job could not submit another.
            g.unlock();
            job();
            g.lock();
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::queue<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    bool stop_ = false;
};

void BM_BaselinePlainPoolExecuteWait(benchmark::State &state)
{
    static PlainPool pool(4);
    for (auto _ : state) {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        pool.Submit([&] {
            // Setting the flag and notifying both happen under the lock. The waiter cannot return
            // and destroy the condition variable until the job has finished with it.
            std::lock_guard<std::mutex> g(m);
            done = true;
            cv.notify_one();
        });
        std::unique_lock<std::mutex> g(m);
        cv.wait(g, [&] { return done; });
    }
}
BENCHMARK(BM_BaselinePlainPoolExecuteWait)->UseRealTime();

constexpr int kJobs = 1000;

void BM_TaskPoolAdd(benchmark::State &state)
{
    for (auto _ : state) {
        // A new pool is made in every iteration, so thread start and shutdown count towards the
        // time, here and in the baseline.
        Jbxv::ThreadPool pool(4);
        pool.Start();
        std::atomic<int> ran{0};
        for (int i = 0; i < kJobs; ++i) {
            (void)pool.Add([&ran] {
                ran.fetch_add(1, std::memory_order_relaxed);
                return false;
            });
        }
        (void)pool.WaitAllEndToStop();
        // ran is declared after pool and so is destroyed first. Waiting for all 1000 increments
        // makes sure no job still touches it by then.
        while (ran.load() < kJobs) {
            std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_TaskPoolAdd)->UseRealTime();

void BM_BaselineMutexQueuePool(benchmark::State &state)
{
    for (auto _ : state) {
        std::atomic<int> ran{0};
        {
            // The closing brace of this block runs the destructor, which drains the queue and
            // joins the workers while ran is still alive.
            PlainPool pool(4);
            for (int i = 0; i < kJobs; ++i) {
                pool.Submit([&ran] { ran.fetch_add(1, std::memory_order_relaxed); });
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_BaselineMutexQueuePool)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Only benchmarks registered with UseRealTime carry the "/real_time" suffix, so the names
    // looked up here differ in form.
    reporter.PrintRatio("BM_SendMsgSameCpu/real_time", "BM_BaselineCondvarQueue/real_time",
                        "JBXV_SendMsg same CPU / mutex+condvar std::queue");
    reporter.PrintRatio("BM_BufferTakeReturn", "BM_BaselineVectorFreeList",
                        "preallocated take+return / mutex std::vector free list");
    for (const char *args : {"1536/1", "8192/1", "65536/1", "1536/20", "8192/20", "65536/20"}) {
        std::string label = std::string("AllocMem/FreeMem ") + args + " / malloc/free";
        reporter.PrintRatio(std::string("BM_GuardedPool/") + args, std::string("BM_BaselineMalloc/") + args,
                            label.c_str());
    }
    reporter.PrintRatio("BM_CodecPoolExecuteWait/real_time", "BM_BaselinePlainPoolExecuteWait/real_time",
                        "JbxvThreadPool execute+wait / plain std::thread pool");
    reporter.PrintRatio("BM_TaskPoolAdd/real_time", "BM_BaselineMutexQueuePool/real_time",
                        "Jbxv::ThreadPool::Add throughput / mutex std::queue pool");
    benchmark::Shutdown();
    return 0;
}
