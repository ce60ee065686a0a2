/*
 * Records the video engine and the capture graph library both fill or read. One definition each;
 * the engine includes this header and fills every record by field name.
 *
 * Records without pointers keep their exact sizes and offsets (checked below). Records that carry
 * a pointer or a function are laid out with native 8-byte pointers, in their field order: they are
 * larger than in a 32-bit build, and nobody reads them by offset.
 *
 * The engine and this library are built by the same compiler and standard library: several of the
 * library's exported functions take std::function, std::string and std::vector arguments.
 */
#ifndef VLINK_RECORDS_H
#define VLINK_RECORDS_H

#include <cstddef>
#include <cstdint>

class OsvGraphicBuffer;

/* Node types that key the node function tables. */
enum VlinkNodeType : uint32_t {
    VLINK_NODE_CAMERA = 0,
    VLINK_NODE_TEST = 2,
    VLINK_NODE_DEC = 3,
    VLINK_NODE_THIRD_PARTY = 4,
    VLINK_NODE_APP_WINDOW = 5,
    VLINK_NODE_SCREEN = 7,
    VLINK_NODE_ENC = 10,
    VLINK_NODE_PREVIEW = 13,
    VLINK_NODE_VIRTUAL_CAM = 29,
};

/* Kinds of the graph nodes inside the library. */
enum OS_E_MPP_DEV_TYPE : uint32_t {
    MPP_DEV_CAMERA = 0,
    MPP_DEV_PREVIEW = 4,
    MPP_DEV_VENC = 5,
    MPP_DEV_VDEC = 6,
    MPP_DEV_VIRTUAL_VI = 9,
    MPP_DEV_VIRTUAL_CAM = 11,
    MPP_DEV_APP_CAPTURE = 12,
    MPP_DEV_TEST_INPUT = 13,
    MPP_DEV_THIRD_PARTY = 14,
    MPP_DEV_IMAGE_PROCESS = 15,
    MPP_DEV_BACKGROUND = 16,
};

/* Sink kinds of the library trace. */
enum TagVyraVideoLogType : uint32_t {
    VYRA_VIDEO_LOG_TYPE_VLINK = 0, /* level-gated lines with colour prefix */
    VYRA_VIDEO_LOG_TYPE_NODE = 1,  /* short node lines */
    VYRA_VIDEO_LOG_TYPE_CAMERA = 2 /* camera, test-picture and render lines */
};

/* Codec of an encoder input (14 until the desktop node sets one). */
typedef uint32_t VyraVideoCodecType;

/* ---- The seven node function tables (16 bytes a record) ---------------------------------------- */
typedef int (*VlinkCreateNodeFunc)(unsigned nodeId, void *compParam);
typedef int (*VlinkBindNodeFunc)(unsigned childNodeId, unsigned parentNodeId);
typedef int (*VlinkDestroyNodeFunc)(unsigned nodeId);
typedef int (*VlinkDumpNodeFunc)(void);

struct tagVyraVideoCreateNodeFun {
    uint32_t nodeType; /* VlinkNodeType */
    VlinkCreateNodeFunc func;
};
struct tagVyraVideoBindNodeFun {
    uint32_t childNodeType;  /* the consumer */
    uint32_t parentNodeType; /* the producer */
    VlinkBindNodeFunc func;
};
struct tagVyraVideoUnBindNodeFun {
    uint32_t childNodeType;
    uint32_t parentNodeType;
    VlinkBindNodeFunc func;
};
struct tagVyraVideoDestroyNodeFun {
    uint32_t nodeType;
    VlinkDestroyNodeFunc func;
};
struct tagVyraVideoUpdateNodeFun {
    uint32_t nodeType;
    VlinkCreateNodeFunc func;
};
struct tagVyraVideoDumpNodeFun {
    uint32_t nodeType;
    VlinkDumpNodeFunc func;
};
struct tagVyraVideoSnapshotNodeFun {
    uint32_t nodeType;
    VlinkDumpNodeFunc func;
};
static_assert(sizeof(tagVyraVideoCreateNodeFun) == 16 && sizeof(tagVyraVideoBindNodeFun) == 16 &&
                  sizeof(tagVyraVideoDestroyNodeFun) == 16 && sizeof(tagVyraVideoDumpNodeFun) == 16,
              "table records: key words and one native function pointer");

