// An output port's DDC record on any bytes, read from a buffer of exactly its length, then its
// modes intersected with a configuration that holds the first of them and the 4K additions.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "main_ctrl_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> rec(data, data + size);
    VideoVoDdcInfo ddc{};
    if (VideoVoParseDdcInfo(rec.data(), static_cast<uint32_t>(rec.size()), &ddc) != 0u) {
        return 0;
    }
    VideoVoModeList cfg{};
    if (ddc.reported.count != 0u) {
        cfg.modes[cfg.count++] = ddc.reported.modes[0];
    }
    VideoVoModeList withAdds{};
    VideoVoGetConfCapas(0u, cfg, true, true, &withAdds);
    VideoVoModeList both{};
    VideoVoIntersectCaps(0u, withAdds, ddc.reported, &both);
    if (both.count > withAdds.count) {
        __builtin_trap();  // the intersection never holds more than the configuration
    }
    return 0;
}
