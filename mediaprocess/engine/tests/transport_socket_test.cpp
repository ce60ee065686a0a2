// Transport sockets on loopback: binding with a rebind range or any free port, the options,
// the addresses and the list of network instances.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <net/if.h>
#include <netinet/ip.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine_test_support.h"
#include "rtp_com_internal.h"
#include "vyra_rtp_transport.h"

namespace {

using mptest::Logged;
using mptest::V4;

// Gives the port the kernel really bound, so a request for port 0 can be checked as well. Returns
// 0 when getsockname fails; callers test for that. Reading sin6_port also works for an IPv4
// address, because sockaddr_in and sockaddr_in6 keep the port at the same offset.
uint16_t BoundPort(int sock)
{
    TransSockAddr a;
    socklen_t len = sizeof(a);
    if (getsockname(sock, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        return 0;
    }
    return ntohs(a.sin6_port);
}

// A UDP socket of the test holding a loopback port; -1 when the port is taken by someone else.
int Occupy(uint16_t port)
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    TransSockAddr a = V4("127.0.0.1", port);
    // The length is that of sockaddr_in, since V4 fills an IPv4 address into larger storage. Port
    // 0 lets the kernel choose a port. The caller owns the returned socket and normally puts it in
    // held_.
    if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof(sockaddr_in)) != 0) {
        close(s);
        return -1;
    }
    return s;
}

class TransportSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RtpInit(), 0u);
        ASSERT_EQ(OsMutexInitRecursive(&lock_), 0);
        RtpComSetPrintFunc(mptest::CaptureLog);
        RtpComSetDebugSwitch(RTP_LOG_TRANSPORT, 4, 1);
        // Cleared after the switch is on, so that the exact counts expected from Logged start at
        // zero for each test.
        mptest::ClearLogs();
        // The instance keeps working under lock_, so TearDown destroys the instance first and the
        // mutex last.
        ASSERT_EQ(RtpCreateInstance(this, &lock_, RTP_COM_TYPE_TRANSPORT, RTP_COM_DIR_SENDRECV, &id_, 0x10300, 0), 0u);
        // Zero leaves portMin and portMax unset, which means no rebind range, and castType at no
        // multicast join.
        std::memset(&param_, 0, sizeof(param_));
        param_.local = V4("127.0.0.1", 0);
    }
    void TearDown() override
    {
        // gtest runs TearDown even when an ASSERT in SetUp failed; id_ is then still 0 and there
        // is nothing to destroy.
        if (id_ != 0) {
            RtpDestoryInstance(&id_);
        }
        for (int s : held_) {
            close(s);
        }
        RtpComSetDebugSwitch(RTP_LOG_TRANSPORT, 4, 0);
        RtpComResetForTest();
        (void)OsMutexDestroy(&lock_);
    }
    OsMutex lock_;
    uint32_t id_ = 0;
    TransportParam param_;
    // Sockets that keep ports busy. TearDown closes them, so a failed ASSERT in a test body leaks
    // none.
    std::vector<int> held_;
};

// The first call asks for port 0 and the second names the port that was bound. The descriptor must
// stay the same and no close may be logged.
TEST_F(TransportSocketTest, SameLocalAddressTwiceKeepsTheSocket)
{
    ASSERT_EQ(TransportSetLocalAddr(id_, &param_), 0u);
    const int sock = TransportGetSocket(id_);
    ASSERT_GE(sock, 0);
    const uint16_t port = BoundPort(sock);
    ASSERT_NE(port, 0);
    TransportParam again = param_;
    again.local = V4("127.0.0.1", port);
    ASSERT_EQ(TransportSetLocalAddr(id_, &again), 0u);
    EXPECT_EQ(TransportGetSocket(id_), sock);
    EXPECT_EQ(ntohs(again.local.sin6_port), port);
    EXPECT_EQ(Logged("network reconfig close socket"), 0u);
    // Another mode makes a new socket.
    again.mode = 1;
    ASSERT_EQ(TransportSetLocalAddr(id_, &again), 0u);
    EXPECT_EQ(Logged("network reconfig close socket"), 1u);
}

