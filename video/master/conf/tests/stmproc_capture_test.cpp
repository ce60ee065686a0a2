// The stream processing's capture points with the real VCAP: the debug shell's switches of
// points 6..10 turn the producers of the send and receive paths on and off; while a point is on,
// each buffer is copied to VCAP under the point's number plus the channel, VCAP counts and frees
// the copy, and the shell's copied counter of the point grows. On the real send road every packet
// VSPS packs is copied before and after FEC, and still reaches the switch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "enc_record_golden.h"
#include "jbxv_stmproc_chn.h"
#include "jbxv_stmproc_internal.h"
#include "stmproc_records.h"
#include "master_test_support.h"
#include "send_path_fixture.h"
#include "share_road_support.h"
#include "vyra_test_wait.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_msg_record.h"
#include "vyra_video_stm_capture.h"
#include "vyra_video_stmproc.h"

namespace stmproc_capture_test {
namespace {

using namespace sendpath_test;
using video_master_test::Lines;

constexpr uint32_t kDotCopyIn = 20u;
constexpr uint32_t kDotCopyFreed = 33u;

uint32_t CopiesIn()
{
    return __atomic_load_n(&g_ulJbxvtest[kDotCopyIn], __ATOMIC_RELAXED);
}

uint32_t CopiesFreed()
{
    return __atomic_load_n(&g_ulJbxvtest[kDotCopyFreed], __ATOMIC_RELAXED);
}

// VCAP has taken in and freed this many copies since the counts were taken.
bool VcapHandled(uint32_t in, uint32_t freed, uint32_t copies)
{
    return vyra::test::WaitFor([&] { return CopiesFreed() == freed + copies; }, 30000) && CopiesIn() == in + copies;
}

// VCAP has handled everything sent to it before: a message it does not know goes through last
// (its parameter is never read).
void VcapBarrier()
{
    static uint16_t id = 0x3100u;
    ++id;
    Send(TASKIDX_COMMON, TASKIDX_VCAP, id, 0u, 1u, 0u);
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] { return Lines().Contains("JBXV_VCAP Recv Unkown MsgID[" + std::to_string(id) + "]!"); }, 30000));
}

// The codec task has a deletion VSPC passed on (and everything it was sent before): the
// buffers of those messages are back.
bool CodecHas(uint16_t id)
{
    return vyra::test::WaitFor(
        [&] {
            for (const Got &g : CodecInbox().Items()) {
                if (g.msg.usMsgID == id) {
                    return true;
                }
            }
            return false;
        },
        30000);
}

struct Point {
    uint32_t index;  // the debug shell's
    uint32_t number; // the capture number before the channel is added
    uint32_t (*producer)(uint32_t channel, const void *data, uint32_t length);
};
const Point kPoints[] = {
    {6u, 9400u, JBXVStmProcStmCaptureEncBeforeSec},  {7u, 9500u, JBXVStmProcStmCaptureEncAfterSec},
    {8u, 9600u, JBXVStmProcStmCaptureDecBeforeSec},  {9u, 9700u, JBXVStmProcStmCaptureDecAfterSec},
    {10u, 9900u, JBXVStmProcStmCaptureDecAfterDiscard},
};

class StmProcCaptureTest : public SendPathTest {
protected:
    void TearDown() override
    {
        for (const Point &p : kPoints) {
            (void)DbgVidstmoutPort(p.index, 0u);
        }
        SendPathTest::TearDown();
    }
};

