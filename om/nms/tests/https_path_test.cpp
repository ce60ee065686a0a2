// The HTTPS request path: the retry rule against a loopback server that resets connections, the
// maps of results and statuses, address kinds, SRV ordering and the copy of an answer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "nms_https.h"
#include "nms_internal.h"

namespace nms_https_test {

// Accepts connections on a loopback port; the first `resets` are reset after the request
// arrives, the later ones answered with a small 200.
class ResettingServer {
public:
    explicit ResettingServer(int resets) : resets_(resets)
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(sa);
        // The port in sa is 0, so the kernel picks a free one and getsockname reads it back. If a
        // step fails, Port() stays 0 and no thread is started; users of the class must check the
        // port first.
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr *>(&sa), &len) != 0) {
            return;
        }
        port_ = ntohs(sa.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    // The order matters. The flag is set first, then shutdown wakes a thread blocked in accept4,
    // and the descriptor is closed only after the join, so the thread cannot touch a number that
    // has been reused.
    ~ResettingServer()
    {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) {
            thread_.join();
        }
        close(fd_);
    }
    uint16_t Port() const { return port_; }
    int Connections() const { return connections_.load(); }

private:
    void Run()
    {
        while (!stop_) {
            int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) {
                return;
            }
            // Counted before the connection is answered or reset, so once the client has its
            // result the count already includes that attempt.
            const int n = ++connections_;
            char buf[4096];
            std::string req;
            // Reads up to the blank line that ends the headers. Resetting only after that makes
            // the client fail while it waits for the answer, which is the HTTPTRANS_E_RECV the
            // test expects.
            while (req.find("\r\n\r\n") == std::string::npos) {
                ssize_t r = recv(c, buf, sizeof(buf), 0);
                if (r <= 0) {
                    break;
                }
                req.append(buf, static_cast<size_t>(r));
            }
            if (n <= resets_) {
                // Lingering switched on with a time of 0 makes close() send a reset instead of an
                // orderly end of the connection.
                linger l{1, 0};
                setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
            } else {
                // The length sent leaves out the terminating NUL, and Content-Length 2 matches
                // "ok". MSG_NOSIGNAL keeps a client that has already gone from killing the test
                // with SIGPIPE.
                static const char kAnswer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
                (void)send(c, kAnswer, sizeof(kAnswer) - 1u, MSG_NOSIGNAL);
            }
            close(c);
        }
    }
    int fd_ = -1;
    uint16_t port_ = 0;
    int resets_;
    // Written by the server thread and read by the test thread, hence atomic.
    std::atomic<int> connections_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(NmsHttps, TransientFailuresAreSentAgainAtMostThreeTimes)
{
    struct Row {
        int resets;
        uint32_t result;
        int connections;
    };
    // Two resets are followed by a good third attempt. With three resets the third failure is
    // final and no fourth connection is made. A request that succeeds at once uses a single
    // connection.
    for (const Row &r : {Row{2, HTTPTRANS_OK, 3}, Row{3, HTTPTRANS_E_RECV, 3}, Row{0, HTTPTRANS_OK, 1}}) {
        ResettingServer server(r.resets);
        ASSERT_NE(server.Port(), 0u);
        const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/x";
        HttpSendParam p{};
        p.url = url.c_str();
        p.method = HTTPTRANS_METHOD_GET;
        p.timeout1 = 6u;
        p.timeout2 = 12u;
        EXPECT_EQ(OmRestHttpSynSend(&p), r.result) << r.resets;
        EXPECT_EQ(server.Connections(), r.connections) << r.resets;
        EXPECT_EQ(p.rsp_headers, nullptr);  // freed before the return
        if (r.result == HTTPTRANS_OK) {
            EXPECT_EQ(p.status, 200u);
            NmsSyncReply *reply = nullptr;
            // The body moves out of the request into the reply: recv_body is null afterwards, and
            // the caller releases the reply with free.
            ASSERT_EQ(OmRestExtractSyncResponse(&reply, &p), 0u);
            EXPECT_EQ(reply->status, 200u);
            EXPECT_EQ(reply->length, 2u);
            EXPECT_STREQ(reply->body, "ok");
            EXPECT_EQ(p.recv_body, nullptr);
            std::free(reply);
        }
        // Does nothing after a successful extraction, since the pointer is null by then; it
        // matters for the row that fails.
        std::free(p.recv_body);
    }
    HttpSendParam none{};
    NmsSyncReply *reply = nullptr;
    // A request without an answer gives 1 and leaves the reply pointer null, so there is nothing
    // to free.
    EXPECT_EQ(OmRestExtractSyncResponse(&reply, &none), 1u);
    EXPECT_EQ(reply, nullptr);
}

