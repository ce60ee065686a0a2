/*
 * The relative/absolute timer service: the thread "OS_TIMER_TASK" rounds on a 10 ms grid and
 * drives the tick hooks, sleeping through the ticks on which no hook has work (to the next
 * relative expiry, the next second's absolute scan, or a request posted meanwhile); the relative hook (every tick) runs a hashed wheel of 1024
 * buckets, the absolute hook (every 100 ticks) matches calendar patterns against local
 * time. Callers only validate handles and post tasklets; every list change and every
 * callback happens on the timer thread.
 *
 * Lock order: index lock, then tasklet lock. Tasklets run with the tasklet lock held, so
 * nothing that runs as a tasklet takes an index lock; the counters they change are
 * atomics.
 */
#include <errno.h>
#include <pthread.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "boundsafe.h"
#include "timer_internal.h"
#include "timer_seam.h"
#include "vyra_os_mem.h"
#include "vyra_os_thread.h"
#include "vyra_os_time.h"
#include "vyra_os_timer.h"

namespace vyra_timer {
// Turns caller requests into timer callbacks on one thread. An API call checks its handle under
// the table's index lock, posts a tasklet that carries the record's address, and wakes the thread
// through PetimerKick. The thread parks, sleeps or waits for manual steps, then hands the passed
// ticks to the hooks, which run the tasklets and fire what is due. Records are freed by tasklets,
// by the shutdown sweep, or by a create that found no slot. Locks nest as start lock, relative
// index lock, absolute index lock, tasklet lock; the step lock may be taken while an index lock is
// held, not the other way round.
void PetimerAdvanceHooks(uint32_t ticks);

namespace {

// Must stay a power of two, and equal to 1 << kRoundShift, because buckets are picked by mask and
// rounds by shift. One lap is 1024 ticks of 10 ms, or 10.24 s.
constexpr uint32_t kBuckets = 1024;
constexpr uint32_t kBucketMask = kBuckets - 1;
constexpr uint32_t kRoundShift = 10;
constexpr uint32_t kAbsHookPeriod = 100;
constexpr uint32_t kRelHookPeriod = 1;
constexpr uint32_t kLiveLimit = 1999;       /* a count above this refuses a create */
constexpr uint32_t kSlowCallbackMs = 100;
constexpr uint32_t kRoundUs = 10000;
constexpr size_t kFileNameSize = 64;

// Macros rather than direct calls, so that __LINE__ is the line of the allocation or release
// itself.
#define TIMER_ALLOC(size) TimerAlloc((size), (uint32_t)__LINE__)
#define TIMER_FREE(p) TimerFree((p), (uint32_t)__LINE__)

/* ---- Handle tables ---- */

/* A slot in use holds its record's address; free slots chain through themselves. */
struct HandleTable {
    // A handle given to callers is the address of a slot in this array, not the address of the
    // record.
    uintptr_t *slots = nullptr;
    uint32_t size = 0;
    uintptr_t *head = nullptr;   /* g_pRelHead / g_pAbsHead */
    uintptr_t *tail = nullptr;   /* g_pRelTail / g_pAbsTail */
    std::mutex indexLock;

