/*
 * Timer manager hot paths against a plain std::multimap timer list (keyed by expiry
 * tick, one mutex) doing the same work in the same binary:
 *   CreateDelete/<impl>/N  create and delete one timer while N others are live;
 *   Tick/<impl>/N          one tick with N live periodic timers of spread periods; both
 *                          hand each expiry to a consumer thread (the baseline through
 *                          a std::deque with a mutex and a condition variable).
 *   TickAllExpire/<impl>/N N timers of period 1: every tick hands N expiries over.
 *   RelStartStop/<impl>/N  start and stop N relative timers (far intervals), then one
 *                          round runs what was posted; baseline: a std::priority_queue
 *                          under a mutex with stopped entries dropped lazily.
 *   RelTick/<impl>/N       100 ticks with N periodic relative timers armed on far lists;
 *                          baseline: the same timers in a std::priority_queue.
 * The program prints each manager/baseline ratio at the end.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "timer_seam.h"
#include "vyra_bench_ratio.h"
#include "vyra_os_timer.h"

namespace {

// Callbacks on both sides do this same increment, so their cost weighs equally in the ratios.
// Relaxed order is enough because no other data is published through the counter.
std::atomic<uint64_t> g_fired{0};

int32_t Count(OsTmrInfo *) {
    g_fired.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// 997 is prime and does not divide 7919, so the first 997 indexes get distinct periods from 1 to
// 997: index 0 gives 1, index 1 gives 941, index 2 gives 884. The added 1 rules out a period of 0.
uint32_t SpreadPeriod(uint32_t i) { return (i * 7919u) % 997u + 1u; }

/* ---- Baseline: a multimap of expiry tick to timer ---- */

class MultimapTimers {
public:
    MultimapTimers() : consumer_([this] { Consume(); }) {}
    // Consume returns only once the queue is empty, so tasks already queued still run before the
    // join. The join has to finish before the mutex, condition variable and queue are destroyed.
    ~MultimapTimers() {
        {
            std::lock_guard<std::mutex> lk(queueLock_);
            stop_ = true;
        }
        queueCv_.notify_one();
        consumer_.join();
    }
    struct Timer {
        uint32_t period;
        bool periodic;
        int32_t (*callback)(OsTmrInfo *);
        OsTmrInfo args;
    };
    using Handle = std::multimap<uint64_t, Timer>::iterator;

    // The key is an absolute tick: period 500 created at tick 20 is stored under 520. The returned
    // iterator stays valid while other timers come and go, so Delete needs no search.
    Handle Create(uint32_t period, bool periodic) {
        std::lock_guard<std::mutex> lk(lock_);
        return timers_.emplace(now_ + period, Timer{period, periodic, Count, OsTmrInfo{}});
    }
    // The timer must not have expired since Create. Tick extracts the node of an expired timer,
    // which invalidates the iterator even when a periodic timer is put back.
    void Delete(Handle h) {
        std::lock_guard<std::mutex> lk(lock_);
        timers_.erase(h);
    }
    // Locks are taken in the order lock_, then queueLock_. The consumer takes only queueLock_, so
    // the two threads cannot deadlock.
    void Tick() {
        std::lock_guard<std::mutex> lk(lock_);
        ++now_;
        // A periodic timer returns under now_ + period, which is past now_ for periods of 1 or
        // more: period 1 expiring at tick 5 goes back under 6. A period of 0 would keep this loop
        // running forever.
        while (!timers_.empty() && timers_.begin()->first <= now_) {
            // Extracting the node lets a periodic timer be given a new key and reinserted without
            // another allocation.
            auto node = timers_.extract(timers_.begin());
            {
                std::lock_guard<std::mutex> q(queueLock_);
                queue_.push_back({node.mapped().callback, node.mapped().args});
            }
            // Waking one waiter is enough: Drain, the other user of this condition variable, is
            // called from the ticking thread and so cannot be waiting here.
            queueCv_.notify_one();
            if (node.mapped().periodic) {
                node.key() = now_ + node.mapped().period;
                timers_.insert(std::move(node));
            }
        }
    }

