// File uploads: the server receives the file with the caller's headers, as a multipart form or
// as the raw body, and the completion callback carries the answer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "https_test_server.h"
#include "transfer_recorder.h"
#include "vyra_httptrans.h"
#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"

using httptrans_test::HttpAnswer;
using httptrans_test::HttpRequestSeen;
using httptrans_test::HttpsTestServer;
using httptrans_test::TransferRecorder;

namespace {

// fclose stands left of the && so the file is closed even after a short write, and buffered data
// that cannot be flushed also counts as a failure.
bool WriteBytes(const std::string &path, const std::string &data)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

// A text longer than its field is cut to fit and still ends in a NUL.
HttpHeaderEntry Header(const char *name, const char *value)
{
    HttpHeaderEntry h{};
    snprintf(h.name, sizeof h.name, "%s", name);
    snprintf(h.value, sizeof h.value, "%s", value);
    return h;
}

// Each test gets its own directory, server and zip file. The server runs on a certificate set up
// under dir_, and TearDown stops it before the directory is removed.
class UploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir_.empty());
        server_ = std::make_unique<HttpsTestServer>(dir_ + "/ca.pem", [](const HttpRequestSeen &r) {
            HttpAnswer a;
            a.status = r.method == "POST" ? 200 : 405;
            // The answer reports how many body bytes arrived, so a test can match the callback's
            // body with the request the server recorded.
            a.body = "{\"stored\":" + std::to_string(r.body.size()) + "}";
            return a;
        });
        ASSERT_TRUE(server_->Ok());
        // The length 27 is given because the text holds a NUL: 26 characters plus the literal's
        // own terminator. With the 5000 fill bytes the file has 5027, and code that treated it as
        // a C string would stop after 14.
        content_ = std::string("PK\x03\x04 zip bytes\0 with a NUL", 27) + std::string(5000, 'z');
        ASSERT_TRUE(WriteBytes(dir_ + "/log.zip", content_));
        ASSERT_EQ(vyra_http_init(), 0);
        snprintf(tls_.ca_cert_path, sizeof tls_.ca_cert_path, "%s/ca.pem", dir_.c_str());
        tls_.tls_mode = HTTPTRANS_TLS_VERIFY;
    }
    void TearDown() override
    {
        server_.reset();
        vyra::test::RemoveTree(dir_);
    }

    // The record only points at url_, file_ and tls_, so these live in the fixture and outlast the
    // call. Its user_data is the recorder, which both callbacks cast back.
    HttpUploadParam Param(TransferRecorder *rec)
    {
        HttpUploadParam p{};
        url_ = server_->Url("/conf-portal/device/terminal/QVFernvault");
        p.url = url_.c_str();
        p.tls = &tls_;
        p.timeout1 = 20;
        p.timeout2 = 20;
        p.local_file = file_.c_str();
        p.callback = TransferRecorder::OnDone;
        p.progress = TransferRecorder::OnProgress;
        p.user_data = rec;
        return p;
    }

    std::string dir_ = vyra::test::MakeTempDir();
    // Built from dir_, so it has to be declared after it: members are initialised in declaration
    // order.
    std::string file_ = dir_ + "/log.zip";
    std::string url_;
    std::string content_;
    HttpTlsParam tls_{};
    std::unique_ptr<HttpsTestServer> server_;
};

