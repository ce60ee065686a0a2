/*
 * The timer manager: one periodic tick drives a five-level timer wheel; expiries go
 * through a 256-entry dispatch ring to the consumer thread "OS_TIMER_CONSUMER".
 *
 * The tick collects the expired timers under the manager lock and pushes their
 * dispatches after releasing it, so a tick that waits for ring room never blocks a
 * callback that creates or deletes a timer. A handle carries the record's generation:
 * a stale handle of a finished one-shot timer never matches the record's next user.
 *
 * Who waits for the next due tick: the consumer thread, whenever it has nothing to run, so
 * an expiry wakes one thread, which ticks and then runs the callbacks it pushed. The tick
 * thread only stands in: while the consumer is stopped, and while a callback runs longer
 * than one period (a kernel timer armed around each callback wakes it then; a callback
 * that ends sooner never wakes it). Callbacks still run only on the consumer thread.
 */
#include <poll.h>
#include <pthread.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <stdarg.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "boundsafe.h"
#include "timer_internal.h"
#include "timer_seam.h"
#include "vyra_os_thread.h"
#include "vyra_os_timer.h"

namespace vyra_timer {
namespace {

constexpr uint32_t kPoolSize = OS_TMR_MAX_NUM;
constexpr uint32_t kLevel1Slots = 256;
constexpr uint32_t kUpperSlots = 64;
constexpr uint32_t kUpperLevels = 4;
constexpr uint32_t kRingSize = 256;
constexpr int64_t kMinTickMs = 1;
constexpr int64_t kMaxTickMs = 86400000;   /* one day */

struct TmrStats {
    uint32_t countHigh;      /* dispatches, high word first */
    uint32_t countLow;
    uint32_t totalHigh;      /* total dispatch time (us), high word first */
    uint32_t totalLow;
    uint32_t maxUs;
    double avgUs;            /* filled by the report */
    uint32_t over999Us;
    uint32_t over9999Us;
    uint32_t windowSum;
    uint32_t windowCount;
    uint32_t lastWindowSum;
    uint32_t lastWindowCount;
    uint32_t lastWindowLen;
};

uint64_t Join64(uint32_t high, uint32_t low) { return ((uint64_t)high << 32) | low; }
void Split64(uint64_t v, uint32_t *high, uint32_t *low) {
    *high = (uint32_t)(v >> 32);
    *low = (uint32_t)v;
}

/* One timer; free exactly when callback is null. The generation outlives clearing. */
struct TmrAttr {
    Link link;               /* first: a Link* of a record is the record */
    uintptr_t para[OS_TMR_MAX_PARA];
    uint32_t paraNum;
    uint32_t period;
    uint32_t createTick;
    uint32_t tmrType;
    TmrStats stats;
    OsTmrCallback callback;
    uint32_t generation;
    uint32_t registryIndex;
};

TmrAttr *FromLink(Link *l) { return reinterpret_cast<TmrAttr *>(l); }

struct Manager {
    std::recursive_mutex lock;
    uint32_t ulCurTime = 0;
    uint32_t level1Index = 0;
    uint32_t upperIndex[kUpperLevels] = {0, 0, 0, 0};
    Link level1[kLevel1Slots];
    Link upper[kUpperLevels][kUpperSlots]; /* slot numbered n at [n - 1] */
    std::atomic<bool> notInitialised{true};
};

/* Never destroyed: the timer threads still wait on these at process exit. */
Manager &g_stTmrManager = *new Manager;
TmrAttr g_astTMR[kPoolSize];
TmrAttr *g_aTmrSave[kPoolSize];
uint32_t g_aTmrCnt = 0;
uint32_t g_lCurTimerIndex = 0;
std::atomic<TmrAttr *> g_pstTmr{nullptr};
std::atomic<TmrAttr *> g_pstLastTmr{nullptr};
std::atomic<uint32_t> g_realTmrPeriodMs{0};
int32_t g_tmrThreadPriority = 0;
std::atomic<bool> g_bIsPauseNewTimer{false};
uint32_t g_ulHandleTime = 0;
uint32_t g_ulNewTimeCpuOcc = 0;
const uint32_t g_ulTimerMainRunCount = 0;

/* ---- The platform timer: a tick thread on absolute monotonic deadlines ---- */

std::mutex &g_tickCtl = *new std::mutex;
std::condition_variable &g_tickCv = *new std::condition_variable;
bool g_platformRunning = false;   /* written under the manager lock and g_tickCtl */
bool g_tickThreadStarted = false;
bool g_tickThreadParked = false;
bool g_manualTick = false;
bool g_tickKick = false;          /* under g_tickCtl: the planned wake-up is to be recomputed */
bool g_tickWaiting = false;       /* under g_tickCtl: the tick thread waits for its deadline */
uint64_t g_tickDeadlineUs = 0;    /* under g_tickCtl: the clock time it waits for */
uint64_t g_tickWakeCount = 0;     /* under g_tickCtl: times it came out of a wait */
std::mutex &g_tickSerial = *new std::mutex;         /* one tick at a time, whoever drives it */

/* Sharing the time keeping between the consumer and the tick thread (under g_tickCtl unless
 * atomic). The consumer keeps time while it idles; the tick thread keeps it while the
 * consumer is stopped, and takes it over while a callback overruns a period. */
bool g_tickOnGrid = false;        /* the tick thread has set up the grid and not parked */
bool g_consumerPresent = false;   /* a consumer runs and will keep time when idle */
bool g_consumerTicking = false;   /* the consumer is inside a tick it keeps */
bool g_tickThreadKeeping = false; /* the tick thread took the time over from a busy consumer */
bool g_tickInPoll = false;        /* the tick thread stands by on its descriptors */
bool g_tickThreadInKeep = false;  /* the tick thread is inside a stretch of time keeping */
std::atomic<bool> g_consumerKeeps{false};    /* the consumer idles in its time keeping */
std::atomic<bool> g_consumerInCallback{false};
std::atomic<bool> g_consumerRun{true};      /* mirror of g_timerConsumerRunFlag */
std::atomic<uint32_t> g_ringPushed{0};      /* dispatches pushed and popped, for the idle */
std::atomic<uint32_t> g_ringPopped{0};      /* consumer that waits on g_tickCv, not the ring */
int g_overrunFd = -1;             /* timerfd armed one period around each callback */
int g_standbyFd = -1;             /* eventfd waking the standing-by tick thread */
thread_local bool t_isConsumer = false;

bool g_keeperIsConsumer = false;  /* under g_tickCtl: who waits for g_tickDeadlineUs */
uint64_t g_standbyWakeCount = 0; /* under g_tickCtl: times the standing-by tick thread woke */
uint64_t g_takeOverCount = 0;     /* under g_tickCtl: times it kept time for a long callback */

/* g_tickCtl held. Wakes whoever keeps time (the tick thread or the idle consumer). */
void NotifyTickLocked() {
    g_tickCv.notify_all();
}

/* g_tickCtl held. Wakes the tick thread out of its standby as well: only for what it must
 * act on itself (the platform timer stops, manual ticking, the consumer leaves). */
void WakeStandByLocked() {
    g_tickCv.notify_all();
    if (g_tickInPoll && g_standbyFd >= 0) {
        uint64_t one = 1;
        ssize_t n = write(g_standbyFd, &one, sizeof(one));
        (void)n;
    }
}

void ArmOverrun(uint64_t us) {
    if (g_overrunFd < 0) {
        return;
    }
    itimerspec spec{};
    spec.it_value.tv_sec = (time_t)(us / 1000000u);
    spec.it_value.tv_nsec = (long)(us % 1000000u) * 1000;
    (void)timerfd_settime(g_overrunFd, 0, &spec, nullptr);
}

/* The tick grid of the tick thread. It sleeps through ticks with nothing to do; those
 * ticks are counted later, by the thread or by whoever reads the counter first, so the
 * counter always shows the ticks that have passed. Under the manager lock. */
bool g_gridActive = false;        /* the tick thread runs on the grid (not parked, not manual) */
uint64_t g_gridBaseUs = 0;        /* clock time of the tick ulCurTime counted last */
uint32_t g_gridWakeTick = 0;      /* the tick the thread plans to wake for */
std::atomic<uint64_t (*)()> g_clockSeam{nullptr};

uint64_t TickClockUs() {
    uint64_t (*clock)() = g_clockSeam.load();
    return clock != nullptr ? clock() : MonotonicUs();
}
uint64_t PeriodUs() {
    uint32_t ms = g_realTmrPeriodMs.load();
    return (uint64_t)(ms == 0 ? 1 : ms) * 1000u;
}

/* ---- The dispatch ring ---- */

struct RingEntry {
    OsTmrCallback executeTask;
    OsTmrInfo args;
};

struct Ring {
    std::mutex lock;
    std::condition_variable notEmpty;
    std::condition_variable notFull;
    RingEntry entries[kRingSize];
    uint8_t head = 0;
    uint8_t tail = 0;
};

Ring &g_taskQueue = *new Ring;
uint32_t g_taskPushCount = 0;
uint32_t g_taskPopCount = 0;
std::atomic<uint32_t> g_taskTimeOutCount{0};
uint64_t g_taskDropCount = 0;
std::atomic<int32_t> g_timeoutUs{-1};
bool g_timerConsumerRunFlag = true;   /* under the ring lock */
bool g_consumerAlive = false;         /* under the ring lock */
pthread_t g_consumerThread;

/* A tick's expiries, gathered under the manager lock and pushed after it. */
struct Dispatch {
    RingEntry entry;
    uint32_t poolIndex;
    uint32_t generation;
    uint32_t pushUs;
};
Dispatch g_dispatchBatch[kPoolSize];  /* used under g_tickSerial only */

/* Linux keeps 15 characters of a thread name; a longer name is cut to them. */
void ThreadName(const char *name) {
    char shortName[16];
    strncpy_s(shortName, sizeof(shortName), name, sizeof(shortName) - 1);
    pthread_setname_np(pthread_self(), shortName);
}

/* ---- Wheel ---- */

Link *UpperSlot(uint32_t level, uint32_t bits) {
    return &g_stTmrManager.upper[level][bits == 0 ? kUpperSlots - 1 : bits - 1];
}

void Place(TmrAttr *t) {
    Manager &m = g_stTmrManager;
    uint32_t e = t->createTick + t->period;
    uint32_t d = e - m.ulCurTime;
    Link *slot;
    if (d <= 255u) {
        slot = &m.level1[e & 0xFFu];
    } else if (d <= (1u << 14) - 1) {
        slot = UpperSlot(0, (e >> 8) & 0x3Fu);
    } else if (d <= (1u << 20) - 1) {
        slot = UpperSlot(1, (e >> 14) & 0x3Fu);
    } else if (d <= (1u << 26) - 1) {
        slot = UpperSlot(2, (e >> 20) & 0x3Fu);
    } else {
        slot = UpperSlot(3, e >> 26);
    }
    TMR_TRACE(kDebug, "ulCurTime: %u, ulCreateTime: %u, Period: %u", m.ulCurTime, t->createTick,
              t->period);
    ListAppend(slot, &t->link);
}

void Cascade(Link *slot) {
    Link moving;
    ListTake(slot, &moving);
    while (!ListEmpty(&moving)) {
        Link *l = moving.next;
        ListUnlink(l);
        Place(FromLink(l));
    }
}

void AdvanceWheel() {
    Manager &m = g_stTmrManager;
    m.ulCurTime++;
    if (++m.level1Index < kLevel1Slots) {
        return;
    }
    m.level1Index = 0;
    for (uint32_t level = 0; level < kUpperLevels; ++level) {
        Cascade(&m.upper[level][m.upperIndex[level]]);
        if (++m.upperIndex[level] < kUpperSlots) {
            return;
        }
        m.upperIndex[level] = 0;
    }
}

/* ---- Records, registry, handles ---- */

void *MakeHandle(uint32_t index, uint32_t generation) {
    return reinterpret_cast<void *>(((uintptr_t)generation << 9) | ((uintptr_t)index << 1) | 1u);
}

/* The live record a handle names, or null for a foreign or stale handle. */
TmrAttr *Lookup(void *handle) {
    uintptr_t h = reinterpret_cast<uintptr_t>(handle);
    if ((h & 1u) == 0) {
        return nullptr;
    }
    uint32_t index = (uint32_t)((h >> 1) & 0xFFu);
    uint64_t generation = h >> 9;
    TmrAttr *t = &g_astTMR[index];
    if (t->callback == nullptr || t->generation != generation ||
        g_aTmrSave[t->registryIndex] != t) {
        return nullptr;
    }
    return t;
}

/* Unlinks, unregisters and clears a record; its handles go stale. */
void FreeRecord(TmrAttr *t) {
    ListUnlink(&t->link);
    g_aTmrSave[t->registryIndex] = nullptr;
    g_aTmrCnt--;
    uint32_t generation = t->generation + 1;
    memset(t, 0, sizeof(*t));
    t->generation = generation == 0 ? 1 : generation;
}

void AddStats(TmrStats *s, uint32_t us) {
    uint64_t count = Join64(s->countHigh, s->countLow) + 1;
    uint64_t total = Join64(s->totalHigh, s->totalLow) + us;
    Split64(count, &s->countHigh, &s->countLow);
    Split64(total, &s->totalHigh, &s->totalLow);
    if (us > 999u) {
        s->over999Us++;
    }
    if (us > 9999u) {
        s->over9999Us++;
    }
    s->windowSum += us;
    s->windowCount++;
    if (us > s->maxUs) {
        s->maxUs = us;
    }
}

/* ---- Platform timer ---- */

/* Manager lock held. Counts the ticks that have passed on the grid and had nothing to
 * do: no timer expires in them and no wheel level wraps (a wrap may cascade timers that
 * are due soon, so it is always a real tick). Ticks that pass while paused are lost. */
void CatchUpLocked(uint64_t nowUs) {
    Manager &m = g_stTmrManager;
    if (!g_gridActive || nowUs <= g_gridBaseUs) {
        return;
    }
    uint64_t periodUs = PeriodUs();
    uint64_t due = (nowUs - g_gridBaseUs) / periodUs;
    if (g_bIsPauseNewTimer.load()) {
        g_gridBaseUs += due * periodUs;
        return;
    }
    while (due > 0) {
        uint32_t next = (m.level1Index + 1) % kLevel1Slots;
        if (next == 0 || !ListEmpty(&m.level1[next])) {
            return;
        }
        AdvanceWheel();
        g_gridBaseUs += periodUs;
        due--;
    }
}

/* Manager lock held. Ticks from now to the next tick with something to do: a timer's
 * expiry or a level-1 wrap, so at most 256. */
uint32_t TicksToNextWorkLocked() {
    Manager &m = g_stTmrManager;
    if (g_bIsPauseNewTimer.load() || g_aTmrCnt == 0) {
        return 1;   /* paused ticks are lost one by one; without timers the next tick stops */
    }
    for (uint32_t k = 1; k < kLevel1Slots; ++k) {
        uint32_t slot = (m.level1Index + k) % kLevel1Slots;
        if (slot == 0 || !ListEmpty(&m.level1[slot])) {
            return k;
        }
    }
    return kLevel1Slots;
}

/* Manager lock held: a timer now expires at tick e; wake the tick thread when that is
 * before the tick it sleeps for. */
void WakeTickThreadFor(uint32_t e) {
    uint32_t cur = g_stTmrManager.ulCurTime;
    if (!g_gridActive || e - cur >= g_gridWakeTick - cur) {
        return;
    }
    g_gridWakeTick = e;
    std::lock_guard<std::mutex> lk(g_tickCtl);
    g_tickKick = true;
    NotifyTickLocked();
}

void GridTick();

/* g_tickCtl held through lk. One stretch of time keeping, by whichever thread keeps time:
 * counts the ticks slept through, sleeps to the next tick with something to do and runs
 * that tick. Returns early when kicked or when stop() says this thread is to let go. */
template <typename Stop>
void KeepTimeOnce(std::unique_lock<std::mutex> &lk, Stop stop, bool consumer) {
    lk.unlock();
    uint64_t deadline;
    {
        std::lock_guard<std::recursive_mutex> m(g_stTmrManager.lock);
        CatchUpLocked(TickClockUs());
        uint32_t ahead = TicksToNextWorkLocked();
        g_gridWakeTick = g_stTmrManager.ulCurTime + ahead;
        deadline = g_gridBaseUs + (uint64_t)ahead * PeriodUs();
        lk.lock();
        g_tickKick = false;
    }
    g_tickDeadlineUs = deadline;
    g_keeperIsConsumer = consumer;
    g_tickWaiting = true;
    g_tickCv.notify_all();
    for (;;) {
        if (stop() || g_tickKick) {
            break;
        }
        uint64_t now = TickClockUs();
        if (now >= deadline) {
            break;
        }
        g_tickCv.wait_for(lk, std::chrono::microseconds(deadline - now));
    }
    g_tickWaiting = false;
    g_tickWakeCount++;
    if (stop() || TickClockUs() < deadline) {
        return;   /* let go, or kicked: the caller looks again */
    }
    g_consumerTicking = consumer;
    lk.unlock();
    GridTick();
    lk.lock();
    if (consumer) {
        g_consumerTicking = false;
        g_tickCv.notify_all();
    }
}

/* The tick thread stands by while the consumer keeps time: it sleeps on its two
 * descriptors and wakes only when kicked or when a callback has run a whole period, in
 * which case it keeps time until the consumer idles again. */
void StandBy(std::unique_lock<std::mutex> &lk) {
    g_tickInPoll = true;
    lk.unlock();
    pollfd fds[2] = {{g_standbyFd, POLLIN, 0}, {g_overrunFd, POLLIN, 0}};
    (void)poll(fds, 2, -1);
    uint64_t drained = 0;
    ssize_t n = read(g_standbyFd, &drained, sizeof(drained));
    bool overrun = read(g_overrunFd, &drained, sizeof(drained)) == (ssize_t)sizeof(drained);
    (void)n;
    lk.lock();
    g_tickInPoll = false;
    g_standbyWakeCount++;
    if (overrun && g_consumerInCallback.load()) {
        g_tickThreadKeeping = true;
        g_takeOverCount++;
    }
}

bool TickThreadStandsBy() {
    return g_consumerPresent && g_standbyFd >= 0 && g_overrunFd >= 0 &&
           (!g_tickThreadKeeping || g_consumerKeeps.load());
}

/* Sleeps to the next tick with something to do instead of waking every period; the
 * ticks slept through are counted before anything reads or places by the counter. */
void *TickThreadMain(void *) {
    ThreadName("OS_TIMER_TICK");
    std::unique_lock<std::mutex> lk(g_tickCtl);
    for (;;) {
        g_tickThreadParked = true;
        g_tickCv.notify_all();
        g_tickCv.wait(lk, [] { return g_platformRunning && !g_manualTick; });
        g_tickThreadParked = false;
        lk.unlock();
        {
            std::lock_guard<std::recursive_mutex> m(g_stTmrManager.lock);
            g_gridActive = true;
            g_gridBaseUs = TickClockUs();
        }
        lk.lock();
        g_tickOnGrid = true;
        NotifyTickLocked();
        while (g_platformRunning && !g_manualTick) {
            if (TickThreadStandsBy()) {
                if (g_tickThreadKeeping) {
                    g_tickThreadKeeping = false;   /* the consumer idles again: hand back */
                    g_tickCv.notify_all();
                }
                StandBy(lk);
                continue;
            }
            g_tickThreadInKeep = true;
            KeepTimeOnce(lk, [] { return !g_platformRunning || g_manualTick || TickThreadStandsBy(); }, false);
            g_tickThreadInKeep = false;
            g_tickCv.notify_all();   /* one keeper at a time: the consumer may go on */
        }
        g_tickOnGrid = false;
        g_tickThreadKeeping = false;
        g_tickCv.notify_all();
        g_tickCv.wait(lk, [] { return !g_consumerTicking; });
        lk.unlock();
        {
            std::lock_guard<std::recursive_mutex> m(g_stTmrManager.lock);
            g_gridActive = false;
        }
        lk.lock();
    }
    return nullptr;
}

/* Manager lock held. */
bool StartPlatformTimer() {
    std::lock_guard<std::mutex> lk(g_tickCtl);
    if (g_platformRunning) {
        return true;
    }
    if (!g_tickThreadStarted) {
        if (g_standbyFd < 0) {
            g_standbyFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        }
        if (g_overrunFd < 0) {
            g_overrunFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        }
        pthread_t tid;
        if (OsPthreadCreate(&tid, nullptr, TickThreadMain, nullptr) != 0) {
            return false;
        }
        OsPthreadDetach(tid);
        g_tickThreadStarted = true;
    }
    g_platformRunning = true;
    NotifyTickLocked();
    return true;
}

/* Manager lock held. */
void StopPlatformTimer() {
    std::lock_guard<std::mutex> lk(g_tickCtl);
    g_platformRunning = false;
    WakeStandByLocked();
}

/* ---- Dispatch ring and consumer ---- */

bool PopLocked(RingEntry *task);
void RunTask(RingEntry &task);

/* Outside the manager lock. Waits for room as g_timeoutUs says while a consumer runs. The
 * consumer itself, ticking while it idles, cannot wait for itself: with the ring full it runs
 * the oldest dispatch first, as it would have next anyway. */
void PushTask(const RingEntry &entry) {
    Ring &r = g_taskQueue;
    std::unique_lock<std::mutex> lk(r.lock);
    while (t_isConsumer && g_timerConsumerRunFlag && (uint8_t)(r.tail + 1) == r.head) {
        RingEntry task;
        if (PopLocked(&task)) {
            lk.unlock();
            RunTask(task);
            lk.lock();
        }
    }
    while (g_timerConsumerRunFlag && (uint8_t)(r.tail + 1) == r.head) {
        TMR_TRACE(kWarn, "Task queue is full. Cannot accept new tasks.");
        int32_t timeoutUs = g_timeoutUs.load();
        if (timeoutUs == -1) {
            r.notFull.wait(lk);
            TMR_TRACE(kInfo, "Task queue is not full. Try to submit a new task");
        } else {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds((uint32_t)timeoutUs);
            bool room = r.notFull.wait_until(lk, deadline, [&r] {
                return !g_timerConsumerRunFlag || (uint8_t)(r.tail + 1) != r.head;
            });
            if (!room) {
                TMR_TRACE(kWarn, "Task queue is full for %u us so a task is thrown.", (uint32_t)timeoutUs);
                g_taskDropCount++;
                return;
            }
        }
    }
    if (!g_timerConsumerRunFlag) {
        g_taskDropCount++;
        return;
    }
    r.tail++;
    RingEntry &slot = r.entries[r.tail];
    slot.args = entry.args;
    std::atomic_thread_fence(std::memory_order_release);
    slot.executeTask = entry.executeTask;
    g_taskPushCount++;
    g_ringPushed.fetch_add(1);
    r.notEmpty.notify_one();
    lk.unlock();
    /* An idle consumer waits on the tick condition, not on the ring's. */
    if (!t_isConsumer && g_consumerKeeps.load()) {
        std::lock_guard<std::mutex> ctl(g_tickCtl);
        NotifyTickLocked();
    }
}

/* Ring lock held. Takes the oldest dispatch out; false for an empty ring or a cleared slot. */
bool PopLocked(RingEntry *task) {
    Ring &r = g_taskQueue;
    if (r.head == r.tail) {
        return false;
    }
    r.head++;
    g_ringPopped.fetch_add(1);
    *task = r.entries[r.head];
    memset(&r.entries[r.head], 0, sizeof(RingEntry));
    r.notFull.notify_one();
    if (task->executeTask == nullptr) {
        return false;
    }
    g_taskPopCount++;
    return true;
}

/* Consumer thread, ring lock not held. A kernel timer armed for one period wakes the tick
 * thread to keep time should the callback still run then. */
void RunTask(RingEntry &task) {
    g_consumerInCallback.store(true);
    ArmOverrun(PeriodUs());
    uint64_t start = MonotonicUs();
    task.executeTask(&task.args);
    uint64_t tookUs = MonotonicUs() - start;
    if (tookUs > (uint64_t)g_realTmrPeriodMs.load() * 1000u) {
        g_taskTimeOutCount++;
    }
    ArmOverrun(0);
    g_consumerInCallback.store(false);
}

bool ConsumerStops() {
    return !g_consumerRun.load() || g_ringPushed.load() != g_ringPopped.load();
}

/* The consumer with an empty ring: keeps time until a dispatch is pushed or it is stopped.
 * The tick it runs pushes its expiries, which it then runs itself. */
void ConsumerIdle() {
    std::unique_lock<std::mutex> lk(g_tickCtl);
    g_consumerKeeps.store(true);
    if (g_tickThreadKeeping) {
        g_tickKick = true;   /* the tick thread kept time during a long callback: take it back */
        NotifyTickLocked();
    }
    for (;;) {
        if (ConsumerStops()) {
            break;
        }
        if (!g_tickOnGrid || !g_platformRunning || g_manualTick || g_tickThreadKeeping || g_tickThreadInKeep) {
            g_tickCv.wait(lk);
            continue;
        }
        KeepTimeOnce(lk, [] {
            return ConsumerStops() || !g_tickOnGrid || !g_platformRunning || g_manualTick || g_tickThreadKeeping;
        }, true);
    }
    g_consumerKeeps.store(false);
}

void *ConsumerMain(void *) {
    ThreadName("OS_TIMER_CONSUMER");
    TMR_TRACE(kInfo, "Consumer Thread in");
    t_isConsumer = true;
    {
        std::lock_guard<std::mutex> ctl(g_tickCtl);
        g_consumerPresent = true;
        NotifyTickLocked();
    }
    Ring &r = g_taskQueue;
    std::unique_lock<std::mutex> lk(r.lock);
    while (g_timerConsumerRunFlag) {
        RingEntry task;
        if (r.head == r.tail) {
            lk.unlock();
            ConsumerIdle();
            lk.lock();
            continue;
        }
        if (!PopLocked(&task)) {
            continue;
        }
        lk.unlock();
        RunTask(task);
        lk.lock();
    }
    {
        std::lock_guard<std::mutex> ctl(g_tickCtl);
        g_consumerPresent = false;
        WakeStandByLocked();
    }
    g_consumerAlive = false;
    r.notFull.notify_all();
    r.notEmpty.notify_all();
    return nullptr;
}

/* Ring lock held. */
bool StartConsumer() {
    g_taskQueue.head = 0;
    g_taskQueue.tail = 0;
    memset(g_taskQueue.entries, 0, sizeof(g_taskQueue.entries));
    g_ringPopped.store(g_ringPushed.load());
    g_timerConsumerRunFlag = true;
    g_consumerRun.store(true);
    pthread_t tid;
    if (OsPthreadCreate(&tid, nullptr, ConsumerMain, nullptr) != 0) {
        g_timerConsumerRunFlag = false;
        g_consumerRun.store(false);
        return false;
    }
    g_consumerThread = tid;
    g_consumerAlive = true;
    OsPthreadDetach(tid);
    return true;
}

/* ---- Report ---- */

struct Appender {
    char *buf;
    size_t size;
    size_t len;
    bool fitted = true;
    void Add(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
        if (!fitted) {
            return;
        }
        va_list ap;
        va_start(ap, fmt);
        int n = vsprintf_s(buf + len, size - len, fmt, ap);
        va_end(ap);
        if (n < 0) {
            buf[len] = '\0';
            fitted = false;
            return;
        }
        len += (size_t)n;
    }
};

}  // namespace

/* ---- Seams ---- */

namespace {

/* One tick. On the grid it first counts the ticks slept through, and moves the grid by
 * one period. A tick that runs late keeps the grid's phase: the ticks due meanwhile follow
 * at once, each in order and each once, so no period is lost and none drifts. */
void TickOnce(bool onGrid) {
    std::lock_guard<std::mutex> serial(g_tickSerial);
    if (g_bIsPauseNewTimer.load()) {
        if (onGrid) {
            std::lock_guard<std::recursive_mutex> lk(g_stTmrManager.lock);
            CatchUpLocked(TickClockUs());
        }
        return;
    }
    uint32_t count = 0;
    {
        std::lock_guard<std::recursive_mutex> lk(g_stTmrManager.lock);
        uint64_t now = 0;
        if (onGrid) {
            now = TickClockUs();
            CatchUpLocked(now);
        }
        if (g_aTmrCnt == 0) {
            StopPlatformTimer();
            return;
        }
        if (onGrid && now < g_gridBaseUs + PeriodUs()) {
            return;   /* the work it woke for was deleted and its tick counted already */
        }
        AdvanceWheel();
        if (onGrid) {
            g_gridBaseUs += PeriodUs();
        }
        Link expired;
        ListTake(&g_stTmrManager.level1[g_stTmrManager.level1Index], &expired);
        while (!ListEmpty(&expired)) {
            TmrAttr *t = FromLink(expired.next);
            ListUnlink(&t->link);
            Dispatch &d = g_dispatchBatch[count++];
            memset(&d, 0, sizeof(d));
            d.entry.executeTask = t->callback;
            d.entry.args.paraNum = t->paraNum;
            memcpy(d.entry.args.para, t->para, sizeof(t->para));
            d.entry.args.callback = t->callback;
            d.poolIndex = (uint32_t)(t - g_astTMR);
            d.generation = t->generation;
            g_pstLastTmr.store(t);
            if (t->tmrType == OS_TMR_TYPE_ONCE) {
                FreeRecord(t);
            } else {
                t->createTick = g_stTmrManager.ulCurTime;
                Place(t);
            }
        }
    }
    uint64_t tickStart = MonotonicUs();
    for (uint32_t i = 0; i < count; ++i) {
        g_pstTmr.store(&g_astTMR[g_dispatchBatch[i].poolIndex]);
        uint64_t start = MonotonicUs();
        PushTask(g_dispatchBatch[i].entry);
        g_dispatchBatch[i].pushUs = (uint32_t)(MonotonicUs() - start);
    }
    g_pstTmr.store(nullptr);
    if (count == 0) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lk(g_stTmrManager.lock);
    g_ulHandleTime = (uint32_t)(MonotonicUs() - tickStart);
    for (uint32_t i = 0; i < count; ++i) {
        const Dispatch &d = g_dispatchBatch[i];
        TmrAttr *t = &g_astTMR[d.poolIndex];
        if (d.pushUs > 0 && t->callback != nullptr && t->generation == d.generation) {
            AddStats(&t->stats, d.pushUs);
        }
    }
}

void GridTick() { TickOnce(true); }

}  // namespace

void ManagerTickOnce() { TickOnce(false); }

void ManagerSetClockSeam(uint64_t (*nowUs)()) {
    std::lock_guard<std::recursive_mutex> m(g_stTmrManager.lock);
    g_clockSeam.store(nowUs);
    g_gridBaseUs = TickClockUs();
}

void ManagerClockMovedForTest() {
    std::lock_guard<std::mutex> lk(g_tickCtl);
    g_tickKick = true;
    NotifyTickLocked();
}

bool ManagerWaitSleepingForTest() {
    std::unique_lock<std::mutex> lk(g_tickCtl);
    return g_tickCv.wait_for(lk, std::chrono::seconds(10), [] {
        return g_tickWaiting && !g_tickKick && TickClockUs() < g_tickDeadlineUs;
    });
}

uint32_t ManagerSleepTicksForTest() {
    std::lock_guard<std::recursive_mutex> m(g_stTmrManager.lock);
    return g_gridWakeTick - g_stTmrManager.ulCurTime;
}

bool ManagerKeeperIsConsumerForTest() {
    std::unique_lock<std::mutex> lk(g_tickCtl);
    bool sleeping = g_tickCv.wait_for(lk, std::chrono::seconds(10), [] {
        return g_tickWaiting && !g_tickKick && TickClockUs() < g_tickDeadlineUs;
    });
    return sleeping && g_keeperIsConsumer;
}

uint64_t ManagerStandbyWakeCountForTest() {
    std::lock_guard<std::mutex> lk(g_tickCtl);
    return g_standbyWakeCount;
}

uint64_t ManagerTakeOverCountForTest() {
    std::lock_guard<std::mutex> lk(g_tickCtl);
    return g_takeOverCount;
}

uint64_t ManagerTickWakeCountForTest() {
    std::lock_guard<std::mutex> lk(g_tickCtl);
    return g_tickWakeCount;
}

void ManagerSetManualTickForTest(bool manual) {
    std::unique_lock<std::mutex> lk(g_tickCtl);
    g_manualTick = manual;
    WakeStandByLocked();
    if (manual && g_tickThreadStarted) {
        g_tickCv.wait(lk, [] { return g_tickThreadParked && !g_consumerTicking; });
    }
}

uint32_t ManagerCurTimeForTest() {
    std::lock_guard<std::recursive_mutex> lk(g_stTmrManager.lock);
    CatchUpLocked(TickClockUs());
    return g_stTmrManager.ulCurTime;
}

uint32_t ManagerPeriodMsForTest() {
    std::lock_guard<std::recursive_mutex> lk(g_stTmrManager.lock);
    return g_realTmrPeriodMs.load();
}

uint32_t ManagerTimerCountForTest() {
    std::lock_guard<std::recursive_mutex> lk(g_stTmrManager.lock);
    return g_aTmrCnt;
}

bool ManagerPlatformTimerRunningForTest() {
    std::lock_guard<std::mutex> lk(g_tickCtl);
    return g_platformRunning;
}

bool ManagerConsumerRunningForTest() {
    std::lock_guard<std::mutex> lk(g_taskQueue.lock);
    return g_timerConsumerRunFlag && g_consumerAlive;
}

uint32_t ManagerPushCountForTest() {
    std::lock_guard<std::mutex> lk(g_taskQueue.lock);
    return g_taskPushCount;
}

uint32_t ManagerPopCountForTest() {
    std::lock_guard<std::mutex> lk(g_taskQueue.lock);
    return g_taskPopCount;
}

uint32_t ManagerLateCountForTest() { return g_taskTimeOutCount.load(); }

uint64_t ManagerDroppedCountForTest() {
    std::lock_guard<std::mutex> lk(g_taskQueue.lock);
    return g_taskDropCount;
}

uint32_t ManagerPendingCountForTest() {
    std::lock_guard<std::mutex> lk(g_taskQueue.lock);
    return (uint8_t)(g_taskQueue.tail - g_taskQueue.head);
}

}  // namespace vyra_timer

