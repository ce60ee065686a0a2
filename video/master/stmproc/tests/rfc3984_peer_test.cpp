// The payload packer against implementations outside this code, on real encoder output
// (libx264 and libx265 through ffmpeg): our packets decode in ffmpeg (over loopback UDP from an
// SDP) and in GStreamer (rtph264depay / rtph265depay from a capture) to the frames of the
// source stream decoded directly, and tshark reads them without a malformed packet; the
// depacketiser takes GStreamer's and ffmpeg's packets back to the source's NAL units.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "jbxv_codec_ctrl.h"
#include "jbxv_stmproc_internal.h"
#include "master_test_support.h"
#include "pcap_writer.h"
#include "rfc3984_internal.h"
#include "rfc3984_test_support.h"
#include "rtp_peer_support.h"
#include "jbxv_stmproc_internal.h"
#include "stmproc_fixture.h"
#include "vyra_video_enc_frame.h"
#include "vyra_test_command.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace rfc3984_test {
namespace {

using stmproc_test::InboxOf;
using stmproc_test::StmProcTest;
using rtp_peer::LastFields;
using vyra::test::OutputLines;

constexpr int kFrames = 30;
constexpr uint16_t kPcapPort = 5004;

bool HavePeers()
{
    return vyra::test::HaveCommand("ffmpeg") && vyra::test::HaveCommand("gst-launch-1.0") &&
           vyra::test::HaveCommand("tshark");
}

// The source: ffmpeg's test picture through libx264 or libx265, I-frames large enough that
// slices are fragmented.
std::string MakeSource(const vyra::test::TempDir &dir, bool h265)
{
    const std::string out = dir / (h265 ? "src.h265" : "src.h264");
    const std::string codec = h265 ? "-c:v libx265 -x265-params log-level=error:bframes=0 -f hevc "
                                   : "-c:v libx264 -bf 0 -preset ultrafast -f h264 ";
    const std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=640x360:rate=30 -frames:v " +
                            std::to_string(kFrames) + " -g 30 " + codec + out + " 2>&1";
    const std::vector<std::string> said = OutputLines(cmd);
    // A stream that never came (a full disk, a missing encoder) names ffmpeg's reason.
    std::ifstream made(out, std::ios::binary | std::ios::ate);
    EXPECT_GT(made ? static_cast<long long>(made.tellg()) : -1ll, 0ll) << "ffmpeg wrote no source stream: " << [&] {
        std::string all;
        for (const std::string &l : said) {
            all += l;
        }
        return all;
    }();
    return out;
}

// Our packets of the stream: every NAL unit by itself, one timestamp per frame, the marker on
// the frame's slice.
std::vector<Bytes> PackStream(const std::vector<Bytes> &nals, bool h265, uint32_t mode, uint32_t cc)
{
    Recorder rec(5u);
    ChannelSpec spec;
    spec.chn = 5u;
    spec.mode = mode;
    spec.cc = cc;
    spec.maxPack = 1212u;
    spec.print = false;
    Channel ch(spec, rec);
    uint32_t frame = 0u;
    for (const Bytes &n : nals) {
        const bool vcl = IsVcl(n, h265);
        EXPECT_EQ(ch.Pack(n, frame * 3000u, vcl ? 1u : 0u), 0);
        frame += vcl ? 1u : 0u;
    }
    ch.Close();
    EXPECT_EQ(rec.Outstanding(), 0u);
    EXPECT_EQ(rec.doubleReleases, 0u);
    return rec.Packets();
}

// The depacketiser over a packet stream: what it delivered.
std::vector<Bytes> Depacketise(const std::vector<Bytes> &packets, bool h265)
{
    Recorder rec(30u);
    ChannelSpec spec;
    spec.chn = 30u;
    spec.chnType = RFC3984_CHN_UNPACK;
    spec.inType = RFC3984_IN_RTP;
    spec.protocol = h265 ? 3u : 2u;
    spec.print = false;
    Channel ch(spec, rec);
    for (const Bytes &p : packets) {
        const int32_t rc = ch.Unpack(p);
        const size_t at = HeadOf(p);
        const bool sei = h265 && ((p[at] >> 1) & 0x3Fu) == 39u;
        EXPECT_EQ(rc, sei ? static_cast<int32_t>(RFC3984_ERR_UNSUPPORTED) : 0) << SeqOf(p);
    }
    const Rfc3984ChnStatus s = ch.Status();
    EXPECT_EQ(s.udwLostPktNum, 0u);
    EXPECT_EQ(s.udwFuBrokenNum, 0u);
    ch.Close();
    EXPECT_EQ(rec.Outstanding(), 0u);
    return rec.Packets();
}

// The source's units less the prefix SEI units the packets carried alone (the depacketiser
// drops those; inside an aggregation packet or fragmented they go on).
std::vector<Bytes> Expected(std::vector<Bytes> nals, const std::vector<Bytes> &packets, bool h265)
{
    if (!h265) {
        return nals;
    }
    for (const Bytes &p : packets) {
        const size_t at = HeadOf(p);
        if (((p[at] >> 1) & 0x3Fu) != 39u) {
            continue;
        }
        const Bytes unit(p.begin() + static_cast<long>(at), p.end());
        auto it = std::find(nals.begin(), nals.end(), unit);
        if (it != nals.end()) {
            nals.erase(it);
        }
    }
    return nals;
}

void ExpectSameUnits(const std::vector<Bytes> &got, const std::vector<Bytes> &want)
{
    EXPECT_EQ(got.size(), want.size());
    for (size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
        if (got[i] != want[i]) {
            ADD_FAILURE() << "unit " << i << " differs: " << got[i].size() << " bytes, type byte " << int(got[i][0])
                          << " against " << want[i].size() << " bytes, type byte " << int(want[i][0]);
            return;
        }
    }
}

// ffmpeg reading our packets from loopback UDP through an SDP, its frame checksums.
std::vector<std::string> FfmpegOverUdp(const vyra::test::TempDir &dir, const std::vector<Bytes> &packets, bool h265)
{
    // The last frame ends only with the next one: one frame fewer is asked for.
    return rtp_peer::FfmpegOverUdp(dir, packets,
                                   std::string("a=rtpmap:96 ") + (h265 ? "H265" : "H264") + "/90000\r\n" +
                                       (h265 ? "" : "a=fmtp:96 packetization-mode=1\r\n"),
                                   96u, kFrames - 1);
}

std::vector<std::string> FfmpegOfFile(const std::string &file)
{
    return LastFields(OutputLines("ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i " + file +
                                  " -frames:v " + std::to_string(kFrames - 1) + " -f framemd5 - 2>/dev/null"));
}

std::string WritePcap(const vyra::test::TempDir &dir, const std::vector<Bytes> &packets, uint32_t link,
                      const std::string &name)
{
    return rtp_peer::WritePcap(dir, packets, link, name, kPcapPort);
}

std::vector<std::string> GstOfPcap(const std::string &pcap, bool h265)
{
    return rtp_peer::GstreamerOfCapture(pcap, h265);
}

std::vector<std::string> GstOfFile(const std::string &file, bool h265)
{
    return rtp_peer::GstreamerOfFile(file, h265);
}

// The RTP port of the pair held by another socket: ffmpeg cannot listen, and that socket is not taken
// for ffmpeg's (nothing is sent to it); on a pair of its own the stream decodes.
TEST_F(StmProcTest, FfmpegOverUdpWaitsForFfmpegsOwnSockets)
{
    if (!HavePeers()) {
        GTEST_SKIP() << "ffmpeg, GStreamer or tshark missing (scripts/deps.txt)";
    }
    vyra::test::TempDir dir("rfc3984held");
    const std::string src = MakeSource(dir, false);
    const std::vector<Bytes> packets = PackStream(SplitAnnexB(ReadFile(src)), false, 5u, 0u);
    const std::string attributes = "a=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1\r\n";
    const uint16_t port = rtp_peer::FreePortPair();
    ASSERT_NE(port, 0);
    uint16_t taken = port;
    const int fd = rtp_peer::UdpSocket(&taken, 0);
    ASSERT_GE(fd, 0);
    std::vector<std::string> got{"unset"};
    EXPECT_FALSE(rtp_peer::FfmpegOverUdpOnPort(dir, packets, attributes, 96u, kFrames - 1, port, &got));
    EXPECT_TRUE(got.empty());
    char probe[16];
    EXPECT_LT(recv(fd, probe, sizeof probe, MSG_DONTWAIT), 0) << "nothing sent to the other socket";
    close(fd);
    EXPECT_EQ(FfmpegOverUdp(dir, packets, false), FfmpegOfFile(src)) << "on a pair of its own";
}

struct SendCase {
    const char *name;
    bool h265;
    uint32_t mode;
    uint32_t cc;
};

class Rfc3984PeerSend : public StmProcTest, public ::testing::WithParamInterface<SendCase> {
protected:
    void SetUp() override
    {
        StmProcTest::SetUp();
        if (!HavePeers()) {
            GTEST_SKIP() << "ffmpeg, GStreamer or tshark missing (scripts/deps.txt)";
        }
    }
};

TEST_P(Rfc3984PeerSend, PeersDecodeTheSourceFramesFromOurPackets)
{
    const SendCase &c = GetParam();
    vyra::test::TempDir dir("rfc3984");
    const std::string src = MakeSource(dir, c.h265);
    const std::vector<Bytes> nals = SplitAnnexB(ReadFile(src));
    ASSERT_GT(nals.size(), static_cast<size_t>(kFrames));
    const std::vector<Bytes> packets = PackStream(nals, c.h265, c.mode, c.cc);
    size_t fragments = 0, aggregates = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        ASSERT_LE(packets[i].size(), 1212u + 3u);
        ASSERT_EQ(SeqOf(packets[i]), i);
        const size_t at = HeadOf(packets[i]);
        const uint32_t t = c.h265 ? (packets[i][at] >> 1) & 0x3Fu : packets[i][at] & 0x1Fu;
        fragments += t == (c.h265 ? 49u : 28u) ? 1u : 0u;
        aggregates += t == 24u ? 1u : 0u;
    }
    EXPECT_GT(fragments, 0u);
    EXPECT_EQ(aggregates > 0u, c.mode == 4u);

