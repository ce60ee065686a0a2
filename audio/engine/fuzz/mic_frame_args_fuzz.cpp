// The microphone-array test frames' argument parsing on arbitrary text: the input is split at
// spaces into at most three words, handed to each of the three builders, and a built frame must
// keep its sync bytes and carry its own check byte; a refused one must be left untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "aud_dbg_mic_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    std::string text(reinterpret_cast<const char *>(input), size > 256 ? 256 : size);
    std::vector<std::string> words;
    size_t at = 0;
    while (at <= text.size() && words.size() < 3) {
        const size_t sp = text.find(' ', at);
        words.push_back(text.substr(at, sp == std::string::npos ? std::string::npos : sp - at));
        if (sp == std::string::npos) {
            break;
        }
        at = sp + 1;
    }
    std::vector<char *> argv;
    for (std::string &w : words) {
        argv.push_back(&w[0]);
    }
    using Build = int32_t (*)(uint32_t, char **, uint8_t *, uint32_t *, uint32_t *);
    const Build builders[] = {AudMicBuildRegFrame, AudMicBuildLedFrame, AudMicBuildFlashFrame};
    for (Build b : builders) {
        uint8_t frame[AUD_MIC_FRAME_LEN];
        AudMicInitSendFrame(frame);
        uint8_t before[AUD_MIC_FRAME_LEN];
        std::memcpy(before, frame, sizeof(frame));
        uint32_t oper = 0, data = 0;
        if (b(static_cast<uint32_t>(argv.size()), argv.data(), frame, &oper, &data) == 0) {
            if (frame[0] != 0xAA || frame[3] != 0xAA || frame[383] != AudMicFrameCheckByte(frame) || oper > 2u) {
                std::abort();
            }
        } else if (std::memcmp(before, frame, sizeof(frame)) != 0) {
            std::abort();
        }
    }
    return 0;
}
