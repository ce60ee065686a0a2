// Request building and the session side of the event flow: what a session does when its
// connection comes up, becomes writable, has data, fails or closes; header parsing,
// authentication challenges, redirects, body delivery, chunked bodies, keep-alive re-sends,
// the proxy tunnel and the automatic reconnection.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <openssl/crypto.h>

#include "http_internal.h"
#include "vyra_common.h"
#include "vyra_os_thread.h"

namespace {

const char kModule[] = "http_client";
std::atomic<uint32_t> g_headPauseUs{600};
std::atomic<uint32_t> g_disconnectPauseUs{300000};

// The session the TCP thread is telling of a TCP event. A stop from another thread that finds
// the session without a slot in that moment leaves the session to the TCP thread, which ends it
// with event 15 once the callback has returned: destroying it at once would free it under the
// callback. The lock also orders a stop's look at the slot with the TCP thread letting go of
// it, so that one of the two always sees the other.
struct Delivery {
    std::mutex mu;
    HttpSession *session = nullptr;
    pthread_t thread{};
    bool stopHandedOver = false;
};
Delivery g_delivery;

// The session lets go of its slot (when it still holds that one); true when a stop was
// requested by then, so that the connection's end becomes event 15.
bool ReleaseSlot(HttpSession *s, uint32_t index)
{
    std::lock_guard<std::mutex> lock(g_delivery.mu);
    if (s->slot == index) {
        s->slot = HTTP_NO_SLOT;
    }
    return s->stopRequested != 0;
}

void FinishStop(HttpSession *s)
{
    const uint32_t handle = s->handle;
    HttpRaise(s, VQSP_HTTP_EVT_STOPPED);
    clientDestroySession(handle);
}

// With the delivery lock held: true when the calling thread may end a stopped session now.
// The reconnection thread holds a session until its connect has returned; a session the TCP
// thread is telling of an event on another thread is ended by that thread once it is done.
bool MayEndNow(HttpSession *s)
{
    if (s->reconnecting != 0) {
        return false;
    }
    if (g_delivery.session == s && pthread_equal(g_delivery.thread, pthread_self()) == 0) {
        g_delivery.stopHandedOver = true;
        return false;
    }
    return true;
}

// Ends a stopped session with event 15 unless another thread holds it and ends it itself.
void EndStopped(HttpSession *s)
{
    bool now;
    {
        std::lock_guard<std::mutex> lock(g_delivery.mu);
        now = MayEndNow(s);
    }
    if (now) {
        FinishStop(s);
    }
}

const char *Method(const HttpSession *s) { return s->request.method != nullptr ? s->request.method : "GET"; }

bool IsHead(const HttpSession *s) { return HttpStartsWithNoCase(Method(s), "HEAD"); }

bool TunnelPending(const HttpSession *s)
{
    return (s->connFlags & (HTTP_CONN_TUNNEL | HTTP_CONN_TUNNEL_UP)) == HTTP_CONN_TUNNEL;
}

// Appends one formatted piece to the head; it must fit with room for a terminator.
bool Append(HttpSendBuf &b, const char *format, ...) __attribute__((format(printf, 2, 3)));
bool Append(HttpSendBuf &b, const char *format, ...)
{
    const uint32_t room = b.size - b.length;
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(reinterpret_cast<char *>(b.data) + b.length, room, format, ap);
    va_end(ap);
    if (n < 0 || static_cast<uint32_t>(n) >= room) {
        return false;
    }
    b.length += static_cast<uint32_t>(n);
    return true;
}

uint32_t Send(HttpSession *s)
{
    uint32_t count = 0;
    return HTTP_TcpCltSend(s->slot, &s->send, &count);
}

// Bytes of one response header (the index-th whose name begins with name, any case).
const HttpHeaderNode *FindHeader(const HttpMessage *m, const char *name, uint32_t index)
{
    if (m == nullptr) {
        return nullptr;
    }
    for (const HttpHeaderNode *h = m->first; h != nullptr; h = h->next) {
        if (HttpStartsWithNoCase(m->headerBlock + h->nameOffset, h->nameLength, name) && index-- == 0) {
            return h;
        }
    }
    return nullptr;
}

bool HeaderStartsWith(const HttpMessage *m, const char *name, const char *prefix)
{
    const HttpHeaderNode *h = FindHeader(m, name, 0);
    const uint32_t length = h != nullptr ? (h->valueLength > 255 ? 255 : h->valueLength) : 0;
    return h != nullptr && HttpStartsWithNoCase(m->headerBlock + h->valueOffset, length, prefix);
}

void ResetAttempts(HttpSession *s)
{
    s->serverAttempts = 0;
    s->proxyAttempts = 0;
}

void FreeResponse(HttpSession *s)
{
    LibStrHTTP_DestructPacket(s->response);
    s->response = nullptr;
}

void CloseFromThread(HttpSession *s)
{
    s->disconnectRequested = 1;
    (void)HTTP_TcpCltClose(s->slot);
}

void EndReset(HttpSession *s)
{
    s->chunkHeld = 0;
    s->filled = 0;
    s->parsed = 0;
    s->headerResult = 0;
}

void ResendCheck(HttpSession *s)
{
    const HttpMessage *m = s->response;
    const int32_t status = m != nullptr ? m->status : 0;
    const bool again = (!HeaderStartsWith(m, "Connection", "close") && status == 401) ||
                       ((HeaderStartsWith(m, "Connection", "Keep-Alive") ||
                         HeaderStartsWith(m, "Proxy-Connection", "Keep-Alive")) &&
                        status == 407);
    if (!again) {
        return; // the peer closes; the reconnection sends the head again
    }
    const uint32_t ret = TunnelPending(s) ? HttpSendTunnelRequest(s) : HttpSendHead(s, false);
    if (ret != 0) {
        HttpRaise(s, VQSP_HTTP_EVT_CLOSED);
    }
}

// ---- Chunked bodies -----------------------------------------------------------------------------

class SessionChunkSink : public HttpChunkSink {
public:
    explicit SessionChunkSink(HttpSession *s) : s_(s) {}

