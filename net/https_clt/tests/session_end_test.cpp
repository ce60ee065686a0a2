// How a session ends when its connection ends while a stop or a disconnect is under way: a
// peer that resets the connection, a connect that fails, and a stop from another thread while
// the TCP thread is still telling the session that its connection closed. Every stop that
// returns 0 must be followed by event 15, and a session must hear that its connection ended.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http_test_util.h"

using httptest::Client;
using httptest::Url;
using vyra::test::WaitFor;

namespace {

// A loopback listener whose one connection the test accepts and ends itself: with a FIN, or
// with a reset, which the socket wrappers' select reports as readable and as an exception in
// the same round.
class EndingPeer {
public:
    EndingPeer()
    {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        EXPECT_EQ(bind(listen_, reinterpret_cast<sockaddr *>(&a), length), 0);
        EXPECT_EQ(listen(listen_, 4), 0);
        EXPECT_EQ(getsockname(listen_, reinterpret_cast<sockaddr *>(&a), &length), 0);
        port_ = ntohs(a.sin_port);
    }
    ~EndingPeer()
    {
        if (conn_ >= 0) {
            close(conn_);
        }
        close(listen_);
    }
    EndingPeer(const EndingPeer &) = delete;
    EndingPeer &operator=(const EndingPeer &) = delete;

    uint16_t port() const { return port_; }

    // Takes the client's connection (already in the backlog once the client saw event 0).
    bool Accept()
    {
        pollfd p{listen_, POLLIN, 0};
        if (poll(&p, 1, 15000) != 1) {
            return false;
        }
        conn_ = accept(listen_, nullptr, nullptr);
        return conn_ >= 0;
    }

    void End(bool reset)
    {
        if (reset) {
            const linger abort{1, 0};
            (void)setsockopt(conn_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        close(conn_);
        conn_ = -1;
    }

private:
    int listen_ = -1;
    int conn_ = -1;
    uint16_t port_ = 0;
};

size_t Count(const std::vector<uint32_t> &events, uint32_t ev)
{
    return static_cast<size_t>(std::count(events.begin(), events.end(), ev));
}

// ---- A peer that resets the connection ----------------------------------------------------------

enum class Request { kNothing, kStop, kDisconnect };

struct ResetCase {
    const char *name;
    Request request; // made on event 7, inside the round that also sees the reset as an exception
    uint32_t endEvent;
};

void PrintTo(const ResetCase &c, std::ostream *os) { *os << c.name; }

class PeerReset : public ::testing::TestWithParam<ResetCase> {};

TEST_P(PeerReset, TheSessionHearsHowItsConnectionEnded)
{
    const ResetCase &tc = GetParam();
    EndingPeer peer;
    std::atomic<uint32_t> result{0xFFFFFFFFu};
    Client c;
    // On the TCP thread, while it handles the readable half of the reset: the request's close
    // reaches the thread only after the exception half has been dealt with in the same round.
    c.hook = [&](Client &client, uint32_t ev) {
        if (ev != VQSP_HTTP_EVT_RECV_HINT || result.load() != 0xFFFFFFFFu) {
            return;
        }
        if (tc.request == Request::kStop) {
            result = VQSP_HTTP_ClientStop(client.handle);
        } else if (tc.request == Request::kDisconnect) {
            result = VQSP_HTTP_ClientDisconnect(client.handle);
        }
    };
    ASSERT_TRUE(c.Connect(Url(peer.port())));
    const uint32_t handle = c.handle;
    ASSERT_TRUE(peer.Accept());
    peer.End(true);

    ASSERT_TRUE(c.WaitEvent(tc.endEvent)) << tc.name;
    if (tc.request != Request::kNothing) {
        EXPECT_EQ(result.load(), 0u);
    }
    if (tc.request == Request::kStop) {
        EXPECT_TRUE(WaitFor([&] { return HTTPINST_CheckHandle(handle) == 0; }));
        c.Forget();
    }
    const std::vector<uint32_t> events = c.Events();
    // One ending, and only the one the request asked for.
    EXPECT_EQ(Count(events, VQSP_HTTP_EVT_CLOSED) + Count(events, VQSP_HTTP_EVT_DISCONNECTED) +
                  Count(events, VQSP_HTTP_EVT_STOPPED),
              1u)
        << ::testing::PrintToString(events);
    EXPECT_EQ(Count(events, tc.endEvent), 1u);
}

const ResetCase kResetCases[] = {
    {"Unrequested", Request::kNothing, VQSP_HTTP_EVT_CLOSED},
    {"Stopped", Request::kStop, VQSP_HTTP_EVT_STOPPED},
    {"Disconnected", Request::kDisconnect, VQSP_HTTP_EVT_DISCONNECTED},
};

INSTANTIATE_TEST_SUITE_P(SessionEnd, PeerReset, ::testing::ValuesIn(kResetCases),
                         [](const ::testing::TestParamInfo<ResetCase> &info) { return std::string(info.param.name); });

// ---- A stop that meets a failed connect -------------------------------------------------------------

std::atomic<uint32_t> g_stopOnConnectFail{0};
std::atomic<uint32_t> g_stopResult{0xFFFFFFFFu};

// The stop arrives just as the TCP thread has found the connect failed, before the session
// hears of it (as a stop from another thread may).
void StopOnConnectFail(uint32_t, uint32_t tcpEvent)
{
    if (tcpEvent == HTTP_E_TCP_EVT_Connect_Fail) {
        const uint32_t handle = g_stopOnConnectFail.exchange(0);
        if (handle != 0) {
            g_stopResult = VQSP_HTTP_ClientStop(handle);
        }
    }
}

TEST(SessionEnd, StopDuringAFailingConnectEndsWithEvent15)
{
    // A bound port that nobody listens on refuses the connect.
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr *>(&a), length), 0);
    ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr *>(&a), &length), 0);

    Client c;
    const uint32_t handle = c.handle;
    g_stopResult = 0xFFFFFFFFu;
    g_stopOnConnectFail = handle;
    HttpTcpSetEventSeamForTest(StopOnConnectFail);
    ASSERT_EQ(VQSP_HTTP_ClientSetRequestLine(handle, "GET", Url(ntohs(a.sin_port)).c_str(), "HTTP/1.1"), 0u);
    ASSERT_EQ(VQSP_HTTP_ClientConnectTo(handle), 0u);
    const bool stopped = c.WaitEvent(VQSP_HTTP_EVT_STOPPED);
    HttpTcpSetEventSeamForTest(nullptr);
    close(holder);

    ASSERT_EQ(g_stopOnConnectFail.load(), 0u) << "the connect did not fail";
    EXPECT_EQ(g_stopResult.load(), 0u);
    EXPECT_TRUE(stopped) << ::testing::PrintToString(c.Events());
    if (stopped) {
        c.Forget();
        EXPECT_TRUE(WaitFor([&] { return HTTPINST_CheckHandle(handle) == 0; }));
        // A stopped session's last word is event 15, not a failed connect.
        EXPECT_EQ(c.Events(), std::vector<uint32_t>{VQSP_HTTP_EVT_STOPPED});
    }
}

