// The screen-input device of the screen plug-in, loaded by the real module manager beside the
// cast-in device over three screens of the stand-in video service: the screen choice, the
// switch of running shares with their encoders, its events, texts and filter windows, and the
// main road of a share from the source to the channel's queue.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "media_device.h"
#include "media_device_notify.h"
#include "screen_in_interface.h"
#include "video_capture_interface.h"
#include "video_capture_notify.h"

namespace codec_test {
namespace {

using devices_test::EngineCalls;

// media_ and screenIn_ are two views of the same device: the first makes controls and takes
// observers, the second takes the calls about screens. The fixture only borrows both and never
// frees them.
class ScreenInTest : public CodecTest {
protected:
    void SetUp() override
    {
        // The base fixture has to run first, as the device is looked up right after it. A failed
        // ASSERT in SetUp makes GoogleTest skip the test body, so the tests use both pointers
        // without checking them.
        CodecTest::SetUp();
        media_ = IMedia::GetMedia(static_cast<int>(kDeviceScreenIn));
        ASSERT_NE(media_, nullptr);
        screenIn_ = static_cast<IScreenInManager *>(media_->Interfaces());
        ASSERT_NE(screenIn_, nullptr);
    }
    // Every request so far reached the stand-in, then a fresh record.
    void Forget()
    {
        // The fence comes before the reset: a request still on its way would otherwise land in the
        // fresh record and be counted for the next step. The engine script is set up again after
        // the reset.
        devices_test::Fence();
        Vctl::Reset();
        ScriptCodecEngine();
    }
    // The capture control that the source holds at this moment. A switch replaces it, so tests ask
    // again after UpdateSource instead of keeping the pointer.
    static MediaControl *Capture(MediaControl &source)
    {
        return static_cast<IScreenInSource *>(source.Interfaces())->GetSource();
    }
    // Goes from the source to its capture and from there to the screen number. Nothing is checked
    // for null on the way, so the source must hold a capture.
    static uint32_t CaptureId(MediaControl &source)
    {
        return static_cast<IVideoCapture *>(Capture(source)->Interfaces())->GetCaptureId();
    }
    Media *media_ = nullptr;
    IScreenInManager *screenIn_ = nullptr;
};

TEST_F(ScreenInTest, TheScreenComesFromThePortTheKeyOrTheFirstScreen)
{
    EXPECT_EQ(screenIn_->GetFirstVideoPort(), 0);
    // The screen number sits in the second-lowest byte of the device id: 0x1870000 + (2 << 8) =
    // 0x1870200. Screen 3 has no port among the three screens, so it yields 0xFFFFFFFF.
    EXPECT_EQ(screenIn_->GetScreenInDeviceId(2), 0x1870200u);
    EXPECT_EQ(screenIn_->GetScreenInDeviceId(3), 0xFFFFFFFFu);
    struct Case {
        unsigned id;
        uint32_t screen;
        const char *log;
    };
    // Ids 0 and 2 are taken as plain screen numbers and 0x1870100 as the port id of screen 1.
    // 0x1170000 and 0x1170005 match neither a port nor a screen number, so both end at the first
    // screen.
    const Case cases[] = {
        {0x1170000, 0, "get default m_screenId[0]"},
        {0, 0, "get m_screenId[0] by id[0]"},
        {0x1870100, 1, "get m_screenId[0x1] by portId[0x1]"},
        {2, 2, "get m_screenId[0x2] by id[0x2]"},
        {0x1170005, 0, "get default m_screenId[0]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        Forget();
        MediaControl *source = media_->CreateControl(c.id);
        ASSERT_NE(source, nullptr);
        EXPECT_TRUE(media_test::Log().Contains(c.log));
        EXPECT_EQ(CaptureId(*source), c.screen);
        // The source's own create runs the capture's again: the engine answers the same input.
        EXPECT_EQ(source->OnCreate(), 0);
        EXPECT_EQ(CaptureId(*source), c.screen);
        EXPECT_EQ(source->ControlStatus(), IMediaControl::CONTROL_CREATED);
        source->OnDestroy();
        media_->DestoryControl(*source);
        const std::string port = std::to_string(c.screen);
        // Two opens, one from CreateControl and one from the explicit OnCreate, are matched by a
        // single close. For id 2 the record is open 2, open 2, close 2.
        EXPECT_EQ(EngineCalls(), (std::vector<std::string>{"open " + port, "open " + port, "close " + port}));
    }
}

// One stream is taken through all the steps, and each step starts from the screen and state the
// one before left: 0, 0, 1, 2, 0, 1, and then 2 without an encoder. Moving or dropping a step
// changes the calls expected of the later ones.
TEST_F(ScreenInTest, SwitchingMovesEverySourceAndTheEncodersOfRunningStreams)
{
    MediaStream *stream = IMediaStream::CreateStream(static_cast<int>(kStreamVideoEnc));
    ASSERT_NE(stream, nullptr);
    MediaControl *source = stream->CreateControl(static_cast<int>(kDeviceScreenIn), kDeviceScreenIn);
    ASSERT_NE(source, nullptr);
    MediaControl *encoder = stream->CreateControl(static_cast<int>(kMediaVideoEnc), 0u);
    ASSERT_NE(encoder, nullptr);
    auto *codec = static_cast<VideoCodecInterface *>(encoder->Interfaces());

    // prepare is a plain function pointer, so its lambdas can't capture and get the stream, source
    // and codec as arguments. A null prepare leaves the state as it is. captureState is the state
    // expected of the new capture after the switch.
    struct Step {
        const char *name;
        void (*prepare)(MediaStream &, MediaControl &source, VideoCodecInterface &codec);
        uint32_t screen;
        std::vector<std::string> calls;
        IMediaControl::ControlState captureState;
    };
    // The calls pin the order inside a switch: the new input is opened, and started where needed,
    // before the old one is stopped and closed. The encoder moves last: "modify 2 96" puts encoder
    // 96 on input 2.
    const Step steps[] = {
        {"same screen", nullptr, 0, {}, IMediaControl::CONTROL_CREATED},
        // A stream that is only created: no encoder call.
        {"created stream", nullptr, 1, {"vi open 1", "vi close 0"}, IMediaControl::CONTROL_CREATED},
        {"running stream",
         [](MediaStream &s, MediaControl &src, VideoCodecInterface &c) {
             // The capture must run for the switch to read, set and start the new input, and the
             // stream must be reported as RUNNING for the switch to reach the encoder.
             ASSERT_EQ(src.Start(), 0);
             ASSERT_EQ(c.ConnectCodec(src), 0);
             s.RunStatusNotify(IMediaStream::RUNNING);
         },
         2, {"vi open 2", "vi get 2", "vi set 2", "vi start 2", "vi stop 1", "vi close 1", "modify 2 96"},
         IMediaControl::CONTROL_RUNNING},
        {"suspended stream", [](MediaStream &s, MediaControl &, VideoCodecInterface &) { s.RunStatusNotify(IMediaStream::SUSPEND); },
         0, {"vi open 0", "vi get 0", "vi set 0", "vi start 0", "vi stop 2", "vi close 2", "modify 0 96"},
         IMediaControl::CONTROL_RUNNING},
        // A stopped capture: the new one is started, then stopped.
        {"stopped stream",
         [](MediaStream &s, MediaControl &src, VideoCodecInterface &) {
             (void)src.Stop();
             // The old input was stopped before the record was cleared, so the switch shows "vi
             // close 0" with no "vi stop 0" ahead of it. With the stream at STOP there is no
             // "modify" either.
             s.RunStatusNotify(IMediaStream::STOP);
         },
         1, {"vi open 1", "vi get 1", "vi set 1", "vi start 1", "vi stop 1", "vi close 0"},
         IMediaControl::CONTROL_STOPPED},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        if (step.prepare != nullptr) {
            step.prepare(*stream, *source, *codec);
        }
        // Cleared after prepare, so that the starts, stops and connects made there don't count
        // among the calls of the switch.
        Forget();
        EXPECT_EQ(screenIn_->UpdateSource(step.screen), 0);
        EXPECT_EQ(EncoderCalls(), step.calls);
        EXPECT_EQ(CaptureId(*source), step.screen);
        EXPECT_EQ(Capture(*source)->ControlStatus(), step.captureState);
    }
    EXPECT_TRUE(media_test::Log().Contains("same screenId [0]."));
    EXPECT_TRUE(media_test::Log().Contains("'s state[3] do not need to reconnect"));

    // A running stream without an encoder ends the loop; the capture is replaced all the same.
    stream->RunStatusNotify(IMediaStream::RUNNING);
    stream->DestroyControl(static_cast<int>(kMediaVideoEnc));
    Forget();
    EXPECT_EQ(screenIn_->UpdateSource(2), 0);
    EXPECT_TRUE(media_test::Log().Contains("get video encController error"));
    EXPECT_EQ(CaptureId(*source), 2u);
    // The controls go before the stream that holds them. The id is read while the stream still
    // exists, and the pointer must not be used after this.
    stream->ClearController();
    group_->DestoryStream(stream->StreamId());
}

// A switch to a screen that has no port fails before anything is opened: the source keeps its
// running capture, and a later switch to a real screen still goes through.
TEST_F(ScreenInTest, ASwitchToAScreenWithoutAPortFailsAndKeepsTheRunningCapture)
{
    MediaStream *stream = IMediaStream::CreateStream(static_cast<int>(kStreamVideoEnc));
    ASSERT_NE(stream, nullptr);
    MediaControl *source = stream->CreateControl(static_cast<int>(kDeviceScreenIn), kDeviceScreenIn);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->Start(), 0);
    // The pointer is kept besides the screen number, because an equal number alone could also come
    // from a capture that was closed and made anew on the same screen.
    MediaControl *before = Capture(*source);
    const uint32_t screen = CaptureId(*source);
    Forget();
    EXPECT_EQ(screenIn_->UpdateSource(3), -1);
    EXPECT_TRUE(media_test::Log().Contains("invalid screenId[0x3]."));
    EXPECT_TRUE(media_test::Log().Contains("get source controller failed."));
    EXPECT_EQ(EncoderCalls(), std::vector<std::string>{});
    EXPECT_EQ(Capture(*source), before);
    EXPECT_EQ(CaptureId(*source), screen);
    EXPECT_EQ(before->ControlStatus(), IMediaControl::CONTROL_RUNNING);

    // The target must differ from the current screen, since a switch to the same screen makes no
    // calls and would prove nothing. From screen 0 this gives 1, from screen 1 it gives 2.
    const uint32_t next = screen == 1 ? 2 : 1;
    Forget();
    EXPECT_EQ(screenIn_->UpdateSource(next), 0);
    EXPECT_EQ(CaptureId(*source), next);
    EXPECT_EQ(Capture(*source)->ControlStatus(), IMediaControl::CONTROL_RUNNING);
    (void)source->Stop();
    stream->ClearController();
    group_->DestoryStream(stream->StreamId());
}

// Records the source changes a control reports, with the control that reported them.
class SourceWatcher : public VideoCaptureNotify {
public:
    void RecvUpdateSource(MediaControl &control, unsigned updateType) override
    {
        seen.push_back({&control, updateType});
    }
    std::vector<std::pair<MediaControl *, unsigned>> seen;
};

// The watcher listens on the source while the change is raised on the capture inside it, so an
// event can only arrive if the source passes it on under its own identity.
TEST_F(ScreenInTest, TheCapturesSourceChangesAreRaisedByTheSource)
{
    MediaControl *source = media_->OpenControl(0);
    ASSERT_NE(source, nullptr);
    SourceWatcher watcher;
    watcher.Listen(*source);
    PortInfo *port = IMedia::GetMedia(0x1870000)->DeviceInterface()->GetDevicePortById(0x1870000);
    ASSERT_NE(port, nullptr);
    // The port's format changes while the capture is open. OnUpdateSource then makes the capture
    // notice it, and the new size must differ from the earlier one for the size bit to be set.
    port->SetFormat(MediaResolution{1280, 720, 0, true}, 60);
    static_cast<IVideoCapture *>(Capture(*source)->Interfaces())->OnUpdateSource();
    ASSERT_EQ(watcher.seen.size(), 1u);
    EXPECT_EQ(watcher.seen[0].first, source);
    // updateType is a set of bits, so the size bit is masked out and other changes may be reported
    // along with it.
    EXPECT_NE(watcher.seen[0].second & VideoCaptureNotify::kSizeChanged, 0u);
    // The watcher lives on the stack, so it is taken off the source before the source is closed
    // and the watcher goes out of scope.
    watcher.Quit(*source);
    media_->CloseControl(*source);
}

// Records what the screen-input device tells its device observers.
class Watcher : public MediaDeviceNotify {
public:
    // Each event becomes one line of text, so a single comparison of vectors checks kind, order
    // and values together. The name of the reporting device is part of it, which tells the screen
    // input from the cast-in device.
    void OnDevPlugin(IMedia *media, uint32_t deviceId, uint32_t linkState) override
    {
        seen.push_back("plug " + media->Name() + " " + std::to_string(deviceId) + " " + std::to_string(linkState));
    }
    void OnDevResolution(IMedia *media, uint32_t deviceId, const MediaResolution &r, uint32_t fps) override
    {
        seen.push_back("resolution " + media->Name() + " " + std::to_string(deviceId) + " " + std::to_string(r.width) +
                       "x" + std::to_string(r.height) + "@" + std::to_string(fps));
    }
    void OnRecvPortEvent(const std::string &text) override { seen.push_back("port " + text); }
    std::vector<std::string> seen;
};

// Both watchers listen on the screen input alone, while the plug and resolution events are raised
// on the cast-in device. Two of them show that each event reaches every observer, in the same
// order.
TEST_F(ScreenInTest, CastInEventsAreRepublishedUnderTheScreenInput)
{
    Watcher first;
    Watcher second;
    first.Listen(*media_, MediaObserverInfo::ObserverInfo{false, 1, 0xFFFFFFFFu});
    second.Listen(*media_, MediaObserverInfo::ObserverInfo{false, 1, 0xFFFFFFFFu});
    auto *castIn = static_cast<MediaDevice *>(IMedia::GetMedia(0x1870000));
    ASSERT_NE(castIn, nullptr);
    PortInfo *port = castIn->GetDevicePortById(0x1870100);
    ASSERT_NE(port, nullptr);
    castIn->NotifyPluginEvent(*port);
    castIn->NotifyResolutionEvent(*port);
    screenIn_->NotifyPortEvent(2, -1, 1);
    // to_string writes decimal, so 0x1870100 appears as 25624832. The arguments 2, -1, 1 of
    // NotifyPortEvent come out as event, data and screenIndex, and the text must match to the last
    // tab and newline.
    const std::vector<std::string> expected = {
        "plug ScreenInManager " + std::to_string(0x1870100) + " 1",
        "resolution ScreenInManager " + std::to_string(0x1870100) + " 2560x1440@60",
        "port {\n\t\"data\" : -1,\n\t\"event\" : 2,\n\t\"screenIndex\" : 1\n}\n",
    };
    EXPECT_EQ(first.seen, expected);
    EXPECT_EQ(second.seen, expected);
    first.Quit(*media_);
    second.Quit(*media_);

    // The device texts.
    IMediaDevice *device = media_->DeviceInterface();
    ASSERT_NE(device, nullptr);
    MediaJson info;
    // 77 is the id of no screen, and the text still lists all three: the argument does not narrow
    // the list.
    ASSERT_EQ(GetJsonValue(device->SerializeInfo(77), info), 0);
    EXPECT_EQ(info["deviceNum"].AsUInt(), 3u);
    ASSERT_EQ(info["deviceInfo"].Size(), 3);
    EXPECT_EQ(info["deviceInfo"][0]["screenId"].AsUInt(), 0u);
    EXPECT_EQ(info["deviceInfo"][2]["screenId"].AsUInt(), 2u);
    EXPECT_EQ(info["deviceInfo"][2]["deviceId"].AsUInt(), 0x1870200u);
    EXPECT_EQ(info["deviceInfo"][2]["resolution"]["width"].AsUInt(), 3840u);
    EXPECT_EQ(info["deviceInfo"][2]["fps"].AsUInt(), 30u);
    EXPECT_EQ(info["deviceInfo"][1]["linkState"].AsInt(), 1);
    // Only the presence of these keys is checked, not their values. Their spelling is part of the
    // text that readers parse, so it has to match letter for letter.
    for (const char *key : {"isSupportCursorCaptrue", "posX", "posY", "isSupportExtendDisplay"}) {
        EXPECT_TRUE(info["deviceInfo"][1].IsMember(key)) << key;
    }
    MediaJson plug;
    ASSERT_EQ(GetJsonValue(device->SerializePluginNotifyInfo(0x1870100), plug), 0);
    EXPECT_EQ(plug["deviceName"].AsString(), "SCREENIN");
    EXPECT_EQ(plug["mainAuxType"].AsInt(), 1);
    EXPECT_EQ(plug["deviceId"].AsUInt(), 0x1870100u);
    // Id 5 belongs to no screen, so the text carries just the id and the device name, without a
    // resolution.
    EXPECT_EQ(device->SerializeResolutionNotifyInfo(5), "{\n\t\"deviceId\" : 5,\n\t\"deviceName\" : \"SCREENIN\"\n}\n");
}

TEST_F(ScreenInTest, AFilterWindowIsOneHandleValueAtThePeer)
{
    MediaControl *source = media_->OpenControl(0);
    ASSERT_NE(source, nullptr);
    struct Case {
        uint32_t count;
        uintptr_t window;
        bool add;
        bool refuse;
        int result;
        const char *log;
    };
    // Exactly one window is accepted per call, and its handle must fit in 32 bits: 0xFFFFFFFF
    // passes, while 0x100000000, one more, is refused. In the last case the engine refuses the
    // request, which is logged while the call still returns 0.
    const Case cases[] = {
        {1, 0x3a00007, true, false, 0, nullptr},
        {1, 0xFFFFFFFF, false, false, 0, nullptr},
        {0, 0x3a00007, true, false, -1, "window count 0 refused"},
        {2, 0x3a00007, true, false, -1, "window count 2 refused"},
        {1, static_cast<uintptr_t>(0x100000000ull), true, false, -1, "window handle 0x100000000 is no window id"},
        {1, 0x3a00007, true, true, 0, "VyraVideoSetFilterWindows err ret[0x7]."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " " + std::to_string(c.window));
        Forget();
        // Set in every round, with false as well, so that a refusal never carries over. It follows
        // Forget because that scripts the engine anew.
        Refuse(VYRA_VIDEO_MSG_ADD_WINDOW, c.refuse);
        EXPECT_EQ(screenIn_->SetFilterWindow(c.count, c.window, c.add), c.result);
        if (c.log != nullptr) {
            EXPECT_TRUE(media_test::Log().Contains(c.log));
        }
        devices_test::Fence();
        std::vector<Request> sent =
            Vctl::RequestsOf(c.add ? VYRA_VIDEO_MSG_ADD_WINDOW : VYRA_VIDEO_MSG_DELETE_WINDOW);
        // A call refused by its own checks must not send anything, so there is no request left to
        // look at.
        if (c.result != 0) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(P1(sent[0]), 0u);  // the capture input of screen 0
        EXPECT_EQ(P2(sent[0]), 1u);
        // The cast loses nothing here, as handles wider than 32 bits were already turned down
        // above.
        EXPECT_EQ(Body(sent[0]), Bytes(Le().U32(static_cast<uint32_t>(c.window))));
    }
    media_->CloseControl(*source);
}

// The plug-in libraries themselves, as the media-control service loads them.
class MainRoadTest : public ScreenInTest {
protected:
    bool LoadCodecPlugin() const override { return true; }
};

TEST_F(MainRoadTest, AShareRunsFromTheScreenToTheChannelQueueAndSwitchesScreens)
{
    MediaStream *stream = IMediaStream::CreateStream(static_cast<int>(kStreamVideoEnc));
    ASSERT_NE(stream, nullptr);
    // Creation: source, encoder, channel, then the channel's queues handed to the encoder.
    MediaControl *source = stream->CreateControl(static_cast<int>(kDeviceScreenIn), kDeviceScreenIn);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(CaptureId(*source), 0u) << "the default screen is screen 0";
    MediaControl *encoder = stream->CreateControl(static_cast<int>(kMediaVideoEnc), 0u);
    ASSERT_NE(encoder, nullptr);
    MediaControl *channel = stream->CreateControl(static_cast<int>(kChannelRtp), kChannelRtp);
    ASSERT_NE(channel, nullptr);
    // In decimal these are 97 and 98, the numbers seen in "queue 96 97" and in the two releases at
    // the end.
    std::vector<unsigned> queues = {0x61, 0x62};
    encoder->ConnectQueue(queues, *channel);
    auto *codec = static_cast<VideoCodecInterface *>(encoder->Interfaces());
    std::unique_ptr<Parameters> params = codec->CreateParam();
    ASSERT_EQ(params->FromString(R"({"protocol": 1, "codecDeviceType": 1, "codecType": 3, "profile": 100,
        "payload": 106, "maxLevel": 51, "resolution": {"width": 1920, "height": 1080}, "bitRate": 4000,
        "frameRate": 30, "packetMode": 1, "sliceMode": 2, "fec": 3, "effectPriority": 1})"),
              0);
    ASSERT_EQ(codec->SetCodecParam(*params), 0);
    // The parameter request may still be on its way when SetCodecParam returns, so the record is
    // read only after the fence.
    devices_test::Fence();
    ASSERT_EQ(Vctl::RequestsOf(VYRA_VIDEO_MSG_SET_ENC_PARAM).size(), 1u);
    // The record of a share stream: stream type 0, H.264 High on the engine's codec 1.
    EXPECT_EQ(Body(Vctl::RequestsOf(VYRA_VIDEO_MSG_SET_ENC_PARAM)[0]),
              Bytes(Le().U32(1).U32(106).U32(1920).U32(1080).U32(30).U32(4000).U32(3).U32(0).U32(0).U32(1)
                        .U32(1).U32(100).U32(0).U32(1).Zero(16)));

