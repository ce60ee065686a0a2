// What a caller pays per line.
//  - VyraOmLogGeneralLogRecord (format, control-character scan, 544-byte record, asynchronous
//    bus send to the log service's task) against snprintf of the same text alone and against
//    the local logger's OsLogPrintf.
//  - The storm check of one debug line among 1024 watched lines (a linear walk under the
//    table's write lock) against a mutex-guarded unordered_map keyed by (file, line), 8 threads.
// Prints each ratio.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "log_client_internal.h"
#include "vyra_bench_ratio.h"
#include "vyra_os_log.h"
#include "vyra_os_msg.h"
#include "vyra_test_temp_dir.h"

namespace {

std::atomic<uint64_t> g_received{0};

int DrainHandler(TagMsgBlock *msg)
{
    g_received.fetch_add(1, std::memory_order_relaxed);
    if (msg->msgType == OS_MSG_TYPE_SYN) {
        const uint32_t size = 320;
        (void)OsMsgSynSendResp(msg, &size, sizeof(size));
    }
    return 0;
}

// The log service's two tasks, draining everything; answers every request with 4 bytes.
bool StartService()
{
    if (OsMsgInit("logbench") != OS_MSG_OK) {
        return false;
    }
    for (const char *task : {PLOG_SERVER_TASK_NAME, PLOG_SERVER_INIT_TASK_NAME}) {
        if (OsMsgRegTask(task, 65536, DrainHandler) != OS_MSG_OK) {
            return false;
        }
        std::thread([task] { (void)OsMsgTaskRoutineByName(task); }).detach();
    }
    LogClientSeamSetFlushPeriod(0);
    LogClientSeamSetStormCheckPeriod(0);
    return VyraOmLogClientInit("logbench", 8) == 0u;
}

// Keeps the consumer within reach so that the ring never overflows.
void Pace(uint64_t sent)
{
    while (sent > g_received.load(std::memory_order_relaxed) + 4096u) {
        std::this_thread::yield();
    }
}

void BM_Snprintf(benchmark::State &state)
{
    char buf[PLOG_FORMAT_BUF_LEN];
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(buf, sizeof(buf), "session %d state %s rtt %u ms", ++i, "open", 42u));
    }
}
BENCHMARK(BM_Snprintf);

void BM_OsLogPrintf(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        OsLogPrintf(3, "BENCH", "session %d state %s rtt %u ms\r\n", ++i, "open", 42u);
    }
}
BENCHMARK(BM_OsLogPrintf);

void BM_GeneralLogRecord(benchmark::State &state)
{
    int i = 0;
    const uint64_t base = g_received.load();
    uint64_t sent = 0;
    for (auto _ : state) {
        VyraOmLogGeneralLogRecord(3, VYRA_OM_LOG_TYPE_OPERATION, "bench.c", 7, 42, "session %d state %s rtt %u ms",
                                  ++i, "open", 42u);
        if ((++sent & 255u) == 0u) {
            Pace(base + sent);
        }
    }
}
BENCHMARK(BM_GeneralLogRecord);

// ---- Storm look-up ----

constexpr uint32_t kLines = 1024;

PLogInfo StormRecord(uint32_t line)
{
    PLogInfo rec;
    std::memset(&rec, 0, sizeof(rec));
    rec.level = 3;
    rec.logType = VYRA_OM_LOG_TYPE_DEBUG;
    rec.line = line;
    std::snprintf(rec.fileName, sizeof(rec.fileName), "storm_file_%u.c", line % 7u);
    return rec;
}

void BM_StormOutputf(benchmark::State &state)
{
    if (state.thread_index() == 0) {
        DeleteAllStormLog();
        // Every line watched and in a storm: the steady state of a flood of repeated lines.
        for (uint32_t line = 1; line <= kLines; ++line) {
            PLogInfo rec = StormRecord(line);
            for (int i = 0; i < 7; ++i) {
                (void)StormLogOutputf(&rec);
            }
        }
    }
    uint32_t line = static_cast<uint32_t>(state.thread_index()) * 97u;
    for (auto _ : state) {
        line = line % kLines + 1u;
        PLogInfo rec = StormRecord(line);
        benchmark::DoNotOptimize(StormLogOutputf(&rec));
    }
}
BENCHMARK(BM_StormOutputf)->Threads(8)->UseRealTime();

struct LineKey {
    std::string file;
    uint32_t line;
    bool operator==(const LineKey &o) const { return line == o.line && file == o.file; }
};
struct LineKeyHash {
    size_t operator()(const LineKey &k) const { return std::hash<std::string>()(k.file) * 31u + k.line; }
};
struct LineState {
    uint32_t count = 0;
    bool suppressed = false;
};
std::mutex g_mapLock;
std::unordered_map<LineKey, LineState, LineKeyHash> g_map;

void BM_UnorderedMapLookup(benchmark::State &state)
{
    if (state.thread_index() == 0) {
        std::lock_guard<std::mutex> lock(g_mapLock);
        g_map.clear();
        for (uint32_t line = 1; line <= kLines; ++line) {
            PLogInfo rec = StormRecord(line);
            g_map[LineKey{rec.fileName, line}] = LineState{6, true};
        }
    }
    uint32_t line = static_cast<uint32_t>(state.thread_index()) * 97u;
    for (auto _ : state) {
        line = line % kLines + 1u;
        PLogInfo rec = StormRecord(line);
        std::lock_guard<std::mutex> lock(g_mapLock);
        LineState &s = g_map[LineKey{rec.fileName, rec.line}];
        ++s.count;
        benchmark::DoNotOptimize(s.suppressed);
    }
}
BENCHMARK(BM_UnorderedMapLookup)->Threads(8)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    const std::string made = vyra::test::MakeProgramTempDir("log_client_bench");
    if (made.empty()) {
        return 1;
    }
    const char *tmpl = made.c_str();
    setenv("XDG_STATE_HOME", tmpl, 1);
    setenv("HOME", tmpl, 1);
    (void)OsSetLogPath(tmpl, static_cast<uint32_t>(std::strlen(tmpl)));
    if (!StartService()) {
        std::fprintf(stderr, "the log client did not start\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_GeneralLogRecord", "BM_Snprintf");
    reporter.PrintRatio("BM_GeneralLogRecord", "BM_OsLogPrintf");
    reporter.PrintRatio("BM_StormOutputf/real_time/threads:8", "BM_UnorderedMapLookup/real_time/threads:8");
    benchmark::Shutdown();
    OsLogRecordSwitch(0);
    return 0;
}
