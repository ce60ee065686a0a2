// Where the input/output logic meets the OS video layer: its numbers and enumerations in the
// layer's terms, the input and output settings turned into the layer's port records, the commit
// of a configuration, and the camera window.
#ifndef VIDEO_VIO_OS_ADAPT_H
#define VIDEO_VIO_OS_ADAPT_H

#include <cstdint>
#include <vector>

#include "vio_logic_state.h"
#include "vyra_video_os_config.h"

#define VIO_OS_CPU_NONE 8u
#define VIO_OS_VI_BUTT 109u
#define VIO_OS_VO_NONE 58u
#define VIO_CUTOUT_REGION_MAX 15u
#define VIO_SUB_PIC_OS_MAX 40u

// One input as the logic wants it configured on one CPU.
struct tagVIO_S_CFG_VI_PARAM {
    uint32_t enable;
    uint32_t ulImgNo;
    uint32_t portType, portStatus, portMode, imgFormat;
    uint32_t bInterleave, bPsf;
    uint32_t resolFormat;
    uint32_t width, height, frameRate;
    uint32_t rotation;
    uint32_t colorDepth, colorSpace, colorGamut, dynamicRange;
    uint32_t mipiLaneNum;
    uint32_t picType;
    char picFileName[OS_PIC_FILE_NAME_LEN];
    uint32_t X, Y;
    uint32_t mirror;
    int32_t udwCpuId; // a video CPU id, -1 none
    uint32_t decStmNo;
    uint32_t decFlag; // 1: the picture comes from decoder stream decStmNo
    uint32_t taskId[4];
    uint32_t word, encoderLocation;
    char appName[OS_APP_NAME_LEN];
    char uniqueName[OS_DEVICE_NAME_LEN];
    OsViGetFrameFunc inputCallback;
    uint8_t watermarkEnable;
    char watermarkText[OS_USER_PARAM_LEN];
    uint32_t tailWord1, AdaptMode, tailWord3;
};

// One composition entry of an output configuration (80 bytes): a sub-picture or its background.
struct tagVIO_S_COMB_ENTRY {
    uint32_t imgType, inEngNo, ImgNo;
    uint32_t srcLeft, srcRight, srcTop, srcBottom;
    int32_t dstLeft, dstRight, dstTop, dstBottom;
    uint32_t layer, colorSpace;
    int32_t cpuId; // a video CPU id
    uint8_t fullScreen, freeze, usingGpu, usingMemc, letterBoxing, isSurface, isBackground, reserved63;
    uint32_t surfaceId;
    uint32_t reserved68[3];
};
static_assert(sizeof(tagVIO_S_COMB_ENTRY) == 80, "the composition entry");

// One output as the logic wants it configured.
struct tagVIO_S_VO_CFG {
    uint32_t enable, ImgNo, portType, bFull, status, resolFormat, bInterleave, frameRate, width, height;
    uint32_t follow, followOut, magic;
    int32_t layer;
    uint32_t update, onTop;
    int32_t cpuId; // a video CPU id, -1: not configured on any CPU
    uint32_t colorDepth, colorSpace, colorGamut, dynamicRange, gamutConvert, composite;
    void (*callback)(void);
    uint32_t subPicNum;
    tagVIO_S_COMB_ENTRY entry[VIO_SUB_PIC_OS_MAX];
};

// A camera's cut-out: the region count, then up to 15 regions.
struct tagVIO_S_CUTOUT_REGION {
    uint32_t word;
    uint32_t width, height, left, top; // the window, in VIO's order
    uint32_t group1[4], group2[4];
    uint8_t flags[2];
};
struct tagVIO_S_CUTOUT {
    uint32_t roiNum;
    tagVIO_S_CUTOUT_REGION region[VIO_CUTOUT_REGION_MAX];
};
// The same record in the OS layer's order: window (left, top, width, height) and each group with
// its first and last word pairs exchanged.
struct tagOS_S_CUTOUT_REGION {
    uint32_t word;
    uint32_t left, top, width, height;
    uint32_t group1[4], group2[4];
    uint8_t flags[2];
};
struct tagOS_S_CUTOUT {
    uint32_t roiNum;
    tagOS_S_CUTOUT_REGION region[VIO_CUTOUT_REGION_MAX];
};

