// The PCM device layer both HAL libraries share: a record per PCM device, one thread per open
// device running open cycles around the library's processing routine, the timing recorder, the
// sample-rate and frame tables, and the log glue into the engine.
#ifndef AUD_PCM_DEV_H
#define AUD_PCM_DEV_H

#include <atomic>
#include <cstdint>

#include "vyra_audio_hal_abi.h"
#include "vyra_audio_monitor.h"
#include "vyra_os_lock.h"

#define AUD_PCM_STATUS_RUNNING 1u
#define AUD_PCM_STATUS_CLOSED 3u
#define AUD_PCM_DEV_CLOSED 0xEF00Cu
#define AUD_PCM_DEV_NEED_REOPEN 0xEF00Au
#define AUD_PCM_RECORD_NUM 7500u
#define AUD_PCM_REPORT_ENTRIES 20u
#define AUD_PCM_NO_AFFINITY 255u
#define AUD_PCM_TASK_PRIORITY 99
#define AUD_PCM_RETRY_WAIT_MS 50u
// What one capture read may bring: the capture buffer, and samples per channel.
#define AUD_PCM_CAPTURE_BUFFER_BYTES 36864u
#define AUD_PCM_CAPTURE_MAX_SAMPLES 1536u
// Three open attempts 50 ms apart, a close and a period, with room to spare.
#define AUD_PCM_UNLOAD_WAIT_MS 2000u

// The PCM parameters of a device, one block as the configuration gives it.
struct AudPcmCfg {
    uint32_t channels;
    uint32_t rate;
    uint32_t period_size;
    uint32_t period_count;
    uint32_t format;
    uint32_t start;
    uint32_t stop;
    uint32_t silence;
    uint32_t silence_size;
    uint32_t avail_min;
    uint32_t extra;
    char name[PCM_BACKEND_NAME_LEN];
    AudWChar addr[PCM_BACKEND_ADDR_LEN];
    uint32_t mode;
};

// What a HAL configuration item gives the device layer (the output and input configurations
// carry this block).
struct AudPcmDevCapability {
    uint32_t pcmDevID;
    uint32_t defaultOpen;
    uint32_t deviceIsUsed;
    uint32_t audioType;
    uint32_t taskAffinity;
    uint32_t cardId;
    uint32_t devicesId;
    uint32_t subDvcId;
    uint32_t endianSwap;
    AudPcmCfg pcmCfg;
};

// A timeout list: total count, write index, entries in milliseconds.
struct AudPcmTimeoutList {
    uint32_t total;
    uint32_t index;
    uint32_t ms[AUD_PCM_RECORD_NUM];
};

typedef void (*AudPcmProcFunc)(uint32_t pcmDevID);

// What a HAL library gives the device layer for the time one of its devices is down (its open
// fails, or its stream is gone). The device thread then keeps opening it, soon and then at most
// AUD_PCM_DOWN_RETRY_MAX_MS apart, for as long as the device is wanted and the library runs;
// meanwhile a timer of the device layer runs fillIn once per engine frame, so that a driver
// device's clock keeps the engine's cycle going. A device without these ends its thread after
// the failed opens. A device that drives the engine keeps its thread and its timer even while
// closed (its endpoint gone, the monitor's event having closed it), until it is opened again or
// the library stops.
struct AudPcmDownOps {
    void (*fillIn)(uint32_t pcmDevID);  // one frame in the device's stead; may be null
    bool (*running)(void);               // whether the library still runs its devices
    bool (*drives)(uint32_t pcmDevID);   // whether the device drives the engine; may be null
};
#define AUD_PCM_DOWN_RETRY_FIRST_MS 50u
#define AUD_PCM_DOWN_RETRY_MAX_MS 200u

