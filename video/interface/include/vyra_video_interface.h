/*
 * The video client API: start and end of the client, the notification callback record, camera
 * presets and pan-tilt-zoom, input and output ports, overlays, snapshots, stream loops,
 * wallpapers, annotation, capability queries and the Android hooks. Every call but a few local
 * ones is one request to the video service ("VIDEO", "VCTL") and returns its int result code
 * (vyra_video_msg.h): 0 success, 1 client failure, 2 parameter error, 3 bad port, or the
 * service's own code. A reply with a non-zero result leaves every output untouched.
 *
 * The records are carried unchanged; the video service gives their fields meaning. Only the
 * fields the client reads are named, the rest is kept as bytes of the exact size.
 */
#ifndef VYRA_VIDEO_INTERFACE_H
#define VYRA_VIDEO_INTERFACE_H

#include <stddef.h>
#include <stdint.h>
#include "libvyra_video_interface_export.h"
#include "vyra_video_msg.h"
#include "vyra_video_notify.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The text has 12 characters, so a buffer needs 13 bytes to hold it with its terminator. */
#define VYRA_VIDEO_VERSION "2.1.2.6.SP00"
/* This is how many 164-byte entries fit in VyraVideoOutMultiPic after picNum: 25 x 164 = 4100
   bytes. Raising it means growing that record too. */
#define VYRA_VIDEO_MAX_SUBPIC_NUM 25u
#define VYRA_VIDEO_MAX_PORT 99u
#define VYRA_VIDEO_MAX_CAM_CTRL_CMD 25u
#define VYRA_VIDEO_MAX_CALIBRATE_POS 4u
#define VYRA_VIDEO_PATH_MAX 260u
/* With the pause below, 20 tries with 100 ms after each come to 20 x 100 = 2000 ms, so a loop
   built on both can hold its caller for about two seconds. */
#define VYRA_VIDEO_QUE_HANDLE_TRIES 20u
#define VYRA_VIDEO_QUE_HANDLE_PAUSE_MS 100u

/* A function address of the media-process engine's RTP buffer calls; the video service calls
 * it with that call's own arguments. */
typedef void (*VyraVideoRtpBufferFunc)(void);

/* Passed by value; pointer-wide members (five addresses, 40 bytes). */
typedef struct VyraVideoCallback {
    VyraVideoNotifyFunc notifyFunc;
    /* This address and the next three lose their real signature in the generic type. Code that
       calls one must first cast it back to the type it was defined with, since a call through
       another function type is undefined. */
    VyraVideoRtpBufferFunc readRtpBuffer;
    VyraVideoRtpBufferFunc writeRtpBuffer;
    VyraVideoRtpBufferFunc allocRtpBuffer;
    VyraVideoRtpBufferFunc freeRtpBuffer;
} VyraVideoCallback;
/* Counted in pointers rather than bytes, so it holds for both widths: 5 x 8 = 40 bytes on a 64-bit
   build and 5 x 4 = 20 on a 32-bit one. An added member stops the build here. */
VIDEO_STATIC_ASSERT(sizeof(VyraVideoCallback) == 5 * sizeof(void *), "VyraVideoCallback size");

/* One camera preset. VyraVideoCamQueryPreset takes an array of these to fill,
   VyraVideoCamSetPreset a single one to read. */
typedef struct VyraVideoCamPresetInfo {
    uint8_t isValid;
    /* Spelled out so that presetId sits at offset 4 without padding that the compiler would add
       unseen. */
    uint8_t reserved[3];
    uint32_t presetId;
} VyraVideoCamPresetInfo;
VIDEO_STATIC_ASSERT(sizeof(VyraVideoCamPresetInfo) == 8, "VyraVideoCamPresetInfo size");

/* Declares a record of exactly the given number of bytes and checks its size. A byte array has
   alignment 1, so code that wants a 32-bit word out of such a record should copy it with memcpy
   rather than cast the address. The last line has no semicolon; the use supplies it, as in
   VYRA_VIDEO_OPAQUE_RECORD(VyraVideoMouseParam, 8); */
#define VYRA_VIDEO_OPAQUE_RECORD(name, size)  \
    typedef struct name {                     \
        uint8_t bytes[size];                  \
    } name;                                   \
    VIDEO_STATIC_ASSERT(sizeof(name) == (size), #name " size")
VYRA_VIDEO_OPAQUE_RECORD(VyraVideoCamBoundaryState, 8);
/* A video-input port (reply of request 6, notifications of plug and pixel changes). Texts are
 * NUL-terminated within their fields; bytes without a name belong to the video service. */
typedef struct VyraVideoCamCtrlPortCap {
    uint32_t portId;
    int32_t camCtrlType;
    /* Room for 15 characters and the NUL. With the two words before it the record is 4 + 4 + 16 =
       24 bytes. */
    char portName[16];
} VyraVideoCamCtrlPortCap;
VIDEO_STATIC_ASSERT(sizeof(VyraVideoCamCtrlPortCap) == 24, "VyraVideoCamCtrlPortCap size");

/* Five entries of 24 bytes take 120 bytes, from offset 208 to 328, where tifInputId begins.
   Another count would move the fields after the array and fail their offset checks. */
#define VYRA_VIDEO_CAM_CTRL_PORT_CAP_NUM 5u
/* The layout is shared with the video service, so a field may not be moved or resized on one side
   alone. The number in a reserved field's name is its byte offset: reserved80 is byte 80 and
   reserved82 covers bytes 82 to 87. To name a reserved byte, split its field and keep the total
   the same. */
typedef struct VyraVideoInPortInfo {
    uint32_t videoPort;
    char portName[64];
    uint32_t decoderNo; /* the decoder (stream) number of a decoder-output port */
    uint32_t portType;  /* 17 a decoder-output port, 19 a port that needs no notification */
    uint32_t cameraDeviceType;
    /* Together with isSlavePort and the six bytes after it this fills offsets 80 to 87, which puts
       pciePort on a multiple of 4. */
    uint8_t reserved80;
    uint8_t isSlavePort;
    uint8_t reserved82[6];
    uint32_t pciePort;
    int32_t streamType;
    int32_t camCtrlPortType;
    uint32_t mutexGroup; /* 0: no group */
    char groupName[32];
    int32_t portStatus; /* 0 unplugged, 1 plugged, 2 pixel format not supported, 3 no signal */
    uint32_t reserved140;
    int32_t portLocation;
    int32_t camModuleType;
    uint8_t reserved152[2];
    uint8_t isSupportPrivacyCover;
    uint8_t reserved155;
    uint8_t isSupportOpenness;
    uint8_t isSupportDisable;
    uint8_t isSupportCursorCaptrue;
    /* Fills bytes 159 to 163, so the four flag bytes begin at 164. */
    uint8_t reserved159[5];
    uint8_t colorSpaceFlags[4];
    uint8_t reserved168[8];
    uint32_t ptzfCap;
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    int32_t x;
    int32_t y;
    uint8_t isProgressive;
    uint8_t reserved201[3];
    /* The array after it has five places, so a loop over the entries should stop at this count or
       at VYRA_VIDEO_CAM_CTRL_PORT_CAP_NUM, whichever is smaller. */
    uint32_t camCtrlPortNum;
    VyraVideoCamCtrlPortCap camCtrlPortCap[VYRA_VIDEO_CAM_CTRL_PORT_CAP_NUM];
    char tifInputId[256];
    uint32_t tifPortId;
    int32_t cameraId;
    int32_t usbVid;
    int32_t usbPid;
    int32_t usbBcdDevice;
    /* The first of three 256-byte texts in a row: they begin at 604, 860 and 1116 and end at 1372. */
    char manufacture[256];
    char product[256];
    char serialNumber[256];
    uint8_t isSupportExtendDisplay;
    /* Brings the end from 1373 to 1376, a multiple of 4, so no hidden padding follows when ports
       stand in an array. */
    uint8_t reserved1373[3];
} VyraVideoInPortInfo;
/* These checks turn a layout slip into a build error. Without them a resized field would still
   compile, and each side would read the other's values from the wrong bytes. */
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, portName) == 4, "portName offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, decoderNo) == 68, "decoderNo offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, portType) == 72, "portType offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, cameraDeviceType) == 76, "cameraDeviceType offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, isSlavePort) == 81, "isSlavePort offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, pciePort) == 88, "pciePort offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, streamType) == 92, "streamType offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, camCtrlPortType) == 96, "camCtrlPortType offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, mutexGroup) == 100, "mutexGroup offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, groupName) == 104, "groupName offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, portStatus) == 136, "portStatus offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, portLocation) == 144, "portLocation offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, camModuleType) == 148, "camModuleType offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, isSupportPrivacyCover) == 154, "isSupportPrivacyCover offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, isSupportOpenness) == 156, "isSupportOpenness offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, isSupportDisable) == 157, "isSupportDisable offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, isSupportCursorCaptrue) == 158, "isSupportCursorCaptrue offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, colorSpaceFlags) == 164, "colorSpaceFlags offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, ptzfCap) == 176, "ptzfCap offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, width) == 180, "width offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, height) == 184, "height offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, frameRate) == 188, "frameRate offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, x) == 192, "x offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, y) == 196, "y offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, isProgressive) == 200, "isProgressive offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, camCtrlPortNum) == 204, "camCtrlPortNum offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, camCtrlPortCap) == 208, "camCtrlPortCap offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, tifInputId) == 328, "tifInputId offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, tifPortId) == 584, "tifPortId offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, cameraId) == 588, "cameraId offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, usbVid) == 592, "usbVid offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, usbPid) == 596, "usbPid offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, usbBcdDevice) == 600, "usbBcdDevice offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, manufacture) == 604, "manufacture offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, product) == 860, "product offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, serialNumber) == 1116, "serialNumber offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortInfo, isSupportExtendDisplay) == 1372, "isSupportExtendDisplay offset");
/* An array of ports is a plain multiple of this: three ports take 3 x 1376 = 4128 bytes. */
VIDEO_STATIC_ASSERT(sizeof(VyraVideoInPortInfo) == 1376, "VyraVideoInPortInfo size");
/* A video-output port (reply of the output port request, output notifications). */
typedef struct VyraVideoOutCapability {
    /* One display mode of an output port, 24 bytes long. The eight reserved bytes at 12 to 19
       place isProgressive at 20. */
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint8_t reserved12[8];
    uint8_t isProgressive;
    uint8_t reserved21[3];
} VyraVideoOutCapability;
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOutCapability, isProgressive) == 20, "isProgressive offset");
VIDEO_STATIC_ASSERT(sizeof(VyraVideoOutCapability) == 24, "VyraVideoOutCapability size");

