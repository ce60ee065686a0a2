// One FTPS attempt of the log upload on a thread of its own: the archive goes to the upload
// server, continuing a partial copy only when an earlier attempt of this client left it there
// for the same archive (and checking the whole copy afterwards); any other copy of that name is
// replaced. The server certificate is
// always checked (store 2, and the system's store when the verify mode is off) and must carry
// the upload host's name; a connection to a resolved address keeps the name in the URL and is
// pinned to the address.
#include <curl/curl.h>
#include <dirent.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "nms_https.h"
#include "nms_internal.h"
#include "nms_upload_log.h"

namespace {

constexpr uint32_t kUrlLen = 944u;
constexpr uint32_t kCredLen = 160u;
constexpr long kConnectSeconds = 10L;
constexpr const char *kCiphers =
    "DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES256-GCM-SHA384:DHE-RSA-AES128-CCM:DHE-RSA-AES256-CCM:"
    "ECDHE-ECDSA-AES128-CCM:ECDHE-ECDSA-AES256-CCM:ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:"
    "DHE-RSA-CHACHA20-POLY1305";

std::atomic<long> g_lowSpeedTime{60L};
std::atomic<long> g_connectTime{kConnectSeconds};
std::atomic<int64_t> g_sendLimit{0};  // test seam: bytes after which an attempt's upload breaks off

constexpr size_t kDigestLen = 32u;  // SHA-256
using Digest = std::string;          // kDigestLen raw bytes

// What this client knows of a copy it left unfinished on a server: the archive it belongs to
// (its size and digest) and how far the sending got. Only such a copy is continued.
struct StartedCopy {
    int64_t size = 0;
    Digest digest;
    int64_t sent = 0;
};
constexpr size_t kStartedCopiesMax = 16u;

std::mutex g_copiesMu;
std::map<std::string, StartedCopy> &StartedCopies()
{
    static auto *copies = new std::map<std::string, StartedCopy>;
    return *copies;
}

bool FindStartedCopy(const std::string &url, StartedCopy *out)
{
    std::lock_guard<std::mutex> hold(g_copiesMu);
    const auto it = StartedCopies().find(url);
    if (it == StartedCopies().end()) {
        return false;
    }
    *out = it->second;
    return true;
}

void ForgetStartedCopy(const std::string &url)
{
    std::lock_guard<std::mutex> hold(g_copiesMu);
    StartedCopies().erase(url);
}

void RememberStartedCopy(const std::string &url, const StartedCopy &copy)
{
    std::lock_guard<std::mutex> hold(g_copiesMu);
    auto &copies = StartedCopies();
    if (copies.count(url) == 0u && copies.size() >= kStartedCopiesMax) {
        copies.erase(copies.begin());
    }
    copies[url] = copy;
}

struct MdFree {
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};
using MdPtr = std::unique_ptr<EVP_MD_CTX, MdFree>;

// The SHA-256 of the whole file; empty when it cannot be read.
Digest FileDigest(FILE *file)
{
    MdPtr md(EVP_MD_CTX_new());
    if (!md || EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr) != 1 || fseeko(file, 0, SEEK_SET) != 0) {
        return Digest();
    }
    unsigned char buf[64 * 1024];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof(buf), file)) > 0) {
        if (EVP_DigestUpdate(md.get(), buf, n) != 1) {
            return Digest();
        }
    }
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (std::ferror(file) != 0 || EVP_DigestFinal_ex(md.get(), out, &len) != 1 || len != kDigestLen) {
        return Digest();
    }
    return Digest(reinterpret_cast<char *>(out), len);
}

// The archive as the upload reads it, counting what was handed to libcurl.
struct UploadSource {
    FILE *file = nullptr;
    int64_t handed = 0;
    int64_t limit = 0;  // 0: no limit
};

size_t ReadArchive(char *buf, size_t size, size_t n, void *user)
{
    auto *src = static_cast<UploadSource *>(user);
    size_t want = size * n;
    if (src->limit > 0) {
        if (src->handed >= src->limit) {
            return CURL_READFUNC_ABORT;
        }
        want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(want), src->limit - src->handed));
    }
    const size_t got = std::fread(buf, 1, want, src->file);
    if (got == 0u && std::ferror(src->file) != 0) {
        return CURL_READFUNC_ABORT;
    }
    src->handed += static_cast<int64_t>(got);
    return got;
}

