// The prompt-tone WAV parser over arbitrary flash frames.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audm_msg_record.h"
#include "auds_compound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20)) {
        return 0;
    }
    std::vector<uint8_t> frame(data, data + size);
    int16_t *pcm = nullptr;
    uint32_t bytes = 0;
    if (AudParseFlashWav(frame.data(), static_cast<uint32_t>(frame.size()), &pcm, &bytes) == 0u) {
        AudmFreeEx(pcm, __FILE__, __LINE__);
    }
    return 0;
}
