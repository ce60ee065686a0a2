// HTTP and HTTPS transfers over libcurl. Downloads and uploads each run on a thread of their
// own; the handle table keeps a finished transfer until the caller releases it.
#include "vyra_httptrans.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "httptrans_internal.h"

namespace vyra::httptrans {
namespace {

// The records keep the field order and widths callers fill; pointers are native.
static_assert(sizeof(HttpHeaderEntry) == 576, "header entry");
static_assert(offsetof(HttpTlsParam, pinned_sha256) == 1024 && offsetof(HttpTlsParam, crl_path) == 1792 && offsetof(HttpTlsParam, tls_mode) == 2304 &&
                  offsetof(HttpTlsParam, client_cert_id) == 2312 && offsetof(HttpTlsParam, verify_callback) == 2568,
              "TLS record");
static_assert(offsetof(HttpTlsParam, connect_address) == 1056 && offsetof(HttpTlsParam, https_only) == 1120 &&
                  offsetof(HttpTlsParam, reserved) + sizeof(HttpTlsParam::reserved) == 1792,
              "TLS record: the library's own fields");
static_assert(sizeof(LoginCertInfo) == 774 && offsetof(LoginCertInfo, notBefore) == 710 &&
                  offsetof(LoginCertInfo, notAfter) == 742,
              "certificate identity");
static_assert(offsetof(HttpRsp, headers) == 8 && offsetof(HttpRsp, body_len) == 24, "response");
static_assert(sizeof(HttpInitParam) == 16, "init settings");

constexpr uint32_t kDefaultMaxRequests = 50;
constexpr long kDefaultConnectSeconds = 30;
constexpr long kDefaultStallSeconds = 60;
constexpr uint32_t kMaxCipherCount = 64;
constexpr uint32_t kMaxHeaderCount = 256;
constexpr uint32_t kMaxFormFieldCount = 256;
// A CA folder is read whole into memory; this bounds what one transfer loads.
constexpr size_t kMaxCaBytes = 8u << 20;
constexpr size_t kMaxCaFileBytes = 1u << 20;

struct CipherName {
    uint16_t id;
    const char *name;
};
constexpr CipherName kCipherNames[] = {
    {0xC030, "ECDHE-RSA-AES256-GCM-SHA384"}, {0xC02F, "ECDHE-RSA-AES128-GCM-SHA256"},
    {0xC02C, "ECDHE-ECDSA-AES256-GCM-SHA384"}, {0xC02B, "ECDHE-ECDSA-AES128-GCM-SHA256"},
    {0x009E, "DHE-RSA-AES128-GCM-SHA256"}, {0x009F, "DHE-RSA-AES256-GCM-SHA384"},
    {0xC0A2, "DHE-RSA-AES128-CCM8"}, {0xC0A3, "DHE-RSA-AES256-CCM8"},
    {0x00A2, "DHE-DSS-AES128-GCM-SHA256"}, {0x00A3, "DHE-DSS-AES256-GCM-SHA384"},
    {0xC09E, "DHE-RSA-AES128-CCM"}, {0xC09F, "DHE-RSA-AES256-CCM"},
    {0xC028, "ECDHE-RSA-AES256-SHA384"}, {0xC027, "ECDHE-RSA-AES128-SHA256"},
};

struct CurlFree {
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
struct SlistFree {
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};
struct MimeFree {
    void operator()(curl_mime *m) const { curl_mime_free(m); }
};
struct FileClose {
    void operator()(FILE *f) const { std::fclose(f); }
};
using CurlPtr = std::unique_ptr<CURL, CurlFree>;
using SlistPtr = std::unique_ptr<curl_slist, SlistFree>;
using MimePtr = std::unique_ptr<curl_mime, MimeFree>;
using FilePtr = std::unique_ptr<FILE, FileClose>;

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What a transfer needs of its caller's records, copied so the caller may free them at once.
struct Options {
    std::string url;
    bool tlsGiven = false;
    uint32_t tlsMode = 0;
    std::string caPath;
    std::string crlPath;
    std::string ciphers;
    HttpVerifyCallback verifyCallback = nullptr;
    uint8_t pin[HTTPTRANS_PIN_LEN] = {0};
    long connectSeconds = kDefaultConnectSeconds;
    long stallSeconds = kDefaultStallSeconds;
    long totalSeconds = 0;  // the whole transfer; 0 for no limit
    std::vector<std::string> headers;
    const std::string *extraCa = nullptr;  // HTTPTRANS_TLS_VERIFY_SYSTEM: CAs added to the system's
    const std::string *crls = nullptr;     // the CRLs of a CRL folder, checked for the server
    std::string crlText;                   // what crls points at
    bool httpsOnly = false;
    std::string connectAddress;            // the address literal the connection goes to, or empty
    std::shared_ptr<curl_slist> connectTo; // libcurl's form of it, alive for the transfer
};

bool TextFits(const char *text, size_t size)
{
    return memchr(text, '\0', size) != nullptr;
}

// Header names and values may not carry line breaks: they would split into further headers.
bool HeaderTextOk(const char *text, size_t size, bool isName)
{
    if (!TextFits(text, size)) {
        return false;
    }
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p == '\r' || *p == '\n' || (isName && (*p == ':' || *p == ' '))) {
            return false;
        }
    }
    return !isName || text[0] != '\0';
}

// An IPv4 or IPv6 address in text form, nothing else: a name would be looked up again, and a
// text with ':' or brackets of its own would change what libcurl reads as host and port.
bool IsAddressLiteral(const char *text)
{
    unsigned char bytes[sizeof(in6_addr)];
    return inet_pton(AF_INET, text, bytes) == 1 || inet_pton(AF_INET6, text, bytes) == 1;
}

uint32_t CopyOptions(const char *url, const HttpTlsParam *tls, const HttpCipherList *ciphers, uint32_t timeout1,
                     uint32_t timeout2, const HttpHeaderEntry *headers, uint32_t headerCount, Options &out)
{
    if (url == nullptr || url[0] == '\0' || (headerCount != 0 && headers == nullptr) || headerCount > kMaxHeaderCount) {
        return HTTPTRANS_E_PARAM;
    }
    // Only http and https: a file:, ftp: or other URL never reaches libcurl.
    if (strncasecmp(url, "http://", 7) != 0 && strncasecmp(url, "https://", 8) != 0) {
        return HTTPTRANS_E_URL;
    }
    out.url = url;
    if (tls != nullptr) {
        if (tls->tls_mode != HTTPTRANS_TLS_NO_VERIFY && tls->tls_mode != HTTPTRANS_TLS_VERIFY &&
            tls->tls_mode != HTTPTRANS_TLS_PINNED && tls->tls_mode != HTTPTRANS_TLS_VERIFY_SYSTEM) {
            return HTTPTRANS_E_PARAM;
        }
        if (tls->tls_mode == HTTPTRANS_TLS_PINNED) {
            static const uint8_t kNoPin[HTTPTRANS_PIN_LEN] = {0};
            if (std::memcmp(tls->pinned_sha256, kNoPin, sizeof kNoPin) == 0) {
                return HTTPTRANS_E_PARAM;
            }
            std::memcpy(out.pin, tls->pinned_sha256, sizeof out.pin);
        }
        if (!TextFits(tls->ca_cert_path, sizeof tls->ca_cert_path) || !TextFits(tls->crl_path, sizeof tls->crl_path)) {
            return HTTPTRANS_E_PARAM;
        }
        if (!TextFits(tls->connect_address, sizeof tls->connect_address) ||
            (tls->connect_address[0] != '\0' && !IsAddressLiteral(tls->connect_address))) {
            return HTTPTRANS_E_PARAM;
        }
        if (tls->https_only != 0u && strncasecmp(url, "https://", 8) != 0) {
            return HTTPTRANS_E_URL;
        }
        out.httpsOnly = tls->https_only != 0u;
        out.connectAddress = tls->connect_address;
        out.tlsGiven = true;
        out.tlsMode = tls->tls_mode;
        out.caPath = tls->ca_cert_path;
        out.crlPath = tls->crl_path;
        out.verifyCallback = tls->verify_callback;
    }
    if (ciphers != nullptr) {
        if (ciphers->count > kMaxCipherCount) {
            return HTTPTRANS_E_PARAM;
        }
        for (uint32_t i = 0; i < ciphers->count; ++i) {
            const char *name = CipherSuiteName(ciphers->suites[i]);
            if (name != nullptr) {
                out.ciphers += (out.ciphers.empty() ? "" : ":") + std::string(name);
            }
        }
    }
    if (timeout1 != 0) {
        out.connectSeconds = timeout1;
    }
    if (timeout2 != 0) {
        out.stallSeconds = timeout2;
    }
    for (uint32_t i = 0; i < headerCount; ++i) {
        if (!HeaderTextOk(headers[i].name, sizeof headers[i].name, true) ||
            !HeaderTextOk(headers[i].value, sizeof headers[i].value, false)) {
            return HTTPTRANS_E_PARAM;
        }
        // "Name;" is libcurl's way of sending a header with an empty value.
        out.headers.push_back(headers[i].value[0] == '\0' ? std::string(headers[i].name) + ";"
                                                          : std::string(headers[i].name) + ": " + headers[i].value);
    }
    return HTTPTRANS_OK;
}

// A send is always bounded as a whole: by its own total, else by what its connect and one stall
// may take, so a server dripping its answer cannot hold the caller.
void BoundSend(Options &o, uint32_t totalSeconds)
{
    o.totalSeconds = totalSeconds != 0 ? static_cast<long>(totalSeconds) : o.connectSeconds + o.stallSeconds;
}

// Every certificate file of a CA folder (or the one CA file), concatenated. Trusting only these
// means the folder's file names need not be hashed.
bool ReadCaBundle(const std::string &path, std::string &out)
{
    auto addFile = [&out](const std::string &file) {
        FilePtr f(std::fopen(file.c_str(), "rb"));
        if (!f) {
            return;
        }
        // Read in pieces: a buffer of the largest allowed file for every file of the folder
        // cost a large allocation and page faults on each request.
        std::string data;
        char piece[64 * 1024];
        size_t n = 0;
        while ((n = std::fread(piece, 1, sizeof piece, f.get())) > 0) {
            if (data.size() + n > kMaxCaFileBytes) {
                return;
            }
            data.append(piece, n);
        }
        if (out.size() + data.size() + 1 > kMaxCaBytes) {
            return;
        }
        out += data;
        out.push_back('\n');
    };
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        return false;
    }
    if (S_ISREG(st.st_mode)) {
        addFile(path);
    } else if (S_ISDIR(st.st_mode)) {
        std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(path.c_str()), closedir);
        if (!dir) {
            return false;
        }
        std::vector<std::string> names;
        while (const dirent *e = readdir(dir.get())) {
            names.emplace_back(e->d_name);
        }
        std::sort(names.begin(), names.end());
        for (const std::string &name : names) {
            std::string file = path + "/" + name;
            struct stat fs {};
            if (name[0] != '.' && stat(file.c_str(), &fs) == 0 && S_ISREG(fs.st_mode)) {
                addFile(file);
            }
        }
    }
    return out.find("-----BEGIN CERTIFICATE-----") != std::string::npos;
}

