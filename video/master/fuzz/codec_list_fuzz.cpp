// The codec-list reader on any bytes (the names are read, never opened).
#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "video_codec_open_dynamic.h"

// Builds a fresh loader per input, lets it read the parsed XML, then traps if any encoder or
// decoder slot's name lacks its terminator.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tinyxml2::XMLDocument doc;
    if (doc.Parse(reinterpret_cast<const char *>(data), size) != tinyxml2::XML_SUCCESS) {
        return 0;
    }
    VyraVideoDlopen loader(nullptr);
    loader.ParseCodecLibDoc(doc);
    for (uint32_t i = 0; i < VYRA_VIDEO_CODEC_SLOT_NUM; ++i) {
        // strnlen returns the bound itself when no NUL lies within it, so reaching the bound means
        // an unterminated name.
        if (strnlen(loader.EncLibName(i), VYRA_VIDEO_CODEC_LIB_NAME_LEN) >= VYRA_VIDEO_CODEC_LIB_NAME_LEN ||
            strnlen(loader.DecLibName(i), VYRA_VIDEO_CODEC_LIB_NAME_LEN) >= VYRA_VIDEO_CODEC_LIB_NAME_LEN) {
            __builtin_trap();
        }
    }
    return 0;
}
