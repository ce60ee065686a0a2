// The running service against direct calls into its manager, as ratios measured in one run:
//   SetValue    the manager's write path without database (checks, store, notify set)
//                                                   vs  a plain upper-cased map store
//   StringGet   a read through the client and the bus   vs  the manager's GetValue
//   StringSet   a write through the client and the bus (the database writes follow on the
//               update task)                          vs  the manager's SetValue
//   SetDuringMasterRefresh  a write through the client while batches are stored back to
//               back on another thread          vs  the same write with the update task idle
//   BatchCycle  one stored batch of one value (row update, master refresh, directory flushes
//               without the pause, digest)            vs  the raw row update alone
#include "ratio_reporter.h"
#include "vyra_config_capability.h"
#include "vyra_config_common.h"
#include "vyra_config_mgr.h"
#include "vyra_config_service.h"
#include "vyra_om_config_client.h"
#include "vyra_om_config_server.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_msg.h"
#include "vyra_os_timer.h"
#include "vyra_test_temp_dir.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {
std::string g_dir;
std::string g_store;

tagVyraOmConfigVal Item(const char *key, const char *value)
{
    tagVyraOmConfigVal item;
    std::memset(&item, 0, sizeof(item));
    VyraOmConfigcopyStr2Key(&item, key);
    VyraOmConfigcopyStr2Val(&item.value, value);
    return item;
}

vyra_config_mgr &Mgr()
{
    return *ConfigServiceManager();
}

void BM_Base_SetValue(benchmark::State &state)
{
    std::map<std::string, std::string> store;
    const char *values[2] = {"10", "20"};
    int i = 0;
    for (auto _ : state) {
        store[vyra_config_common::ToUpperCopy("bench.item.42")] = values[i++ & 1];
        benchmark::DoNotOptimize(store);
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_Service_SetValue(benchmark::State &state)
{
    // A manager of its own, with the database switched off for the run: nothing is queued.
    const std::string cfg = VyraOmCustUtilGetCfgPath(0);
    std::ofstream(cfg + "/om/config_capability.xml") << "<ConfigCapability><UseDB>false</UseDB></ConfigCapability>";
    (void)ConfigReadCapability();
    vyra_config_mgr mgr;
    std::string version;
    mgr.xml = ConfigXml::Instance();
    mgr.BuildModuleSet();
    (void)mgr.xml->ParseConfigText("<ConfigTable version=\"b\"><cfg name=\"bench.item.42\" range=\"[0,100]\" "
                                   "notify=\"web|devm\"><val>1</val></cfg></ConfigTable>",
                                   version, mgr.items);
    const char *values[2] = {"10", "20"};
    std::vector<std::string> mods;
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mgr.SetValue("bench.item.42", values[i++ & 1], mods));
    }
    state.SetItemsProcessed(state.iterations());
    std::ofstream(cfg + "/om/config_capability.xml") << "<ConfigCapability><UseDB>true</UseDB></ConfigCapability>";
    (void)ConfigReadCapability();
}

