// Stream commands: the five creation forms, start, stop, suspend, free, the queries and source
// updates, against the test plug-in's streams.
#include <atomic>
#include <cstdio>
#include <future>
#include <gtest/gtest.h>
#include <thread>

#include "media_server_internal.h"
#include "media_server_stream.h"
#include "media_sync_callback.h"
#include "server_env.h"
#include "stream_server.h"
#include "vyra_test_wait.h"

using namespace server_test;

namespace {
class StreamLifecycle : public StreamServerTest {
protected:
    uint32_t Plain(uint32_t type = 0x4010000)
    {
        uint32_t id = kNoStream;
        EXPECT_EQ(MediaCreateStream(type, id), 0);
        return id;
    }
    std::string CreatedForm(uint32_t id)
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        for (const auto &entry : Script().created) {
            if (entry.first == id) {
                return entry.second;
            }
        }
        return "";
    }
};
} // namespace

TEST_F(StreamLifecycle, FiveCreationFormsReachTheGroupAndAreObserved)
{
    uint32_t plain = kNoStream;
    ASSERT_EQ(MediaCreateStream(0x4010000, plain), 0);
    uint32_t fromSource = kNoStream;
    ASSERT_EQ(MediaCreateStreamFromSource(kSrvTestDeviceType, 0x4010000, fromSource), 0);
    uint32_t fromDevice = kNoStream;
    ASSERT_EQ(MediaCreateStreamFromDeviceId(0x1170003, 0x4020000, fromDevice), 0);
    uint32_t fork = kNoStream;
    ASSERT_EQ(MediaCreateForkStream(0x4020000, 0x41a0000, fork), 0);
    uint32_t forkById = kNoStream;
    ASSERT_EQ(MediaCreateForkStreamFromStreamId(fromDevice, 0x4070000, forkById), 0);

    struct Expect {
        uint32_t id;
        uint32_t type;
        std::string form;
        std::string log;
    };
    const Expect expects[] = {
        {plain, 0x4010000, "plain", "MediaCreateStream|create:VIDEO_ENC stream:" + Hex(plain)},
        {fromSource, 0x4010000, "source 0x1170000",
         "MediaCreateStreamFromSource|create:VIDEO_ENC stream:" + Hex(fromSource) + " from:0x1170000"},
        {fromDevice, 0x4020000, "device 0x1170003",
         "MediaCreateStreamFromDeviceId|create:VIDEO_DEC stream:" + Hex(fromDevice) + " from:0x1170003"},
        // The fork type goes to the group unchanged, as the int form.
        {fork, 0x41a0000, "fork " + std::to_string(0x4020000),
         "MediaCreateForkStream|create:LOCAL_DISPLAY stream:" + Hex(fork) + " from:" + std::to_string(0x4020000)},
        {forkById, 0x4070000, "stm " + Hex(fromDevice),
         "MediaCreateForkStreamFromStreamId|create:AUD_ENC stream:" + Hex(forkById) + " from stm:" + Hex(fromDevice)},
    };
    EventSubscriber subscriber;
    for (const Expect &e : expects) {
        SCOPED_TRACE(e.form);
        EXPECT_EQ(e.id & 0x0FFF0000u, e.type);
        EXPECT_EQ(CreatedForm(e.id), e.form);
        EXPECT_TRUE(HasLine(e.log));
        Script().raise(e.id, 6, SrvTestRaise());
    }
    // Every new stream reports to the server's observer.
    ASSERT_TRUE(vyra::test::WaitFor([&] { return subscriber.Texts(VYRA_MEDIA_EVT_STREAM_FIR).size() == 5; }));
}

TEST_F(StreamLifecycle, CreationFailuresNameTheirForm)
{
    const uint32_t none = 0x4300000;  // no group
    uint32_t id = 0x1234;
    EXPECT_EQ(MediaCreateStream(none, id), -1);
    EXPECT_EQ(MediaCreateStreamFromSource(0x1050000, none, id), -1);
    EXPECT_EQ(MediaCreateStreamFromDeviceId(7, none, id), -1);
    EXPECT_EQ(MediaCreateForkStream(0x4020000, none, id), -1);
    EXPECT_EQ(MediaCreateForkStreamFromStreamId(0x14010000, none, id), -1);
    // A group that cannot build the stream: the source device is not registered.
    EXPECT_EQ(MediaCreateStreamFromSource(0x1050000, 0x4010000, id), -1);
    EXPECT_EQ(id, 0x1234u);
    for (const char *line : {"MediaCreateStream|inst is null, stream:0x4300000!",
                             "MediaCreateStreamFromSource|inst is null, stream:0x4300000, dev:0x1050000",
                             "MediaCreateStreamFromDeviceId|inst is null, stream:0x4300000, device:7!",
                             "MediaCreateForkStream|inst is null, fork:0x4020000, stream:0x4300000!",
                             "MediaCreateForkStreamFromStreamId|inst is null, forkId: 0x14010000, stream:0x4300000!",
                             "MediaCreateStreamFromSource|inst is null, stream:0x4010000, dev:0x1050000"}) {
        EXPECT_TRUE(HasLine(line)) << line;
    }
    EXPECT_TRUE(IMediaStream::GetStream(0x4010000).empty());
}