/* One control of an output port: two 32-byte texts and a word, 32 + 32 + 4 = 68 bytes, with no
   padding between them. */
typedef struct VyraVideoOutCtrlParam {
    char paramName[32];
    char option[32];
    int32_t defaultValue;
} VyraVideoOutCtrlParam;
VIDEO_STATIC_ASSERT(sizeof(VyraVideoOutCtrlParam) == 68, "VyraVideoOutCtrlParam size");

/* 36 modes of 24 bytes take 864 bytes, so the array runs from offset 140 to 1004, where
   isSupportDestroyHWC stands. */
#define VYRA_VIDEO_OUT_CAPABILITY_NUM 36u
/* 20 controls of 68 bytes take 1360 bytes, which with the 1016 bytes before them gives the
   record's 2376. */
#define VYRA_VIDEO_OUT_CTRL_PARAM_NUM 20u
/* Not an extension of VyraVideoInPortInfo, though both open with the port number and a 64-byte
   name. There is no decoderNo here, so portType is at 68 instead of 72, and isSlavePort is at 73
   instead of 81. Reading one record through the other type gives wrong values from byte 68 on. */
typedef struct VyraVideoOutPortInfo {
    uint32_t videoPort;
    char portName[64];
    uint32_t portType; /* 10: a port that needs no notification */
    uint8_t reserved72;
    uint8_t isSlavePort;
    uint8_t reserved74[2];
    uint32_t pciePort;
    int32_t streamType;
    int32_t linkState;
    uint8_t reserved88[6];
    uint8_t isSupportGUI;
    uint8_t isSupportDisable;
    uint32_t mutexGroup;
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint8_t isProgressive;
    /* Covers bytes 113 to 135, so that capabilityNum is at 136. */
    uint8_t reserved113[23];
    /* Counts entries of capability, which has 36 places; a reader should not go past that number
       whatever stands here. */
    uint32_t capabilityNum;
    VyraVideoOutCapability capability[VYRA_VIDEO_OUT_CAPABILITY_NUM];
    uint8_t isSupportDestroyHWC;
    uint8_t reserved1005[3];
    int32_t ctrlParamType;
    /* Counts entries of ctrlParam, which has 20 places. It is separate from capabilityNum, so each
       array needs its own limit. */
    uint32_t ctrlParamNum;
    VyraVideoOutCtrlParam ctrlParam[VYRA_VIDEO_OUT_CTRL_PARAM_NUM];
} VyraVideoOutPortInfo;
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOutPortInfo, portName) == 4, "portName offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOutPortInfo, portType) == 68, "portType offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOutPortInfo, isSlavePort) == 73, "isSlavePort offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOutPortInfo, pciePort) == 76, "pciePort offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOutPortInfo, streamType) == 80, "streamType offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOutPortInfo, linkState) == 84, "linkState offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOutPortInfo, isSupportGUI) == 94, "isSupportGUI offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOutPortInfo, isSupportDisable) == 95, "isSupportDisable offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOutPortInfo, mutexGroup) == 96, "mutexGroup offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOutPortInfo, width) == 100, "width offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOutPortInfo, height) == 104, "height offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOutPortInfo, frameRate) == 108, "frameRate offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOutPortInfo, isProgressive) == 112, "isProgressive offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOutPortInfo, capabilityNum) == 136, "capabilityNum offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOutPortInfo, capability) == 140, "capability offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOutPortInfo, isSupportDestroyHWC) == 1004, "isSupportDestroyHWC offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOutPortInfo, ctrlParamType) == 1008, "ctrlParamType offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOutPortInfo, ctrlParamNum) == 1012, "ctrlParamNum offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOutPortInfo, ctrlParam) == 1016, "ctrlParam offset");
VIDEO_STATIC_ASSERT(sizeof(VyraVideoOutPortInfo) == 2376, "VyraVideoOutPortInfo size");
/* An input's parameters (request 12, reply of 13); read, patched and written back whole, so the
 * bytes without a name reach the video service as it gave them. */
typedef struct VyraVideoInPortParam {
    uint32_t width;
    uint32_t height;
    uint8_t reserved8[5];
    /* A single byte at offset 13, so it needs no alignment. To change it, fetch the record with
       VyraVideoViGetParam, set this byte and pass the same record to VyraVideoViSetParam; a
       freshly zeroed record would clear the reserved bytes. */
    uint8_t mirror;
    uint8_t reserved14[22];
    uint32_t adaptMode;
} VyraVideoInPortParam;
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortParam, height) == 4, "height offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortParam, mirror) == 13, "mirror offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInPortParam, adaptMode) == 36, "adaptMode offset");
VIDEO_STATIC_ASSERT(sizeof(VyraVideoInPortParam) == 40, "VyraVideoInPortParam size");
/* An output port's parameters (request 22, reply of 23). */
typedef struct VyraVideoOutPortParam {
    uint32_t frameRate;    /* 0 to 120 */
    uint32_t width;        /* 120 to 7680 */
    uint32_t height;       /* 90 to 4320 */
    uint32_t colorGamut;   /* 0 to 2 */
    uint32_t dynamicRange; /* 0 or 1 */
    uint32_t colorSpace;   /* 0 to 3 */
    uint32_t colorDepth;   /* 0 to 5 */
    /* Two names for the same four bytes at offset 28: a write to either changes both. The union
       keeps sources that use the older or plainer name compiling without moving a field. */
    union {
        uint32_t reservedFlag;
        uint32_t scaleMode; /* nonzero: the output scales its pictures */
    };
    /* The same arrangement for the one byte at offset 32. */
    union {
        uint8_t reservedByte;
        uint8_t isProgressive;
    };
    /* Fills bytes 33 to 35, so the record ends at 36 with no unnamed bytes that could go out
       unset. */
    uint8_t padding[3];
} VyraVideoOutPortParam;
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOutPortParam, width) == 4, "width offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOutPortParam, height) == 8, "height offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOutPortParam, scaleMode) == 28, "scaleMode offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOutPortParam, reservedByte) == 32, "reservedByte offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOutPortParam, isProgressive) == 32, "isProgressive offset");
VIDEO_STATIC_ASSERT(sizeof(VyraVideoOutPortParam) == 36, "VyraVideoOutPortParam size");
/* An input's quality counters (reply of request 166). */
typedef struct VyraVideoViChrStatistics {
    /* The sizes are 16-bit here but 32-bit in the port records. A width of 7680 fits easily, as
       the limit is 65535. */
    uint16_t capWidth;
    uint16_t capHeight;
    /* One byte, so the highest rate it can show is 255. */
    uint8_t capFrameRate;
    uint8_t reserved5;
    uint16_t outWidth;
    uint16_t outHeight;
    /* Places outFrames at offset 12, on the 4-byte boundary it needs. */
    uint8_t reserved10[2];
    uint32_t outFrames;
    uint32_t capOvertimeCount;
} VyraVideoViChrStatistics;
VIDEO_STATIC_ASSERT(offsetof(VyraVideoViChrStatistics, capHeight) == 2, "capHeight offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoViChrStatistics, capFrameRate) == 4, "capFrameRate offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoViChrStatistics, outWidth) == 6, "outWidth offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoViChrStatistics, outHeight) == 8, "outHeight offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoViChrStatistics, outFrames) == 12, "outFrames offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoViChrStatistics, capOvertimeCount) == 16, "capOvertimeCount offset");
VIDEO_STATIC_ASSERT(sizeof(VyraVideoViChrStatistics) == 20, "VyraVideoViChrStatistics size");
/* The block for VyraVideoSetViPortEptzParam and VyraVideoGetViPortEptzParam. It is 788 bytes
   against 328 for the Ptzf block below, so the two need separate buffers. */
