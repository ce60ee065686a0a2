/* Number <-> text conversions with the fixed buffers the system's callers use. */
#include "vyra_common.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

extern "C" {

VYRA_COMMON_API int KSOP_StrToInt32(const char *text, int32_t *value)
{
    if (text == nullptr || value == nullptr) {
        return 1;
    }
    // A range error left behind by an earlier call would otherwise fail a valid number.
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(text, &end, 0);
    if (end == text || errno == ERANGE) {
        errno = 0;
        return 1;
    }
    // long is 64 bits here: a value past 32 bits must not be cut to its low bits.
    if (v < INT32_MIN || v > INT32_MAX) {
        return 1;
    }
    *value = static_cast<int32_t>(v);
    return 0;
}

VYRA_COMMON_API int KSOP_StrToInt(const char *text)
{
    if (text == nullptr) {
        return 0;
    }
    // atoi would cut a value past the range of int to its low bits.
    errno = 0;
    long v = std::strtol(text, nullptr, 10);
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) {
        errno = 0;
        return 0;
    }
    return static_cast<int>(v);
}
VYRA_COMMON_API long KSOP_Strtol(const char *text, char **end, int base)
{
    return text != nullptr ? std::strtol(text, end, base) : 0;
}
VYRA_COMMON_API unsigned long KSOP_Strtoul(const char *text, char **end, int base)
{
    return text != nullptr ? std::strtoul(text, end, base) : 0;
}
VYRA_COMMON_API float KSOP_StrToFloat(const char *text)
{
    if (text == nullptr) {
        return 0.0f;
    }
    // A finite value beyond the range of float has no float to stand for it.
    double v = std::atof(text);
    if (std::isfinite(v) && std::fabs(v) > static_cast<double>(FLT_MAX)) {
        return 0.0f;
    }
    return static_cast<float>(v);
}

VYRA_COMMON_API char *KSOP_IntToStr(int32_t value, char *buffer)
{
    if (buffer == nullptr) {
        return nullptr;
    }
    int n = std::snprintf(buffer, KSOP_NUM_TEXT_SIZE, "%d", value);
    return (n < 0 || n >= KSOP_NUM_TEXT_SIZE) ? nullptr : buffer;
}

VYRA_COMMON_API char *KSOP_FloatToStr(float value, char *buffer)
{
    if (buffer == nullptr) {
        return nullptr;
    }
    int n = std::snprintf(buffer, KSOP_NUM_TEXT_SIZE, "%f", static_cast<double>(value));
    return (n < 0 || n >= KSOP_NUM_TEXT_SIZE) ? nullptr : buffer;
}

VYRA_COMMON_API int KSOP_Ultostr(char *buffer, uint32_t size, uint32_t value, int base)
{
    if (buffer == nullptr || size == 0) {
        return -1;
    }
    const uint32_t room = size < 12u ? size : 12u;
    const char *format = base == 8 ? "%o" : (base == 16 ? "%x" : "%u");
    char text[16];
    int n = std::snprintf(text, sizeof(text), format, value);
    if (n < 0 || static_cast<uint32_t>(n) > room - 1) {
        return -1;
    }
    for (int i = 0; i <= n; ++i) {
        buffer[i] = text[i];
    }
    return n;
}

} // extern "C"
