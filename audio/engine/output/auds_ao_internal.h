// The output task's own state, shared by its source files.
#ifndef AUDS_AO_INTERNAL_H
#define AUDS_AO_INTERNAL_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

#include "acm_matrix.h"
#include "acm_resample.h"
#include "acm_volume.h"
#include "audm_log.h"
#include "auds_aotask.h"

#define AO_LOGE(...) AUDS_LOG(AUDM_LOG_LEVEL_ERR, __VA_ARGS__)
#define AO_LOGW(...) AUDS_LOG(AUDM_LOG_LEVEL_WARN, __VA_ARGS__)
#define AO_LOGI(...) AUDS_LOG(AUDM_LOG_LEVEL_INFO, __VA_ARGS__)
#define AO_CHECK_PTR(fn, name) AO_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", (fn), (name))

namespace audao {

constexpr uint32_t kTaskId = 5u;
constexpr uint32_t kRate48k = 5u;
constexpr uint32_t kRate44k = 4u;
constexpr int32_t kRcvGainOn = 8192;
constexpr uint32_t kRingSamples = 1920u;
constexpr uint32_t kSiteNum = 40u;

// A counting semaphore the library posts once per period.
class DriveSem {
public:
    void Post()
    {
        std::lock_guard<std::mutex> lock(mu_);
        ++count_;
        cv_.notify_one();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [this] { return count_ != 0u; });
        --count_;
    }
    void Reset()
    {
        std::lock_guard<std::mutex> lock(mu_);
        count_ = 0u;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    uint64_t count_ = 0u;
};

// The per-port device read state: a resampler to the device rate and the 44.1 kHz ring.
struct DevRead {
    AcmSrc *src = nullptr;
    uint32_t srcRate = 0u;
    int16_t ring[kRingSamples] = {};
    uint32_t readIdx = 0u;
    uint32_t writeIdx = 0u;
    uint32_t filled = 0u;
};

// The ultrasonic signal of the speaker reads: the one playing and the one handed over next.
struct UltraPlay {
    std::mutex mu;  // the sender's hand-over against the device read's swap
    int16_t bufGenerated[AUDAO_ULTRA_MAX_SAMPLES] = {};
    uint32_t generatedSamples = 0u;
    int16_t bufPlaying[AUDAO_ULTRA_MAX_SAMPLES] = {};
    uint32_t periodSamples = AUDAO_ULTRA_MAX_SAMPLES;
    uint32_t playPos = 0u;  // device read thread only
    std::atomic<uint32_t> changed{0u};
    std::atomic<uint32_t> quietChanged{0u};
    std::atomic<uint32_t> codeSet{0u};
    std::atomic<uint32_t> sendConfig{0u};
    int16_t frame[AUDAO_FRAME_LEN] = {};  // the block of the current period, scaled
    uint32_t rateLogged = 0u;
};

// The reference path's staging: three channels of up to 3072 samples each.
struct RefState {
    int16_t stage[3][3072] = {};
    uint32_t staged = 0u;
    // Counted by the output side, shown by the debug listing from the caller's thread.
    std::atomic<uint32_t> success{0u};
    std::atomic<uint32_t> failure{0u};
    void Clear()
    {
        std::memset(stage, 0, sizeof(stage));
        staged = 0u;
        success.store(0u, std::memory_order_relaxed);
        failure.store(0u, std::memory_order_relaxed);
    }
};


// Per-port output settings: switch, mute and the last gain applied (whole dB).
struct PortSetting {
    uint32_t on = 0u;
    uint32_t mute = 0u;
    int32_t gain = 0;
};

// A port's level meter. The output thread runs the meter; the input task and the debug commands
// read the two results, each one word, without a lock.
struct PortLevel {
    AudVolInfo meter = {};
    std::atomic<int32_t> levelPlus24{0};
    std::atomic<uint32_t> levelIndex{0u};
};

// The level statistics the input task's report reads. Their only writer is the getter
// AudAoGetMainOutVol, called by the input task; the words are atomics so that the debug
// commands may read them at any time.
constexpr uint32_t kLevelHistory = 80u;
struct LevelStats {
    std::atomic<uint32_t> cur[AUDAO_OUT_PORT_NUM] = {};
    std::atomic<uint32_t> max[AUDAO_OUT_PORT_NUM] = {};
    std::atomic<uint32_t> min[AUDAO_OUT_PORT_NUM] = {};
    std::atomic<uint32_t> sum[AUDAO_OUT_PORT_NUM] = {};
    std::atomic<uint32_t> history[AUDAO_OUT_PORT_NUM][kLevelHistory] = {};
    std::atomic<uint32_t> position{0u};
    std::atomic<uint32_t> calls{0u};
};

// Volumes, gains, switches, mutes and the prompt-tone play status (output thread only, except
// where a field is atomic).
struct VolState {
    std::atomic<int32_t> volumeLevel{0}; // the last volume level received; read by the input task

