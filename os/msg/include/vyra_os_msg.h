/*
 * The in-process message bus.
 *
 * An endpoint is a task: a name of 1 to 15 characters with a ring of message headers and a
 * handler. A task's loop runs on whatever thread calls OsMsgTaskRoutineByName for it and
 * hands one header at a time to the handler. Senders address a (process name, task name)
 * pair. There is one bus per process with one task table keyed by task name; the receiver's
 * process name only chooses the delivery path: equal to the sender's, the header goes
 * straight onto the receiving ring (an unknown task or a full ring is reported to the
 * sender); otherwise it is looped back through the transport adapter, which rewrites the
 * receiver process name to the bus's own and then delivers it (a loss is only logged).
 *
 * On top of that: synchronous requests answered into a per-task response slot, event
 * subscription and broadcast through the bus task "pmsgBro", an optional fixed-chunk data
 * pool, the bus's formatted output and text dumps, and the transport adapter with its
 * processor map and local service table.
 *
 * Results: 0 for success, otherwise one of the OS_MSG_ERR_* codes below. The bus logs every
 * refusal to the local log (module "OS_MSG").
 */
#ifndef VYRA_OS_MSG_H
#define VYRA_OS_MSG_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_os_msg_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Sizes ------------------------------------------------------------------------- */

#define OS_MSG_NAME_LEN 16u          /* process and task names, with the NUL */
#define OS_MSG_PARAM_NUM 16u         /* parameter words of a header */
#define OS_MSG_MAX_SIZE 4194304u     /* header and data of one message */
#define OS_MSG_MAX_DATA_LEN 4194140u /* the largest data block a message may carry */
#define OS_MSG_DEFAULT_DEPTH 1024u   /* ring depth given for a requested depth of 0 */
#define OS_MSG_SYNC_DEFAULT_TIMEOUT 30000u /* ms; a synchronous time-out of 0 means this */

/* ---- The message header --------------------------------------------------------------- */

typedef struct TagMsgBlock {
    uint32_t msgType;                     /* 0 asynchronous, 1 synchronous request, 2 response */
    uint32_t uid;                         /* sender's user id */
    uint32_t pid;                         /* sender's process id */
    uint32_t sendCpuId;                   /* sender's processor (0 here) */
    char sendProcName[OS_MSG_NAME_LEN];
    char sendTaskName[OS_MSG_NAME_LEN];
    uint32_t msgId;                       /* meaning belongs to the receiving task */
    uint32_t recvCpuId;
    char recvProcName[OS_MSG_NAME_LEN];
    char recvTaskName[OS_MSG_NAME_LEN];   /* must not be empty */
    uint32_t paramNum;                    /* parameter words in use; the owner's meaning */
    uint32_t params[OS_MSG_PARAM_NUM];    /* passed through unchanged */
    uint32_t dataLen;                     /* 0 when there is no data */
    void *data;
} TagMsgBlock;

/* The bus copies headers by this length. */
#define OS_MSG_HEAD_LEN 168u

#ifdef __cplusplus
#define OS_MSG_STATIC_ASSERT static_assert
#else
#define OS_MSG_STATIC_ASSERT _Static_assert
#endif
OS_MSG_STATIC_ASSERT(offsetof(TagMsgBlock, msgType) == 0, "msgType offset");
OS_MSG_STATIC_ASSERT(offsetof(TagMsgBlock, uid) == 4, "uid offset");
OS_MSG_STATIC_ASSERT(offsetof(TagMsgBlock, pid) == 8, "pid offset");
OS_MSG_STATIC_ASSERT(offsetof(TagMsgBlock, sendCpuId) == 12, "sendCpuId offset");
OS_MSG_STATIC_ASSERT(offsetof(TagMsgBlock, sendProcName) == 16, "sendProcName offset");
OS_MSG_STATIC_ASSERT(offsetof(TagMsgBlock, sendTaskName) == 32, "sendTaskName offset");
OS_MSG_STATIC_ASSERT(offsetof(TagMsgBlock, msgId) == 48, "msgId offset");
OS_MSG_STATIC_ASSERT(offsetof(TagMsgBlock, recvCpuId) == 52, "recvCpuId offset");
OS_MSG_STATIC_ASSERT(offsetof(TagMsgBlock, recvProcName) == 56, "recvProcName offset");
OS_MSG_STATIC_ASSERT(offsetof(TagMsgBlock, recvTaskName) == 72, "recvTaskName offset");
OS_MSG_STATIC_ASSERT(offsetof(TagMsgBlock, paramNum) == 88, "paramNum offset");
OS_MSG_STATIC_ASSERT(offsetof(TagMsgBlock, params) == 92, "params offset");
OS_MSG_STATIC_ASSERT(offsetof(TagMsgBlock, dataLen) == 156, "dataLen offset");
OS_MSG_STATIC_ASSERT(offsetof(TagMsgBlock, data) == 160, "data offset");
OS_MSG_STATIC_ASSERT(sizeof(TagMsgBlock) == OS_MSG_HEAD_LEN, "TagMsgBlock size");

