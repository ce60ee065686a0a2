// The engine's multi-channel resampler as the prompt tones use it. Referenced weakly: until it
// is in the library, creating one fails and the tones that need it are refused.
#ifndef AUDS_COMPOUND_SRC_H
#define AUDS_COMPOUND_SRC_H

#include <cstdint>

extern "C" {
void *AcmSrc_Create(uint32_t chnNum, uint32_t inRate, uint32_t outRate, uint32_t proTimeMs, uint32_t sampleBytes)
    __attribute__((weak));
uint32_t AcmSrc_Process(void *handle, int16_t *in, uint32_t inLen, uint32_t chnNum, uint32_t inRate, int16_t **out,
                        uint32_t *outLen, uint32_t outRate) __attribute__((weak));
void AcmSrc_Delete(void *handle) __attribute__((weak));
}

#endif
