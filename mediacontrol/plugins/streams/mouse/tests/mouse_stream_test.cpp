// The mouse stream plug-in in the real media-control server, beside the video stream plug-in
// whose decode streams the mouse decoders draw over: load order, the encode stream and its
// command, the decode streams forked from a video decode stream, the data decode stream
// without a T.120 channel and the display stream that shares a decoder.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <set>
#include <string>
#include <vector>

#include "media.h"
#include "media_module.h"
#include "mouse_codec_interface.h"
#include "rtp_channel_interface.h"
#include "server_env.h"
#include "stream_server.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_mediaprocess_protocol.h"

namespace strm_test {
namespace {

using server_test::HasLine;

constexpr uint32_t kMouseEnc = 0x40b0000;
constexpr uint32_t kMouseDec = 0x40d0000;
constexpr uint32_t kMouseDataDec = 0x40e0000;
constexpr uint32_t kMouseDisplay = 0x40f0000;
constexpr uint32_t kVideoDecStream = 0x4020000;

class MouseRecorder : public StreamNotify {
public:
    void CaptureArea(IMediaStream &stream, StreamRect area) override
    {
        std::lock_guard<std::mutex> guard(lock);
        areas.push_back(Hex(stream.StreamId()) + " " + std::to_string(area.x) + "," + std::to_string(area.y) + "," +
                        std::to_string(area.width) + "," + std::to_string(area.height));
    }
    std::mutex lock;
    std::vector<std::string> areas;
};

class MouseStreamTest : public StreamServerTest {
protected:
    std::vector<std::string> Libraries() const override
    {
        return {"libvyra_mediacontrol_channels_rtp", "strmtest_controls", "libvyra_mediacontrol_stream_video",
                "libvyra_mediacontrol_stream_mouse"};
    }
    static uint32_t Fork(uint32_t previous, uint32_t type)
    {
        uint32_t id = 0;
        return VyraMediaCreateForkStreamFromStreamId(previous, type, &id) == 0 ? id : 0;
    }
    static uint32_t ForkType(uint32_t sourceType, uint32_t type)
    {
        uint32_t id = 0;
        return VyraMediaCreateForkStream(sourceType, type, &id) == 0 ? id : 0;
    }
    static uint32_t Create(uint32_t type)
    {
        uint32_t id = 0;
        return VyraMediaCreateStream(type, &id) == 0 ? id : 0;
    }
    static int SetParameters(uint32_t id, const std::string &text)
    {
        int result = -2;
        OnServer([&] {
            Parameters params(text);
            result = Stream(id)->SetParameters(params);
        });
        return result;
    }
    static std::string Print(uint32_t id)
    {
        std::string text;
        OnServer([&] { text = Stream(id)->PrintStream(); });
        return text;
    }
    static std::string Field(std::string value) { return value.append(13 - value.size(), ' '); }
    // A video decode stream and a mouse decode stream forked from it.
    void DecodePair(uint32_t &video, uint32_t &mouse)
    {
        video = Create(kVideoDecStream);
        mouse = Fork(video, kMouseDec);
        ASSERT_NE(mouse, 0u);
    }
};

TEST_F(MouseStreamTest, TheQueryLeavesOutTheDataDecodeTypeThatLoadingRegisters)
{
    void *handle = dlopen("libvyra_mediacontrol_stream_mouse.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto query = reinterpret_cast<MediaModuleQuery>(dlsym(handle, "vyra_mediacontrol_module_query"));
    ASSERT_NE(query, nullptr);
    std::vector<uint32_t> types;
    query("media_core_api_1_0", &types);
    dlclose(handle);
    EXPECT_EQ(types, (std::vector<uint32_t>{kMouseEnc, kMouseDec, kMouseDisplay}));
    auto *loader = static_cast<ModuleManager *>(Media::GetRegisterMedia(static_cast<int>(kModuleManagerType)));
    bool found = false;
    for (const std::vector<uint32_t> &loaded : loader->ModuleTypes()) {
        found = found || loaded == std::vector<uint32_t>{kMouseDec, kMouseDataDec, kMouseEnc, kMouseDisplay};
    }
    EXPECT_TRUE(found);
    EXPECT_NE(MediaStreamGroup::GetGroup(static_cast<int>(kMouseDataDec)), nullptr);
    EXPECT_EQ(ExportsOfLoaded("libvyra_mediacontrol_stream_mouse.so", "vyra_mediacontrol_module_load"),
              (std::set<std::string>{"vyra_mediacontrol_module_query", "vyra_mediacontrol_module_load",
                                     "vyra_mediacontrol_module_unload"}));
}

TEST_F(MouseStreamTest, TheEncodeStreamSendsOverAnAuxiliaryChannelAndTakesOnlyItsCommand)
{
    const uint32_t id = Create(kMouseEnc);
    ASSERT_NE(id, 0u);
    const std::vector<std::string> created = Script().Events();
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].rfind("mouseenc ConnectQueue 0x", 0), 0u) << created[0];
    EXPECT_NE(created[0].find(" " + Hex(MediaProcessPeer::kPoolQueue) + " peer=0x3000000"), std::string::npos);
    const std::string queue = created[0].substr(22, created[0].find(' ', 22) - 22);
    OnServer([&] {
        auto *rtp = static_cast<RtpInterface *>(Stream(id)->GetControl(static_cast<int>(kMediaChannelRtp))->Interfaces());
        std::unique_ptr<RtpParametersImpl> p = rtp->CreateRtpParam();
        EXPECT_EQ(rtp->GetRtpParam(*p), 0);
        EXPECT_EQ(p->direction, 1);
        EXPECT_EQ(p->type, 2) << "the auxiliary channel";
    });
    EXPECT_EQ(Print(id), "[Mouse Encoder Stream]\r\nstreamId: " + Field(Hex(id)) + " streamType: " +
                             Field("0x40b0000") + " queEnc2Trans: " + Field(queue) + " runStatus: CREATE\r\n");

