// The debug shell's recorders against plain baselines in the same run: a 100-character line to
// the debug log ring from 1 and 8 threads against vsnprintf into a stack buffer under one mutex
// (B1), and one task message to the message ring against a memcpy of the message into a ring
// under one mutex (B2).
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "vyra_bench_ratio.h"
#include "vyra_video_debug_log.h"
#include "vyra_video_msg_record.h"

namespace {

// With the format "line %06u %s" this gives 5 + 6 + 1 + 90 = 102 characters while the counter is
// below 1,000,000, which fits BaseLog's 256-byte buffer together with the terminator.
const std::string kText(90, 'x');

void BM_DebugLog(benchmark::State &state)
{
    uint32_t i = 0;
    for (auto _ : state) {
        JBXV_DebugLog("BM_DebugLog", 42u, "line %06u %s", i++, kText.c_str());
    }
    state.SetItemsProcessed(state.iterations());
}
// Threads and UseRealTime add suffixes to the reported name, as in
// "BM_DebugLog/real_time/threads:8". main looks results up by those exact strings, so a change
// here has to be repeated there.
BENCHMARK(BM_DebugLog)->Threads(1)->Threads(8)->UseRealTime();

std::mutex g_baseLock;
char g_baseRing[64][256];
uint32_t g_baseNext = 0;

// The attribute lets the compiler check each caller's arguments against the format: the format is
// argument 1 and the variadic ones start at argument 2.
void BaseLog(const char *format, ...) __attribute__((format(printf, 1, 2)));
void BaseLog(const char *format, ...)
{
    char text[256];
    va_list ap;
    va_start(ap, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    (void)std::vsnprintf(text, sizeof text, format, ap);
#pragma GCC diagnostic pop
    va_end(ap);
    // Formatting is finished before the lock is taken, so threads contend only for the copy and
    // the index step.
    std::lock_guard<std::mutex> g(g_baseLock);
    // The full 256-byte slot is copied whatever the length of the line, so the work under the lock
    // does not depend on the text. The index runs from 0 to 63 and then starts over.
    std::memcpy(g_baseRing[g_baseNext], text, sizeof text);
    g_baseNext = (g_baseNext + 1u) % 64u;
}

void BM_BaselineVsnprintfMutex(benchmark::State &state)
{
    uint32_t i = 0;
    for (auto _ : state) {
        BaseLog("line %06u %s", i++, kText.c_str());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BaselineVsnprintfMutex)->Threads(1)->Threads(8)->UseRealTime();

void BM_RecordMsg(benchmark::State &state)
{
    JBXV_InitialMsgRecord();
    JBXV_S_MESSAGE m;
    std::memset(&m, 0, sizeof m);
    m.ulSenderTaskIndex = 5u;
    m.usMsgID = 0x2020;
    for (auto _ : state) {
        m.ulParam2++;
        JBXV_RecordMsg(&m, 1u);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordMsg);

void BM_BaselineMemcpyRingMutex(benchmark::State &state)
{
    static JBXV_S_MESSAGE ring[1000];
    static uint32_t next = 0;
    static std::mutex lock;
    JBXV_S_MESSAGE m;
    std::memset(&m, 0, sizeof m);
    for (auto _ : state) {
        m.ulParam2++;
        // The guard lives to the end of the loop body, so the copy, the index step and the read of
        // the next slot all happen under the lock.
        std::lock_guard<std::mutex> g(lock);
        std::memcpy(&ring[next], &m, sizeof(JBXV_S_MESSAGE));
        next = (next + 1u) % 1000u;
        benchmark::DoNotOptimize(ring[next]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BaselineMemcpyRingMutex);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // The log record is set up before any benchmark runs; BM_RecordMsg initialises the message
    // record itself.
    JBXV_InitialLogRecord();
    vyra::bench::PrintLoadAverage("before");
    vyra::bench::RatioReporter reporter(vyra::bench::RatioReporter::Measure::kPerItem);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_DebugLog/real_time/threads:1", "BM_BaselineVsnprintfMutex/real_time/threads:1",
                        "JBXV_DebugLog 1 thread / vsnprintf under one mutex");
    reporter.PrintRatio("BM_DebugLog/real_time/threads:8", "BM_BaselineVsnprintfMutex/real_time/threads:8",
                        "JBXV_DebugLog 8 threads / vsnprintf under one mutex");
    reporter.PrintRatio("BM_RecordMsg", "BM_BaselineMemcpyRingMutex",
                        "JBXV_RecordMsg / memcpy of the message into a ring under one mutex");
    vyra::bench::PrintLoadAverage("after");
    benchmark::Shutdown();
    return 0;
}
