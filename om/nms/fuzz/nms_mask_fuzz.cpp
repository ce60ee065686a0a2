// Address masking of any text into outputs of any size: bounded, terminated, never longer than
// the input's own characters allow.
#include <stddef.h>
#include <stdint.h>

#include <cstring>
#include <string>
#include <vector>

#include "nms_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1u) {
        return 0;
    }
    const uint32_t outSize = data[0] % 80u;
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1u);
    std::vector<char> out(outSize + 1u, 'x');
    if (nms::MaskIpAddress(text.c_str(), out.data(), outSize) == 0u) {
        if (std::memchr(out.data(), '\0', outSize) == nullptr) {
            __builtin_trap();
        }
    }
    if (nms::MaskIpv4Address(text.c_str(), out.data(), outSize) == 0u) {
        if (std::memchr(out.data(), '\0', outSize) == nullptr) {
            __builtin_trap();
        }
    }
    if (out[outSize] != 'x') {
        __builtin_trap();  // written past the size given
    }
    return 0;
}
