/* UTF-8 <-> UTF-16 conversions and the lead-byte walks used to cut and measure UTF-8 text. */
#include "vyra_common.h"

#include "vyra_os_mem.h"

#include <cstring>
#include <string>

namespace {

// Stands in for input that forms no character, so a conversion carries on instead of failing.
constexpr uint32_t kReplacement = 0xFFFDu;

// Length of a character from its lead byte alone, as the cut and width walks count it.
int LeadLength(unsigned char c)
{
    if (c >= 0xFC) {
        return 6;
    }
    if (c >= 0xF8) {
        return 5;
    }
    if (c >= 0xF0) {
        return 4;
    }
    if (c >= 0xE0) {
        return 3;
    }
    if (c >= 0xC0) {
        return 2;
    }
    // ASCII and stray continuation bytes (0x80 to 0xBF) count as one byte, so a walk always moves
    // forward.
    return 1;
}

// One well-formed UTF-8 character at s (n bytes left): its length and code point, or 0.
int DecodeStrict(const unsigned char *s, size_t n, uint32_t *cp)
{
    // The first byte is read without a look at n, so at least one byte must be left.
    unsigned char c = s[0];
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    int len;
    uint32_t v;
    uint32_t min;
    // 0xC0 and 0xC1 are left out because they could only start an overlong form of an ASCII
    // character. min is the smallest code point that needs the given length.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2, v = c & 0x1Fu, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, v = c & 0x0Fu, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, v = c & 0x07u, min = 0x10000;
    } else {
        return 0;
    }
    if (n < static_cast<size_t>(len)) {
        return 0;
    }
    for (int i = 1; i < len; ++i) {
        if ((s[i] & 0xC0u) != 0x80u) {
            return 0;
        }
        // Each continuation byte adds six bits: C3 A9 starts with 3 and gives 3 * 64 + 0x29 =
        // 0xE9.
        v = (v << 6) | (s[i] & 0x3Fu);
    }
    // Refuses overlong forms (E0 80 80 gives 0, below 0x800), values past the last code point (F4
    // 90 80 80 gives 0x110000) and surrogates (ED A0 80 gives 0xD800).
    if (v < min || v > 0x10FFFFu || (v >= 0xD800u && v <= 0xDFFFu)) {
        return 0;
    }
    *cp = v;
    return len;
}

// Each byte gives at most one UTF-16 unit (four bytes give two), so n + 1 units always fit.
uint16_t *ToUtf16(const char *text)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    size_t n = std::strlen(text);
    auto *out = static_cast<uint16_t *>(OsMemMalloc((n + 1) * sizeof(uint16_t)));
    if (out == nullptr) {
        return nullptr;
    }
    size_t units = 0;
    size_t i = 0;
    while (i < n) {
        uint32_t cp = 0;
        int len = DecodeStrict(s + i, n - i, &cp);
        // Only the one bad byte is replaced and the next is decoded afresh: C3 41 becomes U+FFFD
        // and 'A', so a valid character after a broken one is not lost.
        if (len == 0) {
            cp = kReplacement;
            len = 1;
        }
        // Above 16 bits the code point becomes a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
        // whose upper ten bits give 0xD83D and lower ten 0xDE00.
        if (cp >= 0x10000u) {
            cp -= 0x10000u;
            out[units++] = static_cast<uint16_t>(0xD800u + (cp >> 10));
            out[units++] = static_cast<uint16_t>(0xDC00u + (cp & 0x3FFu));
        } else {
            out[units++] = static_cast<uint16_t>(cp);
        }
        i += static_cast<size_t>(len);
    }
    out[units] = 0;
    return out;
}

// Does not check for surrogates or for values past 0x10FFFF; the caller replaces lone surrogates
// first. As an example, U+20AC takes the three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string &out, uint32_t cp)
{
    if (cp < 0x80u) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800u) {
        out.push_back(static_cast<char>(0xC0u | (cp >> 6)));
        out.push_back(static_cast<char>(0x80u | (cp & 0x3Fu)));
    } else if (cp < 0x10000u) {
        out.push_back(static_cast<char>(0xE0u | (cp >> 12)));
        out.push_back(static_cast<char>(0x80u | ((cp >> 6) & 0x3Fu)));
        out.push_back(static_cast<char>(0x80u | (cp & 0x3Fu)));
    } else {
        out.push_back(static_cast<char>(0xF0u | (cp >> 18)));
        out.push_back(static_cast<char>(0x80u | ((cp >> 12) & 0x3Fu)));
        out.push_back(static_cast<char>(0x80u | ((cp >> 6) & 0x3Fu)));
        out.push_back(static_cast<char>(0x80u | (cp & 0x3Fu)));
    }
}

// Takes a byte count and not a terminated text, so data may hold zero bytes, as UTF-16 does. The
// added NUL is not part of n.
char *CopyBytes(const char *data, size_t n)
{
    char *out = static_cast<char *>(OsMemMalloc(n + 1));
    if (out == nullptr) {
        return nullptr;
    }
    if (n != 0) {
        std::memcpy(out, data, n);
    }
    out[n] = '\0';
    return out;
}

} // namespace