VYRA_VIDEO_OPAQUE_RECORD(VyraVideoEptzCtrlParam, 788);
VYRA_VIDEO_OPAQUE_RECORD(VyraVideoPtzfCtrlParam, 328);
/* How a frozen input is released (request 137): 3 an ordinary freeze or release, 2 a release that
 * waits for a key frame, with isIFrame set. */
typedef struct VyraVideoDefreezeStrategy {
    uint32_t strategy;
    uint8_t isIFrame;
    uint8_t reserved[3];
} VyraVideoDefreezeStrategy;
VIDEO_STATIC_ASSERT(offsetof(VyraVideoDefreezeStrategy, isIFrame) == 4, "isIFrame offset");
VIDEO_STATIC_ASSERT(sizeof(VyraVideoDefreezeStrategy) == 8, "VyraVideoDefreezeStrategy size");
/* A video callback for a port (request 71). The kind tells the video service the callback's real
 * signature: 0 int (*)(uint32_t value), 1 the window callback (kind, window, value). */
typedef void (*VyraVideoVioCallbackFunc)(void);
/* Couples a callback with the number that tells its signature. The generic pointer type loses that
   signature, so the caller must set kind to match the function it really passes: 0 for one taking
   a single value, 1 for the window callback. A wrong kind leads to a call with the wrong
   arguments. */
typedef struct VyraVideoVioCallbackParam {
    uint32_t kind;
    /* Puts callback at offset 8, where an 8-byte pointer is aligned. Named padding can be set to
       zero along with the rest. */
    uint32_t padding;
    VyraVideoVioCallbackFunc callback;
} VyraVideoVioCallbackParam;
VIDEO_STATIC_ASSERT(offsetof(VyraVideoVioCallbackParam, callback) == 8, "callback offset");
/* 4 + 4 + 8 bytes, which holds where a function pointer is 8 bytes wide; with 4-byte pointers the
   record would be 12 bytes and the build would stop here. */
VIDEO_STATIC_ASSERT(sizeof(VyraVideoVioCallbackParam) == 16, "VyraVideoVioCallbackParam size");

/* An overlay parameter block (request 159): a 36-byte header, then one of the bodies below. */
#define VYRA_VIDEO_OVERLAY_BODY_LEN 1044u
/* One fixed block of 36 + 1044 = 1080 bytes for each kind of overlay. overlayType decides how body
   is to be read: as VyraVideoOverlayImageBody for 3, and as VyraVideoOverlayTextBody for 0, 4 and
   5. The type and the body must therefore be set together. */
typedef struct VyraVideoOverlayHeader {
    uint8_t flag;     /* 1 when a capture control sends the block */
    uint8_t flags[2];
    uint8_t reserved3;
    uint32_t reserved4;
    uint32_t overlayType; /* 0 site name, 3 image, 4 watermark, 5 text banner */
    uint32_t ulWidth;
    uint32_t ulHeight;
    uint32_t ulDstRectL;
    uint32_t ulDstRectT;
    uint32_t ulDstRectR;
    uint32_t ulDstRectB;
    /* Starts at offset 36, a multiple of 4, so the words of either body are aligned within the
       block. A text body uses the first 284 bytes and leaves 1044 - 284 = 760 unused. */
    uint8_t body[VYRA_VIDEO_OVERLAY_BODY_LEN];
} VyraVideoOverlayHeader;
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOverlayHeader, flags) == 1, "flags offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOverlayHeader, overlayType) == 8, "overlayType offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOverlayHeader, ulWidth) == 12, "ulWidth offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOverlayHeader, ulDstRectL) == 20, "ulDstRectL offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOverlayHeader, ulDstRectB) == 32, "ulDstRectB offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOverlayHeader, body) == 36, "body offset");
VIDEO_STATIC_ASSERT(sizeof(VyraVideoOverlayHeader) == 1080, "VyraVideoOverlayHeader size");

/* The body of a text overlay (site name, banner) and of a watermark, whose path takes the text. */
typedef struct VyraVideoOverlayTextBody {
    /* Keeps the text at offset 4 of the body, which is byte 40 of the whole block. */
    uint32_t reserved0;
    char text[256];
    uint32_t fontSize;
    uint32_t fontColor;
    uint32_t backgroundColor;
    uint32_t alpha;
    uint8_t isTimeStamp;
    uint8_t fontBold;
    /* Covers bytes 278 and 279 after the two flag bytes, so that fontRule falls on 280. */
    uint8_t reserved278[2];
    uint32_t fontRule;
} VyraVideoOverlayTextBody;
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOverlayTextBody, text) == 4, "text offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOverlayTextBody, fontSize) == 260, "fontSize offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOverlayTextBody, alpha) == 272, "alpha offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOverlayTextBody, isTimeStamp) == 276, "isTimeStamp offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOverlayTextBody, fontBold) == 277, "fontBold offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOverlayTextBody, fontRule) == 280, "fontRule offset");
VIDEO_STATIC_ASSERT(sizeof(VyraVideoOverlayTextBody) == 284, "VyraVideoOverlayTextBody size");

/* The body of an image overlay. */
typedef struct VyraVideoOverlayImageBody {
    uint8_t reserved0[16];
    char path[1024];
    uint8_t reserved1040[4];
} VyraVideoOverlayImageBody;
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOverlayImageBody, path) == 16, "path offset");
/* The image body fills the block's body to the last byte: 16 + 1024 + 4 = 1044. A longer path
   field would need a larger VYRA_VIDEO_OVERLAY_BODY_LEN, and with it a larger block for the text
   overlays too. */
VIDEO_STATIC_ASSERT(sizeof(VyraVideoOverlayImageBody) == VYRA_VIDEO_OVERLAY_BODY_LEN, "VyraVideoOverlayImageBody size");
VYRA_VIDEO_OPAQUE_RECORD(VyraVideoWallPaperParam, 2048);
/* The 28 bytes that go ahead of the path in VyraVideoVerifyImage. For "/a.png" the request data is
   28 + 6 + 1 = 35 bytes, counting the terminator. */
VYRA_VIDEO_OPAQUE_RECORD(VyraVideoImageRequirement, 28);
/* The eight bytes returned by VyraVideoGetCapability, whose type argument selects what is asked
   for; the record itself does not say which type it answers. */
VYRA_VIDEO_OPAQUE_RECORD(VyraVideoCapability, 8);
/* What the engine offers for one engine codec type (entry i of the encode capability). */
typedef struct VyraVideoEncodeCodecCap {
    uint8_t isSupport;
    uint8_t reserved1[3];
    /* A macroblock is 16x16 pixels, and partial ones count as whole. 1920x1080 gives 120 x 68 =
       8160 blocks per frame, so 30 frames a second need 8160 x 30 = 244800 here. */
    uint32_t blocksPs; /* macroblocks per second */
    /* Limits the picture's area apart from its sides: a size may keep within maxWidth and
       maxHeight and still have too many blocks. */
    uint32_t blockspf; /* macroblocks per frame */
    uint32_t maxWidth;
    uint32_t minWidth;
    uint32_t maxHeight;
    uint32_t minHeight;
    uint32_t bandwidth;
    uint32_t h264MaxLevel;
    uint32_t h265MaxLevel;
    uint8_t isSvc;
    /* Indexed by profile number, one byte each at offsets 41 to 46; an index of 6 would read the
       first FEC flag. */
    uint8_t profile[6]; /* support flags of the profile indexes 0..5 */
    uint8_t fec[3];     /* support flags of the FEC types 0, 1 and 2 */
    /* Bytes 50 and 51 round the entry up to 52, a multiple of 4, so entries follow each other in
       the array without hidden padding. */
    uint8_t reserved50[2];
} VyraVideoEncodeCodecCap;
VIDEO_STATIC_ASSERT(offsetof(VyraVideoEncodeCodecCap, blocksPs) == 4, "blocksPs offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoEncodeCodecCap, bandwidth) == 28, "bandwidth offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoEncodeCodecCap, h265MaxLevel) == 36, "h265MaxLevel offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoEncodeCodecCap, isSvc) == 40, "isSvc offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoEncodeCodecCap, profile) == 41, "profile offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoEncodeCodecCap, fec) == 47, "fec offset");
VIDEO_STATIC_ASSERT(sizeof(VyraVideoEncodeCodecCap) == 52, "VyraVideoEncodeCodecCap size");

