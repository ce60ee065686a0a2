// A BMP file as the test-picture reader gets it from disk: any bytes, parsed into B, G, R rows.
#include <cstddef>
#include <cstdint>

#include "adapt_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint8_t *bgr = nullptr;
    uint32_t w = 0;
    uint32_t h = 0;
    if (AdaptParseBmp(data, size, &bgr, &w, &h) == 0) {
        // Every row of the picture is there to read.
        volatile uint8_t last = bgr[static_cast<size_t>(w) * h * 3 - 1];
        (void)last;
        delete[] bgr;
    }
    return 0;
}
