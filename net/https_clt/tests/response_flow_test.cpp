// The response side against byte-exact answers: keep-alive, bodies with and without the
// caller's buffer, chunked bodies, redirects, authentication retries, closes and reconnection.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "http_test_util.h"

using httptest::Client;
using httptest::Ok;
using httptest::ScriptServer;
using httptest::Url;
using vyra::test::WaitFor;

namespace {

::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new httptest::LibraryEnv);

using Reply = ScriptServer::Reply;

std::string Pattern(size_t n)
{
    std::string s(n, 'x');
    for (size_t i = 0; i < n; ++i) {
        s[i] = static_cast<char>('A' + (i * 7 + i / 26) % 26);
    }
    return s;
}

std::string Chunked(const std::string &body, size_t piece, const std::string &extension = "")
{
    std::string out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (size_t at = 0; at < body.size(); at += piece) {
        const std::string part = body.substr(at, piece);
        char size[16];
        std::snprintf(size, sizeof size, "%zx", part.size());
        out += std::string(size) + extension + "\r\n" + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST(KeepAlive, SequenceOfRequestsOnOneConnection)
{
    ScriptServer server{[](size_t, const std::string &request) {
        return Reply{Ok("answer to " + request.substr(4, request.find(' ', 4) - 4))};
    }};
    Client c;
    ASSERT_TRUE(c.Connect(Url(server.port(), "/0")));
    std::string expected;
    for (int i = 0; i < 5; ++i) {
        const std::string path = "/" + std::to_string(i);
        ASSERT_EQ(VQSP_HTTP_ClientSetRequestLine(c.handle, "GET", Url(server.port(), path).c_str(), "HTTP/1.1"), 0u);
        ASSERT_TRUE(c.Request(static_cast<size_t>(i + 1)));
        expected += "answer to " + path;
    }
    EXPECT_EQ(c.Body(), expected);
    EXPECT_EQ(server.Connections(), 1u);
    EXPECT_EQ(c.Statuses(), (std::vector<uint32_t>{200, 200, 200, 200, 200}));
}

// Many threads driving many sessions at once: every session connects and every request is
// answered (the commands to the one TCP thread are never lost under load).
TEST(KeepAlive, ManyThreadsAndSessionsAtOnce)
{
    ScriptServer server{[](size_t, const std::string &request) {
        return Reply{Ok("answer to " + request.substr(4, request.find(' ', 4) - 4))};
    }};
    constexpr int kThreads = 8;
    constexpr int kSessionsPerThread = 3;
    constexpr int kRequests = 10;
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<std::unique_ptr<Client>> clients;
            for (int i = 0; i < kSessionsPerThread; ++i) {
                clients.push_back(std::make_unique<Client>());
                const std::string path = "/" + std::to_string(t) + "-" + std::to_string(i);
                EXPECT_TRUE(clients.back()->Connect(Url(server.port(), path))) << path;
            }
            for (int r = 1; r <= kRequests; ++r) {
                for (auto &c : clients) {
                    EXPECT_EQ(VQSP_HTTP_ClientSendHead(c->handle), 0u);
                }
                for (auto &c : clients) {
                    if (c->WaitEvent(VQSP_HTTP_EVT_COMPLETE, static_cast<size_t>(r))) {
                        ++answered;
                    }
                }
            }
        });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    EXPECT_EQ(answered.load(), kThreads * kSessionsPerThread * kRequests);
    EXPECT_EQ(server.Connections(), static_cast<size_t>(kThreads * kSessionsPerThread));
}

// Without a registered buffer the body passes through the 4096-byte receive buffer: bytes are
// counted and dropped, and only what is left in the buffer can be read at event 10.
TEST(Bodies, LongBodyWithoutBufferIsCountedAndDropped)
{
    const std::string body = Pattern(5000);
    ScriptServer server{[&](size_t, const std::string &) { return Reply{Ok(body)}; }};
    Client c;
    ASSERT_TRUE(c.Connect(Url(server.port())));
    ASSERT_TRUE(c.Request(1));
    const std::string got = c.Body();
    EXPECT_LT(got.size(), body.size());
    EXPECT_EQ(body.substr(body.size() - got.size()), got);
    EXPECT_GE(c.Count(VQSP_HTTP_EVT_RECV_HINT), 1u);
    HttpSession *s = c.Record();
    EXPECT_EQ(s->response->bodyReceived, 5000u);
}

