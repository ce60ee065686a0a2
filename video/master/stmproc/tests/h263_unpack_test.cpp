// Received H.263 and H.263+ on a receive channel of the booted service: frames at the
// decoder-stream task are the bits the payloads carry, merged at SBIT/EBIT boundaries, padded
// after a loss; ffmpeg's own RTP packets of an H.263 and an H.263+ stream rebuild its stream.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "jbxv_codec_ctrl.h"
#include "jbxv_stmproc_internal.h"
#include "jbxv_stmproc_legacy.h"
#include "master_test_support.h"
#include "rtp_peer_support.h"
#include "stmproc_fixture.h"
#include "vyra_test_command.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_bytes.h"

namespace h263_unpack_test {
namespace {

using stmproc_test::Got;
using stmproc_test::InboxOf;
using stmproc_test::TakeBuffer;
using video_master_test::Lines;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kDecNo = 17u;
const Bytes kPsc = {0x00, 0x00, 0x80, 0x02};

// Builds a packet with a plain 12-byte RTP header: version 2, payload type 34, big-endian sequence
// number and timestamp, and the fixed SSRC bytes 1, 2, 3, 4. The marker bit is left clear, so in
// these packets only the start of the next picture shows that a frame is over.
Bytes Rtp(uint16_t seq, uint32_t ts, const Bytes &header, const Bytes &data)
{
    Bytes p = {0x80, 34, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq), static_cast<uint8_t>(ts >> 24),
               static_cast<uint8_t>(ts >> 16), static_cast<uint8_t>(ts >> 8), static_cast<uint8_t>(ts), 1, 2, 3, 4};
    vyra::test::Append(p, header);
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

// A mode A header with SBIT and EBIT.
Bytes ModeA(uint32_t sbit, uint32_t ebit)
{
    // SBIT sits in bits 3 to 5 of the first byte and EBIT in bits 0 to 2, so both must be 0 to 7;
    // ModeA(5, 0) gives 0x28. The two top bits stay zero, which is what marks mode A. The second
    // byte holds source format 3 (CIF) in its top three bits.
    return {static_cast<uint8_t>((sbit << 3) | ebit), 3u << 5, 0, 0};
}

// Sets up one receive channel by hand as an active H.263 channel, so that packets can be passed
// straight to the unpacker without a socket. Frames are then read from the inbox of the
// decoder-stream task.
class H263UnpackTest : public stmproc_test::StmProcTest {
protected:
    void SetUp() override
    {
        StmProcTest::SetUp();
        int32_t idx = -1;
        c_ = JBXVStmProcGetOneIdleRecvChnMgnt(&idx);
        idx_ = static_cast<uint32_t>(idx);
        ASSERT_NE(c_, nullptr);
        c_->stChnPublic.udwChnID = static_cast<uint32_t>(idx) + JBXV_STMPROC_RECV_CHN_BASE;
        c_->stChnPublic.udwChnIsActive = 1u;
        c_->stChnPublic.udwChnIsOk = 1u;
        c_->stChnPublic.udwChnCdcNo = kDecNo;
        c_->stDecConfig[kDecCfgDecNo] = kDecNo;
        c_->stDecConfig[kDecCfgProto] = STMPROC_PROTO_H263;
        InboxOf(TASKIDX_VDECSTM).Clear();
    }
    void TearDown() override
    {
        // A picture still being collected keeps its frame buffer. It goes back to the pool before
        // the channel is released, and the null check covers tests that have returned it already.
        if (c_->stRawStmInfo.pucFrameBuf != nullptr) {
            (void)JBXVStmProcAdaptRtnBuf(c_->stRawStmInfo.pucFrameBuf, kRtvFrameBufSize, JBXV_BUFFER_QIDE);
            c_->stRawStmInfo.pucFrameBuf = nullptr;
        }
        ::stmproc_test::ReleaseRecvChn(kDecNo);
        StmProcTest::TearDown();
    }
    // Hands over one packet as the receive path would, in a pool buffer of its own, and gives the
    // unpacker's result: 0 for accepted, 1 for refused. The buffer is not returned here after the
    // call.
    uint32_t Feed(const Bytes &packet)
    {
        auto *b = static_cast<uint8_t *>(TakeBuffer(JBXV_BUFFER_QSDE, packet));
        EXPECT_NE(b, nullptr);
        return JBXVStmProcProcessH263Rtp(c_, b, static_cast<uint32_t>(packet.size()));
    }
    // The frames the decoder-stream task has, without their 40-byte headers.
    static std::vector<Bytes> Frames(size_t n)
    {
        // Waiting does not empty the inbox: the result holds the frames since the last Clear, so
        // callers pass a running total and not the number of new frames.
        std::vector<Bytes> out;
        for (const Got &g : InboxOf(TASKIDX_VDECSTM).WaitCount(n)) {
            // ulParam2 is the length of the message with its header, so the frame is the bytes
            // from 40 up to ulParam2, not up to the end of the buffer.
            out.emplace_back(g.data.begin() + 40, g.data.begin() + static_cast<long>(g.msg.ulParam2));
        }
        return out;
    }
    StmProcRecvChn *c_ = nullptr;
    uint32_t idx_ = 0u;
};

TEST_F(H263UnpackTest, PayloadBitsAreMergedPaddedAndFramedAtPictureStarts)
{
    struct Row {
        const char *name;
        uint32_t mode;
        std::vector<Bytes> packets; // the last one starts the next picture
        Bytes frame;
    };
    // In the first row EBIT 3 keeps the bits 11100 of 0xE5, and SBIT 5 keeps the last three bits
    // 111 of 0x07; joined they make 0xE7. In the H.263+ row the header 0x02 0x18 has V set and
    // PLEN 3, so one VRC byte (0xA) and three picture header bytes (0xB, 0xC, 0xD) are dropped and
    // only 0x77 is kept.
    const Row rows[] = {
        {"EBIT 3 then SBIT 5 share a byte",
         0u,
         {Rtp(1, 100, ModeA(0, 3), {0, 0, 0x80, 0xAB, 0xE5}), Rtp(2, 100, ModeA(5, 0), {0x07, 0x55}),
          Rtp(3, 200, ModeA(0, 0), kPsc)},
         {0, 0, 0x80, 0xAB, 0xE7, 0x55}},
        {"unaligned: SBIT 2 after EBIT 0 shifts the data",
         0u,
         {Rtp(1, 100, ModeA(0, 0), {0, 0, 0x80, 0x11}), Rtp(2, 100, ModeA(2, 2), {0xFF, 0x0C}),
          Rtp(3, 200, ModeA(0, 0), kPsc)},
         // 6 bits 111111 then 0000 11 (EBIT 2): 12 bits, 0xFC 0x3 << 4
         {0, 0, 0x80, 0x11, 0xFC, 0x30}},
        {"loss pads to the byte and copies whole bytes",
         0u,
         {Rtp(1, 100, ModeA(0, 5), {0, 0, 0x80, 0x22, 0xE0}), Rtp(3, 100, ModeA(0, 0), {0x99, 0x88}),
          Rtp(4, 200, ModeA(0, 0), kPsc)},
         {0, 0, 0x80, 0x22, 0xE0, 0x99, 0x88}},
        {"a first packet without picture start opens a frame",
         0u,
         {Rtp(1, 100, ModeA(0, 0), {0x44, 0x45}), Rtp(2, 200, ModeA(0, 0), kPsc)},
         {0x44, 0x45}},
        {"mode B and C headers",
         0u,
         {Rtp(1, 100, {0x80, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0x80, 1}), Rtp(2, 100, {0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {2}),
          Rtp(3, 200, ModeA(0, 0), kPsc)},
         {0, 0, 0x80, 1, 2}},
        {"H.263+: P restores the start code's zero bytes; VRC and PLEN are skipped",
         1u,
         {Rtp(1, 100, {0x04, 0x00}, {0x80, 0x02, 0x33}), Rtp(2, 100, {0x02, 0x18}, {0xA, 0xB, 0xC, 0xD, 0x77}),
          Rtp(3, 200, {0x04, 0x00}, {0x80, 0x02})},
         {0, 0, 0x80, 0x02, 0x33, 0x77}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        c_->stDecConfig[kDecCfgRtpPacketMode] = r.mode;
        // Every row starts again at sequence number 1 on the same channel. Without this reset the
        // step back from the previous row's last number would not be taken as a new beginning.
        c_->stRunInfo.udwFirstRtp = 0u;
        InboxOf(TASKIDX_VDECSTM).Clear();
        for (const Bytes &p : r.packets) {
            EXPECT_EQ(Feed(p), 0u);
        }
        const std::vector<Bytes> got = Frames(1u);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], r.frame);
        // The last packet has already opened the next picture, so the current timestamp is that
        // packet's 200 while the frame just received belongs to 100.
        EXPECT_EQ(c_->stRawStmInfo.udwCurFrmTimeStamp, 200u);
        (void)JBXVStmProcAdaptRtnBuf(c_->stRawStmInfo.pucFrameBuf, kRtvFrameBufSize, JBXV_BUFFER_QIDE);
        // The picture opened by the last packet is never finished. Its buffer is given back and
        // the pointer cleared, so that the next row starts without a frame and TearDown does not
        // return the buffer a second time.
        c_->stRawStmInfo.pucFrameBuf = nullptr;
    }
    // Comes from the loss row, where sequence number 2 is left out.
    EXPECT_TRUE(Lines().Contains("lost packet, PreSeq(1), CurSeq(3)."));
}

// The packets that leave a channel's FEC decoder reach the same H.263 unpacker (FEC channel
// number = receive channel + 12).
TEST_F(H263UnpackTest, PacketsLeavingTheFecDecoderAreUnpacked)
{
    c_->stDecConfig[kDecCfgRtpPacketMode] = 0u;
    // These are the packets of the first row in the test above, so the same merged byte 0xE7 must
    // come out on this path.
    const std::vector<Bytes> packets = {Rtp(1, 100, ModeA(0, 3), {0, 0, 0x80, 0xAB, 0xE5}),
                                        Rtp(2, 100, ModeA(5, 0), {0x07, 0x55}), Rtp(3, 200, ModeA(0, 0), kPsc)};
    for (const Bytes &p : packets) {
        auto *b = static_cast<uint8_t *>(TakeBuffer(JBXV_BUFFER_QSDE, p));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(JBXVStmDecSndFullRtpBuf(idx_ + 12u, b, static_cast<uint32_t>(p.size()), 0u), 0);
    }
    const std::vector<Bytes> got = Frames(1u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (Bytes{0, 0, 0x80, 0xAB, 0xE7, 0x55}));
    (void)JBXVStmProcAdaptRtnBuf(c_->stRawStmInfo.pucFrameBuf, kRtvFrameBufSize, JBXV_BUFFER_QIDE);
    c_->stRawStmInfo.pucFrameBuf = nullptr;
}

TEST_F(H263UnpackTest, BadPacketsAreRefusedAndFramesBounded)
{
    Bytes x = Rtp(1, 100, ModeA(0, 0), kPsc);
    // Sets the header extension bit of the RTP header; the packet is otherwise a good one, so the
    // refusal rests on this bit.
    x[0] |= 0x10u;
    EXPECT_EQ(Feed(x), 1u);
    EXPECT_EQ(Feed(Bytes{0x80, 34, 0, 1}), 1u);
    EXPECT_TRUE(Lines().Contains("h263 packet of 4 bytes has no RTP header."));
    // A header that leaves no data: the packet only touches the frame state.
    EXPECT_EQ(Feed(Rtp(2, 100, {0x80, 0, 0}, {})), 0u);
    // The packet is 12 header bytes and 3 more, 15 in all. The set F bit without P asks for the
    // 8-byte mode B header, so 20 are needed. This is logged, yet the call returns 0.
    EXPECT_TRUE(Lines().Contains("h263 MODE A(F=1)/B(P=0)/C data len(15, 20) error."));
    EXPECT_EQ(Feed(Rtp(3, 100, ModeA(0, 0), kPsc)), 0u);
    // The write position counts bits. Two bytes before kRtvFrameBufSize, a payload of two bytes
    // would end exactly at that size, and even this is refused. The packet before it has to open a
    // frame first, and the next one keeps its timestamp so that it is added to that frame.
    c_->stRawStmInfo.udwWrBitOff = 8u * (kRtvFrameBufSize - 2u);
    EXPECT_EQ(Feed(Rtp(4, 100, ModeA(0, 0), {1, 2})), 1u);
    EXPECT_TRUE(Lines().Contains("frame raw stm size[2] is to big!"));
}

// Cuts a stream at its byte-aligned picture start codes. The mask 0xFC checks the one bit and the
// five zero bits after the 16 zeros, so a GOB start code with a non-zero group number does not cut
// a picture in two.
std::vector<Bytes> FramesOf(const Bytes &stream)
{
    std::vector<size_t> at;
    for (size_t i = 0; i + 2 < stream.size(); ++i) {
        if (stream[i] == 0u && stream[i + 1] == 0u && (stream[i + 2] & 0xFCu) == 0x80u) {
            at.push_back(i);
        }
    }
    // The end of the stream serves as the last boundary; without it the last picture would be
    // dropped.
    at.push_back(stream.size());
    std::vector<Bytes> out;
    for (size_t i = 0; i + 1 < at.size(); ++i) {
        out.emplace_back(stream.begin() + static_cast<long>(at[i]), stream.begin() + static_cast<long>(at[i + 1]));
    }
    return out;
}

// ffmpeg's RTP packets of a stream copied from a file: every picture but the last (which ends only
// with the next) equals the file's.
TEST_F(H263UnpackTest, FfmpegPacketsRebuildTheSourcePictures)
{
    if (!vyra::test::HaveCommand("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg missing (scripts/deps.txt)";
    }
    struct Row {
        const char *codec, *format, *rtpFlags;
        uint32_t mode;
    };
    // The rfc2190 flag makes ffmpeg send the mode A, B and C headers that packet mode 0 expects.
    // The H.263+ row goes without it and is read in mode 1.
    const Row rows[] = {{"h263", "h263", " -rtpflags rfc2190", 0u}, {"h263p", "h263", "", 1u}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.codec);
        vyra::test::TempDir dir;
        const std::string src = dir / "src.h263";
        (void)vyra::test::OutputLines("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=352x288:rate=25 "
                                      "-frames:v 10 -c:v " + std::string(r.codec) + " -g 10 -q:v 8 -f " + r.format +
                                      " " + src + " 2>&1");
        std::ifstream f(src, std::ios::binary);
        const Bytes stream((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        const std::vector<Bytes> want = FramesOf(stream);
        ASSERT_EQ(want.size(), 10u);
        const std::vector<Bytes> packets =
            rtp_peer::CaptureFfmpegRtp("-re -f " + std::string(r.format) + " -i " + src + " -c copy" + r.rtpFlags,
                                       "?pkt_size=1000");
        // More packets than pictures means that at least one picture was split, so that joining
        // payloads is really tested.
        ASSERT_GT(packets.size(), want.size());
        c_->stDecConfig[kDecCfgRtpPacketMode] = r.mode;
        c_->stRunInfo.udwFirstRtp = 0u;
        InboxOf(TASKIDX_VDECSTM).Clear();
        // The frame counter runs on from one row to the next, while the inbox was just cleared.
        // The difference to this base is the number of frames to expect in the inbox.
        const uint32_t base = c_->stRunInfo.udwFrameNo;
        for (const Bytes &p : packets) {
            EXPECT_EQ(Feed(p), 0u);
            // Each frame sent is awaited: the decoder-stream task gives its buffer back.
            (void)Frames(c_->stRunInfo.udwFrameNo - base);
        }
        // A lost packet would be padded over and show up below as a wrong picture; this check
        // tells such a loss from an unpacking error.
        EXPECT_EQ(c_->stRunInfo.udwLostPktNum, 0u) << "lost on loopback";
        const std::vector<Bytes> got = Frames(want.size() - 1u);
        ASSERT_EQ(got.size(), want.size() - 1u);
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i], want[i]) << i;
        }
        (void)JBXVStmProcAdaptRtnBuf(c_->stRawStmInfo.pucFrameBuf, kRtvFrameBufSize, JBXV_BUFFER_QIDE);
        c_->stRawStmInfo.pucFrameBuf = nullptr;
    }
}

}  // namespace
}  // namespace h263_unpack_test