    struct Case {
        const char *text;
        int result;
        const char *shown; // "" when nothing is shown
        const char *line;
    };
    const Case cases[] = {
        {R"({"cmd": "showEncMouse", "enable": true})", 0, "mouseenc ShowMouse 1", "ShowEncMouse|Call ShowEncMouse."},
        {R"({"cmd": "showEncMouse", "enable": false})", 0, "mouseenc ShowMouse 0", "ShowEncMouse|Call ShowEncMouse."},
        {R"({"cmd": "showEncMouse"})", 0, "", "ShowEncMouse|Call ShowEncMouse."},
        {R"({"cmd": "hideEncMouse", "enable": true})", -1, "", "SetParameters|Input paramJson is error!"},
        {R"({"enable": true})", -1, "", "SetParameters|Input paramJson is error!"},
        {"{oops", -1, "", "SetParameters|GetJsonValue failed, streamId "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Script().Clear();
        server_test::ClearLines();
        EXPECT_EQ(SetParameters(id, c.text), c.result);
        EXPECT_EQ(Script().Events(), c.shown[0] == '\0' ? std::vector<std::string>{} : std::vector<std::string>{c.shown});
        EXPECT_TRUE(HasLine(c.line));
    }

    // The codec starts first; an unconfigured channel fails and the stream stops again.
    Script().Clear();
    EXPECT_EQ(StartStream(id), -1);
    EXPECT_TRUE(HasLine("Start|trans start failed, streamId " + Hex(id) + "."));
    EXPECT_EQ(Script().Events(), (std::vector<std::string>{"mouseenc OnStart 0x2050000 rtp=1",
                                                           "mouseenc OnStop 0x2050000 rtp=1",
                                                           "mouseenc ActivateQueue " + queue + " 0"}));
    Configure(id, R"({"userContextId": 1, "type": 2, "direction": 1, "payload": 100})", 1);
    Script().Clear();
    ASSERT_EQ(StartStream(id), 0);
    EXPECT_EQ(Script().Events(), (std::vector<std::string>{"mouseenc OnStart 0x2050000 rtp=1",
                                                           "mouseenc ActivateQueue " + queue + " 1"}));
    // The channel enables its stream without waiting for the answer.
    EXPECT_TRUE(Peer().WaitCount(MEDIAPROCESS_MSG_ENABLE_STRM, 1));
    EXPECT_EQ(Peer().Count(MEDIAPROCESS_MSG_ENABLE_STRM), 1u);
    EXPECT_EQ(VyraMediaGetStreamState(id), static_cast<int>(IMediaStream::RUNNING));

    const uint32_t second = Create(kMouseEnc);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(Create(kMouseEnc), 0u);
    EXPECT_TRUE(HasLine("CreateStream|The number of streams exceeds the maximum."));
    EXPECT_EQ(VyraMediaFreeStream(second), 0);
    EXPECT_EQ(VyraMediaFreeStream(id), 0);
}

TEST_F(MouseStreamTest, ADecodeStreamDrawsOverThePreviousStreamsVideoDecoder)
{
    const uint32_t video = Create(kVideoDecStream);
    const uint32_t encoder = Create(kMouseEnc);
    struct Refusal {
        uint32_t previous;
        const char *line;
    };
    const Refusal refusals[] = {
        {0x940d0009u, "ForkStreamFromStreamId|Query previous stream failed."},
        {encoder, "ForkStreamFromStreamId|Get previous stream's controller failed."},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.line);
        Script().Clear();
        server_test::ClearLines();
        EXPECT_EQ(Fork(r.previous, kMouseDec), 0u);
        EXPECT_TRUE(HasLine(r.line));
        // The local pointer was stopped before anything was looked at.
        EXPECT_EQ(Script().Events(), (std::vector<std::string>{"mousedec StopLocalMouse"}));
    }
    // A decoder that cannot draw over the video: nothing stays behind.
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        Script().failing = {"mousedec ConnectCodec"};
    }
    server_test::ClearLines();
    EXPECT_EQ(Fork(video, kMouseDec), 0u);
    EXPECT_TRUE(HasLine("ForkStreamFromStreamId|Connect mouse to previous stream failed."));
    EXPECT_FALSE(HasLine("Connect rtp to decoder failed."));
    EXPECT_TRUE(IMediaStream::GetStream(static_cast<int>(kMouseDec)).empty());
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        Script().failing.clear();
    }

    Script().Clear();
    const uint32_t mouse = ForkType(kVideoDecStream, kMouseDec);
    ASSERT_NE(mouse, 0u);
    const std::vector<std::string> events = Script().Events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0], "mousedec StopLocalMouse");
    const std::string queue = events[1].substr(std::string("mousedec CreateQueue ").size());
    EXPECT_EQ(events[2], "mousedec ConnectQueue " + queue + " " + Hex(MediaProcessPeer::kPoolQueue) + " peer=0x3000000");
    EXPECT_EQ(events[3], "mousedec ConnectCodec 0x2030000");
    EXPECT_EQ(Print(mouse), "[Mouse Decoder Stream]\r\nstreamId: " + Field(Hex(mouse)) + " streamType: " +
                                Field("0x40d0000") + " queDec2Rtp: " + Field(queue) + " runStatus: CREATE\r\n");
    EXPECT_EQ(Create(kMouseDec), 0u);
    EXPECT_TRUE(HasLine("CreateStream|Use another CreateStream instead."));

    // A changed capture region is told to the observers; the same region again is not.
    MouseRecorder recorder;
    OnServer([&] { recorder.Listen(*Stream(mouse)); });
    EXPECT_EQ(SetParameters(mouse, R"({"x": 1, "y": 2, "width": 30, "height": 40})"), 0);
    EXPECT_EQ(SetParameters(mouse, R"({"x": 1, "y": 2, "width": 30, "height": 40})"), 0);
    EXPECT_EQ(SetParameters(mouse, "nope"), -1);
    EXPECT_TRUE(HasLine("SetParameters|InitMembers failed, streamId " + Hex(mouse) + "."));
    {
        std::lock_guard<std::mutex> guard(recorder.lock);
        EXPECT_EQ(recorder.areas, (std::vector<std::string>{Hex(mouse) + " 1,2,30,40"}));
    }
    OnServer([&] { recorder.Quit(*Stream(mouse)); });

    // Received over a configured channel, the decoder starts before the channel.
    Configure(mouse, R"({"userContextId": 1, "type": 1, "direction": 2, "payload": 100})", 1);
    Script().Clear();
    ASSERT_EQ(StartStream(mouse), 0);
    EXPECT_EQ(Script().Events(), (std::vector<std::string>{"mousedec OnStart 0x2040000 rtp=1",
                                                           "mousedec ActivateQueue " + queue + " 1"}));
    EXPECT_EQ(VyraMediaFreeStream(mouse), 0);
    EXPECT_EQ(VyraMediaFreeStream(encoder), 0);
    EXPECT_EQ(VyraMediaFreeStream(video), 0);
}

