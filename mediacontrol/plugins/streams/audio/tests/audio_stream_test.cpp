// The audio stream plug-in in the real media-control server: decode streams on a real RTP
// channel, encode streams whose inputs follow the configuration service, the video source and
// the audio service's input devices (the stand-in audio service task answering the audio
// client), and the transfer streams on the stand-in transfer device.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio_codec_interface.h"
#include "media.h"
#include "media_config.h"
#include "media_server.h"
#include "mic_manager_interface.h"
#include "rtp_channel_interface.h"
#include "scripted_audioctrl.h"
#include "server_env.h"
#include "speaker_manager_interface.h"
#include "stream_config.h"
#include "stream_server.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_mediaprocess_protocol.h"
#include "vyra_test_wait.h"

namespace strm_test {
namespace {

using server_test::HasLine;

// Stream types. The first test looks up a stream group for each of the six audio types. The tests
// create the two transfer types from a device id with NewStreamOn() and the other four without
// one.
constexpr uint32_t kAudEnc = 0x4070000;
constexpr uint32_t kAudDec = 0x4080000;
constexpr uint32_t kAudRaw = 0x4090000;
constexpr uint32_t kAudPlay = 0x40a0000;
constexpr uint32_t kEncTransfer = 0x4270000;
constexpr uint32_t kDecTransfer = 0x4280000;
// The two presentation streams are not under test. They are the listeners that a kAudRaw stream
// tells of its start (event 0) and its stop (event 1).
constexpr uint32_t kPresentationEnc = 0x4030000;
constexpr uint32_t kPresentationDataEnc = 0x4050000;
// The devices a stream gets when it is created without a device id: an encode stream's chain
// begins with kMic and a kAudRaw stream's ends with kSpeaker.
constexpr uint32_t kMic = 0x10e0000;
constexpr uint32_t kSpeaker = 0x10f0003;
// The audio service's device queries and its input-device capability record.
constexpr uint32_t kDeviceCapsMsg = 40;
// Size in bytes of one record. DeviceCaps() fills in the first four bytes only, and the rest stays
// zero.
constexpr size_t kInputRecord = 17068;

// Direction 2 is used for the decode streams and 1 for the encode streams. The two receive texts
// differ in userContextId alone, so a difference in behaviour between them comes from that field.
const char kRecvJson[] = R"({"userContextId": 1, "type": 0, "direction": 2, "payload": 8})";
const char kRecvUser0Json[] = R"({"userContextId": 0, "type": 0, "direction": 2, "payload": 8})";
const char kSendJson[] = R"({"userContextId": 1, "type": 0, "direction": 1, "payload": 8})";

// The device types of the audio service's input devices (the first word of each record).
std::mutex g_inputsLock;
std::vector<uint32_t> g_inputTypes;

// Takes effect with the next device query. A stream that is already running sees the new list only
// when it asks again.
void SetInputTypes(std::vector<uint32_t> types)
{
    std::lock_guard<std::mutex> guard(g_inputsLock);
    g_inputTypes = std::move(types);
}

// Answers in two steps: param1 of 0 asks how many devices there are, any other value asks for
// param2 records. With {1, 5} the first answer is 2. A request for two records then returns 34136
// bytes, with 1 at offset 0 and 5 at offset 17068.
audtest::Bytes DeviceCaps(const audtest::Received &r)
{
    std::lock_guard<std::mutex> guard(g_inputsLock);
    if (r.param1 == 0u) {
        return audtest::U32s({static_cast<uint32_t>(g_inputTypes.size())});
    }
    // The size follows the request, not the list. Asking for more records than there are devices
    // leaves zeroed records at the end, and asking for fewer cuts the list short; the loop's
    // double bound keeps the copy inside both.
    audtest::Bytes records(static_cast<size_t>(r.param2) * kInputRecord, 0);
    for (size_t i = 0; i < g_inputTypes.size() && i < r.param2; ++i) {
        std::memcpy(records.data() + i * kInputRecord, &g_inputTypes[i], 4);
    }
    return records;
}

using Strings = std::vector<std::string>;

// A "%#-13x" field of a printed block.
std::string Column(const std::string &text)
{
    // Pads on the right to 13 characters and leaves longer text whole. "0x4090000" has 9
    // characters and gains 4 spaces; with the separator that makes the 5 spaces seen in the
    // expected blocks.
    return text.size() < 13 ? text + std::string(13 - text.size(), ' ') : text;
}

// Fixture for the audio streams. The scripted controls write each call to Script() as a line of
// text, and the tests compare those lines, in order, with what a start, stop or release should
// cause. The RTP channel is the real one, so its part shows only through its status and the rtp=
// field of the other controls' lines.
class AudioStreamTest : public StreamServerTest {
protected:
    std::vector<std::string> Libraries() const override
    {
        // The plug-in under test comes after the RTP channel and the scripted controls, which
        // supply the links of its chains.
        return {"libvyra_mediacontrol_channels_rtp", "strmtest_controls", "libvyra_mediacontrol_stream_audio"};
    }
    void SetUp() override
    {
        // The services, the query answer and both keys are in place before the base SetUp() runs,
        // so nothing it brings up can meet a service without its answers.
        StartConfigAndAudio();
        audtest::AudioCtrl::AnswerWith(kDeviceCapsMsg, DeviceCaps);
        // No device of type 5 in the list, so by default an encode stream also mixes the video
        // source's audio.
        SetInputTypes({1, 2});
        // Both keys are put to 0 for every test, since several tests count on a stream starting
        // without line inputs.
        ASSERT_EQ(server_test::SetConfig("AUDIO.LINEIN_REMOTEOUT", "0"), 0);
        ASSERT_EQ(server_test::SetConfig("AUDIO.LINEIN_TYPE", "0"), 0);
        StreamServerTest::SetUp();
        // The main microphone "AUTOMIC" and the two video sources' audio inputs.
        std::lock_guard<std::mutex> guard(Script().lock);
        Script().micNames[kMic] = "Main";
        Script().micPorts = {{"AUTOMIC", 0x11}, {"HDMI1", 0x12}, {"HDMI2", 0x13}};
        // Source port 1 goes with "HDMI1" (0x12) and port 2 with "HDMI2" (0x13), which is why the
        // tests expect 0x12 until the source changes.
        Script().currentSource = kStrmTestVideoSourcePort1;
    }
    // Runs the change under the script's lock, because controls may read the script from other
    // threads. The callback must not lock Script().lock again: a std::mutex is not recursive.
    static void SetMic(const std::function<void(StrmTestScript &)> &change)
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        change(Script());
    }
    // Uses EXPECT, since ASSERT macros cannot stand in a function that returns a value. After a
    // failed creation the test goes on with the id it has, which starts as 0.
    static uint32_t NewStream(uint32_t type)
    {
        uint32_t id = 0;
        EXPECT_EQ(VyraMediaCreateStream(type, &id), 0);
        return id;
    }
    // The device id selects the microphone or speaker at the end of the chain: a stream made on
    // 0x10e0001 later shows "mic OnStart 0x10e0001".
    static uint32_t NewStreamOn(uint32_t deviceId, uint32_t type)
    {
        uint32_t id = 0;
        EXPECT_EQ(VyraMediaCreateStreamFromDeviceId(deviceId, type, &id), 0);
        return id;
    }
    // Stream objects are touched inside OnServer() only. The result is read right after the call,
    // so this relies on OnServer() returning once the lambda has finished.
    static std::string Print(uint32_t id)
    {
        std::string text;
        OnServer([&] { text = Stream(id)->PrintStream(); });
        return text;
    }
    // Returns -1 if the stream has no control of this type, which cannot be confused with the
    // statuses the tests expect: 1 created, 2 stopped, 3 running.
    static int ControlStatus(uint32_t id, uint32_t type)
    {
        int status = -1;
        OnServer([&] {
            MediaControl *control = Stream(id)->GetControl(static_cast<int>(type));
            status = control != nullptr ? static_cast<int>(control->ControlStatus()) : -1;
        });
        return status;
    }
    static int RtpStatus(uint32_t id) { return ControlStatus(id, kMediaChannelRtp); }
    // The audio encoder's input changes, in order.
    static std::vector<std::string> Inputs() { return EventsOf("audioenc "); }
    // Keeps the encoder's AddSource and DelSource lines and drops others such as ConnectQueue,
    // OnStart and SetRemotePktLost. The list reaches back to the last Script().Clear(), so clear
    // before the action to be checked.
    static std::vector<std::string> InputChanges()
    {
        std::vector<std::string> out;
        for (const std::string &e : EventsOf("audioenc ")) {
            if (e.find("Source ") != std::string::npos) {
                out.push_back(e);
            }
        }
        return out;
    }
    // Waits until the encoder saw n input changes in all.
    static bool WaitInputChanges(size_t n)
    {
        return vyra::test::WaitFor([n] { return InputChanges().size() >= n; }, 10000);
    }
};

TEST_F(AudioStreamTest, TheLibraryExportsItsEntryPointsAndOffersItsCreators)
{
    // Compared as a whole set, so an extra export in the result fails the test just as a missing
    // one does.
    EXPECT_EQ(ExportsOfLoaded("libvyra_mediacontrol_stream_audio.so", "vyra_mediacontrol_module_query"),
              (std::set<std::string>{"vyra_mediacontrol_module_query", "vyra_mediacontrol_module_load",
                                     "vyra_mediacontrol_module_unload"}));
    for (uint32_t type : {kAudRaw, kAudDec, kAudEnc, kAudPlay, kEncTransfer, kDecTransfer}) {
        EXPECT_NE(MediaStreamGroup::GetGroup(static_cast<int>(type)), nullptr) << Hex(type);
    }
    // One row for each way of creation that a type turns down. The text before the bar in the
    // expected log line names the function that refused, which tells the three ways apart.
    struct Refused {
        uint32_t type;
        int how; // 0 CreateStream(), 1 from source, 2 fork
        const char *line;
    };
    const Refused refused[] = {
        {kAudDec, 1, "CreateStreamFromSource|create from source is not supported!"},
        {kAudRaw, 2, "CreateStream|create fork is not supported!"},
        {kAudEnc, 1, "CreateStreamFromSource|not support."},
        {kAudPlay, 2, "CreateStream|not support."},
        {kEncTransfer, 0, "CreateStream|not support."},
        {kDecTransfer, 1, "CreateStreamFromSource|not support."},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(Hex(r.type));
        server_test::ClearLines();
        // Starts as a non-null marker, so the check for nullptr proves that the creation call
        // returned null and not that the variable was never written. The marker is never
        // dereferenced.
        MediaStream *stream = reinterpret_cast<MediaStream *>(1);
        OnServer([&] {
            stream = r.how == 0   ? IMediaStream::CreateStream(static_cast<int>(r.type))
                     : r.how == 1 ? IMediaStream::CreateStreamFromSource(static_cast<int>(r.type), 0x1010000)
                                  : IMediaStream::CreateStream(static_cast<int>(r.type), 1);
        });
        EXPECT_EQ(stream, nullptr);
        EXPECT_TRUE(HasLine(r.line));
    }
}

TEST_F(AudioStreamTest, ADecodeStreamChainsChannelDecoderAndSpeakerAndTellsThePresentationStreams)
{
    // The listeners must exist before the audio stream starts, or there is nobody to receive its
    // events.
    uint32_t presentation = 0;
    uint32_t dataPresentation = 0;
    OnServer([&] {
        presentation = IMediaStream::CreateStream(static_cast<int>(kPresentationEnc))->StreamId();
        dataPresentation = IMediaStream::CreateStream(static_cast<int>(kPresentationDataEnc))->StreamId();
    });
    const uint32_t id = NewStream(kAudRaw);
    Record(id);
    const Strings created = Script().Events();
    ASSERT_EQ(created.size(), 3u);
    // Queue ids are not known beforehand, so they are cut out of the event text: the first queue
    // created carries RTP, the second RTCP. All later expectations are built from these two
    // strings.
    const std::string rtpQueue = created[0].substr(std::string("audiodec CreateQueue ").size());
    const std::string rtcpQueue = created[1].substr(std::string("audiodec CreateQueue ").size());
    EXPECT_EQ(created[2], "audiodec ConnectQueue " + rtpQueue + " " + Hex(MediaProcessPeer::kPoolQueue) + " " +
                              rtcpQueue + " peer=0x3000000");
    OnServer([&] {
        // The chain is in the direction of the data: channel, decoder, speaker. An encode stream
        // has its channel at the other end.
        std::vector<MediaControl *> chain = Stream(id)->GetController();
        ASSERT_EQ(chain.size(), 3u);
        EXPECT_EQ(chain[0]->MediaType(), static_cast<int>(kMediaChannelRtp));
        EXPECT_EQ(chain[1]->MediaType(), static_cast<int>(kMediaAudioDec));
        EXPECT_EQ(chain[2]->GetDeviceId(), kSpeaker);
        EXPECT_EQ(Stream(id)->OutputControl(), chain[2]);
    });
    EXPECT_EQ(Print(id), "[Audio Decoder Stream]\r\nstreamId: " + Column(Hex(id)) + " streamType: 0x4090000     queDec2Rtp: " +
                             Column(rtpQueue) + " runStatus: CREATE\r\n");

    // The last argument is the number of configurations made so far in this test, this one
    // included. Tests that configure in a loop therefore keep a running count.
    Configure(id, kRecvJson, 1);
    Script().Clear();
    ASSERT_EQ(StartStream(id), 0);
    // The full order matters here. rtp=3 shows that the channel already runs when decoder and
    // speaker start; the queues are opened after both, and the presentation streams hear of it
    // last.
    EXPECT_EQ(Script().Events(),
              (Strings{"audiodec OnStart 0x2010000 rtp=3", "speaker OnStart 0x10f0003 rtp=3",
                       "audiodec ActivateQueue " + rtpQueue + " 1", "audiodec ActivateQueue " + rtcpQueue + " 1",
                       "presentation 0x4030000 event 0 from " + Hex(id),
                       "presentation 0x4050000 event 0 from " + Hex(id)}));
    EXPECT_EQ(VyraMediaGetStreamState(id), static_cast<int>(IMediaStream::RUNNING));

    Script().Clear();
    ASSERT_EQ(VyraMediaStopStream(id), 0);
    // A stop tells the listeners first. The decoder still sees the channel running (rtp=3) and the
    // speaker sees it stopped (rtp=2), so the channel stops between the two.
    EXPECT_EQ(Script().Events(),
              (Strings{"presentation 0x4030000 event 1 from " + Hex(id), "presentation 0x4050000 event 1 from " + Hex(id),
                       "audiodec OnStop 0x2010000 rtp=3", "audiodec ActivateQueue " + rtpQueue + " 0",
                       "audiodec ActivateQueue " + rtcpQueue + " 0", "speaker OnStop 0x10f0003 rtp=2"}));
    // Started again so that the release below meets a stream that was suspended but never stopped.
    ASSERT_EQ(StartStream(id), 0);
    OnServer([&] { Stream(id)->Suspend(); });
    EXPECT_EQ(EventsOf("audiodec OnSuspend"), (Strings{"audiodec OnSuspend 0x2010000"}));

    Script().Clear();
    ASSERT_EQ(VyraMediaFreeStream(id), 0);
    // Released without a stop: the queues go, the base closes the controls.
    const Strings released = Script().Events();
    // Only the first four lines are compared. What follows comes from the base closing the
    // controls, and its order is not fixed by this test.
    ASSERT_GE(released.size(), 4u);
    EXPECT_EQ(Strings(released.begin(), released.begin() + 4),
              (Strings{"presentation 0x4030000 event 1 from " + Hex(id), "presentation 0x4050000 event 1 from " + Hex(id),
                       "audiodec DestoryQueue " + rtpQueue, "audiodec DestoryQueue " + rtcpQueue}));
    EXPECT_TRUE(EventsOf("audiodec OnStop").empty());
    // The failed or repeated steps would show up here as extra lines: the observer must see each
    // change of state once, with DESTORY at the end.
    EXPECT_EQ(recorder_.Events(), (Strings{Hex(id) + " state RUNNING", Hex(id) + " state STOP", Hex(id) + " state RUNNING",
                                           Hex(id) + " state SUSPEND", Hex(id) + " state DESTORY"}));
    OnServer([&] {
        // The test made these two streams itself, so it releases them itself, and only after the
        // audio stream, whose release still sends them event 1.
        Stream(presentation)->Release();
        Stream(dataPresentation)->Release();
    });
}

TEST_F(AudioStreamTest, ADecodeStreamsFailedStartLeavesWhatTheOrderSays)
{
    // Each case stops the start one link further along the chain of channel, decoder and speaker,
    // and then records what state the earlier links are left in.
    struct Case {
        const char *name;
        bool configured;
        const char *failing;
        const char *line;
        int rtpAfter;      // the channel's status after the start (1 created, 2 stopped, 3 running)
        int decoderAfter;  // the decoder's
    };
    // The channel refuses because its stream was never configured; the other two failures are
    // scripted. When the decoder refuses, the channel goes from 3 back to 2 and the decoder stays
    // at 1. When the speaker refuses, channel and decoder both stay at 3.
    const Case cases[] = {
        {"channel refuses", false, "", "Start|rtp start failed!", 1, 1},
        {"decoder refuses: channel stopped", true, "audiodec OnStart", "Start|dec start failed!", 2, 1},
        {"speaker refuses: both left running", true, "speaker OnStart", "Start|speaker start audio failed:0xffffffff!", 3,
         3},
    };
    // Counted only for the cases that configure: the first case sends nothing, so the second one
    // is configuration 1.
    size_t configurations = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t id = NewStream(kAudDec);
        if (c.configured) {
            Configure(id, kRecvJson, ++configurations);
        }
        {
            std::lock_guard<std::mutex> guard(Script().lock);
            Script().failing = {c.failing};
        }
        EXPECT_EQ(StartStream(id), -1);
        EXPECT_TRUE(HasLine(c.line));
        EXPECT_EQ(RtpStatus(id), c.rtpAfter);
        EXPECT_EQ(ControlStatus(id, kMediaAudioDec), c.decoderAfter);
        // The stream's own state does not follow its controls: it stays CREATE even in the case
        // where channel and decoder are running. The queues are not opened either, as that step
        // comes after the speaker's start.
        EXPECT_EQ(VyraMediaGetStreamState(id), static_cast<int>(IMediaStream::CREATE));
        EXPECT_TRUE(EventsOf("audiodec ActivateQueue").empty());
        EXPECT_EQ(VyraMediaFreeStream(id), 0);
        Script().Clear();
    }
}

