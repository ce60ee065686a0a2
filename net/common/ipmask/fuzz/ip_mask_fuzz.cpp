// The masking of an address text for a log line, over any text: the output stays inside its
// size and ends with a NUL.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vyra_ip_mask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    for (unsigned int room : {VYRA_IP_MASK_MIN_OUT - 1u, VYRA_IP_MASK_MIN_OUT, 64u}) {
        char out[64 + 1];
        std::memset(out, 'Z', sizeof(out));
        VyraIpMaskText(text.c_str(), out, room);
        if (out[room] != 'Z') {
            std::abort(); // wrote past its size
        }
        if (room >= VYRA_IP_MASK_MIN_OUT && (std::strchr(text.c_str(), '.') != nullptr ||
                                             std::strchr(text.c_str(), ':') != nullptr) &&
            std::memchr(out, '\0', room) == nullptr) {
            std::abort(); // a written output always ends inside its size
        }
    }
    return 0;
}
