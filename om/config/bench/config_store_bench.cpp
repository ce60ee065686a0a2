// The configuration store's start-up and write paths against plain baselines in the same run,
// printed as ratios (service time / baseline time):
//   Parse5000            reading a 5000-item default file   vs  bare tinyxml2 parse of it
//   Flush5000            one-transaction full write        vs  one autocommit INSERT per row
//   FlushMasterDigest    full write + master refresh by online backup + digest
//                                                          vs  the same with a byte copy of the file
//   Startup5000          manager start over an existing database
//                                                          vs  bare parse + one raw transaction
#include "ratio_reporter.h"
#include "vyra_config_capability.h"
#include "vyra_config_common.h"
#include "vyra_config_db.h"
#include "vyra_config_mgr.h"
#include "vyra_config_xml.h"
#include "vyra_om_cust_util.h"
#include "vyra_test_temp_dir.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <tinyxml2.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {
// Times pairs of benchmarks over one generated set of 5000 items, each BM_Service_ function
// against the BM_Base_ function of the same ending. Env builds the temporary configuration and
// storage directories once, before the first benchmark, and all of them work inside it. Each
// benchmark reports its passes times kItems as items processed, so the reporter can divide times
// per item even when the two sides ran different numbers of passes. The two FlushMasterDigest
// benchmarks also share one manager, which FlushManager sets up on first use.
constexpr int kItems = 5000;

