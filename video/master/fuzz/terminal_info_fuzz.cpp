// The terminal file reader on any bytes.
#include <cstddef>
#include <cstdint>

#include "device_info_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tinyxml2::XMLDocument doc;
    // The explicit size bounds the parse, as the input carries no terminating NUL; empty or
    // malformed XML never reaches ParseTerminalInfoDoc.
    if (doc.Parse(reinterpret_cast<const char *>(data), size) != tinyxml2::XML_SUCCESS) {
        return 0;
    }
    VideoTermInfo info{};
    (void)ParseTerminalInfoDoc(doc, info);
    return 0;
}
