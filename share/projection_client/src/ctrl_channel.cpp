/*
 * The TLS control channel to the room device: the socket, the TLS client with the device's
 * certificate checks, the reader thread "NET_TCP_RX" that hands the device's bytes to the frame
 * codec, the writer the codec sends through, and the close.
 *
 * One lock (the channel lock) serialises TLS writes, TLS reads and the teardown of the TLS
 * objects. The socket handle is -1 whenever there is no socket; a real descriptor 0 is never
 * used for the channel (it is moved above 0), so no handle value is ambiguous.
 */
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "boundsafe.h"
#include "ctrl_channel.h"
#include "projection_client_internal.h"
#include "vyra_os_thread.h"
#include "vyra_socket.h"

namespace {

// 524288 bytes is 512 KiB, asked for in each direction.
constexpr int kSocketBufferSize = 524288;
constexpr time_t kSocketTimeoutSec = 3;
constexpr int kTos = 0xE0;
constexpr uint32_t kWritableRounds = 5u;
constexpr uint32_t kSelectMs = 1000u;
constexpr uint32_t kHandshakeBudgetMs = 5000u;
constexpr uint32_t kHandshakeStepSleepMs = 10u;
constexpr uint32_t kCaFilesMax = 32u;
constexpr size_t kCaPathMax = 255u;
constexpr int kVerifyDepth = 5;
constexpr uint32_t kVerifyModeCheck = 1u;
constexpr const char *kCtrlCipher = "ECDHE-RSA-AES256-GCM-SHA384";
// RecvRound reads again only while it holds fewer than kReadGather bytes, so with at most 2047
// bytes gathered the next SSL_read is still offered at least 2049 bytes and the block cannot
// overflow. Keep this value above kReadGather when changing either.
constexpr uint32_t kReadBlock = 4096u;
constexpr uint32_t kReadGather = 2048u;
constexpr uint32_t kReaderPauseMs = 5u;
constexpr uint32_t kQuietTimeouts = 15u;
constexpr uint32_t kTimeoutLogEvery = 5u;
constexpr uint32_t kWriteBudgetMs = 3000u;
constexpr uint32_t kWritePollMs = 100u;

// Besides serialising TLS, this guards the manager's ctrlSocket, sslSession and sslCtx. It is a
// plain mutex, so code that holds it must not call anything here that takes it again. It must not
// be held while the reader is joined either, because the reader takes it in every receive round.
std::mutex g_channelLock;
/* The reader thread's handle (guarded by g_readerLock) and whether its loop still runs. */
std::mutex g_readerLock;
// Differs from the manager's recvThreadRunning: the reader clears this one itself as it leaves,
// while recvThreadRunning stays set until somebody has joined the thread. A reader that ended on
// its own is therefore still recognised as needing a join.
std::atomic<bool> g_readerActive{false};
/* Wakes the reader's wait at a close, so the close does not wait out a whole select. */
std::atomic<int> g_readerWake{-1};

// Read once at the start of each write, so a change applies from the next frame on and does not
// move the deadline of one under way.
std::atomic<uint32_t> g_writeBudgetMs{kWriteBudgetMs};

// Keeps the flag and the digest together, so a comparison cannot see the flag of one pin with the
// bytes of another.
std::mutex g_pinLock;
bool g_pinSet = false;
std::array<uint8_t, CTRL_CERT_SHA256_LEN> g_pin{};

// The steady clock does not follow changes of the wall clock, so the budgets and deadlines built
// on it neither stretch nor shrink when the system time is set.
uint64_t NowMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

}  // namespace

// Waits until fd is ready, the time is up, or wakeFd is signalled. Returns 1 only when fd itself
// is ready, 0 for a time-out or a wake, and -1 when the select fails. A woken caller thus sees an
// ordinary time-out and has to look at its own stop condition.
int ProjectionClientWaitFd(int fd, bool forWrite, uint32_t ms, int wakeFd)
{
    KsopFdSet readSet;
    KsopFdSet writeSet;
    (void)KSOP_FD_ZERO(&readSet);
    (void)KSOP_FD_ZERO(&writeSet);
    (void)KSOP_FD_SET(fd, forWrite ? &writeSet : &readSet);
    // The wake descriptor is watched for reading even when fd is waited on for writing, so both
    // sets can be in use at once.
    if (wakeFd >= 0) {
        (void)KSOP_FD_SET(wakeFd, &readSet);
    }
    struct timeval tv;
    // Splits the milliseconds: 1500 becomes 1 s and 500000 us, and 100 becomes 0 s and 100000 us.
    tv.tv_sec = static_cast<time_t>(ms / 1000u);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000u) * 1000u);
    int r = KSOP_Select(0, readSet.fd_count != 0u ? &readSet : nullptr, writeSet.fd_count != 0u ? &writeSet : nullptr,
                        nullptr, &tv);
    if (r < 0) {
        return -1;
    }
    return KSOP_FD_ISSET(fd, forWrite ? &writeSet : &readSet) != 0 ? 1 : 0;
}

// Moves descriptor 0 to the lowest free number from 1 up and passes other values, negative ones
// included, through unchanged. The old descriptor is closed even when the duplication fails, so on
// a result of -1 the caller has nothing left to close.
int ProjectionClientFdAboveZero(int fd)
{
    if (fd != 0) {
        return fd;
    }
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
    (void)KSOP_CloseSocket(fd);
    return moved;
}

