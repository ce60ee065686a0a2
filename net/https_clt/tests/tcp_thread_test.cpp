// The TCP client thread on its own: slots, the control socket, connects, reads and writes,
// time-outs on the thread's clock and clean-up.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "http_internal.h"
#include "vyra_test_wait.h"

namespace {

using vyra::test::WaitFor;

// Events the thread delivers; lives as long as the process (the thread may call it late).
struct Sink {
    std::mutex mu;
    std::vector<std::pair<uint32_t, uint32_t>> events;
    std::atomic<int> total{0};

    void Add(uint32_t slot, uint32_t ev)
    {
        std::lock_guard<std::mutex> lock(mu);
        events.emplace_back(slot, ev);
        ++total;
    }
    size_t Count(uint32_t slot, uint32_t ev)
    {
        std::lock_guard<std::mutex> lock(mu);
        return static_cast<size_t>(std::count(events.begin(), events.end(), std::make_pair(slot, ev)));
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mu);
        events.clear();
    }
};
Sink *const g_sink = new Sink;
std::atomic<uint32_t> g_now{1000};

// The test's own receive step: event 3 reads what is there (the client's session side does
// the same), so that a peer's close becomes event 0.
std::atomic<bool> g_readOnEvent{false};
std::atomic<uint32_t> g_bytesRead{0};

void Handler(uint32_t slot, uint32_t ev)
{
    if (ev == HTTP_TCP_EVT_READABLE && g_readOnEvent.load()) {
        uint8_t data[512];
        HttpRecvBuf b{data, sizeof data, 0};
        uint32_t closed = 0;
        (void)HTTP_TcpCltReceive(slot, &b, &closed, 0);
        g_bytesRead += b.used;
    }
    g_sink->Add(slot, ev);
}

uint32_t FakeNow() { return g_now.load(); }

class TcpThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_sink->Clear();
        g_readOnEvent = false;
        g_bytesRead = 0;
        HttpTcpSetClockForTest(FakeNow);
        ASSERT_EQ(HTTP_TcpCltInitialize(Handler), 0u);
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(listen_, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        ASSERT_EQ(listen(listen_, 64), 0);
        socklen_t length = sizeof a;
        getsockname(listen_, reinterpret_cast<sockaddr *>(&a), &length);
        port_ = ntohs(a.sin_port);
    }
    void TearDown() override
    {
        HTTP_TcpCltCleanup();
        HttpTcpSetClockForTest(nullptr);
        for (int fd : accepted_) {
            close(fd);
        }
        close(listen_);
        for (HttpSession *s : sessions_) {
            std::free(s);
        }
    }

    HttpSession *NewSession(uint32_t timeout = 0)
    {
        auto *s = static_cast<HttpSession *>(std::calloc(1, sizeof(HttpSession)));
        s->magic = HTTP_SESSION_MAGIC;
        s->refs = 1; // the test's own: the slots' references never free it
        s->remote.family = HTTP_ADDR_IPV4;
        s->timeout = timeout;
        s->slot = HTTP_NO_SLOT;
        sessions_.push_back(s);
        return s;
    }

    // Opens a slot and connects it to port; returns the slot.
    uint32_t Connect(HttpSession *s, uint16_t port)
    {
        uint32_t slot = HTTP_NO_SLOT;
        EXPECT_EQ(HTTP_TcpCltOpen(&slot, s), 0u);
        s->slot = slot;
        HttpIpAddr remote{HTTP_ADDR_IPV4, {127, 0, 0, 1}};
        HttpIpAddr local{};
        EXPECT_EQ(HTTP_TcpCltConnect(slot, &remote, port, &local, "", 0, nullptr), 0u);
        EXPECT_EQ(local.family, HTTP_ADDR_IPV4);
        EXPECT_EQ(local.addr[0], 127); // read back from the socket
        return slot;
    }

    int Accept()
    {
        const int fd = accept(listen_, nullptr, nullptr);
        accepted_.push_back(fd);
        return fd;
    }

    int listen_ = -1;
    uint16_t port_ = 0;
    std::vector<int> accepted_;
    std::vector<HttpSession *> sessions_;
};

