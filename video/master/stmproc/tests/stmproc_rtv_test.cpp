// RTV on the booted service: the chunking of frames, the header byte and the sequence-header
// form of the packets reaching VLCM; those packets fed back into a receive channel rebuild the
// frames byte for byte at the decoder-stream task; a lost packet drops its frame and asks once
// for an I-frame (seen at VCTL); nothing before a key frame and nothing past the frame buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "jbxv_codec_ctrl.h"
#include "jbxv_stmproc_internal.h"
#include "jbxv_stmproc_legacy.h"
#include "master_test_support.h"
#include "stmproc_fixture.h"
#include "vyra_video_enc_frame.h"
#include "vyra_test_bytes.h"

namespace stmproc_rtv_test {
namespace {

using stmproc_test::Got;
using stmproc_test::InboxOf;
using stmproc_test::TakeBuffer;
using stmproc_test::VsprBarrier;
using video_master_test::Lines;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kEncNo = 5u;
constexpr uint32_t kDecNo = 13u;

// A frame of `len` bytes opened by a start code of `code` (0x0D frame, 0x0F sequence header).
Bytes Frame(size_t len, uint8_t code, uint8_t seed)
{
    Bytes f(len);
    for (size_t i = 0; i < len; ++i) {
        f[i] = static_cast<uint8_t>(seed * 31u + i * 13u) | 0x80u;
    }
    if (len >= 4u) {
        f[0] = 0u;
        f[1] = 0u;
        f[2] = 1u;
        f[3] = code;
    }
    return f;
}

Bytes Record(const Bytes &frame, uint32_t ts)
{
    Bytes rec(VYRA_VIDEO_ENC_FRAME_HEAD_LEN, 0u);
    VyraVideoEncFrameHead h{};
    h.encNo = kEncNo;
    h.timeStamp = ts;
    std::memcpy(rec.data(), &h, sizeof h);
    vyra::test::Append(rec, frame);
    return rec;
}

class RtvTest : public stmproc_test::StmProcTest {
protected:
    void SetUp() override
    {
        StmProcTest::SetUp();
        send_ = stmproc_test::OpenSendChn(kEncNo, STMPROC_PROTO_RTV);
        ASSERT_NE(send_, nullptr);
        send_->stRawStmInfo.SeqNum = 65534u;
        InboxOf(TASKIDX_VLCM).Clear();
        InboxOf(TASKIDX_VDECSTM).Clear();
        InboxOf(TASKIDX_VCTL).Clear();
    }
    void TearDown() override
    {
        if (recv_ != nullptr) {
            VsprBarrier();
            if (recv_->stRawStmInfo.pucFrameBuf != nullptr) {
                (void)JBXVStmProcAdaptRtnBuf(recv_->stRawStmInfo.pucFrameBuf, kRtvFrameBufSize, JBXV_BUFFER_QIDE);
                recv_->stRawStmInfo.pucFrameBuf = nullptr;
            }
            ::stmproc_test::ReleaseRecvChn(kDecNo);
        }
        ::stmproc_test::ReleaseSendChn(kEncNo);
        StmProcTest::TearDown();
    }

    std::vector<Bytes> Pack(const Bytes &frame, uint32_t ts)
    {
        Bytes rec = Record(frame, ts);
        const size_t expect = JbxvStmProcRtvChunkCount(static_cast<uint32_t>(frame.size()));
        EXPECT_EQ(JBXVStmProcPackRTVRawStm(send_, rec.data(), static_cast<int32_t>(rec.size())), 0u);
        std::vector<Bytes> out;
        for (const Got &g : InboxOf(TASKIDX_VLCM).WaitCount(expect)) {
            const size_t len = g.msg.ulParam2 - 16u;
            uint32_t encNo = 0;
            std::memcpy(&encNo, g.data.data() + len, sizeof encNo);
            EXPECT_EQ(encNo, kEncNo);
            out.emplace_back(g.data.begin(), g.data.begin() + static_cast<long>(len));
        }
        EXPECT_EQ(stmproc_test::TakeVlcmRtpCount(), expect);
        return out;
    }

    StmProcRecvChn *OpenRecv()
    {
        StmProcRecvChn *c = stmproc_test::OpenRecvChn(kDecNo, STMPROC_PROTO_RTV);
        recv_ = c;
        return c;
    }

