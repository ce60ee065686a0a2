// Socket calls of the TCP thread: plain sockets pass to the socket wrappers; sockets registered
// in the TLS socket table run OpenSSL underneath, and select advances their handshakes.
#include "https_tls_internal.h"

#include "vyra_common.h"
#include "vyra_os_thread.h"

#include <arpa/inet.h>
#include <openssl/err.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// Gives callers a plain socket API with TLS hidden beneath: connect hangs an OpenSSL object on a
// registered socket, select drives its handshake and then corrects the ready sets, and read, write
// and close use that object. The table g_pstSockInfoList, guarded by g_stSockInfoMutex, joins
// these steps through its flag bits. A socket must be registered before connect and flagged as
// TCP-up before select starts its handshake. Reads and writes leave flags behind on which the next
// select acts.
constexpr const char *kHttpsLogModule = "https_socket";

// Belongs together with the tries per second: 20 tries of 50 ms make one second. Change both, or
// the handshake timeout no longer counts in seconds.
constexpr uint32_t kHandshakeRetryMs = 50;
constexpr uint32_t kHandshakeTriesPerSecond = 20;
constexpr uint32_t kIdleRoundMs = 10;
constexpr int kPeekSize = 1024;

void RealSleep(uint32_t ms)
{
    OsSleepMs(ms);
}

// Atomic because HttpsSetSleepSeam may swap the function while another thread is about to sleep.
// It is never null, so Sleep calls it unchecked.
std::atomic<HttpsSleepFn> g_sleep{RealSleep};

void Sleep(uint32_t ms)
{
    g_sleep.load()(ms);
}

// True while the tunnel bit stands without the tunnel-TLS bit. Setting the second bit therefore
// ends the phase; the first need not be cleared.
bool InTunnelPhase(uint16_t flags)
{
    return (flags & (HTTPS_SOCK_TUNNEL | HTTPS_SOCK_TUNNEL_TLS)) == HTTPS_SOCK_TUNNEL;
}

// A registered socket on which TLS runs now (not before TCP is up, not while its bytes still
// go to a proxy in clear).
bool TlsRuns(const HttpsSockInfo &e)
{
    return (e.flags & HTTPS_SOCK_IN_USE) != 0 && e.ssl != nullptr && !InTunnelPhase(e.flags);
}

// The set that governs a socket: its own, else the one bound to its host, else the default.
HttpsCtlPara *SetOfSocket(HttpsCtlPara *own, const char *host)
{
    // Connect calls this with the table's mutex held, the handshake round without it. Null is an
    // expected result: connect then refuses, and JudgePeer fails the socket.
    if (own != nullptr) {
        return own;
    }
    HttpsCtlPara *set = nullptr;
    return HttpsFindSetByHost(host, &set) == HTTPS_OK ? set : nullptr;
}

// Holds the peer against the host the URL names, for verify mode 1.
void ExpectPeer(SSL *ssl, const char *host)
{
    // Only room for the parse, 16 bytes being an IPv6 address; the text itself is handed on. An
    // address is matched against the certificate's IP entries and a name against its DNS entries,
    // hence two calls.
    unsigned char address[16];
    if (inet_pton(AF_INET, host, address) == 1 || inet_pton(AF_INET6, host, address) == 1) {
        (void)X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host);
    } else {
        (void)SSL_set1_host(ssl, host);
    }
}

// What the end of one socket's handshake decides: accepted or refused.
uint16_t JudgePeer(SSL *ssl, const HttpsCtlPara *set, uintptr_t userData)
{
    if (set == nullptr) {
        return HTTPS_SOCK_FAILED;
    }
    // The application check counts only under verify mode 1. With mode 0, or with no check
    // registered, a finished handshake is accepted as it is.
    if (set->appCheck == nullptr || set->verifyMode != 1) {
        return HTTPS_SOCK_HANDSHAKE_DONE;
    }
    // This call takes a reference, which X509_free gives back right after the check, so a check
    // that wants to keep the certificate needs a reference of its own.
    X509 *peer = SSL_get1_peer_certificate(ssl);
    if (peer == nullptr) {
        HTTPS_LOG(1, "HTTPS_Select:no peer certificate!");
        return HTTPS_SOCK_FAILED;
    }
    uint32_t verdict = set->appCheck(peer, userData);
    X509_free(peer);
    if (verdict != 0) {
        HTTPS_LOG(1, "HTTPS_Select:application check refused the peer!ret=%u", verdict);
        return HTTPS_SOCK_FAILED;
    }
    return HTTPS_SOCK_HANDSHAKE_DONE;
}

