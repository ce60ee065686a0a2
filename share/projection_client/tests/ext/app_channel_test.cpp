// The application message channel on the running engine against a room device of the test: a
// TLS server on port 5999 of a loopback address of its own, with certificates made here, speaking
// the channel's frames. Registration, session ids, data both ways, frames joined and split, a
// frame too long for the channel, the projection's disconnect, and devices the channel refuses.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corvalink_projection_client.h"
#include "projection_client_internal.h"
#include "projection_env.h"
#include "session_links.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_tls.h"

// Exercises the message channel from both ends: the test registers applications and sends through
// the VyraChannel calls, while a Device thread accepts TLS, records whole frames and writes the
// bytes queued for it. The channel answers later, so OnMsg copies each message into g_msgs under
// g_mu, and tests wait for counts there or among the device's frames. The fixture sets the CA
// folder and the address first; a test that wants a link then reports the projection as connected
// and registers an application. ChannelBarrier closes a round, so that late messages do not leak
// into the next.
struct CorvalinkAppMsg {
    uint32_t type;
    uint32_t length;
    uint32_t sessionId;
    uint8_t data[];
};

namespace channeltest {
namespace {

using projtest::EngineTest;

// An owned copy of one callback message. Its numbers are in host order, unlike those in the
// device's frames, which are in network order.
struct Msg {
    uint32_t type;
    uint32_t session;
    std::string data;
};

// Guards g_msgs, which the channel's callback fills while the test's thread reads it.
std::mutex g_mu;
std::vector<Msg> g_msgs;

// Copies exactly length bytes, so zero bytes inside the data survive and no pointer into m is kept
// after the return.
uint32_t OnMsg(uint32_t, CorvalinkAppMsg *m)
{
    std::lock_guard<std::mutex> hold(g_mu);
    g_msgs.push_back({m->type, m->sessionId, std::string(reinterpret_cast<char *>(m->data), m->length)});
    return 0u;
}

// Returns a copy, so a test can index it without the lock while further messages arrive.
std::vector<Msg> Msgs()
{
    std::lock_guard<std::mutex> hold(g_mu);
    return g_msgs;
}

// Waits for at least n messages; a test that allows no more than n has to check the size itself.
bool WaitMsgs(size_t n)
{
    return projtest::WaitFor([n] { return Msgs().size() >= n; }, 20000);
}

// An error message has type 1 and a four-byte code in host order. Anything else gives 0xFFFFFFFF,
// so a wrong message cannot pass for code 0. The tests expect 0 for a registration while
// disconnected, 2 when no link can be set up and 3 when an open link ends.
uint32_t Error(const Msg &m)
{
    uint32_t e = 0xFFFFFFFFu;
    if (m.type == 1u && m.data.size() == 4u) {
        std::memcpy(&e, m.data.data(), 4);
    }
    return e;
}

// Builds the 12-byte header of type, length and session in network order, followed by the data.
// The declared length is separate so that a test can announce more than it sends, such as 5000
// with only "abc" behind it.
std::string Frame(uint32_t type, uint32_t session, const std::string &data, uint32_t declared)
{
    const uint32_t head[3] = {htonl(type), htonl(declared), htonl(session)};
    return std::string(reinterpret_cast<const char *>(head), sizeof(head)) + data;
}

std::string Frame(uint32_t type, uint32_t session, const std::string &data)
{
    return Frame(type, session, data, static_cast<uint32_t>(data.size()));
}

// The device: one connection at a time; frames received are recorded, bytes queued are written.
class Device {
public:
    Device(const std::string &addr, X509 *cert, EVP_PKEY *key, int maxVersion = TLS1_2_VERSION)
    {
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx_, cert);
        SSL_CTX_use_PrivateKey(ctx_, key);
        // The lower bound follows the upper one, so the device speaks exactly one version: 1.2 by
        // default, or 1.3 alone, which leaves no common version with a client limited to 1.2.
        SSL_CTX_set_min_proto_version(ctx_, maxVersion == TLS1_3_VERSION ? TLS1_3_VERSION : TLS1_2_VERSION);
        SSL_CTX_set_max_proto_version(ctx_, maxVersion);
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        // Several devices in turn bind the same address and port; without this, connections of the
        // previous one still in TIME_WAIT could make bind fail.
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(5999);
        inet_pton(AF_INET, addr.c_str(), &a.sin_addr);
        // Set before the thread starts and not changed afterwards, so ok() needs no lock. The
        // thread runs even if bind failed, which lets the destructor join it in either case.
        ok_ = bind(listen_, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0 && listen(listen_, 4) == 0;
        thread_ = std::thread([this] { Run(); });
    }
    ~Device()
    {
        // The thread uses both the listener and the TLS context, so it must be stopped and joined
        // before they are released.
        stop_.store(true);
        thread_.join();
        ::close(listen_);
        SSL_CTX_free(ctx_);
    }
    bool ok() const { return ok_; }
    // Only queues the bytes; the thread writes them on its next pass, or in the next session if
    // none is open. Each string goes out in one SSL_write, so strings queued separately travel in
    // separate TLS records.
    void Write(const std::string &bytes)
    {
        std::lock_guard<std::mutex> hold(mu_);
        out_.push_back(bytes);
    }
    std::vector<std::string> Frames()
    {
        std::lock_guard<std::mutex> hold(mu_);
        return frames_;
    }
    int Sessions() const { return sessions_.load(); }
    // Counts only sessions whose handshake had succeeded; a client that gave up during the
    // handshake changes neither counter.
    int Closed() const { return closed_.load(); }

private:
    void Run()
    {
        // The device writes to links the client may just have closed: such a write fails on this
        // thread instead of raising SIGPIPE.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        while (!stop_.load()) {
            pollfd p{listen_, POLLIN, 0};
            // The short wait lets the loop notice stop_. Serve runs on this same thread, so a
            // second client stays in the listen backlog until the first session is over.
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd >= 0) {
                Serve(fd);
            }
        }
    }
    void Serve(int fd)
    {
        SSL *ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, fd);
        // A silent client would otherwise hold SSL_accept or SSL_read, and with them the
        // destructor's join, without end.
        timeval limit{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        if (SSL_accept(ssl) == 1) {
            ++sessions_;
            std::string in;
            bool open = true;
            while (open && !stop_.load()) {
                {
                    std::lock_guard<std::mutex> hold(mu_);
                    while (!out_.empty()) {
                        SSL_write(ssl, out_.front().data(), static_cast<int>(out_.front().size()));
                        out_.pop_front();
                    }
                }
                pollfd p{fd, POLLIN, 0};
                // Bytes that SSL has already decrypted no longer show on the socket, so poll alone
                // could leave them lying until more arrived.
                if (SSL_pending(ssl) == 0 && ::poll(&p, 1, 10) <= 0) {
                    continue;
                }
                char buf[8192];
                const int n = SSL_read(ssl, buf, sizeof(buf));
                if (n <= 0) {
                    open = false;
                    break;
                }
                in.append(buf, static_cast<size_t>(n));
                // A read may hold part of a frame or several. The length at offset 4 counts the
                // data only, so a frame with 12 bytes of text takes 24; whatever is incomplete
                // stays in the buffer for the next read.
                while (in.size() >= 12u) {
                    uint32_t len = 0;
                    std::memcpy(&len, in.data() + 4, 4);
                    len = ntohl(len);
                    if (in.size() < 12u + len) {
                        break;
                    }
                    std::lock_guard<std::mutex> hold(mu_);
                    frames_.push_back(in.substr(0, 12u + len));
                    in.erase(0, 12u + len);
                }
            }
            ++closed_;
        }
        // SSL_set_fd leaves the descriptor with the caller, so SSL_free does not close it and a
        // separate close has to follow.
        SSL_free(ssl);
        ::close(fd);
    }