    bool Put(const uint8_t *data, uint32_t length) override
    {
        if (s_->userBuf != nullptr) {
            return HttpCopyToUserBuf(s_, data, length) == 0;
        }
        if (s_->chunkBuf == nullptr || length > HTTP_CHUNK_BUF_SIZE) {
            return false;
        }
        if (length > HTTP_CHUNK_BUF_SIZE - s_->chunkHeld) {
            // Let the caller take what is held before the buffer is used again; bytes never
            // delivered are not overwritten.
            HttpRaise(s_, VQSP_HTTP_EVT_CHUNK_DATA);
            if (s_->magic != HTTP_SESSION_MAGIC || length > HTTP_CHUNK_BUF_SIZE - s_->chunkHeld) {
                HTTP_LOG(HTTP_LOG_ERROR, kModule, "chunk buffer full, %u bytes held", s_->chunkHeld);
                return false;
            }
        }
        std::memcpy(s_->chunkBuf + s_->chunkHeld, data, length);
        s_->chunkHeld += length;
        return true;
    }

    void Part() override { HttpRaise(s_, VQSP_HTTP_EVT_CHUNK_DATA); }

    void End() override
    {
        HttpSession *s = s_;
        s->responsesCompleted++;
        s->chunkRemainder = 0;
        const uint32_t state = s->exchange;
        if (state != HTTP_XCHG_OUTSTANDING) {
            HttpRaise(s, VQSP_HTTP_EVT_COMPLETE);
        }
        const uint32_t headerLength = s->response != nullptr ? s->response->headerLength : 0;
        if (headerLength < s->recvSize) {
            std::memset(s->recv + headerLength, 0, s->recvSize - headerLength);
        }
        s->bodyLength = 0;
        s->filled = 0;
        s->parsed = 0;
        s->headerResult = 0;
        ResetAttempts(s);
        if (state == HTTP_XCHG_BODY) {
            s->exchange = HTTP_XCHG_IDLE;
        } else if (state == HTTP_XCHG_OUTSTANDING) {
            ResendCheck(s);
        }
    }

    void Fail() override { HttpRaise(s_, VQSP_HTTP_EVT_ERROR); }

private:
    HttpSession *s_;
};

void CompleteChunked(HttpSession *s)
{
    if (s->userBuf == nullptr && s->chunkBuf == nullptr) {
        s->chunkBuf = static_cast<uint8_t *>(std::calloc(1, HTTP_CHUNK_BUF_SIZE));
        if (s->chunkBuf == nullptr) {
            HttpRaise(s, VQSP_HTTP_EVT_ERROR);
            return;
        }
    }
    SessionChunkSink sink(s);
    const uint32_t headerLength = s->response->headerLength;
    (void)HttpChunkDecode(s->recv, headerLength, &s->filled, &s->chunkRemainder, sink);
    if (s->headerResult != 0) {
        s->parsed = headerLength; // the body area holds only what is not decoded yet
    }
}

// ---- Body completion -------------------------------------------------------------------------------

void CompleteBody(HttpSession *s)
{
    HttpMessage *m = s->response;
    if (m == nullptr) {
        return;
    }
    if (m->chunked != 0) {
        CompleteChunked(s);
        return;
    }
    if (IsHead(s) && s->exchange == HTTP_XCHG_BODY) {
        s->responsesCompleted++;
        s->exchange = HTTP_XCHG_IDLE;
        HttpRaise(s, VQSP_HTTP_EVT_COMPLETE);
        ResetAttempts(s);
        EndReset(s);
        return;
    }
    const uint32_t length = m->contentLength;
    const uint32_t waiting = s->filled - s->parsed;
    if (static_cast<uint64_t>(waiting) + m->bodyReceived < length) {
        if (IsHead(s) && s->exchange == HTTP_XCHG_OUTSTANDING) {
            ResendCheck(s);
            return;
        }
        m->bodyReceived += waiting;
        s->parsed = s->filled;
        return;
    }
    m->bodyReceived = length;
    s->responsesCompleted++;
    if (s->exchange == HTTP_XCHG_IDLE || s->exchange == HTTP_XCHG_OUTSTANDING) {
        if (s->redirects != 0) {
            HttpRaise(s, VQSP_HTTP_EVT_COMPLETE);
            ResetAttempts(s);
            EndReset(s);
            (void)HTTP_TcpCltClose(s->slot);
            return;
        }
        EndReset(s);
        ResendCheck(s);
        return;
    }
    s->exchange = HTTP_XCHG_IDLE;
    if (TunnelPending(s)) {
        s->connFlags |= HTTP_CONN_TUNNEL_UP;
        int32_t sock = -1;
        if (HTTP_TCPGetSocket(s->slot, &sock) == 0) {
            HttpTlsStartInTunnel(sock);
        }
    } else {
        HttpRaise(s, VQSP_HTTP_EVT_COMPLETE);
        ResetAttempts(s);
    }
    EndReset(s);
}

// ---- Processing received bytes ---------------------------------------------------------------------

void FailBranch(HttpSession *s)
{
    s->responsesCompleted++;
    HttpRaise(s, VQSP_HTTP_EVT_ERROR);
}

void ParseError(HttpSession *s)
{
    HttpRaise(s, VQSP_HTTP_EVT_ERROR);
    FreeResponse(s);
    s->chunkHeld = 0;
    s->parsed = 0;
    s->filled = 0;
    s->headerResult = 0;
    ResetAttempts(s);
    s->exchange = HTTP_XCHG_IDLE;
}

// Origin of a URL as scheme, host and port.
bool SameOrigin(const HttpSession *s, bool tls, const char *host, uint16_t port)
{
    return tls == ((s->connFlags & HTTP_CONN_TLS) != 0) && s->host != nullptr && std::strcmp(s->host, host) == 0 &&
           s->serverPort == port;
}

} // namespace

