// The mirrored picture on the real receive road. The library opens the mirror's decoder stream
// with the mirror keys as a session leaves them; the real media-control server makes it from the
// real video decode stream, video decoder and RTP channel plug-ins, and the real media-process
// service binds its port. The room device's part is played by outside programs: ffmpeg encodes a
// test picture with libx264, GStreamer packs it into RTP, and each packet leaves as the device
// sends a mirror packet (the multiplex id the session named in front, the payload sealed under
// the mirror keys with AES-256-GCM by the test peer's own sealing, the key's payload type). What
// the service hands the decoder's input queue, read where the video engine reads it, is the
// source's packets byte for byte and in order; put together by GStreamer, it decodes in ffmpeg
// and in the client's own H.264 decoder to the source's pictures (framemd5). The video engine's
// place is still the scripted VCTL task, which records the decoder's requests and names the
// queue; the engine's own decoding task and window are not part of this road yet.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <openssl/evp.h>

#include "iqv264d.h"
#include "loopback_service.h"
#include "media_capability.h"
#include "media_logger.h"
#include "media_server.h"
#include "media_stream.h"
#include "media_sync_callback.h"
#include "mediapro_toolkit_internal.h"
#include "mirror_cast.h"
#include "mirror_session.h"
#include "projection_client_capture.h"
#include "projection_client_capture_stream.h"
#include "projection_client_internal.h"
#include "room_peer_rx.h"
#include "rtp_channel_interface.h"
#include "scripted_vctl.h"
#include "session_links.h"
#include "share_media_seams.h"
#include "share_session_setup.h"
#include "vyra_crypto_rtp.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_mediaprocess_proc_server.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_msg.h"
#include "vyra_os_queue.h"
#include "vyra_test_command.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"
#include "vyra_video_msg.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vctl_test::Le;
using vctl_test::Reply;
using vctl_test::Request;
using vctl_test::Vctl;
using vyra::test::OutputLines;

constexpr char kBusName[] = "sysctrl";
constexpr int kWaitMs = 30000;
constexpr uint32_t kDecoderEngine = 200u;
constexpr uint8_t kSourcePt = 107u;  // H.264 High, the payload type of both decoders
constexpr uint32_t kFrames = 30u;

// ---- the server's and the library's lines, kept for a failure's report ----

std::mutex g_linesLock;
std::vector<std::string> &g_lines = *new std::vector<std::string>;  // written until exit

void ServerLine(MediaLogger::Level, const char *function, const char *, int, const char *text)
{
    std::lock_guard<std::mutex> guard(g_linesLock);
    g_lines.push_back(std::string("server ") + function + "|" + text);
}

void ServiceLine(uint16_t, const char *text)
{
    std::lock_guard<std::mutex> guard(g_linesLock);
    g_lines.push_back(std::string("service ") + text);
}

void CryptoLine(const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(g_linesLock);
    g_lines.push_back(std::string("crypto ") + text);
}

void LibraryLine(uint32_t, const char *, uint32_t, const char *text)
{
    std::lock_guard<std::mutex> guard(g_linesLock);
    g_lines.push_back(std::string("client ") + text);
}