TEST_F(MouseStreamTest, TheDecodeGroupHoldsTenStreams)
{
    const uint32_t video = Create(kVideoDecStream);
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < 10; ++i) {
        ids.push_back(Fork(video, kMouseDec));
        EXPECT_EQ(ids.back() & 0x0FFFFFFFu, kMouseDec | i);
    }
    server_test::ClearLines();
    EXPECT_EQ(Fork(video, kMouseDec), 0u);
    EXPECT_TRUE(HasLine("ForkStreamFromStreamId|the number of stream exceeds the maximum."));
    for (uint32_t id : ids) {
        EXPECT_EQ(VyraMediaFreeStream(id), 0);
    }
    EXPECT_EQ(VyraMediaFreeStream(video), 0);
}

TEST_F(MouseStreamTest, TheDataDecodeStreamCannotBeMadeWithoutTheT120Channel)
{
    const uint32_t video = Create(kVideoDecStream);
    EXPECT_EQ(Fork(video, kMouseDataDec), 0u);
    EXPECT_TRUE(HasLine("CreateController|T120 channel create failed, streamType 68026368, streamId 0x"));
    EXPECT_TRUE(HasLine("ForkStreamFromStreamId|Mouse dec stream create controllers failed."));
    EXPECT_TRUE(IMediaStream::GetStream(static_cast<int>(kMouseDataDec)).empty());
    size_t open = 0;
    OnServer([&] { open = Media::GetRegisterMedia(static_cast<int>(kMediaMouseDec))->GetController().size(); });
    EXPECT_EQ(open, 0u);
    EXPECT_EQ(VyraMediaFreeStream(video), 0);
}