TEST_F(TcpThread, ThirtyThirdSlotIsRefused)
{
    std::vector<uint32_t> slots;
    for (uint32_t i = 0; i < HTTP_TCP_SLOTS; ++i) {
        uint32_t slot = HTTP_NO_SLOT;
        ASSERT_EQ(HTTP_TcpCltOpen(&slot, NewSession()), 0u);
        slots.push_back(slot);
    }
    std::sort(slots.begin(), slots.end());
    EXPECT_EQ(std::unique(slots.begin(), slots.end()), slots.end());
    uint32_t slot = 0;
    EXPECT_EQ(HTTP_TcpCltOpen(&slot, NewSession()), VQSP_E_ERR_HTTP_TCP_NO_ANSWER);
    EXPECT_EQ(slot, HTTP_NO_SLOT);
    // A closed slot is free again.
    ASSERT_EQ(HTTP_TcpCltClose(slots[5]), 0u);
    ASSERT_TRUE(WaitFor([&] { return g_sink->Count(slots[5], HTTP_TCP_EVT_CLOSED) == 1; }));
    EXPECT_EQ(HTTP_TcpCltOpen(&slot, NewSession()), 0u);
    EXPECT_EQ(slot, slots[5]);
}

TEST_F(TcpThread, ConnectWriteReadAndPeerClose)
{
    g_readOnEvent = true;
    HttpSession *s = NewSession();
    const uint32_t slot = Connect(s, port_);
    ASSERT_TRUE(WaitFor([&] { return g_sink->Count(slot, HTTP_TCP_EVT_UP) == 1; }));
    const int peer = Accept();
    uint8_t data[] = "hello";
    HttpSendBuf send{data, sizeof data, 5, 0};
    uint32_t count = 0;
    ASSERT_EQ(HTTP_TcpCltSend(slot, &send, &count), 0u);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(send.written, 5u);
    ASSERT_TRUE(WaitFor([&] { return g_sink->Count(slot, HTTP_TCP_EVT_WRITABLE) == 1; }));
    char got[8] = {};
    ASSERT_EQ(read(peer, got, sizeof got), 5);
    EXPECT_STREQ(got, "hello");
    ASSERT_EQ(write(peer, "answer", 6), 6);
    ASSERT_TRUE(WaitFor([&] { return g_bytesRead.load() == 6; }));
    shutdown(peer, SHUT_WR);
    ASSERT_TRUE(WaitFor([&] { return g_sink->Count(slot, HTTP_TCP_EVT_CLOSED) == 1; }));
    EXPECT_TRUE(WaitFor([&] { return s->slot.load() == HTTP_NO_SLOT; }));
}

// A reset shows as readable and as an exception in the same round: the slot is freed, and its
// session is told first like for any other close.
TEST_F(TcpThread, AResetConnectionIsReportedClosed)
{
    HttpSession *s = NewSession();
    const uint32_t slot = Connect(s, port_);
    ASSERT_TRUE(WaitFor([&] { return g_sink->Count(slot, HTTP_TCP_EVT_UP) == 1; }));
    const int peer = Accept();
    const linger abort{1, 0};
    ASSERT_EQ(setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
    accepted_.pop_back();
    close(peer);
    ASSERT_TRUE(WaitFor([&] { return g_sink->Count(slot, HTTP_TCP_EVT_CLOSED) == 1; }));
    EXPECT_TRUE(WaitFor([&] { return s->slot.load() == HTTP_NO_SLOT; }));
}

TEST_F(TcpThread, ClosedPortFailsThroughTheSocketError)
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    socklen_t length = sizeof a;
    getsockname(probe, reinterpret_cast<sockaddr *>(&a), &length);
    close(probe); // nobody listens on this port now
    const uint32_t slot = Connect(NewSession(), ntohs(a.sin_port));
    ASSERT_TRUE(WaitFor([&] { return g_sink->Count(slot, HTTP_E_TCP_EVT_Connect_Fail) == 1; }));
    EXPECT_EQ(g_sink->Count(slot, HTTP_TCP_EVT_UP), 0u);
}

// Inactivity on the thread's clock: the session's time-out, else 30 s.
TEST_F(TcpThread, IdleConnectionsTimeOut)
{
    HttpSession *own = NewSession(1);
    HttpSession *dflt = NewSession(0);
    const uint32_t a = Connect(own, port_);
    const uint32_t b = Connect(dflt, port_);
    ASSERT_TRUE(WaitFor([&] { return g_sink->Count(a, HTTP_TCP_EVT_UP) == 1 && g_sink->Count(b, HTTP_TCP_EVT_UP) == 1; }));
    g_now += 2;
    ASSERT_TRUE(WaitFor([&] { return g_sink->Count(a, HTTP_TCP_EVT_CLOSED) == 1; }));
    EXPECT_EQ(g_sink->Count(b, HTTP_TCP_EVT_CLOSED), 0u);
    g_now += 29;
    ASSERT_TRUE(WaitFor([&] { return g_sink->Count(b, HTTP_TCP_EVT_CLOSED) == 1; }));
}

