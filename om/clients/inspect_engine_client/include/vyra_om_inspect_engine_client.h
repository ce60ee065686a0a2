/*
 * The inspection engine client.
 *
 * One per process, shared by every library in it: the client task "inspect_client" with its
 * routine thread, the registry of inspection item handlers of the process, the table of
 * notification callbacks, and the transport of requests to the inspection service (bus process
 * "ominspect", task "iom_srv_task").
 *
 * The service runs an item by sending a synchronous run request (message 4) to the task named
 * in the item's registration; the client calls the item's handler on its own thread and answers
 * with the 576-byte result record. The records below are the contract with the service and with
 * every library that registers items, so they are defined here once.
 *
 * Results: 0 success, otherwise one of the INSPECT_ERR_* codes; a group request also passes the
 * service's own codes 1 to 17 back unchanged.
 */
#ifndef VYRA_OM_INSPECT_ENGINE_CLIENT_H
#define VYRA_OM_INSPECT_ENGINE_CLIENT_H

#include <stddef.h>
#include <stdint.h>
#include "libvyra_om_inspect_engine_client_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
#define INSPECT_STATIC_ASSERT static_assert
#else
#define INSPECT_STATIC_ASSERT _Static_assert
#endif

/* ---- Names, sizes and time-outs ------------------------------------------------------------ */

#define INSPECT_SERVER_PROC_NAME "ominspect"
#define INSPECT_SERVER_TASK_NAME "iom_srv_task"
#define INSPECT_CLIENT_TASK_NAME "inspect_client"
#define INSPECT_CLIENT_MAIN_TASK_NAME "iom_clt_task"   /* task of InspectClientTaskMain */
#define INSPECT_CLIENT_TASK_DEPTH 64u
#define INSPECT_SYNC_TIMEOUT_MS 300000u                /* every synchronous request */
#define INSPECT_NAME_LEN 32u                           /* item names, with the NUL */
#define INSPECT_RESULT_TEXT_LEN 32u
#define INSPECT_DETAIL_LEN 512u
#define INSPECT_NOTIFY_MAX 64u                         /* notification callbacks per process */
#define INSPECT_GROUP_MAX 32u                          /* records of one group request */
#define INSPECT_GROUP_ID_MIN 18u                       /* group replies of 17 or less are errors */
#define INSPECT_EMPTY_REQUEST "{}"                     /* request text when a record has none */

/* Header parameter words of the client's messages: word 0 carries the extra value of a message
 * (time-out of a registration, group id of a stop); words 12 to 15 carry the client task's
 * name, to which the service sends its run requests. */
#define INSPECT_PARAM_VALUE_WORD 0u
#define INSPECT_PARAM_TASK_WORD 12u
#define INSPECT_PARAM_TASK_WORDS 4u

/* Result texts of an item. */
#define INSPECT_RESULT_SUCCESS "success"
#define INSPECT_RESULT_FAIL "fail"

/* ---- Messages between the clients and the service ----------------------------------------- */

#define INSPECT_MSG_SYNC_REQUEST 0u    /* sync; request text; reply InspectItemResult */
#define INSPECT_MSG_REG_ITEM 2u        /* async; item name with NUL; word 0 the time-out in ms */
#define INSPECT_MSG_UNREG_ITEM 3u      /* async; item name with NUL */
#define INSPECT_MSG_RUN_ITEM 4u        /* service -> client, sync; InspectRunRequest; reply result */
#define INSPECT_MSG_SEND_RESULT 5u     /* async; InspectItemResult */
#define INSPECT_MSG_STOP_GROUP 6u      /* sync; no data; word 0 the group id; reply u32 */
#define INSPECT_MSG_SERVER_STATE 7u    /* sync; caller's data; reply u32 state */
#define INSPECT_EVENT_ITEM_RESULT 8u   /* service event; InspectItemResult */
#define INSPECT_EVENT_RUN_FINISHED 9u  /* service event; u32 */
#define INSPECT_MSG_ASYNC_REQUEST 19u  /* async; request text */
#define INSPECT_MSG_GROUP_REQUEST 20u  /* sync; NUL-separated texts + one NUL; reply u32 */
#define INSPECT_MSG_STOP_SINGLE 25u    /* sync; no data; reply u32 */

