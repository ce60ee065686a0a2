// The page-change detector on pictures of any geometry: width, height, luma stride and frame
// rate chosen by the input, the plane exactly stride x height bytes filled from the input, a few
// pictures per input so the comparisons and statistics run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "page_detection.h"

namespace {

struct Reader {
    const uint8_t *p;
    size_t n;
    uint32_t Word16()
    {
        uint32_t v = 0;
        for (int i = 0; i < 2; i++) {
            v = (v << 8) | (n != 0 ? (--n, *p++) : 0u);
        }
        return v;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader r{data, size};
    const uint32_t width = r.Word16() % 4200;
    const uint32_t height = r.Word16() % 4200;
    const uint32_t strideWord = r.Word16();
    // Mostly near the width (odd strides included), sometimes below it.
    const uint32_t stride = (strideWord & 0x8000u) != 0 ? (strideWord & 0x7FFFu) % 4200 : width + strideWord % 64;
    const uint32_t fps = r.Word16() % 70;
    const uint32_t pictures = 1 + r.Word16() % 4;
    // Bounded planes keep each run short.
    if (static_cast<uint64_t>(stride) * height > (1u << 20)) {
        return 0;
    }
    static auto detector = ExtRcPageDetection::Create(0);
    if (detector == nullptr) {
        return 0;
    }
    detector->InitPageDetection(fps, width * height / 256);
    std::vector<uint8_t> plane(static_cast<size_t>(stride) * height);
    for (uint32_t k = 0; k < pictures; k++) {
        for (size_t i = 0; i < plane.size(); i++) {
            plane[i] = r.n != 0 ? r.p[(i + k * 7) % r.n] : static_cast<uint8_t>(i * 31 + k);
        }
        RcFrameInfo f = {};
        f.width = width;
        f.height = height;
        f.stride[0] = stride;
        f.planeAddr[0] = plane.empty() ? 0 : reinterpret_cast<uintptr_t>(plane.data());
        JbxvChangeDetectResult res;
        (void)detector->GetPageChangeResult(&f, &res);
    }
    return 0;
}
