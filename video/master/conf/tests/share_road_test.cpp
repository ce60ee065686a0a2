// The main road with real frames: an H.264 1080p30 stream made by libx264 at test time, each of
// its pictures handed to the real VSPS as the codec task hands an encoded frame, packed by the
// send channel the real VSPC built at the encoder's creation, and carried by the real VLCM to the
// switch. What the switch receives, read back as RFC 6184 packets, is the stream's NAL units byte
// for byte, in order, one RTP sequence without gaps, each picture closed by the marker; the same
// when the switch has no buffers while the pictures are packed and the ring holds them meanwhile.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "enc_record_golden.h"
#include "jbxv_stmproc_chn.h"
#include "send_path_fixture.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"
#include "vyra_video_device_info.h"
#include "vyra_video_enc_frame.h"
#include "vyra_video_main_ctrl.h"

namespace sendpath_test {
namespace {

using Bytes = std::vector<uint8_t>;

// The NAL units of an Annex-B stream (3- and 4-byte start codes), without their start codes.
std::vector<Bytes> SplitAnnexB(const Bytes &d)
{
    std::vector<size_t> starts;  // first byte after a start code
    for (size_t i = 0; i + 3u <= d.size(); ++i) {
        if (d[i] == 0u && d[i + 1u] == 0u && d[i + 2u] == 1u) {
            starts.push_back(i + 3u);
            i += 2u;
        }
    }
    std::vector<Bytes> out;
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1u < starts.size() ? starts[k + 1u] - 3u : d.size();
        // A 4-byte start code leaves its leading zero behind the unit before it.
        while (k + 1u < starts.size() && end > starts[k] && d[end - 1u] == 0u) {
            --end;
        }
        out.emplace_back(d.begin() + static_cast<long>(starts[k]), d.begin() + static_cast<long>(end));
    }
    return out;
}

// Pictures: the parameter sets and SEI in front of a slice go with it (one slice per picture).
std::vector<std::vector<Bytes>> Pictures(const std::vector<Bytes> &nals)
{
    std::vector<std::vector<Bytes>> out(1);
    for (const Bytes &n : nals) {
        out.back().push_back(n);
        const uint8_t type = n.empty() ? 0u : static_cast<uint8_t>(n[0] & 0x1Fu);
        if (type == 1u || type == 5u) {
            out.emplace_back();
        }
    }
    out.pop_back();
    return out;
}

struct Stream {
    std::vector<Bytes> nals;
    std::vector<std::vector<Bytes>> pictures;
};

const Stream &Clip()
{
    static Stream s;
    if (!s.nals.empty()) {
        return s;
    }
    vyra::test::TempDir dir;
    const std::string file = dir.path() + "/clip.h264";
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 "
                            "-frames:v 6 -pix_fmt yuv420p -c:v libx264 -preset ultrafast -tune zerolatency -threads 1 "
                            "-bf 0 -g 30 -b:v 4M -x264-params repeat-headers=1 -f h264 " +
                            file;
    if (std::system(cmd.c_str()) != 0) {
        ADD_FAILURE() << "ffmpeg failed: " << cmd;
        return s;
    }
    std::ifstream in(file, std::ios::binary);
    const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    s.nals = SplitAnnexB(data);
    s.pictures = Pictures(s.nals);
    return s;
}

// The encoded-frame record of a picture: the 660-byte header (prefix lengths 0: the send task
// finds the units by their start codes), then the units with 4-byte start codes.
Bytes FrameRecord(uint32_t encPort, uint32_t ts, uint32_t seq, const std::vector<Bytes> &units)
{
    Bytes payload;
    for (const Bytes &u : units) {
        payload.insert(payload.end(), {0u, 0u, 0u, 1u});
        payload.insert(payload.end(), u.begin(), u.end());
    }
    VyraVideoEncFrameHead h{};
    h.encNo = encPort;
    h.timeStamp = ts;
    h.payloadLen = static_cast<uint32_t>(payload.size());
    h.frameSeq = seq;
    Bytes rec(sizeof h);
    std::memcpy(rec.data(), &h, sizeof h);
    rec.insert(rec.end(), payload.begin(), payload.end());
    return rec;
}

struct Depacketised {
    std::vector<Bytes> nals;
    std::string fault;  // empty when every packet was well formed
};

// RFC 6184 read back: single units, STAP-A aggregates and FU-A fragments.
Depacketised Depacketise(const std::vector<Bytes> &rtp)
{
    Depacketised d;
    bool inFu = false;
    for (const Bytes &p : rtp) {
        if (p.size() < 13u || (p[0] & 0xC0u) != 0x80u) {
            d.fault = "short or not RTP version 2";
            return d;
        }
        const size_t head = 12u + 4u * (p[0] & 0x0Fu);
        if (head >= p.size()) {
            d.fault = "no payload";
            return d;
        }
        const uint8_t *pl = p.data() + head;
        const size_t n = p.size() - head;
        const uint8_t type = pl[0] & 0x1Fu;
        if (type >= 1u && type <= 23u) {
            d.nals.emplace_back(pl, pl + n);
        } else if (type == 24u) {
            for (size_t at = 1u; at + 2u <= n;) {
                const size_t len = static_cast<size_t>(pl[at] << 8 | pl[at + 1u]);
                at += 2u;
                if (at + len > n) {
                    d.fault = "STAP-A unit past the packet";
                    return d;
                }
                d.nals.emplace_back(pl + at, pl + at + len);
                at += len;
            }
        } else if (type == 28u && n >= 2u) {
            const bool start = (pl[1] & 0x80u) != 0u;
            const bool end = (pl[1] & 0x40u) != 0u;
            if (start) {
                d.nals.push_back(Bytes{static_cast<uint8_t>((pl[0] & 0xE0u) | (pl[1] & 0x1Fu))});
                inFu = true;
            } else if (!inFu) {
                d.fault = "FU-A continuation without a start";
                return d;
            }
            d.nals.back().insert(d.nals.back().end(), pl + 2, pl + n);
            inFu = !end;
        } else {
            d.fault = "payload type " + std::to_string(type);
            return d;
        }
    }
    return d;
}

uint32_t WordAt(const Bytes &b, size_t off)
{
    uint32_t w = 0u;
    std::memcpy(&w, b.data() + off, sizeof w);
    return w;
}

// The switch's pool starved while the pictures are packed: every packet waits in the channel's
// ring; after the refill the flush hands them on in order, none lost.
TEST_F(SendPathTest, RealFramesArePackedByVspsAndReachTheSwitchInOrder)
{
    const Stream &clip = Clip();
    ASSERT_GE(clip.pictures.size(), 6u);
    const uint16_t mtu = JBXV_GetMTU();
    const uint32_t rtpMode = JBXV_GetRtpMode();
    const uint32_t slices = JBXV_GetMultiSliceMode();
    (void)JBXV_SetMTU(1500u);
    (void)JBXV_SetRtpMode(2u);
    (void)JBXV_SetMultiSliceMode(0u);
    const VideoConfNeighbours saved = VideoConfSeamNeighbours();
    VideoConfSeamNeighbours().mcCaptureDisConnectToEnc = [](uint32_t) { return 0u; };
    VideoConfSeamNeighbours().delSwhvRoute = [](uint32_t, uint32_t, uint32_t) { return 0u; };
    const enc_golden::Case c = enc_golden::Cases()[0];  // H.264 1080p30 on stream 97
    const uint32_t port = c.port.stm - VIDEO_LOC_STREAM_FIRST;
    size_t packets = 0u;  // as many as the first pass needed
    for (const bool starved : {false, true}) {
        SCOPED_TRACE(starved ? "switch starved, then refilled" : "switch buffers at hand");
        SwitchInbox().Clear();
        CodecInbox().Clear();
        enc_golden::Prepare(c.port);
        JBXV_Enc_GetPortInfoPtr(port)->FecCap = 0u;  // no FEC: every packet straight from the packer
        ASSERT_EQ(JBXV_MC_EncStart(c.port.stm, 0u), 0u);
        ASSERT_TRUE(vyra::test::WaitFor([] { return !CodecInbox().Items().empty(); }, 30000));
        SetSwitchBuffers(starved ? 0u : 100000u);
        for (uint32_t i = 0; i < clip.pictures.size(); ++i) {
            const Bytes rec = FrameRecord(port, 3000u * i, i + 1u, clip.pictures[i]);
            void *b = TakeBuffer(JBXV_BUFFER_QIEE, rec);
            ASSERT_NE(b, nullptr) << "picture " << i << " of " << rec.size() << " bytes";
            Send(TASKIDX_VCODEC, TASKIDX_VSPS, VYRA_VIDEO_MSG_ENC_FRAME, 0u, reinterpret_cast<uintptr_t>(b),
                 static_cast<uint32_t>(rec.size()), JBXV_BUFFER_QIEE);
        }
        if (starved) {
            ASSERT_TRUE(vyra::test::WaitFor(
                [&] {
                    VlcmBarrier();
                    return JbxvCommAdpSeamRingCount(c.port.stm) >= packets;
                },
                30000));
            EXPECT_EQ(JbxvCommAdpSeamRingCount(c.port.stm), packets);
            EXPECT_TRUE(SwitchInbox().Items().empty());
            SetSwitchBuffers(100000u);
            Flush();
        }
        // Every picture has reached the switch once its last packet (the marked one) is there.
        std::vector<Bytes> rtp;
        std::vector<Got> got;
        const bool arrived = vyra::test::WaitFor(
            [&] {
                VlcmBarrier();
                got = SwitchInbox().Items();
                rtp.clear();
                size_t ends = 0u;
                for (const Got &g : got) {
                    rtp.emplace_back(g.data.begin(), g.data.end() - 16);
                    ends += rtp.back().size() > 1u && (rtp.back()[1] & 0x80u) != 0u ? 1u : 0u;
                }
                return ends >= clip.pictures.size();
            },
            30000);
        ASSERT_TRUE(arrived);
        if (!starved) {
            packets = got.size();
        }
        EXPECT_EQ(got.size(), packets);
        const Depacketised d = Depacketise(rtp);
        EXPECT_EQ(d.fault, "");
        ASSERT_EQ(d.nals.size(), clip.nals.size());
        for (size_t i = 0; i < clip.nals.size(); ++i) {
            EXPECT_EQ(d.nals[i], clip.nals[i]) << "unit " << i;
        }
        // One sequence, each picture's last packet marked, its timestamp the frame's, within the
        // maximum unit size; the send trailer {port, 0, -1, frame} behind every packet.
        uint32_t marked = 0u;
        for (size_t i = 0; i < got.size(); ++i) {
            const Bytes &g = got[i].data;
            EXPECT_EQ(got[i].msg.usMsgID, 0x8000u);
            EXPECT_EQ(got[i].msg.usSubMsgID, c.port.stm * 256u + c.port.stm);
            EXPECT_LE(rtp[i].size(), 12u + 1430u) << i;
            if (i > 0u) {
                EXPECT_EQ(SeqOf(rtp[i]), static_cast<uint16_t>(SeqOf(rtp[i - 1u]) + 1u)) << i;
            }
            const size_t t = g.size() - 16u;
            EXPECT_EQ(WordAt(g, t), port);
            EXPECT_EQ(WordAt(g, t + 8u), 0xFFFFFFFFu);
            const uint32_t frame = WordAt(g, t + 12u);
            ASSERT_GE(frame, 1u);
            ASSERT_LE(frame, clip.pictures.size());
            const uint32_t ts = static_cast<uint32_t>(rtp[i][4] << 24 | rtp[i][5] << 16 | rtp[i][6] << 8 | rtp[i][7]);
            EXPECT_EQ(ts, 3000u * (frame - 1u)) << i;
            if ((rtp[i][1] & 0x80u) != 0u) {
                ++marked;
                EXPECT_EQ(frame, marked) << i;
            }
        }
        EXPECT_EQ(marked, clip.pictures.size());
        EXPECT_EQ(JbxvCommAdpSeamRingCount(c.port.stm), 0u);
        EXPECT_EQ(JbxvCommAdpSeamCounters().ringFullDrops[port], 0u);

        EXPECT_EQ(JBXV_MC_DeleteEnc(c.port.stm, 0u), 0u);
        ASSERT_TRUE(vyra::test::WaitFor([&] { return JBXVStmProcGetOneSendChnMgnt(port) == nullptr; }, 30000));
    }
    VideoConfSeamNeighbours() = saved;
    (void)JBXV_SetMTU(mtu);
    (void)JBXV_SetRtpMode(rtpMode);
    (void)JBXV_SetMultiSliceMode(slices);
}

}  // namespace
}  // namespace sendpath_test
