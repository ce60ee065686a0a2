// The quantiser-step model of the external bit-rate controller.
#include "brc_math.h"

#include <vpl/mfxbrc.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "codec_log.h"

namespace {

// What SetRecodeParams returns when the new QP moves against the reported status.
constexpr int kMfxErrUndefinedBehavior = -16;

// Computed once, on first use. The step doubles every six entries: index 4 holds 1.0 and index 10
// holds 2.0.
const std::array<double, kQstepCount> &QstepTable()
{
    static const std::array<double, kQstepCount> table = [] {
        std::array<double, kQstepCount> t{};
        for (int q = 0; q < kQstepCount; ++q) {
            t[static_cast<size_t>(q)] = std::round(std::pow(2.0, (q - 4) / 6.0) * 1000.0) / 1000.0;
        }
        return t;
    }();
    return table;
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi)
{
    return std::max(lo, std::min(v, hi));
}

double ClampD(double v, double lo, double hi)
{
    return std::max(lo, std::min(v, hi));
}

// Position of the first step above qstep among QSTEP[0 .. last], minus one, at least 0.
int32_t StepIndex(double qstep, int32_t last)
{
    const auto &t = QstepTable();
    // The end is kept inside the table, so a large offset cannot make the search read past it.
    int32_t end = Clamp(last + 1, 0, kQstepCount);
    const double *first = t.data();
    // For qstep 1.0 the first larger step is at index 5, so the result is 4. A qstep below the
    // whole table would give -1, which is raised to 0.
    const double *above = std::upper_bound(first, first + end, qstep);
    return std::max<int32_t>(static_cast<int32_t>(above - first) - 1, 0);
}

} // namespace

double QstepAt(int q)
{
    return QstepTable()[static_cast<size_t>(Clamp(q, 0, kQstepCount - 1))];
}

double QP2Qstep(int32_t qp, int32_t offset)
{
    return QstepAt(std::min(qp, offset + 51));
}

int32_t Qstep2QP(double qstep, int32_t offset)
{
    // The search stops at offset + 50 so that rounding up can reach offset + 51 and no further.
    // Between 1.0 (index 4) and 1.122 (index 5) the midpoint is 1.061: 1.05 gives 4 and 1.07 gives
    // 5.
    int32_t idx = StepIndex(qstep, offset + 50);
    if (idx + 1 < kQstepCount && qstep >= (QstepAt(idx) + QstepAt(idx + 1)) / 2.0) {
        return idx + 1;
    }
    return idx;
}

int32_t QStep2QpFloor(double qstep, int32_t offset)
{
    return StepIndex(qstep, offset + 50);
}

// A 1920x1080 4:2:0 picture at 8 bits gives 2073600 x 1.5 x 8 = 24883200. Other chroma formats
// than 1 to 3 count the luma samples alone. The product is formed in 64 bits, but the result keeps
// only the low 32.
uint32_t GetRawFrameSize(uint32_t pixels, uint32_t chromaFormat, uint32_t bitDepth)
{
    uint64_t size = pixels;
    if (chromaFormat == 1) {
        size = pixels + pixels / 2;
    } else if (chromaFormat == 2) {
        size = static_cast<uint64_t>(pixels) * 2;
    } else if (chromaFormat == 3) {
        size = static_cast<uint64_t>(pixels) * 3;
    }
    size *= bitDepth;
    return static_cast<uint32_t>(size / 8 * 8);
}

// Scales the quantiser step by (totalBits / targetBits)^power and converts back to a QP. With qp
// 26, offset 0, power 1 and a frame twice its target, the step goes from 12.699 to 25.398, which
// is QP 32. With limited and maxQP 36 the cap is (26 + 36 + 1) / 2 = 31.
int32_t GetNewQP(double totalBits, double targetBits, int32_t minQP, int32_t maxQP, int32_t qp, int32_t offset,
                 double power, bool strict, bool limited)
{
    double qstep = QP2Qstep(qp, offset);
    double k = totalBits / targetBits;
    double qstepNew = qstep * std::pow(k, power);
    int32_t qpNew = Qstep2QP(qstepNew, offset);
    if (targetBits > totalBits) {
        // With no room left to go down, qp is returned as it is, without the final clamp.
        if (qp <= minQP) {
            return qp;
        }
        if (limited) {
            qpNew = std::max(qpNew, (qp + minQP + 1) / 2);
        }
        if (strict) {
            qpNew = std::min(qpNew, qp - 1);
        }
    } else {
        // Equal sizes also take this branch, so strict then raises the QP by one even though the
        // ratio is 1.
        if (qp >= maxQP) {
            return qp;
        }
        if (limited) {
            qpNew = std::min(qpNew, (qp + maxQP + 1) / 2);
        }
        if (strict) {
            qpNew = std::max(qpNew, qp + 1);
        }
    }
    CODEC_TRACE(JBXV_TRACE_DEBUG, "k %f, f_pow %f, qp_offset %d, qstep %f, qstep_new %f, qp_new %d", k, power, offset,
                qstep, qstepNew, qpNew);
    return Clamp(qpNew, minQP, maxQP);
}

