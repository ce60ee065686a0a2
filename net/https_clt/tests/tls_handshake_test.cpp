// Handshakes advanced by HTTPS_Select against TLS servers of the test's own on loopback:
// who is accepted, who is refused, and what a silent peer costs.
#include "tls_test_client.h"

#include "vyra_test_temp_dir.h"
#include "vyra_test_tls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

using vyra::test::CertSpec;
using vyra::test::TestPki;
using vyra::test::TlsTestServer;
using tlstest::Outcome;
using tlstest::TlsConn;

namespace {

// Runs real handshakes over loopback and checks which servers the client accepts. A typical test
// makes a small PKI, starts a server with it, builds a client set that trusts a CA folder, and
// steps a connection until it is done or has failed. The callbacks AppCheck and CountingSleep take
// no test object, so they report through these file-wide variables. SetUp resets those of the
// check; a test that counts sleeps zeroes the other two itself. Connections live in an inner
// block, so they are closed before their set is destroyed.
std::atomic<int> g_checkCalls{0};
std::atomic<uintptr_t> g_checkUserData{0};
std::atomic<uint32_t> g_checkVerdict{0};

// A verdict of 0 accepts and any other refuses. A call without a certificate answers 99, so it
// fails the handshake even when the verdict is 0.
uint32_t AppCheck(X509 *certificate, uintptr_t userData)
{
    ++g_checkCalls;
    g_checkUserData.store(userData);
    return certificate != nullptr ? g_checkVerdict.load() : 99;
}

std::atomic<int> g_sleeps{0};
std::atomic<uint32_t> g_sleptMs{0};

// Stands in for the real sleep and returns at once, so tries and waiting time can be counted
// without waiting.
void CountingSleep(uint32_t ms)
{
    ++g_sleeps;
    g_sleptMs += ms;
}

CertSpec ServerSpec(const std::string &san)
{
    CertSpec spec;
    spec.commonName = "device";
    spec.subjectAltName = san;
    return spec;
}

class TlsHandshakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tlstest::InitLayer());
        ASSERT_FALSE(dir_.path().empty());
        // The variables outlive a test, so counts or a refusing verdict of the test before would
        // carry over.
        g_checkCalls = 0;
        g_checkUserData = 0;
        g_checkVerdict = 0;
    }
    void TearDown() override
    {
        // Runs even after an ASSERT has ended the test, so neither the replaced sleep nor a longer
        // time-out reaches the next test.
        HttpsSetSleepSeam(nullptr);
        ASSERT_EQ(VQSP_HTTPS_SetSslShakeHandTimeOut(3), HTTPS_OK);
    }

    // A CA folder holding pki's CA.
    std::string TrustDir(const TestPki &pki)
    {
        // The ".pem" ending matters, because folder loading takes no other files.
        EXPECT_TRUE(vyra::test::WriteCertPem(pki.ca.get(), dir_ / "ca.pem"));
        return dir_.path();
    }

    vyra::test::TempDir dir_;
};

