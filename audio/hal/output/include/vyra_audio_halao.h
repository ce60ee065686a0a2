/* The audio output hardware-abstraction library as the audio engine binds it by name. The
 * records behind the accessors are the library's own (opaque here); the routing matrix is that
 * of vyra_audio_hal_abi.h. */
#ifndef VYRA_AUDIO_HALAO_H
#define VYRA_AUDIO_HALAO_H

#include <stdint.h>

#include "libvyra_audio_halao_export.h"
#include "vyra_audio_hal_abi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the command interface. */
#define AO_ADAPT_OK 0xF100u
#define AO_ADAPT_NO_HANDLER 0xF101u
#define AO_ADAPT_NULL_PTR 0xF103u
#define AO_ADAPT_NOT_LISTED 0xF104u
#define AO_ADAPT_FAILED 0xF105u
#define AO_ADAPT_NO_DATA 0xF106u

/* Command codes the engine names. */
#define AOADAPT_E_CMD_INIT 0u
#define AOADAPT_E_CMD_UNINIT 1u
#define AOADAPT_E_CMD_SET_CPU_INFO 2u
#define AOADAPT_E_CMD_SET_TERM_TYPE 3u
#define AOADAPT_E_CMD_SET_MAIN_PLAY_DEV_MODE 10u
#define AOADAPT_E_CMD_SET_OUTPUT_ON 35u
#define AOADAPT_E_CMD_DEVICE_EVENT 45u
#define AOADAPT_E_CMD_SET_LINE_OUT_MODE 47u
#define AOADAPT_E_CMD_SET_OUTPUT_TYPE 48u

/* Command 35's record. */
typedef struct AoOutputOnCmd {
    uint32_t equipment;
    uint32_t on;
} AoOutputOnCmd;

typedef struct HalAOInfo HalAOInfo;

struct AudPcmDevInfo;
typedef struct AudsAoDevCapacity AudsAoDevCapacity;
typedef struct AudsAoAlgCapacity AudsAoAlgCapacity;
typedef struct AudHaoDevCapability AudHaoDevCapability;
typedef struct AudOutPcmCap AudOutPcmCap;
typedef struct AudOutDevItem AudOutDevItem;

VYRA_AUDIO_HALAO_API uint32_t AoAdaptCmdControl(uint32_t command, void *data);
/* Routes the engine's mixed frame of one output cycle to every output equipment: 0, or 1 for a
 * refused frame (null, or a length other than one engine frame). */
VYRA_AUDIO_HALAO_API uint32_t AoAdaptProcOutputData(const AoOutDataInfo *outData);
/* The engine's 26 callbacks, copied whole; null keeps the table registered before. */
VYRA_AUDIO_HALAO_API uint32_t AoAdaptRegCallbackFunc(const AoAdaptCallbackTable *table);
VYRA_AUDIO_HALAO_API uint32_t AoAdaptSetScoSample(uint32_t value);
/* Switches the line inputs (TRS1/RCA) into the main outputs of the engine's maps: left into
 * map 0, right into map 1 (type 2) or map 2 (type 3). */
VYRA_AUDIO_HALAO_API void AoAdaptSetLineInToMainOut(const AoLineInMatrixInfo *matrix, uint32_t type,
                                                    uint32_t enable);
/* The sample-rate converter's trace hook: silent in this library. */
VYRA_AUDIO_HALAO_API void AcmSrcTracePrintf(const char *format, ...);

VYRA_AUDIO_HALAO_API HalAOInfo *AudGetHalAOInfoPtr(void);
VYRA_AUDIO_HALAO_API AoAdaptCallbackTable *AudAoCallback(void);
VYRA_AUDIO_HALAO_API struct AudPcmDevInfo *AudGetOutPcmDevInfoById(uint32_t id);
VYRA_AUDIO_HALAO_API struct AudPcmDevInfo *AudHalAoGetPcmDev(uint32_t id);
/* Devices 0, 1 and 11 carry the echo-cancellation reference. */
VYRA_AUDIO_HALAO_API uint32_t AudIsAoI2sPcm(uint32_t id);
VYRA_AUDIO_HALAO_API uint32_t IsAoEnable(void);
VYRA_AUDIO_HALAO_API uint32_t AudCanSndDataToMaec(void);
/* Tells the engine the USB speaker's card id (0: none). */
VYRA_AUDIO_HALAO_API void AudHalSetUsbSpkCardId(uint32_t cardId);