    SSL_CTX *ctx_ = nullptr;
    int listen_ = -1;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> sessions_{0};
    std::atomic<int> closed_{0};
    std::thread thread_;
    std::mutex mu_;
    std::deque<std::string> out_;
    std::vector<std::string> frames_;
};

// Reads the first header field. Recorded frames hold at least 12 bytes, so the fixed offsets here
// and in FrameSession stay inside the string.
uint32_t FrameType(const std::string &f)
{
    uint32_t v = 0;
    std::memcpy(&v, f.data(), 4);
    return ntohl(v);
}

uint32_t FrameSession(const std::string &f)
{
    uint32_t v = 0;
    std::memcpy(&v, f.data() + 8, 4);
    return ntohl(v);
}

std::atomic<int> g_barriers{0};

// Counts separately and leaves g_msgs alone, so a barrier does not disturb the message counts a
// test waits for.
uint32_t OnBarrier(uint32_t, CorvalinkAppMsg *)
{
    ++g_barriers;
    return 0u;
}

CorvalinkAppTableKey Key(const char *name);

// Every request posted before it has been handled: a registration while disconnected is
// refused on the channel's thread in order.
void ChannelBarrier()
{
    // Read before posting, so a quick refusal is not missed. The projection stays reported as
    // disconnected afterwards; whoever needs a link again has to report 1 first.
    const int before = g_barriers.load();
    ASSERT_EQ(VyraChannelUpdateConnectStatus(0u), 0u);
    ASSERT_EQ(VyraChannelRegisterApp(Key("barrier"), OnBarrier), 0u);
    ASSERT_TRUE(projtest::WaitFor([before] { return g_barriers.load() > before; }, 20000));
}

