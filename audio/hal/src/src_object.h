// The sample-rate converter as an algorithm object: the operation table, the memory negotiation,
// creation, control, processing and deletion, and the two-stage 44.1/22.05 <-> 48 kHz converter.
#ifndef SRC_OBJECT_H
#define SRC_OBJECT_H

#include <cstdint>

#include "src_fir.h"

#define SRC_MEM_SPACE_EXTERNAL 17u
#define SRC_MEM_ATTR_PERSISTENT 1u
#define SRC_MEM_ALIGN 8u
#define SRC_NUM_RECORDS 2

// Control command 0's answer.
struct SrcControlRates {
    uint32_t memMode;
    uint32_t inRateIdx;
    uint32_t outRateIdx;
};

// Control commands 1 (answer) and 2 (a new state for the object).
struct SrcControlState {
    uint32_t stateSize;
    void *state;
};

extern "C" {

VYRA_AUDIO_HAL_API extern const SrcFxns g_SrcFxns;
VYRA_AUDIO_HAL_API extern const SrcFxns SRC_IalgFxns;

VYRA_AUDIO_HAL_API SrcObject *SRC_Create(const SrcFxns *fxns, SrcParams *params, int32_t *error);
VYRA_AUDIO_HAL_API int32_t SRC_Process(SrcObject *handle, const void *in, int32_t inLen, uint32_t inRateIdx, void *out,
                                       int32_t *outLen, uint32_t outRateIdx);
VYRA_AUDIO_HAL_API int32_t SRC_Control(SrcObject *handle, int32_t command, void *status);
VYRA_AUDIO_HAL_API int32_t SRC_Delete(SrcObject *handle);
VYRA_AUDIO_HAL_API const char *SRC_GetVersion(void);

VYRA_AUDIO_HAL_API int32_t SRC_IalgNumAlloc(void);
VYRA_AUDIO_HAL_API int32_t SRC_IalgAlloc(const SrcParams *params, const SrcFxns **parent, SrcMemRec *records);
VYRA_AUDIO_HAL_API int32_t SRC_IalgInitObj(SrcObject *object, const SrcMemRec *records, SrcObject *parent,
                                           const SrcParams *params);
VYRA_AUDIO_HAL_API void SRC_IalgActive(SrcObject *object);
VYRA_AUDIO_HAL_API void SRC_IalgDeactivate(SrcObject *object);
VYRA_AUDIO_HAL_API int32_t SRC_IalgControl(SrcObject *object, int32_t command, void *status);
VYRA_AUDIO_HAL_API int32_t SRC_IalgFree(SrcObject *object, SrcMemRec *records);
VYRA_AUDIO_HAL_API int32_t SRC_IalgProcess(SrcObject *object, const void *in, int32_t inLen, uint32_t inRateIdx,
                                           void *out, int32_t *outLen, uint32_t outRateIdx);

VYRA_AUDIO_HAL_API SrcObject *SRC_AlgCreate(const SrcFxns *fxns, SrcObject *parent, SrcParams *params,
                                            int32_t *error);
VYRA_AUDIO_HAL_API int32_t SRC_AlgDelete(SrcObject *object);
VYRA_AUDIO_HAL_API int32_t SRC_AlgAllocMemory(SrcMemRec *records, int32_t count);
VYRA_AUDIO_HAL_API void SRC_AlgFreeMemory(SrcMemRec *records, int32_t count);

VYRA_AUDIO_HAL_API uint64_t mpyu4_src(uint32_t a, uint32_t b);
VYRA_AUDIO_HAL_API int32_t mpylir_src(int32_t a, int32_t b);
}

// The two-stage converter: n input samples up-sampled by 2, then stepped through; the number of
// output samples written. Refuses (returns -1) more than SRC_TWO_STAGE_MAX_IN input samples.
int32_t SRC_resampler_private_IIR_FIR(SrcState *state, int16_t *out, const int16_t *in, int32_t n);
// Every output from the first coefficient row, whatever the position between two samples
// (tests compare it with the row chosen by the position).
void SrcSetFirstRowOnlyForTest(bool on);

#endif
