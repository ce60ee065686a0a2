/*
 * Shared-memory buffer pools, buffer queues and the queue map.
 *
 * Bulk media crosses between modules (and processes) in fixed-size buffers that live in
 * named shared memory. Each pool is one region: an allocation-failure counter, a data
 * queue of written buffers, a free queue of unused buffers, the buffer descriptors
 * (`QueueBuffer`) and the data blocks. Buffers are reference counted, start with up to 128
 * bytes of headroom in front of the data and carry 112 bytes of caller data ("extra").
 *
 * The queue map is a second region with 512 slots that name pools by queue id; modules
 * attach to a queue by id, allocate from its pool, move buffers in bulk as 32-bit handles
 * and detach; the last detach releases the pool.
 *
 * Every record in this header that lives in shared memory has its layout pinned by
 * static_asserts below. Addresses inside descriptors are valid only in the process that
 * stored them: every process maps a region at its own address, and a reader re-bases the
 * data address of each buffer it takes.
 *
 * The 4-byte process-shared mutex and condition of the regions are futex words, so they
 * work between processes without changing a single offset. A holder that dies inside its
 * critical section does not stop the others: its lock is taken over and the queue logged
 * as recovered.
 *
 * Every count, size and index used to find a buffer is the one this process created or
 * checked the mapping with; what other processes write into a region is never trusted
 * for an address.
 */
#ifndef VYRA_OS_QUEUE_H
#define VYRA_OS_QUEUE_H

#include <stdint.h>

#include "libvyra_os_queue_export.h"
#include "vyra_os_shmem.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Process-shared locks ------------------------------------------------------------ */

/* A mutex in one 32-bit word: the owner's thread id (0 when free), a waiters bit and a
 * recursive-type bit. A recursive mutex keeps its depth with the owning thread. */
typedef struct OsProcessMutex {
    uint32_t word;
} OsProcessMutex;

/* A condition in one 32-bit word: a count of waiting threads in the low 12 bits and, above
 * them, a sequence that a signal or broadcast advances when somebody waits. */
typedef struct OsProcessCond {
    uint32_t seq;
} OsProcessCond;

VYRA_OS_QUEUE_API int OsProcessMutexInit(OsProcessMutex *mutex);
VYRA_OS_QUEUE_API int OsProcessMutexInitRecursive(OsProcessMutex *mutex);
VYRA_OS_QUEUE_API int OsProcessMutexLock(OsProcessMutex *mutex);
VYRA_OS_QUEUE_API int OsProcessMutexTimedLock(OsProcessMutex *mutex);
VYRA_OS_QUEUE_API int OsProcessMutexUnlock(OsProcessMutex *mutex);
VYRA_OS_QUEUE_API int OsProcessCondInit(OsProcessCond *cond);
VYRA_OS_QUEUE_API int OsProcessCondWait(OsProcessCond *cond, OsProcessMutex *mutex);
VYRA_OS_QUEUE_API int OsProcessCondSignal(OsProcessCond *cond);
VYRA_OS_QUEUE_API int OsProcessCondBroadcast(OsProcessCond *cond);

/* ---- Buffer pools -------------------------------------------------------------------- */

#define OS_QUEUE_MODULE "OS_QUEUE"
#define OS_SHM_SIZE_CLASS_MAX 14u           /* classes 0..14 */
#define OS_SHM_QUEUE_DEPTH 65536u           /* entries of a BuffQueue ring */
#define OS_SHM_MAX_BUFFERS 65535u           /* buffer indices must fit a handle's 16 bits */
#define OS_SHM_HEADROOM 128u                /* reserved in front of a fresh buffer's data */
#define OS_SHM_EXTRA_SIZE 112u
#define OS_SHM_EXTRA_MAX 111u               /* longest extra data that is stored */
#define OS_SHM_GUARD_WORD 0xABCDEFBAu       /* in front of every data block */
#define OS_SHM_REF_MAX 255u

/* What a pool is made from: a name, a size class (OSMemByteChoose) and a buffer count. */
typedef struct OsShmQueueDesc {
    char name[32];
    uint32_t sizeClass;
    uint32_t count;
} OsShmQueueDesc;

