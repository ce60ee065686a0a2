// The output watermark's identity message from the controller: the 524-byte info record and the
// composition of its text by type, of any length and content.
//
// Input: one byte, the type; then the record's text; the last four bytes (when present) are the
// record's length word. Inputs of 525 bytes and more are also handed over whole as the record.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "auds_aowm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    if (size == 0u) {
        return 0;
    }
    const uint32_t type = input[0] % 8u;
    uint8_t record[AUDAO_WM_INFO_BYTES] = {};
    const uint32_t head[2] = {0u, type};
    std::memcpy(record, head, sizeof(head));
    const size_t textBytes = size - 1u > AUDAO_WM_TEXT_LEN ? AUDAO_WM_TEXT_LEN : size - 1u;
    std::memcpy(record + 8, input + 1, textBytes);
    uint32_t length = static_cast<uint32_t>(textBytes);
    if (size >= 5u) {
        std::memcpy(&length, input + size - 4u, sizeof(length));
    }
    std::memcpy(record + 8 + AUDAO_WM_TEXT_LEN, &length, sizeof(length));
    uint32_t bits[AUDAO_WM_BITS];
    (void)AudAoWaterMarkCompose(reinterpret_cast<const char *>(record + 8), length, type, bits);
    AudAoSetWaterMarkInfo(record, sizeof(record));
    if (size > AUDAO_WM_INFO_BYTES) {
        AudAoSetWaterMarkInfo(input + 1, AUDAO_WM_INFO_BYTES);
    }
    return 0;
}
