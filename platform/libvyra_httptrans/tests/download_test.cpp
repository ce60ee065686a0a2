// File downloads: the body lands under the final name only when the whole answer arrived, the
// server is checked against the given CA, and the completion callback comes exactly once.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "https_test_server.h"
#include "transfer_recorder.h"
#include "vyra_httptrans.h"
#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

using httptrans_test::HttpAnswer;
using httptrans_test::HttpRequestSeen;
using httptrans_test::HttpsTestServer;
using httptrans_test::TransferRecorder;

namespace {

// Runs real downloads against a loopback HTTPS server and checks both what the completion callback
// reported and what is left on disk. SetUp makes the server, a second CA that did not sign its
// certificate, and an empty output folder; Start fills the request records and hands them to the
// library. The request's path picks the server's behaviour, such as a held, oversized or trickled
// answer. Results arrive through a TransferRecorder, so a test waits for completion before it
// looks at the recorded values or the output folder.
class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir_.empty());
        ASSERT_EQ(mkdir((dir_ + "/ca").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((dir_ + "/other").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((dir_ + "/out").c_str(), 0700), 0);
        // The handler runs on the server's thread and reaches back into the fixture, so server_
        // and body_ must both be set before the first request. No test starts a transfer until
        // SetUp has returned.
        server_ = std::make_unique<HttpsTestServer>(dir_ + "/ca/root_20260101000000.pem", [this](const HttpRequestSeen &r) {
            // The server records a request before it calls the handler, so a test can see that
            // /slow has arrived while its answer is still held here.
            if (r.target == "/slow") {
                server_->WaitGate();
            }
            HttpAnswer a;
            if (r.target == "/big" || r.target == "/liar") {
                a.body = std::string(64u * 1024u, 'b');
                // /liar announces 10 GiB but sends the same 64 KiB as /big; /big announces its
                // true size.
                a.announced = r.target == "/liar" ? (size_t{10} << 30) : a.body.size();
                return a;
            }
            if (r.target == "/trickle") {
                // Five bytes, then one more about every 10 ms: at that rate 1 GiB would take
                // months, so the transfer is never idle for long and never completes by itself.
                a.body = "start";
                a.announced = size_t{1} << 30;
                a.trickle = true;
                return a;
            }
            if (r.target == "/newCA.tgz" || r.target == "/slow") {
                a.headers = {{"SERVER-PWD", "p1"}, {"X-Extra", "two words"}};
                a.body = body_;
            } else {
                a.status = 404;
                a.body = "not here";
            }
            return a;
        });
        ASSERT_TRUE(server_->Ok());
        // A CA that never signed the server's certificate.
        HttpsTestServer other(dir_ + "/other/other.pem", [](const HttpRequestSeen &) { return HttpAnswer(); });
        // This server is needed only for the CA file its constructor writes. It stops when SetUp
        // returns, and the file stays.
        ASSERT_TRUE(other.Ok());
        ASSERT_EQ(HTTPAPI_Init(nullptr), 0);
        for (int i = 0; i < 3000; ++i) {
            // The step of 7 runs through all 256 byte values before repeating (1, 8, 15, and zero
            // at i = 73), so the body also holds NUL, CR and LF and shows up any text handling on
            // the way to the file.
            body_ += static_cast<char>(i * 7 + 1);
        }
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion stopped SetUp early, and then server_ may still be
        // null.
        if (server_) {
            server_->OpenGate();
        }
        server_.reset();
        vyra::test::RemoveTree(dir_);
    }

    // Returns the handle, or 0 if the start was refused, with the library's code in ret. A pin
    // switches from CA checking to pinned mode; caDir is filled in either way.
    HttpHandle Start(const std::string &url, const std::string &caDir, TransferRecorder *rec, uint32_t *ret,
                     const uint8_t *pin = nullptr, uint32_t maxKib = 0, uint32_t totalSeconds = 0)
    {
        // Tests call Start repeatedly on the same record, so it is cleared to keep an earlier pin
        // from staying in it.
        tls_ = HttpTlsParam{};
        snprintf(tls_.ca_cert_path, sizeof tls_.ca_cert_path, "%s", caDir.c_str());
        tls_.tls_mode = HTTPTRANS_TLS_VERIFY;
        if (pin != nullptr) {
            tls_.tls_mode = HTTPTRANS_TLS_PINNED;
            std::memcpy(tls_.pinned_sha256, pin, HTTPTRANS_PIN_LEN);
        }
        HttpTransferParam p{};
        p.url = url.c_str();
        p.tls = &tls_;
        p.timeout1 = 10;
        p.timeout2 = 20;
        p.local_file = target_.c_str();
        p.max_body_kib = maxKib;
        p.total_timeout = totalSeconds;
        p.callback = TransferRecorder::OnDone;
        p.progress = TransferRecorder::OnProgress;
        p.user_data = rec;
        HttpHandle h = 0;
        *ret = vyra_http_download_file(&p, &h);
        return h;
    }

    // Names in the output folder: nothing but the final file may be left there.
    std::vector<std::string> OutNames()
    {
        std::vector<std::string> names;
        std::unique_ptr<DIR, int (*)(DIR *)> d(opendir((dir_ + "/out").c_str()), closedir);
        while (const dirent *e = readdir(d.get())) {
            // Skips "." and "..", and with them any other name that starts with a dot.
            if (e->d_name[0] != '.') {
                names.emplace_back(e->d_name);
            }
        }
        return names;
    }

    std::string dir_ = vyra::test::MakeTempDir();
    // Built from dir_, so it must stay declared after it: members are initialised in declaration
    // order.
    std::string target_ = dir_ + "/out/newCA.tgz";
    std::string body_;
    HttpTlsParam tls_{};
    // Declared last so that it is destroyed first: its thread runs a handler that reads the
    // members above.
    std::unique_ptr<HttpsTestServer> server_;
};

