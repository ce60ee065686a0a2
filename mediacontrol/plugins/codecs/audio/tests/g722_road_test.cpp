// G.722 at 64 kbit/s on its road, in a process of its own: the stream as the media layer
// describes it (codec G.722, 64 kbit/s, 16 kHz, mono, payload type 9), read and turned into the
// engine's codec record by this plug-in's own code, set up through the real audio client library
// on the real audio service over the real engine, in both directions. A libavcodec peer's
// 64 kbit/s G.722 RTP stream crosses a loopback UDP socket and each datagram goes into the
// receive stream's packet queue as the RTP channel puts it there; the service reads every one
// and hands it to the engine stream, which opened in its 64 kbit/s mode.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio_codec_impl.h"
#include "audio_metrics.h"
#include "av_audio_peer.h"
#include "stream_support.h"
#include "vyra_audio_api.h"
#include "vyra_test_paths.h"

namespace audsvc {
namespace {

// The media layer's description of the stream, as the share's and the conference's set-up write it.
const std::string kG722At64k = "{\"codecInfo\":{\"codecType\":" + std::to_string(AUDIO_CODEC_G722) +
                               ",\"payload\":9,\"bitrate\":64,\"sample\":1,\"channels\":1}}";
constexpr uint32_t kPackets = 50;

// The engine record this plug-in makes of the description for one direction (role 1: receive).
VyraAudioCodecParam PluginRecord(int32_t role)
{
    AudioCodecImpl set;
    EXPECT_EQ(set.InitMembers(kG722At64k), 0);
    set.SetCodecRole(role);
    VyraAudioCodecParam record;
    std::memset(&record, 0, sizeof(record));
    EXPECT_EQ(FillAudioCodecSetting(set, record), 0);
    return record;
}

// What the engine stream of a direction was opened with: G.722 in its 64 kbit/s mode (protocol
// 4), 16 kHz, payload type 9.
void ExpectOpenAt64k(const AudioStreamTask *t, const char *direction)
{
    ASSERT_NE(t, nullptr) << direction;
    EXPECT_TRUE(vyra::test::WaitFor([t] { return t->taskRunning.load() != 0u; }, 60000)) << direction;
    EXPECT_NE(t->iaeStream.load(), nullptr) << direction << ": the engine refused the stream";
    EXPECT_EQ(t->iaeAttr.protocol, 4u) << direction;
    EXPECT_EQ(t->iaeAttr.rate, 64000u) << direction;
    EXPECT_EQ(t->iaeAttr.sampleFreq, 16000u) << direction;
    EXPECT_EQ(t->iaeAttr.payloadType, 9u) << direction;
}

// A UDP socket bound on the loopback address; closed with the object.
struct LoopbackSocket {
    LoopbackSocket()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~LoopbackSocket()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    int fd = -1;
    sockaddr_in addr{};
};

// The peer's stream: 20 ms payloads of a 1 kHz tone at -10 dBFS coded by libavcodec at
// 64 kbit/s, in RTP with payload type 9 and the 8 kHz clock RFC 3551 gives G.722.
std::vector<std::vector<uint8_t>> PeerRtp()
{
    std::vector<std::vector<uint8_t>> payloads;
    av_peer::Codec enc("g722", true, 16000, 1, 64000);
    EXPECT_TRUE(enc.ok());
    if (!enc.ok()) {
        return {};
    }
    const audio_metrics::Pcm tone = audio_metrics::Tone(1000, 16000, 320u * (kPackets + 2u), 10362.0);
    for (size_t at = 0; payloads.size() < kPackets && at + 320u <= tone.size(); at += 320u) {
        EXPECT_TRUE(enc.Encode(&tone[at], 320, &payloads));
    }
    std::vector<std::vector<uint8_t>> rtp;
    for (size_t n = 0; n < payloads.size(); ++n) {
        std::vector<uint8_t> p(12 + payloads[n].size());
        const uint16_t seq = static_cast<uint16_t>(4000u + n);
        const uint32_t ts = 0x1000u + static_cast<uint32_t>(n) * 160u;
        p[0] = 0x80;
        p[1] = static_cast<uint8_t>(9u | (n == 0 ? 0x80u : 0u));
        p[2] = static_cast<uint8_t>(seq >> 8);
        p[3] = static_cast<uint8_t>(seq);
        for (int b = 0; b < 4; ++b) {
            p[4 + b] = static_cast<uint8_t>(ts >> (24 - 8 * b));
            p[8 + b] = static_cast<uint8_t>(0x13572468u >> (24 - 8 * b));
        }
        std::memcpy(p.data() + 12, payloads[n].data(), payloads[n].size());
        rtp.push_back(std::move(p));
    }
    return rtp;
}

void G722At64kOnTheRoad()
{
    BootService(vyra_test_path(REAL_ENGINE));
    ASSERT_EQ(AudGetServerInitStatus(), 1u);
    ASSERT_EQ(VyraAudioClientInit(), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return VyraAudioCheckReady() == 1u; }, 120000));
    ClientMap map;
    ASSERT_TRUE(map.ok());
    ASSERT_EQ(VyraAudioSetServerName(map.name().c_str()), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return AudOsStreamServiceIsInited() != 0u; }));

    // Receive: the plug-in's record, the channel's packet queues, the stream started.
    const VyraAudioCodecParam rcv = PluginRecord(1);
    uint32_t in = 0;
    ASSERT_EQ(VyraAudioCreateRcvChannel(&in), 0u);
    ASSERT_EQ(VyraAudioSetRcvCodec(in, &rcv), 0u);
    uint32_t qRtp = 0, qRtcp = 0;
    ASSERT_EQ(VyraAudioCreateDecRtpPacktBuf(&qRtp), 0u);
    ASSERT_EQ(VyraAudioCreateDecRtpPacktBuf(&qRtcp), 0u);
    ASSERT_EQ(VyraAudioSetDecRtpPacktBufId(in, 0, qRtp), 0u);
    ASSERT_EQ(VyraAudioSetDecRtpPacktBufId(in, 1, qRtcp), 0u);
    (void)VyraAudioActivateRtpPacktBuf(in, 0, qRtp, 1);
    ASSERT_EQ(VyraAudioStartRcvStream(in), 0u);
    AudioStreamTask *rt = AudioGetStreamTask(0, 0, in);
    ExpectOpenAt64k(rt, "receive");

    // Send: the same description for the other direction.
    const VyraAudioCodecParam snd = PluginRecord(0);
    uint32_t out = 0;
    ASSERT_EQ(VyraAudioCreateSendChannel(&out), 0u);
    ASSERT_EQ(VyraAudioSetSendCodec(out, &snd), 0u);
    const uint32_t qOut = map.Queue(16), qOutRtcp = map.Queue(4);
    ASSERT_EQ(VyraAudioSetEncRtpPacktBufId(out, 0, qOut), 0u);
    ASSERT_EQ(VyraAudioSetEncRtpPacktBufId(out, 1, qOutRtcp), 0u);
    ASSERT_EQ(VyraAudioStartSendStream(out), 0u);
    ExpectOpenAt64k(AudioGetStreamTask(0, 1, out), "send");

    // The peer's datagrams over the loopback, each into the receive queue as it arrives.
    const std::vector<std::vector<uint8_t>> peer = PeerRtp();
    ASSERT_EQ(peer.size(), kPackets);
    LoopbackSocket rx, tx;
    ASSERT_GE(rx.fd, 0);
    ASSERT_GE(tx.fd, 0);
    const uint32_t readBefore = rt->cnt.readOk.load();
    for (const std::vector<uint8_t> &p : peer) {
        ASSERT_EQ(sendto(tx.fd, p.data(), p.size(), 0, reinterpret_cast<const sockaddr *>(&rx.addr), sizeof(rx.addr)),
                  static_cast<ssize_t>(p.size()));
        uint8_t buf[2048];
        const ssize_t n = recv(rx.fd, buf, sizeof(buf), 0);
        ASSERT_EQ(n, static_cast<ssize_t>(p.size()));
        // The queue holds a few buffers: the service takes them as they come.
        ASSERT_TRUE(vyra::test::WaitFor([&] { return PutBuffer(qRtp, buf, static_cast<uint32_t>(n)); }));
    }
    EXPECT_TRUE(vyra::test::WaitFor([&] { return rt->cnt.readOk.load() - readBefore >= kPackets; }, 60000))
        << rt->cnt.readOk.load() - readBefore << " of " << kPackets << " packets reached the engine stream";

    EXPECT_EQ(VyraAudioStopSendStream(out), 0u);
    EXPECT_EQ(VyraAudioStopRcvStream(in), 0u);
    EXPECT_EQ(VyraAudioDelSendChannel(out), 0u);
    EXPECT_EQ(VyraAudioDelRcvChannel(in), 0u);
}

TEST(G722Road, TheMediaLayersStreamAt64kbitOpensBothWaysAndTakesAPeersPackets)
{
    AUDSVC_FRESH(G722At64kOnTheRoad());
}

}  // namespace
}  // namespace audsvc
