// H.263+ packing of frame records on the booted service: packets of whole groups up to the
// channel's packet length reach VLCM on byte boundaries (a group's partial last byte first in
// the next packet), P set where a start code's zero bytes are left out, an oversize group split;
// our packets of ffmpeg's H.263+ pictures decode in ffmpeg and GStreamer to the source frames.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "jbxv_stmproc_internal.h"
#include "jbxv_stmproc_legacy.h"
#include "master_test_support.h"
#include "pcap_writer.h"
#include "rtp_peer_support.h"
#include "stmproc_fixture.h"
#include "vyra_test_command.h"
#include "vyra_test_temp_dir.h"
#include "vyra_video_enc_frame.h"
#include "vyra_test_bytes.h"

namespace h263plus_pack_test {
namespace {

using stmproc_test::Got;
using stmproc_test::InboxOf;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kEncNo = 8u;

// Builds a frame record: the fixed-size head with the group table, then the frame data. endBits
// are positions from the start of the frame and must rise, or the unsigned difference wraps.
Bytes Record(const Bytes &frame, const std::vector<uint32_t> &endBits, uint32_t ts)
{
    Bytes rec(VYRA_VIDEO_H263_HEAD_LEN, 0u);
    auto *h = reinterpret_cast<VyraVideoH263FrameHead *>(rec.data());
    h->encNo = kEncNo;
    h->timeStamp = ts;
    h->dataLen = static_cast<uint32_t>(frame.size());
    h->segCount = static_cast<uint32_t>(endBits.size());
    h->one0 = 1u;
    h->one1 = 1u;
    uint32_t prev = 0;
    for (size_t i = 0; i < endBits.size(); ++i) {
        h->seg[i].endBits = endBits[i];
        // Counts the group's bits rounded up to bytes. With ends 3203 and 6400 this gives 401 and
        // 400, one more than the 800 bytes of the frame, because the byte shared by both groups is
        // counted in each.
        h->seg[i].bytes = (endBits[i] - prev + 7u) / 8u;
        prev = endBits[i];
    }
    vyra::test::Append(rec, frame);
    return rec;
}

// The last bit of every byte is set, so no run of zeros is longer than seven bits and the filler
// can never look like a start code. Tests put start codes in by hand where they want them.
Bytes Filler(size_t len)
{
    Bytes b(len);
    for (size_t i = 0; i < len; ++i) {
        b[i] = static_cast<uint8_t>(i * 7u) | 0x01u;
    }
    return b;
}

class H263PlusPackTest : public stmproc_test::StmProcTest {
protected:
    void SetUp() override
    {
        StmProcTest::SetUp();
        c_ = stmproc_test::OpenSendChn(kEncNo, STMPROC_PROTO_H263);
        ASSERT_NE(c_, nullptr);
        c_->stEncConfig.udwRTPPacketMode = 1u;
        // Pack counts messages from the start of the inbox, so anything left there would be taken
        // for a packet.
        InboxOf(TASKIDX_VLCM).Clear();
    }
    void TearDown() override
    {
        ::stmproc_test::ReleaseSendChn(kEncNo);
        StmProcTest::TearDown();
    }
    // The packets VLCM received for a record (without trailers).
    std::vector<Bytes> Pack(const Bytes &frame, const std::vector<uint32_t> &ends, uint32_t maxPkt, uint32_t ts = 90u)
    {
        c_->stRawStmInfo.H263MaxPktLen = maxPkt;
        Bytes rec = Record(frame, ends, ts);
        const uint32_t before = c_->stRawStmInfo.SndSeqNum;
        EXPECT_EQ(JBXVStmProcPackH263PlusRawStm(c_, rec.data(), static_cast<int32_t>(rec.size())), 0u);
        // The number of packets sent is taken from the sequence number. The mask keeps it right
        // when the 16-bit number wraps: from 65534 to 1 gives 3.
        const uint32_t n = (c_->stRawStmInfo.SndSeqNum - before) & 0xFFFFu;
        std::vector<Bytes> out;
        for (const Got &g : InboxOf(TASKIDX_VLCM).WaitCount(n)) {
            // ulParam2 includes a 16-byte trailer behind the packet, which is cut off here.
            out.emplace_back(g.data.begin(), g.data.begin() + static_cast<long>(g.msg.ulParam2 - 16u));
        }
        // Clears the inbox so that the next call can again wait for its own count alone.
        InboxOf(TASKIDX_VLCM).Clear();
        return out;
    }
    StmProcSendChn *c_ = nullptr;
};

// The frame rebuilt from the payloads: two zero bytes in front where P is set.
Bytes Rebuild(const std::vector<Bytes> &packets)
{
    Bytes f;
    for (const Bytes &p : packets) {
        if ((p[12] & 0x04u) != 0u) {
            f.insert(f.end(), {0u, 0u});
        }
        f.insert(f.end(), p.begin() + 14, p.end());
    }
    return f;
}

TEST_F(H263PlusPackTest, GroupsArePackedWholeOnByteBoundaries)
{
    struct Row {
        const char *name;
        Bytes frame;
        std::vector<uint32_t> ends;
        uint32_t maxPkt;
        std::vector<size_t> payloads; // payload bytes after the 2-byte header
        std::vector<uint32_t> p;
    };
    // Three groups of 400 bytes with a limit of 1000: two fit, a third would make 1200. The first
    // packet carries 798 bytes and not 800, as the two zero bytes of the start code are left out.
    Bytes psc = Filler(1200);
    psc[0] = 0;
    psc[1] = 0;
    psc[2] = 0x80;
    Bytes gob = Filler(1200);
    // Byte 800 is where the third group begins, and so the start of the second packet. Its zero
    // bytes are dropped in the same way, which leaves 398.
    gob[800] = 0;
    gob[801] = 0;
    gob[802] = 0x82;
    // In the third row the first group ends at bit 3203, three bits into byte 400. The first
    // packet stops after 400 whole bytes and the second begins with byte 400. In the last row the
    // second group has 3200 bytes and is cut into pieces of 1500, 1500 and 200, whatever the limit
    // of 1200 says.
    const Row rows[] = {
        {"three groups of 400 at 1000: 0-1 and 2, P on a picture start", psc, {3200, 6400, 9600}, 1000u, {798, 400},
         {1, 0}},
        {"a group start code in the second packet", gob, {3200, 6400, 9600}, 1000u, {800, 398}, {0, 1}},
        {"a group ending inside a byte: that byte opens the next packet", Filler(800), {3203, 6400}, 500u,
         {400, 400}, {0, 0}},
        {"a group past 1500 bytes goes on in follow-on packets", Filler(3300), {8 * 100, 8 * 3300}, 1200u,
         {100, 1500, 1500, 200}, {0, 0, 0, 0}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const std::vector<Bytes> got = Pack(r.frame, r.ends, r.maxPkt);
        ASSERT_EQ(got.size(), r.payloads.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].size(), 14u + r.payloads[i]) << i;
            // The marker bit is set on the last packet of the picture only; 101 is the payload
            // type.
            EXPECT_EQ(got[i][1], (i + 1u == got.size() ? 0x80u : 0u) | 101u) << i;
            EXPECT_EQ(got[i][12], r.p[i] << 2) << i;
            // Zero here means no extra picture header (PLEN) and no PEBIT, as Rebuild needs.
            EXPECT_EQ(got[i][13], 0u);
        }
        EXPECT_EQ(Rebuild(got), r.frame);
    }
}

TEST_F(H263PlusPackTest, RefusedRecordsAndFec6)
{
    Bytes rec = Record(Filler(100), {800}, 1u);
    // Only the count in the head is changed; the length and the table are still those of one
    // group.
    reinterpret_cast<VyraVideoH263FrameHead *>(rec.data())->segCount = 2049u;
    EXPECT_EQ(JBXVStmProcPackH263PlusRawStm(c_, rec.data(), static_cast<int32_t>(rec.size())), 1u);
    EXPECT_TRUE(video_master_test::Lines().Contains("GroupNumber 2049 error!"));
    EXPECT_EQ(JBXVStmProcPackH263PlusRawStm(c_, nullptr, 0), 1u);
    // A record without groups is not an error: the call returns 0 although 100 data bytes follow
    // the head.
    Bytes none = Record(Filler(100), {}, 1u);
    EXPECT_EQ(JBXVStmProcPackH263PlusRawStm(c_, none.data(), static_cast<int32_t>(none.size())), 0u);
}

TEST_F(H263PlusPackTest, PeersDecodeOurPacketsOfFfmpegPictures)
{
    if (!vyra::test::HaveCommand("ffmpeg") || !vyra::test::HaveCommand("gst-launch-1.0")) {
        GTEST_SKIP() << "ffmpeg or GStreamer missing (scripts/deps.txt)";
    }
    constexpr int kFrames = 12;
    vyra::test::TempDir dir;
    // Groups end where the next start code (16 zeros and a one) begins.
    const std::string src = dir / "src.h263";
    const std::vector<Bytes> pics = stmproc_test::FfmpegH263Pictures(src, kFrames, "-c:v h263p -g 10 -q:v 6");
    ASSERT_EQ(pics.size(), static_cast<size_t>(kFrames));
    std::vector<Bytes> packets;
    for (size_t n = 0; n < pics.size(); ++n) {
        const Bytes &pic = pics[n];
        std::vector<uint32_t> ends;
        // Starts at bit 8, behind the beginning of the picture's own start code, so that no empty
        // first group is made. Every bit position is tried, since a group may begin inside a byte.
        for (size_t bit = 8; bit + 17 <= pic.size() * 8; ++bit) {
            uint32_t v = 0;
            for (size_t k = 0; k < 17; ++k) {
                v = (v << 1) | ((pic[(bit + k) / 8] >> (7 - (bit + k) % 8)) & 1u);
            }
            if (v == 1u) {
                ends.push_back(static_cast<uint32_t>(bit));
                // Together with the loop's own step this moves past all 17 bits of the code just
                // found.
                bit += 16;
            }
        }
        // The last group has no start code after it and ends with the picture.
        ends.push_back(static_cast<uint32_t>(pic.size() * 8));
        // 9000 ticks of the 90 kHz clock set the pictures a tenth of a second apart.
        for (Bytes p : Pack(pic, ends, 1000u, 9000u * static_cast<uint32_t>(n))) {
            // Bytes 8 and 9 are the upper half of the RTP SSRC. They are set alike in all packets.
            p[8] = 0x12;
            p[9] = 0x34;
            packets.push_back(p);
        }
    }
    EXPECT_GT(packets.size(), static_cast<size_t>(kFrames));
    const std::vector<std::string> want = rtp_peer::LastFields(vyra::test::OutputLines(
        "ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i " + src + " -f framemd5 - 2>/dev/null"));
    ASSERT_EQ(want.size(), static_cast<size_t>(kFrames));
    // The last picture is left out on both sides of this comparison; the GStreamer one below
    // covers all of them.
    EXPECT_EQ(rtp_peer::FfmpegOverUdp(dir, packets, "a=rtpmap:101 H263-1998/90000\r\n", 101u, kFrames - 1),
              std::vector<std::string>(want.begin(), want.end() - 1));
    const std::string pcap = rtp_peer::WritePcap(dir, packets, mptest::PcapWriter::kRawIp, "h263p.pcap", 5004u);
    // The expected sums come from GStreamer itself, with the same decoder and sink as for the
    // packets. Only the way the pictures reach the decoder differs, so a mismatch points to the
    // packing.
    const std::vector<std::string> gstWant = rtp_peer::LastFields(vyra::test::OutputLines(
        "timeout 120 gst-launch-1.0 -q filesrc location=" + src + " ! h263parse ! avdec_h263 ! checksumsink hash=0 "
        "2>/dev/null"));
    const std::vector<std::string> gstGot = rtp_peer::LastFields(vyra::test::OutputLines(
        "timeout 120 gst-launch-1.0 -q filesrc location=" + pcap +
        " ! pcapparse ! 'application/x-rtp,media=video,clock-rate=90000,encoding-name=H263-1998,payload=101' ! "
        "rtph263pdepay ! avdec_h263 ! checksumsink hash=0 2>/dev/null"));
    EXPECT_EQ(gstGot, gstWant);
}

}  // namespace
}  // namespace h263plus_pack_test
