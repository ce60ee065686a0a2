// Camera boundary state and EPTZ move speed through the real client and VCTL, by camera kind
// against a recording input/output logic and the device manager's double; the extended encoder
// parameter requests and the encoder's real-size message.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "main_ctrl_fixture.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "video_neighbours.h"
#include "vyra_video_device_info.h"

// Named, not anonymous: the test sources of this program are compiled as one unit.
namespace cam_boundary {

using main_ctrl_test::MainCtrlTest;
using main_ctrl_test::NorthReply;
using main_ctrl_test::NorthRequest;
using video_master_test::Lines;

uint32_t g_kind = JBXV_CAMERA_KIND_OTHER;
uint32_t Kind(uint32_t)
{
    return g_kind;
}

uint32_t g_cut[6] = {};
int32_t g_cutRc = 0;
int32_t CutState(uint32_t, uint32_t *words)
{
    std::memcpy(words, g_cut, sizeof g_cut);
    return g_cutRc;
}
std::vector<std::string> g_vio;
int32_t VioSpeed(uint32_t port, uint32_t speed)
{
    g_vio.push_back("vio " + std::to_string(port) + " " + std::to_string(speed));
    return 0;
}
int32_t CamSpeed(uint32_t port, uint32_t speed)
{
    g_vio.push_back("cam " + std::to_string(port) + " " + std::to_string(speed));
    return 1;
}

std::mutex g_lock;
int32_t g_limits[6] = {};
int32_t g_pos[3] = {};
int g_limitRc = 0;
bool Hook(NeighbourCall &call, int *result)
{
    std::lock_guard<std::mutex> g(g_lock);
    const std::string name = call.name;
    if (name == "VdmGetPtzfLimitParam") {
        std::memcpy(call.values, g_limits, sizeof g_limits);
        *result = g_limitRc;
        return true;
    }
    if (name == "VdmGetPtzfCtrlParam") {
        std::memcpy(call.values, g_pos, sizeof g_pos);
        *result = 0;
        return true;
    }
    return false;
}

NorthReply Boundary(uint16_t port)
{
    return NorthRequest(151u, 0u, 0u, nullptr, 0u, port);
}

std::vector<uint8_t> Flags(std::initializer_list<uint8_t> six)
{
    std::vector<uint8_t> f(six);
    f.resize(8u, 0u);
    return f;
}

class BoundaryTest : public MainCtrlTest {
protected:
    void SetUp() override
    {
        MainCtrlTest::SetUp();
        ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);
        chip_ = GetChipPortInfo();
        ASSERT_NE(chip_, nullptr);
        savedType_ = chip_->viPort[6].portType;
        VideoInEngineAt(6u)->state = 1u;
        g_kind = JBXV_CAMERA_KIND_OTHER;
        std::memset(g_cut, 0, sizeof g_cut);
        g_cutRc = 0;
        g_vio.clear();
        g_limitRc = 0;
        JbxvMcSeamSetCameraKind(Kind);
        JbxvMcSeamCamVio().getEptzCutState = CutState;
        JbxvMcSeamCamVio().setEptzMoveSpeed = VioSpeed;
        JbxvMcSeamCamVio().setCamSpeed = CamSpeed;
        VideoNeighbourSeamSetHook(Hook);
    }
    void TearDown() override
    {
        // VCTL has handled all this test sent before its state is put back.
        Barrier();
        VideoNeighbourSeamSetHook(nullptr);
        JbxvMcSeamSetCameraKind(nullptr);
        JbxvMcSeamCamVio() = JbxvMcCamVioCalls{};
        VideoInEngineAt(6u)->state = 0u;
        chip_->viPort[6].portType = savedType_;
        MainCtrlTest::TearDown();
    }
    VideoChipPortInfo *chip_ = nullptr;
    uint32_t savedType_ = 0u;
};

