// The sound server's short sink list, as its tool prints it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "vdev_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    for (const std::string &name : vyra::vdev::ParseShortSinkList(text)) {
        if (name.size() > size || name.find('\n') != std::string::npos) {
            __builtin_trap();
        }
    }
    return 0;
}
