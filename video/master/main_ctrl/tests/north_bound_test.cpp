// Main control's north requests that go on to the input/output logic, on the booted service with
// the real client: the port callback record (request 71) taken whole as the client sends it,
// a camera's status change (camera control 9 and 10), a freeze (137), super resolution (143)
// and the filter windows (144, 145) reaching the logic and the OS adaptation below it. The OS
// video layer's entries are the one double: they are recorded by name.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "main_ctrl_fixture.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "vyra_test_temp_dir.h"
#include "vio_logic_state.h"
#include "vio_os_adapt.h"
#include "vio_seam.h"
#include "vyra_video_interface.h"
#include "vyra_video_msg.h"

// Named, not anonymous: the test sources of this program are compiled as one unit.
namespace north_bound {

using main_ctrl_test::MainCtrlTest;
using main_ctrl_test::NorthReply;
using main_ctrl_test::NorthRequest;
using video_master_test::Lines;

std::mutex g_lock;
std::vector<std::string> g_osCalls;

// Records the OS layer's entries; the camera window's reads answer a window and a position.
int32_t RecordOs(const char *name, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t)
{
    const std::string n = name;
    std::string call = n + " " + std::to_string(a);
    if (n == "OS_GetCurrentLocation") {
        auto *cut = reinterpret_cast<tagOS_S_CUTOUT *>(b);
        *cut = tagOS_S_CUTOUT{};
        cut->roiNum = 1u;
        cut->region[0].left = 40u;
        cut->region[0].top = 30u;
        cut->region[0].width = 1280u;
        cut->region[0].height = 720u;
    } else if (n == "OS_GetEptzAbsParam") {
        *reinterpret_cast<tagVIO_S_EPTZ_ABS *>(b) = tagVIO_S_EPTZ_ABS{5u, 7u, 9u, 0u};  // pan, tilt, zoom
    } else if (n == "OS_SetEptzMove") {
        const auto *r = reinterpret_cast<const int32_t *>(b);
        call += r != nullptr ? " rect " + std::to_string(r[0]) + "," + std::to_string(r[1]) + "," + std::to_string(r[2]) +
                                   "," + std::to_string(r[3])
                             : std::string(" move");
        call += " " + std::to_string(c);
    } else {
        call += " " + std::to_string(b);
    }
    std::lock_guard<std::mutex> g(g_lock);
    g_osCalls.push_back(call);
    return 0;
}

std::vector<std::string> OsCalls()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_osCalls;
}

void OutputCallback() {}

class NorthBoundTest : public MainCtrlTest {
protected:
    void SetUp() override
    {
        MainCtrlTest::SetUp();
        ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);
        saved_ = VideoVioSeamLogic();
        VideoVioSeamLogic().named = RecordOs;
        std::lock_guard<std::mutex> g(g_lock);
        g_osCalls.clear();
    }
    void TearDown() override
    {
        Barrier();
        VideoVioSeamLogic() = saved_;
        for (uint32_t e : opened_) {
            VideoInEngineAt(e)->state = 0u;
        }
        MainCtrlTest::TearDown();
    }
    // The engine as an open request leaves it.
    void Open(uint32_t engine)
    {
        VideoInEngineAt(engine)->state = 1u;
        opened_.push_back(engine);
    }

private:
    VideoVioLogicSeam saved_{};
    std::vector<uint32_t> opened_;
};

TEST_F(NorthBoundTest, PortCallbackRecordIsTakenAsTheClientSendsIt)
{
    VyraVideoVioCallbackParam param{};
    param.kind = 1u;  // an output's
    param.callback = &OutputCallback;
    ASSERT_EQ(VyraVideoSetVioCallback(2u, &param), VYRA_VIDEO_OK);
    EXPECT_EQ(VIO_LogicCtrlGetVoInfoPtr(2u)->Callback, &OutputCallback);
    // A record of another size is refused before anything is set.
    const uint32_t shortRecord[2] = {1u, 0u};
    const NorthReply r = NorthRequest(VYRA_VIDEO_MSG_SET_VIO_CALLBACK, 3u, 0u, shortRecord, sizeof shortRecord, 0u, 500u);
    EXPECT_FALSE(r.answered);
    EXPECT_TRUE(Lines().Contains("dataLen error, dataLen=8, requiredLen=16"));
    EXPECT_FALSE(Lines().Contains("not built"));
}

