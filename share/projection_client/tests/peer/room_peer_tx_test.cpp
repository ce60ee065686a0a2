// The room device's sending side against independent receivers: its datagrams are opened by
// Python's cryptography package (not OpenSSL's EVP calls of the peer), written to a pcap by that
// script, and depacketised and decoded by GStreamer; the pictures equal ffmpeg's decode of the
// same access units and the Opus tone comes out at its frequency. Against the peer's own receiver
// it answers NACKs and key-frame requests.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "room_peer_pattern.h"
#include "room_peer_rx.h"
#include "room_peer_rx_wire.h"
#include "room_peer_tx.h"
#include "room_peer_test_util.h"
#include "vyra_test_command.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_tone.h"

namespace {

using namespace roompeer;
using vyra::test::HaveCommand;
using vyra::test::OutputLines;
using vyra::test::TempDir;
using testutil::FfmpegFrameMd5s;
using testutil::Hex;
using testutil::ReadFile;
using testutil::WriteUnits;

AirKeys Keys(uint32_t cipher)
{
    return testutil::TestKeys(cipher);
}




// A UDP socket that keeps every datagram it gets.
class Capture {
public:
    Capture()
    {
        fd_ = rxwire::OpenUdp("127.0.0.1", 0, 8 << 20, port_);
        thread_ = std::thread([this] { Run(); });
    }
    ~Capture()
    {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    uint16_t port() const { return port_; }
    bool WaitCount(size_t n)
    {
        std::unique_lock<std::mutex> l(mu_);
        return cv_.wait_for(l, std::chrono::seconds(20), [&] { return got_.size() >= n; });
    }
    std::vector<Buf> Take()
    {
        std::lock_guard<std::mutex> l(mu_);
        return std::move(got_);
    }

private:
    void Run()
    {
        Buf b(65536);
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) {
                continue;
            }
            const ssize_t n = recv(fd_, b.data(), b.size(), 0);
            if (n <= 0) {
                continue;
            }
            std::lock_guard<std::mutex> l(mu_);
            got_.emplace_back(b.begin(), b.begin() + n);
            cv_.notify_all();
        }
    }
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Buf> got_;
    std::thread thread_;
};

// Opens each datagram (multiplex id, RTP header in clear, sealed payload) with the cryptography
// package and writes the clear RTP packets into a classic pcap, each in an IPv4/UDP datagram to
// port 5004.
const char kOpenScript[] = R"PY(
import struct, sys
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives import padding
cipher, key, iv, aad, src, dst = int(sys.argv[1]), bytes.fromhex(sys.argv[2]), bytes.fromhex(sys.argv[3]), \
    bytes.fromhex(sys.argv[4]), sys.argv[5], sys.argv[6]
