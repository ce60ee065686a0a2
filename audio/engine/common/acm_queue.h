/*
 * Frame queues: numbered queues of fixed-size nodes shared by the engine's tasks.
 *
 * Pools ("empty" queues) own preallocated nodes and hand them out; work queues own none and pass
 * nodes from a producer to a consumer. A producer gets a node from a pool, fills its payload and
 * posts it to a work queue; the consumer gets it there and returns it to the pool that owns it.
 * Every get and return is stamped with the caller's file and line. Each queue has its own mutex
 * and no operation holds two of them.
 *
 * A pool's nodes are one block of capacity x stride bytes: the node header below, then nodeSize
 * payload bytes (AcmQueNodePayload), the whole rounded up to a multiple of 128.
 */
#ifndef ACM_QUEUE_H
#define ACM_QUEUE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

/* Results. Callers preset an out code to ACM_QUE_ERR_UNSET, so that an untouched code fails. */
#define ACM_QUE_OK 0u
#define ACM_QUE_ERR_NULL_MGR 0xE0000000u
#define ACM_QUE_ERR_NULL_TABLE 0xE0000002u
#define ACM_QUE_ERR_ZERO_NUM 0xE0000003u
#define ACM_QUE_ERR_NOMEM 0xE0000004u
#define ACM_QUE_ERR_EMPTY 0xE0000005u
#define ACM_QUE_ERR_NOT_TAKEN 0xE0000007u   /* a node returned (or posted) that is in its pool */
#define ACM_QUE_ERR_NULL_NODE 0xE000000Du
#define ACM_QUE_ERR_BAD_NODE 0xE000000Eu    /* a null node, or one that is no node of its pool */
#define ACM_QUE_ERR_BAD_ID 0xE0000013u      /* an invalid id, or the wrong kind of queue */
#define ACM_QUE_ERR_NULL_PRINT 0xE0000015u
#define ACM_QUE_ERR_NULL_STATUS 0xE0000016u
#define ACM_QUE_ERR_EMPTY_NAME 0xE0000017u
#define ACM_QUE_ERR_BYTE_POOL 0xE0000018u
#define ACM_QUE_ERR_NULL_FILE 0xE0000019u   /* a null file name, or an invalid trace level */
#define ACM_QUE_ERR_FULL 0xE000001Eu
#define ACM_QUE_ERR_UNSET 0xE0000020u

#define ACM_QUE_STRIDE_ALIGN 128u
/* Stamp of a node that was never got or returned. */
#define ACM_QUE_NO_FILE "XXXX"

/* One queue of the table given at creation; the index of a descriptor must be its id. */
typedef struct AcmQueDesc {
    uint32_t id;
    const char *name;    /* non-empty */
    uint8_t isPool;      /* 1: the queue owns nodes */
    uint32_t capacity;   /* nodes (pool) or places (work queue) */
    uint32_t nodeSize;   /* payload bytes of each node (pools) */
    uint8_t isBytePool;  /* 1: a pool for byte buffers (needs isPool) */
} AcmQueDesc;

/* The header of every node. */
typedef struct AcmQueNode {
    uint8_t taken;          /* 1 while out of its pool: set by get, cleared by return */
    uint8_t reserved0[31];
    uint32_t ownerQueue;    /* the pool that owns the node */
    uint32_t currentQueue;  /* the queue it was last posted or returned to */
    uint32_t reserved1;
    uint32_t channels;      /* user: channel count of the payload */
    uint32_t user1;         /* user */
    uint32_t user2;         /* user */
    uint32_t samples;       /* user: sample count or data length of the payload */
    uint32_t stride;        /* bytes from this node to the next */
    uint32_t index;         /* index within its pool */
    uint32_t postCount;     /* posts to work queues */
    uint32_t returnCount;   /* returns to its pool */
    uint32_t getCount;      /* gets */
    uint32_t user80;        /* user, cleared on return */
    uint32_t getLine;       /* line of the last get */
    uint32_t returnLine;    /* line of the last return */
    uint32_t reserved2;
    const char *getFile;    /* file of the last get */
    const char *returnFile; /* file of the last return */
} AcmQueNode;

#ifdef __cplusplus
#define ACM_QUE_STATIC_ASSERT static_assert
#else
#define ACM_QUE_STATIC_ASSERT _Static_assert
#endif
/* The counters and user words keep their places; the two file names are native pointers, so the
 * header is 112 bytes and the payload follows it. */
