// The desktop encoder's macroblock layer: for each macroblock of a slice, the choice between a
// skip, a moved block and an intra block, its residual, its CAVLC syntax and its reconstruction.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <emmintrin.h>

#include "cavlc_writer.h"
#include "encoder_internal.h"
#include "intra4x4.h"
#include "predict.h"
#include "transform.h"

namespace deskenc {

namespace {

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

// A macroblock that did not change keeps its reconstruction while that was coded at most this
// many steps coarser than the picture's QP; a coarser one is coded again (a still region grows
// finer while the rate allows).
constexpr int kRefineSlack = 3;
// Intra prediction is tried only where the best vector leaves more than this mean difference.
constexpr uint32_t kIntraTrySad = 256 * 3;
// Intra4x4 is tried only where the best 16x16 prediction leaves more than this mean difference.
constexpr uint32_t kIntra4TrySad = 256 * 2;
// Rounds of the one-sample diamond refinement around the best candidate vector.
constexpr int kDiamondRounds = 8;
constexpr int kMaxVerticalMv = 508 * 4;

// Lambda (in SAD units per bit) of the motion cost, by QP: sqrt(0.85 * 2^((qp - 12) / 3)).
uint32_t MotionLambda(int qp)
{
    static const uint16_t table[52] = {1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  2,  2,
                                       2,  2,  3,  3,  3,  4,  4,  4,  5,  6,  6,  7,  8,  9,  10, 11, 13, 14,
                                       16, 18, 20, 23, 26, 29, 32, 36, 40, 46, 51, 57, 64, 72, 81, 91};
    return table[qp < 0 ? 0 : (qp > 51 ? 51 : qp)];
}

// Below this SAD a 16x16 residual may quantise to nothing at the QP: the sum over a 4x4 block
// (its DC coefficient) must stay under the inter dead zone's threshold in each of the 16 blocks.
uint32_t SkipTrySad(int qp)
{
    static const uint16_t mf0[6] = {13107, 11916, 10082, 9362, 8192, 7282};
    const double limit = 16.0 * (5.0 / 6.0) * static_cast<double>(1u << (15 + qp / 6)) / mf0[qp % 6];
    return static_cast<uint32_t>(limit);
}

// Below this SAD every coefficient of a 4x4 block (also of an 8x8 area's four blocks, and of a
// chroma plane's DC) quantises to nothing in an inter block: no coefficient exceeds four times the
// block's SAD, and the step's dead zone takes 5/6 of a step (with some margin).
uint32_t ZeroBound4x4(int qp)
{
    static const uint16_t mf1[6] = {5243, 4660, 4194, 3647, 3355, 2893};
    return static_cast<uint32_t>(0.8 * static_cast<double>(1u << (15 + qp / 6)) / (4.0 * mf1[qp % 6]));
}

// Bits of se(v) for a value.
int SeBits(int v)
{
    const uint32_t code = v > 0 ? static_cast<uint32_t>(2 * v - 1) : static_cast<uint32_t>(-2 * v);
    return 2 * (31 - __builtin_clz(code + 1)) + 1;
}

struct Mv {
    int x = 0, y = 0;
    bool operator==(const Mv &o) const { return x == o.x && y == o.y; }
};

int Median(int a, int b, int c)
{
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// Everything the coding of one macroblock needs.
struct MbCoder {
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
    Mv Search(const Mv &mvp, uint32_t *bestSad);
    void InterResidual(const Mv &mv);
    void ChromaResidual(const uint8_t *pu, const uint8_t *pv, int predStride, bool intra);
    int BestLuma16Mode(uint32_t *sad);
    int BestChromaMode();
    void IntraResidual(int mode, int chromaMode);
    void WriteLumaBlocks(bool dcSeparate);
    void WriteChroma();
    int LumaNc(int bx, int by);
    int ChromaNc(int plane, int bx, int by);
    void ReconstructLuma(const uint8_t *pred, int predStride, bool intra16);
    void ReconstructChroma(const uint8_t *pu, const uint8_t *pv, int predStride);
    void CodeSkip(const Mv &mv);
    uint32_t TryIntra4(uint32_t lambda);
    void CodeIntra(bool inPSlice, int lumaMode, uint32_t sad16);
    uint8_t predModes4[16] = {}; // each block's predicted mode, by luma4x4BlkIdx
    void Code();
};

void MbCoder::Locate(int x, int y)
{
    mbx = x;
    mby = y;
    index = y * s.mbWidth + x;
    haveLeft = Available(x - 1, y);
    haveTop = Available(x, y - 1);
    const Picture &pic = *s.picture;
    const int w = s.config.width, h = s.config.height;
    for (int p = 0; p < 3; ++p) {
        const int size = p == 0 ? 16 : 8;
        rec[p] = s.cur.plane[p].origin + static_cast<size_t>(y * size) * s.cur.plane[p].stride + x * size;
        recStride[p] = s.cur.plane[p].stride;
    }
    if ((x + 1) * 16 <= w && (y + 1) * 16 <= h) {
        for (int p = 0; p < 3; ++p) {
            const int size = p == 0 ? 16 : 8;
            src[p] = pic.plane[p] + static_cast<size_t>(y * size) * pic.stride[p] + x * size;
            srcStride[p] = pic.stride[p];
        }
        return;
    }
    uint8_t *edge[3] = {edgeY, edgeU, edgeV};
    for (int p = 0; p < 3; ++p) {
        const int size = p == 0 ? 16 : 8;
        const int pw = p == 0 ? w : w / 2, ph = p == 0 ? h : h / 2;
        for (int r = 0; r < size; ++r) {
            const int sy = std::min(y * size + r, ph - 1);
            const uint8_t *row = pic.plane[p] + static_cast<size_t>(sy) * pic.stride[p];
            for (int c = 0; c < size; ++c) {
                edge[p][r * size + c] = row[std::min(x * size + c, pw - 1)];
            }
        }
        src[p] = edge[p];
        srcStride[p] = size;
    }
}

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
    const Nb ra = get(mbx - 1, mby), rb = get(mbx, mby - 1);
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
    Mv best = cand[0];
    uint32_t bestCost = MotionCost(best, mvp, lambda);
    for (int k = 1; k < n && bestCost > 0; ++k) {
        const uint32_t c = MotionCost(cand[k], mvp, lambda);
        if (c < bestCost) {
            bestCost = c;
            best = cand[k];
        }
    }
    // One-sample diamond steps while they improve.
    const uint32_t enough = SkipTrySad(qp) + lambda * 2;
    for (int round = 0; round < kDiamondRounds && bestCost > enough; ++round) {
        static const int step[4][2] = {{-4, 0}, {4, 0}, {0, -4}, {0, 4}};
        Mv centre = best;
        for (const auto &d : step) {
            const Mv v = clampMv({centre.x + d[0], centre.y + d[1]});
            if (v == centre) {
                continue;
            }
            const uint32_t c = MotionCost(v, mvp, lambda);
            if (c < bestCost) {
                bestCost = c;
                best = v;
            }
        }
        if (best == centre) {
            break;
        }
    }
    const uint32_t mvBits = static_cast<uint32_t>(SeBits(best.x - mvp.x) + SeBits(best.y - mvp.y));
    *bestSad = bestCost - lambda * mvBits;
    return best;
}

// Residual of the 16x16 luma prediction and both chroma predictions of a moved block. The luma
// prediction is the reference itself (whole-sample vectors), and so is the chroma one where the
// vector lands on whole chroma samples.
void MbCoder::InterResidual(const Mv &mv)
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
    const uint32_t zero = ZeroBound4x4(qp);
    cbpLuma = 0;
    for (int b8 = 0; b8 < 4; ++b8) {
        const int ox = (b8 & 1) * 8, oy = (b8 >> 1) * 8;
        if (Sad8(src[0] + static_cast<size_t>(oy) * srcStride[0] + ox, srcStride[0], predYp + oy * predYs + ox, predYs) < zero) {
            // Every coefficient of its four blocks lies inside the dead zone.
            for (int k = 0; k < 4; ++k) {
                std::memset(luma[((oy >> 2) + (k >> 1)) * 4 + (ox >> 2) + (k & 1)], 0, 16 * sizeof(int16_t));
            }
            continue;
        }
        int count = 0, biggest = 0;
        for (int k = 0; k < 4; ++k) {
            const int bx = (ox >> 2) + (k & 1), by = (oy >> 2) + (k >> 1);
            int16_t *c = luma[by * 4 + bx];
            ForwardTransform4x4(src[0] + static_cast<size_t>(by * 4) * srcStride[0] + bx * 4, srcStride[0],
                                predYp + by * 4 * predYs + bx * 4, predYs, c);
            count += Quant4x4(c, qp, false, 0);
            for (int j = 0; j < 16; ++j) {
                biggest = std::max(biggest, std::abs(static_cast<int>(c[j])));
            }
        }
        // A few scattered ones cost more bits than they bring back: the 8x8 is left uncoded.
        if (count > 0 && !(biggest == 1 && count <= 3)) {
            cbpLuma |= 1 << b8;
        }
    }
    ChromaResidual(predCp[0], predCp[1], predCs, false);
}

void MbCoder::ChromaResidual(const uint8_t *pu, const uint8_t *pv, int predStride, bool intra)
{
    bool anyDc = false, anyAc = false;
    const uint8_t *pred[2] = {pu, pv};
    const uint32_t zero = intra ? 0 : ZeroBound4x4(qpc);
    for (int p = 0; p < 2; ++p) {
        if (!intra && Sad8(src[p + 1], srcStride[p + 1], pred[p], predStride) < zero) {
            // The plane's DC and AC coefficients all lie inside the dead zone.
            std::memset(chroma[p], 0, sizeof(chroma[p]));
            std::memset(chromaDc[p], 0, sizeof(chromaDc[p]));
            continue;
        }
        for (int b = 0; b < 4; ++b) {
            const int bx = b & 1, by = b >> 1;
            int16_t *c = chroma[p][b];
            ForwardTransform4x4(src[p + 1] + static_cast<size_t>(by * 4) * srcStride[p + 1] + bx * 4, srcStride[p + 1],
                                pred[p] + by * 4 * predStride + bx * 4, predStride, c);
            chromaDc[p][b] = c[0];
            anyAc |= Quant4x4(c, qpc, intra, 1) != 0;
        }
        ForwardHadamard2x2(chromaDc[p]);
        anyDc |= QuantChromaDc(chromaDc[p], qpc, intra) != 0;
    }
    cbpChroma = anyAc ? 2 : (anyDc ? 1 : 0);
}

int MbCoder::BestLuma16Mode(uint32_t *sad)
{
    int best = -1;
    uint32_t bestSad = UINT32_MAX;
    uint8_t pred[256];
    for (int mode = 0; mode < 4; ++mode) {
        if ((mode == kLuma16V && !haveTop) || (mode == kLuma16H && !haveLeft) ||
            (mode == kLuma16Plane && !(haveTop && haveLeft))) {
            continue;
        }
        PredictLuma16(mode, rec[0], recStride[0], haveLeft, haveTop, pred);
        const uint32_t d = Sad16(src[0], srcStride[0], pred, 16);
        if (d < bestSad) {
            bestSad = d;
            best = mode;
            std::memcpy(predY, pred, sizeof(pred));
        }
    }
    *sad = bestSad;
    return best;
}

int MbCoder::BestChromaMode()
{
    int best = -1;
    uint32_t bestSad = UINT32_MAX;
    uint8_t pred[2][64];
    for (int mode = 0; mode < 4; ++mode) {
        if ((mode == kChromaV && !haveTop) || (mode == kChromaH && !haveLeft) ||
            (mode == kChromaPlane && !(haveTop && haveLeft))) {
            continue;
        }
        uint32_t d = 0;
        for (int p = 0; p < 2; ++p) {
            PredictChroma8(mode, rec[p + 1], recStride[p + 1], haveLeft, haveTop, pred[p]);
            d += Sad8(src[p + 1], srcStride[p + 1], pred[p], 8);
        }
        if (d < bestSad) {
            bestSad = d;
            best = mode;
            std::memcpy(predC, pred, sizeof(pred));
        }
    }
    return best;
}

void MbCoder::IntraResidual(int /*mode*/, int /*chromaMode*/)
{
    bool anyAc = false;
    for (int blk = 0; blk < 16; ++blk) {
        const int bx = blk & 3, by = blk >> 2;
        int16_t *c = luma[blk];
        ForwardTransform4x4(src[0] + static_cast<size_t>(by * 4) * srcStride[0] + bx * 4, srcStride[0],
                            predY + by * 4 * 16 + bx * 4, 16, c);
        lumaDc[blk] = c[0];
        anyAc |= Quant4x4(c, qp, true, 1) != 0;
    }
    ForwardHadamard4x4(lumaDc);
    (void)QuantLumaDc(lumaDc, qp, true);
    cbpLuma = anyAc ? 15 : 0;
    predYp = predY;
    predYs = 16;
    predCp[0] = predC[0];
    predCp[1] = predC[1];
    predCs = 8;
    ChromaResidual(predC[0], predC[1], 8, true);
}

int MbCoder::LumaNc(int bx, int by)
{
    int a = -1, b = -1;
    const MbInfo &self = Info(mbx, mby);
    if (bx > 0) {
        a = self.nnzLuma[by * 4 + bx - 1];
    } else if (haveLeft) {
        a = Info(mbx - 1, mby).nnzLuma[by * 4 + 3];
    }
    if (by > 0) {
        b = self.nnzLuma[(by - 1) * 4 + bx];
    } else if (haveTop) {
        b = Info(mbx, mby - 1).nnzLuma[12 + bx];
    }
    if (a >= 0 && b >= 0) {
        return (a + b + 1) >> 1;
    }
    return a >= 0 ? a : (b >= 0 ? b : 0);
}

int MbCoder::ChromaNc(int plane, int bx, int by)
{
    auto nnz = [&](const MbInfo &m, int i) { return plane == 0 ? m.nnzCb[i] : m.nnzCr[i]; };
    int a = -1, b = -1;
    const MbInfo &self = Info(mbx, mby);
    if (bx > 0) {
        a = nnz(self, by * 2);
    } else if (haveLeft) {
        a = nnz(Info(mbx - 1, mby), by * 2 + 1);
    }
    if (by > 0) {
        b = nnz(self, bx);
    } else if (haveTop) {
        b = nnz(Info(mbx, mby - 1), 2 + bx);
    }
    if (a >= 0 && b >= 0) {
        return (a + b + 1) >> 1;
    }
    return a >= 0 ? a : (b >= 0 ? b : 0);
}

// Levels of one block in coding order, clamped to what CAVLC codes (the reconstruction uses the
// same clamped levels).
void ScanLevels(int16_t *c, int first, int count, int16_t *out)
{
    constexpr int16_t kMaxLevel = 2063;
    for (int k = 0; k < count; ++k) {
        int16_t &v = c[kZigzag4x4[k + first]];
        v = std::min<int16_t>(std::max<int16_t>(v, -kMaxLevel), kMaxLevel);
        out[k] = v;
    }
}

void MbCoder::WriteLumaBlocks(bool dcSeparate)
{
    MbInfo &self = Info(mbx, mby);
    int16_t levels[16];
    for (int blk = 0; blk < 16; ++blk) {
        const int bx = kBlkX[blk], by = kBlkY[blk];
        uint8_t &nnz = self.nnzLuma[by * 4 + bx];
        const bool coded = dcSeparate ? cbpLuma != 0 : ((cbpLuma >> (blk / 4)) & 1) != 0;
        if (!coded) {
            nnz = 0;
            continue;
        }
        const int nc = LumaNc(bx, by);
        ScanLevels(luma[by * 4 + bx], dcSeparate ? 1 : 0, dcSeparate ? 15 : 16, levels);
        nnz = static_cast<uint8_t>(WriteResidualCavlc(job.bits, levels, dcSeparate ? 15 : 16, nc));
    }
}

void MbCoder::WriteChroma()
{
    MbInfo &self = Info(mbx, mby);
    if (cbpChroma == 0) {
        std::memset(self.nnzCb, 0, sizeof(self.nnzCb));
        std::memset(self.nnzCr, 0, sizeof(self.nnzCr));
        return;
    }
    for (int p = 0; p < 2; ++p) {
        int16_t dc[4];
        for (int k = 0; k < 4; ++k) {
            chromaDc[p][k] = std::min<int16_t>(std::max<int16_t>(chromaDc[p][k], -2063), 2063);
            dc[k] = chromaDc[p][k];
        }
        (void)WriteResidualCavlc(job.bits, dc, 4, kChromaDcNc);
    }
    for (int p = 0; p < 2; ++p) {
        uint8_t *nnz = p == 0 ? self.nnzCb : self.nnzCr;
        for (int b = 0; b < 4; ++b) {
            if (cbpChroma != 2) {
                nnz[b] = 0;
                continue;
            }
            int16_t levels[15];
            const int nc = ChromaNc(p, b & 1, b >> 1);
            ScanLevels(chroma[p][b], 1, 15, levels);
            nnz[b] = static_cast<uint8_t>(WriteResidualCavlc(job.bits, levels, 15, nc));
        }
    }
}

void MbCoder::ReconstructLuma(const uint8_t *pred, int predStride, bool intra16)
{
    uint8_t *out = rec[0];
    const int os = recStride[0];
    for (int r = 0; r < 16; ++r) {
        std::memcpy(out + static_cast<size_t>(r) * os, pred + static_cast<ptrdiff_t>(r) * predStride, 16);
    }
    if (intra16) {
        InverseLumaDc(lumaDc, qp);
    }
    for (int blk = 0; blk < 16; ++blk) {
        const int bx = blk & 3, by = blk >> 2;
        uint8_t *d = out + static_cast<size_t>(by * 4) * os + bx * 4;
        int16_t *c = luma[blk];
        if (intra16) {
            if (cbpLuma != 0) {
                Dequant4x4(c, qp, 1);
            } else {
                std::memset(c, 0, 16 * sizeof(int16_t));
            }
            c[0] = lumaDc[blk];
        } else {
            const int b8 = (by >> 1) * 2 + (bx >> 1);
            if (((cbpLuma >> b8) & 1) == 0) {
                continue;
            }
            Dequant4x4(c, qp, 0);
        }
        bool ac = false;
        for (int j = 1; j < 16; ++j) {
            ac |= c[j] != 0;
        }
        if (ac) {
            InverseTransformAdd4x4(c, d, os);
        } else if (c[0] != 0) {
            InverseDcAdd4x4(c[0], d, os);
        }
    }
}

void MbCoder::ReconstructChroma(const uint8_t *pu, const uint8_t *pv, int predStride)
{
    const uint8_t *pred[2] = {pu, pv};
    for (int p = 0; p < 2; ++p) {
        uint8_t *out = rec[p + 1];
        const int os = recStride[p + 1];
        for (int r = 0; r < 8; ++r) {
            std::memcpy(out + static_cast<size_t>(r) * os, pred[p] + static_cast<ptrdiff_t>(r) * predStride, 8);
        }
        if (cbpChroma == 0) {
            continue;
        }
        InverseChromaDc(chromaDc[p], qpc);
        for (int b = 0; b < 4; ++b) {
            int16_t *c = chroma[p][b];
            if (cbpChroma == 2) {
                Dequant4x4(c, qpc, 1);
            } else {
                std::memset(c, 0, 16 * sizeof(int16_t));
            }
            c[0] = chromaDc[p][b];
            bool ac = false;
            for (int j = 1; j < 16; ++j) {
                ac |= c[j] != 0;
            }
            uint8_t *d = out + static_cast<size_t>((b >> 1) * 4) * os + (b & 1) * 4;
            if (ac) {
                InverseTransformAdd4x4(c, d, os);
            } else if (c[0] != 0) {
                InverseDcAdd4x4(c[0], d, os);
            }
        }
    }
}

// P_Skip at the skip vector: the prediction is the reconstruction.
void MbCoder::CodeSkip(const Mv &mv)
{
    MbInfo &self = Info(mbx, mby);
    self = MbInfo();
    self.mvx = static_cast<int16_t>(mv.x);
    self.mvy = static_cast<int16_t>(mv.y);
    uint8_t &same = s.sameInBoth[static_cast<size_t>(index)];
    if (mv.x == 0 && mv.y == 0 && wasSame) {
        same = 1;
        return; // both pictures already hold this macroblock's samples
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
    same = mv.x == 0 && mv.y == 0 ? 1 : 0;
}

void MbCoder::Code()
{
    BitWriter &bw = job.bits;
    MbInfo &self = Info(mbx, mby);
    // Whatever is coded here leaves this picture's samples different from the last one's; a
    // skip at no motion sets it again.
    uint8_t &same = s.sameInBoth[static_cast<size_t>(index)];
    wasSame = same != 0;
    same = 0;
    const uint8_t codedQp = s.codedQp[static_cast<size_t>(index)];
    if (!intraSlice) {
        Mv mvp, skipMv;
        PredictMv(mvp, skipMv);
        const bool unchanged = Unchanged();
        if (unchanged && codedQp != 0xFF && codedQp <= qp + kRefineSlack) {
            // Still and fine enough: the last reconstruction stays.
            if (skipMv.x == 0 && skipMv.y == 0) {
                CodeSkip(skipMv);
                ++job.skipped;
                ++job.stillSkipped;
                ++job.skipRun;
                return;
            }
        }
        uint32_t sad = 0;
        Mv mv;
        if (unchanged) {
            mv = {0, 0};
        } else {
            // Where the skip vector leaves almost nothing (a scrolled or dragged region whose
            // neighbours already found the motion), the skip is tried before any search.
            const uint32_t skipSad = MotionCost(skipMv, skipMv, 0);
            if (skipSad <= SkipTrySad(qp)) {
                InterResidual(skipMv);
                if (cbpLuma == 0 && cbpChroma == 0) {
                    CodeSkip(skipMv);
                    ++job.skipped;
                    ++job.skipRun;
                    Coded();
                    return;
                }
            }
            mv = Search(mvp, &sad);
        }
        bool intra = false;
        int lumaMode = 0;
        uint32_t intraSadSeen = 0;
        if (!unchanged && sad > kIntraTrySad) {
            uint32_t intraSad = 0;
            const int mode = BestLuma16Mode(&intraSad);
            if (mode >= 0 && intraSad + MotionLambda(qp) * 6 < sad) {
                intra = true;
                lumaMode = mode;
                intraSadSeen = intraSad;
            }
        }
        if (!intra) {
            InterResidual(mv);
            if (mv == skipMv && cbpLuma == 0 && cbpChroma == 0) {
                CodeSkip(mv);
                ++job.skipped;
                ++job.skipRun;
                Coded();
                return;
            }
            bw.PutUe(job.skipRun);
            job.skipRun = 0;
            bw.PutUe(0); // P_L0_16x16
            bw.PutSe(mv.x - mvp.x);
            bw.PutSe(mv.y - mvp.y);
            const int cbp = cbpLuma | (cbpChroma << 4);
            bw.PutUe(kInterCbpCode[cbp]);
            self.intra = 0;
            self.intra4 = 0;
            self.mvx = static_cast<int16_t>(mv.x);
            self.mvy = static_cast<int16_t>(mv.y);
            if (cbp != 0) {
                bw.PutSe(0); // mb_qp_delta
                WriteLumaBlocks(false);
                WriteChroma();
            } else {
                std::memset(self.nnzLuma, 0, sizeof(self.nnzLuma));
                std::memset(self.nnzCb, 0, sizeof(self.nnzCb));
                std::memset(self.nnzCr, 0, sizeof(self.nnzCr));
            }
            ReconstructLuma(predYp, predYs, false);
            ReconstructChroma(predCp[0], predCp[1], predCs);
            ++job.inter;
            Coded();
            return;
        }
        bw.PutUe(job.skipRun);
        job.skipRun = 0;
        CodeIntra(true, lumaMode, intraSadSeen);
        return;
    }
    uint32_t intraSad = 0;
    const int lumaMode = BestLuma16Mode(&intraSad);
    CodeIntra(false, lumaMode, intraSad);
}

// Codes the 4x4 blocks of an Intra4x4 macroblock one after the other (each is predicted from
// the ones before), choosing each block's mode: its luma levels and reconstruction are made here.
// Returns the blocks' summed SAD and mode cost.
uint32_t MbCoder::TryIntra4(uint32_t lambda)
{
    MbInfo &self = Info(mbx, mby);
    self.intra4 = 1; // the blocks coded so far predict the later blocks' modes
    const bool topRightMb = Available(mbx + 1, mby - 1);
    uint32_t total = 0;
    cbpLuma = 0;
    for (int blk = 0; blk < 16; ++blk) {
        const int bx = kBlkX[blk], by = kBlkY[blk];
        Neighbours4 n;
        n.left = bx > 0 || haveLeft;
        n.top = by > 0 || haveTop;
        if (by == 0) {
            n.topRight = bx < 3 ? haveTop : topRightMb;
        } else {
            n.topRight = bx < 3 && kBlkIdx[(by - 1) * 4 + bx + 1] < blk;
        }
        n.topLeft = (bx > 0 && by > 0) || (by == 0 && bx > 0 && haveTop) || (bx == 0 && by > 0 && haveLeft) ||
                    (bx == 0 && by == 0 && haveLeft && haveTop);
        int modeA = -1, modeB = -1;
        if (bx > 0) {
            modeA = self.modes4[by * 4 + bx - 1];
        } else if (haveLeft) {
            const MbInfo &m = Info(mbx - 1, mby);
            modeA = m.intra4 != 0 ? m.modes4[by * 4 + 3] : static_cast<int>(kLuma4Dc);
        }
        if (by > 0) {
            modeB = self.modes4[(by - 1) * 4 + bx];
        } else if (haveTop) {
            const MbInfo &m = Info(mbx, mby - 1);
            modeB = m.intra4 != 0 ? m.modes4[12 + bx] : static_cast<int>(kLuma4Dc);
        }
        const int predicted = modeA < 0 || modeB < 0 ? kLuma4Dc : std::min(modeA, modeB);
        const uint8_t *s4 = src[0] + static_cast<size_t>(by * 4) * srcStride[0] + bx * 4;
        uint8_t *r4 = rec[0] + static_cast<size_t>(by * 4) * recStride[0] + bx * 4;
        uint8_t pred[16], best[16];
        int bestMode = kLuma4Dc;
        uint32_t bestCost = UINT32_MAX;
        for (int mode = 0; mode < 9; ++mode) {
            if (!Luma4ModeUsable(mode, n)) {
                continue;
            }
            PredictLuma4(mode, r4, recStride[0], n, pred);
            uint32_t sad = 0;
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    sad += static_cast<uint32_t>(std::abs(s4[y * srcStride[0] + x] - pred[y * 4 + x]));
                }
            }
            const uint32_t cost = sad + lambda * (mode == predicted ? 1u : 4u);
            if (cost < bestCost) {
                bestCost = cost;
                bestMode = mode;
                std::memcpy(best, pred, sizeof(best));
            }
        }
        total += bestCost;
        self.modes4[by * 4 + bx] = static_cast<uint8_t>(bestMode);
        predModes4[blk] = static_cast<uint8_t>(predicted);
        int16_t *c = luma[by * 4 + bx];
        ForwardTransform4x4(s4, srcStride[0], best, 4, c);
        const int nz = Quant4x4(c, qp, true, 0);
        for (int y = 0; y < 4; ++y) {
            std::memcpy(r4 + static_cast<size_t>(y) * recStride[0], best + 4 * y, 4);
        }
        if (nz != 0) {
            cbpLuma |= 1 << (blk / 4);
            int16_t d[16];
            std::memcpy(d, c, sizeof(d));
            Dequant4x4(d, qp, 0);
            InverseTransformAdd4x4(d, r4, recStride[0]);
        }
    }
    return total;
}

