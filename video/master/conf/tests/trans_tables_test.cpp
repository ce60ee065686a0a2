// The transmission tables, the loss bookkeeping, the per-second counts and the switch's
// registration, called as main control and the switch call them.
#include <atomic>
#include <cstring>

#include "master_test_support.h"
#include "send_path_fixture.h"

namespace sendpath_test {
namespace {

using video_master_test::Lines;

// Stopping the send of a port that still loops keeps the port; stopping the loop then frees it.
TEST_F(SendPathTest, ARecordIsInUseWhileItSendsOrLoops)
{
    ASSERT_EQ(JbxvSendLcStm(2u, 97u, 97u), 0u);
    ASSERT_EQ(JbxvLoopLcStm(2u, 9u, 4u, 0u), 0u);
    ASSERT_EQ(JbxvStopSendLcStm(2u), 0u);
    EXPECT_TRUE(Lines().Contains("Stop Send Lc Stm,But still in loop Mode!"));
    EXPECT_EQ(JbxvLcTrans(2u)->ulEncPort, 2u);
    EXPECT_EQ(JbxvLcTrans(2u)->ulDstChnNo, 255u);
    EXPECT_EQ(JBXV_IsLocalLoop(4u), 1u);
    ASSERT_EQ(JbxvStopLoopLcStm(2u), 0u);
    EXPECT_EQ(JbxvLcTrans(2u)->ulEncPort, 12u);
    EXPECT_EQ(JbxvLcTrans(2u)->ulDecPort, 28u);
    EXPECT_EQ(JbxvLcTrans(2u)->loopParam, 9u); // not a reset field
    EXPECT_EQ(JBXV_IsLocalLoop(4u), 0u);

    // Overwriting an active send is allowed and logged with the old parameters.
    ASSERT_EQ(JbxvSendLcStm(2u, 97u, 97u), 0u);
    ASSERT_EQ(JbxvSendLcStm(2u, 98u, 99u), 0u);
    EXPECT_TRUE(Lines().Contains("old param ulEncPort=2, ,ulDstChnNo=97, ulDstStmNo=97"));
    EXPECT_EQ(JbxvLcTrans(2u)->ulDstStmNo, 99u);
}

// A remote record may loop the stream it sends and send the stream it loops, never another.
TEST_F(SendPathTest, ARemoteRecordServesOneSourceStream)
{
    ASSERT_EQ(JbxvSendRmStm(5u, 5u, 3u), 0u);
    EXPECT_EQ(JbxvLoopRmStm(5u, 5u, 100u, 100u), 0u);
    EXPECT_EQ(JbxvLoopRmStm(5u, 6u, 100u, 100u), 1u);
    EXPECT_TRUE(Lines().Contains("error m_astRmTransInfo[5].bSend=true"));
    EXPECT_EQ(JbxvSendRmStm(5u, 6u, 3u), 1u);
    EXPECT_TRUE(Lines().Contains("error m_astRmTransInfo[5].bLoop=true"));
    EXPECT_EQ(JBXV_GetRmTransInfoIdxByStmNo(5u), 5u);
    EXPECT_EQ(JBXV_IsRemoteLoop(100u, 100u), 1u);
    EXPECT_EQ(JBXV_IsRemoteLoop(100u, 101u), 0u);
    ASSERT_EQ(JbxvStopSendRmStm(5u), 0u);
    EXPECT_TRUE(Lines().Contains("Stop Send RM Stm,But still in loop Mode!"));
    EXPECT_EQ(JbxvRmTrans(5u)->ulSrcStmNo, 5u);
    ASSERT_EQ(JbxvStopLoopRmStm(5u), 0u);
    EXPECT_EQ(JbxvRmTrans(5u)->ulSrcStmNo, 255u);
    EXPECT_EQ(JBXV_GetRmTransInfoIdxByStmNo(5u), 28u);
    EXPECT_EQ(JBXV_GetRmTransInfoIdxByStmNo(255u), 28u);
    EXPECT_TRUE(Lines().Contains("ulSrcStmNo(255) out of range!"));
}

struct RangeCase {
    const char *name;
    uint32_t (*call)();
    const char *line;
};

// Every number is checked before a semaphore is taken; each refusal has its line.
TEST_F(SendPathTest, OutOfRangeNumbersAreRefused)
{
    const RangeCase cases[] = {
        {"send port 12", [] { return JbxvSendLcStm(12u, 96u, 96u); }, "error ulEncPort(12) out of range"},
        {"send stream 255", [] { return JbxvSendLcStm(0u, 96u, 255u); }, "err ulDstStmNo(255) out of range"},
        {"send channel 255", [] { return JbxvSendLcStm(0u, 255u, 96u); }, "err ulDstChnNo(255) out of range"},
        {"stop send 12", [] { return JbxvStopSendLcStm(12u); }, "VIDM_StopSendLcStm() error ulEncPort=12"},
        {"loop decoder 28", [] { return JbxvLoopLcStm(0u, 0u, 28u, 0u); }, "error ulDecPort(28) out of range"},
        {"stop loop 12", [] { return JbxvStopLoopLcStm(12u); }, "ulEncPort (12)out of range"},
        {"remote source 255", [] { return JbxvSendRmStm(0u, 255u, 0u); }, "Err ulSrcStmNo(255) out of range"},
        {"remote decoder 28", [] { return JbxvSendRmStm(0u, 1u, 28u); }, "Err ulDecPort(28) out of range"},
        {"remote index 28", [] { return JbxvSendRmStm(28u, 1u, 0u); }, "Error ulRmTransInfoIdx=28"},
        {"stop remote 28", [] { return JbxvStopSendRmStm(28u); }, "error ulRmTransInfoIdx=28"},
        {"remote loop 255", [] { return JbxvLoopRmStm(0u, 1u, 96u, 255u); },
         "ulSrcStmNo(1) or ulDstStmNo(255) out of range"},
        {"stop remote loop 255", [] { return JbxvStopLoopRmStm(255u); }, "ulSrcChnNo (255)out of range"},
        {"stop remote loop 30", [] { return JbxvStopLoopRmStm(30u); }, "error ulRmTransInfoIdx=30"},
        {"air-aux source 255", [] { return JbxvSendAirAuxDecStm(1u, 255u, 0u, 2u); }, "SrcStmNo(255) out of range!"},
        {"air-aux stop other", [] { return JbxvStopAirAuxDecStm(9u); }, "ulSrcChnNo:9 is not in sending Mode!"},
    };
    for (const RangeCase &c : cases) {
        SCOPED_TRACE(c.name);
        Lines().Clear();
        EXPECT_EQ(c.call(), 1u);
        EXPECT_TRUE(Lines().Contains(c.line));
    }
}

// A conference start resets every local record and the remote records that do not send.
TEST_F(SendPathTest, ConferenceStartKeepsRemoteRecordsThatSend)
{
    ASSERT_EQ(JbxvSendRmStm(1u, 1u, 2u), 0u);
    ASSERT_EQ(JbxvLoopRmStm(3u, 3u, 96u, 96u), 0u);
    ASSERT_EQ(JbxvSendLcStm(0u, 96u, 96u), 0u);
    ASSERT_EQ(JbxvInitStmInConf(), 0u);
    EXPECT_EQ(JbxvRmTrans(1u)->bSend, 1u);
    EXPECT_EQ(JbxvRmTrans(3u)->bLoop, 0u);
    EXPECT_EQ(JbxvRmTrans(3u)->ulSrcStmNo, 255u);
    EXPECT_EQ(JbxvLcTrans(0u)->bSend, 0u);
    EXPECT_EQ(JbxvLcTrans(0u)->word6, 6u);
}

struct LossCase {
    const char *name;
    bool send;          // send side (else receive side)
    int prev;           // previous sequence, -1: the first packet
    uint16_t cur;
    uint32_t gap;
};

std::vector<uint8_t> Rtp(uint16_t seq)
{
    return RtpPacket(seq, 12u);
}

TEST_F(SendPathTest, LossFromTheSequenceNumbers)
{
    const LossCase cases[] = {
        {"send in order", true, 10, 11u, 0u},
        {"send wraps in order", true, 65535, 0u, 0u},
        {"send 65535 then 2", true, 65535, 2u, 2u},
        {"send first packet 1", true, -1, 1u, 0u},
        {"send first packet 5 is compared with 0", true, -1, 5u, 4u},
        {"receive first packet", false, -1, 900u, 0u},
        {"receive 65535 then 2", false, 65535, 2u, 2u},
        {"receive in order", false, 41, 42u, 0u},
        {"receive the same again", false, 42, 42u, 65535u},
    };
    for (const LossCase &c : cases) {
        SCOPED_TRACE(c.name);
        JbxvStmResetTransTables();
        if (c.prev >= 0) {
            const std::vector<uint8_t> first = Rtp(static_cast<uint16_t>(c.prev));
            if (c.send) {
                JBXV_CalcSendLostRate(0u, first.data(), 12u);
            } else {
                JBXV_CalcRecvLostRate(0u, first.data(), 12u);
            }
        }
        const std::vector<uint8_t> p = Rtp(c.cur);
        if (c.send) {
            JBXV_CalcSendLostRate(0u, p.data(), 12u);
            EXPECT_EQ(JbxvLcTrans(0u)->lastGap, c.gap);
            EXPECT_EQ(JbxvStmSeamLcPrevSeq(0u), c.cur);
        } else {
            JBXV_CalcRecvLostRate(0u, p.data(), 12u);
            EXPECT_EQ(JbxvRmTrans(0u)->lastGap, c.gap);
            EXPECT_EQ(JbxvStmSeamRmPrevSeq(0u), c.cur);
        }
    }
    // Too short to hold a sequence number: nothing read, nothing changed.
    JbxvStmResetTransTables();
    const std::vector<uint8_t> p = Rtp(9u);
    JBXV_CalcSendLostRate(0u, p.data(), 3u);
    JBXV_CalcRecvLostRate(0u, p.data(), 11u);
    JBXV_CalcSendLostRate(12u, p.data(), 12u);
    EXPECT_EQ(JbxvStmSeamLcPrevSeq(0u), 0u);
    EXPECT_EQ(JbxvRmTrans(0u)->prevSeqValid, 0u);
}

std::atomic<uint32_t> g_now{0u};
uint32_t FakeClock()
{
    return g_now.load();
}

// One count per call inside a second; a full second hands the count on and restarts; a clock
// that goes back restarts the window and keeps the count.
TEST_F(SendPathTest, PerSecondCountsFollowTheClock)
{
    JbxvStmSeamSetClock(FakeClock);
    uint32_t start = 0u;
    uint32_t count = 0u;
    uint32_t last = 77u;
    g_now = 5000u;
    EXPECT_EQ(JBXV_GetStmCountInTime(&start, &count, &last), 5000u); // a window of 5 s: restart
    EXPECT_EQ(start, 5000u);
    EXPECT_EQ(last, 0u);
    for (uint32_t t : {5000u, 5400u, 5999u}) {
        g_now = t;
        (void)JBXV_GetStmCountInTime(&start, &count, &last);
    }
    EXPECT_EQ(count, 3u);
    g_now = 4000u; // backwards
    (void)JBXV_GetStmCountInTime(&start, &count, &last);
    EXPECT_EQ(start, 4000u);
    EXPECT_EQ(count, 3u);
    g_now = 4500u;
    (void)JBXV_GetStmCountInTime(&start, &count, &last);
    EXPECT_EQ(count, 4u);
    g_now = 5000u;
    (void)JBXV_GetStmCountInTime(&start, &count, &last);
    EXPECT_EQ(last, 4u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(start, 5000u);
    (void)JBXV_GetStmCountInTime(nullptr, &count, &last);
    EXPECT_TRUE(Lines().Contains("pulTimeOfPreLCMsg or pulStmCntInTime is nullptr!"));
}

struct RegCase {
    const char *name;
    const char *regName;
    uint32_t chn;
    uint32_t owner;
    bool withFns;
    uint32_t result;
};

void *NoAlloc(int32_t)
{
    return nullptr;
}
int NoReturn(void *, int32_t)
{
    return 0;
}
int NoFree(void *, int32_t)
{
    return 0;
}

// The switch's registration: refused arguments, a full list, the name cut to four characters,
// the lookup by channel; the synchronisation wait; then the fixture's twelve channels again.
TEST_F(SendPathTest, TheSwitchRegistersItsChannels)
{
    JbxvCommAdpSeamClearLists();
    const RegCase cases[] = {
        {"null functions", "SRV0", 96u, 17u, false, 0u},
        {"channel 95", "SRV0", 95u, 17u, true, 0u},
        {"channel 108", "SRV0", 108u, 17u, true, 0u},
        {"owner 1002", "SRV0", 96u, 1002u, true, 0u},
        {"owner 1001", "SRV0LONG", 100u, 1001u, true, 1u},
    };
    for (const RegCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JBXV_RegistVideoToSwitchQueue(c.regName, c.chn, c.owner, c.withFns ? NoAlloc : nullptr,
                                                c.withFns ? NoReturn : nullptr),
                  c.result);
    }
    uint32_t idx = 99u;
    EXPECT_EQ(JbxvGetIndexOfVid2SwhListbyChnNo(100u, &idx), 1u);
    EXPECT_EQ(idx, 0u);
    EXPECT_EQ(JbxvGetIndexOfVid2SwhListbyChnNo(101u, &idx), 0u);
    EXPECT_EQ(idx, 12u);
    EXPECT_EQ(JbxvGetIndexOfVid2SwhListbyChnNo(95u, &idx), 0u);
    EXPECT_TRUE(Lines().Contains("JbxvGetIndexOfVid2SwhListbyChnNo() ERROR! udwOutChnNo =95\r\n"));
    for (uint32_t n = 1; n < 12u; ++n) {
        EXPECT_EQ(JBXV_RegistVideoToSwitchQueue("SRVX", 96u + n, 17u, NoAlloc, NoReturn), 1u);
    }
    EXPECT_EQ(JBXV_RegistVideoToSwitchQueue("SRVX", 96u, 17u, NoAlloc, NoReturn), 0u); // full
    // A packet for an unregistered channel is refused and its buffer goes back.
    JbxvCommAdpSeamClearLists();
    void *b = TakeBuffer(JBXV_BUFFER_QSEE, RtpPacket(1u, 50u));
    EXPECT_EQ(JbxvSendMsgtoSWH(0x2005u, static_cast<uint16_t>(96u * 256u), b, 50u), 1u);
    EXPECT_TRUE(Lines().Contains("JbxvSendMsgtoSWH() ERROR! udwChnNo 96 is not registered!\r\n"));
    EXPECT_EQ(JBXV_IsLocalReadyStmEmpty(96u), 0u);

    uint8_t slot = 0xFFu;
    for (uint32_t n = 0; n < 47u; ++n) {
        ASSERT_EQ(JBXV_RegistSwitchToVideoFreeFunc(NoFree, &slot), 1u);
        EXPECT_EQ(slot, n);
    }
    EXPECT_EQ(JBXV_RegistSwitchToVideoFreeFunc(NoFree, &slot), 0u);
    EXPECT_EQ(JBXV_RegistSwitchToVideoFreeFunc(nullptr, &slot), 0u);

    // Before main control made the adapter ready the switch waits 3001 seconds and gives up.
    static std::atomic<uint32_t> sleeps{0u};
    sleeps = 0u;
    JbxvCommAdpSeamSetSleep([](uint32_t ms) {
        EXPECT_EQ(ms, 1000u);
        ++sleeps;
    });
    JbxvCommAdpSeamSetSynFlag(0u);
    EXPECT_EQ(JBXV_WaitForVIDCTRLTaskSyn(), 0u);
    EXPECT_EQ(sleeps.load(), 3001u);
    JbxvCommAdpSeamSetSynFlag(1u);
    EXPECT_EQ(JBXV_WaitForVIDCTRLTaskSyn(), 1u);
    JbxvCommAdpSeamSetSleep(nullptr);

    JbxvCommAdpSeamClearLists();
    ReRegisterSwitch();
}

// 0x2005 leaves for the switch as 0x8000; any other id unchanged.
TEST_F(SendPathTest, TheSwitchSendTurnsTheLocalRequestIntoItsPacketMessage)
{
    JbxvSwhvSendRecord rec{TASKIDX_VLCM, TASKIDX_SWHV, 0x2005u, 0x6161u, 0u, 0u};
    EXPECT_EQ(JBXV_SendMessageToSwhv(&rec), 0);
    rec.msgId = 0x800cu;
    EXPECT_EQ(JBXV_SendMessageToSwhv(&rec), 0);
    EXPECT_EQ(JbxvSendMsgtoSWH(0x800du, 0x11u, nullptr, 0u), 0u);
    const std::vector<Got> got = SwitchInbox().WaitCount(3u);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].msg.usMsgID, 0x8000u);
    EXPECT_EQ(got[0].msg.usSubMsgID, 0x6161u);
    EXPECT_EQ(got[1].msg.usMsgID, 0x800cu);
    EXPECT_EQ(got[2].msg.usMsgID, 0x800du);
    EXPECT_EQ(got[2].msg.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VLCM));
}

}  // namespace
}  // namespace sendpath_test
