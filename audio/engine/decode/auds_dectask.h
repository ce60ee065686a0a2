/*
 * The decode task AUDDEC: 40 decoder sites fed by received RTP, each with its decoder, FEC
 * decoder, optional NetATE instance and an adaptive or classic jitter buffer; one output period
 * per site on every output tick.
 */
#ifndef AUDS_DECTASK_H
#define AUDS_DECTASK_H

#include <stddef.h>
#include <stdint.h>

#include "vyra_audio_msg.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUD_DEC_SITE_NUM 40u
#define AUD_DEC_CAP_NUM 30u
#define AUD_DEC_FEC_PT 120u
#define AUD_DEC_RED_PT_DEFAULT 127u
#define AUD_DEC_GAIN_UNITY 8192u
#define AUD_DEC_PKT_BUF 1932u
#define AUD_DEC_RTP_RCV_INFO_SIZE 48004u

#define AUD_DEC_ERR 0xEF000u
#define AUD_DEC_ERR_PARAM 0xEF001u
#define AUD_DEC_ERR_NETATE 0xEF002u
#define AUD_DEC_ERR_JB 0xEF003u
#define AUD_DEC_ERR_ALLOC 0xEF00Au
#define AUD_DEC_ERR_COPY 0xEF00Cu
#define AUD_DEC_ERR_NODE_COPY 0xEF00Du

/* The data of MSG_ADD_DECODER: 34 words. */
typedef struct AudDecSiteParam {
    uint32_t siteIndex;     /* 0 */
    uint32_t keptWord;      /* 1: kept, not read again */
    uint32_t PTVal;         /* 2 */
    uint32_t useFecDec;     /* 3 */
    uint32_t FecDecRtpPt;   /* 4 */
    uint32_t is1V1A;        /* 5 */
    uint32_t FecVer;        /* 6 */
    uint32_t netAteEnable;  /* 7 */
    uint32_t rsv8;          /* 8 */
    uint32_t RedPT;         /* 9 */
    uint32_t protocol;      /* 10 */
    uint32_t sampleRate;    /* 11: rate enum */
    uint32_t chnNum;        /* 12 */
    uint32_t decRate;       /* 13: kbit/s */
    uint32_t enablePLC;     /* 14 */
    float frameMs;          /* 15 */
    uint32_t rsv16;         /* 16 */
    uint32_t SubFrameNum;   /* 17 */
    uint32_t enWinType;     /* 18 */
    uint32_t PktMode;       /* 19 */
    uint32_t LatmBandMode;  /* 20 */
    uint32_t g7221Mode;     /* 21 */
    uint32_t rsv22[10];     /* 22..31 */
    uint32_t reportProtocol; /* 32 */
    uint8_t Trans;          /* byte 132 */
    uint8_t rsv133[3];
} AudDecSiteParam;

typedef struct AudDecCodecCap {
    uint32_t valid;
    AudDecSiteParam param;
    uint32_t capIndex;
} AudDecCodecCap;

/* The decoder report record: 76 words. */
#define AUD_DEC_REPORT_WORDS 76u

/* The part of a site record other modules and the tests read. */
typedef struct AudDecSiteCounters {
    uint32_t received;
    uint32_t fecReceived;
    uint32_t rtpReceived;
    uint32_t dropped;
    uint32_t decoded;
    uint32_t fecRecovered;
    uint32_t concealed;
    uint32_t consecutiveLost;
    uint32_t maxConsecutiveLost;
    uint32_t decodeCalls;
    uint32_t decodeErrors;
    uint32_t ptMismatch;
    uint32_t adaptCount;
    uint32_t rtcpSent;
    uint32_t holdDrops;
    uint32_t extPackets;
    uint32_t jbInserted;
    uint32_t delivered;      /* periods handed to the codec stream registry */
    uint32_t deliveredSamples;
} AudDecSiteCounters;

int AudDecTaskEntry(OsTaskInfo *self);
int AudDecMsgHandler(TagMsgBlock *msg);

/* A copy of a site's public state: 0, or AUD_DEC_ERR_PARAM for a site of 40 or more. */
typedef struct AudDecSiteView {
    uint32_t inUse;
    uint32_t hold;
    uint32_t protocol;
    uint32_t sampleRate;
    uint32_t channelCount;
    uint32_t payloadType;
    uint32_t fecPayloadType;
    uint32_t fecMediaPt;
    uint32_t redPayloadType;
    uint32_t fecVersion;
    uint32_t ajbEnabled;
    uint32_t hasAjb;
    uint32_t hasJb;
    uint32_t hasSrc;
    uint32_t hasFec;
    uint32_t hasDecoder;
    uint32_t netAteEnabled;
    uint32_t hasNetAte;
    uint32_t jitterNum;
    uint32_t defaultJitterNum;
    uint32_t frameSamples;
    uint32_t payloadBytes;
    uint32_t outputGain;
    uint32_t micMute;
    uint32_t loop;
    uint32_t muteOutput;
    uint32_t surplusSamples;
    uint32_t streamHeadType;
    uint32_t testDropEnable;
    uint32_t testLossRate;
    uint32_t extVolumePresent;
    uint32_t extVolume;
    uint32_t lastSsrc;
    uint32_t lastStep;
    AudDecSiteCounters counters;
    uint32_t report[AUD_DEC_REPORT_WORDS];
    uint32_t rebuiltTs; /* the timestamp last rebuilt from the sequence number (G.722, AAC-LD) */
} AudDecSiteView;

