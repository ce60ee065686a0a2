/*
 * The audio service's main-output model for other libraries: the main output's level and mute,
 * the level of another output port, the switching and set-by-UI flags, the signal source, the
 * reading-input-volume value, the audio system mode, and the start-up sound's replay.
 */
#ifndef VYRA_AUDIO_OUTPUT_H
#define VYRA_AUDIO_OUTPUT_H

#include <stdbool.h>
#include <stdint.h>

#include "libvyra_audio_export.h"

#ifdef __cplusplus
extern "C" {
#endif

VYRA_AUDIO_API void AudSetMainOutMute(uint8_t mute);
VYRA_AUDIO_API uint8_t AudGetMainOutMute(void);
/* Port 0: the main output level (the device path also tells the engine); others: that port's. */
VYRA_AUDIO_API void AudSetMainOutVolume(int32_t port, int32_t level);
VYRA_AUDIO_API int32_t AudGetMainOutVolume(int32_t port);
/* The engine's main gain (not on the device path): the engine's result. */
VYRA_AUDIO_API int32_t AudSetEngineVolume(int32_t level);
/* Asks the engine to report the main output's capabilities: the engine's result. */
VYRA_AUDIO_API int32_t AudSyncMainOutInfo(void);
VYRA_AUDIO_API uint8_t AudIsSwitchOutputMode(void);
VYRA_AUDIO_API void AudSetSwitchOutputMode(uint8_t flag);
VYRA_AUDIO_API uint8_t AudGetIsVyraUISetVolume(void);
VYRA_AUDIO_API void AudSetIsVyraUISetVolume(uint8_t flag);
VYRA_AUDIO_API void AudioSetSignalSourcePort(int32_t port);
/* Whether the signal source is the OPS (port 35 or 36). */
VYRA_AUDIO_API bool AudioIsOpsSignalSource(void);
VYRA_AUDIO_API int32_t AudReadingInputVolume(void);
VYRA_AUDIO_API void AudSetReadingInputVolume(int32_t value);
VYRA_AUDIO_API void AudSetAudioSystemMode(uint32_t mode);
VYRA_AUDIO_API uint32_t AudGetAudioSystemMode(void);
/* Post the main output's gain (not on the device path) / the speaker mute to the control task
 * as the client's requests. */
VYRA_AUDIO_API void AudSetQuillonVolume(int32_t level);
VYRA_AUDIO_API void AudSetQuillonMute(int32_t mute);
/* Engine command 3502 with a and the low byte of b (the engine proxy's trace): its result. */
VYRA_AUDIO_API int32_t AudEnableAudioProxyTrace(uint32_t a, uint32_t b);
/* Plays a held-back start-up sound once the device layer has finished its start (20 ticks on). */
VYRA_AUDIO_API void AudPlayStartUpCompound(void);
/* Plays the start-up sound 20 ticks on, whatever was held back. */
VYRA_AUDIO_API void AudRePlayStartUpCompoundTimer(void);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_AUDIO_OUTPUT_H */