CorvalinkAppTableKey Key(const char *name)
{
    CorvalinkAppTableKey k;
    // Zeroing the whole key fixes the bytes behind the name, and copying at most size - 1
    // characters keeps the last one as terminator.
    std::memset(&k, 0, sizeof(k));
    std::strncpy(k.name, name, sizeof(k.name) - 1u);
    return k;
}

class AppChannel : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        {
            // g_msgs is global and outlives each test, so messages of the previous one are dropped
            // here.
            std::lock_guard<std::mutex> hold(g_mu);
            g_msgs.clear();
        }
        vyra::test::CertSpec spec;
        // The process id keeps most parallel runs apart although the port is fixed: process 1234
        // gets 127.59.234.9. The certificate's IP entry has to carry the same address.
        addr_ = "127.59." + std::to_string(getpid() % 250u) + ".9";
        spec.commonName = "room device";
        spec.subjectAltName = "IP:" + addr_;
        pki_ = vyra::test::TestPki::MakeRsa(spec);
        caDir_ = dir_.path() + "/ca";
        ASSERT_EQ(::mkdir(caDir_.c_str(), 0700), 0);
        ASSERT_TRUE(vyra::test::WriteCertPem(pki_.ca.get(), caDir_ + "/device-ca.pem"));
        ASSERT_EQ(VyraChannelUpdateCa(1u, caDir_.c_str(), static_cast<uint32_t>(caDir_.size())), 0u);
        ASSERT_EQ(VyraChannelUpdateServerAddr(addr_.c_str()), 0u);
    }
    void TearDown() override
    {
        (void)VyraChannelUnRegisterApp(Key("whiteboard"));
        (void)VyraChannelUnRegisterApp(Key("notes"));
        // Waits until both removals have been handled, so nothing of this test is still queued
        // when the engine is taken down.
        ChannelBarrier();
        EngineTest::TearDown();
    }
    vyra::test::TempDir dir_{"appchannel"};
    vyra::test::TestPki pki_;
    std::string addr_;
    std::string caDir_;
};