using namespace vyra_timer;

extern "C" int32_t KSOP_TmrManagerInit(int32_t sec, int32_t usec, int32_t priority) {
    Manager &m = g_stTmrManager;
    if (!m.notInitialised.load()) {
        /* Already running: only a consumer stopped by OsTmrManagerDeinit comes back. One
         * that has not left yet (the stop came from its own callback, or its waiter has not
         * seen it end) is kept running; one that has left is started anew. */
        std::lock_guard<std::mutex> lk(g_taskQueue.lock);
        if (!g_timerConsumerRunFlag) {
            if (g_consumerAlive) {
                g_timerConsumerRunFlag = true;
                g_consumerRun.store(true);
                g_taskQueue.notFull.notify_all();
            } else if (!StartConsumer()) {
                TMR_TRACE(kError, "KSOP_TaskQueueInit");
                return -1;
            }
        }
        return 0;
    }
    /* The tick counts whole milliseconds: below one it would be 0, above a day it serves no
     * caller and soon overflows. */
    int64_t periodMs = (int64_t)sec * 1000 + usec / 1000;
    if (sec < 0 || usec < 0 || periodMs < kMinTickMs || periodMs > kMaxTickMs) {
        TMR_TRACE(kError, "Timer tick out of range, sec:%d, usec:%d", sec, usec);
        return -1;
    }
    {
        std::lock_guard<std::recursive_mutex> lk(m.lock);
        if (!m.notInitialised.load()) {
            TMR_TRACE(kError, "Timer Manager is already initialized");
            return OS_TMR_ALREADY_INIT;
        }
        memset(g_aTmrSave, 0, sizeof(g_aTmrSave));
        g_aTmrCnt = 0;
        g_lCurTimerIndex = 0;
        g_pstTmr.store(nullptr);
        for (TmrAttr &t : g_astTMR) {
            uint32_t generation = t.generation;
            memset(&t, 0, sizeof(t));
            t.generation = generation == 0 ? 1 : generation;
        }
        for (Link &l : m.level1) {
            ListInit(&l);
        }
        for (auto &level : m.upper) {
            for (Link &l : level) {
                ListInit(&l);
            }
        }
        g_tmrThreadPriority = priority;
        g_realTmrPeriodMs = (uint32_t)periodMs;
        {
            std::lock_guard<std::mutex> ring(g_taskQueue.lock);
            if (!g_consumerAlive && !StartConsumer()) {
                m.notInitialised.store(true);
                TMR_TRACE(kError, "KSOP_TaskQueueInit");
                return -1;
            }
        }
        m.notInitialised.store(false);
    }
    TMR_TRACE(kInfo, "KSOP_TmrManagerInit success, g_realTmrPeriodMs:%u", g_realTmrPeriodMs.load());
    return 0;
}

