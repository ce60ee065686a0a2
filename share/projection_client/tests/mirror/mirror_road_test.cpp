// The mirrored picture on the real receive road. The library opens the mirror's decoder stream
// with the mirror keys as a session leaves them; the real media-control server makes it from the
// real video decode stream, video decoder and RTP channel plug-ins, and the real media-process
// service binds its port. The room device's part is played by outside programs: ffmpeg encodes a
// test picture with libx264, GStreamer packs it into RTP, and each packet leaves as the device
// sends a mirror packet (the multiplex id the session named in front, the payload sealed under
// the mirror keys with AES-256-GCM by the test peer's own sealing, the key's payload type). What
// the service hands the decoder's input queue, read where the video engine reads it, is the
// source's packets byte for byte and in order; put together by GStreamer, it decodes in ffmpeg
// and in the client's own H.264 decoder to the source's pictures (framemd5). RTCP travels behind
// the stream's RTCP multiplex id both ways: the PC's reports reach the device with it in front,
// and the device's sender report sent with it reaches the PC's stream, whose next reports name
// it. The video engine's place is still the scripted VCTL task, which records the decoder's
// requests and names the queue; the engine's own decoding task and window are not part of this
// road yet. The device's part is in mirror_road_device.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media_stream.h"
#include "mirror_cast.h"
#include "mirror_session.h"
#include "projection_client_capture.h"
#include "projection_client_capture_stream.h"
#include "mirror_road_device.h"
#include "projection_client_internal.h"
#include "road_fixture.h"
#include "room_peer_rx.h"
#include "rtp_channel_interface.h"
#include "scripted_vctl.h"
#include "session_links.h"
#include "share_media_seams.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_os_msg.h"
#include "vyra_os_queue.h"
#include "vyra_test_command.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"
#include "vyra_video_msg.h"

