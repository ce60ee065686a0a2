// The capture points of the local and remote stream paths with the real VCAP: while a point is
// on, every packet VLCM or VRMS handles is copied to VCAP, which counts the copy and gives the
// capture buffer back; the packet itself goes its way unchanged. A copy that finds no capture
// buffer is counted as failed and changes nothing else.
#include <gtest/gtest.h>

#include <vector>

#include "master_test_support.h"
#include "send_path_fixture.h"
#include "vyra_test_wait.h"
#include "vyra_video_msg_record.h"
#include "vyra_video_stm_capture.h"

namespace sendpath_test {
namespace {

using video_master_test::Lines;

constexpr uint32_t kCapChn = 96u;
constexpr uint32_t kDotCopyIn = 20u;
constexpr uint32_t kDotCopyFreed = 33u;

uint32_t Dot(uint32_t index)
{
    return __atomic_load_n(&g_ulJbxvtest[index], __ATOMIC_RELAXED);
}

// VCAP has handled and freed this many copies since the count was taken.
bool VcapFreed(uint32_t before, uint32_t copies)
{
    return vyra::test::WaitFor([&] { return Dot(kDotCopyFreed) == before + copies; }, 30000);
}

void SendReceivedToVrms(uint32_t srcStm, const std::vector<uint8_t> &rtp)
{
    void *b = TakeBuffer(JBXV_BUFFER_QSDE, rtp);
    ASSERT_NE(b, nullptr);
    Send(TASKIDX_SWHV, TASKIDX_VRMS, 0x203eu, static_cast<uint16_t>(srcStm), reinterpret_cast<uintptr_t>(b),
         static_cast<uint32_t>(rtp.size()), JBXV_BUFFER_QSDE);
}

class StreamCaptureTest : public SendPathTest {
protected:
    void TearDown() override
    {
        (void)DbgVidstmoutPort(JBXV_STM_CAP_DEAL_LC_STM, 0u);
        (void)DbgVidstmoutPort(JBXV_STM_CAP_DEAL_RM_STM, 0u);
        SendPathTest::TearDown();
    }
};

TEST_F(StreamCaptureTest, PacketsOfBothPathsReachVcapWhileTheirPointIsOn)
{
    ASSERT_EQ(JbxvSendLcStm(0u, kCapChn, 96u), 0u);
    JbxvDecPortInfo *dec = JBXV_Dec_GetPortInfoPtr(4u);
    ASSERT_NE(dec, nullptr);
    dec->pstDecCpuIdArr.cpuId[0] = JBXV_GetLocalCpuId();
    dec->pstDecCpuIdArr.actualIndex = 1u;
    ASSERT_EQ(JbxvSendRmStm(6u, 6u, 4u), 0u);
    const struct {
        const char *name;
        uint32_t localOn, remoteOn;
    } rows[] = {{"both off", 0u, 0u}, {"local on", 1u, 0u}, {"remote on", 0u, 1u}, {"both on", 1u, 1u}};
    uint16_t seq = 1u;
    size_t switched = 0u;
    size_t decoded = 0u;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(DbgVidstmoutPort(JBXV_STM_CAP_DEAL_LC_STM, r.localOn), 0u);
        ASSERT_EQ(DbgVidstmoutPort(JBXV_STM_CAP_DEAL_RM_STM, r.remoteOn), 0u);
        const uint32_t lcOk = JbxvStmCapOkNum(JBXV_STM_CAP_DEAL_LC_STM);
        const uint32_t rmOk = JbxvStmCapOkNum(JBXV_STM_CAP_DEAL_RM_STM);
        const uint32_t in = Dot(kDotCopyIn);
        const uint32_t freed = Dot(kDotCopyFreed);
        for (int i = 0; i < 3; ++i, ++seq) {
            SendEncPacket(0u, seq, 300u);
            SendReceivedToVrms(6u, RtpPacket(seq, 400u));
        }
        VlcmBarrier();
        VrmsBarrier();
        // The packets went their way as without capture.
        switched += 3u;
        decoded += 3u;
        EXPECT_EQ(SwitchInbox().WaitCount(switched).size(), switched);
        EXPECT_EQ(DecodeInbox().WaitCount(decoded).size(), decoded);
        const uint32_t copies = 3u * (r.localOn + r.remoteOn);
        EXPECT_EQ(JbxvStmCapOkNum(JBXV_STM_CAP_DEAL_LC_STM), lcOk + 3u * r.localOn);
        EXPECT_EQ(JbxvStmCapOkNum(JBXV_STM_CAP_DEAL_RM_STM), rmOk + 3u * r.remoteOn);
        EXPECT_TRUE(VcapFreed(freed, copies));
        EXPECT_EQ(Dot(kDotCopyIn), in + copies);
    }
}

TEST_F(StreamCaptureTest, ACopyWithoutACaptureBufferIsCountedAsFailed)
{
    ASSERT_EQ(JbxvSendLcStm(0u, kCapChn, 96u), 0u);
    ASSERT_EQ(DbgVidstmoutPort(JBXV_STM_CAP_DEAL_LC_STM, 1u), 0u);
    // Every capture buffer held by the test.
    std::vector<void *> held;
    for (void *b = TakeBuffer(JBXV_BUFFER_QSCE, {}); b != nullptr; b = TakeBuffer(JBXV_BUFFER_QSCE, {})) {
        held.push_back(b);
    }
    ASSERT_FALSE(held.empty());
    const uint32_t ok = JbxvStmCapOkNum(JBXV_STM_CAP_DEAL_LC_STM);
    const uint32_t failed = JbxvStmCapFailedNum(JBXV_STM_CAP_DEAL_LC_STM);
    SendEncPacket(0u, 7u, 500u);
    VlcmBarrier();
    EXPECT_EQ(JbxvStmCapOkNum(JBXV_STM_CAP_DEAL_LC_STM), ok);
    EXPECT_EQ(JbxvStmCapFailedNum(JBXV_STM_CAP_DEAL_LC_STM), failed + 1u);
    EXPECT_TRUE(Lines().Contains("GetFromQueue QSCE Error,pOutBuff is VOS_NULL!"));
    const std::vector<Got> got = SwitchInbox().WaitCount(1u);
    ASSERT_EQ(got.size(), 1u); // the packet still went to the switch
    EXPECT_EQ(SeqOf(got[0].data), 7u);
    for (void *b : held) {
        (void)JBXV_ReturnBuffer_FuncLine(b, 16u, JBXV_BUFFER_QSCE, __func__, __LINE__);
    }
}

// VCAP's handler on its own: unknown messages and empty parameters are refused with their
// lines; a copy is freed.
TEST_F(StreamCaptureTest, VcapRefusesWhatIsNotACopy)
{
    EXPECT_NO_FATAL_FAILURE(JBXV_VCAP_MsgHandle(nullptr));
    EXPECT_TRUE(Lines().Contains("pstMsg is NULL!"));
    JBXV_S_MESSAGE msg{};
    msg.usMsgID = JBXV_STM_CAP_MSG_SENDOUT_PACKET;
    JBXV_VCAP_MsgHandle(&msg);
    EXPECT_TRUE(Lines().Contains("pstMsg->ulParam1 is NULL!"));
    void *b = TakeBuffer(JBXV_BUFFER_QSCE, {1u, 2u, 3u});
    ASSERT_NE(b, nullptr);
    msg.usMsgID = 0x2008u;
    msg.ulParam1 = reinterpret_cast<uintptr_t>(b);
    msg.ulParam2 = 19u;
    JBXV_VCAP_MsgHandle(&msg);
    EXPECT_TRUE(Lines().Contains("JBXV_VCAP Recv Unkown MsgID[8200]!"));
    const uint32_t freed = Dot(kDotCopyFreed);
    msg.usMsgID = JBXV_STM_CAP_MSG_SENDOUT_PACKET;
    JBXV_VCAP_MsgHandle(&msg); // now freed: the fixture's pool check at the end sees it back
    EXPECT_EQ(Dot(kDotCopyFreed), freed + 1u);
}

}  // namespace
}  // namespace sendpath_test
