// The audio service's test process (see service_env.h).
#include "service_env.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <mutex>

#include "vyra_om_log_client.h"
#include "vyra_os_log.h"
#include "vyra_os_timer.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_log_stand_in.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

#include <thread>

namespace audsvc {
namespace {

// Sets up the test process around the audio service and collects what the service emits. Log
// batches, trace lines and sleep requests arrive through LogService, Tap and Sleep, possibly on
// other threads, and gather in one mutex-guarded store that the tests read as copies. The global
// Environment installs those hooks before it loads the scripted engine, whose functions are then
// reached through g_script. The records build up across tests, so a test that counts entries
// clears them first.
struct Shared {
    std::mutex mu;
    std::vector<LogRecord> records;
    std::vector<std::string> traces;
    std::vector<uint32_t> sleeps;
};
// Never freed, because service threads, such as the detached one from BootService, may still
// report while the process exits.
Shared &S()
{
    static Shared *s = new Shared;
    return *s;
}

void Tap(const char *line)
{
    std::lock_guard<std::mutex> lock(S().mu);
    // The cap bounds memory in a long run; once it is reached the earliest lines stay and new ones
    // are dropped.
    if (S().traces.size() < 100000u) {
        S().traces.emplace_back(line);
    }
}

// Returns at once after noting the request, so service code that waits runs without delay and
// tests check the asked durations instead.
void Sleep(uint32_t ms)
{
    std::lock_guard<std::mutex> lock(S().mu);
    if (S().sleeps.size() < 100000u) {
        S().sleeps.push_back(ms);
    }
}

int LogService(TagMsgBlock *msg)
{
    if (msg->msgId == PLOG_MSG_MODULE_LOG && msg->dataLen == sizeof(PLogCacheBatch) && msg->data != nullptr) {
        const auto *batch = static_cast<const PLogCacheBatch *>(msg->data);
        std::lock_guard<std::mutex> lock(S().mu);
        // The count comes from the message, so it is also bounded by the slots the batch really
        // has.
        for (uint32_t i = 0; i < batch->count && i < PLOG_CACHE_BATCH_SLOTS; ++i) {
            const PLogInfo &r = batch->logs[i];
            // strnlen stops at the field's end, so a text that fills its field without a
            // terminator is still copied correctly.
            S().records.push_back({r.level, r.logType, std::string(r.text, strnlen(r.text, sizeof(r.text)))});
        }
        return 0;
    }
    return vyra::test::AnswerLogServiceRequest(msg, nullptr);
}

// All pointers are null until BindScript has filled them.
Script g_script{};

}  // namespace

void BindScript(const char *engine)
{
    // The same loaded library: dlopen of a loaded path hands out its handle.
    void *h = dlopen(engine, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    // RTLD_NOLOAD gives null for a library not yet loaded, so the bridge must have loaded this
    // path first. A fresh copy would have its own state, and scripting it would not affect the
    // service.
    ASSERT_NE(h, nullptr);
    g_script.set = reinterpret_cast<ScriptedEngineSetScriptFn>(dlsym(h, "ScriptedEngineSetScript"));
    g_script.calls = reinterpret_cast<ScriptedEngineCallsFn>(dlsym(h, "ScriptedEngineCalls"));
    g_script.raise = reinterpret_cast<ScriptedEngineRaiseFn>(dlsym(h, "ScriptedEngineRaise"));
    g_script.log = reinterpret_cast<ScriptedEngineLogFn>(dlsym(h, "ScriptedEngineLog"));
    g_script.inits = reinterpret_cast<ScriptedEngineCountFn>(dlsym(h, "ScriptedEngineInits"));
    g_script.streamReset = reinterpret_cast<ScriptedEngineStreamResetFn>(dlsym(h, "ScriptedEngineStreamReset"));
    g_script.streamFailType = reinterpret_cast<ScriptedEngineStreamFailTypeFn>(dlsym(h, "ScriptedEngineStreamFailType"));
    g_script.streamPush = reinterpret_cast<ScriptedEngineStreamPushFn>(dlsym(h, "ScriptedEngineStreamPush"));
    g_script.streamShortWrites =
        reinterpret_cast<ScriptedEngineStreamShortWritesFn>(dlsym(h, "ScriptedEngineStreamShortWrites"));
    g_script.streamCounts = reinterpret_cast<ScriptedEngineStreamCountsFn>(dlsym(h, "ScriptedEngineStreamCounts"));
    g_script.streamWritten = reinterpret_cast<ScriptedEngineStreamWrittenFn>(dlsym(h, "ScriptedEngineStreamWritten"));
    ASSERT_NE(g_script.set, nullptr);
    ASSERT_NE(g_script.streamWritten, nullptr);
}

void BindScriptedEngine()
{
    const char *engine = vyra_test_path(SCRIPTED_ENGINE);
    AudEngineBridgeSetLibrary(engine);
    // The order matters: the path is set before the load, and the load comes before the binding,
    // which only finds a loaded library.
    AudEngineBridgeLoad();
    ASSERT_TRUE(AudEngineBridgeLoaded());
    BindScript(engine);
    const ScriptedEngineScript ready = ReadyScript();
    g_script.set(&ready);
}

namespace {

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The service's last log lines come after the tear-down: the folder goes at the exit.
        dir_ = vyra::test::MakeProgramTempDir("audiosvc");
        const std::string &dir = dir_;
        ASSERT_FALSE(dir.empty());
        setenv("HOME", dir.c_str(), 1);
        (void)OsSetLogPath(dir.c_str(), static_cast<uint32_t>(dir.size()));
        // The hooks go in before the engine is bound, so traces and sleeps from the load are
        // caught too.
        AudSvcSetTraceTap(Tap);
        AudSvcSetSleep(Sleep);
        ASSERT_EQ(OsMsgInit("sysctrl"), OS_MSG_OK);
        // Both task names share one handler, so records from either end up in the same list.
        task_.reset(new vyra::test::BusTask(PLOG_SERVER_TASK_NAME, 0, LogService));
        initTask_.reset(new vyra::test::BusTask(PLOG_SERVER_INIT_TASK_NAME, 0, LogService));
        ASSERT_EQ(OsTmrManagerInit(0, 10000, 0), 0);
        AudSerSetSenderCheckMode(AUD_SER_CHECK_PROCESS);
        AudStrBuffSetWholeTextRule(1);
        // A fresh process of a test that binds its own engine leaves the bridge alone.
        if (getenv(kOwnEngineVariable) != nullptr) {
            // Everything except the engine is set up by now, so such a test only has to bind its
            // own.
            return;
        }
        BindScriptedEngine();
    }
    void TearDown() override
    {
        (void)VyraOmLogClientUnInit();
        (void)OsMsgUninit();
        // The log tasks are released only after the log client and the bus have been shut down.
        task_.reset();
        initTask_.reset();
    }

private:
    std::string dir_;
    std::unique_ptr<vyra::test::BusTask> task_;
    std::unique_ptr<vyra::test::BusTask> initTask_;
};

// Registered during static initialisation, ahead of RUN_ALL_TESTS. GoogleTest owns the object and
// deletes it, so this pointer must not be deleted.
const ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

std::vector<LogRecord> LogRecords()
{
    (void)VyraOmLogCacheToFile();
    // Locked only after the cache call above, because LogService needs the same mutex to store a
    // batch.
    std::lock_guard<std::mutex> lock(S().mu);
    return S().records;
}

void ClearLogRecords()
{
    (void)VyraOmLogCacheToFile();
    // Cached lines are pushed out first so that they are less likely to turn up as new records
    // after the clear.
    std::lock_guard<std::mutex> lock(S().mu);
    S().records.clear();
}

std::vector<std::string> TraceLines()
{
    std::lock_guard<std::mutex> lock(S().mu);
    return S().traces;
}

void ClearTraceLines()
{
    std::lock_guard<std::mutex> lock(S().mu);
    S().traces.clear();
}

// Matches a substring of any line since the last clear, without copying the list.
bool TraceHas(const std::string &part)
{
    std::lock_guard<std::mutex> lock(S().mu);
    for (const std::string &t : S().traces) {
        if (t.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::vector<uint32_t> Sleeps()
{
    std::lock_guard<std::mutex> lock(S().mu);
    return S().sleeps;
}

void ClearSleeps()
{
    std::lock_guard<std::mutex> lock(S().mu);
    S().sleeps.clear();
}

const Script &Engine()
{
    return g_script;
}

// Uses EXPECT checks, so a failure is reported but the caller continues. The thread is never
// joined; its lambda captures nothing, so it can outlive this call.
void BootService(const char *engine)
{
    AudEngineBridgeSetLibrary(engine);
    EXPECT_EQ(VyraAudioSetResourcePath(vyra_test_path(SHIPPED_CONFIG_DIR)), 0);
    std::thread boot([] { (void)VyraAudioTaskMain(); });
    boot.detach();
    EXPECT_TRUE(vyra::test::WaitFor([] { return AudGetServerInitStatus() == 1u; }, 120000));
}

// Zeroed fields mean success here: subscribe, logger and commands all return 0, and readyAfter 0
// makes the first check ready. The soft type is 1, sent as the four bytes of an int32_t in host
// order.
ScriptedEngineScript ReadyScript()
{
    ScriptedEngineScript s;
    memset(&s, 0, sizeof(s));
    s.readyAfter = 0;
    s.softTypeLen = 4;
    const int32_t type = 1;
    memcpy(s.softType, &type, sizeof(type));
    return s;
}

void UseSoftType(int32_t type)
{
    ScriptedEngineScript s = ReadyScript();
    memcpy(s.softType, &type, sizeof(type));
    g_script.set(&s);
    // Makes the service ask the engine again, so the new type replaces the one it held.
    AudioInitSoftType();
    ASSERT_EQ(AudGetSoftType(), type);
    // Setting the same script again clears the calls made by the query above, so the test starts
    // with an empty record.
    g_script.set(&s);
}

std::vector<ScriptedEngineCall> EngineCalls()
{
    std::vector<ScriptedEngineCall> out(4096);
    const uint32_t n = g_script.calls(out.data(), static_cast<uint32_t>(out.size()));
    // The engine reports its total, which can exceed the buffer: 10 calls give 10 entries, 5000
    // give the first 4096.
    out.resize(n < out.size() ? n : out.size());
    return out;
}

// Counts within what EngineCalls returns, so calls past its first 4096 are not included.
size_t EngineCallsTo(uint32_t cmd)
{
    size_t n = 0;
    for (const ScriptedEngineCall &c : EngineCalls()) {
        n += c.cmd == cmd ? 1u : 0u;
    }
    return n;
}

}  // namespace audsvc