    // A packet in a receive buffer (at most the buffer's 2048 bytes copied; the length as given).
    uint32_t Feed(const Bytes &packet)
    {
        const Bytes fits(packet.begin(), packet.begin() + static_cast<long>(std::min<size_t>(packet.size(), 2048u)));
        auto *b = static_cast<uint8_t *>(TakeBuffer(JBXV_BUFFER_QSDE, fits));
        EXPECT_NE(b, nullptr);
        return JBXVStmProcProcessRTVRtp(recv_, b, static_cast<uint32_t>(packet.size()));
    }

    // The frames the decoder-stream task received, without their 40-byte headers.
    static std::vector<Bytes> Frames(size_t n)
    {
        std::vector<Bytes> out;
        for (const Got &g : InboxOf(TASKIDX_VDECSTM).WaitCount(n)) {
            EXPECT_EQ(g.msg.usMsgID, 0x601Du);
            out.emplace_back(g.data.begin() + 40, g.data.begin() + static_cast<long>(g.msg.ulParam2));
        }
        return out;
    }

    StmProcSendChn *send_ = nullptr;
    StmProcRecvChn *recv_ = nullptr;
};

TEST_F(RtvTest, FramesAreCutIntoChunksWithTheirHeaderBytes)
{
    struct Row {
        uint32_t len;
        std::vector<uint32_t> chunks;
    };
    const Row rows[] = {{1050u, {1050u}},        {1124u, {1024u, 100u}}, {1123u, {1123u}},
                        {2148u, {1024u, 1024u, 100u}}, {100u, {100u}},   {2047u, {1024u, 1023u}}};
    uint32_t seq = send_->stRawStmInfo.SeqNum;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.len);
        EXPECT_EQ(JbxvStmProcRtvChunkCount(r.len), r.chunks.size());
        const Bytes f = Frame(r.len, 0x0D, static_cast<uint8_t>(r.len));
        const std::vector<Bytes> p = Pack(f, 9000u + r.len);
        ASSERT_EQ(p.size(), r.chunks.size());
        size_t at = 0;
        for (size_t i = 0; i < p.size(); ++i) {
            const bool first = i == 0u;
            const bool last = i + 1u == p.size();
            const Bytes &k = p[i];
            ASSERT_EQ(k.size(), 12u + 4u + r.chunks[i]);
            EXPECT_EQ(k[0], 0x80u);
            EXPECT_EQ(k[1], last ? 0xF9u : 0x79u);
            EXPECT_EQ((k[2] << 8) | k[3], static_cast<int>(seq & 0xFFFFu));
            const uint32_t ts = (static_cast<uint32_t>(k[4]) << 24) | (k[5] << 16) | (k[6] << 8) | k[7];
            EXPECT_EQ(ts, 9000u + r.len);
            EXPECT_EQ(Bytes(k.begin() + 8, k.begin() + 12), Bytes(4, 0u)) << "SSRC 0";
            // 0xCC, +0x01 on a first packet (no long-header bit without the two extra bytes), +0x10 last.
            EXPECT_EQ(k[12], 0xCCu | (first ? 0x01u : 0u) | (last ? 0x10u : 0u));
            EXPECT_EQ(Bytes(k.begin() + 13, k.begin() + 16), Bytes(3, 0u));
            EXPECT_EQ(Bytes(k.begin() + 16, k.end()), Bytes(f.begin() + static_cast<long>(at),
                                                            f.begin() + static_cast<long>(at + r.chunks[i])));
            at += r.chunks[i];
            seq = (seq + 1u) & 0xFFFFu;
        }
    }
    EXPECT_EQ(send_->stRawStmInfo.SeqNum, seq) << "the sequence wraps through 65535";
    Bytes empty = Record({}, 1u);
    EXPECT_EQ(JBXVStmProcPackRTVRawStm(send_, empty.data(), static_cast<int32_t>(empty.size())), 0u);
    EXPECT_EQ(JBXVStmProcPackRTVRawStm(send_, nullptr, 700), 1u);
    EXPECT_EQ(JBXVStmProcPackRTVRawStm(nullptr, empty.data(), static_cast<int32_t>(empty.size())), 1u);
    EXPECT_TRUE(Lines().Contains("pstSendChn is NULL!"));
}