    // Besides bounding a handle, this tells free slots from used ones: a free slot holds an
    // address inside the array or 0, a record lies outside it.
    bool Inside(uintptr_t addr) const {
        uintptr_t base = reinterpret_cast<uintptr_t>(slots);
        return slots != nullptr && addr >= base && addr < base + size * sizeof(uintptr_t);
    }
    bool Create(uint32_t count) {
        slots = static_cast<uintptr_t *>(TIMER_ALLOC(sizeof(uintptr_t) * count));
        if (slots == nullptr) {
            return false;
        }
        size = count;
        // Chains each slot to the next. The last one keeps the 0 that TimerAlloc left there, which
        // ends the chain and makes Valid refuse it.
        for (uint32_t i = 0; i + 1 < count; ++i) {
            slots[i] = reinterpret_cast<uintptr_t>(&slots[i + 1]);
        }
        head = &slots[0];
        tail = &slots[count - 1];
        return true;
    }
    // Also works on a table whose Create failed or never ran, since TimerFree ignores null.
    void Destroy() {
        TIMER_FREE(slots);
        slots = nullptr;
        size = 0;
        head = tail = nullptr;
    }
    /* Index lock held. The record address of a valid handle, else 0. */
    uintptr_t Valid(void *handle) const {
        uintptr_t addr = reinterpret_cast<uintptr_t>(handle);
        // The range and alignment tests come before the read, so an arbitrary pointer is never
        // dereferenced.
        if (!Inside(addr) || (addr - reinterpret_cast<uintptr_t>(slots)) % sizeof(uintptr_t) != 0) {
            return 0;
        }
        uintptr_t value = *reinterpret_cast<uintptr_t *>(addr);
        // A value inside the array is a free-list link and 0 is the free tail, so both mean that
        // no timer owns the slot. A handle kept after its free is therefore refused while the slot
        // stays on the free list.
        return (value != 0 && !Inside(value)) ? value : 0;
    }
    /* Index lock held. */
    uintptr_t *Take(uintptr_t record) {
        uintptr_t *slot = head;
        if (slot == nullptr) {
            return nullptr;
        }
        head = reinterpret_cast<uintptr_t *>(*slot);
        // The last free slot was taken. The tail must go too, or the next Put would write a link
        // into a slot that now holds a record.
        if (head == nullptr) {
            tail = nullptr;
        }
        *slot = record;
        return slot;
    }
    /* Index lock held; the slot goes to the tail so it is reused as late as possible. */
    void Put(uintptr_t *slot) {
        *slot = 0;
        // With a tail the old tail links to this slot; without one the list was empty and the slot
        // becomes the head as well.
        if (tail != nullptr) {
            *tail = reinterpret_cast<uintptr_t>(slot);
        } else {
            head = slot;
        }
        tail = slot;
    }
    uint32_t IndexOf(const uintptr_t *slot) const { return (uint32_t)(slot - slots); }
};

/* Never destroyed: the timer thread may still use these at process exit. */
HandleTable &g_relTable = *new HandleTable;
HandleTable &g_absTable = *new HandleTable;
// Changed under the index lock on create and free, so the limit check and the increment in a
// create cannot interleave with another create.
std::atomic<uint32_t> g_reltmNum{0};
// Raised under the index lock but lowered in AbsReleaseTasklet, so a freed absolute timer counts
// as live until the timer thread has released it.
std::atomic<uint32_t> g_abstmNum{0};
// Read when the service starts to size the handle table, which is why the setter has no effect on
// a running service.
uint32_t g_ulMaxReltmNum = OS_TIMER_MAX_NUM;
uint32_t g_ulMaxAbstmNum = OS_TIMER_MAX_NUM;

/* ---- Records ---- */

struct RelTimer {
    // RelOf casts a Link pointer straight to the record, which works only while this member is at
    // offset 0.
    Link link;                      /* first */
    // Written by RelStartTasklet on the timer thread and read again for each re-arm, so a period
    // keeps the interval of the last start that ran.
    uint32_t interval;              /* ms */
    // The largest interval gives 429496730 ticks, or 419430 rounds, which fits the 19 bits. On a
    // far list the rounds are relative to the entry before, not absolute.
    uint32_t position;              /* bits 0-9 bucket, 10-28 rounds */
    OsTimerFunc callback;
    // Atomic because StopTimer reads it on a caller's thread while a start tasklet may be storing
    // a new pointer.
    std::atomic<void *> userData;
    uint32_t mode;
    // Tells RelUnlink whether the rounds of this entry must be handed on to its successor.
    uint32_t onFarList;
    uint32_t slotIndex;
    // The creator's line and file name, kept for the slow-callback warning.
    uint32_t line;
    char file[kFileNameSize];
};

struct AbsTimer {
    Link link;                      /* first */
    OsTimerFunc callback;
    uint32_t mode;
    // Held in struct tm form, with month 0-11 and years since 1900, so that it compares directly
    // with local time; -1 matches anything.
    struct tm pattern;
    std::atomic<void *> userData;
    uint32_t slotIndex;
};

// Timers less than one lap away go to nearList and fire on the next visit. The others go to
// farList, ordered by the laps still to pass.
struct Bucket {
    Link nearList;
    Link farList;
};

Bucket *g_buckets = nullptr;
// The next bucket to be visited, before masking. It may wrap freely, since 2^32 is a multiple of
// 1024.
uint32_t g_relIndex = 0;            /* timer thread only */
Link g_absActive;                   /* timer thread only */
// The last second already scanned; -1 makes the first scan start at the current second.
int64_t g_absLast = -1;             /* timer thread only */
TskletList g_relTasklets;
TskletList g_absTasklets;

/* ---- Service state ---- */

std::mutex &g_startLock = *new std::mutex;
// Guarded by g_startLock, as is g_timerThread, which has a value only while this is true.
bool g_started = false;
// The API tests it with an index lock held, so a request is either posted before the stop and
// still drained, or refused.
std::atomic<bool> g_stopping{false};   /* set under both index locks */
std::atomic<bool> g_threadRunning{false};
pthread_t g_timerThread;

// Guards the step, parking and sleep state. Enqueue takes it with an index lock held, so code that
// holds it must not take an index lock.
std::mutex &g_stepLock = *new std::mutex;
// Shared by the timer thread and the waiting test helpers, each with its own predicate, so it
// needs notify_all: a single wake-up could reach the wrong waiter.
std::condition_variable &g_stepCv = *new std::condition_variable;
bool g_manualTicks = false;
uint32_t g_stepRounds = 0;
uint32_t g_stepTicks = 1;
/* Parking: with nothing that needs a tick the thread waits without a deadline until a
 * request is posted, a hook is registered or the service stops. g_wakeGen changes on
 * every such event, so one that comes while the thread decides to park is not lost. */
uint64_t g_wakeGen = 0;
bool g_parked = false;
uint64_t g_rounds = 0;       /* timed rounds: the thread's wake-ups */
uint64_t g_parks = 0;
bool g_sleeping = false;     /* in a timed sleep that a posted request ends early */
uint32_t g_sleepTicks = 0;   /* the ticks that sleep was planned for */
/* Timer thread only: the hooks run for ticks slept through before a request posted during the
 * sleep; the request then waits for the next round, which places it from the current tick. */
bool g_holdTasklets = false;
// Replaces the system clock for absolute timers when set; null selects the system clock.
std::atomic<int64_t (*)()> g_wallClock{nullptr};

RelTimer *RelOf(Link *l) { return reinterpret_cast<RelTimer *>(l); }
AbsTimer *AbsOf(Link *l) { return reinterpret_cast<AbsTimer *>(l); }
uint32_t RoundsOf(const RelTimer *t) { return t->position >> kRoundShift; }
// Changes the lap count and leaves the bucket bits, which RelUnlink needs to find the list head.
void SetRounds(RelTimer *t, uint32_t rounds) {
    t->position = (t->position & kBucketMask) | (rounds << kRoundShift);
}

int64_t WallSeconds() {
    int64_t (*clock)() = g_wallClock.load();
    return clock != nullptr ? clock() : OsGetSysTimeSec();
}

/* ---- Relative wheel (timer thread only) ---- */

void RelUnlink(RelTimer *t) {
    if (!ListLinked(&t->link)) {
        return;
    }
    // Far entries store differences, so removing one must add its rounds to the next. With stored
    // rounds 1, 2, 3 the entries are due after 1, 3 and 6 laps; removing the middle one leaves 1
    // and 5, and the last is still due after 6.
    if (t->onFarList) {
        Link *next = t->link.next;
        Bucket &b = g_buckets[t->position & kBucketMask];
        // The list head is not a timer, so the last entry has nobody to pass its rounds to.
        if (next != &b.farList) {
            RelTimer *after = RelOf(next);
            SetRounds(after, RoundsOf(after) + RoundsOf(t));
        }
    }
    ListUnlink(&t->link);
    t->onFarList = 0;
}

// The bucket at g_relIndex is the next one visited, so a timer of n ticks fires after n other
// visits. With index 5 and 3 ticks it goes to bucket 8, and buckets 5, 6 and 7 pass first. The
// record must not be linked when this is called.
void RelPlace(RelTimer *t) {
    uint64_t ticks = RelTimerTicks(t->interval);
    uint32_t bucket = (uint32_t)((g_relIndex + ticks) & kBucketMask);
    Bucket &b = g_buckets[bucket];
    if (ticks < kBuckets) {
        t->position = bucket;
        t->onFarList = 0;
        ListAppend(&b.nearList, &t->link);
        return;
    }
    // 2500 ticks give 2 rounds and a bucket 452 ahead: two visits count the rounds down and the
    // third fires, after 452 + 2048 ticks.
    uint32_t rounds = (uint32_t)(ticks >> kRoundShift);
    t->onFarList = 1;
    for (Link *l = b.farList.next; l != &b.farList; l = l->next) {
        RelTimer *e = RelOf(l);
        // Inserts before the first entry due later and takes the new rounds off that entry's
        // difference. Adding 4 to stored 1, 5 (due after 1 and 6) leaves 3 at the second entry and
        // gives 1, 3, 2. Equal entries are passed, so timers due together keep their order of
        // placing.
        if (RoundsOf(e) > rounds) {
            SetRounds(e, RoundsOf(e) - rounds);
            t->position = bucket | (rounds << kRoundShift);
            ListInsertBefore(l, &t->link);
            return;
        }
        rounds -= RoundsOf(e);
    }
    t->position = bucket | (rounds << kRoundShift);
    ListAppend(&b.farList, &t->link);
}

// Unlinking first keeps the record from being linked twice; it does nothing for a timer that is
// not in the wheel.
void RelRearmTasklet(void *arg) {
    RelTimer *t = static_cast<RelTimer *>(arg);
    RelUnlink(t);
    RelPlace(t);
}

// The last tasklet to touch the record. Its slot was cleared under the index lock before this was
// posted, so no later request can name the record.
void RelReleaseTasklet(void *arg) {
    RelTimer *t = static_cast<RelTimer *>(arg);
    RelUnlink(t);
    TIMER_FREE(t);
}

// Unlinks before the callback, so the loops in RelHook always advance and a one-shot timer can be
// started again from its own callback.
void RelFire(RelTimer *t) {
    RelUnlink(t);
    {
        std::lock_guard<std::mutex> lk(g_relTable.indexLock);
        // The handle may have been freed while the timer was still in the wheel. The record itself
        // is still readable, because its release tasklet runs on this same thread.
        if (g_relTable.Valid(&g_relTable.slots[t->slotIndex]) != reinterpret_cast<uintptr_t>(t)) {
            return;   /* freed: never called again */
        }
        // Posted under the index lock after the validity check, so the release from a later free
        // is queued after it. TskletInvokefirst is used because a stop already waiting has to run
        // after the re-arm, or it would be undone.
        if (t->mode == OS_RELTIMER_MODE_PERIOD && !g_stopping.load()) {
            TskletInvokefirst(&g_relTasklets, RelRearmTasklet, t);
        }
    }
    uint32_t start = OsGetSysRunTime();
    // No index lock is held here, so the callback may create, start, stop or free timers, this one
    // included.
    t->callback(t->userData.load());
    // Unsigned subtraction stays right when the millisecond counter wraps.
    uint32_t took = OsGetSysRunTime() - start;
    if (took > kSlowCallbackMs) {
        TraceRaw("warning: timer_timeout_proc execution time is too long! timer[%s:%d] takes time %d\n",
                 t->file, (int)t->line, (int)took);
    }
    if (t->mode == OS_RELTIMER_MODE_ONCE_FREE) {
        std::lock_guard<std::mutex> lk(g_relTable.indexLock);
        uintptr_t *slot = &g_relTable.slots[t->slotIndex];
        // The callback may have freed the handle itself. Checking again keeps the slot from being
        // put on the free list twice and the record from being released twice.
        if (g_relTable.Valid(slot) == reinterpret_cast<uintptr_t>(t)) {
            g_relTable.Put(slot);
            g_reltmNum--;
            TskletInvokelater(&g_relTasklets, RelReleaseTasklet, t);
        }
    }
}

// Tasklets run before the buckets are visited and not between ticks, so the wheel gains no timer
// while it is being walked.
void RelHook(uint32_t ticks) {
    if (!g_holdTasklets) {
        TskletInvokeall(&g_relTasklets);
    }
    for (uint32_t i = 0; i < ticks; ++i) {
        Bucket &b = g_buckets[g_relIndex & kBucketMask];
        while (!ListEmpty(&b.nearList)) {
            Link *l = b.nearList.next;
            // A broken link cannot be followed, so the bucket is emptied to keep the loop from
            // running forever.
            if (l == nullptr || l->next == nullptr) {
                TMR_TRACE(kError, "timer->list is null.");
                ListInit(&b.nearList);
                break;
            }
            RelFire(RelOf(l));
        }
        while (!ListEmpty(&b.farList)) {
            RelTimer *first = RelOf(b.farList.next);
            // Only the first entry is counted down, since the others are relative to it. An entry
            // at 0 fires, and the loop then fires or counts down its successor on the same visit.
            if (RoundsOf(first) > 0) {
                SetRounds(first, RoundsOf(first) - 1);
                break;
            }
            RelFire(first);
        }
        g_relIndex++;
    }
}

/* ---- Absolute timers (timer thread only) ---- */

bool Matches(const struct tm &pattern, const struct tm &now) {
    return (pattern.tm_sec == -1 || pattern.tm_sec == now.tm_sec) &&
           (pattern.tm_min == -1 || pattern.tm_min == now.tm_min) &&
           (pattern.tm_hour == -1 || pattern.tm_hour == now.tm_hour) &&
           (pattern.tm_mday == -1 || pattern.tm_mday == now.tm_mday) &&
           (pattern.tm_mon == -1 || pattern.tm_mon == now.tm_mon) &&
           (pattern.tm_year == -1 || pattern.tm_year == now.tm_year);
}

// Lowers the count here, not at the free, so the record stays counted for as long as it exists.
void AbsReleaseTasklet(void *arg) {
    AbsTimer *t = static_cast<AbsTimer *>(arg);
    ListUnlink(&t->link);
    TIMER_FREE(t);
    g_abstmNum--;
}

/* Calls a matching timer; false when it is done for this scan. */
bool AbsFire(AbsTimer *t) {
    {
        std::lock_guard<std::mutex> lk(g_absTable.indexLock);
        // Tested before every call, so a periodic timer that frees itself in its callback is not
        // called for a later second of the same scan.
        if (g_absTable.Valid(&g_absTable.slots[t->slotIndex]) != reinterpret_cast<uintptr_t>(t)) {
            return false;
        }
    }
    t->callback(t->userData.load());
    if (t->mode == OS_RELTIMER_MODE_ONCE_FREE) {
        std::lock_guard<std::mutex> lk(g_absTable.indexLock);
        uintptr_t *slot = &g_absTable.slots[t->slotIndex];
        if (g_absTable.Valid(slot) == reinterpret_cast<uintptr_t>(t)) {
            g_absTable.Put(slot);
            TskletInvokelater(&g_absTasklets, AbsReleaseTasklet, t);
        }
        return false;
    }
    // Leaves the active list but keeps its handle, so it can be started again. A start posted by
    // the callback runs at a later scan, after this unlink.
    if (t->mode == OS_RELTIMER_MODE_ONCE) {
        ListUnlink(&t->link);
        return false;
    }
    return true;
}

void AbsHook(uint32_t) {
    // Requests for absolute timers run here, so a start or stop can take up to one scan period to
    // take effect.
    if (!g_holdTasklets) {
        TskletInvokeall(&g_absTasklets);
    }
    int64_t now = WallSeconds();
    // Catches up on at most 60 missed seconds. With the last scan at 100, a scan at 103 tries 101,
    // 102 and 103, while one at 161 tries only 161. If the clock went back, the difference is
    // negative and huge as unsigned, so only the current second is tried.
    if ((uint64_t)(now - g_absLast) >= 61u) {
        g_absLast = now - 1;
    }
    Link *l = g_absActive.next;
    while (l != &g_absActive) {
        // Saved now because AbsFire may unlink a one-shot timer.
        Link *next = l->next;
        AbsTimer *t = AbsOf(l);
        // A periodic timer is called once for each matching second since the last scan, so a late
        // scan may call it several times.
        for (int64_t s = g_absLast + 1; s <= now; ++s) {
            struct tm local;
            if (OsLocalTimeS(&local, &s) == nullptr || !Matches(t->pattern, local)) {
                continue;
            }
            if (!AbsFire(t)) {
                break;
            }
        }
        l = next;
    }
    g_absLast = now;
}

/* ---- Service start and stop ---- */

void ReleaseAll() {
    // Takes both index locks itself, so the caller must hold neither. It runs on the timer thread
    // at its end, or in PetimerStart when no thread could be created.
    std::lock_guard<std::mutex> rel(g_relTable.indexLock);
    std::lock_guard<std::mutex> abs(g_absTable.indexLock);
    PetimerDeregisterTickhook(RelHook);
    for (uint32_t i = 0; i < g_relTable.size; ++i) {
        // Frees the records whose handles callers still hold; those already given up have left the
        // table and belong to their release tasklets.
        uintptr_t v = g_relTable.Valid(&g_relTable.slots[i]);
        if (v != 0) {
            TIMER_FREE(reinterpret_cast<void *>(v));
        }
    }
    g_relTable.Destroy();
    TskletDelinit(&g_relTasklets);
    TIMER_FREE(g_buckets);
    g_buckets = nullptr;
    g_reltmNum = 0;
    PetimerDeregisterTickhook(AbsHook);
    for (uint32_t i = 0; i < g_absTable.size; ++i) {
        uintptr_t v = g_absTable.Valid(&g_absTable.slots[i]);
        if (v != 0) {
            TIMER_FREE(reinterpret_cast<void *>(v));
        }
    }
    g_absTable.Destroy();
    TskletDelinit(&g_absTasklets);
    ListInit(&g_absActive);
    g_abstmNum = 0;
}

// Takes the list's lock because callers append from their own threads.
bool TaskletsPending(TskletList *list) {
    pthread_mutex_lock(&list->lock);
    bool pending = list->head.next != &list->head;
    pthread_mutex_unlock(&list->lock);
    return pending;
}

/* Timer thread only: no hook but the service's own, no request waiting, no relative
 * timer in the wheel and no absolute timer active, so no tick would do anything. */
bool NothingDue() {
    if (!PetimerHooksOnly(RelHook, AbsHook) || TaskletsPending(&g_relTasklets) ||
        TaskletsPending(&g_absTasklets) || !ListEmpty(&g_absActive)) {
        return false;
    }
    // Timers that were created but are not running are in no bucket and do not keep the thread
    // awake.
    for (uint32_t i = 0; i < kBuckets; ++i) {
        if (!ListEmpty(&g_buckets[i].nearList) || !ListEmpty(&g_buckets[i].farList)) {
            return false;
        }
    }
    return true;
}

/* Parks the thread while nothing is due; true when it parked. */
bool ParkWhileIdle() {
    uint64_t gen;
    {
        std::lock_guard<std::mutex> lk(g_stepLock);
        // Read before NothingDue looks. A request that arrives after the look has changed the
        // generation by the time it is compared again under the lock, so the thread does not park
        // on it.
        gen = g_wakeGen;
    }
    if (!NothingDue()) {
        return false;
    }
    std::unique_lock<std::mutex> lk(g_stepLock);
    if (g_wakeGen != gen || g_stopping.load() || g_manualTicks) {
        return false;
    }
    g_parked = true;
    g_parks++;
    g_stepCv.notify_all();
    g_stepCv.wait(lk, [gen] { return g_wakeGen != gen || g_stopping.load() || g_manualTicks; });
    g_parked = false;
    /* An absolute timer started now looks back no further than a running thread would
     * have: its last scan was at most a second ago. */
    int64_t wall = WallSeconds();
    if (g_absLast < wall - 1) {
        g_absLast = wall - 1;
    }
    return true;
}

// One lap, the farthest that RelTicksToWork looks ahead. With timers waiting, the thread wakes at
// least every 10.24 s.
constexpr uint32_t kMaxSleepTicks = kBuckets;

/* Timer thread only: in how many ticks the relative wheel has work. The hook visits one bucket
 * a tick, in order, so the ticks before a bucket with a timer to fire (a near one, or a far one
 * whose rounds are spent) can be slept through and visited together; a far timer's rounds count
 * down as its bucket is passed. */
uint32_t RelTicksToWork() {
    for (uint32_t k = 1; k <= kBuckets; ++k) {
        // The k-th tick from now visits this bucket. With index 5 and a near timer in bucket 8 the
        // result is 4, and RelHook(4) visits 5, 6, 7 and 8.
        Bucket &b = g_buckets[(g_relIndex + k - 1u) & kBucketMask];
        if (!ListEmpty(&b.nearList)) {
            return k;
        }
        if (!ListEmpty(&b.farList) && RoundsOf(RelOf(b.farList.next)) == 0) {
            return k;
        }
    }
    // Nothing fires within a lap, so a whole lap is slept; passing the buckets then takes one
    // round off each far list.
    return kBuckets;
}

uint32_t HookTicksToWork(PetimerHookFunc func, uint32_t period, uint32_t counter) {
    if (func == RelHook) {
        return RelTicksToWork();
    }
    // Without an active timer a scan would find nothing, so it does not shorten the sleep.
    if (func == AbsHook && ListEmpty(&g_absActive)) {
        return kMaxSleepTicks;
    }
    // A period of 100 with a counter of 37 leaves 63 ticks; a counter that has reached the period
    // is due on the next tick.
    return counter >= period ? 1u : period - counter;
}

/* Timer thread only: ticks to the next one on which anything is due; 1 while a request waits. */
uint32_t TicksToNextWork() {
    if (TaskletsPending(&g_relTasklets) || TaskletsPending(&g_absTasklets)) {
        return 1;
    }
    return PetimerTicksToNextHookWork(HookTicksToWork, kMaxSleepTicks);
}

/* Sleeps to the grid boundary waitUs ahead and `ticks - 1` rounds further; a posted request, a
 * stop or manual ticking ends it early. True when it was ended by a request. */
bool SleepRounds(uint32_t waitUs, uint32_t ticks) {
    // A wait of 4000 us with 3 ticks sleeps 24 ms: to the boundary 4 ms ahead and then two full
    // rounds.
    uint64_t us = (uint64_t)waitUs + (uint64_t)(ticks - 1u) * kRoundUs;
    // The steady clock keeps changes of the system time from stretching or cutting the sleep.
    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
    std::unique_lock<std::mutex> lk(g_stepLock);
    uint64_t gen = g_wakeGen;
    g_sleeping = true;
    g_sleepTicks = ticks;
    g_stepCv.notify_all();
    bool woken = g_stepCv.wait_until(lk, until, [gen] {
        return g_wakeGen != gen || g_stopping.load() || g_manualTicks;
    });
    g_sleeping = false;
    return woken && g_wakeGen != gen;
}

void *TimerThreadMain(void *) {
    pthread_setname_np(pthread_self(), "OS_TIMER_TASK");
    uint32_t last = OsGetSysRunTime();
    int32_t drift = 0;
    while (!g_stopping.load()) {
        {
            std::unique_lock<std::mutex> lk(g_stepLock);
            if (g_manualTicks) {
                g_stepCv.wait(lk, [] { return g_stopping.load() || !g_manualTicks || g_stepRounds > 0; });
                while (g_stepRounds > 0 && !g_stopping.load()) {
                    uint32_t ticks = g_stepTicks;
                    // Released while the hooks run, because callbacks that post requests take this
                    // lock in PetimerKick. The count drops only afterwards, so a stepping test
                    // returns once the callbacks are done.
                    lk.unlock();
                    PetimerAdvanceHooks(ticks);
                    lk.lock();
                    g_stepRounds--;
                }
                g_stepRounds = 0;
                g_stepCv.notify_all();
                // Time spent in manual mode must not turn into ticks, so the grid starts again
                // from here.
                last = OsGetSysRunTime();
                drift = 0;
                continue;
            }
        }
        if (ParkWhileIdle()) {
            /* The idle time counts no ticks: the wheel is empty, so none was due, and the
             * next request is placed from the tick on which it runs, as before. */
            last = OsGetSysRunTime();
            drift = 0;
            continue;
        }
        {
            std::lock_guard<std::mutex> lk(g_stepLock);
            g_rounds++;
        }
        uint32_t now = OsGetSysRunTime();
        // The time since the last wake-up, mostly spent in hooks and callbacks. Its whole tens of
        // milliseconds become extra ticks, and the remainder shortens the next wait.
        uint32_t elapsed = now - last;
        uint32_t waitUs = PetimerRoundWaitUs(elapsed);
        uint32_t ticks = TicksToNextWork();
        bool kicked = SleepRounds(waitUs, ticks);
        uint32_t after = OsGetSysRunTime();
        /* The grid boundaries crossed: the first one waitUs after now, then one every round. */
        uint32_t sleptMs = after - now;
        // With a wait of 7000 us, a sleep of 25 ms crosses the boundaries at 7 and 17 ms, which
        // makes 2; a sleep of 5 ms crosses none.
        uint32_t crossed = sleptMs * 1000u < waitUs ? 0u : 1u + (sleptMs * 1000u - waitUs) / kRoundUs;
        // Ticks beyond the planned ones are not lost: the lateness goes into drift and comes back
        // as extra ticks.
        if (crossed > ticks) {
            crossed = ticks;
        }
        if (crossed == 0u) {
            continue;   /* a request came before the first tick: the grid stays where it was */
        }
        // Planned sleep less actual sleep in ms, so oversleeping is negative. A 7 ms wait planned
        // for one tick that lasted 25 ms adds -18, which yields one extra tick and leaves -8.
        drift += (int32_t)(now - after) + (int32_t)(waitUs / 1000u) + (int32_t)((crossed - 1u) * 10u);
        int32_t extra = PetimerRoundExtraTicks(elapsed, &drift);
        last = after;
        if (extra >= 0) {
            g_holdTasklets = kicked;
            PetimerAdvanceHooks((uint32_t)extra + crossed);
            g_holdTasklets = false;
            /* What is waiting now (the re-arm of a periodic timer that just fired, a request that
             * came during the sleep) runs on the index the next tick would run it on, since
             * nothing moves the index in between: the next period counts from the same tick,
             * and the thread does not wake a tick later only to run it. */
            TskletInvokeall(&g_relTasklets);
        }
    }
    // No request can be added once stopping is set, so this drain completes the accepted ones,
    // done callbacks included, before their records go.
    TskletInvokeall(&g_relTasklets);
    TskletInvokeall(&g_absTasklets);
    ReleaseAll();
    {
        // Changed under the step lock so that a test waiting for a step sees the end of the thread
        // and does not wait forever.
        std::lock_guard<std::mutex> lk(g_stepLock);
        g_threadRunning = false;
        g_stepRounds = 0;
        g_stepCv.notify_all();
    }
    return nullptr;
}

/* Starts the service once; 0, or -1 while stopping or when it cannot start. */
int32_t PetimerStart(pthread_t *threadId, const pthread_attr_t *attr) {
    std::lock_guard<std::mutex> lk(g_startLock);
    // Also covers the time between the join and the reset in KSOP_StopTimerTask, when the old
    // state may already be gone but g_started is still true.
    if (g_stopping.load()) {
        return -1;
    }
    if (g_started) {
        if (threadId != nullptr) {
            *threadId = g_timerThread;
        }
        return 0;
    }
    {
        std::lock_guard<std::mutex> rel(g_relTable.indexLock);
        std::lock_guard<std::mutex> abs(g_absTable.indexLock);
        ListInit(&g_absActive);
        g_absLast = -1;
        g_relIndex = 0;
        g_buckets = static_cast<Bucket *>(TIMER_ALLOC(sizeof(Bucket) * kBuckets));
        bool ok = g_buckets != nullptr && g_relTable.Create(g_ulMaxReltmNum) &&
                  g_absTable.Create(g_ulMaxAbstmNum) && TskletInit(&g_relTasklets) == 0 &&
                  TskletInit(&g_absTasklets) == 0;
        if (ok) {
            // The lists are circular and end at their own head, so zeroed links would not do as
            // empty lists.
            for (uint32_t i = 0; i < kBuckets; ++i) {
                ListInit(&g_buckets[i].nearList);
                ListInit(&g_buckets[i].farList);
            }
            ok = PetimerRegisterTickhook(AbsHook, kAbsHookPeriod) == 0;
            ok = ok && PetimerRegisterTickhook(RelHook, kRelHookPeriod) == 0;
        }
        // Undoes a partial start, whichever step failed; the releases accept what was never
        // allocated.
        if (!ok) {
            PetimerDeregisterTickhook(RelHook);
            PetimerDeregisterTickhook(AbsHook);
            g_relTable.Destroy();
            g_absTable.Destroy();
            TIMER_FREE(g_buckets);
            g_buckets = nullptr;
            return -1;
        }
    }
    g_threadRunning = true;
    pthread_t tid;
    // The index locks were dropped at the end of the block above, since the new thread and
    // ReleaseAll both need them.
    if (OsPthreadCreate(&tid, attr, TimerThreadMain, nullptr) != 0) {
        g_threadRunning = false;
        ReleaseAll();
        return -1;
    }
    g_timerThread = tid;
    g_started = true;
    if (threadId != nullptr) {
        *threadId = tid;
    }
    TraceRaw("Timer initialize success.\n");
    return 0;
}

/* ---- Requests posted as tasklets ---- */

struct StartRequest {
    RelTimer *timer;
    uint32_t interval;
    void *userData;
};

// Serves both kinds of timer; the tasklet that receives it knows which record type the pointer
// means.
struct StopRequest {
    void *timer;
    OsTimerDoneFunc done;
    void *doneArg;
};

struct AbsStartRequest {
    AbsTimer *timer;
    struct tm pattern;
    void *userData;
};

// Restarting a running timer is allowed: it leaves its old place first and then counts the new
// interval from the current tick.
void RelStartTasklet(void *arg) {
    auto *req = static_cast<StartRequest *>(arg);
    RelTimer *t = req->timer;
    RelUnlink(t);
    t->interval = req->interval;
    t->userData.store(req->userData);
    RelPlace(t);
    TIMER_FREE(req);
}

// Once done is called, no earlier start can make the timer fire, as callbacks and tasklets share
// one thread and the timer has left the wheel.
void RelStopTasklet(void *arg) {
    auto *req = static_cast<StopRequest *>(arg);
    RelUnlink(static_cast<RelTimer *>(req->timer));
    if (req->done != nullptr) {
        req->done(req->doneArg);
    }
    TIMER_FREE(req);
}

void AbsStartTasklet(void *arg) {
    auto *req = static_cast<AbsStartRequest *>(arg);
    AbsTimer *t = req->timer;
    t->pattern = req->pattern;
    t->userData.store(req->userData);
    // A timer that is already active keeps its place in the list and only gets the new pattern and
    // pointer.
    if (!ListLinked(&t->link)) {
        ListPrepend(&g_absActive, &t->link);
    }
    TIMER_FREE(req);
}

// Reports done after the unlink, so later scans no longer reach the timer unless it is started
// again.
void AbsStopTasklet(void *arg) {
    auto *req = static_cast<StopRequest *>(arg);
    ListUnlink(&static_cast<AbsTimer *>(req->timer)->link);
    if (req->done != nullptr) {
        req->done(req->doneArg);
    }
    TIMER_FREE(req);
}

void FreeArgTasklet(void *arg) { TIMER_FREE(arg); }

/* Appends a tasklet from a caller's thread and wakes a parked timer thread for it. */
int32_t Enqueue(TskletList *list, TskletFunc func, void *arg) {
    // Must come before the kick. In the other order the thread could read the new generation, find
    // the list still empty and park with a request waiting.
    int32_t rc = TskletInvokelater(list, func, arg);
    PetimerKick();
    return rc;
}

/* Posts a request for a valid handle (index lock held by the caller). */
int32_t Post(TskletList *list, TskletFunc func, void *req) {
    // Takes ownership of req: the tasklet frees it after use, and a failed post frees it here.
    if (Enqueue(list, func, req) != 0) {
        TIMER_FREE(req);
        errno = ENOMEM;
        return OS_TIMER_ENOMEM;
    }
    return 0;
}

int32_t StopTimer(HandleTable &table, TskletList *list, TskletFunc func, void *handle,
                  OsTimerDoneFunc done, void *doneArg, void **userData, bool relative) {
    std::lock_guard<std::mutex> lk(table.indexLock);
    uintptr_t record = table.Valid(handle);
    if (record == 0 || g_stopping.load()) {
        return OS_TIMER_EINVAL;
    }
    // Gives the pointer of the last start that has run, or null before the first. A start still in
    // the queue has not stored its pointer yet.
    if (userData != nullptr) {
        *userData = relative ? reinterpret_cast<RelTimer *>(record)->userData.load()
                             : reinterpret_cast<AbsTimer *>(record)->userData.load();
    }
    auto *req = static_cast<StopRequest *>(TIMER_ALLOC(sizeof(StopRequest)));
    if (req == nullptr) {
        errno = ENOMEM;
        return OS_TIMER_ENOMEM;
    }
    req->timer = reinterpret_cast<void *>(record);
    req->done = done;
    req->doneArg = doneArg;
    return Post(list, func, req);
}

}  // namespace

/* ---- Shared helpers and seams ---- */

void *TimerAlloc(size_t size, uint32_t line) {
    // Memory comes back zeroed, and the code relies on it: for the end of the free list, for links
    // of timers never started, and for an empty file name.
    void *p = OSMemTypeMallocMon(size, OS_MEM_TYPE_DYN, 0u, line, __FILE__);
    if (p != nullptr) {
        memset(p, 0, size);
    }
    return p;
}

void TimerFree(void *p, uint32_t line) {
    if (p != nullptr) {
        OSMemTypeFreeMon(p, OS_MEM_TYPE_DYN, 0u, line, __FILE__);
    }
}

// Rounds to the nearest 10 ms, but at least one tick: 0 and 14 ms give 1, 15 ms gives 2, 25 ms
// gives 3. The 64-bit sum keeps the largest interval from wrapping to a short one.
uint32_t RelTimerTicks(uint32_t intervalMs) {
    uint64_t rounded = (uint64_t)intervalMs + 5u;
    return rounded < 10u ? 1u : (uint32_t)(rounded / 10u);
}

// The time left to the next grid boundary, from 1000 to 10000 us. Both 3 ms and 23 ms elapsed give
// 7000; exactly 10 ms gives a full round, not 0.
uint32_t PetimerRoundWaitUs(uint32_t elapsedMs) {
    return kRoundUs - (uint32_t)(((uint64_t)elapsedMs * 1000u) % kRoundUs);
}

// Converts overrun into ticks and leaves the remainder in drift. With 23 ms elapsed and a drift of
// -25 the result is 2 + 2 and the drift becomes -5. A drift of 12 takes back one tick and leaves
// 2.
int32_t PetimerRoundExtraTicks(uint32_t elapsedMs, int32_t *drift) {
    int32_t extra = (int32_t)(elapsedMs / 10u);
    if (*drift <= -10) {
        extra += (-*drift) / 10;
        *drift = -((-*drift) % 10);
    } else if (*drift >= 10) {
        extra -= 1;
        *drift -= 10;
    }
    return extra;
}

// The notification also wakes a parked or sleeping thread, whose predicates test this flag.
void PetimerSetManualTicksForTest(bool manual) {
    std::lock_guard<std::mutex> lk(g_stepLock);
    g_manualTicks = manual;
    g_stepCv.notify_all();
}

bool PetimerStepForTest(uint32_t rounds, uint32_t ticksPerRound) {
    std::unique_lock<std::mutex> lk(g_stepLock);
    // Lets an earlier step finish first, as there is only one pair of step counters.
    g_stepCv.wait(lk, [] { return g_stepRounds == 0 || !g_threadRunning.load(); });
    if (!g_threadRunning.load() || !g_manualTicks) {
        return false;
    }
    if (rounds == 0) {
        return true;
    }
    g_stepTicks = ticksPerRound;
    g_stepRounds = rounds;
    g_stepCv.notify_all();
    g_stepCv.wait(lk, [] { return g_stepRounds == 0 || !g_threadRunning.load(); });
    return true;
}

// Changes the generation even while the thread is awake, because ParkWhileIdle compares it before
// waiting. The notification is needed only when the thread is parked or in a timed sleep.
void PetimerKick() {
    std::lock_guard<std::mutex> lk(g_stepLock);
    g_wakeGen++;
    if (g_parked || g_sleeping) {
        g_stepCv.notify_all();
    }
}

// Gives up with false after 30 s, so a test cannot hang.
bool PetimerWaitSleepingForTest(uint32_t minTicks) {
    std::unique_lock<std::mutex> lk(g_stepLock);
    return g_stepCv.wait_for(lk, std::chrono::seconds(30),
                             [minTicks] { return g_sleeping && g_sleepTicks >= minTicks; });
}

uint64_t PetimerRoundCountForTest() {
    std::lock_guard<std::mutex> lk(g_stepLock);
    return g_rounds;
}

uint64_t PetimerParkCountForTest() {
    std::lock_guard<std::mutex> lk(g_stepLock);
    return g_parks;
}

// The parks argument lets a test wait for a new park instead of seeing one that had already begun.
bool PetimerWaitParkedForTest(uint64_t parks) {
    std::unique_lock<std::mutex> lk(g_stepLock);
    return g_stepCv.wait_for(lk, std::chrono::seconds(30), [parks] { return g_parked && g_parks >= parks; });
}

bool PetimerParkedForTest() {
    std::lock_guard<std::mutex> lk(g_stepLock);
    return g_parked;
}

uint32_t RelTickIndexForTest() { return g_relIndex; }

// Affects absolute timers only; the wheel runs on OsGetSysRunTime. Null restores the system clock.
void PetimerSetWallClockSeam(int64_t (*clock)()) { g_wallClock.store(clock); }
uint32_t RelTimerLiveCountForTest() { return g_reltmNum.load(); }
uint32_t AbsTimerLiveCountForTest() { return g_abstmNum.load(); }
bool PetimerRunningForTest() { return g_threadRunning.load(); }

}  // namespace vyra_timer

