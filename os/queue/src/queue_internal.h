// Internal to libvyra_os_queue: the log form of the library, the seams tests use to watch
// its log lines and to run its timed waits without sleeping, and the steps that the pool
// and the map share.
#ifndef VYRA_OS_QUEUE_INTERNAL_H
#define VYRA_OS_QUEUE_INTERNAL_H

#include <cstddef>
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

// Lets go of a queue's lock after adding entries, then signals its "not empty" condition
// when somebody waits on it. Whether anybody waits is read while the lock is still held:
// the line is this thread's then, whereas after the unlock the other side has usually taken
// it, and a look would pull it back in the middle of that side's stores. Nothing is missed:
// a waiter counts itself in under the lock, so one that has not yet done so takes the lock
// after this thread and finds the entries before it would wait.
inline void UnlockAndSignal(BuffQueue *queue)
{
    const bool waiting = (__atomic_load_n(&queue->notEmpty.seq, __ATOMIC_ACQUIRE) & kCondWaiterMask) != 0;
    UnlockQueue(queue);
    if (waiting) {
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

// A buffer's reference count changes only under its pool's free-queue lock, but holders read it
// without the lock (a release counting whether it drops the last reference, a write refusing a
// shared buffer): the word is stored and read whole, so those reads see an old or a new value,
// never a torn one, and the decision itself is taken again under the lock.
inline void StoreRefs(QueueBuffer *buf, uint8_t refs) { __atomic_store_n(&buf->refCount, refs, __ATOMIC_RELAXED); }
inline uint8_t LoadRefs(const QueueBuffer *buf) { return __atomic_load_n(&buf->refCount, __ATOMIC_RELAXED); }

inline OsShmBuffPool *PoolOf(void *pool) { return static_cast<OsShmBuffPool *>(pool); }
uint64_t PoolBytes(uint32_t sizeClass, uint32_t count);

// Bytes per buffer of each size class.
inline constexpr int32_t kSizeClassBytes[OS_SHM_SIZE_CLASS_MAX + 1] = {
    1024, 2560, 4096, 8192, 16384, 24576, 65536, 131072, 262144, 524288, 1048576, 2097152, 4194304, 8388608, 33554432};
inline int32_t ClassBytes(uint32_t sizeClass)
{
    return sizeClass <= OS_SHM_SIZE_CLASS_MAX ? kSizeClassBytes[sizeClass] : -1;
}

// The view of a handle whose class and count were checked against its mapping.
inline PoolView ViewOf(const OsShmPoolHandle &handle)
{
    PoolView view;
    view.region = PoolOf(handle.addr);
    view.count = handle.count;
    view.size = static_cast<uint32_t>(ClassBytes(handle.sizeClass));
    view.name = handle.name;
    return view;
}
// Pools this process maps, by region address: the calls that take a bare region address
// find their checked counts here; an address that is no mapped pool is refused.
bool RegisterPool(const OsShmPoolHandle &handle);
void UnregisterPool(const void *region);
bool FindPool(const void *region, PoolView *view);


// Where a pool's descriptors start, whether an index names one of its buffers, and where
// block `index` starts (its guard word; the index must be valid). Inline: every operation
// on every buffer computes them.
inline uint8_t *DescBase(OsShmBuffPool *pool) { return reinterpret_cast<uint8_t *>(pool) + OS_SHM_POOL_DESC_OFFSET; }
inline bool ValidIndex(const PoolView &pool, uint32_t index) { return index >= 1 && index <= pool.count; }
inline uint8_t *BlockOf(const PoolView &pool, uint32_t index)
{
    return DescBase(pool.region) + static_cast<size_t>(pool.count) * sizeof(QueueBuffer) +
           static_cast<size_t>(index - 1) * (static_cast<size_t>(pool.size) + 4u);
}

// The pool's buffer steps on a checked view (the exported calls are these behind a lookup).
inline QueueBuffer *BufferAt(const PoolView &pool, uint32_t index)
{
    if (pool.region == nullptr || !ValidIndex(pool, index)) {
        return nullptr;
    }
    return reinterpret_cast<QueueBuffer *>(DescBase(pool.region)) + (index - 1);
}
inline uint8_t *DataAt(const PoolView &pool, const QueueBuffer *buf)
{
    if (pool.region == nullptr || buf == nullptr || !ValidIndex(pool, buf->index)) {
        return nullptr;
    }
    return BlockOf(pool, buf->index) + 4 + buf->offset;
}
QueueBuffer *AllocBuffer(const PoolView &pool, uint8_t wait);
int FreeBuffer(const PoolView &pool, QueueBuffer *buf);

// The count of queued entries is changed under the queue's lock but also read without it
// (a reader spinning before it sleeps, the map's look at a pool's free buffers).
inline uint32_t Queued(const BuffQueue *queue) { return __atomic_load_n(&queue->buffNum, __ATOMIC_RELAXED); }
inline void SetQueued(BuffQueue *queue, uint32_t n) { __atomic_store_n(&queue->buffNum, n, __ATOMIC_RELAXED); }

// This thread's id as lock words hold it (kept per thread, renewed in a forked child).
uint32_t SelfTid();

// Locks one of a pool's queues; a queue taken over from a dead holder is logged as
// recovered and its counts are made to agree with its ring again. A count above the ring's
// size (written by somebody else) is cut to it, so that nobody walks more than one ring's
// worth of entries. A free lock is taken inline with one exchange; the rest (waiting, a
// dead holder) is LockQueueSlow.
int LockQueueSlow(const PoolView &pool, BuffQueue *queue);
inline int LockQueue(const PoolView &pool, BuffQueue *queue)
{
    uint32_t expected = 0;
    if (__atomic_compare_exchange_n(&queue->lock.word, &expected, SelfTid(), false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE)) {
        if (Queued(queue) > OS_SHM_QUEUE_DEPTH) {
            SetQueued(queue, OS_SHM_QUEUE_DEPTH);
        }
        return 0;
    }
    return LockQueueSlow(pool, queue);
}
int WaitQueue(const PoolView &pool, BuffQueue *queue);

// Before a reader that may wait takes the lock: spins a short while for an entry to be
// queued or the queue to be switched off, so that a writer a few microseconds away wakes
// nobody and the reader makes no system call. Returns at once when there is an entry, and
// while the machine is busy (then the writer is often not running, and the spinner would
// hold a core the writer needs: the reader sleeps on the futex at once).
void SpinForEntry(const BuffQueue *queue);

// True while the machine has more runnable threads than cores (the kernel's count, looked at
// by whoever asks at most every 10 ms).
bool MachineBusy();

// Fetches into this core's cache the descriptor lines a reader of buffer `index` touches
// first. Only a hint; any index.
void PrefetchForRead(const PoolView &pool, uint32_t index);

// Several buffers of one pool under one hold of its free queue's lock: up to max taken (a
// wait, when asked, only for the first) and handed out as AllocBuffer hands them out; n
// released as FreeBuffer releases each. Each returns how many.
uint32_t AllocBuffers(const PoolView &pool, uint8_t wait, QueueBuffer **out, uint32_t max);
uint32_t FreeBuffers(const PoolView &pool, QueueBuffer *const *bufs, uint32_t n);

// Calls the writer's notice of this process, when one is installed (after a write of the queue).
void NoteWritten(uint32_t queueId);

// Ring positions live in shared memory: they are always taken modulo the ring.
inline uint32_t RingPos(uint32_t idx) { return idx & (OS_SHM_QUEUE_DEPTH - 1u); }

} // namespace vyra_queue

#define QLOG(level, format, ...) \
    ::vyra_queue::Log((level), "[%s][%d]:" format, __FUNCTION__, __LINE__, ##__VA_ARGS__)

#define QLOG_PROGRESS 0u
#define QLOG_ERROR 3u

#endif
