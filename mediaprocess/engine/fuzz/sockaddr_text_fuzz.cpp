// Socket-address text as the engine reads it from a configuration or a request: the input is the
// text (and, in its first two bytes, the port). An address that parses is written back as text,
// and that text parses to the same address; nothing is read past the text.
#include <arpa/inet.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rtp_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 256) {
        return 0;
    }
    const uint16_t port = static_cast<uint16_t>((data[0] << 8) | data[1]);
    const std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
    sockaddr_in6 addr;
    std::memset(&addr, 0, sizeof(addr));
    const uint32_t rc = RtpUtilFillSockAddr(&addr, text.c_str(), port);
    if (ntohs(addr.sin6_port) != port) {
        std::abort(); // the port is stored every time
    }
    if (addr.sin6_family != AF_INET && addr.sin6_family != AF_INET6) {
        if (rc != 0) {
            std::abort(); // text that is no address leaves the family and reports no zero address
        }
        return 0;
    }
    char shown[64];
    const char *back = RtpUtilAddrToStr(reinterpret_cast<const sockaddr *>(&addr), shown, sizeof(shown));
    if (back == nullptr || std::strlen(shown) >= sizeof(shown)) {
        std::abort();
    }
    sockaddr_in6 again;
    std::memset(&again, 0, sizeof(again));
    if (RtpUtilFillSockAddr(&again, shown, port) != rc || std::memcmp(&again, &addr, sizeof(addr)) != 0) {
        std::abort(); // the written text names another address
    }
    return 0;
}
