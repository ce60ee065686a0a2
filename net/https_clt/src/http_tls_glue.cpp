// The TLS layer's socket calls as the client's TCP thread and sessions use them.
#include <cerrno>

#include <openssl/ssl.h>

#include "http_internal.h"
#include "vyra_https_tls.h"

namespace {

// Passes the client's socket calls to the TLS layer and turns its answers into plain values: a
// bool, a byte count or one VQSP_E_ERR_HTTP_TLS code. HttpTlsRegister puts a socket into the TLS
// socket table, and the state queries then read that socket's flags or its HTTPS_SOL_TLS options.
// A query that fails reads as no flags or as false, so callers cannot tell a failed lookup from a
// state that is not set.
uint16_t Flags(int sock)
{
    uint16_t flags = 0;
    return SSLSOC_GetFlag(sock, &flags) == 0 ? flags : 0;
}

bool FlagOption(int sock, uint32_t option)
{
    uint32_t value = 0;
    socklen_t length = sizeof value;
    return HTTPS_GetSockOpt(sock, HTTPS_SOL_TLS, option, &value, &length) == 0 && value == 1;
}

void SetFlagOption(int sock, uint32_t option)
{
    const uint32_t one = 1;
    (void)HTTPS_SetSockOpt(sock, HTTPS_SOL_TLS, option, &one, sizeof one);
}

} // namespace

bool HttpTlsLayerReady()
{
    (void)OsMutexLock(&g_stInitMutex);
    // The count is read under the mutex that VQSP_HTTPS_Init changes it under.
    const bool ready = g_ulHttpsInitTimes > 0;
    (void)OsMutexUnLock(&g_stInitMutex);
    return ready;
}

int HttpTlsSocket(int family, int type, int protocol) { return HTTPS_Socket(family, type, protocol); }

int HttpTlsConnect(int sock, const struct sockaddr *address, socklen_t length, int *error, const char *serverName)
{
    return HTTPS_ConnectWithErr(sock, address, length, error, serverName);
}

int HttpTlsSelect(KsopFdSet *readSet, KsopFdSet *writeSet, KsopFdSet *exceptSet, struct timeval *timeout)
{
    return HTTPS_Select(0, readSet, writeSet, exceptSet, timeout);
}

int HttpTlsRead(int sock, void *buffer, uint32_t length, bool *wants)
{
    int tlsError = 0;
    const ssize_t n = HTTPS_Read(sock, buffer, length, 0, &tlsError);
    *wants = n <= 0 && (tlsError == SSL_ERROR_WANT_READ || tlsError == SSL_ERROR_WANT_WRITE);
    // errno counts only when the call failed and the TLS layer gave no reason of its own. For
    // example, n = -1 with tlsError 0 and EAGAIN sets wants, while n = 0 with tlsError 0 leaves it
    // false.
    if (n < 0 && !*wants && tlsError == 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        *wants = true; // a plain socket with nothing to read yet
    }
    return static_cast<int>(n);
}

int HttpTlsWrite(int sock, const void *data, uint32_t length)
{
    return static_cast<int>(HTTPS_Write(sock, data, length, MSG_NOSIGNAL));
}

int HttpTlsClose(int sock) { return HTTPS_Close(sock); }

bool HttpTlsIsTlsSocket(int sock) { return SSLSOC_IsSslSocket(sock) == 1; }

bool HttpTlsHandshakeDone(int sock) { return FlagOption(sock, HTTPS_SO_HANDSHAKE_DONE); }

bool HttpTlsHandshakeFailed(int sock) { return FlagOption(sock, HTTPS_SO_HANDSHAKE_FAILED); }

bool HttpTlsPending(int sock) { return (Flags(sock) & HTTPS_SOCK_PENDING) != 0; }

void HttpTlsTcpUp(int sock) { SetFlagOption(sock, HTTPS_SO_TCP_UP); }

void HttpTlsStartInTunnel(int sock) { SetFlagOption(sock, HTTPS_SO_TUNNEL_TLS); }

uint32_t HttpTlsRegister(int sock, void *ctlPara, const char *url, uintptr_t userData, bool tunnel)
{
    // This has to come first, because the setters below find the entry by its socket number.
    if (SSLSOC_AddSocket(sock) != 0) {
        return VQSP_E_ERR_HTTP_TLS_TABLE_FULL;
    }
    if (ctlPara != nullptr && SSLSOC_SetHnd(sock, static_cast<HttpsCtlPara *>(ctlPara)) != 0) {
        return VQSP_E_ERR_HTTP_TLS_HANDLE;
    }
    // A null url is refused, while a null ctlPara above merely skips its step.
    if (url == nullptr || SSLSOC_SetUrl(sock, url) != 0) {
        return VQSP_E_ERR_HTTP_TLS_URL;
    }
    if (SSLSOC_SetUserData(sock, userData) != 0) {
        return VQSP_E_ERR_HTTP_TLS_USER_DATA;
    }
    if (tunnel && SSLSOC_SetFlag(sock, HTTPS_SOCK_TUNNEL) != 0) {
        return VQSP_E_ERR_HTTP_TLS_TUNNEL;
    }
    return 0;
}
