// Redirects: the Location header followed to a new host, port, path and scheme.
#include <cstdio>
#include <cstdlib>

#include "http_internal.h"

namespace {

const char kModule[] = "http_redirect";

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
    const HttpHeaderNode *h = HttpFindHeader(m, "Location", 0);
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
