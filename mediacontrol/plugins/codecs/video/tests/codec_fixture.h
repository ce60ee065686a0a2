// The object model started against the stand-in video service, with the encoder manager of
// this plug-in registered, a channel media standing in for the RTP channel and a stream group
// standing in for the video-encode streams until they are built.
#ifndef CODECS_VIDEO_TEST_CODEC_FIXTURE_H
#define CODECS_VIDEO_TEST_CODEC_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec_engine.h"
#include "media_control.h"
#include "media_log_capture.h"
#include "media_module.h"
#include "media_stream.h"
#include "media_test_objects.h"
#include "video_encoder.h"
#include "video_encoder_manager.h"

namespace codec_test {

constexpr uint32_t kChannelRtp = 0x3000000;
constexpr uint32_t kStreamVideoEnc = 0x4010000;

// A channel control that only answers: its queue ids are the stand-in's.
class TestChannelControl : public MediaControl {
public:
    explicit TestChannelControl(IMedia &media) : MediaControl(media, 4) {}
    int OnStart(MediaStream *) override { return 0; }
    int OnStop(MediaStream *) override { return 0; }
    int OnCreate() override { return 0; }
    void OnDestroy() override {}
    void SetParam(Parameters &) override {}
};

class TestChannel : public Media {
public:
    TestChannel() : Media(static_cast<int>(kChannelRtp), "TestRtpChannel") {}
    MediaControl *CreateControl(unsigned) override { return new TestChannelControl(*this); }
    void DestoryControl(MediaControl &control) override { delete &control; }
};

class CodecTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        media_test::CaptureLog();
        ScriptCodecEngine();
        // Three screens the engine can capture: ports (and engine input numbers) 0, 1 and 2.
        devices_test::SetInputs({devices_test::Input(0, 20, 1, 1920, 1080, 60, "screen 0"),
                                 devices_test::Input(1, 20, 1, 2560, 1440, 60, "screen 1"),
                                 devices_test::Input(2, 20, 1, 3840, 2160, 30, "screen 2")});
        InitParameters init{"RedarOdeDivOra", "MCQ"};
        ASSERT_EQ(MediaStartInitializer(init), 0);
        auto *modules = static_cast<ModuleManager *>(IMedia::GetMedia(kModuleManagerType));
        ASSERT_NE(modules, nullptr);
        ASSERT_EQ(modules->RegisterModule("libvyra_mediacontrol_device_screen.so"), 0);
        if (LoadCodecPlugin()) {
            ASSERT_EQ(modules->RegisterModule("libvyra_mediacontrol_codecs_video.so"), 0);
        } else {
            manager_ = new VideoEncoderManager;
            Media::RegisterMedia(*manager_, Parameters());
        }
        channel_ = new TestChannel;
        Media::RegisterMedia(*channel_, Parameters());
        group_ = new media_test::TestGroup(static_cast<int>(kStreamVideoEnc), 16);
        ASSERT_EQ(MediaStreamGroup::RegisterGroup(*group_), 0);
    }
    void TearDown() override
    {
        group_->Shutdown();
        channel_->Shutdown();
        if (manager_ != nullptr && IMedia::GetMedia(static_cast<int>(kMediaVideoEnc)) == manager_) {
            manager_->Shutdown();
        }
        EXPECT_EQ(MediaStartUnInitializer(), 0);
    }

    // The encoder manager of the plug-in library instead of this program's own.
    virtual bool LoadCodecPlugin() const { return false; }

    // A capture of the cast-in device on a screen port (engine input = port).
    MediaControl &OpenCapture(uint32_t port)
    {
        Media *castIn = IMedia::GetMedia(0x1870000);
        EXPECT_NE(castIn, nullptr);
        MediaControl *control = castIn->OpenControl(0x1870000 | (port << 8));
        EXPECT_NE(control, nullptr);
        return *control;
    }

    // An encoder control opened by the manager, its engine encoder created.
    VideoEncoder &OpenEncoder()
    {
        MediaControl *control = manager_->OpenControl(0);
        EXPECT_NE(control, nullptr);
        return *static_cast<VideoEncoder *>(control);
    }
    void Close(MediaControl &control) { control.CloseSelf(); }
    static int Apply(VideoEncoder &encoder, const std::string &json)
    {
        std::unique_ptr<Parameters> params = encoder.CreateParam();
        EXPECT_EQ(params->FromString(json), 0) << json;
        return encoder.SetCodecParam(*params);
    }

    VideoEncoderManager *manager_ = nullptr;
    TestChannel *channel_ = nullptr;
    media_test::TestGroup *group_ = nullptr;
};

} // namespace codec_test

#endif
