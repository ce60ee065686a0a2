// The ultrasonic code detector on arbitrary microphone windows, and the bit checks after the
// tones on arbitrary bit strings. The first byte picks the road; the rest, repeated to length,
// is the window (16-bit little-endian samples) or the 84 bits.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ultra_code_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const uint8_t road = data[0];
    data += 1;
    size -= 1;
    if ((road & 1u) == 0u) {
        std::vector<int16_t> window(ULTRA_PERIOD_SAMPLES);
        for (size_t i = 0; i < window.size(); ++i) {
            const size_t j = (2 * i) % size;
            const uint8_t lo = data[j];
            const uint8_t hi = data[(j + 1) % size];
            window[i] = static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
        }
        char code[ULTRA_CODE_SIZE] = {'x'};
        const int32_t r = UltraCodeDetect(window.data(), ULTRA_PERIOD_SAMPLES, code, ULTRA_CODE_SIZE);
        if (r != 0 && r != 1) {
            __builtin_trap();
        }
        if (r == 0 && std::strlen(code) != ULTRA_CODE_CHARS) {
            __builtin_trap();
        }
        if (r == 1 && code[0] != '\0') {
            __builtin_trap();
        }
    } else {
        uint8_t bits[ULTRA_BITS];
        for (size_t i = 0; i < ULTRA_BITS; ++i) {
            bits[i] = static_cast<uint8_t>((data[(i / 8) % size] >> (7 - i % 8)) & 1u);
        }
        RsCoderCtx rs;
        RsInitGenerator(&rs, ULTRA_RS_NSYM);
        char code[ULTRA_CODE_SIZE];
        const int32_t r = ultra::UltraBitsToCode(&rs, bits, code);
        for (int32_t c = 0; r == 0 && c < ULTRA_CODE_CHARS; ++c) {
            if (ultra::UltraCharValue(code[c]) < 0) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
