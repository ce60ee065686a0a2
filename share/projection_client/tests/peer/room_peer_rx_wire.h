// Byte order helpers and the clock shared by the room device's media sources.
#ifndef PROJECTION_ROOM_PEER_RX_WIRE_H
#define PROJECTION_ROOM_PEER_RX_WIRE_H

#include <arpa/inet.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>

#include "room_peer_rx.h"

namespace roompeer {
namespace rxwire {

inline uint16_t Be16(const uint8_t *p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

inline uint32_t Be32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void PutBe16(Buf &b, uint16_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

inline void PutBe32(Buf &b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) {
        b.push_back(uint8_t(v >> s));
    }
}

inline void PutLe16(Buf &b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

inline void PutLe32(Buf &b, uint32_t v)
{
    for (int s = 0; s < 32; s += 8) {
        b.push_back(uint8_t(v >> s));
    }
}

inline uint64_t NowUs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_nsec) / 1000u;
}

// A UDP socket bound to address:port (port 0: any) with send and receive buffers of bufBytes;
// the port it got in bound. -1 on a failure.
inline int OpenUdp(const std::string &address, uint16_t port, int bufBytes, uint16_t &bound)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bufBytes, sizeof bufBytes);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufBytes, sizeof bufBytes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    socklen_t al = sizeof a;
    if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &al) != 0) {
        close(fd);
        return -1;
    }
    bound = ntohs(a.sin_port);
    return fd;
}

// The worker thread of a media source on its socket fd: started with run when the socket opened
// (false, nothing started, when it did not).
template <typename Run>
inline bool StartWorker(int fd, std::atomic<bool> &stop, std::thread &worker, Run run)
{
    if (fd < 0) {
        return false;
    }
    stop = false;
    worker = std::thread(std::move(run));
    return true;
}

// Stops the worker, waits for it and closes its socket (fd -1 after).
inline void StopWorker(std::atomic<bool> &stop, std::thread &worker, int &fd)
{
    stop = true;
    if (worker.joinable()) {
        worker.join();
    }
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

}  // namespace rxwire
}  // namespace roompeer

#endif  // PROJECTION_ROOM_PEER_RX_WIRE_H
