// Socket addresses, the port probe over the system's socket tables and the real-time attribute.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "rtp_util.h"

namespace {

// Result 1 marks the any address of either family. A normal address and unusable text both give 0,
// so only the family tells those two apart. The port is stored in every case, even for a null
// address.
TEST(UtilAddr, FillTable)
{
    struct Case {
        const char *ip;
        uint32_t result;
        sa_family_t family; // after the call; 0xFF: as before
    };
    const Case cases[] = {
        {"10.1.2.3", 0, AF_INET},
        {"0.0.0.0", 1, AF_INET},
        {"fe80::1", 0, AF_INET6},
        {"::", 1, AF_INET6},
        {"not an address", 0, 0xFF},
        {nullptr, 0, 0xFF},
    };
    for (const Case &c : cases) {
        struct sockaddr_in6 addr;
        std::memset(&addr, 0, sizeof(addr));
        // A marker that is neither AF_INET nor AF_INET6, so an untouched family can be recognised
        // after the call.
        addr.sin6_family = 0xFF;
        // Streaming a null char pointer is undefined, so the message substitutes a word for it.
        EXPECT_EQ(RtpUtilFillSockAddr(&addr, c.ip, 5004), c.result) << (c.ip != nullptr ? c.ip : "null");
        EXPECT_EQ(addr.sin6_family, c.family) << (c.ip != nullptr ? c.ip : "null");
        EXPECT_EQ(addr.sin6_port, htons(5004)) << (c.ip != nullptr ? c.ip : "null");
    }
}

// Both addresses are already in their shortest form, so the text must come back character for
// character. A family other than IPv4 or IPv6 gives a null result.
TEST(UtilAddr, TextRoundTrip)
{
    for (const char *ip : {"192.168.7.9", "2001:db8::5"}) {
        struct sockaddr_in6 addr;
        std::memset(&addr, 0, sizeof(addr));
        ASSERT_EQ(RtpUtilFillSockAddr(&addr, ip, 1), 0u);
        char text[64] = {0};
        ASSERT_NE(RtpUtilAddrToStr(reinterpret_cast<sockaddr *>(&addr), text, sizeof(text)), nullptr);
        EXPECT_STREQ(text, ip);
    }
    struct sockaddr other {};
    other.sa_family = AF_UNIX;
    char text[64] = {0};
    EXPECT_EQ(RtpUtilAddrToStr(&other, text, sizeof(text)), nullptr);
}

// Binds a socket of the family and kind on loopback and gives its port.
int BindLoopback(int family, int type, uint16_t *port)
{
    const int s = socket(family, type, 0);
    if (s < 0) {
        return -1;
    }
    struct sockaddr_in6 addr;
    std::memset(&addr, 0, sizeof(addr));
    socklen_t len = 0;
    if (family == AF_INET) {
        auto *in = reinterpret_cast<sockaddr_in *>(&addr);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        len = sizeof(sockaddr_in);
    } else {
        addr.sin6_family = AF_INET6;
        addr.sin6_addr = in6addr_loopback;
        len = sizeof(addr);
    }
    // No port was set, so the kernel picks a free one and getsockname overwrites addr with it. On
    // failure the socket is closed and *port stays unwritten.
    if (bind(s, reinterpret_cast<sockaddr *>(&addr), len) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        close(s);
        return -1;
    }
    *port = ntohs(addr.sin6_port);
    return s;
}

// Each row is probed while its socket is open and again after the close, so a probe with a
// constant answer can't pass.
TEST(UtilAddr, PortProbeFindsBoundPorts)
{
    struct Case {
        int family;
        int type;
        int protocol;
    };
    const Case cases[] = {
        {AF_INET, SOCK_DGRAM, IPPROTO_UDP},
        {AF_INET6, SOCK_DGRAM, IPPROTO_UDP},
        {AF_INET, SOCK_STREAM, IPPROTO_TCP},
    };
    for (const Case &c : cases) {
        uint16_t port = 0;
        const int s = BindLoopback(c.family, c.type, &port);
        if (s < 0 && c.family == AF_INET6) {
            GTEST_SKIP() << "no IPv6 loopback here";
        }
        ASSERT_GE(s, 0);
        if (c.type == SOCK_STREAM) {
            // Linux lists a TCP socket in its table once it listens; one that is merely bound does
            // not appear.
            ASSERT_EQ(listen(s, 1), 0);
        }
        EXPECT_TRUE(RtpUtilIsPortInUse(c.family, c.protocol, port)) << c.family << " " << port;
        close(s);
        EXPECT_FALSE(RtpUtilIsPortInUse(c.family, c.protocol, port)) << c.family << " " << port;
    }
    // Without the tables every port counts as free.
    RtpUtilSetProcNetDirForTest("/nonexistent");
    uint16_t port = 0;
    const int s = BindLoopback(AF_INET, SOCK_DGRAM, &port);
    ASSERT_GE(s, 0);
    EXPECT_FALSE(RtpUtilIsPortInUse(AF_INET, IPPROTO_UDP, port));
    // Null restores the usual directory. The socket is still open, so the true that follows shows
    // that the earlier false came from the missing tables. Later tests would also see the replaced
    // directory.
    RtpUtilSetProcNetDirForTest(nullptr);
    EXPECT_TRUE(RtpUtilIsPortInUse(AF_INET, IPPROTO_UDP, port));
    close(s);
}

void *Noop(void *)
{
    return nullptr;
}

// Builds the attribute and starts a thread with it; the child's exit code tells which step failed
// (0: none). The OS layer grants no real-time policy, so the thread runs with normal scheduling
// whoever starts it, and the priority asked for stays readable on the attribute.
int AttributeCheck()
{
    TagOsThreadAttr attr;
    if (RtpUtilSetRtAttr(&attr) != 0) {
        return 10;
    }
    OsSchedParam param{};
    // Linux gives 99 as the highest SCHED_RR priority, so 98 is expected here.
    if (OsPthreadAttrGetSchedparam(&attr, &param) != 0 || param.sched_priority != sched_get_priority_max(SCHED_RR) - 1) {
        return 11;
    }
    pthread_t t;
    // The attribute is needed only while the thread is created, so it can be destroyed before the
    // join.
    const int ret = OsPthreadCreate(&t, &attr, Noop, nullptr);
    (void)OsPthreadAttrDestroy(&attr);
    if (ret != 0) {
        return 12;
    }
    pthread_join(t, nullptr);
    return 0;
}

int RunAs(uid_t uid)
{
    // The user id is changed in a child, so the test process keeps its own rights.
    const pid_t pid = fork();
    if (pid == 0) {
        // The group is changed first; once setuid has given up root, setgid to a foreign group
        // would be refused.
        if (uid != 0 && (setgid(uid) != 0 || setuid(uid) != 0)) {
            _exit(20);
        }
        _exit(AttributeCheck());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Codes 10 to 12 come from AttributeCheck, 20 from the change of user, and 30 stands for a
    // child that did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 30;
}

TEST(UtilRt, AttributeAsRootAndAsNobody)
{
    EXPECT_EQ(RunAs(getuid()), 0);
    if (getuid() != 0) {
        GTEST_SKIP() << "not root: the run as uid 65534 needs it";
    }
    EXPECT_EQ(RunAs(65534), 0);
}

} // namespace
