// The pointer of a shared or remote screen drawn above the pictures that show it: where it falls
// on each display, when it must be hidden, and the rectangles last given to the render layer.
#ifndef VIDEO_VIO_MOUSE_H
#define VIDEO_VIO_MOUSE_H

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

// The display port the pointer is drawn on (0 none, 1 to 52).
uint32_t VioLogicCtrlGetMouseDisplayId();
void VioLogicCtrlResetMouse();

#endif
