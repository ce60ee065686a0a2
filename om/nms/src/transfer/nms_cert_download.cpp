// Certificates from the configuration portal of the conference platform: the version query and
// the client-requested download. The busy state serialises the two.
#include <strings.h>
#include <sys/stat.h>

#include <cjson/cJSON.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "nms_https.h"
#include "nms_internal.h"
#include "vyra_login_client.h"
#include "vyra_om_nms_client.h"

namespace {

// Fetches certificate versions and certificate archives over HTTPS and reports each outcome as a
// broadcast event. The version query runs to its end in the calling thread, while a download
// starts on a detached thread and finishes in an HTTP callback. Both client operations claim one
// shared atomic state first and give it back when they end, so a second request is refused rather
// than queued. The download directed by the platform does not touch that state. Each download owns
// a heap context that the callback deletes, or the starting path if the transfer never began.
constexpr uint32_t kTokenLen = 256u;
constexpr uint32_t kUrlLen = 256u;
// Size of a version field with its terminator, so at most 14 characters of text.
constexpr uint32_t kVersionField = 15u;

// Shared by request threads and download threads; it is changed only through the
// compare-and-exchange calls below.
std::atomic<uint32_t> g_certState{NMS_CERT_STATE_IDLE};

// A version that is missing, not a string or too long leaves the field untouched, so the caller
// has to clear the reply beforehand.
void CopyVersion(const cJSON *root, const char *key, char *field)
{
    const cJSON *item = cJSON_GetObjectItemCaseSensitive(root, key);
    if (!cJSON_IsString(item) || item->valuestring == nullptr) {
        return;
    }
    const size_t n = std::strlen(item->valuestring);
    if (n >= kVersionField) {
        NMS_LOG(NMS_LOG_ERROR, "%s version too long:%zu", key, n);
        return;
    }
    // The count n + 1 takes the terminator along; with n at most 14 this is 15 bytes.
    std::memcpy(field, item->valuestring, n + 1u);
}

}  // namespace

// Test and claim are one atomic step, so of two threads that arrive together just one gets true.
// Each true must be matched by one NmsCertStateLeave with the same value, or later requests stay
// refused.
bool NmsCertStateEnter(uint32_t busy)
{
    uint32_t idle = NMS_CERT_STATE_IDLE;
    return g_certState.compare_exchange_strong(idle, busy);
}

// Returns to idle only if the state still equals busy, so a call with the wrong value cannot end
// the other operation's claim.
void NmsCertStateLeave(uint32_t busy)
{
    uint32_t expected = busy;
    (void)g_certState.compare_exchange_strong(expected, NMS_CERT_STATE_IDLE);
}

uint32_t NmsCertState() { return g_certState.load(); }

// With caOnly set the request's type flags are not read and the address has no query part.
uint32_t OmNmsRestBuildVersionUrl(const char *addr, uint32_t port, const CertVersionRequest *req, bool caOnly,
                                  char *url, uint32_t size)
{
    const bool v6 = RestIsIpv6Addr(addr);
    int n = -1;
    if (caOnly) {
        n = v6 ? NmsSafeFormat(url, size, "https://[%s]:%u/conf-portal/device/terminal/certs/ca/versions", addr, port)
               : NmsSafeFormat(url, size, "https://%s:%u/conf-portal/device/terminal/certs/ca/versions", addr, port);
    } else {
        // Each chosen type brings its own trailing '&': CA and GM together give
        // "?type=CA&type=GM&", and no flag at all leaves a bare "?".
        const char *ca = req->caFlag != 0u ? "type=CA&" : "";
        const char *server = req->serverFlag != 0u ? "type=SERVER&" : "";
        const char *gm = req->gmFlag != 0u ? "type=GM&" : "";
        n = v6 ? NmsSafeFormat(url, size, "https://[%s]:%u/conf-portal/device/terminal/certs/versions?%s%s%s", addr,
                               port, ca, server, gm)
               : NmsSafeFormat(url, size, "https://%s:%u/conf-portal/device/terminal/certs/versions?%s%s%s", addr, port,
                               ca, server, gm);
    }
    if (n < 0) {
        NMS_LOG(NMS_LOG_ERROR, "sprintf fail");
        return 2u;
    }
    return 0u;
}

