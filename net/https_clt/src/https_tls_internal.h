// Internals of the HTTP client's TLS layer, shared by its sources and the rest of the library,
// and reached by its tests (not exported).
#ifndef VYRA_HTTPS_TLS_INTERNAL_H
#define VYRA_HTTPS_TLS_INTERNAL_H

#include "vyra_https_tls.h"

#include <cstddef>
#include <cstdint>

// A control-parameter set. Texts are the set's own copies (freed, and the password wiped,
// when replaced or destroyed).
struct HttpsCtlPara {
    uint32_t finalised;
    uint16_t version;
    char *certFile;
    uint32_t certFileType;
    char *keyFile;
    uint32_t keyFileType;
    char *keyPassword;
    char *trustCaFile;
    uint32_t trustCaFileType;
    uint32_t verifyMode;
    HttpsAppCheckFunc appCheck;
    uint32_t *cipherIds;
    uint32_t cipherCount;
    SSL_CTX *context;
    char *url;
    HttpsTrustCa *trustCaList;
    uint32_t trustCaCount;
    HttpsVerifyCallback verifyCallback;
    char *dhFile;
};

// Host and port of a URL as the tables key them: "https://" (any case) defaults to 443,
// "http://" or no scheme to 80, another scheme is refused; an IPv6 host in brackets is
// returned without them; the port is searched only in the authority (before the path).
// False for a null or unparsable URL or a host that does not fit hostSize.
bool HttpsSplitUrl(const char *url, char *host, size_t hostSize, uint16_t *port);

// The layer's log lines (level 1 error, 3 info) go to the library's module log under the
// source module's name (kHttpsLogModule of each source: "https_ssl", "https_socket",
// "https_common", "https_x509").
void HttpsLog(uint32_t level, const char *module, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
#define HTTPS_LOG(level, ...) HttpsLog((level), kHttpsLogModule, __LINE__, __VA_ARGS__)

// Seams of the handshake loop: the pause between two handshake steps (50 ms) and the pause
// when a select round finds nothing ready (10 ms). Null restores the real sleep.
using HttpsSleepFn = void (*)(uint32_t ms);
void HttpsSetSleepSeam(HttpsSleepFn fn);

// Sees every line the layer logs (level and finished text); null removes it.
using HttpsLogTapFn = void (*)(uint32_t level, const char *text);
void HttpsSetLogTapForTest(HttpsLogTapFn fn);

// Puts the socket under the TLS object through a BIO that never raises SIGPIPE (a closed
// peer is a failed call); the descriptor stays the caller's. False when it could not be made.
bool HttpsAttachSocket(SSL *ssl, int s);

// Holds one of the tables' mutexes for a scope.
class HttpsTableLock {
public:
    explicit HttpsTableLock(OsMutex *m) : m_(m) { (void)OsMutexLock(m_); }
    ~HttpsTableLock() { (void)OsMutexUnLock(m_); }
    HttpsTableLock(const HttpsTableLock &) = delete;
    HttpsTableLock &operator=(const HttpsTableLock &) = delete;

private:
    OsMutex *m_;
};

// The entry of a registered socket, or null; the caller holds g_stSockInfoMutex and has seen
// that the table exists.
HttpsSockInfo *HttpsFindSocketLocked(int s);
// Frees the entry's TLS object and host text and marks it unused (caller holds the mutex).
void HttpsClearSocketEntry(HttpsSockInfo &e);

// The set bound to the host (entries 1..31), else the default set, else HTTPS_E_NOT_FOUND.
uint32_t HttpsFindSetByHost(const char *host, HttpsCtlPara **set);

// Stores a finished handshake's session under the socket's host (the table takes its own
// reference; when every entry is in use the first is reused). Kept, never resumed.
uint32_t HttpsStoreSession(const char *host, uint16_t port, SSL_SESSION *session);

// Texts of the TLS layer's tables and sets (the OS memory allocator's): a copy of length bytes
// with a terminator or null; freeing (after wiping, for secrets) nulls the pointer.
char *HttpsCopyText(const char *text, size_t length);
void HttpsFreeText(char *&text);
void HttpsWipeAndFreeText(char *&text);

// The verification callback of verify mode 1 (a host or address mismatch is forgiven to a
// certificate without alternative names; the set's own callback has the last word).
int HttpsVerifyPeer(int preverify, X509_STORE_CTX *store);

#endif
