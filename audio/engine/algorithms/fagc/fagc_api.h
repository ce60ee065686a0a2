/*
 * The fast digital gain control library: a mono or stereo instance at 48 kHz that levels the
 * microphone signal sent to the far end. The instance is opaque; FAGCControl reads and writes
 * its settings through one 24-byte record.
 */
#ifndef FAGC_API_H
#define FAGC_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
#define FAGC_STATIC_ASSERT static_assert
#else
#define FAGC_STATIC_ASSERT _Static_assert
#endif

#define FAGC_VERSION "FAGC 1.0.0"
#define FAGC_RATE_48K 2u       /* the only rate code processed */
#define FAGC_MAX_RATE_IDX 2u
#define FAGC_MAX_TARGET_DB 15
#define FAGC_MAX_GAIN_DB 25
#define FAGC_FRAME_SAMPLES 480u

/* Results and creation errors. */
#define FAGC_OK 0
#define FAGC_ERR_NO_MEMORY 2
#define FAGC_ERR_PARAM 3 /* a bad creation value, or a control type above 2 or a null pointer */
#define FAGC_ERR_NULL 4  /* a null pointer to FAGCProcess */

/* FAGCControl types. */
#define FAGC_CTRL_SET_ENABLE 0u /* the enable byte from the record */
#define FAGC_CTRL_SET_PARAM 1u  /* target, gain and limiter from the record; rebuilds the gain tables */
#define FAGC_CTRL_GET 2u        /* the instance's settings into the record */

/* The creation parameters word: target level | compression gain << 16 (both in dB). */
#define FAGC_PARAMS(target, gain) ((uint32_t)(uint16_t)(target) | ((uint32_t)(uint16_t)(gain) << 16))

typedef struct FagcCtrlRecord {
    uint8_t enable;
    uint8_t inited; /* 1 once created */
    uint8_t reserved0[2];
    uint32_t zero; /* kept at 0 */
    uint32_t rateIdx;
    uint32_t channels; /* 1 or 2 */
    int16_t target;       /* dB */
    int16_t compressGain; /* dB */
    uint8_t limiter;
    uint8_t reserved1[3];
} FagcCtrlRecord;
FAGC_STATIC_ASSERT(offsetof(FagcCtrlRecord, inited) == 1, "inited offset");
FAGC_STATIC_ASSERT(offsetof(FagcCtrlRecord, zero) == 4, "zero word offset");
FAGC_STATIC_ASSERT(offsetof(FagcCtrlRecord, rateIdx) == 8, "rate offset");
FAGC_STATIC_ASSERT(offsetof(FagcCtrlRecord, channels) == 12, "channels offset");
FAGC_STATIC_ASSERT(offsetof(FagcCtrlRecord, target) == 16, "target offset");
FAGC_STATIC_ASSERT(offsetof(FagcCtrlRecord, compressGain) == 18, "gain offset");
FAGC_STATIC_ASSERT(offsetof(FagcCtrlRecord, limiter) == 20, "limiter offset");
FAGC_STATIC_ASSERT(sizeof(FagcCtrlRecord) == 24, "FAGC record");

/* Stores the version text; 0, or 1 for a null pointer. */
int32_t FAGCGetVersion(const char **version);
/* An instance, or null with *err 3 (bad value) or 2 (no memory); *err 0 on success. */
void *FAGCCreate(uint8_t enable, uint32_t rateIdx, uint32_t channels, uint32_t params, uint8_t limiter, int32_t *err);
/* n 16-bit samples per channel, planar (channel 1 follows channel 0); 0, or 4 for a null pointer. */
int32_t FAGCProcess(void *handle, const int16_t *in, int16_t *out, uint32_t samplesPerChannel);
/* 0, or 3 for a type above 2 or a null pointer. */
int32_t FAGCControl(void *handle, uint32_t type, FagcCtrlRecord *record);
/* Null is ignored. */
void FAGCDelete(void *handle);

#ifdef __cplusplus
}
#endif

#endif /* FAGC_API_H */