TEST_F(AppChannel, ARegistrationWithoutTheProjectionIsRefused)
{
    // Returning 0 means only that the request was taken; the refusal arrives through the callback
    // as error 0.
    ASSERT_EQ(VyraChannelRegisterApp(Key("whiteboard"), OnMsg), 0u);
    ASSERT_TRUE(WaitMsgs(1u));
    EXPECT_EQ(Error(Msgs()[0]), 0u);
    // Arguments the channel refuses at once.
    EXPECT_EQ(VyraChannelRegisterApp(Key(""), OnMsg), 1u);
    EXPECT_EQ(VyraChannelRegisterApp(Key("x"), nullptr), 1u);
    EXPECT_EQ(VyraChannelUnRegisterApp(Key("")), 1u);
    // One byte more than the longest message, 4096. The second call has a valid length and fails
    // for session 0.
    const std::string big(4097u, 'a');
    EXPECT_EQ(VyraChannelSendMsg(5u, reinterpret_cast<const uint8_t *>(big.data()), 4097u), 1u);
    EXPECT_EQ(VyraChannelSendMsg(0u, reinterpret_cast<const uint8_t *>(big.data()), 4u), 1u);
}

TEST_F(AppChannel, ApplicationsTalkWithTheDeviceBySession)
{
    Device dev(addr_, pki_.server.get(), pki_.serverKey.get());
    ASSERT_TRUE(dev.ok());
    ASSERT_EQ(VyraChannelUpdateConnectStatus(1u), 0u);
    ASSERT_EQ(VyraChannelRegisterApp(Key("whiteboard"), OnMsg), 0u);
    ASSERT_TRUE(projtest::WaitFor([&] { return dev.Frames().size() == 1u; }, 20000));
    // Registering opens the link and sends the name with its terminator, 10 + 1 bytes. The session
    // is 0 because the device has not given one yet.
    EXPECT_EQ(dev.Frames()[0], Frame(2u, 0u, std::string("whiteboard", 11)));
    // The device's answer ties the name to session 77, and from here on data for 77 is delivered
    // to the application.
    dev.Write(Frame(4u, 77u, std::string("whiteboard", 11)));
    ASSERT_TRUE(WaitMsgs(1u));
    EXPECT_EQ(Msgs()[0].type, 4u);
    EXPECT_EQ(Msgs()[0].session, 77u);

    // The session of an application by its name, written later by the channel's thread.
    uint32_t list[2] = {0u, 0u};
    uint32_t none[2] = {9u, 9u};
    ASSERT_EQ(VyraChannelGetSessionList(Key("whiteboard"), list), 0u);
    ASSERT_EQ(VyraChannelGetSessionList(Key("nobody"), none), 0u);
    EXPECT_EQ(VyraChannelGetSessionList(Key("whiteboard"), nullptr), 1u);
    ASSERT_TRUE(projtest::WaitFor([&] { return projtest::SawLine("VyraChannelProcGetSessionListMsg select nothing"); },
                                  20000));
    EXPECT_EQ(list[0], 1u);
    EXPECT_EQ(list[1], 77u);
    EXPECT_EQ(none[0], 9u);

    const std::string hello = "hello device";
    ASSERT_EQ(VyraChannelSendMsg(77u, reinterpret_cast<const uint8_t *>(hello.data()), static_cast<uint32_t>(hello.size())), 0u);
    const std::string full(4096u, 'z');
    ASSERT_EQ(VyraChannelSendMsg(77u, reinterpret_cast<const uint8_t *>(full.data()), 4096u), 0u);
    ASSERT_TRUE(projtest::WaitFor([&] { return dev.Frames().size() == 3u; }, 20000));
    EXPECT_EQ(dev.Frames()[1], Frame(0u, 77u, hello));
    EXPECT_EQ(dev.Frames()[2], Frame(0u, 77u, full));

    // Two frames in one record, then one split over two records; another session's is not ours.
    dev.Write(Frame(0u, 77u, "one") + Frame(5u, 77u, "two") + Frame(0u, 12u, "other"));
    // The first seven bytes end inside the length field, at offsets 4 to 7, so the channel must
    // keep them although it cannot tell the frame's size yet.
    const std::string split = Frame(0u, 77u, std::string(3000u, 'q'));
    dev.Write(split.substr(0, 7));
    ASSERT_TRUE(WaitMsgs(3u));
    dev.Write(split.substr(7));
    ASSERT_TRUE(WaitMsgs(4u));
    const std::vector<Msg> m = Msgs();
    // The answer, "one", "two" and the split frame make four. The frame for session 12 was sent
    // before the split one, so it would have arrived by now.
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[1].data, "one");
    EXPECT_EQ(m[2].type, 5u);
    EXPECT_EQ(m[2].data, "two");
    EXPECT_EQ(m[3].data, std::string(3000u, 'q'));

    // A second application gets its own registration on the open link.
    ASSERT_EQ(VyraChannelRegisterApp(Key("notes"), OnMsg), 0u);
    ASSERT_TRUE(projtest::WaitFor([&] { return dev.Frames().size() == 4u; }, 20000));
    EXPECT_EQ(dev.Frames()[3], Frame(2u, 0u, std::string("notes", 6)));

    // Deregistration carries the session and the name field; the last one closes the link.
    ASSERT_EQ(VyraChannelUnRegisterApp(Key("whiteboard")), 0u);
    ASSERT_TRUE(projtest::WaitFor([&] { return dev.Frames().size() == 5u; }, 20000));
    EXPECT_EQ(FrameType(dev.Frames()[4]), 3u);
    EXPECT_EQ(FrameSession(dev.Frames()[4]), 77u);
    EXPECT_EQ(dev.Frames()[4].size(), 12u + 128u);
    // The device never gave "notes" a session, yet removing it still closes the link, since no
    // application remains.
    ASSERT_EQ(VyraChannelUnRegisterApp(Key("notes")), 0u);
    ASSERT_TRUE(projtest::WaitFor([&] { return dev.Closed() == 1; }, 20000));
}