/* A ring of buffer indices or handles with its own lock and "not empty" condition. */
typedef struct BuffQueue {
    uint8_t active; /* 0 inactive */
    uint8_t reserved[3];
    uint32_t readIdx;  /* 0..65535 */
    uint32_t writeIdx; /* 0..65535 */
    OsProcessMutex lock;
    OsProcessCond notEmpty;
    uint32_t buffNum; /* entries queued, 0..65536 */
    uint32_t entries[OS_SHM_QUEUE_DEPTH];
} BuffQueue;

/* The descriptor of one buffer. Byte 18 and byte 19 have a second reading used by the media
 * engine (transmission count and drop mark; protected and forced marks and its own 6-bit
 * extra length); the queues themselves only use `extraLen`. */
typedef struct QueueBuffer {
    uint8_t *data;    /* current data position, in the process that last set it */
    uint32_t len;     /* bytes from data to the end of the block */
    uint32_t size;    /* capacity of the block */
    uint8_t offset;   /* distance of data from the block start */
    uint8_t refCount; /* references held; 0 while free */
    union {
        uint8_t reserved;
        struct {
            uint8_t transmitCount : 7;
            uint8_t dropMark : 1;
        };
    };
    union {
        uint8_t extraLen; /* bytes used in extra */
        struct {
            uint8_t protectedMark : 1; /* copied by a deep copy */
            uint8_t forcedMark : 1;
            uint8_t engineExtraLen : 6;
        };
    };
    union {
        uint32_t reserved2;
        uint32_t extSeq; /* the media engine's extended sequence number */
    };
    uint32_t allocTimeMs; /* monotonic ms of the allocation */
    uint32_t index;       /* 1..count; the low 16 bits form the handle */
    uint32_t dataOffset;  /* block data start relative to the pool's OS_SHM_POOL_DESC_BASE */
    uint8_t extra[OS_SHM_EXTRA_SIZE];
    uint32_t pad;
    void *chainNext; /* address of the next chained buffer's chainNext */
    void *chainPrev; /* address of the previous chained buffer's chainNext */
    void *chainHead; /* address of the first chained buffer's chainNext */
    uint32_t chainCount; /* 0 for a buffer that is alone */
    uint32_t handle;     /* (slot << 16) | (index & 0xFFFF), set by the map's allocation */
    uint32_t queueId;    /* queue whose pool owns the buffer, set by the map's allocation */
} QueueBuffer;

/* The head of a pool region. The descriptors follow at OS_SHM_POOL_DESC_OFFSET (eight-byte
 * aligned for their pointers), then count blocks of a guard word and `size` bytes, then a
 * spare word. */
typedef struct OsShmBuffPool {
    uint32_t allocFail; /* allocations that returned nothing */
    BuffQueue dataQueue;
    BuffQueue freeQueue;
    uint32_t count; /* buffers */
    uint32_t size;  /* bytes per buffer */
    uint32_t pad;
} OsShmBuffPool;

#define OS_SHM_POOL_DESC_BASE 0x8003Cu   /* dataOffset is counted from here */
#define OS_SHM_POOL_DESC_OFFSET 0x80040u /* first descriptor (index 1) */
/* Region bytes of a pool; 0 when the count does not fit. */
#define OS_SHM_POOL_BYTES(count, size) \
    ((uint64_t)(count) * ((uint64_t)(size) + sizeof(QueueBuffer) + 4u) + OS_SHM_POOL_DESC_OFFSET + 4u)

/* A process's handle of a pool: the mapped region, the size class, the count and the
 * shared-memory library's description from its name on. */
typedef struct OsShmPoolHandle {
    uint8_t *addr;
    uint32_t sizeClass;
    uint32_t count;
    char name[OS_SHM_NAME_LEN];
    int32_t fd;
} OsShmPoolHandle;

