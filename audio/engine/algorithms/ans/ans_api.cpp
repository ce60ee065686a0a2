// The noise suppressor's interface: sizes, creation in library or caller memory, the command
// table, one 16 ms frame per call, and deletion. The handle is the start of the work area; the
// processing state follows the 64-byte header, and the channel records follow the state.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ans_internal.h"

namespace {

// The banner prints this before a literal 0, so ANS_GetVersion yields "ANS V1.0".
constexpr uint32_t kRelease = 1;

// Sums the per-channel parts and a fixed part in 64 bits, so a huge channel count cannot wrap to a
// small size; 0 means the total does not fit in 32 bits. Two channels give 65520 + 160 + 12288 +
// 38704 + 53072 = 169744 bytes.
uint32_t WorkSize(uint64_t channels)
{
    const uint64_t size = AnsAlign16(32760u * channels) + 80u * channels + 6144u * channels +
                          AnsAlign16(19352u * channels) + 53072u;
    return size > 0xFFFFFFFFull ? 0u : static_cast<uint32_t>(size);
}

// Masks the low address bits, which is a valid test only while ANS_AREA_ALIGN is a power of two.
bool Aligned(const void *p)
{
    return (reinterpret_cast<uintptr_t>(p) & (ANS_AREA_ALIGN - 1u)) == 0u;
}

// A bare cast that tests nothing: callers check for null first, then compare the magic before
// relying on other fields.
AnsHeader *Header(void *handle)
{
    return static_cast<AnsHeader *>(handle);
}

// The point tables sit at the very start of the state block, apart from the work area that holds
// the header and the processing state.
AnsPoints *Points(AnsHeader *h)
{
    return static_cast<AnsPoints *>(h->stateBlock);
}

// Accepts exactly 0 and 1. The adaptive equaliser's command does not use it and folds nonzero
// values to 1 instead.
bool SwitchValue(uint32_t v)
{
    return v == 0u || v == 1u;
}

// Needs both areas zeroed and the header's addresses and channel count already set. Fields not
// assigned here or by the called initialisers, such as the scratch level, start at zero because of
// that clearing.
void InitState(AnsHeader *h)
{
    auto *st = reinterpret_cast<AnsState *>(static_cast<uint8_t *>(h->workArea) + kAnsStateOffset);
    h->proc = st;
    st->channels = h->channels;
    st->chan = reinterpret_cast<AnsChannel *>(static_cast<uint8_t *>(h->workArea) + kAnsChannelOffset);
    st->ansSwitch = 1u;
    st->hpSwitch = 1u;
    st->levelAdaptSwitch = 0u;
    st->toneNotchSwitch = 1u;
    st->eqSwitch = 1u;
    st->aeqSwitch = 1u;
    st->minGainLevel = 0u;
    st->switch8Value = 3u;
    st->strength = 1.0f;
    AnsGainInit(st);
    for (uint32_t c = 0; c < st->channels; ++c) {
        AnsAeqInit(&st->chan[c].aeq);
    }
    // This instance's own point tables: command 13 on one instance leaves every other alone.
    AnsPoints *pts = Points(h);
    std::memcpy(pts->directHz, kAnsDirectEqHz, sizeof(pts->directHz));
    std::memcpy(pts->directDb, kAnsDirectEqDb, sizeof(pts->directDb));
    std::memcpy(pts->lowHz, kAnsLowFreqEqHz, sizeof(pts->lowHz));
    for (float &db : pts->lowDb) {
        db = 0.0f;
    }
    // The direct curve refers to the tables just filled, so they must live as long as the
    // instance; they do, being part of its state block.
    st->direct.count = kAnsEqPoints;
    st->direct.freqs = pts->directHz;
    st->direct.gains = pts->directDb;
    (void)AnsCurveBuild(&st->direct);
    AnsSetLowFreqGain(st, pts, 0.0f);
}

// std::aligned_alloc expects a size that is a multiple of the alignment, hence the rounding. The
// block is released with std::free.
void *AlignedAlloc(uint32_t size)
{
    return std::aligned_alloc(ANS_AREA_ALIGN, AnsAlign16(size));
}

// The null test has to come first because the magic is read through the handle.
uint32_t Check(void *handle, const void *other)
{
    if (handle == nullptr || other == nullptr) {
        return ANS_ERR_NULL;
    }
    return Header(handle)->magic == ANS_MAGIC ? ANS_OK : ANS_ERR_MAGIC;
}

} // namespace

