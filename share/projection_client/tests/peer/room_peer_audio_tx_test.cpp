// The room device's BYOM microphone sender against a receiver of the test's own: every datagram
// carries the BYOM audio multiplex id (audio slot, flag bit) and payload type 116, in sequence at
// 20 ms steps of the 48 kHz clock; the payloads open under the session's keys and libavcodec's own
// Opus decoder (not the libopus encoder the peer sends with) gives back the tone at its frequency
// and level.
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <set>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "room_peer_audio_tx.h"
#include "room_peer_rx_wire.h"
#include "room_peer_test_util.h"
#include "vyra_test_tone.h"

namespace {

using namespace roompeer;

constexpr int kFrames = 150;  // 3 s
constexpr uint8_t kIndex = 5;

// Decodes Opus packets with libavcodec's native decoder into 48 kHz mono samples.
class OpusDecoder {
public:
    OpusDecoder()
    {
        const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_OPUS);
        ctx_ = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
        if (ctx_ == nullptr) {
            return;
        }
        ctx_->sample_rate = 48000;
        av_channel_layout_default(&ctx_->ch_layout, 1);
        ctx_->request_sample_fmt = AV_SAMPLE_FMT_FLT;
        if (avcodec_open2(ctx_, codec, nullptr) != 0) {
            avcodec_free_context(&ctx_);
        }
        frame_ = av_frame_alloc();
        pkt_ = av_packet_alloc();
    }
    ~OpusDecoder()
    {
        av_packet_free(&pkt_);
        av_frame_free(&frame_);
        avcodec_free_context(&ctx_);
    }
    bool ok() const { return ctx_ != nullptr; }
    bool Decode(const Buf &packet, std::vector<double> &out)
    {
        if (av_new_packet(pkt_, int(packet.size())) != 0) {
            return false;
        }
        std::memcpy(pkt_->data, packet.data(), packet.size());
        const int sent = avcodec_send_packet(ctx_, pkt_);
        av_packet_unref(pkt_);
        if (sent != 0) {
            return false;
        }
        while (avcodec_receive_frame(ctx_, frame_) == 0) {
            for (int i = 0; i < frame_->nb_samples; ++i) {
                double v = 0;
                if (frame_->format == AV_SAMPLE_FMT_FLT || frame_->format == AV_SAMPLE_FMT_FLTP) {
                    v = reinterpret_cast<const float *>(frame_->data[0])[i];
                } else if (frame_->format == AV_SAMPLE_FMT_S16 || frame_->format == AV_SAMPLE_FMT_S16P) {
                    v = reinterpret_cast<const int16_t *>(frame_->data[0])[i] / 32768.0;
                }
                out.push_back(v);
            }
        }
        return true;
    }

private:
    AVCodecContext *ctx_ = nullptr;
    AVFrame *frame_ = nullptr;
    AVPacket *pkt_ = nullptr;
};

// The frequency from the rising zero crossings, interpolated between samples.
double CrossingHz(const std::vector<double> &x, double rate)
{
    double first = -1, last = -1;
    size_t n = 0;
    for (size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double t = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0) {
                first = t;
            } else {
                ++n;
            }
            last = t;
        }
    }
    return n == 0 ? 0.0 : double(n) * rate / (last - first);
}

TEST(RoomPeerAudioTx, ToneSourceKeepsItsPhaseAcrossCalls)
{
    ToneSource whole(440.0, 0.5), split(440.0, 0.5);
    std::vector<int16_t> a(2000), b(2000);
    whole.Fill(a.data(), a.size());
    split.Fill(b.data(), 700);
    split.Fill(b.data() + 700, 1300);
    EXPECT_EQ(a, b);
    std::vector<double> x(a.begin(), a.end());
    EXPECT_NEAR(vyra::test::ToneAmplitude(x, 440.0, 48000) / 32767.0, 0.5, 0.01);
}