TEST_F(NorthBoundTest, CameraStatusChangeReachesTheOsLayer)
{
    Open(0u);
    ASSERT_EQ(VyraVideoCamControl(0u, 10u, nullptr, 0u), VYRA_VIDEO_OK);
    EXPECT_EQ(VioGetInnerCameraOpenState(), 1u);
    ASSERT_EQ(VyraVideoCamControl(0u, 9u, nullptr, 0u), VYRA_VIDEO_OK);
    EXPECT_EQ(VioGetInnerCameraOpenState(), 0u);
    const std::vector<std::string> calls = OsCalls();
    const std::string open = "OS_ChangeCameraStatus " + std::to_string(VIO_GetInputIndexByVideo(0u)) + " 1";
    const std::string close = "OS_ChangeCameraStatus " + std::to_string(VIO_GetInputIndexByVideo(0u)) + " 0";
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], open);
    EXPECT_EQ(calls[1], close);
    EXPECT_FALSE(Lines().Contains("not built"));
}

TEST_F(NorthBoundTest, FreezeSuperResolutionAndFilterWindowsReachTheLogic)
{
    constexpr uint32_t kDecoderInput = 70u;
    Open(kDecoderInput);
    VyraVideoDefreezeStrategy s{};
    s.strategy = 2u;
    s.isIFrame = 1u;
    Lines().Clear();
    (void)VyraVideoViFreeze(kDecoderInput, 1u, &s, sizeof s);
    Barrier();
    // The logic looked the input's image up (whatever the graph library then answers).
    EXPECT_TRUE(Lines().Contains("VIO_LogicCtrlInEngGetImgType")) << "the freeze never reached the logic";
    (void)VyraVideoVoSetByomSrEnable(1u);
    const uint32_t windows[2] = {0x1400005u, 7u};
    Lines().Clear();
    EXPECT_EQ(VyraVideoAddFilterWindows(kDecoderInput, 2u, windows), VYRA_VIDEO_OK);
    EXPECT_EQ(VyraVideoDeleteFilterWindows(kDecoderInput, 2u, windows), VYRA_VIDEO_OK);
    Barrier();
    // The logic handed both lists to the graph library (whatever it then answers).
    EXPECT_TRUE(Lines().Contains("VyraVideoVlinkAddFilterWindow")) << "the filter windows never reached the logic";
    EXPECT_TRUE(Lines().Contains("VyraVideoVlinkDeleteFilterWindow"));
    EXPECT_FALSE(Lines().Contains("not built"));
}

}  // namespace north_bound

namespace north_bound {

// The privacy cover's ready notice (0x2072 from the device manager) goes on to the OS layer.
TEST_F(NorthBoundTest, PrivacyCoverReadyIsToldToTheOsLayer)
{
    Lines().Clear();
    JbxvDealPrivacyCoverReady(nullptr);
    EXPECT_TRUE(Lines().Contains("report privacy cover open ready, ret 0"));
}

}  // namespace north_bound