// The server's copy read back: its digest over at most max + 1 bytes.
struct ReadBack {
    MdPtr md;
    int64_t got = 0;
    int64_t max = 0;
};

size_t DigestBody(char *data, size_t size, size_t n, void *user)
{
    auto *rb = static_cast<ReadBack *>(user);
    const size_t len = size * n;
    rb->got += static_cast<int64_t>(len);
    if (rb->got > rb->max || EVP_DigestUpdate(rb->md.get(), data, len) != 1) {
        return 0u;
    }
    return len;
}

struct CurlFree {
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
struct MultiFree {
    void operator()(CURLM *m) const { curl_multi_cleanup(m); }
};
struct SlistFree {
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};
struct FileClose {
    void operator()(FILE *f) const { (void)std::fclose(f); }
};
using CurlPtr = std::unique_ptr<CURL, CurlFree>;
using MultiPtr = std::unique_ptr<CURLM, MultiFree>;
using SlistPtr = std::unique_ptr<curl_slist, SlistFree>;
using FilePtr = std::unique_ptr<FILE, FileClose>;

// libcurl's global state is made once per process and never torn down per attempt.
bool CurlReady()
{
    static const bool ok = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    return ok;
}

// What the TLS-context callback reads: the CA directory (or file) of store 2 and whether the
// system's store is wanted too.
struct CaSource {
    char path[HTTPTRANS_PATH_LEN] = {};
    bool system = false;
};

void AddFirstCert(X509_STORE *store, const std::string &file)
{
    FILE *in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "add file cert failed:%s", "in null");
        return;
    }
    X509 *ca = PEM_read_X509(in, nullptr, nullptr, nullptr);
    (void)std::fclose(in);
    if (ca == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "add file cert failed:%s", "ca null");
        return;
    }
    if (X509_STORE_add_cert(store, ca) != 1) {
        NMS_LOG(NMS_LOG_ERROR, "add file cert failed:%s", "add ca failed!");
    }
    X509_free(ca);
}

CURLcode UploadLogSslCtxCallback(CURL *, void *sslCtx, void *user)
{
    const auto *src = static_cast<const CaSource *>(user);
    if (sslCtx == nullptr || src == nullptr) {
        return CURLE_PEER_FAILED_VERIFICATION;
    }
    X509_STORE *store = SSL_CTX_get_cert_store(static_cast<SSL_CTX *>(sslCtx));
    if (store == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "add file cert failed:%s", "store null err");
        return CURLE_PEER_FAILED_VERIFICATION;
    }
    if (src->system) {
        (void)X509_STORE_set_default_paths(store);
    }
    if (src->path[0] == '\0') {
        return src->system ? CURLE_OK : CURLE_PEER_FAILED_VERIFICATION;
    }
    struct stat st {};
    if (stat(src->path, &st) == 0 && S_ISREG(st.st_mode)) {
        AddFirstCert(store, src->path);
        return CURLE_OK;
    }
    DIR *dir = opendir(src->path);
    if (dir == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "KSOP_OpenDir error %s", src->path);
        return CURLE_PEER_FAILED_VERIFICATION;
    }
    while (const dirent *e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0 ||
            (std::strstr(e->d_name, ".pem") == nullptr && std::strstr(e->d_name, ".PEM") == nullptr)) {
            continue;
        }
        const std::string file = std::string(src->path) + "/" + e->d_name;
        if (file.size() > 255u) {
            NMS_LOG(NMS_LOG_ERROR, "acFileName size error");
            continue;
        }
        AddFirstCert(store, file);
    }
    (void)closedir(dir);
    return CURLE_OK;
}

size_t Discard(char *, size_t size, size_t n, void *) { return size * n; }

// Options every handle of an attempt shares. src and pin must outlive the handle.
uint32_t UploadLogCurlSetCommonOpt(CURL *curl, const char *url, const char *cred, CaSource *src, curl_slist *pin)
{
    if (curl == nullptr || url == nullptr || cred == nullptr) {
        return 1u;
    }
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftps");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_USERPWD, cred);
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2 | CURL_SSLVERSION_MAX_TLSv1_2));
    // Never without a check of the peer, and the peer must be the host the platform named.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    NMS_LOG(NMS_LOG_INFO, "ca_cert_path %s", src->path);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, UploadLogSslCtxCallback);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, src);
    curl_easy_setopt(curl, CURLOPT_SSL_CIPHER_LIST, kCiphers);
    if (pin != nullptr) {
        curl_easy_setopt(curl, CURLOPT_RESOLVE, pin);
    }
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, g_connectTime.load());
    return 0u;
}

