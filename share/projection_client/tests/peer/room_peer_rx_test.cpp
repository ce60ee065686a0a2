// The room device's media receiver against independent peers: H.264 made and packetised by ffmpeg
// and by GStreamer, protected here with OpenSSL and sent over loopback; the receiver's decoded
// pictures are compared with ffmpeg's own decode of the same stream, its pcap is decoded again by
// GStreamer's pcapparse, and its CBC form is checked against the openssl command.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "room_peer_pattern.h"
#include "room_peer_rx.h"
#include "room_peer_rx_wire.h"
#include "room_peer_test_util.h"
#include "vyra_test_command.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace {

using namespace roompeer;
using vyra::test::HaveCommand;
using vyra::test::OutputLines;
using vyra::test::TempDir;
using testutil::FfmpegFrameMd5s;
using testutil::Hex;

AirKeys Keys(uint32_t cipher)
{
    return testutil::TestKeys(cipher);
}

Buf Bytes(std::initializer_list<int> v)
{
    Buf b;
    for (int x : v) {
        b.push_back(uint8_t(x));
    }
    return b;
}



TEST(RoomPeerRx, MultiplexIdFields)
{
    struct Case {
        uint16_t raw;
        bool ok;
        bool rtcp;
        int slot;
        int index;
        bool flag;
    } cases[] = {
        {5 * 8, true, false, 0, 5, false},           // share audio of session 5
        {5 * 8 + 2, true, false, 1, 5, false},       // share video
        {5 * 8 + 3, true, true, 1, 5, false},        // its RTCP
        {5 * 8 + 4, true, false, 2, 5, false},       // mouse pointer
        {127 * 8 + 1025, true, true, 0, 127, true},  // adaptation RTCP, top index
        {0x0800, false, false, 0, 0, false},         // reserved bit set
        {0x8000, false, false, 0, 0, false},
    };
    for (const Case &c : cases) {
        const uint8_t b[2] = {uint8_t(c.raw >> 8), uint8_t(c.raw)};
        const auto m = ParseMuxId(b, 2);
        ASSERT_EQ(m.has_value(), c.ok) << c.raw;
        if (!c.ok) {
            continue;
        }
        EXPECT_EQ(m->rtcp, c.rtcp) << c.raw;
        EXPECT_EQ(m->slot, c.slot) << c.raw;
        EXPECT_EQ(m->index, c.index) << c.raw;
        EXPECT_EQ(m->flag, c.flag) << c.raw;
        EXPECT_EQ(MakeMuxId(c.rtcp, uint8_t(c.slot), uint8_t(c.index), c.flag), c.raw);
    }
    const uint8_t one[1] = {0};
    EXPECT_FALSE(ParseMuxId(one, 1));
}

TEST(RoomPeerRx, RtpHeaderForms)
{
    // V=2, CSRC count 1, extension (profile 0xbede, one word), padding 3, marker, PT 116.
    Buf p = Bytes({0xb1, 0xf4, 0x12, 0x34, 0, 0, 0x0b, 0xb8, 0xde, 0xad, 0xbe, 0xef, 1, 2, 3, 4, 0xbe, 0xde, 0, 1,
                   0x10, 0xaa, 0, 0, 'x', 'y', 0, 0, 3});
    RtpView v;
    ASSERT_TRUE(ParseRtp(p.data(), p.size(), v));
    EXPECT_TRUE(v.marker);
    EXPECT_EQ(v.pt, 116);
    EXPECT_EQ(v.seq, 0x1234);
    EXPECT_EQ(v.ts, 3000u);
    EXPECT_EQ(v.ssrc, 0xdeadbeefu);
    EXPECT_TRUE(v.hasExtension);
    EXPECT_EQ(v.extensionProfile, 0xbede);
    EXPECT_EQ(v.headerLen, 24u);
    EXPECT_EQ(v.payloadLen, 2u);
    EXPECT_EQ(v.payload[0], 'x');
    const std::vector<Buf> bad = {
        Buf(11, 0x80),                                             // short
        Bytes({0x40, 96, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 9}),        // version 1
        Bytes({0x82, 96, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 9, 9, 9}),  // CSRCs beyond the end
        Bytes({0x90, 96, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0xbe, 0xde, 0, 9}),  // extension too long
        Bytes({0xa0, 96, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 9, 40}),             // padding too long
        Bytes({0xa0, 96, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 9, 0}),              // padding count 0
    };
    for (const Buf &b : bad) {
        EXPECT_FALSE(ParseRtp(b.data(), b.size(), v)) << Hex(b);
    }
}

TEST(RoomPeerRx, DepacketizerForms)
{
    // seq, ts, marker, payload -> units closed by this packet (damaged flags), as a table.
    struct Step {
        uint16_t seq;
        uint32_t ts;
        bool marker;
        Buf payload;
        std::vector<bool> closes;
    };
    const std::vector<Step> steps = {
        {1, 100, false, Bytes({0x18, 0, 2, 0x67, 0x42, 0, 2, 0x68, 0xce}), {}},  // STAP-A: SPS, PPS
        {2, 100, false, Bytes({0x7c, 0x85, 1, 2}), {}},                          // FU-A start of an IDR
        {3, 100, true, Bytes({0x7c, 0x45, 3}), {false}},                         // FU-A end
        {4, 200, false, Bytes({0x5c, 0x81, 9}), {}},                             // FU-A start, P slice
        {6, 200, true, Bytes({0x5c, 0x41, 9}), {true}},                          // 5 lost: damaged
        {7, 300, false, Bytes({0x5c, 0x01, 9}), {}},                             // middle without a start
        {8, 300, true, Bytes({0x41, 7}), {true}},
        {9, 400, false, Bytes({0x41, 1}), {}},
        {10, 500, true, Bytes({0x41, 2}), {false, false}},  // new timestamp closes the last unit too
        {11, 600, true, Bytes({0x1e, 0}), {true}},          // a NAL type the payload format has no form for
        {12, 700, true, Bytes({0x18, 0, 9, 0x41}), {true}},  // STAP-A size beyond the packet
    };
    H264Depacketizer d;
    std::vector<AccessUnit> all;
    for (const Step &s : steps) {
        Buf p = Bytes({0x80, 96, s.seq >> 8, s.seq & 255, 0, 0, int(s.ts >> 8), int(s.ts & 255), 0, 0, 0, 1});
        if (s.marker) {
            p[1] |= 0x80;
        }
        p.insert(p.end(), s.payload.begin(), s.payload.end());
        RtpView v;
        ASSERT_TRUE(ParseRtp(p.data(), p.size(), v));
        std::vector<AccessUnit> out;
        d.Push(v, out);
        ASSERT_EQ(out.size(), s.closes.size()) << s.seq;
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].damaged, s.closes[i]) << s.seq;
        }
        all.insert(all.end(), out.begin(), out.end());
    }
    ASSERT_FALSE(all.empty());
    EXPECT_TRUE(all[0].idr);
    EXPECT_EQ(Hex(all[0].annexB), "000000016742" "0000000168ce" "0000000165" "010203");
    // A unit that never ends is cut off rather than grown without bound.
    H264Depacketizer big;
    std::vector<AccessUnit> out;
    Buf p = Bytes({0x80, 96, 0, 0, 0, 0, 0, 9, 0, 0, 0, 1, 0x41});
    p.resize(p.size() + 4096, 0x55);
    for (uint32_t i = 0; i < 3000 && out.empty(); ++i) {
        p[2] = uint8_t(i >> 8);
        p[3] = uint8_t(i);
        RtpView v;
        ASSERT_TRUE(ParseRtp(p.data(), p.size(), v));
        big.Push(v, out);
    }
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].damaged);
    EXPECT_LE(out[0].annexB.size(), (8u << 20) + 8192u);
}

