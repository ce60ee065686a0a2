/*
 * TLS on the control channel: the client context (TLS 1.2 only, the one RSA suite the device
 * offers, the CA folder), the handshake with its 5 s budget, and the checks of the device's
 * certificate after it: the verified chain, the device's address among the certificate's IP
 * names, and the leaf the HTTPS session of the same connect saw. A certificate that passes no
 * check is never taken: without a loadable CA the channel is refused, and the unverified mode
 * takes only the certificate the user was shown.
 */
#include <dirent.h>
#include <sys/socket.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "ctrl_channel.h"
#include "projection_client_internal.h"
#include "vyra_os_thread.h"

namespace {

constexpr uint32_t kSelectMs = 1000u;
constexpr uint32_t kHandshakeBudgetMs = 5000u;
constexpr uint32_t kHandshakeStepSleepMs = 10u;
constexpr uint32_t kCaFilesMax = 32u;
constexpr size_t kCaPathMax = 255u;
constexpr int kVerifyDepth = 5;
constexpr uint32_t kVerifyModeCheck = 1u;
constexpr const char *kCtrlCipher = "ECDHE-RSA-AES256-GCM-SHA384";

/* The SHA-256 of the HTTPS session's leaf certificate: the control channel must present the same
 * device. */
std::mutex g_expectedLeafLock;
bool g_expectedLeafSet = false;
std::array<uint8_t, CTRL_CERT_SHA256_LEN> g_expectedLeaf{};

/* The channel's socket under TLS. Sends go out with MSG_NOSIGNAL: a device that has gone away
 * must show as a failed write, never as a signal that ends the process. The socket error of the
 * last failed call is kept with the socket, where the reader and the writer read it; an end of
 * stream is marked so that TLS sees the connection closed. */
struct ChannelSocket {
    int fd;
    std::atomic<int> lastError;
};

ChannelSocket *SocketOf(BIO *bio)
{
    return static_cast<ChannelSocket *>(BIO_get_data(bio));
}

void NoteFailure(BIO *bio, ssize_t n, bool reading)
{
    if (n > 0) {
        return;
    }
    if (n == 0) {
        if (reading) {
            BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
        }
        return;
    }
    const int err = errno;
    SocketOf(bio)->lastError.store(err);
    if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR) {
        if (reading) {
            BIO_set_retry_read(bio);
        } else {
            BIO_set_retry_write(bio);
        }
    }
    errno = err;
}

int NoSignalWrite(BIO *bio, const char *data, int len)
{
    BIO_clear_retry_flags(bio);
    ssize_t n = send(SocketOf(bio)->fd, data, static_cast<size_t>(len), MSG_NOSIGNAL);
    NoteFailure(bio, n, false);
    return static_cast<int>(n);
}

int NoSignalRead(BIO *bio, char *out, int len)
{
    BIO_clear_retry_flags(bio);
    ssize_t n = recv(SocketOf(bio)->fd, out, static_cast<size_t>(len), 0);
    NoteFailure(bio, n, true);
    return static_cast<int>(n);
}

long NoSignalCtrl(BIO *bio, int cmd, long, void *ptr)
{
    const int fd = SocketOf(bio)->fd;
    switch (cmd) {
        case BIO_CTRL_FLUSH:
            return 1;
        case BIO_CTRL_EOF:
            return BIO_test_flags(bio, BIO_FLAGS_IN_EOF) != 0 ? 1 : 0;
        case BIO_C_GET_FD:
            if (ptr != nullptr) {
                *static_cast<int *>(ptr) = fd;
            }
            return fd;
        default:
            return 0;
    }
}

int NoSignalDestroy(BIO *bio)
{
    delete SocketOf(bio);
    BIO_set_data(bio, nullptr);
    return 1;
}

const BIO_METHOD *NoSignalSocketMethod()
{
    static BIO_METHOD *method = [] {
        BIO_METHOD *m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                                     "ctrl channel socket");
        if (m != nullptr) {
            (void)BIO_meth_set_write(m, NoSignalWrite);
            (void)BIO_meth_set_read(m, NoSignalRead);
            (void)BIO_meth_set_ctrl(m, NoSignalCtrl);
            (void)BIO_meth_set_destroy(m, NoSignalDestroy);
        }
        return m;
    }();
    return method;
}

/* Puts the socket under the TLS object; false when no BIO could be made. */
bool AttachSocket(SSL *ssl, int fd)
{
    const BIO_METHOD *method = NoSignalSocketMethod();
    auto *sock = new (std::nothrow) ChannelSocket{fd, {0}};
    BIO *bio = method != nullptr && sock != nullptr ? BIO_new(method) : nullptr;
    if (bio == nullptr) {
        delete sock;
        return false;
    }
    BIO_set_data(bio, sock);
    BIO_set_init(bio, 1);
    SSL_set_bio(ssl, bio, bio);
    return true;
}

