// The FEC objects' packet callbacks on the booted tasks: the send callback's refusals and its
// packet to the VLCM test task with the trailer, the receive callbacks' channel checks and the
// packet on to the channel's real depacketiser, the new-failure count of a decoder object and
// its wrap, the error ring entered once per frame, the H.263 send function's header and the
// FEC branch of the send paths. The fixture checks that every pool buffer came back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "jbxv_stmproc_internal.h"
#include "master_test_support.h"
#include "rfc3984.h"
#include "rfc3984_test_support.h"
#include "jbxv_secctrl_dec.h"
#include "stmproc_fixture.h"
#include "vyra_video_videc.h"

namespace stmproc_test {
namespace {

using rfc3984_test::Bytes;
using video_master_test::Lines;

uint32_t Word(const std::vector<uint8_t> &d, size_t at)
{
    uint32_t w;
    std::memcpy(&w, d.data() + at, sizeof w);
    return w;
}

// A decoder object as the FEC control holds it: its table first, the status it reports.
EcDecStatus g_status{};
int32_t StatusControl(void *, uint32_t cmd, void *rec)
{
    if (cmd == ECDEC_GET_STATUS) {
        *static_cast<EcDecStatus *>(rec) = g_status;
    }
    return 0;
}
const VidEcDecIntfcFxns kDecFxns = {nullptr, nullptr, nullptr, nullptr, StatusControl, nullptr, nullptr, nullptr};
struct FakeDec {
    const VidEcDecIntfcFxns *fxns = &kDecFxns;
} g_dec;
uint32_t g_sec6Failed = 0u;
std::vector<uint32_t> g_fecPackets;

StmProcFecCtrlFns FecFns()
{
    StmProcFecCtrlFns f{};
    f.ecDecHandle = [](StmProcRecvChn *) -> void * { return &g_dec; };
    f.sec6FailedGroups = [](StmProcRecvChn *, uint32_t *n) -> int32_t {
        *n = g_sec6Failed;
        return 0;
    };
    f.encProcess = [](StmProcSendChn *c, uint8_t *p, uint32_t len) -> uint32_t {
        g_fecPackets.push_back(len);
        (void)c->pfnRtnBuf(p, len, JBXV_BUFFER_QSEE);
        return 0u;
    };
    return f;
}
const StmProcFecCtrlFns kFecFns = FecFns();

class StmProcSecCtrlTest : public StmProcTest {
protected:
    void SetUp() override
    {
        StmProcTest::SetUp();
        send_ = JBXVStmProcGetOneSendChnMgntByIdx(2u);
        send_->stEncConfig.udwEncNo = 2u;
        send_->frameSeq = 0x0A0B0C0Du;
        // The depacketiser callbacks address receive channel 12, the table's first record: it is
        // taken as a channel is, so that the release puts the whole record back for the next case.
        {
            stmproc_test::ChnLock lock(&g_stmProcStmSem);
            int32_t idx = -1;
            recv_ = JBXVStmProcGetOneIdleRecvChnMgnt(&idx);
            ASSERT_EQ(idx, 0);
            recv_->stChnPublic.udwChnCdcNo = 3u;
        }
    }
    void TearDown() override
    {
        // The next case finds the FEC control the stream processing starts with.
        JbxvStmProcSetFecCtrlFns(JbxvStmSecCtrlFns());
        JbxvStmProcSetDiscardFns(JbxvStmDecDiscardFns());
        // A frame the receive road still holds goes back as a flush drops it.
        (void)JBXVStmProcUnpackH264Rtp2RawStm(recv_, nullptr, 0);
        (void)JBXVStmProcUnpackH265Rtp2RawStm(recv_, nullptr, 0);
        if (recv_->pRfc3984Handle != nullptr) {
            EXPECT_EQ(Rfc3984FreeHandle(recv_->pRfc3984Handle), 0u);
        }
        std::memset(&send_->stRawStmInfo, 0, sizeof send_->stRawStmInfo);
        send_->stEncConfig = StmProcEncConfig{};
        send_->SecCtrlEncMng = StmProcSecCtrlEncMng{};
        send_->frameSeq = 0u;
        recv_->pRfc3984Handle = nullptr;
        std::memset(recv_->stDecConfig, 0, sizeof recv_->stDecConfig);
        recv_->udwRecoverFailNum = 0u;
        recv_->frameSeq = 0u;
        // The release clears the rest of the record: the unpackers' first-packet flags and
        // sequence numbers, which a later case taking this channel would read as a stream.
        stmproc_test::ReleaseRecvChn(3u);
        StmProcTest::TearDown();
    }
    static uint8_t *Packet(uint32_t type, uint32_t len)
    {
        auto *b = static_cast<uint8_t *>(TakeBuffer(type, std::vector<uint8_t>(len, 0x5Au)));
        EXPECT_NE(b, nullptr);
        return b;
    }
    StmProcSendChn *send_ = nullptr;
    StmProcRecvChn *recv_ = nullptr;
};

TEST_F(StmProcSecCtrlTest, SendCallbackRefusesOrDeliversWithTheTrailer)
{
    uint8_t *b = nullptr;
    uint32_t size = RFC3984_RTP_BUF_SIZE;
    EXPECT_EQ(JBXVSecEncGetFreeRtpBuf(12u, &b, &size), 1);
    EXPECT_TRUE(Lines().Contains("udwChanlNO 12, is out of range[0~11]."));
    EXPECT_EQ(JBXVStmEncSendFullRtpBuf(2u, nullptr, 100u), 1);
    struct Case {
        uint32_t len;
        int32_t rc;
        bool delivered;
    };
    const Case cases[] = {{12u, 0, false}, {1000u, 0, true}, {2032u, 0, true}, {2033u, 1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.len);
        InboxOf(TASKIDX_VLCM).Clear();
        const uint32_t stat14 = JBXVStmProcGetStat(14u);
        ASSERT_EQ(JBXVSecEncGetFreeRtpBuf(2u, &b, &size), 0);
        std::memset(b, 0x33, c.len);
        EXPECT_EQ(JBXVStmEncSendFullRtpBuf(2u, b, c.len), c.rc);
        EXPECT_EQ(JBXVStmProcGetStat(14u) - stat14, c.len <= 12u ? 1u : 0u);
        if (!c.delivered) {
            continue;
        }
        const std::vector<Got> got = InboxOf(TASKIDX_VLCM).WaitCount(1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].msg.usMsgID, 0x6021u);
        EXPECT_EQ(got[0].msg.ulParam2, c.len + 16u);
        EXPECT_EQ(Word(got[0].data, c.len), 2u);
        EXPECT_EQ(Word(got[0].data, c.len + 4u), 0u);
        EXPECT_EQ(Word(got[0].data, c.len + 8u), 0xFFFFFFFFu);
        EXPECT_EQ(Word(got[0].data, c.len + 12u), 0x0A0B0C0Du);
        EXPECT_EQ(got[0].data[11], 0x33u) << "the FEC's packet header is left as it came";
    }
    EXPECT_GE(JbxvStmProcFecSentBits(2u), 8u * (1000u + 2032u));
}

TEST_F(StmProcSecCtrlTest, ReceiveCallbackPassesToTheChannelsDepacketiser)
{
    Rfc3984ChnParam p{};
    p.udwChn = 12u;
    p.udwDecNo = 3u;
    p.udwChnSwitch = 1u;
    p.eChnType = RFC3984_CHN_UNPACK;
    p.eInType = RFC3984_IN_RTP;
    p.udwProtocol = 2u;
    recv_->pRfc3984Handle = Rfc3984CreateHandle(&g_rfc3984IntfcFxns, &p);
    ASSERT_NE(recv_->pRfc3984Handle, nullptr);
    ASSERT_EQ(g_rfc3984IntfcFxns.Rfc3984SetRtpBufFunc(recv_->pRfc3984Handle, RFC3984GetFreeRTPBuf,
                                                      RFC3984RtnFreeRTPBuf, RFC3984SendFullRTPBuf),
              0);
    uint8_t *b = nullptr;
    uint32_t len = RFC3984_RTP_BUF_SIZE;
    ASSERT_EQ(JBXVSecDecGetFreeRtpBuf(12u, &b, &len), 0);
    EXPECT_EQ(JBXVStmDecRtnfreeRtpBuf(12u, b), 0);
    EXPECT_EQ(JBXVSecDecGetFreeRtpBuf(62u, &b, &len), 1);
    EXPECT_EQ(JBXVStmDecRtnfreeRtpBuf(62u, nullptr), 1);

    struct Case {
        uint32_t proto;
        int32_t rc;
        const char *line;
    };
    // H.263 (protocol 1) goes to the H.263 unpacker, which takes the packet as RFC 2190 data.
    const Case cases[] = {{2u, 0, nullptr}, {3u, 0, nullptr}, {1u, 0, nullptr}, {9u, 1, nullptr}};
    uint16_t seq = 100u;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.proto);
        recv_->stDecConfig[kDecCfgProto] = c.proto;
        const Bytes pkt = rfc3984_test::Rtp(seq++, 9000u, true, rfc3984_test::H264Nal(0x65u, 200u), 0x44332211u);
        auto *buf = static_cast<uint8_t *>(TakeBuffer(JBXV_BUFFER_QSDE, pkt));
        EXPECT_EQ(JBXVStmDecSndFullRtpBuf(12u, buf, static_cast<uint32_t>(pkt.size()), 0u), c.rc);
        if (c.rc == 0 && c.proto != 1u) {
            EXPECT_EQ(recv_->frameSeq, 0x44332211u) << "the depacketiser's packet reached the channel";
        }
    }
    EXPECT_TRUE(Lines().Contains("Abnormal Proto"));
    // A packet whose receive channel is gone goes back to the receive pool.
    const Bytes pkt = rfc3984_test::Rtp(1u, 0u, true, rfc3984_test::H264Nal(0x65u, 20u));
    auto *buf = static_cast<uint8_t *>(TakeBuffer(JBXV_BUFFER_QSDE, pkt));
    EXPECT_EQ(JBXVStmDecSndFullRtpBuf(12u + 50u, buf, static_cast<uint32_t>(pkt.size()), 0u), 1);
    EXPECT_TRUE(Lines().Contains("pstRecvChn is NULL, chanl(62, 50)!"));
    EXPECT_EQ(JBXVStmDecSndFullRtpBuf(12u, nullptr, 0u, 0u), 1);
}

