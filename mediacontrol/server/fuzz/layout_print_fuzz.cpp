// Layouts of the display device as the history summarises them and the device observer checks
// them: whatever the text, nesting and the counts it names are bounded and nothing is read
// outside the arrays it holds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "media_server_observers.h"
#include "server_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint8_t mode = 0;
    if (!ServerFuzzInput(data, size, mode)) {
        return 0;
    }
    // The printers read a terminated text.
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    switch (mode % 3) {
    case 0:
        (void)PrintLayoutChangeParams(text.c_str(), static_cast<uint32_t>(text.size() + 1));
        break;
    case 1:
        (void)PrintContentUpdateParams(text.c_str(), static_cast<uint32_t>(text.size() + 1));
        break;
    default:
        (void)CheckLRModeWidthIsVaild(text);
        break;
    }
    return 0;
}