using namespace vyra_timer;

extern "C" int32_t KSOP_StartTimerTask(pthread_t *threadId, const pthread_attr_t *attr) {
    return PetimerStart(threadId, attr);
}

// Blocks until the timer thread has drained its requests and freed all timers, which makes every
// handle invalid. The service can be started again afterwards.
extern "C" int32_t KSOP_StopTimerTask(void) {
    pthread_t tid;
    {
        std::lock_guard<std::mutex> lk(g_startLock);
        // The timer thread would wait for itself in the join, so a stop from a callback is
        // refused. g_timerThread is compared only after g_started has shown that it was set.
        if (!g_started || g_stopping.load() || pthread_equal(pthread_self(), g_timerThread)) {
            return -1;
        }
        // Same order as in PetimerStart and ReleaseAll, so the two locks cannot deadlock against
        // each other.
        std::lock_guard<std::mutex> rel(g_relTable.indexLock);
        std::lock_guard<std::mutex> abs(g_absTable.indexLock);
        g_stopping = true;
        tid = g_timerThread;
    }
    {
        // The flag was set without the step lock. Taking it now ensures that the thread either
        // sees the flag in its predicate or is already waiting for this notification.
        std::lock_guard<std::mutex> lk(g_stepLock);
        g_stepCv.notify_all();
    }
    // No lock is held here, because ReleaseAll needs the index locks and a callback still running
    // may need any of them.
    OsPthreadJoin(tid, nullptr);
    std::lock_guard<std::mutex> lk(g_startLock);
    g_started = false;
    g_stopping = false;
    return 0;
}

