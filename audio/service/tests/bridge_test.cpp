// The engine bridge and set-up against the scripted engine: readiness never reached, failing
// subscribe with retries posted on the bus, the soft-type replies, events and log lines.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>

#include "service_env.h"
#include "service_tasks.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_paths.h"

namespace audsvc {
namespace {

size_t CountCmd(const std::vector<ScriptedEngineCall> &calls, uint32_t cmd)
{
    size_t n = 0;
    for (const ScriptedEngineCall &c : calls) {
        n += c.cmd == cmd ? 1u : 0u;
    }
    return n;
}

size_t CountSleeps(uint32_t ms)
{
    size_t n = 0;
    for (uint32_t s : Sleeps()) {
        n += s == ms ? 1u : 0u;
    }
    return n;
}

TEST(AudioBridge, ReadinessNeverReachedTakesTwentyChecksThenGoesOn)
{
    ScriptedEngineScript s = ReadyScript();
    s.readyAfter = -1;
    Engine().set(&s);
    ClearSleeps();
    ClearTraceLines();
    AudSetupEngine();
    const auto calls = EngineCalls();
    EXPECT_EQ(CountCmd(calls, AUD_ENGINE_CMD_CHECK_READY), 20u);
    EXPECT_EQ(CountSleeps(AUD_ENGINE_READY_WAIT_MS), 20u);
    EXPECT_TRUE(TraceHas("waiting engine service ready, waitSeconds:19"));
    EXPECT_TRUE(TraceHas("setup iae succes"));
    EXPECT_EQ(CountSleeps(AUD_ENGINE_RETRY_WAIT_MS), 0u);

    s.readyAfter = 3;
    Engine().set(&s);
    ClearSleeps();
    ClearTraceLines();
    AudSetupEngine();
    EXPECT_EQ(CountCmd(EngineCalls(), AUD_ENGINE_CMD_CHECK_READY), 4u);
    EXPECT_EQ(CountSleeps(AUD_ENGINE_READY_WAIT_MS), 3u);
    EXPECT_TRUE(TraceHas("engine service ready, waitSeconds:3"));
}

TEST(AudioBridge, FailedSubscribeRetriesByMessageWithATraceEveryTenth)
{
    CtrlInbox().Clear();
    vyra::test::BusTask ctrl("AUDIOCTRL", 256, RecordCtrl);
    ASSERT_EQ(ctrl.RegResult(), OS_MSG_OK);
    ScriptedEngineScript s = ReadyScript();
    s.subscribeResult = -1;
    Engine().set(&s);
    ClearTraceLines();
    ClearSleeps();
    const uint32_t before = AudSvcSetupRetryCount();
    const uint32_t toTenth = 10u - before % 10u;
    for (uint32_t i = 0; i < toTenth; ++i) {
        AudSetupEngine();
    }
    EXPECT_EQ(AudSvcSetupRetryCount(), before + toTenth);
    EXPECT_EQ(CountSleeps(AUD_ENGINE_RETRY_WAIT_MS), toTenth);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return CtrlInbox().Count(AUD_SER_MSG_RETRY_SETUP_ENGINE) == toTenth; }));
    {
        std::lock_guard<std::mutex> lock(CtrlInbox().mu);
        // Posted as a data message without data: it arrives inline, from AUDIOCTRL.
        EXPECT_EQ(CtrlInbox().msgs[0].udwTaskID, static_cast<uint32_t>(TASKIDX_AUDIOCTRL));
        EXPECT_EQ(CtrlInbox().dataLens[0], 0u);
        EXPECT_EQ(CtrlInbox().msgs[0].sdwParam1, 0);
    }
    EXPECT_TRUE(TraceHas("set iae failed, go to retry"));
    const std::string tenth = "AudRetrySetupEngine send msg:0, try: " + std::to_string(before + toTenth);
    EXPECT_TRUE(TraceHas(tenth));
    const ScriptedEngineScript ok = ReadyScript();
    Engine().set(&ok);
}