    // Byte for byte back through our own depacketiser.
    ExpectSameUnits(NalsOfOutput(Depacketise(packets, c.h265), c.h265), Expected(nals, packets, c.h265));

    // ffmpeg over UDP.
    const std::vector<std::string> want = FfmpegOfFile(src);
    ASSERT_EQ(want.size(), static_cast<size_t>(kFrames - 1));
    const std::vector<std::string> got = FfmpegOverUdp(dir, packets, c.h265);
    EXPECT_EQ(got, want) << got.size() << " frames from ffmpeg";

    // GStreamer from a capture.
    std::vector<std::string> gstWant = GstOfFile(src, c.h265);
    ASSERT_EQ(gstWant.size(), static_cast<size_t>(kFrames));
    std::vector<std::string> gstGot = GstOfPcap(WritePcap(dir, packets, mptest::PcapWriter::kRawIp, "gst.pcap"), c.h265);
    EXPECT_EQ(gstGot, gstWant) << gstGot.size() << " frames from GStreamer";

    // tshark: nothing malformed, our sequence and marker.
    const std::string pcap = WritePcap(dir, packets, mptest::PcapWriter::kRawIpv4, "ts.pcap");
    const std::string base = "tshark -n -r " + pcap + " -d udp.port==" + std::to_string(kPcapPort) +
                             ",rtp -d rtp.pt==96," + (c.h265 ? "h265" : "h264");
    EXPECT_TRUE(OutputLines(base + " -Y _ws.malformed 2>/dev/null").empty());
    const std::vector<std::string> fields = OutputLines(base + " -T fields -e rtp.seq -e rtp.marker 2>/dev/null");
    ASSERT_EQ(fields.size(), packets.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i], std::to_string(i) + "\t" + (MarkerOf(packets[i]) ? "1" : "0")) << i;
    }
    // Every packet's NAL fields read: the unit header (single, aggregation) or the FU's type.
    const std::string nalFields = c.h265 ? "-e h265.nal_unit_type" : "-e h264.nal_unit_hdr -e h264.nal_unit_type";
    const std::vector<std::string> types = OutputLines(base + " -T fields " + nalFields + " 2>/dev/null");
    ASSERT_EQ(types.size(), packets.size());
    for (size_t i = 0; i < types.size(); ++i) {
        EXPECT_NE(types[i].find_first_of("0123456789"), std::string::npos) << i;
    }
    EXPECT_EQ(types[0].substr(0, types[0].find_first_of("\t,")),
              std::to_string(c.mode == 4u ? 24u : NalType(nals[0], c.h265)));
}

