/* Records that cross the boundary between the audio engine, the two hardware-abstraction
 * libraries (libvyra_audio_halao, libvyra_audio_halai) and their back ends. One definition
 * for every side: records without addresses keep their exact byte layout (asserted below);
 * records with addresses hold native pointers and are always copied by sizeof. */
#ifndef VYRA_AUDIO_HAL_ABI_H
#define VYRA_AUDIO_HAL_ABI_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What the hardware-abstraction libraries export is marked with this. The shared code of
 * audio/hal/ is linked into each of them, so the mark travels with the code. */
#define VYRA_AUDIO_HAL_API __attribute__((visibility("default")))

/* Wide text is UTF-16 (char16_t), whatever wchar_t is on this machine. */
typedef char16_t AudWChar;

#define PCM_BACKEND_NAME_LEN 512u
#define PCM_BACKEND_ADDR_LEN 512u

/* Back-end results of Write and Read are 32-bit: these two codes are negative only as int32_t,
 * and a wider return type would turn them into large "byte counts". */
#define AUD_BACKEND_WRITE_NOT_DONE ((int32_t)0x801B0010u)
#define AUD_BACKEND_READ_SHORT ((int32_t)0x801B0009u)
/* The device's stream is gone and the back end could not open it again (the sound server or the
 * endpoint went away): the device layer closes the device and opens it anew. */
#define AUD_BACKEND_DEVICE_LOST ((int32_t)0x801B0011u)

/* Stream directions of a PCM device. */
enum {
    AUD_PCM_DIRECT_IN = 1,            /* pcm_in: capture from a capture endpoint */
    AUD_PCM_DIRECT_OUT = 2,           /* pcm_out: render to a render endpoint */
    AUD_PCM_DIRECT_STREAM_CAPTURE = 3,/* pcm_stream_capture: what a render endpoint plays */
    AUD_PCM_DIRECT_SOURCE_PLAY = 4    /* pcm_source_play: into the virtual audio device */
};

/* Back-end types: the audioType of the HAL configuration files; the numbers are fixed by them. */
enum {
    AUD_BACKEND_TINYALSA = 0,
    AUD_BACKEND_ALSA = 1,
    AUD_BACKEND_DORAUDIO = 2,
    AUD_BACKEND_ANDROID = 3,
    AUD_BACKEND_UAPISND = 4,
    AUD_BACKEND_DORUUAPI = 5,
    AUD_BACKEND_VIRTUALDEV = 6,
    AUD_BACKEND_DOR3403 = 7,
    AUD_BACKEND_WINAUDIO = 8,
    AUD_BACKEND_PULSEAUDIO = 9,
    AUD_BACKEND_OHAUDIO = 10,
    AUD_BACKEND_MACAUDIO = 11,
    AUD_BACKEND_IOSAUDIO = 12,
    AUD_BACKEND_TYPE_NUM = 13
};

/* Open configuration handed to a back end's Open; the back end keeps its own copy. */
typedef struct PcmBackendConfig {
    uint32_t card;
    uint32_t device;
    uint32_t subDevice;
    uint32_t mode;        /* back-end mode: 2 no endpoint (pacing only), 3 without raw processing */
    uint32_t startCopy;   /* second copy of start */
    uint32_t frameLenMs;
    uint32_t direction;   /* AUD_PCM_DIRECT_* */
    uint32_t channels;
    uint32_t rate;
    uint32_t periodSize;
    uint32_t periodCount;
    uint32_t format;      /* sample-format code of the PCM device layer */
    uint32_t start;
    uint32_t stop;
    uint32_t silence;
    uint32_t silenceSize;
    uint32_t availMin;
    uint32_t extra;
    char name[PCM_BACKEND_NAME_LEN];
    AudWChar address[PCM_BACKEND_ADDR_LEN]; /* endpoint address: the sound server's sink or source name */
} PcmBackendConfig;

/* The back end's event callback: event 0 means "format adjusted"; data is the back-end handle,
 * whose leading PcmBackendConfig holds the adjusted values. */
typedef void (*PcmBackendEventCb)(int32_t event, void *data, void *user);