VYRA_OS_QUEUE_API int32_t OSMemByteChoose(uint32_t sizeClass);
VYRA_OS_QUEUE_API int OsShmBuffQueueInit(OsShmQueueDesc *desc, OsShmPoolHandle *handle);
VYRA_OS_QUEUE_API int OsShmDesotryPool(OsShmPoolHandle *handle);
VYRA_OS_QUEUE_API QueueBuffer *OsShmMemAllocBuffer(void *pool, uint8_t wait);
VYRA_OS_QUEUE_API int OsShmMemFreeBuffer(void *pool, QueueBuffer *buf);
VYRA_OS_QUEUE_API QueueBuffer *OsShmMemCopyBuffer(QueueBuffer *buf);
VYRA_OS_QUEUE_API int OsShmQueueWrite(void *pool, QueueBuffer *buf);
VYRA_OS_QUEUE_API QueueBuffer *OsShmQueueRead(void *pool, uint8_t wait);
VYRA_OS_QUEUE_API int OsShmActivateQueue(void *pool, uint8_t on);
VYRA_OS_QUEUE_API int32_t OSBufferSeek(QueueBuffer *buf, int32_t distance);
VYRA_OS_QUEUE_API int32_t OsShmMemSeekBuffer(QueueBuffer *buf, int32_t distance);
VYRA_OS_QUEUE_API int OsMemBufferWriteExtra(QueueBuffer *buf, const void *src, uint32_t len);
VYRA_OS_QUEUE_API int OsMemBufferGetExtra(QueueBuffer *buf, uint8_t **extra);
VYRA_OS_QUEUE_API QueueBuffer *OsShmMemGetNextBuffer(QueueBuffer *buf);
VYRA_OS_QUEUE_API QueueBuffer *OsShmMemGetPrevBuffer(QueueBuffer *buf);
VYRA_OS_QUEUE_API int32_t OsShmGetMemSize(const void *record);
VYRA_OS_QUEUE_API int OsShmPrintBufferPool(void *pool, char *text, uint32_t size);

/* Steps of the above, exported for the map and for diagnosis. */
VYRA_OS_QUEUE_API int OSWriteBufferQue(BuffQueue *queue, uint32_t entry);
VYRA_OS_QUEUE_API QueueBuffer *OSReadBufferQue(void *pool, uint8_t wait);
VYRA_OS_QUEUE_API int OSFreeBuffer(void *pool, QueueBuffer *buf);
VYRA_OS_QUEUE_API QueueBuffer *OSGetBufferByIndex(void *pool, uint32_t index);
VYRA_OS_QUEUE_API uint8_t *OSGetBufferDataMapAddr(void *pool, QueueBuffer *buf);
VYRA_OS_QUEUE_API uint32_t OSTestVaildBuffer(void *pool);
VYRA_OS_QUEUE_API uint32_t OSUtilMsTime(void);

/* ---- Queue map ----------------------------------------------------------------------- */

#define OS_SHM_MAP_SLOTS 512u
#define OS_SHM_MAP_MODULES 8u
#define OS_SHM_MAX_HANDLE 0x1FFFFFFu
#define OS_SHM_BULK_DRAIN 64u

typedef struct OsShmQueueSlot {
    uint32_t refCount; /* modules attached */
    char modules[OS_SHM_MAP_MODULES][32];
    uint32_t queueId; /* 0: free slot */
    uint32_t sizeClass;
    uint32_t count;
    char name[OS_SHM_NAME_LEN]; /* the pool region's system-wide name */
} OsShmQueueSlot;

typedef struct OsShmQueueMap {
    OsShmQueueSlot slots[OS_SHM_MAP_SLOTS];
    OsProcessMutex lock; /* recursive */
    char name[OS_SHM_NAME_LEN];
    uint32_t seq;
} OsShmQueueMap;

/* One entry of a process's local table: the queue id whose pool this process holds. */
typedef struct OsShmLocalQueue {
    uint32_t queueId;
    OsShmPoolHandle pool;
} OsShmLocalQueue;

extern VYRA_OS_QUEUE_API OsShmQueueMap *g_stQueueMap;
extern VYRA_OS_QUEUE_API OsShmInfo g_shmInfo;
extern VYRA_OS_QUEUE_API OsShmLocalQueue g_map[OS_SHM_MAP_SLOTS];

