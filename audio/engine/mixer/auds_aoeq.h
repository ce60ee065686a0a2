/*
 * The equaliser and voice-enhancement glue of the 8 ms frame path: an 8-band equaliser that
 * works on 480-sample blocks behind a frame-size adapter for 384-sample frames, the output
 * voice enhancement with its fixed settings, and the automixer's mono and stereo enhancement of
 * the microphone signal. All frames are 16-bit PCM at 48 kHz.
 */
#ifndef AUDS_AOEQ_H
#define AUDS_AOEQ_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define AUDS_EQ_FIFO_SAMPLES 1536u
#define AUDS_EQ_BLOCK 480u
#define AUDS_EQ_FRAME 384u
#define AUDS_EQ_BANDS 8u
#define AUDS_EQ_ERR_NULL 0xEF000u
#define AUDS_EQ_ERR_LIB 0xEF003u
#define AUDS_EQ_ERR_FULL 0xEF008u
#define AUDS_VE_ERR_NULL 0xEF000u
#define AUDS_VE_ERR_LIB 0xEF003u
#define AUDS_AM_VE_MAX_SAMPLES 1440u

typedef struct AudEqHandle {
    void *eq;
    uint32_t inLen;
    uint32_t outLen;
    int16_t inBuf[AUDS_EQ_FIFO_SAMPLES];
    int16_t baseGain[AUDS_EQ_BANDS];
    int16_t outBuf[AUDS_EQ_FIFO_SAMPLES];
} AudEqHandle;

typedef struct AudEqGain {
    int16_t bass;
    int16_t mid;
    int16_t treble;
} AudEqGain;

AudEqHandle *AudEqCreate(void);
uint32_t AudEqSetGain(AudEqHandle *handle, const AudEqGain *gains);
/* The eight band gains AudEqSetGain would set for gains (band-gain arithmetic). */
void AudEqBandGains(const AudEqHandle *handle, const AudEqGain *gains, int16_t *bands);
uint32_t AudEqProcess(AudEqHandle *handle, const int16_t *in, uint32_t n, int16_t *out);
void AudEqDelete(AudEqHandle *handle);

void *AudVeCreate(void);
uint32_t AudVeProcess(void *handle, const int16_t *in, uint32_t n, int16_t *out, float *avgGain);
void AudVeDelete(void *handle);

uint32_t AudAmVeInit(void);
void AudAmVeProcess(uint32_t stereo, int16_t *data, uint32_t n);
void AudAmVeDeInit(void);
/* Test seam: while set, replaces the library call of the automixer's enhancement (a failing
 * library that has half-written its output). */
typedef uint32_t (*AudAmVeProcessFunc)(void *handle, const int16_t *in, int16_t *out);
void AudAmVeSetProcessHook(AudAmVeProcessFunc fn);

#ifdef __cplusplus
}
#endif

#endif /* AUDS_AOEQ_H */
