// The black-screen plug-in opened by the real module manager against the stand-in video service
// task: the virtual inputs as ports, picture requests completed and given inputs, the captures
// that play them replaced, started and stopped as the engine sees it, availability notices,
// permanent pictures once a UVC output device appears, and the generated picture files.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "input_engine.h"
#include "media_absent_interfaces.h"
#include "media_device_notify.h"
#include "media_log_capture.h"
#include "media_module.h"
#include "output_engine.h"
#include "video_capture_interface.h"
#include "virtual_image_interface.h"
#include "vyra_test_paths.h"

namespace {

using devices_test::EngineCalls;
using devices_test::Input;
using devices_test::SetInputs;
using devices_test::Vctl;

uint32_t Id(uint32_t port)
{
    return kDeviceVirtualIn | (port << 8);
}

// The engine ports the pictures were set on, with their paths.
std::vector<std::string> PicturesSet()
{
    devices_test::Fence();
    std::vector<std::string> out;
    for (const vctl_test::Request &r : Vctl::RequestsOf(VYRA_VIDEO_MSG_SET_VIRTUAL_VI_PARAM)) {
        std::string path(reinterpret_cast<const char *>(r.data.data() + 16));
        out.push_back(std::to_string(devices_test::P1(r)) + " " + path);
    }
    return out;
}

class Availability : public MediaDeviceNotify {
public:
    void OnAvailability(IMedia *, uint32_t deviceId, int32_t state) override
    {
        char text[32];
        std::snprintf(text, sizeof text, "%#x %d", deviceId, state);
        lines.push_back(text);
    }
    std::vector<std::string> lines;
};

class VirtualImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        media_test::CaptureLog();
        devices_test::ScriptOutputEngine();
        InitParameters params{"RedarOdeDivOra", "MCQ"};
        ASSERT_EQ(MediaStartInitializer(params), 0);
        manager = static_cast<ModuleManager *>(IMedia::GetMedia(kModuleManagerType));
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override
    {
        for (MediaControl *c : opened) {
            media->CloseControl(*c);
        }
        EXPECT_EQ(MediaStartUnInitializer(), 0);
    }
    // Loads the plug-in over these inputs: virtual ones of both sizes and a camera input.
    void Load(std::vector<VyraVideoInPortInfo> inputs)
    {
        SetInputs(inputs);
        ASSERT_EQ(manager->RegisterModule("libvyra_mediacontrol_device_black_screen.so"), 0);
        media = IMedia::GetMedia(static_cast<int>(kDeviceVirtualIn));
        ASSERT_NE(media, nullptr);
        images = static_cast<IVirtualImageManager *>(media->Interfaces());
        ASSERT_NE(images, nullptr);
    }
    void LoadDefault()
    {
        Load({Input(20, 8, 1, 1920, 1080), Input(21, 8, 1, 1920, 1080), Input(22, 8, 1, 1280, 720),
              Input(19, 8, 1, 1920, 1080), Input(5, 3, 1, 1920, 1080)});
    }
    MediaControl *Open()
    {
        MediaControl *c = media->OpenControl(0);
        if (c != nullptr) {
            opened.push_back(c);
        }
        return c;
    }
    void Close(MediaControl *c)
    {
        opened.erase(std::find(opened.begin(), opened.end(), c));
        media->CloseControl(*c);
    }
    static IVirtualImage *Image(MediaControl *c) { return static_cast<IVirtualImage *>(c->Interfaces()); }
    int Set(MediaControl *c, int32_t type, const std::string &path = "")
    {
        VirtualImageRequest r;
        r.imageType = type;
        r.path = path;
        return Image(c)->SetVirtualImage(r);
    }
    static bool Logged(MediaLogger::Level level, const char *function, const std::string &text)
    {
        return media_test::Log().HasLine(media_test::Line(level, function, "VirtualImageManager", text));
    }
    ModuleManager *manager = nullptr;
    Media *media = nullptr;
    IVirtualImageManager *images = nullptr;
    std::vector<MediaControl *> opened;
};

