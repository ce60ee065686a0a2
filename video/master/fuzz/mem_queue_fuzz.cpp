// The memory queue file reader on any bytes (terminal 0, CPU 0).
#include <cstddef>
#include <cstdint>

#include "buffer_queue_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tinyxml2::XMLDocument doc;
    if (doc.Parse(reinterpret_cast<const char *>(data), size) != tinyxml2::XML_SUCCESS) {
        return 0;
    }
    (void)ParseMemQueueDoc(doc);
    ResetBufferQueues();
    return 0;
}