extern "C" OsRelTimerHandle KSOP_CreateRelTimerM(OsTimerFunc callback, uint32_t mode, uint32_t line,
                                                 const char *file) {
    if (mode > OS_RELTIMER_MODE_ONCE_FREE) {
        return nullptr;
    }
    // The first create starts the service, so callers need not call KSOP_StartTimerTask
    // themselves.
    if (g_stopping.load() || PetimerStart(nullptr, nullptr) != 0) {
        TMR_TRACE(kError, "Init error");
        return nullptr;
    }
    std::lock_guard<std::mutex> lk(g_relTable.indexLock);
    // A stop may have come between the start and this lock, so the state is tested again.
    if (g_stopping.load() || g_relTable.slots == nullptr) {
        TMR_TRACE(kError, "Init error");
        return nullptr;
    }
    uint32_t live = g_reltmNum.load();
    // With 1999 live timers one more is accepted, with 2000 none, even when the configured maximum
    // is larger.
    if (live > kLiveLimit || live >= g_ulMaxReltmNum) {
        TMR_TRACE(kError, "timer full, g_reltmNum: %d", (int)live);
        return nullptr;
    }
    if (callback == nullptr) {
        TMR_TRACE(kError, "timeout null");
        return nullptr;
    }
    auto *t = static_cast<RelTimer *>(TIMER_ALLOC(sizeof(RelTimer)));
    if (t == nullptr) {
        return nullptr;
    }
    uintptr_t *slot = g_relTable.Take(reinterpret_cast<uintptr_t>(t));
    if (slot == nullptr) {
        TIMER_FREE(t);
        TMR_TRACE(kError, "MallocReltimerIndex error");
        return nullptr;
    }
    t->callback = callback;
    t->mode = mode;
    t->slotIndex = g_relTable.IndexOf(slot);
    t->line = line;
    // Keeps the part after the last slash, at most 63 characters, so a path such as a/b.c is
    // stored as b.c.
    if (file != nullptr) {
        const char *base = strrchr(file, '/');
        strncpy_s(t->file, sizeof(t->file), base != nullptr ? base + 1 : file, sizeof(t->file) - 1);
    }
    g_reltmNum++;
    return slot;
}

