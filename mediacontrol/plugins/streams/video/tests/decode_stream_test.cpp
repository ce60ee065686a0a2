// The video plug-in's decode stream in the real media-control server: its chain, the run state
// that follows the decoder's reports, its display views and the display-mode timer that
// refreshes the views of the streams on screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "display_control_interface.h"
#include "media.h"
#include "media_server.h"
#include "rtp_channel_interface.h"
#include "server_env.h"
#include "stream_server.h"
#include "video_codec_interface.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_mediaprocess_protocol.h"
#include "vyra_test_wait.h"

namespace strm_test {
namespace {

using server_test::HasLine;

// The low 16 bits of a stream type are zero and hold the slot number in a stream id, whose top
// four bits are a creation counter. The tests therefore mask an id with 0x0FFFFFFF before
// comparing it with a type.
constexpr uint32_t kVideoDec = 0x4020000;
constexpr uint32_t kProjectionDec = 0x4160000;
// Direction 2 receives; the encode tests configure their channel with 1. There is no iKarstType
// here, so the test of the decoder's frame requests brings JSON of its own.
const char kRecvJson[] = R"({"userContextId": 1, "type": 1, "direction": 2, "payload": 96})";

// The helpers look up streams and controls inside OnServer, since these objects belong to the
// server's task. Script() is the record shared with the scripted controls: they write their calls
// into it and learn from it which calls shall fail.
class DecodeStreamTest : public StreamServerTest {
protected:
    // A failed creation is only reported, as a method that returns a value cannot use ASSERT; the
    // caller then goes on with whatever id is left.
    uint32_t NewStream(uint32_t type = kVideoDec)
    {
        uint32_t id = 0;
        EXPECT_EQ(VyraMediaCreateStream(type, &id), 0);
        return id;
    }
    // A configured stream started through the client (waiting for its first picture).
    uint32_t StartedStream(size_t configurations = 1, const char *json = kRecvJson)
    {
        // The callers pass the running total of configurations in their test, 1 for the first
        // stream and 2 for the second, not a count per stream.
        const uint32_t id = NewStream();
        Configure(id, json, configurations);
        EXPECT_EQ(StartStream(id), 0);
        return id;
    }
    // The id must name a live stream, because the lookup is used unchecked. The pointer outlives
    // the server call but not the stream, so it must not be kept across a free.
    static MediaControl *Decoder(uint32_t id)
    {
        MediaControl *control = nullptr;
        OnServer([&] { control = Stream(id)->GetControl(static_cast<int>(kMediaVideoDec)); });
        return control;
    }
    // The decoder reports from a thread of its own, as its engine's events come.
    static void Report(uint32_t id, bool decoding)
    {
        // The decoder is looked up before the engine thread exists, so that thread only raises the
        // report. ASSERT_NE leaves just this method: after a null decoder the calling test goes on
        // without the report.
        MediaControl *decoder = Decoder(id);
        ASSERT_NE(decoder, nullptr);
        std::thread engine([&] { Script().decoderStatus(*decoder, decoding); });
        engine.join();
    }
    // A displayDeviceId of 0 sends the view to the control whose events begin with "display"; the
    // id of a layout control sends it there instead.
    static DisplayViewParam View(uint64_t surface, uint32_t displayDeviceId = 0)
    {
        DisplayViewParam view;
        view.surface = surface;
        view.showVirtualWhenStopped = false;
        view.displayDeviceId = displayDeviceId;
        return view;
    }
    // The result starts at -2, which is neither the 0 nor the -1 the tests expect, so a callback
    // that did not run cannot pass for either outcome.
    static int StartPreview(uint32_t id, DisplayViewParam view)
    {
        int result = -2;
        OnServer([&] { result = Stream(id)->StartPreview(view); });
        return result;
    }
    static int StopPreview(uint32_t id)
    {
        int result = -2;
        OnServer([&] { result = Stream(id)->StopPreview(); });
        return result;
    }
    // Returned as text because it is compared inside the event strings. It needs a live stream
    // with a decoder.
    static std::string DecoderId(uint32_t id) { return Hex(Decoder(id)->GetControlId()); }
};

TEST_F(DecodeStreamTest, TheChainReceivesIntoTheDecodersQueueAndRunsOnlyAtTheFirstPicture)
{
    const uint32_t id = NewStream();
    Record(id);
    const std::vector<std::string> created = Script().Events();
    ASSERT_EQ(created.size(), 2u);
    // Cutting the prefix off leaves the queue's id exactly as the script printed it, so the same
    // text can be searched for in the later connect, activate and destroy events.
    const std::string queue = created[0].substr(std::string("decoder CreateQueue ").size());
    EXPECT_EQ(created[0].rfind("decoder CreateQueue 0x", 0), 0u);
    EXPECT_EQ(created[1], "decoder ConnectQueue " + queue + " " + Hex(MediaProcessPeer::kPoolQueue) + " peer=0x3000000");
    OnServer([&] {
        // Data flows in the order of this list: the channel receives and the decoder consumes. A
        // failed ASSERT in here leaves only the lambda, not the test.
        std::vector<MediaControl *> chain = Stream(id)->GetController();
        ASSERT_EQ(chain.size(), 2u);
        EXPECT_EQ(chain[0]->MediaType(), static_cast<int>(kMediaChannelRtp));
        EXPECT_EQ(chain[1]->MediaType(), static_cast<int>(kMediaVideoDec));
    });
    Configure(id, kRecvJson, 1);
    // The channel was bound to the decoder's queue.
    EXPECT_EQ(rtp_test::WordAt(Peer().Last(MEDIAPROCESS_MSG_BIND_QUEUE), 4), std::stoul(queue, nullptr, 16));
    Script().Clear();

    ASSERT_EQ(StartStream(id), 0);
    // The receiving end starts first: the channel is still in status 1 when the decoder starts,
    // whereas an encode stream's channel already runs (3) when its source starts. The queue is
    // activated only after the decoder has started.
    EXPECT_EQ(Script().Events(),
              (std::vector<std::string>{"decoder OnStart 0x2030000 rtp=1", "decoder ActivateQueue " + queue + " 1"}));
    // The channel enables its stream without waiting for the answer.
    EXPECT_TRUE(Peer().WaitCount(MEDIAPROCESS_MSG_ENABLE_STRM, 1));
    // The wait ends at the first message, so the count is read again to catch a second one already
    // sent.
    EXPECT_EQ(Peer().Count(MEDIAPROCESS_MSG_ENABLE_STRM), 1u);
    EXPECT_EQ(VyraMediaGetStreamState(id), static_cast<int>(IMediaStream::CREATE));
    // A repeated start of a stream that still waits for its picture is accepted.
    EXPECT_EQ(StartStream(id), 0);

    Report(id, true);
    EXPECT_EQ(VyraMediaGetStreamState(id), static_cast<int>(IMediaStream::RUNNING));
    // The second report of the same status must not be announced again: three reports are made,
    // yet RUNNING appears only once in the list below.
    Report(id, true);
    Report(id, false);
    EXPECT_EQ(VyraMediaGetStreamState(id), static_cast<int>(IMediaStream::STOP));
    EXPECT_EQ(recorder_.Events(), (std::vector<std::string>{Hex(id) + " state RUNNING", Hex(id) + " resolution 1",
                                                            Hex(id) + " state STOP"}));
    Script().Clear();
    // The decoder's last report has already put the stream into STOP, but the stop must still go
    // down the chain, or the decoder and its queue would stay active.
    ASSERT_EQ(VyraMediaStopStream(id), 0);
    EXPECT_EQ(Script().Events(), (std::vector<std::string>{"decoder OnStop 0x2030000 rtp=2",
                                                           "decoder ActivateQueue " + queue + " 0"}));
    Script().Clear();
    ASSERT_EQ(VyraMediaFreeStream(id), 0);
    // The queue belongs to the decoder, so it is destroyed while the decoder still exists.
    EXPECT_EQ(Script().Events(), (std::vector<std::string>{"decoder DestoryQueue " + queue, "decoder OnDestroy 0x2030000"}));
}

TEST_F(DecodeStreamTest, BothDecodeTypesHaveGroupsOfTheirOwnAndRefuseTheOtherCreators)
{
    const uint32_t projection = NewStream(kProjectionDec);
    // For example 0x14160000 masked gives 0x4160000: slot 0. The video stream below gets slot 0 as
    // well, since each group numbers its own slots.
    EXPECT_EQ(projection & 0x0FFFFFFFu, 0x4160000u);
    const uint32_t video = NewStream(kVideoDec);
    EXPECT_EQ(video & 0x0FFFFFFFu, 0x4020000u);
    std::string text;
    OnServer([&] {
        // These creators are called on the server directly, so that the null results themselves
        // are seen rather than the client's error codes.
        EXPECT_EQ(IMediaStream::CreateStream(static_cast<int>(kVideoDec), 5), nullptr);
        EXPECT_EQ(IMediaStream::CreateStreamFromSource(static_cast<int>(kVideoDec), 0x1170000), nullptr);
        EXPECT_EQ(IMediaStream::CreateForkStreamFromStreamId(static_cast<int>(kVideoDec), video), nullptr);
        text = Stream(projection)->PrintStream();
    });
    EXPECT_TRUE(HasLine("CreateStream|Not support this method."));
    EXPECT_TRUE(HasLine("CreateStreamFromSource|Not support this method."));
    // The first event belongs to the projection stream only because that stream was created first
    // and the script has not been cleared since.
    const std::string queue = Script().Events()[0].substr(std::string("decoder CreateQueue ").size());
    // Pads a value to 13 characters: "0x4160000" has 9 and gets four spaces. The value must not be
    // longer, as the difference is unsigned and would wrap.
    auto field = [](std::string value) { return value.append(13 - value.size(), ' '); };
    EXPECT_EQ(text, "[Video Decoder Stream]\r\nstreamId: " + field(Hex(projection)) + " streamType: " +
                        field("0x4160000") + " rtp2DecQueue: " + field(queue) + " runStatus: CREATE\r\n");
    EXPECT_EQ(VyraMediaFreeStream(projection), 0);
    EXPECT_EQ(VyraMediaFreeStream(video), 0);
}

TEST_F(DecodeStreamTest, EachDecodeGroupHoldsTwentyEightStreams)
{
    for (uint32_t type : {kVideoDec, kProjectionDec}) {
        SCOPED_TRACE(Hex(type));
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < 28; ++i) {
            ids.push_back(NewStream(type));
            // Slots are handed out in ascending order from 0, so the last video id is 0x402001b
            // once its counter is masked off (27 is 0x1b).
            EXPECT_EQ(ids.back() & 0x0FFFFFFFu, type | i);
        }
        // Without this, the refusal logged for the first type would satisfy the check for the
        // second.
        server_test::ClearLines();
        uint32_t refused = 0;
        EXPECT_NE(VyraMediaCreateStream(type, &refused), 0);
        EXPECT_TRUE(HasLine("CreateStream|The number of streams exceeds the maximum."));
        for (uint32_t id : ids) {
            EXPECT_EQ(VyraMediaFreeStream(id), 0);
        }
    }
}

TEST_F(DecodeStreamTest, AFailedCreationLeavesNoStreamAndNoControl)
{
    struct Case {
        const char *failing;
        // Each expected line stops at "0x", because the stream id that follows contains a creation
        // counter that depends on the streams created before.
        std::vector<std::string> lines;
    };
    // The two failures print the type differently: 67239936 is 0x4020000 in decimal.
    const Case cases[] = {
        {"decoder OnCreate",
         {"CreateController|VideoDecoder create failed, streamType 0x4020000, streamId 0x",
          "CreateStream|Create controllers failed, streamType 0x4020000, streamId 0x"}},
        {"decoder CreateQueue",
         {"ConnectRtp2Decoder|Create rtp2DecQueue 0xdead failed, streamType 0x4020000, streamId 0x",
          "CreateStream|Connect rtp to decoder failed, streamType 67239936, streamId 0x"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failing);
        server_test::ClearLines();
        {
            // The guard covers only the assignment and is gone before the creation, during which
            // the scripted controls consult this list on the server's side.
            std::lock_guard<std::mutex> guard(Script().lock);
            Script().failing = {c.failing};
        }
        uint32_t id = 0;
        EXPECT_NE(VyraMediaCreateStream(kVideoDec, &id), 0);
        for (const std::string &line : c.lines) {
            EXPECT_TRUE(HasLine(line)) << line;
        }
        EXPECT_TRUE(IMediaStream::GetStream(static_cast<int>(kVideoDec)).empty());
        // Both ends of the chain are counted, since a failure at either step must also give back
        // whatever had been made before it.
        for (uint32_t type : {kMediaVideoDec, kMediaChannelRtp}) {
            size_t open = 0;
            OnServer([&] { open = Media::GetRegisterMedia(static_cast<int>(type))->GetController().size(); });
            EXPECT_EQ(open, 0u) << Hex(type);
        }
    }
}

TEST_F(DecodeStreamTest, APreviewAskedForBeforeTheFirstPictureIsShownThen)
{
    const uint32_t id = StartedStream();
    const std::string decoder = DecoderId(id);
    Script().Clear();
    // The call succeeds although nothing is shown: the view is kept with the stream until the
    // decoder reports a picture.
    EXPECT_EQ(StartPreview(id, View(7)), 0);
    EXPECT_TRUE(HasLine("StartPreview|stream [" + Hex(id) + "] is not running! wait for dec success"));
    EXPECT_TRUE(Script().Events().empty());

    Report(id, true);
    EXPECT_EQ(Script().Events(),
              (std::vector<std::string>{"display RequestParamId 1",
                                        "display SetParam 1 display=1 placeholder=0 type=0x2030000 id=" + decoder +
                                            " priority=1 surface=7",
                                        "display SubmitDisplay"}));
    Script().Clear();
    // Running: a second view is shown at once; the first keeps its id.
    EXPECT_EQ(StartPreview(id, View(8)), 0);
    // The views are set again as a whole, but only the new one requests a parameter id, and a
    // single submit puts them all on screen.
    EXPECT_EQ(Script().Events(),
              (std::vector<std::string>{
                  "display SetParam 1 display=1 placeholder=0 type=0x2030000 id=" + decoder + " priority=1 surface=7",
                  "display RequestParamId 2",
                  "display SetParam 2 display=1 placeholder=0 type=0x2030000 id=" + decoder + " priority=1 surface=8",
                  "display SubmitDisplay"}));
    Script().Clear();
    // Erasing an unknown surface changes nothing; a known one frees its view only.
    OnServer([&] {
        EXPECT_EQ(Stream(id)->EraseDisplayParam(99), 0);
        EXPECT_EQ(Stream(id)->EraseDisplayParam(7), 0);
    });
    // An erase only gives the parameter id back; it neither hides the view nor submits the
    // display.
    EXPECT_EQ(Script().Events(), (std::vector<std::string>{"display FreeParamId 1"}));
    Script().Clear();

    // A failed hide keeps the views: the next stop hides and frees them.
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        Script().failing = {"display SetParam"};
    }
    EXPECT_EQ(StopPreview(id), -1);
    // The number is the parameter id of the remaining view, the one with surface 8, and not its
    // surface.
    EXPECT_TRUE(HasLine("StopPreview|SetParam[0x2] failed!"));
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        Script().failing.clear();
    }
    Script().Clear();
    EXPECT_EQ(StopPreview(id), 0);
    // The order matters: the id is still needed to hide the view, so it is freed only after the
    // submit.
    EXPECT_EQ(Script().Events(),
              (std::vector<std::string>{
                  "display SetParam 2 display=0 placeholder=0 type=0x2030000 id=" + decoder + " priority=1 surface=8",
                  "display SubmitDisplay", "display FreeParamId 2"}));
    EXPECT_TRUE(HasLine("StopPreview|[" + Hex(id) + "]stop preview succeed"));
    Script().Clear();
    EXPECT_EQ(StopPreview(id), 0) << "no views: nothing to hide";
    EXPECT_TRUE(Script().Events().empty());
    EXPECT_EQ(VyraMediaFreeStream(id), 0);
}