extern "C" int32_t KSOP_TmrCreate(OsTmrInfo *info, void **handle) {
    if (info == nullptr || handle == nullptr) {
        TMR_TRACE(kError, "newtime:tmrInfo or newtime:ppvTimer is NULL");
        return -1;
    }
    if (info->interval10Ms == 0) {
        TMR_TRACE(kWarn, "interval10Ms is 0");
        return -1;
    }
    if (info->paraNum > OS_TMR_MAX_PARA) {
        TMR_TRACE(kWarn, "WARNING****[%s][%d] num=%u changed. ", "KSOP_TmrCreateParamCheck", __LINE__,
                  info->paraNum);
        info->paraNum = OS_TMR_MAX_PARA;
    }
    if (info->callback == nullptr) {
        TMR_TRACE(kError, "newtime:tmrInfo callback null.");
        return -1;
    }
    Manager &m = g_stTmrManager;
    std::lock_guard<std::recursive_mutex> lk(m.lock);
    if (m.notInitialised.load()) {
        TMR_TRACE(kError, "Timer Manager is not initialized");
        return -1;
    }
    if (!StartPlatformTimer()) {
        m.notInitialised.store(true);
        TMR_TRACE(kError, "timeSetEvent failed");
        return -1;
    }
    TmrAttr *t = nullptr;
    uint32_t start = g_lCurTimerIndex;
    for (uint32_t i = 0; i < kPoolSize / 2 && t == nullptr; ++i) {
        uint32_t first = (start + 2 * i) % kPoolSize;
        uint32_t second = (start + 2 * i + 1) % kPoolSize;
        if (g_astTMR[first].callback == nullptr) {
            t = &g_astTMR[first];
        } else if (g_astTMR[second].callback == nullptr) {
            t = &g_astTMR[second];
        }
    }
    if (t == nullptr) {
        TMR_TRACE(kWarn, "malloc TmrAttr");
        return -1;
    }
    uint32_t index = (uint32_t)(t - g_astTMR);
    g_lCurTimerIndex = (index + 1) % kPoolSize;
    memset(&t->stats, 0, sizeof(t->stats));
    t->paraNum = info->paraNum;
    memset(t->para, 0, sizeof(t->para));
    memcpy(t->para, info->para, sizeof(uintptr_t) * info->paraNum);
    t->period = info->interval10Ms;
    t->tmrType = info->tmrType;
    t->callback = info->callback;
    CatchUpLocked(TickClockUs());
    t->createTick = m.ulCurTime;
    Place(t);
    WakeTickThreadFor(t->createTick + t->period);
    for (uint32_t i = 0; i < kPoolSize; ++i) {
        if (g_aTmrSave[i] == nullptr) {
            g_aTmrSave[i] = t;
            t->registryIndex = i;
            break;
        }
    }
    g_aTmrCnt++;
    *handle = MakeHandle(index, t->generation);
    TMR_TRACE(kDebug, "KSOP_TmrCreate success, Period:%u, TmrType:%u", t->period, t->tmrType);
    return 0;
}

