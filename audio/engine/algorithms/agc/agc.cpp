// The automatic gain control object: a module with a function table and memory records, a
// creation layer over it, and the fixed-point core (DC filter, peak follower, four-state level
// controller, per-sample gain ramp). The gains decided from a frame are applied to the frame
// before it, which gives the controller one frame of look-ahead. Products of Q24 gains and Q15
// factors use 64 bits.
#include <cstdlib>
#include <cstring>
#include <new>

#include "agc_api.h"
#include "agc_activity.h"

namespace {

constexpr int32_t kOne = 0x1000000; // 1.0 with 24 fraction bits
constexpr int32_t kTwo = 0x2000000;
constexpr uint32_t kDefaultRecords = 4u;
constexpr uint32_t kInstanceAlign = 8u;
constexpr uint32_t kInstanceSpace = 17u;
constexpr uint32_t kInstanceAttrs = 1u;
struct RateRow {
    uint32_t rate;
    uint32_t frame10;
    uint32_t frame8;
    uint32_t chnBytes;
    int16_t peakSmooth;
    int16_t dcCoef;
    int16_t rise;
    int16_t fall;
    int16_t release;
    int16_t atten;
};
const RateRow kRates[6] = {
    {8000u, 80u, 64u, 320u, 22938, 393, 32212, 24159, 19660, 16777},
    {16000u, 160u, 128u, 640u, 16384, 197, 16106, 12080, 9830, 8389},
    {0u, 0u, 0u, 0u, 0, 0, 0, 0, 0, 0},
    {32000u, 320u, 256u, 1280u, 11100, 99, 8053, 6040, 4915, 4194},
    {0u, 0u, 0u, 0u, 0, 0, 0, 0, 0, 0},
    {48000u, 480u, 384u, 1920u, 6554, 66, 5369, 4027, 3277, 2796},
};
const int32_t kAttenGains[5] = {0x1000000, 11877359, 0x800000, 5952781, 0x400000};
const int32_t kMaxGains[7] = {0x1000000, 0x16A09E7, 0x2000000, 0x2830AFD, 0x2D1818B, 0x3000000, 0x4000000};

bool RateOk(uint32_t idx) { return idx < 6u && kRates[idx].rate != 0u; }

// The speech peak level follows a high percentile of the frame levels: it climbs by 1/32 on a
// frame above it and sinks by 1/500 on one below (1/125 on one below a quarter of it, so a talker
// who turns 15 dB quieter is followed within seconds). 500/32 puts it near the 94th percentile.
constexpr int32_t kPeakRiseShift = 5;
constexpr int32_t kPeakSink = 500;
constexpr int32_t kPeakSinkFar = 125;

// The core's state at the start of the state memory; the channels' work buffers follow.
struct AgcCore {
    int32_t channels;
    int32_t frameLen;
    int32_t gain;
    int32_t maxGain;
    int32_t threshold;
    int16_t peakSmooth, dcCoef, rise, fall, release, atten;
    int16_t upper, lower, middle, pad;
    int32_t attenSetting;
    int32_t avgGain; // Q15
    int32_t ctrlState;
    int32_t step;
    int32_t history[3];
    int32_t hold;
    int32_t dc[AGC_MAX_CHANNELS];
    int32_t peak[AGC_MAX_CHANNELS];
    int32_t level[AGC_MAX_CHANNELS];
    int32_t speechPeak; // the level that about one speech frame in sixteen passes
};
static_assert(sizeof(AgcCore) <= AGC_STATE_FIXED_BYTES, "core state fits the fixed part");

struct AgcInstance;

struct AgcFxns {
    const void *implId;
    void (*activate)(AgcInstance *);
    uint32_t (*alloc)(const AgcCreateParam *, AgcMemRecord *, uint32_t *count);
    uint32_t (*control)(AgcInstance *, uint32_t, AgcStatus *);
    void (*deactivate)(AgcInstance *);
    uint32_t (*free)(AgcInstance *, AgcMemRecord *);
    uint32_t (*init)(AgcInstance *, const AgcMemRecord *, const AgcCreateParam *);
    void (*moved)(AgcInstance *);
    uint32_t (*numAlloc)(void);
    uint32_t (*process)(AgcInstance *, const int16_t *, int16_t *);
    uint32_t magic;
};

struct AgcInstance {
    const AgcFxns *fxns;
    uint32_t frameLen;
    uint32_t stateSize;
    uint32_t channels;
    void *state;
    uint32_t magic;
    uint32_t attenIdx;
    uint32_t maxGainIdx;
    uint32_t rateIdx;
    uint32_t memMode;
};

int16_t Sat16(int64_t v) { return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)); }