// Follows a Location header: false when the redirect cannot be followed.
bool HttpFollowRedirect(HttpSession *s)
{
    const HttpMessage *m = s->response;
    const HttpHeaderNode *h = FindHeader(m, "Location", 0);
    if (h == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, kModule, "redirect without Location");
        return false;
    }
    const char *value = reinterpret_cast<const char *>(m->headerBlock + h->valueOffset);
    for (uint32_t i = 0; i < h->valueLength; ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c <= ' ' || c == 0x7F) {
            // It would become part of the next request line and split it (a URL holds no
            // blank or control character as it stands).
            HTTP_LOG(HTTP_LOG_ERROR, kModule, "Location with a blank or control character refused");
            return false;
        }
    }
    char *url = HttpDupN(value, h->valueLength);
    if (url == nullptr) {
        return false;
    }
    const bool tls = url[0] == '/' ? (s->connFlags & HTTP_CONN_TLS) != 0 : HttpStartsWithNoCase(url, "https");
    if (!tls && (s->connFlags & HTTP_CONN_TLS) != 0) {
        HTTP_LOG(HTTP_LOG_ERROR, kModule, "redirect from https to plain http refused");
        std::free(url);
        return false;
    }
    char *host = nullptr;
    char *path = nullptr;
    uint16_t port = 0;
    uint32_t ipv6 = 0;
    if (url[0] == '/') {
        // A path alone stays on the current origin.
        host = HttpDup(s->host);
        path = HttpDup(url);
        port = s->serverPort;
        ipv6 = s->ipv6;
        char absolute[4096 + 64];
        std::snprintf(absolute, sizeof absolute, "%s://%s%s%s:%u%s", tls ? "https" : "http", ipv6 == 1 ? "[" : "",
                      host != nullptr ? host : "", ipv6 == 1 ? "]" : "", static_cast<unsigned>(port), url);
        std::free(url);
        url = HttpDup(absolute);
        if (host == nullptr || path == nullptr || url == nullptr) {
            std::free(host);
            std::free(path);
            std::free(url);
            return false;
        }
    } else if (HTTP_ParseUri(url, &host, &port, &path, &ipv6) != 0) {
        std::free(url);
        return false;
    }
    if (path == nullptr) {
        path = HttpDup("/");
    }
    // The new host is looked up by the reconnection that follows every redirect, never here:
    // a lookup would hold the one thread of every session's connections.
    if (path == nullptr || host == nullptr || host[0] == '\0') {
        std::free(url);
        std::free(host);
        std::free(path);
        return false;
    }
    if (!SameOrigin(s, tls, host, port)) {
        // Credentials given for one origin never go to another.
        HttpWipeText(s->authLine);
        s->crossOrigin = 1;
    }
    if (tls) {
        s->connFlags |= HTTP_CONN_TLS;
    }
    HttpFreeText(s->host);
    HttpFreeText(s->path);
    HttpFreeText(s->request.url);
    s->host = host;
    s->path = path;
    s->request.url = url;
    s->serverPort = port;
    s->ipv6 = ipv6;
    return true;
}