/* 14 entries of 52 bytes take 728 bytes, and with maxChannel before them the reply is 732. */
#define VYRA_VIDEO_ENC_CODEC_TYPES 14u
/* The encoder channels and one entry per engine codec type (request 98). */
typedef struct VyraVideoEncodeCapability {
    uint32_t maxChannel;
    /* The index is the engine's codec type and the entry does not repeat it, so entries must not
       be sorted or packed. Look at isSupport before using an entry's limits. */
    VyraVideoEncodeCodecCap codec[VYRA_VIDEO_ENC_CODEC_TYPES];
} VyraVideoEncodeCapability;
VIDEO_STATIC_ASSERT(offsetof(VyraVideoEncodeCapability, codec) == 4, "codec offset");
VIDEO_STATIC_ASSERT(sizeof(VyraVideoEncodeCapability) == 732, "VyraVideoEncodeCapability size");
/* One engine decoder type of the decode capability. */
typedef struct VyraVideoDecodeCodecCap {
    /* Close to the encoder's entry but not the same: it has no blocks-per-frame word and no
       levels, and it adds isTile. maxWidth is therefore at 8 here and at 12 there, so code that
       reads one cannot be reused for the other by a cast. */
    uint8_t support;
    uint8_t reserved1[3];
    uint32_t blocksPs;
    uint32_t maxWidth;
    uint32_t minWidth;
    uint32_t maxHeight;
    uint32_t minHeight;
    uint8_t isSvc;
    uint8_t isTile;
    uint8_t profiles[6]; /* support flags of the profile indexes 0..5 */
    uint8_t fecs[3];     /* support flags of the FEC types 0, 1 and 2 */
    /* Byte 35, which completes the 36-byte entry after the FEC flags at 32 to 34. */
    uint8_t reserved35;
} VyraVideoDecodeCodecCap;
VIDEO_STATIC_ASSERT(offsetof(VyraVideoDecodeCodecCap, blocksPs) == 4, "blocksPs offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoDecodeCodecCap, maxWidth) == 8, "maxWidth offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoDecodeCodecCap, maxHeight) == 16, "maxHeight offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoDecodeCodecCap, isSvc) == 24, "isSvc offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoDecodeCodecCap, isTile) == 25, "isTile offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoDecodeCodecCap, profiles) == 26, "profiles offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoDecodeCodecCap, fecs) == 32, "fecs offset");
VIDEO_STATIC_ASSERT(sizeof(VyraVideoDecodeCodecCap) == 36, "VyraVideoDecodeCodecCap size");

/* 14 entries of 36 bytes take 504 bytes, and with maxChannel the reply is 508. The encoder has its
   own constant of the same value; the two arrays do not depend on each other. */
#define VYRA_VIDEO_DEC_CODEC_TYPES 14u
/* The decoder channels and one entry per engine decoder type (request 99). */
typedef struct VyraVideoDecodeCapability {
    uint32_t maxChannel;
    /* Indexed by the engine's decoder type, in the same manner as the encoder's table. */
    VyraVideoDecodeCodecCap codec[VYRA_VIDEO_DEC_CODEC_TYPES];
} VyraVideoDecodeCapability;
VIDEO_STATIC_ASSERT(offsetof(VyraVideoDecodeCapability, codec) == 4, "codec offset");
VIDEO_STATIC_ASSERT(sizeof(VyraVideoDecodeCapability) == 508, "VyraVideoDecodeCapability size");

/* Output sources: picNum at 0, sub-pictures of 164 bytes from 24. */
#define VYRA_VIDEO_SUBPIC_OFFSET 24u
/* The step from one entry to the next, not the size of the sub-picture record. An entry is 20
   bytes, the last four being the layer word, followed by the 144-byte record. For entry 1 the
   layer is at 20 + 164 = 184 and the record at 24 + 164 = 188. */
#define VYRA_VIDEO_SUBPIC_LEN 164u
/* A count followed by room for 25 entries. The last one, entry 24, starts at 4 + 164 x 24 = 3940
   and ends at 4104, exactly the end of the record. Its fields are reached by offset, because the
   entries are kept as bytes. */
typedef struct VyraVideoOutMultiPic {
    /* Must not exceed VYRA_VIDEO_MAX_SUBPIC_NUM, as a 26th entry would lie outside the record. */
    uint32_t picNum;
    uint8_t bytes[4100];
} VyraVideoOutMultiPic;
VIDEO_STATIC_ASSERT(sizeof(VyraVideoOutMultiPic) == 4104, "VyraVideoOutMultiPic size");

/* One sub-picture of an output source (144 bytes, from byte 4 of its 164-byte entry's
 * second part: entry i starts at 4 + 164 * i and holds this record from its byte 20). */