TEST(Bodies, RegisteredBufferReceivesEveryByte)
{
    const std::string body = Pattern(200000);
    ScriptServer server{[&](size_t, const std::string &) { return Reply{Ok(body)}; }};
    Client c;
    c.UseBuffer(1000);
    ASSERT_TRUE(c.Connect(Url(server.port())));
    ASSERT_TRUE(c.Request(1));
    EXPECT_EQ(c.Body(), body);
    EXPECT_GE(c.Count(VQSP_HTTP_EVT_BUFFER_FULL), 199u);
}

// With a registered buffer the body goes there, not through the receive buffer: reading the body
// at event 10 gives nothing more, whatever the caller's room (a body longer than the receive
// buffer but within the room was once read from past the receive buffer's end).
TEST(Bodies, RegisteredBufferLeavesNothingToReadAtTheEnd)
{
    for (size_t size : {100u, 4000u, 9000u, 16000u}) {
        SCOPED_TRACE(size);
        const std::string body = Pattern(size);
        ScriptServer server{[&](size_t, const std::string &) { return Reply{Ok(body)}; }};
        Client c;
        c.UseBuffer(20000);
        ASSERT_TRUE(c.Connect(Url(server.port())));
        ASSERT_TRUE(c.Request(1));
        EXPECT_EQ(c.Body(), body);
    }
}

struct ChunkedCase {
    const char *name;
    size_t size;
    size_t piece;
    const char *extension;
    uint32_t buffer; // 0: none registered
};

class ChunkedBodies : public ::testing::TestWithParam<ChunkedCase> {};

