// The loop filter over a completed picture in macroblock raster order, and the fill of the
// picture's border that motion compensation reads beyond the picture edges.
#include <cstring>

#include "kernels/h264d_arch.h"
#include "mb/h264d_mb_decode.h"

namespace h264d {

namespace {

// Tables 8-16 and 8-17: alpha', beta' by indexA / indexB and tC0 by indexA and bS 1..3.
constexpr uint8_t kAlpha[52] = {0,  0,  0,  0,  0,  0,  0,  0,  0,   0,   0,   0,   0,   0,   0,   0,   4,   4,
                                5,  6,  7,  8,  9,  10, 12, 13, 15,  17,  20,  22,  25,  28,  32,  36,  40,  45,
                                50, 56, 63, 71, 80, 90, 101, 113, 127, 144, 162, 182, 203, 226, 255, 255};
constexpr uint8_t kBeta[52] = {0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  0,  0,  0,  2,  2,  2,  3,  3,  3,  3,  4,  4,  4,
                               6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 18};
constexpr uint8_t kTc0[52][3] = {
    {0, 0, 0},  {0, 0, 0},  {0, 0, 0},  {0, 0, 0},   {0, 0, 0},   {0, 0, 0},   {0, 0, 0},   {0, 0, 0},   {0, 0, 0},
    {0, 0, 0},  {0, 0, 0},  {0, 0, 0},  {0, 0, 0},   {0, 0, 0},   {0, 0, 0},   {0, 0, 0},   {0, 0, 0},   {0, 0, 1},
    {0, 0, 1},  {0, 0, 1},  {0, 0, 1},  {0, 1, 1},   {0, 1, 1},   {1, 1, 1},   {1, 1, 1},   {1, 1, 1},   {1, 1, 1},
    {1, 1, 2},  {1, 1, 2},  {1, 1, 2},  {1, 1, 2},   {1, 2, 3},   {1, 2, 3},   {2, 2, 3},   {2, 2, 4},   {2, 3, 4},
    {2, 3, 4},  {3, 3, 5},  {3, 4, 6},  {3, 4, 6},   {4, 5, 7},   {4, 5, 8},   {4, 6, 9},   {5, 7, 10},  {6, 8, 11},
    {6, 8, 13}, {7, 10, 14}, {8, 11, 16}, {9, 12, 18}, {10, 13, 20}, {11, 15, 23}, {13, 17, 25}};

inline int32_t Clip51(int32_t v)
{
    return v < 0 ? 0 : (v > 51 ? 51 : v);
}

inline int Quadrant(int blk)
{
    return (blk >> 3) * 2 + ((blk & 3) >> 1);
}

// The pictures of a macroblock's four quadrants as the bytes of one word, the first lowest:
// their identities, or, where the decoder keeps no identity table, the reference indices
// themselves. Taken once per macroblock side of an edge, not once per segment compared.
uint32_t QuadrantPictures(const DecObj *ctx, int32_t address, const MbRecord *r)
{
    uint32_t word = 0;
    if (ctx->refIdentity != nullptr && address < ctx->refIdentityCount) {
        std::memcpy(&word, ctx->refIdentity[address], sizeof word);
    } else {
        std::memcpy(&word, r->refIdx, sizeof word);
    }
    return word;
}

// Other pictures, or vectors 4 or more quarter samples apart in x or y.
// Taken by bit operations, not by a chain of tests: which of them decides changes from one
// segment to the next. |d| >= 4 is d + 3 beyond 6 taken as unsigned.
inline uint32_t MotionDiffers(uint32_t pPictures, const MbRecord *p, int bp, uint32_t qPictures, const MbRecord *q,
                              int bq)
{
    const bool refs = ((pPictures >> (8 * Quadrant(bp))) & 0xFF) != ((qPictures >> (8 * Quadrant(bq))) & 0xFF);
    const int32_t dx = p->mv[bp][0] - q->mv[bq][0], dy = p->mv[bp][1] - q->mv[bq][1];
    const bool far = (static_cast<uint32_t>(dx + 3) > 6u) | (static_cast<uint32_t>(dy + 3) > 6u);
    return static_cast<uint32_t>(refs) | static_cast<uint32_t>(far);
}

using ChromaPairLt4Func = void (*)(uint8_t *cb, uint8_t *cr, int32_t pitch, int32_t alpha, int32_t beta,
                                   const int8_t *tc0);
using ChromaPairEq4Func = void (*)(uint8_t *cb, uint8_t *cr, int32_t pitch, int32_t alpha, int32_t beta);

struct EdgeKernels {
    PH264dDeblockLt4Func lumaLt4;
    PH264dDeblockEq4Func lumaEq4;
    PH264dDeblockLt4Func chromaLt4;
    PH264dDeblockEq4Func chromaEq4;
    // Both chroma planes at once, or null: with AVX2 in the table (its luma kernels), where Cb
    // and Cr have the same thresholds.
    ChromaPairLt4Func pairLt4;
    ChromaPairEq4Func pairEq4;
};

// alpha, beta and the tC0 row of one QP with the slice's offsets.
struct Thresholds {
    int32_t alpha;
    int32_t beta;
    const uint8_t *tc0;
};

inline Thresholds ThresholdsOf(int32_t qp, int32_t offA, int32_t offB)
{
    const int32_t indexA = Clip51(qp + offA), indexB = Clip51(qp + offB);
    return Thresholds{kAlpha[indexA], kBeta[indexB], kTc0[indexA]};
}

// tC0 of each segment by its strength (below 4 here), -1 for strength 0 (no filtering): looked
// up rather than tested, as the strengths of an edge's segments differ.
[[gnu::always_inline]] inline void TcOfStrengths(const Thresholds &t, const uint8_t *bs, int8_t tc0[4])
{
    const int8_t row[4] = {-1, static_cast<int8_t>(t.tc0[0]), static_cast<int8_t>(t.tc0[1]),
                           static_cast<int8_t>(t.tc0[2])};
    for (int i = 0; i < 4; i++) {
        tc0[i] = row[bs[i] & 3];
    }
}

// One plane's samples of an edge whose strengths are not all 0.
[[gnu::always_inline]] inline void FilterPlane(const Thresholds &t, const uint8_t *bs, uint8_t *pix, int32_t pitch,
                                               PH264dDeblockLt4Func lt4, PH264dDeblockEq4Func eq4)
{
    if (t.alpha == 0 || t.beta == 0) {
        return;
    }
    if (bs[0] == 4) {
        eq4(pix, pitch, t.alpha, t.beta);
        return;
    }
    int8_t tc0[4];
    TcOfStrengths(t, bs, tc0);
    lt4(pix, pitch, t.alpha, t.beta, tc0);
}

// The Cb and Cr samples of one edge place with the same thresholds.
[[gnu::always_inline]] inline void FilterPlanePair(const Thresholds &t, const uint8_t *bs, uint8_t *cb, uint8_t *cr,
                                                   int32_t pitch, ChromaPairLt4Func lt4, ChromaPairEq4Func eq4)
{
    if (t.alpha == 0 || t.beta == 0) {
        return;
    }
    if (bs[0] == 4) {
        eq4(cb, cr, pitch, t.alpha, t.beta);
        return;
    }
    int8_t tc0[4];
    TcOfStrengths(t, bs, tc0);
    lt4(cb, cr, pitch, t.alpha, t.beta, tc0);
}

// Both chroma planes of one edge place: together when the kernels allow and the planes'
// thresholds agree.
[[gnu::always_inline]] inline void FilterChroma(const EdgeKernels &k, const Thresholds &tcb, const Thresholds &tcr,
                                                const uint8_t *bs, uint8_t *cb, uint8_t *cr, int32_t pitch)
{
    if (k.pairLt4 != nullptr && tcb.alpha == tcr.alpha && tcb.beta == tcr.beta && tcb.tc0 == tcr.tc0) {
        FilterPlanePair(tcb, bs, cb, cr, pitch, k.pairLt4, k.pairEq4);
        return;
    }
    FilterPlane(tcb, bs, cb, pitch, k.chromaLt4, k.chromaEq4);
    FilterPlane(tcr, bs, cr, pitch, k.chromaLt4, k.chromaEq4);
}

inline bool NoStrength(const uint8_t *bs)
{
    uint32_t four = 0;
    std::memcpy(&four, bs, sizeof four);
    return four == 0;
}

// The thresholds of the three planes on one side of, or across, an edge.
struct EdgeThresholds {
    Thresholds y;
    Thresholds cb;
    Thresholds cr;
};

// One direction of a macroblock: the macroblock edge (when filtered) with the thresholds of
// the averaged QPs, then the three internal edges with the macroblock's own. step is the
// distance from one edge to the next in luma samples (1 across columns, the pitch across
// rows); chroma edges lie at luma edges 0 and 2.
[[gnu::always_inline]] inline void FilterDirection(const EdgeKernels &k, const uint8_t *bs, bool filterEdge,
                                                   const EdgeThresholds &edge, const EdgeThresholds &inner,
                                                   bool transform8x8, uint8_t *y, int32_t lp, uint8_t *cb, uint8_t *cr,
                                                   int32_t cp, ptrdiff_t lumaStep, ptrdiff_t chromaStep)
{
    if (filterEdge && !NoStrength(bs)) {
        FilterPlane(edge.y, bs, y, lp, k.lumaLt4, k.lumaEq4);
        FilterChroma(k, edge.cb, edge.cr, bs, cb, cr, cp);
    }
    for (int e = 1; e < 4; e++) {
        const uint8_t *b = bs + 4 * e;
        if (NoStrength(b)) {
            continue;
        }
        if (!(transform8x8 && (e & 1))) {
            FilterPlane(inner.y, b, y + 4 * e * lumaStep, lp, k.lumaLt4, k.lumaEq4);
        }
        if (e == 2) {
            FilterChroma(k, inner.cb, inner.cr, b, cb + 4 * chromaStep, cr + 4 * chromaStep, cp);
        }
    }
}

inline bool Uniform(const MbRecord *r)
{
    return r->mbType == kMbPSkip || r->mbType == kMbP16x16;
}

// Four strengths as the bytes of one word, the first lowest.
inline uint32_t Pack(uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3)
{
    return b0 | b1 << 8 | b2 << 16 | b3 << 24;
}

// The coefficient counts of the four blocks of edge line e (segments 0-3) as one word.
template <typename Block>
inline uint32_t CountsOf(const MbRecord *r, Block block, int e)
{
    return Pack(r->nnz[block(e, 0)], r->nnz[block(e, 1)], r->nnz[block(e, 2)], r->nnz[block(e, 3)]);
}

// Per byte: 2 where a block on either side has coefficients, 0 where neither has. A byte's
// low seven bits plus 127 reach its top bit when any is set (no carry leaves the byte), and
// its own top bit stands for the rest. Per-segment tests were branches as often taken as not.
inline uint32_t CodedStrengths(uint32_t a, uint32_t b)
{
    const uint32_t w = a | b;
    return ((((w & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | w) & 0x80808080u) >> 6;
}

// Strength 2 where coded, else the motion bit of the segment (bytes of 0 or 1).
inline uint32_t WithMotion(uint32_t coded, uint32_t motion)
{
    return coded | (motion & ~(coded >> 1));
}

// Strengths of one direction: the macroblock edge against neighbour p, then the internal
// edges. Intra macroblocks and the internal edges of P_Skip and P_L0_16x16 need no vector
// comparisons. across(e, i) is the 4x4 block of segment i right after edge e. Each edge's four
// strengths are stored as one word, as the filter reads them (a word read over byte stores
// waits for them to reach the cache); the result is the or of the words.
template <typename Block>
uint32_t EdgeStrengths(const DecObj *ctx, bool filterEdge, int32_t address, int32_t neighbour, Block block,
                       uint8_t out[16])
{
    uint32_t any = 0;
    auto put = [&](int e, uint32_t word) {
        std::memcpy(out + 4 * e, &word, sizeof word);
        any |= word;
    };
    const MbRecord *q = &ctx->mbRecords[address];
    if (IsIntraForDeblocking(q->mbType)) {
        put(0, filterEdge ? 0x04040404u : 0u);
        for (int e = 1; e < 4; e++) {
            put(e, 0x03030303u);
        }
        return any;
    }
    if (!filterEdge) {
        put(0, 0);
    } else {
        const MbRecord *p = &ctx->mbRecords[neighbour];
        if (IsIntraForDeblocking(p->mbType)) {
            put(0, 0x04040404u);
        } else {
            const uint32_t coded = CodedStrengths(CountsOf(p, block, 4), CountsOf(q, block, 0));
            const uint32_t pPictures = QuadrantPictures(ctx, neighbour, p);
            const uint32_t qPictures = QuadrantPictures(ctx, address, q);
            uint32_t motion = 0;
            if (Uniform(p) && Uniform(q)) {
                // One vector and one picture on each side: compared once for the whole edge.
                motion = MotionDiffers(pPictures, p, 0, qPictures, q, 0) * 0x01010101u;
            } else {
                for (int i = 0; i < 4; i++) {
                    motion |= MotionDiffers(pPictures, p, block(4, i), qPictures, q, block(0, i)) << (8 * i);
                }
            }
            put(0, WithMotion(coded, motion));
        }
    }
    if (q->mbType == kMbPSkip) {
        for (int e = 1; e < 4; e++) {
            put(e, 0);
        }
        return any;
    }
    // Inside the macroblock neither side is intra (an intra macroblock returned above).
    const bool oneVector = q->mbType == kMbP16x16;
    const uint32_t qPictures = oneVector ? 0 : QuadrantPictures(ctx, address, q);
    for (int e = 1; e < 4; e++) {
        const uint32_t coded = CodedStrengths(CountsOf(q, block, e), CountsOf(q, block, e - 1));
        uint32_t motion = 0;
        if (!oneVector) {
            for (int i = 0; i < 4; i++) {
                motion |= MotionDiffers(qPictures, q, block(e - 1, i), qPictures, q, block(e, i)) << (8 * i);
            }
        }
        put(e, WithMotion(coded, motion));
    }
    return any;
}

// Edge 4 stands for the left neighbour's last column.
uint32_t VertStrengths(const DecObj *ctx, bool filterLeft, int32_t address, uint8_t out[16])
{
    return EdgeStrengths(ctx, filterLeft, address, address - 1, [](int e, int i) { return 4 * i + (e == 4 ? 3 : e); },
                         out);
}

uint32_t HorzStrengths(const DecObj *ctx, bool filterTop, int32_t address, uint8_t out[16])
{
    return EdgeStrengths(ctx, filterTop, address, address - ctx->widthInMbs,
                         [](int e, int i) { return 4 * (e == 4 ? 3 : e) + i; }, out);
}

uint32_t FilterMb(DecObj *ctx, uint8_t *y, uint8_t *cb, uint8_t *cr, int32_t mbX, int32_t mbY, bool diffChroma)
{
    const int32_t address = mbY * ctx->widthInMbs + mbX;
    const MbRecord *q = &ctx->mbRecords[address];
    if (q->disableDeblockingFilterIdc == 1) {
        return IQV264D_OK;
    }
    const bool filterLeft = q->disableDeblockingFilterIdc == 2 ? (q->neighbourFlags & kNbA) != 0 : mbX > 0;
    const bool filterTop = q->disableDeblockingFilterIdc == 2 ? (q->neighbourFlags & kNbB) != 0 : mbY > 0;
    uint8_t vert[16], horz[16];
    const uint32_t any = VertStrengths(ctx, filterLeft, address, vert) | HorzStrengths(ctx, filterTop, address, horz);
    if (any == 0) {
        return IQV264D_OK;  // nothing to filter (a still area: skipped blocks of one motion)
    }
    const int32_t lp = ctx->lumaPitch, cp = ctx->chromaPitch;
    const int32_t offA = q->filterOffsetA, offB = q->filterOffsetB;
    const H264dKernelTable &t = ctx->kernels;
    const bool pairs = t.deblockLumaLt4H == DeblockLumaLt4H_avx2;
    const EdgeKernels kv{t.deblockLumaLt4H, t.deblockLumaEq4H, t.deblockChromaLt4H, t.deblockChromaEq4H,
                         pairs ? DeblockChromaPairLt4H_avx2 : nullptr, pairs ? DeblockChromaPairEq4H_avx2 : nullptr};
    const EdgeKernels kh{t.deblockLumaLt4V, t.deblockLumaEq4V, t.deblockChromaLt4V, t.deblockChromaEq4V,
                         pairs ? DeblockChromaPairLt4V_avx2 : nullptr, pairs ? DeblockChromaPairEq4V_avx2 : nullptr};
    auto cr2 = [&](const MbRecord *p) { return diffChroma ? p->qpCr : p->qpCb; };
    auto across = [&](const MbRecord *p) {
        return EdgeThresholds{ThresholdsOf((p->qp + q->qp + 1) >> 1, offA, offB),
                              ThresholdsOf((p->qpCb + q->qpCb + 1) >> 1, offA, offB),
                              ThresholdsOf((cr2(p) + cr2(q) + 1) >> 1, offA, offB)};
    };
    const EdgeThresholds inner{ThresholdsOf(q->qp, offA, offB), ThresholdsOf(q->qpCb, offA, offB),
                               ThresholdsOf(cr2(q), offA, offB)};
    const bool t8 = q->transform8x8 != 0;
    FilterDirection(kv, vert, filterLeft, filterLeft ? across(q - 1) : inner, inner, t8, y, lp, cb, cr, cp, 1, 1);
    FilterDirection(kh, horz, filterTop, filterTop ? across(q - ctx->widthInMbs) : inner, inner, t8, y, lp, cb, cr,
                    cp, lp, cp);
    return IQV264D_OK;
}

}  // namespace

void get_vert_edge_strength(const DecObj *ctx, int32_t filterLeft, int32_t address, uint8_t out[16])
{
    VertStrengths(ctx, filterLeft != 0, address, out);
}

void get_horz_edge_strength(const DecObj *ctx, int32_t filterTop, int32_t address, uint8_t out[16])
{
    HorzStrengths(ctx, filterTop != 0, address, out);
}

uint32_t DeblockMb(DecObj *ctx, uint8_t *y, uint8_t *cb, uint8_t *cr, int32_t mbX, int32_t mbY)
{
    return FilterMb(ctx, y, cb, cr, mbX, mbY, false);
}

uint32_t DeblockMbWithDiffChromaQp(DecObj *ctx, uint8_t *y, uint8_t *cb, uint8_t *cr, int32_t mbX, int32_t mbY)
{
    return FilterMb(ctx, y, cb, cr, mbX, mbY, true);
}

namespace {

// The border beside macroblock rows [from, to) of a picture, with the rows above the picture
// once row 0 is among them and the rows below once the last one is: each row's first and last
// samples repeated outwards, then the picture's first and last lines (border included) up and
// down.
void FillBorderRows(DecObj *ctx, StorablePicture *pic, int32_t from, int32_t to)
{
    const H264dKernelTable &k = ctx->kernels;
    const int32_t rows = ctx->heightInMbs;
    auto plane = [&](uint8_t *base, int32_t w, int32_t pitch, int32_t border, int32_t linesPerRow) {
        const int32_t h = linesPerRow * rows;
        for (int32_t line = linesPerRow * from; line < linesPerRow * to; line++) {
            uint8_t *p = base + static_cast<ptrdiff_t>(line) * pitch;
            k.blockFill(p - border, static_cast<size_t>(border), p[0], static_cast<size_t>(border));
            k.blockFill(p + w, static_cast<size_t>(border), p[w - 1], static_cast<size_t>(border));
        }
        const size_t bytes = static_cast<size_t>(w + 2 * border);
        if (from == 0) {
            uint8_t *first = base - border;
            for (int32_t row = 1; row <= border; row++) {
                k.blockCopy(first - static_cast<ptrdiff_t>(row) * pitch, bytes, first, bytes);
            }
        }
        if (to == rows) {
            uint8_t *last = base + static_cast<ptrdiff_t>(h - 1) * pitch - border;
            for (int32_t row = 1; row <= border; row++) {
                k.blockCopy(last + static_cast<ptrdiff_t>(row) * pitch, bytes, last, bytes);
            }
        }
    };
    plane(pic->y, ctx->lumaWidth, ctx->lumaPitch, kLumaBorder, 16);
    plane(pic->cb, ctx->chromaWidth, ctx->chromaPitch, kChromaBorder, 8);
    plane(pic->cr, ctx->chromaWidth, ctx->chromaPitch, kChromaBorder, 8);
}

}  // namespace

void FillPictureBorder(DecObj *ctx, StorablePicture *pic)
{
    FillBorderRows(ctx, pic, 0, ctx->heightInMbs);
}

namespace {

// The loop filter over macroblock rows [from, to) of the current picture.
void DeblockRows(DecObj *ctx, int32_t from, int32_t to)
{
    if (!ctx->pictureMayFilter) {
        return;  // every slice turned the filter off (the desktop encoder's streams)
    }
    StorablePicture *pic = ctx->common->currentPic;
    const Pps *pps = ctx->activePps;
    const bool diffChroma = pps->chroma_qp_index_offset != pps->second_chroma_qp_index_offset;
    const int32_t w = ctx->widthInMbs;
    if (!pps->entropy_coding_mode_flag) {
        // An 8x8 transform block with any coefficient counts as coded on all four of its 4x4
        // blocks.
        for (int32_t a = from * w; a < to * w; a++) {
            MbRecord *r = &ctx->mbRecords[a];
            if (!r->transform8x8) {
                continue;
            }
            for (int blk = 0; blk < 16; blk++) {
                const int quad = Quadrant(blk);
                const uint32_t bits = (static_cast<uint32_t>(r->codedBlockMask) >> (4 * quad)) & 0xF;
                r->nnz[blk] = bits != 0 ? 1 : 0;
            }
        }
    }
    const ptrdiff_t lp = ctx->lumaPitch, cp = ctx->chromaPitch;
    for (int32_t mbY = from; mbY < to; mbY++) {
        for (int32_t mbX = 0; mbX < w; mbX++) {
            uint8_t *y = pic->y + 16 * mbY * lp + 16 * mbX;
            uint8_t *cb = pic->cb + 8 * mbY * cp + 8 * mbX;
            uint8_t *cr = pic->cr + 8 * mbY * cp + 8 * mbX;
            if (diffChroma) {
                DeblockMbWithDiffChromaQp(ctx, y, cb, cr, mbX, mbY);
            } else {
                DeblockMb(ctx, y, cb, cr, mbX, mbY);
            }
        }
    }
}

}  // namespace

void DeblockRowsAbove(DecObj *ctx, int32_t row)
{
    if (!ctx->deblockAsDecoded || row <= ctx->deblockedRows) {
        return;
    }
    DeblockRows(ctx, ctx->deblockedRows, row);
    ctx->deblockedRows = row;
    // Filtering a row changes the three lines above it at most, so every row but the last one
    // filtered is final: its border is filled now, while its samples are still in the caches
    // (at the picture's end they are long gone, and each line's first and last samples were a
    // miss).
    const int32_t final = row - 1;
    if (final > ctx->borderedRows) {
        FillBorderRows(ctx, ctx->common->currentPic, ctx->borderedRows, final);
        ctx->borderedRows = final;
    }
}

uint32_t DeblockPictrure(DecObj *ctx)
{
    const int32_t from = ctx->deblockedRows < 0 ? 0 : ctx->deblockedRows;
    if (from < ctx->heightInMbs) {
        DeblockRows(ctx, from, ctx->heightInMbs);
    }
    ctx->deblockedRows = 0;
    // Rows filled as they were decoded stand unless a slice went back over them.
    const int32_t from2 = ctx->deblockAsDecoded ? ctx->borderedRows : 0;
    ctx->borderedRows = 0;
    FillBorderRows(ctx, ctx->common->currentPic, from2, ctx->heightInMbs);
    return IQV264D_OK;
}

}  // namespace h264d