TEST_F(AudioStreamTest, OnlyAnAudDecStreamOfUserContextZeroPlaysItsChannelLocally)
{
    // Local playing needs both the type and the user context. The second case changes only the
    // context and the third only the type, so each condition is shown to be necessary.
    struct Case {
        uint32_t type;
        const char *json;
        bool plays;
    };
    const Case cases[] = {
        {kAudDec, kRecvUser0Json, true},
        {kAudDec, kRecvJson, false},
        {kAudRaw, kRecvUser0Json, false},
    };
    size_t configurations = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(Hex(c.type) + c.json);
        const uint32_t id = NewStream(c.type);
        Configure(id, c.json, ++configurations);
        Script().Clear();
        ASSERT_EQ(StartStream(id), 0);
        EXPECT_EQ(EventsOf("speaker SwitchSubmixSource"),
                  c.plays ? Strings{"speaker SwitchSubmixSource " + Hex(kStrmTestAudioDecChannel) + " 1"} : Strings{});
        // Stopping never switches the channel off.
        ASSERT_EQ(VyraMediaStopStream(id), 0);
        // The events are not cleared between start and stop, so the one switch from the start is
        // still counted: 1 means that the stop added none.
        EXPECT_EQ(EventsOf("speaker SwitchSubmixSource").size(), c.plays ? 1u : 0u);
        EXPECT_EQ(VyraMediaFreeStream(id), 0);
    }
    // No presentation stream hears of an AUD_DEC stream.
    EXPECT_TRUE(EventsOf("presentation").empty());
}

