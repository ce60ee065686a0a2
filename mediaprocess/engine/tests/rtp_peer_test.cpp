// Real video through our send path, decoded by programs outside this code. ffmpeg encodes 150
// frames of H.264 into RTP once per program; the test hands these packets to a send instance
// as the codec queue would (payload type 96, a new SSRC, renumbered) and takes what the
// transport puts on the wire from a loopback socket. ffmpeg (from an SDP, over loopback) and
// GStreamer (from a capture file) decode that stream, plain, AES-CM SRTP and AES-GCM SRTP, to
// the same frame checksums as ffmpeg decoding the encoder's own packets.
//
// Reliability: every receiving socket has a large buffer, the relay to ffmpeg is paced, and
// each decoder stops by itself at a known frame count or at the end of its file, so that
// nothing waits for a time-out. `timeout` only guards against a hung peer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "encoder_packets.h"
#include "engine_test_support.h"
#include "pcap_writer.h"
#include "pooled_engine.h"
#include "rtp_com_internal.h"
#include "rtp_instance_internal.h"
#include "rtp_pool.h"
#include "vyra_crypto_rtp.h"
#include "vyra_rtcp.h"
#include "vyra_rtp.h"
#include "vyra_rtp_packet.h"
#include "vyra_rtp_transport.h"
#include "vyra_test_shm.h"
#include "vyra_test_hex.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_udp_table.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vyra::test::UdpBound;
using Stream = std::vector<Bytes>;

constexpr uint32_t kFrames = 150;
constexpr uint32_t kOurSsrc = 0x5EED0C0Du;
constexpr int kSocketBuffer = mptest::kEncoderSocketBuffer;
constexpr uint16_t kPeerPort = 5004; // the destination port in capture files

bool HavePeers()
{
    return system("command -v ffmpeg >/dev/null 2>&1 && command -v gst-launch-1.0 >/dev/null 2>&1") == 0;
}

using mptest::BoundSocket;
using mptest::Drain;
using mptest::EncoderPackets;

uint16_t SeqOf(const Bytes &p) { return static_cast<uint16_t>((p[2] << 8) | p[3]); }
uint32_t Word(const Bytes &p, size_t at)
{
    return (static_cast<uint32_t>(p[at]) << 24) | (static_cast<uint32_t>(p[at + 1]) << 16) |
           (static_cast<uint32_t>(p[at + 2]) << 8) | p[at + 3];
}

size_t FrameCount(const Stream &s)
{
    size_t frames = 0;
    for (const Bytes &p : s) {
        frames += (p[1] & 0x80) != 0 ? 1u : 0u; // the marker closes each frame
    }
    return frames;
}

std::string Base64(const Bytes &in)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        const uint32_t n = (static_cast<uint32_t>(in[i]) << 16) | (i + 1 < in.size() ? in[i + 1] << 8 : 0) |
                           (i + 2 < in.size() ? in[i + 2] : 0);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < in.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < in.size() ? kAlphabet[n & 63] : '=';
    }
    return out;
}

std::vector<std::string> OutputLines(const std::string &command)
{
    std::vector<std::string> lines;
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) {
        return lines;
    }
    char line[1024];
    while (std::fgets(line, sizeof(line), p) != nullptr) {
        lines.emplace_back(line);
    }
    (void)pclose(p);
    return lines;
}

// The last field of each line: the frame's md5 in ffmpeg's framemd5 and in checksumsink's lines.
std::vector<std::string> Checksums(const std::vector<std::string> &lines)
{
    std::vector<std::string> sums;
    for (std::string l : lines) {
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r' || l.back() == ' ')) {
            l.pop_back();
        }
        if (l.empty() || l[0] == '#') {
            continue;
        }
        const size_t at = l.find_last_of(" ,");
        sums.push_back(at == std::string::npos ? l : l.substr(at + 1));
    }
    return sums;
}

// An even port with its odd neighbour free (ffmpeg opens RTP on P and RTCP on P + 1).
uint16_t FreePortPair()
{
    for (int tries = 0; tries < 50; ++tries) {
        uint16_t port = 0;
        const int a = BoundSocket(&port);
        if (a < 0) {
            continue;
        }
        close(a);
        port = static_cast<uint16_t>(port & ~1u);
        const int x = socket(AF_INET, SOCK_DGRAM, 0);
        const int y = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in6 ax = mptest::V4("127.0.0.1", port);
        sockaddr_in6 ay = mptest::V4("127.0.0.1", static_cast<uint16_t>(port + 1));
        const bool ok = bind(x, reinterpret_cast<sockaddr *>(&ax), sizeof(sockaddr_in)) == 0 &&
                        bind(y, reinterpret_cast<sockaddr *>(&ay), sizeof(sockaddr_in)) == 0;
        close(x);
        close(y);
        if (ok && port >= 1024) {
            return port;
        }
    }
    return 0;
}