// The OS layer's entry points and the millisecond clock as the adaptation calls them; a test
// puts its recorder in a slot (empty: the real one).
struct OsvMouseSfRect;
struct VideoVioOsSeam {
    int (*setViConfig)(unsigned viPort, tagOS_S_VI_PARAM *param);
    int (*setVoConfig)(unsigned voPort, tagOS_S_VO_PARAM *param);
    int (*enableConfig)();
    int (*setOutputDisplayMode)(int displayMode, int frameRate);
    uint32_t (*clockMs)();
    int (*setMouseSfRect)(uint32_t mouse, const OsvMouseSfRect *rect);
    int (*captureImage)(unsigned viPort, const uint32_t *request);
};
VideoVioOsSeam &VideoVioSeamOs();

uint32_t VIO_GetOsCpuIdByVideo(int32_t videoCpuId);
uint32_t VIO_GetViPortByOsInPort(uint32_t osInPort);
uint32_t VIO_GetOutputIndexByVideo(uint32_t outEngNo);
uint32_t VIO_GetOsPortTypeByVideo(uint32_t value);
uint32_t VIO_GetOsTestBarByVideo(uint32_t value);
uint32_t VIO_GetOsColorSpaceByVideo(uint32_t value);
uint32_t VIO_GetOsMoveEPTZ(uint32_t value);
uint32_t VIO_GetOsOutputDisplayMode(uint32_t value);

int32_t VIO_GetInputCpuId(uint32_t inEngNo, tagVIO_S_CPU_ID_ARR *arr, uint32_t isMasterDec);
int32_t VIO_GetPhyOutputCpuId(uint32_t outEngNo, int32_t *cpuId, uint32_t *isSpecialOutput);

int32_t VIO_SetViConfig(uint32_t inEngNo, const tagVIO_S_CFG_VI_PARAM *param);
int32_t VIO_SetVoConfig(uint32_t outEngNo, const tagVIO_S_VO_CFG *param);
void VIO_EnableOSConfig();
uint32_t VioSeamEnableOSConfigCount();

void VioCutoutToOs(const tagVIO_S_CUTOUT &in, tagOS_S_CUTOUT *out);
int32_t VIO_GetViPortEptzParam(const tagOS_S_CUTOUT *in, tagVIO_S_CUTOUT *cutOutParam);

// The camera window (EPTZ) of an input: {width, height, x, y} of a rectangle request.
struct tagVIO_S_EPTZ_RECT {
    uint32_t width, height, x, y;
};
struct tagVIO_S_EPTZ_STATE {
    uint32_t bBottom, bLeft, bMax, bMin, bRight, bTop;
};
struct tagVIO_S_EPTZ_ABS {
    uint32_t pan, tilt, zoom, reserved;
};
int32_t VIO_SetOsViPortEptzParams(uint32_t inEngNo, const tagVIO_S_EPTZ_RECT *rect, uint32_t move);
int32_t VIO_SetOsViPortCutoutParams(uint32_t inEngNo, const tagVIO_S_CUTOUT *cutOutParam);
int32_t VIO_GetViPortCurrentLocation(uint32_t inEngNo, tagVIO_S_CUTOUT *cutOutParam);
int32_t VIO_SetOsEptzMoveSpeed(uint32_t inEngNo, uint32_t speed);
int32_t VIO_SetOsEptzPanTiltParam(uint32_t inEngNo, uint32_t value);
int32_t VIO_SetOsEptzZoomParam(uint32_t inEngNo, uint32_t value);
int32_t VIO_GetOsEptzAbsParam(uint32_t inEngNo, tagVIO_S_EPTZ_ABS *vidParam);
int32_t VIO_GetOsCurrentEptzState(uint32_t inEngNo, tagVIO_S_EPTZ_STATE *state);

