/*
 * The engine manager's notifications: the reports the slave side (AUDCTRL, MSC) sends AUDMCTRL
 * under internal message ids, and the engine events they become for the audio service.
 *
 * Events are raised synchronously on the calling thread (AUDMCTRL) through IAEOnEvent: the audio
 * service's callback runs on the engine manager's thread, so a slow callback holds the engine
 * manager up; the callback must copy what it keeps, since the data lives on the caller's stack
 * or in the received message and is valid only during the call.
 */
#ifndef AUDM_NOTIFY_H
#define AUDM_NOTIFY_H

#include <stdint.h>

#include "audm_dev_caps.h"
#include "vyra_audio_msg.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Event type of the engine manager's notifications, and the other types it raises. */
#define AUDM_EVENT_TYPE_NOTIFY 7u
#define AUDM_EVENT_TYPE_OUT_CAPS 13u
#define AUDM_EVENT_TYPE_SCO_PAUSE 14u
#define AUDM_EVENT_TYPE_OUTPUT_TYPE 15u

/* Subtypes of type 7. */
#define AUDM_NOTIFY_IN_DEV_LIST 0u
#define AUDM_NOTIFY_IN_DEV_EVENT 1u
#define AUDM_NOTIFY_OUT_DEV_EVENT 2u
#define AUDM_NOTIFY_ENCODE_BANDWIDTH 3u
#define AUDM_NOTIFY_ENGINE_STARTED 5u
#define AUDM_NOTIFY_SDLOCN_RESULT 6u
#define AUDM_NOTIFY_CLOUD_AUX_SWITCH 10u
#define AUDM_NOTIFY_LOCAL_VAD 11u
#define AUDM_NOTIFY_FENCE_VAD 12u
#define AUDM_NOTIFY_AUDIO_CAP 13u
#define AUDM_NOTIFY_IS_HOWL 14u
#define AUDM_NOTIFY_IN_GAIN_CHANGE 15u
#define AUDM_NOTIFY_OUT_GAIN_CHANGE 16u
#define AUDM_NOTIFY_IN_DEFAULT_CHANGE 17u
#define AUDM_NOTIFY_OUT_DEFAULT_CHANGE 18u
#define AUDM_NOTIFY_DEV_LIST_CHANGE 19u
#define AUDM_NOTIFY_PROJECTION_CODE 21u

/* Data sizes the slave messages must carry to be read. */
#define AUDM_AUDIO_CAP_LEN 64u
#define AUDM_DEV_LIST_CHANGE_LEN 8u
#define AUDM_PROJECTION_CODE_LEN 9u
#define AUDM_CLOUD_AUX_SWITCH_LEN 12u

/* Raises event (7, subType) with the data (valid until the call returns). */
void AudmNotifyClientEvent(uint32_t subType, void *data, uint32_t length);
/* Raises event (type, 0) with the data. */
void AudmSendIAEEvent(uint32_t type, void *data, uint32_t length);

/* A message from AUDCTRL or MSC: runs the handler of its id. 0 when the id is one of the
 * table's, 1 when it is not (the message is then dropped without a log). */
uint32_t AudmCtrlProSlaveMsg(AudSerMsg *msg);

/* The input device list as (7, 0) events: blocks of up to 32 devices behind the first 12 bytes
 * of the request; one block with count 0 for no device. */
void AudmNotifyInputDevList(const AudmDevCapacity *devices, uint32_t count, const uint8_t *request);

/* The ring status: the parameter of the last ring-status report or play-compound notice (0 at
 * load). */
uint32_t AudmGetRingStatus(void);
void AudmSetRingStatus(uint32_t status);
/* The BYOM wire bytes: the plugged state of the input with adapter 54 and of the output with
 * adapter 9 or 4, as the last plug events reported them. */
uint8_t AudmGetByomInWire(void);
uint8_t AudmGetByomOutWire(void);
/* The delay test's payload is refused at or below 0 and above this (the bus's largest data). */
uint32_t AudmMscDelayTestMaxLen(void);

#ifdef __cplusplus
}
#endif

#endif /* AUDM_NOTIFY_H */
