// Synchronous requests: the body and the method reach the server, and the status, the body and
// the response headers come back in the record.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include <poll.h>

#include "https_test_server.h"
#include "vyra_httptrans.h"
#include "vyra_test_temp_dir.h"

using httptrans_test::HttpAnswer;
using httptrans_test::HttpRequestSeen;
using httptrans_test::HttpsTestServer;

namespace {

class SyncSendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir_.empty());
        server_ = std::make_unique<HttpsTestServer>(dir_ + "/ca.pem", [](const HttpRequestSeen &r) {
            HttpAnswer a;
            if (r.target.rfind("/bytes/", 0) == 0) {
                a.body = std::string(std::strtoul(r.target.c_str() + 7, nullptr, 10), 'r');
                return a;
            }
            if (r.target == "/huge-header") {
                a.headers = {{"X-Huge", std::string(200 * 1024, 'h')}};
                return a;
            }
            if (r.target == "/drip-head") {
                a.drip = HttpAnswer::Drip::Head;
                return a;
            }
            if (r.target == "/drip-body") {
                a.announced = size_t{1} << 20;
                a.drip = HttpAnswer::Drip::Body;
                return a;
            }
            if (r.target == "/liar") {
                a.body = std::string(4096, 'r');
                a.announced = size_t{10} << 30;
                return a;
            }
            if (r.target == "/v1/cast/auth" && r.method == "POST") {
                a.headers = {{"Set-Cookie", "SessionID=abc123; Path=/; Secure"}, {"X-Empty", ""}};
                a.body = "{\"data\":\"{\\\"acCSRFToken\\\":\\\"tok\\\"}\"}";
            } else if (r.method == "DELETE") {
                a.status = 204;
            } else {
                a.status = 401;
                a.body = r.method + " " + r.target + " " + std::to_string(r.body.size());
            }
            return a;
        });
        ASSERT_TRUE(server_->Ok());
        snprintf(tls_.ca_cert_path, sizeof tls_.ca_cert_path, "%s", dir_.c_str());
        tls_.tls_mode = HTTPTRANS_TLS_VERIFY;
    }
    void TearDown() override
    {
        server_.reset();
        vyra::test::RemoveTree(dir_);
    }

    HttpSendParam Param(const std::string &url, uint32_t method)
    {
        url_ = url;
        HttpSendParam p{};
        p.url = url_.c_str();
        p.method = method;
        p.tls = &tls_;
        p.timeout1 = 6;
        p.timeout2 = 12;
        return p;
    }

    std::string dir_ = vyra::test::MakeTempDir();
    std::string url_;
    HttpTlsParam tls_{};
    std::unique_ptr<HttpsTestServer> server_;
};

TEST_F(SyncSendTest, JsonPostReturnsStatusBodyAndHeaders)
{
    const std::string json = "{\"clientId\":\"pc-1\"}";
    HttpHeaderEntry ct{};
    snprintf(ct.name, sizeof ct.name, "Content-Type");
    snprintf(ct.value, sizeof ct.value, "application/json");
    HttpSendParam p = Param(server_->Url("/v1/cast/auth"), HTTPTRANS_METHOD_POST);
    p.body = json.c_str();
    p.body_len = static_cast<uint32_t>(json.size());
    p.headers = &ct;
    p.header_count = 1;
    ASSERT_EQ(vyra_http_syn_send(&p), HTTPTRANS_OK);
    EXPECT_EQ(p.status, 200u);
    ASSERT_NE(p.recv_body, nullptr);
    EXPECT_STREQ(p.recv_body, "{\"data\":\"{\\\"acCSRFToken\\\":\\\"tok\\\"}\"}");
    std::string cookie = "<none>";
    std::string empty = "<none>";
    int count = 0;
    for (const HttpRspHeader *h = p.rsp_headers; h != nullptr; h = h->next, ++count) {
        if (std::string(h->name) == "Set-Cookie") {
            cookie = h->value;
        }
        if (std::string(h->name) == "X-Empty") {
            empty = h->value;
        }
    }
    EXPECT_EQ(cookie, "SessionID=abc123; Path=/; Secure");
    EXPECT_EQ(empty, "");
    EXPECT_GE(count, 4); // the two above, Content-Length, Connection
    std::free(p.recv_body);
    std::free(p.rsp_headers);
    auto seen = server_->Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].body, json);
    EXPECT_EQ(seen[0].Header("Content-Type"), "application/json");
}