// Fills reply from the JSON body and returns 2 if it does not parse. The body stays with the
// caller.
uint32_t OmNmsRestParseCertVersion(const char *body, const CertVersionRequest *req, CertVersionReply *reply)
{
    cJSON *root = cJSON_Parse(body);
    if (root == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "GetCertVersion invalid data");
        return 2u;
    }
    // The CA and CRL versions are taken only when asked for, while the server and GM versions are
    // taken whenever the answer has them.
    if (req->caFlag != 0u) {
        CopyVersion(root, "ca", reply->ca);
    }
    CopyVersion(root, "server", reply->server);
    CopyVersion(root, "gm", reply->gm);
    if (req->crlFlag != 0u) {
        CopyVersion(root, "crl", reply->crl);
    }
    cJSON_Delete(root);
    NMS_LOG(NMS_LOG_INFO, "ca: %s server:%s gm:%s crl:%s", reply->ca, reply->server, reply->gm, reply->crl);
    return 0u;
}

namespace {

// Runs with the busy state already claimed by OmNmsRestGetCertVersion, so it can return from
// anywhere without releasing it. It may change req, which is why the caller passes a copy.
uint32_t GetCertVersionBusy(CertVersionRequest *req, CertVersionReply *reply)
{
    NmsServerCfg server{};
    uint32_t ret = OmRestConfigGetServerInfo(&server);
    if (ret != 0u) {
        return ret;
    }
    char token[kTokenLen] = {};
    if (VyraLoginGetConfToken(token, sizeof(token)) != LOGIN_OK) {
        NMS_LOG(NMS_LOG_ERROR, "get token failed");
        // No token is not an error here: the blank text selects the CA-only address and leaves out
        // the token header.
        std::memset(token, 0, sizeof(token));
    }
    token[sizeof(token) - 1u] = '\0';
    char url[kUrlLen] = {};
    ret = OmNmsRestBuildVersionUrl(server.addr, server.port, req, token[0] == '\0' || req->crlFlag != 0u, url,
                                   sizeof(url));
    if (ret != 0u) {
        // From here on each way out wipes the stack copy of the token.
        explicit_bzero(token, sizeof(token));
        return ret;
    }
    // This has to follow the building of the URL and precede the parsing: with a CRL query the
    // parser then skips the "ca" value and takes "crl".
    if (req->crlFlag != 0u) {
        req->caFlag = 0u;
    }
    HttpHeaderEntry headers[2];
    std::memset(headers, 0, sizeof(headers));
    // The content type is always sent; the second entry counts only once the token has been
    // written into it.
    uint32_t count = 1u;
    (void)NmsSafeFormat(headers[0].name, sizeof(headers[0].name), "%s", "Content-Type");
    (void)NmsSafeFormat(headers[0].value, sizeof(headers[0].value), "%s", "application/json;charset=UTF-8");
    if (token[0] != '\0') {
        if (NmsSafeFormat(headers[1].name, sizeof(headers[1].name), "%s", "token") < 0 ||
            NmsSafeFormat(headers[1].value, sizeof(headers[1].value), "%s", token) < 0) {
            NMS_LOG(NMS_LOG_ERROR, "strcpy_s token failed");
            explicit_bzero(token, sizeof(token));
            explicit_bzero(headers, sizeof(headers));
            return 1u;
        }
        count = 2u;
    }
    // The token now lives only in the header entry, which is wiped in turn as soon as the send
    // returns.
    explicit_bzero(token, sizeof(token));
    HttpSendParam param;
    std::memset(&param, 0, sizeof(param));
    HttpTlsParam tls;
    std::memset(&tls, 0, sizeof(tls));
    HttpTransferParam transfer;
    std::memset(&transfer, 0, sizeof(transfer));
    OmRestFillTransferTls(&transfer, &tls, OmNmsRestGetTlsVerifyMode(), true);
    param.url = url;
    param.method = HTTPTRANS_METHOD_GET;
    param.headers = headers;
    param.header_count = count;
    param.tls = transfer.tls;
    param.ciphers = transfer.ciphers;
    param.timeout1 = transfer.timeout1;
    param.timeout2 = transfer.timeout2;
    const uint32_t httpRet = OmRestHttpSynSend(&param);
    explicit_bzero(headers, sizeof(headers));
    // Both must hold for success: the transfer itself reports 0 and the server answers 200.
    if (httpRet != 0u || param.status != 200u) {
        NMS_LOG(NMS_LOG_ERROR, "OmRestHttpSynSend failed %u[%u]", httpRet, param.status);
        std::free(param.recv_body);
        return RestGetErrno(httpRet, param.status);
    }
    if (param.recv_body == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "recv_body is null");
        return 1u;
    }
    ret = OmNmsRestParseCertVersion(param.recv_body, req, reply);
    std::free(param.recv_body);
    return ret;
}

}  // namespace