// An intra macroblock: Intra4x4 where its blocks predict the source better than the best 16x16
// prediction (text, edges), else Intra16x16.
void MbCoder::CodeIntra(bool inPSlice, int lumaMode, uint32_t sad16)
{
    BitWriter &bw = job.bits;
    MbInfo &self = Info(mbx, mby);
    const uint32_t lambda = MotionLambda(qp);
    bool four = false;
    if (sad16 > kIntra4TrySad) {
        four = TryIntra4(lambda) + lambda * 6 < sad16;
    }
    const int chromaMode = BestChromaMode();
    self.intra = 1;
    self.mvx = self.mvy = 0;
    if (four) {
        predCp[0] = predC[0];
        predCp[1] = predC[1];
        predCs = 8;
        ChromaResidual(predC[0], predC[1], 8, true);
        bw.PutUe(inPSlice ? 5u : 0u); // I_NxN
        for (int blk = 0; blk < 16; ++blk) {
            const int mode = self.modes4[kBlkY[blk] * 4 + kBlkX[blk]];
            const int predicted = predModes4[blk];
            if (mode == predicted) {
                bw.PutBit(1);
            } else {
                bw.PutBit(0);
                bw.Put(static_cast<uint32_t>(mode < predicted ? mode : mode - 1), 3);
            }
        }
        bw.PutUe(static_cast<uint32_t>(chromaMode));
        const int cbp = cbpLuma | (cbpChroma << 4);
        bw.PutUe(kIntraCbpCode[cbp]);
        if (cbp != 0) {
            bw.PutSe(0); // mb_qp_delta
            WriteLumaBlocks(false);
            WriteChroma();
        } else {
            std::memset(self.nnzLuma, 0, sizeof(self.nnzLuma));
            std::memset(self.nnzCb, 0, sizeof(self.nnzCb));
            std::memset(self.nnzCr, 0, sizeof(self.nnzCr));
        }
        ReconstructChroma(predC[0], predC[1], 8);
        ++job.intra;
        Coded();
        return;
    }
    self.intra4 = 0;
    IntraResidual(lumaMode, chromaMode);
    bw.PutUe(static_cast<uint32_t>((inPSlice ? 5 : 0) + 1 + lumaMode + 4 * cbpChroma + (cbpLuma != 0 ? 12 : 0)));
    bw.PutUe(static_cast<uint32_t>(chromaMode));
    // An Intra16x16 macroblock: its DC levels always, its AC levels with the pattern.
    bw.PutSe(0); // mb_qp_delta
    {
        int16_t dc[16];
        for (int k = 0; k < 16; ++k) {
            int16_t &v = lumaDc[kZigzag4x4[k]];
            v = std::min<int16_t>(std::max<int16_t>(v, -2063), 2063);
            dc[k] = v;
        }
        (void)WriteResidualCavlc(bw, dc, 16, LumaNc(0, 0));
    }
    WriteLumaBlocks(true);
    WriteChroma();
    ReconstructLuma(predY, 16, true);
    ReconstructChroma(predC[0], predC[1], 8);
    ++job.intra;
    Coded();
}

} // namespace

