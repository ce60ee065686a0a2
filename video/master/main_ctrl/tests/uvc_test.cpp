// The UVC output requests through the real client against the input/output logic's double:
// the stream table, the parameter checks in their order, and the results of stop, close and
// key frame for a stream that is not open.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "main_ctrl_fixture.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "vio_seam.h"
#include "vyra_video_interface.h"
#include "vyra_video_main_ctrl.h"

// Named, not anonymous: the test sources of this program are compiled as one unit.
namespace uvc_requests {

using main_ctrl_test::MainCtrlTest;
using video_master_test::Lines;

std::mutex g_lock;
std::vector<std::string> g_calls;
uint32_t g_closeResult = 0u;

uint32_t VioUvc(const char *op, uint32_t stm, const void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_calls.push_back(std::string(op) + " " + std::to_string(stm));
    return std::string(op) == "close" ? g_closeResult : 0u;
}

std::vector<std::string> Calls()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_calls;
}

VyraVideoNorthMsgHeader UvcHead(uint32_t id, uint32_t p1 = 0u)
{
    VyraVideoNorthMsgHeader h;
    std::memset(&h, 0, sizeof h);
    h.msgId = static_cast<uint16_t>(id);
    h.ulParam1 = p1;
    return h;
}

struct Uvc {
    uint32_t w[16];
};

// A valid H.264 stream of the given size and rate.
Uvc H264(uint32_t width = 1280u, uint32_t height = 720u, uint32_t fr = 30u)
{
    Uvc u{};
    u.w[1] = 3u;     // media type
    u.w[2] = 5u;     // input engine
    u.w[4] = fr;
    u.w[5] = width;
    u.w[6] = height;
    u.w[7] = 4000u;  // kbit/s
    u.w[12] = 1u;    // rtpType
    u.w[13] = 100u;  // profile
    u.w[14] = 15u;   // level
    u.w[15] = 2u;    // slice mode
    return u;
}

int SetParam(uint32_t stm, const Uvc &u)
{
    VyraVideoUvcParam p;
    std::memcpy(&p, u.w, sizeof p);
    return VyraVideoUvcSetStmParam(stm, &p);
}

class UvcRequestTest : public MainCtrlTest {
protected:
    void SetUp() override
    {
        MainCtrlTest::SetUp();
        ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);
        VideoVioSeamTable().uvcCall = VioUvc;
        g_closeResult = 0u;
        for (uint32_t i = 0; i < 8u; ++i) {
            (void)VyraVideoUvcClose(i);
        }
        std::lock_guard<std::mutex> g(g_lock);
        g_calls.clear();
    }
    void TearDown() override
    {
        // VCTL has handled all this test sent before its state is put back.
        Barrier();
        g_closeResult = 0u;
        for (uint32_t i = 0; i < 8u; ++i) {
            (void)VyraVideoUvcClose(i);
        }
        VideoVioSeamTable().uvcCall = nullptr;
        MainCtrlTest::TearDown();
    }
};

TEST_F(UvcRequestTest, NineOpensThenStreamNumbersRunOut)
{
    for (uint32_t i = 0; i < 9u; ++i) {
        std::vector<uint8_t> rsp = RawRequest(VYRA_VIDEO_MSG_OPEN_UVC_PORT, UvcHead(VYRA_VIDEO_MSG_OPEN_UVC_PORT), nullptr,
                                              0u, ClientProc(), "VAPI", 0u, 30000u);
        ASSERT_EQ(rsp.size(), 20u) << i;
        VyraVideoNorthMsgHeader h;
        std::memcpy(&h, rsp.data(), sizeof h);
        uint32_t number = 0u;
        std::memcpy(&number, rsp.data() + 16, 4);
        EXPECT_EQ(h.uwSubMsgID, i < 8u ? 0u : 1u) << i;
        EXPECT_EQ(h.ulParam1, i < 8u ? i : 8u) << i;
        EXPECT_EQ(number, i < 8u ? i : 8u) << i;
    }
    EXPECT_EQ(Calls().size(), 8u);
    EXPECT_TRUE(Lines().Contains("All uvcStmNos have been used."));
}

