/*
 * The encoder sites: up to 40 outgoing audio streams (site 1 is the conference's own send site),
 * each with its codec instance, packetisation state, optional FEC and optional NetATE. The module
 * has no task of its own: the automixer task calls AudEncProCtrlMsg for the control messages
 * listed in the source's table and runs every handler on its own thread.
 */
#ifndef AUDS_ENCTASK_H
#define AUDS_ENCTASK_H

#include <stddef.h>
#include <stdint.h>

#include "acm_volume.h"
#include "vyra_audio_msg.h"
#include "jbx_netate.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUD_ENC_SITE_NUM 40u

/* Results. */
#define AUD_ENC_ERR_NULL 0xEF000u
#define AUD_ENC_ERR_PARAM 0xEF001u
#define AUD_ENC_ERR_UNKNOWN 0xEF002u
#define AUD_ENC_ERR_FEC 0xEF003u
#define AUD_ENC_ERR_NOMEM 0xEF004u
#define AUD_ENC_ERR_NODATA 0xEF006u
#define AUD_ENC_ERR_SEND 0xEF007u
#define AUD_ENC_ERR_ENCODE 0xEF008u
#define AUD_ENC_ERR_NULL_DATA 0xEF00Au
#define AUD_ENC_ERR_LENGTH 0xEF00Bu
#define AUD_ENC_ERR_UNUSED 0xEF00Fu

/* Sub ids of the debug setters' message to the automixer task (AUD_MSG_ENC_DBG_SET). */
#define AUD_ENC_DBG_DATA_MASK 0u
#define AUD_ENC_DBG_VOL_MASK 1u
#define AUD_ENC_DBG_SEQ 2u
#define AUD_ENC_DBG_TS_OFFSET 3u
#define AUD_ENC_RESET_INFO_SIZE 104u

#define AUD_ENC_FEC_PT 120u
#define AUD_ENC_FEC_MAX_PKT 1280u
#define AUD_ENC_FEC_OFF_REPORTS 15u /* consecutive low-loss reports that switch FEC off */
#define AUD_ENC_NETATE_MEM JBX_NETATE_MEM_SIZE

#define AUD_ENC_INBUF_SAMPLES 1920u
#define AUD_ENC_REPORT_WORDS 26u    /* the 104-byte site report */
#define AUD_ENC_REPORT_FRAMES 125u
#define AUD_ENC_RTP_MAX 1932u       /* an audio RTP packet */
#define AUD_ENC_RTP_EXT_MAX 1931u   /* largest packet that still takes the level/direction extension */
#define AUD_ENC_UNSTD_EXT_LIMIT 1989u
#define AUD_ENC_LEVEL_HISTORY 11u
#define AUD_ENC_LEVEL_ENTRIES 60u  /* entries of a channel's level history */
#define AUD_ENC_SSRC 0x56781234u
#define AUD_ENC_DROP_PKTS 25u
#define AUD_ENC_ABANDON_FRAMES 3u
#define AUD_ENC_EXT_PROFILE 0x1000u
#define AUD_ENC_UNSTD_PROFILE 0x5156u /* "QV" */

/* One mixed frame of a site: planar 16-bit PCM, channel k at k x samples. */
typedef struct AudEncDataInfo {
    uint32_t site;
    uint32_t samples;     /* per channel */
    uint32_t frameMs;     /* 8 */
    uint32_t channels;    /* 1..3 */
    uint32_t sampleRate;  /* rate code */
    int16_t *pcm;
} AudEncDataInfo;

/* MSG_REMOTE_PKT_LOSS data. */
typedef struct AudEncLossInfo {
    uint32_t site;
    float lossPercent;
} AudEncLossInfo;

/* MSG_FEC_ENC_CTRL data: command 0 reads into enable and makeMode, 1 sets them. */
typedef struct AudEncFecCtrlInfo {
    uint32_t site;
    uint32_t cmd;
    uint32_t enable;
    uint32_t makeMode;
} AudEncFecCtrlInfo;

/* MSG_AAC_LD_PKT_INFO data. */
typedef struct AudEncAacLdPktInfo {
    uint32_t site;
    uint32_t timestampSpan;
    uint32_t frameLen;
    uint32_t frameCount;
} AudEncAacLdPktInfo;

/* MSG_ENCODE_BANDWIDTH data. */
typedef struct AudEncBandwidthInfo {
    uint32_t codecPort;
    uint32_t kbps;
} AudEncBandwidthInfo;

