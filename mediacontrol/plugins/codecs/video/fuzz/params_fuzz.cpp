// Video codec parameters from outside JSON text: reading fails only with -1, every range-checked
// member stays in its range, and writing, merging and comparing what was read never fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "media_json.h"
#include "video_codec_interface.h"

namespace {
void Check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    VideoCodecParameters p;
    const int result = p.FromString(text);
    Check(result == 0 || result == -1);
    Check(static_cast<uint32_t>(p.codecType) <= 9u && static_cast<uint32_t>(p.fec) <= 3u);
    Check(static_cast<uint32_t>(p.packetMode) <= 3u);
    Check(p.codecDeviceType >= 1 && p.codecDeviceType <= 3);
    Check(static_cast<uint32_t>(p.videoCodecType) <= 14u);
    Check(p.compQuality <= 1u || p.compQuality == 100u);
    Check(p.protocol <= 0xFFFFFFFFull);

    VideoCodecParameters merged;
    p.CopyTo(merged);
    Check(merged.Compare(p).Count() == 36);
    VideoCodecParameters again;
    Check(again.FromString(merged.ToString()) == 0 || merged.ToString().empty());
    VideoCodecCapability entry = p;
    (void)entry.ToString();
    return 0;
}