bool IsDirectory(const std::string &path)
{
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Every CRL of a folder's files (PEM), in the context's store with the server checked against
// them: a certificate service keeps one file per issuer.
bool AddCrls(SSL_CTX *ctx, const std::string &text)
{
    std::unique_ptr<BIO, void (*)(BIO *)> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())),
                                              BIO_free_all);
    X509_STORE *store = SSL_CTX_get_cert_store(ctx);
    if (!bio || store == nullptr) {
        return false;
    }
    bool any = false;
    while (X509_CRL *crl = PEM_read_bio_X509_CRL(bio.get(), nullptr, nullptr, nullptr)) {
        any = X509_STORE_add_crl(store, crl) == 1 || any;
        X509_CRL_free(crl);
    }
    ERR_clear_error();
    if (any) {
        X509_STORE_set_flags(store, X509_V_FLAG_CRL_CHECK);
    }
    return true;
}

struct ResponseHeaders {
    std::vector<std::pair<std::string, std::string>> list;
};

size_t OnHeader(char *data, size_t size, size_t count, void *user)
{
    auto *headers = static_cast<ResponseHeaders *>(user);
    std::string_view line(data, size * count);
    // A new status line starts a new response (after 100 Continue, for instance).
    if (line.substr(0, 5) == "HTTP/") {
        headers->list.clear();
    }
    std::string name;
    std::string value;
    // A server may send any number of header lines: past the bound they are dropped.
    if (headers->list.size() < kMaxHeaderCount && ParseHeaderLine(line, name, value)) {
        headers->list.emplace_back(std::move(name), std::move(value));
    }
    return size * count;
}

