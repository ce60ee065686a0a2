/*
 * Engine messages: the vocabulary the engine's tasks speak on the bus and the functions that send
 * one AudSerMsg from one engine task to another.
 *
 * Two id spaces share the 16-bit message id. Messages that AUDCTRL (3) or MSC (15) send to the
 * engine manager carry internal ids (0..778); every other engine message carries an engine id
 * (1001..3605). The receiver tells them apart by the source task id. The audio service's command
 * ids (below 3503) map to engine ids through one pair table.
 *
 * Every send writes the source task id into the caller's message before sending. The receiver
 * process is "AUDIO_MAIN"; CPU ids all name this one process here, a broadcast to N CPUs is N
 * sends to it.
 */
#ifndef AUD_ENGINE_MSG_H
#define AUD_ENGINE_MSG_H

#include <stdbool.h>
#include <stdint.h>

#include "vyra_audio_msg.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the sending functions, besides 0 and the bus's own 0x8002xxxx codes. */
#define AUD_MSG_ERR_NULL 0xEF000u        /* a null message */
#define AUD_MSG_ERR_DATA_LEN 0xEF001u    /* a data message of length 0 or less */
#define AUD_MSG_ERR_SEND 0xEF007u        /* a send failed (the function logged it) */
#define AUD_MSG_ERR_BCAST_NULL 0xEF00Au  /* a null message or data in a broadcast or codec-CPU send */
#define AUD_MSG_ERR_NAME_COPY 0xEF00Du   /* a task or process name did not fit the header */
#define AUD_MSG_ERR_MANAGER_NULL 1u      /* a null message in the two manager-CPU sends */

/* Largest ids the name tables know. */
#define AUD_IAE_MSG_MAX 3800u
#define AUD_AUDS_MSG_MAX 778u
/* Command ids from here on are engine ids already. */
#define AUD_CMD_MAP_FIRST_UNMAPPED 3503u

/* A plain parameter: the value was stored sign-extended; its 32-bit meaning is read back here. */
static inline int32_t AudSerMsgParam1I32(const AudSerMsg *msg)
{
    return (int32_t)msg->sdwParam1;
}

/* ---- Names, maps and lists ---------------------------------------------------------------- */

/* Name of an engine id; "UnknowMsg" above 3800 and for ids without a name. */
const char *AudGetIAEMsgStr(uint32_t msgId);
/* Name of an internal id; "UnknowMsg" above 778 and for ids without a name. */
const char *AudGetAudsMsgStr(uint32_t msgId);
/* "AUTO", "Built-in Speaker", "USB", "LINE OUT", "HDMI", "BT"; "UnknowMode" above 5. */
const char *AudGetOutputModeName(uint32_t mode);
/* Command id to engine id: the first pair whose command id matches; 3503 and above, and ids
 * without a pair, pass unchanged. */
uint32_t AudIAEMsg2AudsMsg(uint32_t cmdId);
/* Engine id (up to 3800) back to the command id of the first pair naming it; else unchanged. */
uint32_t AudAudsMsg2IAEMsg(uint32_t msgId);
/* Engine ids the manager and the control task forward with their data block. */
bool AudIsDataMsg(uint32_t msgId);
/* Engine ids that the engine API (task 18) sends as data messages. */
bool AudIsApiDataMsg(uint32_t msgId);
/* Engine ids (after mapping a command id) that the control call sends synchronously and answers. */
bool AudIsIAEDataMsg(uint32_t msgId);

/* ---- Sending (all asynchronous; 0 on success) --------------------------------------------- */

/* src -> dst on the engine manager's local CPU, as data when isData. */
uint32_t AudmTransferMsg(uint32_t srcTask, uint32_t dstTask, AudSerMsg *msg, uint32_t isData);
/* AUDMCTRL -> dst on cpu, data / simple; 1 for a null message. */
uint32_t AudmMscSendWithData(uint32_t cpu, uint32_t dstTask, AudSerMsg *msg);
uint32_t AudmMscSendSimpleMsg(uint32_t cpu, uint32_t dstTask, AudSerMsg *msg);
/* AUDMCTRL -> dst on every slave CPU, simple; a failing CPU is logged and skipped; 0. */
uint32_t AudmMscBroadcastSimpMsg(AudSerMsg *msg, uint32_t dstTask);
/* AUDMCTRL -> AUDCTRL on every CPU of the CPU-resource table, data; the first failure. */
uint32_t AudmMscBroadcastDataMsg(AudSerMsg *msg);
/* AUDMCTRL -> AUDCTRL on the codec CPU, simple / data. */
uint32_t AudmMscTransferSimpleMsg2CodecCpu(AudSerMsg *msg);
uint32_t AudmMscTransferDataMsg2CodecCpu(AudSerMsg *msg);
/* src -> dst on the service task's local CPU / on cpu, as data when isData. */
uint32_t AudsTransferMsg(uint32_t srcTask, uint32_t dstTask, AudSerMsg *msg, uint32_t isData);
/* A simple message id (p1, p2) from src to dst on the service task's local CPU. */
uint32_t AudsTransferSimple(uint32_t srcTask, uint32_t dstTask, uint16_t id, intptr_t p1, int32_t p2);
uint32_t AudsTransferMsg2DstCpu(uint32_t cpu, uint32_t srcTask, uint32_t dstTask, AudSerMsg *msg, uint32_t isData);
/* AUDCTRL -> dst on the service task's local CPU, data; the second argument is not read. */
uint32_t AudsMscTransferDataMsgGeneric(AudSerMsg *msg, uint32_t ignored, uint32_t dstTask);
/* AUDCTRL -> AUDMCTRL on the CPU that hosts AUDMCTRL, data / simple. */
uint32_t AudsSendDataMsgToAudmCtrl(AudSerMsg *msg);
uint32_t AudsSendSimpleMsgToAudmCtrl(AudSerMsg *msg);
/* src -> AUDSWH on the CPU that hosts AUDMCTRL, data. */
uint32_t AudsSendDataMsgToAudSwh(AudSerMsg *msg, uint32_t srcTask);
/* src -> dst on every CPU of the configuration's CPU list; a failing CPU is logged; 0. */
uint32_t AudsMscBroadcastMsg(uint32_t srcTask, uint32_t dstTask, AudSerMsg *msg, uint32_t isData);

/* The manager's log line of a service task: the 1104-byte slave log record of one line (level
 * 1 info, 2 warning, 3 error; "[cpu:<service task's local CPU>]" and the message) sent as the
 * data message MSG_SLAVE_LOG from AUDCTRL to AUDMCTRL. 0, or 1 when the record cannot be made
 * (a base name longer than 71 characters, a formatting failure) or the send fails. */
uint32_t AudsSlaveLog(int32_t level, const char *file, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

/* ---- The wake-up task's context ------------------------------------------------------------ */

/* The process-wide wake-up context. Both fields start at 0 and nothing here sets them; while the
 * enable byte is set the automixer would feed "Q_WAKEUP_F" and message AUDWAKEUP. */
typedef struct AudWakeupCtx {
    uint8_t isEnableWakeup;
    uint32_t asrState; /* speech-recognition state */
} AudWakeupCtx;
AudWakeupCtx *AudGetWakeupCtx(void);

#ifdef __cplusplus
}
#endif

#endif /* AUD_ENGINE_MSG_H */
