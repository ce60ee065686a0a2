// The client against real servers on loopback: nginx (keep-alive, large bodies, Basic
// authentication), apache2 (Digest authentication) and tinyproxy (a proxy asking for Basic
// authentication).
#include <gtest/gtest.h>

#include <string>

#include <openssl/evp.h>

#include "http_test_servers.h"
#include "http_test_util.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_tls.h"

using httptest::Client;
using httptest::Url;

namespace {

::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new httptest::LibraryEnv);

// Fills n bytes from a linear congruential generator in wrapping 32-bit arithmetic, so the same n
// and seed give the same bytes on each run; seed 7 starts x at 1401181144. The result may hold
// zero bytes and must be handled by its length, not as a C string.
std::string Pattern(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat quickly: the
        // lowest byte of x has a period of only 256, which would hide a piece of the body lost or
        // moved by a multiple of that.
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

class NginxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip or a failed assertion in SetUp keeps the test body from running, so the tests
        // below can rely on a started server.
        if (!httptest::Nginx::Available()) {
            GTEST_SKIP() << "nginx is not installed (" << httptest::Nginx::kBinary << ")";
        }
        nginx.AddFile("small.txt", "small body\n");
        nginx.AddFile("auth/secret.txt", "behind the password\n");
        // The pattern is ready here because member initialisers run when the fixture is built,
        // before SetUp.
        nginx.AddFile("big.bin", big);
        ASSERT_TRUE(nginx.Start()) << nginx.ErrorLog();
    }

    httptest::Nginx nginx;
    // 1 << 20 is 1048576 bytes. Each test gets its own fixture, so the pattern and the server are
    // made anew for each.
    const std::string big = Pattern(1 << 20, 7);
};

TEST_F(NginxTest, KeepAliveSequenceOnOneConnection)
{
    Client c;
    std::vector<std::string> connections;
    // Keeps the X-Conn header of each completed answer. An answer without the header adds nothing,
    // so it shows up as a count below 20 further down.
    c.hook = [&](Client &self, uint32_t ev) {
        char value[32];
        if (ev == VQSP_HTTP_EVT_COMPLETE &&
            VQSP_HTTP_ClientGetHeader(self.handle, "X-Conn", 0, value, sizeof value) == 0) {
            connections.push_back(value);
        }
    };
    ASSERT_TRUE(c.Connect(Url(nginx.port(), "/small.txt")));
    // The argument is the running number of the exchange on this client, so it grows by one with
    // each request.
    for (size_t i = 1; i <= 20; ++i) {
        ASSERT_TRUE(c.Request(i)) << i;
    }
    // This has to be fatal: the next line reads connections[0], which does not exist in an empty
    // vector. Twenty equal values are what shows that no request moved to another connection.
    ASSERT_EQ(connections.size(), 20u);
    EXPECT_EQ(std::count(connections.begin(), connections.end(), connections[0]), 20);
    // Body() gathers the bytes of all answers until ClearBody, so 20 answers of 11 bytes give 220
    // bytes.
    std::string expected;
    for (int i = 0; i < 20; ++i) {
        expected += "small body\n";
    }
    EXPECT_EQ(c.Body(), expected);
}

TEST_F(NginxTest, LargeBodyIntoTheRegisteredBuffer)
{
    Client c;
    // The body needs at least 64 fills of this buffer (1048576 / 16384), so the test covers its
    // reuse within one answer.
    c.UseBuffer(16384);
    ASSERT_TRUE(c.Connect(Url(nginx.port(), "/big.bin")));
    ASSERT_TRUE(c.Request(1));
    ASSERT_EQ(c.Body().size(), big.size());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two binary strings of 1 MiB; the
    // size was checked just before.
    EXPECT_TRUE(c.Body() == big);
    // The same connection serves the next one.
    c.ClearBody();
    ASSERT_TRUE(c.Request(2));
    EXPECT_TRUE(c.Body() == big);
}

