/*
 * Buffer types of the video service. Every buffer the tasks pass to each other by address is
 * taken from and returned to one of 24 buffer types; the memory queue file says how many
 * buffers of which size a type has and how they are kept: preallocated in a queue, as tracked
 * heap allocations (the shared-memory kind), or from the guarded memory pool.
 */
#ifndef VYRA_VIDEO_BUFFER_H
#define VYRA_VIDEO_BUFFER_H

#include "vyra_os_sem.h"
#include <stdint.h>

#include "libvyra_video_master_export.h"
#include "vyra_video_task_msg.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum JbxvBuffType {
    JBXV_BUFFER_NULL = 0,
    JBXV_BUFFER_QMSG = 1,
    JBXV_BUFFER_QSDE = 2,
    JBXV_BUFFER_QSEE = 3,
    JBXV_BUFFER_QSCE = 4,
    JBXV_BUFFER_QIDE = 5,
    JBXV_BUFFER_QIEE = 6,
    JBXV_BUFFER_QIHE = 7,
    JBXV_BUFFER_QWEB = 8,
    JBXV_BUFFER_QIHEE = 9,
    JBXV_BUFFER_QISE = 10,
    JBXV_BUFFER_QSME = 11,
    JBXV_BUFFER_QWP = 12,
    JBXV_BUFFER_QMOUSES = 13,
    JBXV_BUFFER_QMOUSER = 14,
    JBXV_BUFFER_ANY_LEN = 23, /* a shared-memory type whose buffers take the requested length */
    JBXV_BUFFER_BUTT = 24
} JbxvBuffType;

#define JBXV_QUEUE_NAME_LEN 16u
#define JBXV_HOLDER_NAME_LEN 40u
#define JBXV_HOLDER_NAME_KEEP 37u
#define JBXV_FREE_RECORD_MARK 0x8888u
/* Preallocated buffers sit at this stride multiple, so every one is 16-byte aligned. */
#define JBXV_QUEUE_BUF_ALIGN 64u
#define JBXV_QIEE_MAX_OUT 101u
#define JBXV_QIDE_REPORT_EVERY 150u
#define JBXV_MEM_QUEUE_FILE "vyra_video_memory_queue.xml"

/* Per-buffer records of a preallocated type (one allocation of count entries each). */
typedef struct JbxvBufHolder {
    char funcName[JBXV_HOLDER_NAME_LEN];
    uint32_t line;
    uintptr_t addr;
    uint32_t inUse;
} JbxvBufHolder;

/* One entry of the buffer queue table. */
typedef struct JbxvQueueTbl {
    char name[JBXV_QUEUE_NAME_LEN];
    uint32_t queueHandle;
    uint32_t needInit;
    uint32_t heapId;
    uint32_t QLength;
    uint32_t BufSize;
    uint32_t IsCreated;
    uint32_t GetFailed;
    uint32_t GetOk;
    uint32_t SendFailed;
    uint32_t SendOk;
    uint32_t CurCount;
    uint32_t MaxUseNum;
    JbxvBufHolder *holders;
    uint8_t *block;       /* the preallocated buffers */
    uint32_t stride;      /* distance between two buffers of the block */
    uint32_t hasQueue;    /* 1 while the in-process queue exists */
    OsSem sem;
} JbxvQueueTbl;

/* Record of a shared-memory type. */
typedef struct JbxvShareMem {
    uint32_t heapId;
    uint32_t count;
    uint32_t bufSize;
    uint32_t configured;
    OsSem sem;
} JbxvShareMem;

VYRA_VIDEO_MASTER_API int VyraVideoInitMemQueue(const char *path, uint32_t length);
VYRA_VIDEO_MASTER_API int JBXV_CreateQueue(void);
VYRA_VIDEO_MASTER_API int JBXV_InitQueue(uint32_t type);
VYRA_VIDEO_MASTER_API void *JBXV_GetBuffer_FuncLine(uint32_t type, uint32_t length, const char *func, uint32_t line);
VYRA_VIDEO_MASTER_API int JBXV_ReturnBuffer_FuncLine(void *buffer, uint32_t length, uint32_t type, const char *func,
                                                     uint32_t line);
VYRA_VIDEO_MASTER_API void *JBXV_GetFromQueue_FuncLine(uint32_t length, uint32_t type, const char *func,
                                                       uint32_t line);
VYRA_VIDEO_MASTER_API int JBXV_ReturnBufferToQueue(void *buffer, uint32_t length, uint32_t type);
VYRA_VIDEO_MASTER_API int JBXV_GetIdxInQueByAddr(const void *addr, uint32_t type);
VYRA_VIDEO_MASTER_API void *JBXV_GetBuffFromShmem(uint32_t type, uint32_t length, const char *func, uint32_t line);
VYRA_VIDEO_MASTER_API void *JBXV_AllocAndRecStat(uint32_t type, uint32_t length, const char *func, uint32_t line);
VYRA_VIDEO_MASTER_API int JBXV_ReturnBuffToShmem(uint32_t type, void *buffer, uint32_t length, const char *func,
                                                 uint32_t line);
VYRA_VIDEO_MASTER_API int JBXV_FreeAndRecStat(uint32_t type, void *buffer, uint32_t length, const char *func,
                                              uint32_t line);
VYRA_VIDEO_MASTER_API int JBXV_Sem_P_ByShareMemId(uint32_t type);
VYRA_VIDEO_MASTER_API void JBXV_Sem_V_ByShareMemId(uint32_t type);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetHeapSizeByBuffType(uint32_t type);
VYRA_VIDEO_MASTER_API uint32_t JBXV_IsShmem(uint32_t type);
VYRA_VIDEO_MASTER_API JbxvShareMem *JBXV_GetShareMemPtrByQueId(uint32_t type);
VYRA_VIDEO_MASTER_API JbxvShareMem *JBXV_GetShareMemPtr(uint32_t type);
VYRA_VIDEO_MASTER_API JbxvQueueTbl *JBXV_GetQueueTblPtr(void);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetQueueBuffCnt(void);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetQueueSizeByQueueID(uint32_t type);
VYRA_VIDEO_MASTER_API void JBXV_FreeAllBuffer(void);
VYRA_VIDEO_MASTER_API void JBXV_FreeAllBufferByIdx(uint32_t n);
VYRA_VIDEO_MASTER_API int JBXV_dbgVidGetQueInfo(uint32_t argc, char **argv, uint32_t client, uint32_t conn);

VYRA_VIDEO_MASTER_API int JbxvSemCreate(OsSem *sem, int shared, uint32_t value);
VYRA_VIDEO_MASTER_API void JBXV_sm_p(OsSem *sem);
VYRA_VIDEO_MASTER_API int JBXV_sm_p_timeout(OsSem *sem, uint32_t ms);
VYRA_VIDEO_MASTER_API void JBXV_sm_v(OsSem *sem);
VYRA_VIDEO_MASTER_API void JBXV_sm_delete(OsSem *sem);

#ifdef __cplusplus
}
#endif

#endif