// The test's own receiver on a loopback port and the device's sender aimed at it under the test
// keys; the socket closed at the end.
struct SenderToTheTest {
    static AudioToneStreamer::Options To(uint16_t port)
    {
        AudioToneStreamer::Options o;
        o.sender.port = port;
        o.sender.keys = testutil::TestKeys(kAirGcm);
        o.sender.index = kIndex;
        return o;
    }
    ~SenderToTheTest() { Close(); }
    // The receiver's socket and the sender's encoder and socket; false when the encoder is missing.
    bool Started()
    {
        EXPECT_GE(fd, 0) << "the test's receiver";
        return fd >= 0 && device.Start();
    }
    void Close()
    {
        device.Stop();
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
    uint16_t port = 0;
    int fd = rxwire::OpenUdp("127.0.0.1", 0, 4 << 20, port);
    AudioToneStreamer::Options o = To(port);
    AudioToneStreamer device{o};
};

TEST(RoomPeerAudioTx, TheByomMicrophoneToneThroughAnIndependentDecoder)
{
    OpusDecoder decoder;
    if (!decoder.ok()) {
        GTEST_SKIP() << "libavcodec has no Opus decoder";
    }
    SenderToTheTest link;
    if (!link.Started()) {
        GTEST_SKIP() << "libavcodec has no libopus encoder";
    }
    AudioToneStreamer &device = link.device;
    const int fd = link.fd;
    std::vector<Buf> got;
    for (int f = 0; f < kFrames; ++f) {
        ASSERT_TRUE(device.Step());
        // What was sent so far arrives before the next frame goes (loopback keeps the order).
        while (got.size() < device.FramesSent()) {
            pollfd p{fd, POLLIN, 0};
            ASSERT_EQ(::poll(&p, 1, 10000), 1) << "datagram " << got.size() << " did not arrive";
            Buf d(2048);
            const ssize_t n = ::recv(fd, d.data(), d.size(), 0);
            ASSERT_GT(n, 2);
            d.resize(size_t(n));
            got.push_back(d);
        }
    }
    link.Close();
    // The encoder's look-ahead holds back at most a frame or two.
    ASSERT_GE(got.size(), size_t(kFrames - 2));
    std::vector<double> pcm;
    for (size_t i = 0; i < got.size(); ++i) {
        const Buf &d = got[i];
        ASSERT_EQ(uint16_t(d[0] << 8 | d[1]), MakeMuxId(false, kByomAudioSlot, kIndex, true)) << i;
        EXPECT_EQ(uint16_t(d[0] << 8 | d[1]), kIndex * 8u + 1024u) << "the BYOM audio id of the session";
        RtpView rtp;
        ASSERT_TRUE(ParseRtp(d.data() + 2, d.size() - 2, rtp)) << i;
        EXPECT_EQ(rtp.pt, kByomAudioPt);
        EXPECT_EQ(rtp.marker, i == 0) << i;
        if (i > 0) {
            RtpView prev;
            ASSERT_TRUE(ParseRtp(got[i - 1].data() + 2, got[i - 1].size() - 2, prev));
            EXPECT_EQ(uint16_t(rtp.seq - prev.seq), 1u) << i;
            EXPECT_EQ(rtp.ts - prev.ts, 960u) << i;
        }
        const std::optional<Buf> clear = AirOpen(link.o.sender.keys, rtp.payload, rtp.payloadLen);
        ASSERT_TRUE(clear) << "datagram " << i << " does not open";
        ASSERT_TRUE(decoder.Decode(*clear, pcm)) << i;
    }
    // Past the codec's start-up.
    ASSERT_GT(pcm.size(), size_t(48000));
    const std::vector<double> middle(pcm.begin() + 9600, pcm.end() - 960);
    const double hz = CrossingHz(middle, 48000);
    const double level = vyra::test::ToneAmplitude(middle, 440.0, 48000);
    std::printf("[ peer audio ] %zu packets, %.3f Hz, amplitude %.3f (0.5 sent)\n", got.size(), hz, level);
    EXPECT_NEAR(hz, 440.0, 0.5);
    EXPECT_NEAR(level, 0.5, 0.1);
}

// The test process's threads.
std::set<pid_t> Threads()
{
    std::set<pid_t> out;
    DIR *d = ::opendir("/proc/self/task");
    if (d == nullptr) {
        return out;
    }
    while (const dirent *e = ::readdir(d)) {
        if (e->d_name[0] != '.') {
            out.insert(pid_t(std::stol(e->d_name)));
        }
    }
    ::closedir(d);
    return out;
}

// The device's microphone keeps its own clock: its sender thread runs at the sound tools'
// real-time priority, so a busy machine running the tests does not hold it off and send its
// frames late in a burst, which the client's receiver must then splice in after running dry.
TEST(RoomPeerAudioTx, TheRealTimeSenderRunsAtTheSoundToolsRealTimePriority)
{
    // Where real-time priority is refused altogether the sender keeps normal scheduling.
    {
        sched_param probe{};
        probe.sched_priority = 5;
        std::thread t([&] { probe.sched_priority = pthread_setschedparam(pthread_self(), SCHED_RR, &probe); });
        t.join();
        if (probe.sched_priority != 0) {
            GTEST_SKIP() << "real-time priority is refused here";
        }
    }
    SenderToTheTest link;
    if (!link.Started()) {
        GTEST_SKIP() << "libavcodec has no libopus encoder";
    }
    const std::set<pid_t> before = Threads();
    link.device.RunInRealTime();
    // Its first datagrams: the thread runs and has set itself up.
    for (int got = 0; got < 3; ++got) {
        pollfd p{link.fd, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 10000), 1) << "datagram " << got << " did not arrive";
        char d[2048];
        ASSERT_GT(::recv(link.fd, d, sizeof d, 0), 2);
    }
    std::vector<std::string> seen;
    size_t realTime = 0;
    for (pid_t tid : Threads()) {
        if (before.count(tid) != 0) {
            continue;
        }
        const int policy = sched_getscheduler(tid);
        sched_param param{};
        (void)sched_getparam(tid, &param);
        seen.push_back(std::to_string(tid) + ": policy " + std::to_string(policy) + " priority " +
                       std::to_string(param.sched_priority));
        realTime += policy == SCHED_RR && param.sched_priority == 5 ? 1 : 0;
    }
    const AudioToneStreamer::Lateness late = link.device.SendLateness();
    link.Close();
    ASSERT_FALSE(seen.empty()) << "no thread of the sender";
    EXPECT_EQ(realTime, seen.size()) << "the sender's thread runs at normal scheduling: " << ::testing::PrintToString(seen);
    EXPECT_TRUE(late.realTime) << "the sender does not say it runs at real-time priority";
    EXPECT_GE(late.frames, 3u) << "the frames sent in real time are not in the sender's record";
}

}  // namespace
