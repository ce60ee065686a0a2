// Statistics documents as the media-control service returns them for a stream: each of the four
// readers takes the same text. What must hold: nothing crashes, and a reader that fails leaves
// the value as it was.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "projection_client_capture.h"
#include "projection_client_internal.h"

namespace {

void Quiet(uint32_t, const char *, uint32_t, const char *) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ProjectionClientLogSeamSetTap(Quiet);
    const std::string text(reinterpret_cast<const char *>(data), size);
    for (auto parse : {ParseFramerateJson, ParseTotalPacketsJson, ParseTotalControlRecvPacketsJson,
                       ParseStreamFrameRateJson}) {
        uint32_t value = 0xA5A5A5A5u;
        if (parse(text.c_str(), text.size(), &value) != 0u && value != 0xA5A5A5A5u) {
            std::abort();
        }
    }
    return 0;
}
