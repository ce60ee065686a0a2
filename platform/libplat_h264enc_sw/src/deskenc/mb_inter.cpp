// The desktop encoder's moved and skipped macroblocks: the vector predictors, the search among
// the vectors a desktop offers, the inter residual and the skip.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include <emmintrin.h>

#include "cavlc_writer.h"
#include "intra4x4.h"
#include "mb_coder.h"
#include "predict.h"
#include "transform.h"

namespace deskenc {

// The 16x16 vector predictor and the skip vector of the macroblock.
void MbCoder::PredictMv(Mv &mvp, Mv &skip)
{
    struct Nb {
        bool available;
        bool inter;
        Mv mv;
    };
    auto get = [&](int x, int y) {
        Nb n{Available(x, y), false, {}};
        if (n.available) {
            const MbInfo &m = Info(x, y);
            n.inter = m.intra == 0;
            if (n.inter) {
                n.mv = {m.mvx, m.mvy};
            }
        }
        return n;
    };
    Nb a = get(mbx - 1, mby), b = get(mbx, mby - 1), c = get(mbx + 1, mby - 1);
    // The skip's neighbours are the left and upper ones as they are, before either stands in
    // for another below.
    const Nb ra = a, rb = b;
    if (!c.available) {
        c = get(mbx - 1, mby - 1);
    }
    if (!b.available && !c.available && a.available) {
        b = a;
        c = a;
    }
    const int matches = (a.inter ? 1 : 0) + (b.inter ? 1 : 0) + (c.inter ? 1 : 0);
    if (matches == 1) {
        mvp = a.inter ? a.mv : (b.inter ? b.mv : c.mv);
    } else {
        mvp = {Median(a.mv.x, b.mv.x, c.mv.x), Median(a.mv.y, b.mv.y, c.mv.y)};
    }
    if (!ra.available || !rb.available || (ra.inter && ra.mv.x == 0 && ra.mv.y == 0) ||
        (rb.inter && rb.mv.x == 0 && rb.mv.y == 0)) {
        skip = {0, 0};
    } else {
        skip = mvp;
    }
}

uint32_t MbCoder::MotionCost(const Mv &mv, const Mv &mvp, uint32_t lambda) const
{
    const Plane &ref = s.ref.plane[0];
    const uint8_t *r = ref.origin + static_cast<ptrdiff_t>(mby * 16 + mv.y / 4) * ref.stride + mbx * 16 + mv.x / 4;
    return Sad16(src[0], srcStride[0], r, ref.stride) +
           lambda * static_cast<uint32_t>(SeBits(mv.x - mvp.x) + SeBits(mv.y - mvp.y));
}

void MbCoder::MotionCosts4(const Mv *mv, int count, const Mv &mvp, uint32_t lambda, uint32_t cost[4]) const
{
    const Plane &ref = s.ref.plane[0];
    const uint8_t *r[4];
    for (int k = 0; k < 4; ++k) {
        const Mv &v = mv[k < count ? k : 0];
        r[k] = ref.origin + static_cast<ptrdiff_t>(mby * 16 + v.y / 4) * ref.stride + mbx * 16 + v.x / 4;
    }
    Sad16x4(src[0], srcStride[0], r, ref.stride, cost);
    for (int k = 0; k < count; ++k) {
        cost[k] += lambda * static_cast<uint32_t>(SeBits(mv[k].x - mvp.x) + SeBits(mv[k].y - mvp.y));
    }
}

bool MbCoder::LevelChangeAt(const Mv &mv, uint32_t sad, uint32_t leastShift)
{
    if (sad < leastShift) {
        return false;
    }
    const Plane &ref = s.ref.plane[0];
    const uint8_t *r = ref.origin + static_cast<ptrdiff_t>(mby * 16 + mv.y / 4) * ref.stride + mbx * 16 + mv.x / 4;
    if (srcSum < 0) {
        srcSum = Sum16(src[0], srcStride[0]); // the same for every vector tried
    }
    return LevelChange(sad, srcSum - Sum16(r, ref.stride), leastShift);
}

bool MbCoder::FoundAt(const Mv &mv) const
{
    const int px = mbx * 16 + mv.x / 4, py = mby * 16 + mv.y / 4;
    if (px < 0 || py < 0 || px + 16 > s.config.width || py + 16 > s.config.height ||
        (mbx + 1) * 16 > s.config.width || (mby + 1) * 16 > s.config.height) {
        return false; // the last source holds no samples past the picture's edge
    }
    const Plane &last = s.lastSrc.plane[0];
    const uint8_t *from = last.origin + static_cast<size_t>(py) * last.stride + px;
    for (int r = 0; r < 16; ++r) {
        if (std::memcmp(src[0] + static_cast<size_t>(r) * srcStride[0], from + static_cast<size_t>(r) * last.stride, 16) != 0) {
            return false;
        }
    }
    return true;
}

bool MbCoder::FlatLuma() const
{
    const uint8_t v = src[0][0];
    for (int r = 0; r < 16; ++r) {
        const uint8_t *row = src[0] + static_cast<size_t>(r) * srcStride[0];
        for (int c = 0; c < 16; ++c) {
            if (row[c] != v) {
                return false;
            }
        }
    }
    return true;
}

// The best whole-sample vector among the candidates a desktop offers, refined by a small diamond.
Mv MbCoder::Search(const Mv &mvp, uint32_t *bestSad)
{
    const uint32_t lambda = MotionLambda(qp);
    // Vectors keep the block within kMaxReach samples of the picture.
    const int minX = -(mbx * 16 + kMaxReach) * 4, maxX = ((s.mbWidth - 1 - mbx) * 16 + kMaxReach) * 4;
    // Vertical vectors also stay within the range every level allows (512 samples).
    const int minY = std::max(-(mby * 16 + kMaxReach) * 4, -kMaxVerticalMv);
    const int maxY = std::min(((s.mbHeight - 1 - mby) * 16 + kMaxReach) * 4, kMaxVerticalMv);
    auto clampMv = [&](Mv v) {
        v.x = std::min(std::max(v.x & ~3, minX), maxX);
        v.y = std::min(std::max(v.y & ~3, minY), maxY);
        return v;
    };
    Mv cand[12];
    int n = 0;
    auto add = [&](Mv v) {
        v = clampMv(v);
        for (int i = 0; i < n; ++i) {
            if (cand[i] == v) {
                return;
            }
        }
        cand[n++] = v;
    };
    add({0, 0});
    add(mvp);
    const size_t i = static_cast<size_t>(index);
    add({s.lastMv[2 * i], s.lastMv[2 * i + 1]});
    if (haveLeft) {
        const MbInfo &m = Info(mbx - 1, mby);
        if (m.intra == 0) {
            add({m.mvx, m.mvy});
        }
    }
    if (haveTop) {
        const MbInfo &m = Info(mbx, mby - 1);
        if (m.intra == 0) {
            add({m.mvx, m.mvy});
        }
    }
    if (mby + 1 < s.mbHeight) {
        add({s.lastMv[2 * (i + s.mbWidth)], s.lastMv[2 * (i + s.mbWidth) + 1]});
    }
    for (int k = 0; k < s.commonMvCount; ++k) {
        add({s.commonMv[k][0], s.commonMv[k][1]});
    }
    // The candidates four at a time (the last group filled up with the first candidate); the
    // first of the least cost is taken.
    Mv best = cand[0];
    uint32_t bestCost = UINT32_MAX;
    for (int k = 0; k < n; k += 4) {
        uint32_t costs[4];
        MotionCosts4(cand + k, std::min(4, n - k), mvp, lambda, costs);
        for (int j = 0; j < 4 && k + j < n; ++j) {
            if (costs[j] < bestCost) {
                bestCost = costs[j];
                best = cand[k + j];
            }
        }
    }
    const uint32_t enough = SkipTrySad(qp) + lambda * 2;
    // The vectors `d` quarter samples across (dx) and down (dy) from the best one: whether one of
    // them was better (and is the best now).
    auto stepAround = [&](int dx, int dy) {
        const Mv centre = best;
        const Mv around[4] = {clampMv({centre.x - dx, centre.y}), clampMv({centre.x + dx, centre.y}),
                              clampMv({centre.x, centre.y - dy}), clampMv({centre.x, centre.y + dy})};
        uint32_t costs[4];
        MotionCosts4(around, 4, mvp, lambda, costs);
        for (int j = 0; j < 4; ++j) {
            if (!(around[j] == centre) && costs[j] < bestCost) {
                bestCost = costs[j];
                best = around[j];
            }
        }
        return !(best == centre);
    };
    // A brightening or darkening gradient is the same gradient moved, often by more samples than
    // the diamond walks in a picture, and where no candidate knows that motion its residual is a
    // change of level. Such a block is searched with long steps on a sparse grid of macroblocks:
    // what one finds reaches the others as their neighbours' and the next picture's candidates,
    // so the motion is followed from its first picture on, not a few samples further each picture
    // while the error of every guess on the way stands. A camera's residual is noise and detail,
    // not a level, and its motion is followed by the candidates; it is not searched so. Only a
    // vector at which the last picture's source holds the block as it is now is taken, else the
    // block keeps the candidates' best: in a cross-fade a vector into other detail that leaves a
    // little less difference took blocks away from the intra prediction that codes a level best.
    auto sadOfBest = [&] {
        return bestCost - lambda * static_cast<uint32_t>(SeBits(best.x - mvp.x) + SeBits(best.y - mvp.y));
    };
    if (bestCost > enough && (mbx % kProbeEvery) == 0 && ((mby - job.firstRow) % kProbeEvery) == 0 &&
        LevelChangeAt(best, sadOfBest())) {
        const Mv before = best;
        const uint32_t beforeCost = bestCost;
        // Across first, then down: a gradient matches along a line of vectors, and of them the
        // search keeps to the one on an axis, the cheapest to code and the one whose blocks come
        // in from a single edge.
        for (int axis = 0; axis < 2; ++axis) {
            for (int stepSize = kProbeFirstStep; stepSize >= 2 && bestCost > enough; stepSize /= 2) {
                const int dx = axis == 0 ? stepSize * 4 : 0, dy = axis == 0 ? 0 : stepSize * 4;
                for (int round = 0; round < kProbeRounds && bestCost > enough && stepAround(dx, dy); ++round) {
                }
            }
        }
        if (!(best == before) && !FoundAt(best)) {
            best = before;
            bestCost = beforeCost;
        }
    }
    // One-sample diamond steps while they improve. On a screen a candidate that leaves less than
    // the skip's bound is as good as found (what moved, moved whole), and the walk stops there.
    // A camera's block never comes back whole: at a coarse step that bound is most of the block's
    // detail, so the candidates' best was taken where a few steps more found a prediction nearer
    // the source; its error stood in the reference, and every later picture paid for it in
    // residual and intra blocks (bits grew as the step grew coarser). Where the slice changed
    // everywhere and the last picture looked like a camera's, the walk goes on as long as it
    // improves and what is left is worth more than kCameraWalkBits bits of motion (a cross-fade
    // moves nothing: there a step into other detail only took blocks from the intra prediction
    // that codes its level best; a scrolled page is found again).
    const uint32_t walkEnough = cameraSlice ? lambda * kCameraWalkBits : enough;
    for (int round = 0; round < kDiamondRounds && bestCost > walkEnough && stepAround(4, 4); ++round) {
    }
    *bestSad = sadOfBest();
    return best;
}

// Residual of the 16x16 luma prediction and both chroma predictions of a moved block. The luma
// prediction is the reference itself (whole-sample vectors), and so is the chroma one where the
// vector lands on whole chroma samples.
void MbCoder::SadQuartersAt(const Mv &mv, uint32_t quarters[4]) const
{
    const Plane &ref = s.ref.plane[0];
    const uint8_t *r = ref.origin + static_cast<ptrdiff_t>(mby * 16 + mv.y / 4) * ref.stride + mbx * 16 + mv.x / 4;
    Sad16Quarters(src[0], srcStride[0], r, ref.stride, quarters);
}

void MbCoder::InterResidual(const Mv &mv, const uint32_t *quarters)
{
    const Plane &ry = s.ref.plane[0];
    predYp = ry.origin + static_cast<ptrdiff_t>(mby * 16 + mv.y / 4) * ry.stride + mbx * 16 + mv.x / 4;
    predYs = ry.stride;
    for (int p = 1; p < 3; ++p) {
        const Plane &rc = s.ref.plane[p];
        const uint8_t *at = rc.origin + static_cast<ptrdiff_t>(mby * 8) * rc.stride + mbx * 8;
        if (((mv.x | mv.y) & 7) == 0) {
            predCp[p - 1] = at + static_cast<ptrdiff_t>(mv.y / 8) * rc.stride + mv.x / 8;
            predCs = rc.stride;
        } else {
            ChromaMc8(at, rc.stride, mv.x, mv.y, predC[p - 1]);
            predCp[p - 1] = predC[p - 1];
        }
    }
    if (((mv.x | mv.y) & 7) != 0) {
        predCp[0] = predC[0];
        predCp[1] = predC[1];
        predCs = 8;
    }
    const uint32_t zero = interZero;
    cbpLuma = 0;
    int mbScore = 0;
    uint32_t quarterSad[4];
    if (quarters != nullptr) {
        std::memcpy(quarterSad, quarters, sizeof(quarterSad));
    } else {
        Sad16Quarters(src[0], srcStride[0], predYp, predYs, quarterSad);
    }
    for (int b8 = 0; b8 < 4; ++b8) {
        const int ox = (b8 & 1) * 8, oy = (b8 >> 1) * 8;
        if (quarterSad[b8] < zero) {
            // Every coefficient of its four blocks lies inside the dead zone.
            for (int k = 0; k < 4; ++k) {
                std::memset(luma[((oy >> 2) + (k >> 1)) * 4 + (ox >> 2) + (k & 1)], 0, 16 * sizeof(int16_t));
            }
            continue;
        }
        bool dense = false;
        const int count = ForwardQuant8x8(src[0] + static_cast<size_t>(oy) * srcStride[0] + ox, srcStride[0],
                                          predYp + oy * predYs + ox, predYs, qp, false, 0, &luma[(oy >> 2) * 4 + (ox >> 2)], 4,
                                          &dense);
        // A lone ±1 costs more bits than it brings back: such an 8x8 is left uncoded. Two or
        // three are kept: on a fade or a brightening screen they are the last level of a flat
        // area, and leaving them made the error stand until the area changed again.
        if (count <= 1 && !dense) {
            continue;
        }
        // In a block that changed, a few ±1 far down the scan are the noise and fine texture of
        // moving natural content: what they bring back is smaller than the step, their run and
        // level codes a dozen bits each. An 8x8 of nothing dearer is left uncoded, as is a
        // macroblock of few such levels in all (the level changes of a fade are low-frequency
        // levels and stay).
        const int score = sparseDrop && !dense ? SparseScore8x8(ox >> 2, oy >> 2) : kDenseScore;
        if (score < kSparse8x8Score) {
            continue;
        }
        mbScore += score;
        cbpLuma |= 1 << b8;
    }
    if (cbpLuma != 0 && mbScore < kSparseMbScore) {
        cbpLuma = 0;
    }
    ChromaResidual(predCp[0], predCp[1], predCs, false);
}


namespace {

// Raster bits of a block's levels to scan bits: kScanBits[half][byte] sets bit k where the
// byte's raster position is kZigzag4x4[k] (the low byte raster positions 0-7, the high 8-15).
struct ScanBits {
    uint16_t bits[2][256];
    ScanBits()
    {
        for (int half = 0; half < 2; ++half) {
            for (int byte = 0; byte < 256; ++byte) {
                uint16_t v = 0;
                for (int k = 0; k < 16; ++k) {
                    const int raster = kZigzag4x4[k] - 8 * half;
                    if (raster >= 0 && raster < 8 && ((byte >> raster) & 1) != 0) {
                        v = static_cast<uint16_t>(v | 1u << k);
                    }
                }
                bits[half][byte] = v;
            }
        }
    }
};
const ScanBits kScanBits;

} // namespace

// The block's non-zero levels as scan bits and a test for magnitudes above one, each in one
// pass over the sixteen (a walk along the scan took most of the inter residual's own time on a
// camera's pictures); then the score from the gaps between the set bits.
int SparseScore(const int16_t c[16], int first)
{
    static const uint8_t kRunScore[16] = {3, 2, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c + 8));
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1), minusOne = _mm_set1_epi16(-1);
    // Raster position 0 is scan position 0: left out with `first` 1 (a chroma block's DC).
    const unsigned counted = first != 0 ? 0xFFFEu : 0xFFFFu;
    const unsigned big = static_cast<unsigned>(_mm_movemask_epi8(
                             _mm_packs_epi16(_mm_or_si128(_mm_cmpgt_epi16(a, one), _mm_cmplt_epi16(a, minusOne)),
                                             _mm_or_si128(_mm_cmpgt_epi16(b, one), _mm_cmplt_epi16(b, minusOne))))) &
                         counted;
    if (big != 0) {
        return kDenseScore;
    }
    const unsigned raster =
        ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero)))) & 0xFFFFu;
    uint32_t m = (kScanBits.bits[0][raster & 0xFF] | kScanBits.bits[1][raster >> 8]) & ~((1u << first) - 1u);
    int score = 0;
    while (m != 0) {
        const int p = 31 - __builtin_clz(m);
        m ^= 1u << p;
        const int below = m != 0 ? 31 - __builtin_clz(m) : first - 1;
        score += kRunScore[p - below - 1];
    }
    return score;
}

