// The input library's state: the capability records the configuration file fills, the 23 input
// PCM device records, the flags the capture threads read at every pass, the engine's callbacks
// and the preallocated capture, conversion and channel buffers.
#ifndef AI_STATE_H
#define AI_STATE_H

#include <atomic>
#include <cstdint>
#include <mutex>

#include "aud_pcm_dev.h"
#include "vyra_audio_halai.h"

#define AI_PCM_DEV_NUM 23u            // input PCM ids 0..22; 23 means none
#define AI_PCM_USB_MIC_FIRST 8u       // AUDIO_E_PCM_DEV_USB_MIC1
#define AI_PCM_USB_MIC_NUM 6u
#define AI_PCM_UAC_IN 3u
#define AI_PCM_ULTRA_MIC 22u
#define AI_INPUT_ITEM_MAX 109u        // one per input port
#define AI_INPORT_NONE 109u           // AUDIO_INPORT_BUTT
#define AI_INPORT_SCO 51u
#define AI_INPORT_OPS 56u
#define AI_PORT_TYPE_NONE 27u         // AUDIO_PORT_BUTT
#define AI_PORT_TYPE_USB_MIC 16u
#define AI_MUTEX_PCM_MAX 5u
#define AI_CHANNEL_NUM 180u           // input channels (AUD_INPUT_E_*)
#define AI_CHANNEL_SAMPLES AUD_PCM_CAPTURE_MAX_SAMPLES
#define AI_CAP_BUFFER_BYTES AUD_PCM_CAPTURE_BUFFER_BYTES
#define AI_CAP_DATA_ID_BASE 163u
#define AI_FRAME_PERIOD_US 8000u
#define AI_FIRST_SILENT_READS 60u
#define AI_STREAM_UP_READS 51u
// The longest a capture thread waits for its device's next data before it looks again.
#define AI_DATA_WAIT_MS 100u
#define AI_STREAM_DOWN_AFTER 49u
#define AI_UAC_SILENT_BLOCK_US 100001u
#define AI_DELIVER_MAX_BLOCK_US 29999u
#define AI_NOT_DELIVERED_LOG_EVERY 100u
#define AI_FAILED_REOPEN_AFTER 10u
#define AI_REOPEN_MAX 4u
#define AI_MUTEX_WAIT_MS 20u
#define AI_MUTEX_WAIT_TRIES 49u
#define AI_CONFIG_PATH_MAX 320u
#define AI_PCM_FOLDER_LEN 128u
#define AI_MIC_SLOT_BLOCK_BYTES 46088u

// One input item: what one input port receives from a device.
struct AudInItem {
    uint32_t inPort;
    uint8_t enable;
    uint8_t toAm;
    uint8_t toAo;
    uint32_t channel;
    uint32_t equip;
    uint32_t bit;
};

// The configuration of one input PCM id.
struct AudInPcmCap {
    AudPcmDevCapability dev;  // what AudInitPcmDevCfg reads
    uint32_t portType;
    uint32_t inPort;
    uint8_t plug;
    uint8_t sample;
    uint8_t openpcm;
    uint32_t itemNum;
    AudInItem items[AI_INPUT_ITEM_MAX];
    uint32_t mutexNum;
    uint32_t mutexPcm[AI_MUTEX_PCM_MAX];
    uint8_t isDriver;
    uint8_t driverType;
};

struct AudHaiDevCapability {
    uint8_t driverSelected;
    uint8_t driverType;
    uint32_t driverPcmId;
    uint8_t arrayMicCtrl;
    AudInPcmCap caps[AI_PCM_DEV_NUM];
};

struct AudsCheckSlotConfig {
    uint32_t checkData;
    uint32_t slotByteNum;
    uint32_t frameOffset;
    uint32_t slotNum;
};

// What the capture routine keeps per device beside the device record.
struct AudInRun {
    uint32_t inPort;
    uint32_t firstSilence;  // reads since the routine started
    uint32_t failedRun;
    uint32_t successRun;
    uint32_t notDelivered;  // frames read but held back: their read blocked past the delivery limit
};

