// Redirects between plain HTTP and TLS: a plain session follows a redirect onto TLS at another
// origin; a TLS session never follows one down to plain HTTP.
#include <gtest/gtest.h>

#include <string>

#include "http_test_util.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_tls.h"

using httptest::Client;
using httptest::Ok;
using httptest::ScriptServer;
using httptest::Url;

namespace {

class TlsRedirect : public ::testing::Test {
protected:
    void SetUp() override
    {
        vyra::test::CertSpec spec;
        spec.commonName = "device";
        spec.subjectAltName = "IP:127.0.0.1";
        pki_ = vyra::test::TestPki::Make(spec);
        // The CA file has to be in the directory before the parameters are pointed at it.
        ASSERT_TRUE(vyra::test::WriteCertPem(pki_.ca.get(), dir_ / "ca.pem"));
        ASSERT_EQ(VQSP_HTTPS_CreateCtlPara(&set_), 0u);
        ASSERT_EQ(VQSP_HTTPS_SetTrustCaFileListInDir(set_, dir_.path().c_str()), 0u);
        ASSERT_EQ(VQSP_HTTPS_SetVerifyMode(set_, 1), 0u);
        ASSERT_EQ(VQSP_HTTPS_FinalCtlPara(set_), 0u);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion stopped SetUp early, and set_ is then still null if
        // the parameters were never created.
        if (set_ != nullptr) {
            EXPECT_EQ(VQSP_HTTPS_DestroyCtlPara(set_), 0u);
        }
    }

    vyra::test::TestPki pki_;
    vyra::test::TempDir dir_;
    HttpsCtlPara *set_ = nullptr;
};

TEST_F(TlsRedirect, PlainSessionFollowsOntoTls)
{
    vyra::test::TlsTestServer::Options options;
    options.answer = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecure";
    vyra::test::TlsTestServer tls(pki_.server.get(), pki_.serverKey.get(), options);
    const std::string location = "https://127.0.0.1:" + std::to_string(tls.port()) + "/x";
    // The handler holds location by reference, so location and the TLS server it names are
    // declared before this server.
    ScriptServer plain{[&](size_t, const std::string &) {
        return ScriptServer::Reply{"HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n"};
    }};
    {
        Client c;
        // The session starts in plain HTTP but needs the TLS parameters already, for the hop to
        // come.
        ASSERT_EQ(VQSP_HTTP_ClientSetSslCtrlHandle(c.handle, set_), 0u);
        ASSERT_TRUE(c.Connect(Url(plain.port(), "/start")));
        ASSERT_EQ(VQSP_HTTP_ClientSendHead(c.handle), 0u);
        // The 302 completes an exchange of its own, so the final answer is the second completion.
        ASSERT_TRUE(c.WaitEvent(VQSP_HTTP_EVT_COMPLETE, 2));
        EXPECT_EQ(c.Statuses(), (std::vector<uint32_t>{302, 200}));
        EXPECT_EQ(c.Body(), "secure");
        // The record describes the connection after the redirect, not the plain one it began with.
        EXPECT_EQ(c.Record()->connFlags & HTTP_CONN_TLS, HTTP_CONN_TLS);
        EXPECT_EQ(tls.requests(), 1);
    }
}

TEST_F(TlsRedirect, TlsSessionRefusesPlainHttp)
{
    // Started first because its port goes into the Location below. It would answer 200, so a
    // followed redirect would show as a completion.
    ScriptServer plain{[](size_t, const std::string &) { return ScriptServer::Reply{Ok("plain")}; }};
    vyra::test::TlsTestServer::Options options;
    options.answer = "HTTP/1.1 302 Found\r\nLocation: " + Url(plain.port(), "/down") + "\r\nContent-Length: 0\r\n\r\n";
    vyra::test::TlsTestServer tls(pki_.server.get(), pki_.serverKey.get(), options);
    {
        Client c;
        ASSERT_EQ(VQSP_HTTP_ClientSetSslCtrlHandle(c.handle, set_), 0u);
        ASSERT_TRUE(c.Connect("https://127.0.0.1:" + std::to_string(tls.port()) + "/"));
        ASSERT_EQ(VQSP_HTTP_ClientSendHead(c.handle), 0u);
        ASSERT_TRUE(c.WaitEvent(VQSP_HTTP_EVT_ERROR));
        EXPECT_EQ(c.Count(VQSP_HTTP_EVT_COMPLETE), 0u);
        // Not even a connection may reach the plain server: the redirect is refused before
        // connecting, not after.
        EXPECT_EQ(plain.Connections(), 0u);
    }
}

} // namespace
