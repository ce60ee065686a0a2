// What the macroblock layer keeps between macroblocks: the record every decoded macroblock
// leaves for its neighbours, the deblocking filter and concealment, and the working state of
// the macroblock being decoded with its neighbour caches and availability masks.
#ifndef H264D_MB_H
#define H264D_MB_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "iqv264d.h"

namespace h264d {

// MbType values; 3 and 4 are never produced. Below 4 is intra for QP, constrained intra
// prediction and entropy contexts; 2 or below is intra for the deblocking filter.
enum : int8_t {
    kMbINxN = 0,
    kMbI16x16 = 1,
    kMbIPcm = 2,
    kMbP16x16 = 5,
    kMbP16x8 = 6,
    kMbP8x16 = 7,
    kMbP8x8 = 8,
    kMbP8x8Ref0 = 9,
    kMbPSkip = 10,
    kMbSentinel = -1,
};

inline bool IsIntraMb(int mbType) { return mbType < 4; }
inline bool IsIntraForDeblocking(int mbType) { return mbType <= 2; }

// Neighbour flag bits, also the bits of the intra availability masks (left, top, top-right,
// top-left).
constexpr uint32_t kNbA = 1, kNbB = 2, kNbC = 4, kNbD = 8;

extern const int8_t MBTYPE_MB_MODE_MAP[5];
extern const uint8_t MBTYPE_PART_NUM_MAP[5];
extern const uint8_t MBTYPE_PART_WIDTH_MAP[5];
extern const uint8_t MBTYPE_PART_HEIGHT_MAP[5];
extern const uint8_t SUBTYPE_PART_NUM_MAP[4];
extern const uint8_t SUBTYPE_PART_WIDTH_MAP[4];
extern const uint8_t SUBTYPE_PART_HEIGHT_MAP[4];
extern const uint8_t BLOCK_4X4_SCAN[16];
extern const uint8_t BLOCK_4X4_SCAN_EX[24];

// Sets the coefficient counts of the macroblock's own 24 blocks in the cache (the cells of
// BLOCK_4X4_SCAN_EX): four rows of four luma cells and four pairs of chroma cells.
inline void SetOwnCounts(uint8_t *nnzCache, uint8_t value)
{
    // Stores of constant cells: a loop over a list of cells would first write the list to the
    // stack and read it back, once per macroblock.
    const uint32_t four = value * 0x01010101u;
    const uint16_t two = static_cast<uint16_t>(value * 0x0101u);
    std::memcpy(nnzCache + 24, &four, 4);
    std::memcpy(nnzCache + 40, &four, 4);
    std::memcpy(nnzCache + 56, &four, 4);
    std::memcpy(nnzCache + 72, &four, 4);
    std::memcpy(nnzCache + 20, &two, 2);
    std::memcpy(nnzCache + 36, &two, 2);
    std::memcpy(nnzCache + 68, &two, 2);
    std::memcpy(nnzCache + 84, &two, 2);
}

struct MbRecord {
    int8_t mbType;
    uint8_t subPartitioned;
    uint8_t neighbourFlags;
    int8_t qp;
    int32_t qpCb;
    int32_t qpCr;
    uint8_t nnz[16];           // luma 4x4 blocks, raster order
    uint8_t nnzChroma[8];      // Cb 2x2 then Cr 2x2, raster order
    int8_t refIdx[4];          // per 8x8 quadrant; -1 intra
    int8_t intraPredMode[16];
    int16_t mv[16][2];
    int16_t mvd[16][2];        // CABAC; right column and bottom row kept current
    int32_t disableDeblockingFilterIdc;
    int32_t filterOffsetA;
    int32_t filterOffsetB;
    int32_t codedBlockMask;
    int16_t cbp;
    int16_t intraChromaPredMode;
    int32_t transform8x8;
};
static_assert(sizeof(MbRecord) == 208, "macroblock record keeps its layout");
static_assert(offsetof(MbRecord, qpCb) == 4 && offsetof(MbRecord, nnz) == 12 &&
                  offsetof(MbRecord, refIdx) == 36 && offsetof(MbRecord, mv) == 56 &&
                  offsetof(MbRecord, mvd) == 120 && offsetof(MbRecord, disableDeblockingFilterIdc) == 184 &&
                  offsetof(MbRecord, cbp) == 200 && offsetof(MbRecord, transform8x8) == 204,
              "macroblock record field offsets");

extern const MbRecord g_invalidIntraNeighbor;
extern const MbRecord g_invalidInterNeighbor;
const MbRecord *GetInvalidIntraNeighbor();
const MbRecord *GetInvalidInterNeighbor();

// Neighbour caches: 16 columns; the current luma blocks at rows 1-4, columns 8-11 (block x, y
// at cell 24 + x + 16y), left neighbours in column 7, top in row 0, top-left cell 7, top-right
// cell 12; column 12 of rows 1-4 is never available. Chroma counts at columns 4-5 (Cb rows 1-2,
// Cr rows 4-5, their tops in rows 0 and 3, their lefts in column 3).
constexpr int kCacheCols = 16;
constexpr int kCacheCells = 16 * 6;
constexpr int kCellTopLeft = 7;
constexpr int kCellTopRight = 12;
constexpr int8_t kRefNotAvailable = -2;
constexpr int8_t kIpredNotAvailable = -1;
constexpr uint8_t kNnzNotAvailable = 128;

constexpr int kCoeffCount = 384;

struct MbState {
    int32_t mbAddr;            // -1 at the start of a picture
    int32_t mbX;
    int32_t mbY;
    MbRecord *cur;
    const MbRecord *nbA;
    const MbRecord *nbB;
    const MbRecord *nbC;
    const MbRecord *nbD;
    uint32_t nbFlags;