extern "C" int32_t KSOP_TmrDelete(void *handle) {
    if (handle == nullptr) {
        TMR_TRACE(kWarn, "pstTimer is NULL");
        return -1;
    }
    std::lock_guard<std::recursive_mutex> lk(g_stTmrManager.lock);
    TmrAttr *t = Lookup(handle);
    if (t == nullptr) {
        TMR_TRACE(kWarn, "Timer doesn't exist.");
        TMR_TRACE(kError, "Timer del error!");
        return 0;
    }
    FreeRecord(t);
    if (g_aTmrCnt == 0 && g_gridActive) {
        /* The next tick stops the platform timer, not the one the thread sleeps for. */
        std::lock_guard<std::mutex> ctl(g_tickCtl);
        g_tickKick = true;
        NotifyTickLocked();
    }
    return 0;
}

extern "C" void KSOP_TmrManagerDeinit(void) {
    Ring &r = g_taskQueue;
    std::unique_lock<std::mutex> lk(r.lock);
    if (!g_timerConsumerRunFlag) {
        return;
    }
    g_timerConsumerRunFlag = false;
    g_consumerRun.store(false);
    while (r.head != r.tail) {
        r.head++;
        g_ringPopped.fetch_add(1);
        if (r.entries[r.head].executeTask != nullptr) {
            g_taskDropCount++;
        }
        memset(&r.entries[r.head], 0, sizeof(RingEntry));
    }
    r.notEmpty.notify_all();
    r.notFull.notify_all();
    {
        std::lock_guard<std::mutex> ctl(g_tickCtl);   /* an idle consumer waits here */
        NotifyTickLocked();
    }
    if (g_consumerAlive && !pthread_equal(pthread_self(), g_consumerThread)) {
        r.notFull.wait(lk, [] { return !g_consumerAlive || g_timerConsumerRunFlag; });
    }
}