TEST(NmsHttps, ErrorMaps)
{
    // Pairs of transfer result and expected code. The status is held at 200 throughout, which
    // shows that a failed transfer decides the code whatever the status says.
    const std::pair<uint32_t, uint32_t> results[] = {{3u, 8u},   {7u, 4u},    {26u, 5u},  {106u, 5u},
                                                     {107u, 36u}, {128u, 3u}, {160u, 35u}, {99u, 6u}};
    for (const auto &r : results) {
        EXPECT_EQ(RestGetErrno(r.first, 200u), r.second) << r.first;
    }
    const std::pair<uint32_t, uint32_t> statuses[] = {{200u, 0u}, {302u, 41u}, {400u, 58u}, {401u, 7u},
                                                      {403u, 59u}, {423u, 19u}, {500u, 6u}};
    for (const auto &s : statuses) {
        EXPECT_EQ(RestGetErrno(0u, s.first), s.second) << s.first;
    }
    EXPECT_EQ(OmRestGetErrnoWithCert(0u, 200u), 0u);
    EXPECT_EQ(OmRestGetErrnoWithCert(0u, 404u), 14u);
    // This map differs from the plain one: transfer result 128 gives 7 here and 3 in RestGetErrno.
    EXPECT_EQ(OmRestGetErrnoWithCert(128u, 0u), 7u);
    EXPECT_EQ(OmRestGetErrnoWithCert(135u, 0u), 7u);
    EXPECT_EQ(OmRestGetErrnoWithCert(152u, 0u), 14u);
    // The certificate error belongs to the last verification of this thread.
    LoginCertInfo cert{};
    EXPECT_EQ(OmNmsCertVerifyCallback(HTTPTRANS_CERT_ERR_UNTRUSTED, &cert), 0);
    // Result 160 has no fixed code in this map; it takes the error that the callback has just
    // recorded: 19 for untrusted, then 18 for expired. A verification in between on the same
    // thread would change the answer.
    EXPECT_EQ(OmRestGetErrnoWithCert(160u, 0u), 19u);
    EXPECT_EQ(OmNmsCertVerifyCallback(HTTPTRANS_CERT_ERR_EXPIRED, &cert), 0);
    EXPECT_EQ(OmRestGetErrnoWithCert(160u, 0u), 18u);
    // A new thread sees 0 although this one has just recorded an error. The join keeps the check
    // inside the test.
    std::thread([] { EXPECT_EQ(NmsLastCertVerifyErr(), 0u); }).join();
    EXPECT_EQ(OmNmsCertVerifyCallback(0u, nullptr), 0);
}

TEST(NmsHttps, AddressKinds)
{
    struct Row {
        const char *text;
        uint32_t type;
        uint32_t domain;
    };
    // Types are 0 for IPv4, 1 for IPv6, 2 for a name and 3 for neither. Brackets and a zone such
    // as %eth0 still count as IPv6, and "1.2.3.4.5" has one part too many for IPv4, so it is taken
    // as a name.
    const Row rows[] = {{"1.2.3.4", 0u, 0u},      {"::1", 1u, 0u},        {"[::1]", 1u, 0u},
                        {"a,b", 3u, 0u},          {"host.test", 2u, 1u},  {"1.2.3.4.5", 2u, 1u},
                        {"fe80::1%eth0", 1u, 0u}, {"nms.example.test", 2u, 1u}};
    for (const Row &r : rows) {
        EXPECT_EQ(RestGetAddrType(r.text, 64u), r.type) << r.text;
        EXPECT_EQ(RestIsDomain(r.text), r.domain) << r.text;
    }
    EXPECT_EQ(RestGetAddrType(nullptr, 64u), 3u);
    EXPECT_EQ(RestGetAddrType("1.2.3.4", 0u), 3u);
    EXPECT_TRUE(RestIsIpv6Addr("2001:db8::1"));
    EXPECT_FALSE(RestIsIpv6Addr(nullptr));
    EXPECT_EQ(NmsCipherList(1u)->count, 4u);
    // The low 16 bits are the suite's number in the TLS handshake: 0x0300C030 stands for 0xC030.
    EXPECT_EQ(NmsCipherList(7u)->suites[0], 0x0300C030u);
    EXPECT_EQ(NmsCipherList(0u)->count, 12u);
    EXPECT_EQ(NmsCipherList(0u)->suites[11], 0x0300C09Fu);
}

DnsSrvEntry Entry(const char *name, uint16_t priority, uint16_t weight)
{
    DnsSrvEntry e{};
    std::strcpy(e.name, name);
    e.priority = priority;
    e.weight = weight;
    return e;
}

