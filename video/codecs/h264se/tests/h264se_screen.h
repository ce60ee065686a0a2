// Screen content drawn for the plug-in's tests and benchmark: a page of text, a window that
// moves across it and a band that scrolls, in 1080p I420 pictures.
#ifndef H264SE_SCREEN_H
#define H264SE_SCREEN_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "vyra_video_adapt_common.h"

constexpr uint32_t kE2eW = 1920, kE2eH = 1080;

// A page of text twice the screen's height, in glyphs of seven strokes (10 x 20 cells, dark on
// light, gaps between words); pictures are cut out of it.
struct Page {
    Page() : y(static_cast<size_t>(kE2eW) * kE2eH * 2, 235)
    {
        for (uint32_t line = 0; line < kE2eH * 2 / 20; ++line) {
            for (uint32_t cell = 0; cell < kE2eW / 10; ++cell) {
                uint32_t glyph = ((cell * 2654435761u) ^ (line * 40503u)) >> 9;
                if ((cell + line * 7) % 9 == 0 || cell % 80 > 70) {
                    continue; // word gap, line end
                }
                // Segments: top, middle, bottom bars; left and right strokes, upper and lower.
                const struct { uint32_t x0, y0, x1, y1; } seg[7] = {
                    {1, 3, 7, 5}, {1, 9, 7, 11}, {1, 15, 7, 17}, {1, 3, 3, 11}, {5, 3, 7, 11}, {1, 9, 3, 17}, {5, 9, 7, 17}};
                for (int k = 0; k < 7; ++k) {
                    if (((glyph >> k) & 1u) == 0) {
                        continue;
                    }
                    for (uint32_t yy = seg[k].y0; yy < seg[k].y1; ++yy) {
                        std::memset(&y[static_cast<size_t>(line * 20 + yy) * kE2eW + cell * 10 + seg[k].x0], 35,
                                    seg[k].x1 - seg[k].x0);
                    }
                }
            }
        }
    }
    std::vector<uint8_t> y;
};

// Text at the top, a window that moves, and a scrolling band at the bottom.
inline void Draw(const Page &page, OsvGraphicBuffer &frame, uint32_t n)
{
    OsvGraphicBufferAddr a;
    OsvGraphicBufferInfo info;
    frame.GetImageAddr(a);
    frame.GetImageInfo(info);
    for (uint32_t row = 0; row < kE2eH; ++row) {
        uint32_t src = row < kE2eH * 2 / 3 ? row : row + (n * 2) % kE2eH;
        std::memcpy(a.addr[0] + static_cast<size_t>(row) * info.stride[0], &page.y[static_cast<size_t>(src) * kE2eW], kE2eW);
    }
    uint32_t wx = 100 + (n * 6) % 1200, wy = 80 + (n * 2) % 400, ww = 480, wh = 320;
    for (uint32_t row = wy; row < wy + wh; ++row) {
        uint8_t *line = a.addr[0] + static_cast<size_t>(row) * info.stride[0];
        std::memset(line + wx, row < wy + 24 ? 90 : 200, ww);
        std::memset(line + wx, 60, 2);
        std::memset(line + wx + ww - 2, 60, 2);
    }
    for (int p = 1; p < 3; ++p) {
        for (uint32_t row = 0; row < kE2eH / 2; ++row) {
            uint8_t *line = a.addr[p] + static_cast<size_t>(row) * info.stride[p];
            std::memset(line, 128, kE2eW / 2);
            if (row >= wy / 2 && row < (wy + 24) / 2) {
                std::memset(line + wx / 2, p == 1 ? 170 : 100, ww / 2);
            }
        }
    }
}

#endif
