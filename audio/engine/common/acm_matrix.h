/*
 * The port routing matrix: the output path's mixing core. Up to 190 input ports are mixed into
 * up to 106 output ports through a connection map, with Q13 input and output gains, 48 kHz
 * frames of 384 mono 16-bit samples. The matrix takes no lock: one thread drives it.
 */
#ifndef ACM_MATRIX_H
#define ACM_MATRIX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ACM_MATRIX_OK 0u
#define ACM_MATRIX_ERR_NULL 0xEE000000u
#define ACM_MATRIX_ERR_PARAM 0xEE000001u
#define ACM_MATRIX_ERR_MALLOC 0xEE000002u
#define ACM_MATRIX_ERR_NO_MAP 0xEE000003u
#define ACM_MATRIX_ERR_FORMAT 0xEE000004u

#define ACM_MATRIX_MAX_IN 190u
#define ACM_MATRIX_MAX_OUT 106u
#define ACM_MATRIX_FRAME_LEN 384u
#define ACM_MATRIX_SAMPLE_RATE 5u
#define ACM_MATRIX_IN_BUF_LEN 2400u
#define ACM_MATRIX_NAME_LEN 64u
#define ACM_MATRIX_FREE_PORT 0xFFFFFFFFu
#define ACM_MATRIX_UNITY_GAIN 8192
#define ACM_MATRIX_CMD_NUM 13u
#define ACM_MATRIX_DATA_MODE_INIT 3u
#define ACM_MATRIX_COMPOUND_INPUT 99u /* the prompt-tone input, alone on outputs 0/2 during the shift check */

typedef enum AcmMatrixCmd {
    ACM_MATRIX_CMD_SET_MAP = 0,
    ACM_MATRIX_CMD_SET_IN_GAIN = 1,
    ACM_MATRIX_CMD_SET_OUT_GAIN = 2,
    ACM_MATRIX_CMD_SET_IN_MUTE = 3,
    ACM_MATRIX_CMD_SET_OUT_MUTE = 4,
    ACM_MATRIX_CMD_SET_IN_ENABLE = 5,
    ACM_MATRIX_CMD_SET_OUT_ENABLE = 6,
    ACM_MATRIX_CMD_GET_IN_STATUS = 7,
    ACM_MATRIX_CMD_GET_OUT_STATUS = 8,
    ACM_MATRIX_CMD_RESERVED = 9,
    ACM_MATRIX_CMD_GET_OUT_MAP = 10,
    ACM_MATRIX_CMD_CLEAR_MAP = 11,
    ACM_MATRIX_CMD_SET_PORT_CONFIG = 12,
} AcmMatrixCmd;

typedef int32_t (*AcmMatrixGetOutBufFunc)(uint32_t portId, int16_t **buffer, uint32_t frameLen);
typedef int32_t (*AcmMatrixSendFunc)(uint32_t portId, int16_t *buffer, uint32_t frameLen);
typedef void (*AcmMatrixReleaseFunc)(uint32_t portId, uint32_t dataMode, void *buffer, uint32_t frameLen,
                                     uintptr_t arg);
typedef void *(*AcmMatrixMallocFunc)(uint32_t size);
typedef void (*AcmMatrixFreeFunc)(void *block);
typedef void (*AcmMatrixPrintFunc)(const char *format, ...);

typedef struct AcmMatrixPortCfg {
    uint32_t portId;
    uint32_t portType; /* 0 input, 1 output */
    uint32_t enable;
    uint32_t inMute;
    uint32_t outMute;
    uint32_t reserved;
    float gainLevel; /* dB */
    AcmMatrixGetOutBufFunc pfnPortGetOutPortBuf;
    AcmMatrixSendFunc pfnPortSendData;
    char name[ACM_MATRIX_NAME_LEN];
} AcmMatrixPortCfg;

typedef struct AcmMatrixParam {
    uint32_t enSampleRate;
    uint32_t ulFrameLen;
    uint32_t inputNum;
    AcmMatrixPortCfg inputs[ACM_MATRIX_MAX_IN];
    uint32_t outputNum;
    AcmMatrixPortCfg outputs[ACM_MATRIX_MAX_OUT];
    char name[ACM_MATRIX_NAME_LEN];
} AcmMatrixParam;

typedef struct AcmMatrixPortConfig {
    uint32_t portType;
    uint32_t portId;
    uint32_t enable;
    uint32_t inMute;
    uint32_t outMute;
    uint32_t muteBypass;
} AcmMatrixPortConfig;

