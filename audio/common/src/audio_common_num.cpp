// Number parsing, mixing and path helpers.
#include "vyra_audio_common.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// The whole text as a decimal integer; false for no digits, trailing characters or overflow.
bool ParseWholeInt(const char *text, int32_t *value)
{
    if (text == nullptr || *text == '\0') {
        return false;
    }
    char *end = nullptr;
    // strtol leaves errno alone on success, so an old ERANGE would make a good number look out of
    // range.
    errno = 0;
    long v = strtol(text, &end, 10);
    // Where long has 64 bits, "3000000000" converts without ERANGE and only the INT32 bounds
    // reject it. Leading white space is accepted by strtol, but "12 " fails on its trailing
    // character.
    if (end == text || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
        return false;
    }
    *value = static_cast<int32_t>(v);
    return true;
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

}  // namespace

extern "C" int32_t AudioStrToInt(const char *text, int32_t defaultValue)
{
    int32_t v = 0;
    return ParseWholeInt(text, &v) ? v : defaultValue;
}

extern "C" float AudioStrTofloat(const char *text, float defaultValue)
{
    if (text == nullptr || *text == '\0') {
        return defaultValue;
    }
    char *end = nullptr;
    // The strtof syntax applies, so exponents, "inf" and "nan" are accepted, and "1e99" yields
    // infinity rather than the default.
    float v = strtof(text, &end);
    if (end == text || *end != '\0') {
        return defaultValue;
    }
    return v;
}

extern "C" int32_t AudHexStrToInt32(const char *text)
{
    // At least one character must follow the prefix, so "0x" alone gives -1.
    if (text == nullptr || strlen(text) < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
        return -1;
    }
    // At most eight digits make the value; what follows them is not read.
    uint32_t v = 0;
    const char *end = text + 2 + strnlen(text + 2, 8);
    for (const char *p = text + 2; p < end; ++p) {
        int d = HexDigit(*p);
        if (d < 0) {
            return -1;
        }
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    // Values from 0x80000000 up come out negative, and "0xFFFFFFFF" gives the same -1 as a failed
    // parse.
    return static_cast<int32_t>(v);
}

extern "C" int32_t AudioIsBoolValue(const char *text)
{
    return (text != nullptr && (strcmp(text, "0") == 0 || strcmp(text, "1") == 0)) ? 1 : 0;
}

extern "C" int32_t AudioVerifyIntLimit(const char *text, int32_t low, int32_t high)
{
    int32_t v = 0;
    // Both bounds are inclusive; with low above high no text passes.
    return (ParseWholeInt(text, &v) && v >= low && v <= high) ? 1 : 0;
}

extern "C" void AudMixAndGain(int16_t *out, const int16_t *a, const int16_t *b, uint32_t count, int32_t gain)
{
    if (out == nullptr || a == nullptr || b == nullptr || count == 0) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // The sum is limited only after the gain: 30000 + 20000 at gain 4096 gives 25000, although
        // 50000 itself would not fit 16 bits. The 64-bit product leaves room for any gain.
        int64_t v = static_cast<int64_t>(gain) * (static_cast<int64_t>(a[i]) + b[i]) / 8192;
        if (v > INT16_MAX) {
            v = INT16_MAX;
        } else if (v < INT16_MIN) {
            v = INT16_MIN;
        }
        out[i] = static_cast<int16_t>(v);
    }
}

extern "C" const char *AudioGetFileName(const char *path)
{
    // The scan stops after 1001 characters, which is enough to tell an accepted length of 1000
    // from one too long.
    if (path == nullptr || strnlen(path, AUDIO_FILE_PATH_MAX + 1u) > AUDIO_FILE_PATH_MAX) {
        return nullptr;
    }
    const char *name = path;
    for (const char *p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            // The result points into the caller's path and lives only as long as it does. A path
            // ending in a separator gives an empty name, one without separators gives the whole
            // path.
            name = p + 1;
        }
    }
    return name;
}