data = open(src, 'rb').read()
out = open(dst, 'wb')
out.write(struct.pack('<IHHiIII', 0xa1b2c3d4, 2, 4, 0, 0, 65535, 101))
at, n = 0, 0
while at < len(data):
    (size,) = struct.unpack_from('<I', data, at)
    d = data[at + 4:at + 4 + size]
    at += 4 + size
    rtp = d[2:]
    h = 12 + 4 * (rtp[0] & 15)
    if rtp[0] & 0x10:
        h += 4 + 4 * struct.unpack_from('>H', rtp, h + 2)[0]
    if cipher == 11:
        clear = AESGCM(key).decrypt(iv, rtp[h:], aad)
    else:
        dec = Cipher(algorithms.AES(key), modes.CBC(iv)).decryptor()
        unpad = padding.PKCS7(128).unpadder()
        clear = unpad.update(dec.update(rtp[h:]) + dec.finalize()) + unpad.finalize()
    pkt = rtp[:h] + clear
    udp = struct.pack('>HHHH', 5004, 5004, 8 + len(pkt), 0) + pkt
    ip = struct.pack('>BBHHHBBH4s4s', 0x45, 0, 20 + len(udp), n & 0xffff, 0, 64, 17, 0,
                     bytes([127, 0, 0, 1]), bytes([127, 0, 0, 1]))
    words = struct.unpack('>10H', ip)
    s = sum(words)
    while s >> 16:
        s = (s & 0xffff) + (s >> 16)
    ip = ip[:10] + struct.pack('>H', ~s & 0xffff) + ip[12:]
    frame = ip + udp
    out.write(struct.pack('<IIII', n // 30, (n % 30) * 33333, len(frame), len(frame)))
    out.write(frame)
    n += 1
print(n)
)PY";

bool HavePythonCrypto()
{
    return HaveCommand("python3") &&
           std::system("python3 -c 'import cryptography.hazmat.primitives.ciphers.aead' 2>/dev/null") == 0;
}

// The datagrams opened by the script into a pcap; the number of packets it wrote.
int OpenToPcap(const AirKeys &k, const std::vector<Buf> &datagrams, TempDir &dir, const std::string &pcap)
{
    std::ofstream(dir / "open.py") << kOpenScript;
    {
        std::ofstream f(dir / "datagrams", std::ios::binary);
        for (const Buf &d : datagrams) {
            const uint32_t n = uint32_t(d.size());
            f.write(reinterpret_cast<const char *>(&n), 4);
            f.write(reinterpret_cast<const char *>(d.data()), long(d.size()));
        }
    }
    const std::vector<std::string> out =
        OutputLines("python3 " + (dir / "open.py") + " " + std::to_string(k.cipher) + " " + Hex(k.key) + " " +
                    Hex(k.iv) + " " + Hex(k.aad) + " " + (dir / "datagrams") + " " + pcap + " 2>&1");
    return out.size() == 1 ? std::atoi(out[0].c_str()) : -1;
}


// 60 pictures of the test pattern, encoded here (an IDR every 30).
std::vector<Buf> PatternUnits(int w, int h, int frames, int gop = 30)
{
    H264Encoder::Options eo;
    eo.width = w;
    eo.height = h;
    eo.gop = gop;
    eo.crf = 20;
    H264Encoder enc(eo);
    std::vector<Buf> units;
    if (!enc.ok()) {
        return units;
    }
    for (int f = 0; f < frames; ++f) {
        const std::vector<uint32_t> px = DrawPattern(uint32_t(500 + f), w, h);
        Buf au;
        if (!enc.EncodeBgrx(px.data(), w, au) || au.empty()) {
            return {};
        }
        units.push_back(std::move(au));
    }
    return units;
}

TEST(RoomPeerTx, PacketForms)
{
    // SPS, PPS and an IDR of 2500 bytes, 3- and 4-byte start codes mixed.
    Buf au = {0, 0, 0, 1, 0x67, 0x42, 0xc0, 0x1f, 0, 0, 1, 0x68, 0xce, 0x3c, 0x80, 0, 0, 0, 1, 0x65};
    for (int i = 0; i < 2499; ++i) {
        au.push_back(uint8_t(0x10 + i % 200));
    }
    const std::vector<Buf> nals = SplitAnnexB(au);
    ASSERT_EQ(nals.size(), 3u);
    EXPECT_EQ(Hex(nals[0]), "6742c01f");
    EXPECT_EQ(Hex(nals[1]), "68ce3c80");
    EXPECT_EQ(nals[2].size(), 2500u);
    struct Case {
        size_t maxPayload;
        bool aggregate;
        std::vector<std::pair<uint8_t, size_t>> packets;  // first byte (or first two for FU-A), size
    } cases[] = {
        {1000, true, {{0x78, 1 + 2 + 4 + 2 + 4}, {0x85, 1000}, {0x05, 1000}, {0x45, 2 + 503}}},
        {1000, false, {{0x67, 4}, {0x68, 4}, {0x85, 1000}, {0x05, 1000}, {0x45, 505}}},
        {3000, true, {{0x78, 13}, {0x65, 2500}}},
    };
    for (const Case &c : cases) {
        const std::vector<Buf> p = PacketizeH264(au, c.maxPayload, c.aggregate);
        ASSERT_EQ(p.size(), c.packets.size()) << c.maxPayload;
        for (size_t i = 0; i < p.size(); ++i) {
            const bool fu = (p[i][0] & 0x1f) == 28;
            EXPECT_EQ(fu ? p[i][1] : p[i][0], c.packets[i].first) << c.maxPayload << " " << i;
            EXPECT_EQ(p[i].size(), c.packets[i].second) << c.maxPayload << " " << i;
            if (fu) {
                EXPECT_EQ(p[i][0], 0x7c) << "FU indicator keeps F and NRI of the unit";
            }
        }
    }
}

TEST(RoomPeerTx, HostileDatagramsAreDroppedAndCounted)
{
    MediaReceiver::Options ro;
    ro.keys = Keys(kAirGcm);
    MediaReceiver rx(ro);
    ASSERT_TRUE(rx.Start());
    MediaSender::Options o;
    o.port = rx.port();
    o.keys = ro.keys;
    o.index = 4;
    MediaSender tx(o);
    ASSERT_TRUE(tx.Start());
    const std::vector<Buf> hostile = HostileDatagrams(4);
    ASSERT_EQ(hostile.size(), 5u);
    for (const Buf &d : hostile) {
        ASSERT_TRUE(tx.SendRaw(d));
    }
    ASSERT_TRUE(rx.WaitFor([](const RxCounters &c) { return c.datagrams >= 5; }, 20000));
    const RxCounters c = rx.Counters();
    EXPECT_EQ(c.badMux, 2u);
    EXPECT_EQ(c.badRtp, 1u);
    EXPECT_EQ(c.tagFailures, 2u);
    EXPECT_EQ(c.videoPackets, 0u);
}

class RoomPeerTxVideo : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RoomPeerTxVideo, AnIndependentReceiverOpensDepacketisesAndDecodes)
{
    for (const char *cmd : {"ffmpeg", "gst-launch-1.0"}) {
        if (!HaveCommand(cmd)) {
            GTEST_SKIP() << "no " << cmd;
        }
    }
    if (!HavePythonCrypto()) {
        GTEST_SKIP() << "no python3 cryptography";
    }
    TempDir dir("peer_tx_video");
    const std::vector<Buf> units = PatternUnits(640, 360, 60);
    ASSERT_EQ(units.size(), 60u);
    WriteUnits(dir / "ref.h264", units, units.size());
    const std::vector<std::string> reference = FfmpegFrameMd5s(dir / "ref.h264");
    ASSERT_EQ(reference.size(), 60u);

