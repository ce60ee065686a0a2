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
#include "vyra_bench_ratio.h"
#include "vyra_mediaprocess_client.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_os_queue.h"
#include "vyra_rtp.h"
#include "vyra_test_shm.h"

namespace {

constexpr uint32_t kBurst = 64;
constexpr uint32_t kPacket = 1200;
constexpr uint32_t kSend = 0x10100;
constexpr uint32_t kRecv = 0x10200;
constexpr uint32_t kSendQueue = 0x4100;
constexpr uint32_t kRecvQueue = 0x4200;

std::string Prefix()
{
    return "rtpvb" + std::to_string(getpid());
}

void NoWait() {}
void NoNotice(uint32_t, uint32_t, void *) {}

// Hands out pool packets, as the video receive path would from its jitter buffer.
uint32_t ReadHook(uint32_t, void *bufs, uint32_t max)
{
    auto **out = static_cast<QueueBuffer **>(bufs);
    uint32_t n = 0;
    for (; n < max; ++n) {
        out[n] = RtpApiAllocBuffer();
        if (out[n] == nullptr) {
            break;
        }
        std::memset(out[n]->data, 0, 12);
        out[n]->data[0] = 0x80;
        out[n]->data[3] = static_cast<uint8_t>(n + 1);
        out[n]->len = kPacket;
    }
    return n;
}

// The service's request task on a thread of this program over a queue map it made as the
// media-control side, a user with a send and a receive stream mapped to their codec queues.
struct Setup {
    Setup()
    {
        MediaProcessSetWaitForTest(NoWait);
        if (OsMsgInit(MEDIAPROCESS_PROC_NAME) != 0 || MediaSrvInitTimer() != 0) {
            return;
        }
        map = OsShmAdvancedQueueServerInit(Prefix().c_str());
        if (map == nullptr) {
            return;
        }
        task = std::thread([] { (void)MediaProcessMsgTask(nullptr); });
        for (int i = 0; i < 1000 && VyraMediaProcessInitialize(0, map, NoNotice) != 0; ++i) {
            usleep(1000);
        }
        uint32_t pool = 0;
        uint32_t user = 0;
        if (VyraMediaProcessBuffCreateQueue(0, &pool, 1024) != 0 || VyraMediaProcessInitUser(0, &user) != 0 ||
            VyraMediaProcessAddStrmToUser(user, kSend) != 0 || VyraMediaProcessAddStrmToUser(user, kRecv) != 0) {
            return;
        }
        StreamCreateRtpChannel(kSend);
        StrmGetChannel(kRecv)->readHook = ReadHook;
        RtpVideoMapQueue(kSendQueue, kSend);
        RtpVideoMapQueue(kRecvQueue, kRecv);
        for (uint32_t i = 0; i < kBurst; ++i) {
            src[i] = RtpApiAllocBuffer();
            dst[i] = RtpApiAllocBuffer();
            if (src[i] == nullptr || dst[i] == nullptr) {
                return;
            }
            std::memset(src[i]->data, 0, kPacket);
            src[i]->data[0] = 0x80;
            src[i]->len = kPacket;
        }
        ok = true;
    }
    ~Setup()
    {
        (void)OsMsgUnregTask(nullptr, 0, MEDIAPROCESS_CLIENT_TASK_NAME);
        (void)OsMsgUnregTask(nullptr, 0, MEDIAPROCESS_TASK_NAME);
        if (task.joinable()) {
            task.join();
        }
        for (uint32_t i = 0; i < kBurst; ++i) {
            (void)RtpApiFreeBuffer(src[i]);
            (void)RtpApiFreeBuffer(dst[i]);
        }
        StrmResetForTest();
        RtpPoolDetachServer();
        (void)OsShmAdvancedQueueDeinit(nullptr);
        vyratest::UnlinkShmWithPrefix(Prefix());
        (void)OsMsgUninit();
    }
    bool ok = false;
    const char *map = nullptr;
    std::thread task;
    QueueBuffer *src[kBurst] = {};
    QueueBuffer *dst[kBurst] = {};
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