// Only the thread's own control socket may command it: a foreign "end" or "close" is ignored.
TEST_F(TcpThread, ForeignDatagramsAreIgnored)
{
    HttpSession *s = NewSession();
    const uint32_t slot = Connect(s, port_);
    ASSERT_TRUE(WaitFor([&] { return g_sink->Count(slot, HTTP_TCP_EVT_UP) == 1; }));
    const int spoof = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(HttpTcpControlPortForTest());
    struct {
        uint32_t slot, command;
        uint64_t value;
    } close0{slot, 0, 0}, end{0, 6, 0};
    ASSERT_EQ(sendto(spoof, &close0, sizeof close0, 0, reinterpret_cast<sockaddr *>(&to), sizeof to),
              static_cast<ssize_t>(sizeof close0));
    ASSERT_EQ(sendto(spoof, &end, sizeof end, 0, reinterpret_cast<sockaddr *>(&to), sizeof to),
              static_cast<ssize_t>(sizeof end));
    close(spoof);
    // The thread still answers and the connection is still there.
    HttpSession *other = NewSession();
    const uint32_t second = Connect(other, port_);
    ASSERT_TRUE(WaitFor([&] { return g_sink->Count(second, HTTP_TCP_EVT_UP) == 1; }));
    EXPECT_EQ(g_sink->Count(slot, HTTP_TCP_EVT_CLOSED), 0u);
    EXPECT_NE(s->slot.load(), HTTP_NO_SLOT);
}

TEST_F(TcpThread, CleanupClosesEverythingWithoutLaterEvents)
{
    std::vector<uint32_t> slots;
    for (int i = 0; i < 3; ++i) {
        slots.push_back(Connect(NewSession(), port_));
    }
    ASSERT_TRUE(WaitFor([&] {
        return g_sink->Count(slots[0], HTTP_TCP_EVT_UP) + g_sink->Count(slots[1], HTTP_TCP_EVT_UP) +
                   g_sink->Count(slots[2], HTTP_TCP_EVT_UP) ==
               3;
    }));
    std::vector<int> peers;
    for (int i = 0; i < 3; ++i) {
        peers.push_back(Accept());
    }
    HTTP_TcpCltCleanup();
    const int before = g_sink->total.load();
    for (int peer : peers) {
        char c;
        EXPECT_EQ(read(peer, &c, 1), 0); // the client's end is closed
    }
    g_now += 100;
    EXPECT_EQ(g_sink->total.load(), before);
    EXPECT_EQ(HTTP_TcpCltOpen(&slots[0], NewSession()), VQSP_E_ERR_HTTP_TCP_NO_ANSWER);
    // TearDown cleans up again: a second clean-up is harmless.
}

TEST_F(TcpThread, BadSlotHandlesAreRefused)
{
    uint8_t data[4];
    HttpRecvBuf b{data, sizeof data, 0};
    uint32_t closed = 0;
    EXPECT_EQ(HTTP_TcpCltReceive(32, &b, &closed, 0), VQSP_E_ERR_HTTP_BAD_PARAMETER);
    EXPECT_EQ(HTTP_TcpCltClose(0x10000), VQSP_E_ERR_HTTP_BAD_PARAMETER);
    EXPECT_EQ(HTTP_TcpCltGetArg(32), nullptr);
    b.used = b.size;
    EXPECT_EQ(HTTP_TcpCltReceive(0, &b, &closed, 0), VQSP_E_ERR_HTTP_BAD_PARAMETER);
}

// ---- Commands that must neither be lost nor reach the wrong connection --------------------------

// Holds the TCP thread inside the first event of one slot until the test lets it go.
struct Gate {
    std::mutex mu;
    std::condition_variable cv;
    uint32_t slot = HTTP_NO_SLOT;
    uint32_t event = 0;
    bool held = false;
    bool open = false;
    std::function<void()> action; // run on the TCP thread when the gate closes
};
Gate g_gate;

void GateSeam(uint32_t slot, uint32_t ev)
{
    std::unique_lock<std::mutex> lock(g_gate.mu);
    if (slot != g_gate.slot || ev != g_gate.event || g_gate.held) {
        return;
    }
    g_gate.held = true;
    g_gate.cv.notify_all();
    if (g_gate.action) {
        g_gate.action();
    }
    g_gate.cv.wait(lock, [] { return g_gate.open; });
}