namespace north_bound {

// The annotation switch of an application-share input (144's neighbour, request 157) and the
// image check of a picture file (request 142) reach the logic and the OS layer's image reader.
TEST_F(NorthBoundTest, AnnotationSwitchAndImageCheckReachTheLogic)
{
    Open(31u);
    Lines().Clear();
    (void)VyraVideoSetAnnotationStatus(31u, 0u, 1u);
    Barrier();
    EXPECT_TRUE(Lines().Contains("VIO_LogicCtrlInEngGetImgType")) << "the annotation switch never reached the logic";

    // A 640x480 24-bit BMP head (the check reads no more).
    vyra::test::TempDir dir("north_image");
    const std::string path = dir / "picture.bmp";
    uint8_t bmp[54] = {'B', 'M'};
    const uint32_t words[] = {54u + 640u * 480u * 3u, 0u, 54u, 40u, 640u, 480u};
    std::memcpy(bmp + 2, words, sizeof words);
    const uint16_t planesDepth[2] = {1u, 24u};
    std::memcpy(bmp + 26, planesDepth, sizeof planesDepth);
    std::FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bmp, 1, sizeof bmp, f), sizeof bmp);
    std::fclose(f);
    const uint32_t fits[7] = {1u, 1920u, 1u, 1080u, 8u, 32u, 4u};   // BMP only
    const uint32_t tooBig[7] = {1u, 320u, 1u, 240u, 8u, 32u, 4u};
    VyraVideoImageRequirement req;
    std::memcpy(&req, fits, sizeof fits);
    EXPECT_EQ(VyraVideoVerifyImage(path.c_str(), &req), VYRA_VIDEO_OK);
    std::memcpy(&req, tooBig, sizeof tooBig);
    EXPECT_NE(VyraVideoVerifyImage(path.c_str(), &req), VYRA_VIDEO_OK);
}

}  // namespace north_bound

namespace north_bound {

// The device manager's camera-control callbacks (the camera window of an EPTZ camera) go through
// the input/output logic to the OS layer: set and read the window, move it, pan/tilt, zoom and
// speed, and the current camera.
TEST_F(NorthBoundTest, DeviceManagerCameraCallbacksReachTheOsLayer)
{
    const std::string os = std::to_string(VIO_GetInputIndexByVideo(0u));
    VyraVideoEptzRect rect{100u, 50u, 640u, 360u};
    EXPECT_EQ(VyraVideoVdmEptzRectCallBack(0u, &rect, 1u), 0u);
    VyraVideoEptzRect got{};
    EXPECT_EQ(VyraVideoVdmEptzRectCallBack(0u, &got, 0u), 0u);
    EXPECT_EQ(got.x, 40u);
    EXPECT_EQ(got.y, 30u);
    EXPECT_EQ(got.width, 1280u);
    EXPECT_EQ(got.height, 720u);
    EXPECT_EQ(VyraVideoVdmEptzMoveCallBack(0u, 2u), 0u);
    uint32_t value = 0x00070005u;
    EXPECT_EQ(VyraVideoVdmEptzPanTiltCallBack(0u, &value, 1u), 0u);
    value = 0u;
    EXPECT_EQ(VyraVideoVdmEptzPanTiltCallBack(0u, &value, 0u), 0u);
    EXPECT_EQ(value, (7u << 16) | 5u);
    value = 9u;
    EXPECT_EQ(VyraVideoVdmEptzZoomCallBack(0u, &value, 1u), 0u);
    value = 0u;
    EXPECT_EQ(VyraVideoVdmEptzZoomCallBack(0u, &value, 0u), 0u);
    EXPECT_EQ(value, 9u);
    EXPECT_EQ(VyraVideoVdmEptzMoveSpeedCallBack(0u, 1u), 0u);
    uint32_t cam = 0u;
    EXPECT_EQ(VyraVideoGetCurrentCameraId(&cam), 0u);
    const std::vector<std::string> calls = OsCalls();
    const std::vector<std::string> want = {
        "OS_SetEptzMove " + os + " rect 100,50,740,410 " + std::to_string(VIO_GetOsMoveEPTZ(8u)),
        "OS_GetCurrentLocation " + os,
        "OS_SetEptzMove " + os + " move " + std::to_string(VIO_GetOsMoveEPTZ(0u)),
        "OS_SetEptzPanTiltParam " + os + " " + std::to_string(0x00070005u),
        "OS_GetEptzAbsParam " + os,
        "OS_SetEptzZoomParam " + os + " 9",
        "OS_GetEptzAbsParam " + os,
        "OS_SetEptzMoveSpeed " + os + " 1",
    };
    EXPECT_EQ(calls, want);
    EXPECT_FALSE(Lines().Contains("not built"));
}

}  // namespace north_bound
