// The input engine setting of a recompute over the real input engine control and capture API:
// switch-off configurations of a disabled image, the configuration of an enabled one, the soft
// terminal's fixed sizes, virtual inputs' picture names, and the encoders re-created after a
// change.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "conf_internal.h"
#include "master_test_support.h"
#include "video_service_internal.h"
#include "vio_input_engine.h"
#include "vio_input_setting.h"
#include "vio_internal.h"
#include "vio_logic_state.h"
#include "vio_os_adapt.h"
#include "vio_seam.h"
#include "vyra_video_main_ctrl.h"

namespace vio_inset_test {

JbxvCameraMgnt g_cams[VIO_E_IN_ENG_INDEX_NUM];

JbxvCameraMgnt *Camera(uint32_t inEngNo)
{
    return inEngNo < VIO_E_IN_ENG_INDEX_NUM ? &g_cams[inEngNo] : nullptr;
}

uint32_t CameraCount()
{
    return 0u;
}

struct ViCall {
    unsigned port;
    tagOS_S_VI_PARAM rec;
};
std::vector<ViCall> g_vi;

int RecordVi(unsigned port, tagOS_S_VI_PARAM *p)
{
    g_vi.push_back({port, *p});
    return 0;
}

std::vector<uint32_t> g_recreated;
uint32_t Recreate(uint32_t enc)
{
    g_recreated.push_back(enc);
    return 0u;
}

int32_t Ok(const char *, uintptr_t, uintptr_t, uintptr_t, uintptr_t)
{
    return 0;
}

class VioInSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        video_master_test::CaptureLines();
        JBXV_InitMcSemaphore();
        savedConf_ = VideoConfSeamNeighbours();
        savedOs_ = VideoVioSeamOs();
        savedLogic_ = VideoVioSeamLogic();
        VideoConfSeamNeighbours().getCameraMgnt = Camera;
        VideoConfSeamNeighbours().getCameraCount = CameraCount;
        VideoVioSeamOs().setViConfig = RecordVi;
        VideoVioSeamLogic().named = Ok;
        VideoVioSeamInSet().encoderReCreate = Recreate;
        std::memset(g_cams, 0, sizeof g_cams);
        ASSERT_EQ(VioLogicCtrlInit(), 0);
        ASSERT_EQ(VIO_InEngCtrlInit(), 0);
        g_vi.clear();
        g_recreated.clear();
    }
    void TearDown() override
    {
        for (uint32_t enc : {96u, 97u}) {
            (void)ClearCapConInfo(enc);
        }
        VideoServiceSeamSetVdmTerminal(201u, 2u);
        VideoConfSeamNeighbours() = savedConf_;
        VideoVioSeamOs() = savedOs_;
        VideoVioSeamLogic() = savedLogic_;
        VideoVioSeamInSet() = VideoVioInSetSeam{};
        video_master_test::StopCapture();
    }
    // An open, usable engine whose image is enabled with the given size on one CPU (the local one).
    static tagVIO_S_IMAGE_INFO *Enabled(uint32_t engine, uint32_t w, uint32_t h)
    {
        VIO_InEngCtrlSetEnable(engine, 1u);
        EXPECT_EQ(VIO_InEngCtrlOpen(engine), 0);
        tagVIO_S_IMAGE_INFO *img = VIO_LogicCtrlGetImage(VIO_LogicCtrlInEngGetImgType(static_cast<int32_t>(engine)));
        img->bEnable = 1u;
        img->ImgNo = 500u + engine;
        img->Format = 57u;
        img->Width = w;
        img->Height = h;
        img->FrameRate = 30u;
        img->cpuArr.actualIndex = 1u;
        img->cpuArr.cpuId[0] = 0;
        return img;
    }
    static std::vector<ViCall> CallsFor(unsigned osPort)
    {
        std::vector<ViCall> out;
        for (const ViCall &c : g_vi) {
            if (c.port == osPort) {
                out.push_back(c);
            }
        }
        return out;
    }
    VideoConfNeighbours savedConf_{};
    VideoVioOsSeam savedOs_{};
    VideoVioLogicSeam savedLogic_{};
};

