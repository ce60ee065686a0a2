/* Number <-> text conversions with the fixed buffers the system's callers use. */
#include "vyra_common.h"

#include <cerrno>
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
    *value = static_cast<int32_t>(v);
    if (end != text && errno != ERANGE) {
        return 0;
    }
    errno = 0;
    return 1;
}

VYRA_COMMON_API int KSOP_StrToInt(const char *text) { return text != nullptr ? std::atoi(text) : 0; }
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
    return text != nullptr ? static_cast<float>(std::atof(text)) : 0.0f;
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
