/*
 * The service's audio streams: the shared-memory queue layer, the stream-task table with its
 * control commands, the data threads that move audio between a queue and an engine stream, and
 * the request handlers of the control task that drive them.
 */
#ifndef AUDIO_STREAM_H
#define AUDIO_STREAM_H

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include "audio_service_internal.h"
#include "vyra_os_queue.h"

/* ---- Result codes and port ids -------------------------------------------------------------- */

#define AUD_STREAM_NO_PORT 0xCCDDEEu
#define AUD_STREAM_ERR_ARG 0xEF001u
#define AUD_STREAM_ERR_CMD 0xEF002u
#define AUD_STREAM_ERR_TYPE 0xEF00Au
#define AUD_STREAM_ERR_UNUSED 0xEF00Fu
#define AUD_STREAM_QUE_DEFAULT 0xEF000u
#define AUD_STREAM_IN_PORT 0xAA000000u
#define AUD_STREAM_OUT_PORT 0xBB000000u

#define AUD_STREAM_KINDS 2u   /* 0 rtp, 1 rtcp */
#define AUD_STREAM_USAGES 3u  /* 0 conf, 1 assistant, 2 rtcp */
#define AUD_STREAM_DIRECTS 2u /* 0 in, 1 out */
#define AUD_STREAM_CHANNELS 40u
#define AUD_STREAM_AI_CHANNELS 2u
#define AUD_STREAM_CAPS 30u
#define AUD_STREAM_CAP_LEN 76u
#define AUD_STREAM_CAP_CMP_LEN 60u
#define AUD_PROTOCOL_NONE 19u
#define AUD_PROTOCOL_PCM 18u
#define AUD_PROTOCOL_AACLD 9u

#define AUD_OS_STREAM_MODULE "AudioServer"
#define AUD_OS_SERVICE_NAME_MAX 127u

/* ---- Shared-memory streams ------------------------------------------------------------------ */

typedef struct AudOsStreamAttr {
    uint8_t isOwner;
    uint32_t extQueId;
    uint32_t queType;
    uint32_t count;
    char queName[36];
} AudOsStreamAttr;

typedef struct AudOsStreamAttrEntry {
    uint32_t isOwner;
    uint32_t queType;
    uint32_t count;
    char queName[36];
} AudOsStreamAttrEntry;

typedef struct AudOsStream {
    uint8_t isOpen;
    uint32_t queId;
    char serviceName[128];
    uint8_t isActivated;
    uint32_t refused;          /* records whose length or offset did not fit their block */
    uint64_t lastRefusalLogMs; /* when a refusal was last logged (monotonic ms) */
} AudOsStream;

int32_t AudOsStreamInit(void);
int32_t AudOsStreamDeInit(void);
void AudOldServiceNameInit(void);
int32_t AudOsStreamServiceServerInit(void);
int32_t AudOsStreamAsServer(void);
uint8_t AudOsStreamServiceIsInited(void);
int32_t AudOsStreamServiceClientInit(const char *name, uint32_t len);
void AudSetHistoryOsShmQueue(void);
/* A copy of the service name (size bytes at most, NUL-terminated). */
void AudGetOsStreamServiceName(char *out, uint32_t size);
/* Detaches the map, or, while a stream still holds one of its queues, once the last such stream
 * was deleted (AudOsStreamDetachIfIdle, called by the delete). */
void AudDeinitOsShmQueue(void);
void AudOsStreamDetachIfIdle(void);
void AudDeinitHistoryOsShmQueue(void);
void AudDeinitService(void);
int32_t AudioStreamSetOsStreamAttr(AudOsStreamAttr *attr, const AudOsStreamAttrEntry *entry);
bool AudOsStreamAttributeIsValid(const AudOsStreamAttr *attr);
uint32_t AudioStreamCreateOsQue(const OsShmQueueDesc *req);
uint32_t AudioStreamRequestOsQue(void);
AudOsStream *AudOsStreamOpen(const AudOsStreamAttr *attr);
int32_t AudOsStreamClose(AudOsStream *stream);
uint32_t AudOsStreamGetId(const AudOsStream *stream);
int32_t AudOsSreamReadData(AudOsStream *stream, void *buffer, int32_t bufSize, uint8_t wait);
int32_t AudOsStreamRead(AudOsStream *stream, void *buffer, int32_t bufSize);
int32_t AudOsStreamWriteData(AudOsStream *stream, const void *data, int32_t len, uint32_t pool);
int32_t AudOsStreamWrite(AudOsStream *stream, const void *data, int32_t len);
/* A run of n packets (n at most AUD_STREAM_OUT_RUN), each in a buffer of its own and in their order,
 * handed to the queue in one write, so that its reader hears of them once; where the queue
 * refuses the run whole, one by one as AudOsStreamWrite. The count of packets written. */