TEST_F(VioInSetTest, ADisabledImageIsSwitchedOffOnEachOfItsCpus)
{
    VIO_InEngCtrlSetEnable(3u, 1u);
    ASSERT_EQ(VIO_InEngCtrlOpen(3u), 0);
    tagVIO_S_IMAGE_INFO *img = VIO_LogicCtrlGetImage(3u);
    img->bEnable = 0u;
    img->ImgNo = 33u;
    img->cpuArr.actualIndex = 3u;
    img->cpuArr.cpuId[0] = 0;
    img->cpuArr.cpuId[1] = 2;
    img->cpuArr.cpuId[2] = 4;
    g_cams[3].stCapParams.uiWidth = 640u;
    (void)VIO_LogicCtrlSetInEngine();
    const std::vector<ViCall> calls = CallsFor(3u);
    ASSERT_EQ(calls.size(), 3u);
    const uint32_t osCpus[] = {0u, 5u, 4u};
    for (size_t i = 0; i < 3u; ++i) {
        EXPECT_EQ(calls[i].rec.bEnable, 0u);
        EXPECT_EQ(calls[i].rec.ulImgNo, 33u);
        EXPECT_EQ(calls[i].rec.ulCpuId, osCpus[i]);
    }
    // No parameter update for a disabled image.
    EXPECT_EQ(g_cams[3].stCapParams.uiWidth, 640u);
}

TEST_F(VioInSetTest, AnEnabledImageIsConfiguredPerCpuAndItsParametersReachTheCapture)
{
    tagVIO_S_IMAGE_INFO *img = Enabled(28u, 1920u, 1080u);
    img->cpuArr.actualIndex = 2u;
    img->cpuArr.cpuId[1] = 3;
    img->InPortMode = 1u;
    img->portType = 7u;
    std::snprintf(img->appName, sizeof img->appName, "%s", "Slides");
    std::snprintf(img->uniqueName, sizeof img->uniqueName, "%s", "screen-0");
    img->AdaptMode = 2u;
    (void)VIO_LogicCtrlSetInEngine();
    const std::vector<ViCall> calls = CallsFor(59u); // SCREEN_0's OS input
    ASSERT_EQ(calls.size(), 2u);
    const tagOS_S_VI_PARAM &r = calls[0].rec;
    EXPECT_EQ(r.bEnable, 1u);
    EXPECT_EQ(r.ulImgNo, 528u);
    EXPECT_EQ(r.stFormat.enStatus, VIO_GetBspPortStatusByVideo(2u));
    EXPECT_EQ(r.stFormat.stPixel.enPixel, JBXV_GetBspPixelByVideo(VioLogicCtrlTransResolFormat(57u)));
    EXPECT_EQ(r.stFormat.stPixel.ulWidth, 1920u);
    EXPECT_EQ(r.stFormat.stPixel.ulFrameRate, 30u);
    EXPECT_STREQ(r.szAppName, "Slides");
    EXPECT_STREQ(r.szDeviceName, "screen-0");
    EXPECT_EQ(r.ulExtra3, 2u);
    // The capture parameters changed: the port type follows the stream type (7 gives 1).
    EXPECT_EQ(r.enViPortType, 1u);
    EXPECT_EQ(calls[0].rec.ulCpuId, 0u);
    EXPECT_EQ(calls[1].rec.ulCpuId, 1u);
    EXPECT_EQ(g_cams[28].stCapParams.uiWidth, 1920u);
    EXPECT_EQ(g_cams[28].stCapParams.uiHeight, 1080u);
    // A second recompute with nothing changed leaves the capture alone.
    g_cams[28].stCapParams.uiActualFrameRate = 0u;
    g_vi.clear();
    (void)VIO_LogicCtrlSetInEngine();
    EXPECT_EQ(CallsFor(59u).size(), 2u);
    EXPECT_TRUE(video_master_test::Lines().Contains("Input Param is same, no need to change!"));
}

