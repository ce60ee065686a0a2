// Macroblock decoding: the CAVLC and CABAC macroblock layers, list-0 motion-vector
// prediction, reconstruction into the current picture, concealment, and the loop filter with
// the picture border fill.
#ifndef H264D_MB_DECODE_H
#define H264D_MB_DECODE_H

#include <cstdint>
#include <cstring>

#include "syntax/h264d_context.h"

namespace h264d {

// Logs a macroblock-level failure: with ifFreeze 1 at level 0 and 0xF020400B, otherwise at
// level 1 and 0xE0204000.
uint32_t MbError(DecObj *ctx, const char *text);
// Logs text again at the level a failure with this code was logged at.
void MbErrorAgain(DecObj *ctx, uint32_t code, const char *text);

// The slice view the macroblock state works with.
MbSliceView SliceViewOf(const DecObj *ctx);
// QP and chroma QPs of the current macroblock after an mb_qp_delta.
void SetMbQp(DecObj *ctx, int32_t qp);

// The summary entry of the current macroblock (what SaveMBstreamInfo writes), for the slice
// loop, which checks the picture's summary once a slice.
inline void WriteMbSummary(IQV264D_MB_INFO *entry, const MbState &s)
{
    const MbRecord *r = s.cur;
    const int8_t type = r->mbType;
    entry->mbType = type;
    // The four data bytes as one word, chosen without a branch (the type changes from one
    // macroblock to the next as it likes): the vector of P_L0_16x16 and P_Skip (x then y,
    // each a signed 16-bit value in the machine's order), the two modes of I_16x16 before the
    // bytes it leaves as they were, and for every other type the bytes as they were.
    uint32_t old = 0, mv = 0;
    std::memcpy(&old, entry->data, sizeof old);
    std::memcpy(&mv, r->mv[0], sizeof mv);
    const uint32_t modes = (old & 0xFFFF0000u) | static_cast<uint8_t>(s.i16PredMode) |
                           static_cast<uint32_t>(static_cast<uint8_t>(s.intraChromaPredMode)) << 8;
    uint32_t word = type == kMbP16x16 || type == kMbPSkip ? mv : old;
    word = type == kMbI16x16 ? modes : word;
    std::memcpy(entry->data, &word, sizeof word);
}

// The current macroblock's picture identity of each quadrant into its entry (what
// SaveRefIdentity writes), for the slice loop, which checks the table once a slice. Every
// index from the table, an intra quadrant's -1 or any index past the list as none: no test
// per quadrant.
inline void WriteRefIdentity(uint8_t *entry, const uint8_t *identityOf, const int8_t *refIdx)
{
    const uint8_t ids[4] = {identityOf[static_cast<uint8_t>(refIdx[0])], identityOf[static_cast<uint8_t>(refIdx[1])],
                            identityOf[static_cast<uint8_t>(refIdx[2])], identityOf[static_cast<uint8_t>(refIdx[3])]};
    std::memcpy(entry, ids, sizeof ids);
}

// ---- Motion-vector prediction (list 0, frame macroblocks) ----
constexpr int32_t kMvpRule16x8 = 6, kMvpRule8x16 = 7, kMvpRuleMedian = 8;
uint32_t GetMvp(const int8_t *refCache, const int16_t (*mvCache)[2], int32_t ref, int32_t width, int32_t cell,
                int32_t rule);
uint32_t Get16x16Mvp(const int8_t *refCache, const int16_t (*mvCache)[2], int32_t ref);
// The P_Skip vector of the current macroblock, packed.
uint32_t PSkipMv(const MbState &s);
inline int16_t MvX(uint32_t packed) { return static_cast<int16_t>(packed & 0xFFFF); }
inline int16_t MvY(uint32_t packed) { return static_cast<int16_t>(packed >> 16); }
// A predicted component plus its difference; what a damaged stream gives beyond 16 bits wraps.
inline int16_t AddMvd(int16_t predicted, int32_t mvd)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(predicted) + static_cast<uint32_t>(mvd)));
}

