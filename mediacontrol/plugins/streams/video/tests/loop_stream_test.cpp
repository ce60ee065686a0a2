// The video plug-in's loop streams in the real media-control server: the local preview loop
// with its own source and codecs, the in-conference loop and the remote loop over the controls
// of a conference's encode and decode streams.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "display_control_interface.h"
#include "media.h"
#include "server_env.h"
#include "stream_server.h"
#include "video_codec_interface.h"
#include "vyra_mediacontrol_client.h"

namespace strm_test {
namespace {

using server_test::HasLine;

// One type number serves two kinds of stream. Created from a source type it is the preview loop
// with its own codecs; created without one, through Create, it is the in-conference loop that
// borrows controls.
constexpr uint32_t kLocalLoop = 0x41e0000;
constexpr uint32_t kRemoteLoop = 0x41f0000;
constexpr uint32_t kEncStreamType = 0x4010000;
constexpr uint32_t kDecStreamType = 0x4020000;

// The fixed codec parameters, as the object model's JSON writes them indented.
const char kDefaults[] = "{\n"
                         "\t\"bitRate\" : 2048,\n"
                         "\t\"codecType\" : 3,\n"
                         "\t\"frameRate\" : 30,\n"
                         "\t\"maxLevel\" : 10,\n"
                         "\t\"payload\" : 0,\n"
                         "\t\"profile\" : 0,\n"
                         "\t\"resolution\" : \n"
                         "\t{\n"
                         "\t\t\"height\" : 1080,\n"
                         "\t\t\"width\" : 1920\n"
                         "\t}\n"
                         "}\n";

// The creating helpers turn a refused creation into id 0, so a test compares with 0 before it uses
// the id. Helpers that touch a stream object do so inside OnServer and copy the outcome into a
// local, which is captured by reference and therefore has to be written before OnServer returns.
class LoopStreamTest : public StreamServerTest {
protected:
    static uint32_t Create(uint32_t type)
    {
        uint32_t id = 0;
        return VyraMediaCreateStream(type, &id) == 0 ? id : 0;
    }
    static uint32_t LocalLoop(uint32_t sourceType = 0x1170000)
    {
        uint32_t id = 0;
        return VyraMediaCreateStreamFromSource(sourceType, kLocalLoop, &id) == 0 ? id : 0;
    }
    static uint32_t EncodeStream(uint32_t deviceId = 0x1170001)
    {
        uint32_t id = 0;
        return VyraMediaCreateStreamFromDeviceId(deviceId, kEncStreamType, &id) == 0 ? id : 0;
    }
    static int SetParameters(uint32_t id, const std::string &text)
    {
        // Starts at -2, which is neither success (0) nor the refusal the tests expect (-1), so a
        // call that did not run cannot pass for either.
        int result = -2;
        OnServer([&] {
            Parameters params(text);
            result = Stream(id)->SetParameters(params);
        });
        return result;
    }
    // Plays the decoder's engine: the control is looked up on the server, but the status is
    // reported from a separate thread. The join makes sure the callback has returned before the
    // caller reads the stream state. The ASSERT needs a void function and leaves just this helper,
    // so the calling test goes on after a failure.
    static void Report(uint32_t streamId, bool decoding)
    {
        MediaControl *decoder = nullptr;
        OnServer([&] { decoder = Stream(streamId)->GetControl(static_cast<int>(kMediaVideoDec)); });
        ASSERT_NE(decoder, nullptr);
        std::thread engine([&] { Script().decoderStatus(*decoder, decoding); });
        engine.join();
    }
    static std::string Print(uint32_t id)
    {
        std::string text;
        OnServer([&] { text = Stream(id)->PrintStream(); });
        return text;
    }
    // Pads to the 13 columns of a left-aligned print field: "0x41e0000" has 9 characters and gets
    // 4 spaces. The value must not be longer than 13, because the unsigned subtraction would wrap;
    // a 32-bit id in hex needs at most 10.
    static std::string Field(std::string value) { return value.append(13 - value.size(), ' '); }
};

TEST_F(LoopStreamTest, ALocalLoopConfiguresBothCodecsBeforeItsQueuesAndLoopsTheEncoderIntoTheDecoder)
{
    const uint32_t id = LocalLoop();
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(HasLine("CreateController|Create controllers success, streamType 0x41e0000, streamId " + Hex(id) + "."));
    Record(id);
    Script().Clear();
    ASSERT_EQ(StartStream(id), 0);
    const std::vector<std::string> events = Script().Events();
    // Two events to configure each codec, two queues created, two connected, source start, codec
    // connection, two codec starts and the loop switch make 13. This is an ASSERT because the
    // fixed indexes below would run past a shorter list.
    ASSERT_EQ(events.size(), 13u);
    EXPECT_EQ(events[0], std::string("FromString ") + kDefaults);
    // rfind with position 0 tests for a prefix, so the parameter text after the call's name is
    // left open.
    EXPECT_EQ(events[1].rfind("encoder SetCodecParam", 0), 0u) << events[1];
    EXPECT_EQ(events[2], std::string("FromString ") + kDefaults);
    EXPECT_EQ(events[3].rfind("decoder SetCodecParam", 0), 0u) << events[3];
    // The queue's name is not known beforehand, so it is cut out of the event and reused in the
    // later expectations. substr drops characters by count alone; the comparisons below prove that
    // the dropped part was the expected prefix.
    const std::string encQueue = events[4].substr(std::string("encoder CreateQueue ").size());
    const std::string decQueue = events[5].substr(std::string("decoder CreateQueue ").size());
    EXPECT_EQ(events[4], "encoder CreateQueue " + encQueue);
    EXPECT_EQ(events[5], "decoder CreateQueue " + decQueue);
    // Each codec gets the other's queue.
    const std::vector<std::string> rest(events.begin() + 6, events.end());
    // The order matters here: both queues are connected before anything starts, and the loop is
    // switched on last, when source, encoder and decoder have started. The peer is the media type
    // of the other codec, 0x2020000 for the encoder and 0x2030000 for the decoder.
    EXPECT_EQ(rest, (std::vector<std::string>{"encoder ConnectQueue " + decQueue + " peer=0x2030000",
                                              "decoder ConnectQueue " + encQueue + " peer=0x2020000",
                                              "source OnStart 0x1170000 rtp=-", "encoder ConnectCodec 0x1170000",
                                              "encoder OnStart 0x2020000 rtp=-", "decoder OnStart 0x2030000 rtp=-",
                                              "encoder SetVideoLoop 22 1"}));
    // A successful start is not yet RUNNING. The stream stays in CREATE until the decoder reports
    // true; a false report leaves the state as it was.
    EXPECT_EQ(VyraMediaGetStreamState(id), static_cast<int>(IMediaStream::CREATE));
    Report(id, false);
    EXPECT_EQ(VyraMediaGetStreamState(id), static_cast<int>(IMediaStream::CREATE));
    Report(id, true);
    EXPECT_EQ(VyraMediaGetStreamState(id), static_cast<int>(IMediaStream::RUNNING));
    EXPECT_EQ(Print(id), "[Video Local Loop Stream]\r\nstreamId: " + Field(Hex(id)) + " streamType: " +
                             Field("0x41e0000") + " runStatus: RUNNING\r\n");

    // The view is set on the display device's control 0 and not submitted.
    Script().Clear();
    // Parameter id 1, requested by this preview, is given back as the first event of the stream's
    // release further down.
    DisplayViewParam view;
    view.surface = 9;
    view.scale = 2;
    view.showVirtualWhenStopped = false;
    int result = -2;
    OnServer([&] { result = Stream(id)->StartPreview(view); });
    EXPECT_EQ(result, 0);
    const std::vector<std::string> shown = Script().Events();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "layout0 RequestParamId 1");
    EXPECT_EQ(shown[1].rfind("layout0 SetParam 1 display=1 placeholder=1 type=0x2030000 ", 0), 0u) << shown[1];
    EXPECT_NE(shown[1].find(" surface=9"), std::string::npos);
    Script().Clear();
    OnServer([&] { result = Stream(id)->StopPreview(); });
    EXPECT_EQ(result, 0);
    ASSERT_EQ(Script().Events().size(), 2u);
    EXPECT_EQ(Script().Events()[1], "layout0 SubmitDisplay");

