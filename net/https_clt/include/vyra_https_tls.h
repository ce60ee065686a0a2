/*
 * TLS layer of the HTTP client.
 *
 * The TCP thread of the client works on sockets through the HTTPS_* calls, which behave as the
 * plain socket wrappers for plain sockets and run OpenSSL underneath for sockets registered in
 * the TLS socket table. TLS settings live in control-parameter sets (VQSP_HTTPS_*), each
 * finalised into one OpenSSL client context that offers TLS 1.2 only. Three process-wide
 * tables tie sockets, URLs and stored TLS sessions to their settings.
 *
 * Results are 0 for success, otherwise a code of the 0x1201xxxx family below (and 0x1200000B
 * for a CA folder without a usable file).
 */
#ifndef VYRA_HTTPS_TLS_H
#define VYRA_HTTPS_TLS_H

#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/types.h>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "libvyra_https_clt_export.h"
#include "vyra_os_lock.h"
#include "vyra_socket.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Result codes --------------------------------------------------------------------- */
#define HTTPS_OK 0u
#define HTTPS_E_PARAM 0x12010001u           /* bad parameter */
#define HTTPS_E_LIB_INIT 0x12010002u        /* the TLS library could not be initialised */
#define HTTPS_E_MEMORY 0x12010003u          /* out of memory, or a URL that cannot be parsed */
#define HTTPS_E_FINALISED 0x12010004u       /* the set is already finalised */
#define HTTPS_E_NOT_FINALISED 0x12010005u   /* the set is not finalised / no context for a socket */
#define HTTPS_E_NOT_INIT 0x12010006u        /* the layer is not initialised */
#define HTTPS_E_NOT_FOUND 0x12010008u
#define HTTPS_E_NO_METHOD 0x12010009u
#define HTTPS_E_CONTEXT 0x1201000Au
#define HTTPS_E_CERT_FILE 0x1201000Bu
#define HTTPS_E_KEY_TYPE 0x1201000Du
#define HTTPS_E_KEY_FILE 0x1201000Eu
#define HTTPS_E_TRUST_CA 0x12010010u
#define HTTPS_E_VERIFY_MODE 0x12010011u
#define HTTPS_E_CIPHER_LIST 0x12010012u
#define HTTPS_E_URL_TABLE_FULL 0x12010013u
#define HTTPS_E_SOCKET_TABLE_FULL 0x12010014u
#define HTTPS_E_CA_DIR 0x12010015u
#define HTTPS_E_MUTEX 0x12010016u
#define HTTPS_E_EXISTS 0x12010017u
#define HTTPS_E_NO_CA_IN_DIR 0x1200000Bu

/* ---- Control-parameter sets ------------------------------------------------------------ */
/* The only version a set accepts: TLS 1.2. */
#define HTTPS_SSL_VERSION_TLS12 16u
/* File types of the certificate, key and CA setters. */
#define HTTPS_FILETYPE_PEM 1u
#define HTTPS_FILETYPE_DER 2u
/* Most CA files one folder contributes. */
#define HTTPS_MAX_CA_FILES_IN_DIR 30u

/* A control-parameter set; created by VQSP_HTTPS_CreateCtlPara. */
typedef struct HttpsCtlPara HttpsCtlPara;

/* One entry of a trust CA list: a path and its file type (1 PEM, 2 DER). */
typedef struct HttpsTrustCa {
    char path[256];
    uint32_t type;
} HttpsTrustCa;
#ifdef __cplusplus
static_assert(sizeof(HttpsTrustCa) == 260, "HttpsTrustCa size");
#endif

/* Called after the handshake (verify mode 1 only) with the peer's certificate and the
 * socket's user data; 0 accepts the peer, anything else refuses it. */
typedef uint32_t (*HttpsAppCheckFunc)(X509 *certificate, uintptr_t userData);
/* OpenSSL's verification callback: preliminary verdict and context in, verdict out. */
typedef int (*HttpsVerifyCallback)(int preverify, X509_STORE_CTX *context);

VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_Init(void);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_Uninit(void);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_CreateCtlPara(HttpsCtlPara **set);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_SetSslVersion(HttpsCtlPara *set, uint32_t version);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_SetCertificateChainFile(HttpsCtlPara *set, const char *path, uint32_t type);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_SetPrivateKeyFile(HttpsCtlPara *set, const char *path, uint32_t type,
                                                        const char *password);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_SetTrustCaFile(HttpsCtlPara *set, const char *path, uint32_t type);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_SetTrustCaFileList(HttpsCtlPara *set, const HttpsTrustCa *entries,
                                                         uint32_t count);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_SetTrustCaFileListInDir(HttpsCtlPara *set, const char *directory);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_SetVerifyMode(HttpsCtlPara *set, uint32_t mode);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_SetVerify(HttpsCtlPara *set, HttpsAppCheckFunc check);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_SetVerifyCallBackEx(HttpsCtlPara *set, HttpsVerifyCallback callback);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_SetCipherList(HttpsCtlPara *set, const uint32_t *ids, uint32_t count,
                                                    const char *dhFile);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_FinalCtlPara(HttpsCtlPara *set);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_SetDefaultCtlPara(HttpsCtlPara *set);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_SetCtlParaToUrl(const char *url, HttpsCtlPara *set);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_DeleteCtlParaToUrl(HttpsCtlPara *set);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_DestroyCtlPara(HttpsCtlPara *set);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_SetSslShakeHandTimeOut(uint32_t seconds);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_DebugSwitchSet(uint32_t ignored, uint32_t level);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_SslLibGetLastError(void);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_GetVersion(char *buffer, uint32_t size);
VYRA_HTTPS_CLT_API void VQSP_HTTPS_setCAKeyUsageMandatoryCheck(void);

/* ---- Cipher-suite names (0x03000000 + IANA number) ------------------------------------ */
typedef struct HttpsCipherName {
    uint32_t id;
    const char *name;
} HttpsCipherName;
#define HTTPS_CIPHER_TABLE_SIZE 27u

/* OpenSSL's name of a suite of the 27-suite table, or null. */
VYRA_HTTPS_CLT_API const char *HTTP_GetCipherTextById(uint32_t id);
/* Joins the known names of ids with ":" and sets them on the context: 1, or 0 on failure.
 * Suites without server authentication or without encryption are never set. */
VYRA_HTTPS_CLT_API int httpsInnerSetCipherList(SSL_CTX *context, const uint32_t *ids, uint32_t count);

/* ---- Certificate fields ---------------------------------------------------------------- */
/* Field ids 0..46: 0 version, 1 serial, 2 signature algorithm, 3..19 issuer and 20..36
 * subject name entries, 37/38 not before / not after, 39 key type, 40 public key (DER
 * SubjectPublicKeyInfo), 41/42 unique ids, 43..46 issuer alternative names. */
#define HTTPS_CERT_FIELD_MAX 46u
/* Field types. */
#define HTTPS_FIELD_TYPE_INT 0u
#define HTTPS_FIELD_TYPE_TEXT 2u
#define HTTPS_FIELD_TYPE_BYTES 3u

typedef struct HttpsCertField {
    uint32_t id;
    uint32_t type;
    void *data;
    uint32_t length; /* bytes; a text's length counts its terminator */
} HttpsCertField;

/* The time of fields 37 and 38: eleven 32-bit fields. */
typedef struct HttpsCertTime {
    uint32_t second;
    uint32_t minute;
    uint32_t hour;
    uint32_t day;
    uint32_t month; /* 1..12 */
    uint32_t year;  /* the last two digits of the year */
    uint32_t reserved[5];
} HttpsCertTime;
#ifdef __cplusplus
static_assert(sizeof(HttpsCertTime) == 44, "HttpsCertTime size");
#endif

VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_GetFieldFromCert(X509 *certificate, uint32_t fieldId, HttpsCertField **field);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_GetFieldData(const HttpsCertField *field, uint32_t *id, uint32_t *type,
                                                   void **data, uint32_t *length);
VYRA_HTTPS_CLT_API void VQSP_HTTPS_DestroyField(HttpsCertField *field);
/* Certificate stores are not read: always HTTPS_E_PARAM. */
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_GetFieldFromCertStore(const char *store, uint32_t fieldId,
                                                            HttpsCertField **field);
/* Nothing to encode on this system: always 0. */
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTPS_EncodeCerfile(const char *source, const char *target);