typedef void *(*PcmBackendOpenFn)(const PcmBackendConfig *config);
typedef void (*PcmBackendCloseFn)(void *handle);
typedef int32_t (*PcmBackendWriteFn)(void *handle, const void *buffer, uint32_t bytes);
typedef int32_t (*PcmBackendReadFn)(void *handle, void *buffer, uint32_t bytes);
typedef int32_t (*PcmBackendSetParamFn)(void *handle, int32_t key, int32_t value);
typedef void (*PcmBackendStopFn)(void *handle);
typedef void (*PcmBackendSetEventCbFn)(void *handle, PcmBackendEventCb callback, void *user);

/* A back end's operation table, eight pointer slots in this order; a slot may be empty. An
 * open instance (PcmBackendHandle) is a copy of its type's table with the back end's handle in
 * slot 0. Native pointers: 64 bytes here, copied by sizeof. */
typedef struct PcmBackendHandle {
    void *handle;
    PcmBackendOpenFn open;
    PcmBackendCloseFn close;
    PcmBackendWriteFn write;
    PcmBackendReadFn read;
    PcmBackendSetParamFn setParam;
    PcmBackendStopFn stop;
    PcmBackendSetEventCbFn setEventCb;
} PcmBackendHandle;

/* The HAL log hook: level 1 information, 2 warning, 3 error. */
typedef void (*AudioLogFunc)(int32_t level, const char *file, int32_t line, const char *format, ...);

/* ---- Engine side of the output library ---------------------------------------------------- */

#define AUD_OUTPUT_EQUIP_NUM 90u   /* output equipments, AUD_OUTPUT_E_MAINOUT_L .. AUD_OUTPUT_E_SCO_L */
#define AUD_MATRIX_INPORT_PAIRS 190u

/* One output cycle of the engine: a 16-bit block per output equipment (null when the engine
 * has none), each frameLen bytes long (768: 384 samples, 8 ms at 48 kHz). */
typedef struct AoOutDataInfo {
    int16_t *outDataPtr[AUD_OUTPUT_EQUIP_NUM];
    uint32_t frameLen;
} AoOutDataInfo;

/* A node of the routing matrix. */
typedef struct AcmStMatrixCfgNode {
    uint32_t portType;   /* 0 input, 1 output */
    uint32_t portIndex;
    uint32_t enable;
    uint32_t inMute;
    uint32_t outMute;
    uint32_t holdingMix;
} AcmStMatrixCfgNode;

typedef struct AcmStMatrixInportPair {
    uint32_t inPortIndex;   /* input equipment */
    uint32_t enable;
} AcmStMatrixInportPair;

/* The inputs mixed into one output port. */
typedef struct AcmStMatrixOutportMap {
    uint32_t outPortIndex;
    uint32_t inPortNum;
    AcmStMatrixInportPair inPort[AUD_MATRIX_INPORT_PAIRS];
} AcmStMatrixOutportMap;

/* The routing matrix the output library reads from its configuration and hands to the engine.
 * The number of output port maps is not carried: the engine walks outNodeNum of them. */
typedef struct AudMatrixInfo {
    uint32_t inNodeNum;
    uint32_t outNodeNum;
    AcmStMatrixCfgNode *inNodes;
    AcmStMatrixCfgNode *outNodes;
    AcmStMatrixOutportMap *outPortMaps;
} AudMatrixInfo;

/* What the engine passes to AoAdaptSetLineInToMainOut: only outPortMaps is read. */
typedef struct AoLineInMatrixInfo {
    uint32_t outPortNum;
    AcmStMatrixOutportMap *outPortMaps;
} AoLineInMatrixInfo;

/* One frame asked of the engine (output callback slot 0). */
typedef struct AoGetDataRequest {
    void *buffer;
    uint32_t bytes;
    uint32_t reserved;
    uint32_t sampleRateIdx;
    uint32_t format;
    uint32_t engineValue;   /* written back by the engine */
} AoGetDataRequest;

/* Output callback slot 10: left and right blocks in, the addresses of the filtered blocks out. */
typedef struct AoFarrowFilterParam {
    int16_t *left;
    int16_t **leftOut;
    uint32_t leftNum;
    int16_t *right;
    int16_t **rightOut;
    uint32_t rightNum;
} AoFarrowFilterParam;