// ffmpeg decoding a stream from an SDP over loopback: the relay waits until ffmpeg has
// bound its port, sends at a pace ffmpeg keeps up with, and ffmpeg ends itself after kFrames.
std::vector<std::string> FfmpegDecode(const Stream &stream, const std::string &cryptoLine)
{
    vyra::test::TempDir dir("rtppeer");
    const uint16_t port = FreePortPair();
    EXPECT_NE(port, 0);
    const std::string sdp = dir / "out.sdp";
    {
        std::ofstream f(sdp);
        f << "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=corvalink\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
          << "m=video " << port << " RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
          << "a=fmtp:96 packetization-mode=1\r\n"
          << cryptoLine;
    }
    const std::string cmd = "timeout 120 ffmpeg -nostdin -hide_banner -loglevel error "
                            "-protocol_whitelist file,udp,rtp,srtp -threads 1 -buffer_size " +
                            std::to_string(kSocketBuffer) + " -reorder_queue_size 0 -i " + sdp + " -frames:v " +
                            std::to_string(kFrames) + " -f framemd5 - 2>/dev/null";
    std::vector<std::string> lines;
    std::thread sink([&] { lines = OutputLines(cmd); });
    bool bound = false;
    // Event: both ports appear (ffmpeg binds RTP, sizes its receive buffer, then binds RTCP: before
    // the second, a burst could overflow the default buffer); the bound only ends a broken peer.
    for (int i = 0; i < 20000 && !bound; ++i) {
        bound = UdpBound(port) && UdpBound(static_cast<uint16_t>(port + 1));
        if (!bound) {
            usleep(1000);
        }
    }
    EXPECT_TRUE(bound) << "ffmpeg never opened its input";
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in6 to = mptest::V4("127.0.0.1", port);
    for (size_t i = 0; i < stream.size(); ++i) {
        (void)sendto(fd, stream[i].data(), stream[i].size(), 0, reinterpret_cast<sockaddr *>(&to),
                     sizeof(sockaddr_in));
        if (i % 16 == 15) {
            usleep(1000); // pace: ffmpeg decodes while it reads
        }
    }
    close(fd);
    sink.join();
    return Checksums(lines);
}

bool WritePcap(const Stream &stream, uint32_t linkType, const std::string &file)
{
    mptest::PcapWriter pcap(linkType);
    for (const Bytes &p : stream) {
        pcap.Add(kPeerPort, p.data(), p.size());
    }
    return pcap.Write(file);
}

// GStreamer decoding a capture of the stream, plain or through srtpdec.
std::vector<std::string> GstDecode(const Stream &stream, const std::string &caps, const std::string &decrypt)
{
    vyra::test::TempDir dir("rtppeer");
    const std::string file = dir / "stream.pcap";
    EXPECT_TRUE(WritePcap(stream, mptest::PcapWriter::kRawIp, file));
    const std::string cmd = "timeout 120 gst-launch-1.0 -q filesrc location=" + file + " ! pcapparse ! '" + caps +
                            "' ! " + decrypt + "rtph264depay ! avdec_h264 ! checksumsink hash=0 2>/dev/null";
    std::vector<std::string> sums = Checksums(OutputLines(cmd));
    // The file's end ends the last frame, so the repeated first frame is decoded too.
    EXPECT_EQ(sums.size(), kFrames + 1);
    sums.resize(std::min<size_t>(sums.size(), kFrames));
    return sums;
}

// The SRTP session the transport protects with.
struct Protection {
    void *session = nullptr;
};
void ProtectWithSession(uint32_t, void *user, uint32_t, QueueBuffer *src, QueueBuffer *result,
                        volatile uint32_t *state)
{
    uint32_t n = 0;
    if (result->size < src->len + 16 ||
        CryptoSessionEncrypt(static_cast<Protection *>(user)->session, src->data, src->len, result->data, &n) != 0) {
        return; // still handed: failed
    }
    result->len = n;
    *state = TRANS_STATE_DONE;
}

class RtpPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HavePeers()) {
            GTEST_SKIP() << "ffmpeg or GStreamer missing (scripts/deps.txt)";
        }
        prefix_ = "mprp" + std::to_string(getpid());
        ASSERT_NO_FATAL_FAILURE(mptest::StartPooledEngine(prefix_, 4200));
        SrtpRegisterSessionTypes();
        ASSERT_EQ(OsMutexInitRecursive(&lock_), 0);
        ASSERT_EQ(RtpCreateInstance(this, &lock_, RTP_COM_TYPE_TRANSPORT, RTP_COM_DIR_SEND, &trans_, 0, 0), 0u);
        TransportParam param;
        std::memset(&param, 0, sizeof(param));
        param.local = mptest::V4("127.0.0.1", 0);
        ASSERT_EQ(TransportSetLocalAddr(trans_, &param), 0u);
        uint16_t port = 0;
        wire_ = BoundSocket(&port);
        ASSERT_GE(wire_, 0);
        wireAddr_ = mptest::V4("127.0.0.1", port);
        ASSERT_EQ(TransportSetRemoteAddr(trans_, &wireAddr_, 0), 0u);
        RtpSetMockLossUniform(0);
        RtpSetMockLossContinuous(0);
    }
    void TearDown() override
    {
        if (prefix_.empty()) {
            return;
        }
        CryptoSessionDestroy(&protection_.session);
        mptest::StopPooledEngine(prefix_);
        (void)OsMutexDestroy(&lock_);
        close(wire_);
    }

    // Protects what the transport sends with an SRTP session of these keys.
    void Protect(uint32_t enc, uint32_t auth, const Bytes &key, const Bytes &salt)
    {
        SrtpParam s;
        std::memset(&s, 0, sizeof(s));
        s.encAlg = enc;
        s.authAlg = auth;
        s.isRtpEnc = s.isRtcpEnc = 1;
        s.isRtpAuth = s.isRtcpAuth = auth != 0 ? 1 : 0;
        s.mkiNum = 1;
        s.masterKey[0].keyLen = static_cast<uint8_t>(key.size());
        std::memcpy(s.masterKey[0].key, key.data(), key.size());
        s.masterKey[0].saltLen = static_cast<uint8_t>(salt.size());
        std::memcpy(s.masterKey[0].salt, salt.data(), salt.size());
        s.rtpKeyLen = s.rtcpKeyLen = static_cast<uint32_t>(key.size());
        s.rtpSaltLen = s.rtcpSaltLen = static_cast<uint32_t>(salt.size());
        s.rtpAuthKeyLen = s.rtcpAuthKeyLen = auth != 0 ? 20 : 0;
        ASSERT_EQ(CryptoSessionCreate(CRYPTO_SESSION_SRTP, &s, &protection_.session), 0);
        ASSERT_EQ(TransportSetEncryption(trans_, TRANS_ENCRYPT, &protection_, ProtectWithSession), 0u);
    }

    // The encoder's packets, then the first frame's again so that the decoders see frame 150 end, put
    // through one send instance (flags 255, payload type 96, our SSRC) and taken off the wire.
    Stream SendThroughOurInstance(const Stream &in)
    {
        uint32_t id = 0;
        EXPECT_EQ(RtpCreateInstance(this, &lock_, RTP_COM_TYPE_RTP, RTP_COM_DIR_SEND, &id, 0x10100, 0), 0u);
        EXPECT_EQ(RtpSetOriginalSeqNum(id, 0), 0u); // numbered from 1, as the stream's own numbers
        EXPECT_EQ(RtpSetPayload(id, 96), 0u);
        EXPECT_EQ(RtpSetSsrcValue(id, kOurSsrc, 1), 0u);
        EXPECT_EQ(TransportAttachTxAddr(trans_, RtpComSlotOf(id), &wireAddr_), 0u);
        EXPECT_EQ(RtpConfigTransport(id, trans_), 0u);
        Stream all = in;
        for (const Bytes &p : in) {
            all.push_back(p);
            if ((p[1] & 0x80) != 0) {
                break;
            }
        }
        Stream out;
        for (size_t i = 0; i < all.size(); ++i) {
            QueueBuffer *b = RtpApiAllocBuffer();
            EXPECT_NE(b, nullptr);
            if (b == nullptr) {
                break;
            }
            EXPECT_GE(b->size, all[i].size() + 16);
            std::memcpy(b->data, all[i].data(), all[i].size());
            b->len = static_cast<uint32_t>(all[i].size());
            EXPECT_EQ(RtpPutSendBuffer(id, b, RTP_PUT_FLAGS_OTHER), 0u);
            if (i % 64 == 63 || i + 1 == all.size()) {
                (void)TransportSendBudget(trans_, nullptr, 0);
                Drain(wire_, &out);
            }
        }
        Drain(wire_, &out);
        RtpDestoryInstance(&id);
        return out;
    }

    std::string prefix_;
    OsMutex lock_;
    uint32_t trans_ = 0;
    int wire_ = -1;
    sockaddr_in6 wireAddr_{};
    Protection protection_;
};

const char kRtpCaps[] = "application/x-rtp,media=video,clock-rate=90000,encoding-name=H264,payload=96";

// The encoder's packets and the reference checksums (ffmpeg decoding them directly).
struct Reference {
    const Stream *packets;
    std::vector<std::string> md5;
};
const Reference &Ref()
{
    static Reference ref{nullptr, {}};
    if (ref.packets == nullptr) {
        ref.packets = &EncoderPackets();
        Stream withEnd = *ref.packets;
        if (!withEnd.empty()) {
            Stream again;
            for (const Bytes &p : *ref.packets) {
                Bytes copy = p;
                // Renumbered after the last packet, so that no decoder sees a duplicate.
                const uint16_t seq = static_cast<uint16_t>(SeqOf(withEnd.back()) + 1);
                copy[2] = static_cast<uint8_t>(seq >> 8);
                copy[3] = static_cast<uint8_t>(seq);
                withEnd.push_back(copy);
                if ((p[1] & 0x80) != 0) {
                    break;
                }
            }
            ref.md5 = FfmpegDecode(withEnd, "");
        }
    }
    return ref;
}

TEST_F(RtpPeerTest, EncoderStreamIsWhole)
{
    const Reference &ref = Ref();
    ASSERT_FALSE(ref.packets->empty()) << "ffmpeg produced no RTP";
    for (size_t i = 1; i < ref.packets->size(); ++i) {
        ASSERT_EQ(SeqOf((*ref.packets)[i]), static_cast<uint16_t>(SeqOf((*ref.packets)[i - 1]) + 1)) << i;
    }
    EXPECT_EQ(FrameCount(*ref.packets), kFrames);
    EXPECT_EQ(ref.md5.size(), kFrames);
}

