// A terminal file as the software decoder's use-delay setting reads it: any bytes, never more
// than one element looked at.
#include <cstddef>
#include <cstdint>

#include "adapt_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    (void)AdaptSwDecUseDelayFromXml(reinterpret_cast<const char *>(data), size);
    return 0;
}
