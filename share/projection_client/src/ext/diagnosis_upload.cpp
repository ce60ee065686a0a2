/*
 * Sending a diagnosis file to the room device's web service: log in, ask for an upload location,
 * upload the file, log out. Every request goes over HTTPS checked against the CA directory of the
 * request (no certificate is accepted otherwise). The session id and access token are
 * credentials: they are never logged and are wiped when the exchange ends.
 *
 * The upload's completion comes on the HTTP library's thread. Its record is shared between the
 * waiter and the callback and lives until both are done with it, so a completion that comes after
 * the waiter gave up touches nothing freed; the callback also releases the transfer's handle,
 * which the library allows only once the transfer has finished.
 */
#include <json/json.h>
#include <openssl/crypto.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "corvalink_projection_client.h"
#include "diagnosis_manager.h"
#include "projection_client_internal.h"
#include "session_records.h"
#include "vyra_httptrans.h"

namespace {

constexpr uint32_t kOk = 0u;
constexpr uint32_t kInvalid = 1u;
// The codes of the exchange's steps reach the application as the upload's result. The login code
// covers each way that step can fail except a 200 answer without a body, which gives kInvalid.
constexpr uint32_t kLoginFailed = 8193u;
constexpr uint32_t kNoLocation = 8194u;
constexpr uint32_t kUploadFailed = 8195u;
constexpr uint32_t kUrlTooLong = 8197u;
constexpr uint32_t kHttpOk = 200u;
constexpr size_t kUrlLen = 256u;
// The session id and the token are cut to 64 characters, which with the ending zero fill their
// 65-byte slots in the record.
constexpr size_t kIdMax = 64u;
constexpr uint32_t kStallMargin = 5u;

/* The request record as the application's request carries it. */
struct UploadRecord {
    char serverUrl[256];
    char caDir[512];
    char sessionId[65];
    char token[65];
    char filePath[512];
    // The file path ends at 898 + 512 = 1410; two bytes of padding put the time-out at 1412, a
    // multiple of four.
    uint8_t pad[2];
    uint32_t timeoutMs;
};
// The record is filled by copying the request's raw bytes, so a member that moves would be read
// from the wrong place. These checks stop the build instead: 256 + 512 = 768, then 65 more is 833,
// and 65 more is 898.
static_assert(offsetof(UploadRecord, caDir) == 256, "CA directory offset");
static_assert(offsetof(UploadRecord, sessionId) == 768, "session id offset");
static_assert(offsetof(UploadRecord, token) == 833, "token offset");
static_assert(offsetof(UploadRecord, filePath) == 898, "file path offset");
static_assert(offsetof(UploadRecord, timeoutMs) == 1412, "time-out offset");
static_assert(sizeof(UploadRecord) == PROJECTION_UPLOAD_RECORD_LEN, "record size");

// The callback writes done, status and error under the lock, and the waiter reads them under the
// same lock.
struct Completion {
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
    uint32_t status = 0;
    uint32_t error = 0;
};

// Reads a fixed slot up to its first zero or its end, whichever comes first, so a slot filled to
// the last byte without a zero does not run into the next member.
std::string Field(const char *p, size_t size)
{
    return std::string(p, strnlen(p, size));
}

// A name or value longer than its array is cut and still ends with a zero.
void Header(HttpHeaderEntry *h, const char *name, const std::string &value)
{
    std::memset(h, 0, sizeof(*h));
    (void)std::snprintf(h->name, sizeof(h->name), "%s", name);
    (void)std::snprintf(h->value, sizeof(h->value), "%s", value.c_str());
}

// The CA path is copied into the structure, so the temporary text may go; the structure itself is
// passed on by address and has to outlive the call that uses it.
void Tls(HttpTlsParam *tls, const UploadRecord &rec)
{
    std::memset(tls, 0, sizeof(*tls));
    (void)std::snprintf(tls->ca_cert_path, sizeof(tls->ca_cert_path), "%s", Field(rec.caDir, sizeof(rec.caDir)).c_str());
    tls->tls_mode = HTTPTRANS_TLS_VERIFY;
    tls->https_only = 1u;
}

// Rounds up so that a part of a second is not lost: 1500 ms gives 2 and 1 ms gives 1. Zero also
// gives 1, so the library is not handed a time-out of 0.
uint32_t Seconds(uint32_t ms)
{
    return ms == 0u ? 1u : (ms + 999u) / 1000u;
}

// Declared ahead because DiagnosisUploadDataMember, outside the unnamed namespace, calls it before
// its definition further down.
bool DataObject(const std::string &body, Json::Value *out);

// hasBody tells a response without a body from one whose body is an empty text. The session id
// stays empty when no cookie carried one.
struct Answer {
    uint32_t status = 0;
    std::string body;
    bool hasBody = false;
    std::string sessionId;
};

/* One synchronous request; false when the library read no response. */
bool Send(const UploadRecord &rec, const std::string &url, uint32_t method, const std::string &body,
          const HttpHeaderEntry *headers, uint32_t count, Answer *out)
{
    HttpTlsParam tls;
    Tls(&tls, rec);
    HttpSendParam p;
    std::memset(&p, 0, sizeof(p));
    p.url = url.c_str();
    p.method = method;
    // An empty text means no body: the GET and DELETE requests pass a null pointer with length 0.
    p.body = body.empty() ? nullptr : body.c_str();
    p.body_len = static_cast<uint32_t>(body.size());
    p.headers = headers;
    p.header_count = count;
    p.tls = &tls;
    p.timeout1 = Seconds(rec.timeoutMs);
    p.timeout2 = Seconds(rec.timeoutMs);
    p.total_timeout = Seconds(rec.timeoutMs);
    const uint32_t ret = vyra_http_syn_send(&p);
    // On failure the answer is left as the caller made it. The pointers were zeroed before the
    // call, so freeing one the library did not set does nothing.
    if (ret != 0u) {
        PC_LOGE("DiagHttpSendWithHeader: vyra_http_syn_send failed, ret=%u", ret);
        std::free(p.recv_body);
        std::free(p.rsp_headers);
        return false;
    }
    PC_LOGI("DiagHttpSendWithHeader: vyra_http_syn_send ret=%u, respCode=%u", ret, p.status);
    out->status = p.status;
    out->hasBody = p.recv_body != nullptr;
    if (p.recv_body != nullptr) {
        out->body = p.recv_body;
    }
    // A cookie without a session id does not end the search; the first one that has it does.
    for (const HttpRspHeader *h = p.rsp_headers; h != nullptr; h = h->next) {
        if (h->name == nullptr || h->value == nullptr || std::strncmp(h->name, "Set-Cookie", 10) != 0) {
            continue;
        }
        if (DiagnosisUploadSessionId(h->value, &out->sessionId)) {
            break;
        }
    }
    // The login's body holds the access token, so the library's buffer is wiped before it is
    // freed. The answer keeps its own copy, taken above.
    if (p.recv_body != nullptr) {
        OPENSSL_cleanse(p.recv_body, std::strlen(p.recv_body));
    }
    std::free(p.recv_body);
    std::free(p.rsp_headers);
    return true;
}

}  // namespace

