// Reactions to services starting and exiting, the peer sync codes and the call status, with
// the stream plug-in's streams and the reaction plug-in's UVC output, layout engine, T.120
// and RTP channel manager. Every long pause goes through the time seam and is only counted.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <pthread.h>
#include <thread>

#include "media_resource_manager.h"
#include "media_server_internal.h"
#include "media_server_test_hooks.h"
#include "media_server_resource.h"
#include "media_server_stream.h"
#include "server_env.h"
#include "reaction_server.h"
#include "vyra_test_wait.h"

using namespace server_test;

namespace {

// Guards g_sleeps, since pauses are recorded on whichever thread makes them, the server task or a
// retry thread, while the test's own thread reads them.
std::mutex g_sleepLock;
// Thread name and milliseconds of each recorded pause, in the order they were asked for. It
// outlives a test, so the fixture empties it in SetUp.
std::vector<std::pair<std::string, uint32_t>> g_sleeps;

std::string ThreadName()
{
    // Linux allows a thread name of 15 characters and a terminator, so 32 bytes hold it whole. The
    // zero fill makes the name empty if the call fails.
    char name[32] = {0};
    (void)pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

// Counts the pauses by thread; the monitor thread, which loops for the process's life, really
// sleeps so that it does not spin.
void CountingSleep(uint32_t ms)
{
    std::string thread = ThreadName();
    // rfind with position 0 can match only at the start, so this is a prefix test: any suffix
    // after MonitorMedia still counts as the monitor thread.
    if (thread.rfind("MonitorMedia", 0) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    std::lock_guard<std::mutex> guard(g_sleepLock);
    g_sleeps.emplace_back(thread, ms);
}

// Returns the lengths alone, copied under the lock, so a test can compare them as a plain list. A
// test that also needs the thread names reads g_sleeps itself under the lock.
std::vector<uint32_t> Sleeps()
{
    std::lock_guard<std::mutex> guard(g_sleepLock);
    std::vector<uint32_t> out;
    for (const auto &sleep : g_sleeps) {
        out.push_back(sleep.second);
    }
    return out;
}

// A message of another process to the server task, as the bus would deliver it.
TagMsgBlock From(const char *process, uint32_t id, const void *data = nullptr, uint32_t len = 0, uint32_t pid = 77)
{
    TagMsgBlock msg;
    // The zero fill also ends the sender's name: strncpy below copies at most one byte less than
    // the field, so the last byte stays zero even for a long name.
    std::memset(&msg, 0, sizeof(msg));
    std::strncpy(msg.sendProcName, process, sizeof(msg.sendProcName) - 1);
    std::strcpy(msg.recvProcName, "RedarOdeDivOra");
    std::strcpy(msg.recvTaskName, "MediaCtlSrvTask");
    msg.msgId = id;
    msg.pid = pid;
    // The block only points at the caller's bytes. They have to stay alive until the reaction has
    // run.
    msg.data = const_cast<void *>(data);
    msg.dataLen = len;
    return msg;
}

// Atomic because the callback may run on the server task while the test polls the count. It is
// global because the callback is a plain function and cannot capture anything.
std::atomic<int> g_resourceEvents{0};
void CountResourceEvent(ResourceImpl::EventType event)
{
    // Only event 4 counts, so other resource events raised during a test do not disturb the
    // expected numbers.
    if (event == 4) {
        g_resourceEvents += 1;
    }
}

// Adds the pause counter and a fresh resource state to the reaction server, and runs the reactions
// directly on the server task. Messages are built by hand, so a test can pose as any service,
// client or second processor.
class Reactions : public ReactionServerTest {
protected:
    void SetUp() override
    {
        // The server has to be up first, because the base SetUp also fetches reactions_. The pause
        // list is emptied before the seam goes in, so it starts with this test's pauses.
        ReactionServerTest::SetUp();
        MediaResourceResetForTest();
        {
            std::lock_guard<std::mutex> guard(g_sleepLock);
            g_sleeps.clear();
        }
        MediaSrvSetSleepSeamForTest(CountingSleep);
    }
    void TearDown() override
    {
        // The seam goes before the server is torn down, so pauses made from here on are real ones
        // and no longer reach g_sleeps.
        MediaSrvSetSleepSeamForTest(nullptr);
        MediaResourceResetForTest();
        StreamServerTest::TearDown();
    }
    // Runs one reaction on the server task and hands back its result. The message is taken by
    // value, so the reaction gets its own header, but the data pointer is still the caller's. It
    // relies on OnServer having finished the lambda before it returns, since ret lives on this
    // stack.
    int Run(int (*reaction)(TagMsgBlock *), TagMsgBlock msg)
    {
        int ret = 0;
        OnServer([&] { ret = reaction(&msg); });
        return ret;
    }
    // Creates a stream without starting it. EXPECT is used because gtest's ASSERT macros need a
    // function that returns void; after a failure the test goes on with whatever id holds,
    // kNoStream at the outset.
    uint32_t Stream(uint32_t type)
    {
        uint32_t id = kNoStream;
        EXPECT_EQ(MediaCreateStream(type, id), 0);
        return id;
    }
    // Compares whole entries, not parts: "uvc reset" does not match a recorded "uvc reset after
    // video", so the two resets can be told apart.
    bool Called(const std::string &call)
    {
        auto calls = reactions_->Calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    // The exact text of a stream's exit event, tabs and last newline included. The numbers are
    // decimal here, while the log lines show the id through Hex: type 0x4070000 appears as
    // 67567616.
    static std::string ExitText(uint32_t id, uint32_t type)
    {
        return "{\n\t\"status\" : 1,\n\t\"streamId\" : " + std::to_string(id) + ",\n\t\"streamType\" : " +
               std::to_string(type) + "\n}\n";
    }
    static constexpr const char *kSouthernStart = "{\n\t\"southernStart\" : 1\n}\n";
};

} // namespace

// Pins the sizes as well as the names, so adding or dropping a reaction fails here until the lists
// are updated. The exit table has the nine started services plus two clients, which makes eleven.
TEST_F(Reactions, TablesHoldTheServicesAndCodes)
{
    const char *const starts[] = {"AUDIO_MAIN", "VIDEO", "omlog", "omssh", "omdevm",
                                  "ominspect", "omconfig", "MediaProcess", "CP_SERVICE"};
    EXPECT_EQ(MediaProcStartHandlers().size(), 9u);
    for (const char *name : starts) {
        EXPECT_EQ(MediaProcStartHandlers().count(name), 1u) << name;
    }
    EXPECT_EQ(MediaProcExitHandlers().size(), 11u);
    for (const char *name : starts) {
        EXPECT_EQ(MediaProcExitHandlers().count(name), 1u) << name;
    }
    EXPECT_EQ(MediaProcExitHandlers().count("VyraUIConf"), 1u);
    EXPECT_EQ(MediaProcExitHandlers().count("dpClient"), 1u);
    std::vector<uint32_t> codes;
    for (const auto &row : MediaProcSyncHandlers()) {
        codes.push_back(row.first);
    }
    // Sorted so that the check does not depend on the order in which the table keeps its rows.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<uint32_t>{0, 4, 8, 9, 10, 12, 16}));
}

TEST_F(Reactions, StartReactionsGiveTheirResults)
{
    // A null line or call means that nothing is checked for it in that case.
    struct Case {
        const char *process;
        int result;
        const char *line;
        const char *call;
    };
    // A value no other case returns, so the 7 expected for CP_SERVICE can only have come through
    // from the T.120 call.
    reactions_->t120Result = 7;
    const Case cases[] = {
        {"omdevm", 0, "OnOmDevmStart|Om devm process start!", nullptr},
        {"ominspect", 0, "OnOmInspectStart|Om inspect process start!", nullptr},
        {"CP_SERVICE", 7, nullptr, "t120 reinitialize"},
        // No speaker device is registered: the audio start fails before the UVC output.
        {"AUDIO_MAIN", -1, "OnAudioStart|speaker interface is null!", nullptr},
        // The master's video start hands the display the restarted service.
        {"VIDEO", 0, "OnVideoStart|Video process start!", "display start"},
        {"nobody", -1, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.process);
        // Only the log lines are cleared for each case. The recorded calls pile up over the whole
        // loop, which lets the check after it speak for all the cases.
        ClearLines();
        EXPECT_EQ(Run(OnProcStartEvent, From(c.process, PROC_START)), c.result);
        if (c.line != nullptr) {
            EXPECT_TRUE(HasLine(c.line));
        }
        if (c.call != nullptr) {
            EXPECT_TRUE(Called(c.call));
        }
    }
    // The failing audio start must not have reached the UVC output, and none of the starts may
    // have paused.
    EXPECT_FALSE(Called("uvc audio restart"));
    EXPECT_TRUE(Sleeps().empty());
}

// Checks an order, not just presence: the log positions show that the client binding was tried
// before the missing speaker ended the reaction.
TEST_F(Reactions, AudioStartBindsTheAudioClientBeforeTheDevices)
{
    ClearLines();
    EXPECT_EQ(Run(OnProcStartEvent, From("AUDIO_MAIN", PROC_START)), -1);
    // The client is bound again first, even though no speaker takes the restart afterwards.
    const auto lines = Lines();
    // Finds the first line containing the part. The iterators point into the one copy taken above,
    // so they can be compared with each other; a second call to Lines() would give iterators into
    // another vector.
    auto at = [&lines](const std::string &part) {
        return std::find_if(lines.begin(), lines.end(),
                            [&part](const std::string &line) { return line.find(part) != std::string::npos; });
    };
    // This test program's server has no engine queue, so the binding ends early and says so.
    auto begin = at("InitAudioServer|Init audio client begin");
    auto noQueue = at("InitAudioServer|Audio init, shmServer is null!");
    auto speaker = at("OnAudioStart|speaker interface is null!");
    // All three must exist before they are compared, since a missing line would give the end
    // iterator and make the order meaningless.
    ASSERT_NE(begin, lines.end());
    ASSERT_NE(noQueue, lines.end());
    ASSERT_NE(speaker, lines.end());
    EXPECT_LT(begin, noQueue);
    EXPECT_LT(noQueue, speaker);
    EXPECT_FALSE(Called("uvc audio restart"));
}

TEST_F(Reactions, StartNoticeOverTheBusIsAnsweredWithTheReactionsResult)
{
    // The test program's bus is the server's own process, which has no start reaction.
    Answer answer = Request(PROC_START, nullptr, 0);
    // Two results are involved: answer.result tells whether the exchange worked, and the four
    // bytes of data carry what the reaction returned. Here the exchange succeeds and the reaction
    // says -1.
    ASSERT_EQ(answer.result, 0u);
    ASSERT_EQ(answer.data.size(), 4u);
    int32_t result = 0;
    std::memcpy(&result, answer.data.data(), 4);
    EXPECT_EQ(result, -1);
    // An exit notice without a reaction is logged with its result.
    ClearLines();
    // Posted without an answer, so the log line is the only trace of the result, and it has to be
    // waited for.
    ASSERT_EQ(Post(PROC_EXIT, 0, nullptr, 0), 0u);
    EXPECT_TRUE(WaitLine("MediaSrvAppQuitHandler|OnProcExitEvent error: -1"));
}

// Walks three exits through one server. Each may free only the streams of its own service, so the
// streams left over from one step are the evidence for the next. Pauses and events add up over the
// test.
TEST_F(Reactions, ExitReactionsAnnounceAndFreeTheStreamsOfTheService)
{
    EventSubscriber subscriber;
    uint32_t audio = Stream(0x4070000);
    uint32_t video = Stream(0x4010000);
    uint32_t display = Stream(0x41a0000);

    EXPECT_EQ(Run(OnProcExitEvent, From("AUDIO_MAIN", PROC_EXIT)), 0);
    EXPECT_TRUE(HasLine("MediaImplGetAudioStream|Audio stream num:1!"));
    // The pause is counted through the seam, so three seconds are asked for but not spent.
    EXPECT_EQ(Sleeps(), (std::vector<uint32_t>{3000}));
    EXPECT_EQ(IMediaStream::QueryStreamById(audio), nullptr);
    // ASSERT, because the VIDEO step below would prove nothing if the audio exit had already taken
    // the video stream.
    ASSERT_NE(IMediaStream::QueryStreamById(video), nullptr);
    EXPECT_TRUE(HasLine("Notfiy|Notify process exit, stream id:" + Hex(audio) + " type:AUD_ENC destroy!"));
    EXPECT_TRUE(HasLine("DestroyStreams|stream id:" + Hex(audio) + " type:AUD_ENC destroy!"));
    // Events arrive on the subscriber's own task, so the test waits for the count before it looks
    // at the text.
    ASSERT_TRUE(vyra::test::WaitFor([&] { return subscriber.Texts(VYRA_MEDIA_EVT_SERVICE_STATUS).size() == 1; }));
    EXPECT_EQ(subscriber.Texts(VYRA_MEDIA_EVT_SERVICE_STATUS)[0], ExitText(audio, 0x4070000));

    EXPECT_EQ(Run(OnProcExitEvent, From("VIDEO", PROC_EXIT)), 0);
    // Both 0x4010000 and 0x41a0000 count as video here, hence two streams: the display stream goes
    // with the video service.
    EXPECT_TRUE(HasLine("MediaImplGetVideoStream|Video stream num:2!"));
    EXPECT_EQ(Sleeps(), (std::vector<uint32_t>{3000, 5000}));
    EXPECT_EQ(IMediaStream::QueryStreamById(video), nullptr);
    EXPECT_EQ(IMediaStream::QueryStreamById(display), nullptr);
    EXPECT_TRUE(Called("display exit"));
    // One event from the audio exit and one for each of the two video streams make three.
    ASSERT_TRUE(vyra::test::WaitFor([&] { return subscriber.Texts(VYRA_MEDIA_EVT_SERVICE_STATUS).size() == 3; }));

    // The media process's exit does not pause.
    EXPECT_EQ(Run(OnProcExitEvent, From("MediaProcess", PROC_EXIT)), 0);
    EXPECT_TRUE(HasLine("MediaImplGetMpStream|MediaProcess stream num:0!"));
    // Still the two pauses of the earlier exits.
    EXPECT_EQ(Sleeps().size(), 2u);
}

// A notice with at least four bytes of data names the process by pid; a shorter or empty one
// leaves only the sender's name to go by. Both ways must remove the entry and its stream, but only
// the VyraUIConf exit also ends the call.
TEST_F(Reactions, ClientExitReleasesByPidOrByNameAndEndsTheCall)
{
    MediaResourceManager &registry = MediaResourceManager::GetInstance();
    // The registry is one object for the whole process, so entries of earlier tests would spoil
    // the check that it ends up empty.
    registry.ClearForTest();
    struct Case {
        const char *process;
        std::vector<uint8_t> data;
        bool endsCall;
    };
    const uint32_t pid = 4242;
    // The pid as raw bytes in the machine's own order, the way the reaction reads it back.
    std::vector<uint8_t> pidBytes(4);
    std::memcpy(pidBytes.data(), &pid, 4);
    const Case cases[] = {
        {"VyraUIConf", pidBytes, true},
        {"VyraUIConf", {1, 2, 3}, true},
        {"VyraUIConf", {}, true},
        {"dpClient", pidBytes, false},
        {"dpClient", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.process) + " " + std::to_string(c.data.size()));
        reactions_->Reset();
        ClearLines();
        // Registered under another pid than the notice's unless the notice carries the pid.
        registry.RegProcess(c.process, c.data.size() > 3 ? pid : 5000);
        uint32_t id = Stream(0x4010000);
        registry.RegisterStream(c.data.size() > 3 ? pid : 5000, id);
        TagMsgBlock msg = From(c.process, PROC_EXIT, c.data.empty() ? nullptr : c.data.data(),
                               static_cast<uint32_t>(c.data.size()));
        EXPECT_EQ(Run(OnProcExitEvent, msg), 0);
        EXPECT_TRUE(registry.Entries().empty());
        EXPECT_EQ(IMediaStream::QueryStreamById(id), nullptr);
        // Compared with endsCall rather than expected outright, so the dpClient cases also prove
        // that the call status is left alone.
        EXPECT_EQ(HasLine("MediaSetCallStatus|call status change into NOT_IN_CONF"), c.endsCall);
        EXPECT_EQ(Called("uvc status 0"), c.endsCall);
        EXPECT_EQ(Called("layout status 0"), c.endsCall);
    }
}

// The sender's name decides the status: VyraUILogin gives THIRD_CONF, others give IN_CONF.
// VyraUILoginX shows that the whole name is compared and not just its beginning.
TEST_F(Reactions, CallStatusFollowsTheSenderOfTheCallStart)
{
    struct Case {
        const char *process;
        uint32_t id;
        const char *status;
        int value;
    };
    const Case cases[] = {
        {"VyraUILogin", NOTIFY_CALL_START, "THIRD_CONF", 2},
        {"VyraUILoginX", NOTIFY_CALL_START, "IN_CONF", 1},
        {"VyraUIConf", NOTIFY_CALL_START, "IN_CONF", 1},
        {"VyraUILogin", NOTIFY_CALL_END, "NOT_IN_CONF", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.process);
        reactions_->Reset();
        ClearLines();
        EXPECT_EQ(Run(c.id == NOTIFY_CALL_START ? MediaSrvCallStartHandler : MediaSrvCallEndHandler,
                      From(c.process, c.id)),
                  0);
        EXPECT_TRUE(HasLine(std::string("MediaSetCallStatus|call status change into ") + c.status));
        // The full list is compared, so the layout must hear of the status before the UVC output,
        // and nothing else may be called.
        EXPECT_EQ(reactions_->Calls(), (std::vector<std::string>{"layout status " + std::to_string(c.value),
                                                                 "uvc status " + std::to_string(c.value)}));
    }
    // 3 is one past the highest status used above and must still give a printable name.
    EXPECT_STREQ(MediaCallStatusName(3), "UNKNOWN");
    ClearLines();
    // An end notice given to the start handler: the handler checks the message id itself and does
    // not rely on having been called for the right one.
    TagMsgBlock wrong = From("VyraUILogin", NOTIFY_CALL_END);
    EXPECT_EQ(Run(MediaSrvCallStartHandler, wrong), -1);
    EXPECT_TRUE(HasLine("msg data check call start failed!"));
}

// The code is a 32-bit number, so the data must be exactly four bytes: three and five are both
// refused, although each begins with the same 16. On this little-endian layout {16, 0, 0, 0} reads
// as 16.
TEST_F(Reactions, SyncMessageChecksItsLengthAndCode)
{
    struct Case {
        std::vector<uint8_t> data;
        const char *line;
    };
    const Case cases[] = {
        {{16, 0, 0}, "OnProcSyncEvent|wrong datalen!"},
        {{16, 0, 0, 0, 0}, "OnProcSyncEvent|wrong datalen!"},
        {{16, 0, 0, 0}, "OnProcSyncEvent|OnProcSyncEvent 16!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        ClearLines();
        // Sent over the bus, so the handler runs later on the server task and its line has to be
        // waited for.
        ASSERT_EQ(Post(SERVICE_STATE_SYNC, 0, c.data.data(), static_cast<uint32_t>(c.data.size())), 0u);
        EXPECT_TRUE(WaitLine(c.line));
    }
    EXPECT_TRUE(Called("uvc reset"));
    // An unknown code is dropped without a word.
    ClearLines();
    // 5 is not among the codes in the sync table, so the reaction returns -1 and logs nothing.
    uint32_t code = 5;
    TagMsgBlock msg = From("RedarOdeDivOra", SERVICE_STATE_SYNC, &code, 4);
    EXPECT_EQ(Run(OnProcSyncEvent, msg), -1);
    EXPECT_FALSE(HasLine("OnProcSyncEvent|"));
    // The handler refuses a message meant for another task.
    std::strcpy(msg.recvTaskName, "OtherTask");
    EXPECT_EQ(Run(MediaSrvServiceStateSyncHandler, msg), -1);
    EXPECT_TRUE(HasLine("task:OtherTask failed!"));
}

// Steps through the pids none, 900, 900, 901 and 902. Only a change from one known slave to
// another frees the video streams, and only while the UVC state allows it.
TEST_F(Reactions, SlaveReportRestartsTheVideoStreamsOnlyForANewSlave)
{
    EventSubscriber subscriber;
    reactions_->uvcState = 0x0100;
    uint32_t code = 10;
    uint32_t first = Stream(0x4010000);
    // The first report only records the slave.
    EXPECT_EQ(Run(OnProcSyncEvent, From("RedarOdeDivOra", SERVICE_STATE_SYNC, &code, 4, 900)), 0);
    // 4294967295 is the largest 32-bit value, which stands for no slave recorded yet. Leaving it
    // is not a change of slave, so the stream survives.
    EXPECT_TRUE(HasLine("slave pid update from 4294967295 to 900"));
    EXPECT_EQ(MediaResourceSlavePid(), 900u);
    EXPECT_NE(IMediaStream::QueryStreamById(first), nullptr);
    // The same slave again changes nothing.
    ClearLines();
    EXPECT_EQ(Run(OnProcSyncEvent, From("RedarOdeDivOra", SERVICE_STATE_SYNC, &code, 4, 900)), 0);
    EXPECT_FALSE(HasLine("slave pid update"));
    EXPECT_NE(IMediaStream::QueryStreamById(first), nullptr);
    // Another slave: the video streams go, a second later the south side is ready again.
    EXPECT_EQ(Run(OnProcSyncEvent, From("RedarOdeDivOra", SERVICE_STATE_SYNC, &code, 4, 901)), 0);
    EXPECT_TRUE(HasLine("slave pid update from 900 to 901"));
    EXPECT_EQ(IMediaStream::QueryStreamById(first), nullptr);
    EXPECT_EQ(Sleeps(), (std::vector<uint32_t>{1000}));
    // The stream's exit comes first and the ready notice second, so index 1 below is the southern
    // start.
    ASSERT_TRUE(vyra::test::WaitFor([&] { return subscriber.Texts(VYRA_MEDIA_EVT_SERVICE_STATUS).size() == 2; }));
    EXPECT_EQ(subscriber.Texts(VYRA_MEDIA_EVT_SERVICE_STATUS)[1], kSouthernStart);
    // With both state flags clear a new slave restarts nothing.
    reactions_->uvcState = 0x10000;
    uint32_t second = Stream(0x4010000);
    EXPECT_EQ(Run(OnProcSyncEvent, From("RedarOdeDivOra", SERVICE_STATE_SYNC, &code, 4, 902)), 0);
    EXPECT_NE(IMediaStream::QueryStreamById(second), nullptr);
    EXPECT_EQ(MediaResourceSlavePid(), 902u);
}

// The counterpart of the master's VIDEO start: on a slave the reaction pauses first, then resets
// the UVC output and leaves the display alone.
TEST_F(Reactions, SlaveVideoStartWaitsAndResetsTheUvcOutput)
{
    EventSubscriber subscriber;
    reactions_->master = false;
    EXPECT_EQ(Run(OnProcStartEvent, From("VIDEO", PROC_START)), 0);
    // The first pause is the one that matters here: four seconds, before the reset.
    EXPECT_EQ(Sleeps().front(), 4000u);
    EXPECT_TRUE(Called("uvc reset after video"));
    EXPECT_FALSE(Called("display start"));
    ASSERT_TRUE(vyra::test::WaitFor([&] { return !subscriber.Texts(VYRA_MEDIA_EVT_SERVICE_STATUS).empty(); }));
    EXPECT_EQ(subscriber.Texts(VYRA_MEDIA_EVT_SERVICE_STATUS)[0], kSouthernStart);
}

// Runs the video client's exit callback on the server task, with no process notice involved. It
// frees the video streams, takes the display down, pauses and brings it up again, while audio goes
// on untouched.
TEST_F(Reactions, VideoClientDeathRestartsTheDisplayAfterThreeSeconds)
{
    EventSubscriber subscriber;
    uint32_t video = Stream(0x4020000);
    uint32_t audio = Stream(0x4070000);
    OnServer([] { OnVideoProxyExit(); });
    EXPECT_EQ(IMediaStream::QueryStreamById(video), nullptr);
    EXPECT_NE(IMediaStream::QueryStreamById(audio), nullptr);
    // One copy of the calls, so that the positions of exit and start below belong to the same
    // vector and can be compared.
    auto calls = reactions_->Calls();
    auto exitAt = std::find(calls.begin(), calls.end(), "display exit");
    auto startAt = std::find(calls.begin(), calls.end(), "display start");
    ASSERT_NE(exitAt, calls.end());
    ASSERT_NE(startAt, calls.end());
    EXPECT_LT(exitAt, startAt);
    EXPECT_NE(std::find(Sleeps().begin(), Sleeps().end(), 3000u), Sleeps().end());
    ASSERT_TRUE(vyra::test::WaitFor([&] { return subscriber.Texts(VYRA_MEDIA_EVT_SERVICE_STATUS).size() == 2; }));
    auto texts = subscriber.Texts(VYRA_MEDIA_EVT_SERVICE_STATUS);
    EXPECT_EQ(texts[0], ExitText(video, 0x4020000));
    EXPECT_EQ(texts[1], kSouthernStart);
    // The master tells the slave to reset its UVC output; on this one-processor bus the code
    // comes back to this server.
    EXPECT_TRUE(vyra::test::WaitFor([&] { return Called("uvc reset"); }));
}

// Three failures mean four attempts, the last one good. Ten failures use up every attempt, and
// with eleven the count still stops at ten, so the limit is on attempts and not on failures.
TEST_F(Reactions, MediaProcessInitialisationIsRetriedTenTimes)
{
    struct Case {
        int failures;
        int attempts;
        const char *line;
    };
    const Case cases[] = {
        {3, 4, "RepeatTryToInitMediaProcess|InitializeMediaProcess succeed"},
        {10, 10, "RepeatTryToInitMediaProcess|try to init MP 10 time, all attempts failed"},
        {11, 10, "RepeatTryToInitMediaProcess|try to init MP 10 time, all attempts failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failures);
        ClearLines();
        {
            // Emptied for each case, since every case counts its own pauses.
            std::lock_guard<std::mutex> guard(g_sleepLock);
            g_sleeps.clear();
        }
        reactions_->mpFailures = c.failures;
        reactions_->mpAttempts = 0;
        // The reaction returns 0 whatever becomes of the retries: they run on a thread of their
        // own, so the outcome is read from the log.
        EXPECT_EQ(Run(OnProcStartEvent, From("MediaProcess", PROC_START)), 0);
        ASSERT_TRUE(WaitLine(c.line));
        EXPECT_EQ(reactions_->mpAttempts.load(), c.attempts);
        std::lock_guard<std::mutex> guard(g_sleepLock);
        // A pause after every failed attempt, all on the retrying thread.
        EXPECT_EQ(g_sleeps.size(), static_cast<size_t>(std::min(c.failures, 10)));
        for (const auto &sleep : g_sleeps) {
            EXPECT_EQ(sleep, (std::pair<std::string, uint32_t>{"tryInitMp", 1000}));
        }
    }
}

// Two events come from the one start notice and a third from a sync code handed in directly, so
// the count also shows that code 4 alone reaches the callback.
TEST_F(Reactions, SubscribedCallbackHearsTheRemoteShellStart)
{
    g_resourceEvents = 0;
    ResourceImpl::RegSubsFunc(CountResourceEvent);
    EXPECT_TRUE(HasLine("RegSubsFunc|Reg subs resource event func!"));
    EXPECT_EQ(Run(OnProcStartEvent, From("omssh", PROC_START)), 0);
    // Told here, and told again by the sync code sent to the slave, which on this
    // one-processor bus comes back to this server.
    EXPECT_TRUE(vyra::test::WaitFor([] { return g_resourceEvents.load() == 2; }));
    EXPECT_TRUE(HasLine("OnProcSyncEvent|OnProcSyncEvent 4!"));
    uint32_t code = 4;
    EXPECT_EQ(Run(OnProcSyncEvent, From("RedarOdeDivOra", SERVICE_STATE_SYNC, &code, 4)), 0);
    // No wait is needed: Run has already taken the reaction to its end on the server task.
    EXPECT_EQ(g_resourceEvents.load(), 3);
    EXPECT_EQ(Run(OnProcExitEvent, From("omssh", PROC_EXIT)), 0);
    EXPECT_TRUE(HasLine("OnOmSshExit|Om ssh process exit!"));
}

// The timeout is given in milliseconds and the heartbeat in seconds, as the log line shows. The
// second line is waited for because it need not be there when the registration returns.
TEST_F(Reactions, MonitorRegistrationStartsTheAliveThread)
{
    ResourceImpl::RegOsMonitor(3000, 1);
    EXPECT_TRUE(HasLine("Register|Reg os monitor suceed! timeout 3000ms heartBeat 1s"));
    EXPECT_TRUE(WaitLine("RegisterVideoExitCallback|register video exit call back!"));
}