/* ---- Small pointer-free records -------------------------------------------------------------- */
struct tagVyraVideoRect {
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
    int32_t reserved;
};
static_assert(sizeof(tagVyraVideoRect) == 20, "rectangle is five words");

struct tagVyraVideoAppPositionParam {
    uint32_t word[4];
};
static_assert(sizeof(tagVyraVideoAppPositionParam) == 16, "application position is 16 bytes");

/* A decoder's freeze strategy: the strategy and its argument (default 3 and 0). */
struct VyraVideoDefreezeStrategy {
    uint32_t strategy;
    uint32_t param;
};
static_assert(sizeof(VyraVideoDefreezeStrategy) == 8, "two words");

/* ---- Engine functions carried in the records -------------------------------------------------- */
/* Per-frame entry of an encoder input: 1 when the engine took the record. */
typedef unsigned (*VlinkEncOutFunc)(unsigned imgNo, unsigned EncMagicNum, unsigned enNodeType, void *record);
/* Told once per start of an encoder input: 0 when accepted. */
typedef unsigned (*VlinkEncCreateFunc)(unsigned imgNo, unsigned EncMagicNum, unsigned enNodeType);
/* Open result (status 0 opened, 3 no frame), motion state and capture content of an input. */
typedef void (*VlinkViStatusFunc)(unsigned uniqueId, unsigned status);
/* Decoded picture back to the engine: non-zero when the engine took it. */
typedef int (*VlinkDecReturnFunc)(unsigned uniqueId, void *descriptor);
/* The virtual camera's frame sink. */
typedef int (*VlinkVoFrameSinkFunc)(unsigned voWord, void *frame);

struct VyraVideoImgHeader;
/* Frame pull of an outside source. */
typedef long (*VlinkThirdPartyPullFunc)(VyraVideoImgHeader *header);

/* ---- The component block: one node's parameters, filled by the engine per node type ----------- */

/* Type 10, encoder input (80 bytes in a 32-bit build). */
struct tagVyraVideoVEncParam {
    uint32_t srcViPort;
    uint32_t voPort;
    uint32_t voWord; /* engine value, not read */
    uint32_t EncMagicNum;
    uint32_t width;
    uint32_t height;
    uint32_t ulSrcFrameRate;
    uint32_t ulFrameRate;
    uint32_t enableFrmCtrl;
    uint32_t rect[4];
    uint32_t reserved52;
    uint32_t enNodeType;
    uint32_t format; /* VyraVideoVlinkFormat */
    VlinkEncOutFunc encOutFunc;
    VlinkEncCreateFunc encCreateFunc;
    uint32_t reserved72;
    VyraVideoCodecType codecType;
};

/* Type 29, virtual-camera output. */
struct VlinkVirCamComponent {
    uint32_t srcFrameRate; /* not read */
    uint32_t voWord;
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t reserved20; /* the engine writes 3; not read */
    VlinkVoFrameSinkFunc frameSink;
};

/* Type 0, camera. */
struct VlinkCameraComponent {
    uint32_t reserved0;
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t reserved16[6];
    char deviceName[192];
};

/* Type 3, decoder output: 320 bytes in a 32-bit build, passed on whole. */
struct tagVyraVideoVDecParam {
    uint32_t imgNo;
    uint32_t reserved4[8];
    VlinkDecReturnFunc returnFunc; /* the tenth word in a 32-bit build */
    uint32_t reserved40[4];
    uint8_t waterMarkEnable;
    char waterMarkContent[263]; /* NUL-terminated */
};

/* Type 2, test picture. */
struct VlinkTestComponent {
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t pictureKind; /* the engine passes 14 */
    uint32_t reserved16[4];
    char fileName[2436]; /* NUL-terminated */
};

/* Type 7, desktop screen. */
struct VlinkScreenComponent {
    uint32_t reserved0[2];
    uint32_t frameRate;
    uint32_t width;
    uint32_t height;
    uint32_t reserved20[71];
    uint32_t engineValue; /* carried through */
    uint32_t reserved308;
    uint32_t extInputId; /* a screen port overriding the node's own */
    VlinkViStatusFunc statusNotify;
    VlinkViStatusFunc motionNotify;
    VlinkViStatusFunc contentNotify;
};

