// Loops inside a conference: the local loop's open and close steps in their order, the checks
// that refuse a second loop, the remote loop with its fall-back encoder stream, its switch error
// handed back with the requested state kept, its close asking the encoder's stream-processing
// task for an I-frame, and the scalable-video close refused outside such a conference.
#include <cstring>
#include <string>
#include <vector>

#include "dec_side_fixture.h"
#include "main_ctrl_dec_side.h"
#include "master_test_support.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"

namespace dec_side_test {
namespace {

using video_master_test::Lines;

constexpr uint32_t kEnc = 100u;
constexpr uint32_t kEncPort = 4u;
constexpr uint32_t kEncChn = 20u;
constexpr uint32_t kDec = 3u;

std::vector<std::string> g_seq;
uint32_t g_remoteResult = 0u;

void Rec(const std::string &s)
{
    g_seq.push_back(s);
}
uint32_t LoopLc(uint32_t port, uint32_t chn, uint32_t dec, uint32_t outside)
{
    Rec("loop " + std::to_string(port) + " " + std::to_string(chn) + " " + std::to_string(dec) + " " +
        std::to_string(outside));
    return 0u;
}
uint32_t StopLc(uint32_t port)
{
    Rec("stop " + std::to_string(port));
    return 0u;
}
uint32_t LoopRm(uint32_t src, uint32_t dec, uint32_t dst, uint32_t enc)
{
    Rec("rloop " + std::to_string(src) + " " + std::to_string(dec) + " " + std::to_string(dst) + " " +
        std::to_string(enc));
    return g_remoteResult;
}
uint32_t StopRm(uint32_t src)
{
    Rec("rstop " + std::to_string(src));
    return g_remoteResult;
}
uint32_t SetIFrame(uint32_t enc, uint32_t force)
{
    Rec("iframe " + std::to_string(enc) + " " + std::to_string(force));
    return 0u;
}
uint32_t ReqIFrame(uint32_t dec)
{
    Rec("far " + std::to_string(dec));
    return 0u;
}
void DstSet(uint32_t port, uint32_t dec)
{
    Rec("dst " + std::to_string(port) + " " + std::to_string(dec));
}

class ConfLoopTest : public DecSideTest {
protected:
    void SetUp() override
    {
        DecSideTest::SetUp();
        g_seq.clear();
        g_remoteResult = 0u;
        JbxvMcDecSideCalls &c = JbxvMcSeamDecSideCalls();
        c.loopLcStm = LoopLc;
        c.stopLoopLcStm = StopLc;
        c.loopRmStm = LoopRm;
        c.stopLoopRmStm = StopRm;
        c.dealSetIFrame = SetIFrame;
        c.reqIFrame = ReqIFrame;
        c.dstDecPortSet = DstSet;
        PrepareEncoder(kEnc, kEncPort);
        PrepareDecoder(kDec, 0u, {JBXV_GetLocalCpuId()});
    }

