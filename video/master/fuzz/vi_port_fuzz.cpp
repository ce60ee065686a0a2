// The device layer's input-port records on any bytes: the pixel record of exactly its length
// turned into port information, and the plug record's device name and camera id.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "main_ctrl_internal.h"
#include "vyra_video_vdm_interface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    VdmInPortInfo pixel;
    std::memset(&pixel, 0, sizeof pixel);
    std::memcpy(&pixel, data, size < sizeof pixel ? size : sizeof pixel);
    VyraVideoInPortInfo info;
    InPortInfoTransform(pixel, &info);
    if (info.manufacture[sizeof info.manufacture - 1u] != '\0' || info.serialNumber[255] != '\0') {
        __builtin_trap();  // the texts always end within their fields
    }
    if (GetValue(info.colorSpaceFlags, 4u) > 4u) {
        __builtin_trap();
    }
    VideoVdmViInfo plug;
    std::memset(&plug, 0, sizeof plug);
    std::memcpy(&plug, data, size < sizeof plug ? size : sizeof plug);
    char name[VIDEO_VDM_DEVICE_NAME_BUF];
    int32_t camId = -1;
    const bool isId = VideoViPlugDeviceName(1u, plug, name, &camId);
    if (std::strlen(name) > 64u || (isId && (name[0] != '\0' || camId < 0))) {
        __builtin_trap();
    }
    return 0;
}