TEST_F(RtvTest, SequenceHeaderFirstPacketCarriesTheLongHeaderAndRepeatsBytes17To26)
{
    const Bytes f = Frame(1500u, 0x0F, 3);
    const std::vector<Bytes> p = Pack(f, 77u);
    ASSERT_EQ(p.size(), 2u);
    const Bytes &k = p[0];
    ASSERT_EQ(k.size(), 1024u + 28u);
    EXPECT_EQ(k[12], 0xCFu);
    EXPECT_EQ(Bytes(k.begin() + 13, k.begin() + 18), (Bytes{0, 0, 0, 0x1C, 0x27}));
    Bytes expect(f.begin(), f.begin() + 27);
    expect.insert(expect.end(), f.begin() + 17, f.begin() + 1024);
    EXPECT_EQ(Bytes(k.begin() + 18, k.end()), expect);
    EXPECT_EQ(p[1][12], 0xDCu);
    EXPECT_EQ(p[1].size(), 12u + 4u + 476u);
}

// Our packets through a receive channel: each frame reaches the decoder-stream task when the
// next frame's first packet arrives, equal to what was packed.
TEST_F(RtvTest, PackedFramesRebuildByteForByteInALoopback)
{
    OpenRecv();
    const std::vector<Bytes> frames = {Frame(3000u, 0x0D, 1), Frame(1124u, 0x0D, 2), Frame(77u, 0x0D, 3),
                                       Frame(5000u, 0x0D, 4), Frame(10u, 0x0D, 5)};
    for (size_t i = 0; i < frames.size(); ++i) {
        for (const Bytes &k : Pack(frames[i], 3000u * static_cast<uint32_t>(i + 1u))) {
            EXPECT_EQ(Feed(k), 0u);
        }
        // The frame before is sent; its buffer is back once the decoder-stream task has it.
        (void)Frames(i);
    }
    const std::vector<Bytes> got = Frames(frames.size() - 1u);
    ASSERT_EQ(got.size(), frames.size() - 1u);
    for (size_t i = 0; i + 1u < frames.size(); ++i) {
        EXPECT_EQ(got[i], frames[i]) << i;
    }
    EXPECT_EQ(recv_->stRawStmInfo.udwCurDataSize, 40u + 10u) << "the last frame stays open";
    EXPECT_EQ(recv_->stRunInfo.udwLostPktNum, 0u);
}

Bytes Rtv(uint16_t seq, uint32_t ts, uint8_t header, const Bytes &data, bool x = false)
{
    Bytes p = {static_cast<uint8_t>(x ? 0x90 : 0x80), 0x79, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq),
               static_cast<uint8_t>(ts >> 24), static_cast<uint8_t>(ts >> 16), static_cast<uint8_t>(ts >> 8),
               static_cast<uint8_t>(ts), 0, 0, 0, 0, header, 0, 0, 0};
    if ((header & 0x02u) != 0u) {
        p.insert(p.end(), {0x1C, 0x27});
    }
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

TEST_F(RtvTest, KeyFrameGateStartCodeAndLossGiveOneRequestAndANewFrame)
{
    OpenRecv();
    const Bytes d1 = {0xA1, 0xA2, 0xA3};
    // Before a key-frame packet nothing is taken, an X packet never.
    EXPECT_EQ(Feed(Rtv(10, 100, 0xC9, d1)), 1u);
    EXPECT_TRUE(Lines().Contains("waiting for I frame"));
    EXPECT_EQ(Feed(Rtv(11, 100, 0xCD, d1, true)), 1u);
    EXPECT_TRUE(Lines().Contains("RTP Header use X, discard this packet."));
    // A key frame (with the long header) opens the stream; the sequence wraps without a loss.
    EXPECT_EQ(Feed(Rtv(65535, 200, 0xCF, {0, 0, 1, 0x0F, 0x55})), 0u);
    EXPECT_EQ(Feed(Rtv(0, 200, 0xDC, d1)), 0u);
    // A non-key frame start gets its start code unless it has one.
    // (Each frame sent is awaited at the decoder-stream task, which gives its buffer back.)
    EXPECT_EQ(Feed(Rtv(1, 300, 0xC9, d1)), 0u);
    (void)Frames(1u);
    EXPECT_EQ(Feed(Rtv(2, 400, 0xC9, {0, 0, 1, 0x0D, 0x66})), 0u);
    (void)Frames(2u);
    // Packet 4 of the frame at 500 lost: the frame is dropped, one request, 5 opens no frame
    // of its own but 6 (a new timestamp) does.
    EXPECT_EQ(Feed(Rtv(3, 500, 0xC9, d1)), 0u);
    (void)Frames(3u);
    EXPECT_EQ(Feed(Rtv(5, 500, 0xC8, d1)), 1u);
    EXPECT_TRUE(Lines().Contains("lost packet, PreSeq(3), CurSeq(5)."));
    EXPECT_EQ(recv_->stRawStmInfo.pucFrameBuf, nullptr);
    EXPECT_EQ(Feed(Rtv(6, 600, 0xC9, d1)), 0u);
    EXPECT_EQ(Feed(Rtv(7, 700, 0xC9, d1)), 0u);
    const std::vector<Bytes> got = Frames(4u);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], (Bytes{0, 0, 1, 0x0F, 0x55, 0xA1, 0xA2, 0xA3}));
    EXPECT_EQ(got[1], (Bytes{0, 0, 1, 0x0D, 0xA1, 0xA2, 0xA3}));
    EXPECT_EQ(got[2], (Bytes{0, 0, 1, 0x0D, 0x66}));
    EXPECT_EQ(got[3], (Bytes{0, 0, 1, 0x0D, 0xA1, 0xA2, 0xA3})) << "the frame at 600";
    EXPECT_EQ(recv_->stRunInfo.udwLostPktNum, 1u);
    VsprBarrier();
    stmproc_test::FlushTestTasks();
    size_t requests = 0;
    for (const Got &g : InboxOf(TASKIDX_VCTL).Items()) {
        requests += g.msg.usMsgID == VID_SUB_DEC_REQ_IFRAME && g.msg.ulParam1 == kDecNo ? 1u : 0u;
    }
    EXPECT_EQ(requests, 1u);
}

