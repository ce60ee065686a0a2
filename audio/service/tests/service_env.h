// The process the audio service's tests run in: the bus "sysctrl" of the boot, the log service's
// tasks answered by a recording stand-in, the timer manager, the scripted engine bound in place
// of the engine library, and the service's trace and time seams.
#ifndef AUDIO_SERVICE_TEST_ENV_H
#define AUDIO_SERVICE_TEST_ENV_H

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio_service_internal.h"
#include "scripted_engine.h"
#include "vyra_test_fresh_process.h"

namespace audsvc {

// A module-log record that reached the log service.
struct LogRecord {
    uint8_t level;
    uint16_t logType;
    std::string text;
};

std::vector<LogRecord> LogRecords();
void ClearLogRecords();
std::vector<std::string> TraceLines();
void ClearTraceLines();
bool TraceHas(const std::string &part);
// Sleeps asked of the service's sleeper (none of them is slept).
std::vector<uint32_t> Sleeps();
void ClearSleeps();

// The scripted engine's names, in the library the service bound.
struct Script {
    ScriptedEngineSetScriptFn set;
    ScriptedEngineCallsFn calls;
    ScriptedEngineRaiseFn raise;
    ScriptedEngineLogFn log;
    ScriptedEngineCountFn inits;
    ScriptedEngineStreamResetFn streamReset;
    ScriptedEngineStreamPushFn streamPush;
    ScriptedEngineStreamFailTypeFn streamFailType;
    ScriptedEngineStreamShortWritesFn streamShortWrites;
    ScriptedEngineStreamCountsFn streamCounts;
    ScriptedEngineStreamWrittenFn streamWritten;
};
const Script &Engine();
// Binds the script's names in the loaded engine library at this path.
void BindScript(const char *engine);
// Loads the scripted engine into the bridge, binds its script and makes it ready.
void BindScriptedEngine();
// Set in the environment of a fresh process whose test binds an engine itself.
constexpr char kOwnEngineVariable[] = "AUDSVC_OWN_ENGINE";
// Runs check in a fresh process of this program that binds no engine before it.
#define AUDSVC_FRESH(check)                                                         \
    do {                                                                            \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                             \
        setenv(::audsvc::kOwnEngineVariable, "1", 1);                               \
        EXPECT_EXIT({ check; ::vyra::test::EndFreshProcess(); }, ::testing::ExitedWithCode(0), ""); \
        unsetenv(::audsvc::kOwnEngineVariable);                                     \
    } while (0)
ScriptedEngineScript ReadyScript();
// A ready engine script answering this soft type, taken by the service (a fresh call record).
void UseSoftType(int32_t type);
// Starts the service's task main on a detached thread of its own with this engine library and
// the shipped configuration, and waits until the server reports its start (in a fresh process).
void BootService(const char *engine);
std::vector<ScriptedEngineCall> EngineCalls();
// How many of the engine's recorded calls were command cmd.
size_t EngineCallsTo(uint32_t cmd);

}  // namespace audsvc

#endif
