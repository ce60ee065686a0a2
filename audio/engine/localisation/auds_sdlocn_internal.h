// AUDSL's own state, shared by its source files.
#ifndef AUDS_SDLOCN_INTERNAL_H
#define AUDS_SDLOCN_INTERNAL_H

#include <cstdint>

#include "acm_resample.h"
#include "audm_log.h"
#include "auds_sdlocn.h"
#include "auds_xpu.h"

#define SL_LOGE(...) AUDS_LOG(AUDM_LOG_LEVEL_ERR, __VA_ARGS__)
#define SL_LOGW(...) AUDS_LOG(AUDM_LOG_LEVEL_WARN, __VA_ARGS__)
#define SL_LOGI(...) AUDS_LOG(AUDM_LOG_LEVEL_INFO, __VA_ARGS__)

namespace audsl {

constexpr uint32_t kMaxMics = 14u;
// The words of the library's channel that the frame processing reads or writes besides the
// library's own: the fixed tuning word, the noise level handed in before each block, the MECC
// value the library leaves there, and the microphone status it keeps (AudSdlocnMicStatus
// without its count).
constexpr uint32_t kChanTuningOffset = 0u;
constexpr uint32_t kChanNoiseOffset = 4u;
constexpr uint32_t kChanMeccOffset = 8u;
constexpr uint32_t kChanMicStatusOffset = 16u;
constexpr uint32_t kDspAlgorithm = 4828u;
constexpr uint32_t kDspType = 1u;
constexpr uint32_t kDspType48k = 2u;

struct SlState {
    AudSdlocnStatus status;
    void *chan;
    uint32_t chanSize;
    uint32_t dspProcCount;
    uint32_t bPureAngleSwitch;
    uint32_t boardCheckFlag;
    int32_t sdMode;
    int32_t micCheckNum;
    int32_t allMicNum;
    AcmSrc *src[kMaxMics + 2u];
    uint32_t micRingReset;  // MSG_RESET_MAEC_BUF count: the frame rings start again
    AudXpuClient xpu;  // semOut and the request the library's hook sends
};

SlState &State();
const AudSdlocnLib &Lib();
// The initialisation in its fixed order: 0, or the failing step's result.
int32_t SdLocnInitAll();
void SdLocnRelease();
// The frame processing (auds_sd_locn_proc.cpp): its state back to the task's start, the rings
// of MSG_RESET_MAEC_BUF, the start-up window armed by an initialisation, one frame.
void ProcReset();
void ProcResetRings();
void ArmStartupWindow();
void ProcFrame(const int32_t *frame, uint32_t mics);
// What the library's signal-processor hook sends along during a frame: whether the frame runs in
// the 3A module's 48 kHz mode, and then the last two echo blocks (512 samples).
uint32_t FrameIn48kMode();
const int16_t *DspEchoBlocks();
// The localisation VAD the initialisation made; null when it could not be made.
void *SdLocnVad();
// The diagnostics' marks, lists and capture back to the start (files closed).
void DiagReset();
// The capture runs or is asked for (its switch or capture point 58).
bool CaptureWanted();

}  // namespace audsl

#endif
