/* The audio device monitor: tells the audio engine which audio endpoints exist and what happens
 * to them, and carries out the engine's requests on them. The engine's monitor task starts it
 * with its callback table and the port types it handles; the requests below do nothing before
 * the device manager exists. The records are those of vyra_audio_monitor.h. */
#ifndef VYRA_AUDIO_DEV_MONITOR_H
#define VYRA_AUDIO_DEV_MONITOR_H

#include <stdint.h>

#include "libvyra_audio_dev_monitor_export.h"
#include "vyra_audio_monitor.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Port types. */
enum {
    AUD_PORT_AI_HDAI = 0,
    AUD_PORT_AI_TYPEC3 = 14,
    AUD_PORT_AI_UAC = 8,
    AUD_PORT_USB_MIC = 16,
    AUD_PORT_USB_SPK = 17,
    AUD_PORT_UAC_PCM = 18,
    AUD_PORT_AUDIO_SHARE = 20,
    AUD_PORT_AUDIO_BYOM = 21,
    AUD_PORT_AUDIO_SOFT_MIC = 22,
    AUD_PORT_AUDIO_SOFT_SPK = 23,
    AUD_PORT_SHARE_KEY = 24,
    AUD_PORT_SOFT_VIRTURE = 25,
    AUD_PORT_AUDIO_ULTRA = 26,
    AUD_PORT_BUTT = 27
};

/* Results of AudioDeviceMonitorInit. */
#define AUD_MONIT_INIT_OK 0
#define AUD_MONIT_INIT_E_PARAM 2     /* null table or list, or a count outside 1..26 */
#define AUD_MONIT_INIT_E_PORT 3      /* a listed port type above 26 */
#define AUD_MONIT_MAX_PORTS 26u

/* Device-control commands of AudMonitCtrlInfo. */
#define AUD_MONIT_CMD_STOP_WATCH 0u
#define AUD_MONIT_CMD_ACTIVATE 1u
#define AUD_MONIT_CMD_OPEN 2u

/* A log function: (source module, source line, format, text). */
typedef void (*AudMonitLogFunc)(const char *source, int32_t line, const char *format, ...);

VYRA_AUDIO_DEV_MONITOR_API int32_t AudioDeviceMonitorInit(const char *name, const AudMonitCallbacks *callbacks,
                                                          uint32_t softType, const uint32_t *portList, uint32_t count);
VYRA_AUDIO_DEV_MONITOR_API int32_t AudioDeviceMonitorDeInit(void);
VYRA_AUDIO_DEV_MONITOR_API AudMonitLogFunc AudioDeviceMonitorRegLog(AudMonitLogFunc function);
VYRA_AUDIO_DEV_MONITOR_API AudMonitLogFunc AudioDeviceMonitorRegErrLog(AudMonitLogFunc function);

VYRA_AUDIO_DEV_MONITOR_API const char *MonitPortTypeName(uint32_t value);
VYRA_AUDIO_DEV_MONITOR_API const char *MonitEventTypeName(uint32_t value);
VYRA_AUDIO_DEV_MONITOR_API uint32_t AudioGetDeviceSoftType(void);
VYRA_AUDIO_DEV_MONITOR_API uint32_t AudioFormatSampleBit(uint32_t bits);
VYRA_AUDIO_DEV_MONITOR_API uint32_t AudioGetPeriodSizeByRate(uint32_t rate);

/* Stored for other platforms; nothing here reads them. */
typedef struct AudMonitAuxResult { uint8_t bytes[8]; } AudMonitAuxResult;
typedef struct AudMonitContext { uint8_t bytes[8]; } AudMonitContext;
typedef struct AudMonitIoCallback { uint8_t bytes[16]; } AudMonitIoCallback;
VYRA_AUDIO_DEV_MONITOR_API void AudioMonSetAuxResult(const AudMonitAuxResult *record);
VYRA_AUDIO_DEV_MONITOR_API AudMonitAuxResult AudioMonGetAuxResult(void);
VYRA_AUDIO_DEV_MONITOR_API void AudioMonSetContext(const AudMonitContext *record);
VYRA_AUDIO_DEV_MONITOR_API AudMonitContext AudioMonGetContext(void);
VYRA_AUDIO_DEV_MONITOR_API void AudioMonSetAioCallback(const AudMonitIoCallback *record);
VYRA_AUDIO_DEV_MONITOR_API AudMonitIoCallback AudioMonGetIoCallbackParam(void);