TEST_F(VirtualImageTest, VirtualInputsBecomePortsAndRequestsAreCompleted)
{
    LoadDefault();
    std::vector<uint32_t> ids;
    for (PortInfo *port : media->DeviceInterface()->GetDevicePort()) {
        ids.push_back(port->GetDeviceId());
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{Id(20), Id(21), Id(22), Id(19)}));
    EXPECT_TRUE(media_test::Log().HasLine(
        media_test::Line(MediaLogger::INFO, "OnRegisterMedia", "VirtualImageManager", "black_screen num=4")));

    struct Case {
        int32_t type;
        std::string path;
        int result;
        int32_t resolved;
        std::string resolvedPath;
    };
    const Case cases[] = {
        {9, "/pictures/transition_1080P.yuv", 0, 7, "/pictures/transition_1080P.yuv"},
        {9, "/pictures/own.yuv", 0, 5, "/pictures/own.yuv"},
        {2, "", 0, 2, "mainisclosed_1080p.yuv"},
        {9, "", -1, 9, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.type));
        MediaControl *control = Open();
        ASSERT_NE(control, nullptr);
        VirtualImageRequest request;
        request.imageType = c.type;
        request.path = c.path;
        EXPECT_EQ(images->SetVirtualImage(control, request), c.result);
        EXPECT_EQ(request.imageType, c.resolved);
        EXPECT_EQ(request.path, c.resolvedPath);
    }
    EXPECT_TRUE(Logged(MediaLogger::ERROR, "SetVirtualImage", "get video port error, type[9]"));
    // Without a UVC output device every type may be registered.
    EXPECT_TRUE(Logged(MediaLogger::ERROR, "IsImageTypeRegister", "uvcinterface is null"));
    EXPECT_EQ(PicturesSet(), (std::vector<std::string>{"20 /pictures/transition_1080P.yuv", "21 /pictures/own.yuv",
                                                       "19 mainisclosed_1080p.yuv"}));
    // The controls answer their input's device id, and object-model lookups find them there.
    EXPECT_EQ(opened[0]->GetDeviceId(), Id(20));
    EXPECT_EQ(media->GetControllerByDeviceId(Id(21)).size(), 1u);
    EXPECT_EQ(images->GetImageTypeByDeviceId(Id(20)), 7);
    EXPECT_EQ(images->GetImageTypeByDeviceId(Id(21)), 5);
    EXPECT_EQ(images->GetImageTypeByDeviceId(Id(7)), 9);
    EXPECT_EQ(Image(opened[0])->GetImageType(), 7);
    EXPECT_EQ(opened[3]->GetDeviceId(), 0xFFFFFFFFu);  // never shown a picture
    EXPECT_EQ(opened[3]->Start(), -1);
}

TEST_F(VirtualImageTest, TablePicturesTakeInputsOfTheirHeight)
{
    // Inputs are visited in the engine's order. The BYOM picture takes the input of port 19
    // whatever its height and state, or a 720-line input met before it.
    struct Case {
        std::vector<VyraVideoInPortInfo> inputs;
        std::vector<int32_t> types;
        std::vector<uint32_t> ports;  // 0: refused
    };
    const Case cases[] = {
        {{Input(20, 8, 1, 1920, 1080), Input(21, 8, 1, 1920, 1080), Input(22, 8, 1, 1280, 720)},
         {2, 8, 6, 0, 7},
         {20, 21, 22, 0, 0}},
        {{Input(19, 8, 0, 1920, 1080), Input(20, 8, 1, 1920, 1080), Input(22, 8, 1, 1280, 720)},
         {6, 0, 2},
         {19, 20, 0}},
        // BLACK takes any free input, of any height.
        {{Input(22, 8, 1, 1280, 720)}, {0, 6}, {22, 0}},
    };
    for (const Case &c : cases) {
        Load(c.inputs);
        Vctl::Reset();
        devices_test::ScriptOutputEngine();
        SetInputs(c.inputs);
        std::vector<uint32_t> got;
        for (int32_t type : c.types) {
            MediaControl *control = Open();
            got.push_back(Set(control, type) == 0 ? control->GetDeviceId() >> 8 & 0xFF : 0);
        }
        EXPECT_EQ(got, c.ports);
        for (MediaControl *control : opened) {
            media->CloseControl(*control);
        }
        opened.clear();
        EXPECT_EQ(MediaStartUnInitializer(), 0);
        InitParameters params{"RedarOdeDivOra", "MCQ"};
        ASSERT_EQ(MediaStartInitializer(params), 0);
        manager = static_cast<ModuleManager *>(IMedia::GetMedia(kModuleManagerType));
    }
    EXPECT_TRUE(Logged(MediaLogger::ERROR, "RegisterImageInfo", "register image info error, image path[transition_1080P.yuv]"));
}