    // Stopping gives the codecs up: queues destroyed, each codec told it is done.
    Script().Clear();
    ASSERT_EQ(VyraMediaStopStream(id), 0);
    // The codecs stop before the loop is switched off, and the encoder's queue is taken off the
    // source (peer 0x1170000) before it is destroyed. OnDestroy comes last and already at the
    // stop, not at the release.
    EXPECT_EQ(Script().Events(), (std::vector<std::string>{
                                     "encoder OnStop 0x2020000 rtp=-", "decoder OnStop 0x2030000 rtp=-",
                                     "encoder SetVideoLoop 0 0", "encoder DisconnectQueue " + encQueue + " peer=0x1170000",
                                     "encoder DestoryQueue " + encQueue, "decoder DestoryQueue " + decQueue,
                                     "encoder OnDestroy 0x2020000", "decoder OnDestroy 0x2030000"}));
    EXPECT_EQ(VyraMediaGetStreamState(id), static_cast<int>(IMediaStream::STOP));
    Script().Clear();
    ASSERT_EQ(VyraMediaFreeStream(id), 0);
    EXPECT_EQ(Script().Events().front(), "layout0 FreeParamId 1");
    EXPECT_TRUE(HasLine("Release|Stream Release success, streamType 0x41e0000, streamId " + Hex(id) + "."));
}

TEST_F(LoopStreamTest, AtMostTwoLocalLoopsOfBothKindsAndOneRemoteLoop)
{
    // The encode and decode streams are there for the remote loop, which cannot be created without
    // them.
    const uint32_t enc = EncodeStream();
    const uint32_t dec = Create(kDecStreamType);
    const uint32_t first = LocalLoop();
    const uint32_t second = Create(kLocalLoop);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    // One preview loop and one in-conference loop already fill the shared limit of two, so a third
    // is refused whichever way it is created. Each way logs under its own function name.
    EXPECT_EQ(LocalLoop(), 0u);
    EXPECT_EQ(Create(kLocalLoop), 0u);
    EXPECT_TRUE(HasLine("CreateStreamFromSource|the number of stream exceeds the maximum."));
    EXPECT_TRUE(HasLine("CreateStream|the number of stream exceeds the maximum."));
    const uint32_t remote = Create(kRemoteLoop);
    ASSERT_NE(remote, 0u);
    EXPECT_EQ(Create(kRemoteLoop), 0u);
    for (uint32_t id : {remote, second, first, dec, enc}) {
        EXPECT_EQ(VyraMediaFreeStream(id), 0) << Hex(id);
    }
}

TEST_F(LoopStreamTest, TheInConferenceLoopNeedsBothIdsAndBorrowsTheControlsOfTheirStreams)
{
    const uint32_t enc = EncodeStream();
    // A second encode stream proves that the loop follows the given id: without ids it would take
    // the first one, enc.
    const uint32_t otherEnc = EncodeStream(0x1010001);
    const uint32_t dec = Create(kDecStreamType);
    const uint32_t loop = Create(kLocalLoop);
    ASSERT_NE(loop, 0u);
    EXPECT_TRUE(HasLine("CreateController|local loop inconf create, streamType 0x41e0000, streamId " + Hex(loop) + "."));
    struct Case {
        const char *text;
        int result;
        const char *line;
    };
    // Text that does not parse fails with a message of its own. The array does parse but holds
    // neither id, so it ends in the same message as an object with one id missing.
    const Case cases[] = {
        {"{\"encStreamId\": 1}", -1, "SetParameters|param has not streamId!"},
        {"{\"decStreamId\": 1}", -1, "SetParameters|param has not streamId!"},
        {"not json", -1, "SetParameters|GetJsonValue failed, streamId "},
        {"[1, 2]", -1, "SetParameters|param has not streamId!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Several cases expect the same line, so a line left by an earlier case would satisfy a
        // later one.
        server_test::ClearLines();
        EXPECT_EQ(SetParameters(loop, c.text), c.result);
        EXPECT_TRUE(HasLine(c.line));
    }
    // Nothing stored yet: the print shows no streams.
    EXPECT_NE(Print(loop).find("encStream:0xffffffff, decStream:0xffffffff.\r\n"), std::string::npos);
    // The ids go in as decimal numbers, while log and print show them in hex.
    const std::string text = "{\"encStreamId\": " + std::to_string(otherEnc) + ", \"decStreamId\": " +
                             std::to_string(dec) + "}";
    EXPECT_EQ(SetParameters(loop, text), 0);
    EXPECT_TRUE(HasLine("SetParameters|set encStreamId " + Hex(otherEnc) + ", decStreamId " + Hex(dec) + "."));

    Record(loop);
    Script().Clear();
    ASSERT_EQ(StartStream(loop), 0);
    // One event against the preview loop's 13: the borrowed codecs are configured, queued and
    // started by their own streams, so the loop does no more than throw the encoder's switch.
    EXPECT_EQ(Script().Events(), (std::vector<std::string>{"encoder SetVideoLoop 22 1"}));
    MediaControl *borrowedEnc = nullptr;
    MediaControl *borrowedDec = nullptr;
    OnServer([&] {
        borrowedEnc = Stream(otherEnc)->GetControl(static_cast<int>(kMediaVideoEnc));
        borrowedDec = Stream(dec)->GetControl(static_cast<int>(kMediaVideoDec));
        // Comparing pointers shows that the loop holds the very controls of the two streams,
        // encoder first, and no copies.
        EXPECT_EQ(Stream(loop)->GetController(), (std::vector<MediaControl *>{borrowedEnc, borrowedDec}));
    });
    EXPECT_EQ(Print(loop), "[Video Inconf Local Loop Stream]\r\nstreamId: " + Field(Hex(loop)) + " streamType: " +
                               Field("0x41e0000") + " runStatus: CREATE encStream:" + Hex(otherEnc) +
                               ", decStream:" + Hex(dec) + ".\r\n");
    // The borrowed decoder's first picture runs the loop (and the decode stream's own wait).
    Report(dec, true);
    EXPECT_EQ(VyraMediaGetStreamState(loop), static_cast<int>(IMediaStream::RUNNING));
    EXPECT_TRUE(HasLine("RecvDecoderStatus|notify local loop running in conf!"));
    Script().Clear();
    ASSERT_EQ(VyraMediaStopStream(loop), 0);
    EXPECT_EQ(Script().Events(), (std::vector<std::string>{"encoder SetVideoLoop 0 0"}));

    // Released, the loop leaves the borrowed controls with their streams, open.
    Script().Clear();
    ASSERT_EQ(VyraMediaFreeStream(loop), 0);
    // The message after << is evaluated only when the check fails, that is when there is an event,
    // so front() is not called on an empty list.
    EXPECT_TRUE(Script().Events().empty()) << Script().Events().front();
    OnServer([&] {
        EXPECT_EQ(Stream(otherEnc)->GetControl(static_cast<int>(kMediaVideoEnc)), borrowedEnc);
        EXPECT_EQ(Stream(dec)->GetControl(static_cast<int>(kMediaVideoDec)), borrowedDec);
        // One stream is left on the encoder, its own; the loop has taken itself off.
        EXPECT_EQ(borrowedEnc->GetOrignalStream().size(), 1u);
    });
    for (uint32_t id : {dec, otherEnc, enc}) {
        EXPECT_EQ(VyraMediaFreeStream(id), 0) << Hex(id);
    }
}

TEST_F(LoopStreamTest, WithoutIdsTheInConferenceLoopTakesTheFirstStreamsAndOutlivesThem)
{
    const uint32_t loop = Create(kLocalLoop);
    // The in-conference loop can be created with no streams around, because it looks for them at
    // the start. The failed start leaves it usable: the same loop starts below once both streams
    // exist.
    ASSERT_EQ(StartStream(loop), -1);
    EXPECT_TRUE(HasLine("LinkControllers|get stream failed."));
    EXPECT_TRUE(HasLine("Start|LinkControllers failed!"));
    const uint32_t enc = EncodeStream();
    const uint32_t dec = Create(kDecStreamType);
    ASSERT_EQ(StartStream(loop), 0);
    EXPECT_NE(Print(loop).find("encStream:" + Hex(enc) + ", decStream:" + Hex(dec) + "."), std::string::npos);
    // The decode stream goes first: its decoder stays open for the loop until the loop goes.
    Script().Clear();
    ASSERT_EQ(VyraMediaFreeStream(dec), 0);
    EXPECT_TRUE(EventsOf("decoder OnDestroy").empty());
    ASSERT_EQ(VyraMediaFreeStream(loop), 0);
    // The script was not cleared between the two releases, so a count of one means the decoder was
    // destroyed once, by the loop as its last user.
    EXPECT_EQ(EventsOf("decoder OnDestroy").size(), 1u);
    EXPECT_EQ(VyraMediaFreeStream(enc), 0);
}

TEST_F(LoopStreamTest, TheRemoteLoopNeedsBothStreamsAndLoopsFromTheDecodersSide)
{
    const uint32_t enc = EncodeStream();
    // Unlike the in-conference loop, the remote loop looks for its streams at creation; an encode
    // stream alone is not enough. The empty list below shows that the failed attempt leaves no
    // stream behind.
    EXPECT_EQ(Create(kRemoteLoop), 0u);
    EXPECT_TRUE(HasLine("CreateController|get stream failed."));
    EXPECT_TRUE(HasLine("CreateStream|CreateController falied."));
    EXPECT_TRUE(IMediaStream::GetStream(static_cast<int>(kRemoteLoop)).empty());
    const uint32_t dec = Create(kDecStreamType);
    const uint32_t remote = Create(kRemoteLoop);
    ASSERT_NE(remote, 0u);
    Script().Clear();
    ASSERT_EQ(StartStream(remote), 0);
    EXPECT_EQ(Script().Events(), (std::vector<std::string>{"decoder SetVideoLoop 11 1"}));
    // The remote loop is RUNNING as soon as it starts, with no decoder report.
    EXPECT_EQ(VyraMediaGetStreamState(remote), static_cast<int>(IMediaStream::RUNNING));
    EXPECT_EQ(Print(remote), "[Video Inconf Remote Loop Stream]\r\nstreamId: " + Field(Hex(remote)) +
                                 " streamType: " + Field("0x41f0000") + " runStatus: RUNNING\r\n");
    Script().Clear();
    ASSERT_EQ(VyraMediaStopStream(remote), 0);
    EXPECT_EQ(Script().Events(), (std::vector<std::string>{"decoder SetVideoLoop 0 0"}));
    ASSERT_EQ(VyraMediaFreeStream(remote), 0);
    // The one event is still the switch-off from the stop, as the script was not cleared since;
    // the release adds none.
    EXPECT_TRUE(Script().Events().size() == 1u);
    for (uint32_t id : {dec, enc}) {
        EXPECT_EQ(VyraMediaFreeStream(id), 0) << Hex(id);
    }
}

} // namespace
} // namespace strm_test