    float AllGain = 0.0f;
    float fGainLevelStep = 1.0f;
    float fGainLevelStepBelowZero = 3.0f;
    uint32_t outHeighten = 0u;
    PortSetting port[AUDAO_OUT_PORT_NUM];
    uint32_t bPlayCompound = 0u;
    PortLevel level[AUDAO_OUT_PORT_NUM];
    LevelStats stats;
};

// The settings the control messages keep (output thread only unless atomic).
struct CtrlState {
    uint32_t rateEnum = 5u;
    uint32_t frameEnum = 0u;
    uint32_t lineInToMainOut = 0u;
    uint32_t lineOutInsert = 0u;
    uint32_t effectMicType = 0u;
    uint32_t isEncoding = 0u;
    // The Farrow switches and the echo canceller's delta T are read by the library's threads.
    std::atomic<uint32_t> maecDeltaT[4] = {};
    std::atomic<uint32_t> bStartHdmiCheck{0u};
    uint32_t hdmiResetCnt[2] = {};
    std::atomic<uint32_t> bEnableFarrow{1u};  // also set by the debug commands
    std::atomic<uint32_t> opsPermSwitch{0u};  // these and the device-type switches: read by the library
    std::atomic<uint32_t> opsPlugState{0u};
    uint32_t AndroidRecordstatus = 0u;
    uint32_t lineInMode = 0u;
    uint32_t lineInType = 0u;
    std::atomic<uint32_t> driveVqe{0u};  // read by the driver thread
    uint32_t lineOutMode = 0u;
    uint32_t outputType = 0u;
    uint32_t enLoopType = 0u;
    uint32_t delayNodeNum = 0u;
    uint32_t bAjbEnable = 0u;
    uint32_t uacOutInsert = 0u;
    uint32_t uacOutSampleRate = kRate48k;
    uint32_t uacOutIsUsed = 0u;
    std::atomic<uint32_t> uacStateReceived{0u};  // a USB-audio stream state has arrived
    std::atomic<uint32_t> uacOutStreamState{0u};  // the plug-in PC / USB-audio output stream's state
    std::atomic<uint32_t> auxEnable{0u};
    std::atomic<uint32_t> kitAuxEnable{0u};
    std::atomic<uint32_t> outSwitchByType[67] = {};
    struct SiteDelay {
        uint32_t delayNodeNum = 0u;
        uint32_t delayMs = 0u;
        uint32_t enabled = 0u;
    } siteDelay[40];
};

struct AoInfo {
    using CmdFn = uint32_t (*)(uint32_t, void *);
    using LineInFn = void (*)(const AoLineInMatrixInfo *, uint32_t, uint32_t);
    using ProcFn = uint32_t (*)(const AoOutDataInfo *);
    using ScoFn = uint32_t (*)(uint32_t);

