#include "rate_control.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace deskenc {

namespace {

// The bucket is steered back to this share of a second of the rate within kSteerSeconds.
constexpr double kTargetFill = 0.1;
constexpr double kSteerSeconds = 0.5;
// An IDR picture may take this many pictures' share of the rate.
constexpr double kIntraShare = 6.0;
// How far the QP moves from one picture to the next while the bucket is over its aim: up fast (a
// picture that costs too much fills the bucket), down slowly (a still screen's refinement is paid
// over several pictures). Below its aim the two swap.
constexpr int kQpUp = 6;
constexpr int kQpDown = 2;
// A picture is coded again, coarser, when it took this many times its target and at least this
// share of a second of the rate.
constexpr double kRecodeShare = 3.0;
constexpr double kRecodeSeconds = 1.0;
// The first IDR picture, or a P picture, is coded again, finer, when it took less than this share
// of its target.
constexpr double kFinerShare = 4.0;
// A P picture so coded is coded this many steps finer (a fade's bits grow far faster than the
// model's doubling per 6 steps once its change leaves the dead zone), only while the bucket holds
// less than this share of a second (the peak a fade's first pictures leave moves little: the
// pictures refined are the ones that left the link idle), and only from this step up: finer, the
// picture is already sharp, and on moving natural content a run of pictures each refined a little
// costs more than the one dear picture the rate control otherwise makes now and then, whose
// refinement the motion carries along (a camera's pan lost 0.25 dB at 600 kbit/s with the bound at
// QP 24).
constexpr int kFinerInterSteps = 4;
constexpr double kFinerFill = 0.25;
constexpr int kFinerInterFromQp = 30;

// A camera's pictures at the coarsest step: the luma residual all lies in the dead zone, the
// reference's error grows, and the blocks it spoils come back as chroma residual and intra blocks,
// so that there a coarser step costs more bits, not fewer. A camera-like P picture at the
// coarsest step that took more bits than any of the last second's camera-like pictures at least
// kCeilingSteps finer holds the step that many finer for kCeilingPictures pictures (two
// seconds); then the rate control may climb again.
constexpr int kCeilingSteps = 4;
constexpr int kCeilingPictures = 60;

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

int QpForStep(double step)
{
    return static_cast<int>(std::lround(6.0 * std::log2(step / 0.625)));
}

} // namespace

double QpStep(int qp)
{
    return 0.625 * std::exp2(static_cast<double>(qp) / 6.0);
}

void RateControl::Open(uint32_t bitRate, double frameRate, int pictureSamples, int minQp, int maxQp)
{
    m_bitRate = bitRate;
    m_frameRate = frameRate > 0.0 ? frameRate : 30.0;
    m_minQp = std::max(kMinCodedQp, std::min(minQp, 51));
    m_maxQp = std::max(m_minQp, std::min(maxQp, 51));
    m_fullness = 0.0;
    m_intraComplexity = 0.0;
    m_interComplexity = 0.0;
    m_haveInter = false;
    // A first guess from the bits a sample gets: a desktop at 0.1 bit a sample codes near 26.
    const double perSample = PerPicture() / std::max(1, pictureSamples);
    m_startQp = Clamp(static_cast<int>(std::lround(26.0 + 6.0 * std::log2(0.1 / std::max(perSample, 1e-4)))),
                      m_minQp, m_maxQp);
    m_lastQp = m_startQp;
    std::fill(std::begin(m_finerBits), std::end(m_finerBits), 0);
    m_ceiling = m_ceilingAge = 0;
}

void RateControl::SetRates(uint32_t bitRate, double frameRate)
{
    m_bitRate = bitRate;
    if (frameRate > 0.0) {
        m_frameRate = frameRate;
    }
}

double RateControl::Target(bool idr) const
{
    const double perPicture = PerPicture();
    const double steer = (kTargetFill * static_cast<double>(m_bitRate) - m_fullness) / (kSteerSeconds * m_frameRate);
    return std::max((idr ? kIntraShare : 1.0) * perPicture + steer, perPicture / 8.0);
}

int RateControl::RecodeQp(bool idr, int qp, uint64_t bits) const
{
    const double target = Target(idr);
    const double limit = std::max(kRecodeShare * target, kRecodeSeconds * static_cast<double>(m_bitRate));
    if (static_cast<double>(bits) <= limit || qp >= m_maxQp) {
        return 0;
    }
    // Bits fall by about half for every 6 steps at these sizes; the new size aims well inside
    // the limit, not at the picture's usual share (a first picture at that share would be coarse
    // enough to take many pictures' refinement).
    const int wanted = qp + static_cast<int>(std::ceil(6.0 * std::log2(static_cast<double>(bits) / (0.8 * limit))));
    return Clamp(std::max(wanted, qp + 1), m_minQp, m_maxQp);
}

