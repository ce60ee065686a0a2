// Records from the log client through the bus into the service's files, against fprintf of
// the same line in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "bench_ratio.h"
#include "plog_test_env.h"
#include "vyra_os_msg.h"
#include "vyra_os_timer.h"

using namespace plogtest;

namespace {

bool StartService()
{
    (void)AppDir();
    std::string xml = ConfigXml();
    for (const char *from : {"<cacheSize>131072</cacheSize>", "<fileSize>262144</fileSize>"}) {
        const char *to = from[1] == 'c' ? "<cacheSize>1048576</cacheSize>" : "<fileSize>10485760</fileSize>";
        for (size_t at = xml.find(from); at != std::string::npos; at = xml.find(from)) {
            xml.replace(at, strlen(from), to);
        }
    }
    WriteConfigXml(xml);
    PlogSetPrintLevel(0);
    if (OsTmrManagerInit(0, 10000, 0) != 0) {
        return false;
    }
    std::thread([] { (void)VyraLogTaskMain(); }).detach();
    for (int i = 0; i < 500; ++i) {
        if (VyraOmLogClientInit("bench", 5) == 0u) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void BM_Base_Service(benchmark::State &state)
{
    plogbench::BaselineFprintf(state, AppDir() + "/baseline.dat", 128);
}

void BM_Service_Service(benchmark::State &state)
{
    const std::string text(128, 'e');
    uint64_t n = 0;
    for (auto _ : state) {
        VyraOmLogGeneralLogRecord(4, 3, "bench.c", 7, 42, "%s", text.c_str());
        if (++n % 128 == 0) {
            (void)VyraOmLogCacheToFile();  // synchronous: every record sent before is on disk
        }
    }
    (void)VyraOmLogCacheToFile();
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Base_Service)->UseRealTime();
BENCHMARK(BM_Service_Service)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    if (!StartService()) {
        std::fprintf(stderr, "log service did not start\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    plogbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    std::fflush(stdout);
    std::_Exit(0);  // the service and the client threads run until the process ends
}
