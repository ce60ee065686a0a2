// Helpers of the ping tests: requests for the loopback addresses, a pause seam that counts the
// pauses instead of sleeping, and a child process in a fresh network namespace.
#ifndef PING_TEST_UTIL_H
#define PING_TEST_UTIL_H

#include "ping_internal.h"
#include "vyra_ping.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>

namespace pingtest {

inline std::atomic<int> g_pauses{0};
inline void CountPause(uint32_t ms)
{
    if (ms == 1000) {
        g_pauses++;
    }
}

// Every test of the program counts pauses instead of sleeping a second per echo.
struct PauseCounter {
    PauseCounter()
    {
        g_pauses = 0;
        PingSetPauseSeam(CountPause);
    }
    ~PauseCounter() { PingSetPauseSeam(nullptr); }
};

inline NetbPingParam Ipv4Loopback(uint32_t count)
{
    NetbPingParam p{};
    p.kind = NETB_PING_ADDR_IPV4;
    inet_pton(AF_INET, "127.0.0.1", p.address.bytes);
    p.count = count;
    return p;
}

inline NetbPingParam Ipv6Loopback(uint32_t count)
{
    NetbPingParam p{};
    p.kind = NETB_PING_ADDR_IPV6;
    inet_pton(AF_INET6, "::1", p.address.bytes);
    p.count = count;
    return p;
}

inline bool WriteText(const char *path, const char *text)
{
    int fd = open(path, O_WRONLY);
    if (fd < 0) {
        return false;
    }
    bool ok = write(fd, text, strlen(text)) == static_cast<ssize_t>(strlen(text));
    close(fd);
    return ok;
}

// Runs body in a child process moved into a new network namespace whose loopback interface is
// up; with ignoreEcho the namespace answers no echo request. The child's 24-byte result and
// return code come back through a pipe. Returns false when the namespace could not be made.
struct ChildOutcome {
    uint32_t code = 0xFFFFFFFF;
    NetbPingResult result{};
    int reports = 0;
};
inline bool RunInFreshNetns(bool ignoreEcho, const std::function<void(ChildOutcome *)> &body, ChildOutcome *out)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        ChildOutcome o;
        bool ready = unshare(CLONE_NEWNET) == 0;
        if (ready) {
            int s = socket(AF_INET, SOCK_DGRAM, 0);
            struct ifreq ifr{};
            std::strcpy(ifr.ifr_name, "lo");
            ready = s >= 0 && ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
            ifr.ifr_flags |= IFF_UP;
            ready = ready && ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
            close(s);
        }
        if (ready && ignoreEcho) {
            ready = WriteText("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1") &&
                    WriteText("/proc/sys/net/ipv6/icmp/echo_ignore_all", "1");
        }
        char ok = ready ? 1 : 0;
        (void)!write(fds[1], &ok, 1);
        if (ready) {
            body(&o);
            (void)!write(fds[1], &o, sizeof(o));
        }
        _exit(0);
    }
    close(fds[1]);
    char ok = 0;
    bool made = read(fds[0], &ok, 1) == 1 && ok == 1;
    bool got = made && read(fds[0], out, sizeof(*out)) == static_cast<ssize_t>(sizeof(*out));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return made && got;
}

}  // namespace pingtest

#endif
