// The screen plug-in opened by the real module manager against the stand-in video service task:
// the cast-in device's ports are the engine's screen-capture inputs, and its controls open and
// close those inputs through the real object model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input_engine.h"
#include "media_device.h"
#include "media_log_capture.h"
#include "media_module.h"
#include "video_capture_interface.h"

namespace {

using devices_test::EngineCalls;
using devices_test::Input;
using devices_test::SetInputs;

constexpr uint32_t kCastIn = 0x1870000;

// The module manager started, the screen plug-in not loaded yet.
class ScreenPluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        media_test::CaptureLog();
        devices_test::ScriptInputEngine();
        // Two screens the engine can capture and an HDMI input, which is no screen.
        SetInputs({Input(0, 20, 1, 1920, 1080, 60, "screen 0"), Input(1, 20, 1, 2560, 1440, 60, "screen 1"),
                   Input(2, 3, 1, 1920, 1080, 60, "HDMI")});
        InitParameters params{"RedarOdeDivOra", "MCQ"};
        ASSERT_EQ(MediaStartInitializer(params), 0);
        manager_ = static_cast<ModuleManager *>(IMedia::GetMedia(kModuleManagerType));
        ASSERT_NE(manager_, nullptr);
    }
    void TearDown() override { EXPECT_EQ(MediaStartUnInitializer(), 0); }
    ModuleManager *manager_ = nullptr;
};

// The screen plug-in loaded.
class CastInTest : public ScreenPluginTest {
protected:
    void SetUp() override
    {
        ScreenPluginTest::SetUp();
        ASSERT_NE(manager_, nullptr);
        ASSERT_EQ(manager_->RegisterModule("libvyra_mediacontrol_device_screen.so"), 0);
    }
};

TEST_F(CastInTest, ScreenCaptureInputsBecomePortsWhoseControlsCaptureThem)
{
    Media *media = IMedia::GetMedia(kCastIn);
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->Name(), "CastInManager");
    EXPECT_EQ(media->Type(), static_cast<int>(kCastIn));
    IMediaDevice *device = media->DeviceInterface();
    ASSERT_NE(device, nullptr);
    std::vector<uint32_t> ids;
    for (PortInfo *port : device->GetDevicePort()) {
        ids.push_back(port->GetDeviceId());
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{0x1870000, 0x1870100}));
    EXPECT_EQ(device->GetDevicePortById(0x1870100)->GetDeviceName(), "screen 1");

    // An id without a port gets nothing.
    EXPECT_EQ(media->OpenControl(0x1870200), nullptr);
    EXPECT_TRUE(media_test::Log().HasLine(
        media_test::Line(MediaLogger::ERROR, "CreateControl", "CastInManager", "not such device 0x1870200")));

    MediaControl *control = media->OpenControl(0x1870100);
    ASSERT_NE(control, nullptr);
    auto *capture = static_cast<IVideoCapture *>(control->Interfaces());
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->GetCapturePort(), 1u);
    EXPECT_EQ(capture->GetCaptureId(), 1u);
    EXPECT_EQ(control->ControlStatus(), IMediaControl::CONTROL_CREATED);
    media->CloseControl(*control);
    EXPECT_EQ(EngineCalls(), (std::vector<std::string>{"open 1", "close 1"}));

    // The boot event refreshes the ports from the engine.
    SetInputs({Input(0, 20, 0, 1920, 1080, 60, "screen 0"), Input(1, 20, 1, 2560, 1440, 60, "screen 1")});
    IMedia::BroadcastEvent(IMedia::MEDIA_BOOT_EVENT);
    EXPECT_EQ(device->GetDevicePortById(0x1870000)->GetLinkState(), 0);
    EXPECT_EQ(device->GetDevicePortById(0x1870100)->GetLinkState(), 1);
}

TEST_F(CastInTest, UnloadingWithAControlOpenWaitsForItsClose)
{
    Media *media = IMedia::GetMedia(kCastIn);
    ASSERT_NE(media, nullptr);
    MediaControl *control = media->OpenControl(0x1870000);
    ASSERT_NE(control, nullptr);
    manager_->UnregisterModule(kCastIn);
    // The device goes only with its last control; the library stays mapped meanwhile.
    EXPECT_EQ(IMedia::GetMedia(kCastIn), media);
    EXPECT_TRUE(media->IsShutdownPending());
    EXPECT_EQ(EngineCalls(), (std::vector<std::string>{"open 0"}));
    media->CloseControl(*control);
    EXPECT_EQ(IMedia::GetMedia(kCastIn), nullptr);
    EXPECT_EQ(EngineCalls(), (std::vector<std::string>{"open 0", "close 0"}));
}

// A media object registered by the test itself, outside every module.
class OutsideMedia : public Media {
public:
    OutsideMedia() : Media(static_cast<int>(kCastIn), "outside") {}
};

TEST_F(ScreenPluginTest, AnAlreadyRegisteredCastInDeviceRefusesTheLoad)
{
    auto *outside = new OutsideMedia;
    Media::RegisterMedia(*outside, Parameters());
    EXPECT_EQ(manager_->RegisterModule("libvyra_mediacontrol_device_screen.so"), -1);
    EXPECT_EQ(IMedia::GetMedia(kCastIn), outside);  // the owner keeps its object
    EXPECT_EQ(EngineCalls(), std::vector<std::string>{});
    outside->Shutdown();
}

} // namespace