// Ports 5000 to 5003 are all held by the test. The transport tries 5000, then 5001, 5002 and 5003,
// and gives up with result 1 and socket -1. The upper bound belongs to the range, and 5004 is
// never tried.
TEST_F(TransportSocketTest, RebindRangeTriesEachPortThenFails)
{
    for (uint16_t p = 5000; p <= 5003; ++p) {
        const int s = Occupy(p);
        if (s < 0) {
            GTEST_SKIP() << "port " << p << " is in use on this machine";
        }
        held_.push_back(s);
    }
    param_.local = V4("127.0.0.1", 5000);
    param_.portMin = 5000;
    param_.portMax = 5003;
    EXPECT_EQ(TransportSetLocalAddr(id_, &param_), 1u);
    EXPECT_EQ(TransportGetSocket(id_), -1);
    // The leading "] " matters: "rebind 5000 port error" also contains "bind 5000 port error", and
    // a needle without the bracket would count both lines.
    EXPECT_EQ(Logged("] bind 5000 port error"), 1u);
    EXPECT_EQ(Logged("portRange[5000-5003]"), 1u);
    for (const char *port : {"try to bind 5001 port", "try to bind 5002 port", "try to bind 5003 port"}) {
        EXPECT_EQ(Logged(port), 1u) << port;
    }
    EXPECT_EQ(Logged("try to bind 5004 port"), 0u);
    EXPECT_EQ(Logged("rebind port error:"), 1u);
    EXPECT_EQ(Logged("rebind 5000 port error"), 1u);

    // With the last port of the range free it is taken.
    close(held_.back());
    // Dropped from the list at once, because the transport's next socket may get the same
    // descriptor number and TearDown would then close it a second time.
    held_.pop_back();
    ASSERT_EQ(TransportSetLocalAddr(id_, &param_), 0u);
    EXPECT_EQ(BoundPort(TransportGetSocket(id_)), 5003);
    EXPECT_EQ(Logged("bind 5003 port success"), 1u);
    // The caller learns the port it got, not the one it asked for.
    EXPECT_EQ(ntohs(param_.local.sin6_port), 5003);
    EXPECT_EQ(Logged("asked port 5000 taken, bound 5003 instead"), 1u);
}

// With portMin and portMax at 0, a busy port makes the transport fall back to one chosen by the
// system instead of failing. The port is written back into the caller's parameter.
TEST_F(TransportSocketTest, WithoutARangeAnyFreePort)
{
    const int s = Occupy(0);
    ASSERT_GE(s, 0);
    held_.push_back(s);
    const uint16_t busy = BoundPort(s);
    param_.local = V4("127.0.0.1", busy);
    ASSERT_EQ(TransportSetLocalAddr(id_, &param_), 0u);
    const uint16_t got = BoundPort(TransportGetSocket(id_));
    EXPECT_NE(got, busy);
    EXPECT_NE(got, 0);
    EXPECT_EQ(ntohs(param_.local.sin6_port), got) << "the caller learns the port it got";
    EXPECT_EQ(Logged("asked port " + std::to_string(busy) + " taken, bound " + std::to_string(got) + " instead"), 1u);

    // Port 0 asks for any port: the one given is reported, no port was taken.
    TransportParam any = param_;
    any.local = V4("127.0.0.1", 0);
    // Differs from the mode of the socket in use, so this call binds anew instead of keeping the
    // old socket.
    any.mode = 1;
    ASSERT_EQ(TransportSetLocalAddr(id_, &any), 0u);
    EXPECT_EQ(ntohs(any.local.sin6_port), BoundPort(TransportGetSocket(id_)));
    EXPECT_EQ(Logged("asked port 0"), 0u);
}

TEST_F(TransportSocketTest, SocketOptions)
{
    // The service byte sits in the upper half of qos: 0x00B80012 shifted right by 16 gives 0xB8,
    // the value read back from IP_TOS below. The 0x12 in the lower half must not leak into it.
    param_.qos = (0xB8u << 16) | 0x12u;
    ASSERT_EQ(TransportSetLocalAddr(id_, &param_), 0u);
    const int sock = TransportGetSocket(id_);
    EXPECT_NE(fcntl(sock, F_GETFL) & O_NONBLOCK, 0);
    int tos = 0;
    socklen_t len = sizeof(tos);
    ASSERT_EQ(getsockopt(sock, IPPROTO_IP, IP_TOS, &tos, &len), 0);
    EXPECT_EQ(tos, 0xB8);
    int rcv = 0;
    int snd = 0;
    // getsockopt writes the actual length back through len, so it is set again before each call.
    len = sizeof(rcv);
    ASSERT_EQ(getsockopt(sock, SOL_SOCKET, SO_RCVBUF, &rcv, &len), 0);
    len = sizeof(snd);
    ASSERT_EQ(getsockopt(sock, SOL_SOCKET, SO_SNDBUF, &snd, &len), 0);
    // An ordinary user's request is capped by the system's buffer limits, so the sizes are checked
    // for root alone.
    if (getuid() == 0) {
        // Past the system's limits where permitted (the kernel reports twice the size asked).
        EXPECT_GE(rcv, TRANS_RECV_BUFFER);
        EXPECT_GE(snd, TRANS_SEND_BUFFER);
    }

    // IPv6 carries the traffic class.
    TransportParam v6;
    std::memset(&v6, 0, sizeof(v6));
    v6.local.sin6_family = AF_INET6;
    v6.local.sin6_addr = in6addr_loopback;
    v6.qos = 0x28u << 16;
    if (TransportSetLocalAddr(id_, &v6) != 0) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    int tclass = 0;
    len = sizeof(tclass);
    ASSERT_EQ(getsockopt(TransportGetSocket(id_), IPPROTO_IPV6, IPV6_TCLASS, &tclass, &len), 0);
    EXPECT_EQ(tclass, 0x28);
}