struct SslCtxFree {
    void operator()(SSL_CTX *c) const { SSL_CTX_free(c); }
};
struct SslFree {
    void operator()(SSL *s) const { SSL_free(s); }
};
using SslCtxPtr = std::unique_ptr<SSL_CTX, SslCtxFree>;
using SslPtr = std::unique_ptr<SSL, SslFree>;

/* Loads the ".pem" files of the CA folder; returns how many loaded. */
uint32_t LoadCaFolder(SSL_CTX *ctx, const char *folder)
{
    if (folder == nullptr || folder[0] == '\0') {
        return 0u;
    }
    DIR *dir = opendir(folder);
    if (dir == nullptr) {
        PC_LOGE("open ca folder failed: %d", errno);
        return 0u;
    }
    uint32_t files = 0u;
    uint32_t loaded = 0u;
    for (struct dirent *e = readdir(dir); e != nullptr && files < kCaFilesMax; e = readdir(dir)) {
        if (std::strstr(e->d_name, ".pem") == nullptr) {
            continue;
        }
        char path[kCaPathMax + 1u];
        int n = std::snprintf(path, sizeof(path), "%s/%s", folder, e->d_name);
        if (n < 0 || static_cast<size_t>(n) > kCaPathMax) {
            PC_LOGE("get ca file error:%d", n);
            break;
        }
        ++files;
        if (SSL_CTX_load_verify_locations(ctx, path, nullptr) == 1) {
            ++loaded;
        } else {
            ERR_clear_error();
            PC_LOGE("ca file %s cannot be read", e->d_name);
        }
    }
    (void)closedir(dir);
    return loaded;
}

SslCtxPtr BuildTlsContext(const ProjectionClientGlbCfg *cfg)
{
    SslCtxPtr ctx(SSL_CTX_new(TLS_client_method()));
    if (!ctx) {
        PC_LOGE("SSL_CTX_new failed");
        return nullptr;
    }
    (void)SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
    (void)SSL_CTX_set_max_proto_version(ctx.get(), TLS1_2_VERSION);
    (void)SSL_CTX_set_options(ctx.get(), SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION | SSL_OP_NO_TICKET |
                                             SSL_OP_LEGACY_SERVER_CONNECT | SSL_OP_IGNORE_UNEXPECTED_EOF);
    if (SSL_CTX_set_cipher_list(ctx.get(), kCtrlCipher) != 1) {
        PC_LOGE("set cipher list failed");
        return nullptr;
    }
    const uint32_t mode = cfg != nullptr ? cfg->verifyMode : kVerifyModeCheck;
    uint32_t loaded = LoadCaFolder(ctx.get(), cfg != nullptr ? cfg->caDir : nullptr);
    if (mode == kVerifyModeCheck && loaded == 0u) {
        /* Without a trusted CA nothing can be verified: the connection is refused rather
         * than run unverified. */
        PC_LOGE("no CA certificate could be loaded: the device certificate cannot be verified");
        return nullptr;
    }
    SSL_CTX_set_verify_depth(ctx.get(), kVerifyDepth);
    SSL_CTX_set_verify(ctx.get(), mode == kVerifyModeCheck ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, nullptr);
    return ctx;
}

bool CertHasIpNames(X509 *cert)
{
    auto *names = static_cast<GENERAL_NAMES *>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
    if (names == nullptr) {
        return false;
    }
    bool found = false;
    for (int i = 0; i < sk_GENERAL_NAME_num(names) && !found; ++i) {
        found = sk_GENERAL_NAME_value(names, i)->type == GEN_IPADD;
    }
    GENERAL_NAMES_free(names);
    return found;
}

/* The device's certificate after the handshake: verified chain (mode 1), the device's address
 * among its IP names when it has any, and the leaf the HTTPS session of this connect saw. */
bool CheckPeerIdentity(SSL *ssl, uint32_t verifyMode, const char *addrText)
{
    X509 *cert = SSL_get1_peer_certificate(ssl);
    if (cert == nullptr) {
        PC_LOGE("the device presented no certificate");
        return false;
    }
    std::unique_ptr<X509, void (*)(X509 *)> hold(cert, X509_free);
    return ProjectionClientCheckCtrlCert(cert, SSL_get_verify_result(ssl), verifyMode, addrText);
}

}  // namespace

