// The fast digital gain control: the fixed-digital stage of the published WebRTC legacy AGC
// (compressor table, voice-activity estimate, fast and slow envelope followers, gate, overload
// limiter), run on the lowest of three 16 kHz bands of each 480-sample 48 kHz frame, with its
// gains applied to the full-band signal. Very quiet frames pass unscaled and the next frame fades
// back in over its length. All of the stage is integer arithmetic; nothing is allocated after
// creation.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "apa_d_api.h"
#include "audm_log.h"
#include "fagc_api.h"
#include "fagc_internal.h"

namespace fagc {
namespace {

constexpr uint32_t kFrame = FAGC_FRAME_SAMPLES;  // 480 at 48 kHz
constexpr uint32_t kBand = kFrame / 3;           // 160 at 16 kHz
// Capacity of each channel's input and output FIFO: one 480-sample frame plus 288 samples of
// slack. FAGCProcess refuses a call whose samples do not fit beside what either FIFO holds, so 768
// per channel is the most one call can bring, and only when both are empty.
constexpr uint32_t kFifo = 768;
// kSub * kSubLow must stay equal to kBand (10 * 16 = 160), because the loops of the digital stage
// walk the low band and, at three samples per step, the full band by these two counts alone.
constexpr int kSub = 10;      // 1 ms subframes per frame
constexpr int kSubLow = 16;   // low-band samples per subframe
// Ceiling of the long-term weight in ProcessVad. Once the counter reaches 250 each new frame
// counts for 1/251 of the mean, so the estimate goes on adapting instead of freezing.
constexpr int kAvgDecayTime = 250;
constexpr uint32_t kFrameCounterTop = 0x7FFFFFF0u;

// log2(1 + e^x) in Q8 for x = 0 … 127.
const uint16_t kGenFuncTable[128] = {
    256,   485,   786,   1126,  1484,  1849,  2217,  2586,  2955,  3324,  3693,  4063,  4432,  4801,  5171,
    5540,  5909,  6279,  6648,  7017,  7387,  7756,  8125,  8495,  8864,  9233,  9603,  9972,  10341, 10711,
    11080, 11449, 11819, 12188, 12557, 12927, 13296, 13665, 14035, 14404, 14773, 15143, 15512, 15881, 16251,
    16620, 16989, 17359, 17728, 18097, 18466, 18836, 19205, 19574, 19944, 20313, 20682, 21052, 21421, 21790,
    22160, 22529, 22898, 23268, 23637, 24006, 24376, 24745, 25114, 25484, 25853, 26222, 26592, 26961, 27330,
    27700, 28069, 28438, 28808, 29177, 29546, 29916, 30285, 30654, 31024, 31393, 31762, 32132, 32501, 32870,
    33240, 33609, 33978, 34348, 34717, 35086, 35456, 35825, 36194, 36564, 36933, 37302, 37672, 38041, 38410,
    38780, 39149, 39518, 39888, 40257, 40626, 40996, 41365, 41734, 42104, 42473, 42842, 43212, 43581, 43950,
    44320, 44689, 45058, 45428, 45797, 46166, 46536, 46905};

// The two all-pass halves of the 2:1 decimator.
const uint16_t kAllpass1[3] = {3284, 24441, 49528};
// Q16 coefficients, unsigned because values such as 60255 do not fit a signed 16-bit word. This
// set filters the even samples of each pair and kAllpass1 the odd ones.
const uint16_t kAllpass2[3] = {12199, 37471, 60255};

AllocFunc g_alloc = nullptr;

// Returns zeroed memory or null. No constructor runs on it, so Instance and Channel depend on the
// zero fill for empty FIFOs, null channel pointers and cleared flags.
void *Alloc(size_t size)
{
    void *p = g_alloc != nullptr ? g_alloc(size) : std::malloc(size);
    if (p != nullptr) {
        std::memset(p, 0, size);
    }
    return p;
}

// ---- fixed-point helpers ----

int16_t Sat16(int64_t v)
{
    return static_cast<int16_t>(std::min<int64_t>(32767, std::max<int64_t>(-32768, v)));
}

// Leading zeros of an unsigned word (0 for 0).
int NormU32(uint32_t a)
{
    // The zero case needs its own answer because __builtin_clz is undefined for 0. Callers that
    // want a silent level to count as very quiet test for zero themselves and use 31.
    return a == 0 ? 0 : __builtin_clz(a);
}

// Redundant sign bits of a signed word (0 for 0).
int NormW32(int32_t a)
{
    if (a == 0) {
        return 0;
    }
    // Complementing a negative value turns its leading ones into zeros, so one count serves both
    // signs: 1 gives 30, and -1 becomes 0 and gives 31.
    const uint32_t v = a < 0 ? ~static_cast<uint32_t>(a) : static_cast<uint32_t>(a);
    return v == 0 ? 31 : __builtin_clz(v) - 1;
}

// A zero divisor gives the largest value instead of trapping. ProcessVad relies on this when the
// long-term deviation is 0: the huge quotient is then clamped to the top log ratio, 2048.
int32_t DivW32W16(int32_t num, int16_t den)
{
    return den != 0 ? num / den : INT32_MAX;
}

// The quotient is narrowed to 16 bits without saturation, so the caller must know that it fits.
int16_t DivW32W16ResW16(int32_t num, int16_t den)
{
    return den != 0 ? static_cast<int16_t>(num / den) : INT16_MAX;
}

// value << shift for a positive shift, value >> -shift otherwise.
int32_t ShiftW32(int32_t value, int shift)
{
    return shift >= 0 ? static_cast<int32_t>(static_cast<int64_t>(value) * (int64_t(1) << shift)) : value >> -shift;
}

// c + a·b / 2^16, the followers' and the decimator's step.
int32_t ScaleDiff32(int32_t a, int32_t b, int32_t c)
{
    // Splitting b into a signed high half and an unsigned low half gives exactly the floor of a·b
    // / 2^16, for negative b too. With a = -1000 and b = c, c shrinks by about 1.5 percent.
    return static_cast<int32_t>(c + (static_cast<int64_t>(b >> 16) * a) + ((static_cast<int64_t>(b & 0xFFFF) * a) >> 16));
}

// a·b / 2^13 in two parts.
int32_t Mul32(int32_t a, int32_t b)
{
    return static_cast<int32_t>((static_cast<int64_t>(b >> 13) * a) + ((static_cast<int64_t>(b & 0x1FFF) * a) >> 13));
}

// The integer square root of |v|.
int16_t Sqrt(int32_t v)
{
    // Widening before taking the absolute value keeps INT32_MIN from overflowing.
    uint64_t x = static_cast<uint64_t>(std::llabs(static_cast<long long>(v)));
    uint64_t r = 0;
    // Finds the root one bit at a time from the top. For 10, the bit 4 fits (x = 6, r = 4), then 4
    // + 1 fits (x = 1, r = 2 + 1), which gives 3. Roots above 32767 are capped so that the result
    // fits 16 bits.
    for (uint64_t bit = uint64_t(1) << 62; bit != 0; bit >>= 2) {
        if (x >= r + bit) {
            x -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
    }
    return static_cast<int16_t>(std::min<uint64_t>(r, 32767));
}

// ---- the near-end voice-activity estimate ----

struct Vad {
    int32_t downState[8];
    int16_t hpState;
    // Weight of the past in the long-term averages. It starts at 3 and grows by one per frame to
    // kAvgDecayTime, so early frames move the mean quickly. DigitalStage also reads it to tell
    // when the estimate has settled.
    int16_t counter;
    int16_t logRatio;
    int16_t meanLongTerm;   // Q10
    int32_t varianceLongTerm;  // Q8
    int16_t stdLongTerm;    // Q10
    int16_t meanShortTerm;  // Q10
    int32_t varianceShortTerm;  // Q8
    int16_t stdShortTerm;   // Q10
};

// Starts from a mean of 15 and a mean square of 500, so the first frames are judged against a
// plausible spread instead of zero. The filter states are cleared too.
void InitVad(Vad &v)
{
    std::memset(&v, 0, sizeof(v));
    v.meanLongTerm = 15 << 10;
    v.varianceLongTerm = 500 << 8;
    v.meanShortTerm = 15 << 10;
    v.varianceShortTerm = 500 << 8;
    v.counter = 3;
}

// 8 samples at 8 kHz into 4 at 4 kHz.
void DownsampleBy2(const int16_t *in, int16_t *out, int32_t *st)
{
    for (int i = 0; i < 4; ++i) {
        // The 10 extra fraction bits keep the filter's precision. The final shift by 11 removes
        // them and halves the sum of the two chains, with 1024 added for rounding.
        int32_t in32 = static_cast<int32_t>(*in++) * (1 << 10);
        int32_t diff = in32 - st[1];
        int32_t tmp1 = ScaleDiff32(kAllpass2[0], diff, st[0]);
        // Each state word is both the last output of one section and the last input of the next,
        // so it may be overwritten only after the following section has read it. Reordering these
        // lines changes the filter.
        st[0] = in32;
        diff = tmp1 - st[2];
        int32_t tmp2 = ScaleDiff32(kAllpass2[1], diff, st[1]);
        st[1] = tmp1;
        diff = tmp2 - st[3];
        st[3] = ScaleDiff32(kAllpass2[2], diff, st[2]);
        st[2] = tmp2;

        in32 = static_cast<int32_t>(*in++) * (1 << 10);
        diff = in32 - st[5];
        tmp1 = ScaleDiff32(kAllpass1[0], diff, st[4]);
        st[4] = in32;
        diff = tmp1 - st[6];
        tmp2 = ScaleDiff32(kAllpass1[1], diff, st[5]);
        st[5] = tmp1;
        diff = tmp2 - st[7];
        st[7] = ScaleDiff32(kAllpass1[2], diff, st[6]);
        st[6] = tmp2;

        *out++ = Sat16((static_cast<int64_t>(st[3]) + st[7] + 1024) >> 11);
    }
}

// The frame's log ratio (Q10); *energy gets the frame's energy at 4 kHz.
int16_t ProcessVad(Vad &v, const int16_t *in, uint32_t *energy)
{
    uint32_t nrg = 0;
    int16_t hp = v.hpState;
    for (int sub = 0; sub < kSub; ++sub) {
        int16_t buf1[8];
        int16_t buf2[4];
        for (int k = 0; k < 8; ++k) {
            // Averaging neighbouring pairs takes the band from 16 kHz to 8 kHz; DownsampleBy2 then
            // brings it to 4 kHz, so a frame yields 40 samples for the energy.
            buf1[k] = static_cast<int16_t>((static_cast<int32_t>(in[2 * k]) + in[2 * k + 1]) >> 1);
        }
        in += 16;
        DownsampleBy2(buf1, buf2, v.downState);
        for (int k = 0; k < 4; ++k) {
            const int32_t out = buf2[k] + hp;
            // A first-order high-pass, y[n] = x[n] - x[n-1] + (600/1024)·y[n-1], keeps a constant
            // offset from counting as level. hp holds the part carried to the next sample, also
            // across frames.
            hp = static_cast<int16_t>(((600 * out) >> 10) - buf2[k]);
            // Adds out² / 64 in two parts, so the full square is never formed. For out = 100 this
            // adds 100·1 and 100·36 / 64 = 56, together 156.
            nrg += static_cast<uint32_t>(out * (out / 64));
            nrg += static_cast<uint32_t>(out * (out % 64) / 64);
        }
    }
    v.hpState = hp;
    *energy = nrg;

    // The published count stops at 31 for a silent frame, which keeps the level in 16 bits.
    const int zeros = nrg == 0 ? 31 : __builtin_clz(nrg);
    // A level in steps of one energy doubling, each worth 2048: an energy of 65536 has 15 leading
    // zeros and gives 0, an energy of 1 gives (15 - 31)·2048 = -32768, the lowest value 16 bits
    // hold.
    const int16_t dB = static_cast<int16_t>((15 - zeros) * (1 << 11));  // Q10

    if (v.counter < kAvgDecayTime) {
        ++v.counter;
    }
    // The short-term mean gives each new frame a weight of 1/16. The mean square below follows the
    // same rule, so that the two can be combined into a deviation.
    v.meanShortTerm = static_cast<int16_t>((v.meanShortTerm * 15 + dB) >> 4);
    v.varianceShortTerm = ((dB * dB) >> 12) + v.varianceShortTerm * 15;
    v.varianceShortTerm /= 16;
    // Mean square minus squared mean, both in Q20, so the root comes out in Q10. Rounding can make
    // the difference slightly negative; Sqrt then works on its magnitude.
    int64_t t = (static_cast<int64_t>(v.varianceShortTerm) << 12) - int64_t(v.meanShortTerm) * v.meanShortTerm;
    v.stdShortTerm = Sqrt(static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, t))));

