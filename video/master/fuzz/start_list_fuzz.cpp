// The start-list reader on any bytes.
#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>

#include "video_service_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(reinterpret_cast<const char *>(data), size) != tinyxml2::XML_SUCCESS) {
        return 0;
    }
    // One constant both sizes the array and is passed as the reader's limit, so the two must stay
    // equal.
    TASK_INFO list[VYRA_VIDEO_START_TASK_MAX];
    (void)ReadStartListDoc(doc, list, VYRA_VIDEO_START_TASK_MAX);
    // Zeroed so no count carries into the next input.
    VideoServiceSeamSetStartedCount(0u);
    return 0;
}