/* ---- Socket-level calls ---------------------------------------------------------------- */
/* Flags of a TLS socket entry. */
#define HTTPS_SOCK_IN_USE 0x0001u
#define HTTPS_SOCK_TCP_UP 0x0002u
#define HTTPS_SOCK_TUNNEL 0x0004u
#define HTTPS_SOCK_TUNNEL_TLS 0x0008u
#define HTTPS_SOCK_HANDSHAKE_DONE 0x0010u
#define HTTPS_SOCK_WRITE_WANT_READ 0x0020u
#define HTTPS_SOCK_WRITE_WANT_WRITE 0x0040u
#define HTTPS_SOCK_PEEK_WANT_READ 0x0080u
#define HTTPS_SOCK_PEEK_WANT_WRITE 0x0100u
#define HTTPS_SOCK_PENDING 0x0200u
#define HTTPS_SOCK_FAILED 0x0400u

/* Pseudo socket options of HTTPS_SetSockOpt / HTTPS_GetSockOpt at level HTTPS_SOL_TLS. */
#define HTTPS_SOL_TLS 0xFFFF
#define HTTPS_SO_URL 0xFFFF0001u            /* set: URL (length - 1 characters); get: host text */
#define HTTPS_SO_USERDATA 0xFFFF0002u       /* a uintptr_t */
#define HTTPS_SO_TCP_UP 0xFFFF0003u         /* set only */
#define HTTPS_SO_TUNNEL 0xFFFF0004u
#define HTTPS_SO_TUNNEL_TLS 0xFFFF0005u
#define HTTPS_SO_HANDSHAKE_DONE 0xFFFF0006u
#define HTTPS_SO_HANDSHAKE_FAILED 0xFFFF0007u

VYRA_HTTPS_CLT_API int HTTPS_Socket(int family, int type, int protocol);
VYRA_HTTPS_CLT_API int HTTPS_Connect(int s, const struct sockaddr *address, socklen_t length);
/* Starts the non-blocking connect and, for a registered socket, prepares its TLS object
 * (serverName, when given, is sent as the server name and checked against the certificate
 * under verify mode 1). The connect result, or a code of this layer. */
VYRA_HTTPS_CLT_API int HTTPS_ConnectWithErr(int s, const struct sockaddr *address, socklen_t length, int *error,
                                            const char *serverName);
/* KSOP_Select that also advances the handshakes of registered sockets. */
VYRA_HTTPS_CLT_API int HTTPS_Select(int n, KsopFdSet *readSet, KsopFdSet *writeSet, KsopFdSet *exceptSet,
                                    const struct timeval *timeout);
/* tlsError, when given, receives SSL_get_error's code of a TLS read (0 for plain reads). */
VYRA_HTTPS_CLT_API ssize_t HTTPS_Read(int s, void *buffer, size_t length, int flags, int *tlsError);
VYRA_HTTPS_CLT_API ssize_t HTTPS_Write(int s, const void *data, size_t length, int flags);
VYRA_HTTPS_CLT_API int HTTPS_Close(int s);
/* Level HTTPS_SOL_TLS with an HTTPS_SO_* option works on the TLS socket table (0 or a code of
 * this layer); everything else goes to KSOP_SetSockOpt / KSOP_GetSockOpt. */
VYRA_HTTPS_CLT_API int HTTPS_SetSockOpt(int s, int level, uint32_t option, const void *value, socklen_t length);
VYRA_HTTPS_CLT_API int HTTPS_GetSockOpt(int s, int level, uint32_t option, void *value, socklen_t *length);

/* ---- The three tables ------------------------------------------------------------------ */
#define HTTPS_TABLE_SIZE 32u

typedef struct HttpsSockInfo {
    int32_t socket;
    SSL *ssl;
    uintptr_t userData;
    char *host;
    uint16_t port;
    uint16_t flags;
    HttpsCtlPara *handle;
} HttpsSockInfo;

typedef struct HttpsUrlCtl {
    HttpsCtlPara *handle;
    char *host;
    uint16_t port;
    uint16_t inUse;
} HttpsUrlCtl;

typedef struct HttpsSessInfo {
    SSL_SESSION *session;
    char *host;
    uint16_t port;
    uint16_t inUse;
} HttpsSessInfo;