/* One encoder site. Handles are pointers; the record never leaves the process. */
typedef struct AudEncSiteInfo {
    uint32_t InUse;
    uint32_t SiteIndex;
    uint32_t EncProtocol;
    uint32_t EncSampleRate;
    uint32_t EncRate;
    uint32_t EncChnNum;
    uint32_t EncErrChnNumCnt;
    uint32_t NeedMix;
    uint8_t inLoop;
    uint32_t loopDstChannel;
    uint32_t HoldEnc;
    uint32_t HoldTims;
    uint32_t InConfCnt;
    uint32_t AACLDSubFrameNum;
    uint32_t AACLDPktMode;
    uint32_t AACLDLatmBandMode;
    uint32_t AACLDBRMode;
    uint32_t AACLDWinType;
    uint32_t G7221CCodeMode;
    uint32_t SpkMute;
    uint32_t bUseFecEnc;
    uint32_t bEnableFec;
    uint32_t FecPTVal;
    uint32_t FecMakeMode;
    uint32_t FecVer;
    uint32_t PTVal;
    uint16_t RtpSeq;
    uint32_t EncStatus;
    uint32_t NeedSend2833Pkt;
    uint32_t WritePos;
    uint32_t SendFrameLen;
    float SendTimeLen;
    uint32_t TimeStampOffset;
    uint32_t TimeStamp;
    void *NetATEHandle;
    void *NetATEMem;
    uint32_t RedPT;
    uint32_t NetATEEnable;
    uint32_t volumeEnable;
    uint32_t doaEnable;
    uint32_t volumeGainLevel;
    float volumeGainDB;
    int32_t volumeGainValue;
    uint32_t NetATEParam[10];
    uint32_t RecvRtcpCnt;
    uint32_t ParseErrRtcpCnt;
    uint32_t RcvDelayPackAPPCnt;
    uint32_t RecvDelayBitrateCnt;
    uint32_t lTimestampFlag;
    void *SrcHandle;
    void *FecEncHandle;
    void *DtmfSrcHandle;
    void *EncHandle;
    uint32_t InDataBufFull;
    uint32_t bRTPEncrypt;
    uint32_t ulDropPktNum;
    uint32_t lastReportBW;
    uint32_t ulTimeStampExt;
    uint16_t uwRtpSeqExt;
    int32_t inputGain;
    uint32_t channelMute;
    uint8_t sendDataMask;
    uint8_t sendVolMask;
    uint32_t headType;
    uint16_t asrStartCnt;
    /* The FEC decision's consecutive on and off reports, kept per site. */
    uint32_t fecOnCnt;
    uint32_t fecOffCnt;
    /* Frames since the last stream start. */
    uint32_t streamStartCnt;
    uint32_t SndRtpSucTimes;
    uint32_t SndRtpFailTimes;
    uint32_t SndFecSucTimes;
    uint32_t SndFecFailTimes;
    uint32_t fec3TotalSendSucNum;
    uint32_t fec3TotalSendFailNum;
    uint32_t snd2833RtpSucTimes;
    uint32_t snd2833RtpFailTimes;
    uint32_t getDtmfCodeCnt;
    uint32_t abandonCnt;
    int8_t sendLevel[AUD_ENC_LEVEL_HISTORY];
    uint32_t sendLevelPos;
    int16_t InData[3][AUD_ENC_INBUF_SAMPLES];
    uint32_t FecSrcLen;
    uint8_t FecSrc[AUD_ENC_RTP_MAX];
    /* The 48 -> 44.1 kHz re-framing ring of this site: two channels. */
    int16_t ring[2][AUD_ENC_INBUF_SAMPLES];
    uint32_t ringFill;
    uint32_t volFrameCnt;
    uint32_t reportOk;
    uint32_t reportFailed;
    uint32_t report[AUD_ENC_REPORT_WORDS];
    /* Level meters of the left, centre and right channel (window 5) and their histories: one
       entry per 25 meter updates keeping the largest level, shared read and write counts, the
       extremes and running sums since the last site log; lVolAvg is the first meter's mean level
       over the last 250 frames. */
    AudVolInfo vol[3];
    uint8_t levelHistory[3][AUD_ENC_LEVEL_ENTRIES];
    uint32_t levelReadCnt;
    uint32_t levelWriteCnt;
    uint32_t levelUpdates;
    uint8_t levelMin[3];
    uint8_t levelMax[3];
    uint32_t levelSum[3];
    float volAccum;
    uint32_t volAccumCnt;
    int32_t lVolAvg;
    /* Set while the site is held: the first packet after the hold starts a talk spurt. */
    uint32_t markNextPkt;
} AudEncSiteInfo;

