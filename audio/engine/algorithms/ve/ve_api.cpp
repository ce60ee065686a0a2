// The voice-enhancement interface: creation in library or caller memory, the command table, one
// 8 ms frame per call through TS -> level analysis -> AEQ -> VB -> DRC, and deletion.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ve_internal.h"

namespace {

// Manages the life of a voice-enhancement handle and drives the modules over it. VE_Create checks
// the parameters, takes or allocates one work area and has InitWork set it up; the handle points
// to that area. VE_Process, VE_Control and VE_Delete refuse a handle whose magic does not match.
// VE_Control writes settings straight into the VeWork that the next VE_Process reads, and nothing
// here locks, so calls on one handle must not overlap.
constexpr uint32_t kRelease = 1;

bool ValidRate(uint32_t mode)
{
    return mode == VE_RATE_48K || mode == VE_RATE_16K;
}

// Both ends are included. NaN fails both comparisons, so the setters refuse it.
bool InRange(float v, float lo, float hi)
{
    return v >= lo && v <= hi;
}

void InitWork(VeWork *w, uint32_t channels, uint32_t rateMode)
{
    // Channels and rate must be set before the module setups; VeAeqInit, for one, derives its
    // bands and filters from the rate.
    w->channels = channels;
    w->tsSwitch = w->aeqSwitch = w->vbSwitch = w->drcSwitch = 1u;
    w->rate = rateMode == VE_RATE_48K ? 48000u : 16000u;
    VeAeqInit(w);
    VeTsInit(w);
    VeVbInit(w);
    VeDrcInit(w);
    VeLevelInit(w);
    w->vbBoostSmoothed = 0.0f;
    // The library's own defaults over the module tables.
    w->tsParams.strength = -0.5f;
    w->vbParams.boost = 2.0f;
    w->aeqParams.gain = 0.66f;
    w->drcParams.target = -9.0f;
    w->drcParams.fluctuation = 6.0f;
    // Covers the whole array, including entries beyond the bands that VeAeqInit cleared.
    for (float &g : w->aeqParams.direct) {
        g = 0.0f;
    }
}

// The SET and GET commands of a filter share one entry. Any other command lands on spkHp, so
// callers must pass only the filter commands.
VeFilter *FilterFor(VeWork *w, uint32_t command)
{
    switch (command) {
    case VE_CMD_SET_VB_LP_FILTER:
    case VE_CMD_GET_VB_LP_FILTER: return &w->vbParams.lp;
    case VE_CMD_SET_VB_DC_FILTER:
    case VE_CMD_GET_VB_DC_FILTER: return &w->vbParams.dc;
    case VE_CMD_SET_VB_HLP_FILTER:
    case VE_CMD_GET_VB_HLP_FILTER: return &w->vbParams.hlp;
    default: return &w->vbParams.spkHp;
    }
}

// Takes 0 or 1 only; a refused value leaves the old setting in place.
uint32_t SetSwitch(uint32_t *dst, uint32_t v)
{
    if (v != 0u && v != 1u) {
        return VE_ERR_SWITCH;
    }
    *dst = v;
    return VE_OK;
}

// Stores the value only if it lies in the range, so a failed command changes nothing.
uint32_t SetFloat(float *dst, float v, float lo, float hi)
{
    if (!InRange(v, lo, hi)) {
        return VE_ERR_RANGE;
    }
    *dst = v;
    return VE_OK;
}

// Drops the fraction towards zero and then clamps: 0.5 gives 16384, while 1.0 gives 32768 and is
// held at 32767.
inline int16_t ToPcm(float v)
{
    const float t = std::trunc(v * 32768.0f);
    return t >= 32767.0f ? 32767 : (t <= -32768.0f ? -32768 : static_cast<int16_t>(t));
}

} // namespace

