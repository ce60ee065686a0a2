// The client's hot paths against their baselines in the same run: a synchronous request
// (VyraMediaGetStreamState) against a raw OsMsgSynSend to the same answering task, and the
// VyraMediaStreamTransfer alloc/write/read/free cycle against the same OsShmAdvanced* calls made
// directly.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "media_client_internal.h"
#include "vyra_bench_ratio.h"
#include "vyra_os_mem.h"
#include "vyra_os_queue.h"
#include "vyra_test_bus_task.h"

namespace {

// Times two client calls and, for each, the same kind of work done directly on the layer below,
// then prints the ratio of each pair. Every benchmark first calls TheWorld(), which on its first
// run sets up the answering task and the two queues. Answer() plays the server for both sides of
// the request pair, and the direct buffer cycle uses g_queue, the queue named in the information
// given to the client.
uint32_t g_queue = 0u;
uint32_t g_pool = 0u;
std::string g_transferInfo;

// Answers every request it is sent: the state word, or the transfer stream's information.
int Answer(TagMsgBlock *msg)
{
    // The reply is an 8-byte head, 0 and the text length with its terminator, followed by the
    // text. With ids 1 and 2 the text has 30 characters, so the head is {0, 31} and the reply is
    // 39 bytes.
    if (msg->msgId == STREAM_GET_PARAM) {
        std::string reply(8u + g_transferInfo.size() + 1u, '\0');
        uint32_t head[2] = {0u, static_cast<uint32_t>(g_transferInfo.size() + 1u)};
        std::memcpy(&reply[0], head, sizeof(head));
        std::memcpy(&reply[8], g_transferInfo.c_str(), g_transferInfo.size() + 1u);
        (void)OsMsgSynSendResp(msg, reply.data(), static_cast<uint32_t>(reply.size()));
        return 0;
    }
    const int32_t state = 3;
    (void)OsMsgSynSendResp(msg, &state, sizeof(state));
    return 0;
}

uint32_t CreateQueue()
{
    OsShmQueueDesc desc;
    std::memset(&desc, 0, sizeof(desc));
    std::strcpy(desc.name, "bench");
    desc.count = 256u;
    uint32_t id = 0u;
    (void)OsShmAdvancedBuffCreateQueue(&desc, &id);
    (void)OsShmAdvancedInitQueue(id, "BenchServer");
    (void)OsShmAdvancedActivateQueue(id, 1u);
    return id;
}

// The static is initialised on the first call only, so later benchmarks reuse the same task and
// queues. Calls stand before the timing loops, which keeps the setup out of the results.
void TheWorld()
{
    static std::unique_ptr<vyra::test::BusTask> task = [] {
        (void)OsMsgInit("sysctrl");
        auto t = std::make_unique<vyra::test::BusTask>(MEDIA_CTL_SRV_TASK_NAME, 1024u, Answer);
        (void)OsShmAdvancedQueueServerInit(("mccb" + std::to_string(getpid())).c_str());
        g_queue = CreateQueue();
        g_pool = CreateQueue();
        // Filled in after the task exists but before TheWorld() returns, so it is complete when
        // the first benchmark sends a request.
        g_transferInfo =
            "{\"queueId\":" + std::to_string(g_queue) + ",\"bufferPoolId\":" + std::to_string(g_pool) + "}";
        return t;
    }();
    (void)task;
}

void BM_GetStreamState(benchmark::State &state)
{
    TheWorld();
    for (auto _ : state) {
        benchmark::DoNotOptimize(VyraMediaGetStreamState(1u));
    }
}
BENCHMARK(BM_GetStreamState);

void BM_BaselineRawSynSend(benchmark::State &state)
{
    TheWorld();
    uint32_t streamId = 1u;
    for (auto _ : state) {
        // The message is built anew in each iteration, so filling it in and freeing the response
        // count towards the baseline's time.
        TagMsgBlock msg;
        std::memset(&msg, 0, sizeof(msg));
        msg.msgType = OS_MSG_TYPE_SYN;
        std::strcpy(msg.recvProcName, MEDIA_CTL_SRV_PROC_NAME);
        std::strcpy(msg.recvTaskName, MEDIA_CTL_SRV_TASK_NAME);
        msg.msgId = STREAM_GET_STATE;
        msg.dataLen = sizeof(streamId);
        msg.data = &streamId;
        TagMsgBlock *resp = nullptr;
        benchmark::DoNotOptimize(OsMsgSynSend(&msg, &resp, 3000u));
        if (resp != nullptr) {
            (void)OsMsgSynRespFree(resp);
        }
    }
}
BENCHMARK(BM_BaselineRawSynSend);

void BM_StreamTransferCycle(benchmark::State &state)
{
    TheWorld();
    VyraMediaStreamBufferOpt opt;
    std::memset(&opt, 0, sizeof(opt));
    const uint32_t stream = 0x4240001u;
    for (auto _ : state) {
        // The same opt goes through all four steps, so what one call leaves in it is there for the
        // next; only op and, for write and read, count are set again.
        opt.op = VYRA_MEDIA_TRANSFER_ALLOC;
        (void)VyraMediaStreamTransfer(stream, 0u, &opt);
        opt.op = VYRA_MEDIA_TRANSFER_WRITE;
        opt.count = 1;
        (void)VyraMediaStreamTransfer(stream, 0u, &opt);
        opt.op = VYRA_MEDIA_TRANSFER_READ;
        opt.count = 1;
        (void)VyraMediaStreamTransfer(stream, 0u, &opt);
        opt.op = VYRA_MEDIA_TRANSFER_FREE;
        (void)VyraMediaStreamTransfer(stream, 0u, &opt);
    }
}
BENCHMARK(BM_StreamTransferCycle);

void BM_BaselineShmCycle(benchmark::State &state)
{
    TheWorld();
    QueueBuffer *bufs[1];
    for (auto _ : state) {
        bufs[0] = OsShmAdvancedMemAllocBuffer(g_queue, 1u);
        (void)OsShmAdvancedWriteBulkQueue(g_queue, bufs, 1u);
        uint32_t n = OsShmAdvancedReadBulkQueue(g_queue, 0u, bufs, 1u);
        // bufs[0] is overwritten by the read, so the buffer freed is the one taken from the queue,
        // and only when the read reports one.
        if (n == 1u) {
            (void)OsShmAdvancedMemFreeBuffer(bufs[0]);
        }
    }
}
BENCHMARK(BM_BaselineShmCycle);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Runs are looked up by benchmark name, so these strings must follow any renaming of the
    // functions. The ratios can be printed only after the run has passed its results to the
    // reporter.
    reporter.PrintRatio("BM_GetStreamState", "BM_BaselineRawSynSend", "VyraMediaGetStreamState / raw OsMsgSynSend");
    reporter.PrintRatio("BM_StreamTransferCycle", "BM_BaselineShmCycle",
                        "VyraMediaStreamTransfer cycle / direct OsShmAdvanced* cycle");
    benchmark::Shutdown();
    return 0;
}
