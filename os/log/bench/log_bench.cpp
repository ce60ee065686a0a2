// What a caller pays per line: OsLogPrintf (format, queue, return) against writing the same
// line synchronously with fprintf and fflush to the same file. Prints the ratio.
#include "vyra_os_log.h"

#include <benchmark/benchmark.h>

#include <ftw.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "vyra_bench_ratio.h"
#include "vyra_test_temp_dir.h"

namespace {

// Set in main before the benchmarks run, since LogFile reads it.
std::string g_dir;

// Returns 0 even when remove fails, so nftw goes on to the remaining entries.
int RemoveEntry(const char *path, const struct stat *, int, struct FTW *)
{
    std::remove(path);
    return 0;
}

std::string LogFile()
{
    return g_dir + "/os_log.txt";
}

// Level 3 is the default minimum, so the lines pass the level check. Only the caller's side is
// timed: with 10000 lines waiting, the oldest is dropped and the caller is not held up.
void BM_OsLogPrintf(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        OsLogPrintf(3, "OS_BENCH", "[%s][%d]:bench line %d\r\n", __FUNCTION__, __LINE__, ++i);
    }
}
BENCHMARK(BM_OsLogPrintf);

void BM_FprintfFflush(benchmark::State &state)
{
    FILE *fp = std::fopen(LogFile().c_str(), "a");
    if (fp == nullptr) {
        state.SkipWithError("cannot open the log file");
        return;
    }
    unsigned long long count = 0;
    int i = 0;
    // Read once here, while the thread id costs a system call per line; the logger caches both per
    // thread.
    const int pid = getpid();
    for (auto _ : state) {
        // The same line the logger makes, written at once.
        struct timeval tv;
        gettimeofday(&tv, nullptr);
        time_t seconds = tv.tv_sec;
        struct tm cal;
        localtime_r(&seconds, &cal);
        std::fprintf(fp,
                     "%04d/%02d/%02d-%02d:%02d:%02d.%03ld [g_logCount:%llu] [%s][%s][pid:%d/tid:%d] "
                     "[%s][%d]:bench line %d\r\n",
                     cal.tm_year + 1900, cal.tm_mon + 1, cal.tm_mday, cal.tm_hour, cal.tm_min,
                     cal.tm_sec, static_cast<long>(tv.tv_usec), ++count, "error", "OS_BENCH", pid,
                     static_cast<int>(syscall(SYS_gettid)), __FUNCTION__, __LINE__, ++i);
        std::fflush(fp);
    }
    std::fclose(fp);
}
BENCHMARK(BM_FprintfFflush);

} // namespace

int main(int argc, char **argv)
{
    g_dir = vyra::test::MakeTempDir("os_log_bench");
    if (g_dir.empty()) {
        return 1;
    }
    // Has to precede the first logged line, which would otherwise settle on the default path.
    OsSetLogPath(g_dir.c_str(), static_cast<uint32_t>(g_dir.size()));
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_OsLogPrintf", "BM_FprintfFflush");
    benchmark::Shutdown();
    // Stops the writer and closes its file first, so no queued line is written during the removal.
    OsLogRecordSwitch(0);
    // FTW_DEPTH visits a directory after its contents, as remove deletes only empty directories;
    // FTW_PHYS keeps the walk from following symbolic links.
    nftw(g_dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    return 0;
}