/* Output callback slot 11: the two 64-value halves of a 128-tap split filter. */
typedef struct AoFreqSplitParam {
    const float *firstHalf;
    const float *reversedHalf;
    uint32_t sampleNum;
} AoFreqSplitParam;

/* The engine's table for the output library: 26 slots in this order, copied by sizeof.
 * Slots 17 and 20 are never called; slot 2 (the voice enhancement's direct EQ curve, nine dB
 * values) is filled but this library has no caller for it. Results are 0xF100 on success. */
typedef struct AoAdaptCallbackTable {
    int32_t (*getDataFunc)(uint32_t equipment, AoGetDataRequest *request, uint32_t queueDepth);
    int32_t (*setMatrixMapFunc)(uint32_t inNodeNum, uint32_t outNodeNum, AcmStMatrixCfgNode *inNodes,
                                AcmStMatrixCfgNode *outNodes, AcmStMatrixOutportMap *outPortMaps);
    uint32_t (*setDirectEqCurveFunc)(float *curve);
    int32_t (*setAOInfoFunc)(uint32_t type, const uint32_t *value);
    int32_t (*setOutputMapUsedFunc)(uint32_t equipment, uint32_t used);
    int32_t (*setOutputMapEnableFunc)(uint32_t equipment, uint32_t enable);
    int32_t (*setNeedPlayDevFunc)(uint32_t device);
    int32_t (*setUsbSpkCardIdFunc)(uint32_t cardId);
    void (*procRefDataFunc)(void);
    int32_t (*initFarrowFilterFunc)(void);
    int32_t (*farrowFilterFunc)(AoFarrowFilterParam *param, uint32_t hdmiIdx, uint32_t *sampleNum);
    void *(*initSplitFunc)(const AoFreqSplitParam *param);
    int32_t (*freqSplitApplyFunc)(void *handle, const int16_t *in, int16_t *low, int16_t *high,
                                  uint32_t sampleNum);
    void (*deleteFreqSplitFunc)(void *handle);
    int32_t (*sendToMasterFunc)(const AoOutDataInfo *data);
    uint32_t (*getProcTimesFunc)(void);
    void (*driveFunc)(void);
    void (*reserved17)(void);
    AudioLogFunc logFunc;
    void (*portEventFunc)(uint32_t outPort, uint32_t kind, uint32_t value);
    void (*reserved20)(void);
    void (*debugSendFunc)(uint32_t requester, uint32_t request, const char *text, uint32_t length);
    void (*portSupportFunc)(void);
    void (*virtualIOStreamFunc)(uint32_t outPort, const int16_t *samples, uint32_t channels,
                                uint32_t samplesPerChannel);
    int32_t (*outputAllowedFunc)(void);
    void (*capDataFunc)(uint32_t portId, uint32_t sampleRateIdx, const void *data, uint32_t bytes);
} AoAdaptCallbackTable;

/* ---- Engine side of the input library ----------------------------------------------------- */

/* One captured frame handed to the engine (input callback 0); data is read during the call only. */
typedef struct AiPutFrameInfo {
    uint32_t inPort;
    uint32_t frameLenIdx;
    uint32_t sampleRateIdx;
    uint32_t channel;
    uint32_t bytesPerSample;
    void *data;
    uint32_t isDriver;
} AiPutFrameInfo;

/* The data message of input callback 6, sent to the master processor's input control task. */
#define AI_TRANS_MSG_TYPE 4u
#define AI_TRANS_MSG_ID 768u
typedef struct AiTransDataMsg {
    uint32_t msgType;   /* AI_TRANS_MSG_TYPE */
    uint32_t msgId;     /* AI_TRANS_MSG_ID */
    void *buffer;
    uint32_t length;
} AiTransDataMsg;

/* The engine's 19 callbacks for the input library, in argument order of AiAdaptRegCallBackFunc;
 * copied by sizeof. Entries 2, 8, 13, 14, 16 and 17 are never called. */