// The OS layer's camera-window entry points (OS input numbers; 0 success).
int32_t OS_SetEptzMove(uint32_t osInPort, const int32_t *rect5, uint32_t move);
int32_t OS_SetCutoutSrcRect(uint32_t osInPort, const tagOS_S_CUTOUT *cutout);
int32_t OS_GetCurrentLocation(uint32_t osInPort, tagOS_S_CUTOUT *cutout);
int32_t OS_SetEptzMoveSpeed(uint32_t osInPort, uint32_t speed);
int32_t OS_SetEptzPanTiltParam(uint32_t osInPort, uint32_t value);
int32_t OS_SetEptzZoomParam(uint32_t osInPort, uint32_t value);
int32_t OS_GetEptzAbsParam(uint32_t osInPort, tagVIO_S_EPTZ_ABS *param);
int32_t OS_GetEptzBoundaryState(uint32_t osInPort, tagVIO_S_EPTZ_STATE *state);

// A window the render layer drew an output into has gone; an input showing a decoder switches
// its anti-jitter buffering.
int32_t VIO_VoNotifyWindowDestroyed(uint32_t outEngNo, uintptr_t window);
int32_t VIO_SetAntiJitterSwitch(uint32_t inPort, uint32_t on);
int32_t OsvVoNotifyWindowDestroyed(uint32_t osOutPort, uintptr_t window);
int32_t OS_SetDecAntiJitterSwitch(uint32_t inPort, uint32_t on);
// Trace an OS input or output record as it is handed to the layer.
void VIO_PrintSetViParam(uint32_t port, const tagOS_S_VI_PARAM *param);
void VIO_PrintSetVoParam(uint32_t port, const tagOS_S_VO_PARAM *param);

int32_t VIO_OSChangeCamStatus(uint32_t inEngNo, uint32_t open);
uint32_t VioGetInnerCameraOpenState();
int32_t VIO_SetOsOutputDisplayMode(uint32_t displayMode, uint32_t frameRate);

// The pointer rectangle of one mouse as the logic computes it (19 words): what is drawn, where on
// the display, and the same rectangle relative to the display's origin.
struct tagVIO_S_MOUSE_RECT {
    uint32_t bShow, BackImgIdx, word2;
    uint32_t cutX, cutY;         // the part of the cursor left of or above the visible area
    uint32_t visibleW, visibleH; // the visible cursor
    uint32_t displayId, layer, mouseSize, word10;
    int32_t x0, y0, x1, y1;      // on the display
    int32_t rx0, ry0, rx1, ry1;  // relative to the display's origin
};
static_assert(sizeof(tagVIO_S_MOUSE_RECT) == 76, "the mouse rectangle is 19 words");

// The OS surface rectangle of a mouse built from the logic's: 0 drawn or hidden, 1 refused.
int32_t VIO_SetOsMouseRect(uint32_t mouseImgId, const tagVIO_S_MOUSE_RECT *rect);

// The words of the OS snapshot request: the picture's size and format, the fixed kind words, the
// OS CPU, the application's task and capture kind, the queue that takes the picture, the caller's
// word and the capture handle.
enum VioSnapshotWord : uint32_t {
    VIO_SNAP_WIDTH = 0,
    VIO_SNAP_HEIGHT = 1,
    VIO_SNAP_FORMAT = 2,
    VIO_SNAP_KIND = 7,   // always 2
    VIO_SNAP_COUNT = 8,  // always 1
    VIO_SNAP_OS_CPU = 10,
    VIO_SNAP_TASK = 13,
    VIO_SNAP_CAPTURE_TYPE = 14,
    VIO_SNAP_QUEUE = 15,
    VIO_SNAP_WORD = 16,
    VIO_SNAP_HANDLE = 17,
    VIO_SNAP_WORDS = 18,
};
uint32_t VIO_GetOsLabelCaptureImg(uint32_t inEngNo, uint32_t osCpuId, const VyraVideoSnapshotParam *param,
                                  uint32_t word, uint32_t queId);

// An encoder reports a failure: its image's output goes to the OS layer (0 / -1).
int32_t VIO_ReportEncError(uintptr_t handle, void *data);
int32_t OS_ReportEncError(uint32_t osOutPort, void *data);
int32_t OS_NotifyPrivacyCoverReady();
int32_t OS_SetMouseDisplay(uint32_t display);
int32_t OS_GetCurrentCamera();

int32_t VIO_OSNotifyPrivacyCoverReady();
int32_t VIO_GetOsCurrentCamera();

#endif