TEST_F(StreamLifecycle, StartIsSkippedForARunningStreamAndReportsFailures)
{
    uint32_t id = Plain();
    EXPECT_EQ(MediaStreamStart(id), 0);
    EXPECT_EQ(MediaStreamStart(id), 0);
    EXPECT_EQ(Script().Calls(), (std::vector<std::string>{"start " + Hex(id)}));
    uint32_t failing = Plain();
    Script().startResult = 5;
    EXPECT_EQ(MediaStreamStart(failing), -1);
    EXPECT_TRUE(HasLine("MediaStreamStart|start failed:0x5, streamId:" + Hex(failing)));
    int32_t state = -1;
    ASSERT_EQ(MediaGetStreamState(failing, state), 0);
    EXPECT_EQ(state, IMediaStream::CREATE);
    EXPECT_TRUE(HasLine("MediaGetStreamState|get stream state succeed, state:1!"));
    ASSERT_EQ(MediaGetStreamState(id, state), 0);
    EXPECT_EQ(state, IMediaStream::RUNNING);
}

TEST_F(StreamLifecycle, FreeStopsOnlyARunningStream)
{
    struct Case {
        const char *name;
        void (*prepare)(uint32_t id);
        bool stops;
    };
    const Case cases[] = {
        {"running", [](uint32_t id) { (void)MediaStreamStart(id); }, true},
        {"suspended", [](uint32_t id) { MediaSuspendStream(id); }, false},
        {"stopped",
         [](uint32_t id) {
             (void)MediaStreamStart(id);
             MediaStreamStop(id);
         },
         false},
        {"created", [](uint32_t) {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t id = Plain();
        c.prepare(id);
        Script().Reset();
        ClearLines();
        EXPECT_EQ(MediaFreeStream(id), 0);
        std::vector<std::string> expected;
        if (c.stops) {
            expected.push_back("stop " + Hex(id));
        }
        expected.push_back("release " + Hex(id));
        EXPECT_EQ(Script().Calls(), expected);
        EXPECT_TRUE(HasLine("MediaFreeStream|streamId:" + Hex(id) + " free"));
        EXPECT_EQ(IMediaStream::QueryStreamById(id), nullptr);
    }
}

TEST_F(StreamLifecycle, SuspendAndStopAlwaysCallTheStream)
{
    uint32_t id = Plain();
    MediaSuspendStream(id);
    EXPECT_TRUE(HasLine("MediaSuspendStream|suspend stream succeed, streamId:" + Hex(id) + "!"));
    MediaStreamStop(id);  // stopping a stream that never ran is the stream's business
    EXPECT_EQ(Script().Calls(), (std::vector<std::string>{"suspend " + Hex(id), "stop " + Hex(id)}));
}

TEST_F(StreamLifecycle, AStaleIdNeverFindsTheStreamInItsSlot)
{
    uint32_t old = Plain();
    ASSERT_EQ(MediaFreeStream(old), 0);
    uint32_t successor = Plain();
    ASSERT_EQ(successor & 0xFFFFu, old & 0xFFFFu);  // the same slot
    ASSERT_NE(successor, old);
    Script().Reset();
    ClearLines();
    int32_t state = 0;
    uint32_t type = 0;
    EXPECT_EQ(MediaStreamStart(old), -1);
    MediaStreamStop(old);
    MediaSuspendStream(old);
    EXPECT_EQ(MediaFreeStream(old), -1);
    EXPECT_EQ(MediaStreamUpdateSource(old, 0x1170000), -1);
    EXPECT_EQ(MediaStreamUpdateSourceByStreamId(old, successor), -1);
    EXPECT_EQ(MediaGetStreamState(old, state), -1);
    EXPECT_EQ(MediaGetStreamType(old, type), -1);
    EXPECT_EQ(MediaGetStreamSourceDeviceType(old), 0u);
    EXPECT_TRUE(Script().Calls().empty());
    for (const char *function : {"MediaStreamStart", "MediaStreamStop", "MediaSuspendStream", "MediaFreeStream",
                                 "MediaStreamUpdateSource", "MediaStreamUpdateSourceByStreamId"}) {
        EXPECT_TRUE(HasLine(std::string(function) + "|inst is null, streamId:" + Hex(old) + "!")) << function;
    }
    EXPECT_TRUE(HasLine("MediaGetStreamState|get inst failed! inst is null"));
    EXPECT_TRUE(HasLine("MediaGetStreamSourceDeviceType|Get stream is null! streamId:" + Hex(old) + "."));
    EXPECT_EQ(MediaGetStreamType(successor, type), 0);
    EXPECT_EQ(type, 0x4010000u);
}

TEST_F(StreamLifecycle, SourceDeviceTypeOnlyForADeviceSource)
{
    uint32_t device = kNoStream;
    ASSERT_EQ(MediaCreateStreamFromSource(kSrvTestDeviceType, 0x4010000, device), 0);
    uint32_t codec = kNoStream;
    ASSERT_EQ(MediaCreateStreamFromDeviceId(kSrvTestCodecType + 1, 0x4010000, codec), 0);
    uint32_t bare = Plain();
    EXPECT_EQ(MediaGetStreamSourceDeviceType(device), kSrvTestDeviceType);
    EXPECT_EQ(MediaGetStreamSourceDeviceType(codec), 0u);
    EXPECT_TRUE(HasLine("MediaGetStreamSourceDeviceType|Get type:0x2040000 is not device!"));
    EXPECT_EQ(MediaGetStreamSourceDeviceType(bare), 0u);
    EXPECT_TRUE(HasLine("MediaGetStreamSourceDeviceType|Get control is null! streamId:" + Hex(bare) + "."));
}

TEST_F(StreamLifecycle, SourceUpdatesPassTheStreamsResult)
{
    uint32_t id = Plain();
    uint32_t other = Plain();
    EXPECT_EQ(MediaStreamUpdateSource(id, 0x1170002), 0);
    EXPECT_EQ(MediaStreamUpdateSourceByStreamId(id, other), 0);
    Script().updateSourceResult = 3;
    EXPECT_EQ(MediaStreamUpdateSource(id, 0x1170002), -1);
    EXPECT_EQ(MediaStreamUpdateSourceByStreamId(id, other), -1);
    EXPECT_TRUE(HasLine("MediaStreamUpdateSource|update streamId:" + Hex(id) + " source:0x1170002"));
    EXPECT_TRUE(HasLine("MediaStreamUpdateSource|update source failed!"));
    EXPECT_TRUE(HasLine("MediaStreamUpdateSourceByStreamId|stream:" + Hex(id) + " update source to stream:" + Hex(other)));
    EXPECT_TRUE(HasLine("MediaStreamUpdateSourceByStreamId|update source by streamId failed!"));
    EXPECT_EQ(Script().Calls(), (std::vector<std::string>{"source " + Hex(id) + " 0x1170002",
                                                          "source " + Hex(id) + " stm " + Hex(other),
                                                          "source " + Hex(id) + " 0x1170002",
                                                          "source " + Hex(id) + " stm " + Hex(other)}));
}

namespace {
std::atomic<bool> g_handedOver{false};

// The server's own hand-over of work to its task, noted on the way.
void NoteHandOver(const SyncCallback &callback)
{
    g_handedOver.store(true);
    MediaSrvRunSyncCallback(callback);
}

struct HandOverNote {
    HandOverNote()
    {
        g_handedOver.store(false);
        RegisterSyncFunction(NoteHandOver);
    }
    ~HandOverNote() { RegisterSyncFunction(MediaSrvRunSyncCallback); }
};

// Where the server task waits until the test lets it go on.
struct Hold {
    std::promise<void> held;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    void Wait()
    {
        held.set_value();
        released.wait();
    }
};
Hold *g_hold = nullptr;
} // namespace

// A posted request that is queued, or already inside its stream, when the tests take the
// server down is served on a stream that still exists: the unload queues behind it on the
// server task, where the service's own uninitialise request runs it, and never frees the
// stream under a request from another thread.
TEST_F(StreamLifecycle, TheServerGoesDownBehindTheRequestBeforeIt)
{
    for (const bool insideTheStream : {false, true}) {
        SCOPED_TRACE(insideTheStream ? "inside the stream" : "queued");
        if (!MediaSrvIsInitialized()) {
            SetUp();
        }
        {
            std::lock_guard<std::mutex> guard(Script().lock);
            Script().calls.clear();
        }
        const uint32_t id = Plain();
        Hold hold;
        g_hold = &hold;
        std::future<void> held = hold.held.get_future();
        std::thread holder;
        if (insideTheStream) {
            Script().startHold = [] { g_hold->Wait(); };
        } else {
            // Held before the start is posted, so the start queues behind the hold.
            holder = std::thread([] { OnServer([] { g_hold->Wait(); }); });
            held.wait();
        }
        if (Post(STREAM_START, 0, &id, sizeof(id)) != OS_MSG_OK) {
            hold.release.set_value();
            if (holder.joinable()) {
                holder.join();
            }
            g_hold = nullptr;
            FAIL() << "the start was not posted";
        }
        held.wait();
        std::atomic<bool> down{false};
        {
            HandOverNote note;
            std::thread taker([&down] {
                UninitializeOnServerTask();
                down.store(true);
            });
            // The task goes on once the uninitialisation is queued behind the start, or has
            // ended without the task.
            EXPECT_TRUE(vyra::test::WaitFor([&down] { return g_handedOver.load() || down.load(); }, 30000));
            hold.release.set_value();
            taker.join();
        }
        if (holder.joinable()) {
            holder.join();
        }
        g_hold = nullptr;
        EXPECT_EQ(Script().Calls(), std::vector<std::string>{"start " + Hex(id)});
        EXPECT_FALSE(HasLine("srv is not initialized!"));
        EXPECT_FALSE(MediaSrvIsInitialized());
        EXPECT_EQ(IMediaStream::QueryStreamById(id), nullptr) << "the unload took the stream";
        ClearLines();
    }
}