typedef struct AiAdaptCallbackTable {
    int32_t (*putFrameFunc)(const AiPutFrameInfo *frame);
    void (*driveAIFunc)(void);
    void (*reserved2)(void);
    int32_t (*setAIMapFunc)(uint32_t inPort, uint32_t kind, uint32_t value);
    int32_t (*micArrayInfoFunc)(const void *slotData);
    int32_t (*micArrayDataFunc)(const void *slotData);
    int32_t (*transDataFunc)(const AiTransDataMsg *message, uint32_t cpuId, uint32_t length);
    uint32_t (*getMasterCpuIDFunc)(void);
    void (*reserved8)(void);
    int32_t (*postMicCmdFunc)(const void *command, uint32_t length);
    AudioLogFunc logFunc;
    void (*portStatusFunc)(uint32_t inPort, uint32_t kind, uint32_t value);
    void (*setUsbMicCardFunc)(uint32_t inPort, uint32_t cardId);
    void (*reserved13)(void);
    void (*reserved14)(void);
    void (*debugSendFunc)(uint32_t requester, uint32_t request, const char *text, uint32_t length);
    void (*reserved16)(void);
    void (*reserved17)(void);
    void (*capDataFunc)(uint32_t sourceId, uint32_t sampleRateIdx, const void *data, uint32_t bytes);
} AiAdaptCallbackTable;

/* ---- Microphone arrays (input commands 10 to 28) ------------------------------------------ */

#define AUDIO_MIC_ARRAY_NUM 3u
#define AUDIO_MIC_CMD_BUF_LEN 384u
#define AUDIO_MIC_FLASH_LEN 52u
#define AUDIO_MIC_API_CMD_LOG_NUM 200u

typedef struct AudioMicApiCmd {
    uint32_t enMicId;
    uint32_t enCmdId;
    uint32_t enCmdType;   /* 0 read, 1 write */
} AudioMicApiCmd;

/* What goes to an array and comes back as its acknowledgement; every byte not set is zero. */
typedef struct AudioMicCmdBuf {
    AudioMicApiCmd cmd;
    uint32_t reserved0;
    uint32_t dataLen;
    uint32_t reserved1;
    uint8_t data[AUDIO_MIC_CMD_BUF_LEN - 24u];
} AudioMicCmdBuf;

/* The local copy of one array's state. */
typedef struct __attribute__((packed)) AudioMicStatus {
    uint32_t ver;
    uint32_t fpga;
    uint8_t flash[AUDIO_MIC_FLASH_LEN];   /* serial 0..19, date 20..27, six gains 28..33 */
    uint16_t led;
    uint32_t key;
    uint32_t link;
    uint32_t sleep;
} AudioMicStatus;

typedef struct AudioMicLocator {
    uint8_t byteOffset;
    uint8_t bitOffset;
    uint8_t mask;
} AudioMicLocator;

typedef struct AudioMicCtrlPair {
    uint32_t ctrlFir;
    uint32_t ctrlSec;
} AudioMicCtrlPair;

/* Where the microphone control slots sit in the array frame. */
typedef struct AudioMicCtrlLayout {
    uint32_t usedMicNum;
    uint32_t aiSlotNum;
    uint32_t aoSlotNum;
    uint32_t ctrlSlotOffset;
    AudioMicCtrlPair ctrl[AUDIO_MIC_ARRAY_NUM];
    AudioMicLocator keyBit;
    AudioMicLocator ctrlItem[AUDIO_MIC_ARRAY_NUM];
} AudioMicCtrlLayout;

/* Command 10: the layout handed to the engine once. */
typedef struct AudioMicAdaptRecord {
    uint32_t adapted;
    AudioMicCtrlLayout layout;
} AudioMicAdaptRecord;

/* Command 12: a status image of the arrays for the engine. */
typedef struct AudioMicSyncStatusCmd {
    uint32_t reserved[2];
    void *image;
    uint32_t length;
} AudioMicSyncStatusCmd;

/* Command 21: an API command with its data; result written by the library. */
typedef struct AudioMicCallCtrlCmd {
    void *data;
    uint32_t dataLen;
    uint32_t result;
    AudioMicApiCmd cmd;
} AudioMicCallCtrlCmd;

/* Command 22: a local status access; result written by the library. */
typedef struct AudioMicCallStatusCmd {
    void *data;
    uint32_t dataLen;
    uint32_t result;
    uint32_t enMicId;
    uint32_t enCmdId;
    uint32_t enCmdType;
} AudioMicCallStatusCmd;