uint32_t OmNmsRestGetCertVersion(const CertVersionRequest *reqIn, CertVersionReply *reply)
{
    if (reqIn == nullptr || reply == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "param is null");
        return 2u;
    }
    // Refuses at once if a version query or a client download is under way; the state in the log
    // is read separately and may already have changed.
    if (!NmsCertStateEnter(NMS_CERT_STATE_VERSION)) {
        NMS_LOG(NMS_LOG_ERROR, "state error %u", NmsCertState());
        return 1u;
    }
    CertVersionRequest req = *reqIn;
    // Forces a terminator, because the strlen in the log line would otherwise run past a full
    // field.
    req.user[sizeof(req.user) - 1u] = '\0';
    NMS_LOG(NMS_LOG_INFO, "user len:%zu", std::strlen(req.user));
    // With a single call between enter and leave, the state is released whatever
    // GetCertVersionBusy returns.
    const uint32_t ret = GetCertVersionBusy(&req, reply);
    NmsCertStateLeave(NMS_CERT_STATE_VERSION);
    return ret;
}

uint32_t NmsRestProcGetCertVersion(TagMsgBlock *msg)
{
    // Starts zeroed because the parser leaves fields alone when the answer lacks them; the event
    // then carries empty versions.
    CertVersionReply reply;
    std::memset(&reply, 0, sizeof(reply));
    uint32_t ret = 0u;
    if (msg->data == nullptr || msg->dataLen <= NMS_CERT_VERSION_QUERY_LEN - 1u) {
        NMS_LOG(NMS_LOG_ERROR, "msg err:%u", msg->msgId);
        // The event reports a malformed message as 1, while the caller gets 3.
        reply.result = 1u;
        ret = 3u;
    } else {
        CertVersionRequest req;
        std::memcpy(&req, msg->data, sizeof(req));
        reply.result = OmNmsRestGetCertVersion(&req, &reply);
        ret = reply.result;
    }
    // Receivers get the raw bytes of the record, so its size is fixed at build time.
    static_assert(sizeof(reply) == NMS_EVENT_CERT_VERSION_LEN, "event 22");
    if (OmNmsRestBroadcast(NMS_EVENT_CERT_VERSION, &reply, sizeof(reply)) != 0u) {
        return 1u;
    }
    return ret;
}

// ---- Client-requested download ----

namespace {

// The longest accepted directory has 489 characters; the 22 of the file name make 511, which with
// the terminator fits 512 bytes.
constexpr size_t kDirMax = 490u;  // the directory with its separator stays below this
constexpr uint32_t kZipMaxKib = 1025u;
constexpr uint32_t kPwdLen = 128u;

// Everything one download needs until its completion, owned by the download.
struct CertDownloadCtx {
    // StartDownload replaces the directory in req.dir with the full path of the zip file, and the
    // callback reads it from there.
    CertUpdateRequest req{};
    CertUpdateResult result{};
    char url[kUrlLen] = {};
    HttpHeaderEntry header{};
    HttpTlsParam tls{};
    // Points at the url, header and request above, so the context must stay where it is until the
    // transfer has ended.
    HttpTransferParam param{};

    ~CertDownloadCtx()
    {
        // The result can hold key passwords and the header a token, so both are wiped before the
        // memory goes back to the heap.
        explicit_bzero(&result, sizeof(result));
        explicit_bzero(&header, sizeof(header));
    }
};

void BroadcastUpdateResult(const CertUpdateResult &result)
{
    static_assert(sizeof(result) == 4868u, "event 23");
    (void)OmNmsRestBroadcast(NMS_EVENT_CERT_DOWNLOAD, &result, sizeof(result));
}

// Ends a download that never got going: the event carries only the error code. It deletes ctx, so
// no callback may still be due for it.
void EndEarly(CertDownloadCtx *ctx, uint32_t ret)
{
    CertUpdateResult out{};
    out.result = ret;
    // Idle comes before the event, so a receiver that reacts with a new request is not turned away
    // because of this one.
    NmsCertStateLeave(NMS_CERT_STATE_DOWNLOAD);
    BroadcastUpdateResult(out);
    delete ctx;
}

}  // namespace