void ArmGate(uint32_t slot, uint32_t ev, std::function<void()> action = nullptr)
{
    std::lock_guard<std::mutex> lock(g_gate.mu);
    g_gate.slot = slot;
    g_gate.event = ev;
    g_gate.held = false;
    g_gate.open = action != nullptr; // an action alone does not hold the thread
    g_gate.action = std::move(action);
    HttpTcpSetEventSeamForTest(GateSeam);
}

bool WaitHeld()
{
    std::unique_lock<std::mutex> lock(g_gate.mu);
    return g_gate.cv.wait_for(lock, std::chrono::seconds(15), [] { return g_gate.held; });
}

void OpenGate()
{
    std::lock_guard<std::mutex> lock(g_gate.mu);
    g_gate.open = true;
    g_gate.cv.notify_all();
}

// The kernel drops datagrams once the control socket's queue is full: a command given then must
// still be carried out.
TEST_F(TcpThread, ACommandIsCarriedOutWhenItsWakeUpIsDropped)
{
    HttpSession *busy = NewSession();
    HttpSession *s = NewSession();
    const uint32_t b = Connect(busy, port_);
    const uint32_t a = Connect(s, port_);
    ASSERT_TRUE(WaitFor([&] { return g_sink->Count(a, HTTP_TCP_EVT_UP) == 1 && g_sink->Count(b, HTTP_TCP_EVT_UP) == 1; }));
    const int peerB = Accept();
    ArmGate(b, HTTP_TCP_EVT_READABLE);
    ASSERT_EQ(write(peerB, "x", 1), 1);
    ASSERT_TRUE(WaitHeld());
    // Fill the control socket's receive queue while the thread cannot read it.
    const int flood = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(HttpTcpControlPortForTest());
    const uint8_t junk[16] = {};
    for (int i = 0; i < 20000; ++i) {
        (void)sendto(flood, junk, sizeof junk, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&to), sizeof to);
    }
    close(flood);
    ASSERT_EQ(HTTP_TcpCltClose(a), 0u);
    OpenGate();
    EXPECT_TRUE(WaitFor([&] { return g_sink->Count(a, HTTP_TCP_EVT_CLOSED) == 1; }));
    HttpTcpSetEventSeamForTest(nullptr);
}

// A close given while a slot was one session's must not close the connection of the session
// the slot goes to next.
TEST_F(TcpThread, ACloseForAFreedSlotSparesItsNextOwner)
{
    // Every other slot is taken, so the freed one is the next handed out.
    for (uint32_t i = 0; i + 1 < HTTP_TCP_SLOTS; ++i) {
        uint32_t slot = HTTP_NO_SLOT;
        ASSERT_EQ(HTTP_TcpCltOpen(&slot, NewSession()), 0u);
    }
    HttpSession *first = NewSession();
    const uint32_t a = Connect(first, port_);
    ASSERT_TRUE(WaitFor([&] { return g_sink->Count(a, HTTP_TCP_EVT_UP) == 1; }));
    const int peer = Accept();
    HttpSession *second = NewSession();
    std::atomic<uint32_t> reopened{HTTP_NO_SLOT};
    std::thread opener;
    // While the thread tells of the peer's close, the next session asks for a slot and the
    // first one, not yet told, closes its own: the close waits behind the request.
    ArmGate(a, HTTP_TCP_EVT_CLOSED, [&] {
        opener = std::thread([&] {
            uint32_t slot = HTTP_NO_SLOT;
            EXPECT_EQ(HTTP_TcpCltOpen(&slot, second), 0u);
            reopened = slot;
        });
        ASSERT_TRUE(WaitFor([] { return HttpTcpQueuedCommandsForTest() >= 1; }));
        (void)HTTP_TcpCltClose(a);
    });
    g_readOnEvent = true;
    accepted_.pop_back();
    close(peer);
    ASSERT_TRUE(WaitFor([&] { return reopened.load() != HTTP_NO_SLOT; }));
    opener.join();
    HttpTcpSetEventSeamForTest(nullptr);
    ASSERT_EQ(reopened.load(), a);
    second->slot = a;
    HttpIpAddr remote{HTTP_ADDR_IPV4, {127, 0, 0, 1}};
    HttpIpAddr local{};
    ASSERT_EQ(HTTP_TcpCltConnect(a, &remote, port_, &local, "", 0, nullptr), 0u);
    EXPECT_TRUE(WaitFor([&] { return g_sink->Count(a, HTTP_TCP_EVT_UP) == 2; }));
    EXPECT_EQ(g_sink->Count(a, HTTP_TCP_EVT_CLOSED), 1u);
}

} // namespace