    std::atomic<AcmMatrix *> matrix{nullptr};
    std::mutex matrixMu;  // every map edit and every period's fill and mix
    int16_t portBuf[AUDAO_OUT_PORT_NUM][AUDAO_PORT_BUF_SAMPLES] = {};
    int16_t silence[960] = {};
    std::atomic<uint32_t> map[AUDAO_OUT_PORT_NUM] = {};
    std::atomic<uint32_t> used[AUDAO_OUT_PORT_NUM] = {};
    std::atomic<uint32_t> frameIdx{0u};
    std::atomic<uint32_t> rateIdx{kRate48k};
    std::atomic<uint32_t> frameLen{AUDAO_FRAME_LEN};
    std::atomic<uint32_t> sleepStatus{0u};
    std::atomic<uint32_t> wakeUpStatus{1u};
    std::atomic<uint32_t> ulAOProTimes{0u};
    std::atomic<uint32_t> donePeriods{0u};
    std::atomic<int32_t> halTimeStamp{0};
    std::atomic<int32_t> rcvGain{0};
    std::atomic<uint32_t> bEnableVE{0u};
    std::atomic<uint32_t> EnableInnerSpk{1u};
    std::atomic<uint32_t> bEnableANS{0u};
    std::atomic<uint32_t> bEnableAoAgc{0u};
    std::atomic<uint32_t> needPlayDevice{0u};
    std::atomic<uint32_t> outputMode{0u};
    std::atomic<uint32_t> bSpkQuiet{0u};
    std::atomic<CmdFn> cmdControlFunc{nullptr};
    std::atomic<LineInFn> setLineInToMainOutFunc{nullptr};
    std::atomic<ProcFn> procOutputDataFunc{nullptr};
    std::atomic<ScoFn> setScoSampleFunc{nullptr};
    DriveSem sem;
    std::thread driver;
    std::atomic<uint32_t> driverRunning{0u};
    DevRead dev[AUDAO_OUT_PORT_NUM];
    std::atomic<uint32_t> devReset[AUDAO_OUT_PORT_NUM] = {};
    std::atomic<uint64_t> fillThread{0u};
    uint32_t backlogCount[AUDAO_OUT_PORT_NUM] = {};
    UltraPlay ultra;
    AudAoFrameStats frames = {};
    RefState ref;
    RefState refAux;                     // the auxiliary voice path's reference
    std::atomic<uint32_t> auxApaEnable{0u};  // the configuration's auxiliary voice processing
    std::atomic<uint32_t> androidRef{0u};  // the platform recording asks for the reference
    uint32_t refPeriods = 0u;
    uint32_t refFull = 0u;
    // Shown by the debug listing from the caller's thread.
    std::atomic<uint32_t> refFullCnt{0u};
    std::atomic<uint32_t> refFailures{0u};
    std::atomic<uint32_t> enAOWorkMode{0u};
    std::atomic<uint32_t> cpuRes1{0u};
    std::atomic<uint32_t> cpuRes2{0u};
    uint8_t cpuResCfg[24] = {};
    uint32_t haveSequence = 0u;
    // The plug-in PC frames' silence watch (output thread).
    AudVolInfo opsMeter[2] = {};
    uint32_t opsSilentFrames = 0u;
    int64_t opsVolSum[2] = {};
    uint32_t opsVolFrames = 0u;
    VolState vol;
    CtrlState ctrl;
};

AoInfo &Info();
uint32_t Send(uint32_t src, uint32_t dst, uint16_t id, intptr_t p1, int32_t p2);
// The matrix glue (auds_aomatrix.cpp).
uint32_t InitSysMatrix();
uint32_t MatrixFillAndProcess();
void ApplyRcvGain(int32_t gain);
// Delivery (auds_ao_out.cpp).
uint32_t OutQueueOf(uint32_t port);
void FillDataToQue();
void ResetDevReads();
void ResetUltra();
// Volumes and levels (auds_aovol.cpp).
void ResetVolState();
// The Farrow step and the frames between processors (auds_ao_farrow.cpp, auds_ao_cpu.cpp).
void ResetFarrow();
void ResetCpuFrames();
uint32_t SetOutPortMute(uint32_t port, uint32_t mute);
void SetAudioOutGain(uint32_t equip, int32_t level);
void UpdateLevel(uint32_t port, const int16_t *data, uint32_t samples);
// The control message table (auds_aoctrl.cpp): true when the id is in it.
bool ProCtrlTable(const AudSerMsg &msg, bool dataMsg);
void ProDecTable(const AudSerMsg &msg);
void ResetCtrlState();
// The map edits of the control messages (auds_aomap.cpp).
void ResetDevStreamState();
// The processing chain (auds_aochain.cpp).
void ChainInit();
void ChainDeInit();
void PostProc(AoOutDataInfo &out);
// The stream layer's calls into the output task, installed while the task runs.
void InstallStreamPeers(bool on);

// How long each period waits for the decode of its tick (one period by default); for tests on a
// virtual clock.
void SetDecodeWaitUs(uint32_t us);

}  // namespace audao

#endif
