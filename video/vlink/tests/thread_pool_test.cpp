// The two-half queue and the node pool.
#include <gtest/gtest.h>

#include <cstdio>

#include <dirent.h>

#include <atomic>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "duel_nonblocking_queue.h"
#include "thread_pool.h"
#include "vlink_test_support.h"

TEST(VlinkDuelQueue, EmptyTransitions)
{
    DuelNonblockingQueue<int> queue;
    EXPECT_TRUE(queue.IsEmpty());
    queue.Push(1);
    EXPECT_FALSE(queue.IsEmpty());
    EXPECT_EQ(queue.Pop().value(), 1);
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_FALSE(queue.Pop().has_value());
}

TEST(VlinkDuelQueue, FourProducersFourConsumersEveryItemOnceInProducerOrder)
{
    constexpr int kProducers = 4;
    constexpr int kConsumers = 4;
    constexpr uint32_t kPerProducer = 50000;
    DuelNonblockingQueue<uint64_t> queue;
    std::atomic<uint64_t> taken{0};
    std::vector<std::vector<uint64_t>> seen(kConsumers);
    std::vector<std::thread> threads;
    for (int c = 0; c < kConsumers; ++c) {
        threads.emplace_back([&, c] {
            while (taken.load() < uint64_t{kProducers} * kPerProducer) {
                if (std::optional<uint64_t> item = queue.Pop()) {
                    seen[c].push_back(*item);
                    taken.fetch_add(1);
                } else {
                    std::this_thread::yield();
                }
            }
        });
    }
    for (int p = 0; p < kProducers; ++p) {
        threads.emplace_back([&, p] {
            for (uint32_t i = 0; i < kPerProducer; ++i) {
                queue.Push((uint64_t(p) << 32) | i);
            }
        });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    std::vector<uint32_t> count(size_t{kProducers} * kPerProducer, 0);
    for (const auto &list : seen) {
        // Within one consumer, one producer's items come in the order pushed.
        std::vector<int64_t> last(kProducers, -1);
        for (uint64_t item : list) {
            int p = static_cast<int>(item >> 32);
            int64_t i = static_cast<int64_t>(item & 0xFFFFFFFFu);
            EXPECT_GT(i, last[p]);
            last[p] = i;
            ++count[size_t(p) * kPerProducer + size_t(i)];
        }
    }
    for (uint32_t c : count) {
        ASSERT_EQ(c, 1u);
    }
    EXPECT_TRUE(queue.IsEmpty());
}

namespace {

std::set<std::string> ThreadIds()
{
    std::set<std::string> ids;
    if (DIR *d = opendir("/proc/self/task")) {
        while (dirent *e = readdir(d)) {
            if (e->d_name[0] != '.') {
                ids.insert(e->d_name);
            }
        }
        closedir(d);
    }
    return ids;
}

// How often the threads blocked (their voluntary context switches: each is one wake-up later).
uint64_t Blocks(const std::set<std::string> &ids)
{
    uint64_t total = 0;
    for (const std::string &id : ids) {
        std::ifstream status("/proc/self/task/" + id + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                total += std::stoull(line.substr(24));
            }
        }
    }
    return total;
}

}  // namespace

// A still screen hands the pool a few tasks a picture, one at a time: each such task wakes one
// worker, not also a second one that only goes back to wait (ten workers and a lock held while
// waiting made it two wake-ups a task).
TEST(VlinkThreadPool, ATaskHandedToAnIdlePoolWakesOneWorker)
{
    constexpr int kTasks = 300;
    const std::set<std::string> before = ThreadIds();
    ThreadPool pool(10);
    std::set<std::string> workers;
    for (const std::string &id : ThreadIds()) {
        if (before.count(id) == 0) {
            workers.insert(id);
        }
    }
    ASSERT_EQ(workers.size(), 10u);
    // Every worker has run once and gone back to wait, so the count starts from a pool at rest.
    for (int i = 0; i < 20; ++i) {
        std::promise<void> *h = pool.Add([] { return 0; });
        ASSERT_NE(h, nullptr);
        h->get_future().wait();
        delete h;
    }
    const uint64_t start = Blocks(workers);
    std::atomic<int> ran{0};
    for (int i = 0; i < kTasks; ++i) {
        // A picture's work takes a while (spun, not slept: a sleep would be a wait of its own), so
        // a worker woken for the lock alone has long gone back to wait when the task ends.
        std::promise<void> *h = pool.Add([&ran] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
            while (std::chrono::steady_clock::now() < end) {
            }
            ran.fetch_add(1);
            return 0;
        });
        ASSERT_NE(h, nullptr);
        h->get_future().wait();
        delete h;
    }
    EXPECT_EQ(ran.load(), kTasks);
    const uint64_t blocks = Blocks(workers) - start;
    EXPECT_LE(blocks, uint64_t{kTasks} * 5u / 4u) << blocks << " waits of the workers for " << kTasks << " tasks";
}

