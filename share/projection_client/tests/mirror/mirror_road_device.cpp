#include "mirror_road_device.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "iqv264d.h"
#include "vyra_test_command.h"
#include "vyra_test_hex.h"

namespace mirror_road {

using vyra::test::OutputLines;


namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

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
        sums.push_back(vyra::test::HexOf(digest, sizeof(digest)));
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

namespace {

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

}  // namespace

bool OwnsNamespaces()
{
    return g_ownNamespaces;
}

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
bool FirstReport(int fd, Bytes *report)
{
    timeval wait{30, 0};  // a guard only: the report is an event the test waits on
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    uint8_t buf[2048];
    const ssize_t n = recv(fd, buf, sizeof(buf), 0);
    if (n <= 0) {
        return false;
    }
    report->assign(buf, buf + n);
    while (recv(fd, buf, sizeof(buf), MSG_DONTWAIT) > 0) {
    }
    return true;
}

namespace {

void PutBe32(Bytes &b, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        b.push_back(uint8_t(v >> shift));
    }
}

uint32_t Be32At(const Bytes &b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

}  // namespace

Bytes DeviceSenderReport(uint16_t rtcpMux, uint32_t ssrc, uint32_t ntpMsw, uint32_t ntpLsw)
{
    Bytes b = {uint8_t(rtcpMux >> 8), uint8_t(rtcpMux), 0x80, 200, 0, 6};
    PutBe32(b, ssrc);
    PutBe32(b, ntpMsw);
    PutBe32(b, ntpLsw);
    PutBe32(b, 90000u);  // RTP time
    PutBe32(b, 100u);    // packets
    PutBe32(b, 100000u); // octets
    return b;
}

std::string ReadPcReport(const Bytes &datagram, uint16_t rtcpMux, std::vector<uint32_t> *lsr)
{
    if (datagram.size() < 2u + 8u) {
        return "a datagram of " + std::to_string(datagram.size()) + " bytes";
    }
    const uint16_t id = uint16_t(datagram[0] << 8 | datagram[1]);
    if (id != rtcpMux) {
        return "multiplex id " + std::to_string(id) + " in front, not " + std::to_string(rtcpMux);
    }
    if (datagram[3] != 200u && datagram[3] != 201u) {
        return "the first packet is of type " + std::to_string(datagram[3]);
    }
    for (size_t at = 2; at < datagram.size();) {
        if (datagram.size() - at < 4u || (datagram[at] >> 6) != 2u) {
            return "no RTCP packet at byte " + std::to_string(at);
        }
        const size_t len = 4u * (size_t(datagram[at + 2] << 8 | datagram[at + 3]) + 1u);
        if (len > datagram.size() - at) {
            return "a packet longer than the datagram at byte " + std::to_string(at);
        }
        const uint8_t type = datagram[at + 1];
        if (type == 200u || type == 201u) {
            const size_t blocks = type == 200u ? at + 28u : at + 8u;
            const size_t count = datagram[at] & 0x1Fu;
            if (blocks + 24u * count > at + len) {
                return "report blocks past the packet at byte " + std::to_string(at);
            }
            for (size_t i = 0; i < count; ++i) {
                lsr->push_back(Be32At(datagram, blocks + 24u * i + 16u));
            }
        }
        at += len;
    }
    return "";
}

std::string WaitPcReportNaming(int fd, uint16_t rtcpMux, uint32_t lsr)
{
    timeval wait{30, 0};  // a guard only: the PC reports every second
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    for (int i = 0; i < 100; ++i) {
        uint8_t buf[2048];
        const ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) {
            return "no report came";
        }
        std::vector<uint32_t> named;
        const std::string why = ReadPcReport(Bytes(buf, buf + n), rtcpMux, &named);
        if (!why.empty()) {
            return why;
        }
        for (uint32_t v : named) {
            if (v == lsr) {
                return "";
            }
        }
    }
    return "a hundred reports, none naming the device's sender report";
}

}  // namespace mirror_road