int16_t *Work(AgcInstance *inst, uint32_t ch)
{
    return reinterpret_cast<int16_t *>(static_cast<uint8_t *>(inst->state) + AGC_STATE_FIXED_BYTES) +
           static_cast<size_t>(ch) * 2u * inst->frameLen;
}

// A Q24 value times a Q15 factor, rounded when reduced by 2^15, then shifted further (truncating).
int32_t MulQ15(int64_t q24, int32_t factor, int shift)
{
    const int64_t p = q24 * factor;
    const int64_t r = (p + (1 << 14)) >> 15;
    return static_cast<int32_t>(r >> shift);
}

// numerator / (den) as a Q24 ratio, formed with 15 fraction bits.
int32_t RatioQ24(int32_t num, int32_t den)
{
    const int64_t q15 = (static_cast<int64_t>(num) << 15) / (den > 0 ? den : 1);
    const int64_t q24 = q15 << 9;
    return static_cast<int32_t>(q24 > 0x7FFFFFFF ? 0x7FFFFFFF : q24);
}

int32_t AttenStep(const AgcCore &c, int32_t level, int32_t gain, int shift)
{
    const int64_t ratioQ10 = (static_cast<int64_t>(level) << 10) / (c.lower > 0 ? c.lower : 1);
    const int64_t scaled = (ratioQ10 * (static_cast<int64_t>(gain) - kOne)) >> 10;
    return static_cast<int32_t>(((scaled * c.atten) >> 15) >> shift);
}

// The gain after sample i of a ramp from g with step s towards t, capped by the maximum.
struct Ramp {
    int32_t start;
    int32_t step;
    int32_t target;
    int32_t maxGain;
    int32_t Next(int32_t g) const
    {
        int64_t n = static_cast<int64_t>(g) + step;
        if (n > maxGain) {
            n = maxGain;
        }
        if ((step > 0 && n > target) || (step < 0 && n < target)) {
            n = target;
        }
        return static_cast<int32_t>(n);
    }
    // The frame's average gain (Q24) and the gain after it.
    int32_t Average(int32_t frameLen, int32_t *end) const
    {
        int64_t sum = 0;
        int32_t g = start;
        for (int32_t i = 0; i < frameLen; ++i) {
            g = Next(g);
            sum += g;
        }
        *end = g;
        return static_cast<int32_t>(sum / frameLen);
    }
};

// The largest gain (Q24) that keeps a sample of the given magnitude inside 16 bits after the
// output's rounding.
int32_t HeadroomGain(int32_t peak)
{
    if (peak <= 0) {
        return 0x7FFFFFFF;
    }
    const int64_t g = ((static_cast<int64_t>(32767) << 24) - (int64_t{1} << 23)) / peak;
    return static_cast<int32_t>(g > 0x7FFFFFFF ? 0x7FFFFFFF : g);
}

void TrackSpeechPeak(AgcCore *c, int32_t level)
{
    int32_t &p = c->speechPeak;
    if (p <= 0) {
        p = level > 0 ? level : 1;
    } else if (level > p) {
        p += (p >> kPeakRiseShift) + 1;
    } else {
        p -= p / (static_cast<int64_t>(level) * 4 < p ? kPeakSinkFar : kPeakSink);
    }
}

