// Inside the conference media control: the stream and port records (field order kept, the
// unnamed words free), the camera record it reads of main control, the two main-control
// semaphores and the calls it makes into main control, which a test may stand in for.
#ifndef VIDEO_CONF_INTERNAL_H
#define VIDEO_CONF_INTERNAL_H

#include <atomic>
#include <cstdint>

#include "video_master_internal.h"
#include "vyra_os_sem.h"
#include "vyra_video_buffer.h"
#include "vyra_video_conf.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_task_msg.h"

// Failure lines go to the trace and to the log with the same text.
#define CONF_FAIL(...)            \
    do {                          \
        VM_TRACE_ERR(__VA_ARGS__); \
        VM_LOG_ERR(__VA_ARGS__);   \
    } while (0)

// A word written by one task and read by another (flags, counters, ready marks).
inline uint32_t ConfLoad(const uint32_t &w)
{
    return __atomic_load_n(&w, __ATOMIC_RELAXED);
}
inline void ConfStore(uint32_t &w, uint32_t v)
{
    __atomic_store_n(&w, v, __ATOMIC_RELAXED);
}
inline void ConfInc(uint32_t &w)
{
    (void)__atomic_fetch_add(&w, 1u, __ATOMIC_RELAXED);
}

struct JbxvStreamInfo {
    uint32_t ulStreamNo;
    uint32_t bEnable;
    uint32_t StreamMode; // 1 encoder, 0 decoder or wallpaper
    uint32_t StreamState;
    uint32_t reserved;
};

struct JbxvStmEncCfgInfo {
    uint32_t ulEncPortNo;
    uint32_t ulMSEncOption;
    uint32_t reserved[4];
    uint32_t ulDeleteNum;
    uint32_t ulFastUpdateNum;
    uint32_t bLocLoop;
    uint32_t bLocLoopInConf;
    uint32_t ulDstStreamNo;
    uint32_t bRemLoop;
    uint32_t ulRemStreamNo;
    uint32_t ulUICfgFrameRate;
    uint32_t ulCustFrameRate;
    uint32_t ulEncRealFR;
    uint32_t bBlueFlag;
    uint32_t ulImgType;
    uint32_t bRecreateFlag;
    uint32_t ulUICfgFRFlag;
};
static_assert(sizeof(JbxvStmEncCfgInfo) == 80, "twenty words");

struct JbxvStmDecCfgInfo {
    int32_t DecPortNo;
    int32_t ImgType;
    int32_t VidCreateNum;
    int32_t VidDeleteNum;
    int32_t McCreateNum;
    int32_t McDeleteNum;
    int32_t ReqIfrmOK;
    int32_t ReqIfrmErr;
    int32_t ArqDelayTime;
    int32_t ArqState;
    int32_t CfgFrameRate;
    int32_t RealFrameRate;
    int32_t bRemLoop;
    int32_t ulLocStreamNo;
    int32_t bLocLoop;
    int32_t bLocLoopInConf;
    int32_t ulSrcStreamNo;
};
static_assert(sizeof(JbxvStmDecCfgInfo) == 68, "seventeen words");

// The quality counters of an encoder stream as the send path keeps them.
struct JbxvEncChrBlock {
    uint32_t width, height;
    uint32_t KeyRedRate, RefRedRate, NoRefRedRate;
    uint32_t MaxBitRate, MinBitRate, EncCurBitRate;
    uint32_t SendFirReq, SndFirFrmKey, SndFirFrmCnt;
    uint32_t MaxDelay, MinDelay, MeanDelay, CurrentDelay;
    uint64_t EncFrmCnts, SendFrmCnts, EncBytesOut, RedBytesOut, ChannelEncodeOverTimeCnt;
};

struct JbxvAirAuxCallback {
    uint32_t MsgType;
    uint64_t ullUserID;
    void *callback;
};