TEST(AudioBridge, SoftTypeReplies)
{
    struct Case {
        const char *name;
        uint32_t len;
        int32_t value;
        int32_t expect;
        const char *line;
    };
    const Case cases[] = {
        {"three", 4, 3, 3, "IAEControl GetSoftType OK, g_SoftType[3]"},
        {"other", 4, 7, 7, "IAEControl GetSoftType OK, g_SoftType[7]"},
        {"two bytes", 2, 0x0102, 0x0102, "g_SoftType[258]"},
        {"five bytes keep the last", 5, 9, 0x0102, "GetSoftType memcpy_s fail"},
        {"no data", 0, 9, 0x0102, "IAEControl GetSoftType fail, data is null"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedEngineScript s = ReadyScript();
        s.softTypeLen = c.len;
        memset(s.softType, 0, sizeof(s.softType));
        memcpy(s.softType, &c.value, sizeof(c.value));
        Engine().set(&s);
        ClearTraceLines();
        AudioInitSoftType();
        EXPECT_EQ(AudGetSoftType(), c.expect);
        EXPECT_TRUE(TraceHas(c.line));
    }
}

struct SeenEvents {
    std::mutex mu;
    std::vector<AudIaeEventCopy> events;
    std::vector<std::vector<uint8_t>> data;
};
SeenEvents &Seen()
{
    static SeenEvents *s = new SeenEvents;
    return *s;
}

void Observe(const AudIaeEventCopy *e)
{
    std::lock_guard<std::mutex> lock(Seen().mu);
    Seen().events.push_back(*e);
    const auto *p = static_cast<const uint8_t *>(e->data);
    Seen().data.emplace_back(p, p + (p != nullptr ? e->dataLen : 0u));
}

TEST(AudioBridge, EventsReachTheControlTaskInOrderWithTheirOwnCopies)
{
    static_assert(sizeof(AudIaeEventCopy) == 32, "the copy holds a native pointer");
    vyra::test::BusTask ctrl("AUDIOCTRL", 256, AudioCtrlMsgHandler);
    ASSERT_EQ(ctrl.RegResult(), OS_MSG_OK);
    AudSvcSetEventObserver(Observe);
    {
        std::lock_guard<std::mutex> lock(Seen().mu);
        Seen().events.clear();
        Seen().data.clear();
    }
    const ScriptedEngineScript ok = ReadyScript();
    Engine().set(&ok);
    ASSERT_EQ(AudEngineSubscribe(OnIAEEvent, nullptr), 0);
    // Only the types the service takes no action on: the engine's quit event (type 1, sub-type 1)
    // would end the control task itself, and the others write configuration, inspection results
    // and volumes that later tests read.
    const uint32_t quietTypes[] = {0u, 3u, 4u};
    const auto seen = [](size_t n) {
        // A busy machine under the race detector can take seconds for twenty hops: a generous bound.
        return vyra::test::WaitFor(
            [n] {
                std::lock_guard<std::mutex> lock(Seen().mu);
                return Seen().events.size() >= n;
            },
            30000);
    };
    // The first half one at a time, each handled before the next is raised, as a task that is up
    // and waiting takes them; the second half at once, which the task finds queued. Which of the
    // two a run gets is not left to how soon the task's thread starts.
    for (uint32_t i = 0; i < 20; ++i) {
        std::vector<uint8_t> block(i % 3 == 0 ? 0u : 7u + i, static_cast<uint8_t>(i));
        IAEEvent e{};
        e.type = quietTypes[i % 3u];
        e.subType = i;
        e.arg1 = 100u + i;
        e.arg2 = 200u + i;
        e.data = block.empty() ? nullptr : block.data();
        e.dataLen = static_cast<uint32_t>(block.size());
        Engine().raise(&e);
        // The engine's block is its own again once the callback returned.
        std::fill(block.begin(), block.end(), 0xEE);
        if (i < 10u) {
            ASSERT_TRUE(seen(i + 1u)) << "event " << i << " not handled";
        }
    }
    ASSERT_TRUE(seen(20u));
    ctrl.Stop();
    AudSvcSetEventObserver(nullptr);
    std::lock_guard<std::mutex> lock(Seen().mu);
    ASSERT_EQ(Seen().events.size(), 20u);
    for (uint32_t i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const AudIaeEventCopy &e = Seen().events[i];
        EXPECT_EQ(e.type, quietTypes[i % 3u]);
        EXPECT_EQ(e.subType, i);
        EXPECT_EQ(e.arg1, 100u + i);
        EXPECT_EQ(e.arg2, 200u + i);
        const size_t len = i % 3 == 0 ? 0u : 7u + i;
        EXPECT_EQ(e.dataLen, len);
        EXPECT_EQ(Seen().data[i], std::vector<uint8_t>(len, static_cast<uint8_t>(i)));
    }
}

TEST(AudioBridge, LogLevelsAndCategories)
{
    const ScriptedEngineScript ok = ReadyScript();
    Engine().set(&ok);
    ASSERT_EQ(AudEngineSetLogger(OnIAELog, nullptr), 0);
    const uint32_t map[][2] = {{0, 3}, {1, 3}, {2, 2}, {3, 1}, {4, 0}, {7, 0}};
    for (const auto &m : map) {
        EXPECT_EQ(AudSvcEngineLogLevel(m[0]), m[1]) << m[0];
    }
    ClearTraceLines();
    ClearLogRecords();
    EXPECT_EQ(Engine().log(IAE_LOG_CATEGORY_DEBUG, 1, "debug line one"), 0);
    EXPECT_EQ(Engine().log(IAE_LOG_CATEGORY_OPER, 3, "oper line two"), 0);
    EXPECT_EQ(Engine().log(IAE_LOG_CATEGORY_TRACE, 7, "trace line three"), 0);
    EXPECT_TRUE(TraceHas("[ERROR][A:1][Audio]debug line one"));
    EXPECT_TRUE(TraceHas("#IAE_OPER_LOG# oper line two"));
    EXPECT_TRUE(TraceHas("[INFO]"));
    EXPECT_TRUE(TraceHas("#IAE_DEBUG_TRACE# trace line three"));
}

// A library that cannot be loaded leaves every slot empty; the next call tries again.
void MissingThenFound()
{
    ASSERT_FALSE(AudEngineBridgeLoaded());
    AudEngineBridgeSetLibrary("/nonexistent/libvyra_audio_engine.so");
    IAEControlInfo info{};
    EXPECT_EQ(AudEngineControl(&info), -1);
    EXPECT_EQ(AudEngineSetAudioResource("x"), 0);
    EXPECT_EQ(AudEngineStreamOpen(nullptr), nullptr);
    EXPECT_EQ(AudEngineStreamClose(nullptr), 0);
    EXPECT_EQ(AudEngineStreamWrite(nullptr, nullptr, 0), -1);
    EXPECT_EQ(AudEngineStreamRead(nullptr, nullptr, 0), -1);
    EXPECT_EQ(AudEngineSubscribe(nullptr, nullptr), -1);
    EXPECT_EQ(AudEngineSetLogger(nullptr, nullptr), -1);
    EXPECT_EQ(AudEngineDebug(nullptr), -1);
    EXPECT_EQ(AudEngineInit(), -1);
    EXPECT_FALSE(AudEngineBridgeLoaded());
    EXPECT_TRUE(TraceHas("load lib /nonexistent/libvyra_audio_engine.so, err:"));
    AudEngineBridgeSetLibrary(vyra_test_path(SCRIPTED_ENGINE));
    info.cmd = AUD_ENGINE_CMD_CHECK_READY;
    EXPECT_EQ(AudEngineControl(&info), 0);
    EXPECT_TRUE(AudEngineBridgeLoaded());
}

// A library that cannot be loaded leaves every slot empty; the next call tries again.
TEST(AudioBridgeFresh, MissingLibraryIsRetriedOnTheNextCall)
{
    AUDSVC_FRESH(MissingThenFound());
}

}  // namespace
}  // namespace audsvc