TEST_P(ChunkedBodies, ArriveWhole)
{
    const ChunkedCase &p = GetParam();
    const std::string body = Pattern(p.size);
    ScriptServer server{[&](size_t, const std::string &) { return Reply{Chunked(body, p.piece, p.extension)}; }};
    Client c;
    if (p.buffer != 0) {
        c.UseBuffer(p.buffer);
    }
    ASSERT_TRUE(c.Connect(Url(server.port())));
    ASSERT_TRUE(c.Request(1));
    EXPECT_EQ(c.Body(), body);
    EXPECT_EQ(c.Count(VQSP_HTTP_EVT_ERROR), 0u);
    // The next request on the same connection starts clean.
    ASSERT_TRUE(c.Request(2));
    EXPECT_EQ(c.Body(), body + body);
    EXPECT_EQ(server.Connections(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, ChunkedBodies,
                         ::testing::Values(ChunkedCase{"Small", 11, 5, "", 0},
                                           ChunkedCase{"ManyPieces", 50000, 3000, "", 0},
                                           ChunkedCase{"Extensions", 20000, 777, ";ext=\"v\"", 0},
                                           ChunkedCase{"RegisteredBuffer", 60000, 4000, "", 1500},
                                           ChunkedCase{"TinyChunks", 3000, 1, "", 0}),
                         [](const ::testing::TestParamInfo<ChunkedCase> &info) { return info.param.name; });

// A caller that does not take chunk data at event 9 is told of the full chunk buffer with
// event 13; bytes it has not taken are never overwritten.
TEST(ChunkedBodiesFull, UndrainedBufferEndsWithAnError)
{
    const std::string body = Pattern(30000);
    ScriptServer server{[&](size_t, const std::string &) { return Reply{Chunked(body, 2000)}; }};
    Client c;
    c.drainChunks = false;
    std::string held;
    c.hook = [&](Client &self, uint32_t ev) {
        if (ev == VQSP_HTTP_EVT_ERROR) {
            HttpSession *s = self.Record();
            held.assign(reinterpret_cast<char *>(s->chunkBuf), s->chunkHeld);
        }
    };
    ASSERT_TRUE(c.Connect(Url(server.port())));
    ASSERT_EQ(VQSP_HTTP_ClientSendHead(c.handle), 0u);
    ASSERT_TRUE(c.WaitEvent(VQSP_HTTP_EVT_ERROR));
    EXPECT_EQ(c.Count(VQSP_HTTP_EVT_COMPLETE), 0u);
    EXPECT_EQ(held, body.substr(0, held.size()));
    EXPECT_GT(held.size(), HTTP_CHUNK_BUF_SIZE - 2000u);
}

// Chunk data may hold the very bytes of a last chunk: only the decoder tells where the body
// ends, so a body whose first part carries them still arrives whole.
TEST(ChunkedBodiesSplit, ChunkDataThatLooksLikeTheEndDoesNotEndTheBody)
{
    Client c;
    ScriptServer server{[&](size_t, const std::string &) {
        Reply r{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nab\r\n0\r\n"};
        r.beforeMore = [&] { (void)c.WaitEvent(VQSP_HTTP_EVT_CHUNK_DATA); };
        r.more = "cdefghijk\r\n0\r\n\r\n";
        return r;
    }};
    ASSERT_TRUE(c.Connect(Url(server.port())));
    ASSERT_EQ(VQSP_HTTP_ClientSendHead(c.handle), 0u);
    ASSERT_TRUE(WaitFor([&] { return c.Count(VQSP_HTTP_EVT_COMPLETE) + c.Count(VQSP_HTTP_EVT_DISCONNECTED) +
                                         c.Count(VQSP_HTTP_EVT_CLOSED) != 0; }));
    EXPECT_EQ(c.Count(VQSP_HTTP_EVT_COMPLETE), 1u) << ::testing::PrintToString(c.Events());
    EXPECT_EQ(c.Body(), "ab\r\n0\r\ncdefghijk");
}

// A head longer than the receive buffer is an error and ends the connection, instead of
// reading into the full buffer for ever.
TEST(BrokenAnswers, HeadLongerThanTheReceiveBufferEndsTheConnection)
{
    ScriptServer server{[](size_t, const std::string &) {
        return Reply{"HTTP/1.1 200 OK\r\nX-Long: " + std::string(2 * HTTP_RECV_SIZE, 'a')};
    }};
    Client c;
    ASSERT_TRUE(c.Connect(Url(server.port())));
    ASSERT_EQ(VQSP_HTTP_ClientSendHead(c.handle), 0u);
    ASSERT_TRUE(c.WaitEvent(VQSP_HTTP_EVT_ERROR));
    ASSERT_TRUE(c.WaitEvent(VQSP_HTTP_EVT_CLOSED));
    EXPECT_EQ(c.Count(VQSP_HTTP_EVT_COMPLETE), 0u);
    EXPECT_EQ(c.Count(VQSP_HTTP_EVT_READ_FAIL), 0u);
}

TEST(BrokenAnswers, UnparsableHeadGivesAnError)
{
    ScriptServer server{[](size_t, const std::string &) { return Reply{"HTTP/1.1 200 OK\r\nbroken\r\n\r\n"}; }};
    Client c;
    ASSERT_TRUE(c.Connect(Url(server.port())));
    ASSERT_EQ(VQSP_HTTP_ClientSendHead(c.handle), 0u);
    ASSERT_TRUE(c.WaitEvent(VQSP_HTTP_EVT_ERROR));
    EXPECT_EQ(c.Count(VQSP_HTTP_EVT_COMPLETE), 0u);
}

TEST(BrokenAnswers, HeadMethodIgnoresTheAnnouncedLength)
{
    ScriptServer server{[](size_t, const std::string &) {
        return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"};
    }};
    Client c;
    ASSERT_TRUE(c.Connect(Url(server.port()), "HEAD"));
    ASSERT_TRUE(c.Request(1));
    ASSERT_TRUE(c.Request(2));
    EXPECT_EQ(server.Requests().size(), 2u);
}

// ---- Redirects -------------------------------------------------------------------------------

TEST(Redirects, FollowedToAnotherOriginWithoutItsCredentials)
{
    ScriptServer target{[](size_t, const std::string &) { return Reply{Ok("moved here")}; }};
    const std::string location = Url(target.port(), "/x?y");
    ScriptServer origin{[&](size_t, const std::string &request) {
        if (!Has(request, "Authorization:")) {
            return Reply{"HTTP/1.1 401 No\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 0\r\n\r\n"};
        }
        return Reply{"HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 3\r\n\r\nabc"};
    }};
    Client c;
    ASSERT_EQ(VQSP_HTTP_ClientSetPlainAuth(c.handle, 1), 0u);
    ASSERT_EQ(VQSP_HTTP_ClientSetCredential(c.handle, "user", "pass", HTTP_CREDENTIAL_SERVER), 0u);
    ASSERT_TRUE(c.Connect(Url(origin.port(), "/start")));
    ASSERT_EQ(VQSP_HTTP_ClientSendHead(c.handle), 0u);
    ASSERT_TRUE(c.WaitEvent(VQSP_HTTP_EVT_COMPLETE, 2));
    EXPECT_EQ(c.Statuses(), (std::vector<uint32_t>{302, 200}));
    ASSERT_EQ(origin.Requests().size(), 2u);
    EXPECT_TRUE(Has(origin.Requests()[1], "Authorization: Basic dXNlcjpwYXNz\r\n"));
    ASSERT_EQ(target.Requests().size(), 1u);
    EXPECT_EQ(target.Requests()[0], "GET /x?y HTTP/1.1\r\nHost:127.0.0.1\r\n\r\n");
    EXPECT_TRUE(Has(c.Body(), "moved here"));
}

TEST(Redirects, SeventeenthRedirectIsAnError)
{
    ScriptServer server{[&](size_t, const std::string &) {
        return Reply{"HTTP/1.1 301 Moved\r\nLocation: /again\r\nContent-Length: 0\r\n\r\n"};
    }};
    Client c;
    ASSERT_TRUE(c.Connect(Url(server.port(), "/first")));
    ASSERT_EQ(VQSP_HTTP_ClientSendHead(c.handle), 0u);
    ASSERT_TRUE(c.WaitEvent(VQSP_HTTP_EVT_ERROR, 1, 30000));
    EXPECT_EQ(c.Count(VQSP_HTTP_EVT_COMPLETE), 16u);
    EXPECT_EQ(server.Requests().size(), 17u);
    EXPECT_EQ(server.Requests()[1], "GET /again HTTP/1.1\r\nHost:127.0.0.1\r\n\r\n");
}

TEST(Redirects, WithoutLocationIsAnError)
{
    ScriptServer server{[](size_t, const std::string &) { return Reply{"HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n"}; }};
    Client c;
    ASSERT_TRUE(c.Connect(Url(server.port())));
    ASSERT_EQ(VQSP_HTTP_ClientSendHead(c.handle), 0u);
    ASSERT_TRUE(c.WaitEvent(VQSP_HTTP_EVT_ERROR));
    EXPECT_EQ(server.Requests().size(), 1u);
}

// The caller's own credential line is for the origin it was given for: a 401 of the origin a
// redirect led to is not answered with it.
TEST(Redirects, TheCallersCredentialLineStaysWithItsOrigin)
{
    ScriptServer target{[](size_t, const std::string &) {
        return Reply{"HTTP/1.1 401 No\r\nWWW-Authenticate: Bearer realm=\"b\"\r\nContent-Length: 0\r\n\r\n"};
    }};
    const std::string location = Url(target.port(), "/b");
    ScriptServer origin{[&](size_t, const std::string &) {
        return Reply{"HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n"};
    }};
    Client c;
    const HttpCredentialInput text{nullptr, nullptr, HTTP_CREDENTIAL_SERVER, HTTP_CREDENTIAL_MODE_TEXT,
                                   "Authorization: Bearer SECRET-FOR-A\r\n"};
    ASSERT_EQ(VQSP_HTTP_ClientSetCredentialEx(c.handle, &text), 0u);
    ASSERT_TRUE(c.Connect(Url(origin.port(), "/a")));
    ASSERT_EQ(VQSP_HTTP_ClientSendHead(c.handle), 0u);
    ASSERT_TRUE(c.WaitEvent(VQSP_HTTP_EVT_AUTH_FAIL));
    for (const std::string &request : target.Requests()) {
        EXPECT_FALSE(Has(request, "SECRET-FOR-A")) << request;
    }
}

// A Location holding a line break would split the next request line: it is not followed.
TEST(Redirects, LocationWithALineBreakIsRefused)
{
    ScriptServer server{[](size_t, const std::string &) {
        return Reply{"HTTP/1.1 302 Found\r\nLocation: /a\nInjected: 1\r\nContent-Length: 0\r\n\r\n"};
    }};
    Client c;
    ASSERT_TRUE(c.Connect(Url(server.port())));
    ASSERT_EQ(VQSP_HTTP_ClientSendHead(c.handle), 0u);
    ASSERT_TRUE(c.WaitEvent(VQSP_HTTP_EVT_ERROR));
    for (const std::string &request : server.Requests()) {
        EXPECT_FALSE(Has(request, "Injected")) << request;
    }
}

// Looking up the host of a redirect must not hold the thread every session's connections run on.
std::atomic<int> g_lookupsOnTheTcpThread{0};
std::atomic<int> g_lookups{0};

uint32_t LoopbackResolver(const char *, HttpIpAddr *out)
{
    char name[32] = {};
    (void)pthread_getname_np(pthread_self(), name, sizeof name);
    if (std::string(name) == "TCPThreadProc") {
        ++g_lookupsOnTheTcpThread;
    }
    ++g_lookups;
    std::memset(out, 0, sizeof *out);
    out->family = HTTP_ADDR_IPV4;
    out->addr[0] = 127;
    out->addr[3] = 1;
    return 0;
}

TEST(Redirects, TheNewHostIsNotLookedUpOnTheConnectionThread)
{
    g_lookupsOnTheTcpThread = 0;
    g_lookups = 0;
    ScriptServer target{[](size_t, const std::string &) { return Reply{Ok("there")}; }};
    const std::string location = Url(target.port(), "/t", "target.test");
    ScriptServer origin{[&](size_t, const std::string &) {
        return Reply{"HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n"};
    }};
    Client c;
    ASSERT_EQ(VQSP_HTTP_ClientSetDnsFunc(c.handle, LoopbackResolver), 0u);
    ASSERT_TRUE(c.Connect(Url(origin.port(), "/o")));
    ASSERT_EQ(VQSP_HTTP_ClientSendHead(c.handle), 0u);
    ASSERT_TRUE(c.WaitEvent(VQSP_HTTP_EVT_COMPLETE, 2));
    EXPECT_EQ(c.Statuses(), (std::vector<uint32_t>{302, 200}));
    EXPECT_GE(g_lookups.load(), 1);
    EXPECT_EQ(g_lookupsOnTheTcpThread.load(), 0);
}

// ---- Authentication ------------------------------------------------------------------------------

// A 407 that does not come from a proxy of the session gets no proxy credential.
TEST(Authentication, ProxyCredentialsGoOnlyToTheProxy)
{
    ScriptServer server{[](size_t, const std::string &) {
        return Reply{"HTTP/1.1 407 Proxy\r\nProxy-Authenticate: Basic realm=\"p\"\r\nContent-Length: 0\r\n\r\n"};
    }};
    Client c;
    ASSERT_EQ(VQSP_HTTP_ClientSetCredential(c.handle, "proxyuser", "proxypass", HTTP_CREDENTIAL_PROXY), 0u);
    ASSERT_TRUE(c.Connect(Url(server.port())));
    ASSERT_EQ(VQSP_HTTP_ClientSendHead(c.handle), 0u);
    ASSERT_TRUE(c.WaitEvent(VQSP_HTTP_EVT_PROXY_AUTH_FAIL));
    for (const std::string &request : server.Requests()) {
        EXPECT_FALSE(Has(request, "Proxy-Authorization")) << request;
    }
}

const char k401[] = "HTTP/1.1 401 No\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 4\r\n\r\ndeny";

TEST(Authentication, RetriedOnceThenFailed)
{
    ScriptServer server{[](size_t, const std::string &) { return Reply{k401}; }};
    Client c;
    ASSERT_EQ(VQSP_HTTP_ClientSetPlainAuth(c.handle, 1), 0u);
    ASSERT_EQ(VQSP_HTTP_ClientSetCredential(c.handle, "user", "pass", HTTP_CREDENTIAL_SERVER), 0u);
    ASSERT_TRUE(c.Connect(Url(server.port())));
    ASSERT_EQ(VQSP_HTTP_ClientSendHead(c.handle), 0u);
    ASSERT_TRUE(c.WaitEvent(VQSP_HTTP_EVT_AUTH_FAIL));
    EXPECT_EQ(c.Count(VQSP_HTTP_EVT_401), 2u);
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_FALSE(Has(server.Requests()[0], "Authorization"));
    EXPECT_TRUE(Has(server.Requests()[1], "Authorization: Basic dXNlcjpwYXNz\r\n"));
    EXPECT_EQ(server.Connections(), 1u);
}

TEST(Authentication, CredentialsStayOffPlainHttp)
{
    ScriptServer server{[](size_t, const std::string &) { return Reply{k401}; }};
    Client c;
    ASSERT_EQ(VQSP_HTTP_ClientSetCredential(c.handle, "user", "pass", HTTP_CREDENTIAL_SERVER), 0u);
    ASSERT_TRUE(c.Connect(Url(server.port())));
    ASSERT_EQ(VQSP_HTTP_ClientSendHead(c.handle), 0u);
    ASSERT_TRUE(c.WaitEvent(VQSP_HTTP_EVT_AUTH_FAIL));
    EXPECT_EQ(c.Count(VQSP_HTTP_EVT_401), 1u);
    EXPECT_EQ(server.Requests().size(), 1u);
}

// The peer closes after a challenge: the session connects again by itself and sends the head
// with its answer; with the no-reconnect flag the caller hears of the close instead.
TEST(Reconnection, ChallengeThenCloseResendsOnANewConnection)
{
    ScriptServer server{[](size_t, const std::string &request) {
        if (!Has(request, "Authorization:")) {
            return Reply{"HTTP/1.1 401 No\r\nWWW-Authenticate: Basic realm=\"r\"\r\nConnection: close\r\n"
                         "Content-Length: 0\r\n\r\n",
                         true};
        }
        return Reply{Ok("welcome")};
    }};
    Client c;
    ASSERT_EQ(VQSP_HTTP_ClientSetPlainAuth(c.handle, 1), 0u);
    ASSERT_EQ(VQSP_HTTP_ClientSetCredential(c.handle, "user", "pass", HTTP_CREDENTIAL_SERVER), 0u);
    ASSERT_TRUE(c.Connect(Url(server.port())));
    ASSERT_EQ(VQSP_HTTP_ClientSendHead(c.handle), 0u);
    ASSERT_TRUE(c.WaitEvent(VQSP_HTTP_EVT_COMPLETE));
    EXPECT_EQ(c.Body(), "welcome");
    EXPECT_EQ(server.Connections(), 2u);
    EXPECT_EQ(c.Count(VQSP_HTTP_EVT_CLOSED), 0u);
}

TEST(Reconnection, NoReconnectFlagReportsTheClose)
{
    ScriptServer server{[](size_t, const std::string &) {
        return Reply{"HTTP/1.1 401 No\r\nWWW-Authenticate: Basic realm=\"r\"\r\nConnection: close\r\n"
                     "Content-Length: 0\r\n\r\n",
                     true};
    }};
    Client c;
    ASSERT_EQ(VQSP_HTTP_ClientSetPlainAuth(c.handle, 1), 0u);
    ASSERT_EQ(VQSP_HTTP_ClientSetReconect(c.handle, 1), 0u);
    ASSERT_EQ(VQSP_HTTP_ClientSetCredential(c.handle, "user", "pass", HTTP_CREDENTIAL_SERVER), 0u);
    ASSERT_TRUE(c.Connect(Url(server.port())));
    ASSERT_EQ(VQSP_HTTP_ClientSendHead(c.handle), 0u);
    ASSERT_TRUE(c.WaitEvent(VQSP_HTTP_EVT_CLOSED));
    EXPECT_EQ(server.Connections(), 1u);
}

TEST(Closing, PeerCloseAfterTheAnswerAndDisconnectMidExchange)
{
    ScriptServer closing{[](size_t, const std::string &) { return Reply{Ok("bye"), true}; }};
    Client a;
    ASSERT_TRUE(a.Connect(Url(closing.port())));
    ASSERT_TRUE(a.Request(1));
    ASSERT_TRUE(a.WaitEvent(VQSP_HTTP_EVT_CLOSED));
    EXPECT_EQ(a.Count(VQSP_HTTP_EVT_DISCONNECTED), 0u);

    ScriptServer silent{[](size_t, const std::string &) { return Reply{""}; }};
    std::atomic<uint32_t> stopOnEvent14{0xFFFFFFFFu};
    Client b;
    // Stopping a session without a connection destroys it at once. The stop is made in the
    // callback of event 14: from another thread, a stop that comes while the TCP thread is
    // still inside that callback is finished by the thread with event 15 instead.
    b.hook = [&stopOnEvent14](Client &self, uint32_t ev) {
        if (ev == VQSP_HTTP_EVT_DISCONNECTED) {
            stopOnEvent14 = VQSP_HTTP_ClientStop(self.handle);
        }
    };
    ASSERT_TRUE(b.Connect(Url(silent.port())));
    ASSERT_EQ(VQSP_HTTP_ClientSendHead(b.handle), 0u);
    ASSERT_TRUE(b.WaitEvent(VQSP_HTTP_EVT_WRITABLE));
    ASSERT_EQ(VQSP_HTTP_ClientDisconnect(b.handle), 0u);
    ASSERT_TRUE(b.WaitEvent(VQSP_HTTP_EVT_DISCONNECTED));
    EXPECT_EQ(b.Count(VQSP_HTTP_EVT_CLOSED), 0u);
    EXPECT_EQ(stopOnEvent14.load(), 1u);
    EXPECT_EQ(HTTPINST_CheckHandle(b.handle), 0u);
    b.Forget();
}

TEST(Closing, StopWithAConnectionEndsWithEvent15)
{
    ScriptServer server{[](size_t, const std::string &) { return Reply{Ok("x")}; }};
    auto c = std::make_unique<Client>();
    ASSERT_TRUE(c->Connect(Url(server.port())));
    const uint32_t handle = c->handle;
    ASSERT_EQ(VQSP_HTTP_ClientStop(handle), 0u);
    ASSERT_TRUE(c->WaitEvent(VQSP_HTTP_EVT_STOPPED));
    // Gone once the callback of event 15 has returned.
    EXPECT_TRUE(vyra::test::WaitFor([&] { return HTTPINST_CheckHandle(handle) == 0; }));
    c->Forget();
}

// A head the connection takes only in part is completed before the caller hears event 2.
TEST(PartialHead, CompletedOnWritableEvents)
{
    ScriptServer server{[](size_t, const std::string &) { return Reply{Ok("done")}; }, false, 4096};
    server.DelayReadsMs(300);
    Client c;
    ASSERT_TRUE(c.Connect(Url(server.port())));
    int32_t sock = -1;
    ASSERT_EQ(HTTP_TCPGetSocket(c.Record()->slot, &sock), 0u);
    const int small = 4096;
    ASSERT_EQ(setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    const std::string value = Pattern(60000);
    ASSERT_EQ(VQSP_HTTP_ClientSetHeader(c.handle, "X-Big", value.c_str()), 0u);
    // Event 2 only once the whole head is out (the answer may complete the exchange before
    // any event 2 comes).
    bool incompleteAtEvent2 = false;
    c.hook = [&](Client &self, uint32_t ev) {
        if (ev == VQSP_HTTP_EVT_WRITABLE && self.Record()->send.written != self.Record()->send.length) {
            incompleteAtEvent2 = true;
        }
    };
    ASSERT_EQ(VQSP_HTTP_ClientSendHead(c.handle), 0u);
    // Read under the lock the TCP thread completes the head under.
    (void)pthread_mutex_lock(&c.Record()->sendLock);
    const bool partial = c.Record()->send.written < c.Record()->send.length;
    (void)pthread_mutex_unlock(&c.Record()->sendLock);
    ASSERT_TRUE(c.WaitEvent(VQSP_HTTP_EVT_COMPLETE));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(Has(server.Requests()[0], "X-Big:" + value + "\r\n\r\n"));
    EXPECT_FALSE(incompleteAtEvent2);
    EXPECT_TRUE(partial) << "the connection took the whole head at once";
}

} // namespace
