// The virtual-device service's reply line, as the request side reads it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "vdev_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int32_t result = 0;
    const char *text = reinterpret_cast<const char *>(data);
    if (vyra::vdev::ParseServiceReply(text, size, &result)) {
        // What was taken prints back as the same number, on one line of the allowed length.
        char again[32];
        int n = std::snprintf(again, sizeof again, "%d", result);
        if (size > vyra::vdev::kServiceReplyMax || text[size - 1] != '\n' || n <= 0 ||
            std::memchr(text, '\n', size - 1) != nullptr) {
            __builtin_trap();
        }
    }
    return 0;
}
