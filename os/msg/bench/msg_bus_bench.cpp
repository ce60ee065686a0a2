// Bus hops against plain baselines in the same run, printed as ratios:
//   async send -> handler (1:1 and 8:1 producers; 0, 1500 and 65536-byte payloads) against a
//   mutex + condition variable std::deque queue doing the same header and data copies;
//   synchronous request round trip against a condition-variable ping-pong pair;
//   fan-out of one event to 64 subscribers against 64 direct sends.
#include <benchmark/benchmark.h>

#include <atomic>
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

#include "vyra_os_msg.h"

namespace {

constexpr int kBatch = 2000;
// Deep enough for one whole round of the 8 producers: the loop-back path drops what a full
// ring cannot take, so the sink must never be full.
constexpr uint32_t kSinkDepth = 16384;
// The system's own bus name: a requester thread keeps its response slot between requests.
constexpr const char *kBus = "sysctrl";

// ---- The bus ----------------------------------------------------------------------------

std::atomic<uint64_t> g_handled{0};
int CountingHandler(TagMsgBlock *msg)
{
    benchmark::DoNotOptimize(msg->data);
    g_handled.fetch_add(1, std::memory_order_release);
    return 0;
}

int EchoHandler(TagMsgBlock *msg)
{
    (void)OsMsgSynSendResp(msg, msg->data, msg->dataLen);
    return 0;
}

constexpr uint32_t kFanEvent = 0x5000u;
constexpr int kFanTasks = 64;
std::atomic<uint64_t> g_fanHandled{0};
int FanHandler(TagMsgBlock *msg)
{
    benchmark::DoNotOptimize(msg->data);
    g_fanHandled.fetch_add(1, std::memory_order_release);
    return 0;
}

std::string FanName(int i)
{
    char name[16];
    std::snprintf(name, sizeof(name), "fan%02d", i);
    return name;
}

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
            loops.emplace_back([name] { (void)OsMsgTaskRoutineByName(name.c_str()); });
            std::memset(&subs[i], 0, sizeof(subs[i]));
            subs[i].eventId = kFanEvent;
            std::strcpy(subs[i].pubProcName, kBus);
            std::strcpy(subs[i].pubTaskName, "benchpub");
            std::strcpy(subs[i].subTaskName, name.c_str());
        }
        (void)OsMsgSubscribeEvent(subs.data(), kFanTasks);
    }
    ~Bus()
    {
        (void)OsMsgUninit();
        for (auto &t : loops) {
            t.join();
        }
    }
};
std::unique_ptr<Bus> g_bus;
Bus &TheBus()
{
    if (!g_bus) {
        g_bus.reset(new Bus);
    }
    return *g_bus;
}

