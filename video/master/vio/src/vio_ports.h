// Opening and closing the inputs: vi ports fed by a capture source (camera, screen, virtual
// picture, wallpaper) and decoder ports fed by a decoder stream of the media engine.
#ifndef VIDEO_VIO_PORTS_H
#define VIDEO_VIO_PORTS_H

#include <cstdint>

#include "vio_logic_state.h"
#include "vyra_video_conf.h"

int32_t VIO_LogicCtrlStartViPort(uint32_t inEngNo);
int32_t VIO_LogicCtrlStopViPort(uint32_t inEngNo);
int32_t VIO_LogicCtrlWallpaperDecoderCreate(uint32_t inEngNo);
int32_t VIO_LogicCtrlWallpaperDecoderDelete(uint32_t imgType);
uint32_t VIO_LogicCtrlIsMasterCpuDec(uint32_t decStmNo);
void VIO_LogicCtrlSimplifyAuxCpuArr(uint32_t decStmNo, tagVIO_S_CPU_ID_ARR *arr);
void VioLogicCtrlSetAllAiPortDisconnect();

// The media engine's wallpaper decoders as the ports use them; a test puts its recorder in a
// slot (empty: the media control's).
struct VideoVioPortSeam {
    uint32_t (*wallpaperCreate)(const uint32_t **handle, uint32_t location, const JBX_V_DEC_START_PARAMS *params,
                                uint32_t imageType);
    uint32_t (*wallpaperDelete)(const uint32_t *handle);
    uint32_t (*wallpaperState)(uint32_t location, uint32_t stop);
    // The decoder stream API of the decoder ports.
    uint32_t (*decSetStartParams)(uint32_t decStmNo, const JBX_V_DEC_START_PARAMS *params);
    uint32_t (*decStart)(uint32_t decStmNo);
    uint32_t (*decPause)(uint32_t decStmNo);
};
VideoVioPortSeam &VideoVioSeamPorts();
// The AI outputs' connection state (0 disconnected).
// An AI (image analysis) output connected to an input (state 1) or disconnected (0): message
// 0x2049 to the image task. A connect names an output 12 to 16; a disconnect is always sent.
int32_t VioLogicctrlSetAiPortConnectState(uint8_t state, uint32_t inEngNo, uint32_t outEngNo, uint32_t value);

#endif
