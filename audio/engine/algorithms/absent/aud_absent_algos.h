/*
 * Algorithm families that exist on this platform only as entry points with fixed results: the
 * DSA beamformer, the fence model hooks, the sound-source localisation library and the
 * voice-quality model. No trained model or array geometry is available here, so each entry point
 * answers as a missing or failing algorithm and its caller keeps the feature off.
 *
 * Result widths are part of the interface: DsaCreate and DsaGetMemSize give a 32-bit -1, the
 * other Dsa calls and SdLocnInit/Check/SetParams/SetDelayTable a 16-bit -1; SdLocnControl and
 * SdLocnSetDspSupport give 0xEF000000. MosGetScore succeeds without writing its result array, so
 * a caller that wants a defined score must initialise the array first.
 */
#ifndef AUD_ABSENT_ALGOS_H
#define AUD_ABSENT_ALGOS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DSA_STATUS_SIZE 44u             /* bytes of the status record DsaGetStatus fills */
#define SDLOCN_ERR_ABSENT 0xEF000000u   /* SdLocnControl / SdLocnSetDspSupport */
#define MOS_SCORE_NUM 3u                /* signal, background, overall */
#define MOS_WINDOW_SAMPLES 144000u      /* 9 s at 16 kHz */
#define FENCE_MODEL_BLOCK 1536u         /* samples per FenceModelPostProc block */

/* DSA beamformer. */
int32_t DsaGetMemSize(uint32_t micNum);
int32_t DsaCreate(void **handle, void *memory, uint32_t memSize, uint32_t micNum);
int16_t DsaInit(void *handle, uint32_t micNum);
int16_t DsaCheckParam(const void *param);
int16_t DsaSetParam(void *handle, const void *param);
int16_t DsaSetEnable(void *handle, uint32_t enable);
int16_t DsaGetStatus(void *handle, void *status);
int16_t DsaSetFenceSwitch(void *handle, uint32_t fenceSwitch);
int16_t DsaSetRunParam(void *handle, uint32_t count1, uint32_t count2, float value);
int16_t DsaProcess(void *handle, const int16_t *in0, const int16_t *in1, const int16_t *in2, int16_t *out);
int16_t DsaDelete(void *handle);

/* Fence model hooks. */
int32_t FenceModelSetPath(void);
int32_t FenceModelInit(void);
int32_t FenceModelProcess(void);
void FenceModelUpdate(void);
void FenceModelPostProc(const float *input, float *output1, float *output2, uint32_t length);

/* Sound-source localisation. */
typedef void (*SdLocnLogFunc)(const char *format, ...);
typedef int32_t (*SdLocnDspProc)(void *context);
uint32_t SdLocnGetMemSize(void);
int32_t SdLocnGetVersion(const char **version);
int32_t SdLocnRegisterLog(SdLocnLogFunc log);
int32_t SdLocnRegisterDspProc(SdLocnDspProc proc);
int16_t SdLocnInit(void *state);
uint32_t SdLocnControl(void *state, uint32_t command, void *control);
int16_t SdLocnCheck(const void *param);
int16_t SdLocnSetParams(void *state, const void *param);
int16_t SdLocnSetDelayTable(void *state);
uint32_t SdLocnSetDspSupport(void);
int32_t SdLocnProcess(void *state, const void *frame0, const void *frame1, void *result);
int32_t SdLocnUpdateSoundSpeed(void);

/* Voice-quality model. */
int32_t MosInit(void **slots, uint32_t slotNum, const char *const *modelFiles, uint32_t fileNum);
int32_t MosStart(void **slots, uint32_t slotNum);
int32_t MosPushData(const float *samples, uint32_t sampleNum, void **slots, uint32_t slotNum);
int32_t MosGetScore(void **slots, uint32_t slotNum, float *scores, uint32_t scoreNum);
void MosRelease(void **slots, uint32_t slotNum);

#ifdef __cplusplus
}
#endif

#endif /* AUD_ABSENT_ALGOS_H */
