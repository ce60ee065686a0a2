// Start-up and teardown of the frame on the real bus: the initialisation event, a second
// start-up, the main task's failure path, and a start-up after a teardown that reuses the
// running threads.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "projection_env.h"

namespace projtest {
namespace {

CorvalinkAppInfo AppInfo(const char *name)
{
    CorvalinkAppInfo info;
    std::memset(&info, 0, sizeof(info));
    std::strcpy(info.clientName, name);
    return info;
}

using FrameStartup = EngineTest;

TEST_F(FrameStartup, InitialisationEventArrivesExactlyOnce)
{
    NotifyBarrier();
    EXPECT_EQ(EventsWithId(CORVALINK_ON_INIT_FINISH).size(), 1u);
    EXPECT_EQ(ProjectionClientGetModuleType(), 0u);
    ClientGlbMngr *frame = ProjectionClientGetGlbMngr();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->moduleInitBits.load(), 3u);
    EXPECT_EQ(frame->bIsRuning.load(), 1u);
    EXPECT_EQ(frame->bIsMainInit.load(), 1u);
    EXPECT_EQ(frame->bIsNotifyInit.load(), 1u);
    // The main task copied the application's client name over the default.
    EXPECT_STREQ(ProjectionClientGetGlbCfg()->acAirCltName, "meeting room pc");
    EXPECT_STREQ(frame->appInfo[1], "second text");
    // A second initialisation bit of the same frame posts nothing more.
    ProjectionClientSetModuleInitBit(1u);
    NotifyBarrier();
    EXPECT_EQ(EventsWithId(CORVALINK_ON_INIT_FINISH).size(), 1u);
}

TEST_F(FrameStartup, SecondStartupWhileRunningFails)
{
    CorvalinkAppInfo info = AppInfo("other");
    EXPECT_EQ(CorvalinkInitialize(&info, RecordEvent), 1u);
    EXPECT_TRUE(SawLine("Init global manager failed."));
    EXPECT_TRUE(SawLine("init failed [0x1]"));
    // The running frame is untouched.
    EXPECT_STREQ(ProjectionClientGetGlbMngr()->appInfo[0], "meeting room pc");
}

TEST(FrameStartupArgs, NullApplicationInfoIsRefusedBeforeAnything)
{
    EXPECT_EQ(CorvalinkInitialize(nullptr, RecordEvent), 1u);
    EXPECT_EQ(ProjectionClientGetGlbMngr(), nullptr);
    EXPECT_EQ(ProjectionClientGetModuleType(), 2u);
}

TEST(FrameStartupArgs, TeardownWithoutFrameStillPostsDisconnect)
{
    ClearLines();
    EXPECT_EQ(CorvalinkUninitialize(), 0u);
    EXPECT_TRUE(SawLine("interface called CorvalinkDisconnect"));
}

// The main task's initialisation fails: start-up waits its 500 polls (through the sleep seam,
// not in real time), goes on, and later requests fail at the bus.
TEST(FrameMainInitFailure, StartupGoesOnAndRequestsFailAtTheBus)
{
    ClearEvents();
    ClearLines();
    SetFastSleeps(true);
    ProjectionClientSeamFailMainInit(1u);
    CorvalinkAppInfo info = AppInfo("failing");
    EXPECT_EQ(CorvalinkInitialize(&info, RecordEvent), 0u);
    // The start-up stops waiting after its polls whether or not the main thread got as far as
    // its initialisation, so the failure stays armed until the main thread has met it.
    EXPECT_TRUE(WaitFor([] { return SawLine("thread main proc init fail"); }));
    ProjectionClientSeamFailMainInit(0u);
    EXPECT_TRUE(SawLine("start https client failed : 0x1!, begin unregister main msg"));
    EXPECT_TRUE(SawLine("KSOP_MSG_UnRegMIDByName ok(APP)"));
    EXPECT_TRUE(SawLine("main bussiness thread init timeout[500]."));
    EXPECT_EQ(ProjectionClientGetGlbCfg(), nullptr);
    EXPECT_EQ(CorvalinkPlay(), OS_MSG_ERR_NO_TASK);
    EXPECT_EQ(CorvalinkSetRemoteSpeakerVolume(5), OS_MSG_ERR_NO_TASK);
    // Only the start-up's own bit is set: no initialisation event.
    NotifyBarrier();
    EXPECT_TRUE(EventsWithId(CORVALINK_ON_INIT_FINISH).empty());
    EXPECT_EQ(CorvalinkUninitialize(), 0u);
    EXPECT_EQ(ProjectionClientGetGlbMngr(), nullptr);
    SetFastSleeps(false);

    // The next start-up starts a new main thread and works.
    ClearEvents();
    EXPECT_EQ(CorvalinkInitialize(&info, RecordEvent), 0u);
    EXPECT_TRUE(WaitForEvents(CORVALINK_ON_INIT_FINISH, 1));
    EXPECT_EQ(CorvalinkUninitialize(), 0u);
}

TEST(FrameRestart, StartupAfterTeardownReusesTheThreads)
{
    for (int round = 0; round < 3; ++round) {
        ClearEvents();
        CorvalinkAppInfo info = AppInfo("again");
        ASSERT_EQ(CorvalinkInitialize(&info, RecordEvent), 0u) << round;
        ASSERT_TRUE(WaitForEvents(CORVALINK_ON_INIT_FINISH, 1)) << round;
        ClientGlbMngr *frame = ProjectionClientGetGlbMngr();
        ASSERT_NE(frame, nullptr);
        static pthread_t first;
        if (round == 0) {
            first = frame->notifyThread;
        } else {
            EXPECT_TRUE(pthread_equal(first, frame->notifyThread)) << round;
        }
        // A request posted just before the teardown is handled before anything is freed (its
        // failure event may be dropped: events after the teardown have no callback).
        ClearLines();
        EXPECT_EQ(CorvalinkGetRemoteServiceStatus(), 0u);
        EXPECT_EQ(CorvalinkUninitialize(), 0u);
        EXPECT_EQ(ProjectionClientGetGlbMngr(), nullptr);
        EXPECT_TRUE(SawLine("msg proc fail: msgid(12), ret(")) << round;
        EXPECT_TRUE(SawLine("reporting message: CORVALINK_ON_ERROR_NOTIFY, error(5)")) << round;
    }
}

}  // namespace
}  // namespace projtest