uint32_t AudOsStreamWriteRun(AudOsStream *stream, const uint8_t *const *data, const int32_t *lens, uint32_t n);
/* Whether the layer's map is attached as the history map (tests). */
uint8_t AudOsStreamHistoryAttached(void);

/* ---- Codec attribute and capabilities -------------------------------------------------------- */

typedef struct AudStreamCodecAttr {
    uint32_t peerTrack;
    uint32_t protocol;
    uint32_t redPT;
    uint32_t payloadType;
    uint32_t sampleFreq;
    uint32_t channels;
    uint32_t rate;
    uint32_t fecFlag;
    uint32_t netateEnable;
    uint32_t aacldSubFrameNum;
    uint32_t aacldPktMode;
    uint32_t aacldLatmBand;
    uint32_t aacldBitRate;
    uint32_t aacldWinType;
    uint32_t g7221CCode;
    uint32_t opusTimestamp;
    uint32_t minRate;
    uint32_t volumeEnable;
    uint32_t doaEnable;
    uint32_t headType;
} AudStreamCodecAttr;
static_assert(sizeof(AudStreamCodecAttr) == 80, "codec attribute size");
static_assert(offsetof(AudStreamCodecAttr, payloadType) == 12, "payload type offset");
static_assert(offsetof(AudStreamCodecAttr, headType) == 76, "head type offset");

/* The client's 80-byte block {port id, 76-byte capability}. */
typedef struct AudRcvCodecCapBlock {
    uint32_t portId;
    uint8_t cap[AUD_STREAM_CAP_LEN];
} AudRcvCodecCapBlock;
static_assert(sizeof(AudRcvCodecCapBlock) == 80, "capability block size");

typedef struct AudRcvCodecCapEntry {
    uint32_t inUse;
    uint8_t cap[AUD_STREAM_CAP_LEN];
} AudRcvCodecCapEntry;
static_assert(sizeof(AudRcvCodecCapEntry) == 80, "capability entry size");

/* The engine's codec-change report as the service reads it. */
typedef struct AudStreamCodecReport {
    uint32_t protocol;
    uint32_t payloadType;
    uint32_t channels;
    uint32_t rateKbps;
    uint32_t sampleRateIdx;
} AudStreamCodecReport;

/* ---- Stream-task record ---------------------------------------------------------------------- */

struct AudStreamCounters {
    std::atomic<uint32_t> runTimes{0};
    std::atomic<uint32_t> tracePeriod{0};
    std::atomic<uint32_t> readOk{0};
    std::atomic<uint32_t> writeOk{0};
    std::atomic<uint32_t> pktRecv{0};
    std::atomic<uint32_t> pktSend{0};
    std::atomic<uint32_t> reopenCnt{0};
    std::atomic<uint32_t> dataTimeoutCnt{0};
};

/* One slot of the table. The flags are single atomic bytes that the control task, the data
 * thread and the engine's callback read and write; the attributes, the capability list and the
 * report protocol change together under mu. Slots are never freed. */
