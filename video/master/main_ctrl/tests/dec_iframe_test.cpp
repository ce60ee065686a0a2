// The decoder ports' I-frame requests against test tasks on the real bus: requests merged within
// 500 ms of the last one sent (on the main-control clock seam) and a merged one sent by a later
// call, the far end asked through the client's notice, a loop-back decoder asking the local
// encoder, the stream processing's request (0x2017) answered, and a decoder stream's new FEC
// capability told to the switch; a decoder frozen on every CPU of its list, and the re-decode
// mode flag.
#include <atomic>
#include <cstring>
#include <string>

#include "buffer_queue_internal.h"
#include "conf_internal.h"
#include "dec_side_fixture.h"
#include "jbxv_main_ctrl_enc_internal.h"
#include "main_ctrl_dec_side.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_notify.h"

namespace dec_side_test {
namespace {

using video_master_test::Lines;
using video_master_test::Received;

constexpr uint32_t kPort = 3u;

std::atomic<uint32_t> g_now{0u};
uint32_t Now()
{
    return g_now.load();
}

// The far end's I-frame requests for the stream the client received since the last look.
size_t Requests(uint32_t stm)
{
    size_t n = 0u;
    for (const Received &r : Drain(kClientTask)) {
        n += r.parsed.usMsgID == static_cast<uint32_t>(VYRA_VIDEO_ON_IFREAME_REQUEST) &&
                     static_cast<uint32_t>(r.parsed.ulParam1) == stm
                 ? 1u
                 : 0u;
    }
    return n;
}

class DecIFrameTest : public DecSideTest {
protected:
    void SetUp() override
    {
        DecSideTest::SetUp();
        JbxvMcSeamResetDecIFrmWindows();
        JbxvMcSeamSetClock(Now);
        PrepareDecoder(kPort, 0u, {JBXV_GetLocalCpuId()});
        JBXV_Dec_SetReady(kPort, 1u);
        (void)Drain(kClientTask);
    }
    void TearDown() override
    {
        JbxvMcSeamSetClock(nullptr);
        JbxvMcSeamResetDecIFrmWindows();
        DecSideTest::TearDown();
    }
    uint32_t Counter() { return JBXV_Dec_GetPortInfoPtr(kPort)->IFrmReqNum; }
};

// (clock, ulReq) → result, whether a request reached the far end, the port's counter after.
TEST_F(DecIFrameTest, MergeTable)
{
    struct Step {
        uint32_t now;
        uint32_t req;
        uint32_t result;
        bool sent;
        uint32_t counter;
    };
    const Step steps[] = {
        {1000u, 1u, 0u, true, 1u},   // the first request after start-up is sent
        {1300u, 1u, 0u, false, 1u},  // 300 ms later: merged, pending
        {1400u, 0u, 0u, false, 1u},  // the pending one waits for the window's end
        {1600u, 1u, 0u, true, 2u},   // 600 ms after the last sent: sent, pending cleared
        {1700u, 0u, 0u, false, 2u},  // nothing pending: nothing to send
        {1800u, 1u, 0u, false, 2u},  // merged again
        {2000u, 0u, 0u, false, 2u},  // 400 ms: still inside the window
        {2100u, 0u, 0u, true, 3u},   // 500 ms: the merged one sent by the call without a request
        {2200u, 0u, 0u, false, 3u},  // and only once
        {2200u, 2u, 1u, false, 3u},  // a request word of 2 is refused
    };
    for (const Step &s : steps) {
        SCOPED_TRACE("clock " + std::to_string(s.now) + " req " + std::to_string(s.req));
        g_now = s.now;
        EXPECT_EQ(JBXV_McDecReqIFrame(kPort, s.req), s.result);
        EXPECT_EQ(Requests(kPort), s.sent ? 1u : 0u);
        EXPECT_EQ(Counter(), s.counter);
    }
    EXPECT_FALSE(Lines().Contains("not built"));
}

TEST_F(DecIFrameTest, WindowAcrossTheClockWrapAndBeforeHalfASecondOfUptime)
{
    // Below 500 ms of uptime the first request (last time 0) is merged and left pending.
    g_now = 100u;
    EXPECT_EQ(JBXV_McDecReqIFrame(kPort, 1u), 0u);
    EXPECT_EQ(Requests(kPort), 0u);
    g_now = 600u;
    EXPECT_EQ(JBXV_McDecReqIFrame(kPort, 0u), 0u);
    EXPECT_EQ(Requests(kPort), 1u);
    // Sent at 0xFFFFFF00, asked again at 0x50: 335 ms across the wrap, merged.
    g_now = 0xFFFFFF00u;
    EXPECT_EQ(JBXV_McDecReqIFrame(kPort, 1u), 0u);
    EXPECT_EQ(Requests(kPort), 1u);
    g_now = 0x50u;
    EXPECT_EQ(JBXV_McDecReqIFrame(kPort, 1u), 0u);
    EXPECT_EQ(Requests(kPort), 0u);
    EXPECT_EQ(Counter(), 2u);
}

TEST_F(DecIFrameTest, RefusedPortsAndTheStreamProcessingsRequest)
{
    g_now = 5000u;
    EXPECT_EQ(JBXV_McDecReqIFrame(JBXV_DEC_PORT_BUTT, 1u), 1u);
    JBXV_Dec_SetReady(kPort, 0u);
    EXPECT_EQ(JBXV_McDecReqIFrame(kPort, 1u), 1u);
    EXPECT_TRUE(Lines().Contains("DecPort(3) is not ready."));
    EXPECT_EQ(Requests(kPort), 0u);
    JBXV_Dec_SetReady(kPort, 1u);
    // The stream processing asks for the port (0x2017: port in Param1, its CPU in Param2).
    JBXV_S_MESSAGE v{};
    v.ulSenderTaskIndex = TASKIDX_VSPR;
    v.usMsgID = 0x2017u;
    v.ulParam1 = kPort;
    v.ulParam2 = JBXV_GetLocalCpuId();
    Lines().Clear();
    JBXV_McDealDecRequestIFrameMsg(&v);
    EXPECT_EQ(Requests(kPort), 1u);
    EXPECT_FALSE(Lines().Contains("VID_SUB_DEC_REQ_IFRAME FAIL"));
    EXPECT_FALSE(Lines().Contains("not built"));
}

TEST_F(DecIFrameTest, LoopBackDecoderAsksTheLocalEncoder)
{
    // Encoder stream 96 on encoder port 2 loops back into decoder stream 3.
    constexpr uint32_t kEnc = 2u;
    JBXV_StmEnc_Initial(VIDEO_LOC_STREAM_FIRST);
    JBXV_Stm_SetEnableIcon(VIDEO_LOC_STREAM_FIRST, 1u);
    JbxvStmEncCfgInfo *cfg = JBXV_StmEnc_GetStmCfgInfoPtr(VIDEO_LOC_STREAM_FIRST);
    ASSERT_NE(cfg, nullptr);
    cfg->bLocLoop = 1u;
    cfg->ulDstStreamNo = kPort;
    cfg->ulEncPortNo = kEnc;
    JBXV_Enc_Initial(kEnc);
    JBXV_Enc_GetPortInfoPtr(kEnc)->EncCpuId = JBXV_GetLocalCpuId();
    McSeamResetIFrmWindows();
    (void)Drain(TASKIDX_VSPC);
    ASSERT_EQ(JBXV_StmDec_GetLoopEncStmNo(kPort), VIDEO_LOC_STREAM_FIRST);
    const uint32_t reason4 = JBXV_Enc_GetPortInfoPtr(kEnc)->IFrmReqRtp;
    g_now = 9000u;
    EXPECT_EQ(JBXV_McDecReqIFrame(kPort, 1u), 0u);
    EXPECT_EQ(JBXV_Enc_GetPortInfoPtr(kEnc)->IFrmReqRtp, reason4 + 1u) << "recorded with reason 4";
    EXPECT_EQ(Requests(kPort), 0u) << "a loop-back decoder does not ask the far end";
    const std::vector<Received> got = Drain(TASKIDX_VSPC);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].parsed.usMsgID, 0x6007u);
    uint32_t word0 = 0xFFu;
    ASSERT_GE(got[0].data.size(), 4u);
    std::memcpy(&word0, got[0].data.data(), 4u);
    EXPECT_EQ(word0, kEnc);
    EXPECT_TRUE(Lines().Contains("succeed to request local I frame."));
    // A loop from an encoder port out of range fails.
    cfg->ulEncPortNo = JBXV_ENC_PORT_BUTT;
    g_now = 10000u;
    EXPECT_EQ(JBXV_McDecReqIFrame(kPort, 1u), 1u);
    EXPECT_TRUE(Lines().Contains("exceeds the limit (JBXV_ENC_PORT_BUTT)"));
    cfg->bLocLoop = 0u;
    JBXV_Stm_SetEnableIcon(VIDEO_LOC_STREAM_FIRST, 0u);
    McSeamResetIFrmWindows();
}