namespace {

int WaitFd(int fd, bool forWrite, uint32_t ms, int wakeFd = -1)
{
    return ProjectionClientWaitFd(fd, forWrite, ms, wakeFd);
}

// Best effort: nothing is reported to the caller, and the connect goes on with whatever was set.
// The order matters, because a refused buffer size or time-out returns early and leaves the
// options after it unset.
void SetCtrlSocketOptions(int fd, int family)
{
    const int size = kSocketBufferSize;
    if (KSOP_SetSockOpt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size)) != 0 ||
        KSOP_SetSockOpt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size)) != 0) {
        return;
    }
    struct timeval tv;
    tv.tv_sec = kSocketTimeoutSec;
    tv.tv_usec = 0;
    if (KSOP_SetSockOpt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)) != 0) {
        PC_LOGE("set socket option error(KSOP_SO_RCVTIMEO)");
        return;
    }
    if (KSOP_SetSockOpt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv)) != 0) {
        PC_LOGE("set socket option error(KSOP_SO_SNDTIMEO)");
        return;
    }
    /* Socket debugging needs a privilege the client usually lacks; its refusal changes nothing.
     * The time-outs are not set a second time in milliseconds: this system takes only the
     * seconds-and-microseconds form above. */
    const int on = 1;
    (void)KSOP_SetSockOpt(fd, SOL_SOCKET, SO_DEBUG, &on, sizeof(on));
    const int tos = kTos;
    // IPv6 takes the value through its own option at its own protocol level. A refusal is only
    // logged, under the IPv4 name for both families.
    int r = family == AF_INET6 ? KSOP_SetSockOpt(fd, IPPROTO_IPV6, IPV6_TCLASS, &tos, sizeof(tos))
                               : KSOP_SetSockOpt(fd, IPPROTO_IP, IP_TOS, &tos, sizeof(tos));
    if (r != 0) {
        PC_LOGE("IP_TOS error %s ", std::strerror(errno));
    }
}

/* The channel's socket under TLS. Sends go out with MSG_NOSIGNAL: a device that has gone away
 * must show as a failed write, never as a signal that ends the process. */
int NoSignalWrite(BIO *bio, const char *data, int len)
{
    // The descriptor number itself is stored in the BIO's data pointer, so there is no object
    // behind it to allocate or free.
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
    // A retry flag left from an earlier call would make SSL_get_error report a real failure as a
    // mere wait, so the flags are cleared before every send.
    BIO_clear_retry_flags(bio);
    ssize_t n = send(fd, data, static_cast<size_t>(len), MSG_NOSIGNAL);
    // The retry flag is what SSL_get_error turns into SSL_ERROR_WANT_WRITE. Other socket errors
    // set no flag, and the callers judge them as failures.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        BIO_set_retry_write(bio);
    }
    return static_cast<int>(n);
}

int NoSignalRead(BIO *bio, char *out, int len)
{
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
    BIO_clear_retry_flags(bio);
    ssize_t n = recv(fd, out, static_cast<size_t>(len), 0);
    // As on the write side, only these errors are marked as a wait; they reach the callers as
    // SSL_ERROR_WANT_READ.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        BIO_set_retry_read(bio);
    }
    return static_cast<int>(n);
}

long NoSignalCtrl(BIO *bio, int cmd, long, void *ptr)
{
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
    switch (cmd) {
        // OpenSSL flushes the BIO during the handshake and takes a zero as failure. Nothing is
        // buffered here, so success is the right answer without doing anything.
        case BIO_CTRL_FLUSH:
            return 1;
        // Answers SSL_get_fd and similar calls, which look the descriptor up through the BIO.
        case BIO_C_GET_FD:
            if (ptr != nullptr) {
                *static_cast<int *>(ptr) = fd;
            }
            return fd;
        default:
            return 0;
    }
}

// OpenSSL refuses to read or write a BIO that is not marked initialised. The descriptor is filled
// in afterwards by AttachSocket, before the TLS object gets to use the BIO.
int NoSignalCreate(BIO *bio)
{
    BIO_set_init(bio, 1);
    return 1;
}

const BIO_METHOD *NoSignalSocketMethod()
{
    // Built once, on the first call, and shared by every later connect; C++ guarantees that
    // concurrent first calls run the initialiser only once. Should BIO_meth_new fail, the null is
    // kept as well and AttachSocket keeps returning false.
    static BIO_METHOD *method = [] {
        BIO_METHOD *m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                                     "ctrl channel socket");
        if (m != nullptr) {
            (void)BIO_meth_set_write(m, NoSignalWrite);
            (void)BIO_meth_set_read(m, NoSignalRead);
            (void)BIO_meth_set_ctrl(m, NoSignalCtrl);
            (void)BIO_meth_set_create(m, NoSignalCreate);
        }
        return m;
    }();
    return method;
}

/* Puts the socket under the TLS object; false when no BIO could be made. */
bool AttachSocket(SSL *ssl, int fd)
{
    const BIO_METHOD *method = NoSignalSocketMethod();
    BIO *bio = method != nullptr ? BIO_new(method) : nullptr;
    if (bio == nullptr) {
        return false;
    }
    // The BIO does not own the socket: no destroy callback is registered, so freeing the TLS
    // object leaves the descriptor open and whoever holds it must close it.
    BIO_set_data(bio, reinterpret_cast<void *>(static_cast<intptr_t>(fd)));
    // From here the TLS object owns the BIO. One reference covers both directions because the same
    // BIO is passed twice.
    SSL_set_bio(ssl, bio, bio);
    return true;
}