TEST(RoomPeerRx, GcmOpensWhatItSealsAndRefusesAnyChange)
{
    const AirKeys k = Keys(kAirGcm);
    const Buf plain = Bytes({0x65, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    const auto sealed = AirSeal(k, plain.data(), plain.size());
    ASSERT_TRUE(sealed);
    ASSERT_EQ(sealed->size(), plain.size() + 16);
    const auto opened = AirOpen(k, sealed->data(), sealed->size());
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, plain);
    for (size_t i = 0; i < sealed->size(); i += 5) {
        Buf forged = *sealed;
        forged[i] ^= 0x01;
        EXPECT_FALSE(AirOpen(k, forged.data(), forged.size())) << i;
    }
    AirKeys otherAad = k;
    otherAad.aad[0] ^= 1;
    EXPECT_FALSE(AirOpen(otherAad, sealed->data(), sealed->size()));
    EXPECT_FALSE(AirOpen(k, sealed->data(), 15));
    AirKeys shortKey = k;
    shortKey.key.resize(16);
    EXPECT_FALSE(AirOpen(shortKey, sealed->data(), sealed->size()));
}

TEST(RoomPeerRx, CbcMatchesTheOpensslCommand)
{
    if (!HaveCommand("openssl")) {
        GTEST_SKIP() << "no openssl command";
    }
    TempDir dir("peer_rx_cbc");
    const AirKeys k = Keys(kAirCbc);
    for (size_t len : {1u, 15u, 16u, 17u, 1000u}) {
        Buf plain;
        for (size_t i = 0; i < len; ++i) {
            plain.push_back(uint8_t(i * 7 + 1));
        }
        std::ofstream(dir / "in", std::ios::binary).write(reinterpret_cast<const char *>(plain.data()), long(len));
        ASSERT_EQ(std::system(("openssl enc -aes-256-cbc -K " + Hex(k.key) + " -iv " + Hex(k.iv) + " -in " +
                               (dir / "in") + " -out " + (dir / "out"))
                                  .c_str()),
                  0);
        std::ifstream in(dir / "out", std::ios::binary);
        Buf theirs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto ours = AirSeal(k, plain.data(), plain.size());
        ASSERT_TRUE(ours);
        EXPECT_EQ(Hex(*ours), Hex(theirs)) << len;
        const auto opened = AirOpen(k, theirs.data(), theirs.size());
        ASSERT_TRUE(opened) << len;
        EXPECT_EQ(*opened, plain);
    }
    const Buf notBlocks(17, 1);
    EXPECT_FALSE(AirOpen(k, notBlocks.data(), notBlocks.size()));
}

TEST(RoomPeerRx, RtcpFeedbackBytes)
{
    // PLI (RFC 4585 6.3.1): V=2 FMT 1, PT 206, length 2.
    EXPECT_EQ(Hex(RtcpPli(0x01020304, 0x0a0b0c0d)), "81ce0002010203040a0b0c0d");
    // Generic NACK: 100 and 101 share a pair (BLP bit 0), 117 is 17 beyond and starts a new one.
    const Buf nack = RtcpNack(1, 2, {117, 100, 101, 100, 200});
    EXPECT_EQ(Hex(nack), "81cd0005000000010000000200640001007500000" "0c80000");
    EXPECT_EQ(NackedSeqs(nack.data(), nack.size()), (std::vector<uint16_t>{100, 101, 117, 200}));
    // Across the wrap the numbers stay in one pair.
    const Buf wrap = RtcpNack(1, 2, {65535, 0, 1});
    EXPECT_EQ(Hex(wrap), "81cd00030000000100000002ffff0003");
    // Receiver report: RC 1, PT 201, length 7, 24-bit cumulative loss.
    ReportBlock r{0x11223344, 0x40, 5, 0x00010203, 7, 0, 0};
    EXPECT_EQ(Hex(RtcpReceiverReport(9, {r})),
              "81c90007000000091122334440000005000102030000000700000000" "00000000");
}

TEST(RoomPeerRx, StatisticsCountGapsAndWrap)
{
    RxStats s;
    EXPECT_TRUE(s.Update(65530, 0, 0).empty());
    EXPECT_TRUE(s.Update(65531, 0, 0).empty());
    EXPECT_EQ(s.Update(2, 0, 0), (std::vector<uint16_t>{65532, 65533, 65534, 65535, 0, 1}));
    EXPECT_TRUE(s.Update(0, 0, 0).empty());  // late: fills a hole, no new gap
    const ReportBlock b = s.Block(7);
    EXPECT_EQ(b.highestSeq, 0x10002u);
    EXPECT_EQ(b.cumulativeLost, 5);  // 9 expected, 4 received
    EXPECT_EQ(s.gaps(), 1u);
}

// The fraction lost of a report: after retransmission by default (a late packet fills its hole),
// or before it, as the system's own receiver reports it while it asks for retransmissions.
TEST(RoomPeerRx, ReportsGiveTheLossAfterOrBeforeRetransmission)
{
    struct Case {
        bool beforeRepair;
        uint8_t fraction;
        int32_t cumulative;
    } cases[] = {
        {false, 25, 1},  // 10 expected, 9 received (3 came again): 1/10 of 256
        {true, 51, 2},   // the retransmission not counted: 2/10 of 256
    };
    for (const Case &c : cases) {
        RxStats s;
        for (uint16_t seq : {1, 2, 4, 6, 7, 8, 9, 10, 3}) {
            (void)s.Update(seq, 0, 0);
        }
        const ReportBlock b = s.Block(7, c.beforeRepair);
        EXPECT_EQ(b.fractionLost, c.fraction) << c.beforeRepair;
        EXPECT_EQ(b.cumulativeLost, c.cumulative) << c.beforeRepair;
        // The next report covers only what came since.
        for (uint16_t seq = 11; seq <= 20; ++seq) {
            (void)s.Update(seq, 0, 0);
        }
        EXPECT_EQ(s.Block(7, c.beforeRepair).fractionLost, 0u) << c.beforeRepair;
    }
}

TEST(RoomPeerRx, LossInjectorRatesAndBursts)
{
    struct Case {
        LossInjector l;
        double rate;
        double meanBurst;
    } cases[] = {
        {LossInjector::Random(0.05, 7), 0.05, 1.0 / 0.95},
        {LossInjector::Bursts(0.02, 4, 7), 0.02, 4},
    };
    for (Case &c : cases) {
        LossInjector again = c.l;
        uint64_t bursts = 0;
        bool prev = false;
        for (int i = 0; i < 400000; ++i) {
            const bool d = c.l.Drop();
            ASSERT_EQ(d, again.Drop()) << "same seed, same losses";
            bursts += (d && !prev) ? 1 : 0;
            prev = d;
        }
        const double rate = double(c.l.dropped()) / double(c.l.seen());
        EXPECT_NEAR(rate, c.rate, c.rate * 0.1);
        EXPECT_NEAR(double(c.l.dropped()) / double(bursts), c.meanBurst, c.meanBurst * 0.1);
    }
    LossInjector none = LossInjector::None();
    for (int i = 0; i < 100; ++i) {
        EXPECT_FALSE(none.Drop());
    }
}

// A UDP socket that takes the RTP an independent sender makes and hands every packet on,
// protected and multiplexed as the client sends its share video, to the receiver.
class Relay {
public:
    Relay(const AirKeys &keys, uint16_t to, uint8_t index) : keys_(keys), index_(index)
    {
        in_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        out_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int big = 4 << 20;
        setsockopt(in_, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(in_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t al = sizeof a;
        getsockname(in_, reinterpret_cast<sockaddr *>(&a), &al);
        port_ = ntohs(a.sin_port);
        a.sin_port = htons(0);
        bind(out_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        to_.sin_family = AF_INET;
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to_.sin_port = htons(to);
        thread_ = std::thread([this] { Run(); });
    }
    ~Relay()
    {
        stop_ = true;
        thread_.join();
        close(in_);
        close(out_);
    }
    uint16_t port() const { return port_; }
    uint64_t sent() const { return sent_.load(); }
    // After the sender has ended: queues a marker behind its packets and waits until the relay
    // has handed on everything before it; gives the number of datagrams handed on.
    uint64_t Finish()
    {
        sockaddr_in self{};
        self.sin_family = AF_INET;
        self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        self.sin_port = htons(port_);
        sendto(out_, "END", 3, 0, reinterpret_cast<const sockaddr *>(&self), sizeof self);
        std::unique_lock<std::mutex> l(mu_);
        cv_.wait_for(l, std::chrono::seconds(20), [&] { return done_; });
        return sent_.load();
    }
    // Sends one datagram of its own (hostile input) from the relay's address.
    void Raw(const Buf &d) { sendto(out_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr *>(&to_), sizeof to_); }

private:
    void Run()
    {
        Buf buf(65536);
        while (!stop_) {
            pollfd p[2] = {{in_, POLLIN, 0}, {out_, POLLIN, 0}};
            if (poll(p, 2, 20) <= 0) {
                continue;
            }
            if ((p[1].revents & POLLIN) != 0) {
                AnswerFeedback();
            }
            if ((p[0].revents & POLLIN) == 0) {
                continue;
            }
            const ssize_t n = recv(in_, buf.data(), buf.size(), 0);
            if (n == 3 && memcmp(buf.data(), "END", 3) == 0) {
                std::lock_guard<std::mutex> l(mu_);
                done_ = true;
                cv_.notify_all();
                continue;
            }
            RtpView v;
            if (n <= 0 || !ParseRtp(buf.data(), size_t(n), v)) {
                continue;
            }
            const auto sealed = AirSeal(keys_, v.payload, v.payloadLen);
            Buf d;
            const uint16_t mux = MakeMuxId(false, 1, index_, false);
            d.push_back(uint8_t(mux >> 8));
            d.push_back(uint8_t(mux));
            d.insert(d.end(), buf.data(), buf.data() + v.headerLen);
            d[2] &= uint8_t(~0x20u);
            d[3] = uint8_t((d[3] & 0x80u) | 116u);
            d.insert(d.end(), sealed->begin(), sealed->end());
            Raw(d);
            history_[v.seq] = d;
            ++sent_;
            if (hostile_ && sent_ % 25 == 0) {
                SendHostile();
            }
        }
    }

    // Datagrams a room device must drop: too short for the multiplex id, a reserved id, a
    // multiplex id with garbage behind it, and a well-formed packet whose tag does not verify.
    void SendHostile()
    {
        Raw(Bytes({0x28}));
        Raw(Bytes({0xff, 0xff, 1, 2, 3}));
        Raw(Bytes({0x00, 0x2a, 0x13, 0x37}));
        Buf forged = Bytes({0x00, 0x2a, 0x80, 116, 0, 1, 0, 0, 0, 0, 0x0b, 0xad, 0xf0, 0x0d});
        forged.resize(forged.size() + 64, 0x5a);
        Raw(forged);
        hostileSent_ += 4;
    }

    // The sender's side of the receiver's RTCP: NACKed packets are sent again when asked to.
    void AnswerFeedback()
    {
        Buf d(2048);
        const ssize_t n = recv(out_, d.data(), d.size(), MSG_DONTWAIT);
        if (n < 2) {
            return;
        }
        const auto mux = ParseMuxId(d.data(), size_t(n));
        if (!mux || !mux->rtcp) {
            return;
        }
        rtcpIn_ += 1;
        for (uint16_t s : NackedSeqs(d.data() + 2, size_t(n) - 2)) {
            nacked_ += 1;
            auto it = history_.find(s);
            if (answerNacks_ && it != history_.end()) {
                Raw(it->second);
                resent_ += 1;
            }
        }
    }

public:
    std::atomic<bool> hostile_{false};
    std::atomic<bool> answerNacks_{false};
    std::atomic<uint64_t> rtcpIn_{0};
    std::atomic<uint64_t> nacked_{0};
    std::atomic<uint64_t> resent_{0};
    std::atomic<uint64_t> hostileSent_{0};

private:
    AirKeys keys_;
    uint8_t index_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool done_ = false;
    std::map<uint16_t, Buf> history_;
    int in_ = -1;
    int out_ = -1;
    uint16_t port_ = 0;
    sockaddr_in to_{};
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> sent_{0};
    std::thread thread_;
};


class RoomPeerRxStream : public ::testing::TestWithParam<std::pair<const char *, uint32_t>> {};

TEST_P(RoomPeerRxStream, DecodesWhatAnIndependentSenderPacketises)
{
    for (const char *cmd : {"ffmpeg", "gst-launch-1.0"}) {
        if (!HaveCommand(cmd)) {
            GTEST_SKIP() << "no " << cmd;
        }
    }
    const std::string sender = GetParam().first;
    TempDir dir("peer_rx_stream");
    const std::string h264 = dir / "ref.h264";
    // 60 frames of a moving pattern, Baseline, an IDR every 30 frames, no B-frames.
    ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i testsrc2=size=352x288:rate=30 -frames:v 60 -c:v libx264 "
                           "-profile:v baseline -g 30 -bf 0 -pix_fmt yuv420p -threads 1 -y " +
                           h264)
                              .c_str()),
              0);
    const std::vector<std::string> reference = FfmpegFrameMd5s(h264);
    ASSERT_EQ(reference.size(), 60u);

    MediaReceiver::Options o;
    o.keys = Keys(GetParam().second);
    o.pcapPath = dir / "video.pcap";
    MediaReceiver rx(o);
    ASSERT_TRUE(rx.Start());
    Relay relay(o.keys, rx.port(), 5);
    std::string command;
    const std::string port = std::to_string(relay.port());
    if (sender == "ffmpeg") {
        // Small packets so that every picture is cut into FU-A fragments.
        command = "ffmpeg -v error -re -i " + h264 + " -c:v copy -f rtp -payload_type 96 'rtp://127.0.0.1:" + port +
                  "?pkt_size=500' >/dev/null";
    } else {
        // Parameter sets in STAP-A before every IDR, paced at one buffer every 10 ms.
        command = "gst-launch-1.0 -q filesrc location=" + h264 +
                  " ! h264parse ! video/x-h264,stream-format=byte-stream,alignment=au ! rtph264pay pt=96 mtu=700 "
                  "aggregate-mode=zero-latency config-interval=-1 ! identity sleep-time=3000 ! udpsink host=127.0.0.1 "
                  "port=" +
                  port + " sync=false";
    }
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // The sender has finished; its last packets may still be on their way through the relay.
    ASSERT_TRUE(rx.WaitFor([&](const RxCounters &c) { return c.decoded >= reference.size(); }, 20000));
    rx.Stop();
    const RxCounters c = rx.Counters();
    EXPECT_EQ(c.tagFailures, 0u);
    EXPECT_EQ(c.seqGaps, 0u);
    EXPECT_EQ(c.decodeErrors, 0u);
    EXPECT_EQ(c.damagedUnits, 0u);
    EXPECT_EQ(c.idrs, 2u);
    const std::vector<RxFrame> frames = rx.TakeFrames();
    std::vector<std::string> live;
    for (const RxFrame &f : frames) {
        EXPECT_EQ(f.frame.width, 352);
        EXPECT_EQ(f.frame.height, 288);
        live.push_back(Md5Hex(f.frame.i420));
    }
    EXPECT_EQ(live, reference);
    if (!frames.empty()) {
        EXPECT_TRUE(frames.front().frame.key);
    }

    // The pcap of the clear packets, read back by GStreamer: the same pictures.
    EXPECT_EQ(testutil::GstPcapFrameMd5s(dir), reference);
}

INSTANTIATE_TEST_SUITE_P(Senders, RoomPeerRxStream,
                         ::testing::Values(std::make_pair("ffmpeg", uint32_t(kAirGcm)),
                                           std::make_pair("gstreamer", uint32_t(kAirGcm)),
                                           std::make_pair("ffmpeg", uint32_t(kAirCbc))),
                         [](const auto &info) {
                             return std::string(info.param.first) + (info.param.second == kAirGcm ? "Gcm" : "Cbc");
                         });

// An ffmpeg stream with an IDR every 10 frames through the receiver under loss and with hostile
// datagrams mixed in: every picture handed to the decoder decodes to the sender's exact picture,
// losses are asked for again (NACK) and answered by a key-frame request (PLI), and the hostile
// datagrams are counted and dropped.
struct LossCase {
    const char *name;
    LossInjector loss;
    bool hostile;
    bool answerNacks;
};

class RoomPeerRxLoss : public ::testing::TestWithParam<LossCase> {};

TEST_P(RoomPeerRxLoss, OnlyWholePicturesReachTheDecoder)
{
    if (!HaveCommand("ffmpeg")) {
        GTEST_SKIP() << "no ffmpeg";
    }
    TempDir dir("peer_rx_loss");
    const std::string h264 = dir / "ref.h264";
    ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i testsrc2=size=352x288:rate=30 -frames:v 60 -c:v libx264 "
                           "-profile:v baseline -g 10 -bf 0 -pix_fmt yuv420p -threads 1 -y " +
                           h264)
                              .c_str()),
              0);
    const std::vector<std::string> reference = FfmpegFrameMd5s(h264);
    ASSERT_EQ(reference.size(), 60u);
    MediaReceiver::Options o;
    o.keys = Keys(kAirGcm);
    o.loss = GetParam().loss;
    MediaReceiver rx(o);
    ASSERT_TRUE(rx.Start());
    Relay relay(o.keys, rx.port(), 9);
    relay.hostile_ = GetParam().hostile;
    relay.answerNacks_ = GetParam().answerNacks;
    const std::string command = "ffmpeg -v error -re -i " + h264 +
                                " -c:v copy -f rtp -payload_type 96 'rtp://127.0.0.1:" +
                                std::to_string(relay.port()) + "?pkt_size=400' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const uint64_t total = relay.Finish() + relay.hostileSent_.load() + relay.resent_.load();
    ASSERT_TRUE(rx.WaitFor([&](const RxCounters &c) { return c.datagrams >= total; }, 20000));
    rx.Stop();
    const RxCounters c = rx.Counters();
    EXPECT_GE(c.datagrams, total);
    EXPECT_EQ(c.decodeErrors, 0u);
    EXPECT_EQ(c.ssrcChanges, 0u);
    const std::vector<RxFrame> frames = rx.TakeFrames();
    ASSERT_FALSE(frames.empty());
    ASSERT_NO_FATAL_FAILURE(testutil::ExpectSendersPicturesInOrder(frames, reference));
    if (GetParam().hostile) {
        EXPECT_GT(relay.hostileSent_.load(), 0u);
        // Each round: two with a bad multiplex id... the short one and the reserved one.
        EXPECT_EQ(c.badMux, relay.hostileSent_.load() / 2);
        EXPECT_EQ(c.badRtp, relay.hostileSent_.load() / 4);
        EXPECT_EQ(c.tagFailures, relay.hostileSent_.load() / 4);
    } else {
        EXPECT_EQ(c.tagFailures, 0u);
    }
    if (c.dropped == 0) {
        EXPECT_EQ(frames.size(), reference.size());
        EXPECT_EQ(c.damagedUnits, 0u);
        return;
    }
    EXPECT_GT(c.seqGaps, 0u);
    EXPECT_GT(c.nacksSent, 0u);
    EXPECT_GT(relay.nacked_.load(), 0u) << "the NACKs reach the sender";
    // A picture lost whole leaves no unit behind; every other one is decoded or counted.
    EXPECT_LE(frames.size() + c.damagedUnits, reference.size());
    if (GetParam().answerNacks) {
        EXPECT_GT(c.repairedByRetransmission, 0u);
        if (c.neverRepaired == 0) {
            EXPECT_EQ(frames.size() + c.damagedUnits, reference.size());
        }
    } else {
        EXPECT_EQ(c.repairedByRetransmission, 0u);
        EXPECT_EQ(c.neverRepaired, c.dropped);
        EXPECT_GT(c.plisSent, 0u);
        EXPECT_GT(c.damagedUnits, 0u);
        // The sender's next IDR ends each wait the losses began.
        EXPECT_GT(c.keyRecoveries, 0u);
        EXPECT_LE(c.keyRecoveries, c.plisSent);
    }
    std::printf("loss %s: %llu of %llu datagrams dropped, %llu repaired by retransmission, %llu never repaired, "
                "%llu of %zu pictures not decodable (%.1f %%)\n",
                GetParam().name, (unsigned long long)c.dropped, (unsigned long long)c.datagrams,
                (unsigned long long)c.repairedByRetransmission, (unsigned long long)c.neverRepaired,
                (unsigned long long)c.damagedUnits, reference.size(),
                100.0 * double(c.damagedUnits) / double(reference.size()));
}