/* Command 24: the six gain bytes of a flash block as floats. */
typedef struct AudioMicGainCmd {
    const uint8_t *flashData;
    float *gains;
    uint32_t count;
} AudioMicGainCmd;

/* Command 26: the status report as text. */
typedef struct AudioMicReportCmd {
    uint32_t reserved[2];
    char *text;
    uint32_t size;
} AudioMicReportCmd;

/* Command 27: the address of the API command counts (one per direction). */
typedef struct AudioMicApiCmdSumCmd {
    uint32_t *sums;
} AudioMicApiCmdSumCmd;

/* Command 28: the address of one direction's API command log (AUDIO_MIC_API_CMD_LOG_NUM entries). */
typedef struct AudioMicApiCmdLogCmd {
    uint32_t reserved[2];
    AudioMicApiCmd *log;
    uint32_t direction;
} AudioMicApiCmdLogCmd;

/* ---- Sample-rate converter ---------------------------------------------------------------- */

#define SRC_FXNS_MARK 0xF67690CAu
#define SRC_OBJECT_MARK 0xFCA67690u
#define SRC_HISTORY_LEN 294u
#define SRC_TWO_STAGE_KEPT 6u
#define SRC_TWO_STAGE_MAX_IN 960u   /* largest block of the two-stage converter (48 -> 22.05 kHz) */

/* Creation parameters of a converter. */
typedef struct SrcParams {
    uint32_t stateSize;    /* written in memory mode 0; must be SRC_STATE_SIZE in mode 1 */
    void *stateBuffer;     /* memory mode 1: the caller's state, 8-byte aligned */
    uint32_t memMode;      /* 0 the converter allocates its state, 1 the caller gives it */
    uint32_t inRateIdx;
    uint32_t outRateIdx;
    uint32_t sampleMode;   /* 0 16-bit, 1 32-bit (3:1 decimator only) */
} SrcParams;

/* A memory request of the algorithm interface. */
typedef struct SrcMemRec {
    uint32_t size;
    uint32_t alignment;
    uint32_t space;
    uint32_t attrs;
    void *base;
} SrcMemRec;

/* Everything a converter keeps between blocks; the histories are addressed through the two
 * pointers, rederived from the state's own address on activation, so the state may move. */
typedef struct SrcState {
    int16_t ringIdx;
    int16_t ratio;
    int16_t *history;
    float *floatHistory;
    uint32_t sampleMode;
    int16_t kept[SRC_TWO_STAGE_KEPT];
    int16_t work[SRC_TWO_STAGE_KEPT + 2u * SRC_TWO_STAGE_MAX_IN];
    int16_t historyBuf[SRC_HISTORY_LEN];
    float floatHistoryBuf[SRC_HISTORY_LEN];
    uint32_t inHz;
    uint32_t outHz;
    uint32_t step;         /* 16 fractional bits, in up-sampled samples per output sample */
    uint32_t blockLimit;
} SrcState;

/* The size the engine allocates for a caller-given state. */
#define SRC_STATE_SIZE ((uint32_t)sizeof(SrcState))

struct SrcFxns;

typedef struct SrcObject {
    const struct SrcFxns *fxns;
    uint32_t inRateIdx;
    uint32_t outRateIdx;
    uint32_t memMode;
    uint32_t stateSize;
    uint32_t spare;
    SrcState *active;
    SrcState *original;
    SrcState *replacement;
    uint32_t mark;         /* SRC_OBJECT_MARK */
} SrcObject;

/* The converter's operation table, eleven pointer-sized entries in this order. */
typedef struct SrcFxns {
    const void *implementationId;
    void (*active)(SrcObject *object);
    int32_t (*alloc)(const SrcParams *params, const struct SrcFxns **parent, SrcMemRec *records);
    int32_t (*control)(SrcObject *object, int32_t command, void *status);
    void (*deactivate)(SrcObject *object);
    int32_t (*free)(SrcObject *object, SrcMemRec *records);
    int32_t (*initObj)(SrcObject *object, const SrcMemRec *records, SrcObject *parent, const SrcParams *params);
    void (*moved)(void);
    int32_t (*numAlloc)(void);
    int32_t (*process)(SrcObject *object, const void *in, int32_t inLen, uint32_t inRateIdx, void *out,
                       int32_t *outLen, uint32_t outRateIdx);
    uintptr_t mark;        /* SRC_FXNS_MARK */
} SrcFxns;