typedef void *(*AudEncMallocFunc)(uint32_t size, const char *file, uint32_t line);
typedef void (*AudEncFreeFunc)(void *block, const char *file, uint32_t line);

/* Zeroes the site table and registers the engine allocator and log with the codec, resampler and
 * FEC glue (once per process). */
void AudEncInit(void);
/* The allocator behind every site allocation (null restores the engine's). */
void AudEncSetMemFunc(AudEncMallocFunc mallocFunc, AudEncFreeFunc freeFunc);
uint32_t AudEncResetSiteArray(void);
uint32_t AudEncProCtrlMsg(AudSerMsg *msg);
uint32_t AudRecvRtcpMsg(AudSerMsg *msg);
AudEncSiteInfo *AudEncGetSiteInfo(uint32_t site);
/* Whether the site is in use, for another task than the automixer (an atomic read). */
uint32_t AudEncSiteInUse(uint32_t site);
uint32_t AudEncGetStreamHeadType(uint32_t site);
uint32_t AudGetConfSiteEncParamInfo(uint32_t *sampleRateOut, uint32_t *bitRateOut);
int32_t AudEncGetSendCodec(int32_t site, JBX_NETATE_CODEC_INFO *codecInfo);
int32_t AudEncSetSendCodec(int32_t site, const JBX_NETATE_CODEC_INFO *codecInfo);
/* The debug setters. They check their arguments on the caller's thread and send the change to
 * the automixer task as an AUD_MSG_ENC_DBG_SET message, so the site record is written only on
 * the task that encodes: 0 once sent, AUD_ENC_ERR_PARAM or AUD_ENC_ERR_SEND. Type 0 sets the
 * data send mask, type 1 the volume send mask (a site not in use is refused there, logged). */
uint32_t AudEncSetSendMask(uint32_t site, uint32_t type, uint32_t mask);
/* The site's RTP sequence number (0..65535) and its time-stamp step, in use or not. */
uint32_t AudEncDbgSetSeq(uint32_t site, uint32_t seq);
uint32_t AudEncDbgSetTSOffset(uint32_t site, uint32_t offset);
/* The automixer task's handler of AUD_MSG_ENC_DBG_SET (sub id AUD_ENC_DBG_*, param1 the site,
 * param2 the value): 0, or the reason nothing was written. */
uint32_t AudEncProDbgMsg(AudSerMsg *msg);
void AudEncSetNetATEEnable(uint32_t enable);
void AudEncSetG7221cCodeMode(uint32_t mode);
uint32_t AudEncGetG7221cCodeMode(void);
void AudEncSetOpusMaxBitrate(uint32_t bps);
void AudEncSetOpusMinBitrate(uint32_t bps);
/* Encodes one frame of a site and sends what packets it completes to the switch task. */
void AudEncProEncData(AudEncDataInfo *info);
/* Ends the run of packets sent to the switch task since the last end, if any were (the
 * automixer's thread, once the frames that came together are done). */
void AudEncEndRun(void);
/* Adds the two-byte-header extension (direction, send level) to a host-order packet of *length
 * bytes in a buffer of at least AUD_SWH_PKT_MAX bytes; 0, or the packet unchanged. */
uint32_t AudEncAdd5285ExtToRtpHead(uint32_t site, uint8_t *rtp, uint32_t *length);
/* Inserts the header-recovery extension behind the 12-byte header of a packet buffer. */
uint32_t AudEncAddFECUnStdToRtp(uint32_t site, void *packetBuffer);
/* Text of the last report of a site 1..39: characters written, or -1. */
int32_t AudEncPrintSiteNetInfo(uint32_t site, char *text, uint32_t size);
/* The direction the localisation reports (degrees), carried in the direction element. */
void AudEncSetSourceAngle(uint16_t angle);
/* The FEC encoder's output: one FEC packet of a site to the switch task. */
int32_t AudEncFecOut(const uint8_t *packet, uint32_t length, uintptr_t site, uint32_t recovered);

/* Needed kbit/s of a site for its FEC state; 0 for an invalid make mode. */
uint32_t AudEncCalcRdncBW(const AudEncSiteInfo *site);

#ifdef __cplusplus
}
#endif

#endif /* AUDS_ENCTASK_H */
