// Input nodes against the stand-in graph library: the lookups the builders share, the picture
// description in the node's property record, the capture notifications from a thread of the
// library reaching the main control's task on the real bus, and the forwarded requests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "master_test_support.h"
#include "osv_fake_vlink_access.h"
#include "osv_node_table.h"
#include "osv_port_cfg_internal.h"
#include "osv_port_config.h"
#include "osv_util.h"
#include "osv_vi_node.h"
#include "video_bus_fixture.h"

namespace {

using video_master_test::Lines;
using Fake = osv_test::FakeVlink;

// Checks how input nodes are looked up, described and created, and what the graph library is
// handed on the way. A case stores an input port configuration, calls the node function, then
// reads the node's property record, the fake library's recorded calls and the captured log lines.
// The fixture starts each case with a fresh node table, port configuration and call record,
// because these are shared by the whole process. The capture notifications need the real bus
// instead, so they run on a fixture of their own at the end.
class OsvViNodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Fake::Handle(), nullptr);
        Fake::Reset();
        OSV_InitialLogRecord();
        OsvInitNodeTable();
        PortConfig::Instance().Reset();
        OsvSetInitStatus(true);
        video_master_test::CaptureLines();
    }
    void TearDown() override
    {
        OsvSetInitStatus(false);
        PortConfig::Instance().Reset();
        video_master_test::StopCapture();
    }
};

TEST_F(OsvViNodeTest, NodeNumberWithinItsKind)
{
    struct Case {
        unsigned node;
        uint32_t type;
        int result;
        unsigned port;
    };
    // The expected port is the node's distance from the first node of its kind, and the type
    // stored in the node picks the kind: node 66 gives 66 as type 1 but 4 as type 5, which counts
    // from 62. Types 14 and 12 are no inputs and are refused.
    const Case cases[] = {
        {3, 0, 0, 3},    {66, 1, 0, 66},  {22, 2, 0, 5},    {27, 3, 0, 0},  {58, 3, 0, 31},  {62, 4, 0, 0},
        {66, 5, 0, 4},   {71, 6, 0, 9},   {101, 7, 0, 0},   {112, 9, 0, 11}, {117, 14, 1, 0}, {126, 12, 1, 0},
    };
    for (const Case &c : cases) {
        OsGetNodePropByIdx(c.node)->enNodeType = c.type;
        // A value no row expects, so that a refused lookup can be seen to leave the caller's
        // variable alone.
        unsigned port = 0xABCu;
        EXPECT_EQ(VyraVideoGetInputPortByNode(c.node, &port), c.result) << c.node;
        EXPECT_EQ(port, c.result == 0 ? c.port : 0xABCu) << c.node;
    }
    EXPECT_TRUE(Lines().Contains("no match nodeType! nodeType is [14]."));
    unsigned port = 0;
    EXPECT_EQ(VyraVideoGetInputPortByNode(967, &port), 1);
    EXPECT_TRUE(Lines().Contains("null nodeProp!"));
    EXPECT_EQ(VyraVideoGetInputPortByNode(3, nullptr), 1);
    EXPECT_TRUE(Lines().Contains("null videoPort!"));
}

