/*
 * The diagnostics client.
 *
 * Through it the libraries of the process reach the diagnostics service (bus process
 * "om_diagnostics", tasks "diagNetdTask" and "diagnosisTask"): they run the network (ping)
 * diagnosis, start and stop local diagnoses, ask for the list of local diagnosis items, and
 * receive the diagnosis results through registered callbacks, which run on the client's own
 * task "diag_client".
 *
 * The records below are the contract with the diagnostics service, which includes this
 * header.
 *
 * Results: 0 success, 1 failure, or the service's result code where a call says so.
 */
#ifndef VYRA_OM_DIAG_CLIENT_H
#define VYRA_OM_DIAG_CLIENT_H

#include <stddef.h>
#include <stdint.h>
#include "libvyra_om_diag_client_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
#define DIAG_STATIC_ASSERT static_assert
#else
#define DIAG_STATIC_ASSERT _Static_assert
#endif

/* ---- Names, sizes and time-outs -------------------------------------------------------- */

#define DIAG_SERVER_PROC_NAME "om_diagnostics"
#define DIAG_NETD_TASK_NAME "diagNetdTask"
#define DIAG_DIAGNOSIS_TASK_NAME "diagnosisTask"
#define DIAG_CLIENT_TASK_NAME "diag_client"
#define DIAG_CLIENT_TASK_DEPTH 128u
#define DIAG_SYNC_TIMEOUT_MS 15000u
#define DIAG_NOTIFY_MAX 20u
#define DIAG_PARAM_LEN_MAX 512u        /* a parameter text length must stay below this */
#define DIAG_TYPE_MASK 0x7u            /* at least one of bits 0 to 2 of a diagnosis type */
#define DIAG_ITEM_LIST_LEN 32772u

/* ---- Messages ------------------------------------------------------------------------- */

#define DIAG_MSG_NET_DIAG 4u           /* diagNetdTask: NetDiagRecord; reply u32 result, u8 state */
#define DIAG_MSG_START_LOCAL 9u        /* diagnosisTask: LocalDiagParam; reply u32 */
#define DIAG_MSG_STOP_LOCAL 11u        /* diagnosisTask: no data; reply u32 */
#define DIAG_MSG_ITEM_LIST 12u         /* diagnosisTask: u32 type; reply the 32772-byte item list */

/* Events of both service tasks. */
#define DIAG_EVENT_1 1u
#define DIAG_EVENT_5 5u
#define DIAG_EVENT_7 7u
#define DIAG_EVENT_LOCAL_RESULT 10u    /* data: LocalDiagResult */

/* Callback ids of the events (any other message reaches the callbacks with id 4). */
#define DIAG_CB_EVENT_1 0u
#define DIAG_CB_EVENT_5 1u
#define DIAG_CB_EVENT_7 2u
#define DIAG_CB_LOCAL_RESULT 3u
#define DIAG_CB_OTHER 4u

/* Header words of the ping request: word 0 the operation, words 1 to 4 the requester task. */
#define DIAG_PING_OP_WORD 0u
#define DIAG_PING_TASK_WORD 1u
#define DIAG_PING_TASK_WORDS 4u

/* ---- Records ------------------------------------------------------------------------------ */

/* The network diagnosis request; the client writes only `state`. */
typedef struct NetDiagRecord {
    char ipStr[257];          /* address or host name, NUL-terminated */
    uint8_t state;            /* the state byte of the service's reply */
    uint8_t reserved[2];
    uint32_t diagTimes;       /* test duration in seconds, 0 until stopped */
} NetDiagRecord;
DIAG_STATIC_ASSERT(offsetof(NetDiagRecord, state) == 257, "state offset");
DIAG_STATIC_ASSERT(offsetof(NetDiagRecord, diagTimes) == 260, "diagTimes offset");
DIAG_STATIC_ASSERT(sizeof(NetDiagRecord) == 264, "NetDiagRecord size");
#define DIAG_NET_STATE_OFFSET 257u