// ---- Shared by both entropy decoders ----
// Clears the coefficient buffer before a macroblock's residual is read: the groups the last
// macroblock wrote, 32 bytes each (a fixed-size clear is two vector stores); everything through
// the table's fill when nothing is known (after a residual that failed part way). From here on
// the whole buffer counts as written until the reader records what it wrote.
inline void ClearCoefficients(DecObj *ctx)
{
    MbState &s = ctx->mb;
    uint32_t dirty = s.coeffDirty;
    s.coeffDirty = kCoeffGroupsAll;
    if (dirty == kCoeffGroupsAll) {
        ctx->kernels.blockFill(s.coeff, kCoeffCount * sizeof(int16_t), 0, kCoeffCount * sizeof(int16_t));
        return;
    }
    while (dirty != 0) {
        std::memset(s.coeff + 16 * __builtin_ctz(dirty), 0, 16 * sizeof(int16_t));
        dirty &= dirty - 1;
    }
}
// Raster position of a column-first coefficient position (4x4, 8x8).
inline int Raster4(int p) { return 4 * (p & 3) + (p >> 2); }
inline int Raster8(int p) { return 8 * (p & 7) + (p >> 3); }
// A 4x4 or 8x8 coefficient level scaled by its dequantisation factor (the factors carry 6
// fraction bits).
inline int16_t Dequant(int32_t level, int32_t scale)
{
    return static_cast<int16_t>((static_cast<int64_t>(level) * scale + 32) >> 6);
}
// Coefficient offset of the luma DC value at zig-zag position k: the DC of the 4x4 block at
// column x, row y of the macroblock, that block in decoding order.
constexpr int LumaDcOffset(int k)
{
    constexpr uint8_t kZigzag4x4Raster[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
    const int r = kZigzag4x4Raster[k];
    const int x = r & 3, y = r >> 2;
    return 16 * (4 * ((y >> 1) * 2 + (x >> 1)) + 2 * (y & 1) + (x & 1));
}
// The count cache of the macroblock into its record.
void SaveCounts(MbState &s);
// One reference index into the w x h cells from cell on (w and h 2 or 4). Inline: every call
// gives its sizes as constants, and an out-of-line loop over them was mispredicted as the
// partition shapes changed.
inline void FillRef(MbState &s, int cell, int w, int h, int8_t ref)
{
    const uint32_t four = static_cast<uint8_t>(ref) * 0x01010101u;
    for (int y = 0; y < h; y++) {
        std::memcpy(s.refCache + cell + 16 * y, &four, w == 4 ? 4 : 2);
    }
}

// ---- CAVLC ----
uint32_t CavlcDecodeMb(DecObj *ctx);
uint32_t DecodeIntraMbCavlc(DecObj *ctx, int32_t mbType);
uint32_t CavlcResidual(DecObj *ctx);
uint32_t DecodeCbp(DecObj *ctx);
// One residual block: levels highest frequency first with their runs (arrays of 16); count out.
uint32_t ResidualBlockCavlc(DecObj *ctx, int32_t *levels, int32_t *runs, int32_t *count, int32_t nC,
                            int32_t maxCount);

// ---- CABAC ----
uint32_t StartDecodingCabacSlice(DecObj *ctx);
uint32_t CabacDecodeMb(DecObj *ctx);
int32_t CabacDecodeTerminate(DecObj *ctx);

// ---- Reconstruction ----
void McSkip(DecObj *ctx);
uint32_t InterMbReconstruct(DecObj *ctx);
uint32_t IntraMbReconstrut(DecObj *ctx);
uint32_t DecodeIntraPcm(DecObj *ctx, Bitstream *bs);
uint32_t MbErrReconstruct(DecObj *ctx, int32_t address);
// Clamps a vector of a partition at picture position (px, py) so that its block starts at
// most 24 samples left of / above the picture and 8 samples right of / below it.
void ClampMv(int32_t px, int32_t py, int32_t width, int32_t height, int32_t *mvx, int32_t *mvy);
// The identities of the slice's list 0 entries: one per picture whatever its place in the
// list, so that macroblocks of slices with other lists compare alike.
void SetRefIdentities(DecObj *ctx);
// Copies the current macroblock's quadrant references into the per-picture identity table.
void SaveRefIdentity(DecObj *ctx);

// ---- Loop filter and border ----
uint32_t DeblockPictrure(DecObj *ctx);
// Once macroblock row `row` is decoded, the rows above it can be filtered (the next row's
// intra prediction reads only this one unfiltered): filtered while still in the caches.
void DeblockRowsAbove(DecObj *ctx, int32_t row);
void FillPictureBorder(DecObj *ctx, StorablePicture *pic);
// Boundary strengths of one macroblock's left (vertical) and top (horizontal) edges:
// 4 for the macroblock edge, then 4 each for the internal edges at 4, 8 and 12.
void get_vert_edge_strength(const DecObj *ctx, int32_t filterLeft, int32_t address, uint8_t out[16]);
void get_horz_edge_strength(const DecObj *ctx, int32_t filterTop, int32_t address, uint8_t out[16]);

// ---- Slice and picture flow ----
uint32_t DecodeSlice(DecObj *ctx);
uint32_t DecodeSliceNal(DecObj *ctx, uint8_t *nal, int32_t length);

}  // namespace h264d

#endif
