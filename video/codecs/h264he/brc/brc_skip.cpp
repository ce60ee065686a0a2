// Frame skipping and motion adaptation of the external bit-rate controller.
#include "brc_skip.h"

#include <algorithm>
#include <cmath>

#include "codec_log.h"

namespace {

// Decides which frames are left out and predicts the next QP from how far recent frames missed the
// budget. An oversized frame sets a run of skips through UpdatePageSkipCnt; IsSkipThisFrame uses
// up that run first, then follows the cadence table at the current SkipLevel. It only answers:
// DoSkipThisFrame must follow a skip, or the run does not advance and the budget gets no credit. A
// positive totalDeviation means overspending, and the fast-motion state switches page skips off.
const int kSkipPattern[6][6] = {
    {1, 1, 1, 1, 1, 1}, {1, 1, 0, 1, 1, 1}, {1, 0, 1, 1, 0, 1},
    {1, 0, 1, 0, 1, 0}, {0, 1, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 0},
};
constexpr uint32_t kMaxSkipLevel = 5;
constexpr int32_t kFirstLowerTargets = 5;

template <typename T>
T Clamp(T v, T lo, T hi)
{
    return std::max(lo, std::min(v, hi));
}

} // namespace

// At 30 fps this gives 22, 15, 7 and 3. The outer minimum keeps runs short at low rates: at 4 fps
// they are 12, 8, 4 and 2.
BrcPageThresholds BrcPageThresholdsFor(int32_t fr)
{
    return {std::min(std::max(13, 3 * fr / 4), 3 * fr), std::min(std::max(8, fr / 2), 2 * fr),
            std::min(std::max(6, fr / 4), fr), std::min(std::max(3, fr / 8), fr / 2)};
}

// Level 0 encodes all six positions, level 3 every second one, level 5 just position 2. Larger
// levels and positions are folded into the table.
int BrcSkipPattern(uint32_t level, uint32_t position)
{
    return kSkipPattern[std::min(level, kMaxSkipLevel)][position % 6];
}

void BrcSkipModel::UpdatePageSkipCnt(double bits, BrcFrameType picType)
{
    if (picType == BrcFrameType::I || m_fastMotionState) {
        pageSkipTarget = 0;
        return;
    }
    // Frame size in whole budgets. At 30 fps a frame of 10 budgets asks for 7 skips and one of 25
    // asks for 22.
    int32_t over = bitsPerFrame > 0 ? static_cast<int32_t>(bits / bitsPerFrame) : 0;
    const BrcPageThresholds t = BrcPageThresholdsFor(Fr());
    int32_t target = 0;
    if (over >= 21 && over > t.tHigh) {
        target = t.tHigh;
    } else if (over >= 7 && over > t.tMid2) {
        target = t.tMid2;
    } else if (over >= 4 && over > t.tLow) {
        target = t.tLow;
    }
    if (target != 0) {
        CODEC_TRACE(JBXV_TRACE_DEBUG, "over %d, page skip target %d", over, target);
    }
    if (target >= pageSkipTarget) {
        pageSkipTarget = target;
        return;
    }
    // The first few falls in the object's life stop at tMid1, so that a page change is followed
    // by another run of skips after the next encoded frame.
    if (noPageCount < kFirstLowerTargets) {
        // At 30 fps a target of 22 falls to 15 here, while 7 stays 7, even if the last frame asked
        // for none.
        pageSkipTarget = std::min(pageSkipTarget, t.tMid1);
    } else {
        pageSkipTarget = target;
        CODEC_TRACE(JBXV_TRACE_DEBUG, "MotionState %d, picType %d, noPageCount %d, pageSkipTarget change to %d",
                    m_fastMotionState ? 1 : 0, static_cast<int>(picType), noPageCount, pageSkipTarget);
    }
    ++noPageCount;
}

bool BrcSkipModel::IsSkipThisFrame()
{
    if (m_fastMotionState) {
        pageSkipTarget = 0;
    }
    // A page run leaves m_skipCount alone, so the cadence resumes where it paused.
    if (pageSkipCount < pageSkipTarget) {
        CODEC_TRACE(JBXV_TRACE_DEBUG,
                    "skip %lld, brc %lld, SkipLevel %d, MotionState %d, pageSkipCount %d, pageSkipTarget %d",
                    static_cast<long long>(m_skipCount), static_cast<long long>(m_brcCount), SkipLevel,
                    m_fastMotionState ? 1 : 0, pageSkipCount, pageSkipTarget);
        return true;
    }
    pageSkipCount = 0;
    ++m_skipCount;
    uint32_t pos = static_cast<uint32_t>(m_skipCount % 6);
    // The level is normally revised once per six-frame cycle, but on each cadence decision while
    // the overspend exceeds four budgets.
    if (pos == 0 || BuffRateDiff[0] > 4.0) {
        SetSkipLevel(kMaxSkipLevel);
    }
    isThisSkip = BrcSkipPattern(SkipLevel, pos) == 0;
    CODEC_TRACE(JBXV_TRACE_DEBUG,
                "skip %lld, brc %lld, MotionState %d, cyclePosition %d, SkipLevel %d, isThisSkip %d, qp(%d, %d)",
                static_cast<long long>(m_skipCount), static_cast<long long>(m_brcCount), m_fastMotionState ? 1 : 0,
                pos, SkipLevel, isThisSkip ? 1 : 0, preAverQp, Quant);
    return isThisSkip;
}