TEST_F(MouseStreamTest, ADisplayStreamSharesTheDecoderAndReplacesItsPredecessor)
{
    uint32_t video = 0;
    uint32_t mouse = 0;
    DecodePair(video, mouse);
    // The output of a video decode stream is no mouse decoder.
    EXPECT_EQ(ForkType(kVideoDecStream, kMouseDisplay), 0u);
    EXPECT_TRUE(HasLine("CreateController|0x2030000 is not MEDIA_MOUSE_DEC!"));
    EXPECT_TRUE(HasLine("CreateStream|create controller from sourcetype failed."));

    Script().Clear();
    const uint32_t display = ForkType(kMouseDec, kMouseDisplay);
    ASSERT_NE(display, 0u);
    const std::vector<std::string> created = Script().Events();
    ASSERT_EQ(created.size(), 3u);
    const std::string queue = created[0].substr(std::string("mousedec CreateQueue ").size());
    EXPECT_EQ(created[1], "mousedec ConnectQueue " + queue + " peer=0x1140000");
    EXPECT_EQ(created[2], "transfer ConnectQueue " + queue + " peer=0x2040000");
    MediaControl *shared = nullptr;
    OnServer([&] {
        shared = Stream(mouse)->GetControl(static_cast<int>(kMediaMouseDec));
        EXPECT_EQ(Stream(display)->GetInput(), shared);
    });
    EXPECT_EQ(Print(display), "[Mouse Transfer Stream]\r\nstreamId: " + Field(Hex(display)) + " streamType: " +
                                  Field("0x40f0000") + " decQueueId: " + Field(queue) + " runStatus: CREATE\r\n");

    Script().Clear();
    ASSERT_EQ(StartStream(display), 0);
    EXPECT_EQ(Script().Events(), (std::vector<std::string>{"transfer OnStart 0x1140000 rtp=-",
                                                           "mousedec ActivateQueue " + queue + " 1"}));
    // The server does not start a running stream again; the stream itself also refuses to.
    Script().Clear();
    OnServer([&] { EXPECT_EQ(Stream(display)->Start(), 0); });
    EXPECT_TRUE(HasLine("Start|stream is running, streamId:" + Hex(display)));
    EXPECT_TRUE(Script().Events().empty());

    // With the decode stream running, stopping the display restarts the shared decoder.
    Configure(mouse, R"({"userContextId": 1, "type": 1, "direction": 2, "payload": 100})", 1);
    ASSERT_EQ(StartStream(mouse), 0);
    Script().Clear();
    server_test::ClearLines();
    ASSERT_EQ(VyraMediaStopStream(display), 0);
    EXPECT_TRUE(HasLine("Stop|isNeedRestart true"));
    EXPECT_EQ(Script().Events(), (std::vector<std::string>{"mousedec OnStop 0x2040000 rtp=-",
                                                           "mousedec ActivateQueue " + queue + " 0",
                                                           "mousedec OnStart 0x2040000 rtp=-",
                                                           "transfer OnStop 0x1140000 rtp=-"}));
    EXPECT_EQ(VyraMediaGetStreamState(mouse), static_cast<int>(IMediaStream::RUNNING));

    // A second display stream replaces the first.
    server_test::ClearLines();
    const uint32_t next = ForkType(kMouseDec, kMouseDisplay);
    ASSERT_NE(next, 0u);
    EXPECT_TRUE(HasLine("CreateStream|previous stream " + Hex(display) + " exists"));
    EXPECT_EQ(Stream(display), nullptr);
    EXPECT_EQ(IMediaStream::GetStream(static_cast<int>(kMouseDisplay)).size(), 1u);

    // Releasing the decode stream releases the display stream first.
    server_test::ClearLines();
    ASSERT_EQ(VyraMediaFreeStream(mouse), 0);
    EXPECT_TRUE(HasLine("Release|Release mouse report " + Hex(next) + "."));
    EXPECT_TRUE(IMediaStream::GetStream(static_cast<int>(kMouseDisplay)).empty());
    size_t open = 0;
    OnServer([&] { open = Media::GetRegisterMedia(static_cast<int>(kMediaMouseDec))->GetController().size(); });
    EXPECT_EQ(open, 0u);
    EXPECT_EQ(VyraMediaFreeStream(video), 0);
}

} // namespace
} // namespace strm_test