TEST_F(OsvViNodeTest, NodeParametersAndPictureDescription)
{
    tagOS_S_VI_PARAM vi;
    // Zeroed first, so that fields not set below have a known value in the comparisons.
    std::memset(&vi, 0, sizeof vi);
    vi.ulViPort = 78;
    vi.bEnable = 1;
    vi.ulImgNo = 41;
    vi.stFormat.stPixel.bInterlace = 1;
    vi.stFormat.stPixel.bPsf = 1;
    vi.stFormat.stPixel.enPixel = 6;
    vi.stFormat.stPixel.ulWidth = 1280;
    vi.stFormat.stPixel.ulHeight = 720;
    vi.stFormat.stPixel.ulFrameRate = 25;
    std::strcpy(vi.stTestPic.picFileName, "bars.yuv");
    vi.stTestPic.ulX = 7;
    ASSERT_EQ(OSV_SetViConfig(78, &vi), 0);

    // The lookup hands out pointers, not copies, so the lock is held for as long as param and row
    // are in use.
    std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
    unsigned port = 0;
    tagOS_S_VI_PARAM *param = nullptr;
    const uint32_t *row = nullptr;
    ASSERT_EQ(VyraVideoGetViNodeParam(84, &port, &param, &row), 0);
    EXPECT_EQ(port, 78u);
    EXPECT_EQ(param->ulImgNo, 41u);
    EXPECT_EQ(row[0], 78u);
    // Node 26 has no input port; node 116 (port 109) has neither record nor table row.
    EXPECT_EQ(VyraVideoGetViNodeParam(26, &port, &param, &row), 1);
    EXPECT_TRUE(Lines().Contains("GetViPortByNode is failed! viNode is [26]."));
    EXPECT_EQ(VyraVideoGetViNodeParam(84, &port, &param, nullptr), 1);
    EXPECT_TRUE(Lines().Contains("null viTab!"));
    EXPECT_EQ(VyraVideoGetViNodeParam(84, &port, nullptr, &row), 1);
    EXPECT_TRUE(Lines().Contains("null viNewParam!"));

    // Looked up again so that the refresh works on the results of a successful call and not on
    // whatever the refused ones left behind.
    ASSERT_EQ(VyraVideoGetViNodeParam(84, &port, &param, &row), 0);
    ASSERT_EQ(VyraVideoReFreshViNodeParam(84, param, row), 0);
    const OsvNodeProp &prop = *OsGetNodePropByIdx(84);
    // The two scan flags set above share one word, a byte each. Both are 1 here, so this check
    // does not tell which flag has which byte.
    EXPECT_EQ(prop.stCurProp.ulScanWord, 0x0101u);
    EXPECT_EQ(prop.stCurProp.enPixel, 6u);
    EXPECT_EQ(prop.stCurProp.ulWidth, 1280u);
    EXPECT_EQ(prop.stCurProp.ulHeight, 720u);
    EXPECT_EQ(prop.stCurProp.ulFrameRate, 25u);
    // No field of the input record was set to 3; the value does not come from the caller's
    // settings.
    EXPECT_EQ(prop.stCurProp.ulFormat, 3u);
    // Completed when stored: depth 2, space 2, gamut 1, range 0.
    EXPECT_EQ(prop.stCurProp.enColorDepth, 2u);
    EXPECT_EQ(prop.stCurProp.enColorSpace, 2u);
    EXPECT_EQ(prop.stCurProp.enColorGamut, 1u);
    EXPECT_EQ(prop.stCurProp.enDynamicRange, 0u);
    // After a refresh the previous description equals the current one, so the two show no change
    // between them.
    EXPECT_EQ(std::memcmp(&prop.stPrevProp, &prop.stCurProp, sizeof prop.stCurProp), 0);
    EXPECT_EQ(prop.ulImgNo, 41u);
    // The test picture is kept as raw bytes, with its file name and position together.
    EXPECT_EQ(std::memcmp(prop.aucTestPic, &param->stTestPic, sizeof prop.aucTestPic), 0);
    // A valid parameter and row do not help a node number that has no property record.
    EXPECT_EQ(VyraVideoReFreshViNodeParam(967, param, row), 1);
}

// The desktop cast of the main road: vi 106 becomes the library's desktop capture node.
TEST_F(OsvViNodeTest, DesktopCastNode)
{
    tagOS_S_VI_PARAM vi;
    std::memset(&vi, 0, sizeof vi);
    vi.ulViPort = 106;
    vi.bEnable = 1;
    vi.ulImgNo = 44;
    vi.stFormat.stPixel.ulWidth = 1920;
    vi.stFormat.stPixel.ulHeight = 1080;
    vi.stFormat.stPixel.ulFrameRate = 30;
    vi.ulExtra3 = 0x77u;
    vi.lExtra5 = -2;
    ASSERT_EQ(OS_SetViConfig(106, &vi), 0);
    // Switched on before the creation, so that LastParam can give back the record the library was
    // passed.
    Fake::KeepParams();
    // Whatever layer type the node had, the library sees a desktop capture node.
    OsGetNodePropByIdx(112)->enNodeType = 3;
    std::lock_guard<OsvConfigMutex> g(OsvGetConfigLock());
    ASSERT_EQ(VyraVideoCreateCastIn(112), 0);
    // The library and this layer number node kinds separately: the same node is 7 in the creation
    // call and 9 in its property record below.
    EXPECT_EQ(Fake::Count("create7"), 1u);
    EXPECT_EQ(Fake::Count("create3"), 0u);
    const OsvNodeProp &prop = *OsGetNodePropByIdx(112);
    EXPECT_EQ(prop.enNodeType, 9u);
    EXPECT_EQ(prop.bOpen, 1u);
    tagVyraVideoComponentParam seen;
    ASSERT_TRUE(Fake::LastParam(7, &seen));
    // The input port number travels in the first reserved word.
    EXPECT_EQ(seen.screen.reserved0[0], 106u);
    EXPECT_EQ(seen.screen.reserved0[1], 0u);
    EXPECT_EQ(seen.screen.frameRate, 30u);
    EXPECT_EQ(seen.screen.width, 1920u);
    EXPECT_EQ(seen.screen.height, 1080u);
    EXPECT_EQ(seen.screen.engineValue, 0x77u);
    // The signed -2 arrives as the same 32 bits read unsigned, 4294967294.
    EXPECT_EQ(seen.screen.extInputId, static_cast<uint32_t>(-2));
    EXPECT_EQ(seen.screen.reserved308, 0u);
    // These are the three functions that the notification case at the end calls from a thread.
    EXPECT_EQ(seen.screen.statusNotify, &VyraVideoViCaptureStatusNotify);
    EXPECT_EQ(seen.screen.motionNotify, &VyraVideoViMotionNotify);
    EXPECT_EQ(seen.screen.contentNotify, &VyraVideoViCaptureContentNotify);
    EXPECT_TRUE(Lines().Contains("compParam: width[1920] height[1080] frameRate[30]"));
    EXPECT_EQ(prop.stCurProp.ulWidth, 1920u);
    EXPECT_EQ(prop.ulImgNo, 44u);
    // A library refusal leaves the node closed and its picture description as it was.
    Fake::Script("create7", 1);
    EXPECT_EQ(VyraVideoCreateCastIn(113), 1);
    EXPECT_TRUE(Lines().Contains("VlinkCreateNode is Failed! viNode is [113]."));
    EXPECT_EQ(OsGetNodePropByIdx(113)->bOpen, 0u);
    EXPECT_EQ(OsGetNodePropByIdx(113)->stCurProp.ulWidth, 0u);
    // A node without an input port.
    EXPECT_EQ(VyraVideoCreateCastIn(26), 1);
    EXPECT_TRUE(Lines().Contains("GetViNodeParam failed! viNode is [26]."));
}

