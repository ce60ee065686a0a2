// The service entry: the slow-message ring on an injected clock, the heartbeat tick's periods
// and the ultrasonic inspection's time-out, and the whole service started as the boot starts
// it, against the scripted and against the real engine.
#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <thread>

#include "service_env.h"
#include "service_tasks.h"
#include "vyra_test_paths.h"

namespace audsvc {
namespace {

std::atomic<uint32_t> g_now{0};
uint32_t FakeClock()
{
    return g_now.load();
}

class ClockScope {
public:
    ClockScope() { AudSvcSetClock(FakeClock); }
    ~ClockScope() { AudSvcSetClock(nullptr); }
};

// One message that took us microseconds, started at start.
void Took(uint32_t id, uint32_t start, uint32_t us)
{
    g_now.store(start + us);
    AudioCtrlSlowMsgMonitor(id, start);
}

std::string LastSlowLog()
{
    char buf[1024];
    AudSvcLastSlowLog(buf, sizeof(buf));
    return buf;
}

TEST(AudioEntry, SlowMessageRing)
{
    ClockScope clock;
    AudSvcResetSlowRing();
    // Below the threshold nothing is written; at it the record is.
    Took(1, 1000, 99999);
    Took(2, 1000, 100000);
    EXPECT_EQ(LastSlowLog(), "");
    // Nine more fill the ring: one line of all ten.
    for (uint32_t i = 0; i < 9; ++i) {
        Took(10 + i, 5000, 150000 + i);
    }
    EXPECT_EQ(LastSlowLog(), "audser ctrltask msg proc cost time:2:100000 10:150000 11:150001 12:150002 "
                             "13:150003 14:150004 15:150005 16:150006 17:150007 18:150008 \n");
    // A message of a second or more logs what the ring holds at once.
    Took(30, 0, 120000);
    Took(31, 0, 1000000);
    EXPECT_EQ(LastSlowLog(), "audser ctrltask msg proc cost time:30:120000 31:1000000 \n");
    // The 32-bit clock wraps between the two readings.
    Took(40, 0xFFFFFFF0u, 1500000);
    EXPECT_EQ(LastSlowLog(), "audser ctrltask msg proc cost time:40:1500000 \n");
}

TEST(AudioEntry, TickPeriodsAndUltrasonicTimeOut)
{
    CtrlInbox().Clear();
    vyra::test::BusTask ctrl("AUDIOCTRL", 256, RecordCtrl);
    ASSERT_EQ(ctrl.RegResult(), OS_MSG_OK);
    // The counters as the tick counter stands: syncs on multiples of 4, reports on multiples of 10.
    auto expectPeriods = [] {
        const uint64_t t = AudSvcTickCount();
        EXPECT_EQ(AudSvcVolumeSyncCount(), (t + 3u) / 4u) << t;
        EXPECT_EQ(AudSvcMonitorReportCount(), (t + 9u) / 10u) << t;
    };
    expectPeriods();
    for (int i = 0; i < 23; ++i) {
        AudioCtrlProTick();
        expectPeriods();
    }
    AudSvcStartUltraHFInspection();
    for (int i = 0; i < 5; ++i) {
        AudioCtrlProTick();
    }
    EXPECT_TRUE(AudSvcUltraHFInspectionRunning());
    AudioCtrlProTick();
    EXPECT_FALSE(AudSvcUltraHFInspectionRunning());
    ASSERT_TRUE(vyra::test::WaitFor([] { return CtrlInbox().Count(136) == 1u; }));
    std::lock_guard<std::mutex> lock(CtrlInbox().mu);
    for (const AudSerMsg &m : CtrlInbox().msgs) {
        if (m.uwMsgID == 136) {
            EXPECT_EQ(m.udwTaskID, static_cast<uint32_t>(TASKIDX_API));
        }
    }
}

TEST(AudioEntry, ResourcePathBoundedCopy)
{
    EXPECT_EQ(AudioSetAppSourcePath(nullptr), 0);
    const std::string tooLong(512, 'p');
    EXPECT_NE(AudioSetAppSourcePath(tooLong.c_str()), 0);
    EXPECT_EQ(VyraAudioSetResourcePath(std::string(511, 'p').c_str()), 0);
}

// The service as the boot runs it: its task main on a thread of its own, in a process of its
// own (the service's loop ends only with the bus).
void RunService(const char *engine, bool scripted)
{
    BootService(engine);
    ASSERT_EQ(AudGetServerInitStatus(), 1u);
    // Both tasks are on the bus: their names are taken.
    EXPECT_EQ(OsMsgRegTask("AUDIOCTRL", 16, nullptr), OS_MSG_ERR_TASK_EXIST);
    EXPECT_EQ(OsMsgRegTask("AUDIORECOVERY", 16, nullptr), OS_MSG_ERR_TASK_EXIST);
    EXPECT_TRUE(TraceHas("AudioServer audio ctrl entry begin os task routine") ||
                vyra::test::WaitFor([] { return TraceHas("AudioServer audio ctrl entry begin os task routine"); }));
    EXPECT_TRUE(TraceHas("setup vyra audio engine start"));
    EXPECT_NE(AudSvcLogId(), 0u);
    // Ticks posted by the timer's task index are counted by the running control task.
    const uint64_t before = AudSvcTickCount();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(PostToCtrl(TASKIDX_AUDTIMER, Msg(AUD_SER_MSG_HEART_BEAT_TIMER)), 0u);
    }
    EXPECT_TRUE(vyra::test::WaitFor([&] { return AudSvcTickCount() >= before + 4u; }));
    if (scripted) {
        BindScript(engine);
        EXPECT_EQ(Engine().inits(), 1u);
        EXPECT_TRUE(TraceHas("setup iae succes"));
        // QUIT ends the control task's loop: its entry returns, its name is free again, and the
        // process and the recovery task live on.
        EXPECT_EQ(PostToCtrl(TASKIDX_AUDIOCTRL, Msg(AUD_SER_QUIT)), 0u);
        EXPECT_TRUE(vyra::test::WaitFor(
            [] { return TraceHas("AudioServer audio ctrl entry OsMsgTaskRoutineByName ret"); }));
        EXPECT_EQ(OsMsgRegTask("AUDIOCTRL", 16, nullptr), OS_MSG_OK);
        EXPECT_EQ(OsMsgRegTask("AUDIORECOVERY", 16, nullptr), OS_MSG_ERR_TASK_EXIST);
    } else {
        // The real engine answers the readiness check, its soft type and the codec reset.
        EXPECT_TRUE(TraceHas("IAEControl GetSoftType, ret:0x"));
        EXPECT_TRUE(TraceHas("IAEControl Reset EngineCodec, ret:0x"));
        EXPECT_TRUE(TraceHas("IAESubscribe ret: 0"));
        EXPECT_TRUE(TraceHas("IAESetLogger ret: 0"));
        // The engine's own lines come back through the logger at the mapped levels.
        EXPECT_TRUE(vyra::test::WaitFor([] { return TraceHas("[A:1][Audio]"); }));
        // An event the engine raises through its own side reaches the control task.
        void *h = dlopen(engine, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        ASSERT_NE(h, nullptr);
        auto raise = reinterpret_cast<void (*)(const IAEEvent *)>(dlsym(h, "IAEOnEvent"));
        ASSERT_NE(raise, nullptr);
        static std::atomic<uint32_t> seenArg{0};
        AudSvcSetEventObserver([](const AudIaeEventCopy *e) { seenArg.store(e->arg1); });
        uint8_t block[6] = {1, 2, 3, 4, 5, 6};
        IAEEvent e{};
        e.type = 3;
        e.arg1 = 0xA5A5u;
        e.data = block;
        e.dataLen = sizeof(block);
        raise(&e);
        EXPECT_TRUE(vyra::test::WaitFor([] { return seenArg.load() == 0xA5A5u; }));
        AudSvcSetEventObserver(nullptr);
    }
}

TEST(AudioEntryFresh, StartsAgainstTheScriptedEngine)
{
    AUDSVC_FRESH(RunService(vyra_test_path(SCRIPTED_ENGINE), true));
}

TEST(AudioEntryFresh, StartsAgainstTheRealEngine)
{
    AUDSVC_FRESH(RunService(vyra_test_path(REAL_ENGINE), false));
}

}  // namespace
}  // namespace audsvc
