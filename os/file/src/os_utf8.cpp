// UTF-8 checking and UTF-8 <-> UTF-16 conversion of texts handed to the file wrappers.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "os_file_internal.h"
#include "vyra_os_file.h"
#include "vyra_os_mem.h"

namespace vyra_os_file {
namespace {

// Decodes one code point at s; returns its byte length, or 0 for a malformed sequence.
size_t DecodeUtf8(const unsigned char *s, uint32_t *cp)
{
    unsigned char c = s[0];
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    // min is the smallest code point that needs this many bytes; it exposes overlong forms. C0 AF
    // decodes to 0x2F, below 0x80, and is refused.
    size_t len;
    uint32_t min;
    // The lead byte gives the length and the top bits, and each following byte adds six. E2 82 AC
    // starts as 0x2, becomes 0x82 and ends as 0x20AC.
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        min = 0x80;
        *cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        min = 0x800;
        *cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        min = 0x10000;
        *cp = c & 0x07;
    } else {
        // A continuation byte (0x80 to 0xBF) or anything from 0xF8 up cannot start a sequence.
        return 0;
    }
    for (size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) { // also stops at the terminating NUL
            return 0;
        }
        *cp = (*cp << 6) | (s[i] & 0x3F);
    }
    if (*cp < min || *cp > 0x10FFFF || (*cp >= 0xD800 && *cp <= 0xDFFF)) {
        return 0;
    }
    return len;
}

// errno is set after printing, because fprintf may change it.
void ReportBadText()
{
    std::fprintf(stderr, "multiByteToWideChar fail, errno = %d.", EILSEQ);
    errno = EILSEQ;
}

// The memory comes from OsMemMalloc, so it is released with OsMemFree and not free().
void *Allocate(size_t size)
{
    void *p = OsMemMalloc(size);
    if (p == nullptr) {
        std::fprintf(stderr, "malloc fail\n");
        errno = ENOMEM;
    }
    return p;
}

} // namespace

// text must not be null; CheckPath and utf8Str_to_unicodeStr test that first. An empty text is
// valid.
bool IsValidUtf8(const char *text)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    while (*s != 0) {
        uint32_t cp = 0;
        size_t len = DecodeUtf8(s, &cp);
        if (len == 0) {
            return false;
        }
        // len never reaches past the terminator, because a NUL inside a sequence makes it
        // malformed.
        s += len;
    }
    return true;
}

// The null and empty test has to come first, as IsValidUtf8 dereferences the text. Only the
// malformed case prints and sets errno; a missing path leaves errno alone.
int CheckPath(const char *path)
{
    if (path == nullptr || path[0] == '\0') {
        return -1;
    }
    if (!IsValidUtf8(path)) {
        ReportBadText();
        return 1;
    }
    return 0;
}

} // namespace vyra_os_file

using vyra_os_file::Allocate;
using vyra_os_file::DecodeUtf8;

extern "C" {

// Measures, allocates, then converts; the caller owns the result. An empty text gives an array
// holding just the terminator.
uint16_t *utf8Str_to_unicodeStr(const char *text)
{
    if (text == nullptr) {
        return nullptr;
    }
    // Both loops below depend on this check: for a malformed sequence DecodeUtf8 returns 0 and
    // they would never advance.
    if (!vyra_os_file::IsValidUtf8(text)) {
        vyra_os_file::ReportBadText();
        return nullptr;
    }
    size_t units = 0;
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    for (const unsigned char *p = s; *p != 0;) {
        uint32_t cp = 0;
        p += DecodeUtf8(p, &cp);
        // Code points from 0x10000 up take a surrogate pair, so two units.
        units += cp >= 0x10000 ? 2 : 1;
    }
    auto *out = static_cast<uint16_t *>(Allocate((units + 1) * sizeof(uint16_t)));
    if (out == nullptr) {
        return nullptr;
    }
    size_t n = 0;
    for (const unsigned char *p = s; *p != 0;) {
        uint32_t cp = 0;
        p += DecodeUtf8(p, &cp);
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600: its top bits 0x3D give 0xD83D and its low ten bits 0x200 give
            // 0xDE00.
            cp -= 0x10000;
            out[n++] = static_cast<uint16_t>(0xD800 + (cp >> 10));
            out[n++] = static_cast<uint16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out[n++] = static_cast<uint16_t>(cp);
        }
    }
    out[n] = 0;
    return out;
}

// The reverse conversion, again measuring before writing. An unpaired surrogate returns null with
// EILSEQ but, unlike utf8Str_to_unicodeStr, prints nothing.
char *unicodeStr_to_utf8Str(const uint16_t *text)
{
    if (text == nullptr) {
        return nullptr;
    }
    // First pass: check the surrogate pairing and count the bytes.
    size_t bytes = 0;
    for (const uint16_t *p = text; *p != 0; ++p) {
        uint32_t u = *p;
        if (u >= 0xD800 && u <= 0xDBFF) {
            // If the high surrogate is the last unit, p[1] is the terminating 0, which fails this
            // test, so nothing past it is read.
            if (p[1] < 0xDC00 || p[1] > 0xDFFF) {
                errno = EILSEQ;
                return nullptr;
            }
            // Both units of the pair are consumed together; the loop's own step passes the second.
            ++p;
            bytes += 4;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            errno = EILSEQ;
            return nullptr;
        } else {
            bytes += u < 0x80 ? 1 : (u < 0x800 ? 2 : 3);
        }
    }
    auto *out = static_cast<char *>(Allocate(bytes + 1));
    if (out == nullptr) {
        return nullptr;
    }
    auto *o = reinterpret_cast<unsigned char *>(out);
    for (const uint16_t *p = text; *p != 0; ++p) {
        uint32_t cp = *p;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // Undoes the split: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The first
            // pass has already proved that the second unit is a low surrogate.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        }
        // These ranges must match the byte counts of the first pass, or the writes would overrun
        // the buffer.
        if (cp < 0x80) {
            *o++ = static_cast<unsigned char>(cp);
        } else if (cp < 0x800) {
            *o++ = static_cast<unsigned char>(0xC0 | (cp >> 6));
            *o++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *o++ = static_cast<unsigned char>(0xE0 | (cp >> 12));
            *o++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        } else {
            *o++ = static_cast<unsigned char>(0xF0 | (cp >> 18));
            *o++ = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        }
    }
    *o = 0;
    return out;
}

// Counts bytes, not characters, without the terminator; null counts as empty.
size_t KSOP_StrLen(const char *text)
{
    return text != nullptr ? std::strlen(text) : 0;
}

} // extern "C"
