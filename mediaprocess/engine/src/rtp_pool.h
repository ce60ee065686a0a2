// The engine's RTP buffer pools in the caller's shared queue map, the buffer helpers (allocate,
// free, deep copy, headroom) and the per-queue counters the debug commands show.
#ifndef RTP_POOL_H
#define RTP_POOL_H

#include <stdint.h>

#include "vyra_os_queue.h"

#define RTP_POOL_NAME "RtpPool"
#define RTP_POOL_MODULE "MPServer"
#define RTP_POOL_SIZE_CLASS 1u
#define RTP_POOL_BACKUP_DEFAULT 15000u
#define RTP_QUEUE_COUNTERS 512u

// ---- Attachment and pools (run on the request task) ----
// 0, the attach error, or 1 for a null name.
int RtpPoolAttachServer(const char *serverName);
// Destroys both pools and leaves the queue map.
void RtpPoolDetachServer();
// Creates the primary pool on the first call; later calls only keep the id.
void RtpPoolCreate(uint32_t count);
uint32_t RtpPoolGetId();
uint32_t RtpPoolGetBackupId();
// One user less; the last destroys the primary pool, and a backup pool goes with it.
void RtpPoolRelease();

// ---- Buffers ----
QueueBuffer *RtpApiAllocBuffer();
int RtpApiFreeBuffer(QueueBuffer *buf);
QueueBuffer *RtpApiAddRef(QueueBuffer *buf);
// 0, or 1 when either is null or the data does not fit (the destination is then cleared).
uint32_t RtpApiDeepCopyBuffer(QueueBuffer *src, QueueBuffer *dst);
// Takes n bytes of headroom (n > 0) or gives back -n (n < 0); the bytes moved, signed.
int32_t RtpApiMoveHeadroom(QueueBuffer *buf, int32_t n);
QueueBuffer *RtpApiResetHeadroom(QueueBuffer *buf);
// The next and the previous buffer of a packet's chain, or null.
QueueBuffer *RtpApiNextBuffer(QueueBuffer *buf);
QueueBuffer *RtpApiPrevBuffer(QueueBuffer *buf);
QueueBuffer *RtpApiBufferOfHandle(uint32_t handle);
uint8_t *RtpApiPayload(QueueBuffer *buf);

// ---- Counted queue operations ----
int RtpQueueWriteOne(uint32_t queueId, QueueBuffer *buf);
QueueBuffer *RtpQueueReadOne(uint32_t queueId, uint8_t wait);
uint32_t RtpQueueReadBulk(uint32_t queueId, uint8_t wait, QueueBuffer **out, uint32_t max);
int RtpQueueWriteBulk(uint32_t queueId, QueueBuffer **bufs, uint32_t n);
void RtpQueueCountDelivery(uint32_t queueId, bool ok);

typedef struct RtpQueueFillInfo {
    uint32_t written;
    uint32_t read;
    uint32_t difference;
} RtpQueueFillInfo;
// 0, -1 when the queue is unknown.
int RtpQueueFill(uint32_t queueId, RtpQueueFillInfo *out);
// Modes 2 and 3 append " wq %u" for a write count unchanged since the last check, modes 1 and
// 3 " rq %u" for a read count; the characters appended.
uint32_t RtpQueueStallMarks(uint32_t queueId, char *text, uint32_t size, uint32_t mode);
uint32_t RtpPoolReport(char *text, uint32_t size);
uint32_t RtpQueueReport(uint32_t queueId, char *text, uint32_t size);

// ---- Counters as the reports show them ----
typedef struct RtpPoolCounters {
    uint32_t primaryOk;
    uint32_t primaryErr;
    uint32_t backupOk;
    uint32_t backupErr;
    uint32_t totalFree;
    uint32_t totalRead;
    uint32_t totalWrite;
} RtpPoolCounters;
RtpPoolCounters RtpPoolGetCounters();
// Zeroes every counter (the engine never does; its tests start over).
void RtpPoolResetCountersForTest();

#endif
