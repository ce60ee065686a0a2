// The FEC encoders of a send channel of the real table on the booted stream processing: real
// VidEc and SEC6 objects made, switched, replaced and deleted as the capability changes, and
// packets through them to VLCM with every buffer accounted for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "jbxv_secctrl.h"
#include "jbxv_secctrl_dec.h"
#include "jbxv_secctrl_enc.h"
#include "jbxv_stmproc_internal.h"
#include "master_test_support.h"
#include "sec6_dec_adapt.h"
#include "sec6_enc_adapt.h"
#include "sec6_objects.h"
#include "stmproc_fixture.h"
#include "vyra_test_wait.h"
#include "vyra_video_buffer.h"
#include "vyra_video_stmproc.h"
#include "vyra_video_videc.h"

namespace stmproc_test {
namespace {

using video_master_test::Lines;

// Serves as the index into the send channel table and into the SEC6 encoder table, so the SEC6
// object fetched with it is the one the channel gets at capability 5.
constexpr uint32_t kIdx = 11u;

// The test writes channel records VSPC reads under the encoder lock: it holds it as well.
class EncLock {
public:
    EncLock() { JBXVStmProcAdaptSmP(&g_stmProcEncStmSem); }
    ~EncLock() { JBXVStmProcAdaptSmV(&g_stmProcEncStmSem); }
    // A copied lock would run the destructor twice and release the semaphore once more than it was
    // taken.
    EncLock(const EncLock &) = delete;
    EncLock &operator=(const EncLock &) = delete;
};

// Send channel 11 of the table, set up for the test and put back as it was afterwards.
class SecEncTest : public StmProcTest {
protected:
    // Leaves a H.264 channel ready for FEC but without an encoder; a test picks udwSecCap, and
    // changes the loss rate or enable if it needs to, before it calls JBXVStmSecCreateEnc, which
    // works from these settings.
    void SetUp() override
    {
        StmProcTest::SetUp();
        JbxvStmProcResetEncSettings(); // high-protection mode off, whatever ran before
        c_ = JBXVStmProcGetOneSendChnMgntByIdx(kIdx);
        ASSERT_NE(c_, nullptr);
        EncLock lock;
        // The whole record is copied before the first field is written. If the lookup above fails,
        // SetUp returns with c_ null and saved_ unfilled, which is why TearDown tests c_ before it
        // copies anything back.
        std::memcpy(&saved_, c_, sizeof saved_);
        StmProcSendChn &c = *c_;
        c.stChnPublic.udwChnID = kIdx;
        // The encoder number 9 differs from the channel index 11 on purpose of the checks:
        // messages, reports and the packet trailer carry 9, so mixing up the two numbers shows.
        // Number 10 serves below as an encoder that has no channel.
        c.stChnPublic.udwChnCdcNo = 9u;
        c.stEncConfig.udwEncNo = 9u;
        c.stEncConfig.udwEncProto = STMPROC_PROTO_H264;
        c.stEncConfig.stEncCap.udwH264EncProfile = 100u;
        c.stEncConfig.udwEncBitRate = 1000000u;
        c.stEncConfig.EncOrigBitRate = 1000000u;
        c.stEncConfig.udwEncFrmRate = 30u;
        c.stEncConfig.udwMaxSliceSize = 1200u;
        c.stEncConfig.udwStmType = 0u;
        c.stEncConfig.udwSecEnable = 1u;
        // A loss rate of 1000 gives level 3 when the encoder is made. Tests that must start at
        // level 0 set the rate to 0 first.
        c.stEncConfig.udwLostRate = 1000u;
        c.EncRealFrmRate = 30u;
        c.EncFrmRateInit = 30u;
        c.EncRealBitRate = 1000000u;
        c.EncRealMaxSliceSize = 1200u;
        // With the handle null and EncInitFlg 0 the channel counts as having no encoder; otherwise
        // JBXVStmSecCreateEnc would answer 1, as it does for one already made.
        std::memset(&c.SecCtrlEncMng, 0, sizeof c.SecCtrlEncMng);
        // The tests wait for totals such as one, two and three messages, so nothing from an
        // earlier test may still lie in the inboxes.
        InboxOf(TASKIDX_VCTL).Clear();
        InboxOf(TASKIDX_VCODEC).Clear();
        InboxOf(TASKIDX_VLCM).Clear();
    }
    void TearDown() override
    {
        if (c_ != nullptr) {
            EncLock lock;
            // The encoder has to go before the record is copied back, because the copy overwrites
            // the handle and an object made by the test could no longer be reached. Capability 5
            // has its own delete, as its handle is the table's SEC6 object. Results are ignored: a
            // test may have deleted its encoder already or never made one.
            if (c_->stEncConfig.udwSecCap == 5u) {
                (void)JBXVStmSecDeleteSec6Enc(c_);
            } else {
                (void)JBXVStmSecDeleteEnc(c_);
            }
            std::memcpy(c_, &saved_, sizeof saved_);
        }
        // Runs after the lock's block has ended. Messages still on their way reach the inboxes
        // first and are then cleared, so they don't spill into the next test.
        FlushTestTasks();
        InboxOf(TASKIDX_VCTL).Clear();
        InboxOf(TASKIDX_VCODEC).Clear();
        InboxOf(TASKIDX_VLCM).Clear();
        StmProcTest::TearDown();
    }
    uint32_t EncOpen()
    {
        // Starts at 9, which is neither open nor closed, so a call that returns 0 without writing
        // the flag fails the caller's comparison.
        uint32_t open = 9u;
        EXPECT_EQ(JBXVStmSecGetEncOpen(c_, &open), 0u);
        return open;
    }
    // Builds an RTP packet in a pool buffer and hands the buffer to the caller, who passes it on
    // to the encode call; the tests never give it back themselves. The length must be at least 4,
    // since bytes 0, 1 and 3 are written without a check.
    uint8_t *Packet(uint32_t length)
    {
        std::vector<uint8_t> p(length, 0x33);
        p[0] = 0x80;
        p[1] = 96u;
        // Just the low byte of the sequence number is set; the high byte keeps the filler 0x33, so
        // the first packet of a test has the number 0x3301 and the next 0x3302.
        p[3] = static_cast<uint8_t>(seq_++);
        // A 12-byte packet is a bare RTP header, and index 12 would lie past its end.
        if (length > 12u) {
            p[12] = 0x41; // a P slice
        }
        return static_cast<uint8_t *>(TakeBuffer(JBXV_BUFFER_QSEE, p));
    }
    StmProcSendChn *c_ = nullptr;
    StmProcSendChn saved_;
    uint32_t seq_ = 1u;
};

TEST_F(SecEncTest, CapabilityTransitions)
{
    StmProcSendChn &c = *c_;
    sec6::JbxvSec6EncAdapt *sec6Obj = JBXVStmProcGetOneSec6Chn(kIdx);
    // This object belongs to the table, not to the encoder's creation, so initialised() can still
    // be asked after the channel has dropped it. That is how the steps below tell a deleted SEC6
    // encoder from a live one.
    ASSERT_NE(sec6Obj, nullptr);
    // The capability is written straight into the configuration here because creation reads it
    // from there. Later changes go through JBXVStmSecSetEncCap, which swaps the objects itself and
    // stores the new value.
    c.stEncConfig.udwSecCap = 3u;
    ASSERT_EQ(JBXVStmSecCreateEnc(&c), 0u);
    EXPECT_EQ(c.SecCtrlEncMng.EncInitFlg, 1u);
    EXPECT_EQ(c.SecCtrlEncMng.LostLevel, 3u) << "1000 at creation";
    EXPECT_EQ(c.SecCtrlEncMng.SecOpenFlag, 1u);
    EXPECT_EQ(c.SecCtrlEncMng.eVidSecType, 3u);
    ASSERT_NE(c.SecCtrlEncMng.pSecEncHandle, nullptr);
    EXPECT_NE(c.SecCtrlEncMng.pSecEncHandle, static_cast<void *>(sec6Obj));
    EXPECT_EQ(EncOpen(), 1u);
    EXPECT_NE(c.SecCtrlEncMng.TotalRednRate, 0u) << "dynamic parameters on a High-profile channel";
    EXPECT_EQ(JBXVStmSecCreateEnc(&c), 1u) << "already made";

    // 3 -> 1: the same object, switched off.
    void *vidEc = c.SecCtrlEncMng.pSecEncHandle;
    // Capabilities 3 and 1 share the VidEc object, so this move must not replace it: a changed
    // pointer would mean that the encoder had been deleted and made again.
    ASSERT_EQ(JBXVStmSecSetEncCap(&c, 1u), 0u);
    EXPECT_EQ(c.SecCtrlEncMng.pSecEncHandle, vidEc);
    EXPECT_EQ(c.stEncConfig.udwSecCap, 1u);
    EXPECT_EQ(c.SecCtrlEncMng.SecOpenFlag, 0u);
    EXPECT_EQ(EncOpen(), 0u);

    // 1 -> 5: the VidEc object goes, the channel's SEC6 object comes.
    ASSERT_EQ(JBXVStmSecSetEncCap(&c, 5u), 0u);
    EXPECT_EQ(c.SecCtrlEncMng.pSecEncHandle, static_cast<void *>(sec6Obj));
    EXPECT_TRUE(sec6Obj->initialised());
    EXPECT_EQ(c.SecCtrlEncMng.EncInitFlg, 1u);
    EXPECT_EQ(c.SecCtrlEncMng.eVidSecType, 5u);
    EXPECT_EQ(c.stEncConfig.udwSecEnable, 0u) << "the switch-off of the move to 1 took the enable";
    EXPECT_EQ(EncOpen(), 0u);

    // 5 -> 3 -> 5 -> 0.
    ASSERT_EQ(JBXVStmSecSetEncCap(&c, 3u), 0u);
    // Leaving 5 has to take the SEC6 object out of its initialised state, or the return to 5 just
    // below would meet an object still in use. That second visit shows the same object can be
    // initialised again.
    EXPECT_FALSE(sec6Obj->initialised());
    EXPECT_NE(c.SecCtrlEncMng.pSecEncHandle, static_cast<void *>(sec6Obj));
    ASSERT_EQ(JBXVStmSecSetEncCap(&c, 5u), 0u);
    EXPECT_TRUE(sec6Obj->initialised());
    ASSERT_EQ(JBXVStmSecSetEncCap(&c, 0u), 0u);
    // Capability 0 deletes without making a successor, so the handle, the init flag and the SEC6
    // object's own state must all be back at nothing.
    EXPECT_EQ(c.SecCtrlEncMng.pSecEncHandle, nullptr);
    EXPECT_FALSE(sec6Obj->initialised());
    EXPECT_EQ(c.SecCtrlEncMng.EncInitFlg, 0u);
    EXPECT_EQ(c.stEncConfig.udwSecCap, 0u);

    // SEC6 on H.263: both protocol lines, no encoder.
    c.stEncConfig.udwEncProto = STMPROC_PROTO_H263;
    c.stEncConfig.udwSecCap = 5u;
    // The log isn't cleared in this test and may hold the same lines already, so the counts are
    // taken beforehand and compared as differences of one.
    const size_t proto = Lines().Count("sec6 doesn't support this proto");
    const size_t init = Lines().Count("JBXVStmSetSec6IntialParam error!");
    EXPECT_EQ(JBXVStmSecCreateEnc(&c), 1u);
    EXPECT_EQ(Lines().Count("sec6 doesn't support this proto"), proto + 1u);
    EXPECT_EQ(Lines().Count("JBXVStmSetSec6IntialParam error!"), init + 1u);
    // A failed creation must leave nothing half made: the flag stays 0 and the SEC6 object
    // uninitialised, so a later attempt starts afresh.
    EXPECT_EQ(c.SecCtrlEncMng.EncInitFlg, 0u);
    EXPECT_FALSE(sec6Obj->initialised());
    c.stEncConfig.udwSecCap = 0u;
    // Creating with capability 0 is refused with 1, whereas moving to 0 through
    // JBXVStmSecSetEncCap above succeeds with 0, since there it means removing the encoder.
    EXPECT_EQ(JBXVStmSecCreateEnc(&c), 1u) << "no capability";
}

// No encoder is made here: JBXVStmSecProcIfOpenSec is checked by what it writes into the channel
// record. The steps build on each other's fields, so their order matters. The checks are EXPECTs,
// so a failing one doesn't skip the lines that put the global debug switches back.
TEST_F(SecEncTest, OpenDecisionAndTheDebugSwitches)
{
    StmProcSendChn &c = *c_;
    c.stEncConfig.udwSecCap = 3u;
    c.stEncConfig.udwLostRate = 0u;
    JBXVStmSecProcIfOpenSec(&c);
    EXPECT_EQ(c.SecCtrlEncMng.SecOpenFlag, 0u) << "level 0";
    // The loss rate is still 0 at this point, so opening with level 2 shows that the decision
    // follows the stored level and does not work it out again from the rate. Opening also clears
    // LostRptTime.
    c.SecCtrlEncMng.LostLevel = 2u;
    c.SecCtrlEncMng.LostRptTime = 1234u;
    JBXVStmSecProcIfOpenSec(&c);
    EXPECT_EQ(c.SecCtrlEncMng.SecOpenFlag, 1u);
    EXPECT_EQ(c.SecCtrlEncMng.LostRptTime, 0u);
    c.stEncConfig.udwSecEnable = 0u;
    JBXVStmSecProcIfOpenSec(&c);
    EXPECT_EQ(c.SecCtrlEncMng.SecOpenFlag, 0u) << "not enabled";
    // The enable is 0 and the level 2 when STG is set; it overrides both, turning the enable back
    // on and bringing the level to 1.
    c.stEncConfig.bIsSTG = 1u;
    JBXVStmSecProcIfOpenSec(&c);
    EXPECT_EQ(c.SecCtrlEncMng.SecOpenFlag, 1u) << "STG forces level 1 and open";
    EXPECT_EQ(c.SecCtrlEncMng.LostLevel, 1u);
    EXPECT_EQ(c.stEncConfig.udwSecEnable, 1u);
    // STG is taken back first, as its forced level 1 would otherwise compete with the level 5
    // expected from the debug switch.
    c.stEncConfig.bIsSTG = 0u;
    __atomic_store_n(&g_udwDbgFlage[JBXV_STMPROC_SEC_DBG_HIGH_LOST_RATE], 1u, __ATOMIC_RELAXED);
    c.stEncConfig.udwSecCap = 5u;
    JBXVStmSecProcIfOpenSec(&c);
    EXPECT_EQ(c.SecCtrlEncMng.LostLevel, 5u);
    __atomic_store_n(&g_udwDbgFlage[JBXV_STMPROC_SEC_DBG_HIGH_LOST_RATE], 0u, __ATOMIC_RELAXED);
    // With this switch at 0 FEC stays closed although the channel is enabled and reports a loss
    // rate of 700: the level and the rate itself are both set to 0.
    __atomic_store_n(&g_udwDbgFlage[JBXV_STMPROC_SEC_DBG_SWITCH], 0u, __ATOMIC_RELAXED);
    c.stEncConfig.udwLostRate = 700u;
    JBXVStmSecProcIfOpenSec(&c);
    EXPECT_EQ(c.SecCtrlEncMng.LostLevel, 0u);
    EXPECT_EQ(c.stEncConfig.udwLostRate, 0u);
    EXPECT_EQ(c.SecCtrlEncMng.SecOpenFlag, 0u);
    // The switch is global to the process and stands at 1 in normal running; left at 0 it would
    // keep FEC closed in the tests that follow.
    __atomic_store_n(&g_udwDbgFlage[JBXV_STMPROC_SEC_DBG_SWITCH], 1u, __ATOMIC_RELAXED);
}

TEST_F(SecEncTest, PacketsAndTheirBuffers)
{
    StmProcSendChn &c = *c_;
    c.stEncConfig.udwSecCap = 3u;
    c.stEncConfig.udwSecEnable = 0u; // made switched off: packets pass through
    ASSERT_EQ(JBXVStmSecCreateEnc(&c), 0u);
    ASSERT_EQ(c.SecCtrlEncMng.SecOpenFlag, 0u);
    // Taken before the first buffer leaves the pool, so the comparison after the two refusals
    // shows that the refusing call gave back both buffers.
    const uint32_t before = Outstanding(JBXV_BUFFER_QSEE);
    // The 16-byte trailer sets the limit: 2033 + 16 = 2049 is one byte over the 2048 that the
    // longest accepted packet fills. At the other end, 12 bytes are an RTP header without payload.
    EXPECT_EQ(JBXVStmSecRtpEncProcess(&c, Packet(2033u), 2033u), 1u);
    EXPECT_EQ(JBXVStmSecRtpEncProcess(&c, Packet(12u), 12u), 1u);
    EXPECT_EQ(Outstanding(JBXV_BUFFER_QSEE), before) << "refused lengths back in the pool";

    // 2032 bytes through the encoder, the trailer still fits.
    EXPECT_EQ(JBXVStmSecRtpEncProcess(&c, Packet(2032u), 2032u), 0u);
    // The inbox isn't cleared between the steps of this test, so WaitCount names the running
    // total: one message here, then two, then three, and each step looks at the newest.
    std::vector<Got> got = InboxOf(TASKIDX_VLCM).WaitCount(1u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.usMsgID, MSG_APP_STMPROC_ENC_RTP_STM);
    EXPECT_EQ(got[0].msg.ulParam2, 2048u);
    // The two refused packets above are not counted; the count is 1 after the one packet that went
    // through.
    EXPECT_EQ(c.SecCtrlEncMng.SecProcessCnt, 1u);

    // Not initialised: out unprotected, with the trailer, and 0.
    c.SecCtrlEncMng.EncInitFlg = 0u;
    EXPECT_EQ(JBXVStmSecRtpEncProcess(&c, Packet(100u), 100u), 0u);
    got = InboxOf(TASKIDX_VLCM).WaitCount(2u);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].msg.ulParam2, 116u);
    // The trailer is four 32-bit words placed right behind the packet, hence offset 100 for a
    // packet of 100 bytes and 100 + 16 = 116 in all. Its first word is the encoder number 9, not
    // the channel index 11.
    uint32_t trailer[4];
    std::memcpy(trailer, got[1].data.data() + 100, sizeof trailer);
    EXPECT_EQ(trailer[0], 9u);
    EXPECT_EQ(trailer[2], 0xFFFFFFFFu);
    // The object itself was never touched, so setting the flag again is enough to bring back the
    // initialised path that the next step needs.
    c.SecCtrlEncMng.EncInitFlg = 1u;

