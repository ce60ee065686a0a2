// A result-only request (VyraVideoSendSyncMsgWithoutResponse) against a raw OsMsgSynSend of
// the same 16-byte header to the same answering "VCTL" task, in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "video_client_internal.h"
#include "vyra_bench_ratio.h"
#include "vyra_test_bus_task.h"
#include "vyra_video_msg.h"

namespace {

// Answers every synchronous request with a bare header carrying result 0.
int Answer(TagMsgBlock *msg)
{
    // Type 1 is the synchronous kind, the same value the raw baseline sets; other messages get no
    // reply.
    if (msg->msgType == 1u) {
        VyraVideoNorthMsgHeader reply;
        std::memset(&reply, 0, sizeof reply);
        reply.msgId = static_cast<uint16_t>(msg->msgId);
        (void)OsMsgSynSendResp(msg, &reply, sizeof reply);
    }
    return 0;
}

void TheWorld()
{
    // A function-local static is built once, so both benchmarks and their repeated runs share one
    // answering task.
    static std::unique_ptr<vyra::test::BusTask> task = [] {
        (void)OsMsgInit("sysctrl");
        VideoCliAdoptServiceName();
        return std::make_unique<vyra::test::BusTask>(VYRA_VIDEO_SERVICE_TASK, 1024u, Answer);
    }();
}

VyraVideoNorthMsgHeader BenchHeader()
{
    VyraVideoNorthMsgHeader h;
    std::memset(&h, 0, sizeof h);
    h.msgId = VYRA_VIDEO_MSG_VI_START;
    h.uwSubMsgID = 1;
    return h;
}

void BM_SendSyncMsgWithoutResponse(benchmark::State &state)
{
    TheWorld();
    VyraVideoNorthMsgHeader h = BenchHeader();
    for (auto _ : state) {
        int ret = VyraVideoSendSyncMsgWithoutResponse(&h, nullptr, 0);
        benchmark::DoNotOptimize(ret);
    }
}
// The caller spends its time waiting for another task, which CPU time would miss. UseRealTime also
// adds "/real_time" to the benchmark's name.
BENCHMARK(BM_SendSyncMsgWithoutResponse)->UseRealTime();

void BM_BaselineRawSynSend(benchmark::State &state)
{
    TheWorld();
    VyraVideoNorthMsgHeader h = BenchHeader();
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof msg);
    msg.msgType = 1;
    msg.msgId = h.msgId;
    std::strcpy(msg.recvProcName, VYRA_VIDEO_SERVICE_PROC);
    std::strcpy(msg.recvTaskName, VYRA_VIDEO_SERVICE_TASK);
    std::strcpy(msg.sendProcName, VYRA_VIDEO_DEFAULT_SERVICE_NAME);
    std::strcpy(msg.sendTaskName, VYRA_VIDEO_CLIENT_TASK);
    for (auto _ : state) {
        // Set again for each request, so that no round depends on what the last call left in the
        // block.
        msg.data = &h;
        msg.dataLen = sizeof h;
        TagMsgBlock *resp = nullptr;
        uint32_t ret = OsMsgSynSend(&msg, &resp, VYRA_VIDEO_SYNC_TIMEOUT_MS);
        benchmark::DoNotOptimize(ret);
        // The reply is freed inside the timed loop, so its release is part of the baseline's cost.
        if (resp != nullptr) {
            (void)OsMsgSynRespFree(resp);
        }
    }
}
BENCHMARK(BM_BaselineRawSynSend)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Both names must match the registered functions with their "/real_time" suffix, because the
    // reporter is given them as text. The wrapper comes first and the raw send second, in the
    // order of the label.
    reporter.PrintRatio("BM_SendSyncMsgWithoutResponse/real_time", "BM_BaselineRawSynSend/real_time",
                        "VyraVideoSendSyncMsgWithoutResponse / raw OsMsgSynSend");
    benchmark::Shutdown();
    return 0;
}
