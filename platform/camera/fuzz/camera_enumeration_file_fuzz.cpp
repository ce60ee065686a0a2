// The recorded enumeration files of the video4linux camera double, read from arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vyra_test_v4l2_camera.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vyra::test::V4l2CameraDescription d;
    if (vyra::test::ParseV4l2CameraDescription(std::string_view(reinterpret_cast<const char *>(data), size), d)) {
        if (d.formats.size() > 64) {
            __builtin_trap();
        }
        for (const auto &f : d.formats) {
            if (f.sizes.size() > 64) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
