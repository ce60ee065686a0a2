// The layer's start-up against the stand-in graph library: the order of its library calls, the
// callback block emptied, the terminal type set once, a failed library start refusing the
// configuration calls, and the snapshot request's word mapping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "master_test_support.h"
#include "osv_fake_vlink_access.h"
#include "osv_frame_callbacks.h"
#include "osv_node_table.h"
#include "osv_port_cfg_internal.h"
#include "osv_port_config.h"
#include "osv_startup.h"
#include "osv_util.h"
#include "vyra_video_osvideo.h"

namespace {

using video_master_test::Lines;
using Fake = osv_test::FakeVlink;

unsigned StartupEncOut(unsigned, unsigned, unsigned, void *)
{
    return 1;
}

class OsvStartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Fake::Handle(), nullptr);
        Fake::Reset();
        OSV_InitialLogRecord();
        OsvStartupReset();
        PortConfig::Instance().Reset();
        VyraVideoCpuInfo cpu{};
        cpu.bIsMaster = 1u;
        VyraVideoVlinkSetCpuInfo(cpu);
        video_master_test::CaptureLines();
    }
    void TearDown() override
    {
        OsvSetInitStatus(false);
        OsvStartupReset();
        OsvClearFrameCallbacks();
        video_master_test::StopCapture();
    }
};

TEST_F(OsvStartupTest, OrderedStartEmptiesTheCallbackBlock)
{
    ASSERT_EQ(OS_SetEncProcessBuffer(StartupEncOut), 0);
    ASSERT_EQ(OS_InitVideoPort(1, 13), 0);
    EXPECT_EQ(Fake::CallOrder(), "VyraVideoInitTermType VyraVideoRegisterTraceCallBack VyraVideoRegisterTraceCallBack "
                                 "VyraVideoRegisterTraceCallBack VyraVideoVlinkInit VyraVideoRegistVlinkOverlayCallBack");
    EXPECT_EQ(Fake::Arg("VyraVideoInitTermType", 0), 5u);
    EXPECT_EQ(OsvGetTermType(), 5u);
    EXPECT_EQ(OsvCheckInitStatus(), 1);
    EXPECT_EQ(Fake::Arg("VyraVideoRegistVlinkOverlayCallBack", 0), reinterpret_cast<uintptr_t>(&OsvSetOverlayConfig));
    // Registered before start-up: gone.
    EXPECT_EQ(OsGetEncProcessBuffer(), nullptr);
    EXPECT_EQ(OsGetLocalOutputProcessBuffer(), nullptr);

    // A second start keeps the terminal type and the node names and starts the library again.
    OsGetNodePropByIdx(126)->szName[0] = 'X';
    Fake::Reset();
    ASSERT_EQ(OS_InitVideoPort(1, 12), 0);
    EXPECT_TRUE(Lines().Contains("already init! g_termType[5]."));
    EXPECT_EQ(Fake::Count("VyraVideoInitTermType"), 0u);
    EXPECT_EQ(Fake::Count("VyraVideoVlinkInit"), 1u);
    EXPECT_EQ(Fake::Count("VyraVideoRegistVlinkOverlayCallBack"), 1u);
    EXPECT_EQ(OsGetNodePropByIdx(126)->szName[0], 'X');
    OsvInitNodeTable();
}

