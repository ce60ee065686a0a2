// Intra prediction, chroma interpolation and block distances of the desktop encoder. The
// predictions are the decoder's, formula for formula: a prediction the decoder forms otherwise
// would make every residual the encoder sends land on a different picture.
#include "predict.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "dsp_portable.h"

namespace deskenc {
namespace {

// The plane extrapolates past its edge samples and can leave the range of a byte. A bare cast
// would wrap there, turning 260 into 4, where this holds it at 255.
inline uint8_t Clip1(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The neighbours of an n x n block: top[-1..n-1] (top[-1] the top-left sample) and left[0..n-1].
struct Edges {
    // Read by the plane alone, and filled only when both sides are there.
    int32_t topLeft;
    int32_t top[16];
    int32_t left[16];
};

// rec points at the block's own first sample inside the reconstructed picture, so the neighbours
// lie one row above and one column to the left. A side whose flag is false is never read, which
// keeps blocks on the picture's border from reaching outside it.
Edges ReadEdges(const uint8_t *rec, int stride, int n, bool haveLeft, bool haveTop)
{
    // A missing side stays zero. Zero is also a real sample value, so the predictions must go by
    // the flags and not by these contents.
    Edges e{};
    const ptrdiff_t s = stride;
    if (haveTop) {
        for (int x = 0; x < n; ++x) {
            e.top[x] = rec[x - s];
        }
    }
    if (haveLeft) {
        for (int y = 0; y < n; ++y) {
            e.left[y] = rec[y * s - 1];
        }
    }
    if (haveLeft && haveTop) {
        e.topLeft = rec[-s - 1];
    }
    return e;
}

void Fill(uint8_t *pred, int n, int32_t value)
{
    // memset keeps the low byte only; the DC values passed here are averages of samples or 128, so
    // they fit.
    std::memset(pred, value, static_cast<size_t>(n) * n);
}

int32_t Sum(const int32_t *v, int n)
{
    int32_t s = 0;
    for (int k = 0; k < n; ++k) {
        s += v[k];
    }
    return s;
}

// Sample k of the top row with the top-left one at -1 (the plane's gradients reach it).
inline int32_t TopAt(const Edges &e, int k)
{
    // The last pair of the plane's sums asks for half - 2 - (half - 1) = -1, which is where the
    // corner comes in.
    return k < 0 ? e.topLeft : e.top[k];
}
inline int32_t LeftAt(const Edges &e, int k)
{
    return k < 0 ? e.topLeft : e.left[k];
}

// Plane prediction of an n x n block (16 luma, 8 chroma 4:2:0): gradients over n / 2 pairs,
// weighted 5 (luma) or 34 (chroma) with the rounding >> 6.
void Plane(const Edges &e, int n, uint8_t *pred)
{
    const int half = n / 2;
    int32_t h = 0, v = 0;
    for (int k = 0; k < half; ++k) {
        // The pairs lie mirrored around sample half - 1, which has no weight itself: for n = 16
        // they run from top[8] - top[6] to top[15] - topLeft. A row rising by 2 a sample gives h =
        // 4 * (1 + 4 + ... + 64) = 816.
        h += (k + 1) * (TopAt(e, half + k) - TopAt(e, half - 2 - k));
        v += (k + 1) * (LeftAt(e, half + k) - LeftAt(e, half - 2 - k));
    }
    const int32_t weight = n == 16 ? 5 : 34;
    // 32 times the average of the two far end samples, matching the final >> 5.
    const int32_t a = 16 * (e.left[n - 1] + e.top[n - 1]);
    // The slope in 1/32 of a sample. For the row rising by 2, luma gives (5 * 816 + 32) >> 6 = 64,
    // and chroma, with h = 120, gives (34 * 120 + 32) >> 6 = 64 as well: both are 2 * 32. Falling
    // slopes are negative and rely on the shift rounding down.
    const int32_t b = (weight * h + 32) >> 6;
    const int32_t c = (weight * v + 32) >> 6;
    if (n == 16) {
        PlaneLuma16(a, b, c, pred);
        return;
    }
    const int centre = half - 1;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            pred[n * y + x] = Clip1((a + b * (x - centre) + c * (y - centre) + 16) >> 5);
        }
    }
}

void Vertical(const Edges &e, int n, uint8_t *pred)
{
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            pred[n * y + x] = static_cast<uint8_t>(e.top[x]);
        }
    }
}

void Horizontal(const Edges &e, int n, uint8_t *pred)
{
    for (int y = 0; y < n; ++y) {
        std::memset(pred + n * y, e.left[y], static_cast<size_t>(n));
    }
}

