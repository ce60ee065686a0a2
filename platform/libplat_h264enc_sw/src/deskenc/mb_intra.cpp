// The desktop encoder's intra macroblocks: the 16x16 and chroma modes, the 4x4 blocks coded one
// after the other, and the choice between the two.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cavlc_writer.h"
#include "intra4x4.h"
#include "mb_coder.h"
#include "predict.h"
#include "transform.h"

namespace deskenc {

int MbCoder::BestLuma16Mode(uint32_t *sad, uint32_t worthBelow)
{
    // The four predictions' SADs first, without making them: a macroblock that then stays a
    // moved one (most of those tried on a camera's picture) needs no prediction.
    uint32_t sads[4];
    const unsigned allowed = Luma16ModeSads(src[0], srcStride[0], rec[0], recStride[0], haveLeft, haveTop, sads);
    int best = -1;
    uint32_t bestSad = UINT32_MAX;
    for (int mode = 0; mode < 4; ++mode) {
        if ((allowed & (1u << mode)) != 0 && sads[mode] < bestSad) {
            bestSad = sads[mode];
            best = mode;
        }
    }
    if (best < 0) {
        *sad = UINT32_MAX;
        return best;
    }
    if (bestSad >= worthBelow) {
        *sad = bestSad;
        return best;
    }
    // Where every prediction is close (a gradient, a photo), the one whose residual is cheapest
    // to code is not the one of the least SAD: a step left by one is a DC level a block, where
    // the plane across it leaves less SAD in detail that costs many levels. Where the detail is
    // sharp (text), the SAD tells the cost well enough.
    if (bestSad < kSmoothIntraSad) {
        uint8_t preds[4][256];
        (void)PredictLuma16Modes(rec[0], recStride[0], haveLeft, haveTop, preds);
        uint32_t bestSatd = UINT32_MAX;
        for (int mode = 0; mode < 4; ++mode) {
            if ((allowed & (1u << mode)) == 0) {
                continue;
            }
            const uint32_t d = Satd16(src[0], srcStride[0], preds[mode], 16);
            if (d < bestSatd) {
                bestSatd = d;
                best = mode;
            }
        }
        std::memcpy(predY, preds[best], sizeof(predY));
    } else {
        PredictLuma16(best, rec[0], recStride[0], haveLeft, haveTop, predY);
    }
    *sad = sads[best];
    return best;
}

int MbCoder::BestChromaMode()
{
    uint8_t preds[2][4][64];
    const unsigned allowed = PredictChroma8Modes(rec[1], recStride[1], haveLeft, haveTop, preds[0]);
    (void)PredictChroma8Modes(rec[2], recStride[2], haveLeft, haveTop, preds[1]);
    int best = -1;
    uint32_t bestSad = UINT32_MAX;
    for (int mode = 0; mode < 4; ++mode) {
        if ((allowed & (1u << mode)) == 0) {
            continue;
        }
        const uint32_t d = Sad8(src[1], srcStride[1], preds[0][mode], 8) + Sad8(src[2], srcStride[2], preds[1][mode], 8);
        if (d < bestSad) {
            bestSad = d;
            best = mode;
        }
    }
    std::memcpy(predC[0], preds[0][best], sizeof(predC[0]));
    std::memcpy(predC[1], preds[1][best], sizeof(predC[1]));
    return best;
}

void MbCoder::IntraResidual(int /*mode*/, int /*chromaMode*/)
{
    bool anyAc = false;
    for (int b8 = 0; b8 < 4; ++b8) {
        const int ox = (b8 & 1) * 8, oy = (b8 >> 1) * 8;
        anyAc |= ForwardQuant8x8(src[0] + static_cast<size_t>(oy) * srcStride[0] + ox, srcStride[0], predY + oy * 16 + ox, 16,
                                 qp, true, 1, &luma[(oy >> 2) * 4 + (ox >> 2)], 4, nullptr) != 0;
    }
    for (int blk = 0; blk < 16; ++blk) {
        lumaDc[blk] = luma[blk][0];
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
        uint8_t preds[9][16];
        const unsigned usable = PredictLuma4Modes(r4, recStride[0], n, preds);
        int bestMode = kLuma4Dc;
        uint32_t bestCost = UINT32_MAX;
        for (int mode = 0; mode < 9; ++mode) {
            if ((usable & (1u << mode)) == 0) {
                continue;
            }
            const uint32_t sad = Sad4(s4, srcStride[0], preds[mode]);
            const uint32_t cost = sad + lambda * (mode == predicted ? 1u : 4u);
            if (cost < bestCost) {
                bestCost = cost;
                bestMode = mode;
            }
        }
        const uint8_t *best = preds[bestMode];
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
    // A camera's moving picture codes in intra what its motion lost, where the sixteen blocks'
    // modes rarely pay for their bits over one prediction of the whole: the blocks are not tried
    // there (they took a fourteenth of a pan's coding).
    if (sad16 > kIntra4TrySad && !cameraSlice) {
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
        WriteResidual(cbp);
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

} // namespace deskenc
