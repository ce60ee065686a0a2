/*
 * What the parts of the audio service share inside the library: the time seam, the engine
 * bridge's forwarders, the control task's state, the message recorder, the log and the trace.
 */
#ifndef AUDIO_SERVICE_INTERNAL_H
#define AUDIO_SERVICE_INTERNAL_H

#include <stdarg.h>
#include <stdint.h>
#include <sys/time.h>

#include "aud_ser_comm.h"
#include "iae_api.h"
#include "vyra_audio_common.h"
#include "vyra_audio_service.h"

/* ---- Time seam: one clock and one sleeper for the whole library ---------------------------- */

typedef uint32_t (*AudSvcClockFunc)(void);   /* 32-bit microseconds, as AudioGetCurTimes */
typedef void (*AudSvcSleepFunc)(uint32_t ms);
/* Null restores the real one. */
void AudSvcSetClock(AudSvcClockFunc clock);
void AudSvcSetSleep(AudSvcSleepFunc sleep);
uint32_t AudSvcNow(void);
void AudSvcSleepMs(uint32_t ms);

/* ---- Entry: the control task's state -------------------------------------------------------- */

#define AUD_SVC_PROC_NAME "AUDIO_MAIN"
#define AUD_SVC_RESOURCE_PATH_LEN 512u
#define AUD_SVC_SLOW_RING_LEN 10u
#define AUD_SVC_SLOW_US 100000u
#define AUD_SVC_SLOW_AT_ONCE_US 1000000u
#define AUD_SVC_ULTRA_HF_TICKS 6u

int AudioSetAppSourcePath(const char *path);
int AudioCtrlMsgHandler(TagMsgBlock *msg);
int AudioRecoveryMsgHandler(TagMsgBlock *msg);
int AudioRecoveryTaskEntry(void);
void AudioRecoverySsh(void);
int AudioSubscribeStartExitEvent(void);
int AudioSubscribeMsgEvent(void);
void AudioProcessSubscribeMsg(TagMsgBlock *msg);
int32_t AudioCtrlHeartBeatTimerFunc(void);
/* One heartbeat tick on the control task. */
void AudioCtrlProTick(const AudSerMsg *msg = nullptr);
// The server init status as a test sets it.
void AudSvcSetServerInitStatus(uint8_t status);
/* The slow-message monitor after one message of msgId that started at startUs. */
void AudioCtrlSlowMsgMonitor(uint32_t msgId, uint32_t startUs);

/* Observations for the service's own tests. */
uint64_t AudSvcTickCount(void);
uint64_t AudSvcVolumeSyncCount(void);
uint64_t AudSvcMonitorReportCount(void);
/* The ultrasonic inspection's start, as the inspection items record it. */
void AudSvcStartUltraHFInspection(void);
bool AudSvcUltraHFInspectionRunning(void);
void AudSvcStopUltraHFInspection(void);
/* The last line the slow-message monitor logged (empty before). */
void AudSvcLastSlowLog(char *buf, uint32_t size);
void AudSvcResetSlowRing(void);

/* ---- Engine bridge -------------------------------------------------------------------------- */

#define AUD_ENGINE_NOT_READY 0x0E000000
#define AUD_ENGINE_READY_TRIES 20u
#define AUD_ENGINE_READY_WAIT_MS 500u
#define AUD_ENGINE_RETRY_WAIT_MS 100u
#define AUD_ENGINE_CMD_CHECK_READY 1003u
#define AUD_ENGINE_CMD_GET_SOFTTYPE 1564u
#define AUD_ENGINE_CMD_RESET_CODEC 2014u

/* The engine library's file name, or a path; null: the product's own library. */
void AudEngineBridgeSetLibrary(const char *fileName);
/* Binds the ten names when no library is held yet. */
void AudEngineBridgeLoad(void);
bool AudEngineBridgeLoaded(void);

int32_t AudEngineSetAudioResource(const char *dir);
int AudEngineInit(void);
IAEStream *AudEngineStreamOpen(const IAEStreamAttr *attr);
int32_t AudEngineStreamClose(IAEStream *stream);
int32_t AudEngineStreamWrite(IAEStream *stream, const void *data, uint32_t length);
int32_t AudEngineStreamRead(IAEStream *stream, void *buffer, uint32_t bufferSize);
int32_t AudEngineSubscribe(IAEEventCallback callback, void *context);
int32_t AudEngineSetLogger(IAELogCallback callback, void *context);
int32_t AudEngineControl(IAEControlInfo *info);
int32_t AudEngineDebug(IAEDebugInfo *info);

void AudSetupEngine(void);
uint32_t AudSvcSetupRetryCount(void);
void OnIAEEvent(const IAEEvent *event, void *context);
int32_t OnIAELog(const char *category, uint32_t level, const char *text, void *context);
void OnIAESoftTypeReport(void *context, uint32_t value1, uint32_t value2, const void *data, uint32_t dataLen);
/* Service log level of an engine level. */
uint32_t AudSvcEngineLogLevel(uint32_t engineLevel);

/* The copy of an engine event that travels to the control task; the data copy belongs to the
 * message once it is posted. */
typedef struct AudIaeEventCopy {
    uint32_t type;
    uint32_t subType;
    uint32_t arg1;
    uint32_t arg2;
    void *data;
    uint32_t dataLen;
} AudIaeEventCopy;