// kAgain means OpenSSL waits for the socket to become readable or writable, so the same step can
// be repeated; kFailed ends the tries.
enum class Step { kDone, kAgain, kFailed };

// One handshake step of the socket at index i, under the table's mutex; failed as well when
// the entry no longer holds that socket and TLS object (closed meanwhile).
Step HandshakeStep(uint32_t i, int s, SSL *ssl)
{
    HttpsTableLock lock(&g_stSockInfoMutex);
    if (g_pstSockInfoList == nullptr || g_pstSockInfoList[i].socket != s || g_pstSockInfoList[i].ssl != ssl) {
        return Step::kFailed;
    }
    // SSL_get_error also looks at this thread's error queue, so an entry left by earlier work
    // could turn a plain want-read into a failure. The main read and write calls and select's peek
    // are preceded by the same clearing.
    ERR_clear_error();
    int r = SSL_do_handshake(ssl);
    if (r == 1) {
        return Step::kDone;
    }
    int err = SSL_get_error(ssl, r);
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
        return Step::kAgain;
    }
    HTTPS_LOG(1, "HTTPS_Select:SSL_do_handshake failed!err=%d, ssl error=0x%lx, verify=%ld", err, ERR_peek_error(),
              SSL_get_verify_result(ssl));
    ERR_clear_error();
    return Step::kFailed;
}

// Compares socket and TLS object again, since the mutex was free after the snapshot and the entry
// may have been closed or reused; the flag is then dropped. Bits are only added, so those set
// meanwhile survive.
void MarkSocket(uint32_t i, int s, SSL *ssl, uint16_t flag)
{
    HttpsTableLock lock(&g_stSockInfoMutex);
    if (g_pstSockInfoList != nullptr && g_pstSockInfoList[i].socket == s && g_pstSockInfoList[i].ssl == ssl) {
        g_pstSockInfoList[i].flags = static_cast<uint16_t>(g_pstSockInfoList[i].flags | flag);
    }
}

// Copy of one table entry, so that the pauses and the application check run without the table's
// mutex. The host is copied as text and cut at 255 characters; ssl and handle stay pointers to the
// objects the table refers to.
struct Snapshot {
    int socket;
    SSL *ssl;
    uint16_t flags;
    uintptr_t userData;
    HttpsCtlPara *handle;
    char host[256];
    uint16_t port;
};

// False means there is no table at all, which ends the whole round. An unused entry still gives
// true and is sorted out by its flags.
bool TakeSnapshot(uint32_t i, Snapshot &out)
{
    HttpsTableLock lock(&g_stSockInfoMutex);
    if (g_pstSockInfoList == nullptr) {
        return false;
    }
    const HttpsSockInfo &e = g_pstSockInfoList[i];
    out.socket = e.socket;
    out.ssl = e.ssl;
    out.flags = e.flags;
    out.userData = e.userData;
    out.handle = e.handle;
    out.port = e.port;
    out.host[0] = '\0';
    if (e.host != nullptr) {
        (void)std::snprintf(out.host, sizeof(out.host), "%s", e.host);
    }
    return true;
}