typedef struct VyraVideoSubPicFullParam {
    /* Read this before vi, whose number means a capture in one case and a decoder in the other. */
    uint8_t df; /* 0 capture source, 1 decoder source */
    uint8_t reserved1[3];
    uint32_t vi; /* capture id or decoder number */
    uint8_t isSf; /* the target is a surface */
    uint8_t reserved9[3];
    uint32_t sf;
    uint32_t w, h;
    uint32_t cs; /* colour space */
    uint8_t isMr;
    uint8_t flag29;
    uint8_t reserved30[2];
    uint32_t md; /* show mode */
    uint32_t ra; /* rotation */
    /* The two rectangles stand one after the other, at bytes 40 to 55 and 56 to 71. Both give a
       position followed by a size, unlike the overlay header. */
    uint32_t p[4];  /* position x, y, w, h */
    uint32_t p2[4]; /* the second rectangle */
    uint8_t reserved72[72];
} VyraVideoSubPicFullParam;
VIDEO_STATIC_ASSERT(offsetof(VyraVideoSubPicFullParam, md) == 32, "md offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoSubPicFullParam, p) == 40, "p offset");
VIDEO_STATIC_ASSERT(sizeof(VyraVideoSubPicFullParam) == 144, "VyraVideoSubPicFullParam size");
/* The word before an entry's sub-picture (4 bytes before VYRA_VIDEO_SUBPIC_OFFSET): its layer. */
#define VYRA_VIDEO_SUBPIC_LAYER_OFFSET 20u

/* Sent by VyraVideoVoSetDisplayMode, which takes no port or engine number beside it. The sizes add
   up as 4 + 12 + 4 + 84 = 104 bytes. */
typedef struct VyraVideoOutDisplayInfo {
    uint32_t displayMode; /* 0, 1 or 2 */
    uint8_t reserved[12];
    uint32_t fps;
    uint8_t rest[84];
} VyraVideoOutDisplayInfo;
VIDEO_STATIC_ASSERT(offsetof(VyraVideoOutDisplayInfo, fps) == 16, "fps offset");
VIDEO_STATIC_ASSERT(sizeof(VyraVideoOutDisplayInfo) == 104, "VyraVideoOutDisplayInfo size");

/* Describes the application window to capture. It has the same 280 bytes as VyraVideoSnapshotParam
   and also holds a 256-byte appName, but at offset 0 instead of 8, so a size check cannot tell the
   two apart. */
typedef struct VyraVideoInAppParam {
    char appName[256];
    uint32_t taskHandle; /* a window handle; must not be 0 */
    uint32_t value1;
    uint32_t value2;
    uint32_t value3;
    int32_t value4;
    int32_t value5;
} VyraVideoInAppParam;
VIDEO_STATIC_ASSERT(offsetof(VyraVideoInAppParam, taskHandle) == 256, "taskHandle offset");
VIDEO_STATIC_ASSERT(sizeof(VyraVideoInAppParam) == 280, "VyraVideoInAppParam size");

/* Carried as the client sends it; the shared-memory type travels in the header's ulParam2. */
typedef struct VyraVideoSnapshotParam {
    /* This word and the next push appName to offset 8 and taskId to 264. */
    uint32_t inputId;
    uint32_t captureType;
    char appName[256];
    uint32_t taskId;
    uint32_t width;
    uint32_t height;
    /* Four words follow appName: taskId, width, height and this one, at 264, 268, 272 and 276,
       which closes the record at 280. */
    uint32_t format;
} VyraVideoSnapshotParam;
VIDEO_STATIC_ASSERT(offsetof(VyraVideoSnapshotParam, taskId) == 264, "taskId offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoSnapshotParam, width) == 268, "width offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoSnapshotParam, height) == 272, "height offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoSnapshotParam, format) == 276, "format offset");
VIDEO_STATIC_ASSERT(sizeof(VyraVideoSnapshotParam) == 280, "VyraVideoSnapshotParam size");

/* Start, end, callback, version. */
VYRA_VIDEO_INTERFACE_API int VyraVideoInit(void);
VYRA_VIDEO_INTERFACE_API int VyraVideoExit(void);
/* The record comes by value, so the caller's own variable may go out of scope after the call. Set
   each unused address to null rather than leave it unset. */
VYRA_VIDEO_INTERFACE_API int VyraVideoSetCallback(VyraVideoCallback callback);
/* Gives back the notification function alone; the four RTP addresses have no getter in this
   interface. */
VYRA_VIDEO_INTERFACE_API VyraVideoNotifyFunc VyraVideoGetCallbackPtr(void);
/* size is the room at dest in bytes; see the version text above for how much it needs. */
VYRA_VIDEO_INTERFACE_API int VyraVideoGetVersion(char *dest, uint32_t size);

/* Camera. */
VYRA_VIDEO_INTERFACE_API int VyraVideoCamGetPresetCount(uint32_t *count);
/* The array belongs to the caller and needs room for count records of 8 bytes: 32 bytes for four
   presets. VyraVideoCamGetPresetCount gives the number to allocate. */
VYRA_VIDEO_INTERFACE_API int VyraVideoCamQueryPreset(uint32_t engine, VyraVideoCamPresetInfo *presets, uint32_t count);
VYRA_VIDEO_INTERFACE_API int VyraVideoCamSetPreset(uint32_t engine, const VyraVideoCamPresetInfo *preset);
VYRA_VIDEO_INTERFACE_API int VyraVideoCamGetBoundaryState(uint32_t engine, VyraVideoCamBoundaryState *state);
/* The buffer is not const, so it may carry data back as well as in; pass writable memory, not a
   string constant. */
VYRA_VIDEO_INTERFACE_API int VyraVideoCamControl(uint32_t engine, uint32_t command, void *buffer, uint32_t length);
VYRA_VIDEO_INTERFACE_API int VyraVideoRealTimeCalibrate(uint32_t position);
VYRA_VIDEO_INTERFACE_API int VyraVideoStopRealTimeCalibrate(void);
/* This call and the next have no output argument, so the caller directly receives nothing but the
   int result. */
VYRA_VIDEO_INTERFACE_API int VyraVideoCamGetPreset(void);
VYRA_VIDEO_INTERFACE_API int VyraVideoCamGetPosition(void);

/* Port counts and lists. */
VYRA_VIDEO_INTERFACE_API int VyraVideoGetViCount(uint32_t *count);
VYRA_VIDEO_INTERFACE_API int VyraVideoGetVoCount(uint32_t *count);
/* The caller supplies the array, with count as its length in records, not bytes. Ask
   VyraVideoGetViCount for the number first. */
VYRA_VIDEO_INTERFACE_API int VyraVideoGetViPort(VyraVideoInPortInfo *infos, uint32_t count);
/* Output records are larger than input ones: two of them take 2 x 2376 = 4752 bytes. */
VYRA_VIDEO_INTERFACE_API int VyraVideoGetVoPort(VyraVideoOutPortInfo *infos, uint32_t count);

/* Video input ports. */
VYRA_VIDEO_INTERFACE_API int VyraVideoViOpen(uint32_t port, uint32_t *engine);
/* Takes the engine number that VyraVideoViOpen wrote, not the port number given to that call. The
   two are both plain uint32_t, so the compiler does not notice a mix-up. */
VYRA_VIDEO_INTERFACE_API int VyraVideoViClose(uint32_t engine);
VYRA_VIDEO_INTERFACE_API int VyraVideoViSetParam(uint32_t engine, const VyraVideoInPortParam *param);
/* Leaves param as it was when the result is not 0, so check the result before changing and sending
   the record back. */
VYRA_VIDEO_INTERFACE_API int VyraVideoViGetParam(uint32_t engine, VyraVideoInPortParam *param);
VYRA_VIDEO_INTERFACE_API int VyraVideoViGetQueHandle(uint32_t engine, uint32_t *handle);
VYRA_VIDEO_INTERFACE_API int VyraVideoViConnect(uint32_t engine, uint32_t stream);
VYRA_VIDEO_INTERFACE_API int VyraVideoViDisconnect(uint32_t engine, uint32_t stream);
VYRA_VIDEO_INTERFACE_API int VyraVideoViStart(uint32_t engine);
VYRA_VIDEO_INTERFACE_API int VyraVideoViStop(uint32_t engine);
VYRA_VIDEO_INTERFACE_API int VyraVideoViModifyInput(uint32_t engine, uint32_t stream);
/* strategies points to VyraVideoDefreezeStrategy records that the call reads and does not change. */
VYRA_VIDEO_INTERFACE_API int VyraVideoViFreeze(uint32_t engine, uint8_t freeze, const VyraVideoDefreezeStrategy *strategies,
                                               uint32_t length);
VYRA_VIDEO_INTERFACE_API int VyraVideoViSetEptzMoveSpeed(uint32_t engine, uint32_t speed);
/* Takes a port number like VyraVideoViOpen, not an engine number, and so does the call below. */
VYRA_VIDEO_INTERFACE_API int VyraVideoViEnable(uint32_t port);
VYRA_VIDEO_INTERFACE_API int VyraVideoViDisable(uint32_t port);
VYRA_VIDEO_INTERFACE_API int VyraVideoSetVirtualViSrc(uint32_t engine, const char *filePath);
VYRA_VIDEO_INTERFACE_API int VyraVideViGetChrStatistics(uint32_t engine, VyraVideoViChrStatistics *statistics);
VYRA_VIDEO_INTERFACE_API int VyraVideoSetAppCaptureParam(uint32_t engine, const VyraVideoInAppParam *param);
/* The two setters here take a port, while the matching getters take an engine number. Code that
   sets a value and reads it back needs both numbers at hand. */
VYRA_VIDEO_INTERFACE_API int VyraVideoSetViPortEptzParam(uint32_t port, const VyraVideoEptzCtrlParam *param);
VYRA_VIDEO_INTERFACE_API int VyraVideoSetViPortPtzfParam(uint32_t port, const VyraVideoPtzfCtrlParam *param);
VYRA_VIDEO_INTERFACE_API int VyraVideoGetViPortEptzParam(uint32_t engine, VyraVideoEptzCtrlParam *param);
VYRA_VIDEO_INTERFACE_API int VyraVideoGetViPortPtzfParam(uint32_t engine, VyraVideoPtzfCtrlParam *param);
VYRA_VIDEO_INTERFACE_API int VyraVideoExecutViPortTrackingParam(uint32_t engine);
/* The answer is a single byte; a pointer to a wider integer would have only one of its bytes
   written. */
VYRA_VIDEO_INTERFACE_API int VyraVideoGetViPortPtStatus(uint32_t engine, uint8_t *flag);
VYRA_VIDEO_INTERFACE_API int VyraVideoGetViPortAFStatus(uint32_t engine, uint8_t *flag);
VYRA_VIDEO_INTERFACE_API int VyraVideoSetViFaceQueHandle(uint32_t engine, uint32_t queue);
/* The record is read through a pointer, and its kind must agree with the function in callback. */
VYRA_VIDEO_INTERFACE_API int VyraVideoSetVioCallback(uint32_t engine, const VyraVideoVioCallbackParam *param);
VYRA_VIDEO_INTERFACE_API int VyraVideoReplaceInput(void);

/* Video output ports and display. */
VYRA_VIDEO_INTERFACE_API int VyraVideoVoOpen(uint32_t port, uint32_t *engine);
/* As on the input side, this needs the number that VyraVideoVoOpen wrote, not the port. */
VYRA_VIDEO_INTERFACE_API int VyraVideoVoClose(uint32_t engine);
VYRA_VIDEO_INTERFACE_API int VyraVideoVoSetParam(uint32_t engine, const VyraVideoOutPortParam *param);
VYRA_VIDEO_INTERFACE_API int VyraVideoVoGetParam(uint32_t engine, VyraVideoOutPortParam *param);
/* The offsets are signed, so an output may also be moved left or up. */
VYRA_VIDEO_INTERFACE_API int VyraVideoVoSetOffset(uint32_t engine, int32_t x, int32_t y);
VYRA_VIDEO_INTERFACE_API int VyraVideoVoSetQueHandle(uint32_t engine, uint32_t queue);
VYRA_VIDEO_INTERFACE_API int VyraVideoVoSetSrc(uint32_t engine, const VyraVideoOutMultiPic *multiPic);
VYRA_VIDEO_INTERFACE_API int VyraVideoVoStart(uint32_t engine);
VYRA_VIDEO_INTERFACE_API int VyraVideoVoStop(uint32_t engine);
/* The window is passed as an integer wide enough for a pointer: 8 bytes on a 64-bit build, 4 on a
   32-bit one. A uint32_t would cut a 64-bit handle. */
VYRA_VIDEO_INTERFACE_API int VyraVideoVoNotifyWindowDestroyed(uint32_t engine, uintptr_t window);
VYRA_VIDEO_INTERFACE_API int VyraVideoVoEnable(uint32_t port);
VYRA_VIDEO_INTERFACE_API int VyraVideoVoDisable(uint32_t port);
VYRA_VIDEO_INTERFACE_API int VyraVideoVoSetDisplayMode(const VyraVideoOutDisplayInfo *displayInfo);
VYRA_VIDEO_INTERFACE_API int VyraVideoVoSetDefaultImage(uint32_t engine, uint32_t imageParam, const char *filePath);
VYRA_VIDEO_INTERFACE_API int VyraVideoVoSetByomSrEnable(uint8_t enable);
/* count is the number of windows, not bytes: three windows are an array of 12 bytes. The handles
   are 32 bits wide here, unlike the uintptr_t in VyraVideoVoNotifyWindowDestroyed. */
VYRA_VIDEO_INTERFACE_API int VyraVideoAddFilterWindows(uint32_t engine, uint32_t count, const uint32_t *windows);
VYRA_VIDEO_INTERFACE_API int VyraVideoDeleteFilterWindows(uint32_t engine, uint32_t count, const uint32_t *windows);
VYRA_VIDEO_INTERFACE_API int VyraVideoGetOrientation(void);

/* Overlays, snapshot, loops, wallpaper, annotation and the rest. */
VYRA_VIDEO_INTERFACE_API int VyraVideoCreateOverlayChannel(uint32_t engine, uint16_t overlayType, uint32_t *channel);
VYRA_VIDEO_INTERFACE_API int VyraVideoGetOverlayQueHandle(uint32_t channel, uint32_t *handle);
/* Takes the channel number that VyraVideoCreateOverlayChannel wrote. The pointer must lead to a
   whole 1080-byte block even when the overlay is a short text, because the body is part of the
   header type. */
VYRA_VIDEO_INTERFACE_API int VyraVideoSetOverlayParam(uint32_t channel, const VyraVideoOverlayHeader *header);
/* The channel number should not be used again after this, until another create call hands it out. */
VYRA_VIDEO_INTERFACE_API int VyraVideoDestroyOverlayChannel(uint32_t channel);
VYRA_VIDEO_INTERFACE_API int VyraVideoEnableOverlay(uint32_t channel, uint8_t enable);
/* The memory type is an argument of its own because the parameter record has no field for it. */
VYRA_VIDEO_INTERFACE_API int VyraVideoGetSnapshot(const VyraVideoSnapshotParam *param, uint32_t memoryType, uint32_t value);
VYRA_VIDEO_INTERFACE_API int VyraVideoSetStreamLoop(uint32_t encStream, uint32_t decStream, uint32_t mode, uint32_t *loop);
/* The loop number is 16 bits wide here, though VyraVideoSetStreamLoop writes it as 32. Passing the
   32-bit value keeps its low half, so 65537 would arrive as 1; the number must stay below 65536. */
VYRA_VIDEO_INTERFACE_API int VyraVideoSetStreamLoopEnable(uint16_t loop, uint8_t enable);
VYRA_VIDEO_INTERFACE_API int VyraVideoSetDynamicWallpapersStm(const VyraVideoWallPaperParam *param);
VYRA_VIDEO_INTERFACE_API int VyraVideoSetAnnotationStatus(uint16_t engine, uint32_t status, uint8_t flag);
/* The path travels as request data after the 28-byte requirement, with its terminator. */
VYRA_VIDEO_INTERFACE_API int VyraVideoVerifyImage(const char *filePath, const VyraVideoImageRequirement *requirement);
VYRA_VIDEO_INTERFACE_API int VyraVideoSetPrivacyCoverState(uint8_t state);
VYRA_VIDEO_INTERFACE_API int VyraVideoGetCapability(uint32_t type, VyraVideoCapability *capability);
VYRA_VIDEO_INTERFACE_API int VyraVideoGetEncodeCapability(VyraVideoEncodeCapability *capability);
VYRA_VIDEO_INTERFACE_API int VyraVideoGetDecodeCapability(VyraVideoDecodeCapability *capability);
/* Both handles are passed as uintptr_t, so that the header needs no Java native interface types
   and still carries a full pointer. */
VYRA_VIDEO_INTERFACE_API int VyraVideoSetAndroidContext(uintptr_t javaVm, uintptr_t javaContext);
VYRA_VIDEO_INTERFACE_API int VyraVideoSetAndroidProjection(uint32_t resultCode, uint32_t value);

/* Shared-memory queues. */
#define VYRA_VIDEO_QUEUE_NAME_PREFIX "vid_2k_2000_"
#define VYRA_VIDEO_QUEUE_SIZE_CLASS 1u
/* The number of buffers in one queue, not their size. */
#define VYRA_VIDEO_QUEUE_BUFFERS 2000u
#define VYRA_VIDEO_QUEUE_MODULE "VIDEO"
#define VYRA_VIDEO_QUEUE_MAP_NAME_LEN 96u /* at most 95 characters and the terminator */
/* Attaches the video service to the named queue map: 1 for a null or too long name, 2 for a
 * name holding CR or LF (nothing sent), else the service's result. */
VYRA_VIDEO_INTERFACE_API int VyraVideoAdvancedQueueClientInit(const char *serverName);
/* Creates a queue of 2000 buffers, attaches "VIDEO" to it and hands it to the service. The
 * out-argument is 1 until the creation succeeds; later failures leave the queue as it is. */
VYRA_VIDEO_INTERFACE_API int VyraVideoBuffCreateQueue(uint32_t *memQueId);
/* Also the way to clean up after a failed VyraVideoBuffCreateQueue: a value other than 1 in its
   out-argument then names a queue that was created and still exists. */
VYRA_VIDEO_INTERFACE_API int VyraVideoBuffDestroyQueue(uint32_t memQueId);
/* Switches a queue on or off in this process: 0, or 1 when the OS layer refuses. */
VYRA_VIDEO_INTERFACE_API int VyraVideoActivateQueue(uint32_t queueId, uint8_t enable);

/* ---- Encoder, decoder, mouse and UVC streams ------------------------------------------------ */

#define VYRA_VIDEO_ENC_SVC_SW 3u
/* The encoder's constant with the same suffix is 3, so the two cannot stand in for each other. */
#define VYRA_VIDEO_DEC_SVC_SW 10u
#define VYRA_VIDEO_UVC_MAX_STREAM 7u
/* The size of one VyraVideoSpecEncStatus or VyraVideoSpecDecStatus, both declared as 32 bytes; the
   three numbers have to change together. */
#define VYRA_VIDEO_STATUS_ENTRY_LEN 32u
#define VYRA_VIDEO_FEC_LOG_PERIOD 1000u

/* The main encoder settings, 72 bytes. Which fields count depends on codecType, so a change of
   codec also means a fresh look at compQuality and profile. Rate control and bandwidth limits are
   kept apart in VyraVideoEncParamEx. */
typedef struct VyraVideoEncParam {
    uint32_t codecType;
    uint32_t payloadType;
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t bitRate;
    uint32_t secType;
    uint8_t isSvc;
    uint8_t reserved1[3];
    uint32_t stmType;
    uint32_t effect;
    uint32_t compQuality; /* codec type 6 (MJPEG) only */
    int32_t profile;      /* codec types 0 and 1 (H.264) only */
    /* Fills bytes 48 to 55; with the seven bytes after isDtFmtCfg it brings dtFmtCap to offset 64. */
    uint8_t reserved2[8];
    uint8_t isDtFmtCfg;
    uint8_t reserved3[7];
    /* Widen the high word before joining the halves: ((uint64_t)dtFmtCapHigh << 32) | dtFmtCap.
       Bit 35 of the set, for example, is bit 3 of the high word, value 8. */
    uint32_t dtFmtCap;     /* the display-format capability set: its low 32 bits */
    uint32_t dtFmtCapHigh; /* and its high 32 bits */
} VyraVideoEncParam;
VIDEO_STATIC_ASSERT(offsetof(VyraVideoEncParam, isSvc) == 28, "isSvc offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoEncParam, effect) == 36, "effect offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoEncParam, compQuality) == 40, "compQuality offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoEncParam, profile) == 44, "profile offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoEncParam, dtFmtCapHigh) == 68, "dtFmtCapHigh offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoEncParam, stmType) == 32, "stmType offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoEncParam, isDtFmtCfg) == 56, "isDtFmtCfg offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoEncParam, dtFmtCap) == 64, "dtFmtCap offset");
VIDEO_STATIC_ASSERT(sizeof(VyraVideoEncParam) == 72, "VyraVideoEncParam size");

