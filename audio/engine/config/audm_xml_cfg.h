/*
 * The engine's configuration record, read once at start-up from "audio/vyraui_audiocfg.xml"
 * below the configuration directory, and the accessors through which every engine task reads
 * it. Filled before the tasks start and read-only afterwards; no lock is taken.
 */
#ifndef AUDM_XML_CFG_H
#define AUDM_XML_CFG_H

#include <stddef.h>
#include <stdint.h>

#include "vyra_os_msg.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
#define AUDM_XML_STATIC_ASSERT static_assert
#else
#define AUDM_XML_STATIC_ASSERT _Static_assert
#endif

#define AUDM_CPU_CFG_NUM 4u
#define AUDM_CPU_ID_LEN 20u
#define AUDM_DSP_ITEM_NUM 2u
#define AUDM_DSP_TEXT_LEN 30u
#define AUDM_CODEC_NUM 7u
#define AUDM_CODEC_FILE_LEN 32u
#define AUDM_CODEC_LIB_DIR_LEN 100u
#define AUDM_UAC_NAME_LEN 30u
#define AUDM_TASK_NUM 35u
#define AUDM_TASK_NO_AFFINITY 255
#define AUDM_QUEUE_NUM 407u
#define AUDM_SAVELOG_NAME_LEN 30u
#define AUDM_PATH_LEN 320u
#define AUDM_MODEL_TEXT_LEN 256u
#define AUDM_FENCE_BF_NAME_LEN 30u
#define AUDM_MIC_NUM 24u
#define AUDM_AIMIX_PORT_NUM 74u
#define AUDM_AIMIX_MAP_NUM 58u
#define AUDM_AIMIX_NAME_LEN 64u
#define AUDM_MAEC_MODEL_NUM 4u
#define AUDM_MOS_MODEL_NUM 3u
#define AUDM_SAMPLE_RATE_DEFAULT 5

/* Index of each codec in AudmXmlCfg.codecs, in the file's element names. */
enum AudmCodecIdx {
    AUDM_CODEC_G711 = 0,   /* "g711" */
    AUDM_CODEC_G722 = 1,   /* "g722" */
    AUDM_CODEC_G7221C = 2, /* "g7221c" */
    AUDM_CODEC_AAC_LD = 3, /* "aac_ld" */
    AUDM_CODEC_OPUS = 4,   /* "opus" */
    AUDM_CODEC_G729A = 5,  /* "g729a" */
    AUDM_CODEC_G719 = 6    /* "g719" */
};

/* One CPU of the deployment and the tasks its flags place on it. */
typedef struct AudmCpuCfg {
    char id[AUDM_CPU_ID_LEN]; /* the attribute's text; not terminated when 20 characters long */
    int32_t cpuId;
    int32_t ai;
    int32_t ao;
    int32_t xpu;
    int32_t dec;
    int32_t sdlocn;
    int32_t maec;
    int32_t am;
    int32_t monitor;
    int32_t fmqUp;
    int32_t fmqDown;
    int32_t fmqSubmix;
    int32_t fmqHdmiIn;
    int32_t ultraSound;
    int32_t wakeUp;
    int32_t masterctrl;
    int32_t slavectrl;
    int32_t debug;
    int32_t unused; /* a word the file does not set */
    int32_t codec;
    int32_t preproc;
} AudmCpuCfg;

AUDM_XML_STATIC_ASSERT(offsetof(AudmCpuCfg, cpuId) == 20, "cpuId offset");
AUDM_XML_STATIC_ASSERT(offsetof(AudmCpuCfg, monitor) == 52, "monitor offset");
AUDM_XML_STATIC_ASSERT(offsetof(AudmCpuCfg, preproc) == 100, "preproc offset");

typedef struct AudmDspItem {
    char name[AUDM_DSP_TEXT_LEN];
    char entry[AUDM_DSP_TEXT_LEN];
    char libFile[AUDM_DSP_TEXT_LEN];
    uint8_t ana;
    uint8_t dsa;
    uint8_t hp;
    uint8_t srp;
    uint8_t fft;
    uint8_t aie;
} AudmDspItem;

/* The DSP capacity block (AudmGetDspItemCfg): the count and the items. */
typedef struct AudmDspItemCfg {
    int32_t dspItemNum;
    AudmDspItem dspItems[AUDM_DSP_ITEM_NUM];
} AudmDspItemCfg;