TEST_F(NginxTest, BasicAuthenticationAnsweredAndRefused)
{
    Client good;
    // Lets the server credential go out over plain HTTP. Without it the 401 would end in a failed
    // authentication instead of a second request.
    ASSERT_EQ(VQSP_HTTP_ClientSetPlainAuth(good.handle, 1), 0u);
    ASSERT_EQ(VQSP_HTTP_ClientSetCredential(good.handle, "user", "secret", HTTP_CREDENTIAL_SERVER), 0u);
    ASSERT_TRUE(good.Connect(Url(nginx.port(), "/auth/secret.txt")));
    ASSERT_EQ(VQSP_HTTP_ClientSendHead(good.handle), 0u);
    ASSERT_TRUE(good.WaitEvent(VQSP_HTTP_EVT_COMPLETE));
    // The 401 that was answered is not among the statuses; it shows only as its own event, counted
    // below.
    EXPECT_EQ(good.Statuses(), std::vector<uint32_t>{200});
    EXPECT_EQ(good.Body(), "behind the password\n");
    EXPECT_EQ(good.Count(VQSP_HTTP_EVT_401), 1u);

    Client bad;
    ASSERT_EQ(VQSP_HTTP_ClientSetPlainAuth(bad.handle, 1), 0u);
    ASSERT_EQ(VQSP_HTTP_ClientSetCredential(bad.handle, "user", "wrong", HTTP_CREDENTIAL_SERVER), 0u);
    ASSERT_TRUE(bad.Connect(Url(nginx.port(), "/auth/secret.txt")));
    ASSERT_EQ(VQSP_HTTP_ClientSendHead(bad.handle), 0u);
    ASSERT_TRUE(bad.WaitEvent(VQSP_HTTP_EVT_AUTH_FAIL));
    // One 401 is the challenge to the bare request, the other the refusal of the wrong password.
    // The session then gives up instead of trying a third time.
    EXPECT_EQ(bad.Count(VQSP_HTTP_EVT_401), 2u);
    EXPECT_EQ(bad.Count(VQSP_HTTP_EVT_COMPLETE), 0u);
}

TEST_F(NginxTest, ProxyAsksForBasicAuthentication)
{
    if (!httptest::Tinyproxy::Available()) {
        GTEST_SKIP() << "tinyproxy is not installed (" << httptest::Tinyproxy::kBinary << ")";
    }
    httptest::Tinyproxy proxy;
    ASSERT_TRUE(proxy.Start("puser", "ppass")) << proxy.Log();
    Client c;
    const HttpProxy p{2, "127.0.0.1"};
    ASSERT_EQ(VQSP_HTTP_ClientSetProxy(c.handle, &p, proxy.port()), 0u);
    // No ClientSetPlainAuth call is made here: that setting is needed for the server credential on
    // plain HTTP, not for the one meant for the proxy.
    ASSERT_EQ(VQSP_HTTP_ClientSetCredential(c.handle, "puser", "ppass", HTTP_CREDENTIAL_PROXY), 0u);
    ASSERT_TRUE(c.Connect(Url(nginx.port(), "/small.txt")));
    ASSERT_EQ(VQSP_HTTP_ClientSendHead(c.handle), 0u);
    ASSERT_TRUE(c.WaitEvent(VQSP_HTTP_EVT_COMPLETE)) << proxy.Log();
    EXPECT_EQ(c.Count(VQSP_HTTP_EVT_407), 1u);
    EXPECT_EQ(c.Statuses(), std::vector<uint32_t>{200});
    EXPECT_EQ(c.Body(), "small body\n");

    Client refused;
    ASSERT_EQ(VQSP_HTTP_ClientSetProxy(refused.handle, &p, proxy.port()), 0u);
    ASSERT_EQ(VQSP_HTTP_ClientSetCredential(refused.handle, "puser", "nope", HTTP_CREDENTIAL_PROXY), 0u);
    ASSERT_TRUE(refused.Connect(Url(nginx.port(), "/small.txt")));
    ASSERT_EQ(VQSP_HTTP_ClientSendHead(refused.handle), 0u);
    // tinyproxy refuses a wrong pair with 401 rather than a second 407: the exchange ends with
    // the failed authentication either way, and nothing comes through.
    ASSERT_TRUE(vyra::test::WaitFor([&] {
        // Either event satisfies the sum, but exactly one of them may come.
        return refused.Count(VQSP_HTTP_EVT_PROXY_AUTH_FAIL) + refused.Count(VQSP_HTTP_EVT_AUTH_FAIL) == 1;
    }, 15000)) << ::testing::PrintToString(refused.Events());
    EXPECT_EQ(refused.Count(VQSP_HTTP_EVT_407), 1u);
    EXPECT_EQ(refused.Count(VQSP_HTTP_EVT_COMPLETE), 0u);
}

