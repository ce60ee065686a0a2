// The installer's module record as the sound-server layer reads it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audiodev_modules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<audiodev::ModuleEntry> entries;
    if (audiodev::ParseModuleState(reinterpret_cast<const char *>(data), size, &entries)) {
        for (const audiodev::ModuleEntry &e : entries) {
            if (e.endpoint.empty() || e.module.empty()) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