TEST_F(VioInSetTest, SoftTerminalInputsTakeTheirFixedSizes)
{
    const struct {
        uint32_t os, w, h, wantW, wantH;
    } rows[] = {{7u, 2560u, 1440u, 2400u, 1350u}, {7u, 2100u, 1000u, 2080u, 1170u}, {1u, 1280u, 720u, 1920u, 1080u},
                {7u, 1000u, 2016u, 2016u, 1134u}, {2u, 2560u, 1440u, 2560u, 1440u}};
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(r.os) + " " + std::to_string(r.w) + "x" + std::to_string(r.h));
        VideoServiceSeamSetVdmTerminal(201u, r.os);
        tagVIO_S_IMAGE_INFO *img = Enabled(4u, r.w, r.h);
        img->AdaptMode = 4u;
        g_cams[4].eAdaptMode = 0u;
        (void)VIO_LogicCtrlSetInEngine();
        EXPECT_EQ(g_cams[4].stCapParams.uiWidth, r.wantW);
        EXPECT_EQ(g_cams[4].stCapParams.uiHeight, r.wantH);
        // The capture runs in the soft terminal's mode 7 only on those systems.
        EXPECT_EQ(g_cams[4].eAdaptMode, r.os == 2u ? 0u : 7u);
    }
}

TEST_F(VioInSetTest, VirtualInputPictureNamesBelow199Characters)
{
    for (size_t len : {198u, 199u}) {
        SCOPED_TRACE(len);
        g_vi.clear();
        tagVIO_S_IMAGE_INFO *img = Enabled(20u, 1920u, 1080u);
        img->picType = 14u;
        std::memset(img->picFileName, 'p', sizeof img->picFileName);
        img->picFileName[len] = '\0';
        (void)VIO_LogicCtrlSetInEngine();
        const std::vector<ViCall> calls = CallsFor(19u);
        if (len == 198u) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(std::strlen(calls[0].rec.stTestPic.picFileName), 198u);
            EXPECT_EQ(calls[0].rec.enBarID, 14u);
        } else {
            EXPECT_TRUE(calls.empty());
            EXPECT_TRUE(video_master_test::Lines().Contains(
                "virtual input filename length is exceed the limit ! [InEngNo :20]"));
        }
    }
}

TEST_F(VioInSetTest, ChangedInputsRecreateTheirEncodersButAMainStreamWhoseTypeAloneChanged)
{
    tagVIO_S_IMAGE_INFO *img = Enabled(4u, 1280u, 720u);
    ASSERT_EQ(SetCapConInfo(4u, 96u, 0u, 4u), 0); // main stream
    ASSERT_EQ(SetCapConInfo(4u, 97u, 1u, 4u), 0);
    EXPECT_EQ(SetCapConInfo(5u, 97u, 1u, 5u), -1);
    // Same size, port type from class 0 to class "other": only the main stream is spared.
    g_cams[4].stCapParams.uiWidth = 1280u;
    g_cams[4].stCapParams.uiHeight = 720u;
    g_cams[4].stCapParams.uiFrameRate = 30u;
    g_cams[4].stCapParams.words5[30u - 5u] = 1u;
    img->portType = 5u;
    (void)VIO_LogicCtrlSetInEngine();
    EXPECT_EQ(g_recreated, (std::vector<uint32_t>{97u}));
    // A new size recreates every encoder of the input.
    g_recreated.clear();
    img->Width = 1920u;
    img->Height = 1080u;
    (void)VIO_LogicCtrlSetInEngine();
    EXPECT_EQ(g_recreated, (std::vector<uint32_t>{96u, 97u}));
    // Nothing changed: nothing recreated.
    g_recreated.clear();
    (void)VIO_LogicCtrlSetInEngine();
    EXPECT_TRUE(g_recreated.empty());
}

}  // namespace vio_inset_test
