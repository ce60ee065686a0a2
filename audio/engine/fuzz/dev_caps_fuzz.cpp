// The device section reader on arbitrary documents: whatever tree the parser makes of the input
// is read as an "audio_device_capacity" element, then the tables are walked and emptied.
#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>

#include "audm_dev_caps.h"
#include "audm_dev_caps_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tinyxml2::XMLDocument doc;
    if (doc.Parse(reinterpret_cast<const char *>(data), size) == tinyxml2::XML_SUCCESS) {
        AudioXmlParseDeviceCapacity(doc.RootElement());
        uint32_t count = 0;
        AudmDevCapacity **list = AudmGetInputDevCaps(&count);
        for (uint32_t i = 0; i < count && i < AUDM_DEV_CAPS_MAX && list[i] != nullptr; ++i) {
            VyraAudioInDevCap rsp;
            (void)AudmFillInDevCapRsp(list[i], &rsp);
        }
        list = AudmGetOutputDevCaps(&count);
        for (uint32_t i = 0; i < count && i < AUDM_DEV_CAPS_MAX && list[i] != nullptr; ++i) {
            VyraAudioOutDevCaps rsp;
            (void)AudmFillOutDevCapRsp(list[i], &rsp);
        }
        AudmDelSideTypecCapacity();
    }
    AudmDevCapsClear();
    return 0;
}
