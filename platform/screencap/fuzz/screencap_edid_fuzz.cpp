// EDID blocks as any X client may set them on an output: a device id is read only from a block
// with the EDID header, is NUL-terminated within its buffer and is three letters and four hex
// digits.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    char id[16];
    memset(id, 'x', sizeof id);
    if (vyra::screencap::EdidDeviceId(data, size, id, sizeof id)) {
        if (strnlen(id, sizeof id) != 7 || !isupper(static_cast<unsigned char>(id[0])) ||
            !isxdigit(static_cast<unsigned char>(id[6]))) {
            abort();
        }
    }
    char tiny[4];
    if (vyra::screencap::EdidDeviceId(data, size, tiny, sizeof tiny)) {
        abort();  // a buffer too small for an id is refused
    }
    return 0;
}