bool ProjectionClientCheckCtrlCert(X509 *cert, long verifyResult, uint32_t verifyMode, const char *addrText)
{
    std::array<uint8_t, CTRL_CERT_SHA256_LEN> digest{};
    unsigned int digestLen = 0;
    if (X509_digest(cert, EVP_sha256(), digest.data(), &digestLen) != 1 || digestLen != digest.size()) {
        PC_LOGE("certificate digest failed");
        return false;
    }
    bool pinned = false;
    bool pinMatches = false;
    {
        std::lock_guard<std::mutex> guard(g_expectedLeafLock);
        pinned = g_expectedLeafSet;
        pinMatches = g_expectedLeafSet && g_expectedLeaf == digest;
    }
    if (pinned && !pinMatches) {
        PC_LOGE("the control channel's certificate is not the one of the HTTPS session");
        return false;
    }
    if (verifyMode != kVerifyModeCheck) {
        if (!pinned) {
            PC_LOGE("verify mode %u without a certificate the user accepted: refused", verifyMode);
            return false;
        }
        PC_LOGW("device certificate not verified: accepted as the certificate the user was shown");
        return true;
    }
    if (verifyResult != X509_V_OK) {
        PC_LOGE("certificate verify result %ld", verifyResult);
        return false;
    }
    if (CertHasIpNames(cert) && X509_check_ip_asc(cert, addrText, 0) != 1) {
        PC_LOGE("the device's address is not among its certificate's addresses");
        return false;
    }
    return true;
}

uint32_t ProjectionClientLoadCtrlCaFolder(SSL_CTX *ctx, const char *folder)
{
    return LoadCaFolder(ctx, folder);
}

bool ProjectionClientTlsAttachSocket(SSL *ssl, int fd)
{
    return ssl != nullptr && AttachSocket(ssl, fd);
}

int ProjectionClientCtrlSocketError(SSL *ssl)
{
    BIO *bio = ssl != nullptr ? SSL_get_rbio(ssl) : nullptr;
    ChannelSocket *sock = bio != nullptr ? SocketOf(bio) : nullptr;
    return sock != nullptr ? sock->lastError.exchange(0) : 0;
}

bool ProjectionClientCtrlTlsHandshake(int fd, const char *addrText, SSL_CTX **ctxOut, SSL **sslOut)
{
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    SslCtxPtr ctx = BuildTlsContext(cfg);
    if (!ctx) {
        return false;
    }
    SslPtr ssl(SSL_new(ctx.get()));
    if (!ssl || !AttachSocket(ssl.get(), fd)) {
        PC_LOGE("SSL_new failed");
        return false;
    }
    const uint64_t start = ProjectionClientCtrlNowMs();
    for (;;) {
        int r = SSL_connect(ssl.get());
        if (r == 1) {
            break;
        }
        int err = SSL_get_error(ssl.get(), r);
        PC_LOGE("ssl connect error:%d", err);
        if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) {
            ERR_clear_error();
            return false;
        }
        OsSleepMs(kHandshakeStepSleepMs);
        uint64_t spent = ProjectionClientCtrlNowMs() - start;
        if (spent >= kHandshakeBudgetMs) {
            PC_LOGE("ssl select err");
            return false;
        }
        uint32_t left = static_cast<uint32_t>(kHandshakeBudgetMs - spent);
        int w = ProjectionClientWaitFd(fd, err == SSL_ERROR_WANT_WRITE, left < kSelectMs ? left : kSelectMs, -1);
        PC_LOGI("select once, totaltime %lu", static_cast<unsigned long>(ProjectionClientCtrlNowMs() - start));
        if (w < 0) {
            PC_LOGE("ssl select err");
            return false;
        }
    }
    const uint32_t mode = cfg != nullptr ? cfg->verifyMode : kVerifyModeCheck;
    if (!CheckPeerIdentity(ssl.get(), mode, addrText)) {
        return false;
    }
    *ctxOut = ctx.release();
    *sslOut = ssl.release();
    return true;
}


void ProjectionClientSetExpectedCtrlCert(const uint8_t *sha256, uint32_t len)
{
    std::lock_guard<std::mutex> guard(g_expectedLeafLock);
    if (sha256 == nullptr || len != CTRL_CERT_SHA256_LEN) {
        g_expectedLeafSet = false;
        g_expectedLeaf.fill(0);
        return;
    }
    std::memcpy(g_expectedLeaf.data(), sha256, CTRL_CERT_SHA256_LEN);
    g_expectedLeafSet = true;
}

/* The device identity of this session is the certificate the control channel is pinned to: the
 * leaf the HTTPS session of the connect met (verified, or accepted by the user). */
uint32_t ProjectionClientGetDeviceCertFingerprint(uint8_t *out, uint32_t size, uint32_t *len)
{
    if (out == nullptr || len == nullptr || size < CTRL_CERT_SHA256_LEN) {
        return 1u;
    }
    std::lock_guard<std::mutex> guard(g_expectedLeafLock);
    if (!g_expectedLeafSet) {
        *len = 0u;
        return 0u;
    }
    std::memcpy(out, g_expectedLeaf.data(), CTRL_CERT_SHA256_LEN);
    *len = CTRL_CERT_SHA256_LEN;
    return 0u;
}

void ProjectionClientClearExpectedCtrlCert(void)
{
    ProjectionClientSetExpectedCtrlCert(nullptr, 0u);
}
