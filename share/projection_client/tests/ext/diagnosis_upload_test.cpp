// The diagnosis file upload on the running engine against a scripted HTTPS web service with
// certificates made here: login, upload location, upload of the file's exact bytes and logout,
// each step's failure with its code, a wrong server certificate refused, the credentials kept out
// of the log and wiped from the record, and the application's event.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "corvalink_projection_client.h"
#include "projection_client_internal.h"
#include "projection_env.h"
#include "httpsess_tls_server.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_tls.h"

namespace uploadtest {
namespace {

using projtest::EngineTest;
using httpsesstest::TlsHttpServer;

// A request as the scripts read it.
struct Request {
    std::string method;
    std::string target;
    std::string head;
    std::string body;
};

Request Read(const httpsesstest::Request &raw)
{
    Request r;
    r.head = raw.head;
    r.body = raw.body;
    const size_t sp = raw.head.find(' ');
    r.method = raw.head.substr(0, sp);
    const size_t t = sp + 1u;
    r.target = raw.head.substr(t, raw.head.find(' ', t) - t);
    return r;
}

std::string Reply(int status, const std::string &body, const std::string &extra = std::string())
{
    return httpsesstest::Answer(status, body, "Connection: close\r\n" + extra);
}

using Script = TlsHttpServer::Script;

// The scripted device and the requests it saw.
class WebService {
public:
    WebService(X509 *cert, EVP_PKEY *key, Script script) : server_(cert, key, std::move(script)) {}
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(server_.port()); }
    std::vector<Request> Requests()
    {
        std::vector<Request> out;
        for (const httpsesstest::Request &r : server_.Requests()) {
            out.push_back(Read(r));
        }
        return out;
    }

private:
    TlsHttpServer server_;
};

constexpr char kSession[] = "sess7f3a9c";
constexpr char kToken[] = "tok51b2e8d4";

struct Record {
    uint8_t bytes[PROJECTION_UPLOAD_RECORD_LEN] = {};
    void Put(size_t at, const std::string &text) { std::memcpy(bytes + at, text.data(), text.size()); }
    Record(const std::string &url, const std::string &ca, const std::string &file, uint32_t timeoutMs)
    {
        Put(0, url);
        Put(256, ca);
        Put(898, file);
        std::memcpy(bytes + 1412, &timeoutMs, sizeof(timeoutMs));
    }
};

std::string LoginBody(const std::string &token)
{
    return R"({"data":"{\"acCSRFToken\":\")" + token + R"(\"}"})";
}

struct Steps {
    bool cookie = true;
    int loginStatus = 200;
    std::string loginBody = LoginBody(kToken);
    std::string locationBody = R"({"data":"{\"uploadUrl\":\"store/diag1\"}"})";
    bool holdUpload = false;
};

Script Scripted(const Steps &s)
{
    return [s](size_t, const httpsesstest::Request &raw) -> std::string {
        const Request r = Read(raw);
        if (r.method == "POST" && r.target == "/v1/cast/auth") {
            const std::string cookie =
                s.cookie ? std::string("Set-Cookie: lang=en\r\nSet-Cookie: SessionID=") + kSession + "; Path=/; Secure\r\n"
                         : std::string();
            return Reply(s.loginStatus, s.loginBody, cookie);
        }
        if (r.method == "GET" && r.target == "/v1/cast/upload?type=ardenhall") {
            return Reply(200, s.locationBody);
        }
        if (r.method == "POST" && r.target == "/store/diag1") {
            return s.holdUpload ? httpsesstest::kHold() : Reply(200, "{}");
        }
        if (r.method == "DELETE" && r.target == "/v1/cast/auth") {
            return Reply(200, "{}");
        }
        return Reply(404, "");
    };
}

