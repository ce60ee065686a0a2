/*
 * Inside the audio client library: its log "AudioApi.log", the sending operations, the layer
 * state of the session with the audio service, and the seams the tests reach them through.
 */
#ifndef AUDIO_API_INTERNAL_H
#define AUDIO_API_INTERNAL_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "aud_ser_comm.h"
#include "vyra_audio_api.h"
#include "vyra_audio_msg.h"
#include "vyra_os_msg.h"

/* ---- The library log -------------------------------------------------------------------------- */

#define AUDIO_API_LOG_NAME "AudioApi.log"
#define AUDIO_API_LOG_MAX_SIZE 512u
#define AUDIO_API_LOG_FILE_NUM 2u
#define AUDIO_API_LOG_FILE_SIZE 4194304u
#define AUDIO_API_LOG_LINE_LEN 512u

uint32_t AudioApiLogInit(void);
void AudioApiLog(uint32_t level, const char *file, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
/* The record level of a library level: 0 -> 4, 1 -> 3, 2 -> 2, 3 -> 1, larger -> 4. */
uint8_t AudioApiMapLogLevel(uint32_t level);
uint16_t AudioApiLogId(void);
void AudApiMsgDebug(const char *text);

/* Each source file defines AUD_API_MODULE as its module name before using the macro. */
#define AUD_API_LOG(level, ...) AudioApiLog((level), AUD_API_MODULE, static_cast<uint32_t>(__LINE__), __VA_ARGS__)

/* ---- Sending (the placement is the common code's) -------------------------------------------- */

uint32_t AudApiAsynTransferMasterMsg(uint32_t cpuId, uint32_t srcTaskId, uint32_t dstTaskId, const AudSerMsg *msg,
                                     uint32_t dataFlag);
uint32_t AudApiAsynTransferLayerMsg(uint32_t cpuId, const char *procName, uint32_t srcTaskId, const AudSerMsg *msg,
                                    uint32_t dataFlag);
uint32_t AudApiFillMsgRecvInfo(TagMsgBlock *header, uint32_t cpuId, const char *procName, uint32_t srcTaskId,
                               uint32_t dstTaskId);
void AudApiMessageToAudioMsg(const AudSerMsg *msg, TagMsgBlock *header, uint32_t dataFlag);
uint32_t AudApiTranComMsgToMsgBlock(uint32_t cpuId, const AudSerMsg *msg, TagMsgBlock *header, uint32_t msgType,
                                    uint32_t dataFlag);
uint32_t AudApiASynSendMsg(TagMsgBlock *header);
uint32_t AudApiGetLocalCpuId(void);
/* Microseconds of the time of day as a wrapping 32-bit value; for durations only. */
uint32_t AudGetCurTimes(void);

/* ---- The layer ---------------------------------------------------------------------------------- */

#define AUD_LAYER_TASK_NAME "AUDLAYER"
#define AUD_LAYER_THREAD_NAME "AUDIO_LAYER_THREAD"
#define AUD_LAYER_TASK_DEPTH 512u
#define AUD_LAYER_EVENT_NUM 24u
#define AUD_LAYER_TIMER_TICKS 50u /* of 10 ms */
#define AUD_LAYER_HB_MISS_THRESHOLD 10u
#define AUD_LAYER_HB_EXPIRE_COUNT 21u
#define AUD_LAYER_PROC_NAME_LEN 64u
#define AUD_LAYER_READY_CHECKS 301u
#define AUD_LAYER_READY_PAUSE_MS 10u
#define AUD_CODEC_CAP_LEN 776u
#define AUD_LAYER_CPU_ID 4660u
#define AUD_LAYER_MASTER_QUIT_CPU 255u

/* One subscription, in the history and registration lists and as the data of layer message 0. */
typedef struct AudLayerEventNode {
    uint32_t eventId;
    uint32_t subscribe;
    uint32_t privateData;
    VyraAudioEventCallback callback;
    uint8_t saved;
    uint8_t registered;
} AudLayerEventNode;
static_assert(offsetof(AudLayerEventNode, callback) == 16, "callback offset");
static_assert(offsetof(AudLayerEventNode, saved) == 24, "saved offset");
static_assert(sizeof(AudLayerEventNode) == 32, "AudLayerEventNode size");

/* The layer state. Flags and counters are atomics (callers read what the layer thread writes);
 * both lists are guarded by the history lock of vyra_audio_layer.cpp. */
struct AudLayerInfo {
    std::atomic<uint32_t> masterCpuId;
    std::atomic<uint32_t> localCpuId;
    std::atomic<uint32_t> isInitOk;
    std::atomic<uint32_t> isConnectOk;
    std::atomic<uint32_t> isGetMaster;
    std::atomic<uint32_t> sessionId;
    std::atomic<uint32_t> hbMissCount;
    std::atomic<uint32_t> hbSendCount;
    std::atomic<uint32_t> hbSendCountAtAck;
    std::atomic<uint32_t> hbMissThreshold;
    char procName[AUD_LAYER_PROC_NAME_LEN];
    AudLayerEventNode registrationList[AUD_LAYER_EVENT_NUM];
    std::atomic<uint32_t> isFindMaster;
    AudLayerEventNode historyList[AUD_LAYER_EVENT_NUM];
    std::atomic<uint8_t> codecCapValid;
    uint8_t codecCapCache[AUD_CODEC_CAP_LEN];
    std::atomic<uint8_t> gainRangeValid;
    std::atomic<uint32_t> gainRangeMin;
    std::atomic<uint32_t> gainRangeMax;
    std::atomic<uint8_t> isServiceStarted;
};

AudLayerInfo *AudGetLayerInfo(void);

uint32_t AudLayerTransferMsg2Master(const AudSerMsg *msg);
uint32_t AudLayerTransferDataMsg2Master(const AudSerMsg *msg);
uint32_t AudLayerBroadCastDataMsg(const AudSerMsg *msg);
uint32_t AudLayerTransferSynMsg2Master(const AudSerMsg *msg, TagMsgBlock **reply);
uint32_t AudLayerGetSyncMsgRespData(const AudSerMsg *msg, void *buffer, uint32_t length);
uint32_t AudLayerTransferDataMsg2Layer(const AudSerMsg *msg);
void AudLayerFreeEventMem(void *buffer);
uint32_t AudLayerInitTimer(void);
uint32_t AudioApiStartTimer(int32_t (*callback)(struct OsTmrInfo *), uint32_t interval10Ms);
void AudLayerDelTimer(void);
uint32_t AudLayerGetLolcalCpuId(void);
int AudLayerMsgHandler(TagMsgBlock *header);

/* Reads this process's bus name into buf. */
uint32_t AudLayerGetProcName(char *buf, uint32_t size);
/* Runs fn on the layer's history lock (the codec capability and gain caches use it too). */
void AudLayerLock(void);
void AudLayerUnlock(void);
/* Console print of a missing pointer, when the trace flag is set. */
void AudLayerPrintNullPtr(const char *file, uint32_t line, const char *what);

/* ---- Requests ------------------------------------------------------------------------------------ */

/* An AudSerMsg from the request source "API". */
AudSerMsg AudApiMsg(uint16_t id, uint16_t sub, intptr_t p1, int32_t p2);
/* Posts plain / with data; synchronous with a reply of exactly len bytes. */
uint32_t AudApiPostPlain(uint16_t id, uint32_t p1, uint32_t p2, uint16_t sub = 0);
uint32_t AudApiPostData(uint16_t id, const void *data, uint32_t len, uint16_t sub = 0);
uint32_t AudApiSync(uint16_t id, uint32_t p1, uint32_t p2, void *reply, uint32_t len, uint16_t sub = 0);
/* Port classes. */
bool AudIsRcvChannel(uint32_t port);
bool AudIsSendChannel(uint32_t port);
bool AudIsInputPort(uint32_t port);
bool AudIsOutputPort(uint32_t port);
/* Watermark type of a text in a 512-byte buffer (length with the terminating zero); an address
 * with a port is cut to the address and length follows. */
uint32_t AudWaterMarkType(char *text, uint32_t *length);
/* Duration since start in microseconds (the clock wraps). */
inline uint32_t AudElapsed(uint32_t start) { return AudGetCurTimes() - start; }
#define AUD_SLOW_CALL_US 1000000u

/* ---- Seams for the tests ------------------------------------------------------------------------ */

/* Sees every recorded line: the record level, the module name and the text. */
typedef void (*AudApiLogTap)(uint32_t level, const char *module, const char *text);
void AudApiSeamSetLogTap(AudApiLogTap tap);
/* Every pause of the library (ready wait, settle wait, gain pauses) goes through this. */
typedef void (*AudApiSleepFn)(uint32_t ms);
void AudApiSeamSetSleep(AudApiSleepFn fn);
/* The microsecond clock of the duration lines. */
typedef uint32_t (*AudApiClockFn)(void);
void AudApiSeamSetClock(AudApiClockFn fn);
/* The layer timer's period in 10 ms ticks; 0 starts no timer (the tests post the ticks). */
void AudLayerSeamSetTimerTicks(uint32_t ticks);
void AudApiSleepMs(uint32_t ms);

#endif /* AUDIO_API_INTERNAL_H */
