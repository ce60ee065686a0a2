/*
 * The input task's platform side: the record streams a host platform reads through the engine's
 * streams (an upstream mix of one selected input into queue 12, the six raw microphones into
 * queue 13 while it asks for external echo cancellation), the list of decoder outputs mixed into
 * its WA input, and the device-stream connections of the audio service (MSG_DEV_STREAM_CONNECT /
 * DISCONNECT). On this client no host reads queues 12 and 13; the connections still route.
 */
#ifndef AUDS_AI_PLATFORM_H
#define AUDS_AI_PLATFORM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define AUDAI_AUX_NONE 9u
#define AUDAI_AUX_INDEXES 9u
#define AUDAI_PLATFORM_MIX_MAX 39u
#define AUDAI_PLATFORM_OUT_BUFS 90u
#define AUDAI_PLATFORM_OUT_SAMPLES 480u
#define AUDAI_ERR_NO_AUX 0xEF002u
#define AUDAI_ERR_BAD_QUEUE 0xEF001u
#define AUDAI_AUX_QUEUE_CAP 4u  /* nodes waiting in queue 12 that still take a frame */
#define AUDAI_MIC_QUEUE_CAP 31u /* and in queue 13 */
#define AUDAI_UPSTREAM_GAIN 2906 /* Q13, about -9 dB */

/* The port of aux index 0..8 (the configured androidRomte pairs, else the fixed table); 109
 * for none. */
uint32_t AudAiGetAuxPortIdByIndex(uint32_t index);
/* upStreamPort = the aux index of port when on, else 9: 0, or AUDAI_ERR_NO_AUX. */
uint32_t AudAiSetUpStreamPortByInput(uint32_t port, uint32_t on);
/* Adds (on) or removes a queue of the platform mixer list: 0, AUDAI_ERR_BAD_QUEUE, or 1 full. */
uint32_t AudAndroidOutSwitchInport(uint32_t queue, uint32_t on);
uint32_t AudAndroidGetMixerCount(void);
/* The platform output buffers, one per output-matrix output. Each is written only by the output
 * task during its period; a reader on another thread must copy it under that task's period lock. */
uint32_t AudAndroidGetOutBufNum(void);
int16_t *AudAndroidGetOutBuf(uint32_t index);
/* Step 6.8: the aux stream (and, with the external echo switch, the six microphones). */
void AudAISendAuxstreamToAndroid(void);
void AudAISixMicDataToAndroid(void);
void AudAiSetExtAecSwitch(uint32_t on);
/* The connection handler of 1255 (connect) and 1256 (disconnect). */
void AudAiProcDevStreamConnect(uint32_t msgId, uint32_t inPortId, uint32_t outPortId);
/* MSG_ANDROID_OUT_DECODE_SOURCE: a decoder output into the platform mixer and WA upstream. */
void AudAiProcAndroidOutDecodeSource(uint32_t queue, uint32_t on);

/* Debug: the last automixer map request {in-port id, out-port, connect}. */
void AudAiDbgGetLastMixMap(uint32_t out[3]);

#ifdef __cplusplus
}
#endif

#endif /* AUDS_AI_PLATFORM_H */