const SendCase kSendCases[] = {
    {"h264_mode4_cc0", false, 4u, 0u}, {"h264_mode4_cc2", false, 4u, 2u}, {"h264_mode5_cc0", false, 5u, 0u},
    {"h264_mode5_cc2", false, 5u, 2u}, {"h265_mode8_cc0", true, 8u, 0u},  {"h265_mode8_cc2", true, 8u, 2u},
};

INSTANTIATE_TEST_SUITE_P(Rfc3984, Rfc3984PeerSend, ::testing::ValuesIn(kSendCases),
                         [](const ::testing::TestParamInfo<SendCase> &i) { return std::string(i.param.name); });

// The send task's whole road: the source's access units as the codec task's frame records
// (parameter sets as prefix units by their lengths, the rest found by start codes of 4 and 3
// bytes) sent to the booted VSPS, the packets taken from the VLCM test task and, with the SSRC
// the media process engine writes on send, decoded by ffmpeg and GStreamer to the source's frames.
class Rfc3984PeerVsps : public StmProcTest, public ::testing::WithParamInterface<SendCase> {
protected:
    void SetUp() override
    {
        StmProcTest::SetUp();
        if (!HavePeers()) {
            GTEST_SKIP() << "ffmpeg, GStreamer or tshark missing (scripts/deps.txt)";
        }
    }
    void TearDown() override
    {
        if (chn_ != nullptr) {
            EXPECT_EQ(Rfc3984FreeHandle(chn_->pRfc3984Handle), 0u);
            chn_->pRfc3984Handle = nullptr;
            ::stmproc_test::ReleaseSendChn(kEncNo);
        }
        StmProcTest::TearDown();
    }
    static constexpr uint32_t kEncNo = 3u;
    StmProcSendChn *chn_ = nullptr;
};

