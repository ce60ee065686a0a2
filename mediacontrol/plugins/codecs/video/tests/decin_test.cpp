// The decoder-output device against the stand-in video service: device ids from the engine's
// decoder-output ports, the capture controls made on them and the freeze of a decoder's
// picture with its strategy record.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "codec_fixture.h"
#include "video_capture.h"
#include "video_decin_manager.h"

namespace codec_test {
namespace {

VyraVideoInPortInfo DecoderPort(uint32_t port, uint32_t decoderNo, uint32_t type = 17)
{
    VyraVideoInPortInfo r = devices_test::Input(port, type, 1, 1920, 1080, 30, "decoder out");
    r.decoderNo = decoderNo;
    return r;
}

class DecInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        media_test::CaptureLog();
        ScriptCodecEngine();
        Vctl::AnswerWith(VYRA_VIDEO_MSG_ENCODER_FREEZE, [](const Request &) { return Answer(VYRA_VIDEO_MSG_ENCODER_FREEZE); });
        InitParameters init{"RedarOdeDivOra", "MCQ"};
        ASSERT_EQ(MediaStartInitializer(init), 0);
    }
    void TearDown() override
    {
        if (manager_ != nullptr && IMedia::GetMedia(static_cast<int>(kDeviceVideoDecIn)) == manager_) {
            manager_->Shutdown();
        }
        EXPECT_EQ(MediaStartUnInitializer(), 0);
    }
    // Registers the device over the given engine ports.
    void Register(std::vector<VyraVideoInPortInfo> ports)
    {
        devices_test::SetInputs(std::move(ports));
        manager_ = new VideoDecInManager;
        Media::RegisterMedia(*manager_, Parameters());
    }
    VideoDecInManager *manager_ = nullptr;
};

TEST_F(DecInTest, DecoderOutputPortsBecomeDeviceIds)
{
    // Decoders 0 and 3 on ports 40 and 43, a capture port, and a decoder number that would
    // reach into the media bits.
    Register({DecoderPort(40, 0), DecoderPort(5, 3, 3), DecoderPort(43, 3), DecoderPort(44, 300)});
    std::vector<uint32_t> ids;
    for (const auto &entry : manager_->Ports()) {
        ids.push_back(entry.first);
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{0x1860000, 0x1860300}));
    EXPECT_EQ(manager_->Ports().at(0x1860300).videoPort, 43u);
    EXPECT_TRUE(media_test::Log().Contains("decoder number 300 of port 44 does not fit a device id"));
    auto *decIn = static_cast<VideoDecInInterface *>(IMedia::GetMedia(static_cast<int>(kDeviceVideoDecIn))->Interfaces());
    ASSERT_EQ(decIn, static_cast<VideoDecInInterface *>(manager_));
    EXPECT_EQ(decIn->GetDeviceId(3), 0x1860300u);
    EXPECT_EQ(decIn->GetDeviceId(0), 0x1860000u);
    EXPECT_EQ(decIn->GetDeviceId(7), 0xFFFFFFFFu);
    EXPECT_TRUE(media_test::Log().Contains("get deviceId failed inEngNo:7"));
    EXPECT_EQ(decIn->GetDeviceId(300), 0xFFFFFFFFu);

    // A capture on decoder 3's output port; an id without a decoder output gives none.
    MediaControl *capture = manager_->OpenControl(0x1860300);
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(static_cast<IVideoCapture *>(capture->Interfaces())->GetCapturePort(), 43u);
    EXPECT_EQ(capture->MediaType(), static_cast<int>(kDeviceVideoDecIn));
    EXPECT_EQ(manager_->OpenControl(0x1860700), nullptr);
    EXPECT_TRUE(media_test::Log().Contains("create controller failed."));
    EXPECT_EQ(manager_->Ports().size(), 2u) << "nothing entered for the unknown id";
    capture->CloseSelf();
}