/* ---- Result codes ------------------------------------------------------------------------- */

#define INSPECT_OK 0
#define INSPECT_ERR_MSG_NULL 1         /* message handler: no message, or a refused sender */
#define INSPECT_ERR_SERVER_STATE 2     /* server state request failed */
#define INSPECT_ERR_TOO_MANY 4         /* more than INSPECT_GROUP_MAX records */
#define INSPECT_ERR_PARAM 5            /* invalid argument */
#define INSPECT_ERR_BUS 11             /* registration, send or no reply */
#define INSPECT_ERR_NO_DATA 12         /* reply without data */
#define INSPECT_ERR_COPY 14            /* copy failure (also: reply larger than the buffer) */
#define INSPECT_ERR_NOMEM 15           /* allocation failure */

/* ---- Records ------------------------------------------------------------------------------ */

/* The result of one item: the reply to a run request, the data of event 8 and of a reported
 * result. Crosses the bus. */
typedef struct InspectItemResult {
    char itemName[INSPECT_NAME_LEN];        /* NUL-terminated */
    char result[INSPECT_RESULT_TEXT_LEN];   /* "success" or "fail" (the service: "fail" on time-out) */
    char detail[INSPECT_DETAIL_LEN];        /* the item's value or the reason of a failure */
} InspectItemResult;
INSPECT_STATIC_ASSERT(offsetof(InspectItemResult, itemName) == 0, "itemName offset");
INSPECT_STATIC_ASSERT(offsetof(InspectItemResult, result) == 32, "result offset");
INSPECT_STATIC_ASSERT(offsetof(InspectItemResult, detail) == 64, "detail offset");
INSPECT_STATIC_ASSERT(sizeof(InspectItemResult) == 576, "InspectItemResult size");
#define INSPECT_RESULT_LEN 576u

/* An item handler: runs on the client task's thread, fills the result (its item name is
 * already filled in) and returns; the client then answers the service with it. The parameter
 * text is valid only during the call. */
typedef void (*InspectItemHandler)(const char *paramText, uint32_t paramLen, InspectItemResult *result);

/* The item record, used two ways: to register a handler (name, handler, time-out) and to ask
 * for an inspection (request text length with its NUL, request text). Callers pass arrays of
 * consecutive records. It stays inside the process; on the bus only its name or its text
 * travels, so the second and third fields are native width here (a function pointer and a
 * text pointer do not fit 32-bit slots on this platform). */
typedef struct InspectItemInfo {
    char itemName[INSPECT_NAME_LEN];        /* registration: the item's name; request: not read */
    union {
        InspectItemHandler handler;         /* registration */
        uint32_t paramLen;                  /* request: text length in bytes, NUL included */
    };
    union {
        uint32_t timeout;                   /* registration: time-out in ms, sent to the service */
        const char *param;                  /* request: a JSON object text; "{}" when none */
    };
} InspectItemInfo;
INSPECT_STATIC_ASSERT(offsetof(InspectItemInfo, itemName) == 0, "itemName offset");
INSPECT_STATIC_ASSERT(offsetof(InspectItemInfo, handler) == 32, "handler offset");
INSPECT_STATIC_ASSERT(offsetof(InspectItemInfo, paramLen) == 32, "paramLen offset");
INSPECT_STATIC_ASSERT(offsetof(InspectItemInfo, timeout) == 40, "timeout offset");
INSPECT_STATIC_ASSERT(offsetof(InspectItemInfo, param) == 40, "param offset");
INSPECT_STATIC_ASSERT(sizeof(InspectItemInfo) == 48, "InspectItemInfo size");

/* The head of a run request (data of message 4 from the service): the item name and the
 * parameter length; the parameter text follows it, from offset 36 to the end of the data. */