    static void PrepareEncoder(uint32_t enc, uint32_t port)
    {
        JBXV_Stm_SetEnableIcon(enc, 1u);
        JBXV_StmEnc_GetStmCfgInfoPtr(enc)->ulEncPortNo = port;
        JbxvStmEncInfo *info = JBXV_StmEnc_GetStmInfoPtr(enc);
        info->udwChannelNo = kEncChn;
        info->udwStreamType = 0u;
        JbxvEncPortInfo *p = JBXV_Enc_GetPortInfoPtr(port);
        p->ulSwhvChannel = kEncChn;
        p->EncCpuId = JBXV_GetLocalCpuId();
        p->dstDecPort = JBXV_DEC_PORT_BUTT;
    }
};

TEST_F(ConfLoopTest, LocalLoopOpensAndClosesInItsOrder)
{
    ASSERT_EQ(JBXV_McOpenLocLoopInConf(kEnc, kDec), 0u);
    EXPECT_EQ(g_seq, (std::vector<std::string>{"loop 4 20 3 0", "dst 4 3", "iframe 100 1"}));
    EXPECT_EQ(JBXV_StmEnc_IsLocLoopInConf(kEnc), 1u);
    EXPECT_EQ(JBXV_StmDec_IsLocLoopInConf(kDec), 1u);
    EXPECT_EQ(JBXV_Enc_GetPortInfoPtr(kEncPort)->bLocLoopIn, 1u);
    EXPECT_TRUE(Lines().Contains("freeze DecPort[3]."));
    // A second open of the looped stream is refused before anything is switched.
    g_seq.clear();
    EXPECT_EQ(JBXV_McOpenLocLoopInConf(kEnc, kDec), 0x70000763u);
    EXPECT_TRUE(g_seq.empty());
    ASSERT_EQ(JBXV_McCloseLocLoopInConf(kEnc, 0u), 0u);
    EXPECT_EQ(g_seq, (std::vector<std::string>{"stop 4", "dst 4 28", "far 3"}));
    EXPECT_EQ(JBXV_StmEnc_IsLocLoopInConf(kEnc), 0u);
    EXPECT_EQ(JBXV_StmDec_IsLocLoopInConf(kDec), 0u);
    EXPECT_EQ(JBXV_Enc_GetPortInfoPtr(kEncPort)->dstDecPort, 28u);
    EXPECT_EQ(JBXV_McCloseLocLoopInConf(kEnc, 0u), 0x70000766u);
}

TEST_F(ConfLoopTest, LocalLoopRefusals)
{
    struct Case {
        const char *what;
        uint32_t enc;
        bool outsideLoop;
        bool enabled;
        uint32_t want;
    };
    const Case cases[] = {
        {"not an encoder stream", 95u, false, true, 0x70000761u},
        {"a loop outside the conference runs", kEnc, true, true, 0x70000763u},
        {"encoder not enabled", kEnc, false, false, 0x70000764u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_seq.clear();
        JBXV_SetLocLoopNoConf(c.outsideLoop ? 1u : 0u);
        JBXV_Stm_SetEnableIcon(kEnc, c.enabled ? 1u : 0u);
        EXPECT_EQ(JBXV_McOpenLocLoopInConf(c.enc, kDec), c.want);
        EXPECT_TRUE(g_seq.empty());
        EXPECT_EQ(JBXV_StmEnc_IsLocLoopInConf(kEnc), 0u);
    }
    JBXV_SetLocLoopNoConf(0u);
    // The switching step's own checks.
    EXPECT_EQ(JBXV_LocLoopInConf(1u, kEnc, 28u), 0x70000771u);
    JBXV_StmDec_GetStmCfgInfoPtr(kDec)->DecPortNo = 28;
    EXPECT_EQ(JBXV_LocLoopInConf(1u, kEnc, kDec), 0x70000774u);
    EXPECT_TRUE(g_seq.empty());
}

TEST_F(ConfLoopTest, RemoteLoopFallsBackToStream96AndReturnsTheSwitchError)
{
    // No encoder stream of the decoder's type is enabled: 96 is used, with a warning.
    JBXV_Stm_SetEnableIcon(kEnc, 0u);
    PrepareEncoder(96u, 0u);
    JBXV_Stm_SetEnableIcon(96u, 0u);
    ASSERT_EQ(JBXV_StmDec_GetRemLoopEncStm(kDec), 255u);
    ASSERT_EQ(JBXV_McSetRemLoopInConf(kDec, 1u), 0u);
    EXPECT_TRUE(Lines().Contains("invalid EncStm[255]. set EncStm = 96."));
    EXPECT_EQ(g_seq, (std::vector<std::string>{"rloop 9 3 20 96", "far 3"}));
    EXPECT_EQ(JBXV_StmEnc_IsRemLoop(96u), 1u);
    EXPECT_EQ(JBXV_StmDec_IsRemLoop(kDec), 1u);
    // The switch fails to stop: its error comes back, the requested state is kept.
    g_seq.clear();
    g_remoteResult = 5u;
    EXPECT_EQ(JBXV_McSetRemLoopInConf(kDec, 0u), 0x70000798u);
    EXPECT_EQ(g_seq, (std::vector<std::string>{"rstop 9"}));
    EXPECT_EQ(JBXV_StmEnc_IsRemLoop(96u), 0u);
    EXPECT_TRUE(Lines().Contains("Err[1879050136] to close rem-loop: EncStm[96]->DecStm[3]."));
    // A failed open likewise, with the requested state recorded.
    g_seq.clear();
    EXPECT_EQ(JBXV_McSetRemLoopInConf(kDec, 1u), 0x70000797u);
    EXPECT_EQ(JBXV_StmEnc_IsRemLoop(96u), 1u);
    // The switch never stopped the packets: the decoder's mark stays as the last success left it.
    EXPECT_EQ(JBXV_StmDec_IsRemLoop(kDec), 1u);
}

TEST_F(ConfLoopTest, RemoteLoopCloseAsksTheEncoderForAnIFrameCountedAsRemoteLoop)
{
    ASSERT_EQ(JBXV_StmDec_GetRemLoopEncStm(kDec), kEnc);
    ASSERT_EQ(JBXV_McSetRemLoopInConf(kDec, 1u), 0u);
    const uint32_t before = JBXV_Enc_GetPortInfoPtr(kEncPort)->IFrmReqRemLoop;
    ASSERT_EQ(JBXV_McSetRemLoopInConf(kDec, 0u), 0u);
    const std::vector<video_master_test::Received> got = Settled(TASKIDX_VSPC);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].parsed.usMsgID, 0x6007u);
    ASSERT_EQ(got[0].data.size(), 108u);
    uint32_t word0 = 0u;
    std::memcpy(&word0, got[0].data.data(), 4u);
    EXPECT_EQ(word0, kEncPort);
    EXPECT_EQ(JBXV_Enc_GetPortInfoPtr(kEncPort)->IFrmReqRemLoop, before + 1u);
    EXPECT_EQ(JBXV_StmDec_IsRemLoop(kDec), 0u);
    // An encoder in a local loop cannot loop a received stream.
    ASSERT_EQ(JBXV_McOpenLocLoopInConf(kEnc, kDec), 0u);
    EXPECT_EQ(JBXV_McSetRemLoopInConf(kDec, 1u), 0x70000764u);
}

TEST_F(ConfLoopTest, ScalableVideoCloseOnlyInAScalableConference)
{
    ASSERT_EQ(JBXV_McOpenLocLoopInConf(kEnc, kDec), 0u);
    // The decoder was frozen on the one CPU of its port before the loop was switched.
    const std::vector<video_master_test::Received> frozen = Drain(TASKIDX_VSPC);
    ASSERT_EQ(frozen.size(), 1u);
    EXPECT_EQ(frozen[0].parsed.usMsgID, 0x6009u);
    g_seq.clear();
    EXPECT_EQ(JBXV_McCloseLocLoopInSvcConf(), 0x70000762u);
    EXPECT_TRUE(g_seq.empty());
    EXPECT_EQ(JBXV_StmEnc_IsLocLoopInConf(kEnc), 1u);
    JBXV_SetSvcConfIcon(1u);
    ASSERT_EQ(JBXV_McCloseLocLoopInSvcConf(), 0u);
    EXPECT_EQ(g_seq, (std::vector<std::string>{"stop 4", "dst 4 28", "far 3"}));
    EXPECT_EQ(JBXV_StmEnc_IsLocLoopInConf(kEnc), 0u);
    // Frozen again for the switch, then asked to report again: one need-report per CPU of its port.
    const std::vector<video_master_test::Received> got = Settled(TASKIDX_VSPC);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].parsed.usMsgID, 0x6009u);
    EXPECT_EQ(got[1].parsed.usMsgID, 0x6011u);
    // The client is told with notification 108, without data.
    ASSERT_EQ(JBXV_McDealStoplocLoopInConf(), 0u);
    const std::vector<Notice> n = Notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].id, 108u);
    EXPECT_TRUE(n[0].data.empty());
}

}  // namespace
}  // namespace dec_side_test