    // An object that is not a live encoder answers with an interface error: the packet goes out
    // unprotected and the call fails.
    void *real = c.SecCtrlEncMng.pSecEncHandle;
    // A zeroed block whose first word is then pointed at the real VidEc function table: the call
    // through the table can be made, but the state behind it is no live encoder's. The alignment
    // makes room for the pointer written at its start.
    alignas(16) static uint8_t dead[4096];
    std::memset(dead, 0, sizeof dead);
    *reinterpret_cast<const VidEcIntfcFxns **>(dead) = VidEcEncGetIntfcFxnc();
    c.SecCtrlEncMng.pSecEncHandle = dead;
    // The result is 1, yet the packet arrives at VLCM as 200 + 16 = 216 bytes. The buffer is
    // therefore used up on this failure too, and a caller must neither free it nor send the packet
    // again.
    EXPECT_EQ(JBXVStmSecRtpEncProcess(&c, Packet(200u), 200u), 1u);
    got = InboxOf(TASKIDX_VLCM).WaitCount(3u);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].msg.ulParam2, 216u);
    // Has to come before the switch and delete calls below, which work on the handle: with the
    // block still in place the real encoder would never be deleted.
    c.SecCtrlEncMng.pSecEncHandle = real;

    // The switch on and off through the encoder.
    ASSERT_EQ(JBXVStmSecSetEncSwitch(&c, 1u), 0u);
    EXPECT_EQ(EncOpen(), 1u);
    // The switch changes two places, the encoder's own open state read by EncOpen and the enable
    // in the channel's configuration, and both have to agree.
    EXPECT_EQ(c.stEncConfig.udwSecEnable, 1u);
    ASSERT_EQ(JBXVStmSecSetEncSwitch(&c, 0u), 0u);
    EXPECT_EQ(EncOpen(), 0u);
    ASSERT_EQ(JBXVStmSecDeleteEnc(&c), 0u);
    EXPECT_EQ(c.SecCtrlEncMng.pSecEncHandle, nullptr);
    EXPECT_EQ(JBXVStmSecSetEncSwitch(&c, 1u), 1u) << "no encoder";
    // Deleting twice is allowed and gives 0, while switching without an encoder gives 1. TearDown
    // relies on this, as it calls the delete once more after this test.
    EXPECT_EQ(JBXVStmSecDeleteEnc(&c), 0u) << "nothing to delete";
}

