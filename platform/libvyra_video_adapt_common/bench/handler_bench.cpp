// The looper's post-to-run latency and its throughput over 100000 posts, against the plainest
// queue one would write instead: a thread, a deque and a condition variable. The looper keeps its
// queue ordered by due time, which the plain queue does not have to do.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "vyra_bench_ratio.h"
#include "vyra_video_adapt_common.h"

namespace {

constexpr int kPosts = 100000;

class PlainQueue {
public:
    PlainQueue() : m_thread([this] { Run(); }) {}
    ~PlainQueue()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cond.notify_one();
        m_thread.join();
    }
    bool Post(std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(std::move(task));
        }
        m_cond.notify_one();
        return true;
    }

private:
    void Run()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_cond.wait(lock, [this] { return m_stop || !m_queue.empty(); });
                if (m_queue.empty()) {
                    return;
                }
                task = std::move(m_queue.front());
                m_queue.pop_front();
            }
            task();
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<std::function<void()>> m_queue;
    bool m_stop = false;
    std::thread m_thread;
};

struct Looper : Handler {
    Looper() : Handler("BenchLooper") {}
};

// Set by the worker, waited for by the poster.
class Signal {
public:
    void Raise()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_raised = true;
        }
        m_cond.notify_one();
    }
    void WaitAndClear()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cond.wait(lock, [this] { return m_raised; });
        m_raised = false;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_raised = false;
};

// One post, then the wait until it has run.
template <class Queue>
void BM_PostToRun(benchmark::State &state)
{
    Queue queue;
    Signal ran;
    for (auto _ : state) {
        queue.Post([&ran] { ran.Raise(); });
        ran.WaitAndClear();
    }
    state.SetItemsProcessed(state.iterations());
}

// 100000 posts from one thread while the worker runs them; the iteration ends when the last ran.
template <class Queue>
void BM_Throughput(benchmark::State &state)
{
    Queue queue;
    Signal done;
    uint64_t count = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPosts - 1; ++i) {
            queue.Post([&count] { ++count; });
        }
        queue.Post([&] {
            ++count;
            done.Raise();
        });
        done.WaitAndClear();
    }
    benchmark::DoNotOptimize(count);
    state.SetItemsProcessed(state.iterations() * kPosts);
}

// The looper alone: every other post 1 ms later, so that posts land inside the queue rather than
// at its end (what a decoder queueing many units at once sees).
void BM_ThroughputMixedDelays(benchmark::State &state)
{
    Looper looper;
    Signal done;
    uint64_t count = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPosts - 1; ++i) {
            looper.PostDelayed([&count] { ++count; }, i % 2);
        }
        looper.PostDelayed(
            [&] {
                ++count;
                done.Raise();
            },
            2);
        done.WaitAndClear();
    }
    benchmark::DoNotOptimize(count);
    state.SetItemsProcessed(state.iterations() * kPosts);
}

BENCHMARK_TEMPLATE(BM_PostToRun, Looper)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PostToRun, PlainQueue)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Throughput, Looper)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Throughput, PlainQueue)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThroughputMixedDelays)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter(vyra::bench::RatioReporter::Measure::kPerItem);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Time per task: above 1 the looper is slower than the plain queue.
    reporter.PrintRatio("BM_PostToRun<Looper>/real_time", "BM_PostToRun<PlainQueue>/real_time",
                        "looper / plain queue, post to run");
    reporter.PrintRatio("BM_Throughput<Looper>/real_time", "BM_Throughput<PlainQueue>/real_time",
                        "looper / plain queue, throughput");
    reporter.PrintRatio("BM_ThroughputMixedDelays/real_time", "BM_Throughput<PlainQueue>/real_time",
                        "looper with mixed delays / plain queue");
    benchmark::Shutdown();
    return 0;
}
