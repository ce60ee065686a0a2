// The readers of the service's codec lists on any text: the first byte chooses the reader (and
// the record count or codec type), the rest is the reply text.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "media_client_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1u) {
        return 0;
    }
    const uint8_t select = data[0];
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1u);
    const uint32_t count = (select >> 2) & 0x0Fu;
    switch (select & 3u) {
        case 0: {
            // Exactly count records, so that a write past them is seen by the sanitizers.
            std::vector<VyraMediaVideoCodecCapability> caps(count);
            uint32_t n = MediaCliDeserializeVideoCaps(text, caps.data(), count);
            if (n > count) {
                __builtin_trap();
            }
            break;
        }
        case 1: {
            std::vector<VyraMediaAudioCodecCapability> caps(count);
            uint32_t n = MediaCliDeserializeAudioCaps(text, caps.data(), count);
            if (n > count) {
                __builtin_trap();
            }
            for (uint32_t i = 0; i < n; ++i) {
                for (const VyraMediaAudioCodecEntry &e : caps[i].codecs) {
                    if (e.sampleRateNum > VYRA_MEDIA_MAX_SAMPLE_RATES) {
                        __builtin_trap();
                    }
                }
            }
            break;
        }
        default: {
            VyraMediaSoftHardCodecInfo info;
            std::memset(&info, 0, sizeof(info));
            (void)MediaCliReadSoftHardCodec(text, count, &info);
            break;
        }
    }
    return 0;
}