    const int16_t count1 = static_cast<int16_t>(std::min(32767, v.counter + 1));
    v.meanLongTerm = DivW32W16ResW16(v.meanLongTerm * v.counter + dB, count1);
    v.varianceLongTerm = DivW32W16(((dB * dB) >> 12) + v.varianceLongTerm * v.counter, count1);
    t = (static_cast<int64_t>(v.varianceLongTerm) << 12) - int64_t(v.meanLongTerm) * v.meanLongTerm;
    v.stdLongTerm = Sqrt(static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, t))));

    // The new log ratio is 13/16 of the old one plus 3/16 of the frame's distance from the
    // long-term mean, measured in long-term deviations. One deviation above the mean with an old
    // ratio of 0 gives 12288 >> 6 = 192, and holding that distance drives the ratio towards 1024.
    int32_t r = (3 << 12) * static_cast<int16_t>(dB - v.meanLongTerm);
    r = DivW32W16(r, v.stdLongTerm);
    const int32_t rb = v.logRatio * (13 << 12);
    int64_t ratio = (static_cast<int64_t>(r) + (rb >> 10)) >> 6;
    ratio = std::min<int64_t>(2048, std::max<int64_t>(-2048, ratio));
    v.logRatio = static_cast<int16_t>(ratio);
    return v.logRatio;
}

