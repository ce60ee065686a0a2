/*
 * The input task's input-side jitter buffers: the stereo inputs that do not run on the
 * microphones' capture clock (HDMI1, the platform side's playback, the three USB-C inputs, OPS,
 * SHARE and the UAC stream of another processor) each go through an adaptive jitter buffer of
 * their own. Every frame is dressed as an internal RTP packet (payload type 101, SSRC 0x56781234,
 * sequence +1 and timestamp +384 per packet); one frame is taken out per processing step.
 *
 * Instances are created on their first frame, silence their first 20 packets (again after a
 * starvation: 126 output calls without input), and are rebuilt when the buffer answers
 * "re-initialise" (0xEE000006). All of it runs on the AUDAI thread.
 */
#ifndef AUDS_AI_AJB_H
#define AUDS_AI_AJB_H

#include <stdint.h>

#include "acm_ajb.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUDAI_AJB_HEADER_LEN 12u
#define AUDAI_AJB_PT 0xE5u /* marker bit and payload type 101 */
#define AUDAI_AJB_SSRC 0x56781234u
#define AUDAI_AJB_TS_STEP 384u
#define AUDAI_AJB_PLANE_SAMPLES 1920u /* 3840 bytes per plane */
#define AUDAI_AJB_MAX_BUFFERED 960u
#define AUDAI_AJB_STARVE_CALLS 126u
#define AUDAI_AJB_FADE_PACKETS 20u
#define AUDAI_AJB_SOFT_AREA 1440u
#define AUDAI_CPU_RECORD_SILENT 125u

/* One instance. */
typedef struct AudAiAjbInfo {
    AcmAjb *handle;
    uint8_t *packet;     /* header + one stereo frame */
    uint32_t packetSize; /* frame length * 4 + 12 */
    uint32_t added;
    uint32_t taken;
    uint32_t sinceInput; /* output calls since the last add; 126 or more = starved */
    uint32_t starved;
    int16_t left[AUDAI_AJB_PLANE_SAMPLES];
    int16_t right[AUDAI_AJB_PLANE_SAMPLES];
    uint32_t buffered; /* samples per plane held */
    uint32_t sequence;
    uint32_t timestamp;
    uint32_t rebuilds;
    uint32_t received; /* adds since creation or starvation; the first 20 are silenced */
} AudAiAjbInfo;

/* The instances, in the order of the debug display. */
typedef enum {
    AUDAI_AJB_SOFT = 0,
    AUDAI_AJB_PRIMHAL,
    AUDAI_AJB_HDMI1,
    AUDAI_AJB_TYPEC,
    AUDAI_AJB_TYPEC2,
    AUDAI_AJB_TYPEC3,
    AUDAI_AJB_OPS,
    AUDAI_AJB_SHARE,
    AUDAI_AJB_BYOM,
    AUDAI_AJB_NUM
} AudAiAjbIndex;

/* Creates an instance: 0, -1, or the glue's registration error. */
int32_t AudAiAcmInitAjb(AudAiAjbInfo *info);
/* The decode callback given to the buffer: a packet back to a planar stereo frame. */
int32_t AudAiAjbDecodeStereoData(AcmAjb *object, const uint8_t *payload, uint32_t payloadLen, int16_t *out,
                                 uint32_t *outSamples, uint32_t lost);
/* Adds one planar stereo frame (size bytes: frame length * 4). The frame may be cleared (fade). */
void AudAiAjbProDataIn(AudAiAjbInfo *info, uint8_t *data, uint32_t size);
/* Takes one planar stereo frame into out (outSize bytes). */
void AudAiAjbProDataOut(AudAiAjbInfo *info, int16_t *out, uint32_t outSize);
/* Rebuilds an instance; 0 on success. */
int32_t AudAiReInit(AudAiAjbInfo *info);
/* Moves every waiting node of a queue into an instance. */
void AudAiProcQueToAjb(uint32_t queue, AudAiAjbInfo *info);
/* Decode count of an instance, for the debug commands; 0 for none. */
uint32_t AudAiGetAjbDecodeCnt(AudAiAjbInfo *info);
/* Releases one instance (handle deleted, packet freed, planes cleared) and all nine. */
void AudAiReleaseAjb(AudAiAjbInfo *info);
void AudAiReleaseAllAjb(void);
/* The instance of an index (null beyond), and the one fed from an input queue (null for none). */
AudAiAjbInfo *AudAiGetAjbInfo(uint32_t index);
AudAiAjbInfo *AudAiGetAjbOfQueue(uint32_t queue);

/* Receive checks of the records of another processor. */
typedef struct AudAiRcvCounters {
    uint32_t getCodecCPUDataCnt;
    uint32_t rcvAiDataBadFixedCnt;
    uint32_t rcvAiDataContFailedCnt;
    uint32_t lastCounter;
} AudAiRcvCounters;
void AudAiGetRcvCounters(AudAiRcvCounters *out);
/* Debug: a port's in-device switch (the OPS switch lets the records into the soft instance). */
void AudAiDbgSetInDevSwitch(uint32_t port, uint32_t on);

#ifdef __cplusplus
}
#endif

#endif /* AUDS_AI_AJB_H */
