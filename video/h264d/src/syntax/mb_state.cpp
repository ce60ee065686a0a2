/*
 * Gathers what a macroblock needs from its neighbours before it is decoded and stores what later
 * macroblocks will need from it. MbUpdate places the macroblock, finds its left (A), top (B),
 * top-right (C) and top-left (D) records, and copies their touching edges into the caches of
 * MbState, grids 16 cells wide in which the 4x4 block at column x, row y sits at 24 + x + 16 * y.
 * From the neighbour flags it then looks up which samples intra prediction may use, and
 * ConstrainedIntraPredMbUpdate can narrow that afterwards. MbSave writes the finished state into
 * the current record, so it has to run before the next MbUpdate moves on.
 */
#include <cstring>

#include "syntax/h264d_mb.h"
#include "syntax/h264d_mm.h"

namespace h264d {

// The first four tables share one index, the P macroblock type: entry 1 is 16x8, so 2 partitions,
// each 16 wide and 8 high. Entries 3 and 4 both split into four 8x8 partitions and differ only in
// the mode.
const int8_t MBTYPE_MB_MODE_MAP[5] = {kMbP16x16, kMbP16x8, kMbP8x16, kMbP8x8, kMbP8x8Ref0};
const uint8_t MBTYPE_PART_NUM_MAP[5] = {1, 2, 2, 4, 4};
const uint8_t MBTYPE_PART_WIDTH_MAP[5] = {16, 16, 8, 8, 8};
const uint8_t MBTYPE_PART_HEIGHT_MAP[5] = {16, 8, 16, 8, 8};
// Indexed by the sub-macroblock type: entry 1 is 8x4, giving 2 parts, each 8 wide and 4 high.
const uint8_t SUBTYPE_PART_NUM_MAP[4] = {1, 2, 2, 4};
const uint8_t SUBTYPE_PART_WIDTH_MAP[4] = {8, 8, 4, 4};
const uint8_t SUBTYPE_PART_HEIGHT_MAP[4] = {8, 4, 8, 4};
// Cache cell of each luma 4x4 block in decoding order. Block 6 lies at column 2, row 1, so its
// cell is 24 + 2 + 16 = 42.
const uint8_t BLOCK_4X4_SCAN[16] = {24, 25, 40, 41, 26, 27, 42, 43, 56, 57, 72, 73, 58, 59, 74, 75};
// The same 16 luma cells, then four for Cb (columns 4-5, rows 1-2) and four for Cr (columns 4-5,
// rows 4-5).
const uint8_t BLOCK_4X4_SCAN_EX[24] = {24, 25, 40, 41, 26, 27, 42, 43, 56, 57, 72, 73,
                                       58, 59, 74, 75, 20, 21, 36, 37, 68, 69, 84, 85};

namespace {

// Fields not set here stay zero through the empty braces. The QPs of -1 lie outside the 0 to 51 a
// real macroblock can have.
constexpr MbRecord Sentinel(int16_t cbp)
{
    MbRecord r{};
    r.mbType = kMbSentinel;
    r.qp = -1;
    r.qpCb = -1;
    r.qpCr = -1;
    for (int8_t &ref : r.refIdx) {
        ref = kRefNotAvailable;
    }
    for (int8_t &mode : r.intraPredMode) {
        mode = kIpredNotAvailable;
    }
    r.cbp = cbp;
    return r;
}

// Cells of the left column (rows 1-4) and of the top row (columns 8-11).
constexpr int kLeftCells[4] = {23, 39, 55, 71};
constexpr int kTopCells[4] = {8, 9, 10, 11};
// Column 12 of rows 1-4, just right of the macroblock. These positions belong to a macroblock
// decoded later, so MbUpdate marks them unavailable each time.
constexpr int kRightOutsideCells[4] = {28, 44, 60, 76};
// Chroma count cells: left neighbours of Cb (rows 1-2) and Cr (rows 4-5) in column 3, top
// neighbours in rows 0 and 3 at columns 4-5.
constexpr int kCbLeftCells[2] = {19, 35};
constexpr int kCrLeftCells[2] = {67, 83};
constexpr int kCbTopCells[2] = {4, 5};
constexpr int kCrTopCells[2] = {52, 53};

void SetMv(int16_t (&cell)[2], const int16_t (&v)[2])
{
    cell[0] = v[0];
    cell[1] = v[1];
}

void ClearMv(int16_t (&cell)[2])
{
    cell[0] = 0;
    cell[1] = 0;
}

// The masks of the 8x8 and 4x4 blocks (decoding order) from the outer neighbours' flags.
struct IntraMasks {
    // In every mask, bit 1 stands for the samples to the left, 2 for those above, 4 for above
    // right and 8 for above left.
    uint8_t m8x8[4];
    uint8_t m4x4[16];
};

constexpr IntraMasks MasksOf(uint32_t f)
{
    const bool a = f & kNbA, b = f & kNbB, c = f & kNbC, d = f & kNbD;
    // The top-left block finds its above-right samples in B as well, so B alone grants bits 2 and
    // 4. With A and B but no D the mask is 1 + 6 = 7.
    const uint8_t first = static_cast<uint8_t>((a ? 1 : 0) | (b ? 2 | 4 : 0) | (d ? 8 : 0));
    const uint8_t topRow = b ? 15 : 1;
    // The block in the top right corner is the one that reaches into C; its left neighbour is
    // inside the macroblock, so bit 1 is always set.
    const uint8_t topRight = static_cast<uint8_t>(1 | (b ? 2 | 8 : 0) | (c ? 4 : 0));
    // For left-edge blocks below the first row, the above-left sample also belongs to A, so losing
    // A removes bits 1 and 8 together.
    const uint8_t leftCol = a ? 15 : (2 | 4);
    // Here the above-right block is decoded later or lies in the macroblock to the right: 4x4
    // block 3, for example, would need block 4.
    const uint8_t noTopRight = 1 | 2 | 8;
    const uint8_t all = 15;
    return IntraMasks{{first, topRight, leftCol, noTopRight},
                      {first, topRow, leftCol, noTopRight, topRow, topRight, all, noTopRight, leftCol, all, leftCol,
                       noTopRight, all, noTopRight, all, noTopRight}};
}

struct IntraMaskTable {
    IntraMasks byFlags[16];
};

constexpr IntraMaskTable BuildIntraMasks()
{
    IntraMaskTable t{};
    for (uint32_t f = 0; f < 16; f++) {
        t.byFlags[f] = MasksOf(f);
    }
    return t;
}

// By the four flags: every macroblock sets its masks, and a copy from the table is a few moves
// where building them was some forty instructions.
constexpr IntraMaskTable kIntraMasks = BuildIntraMasks();

void DeriveIntraAvailability(MbState *s)
{
    // The four flags are taken as the low four bits, and the mask keeps the index within the 16
    // entries. nbFlags must be final by now, which is why this runs again after the flags are
    // narrowed.
    const IntraMasks &m = kIntraMasks.byFlags[s->nbFlags & 15];
    std::memcpy(s->intraAvail8x8, m.m8x8, sizeof m.m8x8);
    std::memcpy(s->intraAvail4x4, m.m4x4, sizeof m.m4x4);
}

// The caches' cells of each available neighbour, as MbUpdate fills them.
[[gnu::always_inline]] inline void TakeTopLeft(MbState *s, const MbRecord *d)
{
    s->nbD = d;
    // Only D's bottom right corner touches this macroblock: its last 8x8 block and its last 4x4
    // block.
    s->refCache[kCellTopLeft] = d->refIdx[3];
    SetMv(s->mvCache[kCellTopLeft], d->mv[15]);
}

// A, left: its right column.
[[gnu::always_inline]] inline void TakeLeft(MbState *s, const MbRecord *a, bool motionOnly, bool cabac)
{
    s->nbA = a;
    // The right column's values read before the stores, which could otherwise be taken to
    // change them (a vector as one 32-bit word); only those, not the whole arrays through
    // copies on the stack.
    const int8_t refTop = a->refIdx[1], refBottom = a->refIdx[3];
    uint32_t mv[4];
    for (int row = 0; row < 4; row++) {
        // Record arrays are in raster order, not decoding order, so 4 * row + 3 is the rightmost
        // block of each row.
        std::memcpy(&mv[row], a->mv[4 * row + 3], sizeof mv[row]);
    }
    for (int row = 0; row < 4; row++) {
        const int cell = kLeftCells[row];
        // A reference index covers a whole 8x8 block, so two rows of 4x4 cells share each one.
        s->refCache[cell] = row < 2 ? refTop : refBottom;
        std::memcpy(s->mvCache[cell], &mv[row], sizeof mv[row]);
    }
    // A motion-only update leaves the mode and count cells of an existing neighbour as they were,
    // so they must not be read after one.
    if (!motionOnly) {
        int8_t ipred[4];
        uint8_t nnz[4];
        for (int row = 0; row < 4; row++) {
            ipred[row] = a->intraPredMode[4 * row + 3];
            nnz[row] = a->nnz[4 * row + 3];
        }
        for (int row = 0; row < 4; row++) {
            const int cell = kLeftCells[row];
            s->ipredCache[cell] = ipred[row];
            s->nnzCache[cell] = nnz[row];
        }
    }
    // Vector differences are context for CABAC only.
    if (cabac) {
        // As the vectors above: the right column's four values, each as one word.
        uint32_t mvd[4];
        for (int row = 0; row < 4; row++) {
            std::memcpy(&mvd[row], a->mvd[4 * row + 3], sizeof mvd[row]);
        }
        for (int row = 0; row < 4; row++) {
            std::memcpy(s->mvdCache[kLeftCells[row]], &mvd[row], sizeof mvd[row]);
        }
    }
    // nnzChroma holds four Cb counts, then four Cr counts, each a 2x2 square in raster order. The
    // right columns are therefore entries 1 and 3 for Cb, 5 and 7 for Cr.
    for (int i = 0; i < 2 && !motionOnly; i++) {
        s->nnzCache[kCbLeftCells[i]] = a->nnzChroma[2 * i + 1];
        s->nnzCache[kCrLeftCells[i]] = a->nnzChroma[4 + 2 * i + 1];
    }
}

// C, top-right.
[[gnu::always_inline]] inline void TakeTopRight(MbState *s, const MbRecord *c)
{
    s->nbC = c;
    // C touches only with its bottom left corner: 8x8 block 2 and, in raster order, 4x4 block 12.
    s->refCache[kCellTopRight] = c->refIdx[2];
    SetMv(s->mvCache[kCellTopRight], c->mv[12]);
}

// B, top: its bottom row.
[[gnu::always_inline]] inline void TakeTop(MbState *s, const MbRecord *b, bool motionOnly, bool cabac)
{
    s->nbB = b;
    // The top cells lie side by side, as the neighbour's bottom row does: one move each.
    static_assert(kTopCells[3] == kTopCells[0] + 3, "top cells side by side");
    const int cell = kTopCells[0];
    std::memcpy(&s->mvCache[cell], &b->mv[12], sizeof b->mv[0] * 4);
    if (cabac) {
        std::memcpy(&s->mvdCache[cell], &b->mvd[12], sizeof b->mvd[0] * 4);
    }
    // The two lower 8x8 blocks span two columns each, so each index is doubled to fill four cells.
    const int8_t refs[4] = {b->refIdx[2], b->refIdx[2], b->refIdx[3], b->refIdx[3]};
    std::memcpy(&s->refCache[cell], refs, sizeof refs);
    if (!motionOnly) {
        std::memcpy(&s->ipredCache[cell], &b->intraPredMode[12], 4);
        std::memcpy(&s->nnzCache[cell], &b->nnz[12], 4);
        for (int i = 0; i < 2; i++) {
            s->nnzCache[kCbTopCells[i]] = b->nnzChroma[2 + i];
            s->nnzCache[kCrTopCells[i]] = b->nnzChroma[4 + 2 + i];
        }
    }
}

}  // namespace

// MbUpdate points nbA to nbD here when a neighbour is missing, so they can be read through without
// a null test; nbFlags tells whether the neighbour is real.
const MbRecord g_invalidIntraNeighbor = Sentinel(0x1CF);
const MbRecord g_invalidInterNeighbor = Sentinel(0);

const MbRecord *GetInvalidIntraNeighbor()
{
    return &g_invalidIntraNeighbor;
}

const MbRecord *GetInvalidInterNeighbor()
{
    return &g_invalidInterNeighbor;
}

// The block belongs to mm. On failure coeff stays null and coeffDirty is not set.
uint32_t MbInit(MbState *s, MmRecord *mm, IQV264D_LOG_FXN logFxn, void *userData)
{
    s->coeff = static_cast<int16_t *>(MmMalloc(mm, kCoeffCount * sizeof(int16_t), kMmAlign));
    if (s->coeff == nullptr) {
        logFxn(userData, 0, "MbInit : p_residual malloc failed!\n");
        return IQV264D_ERR_MEMORY;
    }
    s->coeffDirty = kCoeffGroupsAll;  // the first residual clears the whole buffer
    return IQV264D_OK;
}

void MbReset(MbState *s)
{
    // With no previous address, the next MbUpdate divides out its position instead of stepping
    // from an old one.
    s->mbAddr = -1;
}

// Expects s->qp to still hold the QP of the macroblock decoded before, and the records from
// firstMb up to this address to be saved. Returns the flags of the neighbours found.
uint32_t MbUpdate(MbState *s, MbRecord *records, const MbSliceView &slice, int32_t address, bool motionOnly)
{
    const int32_t w = slice.widthInMbs;
    const int32_t first = slice.firstMb;
    const bool cabac = slice.entropyCodingModeFlag != 0;
    // The next macroblock in raster order steps its position; any other divides.
    const int32_t prev = s->mbAddr;
    s->mbAddr = address;
    // Stepping is used only if the stored position agrees with prev under the current width, which
    // may have changed. With w = 4, going from 7 to 8 moves from column 3, row 1 to column 0, row
    // 2.
    if (prev >= 0 && address == prev + 1 && s->mbY * w + s->mbX == prev) {
        if (++s->mbX == w) {
            s->mbX = 0;
            s->mbY++;
        }
    } else {
        s->mbX = address % w;
        s->mbY = address / w;
    }

    if (address == first) {
        s->prevQpDelta = 0;
        s->predQp = slice.sliceQp;
    } else {
        // The delta needs the old prediction, so it comes before predQp is replaced: prediction 26
        // and QP 28 give a delta of 2 and a new prediction of 28.
        s->prevQpDelta = s->qp - s->predQp;
        s->predQp = s->qp;
    }

    s->cur = &records[address];
    s->cur->transform8x8 = 0;
    s->nbFlags = 0;
    for (int cell : kRightOutsideCells) {
        s->refCache[cell] = kRefNotAvailable;
        ClearMv(s->mvCache[cell]);
    }

    // A macroblock away from the slice's first row and the picture's side columns (most of
    // them) has all four neighbours: taken without a test of each.
    if (s->mbX > 0 && s->mbX < w - 1 && address - w - 1 >= first) {
        // D has the lowest address of the four, so once it lies in the slice the others do too.
        // Records before firstMb count as missing.
        TakeTopLeft(s, &records[address - w - 1]);
        TakeLeft(s, &records[address - 1], motionOnly, cabac);
        TakeTopRight(s, &records[address - w + 1]);
        TakeTop(s, &records[address - w], motionOnly, cabac);
        s->nbFlags = kNbA | kNbB | kNbC | kNbD;
        if (!motionOnly) {
            DeriveIntraAvailability(s);
        }
        return s->nbFlags;
    }

    // D, top-left.
    if (s->mbX > 0 && address - w - 1 >= first) {
        TakeTopLeft(s, &records[address - w - 1]);
        s->nbFlags |= kNbD;
    } else {
        s->nbD = &g_invalidIntraNeighbor;
        s->refCache[kCellTopLeft] = kRefNotAvailable;
        ClearMv(s->mvCache[kCellTopLeft]);
    }

    // A, left.
    if (s->mbX > 0 && address - 1 >= first) {
        TakeLeft(s, &records[address - 1], motionOnly, cabac);
        s->nbFlags |= kNbA;
    } else {
        s->nbA = &g_invalidIntraNeighbor;
        // The caches carry over from the previous macroblock, so a missing neighbour's cells must
        // all be overwritten, whatever motionOnly and cabac say.
        for (int cell : kLeftCells) {
            s->ipredCache[cell] = kIpredNotAvailable;
            s->refCache[cell] = kRefNotAvailable;
            ClearMv(s->mvCache[cell]);
            ClearMv(s->mvdCache[cell]);
            s->nnzCache[cell] = kNnzNotAvailable;
        }
        for (int i = 0; i < 2; i++) {
            s->nnzCache[kCbLeftCells[i]] = kNnzNotAvailable;
            s->nnzCache[kCrLeftCells[i]] = kNnzNotAvailable;
        }
    }

    // C, top-right.
    if (s->mbX < w - 1 && address - w + 1 >= first) {
        // The column test matters: with w = 10, address 19 would give 10, which is the start of
        // the same row and not a top-right neighbour.
        TakeTopRight(s, &records[address - w + 1]);
        s->nbFlags |= kNbC;
    } else {
        s->nbC = &g_invalidIntraNeighbor;
        s->refCache[kCellTopRight] = kRefNotAvailable;
        ClearMv(s->mvCache[kCellTopRight]);
    }

    // B, top.
    if (address - w >= first) {
        TakeTop(s, &records[address - w], motionOnly, cabac);
        s->nbFlags |= kNbB;
    } else {
        s->nbB = &g_invalidIntraNeighbor;
        for (int cell : kTopCells) {
            s->ipredCache[cell] = kIpredNotAvailable;
            s->refCache[cell] = kRefNotAvailable;
            ClearMv(s->mvCache[cell]);
            ClearMv(s->mvdCache[cell]);
            s->nnzCache[cell] = kNnzNotAvailable;
        }
        for (int i = 0; i < 2; i++) {
            s->nnzCache[kCbTopCells[i]] = kNnzNotAvailable;
            s->nnzCache[kCrTopCells[i]] = kNnzNotAvailable;
        }
    }

    if (!motionOnly) {
        DeriveIntraAvailability(s);
    }
    return s->nbFlags;
}

// Run after MbUpdate, when intra prediction may use intra neighbours only. Only the flags, modes
// and masks change for A and B: their record pointers, counts and vectors stay, since parsing
// still depends on them.
void ConstrainedIntraPredMbUpdate(MbState *s)
{
    if ((s->nbFlags & kNbA) && !IsIntraMb(s->nbA->mbType)) {
        s->nbFlags &= ~kNbA;
        for (int cell : kLeftCells) {
            s->ipredCache[cell] = kIpredNotAvailable;
        }
    }
    if ((s->nbFlags & kNbB) && !IsIntraMb(s->nbB->mbType)) {
        s->nbFlags &= ~kNbB;
        for (int cell : kTopCells) {
            s->ipredCache[cell] = kIpredNotAvailable;
        }
    }
    if ((s->nbFlags & kNbC) && !IsIntraMb(s->nbC->mbType)) {
        s->nbFlags &= ~kNbC;
        s->nbC = &g_invalidIntraNeighbor;
    }
    if ((s->nbFlags & kNbD) && !IsIntraMb(s->nbD->mbType)) {
        s->nbFlags &= ~kNbD;
        s->nbD = &g_invalidIntraNeighbor;
    }
    DeriveIntraAvailability(s);
}

// mbType must already be in the record, as the branches below choose by it.
void MbSave(MbState *s, const MbSliceView &slice)
{
    MbRecord *r = s->cur;
    // Every count is at least 1, so together they are 1 only when each is.
    const int32_t counts = s->subPartNum[0] | s->subPartNum[1] | s->subPartNum[2] | s->subPartNum[3];
    r->subPartitioned = counts > 1 ? 1 : 0;
    r->neighbourFlags = static_cast<uint8_t>(s->nbFlags);
    r->cbp = static_cast<int16_t>(s->cbp);
    r->qp = static_cast<int8_t>(s->qp);
    r->qpCb = s->qpCb;
    r->qpCr = s->qpCr;

    const bool intra = IsIntraMb(r->mbType);
    if (r->mbType == kMbINxN) {
        for (int blk = 0; blk < 16; blk++) {
            const int x = blk % 4, y = blk / 4;
            r->intraPredMode[blk] = s->ipredCache[24 + x + 16 * y];
        }
    } else {
        // Mode 2 is DC, the value H.264 assumes when a neighbour has no 4x4 or 8x8 modes of its
        // own.
        std::memset(r->intraPredMode, 2, sizeof r->intraPredMode);
    }
    if (intra) {
        // An intra macroblock still exists for its neighbours' vector prediction, but as one with
        // no reference and a zero vector.
        std::memset(r->refIdx, -1, sizeof r->refIdx);
        std::memset(r->mv, 0, sizeof r->mv);
    }

    if (slice.entropyCodingModeFlag) {
        r->intraChromaPredMode = static_cast<int16_t>(intra ? s->intraChromaPredMode : 0);
        if (intra || r->mbType == kMbPSkip) {
            for (int i = 0; i < 4; i++) {
                // Only the right column and bottom row are cleared, because TakeLeft and TakeTop
                // read no other differences.
                ClearMv(r->mvd[4 * i + 3]);
                ClearMv(r->mvd[12 + i]);
            }
        }
    }

    r->disableDeblockingFilterIdc = slice.disableDeblockingFilterIdc;
    // The slice header carries half the offset, so -3 there becomes -6 here.
    r->filterOffsetA = 2 * slice.sliceAlphaC0OffsetDiv2;
    r->filterOffsetB = 2 * slice.sliceBetaOffsetDiv2;
}

}  // namespace h264d