TEST(NmsHttps, SrvAnswersOrderedByPriorityThenWeightedDraws)
{
    // A fixed seed gives the same draws in every run, so the statistical check below cannot fail
    // by chance from one run to the next.
    std::mt19937 gen(20261229u);
    NmsRandomFunc random = [&gen](uint32_t *out) {
        *out = static_cast<uint32_t>(gen());
        return true;
    };
    // Priority 10 first; within it "a" (weight 30) ahead of "b" (weight 10) three times in four.
    std::map<std::string, int> first;
    const int kDraws = 2000;
    for (int i = 0; i < kDraws; ++i) {
        DnsSrvEntry e[3] = {Entry("c", 20, 5), Entry("a", 10, 30), Entry("b", 10, 10)};
        // "c" is put in first but has priority 20, so it must always end up last; the weights only
        // decide between "a" and "b".
        NmsOrderSrvEntries(e, 3u, true, random);
        ASSERT_EQ(e[0].priority, 10u);
        ASSERT_EQ(e[1].priority, 10u);
        ASSERT_STREQ(e[2].name, "c");
        ++first[e[0].name];
    }
    // The share is 30 / (30 + 10) = 0.75, so 1500 of 2000 draws are expected for "a" and 500 for
    // "b". A count that is off by d gives d * d / 375: 63 gives about 10.6 and passes, 64 gives
    // about 10.9 and fails.
    const double expectA = kDraws * 0.75;
    const double expectB = kDraws * 0.25;
    const double chi2 = std::pow(first["a"] - expectA, 2) / expectA + std::pow(first["b"] - expectB, 2) / expectB;
    EXPECT_LT(chi2, 10.83) << first["a"] << " " << first["b"];  // 1 degree of freedom, p = 0.001
    // Weight 0 counts as 1; address answers keep their order before the draws and reach every order.
    std::map<std::string, int> orders;
    for (int i = 0; i < 600; ++i) {
        // With equal weights each of the 3! = 6 orders is expected about 100 times in 600 rounds,
        // so the set of orders seen should be complete.
        DnsSrvEntry e[3] = {Entry("x", 0, 0), Entry("y", 0, 0), Entry("z", 0, 0)};
        NmsOrderSrvEntries(e, 3u, false, random);
        EXPECT_EQ(e[0].weight, 1u);
        ++orders[std::string(e[0].name) + e[1].name + e[2].name];
    }
    EXPECT_EQ(orders.size(), 6u);
    // A failed draw leaves the position as it is.
    DnsSrvEntry e[2] = {Entry("p", 1, 1), Entry("q", 1, 100)};
    // "q" has 100 times the weight of "p", so a working draw would almost always put it first; "p"
    // staying in front shows that the failed draw was not used.
    NmsOrderSrvEntries(e, 2u, true, [](uint32_t *) { return false; });
    EXPECT_STREQ(e[0].name, "p");
}

