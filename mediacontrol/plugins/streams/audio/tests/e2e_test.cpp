// Audio packets through the whole chain, in a process of its own: the real media-process service
// runs its entry on a thread of the test, the real media-control server loads the audio stream
// plug-in, the real RTP channel plug-in and the control plug-in (whose codecs make real queues in
// the server's queue map), the real configuration service and the stand-in audio service answer
// the streams' key and device questions, and the streams are driven through the real
// media-control client. A peer on a loop-back socket sends G.711 packets to a decode stream's
// port and finds them, in order, in the decoder's queue; an encoder's packets written into an
// encode stream's queue reach the peer's socket, in order and with their payloads.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "scripted_audioctrl.h"
#include "server_env.h"
#include "stream_config.h"
#include "stream_e2e.h"
#include "strmtest_controls.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_os_queue.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace {

using rtp_test::FreePair;
using rtp_test::PortFree;
using strm_e2e::ChannelStatus;
using strm_e2e::Script;

constexpr uint32_t kAudEnc = 0x4070000;
constexpr uint32_t kAudDec = 0x4080000;
constexpr uint32_t kMic = 0x10e0000;
constexpr uint8_t kPcma = 8;
constexpr uint32_t kPackets = 30;
// One 20 ms frame of 8 kHz G.711.
constexpr size_t kFrame = 160;
// The audio service's device queries.
constexpr uint32_t kDeviceCapsMsg = 40;

// A UDP socket on a loop-back port of its own; its port through port.
int LoopbackSocket(uint16_t *port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(sin);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&sin), sizeof(sin)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&sin), &len) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    *port = ntohs(sin.sin_port);
    timeval wait{30, 0}; // only a guard against a lost packet: the test waits on arrivals
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    return fd;
}

std::string Address(const char *name, uint16_t port)
{
    return std::string(", \"") + name + "\": {\"addressStr\": \"127.0.0.1\", \"port\": " + std::to_string(port) + "}";
}

// Configures the stream's audio channel (G.711 A-law) on a free local pair towards the remote
// port given, and waits until the service bound the local pair; the local RTP port (0: failed).
uint16_t Configure(uint32_t stream, int direction, uint16_t remoteRtp)
{
    const uint16_t local = FreePair();
    if (local == 0) {
        ADD_FAILURE() << "no free ports";
        return 0;
    }
    const std::string json = "{\"userContextId\": 1, \"type\": 0, \"direction\": " + std::to_string(direction) +
                             ", \"payload\": " + std::to_string(kPcma) + ", \"sample\": 8000, \"jitter\": 30" + Address("localRtp", local) +
                             Address("localRtcp", static_cast<uint16_t>(local + 1)) + Address("remoteRtp", remoteRtp) +
                             Address("remoteRtcp", static_cast<uint16_t>(remoteRtp + 1)) + "}";
    EXPECT_EQ(VyraMediaStreamSetParam(stream, kMediaChannelRtp, json.c_str()), 0);
    const bool bound = vyra::test::WaitFor(
        [&] { return !PortFree(local) && !PortFree(static_cast<uint16_t>(local + 1)); }, 30000);
    EXPECT_TRUE(bound);
    return bound ? local : 0;
}

// The queue id noted by the control plug-in in the first event that begins with prefix.
uint32_t NotedQueue(const std::string &prefix)
{
    for (const std::string &event : Script().Events()) {
        if (event.rfind(prefix, 0) == 0) {
            return static_cast<uint32_t>(std::stoul(event.substr(prefix.size()), nullptr, 16));
        }
    }
    return 0;
}

// The frame's tag: its index in the payload's first and last bytes, the rest a ramp.
void FillFrame(uint8_t *payload, uint32_t index)
{
    for (size_t i = 0; i < kFrame; ++i) {
        payload[i] = static_cast<uint8_t>(index * 7 + i);
    }
    std::memcpy(payload, &index, 4);
}

void PutRtpHeader(uint8_t *packet, uint16_t seq, uint32_t timestamp, uint32_t ssrc)
{
    packet[0] = 0x80;
    packet[1] = kPcma;
    packet[2] = static_cast<uint8_t>(seq >> 8);
    packet[3] = static_cast<uint8_t>(seq);
    const uint32_t ts = htonl(timestamp);
    const uint32_t src = htonl(ssrc);
    std::memcpy(packet + 4, &ts, 4);
    std::memcpy(packet + 8, &src, 4);
}

