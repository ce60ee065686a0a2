// The readers of the service's layout replies on any text: the first byte chooses the reader
// (available layouts, the triple-screen peer's current layout or its supported layouts, with the
// capacity of the caller's array), the rest is the reply text.
#include <cstdint>
#include <string>
#include <vector>

#include "media_client_layout_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1u) {
        return 0;
    }
    const uint8_t select = data[0];
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1u);
    switch (select % 3u) {
        case 0: {
            VyraMediaAvailableLayoutInfo *info = nullptr;
            if (MediaCliReadAvailableLayout(text.c_str(), &info) == 0) {
                VyraMediaFreeAvailableLayoutInfo(&info);
            } else if (info != nullptr) {
                __builtin_trap();
            }
            break;
        }
        case 1: {
            VyraMediaTripleScreenInfo info = {};
            (void)MediaCliReadTripleScreen(text.c_str(), &info);
            break;
        }
        default: {
            // Exactly capacity records, so that a write past them is seen by the sanitizers.
            const uint32_t capacity = (select / 3u) % 8u;
            std::vector<VyraMediaTripleScreenInfo> modes(capacity == 0u ? 1u : capacity);
            int count = -1;
            if (MediaCliReadTripleModes(text.c_str(), modes.data(), capacity, &count) == 0 &&
                (count < 0 || static_cast<uint32_t>(count) > capacity)) {
                __builtin_trap();
            }
            break;
        }
    }
    return 0;
}
