// A session has one connection at a time, and no connection slot outlives the session record it
// refers to: connecting twice, stopping in each state of a connection, connecting again while
// a stop is under way. Each case runs many rounds, so that the TCP thread meets a replaced or
// ended session in every moment of its loop; every stop that returns 0 must end with event 15
// and leave a handle that no longer answers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http_test_util.h"

namespace session_slot_test {

using httptest::Client;
using httptest::Url;
using vyra::test::WaitFor;

// A loopback peer that takes every connection. Holding, it keeps them open and silent until the
// test lets them go; closing, it answers each request with an authentication challenge and
// closes the connection, so that a session with credentials connects again to answer it.
class Peer {
public:
    explicit Peer(bool closeOnData) : closeOnData_(closeOnData)
    {
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        EXPECT_EQ(bind(listen_, reinterpret_cast<sockaddr *>(&a), length), 0);
        EXPECT_EQ(listen(listen_, 128), 0);
        EXPECT_EQ(getsockname(listen_, reinterpret_cast<sockaddr *>(&a), &length), 0);
        port_ = ntohs(a.sin_port);
        EXPECT_EQ(pipe2(wake_, O_CLOEXEC), 0);
        thread_ = std::thread([this] { Run(); });
    }
    ~Peer()
    {
        (void)write(wake_[1], "x", 1);
        thread_.join();
        Release();
        close(listen_);
        close(wake_[0]);
        close(wake_[1]);
    }
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    uint16_t port() const { return port_; }
    size_t Accepted()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return accepted_;
    }
    // Closes the connections held so far (holding peer only: the closing one closes its own).
    void Release()
    {
        std::lock_guard<std::mutex> lock(mu_);
        for (int fd : held_) {
            close(fd);
        }
        held_.clear();
    }

private:
    void Run()
    {
        for (;;) {
            std::vector<pollfd> p{{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (closeOnData_) {
                std::lock_guard<std::mutex> lock(mu_);
                for (int fd : held_) {
                    p.push_back(pollfd{fd, POLLIN, 0});
                }
            }
            if (poll(p.data(), p.size(), -1) < 0) {
                continue;
            }
            if (p[1].revents != 0) {
                return;
            }
            std::lock_guard<std::mutex> lock(mu_);
            if ((p[0].revents & POLLIN) != 0) {
                const int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    held_.push_back(fd);
                    ++accepted_;
                }
            }
            for (size_t i = 2; i < p.size(); ++i) {
                if (p[i].revents != 0) {
                    // Read first: a close with unread bytes would reset the connection instead.
                    char request[4096];
                    (void)read(p[i].fd, request, sizeof request);
                    static const char kChallenge[] = "HTTP/1.1 401 No\r\nWWW-Authenticate: Basic realm=\"r\"\r\n"
                                                     "Connection: close\r\nContent-Length: 0\r\n\r\n";
                    (void)send(p[i].fd, kChallenge, sizeof kChallenge - 1, MSG_NOSIGNAL);
                    close(p[i].fd);
                    held_.erase(std::find(held_.begin(), held_.end(), p[i].fd));
                }
            }
        }
    }

    const bool closeOnData_;
    int listen_ = -1;
    int wake_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::thread thread_;
    std::mutex mu_;
    std::vector<int> held_;
    size_t accepted_ = 0;
};

// A listener whose accept queue is full and that never accepts: a connect to it stays under way
// (the peer drops its opening segments) until it is stopped.
class FullListener {
public:
    FullListener()
    {
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        EXPECT_EQ(bind(listen_, reinterpret_cast<sockaddr *>(&a), length), 0);
        EXPECT_EQ(listen(listen_, 0), 0);
        EXPECT_EQ(getsockname(listen_, reinterpret_cast<sockaddr *>(&a), &length), 0);
        port_ = ntohs(a.sin_port);
        for (int &fd : fillers_) {
            fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            (void)connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        }
    }
    ~FullListener()
    {
        for (int fd : fillers_) {
            close(fd);
        }
        close(listen_);
    }
    FullListener(const FullListener &) = delete;
    FullListener &operator=(const FullListener &) = delete;