TEST_F(AudioStreamTest, AnEncodeStreamChainsMicrophoneEncoderAndChannel)
{
    const uint32_t id = NewStream(kAudEnc);
    const Strings created = Script().Events();
    // A single event, unlike the decode stream's three: the encoder only connects to queues that
    // exist already.
    ASSERT_EQ(created.size(), 1u);
    OnServer([&] {
        std::vector<MediaControl *> chain = Stream(id)->GetController();
        ASSERT_EQ(chain.size(), 3u);
        EXPECT_EQ(chain[0]->GetDeviceId(), kMic);
        EXPECT_EQ(chain[1]->MediaType(), static_cast<int>(kMediaAudioEnc));
        EXPECT_EQ(chain[2]->MediaType(), static_cast<int>(kMediaChannelRtp));
        EXPECT_EQ(Stream(id)->SourceControl(), chain[0]);
    });
    // The channel made both queues (its default size: no capability names one).
    const std::string prefix = "audioenc ConnectQueue ";
    ASSERT_EQ(created[0].rfind(prefix, 0), 0u);
    const std::string queues = created[0].substr(prefix.size());
    // The first word after the prefix is the RTP queue. Had the text not begun with the prefix,
    // the cut would be wrong, hence the ASSERT on it above.
    const std::string rtpQueue = queues.substr(0, queues.find(' '));
    EXPECT_NE(rtpQueue, "0");
    // The spaces on both sides make this match a whole field and not part of a longer number.
    EXPECT_NE(queues.find(" " + Hex(MediaProcessPeer::kPoolQueue) + " "), std::string::npos);
    EXPECT_EQ(Print(id), "[Audio Encoder Stream]\r\nstreamId: " + Column(Hex(id)) + " streamType: 0x4070000     queEnc2Rtp: " +
                             Column(rtpQueue) + " runStatus: CREATE\r\n");
    EXPECT_EQ(VyraMediaFreeStream(id), 0);
}