extern "C" int32_t IKARST_NEWTIME_GetVersion(char *buf, uint32_t size) {
    if (buf == nullptr || size < OS_TMR_VERSION_BUF_MIN) {
        return -1;
    }
    return strcpy_s(buf, size, OS_TMR_VERSION) == 0 ? 0 : -1;
}

extern "C" int32_t IKARST_NEWTIME_GetInfo(char *buf, uint32_t size) {
    if (buf == nullptr || size == 0) {
        return 1;
    }
    size_t len = strnlen(buf, size);
    if (len >= size) {
        return 1;
    }
    Appender out{buf, size, len};
    std::lock_guard<std::recursive_mutex> lk(g_stTmrManager.lock);
    CatchUpLocked(TickClockUs());
    out.Add("NEWTIME Timer Infor:\r\n");
    out.Add("%-5s%-6s%-8s%-12s%-12s%-10s%-10s%-8s%-8s%-12s%-10s%s\r\n", "No.", "Type", "ParaNum",
            "Period(ms)", "Count", "Avg(us)", "Max(us)", ">1ms", ">10ms", "LastSum(us)", "LastCnt",
            "LastOcc(%)");
    uint32_t seq = 0;
    for (TmrAttr *t : g_aTmrSave) {
        if (t == nullptr) {
            continue;
        }
        TmrStats &s = t->stats;
        uint64_t count = Join64(s.countHigh, s.countLow);
        if (count != 0) {
            s.avgUs = (double)Join64(s.totalHigh, s.totalLow) / (double)count;
        }
        uint32_t share = s.lastWindowLen != 0 ? (uint32_t)((uint64_t)s.lastWindowSum * 100u / s.lastWindowLen) : 0;
        out.Add("%-5u%-6u%-8u%-12llu%-12llu%-10.1f%-10u%-8u%-8u%-12u%-10u%u\r\n", seq++, t->tmrType,
                t->paraNum, (unsigned long long)t->period * 10u, (unsigned long long)count, s.avgUs,
                s.maxUs, s.over999Us, s.over9999Us, s.lastWindowSum, s.lastWindowCount, share);
    }
    out.Add("Summary:\r\n");
    out.Add("LastTimer: %s, CurTimer: %s\r\n", g_pstLastTmr.load() != nullptr ? "0x***" : "0x0",
            g_pstTmr.load() != nullptr ? "0x***" : "0x0");
    out.Add("g_lTimeOutCount: %u\r\n", g_stTmrManager.ulCurTime);
    out.Add("g_ulHandleTime: %u\r\n", g_ulHandleTime);
    out.Add("g_ulNewTimeCpuOcc: %u\r\n", g_ulNewTimeCpuOcc);
    out.Add("g_ulTimerMainRunCount: %u\r\n", g_ulTimerMainRunCount);
    out.Add("NewTimer SigAlarm handle thread not match, threadID : %d, NotMatchCount:%u\r\n", 0, 0u);
    return out.fitted ? 0 : 1;
}

