/*
 * The audio service's common message code: placing an AudSerMsg into a bus header and reading it
 * back, the sender check of every audio task and synchronous reply, the synchronous request to an
 * audio task, and the audio task-id and codec name tables. Built once as a static library with
 * hidden symbols and linked into whichever library or service speaks the audio protocol; its log
 * lines go to the sink its user registers.
 */
#ifndef AUD_SER_COMM_H
#define AUD_SER_COMM_H

#include <cstdint>

#include "vyra_audio_common.h"
#include "vyra_audio_msg.h"
#include "vyra_os_msg.h"

/* Result codes of the common code. */
#define AUD_SER_ERR_NULL 0xEF000u      /* a null argument */
#define AUD_SER_ERR_SENDER 0xEF001u    /* the sender check refused the message */
#define AUD_SER_ERR_NAME_COPY 0xEF00Du /* a name did not fit its header field */

/* Log levels of the audio code: 0 debug, 1 info, 2 warning, 3 error. */
#define AUD_LOG_DEBUG 0u
#define AUD_LOG_INFO 1u
#define AUD_LOG_WARN 2u
#define AUD_LOG_ERROR 3u

/* Where the common code's lines go (null: nowhere). */
typedef void (*AudSerLogFunc)(uint32_t level, uint32_t line, const char *format, ...);
void AudSerSetLogFunc(AudSerLogFunc fn);

/* The synchronous time-out given to the bus (AUD_SER_SYNC_TIMEOUT_MS unless a test shortens it). */
void AudSerSetSyncTimeout(uint32_t ms);
uint32_t AudSerGetSyncTimeout(void);

/* Name of an audio task id; "UNKNOW" for 35 and above. */
const char *AudSerGetTaskName(uint32_t taskId);
/* Id of a task name (first exact match within 16 bytes); 35 when the name is not in the table. */
uint32_t AudSerGetTaskIdByName(const char *name);
/* Trace name of an audio service message id; null for an id that is not used. */
const char *AudSerGetMsgName(uint32_t msgId);
/* Codec name of a codec type; "Unknow" for 19 and above. */
const char *AudSerGetProtocolName(uint32_t codecType);

/* The audio word of header offset 92 for a message. */
uint32_t AudSerMsgWord(const AudSerMsg *msg);
/* Writes the placement fields of msg into a header that the caller zeroed: message type, both cpu
 * ids 0, message id, audio word and either the plain parameters (zero-extended) or the data block.
 * Names are left to the caller. */
void AudSerPlaceMsg(const AudSerMsg *msg, TagMsgBlock *header, uint32_t msgType, bool withData);
/* The read-back rule alone (no sender check). */
void AudSerReadBackMsg(const TagMsgBlock *header, AudSerMsg *msg);
/* Bounded copy of a name into a 16-byte header field; false (field untouched) when it does not fit. */
bool AudSerCopyName(char (&field)[OS_MSG_NAME_LEN], const char *name);

/* Which rule the sender check of this linked copy applies. */
#define AUD_SER_CHECK_UID 0u    /* the client's rule: the header's user id is this process's */
#define AUD_SER_CHECK_ENGINE 1u /* the engine's rule: this process's bus name, an audio task name
                                 * or an empty name with the API source id */
#define AUD_SER_CHECK_PROCESS 2u /* the service's rule: the header's user id is this process's and
                                  * the sending process is this process's bus name or one of
                                  * AudSerAcceptedSenderProcs */
/* The engine's refusal, and the service's. */
#define AUD_SER_ENGINE_REFUSED 1u
void AudSerSetSenderCheckMode(uint32_t mode);
uint32_t AudSerGetSenderCheckMode(void);

/* The sender check. Client rule (the default): 0 when the user id stamped in the header equals
 * this process's (OsGetUId), else AUD_SER_ERR_SENDER. Engine rule: 0 when the sender process
 * name equals this process's bus name and the sender task name is one of the 35 audio task names,
 * or is empty with source id API (18) in the audio word; else AUD_SER_ENGINE_REFUSED.
 * AUD_SER_ERR_NULL for null. */
uint32_t AudSerSecurityCheckForMsgSender(const TagMsgBlock *header);
/* Processes whose messages the service's rule accepts besides the local one. */
extern const char *const AudSerAcceptedSenderProcs[2];
/* The service's refusal. */
#define AUD_SER_PROCESS_REFUSED 1u