struct AudioStreamTask {
    uint32_t queKind = 0;
    uint32_t usage = 0;
    uint32_t direct = 0;
    char name[64] = {0};
    uint32_t channel = 0;
    uint32_t portId = AUD_STREAM_NO_PORT;
    std::atomic<uint32_t> connectPort{AUD_STREAM_NO_PORT};
    uint32_t dataDrive = 1;
    AudOsStreamAttr osAttr{};
    IAEStreamAttr iaeAttr{};
    std::atomic<uint8_t> reopen{0};
    std::atomic<IAEStream *> iaeStream{nullptr};
    /* An engine stream the data thread let go of for the control task to close and reopen. */
    std::atomic<IAEStream *> retiredIae{nullptr};
    std::atomic<uint8_t> reopenPosted{0};
    std::atomic<AudOsStream *> osStream{nullptr};
    std::atomic<uint8_t> used{0};
    std::atomic<uint8_t> valid{0};
    std::atomic<uint8_t> closed{1};
    std::atomic<uint8_t> activated{0};
    std::atomic<uint8_t> enable{1};
    uint32_t reportProtocol = AUD_PROTOCOL_NONE;
    std::atomic<uint8_t> protocolTrans{0};
    std::atomic<uint32_t> gain{50};
    std::atomic<uint8_t> taskRunning{0};
    /* The data thread could not open its streams and ended: the start need not wait on. */
    std::atomic<uint8_t> openFailed{0};
    pthread_t thread{};
    AudStreamCounters cnt;
    AudRcvCodecCapEntry caps[AUD_STREAM_CAPS] = {};
    std::atomic<uint32_t> volumeEnable{0};
    std::atomic<uint32_t> minRate{0};
    std::atomic<uint32_t> doaEnable{0};
    std::atomic<uint32_t> headType{0};
    bool built = false;
    std::mutex mu;
    /* Signalled when valid or closed changes; the start and the stop wait on it. */
    std::mutex stateMu;
    std::condition_variable stateCv;
    /* A loop's idle wait: the notice that data waits for it (the engine's out-data callback
     * without data for an out record, a write into its queue for an in record) and the stop end
     * it. */
    std::mutex dataMu;
    std::condition_variable dataCv;
    uint64_t dataNotices = 0;
};

/* ---- Table and control ----------------------------------------------------------------------- */

int32_t AudioStreamAllInit(void);
int32_t AudioStreamTaskInit(void);
int32_t AudioStreamTaskDeinit(void);
uint32_t AudioStreamCreate(uint32_t usage, uint32_t direct);
uint32_t AudioStreamDelete(AudioStreamTask *task);
uint32_t AudioStreamTaskStart(AudioStreamTask *task);
uint32_t AudioStreamTaskStop(AudioStreamTask *task);
uint32_t AudioStreamTaskCtrl(AudioStreamTask *task, uint32_t cmd, void *arg);
AudioStreamTask *AudioGetStreamTask(uint32_t usage, uint32_t direct, uint32_t portId);
AudioStreamTask *AudioGetRtcpStreamTask(uint32_t usage, uint32_t direct, uint32_t portId);
AudioStreamTask *AudioGetSpeficTypeStreamTask(uint32_t usage, uint32_t direct, uint32_t portId, uint32_t queType);
bool AudioCheckStreamTaskWithQue(AudioStreamTask *task, uint32_t queId);
uint32_t AudioStreamSetStreamType(AudioStreamTask *task, uint32_t type);
int32_t AudioStreamSetCodecAttr(IAEStreamAttr *attr, const AudStreamCodecAttr *codec);
uint32_t AudioSetStreamCodecParams(AudioStreamTask *task, const AudRcvCodecCapBlock *block);
uint32_t AudioSetRcvCodecCap(uint32_t portId, const uint8_t *cap);
void AudioSendRecCodecCap(AudioStreamTask *task);
uint32_t AudioSetEncStreamGain(AudioStreamTask *task, uint32_t gain);
void AudSetConnectPort(uint32_t portA, uint32_t portB, uint32_t clear);
void AudSerResetStreamInfo(uint32_t portId, uint32_t direct, uint32_t usage, const AudStreamCodecReport *report);
void AudDecProtocolTrans(uint32_t portId, uint32_t *protocol);
void AudEncProtocolTrans(uint32_t portId, uint32_t *protocol);
void AudSerSetCodecReportInfo(AudioStreamTask *task);
uint32_t AudioStopSendStream(uint32_t portId);
void AudioReleaseAllChannel(void);
int32_t AudioStartDeinitTimer(void);
/* One run of the deinit timer, on the control task (the timer only posts). */
void AudioDeinitTimerFunc(void);
uint32_t AudioDeinitTimerRuns(void);
void AudioStreamEngineDied(void);
uint32_t AudGetHeadType(AudioStreamTask *task);
/* Whether any record still holds an OS stream (its queue lives in the attached map). */
bool AudStreamAnyOsStreamOpen(void);
uint32_t AudStreamProtocol(AudioStreamTask *task);
uint32_t AudioStreamUsingInfo(char *buffer, uint32_t size);
/* The record's text dump (the rtp-kind record when rtp is set, else the rtcp-kind one); its
 * length, 0 for a bad argument. */
uint32_t AudioStreamDetailedInfo(char *buffer, uint32_t size, uint32_t usage, uint32_t direct, uint32_t channel,
                                 uint32_t rtp);