// Each row is one forwarder, called once with the library succeeding and once with it answering 5.
// The first six turn any such failure into 1, while the three overlay calls hand the 5 back
// unchanged, so callers cannot treat the results alike.
TEST_F(OsvViNodeTest, ForwardedRequests)
{
    std::vector<VyraVideoDefreezeStrategy> strategies(2);
    unsigned windows[2] = {0x400001u, 0x400002u};
    unsigned queHandle = 0;
    struct Case {
        const char *library;
        std::function<int()> call;
        int failed; // the forwarder's result when the library answers 5
        const char *ok;
        const char *fail;
    };
    // The lambdas hold references to the locals above, which must therefore outlive the table.
    const std::vector<Case> cases = {
        {"VyraVideoVlinkGetQueHandle", [&] { return VyraVideoGetQueHandleFromDataAuxInAdapt(59, &queHandle); }, 1,
         "VyraVideoViGetQueHandle success , node[59], queHandle[159].", "VyraVideoViGetQueHandle failed , ret[5]."},
        {"VyraVideoVlinkFreezeLastFrame", [&] { return VyraVideoViFreezeAppShareNodeInAdapt(62, true, strategies); },
         1, "freezeLastFrame success , node[62]", "freezeLastFrame failed , ret[5]."},
        {"VyraVideoVlinkAddFilterWindow", [&] { return VyraVideoViAddFilterWindowInAdapt(9, 2, windows); }, 1,
         "VyraVideoVlinkAddFilterWindow success , imgNo[9]", "VyraVideoVlinkAddFilterWindow failed , ret[5]."},
        {"VyraVideoVlinkDeleteFilterWindow", [&] { return VyraVideoViDeleteFilterWindowInAdapt(9, 2, windows); }, 1,
         "VyraVideoVlinkDeleteFilterWindow success , imgNo[9]", "VyraVideoVlinkDeleteFilterWindow failed , ret[5]."},
        {"VyraVideoVlinkSetAnnotationStatus", [&] { return VyraVideoSetAnnotationStatusAppShareNodeInAdapt(63, 2, true); },
         1, "SetAnnotationStatus success , node[63]", "SetAnnotationStatus failed , ret[5]."},
        {"VyraVideoVlinkSetAppPositionParam",
         [&] { return VyraVideoReFreshAppShareNodeParamInAdapt(64, tagVyraVideoAppPositionParam{{1, 2, 3, 4}}); }, 1,
         "SetAppPositionParam success , node[64]", "setAppPositionParam failed , ret[5]."},
        {"VyraVideoVlinkOverlayParamDestroy", [&] { return VyraVideoOverlayParamDestroyInNode(3); }, 5,
         "OverlayParamDestroyNode success.channelId[3]", "destroy queId is failed"},
        {"VyraVideoVlinkOverlayParamEnable", [&] { return VyraVideoOverlayParamEnableInNode(3, true); }, 5,
         "OverlayParamEnableNode success,channelId[3],enable[1]", "enable queId is failed"},
        {"VyraVideoVlinkOverlayParamSet", [&] { return VyraVideoOverlayParamUpdateInNode(3, nullptr, 4, nullptr); }, 5,
         "VyraVideoVlinkOverlayParamSet success,channelId[3]", "VyraVideoVlinkOverlayParamSet failed"},
    };
    for (const Case &c : cases) {
        Fake::Reset();
        // Cleared per row, so that a line from an earlier forwarder cannot satisfy the checks.
        Lines().Clear();
        EXPECT_EQ(c.call(), 0) << c.library;
        EXPECT_TRUE(Lines().Contains(c.ok)) << c.ok;
        Fake::Script(c.library, 5);
        EXPECT_EQ(c.call(), c.failed) << c.library;
        EXPECT_TRUE(Lines().Contains(c.fail)) << c.fail;
        // Two calls in all: the failure came from the library and not from an early return in the
        // forwarder.
        EXPECT_EQ(Fake::Count(c.library), 2u) << c.library;
    }
    // Starts again with no scripted answer and with fresh counts, since the loop left a 5
    // scripted.
    Fake::Reset();
    ASSERT_EQ(VyraVideoReFreshAppShareNodeParamInAdapt(64, tagVyraVideoAppPositionParam{{1, 2, 3, 4}}), 0);
    // Looks at the contents passed on and not just at the call: the fourth position value, then
    // the first window number.
    EXPECT_EQ(Fake::Arg("VyraVideoVlinkSetAppPositionParam", 4), 4u);
    ASSERT_EQ(VyraVideoViAddFilterWindowInAdapt(9, 2, windows), 0);
    EXPECT_EQ(Fake::Arg("VyraVideoVlinkAddFilterWindow", 2), 0x400001u);
}

