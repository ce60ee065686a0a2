// Internals of the HTTP client shared by its modules: the session record, the request record,
// the library's log line, the TLS calls the client makes and the test seams.
#ifndef HTTP_INTERNAL_H
#define HTTP_INTERNAL_H

#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "http_url.h"
#include "vyra_encrypt.h"
#include "vyra_https_clt.h"
#include "vyra_socket.h"

#define HTTP_SESSION_MAGIC 0x12345678u
#define HTTP_RECV_SIZE 4096u
#define HTTP_SEND_SIZE 65536u
#define HTTP_BODY_COPY_SIZE 4096u
#define HTTP_CHUNK_BUF_SIZE 10240u
#define HTTP_MAX_REDIRECTS 16u
#define HTTP_NO_SLOT 0xFFFFFFFFu

// Connection flags of a session.
#define HTTP_CONN_TLS 0x01u
#define HTTP_CONN_TUNNEL 0x02u
#define HTTP_CONN_TUNNEL_UP 0x04u
#define HTTP_CONN_HANDSHAKE_DONE 0x10u
#define HTTP_CONN_HANDSHAKE_FAIL 0x20u

// Exchange states.
#define HTTP_XCHG_IDLE 0u
#define HTTP_XCHG_OUTSTANDING 1u
#define HTTP_XCHG_BODY 2u

struct HttpHeaderItem {
    char *name;
    char *value;
    HttpHeaderItem *next;
};

struct HttpRequest {
    char *method;
    char *url;
    char *version;
    HttpHeaderItem *first;
    HttpHeaderItem *last;
};

// User name and the password kept encrypted in memory.
struct HttpCredential {
    char *user;
    VyraCryptSecret secret;
};

struct HttpSession {
    // Cleared when the session ends; the record itself stays until its last holder lets go.
    std::atomic<uint32_t> magic;
    // Holders of the record: the handle while the session lives, and each connection slot that
    // still refers to it. The memory goes with the last, so a slot that outlives the session
    // reads a record marked dead, never a freed one.
    std::atomic<uint32_t> refs;
    uint32_t handle;
    // The connection slot the session uses now. Changed under the lock that orders a stop with
    // the TCP thread's events, read by the TCP thread without it.
    std::atomic<uint32_t> slot;
    uint32_t timeout;
    HttpIpAddr remote;
    // The local address the caller asked to bind to (all zero: none) and the one the last
    // connection got: a connection's own address never decides the next one's bind.
    HttpIpAddr bindAddr;
    HttpIpAddr local;
    char localIface[16];
    uint16_t serverPort;
    uint16_t proxyPort;
    char *host;
    char *path;
    uint32_t ipv6;
    uint32_t hostIsAddress;
    char *authLine;
    char *proxyHost;
    char *proxyAuthLine;
    HttpCredential *serverCred;
    HttpCredential *proxyCred;
    uint32_t redirects;
    uint32_t requestsSent;
    uint32_t responsesCompleted;
    uint32_t disconnectRequested;
    uint32_t stopRequested;
    uint32_t serverAttempts;
    uint32_t proxyAttempts;
    uint32_t chunked;
    // Read by the TCP thread while a caller may change the scheme of the next request.
    std::atomic<uint32_t> connFlags;
    uint32_t dscp;
    uint8_t *chunkBuf;
    uint32_t chunkHeld;
    uint32_t chunkRemainder;
    uint32_t exchange;
    uint32_t headerResult;
    HttpMessage *response;
    // Receive buffer: every response byte passes through it.
    uint32_t parsed;
    uint32_t filled;
    uint32_t recvSize;
    uint8_t *recv;
    HttpRecvBuf *userBuf;
    HttpSendBuf send;
    uint8_t *bodyCopy;
    uint32_t bodyLength;
    uint32_t bodyCopySize;
    HttpRequest request;
    VqspHttpCallback callback;
    uintptr_t userData;
    uint32_t connectTimeout;
    uint32_t rcvBuf;
    uint32_t downloadDelay;
    void *tlsCtl;
    uint32_t maxRedirects;
    VqspHttpDnsFunc dns;
    uint32_t credMode;
    char *credText;
    uint32_t noReconnect;
    // Server credentials over plain HTTP only when the caller allows it.
    uint32_t plainAuth;
    // The current request was redirected to another origin: its credentials stay behind.
    uint32_t crossOrigin;
    // The reconnection thread is connecting the session again: it alone may end the session
    // then, and carries out a stop that arrives meanwhile once its connect has returned.
    // Changed under the lock that orders a stop with the TCP thread's events.
    uint32_t reconnecting;
    // Guards the head in the send record between the thread that builds and writes it and the
    // TCP thread that completes a head the connection took only in part.
    pthread_mutex_t sendLock;
};

