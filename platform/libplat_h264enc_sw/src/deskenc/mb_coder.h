// The desktop encoder's macroblock coder: what the choice of a macroblock's coding (skip, moved
// block, intra block), its residual, its syntax and its reconstruction share.
#ifndef DESKENC_MB_CODER_H
#define DESKENC_MB_CODER_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <emmintrin.h>

#include "encoder_internal.h"
#include "transform.h"

namespace deskenc {

// coded_block_pattern → codeNum of an inter macroblock's me(v) code (4:2:0).
constexpr uint8_t kInterCbpCode[48] = {0,  2,  3,  7,  4,  8,  17, 13, 5,  18, 9,  14, 10, 15, 16, 11,
                                       1,  32, 33, 36, 34, 37, 44, 40, 35, 45, 38, 41, 39, 42, 43, 19,
                                       6,  24, 25, 20, 26, 21, 46, 28, 27, 47, 22, 29, 23, 30, 31, 12};

// Raster position (column, row) of the 4x4 luma block of each luma4x4BlkIdx.
constexpr uint8_t kBlkX[16] = {0, 1, 0, 1, 2, 3, 2, 3, 0, 1, 0, 1, 2, 3, 2, 3};
constexpr uint8_t kBlkY[16] = {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3};
// luma4x4BlkIdx of the block at each raster position.
constexpr uint8_t kBlkIdx[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};
// coded_block_pattern → codeNum of an Intra4x4 macroblock's me(v) code (4:2:0).
constexpr uint8_t kIntraCbpCode[48] = {3,  29, 30, 17, 31, 18, 37, 8,  32, 38, 19, 9,  20, 10, 11, 2,
                                       16, 33, 34, 21, 35, 22, 39, 4,  36, 40, 23, 5,  24, 6,  7,  1,
                                       41, 42, 43, 25, 44, 26, 46, 12, 45, 47, 27, 13, 28, 14, 15, 0};

// Intra prediction is tried only where the best vector leaves more than this mean difference.
constexpr uint32_t kIntraTrySad = 256 * 3;
// Intra4x4 is tried only where the best 16x16 prediction leaves more than this mean difference.
constexpr uint32_t kIntra4TrySad = 256 * 2;
// Below this SAD of its best Intra16x16 prediction a block is smooth: its mode is chosen by SATD.
constexpr uint32_t kSmoothIntraSad = 256 * 2;
// Rounds of the one-sample diamond refinement around the best candidate vector.
constexpr int kDiamondRounds = 8;
// On a camera's pictures the refinement stops once what is left costs less than this many bits of
// motion: a step further rarely pays for its own vector there.
constexpr uint32_t kCameraWalkBits = 16;
constexpr int kMaxVerticalMv = 508 * 4;
// The long-step search of a gradient's motion no candidate knows: every kProbeEvery-th macroblock of every
// kProbeEvery-th row of a slice, steps from kProbeFirstStep samples down to two, at most kProbeRounds moves
// of each step (a reach of 2 * kProbeFirstStep * kProbeRounds samples).
constexpr int kProbeEvery = 4;
constexpr int kProbeFirstStep = 16;
constexpr int kProbeRounds = 2;

// Lambda (in SAD units per bit) of the motion cost, by QP: sqrt(0.85 * 2^((qp - 12) / 3)).
inline uint32_t MotionLambda(int qp)
{
    static const uint16_t table[52] = {1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  2,  2,
                                       2,  2,  3,  3,  3,  4,  4,  4,  5,  6,  6,  7,  8,  9,  10, 11, 13, 14,
                                       16, 18, 20, 23, 26, 29, 32, 36, 40, 46, 51, 57, 64, 72, 81, 91};
    return table[qp < 0 ? 0 : (qp > 51 ? 51 : qp)];
}

// Below this SAD a 16x16 residual may quantise to nothing at the QP: the sum over a 4x4 block
// (its DC coefficient) must stay under the inter dead zone's threshold in each of the 16 blocks.
constexpr uint32_t SkipTrySadOf(int qp)
{
    constexpr uint16_t mf0[6] = {13107, 11916, 10082, 9362, 8192, 7282};
    const double limit = 16.0 * (5.0 / 6.0) * static_cast<double>(1u << (15 + qp / 6)) / mf0[qp % 6];
    return static_cast<uint32_t>(limit);
}

// Below this SAD every coefficient of a 4x4 block (also of an 8x8 area's four blocks, and of a
// chroma plane's DC) quantises to nothing in an inter block: no coefficient exceeds four times the
// block's SAD, and the step's dead zone takes 5/6 of a step (with some margin).
constexpr uint32_t ZeroBound4x4Of(int qp)
{
    constexpr uint16_t mf1[6] = {5243, 4660, 4194, 3647, 3355, 2893};
    return static_cast<uint32_t>(0.8 * static_cast<double>(1u << (15 + qp / 6)) / (4.0 * mf1[qp % 6]));
}

// On a camera's picture the difference of a moved block is spread over its samples, where the
// bound above holds for all of it in one sample (a screen's dot or edge): there a coefficient
// stays far below four times the SAD, and an 8x8 area or chroma plane below this many times the
// bound quantises to nothing nearly always (measured on a zoom and on pans: 12 of 57000 luma areas
// just under it kept a level, no chroma plane did), so its transform is not worked out at all.
constexpr uint32_t kCameraZeroScale = 3;

// Both bounds by QP, worked out once (each macroblock asks for them).
struct QpBounds {
    uint32_t skipTry[52];
    uint32_t zero4x4[52];
};
constexpr QpBounds MakeQpBounds()
{
    QpBounds b{};
    for (int qp = 0; qp < 52; ++qp) {
        b.skipTry[qp] = SkipTrySadOf(qp);
        b.zero4x4[qp] = ZeroBound4x4Of(qp);
    }
    return b;
}
inline constexpr QpBounds kQpBounds = MakeQpBounds();

inline uint32_t SkipTrySad(int qp)
{
    return kQpBounds.skipTry[qp < 0 ? 0 : (qp > 51 ? 51 : qp)];
}
inline uint32_t ZeroBound4x4(int qp)
{
    return kQpBounds.zero4x4[qp < 0 ? 0 : (qp > 51 ? 51 : qp)];
}

// How much a block's levels are worth their bits, from the last coded position back: a level
// above one in magnitude is always worth it (kDenseScore), a ±1 more the closer it follows the
// level before it (3 right after it, 2 after one or two zeros, 1 after three to five, nothing after
// more). `first` 1 leaves the DC position out (a chroma block's AC).
constexpr int kDenseScore = 9;
int SparseScore(const int16_t c[16], int first);
// Below these scores an inter 8x8 area, all of a macroblock's luma and a chroma plane's AC are
// left uncoded in a changed macroblock.
constexpr int kSparse8x8Score = 4;
constexpr int kSparseMbScore = 6;
constexpr int kSparseChromaScore = 7;
// A slice changes everywhere when at least this share of its macroblocks changed.
constexpr double kEverywhereShare = 0.6;

// Whether a 16x16 residual of this SAD and summed difference is mostly a change of level: a fade, a
// flat area drawn lighter or darker. Such a block's neighbours, coded just before it, usually hold
// the new level already, so intra prediction from them is near exact, where the inter residual is
// a DC in every 4x4 block (sixteen levels) or, when the change is smaller than the dead zone, an
// error left standing for as long as the fade lasts. At least half a level on average, and most
// of the difference of one sign.
inline bool LevelChange(uint32_t sad, int sumDifference, uint32_t leastShift = 128)
{
    const uint32_t shift = static_cast<uint32_t>(std::abs(sumDifference));
    return shift >= leastShift && 2 * shift >= sad;
}
// On a camera's picture a skip that leaves less than a level's shift on average is tried as a
// skip: such shifts are a zoom's or a pan's colours drifting, not a fade's (a fade's pictures are
// not a camera's: nothing moves), and on a zoom 66 to 92 % of them (by the rate) were skipped
// anyway after the search and the intra try, which took twice the time of the skip tried first.
constexpr uint32_t kCameraSkipLevelShift = 256;

// Sum of the samples of a 16x16 block: each row's by PSADBW against zero.
inline int Sum16(const uint8_t *a, int aStride)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i sum = zero;
    for (int r = 0; r < 16; ++r) {
        const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + static_cast<ptrdiff_t>(r) * aStride));
        sum = _mm_add_epi64(sum, _mm_sad_epu8(row, zero));
    }
    return _mm_cvtsi128_si32(_mm_add_epi64(sum, _mm_unpackhi_epi64(sum, sum)));
}

