// A peer on loopback for the fuzz targets of clients that connect themselves: a listening
// socket of the program's own, the connection the client makes to it, the client's request
// read whole, the input written back in pieces, and the wait for the client to close its side.
// Every wait is bounded; a client that never answers is a fault the target reports.
#ifndef VYRA_FUZZ_PEER_H
#define VYRA_FUZZ_PEER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>

namespace vyra::fuzz {

// Waits up to timeoutMs for the events on fd; true when they came. A signal that lands on the
// wait (libFuzzer's -timeout alarm, a profiler's tick) is no answer: the wait goes on for the
// time that remains.
inline bool PollFor(int fd, short events, int timeoutMs)
{
    if (fd < 0) {
        return false;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd p{fd, events, 0};
        const int rc = poll(&p, 1, static_cast<int>(std::max<decltype(left)>(left, 0)));
        if (rc >= 0 || errno != EINTR) {
            return rc == 1;
        }
    }
}

class LoopbackPeer {
public:
    static constexpr int kWaitMs = 20000;

    LoopbackPeer()
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (listener_ >= 0 && bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
            listen(listener_, 16) == 0 && getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &length) == 0) {
            port_ = ntohs(a.sin_port);
        }
    }
    ~LoopbackPeer()
    {
        Drop();
        if (listener_ >= 0) {
            close(listener_);
        }
    }
    LoopbackPeer(const LoopbackPeer &) = delete;
    LoopbackPeer &operator=(const LoopbackPeer &) = delete;

    // 0 when there is no listener.
    uint16_t port() const { return port_; }

    // Takes the client's connection; false when none came.
    bool Accept()
    {
        if (conn_ >= 0) {
            close(conn_);
            conn_ = -1;
        }
        if (!Wait(listener_, POLLIN)) {
            return false;
        }
        conn_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        const int one = 1;
        (void)setsockopt(conn_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return conn_ >= 0;
    }

    // Reads the request head (and whatever follows it) up to its blank line.
    bool ReadRequest()
    {
        std::string got;
        char buf[4096];
        while (got.find("\r\n\r\n") == std::string::npos) {
            if (!Wait(conn_, POLLIN)) {
                return false;
            }
            const ssize_t n = recv(conn_, buf, sizeof buf, 0);
            if (n <= 0) {
                return false;
            }
            got.append(buf, static_cast<size_t>(n));
        }
        return true;
    }

    // Writes the bytes in pieces of 1 to 1500 bytes drawn from seed, then closes this side for
    // writing. A client that closed already ends the writing early.
    void Answer(const uint8_t *data, size_t size, uint8_t seed)
    {
        uint32_t draw = seed * 2654435761u + 1u;
        size_t at = 0;
        while (at < size) {
            draw = draw * 1103515245u + 12345u;
            const size_t piece = std::min<size_t>(1u + (draw >> 16) % 1500u, size - at);
            if (!Wait(conn_, POLLOUT) || send(conn_, data + at, piece, MSG_NOSIGNAL) <= 0) {
                break;
            }
            at += piece;
        }
        (void)shutdown(conn_, SHUT_WR);
    }

    // Waits until the client has closed its side, reading (and dropping) what it still sends;
    // false when it never did.
    bool WaitClientClose()
    {
        char buf[4096];
        for (;;) {
            if (!Wait(conn_, POLLIN)) {
                return false;
            }
            if (recv(conn_, buf, sizeof buf, 0) <= 0) {
                return true;
            }
        }
    }

    // Closes the connection and any the client opened since (a reconnection): the end of one
    // exchange.
    void Drop()
    {
        if (conn_ >= 0) {
            close(conn_);
            conn_ = -1;
        }
        for (int extra; listener_ >= 0 && (extra = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            close(extra);
        }
    }

private:
    static bool Wait(int fd, short events)
    {
        return PollFor(fd, events, kWaitMs);
    }

    int listener_ = -1;
    int conn_ = -1;
    uint16_t port_ = 0;
};

}  // namespace vyra::fuzz

#endif
