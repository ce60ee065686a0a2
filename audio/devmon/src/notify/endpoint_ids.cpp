/*
 * Converts endpoint names between the server's UTF-8 and the bounded UTF-16 ids, and compares such
 * ids. IdFromName and NameFromId work in opposite directions, with characters above U+FFFF carried
 * as surrogate pairs; a text they refuse gives false or an empty string.
 */
#include "endpoint_ids.h"

namespace devmon {

bool IdFromName(const std::string &name, AudWChar *out, size_t units)
{
    size_t n = 0;
    for (size_t i = 0; i < name.size();) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        uint32_t cp;
        size_t len;
        // The lead byte gives the length and the first bits, and the bytes after it add six bits
        // each: C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
        if (c < 0x80) {
            cp = c, len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F, len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F, len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07, len = 4;
        } else {
            return false;
        }
        if (i + len > name.size()) {
            return false;
        }
        for (size_t k = 1; k < len; ++k) {
            unsigned char d = static_cast<unsigned char>(name[i + k]);
            if ((d & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (d & 0x3F);
        }
        i += len;
        if (cp >= 0x10000) {
            // Room is kept for the terminator: with 64 units a pair may start at 61 at the latest,
            // a single unit at 62.
            if (n + 2 >= units) {
                return false;
            }
            // U+1F600 leaves 0xF600, which splits into D83D and DE00.
            cp -= 0x10000;
            out[n++] = static_cast<AudWChar>(0xD800 + (cp >> 10));
            out[n++] = static_cast<AudWChar>(0xDC00 + (cp & 0x3FF));
        } else {
            if (n + 1 >= units) {
                return false;
            }
            out[n++] = static_cast<AudWChar>(cp);
        }
    }
    // Only an empty name gets here with no room at all; the loop has already refused the others.
    if (units == 0) {
        return false;
    }
    out[n] = 0;
    return true;
}

std::string NameFromId(const AudWChar *id)
{
    std::string out;
    if (id == nullptr) {
        return out;
    }
    for (size_t i = 0; i < kIdUnits && id[i] != 0; ++i) {
        uint32_t cp = id[i];
        if (cp >= 0xD800 && cp < 0xDC00) {
            // The bound is checked before the next unit is read, since an id may fill all 64 units
            // without a terminator.
            if (i + 1 >= kIdUnits || id[i + 1] < 0xDC00 || id[i + 1] >= 0xE000) {
                return std::string();
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (id[++i] - 0xDC00);
        } else if (cp >= 0xDC00 && cp < 0xE000) {
            return std::string();
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

bool SameId(const AudWChar *a, const AudWChar *b)
{
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    for (size_t i = 0; i < kIdUnits; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
        // What follows the terminator is not compared; two ids that agree in 64 units without one
        // count as equal.
        if (a[i] == 0) {
            return true;
        }
    }
    return true;
}

}  // namespace devmon