struct AudPcmDevInfo {
    PcmBackendHandle *handle;
    uint32_t direction;
    uint32_t pcmDevID;
    AudPcmCfg pcmCfg;
    char pcmName[512];
    uint32_t defaultOpen;
    uint32_t deviceIsUsed;
    uint32_t endianSwap;
    uint32_t taskAffinity;
    uint32_t cardId;
    uint32_t devicesId;
    uint32_t subDvcId;
    uint32_t AudioType;
    uint32_t portType;
    uint32_t outPort;
    uint32_t driveAccMs;
    // State shared between the engine's threads and the device thread.
    std::atomic<uint32_t> isReady;
    std::atomic<uint32_t> isDriver;
    std::atomic<uint32_t> pcmStatus;
    std::atomic<uint32_t> needReOpen;
    std::atomic<uint32_t> pcmOpenFlag;
    std::atomic<uint32_t> stopped;
    std::atomic<uint8_t> enaleTimeRecord;
    uint32_t retryCount;
    uint32_t reOpenCnt;
    std::atomic<uint32_t> threadCreated;
    uint32_t tryCreateTheadCnt;
    uint32_t createTheadFiledCnt;
    uint32_t reOpenPcmDevTimes;
    AudPcmProcFunc procFunc;
    // Timing, cleared at every open cycle from runTimes to the end of the output statistics.
    uint32_t runTimes;
    uint32_t pcmCallTime;
    uint32_t pcmMaxCallTime;
    uint32_t callTimeOut;
    uint32_t pcmBlockTime;
    uint32_t pcmMaxBlockTime;
    uint32_t blockTimeOut;
    uint32_t blockTimeLess;
    std::atomic<uint32_t> recordIndex;  // the debug command re-arms the recorder while the device thread writes
    uint32_t callTimes[AUD_PCM_RECORD_NUM];
    uint32_t blockTimes[AUD_PCM_RECORD_NUM];
    int64_t lastStartSec;
    int64_t lastStartUsec;
    uint32_t halBlockMaxTime;
    AudPcmTimeoutList callTimeoutList;
    AudPcmTimeoutList blockTimeoutList;
    // Output statistics.
    uint32_t retNoneZreoTime;
    uint32_t pcmReturnErrTimes;
    uint32_t processFailedCnt;
    uint32_t fillZeroTimes;
    uint32_t getEmptyCnt;
    uint32_t contEmptyCnt;
    uint32_t silenceSinceOpen;
    uint32_t silenceSinceSleepChange;
    uint32_t failedWriteRun;
    uint32_t successWriteRun;
    uint32_t streamMaxErrCnt;
    uint32_t streamStatus;
    // Guards threadCreated, needReOpen and the stop of the back end.
    OsMutex mutex;
    bool mutexReady;
    // Set when the engine opens the device, cleared when it closes it: a device that is down is
    // opened again only while it is wanted.
    std::atomic<uint32_t> wanted;
    const AudPcmDownOps *downOps;
    class AudPcmFillClock *fillIn;  // the device thread's timer, while the thread runs
};

// Sample-rate, frame-length and format tables.
uint32_t AudGetFormatSize(uint32_t format);
uint32_t AudioGetSampleRateByIdx(uint32_t index);
uint32_t AudGetSampleRateValByEnum(uint32_t index);
uint32_t AudioGetIdxBySampleRate(uint32_t rate);
uint32_t AudGetSampleRateIdx(uint32_t rate);
uint32_t AudGetSampleRate(uint32_t rate);
uint32_t AudioGetFrameLenMsByIdx(uint32_t index);
uint32_t AudGetMonoSampleNum(uint32_t rate);
void AudUpdateSampleNum(int32_t ms);
uint32_t AudGetFrameLen(void);
uint32_t AudGetSampleSize(uint32_t index);
uint32_t AudioCalcSampleNumPerSecond(uint32_t rateIndex, uint32_t channels);
uint32_t AudioCalcSampleNum(uint32_t rateIndex, uint32_t channels, uint32_t frameIndex);
const char *AudGetPcmDirectName(uint32_t direction);
bool AudIsPcmDevRate(uint32_t rate);  // the rates a device may be opened at (22050 is not one)
// Whether one frame of frameMs of a capture device fits the capture buffer and the channel
// buffers (44.1 kHz devices always move 441 samples).
bool AudPcmCaptureFrameFits(const AudPcmCfg *cfg, uint32_t frameMs);

// The device layer.
void AudInitPcmDevCfg(AudPcmDevInfo *device, const AudPcmDevCapability *capability, AudPcmProcFunc procFunc,
                      uint32_t direction);