TEST_F(VirtualImageTest, CallerNamedPicturesClaimAnInputUntilTheirLastControlGoes)
{
    Load({Input(20, 8, 1, 1920, 1080), Input(21, 8, 1, 1920, 1080)});
    MediaControl *a1 = Open();
    MediaControl *a2 = Open();
    MediaControl *b = Open();
    MediaControl *c = Open();
    EXPECT_EQ(Set(a1, 5, "/u/a.yuv"), 0);
    EXPECT_EQ(Set(a2, 9, "/u/a.yuv"), 0);
    EXPECT_EQ(Set(b, 5, "/u/b.yuv"), 0);
    EXPECT_EQ(Set(c, 5, "/u/c.yuv"), -1);  // used up
    EXPECT_EQ(a1->GetDeviceId(), Id(20));
    EXPECT_EQ(a2->GetDeviceId(), Id(20));
    EXPECT_EQ(b->GetDeviceId(), Id(21));
    EXPECT_TRUE(Logged(MediaLogger::ERROR, "GetImageId", "GetImageId error."));
    EXPECT_EQ(media->PrintDeviceInfo(),
              "name: /u/a.yuv            \ndeviceId: 0x1131400  phyId: 20         type: 5 \nwidth:    1920 height: 1080\n"
              "name: /u/b.yuv            \ndeviceId: 0x1131500  phyId: 21         type: 5 \nwidth:    1920 height: 1080\n");
    Close(a1);
    EXPECT_EQ(Set(c, 5, "/u/c.yuv"), -1);  // a2 still holds it
    Close(a2);
    EXPECT_NE(media->PrintDeviceInfo().find("name: <blank>             \ndeviceId: 0x1131400"), std::string::npos);
    EXPECT_EQ(Set(c, 5, "/u/c.yuv"), 0);
    EXPECT_EQ(c->GetDeviceId(), Id(20));
    EXPECT_EQ(images->GetImageTypeByDeviceId(Id(20)), 5);
}

TEST_F(VirtualImageTest, AReplacedPictureKeepsTheControlsStateAndObserversHearOfIt)
{
    LoadDefault();
    Availability observer;
    observer.Listen(*media, MediaObserverInfo::ObserverInfo{false, 1, 0xFFFFFFFFu});
    MediaControl *control = Open();
    ASSERT_EQ(Set(control, 0), 0);
    ASSERT_EQ(control->Start(), 0);
    EXPECT_EQ(control->ControlStatus(), IMediaControl::CONTROL_RUNNING);
    Vctl::Reset();
    devices_test::ScriptOutputEngine();
    // Running: the new capture opens the other input, plays the picture and starts.
    ASSERT_EQ(Set(control, 2), 0);
    EXPECT_EQ(EngineCalls(), (std::vector<std::string>{"open 21", "get 21", "set 21", "start 21"}));
    EXPECT_EQ(control->GetDeviceId(), Id(21));
    // Stopped: the new capture is started and stopped again.
    ASSERT_EQ(control->Stop(), 0);
    EXPECT_EQ(control->ControlStatus(), IMediaControl::CONTROL_STOPPED);
    Vctl::Reset();
    devices_test::ScriptOutputEngine();
    ASSERT_EQ(Set(control, 8), 0);
    EXPECT_EQ(EngineCalls(), (std::vector<std::string>{"open 19", "get 19", "set 19", "start 19", "stop 19"}));
    EXPECT_EQ(observer.lines, (std::vector<std::string>{"0x1131400 1", "0x1131500 0"}));
    observer.Quit(*media);

    // A picture the engine refuses leaves the control as it was; the refused capture is freed.
    devices_test::Refuse(VYRA_VIDEO_MSG_SET_VIRTUAL_VI_PARAM);
    EXPECT_EQ(Set(control, 9, "/u/other.yuv"), -1);
    EXPECT_TRUE(Logged(MediaLogger::ERROR, "SetVirtualImage", "Set virtual in src failed, engNo:22"));
    EXPECT_EQ(control->GetDeviceId(), Id(19));
    EXPECT_EQ(Image(control)->GetImageType(), 8);
}

