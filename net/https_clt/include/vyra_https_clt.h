/*
 * HTTP/1.x client with optional TLS.
 *
 * A caller creates a session, names the request (method, URL, version, headers), asks the
 * session to connect, sends the head and body when told that the connection is ready and reads
 * status line, headers and body when told that the response is complete. Every socket belongs
 * to the one TCP thread "TCPThreadProc"; results reach the caller as numbered events (below)
 * through the callback given at creation, called on that thread.
 *
 * Results are u32 codes, 0 for success, 0x1200xxxx otherwise (VQSP_E_ERR_HTTP_*).
 */
#ifndef VYRA_HTTPS_CLT_H
#define VYRA_HTTPS_CLT_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_https_clt_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
#define HTTP_STATIC_ASSERT static_assert
#else
#define HTTP_STATIC_ASSERT _Static_assert
#endif

/* ---- Result codes ------------------------------------------------------------------------ */

#define VQSP_HTTP_OK 0u
#define VQSP_E_ERR_HTTP_BAD_PARAMETER 0x12000002u
#define VQSP_E_ERR_HTTP_NO_MEMORY 0x12000003u
#define VQSP_E_ERR_HTTP_NO_ROOM 0x1200000Fu          /* head did not fit; local address unreadable */
#define VQSP_E_ERR_HTTP_RESOLVE 0x12000010u
#define VQSP_E_ERR_HTTP_NOT_FOUND 0x12000011u
#define VQSP_E_ERR_HTTP_TLS_NOT_INIT 0x12000012u
#define VQSP_E_ERR_HTTP_TLS_TABLE_FULL 0x12000013u
#define VQSP_E_ERR_HTTP_SEM 0x12000014u
#define VQSP_E_ERR_HTTP_CTRL_SOCKET 0x12000015u
#define VQSP_E_ERR_HTTP_BIND 0x12000016u
#define VQSP_E_ERR_HTTP_CONNECT 0x12000017u
#define VQSP_E_ERR_HTTP_THREAD 0x12000018u
#define VQSP_E_ERR_HTTP_HANDLE_FULL 0x12000019u
#define VQSP_E_ERR_HTTP_NO_SESSION 0x1200001Au
#define VQSP_E_ERR_HTTP_TCP_NO_ANSWER 0x1200001Bu
#define VQSP_E_ERR_HTTP_INVALID_HANDLE 0x1200001Cu
#define VQSP_E_ERR_HTTP_TLS_URL 0x1200001Du
#define VQSP_E_ERR_HTTP_TLS_USER_DATA 0x1200001Eu
#define VQSP_E_ERR_HTTP_TLS_TUNNEL 0x1200001Fu
#define VQSP_E_ERR_HTTP_HEAD_TOO_LONG 0x12000020u
#define VQSP_E_ERR_HTTP_BUFFER_SMALL 0x12000021u
#define VQSP_E_ERR_HTTP_BAD_SESSION 0x12000025u
#define VQSP_E_ERR_HTTP_TLS_HANDLE 0x12000026u
#define VQSP_E_ERR_HTTP_NOT_INIT 0x12000027u
#define VQSP_E_ERR_HTTP_WRITE 0x12000028u

/* ---- Events given to the session callback --------------------------------------------------- */

#define VQSP_HTTP_EVT_CONNECTED 0u        /* up (TLS: handshake done and accepted), nothing outstanding */
#define VQSP_HTTP_EVT_CONNECT_FAIL 1u
#define VQSP_HTTP_EVT_WRITABLE 2u         /* a write was taken: send the next body part now */
#define VQSP_HTTP_EVT_401 3u
#define VQSP_HTTP_EVT_AUTH_FAIL 4u
#define VQSP_HTTP_EVT_407 5u
#define VQSP_HTTP_EVT_PROXY_AUTH_FAIL 6u
#define VQSP_HTTP_EVT_RECV_HINT 7u        /* bytes before the headers completed, no registered buffer */
#define VQSP_HTTP_EVT_BUFFER_FULL 8u      /* the registered receive buffer is full */
#define VQSP_HTTP_EVT_CHUNK_DATA 9u
#define VQSP_HTTP_EVT_COMPLETE 10u
#define VQSP_HTTP_EVT_READ_FAIL 11u
#define VQSP_HTTP_EVT_CLOSED 12u
#define VQSP_HTTP_EVT_ERROR 13u
#define VQSP_HTTP_EVT_DISCONNECTED 14u
#define VQSP_HTTP_EVT_STOPPED 15u         /* the session no longer exists when the callback returns */