    // Start: channel, source, connect, encoder.
    ASSERT_EQ(channel->Start(), 0);
    // The source runs before it is connected and the encoder starts last, which gives the tail of
    // the record: "vi start 0", "connect 0 96", "start 96". Another order would fail the
    // comparison below.
    ASSERT_EQ(source->Start(), 0);
    (void)codec->ConnectCodec(*source);
    ASSERT_EQ(encoder->Start(), 0);
    // The controls are started one by one here, so the stream is told by hand that it runs.
    // Without this the later switch would leave out "modify 2 96".
    stream->RunStatusNotify(IMediaStream::RUNNING);
    // The record has not been cleared in this test yet, so it covers creation, parameters and
    // start. Input 0 is opened twice because the source's own create runs the capture's create
    // again.
    EXPECT_EQ(EncoderCalls(), (std::vector<std::string>{"vi open 0", "vi open 0", "create 0", "queue 96 97", "param 96",
                                                        "vi get 0", "vi set 0", "vi start 0", "connect 0 96",
                                                        "start 96"}));

    // The projection library switches to screen 2.
    Forget();
    // The time is printed and not compared with a limit, so a slow machine can't fail the test. It
    // covers the UpdateSource call alone.
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(screenIn_->UpdateSource(2), 0);
    const auto took = std::chrono::steady_clock::now() - begin;
    std::printf("screen switch took %.3f ms\n", std::chrono::duration<double, std::milli>(took).count());
    EXPECT_EQ(EncoderCalls(), (std::vector<std::string>{"vi open 2", "vi get 2", "vi set 2", "vi start 2", "vi stop 0",
                                                        "vi close 0", "modify 2 96"}));

    // Stop and release: every engine object given back once.
    Forget();
    (void)source->Stop();
    (void)encoder->Stop();
    (void)channel->Stop();
    encoder->DisconnectQueue(0x61, *source);
    stream->ClearController();
    group_->DestoryStream(stream->StreamId());
    // Input 2 is stopped twice, first with the source and again after "stop 96", but it is closed
    // once. The encoder is deleted last, after its input was disconnected.
    EXPECT_EQ(EncoderCalls(), (std::vector<std::string>{"vi stop 2", "stop 96", "vi stop 2", "disconnect 2 96",
                                                        "vi close 2", "delete 96"}));
    // The queues are given back in reverse order, 98 before 97.
    EXPECT_EQ(Calls({{VYRA_VIDEO_MSG_DESTROY_QUEUE, "release"}}),
              (std::vector<std::string>{"release 98", "release 97"}));
    // The source is listed under the screen input and its capture under the cast-in device, so
    // both lists must be empty to show that nothing was left behind, the captures replaced by the
    // switch included.
    EXPECT_TRUE(media_->GetController().empty());
    EXPECT_TRUE(IMedia::GetMedia(0x1870000)->GetController().empty());
}

} // namespace
} // namespace codec_test