TEST_F(StmProcSecCtrlTest, NewFailuresAreTheDeltaOfTheDecodersCount)
{
    EXPECT_EQ(JbxvSecGetSecFailInfo(recv_, 12u), 1u) << "no decoder object";
    const StmProcFecCtrlFns f = kFecFns;
    JbxvStmProcSetFecCtrlFns(&f);
    struct Case {
        uint16_t ecType;
        uint32_t rsErr, stndFail, want;
    };
    const Case cases[] = {{5u, 5u, 0u, 5u}, {5u, 7u, 0u, 2u}, {5u, 7u, 99u, 0u}, {4u, 7u, 10u, 3u},
                          {4u, 0u, 0xFFFFFFFEu, 0xFFFFFFF4u}, {4u, 0u, 1u, 3u}};
    for (const Case &c : cases) {
        g_status = EcDecStatus{};
        g_status.uwEcType = c.ecType;
        g_status.udwRsGroupErr = c.rsErr;
        g_status.udwStndRecFail = c.stndFail;
        EXPECT_EQ(JbxvSecGetSecFailInfo(recv_, 12u), c.want) << c.ecType << " " << c.rsErr << " " << c.stndFail;
    }
    recv_->stDecConfig[kDecCfgSecCap] = 5u;
    recv_->udwRecoverFailNum = 0u;
    g_sec6Failed = 4u;
    EXPECT_EQ(JbxvSecGetSecFailInfo(recv_, 12u), 4u);
    EXPECT_EQ(JbxvSecGetSecFailInfo(recv_, 12u), 0u);
}

