// The slice QP reader over arbitrary bytes cut into units at start codes.
#include <cstddef>
#include <cstdint>

#include "slice_qp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SliceQpContext ctx;
    size_t start = 0;
    for (size_t i = 0; i + 3 <= size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && i > start) {
            uint32_t qp = 0;
            if (SliceQpFeed(ctx, data + start, i - start, &qp) && qp > 51) {
                __builtin_trap();
            }
            start = i;
        }
    }
    uint32_t qp = 0;
    if (size > start && SliceQpFeed(ctx, data + start, size - start, &qp) && qp > 51) {
        __builtin_trap();
    }
    return 0;
}