/* msgType values. */
#define OS_MSG_TYPE_ASYN 0u
#define OS_MSG_TYPE_SYN 1u
#define OS_MSG_TYPE_RESP 2u

/* A handler gets a copy of the queued header; `data` is the bus's copy, zeroed and freed
 * when the handler returns. The result is ignored. */
typedef int (*OsMsgHandler)(TagMsgBlock *msg);

/* ---- The bus's own message ids ---------------------------------------------------------- */

#define OS_MSG_PROC_STOP 0x200001u
#define OS_MSG_PROC_STARTRESULT 0x200002u
#define OS_MSG_PROC_EXITRESULT 0x200003u
#define OS_MSG_SERVICE_START 0x200004u
#define OS_MSG_SERVICE_STOP 0x200005u
#define OS_MSG_SERVICE_CREATED 0x200006u
#define OS_MSG_SERVICE_EXITED 0x200007u
#define OS_MSG_MONITOR_EVENT 0x200008u
#define OS_MSG_SERVICE_STAT 0x20000Au
#define OS_MSG_SUBSCRIBE 0x20000Cu
#define OS_MSG_BROADCAST 0x20000Du

/* ---- Result codes ------------------------------------------------------------------------ */

#define OS_MSG_OK 0u
#define OS_MSG_ERR_PARAM 0x80020001u          /* invalid parameter */
#define OS_MSG_ERR_SERVER_DOWN 0x80020002u    /* transport server not running */
#define OS_MSG_ERR_EXIST 0x80020003u          /* already created */
#define OS_MSG_ERR_NOT_INIT 0x80020004u       /* not initialised */
#define OS_MSG_ERR_NO_TASK 0x80020005u        /* no such task */
#define OS_MSG_ERR_FULL 0x80020007u           /* ring, subscribers or local service table full */
#define OS_MSG_ERR_SELF_NO_HANDLER 0x80020008u /* request to the caller's own task without handler */
#define OS_MSG_ERR_WAIT 0x80020009u           /* the wait for a response failed */
#define OS_MSG_ERR_ABORTED 0x8002000Au        /* synchronous requests are aborted */
#define OS_MSG_ERR_TOO_LARGE 0x8002000Bu      /* message too large */
#define OS_MSG_ERR_PERM 0x8002000Eu           /* not permitted, or a bounded copy failed */
#define OS_MSG_ERR_NO_PATH 0x80020012u        /* no delivery path for this header */
#define OS_MSG_ERR_TASK_EXIST 0x80020013u     /* task or table already exists */
#define OS_MSG_ERR_TIMEOUT 0x80020014u        /* no response within the time-out */
#define OS_MSG_ERR_TRANS_TIMEOUT 0x80020015u  /* the same, request sent through the adapter */
#define OS_MSG_ERR_RESP_RELEASED 0x80020017u  /* response for a request no longer awaited */
#define OS_MSG_ERR_RESP_STATE 0x80020018u     /* response while the slot was not waiting */
#define OS_MSG_ERR_LOOP_ALIVE 0x8002001Cu     /* a task's loop did not end on deletion */
#define OS_MSG_ERR_LOOP_WAIT 0x8002001Du      /* a task loop's wait failed */
#define OS_MSG_ERR_HASH 0x8002001Eu           /* a hash table could not be created or filled */
#define OS_MSG_ERR_THREAD 0x8002001Fu         /* a thread could not be created */
#define OS_MSG_ERR_NOMEM 0x80020020u          /* out of memory */

