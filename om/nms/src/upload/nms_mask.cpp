// Masking of server addresses for log lines and the device-information report: the middle of an
// IPv4 or IPv6 address becomes asterisks; host names are not shown at all.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "nms_internal.h"

namespace {

constexpr uint32_t kMaskOutMin = 46u;
constexpr size_t kMaskInMin = 2u;
constexpr size_t kMaskInMax = 45u;
constexpr size_t kV4Min = 7u;
constexpr size_t kV4Max = 15u;
constexpr size_t kGroupMax = 15u;
constexpr size_t kGroupPlain = 4u;
constexpr size_t kGroupsMax = 10u;

// The next non-empty run of text up to sep (empty runs skipped); false at the end.
bool NextToken(const char *&cursor, const char *end, char sep, const char **start, size_t *len)
{
    while (cursor < end && *cursor == sep) {
        ++cursor;
    }
    if (cursor >= end) {
        return false;
    }
    *start = cursor;
    while (cursor < end && *cursor != sep) {
        ++cursor;
    }
    *len = static_cast<size_t>(cursor - *start);
    return true;
}

}  // namespace

int NmsSafeFormat(char *dest, size_t size, const char *format, ...)
{
    if (dest == nullptr || size == 0u || format == nullptr) {
        return -1;
    }
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(dest, size, format, ap);
    va_end(ap);
    if (n < 0 || static_cast<size_t>(n) >= size) {
        dest[0] = '\0';
        return -1;
    }
    return n;
}

namespace nms {

uint32_t MaskIpv4Address(const char *input, char *output, uint32_t size)
{
    if (input == nullptr || output == nullptr || size <= 6u) {
        return 1u;
    }
    std::memset(output, 0, size);
    const size_t len = strnlen(input, kV4Max + 1u);
    if (len < kV4Min || len > kV4Max || std::memchr(input, '.', len) == nullptr) {
        return 1u;
    }
    char parts[4][4] = {};
    size_t count = 0u;
    const char *cursor = input;
    const char *start = nullptr;
    size_t partLen = 0u;
    while (count < 4u && NextToken(cursor, input + len, '.', &start, &partLen)) {
        if (partLen > 3u) {
            return 1u;
        }
        std::memcpy(parts[count], start, partLen);
        ++count;
    }
    if (count < 4u) {
        return 1u;
    }
    if (NmsSafeFormat(output, size, "%s.%s.%s.%s", parts[0], "**", "**", parts[3]) < 0) {
        return 1u;
    }
    return 0u;
}

uint32_t MaskIpAddress(const char *input, char *output, uint32_t size)
{
    if (input == nullptr || output == nullptr || size < kMaskOutMin) {
        return 1u;
    }
    std::memset(output, 0, size);
    const size_t len = strnlen(input, kMaskInMax + 1u);
    if (len < kMaskInMin || len > kMaskInMax) {
        return 1u;
    }
    const bool colon = std::memchr(input, ':', len) != nullptr;
    if (len >= kV4Min && len <= kV4Max && std::memchr(input, '.', len) != nullptr && !colon) {
        return MaskIpv4Address(input, output, size);
    }
    if (!colon) {
        return 1u;
    }
    char groups[kGroupsMax][kGroupMax + 1u] = {};
    size_t count = 0u;
    const char *cursor = input;
    const char *start = nullptr;
    size_t groupLen = 0u;
    while (count < kGroupsMax && NextToken(cursor, input + len, ':', &start, &groupLen)) {
        if (groupLen > kGroupMax) {
            return 1u;
        }
        if (groupLen <= kGroupPlain) {
            std::memcpy(groups[count], start, groupLen);
        } else {
            char embedded[kGroupMax + 1u] = {};
            std::memcpy(embedded, start, groupLen);
            if (MaskIpv4Address(embedded, groups[count], kGroupMax) != 0u) {
                return 1u;
            }
        }
        ++count;
    }
    int n = -1;
    const char *m = "****";
    if (count == 8u) {
        n = NmsSafeFormat(output, size, "%s:%s:%s:%s:%s:%s:%s:%s", groups[0], groups[1], m, m, m, m, groups[6],
                          groups[7]);
    } else if (count == 10u) {
        n = NmsSafeFormat(output, size, "%s:%s:%s:%s:%s:%s:%s:%s:%s:%s", groups[0], groups[1], m, m, m, m, groups[6],
                          groups[7], groups[8], groups[9]);
    } else if (count >= 2u && count <= 9u) {
        n = NmsSafeFormat(output, size, "%s:%s:%s:%s:%s:%s", groups[0], m, m, m, m, groups[count - 1u]);
    }
    if (n < 0) {
        std::memset(output, 0, size);
        return 1u;
    }
    return 0u;
}

}  // namespace nms