// These deleters let each early return in the context and handshake code free what was built so
// far.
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
    // The limit counts the files tried, including those that fail to load. The order of readdir is
    // unspecified, so with more than 32 candidates it is not determined which ones are used.
    for (struct dirent *e = readdir(dir); e != nullptr && files < kCaFilesMax; e = readdir(dir)) {
        if (std::strstr(e->d_name, ".pem") == nullptr) {
            continue;
        }
        char path[kCaPathMax + 1u];
        int n = std::snprintf(path, sizeof(path), "%s/%s", folder, e->d_name);
        // snprintf returns the length the path would need: 255 characters still fit with the
        // terminator, while 256 ends the scan. Files loaded before that point still count.
        if (n < 0 || static_cast<size_t>(n) > kCaPathMax) {
            PC_LOGE("get ca file error:%d", n);
            break;
        }
        ++files;
        if (SSL_CTX_load_verify_locations(ctx, path, nullptr) == 1) {
            ++loaded;
        } else {
            // The OpenSSL error queue belongs to the thread, and SSL_get_error looks at it. An
            // entry left by an unreadable file would make a later handshake step look like a
            // protocol failure.
            ERR_clear_error();
            PC_LOGE("ca file %s cannot be read", e->d_name);
        }
    }
    (void)closedir(dir);
    return loaded;
}

// Returns null when no usable context can be made, which ends the connect. Without a configuration
// the mode falls back to checking and there is no folder to load from, so zero files load and the
// result is null: a missing configuration refuses the channel instead of loosening it.
SslCtxPtr BuildTlsContext(const ProjectionClientGlbCfg *cfg)
{
    // The method itself negotiates any version; the equal minimum and maximum set below are what
    // narrow it to TLS 1.2.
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
    // Only the value 1 means checking. Any other value selects the unverified mode, both here and
    // in CheckPeerIdentity, so the two places must keep the same test.
    const uint32_t mode = cfg != nullptr ? cfg->verifyMode : kVerifyModeCheck;
    uint32_t loaded = LoadCaFolder(ctx.get(), cfg != nullptr ? cfg->caDir : nullptr);
    if (mode == kVerifyModeCheck && loaded == 0u) {
        /* Without a trusted CA nothing can be verified: the connection is refused rather
         * than run unverified. */
        PC_LOGE("no CA certificate could be loaded: the device certificate cannot be verified");
        return nullptr;
    }
    SSL_CTX_set_verify_depth(ctx.get(), kVerifyDepth);
    // With SSL_VERIFY_PEER a bad chain already fails inside SSL_connect. With SSL_VERIFY_NONE the
    // handshake completes regardless, and CheckPeerIdentity alone decides whether the certificate
    // is taken.
    SSL_CTX_set_verify(ctx.get(), mode == kVerifyModeCheck ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, nullptr);
    return ctx;
}

// Tells whether the address check applies at all. A certificate with no alternative names, or with
// DNS names only, gives false, and CheckPeerIdentity then does not compare the address.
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
    // X509_get_ext_d2i returns a decoded copy that belongs to the caller.
    GENERAL_NAMES_free(names);
    return found;
}

/* The device's certificate after the handshake: verified chain (mode 1), the device's address
 * among its IP names when it has any, and the leaf the HTTPS session of this connect saw. */
bool CheckPeerIdentity(SSL *ssl, uint32_t verifyMode, const char *addrText)
{
    // This call takes a reference of its own, which the holder below gives back on every return
    // path.
    X509 *cert = SSL_get1_peer_certificate(ssl);
    if (cert == nullptr) {
        PC_LOGE("the device presented no certificate");
        return false;
    }
    std::unique_ptr<X509, void (*)(X509 *)> hold(cert, X509_free);
    std::array<uint8_t, CTRL_CERT_SHA256_LEN> digest{};
    unsigned int digestLen = 0;
    // The digest covers the whole certificate in its DER form, so a renewed certificate gives
    // another value even if the key stayed the same.
    if (X509_digest(cert, EVP_sha256(), digest.data(), &digestLen) != 1 || digestLen != digest.size()) {
        PC_LOGE("certificate digest failed");
        return false;
    }
    bool pinned = false;
    bool pinMatches = false;
    {
        // Only the comparison runs under the lock; the two results are kept so that the decisions
        // and the logging happen outside it.
        std::lock_guard<std::mutex> guard(g_pinLock);
        pinned = g_pinSet;
        pinMatches = g_pinSet && g_pin == digest;
    }
    // Tested before the mode, so a mismatch refuses the device even if its chain would verify.
    // With no pin set, mode 1 goes on to the chain and address checks, and the other modes refuse
    // just below.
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
    // OpenSSL also reports X509_V_OK when the peer sent no certificate at all, so this result
    // means something only after the null check at the top.
    long result = SSL_get_verify_result(ssl);
    if (result != X509_V_OK) {
        PC_LOGE("certificate verify result %ld", result);
        return false;
    }
    // The call gives 1 for a match, 0 for none and a negative value for an error such as an
    // address text it cannot parse. Comparing with 1 refuses all the others.
    if (CertHasIpNames(cert) && X509_check_ip_asc(cert, addrText, 0) != 1) {
        PC_LOGE("the device's address is not among its certificate's addresses");
        return false;
    }
    return true;
}