INSTANTIATE_TEST_SUITE_P(Cases, RoomPeerRxLoss,
                         ::testing::Values(LossCase{"Hostile", LossInjector::None(), true, false},
                                           LossCase{"Random5", LossInjector::Random(0.05, 11), false, false},
                                           LossCase{"Bursts2", LossInjector::Bursts(0.02, 4, 5), true, false},
                                           LossCase{"Random5Nack", LossInjector::Random(0.05, 11), false, true},
                                           LossCase{"Bursts2Nack", LossInjector::Bursts(0.02, 4, 5), true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A share video sender of one-packet pictures on a loopback socket of its own, which also reads
// the receiver's RTCP sent back to it.
class PictureSender {
public:
    PictureSender(const AirKeys &keys, uint16_t to) : keys_(keys)
    {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        to_ = a;
        to_.sin_port = htons(to);
    }
    ~PictureSender() { close(fd_); }
    PictureSender(const PictureSender &) = delete;
    PictureSender &operator=(const PictureSender &) = delete;
    // One picture in one packet with the marker set: nal is its NAL header byte (0x65: IDR, 0x41:
    // P; 0 is no NAL a receiver can take, so that picture is damaged).
    void Send(uint8_t nal)
    {
        const Buf payload = {nal, 0x88, 0x84, 0x21, 0xa0};
        ASSERT_NO_FATAL_FAILURE(SendPacket(payload, true));
        ts_ += 3000;
    }
    // One picture in three FU-A fragments of one NAL unit (nal: its header byte), the middle one
    // lost on the way when loseMiddle: the receiver sees the unit's kind, and that it is damaged.
    void SendFragmented(uint8_t nal, bool loseMiddle)
    {
        const uint8_t indicator = uint8_t((nal & 0xe0) | 28);
        const uint8_t type = uint8_t(nal & 0x1f);
        const uint8_t headers[3] = {uint8_t(0x80 | type), type, uint8_t(0x40 | type)};
        for (int i = 0; i < 3; ++i) {
            if (i == 1 && loseMiddle) {
                ++seq_;
                continue;
            }
            const Buf payload = {indicator, headers[i], 0x88, 0x84, 0x21, 0xa0};
            ASSERT_NO_FATAL_FAILURE(SendPacket(payload, i == 2));
        }
        ts_ += 3000;
    }
    // A packet number and a picture time passed over: a packet lost on the way.
    void Skip()
    {
        ++seq_;
        ts_ += 3000;
    }
    // Reads the receiver's RTCP until a PLI comes (NACKs and reports pass by), at most timeoutMs.
    bool WaitForPli(int timeoutMs)
    {
        Buf d(2048);
        const uint64_t until = rxwire::NowUs() + uint64_t(timeoutMs) * 1000u;
        while (rxwire::NowUs() < until) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) {
                continue;
            }
            const ssize_t n = recv(fd_, d.data(), d.size(), 0);
            for (ssize_t at = 2; n > 2 && at + 4 <= n;) {
                const uint8_t *r = d.data() + at;
                if (r[1] == 206 && (r[0] & 0x1f) == 1) {
                    return true;
                }
                at += 4 * (ssize_t(rxwire::Be16(r + 2)) + 1);
            }
        }
        return false;
    }

private:
    // One sealed packet of the picture time now, the next packet number.
    void SendPacket(const Buf &payload, bool marker)
    {
        const auto sealed = AirSeal(keys_, payload.data(), payload.size());
        ASSERT_TRUE(sealed);
        const uint16_t mux = MakeMuxId(false, 1, 3, false);
        Buf d = {uint8_t(mux >> 8), uint8_t(mux), 0x80, uint8_t((marker ? 0x80 : 0) | 96), uint8_t(seq_ >> 8),
                 uint8_t(seq_), uint8_t(ts_ >> 24), uint8_t(ts_ >> 16), uint8_t(ts_ >> 8), uint8_t(ts_), 0x5e, 0x5e,
                 0x5e, 0x5e};
        d.insert(d.end(), sealed->begin(), sealed->end());
        ASSERT_EQ(sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr *>(&to_), sizeof to_),
                  ssize_t(d.size()));
        ++seq_;
    }

    AirKeys keys_;
    int fd_ = -1;
    sockaddr_in to_{};
    uint16_t seq_ = 1;
    uint32_t ts_ = 90000;
};