/* Extended stream settings, used for encoders and, through VyraVideoUvcSetStmParamEx, for UVC
   streams as well. A change of layout or range touches both. */
typedef struct VyraVideoEncParamEx {
    uint32_t lineBdw;      /* 64..50000 */
    uint32_t FlowCtrlMode; /* 0..2 */
    uint32_t rcMode;       /* 0..4 */
    /* Three one-byte switches and a reserved byte make up the word at offset 12, so adaptMode
       follows at 16. */
    uint8_t SkipFrame;
    uint8_t enSurperFr;
    uint8_t enAuxDelay;
    uint8_t reserved;
    uint32_t adaptMode;    /* 0..4 */
    uint32_t reserved2;
} VyraVideoEncParamEx;
VIDEO_STATIC_ASSERT(offsetof(VyraVideoEncParamEx, adaptMode) == 16, "adaptMode offset");
VIDEO_STATIC_ASSERT(sizeof(VyraVideoEncParamEx) == 24, "VyraVideoEncParamEx size");

typedef struct VyraVideoFecParam {
    /* A 32-bit float among integer words. It has to be assigned as a float; storing an integer's
       bits in these four bytes would give a quite different rate. */
    float lossRate;
    uint32_t constLostNum;
} VyraVideoFecParam;
VIDEO_STATIC_ASSERT(sizeof(VyraVideoFecParam) == 8, "VyraVideoFecParam size");

