// The media path and a request of the media-process client, each against the raw calls it
// stands on, in the same run:
// - VyraMediaProcessWriteRtpBuffer of 64 packets of 1200 bytes into a send stream (taken out of
//   its instance again) and VyraMediaProcessReadRtpBuffer of 64 packets against a bulk write
//   and a bulk read of 64 buffers through one shared-memory queue;
// - the 0x7F000B round trip through the client and the service against a raw OsMsgSynSend of a
//   4-byte body to an echo task answering 108 bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "frame/mp_frame.h"
#include "rtp_pool.h"
#include "stream/strm_channel.h"
#include "stream/strm_model.h"
#include "mp_bench_service.h"
#include "vyra_bench_ratio.h"
#include "vyra_mediaprocess_client.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_os_queue.h"
#include "vyra_rtp.h"
#include "vyra_test_shm.h"

namespace {

using mpbench::kBurst;
using mpbench::kRecv;
using mpbench::kSend;

constexpr char kEcho[] = "mpBenchEcho";

int Echo(TagMsgBlock *msg)
{
    uint8_t reply[4 + MEDIAPROCESS_STATISTICS_LEN] = {};
    (void)OsMsgSynSendResp(msg, reply, sizeof(reply));
    return 0;
}

// The service with an echo task beside it and one shared-memory queue for the bulk baseline.
struct Setup {
    Setup() : service("mpcb" + std::to_string(getpid()))
    {
        if (!service.ok) {
            return;
        }
        echo = std::thread([] {
            if (OsMsgRegTask(kEcho, 1024, Echo) == 0) {
                (void)OsMsgTaskRoutineByName(kEcho);
            }
        });
        OsShmQueueDesc desc{};
        desc.sizeClass = 1;
        desc.count = kBurst * 2;
        ok = OsShmAdvancedBuffCreateQueue(&desc, &queue) == 0;
        src = service.src;
        dst = service.dst;
        user = service.user;
    }
    ~Setup()
    {
        (void)OsMsgUnregTask(nullptr, 0, kEcho);
        if (echo.joinable()) {
            echo.join();
        }
    }
    mpbench::BenchService service;
    bool ok = false;
    uint32_t user = 0;
    uint32_t queue = 0;
    std::thread echo;
    QueueBuffer **src = nullptr;
    QueueBuffer **dst = nullptr;
};

Setup &Env()
{
    static Setup setup;
    return setup;
}

void BM_ClientWriteRtpBuffer64(benchmark::State &state)
{
    Setup &env = Env();
    if (!env.ok) {
        state.SkipWithError("no service");
        return;
    }
    const uint32_t instance = StrmGetChannel(kSend)->rtpInstance;
    for (auto _ : state) {
        (void)VyraMediaProcessWriteRtpBuffer(kSend, env.src, kBurst);
        QueueBuffer *out = nullptr;
        while (RtpSendData(instance, &out) == 0 && out != nullptr) {
            (void)RtpApiFreeBuffer(out);
            out = nullptr;
        }
    }
}
BENCHMARK(BM_ClientWriteRtpBuffer64);

void BM_ClientReadRtpBuffer64(benchmark::State &state)
{
    Setup &env = Env();
    if (!env.ok) {
        state.SkipWithError("no service");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(VyraMediaProcessReadRtpBuffer(kRecv, env.dst, kBurst));
    }
}
BENCHMARK(BM_ClientReadRtpBuffer64);

void BM_BaselineBulkWriteRead64(benchmark::State &state)
{
    Setup &env = Env();
    if (!env.ok) {
        state.SkipWithError("no service");
        return;
    }
    QueueBuffer *back[kBurst];
    for (auto _ : state) {
        (void)OsShmAdvancedWriteBulkQueue(env.queue, env.src, kBurst);
        benchmark::DoNotOptimize(OsShmAdvancedReadBulkQueue(env.queue, 0, back, kBurst));
    }
}
BENCHMARK(BM_BaselineBulkWriteRead64);

void BM_ClientGetStatistics(benchmark::State &state)
{
    if (!Env().ok) {
        state.SkipWithError("no service");
        return;
    }
    uint8_t record[MEDIAPROCESS_STATISTICS_LEN];
    for (auto _ : state) {
        benchmark::DoNotOptimize(VyraMediaProcessGetStatistics(kSend, record));
    }
}
BENCHMARK(BM_ClientGetStatistics);

void BM_BaselineRawSynSend(benchmark::State &state)
{
    if (!Env().ok) {
        state.SkipWithError("no service");
        return;
    }
    uint32_t word = kSend;
    for (auto _ : state) {
        TagMsgBlock msg;
        std::memset(&msg, 0, sizeof(msg));
        msg.msgType = OS_MSG_TYPE_SYN;
        msg.msgId = MEDIAPROCESS_MSG_GET_STATISTICS;
        std::strcpy(msg.recvProcName, MEDIAPROCESS_PROC_NAME);
        std::strcpy(msg.recvTaskName, kEcho);
        msg.data = &word;
        msg.dataLen = sizeof(word);
        TagMsgBlock *resp = nullptr;
        if (OsMsgSynSend(&msg, &resp, 3000) == 0 && resp != nullptr) {
            (void)OsMsgSynRespFree(resp);
        }
    }
}
BENCHMARK(BM_BaselineRawSynSend);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_ClientWriteRtpBuffer64", "BM_BaselineBulkWriteRead64",
                        "write 64 x 1200 B to a stream / bulk write + read of 64 buffers");
    reporter.PrintRatio("BM_ClientReadRtpBuffer64", "BM_BaselineBulkWriteRead64",
                        "read 64 packets of a stream / bulk write + read of 64 buffers");
    reporter.PrintRatio("BM_ClientGetStatistics", "BM_BaselineRawSynSend",
                        "0x7F000B through client and service / raw OsMsgSynSend to an echo task");
    benchmark::Shutdown();
    return 0;
}