namespace {

uint32_t Decide(HttpSession *s)
{
    HttpMessage *m = s->response;
    const uint8_t *body = s->bodyCopy;
    const uint32_t bodyLength = s->bodyLength < HTTP_BODY_COPY_SIZE ? s->bodyLength : HTTP_BODY_COPY_SIZE - 1;
    if (m->status == 407) {
        m->bodyReceived += s->filled - s->parsed;
        HttpRaise(s, VQSP_HTTP_EVT_407);
        if (s->magic != HTTP_SESSION_MAGIC) {
            return HTTP_AUTH_NOTHING;
        }
        if (s->proxyHost == nullptr || (s->connFlags & HTTP_CONN_TUNNEL_UP) != 0) {
            // Inside an established tunnel (or without a proxy) the 407 comes from the origin:
            // no credential of ours answers it.
            HTTP_LOG(HTTP_LOG_ERROR, kModule, "407 from beyond the proxy not answered");
            return HTTP_AUTH_FAILED;
        }
        if (s->proxyCred != nullptr) {
            char *password = HttpDecryptPassword(s->proxyCred);
            if (password == nullptr) {
                return HTTP_AUTH_NO_MEMORY;
            }
            const uint32_t r = HTTPAuthor_ClientAuthor(m, s->proxyAttempts, s->proxyCred->user, password, s->path,
                                                       &s->proxyAuthLine, TunnelPending(s) ? "CONNECT" : Method(s),
                                                       body, bodyLength, s->credMode, s->credText);
            HttpWipeText(password);
            return r;
        }
    }
    const char *user = nullptr;
    char *password = nullptr;
    if (s->serverCred != nullptr) {
        const bool plain = (s->connFlags & HTTP_CONN_TLS) == 0;
        if (plain && s->plainAuth == 0) {
            HTTP_LOG(HTTP_LOG_INFO, kModule, "credentials are not sent over plain HTTP");
        } else if (s->crossOrigin != 0) {
            HTTP_LOG(HTTP_LOG_INFO, kModule, "credentials are not sent to a redirected origin");
        } else {
            password = HttpDecryptPassword(s->serverCred);
            if (password == nullptr) {
                return HTTP_AUTH_NO_MEMORY;
            }
            user = s->serverCred->user;
        }
    }
    // The caller's own credential line belongs to the first origin as much as a password does.
    const bool ownText = s->crossOrigin == 0;
    const uint32_t r = HTTPAuthor_ClientAuthor(m, s->serverAttempts, user, password, s->path, &s->authLine,
                                               Method(s), body, bodyLength, ownText ? s->credMode : 0u,
                                               ownText ? s->credText : nullptr);
    HttpWipeText(password);
    return r;
}

// A head that fills the whole receive buffer without ending can never be read: the
// connection is closed (event 13, then 12) instead of reading into a full buffer forever.
void HeadFailed(HttpSession *s, bool bufferFull)
{
    ParseError(s);
    if (bufferFull && s->magic == HTTP_SESSION_MAGIC && s->slot != HTTP_NO_SLOT) {
        HTTP_LOG(HTTP_LOG_ERROR, kModule, "response head longer than %u bytes", s->recvSize);
        (void)HTTP_TcpCltClose(s->slot);
    }
}

void ProcessHeader(HttpSession *s)
{
    const bool full = s->filled >= s->recvSize;
    s->headerResult = HTTP_ReadHeader(s->recv, s->recvSize, &s->parsed, &s->filled, &s->response, Method(s));
    if (s->headerResult == HTTP_HEADER_NEED_MORE) {
        return;
    }
    if (s->headerResult == HTTP_HEADER_ERROR) {
        HTTP_LOG(HTTP_LOG_ERROR, kModule, "HTTP_ReadHeader failed");
        HeadFailed(s, full);
        return;
    }
    HttpMessage *m = s->response;
    if (m->status == 401 ||
        (m->status == 206 && FindHeader(m, "WWW-Authenticate", 0) != nullptr)) {
        HttpRaise(s, VQSP_HTTP_EVT_401);
        if (s->magic != HTTP_SESSION_MAGIC) {
            return;
        }
    }
    uint32_t result = Decide(s);
    if (s->magic != HTTP_SESSION_MAGIC) {
        return;
    }
    OPENSSL_cleanse(s->bodyCopy, s->bodyCopySize);
    if (result == HTTP_AUTH_LINE_BUILT) {
        s->exchange = HTTP_XCHG_OUTSTANDING;
    }
    if (m->chunked != 0) {
        s->chunked = 1;
    }
    switch (result) {
    case HTTP_AUTH_NOTHING:
        return;
    case HTTP_AUTH_ORDINARY:
        if (s->userBuf != nullptr && m->chunked == 0) {
            if (s->filled < m->headerLength) {
                FailBranch(s);
                return;
            }
            if (HttpCopyToUserBuf(s, s->recv + m->headerLength, s->filled - m->headerLength) != 0) {
                return;
            }
        }
        s->exchange = HTTP_XCHG_BODY;
        CompleteBody(s);
        return;
    case HTTP_AUTH_FAILED:
        s->responsesCompleted++;
        s->exchange = HTTP_XCHG_IDLE;
        HttpRaise(s, m->status == 407 ? VQSP_HTTP_EVT_PROXY_AUTH_FAIL : VQSP_HTTP_EVT_AUTH_FAIL);
        return;
    case HTTP_AUTH_REDIRECT:
        ResetAttempts(s);
        s->redirects++;
        if (s->redirects > s->maxRedirects || !HttpFollowRedirect(s)) {
            FailBranch(s);
            return;
        }
        s->exchange = HTTP_XCHG_OUTSTANDING;
        result = HTTP_AUTH_LINE_BUILT;
        break;
    case HTTP_AUTH_LINE_BUILT:
        if (m->status == 206 || m->status == 407) {
            s->proxyAttempts++;
        } else if (m->status == 401) {
            s->serverAttempts++;
        }
        break;
    default:
        FailBranch(s);
        return;
    }
    if ((s->headerResult == HTTP_HEADER_BODY_PENDING && IsHead(s)) || m->chunked != 0 ||
        s->headerResult == HTTP_HEADER_COMPLETE) {
        CompleteBody(s);
    }
}

void ProcessReceived(HttpSession *s)
{
    if (s->exchange == HTTP_XCHG_BODY) {
        if (s->headerResult == HTTP_HEADER_NEED_MORE) {
            const bool full = s->filled >= s->recvSize;
            s->headerResult =
                HTTP_ReadHeader(s->recv, s->recvSize, &s->parsed, &s->filled, &s->response, Method(s));
            if (s->headerResult == HTTP_HEADER_NEED_MORE) {
                return;
            }
            if (s->headerResult == HTTP_HEADER_ERROR) {
                HeadFailed(s, full);
                return;
            }
        }
        if (s->headerResult == HTTP_HEADER_BODY_PENDING || s->headerResult == HTTP_HEADER_COMPLETE) {
            CompleteBody(s);
        } else {
            ParseError(s);
        }
        return;
    }
    if (s->headerResult == HTTP_HEADER_BODY_PENDING || s->headerResult == HTTP_HEADER_COMPLETE) {
        CompleteBody(s);
        return;
    }
    ProcessHeader(s);
}

void ReadIntoReceiveBuffer(HttpSession *s)
{
    if (s->filled >= s->recvSize && s->response != nullptr) {
        // Body bytes already counted are dropped to make room.
        s->filled = s->response->headerLength;
        s->parsed = s->response->headerLength;
    }
    if (s->filled >= s->recvSize) {
        // A head that fills the buffer leaves no room for what follows it.
        HeadFailed(s, true);
        return;
    }
    HttpRecvBuf b{s->recv, s->recvSize, s->filled};
    uint32_t closed = 0;
    if (HTTP_TcpCltReceive(s->slot, &b, &closed, s->downloadDelay) != 0) {
        HttpRaise(s, VQSP_HTTP_EVT_READ_FAIL);
        return;
    }
    if (closed != 0) {
        s->connFlags &= ~HTTP_CONN_TUNNEL;
    }
    const bool grew = b.used != s->filled;
    s->filled = b.used;
    if (grew) {
        ProcessReceived(s);
    }
}

void OnReadable(HttpSession *s)
{
    switch (s->headerResult) {
    case HTTP_HEADER_NEED_MORE:
        if (s->userBuf == nullptr) {
            HttpRaise(s, VQSP_HTTP_EVT_RECV_HINT);
            if (s->magic != HTTP_SESSION_MAGIC) {
                return;
            }
        }
        ReadIntoReceiveBuffer(s);
        return;
    case HTTP_HEADER_BODY_PENDING:
        if (s->response != nullptr && s->response->chunked == 0 && s->userBuf != nullptr &&
            s->exchange == HTTP_XCHG_BODY) {
            HttpRecvBuf *u = s->userBuf;
            const uint32_t before = u->used;
            uint32_t closed = 0;
            if (HTTP_TcpCltReceive(s->slot, u, &closed, s->downloadDelay) != 0) {
                HttpRaise(s, VQSP_HTTP_EVT_READ_FAIL);
                return;
            }
            const uint32_t n = u->used - before;
            s->filled += n;
            if (n != 0) {
                const bool full = u->used >= u->size;
                ProcessReceived(s);
                if (full && s->magic == HTTP_SESSION_MAGIC) {
                    HttpRaise(s, VQSP_HTTP_EVT_BUFFER_FULL);
                }
            }
            return;
        }
        ReadIntoReceiveBuffer(s);
        return;
    default:
        CloseFromThread(s);
        return;
    }
}

void OnClosed(HttpSession *s, HttpTcpSlot *slot, uint32_t index)
{
    // The slot is closed once this event returns: the session lets go of it first, so that
    // whatever the caller does on the event (stop, connect again) never meets the old slot.
    slot->session = nullptr;
    const bool stop = ReleaseSlot(s, index);
    s->connFlags &= ~(HTTP_CONN_TUNNEL_UP | 0x08u | HTTP_CONN_HANDSHAKE_DONE | HTTP_CONN_HANDSHAKE_FAIL);
    if (s->exchange == HTTP_XCHG_OUTSTANDING && s->noReconnect == 0 && !stop && s->disconnectRequested == 0) {
        // The request stays outstanding until the new connection is up and the head is sent
        // again (sending it starts the exchange over, so a peer that keeps closing ends it).
        if (HttpStartReconnect(s) != 0) {
            HttpRaise(s, VQSP_HTTP_EVT_ERROR);
        }
        return;
    }
    if (stop) {
        EndStopped(s);
        return;
    }
    if (s->disconnectRequested != 0) {
        s->disconnectRequested = 0;
        HttpRaise(s, VQSP_HTTP_EVT_DISCONNECTED);
        return;
    }
    HttpRaise(s, VQSP_HTTP_EVT_CLOSED);
}

void OnUp(HttpSession *s)
{
    if (TunnelPending(s) && HttpSendTunnelRequest(s) != 0) {
        HttpRaise(s, VQSP_HTTP_EVT_CLOSED);
        return;
    }
    if ((s->connFlags & (HTTP_CONN_TLS | HTTP_CONN_HANDSHAKE_DONE)) == HTTP_CONN_TLS) {
        return; // the second "up" comes when the handshake is done
    }
    if (s->exchange == HTTP_XCHG_OUTSTANDING) {
        if (HttpSendHead(s, false) != 0) {
            HttpRaise(s, VQSP_HTTP_EVT_CLOSED);
        }
        return;
    }
    HttpRaise(s, VQSP_HTTP_EVT_CONNECTED);
}

void OnWritable(HttpSession *s)
{
    uint32_t completed = 0;
    bool rest;
    {
        (void)pthread_mutex_lock(&s->sendLock);
        rest = s->send.written < s->send.length;
        if (rest) {
            // The rest of a head the connection took only in part.
            completed = Send(s);
        }
        (void)pthread_mutex_unlock(&s->sendLock);
    }
    if (rest) {
        if (completed != 0) {
            HttpRaise(s, VQSP_HTTP_EVT_CLOSED);
        }
        return;
    }
    const int32_t status = s->response != nullptr ? s->response->status : 0;
    if (status == 401 || status == 407 || TunnelPending(s)) {
        return;
    }
    HttpRaise(s, VQSP_HTTP_EVT_WRITABLE);
}

// A slot the session no longer uses (a reconnection gave it a new one): what it still
// receives is read and dropped, and it is closed.
void DiscardStaleSlot(uint32_t slotHandle, uint32_t tcpEvent)
{
    if (tcpEvent == HTTP_TCP_EVT_READABLE) {
        uint8_t discard[4096];
        HttpRecvBuf b{discard, sizeof discard, 0};
        uint32_t closed = 0;
        (void)HTTP_TcpCltReceive(slotHandle, &b, &closed, 0);
        std::printf("recv data %d\n", static_cast<int>(b.used));
        (void)HTTP_TcpCltClose(slotHandle);
    }
}

void Deliver(HttpSession *s, HttpTcpSlot *slot, uint32_t slotHandle, uint32_t tcpEvent)
{
    switch (tcpEvent) {
    case HTTP_TCP_EVT_CLOSED:
        OnClosed(s, slot, slotHandle);
        break;
    case HTTP_TCP_EVT_UP:
        OnUp(s);
        break;
    case HTTP_TCP_EVT_WRITABLE:
        OnWritable(s);
        break;
    case HTTP_TCP_EVT_READABLE:
        OnReadable(s);
        break;
    case HTTP_E_TCP_EVT_Connect_Fail: {
        // The slot is closed after this event: the session lets go of it first, so that a
        // stop or a new connect on the event never meets the old slot.
        const int error = errno;
        slot->session = nullptr;
        const bool stop = ReleaseSlot(s, slotHandle);
        // A disconnect asked for while connecting is answered by the failure: its flag must
        // not turn the next connection's close into event 14.
        s->disconnectRequested = 0;
        char text[128];
        (void)KSOP_StrError_S(text, sizeof text, error);
        HTTP_LOG(HTTP_LOG_ERROR, kModule, "CLIENT_TpfnTCPEvent:HTTP_E_TCP_EVT_Connect_Fail!errno=%d-%s", error, text);
        if (stop) {
            // The stop's close found the connect still trying; its end is this failure.
            EndStopped(s);
        } else {
            HttpRaise(s, VQSP_HTTP_EVT_CONNECT_FAIL);
        }
        break;
    }
    default:
        HttpRaise(s, VQSP_HTTP_EVT_ERROR);
        if (s->magic == HTTP_SESSION_MAGIC) {
            CloseFromThread(s);
        }
        break;
    }
}

void *ReconnectThread(void *arg)
{
    (void)OsPthreadSetName("clientReconnect");
    (void)pthread_detach(pthread_self());
    auto *s = static_cast<HttpSession *>(arg);
    // The session cannot end while this thread holds it (a stop only marks it), so the record
    // stays valid through the name lookup and the connect.
    const uint32_t ret = HttpConnectSession(s);
    bool stop;
    bool endNow = false;
    {
        std::lock_guard<std::mutex> lock(g_delivery.mu);
        s->reconnecting = 0;
        stop = s->stopRequested != 0;
        if (stop) {
            if (s->slot != HTTP_NO_SLOT) {
                // The new connection's close brings event 15 through the TCP thread.
                (void)HTTP_TcpCltClose(s->slot);
            } else {
                endNow = MayEndNow(s);
            }
        }
    }
    if (endNow) {
        FinishStop(s);
    } else if (!stop && ret != 0) {
        HttpRaise(s, VQSP_HTTP_EVT_CONNECT_FAIL);
    }
    return nullptr;
}

} // namespace

