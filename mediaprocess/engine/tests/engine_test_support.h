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

// A printf-like print function for the engine's debug lines.
inline void CaptureLog(const char *format, ...)
{
    char text[512];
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

} // namespace mptest

#endif