// The key passwords of the response headers into the result, then the zip path; a password of
// 128 characters or more ends the walk before the path.
void OmNmsRestGetCertKeyPwd(const HttpRspHeader *headers, const char *zipPath, CertUpdateResult *result)
{
    for (const HttpRspHeader *h = headers; h != nullptr; h = h->next) {
        // Entries without a name or a value are passed over, as are headers other than the two
        // below. If a name occurs twice, the later value wins.
        if (h->name == nullptr || h->value == nullptr) {
            continue;
        }
        char *field = nullptr;
        // HTTP header names are case-insensitive, hence strcasecmp.
        if (strcasecmp(h->name, "SERVER-PWD") == 0) {
            field = result->serverPwd;
        } else if (strcasecmp(h->name, "GM-PWD") == 0) {
            field = result->gmPwd;
        } else {
            continue;
        }
        // The scan is bounded by the field size: 127 characters still fit with the terminator
        // written below.
        const size_t n = strnlen(h->value, kPwdLen);
        if (n >= kPwdLen) {
            NMS_LOG(NMS_LOG_ERROR, "[OmNmsRestGetCertKeyPwd] strcpy_s error");
            return;
        }
        std::memcpy(field, h->value, n);
        field[n] = '\0';
    }
    // A path that does not fit leaves zipPath as it was, without a log entry or an error.
    const size_t n = strnlen(zipPath, sizeof(result->zipPath));
    if (n < sizeof(result->zipPath)) {
        std::memcpy(result->zipPath, zipPath, n);
        result->zipPath[n] = '\0';
    }
}