// ---- A stop from another thread while the closing event is being delivered -------------------

TEST(SessionEnd, StopWhileTheClosedEventIsDeliveredWaitsForIt)
{
    EndingPeer peer;
    std::atomic<uint32_t> result{0xFFFFFFFFu};
    std::atomic<uint32_t> again{0xFFFFFFFFu};
    Client c;
    // The caller's own thread stops the session while the TCP thread is still inside the
    // callback of event 12; the callback does not return before the stop has. A second stop,
    // made in the callback itself, finds the first under way and leaves the end to it.
    c.hook = [&](Client &client, uint32_t ev) {
        if (ev != VQSP_HTTP_EVT_CLOSED) {
            return;
        }
        const uint32_t handle = client.handle;
        std::thread stopper([&result, handle] { result = VQSP_HTTP_ClientStop(handle); });
        stopper.join();
        again = VQSP_HTTP_ClientStop(handle);
    };
    ASSERT_TRUE(c.Connect(Url(peer.port())));
    const uint32_t handle = c.handle;
    ASSERT_TRUE(peer.Accept());
    peer.End(false);

    ASSERT_TRUE(c.WaitEvent(VQSP_HTTP_EVT_CLOSED));
    ASSERT_TRUE(WaitFor([&] { return result.load() != 0xFFFFFFFFu; }));
    // The session could not be destroyed under the callback: the stop is finished by the TCP
    // thread once the callback has returned.
    EXPECT_EQ(result.load(), 0u);
    EXPECT_EQ(again.load(), 0u);
    EXPECT_TRUE(c.WaitEvent(VQSP_HTTP_EVT_STOPPED));
    c.Forget();
    EXPECT_TRUE(WaitFor([&] { return HTTPINST_CheckHandle(handle) == 0; }));
    const std::vector<uint32_t> events = c.Events();
    EXPECT_EQ(Count(events, VQSP_HTTP_EVT_STOPPED), 1u);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.back(), VQSP_HTTP_EVT_STOPPED);
    EXPECT_EQ(events[events.size() - 2], VQSP_HTTP_EVT_CLOSED);
}

// ---- A stop while the automatic reconnection is connecting -------------------------------------

// A resolver that answers loopback at once, except on the reconnection's own thread, where it
// waits until the test lets it go: the stop comes while the reconnection is inside its connect.
struct HeldResolver {
    std::mutex mu;
    std::condition_variable cv;
    bool entered = false;
    bool released = false;
};
HeldResolver g_held;