VYRA_OS_QUEUE_API const char *OsShmAdvancedQueueServerInit(const char *name);
VYRA_OS_QUEUE_API int OsShmAdvancedQueueClientInit(const char *name);
VYRA_OS_QUEUE_API int OsShmAdvancedQueueDeinit(const char *caller);
VYRA_OS_QUEUE_API int OsShmAdvancedBuffCreateQueue(OsShmQueueDesc *desc, uint32_t *queueId);
VYRA_OS_QUEUE_API int OsShmAdvancedInitQueue(uint32_t queueId, const char *module);
VYRA_OS_QUEUE_API int OsShmAdvancedDestroyQueue(uint32_t queueId, const char *module);
VYRA_OS_QUEUE_API QueueBuffer *OsShmAdvancedMemAllocBuffer(uint32_t queueId, uint8_t wait);
VYRA_OS_QUEUE_API int OsShmAdvancedMemFreeBuffer(QueueBuffer *buf);
VYRA_OS_QUEUE_API int OsShmAdvancedActivateQueue(uint32_t queueId, uint8_t on);
/* Batches: up to max buffers of the queue's pool into out (waiting once for the first when
 * asked), each as OsShmAdvancedMemAllocBuffer hands it out; returns how many. Releases n
 * buffers as OsShmAdvancedMemFreeBuffer would each; returns how many were released. */
VYRA_OS_QUEUE_API uint32_t OsShmAdvancedMemAllocBulk(uint32_t queueId, uint8_t wait, QueueBuffer **out, uint32_t max);
VYRA_OS_QUEUE_API uint32_t OsShmAdvancedMemFreeBulk(QueueBuffer **bufs, uint32_t n);
VYRA_OS_QUEUE_API int OsShmAdvancedWriteBulkQueue(uint32_t queueId, QueueBuffer **bufs, uint32_t n);
VYRA_OS_QUEUE_API uint32_t OsShmAdvancedReadBulkQueue(uint32_t queueId, uint8_t wait, QueueBuffer **out, uint32_t max);
VYRA_OS_QUEUE_API QueueBuffer *OsShmAdvancedBufferPtr(uint32_t handle, OsShmPoolHandle **pool);
VYRA_OS_QUEUE_API OsShmPoolHandle *OsShmAdvancedGetQueByID(uint32_t handle);
VYRA_OS_QUEUE_API int OSShmAdvancedGetQueinfoByID(uint32_t queueId, OsShmPoolHandle *dest);
VYRA_OS_QUEUE_API int OsShmAdvancedCopyQueue(uint32_t queueId, uint32_t *dest);
VYRA_OS_QUEUE_API int OsShmAdvancedPrintBufferPool(uint32_t queueId, char *text, uint32_t size);
VYRA_OS_QUEUE_API int32_t OsShmAdvancedBytes(uint32_t sizeClass);

/* Steps of the map, exported for diagnosis. */
VYRA_OS_QUEUE_API OsShmPoolHandle *osGetMapQueue(uint32_t queueId);
VYRA_OS_QUEUE_API int osCreateQueueId(const OsShmQueueDesc *desc, const OsShmPoolHandle *pool, uint32_t *queueId);
VYRA_OS_QUEUE_API int osGetRefIndex(const OsShmQueueSlot *slot, const char *module);
VYRA_OS_QUEUE_API int osDestroyQueueId(uint32_t queueId, const char *module);

/* The reader's wake of this process: a reader that takes received buffers through a writer's
 * callbacks instead of a shared queue installs its wake (null removes it), and the writer calls
 * OsQueueWakeReadable once buffers are there to read (nothing happens without a wake). The wake
 * runs on the writer's thread and must be cheap. */
typedef void (*OsQueueReadableWake)(void);
VYRA_OS_QUEUE_API void OsQueueSetReadableWake(OsQueueReadableWake wake);
VYRA_OS_QUEUE_API void OsQueueWakeReadable(void);

/* The writer's notice of this process: a reader that sleeps between its passes over many queues
 * installs it (null removes it); every successful write of buffers into a queue through
 * OsShmAdvancedWriteBulkQueue in this process then calls it with the queue's id, on the writer's
 * thread, after the write. It must be cheap. A writer in another process calls nothing: such a
 * reader keeps a bounded sleep. */