// Whether a block has a level past its DC, from one compare of all sixteen (a loop over the
// fifteen ran for every block of every reconstructed macroblock).
inline bool HasAc(const int16_t c[16])
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c + 8));
    const unsigned zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero))));
    return (~zeros & 0xFFFEu) != 0;
}

// Bits of se(v) for a value.
inline int SeBits(int v)
{
    const uint32_t code = v > 0 ? static_cast<uint32_t>(2 * v - 1) : static_cast<uint32_t>(-2 * v);
    return 2 * (31 - __builtin_clz(code + 1)) + 1;
}

struct Mv {
    int x = 0, y = 0;
    bool operator==(const Mv &o) const { return x == o.x && y == o.y; }
};

inline int Median(int a, int b, int c)
{
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// Everything the coding of one macroblock needs.
class MbCoder {
public:
    Encoder::State &s;
    SliceJob &job;
    int mbx = 0, mby = 0, index = 0;
    const uint8_t *src[3] = {};
    int srcStride[3] = {};
    uint8_t *rec[3] = {};
    int recStride[3] = {};
    bool haveLeft = false, haveTop = false;
    int qp = 26, qpc = 26;
    bool intraSlice = false;
    bool wasSame = false; // the two reconstruction buffers held the same macroblock
    // The slice changed nearly everywhere since the last picture: a camera's picture, a film, a
    // fade, where sparse ±1 levels are noise and detail finer than the step. On a screen that
    // changes in places they are the edges of what was drawn.
    bool changesEverywhere = false;
    // The inter residual leaves sparse ±1 levels uncoded: in a changed macroblock of such a slice
    // not found again as it was. Where the block is the last picture's source (a still one being
    // refined, a scrolled or dragged one) the residual is the reference's own coding error, and
    // those levels are what refines it.
    bool sparseDrop = false;
    // The dead-zone bound of an inter 8x8 area and chroma plane at the macroblock's QP: the exact
    // one, or kCameraZeroScale times it on a camera's picture (set per slice).
    uint32_t interZero = 0, interZeroC = 0;
    bool cameraSlice = false;
    // The macroblock's source when it lies partly outside the picture (edges repeated).
    uint8_t edgeY[256], edgeU[64], edgeV[64];

    // Coded data of the macroblock being decided.
    int16_t luma[16][16];  // by raster block
    int16_t lumaDc[16];
    int16_t chroma[2][4][16];
    int16_t chromaDc[2][4];
    int cbpLuma = 0, cbpChroma = 0;
    uint8_t predY[256], predC[2][64];
    // The prediction the residual was taken against (a reference block or predY / predC).
    const uint8_t *predYp = predY;
    int predYs = 16;
    const uint8_t *predCp[2] = {predC[0], predC[1]};
    int predCs = 8;

    MbCoder(Encoder::State &state, SliceJob &j) : s(state), job(j) {}

    bool Available(int x, int y) const
    {
        return x >= 0 && x < s.mbWidth && y >= job.firstRow && y < s.mbHeight;
    }
    MbInfo &Info(int x, int y) { return s.mbs[static_cast<size_t>(y) * s.mbWidth + x]; }

    void Locate(int x, int y);
    void PredictMv(Mv &mvp, Mv &skip);
    // Whether the macroblock's source equals the last picture's (found by the slice's scan).
    bool Unchanged() const { return s.changed[static_cast<size_t>(index)] == 0; }
    // The macroblock's reconstruction is now of the picture's QP: kept once the picture is taken.
    void Coded() { s.pendingQp[static_cast<size_t>(index)] = static_cast<uint8_t>(qp); }
    uint32_t MotionCost(const Mv &mv, const Mv &mvp, uint32_t lambda) const;
    // The costs of `count` (at most four) vectors at once: one pass over the source block.
    void MotionCosts4(const Mv *mv, int count, const Mv &mvp, uint32_t lambda, uint32_t cost[4]) const;
    // Whether the residual against the reference at `mv` (of this SAD) is mostly a change of level.
    bool LevelChangeAt(const Mv &mv, uint32_t sad, uint32_t leastShift = 128);
    int srcSum = -1; // the macroblock's luma sum once asked for (-1: not yet)
    // Whether the macroblock's luma is the last picture's source at `mv`, sample for sample (a
    // moved region of a screen; a camera's motion is not in whole samples and its noise is new in
    // every picture). The reference cannot tell: it carries its own coding error.
    bool FoundAt(const Mv &mv) const;
    Mv Search(const Mv &mvp, uint32_t *bestSad);
    // Whether every luma sample of the macroblock's source has one value.
    bool FlatLuma() const;
    // `quarters`, if not null, are the SADs of the macroblock's 8x8 quarters at `mv` already taken.
    void InterResidual(const Mv &mv, const uint32_t *quarters = nullptr);
    // The SADs of the macroblock's four 8x8 quarters against the reference at `mv`.
    void SadQuartersAt(const Mv &mv, uint32_t quarters[4]) const;
    // The sparse score of the four luma blocks of the 8x8 area at block column bx0, row by0.
    int SparseScore8x8(int bx0, int by0) const;
    void ChromaResidual(const uint8_t *pu, const uint8_t *pv, int predStride, bool intra);
    // The Intra16x16 mode to code and its SAD, its prediction in predY. Where no prediction's SAD
    // is below `worthBelow` the macroblock will not be coded intra: the least SAD's mode is
    // returned without a closer look, and its prediction is not made.
    int BestLuma16Mode(uint32_t *sad, uint32_t worthBelow = UINT32_MAX);
    int BestChromaMode();
    void IntraResidual(int mode, int chromaMode);
    void WriteLumaBlocks(bool dcSeparate);
    void WriteChroma();
    void WriteResidual(int cbp);
    int LumaNc(int bx, int by);
    int ChromaNc(int plane, int bx, int by);
    void ReconstructLuma(const uint8_t *pred, int predStride, bool intra16);
    void ReconstructChroma(const uint8_t *pu, const uint8_t *pv, int predStride);
    // `predicted`: the inter residual at `mv` was just made, with its predictions.
    void CodeSkip(const Mv &mv, bool predicted = false);
    uint32_t TryIntra4(uint32_t lambda);
    void CodeIntra(bool inPSlice, int lumaMode, uint32_t sad16);
    uint8_t predModes4[16] = {}; // each block's predicted mode, by luma4x4BlkIdx
    void Code();
};

} // namespace deskenc

#endif