typedef struct AcmMatrixPortConfigList {
    uint32_t inNum;
    uint32_t outNum;
    AcmMatrixPortConfig *inCfg;
    AcmMatrixPortConfig *outCfg;
} AcmMatrixPortConfigList;

typedef struct AcmMatrixMapPair {
    uint32_t inPortId;
    int32_t value;
} AcmMatrixMapPair;

typedef struct AcmMatrixOutPortMap {
    uint32_t outPortId;
    uint32_t pairNum;
    AcmMatrixMapPair pairs[ACM_MATRIX_MAX_IN];
} AcmMatrixOutPortMap;

typedef struct AcmMatrixMapTable {
    uint32_t outNum;
    AcmMatrixOutPortMap *maps;
} AcmMatrixMapTable;

typedef struct AcmMatrixInPortStatus {
    uint32_t portId;
    uint32_t inUse;
    uint32_t configured;
    uint32_t enable;
    uint32_t mute;
    uint32_t fillsAccepted;
    uint32_t fillsRejected;
    uint32_t framesStarved;
    uint32_t framesUsed;
    int32_t gainValue;
    float gainLevel;
    uint32_t writePos;
    uint32_t available;
    char name[ACM_MATRIX_NAME_LEN];
} AcmMatrixInPortStatus;

typedef struct AcmMatrixOutPortStatus {
    uint32_t portId;
    uint32_t inUse;
    uint32_t configured;
    uint32_t enable;
    uint32_t framesSent;
    int32_t gainValue;
    float gainLevel;
    uint32_t mute;
    char name[ACM_MATRIX_NAME_LEN];
    AcmMatrixGetOutBufFunc pfnPortGetOutPortBuf;
    AcmMatrixSendFunc pfnPortSendData;
} AcmMatrixOutPortStatus;

typedef struct AcmMatrixInDataEntry {
    uint32_t portId;
    int16_t *data;
    uint32_t sampleNum;
    uint32_t dataMode; /* 0 copy, other values lend the buffer (the caller's tag) */
    AcmMatrixReleaseFunc release;
    uintptr_t releaseArg;
} AcmMatrixInDataEntry;

typedef struct AcmMatrixInData {
    uint32_t entryNum;
    AcmMatrixInDataEntry entries[ACM_MATRIX_MAX_IN];
} AcmMatrixInData;

/* What the matrix reads of the output path per frame: the output task's aux switch with its
 * two-channel aux frame (2 x frame length samples) and whether the frequency-shift check runs. */
typedef struct AcmMatrixOutsideState {
    uint32_t auxEnable;
    int16_t *auxFrame;
    uint32_t shiftCheckState; /* non-zero while the check runs */
} AcmMatrixOutsideState;

typedef struct AcmMatrix AcmMatrix;

uint32_t AcmMatrix_RegMemFunc(AcmMatrixMallocFunc pfnMalloc, AcmMatrixFreeFunc pfnFree, AcmMatrixPrintFunc pfnPrint);
uint32_t AcmMatrix_SetTrace(uint32_t level, uint32_t on);
uint32_t AcmMatrix_Create(AcmMatrix **matrix, const AcmMatrixParam *param);
uint32_t AcmMatrix_Ctrl(AcmMatrix *matrix, uint32_t cmd, void *record);
uint32_t AcmMatrix_FillData(AcmMatrix *matrix, const AcmMatrixInData *data);
uint32_t AcmMatrix_Process(AcmMatrix *matrix);
/* Releases every lent buffer still held through its callback, then frees the matrix. */
void AcmMatrix_Delete(AcmMatrix *matrix);
/* The outside states read by the following AcmMatrix_Process calls (null: all off). */
void AcmMatrix_SetOutsideState(AcmMatrix *matrix, const AcmMatrixOutsideState *state);

/* The output task's rate and frame length: a frame up to the create-time length; a change of
 * length drops the samples buffered in the inputs. */
uint32_t AcmMatrix_SetFormat(AcmMatrix *matrix, uint32_t sampleRate, uint32_t frameLen);
uint32_t AcmMatrix_GetFormat(const AcmMatrix *matrix, uint32_t *sampleRate, uint32_t *frameLen);
/* Empties one input's buffer: its write and read positions start again at 0. */
uint32_t AcmMatrix_ResetInPort(AcmMatrix *matrix, uint32_t portId);

#ifdef __cplusplus
}
#endif

#endif
