// Partition descriptors and residual block offsets for the current picture pitches.
#include "mb/h264d_mb_layer.h"
#include "syntax/h264d_context.h"

namespace h264d {

namespace {

int32_t ChromaClassOf(int32_t width)
{
    // Chroma is half as wide as luma here, so classes 0, 1 and 2 stand for chroma widths 8, 4 and
    // 2.
    return width == 16 ? 0 : width == 8 ? 1 : 2;
}

PartDesc MakePart(const DecObj *ctx, int32_t x, int32_t y, int32_t width, int32_t height, int32_t lumaClass)
{
    PartDesc d{};
    d.x = static_cast<uint8_t>(x);
    d.y = static_cast<uint8_t>(y);
    d.quadrant = static_cast<uint8_t>((y / 8) * 2 + x / 8);
    // Raster index of the 4x4 block at the top-left corner, unlike the quadrant-by-quadrant order
    // of lumaBlockOffset: x = 12, y = 4 gives block 7 in quadrant 1.
    d.block = static_cast<uint8_t>((y / 4) * 4 + x / 4);
    d.lumaOffset = x + y * ctx->lumaPitch;
    d.chromaOffset = x / 2 + (y / 2) * ctx->chromaPitch;
    d.width = width;
    d.height = height;
    d.lumaClass = lumaClass;
    d.chromaClass = ChromaClassOf(width);
    return d;
}

}  // namespace

// The pitches are multiplied into the stored offsets, so both must be set before this runs, and it
// must run again whenever either changes.
void BlockInit(DecObj *ctx)
{
    BlockLayout &b = ctx->blocks;
    b.p16x16[0] = MakePart(ctx, 0, 0, 16, 16, kLumaClass16x16);
    for (int32_t k = 0; k < 2; k++) {
        // The luma class is not tied to the width as the chroma class is: 16x8 pairs the 8x8 luma
        // class with chroma class 0.
        b.p16x8[k] = MakePart(ctx, 0, 8 * k, 16, 8, kLumaClass8x8);
        b.p8x16[k] = MakePart(ctx, 8 * k, 0, 8, 16, kLumaClass8x8);
    }
    for (int32_t q = 0; q < 4; q++) {
        const int32_t qx = 8 * (q & 1), qy = 8 * (q >> 1);
        b.p8x8[q] = MakePart(ctx, qx, qy, 8, 8, kLumaClass8x8);
        for (int32_t k = 0; k < 2; k++) {
            b.p8x4[q][k] = MakePart(ctx, qx, qy + 4 * k, 8, 4, kLumaClass4x4);
            b.p4x8[q][k] = MakePart(ctx, qx + 4 * k, qy, 4, 8, kLumaClass4x4);
        }
        for (int32_t k = 0; k < 4; k++) {
            b.p4x4[q][k] = MakePart(ctx, qx + 4 * (k & 1), qy + 4 * (k >> 1), 4, 4, kLumaClass4x4);
        }
    }
    for (int32_t i = 0; i < 16; i++) {
        // Blocks run in Z order within each 8x8 quadrant, then quadrant by quadrant: i = 5 gives x
        // = 12, y = 0.
        const int32_t x = 4 * (i & 1) + 8 * ((i >> 2) & 1);
        const int32_t y = 4 * ((i >> 1) & 1) + 8 * (i >> 3);
        b.lumaBlockOffset[i] = x + y * ctx->lumaPitch;
    }
    for (int32_t k = 0; k < 4; k++) {
        b.chromaBlockOffset[k] = 4 * (k & 1) + 4 * (k >> 1) * ctx->chromaPitch;
    }
}

}  // namespace h264d