/* Result of a subscription change none of whose entries concerns this processor. */
#define OS_MSG_NOTHING_TO_SUBSCRIBE 0xFFFFFFFFu

/* ---- Life of the bus --------------------------------------------------------------------- */

/* Names the process on the bus (1 to 15 characters) and starts it; later calls return 0 and
 * keep the first name. Returns once the bus task "pmsgBro" is registered. */
VYRA_OS_MSG_API uint32_t OsMsgInit(const char *procName);
/* Deletes every task, stops the bus and releases the data pool; 0. */
VYRA_OS_MSG_API uint32_t OsMsgUninit(void);
/* Blocks until OsMsgDestroy or OsMsgUninit. */
VYRA_OS_MSG_API uint32_t OsMsgMain(void);
/* Wakes every OsMsgMain; only with the bus's own process name. */
VYRA_OS_MSG_API uint32_t OsMsgDestroy(const char *procName);

/* ---- Tasks --------------------------------------------------------------------------------- */

/* depth 0 means OS_MSG_DEFAULT_DEPTH. An existing name gives OS_MSG_ERR_TASK_EXIST, except
 * that a handler given for a task that has none is installed (0). */
VYRA_OS_MSG_API uint32_t OsMsgRegTask(const char *taskName, uint32_t depth, OsMsgHandler handler);
/* Runs the task's loop on the calling thread until the task is deleted. */
VYRA_OS_MSG_API uint32_t OsMsgTaskRoutineByName(const char *taskName);
/* Deletes a task; procName may be null, else it must be the bus's process name; the second
 * argument is not read. Waiting messages are discarded. */
VYRA_OS_MSG_API uint32_t OsMsgUnregTask(const char *procName, uint32_t reserved, const char *taskName);

/* ---- Sending ------------------------------------------------------------------------------- */

/* Sends without waiting. The bus fills the sender fields and may rewrite recvProcName; the
 * data block is copied, the caller keeps its own. */
VYRA_OS_MSG_API uint32_t OsMsgAsynSend(TagMsgBlock *msg);
/* Sends a synchronous request and waits up to timeoutMs (0: 30000). On 0, *respOut points to
 * the response header held in the calling task's response slot until OsMsgSynRespFree. */
VYRA_OS_MSG_API uint32_t OsMsgSynSend(TagMsgBlock *msg, TagMsgBlock **respOut, uint32_t timeoutMs);
/* Answers the request whose header the handler received (or a copy of it). */
VYRA_OS_MSG_API uint32_t OsMsgSynSendResp(TagMsgBlock *request, const void *respData, uint32_t respLen);
/* Frees a response; only from the thread that sent the request. */
VYRA_OS_MSG_API uint32_t OsMsgSynRespFree(TagMsgBlock *resp);
/* On: every slot is set idle and held responses are discarded; temporary response-only
 * registrations are refused while it is on. */
VYRA_OS_MSG_API void SimpleMsgAbortSyncMsg(uint32_t on);

/* ---- Events ---------------------------------------------------------------------------------- */

/* One subscription request entry (also its layout inside the subscription message). */
typedef struct OsMsgSubscribeInfo {
    uint32_t eventId;
    uint32_t pubCpuId;                    /* mapped to the real processor id and written back */
    char pubProcName[OS_MSG_NAME_LEN];    /* stored; not used for matching events */
    char pubTaskName[OS_MSG_NAME_LEN];    /* the task whose publications are wanted */
    char subTaskName[OS_MSG_NAME_LEN];    /* the receiving task; empty: the caller's task */
} OsMsgSubscribeInfo;

OS_MSG_STATIC_ASSERT(offsetof(OsMsgSubscribeInfo, eventId) == 0, "eventId offset");
OS_MSG_STATIC_ASSERT(offsetof(OsMsgSubscribeInfo, pubCpuId) == 4, "pubCpuId offset");
OS_MSG_STATIC_ASSERT(offsetof(OsMsgSubscribeInfo, pubProcName) == 8, "pubProcName offset");
OS_MSG_STATIC_ASSERT(offsetof(OsMsgSubscribeInfo, pubTaskName) == 24, "pubTaskName offset");
OS_MSG_STATIC_ASSERT(offsetof(OsMsgSubscribeInfo, subTaskName) == 40, "subTaskName offset");
OS_MSG_STATIC_ASSERT(sizeof(OsMsgSubscribeInfo) == 56, "OsMsgSubscribeInfo size");

