/*
 * The outside voice-processing library libvyra_audiocore_APA_D: every entry point the engine
 * binds, with the argument types both sides compile against. The engine reaches the library
 * through forwarders of the same names (voice/apa_d_bridge.cpp); the library is opened by file
 * name on the first call of any forwarder and each entry point is resolved on its forwarder's
 * first call.
 *
 * Rules for the library's side:
 * - Build it with APA_D_LIBRARY defined (the two dump-logging entry points then take the
 *   format arguments as a va_list pointer instead of "...").
 * - Link it with -Wl,-Bsymbolic-functions: its internal calls to its own entry points must bind
 *   to itself. The engine's forwarders bear the same names; they are hidden (not in the
 *   engine's dynamic symbol table) and resolve with dlsym on the library's own handle, never
 *   through the global scope, so that a process that loads the engine RTLD_GLOBAL cannot make
 *   the library call back into a forwarder.
 * - Floats cross the boundary as float (an XMM register on x86-64): FsShifProcess's shift,
 *   ApaFloatMulA's factor and DetectFsProcess's result. Declaring them as 32-bit integers on
 *   one side would pass garbage.
 * - Instance handles are opaque non-zero 32-bit ids (0: no instance) that the engine stores in
 *   32-bit fields: hand out ids from an instance table, not pointers.
 * - Records passed by pointer are the engine's, borrowed for the call (apa_param_record.h).
 */
#ifndef APA_D_API_H
#define APA_D_API_H

#include <stdarg.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The file the engine opens, by name (the loader's search path finds it). */
#define APA_D_LIBRARY_FILE "libvyra_audiocore_APA_D.so"

/* Results the forwarders give when the library or the entry point is absent. */
#define APA_D_FALLBACK_CREATE 0u      /* creators: no instance */
#define APA_D_FALLBACK_FAIL 1         /* process and control operations */
#define APA_D_FALLBACK_DETECT_FS 10000.0f

/* ApaGetVersion fills this many text pointers. */
#define APA_D_VERSION_NUM 11u
/* ApaComInit's model-file texts. */
#define APA_D_MODEL_FILE_NUM 4u

/* ApaPreControl command numbers: "set" commands read the record, "get" commands fill it. */
#define APA_CMD_SET_LEVEL 3u
#define APA_CMD_SET_MAEC_EQ 9u
#define APA_CMD_GET_STATUS 12u
#define APA_CMD_SET_INPUT_LEVEL 13u
#define APA_CMD_SET_NOISE_MODE 14u
#define APA_CMD_SET_DYN_GAIN 15u
#define APA_CMD_RESET_AEC 17u
#define APA_CMD_GET_COEF 21u
#define APA_CMD_SET_COEF 22u
#define APA_CMD_SET_MUTE_GAIN 23u
#define APA_CMD_SET_PARAMS 24u
#define APA_CMD_GET_AEC_STATUS 25u
#define APA_CMD_GET_COST 29u
#define APA_CMD_SET_MOTOR 31u
#define APA_CMD_SET_AI_LEVEL 36u
#define APA_CMD_SET_AI_LEVEL2 39u
#define APA_CMD_SET_CHECK_MODE 42u
#define APA_CMD_SET_CHANNELS 48u

/* The parameter and status records (one type, apa_param_record.h). */
struct AudApaParamRecord;

/* Callbacks the engine hands the library. */
typedef void (*ApaLogFunc)(uint32_t level, const char *file, uint32_t line, const char *format, ...);
typedef void *(*ApaMallocFunc)(uint32_t size);
typedef void (*ApaFreeFunc)(void *ptr);
/* Creates the fence-zone and enhancer instances; the library decides when to call it. */
typedef void (*ApaSetupFunc)(void);
/* Processed output: instance, a word the engine ignores, 16-bit samples channel after channel,
 * samples per channel, channel count (the engine accepts 1 or 2). */
typedef int32_t (*ApaOutDataFunc)(uint32_t handle, uint32_t ignored, const int16_t *samples,
                                  uint32_t samplesPerChannel, uint32_t channels);
/* Hands work to the engine's slave processing path. */
typedef int32_t (*ApaXpuFunc)(uint32_t arg0, uint32_t arg1, uint32_t arg2, uint32_t arg3, uint32_t arg4);

/* 3A operations. */
int32_t ApaComInit(ApaLogFunc log, ApaMallocFunc alloc, ApaFreeFunc release, ApaSetupFunc setup,
                   const char *const *modelFiles);