TEST_F(DecodeStreamTest, TheDisplayDeviceOfTheFirstViewShowsTheViews)
{
    const uint32_t id = StartedStream();
    Report(id, true);
    uint32_t layout = 0;
    // The layout is the first open control of the display device type, so one must exist by now.
    // Its id is not fixed and has to be asked for.
    OnServer([&] { layout = Media::GetRegisterMedia(static_cast<int>(kDeviceDisplay))->GetController()[0]->GetControlId(); });
    Script().Clear();
    EXPECT_EQ(StartPreview(id, View(3, layout)), 0);
    const std::vector<std::string> events = Script().Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], "layout RequestParamId 1");
    EXPECT_EQ(events[2], "layout SubmitDisplay");
    // A display device that has no such control: no interface, nothing shown.
    Script().Clear();
    // The old view has to go first: the first view's device decides, and the one left over would
    // still lead to the layout.
    EXPECT_EQ(StopPreview(id), 0);
    EXPECT_EQ(StartPreview(id, View(3, layout + 1)), -1);
    EXPECT_TRUE(HasLine("GetDisplayInterface|displayinterface is null"));
    EXPECT_TRUE(HasLine("SubmitPreview|get display interface failed, displayinterface is null"));
    EXPECT_EQ(VyraMediaFreeStream(id), 0);
}