extern "C" {

uint32_t VE_GetVersion(const char **version)
{
    // Static, so the returned pointer stays valid after the call; the caller must not free it.
    static char banner[100];
    if (version == nullptr) {
        return VE_ERR_NULL;
    }
    if (std::snprintf(banner, sizeof(banner), "iVelt_Audio V%u.0", kRelease) < 0) {
        return VE_ERR_FAILED;
    }
    *version = banner;
    return VE_OK;
}

// Rate and channels are only validated: the size is the same for each valid pair, and VE_Create
// demands exactly this size for a caller's area.
uint32_t VE_GetMemSize(uint32_t rateMode, uint32_t channels, uint32_t *size)
{
    if (size == nullptr) {
        return VE_ERR_NULL;
    }
    if (!ValidRate(rateMode)) {
        return VE_ERR_RATE_MODE;
    }
    if (channels != 1u && channels != 2u) {
        return VE_ERR_CHANNELS;
    }
    *size = VE_WORK_SIZE;
    return VE_OK;
}

void *VE_Create(const VeCreateParam *param, uint32_t *err)
{
    // Without a place for the error code the only sign of failure is the null result.
    if (err == nullptr) {
        return nullptr;
    }
    if (param == nullptr) {
        *err = VE_ERR_NULL;
        return nullptr;
    }
    if (param->channels != 1u && param->channels != 2u) {
        *err = VE_ERR_CHANNELS;
        return nullptr;
    }
    if (!ValidRate(param->rateMode)) {
        *err = VE_ERR_RATE_MODE;
        return nullptr;
    }
    if (param->memMode != VE_MEM_SELF && param->memMode != VE_MEM_CALLER) {
        *err = VE_ERR_MEM_MODE;
        return nullptr;
    }
    void *work = nullptr;
    if (param->memMode == VE_MEM_CALLER) {
        if (param->workArea == nullptr) {
            *err = VE_ERR_NULL;
            return nullptr;
        }
        if (param->workSize != VE_WORK_SIZE) {
            *err = VE_ERR_AREA_SIZE;
            return nullptr;
        }
        // The mask test works only while VE_WORK_ALIGN is a power of two: with 16, for example,
        // the lowest four address bits must be zero.
        if ((reinterpret_cast<uintptr_t>(param->workArea) & (VE_WORK_ALIGN - 1u)) != 0u) {
            *err = VE_ERR_AREA_ALIGN;
            return nullptr;
        }
        work = param->workArea;
    }
    // The handle comes from the heap even when the caller supplies the work area, so VE_Delete is
    // needed in both modes.
    auto *h = new (std::nothrow) VeHandle{};
    if (h == nullptr) {
        *err = VE_ERR_ALLOC;
        return nullptr;
    }
    if (work == nullptr) {
        work = std::aligned_alloc(VE_WORK_ALIGN, VE_WORK_SIZE);
        if (work == nullptr) {
            // The handle already exists here and would leak without this.
            delete h;
            *err = VE_ERR_ALLOC;
            return nullptr;
        }
    }
    std::memset(work, 0, VE_WORK_SIZE);
    h->magic = VE_MAGIC;
    h->workArea = work;
    h->workSize = VE_WORK_SIZE;
    h->channels = param->channels;
    h->rateMode = param->rateMode;
    h->memMode = param->memMode;
    // Builds the object inside the area, which must be large enough for a VeWork. InitWork then
    // fills in rates, filters and defaults.
    InitWork(new (work) VeWork{}, param->channels, param->rateMode);
    *err = VE_OK;
    return h;
}

uint32_t VE_Process(void *handle, const int16_t *in, int16_t *out)
{
    if (handle == nullptr || in == nullptr || out == nullptr) {
        return VE_ERR_NULL;
    }
    auto *h = static_cast<VeHandle *>(handle);
    if (h->magic != VE_MAGIC) {
        return VE_ERR_MAGIC;
    }
    // Samples are not reordered: x holds one whole channel after the other, as VeAeqProcess reads
    // it, so the PCM buffers must have that layout as well.
    const uint32_t n = h->channels * kVeFrame;
    float x[kVeMaxChannels * kVeFrame];
    for (uint32_t i = 0; i < n; ++i) {
        // All input is copied before any output is written, so in and out may be the same buffer.
        x[i] = static_cast<float>(in[i]) / 32768.0f;
    }
    if (!ValidRate(h->rateMode)) {
        return VE_ERR_RATE_MODE;
    }
    if (h->workArea == nullptr) {
        return VE_ERR_NULL;
    }
    auto *w = static_cast<VeWork *>(h->workArea);
    if (w->tsSwitch != 0u) {
        VeTsProcess(w, x);
    }
    VeLevels levels;
    // Runs whatever the switches say, because AEQ, VB and DRC all take its result. It sees the
    // signal after TS.
    VeLevelProcess(w, x, &levels);
    if (w->aeqSwitch != 0u) {
        VeAeqProcess(w, x, levels.active);
    }
    if (w->vbSwitch != 0u) {
        // Moves a fifth of the way to its goal per frame, so the boost fades in and out with
        // activity. A boost of 2 gives 0.4, 0.72 and 0.976 in the first three active frames. With
        // VB switched off the value stands still.
        w->vbBoostSmoothed = 0.8f * w->vbBoostSmoothed + 0.2f * (levels.active != 0.0f ? w->vbParams.boost : 0.0f);
        // The smoothed boost goes into a copy, so the value set by the caller remains the goal and
        // is what the GET command returns.
        VeVbParams p = w->vbParams;
        p.boost = w->vbBoostSmoothed;
        VeVbProcess(w, &p, x);
    }
    if (w->drcSwitch != 0u) {
        VeDrcParams p = w->drcParams;
        VeDrcProcess(w, &p, x, &levels);
    }
    for (uint32_t i = 0; i < n; ++i) {
        out[i] = ToPcm(x[i]);
    }
    return VE_OK;
}

uint32_t VE_Control(void *handle, uint32_t command, VeCtrlRecord *r)
{
    if (handle == nullptr || r == nullptr) {
        return VE_ERR_NULL;
    }
    auto *h = static_cast<VeHandle *>(handle);
    if (h->magic != VE_MAGIC) {
        return VE_ERR_MAGIC;
    }
    if (h->workArea == nullptr) {
        return VE_ERR_NULL;
    }
    auto *w = static_cast<VeWork *>(h->workArea);
    // The caller's curve array must hold this many floats, both for setting and for reading.
    const uint32_t curvePoints = w->rate == 48000u ? VE_DIRECT_EQ_POINTS_48K : VE_DIRECT_EQ_POINTS_16K;
    switch (command) {
    case VE_CMD_GET_STATUS:
        r->tsSwitch = w->tsSwitch;
        r->aeqSwitch = w->aeqSwitch;
        r->vbSwitch = w->vbSwitch;
        r->drcSwitch = w->drcSwitch;
        r->channels = static_cast<uint16_t>(h->channels);
        r->rateMode = h->rateMode;
        r->memMode = h->memMode;
        r->tsStrength = w->tsParams.strength;
        r->vbBoost = w->vbParams.boost;
        r->aeqGain = w->aeqParams.gain;
        r->drcFluctuation = w->drcParams.fluctuation;
        r->drcTargetLevel = w->drcParams.target;
        r->workArea = h->workArea;
        r->workSize = h->workSize;
        return VE_OK;
    case VE_CMD_SET_TS_SWITCH: return SetSwitch(&w->tsSwitch, r->tsSwitch);
    case VE_CMD_SET_AEQ_SWITCH: return SetSwitch(&w->aeqSwitch, r->aeqSwitch);
    case VE_CMD_SET_VB_SWITCH: return SetSwitch(&w->vbSwitch, r->vbSwitch);
    case VE_CMD_SET_DRC_SWITCH: return SetSwitch(&w->drcSwitch, r->drcSwitch);
    case VE_CMD_SET_TS_STRENGTH: return SetFloat(&w->tsParams.strength, r->tsStrength, -1.0f, 1.0f);
    case VE_CMD_GET_TS_STRENGTH: r->tsStrength = w->tsParams.strength; return VE_OK;
    case VE_CMD_SET_ADAPTIVE_EQ_GAIN: return SetFloat(&w->aeqParams.gain, r->aeqGain, 0.0f, 1.0f);
    case VE_CMD_GET_ADAPTIVE_EQ_GAIN: r->aeqGain = w->aeqParams.gain; return VE_OK;
    case VE_CMD_SET_DIRECT_EQ_CURVE:
        if (r->array == nullptr) {
            return VE_ERR_NULL;
        }
        // Every point is checked before any is stored, so a bad curve leaves the old one whole.
        for (uint32_t b = 0; b < curvePoints; ++b) {
            if (!InRange(r->array[b], -20.0f, 20.0f)) {
                return VE_ERR_RANGE;
            }
        }
        std::memcpy(w->aeqParams.direct, r->array, curvePoints * sizeof(float));
        return VE_OK;
    case VE_CMD_GET_DIRECT_EQ_CURVE:
        if (r->array == nullptr) {
            return VE_ERR_NULL;
        }
        std::memcpy(r->array, w->aeqParams.direct, curvePoints * sizeof(float));
        return VE_OK;
    case VE_CMD_SET_VB_BOOST: return SetFloat(&w->vbParams.boost, r->vbBoost, 0.0f, 4.0f);
    case VE_CMD_GET_VB_BOOST: r->vbBoost = w->vbParams.boost; return VE_OK;
    case VE_CMD_SET_VB_LP_FILTER:
    case VE_CMD_SET_VB_DC_FILTER:
    case VE_CMD_SET_VB_HLP_FILTER:
    case VE_CMD_SET_VB_SPK_HP_FILTER: {
        if (r->array == nullptr) {
            return VE_ERR_NULL;
        }
        const float count = r->array[0];
        // The negated form refuses NaN as well. A fraction is accepted and cut off by the cast
        // below: 2.5 selects 2 sections.
        if (!(count >= 1.0f && count <= 3.0f)) {
            return VE_ERR_SECTIONS;
        }
        VeFilter *f = FilterFor(w, command);
        f->count = static_cast<uint32_t>(count);
        // The sections follow the count directly, so the array must hold the count and then that
        // many whole VeSection records.
        std::memcpy(f->sec, r->array + 1, f->count * sizeof(VeSection));
        return VE_OK;
    }
    case VE_CMD_GET_VB_LP_FILTER:
    case VE_CMD_GET_VB_DC_FILTER:
    case VE_CMD_GET_VB_HLP_FILTER:
    case VE_CMD_GET_VB_SPK_HP_FILTER: {
        if (r->array == nullptr) {
            return VE_ERR_NULL;
        }
        const VeFilter *f = FilterFor(w, command);
        std::memcpy(r->array, f->sec, f->count * sizeof(VeSection));
        return VE_OK;
    }
    case VE_CMD_SET_DRC_FLUCTUATION: return SetFloat(&w->drcParams.fluctuation, r->drcFluctuation, 0.0f, 12.0f);
    case VE_CMD_GET_DRC_FLUCTUATION: r->drcFluctuation = w->drcParams.fluctuation; return VE_OK;
    case VE_CMD_SET_DRC_TARGET_LEVEL: return SetFloat(&w->drcParams.target, r->drcTargetLevel, -30.0f, 0.0f);
    case VE_CMD_GET_DRC_TARGET_LEVEL: r->drcTargetLevel = w->drcParams.target; return VE_OK;
    case VE_CMD_SET_DRC_MAX_LEVEL: return SetFloat(&w->drcParams.maxLevel, r->drcMaxLevel, 0.0f, 20.0f);
    case VE_CMD_GET_DRC_MAX_LEVEL: r->drcMaxLevel = w->drcParams.maxLevel; return VE_OK;
    case VE_CMD_GET_DRC_AVG_GAIN: r->drcAvgGain = w->drc.avgGain; return VE_OK;
    // An unknown command is refused without touching the record or the settings.
    default: return VE_ERR_COMMAND;
    }
}

uint32_t VE_Delete(void *handle)
{
    if (handle == nullptr) {
        return VE_ERR_NULL;
    }
    auto *h = static_cast<VeHandle *>(handle);
    if (h->magic != VE_MAGIC) {
        return VE_ERR_MAGIC;
    }
    // An area supplied by the caller is left for the caller to release.
    if (h->memMode == VE_MEM_SELF) {
        std::free(h->workArea);
    } else if (h->memMode != VE_MEM_CALLER) {
        // Returns before the magic is cleared, so the handle is neither changed nor freed.
        return VE_ERR_MEM_MODE;
    }
    h->magic = 0u;
    delete h;
    return VE_OK;
}

} // extern "C"