// Which inputs an encode stream mixes at its start, and that its stop removes them again.
TEST_F(AudioStreamTest, AnEncodeStreamsStartAddsTheInputsItsDeviceAndTheKeysSelect)
{
    // One start and stop per case. Device name, device types and keys together select the inputs,
    // and the lists give the exact encoder lines in order: microphone, video source, then the line
    // inputs.
    struct Case {
        const char *name;
        uint32_t type;
        const char *micName;
        std::vector<uint32_t> inputTypes;
        const char *remoteOut;
        const char *lineInType;
        bool noAutoMic;
        Strings added;
        // Stop removes the main microphone and the video source whatever the device.
        Strings removed;
    };
    // Line inputs 0x31 and 0x32 are mixed only with LINEIN_REMOTEOUT at 1, a LINEIN_TYPE other
    // than 1, type kAudEnc and the main microphone. For the projected device the key is 1 as well,
    // yet its own port 0x21 is all that is added. With device types {1, 5}, neither start nor stop
    // touches 0x12.
    const Case cases[] = {
        {"the main microphone and the video source", kAudEnc, "Main", {1, 2}, "0", "0", false,
         {"audioenc AddSource 0x11", "audioenc AddSource 0x12"}, {"audioenc DelSource 0x11", "audioenc DelSource 0x12"}},
        {"a built-in microphone keeps the video source out", kAudEnc, "Main", {1, 5}, "0", "0", false,
         {"audioenc AddSource 0x11"}, {"audioenc DelSource 0x11"}},
        {"no port found is passed on as it is", kAudEnc, "Main", {}, "0", "0", true,
         {"audioenc AddSource 0xffffffff", "audioenc AddSource 0x12"},
         {"audioenc DelSource 0xffffffff", "audioenc DelSource 0x12"}},
        {"line-in to the far end", kAudEnc, "Main", {}, "1", "0", false,
         {"audioenc AddSource 0x11", "audioenc AddSource 0x12", "audioenc AddSource 0x31", "audioenc AddSource 0x32"},
         {"audioenc DelSource 0x11", "audioenc DelSource 0x12", "audioenc DelSource 0x31", "audioenc DelSource 0x32"}},
        {"line-in type 1 stays local", kAudEnc, "Main", {}, "1", "1", false,
         {"audioenc AddSource 0x11", "audioenc AddSource 0x12"}, {"audioenc DelSource 0x11", "audioenc DelSource 0x12"}},
        {"AUD_PLAY never sends line-in", kAudPlay, "Main", {}, "1", "0", false,
         {"audioenc AddSource 0x11", "audioenc AddSource 0x12"}, {"audioenc DelSource 0x11", "audioenc DelSource 0x12"}},
        {"the projected device only", kAudEnc, "Corvalink", {}, "1", "0", false, {"audioenc AddSource 0x21"},
         {"audioenc DelSource 0x11", "audioenc DelSource 0x12", "audioenc DelSource 0x21"}},
    };
    size_t configurations = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetInputTypes(c.inputTypes);
        // The keys are set before the stream exists, so the start itself has to take their values
        // into account; following later changes is the subject of the next test.
        SetKey("AUDIO.LINEIN_REMOTEOUT", c.remoteOut);
        SetKey("AUDIO.LINEIN_TYPE", c.lineInType);
        // The script outlives the loop, so each case writes all it depends on. The line-in ports
        // are present in every case; where no line input is added, the reason is the keys, the
        // type or the device and not a missing port.
        SetMic([&](StrmTestScript &s) {
            s.micNames[kMic] = c.micName;
            s.micPorts["LINE IN"] = 0x31;
            s.micPorts["RCA"] = 0x32;
            if (c.noAutoMic) {
                s.micPorts.erase("AUTOMIC");
            }
            if (std::string(c.micName) == "Corvalink") {
                s.virtualMicPorts[kMic] = 0x21;
            } else {
                s.virtualMicPorts.erase(kMic);
            }
        });
        const uint32_t id = NewStream(c.type);
        Configure(id, kSendJson, ++configurations);
        Script().Clear();
        ASSERT_EQ(StartStream(id), 0);
        const Strings started = Script().Events();
        // The channel (started between the two) is the real one and notes nothing.
        ASSERT_GE(started.size(), 2u);
        EXPECT_EQ(Strings(started.begin(), started.begin() + 2),
                  (Strings{"mic OnStart 0x10e0000 rtp=1", "audioenc OnStart 0x2000000 rtp=3"}));
        EXPECT_EQ(InputChanges(), c.added);
        EXPECT_EQ(VyraMediaGetStreamState(id), static_cast<int>(IMediaStream::RUNNING));
        Script().Clear();
        ASSERT_EQ(VyraMediaStopStream(id), 0);
        EXPECT_EQ(InputChanges(), c.removed);
        EXPECT_EQ(VyraMediaFreeStream(id), 0);
        // Puts back the port that the noAutoMic case erased, since the later cases expect 0x11
        // again.
        SetMic([](StrmTestScript &s) { s.micPorts["AUTOMIC"] = 0x11; });
    }
}