void BrcSkipModel::SetSkipLevel(uint32_t maxLevel)
{
    const double b0 = BuffRateDiff[0], d = b0 - BuffRateDiff[1];
    int32_t step = 0;
    // In fast motion the level may not rise until the QP has reached quantMaxP. With b0 at 5 and d
    // at 1 the step is 133/100, cut to 1.
    if (b0 > 1.5 && !(m_fastMotionState && preAverQp < quantMaxP)) {
        step = Clamp(static_cast<int32_t>((m_gains[4] * b0 + m_gains[5] * d) / 100.0), -1, 3);
    } else if (b0 < -0.05) {
        // Falls are steeper than rises: b0 and d at -1 give -3.3, so three levels at once. Between
        // -0.05 and 1.5 the level holds.
        step = Clamp(static_cast<int32_t>((m_gains[6] * b0 + m_gains[7] * d) / 100.0), -3, 0);
    }
    int32_t level = Clamp(static_cast<int32_t>(SkipLevel) + step, 0, static_cast<int32_t>(maxLevel));
    SkipLevel = static_cast<uint32_t>(level);
    CODEC_TRACE(JBXV_TRACE_DEBUG,
                "skip %lld, brc %lld, MotionState %d, HisDiff(%.3f, %.3f), DiffError %.3f, Qp(%d, %d), tempStep %d, "
                "SkipLevel %d",
                static_cast<long long>(m_skipCount), static_cast<long long>(m_brcCount), m_fastMotionState ? 1 : 0,
                BuffRateDiff[0], BuffRateDiff[1], d, preAverQp, Quant, step, SkipLevel);
}

void BrcSkipModel::DoSkipThisFrame()
{
    // A skipped frame costs nothing, so one whole budget is paid back.
    totalDeviation -= bitsPerFrame;
    UpdateBuffRateDiff();
    if (!m_fastMotionState) {
        Quant = std::min(Quant, quantMaxP);
        preAverQp = std::min(preAverQp, Quant);
        if (pageSkipTarget > 0) {
            // With limits 1 and 51 the QP is capped at 38 during a page run, and at 26 once the
            // overspend is repaid, so the next encoded picture is sharper.
            Quant = std::min(Quant, (quantMinP + 3 * quantMaxP) / 4);
            preAverQp = std::min(preAverQp, Quant);
            if (totalDeviation < 0) {
                Quant = std::min(Quant, (quantMinP + quantMaxP) / 2);
                preAverQp = std::min(preAverQp, Quant);
            }
        }
    }
    if (pageSkipTarget > 0) {
        ++pageSkipCount;
        m_pageSkipFlag = true;
    }
}

void BrcSkipModel::SetFastMotionState(bool state)
{
    // Requests are ignored until enough cadence decisions have passed, 60 at 30 fps; the initial
    // fast state holds until then.
    if (m_skipCount < std::max<int64_t>(10, 2 * Fr())) {
        return;
    }
    m_fastMotionState = state;
    CODEC_INFO("skip %lld, brc %lld, m_fastMotionState %d", static_cast<long long>(m_skipCount),
               static_cast<long long>(m_brcCount), m_fastMotionState ? 1 : 0);
}

void BrcSkipModel::UpdateRateDiff()
{
    double rd = bitsPerFrame != 0 ? (preBits - bitsPerFrame) / bitsPerFrame : 0.0;
    RateDiff[2] = RateDiff[1];
    RateDiff[1] = RateDiff[0];
    RateDiff[0] = rd;
}

void BrcSkipModel::UpdateBuffRateDiff()
{
    double v = bitsPerFrame != 0 ? totalDeviation / bitsPerFrame : 0.0;
    BuffRateDiff[1] = BuffRateDiff[0];
    // The floor keeps a long quiet spell from counting as more than two budgets of credit.
    BuffRateDiff[0] = std::max(v, -2.0);
}

int32_t BrcSkipModel::GetNextQP(int32_t minQP, int32_t maxQP)
{
    const double r0 = RateDiff[0], r1 = RateDiff[1], r2 = RateDiff[2];
    double e1 = std::fabs(r0) < 0.05 ? 0.0
                                     : (m_gains[0] * r0 + m_gains[1] * (r0 - r1) + m_gains[2] * (r2 + r0 - 2 * r1)) /
                                           1000.0;
    double e2 = bitsPerFrame != 0 ? m_gains[3] * totalDeviation / bitsPerFrame / 1000.0 : 0.0;
    // A steady 20% excess with one budget of deviation gives (0.98 + 1.8) / 2, cut to a step of 1.
    int32_t change = static_cast<int32_t>((70 * e1 + 60 * e2) * 0.5);
    // The frame after a page run is expected to be large, so it may raise the QP by one at most.
    // The flag is cleared below and covers a single prediction.
    if (m_pageSkipFlag && !m_fastMotionState && change > 0) {
        change = 1;
    }
    if (change < 0 && preAverQp <= 24) {
        change = -1;
    }
    change = Clamp(change, -3, 3);
    m_pageSkipFlag = false;
    m_nextQp = preAverQp + change;
    // A single step down is withheld while frames are still being skipped.
    if (change == -1 && SkipLevel != 0) {
        m_nextQp = preAverQp;
    }
    m_nextQp = Clamp(m_nextQp, minQP, maxQP);
    return m_nextQp;
}

double BrcSkipModel::GetRecodeFrameSize(BrcFrameType picType, double targetBits, uint32_t numRecode) const
{
    double m;
    if (m_fastMotionState) {
        m = Clamp(frameRate, 5.0, 10.0);
    } else {
        m = std::max(10.0, 4 * frameRate);
        m = std::min(m, totalDeviation > bitsPerFrame ? 25.0 : 30.0);
    }
    m += std::min(10.0 * numRecode, 25.0);
    if (picType == BrcFrameType::I || encOrder == 0) {
        m *= 0.8;
    }
    return m * targetBits;
}
