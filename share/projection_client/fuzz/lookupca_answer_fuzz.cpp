// Lookup server answers as a server may send them, in the 4096-byte receive buffer. What must
// hold: an accepted answer names one literal IPv4 or IPv6 address, terminated inside its slot, a
// terminated key of at most 31 bytes, and the result code written in the text; a refused answer
// leaves the record all zero.
#include <arpa/inet.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "code_lookup.h"

namespace {

void Check(bool cond)
{
    if (!cond) {
        std::abort();
    }
}

void Quiet(uint32_t, const char *, uint32_t, const char *) {}

bool AllZero(const void *p, size_t n)
{
    const auto *b = static_cast<const uint8_t *>(p);
    for (size_t i = 0; i < n; ++i) {
        if (b[i] != 0u) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = [] {
        ProjectionClientLogSeamSetTap(Quiet);
        return true;
    }();
    Check(ready);
    // As the answer callback hands it over: the body in a zeroed 4096-byte buffer.
    char buf[4096] = {0};
    size_t n = size < sizeof(buf) ? size : sizeof(buf);
    std::memcpy(buf, data, n);
    DiscoverResult rec;
    std::memset(&rec, 0xA5, sizeof(rec));
    uint32_t ret = ProjectionClientEuaParseAnswer(buf, sizeof(buf), &rec);
    if (ret != 0u) {
        Check(ret == 1u);
        Check(AllZero(&rec, sizeof(rec)));
        return 0;
    }
    Check(rec.addrNum == 1u);
    Check(std::memchr(rec.addr[0], 0, sizeof(rec.addr[0])) != nullptr);
    unsigned char bin[16];
    Check(inet_pton(AF_INET, rec.addr[0], bin) == 1 || inet_pton(AF_INET6, rec.addr[0], bin) == 1);
    Check(std::strstr(buf, rec.addr[0]) != nullptr);
    Check(rec.key[sizeof(rec.key) - 1] == '\0');
    for (uint32_t i = 1; i < DISCOVER_ADDR_NUM; ++i) {
        Check(AllZero(rec.addr[i], sizeof(rec.addr[i])));
    }
    Check(std::strstr(buf, ("resultCode=" + std::to_string(rec.result)).c_str()) != nullptr ||
          std::strstr(buf, "resultCode=0") != nullptr);
    return 0;
}
