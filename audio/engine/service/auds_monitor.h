/*
 * The device monitor task AUDMONIT: starts the audio device monitor library with the port types
 * the control task hands it, keeps the capacity tables in step with the endpoints it reports
 * (microphones as soft-microphone entries, speakers as soft-speaker entries), tells AUDMCTRL of
 * list, default and volume changes, and runs the device operations other tasks ask for.
 *
 * The callbacks run on the monitor library's threads: they only change the capacity tables
 * (under their lock) and post messages. Device operations run on the AUDMONIT thread.
 */
#ifndef AUDS_MONITOR_H
#define AUDS_MONITOR_H

#include <stdint.h>

#include "vyra_audio_monitor.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* First port ids of endpoints added at run time; one per added endpoint, never reused. */
#define AUDS_MONIT_IN_PORT_BASE 0xAA000500u
#define AUDS_MONIT_OUT_PORT_BASE 0xBB000500u

int AudMonitorTaskEntry(OsTaskInfo *self);
int AudMonitorMsgHandler(TagMsgBlock *msg);

/* The callbacks, in the slot order the monitor is given them. */
void AudMonitDevEventCallback(AudMonitEventInfo *info);
void AudMonitDevCtrlCallback(AudMonitCtrlInfo *info);
void AudMonitAddDeviceCallback(AudIMMDeviceInfo *info);
void AudMonitDelDeviceCallback(AudIMMDeviceInfo *info);
void AudMonitDefaultChangeCallback(AudIMMDeviceInfo *info);
void AudMonitVolumeChangeCallback(AudIMMDeviceInfo *info);
void AudMonitStateChangeCallback(AudIMMDeviceInfo *info);
void AudMonitSampleRateChangeCallback(AudIMMDeviceInfo *info);
void AudMonitSpkQuietCallback(void *info);

/* For the inspection items. */
uint32_t AudMonitCountJackInputs(void);
uint32_t AudMonitCountJackOutputs(void);
const AudWChar *AudMonitGetUltraDeviceId(void);
uint32_t AudMonitGetDeviceSampleRate(const AudWChar *id);
uint32_t AudMonitGetDeviceMute(const AudWChar *id);
/* 1 while the ultrasound microphone is activated (by a scan or by the ultrasound task's own
 * check), else 0. */
uint32_t AudMonitUltraMicActive(void);

#ifdef __cplusplus
}
#endif

#endif /* AUDS_MONITOR_H */
