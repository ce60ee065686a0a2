/*
 * Input beamforming: the glue onto the engine's beamformer (the DSA functions; when they are not
 * available the beams are the first microphones, passed through), the input task's beamforming
 * stage with its three engines (the voice-processing library's beamformer for mode 100, an
 * offload to AUDXPU, the engine's glue), the beams' gains, mutes and meters, the microphone
 * metering filter used when no beams are computed, and the beam captures.
 * Everything runs on the AUDAI thread.
 */
#ifndef AUDS_BEAMFORM_H
#define AUDS_BEAMFORM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define AUD_BF_SAMPLES 384u
#define AUD_BF_MAX_MICS 24u
#define AUD_BF_MAX_BEAMS 6u
#define AUD_BF_MODE_3A 100u
#define AUD_BF_DSA_PARAM_LEN 44u
#define AUD_BF_ERR_PARAM 978945u
#define AUD_BF_ERR_ALGO 978947u
#define AUD_BF_3A_SLOT 960u

/* Builds the 44-byte parameter record of the engine's beamformer. */
void AudInitDsaParam(uint8_t *param, uint32_t beams, uint32_t mics);
/* Creates the engine's beamformer for the configuration (mode 0): 0, or 1 when it cannot be
 * made (the pass-through then runs). A dsamode of 100 creates nothing and gives 0. */
int32_t AudBeamformInit(void *holder, uint32_t mode);
void AudBeamformDeinit(void);
/* One 8 ms frame: mics pointers to 384 int32 samples in, beams and refs pointers to 384 int32
 * samples out. 0; AUD_BF_ERR_PARAM for a bad count or pointer; AUD_BF_ERR_ALGO; -1. */
int32_t AudDsaProcess(const int32_t *const *mics, int32_t *const *beams, int32_t *const *refs, uint32_t samples);
/* The beams' post-processing on the 16-bit beams (32-bit beams for the capture). */
void AudBeamOutGain(int32_t *const *beams32, int16_t *const *beams16, uint32_t beams);
void AudBeamOutMute(int16_t *const *beams16, uint32_t beams);
void AudBeamOutLevel(int16_t *const *beams16, uint32_t beams);
/* The beam capture switch (files BeamIn_%d.pcm and BeamOut_%d.pcm under the capture root). */
void AudBeamformSetCapture(uint32_t on);

/* The input task's side: initialisation, one stage per step, and what tests read. */
uint32_t AudInitBeamForm(void);
void AudAIProBeamform(void);
/* Which engine the next step uses: 0 none (metering), 1 voice library (mode 100), 2 offload,
 * 3 the engine's glue. */
uint32_t AudAiBeamformEngine(void);
/* The 16-bit beam plane k (null beyond the beam count). */
const int16_t *AudAiGetBeam16(uint32_t k);
/* Capture point 60: 0, or 1 when refused (more than 6 beams or 24 microphones). */
uint32_t AudCapBeamForm(uint32_t mics, uint32_t beams, const int16_t *mics16, const int16_t *beams16);
/* Debug: the voice-processing side's bypass flag, an equipment's enable, the offload's wait. */
void AudAiDbgSetBfBypass(uint32_t on);
void AudAiDbgSetEquipEnable(uint32_t equip, uint32_t on);
void AudAiDbgSetXpuWait(uint32_t ms);
/* The offload's timing switch (off at start): while on, each answered request's time from
 * posting to completion goes into a ring of the last AUD_BF_XPU_TIME_RING, in microseconds. */
#define AUD_BF_XPU_TIME_RING 100u
void AudAiDbgSetXpuTiming(uint32_t on);
/* Copies up to max recorded times, oldest first, into out; the number copied (with a null out:
 * the number held). */
uint32_t AudAiDbgGetXpuTimes(uint32_t *out, uint32_t max);
/* The metering filter's one step on 384 samples (state carried in *state). */
void AudMicMeterFilter(const int16_t *x, int16_t *y, uint32_t n, float *state);

#ifdef __cplusplus
}
#endif

#endif /* AUDS_BEAMFORM_H */
