// The volume meter (acm_volume.h).
#include "acm_volume.h"

#include <cmath>

#include "acm_volume_internal.h"
#include "audm_log.h"

namespace {

// A mean RMS below this is replaced by the floor ratio, so silence never reaches log10(0). The
// floor comes out at about -37.03 dB, hence level -37, shifted level -13 and 3 bars.
constexpr float kFloorRms = 6.5f;
constexpr float kFloorRatio = 0.000198370311f; // 6.5 / 32767
constexpr float kFullScale = 32767.0f;

}  // namespace

uint16_t AcmVolumeBars(int32_t level)
{
    if (level >= -3) {
        return 12u;
    }
    // Four dB per bar, starting with 2 bars at -44: level -10 gives 34 / 4 + 2 = 10. Integer
    // division drops the remainder.
    if (level >= -44) {
        return static_cast<uint16_t>((level + 44) / 4 + 2);
    }
    if (level >= -59) {
        return 1u;
    }
    return 0u;
}

extern "C" uint32_t AudVolumeCalc(AudVolInfo *volInfoPtr, const int16_t *dataPtr, uint32_t sampleNum)
{
    const char *fn = "AudVolumeCalc";
    if (volInfoPtr == nullptr) {
        AUDM_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", fn, "volInfoPtr");
        return AUD_VOL_ERR;
    }
    if (dataPtr == nullptr) {
        AUDM_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", fn, "dataPtr");
        return AUD_VOL_ERR;
    }
    if (sampleNum == 0u) {
        AUDM_LOGE("[%s]Assert (%s) Failed !  !", fn, "(sampleNum != 0)");
        return AUD_VOL_ERR;
    }
    if (volInfoPtr->frames == 0u) {
        AUDM_LOGE("[%s]Assert (%s) Failed !  !", fn, "(volInfoPtr->frames != 0)");
        return AUD_VOL_ERR;
    }
    // calcTimes indexes rms, so this check keeps the store below inside the five slots.
    if (volInfoPtr->calcTimes >= AUD_VOL_MAX_FRAMES) {
        AUDM_LOGE("[%s]Assert (%s) Failed !  !", fn, "(volInfoPtr->calcTimes < 5)");
        return AUD_VOL_ERR;
    }
    if (volInfoPtr->frames > AUD_VOL_MAX_FRAMES) {
        AUDM_LOGE("[%s]ulFrames is larger than %d", fn, static_cast<int>(AUD_VOL_MAX_FRAMES));
        return AUD_VOL_ERR;
    }
    // 64 bits hold the worst case: a square is at most 2^30 and there are fewer than 2^32 samples.
    uint64_t sum = 0;
    for (uint32_t i = 0; i < sampleNum; ++i) {
        const int64_t s = dataPtr[i];
        sum += static_cast<uint64_t>(s * s);
    }
    volInfoPtr->rms[volInfoPtr->calcTimes] =
        std::sqrt(static_cast<float>(sum) / static_cast<float>(sampleNum));
    // Until the last of the frames blocks, a call only stores its RMS and leaves the previous
    // results in place. With frames = 3, the third call computes them.
    if (volInfoPtr->calcTimes + 1u < volInfoPtr->frames) {
        ++volInfoPtr->calcTimes;
        return 0u;
    }
    float mean = 0.0f;
    for (uint32_t i = 0; i < volInfoPtr->frames; ++i) {
        mean += volInfoPtr->rms[i];
    }
    mean /= static_cast<float>(volInfoPtr->frames);
    const float x = mean < kFloorRms ? kFloorRatio : mean / kFullScale;
    volInfoPtr->level = 10.0f * std::log10(x);
    // The cast truncates toward zero: -10.9 becomes -10.
    const int32_t level = static_cast<int32_t>(volInfoPtr->level);
    volInfoPtr->shiftedLevel = level + 24;
    volInfoPtr->bars = AcmVolumeBars(level);
    volInfoPtr->calcTimes = 0u;
    return 0u;
}