// Only posts the request; the interval counts from the tick on which the timer thread runs it.
extern "C" int32_t KSOP_StartRelTimer(OsRelTimerHandle handle, uint32_t intervalMs, void *userData) {
    std::lock_guard<std::mutex> lk(g_relTable.indexLock);
    uintptr_t record = g_relTable.Valid(handle);
    if (record == 0 || g_stopping.load()) {
        return OS_TIMER_EINVAL;
    }
    auto *req = static_cast<StartRequest *>(TIMER_ALLOC(sizeof(StartRequest)));
    if (req == nullptr) {
        errno = ENOMEM;
        return OS_TIMER_ENOMEM;
    }
    req->timer = reinterpret_cast<RelTimer *>(record);
    req->interval = intervalMs;
    req->userData = userData;
    return Post(&g_relTasklets, RelStartTasklet, req);
}

// The caller gets no handle. The timer frees itself after firing, and a failed create is reported
// as OS_TIMER_ENOMEM whatever its cause.
extern "C" int32_t KSOP_StartRelTimer_Simple(uint32_t intervalMs, OsTimerFunc callback, void *userData) {
    if (callback == nullptr) {
        return OS_TIMER_EINVAL;
    }
    OsRelTimerHandle h = KSOP_CreateRelTimerM(callback, OS_RELTIMER_MODE_ONCE_FREE,
                                              OS_RELTIMER_SIMPLE_LINE, nullptr);
    if (h == nullptr) {
        return OS_TIMER_ENOMEM;
    }
    int32_t ret = KSOP_StartRelTimer(h, intervalMs, userData);
    // A timer that never starts would never free itself, so it is given back here.
    if (ret != 0) {
        KSOP_FreeRelTimer(h);
    }
    return ret;
}

