// The share road's link through the real OS video layer on this system's capture graph library
// against a private Xvfb: the screen input (engine 28) opened and given its parameters, the
// first encoder output (engine 53) composed of it, the apply of the logic, and the link the
// layer built between the two nodes read back from its node table; then both off and nothing
// left open.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "master_test_support.h"
#include "screencap_test_server.h"
#include "vio_input_engine.h"
#include "vio_internal.h"
#include "vio_logic_enable.h"
#include "vio_logic_state.h"
#include "vio_os_adapt.h"
#include "vio_output_setting.h"
#include "vio_seam.h"
#include "vio_port_params.h"
#include "vio_ports.h"
#include "vio_xvfb_layer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_os_config.h"

namespace {

using vyra::test::ScrXServer;

constexpr uint32_t kScreenEngine = 28u;
constexpr uint32_t kEncEngine = 53u;
constexpr uint32_t kFps = 10u;

// The capture graph is told the screen's size through a binding the test does not load.
int TakeResolution(unsigned, unsigned, unsigned)
{
    return 0;
}
// The logic's calls not built yet (the encoder and capture API) succeed.
int32_t Succeed(const char *, uintptr_t, uintptr_t, uintptr_t, uintptr_t)
{
    return 0;
}

// The shared application's frames: none ready (the link, not the pictures, is under test).
int32_t NoFrame(VyraVideoImgHeader *)
{
    return -1;
}

class VioXvfbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.Start(640, 480));
        server_.PaintPattern();
        video_master_test::CaptureLines();
        const char *failed = vio_xvfb::StartLayer();
        ASSERT_EQ(failed, nullptr) << failed;

        JBXV_InitMcSemaphore();
        savedLogic_ = VideoVioSeamLogic();
        VideoVioSeamLogic().named = Succeed;
        VideoVioSeamParams().setCapResolution = TakeResolution;
        VideoChipPortInfo *chip = GetChipPortInfo();
        std::memcpy(savedVi_, chip->viPort, sizeof savedVi_);
        chip->viPort[kScreenEngine].support = true;
        chip->viPort[kScreenEngine].chipOwnership = 0u;
        ASSERT_EQ(VioLogicCtrlInit(), 0);
        ASSERT_EQ(VIO_InEngCtrlInit(), 0);
    }
    void TearDown() override
    {
        std::memcpy(GetChipPortInfo()->viPort, savedVi_, sizeof savedVi_);
        VideoVioSeamLogic() = savedLogic_;
        VideoVioSeamParams() = VideoVioParamSeam{};
        vio_xvfb::StopLayer();
        video_master_test::StopCapture();
    }
    // The encoder output's image: the screen's picture filling a 640x480 picture.
    static void ComposeEncoder(uint32_t enable)
    {
        tagVIO_S_IMAGE_INFO &img = *VIO_LogicCtrlGetImage(VIO_LogicCtrlOutEngGetImgType(kEncEngine));
        img.bEnable = enable;
        img.ImgNo = 10u;
        img.Format = 135u;
        img.Width = 640u;
        img.Height = 480u;
        img.FrameRate = kFps;
        img.outCpuId = 0;
        img.cpuArr.actualIndex = 1u;
        img.cpuArr.cpuId[0] = 0;
        img.SubPicNum = enable != 0u ? 1u : 0u;
        tagVIO_S_SUB_IMG_INFO &s = img.subImg[0];
        s.imgType = VIO_LogicCtrlInEngGetImgType(static_cast<int32_t>(kScreenEngine));
        s.W = 640u;
        s.H = 480u;
        s.layer = 2u;
        s.cpuId = 0;
    }
    // The encoder output alone takes its new image, then the configuration is committed.
    static void Apply()
    {
        VioEngineLock();
        (void)VIO_LogicCtrlSetInEngine();
        (void)VIO_LogicCtrlSetOutEngine(1u, kEncEngine);
        VIO_EnableOSConfig();
        VioEngineUnlock();
    }
    ScrXServer server_;
    VideoVioLogicSeam savedLogic_{};
    VideoViPortInfo savedVi_[VIDEO_VI_PORT_NUM]{};
};

TEST_F(VioXvfbTest, ScreenInputLinksToTheFirstEncoderOutput)
{
    const uint32_t osIn = VIO_GetInputIndexByVideo(kScreenEngine);
    const uint32_t osOut = VIO_GetOutputIndexByVideo(kEncEngine);
    ASSERT_EQ(osIn, 59u);
    ASSERT_EQ(osOut, 8u);
    const unsigned inNode = vio_xvfb::NodeOfVi(osIn);
    const unsigned encNode = vio_xvfb::NodeOfVo(osOut);
    ASSERT_NE(inNode, ~0u);
    ASSERT_NE(encNode, ~0u);

    ASSERT_EQ(VIO_LogicCtrlOpenViPort(kScreenEngine), 0);
    const VioPortCallbackRequest pull{0u, 0u, reinterpret_cast<void (*)(void)>(&NoFrame)};
    ASSERT_EQ(VIO_LogicCtrlSetCallback(kScreenEngine, &pull), 0);
    VIO_S_VI_PORT_PARAM vi;
    std::memset(&vi, 0, sizeof vi);
    vi.ucVideoPixel = 135u;
    vi.ucFrameRate = kFps;
    vi.uwWidth = 640u;
    vi.uwHeight = 480u;
    vi.enPortStatus = 2u;
    ASSERT_EQ(VIO_LogicCtrlSetViParam(kScreenEngine, &vi), 0);
    ComposeEncoder(1u);
    Apply();

    EXPECT_TRUE(video_master_test::Lines().Contains("LinkVINode2VONode return ret = 0."));
    const auto parents = vio_xvfb::Parents(encNode);

    ASSERT_EQ(parents.size(), 1u) << "the encoder output has one source";
    EXPECT_EQ(parents[0].first, inNode);
    EXPECT_EQ(parents[0].second, 0u);
    EXPECT_TRUE(vio_xvfb::NodeOpen(encNode));
    EXPECT_TRUE(vio_xvfb::NodeOpen(inNode));

    // Both off: the link goes and no node is left open.
    ComposeEncoder(0u);
    ASSERT_EQ(VIO_LogicCtrlCloseViPort(kScreenEngine), 0);
    Apply();
    EXPECT_TRUE(vio_xvfb::Parents(encNode).empty());
    EXPECT_FALSE(vio_xvfb::NodeOpen(encNode));
    EXPECT_FALSE(vio_xvfb::NodeOpen(inNode));
}

}  // namespace