TEST_F(DecInTest, EightyTwoPortsAreReadAndEightyThreeRefused)
{
    struct Case {
        uint32_t count;
        size_t ids;
    };
    for (const Case c : {Case{82, 82}, Case{83, 0}}) {
        SCOPED_TRACE(c.count);
        media_test::Log().Clear();
        std::vector<VyraVideoInPortInfo> ports;
        for (uint32_t i = 0; i < c.count; ++i) {
            ports.push_back(DecoderPort(100 + i, i));
        }
        Register(ports);
        EXPECT_EQ(manager_->Ports().size(), c.ids);
        EXPECT_EQ(media_test::Log().Contains("VyraVideoGetViCount error"), c.count > 82);
        manager_->Shutdown();
        manager_ = nullptr;
    }
}

TEST_F(DecInTest, FreezeSendsTheStrategyAndOpensTheInputEveryTime)
{
    Register({DecoderPort(40, 0), DecoderPort(43, 3)});
    auto *decIn = static_cast<VideoDecInInterface *>(manager_->Interfaces());
    struct Case {
        bool freeze, iframe;
        Bytes strategy;
    };
    const Case cases[] = {
        {true, false, Le().U32(3).U32(0)},
        {false, true, Le().U32(2).U32(1)},
        {false, false, Le().U32(3).U32(0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.freeze) + std::to_string(c.iframe));
        devices_test::Fence();
        const size_t opens = Vctl::RequestsOf(VYRA_VIDEO_MSG_OPEN_VI_PORT).size();
        EXPECT_EQ(decIn->FreezeDecoder(3, c.freeze, c.iframe), 0);
        devices_test::Fence();
        std::vector<Request> openRequests = Vctl::RequestsOf(VYRA_VIDEO_MSG_OPEN_VI_PORT);
        ASSERT_EQ(openRequests.size(), opens + 1);
        EXPECT_EQ(P1(openRequests.back()), 43u);
        const Request freeze = Vctl::RequestsOf(VYRA_VIDEO_MSG_ENCODER_FREEZE).back();
        EXPECT_EQ(P1(freeze), 43u) << "the input the open gave";
        EXPECT_EQ(P2(freeze), c.freeze ? 1u : 0u);
        EXPECT_EQ(Body(freeze), c.strategy);
    }
    EXPECT_TRUE(media_test::Log().Contains("freeze video decoder 3 0 isIFrame 1"));
    EXPECT_EQ(Vctl::RequestsOf(VYRA_VIDEO_MSG_CLOSE_VI_PORT).size(), 0u);

    EXPECT_EQ(decIn->FreezeDecoder(9, true, false), -1);
    EXPECT_TRUE(media_test::Log().Contains("no such inEngNo:9"));
    {
        std::lock_guard<std::mutex> guard(devices_test::Engine().lock);
        devices_test::Engine().refusedOpens.insert(43);
    }
    EXPECT_EQ(decIn->FreezeDecoder(3, true, false), -1);
    EXPECT_TRUE(media_test::Log().Contains("VyraVideoViOpen 43 error, ret 7"));
    {
        std::lock_guard<std::mutex> guard(devices_test::Engine().lock);
        devices_test::Engine().refusedOpens.clear();
    }
    Refuse(VYRA_VIDEO_MSG_ENCODER_FREEZE);
    EXPECT_EQ(decIn->FreezeDecoder(0, true, false), -1);
    EXPECT_TRUE(media_test::Log().Contains("VyraVideoViFreeze 40 error, ret 7"));
    Refuse(VYRA_VIDEO_MSG_ENCODER_FREEZE, false);
}

TEST(VideoCodecLibrary, ReportsItsTypesInTableOrder)
{
    const std::string path = std::string(MEDIA_SERVICE_LIB_DIR) + "/libvyra_mediacontrol_codecs_video.so";
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Query = void (*)(const char *, std::vector<uint32_t> *);
    auto query = reinterpret_cast<Query>(dlsym(library, "vyra_mediacontrol_module_query"));
    ASSERT_NE(query, nullptr);
    std::vector<uint32_t> types;
    query("libvyra_mediacontrol_codecs_video.so", &types);
    EXPECT_EQ(types, (std::vector<uint32_t>{0x2030000, 0x2020000, 0x1860000}));
    dlclose(library);
}

} // namespace
} // namespace codec_test
