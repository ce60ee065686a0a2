// A JPEG file as the test-picture reader gets it from disk: any bytes, decoded into I420.
#include <cstddef>
#include <cstdint>

#include "adapt_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint8_t *yuv = nullptr;
    uint32_t w = 0;
    uint32_t h = 0;
    if (AdaptDecodeJpeg(data, size, &yuv, &w, &h) == 0) {
        size_t bytes = static_cast<size_t>(w) * h + 2 * static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
        volatile uint8_t last = yuv[bytes - 1];
        (void)last;
        delete[] yuv;
    }
    return 0;
}