struct JbxvStmEncInfo {
    // The adapted description the codec creation reads.
    uint32_t queHandle;
    uint32_t ulStreamNo;
    uint32_t udwStreamType;
    uint32_t udwChannelNo;
    uint32_t udwFluentLevel;
    uint32_t udwProto;
    uint32_t udwFormat;
    uint32_t udwFR;
    uint32_t udwBR;
    uint32_t udwEncBR;
    uint32_t udwTotalBitrate;
    uint32_t udwRfcNum;
    uint32_t udwMSEncOption;
    uint32_t udwMBTYPE;
    uint32_t h265EncProfile;
    uint32_t reserved15[4];
    uint32_t H264EncLevel;
    uint32_t H264EncProfile;
    uint32_t H264EncPT;
    uint32_t reserved22;
    uint32_t H263EncPT;
    uint32_t EnableCABAC;
    uint32_t enableAfterCabac;
    uint32_t EnableTrans8x8Mode;
    uint32_t udwScalePNum;
    uint32_t udwStreamNoSrc;
    uint32_t bReCreated; // set by main control's recreate
    uint64_t udwDtFmtCap;
    uint32_t udwLatestLostRate;
    uint32_t udwFastIFrTime;
    uint32_t ulLastIFrmReqTime; // main control: ms of run time of the last I-frame request
    uint32_t bIFrmPending;      // main control: an I-frame request waits
    uint32_t udwSetPktChk;
    uint32_t udwHPSecMode;
    uint32_t udwROIEnable;
    uint32_t udwISFieldEnc;
    uint32_t udwTIPCommFlag;
    uint32_t bIsAirAuxStmCodec;
    uint32_t bAddExtraByteInPayload;
    uint32_t bInEncryptConf;
    uint32_t bIs4E1;
    uint32_t bTndPending; // main control: the FEC capability waits for the encoder
    uint32_t udwSecCap;
    uint32_t udwIs480P;
    uint32_t bExternalSend;
    uint32_t udwChannelType;
    JbxvStreamInfo *pstStreamInfo;
    // The client's blocks, each with its set flag.
    JBX_V_FEC_PARAMS stFecParams;
    uint32_t FecSetFlag;
    JBX_V_H263_PARAMS stH263Params;
    uint32_t H263ParamsFlag;
    JBX_V_H264_PARAMS stH264Params;
    uint32_t H264ParamsFlag;
    JBX_V_H265_PARAMS stH265Params;
    uint32_t H265ParamsFlag;
    JBX_V_ENC_PARAMS stEncParams;
    uint32_t EncParamsFlag;
    JBX_V_PRE_PROCESS_PARAMS stPreParams;
    uint32_t PreParamsFlag;
    JBX_V_H264_CAP_PARAMS stH264CapParams;
    uint32_t H264CapParamsFlag;
    JBX_V_ENC_PARAMS_EX stEncParamsEx;
    uint32_t bEncParamsExFlag;
    // The capture connection.
    uint32_t udwCapStreamNo;
    uint32_t udwInEngNo;
    uint32_t bConnect;
    uint32_t udwEncLocation;
    uint32_t udwCapImgType;
    JBXV_FXN_FEEDBACK_VIO fxnFeedbackVIO;
    JBX_V_IMG_ENCORRENDER_INUT_PARAM stEncRegion;
    uint32_t bSetFmtFlag;
    uint32_t bIsSTG;
    uint32_t bInnerReCreate;
    uint32_t udwEncLinkNum;
    uint32_t bIsSvc;
    uint32_t bAnnotation;
    uint32_t isAnnoPageSrc;
    uint32_t bAnnoReCreate;
    uint32_t eSvcResType;
    uint32_t reservedTwo; // 2 at initialisation
    JBX_V_ENC_STATISTICS stStatistics;
    uint32_t CallbackNum;
    JbxvAirAuxCallback astCallback[6];
    uint32_t bStarted;
    JbxvEncChrBlock stChr;
    uint32_t udwEncCpuId; // 0xFFFFFFFF: none
    uint32_t cfgColorGamut;
};

struct JbxvDecCpuIdArr {
    uint32_t cpuId[JBXV_DEC_CPU_ID_NUM];
    uint32_t actualIndex;
};