TEST_P(Rfc3984PeerVsps, FramesThroughTheSendTaskDecodeToTheSource)
{
    const SendCase &c = GetParam();
    vyra::test::TempDir dir("rfc3984vsps");
    const std::string src = MakeSource(dir, c.h265);
    const std::vector<Bytes> records = FrameRecords(SplitAnnexB(ReadFile(src)), c.h265);
    ASSERT_EQ(records.size(), static_cast<size_t>(kFrames));

    int32_t idx = -1;
    chn_ = stmproc_test::OpenSendChn(kEncNo, c.h265 ? STMPROC_PROTO_H265 : STMPROC_PROTO_H264, &idx);
    ASSERT_NE(chn_, nullptr);
    chn_->stEncConfig.udwRtpHeadCC = c.cc;
    // The packer as the encoder channel's creation makes it.
    chn_->pRfc3984Handle = stmproc_test::MakeSendPacker(idx, kEncNo, c.h265, c.cc, c.mode);
    ASSERT_NE(chn_->pRfc3984Handle, nullptr);
    const std::vector<stmproc_test::Got> got = stmproc_test::SendFramesThroughVsps(records);
    ASSERT_FALSE(got.empty());

    std::vector<Bytes> packets;
    uint32_t lastSeq = 0u;
    for (size_t i = 0; i < got.size(); ++i) {
        const Bytes &d = got[i].data;
        ASSERT_EQ(got[i].msg.usMsgID, 0x6021u);
        ASSERT_GE(d.size(), 16u + 13u);
        const size_t len = d.size() - 16u;
        uint32_t trailer[4];
        std::memcpy(trailer, d.data() + len, sizeof trailer);
        uint32_t word;
        std::memcpy(&word, d.data() + 8, sizeof word);
        EXPECT_EQ(trailer[0], kEncNo);
        EXPECT_EQ(trailer[2], 0xFFFFFFFFu);
        EXPECT_EQ(trailer[3], word) << "the frame sequence in the trailer and in bytes 8-11";
        EXPECT_GE(word, lastSeq);
        lastSeq = word;
        Bytes pkt(d.begin(), d.begin() + static_cast<long>(len));
        ASSERT_LE(pkt.size(), 1212u + 3u);
        EXPECT_EQ(SeqOf(pkt), i);
        const uint32_t ssrc = htonl(0x0C0A1111u);
        std::memcpy(pkt.data() + 8, &ssrc, sizeof ssrc);
        packets.push_back(std::move(pkt));
    }
    EXPECT_EQ(lastSeq, 1000u + kFrames - 1u);
    size_t marked = 0;
    for (const Bytes &pk : packets) {
        marked += MarkerOf(pk) ? 1u : 0u;
    }
    EXPECT_EQ(marked, static_cast<size_t>(kFrames)) << "one marker per frame";

    const std::vector<std::string> want = FfmpegOfFile(src);
    ASSERT_EQ(want.size(), static_cast<size_t>(kFrames - 1));
    EXPECT_EQ(FfmpegOverUdp(dir, packets, c.h265), want);
    const std::vector<std::string> gstWant = GstOfFile(src, c.h265);
    EXPECT_EQ(GstOfPcap(WritePcap(dir, packets, mptest::PcapWriter::kRawIp, "vsps.pcap"), c.h265), gstWant);
}