TEST_F(SecEncTest, Sec6PacketsPassWhileClosed)
{
    StmProcSendChn &c = *c_;
    c.stEncConfig.udwSecCap = 5u;
    c.stEncConfig.udwSecEnable = 0u;
    // Creation is the same call for both kinds of encoder and chooses by capability, but packets
    // and deletion use SEC6 functions of their own.
    ASSERT_EQ(JBXVStmSecCreateEnc(&c), 0u);
    ASSERT_EQ(EncOpen(), 0u);
    const uint32_t before = Outstanding(JBXV_BUFFER_QSEE);
    EXPECT_EQ(JBXVStmSec6RtpEncProcess(&c, Packet(2033u), 2033u), 1u);
    EXPECT_EQ(Outstanding(JBXV_BUFFER_QSEE), before);
    // While closed the encoder adds no packets of its own, so three packets in make three messages
    // out, each 1000 + 16 = 1016 bytes.
    for (uint32_t i = 0; i < 3u; ++i) {
        EXPECT_EQ(JBXVStmSec6RtpEncProcess(&c, Packet(1000u), 1000u), 0u);
    }
    const std::vector<Got> got = InboxOf(TASKIDX_VLCM).WaitCount(3u);
    ASSERT_EQ(got.size(), 3u);
    for (const Got &g : got) {
        EXPECT_EQ(g.msg.ulParam2, 1016u);
    }
    EXPECT_EQ(c.SecCtrlEncMng.SecProcessCnt, 3u);
    ASSERT_EQ(JBXVStmSecDeleteSec6Enc(&c), 0u);
    EXPECT_EQ(c.SecCtrlEncMng.pSecEncHandle, nullptr);
}