// Takes what stands between "SessionID=" and the next semicolon, or the end of the text:
// "SessionID=abc123; Path=/" gives "abc123". Without that name it returns false and leaves the
// output as it was.
bool DiagnosisUploadSessionId(const char *cookie, std::string *out)
{
    const char *at = std::strstr(cookie, "SessionID=");
    if (at == nullptr) {
        return false;
    }
    at += std::strlen("SessionID=");
    const char *end = std::strchr(at, ';');
    const size_t n = end != nullptr ? static_cast<size_t>(end - at) : std::strlen(at);
    out->assign(at, n < kIdMax ? n : kIdMax);
    return true;
}

// A missing key and a member that is not a string both give false, with the output unchanged.
bool DiagnosisUploadDataMember(const std::string &body, const char *key, std::string *out)
{
    Json::Value data;
    if (!DataObject(body, &data) || !data[key].isString()) {
        return false;
    }
    *out = data[key].asString();
    return true;
}

namespace {

/* The JSON object the body's "data" text holds. */
bool DataObject(const std::string &body, Json::Value *out)
{
    // Parsing runs twice because "data" is itself JSON written as a string: {"data":
    // "{\"uploadUrl\": \"a/b\"}"} yields the object with uploadUrl. The root must be known to be
    // an object before it is indexed, since jsoncpp does not accept a text key on an array or a
    // number.
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> reader(b.newCharReader());
    Json::Value root;
    std::string errs;
    if (!reader->parse(body.data(), body.data() + body.size(), &root, &errs) || !root.isObject() ||
        !root["data"].isString()) {
        return false;
    }
    const std::string data = root["data"].asString();
    return reader->parse(data.data(), data.data() + data.size(), out, &errs) && out->isObject();
}

// Needs the session id and token that Login stored in the record. The entries then hold
// credentials, so each caller wipes them after its request call.
void AuthHeaders(const UploadRecord &rec, HttpHeaderEntry headers[2])
{
    Header(&headers[0], "Cookie", "SessionID=" + Field(rec.sessionId, sizeof(rec.sessionId)));
    Header(&headers[1], "X-Access-Token", Field(rec.token, sizeof(rec.token)));
}

uint32_t Login(UploadRecord *rec, uint32_t *httpCode)
{
    char url[kUrlLen];
    // snprintf returns the length the full text needs, so a result of 256 or more means the URL
    // was cut; it is refused rather than sent shortened.
    const int n = std::snprintf(url, sizeof(url), "%s/v1/cast/auth", Field(rec->serverUrl, sizeof(rec->serverUrl)).c_str());
    if (n < 0 || static_cast<size_t>(n) >= sizeof(url)) {
        PC_LOGE("DiagUploadAuthSendReq: snprintf_s authUrl failed");
        return kLoginFailed;
    }
    std::string clientId;
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    if (h != nullptr) {
        // The lock covers only the copy of the id, not the request that follows, so other users of
        // the text do not wait on the network. Without the manager the id is sent empty.
        std::lock_guard<std::mutex> guard(h->textLock);
        clientId = Field(h->controlID, sizeof(h->controlID));
    }
    Json::Value body(Json::objectValue);
    body["clientId"] = clientId;
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    const std::string text = Json::writeString(w, body);
    if (text.size() > 255u) {
        return kLoginFailed;
    }
    HttpHeaderEntry header;
    Header(&header, "Content-Type", "application/json");
    Answer a;
    if (!Send(*rec, url, HTTPTRANS_METHOD_POST, text, &header, 1u, &a)) {
        return kLoginFailed;
    }
    *httpCode = a.status;
    if (a.status != kHttpOk) {
        PC_LOGE("DiagUploadAuth: httpCode=%u", a.status);
        return kLoginFailed;
    }
    (void)std::snprintf(rec->sessionId, sizeof(rec->sessionId), "%s", a.sessionId.c_str());
    // The record now has the session id, so this second copy is wiped at once. Indexing position 0
    // is valid for an empty string too.
    OPENSSL_cleanse(&a.sessionId[0], a.sessionId.size());
    if (!a.hasBody) {
        PC_LOGE("DiagUploadAuth: body null");
        return kInvalid;
    }
    Json::Value data;
    if (!DataObject(a.body, &data) || !data["acCSRFToken"].isString()) {
        return kLoginFailed;
    }
    std::string token = data["acCSRFToken"].asString();
    if (token.size() > kIdMax) {
        token.resize(kIdMax);
    }
    (void)std::snprintf(rec->token, sizeof(rec->token), "%s", token.c_str());
    OPENSSL_cleanse(&token[0], token.size());
    OPENSSL_cleanse(&a.body[0], a.body.size());
    return kOk;
}

// The location is used as a path below the server URL: an uploadUrl of "a/b" makes Upload send to
// the server URL followed by "/a/b".
uint32_t GetLocation(const UploadRecord &rec, std::string *location, uint32_t *httpCode)
{
    char url[kUrlLen];
    const int n = std::snprintf(url, sizeof(url), "%s/v1/cast/upload?type=%s",
                                Field(rec.serverUrl, sizeof(rec.serverUrl)).c_str(), "ardenhall");
    if (n < 0 || static_cast<size_t>(n) >= sizeof(url)) {
        return kNoLocation;
    }
    HttpHeaderEntry headers[2];
    AuthHeaders(rec, headers);
    Answer a;
    const bool sent = Send(rec, url, HTTPTRANS_METHOD_GET, std::string(), headers, 2u, &a);
    // Wiped before the result is looked at, so the failure path is covered as well.
    OPENSSL_cleanse(headers, sizeof(headers));
    if (!sent) {
        return kNoLocation;
    }
    *httpCode = a.status;
    if (a.status != kHttpOk) {
        PC_LOGE("DiagUploadGetUrl: httpCode=%u", a.status);
        return kNoLocation;
    }
    Json::Value data;
    if (!DataObject(a.body, &data) || !data["uploadUrl"].isString()) {
        return kNoLocation;
    }
    *location = data["uploadUrl"].asString();
    return kOk;
}

void OnProgress(HttpHandle, uint64_t total, uint64_t now, void *)
{
    PC_LOGI("DiagUploadProgressNotify: total=%llu, now=%llu", static_cast<unsigned long long>(total),
            static_cast<unsigned long long>(now));
}

// Takes over the heap-held reference that Upload passed as user data and drops it on return. If
// the waiter has already given up, that was the last reference and the record goes with it; the
// inner block therefore has to release the lock first.
void OnComplete(HttpHandle handle, uint32_t result, const HttpRsp *rsp, void *user)
{
    std::unique_ptr<std::shared_ptr<Completion>> ref(static_cast<std::shared_ptr<Completion> *>(user));
    Completion &c = **ref;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        // Without a response the status is 0.
        c.status = rsp != nullptr ? rsp->status : 0u;
        c.error = result;
        c.done = true;
    }
    c.cv.notify_all();
    (void)vyra_http_release_handle(handle);
}