typedef void (*OsQueueWrittenWake)(uint32_t queueId);
VYRA_OS_QUEUE_API void OsQueueSetWrittenWake(OsQueueWrittenWake wake);
/* More notices of the same kind beside that one, for readers of single queues that sleep until
 * their queue is written: each added notice is called for every such write for the rest of the
 * process's life, after the one above. At most OS_QUEUE_WRITTEN_WAKES; adding one already there
 * adds nothing. 0, or -1 when all places are taken or wake is null. */
#define OS_QUEUE_WRITTEN_WAKES 4
VYRA_OS_QUEUE_API int OsQueueAddWrittenWake(OsQueueWrittenWake wake);

#ifdef __cplusplus
}

#include <cstddef>

static_assert(sizeof(OsProcessMutex) == 4 && sizeof(OsProcessCond) == 4, "4-byte lock words");
static_assert(sizeof(OsShmQueueDesc) == 40, "queue description");
static_assert(offsetof(BuffQueue, readIdx) == 0x04 && offsetof(BuffQueue, writeIdx) == 0x08 &&
                  offsetof(BuffQueue, lock) == 0x0C && offsetof(BuffQueue, notEmpty) == 0x10 &&
                  offsetof(BuffQueue, buffNum) == 0x14 && offsetof(BuffQueue, entries) == 0x18,
              "BuffQueue field offsets");
static_assert(sizeof(BuffQueue) == 0x40018, "BuffQueue size");
static_assert(offsetof(OsShmBuffPool, dataQueue) == 0x4 && offsetof(OsShmBuffPool, freeQueue) == 0x4001C &&
                  offsetof(OsShmBuffPool, count) == 0x80034 && offsetof(OsShmBuffPool, size) == 0x80038,
              "pool region head");
static_assert(sizeof(OsShmBuffPool) == OS_SHM_POOL_DESC_OFFSET, "descriptors follow the head");
static_assert(OS_SHM_POOL_DESC_OFFSET % alignof(QueueBuffer) == 0, "descriptors are aligned");
static_assert(offsetof(QueueBuffer, len) == 8 && offsetof(QueueBuffer, size) == 12 &&
                  offsetof(QueueBuffer, offset) == 16 && offsetof(QueueBuffer, refCount) == 17 &&
                  offsetof(QueueBuffer, reserved) == 18 && offsetof(QueueBuffer, extraLen) == 19 &&
                  offsetof(QueueBuffer, reserved2) == 20 && offsetof(QueueBuffer, allocTimeMs) == 24 &&
                  offsetof(QueueBuffer, index) == 28 && offsetof(QueueBuffer, dataOffset) == 32 &&
                  offsetof(QueueBuffer, extra) == 36 && offsetof(QueueBuffer, chainNext) == 152 &&
                  offsetof(QueueBuffer, chainPrev) == 160 && offsetof(QueueBuffer, chainHead) == 168 &&
                  offsetof(QueueBuffer, chainCount) == 176 && offsetof(QueueBuffer, handle) == 180 &&
                  offsetof(QueueBuffer, queueId) == 184,
              "QueueBuffer: the field order of the 32-bit layout with 8-byte pointers");
static_assert(sizeof(QueueBuffer) == 192, "QueueBuffer size");
static_assert(sizeof(OsShmPoolHandle) == 120 && offsetof(OsShmPoolHandle, name) == 16 &&
                  offsetof(OsShmPoolHandle, fd) == 112,
              "pool handle");
static_assert(offsetof(OsShmQueueSlot, modules) == 0x004 && offsetof(OsShmQueueSlot, queueId) == 0x104 &&
                  offsetof(OsShmQueueSlot, sizeClass) == 0x108 && offsetof(OsShmQueueSlot, count) == 0x10C &&
                  offsetof(OsShmQueueSlot, name) == 0x110 && sizeof(OsShmQueueSlot) == 0x170,
              "queue slot");
static_assert(offsetof(OsShmQueueMap, lock) == 0x2E000 && offsetof(OsShmQueueMap, name) == 0x2E004 &&
                  offsetof(OsShmQueueMap, seq) == 0x2E064 && sizeof(OsShmQueueMap) == 0x2E068,
              "map region");
#endif

#endif /* VYRA_OS_QUEUE_H */