TEST_F(DecIFrameTest, NewFecCapabilityReachesTheSwitch)
{
    (void)Drain(TASKIDX_SWHV);
    EXPECT_EQ(JBXV_McConfDoModifyDecSecCap(5u, 1u, 0u, 3u), 0u);
    std::vector<Received> sw = Drain(TASKIDX_SWHV);
    ASSERT_EQ(sw.size(), 1u);
    EXPECT_EQ(sw[0].parsed.usMsgID, 0x800Au);
    EXPECT_EQ(sw[0].parsed.usSubMsgID, 5u);
    EXPECT_EQ(sw[0].parsed.ulParam1, 0x00030001u);
    EXPECT_EQ(sw[0].parsed.ulParam2, 0u);
    // The decoder's FEC capability request of a ready port tells the switch the converted value.
    JBXV_S_MESSAGE v{};
    v.ulSenderTaskIndex = TASKIDX_VSPC;
    v.usMsgID = 0x203cu;
    v.usSubMsgID = kPort;
    v.ulParam1 = 12u;
    JBXV_McDealSetDecTNDCapMsg(&v);
    sw = Drain(TASKIDX_SWHV);
    ASSERT_EQ(sw.size(), 1u);
    EXPECT_EQ(sw[0].parsed.usMsgID, 0x800Au);
    EXPECT_EQ(sw[0].parsed.usSubMsgID, kPort);
    EXPECT_EQ(sw[0].parsed.ulParam1, 1u | ((JBXV_Stm_SecCapAdapt(12u) & 0xFFu) << 16));
}

}  // namespace
}  // namespace dec_side_test

