// Helpers shared by the engine's tests: a print function that keeps the debug lines, and IPv4
// socket addresses.
#ifndef ENGINE_TEST_SUPPORT_H
#define ENGINE_TEST_SUPPORT_H

#include <arpa/inet.h>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace mptest {

inline std::mutex &LogLock()
{
    static std::mutex lock;
    return lock;
}

inline std::vector<std::string> &Logs()
{
    static std::vector<std::string> *logs = new std::vector<std::string>(); // outlives threads at exit
    return *logs;
}

// A printf-like print function for the engine's debug lines (the RTP and crypto layers' alike).
inline void CaptureLog(const char *format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(LogLock());
    Logs().emplace_back(text);
}

inline void ClearLogs()
{
    std::lock_guard<std::mutex> guard(LogLock());
    Logs().clear();
}

// The lines kept so far, in order.
inline std::vector<std::string> KeptLogs()
{
    std::lock_guard<std::mutex> guard(LogLock());
    return Logs();
}

// Lines kept so far that hold needle.
inline size_t Logged(const std::string &needle)
{
    std::lock_guard<std::mutex> guard(LogLock());
    size_t n = 0;
    for (const std::string &line : Logs()) {
        n += line.find(needle) != std::string::npos ? 1u : 0u;
    }
    return n;
}

// The engine's own log lines, kept by a tap a test installs with MediaProLogSetTapForTest.
inline std::mutex &EngineLogLock()
{
    static std::mutex lock;
    return lock;
}

inline std::vector<std::string> &EngineLog()
{
    static std::vector<std::string> *log = new std::vector<std::string>(); // outlives threads at exit
    return *log;
}

inline void EngineTap(uint16_t, const char *text)
{
    std::lock_guard<std::mutex> guard(EngineLogLock());
    EngineLog().emplace_back(text);
}

inline void ClearEngineLog()
{
    std::lock_guard<std::mutex> guard(EngineLogLock());
    EngineLog().clear();
}

// Engine log lines kept so far that hold needle.
inline size_t EngineLogged(const std::string &needle)
{
    std::lock_guard<std::mutex> guard(EngineLogLock());
    size_t n = 0;
    for (const std::string &line : EngineLog()) {
        n += line.find(needle) != std::string::npos ? 1u : 0u;
    }
    return n;
}

// The last n engine log lines kept, one a line: what a failure message shows of the engine.
inline std::string EngineLogTail(size_t n = 20)
{
    std::lock_guard<std::mutex> guard(EngineLogLock());
    const std::vector<std::string> &log = EngineLog();
    std::string text;
    for (size_t i = log.size() > n ? log.size() - n : 0; i < log.size(); ++i) {
        text += "\n  " + log[i];
    }
    return text;
}

inline sockaddr_in6 V4(const char *ip, uint16_t port)
{
    sockaddr_in6 a;
    std::memset(&a, 0, sizeof(a));
    auto *in = reinterpret_cast<sockaddr_in *>(&a);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    (void)inet_pton(AF_INET, ip, &in->sin_addr);
    return a;
}

// A UDP socket of the test bound to a loopback port of the system's choice (*port); -1 when
// none can be had.
inline int LoopbackUdp(uint16_t *port)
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
    return fd;
}

// One of two loopback ports (which: 0 or 1) the test program holds for its whole run and never
// reads: the far end of a stream whose packets there no test looks at (a receive stream's RTCP,
// a media far end that only has to exist). A port merely free a moment ago, or the one after a
// reserved one, may be another program's by then, and the stream's reports would reach it.
inline uint16_t UnreadPort(int which = 0)
{
    static uint16_t ports[2] = {0, 0};
    static std::once_flag once;
    std::call_once(once, [] {
        for (uint16_t &port : ports) {
            (void)LoopbackUdp(&port); // held open until the program ends
        }
    });
    return ports[which != 0 ? 1 : 0];
}

// A loopback port that was free a moment ago (a range above it is for the engine to search).
inline uint16_t EphemeralPort()
{
    uint16_t port = 0;
    const int fd = LoopbackUdp(&port);
    if (fd >= 0) {
        close(fd);
    }
    return port;
}

// Whether one of the compound RTCP packets the socket receives (at most eight, each within
// 30 s) holds a packet of the type and format.
inline bool ReceiveRtcp(int fd, uint8_t type, uint8_t format)
{
    timeval wait{30, 0};
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    uint8_t packet[1500];
    for (int n = 0; n < 8; ++n) {
        const ssize_t got = recv(fd, packet, sizeof(packet), 0);
        if (got <= 0) {
            return false;
        }
        for (ssize_t at = 0; at + 4 <= got;) {
            const uint32_t words = (static_cast<uint32_t>(packet[at + 2]) << 8) | packet[at + 3];
            if (packet[at + 1] == type && (packet[at] & 0x1F) == format) {
                return true;
            }
            at += static_cast<ssize_t>((words + 1) * 4);
        }
    }
    return false;
}

// True when the n bytes at p are all zero (a wiped secret).
inline bool AllZero(const void *p, size_t n)
{
    const auto *b = static_cast<const uint8_t *>(p);
    for (size_t i = 0; i < n; ++i) {
        if (b[i] != 0) {
            return false;
        }
    }
    return true;
}

} // namespace mptest

#endif
