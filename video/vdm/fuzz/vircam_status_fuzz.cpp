// The virtual camera's status record as the driver hands it over: anything but one whole
// 544-byte record is refused, and the frame interval becomes a rate without dividing by zero.
#include <cstdint>
#include <cstdlib>

#include "virtual_camera.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    VirCamDeviceStatus st;
    bool ok = VirCamParseStatus(data, size, &st);
    if (ok != (size == sizeof(VirCamDeviceStatus))) {
        std::abort();
    }
    return 0;
}