// ---- the channel ----

struct Channel {
    int32_t gainTable[kTableSize];  // Q16
    // Envelopes of the squared low-band peak, in the same unit as env in DigitalStage. The fast
    // one jumps up at once and decays steadily; the slow one climbs gradually and decays only as
    // far as the voice estimate allows.
    int32_t capacitorSlow;
    int32_t capacitorFast;
    // Q16 gain reached at the end of the last frame, and the starting point of the next frame's
    // first ramp. This keeps the gain continuous across frames.
    int32_t gain;
    int16_t gatePrevious;
    Vad vad;
    bool lowLevel;
    // Set by a frame that passed unscaled and cleared by the next scaled one, which uses it to
    // fade in.
    bool resume;
    int16_t inFifo[kFifo];
    uint32_t inFill;
    float frame[kFrame];
    float bands[3 * kBand];
    float bandWork[APA_THREE_BAND_WORK_FLOATS];
    int16_t low[kBand];
    int16_t full[kFrame];
    int16_t scaled[kFrame];
    int16_t outFifo[kFifo];
    uint32_t outFill;
};

}  // namespace

// Settings shared by the channels. A mono instance leaves ch[1] null from the zeroed allocation,
// which FAGCDelete relies on.
struct Instance {
    uint8_t enable;
    uint8_t inited;
    uint32_t zero;
    uint32_t rateIdx;
    uint32_t channels;
    uint32_t params;  // target | gain << 16
    uint8_t limiter;
    Channel *ch[2];
    uint32_t frames;
};

