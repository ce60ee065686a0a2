// The chip file reader (vi and vo ports) on any bytes.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "device_info_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tinyxml2::XMLDocument doc;
    if (doc.Parse(reinterpret_cast<const char *>(data), size) != tinyxml2::XML_SUCCESS) {
        return 0;
    }
    auto info = std::make_unique<VideoChipPortInfo>();
    (void)ParseViPortDoc(doc, *info);
    (void)ParseVoPortDoc(doc, *info);
    return 0;
}