    // An empty queue means the last task has been taken, not that its callback has returned; the
    // join in the destructor covers that.
    void Drain() {
        std::unique_lock<std::mutex> lk(queueLock_);
        queueCv_.wait(lk, [this] { return queue_.empty(); });
    }

private:
    struct Task {
        int32_t (*callback)(OsTmrInfo *);
        OsTmrInfo args;
    };
    void Consume() {
        std::unique_lock<std::mutex> lk(queueLock_);
        for (;;) {
            queueCv_.wait(lk, [this] { return stop_ || !queue_.empty(); });
            // Being woken by stop_ is not enough to leave; the thread first works off what is
            // queued.
            if (queue_.empty()) {
                return;
            }
            Task t = queue_.front();
            queue_.pop_front();
            // The callback runs without the lock so that Tick can go on queueing meanwhile. The
            // task was copied out first, so it does not depend on the deque.
            lk.unlock();
            t.callback(&t.args);
            lk.lock();
            if (queue_.empty()) {
                // Drain waits on the same condition variable for exactly this state.
                queueCv_.notify_all();
            }
        }
    }

    std::mutex lock_;
    uint64_t now_ = 0;
    std::multimap<uint64_t, Timer> timers_;
    std::mutex queueLock_;
    std::condition_variable queueCv_;
    std::deque<Task> queue_;
    bool stop_ = false;
    // Declared last because members are built in declaration order: the thread starts running
    // Consume at once and needs the lock, the queue and stop_ to exist.
    std::thread consumer_;
};

/* ---- The manager ---- */

struct ManagerSetup {
    // Manual ticking is selected before the manager is initialised, since the benchmarks drive
    // time themselves through ManagerTickOnce.
    ManagerSetup() {
        vyra_timer::ManagerSetManualTickForTest(true);
        OsTmrManagerInit(0, 10000, 0);
    }
};

// A timer that cannot be created is skipped, so the list may be shorter than n. With everyTick
// each timer has period 1 and expires on each tick.
std::vector<void *> MakeTimers(uint32_t n, bool everyTick = false) {
    std::vector<void *> handles;
    for (uint32_t i = 0; i < n; ++i) {
        OsTmrInfo info{};
        info.interval10Ms = everyTick ? 1 : SpreadPeriod(i);
        info.tmrType = OS_TMR_TYPE_PERIOD;
        info.callback = Count;
        void *h = nullptr;
        if (OsTmrCreate(&info, &h) == 0) {
            handles.push_back(h);
        }
    }
    return handles;
}

void DeleteTimers(const std::vector<void *> &handles) {
    for (void *h : handles) {
        OsTmrDelete(h);
    }
}

void BM_CreateDeleteVyra(benchmark::State &state) {
    // Google Benchmark may call the function several times while it settles the iteration count;
    // the static keeps the setup from being repeated on each call.
    static ManagerSetup setup;
    auto live = MakeTimers((uint32_t)state.range(0));
    OsTmrInfo info{};
    info.interval10Ms = 500;
    info.tmrType = OS_TMR_TYPE_PERIOD;
    info.callback = Count;
    for (auto _ : state) {
        void *h = nullptr;
        OsTmrCreate(&info, &h);
        OsTmrDelete(h);
        benchmark::DoNotOptimize(h);
    }
    // The manager outlives this run, so timers left behind would add to the live count of the next
    // one. The multimap version needs no such step because its timers die with the local object.
    DeleteTimers(live);
}

void BM_CreateDeleteMultimap(benchmark::State &state) {
    MultimapTimers timers;
    for (uint32_t i = 0; i < (uint32_t)state.range(0); ++i) {
        timers.Create(SpreadPeriod(i), true);
    }
    for (auto _ : state) {
        auto h = timers.Create(500, true);
        timers.Delete(h);
    }
}

void BM_TickVyra(benchmark::State &state) {
    static ManagerSetup setup;
    auto live = MakeTimers((uint32_t)state.range(0));
    for (auto _ : state) {
        vyra_timer::ManagerTickOnce();
    }
    // Once ticking has stopped and the timers are deleted, no new expiries are produced and the
    // pending count can drain to 0. The wait comes after the measured loop, so it is not timed.
    DeleteTimers(live);
    /* let the consumer finish before the next run */
    while (vyra_timer::ManagerPendingCountForTest() != 0) {
    }
}

void BM_TickAllExpireVyra(benchmark::State &state) {
    static ManagerSetup setup;
    auto live = MakeTimers((uint32_t)state.range(0), true);
    // Only the handover is timed, plus whatever contention the consumer causes: with 255 timers,
    // 10 iterations queue 2550 expiries, and the backlog is worked off after the loop.
    for (auto _ : state) {
        vyra_timer::ManagerTickOnce();
    }
    DeleteTimers(live);
    while (vyra_timer::ManagerPendingCountForTest() != 0) {
    }
}

