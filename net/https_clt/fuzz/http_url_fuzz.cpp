// URLs through the splitter: whatever the text, a success gives a host and a path that starts
// with "/", and a plain host put back together with its port and path splits the same way.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "http_internal.h"

namespace {

void Require(bool condition)
{
    if (!condition) {
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string url(reinterpret_cast<const char *>(data), size);
    if (url.find('\0') != std::string::npos) {
        return 0;
    }
    char *host = nullptr;
    char *path = nullptr;
    uint16_t port = 0;
    uint32_t ipv6 = 0;
    const uint32_t r = HTTP_ParseUri(url.c_str(), &host, &port, &path, &ipv6);
    Require(r == 0 || r == VQSP_E_ERR_HTTP_BAD_PARAMETER);
    if (r != 0) {
        Require(host == nullptr && path == nullptr);
        return 0;
    }
    Require(host != nullptr);
    Require(path == nullptr || path[0] == '/');
    Require(ipv6 <= 1);
    const std::string h(host);
    if (!h.empty() && h.find_first_of(":/[]") == std::string::npos && ipv6 == 0) {
        const std::string again = "http://" + h + ":" + std::to_string(port) + (path != nullptr ? path : "");
        char *host2 = nullptr;
        char *path2 = nullptr;
        uint16_t port2 = 0;
        uint32_t ipv62 = 7;
        Require(HTTP_ParseUri(again.c_str(), &host2, &port2, &path2, &ipv62) == 0);
        Require(h == host2 && port2 == port && ipv62 == 0);
        Require((path == nullptr && path2 == nullptr) || (path != nullptr && path2 != nullptr && std::string(path) == path2));
        std::free(host2);
        std::free(path2);
    }
    std::free(host);
    std::free(path);
    return 0;
}