// A receiver behind its socket (a busy machine) asks for a key frame while pictures that came
// before its request still wait for a loss further on to be given up: the sender sent those
// before it could know of the request, so they are no part of its answer, however late the hold
// hands them on. The wait counts what arrived after the request, the IDR included: a sender that
// answers behind three pictures, and one that sends forty stale pictures before its IDR.
struct KeyWaitCase {
    const char *name;
    uint64_t answeredBehind;  // pictures the sender sends between the request and its IDR
};

class RoomPeerRxKeyWait : public ::testing::TestWithParam<KeyWaitCase> {};

TEST_P(RoomPeerRxKeyWait, OnlyPicturesThatArriveAfterTheRequestAreCounted)
{
    MediaReceiver::Options o;
    o.keys = Keys(kAirGcm);
    MediaReceiver rx(o);
    std::mutex m;
    std::condition_variable cv;
    bool holding = false;
    bool open = false;
    constexpr uint16_t kHeldOn = 3;
    rx.OnVideoPacket([&](const MediaReceiver::VideoPacket &p) {
        if (p.seq != kHeldOn) {
            return;
        }
        std::unique_lock<std::mutex> l(m);
        holding = true;
        cv.notify_all();
        cv.wait(l, [&] { return open; });
    });
    ASSERT_TRUE(rx.Start());
    PictureSender tx(o.keys, rx.port());
    ASSERT_NO_FATAL_FAILURE(tx.Send(0x65));
    ASSERT_NO_FATAL_FAILURE(tx.Send(0x41));
    ASSERT_TRUE(rx.WaitFor([](const RxCounters &c) { return c.accessUnits >= 2u; }, 20000));
    ASSERT_NO_FATAL_FAILURE(tx.Send(0x41));
    {
        std::unique_lock<std::mutex> l(m);
        ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(20), [&] { return holding; }));
    }
    // Into the socket while the receiver is held: a damaged picture (its request goes out as the
    // receiver reads it), two pictures, a lost packet, and forty pictures behind the loss.
    ASSERT_NO_FATAL_FAILURE(tx.Send(0));
    ASSERT_NO_FATAL_FAILURE(tx.Send(0x41));
    ASSERT_NO_FATAL_FAILURE(tx.Send(0x41));
    tx.Skip();
    for (int i = 0; i < 40; ++i) {
        ASSERT_NO_FATAL_FAILURE(tx.Send(0x41));
    }
    {
        std::lock_guard<std::mutex> l(m);
        open = true;
    }
    cv.notify_all();
    ASSERT_TRUE(tx.WaitForPli(20000)) << "no key-frame request";
    for (uint64_t i = 0; i < GetParam().answeredBehind; ++i) {
        ASSERT_NO_FATAL_FAILURE(tx.Send(0x41));
    }
    // While the wait is open (what a stop in the middle of it looks at): the pictures since the
    // request, once the receiver has handed on all 46 before them.
    const uint64_t beforeIdr = 46u + GetParam().answeredBehind;
    ASSERT_TRUE(rx.WaitFor([&](const RxCounters &c) { return c.accessUnits >= beforeIdr; }, 20000));
    EXPECT_EQ(rx.Counters().keyWaitUnits, GetParam().answeredBehind) << "pictures since the request, before its IDR";
    ASSERT_NO_FATAL_FAILURE(tx.Send(0x65));
    EXPECT_TRUE(rx.WaitFor([](const RxCounters &c) { return c.keyRecoveries >= 1u; }, 20000));
    rx.Stop();
    const RxCounters c = rx.Counters();
    EXPECT_EQ(c.plisSent, 1u);
    EXPECT_EQ(c.keyRecoveries, 1u);
    EXPECT_EQ(c.maxKeyRecoveryUnits, GetParam().answeredBehind + 1u) << "pictures counted from the request to the IDR";
    EXPECT_EQ(c.keyWaitUnits, 0u) << "the IDR ended the wait";
}

