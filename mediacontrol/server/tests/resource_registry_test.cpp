// The per-process stream registry and the keep-alive watch: releases run on the server task,
// a process whose heartbeats stop has its streams freed.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

#include "media_resource_manager.h"
#include "media_server_internal.h"
#include "media_server_test_hooks.h"
#include "media_server_stream.h"
#include "server_env.h"
#include "stream_server.h"
#include "vyra_test_wait.h"

using namespace server_test;

namespace {
// The heartbeat's one-second sleeps, counted and handed out by the test.
std::mutex g_tickLock;
// Signalled both when the allowance changes and when a sleep has passed. Everything it waits on is
// guarded by g_tickLock.
std::condition_variable g_tickCond;
int64_t g_allowance = 0;  // sleeps that may pass; -1: any number
// Sleeps that have passed, not those asked for: a watcher held in TickSleep is not counted yet.
uint64_t g_slept = 0;

// Stands in for the watcher's sleep and holds its thread until the test grants a tick. With an
// allowance of 10, ten calls return at once and the eleventh blocks until Allow is called again.
void TickSleep(uint32_t ms)
{
    EXPECT_EQ(ms, 1000u);
    std::unique_lock<std::mutex> guard(g_tickLock);
    g_tickCond.wait(guard, [] { return g_allowance != 0; });
    // Only a positive allowance is used up. -1 stays as it is, so it lets any number through until
    // it is replaced.
    if (g_allowance > 0) {
        --g_allowance;
    }
    ++g_slept;
    g_tickCond.notify_all();
}

// Sets the allowance and does not add to it: Allow(0) stops the watcher at its next sleep,
// whatever was left.
void Allow(int64_t ticks)
{
    std::lock_guard<std::mutex> guard(g_tickLock);
    g_allowance = ticks;
    g_tickCond.notify_all();
}

uint64_t Slept()
{
    std::lock_guard<std::mutex> guard(g_tickLock);
    return g_slept;
}

// Empties the stream registry and the keep-alive table before and after each test, because both
// are single objects that live as long as the process.
class Registry : public StreamServerTest {
protected:
    void SetUp() override
    {
        StreamServerTest::SetUp();
        MediaResourceManager::GetInstance().ClearForTest();
        KeepAliveManager::GetInstance().ClearForTest();
    }
    void TearDown() override
    {
        MediaResourceManager::GetInstance().ClearForTest();
        KeepAliveManager::GetInstance().ClearForTest();
        StreamServerTest::TearDown();
    }
    // A stream that is created and also started, so that releasing it shows up in the script as a
    // stop followed by a release.
    uint32_t Running()
    {
        uint32_t id = kNoStream;
        EXPECT_EQ(MediaCreateStream(0x4010000, id), 0);
        EXPECT_EQ(MediaStreamStart(id), 0);
        return id;
    }
    // The id of the thread the server task runs on, taken by running a lambda there, for
    // comparison with the thread of each recorded call.
    static std::thread::id ServerThread()
    {
        std::thread::id id;
        OnServer([&id] { id = std::this_thread::get_id(); });
        return id;
    }
    MediaResourceManager &registry = MediaResourceManager::GetInstance();
    KeepAliveManager &keepAlive = KeepAliveManager::GetInstance();
};
} // namespace

// Each of these calls must log its complaint and leave the table with procA alone and without
// streams.
TEST_F(Registry, UnknownNamesAndPidsChangeNothing)
{
    registry.RegProcess("procA", 10);
    uint32_t stray = Running();
    registry.RegisterStream(777, stray);
    // The argument's type picks the overload: a std::string is looked up by name, an unsigned
    // number by pid.
    registry.DeregProcess(std::string("never"));
    registry.DeregProcess(4242u);
    EXPECT_TRUE(HasLine("DeregProcess|process:never is not init!"));
    EXPECT_TRUE(HasLine("DeregProcess|pid:4242 is not exists!"));
    EXPECT_TRUE(HasLine("RegisterStream|777 is not init!"));
    ASSERT_EQ(registry.Entries().size(), 1u);
    EXPECT_TRUE(registry.Entries()[0].streams.empty());
    registry.DeregProcess(10u);
    // The stream of an unregistered pid is never released with a process.
    EXPECT_NE(IMediaStream::QueryStreamById(stray), nullptr);
}

