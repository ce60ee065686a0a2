// URLs (a redirect's Location among them) split into the host and port the TLS tables key on:
// what comes out lies inside the text and splits again to the same key.
#include "https_tls_internal.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string url(reinterpret_cast<const char *>(data), size);
    char host[256];
    uint16_t port = 0;
    if (!HttpsSplitUrl(url.c_str(), host, sizeof(host), &port)) {
        return 0;
    }
    const size_t n = std::strlen(host);
    Check(n > 0 && n < sizeof(host) && port != 0);
    Check(url.find(host) != std::string::npos);
    Check(std::strpbrk(host, "/?#") == nullptr);
    if (std::strpbrk(host, "[]") != nullptr) {
        return 0;
    }
    const bool colon = std::strchr(host, ':') != nullptr;
    const std::string again =
        std::string("https://") + (colon ? "[" : "") + host + (colon ? "]" : "") + ":" + std::to_string(port) + "/p";
    char host2[256];
    uint16_t port2 = 0;
    Check(HttpsSplitUrl(again.c_str(), host2, sizeof(host2), &port2));
    Check(std::strcmp(host, host2) == 0 && port == port2);
    return 0;
}
