// The virtual camera output plug-in opened by the real module manager against the stand-in
// video service task, beside the black-screen plug-in: outputs switched on and off, controls
// built on the last switched output, sources taken from virtual images and decoders, and the
// one-picture record the output engine receives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "input_engine.h"
#include "media_log_capture.h"
#include "media_module.h"
#include "output_engine.h"
#include "test_decoder.h"
#include "virtual_camera_out_interface.h"
#include "virtual_image_interface.h"

namespace {

using devices_test::Bytes;
using devices_test::LastBody;
using devices_test::Output;
using devices_test::OutputCalls;
using devices_test::U32At;
using devices_test::Vctl;

uint32_t Id(uint32_t port)
{
    return kDeviceVirtualCameraOut | (port << 8);
}

void Put(Bytes &b, size_t at, uint32_t v)
{
    std::memcpy(&b[at], &v, 4);
}

// The one-picture record of a source on a w x h output.
Bytes OnePicture(uint8_t kind, uint32_t engine, uint32_t w, uint32_t h)
{
    Bytes b(4104, 0);
    Put(b, 0, 1);
    Put(b, 4, w);
    Put(b, 8, h);
    b[24] = kind;
    Put(b, 24 + 4, engine);
    Put(b, 24 + 16, w);
    Put(b, 24 + 20, h);
    Put(b, 24 + 48, w);
    Put(b, 24 + 52, h);
    return b;
}

class VirtualCameraOutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        media_test::CaptureLog();
        devices_test::ScriptOutputEngine();
        devices_test::SetInputs({devices_test::Input(20, 8, 1, 1920, 1080)});
        devices_test::SetOutputs({Output(30, 14, 1, 1280, 720, 30, "vcam 0"), Output(31, 14, 1, 1280, 720, 30, "vcam 1"),
                                  Output(1, 0, 1, 1920, 1080, 60, "screen")});
        // The engine's output parameters: 25 frames a second, another size.
        {
            std::lock_guard<std::mutex> guard(devices_test::Outputs().lock);
            Bytes &param = devices_test::Outputs().param;
            Put(param, 0, 25);
            Put(param, 4, 640);
            Put(param, 8, 480);
        }
        InitParameters params{"RedarOdeDivOra", "MCQ"};
        ASSERT_EQ(MediaStartInitializer(params), 0);
        auto *manager = static_cast<ModuleManager *>(IMedia::GetMedia(kModuleManagerType));
        ASSERT_NE(manager, nullptr);
        ASSERT_EQ(manager->RegisterModule("libvyra_mediacontrol_device_virtual_camera_out.so"), 0);
        ASSERT_EQ(manager->RegisterModule("libvyra_mediacontrol_device_black_screen.so"), 0);
        media = IMedia::GetMedia(static_cast<int>(kDeviceVirtualCameraOut));
        ASSERT_NE(media, nullptr);
        device = static_cast<IVirtualCameraOutManager *>(media->Interfaces());
        images = IMedia::GetMedia(static_cast<int>(kDeviceVirtualIn));
        ASSERT_NE(images, nullptr);
        decoders = new devices_test::DecoderMedia();
        Media::RegisterMedia(*decoders, Parameters());
    }
    void TearDown() override
    {
        for (auto &c : opened) {
            c.first->CloseControl(*c.second);
        }
        decoders->Shutdown();
        EXPECT_EQ(MediaStartUnInitializer(), 0);
    }
    MediaControl *Open(Media *m, uint32_t deviceId)
    {
        MediaControl *c = m->OpenControl(deviceId);
        if (c != nullptr) {
            opened.emplace_back(m, c);
        }
        return c;
    }
    static bool Logged(MediaLogger::Level level, const char *function, const std::string &text)
    {
        return media_test::Log().HasLine(media_test::Line(level, function, "VirtualCameraOut", text));
    }
    Media *media = nullptr;
    IVirtualCameraOutManager *device = nullptr;
    Media *images = nullptr;
    devices_test::DecoderMedia *decoders = nullptr;
    std::vector<std::pair<Media *, MediaControl *>> opened;
};

