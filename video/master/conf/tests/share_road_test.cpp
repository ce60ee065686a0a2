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
#include "share_road_support.h"
#include "swhv_types.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"
#include "vyra_video_device_info.h"
#include "vyra_video_enc_frame.h"
#include "vyra_video_main_ctrl.h"

namespace sendpath_test {
namespace {

using Bytes = std::vector<uint8_t>;
using share_road::Clip;
using share_road::Depacketise;
using share_road::Depacketised;
using share_road::FrameRecord;
using share_road::Stream;

uint32_t WordAt(const Bytes &b, size_t off)
{
    uint32_t w = 0u;
    std::memcpy(&w, b.data() + off, sizeof w);
    return w;
}

// What the test switch received, but for main control's route deletions (of streams that other
// tests deleted, which may still be on their way).
std::vector<Got> SwitchTraffic()
{
    std::vector<Got> out;
    for (Got &g : SwitchInbox().Items()) {
        if (g.msg.usMsgID != SWITCH_MSG_DEL_VIDEO_CHAN && g.msg.usMsgID != SWITCH_MSG_DEL_ALL_VIDEO) {
            out.push_back(std::move(g));
        }
    }
    return out;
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
            EXPECT_TRUE(SwitchTraffic().empty());
            SetSwitchBuffers(100000u);
            Flush();
        }
        // Every picture has reached the switch once its last packet (the marked one) is there.
        std::vector<Bytes> rtp;
        std::vector<Got> got;
        const bool arrived = vyra::test::WaitFor(
            [&] {
                VlcmBarrier();
                got = SwitchTraffic();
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
        ASSERT_TRUE(vyra::test::WaitFor([&] { return !VspcHasSendChn(port); }, 30000));
        // Main control closed the stream's local and remote send routes in the switch.
        EXPECT_EQ(SwitchRouteDeletes(c.port.stm, 2u), (std::vector<uintptr_t>{0u | (1u << 8), 1u | (1u << 8)}));
    }
    (void)JBXV_SetMTU(mtu);
    (void)JBXV_SetRtpMode(rtpMode);
    (void)JBXV_SetMultiSliceMode(slices);
}

}  // namespace
}  // namespace sendpath_test