TEST_F(DownloadTest, BodyWrittenWithStatusHeadersAndOneCompletion)
{
    // The flag makes the recorder release the handle inside its callback, which the release checks
    // at the end depend on.
    auto *rec = TransferRecorder::Make(true);
    uint32_t ret = 1;
    HttpHandle h = Start(server_->Url("/newCA.tgz"), dir_ + "/ca", rec, &ret);
    ASSERT_EQ(ret, HTTPTRANS_OK);
    EXPECT_NE(h, 0u);
    ASSERT_TRUE(rec->WaitDone());
    std::lock_guard<std::mutex> lock(rec->mutex);
    EXPECT_EQ(rec->completions, 1);
    EXPECT_EQ(rec->handle, h);
    EXPECT_EQ(rec->result, HTTPTRANS_OK);
    ASSERT_TRUE(rec->hadResponse);
    EXPECT_EQ(rec->status, 200u);
    // The body went to the file, so the response record carries none.
    EXPECT_TRUE(rec->body.empty());
    bool pwd = false;
    bool extra = false;
    // Searched rather than compared as a whole, because the server adds Content-Length and
    // Connection headers of its own.
    for (const auto &hd : rec->headers) {
        pwd = pwd || (hd.first == "SERVER-PWD" && hd.second == "p1");
        extra = extra || (hd.first == "X-Extra" && hd.second == "two words");
    }
    EXPECT_TRUE(pwd && extra);
    EXPECT_GT(rec->progressCalls, 0);
    EXPECT_EQ(rec->maxNow, body_.size());
    // Released inside the callback, as callers do; a second release finds nothing.
    EXPECT_EQ(rec->releaseResult, HTTPTRANS_OK);
    EXPECT_EQ(vyra_http_release_handle(h), HTTPTRANS_E_HANDLE);
    EXPECT_EQ(vyra::test::ReadFile(target_), body_);
    EXPECT_EQ(OutNames(), std::vector<std::string>{"newCA.tgz"});
}

// Each failure ends with exactly one completion and no file under the final name.
TEST_F(DownloadTest, FailuresLeaveNoFile)
{
    struct Case {
        const char *what;
        std::string path;
        std::string caDir;
        uint32_t result;
        // Zero means that no response came at all. The 404 row differs: the transfer itself
        // succeeds and the status tells of the failure, yet no file may appear.
        uint32_t status;
    } cases[] = {
        {"CA that did not sign the server", "/newCA.tgz", dir_ + "/other", HTTPTRANS_E_CERT, 0},
        {"empty CA folder", "/newCA.tgz", dir_ + "/out", HTTPTRANS_E_CERT, 0},
        {"missing CA folder", "/newCA.tgz", dir_ + "/none", HTTPTRANS_E_CERT, 0},
        {"answer 404", "/missing", dir_ + "/ca", HTTPTRANS_OK, 404},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto *rec = TransferRecorder::Make();
        uint32_t ret = 1;
        HttpHandle h = Start(server_->Url(c.path), c.caDir, rec, &ret);
        // An unusable CA folder does not refuse the start; the error comes later, through the
        // callback.
        ASSERT_EQ(ret, HTTPTRANS_OK);
        ASSERT_TRUE(rec->WaitDone());
        {
            std::lock_guard<std::mutex> lock(rec->mutex);
            EXPECT_EQ(rec->completions, 1);
            EXPECT_EQ(rec->result, c.result);
            EXPECT_EQ(rec->status, c.status);
            EXPECT_EQ(rec->hadResponse, c.status != 0);
        }
        EXPECT_TRUE(OutNames().empty());
        EXPECT_EQ(vyra_http_release_handle(h), HTTPTRANS_OK);
    }
}

