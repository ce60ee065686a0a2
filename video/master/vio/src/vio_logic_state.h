// The state of the input/output logic: every input port, output port and image of the video
// service and how they are linked, the fixed maps between engines and images, and the three
// locks. The record addresses the accessors hand out are used without a lock.
#ifndef VIDEO_VIO_LOGIC_STATE_H
#define VIDEO_VIO_LOGIC_STATE_H

#include <cstdint>

#include "vyra_video_conf.h"
#include "vyra_video_vio.h"

#define VIO_E_IN_ENG_INDEX_NUM 100u
#define VIO_E_INPUT_INDEX_BUTT 100u
#define VIO_E_OUTPUT_INDEX_BUTT 53u
#define VIO_E_OUT_ENG_INDEX_BUTT 65u
#define VIO_E_CB_BUTT 69u
#define VIO_E_SUBPIC_BUTT 5u
#define VIO_SUB_PIC_MAX 29u
#define VIO_CPU_ID_MAX 16u
#define VIO_ENC_SLOT_NUM 12u
#define VIO_DEC_SLOT_NUM 28u
#define VIO_WALLPAPER_SLOT_NUM 2u
#define VIO_STM_IN_MAP_NUM 9u
#define VIO_CALLBACK_NUM 11u
#define VIO_IN_ENG_INFO_LEN 1320u
#define VIO_STREAM_NONE 255u

struct tagVIO_S_CPU_ID_ARR {
    int32_t cpuId[VIO_CPU_ID_MAX];
    uint32_t actualIndex;
};

struct tagVIO_S_VI_INFO {
    uint32_t bEnable;
    uint8_t VideoPixel;
    uint32_t bInterleave;
    uint32_t PortStatus;
    uint8_t FrameRate, ActualFR, Format;
    uint16_t ImgWidth, ImgHeight;
    uint32_t ColorDepth;
    uint8_t InPortMode;
    uint32_t ImgType;
    uint16_t RotationType;
    uint8_t AdaptMode;
    uint32_t clearedWord;
    uint8_t McFrameRate;
    uint32_t ColorSpace, mipiLaneNum, bMirror, colorGamut, dynamicRange;
    uint32_t extraParam;
    uint8_t extraParamFlag;
    char appName[256];
    uint32_t taskId, taskWords[3], taskExtra;
    char testImagefilePath[1024];
    char uniqueName[192];
    uint32_t InEngNum;
    uint32_t encoderLocation;
    uint8_t inEngInfo[VIO_IN_ENG_INFO_LEN];
    uint32_t callerWords[2];
};

struct tagVIO_S_VO_SRC_INFO {
    uint32_t bMpSrcSetByMC, MPicMode, SubPicMode, SubPicNum, EdgeFlg, AddEdgeSubImgNo, AdpMode;
    VIO_S_MP_SOURCE source[VIO_SUB_PIC_MAX];
    uint32_t subImgType[VIO_SUB_PIC_MAX];
    uint32_t oriImgType[VIO_SUB_PIC_MAX];
};

struct tagVIO_S_VO_INFO {
    uint32_t bEnable;
    uint32_t bVoSrcSet;
    uint32_t paramWord;
    uint32_t FR, Format, W, H;
    uint32_t ImgType;
    uint32_t reqFormat, PortMode, Adapt, ColorDepth, word1, word2, Layer, word3, colorSpace, colorGamut, dynamicRange;
    tagVIO_S_VO_SRC_INFO VoSrcInfo;
    uint32_t aspectMode;
    uint8_t outParam[16];
    void (*Callback)(void);
    uint32_t paramTail[2];
};

// One sub-picture of an output image (224 bytes).
struct tagVIO_S_SUB_IMG_INFO {
    uint32_t words0[3];
    uint32_t mouseIndepFlag;
    uint32_t mouseDelayTime;
    uint32_t imgType;
    uint32_t oriImgType; // the replaced image, 234 none
    uint32_t decStmNo;
    uint32_t inputHandle;
    uint8_t bgSwitch;
    uint8_t byte37;
    uint8_t reserved38[2];
    uint64_t word40;
    uint32_t udwMainOrAux;
    uint32_t reserved52;
    uint64_t word56;
    uint32_t word64;
    uint32_t DecFlag;
    uint32_t words72[6];
    uint32_t X, Y, W, H, layer;
    uint32_t BX, BY, BW, BH, BLayer;
    uint32_t bgUsed;
    uint32_t words140[5];
    int32_t cpuId;
    uint32_t srcWord;
    uint32_t srcWidth, srcHeight; // the size of the sub-picture's image, refreshed by each recompute
    uint32_t oriWidth, oriHeight; // and of its replaced image
    uint8_t usingGpu, usingMemc, letterBoxing, isSurface;
    uint32_t surfaceId;
    uint8_t reserved192[20];
    uint32_t tailWord;
    uint8_t tailByte;
    uint8_t reserved217[7];
};
static_assert(sizeof(tagVIO_S_SUB_IMG_INFO) == 224, "the sub-picture record");

