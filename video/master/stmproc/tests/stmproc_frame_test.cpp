// Frame assembly of a receive channel on hand-built packets as the depacketiser hands them on
// (the first fragment of an FU already a single NAL unit): frames observed at a VDECSTM test
// task with their 40-byte header; the end rule by stream type, a second slice appended, an FU
// middle without frame refused, an SPS dropping an unfinished frame, an overflow, no frame
// buffer, and H.265. Every packet and frame buffer back at the end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "jbxv_codec_ctrl.h"
#include "jbxv_stmproc_internal.h"
#include "master_test_support.h"
#include "stmproc_fixture.h"
#include "vyra_test_wait.h"
#include "vyra_test_bytes.h"

namespace stmproc_frame_test {
namespace {

using stmproc_test::InboxOf;
using stmproc_test::TakeBuffer;
using video_master_test::Lines;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kDecNo = 11u;

Bytes Rtp(uint16_t seq, uint32_t ts, bool marker, const Bytes &payload)
{
    Bytes p = {0x80, static_cast<uint8_t>(96u | (marker ? 0x80u : 0u)), static_cast<uint8_t>(seq >> 8),
               static_cast<uint8_t>(seq), static_cast<uint8_t>(ts >> 24), static_cast<uint8_t>(ts >> 16),
               static_cast<uint8_t>(ts >> 8), static_cast<uint8_t>(ts), 0, 0, 0, 5};
    vyra::test::Append(p, payload);
    return p;
}

uint32_t U32(const Bytes &b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}
uint16_t U16(const Bytes &b, size_t at)
{
    uint16_t v = 0;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}

const Bytes kSps = {0x67, 0x42, 0xC0, 0x1E, 0x95, 0xA0};
const Bytes kPps = {0x68, 0xCE, 0x3C, 0x80};
const Bytes kIdrFirst = {0x65, 0x88, 0x84, 0x00, 0x11};  // the first fragment, rebuilt
const Bytes kFuMiddle = {0x7C, 0x05, 0x21, 0x22, 0x23};
const Bytes kFuEnd = {0x7C, 0x45, 0x31, 0x32};
const Bytes kPSlice0 = {0x41, 0x9A, 0x02, 0x03};   // first_mb_in_slice 0
const Bytes kPSlice40 = {0x41, 0x05, 0x20, 0x03};  // first_mb_in_slice 40

uint32_t g_noFrames = 0;
void *NoFrameBuffer(uint32_t *length, uint32_t type)
{
    if (type == JBXV_BUFFER_QIDE) {
        ++g_noFrames;
        return nullptr;
    }
    return JBXVStmProcAdaptGetBuf(length, type);
}

class StmProcFrameTest : public stmproc_test::StmProcTest {
protected:
    void TearDown() override
    {
        // VSPR has handled the I-frame requests the tests made it send.
        stmproc_test::VsprBarrier();
        if (chn_ != nullptr) {
            // A frame still open goes back as a flush drops it.
            Flush();
            chn_->pfnGetBuf = JBXVStmProcAdaptGetBuf;
            ::stmproc_test::ReleaseRecvChn(kDecNo);
            chn_ = nullptr;
        }
        stmproc_test::StmProcTest::TearDown();
    }
    // A frame still open goes back, as a flush drops it.
    void Flush()
    {
        ::stmproc_test::ChnLock lock(&g_stmProcStmSem);
        (void)JBXVStmProcUnpackH264Rtp2RawStm(chn_, nullptr, 0);
    }
    StmProcRecvChn *Open(uint32_t stmType, uint32_t proto = 2u)
    {
        ::stmproc_test::ChnLock lock(&g_stmProcStmSem);
        int32_t idx = -1;
        StmProcRecvChn *c = JBXVStmProcGetOneIdleRecvChnMgnt(&idx);
        EXPECT_NE(c, nullptr);
        c->stChnPublic.udwChnIsOk = 1u;
        c->stChnPublic.udwChnCdcNo = kDecNo;
        auto *cfg = reinterpret_cast<JbxvDecProcCfg *>(c->stDecConfig);
        cfg->udwDecNo = kDecNo;
        cfg->udwDecProto = proto;
        cfg->streamType = stmType;
        c->frameSeq = 0x1234u;
        chn_ = c;
        return c;
    }
    // Hands a packet to the frame assembly as the depacketiser's callback does (on this thread,
    // as VSPR would under its lock).
    uint32_t Put(const Bytes &packet)
    {
        void *b = TakeBuffer(JBXV_BUFFER_QSDE, packet);
        EXPECT_NE(b, nullptr);
        ::stmproc_test::ChnLock lock(&g_stmProcStmSem);
        const auto fn = reinterpret_cast<const JbxvDecProcCfg *>(chn_->stDecConfig)->udwDecProto == 3u
                            ? JBXVStmProcUnpackH265Rtp2RawStm
                            : JBXVStmProcUnpackH264Rtp2RawStm;
        return fn(chn_, static_cast<uint8_t *>(b), static_cast<int32_t>(packet.size()));
    }
    std::vector<Bytes> Frames(size_t n)
    {
        std::vector<Bytes> out;
        for (const auto &g : InboxOf(TASKIDX_VDECSTM).WaitCount(n)) {
            EXPECT_EQ(g.msg.usMsgID, 0x601Du);
            EXPECT_EQ(g.msg.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VSPR));
            EXPECT_EQ(g.bufType, static_cast<uint32_t>(JBXV_BUFFER_QIDE));
            out.push_back(g.data);
        }
        return out;
    }
    StmProcRecvChn *chn_ = nullptr;
};

Bytes AnnexB(std::initializer_list<Bytes> units)
{
    Bytes out;
    for (const Bytes &u : units) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

// An access unit SPS, PPS, IDR (three fragments, the marker on the last): on stream type 2 one
// frame at the marker; on stream type 1 only when the next frame begins.
TEST_F(StmProcFrameTest, EndRuleByStreamType)
{
    for (uint32_t type : {2u, 1u}) {
        SCOPED_TRACE(type);
        InboxOf(TASKIDX_VDECSTM).Clear();
        Open(type);
        EXPECT_EQ(Put(Rtp(1, 9000, false, kSps)), 0u);
        EXPECT_EQ(Put(Rtp(2, 9000, false, kPps)), 0u);
        EXPECT_EQ(Put(Rtp(3, 9000, false, kIdrFirst)), 0u);
        EXPECT_EQ(Put(Rtp(4, 9000, false, kFuMiddle)), 0u);
        EXPECT_EQ(Put(Rtp(5, 9000, true, kFuEnd)), 0u);
        if (type == 1u) {
            stmproc_test::VsprBarrier();
            EXPECT_TRUE(InboxOf(TASKIDX_VDECSTM).Items().empty());
            EXPECT_EQ(Put(Rtp(6, 12000, true, kPSlice0)), 0u);
        }
        const std::vector<Bytes> frames = Frames(1);
        ASSERT_EQ(frames.size(), 1u);
        const Bytes &f = frames[0];
        Bytes want = AnnexB({kSps, kPps, kIdrFirst});
        want.insert(want.end(), kFuMiddle.begin() + 2, kFuMiddle.end());
        want.insert(want.end(), kFuEnd.begin() + 2, kFuEnd.end());
        ASSERT_EQ(f.size(), 40u + want.size());
        EXPECT_EQ(Bytes(f.begin() + 40, f.end()), want);
        EXPECT_EQ(U32(f, 0), kDecNo);
        EXPECT_EQ(U32(f, 20), 1u);  // the first frame sent
        EXPECT_EQ(U16(f, 24), kSps.size());
        EXPECT_EQ(U16(f, 26), kPps.size());
        EXPECT_EQ(U16(f, 28), 0u);
        EXPECT_EQ(U32(f, 36), 0x1234u);
        Flush();
        ::stmproc_test::ReleaseRecvChn(kDecNo);
        chn_ = nullptr;
    }
}

// A second slice of the picture is appended; the next picture's first slice sends the frame.
TEST_F(StmProcFrameTest, SecondSliceAppended)
{
    Open(1u);
    EXPECT_EQ(Put(Rtp(1, 3000, false, kPSlice0)), 0u);
    EXPECT_EQ(Put(Rtp(2, 3000, true, kPSlice40)), 0u);
    EXPECT_EQ(Put(Rtp(3, 6000, true, kPSlice0)), 0u);
    const std::vector<Bytes> frames = Frames(1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(Bytes(frames[0].begin() + 40, frames[0].end()), AnnexB({kPSlice0, kPSlice40}));
    // The channel's frame timestamp is 0 before its first frame was sent: the distance to the
    // packet that closed it is that packet's whole timestamp.
    EXPECT_EQ(U32(frames[0], 8), 0u);
    EXPECT_EQ(U32(frames[0], 16), 6000u);
}

// Refusals: an FU middle with no frame open, an SPS after a frame without its marker, a frame
// past 1536000 bytes, no frame buffer (an I-frame request).
TEST_F(StmProcFrameTest, Refusals)
{
    Open(1u);
    Lines().Clear();
    EXPECT_EQ(Put(Rtp(1, 100, false, kFuMiddle)), 1u);
    EXPECT_TRUE(Lines().Contains("error! a fu-a pkt found in start of frame!"));
    // An SPS while the open frame has not seen its marker: the frame goes.
    EXPECT_EQ(Put(Rtp(2, 200, false, kPSlice0)), 0u);
    ASSERT_NE(chn_->stRawStmInfo.pucFrameBuf, nullptr);
    Lines().Clear();
    EXPECT_EQ(Put(Rtp(3, 300, false, kSps)), 0u);
    EXPECT_TRUE(Lines().Contains("Codec haven't recv I frame yet, current RawStmBuf should be sent!"));
    EXPECT_EQ(chn_->stRawStmInfo.udwCurDataSize, 40u + 4u + kSps.size()) << "only the SPS is open";
    // Fragments until the frame would pass its buffer: frame and packet dropped.
    Lines().Clear();
    Bytes frag = {0x7C, 0x05};
    frag.resize(2000, 0x5A);
    uint16_t seq = 4;
    uint32_t dropped = 0;
    for (int i = 0; i < 800 && dropped == 0u; ++i) {
        dropped = Put(Rtp(seq++, 300, false, frag));
    }
    EXPECT_EQ(dropped, 1u);
    EXPECT_TRUE(Lines().Contains("frm raw stm is too big, exceed 1536000!"));
    EXPECT_EQ(chn_->stRawStmInfo.pucFrameBuf, nullptr);
    // The next frame start opens a new frame.
    EXPECT_EQ(Put(Rtp(seq++, 600, false, kPSlice0)), 0u);
    EXPECT_NE(chn_->stRawStmInfo.pucFrameBuf, nullptr);
    Flush();
    // No frame buffer: the packet back and an I-frame request.
    chn_->pfnGetBuf = NoFrameBuffer;
    g_noFrames = 0;
    Lines().Clear();
    EXPECT_EQ(Put(Rtp(seq++, 900, false, kPSlice0)), 1u);
    EXPECT_EQ(g_noFrames, 1u);
    EXPECT_TRUE(Lines().Contains("stmproc dec[11] REQUEST_I_FRAME"));
    EXPECT_EQ(chn_->bNeedReqIFrame, 1u);
    EXPECT_TRUE(InboxOf(TASKIDX_VDECSTM).Items().empty());
}

// H.265: VPS, SPS, PPS, IDR on stream type 2: one frame at the marker with the VPS length.
TEST_F(StmProcFrameTest, H265AccessUnit)
{
    Open(2u, 3u);
    const Bytes vps = {0x40, 0x01, 0x0C, 0x01, 0xFF};
    const Bytes sps = {0x42, 0x01, 0x01, 0x01};
    const Bytes pps = {0x44, 0x01, 0xC1, 0x72};
    const Bytes idr = {0x26, 0x01, 0xAF, 0x06, 0x07};
    EXPECT_EQ(Put(Rtp(1, 9000, false, vps)), 0u);
    EXPECT_EQ(Put(Rtp(2, 9000, false, sps)), 0u);
    EXPECT_EQ(Put(Rtp(3, 9000, false, pps)), 0u);
    EXPECT_EQ(Put(Rtp(4, 9000, true, idr)), 0u);
    const std::vector<Bytes> frames = Frames(1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(Bytes(frames[0].begin() + 40, frames[0].end()), AnnexB({vps, sps, pps, idr}));
    EXPECT_EQ(U16(frames[0], 28), vps.size());
    EXPECT_EQ(U16(frames[0], 24), sps.size());
    EXPECT_EQ(U16(frames[0], 26), pps.size());
}

// A prefix SEI, alone or fragmented, stays with its access unit: the IDR after it continues the
// frame of the parameter sets (H.265), as an IDR after a fragmented SEI does in H.264.
TEST_F(StmProcFrameTest, SeiBeforeTheIdrStaysInTheFrame)
{
    struct Row {
        uint32_t proto;
        std::vector<Bytes> packets;  // the last with the marker
    };
    const Row rows[] = {
        {3u,
         {{0x40, 0x01, 0x0C, 0x01}, {0x42, 0x01, 0x01, 0x01}, {0x44, 0x01, 0xC1, 0x72},
          {0x4E, 0x01, 0x05, 0x10, 0x11},    // prefix SEI, first fragment rebuilt
          {0x62, 0x01, 0x67, 0x12, 0x13},    // its last fragment
          {0x28, 0x01, 0xAF, 0x06, 0x07}}},  // IDR_N_LP, first_slice_segment_in_pic_flag 1
        {3u,
         {{0x40, 0x01, 0x0C, 0x01}, {0x42, 0x01, 0x01, 0x01}, {0x44, 0x01, 0xC1, 0x72},
          {0x4E, 0x01, 0x85, 0x10},          // a whole prefix SEI
          {0x26, 0x01, 0xAF, 0x06, 0x07}}},  // IDR_W_RADL
        {2u, {kSps, kPps, {0x06, 0x05, 0x10}, {0x7C, 0x46, 0x11, 0x12}, kIdrFirst}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.proto);
        InboxOf(TASKIDX_VDECSTM).Clear();
        Open(2u, r.proto);
        uint16_t seq = 1;
        for (size_t i = 0; i < r.packets.size(); ++i) {
            EXPECT_EQ(Put(Rtp(seq++, 9000, i + 1u == r.packets.size(), r.packets[i])), 0u) << i;
        }
        const std::vector<Bytes> frames = Frames(1);
        stmproc_test::VsprBarrier();
        EXPECT_EQ(InboxOf(TASKIDX_VDECSTM).Items().size(), 1u);
        Flush();
        ::stmproc_test::ReleaseRecvChn(kDecNo);
        chn_ = nullptr;
    }
}

}  // namespace
}  // namespace stmproc_frame_test