/* One event to publish. In a broadcast message each event travels as a 28-byte block (the
 * fields up to dataLen and four zero bytes) followed by its data. */
typedef struct OsMsgBroadcastInfo {
    char srcTaskName[OS_MSG_NAME_LEN];    /* the publisher; empty: the caller's task */
    uint32_t eventId;                     /* becomes the msgId of the delivered messages */
    int32_t dataLen;                      /* 0 or less: no data */
    const void *data;                     /* in the caller's memory; copied */
} OsMsgBroadcastInfo;

OS_MSG_STATIC_ASSERT(offsetof(OsMsgBroadcastInfo, srcTaskName) == 0, "srcTaskName offset");
OS_MSG_STATIC_ASSERT(offsetof(OsMsgBroadcastInfo, eventId) == 16, "eventId offset");
OS_MSG_STATIC_ASSERT(offsetof(OsMsgBroadcastInfo, dataLen) == 20, "dataLen offset");
OS_MSG_STATIC_ASSERT(offsetof(OsMsgBroadcastInfo, data) == 24, "data offset");
OS_MSG_STATIC_ASSERT(sizeof(OsMsgBroadcastInfo) == 32, "OsMsgBroadcastInfo size");

#define OS_MSG_SUB_ENTRY_LEN 56u     /* one subscription entry in a message */
#define OS_MSG_BRO_BLOCK_LEN 28u     /* one event block in a broadcast message */
#define OS_MSG_MAX_SUBSCRIBERS 2048u /* per event id */

VYRA_OS_MSG_API uint32_t OsMsgSubscribeEvent(OsMsgSubscribeInfo *entries, uint32_t n);
VYRA_OS_MSG_API uint32_t OsMsgUnsubscribeEvent(OsMsgSubscribeInfo *entries, uint32_t n);
VYRA_OS_MSG_API uint32_t OsMsgBroadcastEvent(const OsMsgBroadcastInfo *events, uint32_t n);

/* ---- Process and processor ------------------------------------------------------------------ */

/* Copies the 16-byte process name; size must be at least 16. */
VYRA_OS_MSG_API uint32_t OsMsgGetProcName(char *buf, uint32_t size);
VYRA_OS_MSG_API uint32_t OsMsgGetLocalCpuId(void);
/* 1: the single processor is always in sync. */
VYRA_OS_MSG_API uint32_t OsMscGetSyncStatus(void);
typedef void (*OsMscSyncStatusCallback)(uint32_t status);
/* No effect; 0. */
VYRA_OS_MSG_API uint32_t OsMscSetSyncStatusCallback(OsMscSyncStatusCallback callback);

/* ---- Data pool, buffers, output and dumps --------------------------------------------------- */

/* Switches the fixed-chunk data pool on (only in the media processes allowed to use it). */
VYRA_OS_MSG_API uint32_t OsMsgMemPoolInit(uint32_t poolSize, uint32_t chunkSize);
VYRA_OS_MSG_API uint32_t OsMsgMemPoolUnInit(void);
/* A bus buffer of size bytes (pool or monitored allocator), or null. */
VYRA_OS_MSG_API void *SimpleMsgAllocBuffer(uint32_t size);
/* Zeroes and returns a buffer; it must be released with the size it was taken with. */
VYRA_OS_MSG_API void SimpleMsgReleaseBuffer(void *buffer, uint32_t size);
VYRA_OS_MSG_API uint32_t MsgGetBuffByHead(const TagMsgBlock *header, uint32_t headLen, void **bufOut, uint32_t *lenOut);
VYRA_OS_MSG_API void MsgReleaseBuffByHead(const TagMsgBlock *header, uint32_t headLen, void *buffer, uint32_t size);

/* Formatted output of the bus: level 0 to 4 ("DEBUG", "INFO ", "WARN ", "ERROR", "FATAL"). */
typedef void (*OsMsgLogFunc)(uint32_t level, const char *text);
/* Stores a threshold of 0 to 4 (larger values change nothing); returns level. */
VYRA_OS_MSG_API uint32_t OsMsgSetLogLevel(uint32_t level);
/* Installs the output function; null switches the output off. */
VYRA_OS_MSG_API void OsMsgRegLogFunc(OsMsgLogFunc fn);
VYRA_OS_MSG_API void MsgOutput(uint32_t level, const char *file, uint32_t line, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));