typedef struct AudmCodecCfg {
    char libFile[AUDM_CODEC_FILE_LEN]; /* the codec library's file name */
    int32_t enable;
} AudmCodecCfg;

typedef struct AudmDnnCfg {
    int32_t support;
    int32_t use32ms;
    int32_t aeckl;
    int32_t dnnres;
    int32_t dnndenoise;
    int32_t dnndereverb;
    int32_t dnsOffRate;
} AudmDnnCfg;

typedef struct AudmFagcCfg {
    uint8_t enable;
    uint8_t limit;
    int32_t target;
    int32_t compressGain;
} AudmFagcCfg;

typedef struct AudmSaveLogCfg {
    int32_t slaveCpu;
    char rcvName[AUDM_SAVELOG_NAME_LEN];
} AudmSaveLogCfg;

/* Microphone check and sound localisation. */
typedef struct AudmMicCheckCfg {
    int32_t enable;
    int32_t sdMode;
    int32_t micCheckNum;
    int32_t allMicNum;
    int32_t increaseDb;
    int32_t backTalkClean;
    int32_t temperature;
    uint8_t selectMic[AUDM_MIC_NUM];
    uint8_t mcseMic[AUDM_MIC_NUM];
} AudmMicCheckCfg;

typedef struct AudmBeamFormCfg {
    uint32_t enable;
    uint8_t dsaMode;
    uint8_t micNum;
    uint8_t beamOut;
    uint32_t beamNeedRef;
    uint32_t beamSendToAo;
    uint32_t beamGain;
} AudmBeamFormCfg;

typedef struct AudmFenceModels {
    char resModel[AUDM_MODEL_TEXT_LEN];
    char firstModel[AUDM_MODEL_TEXT_LEN];
    char secondModel[AUDM_MODEL_TEXT_LEN];
} AudmFenceModels;

typedef struct AudmFenceCfg {
    uint8_t fenceValid;
    struct {
        uint8_t present;
        float gainDb;
        char resModel[AUDM_MODEL_TEXT_LEN];
        char fence60Model[AUDM_MODEL_TEXT_LEN];
        char fence80Model[AUDM_MODEL_TEXT_LEN];
    } sShape;
    struct {
        uint8_t present;
        float gainDb;
        char bfName[AUDM_FENCE_BF_NAME_LEN];
        AudmFenceModels range2M;
        AudmFenceModels range3M;
    } circle;
    struct {
        uint8_t present;
        float gainDb;
        char bfName[AUDM_FENCE_BF_NAME_LEN];
        AudmFenceModels models;
    } tShape;
} AudmFenceCfg;

typedef struct AudmAiMixPort {
    uint8_t use[3]; /* three copies of the use flag */
    uint32_t portId;
    uint32_t queueId; /* 407: none */
    char portName[AUDM_AIMIX_NAME_LEN];
    uint32_t dataType;
} AudmAiMixPort;

typedef struct AudmAiMixMap {
    uint8_t used;
    uint32_t outPortId;
    uint8_t stream;
    char portName[AUDM_AIMIX_NAME_LEN];
    uint8_t inPortMember[AUDM_AIMIX_PORT_NUM];
} AudmAiMixMap;

typedef struct AudmXmlCfg {
    int32_t terminalType;
    int32_t localCpu;
    int32_t masterCpu;
    int32_t codecCpu;
    int32_t cpuNum;
    int32_t slaveNum;
    int32_t sclient;
    int32_t softType;
    int32_t apaRunMode;
    int32_t sampleRate; /* an index: 0 8000 .. 5 48000 .. 7 192000 Hz; 5 at load */
    int32_t frameLen;   /* an index: 0 8 ms, 1 10 ms */
    int32_t isCorvalink;
    int32_t uacOut;
    int32_t onCpuId;
    char uacSendName[AUDM_UAC_NAME_LEN];
    char uacRcvName[AUDM_UAC_NAME_LEN];
    int32_t uacDriver;
    AudmDspItemCfg dsp;
    int32_t bfMicNum;
    int32_t bfBeamOut;
    int32_t sdMode;
    AudmCodecCfg codecs[AUDM_CODEC_NUM];
    char codecLibDir[AUDM_CODEC_LIB_DIR_LEN];
    uint8_t netate;
    uint8_t fecv20;
    uint8_t fecv30;
    uint8_t aiplc;
    AudmCpuCfg cpuCfg[AUDM_CPU_CFG_NUM];
    AudmMicCheckCfg micCheck;
    AudmBeamFormCfg beamForm;
    AudmFenceCfg fence;
    int32_t waterMarkEnable;
    int32_t taskAffinity[AUDM_TASK_NUM];
    AudmDnnCfg dnn;
    int32_t kalman;
    AudmFagcCfg fagc;
    int32_t stereoMicSwitch;
    int32_t bindCore;
    int32_t muteMode;
    int32_t queueNodeNum[AUDM_QUEUE_NUM];
    AudmSaveLogCfg saveLog;
    AudmAiMixPort aiMixPorts[AUDM_AIMIX_PORT_NUM];
    AudmAiMixMap aiMixMaps[AUDM_AIMIX_MAP_NUM];
    uint8_t aiMixPortNum;
    uint8_t aiMixMapNum;
    int32_t apaEnable;
    int32_t volumeMin;
    int32_t volumeMax;
} AudmXmlCfg;