void PrintLinesOnFailure()
{
    if (!::testing::Test::HasFailure()) {
        return;
    }
    std::lock_guard<std::mutex> guard(g_linesLock);
    for (const std::string &l : g_lines) {
        std::fprintf(stderr, "%s\n", l.c_str());
    }
    for (const Request &r : Vctl::Requests()) {
        std::fprintf(stderr, "VCTL request %u (%zu bytes)\n", r.msgId, r.data.size());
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

// ---- the room device's part ----

Bytes ReadFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The packets of an RFC 4571 stream file (each behind its 16-bit length).
std::vector<Bytes> Unframe(const Bytes &file)
{
    std::vector<Bytes> out;
    size_t at = 0;
    while (at + 2u <= file.size()) {
        const size_t n = (size_t(file[at]) << 8) | file[at + 1u];
        if (at + 2u + n > file.size()) {
            break;
        }
        out.emplace_back(file.begin() + long(at + 2u), file.begin() + long(at + 2u + n));
        at += 2u + n;
    }
    return out;
}

void WriteFramed(const std::string &path, const std::vector<Bytes> &packets)
{
    std::ofstream f(path, std::ios::binary);
    for (const Bytes &p : packets) {
        const char len[2] = {char(p.size() >> 8), char(p.size() & 0xffu)};
        f.write(len, 2);
        f.write(reinterpret_cast<const char *>(p.data()), std::streamsize(p.size()));
    }
}

// A test picture of kFrames frames, H.264 High by libx264, one I-frame, no B-frames.
std::string MakeSource(const vyra::test::TempDir &dir)
{
    const std::string src = dir / "src.264";
    (void)OutputLines("timeout 120 ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc=size=640x360:rate=30"
                      " -frames:v " + std::to_string(kFrames) +
                      " -c:v libx264 -profile:v high -pix_fmt yuv420p -bf 0 -g 300 -x264-params weightp=0 -threads 1 -y " + src + " 2>&1");
    return src;
}

// GStreamer's RTP packets of the source (fragments and single units, at most 1200 bytes).
std::vector<Bytes> PackSource(const vyra::test::TempDir &dir, const std::string &src)
{
    const std::string cap = dir / "src.rtp";
    (void)OutputLines("timeout 120 gst-launch-1.0 -q filesrc location=" + src +
                      " ! h264parse ! rtph264pay mtu=1200 config-interval=-1 pt=" + std::to_string(kSourcePt) +
                      " ! rtpstreampay ! filesink location=" + cap + " 2>&1");
    return Unframe(ReadFile(cap));
}

// The frame checksums (framemd5's last field) ffmpeg gives an Annex B file.
std::vector<std::string> FrameSums(const std::string &file)
{
    std::vector<std::string> sums;
    for (const std::string &l : OutputLines("timeout 120 ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i " +
                                            file + " -f framemd5 - 2>/dev/null")) {
        if (l.empty() || l[0] == '#') {
            continue;
        }
        sums.push_back(l.substr(l.find_last_of(" ,") + 1u));
    }
    return sums;
}

// The pictures the client's own H.264 decoder gives an Annex B file, one NAL unit per call:
// the MD5 of each picture's planes cropped to its size, as framemd5 sums a raw frame.
void *DecoderAlloc(void *, int32_t size)
{
    return size > 0 ? std::malloc(size_t(size)) : nullptr;
}
void DecoderFree(void *, void *p)
{
    std::free(p);
}
void DecoderLog(void *, int32_t, const char *, ...) {}

std::vector<std::string> ClientDecoderSums(const std::string &file)
{
    const Bytes s = ReadFile(file);
    std::vector<size_t> starts;  // first byte after each start code
    for (size_t i = 0; i + 3u <= s.size(); ++i) {
        if (s[i] == 0u && s[i + 1u] == 0u && s[i + 2u] == 1u) {
            starts.push_back(i + 3u);
            i += 2u;
        }
    }
    IQV264D_INIT_PARAM init{};
    init.iRsolutionInterval = 30;
    init.mallocFxn = DecoderAlloc;
    init.freeFxn = DecoderFree;
    init.logFxn = DecoderLog;
    void *dec = nullptr;
    std::vector<std::string> sums;
    if (IQV264D_Create(&dec, &init) != IQV264D_OK) {
        ADD_FAILURE() << "the client's decoder was not made";
        return sums;
    }
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1u < starts.size() ? starts[k + 1u] - 3u : s.size();
        while (k + 1u < starts.size() && end > starts[k] && s[end - 1u] == 0u) {
            --end;  // a 4-byte start code's leading zero
        }
        Bytes unit = {0, 0, 0, 1};
        unit.insert(unit.end(), s.begin() + long(starts[k]), s.begin() + long(end));
        IQV264D_INARGS in{unit.data(), int32_t(unit.size()), 1};
        IQV264D_OUTARGS out{};
        const uint32_t code = IQV264D_Decode(dec, &in, &out);
        if (code != IQV264D_OK || out.iHasPicture == 0) {
            EXPECT_EQ(code, IQV264D_OK) << "unit " << k;
            continue;
        }
        EVP_MD_CTX *md = EVP_MD_CTX_new();
        (void)EVP_DigestInit_ex(md, EVP_md5(), nullptr);
        const int cw = (out.iWidth + 1) / 2;
        const int ch = (out.iHeight + 1) / 2;
        for (int y = 0; y < out.iHeight; ++y) {
            (void)EVP_DigestUpdate(md, out.pY + size_t(y) * size_t(out.iStride), size_t(out.iWidth));
        }
        for (uint8_t *plane : {out.pU, out.pV}) {
            for (int y = 0; y < ch; ++y) {
                (void)EVP_DigestUpdate(md, plane + size_t(y) * size_t(out.iStride / 2), size_t(cw));
            }
        }
        unsigned char digest[16];
        unsigned int n = 0;
        (void)EVP_DigestFinal_ex(md, digest, &n);
        EVP_MD_CTX_free(md);
        char hex[33] = {};
        for (unsigned i = 0; i < 16u; ++i) {
            std::snprintf(hex + 2u * i, 3, "%02x", digest[i]);
        }
        sums.emplace_back(hex);
    }
    EXPECT_EQ(IQV264D_Delete(dec), IQV264D_OK);
    return sums;
}

// RTP packets of payload type pt put together by GStreamer into an Annex B file (its path).
std::string Depacketise(const vyra::test::TempDir &dir, const std::vector<Bytes> &packets, uint8_t pt,
                        const std::string &name)
{
    const std::string in = dir / (name + ".rtp");
    const std::string out = dir / (name + ".264");
    WriteFramed(in, packets);
    (void)OutputLines("timeout 120 gst-launch-1.0 -q filesrc location=" + in +
                      " ! application/x-rtp-stream,media=video,clock-rate=90000,encoding-name=H264,payload=" +
                      std::to_string(pt) + " ! rtpstreamdepay ! rtph264depay ! h264parse"
                      " ! video/x-h264,stream-format=byte-stream,alignment=au ! filesink location=" + out + " 2>&1");
    return out;
}

// Air keys: the key from key0 (both slots alike), IV from iv0, AAD from aad0.
roompeer::AirKeys Keys(uint8_t key0, uint8_t iv0, uint8_t aad0)
{
    roompeer::AirKeys k;
    k.cipher = roompeer::kAirGcm;
    for (uint32_t i = 0; i < 32u; ++i) {
        k.key.push_back(uint8_t(key0 + i));
    }
    for (uint32_t i = 0; i < 16u; ++i) {
        k.iv.push_back(uint8_t(iv0 + i));
        k.aad.push_back(uint8_t(aad0 + i));
    }
    return k;
}

// One packet as the device sends it: the multiplex id, the header with the key's payload type,
// the sealed payload.
Bytes AirPacket(const roompeer::AirKeys &keys, uint16_t mux, uint8_t pt, const Bytes &rtp)
{
    roompeer::RtpView v;
    if (!roompeer::ParseRtp(rtp.data(), rtp.size(), v)) {
        ADD_FAILURE() << "GStreamer made a packet that is no RTP";
        return {};
    }
    const std::optional<Bytes> sealed = roompeer::AirSeal(keys, v.payload, v.payloadLen);
    if (!sealed) {
        ADD_FAILURE() << "no seal";
        return {};
    }
    Bytes out = {uint8_t(mux >> 8), uint8_t(mux)};
    out.insert(out.end(), rtp.begin(), rtp.begin() + long(v.headerLen));
    out[3] = uint8_t((out[3] & 0x80u) | pt);
    out.insert(out.end(), sealed->begin(), sealed->end());
    return out;
}

// A UDP socket of the device's address on a port of its own, sending multicast from that address.
int DeviceSocket(const char *address, uint16_t *port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr(address);
    const in_addr from = a.sin_addr;
    socklen_t len = sizeof(a);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0 ||
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &from, sizeof(from)) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

// ---- a link to the device for the multicast mirror (root only) ----

constexpr const char *kPcLinkAddr = "10.61.0.1";
constexpr const char *kDeviceLinkAddr = "10.61.0.2";
constexpr const char *kGroup = "239.61.2.3";
constexpr uint16_t kGroupPort = 5004u;

bool RunCommand(const std::string &cmd)
{
    return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0;
}

// Network and mount namespaces of the program's own, taken before main while it has one thread
// (every process of the program, each road's fresh one too): nothing on the host is touched, and
// the loopback works as before.
bool OwnNamespaces()
{
    if (geteuid() != 0 || unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        return false;
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return false;
    }
    return RunCommand("ip link set lo up");
}

const bool g_ownNamespaces = OwnNamespaces();

// The device's side of a veth pair: a thread moves into a network namespace of its own, keeps the
// device's end there with its address and opens the device's socket on it, which keeps that
// namespace alive; the PC's end comes over with the PC's address. The socket, or -1.
int DeviceOnLink(uint16_t *port)
{
    int fd = -1;
    std::thread([&] {
        if (unshare(CLONE_NEWNET) != 0) {
            return;
        }
        const std::string pid = std::to_string(getpid());
        if (!RunCommand("ip link set lo up") || !RunCommand("ip link add devv type veth peer name pcv") ||
            !RunCommand("ip link set pcv netns " + pid) ||
            !RunCommand(std::string("ip addr add ") + kDeviceLinkAddr + "/24 dev devv") ||
            !RunCommand("ip link set devv up")) {
            return;
        }
        fd = DeviceSocket(kDeviceLinkAddr, port);
    }).join();
    if (fd >= 0 && !(RunCommand(std::string("ip addr add ") + kPcLinkAddr + "/24 dev pcv") &&
                     RunCommand("ip link set pcv up"))) {
        close(fd);
        fd = -1;
    }
    return fd;
}

// Waits for the first datagram the PC sends the device (its RTCP report), then empties the socket.
bool FirstReport(int fd)
{
    timeval wait{30, 0};  // a guard only: the report is an event the test waits on
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    uint8_t buf[2048];
    if (recv(fd, buf, sizeof(buf), 0) <= 0) {
        return false;
    }
    while (recv(fd, buf, sizeof(buf), MSG_DONTWAIT) > 0) {
    }
    return true;
}

// ---- the road ----

// The state of the stream's RTP channel, read on the server's task (-1 without one). The channel
// runs once the service has enabled its stream: from then on the service takes its packets.
int ChannelStatus(uint32_t stream)
{
    int status = -1;
    SyncCallback callback;
    callback.SetCallback([&] {
        MediaStream *s = IMediaStream::QueryStreamById(stream);
        MediaControl *rtp = s != nullptr ? s->GetControl(static_cast<int>(kMediaChannelRtp)) : nullptr;
        status = rtp != nullptr ? rtp->ControlStatus() : -1;
    });
    callback.Run();
    return status;
}

int IgnoreEvent(uint32_t, const char *)
{
    return 0;
}

// The bus, the service, the server with the three plug-ins, the scripted engine and the client.
void StartRoad(const vyra::test::TempDir &dir)
{
    MediaLogger::LogInit(ServerLine);
    MediaProLogSetTapForTest(ServiceLine);
    CryptoSetPrintFunc(CryptoLine);
    ASSERT_EQ(OsMsgInit(kBusName), 0u);
    ScriptVideoService();
    std::thread([] { (void)VyraMediaProcessTaskMain(); }).detach();
    ASSERT_TRUE(vyra::test::WaitFor(rtp_test::ServiceAnswers, kWaitMs));
    const std::string cfg = dir / "cfg";
    std::filesystem::create_directories(cfg + "/mediacontrol/library");
    std::ofstream(cfg + "/mediacontrol/library/library.xml")
        << "<r><lib>libvyra_mediacontrol_channels_rtp</lib><lib>libvyra_mediacontrol_codecs_video</lib>"
           "<lib>libvyra_mediacontrol_stream_video</lib></r>";
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
    ASSERT_EQ(MediaSrvMsgInit(), 0);
    MediaCapabilityInit(0);
    ASSERT_EQ(MediaInitialize("./"), 0);
    ASSERT_TRUE(vyra::test::WaitFor([] { return VyraMediaInitialize(IgnoreEvent) == 2; }, kWaitMs));
}

// The library's share session (its media keys: key from 0x10, IV from 0x80, AAD from 0xA0) with
// ports of this run, encryption on.
void StartSession(const char *localAddr, uint16_t localPort, const char *deviceAddr, uint16_t devicePort)
{
    ASSERT_EQ(ProjectionClientCfgInit(), 0u);
    ASSERT_EQ(ProjectionClientHttpsInit(), 0u);
    ASSERT_EQ(ProjectionClientTcpInit(), 0u);
    ASSERT_EQ(ProjectionClientInitMediaService(), 0u);
    uint32_t id = 0u;
    projtest::StartShareSession(&id);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    std::lock_guard<std::mutex> guard(h->textLock);
    std::snprintf(h->localAddr, sizeof(h->localAddr), "%s", localAddr);
    std::snprintf(h->connectAddr.addrText, sizeof(h->connectAddr.addrText), "%s", deviceAddr);
    h->localRtpPort = localPort;
    h->remoteRtpPort = devicePort;
}

// One receive road of the device's video: how the library opens and closes its stream, the keys
// and multiplex id the device protects it with, and the payload type on the wire.
struct Road {
    const char *name;
    uint32_t kind;
    roompeer::AirKeys keys;
    uint8_t wirePt;
    // Opens the stream as the device's message would; the multiplex id the device sends with.
    uint16_t (*open)(const roompeer::AirKeys &keys);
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
uint16_t OpenMirror(const roompeer::AirKeys &keys)
{
    const uint16_t mux = roompeer::MakeMuxId(false, 1u, 5u, false);
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    {
        std::lock_guard<std::mutex> lock(ProjectionClientCtrlChannelLock());
        MediaKeyBlock &k = m->mirrorKeyBlock;
        std::memcpy(k.key[0], keys.key.data(), 32u);
        std::memcpy(k.key[1], keys.key.data(), 32u);
        std::memcpy(k.iv, keys.iv.data(), 16u);
        std::memcpy(k.aad, keys.aad.data(), 16u);
        k.index = 0;
    }
    ProjectionClientInitCapabilities();
    EXPECT_EQ(AirCM_SetMirrorCastCommonCaps(), 0u);
    EXPECT_TRUE(ProjectionClientWithMirrorBlock([mux](MirrorBasic &b) {
        b.decoder.rtpMultiplexId = mux;
        b.decoder.rtcpMultiplexId = uint16_t(mux | 1u);
    }));
    EXPECT_EQ(ProjectionClientOpenMirrorChannel(), 0u);
    return mux;
}

// The mirror as a 51003 naming a group leaves it, the PC able to receive multicast.
uint16_t OpenMulticastMirror(const roompeer::AirKeys &keys)
{
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    {
        std::lock_guard<std::mutex> guard(h->textLock);
        std::snprintf(h->castIp, sizeof(h->castIp), "%s", kGroup);
        h->castPort = kGroupPort;
    }
    MirrorSessionSetMulticastForTest(true);
    const uint16_t mux = OpenMirror(keys);
    MirrorSessionSetMulticastForTest(false);
    return mux;
}

uint32_t CloseMirror()
{
    return ProjectionClientCloseMirrorChannel();
}

// The BYOM camera as the negotiated receive parameters leave it (H.264 High, 720p): the share's
// media keys, the library's own multiplex id of the kind.
uint16_t OpenByomCamera(const roompeer::AirKeys &)
{
    ByomRecvParams p{};
    p.videoCodecType = 1u;
    p.profile = 100u;
    p.level = 301u;
    p.width = 1280u;
    p.height = 720u;
    p.frameRate = 30u;
    p.bandwidth = 4096u;
    p.fecs = 0u;
    p.audio.codecType = 4u;
    p.audio.channels = 2u;
    p.audio.sampleRate = 48000u;
    WriteByomCapsParam(&p);
    EXPECT_EQ(ProjectionClientOpenByomChannel(BYOM_VIDEO), 0u);
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    return ProjectionClientMultiplexId(BYOM_VIDEO, m->mediaHandle.load(), ProjectionClientGetGlbCfg()->netAteEnable,
                                       false);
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
    const uint16_t local = rtp_test::FreePair();
    ASSERT_NE(local, 0u);
    StartSession(road.multicast ? kPcLinkAddr : "127.0.0.1", local, road.multicast ? kDeviceLinkAddr : "127.0.0.9",
                 devicePort);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    ProjectionClientLogSeamSetTap(LibraryLine);
    ProjectionClientSetEncryptFlag(1u);
    const uint16_t mux = road.open(road.keys);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const uint32_t stream = ProjectionClientGetStreamId(road.kind);
    ASSERT_NE(stream, MEDIA_ID_NONE);
    ASSERT_TRUE(vyra::test::WaitFor([] { return DecoderQueue() != 0u; }, kWaitMs)) << "the decoder named no queue";
    const uint32_t queue = DecoderQueue();
    if (!road.multicast) {
        ASSERT_TRUE(vyra::test::WaitFor([local] { return !rtp_test::PortFree(local); }, kWaitMs))
            << "the service bound no port";
    }
    ASSERT_TRUE(Vctl::WaitRequests(VYRA_VIDEO_MSG_DEC_START, 1u, kWaitMs)) << "the decoder was not started";
    ASSERT_TRUE(vyra::test::WaitFor(
        [stream] { return ChannelStatus(stream) == static_cast<int>(IMediaControl::CONTROL_RUNNING); }, kWaitMs))
        << "the channel never ran";
    // The channel's start reaches the service after the channel runs; the service's first RTCP
    // report comes once it has enabled the stream, and from then on it takes the stream's packets.
    // So the device, as a device answering the PC, sends its picture after that report.
    ASSERT_TRUE(FirstReport(device)) << "the service sent the device no report";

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
        const Bytes wire = AirPacket(road.keys, mux, road.wirePt, source[i]);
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
        EXPECT_TRUE(vyra::test::WaitFor([local] { return rtp_test::PortFree(local); }, kWaitMs))
            << "the service kept the stream's port";
    }
    EXPECT_EQ(ProjectionClientGetStreamId(road.kind), MEDIA_ID_NONE);
    ProjectionClientLogSeamSetTap(nullptr);
    PrintLinesOnFailure();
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
        {"mirror", MIRROR_VIDEO, Keys(0xC0, 0x20, 0x30), 127u, OpenMirror, CloseMirror, 0u, false},
        {"BYOM camera", BYOM_VIDEO, Keys(0x10, 0x80, 0xA0), kSourcePt, OpenByomCamera, CloseByomCamera, 0u, false},
        {"mirror, forged packets", MIRROR_VIDEO, Keys(0xC0, 0x20, 0x30), 127u, OpenMirror, CloseMirror, 7u, false},
        {"multicast mirror", MIRROR_VIDEO, Keys(0xC0, 0x20, 0x30), 127u, OpenMulticastMirror, CloseMirror, 0u, true},
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        if (road.multicast && !g_ownNamespaces) {
            std::printf("%s: skipped, a link in network namespaces needs root\n", road.name);
            continue;
        }
        EXPECT_EXIT(
            {
                PictureReachesTheDecoderQueue(road);
                PrintLinesOnFailure();
                vyra::test::EndFreshProcess();
            },
            ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
