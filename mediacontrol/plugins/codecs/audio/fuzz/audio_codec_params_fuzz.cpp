// The audio codec parameter set read from any text, then written back and filled into the
// engine's codec record: nothing outside the members is touched, the watermark stays terminated.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "audio_codec_impl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    AudioCodecImpl set;
    (void)set.InitMembers(std::string(reinterpret_cast<const char *>(data), size));
    if (strnlen(set.waterMark, sizeof set.waterMark) == sizeof set.waterMark) {
        __builtin_trap();
    }
    (void)set.ToString();
    AudioCodecSetting record;
    std::memset(&record, 0, sizeof record);
    (void)FillAudioCodecSetting(set, record);
    AudioCodecImpl copy;
    set.CopyTo(copy);
    return 0;
}