void AudioStreamTraceStremTask(AudioStreamTask *task, const char *title);
bool AudStreamPortValid(uint32_t portId);
const char *AudSerGetStreamTypeName(uint32_t kind);
const char *AudGetQueTypeName(uint32_t kind);
const char *AudGetArrStreamTypeName(uint32_t type);
const char *AudGetStreamUsageName(uint32_t usage);
const char *AudSerGetStreamDirectName(uint32_t direct);
const char *AudSerGetSampleRateName(uint32_t idx);
/* Marks the record's state change for the start and stop waits. */
void AudStreamNotifyState(AudioStreamTask *task);
/* The deinit timer's post to the control task. */
#define AUD_SVC_MSG_DEINIT_TIMER 200u
/* A data thread's request to the control task to reopen its engine stream: param1 the record's
 * table index. */
#define AUD_SVC_MSG_STREAM_REOPEN 201u
uint32_t AudStreamTaskIndex(const AudioStreamTask *task);
AudioStreamTask *AudStreamTaskAt(uint32_t index);
/* Opens the record's OS stream from its queue attribute when it has none; 0 or -1. */
int32_t AudioStreamOpenOs(AudioStreamTask *task);
/* Opens the record's engine stream when it has none; on the control task (the engine takes its
 * stream requests from the service's bus tasks only). 0 or -1. */
int32_t AudioStreamOpenEngine(AudioStreamTask *task);
/* Closes whatever engine stream the record holds or let go of. */
void AudioStreamCloseEngine(AudioStreamTask *task);
void AudMsgProStreamReopen(TagMsgBlock *msg);

/* ---- Data loops ------------------------------------------------------------------------------ */

#define AUD_STREAM_SPEECH_HEAD 12u
#define AUD_STREAM_TTS_CHUNK 256u
#define AUD_STREAM_ASR_CHUNK 1280u
#define AUD_STREAM_COMMON_BUF 2048u
/* The packets an out loop takes from the engine in one run at most. */
#define AUD_STREAM_OUT_RUN 8u
#define AUD_STREAM_TTS_BUF 1048576u
#define AUD_STREAM_ASR_BUF 131072u
#define AUD_STREAM_TTS_ALLOWANCE_US 8000
#define AUD_STREAM_TTS_STEP_US 5000
#define AUD_STREAM_IDLE_TIMEOUT_US 50000u
/* The longest idle wait of a loop that a notice of data wakes (an in loop its queue's writes, an
 * out loop the engine's word that it cached a packet): a whole second of 50 ms time-outs,
 * counted when the wait ends, instead of a wake-up for each. */
#define AUD_STREAM_IDLE_WAIT_US 1000000u
#define AUD_LAYER_EVENT_TTS_END 9u

/* The loops' time: a sleeper in microseconds and a monotonic clock; null restores the real one. */
typedef void (*AudStreamSleepFunc)(uint32_t us);
typedef uint64_t (*AudStreamClockFunc)(void);
void AudStreamSetTimeSeam(AudStreamSleepFunc sleep, AudStreamClockFunc clock);
void AudStreamSleepUs(uint32_t us);
uint64_t AudStreamNowUs(void);

void *AudioStreamTaskRun(void *arg);
int32_t AudioStreamOpen(AudioStreamTask *task);
void AudioStreamReopenEngine(AudioStreamTask *task);
void AudioStreamDataTransIn(AudioStreamTask *task);
void AudioStreamDataTransOut(AudioStreamTask *task);
void AudioStreamDataProCommonIndata(AudioStreamTask *task);
void AudioStreamDataProTTSIndata(AudioStreamTask *task);
void AudioStreamProCommonOutData(AudioStreamTask *task);
void AudioStreamProAsrData(AudioStreamTask *task);
/* Without data (null, 0) the engine's notice that data waits in its cache for the record's
 * loop, which it wakes. */
void AudioStreamOutDataCallback(const void *data, uint32_t len, void *userData);
/* Ends the idle wait of the record's loop (data waits, or the loop is to stop). */
void AudioStreamWakeLoop(AudioStreamTask *t);
void AudSerStopTTS(void);
/* Whether a speech record of total bytes is well formed: head present and n == total - 12. */
bool AudStreamSpeechRecordOk(const uint8_t *record, uint64_t total);
/* Writes one well-formed speech-synthesis record to the engine, paced; true when it ran to its
 * end (the end event raised when the record asks for it). */
