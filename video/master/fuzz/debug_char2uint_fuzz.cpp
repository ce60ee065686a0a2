// The debug shell's decimal argument parser on any text: the value, or the sentinel, never a
// read past the text; a value it gives prints back as the same digits (leading zeros aside).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vyra_video_debug_cmd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), strnlen(reinterpret_cast<const char *>(data), size));
    const uint32_t v = JBXV_Char2Uint(text.c_str());
    if (v != JBXV_CHAR2UINT_INVALID) {
        const size_t first = text.find_first_not_of('0');
        const std::string digits = first == std::string::npos ? "0" : text.substr(first);
        if (std::to_string(v) != digits) {
            std::abort();
        }
    }
    return 0;
}
