// Internal to libvyra_os_queue: the log form of the library, the seams tests use to watch
// its log lines and to run its timed waits without sleeping, and the steps that the pool
// and the map share.
#ifndef VYRA_OS_QUEUE_INTERNAL_H
#define VYRA_OS_QUEUE_INTERNAL_H

#include <cstdint>

#include "vyra_os_log.h"
#include "vyra_os_queue.h"

namespace vyra_queue {

// Receives every line the library logs (level and formatted text), besides the local log.
using LogObserver = void (*)(uint32_t level, const char *text);
// Sleeps the given milliseconds; replaced by tests that count the waits.
using SleepFn = void (*)(uint32_t ms);

void SetLogObserverForTest(LogObserver observer);
SleepFn SetSleepSeam(SleepFn sleep); // null restores the real sleep; returns the previous one

void Log(uint32_t level, const char *format, ...) __attribute__((format(printf, 2, 3)));
void Sleep(uint32_t ms);

// The lock word's flag bits (the rest is the owner's thread id) and the condition word's
// count of waiters (the rest is its sequence).
constexpr uint32_t kLockOwnerMask = 0x3FFFFFFFu;
constexpr uint32_t kLockWaiters = 0x40000000u;
constexpr uint32_t kLockRecursive = 0x80000000u;
constexpr uint32_t kCondWaiterMask = 0xFFFu;

// Locking that survives a dead holder: the lock is taken over from a holder thread that no
// longer exists, and *deadHolder names it (0 when the lock was taken normally).
int LockTakingOver(OsProcessMutex *mutex, uint32_t *deadHolder);
int CondWaitTakingOver(OsProcessCond *cond, OsProcessMutex *mutex, uint32_t *deadHolder);

// Wakes one thread sleeping on a lock word that was just let go of.
void WakeLockWaiter(OsProcessMutex *mutex);

// Lets go of a queue's lock that this thread took a moment ago. Queue locks are plain and the
// queue code unlocks only what it locked, so there is no owner to check: one exchange, and a
// wake only when somebody announced that it sleeps. A word that somebody else made recursive
// goes the general way, which keeps this thread's depth records right.
inline void UnlockQueue(BuffQueue *queue)
{
    if ((__atomic_load_n(&queue->lock.word, __ATOMIC_RELAXED) & kLockRecursive) != 0) {
        OsProcessMutexUnlock(&queue->lock);
        return;
    }
    const uint32_t old = __atomic_exchange_n(&queue->lock.word, 0u, __ATOMIC_RELEASE);
    if ((old & kLockWaiters) != 0) {
        WakeLockWaiter(&queue->lock);
    }
}

// Signals a queue's "not empty" condition after its lock was let go of. Waiters register
// under the lock, so a look at the count is enough when nobody waits (nearly always).
inline void SignalQueue(BuffQueue *queue)
{
    if ((__atomic_load_n(&queue->notEmpty.seq, __ATOMIC_ACQUIRE) & kCondWaiterMask) != 0) {
        OsProcessCondSignal(&queue->notEmpty);
    }
}

// A pool as this process mapped and checked it. Every address inside the region is
// computed from these counts, never from the region's own head: any process that maps the
// region can write there.
struct PoolView {
    OsShmBuffPool *region = nullptr;
    uint32_t count = 0;      // buffers
    uint32_t size = 0;       // bytes per buffer
    const char *name = "";   // the region's system-wide name, for the log
};

inline OsShmBuffPool *PoolOf(void *pool) { return static_cast<OsShmBuffPool *>(pool); }
uint64_t PoolBytes(uint32_t sizeClass, uint32_t count);

// The view of a handle whose class and count were checked against its mapping.
PoolView ViewOf(const OsShmPoolHandle &handle);
// Pools this process maps, by region address: the calls that take a bare region address
// find their checked counts here; an address that is no mapped pool is refused.
bool RegisterPool(const OsShmPoolHandle &handle);
void UnregisterPool(const void *region);
bool FindPool(const void *region, PoolView *view);

// Locks one of a pool's queues; a queue taken over from a dead holder is logged as
// recovered and its counts are made to agree with its ring again.
int LockQueue(const PoolView &pool, BuffQueue *queue);
int WaitQueue(const PoolView &pool, BuffQueue *queue);

// The pool's buffer steps on a checked view (the exported calls are these behind a lookup).
QueueBuffer *BufferAt(const PoolView &pool, uint32_t index);
uint8_t *DataAt(const PoolView &pool, const QueueBuffer *buf);
QueueBuffer *AllocBuffer(const PoolView &pool, uint8_t wait);
int FreeBuffer(const PoolView &pool, QueueBuffer *buf);

// The count of queued entries is changed under the queue's lock but also read without it
// (a reader spinning before it sleeps, the map's look at a pool's free buffers).
inline uint32_t Queued(const BuffQueue *queue) { return __atomic_load_n(&queue->buffNum, __ATOMIC_RELAXED); }
inline void SetQueued(BuffQueue *queue, uint32_t n) { __atomic_store_n(&queue->buffNum, n, __ATOMIC_RELAXED); }

// Before a reader that may wait takes the lock: spins a short while for an entry to be
// queued or the queue to be switched off, so that a writer a few microseconds away wakes
// nobody and the reader makes no system call. Returns at once when there is an entry.
void SpinForEntry(const BuffQueue *queue);

// Several buffers of one pool under one hold of its free queue's lock: up to max taken (a
// wait, when asked, only for the first) and handed out as AllocBuffer hands them out; n
// released as FreeBuffer releases each. Each returns how many.
uint32_t AllocBuffers(const PoolView &pool, uint8_t wait, QueueBuffer **out, uint32_t max);
uint32_t FreeBuffers(const PoolView &pool, QueueBuffer *const *bufs, uint32_t n);

// Ring positions live in shared memory: they are always taken modulo the ring.
inline uint32_t RingPos(uint32_t idx) { return idx & (OS_SHM_QUEUE_DEPTH - 1u); }

} // namespace vyra_queue

#define QLOG(level, format, ...) \
    ::vyra_queue::Log((level), "[%s][%d]:" format, __FUNCTION__, __LINE__, ##__VA_ARGS__)

#define QLOG_PROGRESS 0u
#define QLOG_ERROR 3u

#endif