    Capture cap;
    MediaSender::Options o;
    o.port = cap.port();
    o.keys = Keys(GetParam());
    o.index = 5;
    o.maxPayload = 700;
    MediaSender tx(o);
    ASSERT_TRUE(tx.Start());
    for (size_t i = 0; i < units.size(); ++i) {
        ASSERT_TRUE(tx.SendVideo(units[i], uint32_t(90000 + 3000 * i)));
        ASSERT_TRUE(cap.WaitCount(tx.Counters().videoPackets));
    }
    const std::vector<Buf> got = cap.Take();
    ASSERT_EQ(got.size(), tx.Counters().videoPackets);
    for (const Buf &d : got) {
        ASSERT_GE(d.size(), 14u);
        EXPECT_EQ((d[0] << 8) | d[1], MakeMuxId(false, 1, 5, false));
        EXPECT_EQ(d[3] & 0x7f, 96);
    }
    const int written = OpenToPcap(o.keys, got, dir, dir / "video.pcap");
    ASSERT_EQ(written, int(got.size())) << "every datagram opens";
    EXPECT_EQ(testutil::GstPcapFrameMd5s(dir), reference);
}

INSTANTIATE_TEST_SUITE_P(Ciphers, RoomPeerTxVideo, ::testing::Values(uint32_t(kAirGcm), uint32_t(kAirCbc)),
                         [](const auto &info) { return std::string(info.param == kAirGcm ? "Gcm" : "Cbc"); });