/* The sender check, then the read-back rule. */
uint32_t AudSerParseOsMsgBlockSafety(const TagMsgBlock *header, AudSerMsg *msg);
/* The read-back rule without the sender check; AUD_SER_ERR_NULL for null. */
uint32_t AudSerParseOsMsgBlock(const TagMsgBlock *header, AudSerMsg *msg);
/* Zeroes msg, then AudSerParseOsMsgBlock; a failure is logged. */
void AudSerParseOsMsg(const TagMsgBlock *header, AudSerMsg *msg);
/* sdwParam1 as a data address when it is set and sdwParam2 equals expectLen; else null. A message
 * read from the bus without a data block never gives one. */
void *AudSerMsgGetData(const AudSerMsg *msg, uint32_t expectLen);
/* The data block of a message that carries one of at least minLen bytes (minLen 0: any length
 * above 0), or null: a plain message read from the bus never hands an address on, whatever its
 * two values hold, nor does a message whose length is short or negative. */
void *AudSerMsgBlock(const AudSerMsg *msg, uint32_t minLen);
/* Posts msg from audio task srcTask to (procName, task dstTask) with the receiver CPU cpu (the
 * bus maps it to the real processor). srcTask is written into msg first. dataFlag 0 carries the
 * two parameters inline, else sdwParam1/sdwParam2 are the data block and its length (the bus
 * copies it). 0, 1 for a null message or process name, AUD_SER_ERR_NAME_COPY when a name does not
 * fit, or the bus code (logged). */
uint32_t AudsSendMsgToCpu(uint32_t cpu, uint32_t srcTask, uint32_t dstTask, const char *procName, AudSerMsg *msg,
                          uint32_t dataFlag);
/* The same, always as a data message. */
uint32_t AudsSendDataMsgToCpu(uint32_t cpu, uint32_t srcTask, uint32_t dstTask, const char *procName,
                              AudSerMsg *msg);
/* Synchronous request of message type 1 to (procName, task recvTaskId); the reply header is
 * handed out on 0 and must be released with OsMsgSynRespFree. */
uint32_t AudSerTransferSynMsg(const char *procName, uint32_t recvTaskId, const AudSerMsg *msg, TagMsgBlock **reply,
                              uint32_t dataFlag);
/* Whether a task may leave its message loop: 0 for an engine task id (below 35), else 1 (logged).
 * It changes nothing; the loop itself ends through the bus. */
uint32_t AudSerQuitTaskMsgLoop(uint32_t taskId);

/* Posts msg from srcTask to dstTask of "AUDIO_MAIN" on processor cpu (srcTask is written into
 * msg first): 0, 1 for a null message, or the bus's code (logged). */
uint32_t AudSerAsynTransferMasterMsg(uint32_t cpu, uint32_t srcTask, uint32_t dstTask, AudSerMsg *msg,
                                     uint32_t dataFlag);
/* The same, always as a data message; a null message is logged. */
uint32_t AudSerAsynTransferBigDataMsg(uint32_t cpu, uint32_t srcTask, uint32_t dstTask, AudSerMsg *msg);

/* Name of a service message id 0..185 for traces; "UnknowMsg" above 185 and for ids without a
 * name. The names of 1 to 5 end in a comma. */
const char *AudSerGetAudsMsgStr(uint32_t msgId);
/* Service id to engine id and back through one table of 149 pairs (first match); service ids
 * above 185 and engine ids above 3502 pass unchanged without a search, and so does an id
 * without a pair. */
uint32_t AudSerMsg2IAEMsg(uint32_t msgId);
uint32_t AudIAEMsg2SerMsg(uint32_t msgId);
/* Service ids whose requests carry a data block / are answered with data. */
bool IsApiDataMsg(uint32_t msgId);
bool IsApiResponseMsg(uint32_t msgId);
/* Trace level of the message code: 1. */
uint32_t AudSerMsgGetTraceLevel(void);
/* 0 for a task index below 35, else 1 (logged). */
uint32_t AudSerQuitTaskMsgLoop(uint32_t taskId);

#endif /* AUD_SER_COMM_H */
