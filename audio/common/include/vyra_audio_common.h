/* The audio common functions that the hardware-abstraction libraries use: monitored memory,
 * bounded text buffers with a table layout, number parsing and mixing. A static library: each
 * user links its own copy, and nothing here is exported from it. */
#ifndef VYRA_AUDIO_COMMON_H
#define VYRA_AUDIO_COMMON_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Longest path AudioGetFileName accepts. */
#define AUDIO_FILE_PATH_MAX 1000u

/* Monitored memory (memory type 0); null for size 0 or when no memory is left. */
void *AudioMemMalloc(size_t size, const char *file, uint32_t line);
void AudioMemFree(void *block, const char *file, uint32_t line);

/* A bounded text buffer: text beyond the capacity is cut. */
typedef struct AudStrBuff AudStrBuff;
AudStrBuff *AudStrBuffCreate(uint32_t capacity);
void AudStrBuffDestroy(AudStrBuff *buffer);
void AudStrBuffReset(AudStrBuff *buffer);
void AudStrBuffAppend(AudStrBuff *buffer, const char *format, ...) __attribute__((format(printf, 2, 3)));
const char *AudStrBufStr(const AudStrBuff *buffer);
uint32_t AudStrBufLen(const AudStrBuff *buffer);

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

/* out[i] = gain * (a[i] + b[i]) / 8192, limited to 16 bits. */
void AudMixAndGain(int16_t *out, const int16_t *a, const int16_t *b, uint32_t count, int32_t gain);

/* The part of a path after its last '/' or '\'; null for null or a path over 1000 characters. */
const char *AudioGetFileName(const char *path);

/* count 16-bit samples from count G.711 bytes: A-law when alaw is 1, mu-law when 0. */
void AudConvertG711WavToPCM(const uint8_t *bytes, uint32_t count, uint32_t alaw, int16_t *out);

#define AUDIO_MALLOC(size) AudioMemMalloc((size), __FILE__, (uint32_t)__LINE__)
#define AUDIO_FREE(block) AudioMemFree((block), __FILE__, (uint32_t)__LINE__)

#ifdef __cplusplus
}
#endif

#endif