/* Handshake with a budget of 5000 ms over all waits; the context and object on success. */
bool TlsHandshake(int fd, const char *addrText, SslCtxPtr *ctxOut, SslPtr *sslOut)
{
    // Expects a connected, non-blocking socket. The outputs are written only after the identity
    // check has passed; on failure the TLS objects are freed here, but the socket stays open for
    // the caller to close.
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
    // The clock starts after the context is built, so reading the CA files does not use up the
    // budget.
    const uint64_t start = NowMs();
    for (;;) {
        int r = SSL_connect(ssl.get());
        if (r == 1) {
            break;
        }
        // On a non-blocking socket SSL_connect normally needs several calls, so the want-read and
        // want-write results logged here are ordinary steps. Only other errors end the handshake.
        int err = SSL_get_error(ssl.get(), r);
        PC_LOGE("ssl connect error:%d", err);
        if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) {
            ERR_clear_error();
            return false;
        }
        OsSleepMs(kHandshakeStepSleepMs);
        // Taken after the sleep, so the pause counts too. The test below also keeps the
        // subtraction for the remaining time from wrapping.
        uint64_t spent = NowMs() - start;
        if (spent >= kHandshakeBudgetMs) {
            PC_LOGE("ssl select err");
            return false;
        }
        // Cuts the last wait to what remains: with 1200 ms spent 3800 are left and the wait is
        // 1000, with 4300 spent it is 700. A wait that times out just leads to another
        // SSL_connect.
        uint32_t left = static_cast<uint32_t>(kHandshakeBudgetMs - spent);
        int w = WaitFd(fd, err == SSL_ERROR_WANT_WRITE, left < kSelectMs ? left : kSelectMs);
        PC_LOGI("select once, totaltime %lu", static_cast<unsigned long>(NowMs() - start));
        if (w < 0) {
            PC_LOGE("ssl select err");
            return false;
        }
    }
    const uint32_t mode = cfg != nullptr ? cfg->verifyMode : kVerifyModeCheck;
    // A finished handshake is not yet an accepted device; in the unverified mode this is the only
    // test of its certificate.
    if (!CheckPeerIdentity(ssl.get(), mode, addrText)) {
        return false;
    }
    *ctxOut = std::move(ctx);
    *sslOut = std::move(ssl);
    return true;
}

/* Starts the connect and waits for it: 5 rounds of 1 s. 0, or 1. */
uint32_t ConnectAndWait(ProjectionClientTcpGlbMngr *m, int fd, const ProjectionAddr &addr, uint32_t port)
{
    int r;
    if (addr.family == AF_INET6) {
        // Family and port are set on a copy, so the caller's address stays as it was.
        struct sockaddr_in6 sa = addr.v6;
        sa.sin6_family = AF_INET6;
        sa.sin6_port = htons(static_cast<uint16_t>(port));
        r = KSOP_Connect(fd, reinterpret_cast<const struct sockaddr *>(&sa), sizeof(sa));
    } else {
        struct sockaddr_in sa = addr.v4;
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        r = KSOP_Connect(fd, reinterpret_cast<const struct sockaddr *>(&sa), sizeof(sa));
    }
    // A non-blocking connect normally returns an error with EINPROGRESS, which means it is under
    // way. Only other errors are final here.
    if (r != 0 && errno != EINPROGRESS && errno != EWOULDBLOCK) {
        PC_LOGE("connect failed: %d", errno);
        return 1u;
    }
    for (uint32_t round = 1u; round <= kWritableRounds; ++round) {
        if (m->sessionWanted.load() == 0u) {
            /* The user quit: the wait ends here, and the next step fails on its own. */
            m->sessionWanted.store(1u);
            return 0u;
        }
        PC_LOGI("uiCount:%u", round);
        int w = WaitFd(fd, true, kSelectMs);
        if (w < 0) {
            return 1u;
        }
        if (w > 0) {
            /* A refused connect shows as writable here: its error decides. */
            int soErr = 0;
            socklen_t len = sizeof(soErr);
            if (KSOP_GetSockOpt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len) != 0 || soErr != 0) {
                PC_LOGE("connect failed: %d", soErr);
                return 1u;
            }
            return 0u;
        }
    }
    PC_LOGE("time out 5s");
    return 1u;
}

}  // namespace

// Records which local address the system chose for this connection. The socket must be connected,
// as the address is not settled before. When a step fails, the stored text keeps its former value.
void ProjectionClientStoreLocalAddress(int fd)
{
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    if (h == nullptr) {
        return;
    }
    // Large enough for either family; the family the system fills in decides which view is read.
    struct sockaddr_storage ss;
    socklen_t len = sizeof(ss);
    if (KSOP_GetSockName(fd, reinterpret_cast<struct sockaddr *>(&ss), &len) != 0) {
        PC_LOGE("get local address failed: %d", errno);
        return;
    }
    char text[PROJECTION_ADDR_TEXT_LEN] = {0};
    const void *bytes = ss.ss_family == AF_INET6
                            ? static_cast<const void *>(&reinterpret_cast<struct sockaddr_in6 *>(&ss)->sin6_addr)
                            : static_cast<const void *>(&reinterpret_cast<struct sockaddr_in *>(&ss)->sin_addr);
    if (KSOP_Inet_Ntop(ss.ss_family, bytes, text, sizeof(text)) == nullptr) {
        return;
    }
    {
        // The text is complete before the lock is taken, so the lock covers just the copy.
        std::lock_guard<std::mutex> guard(h->textLock);
        (void)strcpy_s(h->localAddr, sizeof(h->localAddr), text);
    }
    // The log gets only the masked form of the address.
    char masked[PROJECTION_ADDR_TEXT_LEN] = {0};
    (void)ProjectionClientMaskAddressForLog(text, static_cast<uint32_t>(std::strlen(text)), masked, sizeof(masked));
    PC_LOGI("localAddr: %s", masked);
}