// Copies a record byte for byte, which is valid for trivially copyable types. The result is
// independent of the record, so a test may change the record as soon as the message is sent.
template <typename T>
std::vector<uint8_t> BytesOf(const T &rec)
{
    std::vector<uint8_t> b(sizeof rec);
    std::memcpy(b.data(), &rec, sizeof rec);
    return b;
}

// VSPC's loss-rate messages and its one-second tick on channels of the real tables.
TEST_F(SecEncTest, LossRatesAndTheTickThroughVspc)
{
    StmProcSendChn &c = *c_;
    c.stEncConfig.udwSecCap = 3u;
    c.stEncConfig.udwLostRate = 0u;
    // Made with loss rate 0, so the channel starts at level 0 and the later level 3 can come from
    // nothing but the message.
    ASSERT_EQ(JBXVStmSecCreateEnc(&c), 0u);
    ASSERT_EQ(c.SecCtrlEncMng.LostLevel, 0u);
    c.stChnPublic.udwChnIsActive = 1u;
    StmProcEncParam loss{};
    loss.udwEncNo = 9u;
    loss.udwLostRate = 1000u;
    loss.constLostNum = 1u;
    // The message carries the buffer's address, the record's length and the pool the buffer came
    // from. The buffer goes with it; the test doesn't return it.
    Send(TASKIDX_VCTL, TASKIDX_VSPC, 0x6017u, 0u,
         reinterpret_cast<uintptr_t>(TakeBuffer(JBXV_BUFFER_QMSG, BytesOf(loss))), sizeof loss, JBXV_BUFFER_QMSG);
    // VSPC writes the fields on its own task, so they are read after the barrier and not straight
    // after the send.
    VspcBarrier();
    EXPECT_EQ(c.SecCtrlEncMng.LostLevel, 3u);
    EXPECT_EQ(c.SecCtrlEncMng.SecOpenFlag, 1u);
    EXPECT_EQ(c.stEncConfig.udwLostRate, 1000u);
    loss.udwEncNo = 10u; // no such encoder: refused, the buffer back through the dispatcher
    Send(TASKIDX_VCTL, TASKIDX_VSPC, 0x6017u, 0u,
         reinterpret_cast<uintptr_t>(TakeBuffer(JBXV_BUFFER_QMSG, BytesOf(loss))), sizeof loss, JBXV_BUFFER_QMSG);
    VspcBarrier();

    // The tick starts the cycle only once bits went through FEC, then counts the seconds.
    Send(TASKIDX_COMMON, TASKIDX_VSPC, 0x6022u, 0u, 0u, 0u);
    VspcBarrier();
    // No packet has passed the encoder, so CycleHisBuff is still 0 and the tick leaves the cycle
    // unstarted.
    EXPECT_EQ(c.SecCtrlEncMng.bStartUpdate, 0u);
    // Stands for bits that packets would have added. The next tick takes them: the counter goes
    // from 12000 to 0 and the cycle starts at second 0, so the starting tick is not itself counted
    // and the three ticks after it give 1, 2 and 3.
    __atomic_store_n(&c.SecCtrlEncMng.CycleHisBuff, 12000, __ATOMIC_RELAXED);
    Send(TASKIDX_COMMON, TASKIDX_VSPC, 0x6022u, 0u, 0u, 0u);
    VspcBarrier();
    EXPECT_EQ(c.SecCtrlEncMng.bStartUpdate, 1u);
    EXPECT_EQ(c.SecCtrlEncMng.CycleHisBuff, 0);
    EXPECT_EQ(c.SecCtrlEncMng.CurCntInS, 0u);
    for (uint32_t i = 1; i <= 3u; ++i) {
        Send(TASKIDX_COMMON, TASKIDX_VSPC, 0x6022u, 0u, 0u, 0u);
        VspcBarrier();
        EXPECT_EQ(c.SecCtrlEncMng.CurCntInS, i) << "below the 5-second cycle of 1 Mbit/s";
    }
    {
        EncLock lock;
        c.stChnPublic.udwChnIsActive = 0u;
    }

    // The local loss rate lands in the receive channel's configuration.
    StmProcRecvChn *r = JBXVStmProcGetOneRecvChnMgntByIdx(49u);
    ASSERT_NE(r, nullptr);
    // The fixture puts back the send channel alone, so this test saves the receive channel's
    // record itself and restores it as its last step.
    std::unique_ptr<StmProcRecvChn> savedRecv(new StmProcRecvChn);
    std::memcpy(savedRecv.get(), r, sizeof *r);
    r->stChnPublic.udwChnIsActive = 1u;
    r->stChnPublic.udwChnCdcNo = 27u;
    StmProcDecParam local{};
    local.udwDecNo = 27u;
    local.udwRecvLostRate = 345u;
    Send(TASKIDX_VCTL, TASKIDX_VSPC, 0x6018u, 0u,
         reinterpret_cast<uintptr_t>(TakeBuffer(JBXV_BUFFER_QMSG, BytesOf(local))), sizeof local, JBXV_BUFFER_QMSG);
    VspcBarrier();
    EXPECT_EQ(r->stDecConfig[kDecCfgLostRate], 345u);
    std::memcpy(r, savedRecv.get(), sizeof *r);
}

