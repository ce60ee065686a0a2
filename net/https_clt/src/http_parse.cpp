// Parsing of what the client receives and is given: message heads in the receive buffer, URLs
// and host names.
#include <arpa/inet.h>
#include <netdb.h>

#include <cctype>
#include <cstdlib>
#include <new>

#include "http_internal.h"

namespace {

constexpr uint32_t kMaxWaiting = 4096; // a head longer than the receive buffer never completes

// Position of the first CR LF CR LF in [from, to), or -1. One pass from line feed to line
// feed also counts the line feeds before the last one of that blank line: a bound on the
// header lines.
int64_t FindHeadEnd(const uint8_t *buffer, uint32_t from, uint32_t to, uint32_t *lineFeeds)
{
    const uint8_t *const start = buffer + from;
    const uint8_t *const end = buffer + to;
    uint32_t count = 0;
    for (const uint8_t *p = start; p < end; ++p) {
        p = static_cast<const uint8_t *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (p == nullptr) {
            break;
        }
        if (p - start >= 3 && p[-1] == '\r' && p[-2] == '\n' && p[-3] == '\r') {
            *lineFeeds = count;
            return (p - 3) - buffer;
        }
        ++count;
    }
    return -1;
}

// Offset of the next CR LF at or after pos (one is known to exist before end + 2).
uint32_t LineEnd(const uint8_t *msg, uint32_t pos, uint32_t end)
{
    for (;;) {
        const void *cr = std::memchr(msg + pos, '\r', end - pos);
        if (cr == nullptr) {
            return end;
        }
        pos = static_cast<uint32_t>(static_cast<const uint8_t *>(cr) - msg);
        if (msg[pos + 1] == '\n') {
            return pos;
        }
        ++pos;
    }
}

uint32_t DecimalValue(const uint8_t *text, uint32_t length)
{
    uint64_t value = 0;
    for (uint32_t i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint32_t>(text[i] - '0');
        if (value > 0xFFFFFFFFu) {
            return 0xFFFFFFFFu;
        }
    }
    return static_cast<uint32_t>(value);
}

// Offset and length of the part of a word after its last '/'.
void AfterLastSlash(const uint8_t *msg, uint32_t off, uint32_t len, uint32_t *outOff, uint32_t *outLen)
{
    uint32_t start = off;
    for (uint32_t i = off; i < off + len; ++i) {
        if (msg[i] == '/') {
            start = i + 1;
        }
    }
    *outOff = start;
    *outLen = off + len - start;
}

// Splits the start line into blank-separated words (consecutive blanks give empty words).
bool ParseStartLine(const uint8_t *msg, uint32_t lineLen, HttpMessage *m)
{
    struct Word {
        uint32_t off, len;
    };
    Word words[3]{};
    uint32_t count = 0;
    uint32_t lastOff = 0, lastLen = 0;
    uint32_t start = 0;
    for (uint32_t i = 0; i <= lineLen; ++i) {
        if (i == lineLen || msg[i] == ' ') {
            if (count < 3) {
                words[count] = {start, i - start};
            }
            lastOff = start;
            lastLen = i - start;
            ++count;
            start = i + 1;
        }
    }
    if (lineLen >= 5 && std::memcmp(msg, "HTTP/", 5) == 0) {
        if (count < 3) {
            return false;
        }
        AfterLastSlash(msg, words[0].off, words[0].len, &m->versionOffset, &m->versionLength);
        m->status = static_cast<int32_t>(DecimalValue(msg + words[1].off, words[1].len));
        m->reasonOffset = words[2].off;
        m->reasonLength = words[2].len;
        m->firstOffset = words[0].off;
        m->firstLength = words[0].len;
        return true;
    }
    if (count < 2) {
        return false;
    }
    m->status = -1;
    m->firstOffset = words[0].off;
    m->firstLength = words[0].len;
    m->targetOffset = words[1].off;
    m->targetLength = words[1].len;
    AfterLastSlash(msg, lastOff, lastLen, &m->versionOffset, &m->versionLength);
    return true;
}

// Header lines between the start line and the blank line, into the nodes that follow the
// message record; false for a line without ':' or starting with ':'.
bool ParseHeaderLines(const uint8_t *msg, uint32_t from, uint32_t end, HttpMessage *m, HttpHeaderNode *nodes)
{
    uint32_t pos = from;
    while (pos < end) {
        const uint32_t lineEnd = LineEnd(msg, pos, end);
        if (lineEnd == pos) {
            break; // the blank line
        }
        const void *found = std::memchr(msg + pos, ':', lineEnd - pos);
        const uint32_t colon = found == nullptr ? lineEnd : static_cast<uint32_t>(static_cast<const uint8_t *>(found) - msg);
        if (colon == lineEnd || colon == pos) {
            return false;
        }
        uint32_t vs = colon + 1;
        uint32_t ve = lineEnd;
        while (vs < ve && HttpIsBlank(static_cast<char>(msg[vs]))) {
            ++vs;
        }
        while (ve > vs && HttpIsBlank(static_cast<char>(msg[ve - 1]))) {
            --ve;
        }
        HttpHeaderNode *node = nodes++;
        *node = HttpHeaderNode{pos, colon - pos, vs, ve - vs, nullptr};
        if (m->last == nullptr) {
            m->first = node;
        } else {
            m->last->next = node;
        }
        m->last = node;
        pos = lineEnd + 2;
    }
    return true;
}

template <size_t N>
bool NameIs(const uint8_t *msg, const HttpHeaderNode *h, const char (&name)[N])
{
    return h->nameLength == N - 1 && HttpSameNoCase(msg + h->nameOffset, name, N - 1);
}

template <size_t N>
bool NameStartsWith(const uint8_t *msg, const HttpHeaderNode *h, const char (&prefix)[N])
{
    return h->nameLength >= N - 1 && HttpSameNoCase(msg + h->nameOffset, prefix, N - 1);
}

} // namespace

