/*
 * Tests the wrappers' descriptor sets and KSOP_Select, first the set operations alone and then
 * waits on real loopback sockets. A set is a counted list of handles, and select reduces it to the
 * ready ones, so most checks read the list back through Members. The select tests cover ready,
 * idle, closed and refused sockets, and handle numbers that the C library's own select cannot
 * take.
 */
#include "vyra_socket.h"

#include "socket_pair.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

namespace {

using netsock_test::TcpPair;

// Copies the first fd_count entries in their stored order; what lies behind them in the array is
// left over and means nothing.
std::vector<int> Members(const KsopFdSet &s)
{
    return std::vector<int>(s.fd_array, s.fd_array + s.fd_count);
}

TEST(KsopFdSetOps, AddKeepsOrderDedupesAndStopsAt64)
{
    KsopFdSet s;
    s.fd_count = 99; // garbage until zeroed
    EXPECT_EQ(KSOP_FD_ZERO(&s), &s);
    EXPECT_EQ(s.fd_count, 0u);
    KSOP_FD_SET(7, &s);
    KSOP_FD_SET(3, &s);
    KSOP_FD_SET(7, &s);
    EXPECT_EQ(Members(s), (std::vector<int>{7, 3}));
    // 7 and 3 already take two places, so 62 more fit: 100 to 161. The last one lands at index 63,
    // and 162 is the first to be dropped.
    for (int i = 100; i < 200; ++i) {
        KSOP_FD_SET(i, &s);
    }
    EXPECT_EQ(s.fd_count, 64u);
    EXPECT_EQ(s.fd_array[63], 161);
    EXPECT_EQ(KSOP_FD_ISSET(161, &s), 1);
    EXPECT_EQ(KSOP_FD_ISSET(162, &s), 0);
    KsopFdSet before = s;
    KSOP_FD_SET(5000, &s);
    EXPECT_EQ(Members(s), Members(before));
    EXPECT_EQ(KSOP_FD_SET(1, nullptr), nullptr);
    EXPECT_EQ(KSOP_FD_ISSET(1, nullptr), 0);
}

TEST(KsopFdSetOps, ClearRemovesTheEntryAndShiftsTheRest)
{
    KsopFdSet s;
    KSOP_FD_ZERO(&s);
    // 109 is there to show that clearing 9 matches whole values; it moves from index 3 to 2 as the
    // gap closes.
    for (int fd : {4, 9, 2, 9 + 100, 1}) {
        KSOP_FD_SET(fd, &s);
    }
    KSOP_FD_CLR(9, &s);
    EXPECT_EQ(Members(s), (std::vector<int>{4, 2, 109, 1}));
    KSOP_FD_CLR(1, &s);
    KSOP_FD_CLR(42, &s); // absent: nothing
    EXPECT_EQ(Members(s), (std::vector<int>{4, 2, 109}));
    EXPECT_EQ(KSOP_FD_CLR(1, nullptr), nullptr);
}

TEST(KsopSelect, SetsHoldOnlyTheReadyHandles)
{
    TcpPair a;
    TcpPair b;
    ASSERT_GE(a.server, 0);
    ASSERT_GE(b.server, 0);
    ASSERT_EQ(KSOP_Send(b.client, "x", 1, 0), 1);
    KsopFdSet r;
    KsopFdSet w;
    KSOP_FD_ZERO(&r);
    KSOP_FD_ZERO(&w);
    KSOP_FD_SET(a.server, &r);
    KSOP_FD_SET(b.server, &r);
    KSOP_FD_SET(a.client, &w);
    timeval tv {5, 0};
    // The result adds up the ready entries of the sets: b.server has a byte to read and a.client
    // can write, which makes 2. a.server has nothing to read and drops out of r.
    EXPECT_EQ(KSOP_Select(0, &r, &w, nullptr, &tv), 2);
    EXPECT_EQ(Members(r), (std::vector<int>{b.server}));
    EXPECT_EQ(Members(w), (std::vector<int>{a.client}));
}

TEST(KsopSelect, TimeoutGivesZeroAndEmptySets)
{
    TcpPair a;
    ASSERT_GE(a.server, 0);
    KsopFdSet r;
    KSOP_FD_ZERO(&r);
    KSOP_FD_SET(a.server, &r);
    timeval tv {0, 1000};
    EXPECT_EQ(KSOP_Select(0, &r, nullptr, nullptr, &tv), 0);
    EXPECT_EQ(r.fd_count, 0u);
}

// poll() does not fail for a closed descriptor but marks it as invalid in its results, so the
// wrapper has to turn that mark into -1 with EBADF.
TEST(KsopSelect, ClosedHandleIsAFailure)
{
    int s = KSOP_Socket(AF_INET, SOCK_DGRAM, 0);
    KSOP_CloseSocket(s);
    KsopFdSet r;
    KSOP_FD_ZERO(&r);
    KSOP_FD_SET(s, &r);
    timeval tv {0, 0};
    EXPECT_EQ(KSOP_Select(0, &r, nullptr, nullptr, &tv), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(KsopSelect, ReadyPeerWakesABlockedSelect)
{
    TcpPair p;
    ASSERT_GE(p.server, 0);
    // It does not matter whether the send or the select comes first, as the bytes stay readable
    // until someone receives them. The null timeout waits without limit.
    std::thread writer([&] { KSOP_Send(p.client, "go", 2, 0); });
    KsopFdSet r;
    KSOP_FD_ZERO(&r);
    KSOP_FD_SET(p.server, &r);
    EXPECT_EQ(KSOP_Select(0, &r, nullptr, nullptr, nullptr), 1);
    writer.join();
}

// A refused non-blocking connect shows as writable (with SO_ERROR set) and as an exception.
TEST(KsopSelect, RefusedConnectIsWritableWithSoError)
{
    sockaddr_in a {};
    int l = netsock_test::Listener(&a);
    ASSERT_GE(l, 0);
    KSOP_CloseSocket(l); // nobody listens on that port now
    int c = KSOP_Socket(AF_INET, SOCK_STREAM, 0);
    uint32_t on = 1;
    KSOP_IoctlSocket(c, KSOP_FIONBIO, &on);
    int r = KSOP_Connect(c, reinterpret_cast<sockaddr *>(&a), sizeof(a));
    // A loopback connect may still be under way or already refused when the call returns, so
    // either outcome is accepted here.
    ASSERT_TRUE(r == 0 || errno == EINPROGRESS || errno == ECONNREFUSED);
    KsopFdSet w;
    KsopFdSet e;
    KSOP_FD_ZERO(&w);
    KSOP_FD_ZERO(&e);
    KSOP_FD_SET(c, &w);
    KSOP_FD_SET(c, &e);
    timeval tv {5, 0};
    // The same handle counts once in each set, hence 2 for one socket.
    EXPECT_EQ(KSOP_Select(0, nullptr, &w, &e, &tv), 2);
    int err = 0;
    socklen_t len = sizeof(err);
    ASSERT_EQ(KSOP_GetSockOpt(c, SOL_SOCKET, SO_ERROR, &err, &len), 0);
    EXPECT_EQ(err, ECONNREFUSED);
    KSOP_CloseSocket(c);
}

// Handles above the 1024 limit of the C library's select work.
TEST(KsopSelect, HandlesAbove1024)
{
    rlimit lim {};
    getrlimit(RLIMIT_NOFILE, &lim);
    if (lim.rlim_cur < 1200) {
        // Raises the soft limit to 1200, or to the hard limit if that is lower, since an ordinary
        // process may not go above it. The limit is then read back to decide whether the test can
        // run.
        rlimit want = lim;
        want.rlim_cur = lim.rlim_max < 1200 ? lim.rlim_max : 1200;
        setrlimit(RLIMIT_NOFILE, &want);
        getrlimit(RLIMIT_NOFILE, &lim);
    }
    if (lim.rlim_cur < 1200) {
        GTEST_SKIP() << "descriptor limit below 1200";
    }
    TcpPair p;
    ASSERT_GE(p.server, 0);
    std::vector<int> fillers;
    // The 1100 copies take up the low numbers, so the process really has that many descriptors
    // open during the select.
    while (fillers.size() < 1100) {
        int fd = dup(0);
        ASSERT_GE(fd, 0);
        fillers.push_back(fd);
    }
    // F_DUPFD gives the lowest free number from 1050 up. The copy refers to the same socket as
    // p.server, so the byte sent by the client makes it readable.
    int high = fcntl(p.server, F_DUPFD, 1050);
    ASSERT_GE(high, 1024);
    ASSERT_EQ(KSOP_Send(p.client, "z", 1, 0), 1);
    KsopFdSet r;
    KSOP_FD_ZERO(&r);
    KSOP_FD_SET(high, &r);
    timeval tv {5, 0};
    EXPECT_EQ(KSOP_Select(0, &r, nullptr, nullptr, &tv), 1);
    EXPECT_EQ(KSOP_FD_ISSET(high, &r), 1);
    close(high);
    for (int fd : fillers) {
        close(fd);
    }
}

} // namespace
