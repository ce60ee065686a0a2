// Address texts from outside (configuration values, server lists): what parses must print back
// to a text that parses to the same bytes, and nothing is written past the address.
#include "vyra_socket.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str();
    const int families[] = {KSOP_AF_INET, KXUP_Socket_Get_AF_INET6()};
    for (int family : families) {
        unsigned char out[20];
        std::memset(out, 0xA5, sizeof(out));
        int r = KSOP_Inet_Pton(family, text.c_str(), out);
        size_t n = family == KSOP_AF_INET ? 4 : 16;
        for (size_t i = n; i < sizeof(out); ++i) {
            if (out[i] != 0xA5) {
                abort();
            }
        }
        if (r == 0) {
            continue;
        }
        if (r != 1) {
            abort();
        }
        char back[64];
        if (KSOP_Inet_Ntop(family, out, back, sizeof(back)) == nullptr) {
            abort();
        }
        unsigned char again[16];
        if (KSOP_Inet_Pton(family, back, again) != 1 || std::memcmp(out, again, n) != 0) {
            abort();
        }
    }
    return 0;
}
