// Bus hops against plain baselines in the same run, printed as ratios:
//   async send -> handler (1:1 and 8:1 producers; 0, 1500 and 65536-byte payloads) against a
//   mutex + condition variable std::deque queue doing the same header and data copies;
//   synchronous request round trip against a condition-variable ping-pong pair;
//   fan-out of one event to 64 subscribers against 64 direct sends;
//   the CPU an idle bus takes (its task loops waiting with nothing queued);
//   busy variants (BM_BusyBus_ / BM_BusyBase_): async 1 -> 1 and the round trip while the
//   program's own load generator keeps twice as many busy threads as cores running.
// Throughput pairs print the time-per-message ratio (below 1: the bus is faster); the
// synchronous pairs also print the ratio of their median round trips.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vyra_bench_load.h"
#include "vyra_bench_ratio.h"
#include "vyra_os_msg.h"

namespace {

// Messages one producer sends per iteration. Eight producers send 8 x 2000 = 16000, which still
// fits the 16384 slots of kSinkDepth; raise the two together, since a dropped message leaves
// RunBusAsync waiting for a count that is not reached.
constexpr int kBatch = 2000;
// Deep enough for one whole round of the 8 producers: the loop-back path drops what a full
// ring cannot take, so the sink must never be full.
constexpr uint32_t kSinkDepth = 16384;
// The system's own bus name: a requester thread keeps its response slot between requests.
constexpr const char *kBus = "sysctrl";

// ---- The bus ----------------------------------------------------------------------------

std::atomic<uint64_t> g_handled{0};
// Runs on the sink loop's thread. The release increment pairs with the acquire load in the waiting
// benchmark thread, and the count is the sole sign that a message has arrived.
int CountingHandler(TagMsgBlock *msg)
{
    // Keeps the pointer load from being optimised away; the payload bytes themselves are not read.
    benchmark::DoNotOptimize(msg->data);
    g_handled.fetch_add(1, std::memory_order_release);
    return 0;
}

// Answers with the request's own bytes, so the response is as long as the request, while the
// requester is blocked in OsMsgSynSend.
int EchoHandler(TagMsgBlock *msg)
{
    (void)OsMsgSynSendResp(msg, msg->data, msg->dataLen);
    return 0;
}

// Serves as the event id of the subscriptions and as the msgId of the baseline's direct sends.
constexpr uint32_t kFanEvent = 0x5000u;
constexpr int kFanTasks = 64;
// Shared by the 64 fan loops, which add to it from their own threads, and kept apart from
// g_handled so that the sink's traffic cannot satisfy a fan-out wait.
std::atomic<uint64_t> g_fanHandled{0};
int FanHandler(TagMsgBlock *msg)
{
    benchmark::DoNotOptimize(msg->data);
    g_fanHandled.fetch_add(1, std::memory_order_release);
    return 0;
}

// Two digits give fan00 to fan63. Registration, subscription and the direct sends of
// BM_Base_FanOut64 build the name here, so they agree on the receiver.
std::string FanName(int i)
{
    char name[16];
    std::snprintf(name, sizeof(name), "fan%02d", i);
    return name;
}

// Owns the bus and one thread per task: sink, echo and the 64 fan tasks, 66 in total. A task is
// registered before its loop starts, because the loop looks the task up by name; the subscriptions
// go in last, in a single call.
struct Bus {
    std::vector<std::thread> loops;
    Bus()
    {
        (void)OsMsgInit(kBus);
        (void)OsMsgRegTask("sink", kSinkDepth, CountingHandler);
        (void)OsMsgRegTask("echo", 0, EchoHandler);
        loops.emplace_back([] { (void)OsMsgTaskRoutineByName("sink"); });
        loops.emplace_back([] { (void)OsMsgTaskRoutineByName("echo"); });
        std::vector<OsMsgSubscribeInfo> subs(kFanTasks);
        for (int i = 0; i < kFanTasks; ++i) {
            std::string name = FanName(i);
            (void)OsMsgRegTask(name.c_str(), 0, FanHandler);
            // The name is captured by copy: the string dies at the end of this pass, possibly
            // before the new thread has read it.
            loops.emplace_back([name] { (void)OsMsgTaskRoutineByName(name.c_str()); });
            // Zeroing first leaves the fields not set below at zero.
            std::memset(&subs[i], 0, sizeof(subs[i]));
            subs[i].eventId = kFanEvent;
            std::strcpy(subs[i].pubProcName, kBus);
            // Has to equal the srcTaskName that BM_Bus_FanOut64 puts in its event. No task of this
            // name is registered here; it just identifies the publisher.
            std::strcpy(subs[i].pubTaskName, "benchpub");
            std::strcpy(subs[i].subTaskName, name.c_str());
        }
        (void)OsMsgSubscribeEvent(subs.data(), kFanTasks);
    }
    ~Bus()
    {
        (void)OsMsgUninit();
        // A join returns once that thread's task routine has returned, so OsMsgUninit has to come
        // before this loop.
        for (auto &t : loops) {
            t.join();
        }
    }
};
std::unique_ptr<Bus> g_bus;
// Creates the bus on first use and returns the same one afterwards. The check takes no lock, so
// the first call must not race with another; main makes it before the benchmarks run.
Bus &TheBus()
{
    if (!g_bus) {
        g_bus.reset(new Bus);
    }
    return *g_bus;
}

// Sends count messages to the sink task, yielding and retrying while the bus answers
// OS_MSG_ERR_FULL. Another result, success or not, moves on to the next message. With several
// producers this runs on several threads that share one payload, which is only read here.
void SendMany(const char *recvProc, const std::vector<uint8_t> &payload, int count)
{
    for (int i = 0; i < count; ++i) {
        for (;;) {
            TagMsgBlock m;
            // The header is rebuilt for each attempt, so its cost is part of the measured time, as
            // it is in the baseline's send loop.
            std::memset(&m, 0, sizeof(m));
            std::strcpy(m.recvProcName, recvProc);
            std::strcpy(m.recvTaskName, "sink");
            m.msgId = static_cast<uint32_t>(i);
            // An empty payload is passed as a null pointer with length 0. The cast is needed
            // because the message's data pointer is not const.
            m.data = payload.empty() ? nullptr : const_cast<uint8_t *>(payload.data());
            m.dataLen = static_cast<uint32_t>(payload.size());
            uint32_t r = OsMsgAsynSend(&m);
            if (r != OS_MSG_ERR_FULL) {
                break;
            }
            std::this_thread::yield();
        }
    }
}

// Body of both bus variants; recvProc alone tells them apart. The first argument is the number of
// producers, the second the payload size in bytes.
void RunBusAsync(benchmark::State &state, const char *recvProc)
{
    TheBus();
    const int producers = static_cast<int>(state.range(0));
    std::vector<uint8_t> payload(static_cast<size_t>(state.range(1)), 0x42);
    for (auto _ : state) {
        // Taken before the first send. The previous iteration waited for its last message, so none
        // is in flight: with 4000 handled and 8 producers the target is 4000 + 16000 = 20000.
        uint64_t target = g_handled.load() + static_cast<uint64_t>(producers) * kBatch;
        // A single producer sends from the benchmark thread itself. With eight, creating and
        // joining the threads counts in the time, and BM_Base_Async does the same to stay
        // comparable.
        if (producers == 1) {
            SendMany(recvProc, payload, kBatch);
        } else {
            std::vector<std::thread> ts;
            for (int p = 0; p < producers; ++p) {
                ts.emplace_back([&] { SendMany(recvProc, payload, kBatch); });
            }
            for (auto &t : ts) {
                t.join();
            }
        }
        // The iteration ends when the last message is handled, not when it is sent, so the time
        // covers the delivery too.
        while (g_handled.load(std::memory_order_acquire) < target) {
            std::this_thread::yield();
        }
    }
    // Gives the report its items_per_second, from which the time per message is derived.
    state.SetItemsProcessed(state.iterations() * producers * kBatch);
}

void BM_Bus_Async(benchmark::State &state) { RunBusAsync(state, kBus); }
// The receiver's process name differs from kBus, yet the messages must still reach this program's
// sink, because the wait counts CountingHandler's calls.
void BM_BusLoopback_Async(benchmark::State &state) { RunBusAsync(state, "elsewhere"); }

// ---- Baseline: mutex + condition variable deque ---------------------------------------------

struct Item {
    // Copied shallowly. Once queued, data is null or a malloc buffer that the consumer frees.
    TagMsgBlock header;
};

// The baseline queue: Push copies the payload and queues the header under the mutex, and one
// consumer thread pops, counts and frees. The thread starts in the constructor body, after the
// other members are initialised.
struct DequeQueue {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<Item> q;
    bool stop = false;
    std::atomic<uint64_t> handled{0};
    std::thread consumer;
    DequeQueue()
    {
        consumer = std::thread([this] {
            for (;;) {
                Item it;
                {
                    std::unique_lock<std::mutex> l(mu);
                    cv.wait(l, [this] { return stop || !q.empty(); });
                    // Empty after the wait means stop was set. Items still queued at that point
                    // are handled first, so their buffers are freed before the thread ends.
                    if (q.empty()) {
                        return;
                    }
                    it = q.front();
                    q.pop_front();
                }
                (void)CountingHandlerBase(&it.header);
                if (it.header.data != nullptr) {
                    // The count has already gone up, so clearing and freeing the last payload may
                    // run past the moment the producer sees its target; for earlier messages this
                    // work delays the next pop.
                    std::memset(it.header.data, 0, it.header.dataLen);
                    std::free(it.header.data);
                }
            }
        });
    }
    ~DequeQueue()
    {
        {
            std::lock_guard<std::mutex> l(mu);
            // Set under the mutex so that the consumer cannot miss it between testing its
            // condition and going to sleep.
            stop = true;
        }
        cv.notify_all();
        consumer.join();
    }
    int CountingHandlerBase(TagMsgBlock *msg)
    {
        benchmark::DoNotOptimize(msg->data);
        handled.fetch_add(1, std::memory_order_release);
        return 0;
    }
    // Copies the payload before taking the lock, which keeps the critical section to one
    // push_back. A message of length 0 must carry a null data pointer: the pointer is then kept as
    // it is, and the consumer frees whatever is not null.
    void Push(const TagMsgBlock &m)
    {
        Item it;
        it.header = m;
        if (m.dataLen != 0u) {
            it.header.data = std::malloc(m.dataLen);
            std::memcpy(it.header.data, m.data, m.dataLen);
        }
        {
            std::lock_guard<std::mutex> l(mu);
            q.push_back(it);
        }
        // One waiter at most, the consumer, so waking one is enough.
        cv.notify_one();
    }
};

void BM_Base_Async(benchmark::State &state)
{
    // Shared by the cases of this function, quiet and busy, and kept until the program exits. Its
    // count therefore carries on between cases, which is why the target below is relative.
    static DequeQueue dq;
    const int producers = static_cast<int>(state.range(0));
    std::vector<uint8_t> payload(static_cast<size_t>(state.range(1)), 0x42);
    auto send = [&] {
        for (int i = 0; i < kBatch; ++i) {
            TagMsgBlock m;
            std::memset(&m, 0, sizeof(m));
            std::strcpy(m.recvTaskName, "sink");
            m.msgId = static_cast<uint32_t>(i);
            m.data = payload.empty() ? nullptr : payload.data();
            m.dataLen = static_cast<uint32_t>(payload.size());
            dq.Push(m);
        }
    };
    for (auto _ : state) {
        uint64_t target = dq.handled.load() + static_cast<uint64_t>(producers) * kBatch;
        if (producers == 1) {
            send();
        } else {
            std::vector<std::thread> ts;
            for (int p = 0; p < producers; ++p) {
                ts.emplace_back(send);
            }
            for (auto &t : ts) {
                t.join();
            }
        }
        while (dq.handled.load(std::memory_order_acquire) < target) {
            std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(state.iterations() * producers * kBatch);
}

// ---- Synchronous round trip ----------------------------------------------------------------------

// Each round trip's own time, reported as the median ("p50_us") beside the mean.
struct RoundTrips {
    std::vector<double> us;
    // Records the elapsed time when it goes out of scope. Declared first in the loop body, it is
    // destroyed last, so the time includes freeing the bus's response or releasing the ping-pong's
    // mutex, and a failed request leaves a sample too.
    struct Timer {
        RoundTrips &owner;
        std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
        explicit Timer(RoundTrips &o) : owner(o) {}
        ~Timer()
        {
            owner.us.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        }
    };
    // Called once, after the loop. It reorders the samples, so their order in time is lost.
    void Report(benchmark::State &state)
    {
        state.SetItemsProcessed(state.iterations());
        if (us.empty()) {
            return;
        }
        // Puts just the middle element in its sorted place, which is cheaper than a full sort.
        // Five samples give index 2; four also give index 2, the upper of the two middle ones.
        std::nth_element(us.begin(), us.begin() + us.size() / 2, us.end());
        state.counters["p50_us"] = us[us.size() / 2];
        // With 200 samples this is index 198; with a single sample it is index 0.
        const size_t p99 = std::min(us.size() - 1u, us.size() * 99u / 100u);
        std::nth_element(us.begin(), us.begin() + p99, us.end());
        state.counters["p99_us"] = us[p99];
    }
};

void BM_Bus_SyncRoundTrip(benchmark::State &state)
{
    TheBus();
    std::vector<uint8_t> payload(static_cast<size_t>(state.range(0)), 0x17);
    RoundTrips trips;
    for (auto _ : state) {
        RoundTrips::Timer timer(trips);
        TagMsgBlock m;
        std::memset(&m, 0, sizeof(m));
        std::strcpy(m.recvProcName, kBus);
        std::strcpy(m.recvTaskName, "echo");
        m.msgId = 1;
        m.data = payload.empty() ? nullptr : payload.data();
        m.dataLen = static_cast<uint32_t>(payload.size());
        // On success this points to a response that the caller has to give back with
        // OsMsgSynRespFree.
        TagMsgBlock *resp = nullptr;
        if (OsMsgSynSend(&m, &resp, 5000) != OS_MSG_OK) {
            // Marking the error does not leave the loop by itself, hence the break.
            state.SkipWithError("request failed");
            break;
        }
        (void)OsMsgSynRespFree(resp);
    }
    trips.Report(state);
}

struct PingPong {
    std::mutex mu;
    std::condition_variable cv;
    // Guarded by mu. The client moves it from 0 to 1, the server from 1 to 2, and the client back
    // to 0 after waking.
    int turn = 0;  // 0 idle, 1 request posted, 2 answer posted
    bool stop = false;
    std::vector<uint8_t> req, resp;
    std::thread server;
    PingPong()
    {
        server = std::thread([this] {
            // The server holds the mutex except while it waits; that wait is what lets the client
            // in to post a request.
            std::unique_lock<std::mutex> l(mu);
            for (;;) {
                cv.wait(l, [this] { return stop || turn == 1; });
                if (stop) {
                    return;
                }
                // Together with the client's copy into req, this makes two payload copies per
                // round trip.
                resp = req;
                turn = 2;
                cv.notify_all();
            }
        });
    }
    ~PingPong()
    {
        {
            std::lock_guard<std::mutex> l(mu);
            stop = true;
        }
        cv.notify_all();
        server.join();
    }
};

void BM_Base_SyncRoundTrip(benchmark::State &state)
{
    static PingPong pp;
    std::vector<uint8_t> payload(static_cast<size_t>(state.range(0)), 0x17);
    RoundTrips trips;
    for (auto _ : state) {
        RoundTrips::Timer timer(trips);
        std::unique_lock<std::mutex> l(pp.mu);
        pp.req = payload;
        pp.turn = 1;
        pp.cv.notify_all();
        pp.cv.wait(l, [] { return pp.turn == 2; });
        pp.turn = 0;
        benchmark::DoNotOptimize(pp.resp.data());
    }
    trips.Report(state);
}

// ---- Fan-out of one event to 64 subscribers, against 64 direct sends ------------------------------

void WaitFan(uint64_t target)
{
    // The count only grows, so comparing with less-than also ends the wait if it has gone past the
    // target.
    while (g_fanHandled.load(std::memory_order_acquire) < target) {
        std::this_thread::yield();
    }
}

void BM_Bus_FanOut64(benchmark::State &state)
{
    TheBus();
    std::vector<uint8_t> payload(static_cast<size_t>(state.range(0)), 0x33);
    OsMsgBroadcastInfo ev;
    std::memset(&ev, 0, sizeof(ev));
    std::strcpy(ev.srcTaskName, "benchpub");
    ev.eventId = kFanEvent;
    ev.data = payload.data();
    // The event's length field is signed, unlike dataLen of TagMsgBlock.
    ev.dataLen = static_cast<int32_t>(payload.size());
    for (auto _ : state) {
        // One broadcast must raise the count by 64, one handler call per subscriber. Waiting for
        // that before the next event keeps a single event in flight.
        uint64_t target = g_fanHandled.load() + kFanTasks;
        (void)OsMsgBroadcastEvent(&ev, 1);
        WaitFan(target);
    }
    state.SetItemsProcessed(state.iterations() * kFanTasks);
}

void BM_Base_FanOut64(benchmark::State &state)
{
    TheBus();
    std::vector<uint8_t> payload(static_cast<size_t>(state.range(0)), 0x33);
    // Built before the timed loop, so formatting the names is not charged to the direct sends.
    std::vector<std::string> names;
    for (int i = 0; i < kFanTasks; ++i) {
        names.push_back(FanName(i));
    }
    for (auto _ : state) {
        uint64_t target = g_fanHandled.load() + kFanTasks;
        for (const auto &name : names) {
            TagMsgBlock m;
            std::memset(&m, 0, sizeof(m));
            std::strcpy(m.recvProcName, kBus);
            std::strcpy(m.recvTaskName, name.c_str());
            m.msgId = kFanEvent;
            m.data = payload.data();
            m.dataLen = static_cast<uint32_t>(payload.size());
            (void)OsMsgAsynSend(&m);
        }
        WaitFan(target);
    }
    state.SetItemsProcessed(state.iterations() * kFanTasks);
}

// The asynchronous pairs run interleaved (baseline, bus, loop-back for each case) so that a
// change of the machine's load touches a case's pair alike; registered in main.
void RegisterAsync()
{
    for (int producers : {1, 8}) {
        for (int size : {0, 64, 1500, 65536}) {
            // Real time is needed because the handlers run on other threads, whose CPU time the
            // benchmark thread does not show. It also appends /real_time to the case name, as in
            // BM_Bus_Async/1/64/real_time, which the look-ups in main rely on.
            benchmark::RegisterBenchmark("BM_Base_Async", BM_Base_Async)->Args({producers, size})->UseRealTime();
            benchmark::RegisterBenchmark("BM_Bus_Async", BM_Bus_Async)->Args({producers, size})->UseRealTime();
            benchmark::RegisterBenchmark("BM_BusLoopback_Async", BM_BusLoopback_Async)
                ->Args({producers, size})
                ->UseRealTime();
        }
    }
}
// The busy variants: the same work with the load generator running (started by the first of
// them and kept to the end of the run).
void BM_BusyBase_Async(benchmark::State &state)
{
    // Started before the delegated benchmark enters its timed loop, so starting the load is not
    // measured.
    vyra::bench::BusyLoad::Shared();
    BM_Base_Async(state);
}
void BM_BusyBus_Async(benchmark::State &state)
{
    vyra::bench::BusyLoad::Shared();
    BM_Bus_Async(state);
}
void BM_BusyBase_SyncRoundTrip(benchmark::State &state)
{
    vyra::bench::BusyLoad::Shared();
    BM_Base_SyncRoundTrip(state);
}
void BM_BusyBus_SyncRoundTrip(benchmark::State &state)
{
    vyra::bench::BusyLoad::Shared();
    BM_Bus_SyncRoundTrip(state);
}

// Registered after every quiet case, interleaved, so the load runs only under them.
void RegisterBusy()
{
    // Registers the same six cases three times under the same names. BusReporter files the results
    // by name in running order, so index 0, 1 and 2 of a bus case and of its baseline belong to
    // the same round.
    for (int round = 0; round < 3; ++round) {
        for (int size : {0, 64}) {
            benchmark::RegisterBenchmark("BM_BusyBase_Async", BM_BusyBase_Async)->Args({1, size})->UseRealTime();
            benchmark::RegisterBenchmark("BM_BusyBus_Async", BM_BusyBus_Async)->Args({1, size})->UseRealTime();
        }
        benchmark::RegisterBenchmark("BM_BusyBase_SyncRoundTrip", BM_BusyBase_SyncRoundTrip)->Arg(0)->UseRealTime();
        benchmark::RegisterBenchmark("BM_BusyBus_SyncRoundTrip", BM_BusyBus_SyncRoundTrip)->Arg(0)->UseRealTime();
    }
}
// These macros register during static initialisation, ahead of the calls in main, so the quiet
// round trips and fan-outs come before the asynchronous and busy cases.
BENCHMARK(BM_Base_SyncRoundTrip)->Arg(0)->Arg(1500)->UseRealTime();
BENCHMARK(BM_Bus_SyncRoundTrip)->Arg(0)->Arg(1500)->UseRealTime();
// Baseline for fan-out: the same deliveries as direct sends through the bus.
BENCHMARK(BM_Base_FanOut64)->Arg(4)->Arg(584)->UseRealTime();
BENCHMARK(BM_Bus_FanOut64)->Arg(4)->Arg(584)->UseRealTime();

// ---- An idle bus ---------------------------------------------------------------------------------

// CPU time of the whole process (every task loop of the bus, 66 of them, idle after one message
// each) over a quiet window, in percent of one core.
void BM_Bus_IdleCpu(benchmark::State &state)
{
    TheBus();
    {
        TagMsgBlock m;
        std::memset(&m, 0, sizeof(m));
        std::strcpy(m.recvProcName, kBus);
        std::strcpy(m.recvTaskName, "sink");
        uint64_t target = g_handled.load() + 1u;
        (void)OsMsgAsynSend(&m);
        // Waits for the message to be handled, so that it is not still queued when the quiet
        // window opens.
        while (g_handled.load(std::memory_order_acquire) < target) {
            std::this_thread::yield();
        }
    }
    // Adds user and system time of the whole process in microseconds: 1.5 s user and 0.25 s system
    // give 1750000.
    auto cpuUs = [] {
        struct rusage ru;
        getrusage(RUSAGE_SELF, &ru);
        return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e6 + ru.ru_utime.tv_usec + ru.ru_stime.tv_usec;
    };
    double pct = 0;
    for (auto _ : state) {
        double c0 = cpuUs();
        auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
        double wallUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        // 5000 us of CPU over a window of 1000000 us is 0.5 percent. Several busy threads together
        // can exceed 100.
        pct = 100.0 * (cpuUs() - c0) / wallUs;
    }
    state.counters["cpu_pct_of_core"] = pct;
}
// The argument is the window in milliseconds. The single iteration is fixed because the window
// alone sets the length of the measurement.
BENCHMARK(BM_Bus_IdleCpu)->Arg(1000)->Iterations(1)->UseRealTime();

// Remembers time per message and, for the round trips, the median.
class BusReporter : public vyra::bench::RatioReporter {
public:
    BusReporter() : RatioReporter(Measure::kPerItem) {}
    // The percentile maps are filled before the busy entry is built, since that entry reads them
    // back for the same run. Under a repeated name they keep just the latest value, which is why
    // busy keeps a list.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        RatioReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            auto it = r.counters.find("p50_us");
            if (it != r.counters.end()) {
                p50[r.benchmark_name()] = it->second.value;
            }
            it = r.counters.find("p99_us");
            if (it != r.counters.end()) {
                p99[r.benchmark_name()] = it->second.value;
            }
            // Busy cases run three times each: every run is kept, in order, for the medians.
            if (r.benchmark_name().rfind("BM_Busy", 0) == 0 && r.run_type == Run::RT_Iteration && !r.error_occurred) {
                // Turns the rate into nanoseconds per item: 2000000 items per second give 500.
                // Without a rate the figure is 0, as are the percentiles of the asynchronous
                // cases, which have no such counters.
                auto ips = r.counters.find("items_per_second");
                busy[r.benchmark_name()].push_back(
                    {ips != r.counters.end() && ips->second.value > 0 ? 1e9 / ips->second.value : 0.0,
                     p50.count(r.benchmark_name()) ? p50[r.benchmark_name()] : 0.0,
                     p99.count(r.benchmark_name()) ? p99[r.benchmark_name()] : 0.0});
            }
        }
    }
    std::map<std::string, double> p50;
    std::map<std::string, double> p99;
    struct Figures {
        double nsPerItem;
        double p50us;
        double p99us;
    };
    // Keyed by full case name; the position in the vector is the round.
    std::map<std::string, std::vector<Figures>> busy;
};

// Takes its argument by value because it sorts it. {3, 1, 2} gives 2; an even count gives the
// upper middle value, so {1, 2, 3, 4} gives 3.
double Median(std::vector<double> v)
{
    if (v.empty()) {
        return 0.0;
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Each busy pair ran three times, interleaved: the ratios of each round and their median.
void PrintBusy(const BusReporter &rep)
{
    // Divides one figure of the bus by the same figure of the baseline, round by round; the member
    // pointer selects which. A case that did not run, for instance because it was filtered out,
    // gives an empty list, and print then writes nothing.
    auto ratios = [&rep](const std::string &bus, const std::string &base, double BusReporter::Figures::*field) {
        std::vector<double> out;
        auto b = rep.busy.find(bus);
        auto r = rep.busy.find(base);
        if (b == rep.busy.end() || r == rep.busy.end()) {
            return out;
        }
        for (size_t i = 0; i < b->second.size() && i < r->second.size(); ++i) {
            // A baseline of 0 means that the figure was not measured; the round is left out
            // instead of dividing by zero.
            if (r->second[i].*field > 0) {
                out.push_back(b->second[i].*field / r->second[i].*field);
            }
        }
        return out;
    };
    auto print = [](const char *label, const std::vector<double> &v, bool speed) {
        if (v.empty()) {
            return;
        }
        std::printf("busy %s:", label);
        std::vector<double> shown;
        for (double x : v) {
            // A time ratio of 0.8 is shown as a speed of 1.25. The median is taken from the shown
            // values, after the inversion.
            shown.push_back(speed ? 1.0 / x : x);
            std::printf(" %.2f", shown.back());
        }
        std::printf("  median %.2f\n", Median(shown));
    };
    // hardware_concurrency may return 0 when the count is unknown, so at least one core is
    // assumed. Eight cores print 16 threads.
    std::printf("\nunder load (%u busy threads): ratios per round and their median\n",
                2u * std::max(1u, std::thread::hardware_concurrency()));
    for (const char *size : {"0", "64"}) {
        // Must spell the registered name exactly: function, one producer, size, then the suffix
        // added by UseRealTime. A mismatch makes the line vanish from the output without an error.
        std::string bus = std::string("BM_BusyBus_Async/1/") + size + "/real_time";
        std::string base = std::string("BM_BusyBase_Async/1/") + size + "/real_time";
        std::string label = std::string("async 1 -> 1 ") + size + " B, speed of the bus / the deque (goal >= 1.0)";
        print(label.c_str(), ratios(bus, base, &BusReporter::Figures::nsPerItem), true);
    }
    const std::string bus = "BM_BusyBus_SyncRoundTrip/0/real_time";
    const std::string base = "BM_BusyBase_SyncRoundTrip/0/real_time";
    print("round trip p50, bus / condition ping-pong (goal <= 0.5)", ratios(bus, base, &BusReporter::Figures::p50us), false);
    print("round trip p99, bus / condition ping-pong (goal <= 1.0)", ratios(bus, base, &BusReporter::Figures::p99us), false);
    for (const auto &[name, runs] : rep.busy) {
        // The asynchronous cases have no percentiles, so just the round trips are listed with
        // their raw values.
        if (name.find("SyncRoundTrip") == std::string::npos) {
            continue;
        }
        std::printf("  %s p50/p99 us:", name.c_str());
        for (const auto &f : runs) {
            std::printf(" %.1f/%.1f", f.p50us, f.p99us);
        }
        std::printf("\n");
    }
}

}  // namespace

// Registers the cases, starts the bus, runs everything, stops the load and then prints the ratios
// from what the reporter collected. The reporter has to outlive the run, since the printing reads
// its maps.
int main(int argc, char **argv)
{
    RegisterAsync();
    RegisterBusy();
    benchmark::Initialize(&argc, argv);
    // The bus and its 66 task loops are up and settled before the first measurement, so that
    // no case pays for their start.
    TheBus();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    BusReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    vyra::bench::BusyLoad::Stop();
    std::printf("\ntime per message of the bus / time per message of the baseline (below 1: faster)\n");
    // The trailing underscore keeps the families apart: BM_Bus_ is not a prefix of BM_BusLoopback_
    // or BM_BusyBus_.
    reporter.PrintTagRatios("BM_Bus_", {"BM_Base_"});
    reporter.PrintTagRatios("BM_BusLoopback_", {"BM_Base_"});
    PrintBusy(reporter);
    // Shows how the bus scales: a ratio of 1 means that a message costs the same with eight
    // producers as with one.
    for (const char *size : {"0", "64", "1500"}) {
        std::string one = std::string("BM_Bus_Async/1/") + size + "/real_time";
        std::string eight = std::string("BM_Bus_Async/8/") + size + "/real_time";
        std::string label = std::string("bus 8 producers / 1 producer, time per message, ") + size + " bytes";
        (void)reporter.PrintRatio(eight, one, label.c_str());
    }
    for (const char *size : {"0", "1500"}) {
        std::string bus = std::string("BM_Bus_SyncRoundTrip/") + size + "/real_time";
        std::string base = std::string("BM_Base_SyncRoundTrip/") + size + "/real_time";
        auto b = reporter.p50.find(bus);
        auto r = reporter.p50.find(base);
        // A pair with a missing side, as when a filter excluded it, is skipped. A bus median of 3
        // us against 6 us prints 0.50.
        if (b != reporter.p50.end() && r != reporter.p50.end() && r->second > 0) {
            std::printf("ratio round trip p50 %s / %s = %.2f (%.2f us / %.2f us)\n", bus.c_str(), base.c_str(),
                        b->second / r->second, b->second, r->second);
        }
    }
    // Shuts the bus down and joins its 66 loops while main is still running, instead of leaving
    // that to the destruction of static objects.
    g_bus.reset();
    return 0;
}