namespace projtest {
namespace {

uint32_t g_screenReports = 0;
void ScreenSize(uint32_t) { ++g_screenReports; }

// The key application's reduced start: no log set-up, the same threads and tasks, and its stop
// frees the frame.
TEST(KeyApplication, ReducedStartAndStop)
{
    ClearEvents();
    CorvalinkAppInfo info;
    std::memset(&info, 0, sizeof(info));
    std::strcpy(info.clientName, "key");
    // Other libraries the engine starts (the HTTP client) may create logs of their own.
    auto projectionLogs = [] {
        size_t n = 0;
        for (const CreateLogConfig &c : CreatedLogs()) {
            n += std::strcmp(c.name, PROJECTION_LOG_NAME) == 0 ? 1u : 0u;
        }
        return n;
    };
    const size_t logsBefore = projectionLogs();
    ASSERT_EQ(KeyAppInitialize(&info, RecordEvent, ScreenSize), 0u);
    EXPECT_EQ(projectionLogs(), logsBefore) << "no log set-up";
    EXPECT_TRUE(WaitForEvents(CORVALINK_ON_INIT_FINISH, 1));
    EXPECT_TRUE(SawLine("Key app inits success."));
    EXPECT_EQ(KeyAppInitialize(&info, RecordEvent, ScreenSize), 1u);
    EXPECT_EQ(KeyAppUninitialize(), 0u);
    EXPECT_TRUE(SawLine("uninit success"));
    EXPECT_EQ(ProjectionClientGetGlbMngr(), nullptr);
    ClearLines();
    EXPECT_EQ(KeyAppUninitialize(), 0u);
    EXPECT_TRUE(SawLine("g_stAirClientMng.bIsRuning is false"));
    EXPECT_EQ(KeyAppInitialize(nullptr, RecordEvent, ScreenSize), 1u);
}

}  // namespace
}  // namespace projtest

