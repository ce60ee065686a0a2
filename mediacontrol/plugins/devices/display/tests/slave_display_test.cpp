// The slave display control, built from the display library's objects into this program (the
// library does not export it), on a test HDMI output device whose port is fed through the
// virtual ports of a test HDMI input, against the stand-in video service: the virtual ports
// opened and closed in order, the composed picture sent to the virtual out, the own output
// showing the virtual in, and its own full-screen and scaling rules.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "media_device_in.h"
#include "media_device_out.h"
#include "media_log_capture.h"
#include "output_engine.h"
#include "slave_display_control.h"

namespace {

using devices_test::Bytes;
using devices_test::Cap;
using devices_test::Output;
using devices_test::Vctl;

// Every engine call in order, input and output, as "<name> <first header word>".
std::vector<std::string> Calls()
{
    static const std::map<uint32_t, std::string> names = {
        {VYRA_VIDEO_MSG_OPEN_VO_PORT, "vo open"}, {VYRA_VIDEO_MSG_GET_VO_PARAM, "vo get"},
        {VYRA_VIDEO_MSG_SET_VO_PARAM, "vo set"},  {VYRA_VIDEO_MSG_VO_START, "vo start"},
        {VYRA_VIDEO_MSG_SET_VO_SRC, "vo src"},    {VYRA_VIDEO_MSG_VO_STOP, "vo stop"},
        {VYRA_VIDEO_MSG_VO_CLOSE, "vo close"},    {VYRA_VIDEO_MSG_OPEN_VI_PORT, "vi open"},
        {VYRA_VIDEO_MSG_GET_VI_PARAM, "vi get"},  {VYRA_VIDEO_MSG_SET_VI_PARAM, "vi set"},
        {VYRA_VIDEO_MSG_VI_START, "vi start"},    {VYRA_VIDEO_MSG_VI_STOP, "vi stop"},
        {VYRA_VIDEO_MSG_CLOSE_VI_PORT, "vi close"},
    };
    devices_test::Fence();
    std::vector<std::string> out;
    for (const vctl_test::Request &r : Vctl::Requests()) {
        auto name = names.find(r.msgId);
        if (name != names.end()) {
            out.push_back(name->second + " " + std::to_string(devices_test::P1(r)));
        }
    }
    return out;
}

class HdmiIn : public MediaDeviceIn {
public:
    HdmiIn() : MediaDeviceIn(static_cast<int>(DEVICE_HDMI_IN), "hdmi in test") {}
    ~HdmiIn() override { MediaConfigRemoveListener(*this); }
    bool IsVideoTypeMatch(int type) override { return type == 3; }
    void OnRegisterMedia(const Parameters &) override { InitDevice(); }
};

// HDMI outputs whose controls are slave display controls, each with a group of its own.
class HdmiOut : public MediaDeviceOut {
public:
    HdmiOut() : MediaDeviceOut(static_cast<int>(DEVICE_HDMI_OUT), "hdmi out test") {}
    ~HdmiOut() override { MediaConfigRemoveListener(*this); }
    bool IsVideoTypeMatch(int type) override { return type == 1; }
    void OnRegisterMedia(const Parameters &) override { InitDevice(); }
    MediaControl *CreateControl(unsigned deviceId) override
    {
        PortInfo *port = GetDevicePortById(deviceId);
        return port != nullptr ? new SlaveDisplayControl(*this, port->GetVideoPort(), &group) : nullptr;
    }
    void DestoryControl(MediaControl &control) override { delete &control; }
    DisplayParamGroup group;
};

class SlaveDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        media_test::CaptureLog();
        devices_test::ScriptOutputEngine();
        VyraVideoInPortInfo input = devices_test::Input(5, 3, 1, 1920, 1080, 60, "hdmi in");
        input.pciePort = 9;
        devices_test::SetInputs({input});
        VyraVideoOutPortInfo own = Output(2, 1, 1, 1920, 1080, 60, "hdmi out", {{1920, 1080, 60, true}});
        own.pciePort = 5;
        VyraVideoOutPortInfo slave = Output(3, 1, 0, 1920, 1080, 60, "hdmi slave", {{1920, 1080, 60, true}});
        slave.isSlavePort = 1;
        devices_test::SetOutputs({own, slave});
        in = new HdmiIn();
        out = new HdmiOut();
        Media::RegisterMedia(*in, Parameters());
        Media::RegisterMedia(*out, Parameters());
        Script();
        devices_test::SetInputs({input});
        devices_test::SetOutputs({own, slave});
        control = static_cast<SlaveDisplayControl *>(out->OpenControl(0x1040200));
        ASSERT_NE(control, nullptr);
    }
    void TearDown() override
    {
        if (control != nullptr) {
            out->CloseControl(*control);
        }
        out->Shutdown();
        if (in != nullptr) {
            in->Shutdown();
        }
    }
    static bool Logged(MediaLogger::Level level, const char *function, const std::string &text)
    {
        return media_test::Log().HasLine(media_test::Line(level, function, "SlaveDisplayControl", text));
    }
    // A fresh record of requests; the engine's outputs report 1920 x 1080 at 60 frames.
    static void Script()
    {
        Vctl::Reset();
        devices_test::ScriptOutputEngine();
        std::lock_guard<std::mutex> guard(devices_test::Outputs().lock);
        uint32_t values[3] = {60, 1920, 1080};
        std::memcpy(devices_test::Outputs().param.data(), values, sizeof values);
    }
    HdmiIn *in = nullptr;
    HdmiOut *out = nullptr;
    SlaveDisplayControl *control = nullptr;
};