/* Output type 0..10; null for any other. */
VYRA_AUDIO_HALAO_API const AudsAoDevCapacity *AudsGetAodevCapacity(uint32_t type);
VYRA_AUDIO_HALAO_API const AudsAoAlgCapacity *AudsGetAoAlgCapacity(void);
VYRA_AUDIO_HALAO_API const AudHaoDevCapability *AudHaoGetDevCapability(void);
/* The default output map: count equipment numbers. */
VYRA_AUDIO_HALAO_API const uint32_t *AudsGetDefaultOutMap(uint32_t *count);
VYRA_AUDIO_HALAO_API AudMatrixInfo *AudGetMaxtrixInfoPtr(void);
/* The frame buffer of output equipment 0..89 (6144 bytes); any other number gives the spare one. */
VYRA_AUDIO_HALAO_API uint8_t *AudGetOutputPortData(int32_t equip);
VYRA_AUDIO_HALAO_API const AudOutPcmCap *AudGetOutPcmCapById(uint32_t id);
VYRA_AUDIO_HALAO_API const AudOutPcmCap *AudGetOutPcmCapByPortType(uint32_t portType);
VYRA_AUDIO_HALAO_API const AudOutDevItem *AudGetAoPcmSubDevByPortType(uint32_t portType);

/* Debug commands of the engine's shell: (parameter count, parameter texts, requester id, request
 * id); the texts go back through the debug-send slot. 0, or -1 with "invalid param\r\n". */
VYRA_AUDIO_HALAO_API int32_t AudhaoDbgGetVersion(uint32_t argc, char **argv, uint32_t first, uint32_t second);
VYRA_AUDIO_HALAO_API int32_t AudhaoDbgGetHalAOInfo(uint32_t argc, char **argv, uint32_t first, uint32_t second);
/* One parameter: "0" every used device, "1" only the open ones. */
VYRA_AUDIO_HALAO_API int32_t AudhaoDbgGetPcmDevInfo(uint32_t argc, char **argv, uint32_t first, uint32_t second);
/* Arms the interval recorder of every open device and sends both interval arrays as they stand. */
VYRA_AUDIO_HALAO_API int32_t AudhaoDbgGetPcmCallTime(uint32_t argc, char **argv, uint32_t first, uint32_t second);

/* The speaker and line-out split filters: 64 values each, a low-pass of 128 taps at 48 kHz in
 * two halves (the "Rev" table is the first one reversed). */
VYRA_AUDIO_HALAO_API const float *AudGetFreqSplit48KOrder128To200HzHamming(void);
VYRA_AUDIO_HALAO_API const float *AudGetFreqSplit48KRevOrder128To200HzHamming(void);
VYRA_AUDIO_HALAO_API const float *AudGetFreqSplit48KOrder128To5KHzHamming(void);
VYRA_AUDIO_HALAO_API const float *AudGetFreqSplit48KRevOrder128To5KHzHamming(void);
VYRA_AUDIO_HALAO_API const float *AudGetFreqSplit48K3KHzHamming(void);
VYRA_AUDIO_HALAO_API const float *AudGetFreqSplit48KRev3KHzHamming(void);

/* The data path's own entry points. A device's frame: every equipment fetched from the engine
 * and interleaved into the device's output buffer (0, 0xF106 when a one-item device got nothing,
 * another code on failure); AudGetSlotData is the same call. */
VYRA_AUDIO_HALAO_API uint32_t AudGetPcmDevDataFromAO(uint32_t id);
VYRA_AUDIO_HALAO_API uint32_t AudGetSlotData(uint32_t id);
/* Only the fetch of a device's equipments from the engine, for the device's configuration
 * record. */
VYRA_AUDIO_HALAO_API uint32_t AudGetDataFromAO(const AudOutPcmCap *cap, uint32_t id);
/* Calls the engine's echo-reference slot when output and the reference are allowed. */
VYRA_AUDIO_HALAO_API void AudHalProRefData(void);
/* The 768-byte port buffers of MAINOUT_L, MAINOUT_C and MAINOUT_R one after the other into
 * destination (size bytes of room): 0, or -1. */
VYRA_AUDIO_HALAO_API int32_t AudFillRefData(void *destination, uint32_t size);
/* Samples per channel of one engine frame. */
VYRA_AUDIO_HALAO_API uint32_t AudAoGetMonoSampleNum(void);
/* Hands the frame to the engine's send-to-master slot when that output is configured. */
VYRA_AUDIO_HALAO_API void AudsAoSendDtaToMasterCpu(const AoOutDataInfo *outData);

#ifdef __cplusplus
}
#endif

#endif
