/*
 * Multi-channel resampler: one instance of the device layer's sample-rate converter per channel,
 * the output area, and the checks of rates, channel counts and block lengths. A self-contained
 * library with its own registered allocator and print hook (the first registration wins) and
 * its own error codes. All memory is taken at creation; a process call allocates nothing.
 *
 * Sample-rate codes: 0 8000, 1 16000, 2 22050, 3 32000, 4 44100, 5 48000, 6 96000, 7 192000 Hz.
 * Blocks are planar: channel c's samples follow channel c - 1's, in and out.
 */
#ifndef ACM_RESAMPLE_H
#define ACM_RESAMPLE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ACM_SRC_OK 0u
#define ACM_SRC_ERR_NULL 0xEE000000u  /* a null argument */
#define ACM_SRC_ERR_PARAM 0xEE000001u /* bad rate, channel count, block length, or no converter */
#define ACM_SRC_ERR_PROC 0xEE000002u  /* the converter failed */

#define ACM_SRC_MAX_CHN 6u            /* channels at creation */
#define ACM_SRC_MAX_PROC_CHN 3u       /* channels per process call */
#define ACM_SRC_MAX_PRO_TIME_MS 64u
#define ACM_SRC_RATE_MAX 7u
#define ACM_SRC_OUT_SAMPLES 3072u     /* output area per channel */
#define ACM_SRC_CHN_MEM_BYTES 7544u   /* working memory of one channel's converter */

#define ACM_SRC_TRACE_ERR 0u
#define ACM_SRC_TRACE_WARN 1u
#define ACM_SRC_TRACE_INFO 2u

typedef void *(*AcmSrcMallocFunc)(size_t size, const char *file, uint32_t line);
typedef void (*AcmSrcFreeFunc)(void *block, const char *file, uint32_t line);
typedef void (*AcmSrcPrintFunc)(const char *format, ...);

typedef struct AcmSrc AcmSrc;

/* Once per process: 0; ACM_SRC_ERR_NULL for a missing callback; ACM_SRC_ERR_PARAM when
 * callbacks are registered already. */
uint32_t AcmSrc_RegMemFunc(AcmSrcMallocFunc pfnMalloc, AcmSrcFreeFunc pfnFree, AcmSrcPrintFunc pfDebugFunc);
/* Switches a trace level on (on != 0) or off; ACM_SRC_ERR_PARAM for another level. */
uint32_t AcmSrc_SetTrace(uint32_t level, uint32_t on);
/* channels 1..6, rate codes 0..7 (different), process time up to ACM_SRC_MAX_PRO_TIME_MS,
 * 2 or 4 bytes per sample; null on any failure, nothing left allocated. */
AcmSrc *AcmSrc_Create(uint32_t chnNum, uint32_t inRate, uint32_t outRate, uint32_t proTimeMs, uint32_t sampleBytes);
/* Converts chnNum (at most 3) planar blocks of inSamples each. *outData points into the
 * resampler's output area until the next call; *outSamples is the count per channel. */
uint32_t AcmSrc_Process(AcmSrc *acmSrcHandle, const void *pwInData, uint32_t inSamples, uint32_t chnNum,
                        uint32_t inRate, void **ppwOutData, uint32_t *pulOutMonoSampleNum, uint32_t outRate);
void AcmSrc_Delete(AcmSrc *acmSrcHandle);

#ifdef __cplusplus
}
#endif

#endif /* ACM_RESAMPLE_H */