namespace projtest {
namespace {

std::atomic<int> g_sawConfig{-1};

// A disconnect that takes its time and still needs the configuration when it ends.
uint32_t SlowDisconnect(uint32_t, const uint8_t *, uint32_t)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    g_sawConfig.store(ProjectionClientGetGlbCfg() != nullptr && ProjectionClientGetGlbMngr() != nullptr ? 1 : 0);
    return 0u;
}

TEST(FrameTeardown, WaitsForTheDisconnectBeforeFreeing)
{
    CorvalinkAppInfo info;
    std::memset(&info, 0, sizeof(info));
    ASSERT_EQ(CorvalinkInitialize(&info, RecordEvent), 0u);
    ASSERT_TRUE(WaitFor([] { return ProjectionClientGetGlbCfg() != nullptr; }));
    ProjectionClientSeamSetHandler(PROJECTION_MSG_DISCONNECT, SlowDisconnect);
    g_sawConfig.store(-1);
    EXPECT_EQ(CorvalinkUninitialize(), 0u);
    // The teardown returned after the disconnect ran, and the disconnect still had everything.
    EXPECT_EQ(g_sawConfig.load(), 1);
    EXPECT_EQ(ProjectionClientGetGlbMngr(), nullptr);
    EXPECT_EQ(ProjectionClientGetGlbCfg(), nullptr);
    ProjectionClientSeamSetHandler(PROJECTION_MSG_DISCONNECT, nullptr);
}

}  // namespace
}  // namespace projtest

// How long the uninitialise's bus request waits before it waits for the teardown itself (0: the
// bus's 30 s); a seam of the frame's teardown.
void ProjectionClientSeamSetUninitBusWait(uint32_t ms);

namespace projtest {
namespace {

// A dispatcher held longer than the bus waits for the teardown request (a connect trying dead
// addresses): the uninitialise still reports success only once the teardown ran.
std::atomic<bool> g_releaseDisconnect{false};

uint32_t HeldDisconnect(uint32_t id, const uint8_t *body, uint32_t len)
{
    (void)WaitFor([] { return g_releaseDisconnect.load(); }, 20000);
    return ProjectionClientDisconnectProc(id, body, len);
}

std::atomic<bool> g_uninitWaits{false};

void SeeUninitWait(const char *text)
{
    if (std::strstr(text, "waiting for the teardown") != nullptr) {
        g_uninitWaits = true;
    }
}

TEST(FrameTeardown, UninitialiseOutlastingTheBusWaitReturnsAfterTheTeardown)
{
    CorvalinkAppInfo info;
    std::memset(&info, 0, sizeof(info));
    ASSERT_EQ(CorvalinkInitialize(&info, RecordEvent), 0u);
    ASSERT_TRUE(WaitFor([] { return ProjectionClientGetGlbCfg() != nullptr; }));
    g_releaseDisconnect = false;
    g_uninitWaits = false;
    ProjectionClientSeamSetHandler(PROJECTION_MSG_DISCONNECT, HeldDisconnect);
    ProjectionClientSeamSetUninitBusWait(50u);  // the bus's 30 s, shortened
    SetLineWatch(SeeUninitWait);
    std::atomic<bool> returned{false};
    std::atomic<int> tornDownAtReturn{-1};
    std::atomic<uint32_t> result{99u};
    std::thread app([&] {
        result = CorvalinkUninitialize();
        tornDownAtReturn = ProjectionClientGetGlbMngr() == nullptr ? 1 : 0;
        returned = true;
    });
    // Either the uninitialise returns while the dispatcher is held, or it says it waits.
    (void)WaitFor([&returned] { return returned.load() || g_uninitWaits.load(); }, 20000);
    g_releaseDisconnect = true;
    app.join();
    SetLineWatch(nullptr);
    ProjectionClientSeamSetUninitBusWait(0u);
    ProjectionClientSeamSetHandler(PROJECTION_MSG_DISCONNECT, nullptr);
    EXPECT_EQ(result.load(), 0u);
    EXPECT_EQ(tornDownAtReturn.load(), 1) << "success reported before the teardown ran";
    EXPECT_TRUE(WaitFor([] { return ProjectionClientGetGlbCfg() == nullptr; }));
}

}  // namespace
}  // namespace projtest