TEST_F(AppChannel, AFrameTooLongForTheChannelEndsTheLink)
{
    // 5000 is simply above 4096. 0xFFFFFFF8 plus the 12-byte header wraps to 4 in 32 bits, so a
    // check made on the sum alone would let it through.
    for (uint32_t declared : {5000u, 0xFFFFFFF8u}) {
        {
            std::lock_guard<std::mutex> hold(g_mu);
            g_msgs.clear();
        }
        Device dev(addr_, pki_.server.get(), pki_.serverKey.get());
        ASSERT_TRUE(dev.ok());
        ASSERT_EQ(VyraChannelUpdateConnectStatus(1u), 0u);
        ASSERT_EQ(VyraChannelRegisterApp(Key("whiteboard"), OnMsg), 0u);
        ASSERT_TRUE(projtest::WaitFor([&] { return dev.Frames().size() == 1u; }, 20000));
        dev.Write(Frame(4u, 9u, std::string("whiteboard", 11)));
        ASSERT_TRUE(WaitMsgs(1u));
        dev.Write(Frame(0u, 9u, "abc", declared));
        ASSERT_TRUE(WaitMsgs(2u)) << declared;
        EXPECT_EQ(Error(Msgs()[1]), 3u) << declared;
        ASSERT_TRUE(projtest::WaitFor([&] { return dev.Closed() == 1; }, 20000)) << declared;
        ASSERT_EQ(VyraChannelUnRegisterApp(Key("whiteboard")), 0u);
        // Ends the round before the device goes out of scope and the next one binds the same port.
        ChannelBarrier();
    }
}