uint32_t Upload(const UploadRecord &rec, const std::string &location, uint32_t *httpCode)
{
    char url[kUrlLen];
    const int n = std::snprintf(url, sizeof(url), "%s/%s", Field(rec.serverUrl, sizeof(rec.serverUrl)).c_str(),
                                location.c_str());
    if (n < 0 || static_cast<size_t>(n) >= sizeof(url)) {
        PC_LOGE("DiagUploadFileExec: snprintf_s failed");
        return kUrlTooLong;
    }
    const std::string file = Field(rec.filePath, sizeof(rec.filePath));
    HttpTlsParam tls;
    Tls(&tls, rec);
    HttpHeaderEntry headers[2];
    AuthHeaders(rec, headers);
    auto completion = std::make_shared<Completion>();
    // The callback gets a reference of its own, so the count is two until one side finishes. Once
    // the start is accepted, OnComplete owns this pointer and Upload must not delete it.
    auto *ref = new std::shared_ptr<Completion>(completion);
    HttpUploadParam p;
    std::memset(&p, 0, sizeof(p));
    p.url = url;
    p.tls = &tls;
    /* The waiter's deadline decides; the library gives up on a stalled transfer a little later
     * on its own, and its completion then finds the shared record. */
    p.timeout1 = Seconds(rec.timeoutMs);
    // With 30000 ms the waiter gives up after 30 seconds, while this limit is 35.
    p.timeout2 = Seconds(rec.timeoutMs) + kStallMargin;
    p.local_file = file.c_str();
    p.callback = OnComplete;
    p.progress = OnProgress;
    p.user_data = ref;
    p.upload_mode = HTTPTRANS_UPLOAD_RAW;
    p.headers = headers;
    p.header_count = 2u;
    HttpHandle handle = 0;
    const uint32_t ret = vyra_http_upload_file(&p, &handle);
    OPENSSL_cleanse(headers, sizeof(headers));
    if (ret != 0u) {
        delete ref; /* no callback follows a refused start */
        PC_LOGE("DiagUploadFileExec: vyra_http_upload_file failed, ret=%u", ret);
        return kUploadFailed;
    }
    PC_LOGI("DiagUploadFileWaitCompletion: waiting for upload completion");
    // The steady clock keeps a change of the system time from moving the deadline, which counts
    // from the accepted start.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(rec.timeoutMs);
    std::unique_lock<std::mutex> guard(completion->lock);
    // The condition is tested before sleeping, so a completion that came earlier is not missed,
    // and a false wake-up goes back to waiting. The lock is free during the sleep, which lets
    // OnComplete take it.
    if (!completion->cv.wait_until(guard, deadline, [&] { return completion->done; })) {
        PC_LOGE("DiagUploadFileWaitCompletion: upload timeout");
        return kUploadFailed;
    }
    PC_LOGI("DiagUploadFileWaitCompletion: upload callback completed");
    *httpCode = completion->status;
    if (completion->error != 0u) {
        PC_LOGE("DiagUploadFileWaitCompletion: upload failed, errorCode=%u, httpCode=%u", completion->error,
                completion->status);
        return kUploadFailed;
    }
    PC_LOGI("DiagUploadFile: file uploaded successfully");
    return kOk;
}