struct JbxvStmDecInfo {
    uint32_t lead[2];
    uint32_t ulStreamNo;
    uint32_t StreamType;
    uint32_t ChannelNo;
    uint32_t Protocol;
    uint32_t eCodecType;
    uint32_t reserved7;
    uint32_t bScreenContent;
    uint32_t Format;
    uint32_t FrameRate;
    uint32_t reserved11[2];
    uint32_t RfcNum;
    uint32_t reserved14[2];
    uint32_t SecCap;
    uint32_t SecCap2;
    uint32_t reserved18;
    uint32_t setToOne;
    uint32_t H265Profile; // 1 main, 2 main 10
    uint32_t H264Level;
    uint32_t H264Profile;
    uint32_t H264PT;
    uint32_t reserved24[2];
    uint32_t H263PT;
    uint32_t reserved27[2];
    uint32_t uiSsrc;
    uint32_t bIsSvc;
    uint32_t eSvcResType;
    uint32_t colorGamut;
    JBX_V_DEC_PARAMS stDecParams;
    uint32_t DecParamsFlag;
    uint32_t winHandle;
    JBXV_FXN_FEEDBACK_VIO fxnFeedbackVIO;
    uint32_t decColorGamut;
    JBX_V_DEC_RECV_STATISTICS stRecvStatistics;
    uint32_t CallbackNum;
    JbxvAirAuxCallback astCallback[6];
    JbxvDecCpuIdArr pstDecCpuIdArr;
    // What the decoder stream API keeps beside the parameters.
    uint32_t bExternalRecv;
    uint32_t queHandle;
    JbxvStreamInfo *pstStreamInfo;
    uint32_t ulOsDecPort; // the output port of the OS video layer that shows the decoder
    uint8_t isSupportWindowOutput; // the decoder may draw into the window of winHandle
    // 480 bytes of run-time counters, cleared by a delete: main control keeps the decoder's
    // quality counters here, as a JBX_V_DEC_CHR_STATISTICS image filled from its state reports.
    uint32_t decRunCounters[120];
};

// A wallpaper stream (29 or 30): the decoder record with its location and stop mark.
struct JbxvStmWallpaperInfo {
    JbxvStmDecInfo dec;
    uint32_t location; // 0 left, 1 right
    uint32_t isStop;   // 1 stopped
    uint32_t ulImgType;
    uint32_t ulOsDecPort; // the output port of the OS video layer that shows it
};
// The wallpaper record of stream 29 or 30 (null for any other number).
JbxvStmWallpaperInfo *JbxvStmWallpaperRecord(uint32_t ulStmNo);

struct JbxvFmtGroup {
    uint32_t format; // 148: none
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t bitRate;
};

struct JbxvEncPortInfo {
    uint32_t ready;
    uint32_t ulStreamNo;
    uint32_t ulStmType;
    uint32_t ulSwhvChannel;
    uint32_t udwProto;
    uint32_t format;
    uint32_t PktChk;
    uint32_t RfcNum;
    uint32_t TipState;
    uint32_t reserved9[3];
    uint32_t FastIFrTime;
    uint32_t MBType;
    uint32_t H265Profile;
    uint32_t H265Level;
    uint32_t H264Profile;
    uint32_t H264PT;
    uint32_t H263PT;
    uint32_t capWord; // 1
    uint32_t IsCABAC;
    uint32_t Is8x8Mode;
    uint32_t bAnnotation;
    uint32_t isAnnoPageSrc;
    uint32_t realFrameRate; // the encoder's report
    uint32_t realBitRate;
    uint32_t bLocLoopOut;
    uint32_t bLocLoopIn;
    uint32_t dstDecPort; // 28: none
    uint32_t createFormat;
    uint32_t adaptMode;
    uint32_t bEncBlue;
    uint32_t bPlasterIcon;
    uint32_t FecEnable;
    uint32_t FecOpenSec;
    uint32_t FecCap;
    uint32_t FecRemLossRate; // 1/10000
    uint32_t FecSmallLossEnable;
    uint32_t IFrmReqCallCtrl;
    uint32_t IFrmReqVideo;
    uint32_t IFrmReqRtp;
    uint32_t IFrmReqRemLoop;
    uint32_t IFrmRealEncoded;
    uint32_t IFrmReqTotal;
    uint32_t IFrmTotals[2];
    uint32_t IFrmReqTerminal; // key-frame requests of the terminal side
    uint32_t createTime[7];
    uint32_t MaxNaluSize;
    uint32_t RoiState;
    JbxvFmtGroup cfgFmt;
    JbxvFmtGroup targetFmt;
    JbxvFmtGroup inputFmt;
    uint32_t bAddExtraByte;
    uint32_t bInEncryptConf;
    uint32_t bIs4E1;
    uint32_t ulMultiSliceMode;
    uint32_t rtpFlowCtrlMode;
    uint32_t SuperDecodeMode;
    uint32_t audioDelay;
    uint32_t bIsSTG;
    uint32_t bInnerReCreate;
    uint32_t bBitRateExtremesUnset;
    uint32_t MaxBitRate;
    uint32_t MinBitRate;
    uint32_t bIsSvc;
    uint32_t eSvcResType;
    uint32_t EncCpuId; // 0xFFFFFFFF: none
    uint32_t colorDepth;
    uint32_t cfgColorGamut;
    uint32_t encColorGamut;
    uint32_t realColorGamut;
    uint32_t dynamicRange;
    uint32_t last;
};

