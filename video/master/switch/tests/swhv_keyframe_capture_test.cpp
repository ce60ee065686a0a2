// The switch's key-frame test on packets of real packetisers: libx264 and libx265 streams sent
// through GStreamer's payloaders and ffmpeg's RTP muxer. A packet is a key frame exactly when it
// carries the stream's parameter sets (an SPS alone, in an aggregation or a fragment for H.264;
// a VPS alone or first in an aggregation for H.265); IDR slices without them are not. Every
// packet, and every cut of a key packet, is read from a buffer of exactly its size.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "vyra_test_command.h"
#include "vyra_test_temp_dir.h"
#include "vyra_video_swhv.h"

namespace swhv_keyframe_test {
namespace {

using Bytes = std::vector<uint8_t>;
using vyra::test::OutputLines;

constexpr int kFrames = 30;
constexpr int kGop = 10; // three IDR pictures

bool HavePeers()
{
    return vyra::test::HaveCommand("ffmpeg") && vyra::test::HaveCommand("gst-launch-1.0");
}

Bytes ReadFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// libx264 with access unit delimiters (so the parameter sets are not first in an aggregation)
// or libx265.
std::string MakeSource(const vyra::test::TempDir &dir, bool h265)
{
    const std::string out = dir / (h265 ? "src.h265" : "src.h264");
    const std::string codec = h265 ? "-c:v libx265 -x265-params log-level=error:bframes=0 -f hevc "
                                   : "-c:v libx264 -bf 0 -preset ultrafast -x264-params aud=1 -f h264 ";
    (void)OutputLines("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=640x360:rate=30 -frames:v " +
                      std::to_string(kFrames) + " -g " + std::to_string(kGop) + " " + codec + out + " 2>&1");
    return out;
}

// Packets behind two-byte lengths (GStreamer's rtpstreampay).
std::vector<Bytes> ReadStreamFramed(const Bytes &d)
{
    std::vector<Bytes> out;
    for (size_t at = 0; at + 2 <= d.size();) {
        const size_t len = (static_cast<size_t>(d[at]) << 8) | d[at + 1];
        if (at + 2 + len > d.size()) {
            break;
        }
        out.emplace_back(d.begin() + static_cast<long>(at + 2), d.begin() + static_cast<long>(at + 2 + len));
        at += 2 + len;
    }
    return out;
}

std::vector<Bytes> GstCapture(const vyra::test::TempDir &dir, const std::string &src, bool h265)
{
    const std::string c = h265 ? "265" : "264";
    const std::string cap = dir / "cap.rtp";
    (void)OutputLines("timeout 120 gst-launch-1.0 -q filesrc location=" + src + " ! h" + c + "parse ! rtph" + c +
                      "pay aggregate-mode=zero-latency mtu=1200 pt=96 ! rtpstreampay ! filesink location=" + cap +
                      " 2>&1");
    return ReadStreamFramed(ReadFile(cap));
}

// ffmpeg's RTP muxer over loopback UDP, read until ffmpeg has ended and the socket is empty.
std::vector<Bytes> FfmpegCapture(const std::string &src)
{
    std::vector<Bytes> packets;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return packets;
    }
    int rcvbuf = 8 << 20;
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        close(fd);
        return packets;
    }
    timeval tv{0, 200000};
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::atomic<bool> done{false};
    std::thread sender([&] {
        (void)OutputLines("timeout 120 ffmpeg -nostdin -loglevel error -re -i " + src + " -c copy -f rtp rtp://127.0.0.1:" +
                          std::to_string(ntohs(a.sin_port)) + "?pkt_size=1200 >/dev/null 2>&1");
        done.store(true);
    });
    uint8_t buf[2048];
    for (;;) {
        const bool ended = done.load();
        const ssize_t n = recv(fd, buf, sizeof buf, ended ? MSG_DONTWAIT : 0);
        if (n > 0) {
            packets.emplace_back(buf, buf + n);
        } else if (ended) {
            break; // ffmpeg has ended and everything it sent is read
        }
    }
    sender.join();
    close(fd);
    return packets;
}

size_t Head(const Bytes &p)
{
    return 12u + 4u * (p[0] & 0x0Fu);
}

// The test's own reading of a packet: does it carry the parameter set that opens a key frame.
bool CarriesParameterSets(const Bytes &p, bool h265)
{
    const size_t h = Head(p);
    if (p.size() <= h + 1u) {
        return false;
    }
    if (h265) {
        const uint32_t t = (p[h] >> 1) & 0x3Fu;
        if (t == 48u) { // aggregation: the first unit after the two-byte size
            return p.size() > h + 4u && ((p[h + 4] >> 1) & 0x3Fu) == 32u;
        }
        return t == 32u;
    }
    const uint32_t t = p[h] & 0x1Fu;
    if (t == 24u) {
        for (size_t at = h + 1u; at + 2u < p.size();) {
            const size_t n = (static_cast<size_t>(p[at]) << 8) | p[at + 1];
            if (n == 0u || at + 2u + n > p.size()) {
                break;
            }
            if ((p[at + 2] & 0x1Fu) == 7u) {
                return true;
            }
            at += 2u + n;
        }
        return false;
    }
    if (t == 28u) {
        return (p[h + 1] & 0x1Fu) == 7u;
    }
    return t == 7u;
}

