// The send pass of one user with 64 queued 1200-byte buffers (send group, bulk read, hand-over
// to the stream's RTP instance, rate-limit step, and the instance giving the packets out again)
// against a plain bulk read and free of the same buffers, in the same run. Both refill the codec
// queue the same way on every iteration.
#include <benchmark/benchmark.h>

#include <cstring>

#include "rtp_bench_support.h"
#include "stream/strm_model.h"
#include "stream/strm_pass.h"
#include "vyra_bench_ratio.h"
#include "vyra_mediaprocess_protocol.h"
#include "vyra_mediaprocess_server.h"

namespace {

// Times a user's send pass over a freshly filled queue against a bare bulk read and free on that
// same queue. Both benchmarks share one Setup, built on first use, so each iteration has to empty
// what Refill queued before the next one starts. In the send pass the buffers go from the queue to
// the channel's RTP instance, and the inner loop then takes them out and frees them.
constexpr uint32_t kBuffers = 64;
constexpr uint32_t kStream = 0x10100;

struct Setup : rtpbench::PoolEngine {
    // Each step runs only if the ones before it succeeded, and the outcome is kept in ok. The
    // benchmarks check ok first, because user and channel can be null after a failure.
    Setup() : PoolEngine("mpspb")
    {
        // Turned off before the global init, so that the pass runs where BM_SendPass calls it.
        StrmSetPassThreadsForTest(false);
        if (!ok || StrmGlobalInit() != 0) {
            ok = false;
            return;
        }
        OsShmQueueDesc desc{};
        desc.sizeClass = 1;
        // Room for two batches, 128 buffers, while an iteration fills 64.
        desc.count = 2 * kBuffers;
        uint32_t id = 0;
        ok = OsShmAdvancedBuffCreateQueue(&desc, &queue) == 0 && OsShmAdvancedActivateQueue(queue, 1) == 0 &&
             StreamInitStrmUser(STRM_APP_WIREDLESS, &id) == 0;
        user = ok ? StrmGetUser(id) : nullptr;
        channel = user != nullptr ? StrmAllocChannel(&user->sessions[MEDIAPROCESS_MEDIA_VIDEO], kStream) : nullptr;
        // The null test must come first, since the later calls in the chain dereference channel.
        ok = channel != nullptr && StrmBindQueue(user, channel, queue, 1) == 0 &&
             RtpCreateInstance(channel, StrmGlobalLock(), RTP_COM_TYPE_RTP, RTP_COM_DIR_SEND, &channel->rtpInstance,
                               kStream, 0) == 0 &&
             RtpSetPayload(channel->rtpInstance, 96) == 0;
    }
    ~Setup() { StrmResetForTest(); }
    uint32_t queue = 0;
    StrmUser *user = nullptr;
    StrmChannel *channel = nullptr;
};

Setup &Env()
{
    static Setup setup;
    return setup;
}

// Queues one full batch of minimal RTP packets, or returns false. The caller keeps the sequence
// counter, so numbers run on from one batch to the next within a run.
bool Refill(uint32_t queue, uint32_t *seq)
{
    QueueBuffer *bufs[kBuffers];
    if (OsShmAdvancedMemAllocBulk(queue, 0, bufs, kBuffers) != kBuffers) {
        return false;
    }
    for (QueueBuffer *b : bufs) {
        b->len = 1200;
        // Only the header is cleared; timestamp and SSRC stay 0, and the payload keeps whatever
        // the buffer held, as its content does not matter here.
        std::memset(b->data, 0, 12);
        b->data[0] = 0x80;
        b->data[1] = 96;
        // The counter has 32 bits but the header takes the low 16, so 65536 is sent as 0.
        b->data[2] = static_cast<uint8_t>(*seq >> 8);
        b->data[3] = static_cast<uint8_t>(*seq);
        *seq += 1;
    }
    return OsShmAdvancedWriteBulkQueue(queue, bufs, kBuffers) == 0;
}

void BM_SendPass(benchmark::State &state)
{
    Setup &env = Env();
    if (!env.ok) {
        state.SkipWithError("no engine");
        return;
    }
    uint32_t seq = 0;
    for (auto _ : state) {
        if (!Refill(env.queue, &seq)) {
            state.SkipWithError("queue exhausted");
            break;
        }
        strmUserQueueSendDataProc(env.user, 10000);
        // No transport here: the instance gives the packets out as a transport would take them.
        QueueBuffer *out = nullptr;
        while (RtpSendData(env.channel->rtpInstance, &out) == 0 && out != nullptr) {
            (void)RtpApiFreeBuffer(out);
            // Reset so that a call which leaves out untouched cannot make the loop free the same
            // buffer twice.
            out = nullptr;
        }
    }
    // Counts buffers and not passes, so the reported rate is comparable with the baseline's.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBuffers);
}
BENCHMARK(BM_SendPass);

void BM_BaselineBulkReadFree(benchmark::State &state)
{
    Setup &env = Env();
    if (!env.ok) {
        state.SkipWithError("no engine");
        return;
    }
    uint32_t seq = 0;
    for (auto _ : state) {
        if (!Refill(env.queue, &seq)) {
            state.SkipWithError("queue exhausted");
            break;
        }
        QueueBuffer *bufs[kBuffers];
        // n may be below 64, and only the first n entries of bufs are then valid to free.
        const uint32_t n = OsShmAdvancedReadBulkQueue(env.queue, 0, bufs, kBuffers);
        (void)OsShmAdvancedMemFreeBulk(bufs, n);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBuffers);
}
BENCHMARK(BM_BaselineBulkReadFree);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_SendPass", "BM_BaselineBulkReadFree",
                        "send pass of 64 queued buffers / bulk read and free of them");
    benchmark::Shutdown();
    return 0;
}