// The size of the server's copy: 0 with *append set when there is none, or -1 when it could
// not be told (the upload then overwrites from the start rather than append to unknown bytes).
int64_t UploadLogGetFtpFileSize(const char *url, const char *cred, CaSource *src, curl_slist *pin)
{
    CurlPtr curl(curl_easy_init());
    if (!curl || UploadLogCurlSetCommonOpt(curl.get(), url, cred, src, pin) != 0u) {
        return -1;
    }
    curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_FILETIME, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, Discard);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, g_lowSpeedTime.load());
    // A server dripping its replies never stalls: the query as a whole gets its connect and one stall.
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, g_connectTime.load() + g_lowSpeedTime.load());
    const CURLcode rc = curl_easy_perform(curl.get());
    if (rc == CURLE_FTP_COULDNT_RETR_FILE || rc == CURLE_REMOTE_FILE_NOT_FOUND) {
        return 0;
    }
    if (rc != CURLE_OK) {
        NMS_LOG(NMS_LOG_ERROR, "Failed to obtain the file size of the FTP server, Code:%d", static_cast<int>(rc));
        return -1;
    }
    curl_off_t size = -1;
    if (curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) != CURLE_OK || size < 0) {
        NMS_LOG(NMS_LOG_ERROR, "Failed to obtain the file size of the FTP server, Code:%d", -1);
        return -1;
    }
    NMS_LOG(NMS_LOG_INFO, "Size of the file uploaded to the FTP server, remoteFileSizeByte:%lld",
            static_cast<long long>(size));
    return size;
}

// Whether the server's copy holds exactly the archive: read back whole (within the connect and
// stall bounds, and never past the archive's size) and compared by digest.
bool ServerCopyMatches(const char *url, const char *cred, CaSource *src, curl_slist *pin, int64_t size,
                       const Digest &digest)
{
    CurlPtr curl(curl_easy_init());
    ReadBack rb;
    rb.md.reset(EVP_MD_CTX_new());
    rb.max = size;
    if (!curl || !rb.md || EVP_DigestInit_ex(rb.md.get(), EVP_sha256(), nullptr) != 1 ||
        UploadLogCurlSetCommonOpt(curl.get(), url, cred, src, pin) != 0u) {
        return false;
    }
    curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, Discard);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, DigestBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &rb);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, g_lowSpeedTime.load());
    const CURLcode rc = curl_easy_perform(curl.get());
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (rc != CURLE_OK || rb.got != size || EVP_DigestFinal_ex(rb.md.get(), out, &len) != 1) {
        NMS_LOG(NMS_LOG_ERROR, "read back of the continued copy failed, Code:%d, bytes:%lld", static_cast<int>(rc),
                static_cast<long long>(rb.got));
        return false;
    }
    return Digest(reinterpret_cast<char *>(out), len) == digest;
}

// Runs the transfer, waiting on its sockets; 0 or the curl error.
int CurlUploadPerform(CURLM *multi, CURL *curl)
{
    NMS_LOG(NMS_LOG_INFO, "FTP upload starts.");
    int running = 1;
    while (running != 0) {
        const CURLMcode mc = curl_multi_perform(multi, &running);
        if (mc != CURLM_OK) {
            NMS_LOG(NMS_LOG_ERROR, "ftp curl_perform:%d.", static_cast<int>(mc));
            return static_cast<int>(mc);
        }
        if (running != 0 && curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
            return 1;
        }
    }
    int left = 0;
    while (CURLMsg *m = curl_multi_info_read(multi, &left)) {
        if (m->msg == CURLMSG_DONE && m->easy_handle == curl) {
            if (m->data.result != CURLE_OK) {
                NMS_LOG(NMS_LOG_ERROR, "ftp curl_perform errorcode:%d.", static_cast<int>(m->data.result));
            }
            return static_cast<int>(m->data.result);
        }
    }
    return 1;
}

