// The receive-side bandwidth adaptation of a user: once a second the period's reception, loss
// history and network delay give a network status, and the user's current bandwidth is held,
// raised or dropped, split between main and aux video and requested from the sender (event 3);
// and the receive-buffer length that follows the jitter. The tick is a function of the record
// and the period's input, so that a test scripts the periods.
#ifndef STRM_BWADAPT_H
#define STRM_BWADAPT_H

#include <stdint.h>

#define BD_HISTORY 12
#define BD_LONGTERM 8
#define BD_DELAYS 24
#define BD_MAIN 0
#define BD_AUX 1
#define BD_AUDIO 2
#define BD_JITTER_CAP_MS 3000
#define BD_JITTER_CAP_STG_MS 9000
#define STRM_EVENT_FLOW_CTRL 3u

// What a period brought, gathered under the user lock.
struct StrgyPeriodInput {
    uint32_t callKbps;
    uint32_t audioKbps;
    uint32_t mainKbps;
    uint32_t mainPackets, mainBytes, mainLost;
    uint32_t auxKbps;
    uint32_t auxPackets, auxBytes, auxLost;
    uint32_t rttMs;     // 60 when no main-video stream has one
    uint8_t extDelay;   // main video carries its delay in the RTP header extension
    uint8_t mainPresent;
    uint8_t auxPresent; // a first receiving aux stream
    uint8_t auxInUse;   // any aux channel in use
    uint8_t audioPresent;
    uint8_t stg;        // a socket mode of 2
    uint32_t product;   // the engine's product mode
};

struct StrgyVideoSess {
    uint32_t originalBandwidth; // bit/s
    uint32_t flowCtrlBandwidth;
    uint32_t rttMs;
    uint32_t ulTMMBRResendNum;
    uint8_t bIsRecvWaitingTMMBN;
    uint8_t extDelay;
    uint8_t present;
};

// Where the requests go: (context, media 1 main or 2 aux, rate kbit/s); none while auto
// bandwidth is off.
typedef void (*StrgyFlowRequest)(void *context, uint32_t media, uint32_t kbps);

struct StrgyBdDetect {
    int32_t callId;
    StrgyVideoSess sess[3]; // main, aux, audio
    int64_t ulCeilingBand, ulCurrentTopBand;
    int32_t CeilingState;
    int32_t NoRecvCount;
    int64_t RecvBytes[BD_HISTORY];
    int32_t RecvChRatio;
    int32_t FixedDelay, FixedJitter;
    // The extension-delay estimator.
    uint32_t LastTime, PeriodStart;
    int32_t MaxJ, MinJ;
    uint32_t PeriodCount, Count;
    int32_t RunningDelay;
    int64_t PeriodSum;
    int32_t CurD, AveJ, CurJ;
    int32_t Largest[4], Smallest[4]; // the period's four largest (descending) and smallest (ascending)
    int32_t Delay[BD_DELAYS], Jitter[BD_DELAYS];
    int32_t LostRate[BD_HISTORY];
    int32_t Longterm;
    int32_t vidLostRateLongtermArray[BD_LONGTERM];
    int32_t LongtermExceedFormer;
    int32_t ATELostRate;
    int32_t FormerAvg;
    int32_t ExceedFlags[BD_HISTORY];
    int32_t LostRateExceedFormer;
    int32_t NetStatus, LastStatus, NetType, LostStatus, DelayStatus, DelayUsed, NetGoodCnt;
    int32_t AccurateUpCnt, RiseRatio, ContinuousRiseCnt;
    int64_t ulLastBandBeforeRise;
    int32_t LastRiseGear, RisePeriodCnt, DropRatio;
    int32_t AntiPktLoss, ZeroLostRateNum, TimerCount, RoseLastPeriod, HaveFlowCtrl;
    int64_t MaxRecvBytesPerSec, udwTopBandWidth, udwIncBandWidth, udwDecBandWidth, udwCurBandWidth;
    int64_t LastFlowCtrlBand[2];
    int32_t BandState;
    int32_t JitterBufLenMax, JitterBufLen10ms, JitterBufLogCount;
    uint32_t ulCallBandWidth; // kbit/s
    uint8_t bIsNetDelayUpdate, bIsNetDelayAbnormal, DelayEstimationOn, ReceivedThisPeriod, bIsAccurateUp,
        bInCeiling, LastDropDueToRise, bIsLongtermLostNet, SvcMode;
    uint8_t stg;
    // The receive-buffer length (ms) the main and aux video receive streams are to get: 200 +
    // the engine-wide length + 2 x the session's round trip; 0 while not set. The user's tick
    // hands it to the streams (the sample that may set it runs under a transport's lock).
    uint32_t ListBufferLenMs[2];
    StrgyFlowRequest request;
    void *context;
};

// The record at the start of detection.
void StrgyBdDetectInit(StrgyBdDetect *d, int32_t callId, StrgyFlowRequest request, void *context);
// The per-second tick.
void RTP_AdjustBandWidthDueToLostAndDelay(StrgyBdDetect *d, const StrgyPeriodInput &in);
// The flow-control request of a medium (1 main, 2 aux) at kbps.
void RTP_SendTUPAutoBandWidth(uint32_t kbps, StrgyBdDetect *d, uint32_t media);
// The peer's flow indication (TMMBN) answers the request of main (media 1) or aux video: it is no
// longer repeated.
void RTP_RecvTMMBN(StrgyBdDetect *d, uint32_t media);
// A received main-video packet's delay change (from its send-time extension) at t ms; the
// period's jitter and delay at the period's end, and a drop at once when the delay rises.
// Returns FixedJitter.
int32_t RTP_UpdateVideoDelayAndJitter(StrgyBdDetect *d, int32_t delta, uint32_t t);
// In STG mode, the jitter tests of a period's end: 0, or the number (1 to 4) of the test that calls
// for a drop ("stg %d, JitterLen..." logged).
int32_t RTP_CheckIfStgDropByJitter(const StrgyBdDetect *d);
// Another engine's delay figures for the record (ignored while main video uses the extension).
void RTP_RecordAudioNetDelayAndJitter(StrgyBdDetect *d, int32_t totalDelay, int32_t fixedDelay, int32_t fixedJitter,
                                      int32_t currentJitter);
// The receive-buffer length for a jitter; the engine-wide length follows. 0.
uint32_t RTP_SetVideoJitterBufferLengthNoSem(StrgyBdDetect *d, int32_t jitter, bool audio);
// The engine-wide receive-buffer jitter length (ms, 60 at first).
uint32_t StrgyEngineJitterLength();
void StrgySetEngineJitterLengthForTest(uint32_t ms);

#endif
