// A stream chunk as the engine hands it over: cut into NAL units, each unit through the intake's
// header check (H.264 and H.265 rules, the H.265 SPS size read, with the wait for parameter sets
// on and off). The units must tile the chunk.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "decoder_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1u << 20)) {
        return 0;
    }
    std::vector<NalSpan> spans = SplitChunk(data + 1, size - 1);
    size_t at = 0;
    // The first byte picks the channel's codec (H.264 software or hardware type, H.265) and
    // whether the channel waits for parameter sets.
    static const VyraVideoCodecTypes kTypes[] = {VYRA_VIDEO_CODEC_TYPE_H264_SW, VYRA_VIDEO_CODEC_TYPE_H264_HW,
                                                 VYRA_VIDEO_CODEC_TYPE_H265_SW, VYRA_VIDEO_CODEC_TYPE_H265_HW};
    SoftwareDecoder decoder(1, kTypes[data[0] & 3]);
    decoder.SetSizeLimits(1920, 1080);
    if ((data[0] & 4) != 0) {
        decoder.EnterIframeWait();
    }
    for (const NalSpan &span : spans) {
        if (span.offset != at || span.length == 0) {
            std::abort();
        }
        at += span.length;
        // An exact copy, so that a read past the unit is caught.
        std::unique_ptr<unsigned char[]> unit(new unsigned char[span.length]);
        std::memcpy(unit.get(), data + 1 + span.offset, span.length);
        (void)decoder.CheckIfrm(0, unit.get(), static_cast<unsigned>(span.length));
    }
    if (at != size - 1) {
        std::abort();
    }
    return 0;
}
