// Process-shared mutex and condition in one 32-bit word each.
//
// The regions reserve four bytes for each lock and condition, which is too small for the
// thread library's process-shared objects; a futex word fits, and since the waits do not
// use the private futex flag they work between processes that map the same region.
//
// Mutex word: bits 0-29 the owner's thread id (0 when free), bit 30 "somebody may wait",
// bit 31 "recursive". The owner id makes ownership visible to every process; a recursive
// mutex keeps its depth with the owning thread (only that thread ever reads it).
//
// A holder can die inside its critical section (a peer process killed, a thread gone).
// Its id stays in the word, so a locker that has waited a while asks the kernel whether
// that thread still exists; when it does not, the locker takes the lock over and says so.
// Waits on the word are bounded for that reason: a sleeper never misses a dead holder.
//
// Condition word: bits 0-11 count the threads waiting, bits 12-31 a sequence that a
// signal or broadcast advances. Waiters register while they still hold the mutex, so a
// signaller that changed the predicate under the same mutex always sees them, even when it
// signals after letting go of the mutex (which it should: a woken waiter then does not at
// once block on the mutex the signaller still holds); without waiters a signal costs one
// load. The signaller takes the threads it wakes off the count in the same exchange that
// advances the sequence, so a second signal before the woken thread runs finds nobody left
// to wake and makes no system call.

#include "queue_internal.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr uint32_t kOwnerMask = vyra_queue::kLockOwnerMask;
constexpr uint32_t kWaiters = vyra_queue::kLockWaiters;
constexpr uint32_t kRecursive = vyra_queue::kLockRecursive;

constexpr uint32_t kCondWaiterMask = vyra_queue::kCondWaiterMask;
constexpr uint32_t kCondSeqStep = kCondWaiterMask + 1u;

// Depths of the recursive mutexes this thread holds.
constexpr int kMaxRecursiveHeld = 16;
struct HeldDepth {
    const OsProcessMutex *mutex;
    uint32_t depth;
};
thread_local HeldDepth t_held[kMaxRecursiveHeld];

// Thread ids are cached per thread. A fork gives the surviving thread a new id and none of
// its parent's locks, so the cache and the depths are keyed by a generation that the child
// side of fork advances.
std::atomic<uint32_t> g_forkGeneration{1};
struct TidCache {
    uint32_t tid = 0;
    uint32_t generation = 0;
};
thread_local TidCache t_tid;

void OnForkChild() { g_forkGeneration.fetch_add(1, std::memory_order_relaxed); }
[[maybe_unused]] const int g_atforkRegistered = pthread_atfork(nullptr, nullptr, OnForkChild);

} // namespace

namespace vyra_queue {

uint32_t SelfTid()
{
    const uint32_t generation = g_forkGeneration.load(std::memory_order_relaxed);
    if (t_tid.generation != generation) {
        t_tid.tid = static_cast<uint32_t>(syscall(SYS_gettid)) & kOwnerMask;
        t_tid.generation = generation;
        for (HeldDepth &h : t_held) {
            h = HeldDepth{nullptr, 0};
        }
    }
    return t_tid.tid;
}

} // namespace vyra_queue

namespace {

using vyra_queue::SelfTid;

HeldDepth *FindHeld(const OsProcessMutex *mutex)
{
    for (HeldDepth &h : t_held) {
        if (h.mutex == mutex) {
            return &h;
        }
    }
    return nullptr;
}

// How long a locker sleeps before it looks whether the holder still lives. Holders keep
// these locks for a few stores, so a live holder has long let go by then.
constexpr long kHolderCheckNs = 50L * 1000 * 1000;

long FutexWait(uint32_t *word, uint32_t expected, const timespec *timeout = nullptr)
{
    return syscall(SYS_futex, word, FUTEX_WAIT, expected, timeout, nullptr, 0);
}

void FutexWake(uint32_t *word, int count)
{
    syscall(SYS_futex, word, FUTEX_WAKE, count, nullptr, nullptr, 0);
}

uint32_t Load(const uint32_t *word) { return __atomic_load_n(word, __ATOMIC_ACQUIRE); }

bool Cas(uint32_t *word, uint32_t expected, uint32_t desired)
{
    return __atomic_compare_exchange_n(word, &expected, desired, false, __ATOMIC_ACQ_REL,
                                       __ATOMIC_RELAXED);
}

void CpuRelax() { __builtin_ia32_pause(); }

// True when no thread of that id runs any more: none exists, or what exists is the
// unreaped remains of a killed process (a zombie keeps its id until its parent waits).
bool HolderGone(uint32_t tid)
{
    char path[32];
    snprintf(path, sizeof(path), "/proc/%u/stat", tid);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return true;
        }
        // No /proc to ask: the kernel still tells whether the id exists.
        return kill(static_cast<pid_t>(tid), 0) != 0 && errno == ESRCH;
    }
    char stat[512];
    ssize_t n = read(fd, stat, sizeof(stat) - 1);
    close(fd);
    if (n <= 0) {
        return n == 0 || errno == ESRCH; // the task went while we read
    }
    stat[n] = '\0';
    // "tid (name) S ...": the name may hold anything, the state follows its last ')'.
    const char *nameEnd = strrchr(stat, ')');
    if (nameEnd == nullptr || nameEnd[1] != ' ') {
        return false;
    }
    const char state = nameEnd[2];
    return state == 'Z' || state == 'X' || state == 'x';
}

