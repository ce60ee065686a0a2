// The payload packer's buffer callbacks on the booted tasks: channel numbers against the two
// tables and their buffer types, a send channel's packet leaving for the real bus's VLCM test
// task as 0x6021 with the frame sequence in bytes 8-11 and the send trailer behind it, the
// refusals that give the buffer back, and a receive channel's packet reaching the reassembly
// entry. The fixture checks after each test that every pool buffer came back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "jbxv_codec_ctrl.h"
#include "jbxv_stmproc_internal.h"
#include "master_test_support.h"
#include "rfc3984.h"
#include "rfc3984_test_support.h"
#include "stmproc_fixture.h"

namespace stmproc_test {
namespace {

using rfc3984_test::Bytes;
using video_master_test::Lines;

class StmProcFuncTest : public StmProcTest {
protected:
    void TearDown() override
    {
        // Entries 1 and 2 are the send channels the tests open with SendChannel. The handle is
        // freed before its pointer is cleared: clearing first would lose the packer, and keeping
        // the pointer would make the next teardown free it again.
        for (uint32_t i : {1u, 2u}) {
            StmProcSendChn *c = JBXVStmProcGetOneSendChnMgntByIdx(i);
            if (c->pRfc3984Handle != nullptr) {
                EXPECT_EQ(Rfc3984FreeHandle(c->pRfc3984Handle), 0u);
            }
            c->pRfc3984Handle = nullptr;
            c->frameSeq = 0u;
            c->stEncConfig.udwEncNo = 0u;
        }
        StmProcRecvChn *r = JBXVStmProcGetOneRecvChnMgntByIdx(0u);
        r->frameSeq = 0u;
        // stDecConfig is indexed in 4-byte words, so the field's byte offset is divided by 4. Zero
        // is neither of the protocols 2 and 3, and the refusal that opens the receive test relies
        // on it.
        r->stDecConfig[offsetof(JbxvDecProcCfg, udwDecProto) / 4u] = 0u;
        // Takes TakeH264 and TakeH265 out again, so that packets of later tests do not land in
        // g_reassembled.
        JbxvStmProcSetUnpackStep(nullptr, nullptr);
        StmProcTest::TearDown();
    }

    // A send channel with an RTP packer on the real callbacks.
    static StmProcSendChn *SendChannel(uint32_t idx, uint32_t encNo, uint32_t frameSeq)
    {
        StmProcSendChn *c = JBXVStmProcGetOneSendChnMgntByIdx(idx);
        Rfc3984ChnParam p{};
        // The packer passes this number to the callbacks, which look the channel up by it. It has
        // to be the index of the entry filled here, or the packets would leave with another
        // channel's encoder number and frame sequence.
        p.udwChn = idx;
        p.udwDecNo = encNo;
        p.udwChnSwitch = 1u;
        p.eChnType = RFC3984_CHN_PACK;
        p.eInType = RFC3984_IN_NALU;
        p.udwProtocol = 2u;
        p.udwPackFrmRate = 30u;
        p.udwMaxPackSize = 1212u;
        p.udwPayload = 106u;
        p.udwRfcMode = JBXV_RFC_MODE_FUA_SINGLE;
        c->pRfc3984Handle = Rfc3984CreateHandle(&g_rfc3984IntfcFxns, &p);
        EXPECT_NE(c->pRfc3984Handle, nullptr);
        EXPECT_EQ(g_rfc3984IntfcFxns.Rfc3984SetRtpBufFunc(c->pRfc3984Handle, RFC3984GetFreeRTPBuf,
                                                          RFC3984RtnFreeRTPBuf, RFC3984SendFullRTPBuf),
                  0);
        c->stEncConfig.udwEncNo = encNo;
        c->frameSeq = frameSeq;
        return c;
    }