namespace {

/* ---- reader ---- */

bool IsLossErrno(int err)
{
    return err == ECONNABORTED || err == ECONNRESET || err == EPIPE;
}

/* A lost channel: ask for a reconnect unless one is counting. Always 1 (the round failed). */
uint32_t OnLoss(ProjectionClientTcpGlbMngr *m, int code)
{
    // Runs on the reader thread; the code is used for the log alone. The result of 1 makes
    // ReaderMain leave its loop, so the thread ends whether or not a reconnect was asked for.
    uint32_t air = m->airStatus.load();
    PC_LOGE("Reconnection rec ctrl fail: %d, AirStatus %d", code, static_cast<int>(air));
    if (air == PROJECTION_C_STATUS_DISCONNECTING) {
        PC_LOGI("airclient is disconnecting now.");
        return 1u;
    }
    PC_LOGI("reconnectCount: %u ", m->reconnectCount.load());
    if (m->reconnectCount.load() == 0u) {
        ProjectionClientRequestReconnect(CTRL_RECONNECT_LIMIT_LOSS);
    }
    return 1u;
}

/* One receive round: 0 go on, non-zero the channel is lost. */
uint32_t RecvRound(ProjectionClientTcpGlbMngr *m, uint32_t *timeouts)
{
    SSL *ssl = nullptr;
    int fd = -1;
    bool pending = false;
    {
        // Takes a snapshot of the session under the lock and gives the lock back before waiting. A
        // wait of up to 1 s under the lock would hold up writes for that long.
        std::lock_guard<std::mutex> guard(g_channelLock);
        ssl = static_cast<SSL *>(m->sslSession);
        fd = m->ctrlSocket;
        /* Bytes TLS already holds need no wait on the socket. */
        pending = ssl != nullptr && SSL_pending(ssl) > 0;
    }
    if (ssl == nullptr || fd < 0) {
        return 1u;
    }
    int w = pending ? 1 : WaitFd(fd, false, kSelectMs, g_readerWake.load());
    if (w < 0) {
        PC_LOGE("select len -1 ErrorNo(%d)", errno);
        return OnLoss(m, errno);
    }
    if (w == 0) {
        ++*timeouts;
        // With one-second waits the first warning comes at the 15th quiet round in a row, then at
        // 20, 25 and so on. The lower bound is tested first because the unsigned subtraction would
        // wrap below 15. A wake from a close counts as a quiet round too.
        if (*timeouts >= kQuietTimeouts && (*timeouts - kQuietTimeouts) % kTimeoutLogEvery == 0u &&
            m->established.load() != 0u) {
            PC_LOGW("Ctrl socket select timeOut, socketid:%d", fd);
        }
        return 0u;
    }
    *timeouts = 0u;
    uint8_t block[kReadBlock];
    uint32_t gathered = 0u;
    int sslErr = SSL_ERROR_NONE;
    int sockErr = 0;
    {
        std::lock_guard<std::mutex> guard(g_channelLock);
        // The lock was free during the wait, so the session may have been replaced or taken down.
        // Reading through the old pointer would then touch freed memory.
        if (m->sslSession != ssl) {
            return 1u;
        }
        // Drains what TLS can deliver until at least 2048 bytes are held or a read yields nothing.
        // After reads of 1500 and 400 bytes the total is 1900, so one more read is offered the
        // remaining 2196; if it brings 900, the total of 2800 ends the loop.
        while (gathered < kReadGather) {
            // Reset so that the saved value comes from this read and not from an older failure.
            errno = 0;
            int n = SSL_read(ssl, block + gathered, static_cast<int>(kReadBlock - gathered));
            if (n > 0) {
                gathered += static_cast<uint32_t>(n);
                continue;
            }
            // The order matters: errno is saved before other calls can change it, SSL_get_error
            // needs the queue as the read left it, and only then is the queue emptied for the next
            // TLS call on this thread.
            sockErr = errno;
            sslErr = SSL_get_error(ssl, n);
            ERR_clear_error();
            break;
        }
    }
    // Bytes come before errors: a failure met after some data is not judged in this round, so the
    // codec gets that data first. The codec runs without the channel lock, which lets a send made
    // while a frame is handled take it.
    if (gathered != 0u) {
        CtrlFrameSessionFlags flags = ProjectionClientCtrlSessionFlags(m);
        if (CtrlFrameReceive(&m->recv, flags, block, gathered) != CTRL_RECV_OK) {
            return OnLoss(m, static_cast<int>(CTRL_RECV_PROTOCOL_LOST));
        }
        return 0u;
    }
    const bool closing = m->airStatus.load() == PROJECTION_C_STATUS_DISCONNECTING;
    // The device ended the TLS session in order. That counts as a loss too, and OnLoss leaves out
    // the reconnect if this side is disconnecting.
    if (sslErr == SSL_ERROR_ZERO_RETURN) {
        if (!closing) {
            PC_LOGE("SsL Zero return, SsErr=%d SockErr=%d", sslErr, sockErr);
        }
        return OnLoss(m, sslErr);
    }
    // A readable socket may hold only part of a TLS record; the rest arrives in a later round.
    if (sslErr == SSL_ERROR_WANT_READ || sslErr == SSL_ERROR_WANT_WRITE) {
        return 0u;
    }
    if (!closing) {
        PC_LOGE("Ssl error, SsErr=%d SockErr=%d", sslErr, sockErr);
    }
    /* A TLS protocol failure leaves the session unusable; a socket abort or reset ends it. */
    if (sslErr == SSL_ERROR_SSL || IsLossErrno(sockErr)) {
        return OnLoss(m, sslErr);
    }
    return 0u;
}

void *ReaderMain(void *)
{
    (void)OsPthreadSetName("NET_TCP_RX");
    PC_LOGI("Thread recv ctrl packet enter");
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    uint32_t timeouts = 0u;
    // Clearing the flag is how a close ends this loop, so it must be set before the thread is
    // created or the reader leaves at once.
    while (m != nullptr && m->established.load() != 0u) {
        uint32_t r = RecvRound(m, &timeouts);
        if (r != 0u) {
            PC_LOGE("RecvCtrlPacket fail: 0x%x", r);
            break;
        }
        // No lock is held during the pause, which gives a waiting writer its turn on the channel
        // lock.
        OsSleepMs(kReaderPauseMs);
    }
    // Cleared on the way out so that StartReader can tell a finished thread, which it must join,
    // from a running one.
    g_readerActive.store(false);
    PC_LOGI("[thread]delete RecvTcpPack thread");
    return nullptr;
}

/* Joins the reader (never from itself). Reader lock held. */
void JoinReaderLocked(ProjectionClientTcpGlbMngr *m)
{
    // The caller must have made sure that the loop ends, by clearing the established flag or by
    // seeing the reader inactive; otherwise the join would not return.
    if (!m->recvThreadRunning.load()) {
        PC_LOGI("ptCtrlRecThread is null.");
        return;
    }
    int wake = g_readerWake.load();
    if (wake >= 0) {
        // An eventfd takes an 8-byte count and stays readable until somebody reads it. Nobody does
        // here, so a wake written before the reader enters its wait is not lost.
        uint64_t one = 1u;
        (void)!write(wake, &one, sizeof(one));
    }
    if (pthread_equal(m->ptCtrlRecThread, pthread_self()) != 0) {
        /* Only the dispatcher closes the channel; should the reader ever get here it lets
         * itself go instead of waiting for itself. */
        (void)pthread_detach(m->ptCtrlRecThread);
        PC_LOGE("ptCtrlRecThread closes itself: detached");
    } else {
        (void)OsPthreadJoin(m->ptCtrlRecThread, nullptr);
        PC_LOGI("wait g_stClientCtrlManage.ptCtrlRecThread OK");
    }
    m->recvThreadRunning.store(false);
    // Closed only after the join, so the reader cannot be waiting on a descriptor number that has
    // meanwhile been given to something else.
    int old = g_readerWake.exchange(-1);
    if (old >= 0) {
        (void)close(old);
    }
}

// Makes sure one reader runs. A live one is kept and counts as success; one that has left its
// loop, for instance after a loss, is joined first so that its handle can be reused.
uint32_t StartReader(ProjectionClientTcpGlbMngr *m)
{
    std::lock_guard<std::mutex> guard(g_readerLock);
    if (m->recvThreadRunning.load()) {
        if (g_readerActive.load()) {
            return 0u;
        }
        JoinReaderLocked(m);
    }
    PC_LOGI("ctrl receive thread create");
    // If no eventfd can be had, -1 is stored and the reader waits without a wake. A close then
    // still works but may take up to the full one-second wait.
    int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    g_readerWake.store(wake);
    // Set before the thread exists: a reader that ended at once would otherwise have its false
    // overwritten and look alive for good.
    g_readerActive.store(true);
    int err = OsPthreadCreate(&m->ptCtrlRecThread, nullptr, ReaderMain, nullptr);
    if (err != 0) {
        g_readerActive.store(false);
        (void)close(g_readerWake.exchange(-1));
        PC_LOGE("ctrl receive thread create fail : 0x%x", static_cast<uint32_t>(err));
        return 1u;
    }
    m->recvThreadRunning.store(true);
    PC_LOGI("[thread]create RecvTcpPack thread");
    return 0u;
}

/* ---- the codec's channel ---- */

bool GetSendContext(CtrlFrameSendContext *ctx)
{
    // Gives the codec a copy of the sending state. The lock keeps open and close from changing the
    // socket during the copy, but it may change right after, so ProjectionClientCtrlWrite looks at
    // the session again.
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> guard(g_channelLock);
    /* The codec reads 0 and -1 as "no socket"; the channel never holds descriptor 0. */
    ctx->ctrlSocket = m->ctrlSocket;
    ctx->serial = m->serial.load();
    ctx->useStandEncrypt = m->useStandEncrypt.load();
    std::memcpy(ctx->transmitId, m->transmitId, sizeof(ctx->transmitId));
    return true;
}

// Has static lifetime, so its address stays valid however long the codec is bound to it.
const CtrlFrameChannel kCodecChannel = {GetSendContext, ProjectionClientCtrlWrite};

}  // namespace

