// Banner descriptions as JSON text from a client: whatever the text, the block is built within
// its 1080 bytes, its text terminated inside its field, or refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "capture_overlay.h"
#include "media_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MediaJson json;
    if (json.Deserialize(std::string(reinterpret_cast<const char *>(data), size)) != 0) {
        return 0;
    }
    VyraVideoOverlayHeader block;
    if (capture_overlay::BuildBannerBlock("fuzz", json, block) == 0) {
        const auto *body = reinterpret_cast<const VyraVideoOverlayTextBody *>(block.body);
        if (block.overlayType != capture_overlay::kBanner || block.flag != 1 ||
            strnlen(body->text, sizeof body->text) >= sizeof body->text) {
            abort();
        }
    }
    return 0;
}