// A response body in memory, refused past its bound (libcurl then ends the transfer with a
// write error, which the caller reads as "too large" through the flag).
struct BodySink {
    std::string data;
    size_t max = SIZE_MAX;
    bool overflow = false;
};

size_t OnBody(char *data, size_t size, size_t count, void *user)
{
    auto *sink = static_cast<BodySink *>(user);
    const size_t n = size * count;
    if (n > sink->max - sink->data.size()) {
        sink->overflow = true;
        return 0;
    }
    sink->data.append(data, n);
    return n;
}

// ---- the caller's say over a certificate that did not verify ----

int VerifyCallbackIndex()
{
    static int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

void CopyText(char *dst, size_t size, const std::string &text)
{
    std::snprintf(dst, size, "%s", text.c_str());
}

std::string NameText(const X509_NAME *name)
{
    char buf[256] = {0};
    X509_NAME_oneline(name, buf, sizeof buf);
    return buf;
}

std::string TimeText(const ASN1_TIME *t)
{
    std::unique_ptr<BIO, int (*)(BIO *)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || ASN1_TIME_print(bio.get(), t) != 1) {
        return std::string();
    }
    char *data = nullptr;
    long n = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(n > 0 ? n : 0));
}

void FillCertInfo(X509 *cert, LoginCertInfo &info)
{
    char cn[256] = {0};
    X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, cn, sizeof cn);
    CopyText(info.commonName, sizeof info.commonName, cn);
    CopyText(info.issuer, sizeof info.issuer, NameText(X509_get_issuer_name(cert)));
    std::unique_ptr<BIGNUM, void (*)(BIGNUM *)> bn(ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr), BN_free);
    if (bn) {
        char *hex = BN_bn2hex(bn.get());
        if (hex != nullptr) {
            CopyText(info.serialNumber, sizeof info.serialNumber, hex);
            OPENSSL_free(hex);
        }
    }
    CopyText(info.notBefore, sizeof info.notBefore, TimeText(X509_get0_notBefore(cert)));
    CopyText(info.notAfter, sizeof info.notAfter, TimeText(X509_get0_notAfter(cert)));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (X509_digest(cert, EVP_sha256(), digest, &len) == 1 && len == HTTPTRANS_PIN_LEN) {
        static const char kHex[] = "0123456789abcdef";
        std::string hex;
        for (unsigned int i = 0; i < len; ++i) {
            hex.push_back(kHex[digest[i] >> 4]);
            hex.push_back(kHex[digest[i] & 0x0F]);
        }
        CopyText(info.further, sizeof info.further, hex);
    }
}

// The verification error as the library's callers tell them apart.
uint32_t CertErrorCode(int err)
{
    switch (err) {
        case X509_V_ERR_CERT_REVOKED:
            return HTTPTRANS_CERT_ERR_REVOKED;
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_CERT_UNTRUSTED:
            return HTTPTRANS_CERT_ERR_UNTRUSTED;
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CRL_HAS_EXPIRED:
            return HTTPTRANS_CERT_ERR_EXPIRED;
        case X509_V_ERR_CERT_NOT_YET_VALID:
        case X509_V_ERR_CRL_NOT_YET_VALID:
            return HTTPTRANS_CERT_ERR_NOT_YET;
        case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        case X509_V_ERR_CRL_SIGNATURE_FAILURE:
            return HTTPTRANS_CERT_ERR_SIGNATURE;
        default:
            return HTTPTRANS_CERT_ERR_OTHER;
    }
}

// A check that failed is put to the caller's callback with the server certificate's identity;
// its 1 accepts the certificate. The host name check stays libcurl's and is not overridden.
int OnVerify(int preverifyOk, X509_STORE_CTX *store)
{
    if (preverifyOk == 1) {
        return 1;
    }
    // The CRLs of a folder are consulted for the issuers they belong to: an issuer without a
    // list of its own is no failure.
    if (X509_STORE_CTX_get_error(store) == X509_V_ERR_UNABLE_TO_GET_CRL) {
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
    }
    auto *ssl = static_cast<SSL *>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto callback = ssl != nullptr ? reinterpret_cast<HttpVerifyCallback>(
                                         SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), VerifyCallbackIndex()))
                                   : nullptr;
    X509 *cert = X509_STORE_CTX_get0_cert(store);
    if (callback == nullptr || cert == nullptr) {
        return 0;
    }
    LoginCertInfo info{};
    FillCertInfo(cert, info);
    if (callback(CertErrorCode(X509_STORE_CTX_get_error(store)), &info) != 1) {
        return 0;
    }
    X509_STORE_CTX_set_error(store, X509_V_OK);
    return 1;
}