bool AudTTSDataWritePro(AudioStreamTask *task, const uint8_t *record, uint32_t total);
/* Splits one speech-recognition record into queue records; the chunks written. */
uint32_t AudASRDataWritePro(AudioStreamTask *task, const uint8_t *record, uint32_t total);
bool AudStreamGateOpen(AudioStreamTask *task);
uint32_t AudioClearOSBuffQ(AudioStreamTask *task);

/* ---- Client-layer fan-out (the registry's call) ---------------------------------------------- */

void AudioNotifyEvent(uint32_t eventId, const void *data, int32_t len);
typedef void (*AudLayerEventObserver)(uint32_t eventId, const void *data, int32_t len);
void AudLayerSetEventObserver(AudLayerEventObserver observer);

/* ---- Request handlers of the control task ---------------------------------------------------- */

#define AUD_ENC_REPORT_LEN 104u
#define AUD_DEC_REPORT_LEN 304u
#define AUD_CODEC_QUERY_LEN 20u
#define AUD_ENC_PARAM_LEN 36u
#define AUD_DEC_PARAM_LEN 44u
#define AUD_SEND_STATS_LEN 56u
#define AUD_RCV_STATS_LEN 248u
#define AUD_STATISTICS_LEN 32u
#define AUD_PROJECTION_CODE_LEN 10u

typedef struct AudMsgStreamInfo {
    uint32_t msgId;
    uint32_t usage;
    uint32_t direct;
} AudMsgStreamInfo;

bool AudGetMsgStreamInfo(uint32_t msgId, AudMsgStreamInfo *info);
void AudMsgProRcvCodecCap(TagMsgBlock *msg);
void AudMsgProSetCodec(TagMsgBlock *msg);
void AudMsgProGetEncCodec(TagMsgBlock *msg);
void AudMsgProGetDecCodec(TagMsgBlock *msg);
void AudSwhRespEncReportParam(TagMsgBlock *msg);
void AudSwhRespDecReportParam(TagMsgBlock *msg);
void AudStreamOtherMsg(TagMsgBlock *msg);
void AudMsgProCreateChannel(TagMsgBlock *msg);
void AudMsgProDeleteChannel(TagMsgBlock *msg);
void AudMsgProShmServerName(TagMsgBlock *msg);
void AudStreamSetQueId(TagMsgBlock *msg);
void AudMsgProQueCreate(TagMsgBlock *msg);
void AudMsgProQueDestroy(TagMsgBlock *msg);
void AudMsgProQueActivateOn(TagMsgBlock *msg);
void AudMsgProQueActivateOff(TagMsgBlock *msg);
void AudMsgProEncSendGain(TagMsgBlock *msg);
void AudMsgProStreamStart(TagMsgBlock *msg);
void AudMsgProUltraProjectionInfo(TagMsgBlock *msg);
void AudMsgProDevStreamConnect(TagMsgBlock *msg);
void AudMsgProGetStatistics(TagMsgBlock *msg);
void AudSwhRespSendStatiticsParam(TagMsgBlock *msg);
void AudSwhRespRcvStatiticsParam(TagMsgBlock *msg);
void AudMsgProStopTTS(TagMsgBlock *msg);
void AudMsgProDeinitTimer(TagMsgBlock *msg);
uint32_t AudMsgProDeletePort(uint32_t direct, uint32_t usage, uint32_t portId);
uint32_t AudioSetCodecReportInfo(uint32_t portId, uint32_t direct, uint32_t channel, uint32_t protocol);
uint8_t *AudioGetEncReportInfo(uint8_t *buffer, uint32_t channel);
uint8_t *AudioGetDecReportInfo(uint8_t *buffer, uint32_t channel);
void AudSwhQueryCodecInfo(uint32_t direct, uint32_t portId, uint8_t *out);
/* The engine's channel reports and statistics, as its events deliver them. */
/* The stash channel (0..39) whose record holds the port, first match; -1 without one.
 * direct 1: the encoder stash, else the decoder stash. */
int32_t AudioFindReportChannel(uint32_t direct, uint32_t portId);
void AudioSaveEncReport(uint32_t channel, const uint8_t *report, uint32_t len);
void AudioSaveDecReport(uint32_t channel, const uint8_t *report, uint32_t len);
void AudioSaveStatistics(const uint8_t *stats, uint32_t len);
const char *AudioGetProjectionCode(void);

#endif /* AUDIO_STREAM_H */