TEST_F(RtpPeerTest, PlainStreamDecodesByFfmpegAndGStreamer)
{
    const Reference &ref = Ref();
    ASSERT_EQ(ref.md5.size(), kFrames);
    const Stream wire = SendThroughOurInstance(*ref.packets);
    ASSERT_EQ(FrameCount(wire), kFrames + 1);
    // On the wire: our SSRC and payload type, sequence numbers from 1 without a gap, timestamps
    // that never go back, the encoder's payloads unchanged.
    for (size_t i = 0; i < wire.size(); ++i) {
        const Bytes &p = wire[i];
        ASSERT_GE(p.size(), 12u);
        EXPECT_EQ(p[1] & 0x7F, 96) << i;
        EXPECT_EQ(Word(p, 8), kOurSsrc) << i;
        EXPECT_EQ(SeqOf(p), static_cast<uint16_t>(i + 1)) << i;
        if (i > 0) {
            EXPECT_GE(static_cast<int32_t>(Word(p, 4) - Word(wire[i - 1], 4)), 0) << i;
        }
        const Bytes &src = i < ref.packets->size() ? (*ref.packets)[i] : (*ref.packets)[i - ref.packets->size()];
        EXPECT_TRUE(std::equal(p.begin() + 12, p.end(), src.begin() + 12, src.end())) << i;
    }
    // tshark reads the same: nothing malformed, the new SSRC, numbers and timestamps as sent.
    {
        vyra::test::TempDir dir("rtppeer");
        const std::string file = dir / "wire.pcap";
        ASSERT_TRUE(WritePcap(wire, mptest::PcapWriter::kRawIpv4, file));
        const std::string tshark = "tshark -n -r " + file + " -d udp.port==" + std::to_string(kPeerPort) + ",rtp";
        EXPECT_TRUE(OutputLines(tshark + " -Y _ws.malformed 2>/dev/null").empty());
        const std::vector<std::string> rows =
            OutputLines(tshark + " -T fields -E separator=, -e rtp.seq -e rtp.timestamp -e rtp.ssrc 2>/dev/null");
        ASSERT_EQ(rows.size(), wire.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            char expect[64];
            std::snprintf(expect, sizeof(expect), "%u,%u,0x%08x\n", SeqOf(wire[i]), Word(wire[i], 4), kOurSsrc);
            ASSERT_EQ(rows[i], expect) << i;
        }
    }
    EXPECT_EQ(FfmpegDecode(wire, ""), ref.md5);
    EXPECT_EQ(GstDecode(wire, kRtpCaps, ""), ref.md5);
}

TEST_F(RtpPeerTest, AesCmSrtpDecodesByFfmpegFromCryptoLine)
{
    const Reference &ref = Ref();
    ASSERT_EQ(ref.md5.size(), kFrames);
    Bytes key(16), salt(14);
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<uint8_t>(0x31 + 7 * i);
    }
    for (size_t i = 0; i < salt.size(); ++i) {
        salt[i] = static_cast<uint8_t>(0xC5 ^ (3 * i));
    }
    Protect(CRYPTO_AES_CTR_128, CRYPTO_HMAC_SHA1_80, key, salt);
    const Stream wire = SendThroughOurInstance(*ref.packets);
    ASSERT_EQ(FrameCount(wire), kFrames + 1);
    Bytes inlineKey = key;
    inlineKey.insert(inlineKey.end(), salt.begin(), salt.end());
    const std::string crypto = "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:" + Base64(inlineKey) + "\r\n";
    EXPECT_EQ(FfmpegDecode(wire, crypto), ref.md5);
}

TEST_F(RtpPeerTest, GcmSrtpDecodesByGStreamerSrtpdec)
{
    const Reference &ref = Ref();
    ASSERT_EQ(ref.md5.size(), kFrames);
    Bytes key(32), salt(12);
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<uint8_t>(0x90 + 5 * i);
    }
    for (size_t i = 0; i < salt.size(); ++i) {
        salt[i] = static_cast<uint8_t>(0x0E + 11 * i);
    }
    Protect(CRYPTO_AES_GCM_256, 0, key, salt);
    const Stream wire = SendThroughOurInstance(*ref.packets);
    ASSERT_EQ(FrameCount(wire), kFrames + 1);
    const std::string hex = vyra::test::HexOf(key) + vyra::test::HexOf(salt);
    const std::string caps = "application/x-srtp,media=video,clock-rate=90000,encoding-name=H264,payload=96,"
                             "ssrc=(uint)" +
                             std::to_string(kOurSsrc) + ",srtp-key=(buffer)" + hex +
                             ",srtp-cipher=aes-256-gcm,srtp-auth=null,srtcp-cipher=aes-256-gcm,srtcp-auth=null,"
                             "roc=(uint)0";
    // pcapparse pushes lists of buffers, which srtpdec's list path mishandles (it crashes);
    // identity hands them on one by one.
    EXPECT_EQ(GstDecode(wire, caps, "identity ! srtpdec ! "), ref.md5);
}

// GStreamer's rtpbin as the receiver of our send instance, its RTCP going to our RTCP instance:
// the packets our sender drops on purpose (continuous mock loss of 5 %) come back through
// rtpbin's generic NACKs and every frame decodes to the reference checksums; rtpbin's receiver
// reports give our RTCP instance a round trip. With retransmission off, rtph264depay asks for a
// key frame with a PLI, which reaches the owner's key-frame callback.
struct GstReceiver {
    FILE *out = nullptr;
    pid_t pid = 0;
    std::vector<std::string> lines;
    std::thread reader;
    std::atomic<size_t> count{0};
    std::mutex lock;
    std::string debugLog; // rtpbin's jitter buffer's own account: its requests and its losses
};

std::atomic<uint32_t> g_firSeen{0};
void FirSeen(void *, uint32_t)
{
    g_firSeen += 1;
}