TEST_F(AppChannel, TheProjectionsEndClosesTheLinkAndAReconnectOpensItAgain)
{
    Device dev(addr_, pki_.server.get(), pki_.serverKey.get());
    ASSERT_TRUE(dev.ok());
    ASSERT_EQ(VyraChannelUpdateConnectStatus(1u), 0u);
    ASSERT_EQ(VyraChannelRegisterApp(Key("whiteboard"), OnMsg), 0u);
    // The handshake has to be complete first, or the disconnect would find no link to close.
    ASSERT_TRUE(projtest::WaitFor([&] { return dev.Sessions() == 1; }, 20000));
    ASSERT_EQ(VyraChannelUpdateConnectStatus(0u), 0u);
    ASSERT_TRUE(WaitMsgs(1u));
    EXPECT_EQ(Error(Msgs()[0]), 3u);
    ASSERT_TRUE(projtest::WaitFor([&] { return dev.Closed() == 1; }, 20000));
    ASSERT_EQ(VyraChannelUpdateConnectStatus(1u), 0u);
    // A new registration after the reconnect makes the same device count a second session.
    ASSERT_EQ(VyraChannelRegisterApp(Key("notes"), OnMsg), 0u);
    ASSERT_TRUE(projtest::WaitFor([&] { return dev.Sessions() == 2; }, 20000));
}

// Devices the channel does not accept: TLS 1.3 only, a certificate of no CA in the directory
// (whatever verify mode the configuration names), a certificate for another address.
TEST_F(AppChannel, DevicesTheChannelRefuses)
{
    vyra::test::CertSpec spec;
    spec.subjectAltName = "IP:" + addr_;
    // Names the right address but comes from another CA, while wrongAddr below has the trusted CA
    // and the wrong address. Each certificate therefore fails for one reason only.
    vyra::test::TestPki stranger = vyra::test::TestPki::MakeRsa(spec, "Stranger CA");
    vyra::test::CertSpec elsewhere;
    elsewhere.subjectAltName = "IP:127.0.0.1";
    vyra::test::X509Ptr wrongAddr = vyra::test::MakeCert(elsewhere, pki_.serverKey.get(), pki_.ca.get(), pki_.caKey.get());
    struct Case {
        const char *what;
        X509 *cert;
        EVP_PKEY *key;
        int maxVersion;
        uint32_t verifyMode;
    };
    const Case cases[] = {
        {"TLS 1.3 only", pki_.server.get(), pki_.serverKey.get(), TLS1_3_VERSION, 1u},
        {"untrusted", stranger.server.get(), stranger.serverKey.get(), TLS1_2_VERSION, 1u},
        {"untrusted, verify mode 0", stranger.server.get(), stranger.serverKey.get(), TLS1_2_VERSION, 0u},
        {"another address", wrongAddr.get(), pki_.serverKey.get(), TLS1_2_VERSION, 1u},
    };
    for (const Case &c : cases) {
        {
            std::lock_guard<std::mutex> hold(g_mu);
            g_msgs.clear();
        }
        ASSERT_EQ(VyraChannelUpdateCa(c.verifyMode, caDir_.c_str(), static_cast<uint32_t>(caDir_.size())), 0u);
        Device dev(addr_, c.cert, c.key, c.maxVersion);
        ASSERT_TRUE(dev.ok());
        ASSERT_EQ(VyraChannelUpdateConnectStatus(1u), 0u);
        ASSERT_EQ(VyraChannelRegisterApp(Key("whiteboard"), OnMsg), 0u);
        ASSERT_TRUE(WaitMsgs(1u)) << c.what;
        EXPECT_EQ(Error(Msgs()[0]), 2u) << c.what;
        // The refusal must come before any frame is sent, so the device must not have seen even
        // the registration.
        EXPECT_TRUE(dev.Frames().empty()) << c.what;
        ASSERT_EQ(VyraChannelUnRegisterApp(Key("whiteboard")), 0u);
        ChannelBarrier();
    }
}

}  // namespace
}  // namespace channeltest