// The given CAs beside the system's ones in the context's store.
bool AddCaBundle(SSL_CTX *ctx, const std::string &bundle)
{
    std::unique_ptr<BIO, void (*)(BIO *)> bio(BIO_new_mem_buf(bundle.data(), static_cast<int>(bundle.size())),
                                              BIO_free_all);
    X509_STORE *store = SSL_CTX_get_cert_store(ctx);
    if (!bio || store == nullptr) {
        return false;
    }
    while (X509 *cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        (void)X509_STORE_add_cert(store, cert);
        X509_free(cert);
    }
    ERR_clear_error();
    return true;
}

CURLcode OnSslContext(CURL *, void *sslCtx, void *user)
{
    auto *ctx = static_cast<SSL_CTX *>(sslCtx);
    const auto *o = static_cast<const Options *>(user);
    if (o->extraCa != nullptr && !o->extraCa->empty() && !AddCaBundle(ctx, *o->extraCa)) {
        return CURLE_SSL_CERTPROBLEM;
    }
    if (o->crls != nullptr && !o->crls->empty() && !AddCrls(ctx, *o->crls)) {
        return CURLE_SSL_CERTPROBLEM;
    }
    if (o->verifyCallback == nullptr && (o->crls == nullptr || o->crls->empty())) {
        return CURLE_OK;
    }
    if (VerifyCallbackIndex() < 0 ||
        SSL_CTX_set_ex_data(ctx, VerifyCallbackIndex(), reinterpret_cast<void *>(o->verifyCallback)) != 1) {
        return CURLE_SSL_CERTPROBLEM;
    }
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, OnVerify);
    return CURLE_OK;
}

// ---- a pinned server certificate ----

int PinIndex()
{
    static int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// Only the server's own certificate counts: the links above it are let through, the certificate
// itself must have the pinned fingerprint. The TLS handshake proves the server holds its key.
int OnVerifyPinned(int, X509_STORE_CTX *store)
{
    if (X509_STORE_CTX_get_error_depth(store) > 0) {
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
    }
    auto *ssl = static_cast<SSL *>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    const auto *o = ssl != nullptr ? static_cast<const Options *>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), PinIndex()))
                                   : nullptr;
    X509 *cert = X509_STORE_CTX_get_current_cert(store);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (o == nullptr || cert == nullptr || X509_digest(cert, EVP_sha256(), digest, &len) != 1 ||
        len != HTTPTRANS_PIN_LEN || CRYPTO_memcmp(digest, o->pin, HTTPTRANS_PIN_LEN) != 0) {
        X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
        return 0;
    }
    X509_STORE_CTX_set_error(store, X509_V_OK);
    return 1;
}

CURLcode OnSslContextPinned(CURL *, void *sslCtx, void *user)
{
    auto *ctx = static_cast<SSL_CTX *>(sslCtx);
    if (PinIndex() < 0 || SSL_CTX_set_ex_data(ctx, PinIndex(), user) != 1) {
        return CURLE_SSL_CERTPROBLEM;
    }
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, OnVerifyPinned);
    return CURLE_OK;
}

// The CRL of a transfer: a file goes to libcurl, the files of a folder into the context's store.
void SetCrl(CURL *curl, const Options &o)
{
    if (o.crlPath.empty()) {
        return;
    }
    if (!IsDirectory(o.crlPath)) {
        curl_easy_setopt(curl, CURLOPT_CRLFILE, o.crlPath.c_str());
        return;
    }
    auto &mo = const_cast<Options &>(o);
    mo.crlText.clear();
    std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(o.crlPath.c_str()), closedir);
    if (!dir) {
        return;
    }
    while (const dirent *e = readdir(dir.get())) {
        const std::string file = o.crlPath + "/" + e->d_name;
        struct stat fs {};
        if (e->d_name[0] == '.' || stat(file.c_str(), &fs) != 0 || !S_ISREG(fs.st_mode) ||
            fs.st_size > static_cast<off_t>(kMaxCaFileBytes) ||
            mo.crlText.size() + static_cast<size_t>(fs.st_size) > kMaxCaBytes) {
            continue;
        }
        FilePtr f(std::fopen(file.c_str(), "rb"));
        if (!f) {
            continue;
        }
        char piece[64 * 1024];
        size_t n = 0;
        while ((n = std::fread(piece, 1, sizeof piece, f.get())) > 0) {
            mo.crlText.append(piece, n);
        }
        mo.crlText.push_back('\n');
    }
    mo.crls = &mo.crlText;
}

