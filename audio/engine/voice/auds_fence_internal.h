// The fence state record and the fence's seams: the outside library's zone and enhancer
// operations, the model hooks and the engine calls it makes, behind one table that tests fill.
#ifndef AUDS_FENCE_INTERNAL_H
#define AUDS_FENCE_INTERNAL_H

#include <atomic>
#include <stdint.h>

#include "auds_fence.h"

struct AudFenceState {
    uint8_t setupPinned;
    uint32_t modelHandle;
    std::atomic<uint32_t> fenceReady;
    uint32_t ansHandle;
    int16_t ansIn[768];
    void *ansMem[2];
    int16_t ansOut[768];
    uint32_t procCount;
    std::atomic<uint32_t> reportCount;
    uint32_t configured;
    std::atomic<uint32_t> fenceSwitch;
    std::atomic<uint32_t> typeEnabled[3];
    std::atomic<uint32_t> fenceType;
    std::atomic<uint32_t> circleRange;
    uint32_t typeAvailable[3];
    std::atomic<uint32_t> fenceGrade;
    uint16_t zoneHistory[AUD_FENCE_VOTE_LEN + 1];
    uint16_t voiceHistory[AUD_FENCE_VOTE_LEN + 1];
    uint16_t historyCount;
    float fenceGain;
    std::atomic<uint32_t> lastVote;
};

struct AudFenceOps {
    int32_t (*modelSetPath)(void);
    int32_t (*modelInit)(void);
    uint32_t (*circleCreate)(const char *, const char *, const char *, const char *);
    int32_t (*circleControl)(uint32_t, uint32_t, void *);
    int32_t (*circleProcess)(uint32_t, void *, void *);
    uint32_t (*tCreate)(const char *, const char *, const char *, const char *);
    int32_t (*tControl)(uint32_t, uint32_t, void *);
    int32_t (*tProcess)(uint32_t, void *, void *);
    uint32_t (*mcseCreate)(const char *, const char *, const char *, uint32_t, uint32_t);
    int32_t (*mcseControl)(uint32_t, uint32_t, void *);
    int32_t (*mcseProcess)(uint32_t, void *, void *);
    int32_t (*mcseSlaveProcess)(uint32_t, void *, void *);
    void (*setInputMute)(uint32_t count);
    uint32_t (*setAffinity)(uint32_t taskId);
};

AudFenceState *AudFenceGetState(void);
// Null restores the engine's own calls.
void AudFenceSetOps(const AudFenceOps *ops);
// Forgets every instance and zeroes the state (tests only).
void AudFenceReset(void);
uint32_t AudFenceCircleHandle(uint32_t range);
uint32_t AudFenceTHandle(void);
uint32_t AudFenceMcseHandle(void);

#endif