// Fills the table that maps a level to a Q16 gain. Entry 1 is full scale and each further entry
// lies 3.01 dB lower; entry 0 lies 3.01 dB above. A false return can leave the earlier entries
// already rewritten.
bool CalculateGainTable(int32_t *gainTable, int16_t digCompGaindB, int16_t targetLevelDbfs, bool limiterEnable,
                        int16_t analogTarget)
{
    const uint16_t kLog10 = 54426;    // log2(10), Q14
    const uint16_t kLog10_2 = 49321;  // 10·log10(2), Q14
    const uint16_t kLogE_1 = 23637;   // log2(e), Q14
    const int16_t kCompRatio = 3;
    const int16_t constLinApprox = 22817;  // the fractional part of 2^x, piecewise linear, Q14
    int16_t limiterOffset = 0;

    // The largest digital gain.
    int32_t tmp32no1 = (digCompGaindB - analogTarget) * (kCompRatio - 1);
    int16_t tmp16no1 = static_cast<int16_t>(analogTarget - targetLevelDbfs);
    tmp16no1 = static_cast<int16_t>(tmp16no1 + DivW32W16ResW16(tmp32no1 + (kCompRatio >> 1), kCompRatio));
    // BuildTable passes the same value for digCompGaindB and analogTarget, which makes this the
    // requested gain. For target 3 and gain 9 both are 12, and maxGain is 12 - 3 = 9.
    const int16_t maxGain = std::max<int16_t>(tmp16no1, static_cast<int16_t>(analogTarget - targetLevelDbfs));

    // The gain difference between the largest gain and the gain at 0 dBov.
    tmp32no1 = digCompGaindB * (kCompRatio - 1);
    const int16_t diffGain = DivW32W16ResW16(tmp32no1 + (kCompRatio >> 1), kCompRatio);
    // diffGain indexes kGenFuncTable, so it must stay inside the table. For a compression value of
    // 12 it is (24 + 1) / 3 = 8.
    if (diffGain < 0 || diffGain >= 127) {
        return false;
    }

    // The limiter's level and the last table index it rules.
    const int16_t limiterLvlX = static_cast<int16_t>(analogTarget - limiterOffset);
    // Converts the limiter level to a count of 3.01 dB steps. For 12 dB this is 2 + 98304 / 24660
    // = 5, so entries 0 to 4 follow the limiter.
    const int16_t limiterIdx =
        static_cast<int16_t>(2 + DivW32W16ResW16(static_cast<int32_t>(limiterLvlX) * (1 << 13), kLog10_2 / 2));
    const int16_t tmp16 = DivW32W16ResW16(limiterOffset + (kCompRatio >> 1), kCompRatio);
    const int32_t limiterLvl = targetLevelDbfs + tmp16;

    const uint16_t constMaxGain = kGenFuncTable[diffGain];  // Q8
    const int32_t den = 20 * static_cast<int32_t>(constMaxGain);  // Q8

    for (int i = 0; i < kTableSize; ++i) {
        // The compressor's input level for this entry, measured from diffGain.
        const int16_t t16 = static_cast<int16_t>((kCompRatio - 1) * (i - 1));
        int32_t tmp32 = t16 * static_cast<int32_t>(kLog10_2) + 1;  // Q14
        int32_t inLevel = DivW32W16(tmp32, kCompRatio);             // Q14
        inLevel = static_cast<int32_t>(diffGain) * (1 << 14) - inLevel;
        const uint32_t absInLevel = static_cast<uint32_t>(std::abs(inLevel));

        // log2(1 + 2^x) from the table with interpolation.
        const uint16_t intPart = static_cast<uint16_t>(absInLevel >> 14);
        const uint16_t fracPart = static_cast<uint16_t>(absInLevel & 0x3FFF);
        const uint16_t step = static_cast<uint16_t>(kGenFuncTable[intPart + 1] - kGenFuncTable[intPart]);
        uint32_t tmpU32no1 = static_cast<uint32_t>(step) * fracPart;      // Q22
        tmpU32no1 += static_cast<uint32_t>(kGenFuncTable[intPart]) << 14;  // Q22
        uint32_t logApprox = tmpU32no1 >> 8;                               // Q14
        // log2(1 + 2^-x) = log2(1 + 2^x) - x for a negative level.
        if (inLevel < 0) {
            // The table holds log2(1 + e^x), so x·log2(e) has to be subtracted. Large levels are
            // shifted right before the multiplication to keep the product in 32 bits. If that
            // shift exceeds the 6 bits needed for Q22, tmpU32no1 is shifted by the excess too, and
            // the last shift is shortened to match.
            const int zeros = NormU32(absInLevel);
            int zerosScale = 0;
            uint32_t tmpU32no2;
            if (zeros < 15) {
                tmpU32no2 = absInLevel >> (15 - zeros);
                tmpU32no2 *= kLogE_1;
                if (zeros < 9) {
                    zerosScale = 9 - zeros;
                    tmpU32no1 >>= zerosScale;
                } else {
                    tmpU32no2 >>= zeros - 9;
                }
            } else {
                tmpU32no2 = absInLevel * kLogE_1;
                tmpU32no2 >>= 6;
            }
            logApprox = 0;
            // Table rounding could make the difference negative, which would wrap to a huge
            // unsigned value; 0 is the right limit for a very low level.
            if (tmpU32no2 < tmpU32no1) {
                logApprox = (tmpU32no1 - tmpU32no2) >> (8 - zerosScale);
            }
        }
        // The gain in dB is maxGain - diffGain·log2(1 + e^x) / log2(1 + e^diffGain), so it tends
        // to maxGain for quiet input and is maxGain - diffGain at full scale. Both terms are kept
        // multiplied by constMaxGain, and den adds the factor 20 that turns dB into log10.
        int32_t numFIX = (maxGain * static_cast<int32_t>(constMaxGain)) * (1 << 6);  // Q14
        numFIX -= static_cast<int32_t>(logApprox) * diffGain;

        // The ratio, numFIX shifted as far as it goes.
        int zeros;
        // Normalising the numerator keeps the most quotient bits. A numerator that is tiny beside
        // den would need too large a shift, so den sets the shift in that case.
        if (numFIX > (den >> 8) || -numFIX > (den >> 8)) {
            zeros = NormW32(numFIX);
        } else {
            zeros = NormW32(den) + 8;
        }
        numFIX = static_cast<int32_t>(static_cast<int64_t>(numFIX) * (int64_t(1) << zeros));
        tmp32no1 = ShiftW32(den, zeros - 9);
        if (tmp32no1 == 0) {
            return false;
        }
        int32_t y32 = numFIX / tmp32no1;  // Q15
        // Rounds half away from zero on the way to Q14. With target 3 and gain 9, entry 1 gives
        // 1638 and then 819, which is 0.05, or 1 dB over 20.
        y32 = y32 >= 0 ? (y32 + 1) >> 1 : -((-y32 + 1) >> 1);

        // Under the limiter the gain puts the output at the limiter level whatever the input. With
        // target 3, the full-scale entry gets (0 - 49152 + 10) / 20 = -2457, which is -3 dB over
        // 20.
        if (limiterEnable && i < limiterIdx) {
            tmp32 = (i - 1) * static_cast<int32_t>(kLog10_2);
            tmp32 -= limiterLvl * (1 << 14);
            y32 = DivW32W16(tmp32 + 10, 20);
        }
        if (y32 > 39000) {
            tmp32 = static_cast<int32_t>(((static_cast<int64_t>(y32 >> 1) * kLog10 + 4096)) >> 13);  // Q14
        } else {
            tmp32 = static_cast<int32_t>((static_cast<int64_t>(y32) * kLog10 + 8192) >> 14);  // Q14
        }
        tmp32 += 16 << 14;  // the table is in Q16

        if (tmp32 > 0) {
            const int ip = tmp32 >> 14;
            const int32_t fp = tmp32 & 0x3FFF;
            int32_t tmp32no2;
            // 2^x for the fraction is drawn as two straight lines that meet at one half, where
            // both give 6433. The 819 from the example becomes 2721 + (16 << 14), so ip = 16, the
            // fraction yields 2136, and the entry is 65536 + 2136·4 = 74080, about 1.13.
            if ((fp >> 13) != 0) {
                const int32_t k = (2 << 14) - constLinApprox;
                tmp32no2 = (1 << 14) - fp;
                tmp32no2 *= k;
                tmp32no2 >>= 13;
                tmp32no2 = (1 << 14) - tmp32no2;
            } else {
                const int32_t k = constLinApprox - (1 << 14);
                tmp32no2 = (fp * k) >> 13;
            }
            // 1 << 31 would not fit the signed table entry.
            if (ip > 30) {
                return false;
            }
            gainTable[i] = (1 << ip) + ShiftW32(static_cast<uint16_t>(tmp32no2), ip - 14);
        } else {
            gainTable[i] = 0;
        }
    }
    return true;
}

