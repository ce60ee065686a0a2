// The file camera's sidecar reader and MJPEG stream splitter on arbitrary bytes: the first byte
// picks the reader.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "camera_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    if ((data[0] & 1u) == 0) {
        vyra::camera::FileCameraFormat f{};
        (void)vyra::camera::ParseSidecar(std::string_view(reinterpret_cast<const char *>(data + 1), size - 1), f);
    } else {
        std::vector<std::pair<size_t, size_t>> pictures;
        if (vyra::camera::SplitJpegStream(data + 1, size - 1, pictures, 64) == 0) {
            size_t end = 0;
            for (const auto &p : pictures) {
                if (p.first != end || p.second == 0 || p.first + p.second > size - 1) {
                    __builtin_trap();
                }
                end = p.first + p.second;
            }
        }
    }
    return 0;
}
