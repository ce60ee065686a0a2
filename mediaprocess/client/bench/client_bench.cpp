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
constexpr char kEcho[] = "mpBenchEcho";

std::string Prefix()
{
    return "mpcb" + std::to_string(getpid());
}

void NoWait() {}
void NoNotice(uint32_t, uint32_t, void *) {}

int Echo(TagMsgBlock *msg)
{
    uint8_t reply[4 + MEDIAPROCESS_STATISTICS_LEN] = {};
    (void)OsMsgSynSendResp(msg, reply, sizeof(reply));
    return 0;
}

// Hands out kBurst pool packets, as the video receive path would from its jitter buffer.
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

// The service on threads of this program over a queue map it made as the media-control side,
// a user with a send and a receive stream, and the buffers of both sides.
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
        echo = std::thread([] {
            if (OsMsgRegTask(kEcho, 1024, Echo) == 0) {
                (void)OsMsgTaskRoutineByName(kEcho);
            }
        });
        // The request task registers on its thread; the first request waits for it.
        uint32_t pool = 0;
        for (int i = 0; i < 1000 && VyraMediaProcessInitialize(0, map, NoNotice) != 0; ++i) {
            usleep(1000);
        }
        if (VyraMediaProcessBuffCreateQueue(0, &pool, 1024) != 0 || VyraMediaProcessInitUser(0, &user) != 0 ||
            VyraMediaProcessAddStrmToUser(user, kSend) != 0 || VyraMediaProcessAddStrmToUser(user, kRecv) != 0) {
            return;
        }
        StreamCreateRtpChannel(kSend);
        StrmGetChannel(kRecv)->readHook = ReadHook;
        OsShmQueueDesc desc{};
        desc.sizeClass = 1;
        desc.count = kBurst * 2;
        if (OsShmAdvancedBuffCreateQueue(&desc, &queue) != 0) {
            return;
        }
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
        (void)OsMsgUnregTask(nullptr, 0, kEcho);
        (void)OsMsgUnregTask(nullptr, 0, MEDIAPROCESS_TASK_NAME);
        if (task.joinable()) {
            task.join();
        }
        if (echo.joinable()) {
            echo.join();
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
    uint32_t user = 0;
    uint32_t queue = 0;
    std::thread task;
    std::thread echo;
    QueueBuffer *src[kBurst] = {};
    QueueBuffer *dst[kBurst] = {};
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
