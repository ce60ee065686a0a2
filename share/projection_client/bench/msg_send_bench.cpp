// The engine's internal request path against the bare bus, printed as ratios:
//   ProjectionClientMsgSend -> task "dpCltProc" -> dispatcher -> handler, against OsMsgAsynSend
//   of a record of the same size to a task whose handler only counts it.
// Throughput: batches of posts until all were handled (time per message). Latency: one post and
// the wait until its handler ran. Sizes: a touch event (32), a connect body (1160) and the
// largest body (102336). The mirror touch request is used because it is the frequent one: it is
// neither logged on sending nor on arrival.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "projection_client_internal.h"
#include "vyra_bench_ratio.h"
#include "vyra_os_msg.h"

namespace {

// Posts in one throughput iteration. The item counts multiply by it, so a batch of 512 is still
// reported as time per message.
constexpr int kBatch = 512;
constexpr const char *kRawTask = "rawSink";

// Both counters only grow and are never reset between benchmarks. Each wait therefore aims at the
// current value plus the posts about to be made, not at a fixed number.
std::atomic<uint64_t> g_projHandled{0};
std::atomic<uint64_t> g_rawHandled{0};

// Runs on the mainLoop thread. It reads no body bytes, so its own cost does not grow with the
// message size. The release increment pairs with the acquire load in WaitFor.
uint32_t CountTouch(uint32_t, const uint8_t *body, uint32_t)
{
    benchmark::DoNotOptimize(body);
    g_projHandled.fetch_add(1, std::memory_order_release);
    return 0u;
}

int RawHandler(TagMsgBlock *msg)
{
    benchmark::DoNotOptimize(msg->data);
    g_rawHandled.fetch_add(1, std::memory_order_release);
    return 0;
}

// Owns the bus and the two threads that run its tasks. Both tasks and the touch handler are
// registered before either thread starts, so no loop runs without its task and no post can arrive
// before its handler is set.
struct Bus {
    std::thread mainLoop;
    std::thread rawLoop;
    Bus()
    {
        (void)OsMsgInit(PROJECTION_PROC_NAME);
        (void)OsMsgRegTask(PROJECTION_MAIN_TASK, 0, AirClientPorcessKSOPMsg);
        (void)OsMsgRegTask(kRawTask, 0, RawHandler);
        ProjectionClientSeamSetHandler(PROJECTION_MSG_MIRROR_TOUCH, CountTouch);
        mainLoop = std::thread([] { (void)OsMsgTaskRoutineByName(PROJECTION_MAIN_TASK); });
        rawLoop = std::thread([] { (void)OsMsgTaskRoutineByName(kRawTask); });
    }
    ~Bus()
    {
        (void)OsMsgUnregTask(nullptr, 0, PROJECTION_MAIN_TASK);
        (void)OsMsgUnregTask(nullptr, 0, kRawTask);
        // The joins wait for the loops to return, so the tasks are unregistered first. The bus is
        // taken down only after both threads have ended, since they run inside it until then.
        mainLoop.join();
        rawLoop.join();
        (void)OsMsgUninit();
    }
};
std::unique_ptr<Bus> g_bus;

// The library may call a benchmark function several times while it settles the iteration count, so
// the bus is built once and reused. The call stands before the timed loop, which keeps the setup
// out of the results. No lock is needed, as the benchmarks run on one thread.
void EnsureBus()
{
    if (!g_bus) {
        g_bus.reset(new Bus());
    }
}

uint32_t PostProj(const std::vector<uint8_t> &body)
{
    return ProjectionClientMsgSend(PROJECTION_MSG_MIRROR_TOUCH, 0u, 0u, 0u, 0u, body.data(),
                                   static_cast<uint32_t>(body.size()), PROJECTION_MAIN_TASK, 0u,
                                   PROJECTION_MAIN_TASK, 0u, PROJECTION_SEND_RESERVED, 0u, 0u);
}

uint32_t PostRaw(std::vector<uint8_t> &record)
{
    TagMsgBlock msg;
    // Zeroing first leaves every field not set below at zero.
    std::memset(&msg, 0, sizeof(msg));
    std::strcpy(msg.recvProcName, PROJECTION_PROC_NAME);
    std::strcpy(msg.recvTaskName, kRawTask);
    msg.msgId = PROJECTION_MSG_MIRROR_TOUCH;
    msg.data = record.data();
    msg.dataLen = static_cast<uint32_t>(record.size());
    return OsMsgAsynSend(&msg);
}

void WaitFor(const std::atomic<uint64_t> &counter, uint64_t target)
{
    while (counter.load(std::memory_order_acquire) < target) {
        std::this_thread::yield();
    }
}

void BM_Proj_Throughput(benchmark::State &state)
{
    EnsureBus();
    std::vector<uint8_t> body(static_cast<size_t>(state.range(0)), 0x5A);
    for (auto _ : state) {
        // The previous iteration waited for all its posts, so nothing is in flight here. With 1024
        // handled so far, the target is 1536.
        const uint64_t target = g_projHandled.load() + kBatch;
        for (int i = 0; i < kBatch; ++i) {
            while (PostProj(body) != 0u) {
                std::this_thread::yield();  // ring full: let the dispatcher catch up
            }
        }
        WaitFor(g_projHandled, target);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Raw_Throughput(benchmark::State &state)
{
    EnsureBus();
    // The raw record gets the head and slack lengths on top of the body, so that both paths are
    // compared at equal record size.
    std::vector<uint8_t> record(static_cast<size_t>(state.range(0)) + PROJECTION_MSG_HEAD_LEN + PROJECTION_MSG_SLACK,
                                0x5A);
    for (auto _ : state) {
        const uint64_t target = g_rawHandled.load() + kBatch;
        for (int i = 0; i < kBatch; ++i) {
            while (PostRaw(record) != 0u) {
                std::this_thread::yield();
            }
        }
        // Waiting inside the timed loop makes the result cover handling as well as posting.
        WaitFor(g_rawHandled, target);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Proj_Latency(benchmark::State &state)
{
    EnsureBus();
    std::vector<uint8_t> body(static_cast<size_t>(state.range(0)), 0x5A);
    for (auto _ : state) {
        const uint64_t target = g_projHandled.load() + 1u;
        (void)PostProj(body);
        WaitFor(g_projHandled, target);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Raw_Latency(benchmark::State &state)
{
    EnsureBus();
    std::vector<uint8_t> record(static_cast<size_t>(state.range(0)) + PROJECTION_MSG_HEAD_LEN + PROJECTION_MSG_SLACK,
                                0x5A);
    for (auto _ : state) {
        const uint64_t target = g_rawHandled.load() + 1u;
        (void)PostRaw(record);
        WaitFor(g_rawHandled, target);
    }
    state.SetItemsProcessed(state.iterations());
}

// Handling happens on other threads, so wall time is measured rather than the posting thread's CPU
// time.
BENCHMARK(BM_Proj_Throughput)->Arg(32)->Arg(1160)->Arg(102336)->UseRealTime();
BENCHMARK(BM_Raw_Throughput)->Arg(32)->Arg(1160)->Arg(102336)->UseRealTime();
BENCHMARK(BM_Proj_Latency)->Arg(32)->Arg(1160)->Arg(102336)->UseRealTime();
BENCHMARK(BM_Raw_Latency)->Arg(32)->Arg(1160)->Arg(102336)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Per-item time is needed because one throughput iteration covers 512 messages and one latency
    // iteration a single one.
    vyra::bench::RatioReporter reporter(vyra::bench::RatioReporter::Measure::kPerItem);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\ntime per message of ProjectionClientMsgSend -> dispatcher / of OsMsgAsynSend -> handler "
                "(above 1: the engine's path costs more)\n");
    reporter.PrintTagRatios("BM_Proj_", {"BM_Raw_"});
    // Stops and joins the loops before main returns, rather than leaving it to static destruction.
    g_bus.reset();
    return 0;
}