// ---- Chunk decoder --------------------------------------------------------------------------------

bool HttpChunkDecode(uint8_t *buffer, uint32_t headerLength, uint32_t *filled, uint32_t *remainder,
                     HttpChunkSink &sink)
{
    constexpr uint32_t kMaxSizeLine = 1024; // size text, extensions and line end
    uint32_t pos = headerLength;
    const uint32_t end = *filled;
    if (*remainder > 0) {
        const uint32_t avail = end - pos;
        if (*remainder > 2) {
            const uint32_t missing = *remainder - 2;
            const uint32_t take = avail < missing ? avail : missing;
            if (take > 0) {
                if (!sink.Put(buffer + pos, take)) {
                    sink.Fail();
                    return false;
                }
                sink.Part();
            }
            pos += take;
            *remainder -= take;
            if (*remainder > 2) {
                *filled = headerLength;
                return true;
            }
        }
        const uint32_t left = end - pos;
        if (left < *remainder) {
            *remainder -= left;
            *filled = headerLength;
            return true;
        }
        pos += *remainder;
        *remainder = 0;
    }
    for (;;) {
        const uint32_t left = end - pos;
        if (left == 0) {
            *filled = headerLength;
            return true;
        }
        uint32_t lineEnd = pos;
        while (lineEnd + 1 < end && !(buffer[lineEnd] == '\r' && buffer[lineEnd + 1] == '\n')) {
            ++lineEnd;
        }
        if (lineEnd + 1 >= end) {
            // The size line is not complete yet: keep it at the start of the body area.
            if (left > kMaxSizeLine) {
                sink.Fail();
                return false;
            }
            std::memmove(buffer + headerLength, buffer + pos, left);
            *filled = headerLength + left;
            return true;
        }
        // Size text: hex digits before a blank, the line end or a chunk extension (";...").
        uint32_t digits = 0;
        while (pos + digits < lineEnd && buffer[pos + digits] != ' ' && buffer[pos + digits] != ';' &&
               buffer[pos + digits] != '\t' && buffer[pos + digits] != '\0') {
            ++digits;
        }
        char text[9]{};
        if (digits == 0 || digits > 8) {
            *filled = headerLength;
            return true;
        }
        std::memcpy(text, buffer + pos, digits);
        const int32_t size = HTTP_HexStrToInteger(text, 8);
        if (size < -1) {
            sink.Fail();
            return false;
        }
        if (size == -1) {
            *filled = headerLength;
            return true;
        }
        if (size == 0) {
            sink.End();
            return true;
        }
        pos = lineEnd + 2;
        const uint32_t chunk = static_cast<uint32_t>(size);
        const uint32_t avail = end - pos;
        if (static_cast<uint64_t>(chunk) + 2 <= avail) {
            if (!sink.Put(buffer + pos, chunk)) {
                sink.Fail();
                return false;
            }
            sink.Part();
            pos += chunk + 2;
            continue;
        }
        const uint32_t take = avail < chunk ? avail : chunk;
        if (take > 0 && !sink.Put(buffer + pos, take)) {
            sink.Fail();
            return false;
        }
        *remainder = chunk + 2 - avail;
        if (take > 0) {
            sink.Part();
        }
        *filled = headerLength;
        return true;
    }
}

