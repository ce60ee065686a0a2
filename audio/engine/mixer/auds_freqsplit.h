/*
 * A two-band crossover for speaker outputs: a linear-phase FIR low-pass gives the low band, and
 * the input delayed by half the filter length minus the low band gives the high band, so the two
 * bands add up to the delayed input. The device layer creates its splits with 128 taps for
 * 384-sample frames; apply takes 384- or 480-sample frames up to the frame length given at
 * create. All buffers are float; input and outputs are 16-bit PCM.
 */
#ifndef AUDS_FREQSPLIT_H
#define AUDS_FREQSPLIT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FREQSPLIT_OK 0u
#define FREQSPLIT_ERR_PARAM 0xFF000000u
#define FREQSPLIT_ERR_FRAME 0xFF000001u
#define FREQSPLIT_ERR_REG 0xFF000002u
#define FREQSPLIT_MAX_FRAME 480u

typedef void *(*FreqSplitMallocFunc)(uint32_t size);
typedef void (*FreqSplitFreeFunc)(void *block);
typedef void (*FreqSplitPrintFunc)(const char *format, ...);

typedef struct FreqSplitParam {
    const float *coefA; /* the taps / 2 newest samples' weights */
    const float *coefB; /* the next taps / 2 */
    uint32_t frameLen;
} FreqSplitParam;

typedef struct FreqSplitState FreqSplitState;

uint32_t FreqSplitRegMemFunc(FreqSplitMallocFunc allocate, FreqSplitFreeFunc release, FreqSplitPrintFunc print);
uint32_t FreqSplitSetTrace(uint32_t level, uint32_t on);
FreqSplitState *FreqSplitCreate(const FreqSplitParam *param, uint32_t taps);
uint32_t FreqSplitApply(FreqSplitState *state, const int16_t *in, int16_t *outLow, int16_t *outHigh, uint32_t n);
uint32_t FreqSplitDelete(FreqSplitState *state);
/* Tests: forgets the registered callbacks. */
void FreqSplitResetForTest(void);

#ifdef __cplusplus
}
#endif

#endif