typedef struct InspectRunRequest {
    char itemName[INSPECT_NAME_LEN];
    uint32_t paramLen;
} InspectRunRequest;
INSPECT_STATIC_ASSERT(offsetof(InspectRunRequest, paramLen) == 32, "paramLen offset");
INSPECT_STATIC_ASSERT(sizeof(InspectRunRequest) == 36, "InspectRunRequest size");
#define INSPECT_RUN_REQUEST_HEAD_LEN 36u

/* The service's copy of an item's result with the wall-clock times (ms) of the run's start and
 * end, 0 when unset: one slot of a group result. */
typedef struct InspectResultTimes {
    InspectItemResult result;
    uint64_t startTime;
    uint64_t stopTime;
} InspectResultTimes;
INSPECT_STATIC_ASSERT(offsetof(InspectResultTimes, startTime) == 576, "startTime offset");
INSPECT_STATIC_ASSERT(offsetof(InspectResultTimes, stopTime) == 584, "stopTime offset");
INSPECT_STATIC_ASSERT(sizeof(InspectResultTimes) == 592, "InspectResultTimes size");

/* A group run's result, sent to its requester as notification 1: slot i holds the item of the
 * request's text i, unused slots are zero. The service name is left empty. */
#define INSPECT_GROUP_SERVICE_NAME_LEN 20u
typedef struct InspectGroupResult {
    uint32_t groupId;
    char serviceName[INSPECT_GROUP_SERVICE_NAME_LEN];
    uint32_t itemCount;
    uint32_t reserved;
    InspectResultTimes items[INSPECT_GROUP_MAX];
} InspectGroupResult;
INSPECT_STATIC_ASSERT(offsetof(InspectGroupResult, serviceName) == 4, "serviceName offset");
INSPECT_STATIC_ASSERT(offsetof(InspectGroupResult, itemCount) == 24, "itemCount offset");
INSPECT_STATIC_ASSERT(offsetof(InspectGroupResult, items) == 32, "items offset");
INSPECT_STATIC_ASSERT(sizeof(InspectGroupResult) == 18976, "InspectGroupResult size");

/* Notifications from the service to a requester's reply task. */
#define INSPECT_NOTIFY_SINGLE 0u       /* InspectItemResult */
#define INSPECT_NOTIFY_GROUP 1u        /* InspectGroupResult */
#define INSPECT_MSG_GROUP_RESULT 1u    /* sync; any data; reply 18976 zero bytes above 2 bytes */
#define INSPECT_MSG_ITEM_COUNT 39u     /* sync; reply u32 number of diagnosis items */
#define INSPECT_MSG_ITEM_LIST 40u      /* sync; reply InspectDiagnoseList */

/* Service codes besides the INSPECT_ERR_* above. */
#define INSPECT_ERR_NOT_REGISTERED 13
#define INSPECT_ERR_GROUP_RUNNING 17

/* A diagnosis item of the service's configuration; flag bit 0 is "isSync". */
#define INSPECT_DIAG_LEVEL_LEN 8u
#define INSPECT_DIAG_FLAG_SYNC 1u
typedef struct DiagnoseItem {
    char name[INSPECT_NAME_LEN];
    char level[INSPECT_DIAG_LEVEL_LEN];
    uint32_t flags;
} DiagnoseItem;
INSPECT_STATIC_ASSERT(offsetof(DiagnoseItem, level) == 32, "level offset");
INSPECT_STATIC_ASSERT(offsetof(DiagnoseItem, flags) == 40, "flags offset");
INSPECT_STATIC_ASSERT(sizeof(DiagnoseItem) == 44, "DiagnoseItem size");

/* The reply of message 40: the first 256 diagnosis items and their count. */
#define INSPECT_DIAG_LIST_MAX 256u
typedef struct InspectDiagnoseList {
    DiagnoseItem items[INSPECT_DIAG_LIST_MAX];
    uint32_t count;
} InspectDiagnoseList;
INSPECT_STATIC_ASSERT(offsetof(InspectDiagnoseList, count) == 11264, "count offset");
INSPECT_STATIC_ASSERT(sizeof(InspectDiagnoseList) == 11268, "InspectDiagnoseList size");