// Two entries share pid 10. Streams go to the first of them, procA, and deregistering the pid
// removes that entry only; afterwards the same pid leads to procA2.
TEST_F(Registry, OneEntryPerDeregistrationInRegistrationOrder)
{
    registry.RegProcess("procA", 10);
    registry.RegProcess("procB", 20);
    registry.RegProcess("procA2", 10);
    uint32_t first = Running();
    uint32_t second = Running();
    registry.RegisterStream(10, first);
    registry.RegisterStream(10, second);
    registry.RegisterStream(10, second);
    // Removes both registrations of the second stream. It is then registered once more, so it must
    // be stopped and released exactly once.
    registry.UnregisterStream(10, second);  // every occurrence
    registry.RegisterStream(10, second);
    // Drops the calls made while the streams were started, leaving only those of the
    // deregistration to compare.
    Script().Reset();
    ClearLines();
    registry.DeregProcess(10u);
    EXPECT_EQ(Script().Calls(), (std::vector<std::string>{"stop " + Hex(first), "release " + Hex(first),
                                                          "stop " + Hex(second), "release " + Hex(second)}));
    EXPECT_TRUE(HasLine("ReleaseStream|Release streamId:" + Hex(first) + "!"));
    EXPECT_TRUE(HasLine("DeregProcess|pid:10 crash, free stream:" + Hex(second) + "!"));
    EXPECT_TRUE(HasLine("DeregProcess|pid:10 clean up resource!"));
    auto left = registry.Processes();
    // What is left keeps the order of registration: procB came before procA2.
    EXPECT_EQ(left, (std::vector<std::pair<std::string, uint32_t>>{{"procB", 20}, {"procA2", 10}}));
    uint32_t third = Running();
    registry.RegisterStream(10, third);
    registry.DeregProcess(std::string("procA2"));
    EXPECT_TRUE(HasLine("DeregProcess|process:procA2 clean up resource!"));
    EXPECT_EQ(IMediaStream::QueryStreamById(third), nullptr);
    EXPECT_EQ(registry.Processes().size(), 1u);
}

// Registering a name again under the same pid changes nothing, a thousand times over, and keeps
// its streams. The same name under a new pid keeps the one entry but frees the streams it held.
TEST_F(Registry, OneEntryPerProcessNameWhateverTheRegistrations)
{
    for (int i = 0; i < 1000; ++i) {
        registry.RegProcess("procE", 50);
    }
    uint32_t kept = Running();
    registry.RegisterStream(50, kept);
    registry.RegProcess("procE", 50);
    ASSERT_EQ(registry.Entries().size(), 1u);
    EXPECT_EQ(registry.Entries()[0].streams, std::vector<uint32_t>{kept});
    EXPECT_NE(IMediaStream::QueryStreamById(kept), nullptr);
    // The name back under another pid: the earlier process is gone, and so are its streams.
    ClearLines();
    registry.RegProcess("procE", 51);
    ASSERT_EQ(registry.Entries().size(), 1u);
    EXPECT_EQ(registry.Entries()[0].pid, 51u);
    EXPECT_TRUE(registry.Entries()[0].streams.empty());
    EXPECT_EQ(IMediaStream::QueryStreamById(kept), nullptr);
    EXPECT_TRUE(HasLine("RegProcess|process:procE pid change:50->51!"));
    registry.DeregProcess(std::string("procE"));
    EXPECT_TRUE(registry.Entries().empty());
}

// The caller is a thread of its own, yet each stop and release must be recorded on the server
// task. Joining the thread first means the deregistration has returned before the calls are read.
TEST_F(Registry, ReleasesFromAnotherThreadRunOnTheServerTask)
{
    const std::thread::id server = ServerThread();
    registry.RegProcess("procC", 30);
    uint32_t a = Running();
    uint32_t b = Running();
    registry.RegisterStream(30, a);
    registry.RegisterStream(30, b);
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        Script().calls.clear();
    }
    std::thread([this] { registry.DeregProcess(30u); }).join();
    // The records are read directly under the script's lock because Calls() gives only their
    // texts, without the thread.
    std::lock_guard<std::mutex> guard(Script().lock);
    ASSERT_EQ(Script().calls.size(), 4u);
    for (const SrvTestCall &call : Script().calls) {
        EXPECT_EQ(call.thread, server) << call.what;
    }
    EXPECT_EQ(Script().calls[3].what, "release " + Hex(b));
}