const SendCase kVspsCases[] = {{"h264_mode4_cc0", false, 4u, 0u},
                               {"h264_mode5_cc2", false, 5u, 2u},
                               {"h265_mode8_cc2", true, 8u, 2u}};

INSTANTIATE_TEST_SUITE_P(Vsps, Rfc3984PeerVsps, ::testing::ValuesIn(kVspsCases),
                         [](const ::testing::TestParamInfo<SendCase> &i) { return std::string(i.param.name); });

// Packets of a capture GStreamer wrote through rtpstreampay: 16-bit length, packet.
std::vector<Bytes> ReadStreamFramed(const Bytes &d)
{
    std::vector<Bytes> out;
    for (size_t at = 0; at + 2 <= d.size();) {
        const size_t len = (d[at] << 8) | d[at + 1];
        if (at + 2 + len > d.size()) {
            break;
        }
        out.emplace_back(d.begin() + static_cast<long>(at + 2), d.begin() + static_cast<long>(at + 2 + len));
        at += 2 + len;
    }
    return out;
}

class Rfc3984PeerReceive : public StmProcTest {
protected:
    void SetUp() override
    {
        StmProcTest::SetUp();
        if (!HavePeers()) {
            GTEST_SKIP() << "ffmpeg, GStreamer or tshark missing (scripts/deps.txt)";
        }
    }
};

TEST_F(Rfc3984PeerReceive, GstreamerAggregatesAndFragmentsBackToTheSourceUnits)
{
    for (bool h265 : {false, true}) {
        SCOPED_TRACE(h265 ? "h265" : "h264");
        vyra::test::TempDir dir("rfc3984");
        const std::string src = MakeSource(dir, h265);
        const std::string c = h265 ? "265" : "264";
        const std::string cap = dir / "cap.rtp";
        (void)OutputLines("timeout 120 gst-launch-1.0 -q filesrc location=" + src + " ! h" + c + "parse ! rtph" + c +
                          "pay aggregate-mode=zero-latency mtu=1200 pt=96 ! rtpstreampay ! filesink location=" + cap +
                          " 2>&1");
        const std::vector<Bytes> packets = ReadStreamFramed(ReadFile(cap));
        ASSERT_FALSE(packets.empty());
        size_t aggregates = 0;
        for (const Bytes &p : packets) {
            aggregates += (h265 ? ((p[12] >> 1) & 0x3Fu) == 48u : (p[12] & 0x1Fu) == 24u) ? 1u : 0u;
        }
        EXPECT_GT(aggregates, 0u);
        ExpectSameUnits(NalsOfOutput(Depacketise(packets, h265), h265),
                        Expected(SplitAnnexB(ReadFile(src)), packets, h265));
    }
}

uint32_t FixedClock()
{
    return 50000u;
}