class DiagnosisUpload : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        vyra::test::CertSpec spec;
        spec.commonName = "127.0.0.1";
        spec.subjectAltName = "IP:127.0.0.1";
        pki_ = vyra::test::TestPki::Make(spec);
        caDir_ = dir_.path() + "/ca";
        ASSERT_EQ(::mkdir(caDir_.c_str(), 0700), 0);
        ASSERT_TRUE(vyra::test::WriteCertPem(pki_.ca.get(), caDir_ + "/ca.pem"));
        file_ = dir_.path() + "/diag.tar";
        std::mt19937 gen(7u);
        content_.resize(300000u);
        for (char &c : content_) {
            c = static_cast<char>(gen());
        }
        std::ofstream(file_, std::ios::binary).write(content_.data(), static_cast<std::streamsize>(content_.size()));
    }
    vyra::test::TempDir dir_{"diagupload"};
    vyra::test::TestPki pki_;
    std::string caDir_;
    std::string file_;
    std::string content_;
};

size_t Count(const std::vector<Request> &rs, const std::string &method)
{
    size_t n = 0;
    for (const Request &r : rs) {
        n += r.method == method ? 1u : 0u;
    }
    return n;
}

TEST_F(DiagnosisUpload, TheFileReachesTheDeviceAndTheSessionEnds)
{
    WebService web(pki_.server.get(), pki_.serverKey.get(), Scripted(Steps{}));
    Record rec(web.Url(), caDir_, file_, 30000u);
    uint32_t result[2] = {9u, 9u};
    projtest::ClearLines();
    ASSERT_EQ(UploadDiagnosisFile(rec.bytes, result), 0u);
    EXPECT_EQ(result[0], 0u);
    EXPECT_EQ(result[1], 200u);
    const std::vector<Request> rs = web.Requests();
    ASSERT_EQ(rs.size(), 4u);
    EXPECT_EQ(rs[0].body, R"({"clientId":""})");
    EXPECT_NE(rs[0].head.find("Content-Type: application/json"), std::string::npos);
    for (size_t i = 1; i < 4u; ++i) {
        EXPECT_NE(rs[i].head.find(std::string("Cookie: SessionID=") + kSession), std::string::npos) << i;
        EXPECT_NE(rs[i].head.find(std::string("X-Access-Token: ") + kToken), std::string::npos) << i;
    }
    EXPECT_EQ(rs[2].method, "POST");
    EXPECT_TRUE(rs[2].body == content_) << "the file's bytes exactly, " << rs[2].body.size() << " received";
    EXPECT_EQ(rs[3].method, "DELETE");
    EXPECT_TRUE(projtest::SawLine("UploadDiagnosisFile: success"));
    EXPECT_FALSE(projtest::SawLine(kSession));
    EXPECT_FALSE(projtest::SawLine(kToken));
    const std::vector<uint8_t> zero(130u, 0u);
    EXPECT_EQ(std::memcmp(rec.bytes + 768, zero.data(), zero.size()), 0) << "the credentials are wiped";
}

TEST_F(DiagnosisUpload, EachStepsFailureHasItsCode)
{
    struct Case {
        const char *what;
        Steps steps;
        uint32_t code;
        uint32_t http;
        size_t logouts;
    };
    Steps noCookie;
    noCookie.cookie = false;
    Steps refused;
    refused.loginStatus = 403;
    Steps tokenNotText;
    tokenNotText.loginBody = R"({"data":{"acCSRFToken":"x"}})";
    Steps noBody;
    noBody.loginBody = "";
    Steps locationNotText;
    locationNotText.locationBody = R"({"data":{"uploadUrl":"store/diag1"}})";
    Steps longLocation;
    longLocation.locationBody = R"({"data":"{\"uploadUrl\":\")" + std::string(240, 'a') + R"(\"}"})";
    const Case cases[] = {
        {"no cookie", noCookie, 0u, 200u, 1u},
        {"login refused", refused, 8193u, 403u, 0u},
        {"token not in a text", tokenNotText, 8193u, 200u, 0u},
        {"data not a string", locationNotText, 8194u, 200u, 0u},
        {"location too long", longLocation, 8197u, 200u, 1u},
    };
    for (const Case &c : cases) {
        WebService web(pki_.server.get(), pki_.serverKey.get(), Scripted(c.steps));
        Record rec(web.Url(), caDir_, file_, 30000u);
        uint32_t result[2] = {0u, 0u};
        EXPECT_EQ(UploadDiagnosisFile(rec.bytes, result), c.code) << c.what;
        EXPECT_EQ(result[0], c.code) << c.what;
        EXPECT_EQ(result[1], c.http) << c.what;
        const std::vector<Request> rs = web.Requests();
        EXPECT_EQ(Count(rs, "DELETE"), c.logouts) << c.what;
        if (!c.steps.cookie) {
            ASSERT_GE(rs.size(), 2u);
            EXPECT_NE(rs[1].head.find("Cookie: SessionID=\r\n"), std::string::npos);
        }
    }
    // A login answer without a body.
    {
        WebService web(pki_.server.get(), pki_.serverKey.get(), Scripted(noBody));
        Record rec(web.Url(), caDir_, file_, 30000u);
        uint32_t result[2] = {0u, 0u};
        EXPECT_NE(UploadDiagnosisFile(rec.bytes, result), 0u);
        EXPECT_EQ(Count(web.Requests(), "DELETE"), 0u);
    }
}