TEST_F(SlaveDisplayTest, TheVirtualPortsOpenAfterTheOwnOutputAndCloseInOrder)
{
    ASSERT_EQ(control->Start(), 0);
    EXPECT_EQ(control->VirtualIn(), 5u);
    EXPECT_EQ(control->VirtualOut(), 9u);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"vo open 2", "vo get 2", "vo set 2", "vo start 2",  // own output
                                                 "vo open 9", "vo get 9", "vo set 9", "vo start 9",  // virtual out
                                                 "vi open 5", "vi get 5", "vi set 5", "vi start 5",  // virtual in
                                                 "vo get 2", "vo src 2"}));
    // The own output shows the virtual in, as one full-size picture.
    Bytes shown = devices_test::LastBody(VYRA_VIDEO_MSG_SET_VO_SRC);
    EXPECT_EQ(devices_test::U32At(shown, 0), 1u);
    EXPECT_EQ(devices_test::U32At(shown, 24 + 4), 5u);
    EXPECT_EQ(devices_test::U32At(shown, 24 + 16), 1920u);
    EXPECT_EQ(devices_test::U32At(shown, 24 + 48), 1920u);
    EXPECT_EQ(devices_test::U32At(shown, 24 + 52), 1080u);

    // Composed pictures go to the virtual out.
    Script();
    EXPECT_EQ(control->SubmitDisplay(), 0);
    EXPECT_EQ(control->ClearDisplay(), 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"vo src 9", "vo src 9"}));
    // A new format resends the virtual in to the own output.
    DisplayFormat format;
    format.resolution = {1280, 720, 0, true};
    format.frameRate = 30;
    Script();
    EXPECT_EQ(control->SetFormat(format), 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"vo set 2", "vo get 2", "vo src 2"}));
    // The scale mode is the virtual out's, running or not.
    uint32_t scale = devices_test::U32At(devices_test::LastBody(VYRA_VIDEO_MSG_SET_VO_PARAM), 28);
    Script();
    EXPECT_EQ(control->SetScaleMode(scale != 0 ? 0 : 1), 0);
    control->EnableHalfScreen(true);  // nothing on a slave output
    EXPECT_EQ(Calls(), (std::vector<std::string>{"vo set 9"}));

    Script();
    EXPECT_EQ(control->Stop(), 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"vo src 9", "vi stop 5", "vi close 5", "vo stop 9", "vo close 9",
                                                 "vo src 2", "vo stop 2", "vo close 2"}));
    EXPECT_EQ(control->ControlStatus(), IMediaControl::CONTROL_CREATED);
}

TEST_F(SlaveDisplayTest, ALinkedSlaveOutputKeepsTheVirtualPortsRunning)
{
    ASSERT_EQ(control->Start(), 0);
    VyraVideoOutPortInfo slave = Output(3, 1, 1, 1920, 1080, 60, "hdmi slave", {{1920, 1080, 60, true}});
    slave.isSlavePort = 1;
    out->RecvPluginEvent(reinterpret_cast<uintptr_t>(&slave));
    Script();
    EXPECT_EQ(control->Stop(), 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"vo src 2", "vo stop 2", "vo close 2"}));
}

TEST_F(SlaveDisplayTest, FullScreenAndScalingFollowTheVirtualOut)
{
    EXPECT_TRUE(control->IsFullScreen({0, 0, 3840, 2160}));
    EXPECT_FALSE(control->IsFullScreen({0, 0, 1920, 1080}));  // the own output's size
    PortInfo *port = out->GetDevicePortById(0x1040200);
    ASSERT_NE(port, nullptr);
    uint32_t id = control->RequestParamId();
    DisplayViewParam view;
    view.rect = {100, 50, 100, 80};
    // No virtual size yet.
    EXPECT_EQ(control->SetParam(id, view), 0);
    EXPECT_TRUE(Logged(MediaLogger::ERROR, "CalScaleParam", "device[17039872] is not ready"));
    EXPECT_EQ(control->GetParam(id)->rect.w, 100);
    port->SetVirtualFormat({1920, 1080, 0, true});
    EXPECT_EQ(control->SetParam(id, view), 0);
    const DisplayViewParam *stored = control->GetParam(id);
    EXPECT_EQ(stored->rect.x, 200);
    EXPECT_EQ(stored->rect.y, 100);
    EXPECT_EQ(stored->rect.w, 200);  // no 256 minimum here
    EXPECT_EQ(stored->rect.h, 160);
}

TEST_F(SlaveDisplayTest, WithoutItsHdmiInputTheStartFailsAndKeepsWhatItOpened)
{
    in->Shutdown();
    in = nullptr;
    EXPECT_EQ(control->Start(), -1);
    EXPECT_TRUE(Logged(MediaLogger::ERROR, "GetVirtualPort", "Get hdmi camera failed!"));
    EXPECT_TRUE(Logged(MediaLogger::ERROR, "OnStart", "HandleVirtualPort error!"));
    EXPECT_EQ(control->ControlStatus(), IMediaControl::CONTROL_CREATED);
    EXPECT_EQ(control->GetEngine(), 2u);
}

} // namespace