TEST_F(VirtualCameraOutTest, OutputsAreSwitchedAndControlsUseTheLastSwitchedOne)
{
    EXPECT_TRUE(media_test::Log().HasLine(media_test::Line(MediaLogger::INFO, "vyra_mediacontrol_module_load",
                                                           "VirtualCameraOutModule",
                                                           "DEVICE_VIRTUAL_CAMERA_OUT register success.")));
    std::vector<uint32_t> ids;
    for (PortInfo *port : media->DeviceInterface()->GetDevicePort()) {
        ids.push_back(port->GetDeviceId());
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{Id(30), Id(31)}));
    // Before any switch the control has no port.
    EXPECT_EQ(media->OpenControl(Id(30)), nullptr);
    EXPECT_TRUE(Logged(MediaLogger::ERROR, "OnCreate", "portInfo of port 4294967295 is null"));

    EXPECT_EQ(device->EnableDevice(Id(30), true), 0);
    PortInfo *p30 = media->DeviceInterface()->GetDevicePortById(Id(30));
    EXPECT_EQ(p30->GetEngineNo(), 30u);
    EXPECT_EQ(device->EnableDevice(Id(40), true), -1);  // unknown: the last switched stays 30
    EXPECT_TRUE(Logged(MediaLogger::ERROR, "EnableDevice", "portinfo of deviceId 0x11a2800 is null"));
    MediaControl *control = Open(media, Id(31));  // built on 30 whatever was asked
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->Print(), "Virtual Camera Out :\r\ntype: 0x11a0000     m_portId: 0x1e          m_engineId: "
                                "0x1e          runStatus: Stop\r\n");
    // A failed open still names the port.
    devices_test::Refuse(VYRA_VIDEO_MSG_OPEN_VO_PORT);
    EXPECT_EQ(device->EnableDevice(Id(31), true), -1);
    devices_test::Refuse(VYRA_VIDEO_MSG_OPEN_VO_PORT, false);
    MediaControl *second = Open(media, Id(31));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->Print().find("m_portId: 0x1f          m_engineId: 0xffffffff"), std::string::npos);

    // Closing a control leaves the engine open; switching off closes it.
    Vctl::Reset();
    devices_test::ScriptOutputEngine();
    media->CloseControl(*control);
    opened.erase(opened.begin());
    EXPECT_TRUE(OutputCalls().empty());
    EXPECT_EQ(device->EnableDevice(Id(30), false), 0);
    EXPECT_EQ(OutputCalls(), (std::vector<std::string>{"vo close 30"}));
    EXPECT_EQ(p30->GetEngineNo(), 0xFFFFFFFFu);
    EXPECT_EQ(media->DeviceInterface()->SerializeInfo(Id(40)), "");
    EXPECT_NE(media->DeviceInterface()->SerializeInfo(Id(30)), "");
}

