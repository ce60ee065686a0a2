/*
 * The packet switch task AUDSWH: every encoded packet leaves the engine through it and every
 * received packet enters the decode path through it. Outbound RTP and RTCP go to the engine
 * API's read side (channel 0 is looped back into the decode path); received RTP and RTCP written
 * through the engine API become data messages towards the decode task and the engine manager.
 * The task also turns the encoder, decoder and statistics reports into engine events.
 */
#ifndef AUDIO_SWH_H
#define AUDIO_SWH_H

#include <stddef.h>
#include <stdint.h>

#include "vyra_audio_msg.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUD_SWH_DIRECT_NUM 2u   /* 0 "rcv", 1 "snd" */
#define AUD_SWH_TYPE_NUM 7u     /* "raw", "rtp", "vad", "android", "rtcp", "submix", "audroid_hdmi" */
#define AUD_SWH_CHANNEL_NUM 40u /* sites 0..39 */
#define AUD_SWH_DIRECT_RCV 0u
#define AUD_SWH_DIRECT_SND 1u
#define AUD_SWH_TYPE_RAW 0u
#define AUD_SWH_TYPE_RTP 1u
#define AUD_SWH_TYPE_RTCP 4u
#define AUD_SWH_AGG_BUF_SIZE 4096u
#define AUD_SWH_FRAG_PREFIX 28u      /* bytes in front of every raw PCM fragment */
#define AUD_SWH_FRAG_LAST 0x8000u    /* top bit of the prefix's first 16-bit word: last fragment */
#define AUD_SWH_AGG_PAYLOAD_TYPE 116u
#define AUD_SWH_AGG_TS_STEP 480u

/* Results. */
#define AUD_SWH_ERR_PARAM 0xEF00Au  /* bad arguments or no callback */
#define AUD_SWH_ERR_NO_ROOM 0xEF00Bu

/* Engine events raised from the reports. */
#define AUD_SWH_EVENT_ENC_REPORT 5u
#define AUD_SWH_EVENT_DEC_REPORT 6u
#define AUD_SWH_EVENT_STATISTICS 16u

#define AUD_SWH_ENC_REPORT_SIZE 104u
#define AUD_SWH_DEC_REPORT_SIZE 304u
#define AUD_SWH_STAT_REPORT_SIZE 32u

/* The unit the encode path sends to the switch: the site, the RTP packet's length and the packet. */
#define AUD_SWH_PKT_MAX 2000u
typedef struct AudSwhPktBuffer {
    uint32_t site;
    uint32_t length;
    uint8_t packet[AUD_SWH_PKT_MAX];
} AudSwhPktBuffer;

/* MSG_RTP_DATA: the message's data length is the packet's length + 8. */
#define AUD_SWH_RTP_DATA_MAX 4088u
typedef struct AudSwhRtpData {
    uint32_t site;
    uint32_t length;
    uint8_t packet[AUD_SWH_RTP_DATA_MAX];
} AudSwhRtpData;

/* MSG_RTCP_STREAM (1225): received RTCP of a site; data length = packet length + 8. */
#define AUD_SWH_RTCP_DATA_MAX 1016u
typedef struct AudSwhRtcpData {
    uint32_t site;
    uint32_t length;
    uint8_t packet[AUD_SWH_RTCP_DATA_MAX];
} AudSwhRtcpData;

/* The head of every report: a reserved word, the port id, the site channel (1..39). */
typedef struct AudSwhReportHead {
    uint32_t reserved;
    uint32_t portId;
    uint32_t channel;
} AudSwhReportHead;

/*
 * One stream's status: its aggregation buffer and counters. The send path writes a record from
 * one thread (the engine API's writer for received streams, AUDSWH for outbound ones); the
 * counters are updated with relaxed atomic operations so that the debug reader may look at them.
 */
typedef struct AudSwhStreamStatus {
    uint8_t buffer[AUD_SWH_AGG_BUF_SIZE];
    uint32_t capacity;
    uint32_t fill;
    uint32_t reserved0;
    uint32_t received;
    uint32_t copyFailed;   /* copy failures and refusals */
    uint32_t sent;
    uint32_t sendFailed;
    uint32_t lastSize;
    uint32_t reserved1[2];
    uint32_t noRoom;
    uint32_t rtpTimestamp;
    uint32_t rtpSeq;
    uint32_t notCompleted;
    uint32_t reserved2[3];
} AudSwhStreamStatus;

/* (channel, packet, bytes) -> 0 on success. */
typedef int32_t (*AudSwhSendCallback)(uint32_t channel, const void *packet, uint32_t length);

int AudSwhTaskEntry(OsTaskInfo *self);
int AudSwhMsgHandler(TagMsgBlock *osMsg);

/* type 0..6, direct 0..1, channel 0..39; 0, AUD_SWH_ERR_PARAM, AUD_SWH_ERR_NO_ROOM or a copy error. */
uint32_t AudSwhSendStream(uint32_t type, uint32_t direct, uint32_t channel, const void *packet, uint32_t bytes,
                          AudSwhSendCallback callback, uint32_t aggregate);
int32_t AusSwhSendRtpPkt(uint32_t channel, const void *packet, uint32_t length);
int32_t AusSwhSendRtcpPkt(uint32_t channel, const void *packet, uint32_t length);
int32_t AusSwhRecvDecoderPkt(uint32_t site, const void *packet, uint32_t length);
int32_t AusSwhRecvRtcpPkt(uint32_t site, const void *packet, uint32_t length);

/* The record of (direct, type, channel), null out of range (debug reader). */
AudSwhStreamStatus *AudSwhGetStreamStatus(uint32_t direct, uint32_t type, uint32_t channel);
/* Zeroes the record and sets its capacity; AUD_SWH_ERR_PARAM out of range. */
uint32_t AudSwhInitStreamStatus(uint32_t direct, uint32_t type, uint32_t channel);
/* No control command of the engine API is routed to the switch: always 0. */
uint32_t AudIsSwhMsg(uint32_t cmd);

/* The stored reports of a site (1..39), null otherwise. */
const uint8_t *AudSwhGetEncSiteReport(uint32_t channel);
const uint8_t *AudSwhGetDecSiteReport(uint32_t channel);
/* Messages the task received; outbound RTP messages handled. */
uint32_t AudSwhGetMsgCount(void);
uint32_t AudSwhGetEncStreamCount(void);

/* A run of the encoder: the packets its task hands over while it works through the frames that
 * came together. The encoder task opens a run before its first packet and ends it with the
 * message AUDS_MSG_ENC_RUN_END behind its last; the switch keeps the out streams' notices of
 * the packets it caches meanwhile back until that message, so that a reader wakes once per run.
 * A run whose end could not be sent is closed by the encoder task itself. */
void AudSwhEncRunOpen(void);
void AudSwhEncRunClose(void);
/* Runs open and not yet ended. */
uint32_t AudSwhEncRunsOpen(void);

#ifdef __cplusplus
}

static_assert(sizeof(AudSwhPktBuffer) == 2008, "packet buffer");
static_assert(sizeof(AudSwhRtpData) == 4096, "rtp data record");
static_assert(offsetof(AudSwhRtpData, packet) == 8, "rtp data packet");
static_assert(sizeof(AudSwhRtcpData) == 1024, "rtcp data record");
static_assert(offsetof(AudSwhStreamStatus, capacity) == AUD_SWH_AGG_BUF_SIZE, "status capacity");
#endif

#endif /* AUDIO_SWH_H */
