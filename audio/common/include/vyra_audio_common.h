/* The audio common functions that the hardware-abstraction libraries use: monitored memory,
 * bounded text buffers with a table layout, number parsing and mixing. A static library: each
 * user links its own copy, and nothing here is exported from it. */
#ifndef VYRA_AUDIO_COMMON_H
#define VYRA_AUDIO_COMMON_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "vyra_os_mem.h"

struct timeval;

#ifdef __cplusplus
extern "C" {
#endif

/* Longest path AudioGetFileName accepts. */
#define AUDIO_FILE_PATH_MAX 1000u

/* Monitored memory (memory type 0); null for size 0 or when no memory is left. */
void *AudioMemMalloc(size_t size, const char *file, uint32_t line);
void AudioMemFree(void *block, const char *file, uint32_t line);

/* Media memory (kind 6), zero-filled and aligned monitored memory; null for size 0. */
void *AudioMediaMemMalloc(size_t size, const char *file, uint32_t line);
void AudioMediaMemFree(void *block, const char *file, uint32_t line);
void *AudioMemCalloc(size_t size, const char *file, uint32_t line);
void *AudioMemAlign(size_t alignment, size_t size, const char *file, uint32_t line);
/* 128-byte aligned memory attributed to the adapter itself. */
void *AudioSysMalloc(size_t size);
void AudioSysFree(void *block);
/* Starts the memory monitor now: 0. */
int32_t AudioOpenMemMonitor(void);
/* The allocator's reports through print (records of one source file when fileFilter is set);
 * 1 for a null print. */
int32_t AudioMemGetMemRec(const char *fileFilter, OsMemPrintFunc print);
int32_t AudioMemGetMemStatus(OsMemPrintFunc print);
int32_t AudioMemGetMemScan(OsMemPrintFunc print);
int32_t AudioMemGetMemoryUseMonitor(OsMemPrintFunc print);

/* A bounded text buffer: text beyond the capacity is cut. Under the whole-text rule (chosen
 * per linked copy by AudStrBuffSetWholeTextRule) a text that does not fit in capacity - length
 * - 1 characters is dropped whole instead, and an empty or missing buffer reads " ". */
typedef struct AudStrBuff AudStrBuff;
AudStrBuff *AudStrBuffCreate(uint32_t capacity);
void AudStrBuffDestroy(AudStrBuff *buffer);
void AudStrBuffReset(AudStrBuff *buffer);
void AudStrBuffAppend(AudStrBuff *buffer, const char *format, ...) __attribute__((format(printf, 2, 3)));
const char *AudStrBufStr(const AudStrBuff *buffer);
void AudStrBuffSetWholeTextRule(int32_t on);
uint32_t AudStrBufLen(const AudStrBuff *buffer);

/* Appends "%x," for count below 2, else "%x*%d,". */
void AudStrBuffAppendCnt(AudStrBuff *buffer, uint32_t value, uint32_t count);

/* A table laid out in a text buffer: a title line, then cells, "\r\n" after every row. */
void AudioTableRowCells(AudStrBuff *buffer, uint32_t cellsPerRow);
void AudioTableTitle(AudStrBuff *buffer, const char *format, ...) __attribute__((format(printf, 2, 3)));
void AudioTableCellAppend(AudStrBuff *buffer, const char *format, ...) __attribute__((format(printf, 2, 3)));

/* Numbers: the whole text must be the number, else the default (or -1, or false). */
int32_t AudioStrToInt(const char *text, int32_t defaultValue);
float AudioStrTofloat(const char *text, float defaultValue);
int32_t AudHexStrToInt32(const char *text);
int32_t AudioIsBoolValue(const char *text);
int32_t AudioVerifyIntLimit(const char *text, int32_t low, int32_t high);

/* Whole-string checks and helpers (false for null). */
bool AudioIsIntStr(const char *text);
bool AudioIsFloatStr(const char *text);
bool AudioVerifyFloatLimit(const char *text, float low, float high);
bool AudioStrEquals(const char *a, const char *b);
bool AudioStrEqualsCase(const char *a, const char *b);
/* Trims white space at both ends in place: the first kept character; null for an empty text. */
char *AudStrim(char *text);
/* Lowercases in place, at most 32767 characters. */
char *AudStrToLower(char *text);

/* Whether a per-frame counter's value is logged: at 1, then while count * step is at most 10000
 * at every multiple of 2000, then at every multiple of 600000. */
bool AudStreamProCntLog(uint32_t count, uint32_t step);
/* Wall-clock seconds * 1000000 + microseconds, in 32 bits (wraps; only differences count). */
uint32_t AudioGetCurTimes(void);
/* 1 for null, else the clock call's result. */
int32_t AudioGetSystemTimeval(struct timeval *out);
/* Milliseconds from *since to now, storing now into it; 0 for null or a clock failure. */
uint32_t AudioGetInterValTimeMs(struct timeval *since);

/* Q13 gains: 8192 is unity. */
#define AUDIO_GAIN_UNITY 8192
/* Saturated / wrapping sums; nothing for count <= 0. */
void AudSum(int16_t *out, const int16_t *a, const int16_t *b, int32_t count);
void AudSum16(int16_t *out, const int16_t *a, const int16_t *b, int32_t count);
void AudSum32(int32_t *out, const int32_t *a, const int32_t *b, int32_t count);
/* s = gain * s / 8192 (toward zero), saturated to 16 bits / wrapping in 32; nothing for unity. */
void AudDigitGain(int16_t *samples, int32_t count, int32_t gain);
void AudDigitGain32(int32_t *samples, int32_t count, int32_t gain);
/* s = s * 2 in single precision, truncated (saturated at the 32-bit limits). */
void AudDigitGain32Val(int32_t *samples, int32_t count);
/* value clipped to -limit - 1 .. limit, as a sign-extended 16-bit value. */
int32_t AudIclipi(int32_t value, int32_t limit);
/* 10^(dB / 20) * 8192 / 10^(dB / 20), truncated; saturated at the 32-bit limits. */
int32_t AudioGetGainValQ13(float dB);
int32_t AudioGetGainVal(float dB);
/* G.711 decoding of one byte and of a run (A-law when aLaw is non-zero). */
int16_t AudG711ULawToPcm(uint8_t code);
int16_t AudG711ALawToPcm(uint8_t code);
void AudConvertG711WavToPCM(const uint8_t *bytes, int32_t count, int32_t aLaw, int16_t *out);

/* out[i] = gain * (a[i] + b[i]) / 8192, limited to 16 bits. */
void AudMixAndGain(int16_t *out, const int16_t *a, const int16_t *b, uint32_t count, int32_t gain);

/* The part of a path after its last '/' or '\'; null for null or a path over 1000 characters. */
const char *AudioGetFileName(const char *path);

#define AUDIO_MALLOC(size) AudioMemMalloc((size), __FILE__, (uint32_t)__LINE__)
#define AUDIO_FREE(block) AudioMemFree((block), __FILE__, (uint32_t)__LINE__)

#ifdef __cplusplus
}
#endif

#endif