// A TLS session through the proxy: CONNECT, the proxy's 407 answered, TLS inside the tunnel.
TEST(ProxyTunnel, ConnectWithBasicAuthenticationThenTls)
{
    if (!httptest::Tinyproxy::Available()) {
        GTEST_SKIP() << "tinyproxy is not installed (" << httptest::Tinyproxy::kBinary << ")";
    }
    vyra::test::CertSpec spec;
    spec.commonName = "device";
    // The URL below names the host by address and verification is on, so the certificate must
    // carry that address as an IP entry.
    spec.subjectAltName = "IP:127.0.0.1";
    vyra::test::TestPki pki = vyra::test::TestPki::Make(spec);
    vyra::test::TempDir dir;
    ASSERT_TRUE(vyra::test::WriteCertPem(pki.ca.get(), dir / "ca.pem"));
    vyra::test::TlsTestServer::Options options;
    // Content-Length must match the text: "tunnelled" is 9 bytes.
    options.answer = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\ntunnelled";
    vyra::test::TlsTestServer server(pki.server.get(), pki.serverKey.get(), options);
    httptest::Tinyproxy proxy;
    // The proxy is started after the TLS server because it is given that server's port.
    ASSERT_TRUE(proxy.Start("puser", "ppass", server.port())) << proxy.Log();

    HttpsCtlPara *set = nullptr;
    ASSERT_EQ(VQSP_HTTPS_CreateCtlPara(&set), 0u);
    // Points at the directory ca.pem was written to above; dir must outlive this use.
    ASSERT_EQ(VQSP_HTTPS_SetTrustCaFileListInDir(set, dir.path().c_str()), 0u);
    ASSERT_EQ(VQSP_HTTPS_SetVerifyMode(set, 1), 0u);
    ASSERT_EQ(VQSP_HTTPS_FinalCtlPara(set), 0u);
    {
        // The client lives in an inner scope so that it is gone before the control parameters it
        // uses are destroyed.
        Client c;
        const HttpProxy p{2, "127.0.0.1"};
        ASSERT_EQ(VQSP_HTTP_ClientSetSslCtrlHandle(c.handle, set), 0u);
        ASSERT_EQ(VQSP_HTTP_ClientSetProxy(c.handle, &p, proxy.port()), 0u);
        ASSERT_EQ(VQSP_HTTP_ClientSetCredential(c.handle, "puser", "ppass", HTTP_CREDENTIAL_PROXY), 0u);
        ASSERT_TRUE(c.Connect("https://127.0.0.1:" + std::to_string(server.port()) + "/inside"))
            << ::testing::PrintToString(c.Events()) << proxy.Log();
        // Checked before any request is sent: the 407 belongs to the CONNECT made while
        // connecting.
        EXPECT_EQ(c.Count(VQSP_HTTP_EVT_407), 1u);
        ASSERT_TRUE(c.Request(1)) << ::testing::PrintToString(c.Events());
        EXPECT_EQ(c.Body(), "tunnelled");
        // The CONNECT ends at the proxy, so the TLS server sees just the one request inside the
        // tunnel.
        EXPECT_EQ(server.requests(), 1);
    }
    EXPECT_EQ(VQSP_HTTPS_DestroyCtlPara(set), 0u);
}

// Digest (qop "auth", MD5) answered to an independent server; a wrong password is refused.
TEST(ApacheDigest, AnsweredAndRefused)
{
    if (!httptest::Apache::Available()) {
        GTEST_SKIP() << "apache2 with mod_auth_digest is not installed (" << httptest::Apache::kBinary << ")";
    }
    // The password file holds MD5(user:realm:password), computed here as the server expects it.
    unsigned char digest[16];
    unsigned int n = 0;
    // User, realm and password must stay the same as in the Start call and the good client's
    // credential; a change in one place alone makes the right password fail.
    const std::string a1 = "user:vyra realm:secret";
    ASSERT_EQ(EVP_Digest(a1.data(), a1.size(), digest, &n, EVP_md5(), nullptr), 1);
    // 16 digest bytes give 32 hex digits, and one more place is for the terminator that the
    // std::string built from it relies on.
    char hex[33];
    httpCvtHex(digest, hex, 16, 32);
    httptest::Apache apache;
    ASSERT_TRUE(apache.Start("vyra realm", "user:vyra realm:" + std::string(hex) + "\n", "digest page\n"))
        << apache.ErrorLog();
    const std::string url = Url(apache.port(), "/private/page.txt");

    Client good;
    ASSERT_EQ(VQSP_HTTP_ClientSetPlainAuth(good.handle, 1), 0u);
    ASSERT_EQ(VQSP_HTTP_ClientSetCredential(good.handle, "user", "secret", HTTP_CREDENTIAL_SERVER), 0u);
    ASSERT_TRUE(good.Connect(url));
    ASSERT_EQ(VQSP_HTTP_ClientSendHead(good.handle), 0u);
    ASSERT_TRUE(good.WaitEvent(VQSP_HTTP_EVT_COMPLETE)) << apache.ErrorLog();
    EXPECT_EQ(good.Statuses(), std::vector<uint32_t>{200});
    EXPECT_EQ(good.Body(), "digest page\n");
    // A single 401 shows that the first digest answer was accepted.
    EXPECT_EQ(good.Count(VQSP_HTTP_EVT_401), 1u);

    Client bad;
    ASSERT_EQ(VQSP_HTTP_ClientSetPlainAuth(bad.handle, 1), 0u);
    ASSERT_EQ(VQSP_HTTP_ClientSetCredential(bad.handle, "user", "wrong", HTTP_CREDENTIAL_SERVER), 0u);
    ASSERT_TRUE(bad.Connect(url));
    ASSERT_EQ(VQSP_HTTP_ClientSendHead(bad.handle), 0u);
    ASSERT_TRUE(bad.WaitEvent(VQSP_HTTP_EVT_AUTH_FAIL));
    EXPECT_EQ(bad.Count(VQSP_HTTP_EVT_COMPLETE), 0u);
}

} // namespace
