// The configuration reader over any document, then every getter over what it kept.
#include <stddef.h>
#include <stdint.h>

#include "diag_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    DiagResetConfigForTest();
    DiagLoadConfigText(reinterpret_cast<const char *>(data), size);
    std::vector<DiagName> names;
    if (BuildInspectItemList(0x7u, true, &names)) {
        for (const DiagName &n : names) {
            (void)DiagGetInspectItemParamList(n.text);
        }
    }
    DiagResetConfigForTest();
    return 0;
}
