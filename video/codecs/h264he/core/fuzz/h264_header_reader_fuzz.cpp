// The frame_num check on any bytes: the input is cut into access units at its first byte's
// cadence and checked in order on one reader, so parameter sets of one unit steer the slice
// checks of the next. Nothing may read outside a unit or run for long.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "h264_header_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const size_t cut = 1 + data[0];
    H264HeaderReader reader;
    for (size_t pos = 1; pos < size; pos += cut) {
        const size_t n = size - pos < cut ? size - pos : cut;
        // A copy of exactly the unit's bytes, so a read past it is seen by the sanitizers.
        std::vector<unsigned char> unit(data + pos, data + pos + n);
        (void)reader.ParseH26x(unit.data(), static_cast<unsigned>(unit.size()));
        const unsigned char *p = unit.data();
        unsigned len = static_cast<unsigned>(unit.size());
        const unsigned char *nal = nullptr;
        unsigned nalLen = 0;
        while (NextNal(p, len, nal, nalLen)) {
        }
    }
    return 0;
}