/* ---- Records ------------------------------------------------------------------------------------ */

#define HTTP_ADDR_IPV4 0u
#define HTTP_ADDR_IPV6 1u

/* Address record: family (0 IPv4, 1 IPv6) and 16 address bytes (IPv4 in the first four,
 * network byte order). */
typedef struct HttpIpAddr {
    uint32_t family;
    uint8_t addr[16];
} HttpIpAddr;
HTTP_STATIC_ASSERT(sizeof(HttpIpAddr) == 20, "HttpIpAddr size");

/* The caller's receive buffer: body bytes are appended at base + used; event 8 when used
 * reaches size, after which the caller takes the data and lowers used. */
typedef struct HttpRecvBuf {
    uint8_t *base;
    uint32_t size;
    uint32_t used;
} HttpRecvBuf;

/* Proxy of a session: kind 2..4 (4 = IPv6 proxy), host text of 1..4096 characters. */
typedef struct HttpProxy {
    uint32_t kind;
    const char *host;
} HttpProxy;

#define HTTP_CREDENTIAL_SERVER 0u
#define HTTP_CREDENTIAL_PROXY 1u
#define HTTP_CREDENTIAL_MODE_TEXT 1u /* the authorization text is sent as it is */

/* Credential input of VQSP_HTTP_ClientSetCredentialEx. */
typedef struct HttpCredentialInput {
    const char *user;
    const char *password;
    uint32_t kind;      /* HTTP_CREDENTIAL_SERVER or HTTP_CREDENTIAL_PROXY */
    uint32_t mode;      /* HTTP_CREDENTIAL_MODE_TEXT: authText is the whole authorization line */
    const char *authText;
} HttpCredentialInput;

/* Session callback: handle, the user data given at creation, event number. */
typedef void (*VqspHttpCallback)(uint32_t handle, uintptr_t userData, uint32_t event);
/* Resolver: host text -> address record; 0 on success. */
typedef uint32_t (*VqspHttpDnsFunc)(const char *host, HttpIpAddr *out);

/* ---- Library ---------------------------------------------------------------------------------------- */

VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientInit(VqspHttpDnsFunc dns);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientUnInit(void);
VYRA_HTTPS_CLT_API uint32_t HTTP_ClientUnInit(void); /* 1 when not initialised, else 0 */
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientGetVersion(char *buffer, uint32_t size);

/* ---- Sessions ------------------------------------------------------------------------------------- */

VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientCreat(uint32_t *handle, VqspHttpCallback callback, uintptr_t userData);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientStop(uint32_t handle);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientDisconnect(uint32_t handle);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientSetProxy(uint32_t handle, const HttpProxy *proxy, uint16_t port);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientSetRequestLine(uint32_t handle, const char *method, const char *url,
                                                           const char *version);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientSetHeader(uint32_t handle, const char *name, const char *value);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientModiyHeader(uint32_t handle, const char *name, const char *value);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientDelAllHeader(uint32_t handle);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientSetTimeout(uint32_t handle, uint32_t seconds);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientGetTimeout(uint32_t handle, uint32_t *seconds);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientSetConnectTimeout(uint32_t handle, uint32_t seconds);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientGetConnectTimeout(uint32_t handle, uint32_t *seconds);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientSetCredential(uint32_t handle, const char *user, const char *password,
                                                          uint32_t kind);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientSetCredentialEx(uint32_t handle, const HttpCredentialInput *input);
