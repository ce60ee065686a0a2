/*
 * The input mixer: once per frame, on the automixer task, it gathers one frame from every
 * configured in-port (the processed microphone, line-ins, HDMI and USB inputs, decoded far-end
 * streams ...) and for every active out-port mixes the in-ports its map row connects into the
 * out-port's channel layout, then hands the mix to an encoder site or to a frame queue.
 *
 * Map entries are written by other tasks (the codec-stream registry, the input task) while the
 * automixer mixes: each entry is an atomic byte, and a change that must also reset an in-port's
 * mixing state raises a request flag that the mixer applies at the start of its next cycle, so
 * the mixing state is only ever written on the automixer's thread.
 */
#ifndef AUDS_AIMIX_H
#define AUDS_AIMIX_H

#include <stdint.h>

#include "acm_volume.h"
#include "auds_aitask.h"

#ifdef __cplusplus
#include <atomic>
#define AUDS_AIMIX_ATOMIC_U8 std::atomic<uint8_t>
#define AUDS_AIMIX_ATOMIC_U32 std::atomic<uint32_t>
extern "C" {
#else
#define AUDS_AIMIX_ATOMIC_U8 uint8_t
#define AUDS_AIMIX_ATOMIC_U32 uint32_t
#endif

/* The mixer's in-ports that the input task's header does not name (the in-port ids are the
 * input port numbers 0..108). */
enum {
    AUDIO_INPORT_AUTO_MIC = 31,
    AUDIO_INPORT_LOOP = 64,
    AUDIO_INPORT_LOCALIN = 65,
    AUDIO_INPORT_DEC01 = 69,
    AUDIO_INPORT_DEC40 = 108,
    AUDIO_INPORT_BUTT = 109
};

/* The mixer's out-ports: a numbering of its own (STREAMn is encoder site n - 1). */
typedef enum AudAiMixOutPortId {
    AUDIO_OUTPORT_MAIN = 0,
    AUDIO_OUTPORT_AUXOUT = 1,
    AUDIO_OUTPORT_SOFT_SPK = 18,
    AUDIO_OUTPORT_ANDROID = 19,
    AUDIO_OUTPORT_LOCAL_ALL = 20,
    AUDIO_OUTPORT_ANDROID_HDMI = 24,
    AUDIO_OUTPORT_TTS = 26,
    AUDIO_OUTPORT_STREAM1 = 27,
    AUDIO_OUTPORT_STREAM12 = 38,
    AUDIO_OUTPORT_STREAM40 = 66,
    AUDIO_OUTPORT_BUTT = 67
} AudAiMixOutPortId;

#define AUDS_AIMIX_INPORT_NUM 74u
#define AUDS_AIMIX_OUTPORT_NUM 58u
#define AUDS_AIMIX_NAME_LEN 64u
#define AUDS_AIMIX_BUF_BYTES 2880u
#define AUDS_AIMIX_NO_QUEUE 407u
#define AUDS_AIMIX_SELECT_FRAMES 62u   /* frames a microphone channel choice holds */
#define AUDS_AIMIX_SILENT_FRAMES 500u  /* silent frames before a waiting queue is cleared */
#define AUDS_AIMIX_SILENT_QUEUED 4u
#define AUDS_AIMIX_FACTOR_6DB 4105     /* Q13, about -6 dB */
#define AUDS_AIMIX_FACTOR_3DB 5799     /* Q13, about -3 dB */

/* Results. */
#define AUDS_AIMIX_ERR_NULL 0xEF000u
#define AUDS_AIMIX_ERR_PARAM 0xEF001u
#define AUDS_AIMIX_ERR_EMPTY 0xEF008u

/* Data types of an in-port. */
#define AUDS_AIMIX_MIC_DATA 0u
#define AUDS_AIMIX_LINEIN_DATA 1u

typedef uint32_t (*AudAiMixGetDataFunc)(uint32_t queId, uint32_t *chnNum, int16_t **data, uint32_t *sampleNum);
typedef uint32_t (*AudAiMixReturnDataFunc)(uint32_t queId, uint32_t chnNum, int16_t *data);

typedef struct AudAiMixInPort {
    uint8_t use;
    uint8_t use2;
    uint8_t firstPass;
    uint32_t portId;
    uint32_t queId;
    char portName[AUDS_AIMIX_NAME_LEN];
    /* Mixing state: only the automixer's thread writes it. */
    uint32_t holdCount;
    uint32_t env0;
    uint8_t selL;
    uint32_t env1;
    uint8_t sel1;
    uint32_t env2;
    uint8_t selR;
    uint32_t dataType;
    AudAiMixGetDataFunc getData;
    AudAiMixReturnDataFunc returnData;
    uint32_t getFailed;
    uint32_t getOk;
    /* Set by a map change on any thread; the next cycle resets the mixing state and clears it. */
    AUDS_AIMIX_ATOMIC_U8 resetRequest;
} AudAiMixInPort;

/* The frame handed to an out function. */
typedef struct AudAiMixOutInfo {
    int16_t *mix;
    int16_t *chn1;
    int16_t *chn2;
    uint32_t sampleRate; /* rate enum */
    uint32_t sampleNum;  /* per channel */
    uint32_t chnNum;
} AudAiMixOutInfo;

typedef uint32_t (*AudAiMixOutFunc)(const AudAiMixOutInfo *info, int16_t *mix, int16_t *firstPassMix,
                                    uint32_t outPortId);

typedef struct AudAiMixOutPort {
    uint8_t active;
    uint32_t outPortId;
    char portName[AUDS_AIMIX_NAME_LEN];
    AudVolInfo vol[3];
    uint16_t silentFrames;
    uint8_t isStream;
    AudAiMixOutFunc outFunc;
    AUDS_AIMIX_ATOMIC_U8 map[AUDS_AIMIX_INPORT_NUM];
} AudAiMixOutPort;

uint32_t AudAIMixInit(void);
uint32_t AudAIMixProcess(void);
int32_t AudAIMixSetMixMap(uint32_t inPortId, uint32_t outPortId, uint32_t connect);
uint32_t AudAIMixSetWorkChnNum(uint32_t chnNum);
uint32_t AudAIMixGetWorkChnNum(void);
/* The channel count of the processed microphone frame, set by the automixer for every frame. */
void AudAIMixSetMicChnNum(uint32_t chnNum);
void AudAIMixSetLineInMap(uint32_t value);
int32_t AudAiMixGetInPortInfo(AudAiMixInPort **table, uint32_t *count);
int32_t AudAiMixGetOutPortInfo(AudAiMixOutPort **table, uint32_t *count);
/* Sets one map entry without the queue clear and the log line (the loop message's row rewrite),
 * requesting the in-port's state reset: 0, or -1 when an id is not configured. */
int32_t AudAIMixSetMapEntry(uint32_t inPortId, uint32_t outPortId, uint8_t value);
/* The map entry (in-port, out-port): 0 or 1, or -1 when an id is not configured. */
int32_t AudAIMixGetMapEntry(uint32_t inPortId, uint32_t outPortId);

/* The nine track mixers, indexed (destination channels - 1) x 3 + (source channels - 1). The
 * source is planar (channel k at k x n); left, centre and right are the destination blocks. */
typedef void (*AudAiMixTrackFunc)(AudAiMixInPort *port, const int16_t *src, int16_t *left, int16_t *centre,
                                  int16_t *right, uint32_t n);
AudAiMixTrackFunc AudAIMixGetTrack(uint32_t dstChn, uint32_t srcChn);
/* The in-port's envelope and channel choice back to the start state. */
void AudAIMixResetPortState(AudAiMixInPort *port);

#ifdef __cplusplus
}
#endif

#endif /* AUDS_AIMIX_H */