namespace {

int16_t Target(uint32_t params)
{
    // The 16 bits are read as signed, so 0xFFFF becomes -1 and ValidParams refuses it.
    return static_cast<int16_t>(params & 0xFFFFu);
}

int16_t Gain(uint32_t params)
{
    return static_cast<int16_t>(params >> 16);
}

// Rebuilds only the table. Envelopes and the running gain stay as they are, so after a change of
// settings the next frame ramps from the old gain to the new one.
bool BuildTable(Channel &c, uint32_t params, bool limiter)
{
    const int16_t target = Target(params);
    const int16_t gain = Gain(params);
    const int16_t comp = static_cast<int16_t>(target + gain);
    return CalculateGainTable(c.gainTable, comp, target, limiter, comp);
}

void InitChannel(Channel &c)
{
    c.capacitorSlow = 0;
    c.capacitorFast = 0;
    // 1.0 in Q16, so the first frame starts its ramp from unchanged volume.
    c.gain = 65536;
    c.gatePrevious = 0;
    InitVad(c.vad);
}

// The digital stage over one frame: the low band analyses, c.full is scaled into c.scaled.
// Returns the frame's energy at 4 kHz.
uint32_t DigitalStage(Channel &c)
{
    int32_t gains[kSub + 1];
    int32_t env[kSub];
    uint32_t energy = 0;
    int16_t logratio = ProcessVad(c.vad, c.low, &energy);
    // The far-end estimate is this same estimate: once it has settled, the ratio is halved.
    if (c.vad.counter > 10) {
        logratio = static_cast<int16_t>((3 * static_cast<int32_t>(logratio) - c.vad.logRatio) >> 2);
    }
    const int16_t upper = 1024;
    const int16_t lower = 0;
    int16_t decay;
    // decay is the share, in 1/65536, that the slow envelope loses per subframe. Without voice it
    // is 0 and the envelope holds, so pauses do not raise the gain; a ratio of 512 gives -33, and
    // 1024 or more gives -65.
    if (logratio > upper) {
        decay = -65;
    } else if (logratio < lower) {
        decay = 0;
    } else {
        decay = static_cast<int16_t>(((lower - logratio) * 65) >> 10);
    }

    for (int k = 0; k < kSub; ++k) {
        int32_t maxNrg = 0;
        for (int n = 0; n < kSubLow; ++n) {
            const int32_t x = c.low[k * kSubLow + n];
            maxNrg = std::max(maxNrg, x * x);
        }
        env[k] = maxNrg;
    }

    gains[0] = c.gain;
    int zeros = 0;
    int16_t frac = 0;
    for (int k = 0; k < kSub; ++k) {
        c.capacitorFast = ScaleDiff32(-1000, c.capacitorFast, c.capacitorFast);
        // The decay comes first and the peak is compared afterwards, so a louder subframe takes
        // effect at full height in the same millisecond.
        if (env[k] > c.capacitorFast) {
            c.capacitorFast = env[k];
        }
        if (env[k] > c.capacitorSlow) {
            c.capacitorSlow = ScaleDiff32(500, env[k] - c.capacitorSlow, c.capacitorSlow);
        } else {
            c.capacitorSlow = ScaleDiff32(decay, c.capacitorSlow, c.capacitorSlow);
        }
        const int32_t level = std::max(c.capacitorFast, c.capacitorSlow);
        // Leading zeros pick the table entry and the 12 bits after the top one interpolate towards
        // the next louder entry. A level of 3·2^28 has zeros = 2 and frac = 2048, halfway between
        // entries 2 and 1. Peaks squared reach at most 2^30, so entries 0 to 31 are used.
        zeros = level == 0 ? 31 : NormU32(static_cast<uint32_t>(level));
        zeros = std::max(zeros, 1);
        const uint32_t norm = (static_cast<uint32_t>(level) << zeros) & 0x7FFFFFFFu;
        frac = static_cast<int16_t>(norm >> 19);  // Q12
        const int64_t d = (static_cast<int64_t>(c.gainTable[zeros - 1]) - c.gainTable[zeros]) * frac;
        gains[k + 1] = static_cast<int32_t>(c.gainTable[zeros] + (d >> 12));
    }

    // The gate lowers the gain while no one speaks.
    int32_t zLevel = (zeros << 9) - (frac >> 3);
    int zerosFast = c.capacitorFast == 0 ? 31 : NormU32(static_cast<uint32_t>(c.capacitorFast));
    const uint32_t normFast = (static_cast<uint32_t>(c.capacitorFast) << zerosFast) & 0x7FFFFFFFu;
    const int32_t zFast = (zerosFast << 9) - static_cast<int32_t>(normFast >> 22);
    int32_t gate = 1000 + zFast - zLevel - c.vad.stdShortTerm;
    if (gate < 0) {
        c.gatePrevious = 0;
    } else {
        // Smooths with 7/8 of the previous value so that the gain reduction sets in gradually,
        // while a negative gate resets it at once when speech returns.
        gate = (gate + c.gatePrevious * 7) >> 3;
        c.gatePrevious = static_cast<int16_t>(std::min<int32_t>(gate, 32767));
    }
    if (gate > 0) {
        // Shrinks the gap to gainTable[0] to between 178/256 and all of it. A gate just above 0
        // gives adj = 78 and 256/256, no change; 1000 gives 46 and 224/256; 2500 or more gives
        // 178/256.
        const int32_t adj = gate < 2500 ? (2500 - gate) >> 5 : 0;
        for (int k = 0; k < kSub; ++k) {
            const int32_t over = gains[k + 1] - c.gainTable[0];
            int32_t t;
            if (over > 8388608) {
                t = (over >> 8) * (178 + adj);
            } else {
                t = (over * (178 + adj)) >> 8;
            }
            gains[k + 1] = c.gainTable[0] + t;
        }
    }

    // No gain that would drive the loudest sample of a subframe past full scale.
    for (int k = 0; k < kSub; ++k) {
        int shift = 10;
        // Large gains need a larger shift so that the squared gain stays in range; limit is
        // shifted by the same measure and the comparison keeps its meaning.
        if (gains[k + 1] > 47453132) {
            shift = 16 - NormW32(gains[k + 1]);
        }
        int64_t g = (gains[k + 1] >> shift) + 1;
        g *= g;
        const int64_t limit = ShiftW32(32767, 2 * (1 - shift + 10));
        // Compares squared peak times squared gain with squared full scale, and lowers the gain by
        // 253/256 per pass. A peak of -32768 at gain 65536 gives 135200 against 131068; 64768
        // gives 131072, still too much; 64009 gives 127008 and ends the loop.
        while (static_cast<int64_t>(Mul32((env[k] >> 12) + 1, static_cast<int32_t>(std::min<int64_t>(g, INT32_MAX)))) >
               limit) {
            // Dividing first keeps the product with 253 inside 32 bits for large gains.
            if (gains[k + 1] > 8388607) {
                gains[k + 1] = (gains[k + 1] / 256) * 253;
            } else {
                gains[k + 1] = (gains[k + 1] * 253) / 256;
            }
            g = (gains[k + 1] >> shift) + 1;
            g *= g;
            // The + 1 above keeps g at 1 or more even for a gain of 0, so without this exit the
            // loop might not end.
            if (gains[k + 1] == 0) {
                break;
            }
        }
    }
    // A reduction comes one subframe before an increase.
    for (int k = 1; k < kSub; ++k) {
        if (gains[k] > gains[k + 1]) {
            gains[k] = gains[k + 1];
        }
    }
    c.gain = gains[kSub];

    // The gain moves linearly within each subframe; each step scales one low-band sample and its
    // three full-band samples.
    for (int k = 0; k < kSub; ++k) {
        const int32_t delta = gains[k + 1] - gains[k];
        // Four extra fraction bits let the 16 additions of delta land exactly on gains[k + 1]. The
        // loop overwrites c.low, so the voice estimate and env must be taken before it.
        int64_t gain32 = static_cast<int64_t>(gains[k]) * 16;
        for (int n = 0; n < kSubLow; ++n) {
            const int lowIdx = k * kSubLow + n;
            int16_t *out = &c.scaled[3 * lowIdx];
            const int16_t *in = &c.full[3 * lowIdx];
            // Only the first subframe starts from a gain that was not checked against its own
            // peak, so it is probed for overflow. The probe works at 1/8 scale: 30000 at gain 2.0
            // gives 7500, above 4095, and goes to full scale.
            if (k == 0) {
                const int64_t probe = (static_cast<int64_t>(c.low[lowIdx]) * ((gain32 + 127) >> 7)) >> 16;
                if (probe > 4095 || probe < -4096) {
                    const int16_t full = probe > 0 ? 32767 : -32768;
                    c.low[lowIdx] = full;
                    out[0] = out[1] = out[2] = full;
                    // continue skips the addition at the end of the loop, so the ramp has to
                    // advance here as well.
                    gain32 += delta;
                    continue;
                }
                c.low[lowIdx] = Sat16((static_cast<int64_t>(c.low[lowIdx]) * (gain32 >> 4)) >> 16);
                for (int j = 0; j < 3; ++j) {
                    const int64_t p = (static_cast<int64_t>(in[j]) * ((gain32 + 127) >> 7)) >> 16;
                    out[j] = p > 4095 ? 32767 : p < -4096 ? -32768 : Sat16((int64_t(in[j]) * (gain32 >> 4)) >> 16);
                }
            } else {
                c.low[lowIdx] = Sat16((static_cast<int64_t>(c.low[lowIdx]) * (gain32 >> 4)) >> 16);
                for (int j = 0; j < 3; ++j) {
                    out[j] = Sat16((static_cast<int64_t>(in[j]) * (gain32 >> 4)) >> 16);
                }
            }
            gain32 += delta;
        }
    }
    return energy;
}

// One 480-sample frame of a channel from its input FIFO to its output FIFO.
void ProcessFrame(Channel &c)
{
    for (uint32_t i = 0; i < kFrame; ++i) {
        c.full[i] = c.inFifo[i];
        c.frame[i] = static_cast<float>(c.inFifo[i]);
    }
    // Without the outside library the bands keep what they held (zeros at first).
    ThreeBandAnalysis(c.frame, c.bands, c.bandWork, kFrame);
    for (uint32_t i = 0; i < kBand; ++i) {
        const float v = c.bands[i];
        // Clamping before the conversion matters because casting a float outside the 16-bit range
        // is undefined.
        c.low[i] = v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : static_cast<int16_t>(v);
    }
    const uint32_t energy = DigitalStage(c);
    // The stage runs even for frames that will pass unscaled, so its envelopes and gain stay
    // current. The two means react slowly; the energy test lets a sudden louder frame leave the
    // quiet state at once.
    const bool low = c.vad.meanShortTerm < -14999 && c.vad.meanLongTerm < -24999 && energy <= 3000;
    int16_t *dst = &c.outFifo[c.outFill];
    if (low) {
        std::memcpy(dst, c.full, sizeof(c.full));
        c.resume = true;
    } else if (c.resume) {
        // The weight of the scaled signal rises from 0 at the first sample over one half at sample
        // 240 to 479/480 at the last, so no step is heard when scaling resumes.
        for (uint32_t i = 0; i < kFrame; ++i) {
            dst[i] = static_cast<int16_t>((static_cast<int32_t>(i) * c.scaled[i] +
                                           static_cast<int32_t>(kFrame - i) * c.full[i]) /
                                          static_cast<int32_t>(kFrame));
        }
        c.resume = false;
    } else {
        std::memcpy(dst, c.scaled, sizeof(c.scaled));
    }
    c.lowLevel = low;
    c.outFill += kFrame;
    // The remaining samples may overlap their new place, hence memmove.
    std::memmove(c.inFifo, c.inFifo + kFrame, (c.inFill - kFrame) * sizeof(int16_t));
    c.inFill -= kFrame;
}

bool ValidParams(uint32_t params)
{
    const int16_t target = Target(params);
    const int16_t gain = Gain(params);
    // These ranges limit target + gain to 40, which keeps diffGain at 27 or less, well inside the
    // table.
    return target >= 0 && target <= FAGC_MAX_TARGET_DB && gain >= 0 && gain <= FAGC_MAX_GAIN_DB;
}

}  // namespace