void SendMany(const char *recvProc, const std::vector<uint8_t> &payload, int count)
{
    for (int i = 0; i < count; ++i) {
        for (;;) {
            TagMsgBlock m;
            std::memset(&m, 0, sizeof(m));
            std::strcpy(m.recvProcName, recvProc);
            std::strcpy(m.recvTaskName, "sink");
            m.msgId = static_cast<uint32_t>(i);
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

void RunBusAsync(benchmark::State &state, const char *recvProc)
{
    TheBus();
    const int producers = static_cast<int>(state.range(0));
    std::vector<uint8_t> payload(static_cast<size_t>(state.range(1)), 0x42);
    for (auto _ : state) {
        uint64_t target = g_handled.load() + static_cast<uint64_t>(producers) * kBatch;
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
        while (g_handled.load(std::memory_order_acquire) < target) {
            std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(state.iterations() * producers * kBatch);
}

void BM_Bus_Async(benchmark::State &state) { RunBusAsync(state, kBus); }
void BM_BusLoopback_Async(benchmark::State &state) { RunBusAsync(state, "elsewhere"); }

// ---- Baseline: mutex + condition variable deque ---------------------------------------------

struct Item {
    TagMsgBlock header;
};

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
                    if (q.empty()) {
                        return;
                    }
                    it = q.front();
                    q.pop_front();
                }
                (void)CountingHandlerBase(&it.header);
                if (it.header.data != nullptr) {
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
        cv.notify_one();
    }
};

void BM_Base_Async(benchmark::State &state)
{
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

void BM_Bus_SyncRoundTrip(benchmark::State &state)
{
    TheBus();
    std::vector<uint8_t> payload(static_cast<size_t>(state.range(0)), 0x17);
    for (auto _ : state) {
        TagMsgBlock m;
        std::memset(&m, 0, sizeof(m));
        std::strcpy(m.recvProcName, kBus);
        std::strcpy(m.recvTaskName, "echo");
        m.msgId = 1;
        m.data = payload.empty() ? nullptr : payload.data();
        m.dataLen = static_cast<uint32_t>(payload.size());
        TagMsgBlock *resp = nullptr;
        if (OsMsgSynSend(&m, &resp, 5000) != OS_MSG_OK) {
            state.SkipWithError("request failed");
            break;
        }
        (void)OsMsgSynRespFree(resp);
    }
    state.SetItemsProcessed(state.iterations());
}

struct PingPong {
    std::mutex mu;
    std::condition_variable cv;
    int turn = 0;  // 0 idle, 1 request posted, 2 answer posted
    bool stop = false;
    std::vector<uint8_t> req, resp;
    std::thread server;
    PingPong()
    {
        server = std::thread([this] {
            std::unique_lock<std::mutex> l(mu);
            for (;;) {
                cv.wait(l, [this] { return stop || turn == 1; });
                if (stop) {
                    return;
                }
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
    for (auto _ : state) {
        std::unique_lock<std::mutex> l(pp.mu);
        pp.req = payload;
        pp.turn = 1;
        pp.cv.notify_all();
        pp.cv.wait(l, [] { return pp.turn == 2; });
        pp.turn = 0;
        benchmark::DoNotOptimize(pp.resp.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// ---- Fan-out of one event to 64 subscribers, against 64 direct sends ------------------------------

void WaitFan(uint64_t target)
{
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
    ev.dataLen = static_cast<int32_t>(payload.size());
    for (auto _ : state) {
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

void AsyncArgs(benchmark::internal::Benchmark *b)
{
    for (int producers : {1, 8}) {
        for (int size : {0, 1500, 65536}) {
            b->Args({producers, size});
        }
    }
    b->UseRealTime();
}

BENCHMARK(BM_Base_Async)->Apply(AsyncArgs);
BENCHMARK(BM_Bus_Async)->Apply(AsyncArgs);
BENCHMARK(BM_BusLoopback_Async)->Apply(AsyncArgs);
BENCHMARK(BM_Base_SyncRoundTrip)->Arg(0)->Arg(1500)->UseRealTime();
BENCHMARK(BM_Bus_SyncRoundTrip)->Arg(0)->Arg(1500)->UseRealTime();
// Baseline for fan-out: the same deliveries as direct sends through the bus.
BENCHMARK(BM_Base_FanOut64)->Arg(4)->Arg(584)->UseRealTime();
BENCHMARK(BM_Bus_FanOut64)->Arg(4)->Arg(584)->UseRealTime();

// Collects the time per item of every run so that each bus figure can be set against its
// baseline.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto &r : runs) {
            double items = 0;
            auto it = r.counters.find("items_per_second");
            if (it != r.counters.end()) {
                items = it->second.value;
            }
            if (items > 0) {
                perItemNs[r.benchmark_name()] = 1e9 / items;
            }
        }
    }
    std::map<std::string, double> perItemNs;
};

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratio = time per message of the bus / time per message of the baseline\n");
    for (const auto &kv : reporter.perItemNs) {
        const std::string &name = kv.first;
        for (const char *bus : {"BM_Bus_", "BM_BusLoopback_"}) {
            if (name.rfind(bus, 0) == 0) {
                std::string base = "BM_Base_" + name.substr(std::strlen(bus));
                auto b = reporter.perItemNs.find(base);
                if (b != reporter.perItemNs.end() && b->second > 0) {
                    std::printf("%-45s %8.2f\n", name.c_str(), kv.second / b->second);
                }
            }
        }
    }
    g_bus.reset();
    return 0;
}