// The air-auxiliary report: nothing to fill without a stream of type 2 (the buffer back, nothing
// sent); with one, its FEC words filled and the 64 bytes on to VCTL.
TEST_F(SecEncTest, AirAuxReportThroughVspc)
{
    StmProcAirEncStatus rep{};
    // No channel has encoder 77. The report is matched by the stream type 2 and not by this
    // number, which the forwarded copy replaces with the channel's 9.
    rep.udwEncNo = 77u;
    rep.udwWidth = 1280u;
    rep.udwHeight = 720u;
    rep.udwIFrameCount = 4u;
    // Captures the report by reference, so a later call sends its current content. The barrier
    // comes before the flush: VSPC must have handled the report and passed it on before VCTL's
    // inbox can be considered complete.
    auto sendReport = [&] {
        Send(TASKIDX_VCODEC, TASKIDX_VSPC, 0x201au, 0u,
             reinterpret_cast<uintptr_t>(TakeBuffer(JBXV_BUFFER_QMSG, BytesOf(rep))), sizeof rep, JBXV_BUFFER_QMSG);
        VspcBarrier();
        FlushTestTasks();
    };
    sendReport();
    for (const Got &g : InboxOf(TASKIDX_VCTL).Items()) {
        EXPECT_NE(g.msg.usMsgID, 0x201au) << "no air-auxiliary stream: nothing sent";
    }
    InboxOf(TASKIDX_VCTL).Clear();

    StmProcSendChn &c = *c_;
    c.stChnPublic.udwChnIsActive = 1u;
    c.stEncConfig.udwStmType = 2u;
    // The values differ from one another, so a word filled from the wrong field shows up in the
    // checks below.
    c.EncTotleSize = 123456u;
    c.SecCtrlEncMng.SecRedBytes = 4567u;
    c.SecCtrlEncMng.SecMaxTime = 9u;
    c.SecCtrlEncMng.SecMeanTime = 3u;
    c.SecCtrlEncMng.TotalRednRate = 40u;
    sendReport();
    {
        EncLock lock;
        c.stChnPublic.udwChnIsActive = 0u;
    }
    std::vector<Got> air;
    for (const Got &g : InboxOf(TASKIDX_VCTL).Items()) {
        if (g.msg.usMsgID == 0x201au) {
            air.push_back(g);
        }
    }
    ASSERT_EQ(air.size(), 1u);
    ASSERT_EQ(air[0].data.size(), sizeof(StmProcAirEncStatus));
    StmProcAirEncStatus out;
    std::memcpy(&out, air[0].data.data(), sizeof out);
    EXPECT_EQ(out.udwEncNo, 9u) << "the channel's encoder";
    EXPECT_EQ(out.udwWidth, 1280u) << "the codec's words kept";
    EXPECT_EQ(out.udwIFrameCount, 4u);
    EXPECT_EQ(out.EncTotleSize, 123456u);
    EXPECT_EQ(out.SecRedBytes, 4567u);
    EXPECT_EQ(out.SecMaxTime, 9u);
    EXPECT_EQ(out.SecMeanTime, 3u);
    EXPECT_EQ(out.udwRR, 40u);
}

// VCTL's copies of the reports VSPC passed on, in order.
template <typename T>
std::vector<T> ReportsAtVctl(uint16_t id)
{
    // Callers run VspcBarrier first, which gets the reports out of VSPC; this flush then lets them
    // arrive in VCTL's inbox.
    FlushTestTasks();
    std::vector<T> out;
    for (const Got &g : InboxOf(TASKIDX_VCTL).Items()) {
        if (g.msg.usMsgID == id) {
            EXPECT_EQ(g.data.size(), sizeof(T));
            T r{};
            // The smaller of the two sizes keeps the copy inside both the message and the record.
            // If a message is too short, the size check reports it and the rest of r stays zero.
            std::memcpy(&r, g.data.data(), std::min(sizeof r, g.data.size()));
            out.push_back(r);
        }
    }
    // Each call thus returns what came since the one before, which is what lets a test expect an
    // empty result after a refused report.
    InboxOf(TASKIDX_VCTL).Clear();
    return out;
}

// Each call copies the record into a buffer of its own, so a loop can alter the same record and
// send again without waiting for VSPC.
template <typename T>
void SendReport(uint16_t id, const T &rec)
{
    Send(TASKIDX_VCODEC, TASKIDX_VSPC, id, 0u, reinterpret_cast<uintptr_t>(TakeBuffer(JBXV_BUFFER_QMSG, BytesOf(rec))),
         sizeof rec, JBXV_BUFFER_QMSG);
}