int32_t GetNewQPTotal(double bo, double dQP, int32_t minQP, int32_t maxQP, int32_t qp, bool pyramid,
                      bool sceneChange)
{
    // The correction works on 1/QP, so minQP and maxQP must be above zero, and the bounds swap:
    // the highest QP gives the lowest value.
    const double lo = 1.0 / maxQP, hi = 1.0 / minQP;
    bo = ClampD(bo, -1.0, 1.0);
    dQP = ClampD(dQP, lo, hi);
    // A positive bo (overspent) pulls the average towards 1/maxQP and reaches it at bo = 1; a
    // negative one pushes it away. With maxQP 50, dQP 0.04 and bo 0.5 it becomes 0.03, and the
    // next lines turn that into QP 34.
    dQP += (lo - dQP) * bo;
    dQP = ClampD(dQP, lo, hi);
    int32_t q = static_cast<int32_t>(1.0 / dQP + 1.0);
    CODEC_TRACE(JBXV_TRACE_DEBUG, "bo %f, dQP %f, qp %d, quant_new %d, mode %d, bSC %d", bo, dQP, qp, q,
                pyramid ? 0 : 1, sceneChange ? 1 : 0);
    // The move away from qp is damped. From qp 25, a computed 34 becomes 31 on a scene change, 28
    // with pyramid and 29 without. Outside scene changes, differences of one or two pass
    // unchanged.
    if (sceneChange) {
        q = Clamp(q, qp - 6, qp + 6);
    } else if (pyramid) {
        if (q >= qp + 5) {
            q = qp + 3;
        } else if (q >= qp + 3) {
            q = qp + 2;
        } else if (q <= qp - 5) {
            q = qp - 3;
        } else if (q <= qp - 3) {
            q = qp - 2;
        }
    } else {
        if (q >= qp + 6) {
            q = qp + 4;
        } else if (q >= qp + 4) {
            q = qp + 3;
        } else if (q >= qp + 3) {
            q = qp + 2;
        } else if (q <= qp - 6) {
            q = qp - 4;
        } else if (q <= qp - 4) {
            q = qp - 3;
        } else if (q <= qp - 3) {
            q = qp - 2;
        }
    }
    return Clamp(q, minQP, maxQP);
}

// Removes the layer's share from qp so that GetCurQP can add it back. A P frame at 30 with level 2
// stores P 28, B 29 and I 27, and GetCurQP for P at layer 2 returns 30 again, range permitting. An
// Unknown type changes Quant and the range and only re-clamps the three type QPs.
void UpdateQPParams(int32_t qp, BrcFrameType type, BrcFrameCtx &ctx, int32_t minQP, int32_t maxQP, int32_t level)
{
    ctx.Quant = qp;
    if (type == BrcFrameType::I) {
        ctx.QuantI = qp;
        ctx.QuantP = qp + 1;
        ctx.QuantB = qp + 2;
    } else if (type == BrcFrameType::P) {
        ctx.QuantP = qp - level;
        ctx.QuantB = ctx.QuantP + 1;
        ctx.QuantI = ctx.QuantP - 1;
    } else if (type == BrcFrameType::B) {
        int32_t l = std::max(level - 1, 0);
        ctx.QuantB = qp - l;
        ctx.QuantP = ctx.QuantB - 1;
        ctx.QuantI = ctx.QuantB - 2;
    }
    ctx.QuantI = Clamp(ctx.QuantI, minQP, maxQP);
    ctx.QuantP = Clamp(ctx.QuantP, minQP, maxQP);
    ctx.QuantB = Clamp(ctx.QuantB, minQP, maxQP);
    ctx.QuantMin = minQP;
    ctx.QuantMax = maxQP;
    CODEC_TRACE(JBXV_TRACE_DEBUG, "ctx.Quant %d, ctx.QuantI %d, ctx.QuantP %d, ctx.QuantB %d, level %d", ctx.Quant,
                ctx.QuantI, ctx.QuantP, ctx.QuantB, level);
}

