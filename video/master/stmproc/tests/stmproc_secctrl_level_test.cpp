// Loss-driven FEC of a send channel on the booted stream processing: report sequences through
// the millisecond clock seam against a real VidEc encoder, the level tables, a fall only after
// the counted reports, the dynamic redundancy cycle with given bit counts, and the rate reports
// as VCTL and VCODEC receive them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "jbxv_secctrl.h"
#include "jbxv_secctrl_dec.h"
#include "jbxv_secctrl_par.h"
#include "jbxv_stmproc_internal.h"
#include "stmproc_fixture.h"
#include "videc_enc_internal.h"
#include "vyra_test_wait.h"
#include "vyra_video_stmproc.h"
#include "vyra_video_videc.h"

namespace stmproc_test {
namespace {

// The clock seam takes a plain function pointer, so the fake time has to live outside the fixture.
// SetUp puts it back to 1000, and a test moves it by hand in milliseconds; nothing else advances
// it.
uint32_t g_now = 1000u;
uint32_t TestClock()
{
    return g_now;
}

// Returns void because ASSERT_EQ may only be used in a void function. A failure here ends this
// helper, not the SetUp that called it. The value travels in usSubMsgID; with the 60 set by SetUp,
// a fall needs 15 reports, which fits one report every 4 s.
void SetCloseTime(uint16_t value)
{
    JbxvStmProcMsg m{};
    m.usSubMsgID = value;
    ASSERT_EQ(JBXVStmProcSetSecCloseTime(&m), 0u);
}

// A real VidEc encoder in Reed-Solomon mode, switched on, on heap blocks of its own.
class RsEncoder {
public:
    // The order matters: VidEcEncAlloc fills mem_ with sizes and alignments, the loop supplies a
    // block for each record, the function table is written into the handle, and only then can
    // VidEcEncInit run on it.
    RsEncoder()
    {
        EcEncParams p{};
        p.udwChanNo = 4u;
        p.udwOpenFlag = 1u;
        p.eVidPtl = VIDEC_PTL_H264;
        p.eEcMode = VIDEC_MODE_RS;
        p.udwVidBand = 2000000u;
        p.uwSliceCutFlag = 1u;
        p.uwSliceLen = 1200u;
        p.uwMultiFrm = 1u;
        p.ucStndMatSat = 100u;
        p.udwEncOutType = 2u;
        EXPECT_EQ(VidEcEncAlloc(&p, mem_, VIDEC_MEM_TAB_MAX), 0);
        for (int32_t i = 0; i < VidEcEncGetAllocNum(); ++i) {
            // Each block is larger than asked by its alignment, so rounding the address up still
            // leaves udwSize bytes. With an alignment of 16 and a base ending in 0x08, the aligned
            // address ends in 0x10: 8 of the 16 spare bytes are used. The mask below works for
            // powers of two only.
            blocks_.push_back(std::make_unique<uint8_t[]>(mem_[i].udwSize + mem_[i].udwAlign));
            mem_[i].pBaseAddr = blocks_.back().get();
            const auto a = (reinterpret_cast<uintptr_t>(mem_[i].pBaseAddr) + mem_[i].udwAlign - 1u) &
                           ~static_cast<uintptr_t>(mem_[i].udwAlign - 1u);
            mem_[i].pAlignAddr = reinterpret_cast<void *>(a);
        }
        // The first memory record doubles as the encoder handle, and its first word is the pointer
        // to the interface table. That word is written before Init, which receives the handle with
        // the table already in place.
        handle_ = mem_[0].pAlignAddr;
        *static_cast<const VidEcIntfcFxns **>(handle_) = VidEcEncGetIntfcFxnc();
        EXPECT_EQ(VidEcEncInit(handle_, &p, mem_, VIDEC_MEM_TAB_MAX), 0);
    }
    // The destructor body runs before the members are destroyed, so the encoder is freed while
    // blocks_ still holds its memory. Channels keep only the raw handle, so a test must not use
    // the channel's encoder after this object is gone.
    ~RsEncoder() { EXPECT_EQ(VidEcEncFree(handle_, mem_), 0); }
    void *handle() const { return handle_; }
    // Asks the encoder itself for its open flag, so a test can tell that the command really
    // arrived, and not only that the channel's own SecOpenFlag changed.
    uint32_t Open()
    {
        EcEncStatus s{};
        EXPECT_EQ(VidEcEncControl(handle_, ECENC_GET_STATUS, &s), 0);
        return s.udwOpenFlag;
    }
    const videc::EcEncMgnt &Mgnt() const { return *static_cast<videc::EcEncHandle *>(handle_)->pMgnt; }

private:
    TagVidEcMemRec mem_[VIDEC_MEM_TAB_MAX] = {};
    // Owns the memory behind mem_. When the vector grows it moves the unique_ptrs, not the blocks
    // they point to, so addresses already stored in mem_ stay valid.
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
    void *handle_ = nullptr;
};

class SecLevelTest : public StmProcTest {
protected:
    void SetUp() override
    {
        StmProcTest::SetUp();
        JbxvStmProcResetEncSettings(); // high-protection mode off, whatever ran before
        // The send-channel management is global and shared with other tests, so the old limit is
        // kept here and put back in TearDown. The 1200 matches the slice size that Channel sets.
        savedMax_ = g_stmProcSendChnMgnt.udwMaxNaluLen;
        g_stmProcSendChnMgnt.udwMaxNaluLen = 1200u;
        SetCloseTime(60u);
        g_now = 1000u;
        JbxvStmProcSeamSetClock(TestClock);
        // The tests count messages from the start of the inbox, so whatever the base SetUp left
        // there has to go first.
        InboxOf(TASKIDX_VCTL).Clear();
        InboxOf(TASKIDX_VCODEC).Clear();
    }
    void TearDown() override
    {
        // Goes first so that nothing after this test runs on the frozen time of g_now.
        JbxvStmProcSeamSetClock(nullptr);
        g_stmProcSendChnMgnt.udwMaxNaluLen = savedMax_;
        // Both debug flags are process-wide. Resetting them here rather than in the tests also
        // covers a test that an ASSERT ended early.
        __atomic_store_n(&g_udwDbgFlage[JBXV_STMPROC_SEC_DBG_HIGH_LOST_RATE], 0u, __ATOMIC_RELAXED);
        __atomic_store_n(&g_udwDbgFlage[JBXV_STMPROC_SEC_DBG_SWITCH], 1u, __ATOMIC_RELAXED);
        FlushTestTasks(); // the rate reports on their way are handled, their buffers back
        // Cleared only after the flush, since the flush still delivers messages; clearing earlier
        // would leave those for the next test to count.
        InboxOf(TASKIDX_VCTL).Clear();
        InboxOf(TASKIDX_VCODEC).Clear();
        InboxOf(TASKIDX_VLCM).Clear();
        StmProcTest::TearDown();
    }
    uint32_t savedMax_ = 0u;
};

// Builds a ready channel at 1 Mbit/s and 30 frames/s. In the tests, cap 1 is TND, 2 STND, 3
// Reed-Solomon and 5 SEC6. Reed-Solomon uses the static tables with the default H.264 profile 66,
// and the dynamic ones with H.265 or profile 100. pSecEncHandle stays null, so a test that sends
// encoder commands must set it.
StmProcSendChn Channel(uint32_t cap, uint32_t proto = STMPROC_PROTO_H264, uint32_t profile = 66u)
{
    StmProcSendChn c;
    std::memset(&c, 0, sizeof c);
    c.stChnPublic.udwChnID = 4u;
    c.stChnPublic.udwChnCdcNo = 7u;
    c.stEncConfig.udwEncNo = 7u;
    c.stEncConfig.udwEncProto = proto;
    c.stEncConfig.stEncCap.udwH264EncProfile = profile;
    c.stEncConfig.udwEncBitRate = 1000000u;
    c.stEncConfig.EncOrigBitRate = 1000000u;
    c.stEncConfig.udwCallBitRate = 1000000u;
    c.stEncConfig.udwEncFrmRate = 30u;
    c.stEncConfig.udwMaxSliceSize = 1200u;
    c.stEncConfig.udwSecCap = cap;
    c.stEncConfig.udwStmType = 0u;
    c.EncRealFrmRate = 30u;
    c.EncFrmRateInit = 30u;
    c.EncRealBitRate = 1000000u;
    c.EncRealMaxSliceSize = 1200u;
    c.SecCtrlEncMng.EncInitFlg = 1u;
    return c;
}

TEST_F(SecLevelTest, LevelTables)
{
    struct Row {
        const char *name;
        uint32_t cap, proto, profile, stg, stmType, rate, run, want;
    };
    // Neighbouring rows sit on both sides of a limit. For RS, rate 901 gives level 3 and 900 gives
    // 2; at lower rates a run of 4 gives 3 while a run of 3 stays at 2. The stream kind then
    // shifts the result: ten in a row on SEC6 is level 7, but 5 on the air-aux stream.
    const Row rows[] = {
        {"SEC6 rate 1300, 5 in a row: the run's level 4", 5u, 2u, 100u, 0u, 1u, 1300u, 5u, 4u},
        {"SEC6 rate 600, 0 in a row", 5u, 2u, 100u, 0u, 1u, 600u, 0u, 2u},
        {"SEC6 rate 6500", 5u, 2u, 100u, 0u, 1u, 6500u, 1u, 6u},
        {"SEC6 10 in a row", 5u, 2u, 100u, 0u, 1u, 700u, 10u, 7u},
        {"SEC6 10 in a row on the air-aux stream", 5u, 2u, 100u, 0u, 2u, 700u, 10u, 5u},
        {"SEC6 STG aux stream at level 2", 5u, 2u, 100u, 1u, 1u, 700u, 0u, 4u},
        {"RS rate above 900", 3u, 2u, 66u, 0u, 1u, 901u, 0u, 3u},
        {"RS rate 900 is not above", 3u, 2u, 66u, 0u, 1u, 900u, 3u, 2u},
        {"RS 4 in a row", 3u, 2u, 66u, 0u, 1u, 500u, 4u, 3u},
        {"RS STG aux stream", 3u, 2u, 66u, 1u, 1u, 500u, 2u, 3u},
        {"small loss", 3u, 2u, 66u, 0u, 1u, 3u, 1u, 1u},
        {"small loss on an STG aux stream", 3u, 2u, 66u, 1u, 1u, 3u, 1u, 2u},
        {"small loss, two in a row", 3u, 2u, 66u, 0u, 1u, 3u, 2u, 2u},
        {"no loss", 3u, 2u, 66u, 0u, 1u, 0u, 0u, 0u},
        {"no loss on STG", 3u, 2u, 66u, 1u, 0u, 0u, 0u, 1u},
    };
    for (const Row &r : rows) {
        StmProcSendChn c = Channel(r.cap, r.proto, r.profile);
        c.stEncConfig.bIsSTG = r.stg;
        c.stEncConfig.udwStmType = r.stmType;
        // The counters start non-zero so that a 0 afterwards can only come from the call. Where
        // the wanted level is 0, the loop below has nothing to check and only the hold count is
        // tested.
        c.SecCtrlEncMng.LostLevelCnt[0] = 9u;
        c.SecCtrlEncMng.LostLevelHoldCnt = 4u;
        EXPECT_EQ(JBXVStmSecGetCurLostLevel(&c, r.rate, r.run), r.want) << r.name;
        for (uint32_t k = 0; k < r.want; ++k) {
            EXPECT_EQ(c.SecCtrlEncMng.LostLevelCnt[k], 0u) << r.name << ": counters below cleared";
        }
        EXPECT_EQ(c.SecCtrlEncMng.LostLevelHoldCnt, 0u) << r.name;
    }
    // No loss under high protection on a channel that deals with sporadic loss: level 1, its
    // counter at the number of reports a fall needs.
    StmProcSendChn hp = Channel(3u, STMPROC_PROTO_H265);
    // High-protection mode is a setting of the whole process, not of hp. It must be off again
    // before the creation cases below, which expect the ordinary levels.
    JbxvStmProcMsg on{};
    on.usSubMsgID = 1u;
    ASSERT_EQ(JBXVStmProcSetSecHpMode(&on), 0u);
    EXPECT_EQ(JBXVStmSecGetCurLostLevel(&hp, 0u, 0u), 1u);
    // Fifteen is the count that results from the close time of 60, the same number that
    // FallOnlyAfterTheCountedReports walks through.
    EXPECT_EQ(hp.SecCtrlEncMng.LostLevelCnt[1], 15u);
    EXPECT_EQ(JBXVStmSecGetInitLostLevel(&hp, 0u, 0u), 1u);
    JbxvStmProcResetEncSettings();

    // At creation 900 counts as high loss, in a report it does not.
    struct Init {
        uint32_t cap, rate, run, want;
    };
    // The run can raise the level even at a tiny rate: with rate 2, runs of 1, 3 and 4 give levels
    // 1, 2 and 3. Each case gets a new channel, so no counter carries over.
    for (const Init &i : {Init{3u, 900u, 0u, 3u}, Init{3u, 899u, 3u, 2u}, Init{3u, 899u, 4u, 3u}, Init{3u, 2u, 1u, 1u},
                          Init{3u, 2u, 3u, 2u}, Init{3u, 2u, 4u, 3u}, Init{3u, 0u, 0u, 0u}, Init{5u, 1300u, 5u, 4u},
                          Init{1u, 900u, 0u, 3u}}) {
        StmProcSendChn c = Channel(i.cap);
        EXPECT_EQ(JBXVStmSecGetInitLostLevel(&c, i.rate, i.run), i.want) << i.cap << "/" << i.rate << "/" << i.run;
    }
    // At creation an STG channel starts at level 1 even at rate 6500, which gives level 6 in a
    // SEC6 report. Only the debug switch set below overrides this: with no loss at all it yields 5
    // for SEC6 and 3 for Reed-Solomon.
    StmProcSendChn stg = Channel(5u);
    stg.stEncConfig.bIsSTG = 1u;
    EXPECT_EQ(JBXVStmSecGetInitLostLevel(&stg, 6500u, 0u), 1u);
    __atomic_store_n(&g_udwDbgFlage[JBXV_STMPROC_SEC_DBG_HIGH_LOST_RATE], 1u, __ATOMIC_RELAXED);
    EXPECT_EQ(JBXVStmSecGetInitLostLevel(&stg, 0u, 0u), 5u);
    StmProcSendChn rs = Channel(3u);
    EXPECT_EQ(JBXVStmSecGetInitLostLevel(&rs, 0u, 0u), 3u);
}

TEST_F(SecLevelTest, FallOnlyAfterTheCountedReports)
{
    RsEncoder enc;
    StmProcSendChn c = Channel(3u);
    c.SecCtrlEncMng.pSecEncHandle = enc.handle();
    // A rise needs no counting: one report above 900 takes the channel straight from level 0 to 3.
    ASSERT_EQ(JBXVStmSecSetLostRate(&c, 1000u, 0u, 1u), 0u);
    ASSERT_EQ(c.SecCtrlEncMng.LostLevel, 3u);
    EXPECT_EQ(c.SecCtrlEncMng.SecOpenFlag, 1u);
    // Rate 500 with a run of 2 asks for level 2, yet 3 is held for 14 reports. The clock stands
    // still in this test, so on this path it is the number of calls that counts, not the time
    // between them.
    for (uint32_t i = 1; i <= 14u; ++i) {
        ASSERT_EQ(JBXVStmSecSetLostRate(&c, 500u, 2u, 1u), 0u);
        ASSERT_EQ(c.SecCtrlEncMng.LostLevel, 3u) << "report " << i;
    }
    ASSERT_EQ(JBXVStmSecSetLostRate(&c, 500u, 2u, 1u), 0u);
    EXPECT_EQ(c.SecCtrlEncMng.LostLevel, 2u) << "the fifteenth report below";
    for (uint32_t v : c.SecCtrlEncMng.LostLevelCnt) {
        EXPECT_EQ(v, 0u) << "counters cleared on a change";
    }
    // Up again at once.
    ASSERT_EQ(JBXVStmSecSetLostRate(&c, 1000u, 0u, 1u), 0u);
    EXPECT_EQ(c.SecCtrlEncMng.LostLevel, 3u);

    // A close time below 4: nothing needed, the level-7 hold moves a SEC6 level 7 down to 4.
    StmProcSendChn j = Channel(5u);
    j.SecCtrlEncMng.LostLevelCnt[2] = 1u;
    uint32_t level = 0u;
    EXPECT_EQ(JBXVStmJudgeChangeLostLevel(&j, &level, 7u, 2u, 0u), 1u);
    EXPECT_EQ(level, 2u) << "the highest level below with a counter";
    // With counters of 1 at level 2 and 3 at level 5, a need of 4 allows the fall and a need of 5
    // refuses it. The fall goes to 5 although the latest level is 2: the worst level seen on the
    // way decides, so protection does not drop too far.
    j.SecCtrlEncMng.LostLevelCnt[5] = 3u;
    EXPECT_EQ(JBXVStmJudgeChangeLostLevel(&j, &level, 7u, 2u, 4u), 1u);
    EXPECT_EQ(level, 5u);
    EXPECT_EQ(JBXVStmJudgeChangeLostLevel(&j, &level, 7u, 2u, 5u), 0u);
}

TEST_F(SecLevelTest, ReportSequenceThroughTheClock)
{
    RsEncoder enc;
    StmProcSendChn c = Channel(3u);
    c.SecCtrlEncMng.pSecEncHandle = enc.handle();
    ASSERT_EQ(JBXVStmSecDealLstRate(&c, 1000u, 2u), 0u);
    EXPECT_EQ(c.stEncConfig.udwLostRate, 1000u);
    EXPECT_EQ(c.SecCtrlEncMng.LostLevel, 3u);
    EXPECT_EQ(c.EncRealBitRate, 500000u) << "HihLst row 5: half the band";
    EXPECT_EQ(c.EncRealMaxSliceSize, 500u);
    // The rate report: 0x2014 to VCTL, 0x601e to the codec.
    const std::vector<Got> ctl = InboxOf(TASKIDX_VCTL).WaitCount(1u);
    ASSERT_EQ(ctl.size(), 1u);
    EXPECT_EQ(ctl[0].msg.usMsgID, VID_SUB_UPDATE_ENC_PARAMS);
    ASSERT_EQ(ctl[0].data.size(), 16u);
    // The report is four 32-bit words, copied out because the byte buffer need not be aligned for
    // them. Word 0 is the encoder number, word 2 the frame rate and word 3 the bit rate.
    uint32_t rec[4];
    std::memcpy(rec, ctl[0].data.data(), sizeof rec);
    EXPECT_EQ(rec[0], 7u);
    EXPECT_EQ(rec[2], 30u);
    // 500000 x 450 / 500 = 450000. Only the reported figure is lowered; EncRealBitRate keeps the
    // 500000 checked above.
    EXPECT_EQ(rec[3], 450000u) << "500-byte packets pay their headers: x 450 / 500";
    const std::vector<Got> cod = InboxOf(TASKIDX_VCODEC).WaitCount(1u);
    ASSERT_EQ(cod.size(), 1u);
    EXPECT_EQ(cod[0].msg.usMsgID, MSG_STMPROC_M3_SET_SEC_ENC_PARAMS);
    ASSERT_EQ(cod[0].data.size(), sizeof(StmProcEncParam));
    StmProcEncParam p;
    std::memcpy(&p, cod[0].data.data(), sizeof p);
    EXPECT_EQ(p.udwEncNo, 7u);
    EXPECT_EQ(p.udwBitRate, 450000u);
    EXPECT_EQ(p.udwSecEncRefNo, 0xFFFFFFFFu);

    // 3 s later: ignored, nothing stored but the report's words.
    g_now += 3000u;
    ASSERT_EQ(JBXVStmSecDealLstRate(&c, 0u, 0u), 0u);
    EXPECT_EQ(c.SecCtrlEncMng.LostRateZero, 0u);
    // Loss-free reports 4 s apart: the sixteenth closes.
    for (uint32_t i = 1; i <= 15u; ++i) {
        g_now += 4000u;
        ASSERT_EQ(JBXVStmSecDealLstRate(&c, 0u, 0u), 0u);
        ASSERT_EQ(c.SecCtrlEncMng.LostLevel, 3u) << "report " << i;
        ASSERT_EQ(c.SecCtrlEncMng.LostRateZero, i);
    }
    EXPECT_EQ(enc.Open(), 1u);
    g_now += 4000u;
    ASSERT_EQ(JBXVStmSecDealLstRate(&c, 0u, 0u), 0u);
    EXPECT_EQ(c.SecCtrlEncMng.LostLevel, 0u);
    EXPECT_EQ(c.SecCtrlEncMng.SecOpenFlag, 0u);
    EXPECT_EQ(c.EncRealBitRate, 1000000u) << "the real rates back";
    EXPECT_EQ(c.EncRealMaxSliceSize, 1200u);
    EXPECT_EQ(c.stRawStmInfo.H263MaxPktLen, 1200u);
    EXPECT_EQ(enc.Open(), 0u) << "the encoder switched off";
    const std::vector<Got> after = InboxOf(TASKIDX_VCTL).WaitCount(2u);
    // The second message already carries the restored rate, so the ignored report and the fifteen
    // that held the level sent nothing in between.
    ASSERT_EQ(after.size(), 2u);
    std::memcpy(rec, after[1].data.data(), sizeof rec);
    EXPECT_EQ(rec[3], 1000000u);

    // Clamp: 2500 at 90000 bit/s is taken as 2000; the FEC switch of the debug shell at 0
    // keeps FEC closed.
    g_now += 4000u;
    // For Reed-Solomon both 2500 and 2000 mean level 3, so only the stored loss rate reveals the
    // clamp here. SecSixLevelsAndTheClamp covers a case where it changes the level.
    c.stEncConfig.udwEncBitRate = 90000u;
    ASSERT_EQ(JBXVStmSecDealLstRate(&c, 2500u, 0u), 0u);
    EXPECT_EQ(c.stEncConfig.udwLostRate, 2000u);
    EXPECT_EQ(c.SecCtrlEncMng.LostLevel, 3u);
    __atomic_store_n(&g_udwDbgFlage[JBXV_STMPROC_SEC_DBG_SWITCH], 0u, __ATOMIC_RELAXED);
    // Raised on purpose so that its return to 0 proves the report reached the switch handling. The
    // loss-free report would otherwise have made LostRateZero 1.
    __atomic_store_n(&g_udwDbgFlage[JBXV_STMPROC_SEC_DBG_OPEN_HP_MODE], 1u, __ATOMIC_RELAXED);
    g_now += 4000u;
    ASSERT_EQ(JBXVStmSecDealLstRate(&c, 0u, 0u), 0u);
    EXPECT_EQ(__atomic_load_n(&g_udwDbgFlage[JBXV_STMPROC_SEC_DBG_OPEN_HP_MODE], __ATOMIC_RELAXED), 0u);
    EXPECT_EQ(c.SecCtrlEncMng.LostRateZero, 0u);

    // Not ready: no encoder and nothing to make one with, or the encoder not initialised.
    StmProcSendChn none = Channel(3u);
    // The function table is process-wide and is put back at the end of the test. The checks in
    // between are EXPECTs, so a failure cannot skip that step.
    JbxvStmProcSetFecCtrlFns(nullptr);
    // FEC is switched on again so that the return of 1 is due to the encoder not being ready, not
    // to the switch.
    __atomic_store_n(&g_udwDbgFlage[JBXV_STMPROC_SEC_DBG_SWITCH], 1u, __ATOMIC_RELAXED);
    EXPECT_EQ(JBXVStmSecDealLstRate(&none, 1000u, 0u), 1u);
    none.SecCtrlEncMng.pSecEncHandle = enc.handle();
    none.SecCtrlEncMng.EncInitFlg = 0u;
    EXPECT_EQ(JBXVStmSecDealLstRate(&none, 1000u, 0u), 1u);
    JbxvStmProcSetFecCtrlFns(JbxvStmSecCtrlFns());
}

TEST_F(SecLevelTest, SecSixLevelsAndTheClamp)
{
    // 3600 at 90000 bit/s is taken as 2000: level 4 instead of 5 (the level-only path, no encoder
    // command: the parameters are computed, the SEC6 encoder takes them at packing time).
    StmProcSendChn c = Channel(5u, STMPROC_PROTO_H264, 100u);
    c.stEncConfig.udwEncBitRate = 90000u;
    c.EncRealBitRate = 90000u;
    // The level function is called directly here, without JBXVStmSecDealLstRate storing the
    // reported rate first, so the test stores it. The clamp must then overwrite this field too.
    c.stEncConfig.udwLostRate = 3600u;
    ASSERT_EQ(JBXVStmSecSetLostRate(&c, 3600u, 0u, 0u), 0u);
    EXPECT_EQ(c.stEncConfig.udwLostRate, 2000u);
    EXPECT_EQ(c.SecCtrlEncMng.LostLevel, 4u);
    EXPECT_EQ(c.SecCtrlEncMng.TotalRednRate, c.SecCtrlEncMng.NewRednRate);
    EXPECT_NE(c.SecCtrlEncMng.TotalRednRate, 0u);
    __atomic_store_n(&g_udwDbgFlage[JBXV_STMPROC_SEC_DBG_HIGH_LOST_RATE], 1u, __ATOMIC_RELAXED);
    ASSERT_EQ(JBXVStmSecSetLostRate(&c, 700u, 10u, 0u), 0u);
    EXPECT_EQ(c.SecCtrlEncMng.LostLevel, 5u) << "the high-loss switch, not the run's 7";
}

TEST_F(SecLevelTest, DynamicCycleSteps)
{
    struct Step {
        float measured, allowed;
        int32_t rate, want;
    };
    // The step follows measured minus allowed: -0.05 gives 0, 0.03 gives 1, 0.08 gives 2, 0.13
    // gives 4 and 2.08 gives 6. The result stays within -10 to 10, so 6 + 6 ends at 10. A measured
    // share of 20 leaves the rate at 3.
    for (const Step &s : {Step{0.87f, 0.92f, 0, 0}, Step{1.0f, 0.92f, 0, 2}, Step{0.6f, 0.92f, 0, -2},
                          Step{0.8f, 0.92f, 0, -1}, Step{0.95f, 0.92f, 0, 1}, Step{1.05f, 0.92f, 0, 4},
                          Step{3.0f, 0.92f, 0, 6}, Step{20.0f, 0.92f, 3, 3}, Step{3.0f, 0.92f, 6, 10},
                          Step{0.0f, 0.92f, -9, -10}}) {
        EXPECT_EQ(JBXVStmProcCalcRsDynRednRate(s.measured, s.allowed, s.rate), s.want) << s.measured;
    }
    struct Allow {
        uint32_t mode, call;
        float want;
    };
    // The limits are inclusive: in mode 0, 768000 still gets 0.98 and 768001 gets 0.96. Mode 1
    // allows 0.92 up to 8000000 and the full rate above it.
    for (const Allow &a : {Allow{1u, 768000u, 0.92f}, Allow{1u, 8000000u, 0.92f}, Allow{2u, 1000u, 1.0f},
                           Allow{0u, 768000u, 0.98f}, Allow{0u, 768001u, 0.96f}, Allow{3u, 2880001u, 0.92f},
                           Allow{1u, 8000001u, 1.0f}}) {
        EXPECT_FLOAT_EQ(JBXVStmProcGetAllowBandRateByCallBitRate(a.mode, a.call), a.want) << a.mode << "/" << a.call;
    }
    struct Cycle {
        uint32_t rate, want;
    };
    // Cycle lengths in seconds, with each limit belonging to the lower band. They shorten from 10
    // to 3 as the rate grows, then jump back to 10 above 8000000, which
    // OnlyDynamicTablesTrimTheRedundancy relies on.
    for (const Cycle &y : {Cycle{192000u, 10u}, Cycle{192001u, 8u}, Cycle{768000u, 6u}, Cycle{1152000u, 5u},
                           Cycle{2048000u, 4u}, Cycle{8000000u, 3u}, Cycle{8000001u, 10u}}) {
        EXPECT_EQ(JBXVStmProcGetRsDynRednRateUpdateCycle(y.rate), y.want) << y.rate;
    }

    // A dynamic RS channel at 1 Mbit/s: a five-second cycle.
    StmProcSendChn c = Channel(3u, STMPROC_PROTO_H265);
    c.SecCtrlEncMng.LostLevel = 3u;
    c.SecCtrlEncMng.SecOpenFlag = 1u;
    // Four seconds into a five-second cycle: the call works out the cycle length but leaves the
    // collected bits alone.
    c.SecCtrlEncMng.CurCntInS = 4u;
    c.SecCtrlEncMng.CycleHisBuff = 4000000;
    ASSERT_EQ(JBXVStmProcUpdateDynamicRednRate(&c), 0u);
    EXPECT_EQ(c.SecCtrlEncMng.CycleInS, 5u);
    EXPECT_EQ(c.SecCtrlEncMng.CycleHisBuff, 4000000) << "not yet a cycle";
    c.SecCtrlEncMng.CurCntInS = 5u;
    // The target is 1000000 bit/s x 5 s = 5000000 bits, so the share is 1.0. It lies 0.04 above
    // the allowed 0.96, which is a single step up.
    c.SecCtrlEncMng.CycleHisBuff = 5000000; // all of the call's rate: 1.0 against 0.96
    ASSERT_EQ(JBXVStmProcUpdateDynamicRednRate(&c), 0u);
    EXPECT_EQ(c.SecCtrlEncMng.CycleTarBuff, 5000000);
    EXPECT_FLOAT_EQ(c.SecCtrlEncMng.fLastBandRate, 1.0f);
    EXPECT_FLOAT_EQ(c.SecCtrlEncMng.fAllowBandRate, 0.96f);
    EXPECT_EQ(c.SecCtrlEncMng.DynRednRate, 1);
    EXPECT_EQ(c.SecCtrlEncMng.CycleHisBuff, 0) << "floored at 0";
    EXPECT_EQ(c.SecCtrlEncMng.CurCntInS, 0u);
    const uint32_t redn = c.SecCtrlEncMng.TotalRednRate;
    EXPECT_EQ(redn, c.SecCtrlEncMng.NewRednRate);
    EXPECT_EQ(InboxOf(TASKIDX_VCTL).WaitCount(1u).size(), 1u) << "reported: the redundancy changed";
    // A lower share: one step down and a new redundancy, reported.
    c.SecCtrlEncMng.CurCntInS = 5u;
    c.SecCtrlEncMng.CycleHisBuff = 4000000; // 0.8 - 0.96: step -1
    ASSERT_EQ(JBXVStmProcUpdateDynamicRednRate(&c), 0u);
    EXPECT_EQ(c.SecCtrlEncMng.DynRednRate, 0);
    EXPECT_NE(c.SecCtrlEncMng.TotalRednRate, redn);
    c.SecCtrlEncMng.CurCntInS = 5u;
    c.SecCtrlEncMng.CycleHisBuff = 4500000; // -0.06: no step, the same redundancy, no report
    ASSERT_EQ(JBXVStmProcUpdateDynamicRednRate(&c), 0u);
    EXPECT_EQ(c.SecCtrlEncMng.DynRednRate, 0);
    EXPECT_EQ(c.SecCtrlEncMng.CycleHisBuff, 0);
    ASSERT_EQ(JBXVSecReportBitandFrmRate(&c, 0u, 0u), 0u);
    EXPECT_EQ(InboxOf(TASKIDX_VCTL).WaitCount(3u).size(), 3u) << "two cycle reports and this one";
    c.stEncConfig.EncOrigBitRate = 0u;
    // Ten seconds is past the five-second cycle, so the failure comes from the zero target,
    // against which no share can be worked out, and not from an unfinished cycle.
    c.SecCtrlEncMng.CurCntInS = 10u;
    EXPECT_EQ(JBXVStmProcUpdateDynamicRednRate(&c), 1u) << "no target";
}

// The once-a-second redundancy cycle trims only open channels with the dynamic Reed-Solomon
// tables. An open STND channel at the share's 8192 kbit/s (whose STND row exists), a static RS
// channel and a closed SEC6 channel reach the end of their cycle: the bits are accounted, and
// nothing is looked up, stepped, changed or reported. An open SEC6 channel at the same rate finds
// its row and reports its redundancy.
TEST_F(SecLevelTest, OnlyDynamicTablesTrimTheRedundancy)
{
    struct Case {
        const char *name;
        uint32_t cap, proto, profile, open;
        bool trims;
    };
    for (const Case &k : {Case{"STND", 2u, STMPROC_PROTO_H264, 66u, 1u, false},
                          Case{"TND", 1u, STMPROC_PROTO_H264, 66u, 1u, false},
                          Case{"static RS", 3u, STMPROC_PROTO_H264, 66u, 1u, false},
                          Case{"closed SEC6", 5u, STMPROC_PROTO_H264, 100u, 0u, false},
                          Case{"SEC6", 5u, STMPROC_PROTO_H264, 100u, 1u, true},
                          Case{"RS on High", 3u, STMPROC_PROTO_H264, 100u, 1u, true}}) {
        SCOPED_TRACE(k.name);
        // Done for each case, because the reports counted at the end must belong to this case
        // alone.
        InboxOf(TASKIDX_VCTL).Clear();
        StmProcSendChn c = Channel(k.cap, k.proto, k.profile);
        c.stEncConfig.udwEncBitRate = c.stEncConfig.EncOrigBitRate = 8192000u;
        c.stEncConfig.udwCallBitRate = 8000000u; // an allowed share of 0.92
        // 5898240 bit/s, a value unlike the configured rate, so a channel that should be left
        // alone can be checked for keeping it. The product stays below the 32-bit limit.
        c.EncRealBitRate = 8192000u * 72u / 100u;
        c.SecCtrlEncMng.SecOpenFlag = k.open;
        c.SecCtrlEncMng.LostLevel = 1u;
        c.SecCtrlEncMng.DynRednRate = 3;
        // 99 is a marker: it must survive where nothing is trimmed and be replaced where the
        // redundancy is looked up again.
        c.SecCtrlEncMng.TotalRednRate = 99u;
        c.SecCtrlEncMng.CurCntInS = 10u; // past the 10-second cycle of a rate above 8 Mbit/s
        c.SecCtrlEncMng.CycleHisBuff = 80000000; // a share of 0.977 of 10 s at 8192 kbit/s: a step up
        ASSERT_EQ(JBXVStmProcUpdateDynamicRednRate(&c), 0u);
        EXPECT_EQ(c.SecCtrlEncMng.CurCntInS, 0u) << "a new cycle";
        EXPECT_LT(c.SecCtrlEncMng.CycleHisBuff, 80000000) << "the allowed bits paid off";
        // Most cases expect no report, and there is no count to wait for then. After the flush,
        // everything sent has arrived, so zero really means none.
        FlushTestTasks();
        size_t reports = 0;
        for (const Got &g : InboxOf(TASKIDX_VCTL).Items()) {
            reports += g.msg.usMsgID == VID_SUB_UPDATE_ENC_PARAMS ? 1u : 0u;
        }
        if (k.trims) {
            EXPECT_GT(c.SecCtrlEncMng.DynRednRate, 3);
            EXPECT_EQ(c.SecCtrlEncMng.TotalRednRate, c.SecCtrlEncMng.NewRednRate);
            EXPECT_NE(c.SecCtrlEncMng.TotalRednRate, 99u);
            EXPECT_EQ(reports, 1u);
        } else {
            EXPECT_EQ(c.SecCtrlEncMng.DynRednRate, 3);
            EXPECT_EQ(c.SecCtrlEncMng.TotalRednRate, 99u);
            EXPECT_EQ(c.EncRealBitRate, 8192000u * 72u / 100u) << "the level's rate kept";
            EXPECT_EQ(reports, 0u);
        }
    }
    InboxOf(TASKIDX_VCTL).Clear();
}

TEST_F(SecLevelTest, AirAuxReportOnlyWhenTheRateChanged)
{
    StmProcSendChn c = Channel(3u);
    c.stEncConfig.udwStmType = 2u;
    c.stEncConfig.FlowCtrlMode = 1u;
    c.EncRealBitRate = 800000u;
    c.EncRealMaxSliceSize = 1200u;
    // EncAirAuxBitrate starts at 0, so the first call counts as a change and sends 720000. The
    // second and third find the same rate and send no 0x2013; the fourth, at 600000, sends 540000.
    // The 0x2014 report goes out on all four calls.
    ASSERT_EQ(JBXVSecReportBitandFrmRate(&c, 1u, 0u), 0u);
    ASSERT_EQ(JBXVSecReportBitandFrmRate(&c, 1u, 0u), 0u);
    ASSERT_EQ(JBXVSecReportBitandFrmRate(&c, 0u, 0u), 0u);
    c.EncRealBitRate = 600000u;
    ASSERT_EQ(JBXVSecReportBitandFrmRate(&c, 1u, 0u), 0u);
    const std::vector<Got> got = InboxOf(TASKIDX_VCTL).WaitCount(6u);
    ASSERT_EQ(got.size(), 6u) << "four 0x2014 and two 0x2013";
    std::vector<uint32_t> air;
    // Both message kinds share this inbox. Picking out 0x2013 in arrival order lets the comparison
    // below check the sequence of rates as well as their values.
    for (const Got &g : got) {
        if (g.msg.usMsgID == 0x2013u) {
            EXPECT_EQ(g.msg.usSubMsgID, 7u);
            EXPECT_EQ(g.msg.ulParam1, 30u);
            air.push_back(g.msg.ulParam2);
        }
    }
    EXPECT_EQ(air, (std::vector<uint32_t>{720000u, 540000u})) << "x 0.9 in flow-control mode 1";
    EXPECT_EQ(c.EncAirAuxBitrate, 540000u);
    EXPECT_TRUE(InboxOf(TASKIDX_VCODEC).Items().empty()) << "the air-aux stream's rate goes to VCTL only";
}

}  // namespace
}  // namespace stmproc_test