/* Codec-specific encoder parameters as a client writes them. */
typedef struct VyraVideoH263Param {
    uint8_t multiGobMode;
    uint8_t reserved1[3];
    int32_t auxFmt;
} VyraVideoH263Param;
VIDEO_STATIC_ASSERT(sizeof(VyraVideoH263Param) == 8, "VyraVideoH263Param size");

typedef struct VyraVideoH26xParam {
    uint32_t rtpType;
    uint32_t profile;
    uint32_t level;
    uint32_t sliceMode;
} VyraVideoH26xParam;
VIDEO_STATIC_ASSERT(sizeof(VyraVideoH26xParam) == 16, "VyraVideoH26xParam size");

/* Eight words with no padding. It is not a short form of VyraVideoEncParam: frameRate and bitRate
   are absent, so secType is at 16 instead of 24, and isSvc is a whole word here instead of one
   byte. */
typedef struct VyraVideoDecParam {
    uint32_t codecType;
    uint32_t payloadType;
    uint32_t width;
    uint32_t height;
    uint32_t secType;
    uint32_t isSvc;
    uint32_t strmTyp;
    uint32_t transType;
} VyraVideoDecParam;
VIDEO_STATIC_ASSERT(offsetof(VyraVideoDecParam, strmTyp) == 24, "strmTyp offset");
VIDEO_STATIC_ASSERT(sizeof(VyraVideoDecParam) == 32, "VyraVideoDecParam size");

VYRA_VIDEO_OPAQUE_RECORD(VyraVideoDecParamEx, 8);
/* The encoder's current picture: what the service reports for request 90. */
typedef struct VyraVideoEncStatus {
    uint32_t reserved0;
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t bitRate;
    uint32_t codecFamily; /* 1 H.264, 2 H.265, else not filled */
    /* Read it only when codecFamily is 1 or 2; for other codecs neither word is filled. */
    uint32_t codecInfo;   /* the encoder's codec word, with codecFamily */
} VyraVideoEncStatus;
VIDEO_STATIC_ASSERT(offsetof(VyraVideoEncStatus, codecFamily) == 20, "codecFamily offset");
VIDEO_STATIC_ASSERT(sizeof(VyraVideoEncStatus) == 28, "VyraVideoEncStatus size");

/* The decoder's received picture: what the service reports for request 93. */
typedef struct VyraVideoDecStatus {
    uint32_t width;
    uint32_t height;
    float frameRate;
    uint32_t bitRate;
    uint32_t frameRateWhole; /* the frame rate without its fraction */
    uint32_t payloadType;
    uint32_t profile;
} VyraVideoDecStatus;
VIDEO_STATIC_ASSERT(offsetof(VyraVideoDecStatus, payloadType) == 20, "payloadType offset");
VIDEO_STATIC_ASSERT(sizeof(VyraVideoDecStatus) == 28, "VyraVideoDecStatus size");
/* One entry of the array that VyraVideoEncoderGetStatusInfos fills; the decoder's entry below has
   the same size but its own type. */
VYRA_VIDEO_OPAQUE_RECORD(VyraVideoSpecEncStatus, 32);
VYRA_VIDEO_OPAQUE_RECORD(VyraVideoSpecDecStatus, 32);
/* The encoder's channel quality (request 92). Words the service cannot measure read 0xFFFFFFFF. */
typedef struct VyraVideoEncChrStatistics {
    uint32_t W, H;
    uint32_t keyRR, refRR, noRRR;       /* redundancy rates of key, reference and other frames */
    uint32_t eMaxBRS, eMinBRS, eCurBRS; /* bit rates, kbit/s */
    uint32_t sFIR, sFIRKeyC, sFIRArq, sFIRFC;
    uint32_t maxED, minED, meanED, curED; /* encoding delays */
    /* The 18 words up to here take 72 bytes, a multiple of 8, so the 64-bit counters after them
       are aligned without hidden padding. Words should be added or removed in pairs. */
    uint32_t notMeasured[2];
    uint64_t eFC, sFC; /* encoded and sent frames */
    uint64_t eBO, rBO; /* encoded and redundancy bytes */
    uint64_t eOTC;     /* encodings over time */
    /* 16 bits wide, so it can show no more than 65535, while meanED has 32 bits. */
    uint16_t meanEDShort;
    uint16_t reserved114;
    uint32_t eOTCWord, eDOTC;
    /* Ends the record at 128, a multiple of the 8 bytes by which its 64-bit members are aligned. */
    uint32_t reserved124;
} VyraVideoEncChrStatistics;
VIDEO_STATIC_ASSERT(offsetof(VyraVideoEncChrStatistics, sFIR) == 32, "sFIR offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoEncChrStatistics, curED) == 60, "curED offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoEncChrStatistics, eFC) == 72, "eFC offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoEncChrStatistics, eOTC) == 104, "eOTC offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoEncChrStatistics, meanEDShort) == 112, "meanEDShort offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoEncChrStatistics, eDOTC) == 120, "eDOTC offset");
VIDEO_STATIC_ASSERT(sizeof(VyraVideoEncChrStatistics) == 128, "VyraVideoEncChrStatistics size");

/* The decoder's channel quality (request 95). */
typedef struct VyraVideoDecChrStatistics {
    uint32_t W, H;
    uint32_t maxDD, minDD, meanDD, curDD; /* decoding delays; curDD not measured */
    uint32_t dEC;
    uint32_t noDDC, noDDCNext;
    /* Moves rFC from 36 to 40, the next multiple of 8; without it the compiler would insert the
       same four bytes unnamed. */
    uint32_t reserved36;
    uint64_t rFC, FC; /* received and decoded frames */
    uint64_t BO, rFFC;
    uint64_t rRB;
    uint32_t OTC;
    uint32_t reserved84;
    uint32_t NKFS, NKFC, KFS, KFC; /* non-key and key frame sizes and counts */
    uint32_t meanDDWord, OTCWord, DOTC, ptE;
    uint32_t secE, pfE;
    /* Two 16-bit values share the word at 128, which leaves IFE at 132 and the 64-bit counters at
       136. */
    uint16_t shortA, shortB;
    uint32_t IFE;
    uint64_t O200C, O400C, O650C, OT; /* decodings over 200, 400 and 650 ms, and over time */
    uint32_t rKFC;
    /* Three words that round the end up from 172 to 184, which is 23 x 8. */
    uint32_t rKFCNext[3];
} VyraVideoDecChrStatistics;
VIDEO_STATIC_ASSERT(offsetof(VyraVideoDecChrStatistics, rFC) == 40, "rFC offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoDecChrStatistics, OTC) == 80, "OTC offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoDecChrStatistics, NKFS) == 88, "NKFS offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoDecChrStatistics, shortA) == 128, "shortA offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoDecChrStatistics, IFE) == 132, "IFE offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoDecChrStatistics, O200C) == 136, "O200C offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoDecChrStatistics, rKFC) == 168, "rKFC offset");
VIDEO_STATIC_ASSERT(sizeof(VyraVideoDecChrStatistics) == 184, "VyraVideoDecChrStatistics size");
/* Read by VyraVideoLocalMouseSetParam; the remote mouse has no call that takes it. */
VYRA_VIDEO_OPAQUE_RECORD(VyraVideoMouseParam, 8);
VYRA_VIDEO_OPAQUE_RECORD(VyraVideoPicBaseParam, 16);
VYRA_VIDEO_OPAQUE_RECORD(VyraVideoUvcParam, 64);