void BM_TickAllExpireMultimap(benchmark::State &state) {
    MultimapTimers timers;
    for (uint32_t i = 0; i < (uint32_t)state.range(0); ++i) {
        timers.Create(1, true);
    }
    for (auto _ : state) {
        timers.Tick();
    }
    timers.Drain();
}

void BM_TickMultimap(benchmark::State &state) {
    MultimapTimers timers;
    for (uint32_t i = 0; i < (uint32_t)state.range(0); ++i) {
        timers.Create(SpreadPeriod(i), true);
    }
    for (auto _ : state) {
        timers.Tick();
    }
    timers.Drain();
}

// 255 live timers plus the one being created make 256, the largest count the Tick runs use.
BENCHMARK(BM_CreateDeleteVyra)->Name("CreateDelete/vyra")->Arg(0)->Arg(128)->Arg(255);
BENCHMARK(BM_CreateDeleteMultimap)->Name("CreateDelete/multimap")->Arg(0)->Arg(128)->Arg(255);
BENCHMARK(BM_TickVyra)->Name("Tick/vyra")->Arg(16)->Arg(128)->Arg(256);
BENCHMARK(BM_TickMultimap)->Name("Tick/multimap")->Arg(16)->Arg(128)->Arg(256);
BENCHMARK(BM_TickAllExpireVyra)->Name("TickAllExpire/vyra")->Arg(255);
BENCHMARK(BM_TickAllExpireMultimap)->Name("TickAllExpire/multimap")->Arg(255);

/* ---- Relative timers ---- */

void NoOp(void *) { g_fired.fetch_add(1, std::memory_order_relaxed); }

// The results lie between 10240 and 60239: index 0 gives 10240, index 1 gives 18159. 7919 shares
// no factor with 50000, so the 2000 timers all get different intervals.
uint32_t FarInterval(uint32_t i) { return 10240u + (i * 7919u) % 50000u; }

/* 2000 periodic relative timers (the most the service holds), shared by both runs. */
struct PetimerSetup {
    std::vector<OsRelTimerHandle> timers;
    explicit PetimerSetup(uint32_t mode) {
        // Manual ticks are chosen before the timer task is started, so that PetimerStepForTest
        // sets the pace.
        vyra_timer::PetimerSetManualTicksForTest(true);
        OsStartTimerTask(nullptr, nullptr);
        for (uint32_t i = 0; i < 2000; ++i) {
            OsRelTimerHandle h = OsCreateRelTimerM(NoOp, mode, __LINE__, __FILE__);
            // Failed creations are left out, which is why the benchmarks limit their count to
            // timers.size().
            if (h != nullptr) {
                timers.push_back(h);
            }
        }
    }
};

// The timers are created on first use and then kept, so each benchmark has to leave them stopped
// for the next run.
PetimerSetup &RelTimers() {
    static PetimerSetup setup(OS_RELTIMER_MODE_PERIOD);
    return setup;
}

/* A min-heap of (expiry tick, timer, generation); a stop bumps the generation and the
 * stale entry is dropped when it reaches the top. */
class HeapTimers {
public:
    explicit HeapTimers(uint32_t n) : generation_(n, 0), period_(n, 0) {}
    // Raising the generation also outdates any earlier entry of the same timer, so at most one
    // entry per id is live. Start stores generation 1, Stop makes it 2, and the next Start stores
    // 3; the entry with 1 never fires.
    void Start(uint32_t id, uint32_t ticks) {
        std::lock_guard<std::mutex> lk(lock_);
        period_[id] = ticks;
        heap_.push({now_ + ticks, id, ++generation_[id]});
    }
    void Stop(uint32_t id) {
        std::lock_guard<std::mutex> lk(lock_);
        ++generation_[id];
    }
    void Tick() {
        std::lock_guard<std::mutex> lk(lock_);
        ++now_;
        // A stale entry at the top is removed whatever its expiry; a current one only when due.
        // Stale entries deeper down stay, so the heap can hold more entries than there are running
        // timers.
        while (!heap_.empty() && (heap_.top().generation != generation_[heap_.top().id] || heap_.top().expiry <= now_)) {
            // Copied because pop destroys the element that top refers to.
            Entry e = heap_.top();
            heap_.pop();
            if (e.generation != generation_[e.id]) {
                continue;
            }
            NoOp(nullptr);
            // The generation is kept so that a later Stop still cancels the repeated entry. The
            // period must be at least 1, or the entry would be due again in this same loop.
            heap_.push({now_ + period_[e.id], e.id, e.generation});
        }
    }

private:
    struct Entry {
        uint64_t expiry;
        uint32_t id;
        uint32_t generation;
        // std::greater uses this to put the smallest expiry on top. Timers with equal expiry come
        // out in no particular order.
        bool operator>(const Entry &o) const { return expiry > o.expiry; }
    };
    std::mutex lock_;
    uint64_t now_ = 0;
    std::vector<uint32_t> generation_;
    std::vector<uint32_t> period_;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap_;
};

