// Display controls of the real screen device against the stand-in video service: the output
// engine opened, set and closed, the views of a parameter group composed into the engine's
// multi-picture record (checked byte by byte as the stand-in received it), scaled, frozen and
// cleared, and a control without a group failing cleanly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display_test_env.h"

namespace {

using display_test::Pic;
using display_test::Record;
using display_test::Sent;
using devices_test::LastBody;
using devices_test::OutputCalls;
using display_test::Bytes;
using display_test::Vctl;

class DisplayControlTest : public display_test::ScreenEnv {
protected:
    void SetUp() override
    {
        ScreenEnv::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        display = Display(1);
        ASSERT_NE(display, nullptr);
        cam = camera->OpenControl(camera->DeviceInterface()->GetDevicePortByVideo(5)->GetDeviceId());
        ASSERT_NE(cam, nullptr);
    }
    static bool Logged(MediaLogger::Level level, const char *function, const std::string &text)
    {
        return media_test::Log().HasLine(media_test::Line(level, function, "DisplayControl", text));
    }
    // Stores views in this order and submits; the ids in creation order.
    std::vector<uint32_t> Show(const std::vector<DisplayViewParam> &views)
    {
        std::vector<uint32_t> ids;
        for (const DisplayViewParam &v : views) {
            ids.push_back(display->RequestParamId());
            EXPECT_EQ(display->SetParam(ids.back(), v), 0);
        }
        EXPECT_EQ(display->SubmitDisplay(), 0);
        return ids;
    }
    // A camera picture (input 5) as the record shows it.
    static Pic CamPic(int32_t x, int32_t y, uint32_t w, uint32_t h, uint32_t md = 5)
    {
        return Pic{0, 5, 0x50000001, 0, 0, 0, 0, md, 0, static_cast<uint32_t>(x < 0 ? 0 : x),
                   static_cast<uint32_t>(y < 0 ? 0 : y), w, h};
    }
    DisplayControl *display = nullptr;
    MediaControl *cam = nullptr;
};

TEST_F(DisplayControlTest, RegistrationStartsOneEnginePerConnectedScreen)
{
    // Screens 1 and 2 opened, got, set and started on their engines; the unplugged one not.
    EXPECT_EQ(OutputCalls(), (std::vector<std::string>{"vo open 1", "vo get 1", "vo set 1", "vo start 1", "vo open 2",
                                                       "vo get 2", "vo set 2", "vo start 2"}));
    Bytes set = LastBody(VYRA_VIDEO_MSG_SET_VO_PARAM);
    ASSERT_EQ(set.size(), 36u);
    EXPECT_EQ(devices_test::U32At(set, 0), 60u);
    EXPECT_EQ(devices_test::U32At(set, 4), 3840u);
    EXPECT_EQ(devices_test::U32At(set, 8), 2160u);
    EXPECT_EQ(set[32], 1u);
    EXPECT_EQ(display->GetEngine(), 1u);
    EXPECT_EQ(display->GetPhyPort(), 1u);
    EXPECT_EQ(display->ControlStatus(), IMediaControl::CONTROL_RUNNING);
    DisplayFormat format;
    EXPECT_EQ(display->GetCurrentFormat(format), 0);
    EXPECT_EQ(format.resolution.width, 3840u);
    EXPECT_EQ(format.frameRate, 60u);

    // The unplugged screen's control opened nothing; its submissions fail.
    DisplayControl *unplugged = Display(3);
    ASSERT_NE(unplugged, nullptr);
    EXPECT_EQ(unplugged->ControlStatus(), IMediaControl::CONTROL_CREATED);
    EXPECT_EQ(unplugged->GetEngine(), 0xFFFFFFFFu);
    EXPECT_EQ(unplugged->SubmitDisplay(), -1);
    EXPECT_TRUE(Logged(MediaLogger::ERROR, "SubmitDisplay", "engineNo is not enabled! deviceId[0x1050300]"));
    EXPECT_TRUE(Logged(MediaLogger::INFO, "CheckStartState", "device[0x1050300] disconnect"));

    // A stop sends the empty record, stops and closes; the control can start again.
    Vctl::Reset();
    devices_test::ScriptOutputEngine();
    EXPECT_EQ(display->Stop(), 0);
    EXPECT_EQ(OutputCalls(), (std::vector<std::string>{"vo src 1", "vo stop 1", "vo close 1"}));
    EXPECT_EQ(LastBody(VYRA_VIDEO_MSG_SET_VO_SRC), Bytes(4104, 0));
    EXPECT_EQ(display->ControlStatus(), IMediaControl::CONTROL_CREATED);
    EXPECT_EQ(display->GetEngine(), 0xFFFFFFFFu);
    // A failed start keeps the engine it opened.
    devices_test::Refuse(VYRA_VIDEO_MSG_VO_START);
    EXPECT_EQ(display->Start(), -1);
    EXPECT_EQ(display->GetEngine(), 1u);
    EXPECT_TRUE(Logged(MediaLogger::ERROR, "OnStart", "VyraVideoVoStart error[0x7]!"));
    devices_test::Refuse(VYRA_VIDEO_MSG_VO_START, false);
    devices_test::Refuse(VYRA_VIDEO_MSG_GET_VO_PARAM);
    EXPECT_EQ(display->Start(), 0);
    EXPECT_EQ(display->ControlStatus(), IMediaControl::CONTROL_RUNNING);
}

TEST_F(DisplayControlTest, ViewsAreComposedInCreationOrderByteByByte)
{
    DisplayViewParam a = View(*cam, {-10, -20, 640, 360});
    a.mirror = true;
    a.angle = 180;
    DisplayViewParam b = View(*cam, {700, 100, 1280, 720}, 0x1234567890abcdefull);
    b.angle = 45;   // not a right angle: 0
    b.mode = 9;     // not a mode: 5
    std::vector<uint32_t> ids = Show({a, b});
    Pic pa = CamPic(-10, -20, 640, 360);
    pa.mirror = 1;
    pa.ra = 180;
    Pic pb = CamPic(700, 100, 1280, 720);
    pb.sf = 0x90abcdef;
    EXPECT_EQ(LastBody(VYRA_VIDEO_MSG_SET_VO_SRC), Record({pa, pb}));
    // b was set last, yet a was created first and comes first.
    EXPECT_EQ(display->SetParam(ids[0], a), 0);
    EXPECT_EQ(display->SubmitDisplay(), 0);
    EXPECT_EQ(LastBody(VYRA_VIDEO_MSG_SET_VO_SRC), Record({pa, pb}));
    EXPECT_TRUE(display->GetParam(ids[1])->isDecoderSource == false);
    EXPECT_EQ(display->GetParam(ids[1])->sourceNo, 5u);
    // A freed or never stored id reads as the defaults.
    display->FreeParamId(ids[1]);
    EXPECT_FALSE(display->IsParamIdValid(ids[1]));
    EXPECT_FALSE(display->GetParam(ids[1])->display);
    EXPECT_EQ(display->GetParam(ids[1])->type, 0x01880001u);
}

TEST_F(DisplayControlTest, WhatIsHiddenIsLeftOut)
{
    MediaControl *castA = wireless->OpenControl(wireless->DeviceInterface()->GetDevicePortByVideo(6)->GetDeviceId());
    MediaControl *castA2 = wireless->OpenControl(wireless->DeviceInterface()->GetDevicePortByVideo(6)->GetDeviceId());
    MediaControl *castB = wireless->OpenControl(wireless->DeviceInterface()->GetDevicePortByVideo(7)->GetDeviceId());
    ASSERT_NE(castA, nullptr);
    ASSERT_NE(castA2, nullptr);
    ASSERT_NE(castB, nullptr);
    const DisplayRect full{0, 0, 3840, 2160};
    auto high = [](DisplayViewParam v) {
        v.level = 2;
        return v;
    };
    Pic camFull = CamPic(0, 0, 3840, 2160);
    Pic castFull{0, 6, 0x50000001, 0, 0, 0, 0, 5, 0, 0, 0, 3840, 2160};
    Pic castFull4 = castFull;
    castFull4.sf = 4;
    struct Case {
        const char *name;
        std::vector<DisplayViewParam> views;
        std::vector<Pic> sent;
        const char *logged;
    };
    std::vector<DisplayViewParam> many;
    std::vector<Pic> first25;
    for (int i = 0; i < 26; ++i) {
        many.push_back(View(*cam, {i * 10, 0, 300, 300}));
        if (i < 25) {
            first25.push_back(CamPic(i * 10, 0, 300, 300));
        }
    }
    const Case cases[] = {
        {"26 views: 25 sent", many, first25, "not enough display view num, pass controller %#x"},
        // Two full-screen views (on other surfaces): the one of the higher level, set first, wins.
        {"full screen", {high(View(*cam, full)), View(*castA, full, 3)}, {camFull}, nullptr},
        // Recency decides between equal levels: the later set.
        {"full screen recency", {View(*castA, full, 3), View(*cam, full)}, {camFull}, nullptr},
        // Two wireless sources are both shown.
        {"wireless pair", {high(View(*castA, full)), View(*castA2, full, 4)}, {castFull, castFull4}, nullptr},
        // Same rect and surface: only the later set, whatever its size.
        {"same view", {View(*castA, {10, 10, 300, 200}), View(*cam, {10, 10, 300, 200})}, {CamPic(10, 10, 300, 200)},
         nullptr},
        {"same rect, other surface",
         {View(*castA, {10, 10, 300, 200}, 7), View(*cam, {10, 10, 300, 200})},
         {Pic{0, 6, 7, 0, 0, 0, 0, 5, 0, 10, 10, 300, 200}, CamPic(10, 10, 300, 200)},
         nullptr},
        // A wireless input without a size yet is left out.
        {"no size yet", {View(*castB, {0, 0, 300, 300}), View(*cam, {0, 0, 400, 400})}, {CamPic(0, 0, 400, 400)},
         "waitting resolution event"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        display->ClearDisplayParam();
        media_test::Log().Clear();
        Show(c.views);
        EXPECT_EQ(LastBody(VYRA_VIDEO_MSG_SET_VO_SRC), Record(c.sent));
        if (c.logged != nullptr && std::string(c.logged).find('%') != std::string::npos) {
            char text[96];
            std::snprintf(text, sizeof text, c.logged, cam->GetControlId());
            EXPECT_TRUE(Logged(MediaLogger::ERROR, "GetUserDisplayParam", text));
        } else if (c.logged != nullptr) {
            EXPECT_TRUE(Logged(MediaLogger::ERROR, "GetVideoCaptureParam", c.logged));
        }
    }
}

TEST_F(DisplayControlTest, MemcOnlyOverHalfTheOutputAndScaledRectangles)
{
    DisplayViewParam over = View(*cam, {0, 0, 1921, 1081});
    over.mode = 4;
    DisplayViewParam half = View(*cam, {2000, 0, 1920, 1500}, 2);
    half.mode = 4;
    Show({over, half});
    Pic pHalf = CamPic(2000, 0, 1920, 1500, 0);
    pHalf.sf = 2;
    EXPECT_EQ(LastBody(VYRA_VIDEO_MSG_SET_VO_SRC), Record({CamPic(0, 0, 1921, 1081, 4), pHalf}));
    EXPECT_TRUE(media_test::Log().HasLine(media_test::Line(MediaLogger::INFO, "IsSurfaceSizeSupportMemc",
                                                           "DisplayControl",
                                                           "Size no need set MEMC. w[1920] h[1500] screen[w[3840] h[2160]]")));
    // MEMC of a control's views only when the output allows it.
    EXPECT_FALSE(display->IsSupportMemc(cam->GetControlId()));
    display->SetIsSupportMemc(true);
    EXPECT_TRUE(display->IsSupportMemc());
    EXPECT_TRUE(display->IsSupportMemc(cam->GetControlId()));
    EXPECT_FALSE(display->IsSupportMemc(cam->GetControlId() + 1));

    // Virtual coordinates of a 1920-wide screen on the 3840-wide output: all four by the width
    // ratio, a width of at most 256 raised to 256.
    PortInfo *port = screen->DeviceInterface()->GetDevicePortByVideo(1);
    port->SetVirtualFormat({1920, 1080, 0, true});
    uint32_t id = display->RequestParamId();
    ASSERT_EQ(display->SetParam(id, View(*cam, {100, 50, 100, 80})), 0);
    const DisplayViewParam *stored = display->GetParam(id);
    EXPECT_EQ(stored->rect.x, 200);
    EXPECT_EQ(stored->rect.y, 100);
    EXPECT_EQ(stored->rect.w, 256);
    EXPECT_EQ(stored->rect.h, 160);
    EXPECT_EQ(display->GetVirtualFormat(), 1920ull | (1080ull << 32));
    port->SetVirtualFormat({0, 0, 0, true});
}

TEST_F(DisplayControlTest, DecodersAndStoppedDecodersWithoutTheirPlaceholder)
{
    MediaControl *dec = decoders->OpenControl(display_test::kDecoderMedia | 0x100);
    ASSERT_NE(dec, nullptr);
    media_test::TestGroup group(0x4020000, 2);
    MediaStream *stream = group.CreateStream();
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(dec->ConnectToStream(*stream), 0);
    DisplayViewParam v = View(*dec, {0, 0, 1920, 1080});
    v.showVirtualWhenStopped = false;
    Pic decPic{1, display_test::kDecoderEngine, 0x50000001, 3840, 2160, 0, 0, 5, 0, 0, 0, 1920, 1080};
    std::vector<uint32_t> ids = Show({v});
    EXPECT_EQ(LastBody(VYRA_VIDEO_MSG_SET_VO_SRC), Record({decPic}));
    EXPECT_TRUE(display->GetParam(ids[0])->isDecoderSource);
    EXPECT_EQ(display->GetParam(ids[0])->sourceNo, display_test::kDecoderEngine);
    // The stream does not run: the placeholder picture stands in, and there is none here.
    v.showVirtualWhenStopped = true;
    ASSERT_EQ(display->SetParam(ids[0], v), 0);
    ASSERT_EQ(display->SubmitDisplay(), 0);
    EXPECT_EQ(LastBody(VYRA_VIDEO_MSG_SET_VO_SRC), Record({}));
    EXPECT_TRUE(Logged(MediaLogger::ERROR, "GetVideoDecParam", "vir is nullptr"));
    // A running stream shows the decoder.
    ASSERT_EQ(stream->Start(), 0);
    ASSERT_EQ(display->SubmitDisplay(), 0);
    EXPECT_EQ(LastBody(VYRA_VIDEO_MSG_SET_VO_SRC), Record({decPic}));
    dec->DisconnectFromStream(*stream);
    stream->Release();
    decoders->CloseControl(*dec);
}

TEST_F(DisplayControlTest, FreezeClearAndOutputParameters)
{
    Show({View(*cam, {0, 0, 640, 360})});
    size_t sent = Sent();
    EXPECT_EQ(display->FreezeDisplay(true), 0);
    EXPECT_EQ(display->SubmitDisplay(), 0);
    EXPECT_EQ(Sent(), sent);
    EXPECT_TRUE(Logged(MediaLogger::INFO, "SubmitDisplay", "engNo 1 is freezing"));
    EXPECT_EQ(display->FreezeDisplay(false), 0);
    EXPECT_EQ(Sent(), sent + 1);
    EXPECT_EQ(LastBody(VYRA_VIDEO_MSG_SET_VO_SRC), Record({CamPic(0, 0, 640, 360)}));

    // Clearing the only picture of a capture sends an all-zero record.
    EXPECT_EQ(display->ClearDisplay(DEVICE_CAMERA), 0);
    EXPECT_EQ(LastBody(VYRA_VIDEO_MSG_SET_VO_SRC), Bytes(4104, 0));
    EXPECT_TRUE(Logged(MediaLogger::INFO, "ClearDisplay", "find clear index:0."));
    EXPECT_EQ(display->ClearDisplay(DEVICE_HDMI_IN), -1);  // no such view
    EXPECT_EQ(display->ClearDisplay(), 0);
    EXPECT_EQ(LastBody(VYRA_VIDEO_MSG_SET_VO_SRC), Bytes(4104, 0));

    // Output parameters: the same format sends nothing, another one is set.
    uint32_t scale = devices_test::U32At(LastBody(VYRA_VIDEO_MSG_SET_VO_PARAM), 28);
    Vctl::Reset();
    devices_test::ScriptOutputEngine();
    DisplayFormat format;
    format.resolution = {3840, 2160, 0, true};
    format.frameRate = 60;
    EXPECT_EQ(display->SetFormat(format), 0);
    format.frameRate = 30;
    EXPECT_EQ(display->SetFormat(format), 0);
    // Any nonzero mode is the same as 1.
    EXPECT_EQ(display->SetScaleMode(scale != 0 ? 0 : 7), 0);
    EXPECT_EQ(display->SetScaleMode(scale != 0 ? 0 : 1), 0);
    display->EnableHalfScreen(true);
    display->EnableHalfScreen(false);
    EXPECT_EQ(OutputCalls(),
              (std::vector<std::string>{"vo set 1", "vo set 1", "vo offset 1", "vo offset 1"}));
    std::vector<vctl_test::Request> offsets = Vctl::RequestsOf(VYRA_VIDEO_MSG_SET_SCREEN_OFFSET);
    ASSERT_EQ(offsets.size(), 2u);
    EXPECT_EQ(devices_test::U32At(offsets[0].data, 16 + 4), 720u);
    EXPECT_EQ(devices_test::U32At(offsets[1].data, 16 + 4), 0u);
    // Super-resolution is switched for the whole engine, naming no output.
    display->EnableByomSr(true);
    display->EnableByomSr(false);
    std::vector<vctl_test::Request> sr = Vctl::RequestsOf(VYRA_VIDEO_MSG_SET_SR_ENABLE);
    ASSERT_EQ(sr.size(), 2u);
    EXPECT_EQ(devices_test::P1(sr[0]), 1u);
    EXPECT_EQ(devices_test::P1(sr[1]), 0u);
    EXPECT_TRUE(Logged(MediaLogger::INFO, "EnableByomSr", "switch byomSr into open"));
    Bytes set = LastBody(VYRA_VIDEO_MSG_SET_VO_PARAM);
    EXPECT_EQ(devices_test::U32At(set, 0), 30u);
    EXPECT_EQ(devices_test::U32At(set, 28), scale != 0 ? 0u : 1u);
}

TEST_F(DisplayControlTest, WithoutAGroupEverythingFails)
{
    DisplayControl bare(*screen, 1, nullptr);
    EXPECT_EQ(bare.RequestParamId(), 0xFFFFFFFFu);
    EXPECT_FALSE(bare.IsParamIdValid(0x01050001));
    EXPECT_EQ(bare.SetParam(0x01050001, DisplayViewParam()), -1);
    EXPECT_EQ(bare.GetParam(0x01050001)->type, 0x01880001u);
    bare.FreeParamId(0x01050001);
    bare.ClearDisplayParam();
    EXPECT_FALSE(bare.IsSupportMemc(1));
    VyraVideoOutMultiPic pic{};
    EXPECT_EQ(bare.GetUserDisplayParam(pic), -1);
    EXPECT_FALSE(bare.IsNeedDisplay(0x01050001));
    uint32_t captureId = 0;
    EXPECT_EQ(bare.GetVideoCaptureId(DEVICE_CAMERA, captureId), -1);
}

} // namespace
