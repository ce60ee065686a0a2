/*
 * Local decoding of projection codes. A code carries the room device's IPv4 address (whole, or
 * its last three octets when the device shares the computer's network) and a few bits of key.
 */
#include <cstdio>
#include <cstring>

#include "code_lookup.h"

namespace {

// Inclusive at both ends, and true for a zero length, so callers compare the length first.
bool AllIn(const char *code, size_t len, char lo, char hi)
{
    for (size_t i = 0; i < len; ++i) {
        if (code[i] < lo || code[i] > hi) {
            return false;
        }
    }
    return true;
}

bool AllDigits(const char *code, size_t len)
{
    return AllIn(code, len, '0', '9');
}

bool AllCapitals(const char *code, size_t len)
{
    return AllIn(code, len, 'A', 'Z');
}

// The lowest byte becomes the first octet: 0x0100A8C0 is written as 192.168.0.1.
void FormatAddr(char *out, uint32_t v)
{
    std::snprintf(out, DISCOVER_ADDR_LEN, "%u.%u.%u.%u", v & 0xFFu, (v >> 8) & 0xFFu, (v >> 16) & 0xFFu,
                  (v >> 24) & 0xFFu);
}

/* The value of one character of a short code: the arithmetic is done on signed character codes,
 * so digits, capitals and the zero fill give negative values that the sum wraps. */
int64_t ShortValue(signed char c)
{
    // From 'o' on one more is subtracted, so 'n' and 'o' both give 13 and 'p' gives 14. '0' gives
    // -49, 'A' -32 and a zero byte -97.
    return c < static_cast<signed char>('o') ? static_cast<int64_t>(c) - 97 : static_cast<int64_t>(c) - 98;
}

}  // namespace

// Writes value as binary text of exactly width characters, highest bit first and padded with
// leading zeros: 6 in width 4 becomes "0110". A null record or a width that leaves no room for the
// terminator changes nothing.
void ProjectionClientCodeKeyText(uint64_t value, uint32_t width, DiscoverResult *rec)
{
    if (rec == nullptr || width >= DISCOVER_KEY_LEN) {
        return;
    }
    /* Lowest bit first, ending with the last '1'; at most 64 characters. */
    char bits[65] = {0};
    uint32_t n = 0;
    while (value != 0u) {
        if (value == 1u) {
            bits[n++] = '1';
            break;
        }
        bits[n++] = (value & 1u) != 0u ? '1' : '0';
        value >>= 1;
    }
    std::memset(rec->key, 0, sizeof(rec->key));
    // A value with more bits than width keeps its lowest ones, in the lowest-first order of bits:
    // 6 in width 2 gives "01".
    if (n > width) {
        std::memcpy(rec->key, bits, width);
        return;
    }
    for (uint32_t i = n; i < width; ++i) {
        bits[i] = '0';
    }
    for (uint32_t i = 0; i < width; ++i) {
        rec->key[i] = bits[width - 1u - i];
    }
}

uint32_t ProjectionClientDecodeDigitCode(const char *code, DiscoverResult *rec)
{
    if (code == nullptr || rec == nullptr || std::strlen(code) != CODE_DIGIT_LEN || !AllDigits(code, CODE_DIGIT_LEN)) {
        return CODE_LOOKUP_FORMAT;
    }
    std::memset(rec, 0, sizeof(*rec));
    uint32_t n = 0;
    for (size_t i = 0; i < CODE_DIGIT_LEN; ++i) {
        n = n * 10u + static_cast<uint32_t>(code[i] - '0');
    }
    char local[DISCOVER_ADDR_NUM][CORVALINK_ADDR_TEXT_LEN] = {};
    uint32_t count = ProjectionClientCodeLocalAddrs(local, DISCOVER_ADDR_NUM);
    if (count == 0u) {
        PC_LOGE("get local ip addr fail.");
        return CODE_LOOKUP_FAIL;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const char *dot = std::strchr(local[i], '.');
        if (dot == nullptr) {
            continue; /* counted, but no candidate */
        }
        std::snprintf(rec->addr[i], DISCOVER_ADDR_LEN, "%.*s.%u.%u.%u", static_cast<int>(dot - local[i]), local[i],
                      n & 0xFFu, (n >> 8) & 0xFFu, (n >> 16) & 0xFFu);
    }
    // Skipped entries are included in the count, so a reader can meet an empty address among the
    // first addrNum.
    rec->addrNum = count;
    ProjectionClientCodeKeyText(n >> 24, CODE_DIGIT_KEY_WIDTH, rec);
    return CODE_LOOKUP_OK;
}