// GStreamer's packets with fixed packets dropped: the losses counted, one I-frame request for
// the gaps within the hold-off, the open fragmented units given up and the frame drop hinted.
TEST_F(Rfc3984PeerReceive, DropListFromACaptureIsCounted)
{
    vyra::test::TempDir dir("rfc3984");
    const std::string src = MakeSource(dir, false);
    const std::string cap = dir / "cap.rtp";
    (void)OutputLines("timeout 120 gst-launch-1.0 -q filesrc location=" + src +
                      " ! h264parse ! rtph264pay aggregate-mode=zero-latency mtu=1200 pt=96 ! rtpstreampay ! "
                      "filesink location=" + cap + " 2>&1");
    const std::vector<Bytes> all = ReadStreamFramed(ReadFile(cap));
    ASSERT_GT(all.size(), 60u);
    // Two middle fragments of the I-frame, one after the other, and a later lone one.
    const std::set<size_t> drop = {5u, 6u, 40u};
    for (size_t i : drop) {
        ASSERT_EQ(all[i][12] & 0x1Fu, 28u);
        ASSERT_EQ(all[i][13] & 0xC0u, 0u) << "a middle fragment";
    }
    stmproc_test::VsprBarrier();
    const size_t before = video_master_test::Lines().Count("stmproc_ctrl REQUEST_I_FRAME fail");
    __atomic_store_n(&g_ulJbxvDisOneStream, 1u, __ATOMIC_RELAXED);
    Rfc3984SeamSetClock(FixedClock);
    Recorder rec(31u);
    ChannelSpec spec;
    spec.chn = 31u;
    spec.chnType = RFC3984_CHN_UNPACK;
    spec.inType = RFC3984_IN_RTP;
    spec.print = false;
    Channel ch(spec, rec);
    for (size_t i = 0; i < all.size(); ++i) {
        if (drop.count(i) == 0u) {
            (void)ch.Unpack(all[i]);
        }
    }
    const Rfc3984ChnStatus s = ch.Status();
    ch.Close();
    Rfc3984SeamSetClock(nullptr);
    __atomic_store_n(&g_ulJbxvDisOneStream, 0u, __ATOMIC_RELAXED);
    EXPECT_EQ(s.udwLostPktNum, 3u);
    // Each gap breaks its unit, and every later fragment of that unit finds nothing open.
    size_t broken = 0;
    for (size_t i : {7u, 41u}) {
        for (size_t k = i; k < all.size() && (all[k][12] & 0x1Fu) == 28u && (all[k][13] & 0x80u) == 0u; ++k) {
            broken += 1u;
            if ((all[k][13] & 0x40u) != 0u) {
                break;
            }
        }
    }
    EXPECT_EQ(s.udwFuBrokenNum, broken);
    EXPECT_GE(broken, 2u);
    EXPECT_EQ(rec.dropHints, 2u) << "the starts were already with the consumer";
    EXPECT_EQ(rec.Outstanding(), 0u);
    stmproc_test::VsprBarrier();
    EXPECT_EQ(video_master_test::Lines().Count("stmproc_ctrl REQUEST_I_FRAME fail"), before + 1u);
}

TEST_F(Rfc3984PeerReceive, FfmpegRtpOutputBackToTheSourceUnits)
{
    vyra::test::TempDir dir("rfc3984");
    const std::string src = MakeSource(dir, false);
    const std::vector<Bytes> packets = rtp_peer::CaptureFfmpegRtp("-re -i " + src + " -c copy", "?pkt_size=1200");
    ASSERT_FALSE(packets.empty());
    for (size_t i = 1; i < packets.size(); ++i) {
        ASSERT_EQ(static_cast<uint16_t>(SeqOf(packets[i]) - SeqOf(packets[i - 1])), 1u) << "lost on loopback";
    }
    ExpectSameUnits(NalsOfOutput(Depacketise(packets, false), false), SplitAnnexB(ReadFile(src)));
}


