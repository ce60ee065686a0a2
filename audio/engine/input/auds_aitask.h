/*
 * The input task AUDAI: it binds the input hardware-abstraction library, takes the captured
 * frames that library hands it on its own threads (one node per working frame into the port's
 * input queue), runs one processing step per drive message and hands the cleaned frames to the
 * output matrix, the automixer, the voice-processing task and the ultrasound detector.
 *
 * Words that the HAL threads and other tasks write while AUDAI reads them (the port table's
 * flags, the plug bytes, the microphone mute, the work mode, the line-in flags, the ultrasound
 * switches) are relaxed atomics: single words, no ordering between them is relied on.
 */
#ifndef AUDS_AITASK_H
#define AUDS_AITASK_H

#include <stdint.h>

#include "vyra_audio_hal_abi.h"
#include "vyra_audio_msg.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"

#ifdef __cplusplus
#include <atomic>
#define AUDAI_ATOMIC_U32 std::atomic<uint32_t>
extern "C" {
#else
#define AUDAI_ATOMIC_U32 uint32_t
#endif

#define AUDAI_PORT_NUM 109u      /* input ports 0..108; 109 stands for none */
#define AUDAI_EQUIP_NUM 180u     /* equipments 0..179; 180 stands for none */
#define AUDAI_NO_QUEUE 407u
#define AUDAI_PORT_SAMPLES 1440u /* samples of one port buffer: 3 channels of 480 */
#define AUDAI_MAX_CHANNELS 3u
#define AUDAI_HAL_PLANE_BYTES 3072u /* byte distance of the channel planes of a HAL frame */
#define AUDAI_WORK_BYTES 11520u
#define AUDAI_REMAINDER_SAMPLES 1440u /* three channels of a frame short of 480 samples */

/* Results of the callbacks towards the HAL. */
#define AUDAI_HAL_OK 0xF100u
#define AUDAI_HAL_PORT_UNUSED 0xF101u
#define AUDAI_HAL_NULL 0xF103u
#define AUDAI_HAL_BAD_PARAM 0xF104u
#define AUDAI_HAL_SRC_FAILED 0xF105u
/* Results of the accessors and of the plane sender. */
#define AUDAI_ERR_PARAM 0xDFCD0003u
#define AUDAI_ERR_NO_NODE 0xDFCD0001u
#define AUDAI_ERR_POST 0xDFCD000Au
#define AUDAI_ERR_COPY 0xDFCD000Bu

/* Ports the task treats by name. */
enum {
    AUDIO_INPORT_MIC1 = 0,
    AUDIO_INPORT_USB1 = 24,
    AUDIO_INPORT_USB6 = 29,
    AUDIO_INPORT_SOFT_MIC = 30,
    AUDIO_INPORT_TRS1 = 32,
    AUDIO_INPORT_TRS3 = 34,
    AUDIO_INPORT_RCA = 35,
    AUDIO_INPORT_MICARR1_1 = 36,
    AUDIO_INPORT_MICARR3_3 = 44,
    AUDIO_INPORT_HDMI1 = 45,
    AUDIO_INPORT_HDMI4 = 48,
    AUDIO_INPORT_ANDROID = 49,
    AUDIO_INPORT_CAST = 50,
    AUDIO_INPORT_SCO = 51,
    AUDIO_INPORT_UAC = 52,
    AUDIO_INPORT_TYPE_C = 53,
    AUDIO_INPORT_TYPEC2 = 54,
    AUDIO_INPORT_TYPEC3 = 55,
    AUDIO_INPORT_OPS = 56,
    AUDIO_INPORT_SHARE = 58,
    AUDIO_INPORT_BYOM = 59,
    AUDIO_INPORT_ULTRA_MIC = 60,
    AUDIO_INPORT_AUX = 68,
    AUDIO_INPORT_NONE = 109
};

/* One entry of the port table: eleven words. */
typedef struct AudAiInputInfo {
    uint32_t port;     /* equals the index (entry 62 holds 68) */
    AUDAI_ATOMIC_U32 bUsed;
    uint32_t inQue;
    AUDAI_ATOMIC_U32 toAm;
    uint32_t amQue;
    AUDAI_ATOMIC_U32 toAo;
    uint32_t aoQue;
    uint32_t reserved;
    AUDAI_ATOMIC_U32 bitSize;
    AUDAI_ATOMIC_U32 chnnl;
    uint32_t micClass;
} AudAiInputInfo;

/* The ultrasound receive switches that the device-monitor and ultrasound tasks write. */
typedef struct AudAiUltraSwitch {
    AUDAI_ATOMIC_U32 scanActive;    /* bit 0: scanning */
    AUDAI_ATOMIC_U32 inspectActive;
    AUDAI_ATOMIC_U32 detectActive;
} AudAiUltraSwitch;

/* ---- The task --------------------------------------------------------------------------- */

int AudAITaskEntry(OsTaskInfo *self);
/* 0 when handled, 1 for a null message, or the sender check's refusal. */
int AudAIMsgHandler(TagMsgBlock *osMsg);
/* One control message through the control table (also the fuzzer's way in). */
void AudAIProCtrlTaskMsg(AudSerMsg *msg);
/* Binds the input HAL whose handle AUDCTRL loaded: 0, or -1 (no library, an entry missing or
 * refusing). */
int32_t AudAiBindHal(void);
/* One processing step on the caller's thread, as a drive message runs it (tests, benchmarks). */
void AudAiRunStep(void);
/* Back to the start state, the HAL entry points unbound (tests). */
void AudAiResetForTest(void);

/* ---- What the HAL calls (the callback table) -------------------------------------------- */

int32_t AIAdaptPutFrame(const AiPutFrameInfo *frame);
void AIAdaptDriveAI(void);
int32_t AIAdaptAIMapConctrl(uint32_t port, uint32_t kind, uint32_t value);
void AudNotifyUsbMicInsert(uint32_t port, uint32_t kind, uint32_t state);
void AudSetUsbMicCardId(uint32_t port, uint32_t cardId);
/* The microphone EQ adjustment: +2 dB at 2 kHz of "MCSEPARAM", once per engine run. */
void AudAiMicEqAdjust(void);

/* ---- For other tasks -------------------------------------------------------------------- */

AudAiInputInfo *AudAiGetInputInfoTable(void);
/* The steps this task has asked the automixer to run and the automixer has not yet taken: while
 * some are, the automixer is inside one run of frames that came together. The automixer takes
 * each as it starts on it. */
uint32_t AudAiAmStepsQueued(void);
void AudAiAmStepTaken(void);
/* None queued: the automixer's task starting has no message waiting. */
void AudAiAmStepsClear(void);
uint32_t AudAiGetFrameLen(void);
uint32_t AudAiGetMicMute(void);
/* Line-in goes to the far end and not through voice processing. */
uint32_t AudAiIsLineInToRemoteWithout3A(void);
uint32_t AudAiGetInputMapId(uint32_t port);
uint32_t AudAiGetInputChnNum(uint32_t port, uint32_t *out);
uint32_t AudAiGetInputQueId(uint32_t port);
/* The port whose input queue is the aux one; 109 when there is none (callers compare >= 109). */
uint32_t AudAiGetAuxPortId(void);
AudAiUltraSwitch *AudAiGetUltraSwitch(void);
/* A device-monitor record for the HAL (command 29), from the device monitor's thread. */
struct AudMonitEventInfo;
void AudsAiCmdMonitEvent(struct AudMonitEventInfo *info);
/* Port events from the engine itself (terminal type, OPS, microphone arrays). */
void AudInputPortNotifyEvent(uint32_t port, uint32_t kind, uint32_t state);

/* Debug: the shared-content processor's successful runs and the samples waiting in its output. */
void AudAiDbgGetAuxCounters(uint32_t *runs, uint32_t *fifoCount);

/* The level history of 80 report windows as the level logs print it: "..." stands for a run of
 * silent windows at the start or the end. */
void AudAiCompactHistory(const uint32_t *history, char *out, uint32_t size);
/* Moves once per report window (and *periodEpoch once per log period): the output task applies
 * the same window and period changes to its own statistics when it sees them move. */
uint32_t AudAiGetStatWindowEpoch(uint32_t *periodEpoch);
/* The loudest input that can carry speech (equipments 0..30 and 40..48): its display level, and
 * its level in dB (-61 for none). Read from the input task's own thread. */
uint32_t AudAiGetMaxDisplayLevel(void);
int32_t AudAiGetMaxDbLevel(void);
/* Debug: one equipment's statistics (180 is the mixed microphone) and the history slot; 1 for an
 * index beyond. */
uint32_t AudAiDbgGetStat(uint32_t equip, uint32_t *current, uint32_t *maximum, uint32_t *sum, uint32_t *slot);

/* Debug: an equipment's gains and switches; 1 for an index beyond. */
uint32_t AudAiDbgGetEquip(uint32_t equip, int32_t *userGain, int32_t *gainVal, uint32_t *bEnable, uint32_t *bInsert);
/* Debug: a port's plug, key and mute bytes; 1 for a port beyond. */
uint32_t AudAiDbgGetPortFlags(uint32_t port, uint32_t *plug, uint32_t *key, uint32_t *mute);
/* Debug: copies count samples of a port's buffer (planar, one frame length per channel) into
 * out; 1 for a port beyond or more than the buffer holds. */
uint32_t AudAiDbgGetPortFrame(uint32_t port, int16_t *out, uint32_t count);
/* Debug: the version text of microphone array 0 or 1 (empty when off or unlinked). */
const char *AudAiDbgGetMaVersion(uint32_t array);

/* The record that carries the two UAC channels of one step to the processor that runs the codecs
 * and voice processing: 384 + 384 samples, a running count and an end marker, 1544 bytes. */
#define AUDAI_CPU_RECORD_LEN 1544u
#define AUDAI_CPU_RECORD_END 0x55AA33CCu
/* Fills out (size bytes) from the two planes: AUDAI_CPU_RECORD_LEN, or 0 when out is too small. */
uint32_t AudAiBuildCodecCpuRecord(const int16_t *ch1, const int16_t *ch2, uint32_t count, uint8_t *out,
                                  uint32_t size);
/* Reads a received record: 0, or 1 for a wrong length or end marker (nothing written). */
uint32_t AudAiParseCodecCpuRecord(const uint8_t *data, uint32_t length, int16_t *ch1, int16_t *ch2,
                                  uint32_t *count);

/* The debug capture of the input ports: while a hook is set, each step hands it every capture
 * point (number, rate enum, planar samples, samples in all). Null switches the capture off. */
typedef void (*AudAiCaptureHook)(uint32_t point, uint32_t rateIdx, const int16_t *samples, uint32_t count);
void AudAiSetCaptureHook(AudAiCaptureHook hook);
/* Callback 18: the HAL's received data for the capture. */
void AudAiCapRcvData(uint32_t sourceId, uint32_t rateIdx, const void *data, uint32_t bytes);

/* The output task's step counter the voice-processing pacing reads (its owner bumps it). */
void AudAiSetAoStepCounterSource(uint32_t (*reader)(void));

#ifdef __cplusplus
}
#endif

#endif /* AUDS_AITASK_H */