// The receiver asks once per loss and never again for a request the sender leaves unanswered
// (the worst device: a sender that loses a request is caught), whatever else it loses meanwhile;
// but a key frame that arrives damaged after the request did answer it, and the receiver asks
// again for the one it lost on the way, timing the wait from that request.
TEST(RoomPeerRxKeyRequest, AnAnswerLostOnTheWayIsAskedForAgainAnUnansweredRequestIsNot)
{
    MediaReceiver::Options o;
    o.keys = Keys(kAirGcm);
    MediaReceiver rx(o);
    ASSERT_TRUE(rx.Start());
    PictureSender tx(o.keys, rx.port());
    ASSERT_NO_FATAL_FAILURE(tx.Send(0x65));
    ASSERT_NO_FATAL_FAILURE(tx.Send(0x41));
    ASSERT_TRUE(rx.WaitFor([](const RxCounters &c) { return c.accessUnits >= 2u; }, 20000));
    // A loss: the request.
    ASSERT_NO_FATAL_FAILURE(tx.SendFragmented(0x41, true));
    ASSERT_TRUE(tx.WaitForPli(20000)) << "no key-frame request";
    // Unanswered while P pictures come, whole and damaged: no second request.
    ASSERT_NO_FATAL_FAILURE(tx.Send(0x41));
    ASSERT_NO_FATAL_FAILURE(tx.SendFragmented(0x41, true));
    ASSERT_NO_FATAL_FAILURE(tx.Send(0x41));
    ASSERT_TRUE(rx.WaitFor([](const RxCounters &c) { return c.accessUnits >= 6u; }, 20000));
    RxCounters c = rx.Counters();
    EXPECT_EQ(c.plisSent, 1u);
    EXPECT_EQ(c.pliRepeats, 0u) << "an unanswered request was repeated";
    EXPECT_EQ(c.keyWaitUnits, 3u);
    // The answer, damaged on the way: asked for again.
    ASSERT_NO_FATAL_FAILURE(tx.SendFragmented(0x65, true));
    EXPECT_TRUE(tx.WaitForPli(20000)) << "the key frame that came damaged was not asked for again";
    ASSERT_TRUE(rx.WaitFor([](const RxCounters &c) { return c.accessUnits >= 7u; }, 20000));
    c = rx.Counters();
    EXPECT_EQ(c.plisSent, 1u);
    EXPECT_EQ(c.pliRepeats, 1u);
    EXPECT_EQ(c.keyWaitUnits, 0u) << "the wait runs from the new request";
    EXPECT_EQ(c.keyRecoveries, 0u);
    // The second answer, whole: the loss is over, one wait and one recovery.
    ASSERT_NO_FATAL_FAILURE(tx.Send(0x41));
    ASSERT_NO_FATAL_FAILURE(tx.SendFragmented(0x65, false));
    ASSERT_TRUE(rx.WaitFor([](const RxCounters &c) { return c.keyRecoveries >= 1u; }, 20000));
    rx.Stop();
    c = rx.Counters();
    EXPECT_EQ(c.plisSent, 1u);
    EXPECT_EQ(c.pliRepeats, 1u);
    EXPECT_EQ(c.keyRecoveries, 1u);
    EXPECT_EQ(c.maxKeyRecoveryUnits, 2u) << "pictures counted from the second request to its IDR";
}