TEST_F(RtvTest, AppendPastTheFrameBufferAndOverlongPacketsAreRefused)
{
    OpenRecv();
    EXPECT_EQ(Feed(Rtv(1, 100, 0xCD, Bytes(500, 0x11))), 0u);
    // The frame stands just short of the buffer's end: the next chunk would pass it.
    recv_->stRawStmInfo.udwCurDataSize = kRtvFrameBufSize - 100u;
    EXPECT_EQ(Feed(Rtv(2, 100, 0xCC, Bytes(101, 0x22))), 1u);
    EXPECT_TRUE(Lines().Contains("RTV frame of 1536001 bytes exceeds 1536000!"));
    EXPECT_EQ(recv_->stRawStmInfo.pucFrameBuf, nullptr);
    EXPECT_EQ(Feed(Bytes(2049, 0x80)), 1u);
    EXPECT_TRUE(Lines().Contains("RtpLth(2049) > Max(2048)."));
    EXPECT_EQ(Feed(Bytes(12, 0x80)), 1u);
    // The stream goes on with the next frame.
    EXPECT_EQ(Feed(Rtv(3, 200, 0xCD, {0, 0, 1, 0x0D, 1})), 0u);
    EXPECT_EQ(Feed(Rtv(4, 300, 0xCD, {0, 0, 1, 0x0D, 2})), 0u);
    const std::vector<Bytes> got = Frames(1u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (Bytes{0, 0, 1, 0x0D, 1}));
}

}  // namespace
}  // namespace stmproc_rtv_test

namespace stmproc_rtv_test {
namespace {

// The send task dispatches frames of both forms to their packers: RTV and UC264 packets reach
// VLCM with their payload types.
TEST_F(RtvTest, SendTaskPacksRtvAndUc264Frames)
{
    struct Row {
        uint32_t proto;
        Bytes frame;
        uint8_t pt;
    };
    const Row rows[] = {{STMPROC_PROTO_RTV, Frame(1000u, 0x0D, 8), 121u},
                        {STMPROC_PROTO_UC264, {0, 0, 0, 1, 0x41, 7, 7, 7}, 122u}};
    static_assert(1000u < kRtvLastChunkBelow, "one RTV packet");
    for (const Row &r : rows) {
        SCOPED_TRACE(r.proto);
        send_->stEncConfig.udwEncProto = r.proto;
        InboxOf(TASKIDX_VLCM).Clear();
        const Bytes rec = Record(r.frame, 5u);
        void *frame = TakeBuffer(JBXV_BUFFER_QIEE, rec);
        ASSERT_NE(frame, nullptr);
        stmproc_test::Send(TASKIDX_VCODEC, TASKIDX_VSPS, 0x6020u, 0u, reinterpret_cast<uintptr_t>(frame),
                           static_cast<uint32_t>(rec.size()), JBXV_BUFFER_QIEE);
        const std::vector<Got> got = InboxOf(TASKIDX_VLCM).WaitCount(1u);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().msg.usMsgID, 0x6021u);
        EXPECT_EQ(got.back().data[1], 0x80u | r.pt) << "one packet, the marker set";
        stmproc_test::VspsBarrier();
    }
}

}  // namespace
}  // namespace stmproc_rtv_test
