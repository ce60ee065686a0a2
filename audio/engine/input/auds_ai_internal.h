// The input task's own state, shared by its source files: the task record, the equipment
// records, the per-port flags and buffers and the intake's per-port resampling state.
#ifndef AUDS_AI_INTERNAL_H
#define AUDS_AI_INTERNAL_H

#include <atomic>
#include <cstdint>

#include "acm_resample.h"
#include "acm_volume.h"
#include "audm_log.h"
#include "auds_aitask.h"

#define AI_LOGE(...) AUDS_LOG(AUDM_LOG_LEVEL_ERR, __VA_ARGS__)
#define AI_LOGW(...) AUDS_LOG(AUDM_LOG_LEVEL_WARN, __VA_ARGS__)
#define AI_LOGI(...) AUDS_LOG(AUDM_LOG_LEVEL_INFO, __VA_ARGS__)
#define AI_CHECK_PTR(fn, name) AI_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", (fn), (name))

namespace audai {

constexpr uint32_t kTaskId = 4u;
constexpr uint32_t kRate48k = 5u;
constexpr uint32_t kWorkRateHz = 48000u;
constexpr uint32_t kPoolRaw10ms = 399u;
constexpr uint32_t kPoolMaec = 401u;
constexpr uint32_t kQueUltraMic = 339u;
constexpr uint32_t kQueMaecIn = 9u;
constexpr uint32_t kQueApaOut = 19u;
constexpr uint32_t kQueRef3A = 189u;
constexpr uint32_t kQueRefAux = 190u;
constexpr uint32_t kQueTrsApaMix = 45u;
constexpr uint32_t kQueRcaApaMix = 46u;
constexpr uint32_t kMaecPlanes = 60u;
constexpr uint32_t kMaecPlaneSamples = 384u;
constexpr uint32_t kMaecBeamRefPlane = 19u;   // beam k's reference in plane 19 + k
constexpr uint32_t kMaecInnerMicPlane = 34u;  // microphone m of the beamformer's input in plane 34 + m

// Level meter of one equipment: the meter state and what the reports read of it.
struct AiLevel {
    AudVolInfo vol;
    // Written each frame by the input task, read by the automixer's statistics and the debug
    // listings on their own threads.
    std::atomic<int32_t> dBu;
    std::atomic<uint16_t> display;
    uint32_t checkData;
};

struct AiEquip {
    std::atomic<uint32_t> bEnable;
    std::atomic<uint32_t> bInsert;
    uint32_t bGainEnable;
    int32_t userGain;
    int32_t gainVal;
    int32_t dftGain;
    float adaptGain;
    AiLevel level;
};

// The shared-content stream's voice processing.
struct AiAux {
    uint32_t handle;
    uint32_t refChannels;
    uint8_t param;
    uint32_t runs;
    uint32_t failures;
    uint32_t refRcv;
    uint32_t refMiss;
    float mic[480];
    float ref[2][960];
    float accMic[960];
    float accRef[960];
    uint32_t accPos;
    int16_t fifo[3072];
    uint32_t fifoCount;
};

// The working format: set by AUDAI's handler, read by the HAL threads' intake.
struct AiFormat {
    std::atomic<uint32_t> rateIdx;
    std::atomic<uint32_t> frameIdx;
    std::atomic<uint32_t> frameLen;
    std::atomic<uint32_t> bBeamAlg;
};

struct AiTaskInfo {
    uint32_t terminalType;
    std::atomic<uint32_t> enAIWorkMode;
    uint32_t enEffectMicType;
    std::atomic<uint32_t> bMicMute;
    uint32_t sleepStatus;
    uint32_t muteMode;
    uint32_t bVolInfoSwitch;
    std::atomic<uint32_t> bLineInToRemote;
    std::atomic<uint32_t> bLineInToLocalOut;
    std::atomic<uint32_t> bLineIn3A;
    std::atomic<uint32_t> lineInType;
    // Run counters the debug listing and the statistics line read from other threads: one writer
    // (AUDAI), relaxed loads and stores, whole words.
    std::atomic<uint32_t> ulAIProCnt;
    std::atomic<uint64_t> procTimeUs;
    uint32_t frameTag;
    uint32_t ulMicArrSel;
    uint32_t bMicArrLink[3];
    uint32_t primHalPlayStatue;
    uint32_t primHalRecordStatue;
    uint32_t upStreamPort;
    uint32_t bIsFirstPlay;
    uint32_t bLineInsert;
    uint32_t enAIInputDev;
    AiFormat format;
    uint32_t beamNeedRef;
    uint32_t beamSendToAo;
    uint32_t auxapaenable;
    uint32_t auxairesenable;
    std::atomic<uint32_t> sndDataCnt;
    std::atomic<uint32_t> rcvCodecCpuRecords;  // the count of the last record from another processor
    std::atomic<uint32_t> ulUacInGetDataCount;
    std::atomic<uint32_t> driveFailures;
    uint32_t inputLevelStep;
    uint32_t micArrayMode;
    uint16_t maLinkRaw;
    uint8_t maVersion[3][4];
    char maVersionText[2][65];
    uint8_t lastArr1Link;
    uint8_t cpuRecord[24];
    uint32_t auxMuteSaved;
    uint32_t auxMuteQuiet;
    uint32_t auxMuteLevel;
    std::atomic<uint32_t> auxStream;
    std::atomic<uint32_t> auxRestart;  // set where the SHARE use changes, applied by the step
    uint32_t auxSteps;
    uint32_t auxRuns;
    AiAux aux;
    uint32_t opsPlug;
    std::atomic<uint32_t> openUacInDev;
    uint32_t uacInSampleRate;
    uint32_t uacInSampleNum;
    uint32_t uacInChannels;
    uint32_t opsUacInStreamState;
    uint32_t lastStreamState;
    std::atomic<uint32_t> eqAdjusted;
    using CmdFn = uint32_t (*)(uint32_t, void *);
    using ScoFn = uint32_t (*)(uint32_t);
    std::atomic<CmdFn> aiAdaptCMDControlFunc;
    std::atomic<ScoFn> aiAdaptSetScoSamplePtr;
    AudAiUltraSwitch ultraInfo;
};

// Per-port intake state: each port's frames come from one HAL thread.
struct AiIntake {
    AcmSrc *src;
    uint32_t srcRate;
    uint32_t srcChannels;
    uint32_t remainder;         // samples per channel kept
    uint32_t remChannels;
    uint32_t remBytes;          // bytes per sample of what is kept
    uint8_t remBuf[AUDAI_REMAINDER_SAMPLES * 4u];
    std::atomic<uint32_t> lostNoNode;  // frames the 10 ms pool had no node for
    std::atomic<uint32_t> lostFull;    // frames the port's queue was too full to take
};

AiTaskInfo &Task();
AiEquip &Equip(uint32_t id);
AudAiInputInfo &Port(uint32_t port);
int16_t *PortBuf(uint32_t port);
std::atomic<uint8_t> &Plug(uint32_t port);
uint8_t &Key(uint32_t port);
uint8_t &Mute(uint32_t port);
uint8_t &InDevSwitch(uint32_t port);
// Set from HAL threads: the port's planes are cleared at the start of the next step.
std::atomic<uint8_t> &ClearNext(uint32_t port);
int32_t *MicStaging(uint32_t mic);

// Builds the port table and the equipment records (start values).
void InitPortTable();
void RecalcGain(uint32_t equip, int32_t appliedDb);
void ReleaseIntake();
// Calls the bound HAL command entry: its result, 0xF103 when none is bound.
uint32_t HalCmd(uint32_t cmd, void *data);
uint32_t Send(uint32_t src, uint32_t dst, uint16_t id, intptr_t p1, int32_t p2);
void ClearQueue(uint32_t id);
void ProcessStep();
// Resets the aux counters when the SHARE use changes, and clears the SHARE queues when it stops.
void SetAuxStream(uint32_t on);
void RaiseEvent(uint32_t type, uint32_t arg1, uint32_t arg2, void *data, uint32_t length);
// The input-side jitter buffers (auds_ai_ajb.cpp): step 3 moves the queues in, step 4 reads a
// port's frame, step 6.1 mixes the soft instance into OPS.
void MoveQueuesToAjb();
void ReadAjbPort(uint32_t queue, uint32_t port);
// Whether the share's frames drive the engine's steps (the HAL marks the driving device's
// frames): its buffer then holds no frame against a phase (on the capture thread).
void NoteShareDrives(uint32_t drives);
void MixSoftAjbIntoOps();
void ReleaseAjbOfQueue(uint32_t queue);
void ResetSoftAjbFade();
void RcvCodecCpuData(const uint8_t *data, uint32_t length);
void ResetAjbForTest();
// The beamforming stage (auds_ai_beamform.cpp): its state back to the start; the voice-processing
// side's bypass flag.
void ResetBeamForTest();
void SetBfBypass(uint32_t on);
// The beams of the step for the voice-processing node and the output matrix: their count (0
// while none are computed), the 32-bit output and reference and the 16-bit output of beam k < 6.
uint32_t BeamCount();
const int32_t *BeamOut32(uint32_t k);
const int32_t *BeamRef32(uint32_t k);
const int16_t *BeamOut16(uint32_t k);
// The localisation task's microphone node of the step (auds_ai_sdlocn.cpp).
void SendMicDataToSdlocn();
// The platform side (auds_ai_platform.cpp): mixer list, external echo switch, map record.
void ResetPlatformForTest();
uint32_t AoStepCounter();
bool IsJitterQueue(uint32_t queue);

uint32_t ReportSysDevInfo();
void ResetStats();

// The data block of a data message of exactly len bytes; null for a plain message (a plain
// message whose two words happen to look like an address and a length carries no data).
void *MsgData(const AudSerMsg *msg, uint32_t len);
void SetPlainOnly(bool plain);

// Handlers of the control table.
void ProMonitEventMsg(AudSerMsg *msg);
void ProOpsPlugStatus(AudSerMsg *msg);
void ProUacInStreamStatus(AudSerMsg *msg);
void ProLineInInsertMsg(AudSerMsg *msg);
void ProResetI2s(AudSerMsg *msg);
// The control table lookup: true when the id is in the table.
bool DispatchCtrl(AudSerMsg *msg);

}  // namespace audai

#endif
