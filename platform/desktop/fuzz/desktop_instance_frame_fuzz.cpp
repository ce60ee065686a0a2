// Frames a later copy of the program sends: every decoded text lies inside the input, has the
// announced length, and encodes back to the same bytes.
#include "instance_frame.h"
#include "vyra_desktop.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size_t offset = 0;
    while (offset < size) {
        const char *text = nullptr;
        size_t length = 0;
        long used = vyra::desktop::DecodeInstanceFrame(data + offset, size - offset, &text, &length);
        if (used <= 0) {
            break;
        }
        const auto *begin = reinterpret_cast<const char *>(data + offset);
        if (text != begin + 4 || length > VYRA_DESK_MESSAGE_MAX || static_cast<size_t>(used) != 4 + length ||
            offset + static_cast<size_t>(used) > size) {
            std::abort();
        }
        std::string again;
        if (!vyra::desktop::EncodeInstanceFrame(text, length, &again) || again.size() != static_cast<size_t>(used) ||
            std::memcmp(again.data(), begin, again.size()) != 0) {
            std::abort();
        }
        offset += static_cast<size_t>(used);
    }
    return 0;
}