// Follows one instance through the list: present without a socket, bound to any address on lo,
// aged, looked up by address and finally destroyed. The last two arguments of the list call filter
// by recvMode and cls. A 2 accepts every value there, while 0 or 1 must match the entry.
TEST_F(TransportSocketTest, NetworkInstancesAndLookupByLocalAddress)
{
    NetworkInstance entries[TRANS_NETWORK_MAX];
    ASSERT_EQ(TransportListNetworkInstances(entries, TRANS_NETWORK_MAX, 2, 2), 1u);
    EXPECT_EQ(entries[0].transportId, id_);
    EXPECT_EQ(entries[0].socket, -1);
    EXPECT_EQ(entries[0].cls, 2u);

    param_.local = V4("0.0.0.0", 0);
    param_.option = 1;
    std::strcpy(param_.device, "lo");
    // Copied before the call, which writes the bound port into param_.local; the lookup below
    // needs the address with port 0.
    const TransSockAddr asked = param_.local;
    ASSERT_EQ(TransportSetLocalAddr(id_, &param_), 0u);
    const uint16_t port = BoundPort(TransportGetSocket(id_));
    ASSERT_EQ(TransportListNetworkInstances(entries, TRANS_NETWORK_MAX, 1, 0), 1u);
    EXPECT_EQ(entries[0].socket, TransportGetSocket(id_));
    EXPECT_EQ(entries[0].recvMode, 1u);
    EXPECT_EQ(entries[0].cls, 0u);
    EXPECT_EQ(TransportListNetworkInstances(entries, TRANS_NETWORK_MAX, 0, 2), 0u); // "conti" only
    EXPECT_EQ(TransportListNetworkInstances(entries, TRANS_NETWORK_MAX, 2, 1), 0u); // multicast only
    TransportAgeNetworkInstances(1);
    TransportAgeNetworkInstances(1);
    ASSERT_EQ(TransportListNetworkInstances(entries, TRANS_NETWORK_MAX, 2, 2), 1u);
    EXPECT_EQ(entries[0].age, 12u);

    uint32_t found = 0;
    EXPECT_EQ(TransportIsSocketAddrZero(&asked, "lo", &found, 0, 2), 1u); // port 0 was asked, not bound
    TransSockAddr bound = V4("0.0.0.0", port);
    // Result 0 means a match, with its id stored in found; 1 means none. Address, port and device
    // must all agree, as the "eth9" lookup shows.
    EXPECT_EQ(TransportIsSocketAddrZero(&bound, "lo", &found, 0, 2), 0u);
    EXPECT_EQ(found, id_);
    EXPECT_EQ(TransportIsSocketAddrZero(&bound, "eth9", &found, 0, 2), 1u);
    // With the any flag a specific address finds the transport bound to any address.
    found = 0;
    TransSockAddr specific = V4("127.0.0.1", port);
    EXPECT_EQ(TransportIsSocketAddrZero(&specific, "lo", &found, 1, 2), 0u);
    EXPECT_EQ(found, id_);
    EXPECT_EQ(TransportIsSocketAddrZero(&specific, "lo", &found, 0, 2), 1u);

    RtpDestoryInstance(&id_);
    EXPECT_EQ(TransportListNetworkInstances(entries, TRANS_NETWORK_MAX, 2, 2), 0u);
}