extern "C" int32_t KSOP_StopRelTimer_Safe(OsRelTimerHandle handle, OsTimerDoneFunc done, void *doneArg) {
    return StopTimer(g_relTable, &g_relTasklets, RelStopTasklet, handle, done, doneArg, nullptr, true);
}

extern "C" int32_t KSOP_StopRelTimer_SafeEx(OsRelTimerHandle handle, OsTimerDoneFunc done, void *doneArg,
                                            void **userData) {
    return StopTimer(g_relTable, &g_relTasklets, RelStopTasklet, handle, done, doneArg, userData, true);
}

// Returns without waiting for a callback that is running. The handle is invalid at once, while the
// record lives until the release tasklet runs after every request posted earlier.
extern "C" int32_t KSOP_FreeRelTimer(OsRelTimerHandle handle) {
    std::lock_guard<std::mutex> lk(g_relTable.indexLock);
    uintptr_t record = g_relTable.Valid(handle);
    if (record == 0 || g_stopping.load()) {
        return OS_TIMER_EINVAL;
    }
    g_relTable.Put(static_cast<uintptr_t *>(handle));
    g_reltmNum--;
    if (Enqueue(&g_relTasklets, RelReleaseTasklet, reinterpret_cast<void *>(record)) != 0) {
        errno = ENOMEM;
        return OS_TIMER_ENOMEM;
    }
    return 0;
}