    uint16_t port() const { return port_; }

private:
    int listen_ = -1;
    int fillers_[3] = {-1, -1, -1};
    uint16_t port_ = 0;
};

// Stops the session and checks that it ended: event 15 when the stop left the end for later,
// and a handle that no longer answers either way.
void StopAndCheckGone(Client &c)
{
    c.Stop();
    EXPECT_TRUE(WaitFor([&] { return HTTPINST_CheckHandle(c.handle) == 0; })) << "the session did not end";
    EXPECT_LE(c.Count(VQSP_HTTP_EVT_STOPPED), 1u);
    uint32_t sent = 0;
    uint32_t completed = 0;
    EXPECT_EQ(VQSP_HTTP_ClientGetPacketInfo(c.handle, &sent, &completed), VQSP_E_ERR_HTTP_BAD_PARAMETER);
}

struct Round {
    Peer &holding;
    Peer &closing;
    FullListener &full;
    uint32_t index;
};

struct SlotCase {
    const char *name;
    uint32_t rounds;
    std::function<void(const Round &)> run;
};

void PrintTo(const SlotCase &c, std::ostream *os) { *os << c.name; }

const SlotCase kSlotCases[] = {
    {"ConnectTwiceThenStop", 1000,
     [](const Round &r) {
         Client c;
         ASSERT_TRUE(c.Connect(Url(r.holding.port())));
         // The second connect replaces the first connection; its old slot must not keep the
         // session that the stop then ends.
         ASSERT_EQ(VQSP_HTTP_ClientConnectTo(c.handle), 0u);
         ASSERT_TRUE(c.WaitEvent(VQSP_HTTP_EVT_CONNECTED, 2));
         StopAndCheckGone(c);
         EXPECT_EQ(c.Count(VQSP_HTTP_EVT_CLOSED), 0u) << "the replaced connection spoke for the session";
     }},
    {"ConnectTwiceAtOnceThenStop", 1000,
     [](const Round &r) {
         Client c;
         ASSERT_EQ(VQSP_HTTP_ClientSetRequestLine(c.handle, "GET", Url(r.holding.port()).c_str(), "HTTP/1.1"), 0u);
         ASSERT_EQ(VQSP_HTTP_ClientConnectTo(c.handle), 0u);
         ASSERT_EQ(VQSP_HTTP_ClientConnectTo(c.handle), 0u);
         StopAndCheckGone(c);
     }},
    {"ConnectStopConnect", 1000,
     [](const Round &r) {
         Client c;
         ASSERT_TRUE(c.Connect(Url(r.holding.port())));
         const uint32_t stopped = VQSP_HTTP_ClientStop(c.handle);
         // A connect while the stop is under way (or after it) is refused: a new connection
         // would keep the stop from ever ending the session.
         EXPECT_NE(VQSP_HTTP_ClientConnectTo(c.handle), 0u);
         if (stopped == 0) {
             EXPECT_TRUE(c.WaitEvent(VQSP_HTTP_EVT_STOPPED)) << "no event 15";
         }
         c.Forget();
         EXPECT_TRUE(WaitFor([&] { return HTTPINST_CheckHandle(c.handle) == 0; }));
         EXPECT_EQ(c.Count(VQSP_HTTP_EVT_STOPPED), stopped == 0 ? 1u : 0u);
     }},
    {"StopWhileConnected", 1000,
     [](const Round &r) {
         Client c;
         ASSERT_TRUE(c.Connect(Url(r.holding.port())));
         StopAndCheckGone(c);
     }},
    {"StopRightAfterConnectTo", 1000,
     [](const Round &r) {
         Client c;
         ASSERT_EQ(VQSP_HTTP_ClientSetRequestLine(c.handle, "GET", Url(r.holding.port()).c_str(), "HTTP/1.1"), 0u);
         ASSERT_EQ(VQSP_HTTP_ClientConnectTo(c.handle), 0u);
         StopAndCheckGone(c);
     }},
    {"StopWithARequestOutstanding", 1000,
     [](const Round &r) {
         Client c;
         ASSERT_TRUE(c.Connect(Url(r.holding.port())));
         ASSERT_EQ(VQSP_HTTP_ClientSendHead(c.handle), 0u);
         StopAndCheckGone(c);
     }},
    {"StopFromTheCallbackOnConnected", 1000,
     [](const Round &r) {
         Client c;
         std::atomic<uint32_t> result{0xFFFFFFFFu};
         c.hook = [&](Client &client, uint32_t ev) {
             if (ev == VQSP_HTTP_EVT_CONNECTED) {
                 result = VQSP_HTTP_ClientStop(client.handle);
             }
         };
         ASSERT_TRUE(c.Connect(Url(r.holding.port())));
         ASSERT_TRUE(WaitFor([&] { return result.load() != 0xFFFFFFFFu; }));
         if (result.load() == 0) {
             EXPECT_TRUE(c.WaitEvent(VQSP_HTTP_EVT_STOPPED)) << "no event 15";
         }
         c.Forget();
         EXPECT_TRUE(WaitFor([&] { return HTTPINST_CheckHandle(c.handle) == 0; }));
     }},
    // The peer challenges and closes: the session connects again to send the request with its
    // credentials, and the stop meets it in any of the reconnection's steps.
    {"StopWhileReconnecting", 300,
     [](const Round &r) {
         Client c;
         ASSERT_EQ(VQSP_HTTP_ClientSetPlainAuth(c.handle, 1), 0u);
         ASSERT_EQ(VQSP_HTTP_ClientSetCredential(c.handle, "user", "pass", HTTP_CREDENTIAL_SERVER), 0u);
         ASSERT_TRUE(c.Connect(Url(r.closing.port())));
         const size_t before = r.closing.Accepted();
         ASSERT_EQ(VQSP_HTTP_ClientSendHead(c.handle), 0u);
         if (r.index % 2 == 1) {
             ASSERT_TRUE(WaitFor([&] { return r.closing.Accepted() >= before + 1; }));
         }
         StopAndCheckGone(c);
     }},
    // Each connect waits a while for the connection inside the call: few rounds.
    {"StopWhileTheConnectIsUnderWay", 3,
     [](const Round &r) {
         Client c;
         ASSERT_EQ(VQSP_HTTP_ClientSetRequestLine(c.handle, "GET", Url(r.full.port()).c_str(), "HTTP/1.1"), 0u);
         ASSERT_EQ(VQSP_HTTP_ClientConnectTo(c.handle), 0u);
         EXPECT_EQ(c.Count(VQSP_HTTP_EVT_CONNECTED), 0u);
         if (r.index == 1) {
             ASSERT_EQ(VQSP_HTTP_ClientConnectTo(c.handle), 0u);
         }
         StopAndCheckGone(c);
     }},
};

class SessionSlot : public ::testing::TestWithParam<SlotCase> {};

TEST_P(SessionSlot, EveryStopEndsTheSessionAndNoSlotOutlivesIt)
{
    const SlotCase &tc = GetParam();
    Peer holding(false);
    Peer closing(true);
    FullListener full;
    for (uint32_t i = 0; i < tc.rounds && !HasFailure(); ++i) {
        tc.run(Round{holding, closing, full, i});
        holding.Release();
    }
    // Every slot went back: the client can still open as many connections as it has slots.
    std::vector<std::unique_ptr<Client>> all;
    for (uint32_t i = 0; i < HTTP_TCP_SLOTS && !HasFailure(); ++i) {
        all.push_back(std::make_unique<Client>());
        EXPECT_TRUE(all.back()->Connect(Url(holding.port()))) << "slot " << i;
    }
    for (auto &c : all) {
        StopAndCheckGone(*c);
    }
}

INSTANTIATE_TEST_SUITE_P(States, SessionSlot, ::testing::ValuesIn(kSlotCases),
                         [](const ::testing::TestParamInfo<SlotCase> &info) { return info.param.name; });

} // namespace session_slot_test