TEST_F(StmProcCaptureTest, ShellSwitchesOfTheStreamProcessingPointsReachTheirProducers)
{
    const uint8_t data[8] = {0x80u, 0x60u, 0u, 1u, 0u, 0u, 0u, 0u};
    for (const Point &p : kPoints) {
        SCOPED_TRACE(p.index);
        const uint32_t ok = JbxvStmCapOkNum(p.index);
        const uint32_t failed = JbxvStmCapFailedNum(p.index);
        uint32_t in = CopiesIn();
        uint32_t freed = CopiesFreed();
        // Off: no copy, no count.
        EXPECT_EQ(p.producer(3u, data, 8u), 0u);
        EXPECT_EQ(JBXVStmProcAdaptStmCapture(p.number, 3u, data, 8u), 0u);
        VcapBarrier();
        EXPECT_EQ(JbxvStmCapOkNum(p.index), ok);
        EXPECT_EQ(CopiesIn(), in);

        // On through the shell: each call is one copy at VCAP, counted as copied.
        ASSERT_EQ(DbgVidstmoutPort(p.index, 1u), 0u);
        EXPECT_EQ(JbxvStmCapIsOn(p.index), 1u);
        EXPECT_EQ(JbxvStmCapMasterSwitch(), 1u);
        EXPECT_EQ(p.producer(3u, data, 8u), 0u);
        EXPECT_EQ(JBXVStmProcAdaptStmCapture(p.number, 45u, data, 6u), 0u);
        EXPECT_TRUE(VcapHandled(in, freed, 2u));
        EXPECT_EQ(JbxvStmCapOkNum(p.index), ok + 2u);
        EXPECT_EQ(JbxvStmCapFailedNum(p.index), failed);

        // A channel that would carry the number past the 16-bit port: counted as failed, no copy.
        in = CopiesIn();
        freed = CopiesFreed();
        EXPECT_EQ(p.producer(0x10000u, data, 8u), 1u);
        EXPECT_EQ(JbxvStmCapFailedNum(p.index), failed + 1u);
        EXPECT_EQ(CopiesIn(), in);

        // Off again through the shell.
        ASSERT_EQ(DbgVidstmoutPort(p.index, 0u), 0u);
        EXPECT_EQ(p.producer(3u, data, 8u), 0u);
        VcapBarrier();
        EXPECT_EQ(JbxvStmCapOkNum(p.index), ok + 2u);
        EXPECT_EQ(CopiesFreed(), freed);
    }
    // The shell's other points leave the stream processing's alone.
    ASSERT_EQ(DbgVidstmoutPort(11u, 1u), 0u);
    const uint32_t in = CopiesIn();
    EXPECT_EQ(JBXVStmProcStmCaptureEncBeforeSec(1u, data, 8u), 0u);
    VcapBarrier();
    EXPECT_EQ(CopiesIn(), in);
    ASSERT_EQ(DbgVidstmoutPort(11u, 0u), 0u);
}

// An encoder created through main control, a picture of libx264 packed by the real VSPS: with
// points 6 and 7 on, every packet the switch receives was copied to VCAP twice.
TEST_F(StmProcCaptureTest, EveryPacketOfTheSendRoadIsCopiedBeforeAndAfterFec)
{
    const share_road::Stream &clip = share_road::Clip();
    ASSERT_GE(clip.pictures.size(), 2u);
    const uint16_t mtu = JBXV_GetMTU();
    const uint32_t rtpMode = JBXV_GetRtpMode();
    const uint32_t slices = JBXV_GetMultiSliceMode();
    (void)JBXV_SetMTU(1500u);
    (void)JBXV_SetRtpMode(2u);
    (void)JBXV_SetMultiSliceMode(0u);
    const enc_golden::Case c = enc_golden::Cases()[0];
    const uint32_t port = c.port.stm - VIDEO_LOC_STREAM_FIRST;
    enc_golden::Prepare(c.port);
    JBXV_Enc_GetPortInfoPtr(port)->FecCap = 0u;
    ASSERT_EQ(JBXV_MC_EncStart(c.port.stm, 0u), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return VspcHasSendChn(port); }, 30000));

    ASSERT_EQ(DbgVidstmoutPort(6u, 1u), 0u);
    ASSERT_EQ(DbgVidstmoutPort(7u, 1u), 0u);
    const uint32_t ok6 = JbxvStmCapOkNum(6u);
    const uint32_t ok7 = JbxvStmCapOkNum(7u);
    const uint32_t failed6 = JbxvStmCapFailedNum(6u);
    const uint32_t failed7 = JbxvStmCapFailedNum(7u);
    const uint32_t in = CopiesIn();
    const uint32_t freed = CopiesFreed();
    const std::vector<uint8_t> rec = share_road::FrameRecord(port, 3000u, 2u, clip.pictures[1]);
    void *b = TakeBuffer(JBXV_BUFFER_QIEE, rec);
    ASSERT_NE(b, nullptr);
    Send(TASKIDX_VCODEC, TASKIDX_VSPS, VYRA_VIDEO_MSG_ENC_FRAME, 0u, reinterpret_cast<uintptr_t>(b),
         static_cast<uint32_t>(rec.size()), JBXV_BUFFER_QIEE);
    // The picture is through once its marked packet reached the switch.
    std::vector<Got> got;
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] {
            VlcmBarrier();
            got = SwitchInbox().Items();
            return !got.empty() && got.back().data.size() > 1u && (got.back().data[1] & 0x80u) != 0u;
        },
        30000));
    const uint32_t n = static_cast<uint32_t>(got.size());
    EXPECT_TRUE(VcapHandled(in, freed, 2u * n)) << CopiesIn() - in << " of " << 2u * n;
    EXPECT_EQ(JbxvStmCapOkNum(6u), ok6 + n);
    EXPECT_EQ(JbxvStmCapOkNum(7u), ok7 + n);
    EXPECT_EQ(JbxvStmCapFailedNum(6u), failed6);
    EXPECT_EQ(JbxvStmCapFailedNum(7u), failed7);

    ASSERT_EQ(DbgVidstmoutPort(6u, 0u), 0u);
    ASSERT_EQ(DbgVidstmoutPort(7u, 0u), 0u);
    EXPECT_EQ(JBXV_MC_DeleteEnc(c.port.stm, 0u), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return !VspcHasSendChn(port); }, 30000));
    // Main control closed the stream's local and remote send routes in the switch.
    EXPECT_EQ(SwitchRouteDeletes(c.port.stm, 2u), (std::vector<uintptr_t>{0u | (1u << 8), 1u | (1u << 8)}));
    ASSERT_TRUE(CodecHas(0x6002u));
    (void)JBXV_SetMTU(mtu);
    (void)JBXV_SetRtpMode(rtpMode);
    (void)JBXV_SetMultiSliceMode(slices);
}