// Frees a callback argument through the same queue, so the release comes after a stop posted
// earlier and not during a callback. The memory must be of the kind TimerFree gives back.
extern "C" int32_t KSOP_FreeRelTimerArg_safe(void *ptr) {
    std::lock_guard<std::mutex> lk(g_relTable.indexLock);
    if (ptr == nullptr || g_stopping.load() || g_relTable.slots == nullptr) {
        return OS_TIMER_EINVAL;
    }
    if (Enqueue(&g_relTasklets, FreeArgTasklet, ptr) != 0) {
        errno = ENOMEM;
        return OS_TIMER_ENOMEM;
    }
    return 0;
}

extern "C" OsAbsTimerHandle KSOP_CreateAbsTimerM(OsTimerFunc callback, uint32_t mode) {
    if (mode > OS_RELTIMER_MODE_ONCE_FREE) {
        return nullptr;
    }
    if (g_stopping.load() || PetimerStart(nullptr, nullptr) != 0) {
        TMR_TRACE(kError, "Init error");
        return nullptr;
    }
    std::lock_guard<std::mutex> lk(g_absTable.indexLock);
    uint32_t live = g_abstmNum.load();
    // The count still includes timers whose release is waiting, so a create right after a free can
    // be refused at the limit.
    if (g_stopping.load() || g_absTable.slots == nullptr || live > kLiveLimit ||
        live >= g_ulMaxAbstmNum || callback == nullptr) {
        return nullptr;
    }
    auto *t = static_cast<AbsTimer *>(TIMER_ALLOC(sizeof(AbsTimer)));
    if (t == nullptr) {
        return nullptr;
    }
    uintptr_t *slot = g_absTable.Take(reinterpret_cast<uintptr_t>(t));
    if (slot == nullptr) {
        TIMER_FREE(t);
        return nullptr;
    }
    t->callback = callback;
    t->mode = mode;
    t->slotIndex = g_absTable.IndexOf(slot);
    g_abstmNum++;
    return slot;
}

// Takes calendar values, with month 1-12 and the full year, or -1 for any; the weekday and the
// other fields are not looked at.
extern "C" int32_t VOS_IsSysTimeValid(const struct tm *p) {
    if (p == nullptr) {
        return 0;
    }
    bool ok = (p->tm_year >= 1970 || p->tm_year == -1) &&
              ((p->tm_mday >= 1 && p->tm_mday <= 31) || p->tm_mday == -1) &&
              ((p->tm_mon >= 1 && p->tm_mon <= 12) || p->tm_mon == -1) &&
              (p->tm_hour >= -1 && p->tm_hour <= 23) && (p->tm_min >= -1 && p->tm_min <= 59) &&
              (p->tm_sec >= -1 && p->tm_sec <= 59);
    if (ok && p->tm_mday != -1) {
        // Max_date counts months from 0. Day 30 in month 2 is refused, as February ends at 29 at
        // most, while day 31 with any month is accepted.
        int32_t month = p->tm_mon == -1 ? -1 : p->tm_mon - 1;
        ok = p->tm_mday <= Max_date(p->tm_year, month);
    }
    return ok ? 1 : 0;
}