/* Endpoint requests; ids are UTF-16 endpoint ids. */
VYRA_AUDIO_DEV_MONITOR_API void AudioMonActivateDevice(const AudWChar *id, uint32_t portType, uint32_t direct,
                                                       uint32_t activate);
VYRA_AUDIO_DEV_MONITOR_API void AudioMonOpenDevice(const AudWChar *id, uint32_t portType, uint32_t direct,
                                                   uint32_t enable);
VYRA_AUDIO_DEV_MONITOR_API void AudioMonSetDeviceMute(const AudWChar *id, uint32_t portType, uint32_t direct,
                                                      uint32_t mute);
VYRA_AUDIO_DEV_MONITOR_API void AudioMonSetDeviceGain(const AudWChar *id, uint32_t portType, uint32_t direct,
                                                      uint32_t gain);
VYRA_AUDIO_DEV_MONITOR_API void AudioMonDevControl(const AudMonitCtrlInfo *ctrl);
VYRA_AUDIO_DEV_MONITOR_API const AudWChar *AudioGetUltraDeviceId(void);
VYRA_AUDIO_DEV_MONITOR_API uint32_t AudioGetDeviceSampleRate(const AudWChar *id);
VYRA_AUDIO_DEV_MONITOR_API uint32_t AudioGetDeviceMute(const AudWChar *id);

/* Board-support, USB and UAC parts: fixed results on this platform. */
VYRA_AUDIO_DEV_MONITOR_API int32_t AudioBspClientInit(const uint32_t *portList, uint32_t count);
VYRA_AUDIO_DEV_MONITOR_API int32_t AudioBspClientDeInit(void);
VYRA_AUDIO_DEV_MONITOR_API int32_t BspCamInit(void);
VYRA_AUDIO_DEV_MONITOR_API int32_t BspCamSetCallback(void *callback);
VYRA_AUDIO_DEV_MONITOR_API int32_t AudioSetCanonPower(uint32_t on);
VYRA_AUDIO_DEV_MONITOR_API int32_t AudioBspResetChipCpld(void);
VYRA_AUDIO_DEV_MONITOR_API int32_t AudioBspResetChipBrisa(void);
VYRA_AUDIO_DEV_MONITOR_API float AudioGetChipTemp(void);
VYRA_AUDIO_DEV_MONITOR_API int32_t AudioBspSetHdmiForceOutput(uint32_t on);
VYRA_AUDIO_DEV_MONITOR_API int32_t AudioBspSetScoSample(uint32_t rate);
VYRA_AUDIO_DEV_MONITOR_API int32_t AudioBspCheckBassSupport(void);
VYRA_AUDIO_DEV_MONITOR_API int32_t AudioBspCheckSideTypecSupport(void);
VYRA_AUDIO_DEV_MONITOR_API int32_t AudioBspNeedMicGain(uint8_t *out);
VYRA_AUDIO_DEV_MONITOR_API int32_t AudioUacManagerInit(void);
VYRA_AUDIO_DEV_MONITOR_API int32_t AudioUacManagerDeInit(void);
VYRA_AUDIO_DEV_MONITOR_API int32_t AudioUacMixerRun(void);
VYRA_AUDIO_DEV_MONITOR_API int32_t AudioUacMixerStop(void);
VYRA_AUDIO_DEV_MONITOR_API int32_t AudioUsbManagerInit(void);
VYRA_AUDIO_DEV_MONITOR_API int32_t AudioUsbManagerDeInit(void);

#ifdef __cplusplus
}

static_assert(sizeof(AudMonitAuxResult) == 8 && sizeof(AudMonitContext) == 8 && sizeof(AudMonitIoCallback) == 16,
              "stored records are opaque copies");
#endif

#endif
