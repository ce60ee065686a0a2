// The video-callback buffer path against the media-process client's direct buffer calls on the
// same 1200-byte buffers, in the same run: 64 packets written to a send stream (taken out of
// its instance again) and 64 packets read from a receive stream (given back to the pool), once
// through the functions the video engine is handed (codec queue -> stream number through the
// video queue map) and once straight through the client with the stream number.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

#include "frame/mp_frame.h"
#include "rtp_pool.h"
#include "rtp_video_callback.h"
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

constexpr uint32_t kSendQueue = 0x4100;
constexpr uint32_t kRecvQueue = 0x4200;

// The service, with the two streams' codec queues in the video queue map.
struct Setup {
    Setup() : service("rtpvb" + std::to_string(getpid()))
    {
        if (!service.ok) {
            return;
        }
        RtpVideoMapQueue(kSendQueue, kSend);
        RtpVideoMapQueue(kRecvQueue, kRecv);
        src = service.src;
        dst = service.dst;
        ok = true;
    }
    mpbench::BenchService service;
    bool ok = false;
    QueueBuffer **src = nullptr;
    QueueBuffer **dst = nullptr;
};

Setup &Env()
{
    static Setup setup;
    return setup;
}

using Write = uint32_t (*)(uint32_t, QueueBuffer **, uint32_t);

void WriteBurst(benchmark::State &state, Write write, uint32_t target)
{
    Setup &env = Env();
    if (!env.ok) {
        state.SkipWithError("no service");
        return;
    }
    const uint32_t instance = StrmGetChannel(kSend)->rtpInstance;
    for (auto _ : state) {
        (void)write(target, env.src, kBurst);
        QueueBuffer *out = nullptr;
        while (RtpSendData(instance, &out) == 0 && out != nullptr) {
            (void)RtpApiFreeBuffer(out);
            out = nullptr;
        }
    }
}

void ReadBurst(benchmark::State &state, Write read, uint32_t target)
{
    Setup &env = Env();
    if (!env.ok) {
        state.SkipWithError("no service");
        return;
    }
    // The packets are copied into the caller's buffers and given back to the pool.
    for (auto _ : state) {
        benchmark::DoNotOptimize(read(target, env.dst, kBurst));
    }
}

void BM_VideoCallbackWrite64(benchmark::State &state)
{
    WriteBurst(state, RtpVideoWriteRtpBuffer, kSendQueue);
}
BENCHMARK(BM_VideoCallbackWrite64);

void BM_ClientWrite64(benchmark::State &state)
{
    WriteBurst(state, VyraMediaProcessWriteRtpBuffer, kSend);
}
BENCHMARK(BM_ClientWrite64);

void BM_VideoCallbackRead64(benchmark::State &state)
{
    ReadBurst(state, RtpVideoReadRtpBuffer, kRecvQueue);
}
BENCHMARK(BM_VideoCallbackRead64);

void BM_ClientRead64(benchmark::State &state)
{
    ReadBurst(state, VyraMediaProcessReadRtpBuffer, kRecv);
}
BENCHMARK(BM_ClientRead64);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_VideoCallbackWrite64", "BM_ClientWrite64",
                        "write 64 x 1200 B through the video-callback path / the client's direct call");
    reporter.PrintRatio("BM_VideoCallbackRead64", "BM_ClientRead64",
                        "read 64 packets through the video-callback path / the client's direct call");
    benchmark::Shutdown();
    return 0;
}
