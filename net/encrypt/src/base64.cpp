/* Base64 with the standard alphabet; decoding also takes the URL-safe one. */
#include "vyra_encrypt.h"

#include "vyra_os_mem.h"

#include <cstring>

namespace {

// Converts bytes to Base64 text and back through two tables that are built at compile time from
// kAlphabet. The encoder works on three bytes at a time and the decoder on four characters, each
// with a separate step for a short tail. Results are new, NUL-terminated OsMemMalloc buffers that
// belong to the caller, who gives them back through VYRA_BASE64Free. A return of 0 leaves *out
// null whenever out itself was given.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each character: 0..63, -1 for one to skip ("=", CR, LF), -2 for one that fails the
// decoding. "-" and "_" stand for "+" and "/".
struct DecodeTable {
    signed char v[256];
    constexpr DecodeTable() : v()
    {
        for (int i = 0; i < 256; ++i) {
            // Each byte starts as a failure and the accepted ones are overwritten afterwards, so
            // this loop has to run first.
            v[i] = -2;
        }
        for (int i = 0; i < 64; ++i) {
            v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
        }
        v[static_cast<unsigned char>('-')] = 62;
        v[static_cast<unsigned char>('_')] = 63;
        v[static_cast<unsigned char>('=')] = -1;
        v[static_cast<unsigned char>('\r')] = -1;
        v[static_cast<unsigned char>('\n')] = -1;
    }
};
constexpr DecodeTable kDecode;

// The two characters of every 12-bit value, so that three bytes are written with two look-ups.
struct PairTable {
    char c[4096][2];
    constexpr PairTable() : c()
    {
        for (int i = 0; i < 4096; ++i) {
            c[i][0] = kAlphabet[i >> 6];
            c[i][1] = kAlphabet[i & 63];
        }
    }
};
constexpr PairTable kPairs;

} // namespace

extern "C" {

VYRA_ENCRYPT_API uint32_t VYRA_BASE64Encode(const unsigned char *data, uint32_t length, char **out)
{
    if (out == nullptr) {
        return 0;
    }
    *out = nullptr;
    // The upper limit keeps the text length within the 32-bit return value, since three bytes
    // become four characters; it also keeps i + 3 in the loop from wrapping.
    if (data == nullptr || length == 0 || length > 0xBFFFFFF0u) {
        return 0;
    }
    size_t size = static_cast<size_t>(length) * 4 / 3 + 5;
    char *text = static_cast<char *>(OsMemMalloc(size));
    if (text == nullptr) {
        return 0;
    }
    size_t o = 0;
    uint32_t i = 0;
    for (; i + 3 <= length; i += 3) {
        uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
        // For "Man", v is 0x4D616E: the upper half 0x4D6 gives "TW" and the lower half 0x16E gives
        // "Fu".
        std::memcpy(text + o, kPairs.c[v >> 12], 2);
        std::memcpy(text + o + 2, kPairs.c[v & 0xFFF], 2);
        o += 4;
    }
    if (i < length) {
        // One or two remaining bytes are filled up with zero bits and "=": a lone "M" becomes
        // "TQ==".
        uint32_t v = uint32_t{data[i]} << 16;
        if (i + 1 < length) {
            v |= uint32_t{data[i + 1]} << 8;
        }
        text[o++] = kAlphabet[(v >> 18) & 63];
        text[o++] = kAlphabet[(v >> 12) & 63];
        text[o++] = i + 1 < length ? kAlphabet[(v >> 6) & 63] : '=';
        text[o++] = '=';
    }
    text[o] = '\0';
    *out = text;
    return static_cast<uint32_t>(o);
}

VYRA_ENCRYPT_API uint32_t VYRA_BASE64Decode(const char *text, uint32_t length, unsigned char **out)
{
    if (out == nullptr) {
        return 0;
    }
    *out = nullptr;
    if (text == nullptr || length == 0) {
        return 0;
    }
    size_t size = static_cast<size_t>(length) * 3 / 4 + 4;
    auto *bytes = static_cast<unsigned char *>(OsMemMalloc(size));
    if (bytes == nullptr) {
        return 0;
    }
    size_t o = 0;
    uint32_t group = 0;
    int k = 0;
    for (uint32_t i = 0; i < length; ++i) {
        int v = kDecode.v[static_cast<unsigned char>(text[i])];
        if (v == -1) {
            continue;
        }
        if (v == -2) {
            (void)OsMemFree(bytes);
            return 0;
        }
        group = (group << 6) | static_cast<uint32_t>(v);
        if (++k == 4) {
            bytes[o++] = static_cast<unsigned char>(group >> 16);
            bytes[o++] = static_cast<unsigned char>(group >> 8);
            bytes[o++] = static_cast<unsigned char>(group);
            group = 0;
            k = 0;
        }
    }
    if (k >= 2) {
        // Shifts a short group up to where a full one would stand: "TWE=" leaves k at 3, the shift
        // by 6 gives 0x4D6100, and the bytes 0x4D and 0x61 come out.
        group <<= 6 * (4 - k);
        bytes[o++] = static_cast<unsigned char>(group >> 16);
        if (k == 3) {
            bytes[o++] = static_cast<unsigned char>(group >> 8);
        }
    }
    if (o == 0) {
        (void)OsMemFree(bytes);
        return 0;
    }
    // The terminator is not counted in the returned length; the spare bytes in size leave room for
    // it.
    bytes[o] = '\0';
    *out = bytes;
    return static_cast<uint32_t>(o);
}

VYRA_ENCRYPT_API void VYRA_BASE64Free(void **result)
{
    if (result != nullptr && *result != nullptr) {
        (void)OsMemFree(*result);
        *result = nullptr;
    }
}

} // extern "C"