// For code elsewhere that touches the channel's handles. Release it before calling
// ProjectionClientCtrlWrite or the close, as both take it themselves.
std::mutex &ProjectionClientCtrlChannelLock(void)
{
    return g_channelLock;
}

// Passes the addresses of the manager's live fields and not copies, so what the codec changes
// there is seen by the rest of the client at once.
CtrlFrameSessionFlags ProjectionClientCtrlSessionFlags(ProjectionClientTcpGlbMngr *m)
{
    return CtrlFrameSessionFlags{&m->shareDataSubmitted, &m->heartMissCount, &m->heartAcked};
}

void ProjectionClientCtrlBindCodec(bool bind)
{
    CtrlFrameBindChannel(bind ? &kCodecChannel : nullptr);
}

// The pin has to be in place before the channel is opened, since the handshake reads it. A null
// pointer or a wrong length clears it: mode 1 then relies on the chain and address checks, and the
// other modes refuse. Opening and closing leave it alone, so a reconnect is held to the same
// certificate.
void ProjectionClientSetExpectedCtrlCert(const uint8_t *sha256, uint32_t len)
{
    std::lock_guard<std::mutex> guard(g_pinLock);
    if (sha256 == nullptr || len != CTRL_CERT_SHA256_LEN) {
        g_pinSet = false;
        g_pin.fill(0);
        return;
    }
    std::memcpy(g_pin.data(), sha256, CTRL_CERT_SHA256_LEN);
    g_pinSet = true;
}