// Owns the temporary tree for the whole run. The constructor's order matters: the files are
// written first, then the paths are set, and only then is the capability file read.
struct Env {
    std::string dir;
    std::string cfg;
    std::string store;
    std::string defaultText;
    Env()
    {
        dir = vyra::test::MakeTempDir("cfgsrv_bench");
        cfg = dir + "/cfg";
        store = dir + "/store";
        std::filesystem::create_directories(cfg + "/om");
        std::filesystem::create_directories(store);
        defaultText = "<?xml version=\"1.0\"?>\n<ConfigTable version=\"bench\">\n";
        for (int i = 0; i < kItems; ++i) {
            char line[256];
            // Item 41 becomes module01.item.00041 in group g6 with value 41 (41 % 40 = 1, 41 % 7 =
            // 6). The highest value, 4999, stays inside the range.
            std::snprintf(line, sizeof(line),
                          "<cfg name=\"module%02d.item.%05d\" range=\"[0,100000]\" notify=\"web|devm\" "
                          "group=\"g%d\"><val>%d</val></cfg>\n",
                          i % 40, i, i % 7, i);
            defaultText += line;
        }
        defaultText += "</ConfigTable>\n";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // anything reads it.
        std::ofstream(cfg + "/om/config_default.xml") << defaultText;
        std::ofstream(cfg + "/om/config_capability.xml")
            << "<ConfigCapability><UseDB>true</UseDB></ConfigCapability>";
        VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size()));
        VyraOmCustUtilSetStoragePath(store.c_str(), static_cast<uint32_t>(store.size()));
        ConfigReadCapability();
    }
    ~Env()
    {
        // The process's manager is reset while its directory still exists; the error_code form of
        // remove_all reports a failure without throwing out of the destructor.
        vyra_config_mgr::ResetInstanceForTest();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Env &TheEnv()
{
    static Env env;
    return env;
}

// Parses the default text anew on each call, so every caller gets a table of its own.
ConfigItemTable Items()
{
    ConfigItemTable table;
    std::string version;
    ConfigXml xml;
    xml.ParseConfigText(TheEnv().defaultText.c_str(), version, table);
    return table;
}

void BM_Service_Parse5000(benchmark::State &state)
{
    ConfigXml xml;
    for (auto _ : state) {
        // Declared inside the loop so that each pass fills an empty table; building and destroying
        // it is part of the measured time.
        std::string version;
        ConfigItemTable table;
        benchmark::DoNotOptimize(xml.ParseConfigText(TheEnv().defaultText.c_str(), version, table));
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_Base_Parse5000(benchmark::State &state)
{
    for (auto _ : state) {
        tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
        benchmark::DoNotOptimize(doc.Parse(TheEnv().defaultText.c_str()));
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_Service_Flush5000(benchmark::State &state)
{
    ConfigItemTable table = Items();
    ConfigDb *db = ConfigDb::Get("libsqlite3.so.0");
    std::string path = TheEnv().dir + "/flush/one.db";
    // Opening the database and creating the table stay outside the loop, so only the flush is
    // timed.
    db->Open(path.c_str(), 0);
    db->sqlite3_createTable(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(db->Flush2DB(0, table));
    }
    db->CloseSlot(0);
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_Base_Flush5000(benchmark::State &state)
{
    ConfigItemTable table = Items();
    std::string path = TheEnv().dir + "/flush/auto.db";
    std::filesystem::create_directories(TheEnv().dir + "/flush");
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS Tblconfig(name VARCHAR(255) PRIMARY KEY NOT NULL, value TEXT NOT NULL)",
                 nullptr, nullptr, nullptr);
    for (auto _ : state) {
        for (const auto &e : table) {
            // No transaction is open, so each step commits by itself: 5000 commits a pass.
            // Preparing and finalizing the statement for every row is part of the baseline too.
            sqlite3_stmt *stmt = nullptr;
            sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO Tblconfig (name,value) VALUES(?,?);", -1, &stmt, nullptr);
            sqlite3_bind_text(stmt, 1, e.first.c_str(), -1, SQLITE_STATIC);
            // Takes the first value only, which is enough because each generated item has exactly
            // one. SQLITE_STATIC makes SQLite keep the pointer without copying, and the table
            // outlives the statement.
            sqlite3_bind_text(stmt, 2, e.second.values[0].second.c_str(), -1, SQLITE_STATIC);
            sqlite3_step(stmt);
            sqlite3_finalize(stmt);
        }
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kItems);
}

/* A manager with the 5000 items and open databases, outside the process's instance. */
vyra_config_mgr &FlushManager()
{
    // The lambda runs once, and the manager is never deleted, so both benchmarks use the same
    // items and databases. InitDB comes last, once the handles, paths, version and items are set.
    static vyra_config_mgr *mgr = [] {
        auto *m = new vyra_config_mgr();
        m->xml = ConfigXml::Instance();
        m->db = ConfigDb::Get("libsqlite3.so.0");
        std::snprintf(m->dbPath, CONFIG_DB_PATH_LEN, "%s", ConfigMasterDbPath().c_str());
        std::snprintf(m->bakDbPath, CONFIG_DB_PATH_LEN, "%s", ConfigWorkingDbPath().c_str());
        m->defaultVersion = "bench";
        m->items = Items();
        m->InitDB();
        return m;
    }();
    return *mgr;
}

void BM_Service_FlushMasterDigest(benchmark::State &state)
{
    // Fetched before the loop so that the one-time setup is not timed.
    vyra_config_mgr &mgr = FlushManager();
    for (auto _ : state) {
        mgr.Memoryflush2DB();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_Base_FlushMasterDigest(benchmark::State &state)
{
    vyra_config_mgr &mgr = FlushManager();
    for (auto _ : state) {
        // Does the three steps by hand: full write, file copy, digest. As FlushManager fills them,
        // bakDbPath is the working database and dbPath the master.
        mgr.FlushAllItems(mgr.items);
        vyra_config_common::CopyFile(mgr.bakDbPath, mgr.dbPath);
        mgr.WriteDbDigest(0);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_Service_Startup5000(benchmark::State &state)
{
    vyra_config_mgr::GetInstance(); // the database exists from here on
    for (auto _ : state) {
        // Without the reset GetInstance would have no start-up to measure; the reset itself is
        // timed as well.
        vyra_config_mgr::ResetInstanceForTest();
        benchmark::DoNotOptimize(vyra_config_mgr::GetInstance());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_Base_Startup5000(benchmark::State &state)
{
    std::string path = TheEnv().dir + "/flush/startup.db";
    std::filesystem::create_directories(TheEnv().dir + "/flush");
    for (auto _ : state) {
        std::ifstream in(TheEnv().cfg + "/om/config_default.xml");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
        doc.Parse(text.c_str());
        sqlite3 *db = nullptr;
        sqlite3_open(path.c_str(), &db);
        // The table must exist before the INSERT is prepared, since SQLite checks table names at
        // that point. The file stays between passes, so the first pass inserts the rows and later
        // ones replace them.
        sqlite3_exec(db,
                     "CREATE TABLE IF NOT EXISTS Tblconfig(name VARCHAR(255) PRIMARY KEY NOT NULL, value TEXT NOT NULL);"
                     "begin;",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO Tblconfig (name,value) VALUES(?,?);", -1, &stmt, nullptr);
        for (auto *e = doc.RootElement()->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
            // The bound pointers lead into doc's own text, which lives until the end of the pass.
            sqlite3_bind_text(stmt, 1, e->Attribute("name"), -1, SQLITE_STATIC);
            // GetText returns null for an empty element. Binding that would store NULL, which the
            // NOT NULL column refuses, so an empty string takes its place.
            const char *v = e->FirstChildElement()->GetText();
            sqlite3_bind_text(stmt, 2, v != nullptr ? v : "", -1, SQLITE_STATIC);
            sqlite3_step(stmt);
            // A stepped statement has to be reset before it can take new bindings for the next
            // row.
            sqlite3_reset(stmt);
        }
        // sqlite3_close refuses to close a connection that still has an unfinalized statement.
        sqlite3_finalize(stmt);
        sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

BENCHMARK(BM_Base_Parse5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Service_Parse5000)->Unit(benchmark::kMillisecond);
// Fixed at two passes because each makes 5000 separate commits. The benchmark library adds the
// count to the run's name after a '/', which PrintRatios cuts off, so the pair still matches.
BENCHMARK(BM_Base_Flush5000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Service_Flush5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base_FlushMasterDigest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Service_FlushMasterDigest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base_Startup5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Service_Startup5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    (void)TheEnv();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Needs the finished run: a benchmark filtered out on the command line leaves its partner
    // without a ratio line.
    reporter.PrintRatios();
    return 0;
}
