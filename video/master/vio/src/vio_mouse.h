// The pointer of a shared or remote screen drawn above the pictures that show it: where it falls
// on each display, when it must be hidden, and the rectangles last given to the render layer.
#ifndef VIDEO_VIO_MOUSE_H
#define VIDEO_VIO_MOUSE_H

#include <cstddef>
#include <cstdint>

#include "vio_logic_state.h"
#include "vio_os_adapt.h"

#define VIO_MOUSE_REPEAT_MAX 5u
#define VIO_MOUSE_DISPLAY_PORT_MAX 52u

// The pointer's side on a display this wide: 16, 32 or 64; 0 for a display of no width.
uint32_t GetMouseSize(uint32_t displayWidth);

// The pointer rectangle of mouse id a on its display: 0 (a rectangle, or nothing to draw yet: the
// show flag of out is then 0) / 1.
int32_t VIO_LogicCtrlCalcMouseCoordinate(const tagVIO_S_MOUSE_STATE *state, uint32_t a, tagVIO_S_MOUSE_RECT *out);
// Clears *bShow when the pointer's tip lies over the small picture of a picture-in-picture output.
int32_t VIO_LogicCtrlCheckIsNeedToHideMouse(const tagVIO_S_MOUSE_STATE *state, uint32_t a,
                                            const tagVIO_S_MOUSE_RECT *rect, uint32_t *bShow, uint32_t mouseSize);
// The small picture of a picture-in-picture output as left, top, right, bottom: 0 found / 1.
int32_t VIO_LogicCtrlIsPIPSmallPic(uint32_t outEngNo, int32_t *pipRect);
// Whether a rectangle for mouse id goes to the render layer (it stops after five equal ones).
bool VIO_LogicCtrlJudgeIfReConfigMouseRect(uint32_t mouseId, const tagVIO_S_MOUSE_RECT *rect);
int32_t VIO_LogicCtrlSaveMouseRectInfo(uint32_t mouseId, const tagVIO_S_MOUSE_RECT *rect);
int32_t VIO_LogicCtrlHideMouse(uint32_t mouseId, const tagVIO_S_MOUSE_STATE *state);

// A pointer update as it arrives (28-byte head, then the cursor image): the head's fields, and
// valid only when every size is bounded and the image lies inside the record. A cursor id of 0
// (no pointer) carries no image.
#define VIO_POINTER_HEAD_LEN 28u
#define VIO_CURSOR_MAX 256u
#define VIO_POINTER_LEN_UNKNOWN SIZE_MAX
struct VioPointerUpdate {
    bool valid;
    uint32_t cursorId;
    int16_t x, y;
    uint16_t hotX, hotY, width, height, bitCount, stride;
    const uint8_t *image;
    uint32_t imageLen;
};
VioPointerUpdate VioParsePointerUpdate(const void *data, size_t length);

// A pointer update for a decoder stream (length: of the record, or VIO_POINTER_LEN_UNKNOWN for
// the render layer's own callback data): 0 / non-zero.
int32_t VIO_LogicCtrlUpdateMouseInfo(uint32_t decStmNo, const void *mouseInfo, size_t length);
// 0 when the pointer of this decoder stream may be drawn now, 1 otherwise.
int32_t VIO_LogicCtrlJudgeIsMouseIndependent(uint32_t decStmNo);
uint32_t VioGetMouseStateFlag();
void VioLogicCtrlResetPointer();
// The debug command that records the next 60 updates: its answer in answer (0 / 1).
int32_t VioLogicCtrlDebugSaveMouseDetailInfo(char *answer, size_t size);
// The last detail save's 60 positions (X and Y words) and times in ms, and its rate.
#define VIO_MOUSE_DETAIL_NUM 60u
void VioMouseDetailCopy(uint32_t *value, uint32_t *timeMs, float *rate);
// Tests: the updates recorded so far by a detail save, and their rate.
uint32_t VioSeamMouseDetailCount(float *rate);

// The remote mouse queue's handle (0 none) and the reset of it and of its copy flag.
uint32_t VioGetRemoteMouseQueHandle();
void VioLogicCtrlResetRemoteMouse();

// One picture of an input into the shared-memory queue queId: with bDecFlag the snapshot's input id
// is a decoder stream, else an input engine (0 / 1). And the CPU selection's mode for it (-1 none).
uint32_t VIO_LogicCtrlGetLabelCaptureImg(uint8_t bDecFlag, const VyraVideoSnapshotParam *param, uint32_t word,
                                         uint32_t queId);
int32_t VIO_LogicCtrlGetInputCpuIdSelectMode(uint8_t bDecFlag, uint32_t capHandle, uint32_t inEngNo);

// The display port the pointer is drawn on (0 none, 1 to 52).
uint32_t VioLogicCtrlGetMouseDisplayId();
void VioLogicCtrlResetMouse();

#endif
