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

#ifdef __cplusplus
}
#endif

#endif
