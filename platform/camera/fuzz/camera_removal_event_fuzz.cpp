// The removal watcher's reader of udev's kernel-form events on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "camera_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> names;
    const bool removal = vyra::camera::ParseRemovalEvent(reinterpret_cast<const char *>(data), size, names);
    if (removal == names.empty() || names.size() > 16) {
        __builtin_trap();
    }
    return 0;
}