/* Type 13, preview output: the output channel record, carried as its 2468 bytes; its layout, as
 * far as the preview node reads it, is VyraVideoVoChnLayout (copied out of the bytes). */
struct tagVyraVideoVoChnParam {
    uint8_t bytes[2468];
};

#define VYRA_VIDEO_VO_SUB_WIN_MAX 40
/* One sub-window of an output channel: the frames of one image number shown in one window. */
struct VyraVideoVoSubWin {
    uint32_t viPort;
    uint32_t imgNo;
    uint8_t reserved8[7];
    uint8_t flag;          /* byte 15: the render parameters' sub-window flag */
    uint8_t reserved16[4];
    uint32_t rect[4];      /* left, top, right, bottom (logged only) */
    uint8_t reserved36[12];
    uint32_t window;       /* the X window id */
    uint8_t reserved52[8];
};
static_assert(sizeof(VyraVideoVoSubWin) == 60, "sub-window entry is 60 bytes");
static_assert(offsetof(VyraVideoVoSubWin, flag) == 15 && offsetof(VyraVideoVoSubWin, rect) == 20 &&
                  offsetof(VyraVideoVoSubWin, window) == 48,
              "sub-window fields");

struct VyraVideoVoChnLayout {
    uint32_t head[14];     /* head[6]: carried value A of the render parameters */
    VyraVideoVoSubWin subWin[VYRA_VIDEO_VO_SUB_WIN_MAX];
    uint32_t subWinNum;
    uint32_t reserved2460;
    uint32_t carriedB;     /* the record's last word */
};
static_assert(sizeof(VyraVideoVoChnLayout) == sizeof(tagVyraVideoVoChnParam), "layout covers the record");
static_assert(offsetof(VyraVideoVoChnLayout, subWin) == 56 && offsetof(VyraVideoVoChnLayout, subWinNum) == 2456 &&
                  offsetof(VyraVideoVoChnLayout, carriedB) == 2464,
              "output channel fields");

/* Type 4, input from another application's frames. */
struct VlinkThirdPartyComponent {
    uint32_t reserved0[2];
    uint32_t frameRate;
    uint32_t width;
    uint32_t height;
    uint32_t reserved20[70];
    VlinkThirdPartyPullFunc pullFunc;
    uint32_t reserved304[3];
    VlinkViStatusFunc statusNotify;
};

/* Type 5, application window. */
struct VlinkAppWindowComponent {
    uint32_t viPort;
    uint32_t reserved4;
    uint32_t frameRate;
    uint32_t reserved12[74];
    uint32_t windowHandle; /* an X window id */
};

/* The block the engine zeroes and fills for one node; which member is filled follows the node
 * type. At least the 2468 bytes of the largest (preview) record. */
union tagVyraVideoComponentParam {
    tagVyraVideoVEncParam venc;
    VlinkVirCamComponent virCam;
    VlinkCameraComponent camera;
    tagVyraVideoVDecParam vdec;
    VlinkTestComponent test;
    VlinkScreenComponent screen;
    tagVyraVideoVoChnParam voChn;
    VlinkThirdPartyComponent thirdParty;
    VlinkAppWindowComponent appWindow;
};
static_assert(sizeof(tagVyraVideoComponentParam) >= 2468, "at least the preview record");

/* ---- A decoded picture handed in by the engine ------------------------------------------------ */
/* The decoder side's picture descriptor, with the fields the graph uses: the decoder input's image
 * number first, the codec type in word 8, the picture's buffer and the freeze strategy the graph
 * writes back. The descriptor stays the engine's: the graph keeps its address only as the key of
 * the picture until it gives the picture back. */