VYRA_HTTPS_CLT_API uint32_t SSLSOC_init(void);
VYRA_HTTPS_CLT_API uint32_t SSLSOC_destroy(void);
VYRA_HTTPS_CLT_API uint32_t SSLSOC_AddSocket(int s);
VYRA_HTTPS_CLT_API uint32_t SSLSOC_DelSocket(int s);
VYRA_HTTPS_CLT_API uint32_t SSLSOC_SetUrl(int s, const char *url);
VYRA_HTTPS_CLT_API uint32_t SSLSOC_GetUrl(int s, char *host, uint32_t size);
VYRA_HTTPS_CLT_API uint32_t SSLSOC_SetUserData(int s, uintptr_t userData);
VYRA_HTTPS_CLT_API uint32_t SSLSOC_GetUserData(int s, uintptr_t *userData);
VYRA_HTTPS_CLT_API uint32_t SSLSOC_SetSsl(int s, SSL *ssl);
VYRA_HTTPS_CLT_API uint32_t SSLSOC_GetSsl(int s, SSL **ssl);
VYRA_HTTPS_CLT_API uint32_t SSLSOC_SetFlag(int s, uint16_t flags);
VYRA_HTTPS_CLT_API uint32_t SSLSOC_DelFlag(int s, uint16_t flags);
VYRA_HTTPS_CLT_API uint32_t SSLSOC_GetFlag(int s, uint16_t *flags);
VYRA_HTTPS_CLT_API uint32_t SSLSOC_SetHnd(int s, HttpsCtlPara *set);
VYRA_HTTPS_CLT_API uint32_t SSLSOC_GetHnd(int s, HttpsCtlPara **set);
/* 1 when the socket is registered, else 0. */
VYRA_HTTPS_CLT_API uint32_t SSLSOC_IsSslSocket(int s);

VYRA_HTTPS_CLT_API uint32_t URLCTL_init(void);
VYRA_HTTPS_CLT_API uint32_t URLCTL_destroy(void);
VYRA_HTTPS_CLT_API uint32_t URLCTL_SetDefaultHnd(HttpsCtlPara *set);
VYRA_HTTPS_CLT_API uint32_t URLCTL_GetDefaultHnd(HttpsCtlPara **set);
VYRA_HTTPS_CLT_API uint32_t URLCTL_SetUrlHnd(const char *url, HttpsCtlPara *set);
VYRA_HTTPS_CLT_API uint32_t URLCTL_GetHndByUrl(const char *url, HttpsCtlPara **set);
VYRA_HTTPS_CLT_API uint32_t URLCTL_RemoveHnd(HttpsCtlPara *set);

VYRA_HTTPS_CLT_API uint32_t SSLSES_init(void);
VYRA_HTTPS_CLT_API uint32_t SSLSES_destroy(void);
VYRA_HTTPS_CLT_API uint32_t SSLSES_SetSession(const char *url, SSL_SESSION *session);
/* The stored session (the table keeps its reference). */
VYRA_HTTPS_CLT_API uint32_t SSLSES_GetSession(const char *url, SSL_SESSION **session);

/* ---- The layer's state ----------------------------------------------------------------- */
VYRA_HTTPS_CLT_API extern HttpsUrlCtl *g_pstUrlCtlList;
VYRA_HTTPS_CLT_API extern HttpsSockInfo *g_pstSockInfoList;
VYRA_HTTPS_CLT_API extern HttpsSessInfo *g_pstSessInfoList;
VYRA_HTTPS_CLT_API extern OsMutex g_stUrlCtlMutex;
VYRA_HTTPS_CLT_API extern OsMutex g_stSockInfoMutex;
VYRA_HTTPS_CLT_API extern OsMutex g_stSessInfoMutex;
/* Count of VQSP_HTTPS_Init calls, read under g_stInitMutex. */
VYRA_HTTPS_CLT_API extern uint32_t g_ulHttpsInitTimes;
VYRA_HTTPS_CLT_API extern OsMutex g_stInitMutex;
VYRA_HTTPS_CLT_API extern uint32_t g_ulHTTPSClientDebugSwitch;
/* Handshake time-out in seconds (3 until set). */
VYRA_HTTPS_CLT_API extern uint32_t g_ulSSL_ShakeHand_Timeout;
VYRA_HTTPS_CLT_API extern const HttpsCipherName gstHttpsCiphers[HTTPS_CIPHER_TABLE_SIZE];
/* Length of the signature-algorithm list in integers: 12 hash and signature pairs. */
VYRA_HTTPS_CLT_API extern const uint32_t httpclt_siglistlen;

#ifdef __cplusplus
}
#endif

#endif /* VYRA_HTTPS_TLS_H */