// A rise worth making: the target is the maximum gain, or lies more than about 1 dB (9/8) above
// the gain. Smaller ones only followed the spread of the syllables' peaks.
bool RiseWorthMaking(int32_t target, int32_t gain, int32_t maxGain)
{
    return target >= maxGain || static_cast<int64_t>(target) * 8 > static_cast<int64_t>(gain) * 9;
}

void InitCore(AgcInstance *inst)
{
    memset(inst->state, 0, inst->stateSize);
    auto *c = static_cast<AgcCore *>(inst->state);
    const RateRow &r = kRates[inst->rateIdx];
    c->channels = static_cast<int32_t>(inst->channels);
    c->frameLen = static_cast<int32_t>(inst->frameLen);
    c->gain = kOne;
    c->maxGain = 0x25EB852;
    c->threshold = kAgcDefaultActivity;
    c->peakSmooth = r.peakSmooth;
    c->dcCoef = r.dcCoef;
    c->rise = r.rise;
    c->fall = r.fall;
    c->release = r.release;
    c->atten = r.atten;
    c->upper = 8000;
    c->lower = 6000;
    c->middle = 7000;
    c->attenSetting = 11744051;
    c->avgGain = 32767;
}

uint32_t ProcessCore(AgcInstance *inst, const int16_t *in, int16_t *out)
{
    auto *c = static_cast<AgcCore *>(inst->state);
    const int32_t n = c->frameLen;
    int32_t framePeak = 0;
    bool speech = false;
    for (int32_t ch = 0; ch < c->channels; ++ch) {
        const int16_t *x = in + static_cast<size_t>(ch) * n;
        int16_t *w = Work(inst, static_cast<uint32_t>(ch));
        int64_t absSum = 0;
        int32_t maxP = 0;
        for (int32_t i = 0; i < n; ++i) {
            const int64_t y = static_cast<int64_t>(x[i]) * 32768 - c->dc[ch];
            c->dc[ch] = static_cast<int32_t>(c->dc[ch] + ((y * c->dcCoef) >> 15));
            const int16_t s = Sat16((y + (1 << 14)) >> 15);
            w[n + i] = s;
            const int32_t a = s < 0 ? -s : s;
            c->peak[ch] = static_cast<int32_t>((static_cast<int64_t>(c->peak[ch]) * (32768 - c->peakSmooth) +
                                                static_cast<int64_t>(a) * c->peakSmooth) >> 15);
            maxP = c->peak[ch] > maxP ? c->peak[ch] : maxP;
            absSum += a;
        }
        const int32_t mean = static_cast<int32_t>(absSum / n);
        c->level[ch] = static_cast<int32_t>((static_cast<int64_t>(c->level[ch]) * 17768 + static_cast<int64_t>(mean) * 15000) >> 15);
        speech = speech || c->level[ch] > 2 * c->threshold;
        framePeak = maxP > framePeak ? maxP : framePeak;
    }
    c->history[2] = c->history[1];
    c->history[1] = c->history[0];
    c->history[0] = framePeak;
    const int32_t level = (c->history[0] + c->history[1] + c->history[2]) / 3;
    if (speech) {
        TrackSpeechPeak(c, level);
    }

    Ramp ramp = {c->gain, 0, c->gain, c->maxGain};
    if (speech) {
        const int32_t decayed = static_cast<int32_t>((static_cast<int64_t>(c->hold) * 32047) >> 15);
        c->hold = level > decayed ? level : decayed;
        const bool atHold = level == c->hold;
        const int32_t tu = RatioQ24(c->upper, level + 1) < kTwo ? RatioQ24(c->upper, level + 1) : kTwo;
        // The gain the lower threshold asks for is read from the speech peak level, not from this
        // frame's: frame by frame it swung with every syllable, and the gain with it.
        const int32_t tlRaw = RatioQ24(c->lower, c->speechPeak + 1);
        const int32_t tl = tlRaw < c->maxGain ? tlRaw : c->maxGain;
        int32_t st = c->ctrlState;
        switch (st) {
        case 0:
            if (level > c->upper) {
                st = 1;
            } else if (level > c->lower && level < c->upper) {
                st = 3;
                c->step = AttenStep(*c, level, c->gain, 13);
            }
            break;
        case 1:
            st = level <= c->upper ? 2 : 1;
            break;
        case 2:
            st = level > c->upper ? 1 : ((atHold && level < c->lower) ? 0 : 2);
            break;
        default:
            st = level > c->upper ? 1 : (atHold ? 0 : 3);
            break;
        }
        switch (st) {
        case 0: {
            const int32_t t = tl > kOne ? tl : kOne;
            const int64_t diff = static_cast<int64_t>(t) - c->gain;
            ramp.target = t;
            ramp.step = diff >= 0 ? MulQ15(diff, c->rise, 13) : MulQ15(diff, c->fall, 12);
            if (diff > 0 && !RiseWorthMaking(t, c->gain, c->maxGain)) {
                ramp.target = c->gain;
                ramp.step = 0;
            }
            break;
        }
        case 1:
            ramp.target = tu;
            ramp.step = MulQ15(static_cast<int64_t>(tu) - c->gain, c->release, 6);
            break;
        case 2:
            ramp.target = kOne;
            ramp.step = MulQ15(static_cast<int64_t>(kOne) - c->gain, c->release, 6);
            break;
        default:
            ramp.target = kOne;
            ramp.step = -c->step;
            break;
        }
        int32_t end = 0;
        int32_t avg = ramp.Average(n, &end);
        const int32_t gained = static_cast<int32_t>((static_cast<int64_t>(level) * (avg >> 9)) >> 15);
        if ((st == 0 || st == 3) && gained > c->upper) {
            const int32_t t = RatioQ24(c->upper, level + 1);
            ramp.target = t < c->maxGain ? t : c->maxGain;
            ramp.step = MulQ15(static_cast<int64_t>(t) - c->gain, c->release, 6);
            st = 3;
            avg = ramp.Average(n, &end);
        } else if (st == 0 && gained > c->middle) {
            st = 3;
            c->step = AttenStep(*c, level, c->gain, 12);
        } else if (st == 0 && gained > c->lower) {
            st = 3;
            c->step = AttenStep(*c, level, c->gain, 13);
        }
        c->ctrlState = st;
        c->avgGain = avg >> 9;
        c->gain = end;
    } else {
        c->avgGain = c->gain >> 9;
    }
    // The samples about to leave are known: no gain may lift one of them past full scale. The cap
    // holds for the whole frame and becomes the controller's gain, which its ramps then release.
    int32_t delayedPeak = 0;
    for (int32_t ch = 0; ch < c->channels; ++ch) {
        const int16_t *w = Work(inst, static_cast<uint32_t>(ch));
        for (int32_t i = 0; i < n; ++i) {
            const int32_t a = w[i] < 0 ? -static_cast<int32_t>(w[i]) : w[i];
            delayedPeak = a > delayedPeak ? a : delayedPeak;
        }
    }
    const int32_t cap = HeadroomGain(delayedPeak);
    int64_t appliedSum = 0;
    bool capped = false;
    for (int32_t ch = 0; ch < c->channels; ++ch) {
        int16_t *w = Work(inst, static_cast<uint32_t>(ch));
        int16_t *y = out + static_cast<size_t>(ch) * n;
        int32_t g = ramp.start;
        for (int32_t i = 0; i < n; ++i) {
            g = speech ? ramp.Next(g) : ramp.start;
            const int32_t a = g < cap ? g : cap;
            capped = capped || a != g;
            appliedSum += ch == 0 ? a : 0;
            y[i] = Sat16((static_cast<int64_t>(w[i]) * a + (1 << 23)) >> 24);
        }
        // The newer frame, whose levels decided these gains, is the next call's output.
        memmove(w, w + n, static_cast<size_t>(n) * sizeof(int16_t));
    }
    if (capped) {
        // The frame left at the capped gain; the controller carries on from there.
        c->gain = c->gain < cap ? c->gain : cap;
        c->avgGain = static_cast<int32_t>(appliedSum / n) >> 9;
    }
    return AGC_OK;
}