/* Server credentials are answered only on TLS sessions unless this is set to non-zero: Basic
 * and Digest lines over plain HTTP can be read and replayed on the way. */
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientSetPlainAuth(uint32_t handle, uint32_t allow);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientSetLocalAddr(uint32_t handle, const HttpIpAddr *addr);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientGetLocalAddr(uint32_t handle, HttpIpAddr *addr);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientSetLocalIface(uint32_t handle, const char *name);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientSetDSCP(uint32_t handle, uint32_t dscp);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientSetSslCtrlHandle(uint32_t handle, void *ctlPara);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientSetDnsFunc(uint32_t handle, VqspHttpDnsFunc dns);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientSetTcpRcvBuf(uint32_t handle, uint32_t bytes);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientSetDownloadDelay(uint32_t handle, uint32_t ms);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientSetRedirectTimes(uint32_t handle, uint32_t count);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientSetReconect(uint32_t handle, uint32_t noReconnect);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientConnectTo(uint32_t handle);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientSendHead(uint32_t handle);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientSendBody(uint32_t handle, const uint8_t *data, uint32_t length,
                                                     uint32_t *written);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientRegBuf(uint32_t handle, HttpRecvBuf *buffer);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientGetStatusLine(uint32_t handle, char *version, uint32_t versionSize,
                                                          uint32_t *status, char *reason, uint32_t reasonSize);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientGetHeader(uint32_t handle, const char *name, uint32_t index,
                                                      char *buffer, uint32_t size);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientGetBodyLength(uint32_t handle, uint32_t *length);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientGetBody(uint32_t handle, uint8_t *buffer, uint32_t size,
                                                    uint32_t *length);
VYRA_HTTPS_CLT_API uint32_t VQSP_HTTP_ClientGetPacketInfo(uint32_t handle, uint32_t *sent, uint32_t *completed);

/* ---- Handle table ------------------------------------------------------------------------------ */

#define HTTPINST_MAX 512u
#define HTTPINST_INVALID 0xFFFFFFFFu
typedef void *(*HttpInstThreadEntry)(void *session);

VYRA_HTTPS_CLT_API uint32_t HTTPINST_CreateHandle(void *session, uint32_t type);
VYRA_HTTPS_CLT_API void HTTPINST_DestroyHandle(uint32_t handle);
VYRA_HTTPS_CLT_API uint32_t HTTPINST_CheckHandle(uint32_t handle);
VYRA_HTTPS_CLT_API void *HTTPINST_GetArg(uint32_t handle);
VYRA_HTTPS_CLT_API uint32_t HTTPINST_ThreadStart(uint32_t handle, HttpInstThreadEntry entry);
VYRA_HTTPS_CLT_API void HTTPINST_WaitThreadStop(uint32_t handle);

/* ---- Internal entry points the library exports as well ------------------------------------ */

/* Credential pair: user name and password, each at most 256 characters. */
#define HTTP_AUTH_TEXT_MAX 256u
typedef struct HttpAuthPair {
    char user[HTTP_AUTH_TEXT_MAX + 1];
    char password[HTTP_AUTH_TEXT_MAX + 1];
} HttpAuthPair;

VYRA_HTTPS_CLT_API void CLIENT_SetDefaultFlag(void *session);
VYRA_HTTPS_CLT_API uint32_t CLIENT_SendHeader(void *session);
VYRA_HTTPS_CLT_API void CLIENT_DestroyRequest(void *request);
VYRA_HTTPS_CLT_API void clientDestroySession(uint32_t handle);
VYRA_HTTPS_CLT_API void CLIENT_TpfnTCPEvent(uint32_t slot, uint32_t tcpEvent);
VYRA_HTTPS_CLT_API uint32_t HTTP_AuthCopy(HttpAuthPair *destination, const HttpAuthPair *source);
VYRA_HTTPS_CLT_API void HTTP_STAT(uint32_t what, ...);

/* ---- Logging helpers ------------------------------------------------------------------------ */

VYRA_HTTPS_CLT_API uint32_t CastLogInit(const char *name);
VYRA_HTTPS_CLT_API uint32_t CastCtrlLogInit(const char *name, const char *fileName);
VYRA_HTTPS_CLT_API void CastModuleLog(uint8_t level, const char *file, uint8_t fileLen, uint32_t line,
                                      const char *format, ...) __attribute__((format(printf, 5, 6)));
VYRA_HTTPS_CLT_API void CastLogWrite(uint32_t level, const char *module, const char *function, uint32_t line,
                                     const char *format, ...) __attribute__((format(printf, 5, 6)));

/* ---- Message parsing -------------------------------------------------------------------------- */

/* One response or request header: name and value as offsets from the start of the message
 * (headerBlock), the value without leading and trailing blanks. */
typedef struct HttpHeaderNode {
    uint32_t nameOffset;
    uint32_t nameLength;
    uint32_t valueOffset;
    uint32_t valueLength;
    struct HttpHeaderNode *next;
} HttpHeaderNode;

