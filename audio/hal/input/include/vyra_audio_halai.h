/* The audio input hardware-abstraction library as the audio engine binds it by name: the command
 * entry, the engine's callback table, the SCO sample switch and the accessors to the library's
 * records. The records behind the accessors are the library's own (opaque here); the command
 * records and the callback table are those of vyra_audio_hal_abi.h. */
#ifndef VYRA_AUDIO_HALAI_H
#define VYRA_AUDIO_HALAI_H

#include <stdint.h>

#include "libvyra_audio_halai_export.h"
#include "vyra_audio_hal_abi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the command interface. */
#define AI_ADAPT_OK 0xF100u
#define AI_ADAPT_NO_HANDLER 0xF101u
#define AI_ADAPT_NULL_PTR 0xF103u
#define AI_ADAPT_NOT_LISTED 0xF104u
#define AI_ADAPT_FAILED 0xF105u

/* Command codes the engine names. */
#define AIADAPT_E_CMD_INIT 0u
#define AIADAPT_E_CMD_UNINIT 1u
#define AIADAPT_E_CMD_SET_CPU_INFO 2u
#define AIADAPT_E_CMD_SET_TERM_TYPE 3u
#define AIADAPT_E_CMD_DEVICE_EVENT 29u
#define AIADAPT_E_CMD_FRAME_LEN 38u

typedef struct HalAIInfo HalAIInfo;
typedef struct AudInPcmCap AudInPcmCap;
typedef struct AudHaiDevCapability AudHaiDevCapability;
typedef struct AudsCheckSlotConfig AudsCheckSlotConfig;
struct AudPcmDevInfo;

/* Command 30's record: the PCM id in, the device's open flag out. */
typedef struct AiPcmOpenStateCmd {
    uint32_t pcmDevID;
    uint32_t openFlag;
} AiPcmOpenStateCmd;

VYRA_AUDIO_HALAI_API uint32_t AIAdaptCMDControl(uint32_t code, void *data);
/* The engine's 19 callbacks in table order; copied whole. */
VYRA_AUDIO_HALAI_API uint32_t AiAdaptRegCallBackFunc(void *c0, void *c1, void *c2, void *c3, void *c4, void *c5, void *c6, void *c7,
                                void *c8, void *c9, void *c10, void *c11, void *c12, void *c13, void *c14, void *c15,
                                void *c16, void *c17, void *c18);
VYRA_AUDIO_HALAI_API uint32_t AiAdaptSetScoSampleFunc(uint32_t flag);

VYRA_AUDIO_HALAI_API HalAIInfo *AudGetHalAIInfoPtr(void);
VYRA_AUDIO_HALAI_API void *AudGetHalMICInfoPtr(void);
VYRA_AUDIO_HALAI_API AiAdaptCallbackTable *AudAiAdaptGetCallBack(void);
VYRA_AUDIO_HALAI_API void AudAiAdaptSetCallBack(const AiAdaptCallbackTable *table);
VYRA_AUDIO_HALAI_API AudHaiDevCapability *AudHaiGetDevCapability(void);
VYRA_AUDIO_HALAI_API AudsCheckSlotConfig *AudsGetCheckSlotConfig(void);
VYRA_AUDIO_HALAI_API AudioMicCtrlLayout *AudsGetMicCtrlAdaptConfig(void);
VYRA_AUDIO_HALAI_API uint32_t AudHalAIIsCodecCpu(void);
VYRA_AUDIO_HALAI_API uint32_t AudHalAIIs3ACpu(void);
VYRA_AUDIO_HALAI_API uint32_t AudGetIIS1InProCnt(void);
VYRA_AUDIO_HALAI_API AudInPcmCap *AudGetInPcmCapById(uint32_t id);
VYRA_AUDIO_HALAI_API AudInPcmCap *AudGetInPcmCapByPortType(uint32_t portType);
VYRA_AUDIO_HALAI_API struct AudPcmDevInfo *AudGetInPcmDevInfoById(uint32_t id);
VYRA_AUDIO_HALAI_API struct AudPcmDevInfo *AudHalAiGetPcmDev(uint32_t id);
VYRA_AUDIO_HALAI_API uint32_t AudUsbMicPortEventStatus(uint32_t slot, uint32_t status, uint32_t cardId);
VYRA_AUDIO_HALAI_API void *SwapsBigSmallEndian(void *buffer, uint32_t bytes);

/* Diagnostics. The counter check's parameters: byte swap, mask, shift and the counter's modulus. */
typedef struct AiCheckSlotParam {
    uint32_t swap;
    uint32_t mask;
    uint32_t shift;
    uint32_t modulus;
} AiCheckSlotParam;

VYRA_AUDIO_HALAI_API void AudHalAdaptProMicArrayInfo(const uint8_t *frame);
VYRA_AUDIO_HALAI_API int32_t AudsAiCheckFrameHeader(const uint8_t *frame, uint16_t expected, uint32_t n, uint32_t shift);
VYRA_AUDIO_HALAI_API void AudAICheckSlot(uint32_t input, const uint32_t *slotData, uint32_t step, uint32_t k,
                                         const AiCheckSlotParam *param);
VYRA_AUDIO_HALAI_API void AudAICorrectSlotData(uint32_t input, const uint32_t *slotData, uint32_t step, uint32_t k,
                                               const AiCheckSlotParam *param);
VYRA_AUDIO_HALAI_API void AudAICheckBadData(uint32_t input, uint32_t modulus);
VYRA_AUDIO_HALAI_API void AudAdaptRecordEventTime(uint32_t type, uint32_t value);
VYRA_AUDIO_HALAI_API void AudAdaptRecBadSlotData(uint32_t type, const uint32_t *data, uint32_t length);
/* One frame of the PCM-file injection; files are opened only inside the diagnostics directory
 * named by the environment variable VYRA_AUDIO_DIAG_DIR. */
VYRA_AUDIO_HALAI_API void AudHalAiProPcmData(void);

/* Debug commands of the engine's debug shell: (argument count, arguments, the two values the
 * output is sent back with); 0 or -1. */
VYRA_AUDIO_HALAI_API int32_t AudhaiDbgGetVersion(uint32_t argc, char **argv, uint32_t first, uint32_t second);
VYRA_AUDIO_HALAI_API int32_t AudhaiDbgGetHalAIInfo(uint32_t argc, char **argv, uint32_t first, uint32_t second);
VYRA_AUDIO_HALAI_API int32_t AudhaiDbgGetIISInfo(uint32_t argc, char **argv, uint32_t first, uint32_t second);
VYRA_AUDIO_HALAI_API int32_t AudhaiDbgShowSlotData(uint32_t argc, char **argv, uint32_t first, uint32_t second);
VYRA_AUDIO_HALAI_API int32_t AudhaiDbgGetPcmDevInfo(uint32_t argc, char **argv, uint32_t first, uint32_t second);
VYRA_AUDIO_HALAI_API int32_t AudhaiDbgGetPcmCallTime(uint32_t argc, char **argv, uint32_t first, uint32_t second);

#ifdef __cplusplus
}
#endif

#endif