void ProjectionClientClearExpectedCtrlCert(void)
{
    ProjectionClientSetExpectedCtrlCert(nullptr, 0u);
}

// Connects, secures and announces the channel, then starts the reader; 0 means success. An earlier
// channel must be closed first, because its handles are overwritten here and not freed. If the
// connect message or the reader fails, the new handles stay in the manager until
// ProjectionClientCloseCtrlChannel releases them.
uint32_t ProjectionClientOpenCtrlChannel(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    if (m == nullptr || h == nullptr) {
        PC_LOGE("get param failed");
        return CTRL_OPEN_NO_SESSION;
    }
    ProjectionAddr addr;
    uint32_t port;
    {
        // Address and port are copied together, so they belong to the same session and the lock is
        // not held during the seconds a connect may take.
        std::lock_guard<std::mutex> guard(h->textLock);
        addr = h->connectAddr;
        port = h->ctrlPort;
    }
    const int family = addr.family == AF_INET6 ? AF_INET6 : AF_INET;
    int fd = KSOP_Socket(family, SOCK_STREAM, IPPROTO_TCP);
    if (fd >= 0) {
        fd = ProjectionClientFdAboveZero(fd);
    }
    if (fd < 0) {
        PC_LOGE("ctrl tcp socket create fail: 0x%x", static_cast<uint32_t>(errno));
        return CTRL_OPEN_NO_SESSION;
    }
    uint32_t on = 1u;
    int nonBlock = KSOP_IoctlSocket(fd, KSOP_FIONBIO, &on);
    // Kept now because setting the socket options may change errno before it is returned below.
    int nonBlockErr = errno;
    if (nonBlock != 0) {
        PC_LOGE("KSOP_IoctlSocket KSOP_FIONBIO failed, iRet:%d", nonBlock);
    }
    SetCtrlSocketOptions(fd, family);
    if (nonBlock != 0) {
        (void)KSOP_CloseSocket(fd);
        // Falls back to 1 when errno was 0, since a zero would tell the caller that the channel is
        // open.
        return static_cast<uint32_t>(nonBlockErr != 0 ? nonBlockErr : 1);
    }
    SslCtxPtr ctx;
    SslPtr ssl;
    // The handshake is tried only if the connect step returned 0.
    if (ConnectAndWait(m, fd, addr, port) != 0u || !TlsHandshake(fd, addr.addrText, &ctx, &ssl)) {
        PC_LOGE("ctrl Tls connect error, socketid:%d", fd);
        PC_LOGE("Failed to connnect the server");
        (void)KSOP_CloseSocket(fd);
        return 1u;
    }
    PC_LOGI("ssl connect ok");
    PC_LOGI("ctrl tls established, socketid:%d", fd);
    {
        // The handles are published together, and only after the certificate was accepted, so
        // other threads do not meet a half-built channel. Ownership passes to the manager's raw
        // pointers, which the close frees.
        std::lock_guard<std::mutex> guard(g_channelLock);
        m->ctrlSocket = fd;
        m->sslSession = ssl.release();
        m->sslCtx = ctx.release();
        // Drops a partial frame left by an earlier connection, whose bytes would otherwise be
        // joined to the first ones of this one.
        m->recv.fill = 0u;
    }
    // Must come before the connect message and the reader: ProjectionClientCtrlWrite silently
    // drops frames while this is 0, and ReaderMain would leave straight away.
    m->established.store(1u);
    (void)strcpy_s(m->lastAddress, sizeof(m->lastAddress), addr.addrText);
    m->reconnectByCode.store(h->terminalType.load() != 0u ? 1u : 0u);
    ProjectionClientStoreLocalAddress(fd);

    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    const char *name = cfg != nullptr ? cfg->acAirCltName : CFG_DEFAULT_CLIENT_NAME;
    // The length includes the terminator, so a name of 4 characters is sent as 5 bytes. Capping
    // the count at CFG_NAME_LEN - 1 keeps the total within CFG_NAME_LEN.
    uint32_t nameLen = static_cast<uint32_t>(strnlen(name, CFG_NAME_LEN - 1u)) + 1u;
    uint32_t ret = SendCtrlMessageToDev(PROJECTION_C_TCP_CLT_2_SRV_CONNECT, 0u, nameLen, name, 0u);
    if (ret != 0u) {
        PC_LOGE("SendCtrlMessageToDev[%u] send connect failed", static_cast<uint32_t>(PROJECTION_C_TCP_CLT_2_SRV_CONNECT));
        return 1u;
    }
    return StartReader(m);
}

