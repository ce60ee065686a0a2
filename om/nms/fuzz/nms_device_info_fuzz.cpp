// Diagnosis entries of any content into the device-information document: it always parses back
// as JSON with the uuid given and at most one diagnosis item per entry.
#include <cjson/cJSON.h>

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "nms_device_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const size_t count = (size + 1023u) / 1024u;
    if (count > 16u) {
        return 0;
    }
    std::vector<uint8_t> entries(count * 1024u, 0u);
    for (size_t i = 0; i < size; ++i) {
        entries[i] = data[i];
    }
    const std::string doc = NmsBuildDeviceInfoDocument(entries.data(), static_cast<uint32_t>(count),
                                                       "0123456789abcdef0123456789abcdef", "10.1.2.3", "cpu");
    cJSON *root = cJSON_Parse(doc.c_str());
    if (root == nullptr) {
        __builtin_trap();
    }
    const cJSON *uuid = cJSON_GetObjectItemCaseSensitive(root, "uuid");
    const cJSON *diagnosis = cJSON_GetObjectItemCaseSensitive(root, "diagnosis");
    if (!cJSON_IsString(uuid) || !cJSON_IsArray(diagnosis) ||
        static_cast<size_t>(cJSON_GetArraySize(diagnosis)) > count) {
        __builtin_trap();
    }
    cJSON_Delete(root);
    return 0;
}