struct tagOS_S_VIDEO_CODEC_IMG_INFO {
    uint32_t imgNo;
    uint32_t reserved4[7];
    uint32_t codecType;
    uint32_t reserved36;
    OsvGraphicBuffer *videoFrame;
    VyraVideoDefreezeStrategy freezeStrategy;
    uint64_t timeStamp;
};
/* The decoders lay the descriptor out the same way: these words are where they put them. */
static_assert(offsetof(tagOS_S_VIDEO_CODEC_IMG_INFO, codecType) == 32, "the descriptor's codec type");
static_assert(offsetof(tagOS_S_VIDEO_CODEC_IMG_INFO, videoFrame) == 40, "the descriptor's graphic buffer");
static_assert(offsetof(tagOS_S_VIDEO_CODEC_IMG_INFO, freezeStrategy) == 48, "the descriptor's freeze strategy");
static_assert(offsetof(tagOS_S_VIDEO_CODEC_IMG_INFO, timeStamp) == 56, "the descriptor's output time");

/* ---- The encoder input's frame record ---------------------------------------------------------- */
/* 128 bytes from malloc, freed with free by VyraVideoReleaseVEncFrame. The buffer pointer sits at
 * byte 32 (words 8 and 9, zero in a 32-bit build); word 7, where a 32-bit build keeps it, is 0. */
struct VlinkEncFrameInfo {
    uint32_t imgNo;       /* word 0: the encoder node; the key of the return */
    uint32_t enNodeType;  /* word 1: 12 or 13 are returned, 20 or 21 need no return */
    uint32_t EncMagicNum; /* word 2 */
    uint32_t reserved3[4];
    uint32_t reserved7;
    OsvGraphicBuffer *buffer; /* one reference belongs to the record */
    uint32_t srcViPort;       /* word 10 */
    uint32_t reserved11[5];
    uint64_t sequence;  /* words 16-17: from 0 per node */
    uint64_t handOverUs; /* words 18-19: monotonic microseconds */
    uint32_t reserved20[7];
    uint32_t colourDepth;  /* word 27: written by the engine (2) */
    uint32_t colourGamut;  /* word 28 (1) */
    uint32_t dynamicRange; /* word 29 (0) */
    uint32_t reserved30[2];
};
static_assert(sizeof(VlinkEncFrameInfo) == 128, "frame record is 128 bytes");
static_assert(offsetof(VlinkEncFrameInfo, enNodeType) == 4 && offsetof(VlinkEncFrameInfo, EncMagicNum) == 8,
              "words 1 and 2");
static_assert(offsetof(VlinkEncFrameInfo, reserved7) == 28, "word 7 stays reserved");
static_assert(offsetof(VlinkEncFrameInfo, buffer) == 32, "buffer pointer at byte 32");
static_assert(offsetof(VlinkEncFrameInfo, srcViPort) == 40, "word 10");
static_assert(offsetof(VlinkEncFrameInfo, sequence) == 64, "words 16-17");
static_assert(offsetof(VlinkEncFrameInfo, handOverUs) == 72, "words 18-19");
static_assert(offsetof(VlinkEncFrameInfo, colourDepth) == 108 && offsetof(VlinkEncFrameInfo, dynamicRange) == 116,
              "words 27-29");

/* ---- Cursor records -------------------------------------------------------------------------- */
/* Independent-cursor transport: 0 when the record was taken. */
typedef int (*VlinkMouseInfoSendFunc)(const void *data, unsigned length, unsigned strmNo);

struct VlinkMouseBaseParam {
    uint32_t framerate; /* 1 to 60 */
};

/* Cursor parameters (24 bytes in a 32-bit build). */
struct VlinkMouseParam {
    uint32_t viId;
    uint32_t strmNo;
    uint8_t isHide;
    uint8_t isIndependent;
    VlinkMouseBaseParam mouseBaseParam;
    uint32_t mouseShape;
    VlinkMouseInfoSendFunc mouseInfoSendFunc;
};

/* One independent-cursor record, copied byte for byte by the engine: 28 bytes. */
struct VlinkCursorSendData {
    uint32_t cursorID;
    uint32_t reserved4;
    uint32_t reserved8;
    int16_t PosXInVideo;
    int16_t PosYInVideo;
    uint16_t PosXInCursor;
    uint16_t PosYInCursor;
    uint16_t wCursorWidth;
    uint16_t wCursorHeight;
    uint16_t BitCount;
    uint16_t reserved26;
};
static_assert(sizeof(VlinkCursorSendData) == 28, "cursor record is 28 bytes");
static_assert(offsetof(VlinkCursorSendData, PosXInVideo) == 12 && offsetof(VlinkCursorSendData, PosYInVideo) == 14,
              "position");