// Sets what every transfer shares. caBundle must outlive the transfer.
uint32_t Prepare(CURL *curl, const Options &o, curl_slist *&headerList, std::string &caBundle,
                 ResponseHeaders &responseHeaders)
{
    curl_easy_setopt(curl, CURLOPT_URL, o.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, o.httpsOnly ? "https" : "http,https");
    if (!o.connectAddress.empty()) {
        // Every host and port of the URL goes to the chosen address (and the URL's port); the
        // certificate is still checked against the URL's host name, which is also the SNI.
        const bool v6 = o.connectAddress.find(':') != std::string::npos;
        const std::string entry = "::" + (v6 ? "[" + o.connectAddress + "]" : o.connectAddress) + ":";
        curl_slist *list = curl_slist_append(nullptr, entry.c_str());
        if (list == nullptr) {
            return HTTPTRANS_E_NOMEM;
        }
        const_cast<Options &>(o).connectTo.reset(list, curl_slist_free_all);
        curl_easy_setopt(curl, CURLOPT_CONNECT_TO, list);
    }
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, o.httpsOnly ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Proxies come only from the caller, never from the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, o.connectSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, o.stallSeconds);
    // A server that keeps moving a byte now and then passes the stall check for ever: only a
    // bound on the whole transfer ends it.
    if (o.totalSeconds > 0) {
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, o.totalSeconds);
    }
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &responseHeaders);
    if (o.tlsGiven && o.tlsMode == HTTPTRANS_TLS_NO_VERIFY) {
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    } else if (o.tlsGiven && o.tlsMode == HTTPTRANS_TLS_PINNED) {
        // The fingerprint names the one certificate accepted: no CA store, no host name check.
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, OnSslContextPinned);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, const_cast<Options *>(&o));
    } else if (o.tlsGiven && o.tlsMode == HTTPTRANS_TLS_VERIFY_SYSTEM) {
        // The system's store as libcurl finds it, with the given CAs and CRL added.
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!o.caPath.empty()) {
            (void)ReadCaBundle(o.caPath, caBundle);
        }
        SetCrl(curl, o);
        const_cast<Options &>(o).extraCa = &caBundle;
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, const_cast<Options *>(&o));
    } else {
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (o.tlsGiven) {
            // Only the given CAs are trusted; without one nothing can be verified, unless the
            // caller's verify callback is to decide about the certificate.
            bool haveCa = ReadCaBundle(o.caPath, caBundle);
            if (!haveCa && o.verifyCallback == nullptr) {
                return HTTPTRANS_E_CERT;
            }
            curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
            if (haveCa) {
                curl_blob blob{caBundle.data(), caBundle.size(), CURL_BLOB_NOCOPY};
                curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
            } else {
                curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
            }
            SetCrl(curl, o);
            if (o.verifyCallback != nullptr || (o.crls != nullptr && !o.crls->empty())) {
                curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
                curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, const_cast<Options *>(&o));
            }
        }
    }
    if (!o.ciphers.empty()) {
        curl_easy_setopt(curl, CURLOPT_SSL_CIPHER_LIST, o.ciphers.c_str());
    }
    for (const std::string &h : o.headers) {
        curl_slist *next = curl_slist_append(headerList, h.c_str());
        if (next == nullptr) {
            return HTTPTRANS_E_NOMEM;
        }
        headerList = next;
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList);
    return HTTPTRANS_OK;
}

uint32_t StatusOf(CURL *curl)
{
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return static_cast<uint32_t>(status);
}

// The response headers as one block: the entries, then their texts. Freed with free().
HttpRspHeader *PackHeaders(const ResponseHeaders &headers)
{
    if (headers.list.empty()) {
        return nullptr;
    }
    size_t size = headers.list.size() * sizeof(HttpRspHeader);
    for (const auto &h : headers.list) {
        size += h.first.size() + h.second.size() + 2;
    }
    auto *entries = static_cast<HttpRspHeader *>(std::malloc(size));
    if (entries == nullptr) {
        return nullptr;
    }
    char *text = reinterpret_cast<char *>(entries + headers.list.size());
    for (size_t i = 0; i < headers.list.size(); ++i) {
        const auto &h = headers.list[i];
        entries[i].name = text;
        std::memcpy(text, h.first.c_str(), h.first.size() + 1);
        text += h.first.size() + 1;
        entries[i].value = text;
        std::memcpy(text, h.second.c_str(), h.second.size() + 1);
        text += h.second.size() + 1;
        entries[i].next = i + 1 < headers.list.size() ? &entries[i + 1] : nullptr;
    }
    return entries;
}

// The request's method with its body (copied by libcurl); false for an unknown method.
bool SetMethod(CURL *curl, uint32_t method, const char *body, size_t len)
{
    switch (method) {
        case HTTPTRANS_METHOD_POST:
        case HTTPTRANS_METHOD_PUT:
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(len));
            curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, body != nullptr ? body : "");
            if (method == HTTPTRANS_METHOD_PUT) {
                curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
            }
            return true;
        case HTTPTRANS_METHOD_DELETE:
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "DELETE");
            return true;
        case HTTPTRANS_METHOD_GET:
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
            return true;
        default:
            return false;
    }
}

// ---- asynchronous transfers ----

struct Request {
    HttpHandle handle = 0;
    Options options;
    bool upload = false;
    bool send = false;         // an asynchronous request: method, body and answer bound below
    uint32_t method = 0;
    std::string sendBody;
    uint32_t recvMax = 0;
    std::string localFile;
    uint32_t maxBodyKib = 0;   // downloads: 0 for no bound
    uint32_t uploadMode = 0;
    std::vector<std::pair<std::string, std::string>> formFields;
    HttpCompletionCallback callback = nullptr;
    HttpProgressCallback progress = nullptr;
    void *userData = nullptr;
    bool finished = false; // guarded by the table's mutex
    uint64_t lastTotal = UINT64_MAX;
    uint64_t lastNow = UINT64_MAX;
};

struct Table {
    std::mutex mutex;
    std::map<HttpHandle, std::shared_ptr<Request>> requests;
    HttpHandle nextHandle = 1;
    uint32_t running = 0;
    uint32_t maxRequests = kDefaultMaxRequests;
};

// Never destroyed: transfer threads may still be ending while the process exits.
Table &Requests()
{
    static Table *table = new Table;
    return *table;
}

int OnProgress(void *user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow)
{
    auto *req = static_cast<Request *>(user);
    auto total = static_cast<uint64_t>(req->upload ? ulTotal : dlTotal);
    auto now = static_cast<uint64_t>(req->upload ? ulNow : dlNow);
    if (req->progress != nullptr && (total != req->lastTotal || now != req->lastNow)) {
        req->lastTotal = total;
        req->lastNow = now;
        req->progress(req->handle, total, now, req->userData);
    }
    return 0;
}

// A download's file with the bytes written so far, refused past its bound.
struct FileSink {
    FILE *file = nullptr;
    uint64_t written = 0;
    uint64_t max = UINT64_MAX;
    bool overflow = false;
};