// Advances the handshakes of connected TLS sockets, sharing one budget of tries among them.
// False when a handshake finished this round: the caller then reports nothing ready, so that
// the TCP thread looks at the handshake's result first.
bool AdvanceHandshakes()
{
    uint32_t tries = 0;
    // With 3 seconds this gives 20 * 3 = 60 tries, each after a 50 ms pause: about 3 seconds of
    // waiting for the whole call, not for each socket.
    const uint32_t maxTries = kHandshakeTriesPerSecond * __atomic_load_n(&g_ulSSL_ShakeHand_Timeout, __ATOMIC_RELAXED);
    for (uint32_t i = 0; i < HTTPS_TABLE_SIZE; ++i) {
        Snapshot e{};
        if (!TakeSnapshot(i, e)) {
            return true;
        }
        if ((e.flags & HTTPS_SOCK_IN_USE) == 0 || (e.flags & HTTPS_SOCK_TCP_UP) == 0 || InTunnelPhase(e.flags) ||
            (e.flags & HTTPS_SOCK_FAILED) != 0) {
            continue;
        }
        if ((e.flags & HTTPS_SOCK_HANDSHAKE_DONE) != 0) {
            continue;
        }
        // TCP is up but no TLS object exists, so no handshake can run. The failed flag lets the
        // caller learn this through HTTPS_GetSockOpt.
        if (e.ssl == nullptr) {
            MarkSocket(i, e.socket, e.ssl, HTTPS_SOCK_FAILED);
            continue;
        }
        // The first step costs no try, so a socket gets one step even when earlier sockets have
        // used up the budget.
        Step step = HandshakeStep(i, e.socket, e.ssl);
        while (step == Step::kAgain && tries < maxTries) {
            // The table's mutex is free during the pause, so another thread may close the socket;
            // the next step then sees a changed entry and gives kFailed.
            Sleep(kHandshakeRetryMs);
            ++tries;
            step = HandshakeStep(i, e.socket, e.ssl);
        }
        if (step != Step::kDone) {
            if (step == Step::kAgain) {
                HTTPS_LOG(1, "HTTPS_Select:handshake timed out!socket=%d", e.socket);
            }
            MarkSocket(i, e.socket, e.ssl, HTTPS_SOCK_FAILED);
            continue;
        }
        MarkSocket(i, e.socket, e.ssl, JudgePeer(e.ssl, SetOfSocket(e.handle, e.host), e.userData));
        // Takes a reference for the session store, which keys it by host and port; it is released
        // here whatever HttpsStoreSession answers.
        SSL_SESSION *session = SSL_get1_session(e.ssl);
        if (session != nullptr) {
            (void)HttpsStoreSession(e.host, e.port, session);
            SSL_SESSION_free(session);
            return false;
        }
    }
    return true;
}