extern "C" {

VYRA_COMMON_API uint16_t *KXUP_Utf8ToUnicodeW(const char *text)
{
    if (text == nullptr) {
        return nullptr;
    }
    return ToUtf16(text);
}

// The result is UTF-16 behind a char pointer, not byte text: strlen would stop at the first zero
// byte, which for ASCII letters comes within the first unit. The caller releases it with
// KXUP_StrMemFree.
VYRA_COMMON_API char *KXUP_Utf8ToUnicodeA(const char *text)
{
    uint16_t *first = KXUP_Utf8ToUnicodeW(text);
    if (first == nullptr) {
        return nullptr;
    }
    size_t units = 0;
    while (first[units] != 0) {
        ++units;
    }
    // units + 1 takes the 16-bit terminator along, since the single NUL byte that CopyBytes adds
    // would not end UTF-16 text.
    char *second = CopyBytes(reinterpret_cast<const char *>(first), (units + 1) * sizeof(uint16_t));
    KXUP_StrMemFree(first);
    return second;
}

VYRA_COMMON_API char *KXUP_UnicodeToUtf8(const uint16_t *text)
{
    if (text == nullptr) {
        return nullptr;
    }
    std::string out;
    for (size_t i = 0; text[i] != 0; ++i) {
        uint32_t u = text[i];
        // Reading text[i + 1] stays inside the text: text[i] is not 0, so the next unit is at
        // worst the terminator, which is no low surrogate and leaves the high one to be replaced.
        if (u >= 0xD800u && u <= 0xDBFFu && text[i + 1] >= 0xDC00u && text[i + 1] <= 0xDFFFu) {
            u = 0x10000u + ((u - 0xD800u) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (u >= 0xD800u && u <= 0xDFFFu) {
            u = kReplacement;
        }
        AppendUtf8(out, u);
    }
    return CopyBytes(out.data(), out.size());
}

// The locale's encoding is taken to be UTF-8, so this is a plain copy and invalid bytes are kept
// as they are.
VYRA_COMMON_API char *KXUP_Utf8ToLocale(const char *text)
{
    return text != nullptr ? CopyBytes(text, std::strlen(text)) : nullptr;
}
VYRA_COMMON_API char *KXUP_LocaleToUtf8(const char *text) { return KXUP_Utf8ToLocale(text); }
VYRA_COMMON_API char *KXUP_UnicodeToLocale(const uint16_t *text) { return KXUP_UnicodeToUtf8(text); }
VYRA_COMMON_API uint16_t *KXUP_LocaleToUnicodeW(const char *text) { return KXUP_Utf8ToUnicodeW(text); }

// Returns 0 and changes nothing when the walk meets a NUL within length. Otherwise it ends the
// text at the start of its last character and returns 1. For 'a', 'b', C3 with length 3, last is 2
// and "ab" remains. A complete last character is dropped as well, because the NUL needs a place
// inside length.
VYRA_COMMON_API int KXUP_Utf8Check(char *buffer, int32_t length)
{
    if (buffer == nullptr || length == 0) {
        return 1;
    }
    if (length < 0) {
        buffer[0] = '\0';
        return 1;
    }
    int32_t pos = 0;
    int32_t last = 0;
    while (pos < length) {
        auto c = static_cast<unsigned char>(buffer[pos]);
        if (c == 0) {
            return 0;
        }
        last = pos;
        pos += LeadLength(c);
    }
    buffer[last] = '\0';
    return 1;
}

// Returns the number of bytes used and checks neither continuation bytes nor overlong forms. An
// empty text gives code point 0 and still returns 1, so a caller walking a text must stop at 0
// before it advances.
VYRA_COMMON_API int utf8_to_unicode(const char *text, uint32_t *codePoint)
{
    if (text == nullptr || codePoint == nullptr) {
        return 0;
    }
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    int len = LeadLength(s[0]);
    // Indexed by the length from the lead byte; each mask keeps the value bits of that byte. Entry
    // 0 is never used, as the length is at least 1.
    static const unsigned char kPayload[7] = {0, 0xFF, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    uint32_t v = s[0] & kPayload[len];
    // A character cut by the terminator ends there: nothing past the text is read.
    int i = 1;
    for (; i < len && s[i] != 0; ++i) {
        v = (v << 6) | (s[i] & 0x3Fu);
    }
    *codePoint = v;
    return i;
}

// Adds up widths and not characters: three- and four-byte characters count 2, everything else 1,
// so 'a', C3 A9, E2 82 AC gives 1 + 1 + 2 = 4.
VYRA_COMMON_API int get_unicode_strlen(const char *text)
{
    if (text == nullptr) {
        return 0;
    }
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    int width = 0;
    size_t i = 0;
    while (s[i] != 0) {
        unsigned char c = s[i];
        int step = 1;
        int w = 1;
        if (c >= 0xC0 && c < 0xE0) {
            step = 2;
        } else if (c >= 0xE0 && c < 0xF8) {
            step = c < 0xF0 ? 3 : 4;
            w = 2;
        }
        width += w;
        // Never step over the terminator of a cut character.
        for (int k = 0; k < step && s[i] != 0; ++k) {
            ++i;
        }
    }
    return width;
}

} // extern "C"
