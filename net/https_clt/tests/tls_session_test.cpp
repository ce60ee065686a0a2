// Sessions of the HTTP client over the TLS layer, against a TLS server of the test's own on
// loopback: what the caller sees of an accepted and of a refused peer.
#include "http_test_util.h"

#include "vyra_test_temp_dir.h"
#include "vyra_test_tls.h"
#include "vyra_test_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new httptest::LibraryEnv);

std::atomic<uint32_t> g_verdict{0};

uint32_t AppCheck(X509 *, uintptr_t)
{
    return g_verdict.load();
}

struct SessionCase {
    const char *name;
    bool foreignCa;
    uint32_t verdict;
    uint32_t firstEvent;
};

class TlsSessionTest : public ::testing::TestWithParam<SessionCase> {};

TEST_P(TlsSessionTest, PeerIsAcceptedOrTheConnectFails)
{
    const SessionCase &c = GetParam();
    vyra::test::CertSpec spec;
    spec.commonName = "device";
    spec.subjectAltName = "IP:127.0.0.1";
    vyra::test::TestPki pki = vyra::test::TestPki::Make(spec);
    vyra::test::TestPki other = vyra::test::TestPki::Make(spec, "Other CA");
    vyra::test::TlsTestServer server(pki.server.get(), pki.serverKey.get(), {});
    vyra::test::TempDir dir;
    ASSERT_TRUE(vyra::test::WriteCertPem((c.foreignCa ? other : pki).ca.get(), dir / "ca.pem"));

    HttpsCtlPara *set = nullptr;
    ASSERT_EQ(VQSP_HTTPS_CreateCtlPara(&set), 0u);
    ASSERT_EQ(VQSP_HTTPS_SetTrustCaFileListInDir(set, dir.path().c_str()), 0u);
    ASSERT_EQ(VQSP_HTTPS_SetVerifyMode(set, 1), 0u);
    ASSERT_EQ(VQSP_HTTPS_SetVerify(set, AppCheck), 0u);
    ASSERT_EQ(VQSP_HTTPS_FinalCtlPara(set), 0u);
    g_verdict = c.verdict;
    {
        httptest::Client client;
        ASSERT_EQ(VQSP_HTTP_ClientSetSslCtrlHandle(client.handle, set), 0u);
        const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
        ASSERT_EQ(VQSP_HTTP_ClientSetRequestLine(client.handle, "GET", url.c_str(), "HTTP/1.1"), 0u);
        ASSERT_EQ(VQSP_HTTP_ClientConnectTo(client.handle), 0u);
        ASSERT_TRUE(client.WaitEvent(c.firstEvent));
        if (c.firstEvent == VQSP_HTTP_EVT_CONNECTED) {
            EXPECT_EQ(client.Count(VQSP_HTTP_EVT_CONNECT_FAIL), 0u);
            ASSERT_TRUE(client.Request(1));
            EXPECT_EQ(client.Body(), "ok");
        } else {
            EXPECT_EQ(client.Count(VQSP_HTTP_EVT_CONNECT_FAIL), 1u);
            EXPECT_EQ(client.Count(VQSP_HTTP_EVT_CONNECTED), 0u);
            EXPECT_EQ(server.requests(), 0);
            // The TCP thread closes the slot after the event; the stop below waits for that so
            // that it finds no connection (a stop racing the close is the session code's case).
            EXPECT_TRUE(vyra::test::WaitFor([&] {
                return client.Record()->slot.load() == UINT32_MAX;
            }));
        }
    }
    EXPECT_EQ(VQSP_HTTPS_DestroyCtlPara(set), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Peers, TlsSessionTest,
    ::testing::Values(SessionCase{"Trusted", false, 0, VQSP_HTTP_EVT_CONNECTED},
                      SessionCase{"WrongCa", true, 0, VQSP_HTTP_EVT_CONNECT_FAIL},
                      SessionCase{"AppCheckRefuses", false, 1, VQSP_HTTP_EVT_CONNECT_FAIL}),
    [](const ::testing::TestParamInfo<SessionCase> &info) { return std::string(info.param.name); });

} // namespace