TEST_F(OsvViNodeTest, OverlayKinds)
{
    // Indexed by the caller's overlay type. The mapping is not one to one: 0 and 2 both become 0,
    // while 4 becomes 2 and 5 becomes 4.
    const AdaptOverlayType expected[] = {0, 1, 0, 3, 2, 4};
    for (unsigned type = 0; type <= 5; ++type) {
        Fake::Reset();
        unsigned queId = 0;
        ASSERT_EQ(VyraVideoOverlayParamCreateInNode(112, 6, &queId, type), 0) << type;
        EXPECT_EQ(Fake::Arg("VyraVideoVlinkOverlayParamCreate", 2), expected[type]) << type;
        EXPECT_EQ(Fake::Arg("VyraVideoVlinkOverlayParamCreate", 0), 112u);
        // The queue id the library writes must come back through the caller's pointer.
        EXPECT_EQ(queId, 1006u);
    }
    Fake::Reset();
    unsigned queId = 0;
    EXPECT_EQ(VyraVideoOverlayParamCreateInNode(112, 6, &queId, 6), 1);
    EXPECT_TRUE(Lines().Contains("overlayType[6] error"));
    // An unknown type is refused before the library is asked.
    EXPECT_EQ(Fake::Count("VyraVideoVlinkOverlayParamCreate"), 0u);
    // The library's 2 comes back as 1, and the count of 1 below shows that this time it was
    // reached.
    Fake::Script("VyraVideoVlinkOverlayParamCreate", 2);
    EXPECT_EQ(VyraVideoOverlayParamCreateInNode(112, 6, &queId, 5), 1);
    EXPECT_EQ(Fake::Count("VyraVideoVlinkOverlayParamCreate"), 1u);
}

// The library's capture thread reports; the main control's task receives the three messages.
class OsvCaptureNotifyTest : public video_master_test::VideoBusTest {};

// The notifications carry no task of their own, yet each message must name the VIO task as its
// sender. The arrays below are matched by position, so the case also relies on one thread's
// messages arriving in the order they were sent.
TEST_F(OsvCaptureNotifyTest, ReachTheMainControl)
{
    std::thread capture([] {
        VyraVideoViCaptureStatusNotify(106, 3);
        VyraVideoViMotionNotify(107, 1);
        VyraVideoViCaptureContentNotify(108, 2);
    });
    capture.join();
    // Joining the thread shows only that the messages were sent; the receiving task runs on its
    // own, so the case waits for three arrivals.
    std::vector<video_master_test::Received> got = video_master_test::VctlInbox().WaitCount(3);
    // Stops the case here if fewer came, before the loop indexes the list.
    ASSERT_EQ(got.size(), 3u);
    const uint16_t ids[] = {0x204F, 0x2050, 0x2051};
    const uint32_t ports[] = {106, 107, 108};
    const uint32_t values[] = {3, 1, 2};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].parseResult, 0);
        EXPECT_EQ(got[i].parsed.usMsgID, ids[i]);
        EXPECT_EQ(got[i].parsed.usSubMsgID, 0);
        EXPECT_EQ(got[i].parsed.ulParam1, ports[i]);
        EXPECT_EQ(got[i].parsed.ulParam2, values[i]);
        EXPECT_EQ(got[i].parsed.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VIO));
        EXPECT_STREQ(got[i].head.recvTaskName, "VCTL");
    }
}

} // namespace