// The TLS 1.2 suites a client offers in its first ClientHello, read by a plain listener that
// closes the connection after it (TLS 1.3 suites 0x13xx and the renegotiation marker left out).
std::vector<uint16_t> OfferedTls12Suites(const HttpCipherList *ciphers)
{
    const int lfd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    EXPECT_EQ(bind(lfd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    EXPECT_EQ(listen(lfd, 1), 0);
    EXPECT_EQ(getsockname(lfd, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    const std::string url = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
    // The send blocks until its handshake ends, so it needs a thread of its own while this one
    // plays the server. The port is already listening, so the client may connect before accept is
    // called.
    std::thread client([&] {
        HttpTlsParam tls{};
        tls.tls_mode = HTTPTRANS_TLS_VERIFY_SYSTEM;
        tls.https_only = 1u;
        HttpSendParam p{};
        p.url = url.c_str();
        p.method = HTTPTRANS_METHOD_GET;
        p.tls = &tls;
        p.ciphers = ciphers;
        p.timeout1 = 6u;
        p.timeout2 = 12u;
        // The listener hangs up without answering, so the transfer has to fail. This calls the
        // single transfer, not OmRestHttpSynSend, which would connect again after a transient
        // failure.
        EXPECT_NE(vyra_http_syn_send(&p), HTTPTRANS_OK);
        std::free(p.recv_body);
        std::free(p.rsp_headers);
    });
    const int conn = accept(lfd, nullptr, nullptr);
    std::string hello;
    // Record header (5), handshake header (4), version (2), random (32): then the session id.
    while (conn >= 0) {
        char buf[4096];
        const ssize_t n = recv(conn, buf, sizeof buf, 0);
        if (n <= 0) {
            break;
        }
        hello.append(buf, static_cast<size_t>(n));
        // Bytes 3 and 4 hold the record's length, high byte first: 0x02 0x00 means 512, so reading
        // stops at 517 bytes. The size is tested first because those two bytes may not have
        // arrived yet.
        if (hello.size() >= 5u &&
            hello.size() >= 5u + ((static_cast<uint8_t>(hello[3]) << 8u) | static_cast<uint8_t>(hello[4]))) {
            break;
        }
    }
    if (conn >= 0) {
        // Closed before the join, because the client is still waiting for a server reply and would
        // otherwise hold the join until its time-out.
        close(conn);
    }
    client.join();
    close(lfd);
    std::vector<uint16_t> out;
    // Gives 0 past the end, so a hello that was cut short cannot cause a read outside the string.
    auto byte = [&](size_t i) { return i < hello.size() ? static_cast<uint8_t>(hello[i]) : 0u; };
    // 44 bytes reach just as far as the session id's length byte. Type 22 is a handshake record
    // and type 1 a ClientHello.
    if (hello.size() < 44u || byte(0) != 22u || byte(5) != 1u) {
        ADD_FAILURE() << "no ClientHello (" << hello.size() << " bytes)";
        return out;
    }
    // 5 + 4 + 2 + 32 = 43 is the offset of the session id's length. With an id of 32 bytes the
    // next step moves to 76, where two bytes give the length of the suite list, and the suites
    // start at 78.
    size_t at = 43u;
    at += 1u + byte(at);
    const size_t count = ((byte(at) << 8u) | byte(at + 1u)) / 2u;
    at += 2u;
    for (size_t i = 0; i < count; ++i, at += 2u) {
        const uint16_t suite = static_cast<uint16_t>((byte(at) << 8u) | byte(at + 1u));
        if ((suite & 0xFF00u) != 0x1300u && suite != 0x00FFu) {
            out.push_back(suite);
        }
    }
    return out;
}

// The suites of a list the TLS library of this build has at all, in the list's order.
std::vector<uint16_t> Known(const HttpCipherList *list)
{
    std::vector<uint16_t> out;
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    // Asks for every suite, including those left out of ALL, at security level 0, so that the
    // result shows what the library was built with and not what its default policy allows.
    EXPECT_EQ(SSL_CTX_set_cipher_list(ctx, "ALL:COMPLEMENTOFALL:@SECLEVEL=0"), 1);
    // The stack belongs to the context, so it is not freed here and must not be used after
    // SSL_CTX_free.
    STACK_OF(SSL_CIPHER) *all = SSL_CTX_get_ciphers(ctx);
    // The outer loop runs over the given list, which keeps its order in the result; a suite the
    // library lacks is dropped.
    for (uint32_t i = 0; i < list->count; ++i) {
        for (int k = 0; k < sk_SSL_CIPHER_num(all); ++k) {
            if (SSL_CIPHER_get_protocol_id(sk_SSL_CIPHER_value(all, k)) == (list->suites[i] & 0xFFFFu)) {
                out.push_back(static_cast<uint16_t>(list->suites[i] & 0xFFFFu));
                break;
            }
        }
    }
    // Leaves the thread's OpenSSL error queue empty, so that later TLS code on this thread does
    // not pick up an old entry.
    ERR_clear_error();
    SSL_CTX_free(ctx);
    return out;
}

// Each safe mode offers exactly its list's TLS 1.2 suites, in order; the strict list's four are
// always there. (The compatible list's others are finite-field DHE suites: a TLS library built
// without them leaves the two lists the same on the wire.)
TEST(NmsCipherLists, OfferedSuitesOfEachSafeMode)
{
    const std::vector<uint16_t> strict = {0xC030, 0xC02F, 0xC02C, 0xC02B};
    // First shows that the library has all four suites, so a difference in the next check comes
    // from the client and not from the build.
    EXPECT_EQ(Known(NmsCipherList(1u)), strict);
    EXPECT_EQ(OfferedTls12Suites(NmsCipherList(1u)), strict);
    const std::vector<uint16_t> compatible = Known(NmsCipherList(0u));
    // Must hold before the next line, which takes the first four elements by iterator.
    ASSERT_GE(compatible.size(), 4u);
    EXPECT_EQ(std::vector<uint16_t>(compatible.begin(), compatible.begin() + 4), strict);
    // Compared with what this library knows and not with a fixed list, since the suites after the
    // first four depend on the build.
    EXPECT_EQ(OfferedTls12Suites(NmsCipherList(0u)), compatible);
}

}  // namespace nms_https_test