// ---- Request heads ------------------------------------------------------------------------------------

void HttpResetReceive(HttpSession *s)
{
    s->parsed = 0;
    s->filled = 0;
    s->headerResult = 0;
    s->exchange = HTTP_XCHG_IDLE;
    s->chunked = 0;
    s->chunkHeld = 0;
    s->chunkRemainder = 0;
}

namespace {

class SendLock {
public:
    explicit SendLock(HttpSession *s) : s_(s) { (void)pthread_mutex_lock(&s_->sendLock); }
    ~SendLock() { (void)pthread_mutex_unlock(&s_->sendLock); }
    SendLock(const SendLock &) = delete;
    SendLock &operator=(const SendLock &) = delete;

private:
    HttpSession *s_;
};

} // namespace

uint32_t HttpSendHead(HttpSession *s, bool newRequest)
{
    SendLock lock(s);
    HttpResetReceive(s);
    if (newRequest) {
        s->redirects = 0;
        s->crossOrigin = 0;
    }
    HttpSendBuf &b = s->send;
    b.length = 0;
    b.written = 0;
    const char *method = Method(s);
    const char *version = s->request.version != nullptr ? s->request.version : "HTTP/1.1";
    const char *path = s->path != nullptr ? s->path : "/";
    const char *host = s->host != nullptr ? s->host : "";
    const char *open = s->ipv6 == 1 ? "[" : "";
    const char *close = s->ipv6 == 1 ? "]" : "";

    // The whole head's length first: a head that can never fit is told apart from one that
    // only misses the room for its terminator.
    uint64_t total = 0;
    if (s->proxyHost != nullptr) {
        total += std::strlen(method) + 1 + ((s->connFlags & HTTP_CONN_TLS) != 0 ? 8 : 7) + std::strlen(host) +
                 std::strlen(open) * 2 + 6 + std::strlen(path) + 1 + std::strlen(version) + 2;
    } else {
        total += std::strlen(method) + 1 + std::strlen(path) + 1 + std::strlen(version) + 2;
    }
    total += 5 + std::strlen(host) + std::strlen(open) * 2 + 2;
    for (const HttpHeaderItem *h = s->request.first; h != nullptr; h = h->next) {
        total += std::strlen(h->name) + 1 + std::strlen(h->value) + 2;
    }
    total += (s->proxyAuthLine != nullptr ? std::strlen(s->proxyAuthLine) : 0) +
             (s->authLine != nullptr ? std::strlen(s->authLine) : 0) + 2;
    if (total > HTTP_SEND_SIZE) {
        return VQSP_E_ERR_HTTP_HEAD_TOO_LONG;
    }

    bool ok;
    if (s->proxyHost != nullptr) {
        ok = Append(b, "%s %s%s%s%s:%u%s %s\r\n", method, (s->connFlags & HTTP_CONN_TLS) != 0 ? "https://" : "http://",
                    open, host, close, static_cast<unsigned>(s->serverPort), path, version);
    } else {
        ok = Append(b, "%s %s %s\r\n", method, path, version);
    }
    ok = ok && Append(b, "Host:%s%s%s\r\n", open, host, close);
    for (const HttpHeaderItem *h = s->request.first; ok && h != nullptr; h = h->next) {
        ok = Append(b, "%s:%s\r\n", h->name, h->value);
    }
    if (ok && s->proxyAuthLine != nullptr) {
        ok = Append(b, "%s", s->proxyAuthLine);
    }
    if (ok && s->authLine != nullptr) {
        ok = Append(b, "%s", s->authLine);
    }
    ok = ok && Append(b, "\r\n");
    if (!ok) {
        b.length = 0;
        return VQSP_E_ERR_HTTP_NO_ROOM;
    }
    if (s->response != nullptr) {
        s->response->status = 0;
    }
    const uint32_t ret = Send(s);
    if (ret != 0) {
        return ret;
    }
    s->requestsSent++;
    if (s->proxyHost != nullptr && s->ipv6 == 1 && g_headPauseUs.load() != 0) {
        (void)usleep(g_headPauseUs.load());
    }
    return 0;
}