void ApaStatusReset(struct AudApaParamRecord *record);
void ApaRegXpuCallBack(ApaXpuFunc callback);
uint32_t ApaPreCreate(uint32_t echoChannels, uint32_t refNum, ApaOutDataFunc output);
int32_t ApaPreControl(uint32_t handle, uint32_t cmd, struct AudApaParamRecord *record);
int32_t ApaPreProcessLen(uint32_t handle, float *frame, uint32_t samples, uint32_t slots, void *chnCtx);
int32_t ApaThreadPreProcess(uint32_t handle, void *data, uint32_t blocks, void *chnCtx);
int32_t ApaPreProcess(uint32_t handle, void *buffer, uint32_t length, uint32_t flags);
int32_t ApaPreDel(uint32_t handle);
int32_t ApaGetVersion(const char **versions);
void ApaComDebugLogOpen(const char *rootDir);
void ApaComDebugLogClose(void);
uint32_t ApaComDebugLogValid(void);
#ifdef APA_D_LIBRARY
void ApaComDebugLogInt16Ap(const int16_t *samples, uint32_t count, const char *format, va_list *args);
void ApaComDebugLogFloatAp(const float *samples, uint32_t count, const char *format, va_list *args);
#else
/* The engine's forwarders take the format arguments as "..." and hand the library a pointer
 * to the va_list. */
void ApaComDebugLogInt16Ap(const int16_t *samples, uint32_t count, const char *format, ...);
void ApaComDebugLogFloatAp(const float *samples, uint32_t count, const char *format, ...);
#endif
typedef void (*ApaComDebugLogInt16ApFn)(const int16_t *samples, uint32_t count, const char *format, va_list *args);
typedef void (*ApaComDebugLogFloatApFn)(const float *samples, uint32_t count, const char *format, va_list *args);

/* High-pass filter, frequency shift, auxiliary input, sample-rate detector. */
uint32_t HpCreate(uint32_t mode);
int32_t HpProc(uint32_t handle, const float *input, float *output, uint32_t count);
void HpDel(uint32_t handle);
uint32_t FsShifCreate(void);
void FsShifProcess(uint32_t handle, float shift, float *samples);
void FsShifDel(uint32_t handle);
uint32_t AuxCreate(uint32_t one, uint32_t mode);
int32_t AuxControl(uint32_t handle, uint32_t cmd, const uint32_t *setting);
int32_t AuxProcess(uint32_t handle, const void *input, uint32_t one, void *output, float *level);
int32_t AuxDel(uint32_t handle);
uint32_t CreateDetectFs(void);
float DetectFsProcess(uint32_t handle, const void *block, void *result);
void DelDetectFs(uint32_t handle);

/* Multi-channel enhancer, sound pick-up zones, beamformer. */
uint32_t McseCreate(const char *mode, const char *drbMode, const char *resModel, uint32_t inLen, uint32_t outLen);
int32_t McseControl(uint32_t handle, uint32_t cmd, void *setting);
int32_t McseProcess(uint32_t handle, void *frame, void *out);
int32_t McseSlaveProcess(uint32_t handle, void *frame, void *out);
uint32_t CircleFenceCreate(const char *model1, const char *model2, const char *resModel, const char *bfName);
int32_t CircleFenceControl(uint32_t handle, uint32_t cmd, void *result);
int32_t CircleFenceProcess(uint32_t handle, void *frame, void *out);
uint32_t FenceTCreate(const char *model1, const char *model2, const char *resModel, const char *bfName);
int32_t FenceTControl(uint32_t handle, uint32_t cmd, void *result);
int32_t FenceTProcess(uint32_t handle, void *frame, void *out);
uint32_t BFCreate(uint32_t mics, uint32_t beams, uint32_t zero);
int32_t BFProcess(uint32_t handle, float *block, uint32_t mics);

/* Vector operations. */
void ApaFloatMulA(float *dst, float factor, const float *src, uint32_t count);
void ThreeBandAnalysis(const float *input, float *bands, void *work, uint32_t length);

/* Entry points no engine code calls; the library need not provide them. */
int32_t ApaComInitEx(ApaLogFunc log, ApaMallocFunc alloc, ApaFreeFunc release, ApaSetupFunc setup,
                     const char *const *modelFiles, uint32_t flags);
int32_t ApaComDeInit(void);
int32_t HpControl(uint32_t handle, uint32_t cmd, void *arg);
uint32_t ApaFwCreate(void);
int32_t ApaFwDel(uint32_t handle);
int32_t ApaFwProcess(uint32_t handle, void *input, void *output);
int32_t ApaFwSetDeltaTs(uint32_t handle, uint32_t deltaTs);
uint32_t FsCreate(void);
void FsDel(uint32_t handle);
int32_t FsProcess(uint32_t handle, float *samples, uint32_t count);
int32_t DetectFsControl(uint32_t handle, uint32_t cmd, void *arg);
uint32_t McseHandleCreate(void);
int32_t McseDel(uint32_t handle);
void FenceTDel(uint32_t handle);
void CircleFenceDel(uint32_t handle);
void BFDel(uint32_t handle);

#ifdef __cplusplus
}
#endif

#endif /* APA_D_API_H */

/* ThreeBandAnalysis's work area, kept per channel by the caller and zeroed before the first
 * call: this many floats. */
#ifndef APA_THREE_BAND_WORK_FLOATS
#define APA_THREE_BAND_WORK_FLOATS 48u
#endif