void StartServiceAndServer(const vyra::test::TempDir &dir)
{
    strm_e2e::StartService();
    strm_test::StartConfigAndAudio();
    // Two microphones of the audio service, neither built in.
    audtest::AudioCtrl::AnswerWith(kDeviceCapsMsg, [](const audtest::Received &r) {
        constexpr size_t kInputRecord = 17068;
        if (r.param1 == 0u) {
            return audtest::U32s({2u});
        }
        audtest::Bytes records(static_cast<size_t>(r.param2) * kInputRecord, 0);
        for (uint32_t i = 0; i < 2 && i < r.param2; ++i) {
            const uint32_t type = i + 1;
            std::memcpy(records.data() + i * kInputRecord, &type, 4);
        }
        return records;
    });
    ASSERT_EQ(server_test::SetConfig("AUDIO.LINEIN_REMOTEOUT", "0"), 0);
    ASSERT_EQ(server_test::SetConfig("AUDIO.LINEIN_TYPE", "0"), 0);
    strm_e2e::StartServer(dir, {"libvyra_mediacontrol_channels_rtp", "strmtest_controls",
                                "libvyra_mediacontrol_stream_audio"});
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    std::lock_guard<std::mutex> guard(Script().lock);
    Script().micNames[kMic] = "Main";
    Script().micPorts = {{"AUTOMIC", 0x11}};
}

// A peer's G.711 packets sent to the decode stream's port land in the decoder's queue in order.
void PacketsFromThePeerReachTheDecoder()
{
    uint32_t decode = 0;
    Script().Clear();
    ASSERT_EQ(VyraMediaCreateStream(kAudDec, &decode), 0);
    const uint32_t queue = NotedQueue("audiodec CreateQueue ");
    ASSERT_NE(queue, 0u) << "the decoder made its queue in the server's map";
    uint16_t peerPort = 0;
    const int peer = LoopbackSocket(&peerPort);
    ASSERT_GE(peer, 0);
    const uint16_t local = Configure(decode, 2, peerPort);
    ASSERT_NE(local, 0u);
    ASSERT_EQ(VyraMediaStartStream(decode), 0);
    EXPECT_EQ(VyraMediaGetStreamState(decode), static_cast<int>(IMediaStream::RUNNING));
    // The channel posts the stream's enable without waiting; a request the service answers
    // after it was sent lets the enable be handled first.
    ASSERT_TRUE(rtp_test::ServiceAnswers());
    EXPECT_EQ(ChannelStatus(decode), static_cast<int>(IMediaControl::CONTROL_RUNNING));

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(local);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<uint16_t> seqs;
    std::vector<uint32_t> tags;
    bool framesIntact = true;
    constexpr uint32_t kWarmUp = 0xFFFFu;
    bool counting = false;
    // What the decoder's queue holds now, taken out (and freed) as the decoder would.
    const auto drain = [&] {
        QueueBuffer *bufs[64];
        const uint32_t n = OsShmAdvancedReadBulkQueue(queue, 0, bufs, 64);
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t *data = bufs[i]->data;
            if (bufs[i]->len == 12 + kFrame && (data[1] & 0x7f) == kPcma) {
                uint32_t tag = 0;
                std::memcpy(&tag, data + 12, 4);
                if (counting && tag == kWarmUp) {
                    (void)OsShmAdvancedMemFreeBuffer(bufs[i]); // a late one of the warm-up
                    continue;
                }
                seqs.push_back(static_cast<uint16_t>(data[2] << 8 | data[3]));
                tags.push_back(tag);
                uint8_t want[kFrame];
                FillFrame(want, tag);
                framesIntact = framesIntact && std::memcmp(want, data + 12, kFrame) == 0;
            } else {
                framesIntact = false;
            }
            (void)OsShmAdvancedMemFreeBuffer(bufs[i]);
        }
    };
    uint16_t seq = 65526;
    const auto send = [&](uint32_t tag) {
        uint8_t packet[12 + kFrame];
        PutRtpHeader(packet, seq, 8000u + seq * kFrame, 0x0A0D10u);
        ++seq;
        FillFrame(packet + 12, tag);
        return sendto(peer, packet, sizeof(packet), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to)) ==
               static_cast<ssize_t>(sizeof(packet));
    };
    // As a real peer does, it sends before the far end is ready: frames come every 20 ms until
    // the first one reaches the decoder, which takes them out as they come.
    bool through = false;
    for (int attempt = 0; attempt < 1500 && !through; ++attempt) {
        ASSERT_TRUE(send(kWarmUp));
        through = vyra::test::WaitFor(
            [&] {
                drain();
                return !seqs.empty();
            },
            20);
    }
    ASSERT_TRUE(through) << "no packet reached the decoder's queue";
    const uint16_t first = seq;
    seqs.clear();
    tags.clear();
    counting = true;
    // The counted frames, across the sequence number's wrap; the decoder takes each before the
    // next one comes, so its small queue never runs full (a full queue drops what arrives).
    for (uint32_t i = 0; i < kPackets; ++i) {
        ASSERT_TRUE(send(i));
        const bool arrived = vyra::test::WaitFor(
            [&] {
                drain();
                return seqs.size() >= i + 1;
            },
            30000);
        ASSERT_TRUE(arrived) << "packet " << i << " did not reach the decoder's queue";
    }
    std::vector<uint16_t> wantSeqs;
    std::vector<uint32_t> wantTags;
    for (uint32_t i = 0; i < kPackets; ++i) {
        wantSeqs.push_back(static_cast<uint16_t>(first + i));
        wantTags.push_back(i);
    }
    EXPECT_EQ(seqs, wantSeqs);
    EXPECT_EQ(tags, wantTags);
    EXPECT_TRUE(framesIntact) << "every packet arrives whole, as G.711 with its payload";
    close(peer);

    ASSERT_EQ(VyraMediaStopStream(decode), 0);
    ASSERT_EQ(VyraMediaFreeStream(decode), 0);
    EXPECT_TRUE(strm_e2e::PairFreed(local)) << "the service gave the decode stream's ports up";
}