// The upload's answer never comes: one time-out ends the wait, the session is still closed,
// and a completion that comes later finds its record alive.
TEST_F(DiagnosisUpload, AnUploadThatNeverEndsTimesOutThenLogsOut)
{
    Steps held;
    held.holdUpload = true;
    WebService web(pki_.server.get(), pki_.serverKey.get(), Scripted(held));
    Record rec(web.Url(), caDir_, file_, 5000u);
    uint32_t result[2] = {0u, 0u};
    projtest::ClearLines();
    EXPECT_EQ(UploadDiagnosisFile(rec.bytes, result), 8195u);
    EXPECT_TRUE(projtest::SawLine("DiagUploadFileWaitCompletion: upload timeout"));
    EXPECT_EQ(Count(web.Requests(), "DELETE"), 1u);
    // The library ends the stalled transfer on its own when the service goes; its completion
    // then finds its record alive (a sanitizer error otherwise).
}

TEST_F(DiagnosisUpload, AServerOutsideTheCaDirectoryIsRefused)
{
    vyra::test::CertSpec spec;
    spec.commonName = "127.0.0.1";
    spec.subjectAltName = "IP:127.0.0.1";
    vyra::test::TestPki other = vyra::test::TestPki::Make(spec, "Other CA");
    WebService web(other.server.get(), other.serverKey.get(), Scripted(Steps{}));
    Record rec(web.Url(), caDir_, file_, 30000u);
    uint32_t result[2] = {0u, 0u};
    EXPECT_EQ(UploadDiagnosisFile(rec.bytes, result), 8193u);
    EXPECT_EQ(result[1], 200u) << "no response was read";
    EXPECT_TRUE(web.Requests().empty());
}

TEST_F(DiagnosisUpload, TheApplicationHearsTheResultOfAWholeRequestOnly)
{
    WebService web(pki_.server.get(), pki_.serverKey.get(), Scripted(Steps{}));
    Record rec(web.Url(), caDir_, file_, 30000u);
    projtest::ClearEvents();
    EXPECT_EQ(ProjectionClientDiagnosisFileProc(PROJECTION_MSG_DIAGNOSIS_FILE, rec.bytes, PROJECTION_UPLOAD_RECORD_LEN - 1u),
              1u);
    projtest::NotifyBarrier();
    EXPECT_TRUE(projtest::EventsWithId(CORVALINK_ON_DIAGNOSIS_FILE_UPLOAD_RESULT).empty());
    EXPECT_TRUE(web.Requests().empty());

    EXPECT_EQ(ProjectionClientDiagnosisFileProc(PROJECTION_MSG_DIAGNOSIS_FILE, rec.bytes, PROJECTION_UPLOAD_RECORD_LEN),
              0u);
    ASSERT_TRUE(projtest::WaitForEvents(CORVALINK_ON_DIAGNOSIS_FILE_UPLOAD_RESULT, 1));
    EXPECT_EQ(web.Requests().size(), 4u);

    uint32_t result[2] = {0u, 0u};
    Record empty("", caDir_, file_, 30000u);
    EXPECT_EQ(UploadDiagnosisFile(empty.bytes, result), 1u);
    EXPECT_EQ(UploadDiagnosisFile(nullptr, result), 1u);
}

}  // namespace
}  // namespace uploadtest