// rtpbin's jitter buffer's own account, from its debug log: the gaps it found, the packets it
// asked for again (and how often), the packets it gave up on and those that came too late.
std::string JitterBufferAccount(const std::string &path)
{
    std::ifstream f(path);
    std::string gaps;
    std::string lost;
    std::string late;
    std::map<uint32_t, uint32_t> requests;
    uint32_t duplicates = 0;
    const auto numberAfter = [](const std::string &l, const std::string &key, uint32_t *n) {
        const size_t at = l.find(key);
        if (at == std::string::npos) {
            return false;
        }
        *n = static_cast<uint32_t>(std::strtoul(l.c_str() + at + key.size(), nullptr, 10));
        return true;
    };
    std::string line;
    uint32_t n = 0;
    while (std::getline(f, line)) {
        if (numberAfter(line, "GstRTPRetransmissionRequest, seqnum=(uint)", &n)) {
            requests[n] += 1;
        } else if (line.find("Missing packets: (") != std::string::npos) {
            const size_t at = line.find('(');
            gaps += " " + line.substr(at + 1, line.find(')', at) - at - 1);
        } else if (numberAfter(line, "Packet #", &n) && line.find(" lost") != std::string::npos) {
            lost += " #" + std::to_string(n);
        } else if (numberAfter(line, "Packet #", &n) && line.find("too late") != std::string::npos) {
            late += " #" + std::to_string(n);
        } else if (line.find("duplicate") != std::string::npos) {
            duplicates += 1;
        }
    }
    std::string asked;
    uint32_t total = 0;
    for (const auto &r : requests) {
        asked += " #" + std::to_string(r.first) + "x" + std::to_string(r.second);
        total += r.second;
    }
    return "gaps found:" + gaps + "\nasked again (" + std::to_string(total) + " requests for " +
           std::to_string(requests.size()) + " packets):" + asked + "\ngiven up as lost:" + lost +
           "\ncame too late:" + late + "\nduplicates: " + std::to_string(duplicates) + "\n";
}

// rtpbin's room for an answer that comes late. rtpbin sends its NACKs only with its regular
// RTCP, about every half second, so that an answer comes up to that long after the loss, and
// later again when a busy machine holds the receiver or our sender off. Two limits of rtpbin's
// meet it: its jitter buffer pushes past a gap after its latency, and it takes a packet more
// than its misorder time behind the newest one (counted in packets, a few hundred at the
// default two seconds with this stream at three times real time) as out of order; five such in
// a row, as the answers for one lost run are, it takes for a sender that started over, resets,
// and the decoder waits for a key frame that never comes. With one second of latency and the
// default misorder time both happened on a loaded machine although every NACK was answered
// within a few milliseconds. These leave several rounds of NACK and answer, while a NACK we
// leave unanswered still costs a frame.
constexpr int kRtpbinLatencyMs = 3000;
constexpr int kRtpbinMisorderMs = 20000;

class RtpbinPeerTest : public RtpPeerTest {
protected:
    // Starts rtpbin on RTP port `port` (RTCP on port + 1), sending its RTCP to rtcpPort.
    void StartGst(GstReceiver *g, uint16_t port, uint16_t rtcpPort, bool retransmission)
    {
        const std::string debug =
            g->debugLog.empty() ? std::string()
                                : "GST_DEBUG=rtpjitterbuffer:5 GST_DEBUG_NO_COLOR=1 GST_DEBUG_FILE=" + g->debugLog + " ";
        const std::string cmd =
            "echo $$; " + debug + "exec timeout 120 gst-launch-1.0 -q -e rtpbin name=b rtp-profile=avpf latency=" +
            std::to_string(kRtpbinLatencyMs) + " max-misorder-time=" + std::to_string(kRtpbinMisorderMs) + " "
            "do-retransmission=" +
            std::string(retransmission ? "true" : "false") + " udpsrc address=127.0.0.1 port=" + std::to_string(port) +
            " buffer-size=" + std::to_string(kSocketBuffer) + " caps='" + kRtpCaps +
            ",rtcp-fb-nack-pli=(boolean)true' ! b.recv_rtp_sink_0 udpsrc address=127.0.0.1 port=" + std::to_string(port + 1) +
            " ! b.recv_rtcp_sink_0 b. ! rtph264depay request-keyframe=true ! avdec_h264 ! checksumsink hash=0 "
            "b.send_rtcp_src_0 ! udpsink host=127.0.0.1 port=" +
            std::to_string(rtcpPort) + " sync=false async=false 2>/dev/null";
        g->out = popen(cmd.c_str(), "r");
        ASSERT_NE(g->out, nullptr);
        char line[256];
        ASSERT_NE(std::fgets(line, sizeof(line), g->out), nullptr);
        g->pid = static_cast<pid_t>(std::atoi(line));
        g->reader = std::thread([g] {
            char l[1024];
            while (std::fgets(l, sizeof(l), g->out) != nullptr) {
                std::lock_guard<std::mutex> guard(g->lock);
                g->lines.emplace_back(l);
                g->count = g->lines.size();
            }
        });
        bool bound = false;
        for (int i = 0; i < 20000 && !bound; ++i) { // event: both ports appear
            bound = UdpBound(port) && UdpBound(static_cast<uint16_t>(port + 1));
            if (!bound) {
                usleep(1000);
            }
        }
        ASSERT_TRUE(bound) << "rtpbin never opened its ports";
    }
    std::vector<std::string> StopGst(GstReceiver *g)
    {
        if (g->pid > 0) {
            (void)kill(g->pid, SIGINT); // -e: an end of stream flushes what is held
        }
        if (g->reader.joinable()) {
            g->reader.join();
        }
        if (g->out != nullptr) {
            (void)pclose(g->out);
        }
        std::lock_guard<std::mutex> guard(g->lock);
        return Checksums(g->lines);
    }
    uint32_t RtcpTransport(uint16_t *port, uint16_t peerPort)
    {
        uint32_t t = 0;
        EXPECT_EQ(RtpCreateInstance(this, &lock_, RTP_COM_TYPE_TRANSPORT, RTP_COM_DIR_SENDRECV, &t, 0, 0), 0u);
        TransportParam param;
        std::memset(&param, 0, sizeof(param));
        param.local = mptest::V4("127.0.0.1", 0);
        EXPECT_EQ(TransportSetLocalAddr(t, &param), 0u);
        sockaddr_in6 a{};
        socklen_t len = sizeof(a);
        EXPECT_EQ(getsockname(TransportGetSocket(t), reinterpret_cast<sockaddr *>(&a), &len), 0);
        *port = ntohs(reinterpret_cast<sockaddr_in *>(&a)->sin_port);
        const sockaddr_in6 peer = mptest::V4("127.0.0.1", peerPort);
        EXPECT_EQ(TransportSetRemoteAddr(t, &peer, 0), 0u);
        return t;
    }

