/*
 * The automixer task AUDAM: it turns the microphone frame after echo cancellation and noise
 * suppression into the frame the conference hears (line-in, local VAD, level, AGC, voice
 * enhancement, mirror swap), runs the input mixer that feeds the encoder sites and the local
 * outputs, and hosts the encoder control and the encoder data path on its thread.
 *
 * Words that other tasks read without a lock (the level index, the capability entries, the
 * work mode, the mute) are relaxed atomics; a reader may see the previous frame's value.
 */
#ifndef AUDS_AUTOMIXER_H
#define AUDS_AUTOMIXER_H

#include <stdint.h>

#include "acm_volume.h"
#include "vyra_audio_msg.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"

#ifdef __cplusplus
#include <atomic>
#define AUDS_AM_ATOMIC_U32 std::atomic<uint32_t>
extern "C" {
#else
#define AUDS_AM_ATOMIC_U32 uint32_t
#endif

#define AUDS_AM_STAT_FRAMES 625u  /* statistics every 5 s of 8 ms frames */
#define AUDS_AM_AGC_GAIN_FRAMES 3u
#define AUDS_AM_STAT_LEN 32u
#define AUDS_AM_CAP_NUM 16u
#define AUDS_AM_CAP_LEN 64u
#define AUDS_AM_MIX_BUF_BYTES 2880u
#define AUDS_AM_FRAME_SAMPLES 384u
#define AUDS_AM_NODE_HEAD_LEN 100u
#define AUDS_AM_NO_QUEUE 407u
#define AUDS_AM_INIT_RETRY_MS 1000u

/* Results. */
#define AUDS_AM_ERR_NULL 0xEF000u
#define AUDS_AM_ERR_PROC 0xEF001u
#define AUDS_AM_ERR_NO_NODE 0xEF004u
#define AUDS_AM_ERR_POST 0xEF005u
#define AUDS_AM_ERR_COPY 0xEF00Du

/* Capability types. */
#define AUDS_AM_CAP_SDLOCN 0u
#define AUDS_AM_CAP_S_FENCE 1u
#define AUDS_AM_CAP_AI_RES 6u
#define AUDS_AM_CAP_AI_DENOISE 7u
#define AUDS_AM_CAP_AI_DEREVERB 8u
#define AUDS_AM_CAP_WATERMARK 9u
#define AUDS_AM_CAP_APA 10u
#define AUDS_AM_CAP_CIRCLE_FENCE 14u
#define AUDS_AM_CAP_T_FENCE 15u

typedef struct AudAMAudioCap {
    AUDS_AM_ATOMIC_U32 cap[AUDS_AM_CAP_NUM];
} AudAMAudioCap;

/* The statistics record of MSG_REPORT_STATISTICS_INFO. */
typedef struct AudAMStatInfo {
    int32_t micOutVol;
    int32_t reserved; /* -1 */
    int32_t softMicDisplay;
    int32_t zero[5];
} AudAMStatInfo;

typedef struct AudAMTaskCtx {
    AUDS_AM_ATOMIC_U32 TerminalID;
    AUDS_AM_ATOMIC_U32 AMWorkMode;
    uint32_t EffectMicType;
    AUDS_AM_ATOMIC_U32 LoopType;
    uint32_t MicAutoSwitch;
    AUDS_AM_ATOMIC_U32 AgcEnable;
    AUDS_AM_ATOMIC_U32 micMute;
    AUDS_AM_ATOMIC_U32 androidRecord;
    AUDS_AM_ATOMIC_U32 andHdmiInUse;
    uint32_t opsInsert;
    uint8_t isEncoding;
    uint8_t lineIn3AMode;
    uint8_t lineInType;
    uint32_t LineInJoinMix;
    uint32_t RCAInJoinMix;
    uint32_t bHasPSTN;
    uint32_t reserved0;
    uint16_t ulMicArrayNum;
    uint16_t maLinkState[3];
    uint32_t bChannelLeft;
    uint32_t CurChannelCnt;
    int16_t mixOut[AUDS_AM_MIX_BUF_BYTES / 2u];
    AUDS_AM_ATOMIC_U32 ulAMProCnt;
    void *vadSrcStereo;
    void *vadSrcMono;
    void *asrSrc;
    void *asrVsd;
    AudVolInfo micVol;
    AUDS_AM_ATOMIC_U32 switchMicOutVol;
    uint32_t uacOutInsert;
    uint32_t uacOutSampleRate;
    uint32_t uacOutSampleNum;
    int32_t uacGainLevel;
    int32_t omUacGainVal;
    uint32_t opsPermSwitch;
    AUDS_AM_ATOMIC_U32 enSampleRate;
    AUDS_AM_ATOMIC_U32 enFrameLen;
    AUDS_AM_ATOMIC_U32 ulSampleNum;
    AUDS_AM_ATOMIC_U32 enableAmVE;
    int32_t veGain;
    void *veMono;
    void *veStereo;
    AUDS_AM_ATOMIC_U32 videoMirrorMode;
    uint8_t isEnableASR;
    uint8_t isEnableVad;
    float sdlocnVideoAngle;
    float sdlocnAudioAngle;
    AudSerMsg lastMsg;
    /* The AGC average gain the voice-processing task was last given (its float's bits), whether
     * one was given since init, and the reports held back since because the gain had not moved. */
    uint32_t agcGainSentBits;
    uint32_t agcGainSent;
    uint32_t agcGainHeld;
} AudAMTaskCtx;

/* An AGC average gain that has not moved is given again after this many held reports (about a
 * second of 8 ms frames), so a voice-processing task started later learns it all the same. */
#define AUDS_AM_AGC_GAIN_REFRESH_REPORTS 42u

int AudAMTaskEntry(OsTaskInfo *self);
int AudAMMsgHandler(TagMsgBlock *osMsg);
uint32_t AudAMInit(void);

AudAMTaskCtx *AudAMGetCtx(void);
AudAMAudioCap *AudAMGetCapInfo(void);
/* The configured capability record (what the configuration allows). */
AudAMAudioCap *AudAMGetCfgCapInfo(void);
uint32_t AudAMGetMixStatus(void);
float AudAMGetMicLevel(void);
uint32_t AudAMGetSampleNum(void);
uint32_t AudAMGetSampleRate(void);
uint32_t AudAMGetStreamQueId(uint32_t outPortId);
uint32_t AudAMGetWorkMode(void);

/* The synchronous MSG_GET_AUDIO_CAP request (answered with the 64-byte record): the answer's
 * send result, or 1 for a null message. */
int32_t AudAMGetAudioCapRsp(TagMsgBlock *osMsg);
/* Refreshes the fence entries of a copy of the record and sends it to AUDMCTRL as
 * MSG_AUDIO_CAP, a data message that carries the 64 bytes: the send result. */
uint32_t AudAudioCapReport(const AudAMAudioCap *record);
/* Fence entries of a record: 0 not configured, 1 runnable now, 2 configured but not now. */
void AudAMGetFenceAudioCap(uint32_t *out);
/* Fills the configured and reported records from the configuration. */
void AudAMInitAudioCap(void);
void AudAMSetAudioCap(const AudSerMsg *msg);

uint32_t AudAmMicDataPostQue(const int16_t *data, uint32_t sampleNum, uint32_t queueId);
/* One frame as a MSG_AM_PRO_DATA_TIMER runs it, on the caller's thread (tests, benchmarks). */
void AudAMProData(void);
/* The control table, then the encoder control (tests and fuzzers reach it this way): the
 * encoder control's result (for MSG_RTCP_STREAM the RTCP handler's). */
uint32_t AudAMProCtrlMsg(AudSerMsg *msg);
/* Test seam: called on the automixer's thread after every message it handled, with the message
 * and the encoder side's result (0 for frames and messages the encoder does not see). */
typedef void (*AudAMMsgObserver)(const AudSerMsg *msg, uint32_t result);
void AudAMSetMsgObserver(AudAMMsgObserver observer);

/* Start-up failure injection: while set, AudAMInit consults it first and fails with its non-zero
 * result (tests of the retry). */
typedef uint32_t (*AudAMInitHook)(void);
void AudAMSetInitHook(AudAMInitHook hook);
/* Releases what AudAMInit created (the end of the message loop does the same). */
void AudAMDeInit(void);

#ifdef __cplusplus
}
#endif

#endif /* AUDS_AUTOMIXER_H */