namespace dec_side_test {
namespace {

// The words of a freeze command the stream-processing task received.
std::vector<uint32_t> Words(const Received &r)
{
    std::vector<uint32_t> w(r.data.size() / 4u);
    std::memcpy(w.data(), r.data.data(), w.size() * 4u);
    return w;
}

class DecFreezeTest : public DecSideTest {
protected:
    void SetUp() override
    {
        DecSideTest::SetUp();
        (void)Drain(TASKIDX_VSPC);
    }
};

TEST_F(DecFreezeTest, EveryCpuOfTheListIsToldWithOnlyTheTwoWordsSet)
{
    const uint32_t local = JBXV_GetLocalCpuId();
    PrepareDecoder(kPort, 0u, {local, local, local});
    const uint32_t out = PoolOutstanding(JBXV_BUFFER_QMSG);
    Lines().Clear();
    EXPECT_EQ(JBXV_McFreezeDecoder(kPort, 1u), 0u);
    const std::vector<Received> got = Drain(TASKIDX_VSPC);
    ASSERT_EQ(got.size(), 3u);
    for (const Received &r : got) {
        EXPECT_EQ(r.parsed.usMsgID, 0x6009u);
        EXPECT_EQ(r.parsed.usSubMsgID, 0u);
        EXPECT_EQ(r.parsed.ulParam2, 80u);
        ASSERT_EQ(r.data.size(), 80u);
        std::vector<uint32_t> expected(20u, 0u);
        expected[0] = kPort;
        expected[2] = 1u;
        // Nothing the buffer held before reaches the stream processing.
        EXPECT_EQ(Words(r), expected);
    }
    EXPECT_TRUE(Lines().Contains("Send VID_SUB_FREEZE Successed!.ulDecNo[3] bFreeze[1]"));
    // Released likewise.
    EXPECT_EQ(JBXV_McFreezeDecoder(kPort, 0u), 0u);
    const std::vector<Received> released = Drain(TASKIDX_VSPC);
    ASSERT_EQ(released.size(), 3u);
    EXPECT_EQ(Words(released[2])[2], 0u);
    EXPECT_EQ(PoolOutstanding(JBXV_BUFFER_QMSG), out);
}

// The real send, except that the second call fails as a full queue would.
std::atomic<uint32_t> g_freezeSends{0u};
int SecondSendFails(uint32_t cpu, const TagJbxvSmsg &req)
{
    if (g_freezeSends.fetch_add(1u) == 1u) {
        return 1;
    }
    return JBXV_SendMsg(JBXV_GetLocalCpuId(), TASKIDX_VCTL, cpu, TASKIDX_VSPC, req);
}

TEST_F(DecFreezeTest, AFailedSecondSendStopsTheLoopAndGivesItsBufferBack)
{
    const uint32_t local = JBXV_GetLocalCpuId();
    PrepareDecoder(kPort, 0u, {local, local, local});
    const uint32_t out = PoolOutstanding(JBXV_BUFFER_QMSG);
    g_freezeSends = 0u;
    JbxvMcSeamSetFreezeSend(SecondSendFails);
    Lines().Clear();
    EXPECT_EQ(JBXV_McFreezeDecoder(kPort, 1u), 1u);
    JbxvMcSeamSetFreezeSend(nullptr);
    EXPECT_EQ(g_freezeSends.load(), 2u) << "the third CPU is not tried";
    const std::vector<Received> got = Drain(TASKIDX_VSPC);
    ASSERT_EQ(got.size(), 1u) << "the first CPU keeps its message";
    EXPECT_EQ(Words(got[0])[0], kPort);
    EXPECT_TRUE(Lines().Contains("VID_SUB_FREEZE Failed.ulDecNo[3]"));
    EXPECT_FALSE(Lines().Contains("Successed!"));
    // The first buffer is the receiver's (given back by it), the second came back on the failure.
    EXPECT_EQ(PoolOutstanding(JBXV_BUFFER_QMSG), out);
}

TEST_F(DecFreezeTest, RefusedPortsListsAndCpus)
{
    const uint32_t local = JBXV_GetLocalCpuId();
    JbxvDecPortInfo *p = PrepareDecoder(kPort, 0u, {});
    // An empty list: nothing sent, success.
    EXPECT_EQ(JBXV_McFreezeDecoder(kPort, 1u), 0u);
    EXPECT_TRUE(Drain(TASKIDX_VSPC).empty());
    Lines().Clear();
    EXPECT_EQ(JBXV_McFreezeDecoder(JBXV_DEC_PORT_BUTT, 1u), 1u);
    EXPECT_TRUE(Lines().Contains("ulDecNo (28) exceeds the limit (JBXV_DEC_PORT_BUTT)(28)!"));
    // Seventeen CPUs are refused before anything is sent.
    p->pstDecCpuIdArr.actualIndex = JBXV_DEC_CPU_ID_NUM + 1u;
    for (uint32_t &c : p->pstDecCpuIdArr.cpuId) {
        c = local;
    }
    EXPECT_EQ(JBXV_McFreezeDecoder(kPort, 1u), 1u);
    EXPECT_TRUE(Lines().Contains("pstDecPortInfo->stDecCpuIdArr.actualIndex (17) exceeds the limit ((16) + 1)(17)!"));
    EXPECT_TRUE(Drain(TASKIDX_VSPC).empty());
    // An invalid CPU id after a valid one: the first is told.
    p->pstDecCpuIdArr.actualIndex = 2u;
    p->pstDecCpuIdArr.cpuId[1] = 0xFFFFFFFFu;
    EXPECT_EQ(JBXV_McFreezeDecoder(kPort, 1u), 1u);
    EXPECT_EQ(Drain(TASKIDX_VSPC).size(), 1u);
    EXPECT_TRUE(Lines().Contains("ulReceiverCpuId (4294967295) exceeds the limit"));
    p->pstDecCpuIdArr.actualIndex = 0u;
}

TEST_F(DecFreezeTest, ReDecodeModeFlagIsStoredThroughTheConferencesCall)
{
    EXPECT_EQ(JBXV_SetReDecModeIcon(1u), 0u);
    EXPECT_EQ(g_bJbxvSetReDecMode, 1u);
    EXPECT_EQ(JBXV_SetReDecModeIcon(0u), 0u);
    EXPECT_EQ(g_bJbxvSetReDecMode, 0u);
    EXPECT_FALSE(Lines().Contains("not built"));
}

TEST_F(DecFreezeTest, RequestTableIsTheExportedOne)
{
    JbxvMcSeamResetDecIFrmWindows();
    PrepareDecoder(kPort, 0u, {JBXV_GetLocalCpuId()});
    JBXV_Dec_SetReady(kPort, 1u);
    JbxvMcSeamSetClock(Now);
    g_now = 7000u;
    EXPECT_EQ(JBXV_McDecReqIFrame(kPort, 1u), 0u);
    EXPECT_EQ(g_jbxvDecIFrmReqTime[kPort], 7000u);
    g_now = 7100u;
    EXPECT_EQ(JBXV_McDecReqIFrame(kPort, 1u), 0u);
    EXPECT_EQ(g_jbxvDecIFrmReqPending[kPort], 1u);
    JbxvMcSeamSetClock(nullptr);
    JbxvMcSeamResetDecIFrmWindows();
    EXPECT_EQ(g_jbxvDecIFrmReqPending[kPort], 0u);
}

}  // namespace
}  // namespace dec_side_test