static_assert(offsetof(VlinkCursorSendData, PosXInCursor) == 16 && offsetof(VlinkCursorSendData, PosYInCursor) == 18,
              "hot spot");
static_assert(offsetof(VlinkCursorSendData, wCursorWidth) == 20 && offsetof(VlinkCursorSendData, wCursorHeight) == 22,
              "image size");
static_assert(offsetof(VlinkCursorSendData, BitCount) == 24, "bit count");

/* Drawn-cursor request of VyraVideoShowMouse: 48 bytes; the fields named are the ones read. */
struct VyraVideoMouseRenderParam {
    uint32_t isShow;
    uint32_t reserved4[2];
    uint32_t mouseSize;
    uint32_t reserved16[2];
    uint32_t mouseTypeId;
    int32_t posX;
    int32_t posY;
    uint32_t reserved36[3];
};
static_assert(sizeof(VyraVideoMouseRenderParam) == 48, "render request is 48 bytes");
static_assert(offsetof(VyraVideoMouseRenderParam, mouseSize) == 12, "fourth word");
static_assert(offsetof(VyraVideoMouseRenderParam, mouseTypeId) == 24, "seventh word");
static_assert(offsetof(VyraVideoMouseRenderParam, posX) == 28 && offsetof(VyraVideoMouseRenderParam, posY) == 32,
              "position words");

/* ---- Snapshots and outside pictures ------------------------------------------------------------ */
/* A snapshot request, passed by value: 60 bytes; bytes not named are carried unchanged. */
struct TagVyraVideoSnapshotStorage {
    uint32_t width;  /* 0: the capture size */
    uint32_t height; /* 0: the capture size */
    uint32_t reserved8[9];
    uint32_t queId; /* the shared-memory queue receiving the picture */
    uint32_t reserved48;
    uint32_t format; /* 3: 32-bit ARGB */
    uint32_t reserved56;
};
static_assert(sizeof(TagVyraVideoSnapshotStorage) == 60, "snapshot request is 60 bytes");
static_assert(offsetof(TagVyraVideoSnapshotStorage, queId) == 44, "queue id");
static_assert(offsetof(TagVyraVideoSnapshotStorage, format) == 52, "picture format");

/* Raw picture formats of an image header. */
enum VyraVideoRawFormat : uint32_t {
    VYRA_VIDEO_RAW_RGB24 = 0,
    VYRA_VIDEO_RAW_ARGB = 3,
    VYRA_VIDEO_RAW_I420 = 4,
};

/* An image header inside this process (a native data pointer). */
struct VyraVideoImgHeader {
    uint32_t length; /* the picture length, where a writer fills it */
    uint32_t width;
    uint32_t height;
    uint32_t lumaStride;
    int32_t chromaStride;
    uint32_t imgFormat; /* VyraVideoRawFormat */
    uint32_t inUse;
    uint8_t valid;
    uint32_t size;
    uint8_t *data;
};

/* The same header as it lies in a shared-memory queue: 40 bytes, the address slot 0 (an address
 * of this process means nothing to the reader). */
struct VyraVideoImgHeaderWire {
    uint32_t length;
    uint32_t width;
    uint32_t height;
    uint32_t lumaStride;
    int32_t chromaStride;
    uint32_t imgFormat;
    uint32_t inUse;
    uint8_t valid;
    uint8_t reserved29[3];
    uint32_t size;
    uint32_t dataAddr; /* always 0 */
};
static_assert(sizeof(VyraVideoImgHeaderWire) == 40, "queue header is 40 bytes");
static_assert(offsetof(VyraVideoImgHeaderWire, imgFormat) == 20 && offsetof(VyraVideoImgHeaderWire, inUse) == 24,
              "format and use words");
static_assert(offsetof(VyraVideoImgHeaderWire, valid) == 28 && offsetof(VyraVideoImgHeaderWire, size) == 32 &&
                  offsetof(VyraVideoImgHeaderWire, dataAddr) == 36,
              "valid, size and address");

#endif
