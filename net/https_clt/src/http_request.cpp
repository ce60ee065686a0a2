// Request heads: the request line, the Host line, the caller's headers and the authorization
// lines, and the proxy tunnel's CONNECT request.
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "http_internal.h"

namespace {

// Microseconds HttpSendHead sleeps after a head sent through a proxy to an IPv6 host; zero skips
// the sleep.
std::atomic<uint32_t> g_headPauseUs{600};
std::atomic<uint32_t> g_disconnectPauseUs{300000};

// Appends one formatted piece to the head; it must fit with room for a terminator.
bool Append(HttpSendBuf &b, const char *format, ...) __attribute__((format(printf, 2, 3)));
bool Append(HttpSendBuf &b, const char *format, ...)
{
    const uint32_t room = b.size - b.length;
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(reinterpret_cast<char *>(b.data) + b.length, room, format, ap);
    va_end(ap);
    // vsnprintf returns the length the whole text needs without its terminator, so n equal to room
    // is already a cut: with room 10, 9 characters fit and 10 do not. A refused piece leaves
    // b.length as it was.
    if (n < 0 || static_cast<uint32_t>(n) >= room) {
        return false;
    }
    b.length += static_cast<uint32_t>(n);
    return true;
}

// Called with the send lock held. The count is dropped: how far a head got is read from
// send.written, and OnWritable sends the rest.
uint32_t Send(HttpSession *s)
{
    uint32_t count = 0;
    return HTTP_TcpCltSend(s->slot, &s->send, &count);
}

// Holds the send lock to the end of the scope, so an early return lets go of it too. A copy would
// unlock twice, hence the deleted copies.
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

// Takes no lock itself. The parsed response stays in place, while an outstanding exchange ends
// here: a close after a resend does not lead to another reconnection.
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

uint32_t HttpSendHead(HttpSession *s, bool newRequest)
{
    SendLock lock(s);
    HttpResetReceive(s);
    // A resend after a challenge, redirect or reconnection keeps both: the redirect limit goes on
    // counting and credentials stay withheld from a foreign origin.
    if (newRequest) {
        s->redirects = 0;
        s->crossOrigin = 0;
    }
    HttpSendBuf &b = s->send;
    b.length = 0;
    b.written = 0;
    const char *method = HttpMethodOf(s);
    const char *version = s->request.version != nullptr ? s->request.version : "HTTP/1.1";
    const char *path = s->path != nullptr ? s->path : "/";
    const char *host = s->host != nullptr ? s->host : "";
    const char *open = s->ipv6 == 1 ? "[" : "";
    const char *close = s->ipv6 == 1 ? "]" : "";

    // The whole head's length first: a head that can never fit is told apart from one that
    // only misses the room for its terminator.
    uint64_t total = 0;
    // Through a proxy the line carries a whole URL: 8 or 7 for the scheme, 6 for the colon and up
    // to five port digits. Without one, GET / HTTP/1.1 takes 3+1+1+1+8+2 = 16 bytes.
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
    // Both lines are sent as they stand, so they must bring their own line ends; the last 2 is the
    // blank line that ends the head.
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
    // With length and written both zero, OnWritable finds no rest to send from a half-built head.
    if (!ok) {
        b.length = 0;
        return VQSP_E_ERR_HTTP_NO_ROOM;
    }
    // OnWritable stays silent while the status is 401 or 407; clearing it lets the next writable
    // event reach the caller.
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

// Only the proxy's authorization line goes along: the caller's headers and the origin's
// authorization line are left to HttpSendHead. The redirect count and the cross-origin mark are
// untouched.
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

void HttpSetPausesForTest(uint32_t headPauseUs, uint32_t disconnectPauseUs)
{
    g_headPauseUs.store(headPauseUs);
    g_disconnectPauseUs.store(disconnectPauseUs);
}

uint32_t HttpDisconnectPauseUs() { return g_disconnectPauseUs.load(); }

extern "C" {

void CLIENT_SetDefaultFlag(void *session)
{
    if (session != nullptr) {
        HttpResetReceive(static_cast<HttpSession *>(session));
    }
}

// Sends as a resend, so the redirect count and the cross-origin mark of the running request are
// kept.
uint32_t CLIENT_SendHeader(void *session)
{
    return session != nullptr ? HttpSendHead(static_cast<HttpSession *>(session), false)
                              : VQSP_E_ERR_HTTP_BAD_PARAMETER;
}

} // extern "C"
