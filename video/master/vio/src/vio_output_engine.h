// The output engines' formats and HDMI modes, and the picture calculation: how many pictures a
// split mode has and where a source picture sits in a destination rectangle.
#ifndef VIDEO_VIO_OUTPUT_ENGINE_H
#define VIDEO_VIO_OUTPUT_ENGINE_H

#include <cstdint>

#define VIO_HDMI_MODE_MAX 16u

/* Published with the picture calculation for the layout code. */
#define VIO_PIC_CALC_PIP_SMALL_DEVIDE_RATE_UI 8u
#define VIO_PIC_BG_TOT_NUM 32u
#define VIO_PIC_PIP_X_OFFSET_DEFAULT 1u
#define VIO_PIC_PIP_Y_OFFSET_DEFAULT 1u
#define VIO_PIC_PIP_X_OFFSET_UIBOTTOM_RATE 128u
#define VIO_PIC_PIP_Y_OFFSET_UIBOTTOM_RATE 20u

struct tagVIO_S_HDMI_MODE {
    uint32_t width, height, frameRate, word;
    uint8_t modeData[8];
};

// The format the logic last set for an output engine and the HDMI mode chosen for it.
struct tagVIO_S_OUT_ENG_INFO {
    uint32_t OutEngNum;
    uint16_t width, height;
    uint8_t frameRate, adaptMode, colorDepth, colorSpace;
    uint32_t udwCount;
    uint32_t reqWidth, reqHeight, reqFrameRate, chosenMode;
    tagVIO_S_HDMI_MODE modes[VIO_HDMI_MODE_MAX];
};

// What the logic gives an output engine (8 bytes).
struct tagVIO_S_OUT_PARAM {
    uint16_t width, height;
    uint8_t frameRate, adaptMode, colorDepth, colorSpace;
};
static_assert(sizeof(tagVIO_S_OUT_PARAM) == 8, "the output parameters");

// A sub-picture's rectangle; a source uses only its size.
struct tagVIO_S_SUBPIC_RECT {
    uint32_t flag;
    uint16_t x, y, uwWidth, uwHeight;
};

int32_t VIO_OutEngCtrlInit();
uint32_t VIO_OutEngCtrlSetParam(uint32_t outEngNo, const tagVIO_S_OUT_PARAM *param);
void VIO_OutEngCtrlSetHdmiParam(uint32_t outEngNo, const tagVIO_S_OUT_PARAM *param, tagVIO_S_OUT_ENG_INFO *info);
void VIO_OutEngCtrlHdmiAdaptMode(const tagVIO_S_OUT_ENG_INFO *info, tagVIO_S_HDMI_MODE *mode);
int32_t VIO_OutEngCtrlGetEngineInfo(uint32_t outEngNo, tagVIO_S_OUT_ENG_INFO *info);
int32_t VIO_OutEngCtrlDebugGetOutEngInfo(uint32_t h1, uint32_t h2);
uint32_t VIO_PicCalcGetSubNumBySplitMode(uint32_t splitMode);
void VIO_PicCalcAdjustImageScaleSubPicDest(uint32_t adaptMode, const tagVIO_S_SUBPIC_RECT *dest,
                                           const tagVIO_S_SUBPIC_RECT *src, tagVIO_S_SUBPIC_RECT *out);

// Tests: the next initialisation fails as if its semaphore could not be made; an engine's
// record written directly (as the HDMI mode list a display reports).
void VioOutEngSeamFailNextInit();
void VioOutEngSeamPutRecord(uint32_t outEngNo, const tagVIO_S_OUT_ENG_INFO &info);

#endif