// Ends the session with a DELETE on the path Login posted to. A failure is only logged and does
// not alter the upload's result.
void Logout(const UploadRecord &rec)
{
    char url[kUrlLen];
    const int n = std::snprintf(url, sizeof(url), "%s/v1/cast/auth", Field(rec.serverUrl, sizeof(rec.serverUrl)).c_str());
    if (n < 0 || static_cast<size_t>(n) >= sizeof(url)) {
        PC_LOGE("DiagUploadLogout: snprintf_s failed");
        return;
    }
    HttpHeaderEntry headers[2];
    AuthHeaders(rec, headers);
    Answer a;
    const bool sent = Send(rec, url, HTTPTRANS_METHOD_DELETE, std::string(), headers, 2u, &a);
    OPENSSL_cleanse(headers, sizeof(headers));
    if (!sent || a.status != kHttpOk) {
        PC_LOGE("DiagUploadLogout: HTTP request failed, ret=%u, httpCode=%u", sent ? 0u : 1u, a.status);
        return;
    }
    PC_LOGI("DiagUploadLogout: success");
}

// The order is fixed: Login puts the credentials in the record, GetLocation needs them to obtain
// the path, and Upload needs both.
uint32_t Exchange(UploadRecord *rec, uint32_t *httpCode)
{
    uint32_t ret = Login(rec, httpCode);
    if (ret != kOk) {
        PC_LOGE("UploadDiagnosisFile: auth failed, ret=%u, httpCode=%u", ret, *httpCode);
        return ret;
    }
    std::string location;
    ret = GetLocation(*rec, &location, httpCode);
    if (ret != kOk) {
        PC_LOGE("UploadDiagnosisFile: get url failed, ret=%u, httpCode=%u", ret, *httpCode);
        return ret;
    }
    ret = Upload(*rec, location, httpCode);
    if (ret != kOk) {
        PC_LOGE("UploadDiagnosisFile: upload failed, ret=%u, httpCode=%u", ret, *httpCode);
    }
    // Runs after a failed upload as well as a good one, and before the caller wipes the
    // credentials it sends.
    Logout(*rec);
    if (ret == kOk) {
        PC_LOGI("UploadDiagnosisFile: success");
    }
    return ret;
}

}  // namespace

