// Projection codes as a user types them or a device sends them (its latest code), decoded with
// the computer's local addresses taken from the input ("code|local,local,..."). What must hold:
// a code is refused or gives between one and eight candidates, each a terminated address text,
// and a terminated key text; nothing is written past the record.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "code_lookup.h"
#include "projection_client_internal.h"

namespace {

void Check(bool cond)
{
    if (!cond) {
        std::abort();
    }
}

void Quiet(uint32_t, const char *, uint32_t, const char *) {}

std::string g_locals;

uint32_t FuzzLocals(char (*out)[CORVALINK_ADDR_TEXT_LEN], uint32_t count)
{
    uint32_t n = 0;
    size_t at = 0;
    while (n < count && at < g_locals.size()) {
        size_t end = g_locals.find(',', at);
        const std::string one = g_locals.substr(at, end == std::string::npos ? std::string::npos : end - at);
        std::snprintf(out[n], CORVALINK_ADDR_TEXT_LEN, "%s", one.c_str());
        ++n;
        if (end == std::string::npos) {
            break;
        }
        at = end + 1u;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = [] {
        ProjectionClientLogSeamSetTap(Quiet);
        ProjectionClientCodeSeamSetLocalAddrs(FuzzLocals);
        return true;
    }();
    (void)ready;
    // "code|local,local,..."
    const std::string input(reinterpret_cast<const char *>(data), size);
    const size_t bar = input.find('|');
    const std::string code = input.substr(0, bar);
    g_locals = bar == std::string::npos ? std::string("192.168.1.10") : input.substr(bar + 1u);
    DiscoverResult rec;
    std::memset(&rec, 0xA5, sizeof(rec));
    const uint32_t ret = ProjectionClientDecodeCodeInto(code.c_str(), &rec);
    if (ret != 0u) {
        return 0;
    }
    Check(rec.addrNum >= 1u && rec.addrNum <= DISCOVER_ADDR_NUM);
    for (uint32_t i = 0; i < rec.addrNum; ++i) {
        Check(strnlen(rec.addr[i], DISCOVER_ADDR_LEN) < DISCOVER_ADDR_LEN);
    }
    Check(strnlen(rec.key, DISCOVER_KEY_LEN) < DISCOVER_KEY_LEN);
    return 0;
}