namespace {

using namespace mirror_road;
namespace fixture = projtest::road;
using fixture::CountingKeys;
using vctl_test::Le;
using vctl_test::Reply;
using vctl_test::Request;
using vctl_test::Vctl;

constexpr int kWaitMs = 30000;
constexpr uint32_t kDecoderEngine = 200u;

// The scripted engine's requests, for a failure's report.
void PrintVctlRequests(FILE *to)
{
    for (const Request &r : Vctl::Requests()) {
        std::fprintf(to, "VCTL request %u (%zu bytes)\n", r.msgId, r.data.size());
    }
}

// ---- the video engine's place ----

uint32_t WordAt(const Bytes &b, size_t at)
{
    uint32_t v = 0;
    if (b.size() >= at + 4u) {
        std::memcpy(&v, b.data() + at, 4);
    }
    return v;
}

// The decoder requests answered as the engine answers them; the queue the decoder hands the
// engine is read from the request (the header's second parameter).
void ScriptVideoService()
{
    Vctl::AnswerWith(VYRA_VIDEO_MSG_DEC_CREATE,
                     [](const Request &) { return Reply(VYRA_VIDEO_MSG_DEC_CREATE, 0, Le().U32(kDecoderEngine)); });
    for (uint32_t id : {VYRA_VIDEO_MSG_DEC_DELETE, VYRA_VIDEO_MSG_SET_DEC_PARAM, VYRA_VIDEO_MSG_SET_DEC_PARAMEX,
                        VYRA_VIDEO_MSG_SET_DEC_QUE_HANDLE, VYRA_VIDEO_MSG_DEC_START, VYRA_VIDEO_MSG_DEC_STOP,
                        VYRA_VIDEO_MSG_SET_DEC_MOVE_STATE, VYRA_VIDEO_MSG_DESTROY_QUEUE}) {
        Vctl::AnswerWith(id, [id](const Request &) { return Reply(static_cast<uint16_t>(id), 0); });
    }
    const struct {
        uint32_t id;
        size_t size;
    } records[] = {{VYRA_VIDEO_MSG_DECODER_GET_STATUS, 28u},
                   {VYRA_VIDEO_MSG_DECODER_GET_CHR_STATISTICS, 184u},
                   {VYRA_VIDEO_MSG_GET_DECODE_CAPABILITY, 508u},
                   {VYRA_VIDEO_MSG_GET_ENCODE_CAPABILITY, 732u},
                   {VYRA_VIDEO_MSG_GET_CAPABILITY, 8u}};
    for (const auto &r : records) {
        const uint32_t id = r.id;
        const size_t size = r.size;
        Vctl::AnswerWith(id, [id, size](const Request &) { return Reply(static_cast<uint16_t>(id), 0, Bytes(size, 0)); });
    }
    // The road has no capture or display port: the server's port scan at its start is told so
    // at once, instead of waiting out the time-out of each count it asks for (15 s a road).
    for (uint32_t id : {VYRA_VIDEO_MSG_GET_VI_COUNT, VYRA_VIDEO_MSG_GET_VO_COUNT}) {
        Vctl::AnswerWith(id, [id](const Request &) { return Reply(static_cast<uint16_t>(id), 0, Le().U32(0)); });
    }
}

// The decoder's input queue as the decoder named it to the engine (0 until then).
uint32_t DecoderQueue()
{
    const std::vector<Request> r = Vctl::RequestsOf(VYRA_VIDEO_MSG_SET_DEC_QUE_HANDLE);
    return r.empty() ? 0u : WordAt(r.back().data, 12u);
}

// Every packet waiting in the queue, copied, the buffers given back.
void Drain(uint32_t queue, std::vector<Bytes> *into)
{
    QueueBuffer *bufs[32] = {};
    for (;;) {
        const uint32_t n = OsShmAdvancedReadBulkQueue(queue, 0, bufs, 32);
        for (uint32_t i = 0; i < n; ++i) {
            into->emplace_back(bufs[i]->data, bufs[i]->data + bufs[i]->len);
        }
        if (n != 0u) {
            (void)OsShmAdvancedMemFreeBulk(bufs, n);
        }
        if (n < 32u) {
            return;
        }
    }
}

// ---- the road ----

// The state of the stream's RTP channel, read on the server's task (-1 without one). The channel
// runs once the service has enabled its stream: from then on the service takes its packets.
int ChannelStatus(uint32_t stream)
{
    int status = -1;
    fixture::OnServerTask([&] {
        MediaStream *s = IMediaStream::QueryStreamById(stream);
        MediaControl *rtp = s != nullptr ? s->GetControl(static_cast<int>(kMediaChannelRtp)) : nullptr;
        status = rtp != nullptr ? rtp->ControlStatus() : -1;
    });
    return status;
}

// The bus, the service, the server with the three plug-ins, the scripted engine.
void StartRoad(const vyra::test::TempDir &dir)
{
    fixture::Services services;
    services.plugins = {"libvyra_mediacontrol_channels_rtp", "libvyra_mediacontrol_codecs_video",
                        "libvyra_mediacontrol_stream_video"};
    services.video = [](const std::string &) { ScriptVideoService(); };
    fixture::StartServices(dir, services);
}

// The multiplex ids of a stream's RTP and of its RTCP (both ways).
struct Mux {
    uint16_t rtp;
    uint16_t rtcp;
};

// One receive road of the device's video: how the library opens and closes its stream, the keys
// and multiplex ids the device protects it with, and the payload type on the wire.
struct Road {
    const char *name;
    uint32_t kind;
    roompeer::AirKeys keys;
    uint8_t wirePt;
    // Opens the stream as the device's message would; the multiplex ids the device uses.
    Mux (*open)(const roompeer::AirKeys &keys);
    uint32_t (*close)();
    // Every forgeEvery-th packet (0: none) is sent first as a forgery (a byte of its sealed
    // payload changed), then as it is.
    size_t forgeEvery;
    // The device sends to a group on a link of its own instead of to the PC's port.
    bool multicast;
};

bool Forged(const Road &road, size_t i)
{
    return road.forgeEvery != 0u && i % road.forgeEvery == road.forgeEvery - 1u;
}

// The mirror as a 51003 leaves it: its own keys, the multiplex ids the device named, the
// mirror's default decoder (H.264 High).
Mux OpenMirror(const roompeer::AirKeys &keys)
{
    const uint16_t mux = fixture::OpenMirror(keys, 5u);
    return {mux, uint16_t(mux | 1u)};
}

// The mirror as a 51003 naming a group leaves it, the PC able to receive multicast.
Mux OpenMulticastMirror(const roompeer::AirKeys &keys)
{
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    {
        std::lock_guard<std::mutex> guard(h->textLock);
        std::snprintf(h->castIp, sizeof(h->castIp), "%s", kGroup);
        h->castPort = kGroupPort;
    }
    MirrorSessionSetMulticastForTest(true);
    const Mux mux = OpenMirror(keys);
    MirrorSessionSetMulticastForTest(false);
    return mux;
}

uint32_t CloseMirror()
{
    return ProjectionClientCloseMirrorChannel();
}

// The BYOM camera as the negotiated receive parameters leave it (H.264 High, 720p): the share's
// media keys, the library's own multiplex id of the kind.
Mux OpenByomCamera(const roompeer::AirKeys &)
{
    fixture::WriteByomCameraCaps();
    EXPECT_EQ(ProjectionClientOpenByomChannel(BYOM_VIDEO), 0u);
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    const uint32_t netAte = ProjectionClientGetGlbCfg()->netAteEnable;
    return {ProjectionClientMultiplexId(BYOM_VIDEO, m->mediaHandle.load(), netAte, false),
            ProjectionClientMultiplexId(BYOM_VIDEO, m->mediaHandle.load(), netAte, true)};
}

uint32_t CloseByomCamera()
{
    return ProjectionClientStopByomStream(BYOM_VIDEO);
}

void PictureReachesTheDecoderQueue(const Road &road)
{
    vyra::test::TempDir dir("mirror_road");
    // The device's stream first: the road is not waited on while outside programs run.
    const std::string src = MakeSource(dir);
    const std::vector<std::string> sourceSums = FrameSums(src);
    ASSERT_EQ(sourceSums.size(), kFrames) << "ffmpeg made no source";
    const std::vector<Bytes> source = PackSource(dir, src);
    ASSERT_GT(source.size(), kFrames) << "GStreamer packed nothing";
    ASSERT_EQ(FrameSums(Depacketise(dir, source, kSourcePt, "sent")), sourceSums) << "the packets hold the source";

    StartRoad(dir);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    uint16_t devicePort = 0;
    const int device = road.multicast ? DeviceOnLink(&devicePort) : DeviceSocket("127.0.0.9", &devicePort);
    ASSERT_GE(device, 0) << "the device's socket";
    const uint16_t local = fixture::FreePair();
    ASSERT_NE(local, 0u);
    fixture::StartSession(road.multicast ? kPcLinkAddr : "127.0.0.1", local,
                          road.multicast ? kDeviceLinkAddr : "127.0.0.9", devicePort);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    fixture::TapLibraryLines(true);
    ProjectionClientSetEncryptFlag(1u);
    const Mux mux = road.open(road.keys);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const uint32_t stream = ProjectionClientGetStreamId(road.kind);
    ASSERT_NE(stream, MEDIA_ID_NONE);
    ASSERT_TRUE(vyra::test::WaitFor([] { return DecoderQueue() != 0u; }, kWaitMs)) << "the decoder named no queue";
    const uint32_t queue = DecoderQueue();
    if (!road.multicast) {
        ASSERT_TRUE(vyra::test::WaitFor([local] { return fixture::ProgramHoldsPort(local); }, kWaitMs))
            << "the service bound no port";
    }
    ASSERT_TRUE(Vctl::WaitRequests(VYRA_VIDEO_MSG_DEC_START, 1u, kWaitMs)) << "the decoder was not started";
    ASSERT_TRUE(vyra::test::WaitFor(
        [stream] { return ChannelStatus(stream) == static_cast<int>(IMediaControl::CONTROL_RUNNING); }, kWaitMs))
        << "the channel never ran";
    // The channel's start reaches the service after the channel runs; the service's first RTCP
    // report comes once it has enabled the stream, and from then on it takes the stream's packets.
    // So the device, as a device answering the PC, sends its picture after that report.
    // Its reports reach the device behind the stream's RTCP multiplex id.
    Bytes report;
    ASSERT_TRUE(FirstReport(device, &report)) << "the service sent the device no report";
    std::vector<uint32_t> named;
    EXPECT_EQ(ReadPcReport(report, mux.rtcp, &named), "") << "the PC's first report";

    // The device sends its packets one picture after the other; each picture is waited for at
    // the queue before the next leaves, so that no socket buffer overflows on a busy machine.
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = road.multicast ? inet_addr(kGroup) : htonl(INADDR_LOOPBACK);
    to.sin_port = htons(road.multicast ? kGroupPort : local);
    std::vector<Bytes> got;
    std::vector<Bytes> expected;  // the source with the wire's payload type
    size_t pictureStart = 0;      // packets before the picture being sent
    for (size_t i = 0; i < source.size(); ++i) {
        const Bytes wire = AirPacket(road.keys, mux.rtp, road.wirePt, source[i]);
        ASSERT_FALSE(wire.empty());
        if (Forged(road, i)) {
            Bytes forged = wire;
            forged.back() ^= 0x01u;  // the tag no longer checks
            ASSERT_EQ(sendto(device, forged.data(), forged.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)),
                      ssize_t(forged.size()));
        }
        ASSERT_EQ(sendto(device, wire.data(), wire.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)),
                  ssize_t(wire.size()));
        expected.push_back(source[i]);
        expected.back()[1] = uint8_t((source[i][1] & 0x80u) | road.wirePt);
        if ((source[i][1] & 0x80u) != 0u) {
            // The picture before this one has surely left the jitter buffer once this one is in.
            const size_t before = pictureStart;
            ASSERT_TRUE(vyra::test::WaitFor(
                [&] {
                    Drain(queue, &got);
                    return got.size() >= before;
                },
                kWaitMs))
                << "picture ending at packet " << i << ": " << got.size() << " of " << before << " packets arrived";
            pictureStart = expected.size();
        }
    }
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] {
            Drain(queue, &got);
            return got.size() >= expected.size();
        },
        kWaitMs))
        << got.size() << " of " << expected.size() << " packets arrived";

    // The device's sender report, behind its RTCP id to where its RTP went, reaches the PC's
    // stream: the PC's next reports name it (their last-SR field), each behind the id.
    const uint32_t ssrc = uint32_t(source[0][8]) << 24 | uint32_t(source[0][9]) << 16 |
                          uint32_t(source[0][10]) << 8 | source[0][11];
    const Bytes sr = DeviceSenderReport(mux.rtcp, ssrc, 0x0E1D2C3Bu, 0x4A590000u);
    ASSERT_EQ(sendto(device, sr.data(), sr.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)),
              ssize_t(sr.size()));
    EXPECT_EQ(WaitPcReportNaming(device, mux.rtcp, 0x2C3B4A59u), "") << "the device's sender report";
    close(device);

    // Byte for byte the source, the payload type as it came: no forgery, and no genuine packet
    // taken for a repeat of the forgery before it.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i], expected[i]) << "packet " << i;
    }
    // The pictures: ffmpeg's decode and the client's own decoder's give the source's frames.
    const std::string received = Depacketise(dir, got, road.wirePt, "got");
    EXPECT_EQ(FrameSums(received), sourceSums);
    EXPECT_EQ(ClientDecoderSums(received), sourceSums);

    EXPECT_EQ(road.close(), 0u);
    if (!road.multicast) {
        EXPECT_TRUE(vyra::test::WaitFor([local] { return !fixture::ProgramHoldsPort(local); }, kWaitMs))
            << "the service kept the stream's port";
    }
    EXPECT_EQ(ProjectionClientGetStreamId(road.kind), MEDIA_ID_NONE);
    fixture::TapLibraryLines(false);
    fixture::PrintLinesOnFailure();
}

