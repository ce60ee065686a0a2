// What the display tests share: the screen plug-in loaded by the real module manager against the
// stand-in video service task, source media of several kinds (captures on engine inputs, a
// decoder, the virtual-input media without its placeholder pictures), and readers of the
// multi-picture records the stand-in received.
#ifndef DISPLAY_TEST_ENV_H
#define DISPLAY_TEST_ENV_H

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display_control.h"
#include "media_device_in.h"
#include "media_log_capture.h"
#include "media_module.h"
#include "media_test_objects.h"
#include "output_engine.h"
#include "test_decoder.h"
#include "video_capture.h"
#include "video_codec_interface.h"
#include "virtual_image_interface.h"
#include "vyra_test_wait.h"

namespace display_test {

using devices_test::Bytes;
using devices_test::Cap;
using devices_test::Input;
using devices_test::Output;
using devices_test::Vctl;

using devices_test::DecoderMedia;
using devices_test::kDecoderEngine;
using devices_test::kDecoderMedia;

// Captures on the engine inputs of one port type.
class InputDevice : public MediaDeviceIn {
public:
    InputDevice(uint32_t type, int portType) : MediaDeviceIn(static_cast<int>(type), "input test"), portType_(portType)
    {
    }
    ~InputDevice() override { MediaConfigRemoveListener(*this); }
    bool IsVideoTypeMatch(int type) override { return type == portType_; }
    void OnRegisterMedia(const Parameters &) override { InitDevice(); }
    MediaControl *CreateControl(unsigned deviceId) override
    {
        PortInfo *port = GetDevicePortById(deviceId);
        return port != nullptr ? new VideoCapture(*this, port->GetVideoPort()) : nullptr;
    }
    void DestoryControl(MediaControl &control) override { delete &control; }

private:
    int portType_;
};

// The virtual-input media of a system whose placeholder pictures were never opened.
class VirtualMedia : public Media, public IVirtualImageManager {
public:
    VirtualMedia() : Media(static_cast<int>(kDeviceVirtualIn), "virtual test") {}
    void *Interfaces() override { return static_cast<IVirtualImageManager *>(this); }
    int SetVirtualImage(MediaControl *, VirtualImageRequest &) override { return -1; }
    std::vector<uint32_t> GetStreamsBySourceDeviceId(uint32_t) override { return {}; }
    MediaControl *GetVirtualControl(int32_t) override { return nullptr; }
    int32_t GetImageTypeByDeviceId(uint32_t) override { return 9; }
    int VerifyImage(const char *, const VyraVideoImageRequirement &) override { return -1; }
};

// One expected sub-picture of a record.
struct Pic {
    uint8_t df;
    uint32_t vi;
    uint32_t sf;
    uint32_t w, h, cs;
    uint8_t mirror;
    uint32_t md, ra;
    uint32_t x, y, pw, ph;
};

inline void PutU32(Bytes &b, size_t at, uint32_t v)
{
    std::memcpy(&b[at], &v, 4);
}

// The 4104 bytes of a record holding pics, written from the record's table.
inline Bytes Record(const std::vector<Pic> &pics)
{
    Bytes b(4104, 0);
    PutU32(b, 0, static_cast<uint32_t>(pics.size()));
    for (size_t i = 0; i < pics.size(); ++i) {
        const Pic &p = pics[i];
        size_t at = 24 + 164 * i;
        b[at + 0] = p.df;
        PutU32(b, at + 4, p.vi);
        b[at + 8] = 1;
        PutU32(b, at + 12, p.sf);
        PutU32(b, at + 16, p.w);
        PutU32(b, at + 20, p.h);
        PutU32(b, at + 24, p.cs);
        b[at + 28] = p.mirror;
        PutU32(b, at + 32, p.md);
        PutU32(b, at + 36, p.ra);
        for (size_t r : {40u, 56u}) {
            PutU32(b, at + r, p.x);
            PutU32(b, at + r + 4, p.y);
            PutU32(b, at + r + 8, p.pw);
            PutU32(b, at + r + 12, p.ph);
        }
    }
    return b;
}

inline size_t Sent()
{
    devices_test::Fence();
    return Vctl::RequestsOf(VYRA_VIDEO_MSG_SET_VO_SRC).size();
}

// The screen plug-in loaded by the module manager, with two screens (engine outputs 1 and 2, link
// 1, both shown at 3840 x 2160) and an unplugged one (3), source media registered beside it: a
// camera on input 5, wireless inputs 6 (1920 x 1080) and 7 (no size yet), a decoder and the
// virtual-input media.
class ScreenEnv : public ::testing::Test {
protected:
    void SetUp() override
    {
        media_test::CaptureLog();
        devices_test::ScriptOutputEngine();
        devices_test::SetInputs({Input(5, 3, 1, 1920, 1080, 60, "camera"), Input(6, 4, 1, 1920, 1080, 60, "cast a"),
                                 Input(7, 4, 1, 0, 0, 60, "cast b")});
        const std::vector<Cap> uhd = {{3840, 2160, 60, true}};
        devices_test::SetOutputs({Output(1, 0, 1, 3840, 2160, 60, "screen 1", uhd),
                                  Output(2, 0, 1, 3840, 2160, 60, "screen 2", uhd),
                                  Output(3, 0, 0, 3840, 2160, 60, "screen 3", uhd)});
        InitParameters params{"RedarOdeDivOra", "MCQ"};
        ASSERT_EQ(MediaStartInitializer(params), 0);
        auto *manager = static_cast<ModuleManager *>(IMedia::GetMedia(kModuleManagerType));
        ASSERT_NE(manager, nullptr);
        ASSERT_EQ(manager->RegisterModule("libvyra_mediacontrol_device_screen.so"), 0) << [] {
            std::string all;
            for (const std::string &line : media_test::Log().Lines()) {
                all += line + "\n";
            }
            return all;
        }();
        screen = Media::GetRegisterMedia(static_cast<int>(DEVICE_SCREEN));
        ASSERT_NE(screen, nullptr);
        camera = new InputDevice(DEVICE_CAMERA, 3);
        wireless = new InputDevice(DEVICE_WIRLESS_IN, 4);
        decoders = new DecoderMedia();
        virtuals = new VirtualMedia();
        for (Media *m : std::vector<Media *>{camera, wireless, decoders, virtuals}) {
            Media::RegisterMedia(*m, Parameters());
        }
    }
    void TearDown() override
    {
        for (Media *m : std::vector<Media *>{camera, wireless, decoders, virtuals}) {
            if (m != nullptr) {
                m->ClearController();
                m->Shutdown();
            }
        }
        EXPECT_EQ(MediaStartUnInitializer(), 0);
    }
    // The display control of a screen output.
    DisplayControl *Display(uint32_t videoPort)
    {
        PortInfo *port = screen->DeviceInterface()->GetDevicePortByVideo(videoPort);
        if (port == nullptr) {
            return nullptr;
        }
        std::vector<IMediaControl *> controls = screen->GetControllerByDeviceId(port->GetDeviceId());
        return controls.empty() ? nullptr : dynamic_cast<DisplayControl *>(controls.front());
    }
    // A view of source on surface at rect, displayed.
    static DisplayViewParam View(const MediaControl &source, DisplayRect rect, uint64_t surface = 0x50000001)
    {
        DisplayViewParam v;
        v.display = true;
        v.type = static_cast<uint32_t>(source.MediaType());
        v.id = source.GetControlId();
        v.surface = surface;
        v.rect = rect;
        return v;
    }
    Media *screen = nullptr;
    InputDevice *camera = nullptr;
    InputDevice *wireless = nullptr;
    DecoderMedia *decoders = nullptr;
    VirtualMedia *virtuals = nullptr;
};

} // namespace display_test

#endif
