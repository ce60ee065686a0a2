// The inspection item handlers fed with arbitrary request texts and item names: the first byte
// picks the item, the second how much of the rest is claimed as the text's length. There is no
// bus: every request and post fails at once, and nothing may be read past the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "inspect/audio_inspect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const InspectItemInfo &reg = AudInspectRegistration()[data[0] % AUD_INSPECT_ITEM_COUNT];
    std::vector<char> text(data + 2, data + size);
    const uint32_t claimed = static_cast<uint32_t>(text.size()) * (data[1] & 1u);
    InspectItemResult result;
    memset(&result, 0, sizeof(result));
    memcpy(result.itemName, reg.itemName, sizeof(result.itemName));
    reg.handler(text.empty() ? nullptr : text.data(), claimed, &result);
    if (result.result[sizeof(result.result) - 1] != '\0' || result.detail[sizeof(result.detail) - 1] != '\0') {
        __builtin_trap();
    }
    return 0;
}