// Replaces the allocator for every later creation; null brings back malloc. FAGCDelete releases
// with std::free, so the function must return memory that std::free accepts.
void SetAllocSeam(AllocFunc alloc)
{
    g_alloc = alloc;
}

bool View(const void *handle, uint32_t channel, ChannelView *view)
{
    const Instance *inst = static_cast<const Instance *>(handle);
    if (inst == nullptr || view == nullptr || channel >= inst->channels || inst->ch[channel] == nullptr) {
        return false;
    }
    // The view is filled by position, so the order here must follow the order of ChannelView's
    // fields.
    const Channel &c = *inst->ch[channel];
    *view = ChannelView{c.gainTable, c.capacitorSlow, c.capacitorFast, c.gain, c.vad.meanShortTerm,
                        c.vad.meanLongTerm, c.vad.counter, c.vad.logRatio, c.lowLevel, c.inFill, c.outFill,
                        c.full, c.scaled};
    return true;
}

// The count advances once per accepted FAGCProcess call, whatever its length, not once per
// 480-sample frame. It returns to 0 after kFrameCounterTop.
uint32_t Frames(const void *handle)
{
    return handle != nullptr ? static_cast<const Instance *>(handle)->frames : 0;
}

}  // namespace fagc

using fagc::Channel;
using fagc::Instance;

