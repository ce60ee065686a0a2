// The video plug-in's frame and its encode stream in the real media-control server: load order,
// exported names, stream ids, creation failures, the start and stop orders and their failures,
// source updates and the RTP channel's feedback turned into encoder calls.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "media.h"
#include "media_module.h"
#include "media_server.h"
#include "rtp_channel_interface.h"
#include "server_env.h"
#include "stream_server.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_mediaprocess_protocol.h"
#include "vyra_test_wait.h"

namespace strm_test {
namespace {

using server_test::HasLine;

constexpr uint32_t kVideoEnc = 0x4010000;
// A device id is its source type plus a device number in the low bits: 0x1170001 is device 1 of
// type 0x1170000, and creation by source type takes the latter.
constexpr uint32_t kScreenIn = 0x1170001;
constexpr uint32_t kCamera = 0x1010001;
const char kSendJson[] = R"({"userContextId": 1, "type": 1, "direction": 1, "payload": 97})";

// Streams are created from a device id, and the scripted source and encoder log their calls with
// the channel's status as "rtp=", which lets the tests check the order across all three parts of
// the chain.
class EncodeStreamTest : public StreamServerTest {
protected:
    uint32_t NewStream(uint32_t deviceId = kScreenIn)
    {
        uint32_t id = 0;
        EXPECT_EQ(VyraMediaCreateStreamFromDeviceId(deviceId, kVideoEnc, &id), 0);
        return id;
    }
    uint32_t StartedStream()
    {
        const uint32_t id = NewStream();
        Configure(id, kSendJson, 1);
        EXPECT_EQ(StartStream(id), 0);
        return id;
    }
    // Counts the open controls of a type, reading the list on the server. A type without
    // registered media also counts as 0, so a zero proves that nothing is open, not that the type
    // is loaded.
    static size_t OpenControls(uint32_t type)
    {
        Media *media = Media::GetRegisterMedia(static_cast<int>(type));
        size_t count = 0;
        OnServer([&] { count = media != nullptr ? media->GetController().size() : 0; });
        return count;
    }
    // Waits until the script holds count events of the prefix.
    static bool WaitEvents(const std::string &prefix, size_t count)
    {
        // The count is a total since the script was last cleared, so callers that wait repeatedly
        // must pass a growing number.
        return vyra::test::WaitFor([&] { return EventsOf(prefix).size() >= count; }, 30000);
    }
};

TEST_F(EncodeStreamTest, TheLibraryRegistersItsGroupsInOrderAndExportsOnlyItsEntryPoints)
{
    // Queried and loaded in the library's order, each type reported once registered.
    auto *loader = static_cast<ModuleManager *>(Media::GetRegisterMedia(static_cast<int>(kModuleManagerType)));
    ASSERT_NE(loader, nullptr);
    // The same order as the plug-in's table of groups; the comparison below is of whole lists, so
    // a changed order fails as well as a missing type.
    const std::vector<uint32_t> expected = {0x4020000, 0x4160000, 0x4010000, 0x41e0000, 0x41f0000};
    bool found = false;
    // The manager keeps one list for each library, and only the one of this plug-in has to match.
    for (const std::vector<uint32_t> &types : loader->ModuleTypes()) {
        found = found || types == expected;
    }
    EXPECT_TRUE(found);
    for (uint32_t type : expected) {
        EXPECT_NE(MediaStreamGroup::GetGroup(static_cast<int>(type)), nullptr) << Hex(type);
    }
    // A second load finds every type registered: nothing reported, the groups unchanged.
    void *handle = dlopen("libvyra_mediacontrol_stream_video.so", RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so this cannot
    // load a second copy. The handle still takes a reference, which the dlclose below gives back.
    ASSERT_NE(handle, nullptr);
    auto load = reinterpret_cast<MediaModuleLoad>(dlsym(handle, "vyra_mediacontrol_module_load"));
    ASSERT_NE(load, nullptr);
    // Kept for the comparison after the second load: a replaced group would lose the streams held
    // by the old one.
    MediaStreamGroup *group = MediaStreamGroup::GetGroup(static_cast<int>(kVideoEnc));
    LoadInfo info;
    // Finding everything registered already is a success and not an error.
    EXPECT_EQ(load(&info), 0);
    EXPECT_TRUE(info.registeredTypes.empty());
    EXPECT_EQ(MediaStreamGroup::GetGroup(static_cast<int>(kVideoEnc)), group);
    dlclose(handle);
    // The sets are compared whole, so any additional exported symbol fails the test, too.
    EXPECT_EQ(ExportsOfLoaded("libvyra_mediacontrol_stream_video.so", "vyra_mediacontrol_module_load"),
              (std::set<std::string>{"vyra_mediacontrol_module_query", "vyra_mediacontrol_module_load",
                                     "vyra_mediacontrol_module_unload"}));
}

TEST_F(EncodeStreamTest, IdsCountCreationsPerTypeAndAStaleIdFindsNothing)
{
    // The counter of a type lives with the object model for the whole process: the first
    // stream of this program carries 1 (0x14010000), later ones count on from there.
    std::vector<uint32_t> ids;
    // Seven is the size of the encode group, so after this loop no slot is free.
    for (uint32_t i = 0; i < 7; ++i) {
        ids.push_back(NewStream());
    }
    // Read from the first id instead of being assumed to be 1, because earlier tests in the same
    // process may have moved the counter.
    const uint32_t first = ids.front() >> 28;
    for (uint32_t i = 0; i < 7; ++i) {
        // The counter has four bits and wraps: with a first value of 14, the stream in slot 3 gets
        // (14 + 3) & 15 = 1 and the id 0x14010003.
        EXPECT_EQ(ids[i], (((first + i) & 0xFu) << 28) | kVideoEnc | i) << i;
    }
    uint32_t refused = 0;
    // The two creators refuse with texts that differ in wording and capitals, so each must be
    // matched by its own line.
    EXPECT_NE(VyraMediaCreateStreamFromDeviceId(kScreenIn, kVideoEnc, &refused), 0);
    EXPECT_TRUE(HasLine("CreateStream|the number of stream exceeds the maximum."));
    EXPECT_NE(VyraMediaCreateStreamFromSource(0x1170000, kVideoEnc, &refused), 0);
    EXPECT_TRUE(HasLine("CreateStreamFromSource|The number of streams exceeds the maximum."));
    // The two refusals took no counter value; the freed slot is taken with the next one.
    ASSERT_EQ(VyraMediaFreeStream(ids[3]), 0);
    EXPECT_EQ(Stream(ids[3]), nullptr);
    const uint32_t again = NewStream();
    // With a first value of 1 this is 0x84010003: the eighth counted creation, in slot 3.
    EXPECT_EQ(again, (((first + 7) & 0xFu) << 28) | kVideoEnc | 3u);
    // Both ids have the same type and slot and differ only in the counter, which is what keeps a
    // holder of the old id away from the new stream.
    EXPECT_EQ(Stream(ids[3]), nullptr) << "the old id does not find the new stream";
    EXPECT_NE(Stream(again), nullptr);
    // Flipping one bit of the counter is enough to make the id stale.
    EXPECT_EQ(Stream(again ^ 0x10000000u), nullptr);
    // The slots run from 0 to 6, so 7 is the first index outside the group.
    EXPECT_EQ(Stream((again & 0xFFFF0000u) | 7u), nullptr) << "beyond the table";
    EXPECT_EQ(Stream((again & 0xF000FFFFu) | 0x4020000u), nullptr) << "another type";
    for (uint32_t id : ids) {
        // This one was freed above, and its slot now belongs to the stream freed after the loop.
        if (id != ids[3]) {
            EXPECT_EQ(VyraMediaFreeStream(id), 0);
        }
    }
    EXPECT_EQ(VyraMediaFreeStream(again), 0);
    EXPECT_EQ(OpenControls(kMediaChannelRtp), 0u);
}

TEST_F(EncodeStreamTest, AFailedCreationLeavesNoStreamNoSlotAndNoControl)
{
    struct Case {
        const char *name;
        uint32_t deviceId;
        const char *failing;
        // The lines stop before the stream id, whose counter depends on the creations so far.
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"microphone", 0x10e0001, "",
         {"CreateController|Not support sourceType: 0x10e0000, 0x10e0001.", "CreateStream|Create controller failed."}},
        {"source", kScreenIn, "source OnCreate",
         {"CreateController|Source device create failed, streamId 0x", "CreateStream|Create controller failed."}},
        {"encoder", kCamera, "encoder OnCreate",
         {"CreateController|Video encoder create failed, streamId 0x", "CreateStream|Create controller failed."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server_test::ClearLines();
        {
            std::lock_guard<std::mutex> guard(Script().lock);
            Script().failing = {c.failing};
        }
        uint32_t id = 0;
        EXPECT_NE(VyraMediaCreateStreamFromDeviceId(c.deviceId, kVideoEnc, &id), 0);
        for (const std::string &line : c.lines) {
            EXPECT_TRUE(HasLine(line)) << line;
        }
        EXPECT_TRUE(IMediaStream::GetStream(static_cast<int>(kVideoEnc)).empty());
        // Both source types, the encoder and the channel: whichever step fails, the controls made
        // before it must be closed again.
        for (uint32_t type : {0x1170000u, 0x1010000u, 0x2020000u, 0x3000000u}) {
            EXPECT_EQ(OpenControls(type), 0u) << Hex(type);
        }
    }
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        // Otherwise the failure of the last case would also hit the creations below.
        Script().failing.clear();
    }
    // By source type, an unsupported type is printed in decimal.
    uint32_t id = 0;
    EXPECT_NE(VyraMediaCreateStreamFromSource(0x10e0000, kVideoEnc, &id), 0);
    // 17694720 is 0x10e0000, the type that the device case prints in hexadecimal.
    EXPECT_TRUE(HasLine("CreateController|Not support sourceType: 17694720."));
    EXPECT_TRUE(HasLine("CreateStreamFromSource|Create controllers failed, streamId 0x"));
    // The slots were all given back: the next stream is in slot 0.
    EXPECT_EQ(NewStream() & 0xFFFFu, 0u);
}

TEST_F(EncodeStreamTest, StartChainsChannelSourceAndEncoderAndStopAndReleaseUndoIt)
{
    const uint32_t id = NewStream();
    // The recorder is attached before the first start and stays until the stream is freed, so it
    // sees the whole run of states checked at the end.
    Record(id);
    const std::vector<std::string> created = Script().Events();
    ASSERT_EQ(created.size(), 1u);
    // The encoder's queues: the channel's queue and the channel's pool.
    EXPECT_EQ(created[0].rfind("encoder ConnectQueue 0x", 0), 0u) << created[0];
    // Searched for instead of compared as a whole, because the channel's queue number in front of
    // it varies.
    EXPECT_NE(created[0].find(" " + Hex(MediaProcessPeer::kPoolQueue) + " peer=0x3000000"), std::string::npos)
        << created[0];
    Script().Clear();

    Configure(id, kSendJson, 1);
    ASSERT_EQ(StartStream(id), 0);
    // The channel enables its stream without waiting for the answer.
    EXPECT_TRUE(Peer().WaitCount(MEDIAPROCESS_MSG_ENABLE_STRM, 1));
    EXPECT_EQ(Peer().Count(MEDIAPROCESS_MSG_ENABLE_STRM), 1u);
    // The channel runs (3) before the source starts; the encoder is bound to the source first.
    EXPECT_EQ(Script().Events(), (std::vector<std::string>{"source OnStart 0x1170001 rtp=3",
                                                           "encoder ConnectCodec 0x1170001",
                                                           "encoder OnStart 0x2020000 rtp=3"}));
    // An encode stream runs as soon as its start has succeeded; a decode stream would still wait
    // for a picture.
    EXPECT_EQ(VyraMediaGetStreamState(id), static_cast<int>(IMediaStream::RUNNING));
    Script().Clear();

    ASSERT_EQ(VyraMediaStopStream(id), 0);
    // The stop does not mirror the start: the source goes first so that no new pictures come, and
    // the channel still runs (3) while source and encoder stop. It is disabled last.
    EXPECT_EQ(Script().Events(),
              (std::vector<std::string>{"source OnStop 0x1170001 rtp=3", "encoder OnStop 0x2020000 rtp=3"}));
    EXPECT_TRUE(Peer().WaitCount(MEDIAPROCESS_MSG_DISABLE_STRM, 1));
    EXPECT_EQ(VyraMediaGetStreamState(id), static_cast<int>(IMediaStream::STOP));
    Script().Clear();

    ASSERT_EQ(VyraMediaFreeStream(id), 0);
    // The message belongs to the release of a running stream; after a proper stop the release must
    // not stop the chain again.
    EXPECT_FALSE(HasLine("has not been stopped"));
    const std::vector<std::string> released = Script().Events();
    ASSERT_GE(released.size(), 1u);
    // The encoder is cut off from the source before the controls are closed. Only this first event
    // is fixed, so the list may be longer.
    EXPECT_EQ(released[0].rfind("encoder DisconnectQueue 0x", 0), 0u) << released[0];
    EXPECT_NE(released[0].find("peer=0x1170001"), std::string::npos);
    EXPECT_EQ(Stream(id), nullptr);
    EXPECT_EQ(OpenControls(0x1170000), 0u);
    EXPECT_EQ(OpenControls(0x2020000), 0u);
    EXPECT_EQ(recorder_.Events(),
              (std::vector<std::string>{Hex(id) + " state RUNNING", Hex(id) + " state STOP",
                                        Hex(id) + " state DESTORY"}));
}

TEST_F(EncodeStreamTest, AFailedStartStopsWhatHadStarted)
{
    struct Case {
        const char *name;
        // Without a configuration the channel itself refuses to start, which needs no scripted
        // failure.
        bool configure;
        const char *failing;
        // The text up to the stream id; the check appends the id and the full stop.
        const char *line;
        std::vector<std::string> events;
    };
    // The failed start runs the whole stop, also over parts that had not started: in the second
    // case the encoder receives OnStop without ever having received OnStart. The controls must put
    // up with that.
    const Case cases[] = {
        {"channel", false, "", "Start|Rtp start failed, streamId ",
         {"source OnStop 0x1170001 rtp=1", "encoder OnStop 0x2020000 rtp=1"}},
        {"source", true, "source OnStart", "Start|VideoInPort start failed, streamId ",
         {"source OnStart 0x1170001 rtp=3", "source OnStop 0x1170001 rtp=3", "encoder OnStop 0x2020000 rtp=3"}},
        {"encoder", true, "encoder OnStart", "Start|Video encoder start failed, streamId ",
         {"source OnStart 0x1170001 rtp=3", "encoder ConnectCodec 0x1170001", "encoder OnStart 0x2020000 rtp=3",
          "source OnStop 0x1170001 rtp=3", "encoder OnStop 0x2020000 rtp=3"}},
    };
    // Counts only the streams that were configured, so the second case passes 1 and the third 2.
    size_t configured = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t id = NewStream();
        if (c.configure) {
            Configure(id, kSendJson, ++configured);
        }
        Script().Clear();
        {
            std::lock_guard<std::mutex> guard(Script().lock);
            Script().failing = {c.failing};
        }
        server_test::ClearLines();
        // The peer's count includes the earlier cases, so the new message is recognised by an
        // increase of one.
        const size_t disabled = Peer().Count(MEDIAPROCESS_MSG_DISABLE_STRM);
        EXPECT_NE(StartStream(id), 0);
        EXPECT_TRUE(HasLine(std::string(c.line) + Hex(id) + "."));
        // A failure is logged twice: first the part that failed, then the stream as a whole.
        EXPECT_TRUE(HasLine("Start|Video encode stream start failed, streamId " + Hex(id) + "."));
        const std::vector<std::string> events = Script().Events();
        EXPECT_EQ(events, c.events);
        // The stream ends in STOP and does not fall back to CREATE, since the stop has run.
        EXPECT_EQ(VyraMediaGetStreamState(id), static_cast<int>(IMediaStream::STOP));
        if (c.configure) {
            EXPECT_TRUE(Peer().WaitCount(MEDIAPROCESS_MSG_DISABLE_STRM, disabled + 1)) << "the channel stopped again";
        }
        {
            std::lock_guard<std::mutex> guard(Script().lock);
            Script().failing.clear();
        }
        EXPECT_EQ(VyraMediaFreeStream(id), 0);
    }
}

TEST_F(EncodeStreamTest, ReleasingARunningStreamStopsItFirst)
{
    const uint32_t id = StartedStream();
    Script().Clear();
    // The server stops a running stream itself before it releases it; the stream's own
    // release does the same when called on a running stream.
    OnServer([&] { EXPECT_EQ(Stream(id)->Release(), 0); });
    EXPECT_TRUE(HasLine("Release|stream [" + Hex(id) + "] has not been stopped"));
    const std::vector<std::string> events = Script().Events();
    ASSERT_GE(events.size(), 3u);
    // The stop must come before the disconnect, or the encoder would lose its queue while the
    // source still delivers.
    EXPECT_EQ(events[0], "source OnStop 0x1170001 rtp=3");
    EXPECT_EQ(events[1], "encoder OnStop 0x2020000 rtp=3");
    EXPECT_EQ(events[2].rfind("encoder DisconnectQueue", 0), 0u);
    // The direct release has already removed the stream from its group, so there is no free
    // through the client in this test.
    EXPECT_EQ(Stream(id), nullptr);
}

TEST_F(EncodeStreamTest, UpdateSourceReplacesTheSourceAndRebindsTheEncoderOnlyWhileRunning)
{
    const uint32_t id = StartedStream();
    Record(id);
    Script().Clear();
    // Not a device id: refused.
    EXPECT_NE(VyraMediaStreamUpdateSource(id, id), 0);
    // The stream's own id serves as a value that is certainly no device id.
    EXPECT_TRUE(HasLine("UpdateSource|sourceDeviceId " + Hex(id) + " is not device"));
    // The same device: nothing changes.
    EXPECT_EQ(VyraMediaStreamUpdateSource(id, kScreenIn), 0);
    EXPECT_TRUE(HasLine("UpdateSource|new deviceId is the same as old 0x1170001"));
    // Covers both calls above: neither the refused nor the unchanged source may touch a control.
    EXPECT_TRUE(Script().Events().empty());

    // Running: the new source takes the old one's place, started, and the encoder follows it.
    ASSERT_EQ(VyraMediaStreamUpdateSource(id, kCamera), 0);
    // The old source is destroyed before the new one starts. The encoder is bound last, when the
    // source it is to follow already runs.
    EXPECT_EQ(Script().Events(), (std::vector<std::string>{"source OnDestroy 0x1170001", "source OnStart 0x1010001 rtp=-",
                                                           "encoder ConnectCodec 0x1010001"}));
    EXPECT_TRUE(HasLine("UpdateSource|stream[" + Hex(id) + "] update source success, targetDeviceId[0x1010001]"));
    EXPECT_EQ(recorder_.Events(), (std::vector<std::string>{Hex(id) + " source 0x1170001->0x1010001"}));
    OnServer([&] { EXPECT_EQ(Stream(id)->GetInput()->GetDeviceId(), kCamera); });

    // Stopped: replaced (started and stopped again as the old one was), the encoder not bound.
    ASSERT_EQ(VyraMediaStopStream(id), 0);
    Script().Clear();
    ASSERT_EQ(VyraMediaStreamUpdateSource(id, kScreenIn), 0);
    // The other events of the replacement are left open here; only the binding is ruled out.
    for (const std::string &e : Script().Events()) {
        EXPECT_EQ(e.find("ConnectCodec"), std::string::npos) << e;
    }
    ASSERT_EQ(StartStream(id), 0);
    // The start makes up for the binding left out while stopped, and it takes the source that was
    // set last, not the camera the encoder was bound to before.
    EXPECT_EQ(EventsOf("encoder ConnectCodec"), (std::vector<std::string>{"encoder ConnectCodec 0x1170001"}));
    EXPECT_EQ(VyraMediaFreeStream(id), 0);
}

TEST_F(EncodeStreamTest, TheChannelsFeedbackBecomesEncoderCallsAndNotifications)
{
    const uint32_t id = StartedStream();
    Record(id);
    // The peer's notifications carry this number, which must be read before another stream is
    // bound.
    const uint32_t strmNo = StrmNoOfLastBinding();
    Script().Clear();
    // The number of I-frame requests sent so far, and so the number of forced key frames to wait
    // for.
    size_t barriers = 0;
    // Each request is followed by an I-frame request, which the channel delivers after it.
    auto request = [&](uint32_t type, const void *data, size_t length) {
        // A request that is turned down leaves no encoder event to wait for. The key frame that
        // follows it does: once the third one is seen, the third request has been dealt with.
        Peer().Notify(type, strmNo, data, length);
        Peer().Notify(MEDIAPROCESS_NOTIFY_FAST_UPDATE, strmNo, nullptr, 0);
        EXPECT_TRUE(WaitEvents("encoder FocreKeyFrame", ++barriers));
    };

    // What the scripted encoder reports about itself, the rate the channel asks for, and the call
    // that should result.
    struct Reduce {
        uint32_t origin;
        uint32_t current;
        int fill;
        uint32_t rate;
        const char *expected; // "" when nothing is applied
    };
    // A rate is applied if the origin is known, the rate does not exceed it and it differs from
    // the current one. In the last row 1000 equals the origin and is applied although it raises
    // the current 800, so the origin is an inclusive limit.
    const Reduce reductions[] = {
        {0, 800, 0, 500, ""},                                         // no configured origin
        {1000, 800, 0, 2000, ""},                                     // above the origin
        {1000, 500, 0, 500, ""},                                      // already there
        {1000, 800, -1, 500, ""},                                     // the encoder's values unknown
        {1000, 800, 0, 500, "encoder SetCodecParam bitRate=500 flags=5 size>=35"},
        {1000, 800, 0, 1000, "encoder SetCodecParam bitRate=1000 flags=5 size>=35"},
    };
    for (const Reduce &r : reductions) {
        SCOPED_TRACE(std::to_string(r.origin) + "/" + std::to_string(r.current) + "/" + std::to_string(r.rate));
        {
            std::lock_guard<std::mutex> guard(Script().lock);
            Script().originBitRate = r.origin;
            Script().bitRate = r.current;
            Script().fillResult = r.fill;
        }
        // The script is not cleared between the rows, so a row is judged by the increase over this
        // count.
        const size_t before = EventsOf("encoder SetCodecParam").size();
        request(MEDIAPROCESS_NOTIFY_QUEUE_CTRL, &r.rate, sizeof r.rate);
        const std::vector<std::string> applied = EventsOf("encoder SetCodecParam");
        if (r.expected[0] == '\0') {
            EXPECT_EQ(applied.size(), before);
        } else {
            ASSERT_EQ(applied.size(), before + 1);
            EXPECT_EQ(applied.back(), r.expected);
        }
    }
    // This line comes from the row whose fill result is -1: without the encoder's values the
    // request is dropped.
    EXPECT_TRUE(HasLine("RecvReduceSendBitRate|UpdateFromVideoCodec failed"));

    // The observers hear of an I-frame request before the key frame is forced.
    int keyFrames = 0;
    for (const std::string &e : recorder_.Events()) {
        keyFrames += e == Hex(id) + " keyFrame";
    }
    // Each request is told exactly once. The count is complete because the wait for the last
    // forced key frame lies behind it.
    EXPECT_EQ(keyFrames, static_cast<int>(barriers));

    const uint32_t fec[2] = {0x3f800000, 4};
    request(MEDIAPROCESS_NOTIFY_FEC_PARAM, fec, sizeof fec);
    // Both words reach the encoder: the loss rate and the longest run of losses.
    EXPECT_EQ(EventsOf("encoder SetRemotePktLost"),
              (std::vector<std::string>{"encoder SetRemotePktLost 0x3f800000 0x4"}));

    MediaProcessFlowList flows;
    std::memset(&flows, 0, sizeof flows);
    // Two entries, of which the first stays zero; the recorded text "2 0x99/321" shows the count
    // and then the second entry's source and rate.
    flows.count = 2;
    flows.entry[1].ssrc = 0x99;
    flows.entry[1].rate = 321;
    request(MEDIAPROCESS_NOTIFY_FLOW_REQUEST, &flows, sizeof flows);
    request(MEDIAPROCESS_NOTIFY_FLOW_INDICATION, &flows, sizeof flows);
    bool flowRequest = false;
    for (const std::string &e : recorder_.Events()) {
        flowRequest = flowRequest || e == Hex(id) + " flowRequest 2 0x99/321";
        // The decode stream passes the same notification on to its observers, so this check marks
        // a real difference between the two types.
        EXPECT_EQ(e.find("flowIndication"), std::string::npos) << "an encode stream only logs indications";
    }
    EXPECT_TRUE(flowRequest);
    EXPECT_TRUE(HasLine("RecvFlowIndication|RecvFlowIndication notify"));
    // None of the feedback may change the stream's state.
    EXPECT_EQ(VyraMediaGetStreamState(id), static_cast<int>(IMediaStream::RUNNING));
    EXPECT_EQ(VyraMediaFreeStream(id), 0);
}

TEST_F(EncodeStreamTest, ThePrintedBlockNamesIdTypeQueueAndState)
{
    const uint32_t id = NewStream();
    std::string text;
    OnServer([&] { text = Stream(id)->PrintStream(); });
    // The queue is the channel's: the first word after the label.
    const size_t at = text.find("queEnc2Rtp: ");
    // The test has to end here if the label is missing, since the position is used for cutting
    // below.
    ASSERT_NE(at, std::string::npos) << text;
    // The label with its colon and space has 12 characters; the queue reaches from there to the
    // next space.
    const std::string queue = text.substr(at + 12, text.find(' ', at + 12) - at - 12);
    // A column is 13 characters wide: "0x4010000" gets four spaces. A longer value would make the
    // unsigned difference wrap.
    auto field = [](std::string value) { return value.append(13 - value.size(), ' '); };
    // The queue was cut out of this same text, so the comparison proves the layout only; its value
    // is checked separately below.
    EXPECT_EQ(text, "[Video Encoder Stream]\r\nstreamId: " + field(Hex(id)) + " streamType: " +
                        field("0x4010000") + " queEnc2Rtp: " + field(queue) + " runStatus: CREATE\r\n");
    EXPECT_NE(queue, "0");
    // The block must also appear in the server's overall listing, which is why the stream is freed
    // only afterwards.
    EXPECT_NE(MediaPrintStreamInfo().find("[Video Encoder Stream]\r\n"), std::string::npos);
    EXPECT_EQ(VyraMediaFreeStream(id), 0);
}

} // namespace
} // namespace strm_test
