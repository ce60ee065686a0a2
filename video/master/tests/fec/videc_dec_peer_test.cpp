// A real H.264 stream (x264 through ffmpeg) sent through our encoder, losses the checks can
// repair, and the decoder: ffmpeg decodes the recovered stream to the frames of the loss-free
// one (framemd5), and tshark dissects the recovered packets as well-formed H.264 over RTP.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "fec/videc_dec_support.h"
#include "pcap_writer.h"
#include "vyra_test_command.h"
#include "vyra_test_temp_dir.h"

namespace videctest {
namespace {

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<uint8_t> ReadFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// An existing file is truncated, so each scheme in the test can reuse the same names.
void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Returns the units without their start codes; bytes ahead of the first start code are skipped.
std::vector<std::vector<uint8_t>> SplitAnnexB(const std::vector<uint8_t> &s)
{
    std::vector<std::vector<uint8_t>> nals;
    size_t i = 0;
    // Matches the three-byte form, so a four-byte start code is found at its second zero.
    auto startAt = [&](size_t k) { return k + 3 <= s.size() && s[k] == 0 && s[k + 1] == 0 && s[k + 2] == 1; };
    while (i < s.size() && !startAt(i)) {
        ++i;
    }
    while (i < s.size()) {
        i += 3;
        size_t j = i;
        while (j < s.size() && !startAt(j)) {
            ++j;
        }
        size_t end = j;
        // For 00 00 00 01 67 42 00 00 00 01 68 the scan stops at index 7 and this cuts index 6,
        // leaving 67 42. An H.264 unit never ends in a zero byte, so no payload is lost. The last
        // unit has no start code behind it and is left uncut.
        while (end > i && s[end - 1] == 0 && j < s.size()) {
            --end; // the zero of a four-byte start code
        }
        nals.emplace_back(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(end));
        i = j;
    }
    return nals;
}

// Single NAL unit packets, a frame per first slice, marker on each frame's last unit.
std::vector<std::vector<uint8_t>> Packetise(const std::vector<std::vector<uint8_t>> &nals)
{
    std::vector<std::vector<uint8_t>> pkts;
    uint32_t ts = 90000;
    bool sliceSeen = false;
    for (size_t k = 0; k < nals.size(); ++k) {
        const auto &n = nals[k];
        const unsigned type = n[0] & 0x1F;
        // The slice header opens with first_mb_in_slice, whose value 0 is coded as a single 1 bit,
        // so the top bit marks a frame's first slice.
        const bool firstSlice = (type == 1 || type == 5) && n.size() > 1 && (n[1] & 0x80) != 0;
        // A parameter set (type 7) ahead of a key frame already belongs to the new frame. Clearing
        // sliceSeen keeps the slice that follows it from opening another one.
        if ((firstSlice || type == 7) && sliceSeen) {
            ts += 3003;
            sliceSeen = false;
            pkts.back()[1] |= 0x80;
        }
        sliceSeen = sliceSeen || type == 1 || type == 5;
        pkts.push_back(Rtp(static_cast<uint16_t>(pkts.size()), ts, false, n));
    }
    // No later frame follows to set the last frame's marker.
    pkts.back()[1] |= 0x80;
    return pkts;
}

// Turns RTP packets back into an Annex B stream, joining FU-A fragments; each packet must hold
// more than the 12-byte header.
std::vector<uint8_t> Depacketise(const std::vector<Delivered> &out)
{
    std::vector<uint8_t> s;
    std::vector<uint8_t> fu;
    for (const auto &d : out) {
        const uint8_t *nal = d.bytes.data() + 12;
        const size_t len = d.bytes.size() - 12;
        if ((nal[0] & 0x1F) == 28 && len > 2) {
            if ((nal[1] & 0x80) != 0) {
                // The unit header is split over two bytes: indicator 0x7C and fragment header 0x85
                // give 0x60 | 0x05 = 0x65.
                fu.assign(1, static_cast<uint8_t>((nal[0] & 0xE0) | (nal[1] & 0x1F)));
            }
            fu.insert(fu.end(), nal + 2, nal + len);
            // A fragmented unit reaches the stream only with its end bit; a new start discards an
            // unfinished one.
            if ((nal[1] & 0x40) != 0) {
                s.insert(s.end(), {0, 0, 0, 1});
                s.insert(s.end(), fu.begin(), fu.end());
                fu.clear();
            }
            continue;
        }
        s.insert(s.end(), {0, 0, 0, 1});
        s.insert(s.end(), nal, nal + len);
    }
    return s;
}

// One line per decoded frame, the # header lines left out. Errors are discarded, so a failed
// decode shows as missing or different lines.
std::vector<std::string> FrameMd5(const std::string &file)
{
    std::vector<std::string> lines;
    for (const std::string &l : vyra::test::OutputLines("ffmpeg -hide_banner -loglevel error -f h264 -i " + file +
                                                        " -f framemd5 - 2>/dev/null")) {
        if (!l.empty() && l[0] != '#') {
            lines.push_back(l);
        }
    }
    return lines;
}

TEST(VidEcDecPeer, FfmpegDecodesTheRecoveredStreamToTheLossFreeFrames)
{
    if (!vyra::test::HaveCommand("ffmpeg") || !vyra::test::HaveCommand("tshark")) {
        GTEST_SKIP() << "ffmpeg or tshark missing (scripts/deps.txt)";
    }
    vyra::test::TempDir dir("videcpeer");
    const std::string src = dir / "src.h264";
    // With stderr joined in and only errors logged, any output means the encoding failed. Without
    // B-frames, decoding order is also display order.
    ASSERT_TRUE(vyra::test::OutputLines("ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc=size=352x288:rate=25 "
                                        "-frames:v 24 -c:v libx264 -preset ultrafast -tune zerolatency -bf 0 -g 12 "
                                        "-x264-params slice-max-size=900 -f h264 " +
                                        src + " 2>&1")
                    .empty());
    const auto pkts = Packetise(SplitAnnexB(ReadFile(src)));
    ASSERT_GT(pkts.size(), 24u);
    struct Road {
        const char *name;
        EcEncParams p;
        // Must agree with the mode in p, because the wire is split into groups by it.
        Scheme scheme;
        unsigned losePerGroup;
    };
    EcEncParams stnd = BaseParams(VIDEC_MODE_STND);
    stnd.ucStndMatIdx = 10; // 24 x 7
    stnd.uwMultiFrm = 2;
    EcEncParams rs = BaseParams(VIDEC_MODE_RS);
    // Every row is the same, so the code is 20 data and 4 checks whichever row is used.
    for (auto &row : rs.astRsRef) {
        row = EcEncRsRefRow{20, 4, 1456};
    }
    EcEncParams tnd = BaseParams(VIDEC_MODE_TND);
    tnd.eTndMatIdx = 9; // by frame size
    for (const Road &road : {Road{"STND", stnd, Scheme::Stnd, 1}, Road{"RS", rs, Scheme::Rs, 1},
                             Road{"TND", tnd, Scheme::Tnd, 1}}) {
        const auto wire = Encode(road.p, pkts);
        const auto groups = SplitGroups(road.scheme, wire);
        std::set<size_t> drop;
        // The first group stays whole, as STND and RS pass it on unprotected.
        for (size_t g = 1; g < groups.size(); ++g) {
            for (unsigned k = 0; k < road.losePerGroup && k < groups[g].data.size() && !groups[g].checks.empty(); ++k) {
                // The lost position moves with the group: group 3 of 20 data packets loses index
                // 3, group 4 index 4.
                drop.insert(groups[g].data[(k * 5 + g) % groups[g].data.size()]);
            }
        }
        size_t wireData = 0;
        for (const auto &g : groups) {
            wireData += g.data.size();
        }
        // The oracle must find every data packet deliverable, so a later mismatch points to the
        // decoder and not to the loss pattern. The matrix index has to match ucStndMatIdx above.
        ASSERT_EQ(Deliverable(road.scheme, wire, groups, drop, &videc::kStnd[10]).size(), wireData) << road.name;
        const DecodeResult clean = Decode(DecParams(), wire, {});
        const DecodeResult lossy = Decode(DecParams(), wire, drop);
        ASSERT_EQ(lossy.out.size(), clean.out.size()) << road.name;
        WriteFile(dir / "clean.h264", Depacketise(clean.out));
        WriteFile(dir / "rec.h264", Depacketise(lossy.out));
        const auto want = FrameMd5(src);
        // Two failed decodes would give equal empty lists; the fixed frame count rules that out.
        ASSERT_EQ(want.size(), 24u);
        EXPECT_EQ(FrameMd5(dir / "clean.h264"), want) << road.name;
        EXPECT_EQ(FrameMd5(dir / "rec.h264"), want) << road.name << ": " << drop.size() << " packets lost";
        // The recovered packets as a peer reads them.
        mptest::PcapWriter pcap;
        for (const auto &d : lossy.out) {
            // The port must be the one tshark is told to read as RTP below.
            pcap.Add(41000, d.bytes.data(), d.bytes.size());
        }
        ASSERT_TRUE(pcap.Write(dir / "rec.pcap"));
        const std::string base = "tshark -n -r " + (dir / "rec.pcap") + " -d udp.port==41000,rtp -d rtp.pt==96,h264";
        EXPECT_TRUE(vyra::test::OutputLines(base + " -Y _ws.malformed 2>/dev/null").empty()) << road.name;
        // Gives the malformed check its weight: that one also prints nothing when tshark fails or
        // does not recognise the packets as H.264.
        EXPECT_EQ(vyra::test::OutputLines(base + " -Y h264 2>/dev/null").size(), lossy.out.size()) << road.name;
    }
}

} // namespace
} // namespace videctest