uint32_t ProjectionClientDecodeLetterCode(const char *code, DiscoverResult *rec)
{
    if (code == nullptr || rec == nullptr || std::strlen(code) != CODE_LETTER_LEN ||
        !AllCapitals(code, CODE_LETTER_LEN)) {
        return CODE_LOOKUP_FORMAT;
    }
    std::memset(rec, 0, sizeof(*rec));
    uint64_t v = 0;
    for (size_t i = 0; i < CODE_LETTER_LEN; ++i) {
        // Base 26 with 'A' as 0 and the first letter most significant.
        v = v * 26u + static_cast<uint64_t>(code[i] - 'A');
    }
    FormatAddr(rec->addr[0], static_cast<uint32_t>(v));
    rec->addrNum = 1u;
    // The low 32 bits were the address; the six bits above them are the key.
    ProjectionClientCodeKeyText((v >> 32) % 64u, CODE_LETTER_KEY_WIDTH, rec);
    return CODE_LOOKUP_OK;
}

uint32_t ProjectionClientDecodeShortCode(const char *code, DiscoverResult *rec)
{
    if (code == nullptr || rec == nullptr) {
        return CODE_LOOKUP_FORMAT;
    }
    size_t len = std::strlen(code);
    if (len != CODE_SHORT_LEN || !(AllDigits(code, len) || AllCapitals(code, len))) {
        return CODE_LOOKUP_FORMAT;
    }
    std::memset(rec, 0, sizeof(*rec));
    signed char buf[8] = {0};
    // Six characters fill three pairs; the fourth pair is made of zero bytes and still adds 25 *
    // -97 - 97 = -2522 to the sum.
    std::memcpy(buf, code, len);
    int64_t n = 0;
    for (uint32_t k = 0; k < 4u; ++k) {
        int64_t pair = 25 * ShortValue(buf[2u * k]) + ShortValue(buf[2u * k + 1u]);
        // Multiplied instead of shifted because a pair can be negative. A negative pair also
        // borrows from the next octet.
        n += pair * (int64_t{1} << (8u * k));
    }
    // The sum wraps modulo 2^32. For "000000" the pairs are -1274 three times and then -2522,
    // which gives the address 6.1.1.33.
    FormatAddr(rec->addr[0], static_cast<uint32_t>(static_cast<uint64_t>(n) & 0xFFFFFFFFu));
    rec->addrNum = 1u;
    /* The key is whatever the code holds beyond its eighth character: nothing for six. */
    return CODE_LOOKUP_OK;
}

uint32_t ProjectionClientDecodeCodeInto(const char *code, DiscoverResult *rec)
{
    if (code == nullptr) {
        PC_LOGE("inputProjectionCode is null.");
        return CODE_LOOKUP_FAIL;
    }
    // Reads at most CORVALINK_CODE_LEN characters, so a longer text is not scanned to its end.
    size_t len = strnlen(code, CORVALINK_CODE_LEN);
    // The characters are not tested here because ProjectionClientDecodeShortCode refuses mixed
    // ones itself.
    if (len == CODE_SHORT_LEN) {
        return ProjectionClientDecodeShortCode(code, rec);
    }
    if (len == CODE_DIGIT_LEN && AllDigits(code, len)) {
        return ProjectionClientDecodeDigitCode(code, rec);
    }
    if (len == CODE_LETTER_LEN && AllCapitals(code, len)) {
        return ProjectionClientDecodeLetterCode(code, rec);
    }
    return CODE_LOOKUP_FORMAT;
}

// Even and odd positions are mixed differently, so order matters, and the top bit is cleared at
// the end. "A" gives 65 and "AB" gives 0x7FFDF7FE; a null or empty text gives 0.
uint32_t ProjectionClientApHash(const char *text)
{
    uint32_t h = 0;
    for (size_t i = 0; text != nullptr && text[i] != '\0'; ++i) {
        // Through uint8_t a byte above 0x7F stays positive instead of being sign-extended into the
        // upper bits.
        uint32_t b = static_cast<uint8_t>(text[i]);
        if ((i & 1u) == 0u) {
            h ^= (h << 7) ^ b ^ (h >> 3);
        } else {
            h ^= ~((h << 11) ^ b ^ (h >> 5));
        }
    }
    return h & 0x7FFFFFFFu;
}