    int32_t qp;
    int32_t predQp;            // previous macroblock's QP, or the slice QP
    int32_t prevQpDelta;
    int32_t qpCb;
    int32_t qpCr;

    int32_t cbp;
    int32_t skipRun;           // CAVLC; -1 when a new run is to be read
    int32_t i16PredMode;
    int32_t intraChromaPredMode;

    uint8_t intraAvail8x8[4];
    uint8_t intraAvail4x4[16]; // decoding order

    int32_t subPartNum[4];
    int32_t subPartWidth[4];
    int32_t subPartHeight[4];

    int8_t refCache[kCacheCells];
    int16_t mvCache[kCacheCells][2];
    int16_t mvdCache[kCacheCells][2];
    int8_t ipredCache[kCacheCells];
    uint8_t nnzCache[kCacheCells];

    int16_t *coeff;            // 384 coefficients, 16-byte aligned
    // The groups of 16 coefficients (bit i for coeff[16 i ...]) that may hold a non-zero value:
    // the residual readers clear only these before a macroblock, not the whole buffer.
    uint32_t coeffDirty;
};

// Every group of the coefficient buffer: 16 luma blocks, 4 Cb, 4 Cr.
constexpr uint32_t kCoeffGroupsAll = 0xFFFFFF;

// What the macroblock layer reads of the picture and slice it works in.
struct MbSliceView {
    int32_t widthInMbs;
    int32_t firstMb;           // first_mb_in_slice
    int32_t sliceQp;
    int32_t entropyCodingModeFlag;
    int32_t disableDeblockingFilterIdc;
    int32_t sliceAlphaC0OffsetDiv2;
    int32_t sliceBetaOffsetDiv2;
};

struct MmRecord;

// Allocates the coefficient buffer; 0xF0201002 with its log line when that fails.
uint32_t MbInit(MbState *s, MmRecord *mm, IQV264D_LOG_FXN logFxn, void *userData);
void MbReset(MbState *s);
// Prepares the working state for one macroblock; returns the neighbour flags.
// motionOnly: the macroblock is known to be P_Skip (a CAVLC skip run is under way). It reads
// only its neighbours' motion: it predicts no intra mode and reads no block, so the mode, count
// and intra availability caches are left as they stand (the next macroblock sets them again).
uint32_t MbUpdate(MbState *s, MbRecord *records, const MbSliceView &slice, int32_t address, bool motionOnly = false);
// For an intra macroblock of a P slice under constrained_intra_pred_flag.
void ConstrainedIntraPredMbUpdate(MbState *s);
void MbSave(MbState *s, const MbSliceView &slice);

}  // namespace h264d

#endif