uint32_t ProjectionClientCloseCtrlChannel(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("get tcp param failed");
        return 0u;
    }
    m->heartMissCount.store(0u);
    m->heartAcked.store(0u);
    // Cleared first: it ends the reader's loop and turns away new writes. A write already past
    // that test still finishes or gives up under the channel lock before the teardown below can
    // start.
    m->established.store(0u);
    {
        // The join comes before the channel lock is taken. The reader needs that lock to finish
        // its round, so joining while holding it would deadlock.
        std::lock_guard<std::mutex> guard(g_readerLock);
        JoinReaderLocked(m);
    }
    std::lock_guard<std::mutex> guard(g_channelLock);
    // A repeated close finds -1 here and has nothing to do.
    if (m->ctrlSocket >= 0) {
        auto *ssl = static_cast<SSL *>(m->sslSession);
        // The shutdown sends the closing notice and does not wait for the device's answer. It
        // needs the open socket, so the descriptor is closed last; SSL_free does not close it.
        if (ssl != nullptr) {
            (void)SSL_shutdown(ssl);
            SSL_free(ssl);
            ERR_clear_error();
        }
        SSL_CTX_free(static_cast<SSL_CTX *>(m->sslCtx));
        m->sslSession = nullptr;
        m->sslCtx = nullptr;
        if (KSOP_CloseSocket(m->ctrlSocket) != 0) {
            PC_LOGE("CloseSocket ctrl socket 0x%x fail: 0x%x", static_cast<uint32_t>(m->ctrlSocket),
                    static_cast<uint32_t>(errno));
        }
        m->ctrlSocket = -1;
        PC_LOGI("close tcp channel success");
    }
    return 0u;
}

// Sends one frame whole while holding the channel lock, so frames of different threads cannot mix.
// There is no result: without a session the frame is dropped, and a failure or an overrun of the
// budget shows as a reconnect request.
void ProjectionClientCtrlWrite(const uint8_t *frame, uint32_t length)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr || m->established.load() == 0u) {
        return;
    }
    std::unique_lock<std::mutex> lock(g_channelLock);
    auto *ssl = static_cast<SSL *>(m->sslSession);
    const int fd = m->ctrlSocket;
    if (ssl == nullptr || fd < 0) {
        return;
    }
    // One deadline for the whole frame; progress does not extend it.
    const uint64_t deadline = NowMs() + g_writeBudgetMs.load();
    uint32_t off = 0u;
    while (off < length) {
        errno = 0;
        // After a want-read or want-write result OpenSSL expects the same data again. The offset
        // moves only on success and the lock keeps other writes out, so the repeated call matches.
        int n = SSL_write(ssl, frame + off, static_cast<int>(length - off));
        if (n > 0) {
            off += static_cast<uint32_t>(n);
            continue;
        }
        int sockErr = errno;
        int err = SSL_get_error(ssl, n);
        ERR_clear_error();
        // The deadline is tested before each wait of up to 100 ms, so the budget can be overrun by
        // about that much: at 2950 ms of 3000 it still waits, tries once more near 3050 and then
        // gives up.
        if ((err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) && NowMs() < deadline) {
            /* Wait for the socket instead of spinning under the lock; the frame goes whole
             * or the channel is given up. */
            (void)WaitFd(fd, err == SSL_ERROR_WANT_WRITE, kWritePollMs);
            continue;
        }
        // The device closed the session. The writer only leaves; the reconnect is asked for by
        // RecvRound when its own read reports the close.
        if (err == SSL_ERROR_ZERO_RETURN) {
            PC_LOGE("SSL zero return, SSL_write failed SslErr = %d ", err);
            return;
        }
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
            // Reached only with the deadline passed, so the log shows a time-out and not the
            // socket's last would-block error.
            sockErr = ETIMEDOUT;
        }
        // Released before the request, so that work it sets off can take the channel lock.
        lock.unlock();
        PC_LOGE("Reconnection SSL_write failed SslErr=%d SockErr=%d ", err, sockErr);
        ProjectionClientRequestReconnect(CTRL_RECONNECT_LIMIT_LOSS);
        return;
    }
}

// Zero restores the default of 3000 ms.
void ProjectionClientCtrlSeamSetWriteBudget(uint32_t ms)
{
    g_writeBudgetMs.store(ms != 0u ? ms : kWriteBudgetMs);
}