/* Read on the AUDDEC thread's lock: safe from any thread. */
uint32_t AudDecCopySiteView(uint32_t site, AudDecSiteView *out);
uint32_t AudDecGetDefJitNum(void);
uint32_t AudDecGetOutSampleRate(void);
uint32_t AudsDecGetSamplesPerFrame(void);
/* Debug setter of the samples per output frame that the codec stream registry cuts by. */
void AudDecSetOutFrameSamples(uint32_t samples);

/* The receive path's entry (also the fuzz target's): one message already parsed. */

void AudDecProAudioData(const AudSerMsg *msg);
/* The output path's entry: one tick. */
void AudDecGetOutData(const AudSerMsg *msg);

/* Every delivered period, before it goes to the codec stream registry (tests and debug taps):
 * (site, channels, planar PCM at the output rate, samples per channel). One tap; null removes. */
typedef void (*AudDecOutTapFunc)(uint32_t site, uint32_t channels, const int16_t *pcm, uint32_t samples);
void AudDecSetOutTap(AudDecOutTapFunc tap);

/* The allocator the sites use (the engine's by default); null restores it. */
typedef void *(*AudDecAllocFunc)(size_t size, const char *file, uint32_t line);
typedef void (*AudDecFreeFunc)(void *block, const char *file, uint32_t line);
void AudDecSetAllocator(AudDecAllocFunc alloc, AudDecFreeFunc release);

/* Debug access of the debug command set. Setters reach the task as engine messages (the task
 * alone writes its records); copies are taken under the task's lock. */
#define AUD_DEC_RTP_RCV_NUM 3000u
#define AUD_DEC_RTP_RCV_INFO_LEN 48004u
typedef struct AudDecRtpRcvTime {
    uint32_t sec;
    uint32_t usec;
} AudDecRtpRcvTime;
typedef struct AudDecRtpRcvInfo {
    uint32_t count;
    uint32_t seq[AUD_DEC_RTP_RCV_NUM];
    AudDecRtpRcvTime time[AUD_DEC_RTP_RCV_NUM]; /* wall clock of each arrival */
    uint32_t gapUs[AUD_DEC_RTP_RCV_NUM];        /* since the arrival before */
} AudDecRtpRcvInfo;
/* 0 or AUD_DEC_ERR_PARAM (missing buffer, shorter than the record, a failed send). */
uint32_t AudDecCopyRtpRcvInfo(void *dst, uint32_t length);
uint32_t AudDecSetRtpRcvInfo(const void *src, uint32_t length);
uint32_t AudDecSetRtpRcvInfoSwitch(uint32_t on);
/* The site's (1..39) receive figures as text in buf; 0 or AUD_DEC_ERR_PARAM. */
uint32_t AudDecPrintSiteNetInfo(uint32_t site, char *buf, uint32_t length);

/* Resets every site and the task globals (the entry does it; tests between cases). Not while
 * the task runs. */
void AudDecTaskInit(void);
/* The stream head type of site 0..39 (2: text to speech), read from any thread; -1 (logged)
 * for another site. The task installs it as the stream paths' decoder entry while it runs. */
int32_t AudDecGetSiteHeadType(uint32_t site);
/* The output ticks the task has handled. AudDecWaitTickAfter waits until more than seen have
 * been, at most timeoutUs: 1 when they have; 0 at once while the task does not run. */
uint64_t AudDecGetTickCount(void);
uint32_t AudDecWaitTickAfter(uint64_t seen, uint32_t timeoutUs);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(AudDecSiteParam) == 136, "site parameter record");
static_assert(sizeof(AudDecRtpRcvInfo) == AUD_DEC_RTP_RCV_INFO_LEN, "receive-time record");
static_assert(offsetof(AudDecSiteParam, enablePLC) == 56, "word 14");
static_assert(offsetof(AudDecSiteParam, frameMs) == 60, "word 15");
static_assert(offsetof(AudDecSiteParam, reportProtocol) == 128, "word 32");
static_assert(offsetof(AudDecSiteParam, Trans) == 132, "byte 132");
static_assert(sizeof(AudDecCodecCap) == 144, "codec capability");
#endif

#endif /* AUDS_DECTASK_H */
