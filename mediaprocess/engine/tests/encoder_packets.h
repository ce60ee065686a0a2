// Real H.264 RTP from a program outside this code: ffmpeg encodes 150 frames of a test picture
// (640x360, 30 frames/s, an I-frame every 30) into RTP once per test program, payload type 96 and
// SSRC 1234, at most 1200 bytes a packet; the packets as ffmpeg sent them. Empty when ffmpeg is
// missing or fails.
#ifndef ENCODER_PACKETS_H
#define ENCODER_PACKETS_H

#include <arpa/inet.h>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine_test_support.h"

namespace mptest {

constexpr int kEncoderSocketBuffer = 8 << 20;

// A UDP socket on 127.0.0.1 with a large receive buffer.
inline int BoundSocket(uint16_t *port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return -1;
    }
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kEncoderSocketBuffer, sizeof(kEncoderSocketBuffer));
    sockaddr_in6 a = V4("127.0.0.1", 0);
    socklen_t len = sizeof(sockaddr_in);
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), len) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(reinterpret_cast<sockaddr_in *>(&a)->sin_port);
    return fd;
}

// Every datagram waiting on fd, without blocking.
inline void Drain(int fd, std::vector<std::vector<uint8_t>> *into)
{
    uint8_t buf[65536];
    for (;;) {
        const ssize_t n = recv(fd, buf, sizeof(buf), MSG_DONTWAIT);
        if (n < 0) {
            return;
        }
        into->emplace_back(buf, buf + n);
    }
}

// The encoder's packets, read by a thread while ffmpeg writes them as fast as it encodes.
inline const std::vector<std::vector<uint8_t>> &EncoderPackets()
{
    static std::vector<std::vector<uint8_t>> packets;
    static bool done = false;
    if (done) {
        return packets;
    }
    done = true;
    uint16_t port = 0;
    const int fd = BoundSocket(&port);
    if (fd < 0) {
        return packets;
    }
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        pollfd p = {fd, POLLIN, 0};
        while (!stop.load()) {
            if (poll(&p, 1, 50) > 0) {
                Drain(fd, &packets);
            }
        }
    });
    const std::string cmd =
        "ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc2=size=640x360:rate=30 -t 5 "
        "-c:v libx264 -preset ultrafast -tune zerolatency -g 30 -bf 0 -pix_fmt yuv420p -payload_type 96 "
        "-ssrc 1234 -f rtp 'rtp://127.0.0.1:" +
        std::to_string(port) + "?pkt_size=1200' >/dev/null";
    const int rc = system(cmd.c_str());
    stop = true;
    reader.join();
    Drain(fd, &packets);
    close(fd);
    if (rc != 0) {
        packets.clear();
    }
    return packets;
}

} // namespace mptest

#endif
