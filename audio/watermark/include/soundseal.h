/* libsoundseal, flat interface: hides a 24-bit message in 16-bit PCM audio, block by block,
   through a forward and inverse real transform that the host registers.
   Every call returns 0 on success or one of the SOUNDSEAL_* codes below. */
#ifndef SOUNDSEAL_H
#define SOUNDSEAL_H

#include <stdbool.h>
#include <stdint.h>

#include "libsoundseal_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes of every entry point. */
#define SOUNDSEAL_OK 0u
#define SOUNDSEAL_NO_MEMORY 2u         /* mark, history or block buffer; or a mark without history */
#define SOUNDSEAL_NO_BUFFER 3u         /* sequence buffer, working record or handle */
#define SOUNDSEAL_NO_FRAME 5u          /* spectral step gave no frame, or the history did not shift */
#define SOUNDSEAL_LENGTH_OVERFLOW 6u   /* history or block length out of range */
#define SOUNDSEAL_BAD_ARGUMENT 100u    /* null pointer, message count or value, sequence, transform */
#define SOUNDSEAL_BAD_CONFIG 101u      /* value out of range, configuration missing, lengy not set */
#define SOUNDSEAL_BAD_SAMPLE_RATE 104u /* sample rate not supported */

/* The messages of a flat interface's watermark: always this many bits. */
#define SOUNDSEAL_MESSAGE_BITS 24

typedef struct CAWM_ConfigHandle CAWM_ConfigHandle;
typedef struct CAWM_WaterMarkHandle CAWM_WaterMarkHandle;

/* Log sink: level (always 3), reporting unit, its line, the message. Null switches reporting off;
   nothing is installed at load. */
typedef void (*SoundSealLogFunction)(int level, const char *unit, int line, const char *message);
SOUNDSEAL_API void SetBasicRelyCallbacks(SoundSealLogFunction logFunction);

/* A real transform of the frame length the configurations use (extendLengy points).
   forward(frame, spectrum, context, userData): bins 0 .. N/2 as (re, im) float pairs, unscaled.
   inverse(spectrum, frame, context, userData): the frame whose forward transform is the spectrum.
   Return values are ignored. */
typedef int (*SoundSealFftRoutine)(float *input, float *output, void *context, void *userData);

typedef struct FftMethods {
    SoundSealFftRoutine forward; /* required */
    SoundSealFftRoutine inverse; /* required */
    void *context;               /* third argument of both routines; may be null */
    void *userData;              /* fourth argument of both routines; required */
} FftMethods;

#ifdef __cplusplus
static_assert(sizeof(FftMethods) == 4 * sizeof(void *), "FftMethods is four pointer-sized words");
#endif

/* Copies the record into the process-wide registration (the record need not outlive the call). */
SOUNDSEAL_API int CAWM_RegisterFFTMethod(const FftMethods *record);

SOUNDSEAL_API CAWM_ConfigHandle *CAWM_CreateConfig(void);
SOUNDSEAL_API void CAWM_DeleteConfig(CAWM_ConfigHandle *handle);

SOUNDSEAL_API int Config_SetLengthTpl(CAWM_ConfigHandle *handle, int32_t value);
SOUNDSEAL_API int Config_SetSampleRate(CAWM_ConfigHandle *handle, int32_t value);
SOUNDSEAL_API int Config_SetLengthPN(CAWM_ConfigHandle *handle, int32_t value);
SOUNDSEAL_API int Config_SetDelta(CAWM_ConfigHandle *handle, double value);
SOUNDSEAL_API int Config_SetDeltaTpl(CAWM_ConfigHandle *handle, double value);
SOUNDSEAL_API int Config_SetXZ(CAWM_ConfigHandle *handle, double value);
SOUNDSEAL_API int Config_SetPreAudioCount(CAWM_ConfigHandle *handle, int32_t value);
SOUNDSEAL_API int Config_SetLengy(CAWM_ConfigHandle *handle, int32_t value);
SOUNDSEAL_API int Config_SetExtendLengy(CAWM_ConfigHandle *handle, int32_t value);
SOUNDSEAL_API int Config_SetSingleThread(CAWM_ConfigHandle *handle, bool value);
SOUNDSEAL_API int Config_SetTrustRate(CAWM_ConfigHandle *handle, double value);
SOUNDSEAL_API int Config_SetFrequencyDomain(CAWM_ConfigHandle *handle, double value);

/* messages: exactly SOUNDSEAL_MESSAGE_BITS values, each 0 or 1. *rv receives the result code. */
SOUNDSEAL_API CAWM_WaterMarkHandle *CAWM_CreateWaterMark(int *rv, const int *messages, int count,
                                                         CAWM_ConfigHandle *configHandle);
SOUNDSEAL_API void CAWM_DeleteWaterMark(CAWM_WaterMarkHandle *handle);

/* Embeds the watermark into one block of lengy samples in place. */
SOUNDSEAL_API int CAWM_Embed(CAWM_WaterMarkHandle *watermarkHandle, int16_t *audio,
                             CAWM_ConfigHandle *configHandle);

#ifdef __cplusplus
}
#endif

#endif
