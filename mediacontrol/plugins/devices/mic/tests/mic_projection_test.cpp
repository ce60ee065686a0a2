// The capabilities that need a camera as the video source and the projection inputs, with
// capture media and a video source of the test's own registered in the real server. The
// device model routes the projection's audio to the room device's output ("config_audio_output"
// MIC_AUDIO_OUTPUT, 1 or 0: capabilities are read once per process, so each value is a program
// of its own); without that route no projection input is reported.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "media_absent_interfaces.h"
#include "media_capability.h"
#include "media_device.h"
#include "media_device_notify.h"
#include "media_json.h"
#include "media_parameters.h"
#include "mic_env.h"
#include "vyra_audio_msg.h"
#include "vyra_test_wait.h"

namespace mic_test {
namespace {

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
using spk_test::Logged;
using spk_test::LoggedCount;
using spk_test::Words;

std::vector<MediaDeviceNotify *> DeviceObservers(Media &media)
{
    std::vector<MediaDeviceNotify *> found;
    std::lock_guard<std::recursive_mutex> guard(media.SubjectMutex());
    for (Observer<IMedia> *observer : media.GetObservers()) {
        if (observer != nullptr && observer->kind == MediaDeviceNotify::kDeviceKind) {
            found.push_back(static_cast<MediaDeviceNotify *>(observer));
        }
    }
    return found;
}

// A capture device with named ports; its plug events reach its device observers.
class Capture : public MediaDevice {
public:
    Capture(uint32_t type, const char *name) : MediaDevice(static_cast<int>(type), name) {}
    PortInfo &Port(uint32_t deviceId, const std::string &name, int linkState)
    {
        PortInfo *port = AddDevicePort(deviceId);
        port->UpdateDeviceInfo("{\"deviceName\":\"" + name + "\",\"linkState\":" + std::to_string(linkState) + "}");
        return *port;
    }
    void Plug(uint32_t deviceId, uint32_t linkState)
    {
        GetDevicePortById(deviceId)->SetLinkState(static_cast<PortInfo::LinkState>(linkState));
        for (MediaDeviceNotify *observer : DeviceObservers(*this)) {
            observer->OnDevPlugin(this, deviceId, linkState);
        }
    }
};

// The main video source: its current port, and its change told to its device observers.
class VideoSource : public Media, public VideoSourceInterface {
public:
    VideoSource() : Media(0x10b0000, "video source test") {}
    void *Interfaces() override { return static_cast<VideoSourceInterface *>(this); }
    PortInfo *GetCurSourceInfo() override { return current; }
    int OnLogicLinkStateChange(int) override { return 0; }
    int VideoSourceUpdate(uint32_t) override { return 0; }
    void Change(PortInfo &port)
    {
        current = &port;
        for (MediaDeviceNotify *observer : DeviceObservers(*this)) {
            observer->OnSourceChange(this, 0, port.GetDeviceId());
        }
    }
    PortInfo *current = nullptr;
};

constexpr bool kRouted = MIC_AUDIO_OUTPUT == 1;
constexpr uint32_t kCameraPort = 0x1010100;
constexpr uint32_t kHdmiPort = 0x1030100;
constexpr uint32_t kTypeCPort = 0x1090100;
constexpr uint32_t kHdmiMicPort = 0xAA000020;

// The media of the test, registered in the server (the microphone starts to watch them) and
// shut down again at the end.
class MicProjection : public MicTest {
protected:
    void SetUp() override
    {
        MicTest::SetUp();
        static const bool loaded = [] {
            const std::filesystem::path file =
                std::filesystem::path(CfgDir()) / "mediacontrol/capability/capability.xml";
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file) << "<?xml version=\"1.0\"?>\n<caps>\n<config_audio_output capability=\""
                                << MIC_AUDIO_OUTPUT << "\"/>\n</caps>\n";
            MediaCapabilityInit(0);
            return MediaGetCapability("config_audio_output") == MIC_AUDIO_OUTPUT;
        }();
        ASSERT_TRUE(loaded);
        spk_test::Script([](spk_test::Engine &e) { e.inputs.push_back(spk_test::Input(kHdmiMicPort, "HDMI IN", 1)); });
        OnServer([this] {
            ASSERT_EQ(IMedia::GetMedia(0x1010000), nullptr);
            ASSERT_EQ(IMedia::GetMedia(0x1030000), nullptr);
            ASSERT_EQ(IMedia::GetMedia(0x10b0000), nullptr);
            camera = new Capture(0x1010000, "camera test");
            camera->Port(kCameraPort, "Camera", 1);
            hdmi = new Capture(0x1030000, "hdmi in test");
            hdmi->Port(kHdmiPort, "HDMI IN", 1);
            hdmi->Port(0x1030200, "HDMI IN 2", 0);
            Parameters none;
            Media::RegisterMedia(*camera, none);
            Media::RegisterMedia(*hdmi, none);
            Mic().ReloadMicInfo();
        });
        ClearRequests();
        spk_test::ClearLog();
    }
    void TearDown() override
    {
        OnServer([this] {
            if (source != nullptr) {
                source->Shutdown();
            }
            hdmi->Shutdown();
            camera->Shutdown();
        });
        MicTest::TearDown();
    }
    void RegisterSource(PortInfo &current)
    {
        OnServer([&] {
            source = new VideoSource();
            source->current = &current;
            Media::RegisterMedia(*source, Parameters());
        });
    }
    // A change the microphone keeps from its listener: delivered in order before a later
    // change of another listened key, whose handling is logged.
    static void SetListenedConfig(const std::string &key, const std::string &value)
    {
        SetConfig(key, value);
        ToggleMarker();
    }
    static void ToggleMarker()
    {
        avSyncMark = avSyncMark == 0 ? 1 : 0;
        SetConfig("AUDIO.AVSYNC", std::to_string(avSyncMark));
        WaitLogged("key AUDIO.AVSYNC value " + std::to_string(avSyncMark));
        spk_test::ClearLog();
    }
    static int avSyncMark;
    static uint32_t MicId(const std::string &name)
    {
        uint32_t found = 0;
        OnServer([&] {
            std::vector<uint32_t> ids;
            Mic().GetDeviceIds(ids);
            for (uint32_t id : ids) {
                MicInfo info;
                if (Mic().GetMicrophoneInfo(id, info) == 0 && info.name == name) {
                    found = id;
                }
            }
        });
        return found;
    }
    Capture *camera = nullptr;
    Capture *hdmi = nullptr;
    VideoSource *source = nullptr;
};

int MicProjection::avSyncMark = 0;

TEST_F(MicProjection, CapabilitiesThatNeedACameraCloseWhenTheVideoSourceIsNoCamera)
{
    RegisterSource(*camera->GetDevicePortById(kCameraPort));
    EXPECT_TRUE(Logged("init capability, enable[1]"));
    // Asked for, and allowed while the camera is the source: open.
    OnServer([] {
        for (uint32_t t : {1u, 14u, 15u, 0u}) {
            Mic().RefreshAudioCapbility(t, 1);
        }
    });
    OnServer([] {});
    for (uint32_t t : {1u, 14u, 15u, 0u}) {
        EXPECT_TRUE(Logged("switch cap " + std::to_string(t) + " into open")) << t;
    }
    ClearRequests();
    spk_test::ClearLog();
    OnServer([this] { source->Change(*hdmi->GetDevicePortById(kHdmiPort)); });
    EXPECT_EQ(Posted(AUD_SER_MSG_SET_AUDIO_CAP), (Pairs{{1, 0}, {14, 0}, {15, 0}, {0, 0}}));
    EXPECT_EQ(LoggedCount("into close"), 4u);
    EXPECT_TRUE(Logged(" port->GetDeviceType()  0x1030000, DEVICE_CAMERA=0x1010000"));
    // Another source that is no camera: nothing changes.
    ClearRequests();
    OnServer([this] { source->Change(*hdmi->GetDevicePortById(0x1030200)); });
    EXPECT_EQ(Posted(AUD_SER_MSG_SET_AUDIO_CAP), Pairs{});
    // The camera again: they open again.
    OnServer([this] { source->Change(*camera->GetDevicePortById(kCameraPort)); });
    EXPECT_EQ(Posted(AUD_SER_MSG_SET_AUDIO_CAP), (Pairs{{1, 1}, {14, 1}, {15, 1}, {0, 1}}));
    // A source of a media that is not there changes nothing.
    ClearRequests();
    OnServer([this] {
        for (MediaDeviceNotify *observer : DeviceObservers(*source)) {
            observer->OnSourceChange(source, 0, 0x1870100);
        }
        for (uint32_t t : {1u, 14u, 15u, 0u}) {
            Mic().RefreshAudioCapbility(t, 0);
        }
    });
    EXPECT_TRUE(Logged("1|OnSourceChange|get IMediaDevice error"));
    EXPECT_EQ(Posted(AUD_SER_MSG_SET_AUDIO_CAP), (Pairs{{1, 0}, {14, 0}, {15, 0}, {0, 0}}));
}

// A projection input plugged in is reported as abnormal only when all eight conditions hold.
TEST_F(MicProjection, APluggedProjectionInputIsReportedWhenItsAudioWouldTakeTheWrongPath)
{
    RegisterSource(*camera->GetDevicePortById(kCameraPort));
    const uint32_t id = MicId("HDMI IN");
    ASSERT_NE(id, 0u);
    MicObserver mic(MicNotify::kMicKind);
    mic.Listen(MicMedia(), {false, 0, 0});
    // The HDMI speaker connected, the set-up of two screens, an OPS in use.
    RaiseEvent(2, Words({0xBB000001, 1, 0}));
    SetConfig("MEDIACTRL.VO.DOUBLESCREENPOLICY", "1");
    SetConfig("DEVM.OPS.USEMODE", "1");
    SetListenedConfig("AUDIO.OUTPUT_MODE", "0");
    const std::string abnormal = "abnormal {\n\t\"abnormalType\" : 1,\n\t\"deviceId\" : " + std::to_string(id) +
                                 ",\n\t\"plugStatus\" : 1\n}\n";
    struct Case {
        const char *name;
        std::function<void()> spoil;
        std::function<void()> mend;
        uint32_t linkState;
        bool reported;
    };
    const std::vector<Case> cases = {
        {"all hold", nullptr, nullptr, 1, kRouted},
        {"unplugged", nullptr, nullptr, 0, false},
        {"one screen", [] { SetConfig("MEDIACTRL.VO.DOUBLESCREENPOLICY", "0"); },
         [] { SetConfig("MEDIACTRL.VO.DOUBLESCREENPOLICY", "1"); }, 1, false},
        {"HDMI speaker out", [] { RaiseEvent(2, Words({0xBB000001, 0, 0})); },
         [] { RaiseEvent(2, Words({0xBB000001, 1, 0})); }, 1, false},
        {"no OPS", [] { SetConfig("DEVM.OPS.USEMODE", "0"); }, [] { SetConfig("DEVM.OPS.USEMODE", "1"); }, 1, false},
        {"the video source", [this] { OnServer([this] { source->current = hdmi->GetDevicePortById(kHdmiPort); }); },
         [this] { OnServer([this] { source->current = camera->GetDevicePortById(kCameraPort); }); }, 1, false},
        {"output mode 3", [] { SetListenedConfig("AUDIO.OUTPUT_MODE", "3"); },
         [] { SetListenedConfig("AUDIO.OUTPUT_MODE", "0"); }, 1, false},
        {"all hold again", nullptr, nullptr, 1, kRouted},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The capture port's plug event: the input is a projection input, not yet reported.
        OnServer([this, &c] { hdmi->Plug(kHdmiPort, c.linkState); });
        if (c.spoil) {
            c.spoil();
        }
        (void)mic.Take();
        RaiseEvent(1, Words({kHdmiMicPort, c.linkState, 0}));
        std::vector<std::string> abnormals;
        for (const std::string &call : mic.Take()) {
            if (call.rfind("abnormal", 0) == 0) {
                abnormals.push_back(call);
            }
        }
        EXPECT_EQ(abnormals, c.reported ? std::vector<std::string>{abnormal} : std::vector<std::string>{});
        if (c.mend) {
            c.mend();
        }
    }
    // Plugged a second time with no plug event of the port between: reported once.
    RaiseEvent(1, Words({kHdmiMicPort, 1, 0}));
    for (const std::string &call : mic.Take()) {
        EXPECT_NE(call.rfind("abnormal", 0), 0u) << call;
    }
    // Only a reported input counts as plugged in already.
    EXPECT_TRUE(Logged(std::string("DOUBLESCREENPOLICY:1,m_audioOutputMode:0,linkState:1,hdmiConnectState:1 opsMode=1 "
                                   "checkIsPlugIn=") +
                       (kRouted ? "0" : "1") + " checkIsvieoSouce:0"));
    // A plug event of a port no input is named after.
    OnServer([this] { hdmi->Plug(0x1030200, 1); });
    EXPECT_TRUE(Logged("1|OnProjecttionDevPlugin|plug Not found 0x1030200 HDMI IN 2"));
    mic.Quit(MicMedia());
    RaiseEvent(2, Words({0xBB000001, 0, 0}));
    SetConfig("MEDIACTRL.VO.DOUBLESCREENPOLICY", "0");
    SetConfig("DEVM.OPS.USEMODE", "0");
    SetListenedConfig("AUDIO.OUTPUT_MODE", "0");
    if (avSyncMark != 0) {
        ToggleMarker();
    }
}

// The wireless-audio set-up's table takes the Type-C ports once; without an OPS media it stops
// there.
TEST_F(MicProjection, TheWirelessTableTakesTheCapturePortsOnce)
{
    static bool initialised = false;
    Capture *typeC = nullptr;
    OnServer([&] {
        typeC = new Capture(0x1090000, "type-c test");
        typeC->Port(kTypeCPort, "Type-C", 1);
        Media::RegisterMedia(*typeC, Parameters());
        MicMedia().OnDeviceInitialized();
        MicMedia().OnDeviceInitialized();
    });
    if (!initialised) {
        EXPECT_TRUE(Logged("3|OnDeviceInitialized|can not support device ops"));
        EXPECT_EQ(LoggedCount("No need initialized."), 1u);
    } else {
        EXPECT_EQ(LoggedCount("No need initialized."), 2u);
    }
    initialised = true;
    // The Type-C port is listened to as a projection capture port.
    OnServer([&] { typeC->Plug(kTypeCPort, 1); });
    EXPECT_TRUE(Logged("1|OnProjecttionDevPlugin|plug Not found 0x1090100 Type-C"));
    OnServer([&] { typeC->Shutdown(); });
}

// At load the plugged projection inputs count as reported: the first plug event of the input
// alone reports nothing until its capture port is plugged again.
TEST_F(MicProjection, AReloadTakesTheCapturePortsLinkStates)
{
    OnServer([] { Mic().ReloadMicInfo(); });
    EXPECT_TRUE(Logged("set projDevPlugState HDMI IN plugState=1"));
    EXPECT_TRUE(Logged("1|InitProjectionDevPlugStatus|get typecDevice error"));
}

} // namespace
} // namespace mic_test
