/*
 * The engine's 3A records: the state record AudApaInfo (every 3A switch, tuning value and the
 * state the 3A paths share), the channel context AudApaChnInfo (the channels that go through
 * the voice library, its instance, the frame it reads), and the parameter record of
 * apa_param_record.h; with their accessors, the channel context's creation, the beam gain, the
 * input mute and the application of the AI and switch fields to the library.
 *
 * The records are written on the voice-processing task's thread; other tasks read single
 * fields without locks.
 */
#ifndef AUDS_APA_H
#define AUDS_APA_H

#include <stdint.h>

#include "apa_param_record.h"
#include "audm_xml_apa.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUDS_APA_OK 0u
#define AUDS_APA_ERR_INIT 0xEF001u     /* the channel context cannot be created */
#define AUDS_APA_ERR_NO_MEMORY 0xEF004u

#define AUDS_APA_ECHO_BUF_NUM 6u
#define AUDS_APA_ECHO_BUF_LEN 18432u /* bytes of one echo block, and its largest sample count */
#define AUDS_APA_REF_MANAGE_LEN 184640u
#define AUDS_APA_FRAME_SLOTS 24u
#define AUDS_APA_FRAME_SLOT_LEN 960u /* floats: microphone in the first 480, reference in the last */
#define AUDS_APA_INPUT_LEVEL_UNITY 32767
#define AUDS_APA_INPUT_EQ_BANDS 8u
#define AUDS_APA_HOWL_RING_LEN 64u
#define AUDS_APA_COST_RING_LEN 16u

/* The 3A state record ("apaInfo"). */
typedef struct AudApaInfo {
    uint32_t enSampleRate; /* engine rate code 0..7 */
    uint32_t frameLenCode; /* 0 = 8 ms, 1 = 10 ms */
    uint32_t frameSamples;
    uint32_t emptyRefTimes;
    uint32_t restoreWorkMode;
    uint32_t NoiseMode;
    uint32_t enWorkMode; /* 0..2; 3 = not set yet */
    uint32_t MicType;
    uint32_t MaecWorkSR;
    uint32_t MicArrNum;
    uint32_t usbMicNum;
    uint32_t enAIInputDev;
    uint8_t MicArrLink[3];
    uint8_t bEnableMaec;
    uint8_t bAECKLEnable;
    uint8_t bUsed32Ms;
    uint8_t bEnableAns;
    uint8_t bLineIn3A;
    uint8_t bLineInMode;
    uint8_t bLineInType;
    uint8_t bMusicMode;
    uint8_t bSupportDnn;
    uint8_t bDnnRes;
    uint8_t bDnnDenoise;
    uint8_t bDnnDereverb;
    uint8_t bDereverbLevelZero;
    float dereverbFactor; /* 0.4, 0.25 or 0.1 for dereverberation levels 1, 2, 3 */
    uint32_t dereverbLevel;
    uint8_t usbMicLink[6]; /* input ports 24..29 */
    uint8_t usbSpkEnable;
    uint32_t usbSpkCardId;
    uint32_t usbMicCardId[6];
    uint8_t usbMicSpking;
    uint8_t opsInsertStatus;
    uint8_t bScoEnable;
    uint8_t uacOutStreamState;
    uint8_t androidRecordStatus;
    uint8_t inLoop;
    uint8_t isEncoding;
    uint8_t autoMicUsed;
    uint8_t bInerSpk;
    uint8_t bLocalMicMute;
    uint8_t bMicRunMute;
    uint32_t InitRefDelayNum;
    uint32_t RefDelayNum;
    uint8_t bEnableDelayEstimtor;
    uint32_t ActiveRefDelay; /* 32 ms units */
    uint32_t linkSettle[3];
    uint8_t XlrMix;
    uint32_t frameCount;
    uint32_t lastStatCount;
    uint64_t frameCostUs;
    uint64_t lastStat;
    uint32_t driveAmCnt;
    uint32_t ul8MSEchoBlockLeftNum;
    uint32_t EchoLeftSampleNum;
    uint32_t ClearQueCnt;
    uint32_t agcAvgGain;
    uint64_t MaxMaecProTime;
    uint32_t MaecProTimeOut;
    uint32_t GetRefDataSuccess;
    uint32_t getRefDataFailed;
    uint32_t FillRefDataSuccess;
    uint32_t FillRefDataFailed;
    uint32_t ulLeakThd;
    uint32_t ulLeakLevel; /* 0..3 */
    int32_t lNlpThrd;
    uint32_t mdfBlock;
    uint32_t resBlock;
    uint32_t resFactor;   /* tenths */
    uint32_t resMakeRate; /* hundredths */
    uint32_t res1UpFact;
    uint32_t res2UpFact;
    uint32_t ulSinLowThrd;
    uint32_t ulMdfUpdatThrd[2];
    uint8_t bDynGainSwitch;
    uint8_t bTtsEnable;
    uint32_t aecPostProcessCnt;
    uint32_t vadPostProcessCnt;
    uint32_t apaProcessFailCnt;
    uint32_t apaProcessCnt;
    uint32_t apaCallBackCnt;
    uint8_t inFence;
    float locAngle;
    float locEnergy;
    uint32_t locValid;
    float beamGain;
    uint32_t npuTimeOutCnt;
    uint32_t cpuRing[AUDS_APA_COST_RING_LEN];
    uint32_t processRunTime[AUDS_APA_COST_RING_LEN];
    uint64_t cpuTimeRing[AUDS_APA_COST_RING_LEN];
    uint8_t HowldtEnable;
    uint32_t HowlCnt;
    uint32_t howlRingIdx;
    uint32_t howlRing[AUDS_APA_HOWL_RING_LEN];
    uint8_t HowlNotified;
    uint32_t HowlReportCnt;
} AudApaInfo;