struct tagVIO_S_IMAGE_INFO {
    uint32_t bEnable;
    uint32_t ImgType;
    uint32_t EngNum;
    uint32_t Format, Width, Height, FrameRate, ActualFR, VideoPixel, AdaptMode;
    uint16_t RotationType;
    uint32_t word1, InPortMode, ColorDepth, word2, bInterleave, ColorSpace, colorGamut, dynamicRange;
    uint32_t inputValid;
    const uint32_t *decHandleRef; // the address of the decoder's stream number
    uint32_t ImgNo;
    tagVIO_S_CPU_ID_ARR cpuArr;
    uint32_t portType;
    uint32_t picType;
    char picFileName[200];
    uint64_t picParam;
    uint32_t picWords[2];
    uint32_t extraParam;
    uint8_t extraParamFlag;
    uint32_t taskId, taskWords[3], taskExtra;
    uint32_t encoderLocation;
    char appName[256];
    char uniqueName[192];
    void (*inputCallback)(void);
    uint8_t watermarkEnable;
    char watermarkText[256];
    uint32_t callerWords[2];
    uint32_t bMpSrcSetByMC, AdpMode, bUIPort, MPicMode, SubPicMode, SubPicNum, EdgeFlg, AddEdgeSubImgNo;
    tagVIO_S_SUB_IMG_INFO subImg[VIO_SUB_PIC_MAX];
    uint32_t compWidth, compHeight; // the size the compositions see, refreshed by each recompute
    uint32_t bNeedReCreateEnc, savedCapHandle, savedInEngNo, savedEncFormat;
    uint32_t resizeMode, enhance, outImgType, encLinkNum, outPortType, linkField;
    uint32_t bFullScreen, bUpdateEnc, IsUpdated, bNeedUpdateEnc, gamutConvert, outDynamicRange;
    void (*outputCallback)(void);
    int32_t outCpuId;
    uint32_t subPicCpuId;
    uint32_t codecType;
    uint32_t antiJitter;   // a decoder's picture is moving: the render graph smooths its timing
    uint32_t inputImgType; // the image the decoder's stream feeds, as the stream table has it
    // An encoder's format kept until its encoder is deleted or its update done, with the capture
    // handle (an address) it came with; the encoder number and processing options applied.
    VIO_S_ENC_FORMAT_INFO savedFormat;
    uintptr_t savedCapRef;
    uint32_t encNo, bDenoise, bColorEnhance;
};

struct tagVIO_S_ENG_MAP {
    uint32_t ImgType;
    uint32_t EngNum;
};

struct tagVIO_S_ENC_SLOT {
    uint32_t Enable, ImgType, EncHandle, word;
};

struct tagVIO_S_DEC_SLOT {
    uint32_t bUsed, ImgType, DecHandle, DecStmNo, ReportStatus;
    const uint32_t *handleRef; // a wallpaper decoder's handle: the address of its stream number
};

using VioLogicCallback = int32_t (*)(uintptr_t a, uintptr_t b, uintptr_t c);

struct tagVIO_S_STATE {
    uint8_t InitState;
    struct {
        uint32_t eStmType, word1, word2;
    } stmInMap[VIO_STM_IN_MAP_NUM];
    tagVIO_S_VI_INFO vi[VIO_E_IN_ENG_INDEX_NUM];
    tagVIO_S_VO_INFO vo[VIO_E_OUTPUT_INDEX_BUTT];
    tagVIO_S_ENC_SLOT enc[VIO_ENC_SLOT_NUM];
    tagVIO_S_DEC_SLOT dec[VIO_DEC_SLOT_NUM];
    tagVIO_S_DEC_SLOT wallpaperDec[VIO_WALLPAPER_SLOT_NUM];
    struct {
        uint32_t inited, maxColorDepth;
    } colorDepthInfo;
    VioLogicCallback stCallback[VIO_CALLBACK_NUM];
    uint32_t DoubleScreen;
    struct {
        uint32_t isSupportOps, word, isMasterDecShow, isMasterDecoderMain;
    } opsInfo;
    uint32_t LogicTMR, LogicDo, LogicEnable;
    tagVIO_S_IMAGE_INFO image[VIO_E_IMAGE_TYPE_BUTT + 1u];
    tagVIO_S_IMAGE_INFO backupImage[VIO_E_IMAGE_TYPE_BUTT + 1u];
    tagVIO_S_IMAGE_INFO realOutImage[VIO_E_OUT_ENG_INDEX_BUTT];
    tagVIO_S_ENG_MAP inEngMap[VIO_E_IN_ENG_INDEX_NUM];
    tagVIO_S_ENG_MAP outEngMap[VIO_E_OUT_ENG_INDEX_BUTT];
};

#define VIO_MOUSE_DISPLAY_NUM 4u

// One display that shows the pointer: the picture's and the pointer's rectangles on that output
// as right, bottom, left, top and layer.
struct tagVIO_S_MOUSE_DISPLAY {
    uint32_t Enable, ImgID, OutportNo, DecID, BackImgIdx;
    int32_t ImgRect[4];
    uint32_t ImgLayer;
    int32_t MouseRect[4];
    uint32_t MouseLayer;
};