// --- the module ---

uint32_t ModNumAlloc() { return 2u; }

uint32_t ModAlloc(const AgcCreateParam *p, AgcMemRecord *rec, uint32_t *count)
{
    rec[0] = {static_cast<uint32_t>(sizeof(AgcInstance)), kInstanceAlign, kInstanceSpace, kInstanceAttrs, nullptr};
    uint32_t size = 0;
    (void)AgcGetMemSize(p->rateIdx, p->channels, &size);
    if (p->memMode == AGC_MEM_CALLER) {
        if (p->state == nullptr) {
            return AGC_ERR_NULL;
        }
        if ((reinterpret_cast<uintptr_t>(p->state) & 7u) != 0u) {
            return AGC_ERR_ALIGN;
        }
        if (p->stateSize != size) {
            return AGC_ERR_MEM_SIZE;
        }
        *count = 1u;
        return AGC_OK;
    }
    if (p->memMode != AGC_MEM_SELF) {
        return AGC_ERR_MEM_MODE;
    }
    rec[1] = {size, 8u, kInstanceSpace, kInstanceAttrs, nullptr};
    *count = 2u;
    return AGC_OK;
}

uint32_t ModFree(AgcInstance *inst, AgcMemRecord *rec)
{
    rec[0] = {static_cast<uint32_t>(sizeof(AgcInstance)), kInstanceAlign, kInstanceSpace, kInstanceAttrs, inst};
    if (inst->memMode == AGC_MEM_SELF) {
        rec[1] = {inst->stateSize, 8u, kInstanceSpace, kInstanceAttrs, inst->state};
        return 2u;
    }
    return 1u;
}