TEST_F(StmProcSecCtrlTest, ErrorRingTakesAFrameTimestampOnce)
{
    std::memset(g_ulJbxvEcDecErr[3], 0, sizeof g_ulJbxvEcDecErr[3]);
    const uint32_t tss[] = {3000u, 3000u, 6000u, 9000u, 12000u, 15000u, 18000u};
    for (uint32_t ts : tss) {
        recv_->stRawStmInfo.udwCurFrmTimeStamp = ts;
        JbxvStmProcNoteEcDecErr(recv_, 1u);
        EXPECT_EQ(JBXVSecGetEcDecErrTampArrayState(recv_), 1u) << ts;
    }
    uint32_t count3000 = 0u;
    for (uint32_t v : g_ulJbxvEcDecErr[3]) {
        count3000 += v == 3000u ? 1u : 0u;
    }
    EXPECT_EQ(count3000, 0u) << "six frames later the first is out of the five-entry ring";
    recv_->stRawStmInfo.udwCurFrmTimeStamp = 3000u;
    EXPECT_EQ(JBXVSecGetEcDecErrTampArrayState(recv_), 0u);
    recv_->stRawStmInfo.udwCurFrmTimeStamp = 21000u;
    JbxvStmProcNoteEcDecErr(recv_, 0u);
    EXPECT_EQ(JBXVSecGetEcDecErrTampArrayState(recv_), 0u) << "no new failure, nothing entered";
}