namespace {

// Completes a client download. It owns the context passed as userData and is the last to use it.
void DownloadCertCallback(HttpHandle handle, uint32_t code, const HttpRsp *rsp, void *userData)
{
    auto *ctx = static_cast<CertDownloadCtx *>(userData);
    // Stays 1 unless the transfer succeeded with status 200; after that the certificate check
    // decides.
    uint32_t ret = 1u;
    NMS_LOG(NMS_LOG_INFO, "download handle:%u code:%u", static_cast<unsigned>(handle), code);
    if (rsp != nullptr) {
        NMS_LOG(NMS_LOG_INFO, "StatusCode:%lu", static_cast<unsigned long>(rsp->status));
    }
    if (code == 0u && rsp != nullptr && rsp->status == 200u) {
        // One spare zero byte guarantees a terminated path even if the field is full.
        char zip[sizeof(ctx->req.dir) + 1u] = {};
        std::memcpy(zip, ctx->req.dir, sizeof(ctx->req.dir));
        OmNmsRestGetCertKeyPwd(rsp->headers, zip, &ctx->result);
        // The check runs while the state is still busy, so no new client download can start until
        // it is done.
        ret = OmNmsRestCheckCertInfo(ctx->req, &ctx->result, 2u);
    } else {
        NMS_LOG(NMS_LOG_ERROR, "[OmNmsRestDownloadCertCallback] download error");
        OmRestLogTimeOut("OmNmsRestDownloadCertCallback", code, ctx->param.total_timeout);
    }
    ctx->result.result = ret;
    NmsCertStateLeave(NMS_CERT_STATE_DOWNLOAD);
    BroadcastUpdateResult(ctx->result);
    // The event has taken its data from ctx->result by now, so nothing below may touch ctx.
    delete ctx;
    (void)vyra_http_release_handle(handle);
}

// Prepares the address, token header and target path, then starts the transfer. A result other
// than 0 leaves ctx with the caller; after 0 it belongs to the callback.
uint32_t StartDownload(CertDownloadCtx *ctx)
{
    NmsServerCfg server{};
    uint32_t ret = OmRestConfigGetServerInfo(&server);
    if (ret != 0u) {
        return ret;
    }
    char token[kTokenLen] = {};
    const bool gotToken = VyraLoginGetConfToken(token, sizeof(token)) == LOGIN_OK;
    token[sizeof(token) - 1u] = '\0';
    const bool v6 = RestIsIpv6Addr(server.addr);
    const CertUpdateRequest &r = ctx->req;
    int n = -1;
    // The CRL address comes first and ignores the type flags, so a request with both gets only the
    // CRL.
    if (r.getCrlCert != 0u) {
        n = v6 ? NmsSafeFormat(ctx->url, sizeof(ctx->url), "https://[%s]:%u/conf-portal/device/terminal/certs/crl",
                               server.addr, server.port)
               : NmsSafeFormat(ctx->url, sizeof(ctx->url), "https://%s:%u/conf-portal/device/terminal/certs/crl",
                               server.addr, server.port);
    } else if (token[0] != '\0') {
        const char *ca = r.getCaCert != 0u ? "type=CA&" : "";
        const char *srv = r.getClientCert != 0u ? "type=SERVER&" : "";
        const char *gm = r.getGmCert != 0u ? "type=GM&" : "";
        n = v6 ? NmsSafeFormat(ctx->url, sizeof(ctx->url),
                               "https://[%s]:%u/conf-portal/device/terminal/certificates?%s%s%s", server.addr,
                               server.port, ca, srv, gm)
               : NmsSafeFormat(ctx->url, sizeof(ctx->url),
                               "https://%s:%u/conf-portal/device/terminal/certificates?%s%s%s", server.addr,
                               server.port, ca, srv, gm);
        if (n < 0) {
            explicit_bzero(token, sizeof(token));
            return 1u;
        }
    } else {
        // Without a token the download falls back to the CA address, whatever types were asked
        // for.
        NMS_LOG(NMS_LOG_ERROR, "get token failed");
        n = v6 ? NmsSafeFormat(ctx->url, sizeof(ctx->url), "https://[%s]:%u/conf-portal/device/terminal/certs/ca",
                               server.addr, server.port)
               : NmsSafeFormat(ctx->url, sizeof(ctx->url), "https://%s:%u/conf-portal/device/terminal/certs/ca",
                               server.addr, server.port);
    }
    if (n < 0) {
        explicit_bzero(token, sizeof(token));
        return 2u;
    }
    uint32_t headerCount = 0u;
    if (gotToken && token[0] != '\0' &&
        NmsSafeFormat(ctx->header.name, sizeof(ctx->header.name), "%s", "token") >= 0 &&
        NmsSafeFormat(ctx->header.value, sizeof(ctx->header.value), "%s", token) >= 0) {
        headerCount = 1u;
    } else if (!gotToken) {
        NMS_LOG(NMS_LOG_ERROR, "get token failed");
    }
    // The header has its own copy, which the context's destructor wipes.
    explicit_bzero(token, sizeof(token));
    char dir[sizeof(ctx->req.dir) + 1u] = {};
    std::memcpy(dir, ctx->req.dir, sizeof(ctx->req.dir));
    char full[PATH_MAX] = {};
    // realpath resolves links and ".." and fails if the path does not exist, so the directory must
    // be there beforehand.
    if (realpath(dir, full) == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "Invalid path");
        return 1u;
    }
    struct stat st;
    // A path that exists may still be a plain file, which could not hold the zip.
    if (stat(full, &st) != 0 || !S_ISDIR(st.st_mode)) {
        NMS_LOG(NMS_LOG_ERROR, "path not exist");
        return 1u;
    }
    std::string path = full;
    // The root directory already ends in '/', so it gets no second separator.
    if (path.back() != '/' && path.size() < sizeof(ctx->req.dir) - 1u) {
        path += NmsGetPathSeparator();
    }
    if (path.size() >= kDirMax) {
        NMS_LOG(NMS_LOG_ERROR, "path too long");
        return 1u;
    }
    path += "QV Fernvault Certs.zip";
    // The copy below moves no terminator; the zeroed field provides it and also removes the rest
    // of the longer original text, if there was one.
    std::memset(ctx->req.dir, 0, sizeof(ctx->req.dir));
    std::memcpy(ctx->req.dir, path.c_str(), path.size());
    HttpTransferParam &p = ctx->param;
    OmRestFillTransferTls(&p, &ctx->tls, OmNmsRestGetTlsVerifyMode(), true);
    p.url = ctx->url;
    p.local_file = ctx->req.dir;
    p.headers = headerCount != 0u ? &ctx->header : nullptr;
    p.header_count = headerCount;
    p.max_body_kib = kZipMaxKib;
    p.callback = DownloadCertCallback;
    p.user_data = ctx;
    HttpHandle handle = 0u;
    // The callback may run, and delete ctx, before this call returns, so only locals are used
    // after it.
    ret = vyra_http_download_file(&p, &handle);
    NMS_LOG(NMS_LOG_INFO, "download ret[%d]", static_cast<int>(ret));
    return ret;
}