TEST_F(DecodeStreamTest, ADecoderFrameRequestAsksTheChannelOrTellsTheObservers)
{
    struct Case {
        const char *json;
        size_t firRequests;
        bool told;
    };
    // I-frame type 0 sends an FIR; type 2 sends nothing, and the observers are told.
    const Case cases[] = {
        {R"({"userContextId": 1, "type": 1, "direction": 2, "payload": 96, "iKarstType": 0})", 1, false},
        {R"({"userContextId": 1, "type": 1, "direction": 2, "payload": 96, "iKarstType": 2})", 0, true},
    };
    // Counts the configurations over both cases, since the second stream's configuration is the
    // second one in this test.
    size_t configured = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const uint32_t id = StartedStream(++configured, c.json);
        Record(id);
        // The recorder is shared by both cases, and what the stream reported while it started does
        // not belong to the comparison.
        recorder_.Clear();
        // The peer's count runs on across the cases, so each takes its own base: if the first case
        // leaves it at 1, the second expects 1 + 0.
        const size_t firs = Peer().Count(MEDIAPROCESS_MSG_FIR_REQUEST);
        MediaControl *decoder = Decoder(id);
        std::thread engine([&] { Script().decoderFrameRequest(*decoder); });
        engine.join();
        // An expected request arrives some time later and must be waited for; where none is
        // expected there is no event to wait for, and the count is compared at once.
        if (c.firRequests > 0) {
            EXPECT_TRUE(Peer().WaitCount(MEDIAPROCESS_MSG_FIR_REQUEST, firs + c.firRequests));
        }
        EXPECT_EQ(Peer().Count(MEDIAPROCESS_MSG_FIR_REQUEST), firs + c.firRequests);
        EXPECT_EQ(recorder_.Events(),
                  c.told ? std::vector<std::string>{Hex(id) + " decoderFrameRequest"} : std::vector<std::string>{});
        EXPECT_EQ(VyraMediaFreeStream(id), 0);
    }
}