uint32_t HttpSendTunnelRequest(HttpSession *s)
{
    SendLock lock(s);
    HttpResetReceive(s);
    HttpSendBuf &b = s->send;
    b.length = 0;
    b.written = 0;
    const char *host = s->host != nullptr ? s->host : "";
    bool ok = Append(b,
                     s->ipv6 == 1 ? "CONNECT [%s]:%u HTTP/1.0\r\nHost: %s\r\nContent-Length: 0\r\n"
                                    "Proxy-Connection: Keep-Alive\r\nPragma: no-cache\r\n"
                                  : "CONNECT %s:%u HTTP/1.0\r\nHost: %s\r\nContent-Length: 0\r\n"
                                    "Proxy-Connection: Keep-Alive\r\nPragma: no-cache\r\n",
                     host, static_cast<unsigned>(s->serverPort), host);
    if (ok && s->proxyAuthLine != nullptr) {
        ok = Append(b, "%s", s->proxyAuthLine);
    }
    ok = ok && Append(b, "\r\n");
    if (!ok) {
        b.length = 0;
        return VQSP_E_ERR_HTTP_NO_ROOM;
    }
    const uint32_t ret = Send(s);
    if (ret == 0) {
        s->requestsSent++;
    }
    return ret;
}

uint32_t HttpCopyToUserBuf(HttpSession *s, const uint8_t *data, uint32_t length)
{
    if (s->response != nullptr && s->response->status == 401) {
        return 0;
    }
    HttpRecvBuf *u = s->userBuf;
    if (u == nullptr || u->size == 0 || u->used > u->size) {
        HttpRaise(s, VQSP_HTTP_EVT_ERROR);
        return 1;
    }
    while (length > 0) {
        const uint32_t room = u->size - u->used;
        if (room == 0) {
            HttpRaise(s, VQSP_HTTP_EVT_ERROR); // the caller made no room at event 8
            return 1;
        }
        const uint32_t n = length < room ? length : room;
        std::memcpy(u->base + u->used, data, n);
        u->used += n;
        data += n;
        length -= n;
        if (u->used == u->size) {
            HttpRaise(s, VQSP_HTTP_EVT_BUFFER_FULL);
            if (s->magic != HTTP_SESSION_MAGIC || s->userBuf != u || u->used > u->size) {
                return 1;
            }
        }
    }
    return 0;
}