/* Writes the stream number that the other encoder calls take. On a non-zero result *stream is
   untouched, so check the result before using the number. */
VYRA_VIDEO_INTERFACE_API int VyraVideoEncoderCreate(uint32_t *stream);
VYRA_VIDEO_INTERFACE_API int VyraVideoEncoderDelete(uint32_t stream);
VYRA_VIDEO_INTERFACE_API int VyraVideoEncoderSetParam(uint32_t stream, const VyraVideoEncParam *param);
VYRA_VIDEO_INTERFACE_API int VyraVideoEncoderSetParamEx(uint32_t stream, const VyraVideoEncParamEx *param);
/* Returns the same record that VyraVideoEncoderSetParam takes, so one field can be changed by
   reading, patching and writing back. */
VYRA_VIDEO_INTERFACE_API int VyraVideoEncoderGetParam(uint32_t stream, VyraVideoEncParam *param);
VYRA_VIDEO_INTERFACE_API int VyraVideoEncoderGetParamEx(uint32_t stream, VyraVideoEncParamEx *param);
VYRA_VIDEO_INTERFACE_API int VyraVideoEncoderSetFecParam(uint32_t stream, const VyraVideoFecParam *fec);
/* The stream number has 16 bits here and 32 in the other encoder calls; a value above 65535 would
   lose its upper half. */
VYRA_VIDEO_INTERFACE_API int VyraVideoEncoderModifyFrameRate(uint16_t stream, uint32_t frameRate);
VYRA_VIDEO_INTERFACE_API int VyraVideoEncoderForceKeyFrame(uint32_t stream);
VYRA_VIDEO_INTERFACE_API int VyraVideoEncoderSetQueHandle(uint32_t stream, uint32_t queue);
VYRA_VIDEO_INTERFACE_API int VyraVideoEncoderStart(uint32_t stream);
VYRA_VIDEO_INTERFACE_API int VyraVideoEncoderStop(uint32_t stream);
VYRA_VIDEO_INTERFACE_API int VyraVideoEncoderGetStatus(uint32_t stream, VyraVideoEncStatus *status);
/* The array needs room for count entries of 32 bytes, so eight streams take 256 bytes. */
VYRA_VIDEO_INTERFACE_API int VyraVideoEncoderGetStatusInfos(uint32_t count, VyraVideoSpecEncStatus *statuses, uint32_t size);
VYRA_VIDEO_INTERFACE_API int VyraVideoEncoderGetChrStatistics(uint32_t stream, VyraVideoEncChrStatistics *statistics);

/* Encoder and decoder numbers are both plain uint32_t; keep them in separately named variables, as
   the compiler cannot tell them apart. */
VYRA_VIDEO_INTERFACE_API int VyraVideoDecoderCreate(uint32_t *stream);
VYRA_VIDEO_INTERFACE_API int VyraVideoDecoderDelete(uint32_t stream);
VYRA_VIDEO_INTERFACE_API int VyraVideoDecoderSetParam(uint32_t stream, const VyraVideoDecParam *param);
VYRA_VIDEO_INTERFACE_API int VyraVideoDecoderSetParamEx(uint32_t stream, const VyraVideoDecParamEx *param);
VYRA_VIDEO_INTERFACE_API int VyraVideoDecoderSetQueHandle(uint32_t stream, uint32_t queue);
VYRA_VIDEO_INTERFACE_API int VyraVideoDecoderGetParam(uint32_t stream, VyraVideoDecParam *param);
VYRA_VIDEO_INTERFACE_API int VyraVideoDecoderStart(uint32_t stream);
VYRA_VIDEO_INTERFACE_API int VyraVideoDecoderStop(uint32_t stream);
VYRA_VIDEO_INTERFACE_API int VyraVideoDecoderGetStatus(uint32_t stream, VyraVideoDecStatus *status);
VYRA_VIDEO_INTERFACE_API int VyraVideoDecoderGetStatusInfos(uint32_t count, VyraVideoSpecDecStatus *statuses, uint32_t size);
VYRA_VIDEO_INTERFACE_API int VyraVideoDecoderGetChrStatistics(uint32_t stream, VyraVideoDecChrStatistics *statistics);
VYRA_VIDEO_INTERFACE_API int VyraVideoDecoderSetAntiJitter(uint32_t stream, uint8_t on);

/* Writes a 32-bit number, while most remote mouse calls take the stream as uint16_t.
   VyraVideoRemoteMouseSetBackgroundArea takes all 32 bits. */
VYRA_VIDEO_INTERFACE_API int VyraVideoRemoteMouseOpen(uint8_t rtpFlag, uint32_t *stream);
/* The two arguments differ in width: the mouse stream has 16 bits and the decoder stream 32.
   Swapped arguments still compile. */
VYRA_VIDEO_INTERFACE_API int VyraVideoRemoteMouseConnect(uint16_t mouseStream, uint32_t decStream);
VYRA_VIDEO_INTERFACE_API int VyraVideoRemoteMouseSetQueHandle(uint16_t mouseStream, uint32_t queue, uint8_t rtpDataFlag);
VYRA_VIDEO_INTERFACE_API int VyraVideoRemoteMouseStart(uint16_t mouseStream);
VYRA_VIDEO_INTERFACE_API int VyraVideoRemoteMouseStop(uint16_t mouseStream);
VYRA_VIDEO_INTERFACE_API int VyraVideoRemoteMouseClose(uint16_t mouseStream);
VYRA_VIDEO_INTERFACE_API int VyraVideoRemoteMouseSetBackgroundArea(uint32_t stream, const VyraVideoPicBaseParam *area);
/* This call and the two after it name no stream, so they cannot be aimed at one of several; the
   local mouse versions of the first two do take one. */
VYRA_VIDEO_INTERFACE_API int VyraVideoRemoteMouseSetIndependent(void);
VYRA_VIDEO_INTERFACE_API int VyraVideoRemoteMouseAttach(void);
VYRA_VIDEO_INTERFACE_API int VyraVideoRemoteMouseForwardEnable(void);

VYRA_VIDEO_INTERFACE_API int VyraVideoLocalMouseOpen(uint32_t *stream);
VYRA_VIDEO_INTERFACE_API int VyraVideoLocalMouseShowEnable(uint32_t stream, uint8_t on);
/* The local mouse calls also mix widths: queue, start, stop and close take 16 bits, the others
   that name a stream take 32. */
VYRA_VIDEO_INTERFACE_API int VyraVideoLocalMouseSetQueHandle(uint16_t stream, uint32_t queue);
VYRA_VIDEO_INTERFACE_API int VyraVideoLocalMouseSetIndependent(uint32_t stream, uint8_t on);
VYRA_VIDEO_INTERFACE_API int VyraVideoLocalMouseSetParam(uint32_t stream, const VyraVideoMouseParam *param);
VYRA_VIDEO_INTERFACE_API int VyraVideoLocalMouseAttach(uint32_t stream, uint32_t target);
VYRA_VIDEO_INTERFACE_API int VyraVideoLocalMouseStart(uint16_t stream);
VYRA_VIDEO_INTERFACE_API int VyraVideoLocalMouseStop(uint16_t stream);
VYRA_VIDEO_INTERFACE_API int VyraVideoLocalMouseClose(uint16_t stream);
/* Takes neither a stream nor an area, despite the setters around it that do. */
VYRA_VIDEO_INTERFACE_API int VyraVideoLocalMouseSetShowArea(void);

VYRA_VIDEO_INTERFACE_API int VyraVideoUvcInit(void);
VYRA_VIDEO_INTERFACE_API int VyraVideoUvcDeinit(void);
/* Writes the number that the calls below need for their stream argument. */
VYRA_VIDEO_INTERFACE_API int VyraVideoUvcOpen(uint32_t *stream);
VYRA_VIDEO_INTERFACE_API int VyraVideoUvcSetStmParam(uint32_t stream, const VyraVideoUvcParam *param);
/* Takes the encoder's extended record, so the ranges noted there apply, such as 64 to 50000 for
   lineBdw. The basic settings have a UVC record of their own, 64 bytes long. */
VYRA_VIDEO_INTERFACE_API int VyraVideoUvcSetStmParamEx(uint32_t stream, const VyraVideoEncParamEx *param);
VYRA_VIDEO_INTERFACE_API int VyraVideoUvcStartStream(uint32_t stream);
VYRA_VIDEO_INTERFACE_API int VyraVideoUvcStopStream(uint32_t stream);
VYRA_VIDEO_INTERFACE_API int VyraVideoUvcClose(uint32_t stream);
VYRA_VIDEO_INTERFACE_API int VyraVideoUvcForceKeyFrame(uint32_t stream);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_INTERFACE_H */