// A decoder channel VSPC made, fed through VSPR's own receive entry as VRMS feeds it: with the
// decoder's points on, every received packet is copied before and after FEC recovery.
TEST_F(StmProcCaptureTest, EveryReceivedPacketIsCopiedAtTheDecoderPoints)
{
    constexpr uint32_t kDec = 4u;
    constexpr uint32_t kPackets = 5u;
    UseRealDecodeIntake(true);
    std::vector<uint32_t> cfg(JBXV_STMPROC_DEC_CFG_WORDS, 0u);
    cfg[kDecCfgDecNo] = kDec;
    cfg[kDecCfgProto] = STMPROC_PROTO_H264;
    cfg[2] = 2u;   // stream type
    cfg[41] = 2u;  // output mode
    const auto *raw = reinterpret_cast<const uint8_t *>(cfg.data());
    void *rec = TakeBuffer(JBXV_BUFFER_QMSG, std::vector<uint8_t>(raw, raw + cfg.size() * 4u));
    ASSERT_NE(rec, nullptr);
    Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_DEC, 0u, reinterpret_cast<uintptr_t>(rec),
         static_cast<uint32_t>(cfg.size() * 4u), JBXV_BUFFER_QMSG);
    ASSERT_TRUE(vyra::test::WaitFor([] { return VspcHasRecvChn(kDec); }, 30000));

    for (uint32_t index : {8u, 9u, 10u}) {
        ASSERT_EQ(DbgVidstmoutPort(index, 1u), 0u);
    }
    const uint32_t ok8 = JbxvStmCapOkNum(8u);
    const uint32_t ok9 = JbxvStmCapOkNum(9u);
    const uint32_t ok10 = JbxvStmCapOkNum(10u);
    const uint32_t in = CopiesIn();
    const uint32_t freed = CopiesFreed();
    for (uint16_t seq = 1u; seq <= kPackets; ++seq) {
        std::vector<uint8_t> rtp = RtpPacket(seq, 300u);
        rtp[12] = 0x41u;  // one slice of a picture, no marker: no frame is completed
        const std::vector<uint8_t> pkt = WithTrailer(rtp, kDec, 0u, 0u, 0x11223344u);
        void *b = TakeBuffer(JBXV_BUFFER_QSDE, pkt);
        ASSERT_NE(b, nullptr);
        Send(TASKIDX_VRMS, TASKIDX_VSPR, 0x6014u, 0u, reinterpret_cast<uintptr_t>(b),
             static_cast<uint32_t>(pkt.size()), JBXV_BUFFER_QSDE);
    }
    VsprBarrier();
    EXPECT_EQ(JbxvStmCapOkNum(8u), ok8 + kPackets);
    EXPECT_EQ(JbxvStmCapOkNum(9u), ok9 + kPackets);
    // This channel runs no discard check, so nothing is copied behind it.
    EXPECT_EQ(JbxvStmCapOkNum(10u), ok10);
    const uint32_t copies = 2u * kPackets;
    EXPECT_TRUE(VcapHandled(in, freed, copies));

    for (uint32_t index : {8u, 9u, 10u}) {
        ASSERT_EQ(DbgVidstmoutPort(index, 0u), 0u);
    }
    StmProcDecParam del{};
    del.udwDecNo = kDec;
    const auto *d = reinterpret_cast<const uint8_t *>(&del);
    void *db = TakeBuffer(JBXV_BUFFER_QMSG, std::vector<uint8_t>(d, d + sizeof del));
    ASSERT_NE(db, nullptr);
    Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_M3_DELETE_DEC, 0u, reinterpret_cast<uintptr_t>(db), sizeof del,
         JBXV_BUFFER_QMSG);
    ASSERT_TRUE(vyra::test::WaitFor([] { return !VspcHasRecvChn(kDec); }, 30000));
    ASSERT_TRUE(CodecHas(MSG_APP_STMPROC_M3_DELETE_DEC));
}

}  // namespace
}  // namespace stmproc_capture_test
