// The prompt-tone WAV parser over arbitrary flash frames, with the engine's G.729 codec library
// loaded so that G.729 files are decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "audm_dynlib.h"
#include "audm_msg_record.h"
#include "auds_compound.h"
#include "fuzz_codec_dir.h"

namespace {

bool LoadG729()
{
    const std::string dir = FuzzCodecDir();
    if (AudmDynLibLoadCodec(dir.c_str(), "libvyra_codec_g729.so") != 0) {
        std::abort();
    }
    (void)std::atexit(AudmDynLibUnloadAll);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool loaded = LoadG729();
    (void)loaded;
    if (size > (1u << 20)) {
        return 0;
    }
    std::vector<uint8_t> frame(data, data + size);
    int16_t *pcm = nullptr;
    uint32_t bytes = 0;
    if (AudParseFlashWav(frame.data(), static_cast<uint32_t>(frame.size()), &pcm, &bytes) == 0u) {
        AudmFreeEx(pcm, __FILE__, __LINE__);
    }
    return 0;
}