TEST_F(DecodeStreamTest, TheChannelsIndicationsAndBandwidthReachTheObservers)
{
    const uint32_t id = StartedStream();
    Record(id);
    // The peer addresses its notifications by the channel's stream number, not by the stream id.
    // The number comes from the last binding, so no other stream may be bound in between.
    const uint32_t strmNo = StrmNoOfLastBinding();
    MediaProcessFlowList flows;
    std::memset(&flows, 0, sizeof flows);
    flows.count = 3;
    Peer().Notify(MEDIAPROCESS_NOTIFY_FLOW_INDICATION, strmNo, &flows, sizeof flows);
    const uint32_t rate = 4321;
    Peer().Notify(MEDIAPROCESS_NOTIFY_SEND_RATE, strmNo, &rate, sizeof rate);
    // The notifications arrive asynchronously. The 30000 ms are an upper limit for slow machines,
    // and the wait ends as soon as both are there.
    ASSERT_TRUE(vyra::test::WaitFor([&] { return recorder_.Events().size() >= 2; }, 30000));
    EXPECT_EQ(recorder_.Events(),
              (std::vector<std::string>{Hex(id) + " flowIndication 3", Hex(id) + " bandwidth 4321"}));
    EXPECT_TRUE(HasLine("RecvRateAdjustRequest|RecvRateAdjustRequest notify rate 4321"));
    EXPECT_EQ(VyraMediaFreeStream(id), 0);
}