const char *BaseName(const std::string &path)
{
    const size_t back = path.rfind('\\');
    const size_t at = back != std::string::npos ? back : path.rfind('/');
    return at == std::string::npos ? nullptr : path.c_str() + at + 1u;
}

}  // namespace

extern "C" void NmsSetFtpsLowSpeedTimeForTest(long seconds) { g_lowSpeedTime.store(seconds > 0 ? seconds : 60L); }
extern "C" void NmsSetFtpsSendLimitForTest(long long bytes) { g_sendLimit.store(bytes > 0 ? bytes : 0); }
extern "C" void NmsSetFtpsConnectTimeForTest(long seconds)
{
    g_connectTime.store(seconds > 0 ? seconds : kConnectSeconds);
}

uint32_t UploadLogCurlErrToResult(int curlCode)
{
    switch (curlCode) {
        case CURLE_OK:
            return 0u;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
            return 45u;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            return 36u;
        case CURLE_LOGIN_DENIED:
            return 32u;
        default:
            return 1u;
    }
}

int UploadLogGetFtpsUri(const UploadContext *ctx, char *url, uint32_t size, std::string *pin)
{
    const char *base = BaseName(ctx->path);
    if (base == nullptr || std::strlen(base) > 255u) {
        return -1;
    }
    const char *address = ctx->info.host;
    const char *host = ctx->info.host;
    if (ctx->addr.inUse != 0u) {
        const uint32_t at = ctx->addr.usedIpNum;
        if (at == 0u || at > NMS_UPLOAD_MAX_DNS_NUM || at > ctx->addr.ipNum) {
            NMS_LOG(NMS_LOG_ERROR, "ipNum(%u) or usedIpNum(%u) err", ctx->addr.ipNum, at);
            return -1;
        }
        address = ctx->addr.ips[at - 1u];
        host = ctx->hostName;
    }
    const bool v6 = RestGetAddrType(host, static_cast<uint32_t>(std::strlen(host) + 1u)) == 1u;
    const uint32_t port = ctx->info.port;
    int n;
    if (port == 0u) {
        n = v6 ? NmsSafeFormat(url, size, "ftps://[%s]%s%s", host, ctx->info.path, base)
               : NmsSafeFormat(url, size, "ftps://%s%s%s", host, ctx->info.path, base);
    } else {
        n = v6 ? NmsSafeFormat(url, size, "ftps://[%s]:%u%s%s", host, port, ctx->info.path, base)
               : NmsSafeFormat(url, size, "ftps://%s:%u%s%s", host, port, ctx->info.path, base);
    }
    if (n < 0) {
        return -1;
    }
    pin->clear();
    if (ctx->addr.inUse != 0u) {
        const bool a6 = std::strchr(address, ':') != nullptr;
        *pin = std::string(host) + ":" + std::to_string(port == 0u ? 990u : port) + ":" + (a6 ? "[" : "") + address +
               (a6 ? "]" : "");
    }
    char masked[64] = {};
    (void)nms::MaskIpAddress(address, masked, sizeof(masked));
    NMS_LOG(NMS_LOG_INFO, ctx->addr.inUse != 0u ? "ftps uri ip(domain) is %s, port is %u" : "ftps uri ip is %s, port is %u",
            masked, port);
    return n;
}