ACM_QUE_STATIC_ASSERT(offsetof(AcmQueNode, ownerQueue) == 32, "ownerQueue offset");
ACM_QUE_STATIC_ASSERT(offsetof(AcmQueNode, currentQueue) == 36, "currentQueue offset");
ACM_QUE_STATIC_ASSERT(offsetof(AcmQueNode, channels) == 44, "channels offset");
ACM_QUE_STATIC_ASSERT(offsetof(AcmQueNode, samples) == 56, "samples offset");
ACM_QUE_STATIC_ASSERT(offsetof(AcmQueNode, stride) == 60, "stride offset");
ACM_QUE_STATIC_ASSERT(offsetof(AcmQueNode, getCount) == 76, "getCount offset");
ACM_QUE_STATIC_ASSERT(offsetof(AcmQueNode, user80) == 80, "user80 offset");
ACM_QUE_STATIC_ASSERT(offsetof(AcmQueNode, returnLine) == 88, "returnLine offset");
ACM_QUE_STATIC_ASSERT(sizeof(AcmQueNode) == 112, "node header size");

/* The payload of a node. */
static inline void *AcmQueNodePayload(AcmQueNode *node)
{
    return (uint8_t *)node + sizeof(AcmQueNode);
}

/* The status of one queue (AcmQueGetStatus). */
typedef struct AcmQueStatus {
    uint32_t id;
    const char *name;
    uint32_t isPool;
    uint32_t capacity;
    uint32_t nodeSize;
    uint32_t count;        /* nodes now queued */
    uint32_t gets;         /* successful gets */
    uint32_t postFailures; /* posts refused because the queue was full */
    uint32_t emptyGets;    /* gets on an empty queue */
    uint32_t posts;        /* successful posts and returns */
} AcmQueStatus;

typedef struct AcmQueMgr AcmQueMgr;
typedef void (*AcmQuePrintFunc)(const char *format, ...);

/* Trace levels (all off at start). */
#define ACM_QUE_TRACE_ERR 0u
#define ACM_QUE_TRACE_WARN 1u
#define ACM_QUE_TRACE_INFO 2u

/* Creates the queues of the table (count entries); null with *errCode set on failure, nothing
 * created. A null errCode creates nothing. */
AcmQueMgr *AcmQueCreate(const AcmQueDesc *table, uint32_t count, uint32_t *errCode);
/* 0, or -1 for a null manager. */
int32_t AcmQueFree(AcmQueMgr *mgr);
/* The next node of queue id, or null with *errCode (ACM_QUE_ERR_EMPTY for an empty queue). */
AcmQueNode *AcmQueGet(AcmQueMgr *mgr, uint32_t id, uint32_t *errCode, const char *file, uint32_t line);
/* Posts a node that was got to work queue id. */
uint32_t AcmQuePost(AcmQueMgr *mgr, AcmQueNode *node, uint32_t id);
/* Returns a node that was got to the pool that owns it. */
uint32_t AcmQueReturn(AcmQueMgr *mgr, AcmQueNode *node, const char *file, uint32_t line);
/* Returns every node queued in work queue id to its pool. */
uint32_t AcmQueClear(AcmQueMgr *mgr, uint32_t id, const char *file, uint32_t line);
uint32_t AcmQueGetNodeNum(AcmQueMgr *mgr, uint32_t id, uint32_t *errCode);
bool AcmQueIsFull(AcmQueMgr *mgr, uint32_t id);
uint32_t AcmQueGetCapacity(AcmQueMgr *mgr, uint32_t id);
uint32_t AcmQueGetStatus(AcmQueMgr *mgr, AcmQueStatus *status, uint32_t id);
/* A pool's node block and its node count (debug dumps); null for a work queue. */
AcmQueNode *AcmQueGetNodeList(AcmQueMgr *mgr, uint32_t id, uint32_t *nodeCount);
uint32_t AcmQueGetQueNum(AcmQueMgr *mgr);
uint32_t AcmQueSetTrace(uint32_t level, uint32_t on);
/* Installs the print function of the trace lines; null clears it and answers ACM_QUE_ERR_NULL_PRINT. */
uint32_t AcmQueSetPrintFunc(AcmQuePrintFunc fn);

#ifdef __cplusplus
}
#endif

#endif /* ACM_QUEUE_H */