// Looks at a held lock word before sleeping on it, and the most pauses between two looks.
constexpr uint32_t kSpinLooks = 40;
constexpr uint32_t kSpinMaxPauses = 8;

// Takes the mutex; *deadHolder gets the id of a dead holder it was taken over from.
void AcquireSlow(OsProcessMutex *mutex, uint32_t tid, uint32_t *deadHolder)
{
    // Critical sections here are a few stores long: spinning some microseconds usually sees
    // the owner leave and saves a sleep and a wake, also when another locker sleeps already
    // (once one has slept, the waiters bit stays set until an unlock finds nobody; stopping
    // the spin at that bit made every later contention sleep too). The looks are spaced out
    // more and more, so that a spinner does not take the line from the holder again and
    // again in the middle of its stores.
    uint32_t pauses = 1;
    for (uint32_t look = 0; look < kSpinLooks; ++look) {
        const uint32_t v = Load(&mutex->word);
        if ((v & kOwnerMask) == 0 && Cas(&mutex->word, v, v | tid)) {
            return;
        }
        for (uint32_t i = 0; i < pauses; ++i) {
            CpuRelax();
        }
        if (pauses < kSpinMaxPauses) {
            pauses *= 2;
        }
    }
    for (;;) {
        uint32_t v = Load(&mutex->word);
        if ((v & kOwnerMask) == 0) {
            // Taken after a wait: keep the waiters bit, others may still sleep.
            if (Cas(&mutex->word, v, (v & kRecursive) | kWaiters | tid)) {
                return;
            }
            continue;
        }
        if ((v & kWaiters) == 0) {
            if (!Cas(&mutex->word, v, v | kWaiters)) {
                continue;
            }
            v |= kWaiters;
        }
        const timespec bound{0, kHolderCheckNs};
        if (FutexWait(&mutex->word, v, &bound) != 0 && errno == ETIMEDOUT) {
            const uint32_t holder = v & kOwnerMask;
            // Still the same holder after a whole bound: is it still alive? Of several
            // lockers that find it dead, the one whose exchange succeeds takes over.
            if ((Load(&mutex->word) & kOwnerMask) == holder && HolderGone(holder) &&
                Cas(&mutex->word, v, (v & kRecursive) | kWaiters | tid)) {
                *deadHolder = holder;
                return;
            }
        }
    }
}

int Init(OsProcessMutex *mutex, uint32_t flags)
{
    if (mutex == nullptr) {
        return -1;
    }
    __atomic_store_n(&mutex->word, flags, __ATOMIC_RELEASE);
    return 0;
}

} // namespace

extern "C" int OsProcessMutexInit(OsProcessMutex *mutex) { return Init(mutex, 0); }

extern "C" int OsProcessMutexInitRecursive(OsProcessMutex *mutex) { return Init(mutex, kRecursive); }