// ---- Library ------------------------------------------------------------------------------

// The global resolver given to the first VQSP_HTTP_ClientInit.
VqspHttpDnsFunc HttpGlobalDns();
bool HttpClientInitialised();
// Session of a handle with the API's checks: 0, or the code for a bad handle
// (badHandleCode), a slot without session or a session without magic.
uint32_t HttpGetSession(uint32_t handle, HttpSession **out, uint32_t badHandleCode);
// A new holder of the session record; the last one to let go frees it.
void HttpHoldSession(HttpSession *s);
void HttpReleaseSession(HttpSession *s);
// The record of a live handle with hold applied to it while the handle table cannot change
// (a session ends by leaving the table first), or null.
void *HttpInstHold(uint32_t handle, void (*hold)(void *));
void HttpRaise(HttpSession *s, uint32_t event);
void HttpFreeText(char *&text);     // frees and nulls
void HttpWipeText(char *&text);     // overwrites with zeros, frees and nulls
char *HttpDup(const char *text);    // new copy or null
char *HttpDupN(const char *text, size_t n);
// Protocol words compare without case in ASCII only, whatever the process's locale.
inline uint8_t HttpAsciiLower(uint8_t c)
{
    return static_cast<uint8_t>(static_cast<unsigned>(c - 'A') < 26u ? c + ('a' - 'A') : c);
}
// The first n bytes of text are the ASCII word, case aside.
inline bool HttpSameNoCase(const uint8_t *text, const char *word, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (HttpAsciiLower(text[i]) != HttpAsciiLower(static_cast<uint8_t>(word[i]))) {
            return false;
        }
    }
    return true;
}
bool HttpStartsWithNoCase(const char *text, const char *prefix);
bool HttpStartsWithNoCase(const uint8_t *text, uint32_t length, const char *prefix);

// ---- Authentication helpers -------------------------------------------------------------------

void HttpChallengeTableInit(HttpChallengeTable *table);
void HttpChallengeTableClear(HttpChallengeTable *table);
// 32 characters of cnonce from 33 random bytes; false when the draw failed.
bool HttpMakeCnonce(char out[33]);
// The stored password as a new text (wipe it after use), or null.
char *HttpDecryptPassword(const HttpCredential *cred);
void HttpDestroyCredential(HttpCredential *&cred);

// ---- Request building and the response side -----------------------------------------------

inline const char *HttpMethodOf(const HttpSession *s)
{
    return s->request.method != nullptr ? s->request.method : "GET";
}
inline bool HttpIsHeadRequest(const HttpSession *s) { return HttpStartsWithNoCase(HttpMethodOf(s), "HEAD"); }
// A tunnel through the proxy is asked for and not up yet.
inline bool HttpTunnelPending(const HttpSession *s)
{
    return (s->connFlags & (HTTP_CONN_TUNNEL | HTTP_CONN_TUNNEL_UP)) == HTTP_CONN_TUNNEL;
}
// Blank of header and parameter texts.
inline bool HttpIsBlank(char c) { return c == ' ' || c == '\t'; }
// Overwrites a text that held a secret with zeros (its length stays).
void HttpWipeString(std::string &text);

// The index-th response header whose name begins with name (any case), or null.
const HttpHeaderNode *HttpFindHeader(const HttpMessage *m, const char *name, uint32_t index);
// The TCP thread reads what arrived for the session and takes it as far as it goes.
void HttpOnReadable(HttpSession *s);
// Closes the session's connection from the TCP thread's side (the end is event 14).
void HttpCloseFromThread(HttpSession *s);
// Marks the session as disconnecting and closes its connection, from any thread (the end is
// event 14); the result of the close command.
uint32_t HttpDisconnectSession(HttpSession *s);

uint32_t HttpSendHead(HttpSession *s, bool newRequest);
uint32_t HttpSendTunnelRequest(HttpSession *s);
// Follows the Location header of the session's response (host, path, port, scheme and the
// request's URL change; credentials stay with their origin): false when it cannot be followed.
bool HttpFollowRedirect(HttpSession *s);
void HttpResetReceive(HttpSession *s);
// Stops a session: 0 when its end comes later as event 15 (its connection is being closed, or
// the TCP thread is in the middle of telling it of an event and finishes the stop once the
// callback has returned, or a stop is already under way); 1 when it had no connection and was
// destroyed at once.
uint32_t HttpStopSession(HttpSession *s);
// A stop of the session is under way (or done).
bool HttpSessionStopping(HttpSession *s);
// Starts the detached thread that connects the session again; the session is left to that
// thread until its connect has returned.
uint32_t HttpStartReconnect(HttpSession *s);
// The session takes a newly opened slot: 0, or the code for a session whose stop is under way
// (the slot is then the caller's to give back). A slot the session used before is closed
// without an event for the session: a session has one connection at a time.
uint32_t HttpTakeSlot(HttpSession *s, uint32_t slot);
// Gives back a slot the session opened but will not use (the slot is closed without an event
// for the session).
void HttpGiveBackSlot(HttpSession *s, uint32_t slot);
// Connects a session (the name lookup, a slot and the connect): 0 or the failure's code.
uint32_t HttpConnectSession(HttpSession *s);