TEST_F(BoundaryTest, BoundaryStateByCameraKindAlwaysSendsItsRecord)
{
    // Refused before any read: the record goes out zeroed.
    NorthReply r = Boundary(100u);
    EXPECT_EQ(r.result, 3u);
    EXPECT_EQ(r.data, Flags({}));
    EXPECT_EQ(Boundary(7u).result, 7u);
    // Neither kind: nothing to read.
    r = Boundary(6u);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.data, Flags({}));
    EXPECT_TRUE(Lines().Contains("not supported camCtrl viPort[6]!"));
    // EPTZ: VIO's cut state as flags.
    g_kind = JBXV_CAMERA_KIND_EPTZ;
    const uint32_t cut[6] = {0u, 5u, 0u, 1u, 0u, 0xFFFFFFFFu};
    std::memcpy(g_cut, cut, sizeof cut);
    r = Boundary(6u);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.data, Flags({0, 1, 0, 1, 0, 1}));
    g_cutRc = 1;
    EXPECT_EQ(Boundary(6u).result, 1u);
    // PTZF: only on a chip port of type 22, then the limit comparison.
    g_kind = JBXV_CAMERA_KIND_PTZF;
    chip_->viPort[6].portType = 3u;
    const int32_t limits[6] = {-100, -30, 0, 100, 30, 1000};  // first pan, tilt, zoom; second
    std::memcpy(g_limits, limits, sizeof limits);
    const int32_t pos[3] = {100, -30, 500};
    std::memcpy(g_pos, pos, sizeof pos);
    EXPECT_EQ(Boundary(6u).data, Flags({}));
    chip_->viPort[6].portType = 22u;
    EXPECT_EQ(Boundary(6u).data, Flags({0, 1, 0, 1, 0, 0}));
    const int32_t wide[3] = {5, 5, 0};  // at the first zoom limit
    std::memcpy(g_pos, wide, sizeof wide);
    EXPECT_EQ(Boundary(6u).data, Flags({1, 1, 1, 1, 0, 1}));
    const int32_t tele[3] = {-100, 30, 1000};
    std::memcpy(g_pos, tele, sizeof tele);
    EXPECT_EQ(Boundary(6u).data, Flags({1, 0, 1, 0, 1, 0}));
    g_limitRc = 1;
    r = Boundary(6u);
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(r.data.size(), 8u);
}

struct SpeedCase {
    uint32_t port;
    uint32_t speed;
    uint32_t kind;
    uint16_t result;
};

TEST_F(BoundaryTest, EptzMoveSpeedGoesToTheCameraKindsOwnCall)
{
    const SpeedCase cases[] = {
        {100u, 1u, JBXV_CAMERA_KIND_EPTZ, 3u}, {6u, 3u, JBXV_CAMERA_KIND_EPTZ, 2u},
        {7u, 1u, JBXV_CAMERA_KIND_EPTZ, 7u},   {6u, 2u, JBXV_CAMERA_KIND_EPTZ, 0u},
        {6u, 0u, JBXV_CAMERA_KIND_PTZF, 1u},   {6u, 1u, JBXV_CAMERA_KIND_OTHER, 1u},
    };
    for (const SpeedCase &c : cases) {
        g_kind = c.kind;
        NorthReply r = NorthRequest(152u, c.port, c.speed);
        ASSERT_TRUE(r.answered);
        EXPECT_EQ(r.result, c.result) << c.port << "/" << c.speed << "/" << c.kind;
    }
    EXPECT_EQ(g_vio, (std::vector<std::string>{"vio 6 2", "cam 6 0"}));
    EXPECT_TRUE(Lines().Contains("speed[3] out of range"));
}

class ParamExTest : public MainCtrlTest {
protected:
    void SetUp() override
    {
        MainCtrlTest::SetUp();
        ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);
        JbxvMcSeamResetEncSlots();
    }
    void TearDown() override
    {
        JbxvMcSeamResetEncSlots();
        MainCtrlTest::TearDown();
    }
};

TEST_F(ParamExTest, ExtendedParametersNeedTheirLengthAndGetAlwaysAnswersTheRecord)
{
    uint8_t body[25] = {};
    EXPECT_FALSE(NorthRequest(135u, 96u, 0u, body, 23u, 0u, 300u).answered);
    EXPECT_FALSE(NorthRequest(135u, 96u, 0u, body, 25u, 0u, 300u).answered);
    EXPECT_TRUE(Lines().Contains("VideoDealEncoderSetParamEx dataLen=23, requiredLen=24"));
    NorthReply r = NorthRequest(135u, 96u, 0u, body, 24u);
    ASSERT_TRUE(r.answered);
    EXPECT_EQ(r.result, 8u);  // the stream is not created
    r = NorthRequest(136u, 95u, 0u);
    ASSERT_TRUE(r.answered);
    EXPECT_EQ(r.result, 11u);
    EXPECT_EQ(r.data, std::vector<uint8_t>(24u, 0u));
    EXPECT_TRUE(Lines().Contains("video VyraVideoEncoderGetParamEx failed"));
}