/* The answer to the codec capability request: 194 words. */
#define AUDM_CODEC_CAP_WORDS 194u
#define AUDM_CODEC_CAP_RSP_LEN 776u
#define AUDM_CODEC_CAP_SLOT 40u /* word 0 */
AUDM_XML_STATIC_ASSERT(AUDM_CODEC_CAP_WORDS * sizeof(uint32_t) == AUDM_CODEC_CAP_RSP_LEN, "codec capability answer");
/* The volume range answer: {volumeMin, volumeMax}. */
#define AUDM_VOLUME_RANGE_RSP_LEN 8u

/* Reads the file below dir (or below the O&M configuration directory for null): 0, or -1 when
 * the path cannot be formed, the file gives no document or its root is not "audiocfg". */
int32_t AudmReadXml(const char *dir);
/* The loader's own record, writable: only the configuration reader and a test that stands in for
 * a configuration file write through it (a tree test holds the engine's other sources to the
 * views above). */
AudmXmlCfg *AudmXmlLoaderCfg(void);
/* The volume range answered when the file names none; the engine's start sets it before the file
 * is read (a "volume" section of the file replaces it). */
void AudmXmlSetDefaultVolumeRange(int32_t volumeMin, int32_t volumeMax);
/* Fills both directories (size bytes each) from the O&M configuration client. */
void AudOmConfigPathInit(char *custDir, char *modelDir, uint32_t size);

/* The record the loader (AudmReadXml) filled; every other part of the engine reads it through
 * these views and never writes it. */
const AudmXmlCfg *AudmGetXmlCfg(void);
int32_t AudmCopyXmlCfg(AudmXmlCfg *dst);
/* The first of the four CPU records with this id; null for -1 or no match. */
const AudmCpuCfg *AudmGetCpuCfg(int32_t cpuId);
const AudmCpuCfg *AudmGetLocalCpuCfg(void);
int32_t AudmLocalCpuHasDecoder(void);
/* The task's core id; 255 for none and for ids above 34. */
int32_t AudmGetTaskAffinityId(uint32_t taskId);
int32_t AudmGetBindCoreEnable(void);
int32_t AudmGetMuteMode(void);
int32_t AudmGetWaterMarkEnable(void);
const int32_t *AudmGetAuxApaEnable(void);
const AudmDnnCfg *AudmGetDnnOptions(void);
const AudmFagcCfg *AudmGetFagcCfg(void);
const AudmDspItemCfg *AudmGetDspItemCfg(void);
const char *AudmGetCustCfgPath(void);
/* Null when empty. */
const char *AudmGetModelCfgPath(void);
/* Null for an index out of range or an empty name. */
const char *AudmGetMaecModelFile(uint32_t index);
const char *AudmGetMosModelFile(uint32_t index);

/* Answers to the engine manager's synchronous requests (sent with OsMsgSynSendResp); 1 for a
 * null request, else the answer's send result. */
uint32_t AudmGetCodecCapRsp(TagMsgBlock *request);
uint32_t AudmGetSysVolumeRange(TagMsgBlock *request);
uint32_t AudmGetSysSoftType(TagMsgBlock *request);
/* The codec capability words themselves (AUDM_CODEC_CAP_WORDS). */
void AudmFillCodecCap(uint32_t words[AUDM_CODEC_CAP_WORDS]);

#ifdef __cplusplus
}
#endif

#endif /* AUDM_XML_CFG_H */
