/*
 * The automixer's gain control and local voice detection: the conference AGC instances (mono
 * 48 kHz, mono 16 kHz, stereo 48 kHz), the fence AGC, the fast AGC that replaces the conference
 * one while active, and the local VAD that reminds a talker who muted the microphone that they
 * are speaking. All of it runs on the automixer's thread; the records are read by the debug
 * commands without a lock.
 */
#ifndef AUDS_AGC_H
#define AUDS_AGC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define AUDS_AGC_ERR_NULL 0xEF000u
#define AUDS_AGC_ERR_PARAM 0xEF001u
#define AUDS_AGC_ERR_CHN 0xEF002u
#define AUDS_AGC_ERR_LIB 0xEF003u
#define AUDS_AGC_FENCE_FACTOR_MAX 4.0f
#define AUDS_VAD_RING_LEN 250u
#define AUDS_VAD_RING_ALLOC 320u
#define AUDS_VAD_VOICED_THRESHOLD 50u
#define AUDS_VAD_BLOCK 256u
#define AUDS_VAD_BUF_SAMPLES 1024u
#define AUDS_VAD_MAX_INIT_FAILS 5u

typedef struct AudAMFagcInfo {
    uint32_t bEnableAgc;
    uint32_t enWorkChnNum;
    void *monoAgc;
    void *monoAgcMem;
    void *mono16kAgc;
    void *mono16kAgcMem;
    void *stereoAgc;
    void *stereoAgcMem;
    void *fenceAgc;
    void *fenceAgcMem;
    uint32_t confLevels; /* upper | lower << 16 */
    uint32_t confMiddle;
    uint32_t confMaxGainIdx;
    uint32_t fagcEnable;
    uint32_t fagcActive;
    void *fagcMono;
    void *fagcStereo;
} AudAMFagcInfo;

typedef struct AudAMVadStatus {
    void *handle;
    int16_t buf[AUDS_VAD_BUF_SAMPLES];
    uint32_t bufSamples;
    uint32_t initFailCnt;
    uint8_t *ring;
    uint32_t ringPos;
    uint32_t voicedCount;
    uint32_t voicedThreshold;
    float lastProb;
    uint32_t created;
    uint32_t ringSize;
    float probThreshold;
    uint32_t localVadSwitch;
    uint32_t vadReportCount;
    uint32_t silenceReportCount;
    uint32_t silenceBlocks;
} AudAMVadStatus;

uint32_t AudAgcInit(void);
void AudAgcDeInit(void);
void *AudAgcCreate(uint32_t chnNum, uint32_t rateEnum, uint32_t frameLen, void **workMem);
void AudAgcDelete(void *handle, void *workMem);
uint32_t AudAgcProcess(uint32_t chnNum, const int16_t *in, uint32_t rateEnum, uint32_t samplesPerChannel,
                       int16_t *out);
uint32_t AudFenceAgcProcess(const int16_t *in, uint32_t samples, int16_t *out);
uint32_t AudFenceSetAgcParam(float factor);
uint32_t AudAgcEnable(uint32_t state);
uint32_t AudAgcSetWorkChnNum(uint32_t chnNum);
uint32_t AudAgcGetAvgGain(float *gain, uint32_t rateEnum);
AudAMFagcInfo *AudAMGetFagcInfo(void);
struct AgcStatus;
/* The status of the AGC the configuration snapshot records (the instance AudAgcProcess would
 * use now), read under the AGC's parameter lock: AGC_OK, or AGC_ERR_NULL while none runs. */
uint32_t AudAgcGetActiveStatus(struct AgcStatus *status, uint32_t *channels);

AudAMVadStatus *AudAMGetVadStatusInfo(void);
/* The report counts and the last block's probability, which the automixer's task report reads
 * from the debug caller's thread: AUDAM stores them as whole words, these load them so. */
uint32_t AudAMVadReportCount(void);
uint32_t AudAMVadSilenceReportCount(void);
float AudAMVadLastProb(void);
uint32_t AudAMLocalVadInit(void);
void AudAMLocalVadReset(void);
void AudAMLocalVadDeInit(void);
void AudVadVoiceDetect(const int16_t *data, void *resampler);
/* The speech detector behind the local VAD: a 256-sample block at 16 kHz in, the speech
 * probability out. Null restores the RNN detector (tests script it). */
typedef float (*AudVadDetectFunc)(void *handle, const int16_t *block);
void AudVadSetDetector(AudVadDetectFunc fn);

/* AGC control (agc_api.h commands) on the conference instance the automixer's frames run through
 * now, under the lock its frame processing takes; AGC_ERR_NULL without an instance. The automixer
 * hands it to the debug commands while it runs. */
struct AgcStatus;
uint32_t AudAmAgcControl(uint32_t command, struct AgcStatus *status);

#ifdef __cplusplus
}
#endif

#endif /* AUDS_AGC_H */
