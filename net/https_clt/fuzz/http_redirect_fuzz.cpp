// Redirects followed from whatever Location a server sends, beyond the URL split: the session
// either refuses it and stays as it was, or moves to a host, port and path that carry no line
// break, no NUL and no blank into the next request, never from https down to http, and keeps
// no credentials for another origin.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "http_internal.h"

namespace {

void Require(bool condition)
{
    if (!condition) {
        abort();
    }
}

bool Clean(const char *text)
{
    if (text == nullptr) {
        return false;
    }
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p == '\r' || *p == '\n' || *p == ' ') {
            return false;
        }
    }
    return true;
}

} // namespace

// The first byte picks the session's scheme and whether it holds an authorization line; the
// rest is the Location value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 3000) {
        return 0;
    }
    const bool tls = (data[0] & 1) != 0;
    const std::string location(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::string head = "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n";
    if (head.size() > HTTP_RECV_SIZE) {
        return 0;
    }
    std::vector<uint8_t> buffer(head.begin(), head.end());
    buffer.resize(HTTP_RECV_SIZE + 1, 0);
    uint32_t parsed = 0;
    uint32_t filled = static_cast<uint32_t>(head.size());
    HttpSession s{};
    s.magic = HTTP_SESSION_MAGIC;
    s.slot = HTTP_NO_SLOT;
    s.connFlags = tls ? HTTP_CONN_TLS : 0u;
    s.host = HttpDup("origin.example");
    s.path = HttpDup("/start");
    s.request.url = HttpDup(tls ? "https://origin.example/start" : "http://origin.example/start");
    s.serverPort = tls ? 443 : 80;
    s.authLine = (data[0] & 2) != 0 ? HttpDup("Authorization: Basic dXNlcjpwYXNz\r\n") : nullptr;
    const uint32_t r = HTTP_ReadHeader(buffer.data(), HTTP_RECV_SIZE, &parsed, &filled, &s.response, "GET");
    if (r != HTTP_HEADER_ERROR && s.response != nullptr) {
        const bool followed = HttpFollowRedirect(&s);
        if (followed) {
            Require(Clean(s.host) && s.host[0] != '\0');
            Require(Clean(s.path) && s.path[0] == '/');
            Require(Clean(s.request.url));
            Require(s.serverPort != 0);
            Require(!tls || (s.connFlags & HTTP_CONN_TLS) != 0);
            const bool sameOrigin = std::strcmp(s.host, "origin.example") == 0 && s.serverPort == (tls ? 443 : 80) &&
                                    ((s.connFlags & HTTP_CONN_TLS) != 0) == tls;
            Require(sameOrigin || (s.authLine == nullptr && s.crossOrigin != 0));
        } else {
            Require(std::strcmp(s.host, "origin.example") == 0 && std::strcmp(s.path, "/start") == 0);
        }
    }
    LibStrHTTP_DestructPacket(s.response);
    HttpWipeText(s.authLine);
    HttpFreeText(s.host);
    HttpFreeText(s.path);
    HttpFreeText(s.request.url);
    return 0;
}