uint32_t ModInit(AgcInstance *inst, const AgcMemRecord *rec, const AgcCreateParam *p)
{
    inst->frameLen = p->frameLen;
    (void)AgcGetMemSize(p->rateIdx, p->channels, &inst->stateSize);
    inst->channels = p->channels;
    inst->rateIdx = p->rateIdx;
    inst->memMode = p->memMode;
    inst->state = p->memMode == AGC_MEM_CALLER ? p->state : rec[1].base;
    if (inst->state == nullptr) {
        return AGC_ERR_INIT;
    }
    inst->magic = AGC_INSTANCE_MAGIC;
    inst->attenIdx = 1u;
    inst->maxGainIdx = 2u;
    InitCore(inst);
    return AGC_OK;
}

uint32_t ModControl(AgcInstance *inst, uint32_t cmd, AgcStatus *s)
{
    auto *c = static_cast<AgcCore *>(inst->state);
    switch (cmd) {
    case AGC_CMD_SET_LEVELS:
        if (!(s->upperLevel >= s->middleLevel && s->middleLevel >= s->lowerLevel && s->lowerLevel >= 0)) {
            return AGC_ERR_LEVELS;
        }
        c->upper = s->upperLevel;
        c->lower = s->lowerLevel;
        c->middle = s->middleLevel;
        return AGC_OK;
    case AGC_CMD_GET_STATUS:
        s->upperLevel = c->upper;
        s->lowerLevel = c->lower;
        s->middleLevel = c->middle;
        s->riseFactor = c->rise;
        s->fallFactor = c->fall;
        s->releaseFactor = c->release;
        s->attenFactor = c->atten;
        s->memMode = inst->memMode;
        s->rateIdx = inst->rateIdx;
        s->channels = inst->channels;
        s->attenIdx = inst->attenIdx;
        s->maxGainIdx = inst->maxGainIdx;
        s->avgGain = static_cast<uint32_t>(c->avgGain);
        return AGC_OK;
    case AGC_CMD_GET_STATE:
        s->stateSize = inst->stateSize;
        s->state = inst->state;
        return AGC_OK;
    case AGC_CMD_SET_ATTEN_IDX:
        if (s->attenIdx > 4u) {
            return AGC_ERR_ATTEN_IDX;
        }
        c->attenSetting = kAttenGains[s->attenIdx];
        inst->attenIdx = s->attenIdx;
        return AGC_OK;
    case AGC_CMD_SET_MAX_GAIN_IDX:
        if (s->maxGainIdx > 6u) {
            return AGC_ERR_MAX_GAIN_IDX;
        }
        c->maxGain = kMaxGains[s->maxGainIdx];
        inst->maxGainIdx = s->maxGainIdx;
        return AGC_OK;
    case AGC_CMD_GET_AVG_GAIN:
        s->avgGain = static_cast<uint32_t>(c->avgGain);
        return AGC_OK;
    case AGC_CMD_SET_SMOOTH:
        c->rise = s->riseFactor;
        c->fall = s->fallFactor;
        c->release = s->releaseFactor;
        c->atten = s->attenFactor;
        return AGC_OK;
    default:
        return AGC_ERR_COMMAND;
    }
}