INSTANTIATE_TEST_SUITE_P(Senders, RoomPeerRxKeyWait,
                         ::testing::Values(KeyWaitCase{"Prompt", 3}, KeyWaitCase{"BehindStalePictures", 40}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The test picture encoded by ffmpeg's libx264 from the drawn pixels (its own colour conversion,
// BT.601 limited range) and sent as RTP: the receiver reads every stamp in order from the decoded
// luma and each picture is within 40 dB of the one drawn for its stamp.
TEST(RoomPeerRxPattern, StampsAndLumaOfAnIndependentlyEncodedPattern)
{
    if (!HaveCommand("ffmpeg")) {
        GTEST_SKIP() << "no ffmpeg";
    }
    constexpr int kW = 1280;
    constexpr int kH = 720;
    constexpr int kFrames = 30;
    TempDir dir("peer_rx_pattern");
    const std::string h264 = dir / "pattern.h264";
    FILE *enc = popen(("ffmpeg -v error -f rawvideo -pix_fmt bgr0 -s 1280x720 -r 30 -i - -c:v libx264 -profile:v "
                       "baseline -g 30 -bf 0 -crf 12 -pix_fmt yuv420p -threads 1 -y " +
                       h264)
                          .c_str(),
                      "w");
    ASSERT_NE(enc, nullptr);
    for (int f = 0; f < kFrames; ++f) {
        const std::vector<uint32_t> px = DrawPattern(uint32_t(1000 + f), kW, kH);
        ASSERT_EQ(fwrite(px.data(), 4, px.size(), enc), px.size());
    }
    ASSERT_EQ(pclose(enc), 0);

    MediaReceiver::Options o;
    o.keys = Keys(kAirGcm);
    o.keepFrames = 0;
    MediaReceiver rx(o);
    std::vector<std::pair<uint32_t, double>> seen;  // stamp, PSNR
    int unreadable = 0;
    rx.OnFrame([&](const RxFrame &f) {
        const uint8_t *y = f.frame.i420.data();
        const std::optional<uint32_t> stamp = ReadStamp(y, f.frame.width, f.frame.height, f.frame.width);
        if (!stamp) {
            ++unreadable;
            return;
        }
        seen.push_back({*stamp, LumaPsnr(y, f.frame.width, DrawPattern(*stamp, kW, kH), kW, kH,
                                         LumaFormOf(f.frame.colorspace, f.frame.range))});
    });
    ASSERT_TRUE(rx.Start());
    Relay relay(o.keys, rx.port(), 3);
    ASSERT_EQ(std::system(("ffmpeg -v error -re -i " + h264 + " -c:v copy -f rtp -payload_type 96 'rtp://127.0.0.1:" +
                           std::to_string(relay.port()) + "?pkt_size=1200' >/dev/null")
                              .c_str()),
              0);
    ASSERT_TRUE(rx.WaitFor([&](const RxCounters &c) { return c.decoded >= uint64_t(kFrames); }, 20000));
    rx.Stop();
    EXPECT_EQ(unreadable, 0);
    ASSERT_EQ(seen.size(), size_t(kFrames));
    for (int f = 0; f < kFrames; ++f) {
        EXPECT_EQ(seen[size_t(f)].first, uint32_t(1000 + f));
        EXPECT_GE(seen[size_t(f)].second, 40.0) << f;
    }
    std::printf("pattern luma PSNR: first %.1f dB, last %.1f dB\n", seen.front().second, seen.back().second);
}

// The pattern of a stamp is the same picture whatever was drawn before it, at whatever size and
// from however many threads at once (the shared screen draws while the device compares): each
// drawing equals the first one made of that stamp and size, and its stamp reads back.
TEST(RoomPeerRxPattern, DrawingIsTheSameWhateverCameBefore)
{
    struct Size {
        int w, h;
    } sizes[] = {{1280, 720}, {1920, 1080}, {1100, 150}, {1280, 720}};
    const uint32_t stamps[] = {1u, 239u, 0xfffffu};
    std::vector<std::vector<uint32_t>> first;
    for (const Size &z : sizes) {
        for (uint32_t n : stamps) {
            first.push_back(DrawPattern(n, z.w, z.h));
        }
    }
    std::atomic<int> differ{0};
    std::vector<std::thread> drawers;
    for (int t = 0; t < 3; ++t) {
        drawers.emplace_back([&, t] {
            for (int round = 0; round < 2; ++round) {
                // Each thread walks the sizes from another start, so that they interleave.
                for (size_t k = 0; k < first.size(); ++k) {
                    const size_t at = (k + size_t(t) * 3u) % first.size();
                    const Size &z = sizes[at / 3u];
                    if (DrawPattern(stamps[at % 3u], z.w, z.h) != first[at]) {
                        ++differ;
                    }
                }
            }
        });
    }
    for (std::thread &d : drawers) {
        d.join();
    }
    EXPECT_EQ(differ.load(), 0);
    for (size_t k = 0; k < first.size(); ++k) {
        const Size &z = sizes[k / 3u];
        const std::vector<uint32_t> &px = first[k];
        ASSERT_EQ(px.size(), size_t(z.w) * size_t(z.h));
        std::vector<uint8_t> y(px.size());
        for (size_t i = 0; i < px.size(); ++i) {
            const int r = int((px[i] >> 16) & 255), g = int((px[i] >> 8) & 255), b = int(px[i] & 255);
            y[i] = uint8_t(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
        }
        EXPECT_EQ(ReadStamp(y.data(), z.w, z.h, z.w), stamps[k % 3u]) << z.w << "x" << z.h;
        // The band above the bars is black but for the stamp's white blocks (the square stays
        // below it however low the screen).
        for (int yy = 0; yy < z.h / 4; ++yy) {
            for (int x = 0; x < z.w; ++x) {
                const bool inStamp = yy >= kStampY && yy < kStampY + kStampBlock && x >= kStampX &&
                                     x < kStampX + (kStampBits + 1) * kStampBlock;
                const uint32_t p = px[size_t(yy) * size_t(z.w) + size_t(x)];
                if (!inStamp && p != 0u) {
                    ADD_FAILURE() << "not black at " << x << "," << yy << " of " << z.w << "x" << z.h;
                    yy = z.h;
                    break;
                }
            }
        }
    }
}

TEST(RoomPeerRxPattern, StampRefusesOtherPictures)
{
    constexpr int kW = 1280;
    constexpr int kH = 720;
    for (uint32_t n : {0u, 1u, 0xfffffu, 12345u}) {
        const std::vector<uint32_t> px = DrawPattern(n, kW, kH);
        std::vector<uint8_t> y(px.size());
        for (size_t i = 0; i < px.size(); ++i) {
            // The classic integer form of BT.601 limited-range luma.
            const int r = int((px[i] >> 16) & 255), g = int((px[i] >> 8) & 255), b = int(px[i] & 255);
            y[i] = uint8_t(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
        }
        EXPECT_EQ(ReadStamp(y.data(), kW, kH, kW), n);
        EXPECT_GE(LumaPsnr(y.data(), kW, px, kW, kH, LumaForm()), 50.0);
        EXPECT_LT(LumaPsnr(y.data(), kW, px, kW, kH, LumaForm{LumaMatrix::Bt709, true}), 40.0)
            << "another matrix and range give other luma";
        // One block flipped: the parity no longer matches.
        for (int yy = kStampY; yy < kStampY + kStampBlock; ++yy) {
            for (int x = kStampX + 5 * kStampBlock; x < kStampX + 6 * kStampBlock; ++x) {
                y[size_t(yy) * kW + size_t(x)] = uint8_t(y[size_t(yy) * kW + size_t(x)] > 128 ? 16 : 235);
            }
        }
        EXPECT_FALSE(ReadStamp(y.data(), kW, kH, kW)) << n;
    }
    const std::vector<uint8_t> grey(size_t(kW) * kH, 128);
    EXPECT_FALSE(ReadStamp(grey.data(), kW, kH, kW));
    EXPECT_FALSE(ReadStamp(grey.data(), 640, 360, 640));
}

// The pattern drawn straight into an image's rows (wider than the picture) is the pattern, and
// what lies between the rows is left as it was.
TEST(RoomPeerRxPattern, RowsDrawnInPlaceAreThePattern)
{
    for (const auto &size : {std::pair<int, int>{1920, 1080}, {801, 601}, {40, 30}}) {
        const int w = size.first, h = size.second;
        const size_t stride = size_t(w) * 4u + 36u;
        for (uint32_t stamp : {0u, 4242u, 0xfffffu}) {
            std::vector<uint8_t> rows(stride * size_t(h), 0xa5);
            DrawPatternRows(stamp, w, h, rows.data(), stride);
            const std::vector<uint32_t> want = DrawPattern(stamp, w, h);
            size_t differ = 0, touched = 0;
            for (int y = 0; y < h; ++y) {
                differ += std::memcmp(rows.data() + size_t(y) * stride, want.data() + size_t(y) * size_t(w),
                                      size_t(w) * 4u) != 0;
                for (size_t b = size_t(w) * 4u; b < stride; ++b) {
                    touched += rows[size_t(y) * stride + b] != 0xa5;
                }
            }
            EXPECT_EQ(differ, 0u) << w << "x" << h << " stamp " << stamp;
            EXPECT_EQ(touched, 0u) << w << "x" << h << " stamp " << stamp;
        }
    }
}

// The comparison of a picture with the pattern's luma alone gives the figure of the comparison
// with the drawn pixels, exactly, at every size (a row's tail under sixteen pixels, a plane wider
// than the picture, a screen too small for the stamp), form and stamp, with the reference's room
// kept from one size to the next; a plane that is the reference reads as identical.
TEST(RoomPeerRxPattern, PatternLumaGivesTheFigureOfTheDrawnPixels)
{
    struct Case {
        int w, h, stride;
    } cases[] = {{1920, 1080, 1920}, {801, 601, 832}, {1100, 150, 1100}, {40, 30, 48}, {1280, 720, 1280}};
    const LumaForm forms[] = {LumaForm(), LumaForm{LumaMatrix::Bt709, false}, LumaForm{LumaMatrix::Bt601, true},
                              LumaForm{LumaMatrix::Bt709, true}};
    std::vector<uint8_t> room;
    uint32_t noise = 12345u;
    for (const Case &c : cases) {
        for (const LumaForm &form : forms) {
            for (uint32_t stamp : {0u, 77u, 0xfffffu}) {
                const std::vector<uint32_t> px = DrawPattern(stamp, c.w, c.h);
                std::vector<uint8_t> y(size_t(c.stride) * size_t(c.h), 0x5a);
                for (int yy = 0; yy < c.h; ++yy) {
                    for (int x = 0; x < c.w; ++x) {
                        const uint32_t p = px[size_t(yy) * size_t(c.w) + size_t(x)];
                        const int r = int((p >> 16) & 255), g = int((p >> 8) & 255), b = int(p & 255);
                        noise = noise * 1103515245u + 12345u;
                        const int v = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16 + int((noise >> 16) % 41u) - 20;
                        y[size_t(yy) * size_t(c.stride) + size_t(x)] = uint8_t(std::min(255, std::max(0, v)));
                    }
                }
                const double want = LumaPsnr(y.data(), c.stride, px, c.w, c.h, form);
                EXPECT_EQ(PatternLumaPsnr(y.data(), c.stride, stamp, c.w, c.h, form, room), want)
                    << c.w << "x" << c.h << " stamp " << stamp << " matrix " << int(form.matrix) << " full "
                    << form.fullRange;
                EXPECT_LT(want, 40.0);
            }
            std::vector<uint8_t> same;
            DrawPatternLumaInto(9u, c.w, c.h, form, same);
            ASSERT_EQ(same.size(), size_t(c.w) * size_t(c.h));
            EXPECT_EQ(LumaPsnr(same.data(), c.w, DrawPattern(9u, c.w, c.h), c.w, c.h, form), 99.0);
            EXPECT_EQ(PatternLumaPsnr(same.data(), c.w, 9u, c.w, c.h, form, room), 99.0);
        }
    }
}

}  // namespace

namespace {

// The pointer stream as the room device checks it: every packet of its media slot authenticates,
// keeps its source and numbering; forged and foreign packets are counted apart from the video's.
TEST(RoomPeerRxMouse, PointerStreamAuthenticatesAndKeepsItsNumbering)
{
    MediaReceiver::Options o;
    o.keys = Keys(kAirGcm);
    MediaReceiver rx(o);
    ASSERT_TRUE(rx.Start());
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    struct Step {
        uint8_t slot;
        uint16_t seq;
        bool forge;
    };
    // seq 12 is missing, one packet is forged, one belongs to another slot's numbering.
    const Step steps[] = {{2, 10, false}, {2, 11, false}, {2, 13, false}, {2, 14, true},
                          {2, 14, false}, {3, 500, false}, {2, 15, false}};
    std::vector<CursorRecord> seen;
    rx.OnCursor([&](const CursorRecord &r, uint64_t) { seen.push_back(r); });
    for (const Step &st : steps) {
        // The pointer at (seq, -seq) of the picture, shown with style 7.
        const Buf pointer = testutil::PointerRecordAt(7, st.seq, -int(st.seq));
        ASSERT_EQ(pointer.size(), kCursorRecordSize);
        ASSERT_NO_FATAL_FAILURE(
            testutil::SendPointerPacket(s, rx.port(), o.keys, st.slot, 6, st.seq, pointer, st.forge));
    }
    close(s);
    ASSERT_TRUE(rx.WaitFor([&](const RxCounters &c) { return c.datagrams >= 7; }, 20000));
    rx.Stop();
    const RxCounters c = rx.Counters();
    EXPECT_EQ(c.mousePackets, 5u);
    EXPECT_EQ(c.mouseBytes, 5u * kCursorRecordSize);
    EXPECT_EQ(c.mouseRecords, 5u);
    EXPECT_EQ(c.mouseBadRecords, 0u);
    ASSERT_TRUE(c.haveCursor);
    EXPECT_EQ(c.lastCursor.x, 15);
    EXPECT_EQ(c.lastCursor.y, -15);
    EXPECT_EQ(c.lastCursor.cursorId, 7u);
    ASSERT_EQ(seen.size(), 5u);
    const int16_t xs[] = {10, 11, 13, 14, 15};
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].x, xs[i]) << i;
    }
    EXPECT_EQ(c.mouseTagFailures, 1u);
    EXPECT_EQ(c.tagFailures, 1u);
    EXPECT_EQ(c.mouseSeqGaps, 1u);
    EXPECT_EQ(c.otherPackets, 1u);
    EXPECT_EQ(c.videoPackets, 0u);
}

// Bytes waiting in the receive queue of the UDP socket bound to port, as /proc/net/udp shows them.
uint64_t UdpQueued(uint16_t port)
{
    std::ifstream f("/proc/net/udp");
    std::string line;
    std::getline(f, line);
    char want[8];
    std::snprintf(want, sizeof want, ":%04X", unsigned(port));
    while (std::getline(f, line)) {
        std::istringstream in(line);
        std::string slot, local, remote, state, queues;
        in >> slot >> local >> remote >> state >> queues;
        const size_t colon = queues.find(':');
        if (local.size() >= 5 && local.compare(local.size() - 5, 5, want) == 0 && colon != std::string::npos) {
            return std::strtoull(queues.c_str() + colon + 1, nullptr, 16);
        }
    }
    return 0;
}

// A datagram is timed when the socket took it, however late the receiver reads it: a receiver held
// up in its callback times the datagram that waited in its socket meanwhile by its arrival, not by
// the time the receiver got to it (what the device's latency and Stop checks look at).
TEST(RoomPeerRxMouse, ArrivalIsWhenTheSocketTookTheDatagram)
{
    MediaReceiver::Options o;
    o.keys = Keys(kAirGcm);
    MediaReceiver rx(o);
    ASSERT_TRUE(rx.Start());
    std::mutex m;
    std::condition_variable cv;
    bool holding = false;
    bool open = false;
    std::vector<uint64_t> arrivals;
    rx.OnCursor([&](const CursorRecord &, uint64_t at) {
        std::unique_lock<std::mutex> l(m);
        arrivals.push_back(at);
        holding = true;
        cv.notify_all();
        cv.wait(l, [&] { return open; });
    });
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(s, 0);
    ASSERT_NO_FATAL_FAILURE(testutil::SendPointerPacket(s, rx.port(), o.keys, 2, 6, 10, testutil::PointerRecordAt(7, 1, 1)));
    {
        std::unique_lock<std::mutex> l(m);
        ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(20), [&] { return holding; }));
    }
    ASSERT_NO_FATAL_FAILURE(testutil::SendPointerPacket(s, rx.port(), o.keys, 2, 6, 11, testutil::PointerRecordAt(7, 2, 2)));
    close(s);
    // The second datagram waits, in the socket or in the receiver's backlog, while the receiver
    // is held.
    const uint64_t deadline = rxwire::NowUs() + 20000000u;
    while (UdpQueued(rx.port()) == 0 && rx.DatagramsTaken() < 2u && rxwire::NowUs() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(UdpQueued(rx.port()) > 0u || rx.DatagramsTaken() >= 2u) << "the second datagram never reached the socket";
    const uint64_t opened = rxwire::NowUs();
    {
        std::lock_guard<std::mutex> l(m);
        open = true;
    }
    cv.notify_all();
    ASSERT_TRUE(rx.WaitFor([](const RxCounters &c) { return c.mouseRecords >= 2; }, 20000));
    rx.Stop();
    std::lock_guard<std::mutex> l(m);
    ASSERT_EQ(arrivals.size(), 2u);
    EXPECT_LE(arrivals[0], arrivals[1]);
    EXPECT_LT(arrivals[1], opened) << "the datagram was timed when the receiver read it, not when it arrived";
}

