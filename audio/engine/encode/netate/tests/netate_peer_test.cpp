// RED against an independent peer: GStreamer's RFC 2198 elements decode our packets (with the
// relay dropping primaries), and our unpacker restores losses from GStreamer's packets.
#include <dirent.h>
#include <gtest/gtest.h>
#include <opus.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "netate_test_util.h"
#include "vyra_test_exec.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_bytes.h"

using namespace netate_test;

namespace {

// The length is 20 ms at 48 kHz and has to agree with the timestamp step and the clock step used
// in the tests.
constexpr int kPeerFrame = 960;

std::vector<std::vector<uint8_t>> OpusPackets(int count)
{
    int err = 0;
    OpusEncoder *enc = opus_encoder_create(48000, 1, OPUS_APPLICATION_AUDIO, &err);
    opus_encoder_ctl(enc, OPUS_SET_BITRATE(32000));
    std::vector<std::vector<uint8_t>> out;
    std::vector<int16_t> pcm(kPeerFrame);
    for (int i = 0; i < count; ++i) {
        for (int k = 0; k < kPeerFrame; ++k) {
            // The phase is computed from the position in the whole stream, so the tone continues
            // smoothly from packet to packet.
            pcm[k] = static_cast<int16_t>(8000.0 * std::sin(2 * M_PI * 500.0 * (i * kPeerFrame + k) / 48000.0));
        }
        std::vector<uint8_t> b(1500);
        int n = opus_encode(enc, pcm.data(), kPeerFrame, b.data(), 1500);
        // A failed encode becomes an empty packet, which keeps the list index equal to the packet
        // number.
        b.resize(n > 0 ? size_t(n) : 0);
        out.push_back(b);
    }
    opus_encoder_destroy(enc);
    return out;
}

std::vector<int16_t> DecodeAll(const std::vector<std::vector<uint8_t>> &packets)
{
    int err = 0;
    OpusDecoder *dec = opus_decoder_create(48000, 1, &err);
    std::vector<int16_t> out;
    std::vector<int16_t> pcm(kPeerFrame);
    for (const auto &p : packets) {
        int n = opus_decode(dec, p.data(), int(p.size()), pcm.data(), kPeerFrame, 0);
        // On an error n is negative, and the maximum with 0 makes the packet add no samples. One
        // decoder serves the whole list because Opus carries state from packet to packet.
        out.insert(out.end(), pcm.begin(), pcm.begin() + std::max(n, 0));
    }
    opus_decoder_destroy(dec);
    return out;
}

std::string Gst()
{
    return "/usr/bin/gst-launch-1.0";
}

std::vector<std::string> GstEnv(const std::string &dir)
{
    // The plugin registry is kept in the temporary directory, so a run neither reads nor changes a
    // cache shared with other programs.
    return {"HOME=" + dir, "PATH=/usr/bin:/bin", "GST_REGISTRY=" + dir + "/registry.bin"};
}

TEST(NetAteRedPeer, GstreamerDecodesOurPacketsAndRestoresDroppedPrimaries)
{
    for (int depth : {1, 2}) {
        auto send = MakeInstance(Side::Send, 0);
        SetOpus(0, 48000, 32000, kPeerFrame);
        JBX_NETATE_PARAMS p = Params(0, 32000, 7000, 120000, kPeerFrame, kPeerFrame, depth);
        ASSERT_EQ(JBX_NetATE_SetParams(send->inst, &p), 0);
        // The number 100 must match the payload type in the pipeline's caps and the pt of
        // rtpreddec, or the stream is not unpacked as RED.
        ASSERT_EQ(JBX_NetATE_SetRedPt(send->inst, 100), 0);
        auto opus = OpusPackets(100);
        Relay relay;
        // Primaries lost after the history is full: each comes back from the next packet(s).
        std::set<uint32_t> drops = depth == 1 ? std::set<uint32_t>{20, 40, 41 + 10, 77}
                                              : std::set<uint32_t>{20, 21, 45, 70, 71};
        // A depth of one restores isolated losses, so its set has no neighbours; a depth of two
        // restores pairs such as 20 and 21. The last packet is in neither set, because nothing
        // would follow it to carry its copy. The set is captured by value, so the plan owns its
        // data.
        relay.SetPlan([drops](uint32_t i) { return drops.count(i) != 0; });
        std::vector<std::vector<uint8_t>> passed;
        for (int i = 0; i < 100; ++i) {
            auto pkt = Rtp(static_cast<uint16_t>(3000 + i), 960u * i, 0x1234, 111, 0);
            vyra::test::Append(pkt, opus[i]);
            // The length is taken before the buffer is enlarged to 2000 bytes. In the other order
            // PackRTP would see the padding as payload.
            int32_t len = int32_t(pkt.size());
            pkt.resize(2000);
            ASSERT_EQ(JBX_NetATE_Send_PackRTP(send->inst, pkt.data(), &len, 1), 0);
            for (auto &d : relay.Pass(pkt.data(), size_t(len))) {
                passed.push_back(d);
            }
        }
        std::string dir = vyra::test::MakeTempDir();
        WritePcap(dir + "/red.pcap", passed, 5004);
        int status = -1;
        // With plc=false the decoder does not conceal gaps, so a primary that was not restored
        // shows up as a difference in length or samples instead of being smoothed over.
        std::string log = vyra::test::RunCapturingOutput(
            {Gst(), "-q", "filesrc", "location=" + dir + "/red.pcap", "!", "pcapparse", "!",
             "application/x-rtp,media=audio,clock-rate=48000,encoding-name=OPUS,payload=100", "!", "rtpreddec",
             "pt=100", "!", "application/x-rtp,media=audio,clock-rate=48000,encoding-name=OPUS", "!", "rtpopusdepay",
             "!", "opusdec", "plc=false", "!", "audio/x-raw,format=S16LE,rate=48000,channels=1", "!", "filesink",
             "location=" + dir + "/out.raw"},
            GstEnv(dir), &status);
        std::ifstream f(dir + "/out.raw", std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // The output is already in memory here. Removing the directory before the checks keeps a
        // failure from leaving it behind.
        vyra::test::RemoveTree(dir);
        ASSERT_EQ(status, 0) << log;
        std::vector<int16_t> got(bytes.size() / 2);
        std::memcpy(got.data(), bytes.data(), got.size() * 2);
        // The reference is decoded from the complete list, before any drops, so equality proves
        // that the redundancy carried the original payloads.
        std::vector<int16_t> want = DecodeAll(opus);
        // The decoder drops its pre-skip at the start; the rest is the whole stream, sample for
        // sample, with every dropped primary restored from the redundancy.
        ASSERT_GE(got.size() + 312, want.size()) << "depth " << depth;
        ASSERT_LE(got.size(), want.size()) << "depth " << depth;
        // The streams are aligned at their ends: with 96000 expected and 95688 received samples,
        // comparison starts at 312. The subtraction is unsigned and relies on the check just above
        // that got is not the longer one.
        size_t skip = want.size() - got.size();
        size_t same = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            same += got[i] == want[i + skip] ? 1 : 0;
        }
        // Every sample must match, so a single frame restored wrongly is enough to fail.
        EXPECT_EQ(same, got.size()) << "depth " << depth;
    }
}

std::vector<std::vector<uint8_t>> GstRedPackets(const std::string &dir, int distance, int count)
{
    int status = -1;
    std::string log = vyra::test::RunCapturingOutput(
        {Gst(), "-q", "audiotestsrc", "num-buffers=" + std::to_string(count), "samplesperbuffer=960", "!",
         "audio/x-raw,rate=48000,channels=1", "!", "opusenc", "frame-size=20", "!", "rtpopuspay", "pt=111", "!",
         "rtpredenc", "pt=100", "distance=" + std::to_string(distance), "!", "multifilesink",
         "location=" + dir + "/%05d.rtp"},
        GstEnv(dir), &status);
    // The function returns a value, so a fatal ASSERT cannot be used; a failed pipeline is noted,
    // and the caller's check on the packet count stops the test.
    EXPECT_EQ(status, 0) << log;
    std::vector<std::vector<uint8_t>> out;
    // The sink writes one numbered file per packet, and reading stops at the first missing number.
    // The file order is therefore the sending order.
    for (int i = 0;; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/%05d.rtp", i);
        std::ifstream f(dir + name, std::ios::binary);
        if (!f) {
            break;
        }
        out.emplace_back((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
    return out;
}

TEST(NetAteRedPeer, OurUnpackerRestoresSingleAndDoubleLossesFromGstreamer)
{
    struct Case {
        int distance;
        std::vector<uint32_t> drops;
    };
    // The runs of loss are no longer than the distance: isolated packets for 1, pairs for 2.
    for (const Case &c : {Case{1, {10, 30, 55}}, Case{2, {10, 11, 40, 41, 60}}}) {
        std::string dir = vyra::test::MakeTempDir();
        auto pkts = GstRedPackets(dir, c.distance, 80);
        // The packets are in memory by now, so the files can go before anything is checked.
        vyra::test::RemoveTree(dir);
        ASSERT_GE(pkts.size(), 80u);
        auto recv = MakeInstance(Side::Recv, 1);
        SetOpus(1, 48000, 32000, kPeerFrame);
        JBX_NETATE_PARAMS p = Params(1, 64000, 7000, 120000, kPeerFrame, kPeerFrame);
        ASSERT_EQ(JBX_NetATE_SetParams(recv->inst, &p), 0);
        ASSERT_EQ(JBX_NetATE_SetRedPt(recv->inst, 100), 0);
        Relay relay;
        relay.SetPlan(DropSet(c.drops));
        std::set<uint16_t> released;
        std::vector<uint16_t> sent;
        std::map<uint16_t, std::vector<uint8_t>> primaries;
        uint8_t buf[2000];
        int32_t lf[2];
        for (auto &pk : pkts) {
            g_now += 20;
            sent.push_back(static_cast<uint16_t>(pk[2] << 8 | pk[3]));
            // The primary: after the block headers and the blocks.
            size_t pos = 12;
            size_t blocks = 0;
            // A set top bit marks a 4-byte header for a redundant block, with its length in the
            // low two bits of the third byte and the whole fourth. The final header is one byte
            // with that bit clear. One block of 100 bytes moves pos from 12 to 16, and the primary
            // starts at 16 + 1 + 100 = 117.
            while (pk[pos] & 0x80) {
                blocks += ((pk[pos + 2] & 3u) << 8) | pk[pos + 3];
                pos += 4;
            }
            // The primary is stored before the relay can drop the packet, since a restored payload
            // is compared with it below. This entry is then the only record of what was lost.
            primaries[sent.back()] = std::vector<uint8_t>(pk.begin() + long(pos + 1 + blocks), pk.end());
            for (auto &d : relay.Pass(pk.data(), pk.size())) {
                ASSERT_EQ(JBX_NetATE_Recv_PutRTP(recv->inst, d.data(), int32_t(d.size()), g_now, 1, nullptr), 0);
            }
            while (JBX_NetATE_Recv_GetRTP(recv->inst, buf, lf) == 0 && lf[1] == 1) {
                // The released packet must carry the inner payload type 111, not the outer 100;
                // the mask removes the marker bit.
                EXPECT_EQ(buf[1] & 0x7F, 111);
                uint16_t seq = static_cast<uint16_t>(buf[2] << 8 | buf[3]);
                // A sequence number that was not sent finds no entry, and the map creates an empty
                // vector that does not match the payload.
                EXPECT_EQ(std::vector<uint8_t>(buf + 12, buf + lf[0]), primaries[seq]) << "payload of " << seq;
                released.insert(static_cast<uint16_t>(buf[2] << 8 | buf[3]));
            }
        }
        // No packets arrive in these 400 ms. The moving clock lets the receiver hand out what it
        // still holds.
        for (int t = 0; t < 20; ++t) {
            g_now += 20;
            while (JBX_NetATE_Recv_GetRTP(recv->inst, buf, lf) == 0 && lf[1] == 1) {
                released.insert(static_cast<uint16_t>(buf[2] << 8 | buf[3]));
            }
        }
        std::set<uint16_t> want(sent.begin(), sent.end());
        // Equal sets mean that no packet is missing and no unknown number was released.
        EXPECT_EQ(released, want) << "distance " << c.distance;
        JBX_NETATE_DEC_STATUS st{};
        JBX_NetATE_GetDecStatus(recv->inst, &st);
        // The recovery count must equal the number of drops, three and five in the two cases, so
        // the lost packets really came from redundancy.
        EXPECT_EQ(st.iTotalRecoveryNum, int32_t(c.drops.size())) << "distance " << c.distance;
    }
}

} // namespace
