/*
 * The video device manager: the engine's view of the PC's video devices (cameras, screens, the
 * virtual display and the virtual camera). The engine registers four callbacks with
 * VideoDeviceInit; the device managers report plugs, pull-outs, formats and capabilities
 * through the six port callbacks, which turn them into configuration items and messages.
 *
 * Port model: vi ports 0..99, vo ports 0..64. Results: 0 success, 1 refused argument or failed
 * send, -1 when a configuration key cannot be formatted.
 *
 * A few calls carry C++ library types (std::string, std::vector, std::list) across their C
 * linkage; the engine and this library are built with one toolchain and one standard library.
 */
#ifndef VYRA_VIDEO_VDM_INTERFACE_H
#define VYRA_VIDEO_VDM_INTERFACE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "libvyra_video_vdm_export.h"

#ifdef __cplusplus
#include <string>
#include <vector>
extern "C" {
#endif

#define VDM_VI_PORT_NUM 100u
#define VDM_VO_PORT_NUM 65u
#define VDM_VO_PORT_MAX 64u
#define VDM_VI_DEVICE_TYPE_NUM 9u   /* vi plug modes 0..8 */
#define VDM_VO_MODE_NUM 5u          /* vo plug modes 0..4 */
#define VDM_VI_DEVICE_CAMERA 3u
#define VDM_VI_DEVICE_ADAPTER_CLOSED 7u /* on vi port 0 only: the adapter's camera is closed */
#define VDM_VI_DEVICE_SCREEN 8u
#define VDM_VI_PLUG_DISPLAY_GONE 5u  /* a screen format report: the virtual display is gone */
#define VDM_VO_PORT_VIRTUAL_CAMERA 52u
#define VDM_VI_PORT_VIRTUAL_DISPLAY 99u
#define VDM_VO_CAPABILITY_MAX 36u

/* Messages to the engine. */
#define VIDEO_HDMI_VI_PLUG_STATUS 0x204Bu
#define VIDEO_VO_PLUG_STATUS 0x204Cu
#define VIDEO_VO_DDC_INFO 0x204Du
#define VIDEO_HDMI_VI_PORT_INFO 0x204Eu

/* ulSendMode: 0, ulParam1 is a value; 1, ulParam1 is a buffer from the engine's buffer-get
 * callback that passes to the engine with the message. */
#define VDM_SEND_MODE_VALUE 0u
#define VDM_SEND_MODE_BUFFER 1u

/* The record given to the message callback (copied during the call). ulParam1 carries an
 * address in buffer mode, so it is pointer-wide. */
typedef struct VdmMsgInfo {
    uint32_t ulSendMode;
    uint16_t usMsgID;
    uint16_t usSubMsgID;  /* the port */
    uintptr_t ulParam1;
    uint32_t ulReserved;
    uint32_t ulParam2;
} VdmMsgInfo;

/* The vi port record (960 bytes, pointer-free). Word 672 held the port's mutex on the original
 * platform; the table keeps its mutexes beside it and the word stays reserved. */
typedef struct VideoVdmViInfo {
    uint32_t port;              /* 0 */
    uint8_t reserved0[16];
    uint32_t plug;              /* 20: 1 plugged, 0 pulled out, 5 virtual display gone */
    uint8_t reserved1[132];
    uint32_t fps;               /* 156 */
    uint32_t width;             /* 160 */
    uint32_t height;            /* 164 */
    int32_t posX;               /* 168 */
    int32_t posY;               /* 172 */
    uint8_t reserved2[68];
    char portName[193];         /* 244 */
    char uniqueName[192];       /* 437 */
    uint8_t reserved3[15];
    uint32_t colorSpace;        /* 644 */
    uint8_t reserved4[4];
    uint32_t colorDepth;        /* 652 */
    uint8_t reserved5[12];
    uint32_t deviceType;        /* 668 */
    uint32_t mutexSlot;         /* 672: reserved */
    uint32_t sourceValue;       /* 676: forwarded */
    char secondName[256];       /* 680: forwarded */
    uint8_t forwarded[8];       /* 936 */
    uint32_t portLocation;      /* 944 */
    uint8_t progressive;        /* 948 */
    uint8_t reserved6[3];
    uint32_t word952;           /* 952: forwarded */
    uint8_t pulledOut;          /* 956: 1 once the port is pulled out */
    uint8_t reserved7[3];
} VideoVdmViInfo;

/* One vo capability (56 bytes). */
typedef struct VyraVideoVdmInfo {
    uint8_t reserved0[12];
    uint32_t word12;
    uint16_t width;             /* 16 */
    uint16_t height;            /* 18 */
    uint8_t byte20;
    uint8_t fps;                /* 21 */
    uint8_t reserved1[2];
    uint32_t mode;              /* 24 */
    uint32_t attr1;             /* 28 */
    uint32_t colorSpace;        /* 32 */
    uint32_t attr2;             /* 36 */
    uint32_t attr3;             /* 40 */
    uint8_t reserved2[12];
} VyraVideoVdmInfo;

/* The vi port report of VIDEO_HDMI_VI_PORT_INFO (1104 bytes). */
typedef struct VdmInPortInfo {
    uint32_t port;              /* 0 */
    uint32_t sourceValue;       /* 4 */
    uint32_t kind;              /* 8: 16 for ports 52..67 */
    uint32_t reserved0;
    uint32_t plug;              /* 16 */
    uint32_t colorSpace;        /* 20 */
    uint32_t colorDepth;        /* 24 */
    uint32_t word952;           /* 28 */
    uint32_t width;             /* 32 */
    uint32_t height;            /* 36 */
    uint32_t fps;               /* 40 */
    int32_t posX;               /* 44 */
    int32_t posY;               /* 48 */
    uint8_t progressive;        /* 52 */
    uint8_t reserved1[783];
    char secondName[256];       /* 836 */
    uint8_t forwarded[8];       /* 1092 */
    uint32_t portLocation;      /* 1100 */
} VdmInPortInfo;

typedef struct VdmVoCapEntry {
    uint32_t width;
    uint32_t height;
    uint32_t fps;
    uint32_t zero;
} VdmVoCapEntry;

/* The vo capability report of VIDEO_VO_DDC_INFO (624 bytes). */
typedef struct VdmVoCapability {
    uint32_t port;              /* 0 */
    uint32_t plugged;           /* 4 */
    uint8_t reserved0[20];
    uint32_t count;             /* 28 */
    VdmVoCapEntry entries[VDM_VO_CAPABILITY_MAX]; /* 32 */
    uint8_t attr2Flags[3];      /* 608 */
    uint8_t attr3Flags[2];      /* 611 */
    uint8_t colorSpaceFlags[4]; /* 613 */
    uint8_t attr1Flags[6];      /* 617 */
    uint8_t reserved1;
} VdmVoCapability;

/* The frame record the capture graph's virtual camera node hands to VideoVdmReceiveFrame with
 * its length, sizeof(VdmVirCamFrameInfo). On the original 32-bit platform it was 136 bytes with
 * the frame pointer at 28 and the time stamp at 72; here the pointer is native and aligned, the
 * fields keep their order, and callers give the length by sizeof, never as a number. */
#ifdef __cplusplus
class OsvGraphicBuffer;
#else
typedef struct OsvGraphicBuffer OsvGraphicBuffer;
#endif
typedef struct VdmVirCamFrameInfo {
    uint32_t reserved0[7];
    OsvGraphicBuffer *pstVideoFrame; /* the I420 picture; its size is the picture's */
    uint32_t reserved1[10];
    uint64_t timeStampUs;            /* the hand-over, OsVLinkGetTimestampUs */
    uint32_t reserved2[14];
} VdmVirCamFrameInfo;

#ifdef __cplusplus
static_assert(sizeof(VdmMsgInfo) == 8 + sizeof(uintptr_t) + 8,
              "VdmMsgInfo: u32, u16, u16, pointer-wide Param1, u32, u32");
static_assert(offsetof(VdmMsgInfo, ulParam1) == 8, "VdmMsgInfo ulParam1");
static_assert(sizeof(VideoVdmViInfo) == 960, "VideoVdmViInfo size");
static_assert(offsetof(VideoVdmViInfo, plug) == 20 && offsetof(VideoVdmViInfo, fps) == 156 &&
                  offsetof(VideoVdmViInfo, width) == 160 && offsetof(VideoVdmViInfo, height) == 164 &&
                  offsetof(VideoVdmViInfo, posX) == 168 && offsetof(VideoVdmViInfo, posY) == 172,
              "VideoVdmViInfo format fields");
static_assert(offsetof(VideoVdmViInfo, portName) == 244 && offsetof(VideoVdmViInfo, uniqueName) == 437,
              "VideoVdmViInfo names");
static_assert(offsetof(VideoVdmViInfo, colorSpace) == 644 && offsetof(VideoVdmViInfo, colorDepth) == 652 &&
                  offsetof(VideoVdmViInfo, deviceType) == 668 && offsetof(VideoVdmViInfo, mutexSlot) == 672,
              "VideoVdmViInfo colour and device type");
static_assert(offsetof(VideoVdmViInfo, sourceValue) == 676 && offsetof(VideoVdmViInfo, secondName) == 680 &&
                  offsetof(VideoVdmViInfo, forwarded) == 936 && offsetof(VideoVdmViInfo, portLocation) == 944 &&
                  offsetof(VideoVdmViInfo, progressive) == 948 && offsetof(VideoVdmViInfo, word952) == 952 &&
                  offsetof(VideoVdmViInfo, pulledOut) == 956,
              "VideoVdmViInfo forwarded fields");
static_assert(sizeof(VyraVideoVdmInfo) == 56, "VyraVideoVdmInfo size");
static_assert(offsetof(VyraVideoVdmInfo, word12) == 12 && offsetof(VyraVideoVdmInfo, width) == 16 &&
                  offsetof(VyraVideoVdmInfo, height) == 18 && offsetof(VyraVideoVdmInfo, byte20) == 20 &&
                  offsetof(VyraVideoVdmInfo, fps) == 21 && offsetof(VyraVideoVdmInfo, mode) == 24 &&
                  offsetof(VyraVideoVdmInfo, attr1) == 28 && offsetof(VyraVideoVdmInfo, colorSpace) == 32 &&
                  offsetof(VyraVideoVdmInfo, attr2) == 36 && offsetof(VyraVideoVdmInfo, attr3) == 40,
              "VyraVideoVdmInfo fields");
static_assert(sizeof(VdmInPortInfo) == 1104, "VdmInPortInfo size");
static_assert(offsetof(VdmInPortInfo, plug) == 16 && offsetof(VdmInPortInfo, word952) == 28 &&
                  offsetof(VdmInPortInfo, width) == 32 && offsetof(VdmInPortInfo, posY) == 48 &&
                  offsetof(VdmInPortInfo, progressive) == 52 && offsetof(VdmInPortInfo, secondName) == 836 &&
                  offsetof(VdmInPortInfo, forwarded) == 1092 && offsetof(VdmInPortInfo, portLocation) == 1100,
              "VdmInPortInfo fields");
static_assert(sizeof(VdmVoCapability) == 624, "VdmVoCapability size");
static_assert(offsetof(VdmVoCapability, count) == 28 && offsetof(VdmVoCapability, entries) == 32 &&
                  offsetof(VdmVoCapability, attr2Flags) == 608 && offsetof(VdmVoCapability, attr3Flags) == 611 &&
                  offsetof(VdmVoCapability, colorSpaceFlags) == 613 && offsetof(VdmVoCapability, attr1Flags) == 617,
              "VdmVoCapability fields");
static_assert(offsetof(VdmVirCamFrameInfo, pstVideoFrame) == 32 && offsetof(VdmVirCamFrameInfo, timeStampUs) == 80 &&
                  sizeof(VdmVirCamFrameInfo) == 144,
              "VdmVirCamFrameInfo: the 136-byte record's fields in order, the pointer widened and aligned");
#endif

/* The engine's callbacks. */
typedef int (*VdmOmCallBack)(const char *key, int value);
typedef int (*VdmMsgCallBack)(VdmMsgInfo *msg);
typedef void *(*VdmMsgMallocCallBack)(unsigned size);
typedef void (*VdmMsgFreeCallBack)(void *buffer, unsigned size);

/* ---- Start-up and registration ------------------------------------------------------------ */
/* 0 success, 1 refused (already initialised, a null callback) or a manager that failed to
 * start. The engine's fifth argument is ignored. */
VYRA_VIDEO_VDM_API int VideoDeviceInit(VdmOmCallBack omcallBack, VdmMsgCallBack msgcallBack,
                                       VdmMsgMallocCallBack msgMallocCallback, VdmMsgFreeCallBack msgFreeCallback,
                                       uint32_t flag);
/* Stops the screen manager's thread and the virtual camera (its looper, listener and request
 * threads), then forgets the callbacks and waits for callbacks in flight: no callback runs after
 * it returns. Later reports are refused (vi plugs queued again); a later VideoDeviceInit starts
 * over. */
VYRA_VIDEO_VDM_API void VideoDeviceDeinit(void);
VYRA_VIDEO_VDM_API int VideoDeviceFeatureInit(void);
VYRA_VIDEO_VDM_API int VyraVideoVdmInitCallBack(void);
VYRA_VIDEO_VDM_API void VideoDeviceReViPlugCallBack(void);

/* ---- Exported functions with behaviour ------------------------------------------------------ */
VYRA_VIDEO_VDM_API int VideoOpenVoPort(uint32_t port);
VYRA_VIDEO_VDM_API int VideoCloseVoPort(uint32_t port);
VYRA_VIDEO_VDM_API int VideoVdmReceiveFrame(uint32_t port, const void *data, uint32_t length);
VYRA_VIDEO_VDM_API int VideoOpenViPort(uint32_t port);
VYRA_VIDEO_VDM_API int VideoCloseViPort(uint32_t port);
VYRA_VIDEO_VDM_API uint32_t VyraVideoGetExtendDisplayId(void);
VYRA_VIDEO_VDM_API int VdmGetViPortStatus(uint32_t viPort);
VYRA_VIDEO_VDM_API uint32_t VyraVideoVdmGetTerminalType(void);
VYRA_VIDEO_VDM_API uint32_t VideoVdmGetSystemOs(void);
VYRA_VIDEO_VDM_API int VyraVideoSetTermTypeToVdm(uint32_t termType);
/* The processor's model name contains name / the system's name contains name (case ignored). */
VYRA_VIDEO_VDM_API bool VyraVideoVdmIsTargetCpu(const char *name);
VYRA_VIDEO_VDM_API bool VyraVideoVdmIsTargetOs(const char *name);
/* Switches a vi port's capture through the adapter library: 0. */
VYRA_VIDEO_VDM_API int VideoEnableViPort(uint32_t port, uint32_t enable);
VYRA_VIDEO_VDM_API int VyraVideoVdmGetCamParam(int32_t viPort, void *param);
VYRA_VIDEO_VDM_API int VyraVideoVdmSetCamParam(uint32_t comId, int32_t mode, const void *param);
VYRA_VIDEO_VDM_API int VyraVideoVdmSetCamParamOne(uint32_t viPort, uint32_t comId, uint32_t mode, int32_t value);
VYRA_VIDEO_VDM_API int VideoVdmQueryIsExistInnerCamera(bool *exists);
VYRA_VIDEO_VDM_API int VyraVideoVdmQueryCameraCapability(uint32_t viPort, void *capability);
VYRA_VIDEO_VDM_API int VideoVdmSetViMainStreamSrc(uint32_t source);
VYRA_VIDEO_VDM_API int VdmGetPtzfCtrlParam(uint32_t viPort, void *param);
VYRA_VIDEO_VDM_API int VdmGetPtzfLimitParam(uint32_t viPort, void *param);
VYRA_VIDEO_VDM_API int VdmPtzfRun(uint32_t viPort, uint32_t unused, uint32_t controlId);

/* ---- Exported functions with a fixed result on this platform -------------------------------- */
VYRA_VIDEO_VDM_API int VideoEptzCtrlCallbackInit(void);
VYRA_VIDEO_VDM_API int VideoEptzCallbackInit(const void *table);
VYRA_VIDEO_VDM_API int VideoInitUvcDevice(void);
VYRA_VIDEO_VDM_API int VideoDeInitUvcDevice(void);
VYRA_VIDEO_VDM_API int VyraVideoVdmSetThirdPartyAppPtzSwitch(uint32_t comId, bool on);
VYRA_VIDEO_VDM_API int VdmSetPtzfCtrlParam(uint32_t viPort, const void *param);
VYRA_VIDEO_VDM_API int VdmSetPtzfRunSpeed(uint32_t viPort, int32_t speed);
VYRA_VIDEO_VDM_API int VideoSetVoParam(uint32_t voPort, const void *param);
VYRA_VIDEO_VDM_API int VideoGetVoPortMode(uint32_t voPort, uint32_t *mode);
VYRA_VIDEO_VDM_API int VyraVideoVdmGetDebugCmd(const char *command);
VYRA_VIDEO_VDM_API int VideoGetCameraCOMConnectStatus(uint32_t comId, uint32_t *status);
VYRA_VIDEO_VDM_API int VideoVdmSetViMaxCapability(uint32_t viPort, uint32_t capability);
VYRA_VIDEO_VDM_API int VideoVdmSetPower(uint32_t comId, uint32_t awake);
VYRA_VIDEO_VDM_API int VideoVdmSetVoLedParam(uint32_t voPort, const void *param);
VYRA_VIDEO_VDM_API int VideoEnableVoPort(uint32_t voPort, bool enable);
VYRA_VIDEO_VDM_API int VideoSetScreenOffset(uint32_t viPort, int32_t x, int32_t y);
VYRA_VIDEO_VDM_API int VideoSetTestImgParam(uint32_t index, uint32_t type, const char *path);
VYRA_VIDEO_VDM_API int VideoVdmSetExtvpWirelessSrc(uint32_t source);
VYRA_VIDEO_VDM_API int VdmJudgePtRunning(uint32_t viPort, bool *running);
VYRA_VIDEO_VDM_API int VdmSetViFaceQueHandle(uint32_t viPort, uint32_t handle);
VYRA_VIDEO_VDM_API int VdmSetFocusInfo(uint32_t viPort, const void *info);
VYRA_VIDEO_VDM_API int VdmJudgeAfRunning(uint32_t viPort, bool *running);
VYRA_VIDEO_VDM_API int VideoVdmSetBYOMSrcDevice(uint32_t device);
VYRA_VIDEO_VDM_API int VideoVdmSetAnnotationStatus(uint32_t status);
VYRA_VIDEO_VDM_API int VideoVdmQueryIsExistSideTypeC(bool *exists);
VYRA_VIDEO_VDM_API int VideoVdmSetBYOMChannel(uint32_t channel);
VYRA_VIDEO_VDM_API int VideoVdmSetColorSpace(uint32_t voPort, uint32_t colorSpace);
VYRA_VIDEO_VDM_API int VideoSetHdmiQuantizationRangeMode(uint32_t mode);
VYRA_VIDEO_VDM_API int VdmSetCropCtrlParam(uint32_t viPort, const void *param);
VYRA_VIDEO_VDM_API int VdmGetCropCtrlParam(uint32_t viPort, void *param);
VYRA_VIDEO_VDM_API int VideoSetAuxFrameRateMode(uint32_t on);
VYRA_VIDEO_VDM_API int VideoVdmGetBspVioPixelVal(uint32_t viPort, void *value);
VYRA_VIDEO_VDM_API int VyraVideoSetCamOmCfg(const void *config);
/* config: the role, "#", the first sub-terminal address, "#", the second. */
VYRA_VIDEO_VDM_API int VideoTpConfig(const char *config);
/* The device manager's view of a vo port: 1, no information on this platform. */
VYRA_VIDEO_VDM_API int VideoGetVoVdmInfo(uint32_t voPort, void *info1, void *info2);
/* No effect. */
VYRA_VIDEO_VDM_API void VideoInitUVC(void);
VYRA_VIDEO_VDM_API void VideoVdmSetPrivacyCoverSwitchFromOsv(uint32_t on);

/* ---- The virtual display's driver access ------------------------------------------------------
 * On this platform the "driver" is the X server's monitor objects: the screen is made and
 * removed through the platform's virtual display layer. Results 0 success, 1 failure. */
#define VDM_VIRTUAL_DISPLAY_CREATE 0x2254A0u
#define VDM_VIRTUAL_DISPLAY_DESTROY 0x2254A4u
VYRA_VIDEO_VDM_API bool IsSupportVirtualDisplay(void);
VYRA_VIDEO_VDM_API bool isInstallVirtualDisplayDriver(void);
/* No monitor ids are read on this platform: the flag is returned as it is. */
VYRA_VIDEO_VDM_API bool IsHasTypecDisplay(void);
VYRA_VIDEO_VDM_API void DisableDpDisplay(void);
/* VDM_VIRTUAL_DISPLAY_CREATE or VDM_VIRTUAL_DISPLAY_DESTROY; any other code: 1. */
VYRA_VIDEO_VDM_API int OperateVirtualDisplay(unsigned long code);
VYRA_VIDEO_VDM_API int CreateVirtualDisplay(void);
VYRA_VIDEO_VDM_API int DestroyVirtualDisplay(void);
VYRA_VIDEO_VDM_API int CreateVirtualDisplayNormal(void);
VYRA_VIDEO_VDM_API int DestroyVirtualDisplayNormal(void);
VYRA_VIDEO_VDM_API int GetVirtualDisplayId(void);
VYRA_VIDEO_VDM_API int GetRealVirtualDisplayId(void);
VYRA_VIDEO_VDM_API extern uint8_t g_isHasTypecDisplay;
VYRA_VIDEO_VDM_API extern uint8_t g_isHasVirtualDisplay;
VYRA_VIDEO_VDM_API extern uint8_t g_isNeedCheckDp;

#ifdef __cplusplus
}

/* The driver's device interface, as a wide text. */
extern "C" VYRA_VIDEO_VDM_API const char16_t *g_interfaceGuid;

/* The calls whose arguments are C++ library types (C linkage, one toolchain). */
extern "C" {
VYRA_VIDEO_VDM_API int VideoGetCameraVersion(uint32_t deviceType, std::string &out);
VYRA_VIDEO_VDM_API int VdmGetCamType(uint32_t comId, std::string &type);
VYRA_VIDEO_VDM_API int VdmSetCamType(uint32_t comId, const std::string &type);
VYRA_VIDEO_VDM_API int VyraVideoVdmGetExeCommand(const char *command, const std::vector<std::string> &args,
                                                 std::string &out1, std::string &out2);
}

#endif

#endif /* VYRA_VIDEO_VDM_INTERFACE_H */