TEST(RoomPeerTxAudio, OpusToneThroughAnIndependentReceiver)
{
    if (!HaveCommand("gst-launch-1.0")) {
        GTEST_SKIP() << "no gst-launch-1.0";
    }
    if (!HavePythonCrypto()) {
        GTEST_SKIP() << "no python3 cryptography";
    }
    OpusEncoder enc;
    if (!enc.ok()) {
        GTEST_SKIP() << "libavcodec has no libopus encoder";
    }
    TempDir dir("peer_tx_audio");
    Capture cap;
    MediaSender::Options o;
    o.port = cap.port();
    o.keys = Keys(kAirGcm);
    o.index = 2;
    MediaSender tx(o);
    ASSERT_TRUE(tx.Start());
    constexpr double kTone = 1000.0;
    const int fs = enc.frameSamples();
    ASSERT_EQ(fs, 960);
    std::vector<int16_t> pcm(static_cast<size_t>(fs));
    uint32_t ts = 48000;
    size_t sent = 0;
    for (int f = 0; f < 50; ++f) {
        for (int i = 0; i < fs; ++i) {
            pcm[size_t(i)] = int16_t(12000.0 * std::sin(2 * M_PI * kTone * double(f * fs + i) / 48000.0));
        }
        std::vector<Buf> packets;
        ASSERT_TRUE(enc.Encode(pcm.data(), packets));
        for (const Buf &p : packets) {
            ASSERT_TRUE(tx.SendAudio(p, ts, sent == 0));
            ts += uint32_t(fs);
            ++sent;
        }
        ASSERT_TRUE(cap.WaitCount(sent));
    }
    const std::vector<Buf> got = cap.Take();
    ASSERT_EQ(got.size(), sent);
    ASSERT_GE(sent, 45u);
    for (const Buf &d : got) {
        EXPECT_EQ((d[0] << 8) | d[1], MakeMuxId(false, 0, 2, false));
        EXPECT_EQ(d[3] & 0x7f, 116);
    }
    ASSERT_EQ(OpenToPcap(o.keys, got, dir, dir / "audio.pcap"), int(sent));
    const std::string gst = "gst-launch-1.0 -q filesrc location=" + (dir / "audio.pcap") +
                            " ! pcapparse dst-port=5004 ! application/x-rtp,media=audio,clock-rate=48000,"
                            "encoding-name=OPUS,payload=116 ! rtpjitterbuffer ! rtpopusdepay ! opusdec ! "
                            "audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate=48000 ! "
                            "filesink location=" +
                            (dir / "out.raw");
    ASSERT_EQ(std::system(gst.c_str()), 0) << gst;
    const Buf raw = ReadFile(dir / "out.raw");
    const size_t samples = raw.size() / 2;
    EXPECT_NEAR(double(samples), double(sent) * fs, 2.0 * fs) << "one 20 ms frame out per packet";
    // The middle of the tone (past the codec's start-up).
    std::vector<double> x;
    for (size_t i = samples / 4; i < samples * 3 / 4; ++i) {
        x.push_back(double(int16_t(raw[2 * i] | raw[2 * i + 1] << 8)) / 32768.0);
    }
    ASSERT_FALSE(x.empty());
    const double at = vyra::test::ToneAmplitude(x, kTone, 48000);
    const double off = vyra::test::ToneAmplitude(x, 1500.0, 48000);
    EXPECT_GT(at, 0.25) << "the tone (0.37 sent)";
    EXPECT_LT(off, at / 20);
}