// Follows one table through registering, heartbeats, a change of pid and deregistering, without a
// watcher thread that would move the countdown meanwhile.
TEST_F(Registry, KeepAliveTableAndItsPrint)
{
    Script().uvcMaster = false;  // no watching thread
    EXPECT_EQ(ResourceImpl::PrintHeartbeat(), " processId   |       processName  |  countdown  | heartCnt \n");
    keepAlive.RegisterProcess({1001, "procA"});
    EXPECT_FALSE(HasLine("ThreadHeartbeat succeed"));
    KeepAliveManager::State state{};
    ASSERT_TRUE(keepAlive.StateOf(1001, state));
    // A day in seconds: 24 * 60 * 60 = 86400.
    EXPECT_EQ(state.countdown, 86400u);
    EXPECT_EQ(state.heartCnt, 0u);
    // Only the pid finds the entry. The name sent with a heartbeat is not taken over, as the print
    // below still says procA with a count of 2.
    keepAlive.KeepAlive({1001, "ignored"});
    keepAlive.KeepAlive({1001, "ignored"});
    // The heartbeat of a pid nobody registered makes no entry: senders choose their pids.
    for (uint32_t stranger = 5000; stranger < 6000; ++stranger) {
        keepAlive.KeepAlive({stranger, "stranger"});
    }
    EXPECT_FALSE(keepAlive.StateOf(5555, state));
    EXPECT_TRUE(HasLine("KeepAlive|pid:5555 is not registered, heartbeat dropped!"));
    EXPECT_EQ(ResourceImpl::PrintHeartbeat(), " processId   |       processName  |  countdown  | heartCnt \n"
                                              "    1001                     procA    86400        2\n");
    keepAlive.RegisterProcess({1001, "procA"});  // the same pid: counting starts again
    ASSERT_TRUE(keepAlive.StateOf(1001, state));
    EXPECT_EQ(state.heartCnt, 0u);

    // A new pid under a known name releases the old pid's streams first.
    registry.RegProcess("procA", 1001);
    uint32_t id = Running();
    registry.RegisterStream(1001, id);
    keepAlive.RegisterProcess({1002, "procA"});
    EXPECT_TRUE(HasLine("RegisterProcess|Process[procA] pid change:1001->1002, release resource!"));
    EXPECT_EQ(IMediaStream::QueryStreamById(id), nullptr);
    EXPECT_TRUE(keepAlive.StateOf(1001, state));  // the old pid's entry stays
    keepAlive.DeregisterProcess({1002, "procA"});
    EXPECT_FALSE(keepAlive.StateOf(1002, state));
    EXPECT_TRUE(HasLine("DeregisterProcess|Process[procA:1002] dereg keepalive succeed!"));
    // Back to the header alone: 1001, still on record just before the deregistration, gets no row
    // either.
    EXPECT_EQ(ResourceImpl::PrintHeartbeat(), " processId   |       processName  |  countdown  | heartCnt \n");
}

