// The H.264 or H.265 header readers (chosen by the first byte) on any bytes: the parameter sets,
// then the same bytes as a slice with widths taken from the input.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "jbxv_bitstream_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3 || size > 65536) {
        return 0;
    }
    const bool hevc = (data[0] & 1u) != 0;
    const uint32_t bitsA = data[1] % 34u;
    const uint32_t bitsB = data[2] % 34u;
    // A copy of exactly the unit's size, so that a read past it is caught.
    std::vector<uint8_t> unit(data + 3, data + size);
    const uint8_t *p = unit.empty() ? nullptr : unit.data();
    const uint32_t len = static_cast<uint32_t>(unit.size());
    VyraVideoCodecIfrmInfo info{};
    uint32_t w = 0, h = 0;
    if (hevc) {
        H265Parser parser;
        if (parser.Decode(p, len) == 0) {
            (void)parser.GetIfrmInfo(info);
            (void)parser.GetFrameSize(w, h);
        }
        JBXV_H265_SLICE_HEADER header{};
        (void)parser.DecodeSliceHeader(p, len, {bitsA}, header);
    } else {
        H264Parser parser;
        if (parser.Decode(p, len) == 0) {
            (void)parser.GetIfrmInfo(info);
            (void)parser.GetFrameSize(w, h);
        }
        JBXV_H264_SLICE_HEADER header{};
        (void)parser.DecodeSliceHeader(p, len, {bitsA, bitsB}, header);
    }
    return 0;
}