// A receiver with a backlog, held up in its callbacks (decoding and checking behind the stream on
// a busy machine), loses nothing it was sent: thirty thousand datagrams, several times what its socket's buffer
// holds, come while it is held, and every one is there, in order, once it goes on. The sender
// lets the socket's queue empty between its bursts, as a receiver that takes what arrives keeps it.
TEST(RoomPeerRxMouse, AHeldReceiverLosesNothingItWasSent)
{
    MediaReceiver::Options o;
    o.keys = Keys(kAirGcm);
    o.backlog = true;
    MediaReceiver rx(o);
    ASSERT_TRUE(rx.Start());
    std::mutex m;
    std::condition_variable cv;
    bool holding = false;
    bool open = false;
    rx.OnCursor([&](const CursorRecord &, uint64_t) {
        std::unique_lock<std::mutex> l(m);
        holding = true;
        cv.notify_all();
        cv.wait(l, [&] { return open; });
    });
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(s, 0);
    constexpr uint16_t kBursts = 30;
    constexpr uint16_t kPerBurst = 1000;
    const Buf pointer = testutil::PointerRecordAt(7, 1, 1);
    uint16_t seq = 1;
    ASSERT_NO_FATAL_FAILURE(testutil::SendPointerPacket(s, rx.port(), o.keys, 2, 6, seq++, pointer));
    {
        std::unique_lock<std::mutex> l(m);
        ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(20), [&] { return holding; }));
    }
    for (uint16_t b = 0; b < kBursts; ++b) {
        for (uint16_t i = 0; i < kPerBurst; ++i) {
            ASSERT_NO_FATAL_FAILURE(testutil::SendPointerPacket(s, rx.port(), o.keys, 2, 6, seq++, pointer));
        }
        (void)vyra::test::WaitFor([&] { return UdpQueued(rx.port()) == 0; }, 10000);
    }
    close(s);
    {
        std::lock_guard<std::mutex> l(m);
        open = true;
    }
    cv.notify_all();
    const uint64_t sent = uint64_t(seq) - 1u;
    EXPECT_TRUE(rx.WaitFor([&](const RxCounters &c) { return c.mouseRecords >= sent; }, 60000));
    rx.Stop();
    const RxCounters c = rx.Counters();
    EXPECT_EQ(c.mouseRecords, sent);
    EXPECT_EQ(c.mouseSeqGaps, 0u);
    EXPECT_EQ(c.backlogDropped, 0u);
}

}  // namespace