/* Parameters of a local diagnosis (data of request 9). The text stays in the caller's memory
 * while the request waits; the record travels only inside the process. */
typedef struct LocalDiagParam {
    uint32_t diagType;              /* bit 0 base, bit 1 network, bit 2 extended items */
    uint8_t isAllowLocalStorage;    /* option byte */
    uint8_t returnInBatches;        /* option byte */
    uint8_t isExcludeFiltered;      /* option byte: leave out the items marked excluded */
    uint8_t reserved;               /* zero */
    uint32_t paramLen;              /* below DIAG_PARAM_LEN_MAX */
    const char *param;              /* the parameter text */
} LocalDiagParam;
DIAG_STATIC_ASSERT(offsetof(LocalDiagParam, isAllowLocalStorage) == 4, "option offset");
DIAG_STATIC_ASSERT(offsetof(LocalDiagParam, returnInBatches) == 5, "option offset");
DIAG_STATIC_ASSERT(offsetof(LocalDiagParam, paramLen) == 8, "paramLen offset");
DIAG_STATIC_ASSERT(offsetof(LocalDiagParam, param) == 16, "param offset");
DIAG_STATIC_ASSERT(sizeof(LocalDiagParam) == 24, "LocalDiagParam size");

/* Data of event 10: this head, then resultLen bytes of the service's result entries, all in
 * the event's own data. The results travel by value (the bus copies them with the event), so
 * nothing is handed over and the client frees nothing: the callbacks see the head and the
 * entries behind it during the call only. Data whose length is not the head plus resultLen
 * is refused. */
typedef struct LocalDiagResult {
    uint32_t count;           /* result entries that follow */
    uint32_t isLast;          /* non-zero: the last result of the run */
    uint32_t resultLen;       /* bytes of result entries after the head */
    uint32_t reserved;        /* zero */
} LocalDiagResult;
DIAG_STATIC_ASSERT(offsetof(LocalDiagResult, count) == 0, "count offset");
DIAG_STATIC_ASSERT(offsetof(LocalDiagResult, isLast) == 4, "isLast offset");
DIAG_STATIC_ASSERT(offsetof(LocalDiagResult, resultLen) == 8, "resultLen offset");
DIAG_STATIC_ASSERT(sizeof(LocalDiagResult) == 16, "LocalDiagResult size");
/* The result entries behind a head. */
#define DIAG_LOCAL_RESULT_ENTRIES(head) ((const uint8_t *)(head) + sizeof(LocalDiagResult))

/* The service's answer to a ping request. */
typedef struct DiagPingResp {
    uint32_t result;          /* 0 accepted, 3 address refused */
    uint8_t slot;             /* slot of the started test (0 for a stop) */
    uint8_t reserved[3];
} DiagPingResp;
DIAG_STATIC_ASSERT(offsetof(DiagPingResp, slot) == 4, "slot offset");
DIAG_STATIC_ASSERT(sizeof(DiagPingResp) == 8, "DiagPingResp size");
#define DIAG_PING_RESULT_REFUSED 3u

/* Message 5 from the service to the requester's task after every round of a ping test. */
#define DIAG_MSG_PING_RESULT 5u
typedef struct DiagPingResult {
    uint32_t sendNum;
    uint32_t recvNum;
    uint32_t packetLossNum;
    float packetLossRate;     /* a fraction, 0 to 1 */
    uint8_t slot;
    uint8_t reserved[3];
} DiagPingResult;
DIAG_STATIC_ASSERT(offsetof(DiagPingResult, packetLossRate) == 12, "rate offset");
DIAG_STATIC_ASSERT(offsetof(DiagPingResult, slot) == 16, "slot offset");
DIAG_STATIC_ASSERT(sizeof(DiagPingResult) == 20, "DiagPingResult size");
#define DIAG_PING_SLOTS 30u

