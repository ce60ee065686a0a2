// IAEStreamWrite on the platform stream (1536 bytes: de-interleave and queue one 8 ms frame,
// with the frame taken back off the queue as the capture side would) against a plain memcpy of
// the same 1536 bytes, in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "auds_queue.h"
#include "iae_stream_impl.h"
#include "vyra_bench_ratio.h"

namespace {

void BM_StreamWriteAndroid(benchmark::State &state)
{
    if (AudsInitSysQue() != 0u) {
        state.SkipWithError("no frame queues");
        return;
    }
    IAEStreamAttr attr = {};
    attr.type = IAE_STREAM_ANDROID;
    attr.direct = IAE_STREAM_RCV;
    IAEStream *s = IAEStreamRecord(IAE_STREAM_RCV, IAE_STREAM_ANDROID, 0);
    IAEStreamInit(s, &attr);
    std::vector<int16_t> stereo(768, 5);
    AcmQueMgr *mgr = AudGetSysQueMgr();
    for (auto _ : state) {
        benchmark::DoNotOptimize(IAEStreamWrite(s, stereo.data(), 1536));
        uint32_t err = ACM_QUE_ERR_UNSET;
        AcmQueNode *n = AcmQueGet(mgr, Q_AI_ANDROID_PLAY_F, &err, __FILE__, __LINE__);
        if (n != nullptr) {
            (void)AcmQueReturn(mgr, n, __FILE__, __LINE__);
        }
    }
    (void)IAEStreamDoClose(s);
}

void BM_Memcpy1536(benchmark::State &state)
{
    std::vector<uint8_t> in(1536, 5), out(1536);
    for (auto _ : state) {
        memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_StreamWriteAndroid);
BENCHMARK(BM_Memcpy1536);

}  // namespace

int main(int argc, char **argv)
{
    vyra::bench::PrintLoadAverage("before");
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    vyra::bench::PrintLoadAverage("after");
    reporter.PrintRatio("BM_StreamWriteAndroid", "BM_Memcpy1536", "IAEStreamWrite android 1536 bytes / memcpy 1536 bytes");
    return 0;
}