int32_t Luma16Dc(const Edges &e, bool haveLeft, bool haveTop)
{
    if (haveLeft && haveTop) {
        // Half the divisor is added first, so halves round up: a top row of 100 and a left column
        // of 103 give (1600 + 1648 + 16) >> 5 = 102.
        return (Sum(e.top, 16) + Sum(e.left, 16) + 16) >> 5;
    }
    if (haveLeft) {
        return (Sum(e.left, 16) + 8) >> 4;
    }
    if (haveTop) {
        return (Sum(e.top, 16) + 8) >> 4;
    }
    return 128;
}

// DC of the chroma quarter at (x0, y0): the top-left and bottom-right quarters average both
// sides when both are there; the top-right quarter prefers its top samples, the bottom-left
// one its left samples.
int32_t ChromaQuarterDc(const Edges &e, int x0, int y0, bool haveLeft, bool haveTop)
{
    // x0 and y0 are 0 or 4, so these stay within the eight samples read for chroma. The sum of a
    // missing side is zero and is not used below.
    const int32_t top = Sum(e.top + x0, 4);
    const int32_t left = Sum(e.left + y0, 4);
    const bool topRight = x0 > 0 && y0 == 0;
    const bool bottomLeft = x0 == 0 && y0 > 0;
    if (topRight) {
        if (haveTop) {
            return (top + 2) >> 2;
        }
        return haveLeft ? (left + 2) >> 2 : 128;
    }
    if (bottomLeft) {
        if (haveLeft) {
            return (left + 2) >> 2;
        }
        return haveTop ? (top + 2) >> 2 : 128;
    }
    if (haveLeft && haveTop) {
        // With the top at 10 and the left at 50 throughout, this gives (40 + 200 + 4) >> 3 = 30,
        // while the top-right quarter gets 10 and the bottom-left one 50.
        return (top + left + 4) >> 3;
    }
    if (haveLeft) {
        return (left + 2) >> 2;
    }
    return haveTop ? (top + 2) >> 2 : 128;
}

// The prediction of an n x n block that is not DC: false (nothing written) for DC, and for a
// mode whose neighbours are missing, which is not one the encoder may choose; the DC of what is
// there stands for it rather than samples from outside the picture.
enum class Shape { kVertical, kHorizontal, kPlane, kDc };
bool PredictShape(Shape shape, const Edges &e, int n, bool haveLeft, bool haveTop, uint8_t *pred)
{
    if (shape == Shape::kVertical && haveTop) {
        Vertical(e, n, pred);
    } else if (shape == Shape::kHorizontal && haveLeft) {
        Horizontal(e, n, pred);
    } else if (shape == Shape::kPlane && haveLeft && haveTop) {
        Plane(e, n, pred);
    } else {
        // The caller fills in the DC itself, because luma has one value for the block and chroma
        // one for each quarter.
        return false;
    }
    return true;
}

} // namespace

void PredictLuma16(int mode, const uint8_t *rec, int stride, bool haveLeft, bool haveTop, uint8_t pred[256])
{
    // The order must agree with the bit numbers PredictLuma16Modes returns: BestLuma16Mode picks a
    // mode by its bit and may then pass that same number here.
    static constexpr Shape kShapes[4] = {Shape::kVertical, Shape::kHorizontal, Shape::kDc, Shape::kPlane};
    const Edges e = ReadEdges(rec, stride, 16, haveLeft, haveTop);
    if (!PredictShape(kShapes[mode & 3], e, 16, haveLeft, haveTop, pred)) {
        Fill(pred, 16, Luma16Dc(e, haveLeft, haveTop));
    }
}

// Makes every prediction the neighbours permit from a single read of the edges. Bit m of the
// result says preds[m] was written; the others are left as they were, so callers must test the bit
// before reading one. DC is always there, even with no neighbours.
unsigned PredictLuma16Modes(const uint8_t *rec, int stride, bool haveLeft, bool haveTop, uint8_t preds[4][256])
{
    const Edges e = ReadEdges(rec, stride, 16, haveLeft, haveTop);
    unsigned usable = 1u << kLuma16Dc;
    Fill(preds[kLuma16Dc], 16, Luma16Dc(e, haveLeft, haveTop));
    if (haveTop) {
        usable |= 1u << kLuma16V;
        for (int y = 0; y < 16; ++y) {
            std::memcpy(preds[kLuma16V] + 16 * y, rec - stride, 16);
        }
    }
    if (haveLeft) {
        usable |= 1u << kLuma16H;
        Horizontal(e, 16, preds[kLuma16H]);
    }
    if (haveLeft && haveTop) {
        usable |= 1u << kLuma16Plane;
        Plane(e, 16, preds[kLuma16Plane]);
    }
    return usable;
}

