// Received header lines: a parsed name is never empty and holds no blank, colon or line break;
// the value holds no NUL or line break and has no blank at either end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "httptrans_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string name;
    std::string value;
    std::string_view line(reinterpret_cast<const char *>(data), size);
    if (!vyra::httptrans::ParseHeaderLine(line, name, value)) {
        return 0;
    }
    if (name.empty() || name.find_first_of(std::string(" \t:\r\n\0", 6)) != std::string::npos) {
        std::abort();
    }
    if (value.find('\0') != std::string::npos || value.find_first_of("\r\n") != std::string::npos ||
        (!value.empty() && (value.front() == ' ' || value.back() == ' ' || value.front() == '\t' ||
                            value.back() == '\t'))) {
        std::abort();
    }
    return 0;
}