TEST_F(AudioStreamTest, TheLineInputsFollowTheKeysAtAnyTimeAndOnlyOnce)
{
    SetInputTypes({1});
    SetMic([](StrmTestScript &s) {
        s.micPorts["LINE IN"] = 0x31;
        s.micPorts["RCA"] = 0x32;
    });
    const uint32_t id = NewStream(kAudEnc);
    Configure(id, kSendJson, 1);
    ASSERT_EQ(StartStream(id), 0);
    Script().Clear();
    // The steps build on one another: each starts from the key values the earlier ones left.
    struct Step {
        const char *key;
        const char *value;
        Strings changes;
    };
    // Written as remote-out/type, the values go 1/0, 1/2, 1/1, 0/1, 0/0. The inputs are wanted in
    // the first two states only, so they are added once, kept when the type becomes 2, and removed
    // once at 1/1. The last two steps find nothing to remove or add.
    const Step steps[] = {
        {"AUDIO.LINEIN_REMOTEOUT", "1", {"audioenc AddSource 0x31", "audioenc AddSource 0x32"}},
        {"AUDIO.LINEIN_TYPE", "2", {}},
        {"AUDIO.LINEIN_TYPE", "1", {"audioenc DelSource 0x31", "audioenc DelSource 0x32"}},
        {"AUDIO.LINEIN_REMOTEOUT", "0", {}},
        {"AUDIO.LINEIN_TYPE", "0", {}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(std::string(s.key) + "=" + s.value);
        Script().Clear();
        // The result is compared without waiting, so SetKey() must not return before the stream
        // has handled the change.
        SetKey(s.key, s.value);
        EXPECT_EQ(InputChanges(), s.changes);
    }
    // Stopped: the keys still act.
    ASSERT_EQ(VyraMediaStopStream(id), 0);
    Script().Clear();
    SetKey("AUDIO.LINEIN_REMOTEOUT", "1");
    EXPECT_EQ(InputChanges(), (Strings{"audioenc AddSource 0x31", "audioenc AddSource 0x32"}));
    EXPECT_EQ(VyraMediaFreeStream(id), 0);
    // The released stream listens no more.
    Script().Clear();
    // Going from 1 to 0 is a real change of value, so a stream that still listened would be
    // called.
    SetKey("AUDIO.LINEIN_REMOTEOUT", "0");
    EXPECT_TRUE(InputChanges().empty());
}

TEST_F(AudioStreamTest, AVideoSourceChangeMovesTheSourcesInputOnlyWhileRunningWithoutABuiltInMicrophone)
{
    const uint32_t id = NewStream(kAudEnc);
    Configure(id, kSendJson, 1);
    // Calls the source change from a thread of its own, as the media would, and joins it so that
    // the result can be checked at once.
    auto change = [] {
        std::thread media([] { Script().sourceChange(kStrmTestVideoSourcePort1, kStrmTestVideoSourcePort2); });
        media.join();
    };
    // Not running.
    server_test::ClearLines();
    Script().Clear();
    change();
    EXPECT_TRUE(HasLine("OnSourceChange|no need to change main audio stream."));
    EXPECT_TRUE(InputChanges().empty());

    ASSERT_EQ(StartStream(id), 0);
    Script().Clear();
    change();
    // The old input leaves before the new one comes in: 0x12 for port 1, then 0x13 for port 2. The
    // microphone's 0x11 is not touched.
    EXPECT_EQ(InputChanges(), (Strings{"audioenc DelSource 0x12", "audioenc AddSource 0x13"}));

    // A built-in microphone appears: the video source's audio stays out.
    SetInputTypes({5});
    // The device list changed while the stream was running, so the refusal expected below shows
    // that the devices are asked for at each source change and not only at the start.
    server_test::ClearLines();
    Script().Clear();
    change();
    EXPECT_TRUE(HasLine("OnSourceChange|no need to change main audio stream."));
    EXPECT_TRUE(InputChanges().empty());
    EXPECT_EQ(VyraMediaFreeStream(id), 0);
}

TEST_F(AudioStreamTest, TheChannelsFecAndTheEncodersBandwidthReachEncoderAndObservers)
{
    const uint32_t id = NewStream(kAudEnc);
    Configure(id, kSendJson, 1);
    ASSERT_EQ(StartStream(id), 0);
    Record(id);
    // Taken after the start. This is the only stream in the test, so the last binding belongs to
    // its channel, and the notification below needs that number to reach it.
    const uint32_t strmNo = StrmNoOfLastBinding();
    Script().Clear();
    // The first word is the value that must arrive at the encoder unchanged. The second does not
    // appear in the encoder's line.
    const uint32_t fec[2] = {0x3f000000, 7};
    Peer().Notify(MEDIAPROCESS_NOTIFY_FEC_PARAM, strmNo, fec, sizeof fec);
    // The notification comes from the peer and is handled some time later, so the test has to wait
    // for the effect.
    ASSERT_TRUE(vyra::test::WaitFor([] { return !EventsOf("audioenc SetRemotePktLost").empty(); }, 10000));
    EXPECT_EQ(EventsOf("audioenc SetRemotePktLost"), (Strings{"audioenc SetRemotePktLost 0x3f000000"}));

    MediaControl *encoder = nullptr;
    // The pointer is fetched on the server but used from another thread. It stays valid because
    // the stream is freed only at the end of the test.
    OnServer([&] { encoder = Stream(id)->GetControl(static_cast<int>(kMediaAudioEnc)); });
    recorder_.Clear();
    std::thread engine([&] { Script().audioBandwidth(*encoder, 2048); });
    engine.join();
    // No wait is needed: the observers are called before the encoder's bandwidth callback returns,
    // and that thread has been joined.
    EXPECT_EQ(recorder_.Events(), (Strings{Hex(id) + " flowRequest 1 0/2048"}));
    EXPECT_EQ(VyraMediaFreeStream(id), 0);
}

TEST_F(AudioStreamTest, AnEncodeTransferStreamMovesTheMicrophonesInputToTheTransferDevice)
{
    SetMic([](StrmTestScript &s) {
        // A port is found by way of the device's name: 0x10e0001 is named "USB", and "USB" has
        // port 0x41, the input expected after the start.
        s.micNames[0x10e0001] = "USB";
        s.micPorts["USB"] = 0x41;
    });
    const uint32_t id = NewStreamOn(0x10e0001, kEncTransfer);
    const Strings created = Script().Events();
    ASSERT_EQ(created.size(), 3u);
    // The queue id is cut out by the length of the expected prefix. A different prefix still
    // fails, because the next check puts the whole line together again from the expected text.
    const std::string q = created[0].substr(std::string("transfer CreateQueue 125,1 ").size());
    // The queue is made by the transfer device, then each end is connected with the other as its
    // peer: 0x1140000 is the transfer device, 0x2000000 the encoder.
    EXPECT_EQ(created, (Strings{"transfer CreateQueue 125,1 " + q, "audioenc ConnectQueue " + q + " peer=0x1140000",
                                "transfer ConnectQueue " + q + " peer=0x2000000"}));
    EXPECT_EQ(Print(id), "[Audio Encoder Transfer Stream]\r\nstreamId: " + Column(Hex(id)) +
                             " streamType: 0x4270000     runStatus: CREATE\r\n");
    Script().Clear();
    ASSERT_EQ(StartStream(id), 0);
    // The receiving side is ready first: the transfer device and its queue come before the encoder
    // that fills the queue, and the input is added last. rtp=- because this stream has no channel.
    EXPECT_EQ(Script().Events(), (Strings{"mic OnStart 0x10e0001 rtp=-", "transfer OnStart 0x1140000 rtp=-",
                                          "transfer ActivateQueue " + q + " 1", "audioenc OnStart 0x2000000 rtp=-",
                                          "audioenc AddSource 0x41"}));
    Script().Clear();
    ASSERT_EQ(VyraMediaStopStream(id), 0);
    // The stop is not the start in reverse: the encoder stops before the transfer device, so
    // nothing fills the queue when it is closed, and the input is taken out at the very end.
    EXPECT_EQ(Script().Events(), (Strings{"mic OnStop 0x10e0001 rtp=-", "audioenc OnStop 0x2000000 rtp=-", "transfer OnStop 0x1140000 rtp=-",
                                          "transfer ActivateQueue " + q + " 0", "audioenc DelSource 0x41"}));
    EXPECT_EQ(VyraMediaGetStreamState(id), static_cast<int>(IMediaStream::STOP));
    Script().Clear();
    ASSERT_EQ(VyraMediaFreeStream(id), 0);
    const Strings released = Script().Events();
    // The release stops the transfer device again even though the stream was already stopped, and
    // only then destroys the queue.
    ASSERT_GE(released.size(), 2u);
    EXPECT_EQ(Strings(released.begin(), released.begin() + 2),
              (Strings{"transfer OnStop 0x1140000 rtp=-", "transfer DestoryQueue " + q}));
}

TEST_F(AudioStreamTest, ADecodeTransferStreamsQueueIsActiveFromCreationToRelease)
{
    // 0x51 is the port that the decoder is given as its output when the stream starts.
    SetMic([](StrmTestScript &s) { s.speakerPorts[0x10f0001] = 0x51; });
    const uint32_t id = NewStreamOn(0x10f0001, kDecTransfer);
    const Strings created = Script().Events();
    ASSERT_EQ(created.size(), 4u);
    const std::string q = created[0].substr(std::string("transfer CreateQueue 3,10 ").size());
    // Unlike the encode transfer stream, the queue is activated as the last step of creation, so
    // no ActivateQueue line appears in the start or stop below.
    EXPECT_EQ(created, (Strings{"transfer CreateQueue 3,10 " + q, "audiodec ConnectQueue " + q + " peer=0x1140000",
                                "transfer ConnectQueue " + q + " peer=0x2010000", "transfer ActivateQueue " + q + " 1"}));
    Script().Clear();
    ASSERT_EQ(StartStream(id), 0);
    EXPECT_EQ(Script().Events(), (Strings{"speaker OnStart 0x10f0001 rtp=-", "audiodec OnStart 0x2010000 rtp=-",
                                          "audiodec AddSource 0x51", "transfer OnStart 0x1140000 rtp=-"}));
    // The speaker is gone: the stop still ends in STOP.
    SetMic([](StrmTestScript &s) { s.speakerPorts.clear(); });
    Script().Clear();
    server_test::ClearLines();
    ASSERT_EQ(VyraMediaStopStream(id), 0);
    // There is no "audiodec DelSource 0x51" here: without the speaker's port the decoder's output
    // cannot be looked up. The failure is logged, yet the call returns 0 and the state moves on.
    EXPECT_EQ(Script().Events(),
              (Strings{"speaker OnStop 0x10f0001 rtp=-", "transfer OnStop 0x1140000 rtp=-", "audiodec OnStop 0x2010000 rtp=-"}));
    EXPECT_TRUE(HasLine("ConnectDec2Output|get speaker info failed!"));
    EXPECT_TRUE(HasLine("Stop|stop output failed."));
    EXPECT_EQ(VyraMediaGetStreamState(id), static_cast<int>(IMediaStream::STOP));
    EXPECT_EQ(Print(id), "[Audio Decoder Transfer Stream]\r\nstreamId: " + Column(Hex(id)) +
                             " streamType: 0x4280000     runStatus: STOP\r\n");
    Script().Clear();
    ASSERT_EQ(VyraMediaFreeStream(id), 0);
    const Strings released = Script().Events();
    ASSERT_GE(released.size(), 3u);
    // The queue is closed here for the first time, before the transfer device stops and the queue
    // is destroyed.
    EXPECT_EQ(Strings(released.begin(), released.begin() + 3),
              (Strings{"transfer ActivateQueue " + q + " 0", "transfer OnStop 0x1140000 rtp=-", "transfer DestoryQueue " + q}));
}

TEST_F(AudioStreamTest, TheTransferGroupsHoldFiveStreamsAndAFailedCreationLeavesNothing)
{
    SetMic([](StrmTestScript &s) { s.speakerPorts[0x10f0001] = 0x51; });
    std::vector<uint32_t> ids;
    for (int i = 0; i < 5; ++i) {
        // All five share one speaker, so the refusal of the sixth comes from the number of streams
        // and not from the device being taken.
        ids.push_back(NewStreamOn(0x10f0001, kDecTransfer));
    }
    server_test::ClearLines();
    uint32_t sixth = 0;
    EXPECT_NE(VyraMediaCreateStreamFromDeviceId(0x10f0001, kDecTransfer, &sixth), 0);
    for (uint32_t id : ids) {
        EXPECT_EQ(VyraMediaFreeStream(id), 0);
    }
    // The transfer device refuses the queue: the encode transfer stream is not made.
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        Script().failing = {"transfer CreateQueue"};
    }
    server_test::ClearLines();
    uint32_t refused = 0;
    EXPECT_NE(VyraMediaCreateStreamFromDeviceId(0x10e0000, kEncTransfer, &refused), 0);
    // The three lines follow the failure upwards: from connecting the queue, through building the
    // chain, to the creation of the stream.
    EXPECT_TRUE(HasLine("ConnectEnc2Transfer|create transfer queue failed."));
    EXPECT_TRUE(HasLine("CreateController|enc to transfer failed."));
    EXPECT_TRUE(HasLine("CreateStream|stream init err."));
    // Looks in the group itself, since a stream left there half made would not be noticed from the
    // failed return value alone.
    OnServer([] { EXPECT_EQ(IMediaStream::QueryStream(static_cast<int>(kEncTransfer)), nullptr); });
}