/* A parsed message; every text is an offset from the start of the message in the receive
 * buffer (headerBlock) and a length, so the record holds only while the buffer is unchanged. */
typedef struct HttpMessage {
    uint32_t firstOffset;    /* first word of the start line (a request's method) */
    uint32_t firstLength;
    uint32_t targetOffset;   /* request target (requests only) */
    uint32_t targetLength;
    int32_t status;          /* -1 for a request */
    uint32_t reasonOffset;   /* third word of a status line */
    uint32_t reasonLength;
    uint32_t versionOffset;  /* text after the last "/" of the version word */
    uint32_t versionLength;
    uint8_t *body;           /* start of the body (set with Content-Length) */
    uint32_t contentLength;
    uint8_t *headerBlock;    /* start of the message in the buffer */
    uint32_t chunked;
    uint32_t bodyReceived;
    uint32_t headerLength;   /* message start to the end of the blank line */
    HttpHeaderNode *first;
    HttpHeaderNode *last;
} HttpMessage;

#define HTTP_HEADER_NEED_MORE 0u
#define HTTP_HEADER_BODY_PENDING 1u
#define HTTP_HEADER_COMPLETE 2u
#define HTTP_HEADER_ERROR 3u

/* Parses the bytes between *parsed and *filled of buffer; see the result values above. A new
 * parse always replaces *message (freed with LibStrHTTP_DestructPacket). */
VYRA_HTTPS_CLT_API uint32_t HTTP_ReadHeader(uint8_t *buffer, uint32_t capacity, uint32_t *parsed, uint32_t *filled,
                                            HttpMessage **message, const char *method);
VYRA_HTTPS_CLT_API void LibStrHTTP_DestructPacket(HttpMessage *message);
VYRA_HTTPS_CLT_API uint32_t HTTP_ParseUri(const char *url, char **host, uint16_t *port, char **path,
                                          uint32_t *ipv6);
VYRA_HTTPS_CLT_API uint32_t HTTP_IsHostName(const char *text);
VYRA_HTTPS_CLT_API uint32_t NetUtil_GetIPByChar(VqspHttpDnsFunc resolver, const char *host, uint32_t ipv6,
                                                HttpIpAddr *out, uint32_t *hostIsAddress);
VYRA_HTTPS_CLT_API int32_t HTTP_HexStrToInteger(const char *text, uint32_t maxLength);
VYRA_HTTPS_CLT_API uint32_t HTTP_GetStrLength(const char *cursor);
VYRA_HTTPS_CLT_API uint32_t HTTP_GetLineLength(const char *text);
VYRA_HTTPS_CLT_API const char *HTTP_GetNextLine(const char *cursor);
VYRA_HTTPS_CLT_API void httpCvtHex(const uint8_t *bytes, char *out, uint32_t count, uint32_t terminator);

/* MIME types: an 18-row table of {type, extension}. */
typedef struct HttpMimeTypeExtension {
    const char *mimeType;
    const char *extension;
} HttpMimeTypeExtension;
#define HTTP_MIME_TABLE_ROWS 18u
VYRA_HTTPS_CLT_API extern const HttpMimeTypeExtension g_stMineTypeExtension[HTTP_MIME_TABLE_ROWS];
VYRA_HTTPS_CLT_API const char *FileExtensionToMimeType(const char *extension);
VYRA_HTTPS_CLT_API const char *MimeTypeToFileExtension(const char *mimeType);
VYRA_HTTPS_CLT_API const char *GetFileExtensionFromFileName(const char *name);
VYRA_HTTPS_CLT_API const char *GetFileNameFromFullPath(const char *path, uint32_t copy);

/* ---- Authentication ----------------------------------------------------------------------------- */

#define HTTP_AUTH_NOTHING 0u
#define HTTP_AUTH_ORDINARY 902u
#define HTTP_AUTH_FAILED 903u
#define HTTP_AUTH_UNUSABLE 908u
#define HTTP_AUTH_NO_MEMORY 909u
#define HTTP_AUTH_LINE_BUILT 912u
#define HTTP_AUTH_COLON_IN_USER 915u
#define HTTP_AUTH_REDIRECT 916u

/* Challenge table: parameter name -> value copy (null when absent). */
#define HTTP_CHALLENGE_PARAMS 7u
typedef struct HttpChallengeTable {
    const char *name[HTTP_CHALLENGE_PARAMS]; /* "realm", "nonce", "qop", "algorithm", "domain", "opaque", "stale" */
    char *value[HTTP_CHALLENGE_PARAMS];
} HttpChallengeTable;

