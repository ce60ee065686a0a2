// Entity decoding of names, attribute values and texts; CDATA copied verbatim.
#include "xml_internal.h"

#include <cstring>

namespace {

// Decodes raw XML characters into plain text. XmlDecode walks the input once, copies ordinary
// bytes, copies CDATA contents undecoded and replaces references with the characters they stand
// for. Named references are looked up in kNamed; numeric ones are added up digit by digit, checked
// by Allowed and written by PutUtf8. Read and write positions advance separately because the
// output may be shorter than the input. A bad reference or an unclosed CDATA section gives -1 and
// leaves the part already written in out.
bool Allowed(uint32_t cp)
{
    return cp == 9 || cp == 10 || cp == 13 || (cp >= 32 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Writes one to four bytes and returns their number, without a NUL. The caller must have checked
// the range first: the last form takes whatever is above 0xFFFF. For example 0x20AC becomes E2 82
// AC.
size_t PutUtf8(uint32_t cp, char *out)
{
    if (cp <= 0x7F) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp <= 0x7FF) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp <= 0xFFFF) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

struct Named {
    const char *text;
    char value;
};
// The texts include '&' and ';', so "&amp" without its semicolon matches nothing here and is then
// refused, as it is not numeric either.
constexpr Named kNamed[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'}};

}  // namespace

// A numeric reference never writes more bytes than it reads ("&#9;" is four bytes for one),
// so the output fits into length + 1 bytes.
long XmlDecode(const char *text, size_t length, char *out)
{
    size_t i = 0;
    size_t o = 0;
    while (i < length) {
        const char *p = text + i;
        size_t left = length - i;
        if (left >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0) {
            const char *close = nullptr;
            for (size_t k = 9; k + 3 <= left; ++k) {
                if (std::memcmp(p + k, "]]>", 3) == 0) {
                    close = p + k;
                    break;
                }
            }
            if (close == nullptr) {
                return -1;
            }
            // For "<![CDATA[a&b]]>" close lies at offset 12, so n is 3 and the read position moves
            // on by 15.
            size_t n = static_cast<size_t>(close - (p + 9));
            std::memcpy(out + o, p + 9, n);
            o += n;
            i += static_cast<size_t>(close - p) + 3;
            continue;
        }
        if (*p != '&') {
            out[o++] = *p;
            ++i;
            continue;
        }
        bool done = false;
        for (const Named &e : kNamed) {
            size_t n = std::strlen(e.text);
            if (left >= n && std::memcmp(p, e.text, n) == 0) {
                out[o++] = e.value;
                i += n;
                done = true;
                break;
            }
        }
        if (done) {
            continue;
        }
        if (left < 3 || p[1] != '#') {
            return -1;
        }
        size_t k = 2;
        bool hex = p[2] == 'x';
        if (hex) {
            k = 3;
        }
        uint32_t cp = 0;
        size_t digits = 0;
        for (; k < left; ++k, ++digits) {
            int d = hex ? HexDigit(p[k]) : (p[k] >= '0' && p[k] <= '9' ? p[k] - '0' : -1);
            if (d < 0) {
                break;
            }
            // The limit is tested after each digit, so cp is at most 0x10FFFF before the next
            // multiplication and cannot wrap, however many digits follow.
            cp = cp * (hex ? 16u : 10u) + static_cast<uint32_t>(d);
            if (cp > 0x10FFFF) {
                return -1;
            }
        }
        // k must now stand on the ';'. "&#;" fails for lack of digits and "&#0;" because Allowed
        // refuses zero.
        if (digits == 0 || k >= left || p[k] != ';' || !Allowed(cp)) {
            return -1;
        }
        o += PutUtf8(cp, out + o);
        // k is an index from the '&', so one more steps over the ';': "&#x41;" ends with k = 5 and
        // consumes six bytes.
        i += k + 1;
    }
    out[o] = '\0';
    return static_cast<long>(o);
}