struct JbxvDecPortInfo {
    uint8_t ready;
    uint8_t createTime[7];
    uint32_t ulStreamNo;
    uint32_t ulStmType; // 6: none
    uint32_t word255;
    uint32_t word3;
    uint32_t RfcNum;
    uint32_t SecCap;
    uint32_t PktChk;
    uint32_t cfgBitRate;
    uint32_t H265Profile;
    uint32_t H265Level;
    uint32_t H264Profile;
    uint32_t H264PT;
    uint32_t H263PT;
    JbxvFmtGroup cfgFmt;
    JbxvFmtGroup createdFmt;
    JbxvFmtGroup realFmt;
    uint32_t fieldFlags[3];
    uint32_t realColorDepth;
    uint32_t realColorGamut;
    uint32_t realDynamicRange;
    uint32_t bRemLoop;
    uint32_t remLoopEncPort; // 12: none
    uint32_t IFrmReqNum;
    uint32_t ulImageType;
    uint32_t bIsSTG;
    uint32_t bIsRemoteGatewayPeer;
    uint32_t bIsSvc;
    uint32_t eSvcResType;
    uint32_t outputMode;
    uint32_t OsDecPort;
    JbxvDecCpuIdArr pstDecCpuIdArr;
    uint8_t statistics[576];
};

// The camera record of an input engine as main control keeps it.
struct JbxvCameraMgnt {
    char szCameraName[JBXV_CAMERA_NAME_LEN];
    char szCameraID[JBXV_CAMERA_ID_LEN]; // its first byte holds the camera's index
    uint32_t bInit;
    uint32_t bParamChanged;
    JBX_V_CAPTURE_PARAMS stCapParams;
    uint32_t eAdaptMode;
    uint32_t ulCameraIdx;
    uint32_t ulEncStreamNo; // 255: none
    uint32_t bOpen;         // 1 between the capture's create and delete
    uint32_t ulStreamNo;    // the camera's stream, index + 130
};

// The main-control semaphore (stream and port records) and the capture semaphore (camera
// records); created by main control's start-up. Order: conference before capture.
extern OsSem m_stJbxvMcConfSem;
// The main-control semaphore for the encoder and capture API and the VIO handlers that call it:
// a thread that holds it already (a VIO handler re-creating or updating an encoder through the
// encoder API) goes on rather than wait for itself. Every take is matched by a give on its thread.
void JbxvConfSemTake(void);
void JbxvConfSemGive(void);
extern OsSem m_stJbxvMcCapSem;