// Takes the next piece of the instance's scratch memory without clearing it. A request that does
// not fit returns null and leaves the level as it was.
void *AnsArenaPush(AnsArena *arena, uint32_t bytes)
{
    const uint32_t n = static_cast<uint32_t>(AnsAlign16(bytes));
    // Comparing with the space left, rather than adding to the level, avoids overflow. The
    // subtraction cannot wrap as long as the level never exceeds ANS_SCRATCH_BYTES.
    if (n > ANS_SCRATCH_BYTES - arena->level) {
        return nullptr;
    }
    void *top = arena->bytes + arena->level;
    arena->level += n;
    return top;
}

// Only the level moves; no record of single pushes is kept. Callers must therefore pop in reverse
// order with the same byte counts they pushed. A pop larger than the level changes nothing and
// returns false.
bool AnsArenaPop(AnsArena *arena, uint32_t bytes)
{
    const uint32_t n = static_cast<uint32_t>(AnsAlign16(bytes));
    if (arena->level < n) {
        return false;
    }
    arena->level -= n;
    return true;
}

// Tests only for null, not the magic, so the caller must pass a live instance.
AnsState *AnsDebugState(void *handle)
{
    return handle == nullptr ? nullptr : Header(handle)->proc;
}

extern "C" {

// The text lives in one static buffer shared by all callers and rewritten on each call; the caller
// must not free it.
uint32_t ANS_GetVersion(const char **version)
{
    static char banner[100];
    if (version == nullptr) {
        return ANS_ERR_NULL;
    }
    if (std::snprintf(banner, sizeof(banner), "ANS V%u.%u", kRelease, 0u) < 0) {
        return ANS_ERR_FAILED;
    }
    *version = banner;
    return ANS_OK;
}

// Gives the two sizes that ANS_Create demands for caller memory. On an error neither output is
// written.
uint32_t ANS_GetChanLen(uint32_t channels, uint32_t bandMode, uint32_t *workSize, uint32_t *stateSize)
{
    if (workSize == nullptr || stateSize == nullptr) {
        return ANS_ERR_NULL;
    }
    if (bandMode != ANS_BAND_MODE) {
        return ANS_ERR_BAND_MODE;
    }
    *workSize = WorkSize(channels);
    *stateSize = ANS_STATE_SIZE;
    return ANS_OK;
}

// Parameters are checked before memory is allocated or written, so a refusal leaves caller memory
// untouched. A null err returns null at once, as there is nowhere to put the reason.
void *ANS_Create(const AnsCreateParam *param, uint32_t *err)
{
    if (err == nullptr) {
        return nullptr;
    }
    if (param == nullptr) {
        *err = ANS_ERR_NULL;
        return nullptr;
    }
    if (param->bandMode != ANS_BAND_MODE) {
        *err = ANS_ERR_BAND_MODE;
        return nullptr;
    }
    // The channel records are laid out for one or two channels.
    if (param->channels < 1u || param->channels > 2u) {
        *err = ANS_ERR_AREA_SIZE;
        return nullptr;
    }
    const uint32_t workSize = WorkSize(param->channels);
    void *work = nullptr;
    void *state = nullptr;
    if (param->memMode == ANS_MEM_CALLER) {
        if (param->workArea == nullptr || param->stateBlock == nullptr) {
            *err = ANS_ERR_NULL;
            return nullptr;
        }
        // The sizes must match exactly; a larger area is refused too.
        if (param->workSize != workSize || param->stateSize != ANS_STATE_SIZE) {
            *err = ANS_ERR_AREA_SIZE;
            return nullptr;
        }
        if (!Aligned(param->workArea) || !Aligned(param->stateBlock)) {
            *err = ANS_ERR_AREA_ALIGN;
            return nullptr;
        }
        work = param->workArea;
        state = param->stateBlock;
    } else if (param->memMode == ANS_MEM_SELF) {
        if (workSize == 0u) {
            *err = ANS_ERR_ALLOC;
            return nullptr;
        }
        work = AlignedAlloc(workSize);
        state = work == nullptr ? nullptr : AlignedAlloc(ANS_STATE_SIZE);
        if (work == nullptr || state == nullptr) {
            // Covers both failures: if the first allocation failed, free(nullptr) does nothing; if
            // the second did, the work area is given back. There is never a state block to free
            // here.
            std::free(work);
            *err = ANS_ERR_ALLOC;
            return nullptr;
        }
    } else {
        *err = ANS_ERR_MEM_MODE;
        return nullptr;
    }
    // Caller memory may hold old data, and InitState relies on zeros. The clearing must come
    // before the header is built, because the header lies in this same area.
    std::memset(work, 0, workSize);
    std::memset(state, 0, ANS_STATE_SIZE);
    auto *h = new (work) AnsHeader{};
    h->magic = ANS_MAGIC;
    h->workArea = work;
    h->workSize = workSize;
    h->stateBlock = state;
    h->stateSize = ANS_STATE_SIZE;
    h->channels = param->channels;
    h->bandMode = param->bandMode;
    h->memMode = param->memMode;
    // Runs after the header is filled, since it reads the addresses and channel count from it, and
    // sets proc, which the next lines use.
    InitState(h);
    h->proc->reserved[0] = param->reserved[0];
    h->proc->reserved[1] = param->reserved[1];
    *err = ANS_OK;
    return h;
}

// Each frame is split, optionally high-passed and analysed per channel, then gained across
// channels, optionally equalised, and synthesised. Both buffers are planar and hold
// ANS_FRAME_SAMPLES for each channel, one channel after the other.
uint32_t ANS_Process(void *handle, const int16_t *in, int16_t *out, uint32_t samplesPerChannel, float strength)
{
    if (samplesPerChannel != ANS_FRAME_SAMPLES) {
        return ANS_ERR_FAILED;
    }
    if (handle == nullptr || in == nullptr || out == nullptr) {
        return ANS_ERR_NULL;
    }
    AnsHeader *h = Header(handle);
    if (h->magic != ANS_MAGIC) {
        return ANS_ERR_MAGIC;
    }
    AnsState *st = h->proc;
    // NaN is tested separately because fmax and fmin ignore it and would yield the minimum instead
    // of 1.0. Infinities are clamped to the limits.
    st->strength = std::isnan(strength) ? 1.0f : std::fmin(ANS_MAX_STRENGTH, std::fmax(ANS_MIN_STRENGTH, strength));
    const uint32_t channels = st->channels;
    auto *spec = static_cast<float *>(AnsArenaPush(&st->arena, kAnsSpectrumBytes * channels));
    auto *temp = static_cast<float *>(AnsArenaPush(&st->arena, kAnsFft * sizeof(float)));
    if (spec == nullptr || temp == nullptr) {
        // The first push may have succeeded; without this reset its bytes would stay taken and
        // shrink the scratch space for later frames.
        st->arena.level = 0u;
        return ANS_ERR_SCRATCH_FULL;
    }
    // Channel 1 begins one spectrum after channel 0. With one channel the second pointer is a mere
    // placeholder that the loops here do not use.
    float *spectra[2] = {spec, spec + kAnsSpectrumBytes / sizeof(float)};
    float dc[2] = {0.0f, 0.0f};
    for (uint32_t c = 0; c < channels; ++c) {
        AnsPath *p = &st->chan[c].path;
        AnsPathSplit(p, in + c * ANS_FRAME_SAMPLES);
        if (st->hpSwitch != 0u) {
            AnsPathHighPass(p);
        }
        // The DC term comes back apart from the spectrum, and temp is reused from channel to
        // channel, so nothing in it may be needed later.
        AnsPathAnalyse(p, spectra[c], &dc[c], temp);
    }
    // Takes all spectra in one call, which is why every channel is analysed before this point. If
    // it fails, the equaliser and the output loop are skipped.
    uint32_t rc = AnsGainProcess(st, spectra);
    if (rc == ANS_OK && st->aeqSwitch != 0u) {
        for (uint32_t c = 0; c < channels; ++c) {
            // The adaptive equaliser sees the whole 0..8 kHz band, the DC term included.
            spectra[c][0] = dc[c];
            AnsAeqProcess(&st->chan[c].aeq, spectra[c]);
            dc[c] = spectra[c][0];
            // DC travels separately again from here: synthesis receives it as its own argument.
            spectra[c][0] = 0.0f;
        }
    }
    if (rc == ANS_OK) {
        for (uint32_t c = 0; c < channels; ++c) {
            AnsChannel *ch = &st->chan[c];
            AnsPathSynthesise(st, ch, spectra[c], dc[c], temp);
            AnsPathOutput(&ch->path, ch->gain.binGain[kAnsBins - 1], out + c * ANS_FRAME_SAMPLES);
        }
    }
    // Pops mirror the pushes, the FFT buffer first and then the spectra. They also run after a
    // gain error, whose code then takes precedence over a failed pop.
    const bool popped = AnsArenaPop(&st->arena, kAnsFft * sizeof(float)) &&
                        AnsArenaPop(&st->arena, kAnsSpectrumBytes * channels);
    if (rc != ANS_OK) {
        st->arena.level = 0u;
        return rc;
    }
    return popped ? ANS_OK : ANS_ERR_SCRATCH_POP;
}

// The record serves as input or output depending on the command, and fields that a command does
// not use are left alone.
uint32_t ANS_Control(void *handle, uint32_t command, AnsCtrlRecord *record)
{
    const uint32_t rc = Check(handle, record);
    if (rc != ANS_OK) {
        return rc;
    }
    AnsHeader *h = Header(handle);
    AnsState *st = h->proc;
    switch (command) {
    case ANS_CMD_GET_STATUS:
        record->ansSwitch = st->ansSwitch;
        record->hpSwitch = st->hpSwitch;
        record->levelAdaptSwitch = st->levelAdaptSwitch;
        record->toneNotchSwitch = st->toneNotchSwitch;
        record->eqSwitch = st->eqSwitch;
        record->aeqSwitch = st->aeqSwitch;
        record->workArea = h->workArea;
        record->workSize = h->workSize;
        record->stateBlock = h->stateBlock;
        record->stateSize = h->stateSize;
        record->channels = h->channels;
        record->bandMode = h->bandMode;
        record->memMode = h->memMode;
        record->minGainLevel = st->minGainLevel;
        record->levelLow = st->levelLow;
        record->levelHigh = st->levelHigh;
        record->binGainMode = st->binGainMode;
        // Reported from channel 0 only, even for two channels.
        record->toneDetFrames = st->chan[0].gain.toneFrames;
        record->altMode = st->altMode;
        record->switch8 = st->switch8;
        record->switch8Value = st->switch8Value;
        // The record has two slots whatever the channel count; the slot of an absent channel reads
        // 0.
        for (uint32_t c = 0; c < 2u; ++c) {
            record->noiseFrame[c] = c < st->channels ? st->chan[c].gain.noiseFrame : 0u;
        }
        return ANS_OK;
    case ANS_CMD_SET_ANS_SWITCH:
    case ANS_CMD_SET_LEVEL_ADAPT_SWITCH:
    case ANS_CMD_SET_TONE_NOTCH_SWITCH:
    case ANS_CMD_SET_HP_SWITCH:
    case ANS_CMD_SET_ANS_EQ: {
        uint32_t *dst = nullptr;
        uint32_t v = 0;
        switch (command) {
        case ANS_CMD_SET_ANS_SWITCH: dst = &st->ansSwitch; v = record->ansSwitch; break;
        case ANS_CMD_SET_LEVEL_ADAPT_SWITCH: dst = &st->levelAdaptSwitch; v = record->levelAdaptSwitch; break;
        case ANS_CMD_SET_TONE_NOTCH_SWITCH: dst = &st->toneNotchSwitch; v = record->toneNotchSwitch; break;
        case ANS_CMD_SET_HP_SWITCH: dst = &st->hpSwitch; v = record->hpSwitch; break;
        default: dst = &st->eqSwitch; v = record->eqSwitch; break;
        }
        // Checked before storing, so a refused value leaves the old setting in force.
        if (!SwitchValue(v)) {
            return ANS_ERR_SWITCH;
        }
        *dst = v;
        return ANS_OK;
    }
    case ANS_CMD_SET_MIN_GAIN_LEVEL:
        if (record->minGainLevel > 5u) {
            return ANS_ERR_MIN_GAIN_LEVEL;
        }
        st->minGainLevel = record->minGainLevel;
        // The level is stored first because this call receives only the state.
        AnsGainResetMinGain(st);
        return ANS_OK;
    case ANS_CMD_SET_LEVEL_RANGE:
        // Written as a negated condition so that NaN is refused as well. Equal bounds also fail: 0
        // and 0 are refused, 0 and 0.5 are accepted.
        if (!(record->levelLow >= 0.0f && record->levelHigh >= 0.0f && record->levelHigh > record->levelLow)) {
            return ANS_ERR_LEVEL_RANGE;
        }
        st->levelLow = record->levelLow;
        st->levelHigh = record->levelHigh;
        return ANS_OK;
    case ANS_CMD_SET_BIN_GAIN_MODE:
        st->binGainMode = record->binGainMode;
        return ANS_OK;
    case ANS_CMD_SET_ALT_MODE:
        st->altMode = record->altMode;
        // Writing 0 triggers the reset even if the mode was already 0; other values leave the
        // minimum gain alone.
        if (st->altMode == 0u) {
            AnsGainResetMinGain(st);
        }
        return ANS_OK;
    case ANS_CMD_SET_SWITCH8:
        if (!SwitchValue(record->switch8)) {
            return ANS_ERR_SWITCH;
        }
        st->switch8 = record->switch8;
        // The value is taken only when switching on. From the initial 3, a record with switch 0
        // and value 7 keeps 3, while switch 1 with value 7 stores 7.
        if (record->switch8 == 1u) {
            st->switch8Value = record->switch8Value;
        }
        return ANS_OK;
    case ANS_CMD_GET_DIRECT_EQ:
        if (st->direct.freqs == nullptr || st->direct.gains == nullptr || st->direct.count == 0u) {
            return ANS_ERR_NULL;
        }
        // These are the stored pointers, not copies: the instance's own tables at first, the
        // caller's arrays after a successful ANS_CMD_SET_DIRECT_EQ.
        record->eqGains = const_cast<float *>(st->direct.gains);
        record->eqFreqs = const_cast<int32_t *>(st->direct.freqs);
        record->eqCount = st->direct.count;
        return ANS_OK;
    case ANS_CMD_SET_DIRECT_EQ: {
        if (record->eqGains == nullptr || record->eqFreqs == nullptr || record->eqCount == 0u) {
            return ANS_ERR_NULL;
        }
        // The full count stands for "no invalid gain found". Gains of 0, 25 and 3 give 1, so only
        // the first point counts as valid.
        uint32_t bad = record->eqCount;
        for (uint32_t i = 0; i < record->eqCount; ++i) {
            // Both limits are allowed, and the negated form makes NaN count as invalid.
            if (!(record->eqGains[i] >= -20.0f && record->eqGains[i] <= 20.0f)) {
                bad = i;
                break;
            }
        }
        if (bad < record->eqCount) {
            // The curve is rebuilt up to the segment that reaches the first invalid gain; the
            // stored points stay the old ones.
            AnsCurve partial = st->direct;
            partial.freqs = record->eqFreqs;
            partial.gains = record->eqGains;
            partial.count = bad;
            (void)AnsCurveBuild(&partial);
            // Only the computed gains are copied back. The partial curve began as a copy of the
            // current one, so entries the build did not write keep their present gains. The curve
            // can thus change although an error is returned.
            std::memcpy(st->direct.gain, partial.gain, sizeof(partial.gain));
            return ANS_ERR_EQ_GAIN;
        }
        // The pointers are kept without copying the points, so the caller's arrays must outlive
        // their use by this instance.
        st->direct.freqs = record->eqFreqs;
        st->direct.gains = record->eqGains;
        st->direct.count = record->eqCount;
        (void)AnsCurveBuild(&st->direct);
        return ANS_OK;
    }
    case ANS_CMD_SET_LOW_FREQ_GAIN:
        AnsSetLowFreqGain(st, Points(h), record->lowFreqGain);
        return ANS_OK;
    case ANS_CMD_SET_AEQ_SWITCH:
        st->aeqSwitch = record->aeqSwitch != 0u ? 1u : 0u;
        return ANS_OK;
    default:
        // An unknown command is accepted and changes nothing.
        return ANS_OK;
    }
}

// Refuses a wrong magic or memory mode before clearing anything. Caller memory is zeroed but stays
// with the caller; self-allocated memory is zeroed and freed.
uint32_t ANS_Delete(void *handle)
{
    if (handle == nullptr) {
        return ANS_ERR_NULL;
    }
    AnsHeader *h = Header(handle);
    if (h->magic != ANS_MAGIC) {
        return ANS_ERR_MAGIC;
    }
    if (h->memMode != ANS_MEM_CALLER && h->memMode != ANS_MEM_SELF) {
        return ANS_ERR_MEM_MODE;
    }
    AnsState *st = h->proc;
    for (uint32_t c = 0; c < st->channels; ++c) {
        std::memset(&st->chan[c].aeq, 0, sizeof(AnsAeq)); // the AEQ objects end first
    }
    // The header lies inside the work area, so all that is needed later is copied to locals before
    // the clearing wipes it.
    void *work = h->workArea;
    void *state = h->stateBlock;
    const uint32_t workSize = h->workSize;
    const uint32_t mode = h->memMode;
    std::memset(state, 0, ANS_STATE_SIZE);
    std::memset(work, 0, workSize);
    if (mode == ANS_MEM_SELF) {
        std::free(state);
        std::free(work);
    }
    return ANS_OK;
}

} // extern "C"
