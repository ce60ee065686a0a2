/*
 * The device the video service runs on: its configuration directory, the terminal record
 * (terminal type, master and slave CPU, capability switches) and the chip record (every video
 * input port "vi" and output port "vo"), read once at start from the terminal and chip files,
 * and the queries every task asks them through.
 */
#ifndef VYRA_VIDEO_DEVICE_INFO_H
#define VYRA_VIDEO_DEVICE_INFO_H

#include <stdbool.h>
#include <stdint.h>

#include "libvyra_video_master_export.h"

#ifdef __cplusplus
#include <string>
extern "C" {
#endif

/* Sizes viPort, so valid input indexes are 0 to 99. VIDEO_INVALID_VI_PORT holds the same number:
   if this count grows alone, the "no port" value becomes a real index, so change the two together. */
#define VIDEO_VI_PORT_NUM 100u
#define VIDEO_VO_PORT_NUM 65u
/* Counts the terminating zero too: a name kept as a C string has room for 31 characters. */
#define VIDEO_PORT_NAME_LEN 32u
#define VIDEO_CAMCTRL_CAP_NUM 5u
#define VIDEO_CAMCTRL_NAME_LEN 16u
#define VIDEO_VO_CAP_NUM 36u
#define VIDEO_CPU_ID_MAX_NUM 16u
#define VIDEO_CONFIG_PATH_LEN 260u
/* Lies below VIDEO_VO_PORT_NUM (65), so it is an ordinary index into voPort and not a marker
   outside the table. */
#define VIDEO_VIR_CAM_VO_PORT 52u
/* One past the last element of viPort: a port number must be compared with this before it is used
   as an index. */
#define VIDEO_INVALID_VI_PORT 100u
#define VIDEO_INVALID_PORT_TYPE 23u
/* Signed, unlike the other limits, and so comparable with the int that JBXV_GetViPortByType takes.
   A negative type is not above 22, so an upper-bound test alone lets -1 through.
   VIDEO_INVALID_PORT_TYPE is the next number, 23. */
#define VIDEO_MAX_PORT_TYPE 22
#define VIDEO_INVALID_CPU_ID 0xFFFFFFFFu
#define VIDEO_PTZF_CAP 0x11111u
/* Differs from VIDEO_PTZF_CAP by the missing bit 0x1000. As 0x11111 & 0x10111 gives 0x10111, a
   mask test against this value also accepts a PTZF port; only a comparison for equality tells the
   two apart. */
#define VIDEO_EPTZ_CAP 0x10111u
#define VIDEO_CPU_STR_LEN 64u
/* The operating-system kind whose configuration lies in "video/config". */
#define VIDEO_OS_KIND_CONFIG_SUBDIR 9u

/* These are bare file names; JBXV_XmlGetFullPath takes the directory and the name as separate
   arguments. */
#define VIDEO_CHIP_CAP_FILE "vyra_video_chip_cap.xml"
#define VIDEO_CODEC_CAP_FILE "vyra_video_codec_cap.xml"
#define VIDEO_CODEC_LIB_FILE "vyra_video_codec_lib.xml"
#define VIDEO_MEMORY_QUEUE_FILE "vyra_video_memory_queue.xml"
#define VIDEO_START_TASKS_FILE "vyra_video_start_tasks.xml"
#define VIDEO_TERMINAL_INFO_FILE "vyra_video_terminal_info.xml"
#define VIDEO_LED_CAP_FILE "vyra_video_led_cap.xml"

/* Three padding bytes follow isMaster and two end the record: 1 + 3 + 4 * 4 + 2 + 2 = 24. Compare
   records field by field, as memcmp would also compare the padding. */
typedef struct VideoTermInfo {
    bool isMaster;
    uint32_t chipNum;
    uint32_t termType;
    uint32_t masterCpuId;
    uint32_t slaveCpuId;
    uint8_t byomSrCap;
    uint8_t mainStreamSupport4K60;
} VideoTermInfo;

typedef struct VideoCamCtrlCap {
    uint32_t ctrlId;
    uint32_t ctrlType;
    char portName[VIDEO_CAMCTRL_NAME_LEN];
} VideoCamCtrlCap;

typedef struct VideoViPortInfo {
    uint32_t portId;
    char portName[VIDEO_PORT_NAME_LEN];
    bool support;
    uint32_t portType;
    bool physic;
    uint32_t chipOwnership;
    /* Tells whether bindVoPort means anything: 0 is a valid output number, so bindVoPort alone
       cannot express "not bound". */
    bool isBindVo;
    uint32_t bindVoPort;
    uint32_t streamType;
    uint32_t camCtrlType;
    uint32_t camModuleType;
    uint32_t camCtrlPtzfCap;
    uint32_t groupId;
    char groupName[VIDEO_PORT_NAME_LEN];
    bool supportRotation;
    bool supportMirror;
    bool supportLowDelay;
    bool supportOpenness;
    bool supportDisable;
    bool supportPrivacyCover;
    bool supportExtendDisplay;
    uint32_t framerate;
    uint32_t width;
    uint32_t height;
    uint32_t encodeLocation;
    bool edidCapa;
    /* A loop over camCtrlCap bounded by this count stays inside the array only while it is at most
       VIDEO_CAMCTRL_CAP_NUM (5). */
    uint32_t camCtrlCapNum;
    uint32_t deviceType;
    uint32_t portLocation;
    VideoCamCtrlCap camCtrlCap[VIDEO_CAMCTRL_CAP_NUM];
    uint32_t camNum;
} VideoViPortInfo;

/* Three words and a bool, padded to 16 bytes, so the 36 entries take 576 bytes in each output
   record. */
typedef struct VideoVoCapability {
    uint32_t framerate;
    uint32_t width;
    uint32_t height;
    bool isProgressive;
} VideoVoCapability;

typedef struct VideoVoPortInfo {
    uint32_t portId;
    char portName[VIDEO_PORT_NAME_LEN];
    bool support;
    uint32_t portType;
    bool physic;
    uint32_t chipOwnership;
    uint32_t streamType;
    /* The output-side counterpart of isBindVo: input 0 is valid too, so test this before using
       bindViPort. */
    bool isBindVi;
    uint32_t bindViPort;
    uint32_t groupId;
    bool supportGUI;
    bool supportDestroyHWC;
    bool supportDisable;
    /* Must not exceed VIDEO_VO_CAP_NUM (36) where it bounds a walk over capability. */
    uint32_t capabilityNum;
    uint32_t defaultCap;
    VideoVoCapability capability[VIDEO_VO_CAP_NUM];
} VideoVoPortInfo;

/* With 4-byte words and 1-byte bools an input record takes 276 bytes and an output record 656, so
   the whole is 100 * 276 + 65 * 656 = 70240 bytes. Work through the pointer from GetChipPortInfo
   instead of putting a copy on a task's stack. */
typedef struct VideoChipPortInfo {
    VideoViPortInfo viPort[VIDEO_VI_PORT_NUM];
    VideoVoPortInfo voPort[VIDEO_VO_PORT_NUM];
} VideoChipPortInfo;

/* A fixed-size list that a caller can hold by value, with nothing to allocate or free: 16 ids of 4
   bytes and the index make 68 bytes. */
typedef struct CpuIdArrMgr {
    uint32_t cpuId[VIDEO_CPU_ID_MAX_NUM];
    uint32_t actualIndex;
} CpuIdArrMgr;

/* The codec-selection parameter; only tested for null here. */
typedef struct CpuSelectSt CpuSelectSt;

#ifdef __cplusplus
/* Checked only when a C++ source includes this header; a C source compiles with a changed layout
   without notice. */
static_assert(sizeof(VideoTermInfo) == 24, "VideoTermInfo size");
static_assert(sizeof(CpuIdArrMgr) == 68, "CpuIdArrMgr size");
static_assert(sizeof(VideoCamCtrlCap) == 24, "VideoCamCtrlCap size");
static_assert(sizeof(VideoVoCapability) == 16, "VideoVoCapability size");
#endif

/* ---- Initialisation ------------------------------------------------------------------------ */
VYRA_VIDEO_MASTER_API int JBXV_XmlGetFullPath(const char *dir, const char *name, char *out, uint32_t outSize);
/* This and VyraVideoInitChipPortInfo depend on the configuration directory, so an explicit path
   must be given to InitVideoConfigPath beforehand to take effect for them. */
VYRA_VIDEO_MASTER_API int VyraVideoInitTerminalInfo(void);
VYRA_VIDEO_MASTER_API int VyraVideoInitChipPortInfo(void);
VYRA_VIDEO_MASTER_API bool IsVirCamExist(void);

/* ---- Terminal and CPU ------------------------------------------------------------------------ */
VYRA_VIDEO_MASTER_API uint32_t VyraVideoGetTermType(void);
VYRA_VIDEO_MASTER_API uint32_t VyraVideoGetCpuId(void);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetLocalCpuId(void);
VYRA_VIDEO_MASTER_API uint32_t VyraVideoGetMasterCpuId(void);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetMasterCpuId(void);
VYRA_VIDEO_MASTER_API uint32_t VyraVideoGetSlaveCpuId(void);
VYRA_VIDEO_MASTER_API bool IsMasterCpu(void);
VYRA_VIDEO_MASTER_API bool IsOrrin3w(void);
VYRA_VIDEO_MASTER_API uint8_t VyraVideoGetByomSrCap(void);
VYRA_VIDEO_MASTER_API uint8_t VyraVideoGetMainStreamSupport4K60(void);
VYRA_VIDEO_MASTER_API bool GetPreloadHwEncRes(void);
VYRA_VIDEO_MASTER_API bool GetThirdPartyIsNeedNewMem(void);
VYRA_VIDEO_MASTER_API bool IsSlaveAndNotCamera(void);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetSlaveCtrlCpuList(uint32_t *list, uint32_t length);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetInCpuIdWithOutCpuId(CpuIdArrMgr *inCpu, uint32_t outputCpuId,
                                                           uint32_t specifiedCpuId);
VYRA_VIDEO_MASTER_API int JBXV_GetOutCpuIdWithInCpuId(CpuIdArrMgr *inCpu, uint32_t outEngNo, uint32_t unused1,
                                                      uint32_t unused2, uint32_t *outCpuId, uint32_t *flag);
VYRA_VIDEO_MASTER_API const char *JBXV_CpuIdToStr(const CpuIdArrMgr *list);
VYRA_VIDEO_MASTER_API bool JBXV_EnableCpuCodecCap(const void *curParam, uint32_t cpuId, uint32_t isDec);
VYRA_VIDEO_MASTER_API int JBXV_CpuStCodecCreat(const void *curParam, CpuIdArrMgr *cpuIdArrMgr);
VYRA_VIDEO_MASTER_API uint32_t JBXV_CpuStCodecSelect(const void *curParam);
VYRA_VIDEO_MASTER_API void JBXV_CpuStOutCpuSelect(CpuSelectSt *curParam, uint32_t *outCpuId);
VYRA_VIDEO_MASTER_API uint32_t JBXV_CpuStCodecInfoRec(const void *curParam);
VYRA_VIDEO_MASTER_API void VyraVideoSetOrrinCameraModule(uint8_t on);
VYRA_VIDEO_MASTER_API void VyraVideoSetCpuModule(uint8_t on);

/* ---- Ports ------------------------------------------------------------------------------------- */
VYRA_VIDEO_MASTER_API VideoChipPortInfo *GetChipPortInfo(void);
/* The direction decides the range of engineNo: 70 lies within the 100 inputs but beyond the 65
   outputs, so a wrong isInput can turn a valid number into an invalid one. */
VYRA_VIDEO_MASTER_API int QueryCpuIdByPort(bool isInput, uint32_t engineNo, uint32_t *cpuId);
/* Fills a whole CpuIdArrMgr, where QueryCpuIdByPort writes a single word; the two output arguments
   are not interchangeable. */
VYRA_VIDEO_MASTER_API int QueryChipIdByPort(bool isInput, uint32_t engineNo, CpuIdArrMgr *out);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetViPortType(uint32_t viPort);
/* Yields a single port number, although several input records can carry the same portType. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetViPortByType(int portType);
VYRA_VIDEO_MASTER_API bool JBXV_GetViPortEdidCapa(uint32_t viPort);
VYRA_VIDEO_MASTER_API bool JBXV_IsSupportUvc(void);
VYRA_VIDEO_MASTER_API bool JBXV_IsSupportPcieVirtualIn(void);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetInnerCameraPtzCap(void);
VYRA_VIDEO_MASTER_API bool IsInnerCamera(uint32_t viPort);
VYRA_VIDEO_MASTER_API bool IsExternalCamera(uint32_t viPort);
VYRA_VIDEO_MASTER_API bool IsPtzfPort(uint32_t viPort);
VYRA_VIDEO_MASTER_API bool IsPtzfInnerCamera(uint32_t viPort);
VYRA_VIDEO_MASTER_API bool IsEptzInnerCamera(uint32_t viPort);

#ifdef __cplusplus
}
/* The configuration directory: an explicit path wins, else it is derived once. */
VYRA_VIDEO_MASTER_API int InitVideoConfigPath(const std::string &path);
/* Returned by value, so the caller owns its copy. Keep it in a variable before using c_str(): a
   pointer taken from the temporary dangles once the full expression ends. It stands outside the
   extern "C" block because std::string exists only in C++. */
VYRA_VIDEO_MASTER_API std::string GetVideoConfigPath();
#endif

#endif