int RateControl::FinerQp(bool idr, int qp, uint64_t bits) const
{
    const double target = Target(idr);
    if (qp <= m_minQp || static_cast<double>(bits) * kFinerShare >= target) {
        return 0;
    }
    if (idr) {
        if (m_intraComplexity > 0.0) {
            return 0;
        }
        // Aimed at half the share (bits double for about every 6 steps finer), at most two doublings.
        const double ratio = target / (2.0 * std::max<double>(static_cast<double>(bits), 1.0));
        const int wanted = qp - std::min(12, static_cast<int>(std::floor(6.0 * std::log2(ratio))));
        return Clamp(std::min(wanted, qp - 1), m_minQp, m_maxQp);
    }
    // A P picture far under its share leaves rate the link cannot store (unused rate is gone): a
    // fade whose change at this step lay in the dead zone, a still screen whose blocks were all
    // coded close enough to the step to be kept. Such a picture pays for its refinement now
    // rather than leaving its error standing until a dearer picture; the model cannot say how
    // much finer (a refinement costs nothing until the step passes the blocks' own, then most of
    // the picture at once), so the step is a fixed one.
    if (!m_haveInter || qp < kFinerInterFromQp || m_fullness >= kFinerFill * static_cast<double>(m_bitRate)) {
        return 0;
    }
    return Clamp(qp - kFinerInterSteps, m_minQp, m_maxQp);
}

int RateControl::NextQp(bool idr) const
{
    const double target = Target(idr);
    if (idr) {
        if (m_intraComplexity <= 0.0) {
            return m_startQp;
        }
        return Clamp(QpForStep(m_intraComplexity / target), m_minQp, m_maxQp);
    }
    if (!m_haveInter) {
        return Clamp(m_lastQp, m_minQp, m_maxQp);
    }
    const int wanted = QpForStep(m_interComplexity / target);
    // While the bucket holds less than its aim the link has room: the step comes down as fast as it
    // would otherwise go up (a fade or a still screen after a change is sharp within a few
    // pictures, not after a second of 2-step moves), and a dearer picture raises it only slowly.
    const bool room = m_fullness < kTargetFill * static_cast<double>(m_bitRate);
    const int down = room ? kQpUp : kQpDown, up = room ? kQpDown : kQpUp;
    return Clamp(Clamp(wanted, m_lastQp - down, m_lastQp + up), m_minQp, Ceiling());
}

void RateControl::Coded(bool idr, int qp, uint64_t bits, bool everywhere)
{
    if (m_ceiling != 0 && ++m_ceilingAge >= kCeilingPictures) {
        m_ceiling = 0;
    }
    if (idr || !everywhere) {
        std::fill(std::begin(m_finerBits), std::end(m_finerBits), 0);
        m_ceiling = 0;
    } else if (qp >= m_maxQp) {
        const uint64_t most = *std::max_element(std::begin(m_finerBits), std::end(m_finerBits));
        if (most != 0 && bits > most && m_maxQp - kCeilingSteps >= m_minQp) {
            m_ceiling = m_maxQp - kCeilingSteps;
            m_ceilingAge = 0;
        }
    }
    if (!idr && everywhere) {
        m_finerBits[m_finerNext] = qp <= m_maxQp - kCeilingSteps ? std::max<uint64_t>(bits, 1) : 0;
        m_finerNext = (m_finerNext + 1) % kKept;
    }
    const double complexity = static_cast<double>(bits) * QpStep(qp);
    if (idr) {
        m_intraComplexity = complexity;
    } else if (!m_haveInter) {
        m_interComplexity = complexity;
        m_haveInter = true;
    } else {
        m_interComplexity = 0.3 * m_interComplexity + 0.7 * complexity;
    }
    // A picture that took nothing still has a model to steer by.
    m_interComplexity = std::max(m_interComplexity, 1.0);
    m_lastQp = qp;
    m_fullness += static_cast<double>(bits) - PerPicture();
    // Unused rate is gone: a constant-rate link does not store it.
    m_fullness = std::max(m_fullness, 0.0);
}

} // namespace deskenc