void KeepPicture(Encoder::State &s, SliceJob &job)
{
    for (int y = job.firstRow; y < job.endRow; ++y) {
        for (int x = 0; x < s.mbWidth; ++x) {
            const size_t i = static_cast<size_t>(y) * s.mbWidth + x;
            if (s.pendingQp[i] != kNoChange) {
                s.codedQp[i] = s.pendingQp[i];
            }
        }
    }
}

namespace {

// Compares one plane's rows of the job's macroblock rows with the last picture's, row by row (the
// source is read once, in order), marks the macroblocks that changed and keeps the new samples.
// Columns and rows past the picture's edge are not compared: they are made from the edge samples.
void ScanPlane(Encoder::State &s, const SliceJob &job, int p)
{
    const Picture &pic = *s.picture;
    const int size = p == 0 ? 16 : 8;
    const int pw = p == 0 ? s.config.width : s.config.width / 2;
    const int ph = p == 0 ? s.config.height : s.config.height / 2;
    Plane &last = s.lastSrc.plane[p];
    const int firstRow = job.firstRow * size, endRow = std::min(job.endRow * size, ph);
    for (int y = firstRow; y < endRow; ++y) {
        const uint8_t *src = pic.plane[p] + static_cast<size_t>(y) * pic.stride[p];
        uint8_t *kept = last.origin + static_cast<size_t>(y) * last.stride;
        uint8_t *flags = s.changed.data() + static_cast<size_t>(y / size) * s.mbWidth;
        int x = 0;
        for (; x + 16 <= pw; x += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kept + x));
            const int same = _mm_movemask_epi8(_mm_cmpeq_epi8(a, b));
            if (same != 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(kept + x), a);
                if (size == 16) {
                    flags[x / 16] = 1;
                } else {
                    // Sixteen chroma samples span two macroblocks.
                    flags[x / 8] |= (same & 0xFF) != 0xFF ? 1 : 0;
                    flags[x / 8 + 1] |= (same >> 8) != 0xFF ? 1 : 0;
                }
            }
        }
        for (; x < pw; ++x) {
            if (src[x] != kept[x]) {
                kept[x] = src[x];
                flags[x / size] = 1;
            }
        }
    }
}

} // namespace

void FindChanges(Encoder::State &s, const SliceJob &job)
{
    const size_t first = static_cast<size_t>(job.firstRow) * s.mbWidth;
    const size_t end = static_cast<size_t>(job.endRow) * s.mbWidth;
    // Without a last picture every macroblock is new (and the scan keeps its source).
    std::fill(s.changed.begin() + static_cast<ptrdiff_t>(first), s.changed.begin() + static_cast<ptrdiff_t>(end),
              s.haveLast ? 0 : 1);
    for (int p = 0; p < 3; ++p) {
        ScanPlane(s, job, p);
    }
}

void EncodeSliceData(Encoder::State &s, SliceJob &job)
{
    MbCoder mb(s, job);
    mb.qp = s.qp;
    mb.qpc = ChromaQp(s.qp);
    mb.intraSlice = s.idr;
    job.skipRun = 0;
    for (int y = job.firstRow; y < job.endRow; ++y) {
        for (int x = 0; x < s.mbWidth; ++x) {
            mb.Locate(x, y);
            mb.Code();
        }
    }
    if (!s.idr && job.skipRun > 0) {
        job.bits.PutUe(job.skipRun);
    }
    job.bits.PutTrailing();
}

} // namespace deskenc