// The validity check also refuses a null pattern, so the copy below can dereference it.
extern "C" int32_t KSOP_StartAbsTimer(OsAbsTimerHandle handle, const struct tm *pattern, void *userData) {
    if (VOS_IsSysTimeValid(pattern) == 0) {
        return OS_TIMER_EINVAL;
    }
    std::lock_guard<std::mutex> lk(g_absTable.indexLock);
    uintptr_t record = g_absTable.Valid(handle);
    if (record == 0 || g_stopping.load()) {
        return OS_TIMER_EINVAL;
    }
    auto *req = static_cast<AbsStartRequest *>(TIMER_ALLOC(sizeof(AbsStartRequest)));
    if (req == nullptr) {
        errno = ENOMEM;
        return OS_TIMER_ENOMEM;
    }
    req->timer = reinterpret_cast<AbsTimer *>(record);
    req->pattern = *pattern;
    // Converts to the form local time uses: month 3 of 2024 becomes 2 and 124. Wildcards are left
    // alone, or -1 would turn into a value that never matches.
    if (req->pattern.tm_mon != -1) {
        req->pattern.tm_mon -= 1;
    }
    if (req->pattern.tm_year != -1) {
        req->pattern.tm_year -= 1900;
    }
    req->userData = userData;
    return Post(&g_absTasklets, AbsStartTasklet, req);
}

extern "C" int32_t KSOP_StopAbsTimer_Safe(OsAbsTimerHandle handle, OsTimerDoneFunc done, void *doneArg) {
    return StopTimer(g_absTable, &g_absTasklets, AbsStopTasklet, handle, done, doneArg, nullptr, false);
}

extern "C" int32_t KSOP_StopAbsTimer_SafeEx(OsAbsTimerHandle handle, OsTimerDoneFunc done, void *doneArg,
                                            void **userData) {
    return StopTimer(g_absTable, &g_absTasklets, AbsStopTasklet, handle, done, doneArg, userData, false);
}

// Does not lower the live count, unlike the relative version; AbsReleaseTasklet does that when the
// record goes.
extern "C" int32_t KSOP_FreeAbsTimer(OsAbsTimerHandle handle) {
    std::lock_guard<std::mutex> lk(g_absTable.indexLock);
    uintptr_t record = g_absTable.Valid(handle);
    if (record == 0 || g_stopping.load()) {
        return OS_TIMER_EINVAL;
    }
    g_absTable.Put(static_cast<uintptr_t *>(handle));
    if (Enqueue(&g_absTasklets, AbsReleaseTasklet, reinterpret_cast<void *>(record)) != 0) {
        errno = ENOMEM;
        return OS_TIMER_ENOMEM;
    }
    return 0;
}

extern "C" uint32_t KSOP_TMRSetMaxReltmNum(uint32_t count) {
    std::lock_guard<std::mutex> lk(g_startLock);
    // Accepted only while the service is down, as the table cannot grow. The return value is count
    // in either case.
    if (!g_started) {
        g_ulMaxReltmNum = count;
    }
    return count;
}

extern "C" uint32_t KSOP_TMRSetMaxAbstmNum(uint32_t count) {
    std::lock_guard<std::mutex> lk(g_startLock);
    if (!g_started) {
        g_ulMaxAbstmNum = count;
    }
    return count;
}

// Months count from 0, and year -1 stands for any year, so February then allows 29. The year 2000
// gives 29, 1900 and 2023 give 28.
extern "C" int32_t Max_date(int32_t year, int32_t month) {
    // The cast turns month -1 into a large number that falls to the default, so an unspecified
    // month allows 31 days.
    switch ((uint32_t)month) {
        case 3: case 5: case 8: case 10:
            return 30;
        case 1:
            return (year == -1 || (year % 4 == 0 && year % 100 != 0) || year % 400 == 0) ? 29 : 28;
        default:
            return 31;
    }
}

namespace vyra_timer {
// Takes the start lock because the setter may change the value at the same time.
uint32_t MaxReltmNum() {
    std::lock_guard<std::mutex> lk(g_startLock);
    return g_ulMaxReltmNum;
}
}  // namespace vyra_timer

// The functions with this prefix that forward to KSOP_ or VOS_ ones pass arguments and results
// through unchanged, so the rules given there hold here too.
extern "C" int32_t OsStartTimerTask(pthread_t *threadId, const pthread_attr_t *attr) {
    return KSOP_StartTimerTask(threadId, attr);
}
extern "C" int32_t OsStopTimerTask(void) { return KSOP_StopTimerTask(); }
extern "C" OsRelTimerHandle OsCreateRelTimerM(OsTimerFunc callback, uint32_t mode, uint32_t line,
                                              const char *file) {
    return KSOP_CreateRelTimerM(callback, mode, line, file);
}
extern "C" int32_t OsStartRelTimer(OsRelTimerHandle handle, uint32_t intervalMs, void *userData) {
    return KSOP_StartRelTimer(handle, intervalMs, userData);
}
extern "C" int32_t OsStartRelTimerSimple(uint32_t intervalMs, OsTimerFunc callback, void *userData) {
    return KSOP_StartRelTimer_Simple(intervalMs, callback, userData);
}
extern "C" int32_t OsStopRelTimerSafe(OsRelTimerHandle handle, OsTimerDoneFunc done, void *doneArg) {
    return KSOP_StopRelTimer_Safe(handle, done, doneArg);
}
extern "C" int32_t OsStopRelTimerSafeEx(OsRelTimerHandle handle, OsTimerDoneFunc done, void *doneArg,
                                        void **userData) {
    return KSOP_StopRelTimer_SafeEx(handle, done, doneArg, userData);
}
extern "C" int32_t OsFreeRelTimer(OsRelTimerHandle handle) { return KSOP_FreeRelTimer(handle); }
extern "C" int32_t OsFreeRelTimerArgSafe(void *ptr) { return KSOP_FreeRelTimerArg_safe(ptr); }
extern "C" OsAbsTimerHandle OsCreateAbsTimerM(OsTimerFunc callback, uint32_t mode) {
    return KSOP_CreateAbsTimerM(callback, mode);
}
extern "C" int32_t OsStartAbsTimer(OsAbsTimerHandle handle, const struct tm *pattern, void *userData) {
    return KSOP_StartAbsTimer(handle, pattern, userData);
}
extern "C" int32_t OsStopAbsTimerSafe(OsAbsTimerHandle handle, OsTimerDoneFunc done, void *doneArg) {
    return KSOP_StopAbsTimer_Safe(handle, done, doneArg);
}
extern "C" int32_t OsStopAbsTimerSafeEx(OsAbsTimerHandle handle, OsTimerDoneFunc done, void *doneArg,
                                        void **userData) {
    return KSOP_StopAbsTimer_SafeEx(handle, done, doneArg, userData);
}
extern "C" int32_t OsFreeAbsTimer(OsAbsTimerHandle handle) { return KSOP_FreeAbsTimer(handle); }
extern "C" uint32_t OsTmrSetMaxReltmNum(uint32_t count) { return KSOP_TMRSetMaxReltmNum(count); }
extern "C" uint32_t OsTmrSetMaxAbstmNum(uint32_t count) { return KSOP_TMRSetMaxAbstmNum(count); }
extern "C" int32_t OsIsSysTimeValid(const struct tm *pattern) { return VOS_IsSysTimeValid(pattern); }
extern "C" int32_t OsGetTmInfo(void) { return 0; }
extern "C" int32_t OsPrintTmInfo(void) { return 0; }
