/*
 * The volume meter: the level of a stream of 16-bit PCM blocks as the mean RMS of `frames`
 * consecutive blocks, a level in dB, a shifted level and a bar count 0..12. The level is
 * 10 x log10 of the RMS amplitude relative to full scale (not 20 x): the bar scale is made for
 * it. The caller sets frames (1..5) and zeroes the rest; the results stay between results.
 */
#ifndef ACM_VOLUME_H
#define ACM_VOLUME_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define AUD_VOL_MAX_FRAMES 5u
#define AUD_VOL_ERR 0xEF000u

typedef struct AudVolInfo {
    uint32_t frames;
    uint32_t calcTimes;
    float rms[AUD_VOL_MAX_FRAMES];
    float level;
    int32_t shiftedLevel;
    uint16_t bars;
} AudVolInfo;

uint32_t AudVolumeCalc(AudVolInfo *volInfoPtr, const int16_t *dataPtr, uint32_t sampleNum);

#ifdef __cplusplus
}
#endif

#endif /* ACM_VOLUME_H */