// 45 encoder reports: each goes on to VCTL with the codec's words kept and the stream
// processing's words filled; one three-part line at the 45th with the 15th and 30th as its
// snapshots; a report for an encoder without channel goes nowhere.
TEST_F(SecEncTest, EncoderReportsFilledAndTheirCycleLine)
{
    StmProcSendChn &c = *c_;
    {
        EncLock lock;
        c.stChnPublic.udwChnIsActive = 1u;
        c.stEncConfig.udwSecCap = 3u;
        c.stEncConfig.EncOrigBitRate = 900000u;
        c.stEncConfig.udwMaxBitRate = 1500000u;
        c.stEncConfig.udwMinBitRate = 200000u;
        c.EncTotleSize = 0x12345678u;
        c.IRequestNum = 6u;
        // The cycle line is due at the 45th report counted from here; a count left over from
        // earlier would shift it and both snapshots.
        c.udwReportCnt = 0u;
        StmProcSecCtrlEncMng &m = c.SecCtrlEncMng;
        m.TotalRednRate = 25u;
        m.SecMaxTime = 11u;
        m.SecMinTime = 1u;
        m.SecMeanTime = 4u;
        m.SecCurTime = 2u;
        m.SecRedBytes = 98765u;
        m.secOverTimeCnt = 3u;
    }
    Lines().Clear();
    StmProcEncStatus rep{};
    rep.udwEncNo = 9u;
    rep.udwEncProto = 2u;
    rep.udwInitBitRate = 777u; // the codec's configured rate, overwritten
    rep.udwWidth = 1280u;
    rep.udwHeight = 720u;
    rep.udwSecEnable = 1u;
    rep.udwSendNum = 55u;
    rep.udwColorGamut = 9u;
    // The bit rate is the report's number and the frame number is 100 more, so a snapshot names
    // its report: BR[15] goes with FrNum[115].
    for (uint32_t i = 1; i <= 45u; ++i) {
        rep.udwRealBitRate = i;
        rep.udwFrameNum = 100u + i;
        SendReport(0x2015u, rep);
    }
    VspcBarrier();
    const std::vector<StmProcEncStatus> got = ReportsAtVctl<StmProcEncStatus>(0x2015u);
    ASSERT_EQ(got.size(), 45u);
    const StmProcEncStatus &o = got.back();
    // The channel's original bit rate replaces the 777 the codec sent.
    EXPECT_EQ(o.udwInitBitRate, 900000u);
    EXPECT_EQ(o.udwMaxBitRate, 1500000u);
    EXPECT_EQ(o.udwMinBitRate, 200000u);
    EXPECT_EQ(o.udwRR, 25u);
    EXPECT_EQ(o.SecMaxTime, 11u);
    EXPECT_EQ(o.SecMinTime, 1u);
    EXPECT_EQ(o.SecMeanTime, 4u);
    EXPECT_EQ(o.SecCurTime, 2u);
    EXPECT_EQ(o.EncTotleSize, 0x12345678u);
    EXPECT_EQ(o.RedBytesOut, 98765u);
    EXPECT_EQ(o.secOverTimeCnt, 3u);
    EXPECT_EQ(o.udwEncProto, 2u) << "the codec's words pass unchanged";
    EXPECT_EQ(o.udwSecEnable, 1u);
    EXPECT_EQ(o.udwSendNum, 55u);
    EXPECT_EQ(o.udwColorGamut, 9u);
    EXPECT_EQ(o.udwRealBitRate, 45u);
    EXPECT_EQ(Lines().Count("EncNo[9] "), 1u);
    // The snapshots read the report as the codec wrote it (its RR word 0), before the filling.
    ASSERT_TRUE(Lines().Contains("BR[15] Sec[3] IReq[6] IEnc[0] RR[0] Lost[0] FrNum[115]"));
    // The match is on exact text: the second and third parts have two spaces before FrNum, the
    // first part has one. Sec[3] and IReq[6] come from the channel record, BR and FrNum from the
    // codec's report.
    ASSERT_TRUE(Lines().Contains("BR[30] Sec[3] IReq[6] IEnc[0] RR[0] Lost[0]  FrNum[130]"));
    EXPECT_TRUE(Lines().Contains("BR[45] Sec[3] IReq[6] IEnc[0] RR[0] Lost[0]  FrNum[145]"));
    EXPECT_EQ(c.udwReportCnt, 0u) << "the cycle starts again";

    rep.udwEncNo = 10u;
    SendReport(0x2015u, rep);
    VspcBarrier();
    EXPECT_TRUE(ReportsAtVctl<StmProcEncStatus>(0x2015u).empty());
    EXPECT_TRUE(Lines().Contains("can't get a send channel mgnt. udwEncNo 10."));
    EncLock lock;
    c.stChnPublic.udwChnIsActive = 0u;
}

// A receive channel of the real table for the decoder reports, put back afterwards.
class DecReportTest : public StmProcTest {
protected:
    void SetUp() override
    {
        StmProcTest::SetUp();
        r_ = JBXVStmProcGetOneRecvChnMgntByIdx(48u);
        ASSERT_NE(r_, nullptr);
        DecLock lock;
        std::memcpy(saved_.get(), r_, sizeof *r_);
        // Zeroing the whole record starts the report tick, the last recovery count and the kept
        // error counters at 0, on which the cycle test builds its numbers.
        std::memset(r_, 0, sizeof *r_);
        // Receive channel IDs are the table index plus a base, so index 48 and the ID are not
        // interchangeable.
        r_->stChnPublic.udwChnID = JBXV_STMPROC_RECV_CHN_BASE + 48u;
        r_->stChnPublic.udwChnIsActive = 1u;
        r_->stChnPublic.udwChnCdcNo = 21u;
        r_->stDecConfig[kDecCfgDecNo] = 21u;
        r_->stDecConfig[kDecCfgSecCap] = 3u;
        InboxOf(TASKIDX_VCTL).Clear();
        Lines().Clear();
    }
    void TearDown() override
    {
        {
            DecLock lock;
            std::memcpy(r_, saved_.get(), sizeof *r_);
        }
        InboxOf(TASKIDX_VCTL).Clear();
        StmProcTest::TearDown();
    }
    // Holds g_stmProcStmSem, a different semaphore from the one EncLock takes, while the test
    // writes the receive channel's record.
    class DecLock {
    public:
        DecLock() { JBXVStmProcAdaptSmP(&g_stmProcStmSem); }
        ~DecLock() { JBXVStmProcAdaptSmV(&g_stmProcStmSem); }
    };
    static StmProcDecStatus Report(uint32_t n)
    {
        StmProcDecStatus d{};
        d.decNo = 21u;
        d.proto = 2u;
        d.width = 1920u;
        d.height = 1080u;
        d.bitRate = n;
        d.decI = 2u;
        d.colorGamut = 1u;
        for (uint32_t i = 0; i < STMPROC_DEC_ERR_NUM; ++i) {
            // Counter i is 10 * (i + 1) + n: report 300 gives counter 0 the value 310, report 4
            // gives counter 12 the value 134. With the kept values at 10 * (i + 1), each
            // difference is simply n.
            d.errCnt[i] = 10u * (i + 1u) + n;
        }
        return d;
    }
    // n reports through VSPC: what VCTL got.
    std::vector<StmProcDecStatus> Reports(uint32_t from, uint32_t n)
    {
        for (uint32_t i = from; i < from + n; ++i) {
            SendReport(0x2016u, Report(i));
        }
        VspcBarrier();
        return ReportsAtVctl<StmProcDecStatus>(0x2016u);
    }
    StmProcRecvChn *r_ = nullptr;
    std::unique_ptr<StmProcRecvChn> saved_{new StmProcRecvChn};
};