namespace {

// Quarters go in raster order, so q = 2 starts at x0 = 0, y0 = 4.
void ChromaDc(const Edges &e, bool haveLeft, bool haveTop, uint8_t pred[64])
{
    for (int q = 0; q < 4; ++q) {
        const int x0 = 4 * (q & 1), y0 = 4 * (q >> 1);
        const int32_t dc = ChromaQuarterDc(e, x0, y0, haveLeft, haveTop);
        for (int y = 0; y < 4; ++y) {
            std::memset(pred + 8 * (y0 + y) + x0, dc, 4);
        }
    }
}

} // namespace

void PredictChroma8(int mode, const uint8_t *rec, int stride, bool haveLeft, bool haveTop, uint8_t pred[64])
{
    // Chroma numbers its modes differently from luma: DC comes first and vertical third, so a mode
    // number must not be carried from one to the other.
    static constexpr Shape kShapes[4] = {Shape::kDc, Shape::kHorizontal, Shape::kVertical, Shape::kPlane};
    const Edges e = ReadEdges(rec, stride, 8, haveLeft, haveTop);
    if (!PredictShape(kShapes[mode & 3], e, 8, haveLeft, haveTop, pred)) {
        ChromaDc(e, haveLeft, haveTop, pred);
    }
}

// Handles one chroma plane a call. The returned mask depends on the two flags alone, which is why
// BestChromaMode can use the mask of its first call for both planes.
unsigned PredictChroma8Modes(const uint8_t *rec, int stride, bool haveLeft, bool haveTop, uint8_t preds[4][64])
{
    const Edges e = ReadEdges(rec, stride, 8, haveLeft, haveTop);
    unsigned usable = 1u << kChromaDc;
    ChromaDc(e, haveLeft, haveTop, preds[kChromaDc]);
    if (haveLeft) {
        usable |= 1u << kChromaH;
        Horizontal(e, 8, preds[kChromaH]);
    }
    if (haveTop) {
        usable |= 1u << kChromaV;
        for (int y = 0; y < 8; ++y) {
            std::memcpy(preds[kChromaV] + 8 * y, rec - stride, 8);
        }
    }
    if (haveLeft && haveTop) {
        usable |= 1u << kChromaPlane;
        Plane(e, 8, preds[kChromaPlane]);
    }
    return usable;
}

namespace portable {

void Sad16x4(const uint8_t *a, int aStride, const uint8_t *const b[4], int bStride, uint32_t sad[4])
{
    for (int k = 0; k < 4; ++k) {
        sad[k] = Sad16(a, aStride, b[k], bStride);
    }
}

void PlaneLuma16(int32_t a, int32_t b, int32_t c, uint8_t pred[256])
{
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Column 7, row 7 is the centre, where the result is a / 32 rounded. With a = 3200, b
            // = 64 and c = 0, column 7 gives 100, column 0 gives 86 and column 15 gives 116.
            pred[16 * y + x] = Clip1((a + b * (x - 7) + c * (y - 7) + 16) >> 5);
        }
    }
}

unsigned Luma16ModeSads(const uint8_t *src, int srcStride, const uint8_t *rec, int recStride, bool haveLeft, bool haveTop,
                        uint32_t sad[4])
{
    uint8_t preds[4][256];
    const unsigned allowed = deskenc::PredictLuma16Modes(rec, recStride, haveLeft, haveTop, preds);
    for (int mode = 0; mode < 4; ++mode) {
        // A mode that is not allowed has no prediction to read; its UINT32_MAX also loses any
        // search for the least.
        sad[mode] = (allowed & (1u << mode)) != 0 ? Sad16(src, srcStride, preds[mode], 16) : UINT32_MAX;
    }
    return allowed;
}

// ((8 - xF)(8 - yF) A + xF (8 - yF) B + (8 - xF) yF C + xF yF D + 32) >> 6 at the integer
// position mv >> 3 (rounded down) and the fractions mv & 7.
void ChromaMc8(const uint8_t *ref, int stride, int mvx, int mvy, uint8_t dst[64])
{
    const ptrdiff_t s = stride;
    const int xf = mvx & 7, yf = mvy & 7;
    // The shift and the mask split a negative vector consistently: -3 becomes position -1 with
    // fraction 5, and -1 + 5/8 is -3/8.
    const uint8_t *r0 = ref + (mvy >> 3) * s + (mvx >> 3);
    // The four weights add up to 64, so the result is a weighted average that stays within a byte
    // and needs no clipping.
    const int32_t wa = (8 - xf) * (8 - yf), wb = xf * (8 - yf), wc = (8 - xf) * yf, wd = xf * yf;
    for (int y = 0; y < 8; ++y) {
        // Nine rows of nine samples are read even when both fractions are zero, so the reference
        // must be readable one row and one column past the block.
        const uint8_t *a = r0 + y * s;
        const uint8_t *c = a + s;
        for (int x = 0; x < 8; ++x) {
            dst[8 * y + x] = static_cast<uint8_t>((wa * a[x] + wb * a[x + 1] + wc * c[x] + wd * c[x + 1] + 32) >> 6);
        }
    }
}