/* The ticks slept through before a pause count; those after it are lost. A resume makes
 * the tick thread plan its sleep again (it ticked every period while paused). */
extern "C" void IKARST_NEWTIME_Pause(void) {
    std::lock_guard<std::recursive_mutex> lk(g_stTmrManager.lock);
    CatchUpLocked(TickClockUs());
    g_bIsPauseNewTimer.store(true);
}
extern "C" void IKARST_NEWTIME_Resume(void) {
    std::lock_guard<std::recursive_mutex> lk(g_stTmrManager.lock);
    CatchUpLocked(TickClockUs());
    g_bIsPauseNewTimer.store(false);
    std::lock_guard<std::mutex> ctl(g_tickCtl);
    g_tickKick = true;
    NotifyTickLocked();
}

extern "C" int32_t KSOP_NewTimeSetWaitTime(int32_t timeoutUs) {
    g_timeoutUs.store(timeoutUs);
    return timeoutUs;
}

extern "C" int32_t IKARST_NEWTIME_ClearInfo(void) {
    std::lock_guard<std::recursive_mutex> lk(g_stTmrManager.lock);
    for (TmrAttr *t : g_aTmrSave) {
        if (t != nullptr) {
            memset(&t->stats, 0, sizeof(t->stats));
        }
    }
    return 0;
}

