/*
 * Tests the socket layer from the outside: starting and stopping, ids, errors, select, and the
 * registry of transports. Calls go in with layer ids and reach either real loopback sockets
 * through the OS transport or a controllable test transport, whose counters and flags are read
 * through TT(). Log lines are caught in a sink and searched, so the wording of messages is part of
 * what is checked. The layer, its registry and its log settings are shared by the whole process,
 * so tests depend on ids starting at 0 and put back what they register. Several tests hold one
 * thread inside a call while another closes or opens ids.
 */
#include "tsocket_fixture.h"

#include "tsocket_internal.h"
#include "vyra_socket.h"
#include "vyra_test_wait.h"

#include <fcntl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace {

using tsock_test::Layer;
using tsock_test::Log;
using tsock_test::TT;

// Port 0 lets the system choose a free port at bind, which getsockname then reports.
sockaddr_in Loopback(uint16_t port = 0)
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

// A connected pair of layer ids over loopback TCP.
struct IdPair {
    // Both stay -1 until their step succeeds, so a test needs to check only server, the last one
    // to be set.
    int client = -1;
    int server = -1;
};
// Runs on one thread: the system completes the handshake from the listen backlog, so connect
// returns before accept is called. The listener is closed at the end and its id becomes free
// again, while the accepted connection lives on.
IdPair Connect()
{
    IdPair p;
    int l = tsocket_socket(AF_INET, SOCK_STREAM, 0, nullptr);
    sockaddr_in a = Loopback();
    if (tsocket_bind(l, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0 || tsocket_listen(l, 4) != 0) {
        return p;
    }
    socklen_t len = sizeof(a);
    tsocket_getsockname(l, reinterpret_cast<sockaddr *>(&a), &len);
    p.client = tsocket_socket(AF_INET, SOCK_STREAM, 0, nullptr);
    if (tsocket_connect(p.client, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0) {
        p.server = tsocket_accept(l, nullptr, nullptr);
    }
    tsocket_close(l);
    return p;
}

// Needs a stopped layer on entry, as the first tsocket_uninit must fail. Starts are counted: after
// two of them the first stop only lowers the count, and the second one closes the sockets and
// takes the layer down.
TEST(TsocketStart, CountedStartAndStop)
{
    tsocket_log_register_func(tsock_test::Sink);
    tsocket_log_set_level(0);
    Log().Clear();
    EXPECT_EQ(tsocket_uninit(), -1);
    EXPECT_TRUE(Log().Contains("tsocket not init!"));
    ASSERT_EQ(tsocket_init(), 0);
    ASSERT_EQ(tsocket_init(), 0);
    EXPECT_TRUE(Log().Contains("tsocket already init!"));
    int id = tsocket_socket(AF_INET, SOCK_DGRAM, 0, nullptr);
    ASSERT_GE(id, 0);
    // The descriptor number is fetched while the id is still valid. After the real stop the id
    // leads nowhere, and fcntl on this number is what shows that the descriptor was closed.
    int real = -1;
    ASSERT_EQ(tsocket_getrealsocket(id, &real), 0);
    EXPECT_EQ(tsocket_uninit(), 0);
    EXPECT_FALSE(Log().Contains("tsocket_uninit real!"));
    EXPECT_EQ(tsocket_send(id, "x", 1, 0), -1) << "the layer is still running";
    // EDESTADDRREQ comes from the system for a datagram socket without a peer, which proves the
    // call got through to the transport. A stopped layer would have answered 9, as it does at the
    // end.
    EXPECT_EQ(tsocket_getlasterror(), EDESTADDRREQ);
    EXPECT_EQ(tsocket_uninit(), 0);
    EXPECT_TRUE(Log().Contains("tsocket_uninit real!"));
    EXPECT_TRUE(Log().Contains("core unregister finish!"));
    // The stop closed the socket's descriptor through its transport.
    EXPECT_EQ(fcntl(real, F_GETFD), -1);
    EXPECT_EQ(tsocket_uninit(), -1);
    // Stopped: calls on ids fail with 9.
    EXPECT_EQ(tsocket_send(id, "x", 1, 0), -1);
    EXPECT_EQ(tsocket_getlasterror(), 9);
}

// The order of the steps matters: a value is refused while the layer runs, accepted once after the
// stop, and a second one is refused again.
TEST(TsocketStart, ConfigurationWordOnceAndOnlyBeforeStart)
{
    tsocket_log_register_func(tsock_test::Sink);
    Log().Clear();
    EXPECT_EQ(tsocket_config(0), 0);
    EXPECT_TRUE(Log().Contains("tsocket only support OS socket!"));
    ASSERT_EQ(tsocket_init(), 0);
    EXPECT_EQ(tsocket_config(5), -1);
    EXPECT_EQ(tsocket_uninit_force(), 0);
    EXPECT_EQ(tsocket_uninit_force(), -1);
    EXPECT_EQ(tsocket_config(5), 0);
    EXPECT_EQ(tsocket_config(6), -1);
    EXPECT_TRUE(Log().Contains("tsocket is already config"));
}

TEST_F(Layer, TcpOverTheOsTransport)
{
    IdPair p = Connect();
    ASSERT_GE(p.server, 0);
    EXPECT_EQ(tsocket_send(p.client, "ping", 4, 0), 4);
    // The zeroed buffer supplies the terminator that the four received bytes lack, so it can be
    // compared as a string.
    char buf[8] = {};
    EXPECT_EQ(tsocket_recv(p.server, buf, sizeof(buf), 0), 4);
    EXPECT_STREQ(buf, "ping");
    // Starts at a value that is no valid answer here, so the 0 expected below must have been
    // written by the call.
    uint32_t type = 99;
    EXPECT_EQ(tsocket_getsocketettype(p.server, &type), 0);
    EXPECT_EQ(type, 0u);
    sockaddr_in peer {};
    socklen_t len = sizeof(peer);
    EXPECT_EQ(tsocket_getpeername(p.server, reinterpret_cast<sockaddr *>(&peer), &len), 0);
    EXPECT_EQ(peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    int one = 1;
    EXPECT_EQ(tsocket_setsockopt(p.client, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof(one)), 0);
    uint32_t on = 1;
    EXPECT_EQ(tsocket_ioctl(p.server, 0x8004667EL, &on), 0);
    // After the ioctl above, a receive with nothing to read fails at once with EAGAIN instead of
    // waiting.
    EXPECT_EQ(tsocket_recv(p.server, buf, sizeof(buf), 0), -1);
    EXPECT_EQ(tsocket_getlasterror(), EAGAIN);
    EXPECT_EQ(errno, EAGAIN); // the platform's error is set back after the log lines
    EXPECT_TRUE(Log().Contains("tsocket_ioctl(" + std::to_string(p.server) + ", 0x8004667e, 1)"));
    EXPECT_EQ(tsocket_close(p.client), 0);
    EXPECT_EQ(tsocket_close(p.server), 0);
    // The first close released the id, so the second finds nothing and gives 9. The descriptor
    // number is not closed twice.
    EXPECT_EQ(tsocket_close(p.server), -1);
    EXPECT_EQ(tsocket_getlasterror(), 9);
}

TEST_F(Layer, PeerResetIsReadBackAsLinuxNumber)
{
    IdPair p = Connect();
    ASSERT_GE(p.server, 0);
    linger lg {1, 0}; // close with a reset
    ASSERT_EQ(tsocket_setsockopt(p.server, SOL_SOCKET, SO_LINGER, &lg, sizeof(lg)), 0);
    ASSERT_EQ(tsocket_close(p.server), 0); // with linger 0 the close resets the connection
    char block[4096] = {};
    ssize_t r = 0;
    // The first sends may still succeed, as they only fill the local buffer until the reset is
    // noticed. The loop stops at the first failure and gives up after 100 rounds.
    for (int i = 0; i < 100 && r >= 0; ++i) {
        r = tsocket_send(p.client, block, sizeof(block), 0);
    }
    EXPECT_EQ(r, -1);
    // ECONNRESET is reported when the send meets the reset itself, EPIPE when the connection is
    // already marked as broken. The second would raise SIGPIPE if os_send did not ask for
    // MSG_NOSIGNAL.
    EXPECT_TRUE(tsocket_getlasterror() == ECONNRESET || tsocket_getlasterror() == EPIPE) << tsocket_getlasterror();
}

TEST_F(Layer, ConnectFailureSetsBothErrors)
{
    int id = tsocket_socket(AF_INET, SOCK_STREAM, 0, nullptr);
    int probe = tsocket_socket(AF_INET, SOCK_STREAM, 0, nullptr);
    sockaddr_in a = Loopback();
    // Binding the probe to port 0 finds a port that was free a moment ago; once the probe is
    // closed, a connect to it is refused.
    ASSERT_EQ(tsocket_bind(probe, reinterpret_cast<sockaddr *>(&a), sizeof(a)), 0);
    socklen_t len = sizeof(a);
    tsocket_getsockname(probe, reinterpret_cast<sockaddr *>(&a), &len);
    tsocket_close(probe); // nobody listens there
    errno = 0;
    EXPECT_EQ(tsocket_connect(id, reinterpret_cast<sockaddr *>(&a), sizeof(a)), -1);
    EXPECT_EQ(tsocket_getlasterror(), ECONNREFUSED);
    EXPECT_EQ(errno, ECONNREFUSED);
    // This text has no comma after ret=-1, so it does not match the line os_connect writes but one
    // logged above the transport. 111 is ECONNREFUSED on Linux.
    EXPECT_TRUE(Log().Contains("connect error, ret=-1 errno=111"));
}

TEST_F(Layer, MissingOperationsAndUnknownIds)
{
    int id = tsocket_socket(AF_INET, SOCK_DGRAM, 0, nullptr);
    // The OS transport has no shutdown.
    EXPECT_EQ(tsocket_shutdown(id, SHUT_RDWR), -1);
    EXPECT_EQ(tsocket_getlasterror(), 9);
    EXPECT_TRUE(Log().Contains("shutdown_func is NULL"));
    // An unknown id leaves the last error as it was for shutdown only.
    tsocket_setlasterror(77);
    EXPECT_EQ(tsocket_shutdown(900, SHUT_RDWR), -1);
    EXPECT_EQ(tsocket_getlasterror(), 77);
    EXPECT_EQ(tsocket_listen(900, 1), -1);
    EXPECT_EQ(tsocket_getlasterror(), 9);
    int real = 0;
    EXPECT_EQ(tsocket_getrealsocket(id, nullptr), -1);
    EXPECT_EQ(tsocket_getlasterror(), 22);
    EXPECT_EQ(tsocket_getrealsocket(900, &real), -1);
    // An unknown id does not leave the output alone: it is set to -1, so the 0 it started with is
    // gone.
    EXPECT_EQ(real, -1);
    EXPECT_EQ(tsocket_getsocketettype(id, nullptr), -1);
    EXPECT_EQ(tsocket_getlasterror(), 22);
    // No transport is registered for type 42, so the layer refuses with 94 itself. The unknown
    // family further down does reach the system and brings back the system's own error.
    TsocketOptions other {42, 1};
    EXPECT_EQ(tsocket_socket(AF_INET, SOCK_DGRAM, 0, &other), -1);
    EXPECT_EQ(tsocket_getlasterror(), 94);
    EXPECT_EQ(tsocket_socket(12345, SOCK_DGRAM, 0, nullptr), -1);
    EXPECT_EQ(tsocket_getlasterror(), EAFNOSUPPORT);
    // The debug print returns 0 for open and unknown ids alike; only the log tells them apart.
    EXPECT_EQ(tsocket_debug_print_tsocket(id), 0);
    EXPECT_TRUE(Log().Contains("socket info:id=" + std::to_string(id)));
    EXPECT_EQ(tsocket_debug_print_tsocket(901), 0);
    EXPECT_TRUE(Log().Contains("invaild sockfd=901"));
}

TEST_F(Layer, RepeatedDataFailuresAreLoggedOncePerHundred)
{
    tsocket_log_set_level(4);
    // The counters outlast a single test, so earlier failures would shift the point at which the
    // next line is due.
    TsocketResetLogCountersForTest();
    Log().Clear();
    char buf[4];
    for (int i = 0; i < 250; ++i) {
        EXPECT_EQ(tsocket_recv(1000, buf, sizeof(buf), 0), -1);
        EXPECT_EQ(tsocket_getlasterror(), 9);
    }
    // 250 failures touch three groups of a hundred, the last one only half full, which gives 3
    // lines. Each call still sets the last error; only the logging is thinned out.
    EXPECT_EQ(Log().Count("invaild sockfd=1000, loop="), 3u);
}

// Ids are indexes into the layer's table, and the lowest free one is handed out first. With 3 and
// 7 released out of 0 to 9, the next two sockets get 3 and then 7, not 10.
TEST_F(Layer, IdsAreReusedLowestFirst)
{
    std::vector<int> ids;
    for (int i = 0; i < 10; ++i) {
        ids.push_back(tsocket_socket(AF_INET, SOCK_DGRAM, 0, nullptr));
        EXPECT_EQ(ids.back(), i);
    }
    tsocket_close(3);
    tsocket_close(7);
    EXPECT_EQ(tsocket_socket(AF_INET, SOCK_DGRAM, 0, nullptr), 3);
    EXPECT_EQ(tsocket_socket(AF_INET, SOCK_DGRAM, 0, nullptr), 7);
}

TEST_F(Layer, The1025thSocketFailsAndItsDescriptorIsClosed)
{
    RegisterTestTransport();
    // Fills the table: 1024 sockets take the ids 0 to 1023.
    for (int i = 0; i < 1024; ++i) {
        ASSERT_EQ(TestSocket(), i);
    }
    int closesBefore = TT().closes;
    Log().Clear();
    EXPECT_EQ(TestSocket(), -1);
    EXPECT_EQ(tsocket_getlasterror(), 24);
    EXPECT_TRUE(Log().Contains("too many socket!"));
    // The transport had already opened a socket when the layer found no free id, so it must be
    // closed again or it would leak. That is the one extra close counted here.
    EXPECT_EQ(TT().closes, closesBefore + 1);
    tsocket_close(5);
    tsocket_close(10);
    EXPECT_EQ(TestSocket(), 5);
    EXPECT_EQ(TestSocket(), 10);
    // Ids 5 and 10 were released and taken again, so the table is full once more and the forced
    // stop has exactly 1024 sockets to close.
    int before = TT().closes;
    EXPECT_EQ(tsocket_uninit_force(), 0);
    EXPECT_EQ(TT().closes, before + 1024); // the stop closes every open socket
}

// The table offers socket and close but no function for the invalid value. Without it the layer
// cannot tell a failed socket from a good one, so it refuses with 14. The table is static because
// the registry keeps a pointer to it.
TEST_F(Layer, TransportWithoutInvalidValueIsRefused)
{
    static const TransportSocketOps broken = {
        "broken", "broken", 9, nullptr, nullptr, tsock_test::TtSocket, nullptr, nullptr, nullptr, nullptr, nullptr,
        tsock_test::TtClose, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr,
    };
    ASSERT_EQ(transport_register_socket(&broken, nullptr, nullptr), 0);
    TsocketOptions o {9, 1};
    EXPECT_EQ(tsocket_socket(AF_INET, SOCK_STREAM, 0, &o), -1);
    EXPECT_EQ(tsocket_getlasterror(), 14);
    EXPECT_EQ(transport_unregister_socket("broken"), 0);
}

TEST_F(Layer, SelectPassesHighestIdPlusOne)
{
    RegisterTestTransport();
    for (int i = 0; i < 6; ++i) {
        TestSocket();
    }
    TsocketSdSet r;
    tsocket_fd_zero(&r);
    tsocket_fd_set(2, &r);
    tsocket_fd_set(5, &r);
    EXPECT_EQ(r.type, tsock_test::kTestType);
    timeval tv {0, 0};
    // The 77 passed in is ignored. The layer works out the limit from the ids in the set: the
    // highest is 5, so the transport sees 6.
    EXPECT_EQ(tsocket_select(77, &r, nullptr, nullptr, &tv), 2);
    EXPECT_EQ(TT().lastSelectNfds.load(), 6);
    EXPECT_EQ(tsocket_fd_isset(2, &r), 1);
    EXPECT_EQ(tsocket_fd_isset(5, &r), 1);
    // Makes the test transport report nothing ready, which must empty the set while its type stays
    // in place.
    TT().selectResult = 0;
    EXPECT_EQ(tsocket_select(0, &r, nullptr, nullptr, &tv), 0);
    EXPECT_EQ(tsocket_fd_isset(2, &r), 0);
    EXPECT_EQ(r.type, tsock_test::kTestType); // the type stays
    // The flag belongs to the shared test transport, so it is put back for whatever runs next.
    TT().selectResult = 1;
}

// The first socket added gives the set its type, here 7, and a socket of type 0 is then refused,
// because one select goes to one transport. 999 is a possible id that is not open, and 1024 lies
// just past the last one; both are refused as well.
TEST_F(Layer, SetRefusesAnotherTransportsSocket)
{
    RegisterTestTransport();
    int t = TestSocket();
    int os = tsocket_socket(AF_INET, SOCK_DGRAM, 0, nullptr);
    TsocketSdSet s;
    tsocket_fd_zero(&s);
    tsocket_fd_set(t, &s);
    tsocket_fd_set(os, &s);
    EXPECT_EQ(tsocket_fd_isset(t, &s), 1);
    EXPECT_EQ(tsocket_fd_isset(os, &s), 0);
    EXPECT_TRUE(Log().Contains("tsocket_fd_set failed sockfd type=0 fd_set type=7"));
    tsocket_fd_set(999, &s);
    EXPECT_TRUE(Log().Contains("tsocket_fd_set failed sockfd is bad fd. sockfd=999"));
    tsocket_fd_set(1024, &s);
    EXPECT_TRUE(Log().Contains("sockfd=1024"));
    EXPECT_EQ(tsocket_fd_clr(t, &s), 0);
    EXPECT_EQ(tsocket_fd_isset(t, &s), 0);
}

TEST_F(Layer, SelectRefusalsKeepOrSetTheLastError)
{
    TsocketSdSet empty;
    tsocket_fd_zero(&empty);
    // A value none of the calls would produce, so finding it again shows that the refusal of an
    // empty set left the last error alone.
    tsocket_setlasterror(55);
    timeval tv {0, 0};
    EXPECT_EQ(tsocket_select(3, &empty, nullptr, nullptr, &tv), -1);
    EXPECT_EQ(tsocket_getlasterror(), 55);
    EXPECT_TRUE(Log().Contains("sd_set is empty nfds=3"));
    // A set whose socket is gone.
    int id = tsocket_socket(AF_INET, SOCK_DGRAM, 0, nullptr);
    TsocketSdSet s;
    tsocket_fd_zero(&s);
    tsocket_fd_set(id, &s);
    tsocket_close(id);
    // The set still holds the id, but the socket behind it was closed, so the layer refuses with 9
    // before waiting.
    EXPECT_EQ(tsocket_select(0, &s, nullptr, nullptr, &tv), -1);
    EXPECT_EQ(tsocket_getlasterror(), 9);
    // No set at all: waits the timeout and finds nothing.
    EXPECT_EQ(tsocket_select(0, nullptr, nullptr, nullptr, &tv), 0);
}

TEST_F(Layer, SelectOverOsSocketsReportsTheReadyOnes)
{
    IdPair a = Connect();
    IdPair b = Connect();
    ASSERT_GE(b.server, 0);
    ASSERT_EQ(tsocket_send(b.client, "x", 1, 0), 1);
    TsocketSdSet r;
    TsocketSdSet w;
    tsocket_fd_zero(&r);
    tsocket_fd_zero(&w);
    tsocket_fd_set(a.server, &r);
    tsocket_fd_set(b.server, &r);
    tsocket_fd_set(a.client, &w);
    timeval tv {5, 0};
    // One readable server and one writable client make 2. The ids are turned into descriptors for
    // the wait and back again for the result, so the checks below use ids throughout.
    EXPECT_EQ(tsocket_select(0, &r, &w, nullptr, &tv), 2);
    EXPECT_EQ(tsocket_fd_isset(a.server, &r), 0);
    EXPECT_EQ(tsocket_fd_isset(b.server, &r), 1);
    EXPECT_EQ(tsocket_fd_isset(a.client, &w), 1);
}

// A socket closed by another thread while select waits is reported ready.
TEST_F(Layer, IdClosedWhileSelectWaitsIsReady)
{
    RegisterTestTransport();
    int keep = TestSocket();
    int gone = TestSocket();
    TsocketSdSet r;
    tsocket_fd_zero(&r);
    tsocket_fd_set(keep, &r);
    tsocket_fd_set(gone, &r);
    TT().selectResult = 1;
    TT().holdSelect = true;
    // -2 is neither a count nor the failure value -1, so a result that was never stored would be
    // noticed.
    std::atomic<int> n{-2};
    std::thread selector([&] {
        timeval tv {30, 0};
        n = tsocket_select(0, &r, nullptr, nullptr, &tv);
    });
    // The close has to come after the selector is inside the transport. Done earlier, it would hit
    // the set before the wait, and select would fail with 9 instead.
    ASSERT_TRUE(vyra::test::WaitFor([] { return TT().inSelect.load(); }));
    EXPECT_EQ(tsocket_close(gone), 0);
    // Lets the held select return. The join must follow before n and r are read, since the
    // selector thread writes both.
    TT().holdSelect = false;
    selector.join();
    // The transport reported nothing for `gone` (its descriptor was cleared); it counts anyway.
    EXPECT_EQ(n.load(), 2);
    EXPECT_EQ(tsocket_fd_isset(gone, &r), 1);
    EXPECT_TRUE(Log().Contains("socket " + std::to_string(gone) + " is close"));
}

// Closing an OS socket ends a receive that waits on it in another thread.
TEST_F(Layer, CloseEndsAWaitingReceive)
{
    IdPair p = Connect();
    ASSERT_GE(p.server, 0);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        char buf[8];
        ssize_t r = tsocket_recv(p.server, buf, sizeof(buf), 0);
        // Either outcome is fine: 0 when the shutdown ends the stream, or -1 when the close came
        // first and the id was already gone.
        EXPECT_LE(r, 0);
        done = true;
    });
    std::this_thread::yield();
    // A close that meets the reader's own brief hold on the id (taken as its receive starts)
    // fails with 9 and changes nothing: it is tried again until it goes through.
    int closed = -1;
    // The number of tries is limited, so a close that never gets through fails the check below
    // instead of looping for ever.
    for (int i = 0; i < 100000 && (closed = tsocket_close(p.server)) != 0; ++i) {
        EXPECT_EQ(tsocket_getlasterror(), 9);
        std::this_thread::yield();
    }
    EXPECT_EQ(closed, 0);
    reader.join();
    EXPECT_TRUE(done.load());
}

// A close that meets another call holding the id fails with 9 and leaves the id registered.
TEST_F(Layer, AcceptHoldsItsFutureIdWhileItBlocks)
{
    // The listener gets id 0. The numbers expected later, 1 for the accepted connection and 2 for
    // the client, follow from this and from the lowest free id going first.
    int l = tsocket_socket(AF_INET, SOCK_STREAM, 0, nullptr);
    sockaddr_in a = Loopback();
    ASSERT_EQ(tsocket_bind(l, reinterpret_cast<sockaddr *>(&a), sizeof(a)), 0);
    ASSERT_EQ(tsocket_listen(l, 4), 0);
    socklen_t len = sizeof(a);
    tsocket_getsockname(l, reinterpret_cast<sockaddr *>(&a), &len);
    std::atomic<int> accepted{-2};
    std::thread t([&] { accepted = tsocket_accept(l, nullptr, nullptr); });
    // The accepting thread reserves id 1 before it blocks: the next socket gets 2.
    ASSERT_TRUE(vyra::test::WaitFor([] {
        static int used;
        used = 0;
        // The callback is a plain function pointer, so the lambda cannot capture, and the counter
        // has to be static. It is set to 0 for each round, as WaitFor calls this repeatedly. Two
        // ids in use mean the listener and the reserved one.
        tsocket_handlemap_output_all_handle(TsocketCurrentMapForTest(), [](int, void *) { ++used; });
        return used == 2;
    }));
    int next = tsocket_socket(AF_INET, SOCK_STREAM, 0, nullptr);
    ASSERT_EQ(next, 2);
    // This connection is what lets the blocked accept return, so it must come before the join.
    ASSERT_EQ(tsocket_connect(next, reinterpret_cast<sockaddr *>(&a), sizeof(a)), 0);
    t.join();
    EXPECT_EQ(accepted.load(), 1);
}

// The registry has four places with the OS transport in the first, so three more fit and the
// fourth is refused. transport[4] stays null and ends the list.
TEST_F(Layer, RegistryPlaces)
{
    static const TransportSocketOps ops[4] = {
        {"t1", "", 11, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"t2", "", 12, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"t3", "", 13, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"t4", "", 14, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    EXPECT_EQ(transport[0], &transport_os_socket);
    EXPECT_EQ(transport_fd_set[0], &transport_fd_set_os);
    EXPECT_EQ(tsocket_ctrl[0], &ctrl_os);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(transport_register_socket(&ops[i], nullptr, nullptr), 0);
        EXPECT_EQ(transport[i + 1], &ops[i]);
    }
    EXPECT_EQ(transport_register_socket(&ops[3], nullptr, nullptr), -1);
    EXPECT_TRUE(Log().Contains("support socket type is much"));
    EXPECT_EQ(transport[4], nullptr);
    EXPECT_EQ(transport_get_socket_ops(12), &ops[1]);
    EXPECT_EQ(transport_get_socket_ops(99), nullptr);
    EXPECT_EQ(transport_unregister_socket("t2"), 0);
    EXPECT_EQ(transport_unregister_socket("t2"), -1);
    EXPECT_TRUE(Log().Contains("not find socket t2"));
    // Removing t2 leaves a gap at index 2 and does not move t3. The next registration takes that
    // gap, so t4 fits now although it was refused before.
    EXPECT_EQ(transport_register_socket(&ops[3], nullptr, nullptr), 0);
    EXPECT_EQ(transport[2], &ops[3]);
    // The registry is global; entries left behind would take places from later tests.
    for (const char *n : {"t1", "t3", "t4"}) {
        EXPECT_EQ(transport_unregister_socket(n), 0);
    }
}

// Global because the registered function is a plain pointer, and a lambda that captured a local
// could not be passed as one.
int g_lastEvent = -1;
// Needs a process in which no event function is registered yet, as the first call expects -1. Of
// the two registered, the second answers: the first would give 103 for event 3, and 7 stands for a
// pointer that arrived non-null.
TEST(TsocketEvents, NewestFunctionAnswers)
{
    EXPECT_EQ(tsocket_ctrl_event_notify(1, nullptr, nullptr), -1);
    ASSERT_EQ(tsocket_register_event_func([](uint32_t e, void *, void *) { return static_cast<int>(e) + 100; }), 0);
    ASSERT_EQ(tsocket_register_event_func([](uint32_t e, void *a, void *) {
                  g_lastEvent = static_cast<int>(e);
                  return a != nullptr ? 7 : 8;
              }),
              0);
    int x = 0;
    EXPECT_EQ(tsocket_ctrl_event_notify(3, &x, nullptr), 7);
    EXPECT_EQ(g_lastEvent, 3);
}

// Calls the OS transport's functions directly, without the layer, and therefore sets the log sink
// and level itself.
TEST(TsocketOsTransport, DescriptorSetOperations)
{
    tsocket_log_register_func(tsock_test::Sink);
    tsocket_log_set_level(0);
    Log().Clear();
    void *set = os_fd_create();
    ASSERT_NE(set, nullptr);
    os_fd_zero(set);
    for (int i = 0; i < 70; ++i) {
        os_fd_set(i, set);
    }
    os_fd_set(3, set);
    auto *k = static_cast<KsopFdSet *>(set);
    EXPECT_EQ(k->fd_count, 64u); // full at 64, 3 kept once
    EXPECT_EQ(os_fd_isset(63, set), 1);
    EXPECT_EQ(os_fd_isset(64, set), 0);
    os_fd_clr(0, set);
    EXPECT_EQ(k->fd_count, 63u);
    // Removing 0 moves the other entries down one place, so 1 is now first.
    EXPECT_EQ(k->fd_array[0], 1);
    os_fd_destory(set);
    os_fd_zero(nullptr);
    os_fd_set(1, nullptr);
    EXPECT_EQ(os_fd_isset(1, nullptr), 0);
    // One line for each of the three calls on a null set: zero, set and isset.
    EXPECT_EQ(Log().Count("fd_set ptr is NULL!"), 3u);
    int real = 0;
    EXPECT_EQ(os_getrealsocket(42, &real), 0);
    EXPECT_EQ(real, 42);
    EXPECT_EQ(os_getsocketinvalid(), -1);
    EXPECT_EQ(os_fcntl(1, 2, 3), 0);
    EXPECT_STREQ(transport_os_socket.name, "os_socket");
    EXPECT_STREQ(transport_os_socket.description, "os socket");
    EXPECT_EQ(transport_os_socket.shutdown, nullptr);
    EXPECT_STREQ(ctrl_os.description, "os_ctrl");
}

// A close whose release of the id fails (the id is in use by another call) leaves both the id
// and its descriptor as they were: the id never stays registered with a descriptor number the
// system may hand out again.
TEST_F(Layer, AnIdThatCannotBeReleasedKeepsItsDescriptor)
{
    int id = tsocket_socket(AF_INET, SOCK_DGRAM, 0, nullptr);
    ASSERT_GE(id, 0);
    int real = -1;
    ASSERT_EQ(tsocket_getrealsocket(id, &real), 0);
    // Opening the entry marks the id as in use, just as a running call on another thread would, so
    // the close below must fail without needing a second thread.
    ASSERT_NE(tsocket_handlemap_open_data(TsocketCurrentMapForTest(), id), nullptr); // held by "another call"
    EXPECT_EQ(tsocket_close(id), -1);
    EXPECT_NE(fcntl(real, F_GETFD), -1) << "the descriptor was closed under a registered id";
    int still = -1;
    EXPECT_EQ(tsocket_getrealsocket(id, &still), 0);
    EXPECT_EQ(still, real);
    (void)tsocket_handlemap_close_data(TsocketCurrentMapForTest(), id);
    // With the hold given back, the same close goes through, and this time the descriptor is
    // closed along with the id.
    EXPECT_EQ(tsocket_close(id), 0);
    EXPECT_EQ(fcntl(real, F_GETFD), -1);
}

} // namespace
