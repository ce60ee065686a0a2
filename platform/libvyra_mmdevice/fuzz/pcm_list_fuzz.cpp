// The reader of the kernel's sound device list on any bytes: bounded, no crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pcm_list.h"
#include "vyra_mmdevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto outputs = vyra::mmdevice::ParsePcmList(std::string_view(reinterpret_cast<const char *>(data), size));
    if (outputs.size() > VYRA_MMDEVICE_MAX_OUTPUTS) {
        std::abort();
    }
    for (const auto &o : outputs) {
        if (o.name.size() >= VYRA_MMDEVICE_NAME_SIZE) {
            std::abort();
        }
    }
    return 0;
}
