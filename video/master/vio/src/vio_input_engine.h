// The input engines: which are usable and open, the camera behind each, the decoder stream that
// feeds it, and its capture parameters at the media control.
#ifndef VIDEO_VIO_INPUT_ENGINE_H
#define VIDEO_VIO_INPUT_ENGINE_H

#include <cstdint>

#include "vio_logic_state.h"
#include "vyra_video_conf.h"

#define VIO_DEC_STM_NONE 28u

// One input engine (1320 bytes, copied whole in and out of the logic's input record).
struct tagVIO_S_IN_ENG_INFO {
    uint8_t Enable;
    uint8_t State;
    uint8_t Start;
    uint8_t reserved3;
    uint32_t word0; // 0 at start
    uint32_t word1; // 1 at start
    uint32_t InEngNum;
    uint32_t InputHandle;
    JBX_V_CAMERA_DESC device; // camera name and id
    uint32_t mouseIndepFlag[2];
    uint32_t bindTimeoutCount; // the logic's timeout count at the last binding
    uint32_t bindDelay;        // in 10 ms ticks
    uint32_t decStmNo;         // 28: none
};
static_assert(sizeof(tagVIO_S_IN_ENG_INFO) == VIO_IN_ENG_INFO_LEN, "the input engine record");

#define VIO_CAP_WORD_PORT_TYPE 12u
#define VIO_CAP_WORD_CPU_FIRST 14u
#define VIO_CAP_WORD_CPU_COUNT 30u

int32_t VIO_InEngCtrlInit();
uint32_t VIO_InEngCtrlGetEngineNoByImgType(uint32_t imgType);
uint32_t VIO_InEngCtrlGetEngNoByStmNo(uint32_t decStmNo);
int32_t VIO_InEngCtrlOpen(uint32_t inEngNo);
int32_t VIO_InEngCtrlClose(uint32_t inEngNo, const tagVIO_S_CPU_ID_ARR *cpuArr, uint32_t imgNo);
int32_t VIO_InEngCtrlGetState(uint32_t inEngNo, uint32_t *state);
uint32_t VIO_InEngCtrlCheckIsParamsChanged(uint32_t inEngNo, const JBX_V_CAPTURE_PARAMS *params);
uint32_t VIO_InEngCtrlCheckIsPortTypeChanged(uint32_t inEngNo, const JBX_V_CAPTURE_PARAMS *params);
uint32_t VIO_InEngCtrlCheckIsAdaptModeChanged(uint32_t inEngNo, uint32_t adaptMode);
int32_t VIO_InEngCtrlSetParams(uint32_t inEngNo, const JBX_V_CAPTURE_PARAMS *params);
int32_t VIO_InEngCtrlGetInputHandle(uint32_t inEngNo, uint32_t *handle);
int32_t VIO_InEngCtrlSetAdaptMode(uint32_t inEngNo, uint32_t adaptMode);
uint32_t VIO_InEngCtrlSetInputHandle(uint32_t inEngNo, uint32_t decStmNo, uint32_t mouseIndepFlag, uint32_t delayMs);
uint8_t VIO_InEngCtrlGetEnable(uint32_t inEngNo);
void VIO_InEngCtrlSetEnable(uint32_t inEngNo, uint8_t enable);
int32_t VIO_InEngCtrlDebugGetInEngInfo(uint32_t h1, uint32_t h2);

// Tests: the camera count the start found (the input information table's head); the next
// initialisation fails as if its semaphore could not be made.
uint32_t VioInEngSeamCameraCount();
void VioInEngSeamFailNextInit();

#endif
