// Watermark texts come from the engine: any bytes, broken UTF-8, any length. The extent is
// measured and the text drawn into a block of its measured size (and into a smaller one, as a
// block of a shorter line would be), never writing outside the block.
//
// Input: one byte picking the cell height (8..71), then the text.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "vyra_font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const int cell = 8 + (data[0] & 63);
    static VyraFontFace *faces[64] = {};
    VyraFontFace *&face = faces[data[0] & 63];
    if (face == nullptr) {
        face = VyraFontOpen("DejaVu Sans", cell, 100);
        if (face == nullptr) {
            return 0;
        }
    }
    const char *text = reinterpret_cast<const char *>(data + 1);
    const size_t length = size - 1;
    int w = 0;
    int h = 0;
    if (VyraFontTextExtent(face, text, length, &w, &h) != VYRA_FONT_OK || w < 0 || h != cell) {
        std::abort();
    }
    const int width = std::min(std::max(w, 1), 2048);
    for (int bw : {width, width / 2 + 1}) {
        const int stride = (bw * 3 + 3) & ~3;
        // One guard row either side: a write outside the block lands in them.
        std::vector<uint8_t> bits(static_cast<size_t>(stride) * (h + 2), 0x5A);
        VyraFontTextOut(face, bits.data() + stride, bw, h, stride, 0, 0, text, length, 0x969696, 0xFFFFFF);
        for (int i = 0; i < stride; ++i) {
            if (bits[i] != 0x5A || bits[bits.size() - 1 - i] != 0x5A) {
                std::abort();
            }
        }
    }
    return 0;
}
