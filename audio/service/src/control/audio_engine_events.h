// The main-output model (level, mute, the level of a non-zero port, the switching and set-by-UI
// flags, the signal source) and the handling of every engine event on the control task.
#ifndef AUDIO_ENGINE_EVENTS_H
#define AUDIO_ENGINE_EVENTS_H

#include <cstdint>

#include "audio_service_internal.h"

#define AUD_MAIN_OUT_CAPS_LEN 17052u
#define AUD_MAIN_OUT_CAPS_LEVEL_AT 17048u
#define AUD_MAIN_OUT_CAPS_MUTE_AT 17047u
#define AUD_IO_VOL_RECORD_LEN 8464u
#define AUD_EVENT_TYPE_BUTT 18u

// One engine event (the copy a posted MSG_IAE_EVENT carries); the caller frees its data.
void AudOnIAEEvent(const AudIaeEventCopy *event);
// The cached main-output capabilities: 1 and the record copied into out, else 0.
uint32_t AudGetMainOutCapsCache(uint8_t *out, uint32_t len);
// The client's output mode, output gain and device-capability requests.
void AudMsgProSetOutputMode(TagMsgBlock *msg);
void AudMsgProSetOutDeviceGain(TagMsgBlock *msg);
void AudGetDeviceCaps(TagMsgBlock *msg);
void AudGetAlgorithmCaps(TagMsgBlock *msg);
// Client notifications of the service's own, posted to the control task as engine events.
void AudReportVolumeEvent(void);
void AudReportAlgorithCap(void);
void AudReportBtActive(int32_t id, int32_t type);
// Back to the start state (tests).
void AudResetMainOutModel(void);

extern "C" {
void AudSetMainOutMute(uint8_t mute);
uint8_t AudGetMainOutMute(void);
void AudSetMainOutVolume(int32_t port, int32_t level);
int32_t AudGetMainOutVolume(int32_t port);
int32_t AudSetEngineVolume(int32_t level);
int32_t AudSyncMainOutInfo(void);
uint8_t AudIsSwitchOutputMode(void);
void AudSetSwitchOutputMode(uint8_t flag);
uint8_t AudGetIsVyraUISetVolume(void);
void AudSetIsVyraUISetVolume(uint8_t flag);
void AudioSetSignalSourcePort(int32_t port);
bool AudioIsOpsSignalSource(void);
int32_t AudReadingInputVolume(void);
void AudSetReadingInputVolume(int32_t value);
void AudSetAudioSystemMode(uint32_t mode);
uint32_t AudGetAudioSystemMode(void);
}

#endif