TEST_F(UvcRequestTest, ParameterChecksInOrder)
{
    uint32_t stm = 8u;
    ASSERT_EQ(VyraVideoUvcOpen(&stm), VYRA_VIDEO_OK);
    ASSERT_EQ(stm, 0u);
    struct Case {
        const char *name;
        Uvc u;
        int result;
    };
    std::vector<Case> cases = {
        {"valid", H264(), 0},
        {"7680x4320", H264(7680u, 4320u), 0},
        {"width 7681", H264(7681u, 720u), 1},
        {"height 89", H264(1280u, 89u), 1},
        {"120 fps", H264(1280u, 720u, 120u), 0},
        {"121 fps", H264(1280u, 720u, 121u), 1},
    };
    Uvc m = H264();
    m.w[1] = 2u;
    cases.push_back({"media type 2", m, 1});
    m = H264();
    m.w[13] = 65u;
    cases.push_back({"profile 65", m, 1});
    m = H264();
    m.w[14] = 16u;
    cases.push_back({"level 16", m, 1});
    m = H264();
    m.w[9] = 30u;
    m.w[10] = 20u;
    cases.push_back({"QP 30..20", m, 1});
    m.w[9] = 0u;
    m.w[10] = 60u;
    cases.push_back({"QP 0..60", m, 0});
    for (const Case &c : cases) {
        EXPECT_EQ(SetParam(0u, c.u), c.result) << c.name;
    }
    EXPECT_TRUE(Lines().Contains("width[7681] is invaild"));
    EXPECT_TRUE(Lines().Contains("h264Param minPQP[30] and maxPQP[20] is invaild"));
    EXPECT_TRUE(Lines().Contains("uvcParam include bad param, uvcStmNo[0]"));
    EXPECT_EQ(SetParam(9u, H264()), 11);

    // A 60-byte body is answered 1.
    Uvc u = H264();
    std::vector<uint8_t> rsp = RawRequest(VYRA_VIDEO_MSG_SET_UVC_PARAM, UvcHead(VYRA_VIDEO_MSG_SET_UVC_PARAM, 0u), u.w,
                                          60u, ClientProc(), "VAPI", 0u, 30000u);
    ASSERT_GE(rsp.size(), 16u);
    VyraVideoNorthMsgHeader h;
    std::memcpy(&h, rsp.data(), sizeof h);
    EXPECT_EQ(h.uwSubMsgID, 1u);

    VyraVideoEncParamEx ex{};
    ex.rcMode = 5u;
    EXPECT_EQ(VyraVideoUvcSetStmParamEx(0u, &ex), 1);
    ex.rcMode = 4u;
    EXPECT_EQ(VyraVideoUvcSetStmParamEx(0u, &ex), 0);
    EXPECT_EQ(VyraVideoUvcStartStream(0u), 0);
    EXPECT_EQ(VyraVideoUvcStartStream(9u), 11);
}

TEST_F(UvcRequestTest, StreamsNotOpenAndAFailingClose)
{
    // Stop and close of a stream that is not open succeed; a key frame for it fails.
    EXPECT_EQ(VyraVideoUvcStopStream(3u), 0);
    EXPECT_EQ(VyraVideoUvcClose(3u), 0);
    EXPECT_EQ(VyraVideoUvcForceKeyFrame(3u), 1);
    // The client refuses stream 9 itself; the service, asked directly, answers 1.
    EXPECT_EQ(VyraVideoUvcForceKeyFrame(9u), 11);
    std::vector<uint8_t> rsp = RawRequest(VYRA_VIDEO_MSG_UVC_REQ_I_FRAME, UvcHead(VYRA_VIDEO_MSG_UVC_REQ_I_FRAME, 9u),
                                          nullptr, 0u, ClientProc(), "VAPI", 0u, 30000u);
    ASSERT_GE(rsp.size(), 16u);
    VyraVideoNorthMsgHeader h;
    std::memcpy(&h, rsp.data(), sizeof h);
    EXPECT_EQ(h.uwSubMsgID, 1u);
    EXPECT_EQ(VyraVideoUvcStartStream(3u), 1);
    EXPECT_TRUE(Calls().empty());

    uint32_t stm = 8u;
    ASSERT_EQ(VyraVideoUvcOpen(&stm), VYRA_VIDEO_OK);
    EXPECT_EQ(VyraVideoUvcForceKeyFrame(stm), 0);
    EXPECT_EQ(VyraVideoUvcStopStream(stm), 0);
    // A close the logic refuses still frees the number.
    g_closeResult = 7u;
    EXPECT_EQ(VyraVideoUvcClose(stm), 1);
    g_closeResult = 0u;
    EXPECT_EQ(VyraVideoUvcForceKeyFrame(stm), 1);
    uint32_t again = 8u;
    ASSERT_EQ(VyraVideoUvcOpen(&again), VYRA_VIDEO_OK);
    EXPECT_EQ(again, stm);
    std::vector<std::string> calls = Calls();
    EXPECT_EQ(calls, (std::vector<std::string>{"open 0", "keyFrame 0", "stop 0", "close 0", "open 0"}));
}

}  // namespace uvc_requests
