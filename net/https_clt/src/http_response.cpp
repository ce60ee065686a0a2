// The response side of a session: reading heads, answering challenges, following redirects,
// delivering bodies (of a stated length or chunked) and re-sending a head after a challenge.
#include <pthread.h>

#include <openssl/crypto.h>

#include <cstdlib>

#include "http_internal.h"

namespace {

const char kModule[] = "http_response";

// Compares the first header of that name, of which at most 255 value bytes are looked at. A null
// message finds no header and gives false, which ResendCheck relies on.
bool HeaderStartsWith(const HttpMessage *m, const char *name, const char *prefix)
{
    const HttpHeaderNode *h = HttpFindHeader(m, name, 0);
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

// The receive state goes back to the start of a response. This may follow event 10, on whose
// callback the caller may already be sending the next head from its own thread (which resets
// the same state): the send lock orders the two.
void EndReset(HttpSession *s)
{
    (void)pthread_mutex_lock(&s->sendLock);
    // The exchange is left alone: an outstanding one must survive this for ResendCheck or for the
    // reconnection after a close.
    s->chunkHeld = 0;
    s->filled = 0;
    s->parsed = 0;
    s->headerResult = 0;
    (void)pthread_mutex_unlock(&s->sendLock);
}

void ResendCheck(HttpSession *s)
{
    const HttpMessage *m = s->response;
    const int32_t status = m != nullptr ? m->status : 0;
    // A 401 is answered on this connection unless the peer announces close, a 407 only when a
    // header says Keep-Alive. So a 401 without a Connection header is resent at once, while a 407
    // with neither header waits for the close.
    const bool again = (!HeaderStartsWith(m, "Connection", "close") && status == 401) ||
                       ((HeaderStartsWith(m, "Connection", "Keep-Alive") ||
                         HeaderStartsWith(m, "Proxy-Connection", "Keep-Alive")) &&
                        status == 407);
    if (!again) {
        return; // the peer closes; the reconnection sends the head again
    }
    const uint32_t ret = HttpTunnelPending(s) ? HttpSendTunnelRequest(s) : HttpSendHead(s, false);
    if (ret != 0) {
        HttpRaise(s, VQSP_HTTP_EVT_CLOSED);
    }
}

// Takes what HttpChunkDecode unpacks and passes it to the caller's buffer when there is one,
// otherwise gathers it in the session's chunk buffer. It lives on CompleteChunked's stack and does
// not own the session.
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
        // In a 100-byte buffer with 80 held, a piece of 30 exceeds the 20 left and raises the
        // event; if chunkHeld is 0 after the callback, the piece is stored at the start.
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
        // Read before the event: the callback may send the next head, which sets the exchange
        // idle. An outstanding exchange raises no event, since this body belongs to a challenge or
        // redirect and the request goes out again.
        const uint32_t state = s->exchange;
        if (state != HTTP_XCHG_OUTSTANDING) {
            HttpRaise(s, VQSP_HTTP_EVT_COMPLETE);
        }
        (void)pthread_mutex_lock(&s->sendLock); // see EndReset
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
        }
        (void)pthread_mutex_unlock(&s->sendLock);
        // Done after the unlock, because the send functions take the same lock.
        if (state == HTTP_XCHG_OUTSTANDING) {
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
    // Copied first, as a callback during decoding may start the next request. The decoder gets
    // filled and chunkRemainder by address, and both stay on the session between reads.
    const uint32_t headerLength = s->response->headerLength;
    (void)HttpChunkDecode(s->recv, headerLength, &s->filled, &s->chunkRemainder, sink);
    (void)pthread_mutex_lock(&s->sendLock); // the last chunk's event 10 may have started the next request
    // Zero means that End or a new head has reset the state; moving parsed then would make the
    // next head be read from the wrong place.
    if (s->headerResult != 0) {
        s->parsed = headerLength; // the body area holds only what is not decoded yet
    }
    (void)pthread_mutex_unlock(&s->sendLock);
}

// Runs after a read once the head is known, and works out from the counts whether the body is
// whole. A wanted body then ends in event 10 or a started tunnel, the body of a challenge or
// redirect in a resend or a close.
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
    // An answer to HEAD may state a length but has no body, so nothing is waited for. The exchange
    // is idle before the event, on which the caller may send again.
    if (HttpIsHeadRequest(s) && s->exchange == HTTP_XCHG_BODY) {
        s->responsesCompleted++;
        s->exchange = HTTP_XCHG_IDLE;
        HttpRaise(s, VQSP_HTTP_EVT_COMPLETE);
        ResetAttempts(s);
        EndReset(s);
        return;
    }
    const uint32_t length = m->contentLength;
    const uint32_t waiting = s->filled - s->parsed;
    // Content length 1000 with 600 counted and 300 waiting gives 900: the 300 are counted, parsed
    // moves up to filled, and the next 100 bytes complete the body. The 64-bit sum cannot wrap.
    if (static_cast<uint64_t>(waiting) + m->bodyReceived < length) {
        if (HttpIsHeadRequest(s) && s->exchange == HTTP_XCHG_OUTSTANDING) {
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
        // Once a redirect was followed, the session already names the new host, so the connection
        // is closed instead of reused; OnClosed can then find the exchange outstanding and
        // reconnect. A 401 from the new host takes this way too, as the count is still set.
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
    // The body that ended is the proxy's answer to CONNECT. The caller gets no event 10 for it:
    // TLS starts on the socket, and OnUp reports the connection after the handshake.
    if (HttpTunnelPending(s)) {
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

void FailBranch(HttpSession *s)
{
    s->responsesCompleted++;
    HttpRaise(s, VQSP_HTTP_EVT_ERROR);
}

// The event comes first, while the callback can still look at the response. The idle exchange
// keeps a close that follows from being taken for one that calls for a reconnection.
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

// Sorts the response into the result ProcessHeader acts on; ordinary responses pass through here
// too. A password is decrypted just before HTTPAuthor_ClientAuthor needs it and wiped just after.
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
            // A digest covers the method, so it must name the request that was really sent:
            // CONNECT while the tunnel is pending.
            const uint32_t r = HTTPAuthor_ClientAuthor(m, s->proxyAttempts, s->proxyCred->user, password, s->path,
                                                       &s->proxyAuthLine, HttpTunnelPending(s) ? "CONNECT" : HttpMethodOf(s),
                                                       body, bodyLength, s->credMode, s->credText);
            HttpWipeText(password);
            return r;
        }
    }
    const char *user = nullptr;
    char *password = nullptr;
    if (s->serverCred != nullptr) {
        const bool plain = (s->connFlags & HTTP_CONN_TLS) == 0;
        // When credentials are held back, user and password stay null and the call below still
        // runs, since its result also tells ordinary responses and redirects apart.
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
    // crossOrigin is set by HttpFollowRedirect and cleared by HttpSendHead for a new request, so a
    // redirect back to the first origin does not bring the credentials back.
    const uint32_t r = HTTPAuthor_ClientAuthor(m, s->serverAttempts, user, password, s->path, &s->authLine,
                                               HttpMethodOf(s), body, bodyLength, ownText ? s->credMode : 0u,
                                               ownText ? s->credText : nullptr);
    HttpWipeText(password);
    return r;
}

// A head that fills the whole receive buffer without ending can never be read: the
// connection is closed (event 13, then 12) instead of reading into a full buffer forever.
void HeadFailed(HttpSession *s, bool bufferFull)
{
    ParseError(s);
    // ParseError's event may have ended the session or its connection, so both are looked at
    // again.
    if (bufferFull && s->magic == HTTP_SESSION_MAGIC && s->slot != HTTP_NO_SLOT) {
        HTTP_LOG(HTTP_LOG_ERROR, kModule, "response head longer than %u bytes", s->recvSize);
        (void)HTTP_TcpCltClose(s->slot);
    }
}

// Reads the head, reports a challenge, lets Decide choose and carries the choice out. An event
// runs the caller's code, which may end the session, hence the magic checks before going on.
void ProcessHeader(HttpSession *s)
{
    const bool full = s->filled >= s->recvSize;
    s->headerResult = HTTP_ReadHeader(s->recv, s->recvSize, &s->parsed, &s->filled, &s->response, HttpMethodOf(s));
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
        (m->status == 206 && HttpFindHeader(m, "WWW-Authenticate", 0) != nullptr)) {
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
    // Set before the body is handled: CompleteBody then treats it as a challenge's body, and a
    // close can lead to a reconnection that sends the head again.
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
        // The count is raised first: with a limit of 5 the sixth redirect fails, and
        // HttpFollowRedirect then does not run, so host and path stay as they were.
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
    // A challenge or redirect whose body is still on its way is left here; ProcessReceived brings
    // the later bytes to CompleteBody.
    if ((s->headerResult == HTTP_HEADER_BODY_PENDING && HttpIsHeadRequest(s)) || m->chunked != 0 ||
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
                HTTP_ReadHeader(s->recv, s->recvSize, &s->parsed, &s->filled, &s->response, HttpMethodOf(s));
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
    // Without new bytes nothing is processed, so what is already buffered is not handled twice.
    const bool grew = b.used != s->filled;
    s->filled = b.used;
    if (grew) {
        ProcessReceived(s);
    }
}

} // namespace

// Bytes of one response header (the index-th whose name begins with name, any case).
const HttpHeaderNode *HttpFindHeader(const HttpMessage *m, const char *name, uint32_t index)
{
    if (m == nullptr) {
        return nullptr;
    }
    for (const HttpHeaderNode *h = m->first; h != nullptr; h = h->next) {
        // The index falls only on a name that matches: for index 1 the first match lowers it to 0
        // and the second is returned.
        if (HttpStartsWithNoCase(m->headerBlock + h->nameOffset, h->nameLength, name) && index-- == 0) {
            return h;
        }
    }
    return nullptr;
}

void HttpOnReadable(HttpSession *s)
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
            // The bytes went to the caller's buffer, yet filled grows as if they were in the
            // receive buffer: CompleteBody measures progress as filled minus parsed.
            const uint32_t n = u->used - before;
            s->filled += n;
            if (n != 0) {
                // Noted before processing, whose callbacks may empty or replace the buffer.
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
        // The close is marked as a disconnect, so OnClosed can answer it with event 14.
        HttpCloseFromThread(s);
        return;
    }
}

// Returns 0 when the bytes were taken and 1 when the copy had to stop. The body of a 401 is
// dropped but reported as taken, which keeps the challenge page out of the caller's data.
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
        // With size 100, used 70 and 50 bytes to copy, 30 fill the buffer, the event lets the
        // caller empty it, and the other 20 follow.
        const uint32_t n = length < room ? length : room;
        std::memcpy(u->base + u->used, data, n);
        u->used += n;
        data += n;
        length -= n;
        if (u->used == u->size) {
            HttpRaise(s, VQSP_HTTP_EVT_BUFFER_FULL);
            // The caller may put another buffer in place on the event; u is then no longer the
            // session's and must not be written.
            if (s->magic != HTTP_SESSION_MAGIC || s->userBuf != u || u->used > u->size) {
                return 1;
            }
        }
    }
    return 0;
}