TEST_F(VirtualCameraOutTest, SourcesAreRoutedAsOnePictureOfTheOutputSize)
{
    ASSERT_EQ(device->EnableDevice(Id(30), true), 0);
    MediaControl *out = Open(media, Id(30));
    ASSERT_NE(out, nullptr);
    std::vector<unsigned> queues;

    // A virtual image without a picture gives no source.
    MediaControl *blank = Open(images, 0);
    ASSERT_NE(blank, nullptr);
    out->ConnectQueue(queues, *blank);
    EXPECT_TRUE(Logged(MediaLogger::ERROR, "ConnectQueue", "sourceCapture is null"));
    EXPECT_EQ(out->Start(), -1);
    EXPECT_TRUE(Logged(MediaLogger::ERROR, "OnStart", "invalid input engine id 0xff."));
    out->ConnectQueue(queues, *out);
    EXPECT_TRUE(Logged(MediaLogger::ERROR, "ConnectQueue", "connector type is unsupport, type=18481152"));

    // A decoder: kind 1 and its engine number, at the port's size; the engine's rate is kept.
    MediaControl *dec = Open(decoders, devices_test::kDecoderMedia | 0x100);
    ASSERT_NE(dec, nullptr);
    out->ConnectQueue(queues, *dec);
    Vctl::Reset();
    devices_test::ScriptOutputEngine();
    {
        std::lock_guard<std::mutex> guard(devices_test::Outputs().lock);
        Put(devices_test::Outputs().param, 0, 25);
    }
    ASSERT_EQ(out->Start(), 0);
    EXPECT_EQ(OutputCalls(), (std::vector<std::string>{"vo get 30", "vo set 30", "vo src 30"}));
    Bytes set = LastBody(VYRA_VIDEO_MSG_SET_VO_PARAM);
    EXPECT_EQ(U32At(set, 0), 25u);
    EXPECT_EQ(U32At(set, 4), 1280u);
    EXPECT_EQ(U32At(set, 8), 720u);
    EXPECT_EQ(LastBody(VYRA_VIDEO_MSG_SET_VO_SRC), OnePicture(1, devices_test::kDecoderEngine, 1280, 720));
    EXPECT_EQ(out->ControlStatus(), IMediaControl::CONTROL_RUNNING);
    out->Stop();
    EXPECT_EQ(LastBody(VYRA_VIDEO_MSG_SET_VO_SRC), Bytes(4104, 0));
    EXPECT_EQ(out->ControlStatus(), IMediaControl::CONTROL_STOPPED);

    // A virtual image with a picture: kind 0 and its capture's engine input; a resolution event
    // of the port gives the size of the next start.
    VirtualImageRequest request;
    request.imageType = 0;
    ASSERT_EQ(static_cast<IVirtualImage *>(blank->Interfaces())->SetVirtualImage(request), 0);
    out->ConnectQueue(queues, *blank);
    VyraVideoOutPortInfo record = Output(30, 14, 1, 1920, 1080, 60, "vcam 0");
    media->DeviceInterface()->RecvResolutionEvent(reinterpret_cast<uintptr_t>(&record));
    ASSERT_EQ(out->Start(), 0);
    EXPECT_EQ(LastBody(VYRA_VIDEO_MSG_SET_VO_SRC), OnePicture(0, 20, 1920, 1080));
    // Refused steps fail the start and leave the state.
    out->Stop();
    devices_test::Refuse(VYRA_VIDEO_MSG_SET_VO_SRC);
    EXPECT_EQ(out->Start(), -1);
    EXPECT_TRUE(Logged(MediaLogger::ERROR, "SetVi2Vo", "VyraVideoVoSetSrc 0x1e error, ret=0x7"));
    EXPECT_TRUE(Logged(MediaLogger::INFO, "OnStart", "SetVi2Vo failed, ret 0xffffffff."));
    EXPECT_EQ(out->ControlStatus(), IMediaControl::CONTROL_STOPPED);
    devices_test::Refuse(VYRA_VIDEO_MSG_SET_VO_SRC, false);
}

TEST_F(VirtualCameraOutTest, TheDefaultPictureIsForwardedUpToTheClientsLimit)
{
    ASSERT_EQ(device->EnableDevice(Id(31), true), 0);
    MediaControl *out = Open(media, Id(31));
    ASSERT_NE(out, nullptr);
    auto *camera = static_cast<IVirtualCameraOut *>(out->Interfaces());
    Vctl::Reset();
    devices_test::ScriptOutputEngine();
    EXPECT_EQ(camera->SetCamOutDefaultImage("/pictures/idle.yuv"), 0);
    std::vector<vctl_test::Request> sent = Vctl::RequestsOf(VYRA_VIDEO_MSG_SET_DEFAULT_IMAGE);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(devices_test::P1(sent[0]), 31u);
    EXPECT_EQ(devices_test::P2(sent[0]), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(sent[0].data.data() + 16)), "/pictures/idle.yuv");
    for (size_t length : {260u, 300u}) {
        EXPECT_EQ(camera->SetCamOutDefaultImage(std::string(length, 'a')), 2);
    }
    EXPECT_TRUE(Logged(MediaLogger::ERROR, "SetCamOutDefaultImage", "set default image failed:2"));
    EXPECT_EQ(Vctl::RequestsOf(VYRA_VIDEO_MSG_SET_DEFAULT_IMAGE).size(), 1u);
}

} // namespace