/* Digest input: values for "realm", "nonce", "qop", "username", "uri", "cnonce", "nc",
 * "response", "algorithm", "opaque" (null when absent). */
typedef struct HttpDigestInput {
    const char *realm;
    const char *nonce;
    const char *qop;
    const char *username;
    const char *uri;
    const char *cnonce;
    const char *nc;
    const char *response;
    const char *algorithm;
    const char *opaque;
} HttpDigestInput;

VYRA_HTTPS_CLT_API uint32_t HTTPAuthor_ClientAuthor(const HttpMessage *response, uint32_t attempts, const char *user, const char *password,
                                                    const char *path, char **line, const char *method,
                                                    const uint8_t *bodyCopy, uint32_t bodyLength, uint32_t mode,
                                                    const char *authText);
VYRA_HTTPS_CLT_API uint32_t HTTPAuthor_ParseField(const char *text, HttpChallengeTable *table);
VYRA_HTTPS_CLT_API char *HTTPAuthor_Calculate(const HttpDigestInput *input, const char *user, const char *password,
                                              const char *method, const uint8_t *body, uint32_t bodyLength);

/* ---- TCP client thread ---------------------------------------------------------------------------- */

#define HTTP_TCP_SLOTS 32u
#define HTTP_TCP_EVT_CLOSED 0u
#define HTTP_TCP_EVT_UP 1u
#define HTTP_TCP_EVT_WRITABLE 2u
#define HTTP_TCP_EVT_READABLE 3u
#define HTTP_E_TCP_EVT_Connect_Fail 5u
#define HTTP_TCP_EVT_SELECT_FAIL 6u

typedef void (*HttpTcpEventFunc)(uint32_t slot, uint32_t tcpEvent);

/* Send record: the head's storage, its size, the head's length and the bytes written. */
typedef struct HttpSendBuf {
    uint8_t *data;
    uint32_t size;
    uint32_t length;
    uint32_t written;
} HttpSendBuf;

/* One slot of the TCP thread. */
typedef struct HttpTcpSlot {
    uint32_t prev;            /* 0xFFFF none */
    uint32_t next;
    int32_t sock;             /* -1 none */
    uint32_t timeout;         /* seconds */
    uint32_t lastActivity;    /* seconds of system run time */
    uint32_t pendingOp;       /* 0 close, 1 connect, 2 written, 3 read, 6 nothing */
    uint16_t kind;            /* 0 free, 1 connecting, 2 connected, 3 allocated */
    uint16_t flags;           /* bit 0: wait for writability */
    void *session;
} HttpTcpSlot;

VYRA_HTTPS_CLT_API uint32_t HTTP_TcpCltInitialize(HttpTcpEventFunc handler);
VYRA_HTTPS_CLT_API void HTTP_TcpCltCleanup(void);
VYRA_HTTPS_CLT_API uint32_t HTTP_TcpCltOpen(uint32_t *slot, void *session);
VYRA_HTTPS_CLT_API uint32_t HTTP_TcpCltConnect(uint32_t slot, const HttpIpAddr *remote, uint16_t port,
                                               HttpIpAddr *local, const char *iface, uint32_t dscp,
                                               const char *serverName);
/* One write of the bytes from send->written to send->length; the count taken is added to
 * send->written and returned in *count. */
VYRA_HTTPS_CLT_API uint32_t HTTP_TcpCltSend(uint32_t slot, HttpSendBuf *send, uint32_t *count);
VYRA_HTTPS_CLT_API uint32_t HTTP_TcpCltReceive(uint32_t slot, HttpRecvBuf *buffer, uint32_t *peerClosed,
                                               uint32_t delayMs);
VYRA_HTTPS_CLT_API uint32_t HTTP_TcpCltClose(uint32_t slot);
VYRA_HTTPS_CLT_API HttpTcpSlot *HTTP_TcpCltGetArg(uint32_t slot);
VYRA_HTTPS_CLT_API uint32_t HTTP_TCPGetSocket(uint32_t slot, int32_t *sock);
VYRA_HTTPS_CLT_API uint32_t HTTP_TcpSesClose(uint32_t slot);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_HTTPS_CLT_H */