bool HttpSplitUrl(const char *url, HttpUrlParts *parts)
{
    if (url == nullptr || parts == nullptr) {
        return false;
    }
    const char *p = url;
    uint32_t defaultPort = 80;
    if (HttpStartsWithNoCase(url, "https://")) {
        p = url + 8;
        defaultPort = 443;
    } else if (std::strstr(url, "://") != nullptr) {
        if (!HttpStartsWithNoCase(url, "http://")) {
            return false;
        }
        p = url + 7;
    }
    // The authority ends at the path, query or fragment: a ':' after it is no port separator.
    const size_t authority = std::strcspn(p, "/?#");
    const char *hostStart = p;
    size_t hostLength = 0;
    const char *portText = nullptr;
    size_t portLength = 0;
    bool bracketed = false;
    if (authority > 0 && p[0] == '[') {
        const char *close = static_cast<const char *>(std::memchr(p, ']', authority));
        if (close == nullptr) {
            return false;
        }
        hostStart = p + 1;
        hostLength = static_cast<size_t>(close - hostStart);
        bracketed = true;
        const size_t after = static_cast<size_t>(close + 1 - p);
        if (after < authority) {
            if (p[after] != ':') {
                return false;
            }
            portText = p + after + 1;
            portLength = authority - after - 1;
        }
    } else {
        const char *colon = static_cast<const char *>(std::memchr(p, ':', authority));
        const char *second = colon == nullptr ? nullptr
                                              : static_cast<const char *>(std::memchr(
                                                    colon + 1, ':', authority - static_cast<size_t>(colon + 1 - p)));
        if (colon != nullptr && second == nullptr) {
            hostLength = static_cast<size_t>(colon - p);
            portText = colon + 1;
            portLength = authority - hostLength - 1;
        } else {
            hostLength = authority; // no port, or an IPv6 literal written without brackets
        }
    }
    if (hostLength == 0) {
        return false;
    }
    // Digits only, 1 to 65535: anything else would wrap to another port.
    uint32_t value = defaultPort;
    if (portText != nullptr) {
        if (portLength == 0 || portLength > 5) {
            return false;
        }
        value = 0;
        for (size_t i = 0; i < portLength; ++i) {
            if (portText[i] < '0' || portText[i] > '9') {
                return false;
            }
            value = value * 10 + static_cast<uint32_t>(portText[i] - '0');
        }
        if (value == 0 || value > 65535) {
            return false;
        }
    }
    parts->host = hostStart;
    parts->hostLength = hostLength;
    parts->port = static_cast<uint16_t>(value);
    parts->bracketed = bracketed;
    parts->rest = p + authority;
    return true;
}