    // The caller owns the buffer until it hands it to a callback. len must be at least 1 because
    // the first byte is overwritten with 0x80, which is RTP version 2 with no padding, extension
    // or CSRC.
    static uint8_t *Packet(uint32_t type, uint32_t len)
    {
        auto *b = static_cast<uint8_t *>(TakeBuffer(type, std::vector<uint8_t>(len, 0x5Au)));
        EXPECT_NE(b, nullptr);
        b[0] = 0x80u;
        return b;
    }
};

// Host byte order, copied out with memcpy because the offset need not be aligned. The caller keeps
// at + 4 within the data.
uint32_t Word(const std::vector<uint8_t> &d, size_t at)
{
    uint32_t w;
    std::memcpy(&w, d.data() + at, sizeof w);
    return w;
}

TEST_F(StmProcFuncTest, GetAndReturnByChannelNumber)
{
    // Not null to begin with, so the null check after the refusal proves that the callback wrote
    // the pointer.
    uint8_t *buf = reinterpret_cast<uint8_t *>(1);
    uint32_t size = RFC3984_RTP_BUF_SIZE;
    EXPECT_EQ(RFC3984GetFreeRTPBuf(62u, &buf, &size), 1);
    EXPECT_EQ(buf, nullptr);
    EXPECT_TRUE(Lines().Contains("udwChanlNO 62 error!"));
    // The count is compared with a value read just before, so the test does not depend on how many
    // buffers are already out.
    const uint32_t recvOut = Outstanding(JBXV_BUFFER_QSDE);
    ASSERT_EQ(RFC3984GetFreeRTPBuf(12u, &buf, &size), 0);
    EXPECT_EQ(Outstanding(JBXV_BUFFER_QSDE), recvOut + 1u) << "receive channels take type 2";
    EXPECT_EQ(RFC3984RtnFreeRTPBuf(12u, buf, 0), 0);
    EXPECT_EQ(Outstanding(JBXV_BUFFER_QSDE), recvOut);
    const uint32_t sendOut = Outstanding(JBXV_BUFFER_QSEE);
    ASSERT_EQ(RFC3984GetFreeRTPBuf(11u, &buf, &size), 0);
    EXPECT_EQ(Outstanding(JBXV_BUFFER_QSEE), sendOut + 1u) << "send channels take type 3";
    // The buffer was taken under number 11, but 3 is a send channel as well and gets the same
    // answer: success, with the buffer still out. The test therefore returns it to the pool itself
    // further down.
    EXPECT_EQ(RFC3984RtnFreeRTPBuf(3u, buf, 100), 0);
    EXPECT_EQ(Outstanding(JBXV_BUFFER_QSEE), sendOut + 1u) << "a send channel's return does nothing";
    (void)JBXVStmProcAdaptRtnBuf(buf, RFC3984_RTP_BUF_SIZE, JBXV_BUFFER_QSEE);
    EXPECT_EQ(RFC3984RtnFreeRTPBuf(62u, nullptr, 5), 1);
    EXPECT_EQ(RFC3984SendFullRTPBuf(62u, nullptr, 5, 0u), 1);
}

struct SendCase {
    uint32_t len;
    uint32_t rc;
    bool reachesVlcm;
};

TEST_F(StmProcFuncTest, SendChannelPacketLeavesWithTrailerOrGoesBack)
{
    const uint32_t seq = 0x01020304u;
    (void)SendChannel(2u, 2u, seq);
    // The trailer takes 16 bytes behind the packet, so 2032 + 16 = 2048 is the longest that passes
    // and 2033 is refused.
    const SendCase cases[] = {{1000u, 0u, true}, {2032u, 0u, true}, {2033u, 1u, false}, {0u, 1u, false}};
    for (const SendCase &c : cases) {
        SCOPED_TRACE(c.len);
        InboxOf(TASKIDX_VLCM).Clear();
        // The zero-length case still takes a real buffer, of 64 bytes, so that the refusal has one
        // to give back.
        uint8_t *p = Packet(JBXV_BUFFER_QSEE, c.len == 0u ? 64u : c.len);
        EXPECT_EQ(static_cast<uint32_t>(RFC3984SendFullRTPBuf(2u, p, static_cast<int32_t>(c.len), 0u)), c.rc);
        if (!c.reachesVlcm) {
            // After a refusal p belongs to the pool again and is not touched here.
            continue;
        }
        const std::vector<Got> got = InboxOf(TASKIDX_VLCM).WaitCount(1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].msg.usMsgID, 0x6021u);
        EXPECT_EQ(got[0].msg.ulParam2, c.len + 16u);
        EXPECT_EQ(got[0].bufType, static_cast<uint32_t>(JBXV_BUFFER_QSEE));
        ASSERT_EQ(got[0].data.size(), c.len + 16u);
        EXPECT_EQ(Word(got[0].data, 8), seq) << "the frame sequence in the SSRC slot";
        // The trailer starts directly at the packet's end, without alignment: for 1000 bytes its
        // four words lie at 1000, 1004, 1008 and 1012.
        EXPECT_EQ(Word(got[0].data, c.len), 2u) << "word 0: the encoder number VLCM reads";
        EXPECT_EQ(Word(got[0].data, c.len + 4u), 0u);
        EXPECT_EQ(Word(got[0].data, c.len + 8u), 0xFFFFFFFFu);
        EXPECT_EQ(Word(got[0].data, c.len + 12u), seq);
    }
    EXPECT_TRUE(Lines().Contains("Send udwChanlNO 2 send a rtp packet, but length 0 error!"));
}

TEST_F(StmProcFuncTest, PackedFrameReachesVlcmThroughTheCallbacks)
{
    // Index 1 and encoder number 5 differ on purpose of the check below: the trailer has to carry
    // the 5.
    StmProcSendChn *c = SendChannel(1u, 5u, 9u);
    InboxOf(TASKIDX_VLCM).Clear();
    // The frame's bytes belong to the frame buffer; the packer's return of them does nothing.
    const Bytes nal = rfc3984_test::H264Nal(0x65u, 3000u);
    Bytes frame(nal);
    EXPECT_EQ(g_rfc3984IntfcFxns.Rfc3984Process(c->pRfc3984Handle, frame.data(), static_cast<int32_t>(frame.size()),
                                                90000u, 1u, 0u),
              0);
    const std::vector<Got> got = InboxOf(TASKIDX_VLCM).WaitCount(3);
    ASSERT_EQ(got.size(), 3u);
    // FU-A does not send the NAL header byte as such but splits its bits over the FU indicator and
    // FU header. The rebuilt unit therefore starts with 0x65, and each packet adds its bytes from
    // offset 14, behind 12 bytes of RTP header and those 2.
    Bytes rebuilt{0x65u};
    for (size_t i = 0; i < got.size(); ++i) {
        const std::vector<uint8_t> &d = got[i].data;
        const size_t len = got[i].msg.ulParam2 - 16u;
        EXPECT_EQ(rfc3984_test::SeqOf(d), i);
        EXPECT_EQ(d[1] & 0x7Fu, 106u);
        EXPECT_EQ((d[1] & 0x80u) != 0u, i == 2u);
        EXPECT_EQ(Word(d, 8), 9u);
        EXPECT_EQ(Word(d, len), 5u);
        rebuilt.insert(rebuilt.end(), d.begin() + 14, d.begin() + static_cast<long>(len));
    }
    EXPECT_EQ(rebuilt, nal);
    // Packets 0, 1 and 2 have gone out, so the next sequence number is 3.
    EXPECT_EQ(GetSeqNoFromChn(c), 3u);
}

// The pointers are kept for comparison only. TakeH264 has already returned the buffers behind
// them, so they must not be read through.
std::vector<std::pair<uint8_t *, int32_t>> g_reassembled;
bool g_wasH265 = false;

// Owns the packet it is given, as the real reassembly does, and returns it through the channel's
// own function. A drop hint with a null pointer is recorded and nothing is returned.
uint32_t TakeH264(StmProcRecvChn *c, uint8_t *p, int32_t len)
{
    g_reassembled.emplace_back(p, len);
    g_wasH265 = false;
    if (p != nullptr && len > 0) {
        (void)c->pfnRtnBuf(p, static_cast<uint32_t>(len), JBXV_BUFFER_QSDE);
    }
    return 0u;
}

uint32_t TakeH265(StmProcRecvChn *c, uint8_t *p, int32_t len)
{
    const uint32_t rc = TakeH264(c, p, len);
    // Set after the call, because TakeH264 clears the flag.
    g_wasH265 = true;
    return rc;
}

TEST_F(StmProcFuncTest, ReceiveChannelPacketGoesToTheReassemblyOfItsProtocol)
{
    StmProcRecvChn *r = JBXVStmProcGetOneRecvChnMgntByIdx(0u);
    // The frame assembly takes the packet; on a channel of neither H.264 nor H.265 it goes back
    // to its pool refused.
    EXPECT_EQ(RFC3984SendFullRTPBuf(12u, Packet(JBXV_BUFFER_QSDE, 100u), 100, 77u), 1);
    EXPECT_TRUE(Lines().Contains("Not supported proto 0!"));
    // The frame sequence is stored even though the packet was refused.
    EXPECT_EQ(r->frameSeq, 77u);
    g_reassembled.clear();
    JbxvStmProcSetUnpackStep(TakeH264, TakeH265);
    for (uint32_t proto : {2u, 3u}) {
        r->stDecConfig[offsetof(JbxvDecProcCfg, udwDecProto) / 4u] = proto;
        uint8_t *p = Packet(JBXV_BUFFER_QSDE, 100u);
        EXPECT_EQ(RFC3984SendFullRTPBuf(12u, p, 100, proto), 0);
        ASSERT_FALSE(g_reassembled.empty());
        // The same pointer arrives, so the packet was handed on without a copy.
        EXPECT_EQ(g_reassembled.back().first, p);
        EXPECT_EQ(g_wasH265, proto == 3u);
        EXPECT_EQ(r->frameSeq, proto);
    }
    // The drop hint reaches the reassembly; a zero-length hand-back only with the drop switch.
    EXPECT_EQ(RFC3984SendFullRTPBuf(12u, nullptr, 0, 1u), 0);
    EXPECT_EQ(g_reassembled.back().first, nullptr);
    const size_t calls = g_reassembled.size();
    EXPECT_EQ(RFC3984SendFullRTPBuf(12u, Packet(JBXV_BUFFER_QSDE, 10u), 0, 1u), 0);
    EXPECT_EQ(g_reassembled.size(), calls);
    // The switch is global and outlives the test, so it goes back to 0 straight after the one call
    // that needs it.
    __atomic_store_n(&g_ulJbxvDisOneStream, 1u, __ATOMIC_RELAXED);
    EXPECT_EQ(RFC3984SendFullRTPBuf(12u, Packet(JBXV_BUFFER_QSDE, 10u), 0, 1u), 0);
    __atomic_store_n(&g_ulJbxvDisOneStream, 0u, __ATOMIC_RELAXED);
    EXPECT_EQ(g_reassembled.size(), calls + 1u);
    EXPECT_EQ(g_reassembled.back().second, 0);
    EXPECT_TRUE(Lines().Contains("Recv udwChanlNO 12 send a rtp packet, but length 0 error!"));
}

}  // namespace
}  // namespace stmproc_test