// The decoder report's cycles: a channel that handed no frame to the decoder writes no 30-report
// lines and no ten-minute fault line, but checks its recovery failures on the first report and at
// the 300th; with frames, the 30th writes the two lines and the 300th the fault line, moving the
// kept counters on. The FEC words are filled on every report.
TEST_F(DecReportTest, CyclesAndRecoveryFailures)
{
    {
        DecLock lock;
        r_->udwRecoverFailNum = 7u;
        StmProcSecCtrlDecMng &m = r_->SecCtrlDecMng;
        m.SecMaxTime = 13u;
        m.SecMinTime = 2u;
        m.SecMeanTime = 5u;
        m.SecCurTime = 3u;
    }
    // The failure count is 7 and the last checked one 0, so the first report logs 7 and moves the
    // last value on; the other 29 reports add no further line.
    std::vector<StmProcDecStatus> got = Reports(1u, 30u);
    ASSERT_EQ(got.size(), 30u);
    EXPECT_EQ(got[0].SecMaxTime, 13u);
    EXPECT_EQ(got[0].SecMinTime, 2u);
    EXPECT_EQ(got[0].SecMeanTime, 5u);
    EXPECT_EQ(got[0].SecCurTime, 3u);
    EXPECT_EQ(got[0].secRecoverFail, 7u);
    EXPECT_EQ(got[0].width, 1920u) << "the codec's words pass unchanged";
    EXPECT_EQ(got[29].bitRate, 30u);
    EXPECT_EQ(Lines().Count("DecNo[21] "), 0u) << "no frames handed to the decoder";
    EXPECT_EQ(Lines().Count("DEBUG: DecNo[21]"), 0u);
    EXPECT_EQ(Lines().Count("after sec decoder[21] recoverfail is [7]"), 1u) << "the first report's check";
    EXPECT_EQ(r_->udwLastRecoverFailNum, 7u);

    // The wrap of the failure counter at the ten-minute mark: 0xFFFFFFF0 to 5 gives 20.
    {
        DecLock lock;
        r_->udwLastRecoverFailNum = 0xFFFFFFF0u;
        r_->udwRecoverFailNum = 5u;
        // One short of 300, so the single report sent next closes the ten-minute cycle without 299
        // being sent before it.
        r_->udwDecReportTick = 299u;
    }
    got = Reports(300u, 1u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(r_->udwRecoverFailDiff, 20u);
    EXPECT_TRUE(Lines().Contains("after sec decoder[21] recoverfail is [20]"));
    EXPECT_EQ(Lines().Count("last 10 minute, decoder[21] fault"), 0u) << "no frames: no fault line";
    EXPECT_EQ(r_->udwDecReportTick, 0u);
    EXPECT_EQ(r_->stDecErrLast[0], 310u) << "the kept counters move on all the same";

    // With frames: the 30th report writes both lines with the snapshot of the 15th.
    {
        // A frame count other than 0 marks the channel as having fed its decoder, which is the
        // condition for the 30-report lines and the fault line.
        DecLock lock;
        r_->stRunInfo.udwFrameNo = 40u;
    }
    Lines().Clear();
    // The 300th report put the tick back to 0, so the thirtieth of these falls on the 30-report
    // mark again.
    got = Reports(1u, 30u);
    ASSERT_EQ(got.size(), 30u);
    // The debug line can contain the searched text as well, so its count is subtracted to leave
    // the ordinary line.
    EXPECT_EQ(Lines().Count("DecNo[21] ") - Lines().Count("DEBUG: DecNo[21]"), 1u);
    EXPECT_EQ(Lines().Count("DEBUG: DecNo[21]"), 1u);
    EXPECT_TRUE(Lines().Contains("BR[15] Sec[3]"));
    EXPECT_TRUE(Lines().Contains("BR[30] Sec[3]"));
    EXPECT_EQ(Lines().Count("recoverfail"), 0u) << "no failures since the last check";

    // The ten-minute fault line: the differences of the counters (Lost is the ninth).
    {
        DecLock lock;
        r_->udwDecReportTick = 299u;
        for (uint32_t i = 0; i < STMPROC_DEC_ERR_NUM; ++i) {
            // Set so that report 4 differs from each kept value by exactly 4, the number expected
            // throughout the fault line.
            r_->stDecErrLast[i] = 10u * (i + 1u);
        }
    }
    got = Reports(4u, 1u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(Lines().Contains("last 10 minute, decoder[21] fault:[SPS->4][PPS->4][SliceHdr->4][MissRef->4][VPS->4]"
                                 "[Fatal->4][MB->4][Slice->4][Lost->4][ReqI->4][Other->4]"));
    // The kept counters move on beyond the eleven named in the line: index 12 now holds 10 * 13 +
    // 4 = 134.
    EXPECT_EQ(r_->stDecErrLast[12], 134u);

    // A report for a decoder without channel: refused, nothing sent.
    StmProcDecStatus other = Report(1u);
    other.decNo = 22u;
    SendReport(0x2016u, other);
    VspcBarrier();
    EXPECT_TRUE(ReportsAtVctl<StmProcDecStatus>(0x2016u).empty());
    EXPECT_TRUE(Lines().Contains("can't get a send channel mgnt. udwDecNo 22."));
}

// The format report: the channel keeps format and frame rate, the 80 bytes go on unchanged.
TEST_F(DecReportTest, FormatReportKeptAndPassedOn)
{
    StmProcDecParam f{};
    f.udwDecNo = 21u;
    f.udwImgFormat = 57u;
    f.udwImgWidth = 1920u;
    f.udwImgHeight = 1080u;
    f.udwDecFrameRate = 25u;
    f.imgColorGamut = 2u;
    SendReport(0x200eu, f);
    VspcBarrier();
    const std::vector<StmProcDecParam> got = ReportsAtVctl<StmProcDecParam>(0x200eu);
    ASSERT_EQ(got.size(), 1u);
    // Comparing the whole record also covers the words the test left at zero, which must not be
    // filled in on the way as those of the status reports are.
    EXPECT_EQ(std::memcmp(&got[0], &f, sizeof f), 0);
    EXPECT_EQ(r_->udwCurDecFormat, 57u);
    EXPECT_EQ(r_->udwCurDecFrmRate, 25u);
    EXPECT_TRUE(Lines().Contains("udwDecNo 21 account new format 57, fr 25, Width 1920, Height 1080"));
    f.udwDecNo = 22u;
    SendReport(0x200eu, f);
    VspcBarrier();
    EXPECT_TRUE(ReportsAtVctl<StmProcDecParam>(0x200eu).empty());
}

// The FEC decoders of a receive channel of the real table: a real VidEc decoder for capability
// 3, the channel's SEC6 decoder for 5, switched, told a new protocol and deleted.
// The initial parameters by protocol and capability on a real TND encoder: the schemes each
// protocol has, the lines of the others, and H.265's Reed-Solomon result not failing creation.
TEST_F(SecEncTest, InitialParametersByProtocolAndCapability)
{
    StmProcSendChn &c = *c_;
    // Capability 1 serves just to have an encoder for JBXVSecInitParam to work on; the protocol
    // and capability under test are passed as arguments, so the channel's own settings stay as
    // they are.
    c.stEncConfig.udwSecCap = 1u;
    ASSERT_EQ(JBXVStmSecCreateEnc(&c), 0u);
    // A row gives the inputs, the expected result and the specific log line; a null line means
    // that no failure may be logged.
    struct Case {
        uint32_t proto, cap, rc;
        const char *line;
    };
    const Case cases[] = {{STMPROC_PROTO_H264, 1u, 0u, nullptr},
                          {STMPROC_PROTO_H264, 2u, 0u, nullptr},
                          {STMPROC_PROTO_H263, 2u, 1u, "error! unknow H263 sec mode!"},
                          {STMPROC_PROTO_H264, 4u, 1u, "error! unknow H264 sec mode!"},
                          {STMPROC_PROTO_H264, 0u, 1u, "error! unknow H264 sec mode!"},
                          {7u, 1u, 1u, "error! unknow video protocol!"},
                          {STMPROC_PROTO_H265, 3u, 0u, nullptr}};
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.proto) + "/" + std::to_string(k.cap));
        // Cleared for each row, because the general failure line is the same for the refused
        // combinations and an earlier row's would satisfy or spoil the check.
        Lines().Clear();
        EcEncParams p{};
        EXPECT_EQ(JBXVSecInitParam(&c, &p, k.cap, k.proto), k.rc);
        if (k.line != nullptr) {
            EXPECT_TRUE(Lines().Contains(k.line));
            EXPECT_TRUE(Lines().Contains("Tnd init param failed!"));
        } else {
            EXPECT_FALSE(Lines().Contains("Tnd init param failed!"));
        }
    }
}