struct HalAIInfo {
    uint32_t terminalType;
    std::atomic<uint32_t> audMicRcvEnable;
    AudPcmDevInfo devices[AI_PCM_DEV_NUM];
    // Read by the capture threads at every pass.
    std::atomic<uint32_t> aiThreadRunFlag;
    std::atomic<uint32_t> bAIOActiveAiThread;
    std::atomic<uint32_t> bPcmReopenScheme;
    std::atomic<uint32_t> audSleepState;
    std::atomic<uint32_t> srEnable;
    std::atomic<uint32_t> bLineInInsert;
    std::atomic<uint32_t> bIIS1InResetFlag;
    uint32_t storedValue33;
    std::atomic<uint32_t> iisNeedReset;
    std::atomic<uint32_t> iisReopenTest;
    uint32_t isCodecCpu;
    uint32_t is3ACpu;
    uint32_t isMasterCpu;
    uint32_t isOpsOnCpu;
    uint32_t cpuValue5;
    uint32_t storedValues14[3];
    std::atomic<uint32_t> iis1InProCnt;
    std::atomic<uint32_t> hdmi1InProCnt;
    std::atomic<uint32_t> uacInProCnt;
    std::atomic<uint32_t> iisResetCnt;
    std::atomic<uint32_t> spareCnt;
    std::atomic<uint32_t> driveAICnt;
    AiAdaptCallbackTable callBack;
    alignas(16) uint8_t capBuffer[AI_PCM_DEV_NUM][AI_CAP_BUFFER_BYTES];
    // The 16-bit form of a 24- or 32-bit frame, one per device, taken before any frame arrives.
    int16_t convBuffer[AI_PCM_DEV_NUM][AI_CAP_BUFFER_BYTES / 2];
    int16_t chanBuf16[AI_CHANNEL_NUM][AI_CHANNEL_SAMPLES];
    int32_t chanBuf32[AI_CHANNEL_NUM][AI_CHANNEL_SAMPLES];
    uint32_t portStatus[AI_INPORT_NONE];
    std::atomic<AudPcmDevInfo *> driverDevice;
    AudInRun run[AI_PCM_DEV_NUM];
    std::atomic<uint32_t> frameLenIdx;
    uint32_t scoSample;
    uint8_t isPdmMic;
    uint8_t pcmReadEnable;
    uint8_t pcmReadChanged;
    char pcmFolder[AI_PCM_FOLDER_LEN];
    uint32_t pcmMicType;
    // Guards the USB microphone slots and the start-up.
    std::mutex libMutex;
    uint8_t usbSlotTaken[AI_PCM_USB_MIC_NUM];
    bool started;
};

HalAIInfo &AiState();
AudHaiDevCapability &AiCapability();
AudsCheckSlotConfig &AiSlotConfig();
AudioMicCtrlLayout &AiMicCtrlLayout();
uint8_t *AiMicSlotBlock();

// Configuration file (auds_ai_config.cpp).
uint32_t AudioInitAiDevicesConfig(const char *directory);
void AiConfigLog(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Capture and device events (ai_capture.cpp).
void AudInCap(uint32_t id);
// What the device layer runs while a capture device is down (a driver device's frames kept).
const AudPcmDownOps *AudAiDownOps(void);
void AudSendDevDataToAI(AudPcmDevInfo *device);
void AudPutFrameIntoAI(AudPcmDevInfo *device, const AudInPcmCap *capability);
void AudsAiProcTerminalI2SData(AudPcmDevInfo *device);
uint32_t AudHaiProMonitorEvent(const AudMonitEventInfo *event);
// Converts the frame in the device's capture buffer into the channel buffers; false when the
// first item asks for channels beyond the last one (nothing converted).
bool AiConvertFrame(uint32_t id, const AudInPcmCap *capability);
// The read of the capture routine (AudioRead); tests put a scripted back end in its place.
typedef int32_t (*AiReadFunc)(PcmBackendHandle *handle, void *buffer, uint32_t bytes);
void AiSetReadSeam(AiReadFunc read);

// The log of this library's modules: level, then the text.
#define AI_LOG(level, ...) AUD_HAL_LOG((level), __VA_ARGS__)

#endif
