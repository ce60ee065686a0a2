// The screen information reader on any text: a record it returns is written back and released.
#include <cstdint>
#include <string>

#include "media_client_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    VyraMediaScreenInfo *info = nullptr;
    if (VyraMediaDeserializeScreenInfo(text.c_str(), &info) != 0) {
        if (info != nullptr) {
            __builtin_trap();  // a failed read hands out nothing
        }
        return 0;
    }
    char *written = nullptr;
    if (VyraMediaSerializeScreenInfo(info, &written) == 0) {
        VyraMediaFreeScreenSerializedInfo(&written);
    }
    VyraMediaFreeScreenInfo(&info);
    return 0;
}