namespace {

// The pointer record read field by field from bytes written here by hand (little-endian, as the
// sender's capture layer lays it out), and what a room device refuses to take for one.
TEST(RoomPeerRxMouse, PointerRecordFieldsAndRefusals)
{
    const Buf bytes = Bytes({0x03, 0x00, 0x01, 0x00,  // style 0x10003
                             0, 0, 0, 0, 0, 0, 0, 0,   // reserved
                             0x80, 0x07,               // x 1920
                             0xfe, 0xff,               // y -2
                             0, 0, 0, 0,               // hot spot
                             0x20, 0, 0x20, 0,         // 32 x 32
                             0x20, 0, 0x80, 0});       // 32 bits, 128 bytes a row
    const std::optional<CursorRecord> r = ParseCursorRecord(bytes.data(), bytes.size());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->cursorId, 0x10003u);
    EXPECT_EQ(r->x, 1920);
    EXPECT_EQ(r->y, -2);
    EXPECT_TRUE(CursorRecordWellFormed(*r));
    EXPECT_EQ(CursorRecordBytes(*r), bytes);
    for (size_t len : {size_t(0), size_t(12), size_t(27), size_t(29), size_t(40)}) {
        Buf other = bytes;
        other.resize(len, 0);
        EXPECT_FALSE(ParseCursorRecord(other.data(), other.size())) << len;
    }
    EXPECT_FALSE(ParseCursorRecord(nullptr, kCursorRecordSize));
    // One byte changed at a time in the reserved words and the fixed image description.
    for (size_t at : {size_t(4), size_t(9), size_t(16), size_t(19), size_t(20), size_t(23), size_t(24),
                      size_t(26), size_t(27)}) {
        Buf other = bytes;
        other[at] ^= 0x01;
        const std::optional<CursorRecord> o = ParseCursorRecord(other.data(), other.size());
        ASSERT_TRUE(o) << at;
        EXPECT_FALSE(CursorRecordWellFormed(*o)) << at;
    }
}

// Authenticated mouse packets that hold no record are counted apart and leave the last record.
TEST(RoomPeerRxMouse, PacketsWithoutARecordAreCountedNotTaken)
{
    MediaReceiver::Options o;
    o.keys = Keys(kAirCbc);
    MediaReceiver rx(o);
    ASSERT_TRUE(rx.Start());
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const Buf good = testutil::PointerRecordAt(1, 100, 200);
    Buf odd = testutil::PointerRecordAt(1, 5, 200);
    odd[26] = 64;  // 64 bytes a row
    Buf longer = good;
    longer.insert(longer.begin(), 12, 0);  // a record behind an unfilled header
    const Buf payloads[] = {good, Bytes({1, 2, 3}), odd, longer};
    uint16_t seq = 40;
    for (const Buf &payload : payloads) {
        ASSERT_NO_FATAL_FAILURE(testutil::SendPointerPacket(s, rx.port(), o.keys, 2, 1, seq++, payload));
    }
    close(s);
    ASSERT_TRUE(rx.WaitFor([&](const RxCounters &c) { return c.datagrams >= 4; }, 20000));
    rx.Stop();
    const RxCounters c = rx.Counters();
    EXPECT_EQ(c.mousePackets, 4u);
    EXPECT_EQ(c.mouseRecords, 1u);
    EXPECT_EQ(c.mouseBadRecords, 3u);
    ASSERT_TRUE(c.haveCursor);
    EXPECT_EQ(c.lastCursor.x, 100);
    EXPECT_EQ(c.lastCursor.y, 200);
}

}  // namespace

namespace {

// The picture a window shows, scaled by an independent scaler (ffmpeg's swscale, bicubic, down
// and up): its stamp reads back and its luma is within the mirror's 30 dB of the drawn pattern
// scaled alike; another stamp's pattern is not taken for it.
TEST(RoomPeerRxPattern, StampAndLumaOfAScaledPicture)
{
    if (!HaveCommand("ffmpeg")) {
        GTEST_SKIP() << "no ffmpeg";
    }
    constexpr int kW = 1280;
    constexpr int kH = 720;
    TempDir dir("peer_rx_shown");
    const std::vector<uint32_t> drawn = DrawPattern(4242, kW, kH);
    {
        std::ofstream f(dir / "in.bgr0", std::ios::binary);
        f.write(reinterpret_cast<const char *>(drawn.data()), long(drawn.size() * 4));
    }
    struct Case {
        int w, h;
    } cases[] = {{960, 540}, {1600, 900}, {1280, 720}, {1100, 620}};
    for (const Case &c : cases) {
        const std::string out = dir / ("out_" + std::to_string(c.w) + ".bgr0");
        ASSERT_EQ(std::system(("ffmpeg -v error -f rawvideo -pix_fmt bgr0 -s 1280x720 -i " + (dir / "in.bgr0") +
                               " -vf scale=" + std::to_string(c.w) + ":" + std::to_string(c.h) +
                               " -f rawvideo -pix_fmt bgr0 -y " + out)
                                  .c_str()),
                  0);
        const Buf raw = testutil::ReadFile(out);
        ASSERT_EQ(raw.size(), size_t(c.w) * size_t(c.h) * 4) << c.w;
        std::vector<uint32_t> shown(size_t(c.w) * size_t(c.h));
        memcpy(shown.data(), raw.data(), raw.size());
        EXPECT_EQ(ReadShownStamp(shown.data(), c.w, c.h, c.w, kW, kH), 4242u) << c.w;
        const double psnr = ShownLumaPsnr(shown.data(), c.w, c.h, c.w, drawn, kW, kH);
        EXPECT_GE(psnr, 30.0) << c.w;
        const double other = ShownLumaPsnr(shown.data(), c.w, c.h, c.w, DrawPattern(4242 + 37, kW, kH), kW, kH);
        EXPECT_LT(other, psnr - 3.0) << c.w << ": the square and the stamp of another picture";
        std::printf("shown at %dx%d: luma PSNR %.1f dB (another picture's pattern %.1f dB)\n", c.w, c.h, psnr, other);
    }
    const std::vector<uint32_t> grey(size_t(960) * 540, 0x808080u);
    EXPECT_FALSE(ReadShownStamp(grey.data(), 960, 540, 960, kW, kH));
}

}  // namespace
