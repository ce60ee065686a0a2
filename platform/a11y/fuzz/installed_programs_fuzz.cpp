// A package database's status file and an application entry are files other programs write.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "a11y_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    size_t seen = 0;
    (void)vyra_a11y::ParseDpkgStatus(text, [&seen](const std::string &n, const std::string &v) {
        seen += n.size() + v.size();
        return n.size() < VYRA_A11Y_TEXT_MAX && v.size() < VYRA_A11Y_TEXT_MAX;
    });
    std::string name;
    if (vyra_a11y::ParseDesktopEntry(text, &name) && name.size() >= VYRA_A11Y_TEXT_MAX) {
        __builtin_trap();
    }
    return 0;
}