// The stored addresses are read directly from the record, then the same calls are repeated with
// the id of a destroyed instance. They must report an error (1, or -1 for the socket) and not
// reach the old record.
TEST_F(TransportSocketTest, AddressesAndStaleIds)
{
    const TransSockAddr remote = V4("10.0.0.9", 7078);
    EXPECT_EQ(TransportSetRemoteAddr(id_, &remote, 3), 0u);
    EXPECT_EQ(TransportAttachTxAddr(id_, 4, &remote), 0u);
    // TRANS_PORTS is the first index past the end of txAddr and must be refused.
    EXPECT_EQ(TransportAttachTxAddr(id_, TRANS_PORTS, &remote), 1u);
    RtpComInstance *slot = RtpComLock(id_);
    ASSERT_NE(slot, nullptr);
    const auto *rec = static_cast<const TransportRecord *>(slot->object);
    EXPECT_EQ(std::memcmp(&rec->remote, &remote, sizeof(remote)), 0);
    EXPECT_EQ(rec->remoteMode, 3u);
    EXPECT_EQ(std::memcmp(&rec->txAddr[4], &remote, sizeof(remote)), 0);
    // rec points into the locked slot, so it must not be used after this.
    RtpComUnlock(slot);

    char text[256] = {0};
    ASSERT_EQ(TransportSetLocalAddr(id_, &param_), 0u);
    (void)RtpComPrintInstance(id_, text, sizeof(text));
    EXPECT_NE(std::string(text).find("transport sendrecv"), std::string::npos) << text;
    // The two middle octets of the address are masked in the dump.
    EXPECT_NE(std::string(text).find("Local=127.**.**.1:"), std::string::npos) << text;

    // Destruction is given a pointer to id_, so the old number is kept in a copy of its own.
    uint32_t stale = id_;
    RtpDestoryInstance(&id_);
    EXPECT_EQ(TransportSetLocalAddr(stale, &param_), 1u);
    EXPECT_EQ(TransportSetRemoteAddr(stale, &remote, 0), 1u);
    EXPECT_EQ(TransportGetSocket(stale), -1);
    EXPECT_GE(Logged("Invaild context"), 2u);
}

// The source filters /proc/net/mcfilter lists for group (both in network order), as "lo" rows.
size_t FilterRows(const char *group, const char *source)
{
    char want[64];
    std::snprintf(want, sizeof(want), "lo 0x%08x 0x%08x", ntohl(inet_addr(group)), ntohl(inet_addr(source)));
    // /proc/net shows the network namespace of the reading process, so the child sees its own
    // filters here. A file that can't be opened yields 0 rows.
    std::ifstream in("/proc/net/mcfilter");
    size_t n = 0;
    for (std::string line; std::getline(in, line);) {
        // "Idx Device MCA SRC INC EXC" with the columns padded by spaces.
        std::string packed;
        bool space = false;
        for (char c : line) {
            if (c == ' ' || c == '\t') {
                // A blank is remembered only once text has been seen. Leading blanks vanish and a
                // run becomes one space: "  1     lo 0xe8010203" turns into "1 lo 0xe8010203".
                space = !packed.empty();
                continue;
            }
            if (space) {
                packed += ' ';
                space = false;
            }
            packed += c;
        }
        n += packed.find(want) != std::string::npos ? 1u : 0u;
    }
    return n;
}

// A new network namespace starts with its loopback down. The current flags are read first and
// IFF_UP is added, so the other flags stay as they are.
bool LoopbackUp()
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq req;
    std::memset(&req, 0, sizeof(req));
    std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(s, SIOCGIFFLAGS, &req) == 0;
    req.ifr_flags = static_cast<short>(req.ifr_flags | IFF_UP);
    ok = ok && ioctl(s, SIOCSIFFLAGS, &req) == 0;
    close(s);
    return ok;
}

// In a network namespace of its own (root only), so that the join touches nothing outside.
TEST_F(TransportSocketTest, SourceSpecificJoinIsListedByTheSystemAndLeftWithTheTransport)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "a network namespace needs root";
    }
    // unshare changes the calling process for good, so it runs in a child. gtest assertions made
    // there would not reach the parent; the child reports through its exit code instead.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWNET) != 0) {
            // _exit skips the exit handlers and stdio buffers inherited from the parent. Code 77
            // is turned into a skip by the parent.
            _exit(77);
        }
        if (!LoopbackUp()) {
            _exit(2);
        }
        param_.castType = 1;
        param_.group = V4("232.1.2.3", 0);
        param_.source = V4("127.0.0.1", 0);
        if (TransportSetLocalAddr(id_, &param_) != 0) {
            _exit(3);
        }
        NetworkInstance entries[TRANS_NETWORK_MAX];
        // The join must show in three places: the kernel's filter table, the transport's own list
        // under the multicast filter, and the log.
        const bool joined = FilterRows("232.1.2.3", "127.0.0.1") == 1 &&
                            TransportListNetworkInstances(entries, TRANS_NETWORK_MAX, 2, 1) == 1 &&
                            Logged("add multi member success") == 1;
        if (!joined) {
            _exit(4);
        }
        RtpDestoryInstance(&id_);
        // && binds tighter than ?:, so the code is 0 only when the filter row is gone and the
        // departure was logged once.
        _exit(FilterRows("232.1.2.3", "127.0.0.1") == 0 && Logged("quit multi cast success") == 1 ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code and fails here.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no network namespace here";
    }
    // 2 loopback not up, 3 no socket, 4 not joined or not listed, 5 not left.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
