/* The back-end switch of the audio hardware-abstraction libraries: every PCM device opens a
 * back end by its numeric type (the audioType of the HAL configuration) and reaches it through
 * the instance's operation table. Exported by each HAL library that links this code. */
#ifndef IVOXEL_H
#define IVOXEL_H

#include <stdarg.h>
#include <stdbool.h>

#include "vyra_audio_hal_abi.h"

#ifdef __cplusplus
extern "C" {
#endif

VYRA_AUDIO_HAL_API PcmBackendHandle *AudioOpen(const PcmBackendConfig *config, uint32_t type);
VYRA_AUDIO_HAL_API void AudioStop(PcmBackendHandle *instance);
VYRA_AUDIO_HAL_API void AudioClose(PcmBackendHandle *instance);
VYRA_AUDIO_HAL_API int32_t AudioWrite(PcmBackendHandle *instance, const void *buffer, uint32_t bytes);
VYRA_AUDIO_HAL_API int32_t AudioRead(PcmBackendHandle *instance, void *buffer, uint32_t bytes);
VYRA_AUDIO_HAL_API int32_t AudioSetParam(PcmBackendHandle *instance, int32_t key, int32_t value);
VYRA_AUDIO_HAL_API void AudioSetEventCb(PcmBackendHandle *instance, PcmBackendEventCb callback, void *user);
VYRA_AUDIO_HAL_API void *AudioGetImp(PcmBackendHandle *instance);
/* The first non-null function stays installed. */
VYRA_AUDIO_HAL_API void AudioSetLog(AudioLogFunc function);
VYRA_AUDIO_HAL_API AudioLogFunc AudioGetLog(void);
VYRA_AUDIO_HAL_API void IVoxelPrintConfig(const PcmBackendConfig *config, uint32_t type);

/* Formats one message into 1024 bytes and hands it to the log hook under the module's name;
 * nothing while no hook is installed, and a message that cannot be formatted is dropped. */
void AudioModuleLog(const char *module, int32_t level, int32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

/* Formats one message into 1024 bytes and hands it to log as (level, file, line, "%s", text), or
 * with levelText as "[%s] %s"; false when the message cannot be formatted (nothing is logged). */
bool AudioLogFormattedV(AudioLogFunc log, int32_t level, const char *file, int32_t line, const char *levelText,
                        const char *format, va_list args);

/* The thirteen operation tables, indexed by back-end type (audio/hal/backends). */
extern const PcmBackendHandle g_audioBackendTable[AUD_BACKEND_TYPE_NUM];

#ifdef __cplusplus
}
#endif

#endif