void BM_Base_StringGet(benchmark::State &state)
{
    std::string value;
    for (auto _ : state) {
        std::lock_guard<std::recursive_mutex> lock(Mgr().ValuesLock());
        benchmark::DoNotOptimize(Mgr().GetValue("bench.item.7", value, false));
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_Service_StringGet(benchmark::State &state)
{
    for (auto _ : state) {
        tagVyraOmConfigVal item = Item("bench.item.7", "");
        benchmark::DoNotOptimize(VyraOmConfigStringGet(&item));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Base_StringSet(benchmark::State &state)
{
    const char *values[2] = {"11", "12"};
    std::vector<std::string> mods;
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Mgr().SetValue("bench.item.8", values[i++ & 1], mods));
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_Service_StringSet(benchmark::State &state)
{
    const char *values[2] = {"13", "14"};
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(VyraOmConfigStringSet(Item("bench.item.9", values[i++ & 1])));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Base_BatchCycle(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    sqlite3_open((g_store + "/data/db/config_bak.db").c_str(), &db);
    int i = 0;
    for (auto _ : state) {
        std::string value = std::to_string(i++ % 100);
        std::string sql = "UPDATE Tblconfig SET value='" + value + "' WHERE name='BENCH.ITEM.3';";
        benchmark::DoNotOptimize(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr));
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}
void BM_Service_BatchCycle(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        ConfigUpdateBatch batch;
        batch.generation = Mgr().UpdateGeneration();
        batch.rows["BENCH.ITEM.3"] = {{"BENCH.ITEM.3", std::to_string(i++ % 100)}};
        Mgr().ProcessUpdateBatch(batch);
    }
    state.SetItemsProcessed(state.iterations());
}

// A write through the client and the bus with the update task idle (the baseline), and the
// same write while another thread stores batches back to back, each with its row update,
// master refresh (online backup, fsync, rename, reopen) and digest: a request must not wait
// for that work, so the ratio stays near 1.
void BM_Base_SetDuringMasterRefresh(benchmark::State &state)
{
    const char *values[2] = {"15", "16"};
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(VyraOmConfigStringSet(Item("bench.item.10", values[i++ & 1])));
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_Service_SetDuringMasterRefresh(benchmark::State &state)
{
    std::atomic<bool> stop{false};
    std::thread storer([&stop] {
        for (int n = 0; !stop.load(); ++n) {
            ConfigUpdateBatch batch;
            batch.generation = Mgr().UpdateGeneration();
            batch.rows["BENCH.ITEM.5"] = {{"BENCH.ITEM.5", std::to_string(n % 100)}};
            Mgr().ProcessUpdateBatch(batch);
        }
    });
    const char *values[2] = {"17", "18"};
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(VyraOmConfigStringSet(Item("bench.item.11", values[i++ & 1])));
    }
    stop.store(true);
    storer.join();
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Base_SetValue);
BENCHMARK(BM_Service_SetValue);
// Work on other threads (the bus, the service's tasks, the disk) counts: wall-clock time.
BENCHMARK(BM_Base_StringGet)->UseRealTime();
BENCHMARK(BM_Service_StringGet)->UseRealTime();
BENCHMARK(BM_Base_StringSet)->Iterations(200)->UseRealTime();
BENCHMARK(BM_Service_StringSet)->Iterations(200)->UseRealTime();
BENCHMARK(BM_Base_SetDuringMasterRefresh)->Iterations(200)->UseRealTime();
BENCHMARK(BM_Service_SetDuringMasterRefresh)->Iterations(200)->UseRealTime();
BENCHMARK(BM_Base_BatchCycle)->Unit(benchmark::kMicrosecond)->Iterations(50)->UseRealTime();
BENCHMARK(BM_Service_BatchCycle)->Unit(benchmark::kMicrosecond)->Iterations(50)->UseRealTime();
} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    g_dir = vyra::test::MakeTempDir("cfgsrv_svcbench");
    const std::string cfg = g_dir + "/cfg";
    g_store = g_dir + "/store";
    std::filesystem::create_directories(cfg + "/om");
    std::filesystem::create_directories(g_store);
    {
        std::ofstream out(cfg + "/om/config_default.xml");
        out << "<?xml version=\"1.0\"?>\n<ConfigTable version=\"bench\">\n";
        for (int i = 0; i < 200; ++i) {
            out << "<cfg name=\"bench.item." << i << "\" range=\"[0,100]\"><val>" << i % 100 << "</val></cfg>\n";
        }
        out << "</ConfigTable>\n";
        std::ofstream(cfg + "/om/config_capability.xml") << "<ConfigCapability><UseDB>true</UseDB></ConfigCapability>";
    }
    VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size()));
    VyraOmCustUtilSetStoragePath(g_store.c_str(), static_cast<uint32_t>(g_store.size()));
    vyra_config_mgr::SetFlushPauseMsForTest(0);
    (void)OsTmrManagerInit(0, 10000, 0);
    (void)OsMsgInit("sysctrl");
    std::thread service([] { (void)VyraConfigTaskMain(); });
    for (int i = 0; i < 1000 && !ConfigServiceStarted(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (ConfigServiceManager() == nullptr) {
        std::fprintf(stderr, "the service did not start\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    (void)OsMsgDestroy("sysctrl");
    service.join();
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
    return 0;
}
