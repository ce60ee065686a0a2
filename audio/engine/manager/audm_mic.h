/*
 * The engine manager's side of the microphone array: the array mode, the key status copy, the
 * key handling that switches the array ports and mutes the local microphone, the external
 * arrays' link, enable and answer reports, and the sound-localisation angle reports with their
 * run-length summaries. Runs on the AUDMCTRL thread.
 */
#ifndef AUDM_MIC_H
#define AUDM_MIC_H

#include <stdint.h>

#include "vyra_audio_msg.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUDM_ANGLE_REPORT_LEN 208u
#define AUDM_ANGLE_SAMPLES 90u
#define AUDM_ANGLE_EVERY 31u
#define AUDM_MIC_FLASH_LEN 52u

/* MSG_MIC_ARRAY_MODE: 0, -1 (the forward failed) or 1 (null message). */
int32_t AudmCtrlSetMicArrayMode(AudSerMsg *msg);
uint32_t AudGetMicArrayCtrlMode(void);
/* The manager's copy of the array's key-control status. */
uint32_t AudmGetMaKeyStatus(void);
void AudmMkCtrlLocalMicMute(uint32_t mute);

void AudmCtrlProMAKeyMsg(AudSerMsg *msg);
/* MSG_LOCAL_MIC_MUTE: when the mute equals the array's key-control status, the key handling
 * runs with (mute, 0). */
void AudmCtrlMicMuteKey(uint32_t mute);
void AudmCtrlProAngleResultMsg(AudSerMsg *msg);
void AudmCtrlProMaLinkMsg(AudSerMsg *msg);
void AudmCtrlProMaEnableMsg(AudSerMsg *msg);
void AudmCtrlProcMicHandleSlaveMsg(AudSerMsg *msg);

/* The run-length summary of angle samples ("%.1f*%d," / "%.f*%d," / "%.f,"); false when every
 * sample is -1 (nothing to report). */
int AudmAngleSummary(const float *samples, uint32_t count, char *text, uint32_t size);

/* Back to the load state (tests). */
void AudmMicReset(void);

#ifdef __cplusplus
}
#endif

#endif /* AUDM_MIC_H */