extern "C" {

// The message record and its header nodes are one allocation.
void LibStrHTTP_DestructPacket(HttpMessage *message) { std::free(message); }

uint32_t HTTP_ReadHeader(uint8_t *buffer, uint32_t capacity, uint32_t *parsed, uint32_t *filled,
                         HttpMessage **message, const char *method)
{
    if (buffer == nullptr || parsed == nullptr || filled == nullptr || message == nullptr || *parsed > *filled) {
        return HTTP_HEADER_ERROR;
    }
    const uint32_t waiting = *filled - *parsed;
    if (waiting < 4) {
        return HTTP_HEADER_NEED_MORE;
    }
    uint32_t lines = 0;
    const int64_t at = FindHeadEnd(buffer, *parsed, *filled, &lines);
    if (at < 0) {
        // A full buffer without the end of a head never completes: more bytes have no room.
        if (waiting <= kMaxWaiting && *filled < capacity) {
            return HTTP_HEADER_NEED_MORE;
        }
        LibStrHTTP_DestructPacket(*message);
        *message = nullptr;
        *filled = *parsed;
        return HTTP_HEADER_ERROR;
    }
    LibStrHTTP_DestructPacket(*message);
    *message = nullptr;
    uint8_t *msg = buffer + *parsed;
    const uint32_t blank = static_cast<uint32_t>(at) - *parsed; // offset of the last header line's CR LF
    // One node per line feed before the blank line bounds the header count; the nodes are
    // written whole as the lines are read.
    auto *m = static_cast<HttpMessage *>(std::malloc(sizeof(HttpMessage) + lines * sizeof(HttpHeaderNode)));
    if (m == nullptr) {
        return HTTP_HEADER_ERROR;
    }
    std::memset(m, 0, sizeof *m);
    *message = m;
    auto *nodes = reinterpret_cast<HttpHeaderNode *>(m + 1);
    m->headerBlock = msg;
    m->headerLength = blank + 4;

    const uint32_t lineLen = LineEnd(msg, 0, blank);
    if (!ParseStartLine(msg, lineLen, m)) {
        return HTTP_HEADER_ERROR;
    }
    if (lineLen < blank && !ParseHeaderLines(msg, lineLen + 2, blank + 2, m, nodes)) {
        return HTTP_HEADER_ERROR;
    }
    if (m->headerLength > capacity) {
        return HTTP_HEADER_ERROR;
    }

    const uint32_t afterHead = *parsed + m->headerLength;
    const uint32_t bodyWaiting = *filled - afterHead;
    const bool isHead = method != nullptr && HttpStartsWithNoCase(method, "HEAD");
    for (const HttpHeaderNode *h = m->first; h != nullptr || isHead; h = h != nullptr ? h->next : nullptr) {
        if (isHead) {
            *parsed = afterHead;
            return HTTP_HEADER_COMPLETE;
        }
        if (NameIs(msg, h, "content-length")) {
            m->contentLength = DecimalValue(msg + h->valueOffset, h->valueLength);
            m->body = buffer + afterHead;
            if (bodyWaiting < m->contentLength) {
                *parsed = afterHead;
                return HTTP_HEADER_BODY_PENDING;
            }
            *parsed = afterHead + m->contentLength;
            m->bodyReceived = m->contentLength;
            return HTTP_HEADER_COMPLETE;
        }
        if (NameStartsWith(msg, h, "Transfer-Encoding") &&
            HttpStartsWithNoCase(msg + h->valueOffset, h->valueLength, "chunked")) {
            m->chunked = 1;
            // Only the chunk decoder can tell the last chunk: the same bytes may be chunk data.
            *parsed = afterHead;
            return HTTP_HEADER_BODY_PENDING;
        }
    }
    m->contentLength = 0;
    return HTTP_HEADER_COMPLETE;
}

uint32_t HTTP_ParseUri(const char *url, char **host, uint16_t *port, char **path, uint32_t *ipv6)
{
    if (url == nullptr || host == nullptr || port == nullptr || path == nullptr) {
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    *host = nullptr;
    *path = nullptr;
    HttpUrlParts parts{};
    if (!HttpSplitUrl(url, &parts)) {
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    char *hostCopy = HttpDupN(parts.host, parts.hostLength);
    char *pathCopy = nullptr;
    if (*parts.rest == '/') {
        pathCopy = HttpDup(parts.rest);
    } else if (*parts.rest != '\0') {
        // A query right after the authority belongs to the root.
        const size_t n = std::strlen(parts.rest);
        pathCopy = static_cast<char *>(std::malloc(n + 2));
        if (pathCopy != nullptr) {
            pathCopy[0] = '/';
            std::memcpy(pathCopy + 1, parts.rest, n + 1);
        }
    }
    if (hostCopy == nullptr || (*parts.rest != '\0' && pathCopy == nullptr)) {
        std::free(hostCopy);
        std::free(pathCopy);
        return VQSP_E_ERR_HTTP_NO_MEMORY;
    }
    *host = hostCopy;
    *path = pathCopy;
    *port = parts.port;
    if (ipv6 != nullptr) {
        *ipv6 = parts.bracketed ? 1u : 0u;
    }
    return 0;
}

uint32_t HTTP_IsHostName(const char *text)
{
    if (text == nullptr) {
        return 1;
    }
    unsigned char bytes[16];
    if (inet_pton(AF_INET6, text, bytes) == 1 || inet_pton(AF_INET, text, bytes) == 1) {
        return 0;
    }
    // The classic forms ("10.1", "0x7f.1", ...) that inet_addr accepts count as addresses too.
    in_addr classic{};
    if (std::strlen(text) <= 16 && inet_aton(text, &classic) != 0) {
        return 0;
    }
    return 1;
}

uint32_t NetUtil_GetIPByChar(VqspHttpDnsFunc resolver, const char *host, uint32_t ipv6, HttpIpAddr *out,
                             uint32_t *hostIsAddress)
{
    if (host == nullptr || out == nullptr || hostIsAddress == nullptr) {
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    *hostIsAddress = 1;
    if (HTTP_IsHostName(host) == 0) {
        std::memset(out, 0, sizeof *out);
        if (ipv6 == 1) {
            out->family = HTTP_ADDR_IPV6;
            if (inet_pton(AF_INET6, host, out->addr) != 1) {
                return VQSP_E_ERR_HTTP_RESOLVE;
            }
        } else {
            out->family = HTTP_ADDR_IPV4;
            in_addr a{};
            if (inet_aton(host, &a) == 0) {
                return VQSP_E_ERR_HTTP_RESOLVE;
            }
            std::memcpy(out->addr, &a, 4);
        }
        return 0;
    }
    VqspHttpDnsFunc dns = resolver != nullptr ? resolver : HttpGlobalDns();
    if (dns != nullptr) {
        if (dns(host, out) != 0) {
            return VQSP_E_ERR_HTTP_RESOLVE;
        }
    } else {
        struct addrinfo *list = nullptr;
        if (KSOP_GetAddrInfo(host, "0", nullptr, &list) != 0 || list == nullptr) {
            return VQSP_E_ERR_HTTP_RESOLVE;
        }
        std::memset(out, 0, sizeof *out);
        uint32_t ret = 0;
        if (list->ai_family == AF_INET) {
            out->family = HTTP_ADDR_IPV4;
            std::memcpy(out->addr, &reinterpret_cast<sockaddr_in *>(list->ai_addr)->sin_addr, 4);
        } else if (list->ai_family == AF_INET6) {
            out->family = HTTP_ADDR_IPV6;
            std::memcpy(out->addr, &reinterpret_cast<sockaddr_in6 *>(list->ai_addr)->sin6_addr, 16);
        } else {
            ret = VQSP_E_ERR_HTTP_RESOLVE;
        }
        KSOP_FreeAddrInfo(list);
        if (ret != 0) {
            return ret;
        }
    }
    *hostIsAddress = 0;
    return 0;
}

} // extern "C"
