// Base64 text from outside (authorisation headers, configuration values): a decoding that
// succeeds re-encodes to a text that decodes to the same bytes; the result is terminated.
#include "vyra_encrypt.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1u << 20) {
        return 0;
    }
    unsigned char *bytes = nullptr;
    uint32_t n = VYRA_BASE64Decode(reinterpret_cast<const char *>(data), static_cast<uint32_t>(size), &bytes);
    if (n == 0) {
        if (bytes != nullptr) {
            abort();
        }
        return 0;
    }
    if (bytes == nullptr || n > size * 3 / 4 + 3 || bytes[n] != 0) {
        abort();
    }
    char *text = nullptr;
    uint32_t t = VYRA_BASE64Encode(bytes, n, &text);
    if (t == 0 || text == nullptr || std::strlen(text) != t) {
        abort();
    }
    unsigned char *again = nullptr;
    uint32_t m = VYRA_BASE64Decode(text, t, &again);
    if (m != n || std::memcmp(again, bytes, n) != 0) {
        abort();
    }
    VYRA_BASE64Free(reinterpret_cast<void **>(&bytes));
    VYRA_BASE64Free(reinterpret_cast<void **>(&text));
    VYRA_BASE64Free(reinterpret_cast<void **>(&again));
    return 0;
}