void BM_RelStartStopVyra(benchmark::State &state) {
    PetimerSetup &setup = RelTimers();
    uint32_t n = std::min((uint32_t)state.range(0), (uint32_t)setup.timers.size());
    for (auto _ : state) {
        for (uint32_t i = 0; i < n; ++i) {
            OsStartRelTimer(setup.timers[i], FarInterval(i), nullptr);
        }
        for (uint32_t i = 0; i < n; ++i) {
            OsStopRelTimerSafe(setup.timers[i], nullptr, nullptr);
        }
        // Starts and stops are posted, so this round belongs inside the measured loop; without it
        // the deferred part of the work would go uncounted.
        vyra_timer::PetimerStepForTest(1, 1);
    }
}

void BM_RelStartStopHeap(benchmark::State &state) {
    uint32_t n = (uint32_t)state.range(0);
    HeapTimers timers(n);
    for (auto _ : state) {
        for (uint32_t i = 0; i < n; ++i) {
            // The interval is converted to the service's own ticks so that both sides work with
            // the same expiry distances.
            timers.Start(i, vyra_timer::RelTimerTicks(FarInterval(i)));
        }
        for (uint32_t i = 0; i < n; ++i) {
            timers.Stop(i);
        }
        timers.Tick();
    }
}

void BM_RelTickVyra(benchmark::State &state) {
    PetimerSetup &setup = RelTimers();
    uint32_t n = std::min((uint32_t)state.range(0), (uint32_t)setup.timers.size());
    for (uint32_t i = 0; i < n; ++i) {
        OsStartRelTimer(setup.timers[i], FarInterval(i), nullptr);
    }
    // This round carries out the posted starts before timing begins, so the loop measures ticks
    // over timers that are already armed.
    vyra_timer::PetimerStepForTest(1, 1);
    for (auto _ : state) {
        vyra_timer::PetimerStepForTest(100, 1);
    }
    for (uint32_t i = 0; i < n; ++i) {
        OsStopRelTimerSafe(setup.timers[i], nullptr, nullptr);
    }
    // The stops are only posted as well; this round applies them so that the shared timers do not
    // stay armed into a later run.
    vyra_timer::PetimerStepForTest(1, 1);
}

void BM_RelTickHeap(benchmark::State &state) {
    uint32_t n = (uint32_t)state.range(0);
    HeapTimers timers(n);
    for (uint32_t i = 0; i < n; ++i) {
        timers.Start(i, vyra_timer::RelTimerTicks(FarInterval(i)));
    }
    for (auto _ : state) {
        // Matches the 100 ticks the service is stepped by in each iteration, which keeps the times
        // per iteration comparable.
        for (int t = 0; t < 100; ++t) {
            timers.Tick();
        }
    }
}

BENCHMARK(BM_RelStartStopVyra)->Name("RelStartStop/vyra")->Arg(2000);
BENCHMARK(BM_RelStartStopHeap)->Name("RelStartStop/heap")->Arg(2000);
BENCHMARK(BM_RelTickVyra)->Name("RelTick/vyra")->Arg(2000);
BENCHMARK(BM_RelTickHeap)->Name("RelTick/heap")->Arg(2000);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter(benchmark::ConsoleReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Full names look like Tick/vyra/16 and Tick/multimap/16, so a pair differs only in the tag
    // between the slashes. Both sides must be registered with the same prefix and arguments to be
    // matched.
    reporter.PrintTagRatios("/vyra/", {"/multimap/", "/heap/"});
    benchmark::Shutdown();
    return 0;
}
