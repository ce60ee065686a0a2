/*
 * The audio client library: the session of this process with the audio service (process
 * "AUDIO_MAIN", task "AUDIOCTRL"), kept by the library's own bus task "AUDLAYER", the service's
 * events delivered to subscribed callbacks, and the audio requests.
 *
 * Every call returns 0 for success and 1 for a failure unless its comment says otherwise.
 * Event callbacks run on the layer's thread; the event data is valid only during the call.
 */
#ifndef VYRA_AUDIO_API_H
#define VYRA_AUDIO_API_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_audio_api_export.h"
#include "vyra_audio_msg.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Audio events (ids 0 to 23 are accepted). */
typedef enum AudLayerEvent {
    EVENT_IO_VOL = 0,
    EVENT_INPUT_STATUS = 1,
    EVENT_OUTPUT_STATUS = 2,
    EVENT_ENC_BANDWIDTH = 3,
    EVENT_DEC_ERR = 4,
    EVENT_AUD_SER_START = 5,
    EVENT_SDLOCN_ANGLE = 6,
    EVENT_ASR_BOS = 7,
    EVENT_ASR_EOS = 8,
    EVENT_TTS_END = 9,
    EVENT_STREAM_LINK = 10,
    EVENT_LOCAL_VAD = 11,
    EVENT_FENCE_VAD = 12,
    EVENT_AUDIO_CAP = 13,
    EVENT_HOWLING = 14,
    EVENT_IN_GAIN_CHANGE = 15,
    EVENT_OUT_GAIN_CHANGE = 16,
    EVENT_IN_DEVICE_DEFAULT_CHANGE = 17,
    EVENT_OUT_DEVICE_DEFAULT_CHANGE = 18,
    EVENT_DEV_LISTS_CHANGE = 19,
    EVENT_OUTPUT_MODE = 20,
    EVENT_PROJECTION_CODE_FIND = 21,
    EVENT_BUTT = 22
} AudLayerEvent;

/* callback(event id, the subscriber's private value, address of the event data). */
typedef void (*VyraAudioEventCallback)(uint32_t eventId, uint32_t privateData, void *data);

/* ---- Session and events ------------------------------------------------------------------------ */

/* Creates "AudioApi.log" and starts the layer task; 1 also when the layer already runs (the
 * search for the service is then re-armed). */
VYRA_AUDIO_API_API uint32_t VyraAudioClientInit(void);
VYRA_AUDIO_API_API uint32_t VyraAudioClientUninit(void);
/* Waits about 3 s for the session. */
VYRA_AUDIO_API_API uint32_t VyraAudioWaitForClientReady(void);
/* 1 when the session exists, else 0. */
VYRA_AUDIO_API_API uint32_t VyraAudioCheckReady(void);
VYRA_AUDIO_API_API uint32_t VyraAudioSubscribeEvent(uint32_t eventId, uint8_t subscribe, VyraAudioEventCallback callback,
                                                    uint32_t privateData);
VYRA_AUDIO_API_API uint32_t VyraAudioQueryEvent(uint32_t eventId, uint8_t *subscribed, uint32_t *privateData);
VYRA_AUDIO_API_API uint32_t VyraAudioCancelAllEvent(void);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_AUDIO_API_H */