void HttpTakeSlot(HttpSession *s, uint32_t slot)
{
    std::lock_guard<std::mutex> lock(g_delivery.mu);
    s->slot = slot;
}

void HttpGiveBackSlot(HttpSession *s, uint32_t slot)
{
    if (HttpTcpSlot *record = HTTP_TcpCltGetArg(slot)) {
        record->session = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(g_delivery.mu);
        if (s->slot == slot) {
            s->slot = HTTP_NO_SLOT;
        }
    }
    (void)HTTP_TcpCltClose(slot);
}

uint32_t HttpStartReconnect(HttpSession *s)
{
    {
        std::lock_guard<std::mutex> lock(g_delivery.mu);
        s->reconnecting = 1;
    }
    pthread_t thread;
    if (OsPthreadCreate(&thread, nullptr, ReconnectThread, s) == 0) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_delivery.mu);
    s->reconnecting = 0;
    return VQSP_E_ERR_HTTP_THREAD;
}

void HttpSetPausesForTest(uint32_t headPauseUs, uint32_t disconnectPauseUs)
{
    g_headPauseUs.store(headPauseUs);
    g_disconnectPauseUs.store(disconnectPauseUs);
}

uint32_t HttpDisconnectPauseUs() { return g_disconnectPauseUs.load(); }

uint32_t HttpStopSession(HttpSession *s)
{
    const uint32_t handle = s->handle;
    {
        std::lock_guard<std::mutex> lock(g_delivery.mu);
        if (s->stopRequested != 0) {
            return 0; // a stop is already under way: its event 15 follows
        }
        s->stopRequested = 1;
        if (s->reconnecting != 0) {
            return 0; // the reconnection carries the stop out once its connect has returned
        }
        if (s->slot != HTTP_NO_SLOT) {
            // Sent under the lock, while the slot is still the session's.
            (void)HTTP_TcpCltClose(s->slot);
            return 0;
        }
        if (!MayEndNow(s)) {
            return 0;
        }
    }
    clientDestroySession(handle);
    return 1;
}

extern "C" {

void CLIENT_SetDefaultFlag(void *session)
{
    if (session != nullptr) {
        HttpResetReceive(static_cast<HttpSession *>(session));
    }
}

uint32_t CLIENT_SendHeader(void *session)
{
    return session != nullptr ? HttpSendHead(static_cast<HttpSession *>(session), false)
                              : VQSP_E_ERR_HTTP_BAD_PARAMETER;
}

void CLIENT_TpfnTCPEvent(uint32_t slotHandle, uint32_t tcpEvent)
{
    HttpTcpSlot *slot = HTTP_TcpCltGetArg(slotHandle);
    if (slot == nullptr || slot->session == nullptr) {
        return;
    }
    auto *s = static_cast<HttpSession *>(slot->session);
    if (s->magic != HTTP_SESSION_MAGIC) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(g_delivery.mu);
        g_delivery.session = s;
        g_delivery.thread = pthread_self();
    }
    if (s->slot != slotHandle) {
        DiscardStaleSlot(slotHandle, tcpEvent);
    } else {
        Deliver(s, slot, slotHandle, tcpEvent);
    }
    bool handedOver;
    {
        std::lock_guard<std::mutex> lock(g_delivery.mu);
        g_delivery.session = nullptr;
        // A session the reconnection holds is ended by the reconnection.
        handedOver = g_delivery.stopHandedOver && s->reconnecting == 0;
        g_delivery.stopHandedOver = false;
    }
    if (handedOver) {
        FinishStop(s);
    }
}

} // extern "C"