uint32_t UploadLogFtpSynUploadFile(UploadContext *ctx)
{
    if (ctx == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "stFtpInfos invalid!");
        return 1u;
    }
    FilePtr file(std::fopen(ctx->path.c_str(), "rb"));
    struct stat st {};
    if (!file || fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode)) {
        NMS_LOG(NMS_LOG_ERROR, "Open file failed");
        return 1u;
    }
    const int64_t local = st.st_size;
    char url[kUrlLen] = {};
    std::string pinText;
    if (UploadLogGetFtpsUri(ctx, url, sizeof(url), &pinText) < 0) {
        return 1u;
    }
    char cred[kCredLen] = {};
    if (NmsSafeFormat(cred, sizeof(cred), "%s:%s", ctx->info.username, ctx->info.password) < 0) {
        return 1u;
    }
    if (!CurlReady()) {
        explicit_bzero(cred, sizeof(cred));
        return 1u;
    }
    CaSource src;
    OmRestHttpSetCaPath(src.path, sizeof(src.path), 2u);
    src.system = !OmNmsRestGetTlsVerifyMode();
    SlistPtr pin(pinText.empty() ? nullptr : curl_slist_append(nullptr, pinText.c_str()));

    const Digest digest = FileDigest(file.get());
    if (digest.empty()) {
        NMS_LOG(NMS_LOG_ERROR, "Open file failed");
        explicit_bzero(cred, sizeof(cred));
        return 1u;
    }
    // Resume: only a shorter copy that an earlier attempt of this client left for this very
    // archive, and no longer than what that attempt sent, is continued. A copy of that name from
    // anyone else (shorter, complete or longer), or one whose size cannot be told, is replaced
    // from the start: its bytes are not known to be the archive's.
    const int64_t remote = UploadLogGetFtpFileSize(url, cred, &src, pin.get());
    StartedCopy started;
    const bool ours = FindStartedCopy(url, &started) && started.size == local && started.digest == digest;
    bool append = false;
    int64_t offset = 0;
    if (remote == 0) {
        append = true;
    } else if (ours && remote > 0 && remote < local && remote <= started.sent) {
        append = true;
        offset = remote;
    } else if (remote > 0) {
        NMS_LOG(NMS_LOG_INFO, "The copy on the server is not one this client started: uploading afresh.");
    }
    if (fseeko(file.get(), static_cast<off_t>(offset), SEEK_SET) != 0) {
        NMS_LOG(NMS_LOG_ERROR, "Failed to move the file stream pointer.");
        explicit_bzero(cred, sizeof(cred));
        return 1u;
    }
    CurlPtr curl(curl_easy_init());
    MultiPtr multi(curl_multi_init());
    if (!curl || !multi) {
        NMS_LOG(NMS_LOG_ERROR, "curl multi init Handle filed");
        explicit_bzero(cred, sizeof(cred));
        return 1u;
    }
    if (UploadLogCurlSetCommonOpt(curl.get(), url, cred, &src, pin.get()) != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "UploadLogCurlSetCommonOpt failed!");
    }
    UploadSource source;
    source.file = file.get();
    source.limit = g_sendLimit.load();
    curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, ReadArchive);
    curl_easy_setopt(curl.get(), CURLOPT_READDATA, &source);
    curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_APPEND, append ? 1L : 0L);
    curl_easy_setopt(curl.get(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(local - offset));
    curl_easy_setopt(curl.get(), CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR));
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, g_lowSpeedTime.load());
    (void)curl_multi_add_handle(multi.get(), curl.get());
    const int rc = CurlUploadPerform(multi.get(), curl.get());
    (void)curl_multi_remove_handle(multi.get(), curl.get());
    if (rc == 0) {
        ForgetStartedCopy(url);
        // A continued copy is only as good as the prefix the server held: the whole copy must be
        // the archive.
        const bool whole = offset == 0 || ServerCopyMatches(url, cred, &src, pin.get(), local, digest);
        explicit_bzero(cred, sizeof(cred));
        if (!whole) {
            NMS_LOG(NMS_LOG_ERROR, "The continued copy on the server is not the archive.");
            return 1u;
        }
        NMS_LOG(NMS_LOG_INFO, "upload log to ftp succeed!");
        return 0u;
    }
    explicit_bzero(cred, sizeof(cred));
    // What reached libcurl may have reached the server: a later attempt for this archive may
    // continue up to there.
    if (offset + source.handed > 0) {
        RememberStartedCopy(url, StartedCopy{local, digest, offset + source.handed});
    }
    NMS_LOG(NMS_LOG_ERROR, "CurlUploadPerform fail!");
    const uint32_t result = UploadLogCurlErrToResult(rc);
    if (result == 45u) {
        (void)UploadLogBroadcastResult(18u);
    }
    return result;
}

void UploadLogPthreadAdapt(UploadContext *ctx)
{
    const uint32_t ret = UploadLogFtpSynUploadFile(ctx);
    if (ret == 0u) {
        (void)UploadLogBroadcastResult(0u);
        delete ctx;
        return;
    }
    NMS_LOG(NMS_LOG_ERROR, "UploadLogFtpSynUploadFile fail, ret = %u", ret);
    (void)UploadLogTryNextAddress(ctx, ret);
}
