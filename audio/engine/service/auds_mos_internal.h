// The voice-quality task's seams: the quality model, the voice-activity detector and the debug
// capture points behind one table, which tests fill with scripted parts.
#ifndef AUDS_MOS_INTERNAL_H
#define AUDS_MOS_INTERNAL_H

#include <stdint.h>

struct AudMosOps {
    int32_t (*mosInit)(void **slots, uint32_t slotNum, const char *const *files, uint32_t fileNum);
    int32_t (*mosStart)(void **slots, uint32_t slotNum);
    int32_t (*mosPush)(const float *samples, uint32_t sampleNum, void **slots, uint32_t slotNum);
    int32_t (*mosGetScore)(void **slots, uint32_t slotNum, float *scores, uint32_t scoreNum);
    void (*mosRelease)(void **slots, uint32_t slotNum);
    int32_t (*vadInit)(void **handle);
    void (*vadProcess)(const int16_t *samples, uint32_t frameSize, void *handle, float *outputs);
    // Debug capture point (148 scores, 149/150 the pushed window); null: no capture.
    void (*capture)(uint32_t point, const float *values, uint32_t count);
};

// The engine's own capture: the values go to the numbered capture point.
void AudMosCaptureToPoint(uint32_t point, const float *values, uint32_t count);

// Null restores the engine's own parts.
void AudMosSetOps(const AudMosOps *ops);
// Zeroes the whole estimator record (channels off, model and detector forgotten; tests only).
void AudMosReset(void);

#endif
