// Records from the log client through the bus into the service's files, against fprintf of
// the same line in the same run. Before that, the idle cost of the process with the service and
// one client started and nothing to log: the wake-ups per second of the log client's background
// threads and of the whole process, and its share of a core.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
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

// Nanoseconds on a CPU of every thread of the process with the given name (the scheduler's own
// count): the service's share of a record, independent of what else the machine runs.
double ThreadCpuNs(const std::string &name)
{
    double total = 0;
    DIR *dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return 0;
    }
    for (dirent *e = readdir(dir); e != nullptr; e = readdir(dir)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        const std::string base = std::string("/proc/self/task/") + e->d_name;
        std::ifstream comm(base + "/comm");
        std::string n;
        std::getline(comm, n);
        if (n != name) {
            continue;
        }
        std::ifstream sched(base + "/schedstat");
        double ns = 0;
        sched >> ns;
        total += ns;
    }
    closedir(dir);
    return total;
}

void BM_Service_Service(benchmark::State &state)
{
    const std::string text(128, 'e');
    uint64_t n = 0;
    // Where the time goes: the sender's own calls, and the wait in the synchronous flush (the
    // service catching up with the queue, then writing the cached lines).
    double flushSeconds = 0;
    const double serviceCpuBefore = ThreadCpuNs("omLogTask");
    for (auto _ : state) {
        VyraOmLogGeneralLogRecord(4, 3, "bench.c", 7, 42, "%s", text.c_str());
        if (++n % 128 == 0) {
            const auto t0 = std::chrono::steady_clock::now();
            (void)VyraOmLogCacheToFile();  // synchronous: every record sent before is on disk
            flushSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
    }
    (void)VyraOmLogCacheToFile();
    state.SetItemsProcessed(state.iterations());
    const double records = static_cast<double>(state.iterations());
    state.counters["flush_wait_ns_per_record"] = benchmark::Counter(flushSeconds * 1e9 / records);
    state.counters["service_cpu_ns_per_record"] =
        benchmark::Counter((ThreadCpuNs("omLogTask") - serviceCpuBefore) / records);
}

// The bus alone carrying the same traffic: a 544-byte record message per record to a task of
// this process that only counts it, and every 128 records a synchronous request it answers.
// What the log path costs beyond this is the client's and the service's own work.
constexpr const char *kSinkTask = "benchSink";

int SinkHandler(TagMsgBlock *msg)
{
    if (msg->msgType == OS_MSG_TYPE_SYN) {
        const uint32_t ok = 0;
        (void)OsMsgSynSendResp(msg, &ok, sizeof(ok));
    }
    return 0;
}

bool StartSink()
{
    if (OsMsgRegTask(kSinkTask, PLOG_TASK_QUEUE_DEPTH, SinkHandler) != 0u) {
        return false;
    }
    std::thread([] { (void)OsMsgTaskRoutineByName(kSinkTask); }).detach();
    return true;
}

void FillSinkMsg(TagMsgBlock *msg, uint32_t msgId, void *data, uint32_t len)
{
    std::memset(msg, 0, sizeof(*msg));
    std::snprintf(msg->recvProcName, sizeof(msg->recvProcName), "%s", PLOG_SERVER_PROC_NAME);
    std::snprintf(msg->recvTaskName, sizeof(msg->recvTaskName), "%s", kSinkTask);
    msg->msgId = msgId;
    msg->data = data;
    msg->dataLen = len;
}

void BM_Bus_Service(benchmark::State &state)
{
    PLogInfo record;
    std::memset(&record, 0, sizeof(record));
    std::memset(record.text, 'e', 128);
    uint64_t n = 0;
    for (auto _ : state) {
        TagMsgBlock msg;
        FillSinkMsg(&msg, PLOG_MSG_RECORD_BASE + 3, &record, sizeof(record));
        (void)OsMsgAsynSend(&msg);
        if (++n % 128 == 0) {
            TagMsgBlock req;
            FillSinkMsg(&req, PLOG_MSG_CACHE_TO_FILE, nullptr, 0);
            TagMsgBlock *resp = nullptr;
            if (OsMsgSynSend(&req, &resp, 5000) == 0u && resp != nullptr) {
                (void)OsMsgSynRespFree(resp);
            }
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// Context switches (voluntary and not) of every thread of the process, by thread name.
std::map<std::string, uint64_t> SwitchesByThread()
{
    std::map<std::string, uint64_t> out;
    DIR *dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return out;
    }
    for (dirent *e = readdir(dir); e != nullptr; e = readdir(dir)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        std::ifstream status(std::string("/proc/self/task/") + e->d_name + "/status");
        std::string line;
        std::string name;
        uint64_t switches = 0;
        while (std::getline(status, line)) {
            if (line.rfind("Name:", 0) == 0) {
                name = line.substr(line.find_first_not_of(" \t", 5));
            } else if (line.find("ctxt_switches:") != std::string::npos) {
                switches += std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
            }
        }
        out[name] += switches;
    }
    closedir(dir);
    return out;
}

double CpuSeconds()
{
    rusage ru;
    (void)getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Wake-ups per second over a window with nothing to log (every thread's count, by name).
void PrintIdleCost(double seconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let start-up settle
    const auto before = SwitchesByThread();
    const double cpuBefore = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double window = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds() - cpuBefore;
    const auto after = SwitchesByThread();
    double total = 0;
    double client = 0;
    std::printf("idle over %.1f s, wake-ups per second by thread:\n", window);
    for (const auto &[name, n] : after) {
        auto it = before.find(name);
        const double rate = static_cast<double>(n - (it == before.end() ? 0 : it->second)) / window;
        total += rate;
        if (name == "PLogCacheSend" || name == "StormLogCheck" || name == "PLogCacheSize") {
            client += rate;
        }
        if (rate > 0) {
            std::printf("  %-16s %8.1f\n", name.c_str(), rate);
        }
    }
    // The measuring thread itself switches twice (sleep, /proc reads); it is counted in the total.
    std::printf("idle log-client threads wake-ups/s = %.1f\n", client);
    std::printf("idle process wake-ups/s = %.1f, cpu = %.2f %% of a core\n\n", total, 100.0 * cpu / window);
    std::fflush(stdout);
}

BENCHMARK(BM_Base_Service)->UseRealTime();
BENCHMARK(BM_Service_Service)->UseRealTime();
BENCHMARK(BM_Bus_Service)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    if (!StartService() || !StartSink()) {
        std::fprintf(stderr, "log service did not start\n");
        return 1;
    }
    const char *idle = std::getenv("PLOG_BENCH_IDLE_SECONDS");
    PrintIdleCost(idle != nullptr ? std::atof(idle) : 5.0);
    benchmark::Initialize(&argc, argv);
    plogbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    std::fflush(stdout);
    std::_Exit(0);  // the service and the client threads run until the process ends
}