/* Reply buffer of a synchronous send: the caller's buffer, the reply length (written by the
 * call) and the buffer's capacity. */
typedef struct InspectRespBuffer {
    void *buf;
    uint32_t len;
    uint32_t capacity;
} InspectRespBuffer;
INSPECT_STATIC_ASSERT(offsetof(InspectRespBuffer, len) == 8, "len offset");
INSPECT_STATIC_ASSERT(offsetof(InspectRespBuffer, capacity) == 12, "capacity offset");
INSPECT_STATIC_ASSERT(sizeof(InspectRespBuffer) == 16, "InspectRespBuffer size");

/* A notification callback: (message id, 0, 0, data) for every message the client task accepts,
 * the service's events 8 and 9 among them. The data is valid only during the call. */
typedef void (*InspectNotifyFunc)(uint32_t msgId, uint32_t arg1, uint32_t arg2, const void *data);

struct TagMsgBlock;

/* ---- Calls -------------------------------------------------------------------------------- */

/* Starts the client task "inspect_client" and its routine thread, once per process; the name
 * is only checked for null. Later calls return 0. */
VYRA_OM_INSPECT_ENGINE_CLIENT_API int InspectClientInit(const char *name);
/* Removes the task; handlers and callbacks stay, and the next InspectClientInit starts again. */
VYRA_OM_INSPECT_ENGINE_CLIENT_API int InspectClientUnInit(void);
/* Routine thread: subscribes the task to the events 8 and 9 and runs its loop. */
VYRA_OM_INSPECT_ENGINE_CLIENT_API void *InspectRoutineThread(void *taskName);
/* Handler of the client task: 0 for a run request, 1 for anything else or a refused sender. */
VYRA_OM_INSPECT_ENGINE_CLIENT_API int InspectClientMsgHandler(struct TagMsgBlock *msg);
/* Appends a callback; the new count, or INSPECT_NOTIFY_MAX when the table is full. */
VYRA_OM_INSPECT_ENGINE_CLIENT_API uint32_t InspectNotifyCallback(InspectNotifyFunc callback);
VYRA_OM_INSPECT_ENGINE_CLIENT_API int InspectRegHandler(const InspectItemInfo *items, uint32_t count);
VYRA_OM_INSPECT_ENGINE_CLIENT_API int InspectUnRegHandler(const char *const *names, uint32_t count);
/* Runs the handler of a run request and answers it (always, all zero for an unknown item). */
VYRA_OM_INSPECT_ENGINE_CLIENT_API void RunInspectHandler(struct TagMsgBlock *msg);
/* Sends to ("ominspect", "iom_srv_task") with the client task's name in parameter words 12..15.
 * reply may be null. */
VYRA_OM_INSPECT_ENGINE_CLIENT_API int SendSyncMsgToInspectServer(struct TagMsgBlock *msg, InspectRespBuffer *reply);
VYRA_OM_INSPECT_ENGINE_CLIENT_API int SendASyncMsgToInspectServer(struct TagMsgBlock *msg);
/* Message 0 with the record's request text, taken unchanged; the 576-byte reply into result. */
VYRA_OM_INSPECT_ENGINE_CLIENT_API int InspectSyncRequest(const InspectItemInfo *item, InspectItemResult *result);
/* Runs the loop of the task "iom_clt_task" on the calling thread. */
VYRA_OM_INSPECT_ENGINE_CLIENT_API int InspectClientTaskMain(void);
/* Blocks in the bus's main wait until the bus ends. */
VYRA_OM_INSPECT_ENGINE_CLIENT_API int InspectBinderThread(void);
VYRA_OM_INSPECT_ENGINE_CLIENT_API int InspectGetGroupItemNum(void);
VYRA_OM_INSPECT_ENGINE_CLIENT_API int InspectGetGroupList(void);
VYRA_OM_INSPECT_ENGINE_CLIENT_API int InspectFreeGroupList(void);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OM_INSPECT_ENGINE_CLIENT_H */
