// The output library's state (the HAL output information): the 13 output PCM device records,
// the flags the playback threads read at every pass, the port, equipment and counter array the
// debug report walks in order, the frequency-split handles and the engine's callback table.
#ifndef AO_STATE_H
#define AO_STATE_H

#include <atomic>
#include <cstdint>

#include "ao_config.h"
#include "aud_pcm_dev.h"

#define AO_OUTPORT_NUM 67u            // output ports 0..66
#define AO_ACTIVE_FLAG_NUM 14u        // one per device, then the saved first-HDMI value
#define AO_ACTIVE_SAVED_HDMI1 13u
#define AO_AUTO_DEV_NUM 4u            // 0 Bluetooth, 1 USB speaker, 2 line out, 3 built-in speaker
#define AO_AUTO_DEV_BLUETOOTH 0u
#define AO_AUTO_DEV_USB_SPK 1u
#define AO_AUTO_DEV_LINE_OUT 2u
#define AO_AUTO_DEV_INNER_SPK 3u
#define AO_PORT_LINE_OUT 6u           // AUDIO_OUTPORT_TRS1: the line-out jack
#define AO_PORT_HDMI1 9u
#define AO_PORT_HDMI2 10u
#define AO_PORT_HDMI3 11u
#define AO_PORT_USB_SPK 13u
#define AO_PCM_HDMI1 2u
#define AO_SPK_CLEAR_CYCLES 60u
#define AO_OUTPUT_MODE_MAX 5u
#define AO_LINE_OUT_MODE_MAX 3u
#define AO_FREQ_SPLIT_NUM 6u

// The 32-bit value array, in the order the debug report prints it.
enum AoStateIndex : uint32_t {
    AO_ST_PORT_INSERT = 0,                                   // + output port 0..66
    AO_ST_EQUIP_ON = AO_ST_PORT_INSERT + AO_OUTPORT_NUM,     // + output equipment 0..89
    AO_ST_FRAME_LEN_MS = AO_ST_EQUIP_ON + AUD_OUTPUT_EQUIP_NUM,
    AO_ST_SAMPLE_RATE_IDX,
    AO_ST_AUTO_DEV,                                          // + 2 * device: inserted, selected
    AO_ST_TERM_SHUT_DOWN = AO_ST_AUTO_DEV + 2u * AO_AUTO_DEV_NUM,
    AO_ST_SHUT_DOWN_CNT,
    AO_ST_PLAY_COMPOUND,
    AO_ST_AIO_MAP_TEST,
    AO_ST_PRIM_HAL_PLAY_STATUS,
    AO_ST_INNER_SPK_ENABLE,
    AO_ST_IIS1_OUT_PRO_CNT,
    AO_ST_IIS_OUT1_RUN_TIME,                                 // signed
    AO_ST_IIS_RESET_CNT,
    AO_ST_PCM_DEVICE_REOPEN_TIMES,
    AO_ST_PCM_REOPEN_SEC_TIME,
    AO_ST_DRIVE_AO_CNT,
    AO_ST_PROC_OUTPUT_DATA_CNT,
    AO_ST_WRONG_PROC_DATA_LEN_CNT,
    AO_ST_SPK_FREQ_SPLIT_CNT,
    AO_ST_SPK_FREQ_SPLIT_FAIL_CNT,
    AO_ST_FARROW_FILTER_CNT,
    AO_ST_FARROW_FILTER_FAIL_CNT,
    AO_ST_SET_SLOT_TYPE_SUC_CNT,
    AO_ST_SET_SLOT_TYPE_FAIL_CNT,
    AO_ST_SPK_CLEAR_FLAG,
    AO_ST_SPK_CLEAR_LEN,
    AO_ST_SPK_CLEAR_START,
    AO_ST_CAPTURE_REQUEST,                                   // + device 0..12
    AO_ST_NUM = AO_ST_CAPTURE_REQUEST + AO_PCM_DEV_NUM
};

// The speaker crossover's filter states per channel, kept from frame to frame: the high band's
// leaky sum and its previous value, the low band's two previous inputs and outputs.
struct AoCrossoverState {
    float high[2] = {0, 0};
    float highPrev[2] = {0, 0};
    float x1[2] = {0, 0}, x2[2] = {0, 0}, y1[2] = {0, 0}, y2[2] = {0, 0};
};

struct HalAOInfo {
    uint32_t terminalType = 10;
    AudPcmDevInfo devices[AO_PCM_DEV_NUM];
    // Read by the playback threads without a lock: each a whole 32-bit value.
    std::atomic<uint32_t> aoThreadRunFlag;
    std::atomic<uint32_t> activeAoThread[AO_ACTIVE_FLAG_NUM];
    std::atomic<uint32_t> PcmReopenScheme;
    std::atomic<uint32_t> iisNeedReset;
    std::atomic<uint32_t> iisReopenTest;
    std::atomic<uint32_t> audSleepState;
    std::atomic<uint32_t> sysSpeakMute;
    std::atomic<uint32_t> srEnable;
    uint32_t isCodecCpu;
    uint32_t is3ACpu;
    uint32_t isMasterCpu;
    uint32_t isOpsOnCpu;
    std::atomic<uint32_t> enableFarrow;
    std::atomic<uint32_t> spkFreqSplitEnable;
    std::atomic<uint32_t> farrowFilterReady;
    std::atomic<uint32_t> freqSplitReady;
    std::atomic<uint32_t> lowFreqSpkSplitEnable;
    std::atomic<uint32_t> mainPlayDevMode;
    std::atomic<uint32_t> mainOutPutType;
    std::atomic<uint32_t> mainLineOutMode;
    std::atomic<uint32_t> waOn;
    std::atomic<uint32_t> waLocalPlay;
    std::atomic<uint32_t> eshareOn;
    std::atomic<uint32_t> eshareLocalPlay;
    std::atomic<uint32_t> st[AO_ST_NUM];
    // spkBaseL, spkBaseR (3 kHz), spkL, spkR (5 kHz), lineOutBassL, lineOutBassR (200 Hz).
    void *freqSplit[AO_FREQ_SPLIT_NUM];
    AoAdaptCallbackTable callback;
    std::atomic<uint32_t> scoSample;
    AoCrossoverState crossover;
    // The last built-in speaker decision passed to the engine.
    uint32_t innerSpkOn = 1;
};

HalAOInfo &AoState();

// Automatic output mode and the first-HDMI switch (ao_auto_output.cpp).
void AudAoProcAutoOutputModeDevChange(uint32_t device, uint32_t inserted);
void AudAoAutoSwitchOutPutTypeEvent(uint32_t mode);
void AudAoSwitchHdmi1OutEnable(uint32_t mode);
// Hands the routing matrix of the configuration to the engine; 0 when it took it.
uint32_t AudAOInitAOMap(void);

// Returns the library to its load-time state (tests only).
void AoStateResetForTest(void);

#endif