// Plays a whole day through the sleep seam: ten ticks, a heartbeat that resets the countdown, then
// silence until it runs out. The seam has to be in place before the process is registered, because
// that starts the watcher.
TEST_F(Registry, SilentProcessHasItsStreamsFreedWhenTheCountdownRunsOut)
{
    MediaSrvSetSleepSeamForTest(TickSleep);
    // Holds the watcher at its very first sleep, so nothing counts down before the test is ready.
    Allow(0);
    {
        std::lock_guard<std::mutex> guard(g_tickLock);
        g_slept = 0;
    }
    registry.RegProcess("procB", 2001);
    uint32_t id = Running();
    registry.RegisterStream(2001, id);
    keepAlive.RegisterProcess({2001, "procB"});
    EXPECT_TRUE(HasLine("RegisterProcess|create pid[2001] ThreadHeartbeat succeed"));
    Allow(10);
    ASSERT_TRUE(vyra::test::WaitFor([] { return Slept() == 10; }));
    KeepAliveManager::State state{};
    // The countdown drops before each sleep: after ten finished sleeps the watcher has taken off
    // an eleventh second and is blocked in that sleep, giving 86389. Waiting is needed because the
    // tenth sleep is counted a moment before that step.
    ASSERT_TRUE(vyra::test::WaitFor([&] { return keepAlive.StateOf(2001, state) && state.countdown == 86400u - 11; }));
    keepAlive.KeepAlive({2001, "procB"});  // a heartbeat starts the day again
    ASSERT_TRUE(keepAlive.StateOf(2001, state));
    EXPECT_EQ(state.countdown, 86400u);
    EXPECT_NE(IMediaStream::QueryStreamById(id), nullptr);
    Allow(-1);  // then silence: the day passes
    // The 60000 are real milliseconds, the time allowed for the watcher to run through more than
    // 86400 counted sleeps.
    ASSERT_TRUE(WaitLine("ThreadHeartbeat|Process[2001] crash, clean resource succeed!", 60000));
    // Ten sleeps, the one under way at the heartbeat, then one per second of the day.
    EXPECT_EQ(Slept(), 10u + 1u + 86400u);
    EXPECT_EQ(IMediaStream::QueryStreamById(id), nullptr);
    EXPECT_TRUE(HasLine("DeregProcess|pid:2001 crash, free stream:" + Hex(id) + "!"));
    EXPECT_TRUE(registry.Entries().empty());
    MediaSrvSetSleepSeamForTest(nullptr);
}

// Deregistering does not end the watcher by itself. Held at its sleep until Allow(-1), it then
// finds its process gone and frees the streams, with the same log line as after a crash.
TEST_F(Registry, DeregisteredProcessIsCleanedUpByItsWatcher)
{
    MediaSrvSetSleepSeamForTest(TickSleep);
    Allow(0);
    registry.RegProcess("procD", 3001);
    uint32_t id = Running();
    registry.RegisterStream(3001, id);
    keepAlive.RegisterProcess({3001, "procD"});
    keepAlive.DeregisterProcess({3001, "procD"});
    Allow(-1);
    ASSERT_TRUE(WaitLine("ThreadHeartbeat|Process[3001] crash, clean resource succeed!"));
    EXPECT_EQ(IMediaStream::QueryStreamById(id), nullptr);
    MediaSrvSetSleepSeamForTest(nullptr);
}

// Calls the handler directly with a message addressed to the heartbeat task. The entry is found by
// the message's pid field, and no data is carried.
TEST_F(Registry, HeartbeatMessageIdentifiesItsSender)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    std::strcpy(msg.recvProcName, MEDIA_CTL_SRV_PROC_NAME);
    std::strcpy(msg.recvTaskName, "MediaCtlHeart");
    std::strcpy(msg.sendProcName, "VyraUIConf");
    msg.pid = 4321;
    msg.msgId = HEART_BEAT;
    Script().uvcMaster = false;  // no watching thread
    keepAlive.RegisterProcess({4321, "VyraUIConf"});
    EXPECT_EQ(MediaSrvKeepAliveHandler(&msg), 0);
    KeepAliveManager::State state{};
    ASSERT_TRUE(keepAlive.StateOf(4321, state));
    EXPECT_EQ(state.heartCnt, 1u);
    // An unregistered sender still gets 0, since the message itself is in order; it just leaves no
    // entry behind.
    msg.pid = 4322;
    EXPECT_EQ(MediaSrvKeepAliveHandler(&msg), 0);
    EXPECT_FALSE(keepAlive.StateOf(4322, state));
    EXPECT_EQ(MediaSrvKeepAliveHandler(nullptr), -1);
    EXPECT_TRUE(HasLine("MediaSrvKeepAliveHandler|keep alive msg is null!"));
    // On the request task it is refused: heartbeats belong to the heartbeat task.
    ASSERT_EQ(Post(HEART_BEAT, 0, nullptr, 0), 0u);
    EXPECT_TRUE(WaitLine("MediaSrvKeepAliveHandler|task:MediaCtlSrvTask failed!"));
}