/* The 3A channel context ("apaChnInfo"). */
typedef struct AudApaChnInfo {
    uint8_t bChnActive;
    uint8_t enableMaec;
    int32_t inputLevel; /* Q15, 32767 = unity */
    uint32_t enEchoTrack;
    uint32_t enEchoBitsMode; /* 0: 2 bytes, 1: 4, 2: 2, 3: 0, other: 2 */
    uint32_t refNum;
    uint32_t echoSamples;
    uint32_t EchoDataTotalSize;
    uint8_t echoBuf[AUDS_APA_ECHO_BUF_NUM][AUDS_APA_ECHO_BUF_LEN];
    uint32_t refGetFailed;
    uint32_t refNodeTotal;
    uint32_t refNextSn;
    uint32_t bGetRef;
    uint32_t enRefTrack;
    void *refManage; /* AUDS_APA_REF_MANAGE_LEN bytes */
    uint32_t apaHandle; /* 0: no instance */
    float frameBuf[AUDS_APA_FRAME_SLOTS][AUDS_APA_FRAME_SLOT_LEN];
    AudmApaItem **echoList;
    AudmApaItem **newEchoList;
    uint32_t echoCnt;
    uint32_t refCnt;
    float mcseGain;
    uint32_t fenceType; /* 0..3, 0 = none */
    uint8_t sdlocnMode;
    uint8_t mcseMode;
    uint8_t chnChanged;
} AudApaChnInfo;

AudApaChnInfo *AudApaGetChnCtx(void);
AudApaParamRecord *AudApaGetParam(void);
AudApaInfo *AudApaGetState(void);
/* The eight input-equaliser gains (dB), kept beside the state record and not cleared with it. */
float *AudApaGetInputEqGains(void);
/* The voice library's PCM dumps switched on into the capture root while the 3A input's capture
 * point is open, off otherwise; the restart closes and opens them again while it is open. */
void AudApaDumpSwitch(void);
void AudApaDumpRestart(void);
/* True while echo channels are selected. */
uint8_t AudApaIsRunning(void);
uint8_t AudApaGetModeFlag(void);
uint32_t AudApaGetWorkMode(void);
/* Switches of the state record that other tasks read (the input task, the sound localisation):
 * AUDMAEC writes them with AudApaStoreFlag, the others read them here, never the record itself. */
uint8_t AudApaGetDnnRes(void);
uint8_t AudApaGetMusicMode(void);
uint8_t AudApaGetAnsEnable(void);
/* Stores one of those switches (AUDMAEC only). */
void AudApaStoreFlag(uint8_t *field, uint8_t value);
/* The library's last localisation status, its noise energy and its flag, which the sound
 * localisation reads for each block: AUDMAEC stores the two together (and into the state record's
 * locEnergy and locValid), the localisation reads them together here, never the record, so it
 * never pairs one status's flag with another's energy. */
void AudApaStoreLocReport(float energy, uint32_t valid);
void AudApaGetLocReport(float *energy, uint32_t *valid);
/* The run counters of the state record that other threads read (the control task's debug listing,
 * the input task's statistics line): frameCount, frameCostUs, apaProcessCnt, lastStat. AUDMAEC
 * alone stores them, whole words with these; the readers load them with AudApaCount32/64.
 * Statistics: relaxed order is enough. */
static inline void AudApaSetCount32(uint32_t *counter, uint32_t value)
{
    __atomic_store_n(counter, value, __ATOMIC_RELAXED);
}
static inline void AudApaSetCount64(uint64_t *counter, uint64_t value)
{
    __atomic_store_n(counter, value, __ATOMIC_RELAXED);
}
static inline uint32_t AudApaCount32(const uint32_t *counter)
{
    return __atomic_load_n(counter, __ATOMIC_RELAXED);
}
static inline uint64_t AudApaCount64(const uint64_t *counter)
{
    return __atomic_load_n(counter, __ATOMIC_RELAXED);
}

/* Zeroes the state record and sets its initial values; the Kalman and 32 ms switches come from
 * the dnn section of the engine configuration. beamGain and the AI support are set by the
 * voice-processing task's start. */
void AudApaInitProInfo(void);
/* Bytes per echo sample of an enEchoBitsMode code. */
uint32_t AudApaEchoBitsBytes(uint32_t mode);
/* Creates the channel context: 0, or AUDS_APA_ERR_INIT when the reference buffer cannot be had. */
uint32_t AudApaCreateChn(void);
/* Frees the reference buffer (the voice-processing task's end). */
void AudApaFreeChn(void);
/* The beam gain of the beam-forming section's level; 1.0 for a level without a mapping. */
float AudioApaGetBeamGain(void);
/* Sets the first count mute flags of the parameter record: muted when the beam-forming
 * section's beamout is 0 or every one of the first beamout capture inputs is switched off;
 * applied with command 23 when an instance exists. */
void AudApaSetInputMute(uint32_t count);
/* Writes the AI and switch fields into the parameter record, applies them (command 24) with an
 * instance, and asks for the echo-canceller status (command 25) with a zeroed scratch record,
 * on the instance or on handle 0. */
void AudApaApplyAiParams(void);

/* The capture task's channel-enable word of capture input index (1 on, 0 off); the capture task
 * registers it when it starts. Without one every input counts as on (the capture task's start
 * value). */
typedef uint32_t (*AudApaInputEnableFunc)(uint32_t index);
void AudApaSetInputEnableSource(AudApaInputEnableFunc fn);

#ifdef __cplusplus
}
#endif

#endif /* AUDS_APA_H */
