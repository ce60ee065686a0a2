/*
 * Exercises the socket wrappers against the real system on the loopback interface, so results and
 * errno values come from live descriptors. Stream tests take an already connected client and
 * server from TcpPair and first check that its server descriptor is valid. Datagram tests create
 * and close their own sockets. Each test stands alone, apart from whatever start count the wrapper
 * keeps for the process.
 */
#include "vyra_socket.h"

#include "socket_pair.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

using netsock_test::TcpPair;

TEST(SocketWrappers, NullArgumentsGiveTheWrappersOwnResults)
{
    // A live descriptor is used so that each refusal below comes from the null argument and not
    // from a bad socket.
    int s = KSOP_Socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(s, 0);
    char buf[4];
    socklen_t len = 0;
    int v = 1;
    sockaddr_in a {};
    EXPECT_EQ(KSOP_Bind(s, nullptr, 16), -1);
    EXPECT_EQ(KSOP_Connect(s, nullptr, 16), -1);
    EXPECT_EQ(KSOP_Send(s, nullptr, 1, 0), -1);
    EXPECT_EQ(KSOP_Recv(s, nullptr, 1, 0), -1);
    // The datagram calls answer 0 for a null buffer.
    EXPECT_EQ(KSOP_Sendto(s, nullptr, 1, 0, reinterpret_cast<sockaddr *>(&a), sizeof(a)), 0);
    EXPECT_EQ(KSOP_Recvfrom(s, nullptr, 1, 0, nullptr, nullptr), 0);
    EXPECT_EQ(KSOP_SetSockOpt(s, SOL_SOCKET, SO_REUSEADDR, nullptr, sizeof(v)), -1);
    EXPECT_EQ(KSOP_GetSockOpt(s, SOL_SOCKET, SO_REUSEADDR, nullptr, &len), -1);
    EXPECT_EQ(KSOP_GetSockOpt(s, SOL_SOCKET, SO_REUSEADDR, &v, nullptr), -1);
    EXPECT_EQ(KSOP_GetSockName(s, nullptr, &len), -1);
    EXPECT_EQ(KSOP_GetSockName(s, reinterpret_cast<sockaddr *>(&a), nullptr), -1);
    EXPECT_EQ(KSOP_GetPeerName(s, nullptr, &len), -1);
    EXPECT_EQ(KSOP_GetAddrInfo("localhost", nullptr, nullptr, nullptr), -1);
    // Freeing a null list has to return quietly; there is no result to check.
    KSOP_FreeAddrInfo(nullptr);
    (void)buf;
    // The close succeeds only if none of the refused calls above closed the descriptor.
    EXPECT_EQ(KSOP_CloseSocket(s), 0);
}

TEST(SocketWrappers, StartCountPairsTheCalls)
{
    EXPECT_EQ(KSOP_InitSocket(), 1);
    EXPECT_EQ(KSOP_InitSocket(), 1);
    EXPECT_EQ(KSOP_DInitSocket(), 0);
    EXPECT_EQ(KSOP_DInitSocket(), 0);
    // Two starts and two stops bring the count back to zero, so a third stop has nothing to undo
    // and gives -1.
    EXPECT_EQ(KSOP_DInitSocket(), -1);
}