extern "C" int32_t FAGCGetVersion(const char **version)
{
    if (version == nullptr) {
        return 1;
    }
    *version = FAGC_VERSION;
    return 0;
}

extern "C" void FAGCDelete(void *handle)
{
    Instance *inst = static_cast<Instance *>(handle);
    if (inst == nullptr) {
        return;
    }
    // Visits both slots whatever the channel count, as freeing null does nothing. FAGCCreate can
    // therefore use this on an instance that is only partly built.
    for (Channel *c : inst->ch) {
        std::free(c);
    }
    std::free(inst);
}

extern "C" void *FAGCCreate(uint8_t enable, uint32_t rateIdx, uint32_t channels, uint32_t params, uint8_t limiter,
                            int32_t *err)
{
    int32_t dummy = 0;
    int32_t &e = err != nullptr ? *err : dummy;
    // Rate codes below FAGC_RATE_48K are accepted here, but FAGCProcess does no work for them.
    if ((channels != 1u && channels != 2u) || rateIdx > FAGC_MAX_RATE_IDX || !fagc::ValidParams(params)) {
        e = FAGC_ERR_PARAM;
        return nullptr;
    }
    Instance *inst = static_cast<Instance *>(fagc::Alloc(sizeof(Instance)));
    if (inst == nullptr) {
        e = FAGC_ERR_NO_MEMORY;
        return nullptr;
    }
    inst->enable = enable;
    inst->inited = 1;
    inst->rateIdx = rateIdx;
    inst->channels = channels;
    inst->params = params;
    inst->limiter = limiter;
    for (uint32_t i = 0; i < channels; ++i) {
        inst->ch[i] = static_cast<Channel *>(fagc::Alloc(sizeof(Channel)));
        if (inst->ch[i] == nullptr) {
            FAGCDelete(inst);
            e = FAGC_ERR_NO_MEMORY;
            return nullptr;
        }
        fagc::InitChannel(*inst->ch[i]);
        if (!fagc::BuildTable(*inst->ch[i], params, limiter != 0)) {
            FAGCDelete(inst);
            e = FAGC_ERR_PARAM;
            return nullptr;
        }
    }
    e = FAGC_OK;
    return inst;
}

