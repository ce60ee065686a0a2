// Counter-log thinning, the wall clock in microseconds, and the string helpers of the debug
// commands.
#include "vyra_audio_common.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/time.h>

// Thins counter logs, reads the wall clock and checks, compares or edits C strings. The time
// functions share gettimeofday, so setting the system clock shifts their results. The string
// checks and edits answer a null text with false or null, and the two editing functions work in
// the caller's own buffer.
extern "C" bool AudStreamProCntLog(uint32_t count, uint32_t step)
{
    if (count == 1u) {
        return true;
    }
    // Computed wide: a long-running counter never wraps into a spurious hit.
    const uint64_t n = static_cast<uint64_t>(count) * step;
    // With step 20 this hits at counts 100 to 500 by hundreds, then at each multiple of 30000. A
    // zero product also hits.
    return (n <= 10000u && n % 2000u == 0u) || n % 600000u == 0u;
}

extern "C" uint32_t AudioGetCurTimes(void)
{
    struct timeval tv;
    (void)gettimeofday(&tv, nullptr);
    // The cut to 32 bits wraps about every 71.6 minutes, so compare two readings by unsigned
    // subtraction.
    return static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 1000000u + static_cast<uint64_t>(tv.tv_usec));
}

extern "C" int32_t AudioGetSystemTimeval(struct timeval *out)
{
    if (out == nullptr) {
        return 1;
    }
    return gettimeofday(out, nullptr);
}

extern "C" uint32_t AudioGetInterValTimeMs(struct timeval *since)
{
    if (since == nullptr) {
        return 0;
    }
    struct timeval now;
    if (gettimeofday(&now, nullptr) != 0) {
        return 0;
    }
    // The microsecond part may be negative: 1.9 s to 2.1 s gives 1000000 - 800000 = 200000, or 200
    // ms.
    const int64_t us = (static_cast<int64_t>(now.tv_sec) - since->tv_sec) * 1000000 + (now.tv_usec - since->tv_usec);
    *since = now;
    return static_cast<uint32_t>(us / 1000);
}

extern "C" void AudStrBuffAppendCnt(AudStrBuff *buffer, uint32_t value, uint32_t count)
{
    if (count < 2u) {
        AudStrBuffAppend(buffer, "%x,", value);
    } else {
        AudStrBuffAppend(buffer, "%x*%d,", value, static_cast<int>(count));
    }
}

extern "C" bool AudioIsIntStr(const char *text)
{
    if (text == nullptr) {
        return false;
    }
    char *end = nullptr;
    errno = 0;
    (void)strtol(text, &end, 10);
    return *end == '\0';
}

extern "C" bool AudioIsFloatStr(const char *text)
{
    if (text == nullptr) {
        return false;
    }
    char *end = nullptr;
    (void)strtod(text, &end);
    return *end == '\0';
}

extern "C" bool AudioVerifyFloatLimit(const char *text, float low, float high)
{
    if (text == nullptr || *text == '\0') {
        return false;
    }
    char *end = nullptr;
    // strtof sets errno on a range error but does not clear it on success.
    errno = 0;
    const float v = strtof(text, &end);
    // Both limits are inclusive, and a NaN fails the comparisons.
    return end != text && *end == '\0' && errno != ERANGE && v >= low && v <= high;
}

extern "C" bool AudioStrEquals(const char *a, const char *b)
{
    return a != nullptr && b != nullptr && strcmp(a, b) == 0;
}

extern "C" bool AudioStrEqualsCase(const char *a, const char *b)
{
    return a != nullptr && b != nullptr && strcasecmp(a, b) == 0;
}

// Returns a pointer into text, so an allocated buffer must be freed through the original pointer.
// Text of spaces alone gives an empty string, not null.
extern "C" char *AudStrim(char *text)
{
    if (text == nullptr || *text == '\0') {
        return nullptr;
    }
    char *start = text;
    while (*start != '\0' && isspace(static_cast<unsigned char>(*start)) != 0) {
        ++start;
    }
    char *end = start + strlen(start);
    while (end > start && isspace(static_cast<unsigned char>(end[-1])) != 0) {
        --end;
    }
    *end = '\0';
    return start;
}

extern "C" char *AudStrToLower(char *text)
{
    if (text == nullptr) {
        return nullptr;
    }
    // Characters past the first 32767 stay as they are.
    for (size_t i = 0; i < 32767u && text[i] != '\0'; ++i) {
        text[i] = static_cast<char>(tolower(static_cast<unsigned char>(text[i])));
    }
    return text;
}