/* One result of a local diagnosis, as event 10 carries it after its head. */
#define DIAG_RESULT_NAME_LEN 32u
#define DIAG_RESULT_TEXT_OFFSET 512u
#define DIAG_RESULT_TEXT_LEN 512u
typedef struct DiagResultEntry {
    char name[DIAG_RESULT_NAME_LEN];                           /* the item name */
    uint8_t zero[DIAG_RESULT_TEXT_OFFSET - DIAG_RESULT_NAME_LEN];
    char text[DIAG_RESULT_TEXT_LEN];                           /* {"result":...,"data":...} */
} DiagResultEntry;
DIAG_STATIC_ASSERT(offsetof(DiagResultEntry, text) == 512, "text offset");
DIAG_STATIC_ASSERT(sizeof(DiagResultEntry) == 1024, "DiagResultEntry size");

/* The item list of request 12: a count, then DIAG_ITEM_LIST_MAX slots of one name each. */
#define DIAG_ITEM_LIST_MAX 64u
#define DIAG_ITEM_SLOT_LEN 512u
typedef struct DiagItemList {
    uint32_t count;
    char names[DIAG_ITEM_LIST_MAX][DIAG_ITEM_SLOT_LEN];
} DiagItemList;
DIAG_STATIC_ASSERT(sizeof(DiagItemList) == DIAG_ITEM_LIST_LEN, "DiagItemList size");

/* (callback id, header parameter word 0, header parameter word 1, data). The data is valid
 * only during the call. */
typedef void (*DiagNotifyCallback)(uint32_t cbId, uint32_t value1, uint32_t value2, const void *data);

struct TagMsgBlock;
struct OsMsgSubscribeInfo;

/* ---- Calls ----------------------------------------------------------------------------------- */

VYRA_OM_DIAG_CLIENT_API int VyraOmDiagClientInit(void);
VYRA_OM_DIAG_CLIENT_API void VyraOmDiagClientUnInit(void);
/* Adds a callback (a known one is kept once); a full table refuses it. */
VYRA_OM_DIAG_CLIENT_API void VyraOmDiagNotifyCallback(DiagNotifyCallback callback);
VYRA_OM_DIAG_CLIENT_API int VyraOmDiagNetDiag(uint8_t operation, NetDiagRecord *record);
VYRA_OM_DIAG_CLIENT_API int VyraOmDiagLocalDiagnose(const LocalDiagParam *param);
VYRA_OM_DIAG_CLIENT_API int VyraOmDiagStopLocalDiagnose(void);
/* itemList must hold DIAG_ITEM_LIST_LEN bytes. */
VYRA_OM_DIAG_CLIENT_API int VyraOmDiagGetLocalDiagnoseItemList(uint32_t diagType, uint8_t *itemList);
VYRA_OM_DIAG_CLIENT_API int VyraOmDiagRouteTracert(void);
VYRA_OM_DIAG_CLIENT_API int VyraOmDiagGetRouteTraceState(void);
VYRA_OM_DIAG_CLIENT_API int VyraOmDiagBluetoothSignaling(void);
VYRA_OM_DIAG_CLIENT_API int VyraOmDiagTimedSystemStatus(void);

/* ---- Internal, exported ------------------------------------------------------------------------ */

VYRA_OM_DIAG_CLIENT_API int DiagClientMsgHandler(struct TagMsgBlock *msg);
VYRA_OM_DIAG_CLIENT_API void *DiagClientThread(void *taskName);
VYRA_OM_DIAG_CLIENT_API uint32_t DiagSubscribeAllEvent(void);
VYRA_OM_DIAG_CLIENT_API uint32_t DiagSubscribeEvent(uint32_t eventId);
VYRA_OM_DIAG_CLIENT_API uint32_t DiagConstructSubscribeEvent(uint32_t eventId, struct OsMsgSubscribeInfo *entry, const char *publisherTask);
VYRA_OM_DIAG_CLIENT_API uint32_t DiagFindEventCbMsgId(uint32_t eventId);
VYRA_OM_DIAG_CLIENT_API void DiagOsMsgSynRespFree(struct TagMsgBlock *resp);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OM_DIAG_CLIENT_H */