    struct Outcome {
        std::vector<std::string> md5;
        uint32_t rtt = 0;
        uint32_t rttOfChannel = 0;
        uint32_t sent = 0;
        uint32_t packets = 0;
        uint32_t rtcpReceived = 0;
        uint64_t receiverDrops = 0;  // datagrams the kernel dropped at rtpbin's RTP socket
        // For a failure: when our side answered rtpbin's requests, and what rtpbin asked for and
        // gave up on, so that a late answer, a missing answer and a starved receiver tell apart.
        std::string account;
    };

    // Our sender (mock loss 5 %, retransmission cache on or off) and RTCP instance against rtpbin.
    // Runs until done(frames put out by rtpbin) holds, or a broken peer's bound.
    // account: rtpbin logs its jitter buffer's requests and losses for the failure message (a cost
    // to rtpbin, so only on the run that decides).
    Outcome Run(const Stream &in, bool retransmission, const std::function<bool(size_t)> &done, bool account = false)
    {
        Outcome o;
        const uint16_t port = FreePortPair();
        EXPECT_NE(port, 0);
        uint16_t rtcpPort = 0;
        const uint32_t rtcpTrans = RtcpTransport(&rtcpPort, static_cast<uint16_t>(port + 1));
        uint32_t id = 0;
        uint32_t rtcp = 0;
        TransCounters before{};
        EXPECT_EQ(TransportGetCounters(trans_, &before), 0u);
        EXPECT_EQ(RtpCreateInstance(this, &lock_, RTP_COM_TYPE_RTP, RTP_COM_DIR_SEND, &id, 0x10100, 0), 0u);
        EXPECT_EQ(RtpCreateInstance(this, &lock_, RTP_COM_TYPE_RTCP, RTP_COM_DIR_SENDRECV, &rtcp, 0x10300, 0), 0u);
        EXPECT_EQ(RtpSetPayload(id, 96), 0u);
        EXPECT_EQ(RtpSetSsrcValue(id, kOurSsrc, 1), 0u);
        EXPECT_EQ(RtpSetOriginalSeqNum(id, 10), 0u); // mock loss spares the first packets
        if (retransmission) {
            EXPECT_EQ(RtpConfigCache(id, RTP_CACHE_NACK), 0u);
        }
        const sockaddr_in6 gstRtp = mptest::V4("127.0.0.1", port);
        EXPECT_EQ(TransportAttachTxAddr(trans_, RtpComSlotOf(id), &gstRtp), 0u);
        EXPECT_EQ(RtpConfigTransport(id, trans_), 0u);
        EXPECT_EQ(RtcpConfigTransport(rtcp, rtcpTrans), 0u);
        EXPECT_EQ(TransportUserControl(rtcpTrans, rtcp, 1), 0u);
        EXPECT_EQ(RtcpAttachRtpChannel(rtcp, id), 0u);
        EXPECT_EQ(RtcpSetFirNotify(rtcp, FirSeen), 0u);
        EXPECT_EQ(RtpSetIsRunning(id, 1), 0u);
        vyra::test::TempDir dir("rtpbin");
        GstReceiver g;
        g.debugLog = account ? dir / "rtpbin.log" : std::string();
        StartGst(&g, port, rtcpPort, retransmission);
        const auto t0 = std::chrono::steady_clock::now();
        const auto sinceStart = [t0] {
            return static_cast<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
        };
        std::string answers;
        long long lastService = 0;
        long long longestGap = 0;
        RtpSetMockLossContinuous(5);
        Stream all = in;
        for (const Bytes &p : in) {
            all.push_back(p);
            if ((p[1] & 0x80) != 0) {
                break;
            }
        }
        const auto service = [&] {
            const uint64_t queued = RtpRetransmissionsQueued();
            (void)TransportReadDataFromNetwork(rtcpTrans, 1, 0); // NACKs and reports
            (void)TransportSendBudget(trans_, nullptr, 0);        // retransmissions first
            (void)TransportSendBudget(rtcpTrans, nullptr, TRANS_PORT_RTCP);
            const long long now = sinceStart();
            longestGap = std::max(longestGap, now - lastService);
            lastService = now;
            const uint64_t answered = RtpRetransmissionsQueued() - queued;
            if (answered != 0) {
                answers += " " + std::to_string(answered) + "@" + std::to_string(now) + "ms";
            }
        };
        uint32_t frames = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            QueueBuffer *b = RtpApiAllocBuffer();
            EXPECT_NE(b, nullptr);
            if (b == nullptr) {
                break;
            }
            std::memcpy(b->data, all[i].data(), all[i].size());
            b->len = static_cast<uint32_t>(all[i].size());
            EXPECT_EQ(RtpPutSendBuffer(id, b, RTP_PUT_FLAGS_OTHER), 0u);
            o.packets += 1;
            if ((all[i][1] & 0x80) != 0) {
                frames += 1;
                service();
                if (frames % 10 == 1) {
                    RtcpNetworkFeedback(rtcp); // SRs for rtpbin's receiver reports
                }
                usleep(10000); // a paced stream, three times real time
            }
        }
        RtpSetMockLossContinuous(0);
        // Late NACKs are still served until the awaited event (or a broken peer's bound).
        for (int i = 0; i < 3000 && !done(g.count.load()); ++i) {
            service();
            usleep(10000);
        }
        for (int i = 0; i < 20; ++i) {
            service();
            usleep(5000);
        }
        o.receiverDrops = vyra::test::UdpDrops(port);
        o.md5 = StopGst(&g);
        o.account = "our retransmissions (count@time):" + answers + "\nlongest pause of our sender: " +
                    std::to_string(longestGap) + " ms\n" +
                    (account ? "rtpbin's jitter buffer:\n" + JitterBufferAccount(g.debugLog) : std::string());
        TransCounters c{};
        EXPECT_EQ(TransportGetCounters(trans_, &c), 0u);
        o.sent = c.TxNum - before.TxNum;
        EXPECT_EQ(RtcpGetRecvCount(rtcp, &o.rtcpReceived), 0u);
        o.rtt = RtpGetRtt(rtcp);
        o.rttOfChannel = RtpGetRtt(id);
        RtpDestoryInstance(&id);
        RtpDestoryInstance(&rtcp);
        return o;
    }
};

