// The capability and AI configuration files as outside text: whatever they hold, the built-in
// names keep a value and the run-time capability stays settable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "media_capability.h"
#include "media_capability_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MediaCapabilityResetForTest();
    const char *text = reinterpret_cast<const char *>(data);
    const bool parsed = MediaCapabilityParseForTest(text, size);
    (void)MediaCapabilityParseAiForTest(text, size);
    if (!parsed && MediaGetCapability("is_support_ai") != 1) {
        std::abort(); // a file that does not parse changes nothing
    }
    MediaSetCapability("is_slave_chip_ready", 5);
    if (MediaGetCapability("is_slave_chip_ready") != 5) {
        std::abort();
    }
    return 0;
}