// The views of a stream that has not decoded yet are refreshed with a placeholder once the
// display mode has held for its delay; the refresh runs on the server task.
TEST_F(DecodeStreamTest, TheDisplayModeTimerRefreshesPendingViewsOnceAfterTheLastChange)
{
    const uint32_t waiting = StartedStream();
    EXPECT_EQ(StartPreview(waiting, View(5)), 0);
    Script().Clear();
    server_test::ClearLines();
    // Each entry is 8 bytes: the stream id in the first four and a state word in the last four.
    // The words are copied with memcpy because a byte array need not be aligned for them.
    uint8_t entries[2][8] = {};
    std::memcpy(entries[0], &waiting, 4);
    const uint32_t shown = 0x101;
    std::memcpy(entries[0] + 4, &shown, 4);
    // Taken before the notification, so the time measured from here includes the whole wait.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(VyraMediaNotifyViewChange(1, entries), 0);
    // The return value does not tell what the group did with the list, so each step waits for its
    // own log line before the next list is sent.
    EXPECT_TRUE(server_test::WaitLine("FlushStreamsDisplay|start updateDisplayModeTimer"));
    // The same list again: nothing restarts.
    ASSERT_EQ(VyraMediaNotifyViewChange(1, entries), 0);
    EXPECT_TRUE(server_test::WaitLine("FlushStreamsDisplay|remoteMainStreams are the same"));
    // Another list restarts the wait (a stream id that is gone is skipped at the refresh).
    const uint32_t gone = 0xF4020017u;
    // The id has the video decode type and slot 0x17, that is 23, while the only stream of this
    // test sits in a low slot.
    std::memcpy(entries[1], &gone, 4);
    std::memcpy(entries[1] + 4, &shown, 4);
    ASSERT_EQ(VyraMediaNotifyViewChange(2, entries), 0);
    const auto restarted = std::chrono::steady_clock::now();
    EXPECT_TRUE(server_test::WaitLine("FlushStreamsDisplay|restart updateDisplayModeTimer"));
    // On a machine slow enough for the first wait to have run out before the restart, its
    // refresh lies before this mark; the restarted wait's refresh follows it.
    const size_t mark = Script().Events().size();
    // The server task keeps answering requests while the timer waits.
    EXPECT_EQ(VyraMediaGetStreamState(waiting), static_cast<int>(IMediaStream::CREATE));

    // Copies the events after the mark. The minimum keeps the start within the list: a mark of 3
    // with only 2 events gives an empty result instead of an iterator past the end.
    auto since = [mark] {
        const std::vector<std::string> all = Script().Events();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end());
    };
    ASSERT_TRUE(vyra::test::WaitFor([&] { return since().size() >= 3; }, 30000));
    const auto refreshed = std::chrono::steady_clock::now();
    // One refresh, a full delay after the restart.
    EXPECT_GE(refreshed - restarted, std::chrono::milliseconds(1500)) << "the restart began the wait anew";
    EXPECT_GE(refreshed - start, std::chrono::milliseconds(1500));
    const std::vector<std::string> events = since();
    // Exactly three: a refresh for the missing stream or a second expiry would have added more.
    ASSERT_EQ(events.size(), 3u);
    // The placeholder flag is 1 here because the stream has no picture; views shown after the
    // first picture carry 0.
    EXPECT_EQ(events[1].rfind("display SetParam 1 display=1 placeholder=1 ", 0), 0u) << events[1];
    EXPECT_EQ(events[2], "display SubmitDisplay");
    // Still pending: the first picture shows the views once more.
    Script().Clear();
    // The refresh must not count as the first showing, or the real picture would never replace the
    // placeholder.
    Report(waiting, true);
    EXPECT_EQ(EventsOf("display SubmitDisplay").size(), 1u);
    EXPECT_EQ(VyraMediaFreeStream(waiting), 0);
}

