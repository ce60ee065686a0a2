// Idle cost of a process running the bus, the timer manager at its 10 ms tick, the relative
// and absolute timer task, the log service, the configuration service and the key-management
// stand-in, with a log, a configuration and a key-management client registered, and nothing to do:
// the share of a core the process uses (getrusage) and the thread wake-ups per second
// (voluntary context switches of every thread), with the wake-ups of each thread.
#include <benchmark/benchmark.h>


#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "idle_figures.h"
#include "plog_test_env.h"
#include "vyra_bench_ratio.h"
#include "vyra_config_service.h"
#include "vyra_keym_server.h"
#include "vyra_om_config_server.h"
#include "vyra_om_cust_util.h"
#include "vyra_om_config_client.h"
#include "vyra_om_keym_client.h"
#include "vyra_om_log_client.h"
#include "vyra_os_msg.h"
#include "vyra_os_timer.h"
#include "vyra_test_temp_dir.h"

namespace {

constexpr int kSeconds = 10;

const char kDefaults[] = "<?xml version=\"1.0\"?>\n<ConfigTable version=\"v7\">\n"
                         "<cfg name=\"audio.mute\" range=\"[0,1]\"><val>0</val></cfg>\n"
                         "</ConfigTable>\n";

void WriteText(const std::string &path, const char *text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

bool WaitUntil(bool (*cond)())
{
    for (int i = 0; i < 1000; ++i) {
        if (cond()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool StartSystem()
{
    (void)plogtest::AppDir();
    plogtest::WriteConfigXml(plogtest::ConfigXml());
    PlogSetPrintLevel(0);
    static const std::string root = vyra::test::MakeTempDir("idle_bench");
    const std::string cfg = root + "/cfg";
    const std::string store = root + "/store";
    WriteText(cfg + "/om/config_default.xml", kDefaults);
    WriteText(cfg + "/om/config_capability.xml",
                              "<ConfigCapability><UseDB>true</UseDB><InnerModel>M1</InnerModel></ConfigCapability>");
    std::filesystem::create_directories(store);
    if (VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())) != 0u ||
        VyraOmCustUtilSetStoragePath(store.c_str(), static_cast<uint32_t>(store.size())) != 0u) {
        return false;
    }
    // As the program and the boot start them: the 10 ms tick first, then the timer task.
    if (OsTmrManagerInit(0, 10000, 0) != 0 || OsStartTimerTask(nullptr, nullptr) != 0 ||
        OsMsgInit("sysctrl") != 0u) {
        return false;
    }
    std::thread([] { (void)VyraLogTaskMain(); }).detach();
    if (!WaitUntil([] { return VyraOmLogClientInit("idle", 4) == 0u; })) {
        return false;
    }
    std::thread([] { (void)VyraConfigTaskMain(); }).detach();
    if (!WaitUntil(ConfigServiceStarted)) {
        return false;
    }
    static OsTaskInfo keymEntry{};
    std::thread([] { (void)VyraKeymTaskMain(&keymEntry); }).detach();
    // Idle clients: a configuration module and a key-management client, as a service has them.
    if (!WaitUntil([] { return VyraOmKeymInit("idle") == 0u; })) {
        return false;
    }
    return VyraOmConfigInit(0u, "idle", "IDLE") == 0u;
}

void BM_SystemIdle(benchmark::State &state)
{
    for (auto _ : state) {
        // The measuring thread itself wakes once for its sleep: not counted.
        const idlebench::Figures f = idlebench::Measure("self", kSeconds, 1u);
        state.counters["cpu_pct_of_core"] = f.cpuPct;
        state.counters["wakeups_per_s"] = f.wakeups;
        idlebench::Print("idle", f, true);
    }
}

BENCHMARK(BM_SystemIdle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    if (!StartSystem()) {
        std::fprintf(stderr, "the services did not start\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));   // start-up work settles
    idlebench::RunBenchmarks(&argc, argv);
    std::fflush(stdout);
    std::_Exit(0);   // the services run until the process ends
}