TEST(SocketWrappers, TcpSendAndReceiveOverLoopback)
{
    TcpPair p;
    ASSERT_GE(p.server, 0);
    EXPECT_EQ(KSOP_Send(p.client, "hello", 5, 0), 5);
    // Only five bytes are sent, without a terminator; the zero fill supplies the one that the
    // string comparison needs.
    char buf[16] = {};
    EXPECT_EQ(KSOP_Recv(p.server, buf, sizeof(buf), 0), 5);
    EXPECT_STREQ(buf, "hello");
    sockaddr_in peer {};
    socklen_t len = sizeof(peer);
    ASSERT_EQ(KSOP_GetPeerName(p.server, reinterpret_cast<sockaddr *>(&peer), &len), 0);
    EXPECT_EQ(peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
}

TEST(SocketWrappers, IoctlSwitchesNonBlockingAndCountsReadableBytes)
{
    TcpPair p;
    ASSERT_GE(p.server, 0);
    uint32_t on = 1;
    ASSERT_EQ(KSOP_IoctlSocket(p.server, KSOP_FIONBIO, &on), 0);
    EXPECT_NE(fcntl(p.server, F_GETFL) & O_NONBLOCK, 0);
    char buf[8];
    // Cleared first, so that a leftover errno cannot satisfy the EAGAIN check.
    errno = 0;
    EXPECT_EQ(KSOP_Recv(p.server, buf, sizeof(buf), 0), -1);
    EXPECT_EQ(errno, EAGAIN);
    on = 0;
    ASSERT_EQ(KSOP_IoctlSocket(p.server, KSOP_FIONBIO, &on), 0);
    EXPECT_EQ(fcntl(p.server, F_GETFL) & O_NONBLOCK, 0);

    ASSERT_EQ(KSOP_Send(p.client, "abc", 3, 0), 3);
    KsopFdSet r;
    KSOP_FD_ZERO(&r);
    KSOP_FD_SET(p.server, &r);
    // The first argument is 0, yet the descriptor must be found ready, so the wrapper cannot be
    // using it as the POSIX descriptor limit. The null timeout waits until the three bytes have
    // arrived, which makes the count below reliable.
    ASSERT_EQ(KSOP_Select(0, &r, nullptr, nullptr, nullptr), 1);
    uint32_t avail = 0;
    ASSERT_EQ(KSOP_IoctlSocket(p.server, KSOP_FIONREAD, &avail), 0);
    EXPECT_EQ(avail, 3u);
}

// A peer that has gone away is reported by the result, never by a signal that ends the process.
TEST(SocketWrappers, SendToAClosedPeerFailsWithoutASignal)
{
    TcpPair p;
    ASSERT_GE(p.server, 0);
    KSOP_CloseSocket(p.server);
    p.server = -1;
    char block[4096] = {};
    ssize_t r = 0;
    // The first sends may succeed, because the kernel accepts data before it learns that the peer
    // is gone. Up to 100 blocks of 4096 bytes are tried, and the loop stops at the first failure
    // so that errno belongs to that call.
    for (int i = 0; i < 100 && r >= 0; ++i) {
        r = KSOP_Send(p.client, block, sizeof(block), 0);
    }
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(errno == EPIPE || errno == ECONNRESET) << errno;
}

TEST(SocketWrappers, DatagramsOverLoopback)
{
    int a = KSOP_Socket(AF_INET, SOCK_DGRAM, 0);
    int b = KSOP_Socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port. The name query below writes the chosen port into
    // addr, which then serves as the destination.
    ASSERT_EQ(KSOP_Bind(b, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    socklen_t len = sizeof(addr);
    ASSERT_EQ(KSOP_GetSockName(b, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    EXPECT_EQ(KSOP_Sendto(a, "dg", 2, 0, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 2);
    char buf[8] = {};
    sockaddr_in from {};
    socklen_t flen = sizeof(from);
    EXPECT_EQ(KSOP_Recvfrom(b, buf, sizeof(buf), 0, reinterpret_cast<sockaddr *>(&from), &flen), 2);
    EXPECT_STREQ(buf, "dg");
    EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    KSOP_CloseSocket(a);
    KSOP_CloseSocket(b);
}

TEST(SocketWrappers, AddrInfo)
{
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo *list = nullptr;
    ASSERT_EQ(KSOP_GetAddrInfo("127.0.0.1", "80", &hints, &list), 0);
    ASSERT_NE(list, nullptr);
    KSOP_FreeAddrInfo(list);
    // A non-null marker shows that the failing call itself clears the pointer. It must never be
    // followed or freed.
    list = reinterpret_cast<addrinfo *>(0x1);
    // A name that cannot be resolved (numeric-only lookup of a name) leaves the list null: -1.
    EXPECT_EQ(KSOP_GetAddrInfo("no.such.host.invalid", nullptr, &hints, &list), -1);
    EXPECT_EQ(list, nullptr);
}

TEST(SocketWrappers, Ipv6FamilyValue)
{
    int s = KSOP_Socket(KXUP_Socket_Get_AF_INET6(), SOCK_DGRAM, 0);
    if (s < 0) {
        // The skip leaves the test at once, so the close below never gets a negative descriptor.
        GTEST_SKIP() << "no IPv6 on this machine";
    }
    KSOP_CloseSocket(s);
}

} // namespace