TEST_F(SecEncTest, ReceiveChannelDecoders)
{
    constexpr uint32_t kRecvIdx = 48u;
    StmProcRecvChn *r = JBXVStmProcGetOneRecvChnMgntByIdx(kRecvIdx);
    ASSERT_NE(r, nullptr);
    std::unique_ptr<StmProcRecvChn> saved(new StmProcRecvChn);
    std::memcpy(saved.get(), r, sizeof *r);
    r->stChnPublic.udwChnID = JBXV_STMPROC_RECV_CHN_BASE + kRecvIdx;
    std::memset(&r->SecCtrlDecMng, 0, sizeof r->SecCtrlDecMng);
    r->stDecConfig[kDecCfgProto] = STMPROC_PROTO_H264;
    r->stDecConfig[kDecCfgSecCap] = 3u;
    r->stDecConfig[kDecCfgSecEnable] = 1u;
    auto vidEcStatus = [&] {
        EcDecStatus s{};
        // Asks the VidEc decoder itself and not the channel record, so the checks show that a
        // setting really reached the object. It needs a live VidEc handle, so it is not used in
        // the SEC6 part.
        EXPECT_EQ(VidEcDecControl(r->SecCtrlDecMng.pSecDecHandle, ECDEC_GET_STATUS, &s), 0);
        return s;
    };
    ASSERT_EQ(JBXVStmSecCtrlDecChn(r), 0u) << "made when there is none";
    ASSERT_NE(r->SecCtrlDecMng.pSecDecHandle, nullptr);
    EXPECT_EQ(r->SecCtrlDecMng.DecInitFlg, 1u);
    EXPECT_EQ(r->SecCtrlDecMng.udwSecOpenFlag, 1u);
    EXPECT_EQ(vidEcStatus().udwOpenFlag, 1u);
    EXPECT_EQ(JBXVStmSecCreateDec(r), 1u) << "already made";
    ASSERT_EQ(JBXVStmSecSetDecSwitch(r, 0u), 0u);
    EXPECT_EQ(vidEcStatus().udwOpenFlag, 0u);
    EXPECT_EQ(r->stDecConfig[kDecCfgSecEnable], 0u);
    // The decoder was just switched off and the configured enable is 0, so its reopening shows
    // that JBXVStmSecCtrlDecChn goes by this flag and not by the enable when a decoder exists.
    r->SecCtrlDecMng.udwSecOpenFlag = 1u;
    ASSERT_EQ(JBXVStmSecCtrlDecChn(r), 0u) << "made already: the open flag in force applied";
    EXPECT_EQ(vidEcStatus().udwOpenFlag, 1u);
    ASSERT_EQ(JBXVStmSecSetDecVidPtl(r, STMPROC_PROTO_H265), 0u);
    EXPECT_EQ(vidEcStatus().udwVidPtl, static_cast<uint32_t>(STMPROC_PROTO_H265));
    ASSERT_EQ(JBXVStmSecDeleteDec(r), 0u);
    EXPECT_EQ(r->SecCtrlDecMng.pSecDecHandle, nullptr);
    EXPECT_EQ(r->SecCtrlDecMng.DecInitFlg, 0u);
    EXPECT_EQ(JBXVStmSecSetDecSwitch(r, 1u), 1u) << "no decoder";

    // SEC6: the channel's own object.
    sec6::JbxvSec6DecAdapt *sec6Dec = JBXVStmProcGetOneSec6DecChn(kRecvIdx);
    // The decoder comes from a table of its own under the receive channel's index, and creation
    // must put exactly this object into the handle.
    ASSERT_NE(sec6Dec, nullptr);
    r->stDecConfig[kDecCfgSecCap] = 5u;
    ASSERT_EQ(JBXVStmSecCreateDec(r), 0u);
    EXPECT_EQ(r->SecCtrlDecMng.pSecDecHandle, static_cast<void *>(sec6Dec));
    EXPECT_EQ(r->SecCtrlDecMng.DecInitFlg, 1u);
    EXPECT_EQ(r->SecCtrlDecMng.udwSecOpenFlag, 1u) << "switched on after its initialisation";
    EXPECT_EQ(JBXVStmSec6SetDecSwitch(r, 0u), 0u);
    EXPECT_EQ(r->SecCtrlDecMng.udwSecOpenFlag, 0u);
    EXPECT_EQ(JBXVStmSec6SetDecVidPtl(r, STMPROC_PROTO_H265), 0u);
    // Takes the channel ID, base included, where the calls around it take the record. 65535 is the
    // highest RTP sequence number, after which the count returns to 0.
    JBXVStmSec6SetFirstRtpSeqNum(r->stChnPublic.udwChnID, 65535u);
    // On the receive side the general delete handles capability 5 too. It also gives 0 when there
    // is no decoder, as the last step shows, whereas the SEC6 delete called directly gives 1.
    ASSERT_EQ(JBXVStmSecDeleteDec(r), 0u);
    EXPECT_EQ(r->SecCtrlDecMng.pSecDecHandle, nullptr);
    EXPECT_EQ(JBXVStmSec6DeleteDec(r), 1u) << "nothing to delete";

    // Capability 4: no such decoder.
    r->stDecConfig[kDecCfgSecCap] = 4u;
    EXPECT_EQ(JBXVStmSecCreateDec(r), 1u);
    EXPECT_EQ(JBXVStmSecDeleteDec(r), 0u);
    std::memcpy(r, saved.get(), sizeof *r);
}

}  // namespace
}  // namespace stmproc_test
