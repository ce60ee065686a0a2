// Codec capability entries as the media-control service lists them: any bytes for up to eight
// 740-byte entries, with the codec type, format and device bits asked taken from the input.
// What must hold: nothing is read outside the entries, whatever the format asks.
#include <cstdint>
#include <cstring>
#include <vector>

#include "projection_client_capture.h"
#include "projection_client_internal.h"

namespace {

void Quiet(uint32_t, const char *, uint32_t, const char *) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ProjectionClientLogSeamSetTap(Quiet);
    if (size < 12u) {
        return 0;
    }
    uint32_t codec = 0;
    int32_t format = 0;
    uint32_t device = 0;
    std::memcpy(&codec, data, 4);
    std::memcpy(&format, data + 4, 4);
    std::memcpy(&device, data + 8, 4);
    data += 12;
    size -= 12;
    const size_t count = size / sizeof(VyraMediaVideoCodecCapability);
    std::vector<VyraMediaVideoCodecCapability> caps(count + 1u);
    std::memcpy(caps.data(), data, count * sizeof(VyraMediaVideoCodecCapability));
    /* The count the service claims may exceed the entries: only the bound and the real count hold. */
    (void)ProjectionClientCodecEntriesSupport(caps.data(), static_cast<uint32_t>(count), codec, format, device);
    return 0;
}
