// The macroblock layer's view of a picture: partition descriptors that make motion
// compensation table-driven, the residual offsets of the 4x4 blocks, and the per-macroblock
// summary returned with each picture.
#ifndef H264D_MB_LAYER_H
#define H264D_MB_LAYER_H

#include <cstdint>

namespace h264d {

// One motion-compensated partition of a macroblock.
struct PartDesc {
    uint8_t x;              // position in the macroblock, luma samples
    uint8_t y;
    uint8_t quadrant;       // 8x8 quadrant whose reference index applies (raster)
    uint8_t block;          // 4x4 block (raster) whose motion vector applies
    int32_t lumaOffset;     // x + y * luma pitch
    int32_t chromaOffset;   // x / 2 + (y / 2) * chroma pitch
    int32_t width;          // luma samples
    int32_t height;
    int32_t lumaClass;      // 0 16x16, 1 8x8, 2 4x4
    int32_t chromaClass;    // 0 8 wide, 1 4 wide, 2 2 wide
};

// Luma interpolation classes; a 16x8 or 8x16 partition uses the 8x8 class twice, an 8x4 or
// 4x8 one the 4x4 class twice.
constexpr int32_t kLumaClass16x16 = 0, kLumaClass8x8 = 1, kLumaClass4x4 = 2;

struct BlockLayout {
    PartDesc p16x16[1];
    PartDesc p16x8[2];
    PartDesc p8x16[2];
    PartDesc p8x8[4];
    PartDesc p8x4[4][2];    // per quadrant
    PartDesc p4x8[4][2];
    PartDesc p4x4[4][4];
    int32_t lumaBlockOffset[16];   // 4x4 luma blocks in decoding order
    int32_t chromaBlockOffset[4];  // 4x4 blocks of one chroma plane
};

struct DecObj;

// Rebuilds the descriptors and block offsets for the context's current pitches.
void BlockInit(DecObj *ctx);
// Writes the current macroblock's entry of the current picture's summary: its type, for
// I_16x16 the luma and chroma prediction modes, for P_L0_16x16 and P_Skip its motion vector.
void SaveMBstreamInfo(DecObj *ctx);

}  // namespace h264d

#endif