// A successful start ends the thread with nothing more to do: the callback then releases the state
// and sends the event.
void DownloadCertThread(CertDownloadCtx *ctx)
{
    const uint32_t ret = StartDownload(ctx);
    if (ret != 0u) {
        EndEarly(ctx, ret);
    }
}

}  // namespace

// Returns 0 once the thread has started, which says nothing about the download; its outcome comes
// as an event. The state stays busy until then.
uint32_t OmNmsRestUpdateCert(const CertUpdateRequest *req)
{
    if (req == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "param is null");
        return 2u;
    }
    if (!NmsCertStateEnter(NMS_CERT_STATE_DOWNLOAD)) {
        NMS_LOG(NMS_LOG_ERROR, "g_state error %u", NmsCertState());
        return 1u;
    }
    auto *ctx = new (std::nothrow) CertDownloadCtx;
    if (ctx == nullptr) {
        NmsCertStateLeave(NMS_CERT_STATE_DOWNLOAD);
        return 1u;
    }
    // The thread outlives this call, so it works on its own copy of the request.
    ctx->req = *req;
    ctx->req.user[sizeof(ctx->req.user) - 1u] = '\0';
    ctx->req.dir[sizeof(ctx->req.dir) - 1u] = '\0';
    NMS_LOG(NMS_LOG_INFO, "user len:%zu", std::strlen(ctx->req.user));
    try {
        // std::thread throws if no thread can be created. Nothing else holds ctx in that case, so
        // the handler deletes it and gives the state back.
        std::thread(DownloadCertThread, ctx).detach();
    } catch (...) {
        NMS_LOG(NMS_LOG_ERROR, "Failed to start thread.");
        delete ctx;
        NmsCertStateLeave(NMS_CERT_STATE_DOWNLOAD);
        return 1u;
    }
    return 0u;
}

uint32_t NmsRestProcUpdateCert(TagMsgBlock *msg)
{
    uint32_t ret = 0u;
    if (msg->data == nullptr || msg->dataLen <= NMS_CERT_UPDATE_REQ_LEN - 1u) {
        NMS_LOG(NMS_LOG_ERROR, "msg err:%u", msg->msgId);
        ret = 3u;
    } else {
        CertUpdateRequest req;
        std::memcpy(&req, msg->data, sizeof(req));
        ret = OmNmsRestUpdateCert(&req);
        explicit_bzero(&req, sizeof(req));
        if (ret == 0u) {
            // No event is sent here after a successful start, because the download sends its own
            // when it ends.
            return 0u;
        }
    }
    CertUpdateResult out{};
    // 3 can only come from the length check above, and the event shows it as 1; the other codes
    // pass unchanged.
    out.result = ret == 3u ? 1u : ret;
    if (OmNmsRestBroadcast(NMS_EVENT_CERT_DOWNLOAD, &out, sizeof(out)) != 0u) {
        return 1u;
    }
    return ret;
}

// ---- Platform-directed CA download ----

namespace {

// Bounds a platform link to 511 characters and its terminator.
constexpr uint32_t kPlatformUrlLen = 512u;

struct PlatformCaCtx {
    CertUpdateRequest req{};  // its own request: the CA only, never the client's flags
    CertUpdateResult result{};
    char url[kPlatformUrlLen] = {};
    HttpHeaderEntry header{};
    HttpTlsParam tls{};
    HttpTransferParam param{};