TEST_F(ParamExTest, RealSizeIsStoredInTheEncoderSlot)
{
    const TagJbxvSmsg size{0u, 0u, 0x2034u, 99u, 1280u, 720u};
    ASSERT_EQ(JBXV_SendMsgInSameCpu(TASKIDX_COMMON, TASKIDX_VCTL, &size), 0);
    const TagJbxvSmsg beyond{0u, 0u, 0x2034u, 108u, 640u, 480u};
    ASSERT_EQ(JBXV_SendMsgInSameCpu(TASKIDX_COMMON, TASKIDX_VCTL, &beyond), 0);
    Barrier();
    EXPECT_EQ(VideoEncSlotOf(99u)->realWidth, 1280u);
    EXPECT_EQ(VideoEncSlotOf(99u)->realHeight, 720u);
    EXPECT_TRUE(Lines().Contains("encStmNo[108] out of range"));
}

}  // namespace cam_boundary

namespace service_reset {

using main_ctrl_test::MainCtrlTest;
using main_ctrl_test::NorthReply;
using main_ctrl_test::NorthRequest;
using video_master_test::Lines;

std::vector<std::string> g_calls;
uint32_t ConfEnd()
{
    g_calls.push_back("conf end");
    return 0u;
}
uint32_t ViClose(uint32_t eng)
{
    g_calls.push_back("vi " + std::to_string(eng));
    return 0u;
}
uint32_t MouseClose(uint32_t stm)
{
    g_calls.push_back("mouse " + std::to_string(stm));
    return 0u;
}
uint32_t VoClear(uint32_t eng)
{
    g_calls.push_back("vo " + std::to_string(eng));
    return 0u;
}
void Queues()
{
    g_calls.push_back("queues");
}
int UvcDeinit()
{
    g_calls.push_back("uvc device");
    return 0;
}

class ResetTest : public MainCtrlTest {
protected:
    void SetUp() override
    {
        MainCtrlTest::SetUp();
        ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);
        g_calls.clear();
    }
    void TearDown() override
    {
        JbxvMcSeamResetCalls() = JbxvMcResetCalls{};
        MainCtrlTest::TearDown();
    }
};

TEST_F(ResetTest, ResetEndsTheConferenceThenClosesPortsMiceLayoutsQueuesAndUvc)
{
    JbxvMcSeamResetCalls() = JbxvMcResetCalls{ConfEnd, ViClose, MouseClose, VoClear, Queues, UvcDeinit};
    VideoEncSlotOf(97u)->state = 1u;
    // A second initialisation of the client resets the service first (on VCTL).
    ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);
    std::vector<std::string> want = {"conf end"};
    for (uint32_t e = 0; e <= 68u; ++e) {
        want.push_back("vi " + std::to_string(e));
    }
    for (uint32_t m = 201u; m <= 204u; ++m) {
        want.push_back("mouse " + std::to_string(m));
    }
    for (uint32_t e = 0; e <= 26u; ++e) {
        want.push_back("vo " + std::to_string(e));
    }
    want.push_back("queues");
    want.push_back("uvc device");
    EXPECT_EQ(g_calls, want);
    EXPECT_EQ(VideoEncSlotOf(97u)->state, 1u);  // the slots are not the reset's
    EXPECT_TRUE(Lines().Contains("ServerName has not been initialized"));
    EXPECT_TRUE(Lines().Contains("Video service reset end"));
    JbxvMcSeamResetEncSlots();
}

TEST_F(ResetTest, AdvancedQueueClientNeedsASafeTerminatedName)
{
    const char lf[] = "AI\nX";
    EXPECT_EQ(NorthRequest(88u, 0u, 0u, lf, sizeof lf).result, 2u);
    const char open[3] = {'A', 'I', 'X'};  // no terminator
    EXPECT_EQ(NorthRequest(88u, 0u, 0u, open, sizeof open).result, 2u);
    EXPECT_EQ(NorthRequest(88u, 0u, 0u, nullptr, 0u).result, 1u);
    EXPECT_EQ(JbxvMcAdvancedServerName(), "");
    EXPECT_TRUE(Lines().Contains("param serverName has unsafe character"));
}

}  // namespace service_reset