TEST_F(TlsHandshakeTest, TrustedServerIsAcceptedAndAnswersThroughTheLayer)
{
    TestPki pki = TestPki::Make(ServerSpec("DNS:localhost,IP:127.0.0.1"));
    TlsTestServer server(pki.server.get(), pki.serverKey.get(), {});
    HttpsCtlPara *set = tlstest::MakeSet(TrustDir(pki), AppCheck);
    ASSERT_NE(set, nullptr);
    const uintptr_t userData = static_cast<uintptr_t>(0x1234567890ABCDEFull); // wider than 32 bits
    {
        // The inner block closes the connection before the set it uses is destroyed.
        TlsConn conn(set, "https://127.0.0.1:" + std::to_string(server.port()) + "/x", server.port(), userData);
        ASSERT_TRUE(conn.ok());
        ASSERT_EQ(conn.Handshake(), Outcome::kDone);
        // Asked once for the handshake, not once for each certificate of the chain.
        EXPECT_EQ(g_checkCalls.load(), 1);
        EXPECT_EQ(g_checkUserData.load(), userData);
        SSL *ssl = nullptr;
        ASSERT_EQ(SSLSOC_GetSsl(conn.socket(), &ssl), HTTPS_OK);
        EXPECT_STREQ(SSL_get_version(ssl), "TLSv1.2");

        ASSERT_TRUE(conn.Send("GET / HTTP/1.1\r\nHost:127.0.0.1\r\n\r\n"));
        // 40 is the length of the whole answer: 17 + 19 bytes of header lines, 2 for the empty
        // line and 2 for "ok".
        std::string answer = conn.Receive(40);
        EXPECT_EQ(answer, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");

        // The finished handshake's session is kept under the socket's host.
        SSL_SESSION *stored = nullptr;
        // The URL has no port although the connection used one, so sessions are kept by host.
        EXPECT_EQ(SSLSES_GetSession("https://127.0.0.1/", &stored), HTTPS_OK);
        EXPECT_NE(stored, nullptr);
    }
    EXPECT_EQ(VQSP_HTTPS_DestroyCtlPara(set), HTTPS_OK);
}

// Each case: what the server presents and what the client set holds; the handshake must end
// as expected.
struct RefusalCase {
    // Becomes part of the googletest name, so it must be unique and made of letters and digits.
    const char *name;
    int serverMinVersion;
    bool foreignCa;          // the client trusts another CA than the one that signed the server
    const char *san;         // the server certificate's alternative names
    uint32_t checkVerdict;   // the application check's answer
    Outcome expected;
};

// Takes SetUp, TearDown and TrustDir from the base fixture; each case runs as a test of its own
// with a new folder.
class TlsRefusalTest : public TlsHandshakeTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(TlsRefusalTest, HandshakeEndsAsExpected)
{
    const RefusalCase &c = GetParam();
    TestPki pki = TestPki::Make(ServerSpec(c.san));
    TlsTestServer::Options options;
    options.minVersion = c.serverMinVersion;
    TlsTestServer server(pki.server.get(), pki.serverKey.get(), options);
    std::string caDir;
    TestPki other;
    if (c.foreignCa) {
        other = TestPki::Make(ServerSpec(""), "Other CA");
        // The folder holds this other CA alone, so the server's issuer cannot be found.
        caDir = TrustDir(other);
    } else {
        caDir = TrustDir(pki);
    }
    // Has to follow SetUp, which resets the verdict to 0, and come before the handshake that reads
    // it.
    g_checkVerdict = c.checkVerdict;
    HttpsCtlPara *set = tlstest::MakeSet(caDir, AppCheck);
    ASSERT_NE(set, nullptr);
    {
        TlsConn conn(set, "https://127.0.0.1:" + std::to_string(server.port()), server.port());
        ASSERT_TRUE(conn.ok());
        EXPECT_EQ(conn.Handshake(), c.expected);
        if (c.expected == Outcome::kFailed) {
            // A failed handshake must not also be reported as done.
            EXPECT_EQ(conn.Option(HTTPS_SO_HANDSHAKE_DONE), 0);
        }
    }
    EXPECT_EQ(VQSP_HTTPS_DestroyCtlPara(set), HTTPS_OK);
}

// Compare with AddressInAltNames, which is accepted: each refused case departs from it in one
// respect, be it version, CA, verdict or name. One matching entry among several is enough. In the
// last case no names are compared and the chain decides alone.
INSTANTIATE_TEST_SUITE_P(
    Peers, TlsRefusalTest,
    ::testing::Values(RefusalCase{"Tls13OnlyServer", TLS1_3_VERSION, false, "IP:127.0.0.1", 0, Outcome::kFailed},
                      RefusalCase{"WrongCa", TLS1_2_VERSION, true, "IP:127.0.0.1", 0, Outcome::kFailed},
                      RefusalCase{"AppCheckRefuses", TLS1_2_VERSION, false, "IP:127.0.0.1", 1, Outcome::kFailed},
                      RefusalCase{"OtherHostInAltNames", TLS1_2_VERSION, false, "DNS:other.example", 0,
                                  Outcome::kFailed},
                      RefusalCase{"OtherAddressInAltNames", TLS1_2_VERSION, false, "IP:127.0.0.2", 0,
                                  Outcome::kFailed},
                      RefusalCase{"AddressInAltNames", TLS1_2_VERSION, false, "DNS:x.example,IP:127.0.0.1", 0,
                                  Outcome::kDone},
                      RefusalCase{"NoAltNamesChainAlone", TLS1_2_VERSION, false, "", 0, Outcome::kDone}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

TEST_F(TlsHandshakeTest, WithoutVerificationTheApplicationCheckIsNotAsked)
{
    // With verification on, this name alone would end the handshake, as OtherHostInAltNames shows.
    // Here neither the name nor the check counts.
    TestPki pki = TestPki::Make(ServerSpec("DNS:other.example"));
    TlsTestServer server(pki.server.get(), pki.serverKey.get(), {});
    g_checkVerdict = 1; // would refuse, were it asked
    HttpsCtlPara *set = tlstest::MakeSet("", AppCheck);
    ASSERT_NE(set, nullptr);
    {
        TlsConn conn(set, "https://127.0.0.1:" + std::to_string(server.port()), server.port());
        EXPECT_EQ(conn.Handshake(), Outcome::kDone);
    }
    EXPECT_EQ(g_checkCalls.load(), 0);
    EXPECT_EQ(VQSP_HTTPS_DestroyCtlPara(set), HTTPS_OK);
}

TEST_F(TlsHandshakeTest, SetBoundToTheHostGovernsASocketWithoutItsOwn)
{
    TestPki pki = TestPki::Make(ServerSpec("IP:127.0.0.1"));
    TlsTestServer server(pki.server.get(), pki.serverKey.get(), {});
    g_checkVerdict = 1;
    HttpsCtlPara *refusing = tlstest::MakeSet(TrustDir(pki), AppCheck);
    ASSERT_NE(refusing, nullptr);
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port());
    ASSERT_EQ(VQSP_HTTPS_SetCtlParaToUrl(url.c_str(), refusing), HTTPS_OK);
    {
        // Done step by step because TlsConn is handed a set, while this socket must find one by
        // its host. The URL has to be in place before HTTPS_Connect, which refuses a socket
        // without a set.
        int s = HTTPS_Socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_EQ(SSLSOC_AddSocket(s), HTTPS_OK);
        ASSERT_EQ(SSLSOC_SetUrl(s, "https://127.0.0.1:1/"), HTTPS_OK); // the port does not count
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(server.port());
        ASSERT_EQ(HTTPS_Connect(s, reinterpret_cast<sockaddr *>(&a), sizeof(a)), 0);
        // Tells the layer that TCP is connected; from then on HTTPS_Select advances the handshake.
        int32_t up = 1;
        ASSERT_EQ(HTTPS_SetSockOpt(s, HTTPS_SOL_TLS, HTTPS_SO_TCP_UP, &up, sizeof(up)), 0);
        int32_t failed = 0;
        // The limit keeps a handshake that never settles from hanging the test. It then ends with
        // failed still 0 and the check below reports it.
        for (int i = 0; i < 400 && failed == 0; ++i) {
            timeval zero{0, 0};
            (void)HTTPS_Select(0, nullptr, nullptr, nullptr, &zero);
            // The length is both input and output, so it is set again in each round.
            socklen_t len = sizeof(failed);
            ASSERT_EQ(HTTPS_GetSockOpt(s, HTTPS_SOL_TLS, HTTPS_SO_HANDSHAKE_FAILED, &failed, &len), 0);
        }
        EXPECT_EQ(failed, 1);
        EXPECT_EQ(g_checkCalls.load(), 1); // the bound set's check refused
        (void)HTTPS_Close(s);
    }
    EXPECT_EQ(VQSP_HTTPS_DestroyCtlPara(refusing), HTTPS_OK);
}

TEST_F(TlsHandshakeTest, SocketWithoutAnyFinalisedSetGetsNoTlsObject)
{
    int s = HTTPS_Socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(SSLSOC_AddSocket(s), HTTPS_OK);
    ASSERT_EQ(SSLSOC_SetUrl(s, "https://unbound.example/"), HTTPS_OK);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(9); // no set: the layer refuses before anything is sent
    // HTTPS_Connect returns the layer's code itself, so the int is cast before comparing.
    EXPECT_EQ(static_cast<uint32_t>(HTTPS_Connect(s, reinterpret_cast<sockaddr *>(&a), sizeof(a))),
              HTTPS_E_NOT_FINALISED);
    // Starts out as a non-null value, so the null below proves that the call wrote it.
    SSL *ssl = reinterpret_cast<SSL *>(1);
    EXPECT_EQ(SSLSOC_GetSsl(s, &ssl), HTTPS_OK);
    EXPECT_EQ(ssl, nullptr);
    EXPECT_EQ(HTTPS_Close(s), 0);
    // Closing also takes the socket out of the layer's list.
    EXPECT_EQ(SSLSOC_IsSslSocket(s), 0u);
}

// A server that accepts TCP and never answers: the handshake gives up after 20 tries per
// second of the configured time-out, 50 ms apart (slept through the seam).
class TlsSilentPeerTest : public TlsHandshakeTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(TlsSilentPeerTest, HandshakeFailsAfterItsTimeOut)
{
    const uint32_t seconds = GetParam();
    ASSERT_EQ(VQSP_HTTPS_SetSslShakeHandTimeOut(seconds), HTTPS_OK);
    TestPki pki = TestPki::Make(ServerSpec("IP:127.0.0.1"));
    TlsTestServer::Options options;
    options.mode = TlsTestServer::Mode::kSilent;
    // A silent server presents nothing and needs no certificate; the PKI is there to give the
    // client a CA folder.
    TlsTestServer server(nullptr, nullptr, options);
    HttpsCtlPara *set = tlstest::MakeSet(TrustDir(pki));
    ASSERT_NE(set, nullptr);
    // Zeroed here because SetUp leaves the sleep counters alone.
    g_sleeps = 0;
    g_sleptMs = 0;
    HttpsSetSleepSeam(CountingSleep);
    {
        TlsConn conn(set, "https://127.0.0.1", server.port());
        EXPECT_EQ(conn.Handshake(), Outcome::kFailed);
    }
    HttpsSetSleepSeam(nullptr);
    // For 3 seconds this is 60 sleeps of 50 ms, 3000 ms in all; for 9 seconds 180 sleeps and 9000
    // ms.
    EXPECT_EQ(g_sleeps.load(), static_cast<int>(20 * seconds));
    EXPECT_EQ(g_sleptMs.load(), 1000 * seconds);
    EXPECT_EQ(VQSP_HTTPS_DestroyCtlPara(set), HTTPS_OK);
}

// Two values show that the number of tries follows the setting and is not fixed.
INSTANTIATE_TEST_SUITE_P(TimeOuts, TlsSilentPeerTest, ::testing::Values(3u, 9u));

TEST_F(TlsHandshakeTest, SilentPeersShareOneSelectsBudgetOfTries)
{
    TestPki pki = TestPki::Make(ServerSpec("IP:127.0.0.1"));
    TlsTestServer::Options options;
    options.mode = TlsTestServer::Mode::kSilent;
    TlsTestServer server(nullptr, nullptr, options);
    HttpsCtlPara *set = tlstest::MakeSet(TrustDir(pki));
    ASSERT_NE(set, nullptr);
    {
        TlsConn first(set, "https://127.0.0.1", server.port());
        TlsConn second(set, "https://127.0.0.1", server.port());
        // Both connected before the layer's select sees either as up.
        for (const TlsConn *c : {&first, &second}) {
            KsopFdSet w;
            KSOP_FD_ZERO(&w);
            KSOP_FD_SET(c->socket(), &w);
            // KSOP_Select is used because HTTPS_Select would already start on the first handshake.
            // A writable socket means that connecting has ended, and without a time-out the call
            // waits for that.
            ASSERT_EQ(KSOP_Select(0, nullptr, &w, nullptr, nullptr), 1);
            int32_t up = 1;
            ASSERT_EQ(HTTPS_SetSockOpt(c->socket(), HTTPS_SOL_TLS, HTTPS_SO_TCP_UP, &up, sizeof(up)), 0);
        }
        g_sleeps = 0;
        HttpsSetSleepSeam(CountingSleep);
        timeval zero{0, 0};
        EXPECT_EQ(HTTPS_Select(0, nullptr, nullptr, nullptr, &zero), 0);
        HttpsSetSleepSeam(nullptr);
        // One select holds up the thread for one time-out at most, however many peers are silent.
        EXPECT_EQ(g_sleeps.load(), 60);
        // Both peers fail within this one select, including the one that did not get a budget of
        // its own.
        EXPECT_EQ(first.State(), Outcome::kFailed);
        EXPECT_EQ(second.State(), Outcome::kFailed);
    }
    EXPECT_EQ(VQSP_HTTPS_DestroyCtlPara(set), HTTPS_OK);
}

TEST_F(TlsHandshakeTest, DecryptedBytesLeftAfterAReadMakeTheSocketReadable)
{
    TestPki pki = TestPki::Make(ServerSpec("IP:127.0.0.1"));
    TlsTestServer::Options options;
    // Fits in one TLS record, which holds up to 16384 bytes, so a single read can decrypt all of
    // it.
    options.answer = std::string(3000, 'a');
    TlsTestServer server(pki.server.get(), pki.serverKey.get(), options);
    HttpsCtlPara *set = tlstest::MakeSet(TrustDir(pki));
    ASSERT_NE(set, nullptr);
    {
        TlsConn conn(set, "https://127.0.0.1", server.port());
        ASSERT_EQ(conn.Handshake(), Outcome::kDone);
        ASSERT_TRUE(conn.Send("GET / HTTP/1.1\r\n\r\n"));
        std::string first = conn.Receive(100, 100);
        // 100 bytes are taken, and 2900 of the 3000 stay behind in the TLS object.
        ASSERT_EQ(first.size(), 100u);
        uint16_t flags = 0;
        ASSERT_EQ(SSLSOC_GetFlag(conn.socket(), &flags), HTTPS_OK);
        EXPECT_NE(flags & HTTPS_SOCK_PENDING, 0);
        // The whole record already sits decrypted in the TLS object, so the socket itself has
        // nothing to read; select still reports it at once.
        KsopFdSet r;
        KSOP_FD_ZERO(&r);
        KSOP_FD_SET(conn.socket(), &r);
        timeval zero{0, 0};
        // With a zero time-out the result cannot come from data that arrives while waiting.
        EXPECT_EQ(HTTPS_Select(0, &r, nullptr, nullptr, &zero), 1);
        EXPECT_EQ(KSOP_FD_ISSET(conn.socket(), &r), 1);
        std::string rest = conn.Receive(2900, 4096);
        EXPECT_EQ(first + rest, std::string(3000, 'a'));
        ASSERT_EQ(SSLSOC_GetFlag(conn.socket(), &flags), HTTPS_OK);
        // The flag must clear once the rest is read; otherwise select would go on reporting a
        // socket with nothing to give.
        EXPECT_EQ(flags & HTTPS_SOCK_PENDING, 0);
    }
    EXPECT_EQ(VQSP_HTTPS_DestroyCtlPara(set), HTTPS_OK);
}

} // namespace