size_t OnFileWrite(char *data, size_t size, size_t count, void *user)
{
    auto *sink = static_cast<FileSink *>(user);
    const uint64_t n = uint64_t{size} * count;
    if (n > sink->max - sink->written) {
        sink->overflow = true;
        return 0;
    }
    const size_t put = std::fwrite(data, size, count, sink->file);
    sink->written += uint64_t{put} * size;
    return put;
}

size_t OnFileRead(char *data, size_t size, size_t count, void *user)
{
    FILE *f = static_cast<FILE *>(user);
    size_t n = std::fread(data, size, count, f);
    return n == 0 && std::ferror(f) ? CURL_READFUNC_ABORT : n;
}

// A handshake that failed because the certificate chain did not verify is a certificate failure,
// whichever code libcurl gave it.
// A response header line past libcurl's limit (100 KiB) ends the transfer with libcurl's
// out-of-memory code and no message: once the request went out, that is an answer too large.
uint32_t Perform(CURL *curl)
{
    CURLcode code = curl_easy_perform(curl);
    long verify = 0;
    if (code == CURLE_SSL_CONNECT_ERROR && curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verify) == CURLE_OK &&
        verify != 0) {
        return HTTPTRANS_E_CERT;
    }
    long sent = 0;
    if (code == CURLE_OUT_OF_MEMORY && curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &sent) == CURLE_OK && sent > 0) {
        return HTTPTRANS_E_TOO_LARGE;
    }
    return ResultFromCurl(code);
}

// The body goes to a temporary file beside the target, which takes the target's name only when
// the whole body of a successful answer arrived: a failed download leaves no partial file there.
uint32_t RunDownload(Request &req, CURL *curl, uint32_t &status)
{
    std::string temp = req.localFile + ".partXXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        return HTTPTRANS_E_FILE_WRITE;
    }
    FILE *file = fdopen(fd, "wb");
    if (file == nullptr) {
        close(fd);
        unlink(temp.c_str());
        return HTTPTRANS_E_FILE_WRITE;
    }
    FileSink sink;
    sink.file = file;
    if (req.maxBodyKib != 0) {
        sink.max = uint64_t{req.maxBodyKib} * 1024u;
        // A length announced past the bound ends the transfer before any byte is written.
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.max));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnFileWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    uint32_t result = Perform(curl);
    if (sink.overflow || result == HTTPTRANS_E_TOO_LARGE) {
        result = HTTPTRANS_E_TOO_LARGE;
    }
    status = StatusOf(curl);
    bool closed = std::fclose(file) == 0;
    if (result == HTTPTRANS_OK && !closed) {
        result = HTTPTRANS_E_FILE_WRITE;
    }
    if (result == HTTPTRANS_OK && status >= 200 && status < 300) {
        if (std::rename(temp.c_str(), req.localFile.c_str()) == 0) {
            return HTTPTRANS_OK;
        }
        result = HTTPTRANS_E_FILE_WRITE;
    }
    unlink(temp.c_str());
    return result;
}

uint32_t RunUpload(Request &req, CURL *curl, BodySink &body, uint32_t &status)
{
    body.max = HTTPTRANS_RECV_BODY_DEFAULT_MAX;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    FilePtr file(std::fopen(req.localFile.c_str(), "rb"));
    struct stat st {};
    if (!file || fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode)) {
        return HTTPTRANS_E_FILE_READ;
    }
    MimePtr mime;
    if (req.uploadMode == HTTPTRANS_UPLOAD_FORM) {
        mime.reset(curl_mime_init(curl));
        if (!mime) {
            return HTTPTRANS_E_NOMEM;
        }
        for (const auto &field : req.formFields) {
            curl_mimepart *part = curl_mime_addpart(mime.get());
            if (part == nullptr || curl_mime_name(part, field.first.c_str()) != CURLE_OK ||
                curl_mime_data(part, field.second.c_str(), CURL_ZERO_TERMINATED) != CURLE_OK) {
                return HTTPTRANS_E_NOMEM;
            }
        }
        curl_mimepart *part = curl_mime_addpart(mime.get());
        if (part == nullptr || curl_mime_name(part, "file") != CURLE_OK ||
            curl_mime_filedata(part, req.localFile.c_str()) != CURLE_OK) {
            return HTTPTRANS_E_FILE_READ;
        }
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime.get());
    } else {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, OnFileRead);
        curl_easy_setopt(curl, CURLOPT_READDATA, file.get());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(st.st_size));
    }
    uint32_t result = Perform(curl);
    status = StatusOf(curl);
    return body.overflow ? HTTPTRANS_E_TOO_LARGE : result;
}

uint32_t RunSend(Request &req, CURL *curl, BodySink &body, uint32_t &status)
{
    if (!SetMethod(curl, req.method, req.sendBody.data(), req.sendBody.size())) {
        return HTTPTRANS_E_PARAM;
    }
    body.max = req.recvMax != 0 ? req.recvMax : HTTPTRANS_RECV_BODY_DEFAULT_MAX;
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(body.max));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    uint32_t result = Perform(curl);
    status = StatusOf(curl);
    return body.overflow ? HTTPTRANS_E_TOO_LARGE : result;
}