TEST_F(VirtualImageTest, TheSharedInputStopsWithItsLastRunningPicture)
{
    LoadDefault();
    MediaControl *first = Open();
    MediaControl *second = Open();
    ASSERT_EQ(Set(first, 0), 0);
    ASSERT_EQ(Set(second, 0), 0);
    ASSERT_EQ(first->GetDeviceId(), second->GetDeviceId());
    ASSERT_EQ(first->Start(), 0);
    ASSERT_EQ(second->Start(), 0);
    Vctl::Reset();
    devices_test::ScriptOutputEngine();
    ASSERT_EQ(first->Stop(), 0);
    EXPECT_TRUE(EngineCalls().empty());
    ASSERT_EQ(second->Stop(), 0);
    EXPECT_EQ(EngineCalls(), (std::vector<std::string>{"stop 20"}));
    // Sources recorded by callers find their streams' controls.
    Image(first)->SetSourceDeviceId(0x1010100);
    EXPECT_TRUE(images->GetStreamsBySourceDeviceId(0x1010100).empty());
    EXPECT_NE(first->Print().find("virtualDeviceId: 0x1131400 sourceDeviceId: 0x1010100\r\nimageType: BLACK"),
              std::string::npos);
}

// A UVC output device that allows every picture.
class UvcOut : public Media, public UvcOutInterface {
public:
    UvcOut() : Media(static_cast<int>(kDeviceUvcOut), "uvc test") {}
    void *Interfaces() override { return static_cast<UvcOutInterface *>(this); }
    int ByomCtrl(uint32_t, int, uint32_t) override { return 0; }
    uint32_t GetUvcState() override { return 0; }
    bool IsMasterChip() override { return true; }
    void Reserved() override {}
    void SetSlaveUvcInfo(const void *, uint32_t) override {}
    void SetMasterUvcInfo(const void *, uint32_t) override {}
    void SetCallStatus(int32_t) override {}
    void OnAudioRestart() override {}
    void ResetStatus() override {}
    void ResetStatusAfterVideoStart() override {}
    void UvcConnect(const void *, uint32_t) override {}
    void UvcDisconnect(const void *, uint32_t) override {}
    void UvcSetup(const void *, uint32_t) override {}
    void UvcStreamOn(const void *, uint32_t) override {}
    void UvcStreamOff(const void *, uint32_t) override {}
    void UvcData(const void *, uint32_t) override {}
};

TEST_F(VirtualImageTest, PermanentPicturesRunOnceAUvcOutputAppearsAndCloseAtUnload)
{
    LoadDefault();
    EXPECT_EQ(images->GetVirtualControl(7), nullptr);
    auto *uvc = new UvcOut();
    Media::RegisterMedia(*uvc, Parameters());
    MediaControl *transition = images->GetVirtualControl(7);
    MediaControl *byom = images->GetVirtualControl(6);
    ASSERT_NE(transition, nullptr);
    ASSERT_NE(byom, nullptr);
    EXPECT_EQ(transition->ControlStatus(), IMediaControl::CONTROL_RUNNING);
    EXPECT_EQ(byom->GetDeviceId(), Id(22));  // the 720-line input, met before port 19
    EXPECT_EQ(media->GetController().size(), 2u);
    Vctl::Reset();
    devices_test::ScriptOutputEngine();
    // The unload stops and closes them before the device's shutdown, which then completes.
    EXPECT_EQ(MediaStartUnInitializer(), 0);
    std::vector<std::string> calls = EngineCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "stop 20"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "stop 22"), 1);
    EXPECT_EQ(IMedia::GetMedia(static_cast<int>(kDeviceVirtualIn)), nullptr);
    uvc->Shutdown();
    InitParameters params{"RedarOdeDivOra", "MCQ"};
    ASSERT_EQ(MediaStartInitializer(params), 0);
}

TEST(VirtualImagePictures, TheBuildMakesEveryTablePicture)
{
    struct File {
        const char *name;
        uintmax_t size;
    };
    const File files[] = {
        {"blackscreen_1080p.yuv", 1920 * 1080 * 3 / 2},  {"mainisclosed_1080p.yuv", 1920 * 1080 * 3 / 2},
        {"auxisinvalid_1080p.yuv", 1920 * 1080 * 3 / 2}, {"ops_disconnect_1080p.yuv", 1920 * 1080 * 3 / 2},
        {"byom_720p.yuv", 1280 * 720 * 3 / 2},           {"transition_1080P.yuv", 1920 * 1080 * 3 / 2},
        {"audio_rem_main_1080p.yuv", 1920 * 1080 * 3 / 2},
    };
    std::filesystem::path dir(PICTURE_DIR);
    size_t count = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        (void)entry;
        ++count;
    }
    EXPECT_EQ(count, 7u);
    for (const File &f : files) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(std::filesystem::exists(dir / f.name));
        EXPECT_EQ(std::filesystem::file_size(dir / f.name), f.size);
    }
}

} // namespace
