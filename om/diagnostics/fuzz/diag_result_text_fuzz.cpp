// An item's result (from any item of any process) turned into its entry text and masked for the
// result file.
#include <cjson/cJSON.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "diag_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    InspectItemResult r;
    memset(&r, 0, sizeof(r));
    size_t n = size < sizeof(r.detail) - 1u ? size : sizeof(r.detail) - 1u;
    memcpy(r.detail, data, n);
    memcpy(r.result, "success", 8);
    const std::string text = MakeResultText(&r);
    cJSON *doc = cJSON_Parse(text.c_str());
    MaskJsonNode(doc);
    MaskJsonNode(doc);
    cJSON_Delete(doc);
    (void)MaskAddressText(std::string(reinterpret_cast<const char *>(data), n));
    return 0;
}