void RunTransfer(std::shared_ptr<Request> req)
{
    uint32_t result = HTTPTRANS_E_NOMEM;
    uint32_t status = 0;
    BodySink body;
    ResponseHeaders headers;
    std::string caBundle;
    CurlPtr curl(curl_easy_init());
    curl_slist *headerList = nullptr;
    if (curl) {
        result = Prepare(curl.get(), req->options, headerList, caBundle, headers);
    }
    SlistPtr headerOwner(headerList);
    if (result == HTTPTRANS_OK) {
        curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, req.get());
        result = req->send     ? RunSend(*req, curl.get(), body, status)
                 : req->upload ? RunUpload(*req, curl.get(), body, status)
                               : RunDownload(*req, curl.get(), status);
    }
    std::unique_ptr<HttpRspHeader, void (*)(void *)> packed(PackHeaders(headers), std::free);
    HttpRsp rsp{};
    rsp.status = status;
    rsp.headers = packed.get();
    if (!body.data.empty()) {
        rsp.body = body.data.data();
        rsp.body_len = static_cast<uint32_t>(std::min<size_t>(body.data.size(), UINT32_MAX));
    }
    {
        Table &t = Requests();
        std::lock_guard<std::mutex> lock(t.mutex);
        req->finished = true;
        --t.running;
    }
    // The callback may release the handle; this thread's reference keeps the request alive.
    if (req->callback != nullptr) {
        req->callback(req->handle, result, status != 0 ? &rsp : nullptr, req->userData);
    }
}

uint32_t Start(std::shared_ptr<Request> req, HttpHandle *handle)
{
    GlobalInit();
    Table &t = Requests();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        if (t.running >= t.maxRequests) {
            return HTTPTRANS_E_BUSY;
        }
        do {
            req->handle = t.nextHandle++;
        } while (req->handle == 0 || t.requests.count(req->handle) != 0);
        t.requests[req->handle] = req;
        ++t.running;
        *handle = req->handle;
    }
    try {
        std::thread(RunTransfer, req).detach();
    } catch (...) {
        std::lock_guard<std::mutex> lock(t.mutex);
        t.requests.erase(req->handle);
        --t.running;
        *handle = 0;
        return HTTPTRANS_E_NOMEM;
    }
    return HTTPTRANS_OK;
}

uint32_t Release(HttpHandle handle)
{
    Table &t = Requests();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.requests.find(handle);
    if (it == t.requests.end()) {
        return HTTPTRANS_E_HANDLE;
    }
    if (!it->second->finished) {
        return HTTPTRANS_E_BUSY;
    }
    t.requests.erase(it);
    return HTTPTRANS_OK;
}

}  // namespace

HttpRspHeader *PackHeaderLines(const std::vector<std::string> &lines)
{
    ResponseHeaders headers;
    for (const std::string &line : lines) {
        std::string copy = line;
        (void)OnHeader(copy.data(), 1, copy.size(), &headers);
    }
    return PackHeaders(headers);
}

bool ReadCaFiles(const std::string &path, std::string &out)
{
    return ReadCaBundle(path, out);
}

void ServerCertInfo(X509 *cert, LoginCertInfo &info)
{
    FillCertInfo(cert, info);
}

bool ParseHeaderLine(std::string_view line, std::string &name, std::string &value)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    size_t colon = line.find(':');
    if (line.substr(0, 5) == "HTTP/" || colon == std::string_view::npos || colon == 0) {
        return false;
    }
    std::string_view n = line.substr(0, colon);
    std::string_view v = line.substr(colon + 1);
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (std::any_of(n.begin(), n.end(), [&](char c) { return blank(c) || c == '\0' || c == '\r' || c == '\n'; })) {
        return false;
    }
    // The caller's records hold NUL-terminated one-line texts: a value ends at a NUL or a line break.
    v = v.substr(0, v.find_first_of(std::string_view("\0\r\n", 3)));
    while (!v.empty() && blank(v.front())) {
        v.remove_prefix(1);
    }
    while (!v.empty() && blank(v.back())) {
        v.remove_suffix(1);
    }
    name.assign(n);
    value.assign(v);
    return true;
}

uint32_t ResultFromCurl(CURLcode code)
{
    switch (code) {
        case CURLE_OK:
            return HTTPTRANS_OK;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return HTTPTRANS_E_URL;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return HTTPTRANS_E_CONNECT;
        case CURLE_OPERATION_TIMEDOUT:
            return HTTPTRANS_E_TIMEOUT;
        case CURLE_SEND_ERROR:
            return HTTPTRANS_E_SEND;
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return HTTPTRANS_E_RECV;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return HTTPTRANS_E_CERT;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CIPHER:
            return HTTPTRANS_E_TLS;
        case CURLE_WRITE_ERROR:
            return HTTPTRANS_E_FILE_WRITE;
        case CURLE_FILESIZE_EXCEEDED:
            return HTTPTRANS_E_TOO_LARGE;
        case CURLE_READ_ERROR:
            return HTTPTRANS_E_FILE_READ;
        case CURLE_OUT_OF_MEMORY:
            return HTTPTRANS_E_NOMEM;
        default:
            return HTTPTRANS_E_FAILED;
    }
}

const char *CipherSuiteName(uint32_t suite)
{
    if ((suite >> 16) != 0x0300) {
        return nullptr;
    }
    for (const CipherName &c : kCipherNames) {
        if (c.id == (suite & 0xFFFF)) {
            return c.name;
        }
    }
    return nullptr;
}

}  // namespace vyra::httptrans

using namespace vyra::httptrans;

extern "C" int32_t HTTPAPI_Init(const HttpInitParam *param)
{
    GlobalInit();
    if (param != nullptr) {
        Table &t = Requests();
        std::lock_guard<std::mutex> lock(t.mutex);
        t.maxRequests = param->max_requests != 0 ? param->max_requests : kDefaultMaxRequests;
    }
    return 0;
}

extern "C" int32_t vyra_http_init(void)
{
    GlobalInit();
    return 0;
}

extern "C" int32_t vyra_http_setlog(uint32_t, uint32_t, const char *dir)
{
    return dir != nullptr && dir[0] != '\0' ? 0 : 1;
}