// Moves sockets between the caller's sets after the plain select, by what their TLS objects
// last asked for; returns the ready count corrected. A socket holding decrypted bytes is
// readable whatever its socket says.
int AdjustSets(KsopFdSet *readSet, KsopFdSet *writeSet, KsopFdSet *exceptSet, int ready, bool *idle)
{
    // Held for the whole pass, because the flags are read and changed entry by entry and SSL_peek
    // works on the TLS objects themselves.
    HttpsTableLock lock(&g_stSockInfoMutex);
    if (g_pstSockInfoList == nullptr) {
        return ready;
    }
    for (uint32_t i = 0; i < HTTPS_TABLE_SIZE; ++i) {
        HttpsSockInfo &e = g_pstSockInfoList[i];
        if (e.flags == 0 || !TlsRuns(e) || (e.flags & HTTPS_SOCK_HANDSHAKE_DONE) == 0) {
            continue;
        }
        const int s = e.socket;
        // Bytes already decrypted leave no trace at the descriptor, so plain select may miss them;
        // HTTPS_Read left this flag for them. The bit is added only when missing, or the socket
        // would count twice.
        if ((e.flags & HTTPS_SOCK_PENDING) != 0 && readSet != nullptr && KSOP_FD_ISSET(s, readSet) == 0) {
            (void)KSOP_FD_SET(s, readSet);
            ++ready;
        }
        if (writeSet != nullptr && KSOP_FD_ISSET(s, writeSet) != 0) {
            // Each want flag is cleared as it acts, so it holds for one round. A write that
            // stopped for want of incoming bytes gains nothing from writability: the bit goes, and
            // a ready count of 2 becomes 1.
            if ((e.flags & HTTPS_SOCK_WRITE_WANT_READ) != 0) {
                (void)KSOP_FD_CLR(s, writeSet);
                e.flags = static_cast<uint16_t>(e.flags & ~HTTPS_SOCK_WRITE_WANT_READ);
                --ready;
            } else if ((e.flags & HTTPS_SOCK_PEEK_WANT_READ) != 0) {
                (void)KSOP_FD_CLR(s, writeSet);
                e.flags = static_cast<uint16_t>(e.flags & ~HTTPS_SOCK_PEEK_WANT_READ);
                --ready;
            } else if ((e.flags & HTTPS_SOCK_PEEK_WANT_WRITE) != 0) {
                (void)KSOP_FD_CLR(s, writeSet);
                if (readSet != nullptr) {
                    (void)KSOP_FD_SET(s, readSet);
                }
                // Cleared before the read checks below, which would otherwise take out the read
                // bit just set because of this same flag instead of going on to the peek.
                e.flags = static_cast<uint16_t>(e.flags & ~HTTPS_SOCK_PEEK_WANT_WRITE);
            }
        }
        if (readSet == nullptr || KSOP_FD_ISSET(s, readSet) == 0) {
            continue;
        }
        // Here a peek or, in the next branch, a write waits for room to send, so readability is
        // withheld from the caller for this round.
        if ((e.flags & HTTPS_SOCK_PEEK_WANT_WRITE) != 0) {
            (void)KSOP_FD_CLR(s, readSet);
            e.flags = static_cast<uint16_t>(e.flags & ~HTTPS_SOCK_PEEK_WANT_WRITE);
            --ready;
        } else if ((e.flags & HTTPS_SOCK_WRITE_WANT_WRITE) != 0) {
            (void)KSOP_FD_CLR(s, readSet);
            e.flags = static_cast<uint16_t>(e.flags & ~HTTPS_SOCK_WRITE_WANT_WRITE);
            --ready;
        } else if ((e.flags & HTTPS_SOCK_WRITE_WANT_READ) != 0) {
            (void)KSOP_FD_CLR(s, readSet);
            if (writeSet != nullptr) {
                (void)KSOP_FD_SET(s, writeSet);
            }
            // Incoming bytes are what the stopped write waited for, so readability is passed on as
            // writability and the caller repeats its write. With a write set given, one bit goes
            // and one comes, so ready stays the same.
            e.flags = static_cast<uint16_t>(e.flags & ~HTTPS_SOCK_WRITE_WANT_READ);
        } else {
            // Readable at the socket is not yet readable for the caller: a partial record
            // gives no byte.
            char peek[kPeekSize];
            ERR_clear_error();
            // Peeking makes OpenSSL process the waiting record but consumes no plain text, so
            // HTTPS_Read still gets the bytes seen here.
            int r = SSL_peek(e.ssl, peek, kPeekSize);
            if (r > 0) {
                continue;
            }
            int err = SSL_get_error(e.ssl, r);
            ERR_clear_error();
            // An orderly end of the TLS connection stays readable, so that the caller reads and
            // gets the 0 that tells of it.
            if (err == SSL_ERROR_ZERO_RETURN) {
                continue;
            }
            if (err == SSL_ERROR_WANT_READ) {
                (void)KSOP_FD_CLR(s, readSet);
                e.flags = static_cast<uint16_t>(e.flags | HTTPS_SOCK_PEEK_WANT_READ);
                // A later entry may raise the count again, which is why HTTPS_Select tests both
                // idle and ready before it pauses.
                if (--ready == 0) {
                    *idle = true;
                }
            } else if (err == SSL_ERROR_WANT_WRITE) {
                (void)KSOP_FD_CLR(s, readSet);
                e.flags = static_cast<uint16_t>(e.flags | HTTPS_SOCK_PEEK_WANT_WRITE);
                --ready;
            } else if (exceptSet != nullptr && KSOP_FD_ISSET(s, exceptSet) == 0) {
                (void)KSOP_FD_SET(s, exceptSet);
                ++ready;
            }
        }
    }
    return ready;
}

// The TLS object of a socket whose TLS runs, or null for plain reads and writes. The caller
// holds the table's mutex.
SSL *TlsOf(int s, HttpsSockInfo **entry)
{
    if (g_pstSockInfoList == nullptr) {
        return nullptr;
    }
    HttpsSockInfo *e = HttpsFindSocketLocked(s);
    if (e == nullptr || !TlsRuns(*e)) {
        return nullptr;
    }
    *entry = e;
    // The entry is handed out only together with a TLS object; on the null returns above it stays
    // as the caller had it.
    return e->ssl;
}

int32_t ReadInt(const void *value, socklen_t length)
{
    // Starts from zero so that a value shorter than four bytes leaves no stray bytes: on a
    // little-endian machine a 2-byte 1 reads as 1. Copying also spares the caller any alignment,
    // and bytes past the fourth are ignored.
    int32_t v = 0;
    std::memcpy(&v, value, length < sizeof(v) ? length : sizeof(v));
    return v;
}

