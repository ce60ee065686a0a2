#include "rtp_peer_support.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "pcap_writer.h"
#include "vyra_test_command.h"
#include "vyra_test_udp_table.h"
#include "vyra_test_wait.h"

namespace rtp_peer {

using vyra::test::OutputLines;

std::vector<std::string> LastFields(const std::vector<std::string> &lines)
{
    std::vector<std::string> out;
    for (const std::string &l : lines) {
        if (l.empty() || l[0] == '#') {
            continue;
        }
        const size_t at = l.find_last_of(" ,");
        out.push_back(at == std::string::npos ? l : l.substr(at + 1));
    }
    return out;
}

int UdpSocket(uint16_t *port, int rcvbuf)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (rcvbuf > 0) {
        (void)setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(*port);
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    (void)getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

// An even port whose odd neighbour is free as well (ffmpeg takes both).
uint16_t FreePortPair()
{
    for (int tries = 0; tries < 50; ++tries) {
        uint16_t port = 0;
        const int probe = UdpSocket(&port, 0);
        if (probe < 0) {
            continue;
        }
        close(probe);
        port = static_cast<uint16_t>(port & ~1u);
        uint16_t p1 = port, p2 = static_cast<uint16_t>(port + 1);
        const int a = UdpSocket(&p1, 0);
        const int b = UdpSocket(&p2, 0);
        const bool ok = a >= 0 && b >= 0;
        if (a >= 0) {
            close(a);
        }
        if (b >= 0) {
            close(b);
        }
        if (ok && port >= 1024) {
            return port;
        }
    }
    return 0;
}

namespace {

// Whether the process holds one of the sockets.
bool HoldsSocket(const std::string &pid, const std::vector<std::string> &inodes)
{
    for (const std::string &inode : inodes) {
        const std::string want = "socket:[" + inode + "]";
        for (int fd = 0; fd < 64; ++fd) {
            char target[64];
            const std::string link = "/proc/" + pid + "/fd/" + std::to_string(fd);
            const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            if (n > 0 && std::string(target, static_cast<size_t>(n)) == want) {
                return true;
            }
        }
    }
    return false;
}

// Whether ffmpeg (the child of the watchdog whose pid the shell wrote) has both sockets of the
// pair bound. ffmpeg binds the RTP port, sizes its receive buffer and only then binds the RTCP
// port: with the second one bound, what is sent lands in the large buffer. A socket of another
// program on one of the ports does not count.
bool FfmpegListens(const std::string &pidFile, uint16_t port)
{
    std::ifstream f(pidFile);
    std::string watchdog;
    if (!(f >> watchdog)) {
        return false;
    }
    std::ifstream kids("/proc/" + watchdog + "/task/" + watchdog + "/children");
    std::string pid;
    if (!(kids >> pid)) {
        return false;
    }
    return HoldsSocket(pid, vyra::test::UdpInodes(static_cast<uint16_t>(port + 1u))) &&
           HoldsSocket(pid, vyra::test::UdpInodes(port));
}

}  // namespace

bool FfmpegOverUdpOnPort(const vyra::test::TempDir &dir, const std::vector<Bytes> &packets,
                         const std::string &attributes, uint32_t pt, int frames, uint16_t port,
                         std::vector<std::string> *out)
{
    const std::string sdp = dir / "in.sdp";
    const std::string pidFile = dir / "ffmpeg.pid";
    std::remove(pidFile.c_str());
    {
        std::ofstream f(sdp);
        f << "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=corvalink\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
          << "m=video " << port << " RTP/AVP " << pt << "\r\n"
          << attributes;
    }
    // The shell writes its pid, then becomes the watchdog whose only child is ffmpeg.
    const std::string cmd = "echo $$ > " + pidFile +
                            "; exec timeout 120 ffmpeg -nostdin -hide_banner -loglevel error -protocol_whitelist "
                            "file,udp,rtp -threads 1 -buffer_size 8388608 -reorder_queue_size 0 -i " + sdp +
                            " -frames:v " + std::to_string(frames) + " -f framemd5 - 2>/dev/null";
    std::vector<std::string> lines;
    std::atomic<bool> ended{false};
    std::thread sink([&] {
        lines = OutputLines(cmd);
        ended = true;
    });
    bool listens = false;
    // Either ffmpeg listens or it has ended (its bind refused); the bound is the watchdog's.
    (void)vyra::test::WaitFor([&] { return ended || (listens = FfmpegListens(pidFile, port)); }, 130000);
    if (listens) {
        uint16_t from = 0;
        const int fd = UdpSocket(&from, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        for (size_t i = 0; i < packets.size(); ++i) {
            (void)sendto(fd, packets[i].data(), packets[i].size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
            if (i % 16 == 15) {
                usleep(1000); // ffmpeg decodes while it reads
            }
        }
        close(fd);
    }
    sink.join();
    *out = LastFields(lines);
    return listens;
}

std::vector<std::string> FfmpegOverUdp(const vyra::test::TempDir &dir, const std::vector<Bytes> &packets,
                                       const std::string &attributes, uint32_t pt, int frames)
{
    // The port pair was free a moment before ffmpeg binds it; when another program took one of
    // them meanwhile, ffmpeg ends without listening, and another free pair is tried. A stream
    // ffmpeg listened to is never sent twice.
    std::vector<std::string> got;
    for (int tries = 0; tries < 5; ++tries) {
        const uint16_t port = FreePortPair();
        EXPECT_NE(port, 0);
        if (FfmpegOverUdpOnPort(dir, packets, attributes, pt, frames, port, &got)) {
            return got;
        }
    }
    ADD_FAILURE() << "ffmpeg never listened on a free port pair";
    return got;
}

std::string WritePcap(const vyra::test::TempDir &dir, const std::vector<Bytes> &packets, uint32_t link,
                      const std::string &name, uint16_t port)
{
    mptest::PcapWriter pcap(link);
    for (const Bytes &p : packets) {
        pcap.Add(port, p.data(), p.size());
    }
    const std::string file = dir / name;
    EXPECT_TRUE(pcap.Write(file));
    return file;
}

std::vector<std::string> GstreamerOfCapture(const std::string &pcap, bool h265)
{
    const std::string enc = h265 ? "H265" : "H264";
    const std::string c = h265 ? "265" : "264";
    return LastFields(OutputLines("timeout 120 gst-launch-1.0 -q filesrc location=" + pcap +
                                  " ! pcapparse ! 'application/x-rtp,media=video,clock-rate=90000,encoding-name=" + enc +
                                  ",payload=96' ! rtph" + c + "depay ! h" + c + "parse ! avdec_h" + c +
                                  " ! checksumsink hash=0 2>/dev/null"));
}

Bytes GstreamerDepayOfCapture(const vyra::test::TempDir &dir, const std::string &pcap, bool h265)
{
    const std::string enc = h265 ? "H265" : "H264";
    const std::string c = h265 ? "265" : "264";
    const std::string out = dir / "depay.es";
    (void)OutputLines("timeout 120 gst-launch-1.0 -q filesrc location=" + pcap +
                      " ! pcapparse ! 'application/x-rtp,media=video,clock-rate=90000,encoding-name=" + enc +
                      ",payload=96' ! rtph" + c + "depay ! 'video/x-h" + c +
                      ",stream-format=byte-stream,alignment=nal' ! filesink location=" + out + " 2>&1");
    std::ifstream f(out, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::vector<std::string> GstreamerOfFile(const std::string &file, bool h265)
{
    const std::string c = h265 ? "265" : "264";
    return LastFields(OutputLines("timeout 120 gst-launch-1.0 -q filesrc location=" + file + " ! h" + c +
                                  "parse ! avdec_h" + c + " ! checksumsink hash=0 2>/dev/null"));
}

std::vector<Bytes> CaptureFfmpegRtp(const std::string &args, const std::string &urlOptions)
{
    uint16_t port = 0;
    const int fd = UdpSocket(&port, 8 << 20);
    EXPECT_GE(fd, 0);
    if (fd < 0) {
        return {};
    }
    // The capture ends when ffmpeg has: a quiet spell says nothing, as ffmpeg may take long to
    // start on a busy machine. The short wait only lets the loop look whether it has ended.
    timeval tv{0, 50000};
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::atomic<bool> ended{false};
    std::thread sender([&] {
        (void)OutputLines("timeout 120 ffmpeg -nostdin -loglevel error " + args + " -f rtp rtp://127.0.0.1:" +
                          std::to_string(port) + urlOptions + " >/dev/null 2>&1");
        ended.store(true);
    });
    std::vector<Bytes> packets;
    uint8_t buf[2048];
    for (;;) {
        // Read once ffmpeg has ended, what it sent is all in the socket: taken without waiting.
        const bool last = ended.load();
        const ssize_t n = recv(fd, buf, sizeof buf, last ? MSG_DONTWAIT : 0);
        if (n > 0) {
            packets.emplace_back(buf, buf + n);
        } else if (last) {
            break;
        }
    }
    sender.join();
    close(fd);
    return packets;
}

}  // namespace rtp_peer