/* Posts an event copy (its data block then belongs to the message) to the control task. */
uint32_t AudPostIaeEventCopy(const AudIaeEventCopy *copy);
/* One engine event on the control task; frees the data copy. */
void AudIAEEventPro(TagMsgBlock *msg);
/* What saw an engine event on the control task (tests). */
typedef void (*AudSvcEventObserver)(const AudIaeEventCopy *event);
void AudSvcSetEventObserver(AudSvcEventObserver observer);

/* ---- Dispatch ------------------------------------------------------------------------------- */

void AudioProcApiMsg(TagMsgBlock *msg);
/* The control task's own handler of a client request, or null for one forwarded to the engine. */
typedef void (*AudSvcMsgHandler)(TagMsgBlock *msg);
AudSvcMsgHandler AudioFindApiHandler(uint32_t msgId);
void AudTransparentMsgResp(void *context, uint32_t value1, uint32_t value2, const void *data, uint32_t dataLen);
void AudMsgProQuit(TagMsgBlock *msg);
void AudMsgProRetrySetupEngine(TagMsgBlock *msg);
/* Whether the control task's loop was ended by QUIT. */
bool AudSvcQuitRequested(void);
/* Configuration messages and their store (the key table is the configuration's). */
bool AudioIsConfigMsg(uint32_t msgId);
#include "vyra_audio_config.h"

/* ---- Posting -------------------------------------------------------------------------------- */

uint32_t AudioSerTransferMsg(uint32_t srcTask, uint32_t dstTask, AudSerMsg *msg, uint32_t dataFlag);
/* The inline message {msgId, param1, param2} from API to "AUDIOCTRL", as a client sends it. */
uint32_t AudPostApiMsgToCtrl(uint16_t msgId, int32_t param1, int32_t param2);

/* ---- Recorder ------------------------------------------------------------------------------- */

#define AUD_RECORDER_MAX 100000u
#define AUD_RECORDER_PRINT_MAX 0xA00000u
#define AUD_CTRL_RECORDER_CAPACITY 2000u

typedef struct AudSerMsgRecord {
    uint32_t inUse;
    uint32_t rcvTask;
    AudSerMsg msg;
    uint8_t unused[8];
    uint32_t sec;
    uint32_t usec;
} AudSerMsgRecord;

typedef struct AudSerMsgRecorder AudSerMsgRecorder;

AudSerMsgRecorder *AudioMsgRecorderCreate(uint32_t capacity, const uint32_t *excluded, uint32_t excludedCount);
/* The receive time as the caller read it (null: now). */
int32_t AudioMsgRecorderAddAt(AudSerMsgRecorder *rec, uint32_t rcvTask, const AudSerMsg *msg,
                              const struct timeval *when);
int32_t AudioMsgRecorderAdd(AudSerMsgRecorder *rec, uint32_t rcvTask, const AudSerMsg *msg);
void AudioMsgRecorderReset(AudSerMsgRecorder *rec);
void AudioMsgRecorderSwitch(AudSerMsgRecorder *rec, uint32_t on);
void AudioMsgRecorderDestroy(AudSerMsgRecorder *rec);
/* A copy taken under the recorder's lock, printed by the caller at leisure. */
AudSerMsgRecorder *AudioMsgRecorderCopy(AudSerMsgRecorder *rec);
uint32_t AudioMsgRecorderPrintInfo(AudSerMsgRecorder *rec, uint32_t count, char *buffer, uint32_t size);

/* The control task's recorder. */
extern const uint32_t g_audCtrlExcludedIds[15];
void AudioCtrlRecorderCreate(void);
void AudioCtrlRecorderDestroy(void);
uint32_t AudioCtrlRecorderAddMsg(const AudSerMsg *msg);
uint32_t AudioGetRecvMsgInfo(uint32_t count, char *buffer, uint32_t size);
void AudioRecvMsgRecordReset(void);
void AudioRecvMsgRecordSwitch(uint32_t on);

/* ---- Log and trace -------------------------------------------------------------------------- */

#define AUD_LOG_CHUNK 399u

int32_t AudioLogInit(void);
uint16_t AudSvcLogId(void);
void AudioSerLog(uint32_t level, const char *file, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
void AudioTraceInfoPrintf(uint32_t level, const char *file, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
void AudioTraceInfoPrintfEx(uint32_t errorCode, const char *file, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
uint32_t AudioGetTraceOn(uint32_t level);
void AudioSetTraceOn(uint32_t level, uint32_t on);
int32_t AudFormatNameIndex(char *buffer, const char *name, int32_t index);
/* Times the fault reporter was reached (tests). */
uint32_t AudSvcFaultReports(void);
/* Where the trace lines go besides the debug shell (tests). */
typedef void (*AudSvcTraceTap)(const char *line);
void AudSvcSetTraceTap(AudSvcTraceTap tap);
/* The trace line builder of the library. */
void AudioTracePrintf(const char *module, uint32_t level, const char *file, uint32_t line, const char *format,
                      va_list args);

#define AUD_LOGI(...) AudioSerLog(1u, __FILE__, (uint32_t)__LINE__, __VA_ARGS__)
#define AUD_LOGW(...) AudioSerLog(2u, __FILE__, (uint32_t)__LINE__, __VA_ARGS__)
#define AUD_LOGE(...) AudioSerLog(3u, __FILE__, (uint32_t)__LINE__, __VA_ARGS__)
#define AUD_TRACE(level, ...) AudioTraceInfoPrintf((level), __FILE__, (uint32_t)__LINE__, __VA_ARGS__)
#define AUD_TRACE_EX(code, ...) AudioTraceInfoPrintfEx((code), __FILE__, (uint32_t)__LINE__, __VA_ARGS__)

#endif /* AUDIO_SERVICE_INTERNAL_H */
