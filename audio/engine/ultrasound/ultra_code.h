/*
 * The ultrasonic projection code: an 8-character code (A-Z, 0-9) played as one 40 940-sample
 * period at 48 kHz above 20 kHz (sync tone A, silence, sync tone B, eleven data symbols of four
 * tones each), repeated without gaps. The generator turns a code into one period; the detector
 * reads a code back from any 40 940-sample window of the repeated signal.
 *
 * The tables (tones, band edges, sync template and its spectrum) are built once per process by
 * UltraInitTables and never change. The detector keeps its working buffers and Reed-Solomon
 * context per calling thread, allocated on the thread's first call.
 */
#ifndef ULTRA_CODE_H
#define ULTRA_CODE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ULTRA_SAMPLE_RATE 48000
#define ULTRA_PERIOD_SAMPLES 40940
#define ULTRA_SYNC_TONE_SAMPLES 2000
#define ULTRA_SYNC_GAP_SAMPLES 3940
#define ULTRA_SYNC_SAMPLES 7940
#define ULTRA_SYMBOL_SAMPLES 3000
#define ULTRA_SYMBOLS 11
#define ULTRA_DATA_SAMPLES (ULTRA_SYMBOLS * ULTRA_SYMBOL_SAMPLES)
#define ULTRA_TONES 16
#define ULTRA_BANDS 4
#define ULTRA_CODE_CHARS 8
#define ULTRA_CODE_SIZE 9       /* the 8 characters and the terminating zero */
#define ULTRA_BITS 84
#define ULTRA_SLOTS 42          /* two-bit slots carrying the bits */
#define ULTRA_SLOTS_SENT 44     /* four per symbol; slots 42 and 43 carry nothing */

/* Builds the shared tables once; later calls return at once. Thread-safe. */
void UltraInitTables(void);
/* Frequency of tone k (0 .. 15), Hz. */
double UltraToneFreq(int32_t k);

/*
 * One period of the code into output (outputLen must be 40 940, codeSize 9: the 8 characters and
 * the terminator, already checked by the caller). Returns 0, or -1 with nothing written.
 */
int32_t UltraCodeGenerate(const char *code, int32_t codeSize, int16_t *output, int32_t outputLen);

/*
 * Reads a code from one 40 940-sample window (the period cut at any sample). sampleCount must be
 * 40 940 and codeOutSize 9, else -1 and nothing written. 0: the 8 characters and a terminator
 * written; 1: no code, an empty string written.
 */
int32_t UltraCodeDetect(const int16_t *samples, int32_t sampleCount, char *codeOut, int32_t codeOutSize);

/* The fourth-order 20 kHz Butterworth high-pass over a block from a zero state, single precision. */
void UltraHighPass(const float *in, float *out, int32_t n);
/* Its fixed-point form on 16-bit samples (outputs saturated, fed back as 16-bit values). */
void UltraHighPassQ15(const int16_t *in, int16_t *out, int32_t n);

#ifdef __cplusplus
}
#endif

#endif /* ULTRA_CODE_H */