TEST_F(OsvStartupTest, VideoInitStoresTheProcessorsAndStartsThePorts)
{
    struct Case {
        int overlayResult;
        int result;
        const char *out;
    };
    // Only a failed overlay registration fails the start; it is told on standard output.
    const Case cases[] = {{0, 0, ""}, {1, 1, "OS_InitVideoPort failed\n"}};
    for (const Case &c : cases) {
        OsvStartupReset();
        Fake::Reset();
        Fake::Script("VyraVideoRegistVlinkOverlayCallBack", c.overlayResult);
        VideoOsInitInfo info{};
        info.termType = 15;
        info.isMaster = 1;
        info.localCpuId = 4;
        info.masterCpuId = 5;
        info.slaveCpuId = 6;
        testing::internal::CaptureStdout();
        EXPECT_EQ(OS_VideoInit(info), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(Fake::Arg("VyraVideoInitTermType", 0), 7u);
        VyraVideoCpuInfo cpu{};
        VyraVideoGetCpuInfo(&cpu);
        EXPECT_EQ(cpu.bInit, 1u);
        EXPECT_EQ(cpu.ulTermType, 15u);
        EXPECT_EQ(cpu.ulLocalCpuId, 4u);
        EXPECT_EQ(cpu.ulMasterCpuId, 5u);
        EXPECT_EQ(cpu.ulSlaveCpuId, 6u);
        EXPECT_EQ(cpu.bIsMaster, 1u);
    }
}

TEST_F(OsvStartupTest, TerminalTypes)
{
    struct Case {
        unsigned service;
        uint32_t layer;
        bool refused;
    };
    const Case cases[] = {{11, 3, false}, {12, 4, false}, {13, 5, false}, {15, 7, false},
                          {14, 0, true},  {201, 0, true}, {0, 0, true}};
    for (const Case &c : cases) {
        OsvStartupReset();
        Fake::Reset();
        Lines().Clear();
        // The rest of the start-up runs for a refused type too.
        ASSERT_EQ(OS_InitVideoPort(1, c.service), 0) << c.service;
        EXPECT_EQ(OsvGetTermType(), c.layer) << c.service;
        EXPECT_EQ(Lines().Contains("terminalType is invalid terminalType[" + std::to_string(c.service) + "]."), c.refused);
        EXPECT_EQ(Fake::Count("VyraVideoInitTermType"), c.refused ? 0u : 1u);
        EXPECT_EQ(Fake::Count("VyraVideoVlinkInit"), 1u);
        EXPECT_EQ(OsvCheckInitStatus(), 1);
    }
}

TEST_F(OsvStartupTest, FailedLibraryStartRefusesConfiguration)
{
    Fake::Script("VyraVideoVlinkInit", 1);
    ASSERT_EQ(OS_InitVideoPort(1, 13), 0);
    EXPECT_EQ(OsvCheckInitStatus(), 0);
    EXPECT_EQ(Fake::Count("VyraVideoRegistVlinkOverlayCallBack"), 1u);
    tagOS_S_VI_PARAM vi;
    std::memset(&vi, 0, sizeof vi);
    vi.bEnable = 1;
    Lines().Clear();
    EXPECT_EQ(OS_SetViConfig(3, &vi), 1);
    EXPECT_TRUE(Lines().Contains("OSV init not ok!"));

    // A refused overlay registration is the start-up's result.
    Fake::Reset();
    Fake::Script("VyraVideoRegistVlinkOverlayCallBack", 6);
    EXPECT_EQ(OS_InitVideoPort(1, 13), 6);
    EXPECT_TRUE(Lines().Contains("OsVLinkInitOverlayConfig failed!"));
    EXPECT_EQ(OsvCheckInitStatus(), 1);

    EXPECT_EQ(OS_InitVideoPort(0, 13), 1);
    EXPECT_TRUE(Lines().Contains("not really init!"));
}

TEST_F(OsvStartupTest, SnapshotWords)
{
    uint32_t request[18];
    for (uint32_t i = 0; i < 18; ++i) {
        request[i] = 100u + i;
    }
    ASSERT_EQ(OS_CaptureImage(3, request, 0, 0, 0), 0);
    uint32_t words[15] = {};
    Fake::Control<void (*)(uint32_t *)>("FakeVlinkLastSnapshot")(words);
    // The 14-word record, as the run control hands it on in the library's 15-word storage.
    const uint32_t expected[15] = {100, 101, 0, 0, 0, 0, 0, 113, 114, 0, 2, 115, 116, 102, 117};
    for (unsigned i = 0; i < 15; ++i) {
        EXPECT_EQ(words[i], expected[i]) << i;
    }
    EXPECT_EQ(Fake::Arg("VyraVideoVlinkSnapShot", 0), 3u);
    EXPECT_EQ(OsvGetCaptureOkCount(), 1u);
    EXPECT_NE(OsvGetLastCaptureMs(), 0u);

    for (unsigned port : {16u, 109u}) {
        Fake::Reset();
        EXPECT_EQ(OS_CaptureImage(port, request, 0, 0, 0), 1) << port;
        EXPECT_TRUE(Lines().Contains("input error, enVideoPort=" + std::to_string(port) + "."));
        EXPECT_EQ(Fake::Count("VyraVideoVlinkSnapShot"), 0u);
    }
    EXPECT_EQ(OS_CaptureImage(3, nullptr, 0, 0, 0), 1);
    Fake::Script("VyraVideoVlinkSnapShot", 1);
    EXPECT_EQ(OS_CaptureImage(5, request, 0, 0, 0), 1);
    EXPECT_EQ(OsvGetCaptureFailCount(), 1u);
    EXPECT_TRUE(Lines().Contains("capture img failed! viPort=5, cpuId[110]"));
    EXPECT_TRUE(Lines().Contains("CapCnt[1-1]."));
}

TEST_F(OsvStartupTest, StubsAndForwarders)
{
    EXPECT_EQ(VioSetVlinkCorrectionParam(), 1);
    EXPECT_EQ(VlinkPresetNotify(), 1);
    EXPECT_EQ(OSV_DelOldVoChn(), 0);
    EXPECT_EQ(VideoVlinkDlopenInit(), 0);
    SetSlaveRealTimeCalibrateState();
    EXPECT_TRUE(Fake::CallOrder().empty());
    SetSrEnable(true);
    EXPECT_TRUE(Lines().Contains("SetSrEnable succes"));
    Fake::Script("VyraVideoSetSrEnableInAdapt", 1);
    SetSrEnable(false);
    EXPECT_TRUE(Lines().Contains("SetSrEnable failed"));
    EXPECT_EQ(VyraVideoDumpNode(0, 0, nullptr, 0), 1);
    EXPECT_TRUE(Lines().Contains("input null!"));
    unsigned windows[1] = {7};
    Fake::Script("VyraVideoVlinkAddFilterWindow", 2);
    EXPECT_EQ(OS_AddFilterWindow(4, 1, windows), 1);
    EXPECT_EQ(OS_DeleteFilterWindow(4, 1, windows), 0);
    EXPECT_EQ(OS_VoSetDefaultImage(0, 0, "/tmp/a.png"), 0);
    unsigned queId = 0;
    EXPECT_EQ(VyraVideoOverlayParamCreateNode(112, 2, &queId, 4), 0);
    EXPECT_EQ(Fake::Arg("VyraVideoVlinkOverlayParamCreate", 2), 2u);
    EXPECT_EQ(VyraVideoOverlayParamEnableNode(2, true), 0);
    EXPECT_EQ(VyraVideoOverlayParamDestroyNode(2), 0);
    EXPECT_EQ(Fake::CallOrder(), "VyraVideoSetSrEnableInAdapt VyraVideoSetSrEnableInAdapt VyraVideoVlinkAddFilterWindow "
                                 "VyraVideoVlinkDeleteFilterWindow VyraVideoVlinkVoSetDefaultImage "
                                 "VyraVideoVlinkOverlayParamCreate VyraVideoVlinkOverlayParamEnable "
                                 "VyraVideoVlinkOverlayParamDestroy");
}

} // namespace