// Copies bytes into the caller's registered buffer, raising event 8 whenever it fills:
// 0, or 1 when the record is unusable (event 13 raised).
uint32_t HttpCopyToUserBuf(HttpSession *s, const uint8_t *data, uint32_t length);

// ---- Chunked bodies --------------------------------------------------------------------------

// What the chunk decoder hands its output and its outcomes to.
class HttpChunkSink {
public:
    virtual ~HttpChunkSink() = default;
    // Takes one piece of chunk data: true, or false when it cannot be kept.
    virtual bool Put(const uint8_t *data, uint32_t length) = 0;
    // A piece was delivered (event 9).
    virtual void Part() = 0;
    // The last chunk arrived.
    virtual void End() = 0;
    // The body is broken or could not be kept (event 13).
    virtual void Fail() = 0;
};

// Decodes the chunked body bytes in buffer[headerLength .. *filled). *remainder carries the
// part of a chunk (data still missing plus 2 for its CR LF) across calls. Bytes of an
// incomplete size line are moved to buffer + headerLength and *filled is set to keep them;
// otherwise *filled goes back to headerLength once the bytes are used. Returns false when
// decoding ended with a failure.
bool HttpChunkDecode(uint8_t *buffer, uint32_t headerLength, uint32_t *filled, uint32_t *remainder,
                     HttpChunkSink &sink);

// ---- The TLS layer, as this client uses it ------------------------------------------------

bool HttpTlsLayerReady();
int HttpTlsSocket(int family, int type, int protocol);
int HttpTlsConnect(int sock, const struct sockaddr *address, socklen_t length, int *error, const char *serverName);
int HttpTlsSelect(KsopFdSet *readSet, KsopFdSet *writeSet, KsopFdSet *exceptSet, struct timeval *timeout);
// One read: the count, 0 for a closed stream, -1 on failure; *wants is true when TLS only
// needs to read or write more before data can come.
int HttpTlsRead(int sock, void *buffer, uint32_t length, bool *wants);
int HttpTlsWrite(int sock, const void *data, uint32_t length);
int HttpTlsClose(int sock);
bool HttpTlsIsTlsSocket(int sock);
bool HttpTlsHandshakeDone(int sock);
bool HttpTlsHandshakeFailed(int sock);
bool HttpTlsPending(int sock);
void HttpTlsTcpUp(int sock);
void HttpTlsStartInTunnel(int sock);
// Registers a TLS connection's socket with its settings, URL and user data (and the tunnel
// phase through a proxy): 0 or the client's code for the step that failed.
uint32_t HttpTlsRegister(int sock, void *ctlPara, const char *url, uintptr_t userData, bool tunnel);

// ---- Logging ----------------------------------------------------------------------------------

#define HTTP_LOG_ERROR 1u
#define HTTP_LOG_INFO 3u
#define HTTP_LOG(level, module, ...) \
    CastModuleLog((uint8_t)(level), (module), (uint8_t)(sizeof(module) - 1u), (uint32_t)__LINE__, __VA_ARGS__)

// ---- Test seams ------------------------------------------------------------------------------

// Every library log line is also shown to the tap (null: none).
typedef void (*HttpLogTapSeam)(uint32_t level, const char *text);
void HttpLogSetTapForTest(HttpLogTapSeam tap);
// The TCP thread's clock in seconds (null: system run time).
typedef uint32_t (*HttpClockSeam)(void);
void HttpTcpSetClockForTest(HttpClockSeam clock);
// Shown each TCP event of a slot just before the session side hears of it (null: none).
typedef void (*HttpTcpEventSeam)(uint32_t slot, uint32_t tcpEvent);
void HttpTcpSetEventSeamForTest(HttpTcpEventSeam seam);
// The control socket's bound port (0 when none), for tests that send it foreign datagrams.
uint16_t HttpTcpControlPortForTest();
// Commands waiting for the TCP thread.
size_t HttpTcpQueuedCommandsForTest();
// Pause after a proxied IPv6 head and after a disconnect, in microseconds (test: 0).
void HttpSetPausesForTest(uint32_t headPauseUs, uint32_t disconnectPauseUs);
uint32_t HttpDisconnectPauseUs();

#endif