// What the encoder writes into the encode stream's queue leaves for the peer in order.
void TheEncodersPacketsReachThePeer()
{
    uint32_t encode = 0;
    Script().Clear();
    ASSERT_EQ(VyraMediaCreateStreamFromDeviceId(kMic, kAudEnc, &encode), 0);
    const uint32_t queue = NotedQueue("audioenc ConnectQueue ");
    ASSERT_NE(queue, 0u) << "the channel made the encoder's queue in the server's map";
    uint16_t peerPort = 0;
    const int peer = LoopbackSocket(&peerPort);
    ASSERT_GE(peer, 0);
    const uint16_t local = Configure(encode, 1, peerPort);
    ASSERT_NE(local, 0u);
    ASSERT_EQ(VyraMediaStartStream(encode), 0);
    EXPECT_EQ(VyraMediaGetStreamState(encode), static_cast<int>(IMediaStream::RUNNING));
    // The channel posts the stream's enable without waiting; a request the service answers
    // after it was sent lets the enable be handled first.
    ASSERT_TRUE(rtp_test::ServiceAnswers());
    EXPECT_EQ(ChannelStatus(encode), static_cast<int>(IMediaControl::CONTROL_RUNNING));

    std::vector<uint32_t> tags;
    std::vector<uint16_t> seqs;
    bool framesIntact = true;
    for (uint32_t i = 0; i < kPackets; ++i) {
        QueueBuffer *b = OsShmAdvancedMemAllocBuffer(queue, 0);
        ASSERT_NE(b, nullptr) << "packet " << i;
        b->len = 12 + kFrame;
        PutRtpHeader(b->data, static_cast<uint16_t>(100 + i), i * kFrame, 0x5EEDu);
        FillFrame(b->data + 12, i);
        ASSERT_EQ(OsShmAdvancedWriteBulkQueue(queue, &b, 1), 0);
        // An encoder writes a frame every 20 ms; the peer takes each before the next is made, so
        // the queue never runs full.
        uint8_t packet[1500];
        const ssize_t n = recv(peer, packet, sizeof(packet), 0);
        ASSERT_EQ(n, static_cast<ssize_t>(12 + kFrame)) << "after " << tags.size() << " packets";
        EXPECT_EQ(packet[1] & 0x7f, kPcma);
        seqs.push_back(static_cast<uint16_t>(packet[2] << 8 | packet[3]));
        uint32_t tag = 0;
        std::memcpy(&tag, packet + 12, 4);
        tags.push_back(tag);
        uint8_t want[kFrame];
        FillFrame(want, tag);
        framesIntact = framesIntact && std::memcmp(want, packet + 12, kFrame) == 0;
    }
    for (uint32_t i = 0; i < kPackets; ++i) {
        EXPECT_EQ(tags[i], i);
        if (i > 0) {
            EXPECT_EQ(seqs[i], static_cast<uint16_t>(seqs[i - 1] + 1)) << "packet " << i;
        }
    }
    EXPECT_TRUE(framesIntact);
    close(peer);

    ASSERT_EQ(VyraMediaStopStream(encode), 0);
    ASSERT_EQ(VyraMediaFreeStream(encode), 0);
    EXPECT_TRUE(strm_e2e::PairFreed(local)) << "the service gave the encode stream's ports up";
}

void AudioThroughTheRealService()
{
    vyra::test::TempDir dir;
    StartServiceAndServer(dir);
    if (!::testing::Test::HasFatalFailure()) {
        PacketsFromThePeerReachTheDecoder();
    }
    if (!::testing::Test::HasFatalFailure()) {
        TheEncodersPacketsReachThePeer();
    }
    strm_e2e::PrintLinesOnFailure();
}

TEST(AudioStreamEndToEnd, G711PacketsThroughTheRealServerAndTheRealMediaProcessServiceBothWays)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            AudioThroughTheRealService();
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