// The line-in keys (configuration thread), video source changes (the media's thread) and the
// server's starts and stops at once: every addition of a line input is matched by one removal.
TEST_F(AudioStreamTest, KeyChangesAndSourceChangesDuringStartsAndStopsKeepTheInputsBalanced)
{
    // Without a type 5 device, source changes really move an input while the stream runs, so all
    // three threads work on the encoder's inputs.
    SetInputTypes({1});
    SetMic([](StrmTestScript &s) {
        s.micPorts["LINE IN"] = 0x31;
        s.micPorts["RCA"] = 0x32;
    });
    const uint32_t id = NewStream(kAudEnc);
    Configure(id, kSendJson, 1);
    std::atomic<bool> done{false};
    std::thread keys([&] {
        // Uses the plain SetConfig(), so the changes can overlap with the starts and stops. Even
        // rounds write 1 and odd ones 0, so the thread ends on 0.
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(server_test::SetConfig("AUDIO.LINEIN_REMOTEOUT", i % 2 == 0 ? "1" : "0"), 0);
        }
    });
    std::thread media([&] {
        // Each round goes to port 2 and back to port 1, and the rounds continue until all key
        // changes are written.
        while (!done.load()) {
            Script().sourceChange(kStrmTestVideoSourcePort1, kStrmTestVideoSourcePort2);
            Script().sourceChange(kStrmTestVideoSourcePort2, kStrmTestVideoSourcePort1);
        }
    });
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(StartStream(id), 0);
        ASSERT_EQ(VyraMediaStopStream(id), 0);
    }
    // The keys thread ends by itself and is joined first. The media thread runs until done is set,
    // so setting it later keeps source changes coming for as long as keys change.
    keys.join();
    done.store(true);
    media.join();
    // Settle on a known value: the stopped stream then holds no line input. Notices of the
    // keys thread's changes may still be on their way, so the balance is awaited.
    SetKey("AUDIO.LINEIN_REMOTEOUT", "1");
    SetKey("AUDIO.LINEIN_REMOTEOUT", "0");
    for (const char *port : {"0x31", "0x32"}) {
        // Counts over everything since the stream was made, as the events are never cleared in
        // this test. An input added twice or removed twice at any point would leave the two counts
        // apart.
        auto count = [&](const char *what) {
            return static_cast<long>(EventsOf(std::string("audioenc ") + what + " " + port).size());
        };
        EXPECT_TRUE(vyra::test::WaitFor([&] { return count("AddSource") == count("DelSource"); }, 30000))
            << port << ": " << count("AddSource") << " added, " << count("DelSource") << " removed";
        // Without this, zero additions and zero removals would also pass as balanced. The final
        // change to 1 and back to 0 gives at least one of each.
        EXPECT_GT(count("AddSource"), 0) << port;
    }
    EXPECT_EQ(VyraMediaFreeStream(id), 0);
}

} // namespace
} // namespace strm_test
