// Rate statistics and precise rate control over the words of the control record. The ratios
// rely on IEEE arithmetic for a reference rate of 0 (infinite or undefined ratios compare
// false): this unit must not be built with -ffast-math.
#include "rate_feedback.h"

#include <cstring>

#include "codec_log.h"

#if defined(__FAST_MATH__)
#error "the rate feedback needs IEEE comparisons of infinite and undefined ratios"
#endif

namespace {

// Byte offsets of the words this unit reads and writes.
enum : uint32_t {
    kWidth = 4,
    kBitRate = 16,
    kFrameRate = 24,
    kMinQp = 104,
    kMaxQp = 108,
    kPreciseOn = 144,
    kBudgetRing = 148,
    kSizeRing = 160,
    kTrouble = 172,
    kHighQpRun = 176,
    kOverCount = 180,
    kOverLevel = 184,
    kLastIntra = 192,
    kUnderState = 196,
    kUnderStep = 200,
    kAverage = 204,
    kRatioRing = 208,
    kLastQp = 240,
    kRefRate = 244,
    kCeiling = 252,
    kLastRatio = 256,
};

constexpr uint32_t kWide = 1281;
const float kThresholds[3][3] = {{2.0f, 2.5f, 4.0f}, {1.3f, 1.5f, 2.0f}, {1.1f, 1.2f, 1.3f}};
const uint32_t kMaxQpBase[4][2] = {{40, 4}, {43, 2}, {40, 3}, {40, 3}};

uint8_t *Bytes(IQV264E_CTRL_PARAM &c)
{
    return reinterpret_cast<uint8_t *>(&c);
}

const uint8_t *Bytes(const IQV264E_CTRL_PARAM &c)
{
    return reinterpret_cast<const uint8_t *>(&c);
}

uint32_t CeilingIncrement(bool wide, float a)
{
    if (!wide) {
        return a > 4.0f ? 3u : a > 3.0f ? 2u : a > 2.5f ? 1u : 0u;
    }
    return a > 6.0f ? 3u : a > 4.5f ? 2u : a > 3.0f ? 1u : 0u;
}

} // namespace

uint32_t CtrlWord(const IQV264E_CTRL_PARAM &c, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, Bytes(c) + offset, sizeof(v));
    return v;
}

void SetCtrlWord(IQV264E_CTRL_PARAM &c, uint32_t offset, uint32_t value)
{
    std::memcpy(Bytes(c) + offset, &value, sizeof(value));
}

float CtrlFloat(const IQV264E_CTRL_PARAM &c, uint32_t offset)
{
    float v;
    std::memcpy(&v, Bytes(c) + offset, sizeof(v));
    return v;
}

void SetCtrlFloat(IQV264E_CTRL_PARAM &c, uint32_t offset, float value)
{
    std::memcpy(Bytes(c) + offset, &value, sizeof(value));
}

std::atomic<uint32_t> &SwRateFrameCounter()
{
    // Shared by the loops of every encoder; ordering does not matter, only the count.
    static std::atomic<uint32_t> n{0};
    return n;
}

void SwRateStatistics(IQV264E_CTRL_PARAM &c, const IQV264E_OUTARGS &out)
{
    uint32_t n = SwRateFrameCounter().load(std::memory_order_relaxed);
    uint32_t i = n % 3;
    float refRate = static_cast<float>(CtrlWord(c, kRefRate));
    float b = refRate / CtrlFloat(c, kFrameRate);
    float s = static_cast<float>(out.frameSize) * 8.0f * (1.0f / 1024.0f);
    SetCtrlFloat(c, kBudgetRing + 4 * i, b);
    SetCtrlFloat(c, kSizeRing + 4 * i, s);
    float r1 = s / b;
    float sizes = CtrlFloat(c, kSizeRing) + CtrlFloat(c, kSizeRing + 4) + CtrlFloat(c, kSizeRing + 8);
    float budgets = CtrlFloat(c, kBudgetRing) + CtrlFloat(c, kBudgetRing + 4) + CtrlFloat(c, kBudgetRing + 8);
    float r3 = sizes / budgets;
    SetCtrlFloat(c, kLastRatio, r1);
    float a = 0.0f;
    if (n >= 6) {
        SetCtrlFloat(c, kRatioRing + 4 * (n % 5), r1);
        float sum = 0.0f;
        for (uint32_t k = 0; k < 5; ++k) {
            sum += CtrlFloat(c, kRatioRing + 4 * k);
        }
        a = sum / 5.0f;
    }
    SetCtrlFloat(c, kAverage, a);
    bool intra = out.frameType == 2 || out.frameType == 3;
    SetCtrlWord(c, kLastIntra, intra ? 1u : 0u);
    uint32_t row = (CtrlWord(c, kWidth) >= kWide ? 1u : 0u) + (CtrlWord(c, kRefRate) >= 129 ? 1u : 0u);
    const float *t = kThresholds[row];
    if (r3 > t[0]) {
        SetCtrlWord(c, kOverCount, CtrlWord(c, kOverCount) + 1);
        if (r1 > t[2] || r3 > t[1]) {
            SetCtrlWord(c, kOverLevel, 6);
        } else if (intra) {
            SetCtrlWord(c, kOverLevel, 4);
        }
    } else if (r3 <= t[0] && r1 > t[2]) {
        SetCtrlWord(c, kOverLevel, 6);
    }
    uint32_t maxQp = CtrlWord(c, kMaxQp);
    if (a < 1.0f && r1 < 1.5f && r3 < 1.2f && CtrlWord(c, kRefRate) >= 80) {
        SetCtrlWord(c, kUnderStep, a < 0.8f ? 2u : 1u);
        SetCtrlWord(c, kOverLevel, 0);
        SetCtrlWord(c, kOverCount, 0);
        SetCtrlWord(c, kHighQpRun, 0);
        SetCtrlWord(c, kUnderState, 1);
        if (out.qp >= maxQp) {
            SetCtrlWord(c, kHighQpRun, 1);
        }
    } else {
        SetCtrlWord(c, kUnderState, 0);
        uint32_t run = CtrlWord(c, kHighQpRun);
        if (out.qp >= maxQp) {
            SetCtrlWord(c, kHighQpRun, run + 1);
        } else if (run > 0) {
            SetCtrlWord(c, kHighQpRun, run - 1);
        }
    }
    SetCtrlWord(c, kLastQp, out.qp);
    SwRateFrameCounter().fetch_add(1, std::memory_order_relaxed);
}