uint32_t AudInitPcmThread(AudPcmDevInfo *devices, uint32_t count);
// ops: static for the library's life; null for none.
void AudPcmSetDownOps(AudPcmDevInfo *device, const AudPcmDownOps *ops);
// Whether the device's timer still fills in for it. A device opened again keeps the timer until
// its routine has had its first frame taken (a sink may take a while to start consuming a new
// stream), and meanwhile neither drives the engine nor takes its frames; the routine then ends
// the timer with AudPcmEndFill, from the device thread, and paces the engine itself.
bool AudPcmFilling(AudPcmDevInfo *device);
void AudPcmEndFill(AudPcmDevInfo *device);
uint32_t AudHalOpenPcmDev(AudPcmDevInfo *device);
uint32_t AudHalClosePcmDev(AudPcmDevInfo *device);
uint32_t AudReOpenPcmDevice(AudPcmDevInfo *device);
void AudAdaptStopPcm(AudPcmDevInfo *device);
uint32_t AudCheckPcmDevStatus(AudPcmDevInfo *device);
void AudRecordPcmBlockTime(AudPcmDevInfo *device, int64_t beforeSec, int64_t beforeUsec, int64_t afterSec,
                           int64_t afterUsec);
void AudHalSetPcmDevParam(AudPcmDevInfo *device, const AudMonitEventInfo *deviceEvent, uint32_t direction);
void AudHalPorcPcmSmapleChange(AudPcmDevInfo *device, const AudMonitEventInfo *deviceEvent);
void AudHalAioEventCb(int32_t event, void *data, void *user);
void PcmOpen(AudPcmDevInfo *device);
// The rate, channel count and sample format as they stand, read under the device mutex (a device
// event may be changing them on another thread).
void AudPcmGetFormat(AudPcmDevInfo *device, uint32_t *rate, uint32_t *channels, uint32_t *format);
void *AudAdaptPcmTaskEntry(void *device);
int32_t AudHalCheckI2sCardId(void);
// The monotonic time of a timed call, as the recorder takes it.
void AudPcmNow(int64_t *sec, int64_t *usec);
// Counts a back-end result as the layer does: negative 32-bit values are failures.
bool AudPcmResultFailed(int32_t result);

// Threads.
void AudioSetThreadName(char *buffer, uint32_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));
int32_t AudioSetTaskAffinityCpuCore(pthread_t thread, uint32_t core);
typedef void (*AudThreadLogHook)(const char *text);
int32_t AudThreadCreate(void *(*entry)(void *), int32_t priority, pthread_t *threadId, void *argument,
                        AudThreadLogHook logHook);
// Device threads of this library still running; the library's close path waits for them.
uint32_t AudHalLiveDeviceThreads(void);
// Waits until no device thread runs or timeoutMs passed; the count left.
uint32_t AudHalWaitDeviceThreads(uint32_t timeoutMs);
// The library's close path: closes every device whose thread runs and waits for the threads to
// leave (bounded); the count left. Also run when the library is unloaded.
uint32_t AudHalStopAllDevices(uint32_t timeoutMs);
// True while AudHalStopAllDevices runs: no device thread stays for its timer then.
bool AudHalStoppingAll(void);

// Log glue into the engine.
void SetAudAdaptLogFuncPtr(AudioLogFunc function);
void AudHalAdaptLog(int32_t level, const char *file, int32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
void AudAdaptTracePrintf(const char *levelText, const char *file, int32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
typedef void (*AudCapDataFunc)(void *);
AudCapDataFunc AudSetAdaptCapDataFunc(AudCapDataFunc function);

#define AUD_HAL_LOG(level, ...) AudHalAdaptLog((level), __FILE__, __LINE__, __VA_ARGS__)
#define AUD_HAL_ERROR(...) AudAdaptTracePrintf("ERROR", __FILE__, __LINE__, __VA_ARGS__)
#define AUD_HAL_INFO(...) AudAdaptTracePrintf("INFO", __FILE__, __LINE__, __VA_ARGS__)
#define AUD_CHECK_PTR(p, ret)                                              \
    do {                                                                   \
        if ((p) == nullptr) {                                              \
            AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", #p);     \
            return ret;                                                    \
        }                                                                  \
    } while (0)

#endif