// Zero stands for options without a flag, such as the URL and the user data, which the two option
// calls handle before they come here.
uint16_t FlagOfOption(uint32_t option)
{
    switch (option) {
    case HTTPS_SO_TCP_UP:
        return HTTPS_SOCK_TCP_UP;
    case HTTPS_SO_TUNNEL:
        return HTTPS_SOCK_TUNNEL;
    case HTTPS_SO_TUNNEL_TLS:
        return HTTPS_SOCK_TUNNEL_TLS;
    case HTTPS_SO_HANDSHAKE_DONE:
        return HTTPS_SOCK_HANDSHAKE_DONE;
    case HTTPS_SO_HANDSHAKE_FAILED:
        return HTTPS_SOCK_FAILED;
    default:
        return 0;
    }
}

bool IsPseudoOption(int level, uint32_t option)
{
    // Relies on the pseudo options being numbered in one range; one added outside it would go to
    // the plain socket call.
    return level == HTTPS_SOL_TLS && option >= HTTPS_SO_URL && option <= HTTPS_SO_HANDSHAKE_FAILED;
}

bool ValueLengthOk(socklen_t length)
{
    // The upper bound matches the 1024-byte buffer in HTTPS_SetSockOpt, and the lower one leaves
    // room for a character before the terminator.
    return length >= 2 && length <= 1024;
}

} // namespace

void HttpsSetSleepSeam(HttpsSleepFn fn)
{
    // Null brings the real sleep back, which keeps g_sleep callable at any time.
    g_sleep.store(fn != nullptr ? fn : RealSleep);
}

