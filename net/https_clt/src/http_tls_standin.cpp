// Plain-socket stand-in for the TLS layer's calls, built only while the TLS layer's own sources
// are not in the tree: every socket is plain and no socket can be registered for TLS.
#include <errno.h>

#include "http_internal.h"
#include "vyra_https_tls.h"

extern "C" {

// Forwards the socket calls to their KSOP counterparts and answers the TLS-only calls with fixed
// results. VQSP_HTTPS_Init still counts under the mutex, so HttpTlsLayerReady turns true after it
// as usual.
uint32_t g_ulHttpsInitTimes = 0;
OsMutex g_stInitMutex = OS_MUTEX_INITIALIZER;

uint32_t VQSP_HTTPS_Init(void)
{
    (void)OsMutexLock(&g_stInitMutex);
    ++g_ulHttpsInitTimes;
    (void)OsMutexUnLock(&g_stInitMutex);
    return 0;
}

uint32_t VQSP_HTTPS_Uninit(void) { return 0; }

int HTTPS_Socket(int family, int type, int protocol) { return KSOP_Socket(family, type, protocol); }

int HTTPS_ConnectWithErr(int s, const struct sockaddr *address, socklen_t length, int *error, const char *)
{
    const int r = KSOP_Connect(s, address, length);
    // errno is copied only after a failure; on success the caller's error value stays as it was.
    if (r != 0 && error != nullptr) {
        *error = errno;
    }
    return r;
}

int HTTPS_Select(int n, KsopFdSet *readSet, KsopFdSet *writeSet, KsopFdSet *exceptSet, const struct timeval *timeout)
{
    return KSOP_Select(n, readSet, writeSet, exceptSet, timeout);
}

ssize_t HTTPS_Read(int s, void *buffer, size_t length, int flags, int *tlsError)
{
    // A zero here makes HttpTlsRead judge a failed read by errno.
    if (tlsError != nullptr) {
        *tlsError = 0;
    }
    return KSOP_Recv(s, buffer, length, flags);
}

ssize_t HTTPS_Write(int s, const void *data, size_t length, int flags) { return KSOP_Send(s, data, length, flags); }

int HTTPS_Close(int s) { return KSOP_CloseSocket(s); }

int HTTPS_SetSockOpt(int s, int level, uint32_t option, const void *value, socklen_t length)
{
    // TLS options do not reach the system socket. HttpTlsHandshakeDone and HttpTlsHandshakeFailed
    // therefore both read false.
    return level == HTTPS_SOL_TLS ? static_cast<int>(HTTPS_E_PARAM)
                                  : KSOP_SetSockOpt(s, level, static_cast<int>(option), value, length);
}

int HTTPS_GetSockOpt(int s, int level, uint32_t option, void *value, socklen_t *length)
{
    return level == HTTPS_SOL_TLS ? static_cast<int>(HTTPS_E_PARAM)
                                  : KSOP_GetSockOpt(s, level, static_cast<int>(option), value, length);
}

// HttpTlsRegister stops at this first step and returns VQSP_E_ERR_HTTP_TLS_TABLE_FULL.
uint32_t SSLSOC_AddSocket(int) { return HTTPS_E_SOCKET_TABLE_FULL; }
uint32_t SSLSOC_SetUrl(int, const char *) { return HTTPS_E_PARAM; }
uint32_t SSLSOC_SetUserData(int, uintptr_t) { return HTTPS_E_PARAM; }
uint32_t SSLSOC_SetFlag(int, uint16_t) { return HTTPS_E_PARAM; }
// The flags argument is left untouched; Flags turns the error into 0, so HttpTlsPending is false.
uint32_t SSLSOC_GetFlag(int, uint16_t *) { return HTTPS_E_PARAM; }
uint32_t SSLSOC_SetHnd(int, HttpsCtlPara *) { return HTTPS_E_PARAM; }
uint32_t SSLSOC_IsSslSocket(int) { return 0; }

} // extern "C"