uint32_t ModProcess(AgcInstance *inst, const int16_t *in, int16_t *out) { return ProcessCore(inst, in, out); }

const char kImplId[] = "VYRA_AGC";
const AgcFxns kAgcFxns = {kImplId, nullptr, ModAlloc, ModControl, nullptr, ModFree, ModInit,
                          nullptr, ModNumAlloc, ModProcess, AGC_MODULE_MAGIC};

void *AlignedZero(uint32_t size, uint32_t align)
{
    void *p = nullptr;
    if (posix_memalign(&p, align < sizeof(void *) ? sizeof(void *) : align, size == 0u ? 1u : size) != 0) {
        return nullptr;
    }
    memset(p, 0, size);
    return p;
}

AgcInstance *Checked(void *handle, uint32_t *ret)
{
    auto *inst = static_cast<AgcInstance *>(handle);
    if (inst == nullptr) {
        *ret = AGC_ERR_NULL;
        return nullptr;
    }
    if (inst->magic != AGC_INSTANCE_MAGIC || inst->fxns == nullptr || inst->fxns->magic != AGC_MODULE_MAGIC) {
        *ret = AGC_ERR_MAGIC;
        return nullptr;
    }
    *ret = AGC_OK;
    return inst;
}

}  // namespace

extern "C" uint32_t AgcGetMemSize(uint32_t rateIdx, uint32_t channels, uint32_t *size)
{
    if (size == nullptr) {
        return AGC_ERR_NULL;
    }
    if (channels < 1u || channels > AGC_MAX_CHANNELS) {
        return AGC_ERR_CHANNELS;
    }
    if (!RateOk(rateIdx)) {
        return AGC_ERR_RATE;
    }
    *size = channels * kRates[rateIdx].chnBytes + AGC_STATE_FIXED_BYTES;
    return AGC_OK;
}