// A frame that passes two nodes: the first node's task hands the picture on as its last act, and
// the worker that ran it runs the next node's task too, waking no other worker (two wake-ups a
// frame before). Handed in so from outside the pool, a task is still run at once.
TEST(VlinkThreadPool, ATaskAWorkerHandsOnAsItsLastActWakesNoOtherWorker)
{
    constexpr int kFrames = 300;
    const std::set<std::string> before = ThreadIds();
    ThreadPool pool(10);
    std::set<std::string> workers;
    for (const std::string &id : ThreadIds()) {
        if (before.count(id) == 0) {
            workers.insert(id);
        }
    }
    ASSERT_EQ(workers.size(), 10u);
    for (int i = 0; i < 20; ++i) {
        std::promise<void> *h = pool.Add([] { return 0; }, true);
        ASSERT_NE(h, nullptr);
        h->get_future().wait();
        delete h;
    }
    auto spin = [] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
        while (std::chrono::steady_clock::now() < end) {
        }
    };
    const uint64_t start = Blocks(workers);
    std::atomic<int> sameWorker{0};
    for (int i = 0; i < kFrames; ++i) {
        std::promise<void> *second = nullptr;
        std::promise<void> *first = pool.Add([&] {
            spin();
            const std::thread::id mine = std::this_thread::get_id();
            second = pool.Add([&sameWorker, mine, spin] {
                spin();
                sameWorker.fetch_add(std::this_thread::get_id() == mine ? 1 : 0);
                return 0;
            }, true);
            return 0;
        });
        ASSERT_NE(first, nullptr);
        first->get_future().wait();
        delete first;
        ASSERT_NE(second, nullptr);
        second->get_future().wait();
        delete second;
    }
    const uint64_t blocks = Blocks(workers) - start;
    EXPECT_LE(blocks, uint64_t{kFrames} * 5u / 4u) << blocks << " waits of the workers for " << kFrames << " frames";
    // Mostly the same worker; another one that a signal left over from a task taken before its
    // signal came had woken may take it first (still one wake-up).
    std::printf("%d of %d second tasks ran on the first one's worker, %llu waits\n", sameWorker.load(), kFrames,
                static_cast<unsigned long long>(blocks));
}

// A picture handed in from outside the pool wakes a worker whose task hands it on to the next
// node at once, which needs the pool's lock: the worker must find it free, not held by the
// thread that woke it until that thread's Add returns (the worker then slept on the lock and
// was woken a second time for the same picture).
TEST(VlinkThreadPool, AWorkerIsWokenWithThePoolLockFree)
{
    ThreadPool pool(2);
    std::atomic<int> signals{0};
    std::atomic<int> heldAtSignal{0};
    pool.SeamAfterSignal([&] {
        signals.fetch_add(1);
        heldAtSignal.fetch_add(pool.SeamCallerHoldsAddsLock() ? 1 : 0);
    });
    for (int i = 0; i < 20; ++i) {
        std::promise<void> *second = nullptr;
        std::promise<void> *first = pool.Add([&] {
            second = pool.Add([] { return 0; }, true);
            return 0;
        });
        ASSERT_NE(first, nullptr);
        first->get_future().wait();
        delete first;
        ASSERT_NE(second, nullptr);
        second->get_future().wait();
        delete second;
    }
    EXPECT_EQ(signals.load(), 20);  // the hand-on, a worker's last act, signals nobody
    EXPECT_EQ(heldAtSignal.load(), 0);
    pool.Stop();
}

TEST(VlinkThreadPool, WithoutWorkersTasksRunInsideAdd)
{
    struct Case {
        uint32_t workers;
        bool stopFirst;
    };
    for (const Case &c : {Case{0, false}, Case{2, true}}) {
        ThreadPool pool(c.workers);
        if (c.stopFirst) {
            pool.Stop();
        }
        std::thread::id ranOn;
        std::promise<void> *handle = pool.Add([&ranOn] {
            ranOn = std::this_thread::get_id();
            return 0;
        });
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(ranOn, std::this_thread::get_id());
        EXPECT_EQ(handle->get_future().wait_for(std::chrono::seconds(0)), std::future_status::ready);
        delete handle;
    }
}

TEST(VlinkThreadPool, OneWorkerKeepsTheOrderOfAThousandTasks)
{
    ThreadPool pool(1);
    std::vector<int> order;
    std::vector<std::promise<void> *> handles;
    for (int i = 0; i < 1000; ++i) {
        handles.push_back(pool.Add([&order, i] {
            order.push_back(i);
            return 0;
        }));
    }
    for (std::promise<void> *handle : handles) {
        ASSERT_NE(handle, nullptr);
        handle->get_future().wait();
        delete handle;
    }
    ASSERT_EQ(order.size(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(order[i], i);
    }
}

TEST(VlinkThreadPool, StopSetsTheHandlesOfTasksItDidNotRun)
{
    VlinkLogCapture log;
    ThreadPool pool(1);
    std::promise<void> gate;
    std::shared_future<void> gateFuture = gate.get_future().share();
    std::promise<void> started;
    std::promise<void> *first = pool.Add([&] {
        started.set_value();
        gateFuture.wait();
        return 0;
    });
    started.get_future().wait();
    std::atomic<int> ran{0};
    std::vector<std::future<void>> waits;
    std::vector<std::promise<void> *> queued;
    for (int i = 0; i < 5; ++i) {
        queued.push_back(pool.Add([&ran] {
            ran.fetch_add(1);
            return 0;
        }));
        waits.push_back(queued.back()->get_future());
    }
    std::thread stopper([&pool] { pool.Stop(); });
    while (pool.IsRunning()) {
        std::this_thread::yield();
    }
    gate.set_value();
    stopper.join();
    for (std::future<void> &wait : waits) {
        wait.wait(); // would hang if Stop left the handles unset
    }
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(pool.DroppedTasks(), 5u);
    EXPECT_TRUE(log.Has("thread pool stopped with 5 tasks not run"));
    // A stopped pool refuses nothing: it runs the task here.
    std::promise<void> *after = pool.Add([&ran] {
        ran.fetch_add(1);
        return 0;
    });
    EXPECT_EQ(ran.load(), 1);
    delete after;
    delete first;
    for (std::promise<void> *handle : queued) {
        delete handle;
    }
}