extern "C" uint32_t vyra_http_syn_send(HttpSendParam *param)
{
    if (param == nullptr || (param->body == nullptr && param->body_len != 0)) {
        return HTTPTRANS_E_PARAM;
    }
    param->recv_body = nullptr;
    param->status = 0;
    param->rsp_headers = nullptr;
    Options o;
    uint32_t result = CopyOptions(param->url, param->tls, param->ciphers, param->timeout1, param->timeout2,
                                  param->headers, param->header_count, o);
    if (result != HTTPTRANS_OK) {
        return result;
    }
    BoundSend(o, param->total_timeout);
    GlobalInit();
    CurlPtr curl(curl_easy_init());
    if (!curl) {
        return HTTPTRANS_E_NOMEM;
    }
    curl_slist *headerList = nullptr;
    std::string caBundle;
    ResponseHeaders headers;
    result = Prepare(curl.get(), o, headerList, caBundle, headers);
    SlistPtr headerOwner(headerList);
    if (result != HTTPTRANS_OK) {
        return result;
    }
    if (!SetMethod(curl.get(), param->method, param->body, param->body_len)) {
        return HTTPTRANS_E_PARAM;
    }
    BodySink body;
    body.max = param->recv_body_max != 0 ? param->recv_body_max : HTTPTRANS_RECV_BODY_DEFAULT_MAX;
    // An announced length past the bound is refused before the body is read.
    curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(body.max));
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    result = Perform(curl.get());
    if (body.overflow) {
        result = HTTPTRANS_E_TOO_LARGE;
    }
    if (result != HTTPTRANS_OK) {
        return result;
    }
    param->status = StatusOf(curl.get());
    if (!body.data.empty()) {
        param->recv_body = static_cast<char *>(std::malloc(body.data.size() + 1));
        if (param->recv_body == nullptr) {
            return HTTPTRANS_E_NOMEM;
        }
        std::memcpy(param->recv_body, body.data.c_str(), body.data.size() + 1);
    }
    param->rsp_headers = PackHeaders(headers);
    return HTTPTRANS_OK;
}

namespace {

// A request with the options of a send, download or upload record copied, its completion
// callback, progress callback (where the record has one) and user data; null and *result on
// failure.
template <typename Param> void TakeProgress(Request &req, const Param &p, decltype(p.progress) * = nullptr)
{
    req.progress = p.progress;
}
inline void TakeProgress(Request &, const HttpSendParam &) {}

template <typename Param> std::shared_ptr<Request> NewRequest(const Param *param, uint32_t *result)
{
    auto req = std::shared_ptr<Request>(new (std::nothrow) Request);
    if (!req) {
        *result = HTTPTRANS_E_NOMEM;
        return nullptr;
    }
    *result = CopyOptions(param->url, param->tls, param->ciphers, param->timeout1, param->timeout2, param->headers,
                          param->header_count, req->options);
    if (*result != HTTPTRANS_OK) {
        return nullptr;
    }
    req->callback = param->callback;
    TakeProgress(*req, *param);
    req->userData = param->user_data;
    return req;
}

}  // namespace

extern "C" uint32_t vyra_http_asyn_send(const HttpSendParam *param, HttpHandle *handle)
{
    if (param == nullptr || handle == nullptr || param->callback == nullptr ||
        (param->body == nullptr && param->body_len != 0) || param->method > HTTPTRANS_METHOD_GET) {
        return HTTPTRANS_E_PARAM;
    }
    uint32_t result = HTTPTRANS_OK;
    std::shared_ptr<Request> req = NewRequest(param, &result);
    if (!req) {
        return result;
    }
    req->send = true;
    req->method = param->method;
    if (param->body != nullptr) {
        req->sendBody.assign(param->body, param->body_len);
    }
    req->recvMax = param->recv_body_max;
    BoundSend(req->options, param->total_timeout);
    return Start(std::move(req), handle);
}

extern "C" uint32_t vyra_http_download_file(const HttpTransferParam *param, HttpHandle *handle)
{
    if (param == nullptr || handle == nullptr || param->local_file == nullptr || param->local_file[0] == '\0' ||
        param->callback == nullptr) {
        return HTTPTRANS_E_PARAM;
    }
    uint32_t result = HTTPTRANS_OK;
    std::shared_ptr<Request> req = NewRequest(param, &result);
    if (!req) {
        return result;
    }
    req->localFile = param->local_file;
    req->maxBodyKib = param->max_body_kib;
    req->options.totalSeconds = param->total_timeout;
    return Start(std::move(req), handle);
}

extern "C" uint32_t vyra_http_upload_file(const HttpUploadParam *param, HttpHandle *handle)
{
    if (param == nullptr || handle == nullptr || param->local_file == nullptr || param->local_file[0] == '\0' ||
        param->callback == nullptr || (param->form_field_count != 0 && param->form_fields == nullptr) ||
        param->form_field_count > kMaxFormFieldCount ||
        (param->upload_mode != HTTPTRANS_UPLOAD_FORM && param->upload_mode != HTTPTRANS_UPLOAD_RAW) ||
        (param->upload_mode == HTTPTRANS_UPLOAD_RAW && param->form_field_count != 0)) {
        return HTTPTRANS_E_PARAM;
    }
    uint32_t result = HTTPTRANS_OK;
    std::shared_ptr<Request> req = NewRequest(param, &result);
    if (!req) {
        return result;
    }
    for (uint32_t i = 0; i < param->form_field_count; ++i) {
        const HttpFormField &f = param->form_fields[i];
        if (f.name == nullptr || f.name[0] == '\0' || f.value == nullptr) {
            return HTTPTRANS_E_PARAM;
        }
        req->formFields.emplace_back(f.name, f.value);
    }
    req->upload = true;
    req->uploadMode = param->upload_mode;
    req->localFile = param->local_file;
    return Start(std::move(req), handle);
}

extern "C" uint32_t vyra_http_release_handle(HttpHandle handle)
{
    return Release(handle);
}

extern "C" uint32_t HTTPAPI_ReleaseHandle(HttpHandle handle)
{
    return Release(handle);
}
