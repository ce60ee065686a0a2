// The logic's small settings that belong to no pipeline: the overlay channels of the inputs (the
// watermark a channel kind of its own, kept in the logic), the per-input calls the north API
// passes through to the OS layer, and the logic's two mode words.
#ifndef VIDEO_VIO_OVERLAY_H
#define VIDEO_VIO_OVERLAY_H

#include <cstdint>

#include "vio_logic_state.h"

#define VIO_OVERLAY_KIND_WATERMARK 4u
#define VIO_WATERMARK_TEXT_LEN 256u

struct VyraVideoOverlayHeader;
struct VyraVideoDefreezeStrategy;

// The overlay requests as the VIO interface hands them over (addresses in native width).
struct VioOverlayCreateReq {
    uint32_t inEngNo, channelId;
    uint32_t *queId; // the queue that will carry the overlay's pictures
    uint32_t kind;
};
struct VioOverlayEnableReq {
    uint32_t channelId;
    uint8_t enable;
};
struct VioOverlaySetReq {
    uint32_t channelId;
    const void *param; // a watermark's VioWaterMarkParam, else the overlay's header
    uint32_t length;
    unsigned char *data;
};
// A watermark: shown or not, and its text.
struct VioWaterMarkParam {
    uint8_t enable;
    uint8_t reserved[3];
    char text[VIO_WATERMARK_TEXT_LEN];
};

// The render layer's overlay calls; a test puts its recorder in a slot (empty: the real one).
struct VideoVioOverlaySeam {
    int32_t (*create)(uint32_t imgType, uint32_t channelId, uint32_t *queId, uint32_t kind);
    int32_t (*destroy)(uint32_t channelId);
    int32_t (*enable)(uint32_t channelId, bool enable);
    int32_t (*set)(uint32_t channelId, const VyraVideoOverlayHeader *header, uint32_t length, unsigned char *data);
};
VideoVioOverlaySeam &VideoVioSeamOverlay();

int32_t VIO_LogicCtrlOverlayParamCreate(const VioOverlayCreateReq &req);
int32_t VIO_LogicCtrlOverlayParamDestroy(uint32_t channelId);
int32_t VIO_LogicCtrlOverlayParamEnable(const VioOverlayEnableReq &req);
int32_t VIO_LogicCtrlSetOverlayParam(const VioOverlaySetReq &req);
int32_t VIO_SetWaterMark(uint32_t inEngNo, const VioWaterMarkParam *param);
int32_t VIO_ClearWaterMark(uint32_t inEngNo);
// Forgets every watermark channel (the logic's initialisation).
void VioOverlayReset();

// The per-input calls of the north API: the input's image type, then the OS layer (-1 when the
// input has no image).
int32_t VyraVideoLogicCtrlGetQueHandle(uint32_t inEngNo, uint32_t *queHandle);
int32_t VyraVideoLogicCtrlSetSrEnable(bool enable);
int32_t VyraVideoLogicCtrlAddFilterWindow(uint32_t inEngNo, uint32_t count, uint32_t *windows);
int32_t VyraVideoLogicCtrlDeleteFilterWindow(uint32_t inEngNo, uint32_t count, uint32_t *windows);
int32_t VyraVideoLogicCtrlVoSetDefaultImage(uint32_t outEngNo, uint32_t reserved, const char *imagePath);
int32_t VyraVideoLogicCtrlSetAnnotationStatus(uint32_t inEngNo, int32_t status, bool enable);
int32_t VyraVideoLogicCtrlSetAppParam(uint32_t inEngNo, const void *param16);
// Freezes or releases an input's picture; the release strategies go on in their order.
int32_t VyraVideoLogicCtrlViFreeze(uint32_t inEngNo, bool freeze, const VyraVideoDefreezeStrategy *strategies,
                                   uint32_t count);

// The logic's timeout messages counted (wrapping at 2^32) and the periodic I-frame requests of
// the local encoders and of the remote side, each every interval counts (0: off, and nothing
// sets them).
uint32_t VIO_LogicCtrlGetReqLocEncIFrameTimeInterval();
uint32_t VIO_LogicCtrlGetReqRemoteIFrameTimeInterval();
// Tests: the count and the two intervals set directly.
void VioSeamSetTimeoutCount(uint32_t count);
void VioSeamSetIFrameIntervals(uint32_t local, uint32_t remote);

uint32_t VIO_LogicCtrlGetSetVoSrcType();
uint32_t VIO_LogicCtrlGetSetViParamType();
uint32_t VIO_LogicCtrlSetSetVoSrcType(uint32_t value);
uint32_t VIO_LogicCtrlSetSetViParamType(uint32_t value);

#endif
