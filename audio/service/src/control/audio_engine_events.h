// The main-output model (level, mute, the level of a non-zero port, the switching and set-by-UI
// flags, the signal source) and the handling of every engine event on the control task.
#ifndef AUDIO_ENGINE_EVENTS_H
#define AUDIO_ENGINE_EVENTS_H

#include <cstdint>

#include "audio_service_internal.h"
#include "vyra_audio_output.h"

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

// The start-up sound: the sound file's report, the play request, and its replay.
void AudMsgProFlashData(TagMsgBlock *msg);
void AudMsgProPlayCompound(TagMsgBlock *msg);
void AudRePlayStartUpCompdFunc(void);
// The sound-loaded and need-to-play flags, and both back to 0 (tests).
uint8_t AudStartUpSoundLoaded(void);
uint8_t AudStartUpSoundNeedPlay(void);
void AudResetStartUpSound(void);


#endif
