// The S-shape fence's state and its seams: the fence-model hooks, the fence noise suppressor, the
// capture switch and root of its dumps and the microphone check, behind one table tests fill.
#ifndef AUDS_SF_FENCE_INTERNAL_H
#define AUDS_SF_FENCE_INTERNAL_H

#include <stdint.h>

#include "auds_sf_fence.h"

struct AudFenceRing {
    float *data;
    uint32_t head;
    uint32_t tail;
    uint32_t size;
};

struct AudFencePostInfo {
    float stage[AUD_SFENCE_MAX_CHN][3][1024];
    float stage4[AUD_SFENCE_MAX_CHN][512];
    float savedOut[3][AUD_SFENCE_FRAME];
    int16_t l0[AUD_SFENCE_PAIR], l1[AUD_SFENCE_PAIR], l2[AUD_SFENCE_PAIR], lb[AUD_SFENCE_PAIR], lc[AUD_SFENCE_PAIR];
    int16_t model[AUD_SFENCE_MODEL];
    int16_t l3Blk[AUD_SFENCE_PAIR], residual[AUD_SFENCE_PAIR];
    double L0, L1, L2, L3, Lb, Lc, R, Rprev;
    uint8_t noiseFlag;
    double noiseHist[AUD_SFENCE_NOISE_HIST];
    uint16_t noiseIdx;
    double noiseSum, noiseMean;
    uint16_t noiseHistFull;
    double noiseLevel; // Ln, from the previous pair's L0 copy
    int16_t bank[AUD_SFENCE_BANK];
    int16_t bankStage[AUD_SFENCE_BANK_CHUNK];
    uint32_t bankStageLen;
    uint32_t bankWrite, bankRead;
    uint8_t bankFull;
    int16_t keptIn[AUD_SFENCE_ANS_HALF]; // the kept suppressor input block
    int16_t ansInput[AUD_SFENCE_MODEL];  // the previous pair's model-update output
    int16_t keptL0[AUD_SFENCE_PAIR];
    float postIn[AUD_SFENCE_MODEL], postOut1[AUD_SFENCE_MODEL], postOut2[48];
    float fenceOut[AUD_SFENCE_MODEL];
    AudFenceRing ringA, ringB, ringC, ringD;
    int32_t candidate, state, pending;
    uint16_t pendingCount, stayCount;
    int32_t zone, voice, zoneState, entryPhase;
    uint16_t zoneCount, entryCount, burstCount, keepCount, releaseCount;
    int dump[AUD_SFENCE_DUMPS];
    float *frame; // the frame being processed (second of a pair)
};

struct AudSfFenceOps {
    // Fills the model block and the L2, Lb and Lc blocks from the staged input; 0 on success.
    int32_t (*modelProcess)(uint32_t handle, const AudFencePostInfo *in, int16_t *model, int16_t *l2, int16_t *lb,
                            int16_t *lc);
    void (*modelUpdate)(const float *in, float *out, float *side);
    void (*modelPostProc)(const float *in, float *out1, float *out2, uint32_t length);
    // The fence noise suppressor: 0 on success; *noise is the state's noise-frame indication.
    uint32_t (*ansProcess)(const int16_t *in, int16_t *out);
    uint32_t (*ansNoise)(uint32_t *noise);
    uint8_t (*capOpen)(void);
    const char *(*capRoot)(void);
    uint8_t (*micsAllOff)(void);
};

AudFencePostInfo *AudSfFenceGetInfo(void);
// Null restores the engine's own calls.
void AudSfFenceSetOps(const AudSfFenceOps *ops);
// The base name of dump file k, as it lands under the capture root.
const char *AudSfFenceDumpName(uint32_t k);
void AudSfFenceCloseDumps(void);

#endif