// Each method code reaches the server as its HTTP method, with a body only where it carries one.
TEST_F(SyncSendTest, MethodCodes)
{
    struct Case {
        uint32_t method;
        const char *path;
        uint32_t status;
        const char *body; // the server's echo; null: no body
    } cases[] = {
        {HTTPTRANS_METHOD_GET, "/v1/cast/upload?type=ardenhall", 401, "GET /v1/cast/upload?type=ardenhall 0"},
        {HTTPTRANS_METHOD_PUT, "/put", 401, "PUT /put 5"},
        {HTTPTRANS_METHOD_DELETE, "/v1/cast/auth", 204, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        HttpSendParam p = Param(server_->Url(c.path), c.method);
        p.body = "hello";
        p.body_len = c.method == HTTPTRANS_METHOD_PUT ? 5 : 0;
        ASSERT_EQ(vyra_http_syn_send(&p), HTTPTRANS_OK);
        EXPECT_EQ(p.status, c.status);
        if (c.body == nullptr) {
            EXPECT_EQ(p.recv_body, nullptr);
        } else {
            ASSERT_NE(p.recv_body, nullptr);
            EXPECT_STREQ(p.recv_body, c.body);
        }
        std::free(p.recv_body);
        std::free(p.rsp_headers);
    }
}

TEST_F(SyncSendTest, RefusedRequests)
{
    std::string otherDir = vyra::test::MakeTempDir();
    HttpsTestServer other(otherDir + "/other.pem", [](const HttpRequestSeen &) { return HttpAnswer(); });
    ASSERT_TRUE(other.Ok());
    struct Case {
        const char *what;
        std::string url;
        uint32_t method;
        std::string caPath;
        uint32_t result;
    } cases[] = {
        {"wrong CA", server_->Url("/v1/cast/auth"), HTTPTRANS_METHOD_GET, otherDir + "/other.pem", HTTPTRANS_E_CERT},
        {"unknown method", server_->Url("/x"), 9, dir_, HTTPTRANS_E_PARAM},
        {"file scheme", "file://" + dir_ + "/ca.pem", HTTPTRANS_METHOD_GET, dir_, HTTPTRANS_E_URL},
        {"nothing listening", "https://127.0.0.1:1/x", HTTPTRANS_METHOD_GET, dir_, HTTPTRANS_E_CONNECT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HttpSendParam p = Param(c.url, c.method);
        snprintf(tls_.ca_cert_path, sizeof tls_.ca_cert_path, "%s", c.caPath.c_str());
        EXPECT_EQ(vyra_http_syn_send(&p), c.result);
        EXPECT_EQ(p.recv_body, nullptr);
        EXPECT_EQ(p.rsp_headers, nullptr);
    }
    EXPECT_TRUE(server_->Requests().empty());
    // Verification turned off by the caller: the same untrusted server is reached.
    HttpSendParam p = Param(server_->Url("/v1/cast/auth"), HTTPTRANS_METHOD_DELETE);
    snprintf(tls_.ca_cert_path, sizeof tls_.ca_cert_path, "%s/other.pem", otherDir.c_str());
    tls_.tls_mode = HTTPTRANS_TLS_NO_VERIFY;
    EXPECT_EQ(vyra_http_syn_send(&p), HTTPTRANS_OK);
    EXPECT_EQ(p.status, 204u);
    std::free(p.rsp_headers);
    vyra::test::RemoveTree(otherDir);
}

// What the verify callback saw. Only synchronous sends use it, so the caller's thread reads it.
struct VerifySeen {
    int calls = 0;
    uint32_t errCode = 0;
    LoginCertInfo info{};
    int32_t answer = 0;
};
VerifySeen g_verify;

int32_t RecordVerify(uint32_t errCode, const LoginCertInfo *cert)
{
    ++g_verify.calls;
    g_verify.errCode = errCode;
    g_verify.info = *cert;
    return g_verify.answer;
}

// The caller's callback decides about a certificate that did not verify, and only then.
TEST_F(SyncSendTest, VerifyCallbackDecidesAboutAnUntrustedCertificate)
{
    std::string otherDir = vyra::test::MakeTempDir();
    HttpsTestServer other(otherDir + "/other.pem", [](const HttpRequestSeen &) { return HttpAnswer(); });
    ASSERT_TRUE(other.Ok());
    struct Case {
        const char *what;
        std::string caPath;
        int32_t answer;
        uint32_t result;
        int calls;
    } cases[] = {
        {"trusted CA: not asked", dir_ + "/ca.pem", 0, HTTPTRANS_OK, 0},
        {"other CA, accepted", otherDir + "/other.pem", 1, HTTPTRANS_OK, 1},
        {"other CA, refused", otherDir + "/other.pem", 0, HTTPTRANS_E_CERT, 1},
        {"no CA at all, accepted", otherDir + "/none", 1, HTTPTRANS_OK, 1},
        {"no CA at all, refused", otherDir + "/none", 0, HTTPTRANS_E_CERT, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_verify = VerifySeen{};
        g_verify.answer = c.answer;
        HttpSendParam p = Param(server_->Url("/v1/cast/auth"), HTTPTRANS_METHOD_DELETE);
        snprintf(tls_.ca_cert_path, sizeof tls_.ca_cert_path, "%s", c.caPath.c_str());
        tls_.verify_callback = RecordVerify;
        EXPECT_EQ(vyra_http_syn_send(&p), c.result);
        EXPECT_EQ(p.status, c.result == HTTPTRANS_OK ? 204u : 0u);
        EXPECT_EQ(g_verify.calls >= 1, c.calls >= 1);
        if (g_verify.calls > 0) {
            // Both test CAs bear one name: the other one's key fails the signature; without any
            // CA the issuer is unknown.
            EXPECT_EQ(g_verify.errCode, c.caPath.find("none") != std::string::npos ? HTTPTRANS_CERT_ERR_UNTRUSTED
                                                                                    : HTTPTRANS_CERT_ERR_SIGNATURE);
            // The fingerprint of the DER certificate, in lower-case hex.
            ASSERT_EQ(std::strlen(g_verify.info.further), 64u);
            EXPECT_EQ(std::string(g_verify.info.further).find_first_not_of("0123456789abcdef"), std::string::npos);
            EXPECT_STREQ(g_verify.info.commonName, "127.0.0.1");
            EXPECT_NE(std::string(g_verify.info.issuer).find("Transfer Test CA"), std::string::npos);
            EXPECT_STREQ(g_verify.info.serialNumber, "02");
            EXPECT_NE(std::string(g_verify.info.notAfter).find("GMT"), std::string::npos);
        }
        std::free(p.rsp_headers);
    }
    vyra::test::RemoveTree(otherDir);
}

// The answer's body is taken up to the caller's bound (a default one when none is set): a longer
// one fails the send and nothing of it is handed back.
TEST_F(SyncSendTest, ResponseBodyIsBounded)
{
    struct Case {
        const char *what;
        std::string path;
        uint32_t max;
        uint32_t result;
        size_t bodyLen;
    } cases[] = {
        {"within the caller's bound", "/bytes/100", 100, HTTPTRANS_OK, 100},
        {"past the caller's bound", "/bytes/101", 100, HTTPTRANS_E_TOO_LARGE, 0},
        {"announced past the bound", "/liar", 100000, HTTPTRANS_E_TOO_LARGE, 0},
        {"within the default bound", "/bytes/1048576", 0, HTTPTRANS_OK, 1048576},
        {"past the default bound", "/bytes/1048577", 0, HTTPTRANS_E_TOO_LARGE, 0},
        {"a header line past the transfer's limit", "/huge-header", 0, HTTPTRANS_E_TOO_LARGE, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HttpSendParam p = Param(server_->Url(c.path), HTTPTRANS_METHOD_GET);
        p.recv_body_max = c.max;
        EXPECT_EQ(vyra_http_syn_send(&p), c.result);
        if (c.bodyLen == 0) {
            EXPECT_EQ(p.recv_body, nullptr);
        } else {
            ASSERT_NE(p.recv_body, nullptr);
            EXPECT_EQ(std::strlen(p.recv_body), c.bodyLen);
        }
        std::free(p.recv_body);
        std::free(p.rsp_headers);
    }
}

// A server that drips its answer a byte every few milliseconds never trips the stall check; the
// bound on the whole exchange (its own, or the connect plus the stall time-out) ends the send
// with the time-out code, and the next request is answered.
TEST_F(SyncSendTest, DrippingServerEndsWithinTheTotalBound)
{
    struct Case {
        const char *what;
        const char *path;
        uint32_t timeout1;
        uint32_t timeout2;
        uint32_t total;
    } cases[] = {
        {"header lines dripping, bound of the two time-outs", "/drip-head", 1, 1, 0},
        {"body dripping, bound of the two time-outs", "/drip-body", 1, 1, 0},
        {"header lines dripping, the caller's bound", "/drip-head", 30, 60, 1},
        {"body dripping, the caller's bound", "/drip-body", 30, 60, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HttpSendParam p = Param(server_->Url(c.path), HTTPTRANS_METHOD_GET);
        p.timeout1 = c.timeout1;
        p.timeout2 = c.timeout2;
        p.total_timeout = c.total;
        std::promise<uint32_t> done;
        std::future<uint32_t> result = done.get_future();
        std::thread sender([&] { done.set_value(vyra_http_syn_send(&p)); });
        // Without a bound the send would take hours; a minute is far beyond any bound here.
        if (result.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
            ADD_FAILURE() << "the send did not end";
            server_.reset();
        }
        sender.join();
        if (!server_) {
            return;
        }
        EXPECT_EQ(result.get(), HTTPTRANS_E_TIMEOUT);
        EXPECT_EQ(p.recv_body, nullptr);
        std::free(p.rsp_headers);
        HttpSendParam next = Param(server_->Url("/bytes/10"), HTTPTRANS_METHOD_GET);
        ASSERT_EQ(vyra_http_syn_send(&next), HTTPTRANS_OK);
        EXPECT_EQ(next.status, 200u);
        std::free(next.recv_body);
        std::free(next.rsp_headers);
    }
}

// The asynchronous send copies what the record names: the caller frees it at once, and the
// answer reaches the completion callback, with the handle released there.
struct AsyncSeen {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    uint32_t result = 0;
    uint32_t status = 0;
    std::string body;
    uint32_t released = 1;
};

void OnAsyncDone(HttpHandle handle, uint32_t result, const HttpRsp *rsp, void *user)
{
    auto *seen = static_cast<AsyncSeen *>(user);
    std::lock_guard<std::mutex> hold(seen->mu);
    seen->result = result;
    if (rsp != nullptr) {
        seen->status = rsp->status;
        seen->body.assign(rsp->body != nullptr ? rsp->body : "", rsp->body_len);
    }
    seen->released = vyra_http_release_handle(handle);
    seen->done = true;
    seen->cv.notify_all();
}

TEST_F(SyncSendTest, AsynchronousSendCopiesItsRecord)
{
    AsyncSeen seen;
    HttpHandle handle = 0;
    {
        auto *url = new std::string(server_->Url("/v1/other"));
        auto *tls = new HttpTlsParam(tls_);
        auto *header = new HttpHeaderEntry{};
        std::strcpy(header->name, "X-Test");
        std::strcpy(header->value, "1");
        auto *body = new std::string("hello");
        auto *p = new HttpSendParam{};
        p->url = url->c_str();
        p->method = HTTPTRANS_METHOD_POST;
        p->body = body->c_str();
        p->body_len = static_cast<uint32_t>(body->size());
        p->headers = header;
        p->header_count = 1;
        p->tls = tls;
        p->callback = OnAsyncDone;
        p->user_data = &seen;
        ASSERT_EQ(vyra_http_asyn_send(p, &handle), HTTPTRANS_OK);
        // Overwritten and freed before the transfer has even started.
        std::memset(const_cast<char *>(body->data()), 'x', body->size());
        std::memset(tls, 0, sizeof(*tls));
        delete p;
        delete body;
        delete header;
        delete tls;
        delete url;
    }
    EXPECT_NE(handle, 0u);
    std::unique_lock<std::mutex> lock(seen.mu);
    ASSERT_TRUE(seen.cv.wait_for(lock, std::chrono::seconds(60), [&] { return seen.done; }));
    EXPECT_EQ(seen.result, HTTPTRANS_OK);
    EXPECT_EQ(seen.status, 401u);
    EXPECT_EQ(seen.body, "POST /v1/other 5");
    EXPECT_EQ(seen.released, HTTPTRANS_OK);

    HttpSendParam none{};
    none.url = "https://127.0.0.1/";
    EXPECT_EQ(vyra_http_asyn_send(&none, &handle), HTTPTRANS_E_PARAM);  // no callback
}

// The system's store with the given CAs added: a server of the test CA passes only with that CA.
TEST_F(SyncSendTest, SystemStoreWithTheGivenCas)
{
    struct Case {
        const char *what;
        std::string caPath;
        int32_t answer;
        uint32_t result;
    } cases[] = {
        {"test CA given", dir_, 0, HTTPTRANS_OK},
        {"no CA given", "", 0, HTTPTRANS_E_CERT},
        {"no CA given, callback accepts", "", 1, HTTPTRANS_OK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_verify = VerifySeen{};
        g_verify.answer = c.answer;
        HttpSendParam p = Param(server_->Url("/v1/cast/auth"), HTTPTRANS_METHOD_DELETE);
        tls_.tls_mode = HTTPTRANS_TLS_VERIFY_SYSTEM;
        snprintf(tls_.ca_cert_path, sizeof tls_.ca_cert_path, "%s", c.caPath.c_str());
        tls_.verify_callback = c.answer != 0 ? RecordVerify : nullptr;
        EXPECT_EQ(vyra_http_syn_send(&p), c.result);
        std::free(p.recv_body);
        std::free(p.rsp_headers);
    }
}

// A chosen address: the connection goes there while the certificate is checked against the
// URL's host name, so a server at the address with a certificate for another name is refused.
TEST_F(SyncSendTest, ConnectAddressKeepsTheHostNameCheck)
{
    const std::string port = std::to_string(server_->Port());
    struct Case {
        const char *what;
        std::string url;
        const char *address;
        uint32_t result;
    } cases[] = {
        {"name of the certificate, its address", "https://localhost:" + port + "/v1/cast/auth", "127.0.0.1",
         HTTPTRANS_OK},
        // Never looked up: the name exists nowhere but the address is the server's.
        {"another name at the server's address", "https://nms-pin.invalid:" + port + "/v1/cast/auth", "127.0.0.1",
         HTTPTRANS_E_CERT},
        {"address literal of the URL, its own SAN", server_->Url("/v1/cast/auth"), "127.0.0.1", HTTPTRANS_OK},
        {"name of the certificate, an address nobody serves", "https://localhost:" + port + "/v1/cast/auth",
         "127.0.0.3", HTTPTRANS_E_CONNECT},
        {"IPv6 address nobody serves", "https://localhost:" + port + "/v1/cast/auth", "::1", HTTPTRANS_E_CONNECT},
        {"a name is no address", "https://localhost:" + port + "/", "localhost", HTTPTRANS_E_PARAM},
        {"an address with a port", "https://localhost:" + port + "/", "127.0.0.1:443", HTTPTRANS_E_PARAM},
        {"brackets are not the address", "https://localhost:" + port + "/", "[::1]", HTTPTRANS_E_PARAM},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HttpSendParam p = Param(c.url, HTTPTRANS_METHOD_POST);
        p.body = "{}";
        p.body_len = 2;
        snprintf(tls_.connect_address, sizeof tls_.connect_address, "%s", c.address);
        EXPECT_EQ(vyra_http_syn_send(&p), c.result);
        if (c.result == HTTPTRANS_OK) {
            EXPECT_EQ(p.status, 200u);
        }
        std::free(p.recv_body);
        std::free(p.rsp_headers);
    }
    // Without the address the name is looked up: the invented one is not found.
    tls_.connect_address[0] = '\0';
    HttpSendParam p = Param("https://nms-pin.invalid:" + port + "/", HTTPTRANS_METHOD_GET);
    EXPECT_EQ(vyra_http_syn_send(&p), HTTPTRANS_E_CONNECT);
    std::free(p.recv_body);
    std::free(p.rsp_headers);
    // An address text filling its field without a NUL is refused.
    std::memset(tls_.connect_address, '1', sizeof tls_.connect_address);
    p = Param(server_->Url("/"), HTTPTRANS_METHOD_GET);
    EXPECT_EQ(vyra_http_syn_send(&p), HTTPTRANS_E_PARAM);
}

// Restricted to https, a plain http URL is refused before any connection is made; without the
// restriction the same URL is tried. A listener of the test's own counts the connections.
TEST_F(SyncSendTest, HttpsOnlyRefusesPlainHttp)
{
    const int lfd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(lfd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(lfd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(lfd, 4), 0);
    ASSERT_EQ(getsockname(lfd, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    const std::string plain = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/v1/cast/auth";

    tls_.https_only = 1u;
    HttpSendParam p = Param(plain, HTTPTRANS_METHOD_GET);
    EXPECT_EQ(vyra_http_syn_send(&p), HTTPTRANS_E_URL);
    pollfd pf{lfd, POLLIN, 0};
    EXPECT_EQ(poll(&pf, 1, 0), 0) << "a connection was made";

    // Unrestricted: the connection arrives; it is closed unanswered.
    tls_.https_only = 0u;
    uint32_t unrestricted = HTTPTRANS_OK;
    std::thread sender([&] {
        HttpSendParam q = Param(plain, HTTPTRANS_METHOD_GET);
        unrestricted = vyra_http_syn_send(&q);
        std::free(q.recv_body);
        std::free(q.rsp_headers);
    });
    pf.revents = 0;
    EXPECT_EQ(poll(&pf, 1, 30000), 1);
    const int conn = accept(lfd, nullptr, nullptr);
    EXPECT_GE(conn, 0);
    if (conn >= 0) {
        close(conn);
    }
    sender.join();
    EXPECT_NE(unrestricted, HTTPTRANS_OK);
    EXPECT_NE(unrestricted, HTTPTRANS_E_URL);
    close(lfd);

    // An https URL under the restriction goes as before.
    tls_.https_only = 1u;
    p = Param(server_->Url("/v1/cast/auth"), HTTPTRANS_METHOD_POST);
    EXPECT_EQ(vyra_http_syn_send(&p), HTTPTRANS_OK);
    EXPECT_EQ(p.status, 200u);
    std::free(p.recv_body);
    std::free(p.rsp_headers);
}

}  // namespace
