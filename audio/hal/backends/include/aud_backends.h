/* The back ends behind the switch: the sound-server back end (type 8, kept under its Windows
 * name so the shipped configuration keeps type 8), the pacing virtual device (type 6) and the
 * fixed stubs of other platforms. Each function has the signature of its operation slot. */
#ifndef AUD_BACKENDS_H
#define AUD_BACKENDS_H

#include <stdbool.h>

#include "vyra_audio_hal_abi.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUD_BACKEND_DECLARE(Name)                                                                  \
    VYRA_AUDIO_HAL_API void *Name##Open(const PcmBackendConfig *config);                           \
    VYRA_AUDIO_HAL_API void Name##Close(void *handle);                                             \
    VYRA_AUDIO_HAL_API int32_t Name##Write(void *handle, const void *buffer, uint32_t bytes);      \
    VYRA_AUDIO_HAL_API int32_t Name##Read(void *handle, void *buffer, uint32_t bytes);             \
    VYRA_AUDIO_HAL_API int32_t Name##SetParam(void *handle, int32_t key, int32_t value);
#define AUD_BACKEND_DECLARE_STOP(Name) VYRA_AUDIO_HAL_API void Name##Stop(void *handle);

AUD_BACKEND_DECLARE(TinyAlsa) AUD_BACKEND_DECLARE_STOP(TinyAlsa)
AUD_BACKEND_DECLARE(Alsa) AUD_BACKEND_DECLARE_STOP(Alsa)
AUD_BACKEND_DECLARE(DorAudio)
AUD_BACKEND_DECLARE(AndroidAudio) AUD_BACKEND_DECLARE_STOP(AndroidAudio)
AUD_BACKEND_DECLARE(UapiSnd)
AUD_BACKEND_DECLARE(DoruUapi)
AUD_BACKEND_DECLARE(Dor3403Audio)
AUD_BACKEND_DECLARE(PulseAudio)
AUD_BACKEND_DECLARE(OHAudio) AUD_BACKEND_DECLARE_STOP(OHAudio)
AUD_BACKEND_DECLARE(MacAudio) AUD_BACKEND_DECLARE_STOP(MacAudio)
AUD_BACKEND_DECLARE(IosAudio) AUD_BACKEND_DECLARE_STOP(IosAudio)

VYRA_AUDIO_HAL_API void *VirtualDevOpen(const PcmBackendConfig *config);
VYRA_AUDIO_HAL_API void VirtualDevClose(void *handle);
VYRA_AUDIO_HAL_API int32_t VirtualDevWrite(void *handle, const void *buffer, uint32_t bytes);
VYRA_AUDIO_HAL_API int32_t VirtualDevRead(void *handle, void *buffer, uint32_t bytes);

VYRA_AUDIO_HAL_API void *WinAudioOpen(const PcmBackendConfig *config);
VYRA_AUDIO_HAL_API void WinAudioClose(void *handle);
VYRA_AUDIO_HAL_API int32_t WinAudioWrite(void *handle, const void *buffer, uint32_t bytes);
VYRA_AUDIO_HAL_API int32_t WinAudioRead(void *handle, void *buffer, uint32_t bytes);
VYRA_AUDIO_HAL_API int32_t WinAudioSetParam(void *handle, int32_t key, int32_t value);
VYRA_AUDIO_HAL_API void WinStop(void *handle);
VYRA_AUDIO_HAL_API void WinSetEventCb(void *handle, PcmBackendEventCb callback, void *user);
/* Waits until the capture stream has data to read, for a stop or for timeoutMs: 1 when data
 * waits, 0 when the wait ended without, -1 at once when the handle has no capture stream to
 * wait on. Not an operation of the switch: the device layer asks it of the sound-server back
 * end alone, and it is not exported. */
int32_t WinAudioWaitReadable(void *handle, uint32_t timeoutMs);

#ifdef __cplusplus
}
#endif

#endif
