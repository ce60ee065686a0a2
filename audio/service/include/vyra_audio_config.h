/*
 * The audio service's configuration and inspection calls for other libraries: re-starting the
 * configuration client, applying the stored audio values to the engine, writing a client's or a
 * value's setting back, and the inspection entry points.
 */
#ifndef VYRA_AUDIO_CONFIG_H
#define VYRA_AUDIO_CONFIG_H

#include <stdint.h>

#include "libvyra_audio_export.h"
#include "vyra_audio_msg.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Stops and starts the configuration client of the module "Audio"; 0. */
VYRA_AUDIO_API int32_t AudioOmConfigReInit(void);
/* Sends every stored value to the engine: 0, or 0xE000000 when the engine is not ready. */
VYRA_AUDIO_API int32_t AudioApplyLastConfig(void);
/* Writes a message's value into the configuration: the write's result, 1 (no key) or -1. */
VYRA_AUDIO_API uint32_t AudioApplyConfig(const AudSerMsg *msg);
/* Writes key (or key.instance for an instance of 0 or more) = value: the write's result or 1. */
VYRA_AUDIO_API uint32_t AudioConfigSaveValue(const char *key, int32_t instance, int32_t value);

/* Stops the inspection client of the audio items. */
VYRA_AUDIO_API void AudInspectExitUninit(void);
/* Marks the high-frequency inspection running (from the current heartbeat tick) or not. */
VYRA_AUDIO_API void AudSetUltraInspect(uint8_t flag);
/* Starts (1) or stops (0) the echo detection. */
VYRA_AUDIO_API void AudDealEchoDetect(uint32_t start);
/* 0 when the output is not the built-in speaker, else 1. */
VYRA_AUDIO_API int32_t AudInspectOutNotSpkFt(void);

#ifdef __cplusplus
}
#endif

#endif