// Works on the caller's record in place: the session id and token slots are filled during the
// exchange and zeroed after it. The result must have room for two words, the code and then the
// HTTP status; both stay untouched when a parameter is refused.
extern "C" uint32_t UploadDiagnosisFile(void *record, uint32_t *result)
{
    if (record == nullptr || result == nullptr) {
        PC_LOGE("UploadDiagnosisFile: invalid param");
        return kInvalid;
    }
    auto *rec = static_cast<UploadRecord *>(record);
    if (rec->serverUrl[0] == '\0' || rec->caDir[0] == '\0' || rec->filePath[0] == '\0') {
        PC_LOGE("UploadDiagnosisFile: required fields missing");
        return kInvalid;
    }
    // Each step that gets a response overwrites this, so a step that ends without one leaves the
    // earlier value. Success or failure is told by the returned code, not by this status.
    uint32_t httpCode = kHttpOk;
    const uint32_t ret = Exchange(rec, &httpCode);
    OPENSSL_cleanse(rec->sessionId, sizeof(rec->sessionId));
    OPENSSL_cleanse(rec->token, sizeof(rec->token));
    result[0] = ret;
    result[1] = httpCode;
    return ret;
}

// Blocks until the exchange is over. The return value only says whether the request was accepted;
// the upload's outcome goes to the application through the notification.
uint32_t ProjectionClientDiagnosisFileProc(uint32_t, const uint8_t *body, uint32_t len)
{
    PC_LOGI("ProjectionClientUploadDiagnosisFileImpl in");
    if (body == nullptr || len < PROJECTION_UPLOAD_RECORD_LEN) {
        PC_LOGE("ProjectionClientUploadDiagnosisFileImpl: invalid param");
        return 1u;
    }
    // A local copy is needed because Login writes into the record while the body is const, and the
    // body's bytes need not be aligned for the time-out word.
    UploadRecord rec;
    std::memcpy(&rec, body, sizeof(rec));
    uint32_t result[2] = {0u, 0u};
    (void)UploadDiagnosisFile(&rec, result);
    PC_LOGI("UploadDiagnosisFile: err: %u, httpCode=%u", result[0], result[1]);
    OPENSSL_cleanse(&rec, sizeof(rec));
    (void)NotifyDiagnosisFileUploadResult(result[0]);
    return 0u;
}