// The receive road on the real VSPR: GStreamer's packets of the source (aggregation packets and
// fragments) sent as VRMS sends them, through the receive entry, the channel's depacketiser and
// the frame assembly, to the decoder-stream task as 0x601D; the frames put together decode in
// ffmpeg to the source's frames.
TEST_F(Rfc3984PeerReceive, FramesAtTheDecoderTaskDecodeToTheSource)
{
    for (bool h265 : {false, true}) {
        SCOPED_TRACE(h265 ? "h265" : "h264");
        vyra::test::TempDir dir("rfc3984");
        const std::string src = MakeSource(dir, h265);
        const std::string c = h265 ? "265" : "264";
        const std::string cap = dir / "cap.rtp";
        (void)OutputLines("timeout 120 gst-launch-1.0 -q filesrc location=" + src + " ! h" + c + "parse ! rtph" + c +
                          "pay aggregate-mode=zero-latency mtu=1200 pt=96 ! rtpstreampay ! filesink location=" + cap +
                          " 2>&1");
        const std::vector<Bytes> packets = ReadStreamFramed(ReadFile(cap));
        ASSERT_FALSE(packets.empty());
        // A receive channel of decoder 13 as its creation leaves it: its depacketiser with the
        // channel's buffer functions, frames ending on the marker (stream type 2).
        constexpr uint32_t kDec = 13u;
        int32_t idx = -1;
        StmProcRecvChn *chn = JBXVStmProcGetOneIdleRecvChnMgnt(&idx);
        ASSERT_NE(chn, nullptr);
        chn->stChnPublic.udwChnIsOk = 1u;
        chn->stChnPublic.udwChnCdcNo = kDec;
        auto *cfg = reinterpret_cast<JbxvDecProcCfg *>(chn->stDecConfig);
        cfg->udwDecNo = kDec;
        cfg->udwDecProto = h265 ? 3u : 2u;
        cfg->streamType = 2u;
        cfg->OutputMode = 2u;
        Rfc3984ChnParam p{};
        p.udwChn = chn->stChnPublic.udwChnID;
        p.udwDecNo = kDec;
        p.udwChnSwitch = 1u;
        p.eChnType = RFC3984_CHN_UNPACK;
        p.eInType = RFC3984_IN_RTP;
        p.udwProtocol = cfg->udwDecProto;
        p.udwPackFrmRate = 30u;
        p.udwMaxPackSize = 1212u;
        p.udwPayload = 96u;
        p.udwRfcMode = JBXV_RFC_MODE_FUA_SINGLE;
        void *handle = Rfc3984CreateHandle(&g_rfc3984IntfcFxns, &p);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(g_rfc3984IntfcFxns.Rfc3984SetRtpBufFunc(handle, RFC3984GetFreeRTPBuf, RFC3984RtnFreeRTPBuf,
                                                          RFC3984SendFullRTPBuf),
                  0);
        chn->pRfc3984Handle = handle;
        InboxOf(TASKIDX_VDECSTM).Clear();
        size_t markers = 0;
        for (size_t i = 0; i < packets.size(); ++i) {
            Bytes b = packets[i];
            const uint32_t trailer[4] = {kDec, 0u, 0xFFFFFFFFu, 0u};
            const auto *t = reinterpret_cast<const uint8_t *>(trailer);
            b.insert(b.end(), t, t + sizeof trailer);
            void *buf = stmproc_test::TakeBuffer(JBXV_BUFFER_QSDE, b);
            ASSERT_NE(buf, nullptr) << i;
            stmproc_test::Send(TASKIDX_VRMS, TASKIDX_VSPR, 0x6014u, 0u, reinterpret_cast<uintptr_t>(buf),
                               static_cast<uint32_t>(b.size()), JBXV_BUFFER_QSDE);
            if ((packets[i][1] & 0x80u) != 0u) {
                // One frame at a time: the decoder task gives each frame buffer back.
                ++markers;
                const auto got = InboxOf(TASKIDX_VDECSTM).WaitCount(markers);
                ASSERT_EQ(got.size(), markers) << i;
            } else if (i % 32u == 31u) {
                stmproc_test::VsprBarrier();
            }
        }
        stmproc_test::VsprBarrier();
        Bytes stream;
        uint32_t frameNo = 0;
        for (const auto &g : InboxOf(TASKIDX_VDECSTM).Items()) {
            ASSERT_EQ(g.msg.usMsgID, 0x601Du);
            ASSERT_GT(g.data.size(), 40u);
            uint32_t no = 0;
            std::memcpy(&no, g.data.data() + 20, sizeof no);
            EXPECT_EQ(no, ++frameNo);
            stream.insert(stream.end(), g.data.begin() + 40, g.data.end());
        }
        EXPECT_EQ(frameNo, static_cast<uint32_t>(kFrames));
        EXPECT_EQ(chn->udwDiscardNum, 0u);
        const std::string out = dir / (h265 ? "frames.h265" : "frames.h264");
        std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char *>(stream.data()),
                                                   static_cast<std::streamsize>(stream.size()));
        const std::vector<std::string> want = FfmpegOfFile(src);
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(FfmpegOfFile(out), want);
        chn->pRfc3984Handle = nullptr;
        (void)Rfc3984FreeHandle(handle);
        ::stmproc_test::ReleaseRecvChn(kDec);
    }
}

}  // namespace
}  // namespace rfc3984_test