    // Only the result is wiped, as it can receive key passwords; the header holds nothing but a
    // fixed content type.
    ~PlatformCaCtx() { explicit_bzero(&result, sizeof(result)); }
};

// Reports the outcome with the CA directory, which is empty for a download that failed before the
// check.
void BroadcastPlatformCa(uint32_t ret, const char *caDir)
{
    CertPlatformCaResult out{};
    out.result = ret;
    // Copies at most one byte less than the field, so the zeroed record keeps its terminator; a
    // longer directory is cut.
    const size_t n = strnlen(caDir, sizeof(out.caDir) - 1u);
    std::memcpy(out.caDir, caDir, n);
    static_assert(sizeof(out) == NMS_EVENT_ARDENHALL_UPDATE_CERT_LEN, "event 39");
    (void)OmNmsRestBroadcast(NMS_EVENT_ARDENHALL_UPDATE_CERT, &out, sizeof(out));
}

void PlatformCaCallback(HttpHandle handle, uint32_t code, const HttpRsp *rsp, void *userData)
{
    auto *ctx = static_cast<PlatformCaCtx *>(userData);
    // A failed transfer or a status other than 200 is reported as 1.
    uint32_t ret = 1u;
    if (code == 0u && rsp != nullptr && rsp->status == 200u) {
        char zip[sizeof(ctx->req.dir) + 1u] = {};
        std::memcpy(zip, ctx->req.dir, sizeof(ctx->req.dir));
        OmNmsRestGetCertKeyPwd(rsp->headers, zip, &ctx->result);
        ret = OmNmsRestCheckCertInfo(ctx->req, &ctx->result, 1u);
    } else {
        OmRestLogTimeOut("PlatformCaCallback", code, ctx->param.total_timeout);
    }
    // The client's download keeps its own busy state: this completion leaves it alone.
    NMS_LOG(NMS_LOG_INFO, "updateCertInfo.result:%u, certPath:%s", ret, ctx->result.caDir);
    // Must come before the delete, since the directory text lies inside the context.
    BroadcastPlatformCa(ret, ctx->result.caDir);
    delete ctx;
    (void)vyra_http_release_handle(handle);
}

// A link from the platform's answer: https only, no spaces or control characters.
bool UsableUrl(const char *url)
{
    if (std::strncmp(url, "https://", 8u) != 0 || url[8] == '\0') {
        return false;
    }
    for (const char *c = url; *c != '\0'; ++c) {
        if (static_cast<unsigned char>(*c) <= 0x20u || *c == 0x7F) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Starts the download on its own thread and returns 0 once that thread exists. zipPath names the
// target file itself, not a directory as in the client's request. Each refusal here sends an event
// as well as returning 1.
uint32_t OmNmsRestDownloadPlatformCa(const char *url, const char *zipPath, uint8_t autoImport)
{
    // The order matters: null pointers are ruled out first, and the length is bounded before
    // UsableUrl walks the text to its end.
    if (url == nullptr || zipPath == nullptr || strnlen(url, kPlatformUrlLen) >= kPlatformUrlLen ||
        strnlen(zipPath, 512u) >= 512u || zipPath[0] == '\0' || !UsableUrl(url)) {
        NMS_LOG(NMS_LOG_ERROR, "download url or path invalid");
        BroadcastPlatformCa(1u, "");
        return 1u;
    }
    auto *ctx = new (std::nothrow) PlatformCaCtx;
    if (ctx == nullptr) {
        BroadcastPlatformCa(1u, "");
        return 1u;
    }
    ctx->req.getCaCert = 1u;
    ctx->req.autoImport = autoImport;
    // The length checks above leave room for the terminator that both copies include.
    std::memcpy(ctx->url, url, std::strlen(url) + 1u);
    std::memcpy(ctx->req.dir, zipPath, std::strlen(zipPath) + 1u);
    std::memcpy(ctx->header.name, "Content-Type", sizeof("Content-Type"));
    std::memcpy(ctx->header.value, "text/plain", sizeof("text/plain"));
    try {
        // The thread takes only the pointer; ctx is not used by this function again unless the
        // thread fails to start.
        std::thread([ctx] {
            HttpTransferParam &p = ctx->param;
            OmRestFillTransferTls(&p, &ctx->tls, OmNmsRestGetTlsVerifyMode(), false);
            p.url = ctx->url;
            p.local_file = ctx->req.dir;
            p.headers = &ctx->header;
            p.header_count = 1u;
            p.max_body_kib = kZipMaxKib;
            p.callback = PlatformCaCallback;
            p.user_data = ctx;
            HttpHandle handle = 0u;
            const uint32_t ret = vyra_http_download_file(&p, &handle);
            if (ret != 0u) {
                NMS_LOG(NMS_LOG_ERROR, "download ret[%u]", ret);
                // The transfer did not start, so the outcome is reported and ctx freed here
                // instead of in the callback.
                BroadcastPlatformCa(ret, "");
                delete ctx;
            }
        }).detach();
    } catch (...) {
        NMS_LOG(NMS_LOG_ERROR, "Failed to start thread.");
        // Without a thread, ctx still belongs to this function.
        delete ctx;
        BroadcastPlatformCa(1u, "");
        return 1u;
    }
    return 0u;
}
