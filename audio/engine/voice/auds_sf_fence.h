/*
 * The S-shape fence: the one fence whose zone decision the engine computes itself, around the
 * fence model. Frames come in pairs: the first only collects input and plays out the stored
 * second half of the previous result, the second runs the model, the noise suppressor, the noise
 * bank, the level analysis and the decision, and feeds the shared 30-entry vote.
 */
#ifndef AUDS_SF_FENCE_H
#define AUDS_SF_FENCE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library's frame record as the fence reads it: up to 6 channel records, each with four
 * float blocks (room for 1032 floats) at fixed byte offsets. */
#define AUD_SFENCE_MAX_CHN 6u
#define AUD_SFENCE_CHN_RECORD 37168u
#define AUD_SFENCE_BLOCK0 16u
#define AUD_SFENCE_BLOCK1 4144u
#define AUD_SFENCE_BLOCK2 8272u
#define AUD_SFENCE_BLOCK3 12400u
#define AUD_SFENCE_BLOCK_ROOM 1032u
#define AUD_SFENCE_FRAME 256u    /* input floats per block and frame */
#define AUD_SFENCE_PAIR 512u     /* a pair's samples per block */
#define AUD_SFENCE_MODEL 1536u   /* the model block and a post-processing run */
#define AUD_SFENCE_ANS_HALF 768u
#define AUD_SFENCE_NOISE_HIST 100u
#define AUD_SFENCE_BANK 153600u
#define AUD_SFENCE_BANK_CHUNK 6144u
#define AUD_SFENCE_DUMPS 19u
#define AUD_SFENCE_CAP_POINT 74u

/* 1, or 0 without a frame or with more than 6 channels. */
int32_t FenceMainProcess(void *frame, uint32_t channels);
/* The fence as the parameter record's external per-frame process (frame, out): it runs on the
 * echo channels the record hands the library; out is not used. */
int32_t AudsSFenceExtProcess(void *frame, void *out);
void AudsFencePostInfoInit(void);
void FencePostProcess(void);
void AudsFenceZoneDecide(double scale);
void AudsFenceLevelAnalysis(void);
void AudsFenceRingUpdate(void);
void AudsFenceNoiseBankWrite(void);

#ifdef __cplusplus
}
#endif

#endif /* AUDS_SF_FENCE_H */
