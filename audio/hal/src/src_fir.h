// The polyphase FIR kernels of the sample-rate converter: 1:2, 1:3, 1:4 and 1:6 interpolators,
// 2:1, 3:1, 4:1 and 6:1 decimators, 2:3 and 3:2 for 32 kHz <-> 48 kHz, the initialisation that
// picks one for a rate pair and the dispatcher. Mono 16-bit samples (the 3:1 decimator also
// 32-bit), history kept in the converter state between blocks.
#ifndef SRC_FIR_H
#define SRC_FIR_H

#include <cstdint>

#include "vyra_audio_hal_abi.h"

#define SRC_OK 0
#define SRC_ERR_NULL ((int32_t)0xC00B0000u)
#define SRC_ERR_STATE_SIZE ((int32_t)0xC00B0001u)
#define SRC_ERR_MEM_MODE ((int32_t)0xC00B0002u)
#define SRC_ERR_RATE ((int32_t)0xC00B0003u)
#define SRC_ERR_NO_MEMORY ((int32_t)0xC00B0004u)
#define SRC_ERR_RATIO ((int32_t)0xC00B0005u)
#define SRC_ERR_ALIGN ((int32_t)0xC00B0006u)
#define SRC_ERR_COMMAND ((int32_t)0xC00B0007u)
#define SRC_ERR_LENGTH ((int32_t)0xC00B0008u)
#define SRC_ERR_SAME_RATE ((int32_t)0xC00B0009u)
#define SRC_ERR_NOT_OBJECT ((int32_t)0xC00B000Au)

#define SRC_RATE_IDX_MAX 7u

extern "C" {

// The rate in Hz of index 0..7 (8000 .. 192000); 0 for others.
uint32_t SrcRateHz(uint32_t rateIdx);

VYRA_AUDIO_HAL_API int32_t FIRReSampleInit(uint32_t inRateIdx, uint32_t outRateIdx, SrcState *state);
VYRA_AUDIO_HAL_API int32_t FIRResample(SrcState *state, uint32_t inRateIdx, uint32_t outRateIdx, const void *in, int32_t inLen,
                    void *out, int32_t *outLen);

VYRA_AUDIO_HAL_API int32_t FIR_Int_1_2_DivdeSubBand(SrcState *state, const int16_t *in, int32_t inLen, int16_t *out, int32_t *outLen);
VYRA_AUDIO_HAL_API int32_t FIR_Int_1_3_DevideSubBand(SrcState *state, const int16_t *in, int32_t inLen, int16_t *out, int32_t *outLen);
VYRA_AUDIO_HAL_API int32_t FIR_Int_1_4_DivdeSubBand(SrcState *state, const int16_t *in, int32_t inLen, int16_t *out, int32_t *outLen);
VYRA_AUDIO_HAL_API int32_t FIR_Int_1_6_DivdeSubBand(SrcState *state, const int16_t *in, int32_t inLen, int16_t *out, int32_t *outLen);
VYRA_AUDIO_HAL_API int32_t FIR_Int_32k_48k_DivdeSubBand(SrcState *state, const int16_t *in, int32_t inLen, int16_t *out,
                                     int32_t *outLen);
VYRA_AUDIO_HAL_API int32_t FIR_Sub_2_1(SrcState *state, const int16_t *in, int32_t inLen, int16_t *out, int32_t *outLen);
// In sample mode 1, in and out are 32-bit samples.
VYRA_AUDIO_HAL_API int32_t FIR_Sub_3_1(SrcState *state, const void *in, int32_t inLen, void *out, int32_t *outLen);
VYRA_AUDIO_HAL_API int32_t FIR_Sub_4_1(SrcState *state, const int16_t *in, int32_t inLen, int16_t *out, int32_t *outLen);
VYRA_AUDIO_HAL_API int32_t FIR_Sub_6_1(SrcState *state, const int16_t *in, int32_t inLen, int16_t *out, int32_t *outLen);
VYRA_AUDIO_HAL_API int32_t FIR_Sub_48K_32K(SrcState *state, const int16_t *in, int32_t inLen, int16_t *out, int32_t *outLen);

VYRA_AUDIO_HAL_API extern const float s_fCoef1_3_ALL[132];
VYRA_AUDIO_HAL_API extern const float s_fCoef1_3_SubBand[132];
}

// The tables, for tests and the two-stage converter.
struct SrcFirTable {
    const int16_t *taps;
    uint32_t length;
};
SrcFirTable SrcPrototype(uint32_t ratio);                       // ratio 2, 3, 4, 6
SrcFirTable SrcSubBand(uint32_t ratio, uint32_t phase);          // one phase of the 1:L split
// The kernel's gain (interpolators 2, 2, 3, 4 for L = 2, 3, 4, 6; 2:3 3; decimators 1).
uint32_t SrcKernelGain(uint32_t ratio, bool up);

#endif