TEST_F(UploadTest, MultipartFormCarriesFieldsFileAndHeaders)
{
    auto *rec = TransferRecorder::Make(true);
    HttpUploadParam p = Param(rec);
    // The caller's Content-Type names no boundary; the check below expects the one sent to carry
    // it.
    HttpHeaderEntry headers[] = {Header("token", "conf-token-1"), Header("Content-Type", "multipart/form-data")};
    HttpFormField fields[] = {{"clientType", "softterminal"}, {"description", "weekly logs"}};
    p.headers = headers;
    p.header_count = 2;
    p.form_fields = fields;
    p.form_field_count = 2;
    p.upload_mode = HTTPTRANS_UPLOAD_FORM;
    HttpHandle h = 0;
    ASSERT_EQ(vyra_http_upload_file(&p, &h), HTTPTRANS_OK);
    ASSERT_TRUE(rec->WaitDone());
    auto seen = server_->Requests();
    ASSERT_EQ(seen.size(), 1u);
    const HttpRequestSeen &r = seen[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/conf-portal/device/terminal/QVFernvault");
    EXPECT_EQ(r.Header("token"), "conf-token-1");
    // rfind from position 0 is a prefix test, as the boundary value itself is not known here.
    EXPECT_EQ(r.Header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u) << r.Header("Content-Type");
    size_t client = r.body.find("name=\"clientType\"\r\n\r\nsoftterminal\r\n");
    size_t desc = r.body.find("name=\"description\"\r\n\r\nweekly logs\r\n");
    size_t file = r.body.find("name=\"file\"; filename=\"log.zip\"");
    EXPECT_NE(client, std::string::npos);
    EXPECT_NE(desc, std::string::npos);
    EXPECT_NE(file, std::string::npos);
    // Fields go out in the order given, with the file part last.
    EXPECT_TRUE(client < desc && desc < file);
    EXPECT_NE(r.body.find(content_), std::string::npos);
    std::lock_guard<std::mutex> lock(rec->mutex);
    EXPECT_EQ(rec->completions, 1);
    EXPECT_EQ(rec->result, HTTPTRANS_OK);
    EXPECT_EQ(rec->status, 200u);
    // The count is that of the whole multipart body, with boundaries and fields, not of the file
    // alone.
    EXPECT_EQ(rec->body, "{\"stored\":" + std::to_string(r.body.size()) + "}");
    EXPECT_EQ(rec->releaseResult, HTTPTRANS_OK);
    EXPECT_GT(rec->progressCalls, 0);
}

TEST_F(UploadTest, RawModeSendsTheFileAsTheBody)
{
    // This recorder does not release the handle in its callback, so the test does it at the end.
    auto *rec = TransferRecorder::Make();
    HttpUploadParam p = Param(rec);
    HttpHeaderEntry headers[] = {Header("Content-Type", "text/plain"), Header("X-Auth-Token", "vc-42")};
    p.headers = headers;
    p.header_count = 2;
    p.upload_mode = HTTPTRANS_UPLOAD_RAW;
    HttpHandle h = 0;
    ASSERT_EQ(vyra_http_upload_file(&p, &h), HTTPTRANS_OK);
    ASSERT_TRUE(rec->WaitDone());
    auto seen = server_->Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].Header("Content-Type"), "text/plain");
    EXPECT_EQ(seen[0].Header("X-Auth-Token"), "vc-42");
    // Compares all 5027 bytes, NULs included, so nothing may be wrapped around the file or cut
    // from it.
    EXPECT_EQ(seen[0].body, content_);
    EXPECT_EQ(rec->result, HTTPTRANS_OK);
    EXPECT_EQ(rec->status, 200u);
    EXPECT_EQ(vyra_http_release_handle(h), HTTPTRANS_OK);
}

TEST_F(UploadTest, MissingFileAndBadRecordsFail)
{
    auto *rec = TransferRecorder::Make();
    HttpUploadParam p = Param(rec);
    std::string missing = dir_ + "/none.zip";
    p.local_file = missing.c_str();
    HttpHandle h = 0;
    // A missing file does not fail the call: the transfer starts, and the read error comes through
    // the callback without a response. The handle is valid all the same and has to be released.
    ASSERT_EQ(vyra_http_upload_file(&p, &h), HTTPTRANS_OK);
    ASSERT_TRUE(rec->WaitDone());
    EXPECT_EQ(rec->result, HTTPTRANS_E_FILE_READ);
    EXPECT_FALSE(rec->hadResponse);
    EXPECT_EQ(vyra_http_release_handle(h), HTTPTRANS_OK);
    EXPECT_TRUE(server_->Requests().empty());

    // From here on the call itself refuses the record. The recorder's count is already above zero,
    // so WaitDone would tell nothing about these.
    HttpUploadParam bad = Param(rec);
    bad.upload_mode = 1;
    EXPECT_EQ(vyra_http_upload_file(&bad, &h), HTTPTRANS_E_PARAM);
    HttpFormField field{"clientType", "softterminal"};
    // Form fields have no place in a raw body, so the two together are refused.
    bad.upload_mode = HTTPTRANS_UPLOAD_RAW;
    bad.form_fields = &field;
    bad.form_field_count = 1;
    EXPECT_EQ(vyra_http_upload_file(&bad, &h), HTTPTRANS_E_PARAM);
    // A new record drops the raw mode and the form field, leaving the ftp scheme as the reason for
    // the URL error.
    bad = Param(rec);
    bad.url = "ftp://127.0.0.1/up";
    EXPECT_EQ(vyra_http_upload_file(&bad, &h), HTTPTRANS_E_URL);
}

}  // namespace
