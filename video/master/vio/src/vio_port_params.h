// Input and output port parameters and the ports' callbacks.
#ifndef VIDEO_VIO_PORT_PARAMS_H
#define VIDEO_VIO_PORT_PARAMS_H

#include <cstdint>

#include "vyra_video_interface.h"
#include "vyra_video_vio.h"

// A callback request, as the client sends it: kind 0 an input engine's, 1 an output's, others
// none.
using VioPortCallbackRequest = VyraVideoVioCallbackParam;

int32_t VyraLogicCtrlSetViParam(const VIO_S_VI_PORT_PARAM *p, uint32_t port);
int32_t VyraLogicCtrlSetImgInfoParam(uint32_t port);
int32_t VIO_LogicCtrlSetCallback(uint32_t port, const VioPortCallbackRequest *request);
// Re-sets a wallpaper input's parameters with a new frame rate (the main output's changed).
int32_t VIO_SetWallPaperInputPortFrameRate(uint32_t inEngNo, uint32_t frameRate);

// The capture graph's size request as the parameters make it; a test puts its recorder in the
// slot (empty: the capture graph library's, bound once by name).
struct VideoVioParamSeam {
    int (*setCapResolution)(unsigned viPort, unsigned width, unsigned height);
};
VideoVioParamSeam &VideoVioSeamParams();
// Tests: the main output's frame rate the wallpapers follow.
uint32_t VioSeamMainOutFrameRate();

#endif