// ---- Calls into main control and the codec layer ---------------------------------------------
// The main-control calls are declared in vyra_video_main_ctrl.h with the lock each expects. Each
// goes to the test's double when one is installed, else to main control's own body (the value
// shown is what a refused call answers).
struct VideoConfNeighbours {
    uint32_t (*mcDealEncReCreate)(uint32_t stm, uint32_t inner, uint32_t update); // 1
    uint32_t (*mcDealDecOneStm)(uint32_t stm, uint32_t inner, uint32_t queHandle);  // 1
    uint32_t (*getEncBRByReduceRate)(uint32_t bitRate, uint32_t reduceRate);     // the bit rate
    uint32_t (*isInConf)();                                                      // 0
    uint32_t (*useCallback)();                                                   // 0
    uint32_t (*codecGetTestValue)(uint32_t index);                               // 0
    JbxvCameraMgnt *(*getCameraMgnt)(uint32_t inEngNo);                          // main control's records
    uint32_t (*getCameraCount)();                                                // main control's count
    uint32_t (*addSwhvRouter)(uint32_t stm, uint32_t kind, uint32_t zero, uint32_t arg); // 1
    uint32_t (*delSwhvRoute)(uint32_t stm, uint32_t locOrRem, uint32_t flag);    // 1
    void (*delAllSwhvRoute)();
    uint32_t (*setAddMoreSkipIcon)(uint32_t v);
    uint32_t (*setReDecModeIcon)(uint32_t v);
    uint32_t (*mcSetIsAuxDelay)(uint32_t v);
    void (*setSvcConfIcon)(uint32_t v);
    uint32_t (*isInLocalLoop)();                                                // 0
    void (*setConfType)(uint32_t type);
    uint32_t (*getConfType)();                                                  // 0
    void (*setInConfIcon)(uint32_t v);
    uint32_t (*mcSetRemLoopInConf)(uint32_t decStm, uint32_t enable);           // 1
    uint32_t (*mcModifyFrameRate)(uint32_t stm, uint32_t fr, uint32_t flag);    // 1
    uint32_t (*mcCaptureDisConnectToEnc)(uint32_t stm);                         // 1
    uint32_t (*isSvcConf)();                                                    // 0
    uint32_t (*mcDealDecReportLoopFmt)(uint32_t decStm, uint32_t w, uint32_t h); // 1
    // Main control closes the local loop of a scalable-coding conference, whichever pair holds
    // it, and tells the client it stopped (0 success); a decoder's delete and update call them
    // through these members, main control's own while none is bound.
    uint32_t (*mcCloseLocLoopInSvcConf)();                                      // 1
    uint32_t (*mcDealStoplocLoopInConf)();                                      // 1
    // Parts of the conference media control itself that later work builds.
};
VideoConfNeighbours &VideoConfSeamNeighbours();

uint32_t JbxvMcUseCallback();
// The codec layer's test setting of that index (the test's double when one is installed).
uint32_t JbxvConfCodecTestValue(uint32_t index);
JbxvCameraMgnt *JBXV_McGetCameraMgntByStreamNo(uint32_t inEngNo);
uint32_t JBXV_McGetCameraCount();
// Main control: the start flag an encoder port kept while it had no encoding CPU.
void JbxvMcSendParkedEncStartFlag(uint32_t portNo);
uint32_t JBXV_SetReDecModeIcon(uint32_t v);
uint32_t JBXV_IsInLocalLoop();

// Decoders through main control: the 200-byte configuration of a decoder port, its creation on
// every CPU of its list (an update for a ready port), deletion, pause, and the switch told of a
// decoder stream's payload type or protocol. Results as the codes of each call.
uint32_t JBXV_McCodec_SetSPDecCfgInfo(uint32_t decPort, uint8_t *record200);
uint32_t JBXV_McCodec_CreateDec(uint32_t decPort, uint32_t flag);
uint32_t JbxvMcCodecUpdateDec(uint32_t decPort);
uint32_t JBXV_MC_CreateOneDec(uint32_t decPort, uint32_t flag);
uint32_t JBXV_McCodec_DeleteDec(uint32_t decPort, uint32_t flag);
uint32_t JBXV_MC_PauseDec(uint32_t decStmNo);
// Stops the stream's receive routes and deletes its decoder (the end of a decoder stream).
void JBXV_MC_StopSendStream(uint32_t decStmNo, uint32_t decPort, uint32_t flag);
// A decoder port takes its stream's parameters; an update sends them to the decoder; a
// re-creation deletes and creates again (full) or updates.
uint32_t JBXV_SetDecPortInfo(uint32_t decStmNo);
uint32_t JBXV_McDealUpdateDec(uint32_t decStmNo);
uint32_t JBXV_McDealDecReCreate(uint32_t decStmNo, uint32_t full);
uint32_t JBXV_McConfDoModifySwhvDecVidPT(uint32_t decStmNo, uint32_t isLocOrRem, uint32_t coderId, uint32_t vidPt);
uint32_t JBXV_McConfSetSwhvDecProto(uint32_t decStmNo);
// The one-second sleep of JBX_V_SetMTU's wait for the service (null: the real sleep).
using JbxvConfSleepFn = void (*)(uint32_t ms);
void JbxvConfSeamSetSleep(JbxvConfSleepFn fn);

