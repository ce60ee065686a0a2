// One asynchronous run through the service against the bus hops it is made of, measured in
// one run:
//   AsyncRun  a request through the inspection client (message 19), the service's run of the
//             item in this process (message 4 and its answer) and the result back as
//             notification 0                 vs  two asynchronous hops between two test tasks
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "vyra_bench_ratio.h"
#include "vyra_om_inspect_client.h"
#include "vyra_om_inspect_server.h"
#include "vyra_os_msg.h"
#include "vyra_test_bus_task.h"

namespace {

std::mutex g_mu;
std::condition_variable g_cv;
uint64_t g_done = 0;

void Arrived()
{
    std::lock_guard<std::mutex> lock(g_mu);
    ++g_done;
    g_cv.notify_all();
}

void WaitDone(uint64_t target)
{
    std::unique_lock<std::mutex> lock(g_mu);
    g_cv.wait(lock, [target] { return g_done >= target; });
}

void ItemHandler(const char *, uint32_t, InspectItemResult *result)
{
    std::strcpy(result->result, "success");
}

void Notify(uint32_t msgId, uint32_t, uint32_t, const void *data)
{
    if (msgId == INSPECT_NOTIFY_SINGLE && data != nullptr &&
        std::strcmp(static_cast<const InspectItemResult *>(data)->itemName, "bench_item") == 0) {
        Arrived();
    }
}

void SendTo(const char *task, uint32_t msgId)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    std::strcpy(msg.recvTaskName, task);
    msg.msgId = msgId;
    static const char kText[] = "{\"name\":\"bench_item\"}";
    msg.data = const_cast<char *>(kText);
    msg.dataLen = sizeof(kText);
    (void)OsMsgAsynSend(&msg);
}

int HopB(TagMsgBlock *) { SendTo("bench_a", 2u); return 0; }
int HopA(TagMsgBlock *) { Arrived(); return 0; }

void BM_Base_AsyncRun(benchmark::State &state)
{
    vyra::test::BusTask a("bench_a", 0, HopA);
    vyra::test::BusTask b("bench_b", 0, HopB);
    uint64_t target = 0;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        target = g_done;
    }
    for (auto _ : state) {
        SendTo("bench_b", 1u);
        WaitDone(++target);
    }
}

void BM_Service_AsyncRun(benchmark::State &state)
{
    const char text[] = "{\"name\":\"bench_item\"}";
    InspectItemInfo item;
    std::memset(&item, 0, sizeof(item));
    item.param = text;
    item.paramLen = sizeof(text);
    uint64_t target = 0;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        target = g_done;
    }
    for (auto _ : state) {
        if (VyraOmInspectASyncRequest(&item) != 0) {
            state.SkipWithError("request refused");
            break;
        }
        WaitDone(++target);
    }
}

BENCHMARK(BM_Base_AsyncRun)->UseRealTime();
BENCHMARK(BM_Service_AsyncRun)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    (void)OsMsgInit("sysctrl");
    vyra::test::BusTask sysctrl("sysctrl", 0, [](TagMsgBlock *) { return 0; });
    std::thread service([] { (void)VyraInspectTaskMain(nullptr); });
    if (VyraOmInspectClientInit("inspbench", 9u) != 0) {
        std::fprintf(stderr, "no inspection client\n");
        return 1;
    }
    (void)VyraOmInspectNotifyCallback(Notify);
    InspectItemInfo reg;
    std::memset(&reg, 0, sizeof(reg));
    std::strcpy(reg.itemName, "bench_item");
    reg.handler = ItemHandler;
    reg.timeout = 1000u;
    (void)VyraOmInspectRegHandler(&reg, 1u);
    // The registration is asynchronous: wait until the item is known (idle).
    for (int i = 0; i < 1000 && VyraOmInspectGetServerState("bench_item", 11u) != 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto &t = reporter.Times();
    auto base = t.find("BM_Base_AsyncRun/real_time");
    auto svc = t.find("BM_Service_AsyncRun/real_time");
    if (base != t.end() && svc != t.end() && base->second > 0) {
        std::printf("\nratio = asynchronous run through the service / two bus hops\n%-40s %8.2f\n",
                    "AsyncRun", svc->second / base->second);
    }
    (void)OsMsgDestroy("sysctrl");
    service.join();
    return 0;
}