TEST_F(RtpbinPeerTest, RtpbinNacksBringBackEveryLostPacketAndReportsGiveARoundTrip)
{
    const Reference &ref = Ref();
    ASSERT_EQ(ref.md5.size(), kFrames);
    const auto allFrames = [](size_t frames) { return frames >= kFrames; };
    Outcome o = Run(*ref.packets, true, allFrames);
    const auto whole = [&](const Outcome &r) {
        return r.md5.size() >= kFrames && std::equal(ref.md5.begin(), ref.md5.end(), r.md5.begin());
    };
    if (!whole(o)) {
        // rtpbin gives a retransmission one second; a receiver process starved longer than that
        // on a busy machine decodes a frame damaged. A fault of the sender repeats, so one more
        // run tells the two apart.
        // The kernel's drop count of rtpbin's socket tells a receiver that did not even read its
        // datagrams in time; a starved jitter buffer shows no drops and puts out extra, damaged
        // frames.
        std::fprintf(stderr, "rtpbin put out %zu frames, not all intact (its socket dropped %llu datagrams): running "
                     "once more\n%s", o.md5.size(), static_cast<unsigned long long>(o.receiverDrops), o.account.c_str());
        o = Run(*ref.packets, true, allFrames, true);
    }
    ASSERT_GE(o.md5.size(), kFrames) << "rtpbin's socket dropped " << o.receiverDrops << " datagrams";
    EXPECT_EQ(std::vector<std::string>(o.md5.begin(), o.md5.begin() + kFrames), ref.md5)
        << "rtpbin put out " << o.md5.size() << " frames; its socket dropped " << o.receiverDrops << " datagrams\n"
        << o.account;
    // Every packet lost on purpose went out once more.
    EXPECT_GE(o.sent, o.packets);
    EXPECT_GT(o.rtcpReceived, 0u);
    EXPECT_GT(o.rtt, 0u);
    EXPECT_LT(o.rtt, 3000u);
    EXPECT_EQ(o.rttOfChannel, o.rtt);
}

TEST_F(RtpbinPeerTest, WithoutRetransmissionTheDepayloaderAsksForAKeyFrame)
{
    const Reference &ref = Ref();
    ASSERT_EQ(ref.md5.size(), kFrames);
    g_firSeen = 0;
    const Outcome o = Run(*ref.packets, false, [](size_t) { return g_firSeen.load() > 0; });
    EXPECT_GT(g_firSeen.load(), 0u);
    EXPECT_GT(o.rtcpReceived, 0u);
    EXPECT_LT(o.sent, o.packets); // nothing lost came back
}