int MbCoder::SparseScore8x8(int bx0, int by0) const
{
    int score = 0;
    for (int k = 0; k < 4; ++k) {
        score += SparseScore(luma[(by0 + (k >> 1)) * 4 + bx0 + (k & 1)], 0);
    }
    return score;
}

// P_Skip at the skip vector: the prediction is the reconstruction.
void MbCoder::CodeSkip(const Mv &mv, bool predicted)
{
    MbInfo &self = Info(mbx, mby);
    // Cleared in place: a default MbInfo built on the stack and copied over was read back before
    // its stores had left, a stall on every skipped macroblock.
    static_assert(std::is_trivially_copyable<MbInfo>::value, "MbInfo is cleared as bytes");
    std::memset(static_cast<void *>(&self), 0, sizeof(self)); // all zeros is MbInfo's default
    self.mvx = static_cast<int16_t>(mv.x);
    self.mvy = static_cast<int16_t>(mv.y);
    uint8_t &same = s.sameInBoth[static_cast<size_t>(index)];
    if (mv.x == 0 && mv.y == 0 && wasSame) {
        same = 1;
        return; // both pictures already hold this macroblock's samples
    }
    same = mv.x == 0 && mv.y == 0 ? 1 : 0;
    if (predicted) {
        // The inter residual at this vector made the predictions: they are copied as they are.
        for (int r = 0; r < 16; ++r) {
            std::memcpy(rec[0] + static_cast<size_t>(r) * recStride[0], predYp + static_cast<ptrdiff_t>(r) * predYs, 16);
        }
        for (int p = 1; p < 3; ++p) {
            for (int r = 0; r < 8; ++r) {
                std::memcpy(rec[p] + static_cast<size_t>(r) * recStride[p], predCp[p - 1] + static_cast<ptrdiff_t>(r) * predCs, 8);
            }
        }
        return;
    }
    const Plane &ry = s.ref.plane[0];
    const uint8_t *py = ry.origin + static_cast<ptrdiff_t>(mby * 16 + mv.y / 4) * ry.stride + mbx * 16 + mv.x / 4;
    for (int r = 0; r < 16; ++r) {
        std::memcpy(rec[0] + static_cast<size_t>(r) * recStride[0], py + static_cast<ptrdiff_t>(r) * ry.stride, 16);
    }
    for (int p = 1; p < 3; ++p) {
        const Plane &rc = s.ref.plane[p];
        const uint8_t *pc = rc.origin + static_cast<ptrdiff_t>(mby * 8) * rc.stride + mbx * 8;
        if (mv.x == 0 && mv.y == 0) {
            for (int r = 0; r < 8; ++r) {
                std::memcpy(rec[p] + static_cast<size_t>(r) * recStride[p], pc + static_cast<ptrdiff_t>(r) * rc.stride, 8);
            }
        } else {
            uint8_t pred[64];
            ChromaMc8(pc, rc.stride, mv.x, mv.y, pred);
            for (int r = 0; r < 8; ++r) {
                std::memcpy(rec[p] + static_cast<size_t>(r) * recStride[p], pred + 8 * r, 8);
            }
        }
    }
}

} // namespace deskenc