TEST_F(StmProcSecCtrlTest, H263SendBuildsItsHeaderAndTrailer)
{
    send_->stRawStmInfo.CurFrmTimeStamp = 0x01020304u;
    const Bytes payload(500u, 0x77u);
    for (uint32_t i = 0; i < 2u; ++i) {
        InboxOf(TASKIDX_VLCM).Clear();
        JBXVStmH263PackSend(send_, payload.data(), static_cast<uint32_t>(payload.size()), i);
        const std::vector<Got> got = InboxOf(TASKIDX_VLCM).WaitCount(1);
        ASSERT_EQ(got.size(), 1u);
        const std::vector<uint8_t> &d = got[0].data;
        EXPECT_EQ(got[0].msg.ulParam2, 500u + 28u);
        EXPECT_EQ(d[0], 0x80u);
        EXPECT_EQ(d[1], (i != 0u ? 0x80u : 0u) | 34u);
        EXPECT_EQ(rfc3984_test::SeqOf(d), i + 1u) << "the first packet has 1";
        EXPECT_EQ(rfc3984_test::TsOf(d), 0x01020304u);
        EXPECT_EQ(Word(d, 8), 0u);
        EXPECT_EQ(d[12], 0x77u);
        EXPECT_EQ(Word(d, 512), 2u);
        EXPECT_EQ(Word(d, 524), 0x0A0B0C0Du);
    }
    for (uint32_t len : {0u, 2020u}) {
        Lines().Clear();
        JBXVStmH263PackSend(send_, payload.data(), len, 1u);
        EXPECT_TRUE(Lines().Contains("send a rtp packet, but length[" + std::to_string(len) + "] error!"));
    }
    JBXVStmH263PackSend(nullptr, payload.data(), 10u, 1u);
    EXPECT_TRUE(Lines().Contains("pstSendChn is NULL!"));
}

TEST_F(StmProcSecCtrlTest, ChannelWithFecEncodingHandsPacketsToItsEncoder)
{
    const StmProcFecCtrlFns f = kFecFns;
    JbxvStmProcSetFecCtrlFns(&f);
    g_fecPackets.clear();
    int dummy = 0;
    send_->stEncConfig.udwSecCap = 3u;
    send_->SecCtrlEncMng.pSecEncHandle = &dummy;
    InboxOf(TASKIDX_VLCM).Clear();
    EXPECT_EQ(RFC3984SendFullRTPBuf(2u, Packet(JBXV_BUFFER_QSEE, 700u), 700, 0u), 0);
    JBXVStmH263PackSend(send_, Bytes(300u, 1u).data(), 300u, 1u);
    EXPECT_EQ(g_fecPackets, (std::vector<uint32_t>{700u, 312u}));
    // Without an encoder object the packets go the plain way.
    send_->SecCtrlEncMng.pSecEncHandle = nullptr;
    EXPECT_EQ(RFC3984SendFullRTPBuf(2u, Packet(JBXV_BUFFER_QSEE, 700u), 700, 0u), 0);
    EXPECT_EQ(InboxOf(TASKIDX_VLCM).WaitCount(1).size(), 1u);
    EXPECT_EQ(g_fecPackets.size(), 2u);
}

}  // namespace
}  // namespace stmproc_test