bool SwPreciseRateControl(IQV264E_CTRL_PARAM &c, uint32_t paramBitRate, bool idrPending, int systemOs,
                          uint32_t channel)
{
    bool wide = CtrlWord(c, kWidth) >= kWide;
    bool trouble = CtrlWord(c, kTrouble) != 0 || CtrlWord(c, kOverLevel) > 0 || CtrlWord(c, kHighQpRun) != 0;
    uint64_t rate = static_cast<uint64_t>(paramBitRate) * 1024u;
    bool low = wide ? rate < 128001u : rate < 64001u;
    if (systemOs != 2 || !trouble || !low) {
        return false;
    }
    SetCtrlWord(c, kRefRate, CtrlWord(c, kBitRate));
    SetCtrlWord(c, kPreciseOn, 1);
    CODEC_INFO("swencoder %d enable precise rate control", static_cast<int>(channel));
    SetCtrlWord(c, kMinQp, 20);
    const uint32_t *base = kMaxQpBase[(wide ? 2u : 0u) + (idrPending ? 1u : 0u)];
    uint32_t q = base[0] + base[1];
    uint32_t overCount = CtrlWord(c, kOverCount);
    if (overCount > 1 || CtrlWord(c, kOverLevel) > 0) {
        q += 2;
    } else if (CtrlWord(c, kTrouble) != 0) {
        q += 1;
    }
    SetCtrlWord(c, kMaxQp, q);
    float a = CtrlFloat(c, kAverage);
    if (wide && CtrlWord(c, kUnderState) != 0) {
        q -= CtrlWord(c, kUnderStep);
        SetCtrlWord(c, kMaxQp, q);
        uint32_t bitRate = CtrlWord(c, kBitRate);
        if (bitRate >= 81 && bitRate <= 127 && a < 1.0f) {
            SetCtrlWord(c, kBitRate, static_cast<uint32_t>((2.0f - a) * static_cast<float>(bitRate)));
            if (CtrlWord(c, kLastQp) != 0) {
                q = CtrlWord(c, kLastQp);
            }
            SetCtrlWord(c, kMaxQp, q);
        }
    }
    uint32_t ceiling = wide ? 48u : 47u;
    SetCtrlWord(c, kCeiling, ceiling);
    if (CtrlWord(c, kRefRate) <= 49) {
        ceiling += CeilingIncrement(wide, a);
        uint32_t limit = wide ? 51u : 49u;
        ceiling = ceiling > limit ? limit : ceiling;
        SetCtrlWord(c, kCeiling, ceiling);
    }
    uint32_t run = CtrlWord(c, kHighQpRun);
    if (run > 0 && q < ceiling) {
        uint32_t raised = q + run;
        SetCtrlWord(c, kMaxQp, raised < ceiling ? raised : ceiling);
    }
    uint32_t level = CtrlWord(c, kOverLevel);
    if (level > 0) {
        SetCtrlWord(c, kOverLevel, level - 1);
    }
    if (overCount > 0) {
        SetCtrlWord(c, kOverCount, overCount - 1);
    }
    return true;
}