/* Slow-message records and waiting-message counts to a descriptor. */
VYRA_OS_MSG_API void SimpleMsgDump(int fd);
/* The waiting messages of one task (or of every active task for a null or unknown name) as
 * text; *sizeInOut is the space on entry and the bytes written on return. 1 when the space
 * ran out while listing every task, else 0. */
VYRA_OS_MSG_API uint32_t SimpleMsgGetAllMsgInfo(const char *taskName, char *buf, uint32_t *sizeInOut);

/* ---- Transport adapter -------------------------------------------------------------------------- */

#define MSG_ADP_FUNC_NUM 10u
/* Slots of the adapter table. */
#define MSG_ADP_SEND 0u
#define MSG_ADP_START_SERVER 1u
#define MSG_ADP_STOP_SERVER 2u
#define MSG_ADP_JOIN_SERVER 3u
#define MSG_ADP_INIT_CLIENT 4u
#define MSG_ADP_UNINIT_CLIENT 5u
#define MSG_ADP_SET_CLIENT_HANDLE 6u
#define MSG_ADP_GET_SERVER_HANDLE 7u
#define MSG_ADP_GET_REMOTE_SERVER_HANDLE 8u
#define MSG_ADP_SEND_CPU 9u

/* Send kinds of slots 0 and 9. */
#define MSG_SEND_KIND_ASYN 1u
#define MSG_SEND_KIND_SYN 2u
#define MSG_SEND_KIND_RESP 3u
#define MSG_SEND_KIND_BRO 4u

/* Slot function shapes: slots 0 and 9 send (MsgAdpSendFunc), slot 1 starts the server with
 * the process name (MsgAdpStartFunc), the others take nothing (MsgAdpPlainFunc). A slot holds
 * any of them cast to MsgAdpFunc. */
typedef void (*MsgAdpFunc)(void);
typedef uint32_t (*MsgAdpPlainFunc)(void);
typedef uint32_t (*MsgAdpSendFunc)(uint32_t target, uint32_t kind, TagMsgBlock *msg);
typedef uint32_t (*MsgAdpStartFunc)(const char *procName);

typedef struct MsgAdpFuncEntry {
    uint32_t funId;
    MsgAdpFunc func;
} MsgAdpFuncEntry;

VYRA_OS_MSG_API void MsgAdpPrepareTrans(void);
VYRA_OS_MSG_API uint32_t MsgAdpRegFunc(const MsgAdpFuncEntry *entry);
VYRA_OS_MSG_API uint32_t PMsgRegAdpFunc(void);

VYRA_OS_MSG_API uint32_t PMsgStartServer(const char *procName);
VYRA_OS_MSG_API uint32_t PMsgStopServer(void);
VYRA_OS_MSG_API uint32_t PMsgJoinServer(void);
VYRA_OS_MSG_API uint32_t PMsgInitClient(void);
VYRA_OS_MSG_API uint32_t PMsgUninitClient(void);
VYRA_OS_MSG_API uint32_t PMsgSetClientHandle(void);
VYRA_OS_MSG_API uint32_t PMsgGetServerHandle(void);
VYRA_OS_MSG_API uint32_t PMsgGetRemoteServerHandle(void);
/* Slot 9 when crossProcessor, else slot 0. */
VYRA_OS_MSG_API uint32_t PMsgAsynSend(TagMsgBlock *msg, uint32_t kind, uint32_t crossProcessor);
/* Hands a synchronous request to the adapter (kind 2): slot 9 when crossProcessor, else slot 0.
 * The requester's wait belongs to OsMsgSynSend. */
VYRA_OS_MSG_API uint32_t PMsgSynSend(TagMsgBlock *msg, uint32_t crossProcessor);
/* Sends a copy of request carrying the response data with kind 3. */
VYRA_OS_MSG_API uint32_t PMsgSendResp(const TagMsgBlock *request, const void *data, uint32_t len);