extern "C" {

VYRA_HTTPS_CLT_API int HTTPS_Socket(int family, int type, int protocol)
{
    return KSOP_Socket(family, type, protocol);
}

VYRA_HTTPS_CLT_API int HTTPS_Connect(int s, const struct sockaddr *address, socklen_t length)
{
    return HTTPS_ConnectWithErr(s, address, length, nullptr, nullptr);
}

VYRA_HTTPS_CLT_API int HTTPS_ConnectWithErr(int s, const struct sockaddr *address, socklen_t length, int *error,
                                            const char *serverName)
{
    // A non-zero result does not end the call: a non-blocking connect may report in this way that
    // it is still in progress. The TLS object is prepared all the same, and ret is handed back at
    // the end.
    int ret = KSOP_Connect(s, address, length);
    if (ret != 0 && error != nullptr) {
        *error = KSOP_GetLastSocketErr();
        char text[128] = {0};
        (void)KSOP_StrError_S(text, sizeof(text), *error);
        HTTPS_LOG(1, "HTTPS_ConnectWithErr: KSOP_Connect failed!errno=%d-%s, plErrno=%d", *error, text, *error);
    }
    if (SSLSOC_IsSslSocket(s) == 0) {
        HTTPS_LOG(3, "HTTPS_ConnectWithErr:SSLSOC_IsSslSocket return!");
        return ret;
    }
    HttpsTableLock lock(&g_stSockInfoMutex);
    // Looked up under the mutex because the socket may have been removed since the check above.
    HttpsSockInfo *e = g_pstSockInfoList != nullptr ? HttpsFindSocketLocked(s) : nullptr;
    if (e == nullptr) {
        return static_cast<int>(HTTPS_E_NOT_FINALISED);
    }
    HttpsCtlPara *set = SetOfSocket(e->handle, e->host);
    if (set == nullptr || set->context == nullptr) {
        HTTPS_LOG(1, "HTTPS_ConnectWithErr:no TLS context for the socket!");
        return static_cast<int>(HTTPS_E_NOT_FINALISED);
    }
    SSL *ssl = SSL_new(set->context);
    if (ssl == nullptr || !HttpsAttachSocket(ssl, s) ||
        (serverName != nullptr && SSL_set_tlsext_host_name(ssl, serverName) != 1)) {
        // The entry is still unchanged here, so an earlier TLS object stays in place. SSL_free
        // accepts null, so one exit serves every failure in the condition.
        SSL_free(ssl);
        return static_cast<int>(HTTPS_E_NOT_FINALISED);
    }
    // Only fixes the client role; the handshake itself starts in HTTPS_Select once the TCP-up flag
    // is set.
    SSL_set_connect_state(ssl);
    // The entry's host goes before the server name, so the certificate is held against the URL's
    // host even when another name is sent to the server.
    const char *peer = e->host != nullptr ? e->host : serverName;
    if (set->verifyMode == 1 && peer != nullptr) {
        ExpectPeer(ssl, peer);
    }
    if (e->ssl != nullptr) {
        SSL_free(e->ssl);
    }
    e->ssl = ssl;
    return ret;
}

VYRA_HTTPS_CLT_API int HTTPS_Select(int n, KsopFdSet *readSet, KsopFdSet *writeSet, KsopFdSet *exceptSet,
                                    const struct timeval *timeout)
{
    // The sets are left as the caller filled them, so on this return only the 0 counts and their
    // bits say nothing about readiness.
    if (!AdvanceHandshakes()) {
        return 0;
    }
    int ready = KSOP_Select(n, readSet, writeSet, exceptSet, timeout);
    if (ready < 0) {
        return ready;
    }
    bool idle = false;
    ready = AdjustSets(readSet, writeSet, exceptSet, ready, &idle);
    if (idle && ready == 0) {
        // Only a partial record arrived: a short pause keeps the caller's loop from spinning.
        Sleep(kIdleRoundMs);
    }
    return ready;
}

VYRA_HTTPS_CLT_API ssize_t HTTPS_Read(int s, void *buffer, size_t length, int flags, int *tlsError)
{
    if (tlsError != nullptr) {
        *tlsError = 0;
    }
    HttpsTableLock lock(&g_stSockInfoMutex);
    HttpsSockInfo *e = nullptr;
    SSL *ssl = TlsOf(s, &e);
    if (ssl == nullptr) {
        return KSOP_Recv(s, buffer, length, flags);
    }
    if (buffer == nullptr) {
        return -1;
    }
    ERR_clear_error();
    // SSL_read takes an int, so a larger request is cut and the caller sees a short count, as from
    // any socket read.
    int want = length > INT32_MAX ? INT32_MAX : static_cast<int>(length);
    int r = SSL_read(ssl, buffer, want);
    if (r <= 0) {
        int err = SSL_get_error(ssl, r);
        if (tlsError != nullptr) {
            *tlsError = err;
        }
        if (err == SSL_ERROR_ZERO_RETURN) {
            return 0;
        }
        // Looked at before the queue is cleared. Only a failure that left an entry there gives -1;
        // a want-read or a bare loss of the connection gives 0, and tlsError alone tells these
        // apart.
        bool queued = ERR_peek_error() != 0;
        ERR_clear_error();
        return queued ? -1 : 0;
    }
    // Decrypted bytes left in the TLS object make the socket readable for select; without
    // them, the next record is taken in now if it is there (a part of one is held back from
    // the socket, so select does not report it before the rest arrives).
    bool more = SSL_pending(ssl) > 0;
    if (!more) {
        char peek[kPeekSize];
        more = SSL_peek(ssl, peek, kPeekSize) > 0;
        ERR_clear_error();
    }
    if (more) {
        e->flags = static_cast<uint16_t>(e->flags | HTTPS_SOCK_PENDING);
    } else {
        e->flags = static_cast<uint16_t>(e->flags & ~HTTPS_SOCK_PENDING);
    }
    return r;
}

VYRA_HTTPS_CLT_API ssize_t HTTPS_Write(int s, const void *data, size_t length, int flags)
{
    HttpsTableLock lock(&g_stSockInfoMutex);
    HttpsSockInfo *e = nullptr;
    SSL *ssl = TlsOf(s, &e);
    if (ssl == nullptr) {
        return KSOP_Send(s, data, length, flags);
    }
    if (data == nullptr) {
        return -1;
    }
    ERR_clear_error();
    int want = length > INT32_MAX ? INT32_MAX : static_cast<int>(length);
    // Partial writes are enabled in the context, so of 40000 bytes perhaps only the first
    // 16384-byte record is taken; the caller sends the rest.
    int r = SSL_write(ssl, data, want);
    if (r > 0) {
        return r;
    }
    int err = SSL_get_error(ssl, r);
    ERR_clear_error();
    if (err == SSL_ERROR_WANT_READ) {
        // Zero tells the caller to repeat the write with the same data, and the flag tells the
        // next select which readiness to pass on.
        e->flags = static_cast<uint16_t>(e->flags | HTTPS_SOCK_WRITE_WANT_READ);
        return 0;
    }
    if (err == SSL_ERROR_WANT_WRITE) {
        e->flags = static_cast<uint16_t>(e->flags | HTTPS_SOCK_WRITE_WANT_WRITE);
        return 0;
    }
    return -1;
}

VYRA_HTTPS_CLT_API int HTTPS_Close(int s)
{
    {
        HttpsTableLock lock(&g_stSockInfoMutex);
        HttpsSockInfo *e = g_pstSockInfoList != nullptr ? HttpsFindSocketLocked(s) : nullptr;
        if (e != nullptr) {
            // OpenSSL treats a shutdown during the handshake as an error, so it waits for the done
            // flag. One call sends the close notice without waiting for the peer's.
            if (e->ssl != nullptr && (e->flags & HTTPS_SOCK_HANDSHAKE_DONE) != 0) {
                            (void)SSL_shutdown(e->ssl);
                ERR_clear_error();
            }
            // The entry goes before the descriptor is closed: the system may give the number to a
            // new socket at once, which would then be found under this old entry.
            HttpsClearSocketEntry(*e);
        }
    }
    return KSOP_CloseSocket(s);
}

VYRA_HTTPS_CLT_API int HTTPS_SetSockOpt(int s, int level, uint32_t option, const void *value, socklen_t length)
{
    if (!IsPseudoOption(level, option)) {
        return KSOP_SetSockOpt(s, level, static_cast<int>(option), value, length);
    }
    if (value == nullptr || !ValueLengthOk(length)) {
        return static_cast<int>(HTTPS_E_PARAM);
    }
    if (option == HTTPS_SO_URL) {
        char url[1024];
        // The last byte counts as the terminator and is replaced by one, so the length must
        // include it: "abc" is passed with length 4. The length check above keeps both writes
        // inside url.
        std::memcpy(url, value, length - 1);
        url[length - 1] = '\0';
        return static_cast<int>(SSLSOC_SetUrl(s, url));
    }
    if (option == HTTPS_SO_USERDATA) {
        // The session's user data is pointer-wide; a 4-byte value is taken as it is.
        uintptr_t data = 0;
        std::memcpy(&data, value, length < sizeof(data) ? length : sizeof(data));
        return static_cast<int>(SSLSOC_SetUserData(s, data));
    }
    // These options can only be switched on here. Another value changes no flag and merely answers
    // whether the socket is registered.
    if (ReadInt(value, length) != 1) {
        return static_cast<int>(SSLSOC_IsSslSocket(s) != 0 ? HTTPS_OK : HTTPS_E_PARAM);
    }
    return static_cast<int>(SSLSOC_SetFlag(s, FlagOfOption(option)));
}

VYRA_HTTPS_CLT_API int HTTPS_GetSockOpt(int s, int level, uint32_t option, void *value, socklen_t *length)
{
    if (!IsPseudoOption(level, option) || option == HTTPS_SO_TCP_UP) {
        return KSOP_GetSockOpt(s, level, static_cast<int>(option), value, length);
    }
    if (value == nullptr || length == nullptr || !ValueLengthOk(*length)) {
        return static_cast<int>(HTTPS_E_PARAM);
    }
    if (option == HTTPS_SO_URL) {
        // The length comes in as the buffer's size and goes out as the text's length with its
        // terminator, so "abc" gives 4.
        uint32_t ret = SSLSOC_GetUrl(s, static_cast<char *>(value), *length);
        if (ret == HTTPS_OK) {
            *length = static_cast<socklen_t>(std::strlen(static_cast<char *>(value)) + 1);
        }
        return static_cast<int>(ret);
    }
    if (option == HTTPS_SO_USERDATA) {
        // Reading needs room for the full pointer width, 8 bytes on a 64-bit machine, although
        // setting takes fewer; a cut value would be a broken pointer.
        if (*length < sizeof(uintptr_t)) {
            return static_cast<int>(HTTPS_E_PARAM);
        }
        uintptr_t data = 0;
        uint32_t ret = SSLSOC_GetUserData(s, &data);
        if (ret == HTTPS_OK) {
            std::memcpy(value, &data, sizeof(data));
            *length = sizeof(data);
        }
        return static_cast<int>(ret);
    }
    if (*length < sizeof(int32_t)) {
        return static_cast<int>(HTTPS_E_PARAM);
    }
    uint16_t flags = 0;
    uint32_t ret = SSLSOC_GetFlag(s, &flags);
    if (ret == HTTPS_OK) {
        // Reduced to 0 or 1, because the bare flag bit could be another number than the 1 that
        // HTTPS_SetSockOpt looks for.
        int32_t on = (flags & FlagOfOption(option)) != 0 ? 1 : 0;
        std::memcpy(value, &on, sizeof(on));
        *length = sizeof(on);
    }
    return static_cast<int>(ret);
}

} // extern "C"