// The plug-in unloaded while the timer waits (the fixture's tear-down): the group's timer ends
// within its poll, and the unload neither waits for the server task nor leaves a thread that
// reaches the deleted group (the sanitizers watch).
TEST_F(DecodeStreamTest, UnloadingWhileTheDisplayModeTimerWaitsEndsIt)
{
    const uint32_t waiting = StartedStream();
    EXPECT_EQ(StartPreview(waiting, View(5)), 0);
    uint8_t entry[8] = {};
    std::memcpy(entry, &waiting, 4);
    const uint32_t shown = 0x101;
    std::memcpy(entry + 4, &shown, 4);
    ASSERT_EQ(VyraMediaNotifyViewChange(1, entry), 0);
    // Only after this line is the timer known to be waiting; an earlier tear-down would not test
    // its end.
    EXPECT_TRUE(server_test::WaitLine("FlushStreamsDisplay|start updateDisplayModeTimer"));
    const auto start = std::chrono::steady_clock::now();
    TearDown();
    // The limit is far above the 1.5 second delay: it catches a tear-down that hangs, not one that
    // is slow.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(MediaStreamGroup::GetGroup(static_cast<int>(kVideoDec)), nullptr);
    // The fixture's own tear-down finds nothing loaded; the next test loads again.
    SetUp();
}

} // namespace
} // namespace strm_test