// The mirror with its own keys and the air payload type of its keys; the BYOM camera with the
// share's media keys and its own payload type; a mirror in which every seventh packet is preceded
// by a forgery of it (same header, payload changed), which the road drops without holding the
// genuine packet for a repeat; a multicast mirror, the device sending to the group on a veth link of
// its own (root only: the program then runs in network namespaces of its own).
TEST(ReceiveRoad, TheDevicesVideoReachesTheDecoderThroughTheRealServerAndService)
{
    if (!vyra::test::HaveCommand("ffmpeg") || !vyra::test::HaveCommand("gst-launch-1.0")) {
        GTEST_SKIP() << "ffmpeg and GStreamer play the device";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Road roads[] = {
        {"mirror", MIRROR_VIDEO, CountingKeys(0xC0, 0x20, 0x30), 127u, OpenMirror, CloseMirror, 0u, false},
        {"BYOM camera", BYOM_VIDEO, CountingKeys(0x10, 0x80, 0xA0), kSourcePt, OpenByomCamera, CloseByomCamera, 0u, false},
        {"mirror, forged packets", MIRROR_VIDEO, CountingKeys(0xC0, 0x20, 0x30), 127u, OpenMirror, CloseMirror, 7u, false},
        {"multicast mirror", MIRROR_VIDEO, CountingKeys(0xC0, 0x20, 0x30), 127u, OpenMulticastMirror, CloseMirror, 0u, true},
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        if (road.multicast && !OwnsNamespaces()) {
            std::printf("%s: skipped, a link in network namespaces needs root\n", road.name);
            continue;
        }
        EXPECT_EXIT(
            {
                fixture::AddToReport(PrintVctlRequests);
                PictureReachesTheDecoderQueue(road);
                fixture::PrintLinesOnFailure();
                vyra::test::EndFreshProcess();
            },
            ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