// Against the peer's own receiver under loss: the receiver's NACKs are answered from the history
// and its PLI reaches the encoder, whose next picture is an IDR.
TEST(RoomPeerTxFeedback, AnswersNacksAndKeyFrameRequests)
{
    if (!HaveCommand("ffmpeg")) {
        GTEST_SKIP() << "no ffmpeg";
    }
    TempDir dir("peer_tx_feedback");
    // One unit more than is checked: a loss in the last one would have nothing behind it to
    // show the gap.
    const std::vector<Buf> units = PatternUnits(640, 360, 61, 600);
    ASSERT_EQ(units.size(), 61u);
    WriteUnits(dir / "ref.h264", units, 60);
    const std::vector<std::string> reference = FfmpegFrameMd5s(dir / "ref.h264");
    ASSERT_EQ(reference.size(), 60u);
    MediaReceiver::Options ro;
    ro.keys = Keys(kAirGcm);
    // Every loss here is answered: the receiver waits for the answer however slow a loaded
    // machine makes it (one given up would leave the rest of this single-IDR stream undecodable).
    ro.holdMs = 10000;
    MediaReceiver rx(ro);
    ASSERT_TRUE(rx.Start());
    MediaSender::Options o;
    o.port = rx.port();
    o.keys = ro.keys;
    o.index = 7;
    o.maxPayload = 600;
    o.skipEvery = 13;  // lost on the way, NACKed and sent again
    MediaSender tx(o);
    std::mutex keyMu;
    std::condition_variable keyCv;
    int keyRequests = 0;
    tx.OnKeyFrameRequest([&] {
        std::lock_guard<std::mutex> l(keyMu);
        ++keyRequests;
        keyCv.notify_all();
    });
    ASSERT_TRUE(tx.Start());
    for (size_t i = 0; i < units.size(); ++i) {
        ASSERT_TRUE(tx.SendVideo(units[i], uint32_t(3000 * i)));
        const TxCounters t = tx.Counters();
        // Every packet of this unit has arrived, first time or again.
        const uint64_t expect = t.videoPackets - t.videoPackets / o.skipEvery;
        ASSERT_TRUE(rx.WaitFor([&](const RxCounters &c) { return c.videoPackets >= expect; }, 20000));
    }
    ASSERT_TRUE(rx.WaitFor([&](const RxCounters &c) { return c.decoded >= 60; }, 20000));
    const RxCounters before = rx.Counters();
    EXPECT_EQ(before.neverRepaired, 0u);
    EXPECT_GT(before.repairedByRetransmission, 0u);
    const TxCounters t = tx.Counters();
    EXPECT_GT(t.nacked, 0u);
    EXPECT_GE(t.resent, before.repairedByRetransmission);
    EXPECT_EQ(t.badRtcp, 0u);
    // Hostile RTCP is counted and dropped; the PLI behind it shows it has been read.
    const uint16_t self = tx.localPort();
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(self);
    const Buf hostile[] = {{0x3b}, {0xff, 0xff, 0x81, 0xcd}, {0, 0x3b, 0x81, 0xcd, 0, 40, 1, 2, 3, 4, 5, 6}};
    for (const Buf &h : hostile) {
        sendto(s, h.data(), h.size(), 0, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    close(s);
    ASSERT_TRUE(rx.SendPli());
    {
        // The request arrives on the sender's thread.
        std::unique_lock<std::mutex> l(keyMu);
        EXPECT_TRUE(keyCv.wait_for(l, std::chrono::seconds(20), [&] { return keyRequests > 0; }));
    }
    EXPECT_GE(tx.Counters().keyRequests, 1u);
    EXPECT_EQ(tx.Counters().badRtcp, 3u);
    rx.Stop();
    const RxCounters c = rx.Counters();
    EXPECT_EQ(c.decodeErrors, 0u);
    EXPECT_EQ(c.tagFailures, 0u);
    std::vector<std::string> live;
    for (const RxFrame &f : rx.TakeFrames()) {
        live.push_back(Md5Hex(f.frame.i420));
    }
    ASSERT_GE(live.size(), 60u);
    live.resize(60);
    EXPECT_EQ(live, reference);
}

TEST(RoomPeerTxFeedback, KeyFrameRequestGivesAnIdr)
{
    H264Encoder::Options eo;
    eo.width = 320;
    eo.height = 180;
    eo.gop = 1000;
    H264Encoder enc(eo);
    ASSERT_TRUE(enc.ok());
    const std::vector<uint32_t> px = DrawPattern(3, 320, 180);
    auto idrIn = [](const Buf &au) {
        for (const Buf &n : SplitAnnexB(au)) {
            if ((n[0] & 0x1f) == 5) {
                return true;
            }
        }
        return false;
    };
    Buf au;
    ASSERT_TRUE(enc.EncodeBgrx(px.data(), 320, au));
    EXPECT_TRUE(idrIn(au));
    ASSERT_TRUE(enc.EncodeBgrx(px.data(), 320, au));
    EXPECT_FALSE(idrIn(au));
    enc.ForceKeyFrame();
    ASSERT_TRUE(enc.EncodeBgrx(px.data(), 320, au));
    EXPECT_TRUE(idrIn(au));
}

// The screen's pixels are converted straight into the encoder's own picture (rows of its padded
// stride) or first into packed planes: both give the same stream, also from a screen whose rows
// are longer than the picture.
TEST(RoomPeerTx, PixelsAndTheirPackedPlanesEncodeAlike)
{
    H264Encoder::Options eo;
    eo.width = 322;
    eo.height = 182;
    eo.gop = 4;
    H264Encoder direct(eo), packed(eo);
    ASSERT_TRUE(direct.ok());
    ASSERT_TRUE(packed.ok());
    const int stride = 331;
    for (uint32_t f = 0; f < 6; ++f) {
        const std::vector<uint32_t> drawn = DrawPattern(700 + f, eo.width, eo.height);
        // Pixels past the picture's width hold what the picture does not: they must not show.
        std::vector<uint32_t> screen(size_t(stride) * size_t(eo.height), 0x00ff00ffu);
        for (int r = 0; r < eo.height; ++r) {
            std::copy_n(drawn.begin() + ptrdiff_t(r) * eo.width, eo.width, screen.begin() + ptrdiff_t(r) * stride);
        }
        Buf a, b;
        ASSERT_TRUE(direct.EncodeBgrx(screen.data(), stride, a));
        ASSERT_TRUE(packed.EncodeI420(BgrxToI420(screen.data(), eo.width, eo.height, stride), b));
        ASSERT_FALSE(a.empty()) << f;
        EXPECT_TRUE(a == b) << "picture " << f << ": " << a.size() << " against " << b.size() << " bytes";
    }
}

// The planes of the sender's conversion are those of BT.601's limited-range integer formula, pixel
// by pixel, and a chroma sample is the mean of its 2x2 block inside the picture, at sizes that end
// a row mid-way through eight pixels and a picture mid-way through a block.
TEST(RoomPeerTx, PixelsToPlanesFollowTheIntegerFormula)
{
    struct Size {
        int w, h, stride;
    } sizes[] = {{64, 32, 64}, {37, 19, 40}, {1, 1, 1}, {1920, 8, 1930}};
    uint32_t seed = 99u;
    for (const Size &z : sizes) {
        std::vector<uint32_t> px(size_t(z.stride) * size_t(z.h));
        for (uint32_t &p : px) {
            seed = seed * 1664525u + 1013904223u;
            p = seed;  // every byte, the unused top one too
        }
        // Runs of one colour as a screen has them, beside the noise.
        std::fill(px.begin(), px.begin() + std::min<size_t>(px.size(), 20), 0x00ffffffu);
        const Buf i420 = BgrxToI420(px.data(), z.w, z.h, z.stride);
        const int cw = (z.w + 1) / 2, ch = (z.h + 1) / 2;
        ASSERT_EQ(i420.size(), size_t(z.w) * size_t(z.h) + 2 * size_t(cw) * size_t(ch));
        const auto rgb = [&](int x, int y, int shift) { return int((px[size_t(y) * size_t(z.stride) + size_t(x)] >> shift) & 255); };
        size_t wrong = 0;
        for (int y = 0; y < z.h; ++y) {
            for (int x = 0; x < z.w; ++x) {
                const int want = ((66 * rgb(x, y, 16) + 129 * rgb(x, y, 8) + 25 * rgb(x, y, 0) + 128) >> 8) + 16;
                wrong += i420[size_t(y) * size_t(z.w) + size_t(x)] != want;
            }
        }
        for (int cy = 0; cy < ch; ++cy) {
            for (int cx = 0; cx < cw; ++cx) {
                int r = 0, g = 0, b = 0, n = 0;
                for (int y = 2 * cy; y < std::min(z.h, 2 * cy + 2); ++y) {
                    for (int x = 2 * cx; x < std::min(z.w, 2 * cx + 2); ++x) {
                        r += rgb(x, y, 16);
                        g += rgb(x, y, 8);
                        b += rgb(x, y, 0);
                        ++n;
                    }
                }
                r /= n;
                g /= n;
                b /= n;
                const size_t at = size_t(cy) * size_t(cw) + size_t(cx);
                wrong += i420[size_t(z.w) * size_t(z.h) + at] != ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
                wrong += i420[size_t(z.w) * size_t(z.h) + size_t(cw) * size_t(ch) + at] !=
                         ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
            }
        }
        EXPECT_EQ(wrong, 0u) << z.w << "x" << z.h;
    }
}

}  // namespace