extern "C" void CalcCpuUseRate(uint32_t windowUs) {
    std::lock_guard<std::recursive_mutex> lk(g_stTmrManager.lock);
    uint64_t sum = 0;
    for (TmrAttr *t : g_aTmrSave) {
        if (t == nullptr) {
            continue;
        }
        TmrStats &s = t->stats;
        sum += s.windowSum;
        s.lastWindowSum = s.windowSum;
        s.lastWindowCount = s.windowCount;
        s.lastWindowLen = windowUs;
        s.windowSum = 0;
        s.windowCount = 0;
    }
    g_ulNewTimeCpuOcc = windowUs != 0 ? (uint32_t)(sum * 100u / windowUs) : 0;
}

extern "C" void StopNewTimerAdapt(void) {
    std::lock_guard<std::recursive_mutex> lk(g_stTmrManager.lock);
    StopPlatformTimer();
}

extern "C" int32_t OsTmrManagerInit(int32_t sec, int32_t usec, int32_t priority) {
    return KSOP_TmrManagerInit(sec, usec, priority);
}
extern "C" int32_t OsTmrCreate(OsTmrInfo *info, void **handle) { return KSOP_TmrCreate(info, handle); }
extern "C" int32_t OsTmrDelete(void *handle) { return KSOP_TmrDelete(handle); }
extern "C" void OsTmrManagerDeinit(void) { KSOP_TmrManagerDeinit(); }
extern "C" int32_t OsNewTimeGetVersion(char *buf, uint32_t size) { return IKARST_NEWTIME_GetVersion(buf, size); }
extern "C" int32_t OsNewTimeGetInfo(char *buf, uint32_t size) { return IKARST_NEWTIME_GetInfo(buf, size); }