bool IsIdrData(const Bytes &p, bool h265)
{
    const size_t h = Head(p);
    if (p.size() <= h + 2u) {
        return false;
    }
    if (h265) {
        uint32_t t = (p[h] >> 1) & 0x3Fu;
        t = t == 49u ? (p[h + 2] & 0x3Fu) : t;
        return t == 19u || t == 20u;
    }
    uint32_t t = p[h] & 0x1Fu;
    t = t == 28u ? (p[h + 1] & 0x1Fu) : t;
    return t == 5u;
}

uint32_t Judge(const Bytes &p, bool h265)
{
    std::unique_ptr<uint8_t[]> copy(new uint8_t[p.size() + (p.empty() ? 1u : 0u)]);
    if (!p.empty()) {
        std::memcpy(copy.get(), p.data(), p.size());
    }
    return SWHV_IsPacketIFrame(copy.get(), static_cast<uint32_t>(p.size()), h265 ? 3u : 2u, 0u);
}

struct Kinds {
    size_t keys = 0;
    size_t keyAggregates = 0;      // aggregation packets judged key frames
    size_t keyNotFirst = 0;        // of them, with the parameter set not the first unit
    size_t idrWithoutSets = 0;     // IDR data packets judged not key frames
};

Kinds JudgeAll(const std::vector<Bytes> &packets, bool h265)
{
    Kinds k;
    for (size_t i = 0; i < packets.size(); ++i) {
        const Bytes &p = packets[i];
        const bool want = CarriesParameterSets(p, h265);
        EXPECT_EQ(Judge(p, h265), want ? 1u : 0u) << "packet " << i;
        const size_t h = Head(p);
        const uint32_t outer = h265 ? ((p[h] >> 1) & 0x3Fu) : (p[h] & 0x1Fu);
        if (want) {
            k.keys += 1u;
            if (outer == (h265 ? 48u : 24u)) {
                k.keyAggregates += 1u;
                k.keyNotFirst += (!h265 && (p[h + 3] & 0x1Fu) != 7u) ? 1u : 0u;
            }
            // Every cut of a key packet is read within its bounds.
            for (size_t cut = 0; cut < p.size(); ++cut) {
                (void)Judge(Bytes(p.begin(), p.begin() + static_cast<long>(cut)), h265);
            }
        } else if (IsIdrData(p, h265)) {
            k.idrWithoutSets += 1u;
        }
    }
    return k;
}

class SwhvKeyFrameCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HavePeers()) {
            GTEST_SKIP() << "ffmpeg or GStreamer missing (scripts/deps.txt)";
        }
    }
};

TEST_F(SwhvKeyFrameCapture, GstreamerH264AggregatesWithTheSpsSecond)
{
    vyra::test::TempDir dir("swhv_kf");
    const std::vector<Bytes> packets = GstCapture(dir, MakeSource(dir, false), false);
    ASSERT_GT(packets.size(), static_cast<size_t>(kFrames));
    const Kinds k = JudgeAll(packets, false);
    EXPECT_EQ(k.keys, static_cast<size_t>(kFrames / kGop)) << "one per IDR picture";
    EXPECT_EQ(k.keyNotFirst, k.keys) << "the delimiter opens each aggregation";
    EXPECT_GT(k.idrWithoutSets, 0u);
}

TEST_F(SwhvKeyFrameCapture, GstreamerH265AggregatesWithTheVpsFirst)
{
    vyra::test::TempDir dir("swhv_kf");
    const std::vector<Bytes> packets = GstCapture(dir, MakeSource(dir, true), true);
    ASSERT_GT(packets.size(), static_cast<size_t>(kFrames));
    const Kinds k = JudgeAll(packets, true);
    EXPECT_EQ(k.keys, static_cast<size_t>(kFrames / kGop));
    EXPECT_EQ(k.keyAggregates, k.keys);
    EXPECT_GT(k.idrWithoutSets, 0u);
}

TEST_F(SwhvKeyFrameCapture, FfmpegRtpMuxerPackets)
{
    vyra::test::TempDir dir("swhv_kf");
    const std::vector<Bytes> packets = FfmpegCapture(MakeSource(dir, false));
    ASSERT_GT(packets.size(), static_cast<size_t>(kFrames));
    for (size_t i = 1; i < packets.size(); ++i) {
        ASSERT_EQ(static_cast<uint16_t>(((packets[i][2] << 8) | packets[i][3]) -
                                        ((packets[i - 1][2] << 8) | packets[i - 1][3])),
                  1u)
            << "lost on loopback";
    }
    const Kinds k = JudgeAll(packets, false);
    EXPECT_EQ(k.keys, static_cast<size_t>(kFrames / kGop));
    EXPECT_GT(k.idrWithoutSets, 0u);
}

}  // namespace
}  // namespace swhv_keyframe_test
