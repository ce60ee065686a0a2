// The microphone-array link's frame layer on arbitrary receive blocks: the input is cut into
// blocks of a small multi-channel layout chosen by its first byte, every block's command bytes
// are gathered and every frame read out is parsed for its command.
#include <cstddef>
#include <cstdint>
#include <new>

#include "auds_mic_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1u) {
        return 0;
    }
    const AudMicSlot slot = {static_cast<uint32_t>(data[0] % 4u) + 1u, 0u, static_cast<uint32_t>(data[0] >> 6)};
    ++data;
    --size;
    auto *s = new (std::nothrow) AudMicFrameStream;
    if (s == nullptr || AudMicFrameInit(s) != 0u) {
        delete s;
        return 0;
    }
    const size_t sampleLen = static_cast<size_t>(slot.channels) * 4u;
    while (size >= sampleLen) {
        uint32_t samples = static_cast<uint32_t>(size / sampleLen);
        if (samples > AUD_MIC_BLOCK_SAMPLES) {
            samples = AUD_MIC_BLOCK_SAMPLES;
        }
        const uint32_t len = static_cast<uint32_t>(samples * sampleLen);
        (void)AudMicTakeCmdBytes(s, slot, data, len, samples);
        uint8_t frame[AUD_MIC_FRAME_LEN];
        for (int i = 0; i < 16 && AudMicGetCmd(s, frame) != AUD_MIC_ERR_NO_FRAME; ++i) {
            uint32_t cmd = 0, off = 0, sleep = 0;
            (void)AudMicParseCmdType(frame, &cmd, &off, &sleep);
        }
        data += len;
        size -= len;
    }
    delete s;
    return 0;
}