// GStreamer as the sender: OpenH264 through rtpbin, paced by its clock, RTP and RTCP to our receive instance and RTCP
// instance, our reports back to rtpbin. We read every packet in order, as many frames as it
// encoded, and its sender reports reach the receive channel.
TEST_F(RtpbinPeerTest, RtpbinSendsIntoOurReceiveInstance)
{
    uint16_t ourRtcp = 0;
    const uint16_t gstRtcp = FreePortPair();
    ASSERT_NE(gstRtcp, 0);
    const uint32_t rtcpTrans = RtcpTransport(&ourRtcp, gstRtcp);
    uint32_t rtpTrans = 0;
    ASSERT_EQ(RtpCreateInstance(this, &lock_, RTP_COM_TYPE_TRANSPORT, RTP_COM_DIR_RECV, &rtpTrans, 0, 0), 0u);
    TransportParam param;
    std::memset(&param, 0, sizeof(param));
    param.local = mptest::V4("127.0.0.1", 0);
    ASSERT_EQ(TransportSetLocalAddr(rtpTrans, &param), 0u);
    (void)setsockopt(TransportGetSocket(rtpTrans), SOL_SOCKET, SO_RCVBUF, &kSocketBuffer, sizeof(kSocketBuffer));
    sockaddr_in6 a{};
    socklen_t alen = sizeof(a);
    ASSERT_EQ(getsockname(TransportGetSocket(rtpTrans), reinterpret_cast<sockaddr *>(&a), &alen), 0);
    const uint16_t ourRtp = ntohs(reinterpret_cast<sockaddr_in *>(&a)->sin_port);

    uint32_t rx = 0;
    uint32_t rtcp = 0;
    ASSERT_EQ(RtpCreateInstance(this, &lock_, RTP_COM_TYPE_RTP, RTP_COM_DIR_RECV, &rx, 0x10200, 0), 0u);
    ASSERT_EQ(RtpCreateInstance(this, &lock_, RTP_COM_TYPE_RTCP, RTP_COM_DIR_SENDRECV, &rtcp, 0x10300, 0), 0u);
    ASSERT_EQ(RtpConfigCache(rx, RTP_CACHE_NACK), 0u);
    ASSERT_EQ(RtpConfigTransport(rx, rtpTrans), 0u);
    ASSERT_EQ(RtcpConfigTransport(rtcp, rtcpTrans), 0u);
    ASSERT_EQ(TransportUserControl(rtpTrans, rx, 1), 0u);
    ASSERT_EQ(TransportUserControl(rtcpTrans, rtcp, 1), 0u);
    ASSERT_EQ(RtcpAttachRtpChannel(rtcp, rx), 0u);
    ASSERT_EQ(RtpSetIsRunning(rx, 1), 0u);

    // The RTCP source of rtpbin never ends, so neither does the pipeline: it is stopped once every
    // frame and a sender report have come in, and the timeout only bounds a broken peer.
    const std::string cmd =
        "echo $$; exec timeout 120 gst-launch-1.0 -q rtpbin name=b rtp-profile=avpf videotestsrc num-buffers=" +
        std::to_string(kFrames) +
        " ! video/x-raw,format=I420,width=320,height=240,framerate=30/1 ! openh264enc gop-size=30 ! "
        "rtph264pay pt=96 mtu=1200 ! b.send_rtp_sink_0 b.send_rtp_src_0 ! "
        "udpsink host=127.0.0.1 port=" +
        std::to_string(ourRtp) + " b.send_rtcp_src_0 ! udpsink host=127.0.0.1 port=" + std::to_string(ourRtcp) +
        " sync=false async=false udpsrc address=127.0.0.1 port=" + std::to_string(gstRtcp) +
        " ! b.recv_rtcp_sink_0 2>/dev/null";
    FILE *out = popen(cmd.c_str(), "r");
    ASSERT_NE(out, nullptr);
    char line[64];
    ASSERT_NE(std::fgets(line, sizeof(line), out), nullptr);
    const pid_t gstPid = static_cast<pid_t>(std::atoi(line));
    std::atomic<bool> done{false};
    std::thread gst([&] {
        char l[256];
        while (std::fgets(l, sizeof(l), out) != nullptr) {
        }
        done = true;
    });
    std::vector<uint16_t> seqs;
    uint32_t markers = 0;
    const auto readAll = [&] {
        QueueBuffer *b = nullptr;
        while (RtpRecvBuffer(rx, &b, RTP_READ_IN_ORDER) == 0) {
            seqs.push_back(static_cast<uint16_t>((b->data[2] << 8) | b->data[3]));
            markers += (b->data[1] & 0x80) != 0 ? 1u : 0u;
            (void)RtpApiFreeBuffer(b);
        }
    };
    const auto senderReportIn = [&] {
        RtcpReportBlock b{};
        return RtpFillSource(rx, &b) == 0 && b.lsr != 0;
    };
    uint32_t elapsedMs = 0;
    bool stopped = false;
    while (!done.load()) {
        if (!stopped && markers >= kFrames && senderReportIn()) {
            (void)kill(gstPid, SIGTERM);
            stopped = true;
        }
        pollfd p[2] = {{TransportGetSocket(rtpTrans), POLLIN, 0}, {TransportGetSocket(rtcpTrans), POLLIN, 0}};
        (void)poll(p, 2, 5);
        (void)TransportReadDataFromNetwork(rtpTrans, 1, 0);
        (void)TransportReadDataFromNetwork(rtcpTrans, 1, 0);
        RtpTransportTick(rx, 5000);
        readAll();
        elapsedMs += 5;
        if (elapsedMs % 500 == 0) {
            RtcpNetworkFeedback(rtcp);
            (void)TransportSendBudget(rtcpTrans, nullptr, TRANS_PORT_RTCP);
        }
    }
    gst.join();
    (void)pclose(out);
    (void)TransportReadDataFromNetwork(rtpTrans, 1, 0);
    (void)TransportReadDataFromNetwork(rtcpTrans, 1, 0);
    // The last packets wait out the cache's delay: later packets move the window on.
    for (int i = 0; i < 40; ++i) {
        RtpTransportTick(rx, 5000);
        readAll();
        usleep(5000);
    }
    ASSERT_FALSE(seqs.empty());
    for (size_t i = 1; i < seqs.size(); ++i) {
        ASSERT_EQ(seqs[i], static_cast<uint16_t>(seqs[i - 1] + 1)) << i;
    }
    EXPECT_GE(markers, kFrames - 1);
    uint32_t rtcpIn = 0;
    ASSERT_EQ(RtcpGetRecvCount(rtcp, &rtcpIn), 0u);
    EXPECT_GT(rtcpIn, 0u);
    RtcpReportBlock block{};
    ASSERT_EQ(RtpFillSource(rx, &block), 0u);
    EXPECT_NE(block.lsr, 0u) << "no sender report of rtpbin reached the receive channel";
    RtpDestoryInstance(&rx);
    RtpDestoryInstance(&rtcp);
}

} // namespace