uint32_t HoldOnReconnect(const char *, HttpIpAddr *out)
{
    char name[32] = {};
    (void)pthread_getname_np(pthread_self(), name, sizeof name);
    if (std::string(name) == "clientReconnect") {
        std::unique_lock<std::mutex> lock(g_held.mu);
        g_held.entered = true;
        g_held.cv.notify_all();
        g_held.cv.wait(lock, [] { return g_held.released; });
    }
    std::memset(out, 0, sizeof *out);
    out->family = HTTP_ADDR_IPV4;
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    std::memcpy(out->addr, &loopback, 4);
    return 0;
}

TEST(SessionEnd, StopDuringTheReconnectionIsCarriedOutByIt)
{
    g_held.entered = false;
    g_held.released = false;
    // The first answer redirects and closes: the redirected request waits for a new connection.
    httptest::ScriptServer server([](size_t conn, const std::string &) {
        if (conn == 0) {
            return httptest::ScriptServer::Reply{
                "HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", true};
        }
        return httptest::ScriptServer::Reply{httptest::Ok("second"), false};
    });
    Client c;
    const uint32_t handle = c.handle;
    ASSERT_EQ(VQSP_HTTP_ClientSetDnsFunc(handle, HoldOnReconnect), 0u);
    ASSERT_TRUE(c.Connect(Url(server.port(), "/", "origin.test")));
    ASSERT_EQ(VQSP_HTTP_ClientSendHead(handle), 0u);
    {
        std::unique_lock<std::mutex> lock(g_held.mu);
        ASSERT_TRUE(g_held.cv.wait_for(lock, std::chrono::seconds(15), [] { return g_held.entered; }));
    }
    // The reconnection holds the session: the stop cannot end it under the running connect.
    const uint32_t stopped = VQSP_HTTP_ClientStop(handle);
    {
        std::lock_guard<std::mutex> lock(g_held.mu);
        g_held.released = true;
        g_held.cv.notify_all();
    }
    EXPECT_EQ(stopped, 0u);
    EXPECT_TRUE(c.WaitEvent(VQSP_HTTP_EVT_STOPPED));
    c.Forget();
    EXPECT_TRUE(WaitFor([&] { return HTTPINST_CheckHandle(handle) == 0; }));
    const std::vector<uint32_t> events = c.Events();
    EXPECT_EQ(Count(events, VQSP_HTTP_EVT_STOPPED), 1u) << ::testing::PrintToString(events);
    EXPECT_EQ(events.back(), VQSP_HTTP_EVT_STOPPED);
}

// ---- A disconnect that meets a failed connect ---------------------------------------------------

std::atomic<uint32_t> g_disconnectOnConnectFail{0};

void DisconnectOnConnectFail(uint32_t, uint32_t tcpEvent)
{
    if (tcpEvent == HTTP_E_TCP_EVT_Connect_Fail) {
        const uint32_t handle = g_disconnectOnConnectFail.exchange(0);
        if (handle != 0) {
            (void)VQSP_HTTP_ClientDisconnect(handle);
        }
    }
}

TEST(SessionEnd, ADisconnectAnsweredByAFailedConnectIsNotCarriedOver)
{
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr *>(&a), length), 0);
    ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr *>(&a), &length), 0);

    Client c;
    g_disconnectOnConnectFail = c.handle;
    HttpTcpSetEventSeamForTest(DisconnectOnConnectFail);
    ASSERT_EQ(VQSP_HTTP_ClientSetRequestLine(c.handle, "GET", Url(ntohs(a.sin_port)).c_str(), "HTTP/1.1"), 0u);
    ASSERT_EQ(VQSP_HTTP_ClientConnectTo(c.handle), 0u);
    const bool failed = c.WaitEvent(VQSP_HTTP_EVT_CONNECT_FAIL);
    HttpTcpSetEventSeamForTest(nullptr);
    close(holder);
    ASSERT_TRUE(failed);
    ASSERT_EQ(g_disconnectOnConnectFail.load(), 0u);

    // The next connection ends at the peer: that is event 12, not the old disconnect's 14.
    EndingPeer peer;
    ASSERT_TRUE(c.Connect(Url(peer.port())));
    ASSERT_TRUE(peer.Accept());
    peer.End(false);
    ASSERT_TRUE(WaitFor([&] { return c.Count(VQSP_HTTP_EVT_CLOSED) + c.Count(VQSP_HTTP_EVT_DISCONNECTED) != 0; }));
    EXPECT_EQ(c.Count(VQSP_HTTP_EVT_CLOSED), 1u) << ::testing::PrintToString(c.Events());
    EXPECT_EQ(c.Count(VQSP_HTTP_EVT_DISCONNECTED), 0u);
}

} // namespace