VYRA_OS_MSG_API uint32_t MsgAdpSetClientHandle(const char *name);
VYRA_OS_MSG_API uint32_t MsgAdpGetServerHandle(void);
VYRA_OS_MSG_API uint32_t MsgAdpGetRemoteServerHandle(void);

/* Receive side of the transport. pid and uid of (uint32_t)-1 keep the header's own. */
VYRA_OS_MSG_API uint32_t MsgAdpTransact(uint32_t kind, const TagMsgBlock *header, uint32_t headLen, void *data,
                        uint32_t len, uint32_t pid, uint32_t uid);
VYRA_OS_MSG_API uint32_t MsgAdpProc(uint32_t kind, TagMsgBlock *header, void *data, uint32_t len);
VYRA_OS_MSG_API uint32_t MsgAdpCheckMscSend(const TagMsgBlock *msg);
VYRA_OS_MSG_API uint32_t MsgAdpCheckIsSlice(const uint8_t *tail, uint32_t tailLen);
/* Reassembly record of a split message (no transport here splits messages). */
typedef struct MsgRebuildInfo {
    uint64_t msgKey;
    uint32_t sliceIndex;
    uint32_t sliceNum;
} MsgRebuildInfo;
VYRA_OS_MSG_API uint32_t MsgGetRebuildInfo(const MsgRebuildInfo *info, uint64_t *out64, uint32_t *out1, uint32_t *out2);

/* The loop-back transport of this platform (slots 1, 0 and 9). */
VYRA_OS_MSG_API uint32_t IPCMsgStartServer(const char *procName);
VYRA_OS_MSG_API uint32_t IPCMsgSendData(uint32_t target, uint32_t kind, TagMsgBlock *msg);
VYRA_OS_MSG_API uint32_t IPCMsgRecvThread(void);

/* ---- Processor map --------------------------------------------------------------------------- */

VYRA_OS_MSG_API uint32_t MsgGetLocalCpuID(void);
VYRA_OS_MSG_API uint32_t MsgCpuGetRealCpuID(uint32_t id, uint32_t *out);
VYRA_OS_MSG_API uint32_t MsgCpuGetVirtualCpuID(uint32_t id, uint32_t *out);
VYRA_OS_MSG_API const char *MsgGetBspProcName(void);
VYRA_OS_MSG_API const char *MsgGetBspTaskName(void);
VYRA_OS_MSG_API uint32_t MsgMscGetDefaultChanType(void);
VYRA_OS_MSG_API uint32_t MsgMscGetSyncStatus(void);
VYRA_OS_MSG_API uint32_t MsgMscInit(void);
VYRA_OS_MSG_API uint32_t MsgMscUninit(void);
VYRA_OS_MSG_API uint32_t MsgMscInitHidl(void);
VYRA_OS_MSG_API uint32_t MsgSetSendMscBlock(void);
VYRA_OS_MSG_API uint32_t MsgSetRecvMscBlock(void);
VYRA_OS_MSG_API uint32_t MsgMscSetSyncStatusCallBack(OsMscSyncStatusCallback callback);
VYRA_OS_MSG_API uint32_t MsgCpuCfgInit(void);

/* ---- Local service table ----------------------------------------------------------------------- */

#define MSG_LOCAL_SERVICE_NUM 128u

VYRA_OS_MSG_API uint32_t MsgAddLocalService(const char *name, uint32_t handle);
VYRA_OS_MSG_API void MsgDelLocalService(const char *name, uint32_t handle);
VYRA_OS_MSG_API uint32_t MsgGetLocalService(const char *name);
VYRA_OS_MSG_API uint32_t MsgGetLocalBinderName(uint32_t handle, char *nameOut, uint32_t size);
VYRA_OS_MSG_API uint32_t MsgUpdateUidPidForLocalService(const char *name, uint32_t uid, uint32_t pid);
VYRA_OS_MSG_API uint32_t MsgCheckBinderPermission(uint32_t uid, uint32_t pid);
VYRA_OS_MSG_API void MsgDumpLocalRefNames(int fd);
typedef int (*MsgPackagePermissionFunc)(void);
VYRA_OS_MSG_API void MsgSetChckPackagePermissionHandle(MsgPackagePermissionFunc fn);
VYRA_OS_MSG_API int MsgCheckPackagePermission(void);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OS_MSG_H */
