// The local display stream plug-in in the real media-control server: a local input shown on
// the device's display with its audio played locally through the audio client (the stand-in
// audio service task records the connections), the waiting and OPS starts, mini-PC mode, the
// display views, the JSON commands, source switching and camera preview, with the
// configuration keys written through the real configuration service.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "display_control_interface.h"
#include "media.h"
#include "media_device.h"
#include "media_server.h"
#include "scripted_audioctrl.h"
#include "server_env.h"
#include "stream_config.h"
#include "stream_server.h"
#include "vyra_audio_api.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_test_wait.h"

namespace strm_test {
namespace {

using server_test::HasLine;
using Strings = std::vector<std::string>;

// A "%#-13x" field of a printed block.
std::string Column(const std::string &text)
{
    return text.size() < 13 ? text + std::string(13 - text.size(), ' ') : text;
}

constexpr uint32_t kLocalDisplay = 0x41a0000;
constexpr uint32_t kHdmiType = 0x1030000;
constexpr uint32_t kVirtualIn = 0x1130000;
constexpr uint32_t kConnectMsg = 22;
constexpr uint32_t kDisconnectMsg = 23;
// The audio input ports of the three capture inputs.
constexpr uint32_t kHdmiAudio = 0xAA000011;
constexpr uint32_t kTypeCAudio = 0xAA000012;
constexpr uint32_t kOpsAudio = 0xAA000013;

class LocalDisplayTest : public StreamServerTest {
protected:
    std::vector<std::string> Libraries() const override
    {
        return {"libvyra_mediacontrol_channels_rtp", "strmtest_controls", "libvyra_mediacontrol_stream_display"};
    }
    void SetUp() override
    {
        StartConfigAndAudio();
        SetKey("AUDIO.MINIPC_ENABLE", "0");
        SetKey("MEDIACTRL.VISOURCESTATE", "1");
        SetValue("Mediactrl.Vi.HdmiMainStreamSrcAudioLocalPlay", "1");
        StreamServerTest::SetUp();
        audtest::AudioCtrl::Reset();
        std::lock_guard<std::mutex> guard(Script().lock);
        Script().micPorts = {{"HDMI IN", static_cast<int32_t>(kHdmiAudio)},
                             {"TYPE-C", static_cast<int32_t>(kTypeCAudio)},
                             {"OPS", static_cast<int32_t>(kOpsAudio)}};
    }
    static uint32_t NewStreamOn(uint32_t deviceId)
    {
        uint32_t id = 0;
        EXPECT_EQ(VyraMediaCreateStreamFromDeviceId(deviceId, kLocalDisplay, &id), 0);
        return id;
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
    static int StartPreview(uint32_t id, uint64_t surface)
    {
        int result = -2;
        OnServer([&] {
            DisplayViewParam view;
            view.surface = surface;
            view.rect = {10, 20, 300, 400};
            result = Stream(id)->StartPreview(view);
        });
        return result;
    }
    static std::string Print(uint32_t id)
    {
        std::string text;
        OnServer([&] { text = Stream(id)->PrintStream(); });
        return text;
    }
    static uint32_t SourceType(uint32_t id)
    {
        uint32_t type = 0;
        OnServer([&] { type = static_cast<uint32_t>(Stream(id)->SourceControl()->MediaType()); });
        return type;
    }
    // The audio connections the audio service received, as "connect|disconnect <src> <dst>".
    static Strings AudioCalls()
    {
        Strings out;
        for (const audtest::Received &r : audtest::AudioCtrl::All()) {
            if (r.msgId == kConnectMsg || r.msgId == kDisconnectMsg) {
                out.push_back(std::string(r.msgId == kConnectMsg ? "connect " : "disconnect ") +
                              Hex(static_cast<uint32_t>(r.param1)) + " " + Hex(static_cast<uint32_t>(r.param2)));
            }
        }
        return out;
    }
    static bool WaitAudioCalls(size_t n)
    {
        return vyra::test::WaitFor([n] { return AudioCalls().size() >= n; }, 10000);
    }
    static void CaptureUpdate(uint32_t deviceId, unsigned updateType)
    {
        std::thread input([&] { Script().captureUpdate(deviceId, updateType); });
        input.join();
    }
    static void SetScript(const std::function<void(StrmTestScript &)> &change)
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        change(Script());
    }
    static size_t ObserversOf(uint32_t type)
    {
        size_t n = 0;
        OnServer([&] { n = Media::GetRegisterMedia(static_cast<int>(type))->ObserverInfos().size(); });
        return n;
    }
};

TEST_F(LocalDisplayTest, TheLibraryExportsItsEntryPointsAndItsGroupCreatesOnDevicesAndSourceTypes)
{
    EXPECT_EQ(ExportsOfLoaded("libvyra_mediacontrol_stream_display.so", "vyra_mediacontrol_module_query"),
              (std::set<std::string>{"vyra_mediacontrol_module_query", "vyra_mediacontrol_module_load",
                                     "vyra_mediacontrol_module_unload"}));
    MediaStream *refused = reinterpret_cast<MediaStream *>(1);
    OnServer([&] { refused = IMediaStream::CreateStream(static_cast<int>(kLocalDisplay)); });
    EXPECT_EQ(refused, nullptr);
    EXPECT_TRUE(HasLine("CreateStream|Not support this method"));

    // The virtual input is opened with device id 0; another type with its first port.
    uint32_t virtualId = 0;
    ASSERT_EQ(VyraMediaCreateStreamFromSource(kVirtualIn, kLocalDisplay, &virtualId), 0);
    uint32_t hdmiId = 0;
    ASSERT_EQ(VyraMediaCreateStreamFromSource(kHdmiType, kLocalDisplay, &hdmiId), 0);
    OnServer([&] {
        EXPECT_EQ(Stream(virtualId)->SourceControl()->MediaType(), static_cast<int>(kVirtualIn));
        EXPECT_EQ(Stream(hdmiId)->SourceControl()->GetDeviceId(), kStrmTestHdmiPort);
        EXPECT_EQ(Stream(hdmiId)->OutputControl(), Stream(hdmiId)->SourceControl());
    });
    EXPECT_EQ(Print(hdmiId), "[Local Display Stream]\r\nstreamId: " + Column(Hex(hdmiId)) +
                                 " streamType: 0x41a0000     runStatus: CREATE\r\n");
    EXPECT_EQ(VyraMediaFreeStream(virtualId), 0);
    EXPECT_EQ(VyraMediaFreeStream(hdmiId), 0);

    // The group holds 100 streams.
    std::vector<uint32_t> ids;
    for (int i = 0; i < 100; ++i) {
        ids.push_back(NewStreamOn(kStrmTestTypeCPort));
    }
    server_test::ClearLines();
    uint32_t extra = 0;
    EXPECT_NE(VyraMediaCreateStreamFromDeviceId(kStrmTestTypeCPort, kLocalDisplay, &extra), 0);
    EXPECT_TRUE(HasLine("CreateStream|the number of stream exceeds the maximum."));
    for (uint32_t id : ids) {
        EXPECT_EQ(VyraMediaFreeStream(id), 0);
    }
}

TEST_F(LocalDisplayTest, AStartWaitsForTheInputsResolutionAndTheInputsUpdateRestartsIt)
{
    SetScript([](StrmTestScript &s) { s.waitingInputs.insert(kStrmTestTypeCPort); });
    const uint32_t id = NewStreamOn(kStrmTestTypeCPort);
    Record(id);
    ASSERT_EQ(StartStream(id), 0);
    EXPECT_TRUE(HasLine("Start|Waiting device[0x1090001] resolution."));
    EXPECT_EQ(VyraMediaGetStreamState(id), static_cast<int>(IMediaStream::CREATE));
    EXPECT_TRUE(AudioCalls().empty());

    // A frame-rate change alone does not restart it; a size change does.
    server_test::ClearLines();
    CaptureUpdate(kStrmTestTypeCPort, 0x2);
    EXPECT_TRUE(HasLine("SourceUpdate|SourceUpdate RunStatus=" + std::to_string(static_cast<int>(IMediaStream::CREATE))));
    Script().Clear();
    CaptureUpdate(kStrmTestTypeCPort, 0x1);
    EXPECT_TRUE(HasLine("SourceUpdate|restart stream[" + Hex(id) + "]."));
    EXPECT_EQ(VyraMediaGetStreamState(id), static_cast<int>(IMediaStream::RUNNING));
    ASSERT_TRUE(WaitAudioCalls(1));
    EXPECT_EQ(AudioCalls(), (Strings{"connect " + Hex(kTypeCAudio) + " 0"}));
    // Type-C: the audio routed for the local display and played by the speaker.
    EXPECT_EQ(EventsOf("mic SwitchSonnex"), (Strings{"mic SwitchSonnex 0x41a0000 0x1090001 1"}));
    EXPECT_EQ(EventsOf("speaker SwitchSubmixSource"), (Strings{"speaker SwitchSubmixSource " + Hex(kTypeCAudio) + " 1"}));
    // Running: a further update is a resolution notice.
    CaptureUpdate(kStrmTestTypeCPort, 0x2);
    EXPECT_EQ(recorder_.Events().back(), Hex(id) + " resolution 2");
    EXPECT_EQ(VyraMediaFreeStream(id), 0);
}

TEST_F(LocalDisplayTest, AnOpsInputWithoutResolutionIsReadyWithItsAudioOn)
{
    SetScript([](StrmTestScript &s) { s.noResolution.insert(kStrmTestOpsPort); });
    const uint32_t id = NewStreamOn(kStrmTestOpsPort);
    ASSERT_EQ(StartStream(id), 0);
    EXPECT_TRUE(HasLine("Start|No resolution [ops]"));
    EXPECT_EQ(VyraMediaGetStreamState(id), static_cast<int>(IMediaStream::READY));
    ASSERT_TRUE(WaitAudioCalls(1));
    EXPECT_EQ(AudioCalls(), (Strings{"connect " + Hex(kOpsAudio) + " 0"}));
    // OPS routes by its type value.
    EXPECT_EQ(EventsOf("mic SwitchSonnex"), (Strings{"mic SwitchSonnex 0x41a0000 0x10a0000 1"}));
    CaptureUpdate(kStrmTestOpsPort, 0x2);
    EXPECT_EQ(VyraMediaGetStreamState(id), static_cast<int>(IMediaStream::RUNNING));
    // Stop switches the audio off.
    ASSERT_EQ(VyraMediaStopStream(id), 0);
    ASSERT_TRUE(WaitAudioCalls(2));
    EXPECT_EQ(AudioCalls().back(), "disconnect " + Hex(kOpsAudio) + " 0");
    EXPECT_EQ(VyraMediaFreeStream(id), 0);
}

TEST_F(LocalDisplayTest, SuspendKeepsTypeCAudioInMiniPcModeUntilTheKeyTurnsItOff)
{
    SetKey("AUDIO.MINIPC_ENABLE", "1");
    const uint32_t id = NewStreamOn(kStrmTestTypeCPort);
    ASSERT_EQ(StartStream(id), 0);
    ASSERT_TRUE(WaitAudioCalls(1));
    server_test::ClearLines();
    OnServer([&] { Stream(id)->Suspend(); });
    EXPECT_TRUE(HasLine("Suspend|miniPC mode enable, continue audio local play!"));
    EXPECT_EQ(VyraMediaGetStreamState(id), static_cast<int>(IMediaStream::SUSPEND));
    EXPECT_EQ(AudioCalls().size(), 1u);
    SetKey("AUDIO.MINIPC_ENABLE", "0");
    EXPECT_TRUE(HasLine("OnMinipcModeChange|miniPc mode changed, [stop] audio local play!"));
    ASSERT_TRUE(WaitAudioCalls(2));
    EXPECT_EQ(AudioCalls().back(), "disconnect " + Hex(kTypeCAudio) + " 0");
    // Without mini-PC mode a suspend switches the audio off at once.
    ASSERT_EQ(StartStream(id), 0);
    ASSERT_TRUE(WaitAudioCalls(3));
    OnServer([&] { Stream(id)->Suspend(); });
    ASSERT_TRUE(WaitAudioCalls(4));
    EXPECT_EQ(AudioCalls().back(), "disconnect " + Hex(kTypeCAudio) + " 0");
    EXPECT_EQ(VyraMediaFreeStream(id), 0);
}

TEST_F(LocalDisplayTest, AnHdmiInputThatIsTheVideoSourcePlaysLocallyOnlyWhenTheKeyAllowsIt)
{
    SetScript([](StrmTestScript &s) { s.currentSource = kStrmTestHdmiPort; });
    SetValue("Mediactrl.Vi.HdmiMainStreamSrcAudioLocalPlay", "0");
    const uint32_t id = NewStreamOn(kStrmTestHdmiPort);
    ASSERT_EQ(StartStream(id), 0);
    EXPECT_TRUE(HasLine("SetAudioLocalPlay|HDMI set as video source, no need to set audio local play"));
    EXPECT_EQ(VyraMediaGetStreamState(id), static_cast<int>(IMediaStream::RUNNING));
    ASSERT_EQ(VyraMediaStopStream(id), 0);
    SetValue("Mediactrl.Vi.HdmiMainStreamSrcAudioLocalPlay", "1");
    ASSERT_EQ(StartStream(id), 0);
    ASSERT_TRUE(WaitAudioCalls(1));
    EXPECT_EQ(AudioCalls(), (Strings{"connect " + Hex(kHdmiAudio) + " 0"}));
    // Switching off the port that plays skips the video-source judgement.
    SetValue("Mediactrl.Vi.HdmiMainStreamSrcAudioLocalPlay", "0");
    server_test::ClearLines();
    ASSERT_EQ(VyraMediaStopStream(id), 0);
    ASSERT_TRUE(WaitAudioCalls(2));
    EXPECT_EQ(AudioCalls().back(), "disconnect " + Hex(kHdmiAudio) + " 0");
    // Release neither stops the stream nor switches its audio off.
    SetValue("Mediactrl.Vi.HdmiMainStreamSrcAudioLocalPlay", "1");
    ASSERT_EQ(StartStream(id), 0);
    ASSERT_TRUE(WaitAudioCalls(3));
    Record(id);
    // (The server's own free stops a running stream first: the release itself is called.)
    OnServer([&] { EXPECT_EQ(Stream(id)->Release(), 0); });
    EXPECT_EQ(recorder_.Events(), (Strings{Hex(id) + " state DESTORY"}));
    // A message posted after the release arrives after anything the release sent.
    ASSERT_EQ(VyraAudioStreamConnect(kOpsAudio, 0), 0u);
    ASSERT_TRUE(WaitAudioCalls(4));
    EXPECT_EQ(AudioCalls().size(), 4u);
}

TEST_F(LocalDisplayTest, PreviewsShowTheInputWithPriorityTwoAndTheInputsUpdatesRefreshTheDisplay)
{
    const uint32_t id = NewStreamOn(kStrmTestHdmiPort);
    Record(id);
    server_test::ClearLines();
    EXPECT_EQ(StartPreview(id, 7), -1);
    EXPECT_TRUE(HasLine("StartPreview|Start preview failed stream[" + Hex(id) + "] is not running"));
    EXPECT_TRUE(EventsOf("display SetParam").empty());
    // No view yet: stopping the preview does nothing and tells nobody.
    int stopped = -2;
    OnServer([&] { stopped = Stream(id)->StopPreview(); });
    EXPECT_EQ(stopped, 0);

    ASSERT_EQ(StartStream(id), 0);
    // Nothing shown yet: an update refreshes no display.
    server_test::ClearLines();
    CaptureUpdate(kStrmTestHdmiPort, 0x2);
    EXPECT_FALSE(HasLine("RefreshDisplay|"));
    Script().Clear();
    ASSERT_EQ(StartPreview(id, 7), 0);
    uint32_t controlId = 0;
    OnServer([&] { controlId = Stream(id)->SourceControl()->GetControlId(); });
    EXPECT_EQ(Script().Events(), (Strings{"display RequestParamId 1",
                                          "display SetParam 1 display=1 placeholder=1 type=0x1030000 id=" +
                                              Hex(controlId) + " priority=2 surface=7",
                                          "display SubmitDisplay"}));
    server_test::ClearLines();
    CaptureUpdate(kStrmTestHdmiPort, 0x2);
    EXPECT_TRUE(HasLine("RefreshDisplay|submit display success"));

    // Erasing a surface frees its view without a submit.
    Script().Clear();
    int erased = -2;
    OnServer([&] { erased = Stream(id)->EraseDisplayParam(7); });
    EXPECT_EQ(erased, 0);
    EXPECT_EQ(Script().Events(), (Strings{"display FreeParamId 1"}));
    EXPECT_EQ(recorder_.Events(), (Strings{Hex(id) + " state RUNNING", Hex(id) + " resolution 2", Hex(id) + " preview 1",
                                           Hex(id) + " resolution 2"}));
    EXPECT_EQ(VyraMediaFreeStream(id), 0);
}

TEST_F(LocalDisplayTest, TheCommandsRunOneHandlerEach)
{
    const uint32_t id = NewStreamOn(kStrmTestHdmiPort);
    Record(id);
    struct Case {
        const char *text;
        int result;
        const char *event; // "" none
        const char *line;  // "" none
    };
    const Case cases[] = {
        {R"({"cmd": "snapshot"})", 0, "hdmi Snapshot 0 0x0 0,0 format 1", "OnSnapshot|Snapshot succ, queueId:0 fmt 1"},
        {R"({"cmd": "snapshot", "snapshotQueueId": 9, "format": 3, "width": 640, "height": 360})", 0,
         "hdmi Snapshot 0x9 640x360 0,0 format 3", "OnSnapshot|Snapshot succ, queueId:0x9 fmt 3 width 640 height 360"},
        {R"({"cmd": "cameraPreview", "operation": "removeListenPort"})", -1, "", "OnCameraPreview|no match member"},
        {R"({"cmd": "stop"})", -1, "", "SetParameters|no match cmd stop"},
        {"not json", -1, "", "SetParameters|GetJsonValue failed, streamId " },
        {R"({"packageName": "com.example.board"})", 0, "", ""},
        {R"({"packageName": "com.example.board", "className": "Main"})", 0, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Script().Clear();
        server_test::ClearLines();
        EXPECT_EQ(SetParameters(id, c.text), c.result);
        EXPECT_EQ(EventsOf("hdmi Snapshot"), c.event[0] == '\0' ? Strings{} : Strings{c.event});
        if (c.line[0] != '\0') {
            EXPECT_TRUE(HasLine(c.line));
        }
    }
    EXPECT_EQ(recorder_.Events(), (Strings{Hex(id) + " application com.example.board/Main"}));
    // A camera or the virtual input gives no stills.
    uint32_t virtualId = 0;
    ASSERT_EQ(VyraMediaCreateStreamFromSource(kVirtualIn, kLocalDisplay, &virtualId), 0);
    server_test::ClearLines();
    EXPECT_EQ(SetParameters(virtualId, R"({"cmd": "snapshot"})"), -1);
    EXPECT_TRUE(HasLine("Snapshot|controller type error"));
    EXPECT_EQ(VyraMediaFreeStream(virtualId), 0);
    EXPECT_EQ(VyraMediaFreeStream(id), 0);
}

TEST_F(LocalDisplayTest, SourceSwitchesKeepTheLastTenSourcesAndAStreamIdSharesTheOtherStreamsSource)
{
    const uint32_t id = NewStreamOn(kStrmTestHdmiPort);
    Record(id);
    const uint32_t ports[2] = {kStrmTestTypeCPort, kStrmTestHdmiPort};
    for (int i = 0; i < 11; ++i) {
        ASSERT_EQ(VyraMediaStreamUpdateSource(id, ports[i % 2]), 0);
    }
    std::vector<unsigned> history;
    OnServer([&] { history = Stream(id)->GetSourceHistory(); });
    // The first entry (the HDMI port the stream began on) fell out: ten remain, oldest first.
    ASSERT_EQ(history.size(), 10u);
    for (size_t i = 0; i < history.size(); ++i) {
        EXPECT_EQ(history[i], i % 2 == 0 ? kStrmTestTypeCPort : kStrmTestHdmiPort) << i;
    }
    EXPECT_EQ(recorder_.Events().back(), Hex(id) + " source 0x1030001->0x1090001");

    const uint32_t other = NewStreamOn(kStrmTestOpsPort);
    ASSERT_EQ(VyraMediaStreamUpdateSource(id, other), 0);
    OnServer([&] { EXPECT_EQ(Stream(id)->SourceControl(), Stream(other)->SourceControl()); });
    EXPECT_EQ(recorder_.Events().back(), Hex(id) + " source 0x1090001->0x10a0001");
    EXPECT_EQ(VyraMediaFreeStream(id), 0);
    EXPECT_EQ(VyraMediaFreeStream(other), 0);
}

TEST_F(LocalDisplayTest, CameraPreviewShowsAPlaceholderWhileItsPortIsTheVideoSourceAndLeavesEveryMediaAtRelease)
{
    // The virtual input is no camera port: camera preview starts without a subscription,
    // and only once.
    uint32_t virtualId = 0;
    ASSERT_EQ(VyraMediaCreateStreamFromSource(kVirtualIn, kLocalDisplay, &virtualId), 0);
    const char kPreview[] = R"({"cmd": "cameraPreview", "operation": "addListenPort"})";
    EXPECT_EQ(SetParameters(virtualId, kPreview), 0);
    server_test::ClearLines();
    EXPECT_EQ(SetParameters(virtualId, kPreview), -1);
    EXPECT_TRUE(HasLine("OnCameraPreview|Reinit camerapreview."));
    EXPECT_EQ(VyraMediaFreeStream(virtualId), 0);

    SetScript([](StrmTestScript &s) { s.currentSource = kStrmTestHdmiPort; });
    SetKey("MEDIACTRL.VISOURCESTATE", "0");
    const size_t hdmiObservers = ObserversOf(kHdmiType);
    const size_t sourceObservers = ObserversOf(0x10b0000);
    const uint32_t id = NewStreamOn(kStrmTestHdmiPort);
    Script().Clear();
    EXPECT_EQ(SetParameters(id, kPreview), 0);
    // The HDMI port is the video source: the black placeholder for it, at once.
    EXPECT_EQ(EventsOf("virtualin Set"),
              (Strings{"virtualin SetVirtualImage 2", "virtualin SetSourceDeviceId " + Hex(kStrmTestHdmiPort)}));
    EXPECT_EQ(SourceType(id), kVirtualIn);
    EXPECT_EQ(ObserversOf(kHdmiType), hdmiObservers + 1);
    EXPECT_EQ(ObserversOf(0x10b0000), sourceObservers + 1);
    server_test::ClearLines();
    EXPECT_EQ(SetParameters(id, kPreview), -1);
    EXPECT_TRUE(HasLine("OnCameraPreview|Reinit camerapreview."));

    // The key allows the video source's own picture: the port's control again.
    SetKey("MEDIACTRL.VISOURCESTATE", "1");
    EXPECT_EQ(SourceType(id), kHdmiType);
    std::vector<unsigned> history;
    OnServer([&] { history = Stream(id)->GetSourceHistory(); });
    EXPECT_EQ(history, (std::vector<unsigned>{kStrmTestHdmiPort, 0x1130000u}));

    // An unplug of another device changes nothing; a plug-in is not handled.
    server_test::ClearLines();
    std::thread media([] {
        Script().devicePlugin(kStrmTestTypeCPort, 0);
        Script().devicePlugin(kStrmTestHdmiPort, 1);
    });
    media.join();
    EXPECT_EQ(SourceType(id), kHdmiType);

    ASSERT_EQ(VyraMediaFreeStream(id), 0);
    EXPECT_EQ(ObserversOf(kHdmiType), hdmiObservers);
    EXPECT_EQ(ObserversOf(0x10b0000), sourceObservers);
    // The released stream hears no key.
    SetKey("MEDIACTRL.VISOURCESTATE", "0");
    SetKey("MEDIACTRL.VISOURCESTATE", "1");
}

TEST_F(LocalDisplayTest, TheMotionFluencyKeyShowsTheViewsInModeFourWhereTheDisplaySupportsIt)
{
    SetKey("VIDEO.VO.MOTIONFLUENCYMODE", "1");
    SetScript([](StrmTestScript &s) { s.memc = true; });
    const uint32_t id = NewStreamOn(kStrmTestHdmiPort);
    ASSERT_EQ(StartStream(id), 0);
    ASSERT_EQ(StartPreview(id, 3), 0);
    auto mode = [] {
        std::lock_guard<std::mutex> guard(Script().lock);
        return Script().lastViewMode;
    };
    EXPECT_EQ(mode(), 4u);
    // Turned off: the views leave the mode and the display is submitted again.
    Script().Clear();
    SetKey("VIDEO.VO.MOTIONFLUENCYMODE", "0");
    EXPECT_EQ(EventsOf("display SubmitDisplay"), (Strings{"display SubmitDisplay"}));
    ASSERT_EQ(VyraMediaFreeStream(id), 0);
    // Without the display's support the key changes nothing shown.
    SetScript([](StrmTestScript &s) { s.memc = false; });
    SetKey("VIDEO.VO.MOTIONFLUENCYMODE", "1");
    const uint32_t plain = NewStreamOn(kStrmTestHdmiPort);
    ASSERT_EQ(StartStream(plain), 0);
    ASSERT_EQ(StartPreview(plain, 3), 0);
    EXPECT_EQ(mode(), static_cast<uint32_t>(DisplayViewParam::SHOW_MODE_DEFAULT));
    ASSERT_EQ(VyraMediaFreeStream(plain), 0);
    SetKey("VIDEO.VO.MOTIONFLUENCYMODE", "0");
}

TEST_F(LocalDisplayTest, CameraPreviewFollowsAnUnplugAndMovesItsSubscriptionWithASourceSwitch)
{
    const uint32_t id = NewStreamOn(kStrmTestHdmiPort);
    Record(id);
    const size_t hdmiObservers = ObserversOf(kHdmiType);
    const size_t typeCObservers = ObserversOf(0x1090000);
    ASSERT_EQ(SetParameters(id, R"({"cmd": "cameraPreview", "operation": "addListenPort"})"), 0);
    // Linked and not the video source: the port's own control stays.
    EXPECT_EQ(SourceType(id), kHdmiType);
    EXPECT_EQ(ObserversOf(kHdmiType), hdmiObservers + 1);

    // The port goes down: its unplug shows the virtual input's plain picture in its place.
    OnServer([] { IMediaDevice::GetDeviceInfo(kStrmTestHdmiPort)->SetLinkState(PortInfo::LINK_DOWN); });
    Script().Clear();
    std::thread unplug([] { Script().devicePlugin(kStrmTestHdmiPort, 0); });
    unplug.join();
    EXPECT_EQ(SourceType(id), kVirtualIn);
    EXPECT_EQ(EventsOf("virtualin Set"),
              (Strings{"virtualin SetVirtualImage 0", "virtualin SetSourceDeviceId " + Hex(kStrmTestHdmiPort)}));
    EXPECT_EQ(recorder_.Events().back(), Hex(id) + " source 0x1030001->0x1130000");
    // A second unplug finds the stored link state 0 and changes nothing.
    server_test::ClearLines();
    std::thread again([] { Script().devicePlugin(kStrmTestHdmiPort, 0); });
    again.join();
    EXPECT_TRUE(HasLine("OnDevPlugin|The plugstatus[0] does not need to be change."));

    // A source switch in camera preview moves the subscription to the new port's media.
    ASSERT_EQ(VyraMediaStreamUpdateSource(id, kStrmTestTypeCPort), 0);
    EXPECT_EQ(SourceType(id), 0x1090000u);
    EXPECT_EQ(ObserversOf(kHdmiType), hdmiObservers);
    EXPECT_EQ(ObserversOf(0x1090000), typeCObservers + 1);
    ASSERT_EQ(VyraMediaFreeStream(id), 0);
    EXPECT_EQ(ObserversOf(0x1090000), typeCObservers);
    OnServer([] { IMediaDevice::GetDeviceInfo(kStrmTestHdmiPort)->SetLinkState(PortInfo::LINK_UP); });
}

// The camera-preview fields are read on the media's thread while the configuration's changes and
// the server's requests write them.
TEST_F(LocalDisplayTest, MediaEventsDuringKeyChangesAndRequestsLeaveThePreviewConsistent)
{
    SetScript([](StrmTestScript &s) { s.currentSource = kStrmTestHdmiPort; });
    const uint32_t id = NewStreamOn(kStrmTestHdmiPort);
    ASSERT_EQ(SetParameters(id, R"({"cmd": "cameraPreview", "operation": "addListenPort"})"), 0);
    std::atomic<bool> done{false};
    std::thread media([&] {
        while (!done.load()) {
            Script().devicePlugin(kStrmTestTypeCPort, 0);
            Script().devicePlugin(kStrmTestHdmiPort, 1);
        }
    });
    for (int i = 0; i < 6; ++i) {
        SetKey("MEDIACTRL.VISOURCESTATE", i % 2 == 0 ? "0" : "1");
        ASSERT_EQ(StartStream(id), 0);
        ASSERT_EQ(VyraMediaStopStream(id), 0);
    }
    done.store(true);
    media.join();
    // The last key value (1) shows the port's own control.
    EXPECT_EQ(SourceType(id), kHdmiType);
    EXPECT_EQ(VyraMediaFreeStream(id), 0);
}

} // namespace
} // namespace strm_test