extern "C" int32_t FAGCProcess(void *handle, const int16_t *in, int16_t *out, uint32_t samplesPerChannel)
{
    Instance *inst = static_cast<Instance *>(handle);
    if (inst == nullptr || in == nullptr || out == nullptr) {
        return FAGC_ERR_NULL;
    }
    // Returns success with out left as the caller passed it; nothing is stored or counted. Samples
    // already in the FIFOs stay there until processing is enabled again.
    if (inst->enable == 0 || inst->rateIdx != FAGC_RATE_48K || (inst->channels != 1u && inst->channels != 2u)) {
        return FAGC_OK;
    }
    const uint32_t n = samplesPerChannel;
    // More than the FIFOs can take beside what they hold is refused whole: nothing is dropped.
    for (uint32_t ch = 0; ch < inst->channels; ++ch) {
        const Channel &c = *inst->ch[ch];
        if (n > fagc::kFifo - c.inFill || n > fagc::kFifo - c.outFill) {
            AudsLog(AUDM_LOG_LEVEL_ERR, "fagc", __LINE__, "FAGCProcess: %u samples do not fit the FIFO (%u held)", n,
                    c.inFill);
            return FAGC_ERR_PARAM;
        }
    }
    inst->frames = inst->frames >= fagc::kFrameCounterTop ? 0u : inst->frames + 1u;
    for (uint32_t ch = 0; ch < inst->channels; ++ch) {
        Channel &c = *inst->ch[ch];
        std::memcpy(&c.inFifo[c.inFill], in + static_cast<size_t>(ch) * n, n * sizeof(int16_t));
        c.inFill += n;
        // A frame waits in the input FIFO if the output FIFO has no room for it.
        while (c.inFill >= fagc::kFrame && c.outFill + fagc::kFrame <= fagc::kFifo) {
            fagc::ProcessFrame(c);
        }
        // Output is delivered as a whole block of n or not at all. With calls of 160 samples the
        // first two leave out untouched; the third completes a frame, delivers 160 and keeps 320
        // for the next two calls.
        if (c.outFill >= n) {
            std::memcpy(out + static_cast<size_t>(ch) * n, c.outFifo, n * sizeof(int16_t));
            std::memmove(c.outFifo, c.outFifo + n, (c.outFill - n) * sizeof(int16_t));
            c.outFill -= n;
        }
    }
    return FAGC_OK;
}

extern "C" int32_t FAGCControl(void *handle, uint32_t type, FagcCtrlRecord *record)
{
    Instance *inst = static_cast<Instance *>(handle);
    if (inst == nullptr || record == nullptr || type > FAGC_CTRL_GET) {
        return FAGC_ERR_PARAM;
    }
    switch (type) {
        case FAGC_CTRL_SET_ENABLE:
            inst->enable = record->enable;
            break;
        case FAGC_CTRL_SET_PARAM: {
            // Out-of-range values would leave the table generator's domain: kept to the ranges a
            // creation accepts.
            const int16_t target = std::min<int16_t>(FAGC_MAX_TARGET_DB, std::max<int16_t>(0, record->target));
            const int16_t gain = std::min<int16_t>(FAGC_MAX_GAIN_DB, std::max<int16_t>(0, record->compressGain));
            if (target != record->target || gain != record->compressGain) {
                AudsLog(AUDM_LOG_LEVEL_WARN, "fagc", __LINE__, "FAGCControl: target %d gain %d kept to %d %d",
                        record->target, record->compressGain, target, gain);
            }
            inst->params = FAGC_PARAMS(target, gain);
            inst->limiter = record->limiter;
            // The tables are rebuilt in place while the FIFOs and envelopes stay, so queued
            // samples are processed with the new settings.
            for (uint32_t ch = 0; ch < inst->channels; ++ch) {
                (void)fagc::BuildTable(*inst->ch[ch], inst->params, inst->limiter != 0);
            }
            break;
        }
        default: {
            // Value initialisation also zeroes the reserved bytes, so the caller gets a fully
            // defined record.
            FagcCtrlRecord r{};
            r.enable = inst->enable;
            r.inited = inst->inited;
            r.zero = inst->zero;
            r.rateIdx = inst->rateIdx;
            r.channels = inst->channels;
            r.target = fagc::Target(inst->params);
            r.compressGain = fagc::Gain(inst->params);
            r.limiter = inst->limiter;
            *record = r;
            break;
        }
    }
    return FAGC_OK;
}