#ifdef __cplusplus
}

static_assert(AUD_BACKEND_WRITE_NOT_DONE < 0 && AUD_BACKEND_READ_SHORT < 0 && AUD_BACKEND_DEVICE_LOST < 0,
              "back-end failure codes are negative as 32-bit values");
static_assert(sizeof(PcmBackendConfig) == 1608, "PcmBackendConfig layout");
static_assert(offsetof(PcmBackendConfig, direction) == 24, "PcmBackendConfig layout");
static_assert(offsetof(PcmBackendConfig, rate) == 32, "PcmBackendConfig layout");
static_assert(offsetof(PcmBackendConfig, extra) == 68, "PcmBackendConfig layout");
static_assert(offsetof(PcmBackendConfig, name) == 72, "PcmBackendConfig layout");
static_assert(offsetof(PcmBackendConfig, address) == 584, "PcmBackendConfig layout");
static_assert(sizeof(PcmBackendHandle) == 8 * sizeof(void *), "eight pointer slots");

/* Records that cross by address: native pointers, fixed order. */
static_assert(sizeof(AoAdaptCallbackTable) == 26 * sizeof(void *), "26 output callback slots");
static_assert(offsetof(AoAdaptCallbackTable, setDirectEqCurveFunc) == 2 * sizeof(void *), "output EQ curve slot");
static_assert(offsetof(AoAdaptCallbackTable, logFunc) == 18 * sizeof(void *), "output log slot");
static_assert(offsetof(AoAdaptCallbackTable, capDataFunc) == 25 * sizeof(void *), "output capture slot");
static_assert(sizeof(AiAdaptCallbackTable) == 19 * sizeof(void *), "19 input callback slots");
static_assert(offsetof(AiAdaptCallbackTable, logFunc) == 10 * sizeof(void *), "input log slot");
static_assert(offsetof(AiAdaptCallbackTable, capDataFunc) == 18 * sizeof(void *), "input capture slot");
static_assert(sizeof(SrcFxns) == 11 * sizeof(void *), "eleven converter operations");
static_assert(offsetof(AoOutDataInfo, frameLen) == AUD_OUTPUT_EQUIP_NUM * sizeof(void *), "AoOutDataInfo");
static_assert((offsetof(AiPutFrameInfo, data) == 24 && sizeof(AiPutFrameInfo) == 40) || sizeof(void *) != 8,
              "put-frame record: data pointer at 24, 40 bytes");

/* Address-free records keep their byte layout. */
static_assert(sizeof(AcmStMatrixCfgNode) == 24, "matrix node");
static_assert(sizeof(AcmStMatrixOutportMap) == 8 + 8 * AUD_MATRIX_INPORT_PAIRS, "output port map");
static_assert(sizeof(AudioMicApiCmd) == 12, "API command");
static_assert(sizeof(AudioMicCmdBuf) == AUDIO_MIC_CMD_BUF_LEN, "microphone command buffer");
static_assert(offsetof(AudioMicCmdBuf, dataLen) == 16 && offsetof(AudioMicCmdBuf, data) == 24,
              "microphone command buffer");
static_assert(sizeof(AudioMicStatus) == 74, "microphone status");
static_assert(offsetof(AudioMicStatus, flash) == 8 && offsetof(AudioMicStatus, led) == 60 &&
                  offsetof(AudioMicStatus, key) == 62 && offsetof(AudioMicStatus, link) == 66 &&
                  offsetof(AudioMicStatus, sleep) == 70,
              "microphone status");
static_assert(sizeof(AudioMicStatus[AUDIO_MIC_ARRAY_NUM]) == 222, "three microphone status records");
static_assert(sizeof(AudioMicCtrlLayout) == 52, "microphone control layout");
static_assert(offsetof(AudioMicCtrlLayout, keyBit) == 40 && offsetof(AudioMicCtrlLayout, ctrlItem) == 43,
              "microphone control layout");
static_assert(sizeof(AudioMicAdaptRecord) == 56, "microphone adapt record");
#endif

#endif