namespace vyra_queue {

int LockTakingOver(OsProcessMutex *mutex, uint32_t *deadHolder)
{
    *deadHolder = 0;
    if (mutex == nullptr) {
        return -1;
    }
    const uint32_t tid = SelfTid();
    // A free plain mutex is taken with one exchange: reading the word first would fetch its
    // cache line shared and the exchange fetch it again for writing, two transfers of a line
    // that the other side of a queue has usually just written. A failed exchange still
    // tells what the word holds.
    uint32_t v = 0;
    if (__atomic_compare_exchange_n(&mutex->word, &v, tid, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        return 0;
    }
    const bool recursive = (v & kRecursive) != 0;
    if ((v & kOwnerMask) == tid) {
        if (!recursive) {
            return EDEADLK;
        }
        HeldDepth *held = FindHeld(mutex);
        if (held == nullptr || held->depth == UINT32_MAX) {
            return EAGAIN;
        }
        ++held->depth;
        return 0;
    }
    HeldDepth *slot = nullptr;
    if (recursive) {
        slot = FindHeld(nullptr);
        if (slot == nullptr) {
            return EAGAIN; // this thread holds too many recursive mutexes
        }
    }
    const uint32_t flags = v & kRecursive;
    if (!Cas(&mutex->word, flags, flags | tid)) {
        AcquireSlow(mutex, tid, deadHolder);
    }
    if (slot != nullptr) {
        slot->mutex = mutex;
        slot->depth = 1;
    }
    return 0;
}

void WakeLockWaiter(OsProcessMutex *mutex) { FutexWake(&mutex->word, 1); }

} // namespace vyra_queue

namespace {

// Callers of the public calls learn of a take-over only from the log; the queues' own
// locking names the queue instead.
void ReportTakeOver(OsProcessMutex *mutex, uint32_t deadHolder)
{
    if (deadHolder != 0) {
        QLOG(QLOG_ERROR, "process mutex %p recovered: its holder (tid %u) died holding it\r\n",
             static_cast<void *>(mutex), deadHolder);
    }
}

} // namespace

extern "C" int OsProcessMutexLock(OsProcessMutex *mutex)
{
    uint32_t deadHolder = 0;
    const int rc = vyra_queue::LockTakingOver(mutex, &deadHolder);
    ReportTakeOver(mutex, deadHolder);
    return rc;
}

extern "C" int OsProcessMutexTimedLock(OsProcessMutex *mutex) { return OsProcessMutexLock(mutex); }

extern "C" int OsProcessMutexUnlock(OsProcessMutex *mutex)
{
    if (mutex == nullptr) {
        return -1;
    }
    const uint32_t v = Load(&mutex->word);
    if ((v & kOwnerMask) != SelfTid()) {
        return EPERM;
    }
    if ((v & kRecursive) != 0) {
        HeldDepth *held = FindHeld(mutex);
        if (held != nullptr && held->depth > 1) {
            --held->depth;
            return 0;
        }
        if (held != nullptr) {
            held->mutex = nullptr;
            held->depth = 0;
        }
    }
    const uint32_t old = __atomic_exchange_n(&mutex->word, v & kRecursive, __ATOMIC_RELEASE);
    if ((old & kWaiters) != 0) {
        FutexWake(&mutex->word, 1);
    }
    return 0;
}

extern "C" int OsProcessCondInit(OsProcessCond *cond)
{
    if (cond == nullptr) {
        return -1;
    }
    __atomic_store_n(&cond->seq, 0, __ATOMIC_RELEASE);
    return 0;
}

namespace vyra_queue {

int CondWaitTakingOver(OsProcessCond *cond, OsProcessMutex *mutex, uint32_t *deadHolder)
{
    *deadHolder = 0;
    if (cond == nullptr || mutex == nullptr) {
        return -1;
    }
    // Register while the mutex is held, then let go of it.
    uint32_t v = __atomic_add_fetch(&cond->seq, 1, __ATOMIC_ACQ_REL);
    const uint32_t seq = v & ~kCondWaiterMask;
    int rc = OsProcessMutexUnlock(mutex);
    if (rc != 0) {
        // Not waiting after all: off the count again, unless a signaller took it off already.
        while ((v & ~kCondWaiterMask) == seq && !Cas(&cond->seq, v, v - 1)) {
            v = Load(&cond->seq);
        }
        return rc;
    }
    for (;;) {
        const long r = FutexWait(&cond->seq, v);
        const bool interrupted = r != 0 && errno == EINTR;
        v = Load(&cond->seq);
        // Other waiters coming and going change the count, not the sequence. A new sequence
        // means a signaller has taken this waiter (or one that left already) off the count.
        if ((v & ~kCondWaiterMask) != seq) {
            break;
        }
        // A signal handler ran: the caller re-checks, as after any wake. Leaving without a
        // signal, this waiter takes itself off the count, unless a signal comes first.
        if (interrupted) {
            if (Cas(&cond->seq, v, v - 1)) {
                break;
            }
            continue;
        }
        // Woken although the sequence is the one this waiter registered under: the wake was
        // meant for a waiter of an earlier sequence, whom the signaller took off the count.
        // Pass it on so that waiter does not sleep on uncounted.
        if (r == 0) {
            FutexWake(&cond->seq, 1);
        }
    }
    return LockTakingOver(mutex, deadHolder);
}

} // namespace vyra_queue

extern "C" int OsProcessCondWait(OsProcessCond *cond, OsProcessMutex *mutex)
{
    uint32_t deadHolder = 0;
    const int rc = vyra_queue::CondWaitTakingOver(cond, mutex, &deadHolder);
    ReportTakeOver(mutex, deadHolder);
    return rc;
}

namespace {

int Wake(OsProcessCond *cond, int count)
{
    if (cond == nullptr) {
        return -1;
    }
    uint32_t v = Load(&cond->seq);
    for (;;) {
        const uint32_t waiting = v & kCondWaiterMask;
        if (waiting == 0) {
            return 0;
        }
        const uint32_t woken = static_cast<uint32_t>(count) < waiting ? static_cast<uint32_t>(count) : waiting;
        // The sequence wraps within its bits; the count below it is never borrowed from.
        if (__atomic_compare_exchange_n(&cond->seq, &v, (v - woken) + kCondSeqStep, false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE)) {
            break;
        }
    }
    FutexWake(&cond->seq, count);
    return 0;
}

} // namespace

extern "C" int OsProcessCondSignal(OsProcessCond *cond) { return Wake(cond, 1); }

extern "C" int OsProcessCondBroadcast(OsProcessCond *cond) { return Wake(cond, INT_MAX); }