// A caller's bounds end a transfer that sends too much or takes too long, and leave no file,
// partial or whole; a body within the bound still lands.
TEST_F(DownloadTest, BodyAndTimeBoundsEndTheTransferWithoutAFile)
{
    // The bound is inclusive: the 65536 bytes of /big are exactly 64 KiB and pass at 64, but fail
    // at 16. The trickle row shows that the total time limit of 1 second holds even while bytes
    // keep arriving.
    struct Case {
        const char *what;
        std::string path;
        uint32_t maxKib;
        uint32_t totalSeconds;
        uint32_t result;
    } cases[] = {
        {"body past the bound", "/big", 16, 0, HTTPTRANS_E_TOO_LARGE},
        {"10 GiB announced", "/liar", 16, 0, HTTPTRANS_E_TOO_LARGE},
        {"endless trickle", "/trickle", 0, 1, HTTPTRANS_E_TIMEOUT},
        {"body at the bound", "/big", 64, 0, HTTPTRANS_OK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto *rec = TransferRecorder::Make(true);
        uint32_t ret = 1;
        (void)Start(server_->Url(c.path), dir_ + "/ca", rec, &ret, nullptr, c.maxKib, c.totalSeconds);
        ASSERT_EQ(ret, HTTPTRANS_OK);
        ASSERT_TRUE(rec->WaitDone());
        {
            std::lock_guard<std::mutex> lock(rec->mutex);
            EXPECT_EQ(rec->result, c.result);
            EXPECT_EQ(rec->completions, 1);
        }
        if (c.result == HTTPTRANS_OK) {
            EXPECT_EQ(vyra::test::ReadFile(target_).size(), 64u * 1024u);
            EXPECT_EQ(OutNames(), std::vector<std::string>{"newCA.tgz"});
            // Empties the folder again, so that a row added after this one can still expect no
            // names in it.
            ASSERT_EQ(unlink(target_.c_str()), 0);
        } else {
            EXPECT_TRUE(OutNames().empty());
        }
    }
}

// A pinned certificate needs no CA: the server's own certificate must be exactly the pinned one.
TEST_F(DownloadTest, PinnedCertificateIsTheOnlyOneAccepted)
{
    // The pin is the SHA-256 of the whole DER certificate, not of its key alone, so a certificate
    // reissued for the same key has a different pin.
    auto pinOf = [](X509 *cert) {
        std::vector<uint8_t> d(HTTPTRANS_PIN_LEN);
        unsigned int len = 0;
        X509_digest(cert, EVP_sha256(), d.data(), &len);
        return d;
    };
    const std::vector<uint8_t> server = pinOf(server_->ServerCert());
    const std::vector<uint8_t> ca = pinOf(server_->CaCert());
    struct Case {
        const char *what;
        std::vector<uint8_t> pin;
        uint32_t result;
    } cases[] = {
        {"the server's certificate", server, HTTPTRANS_OK},
        {"its CA's certificate", ca, HTTPTRANS_E_CERT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto *rec = TransferRecorder::Make();
        uint32_t ret = 1;
        // The CA folder named here does not exist, so success shows that pinned mode does not
        // depend on it.
        HttpHandle h = Start(server_->Url("/newCA.tgz"), dir_ + "/none", rec, &ret, c.pin.data());
        ASSERT_EQ(ret, HTTPTRANS_OK);
        ASSERT_TRUE(rec->WaitDone());
        {
            std::lock_guard<std::mutex> lock(rec->mutex);
            EXPECT_EQ(rec->result, c.result);
        }
        EXPECT_EQ(vyra::test::ReadFile(target_), c.result == HTTPTRANS_OK ? body_ : std::string());
        EXPECT_EQ(vyra_http_release_handle(h), HTTPTRANS_OK);
        // The result is not checked, because a refused certificate leaves no file to remove.
        unlink(target_.c_str());
    }
    // No fingerprint: nothing to check against.
    const uint8_t zero[HTTPTRANS_PIN_LEN] = {0};
    uint32_t ret = 0;
    EXPECT_EQ(Start(server_->Url("/newCA.tgz"), dir_ + "/none", TransferRecorder::Make(), &ret, zero), 0u);
    EXPECT_EQ(ret, HTTPTRANS_E_PARAM);
}

TEST_F(DownloadTest, RunningHandleIsNotReleased)
{
    auto *rec = TransferRecorder::Make();
    uint32_t ret = 1;
    HttpHandle h = Start(server_->Url("/slow"), dir_ + "/ca", rec, &ret);
    ASSERT_EQ(ret, HTTPTRANS_OK);
    // Once the request is seen, the transfer is surely under way and held at the gate, so the busy
    // checks below cannot race with its end.
    ASSERT_TRUE(vyra::test::WaitFor([this] { return !server_->Requests().empty(); }));
    EXPECT_EQ(vyra_http_release_handle(h), HTTPTRANS_E_BUSY);
    EXPECT_EQ(HTTPAPI_ReleaseHandle(h), HTTPTRANS_E_BUSY);
    // With one transfer allowed at a time, a second start waits for nothing: it is refused.
    HttpInitParam one{};
    one.max_requests = 1;
    // The limit is lowered while a transfer runs, and that transfer already fills the single
    // place.
    ASSERT_EQ(HTTPAPI_Init(&one), 0);
    uint32_t second = 0;
    EXPECT_EQ(Start(server_->Url("/newCA.tgz"), dir_ + "/ca", TransferRecorder::Make(), &second), 0u);
    EXPECT_EQ(second, HTTPTRANS_E_BUSY);
    HttpInitParam usual{};
    usual.max_requests = 50;
    // The limit belongs to the library, not to this fixture, so it is raised again before other
    // tests run.
    ASSERT_EQ(HTTPAPI_Init(&usual), 0);
    server_->OpenGate();
    ASSERT_TRUE(rec->WaitDone());
    EXPECT_EQ(rec->result, HTTPTRANS_OK);
    EXPECT_EQ(HTTPAPI_ReleaseHandle(h), HTTPTRANS_OK);
    EXPECT_EQ(vyra::test::ReadFile(target_), body_);
}

// Only http and https URLs start; nothing else reaches the network or the file system.
TEST_F(DownloadTest, OtherSchemesAndBadRecordsAreRefused)
{
    // The file URL names a file that exists, so its refusal is due to the scheme and not to a
    // missing file. An empty URL counts as a bad parameter, not as a bad URL.
    struct Case {
        std::string url;
        uint32_t result;
    } cases[] = {
        {"file://" + dir_ + "/ca/root_20260101000000.pem", HTTPTRANS_E_URL},
        {"ftp://127.0.0.1/newCA.tgz", HTTPTRANS_E_URL},
        {"gopher://127.0.0.1/", HTTPTRANS_E_URL},
        {"127.0.0.1/newCA.tgz", HTTPTRANS_E_URL},
        {"", HTTPTRANS_E_PARAM},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        auto *rec = TransferRecorder::Make();
        uint32_t ret = 0;
        HttpHandle h = Start(c.url, dir_ + "/ca", rec, &ret);
        EXPECT_EQ(ret, c.result);
        EXPECT_EQ(h, 0u);
    }
    // Filled by hand because Start supplies a valid local file and TLS mode. Each call below
    // repairs the previous defect before adding the next, so only one thing is wrong at a time.
    HttpTransferParam p{};
    HttpHandle h = 0;
    p.url = "https://127.0.0.1/";
    p.callback = TransferRecorder::OnDone;
    EXPECT_EQ(vyra_http_download_file(&p, &h), HTTPTRANS_E_PARAM); // no local file
    p.local_file = target_.c_str();
    HttpTlsParam tls{};
    tls.tls_mode = 7;
    p.tls = &tls;
    EXPECT_EQ(vyra_http_download_file(&p, &h), HTTPTRANS_E_PARAM);
    HttpHeaderEntry header{};
    snprintf(header.name, sizeof header.name, "X-A");
    // The CR LF inside the value would end this header and begin a second one in the request.
    snprintf(header.value, sizeof header.value, "v\r\nX-Injected: 1");
    p.tls = nullptr;
    p.headers = &header;
    p.header_count = 1;
    EXPECT_EQ(vyra_http_download_file(&p, &h), HTTPTRANS_E_PARAM);
    EXPECT_EQ(vyra_http_release_handle(12345678), HTTPTRANS_E_HANDLE);
    // Every start above was refused: no completion came.
    EXPECT_TRUE(server_->Requests().empty());
}

}  // namespace