extern "C" void *AgcCreate(const AgcCreateParam *param, uint32_t *err)
{
    if (err == nullptr) {
        return nullptr;
    }
    const AgcFxns *fx = &kAgcFxns;
    if (param == nullptr) {
        *err = AGC_ERR_NULL;
        return nullptr;
    }
    if (fx->magic != AGC_MODULE_MAGIC) {
        *err = AGC_ERR_MAGIC;
        return nullptr;
    }
    if (param->channels < 1u || param->channels > AGC_MAX_CHANNELS) {
        *err = AGC_ERR_CHANNELS;
        return nullptr;
    }
    if (!RateOk(param->rateIdx)) {
        *err = AGC_ERR_RATE;
        return nullptr;
    }
    const RateRow &r = kRates[param->rateIdx];
    if (param->frameLen != r.frame10 && param->frameLen != r.frame8) {
        *err = AGC_ERR_FRAME_LEN;
        return nullptr;
    }
    const uint32_t count = fx->numAlloc != nullptr ? fx->numAlloc() : kDefaultRecords;
    auto *recs = static_cast<AgcMemRecord *>(calloc(count, sizeof(AgcMemRecord)));
    if (recs == nullptr) {
        *err = AGC_ERR_ALLOC;
        return nullptr;
    }
    uint32_t used = 0;
    uint32_t ret = fx->alloc(param, recs, &used);
    if (ret != AGC_OK) {
        free(recs);
        *err = ret;
        return nullptr;
    }
    for (uint32_t i = 0; i < used; ++i) {
        // The creation layer reads each record's size as 16 bits.
        recs[i].base = AlignedZero(static_cast<uint16_t>(recs[i].size), recs[i].alignment);
        if (recs[i].base == nullptr) {
            for (uint32_t k = 0; k < i; ++k) {
                free(recs[k].base);
            }
            free(recs);
            *err = AGC_ERR_ALLOC;
            return nullptr;
        }
    }
    auto *inst = static_cast<AgcInstance *>(recs[0].base);
    inst->fxns = fx;
    ret = fx->init(inst, recs, param);
    if (ret != AGC_OK) {
        (void)fx->free(inst, recs);
        for (uint32_t i = 0; i < used; ++i) {
            free(recs[i].base);
        }
        free(recs);
        *err = AGC_ERR_INIT;
        return nullptr;
    }
    free(recs);
    *err = AGC_OK;
    return inst;
}

extern "C" uint32_t AgcControl(void *handle, uint32_t command, AgcStatus *status)
{
    uint32_t ret;
    AgcInstance *inst = Checked(handle, &ret);
    if (inst == nullptr || status == nullptr) {
        return inst == nullptr ? ret : AGC_ERR_NULL;
    }
    return inst->fxns->control(inst, command, status);
}

uint32_t AgcSetActivityThreshold(void *handle, int32_t threshold)
{
    uint32_t ret;
    AgcInstance *inst = Checked(handle, &ret);
    if (inst == nullptr) {
        return ret;
    }
    if (threshold <= 0) {
        return AGC_ERR_LEVELS;
    }
    static_cast<AgcCore *>(inst->state)->threshold = threshold;
    return AGC_OK;
}

extern "C" uint32_t AgcProcess(void *handle, const int16_t *in, uint32_t length, int16_t *out)
{
    if (handle == nullptr || in == nullptr || out == nullptr) {
        return AGC_ERR_NULL;
    }
    uint32_t ret;
    AgcInstance *inst = Checked(handle, &ret);
    if (inst == nullptr) {
        return ret;
    }
    if (length != inst->frameLen * inst->channels) {
        return AGC_ERR_LENGTH;
    }
    return inst->fxns->process(inst, in, out);
}

extern "C" uint32_t AgcDelete(void *handle)
{
    uint32_t ret;
    AgcInstance *inst = Checked(handle, &ret);
    if (inst == nullptr) {
        return ret;
    }
    const uint32_t count = inst->fxns->numAlloc != nullptr ? inst->fxns->numAlloc() : kDefaultRecords;
    auto *recs = static_cast<AgcMemRecord *>(calloc(count, sizeof(AgcMemRecord)));
    if (recs == nullptr) {
        return AGC_ERR_ALLOC;
    }
    const uint32_t used = inst->fxns->free(inst, recs);
    inst->magic = 0u;
    // The instance record last: the others were read from it.
    for (uint32_t i = used; i > 0u; --i) {
        free(recs[i - 1u].base);
    }
    free(recs);
    return AGC_OK;
}