// The codec type VIO understands for a stream's codec type (14: none).
uint32_t JbxvEncCodecTypeToVio(uint32_t codecType);

// ---- Inside the tables ------------------------------------------------------------------------
// The test settings of the debug shell: FEC capability override (6: none) and SVC flag.
void JbxvStmSetTestSecCap(uint32_t value);
void JbxvStmSetTestSvcFlag(uint32_t value);
// The two search cursors (encoder from 96, decoder from 0).
uint32_t JbxvStmSeamEncCursor();
uint32_t JbxvStmSeamDecCursor();
void JbxvStmSeamSetCursors(uint32_t enc, uint32_t dec);
// The send-timer id (0: none).
uint32_t JbxvConfSeamSendTimerId();
// The send tick's timer runs only while a ready ring holds packets: a packet pushed to a ring
// wants it, a flush settles it (disarmed once every ring is empty).
bool JbxvReadyRingsHoldPackets();
void JbxvSendTickWanted(void);
void JbxvSendTickSettle(void);
// Whether the send tick's timer is armed now.
bool JbxvConfSeamSendTickArmed();
// The 10 ms timer message.
extern const JBXV_S_MESSAGE kJbxvSendStmMsgP10ms;
// Clamps a client's float to a whole number: false (nothing to use) for NaN or a negative value.
bool JbxvClientFloatToU32(float value, uint32_t limit, uint32_t *out);

// The wallpaper of one location as VRMS paces it: only the frame count of the file is kept (the
// decoder side holds the frames). isStart, isDecOk and the index are written by main control too.
struct JbxvWallpaperBuff {
    uint32_t valid;
    std::atomic<uint8_t> isStart;
    std::atomic<uint8_t> isDecOk;
    uint32_t frameNum;
    std::atomic<uint32_t> nodeIndex; // 0 to 499
};
struct JbxvWallpaperMnt {
    std::atomic<uint32_t> wallpaperMnt; // 1: both files loaded
    JbxvWallpaperBuff buff[JBX_V_WALLPAPER_BUTT]; // left, right
    uint32_t stat[3];
};
JbxvWallpaperMnt *JBXV_GetWallpaperMntPtr(void);
uint32_t JbxvSetWallpaperSendStmStart(uint32_t isStart, uint32_t location);
uint32_t JbxvSetWallpaperSendStmStartP(uint32_t isDecOk, uint32_t location);
uint32_t JBXV_SendOneFrameWallpaperStm(void);
// Counts the frames of the two files of a 512-byte path block (left, right); 0 or 1.
uint32_t JbxvLoadWallpaper265Stm(const char *paths);
// VRMS's handler of the paths (0x2029): loads, and gives the path buffer back in every case.
uint32_t JBXV_DealWallpaperMsg(const JBXV_S_MESSAGE *msg);
// VRMS's handlers of the 10 ms tick (0x2042), the frame rate (0x202d) and the decoder state (0x202c).
uint32_t JBXV_DealWallpaperTimerMsg(const JBXV_S_MESSAGE *msg);
uint32_t JBXV_DealWallpaperOutputFrameRateMsg(const JBXV_S_MESSAGE *msg);
uint32_t JBXV_DealSetWallpaperDecStateMsg(const JBXV_S_MESSAGE *msg);
// The pacing clock in milliseconds (null: the monotonic clock); also restarts the tick count.
void JbxvConfSeamSetWallpaperClock(uint64_t (*nowMs)());
void JbxvConfSeamResetWallpaper();

#endif