// The pointer state of the logic, guarded by the mouse lock.
struct tagVIO_S_MOUSE_STATE {
    uint32_t Enable, ImgNum, TypeID, ScreenWidth, ScreenHeight;
    uint16_t Width, Stride, Height, BitCount;
    int16_t PosInVideoX, PosInVideoY;
    uint16_t PosInCursorX, PosInCursorY;
    const uint8_t *cursorData; // the cursor image of the last update
    tagVIO_S_MOUSE_DISPLAY display[VIO_MOUSE_DISPLAY_NUM];
};

// The pointer rectangle last given to the render layer per mouse id, with its repeat count.
struct tagVIO_S_MOUSE_RECT_SAVED {
    uint32_t rect[19];
    uint32_t repeatCount;
    uint32_t shown;
};

#define VIO_OVERLAY_NUM 15u

// The overlay channels of an input as the overlay dump prints them.
struct tagVIO_S_OVERLAY_ENTRY {
    uint32_t bEnable, bRefreshData, bRefreshParam;
    uint32_t ulWidth, ulHeight;
    uint32_t ulDstRectL, ulDstRectT, ulDstRectR, ulDstRectB;
    const void *szSrcAddr;
};
struct tagVIO_S_OVERLAY_INFO {
    uint32_t vi;
    tagVIO_S_OVERLAY_ENTRY entry[VIO_OVERLAY_NUM];
};

struct VioNameEntry {
    uint32_t number;
    const char *text;
};

extern tagVIO_S_STATE g_stVioState;
extern tagVIO_S_MOUSE_RECT_SAVED g_stVioMouseRectSaved[VIO_MOUSE_DISPLAY_NUM];

// The overlay record; cleared by the logic's initialisation.
tagVIO_S_OVERLAY_INFO *VioGetOverlayInfo();
// The pointer state's address; it is read and written under the mouse lock.
tagVIO_S_MOUSE_STATE *VioGetMouseInfo();
// The CPUs that serve an input engine (engine 42 asks as a wallpaper input): 0 / 1.
int32_t VIO_LogicCtrlGetLocalInputCpuId(uint32_t inEngNo, tagVIO_S_CPU_ID_ARR *arr);

// The name tables of the dumps, each closed by its end entry; count includes the end entry.
const VioNameEntry *VioInEngineNames(size_t *count);
const VioNameEntry *VioOutEngineNames(size_t *count);
const VioNameEntry *VioMPicModeNames(size_t *count);
const VioNameEntry *VioSubPicModeNames(size_t *count);

int32_t VioLogicCtrlInit();
uint32_t VIO_LogicCtrlInEngGetImgType(int32_t engNum);
uint32_t VIO_LogicCtrlGetInEngNoByImgType(uint32_t imgType);
uint32_t VIO_LogicCtrlOutEngGetImgType(uint32_t outEngNo);
uint32_t VIO_LogicCtrlViGetImgType(uint32_t viIndex);
uint32_t VIO_LogicCtrlVoGetImgType(uint32_t voIndex);
tagVIO_S_IMAGE_INFO *VIO_LogicCtrlGetImage(uint32_t imgType);
tagVIO_S_IMAGE_INFO *VIO_LogicCtrlGetBackupImage(uint32_t imgType);
tagVIO_S_IMAGE_INFO *VIO_LogicCtrlGetRealOutImage(uint32_t outEngNo);
tagVIO_S_VI_INFO *VIO_LogicCtrlGetViInfoPtr(uint32_t viIndex);
tagVIO_S_VO_INFO *VIO_LogicCtrlGetVoInfoPtr(uint32_t voIndex);
int32_t VIO_LogicCtrlGetEngNum(uint32_t imgType);
uint32_t VIO_LogicCtrlGetDecStmNo(uint32_t imgType);
uint32_t VioLogicCtrlGetEngNoByStmNo(uint32_t stmNo);
uint32_t VioLogicCtrlGetInEngInfo(uint32_t inEngNo, uint8_t *buffer);
uint32_t VioLogicCtrlSetInEngInfo(uint32_t inEngNo, const uint8_t *buffer);
uint32_t VioLogicCtlGetEncoderLocationByInEngNo(uint32_t inEngNo);
uint32_t VIO_LogicCtrlViGetDoubleScreen();
uint32_t VIO_LogicCtrlInEngGetPortTypeByStmType(uint32_t stmType);
uint32_t VIO_LogicCtrlJudgeOutPortIsPhysic(uint32_t voPort);
uint32_t VIO_LogicCtrlGetWallpaperLocation(uint32_t inEngNo);
uint32_t VioLogicCtrlTransResolFormat(uint32_t vioFormat);

// The three locks: the logic's own, the engines' recomputation and the mouse configuration.
void VioLogicLock();
void VioLogicUnlock();
void VioEngineLock();
void VioEngineUnlock();
void VioMouseLock();
void VioMouseUnlock();

// Starts the message record of the logic (0 success).
int32_t VIO_RecordMsgInit();

#endif