int32_t BrcFrameCtx::GetCurQP(BrcFrameType type, int32_t layer) const
{
    int32_t q = Quant;
    if (type == BrcFrameType::I) {
        q = QuantI;
    } else if (type == BrcFrameType::P) {
        q = QuantP + layer;
    } else if (type == BrcFrameType::B) {
        // B layers 0 and 1 share the base QP; the offset starts at layer 2, mirroring
        // UpdateQPParams.
        q = QuantB + std::max(layer - 1, 0);
    }
    return Clamp(q, QuantMin, QuantMax);
}

int SetRecodeParams(uint16_t brcStatus, int32_t qp, int32_t newQp, int32_t minQP, int32_t maxQP, BrcFrameCtx &ctx,
                    uint16_t *frameStatus)
{
    ctx.bToRecode = true;
    if (brcStatus == MFX_BRC_BIG_FRAME || brcStatus == MFX_BRC_PANIC_BIG_FRAME) {
        if (newQp < qp) {
            return kMfxErrUndefinedBehavior;
        }
        ctx.Quant = newQp;
        ctx.QuantMax = maxQP;
        if (brcStatus == MFX_BRC_BIG_FRAME && newQp > qp) {
            // The refused QP and everything below it are ruled out for the next attempt: qp 30
            // with newQp 33 sets the minimum to 31. If the QP could not rise, the else branch
            // opens the range again and marks a panic.
            ctx.QuantMin = std::max(qp + 1, minQP);
            *frameStatus = MFX_BRC_BIG_FRAME;
        } else {
            ctx.QuantMin = minQP;
            ctx.bPanic = true;
            *frameStatus = MFX_BRC_PANIC_BIG_FRAME;
        }
    } else if (brcStatus == MFX_BRC_SMALL_FRAME || brcStatus == MFX_BRC_PANIC_SMALL_FRAME) {
        if (newQp > qp) {
            return kMfxErrUndefinedBehavior;
        }
        ctx.Quant = newQp;
        ctx.QuantMin = minQP;
        if (brcStatus == MFX_BRC_SMALL_FRAME && newQp < qp) {
            // The mirror case: the maximum drops below the refused QP, so the next attempt cannot
            // make the frame as small again by using it.
            ctx.QuantMax = std::min(qp - 1, maxQP);
            *frameStatus = MFX_BRC_SMALL_FRAME;
        } else {
            ctx.QuantMax = maxQP;
            ctx.bPanic = true;
            *frameStatus = MFX_BRC_PANIC_SMALL_FRAME;
        }
    }
    // A status that is neither big nor small leaves *frameStatus unwritten, yet it is passed to
    // this trace, so the caller has to initialise it.
    CODEC_TRACE(JBXV_TRACE_DEBUG, "brcStatus %d, recode %d, qp %d, new %d, status %d", brcStatus,
                ctx.bToRecode ? 1 : 0, qp, newQp, *frameStatus);
    return 0;
}

bool isFrameBeforeIntra(uint32_t order, uint32_t intraOrder, uint32_t gopPicSize, uint32_t gopRefDist)
{
    // The unsigned difference is read as signed, so an order before the intra frame gives a
    // negative distance and the answer false.
    int32_t distance = static_cast<int32_t>(order - intraOrder);
    int32_t a = static_cast<int32_t>(gopPicSize) - 3 * static_cast<int32_t>(gopRefDist);
    int32_t b = 3 * static_cast<int32_t>(gopPicSize) / 4;
    // The stretch begins after the later of the two bounds. For a GOP of 30 with reference
    // distance 1 they are 27 and 22, so distances from 28 on qualify; with reference distance 3
    // they are 21 and 22, so it starts at 23.
    return distance > std::max(a, b);
}
