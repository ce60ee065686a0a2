// Device address texts as the application or a lookup answer may give them, made into the
// address record. What must hold: a text (up to its first NUL, as every C string) is taken only
// when it is a whole IPv6 or IPv4 address that fits the record; the record keeps the text, the
// port and the address bytes, and its URL host is the text (IPv6 in square brackets).
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "session_links.h"

namespace {

void Check(bool cond)
{
    if (!cond) {
        std::abort();
    }
}

void Quiet(uint32_t, const char *, uint32_t, const char *) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = [] {
        ProjectionClientLogSeamSetTap(Quiet);
        return true;
    }();
    Check(ready);
    if (size < 2) {
        return 0;
    }
    const uint32_t port = uint32_t(data[0]) << 8 | data[1];
    // The record is made from a C string: a text ends at its first NUL, wherever it came from.
    const std::string raw(reinterpret_cast<const char *>(data + 2), size - 2);
    const std::string text = raw.substr(0, raw.find('\0'));
    ProjectionAddr a;
    std::memset(&a, 0xA5, sizeof(a));
    const ProjectionAddr before = a;
    const uint32_t ret = ProjectionClientParseAddr(raw.c_str(), port, &a);
    if (ret != 0u) {
        Check(std::memcmp(&a, &before, sizeof(a)) == 0);
        return 0;
    }
    Check(text.size() < PROJECTION_ADDR_TEXT_LEN);
    Check(std::strcmp(a.addrText, text.c_str()) == 0);
    Check(a.family == AF_INET || a.family == AF_INET6);
    if (a.family == AF_INET6) {
        Check(std::string(a.urlHost) == "[" + text + "]");
        Check(ntohs(a.v6.sin6_port) == port && a.v6.sin6_family == AF_INET6);
    } else {
        Check(std::string(a.urlHost) == text);
        Check(ntohs(a.v4.sin_port) == port && a.v4.sin_family == AF_INET);
        // The stored bytes print back to an address that parses to the same bytes.
        char back[INET_ADDRSTRLEN];
        Check(inet_ntop(AF_INET, &a.v4.sin_addr, back, sizeof(back)) != nullptr);
        in_addr again{};
        Check(inet_pton(AF_INET, back, &again) == 1 && again.s_addr == a.v4.sin_addr.s_addr);
    }
    return 0;
}