namespace {
uint32_t Sad(int n, const uint8_t *a, int aStride, const uint8_t *b, int bStride)
{
    uint32_t sum = 0;
    for (int y = 0; y < n; ++y) {
        const uint8_t *pa = a + static_cast<ptrdiff_t>(y) * aStride;
        const uint8_t *pb = b + static_cast<ptrdiff_t>(y) * bStride;
        for (int x = 0; x < n; ++x) {
            // The bytes widen to int before the subtraction, so a negative difference survives
            // until abs. The largest total, 256 * 255 = 65280 for n = 16, is far from overflowing.
            sum += static_cast<uint32_t>(std::abs(pa[x] - pb[x]));
        }
    }
    return sum;
}
} // namespace

uint32_t Sad16(const uint8_t *a, int aStride, const uint8_t *b, int bStride)
{
    return Sad(16, a, aStride, b, bStride);
}

uint32_t Sad8(const uint8_t *a, int aStride, const uint8_t *b, int bStride)
{
    return Sad(8, a, aStride, b, bStride);
}

// pred is packed with four samples a row, the layout TryIntra4 gets its candidate predictions in.
uint32_t Sad4(const uint8_t *a, int aStride, const uint8_t pred[16])
{
    return Sad(4, a, aStride, pred, 4);
}

void Sad16Quarters(const uint8_t *a, int aStride, const uint8_t *b, int bStride, uint32_t sad[4])
{
    for (int q = 0; q < 4; ++q) {
        // Raster order again: q = 3 starts eight rows down and eight columns in. The four results
        // add up to the Sad16 of the same blocks.
        const ptrdiff_t ao = static_cast<ptrdiff_t>((q >> 1) * 8) * aStride + (q & 1) * 8;
        const ptrdiff_t bo = static_cast<ptrdiff_t>((q >> 1) * 8) * bStride + (q & 1) * 8;
        sad[q] = Sad(8, a + ao, aStride, b + bo, bStride);
    }
}

// Transforms the difference of each 4x4 block with a Hadamard and sums the magnitudes, which
// follows the cost of coding better than the SAD. A difference of 1 across a whole block becomes a
// single level of 16, and a difference of 1 in one sample becomes sixteen levels of 1: both add 16
// here, though their SADs are 16 and 1.
uint32_t Satd16(const uint8_t *a, int aStride, const uint8_t *b, int bStride)
{
    uint32_t sum = 0;
    for (int by = 0; by < 16; by += 4) {
        for (int bx = 0; bx < 16; bx += 4) {
            int32_t t[16];
            for (int y = 0; y < 4; ++y) {
                const uint8_t *pa = a + static_cast<ptrdiff_t>(by + y) * aStride + bx;
                const uint8_t *pb = b + static_cast<ptrdiff_t>(by + y) * bStride + bx;
                const int32_t d0 = pa[0] - pb[0], d1 = pa[1] - pb[1], d2 = pa[2] - pb[2], d3 = pa[3] - pb[3];
                const int32_t s01 = d0 + d1, m01 = d0 - d1, s23 = d2 + d3, m23 = d2 - d3;
                // Rows first, then columns below. The order of the outputs does not matter, since
                // only their magnitudes are summed.
                t[4 * y + 0] = s01 + s23;
                t[4 * y + 1] = s01 - s23;
                t[4 * y + 2] = m01 - m23;
                t[4 * y + 3] = m01 + m23;
            }
            for (int x = 0; x < 4; ++x) {
                const int32_t s01 = t[x] + t[4 + x], m01 = t[x] - t[4 + x], s23 = t[8 + x] + t[12 + x],
                              m23 = t[8 + x] - t[12 + x];
                sum += static_cast<uint32_t>(std::abs(s01 + s23) + std::abs(s01 - s23) + std::abs(m01 - m23) +
                                             std::abs(m01 + m23));
            }
        }
    }
    // The sixteen levels of a block are all odd or all even, so the sum is even and halving loses
    // nothing.
    return sum / 2;
}

} // namespace portable

} // namespace deskenc
