// The share queues by stream number and the send path into them. Every stream the switch sends
// or receives crosses to the media-process engine through one shared-memory queue; the table
// here binds the stream to its queue, counts the buffers the switch holds from it and lets the
// queue be torn down while buffers are still out. Every buffer move goes through the wrappers,
// which call the client's callbacks when it installed them, else the OS layer's functions.
#include <atomic>
#include <cerrno>
#include <cstring>

#include "swhv_internal.h"
#include "vyra_os_queue.h"
#include "vyra_os_thread.h"
#include "vyra_video_buffer.h"

namespace {

VyraVideoSwhvQue g_swhvOsQue[SWHV_SHARE_QUE_NUM];
// Entries below this number have their lock and condition; the others are unusable.
std::atomic<uint32_t> g_osQueReady{0};
OsMutex g_osQueInitLock = OS_MUTEX_INITIALIZER;

// The client's table: slots 2 read, 3 write, 4 alloc, 5 free (slot 1 is not the switch's).
std::atomic<SwhvReadQueBufFunc> g_cbRead{nullptr};
std::atomic<SwhvWriteQueBufFunc> g_cbWrite{nullptr};
std::atomic<SwhvAllocQueBufFunc> g_cbAlloc{nullptr};
std::atomic<SwhvFreeQueBufFunc> g_cbFree{nullptr};
std::atomic<VyraVideoNotifyFunc> g_cbNotify{nullptr};

// Module-wide counters of the wrappers.
std::atomic<uint32_t> g_allocSuc{0};
std::atomic<uint32_t> g_allocFail{0};
std::atomic<uint32_t> g_freeSuc{0};
std::atomic<uint32_t> g_freeFail{0};
// Per stream: failed writes and writes while nothing was counted out (under the entry lock).
uint32_t g_writeFailCnt[SWHV_SHARE_QUE_NUM];
uint32_t g_writeZeroCnt[SWHV_SHARE_QUE_NUM];

std::atomic<int (*)(pthread_cond_t *, pthread_mutex_t *, uint32_t)> g_condWait{nullptr};
std::atomic<void (*)(uint32_t)> g_sleepMs{nullptr};

constexpr uint32_t kDestroyWaitUs = 200u * 1000u;
constexpr uint32_t kDrainRounds = 10;
constexpr uint32_t kDrainSleepMs = 10;
// Streams searched for a queue that message 0x800F names.
constexpr uint32_t kDestroySearchStreams = 28;
constexpr uint32_t kFailLogEvery = 1000;
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
// The module name the video service attaches share queues under.
constexpr const char *kVideoModule = "VIDEO";

// Failures of the share queues go to the trace, the video log and the switch's own ring.
#define SWHV_REPORT(...)                                      \
    do {                                                      \
        SWHV_TRACE_ERR(__VA_ARGS__);                          \
        VM_LOG_ERR(__VA_ARGS__);                              \
        SWHV_DebugLog(__func__, __LINE__, __VA_ARGS__);       \
    } while (0)

// The local pointer's packets the switch sent or failed to send since its queue was last destroyed.
std::atomic<uint32_t> g_mousePacketsSent{0};
std::atomic<uint32_t> g_mousePacketsFailed{0};

VyraVideoSwhvQue *Entry(uint32_t strmNo)
{
    // The acquire pairs with the release store in SwhvInitStmNoToShareQHandle: a number below the
    // count has its lock, condition and cleared fields ready. Null therefore covers both a stream
    // beyond the table and one whose setup has not been reached, and callers treat the two alike.
    return strmNo < g_osQueReady.load(std::memory_order_acquire) ? &g_swhvOsQue[strmNo] : nullptr;
}

// On false the lock is not held: the caller returns its own failure value and must not unlock.
bool Lock(VyraVideoSwhvQue *e)
{
    if (OsMutexLock(&e->lock) != 0) {
        SWHV_REPORT("Mutex lock fail.");
        return false;
    }
    return true;
}

void Unlock(VyraVideoSwhvQue *e)
{
    (void)OsMutexUnLock(&e->lock);
}

// Lowers a held-buffer count without passing 0: a count that would go below it (a read
// callback's buffers are not counted in) stays at 0, so a dying queue can still end.
void CountDown(uint32_t &count, uint32_t n)
{
    count = count > n ? count - n : 0u;
}

// Call with the entry lock held. Only SwhvOsDestroyQueue puts an entry in DYING and waits on the
// condition, so in other states there is nobody to wake, and a count above 0 means that buffers
// are still out.
void SignalIfLastBack(VyraVideoSwhvQue *e)
{
    if (e->queFreeBuffCnt == 0u && e->queState == SWHV_QUE_STATE_DYING) {
        SWHV_TRACE_INFO("signal destroy queue, strmNo[%u]", e->strmNo);
        (void)OsPthreadCondSignal(&e->cond);
    }
}

int WaitDying(VyraVideoSwhvQue *e)
{
    // The wait gives up the entry lock while it sleeps and holds it again on return; without that,
    // no free or write could get in to lower the count. It needs the pthread mutex inside the
    // OsMutex, so that member is passed directly.
    auto wait = g_condWait.load(std::memory_order_acquire);
    return wait != nullptr ? wait(&e->cond, &e->lock.mutex, kDestroyWaitUs)
                           : OsPthreadCondTimedWaitClock(&e->cond, &e->lock.mutex, kDestroyWaitUs);
}

void SleepMs(uint32_t ms)
{
    auto sleep = g_sleepMs.load(std::memory_order_acquire);
    if (sleep != nullptr) {
        sleep(ms);
    } else {
        OsSleepMs(ms);
    }
}

QueueBuffer *AllocRaw(uint32_t handle, bool flag)
{
    SwhvAllocQueBufFunc alloc = g_cbAlloc.load(std::memory_order_acquire);
    return alloc != nullptr ? alloc(handle) : OsShmAdvancedMemAllocBuffer(handle, flag ? 1u : 0u);
}

int FreeRaw(QueueBuffer *buf)
{
    SwhvFreeQueBufFunc free = g_cbFree.load(std::memory_order_acquire);
    return free != nullptr ? free(buf) : OsShmAdvancedMemFreeBuffer(buf);
}

uint32_t ReadRaw(uint32_t handle, bool flag, QueueBuffer **out, uint32_t max)
{
    SwhvReadQueBufFunc read = g_cbRead.load(std::memory_order_acquire);
    return read != nullptr ? read(handle, out, max) : OsShmAdvancedReadBulkQueue(handle, flag ? 1u : 0u, out, max);
}

void WriteFailureStatistic(VyraVideoSwhvQue *e, bool failed, bool wasZero)
{
    uint32_t &fail = g_writeFailCnt[e->strmNo];
    uint32_t &zero = g_writeZeroCnt[e->strmNo];
    if (wasZero) {
        ++zero;
    }
    if (failed) {
        ++fail;
    }
    // This summary comes with the first event, then not again until the two counts add up to 1000,
    // for example 600 failed writes and 400 at a zero count. Both then restart from 0, so the next
    // single event is a first one again.
    const uint32_t sum = fail + zero;
    if (sum == 1u || sum >= kFailLogEvery) {
        SWHV_REPORT("%s:strmNo[%u] ret fail cnt:[%u] queueFreeCnt eq 0 cnt[%u]. failure cnt increasing.",
                    "SwhvOsWriteFailureStatistic", e->strmNo, fail, zero);
        if (sum >= kFailLogEvery) {
            fail = 0;
            zero = 0;
        }
    }
}

}  // namespace

bool SwhvClientFreeInstalled()
{
    return g_cbFree.load(std::memory_order_acquire) != nullptr;
}

bool SwhvClientReadInstalled()
{
    return g_cbRead.load(std::memory_order_acquire) != nullptr;
}

bool SwhvClientAllocInstalled()
{
    return g_cbAlloc.load(std::memory_order_acquire) != nullptr;
}

uint32_t SwhvKeepCallback(const VyraVideoCallback *record)
{
    if (record == nullptr) {
        SWHV_REPORT("callback memcpy failed");
        return 1;
    }
    VyraVideoCallback copy;
    // The record is copied, so the caller may discard it. Each pointer then goes into its own
    // atomic: the table changes slot by slot, not as a whole, and a null read, write, alloc or
    // free slot puts that one operation back on the OS function. The casts require each client
    // function to have the signature it is called with here.
    std::memcpy(&copy, record, sizeof copy);
    g_cbNotify.store(copy.notifyFunc, std::memory_order_release);
    g_cbRead.store(reinterpret_cast<SwhvReadQueBufFunc>(copy.readRtpBuffer), std::memory_order_release);
    g_cbWrite.store(reinterpret_cast<SwhvWriteQueBufFunc>(copy.writeRtpBuffer), std::memory_order_release);
    g_cbAlloc.store(reinterpret_cast<SwhvAllocQueBufFunc>(copy.allocRtpBuffer), std::memory_order_release);
    g_cbFree.store(reinterpret_cast<SwhvFreeQueBufFunc>(copy.freeRtpBuffer), std::memory_order_release);
    return 0;
}

uint32_t SwhvInitStmNoToShareQHandle(void)
{
    (void)OsMutexLock(&g_osQueInitLock);
    // Entries made by an earlier start keep their locks (a task restart must not re-make a
    // lock another task may hold).
    uint32_t n = g_osQueReady.load(std::memory_order_acquire);
    uint32_t rc = 0;
    // Setup resumes at the first entry not yet ready: if entry 5 fails, the count stays 5, streams
    // 0 to 4 work, and the next call tries 5 again.
    for (; n < SWHV_SHARE_QUE_NUM; ++n) {
        VyraVideoSwhvQue &e = g_swhvOsQue[n];
        e.strmNo = n;
        pthread_condattr_t attr;
        // The timed wait of a teardown runs on the monotonic clock, so setting the system time
        // cannot shorten or stretch it.
        const bool attrOk = OsPthreadCondInitAttr(&attr) == 0 && OsPthreadCondAttrSetClockMonotic(&attr) == 0;
        const int condRc = attrOk ? OsPthreadCondInit(&e.cond, &attr) : -1;
        if (attrOk) {
            (void)OsPthreadCondAttrDestroy(&attr);
        }
        if (condRc != 0) {
            SWHV_REPORT("OsPthreadCondInit fail");
            rc = 1;
            break;
        }
        if (OsMutexInit(&e.lock, nullptr) != 0) {
            (void)OsPthreadCondDestroy(&e.cond);
            SWHV_REPORT("OsMutexInit fail");
            rc = 1;
            break;
        }
        e.queFreeBuffCnt = 0;
        e.queState = SWHV_QUE_STATE_DESTROYED;
        e.shareQHandle = 0;
        e.udwAllocCnt = 0;
        e.udwFreeCnt = 0;
        e.udwWriteCnt = 0;
        e.udwReadCnt = 0;
        g_writeFailCnt[n] = 0;
        g_writeZeroCnt[n] = 0;
        // Published last: once the count covers n, other tasks may use the entry without the init
        // lock, so its lock and fields must be complete by then.
        g_osQueReady.store(n + 1u, std::memory_order_release);
    }
    (void)OsMutexUnLock(&g_osQueInitLock);
    return rc;
}

uint32_t SwhvSetShareQHandleByStmNo(uint32_t handle, uint32_t strmNo)
{
    // Handle 0 means unbind and goes through the full teardown, including the wait. A nonzero
    // handle replaces whatever is bound without a check; SwhvCopyShareQHandleByStmNo is the call
    // that compares the two.
    if (handle == 0u) {
        return SwhvOsDestroyQueue(strmNo);
    }
    VyraVideoSwhvQue *e = Entry(strmNo);
    if (e == nullptr) {
        SWHV_REPORT("strmNo is invalid! strmNo[%u]", strmNo);
        return 1;
    }
    if (!Lock(e)) {
        return 1;
    }
    e->queState = SWHV_QUE_STATE_NORMAL;
    e->shareQHandle = handle;
    Unlock(e);
    SWHV_TRACE_INFO("strmNo[%u] set shareQ[%#x]", strmNo, handle);
    return 0;
}

// Unbinds the stream from its queue; detaching from the shared-memory queue itself is a separate
// step, as in Swhv_DestoryOneQueue. An entry already unbound counts as success, so the call can be
// repeated. The handle stays set through the wait because SwhvOsFreeQueueBuff refuses buffers once
// it is 0.
uint32_t SwhvOsDestroyQueue(uint32_t strmNo)
{
    VyraVideoSwhvQue *e = Entry(strmNo);
    if (e == nullptr) {
        SWHV_REPORT("strmNo is invalid! strmNo[%u]", strmNo);
        return 1;
    }
    if (!Lock(e)) {
        return 1;
    }
    if (e->shareQHandle == 0u) {
        Unlock(e);
        return 0;
    }
    SwhvEraseMouseNoRtpQue(e->shareQHandle);
    if (strmNo == SWHV_MOUSE_SND_STREAM) {
        VM_LOG_INFO("mouse queue[%u] ends: packets sent[%u] failed[%u]", e->shareQHandle, g_mousePacketsSent.exchange(0),
                    g_mousePacketsFailed.exchange(0));
    }
    // DYING makes new allocations and reads fail while frees and writes still work, so in this
    // state the count can only fall. With 3 buffers held, the third return signals and ends the
    // wait early; otherwise it ends after 200 ms.
    if (e->queState == SWHV_QUE_STATE_NORMAL && e->queFreeBuffCnt != 0u) {
        e->queState = SWHV_QUE_STATE_DYING;
        SWHV_TRACE_INFO("wait for all buffer freed, strmNo[%u], to freeCnt[%u]", strmNo, e->queFreeBuffCnt);
        // One wait: the last buffer's return signals it; buffers never returned are given up.
        const int rc = WaitDying(e);
        // A timeout is not a failure: the stream is unbound and the missing buffers are reported.
        // Another wait error returns 1 with the handle still bound and the state DYING, so the
        // next call skips the wait and unbinds.
        if (rc == ETIMEDOUT) {
            if (strmNo == SWHV_MOUSE_SND_STREAM) {
                SWHV_REPORT("Mouse Leak memory occur, queHandle[%u] strmNo[%u]", e->shareQHandle, strmNo);
            } else {
                SWHV_REPORT("Leak memory occur, queHandle[%u] strmNo[%u]", e->shareQHandle, strmNo);
            }
        } else if (rc != 0) {
            Unlock(e);
            SWHV_REPORT("OsPthreadCondWait fail.");
            return 1;
        }
        if (e->queFreeBuffCnt != 0u) {
            SWHV_REPORT("some buffer is not freed strmNo[%u] queFreeBuffCnt[%u] shareQHandle[%u]", strmNo,
                        e->queFreeBuffCnt, e->shareQHandle);
        }
        SWHV_TRACE_INFO("after wait for all buffer freed, strmNo[%u]", strmNo);
    }
    SWHV_TRACE_INFO("Swhv DestroyQueue shareQHandle 0x%x strmNo[%u]", e->shareQHandle, strmNo);
    SWHV_TRACE_INFO("SwhvOsDestroyQueue queue %#X stmno %u", e->shareQHandle, strmNo);
    e->queState = SWHV_QUE_STATE_DESTROYED;
    e->shareQHandle = 0;
    Unlock(e);
    return 0;
}

// Returns 0 for an unknown stream, a lock not taken and an unbound stream alike. The handle is a
// snapshot: the queue can be unbound as soon as the lock is released, so the buffer wrappers take
// the stream number and check the entry again under the lock.
uint32_t SwhvGetShareQHandleByStmNo(uint32_t strmNo)
{
    VyraVideoSwhvQue *e = Entry(strmNo);
    if (e == nullptr) {
        SWHV_REPORT("strmNo is invalid! strmNo[%u]", strmNo);
        return 0;
    }
    if (!Lock(e)) {
        return 0;
    }
    const uint32_t h = e->shareQHandle;
    Unlock(e);
    return h;
}

uint32_t SwhvGetSwhvShareQHandleByChanNo(uint32_t strmNo)
{
    VyraVideoSwhvQue *e = Entry(strmNo);
    if (e == nullptr) {
        SWHV_REPORT("strmNo is invalid! strmNo[%u]", strmNo);
        return kAllOnes;
    }
    if (!Lock(e)) {
        return 1;
    }
    const uint32_t h = e->shareQHandle;
    Unlock(e);
    return h;
}

uint32_t SwhvCopyShareQHandleByStmNo(uint32_t strmNo, uint32_t newHandle, uint32_t *out)
{
    VyraVideoSwhvQue *e = Entry(strmNo);
    if (e == nullptr || out == nullptr) {
        SWHV_REPORT("input invalid! strmNo[%u]", strmNo);
        return 1;
    }
    if (!Lock(e)) {
        return 1;
    }
    const uint32_t old = e->shareQHandle;
    Unlock(e);
    // An unbound stream accepts any handle, a bound one only its own: with 7 bound, 7 passes and 9
    // is refused. The table is not changed, and out is written only on success.
    if (old == 0u || old == newHandle) {
        *out = newHandle;
        return 0;
    }
    SWHV_REPORT("invalid handle, strmNo[%u] old[%u] new[%u]", strmNo, old, newHandle);
    return 1;
}

uint32_t SwhvGetVyraVideoSwhvQue(uint32_t strmNo, VyraVideoSwhvQue *out)
{
    VyraVideoSwhvQue *e = Entry(strmNo);
    if (e == nullptr || out == nullptr) {
        SWHV_REPORT("input invalid! strmNo[%u]", strmNo);
        return 1;
    }
    if (!Lock(e)) {
        return 1;
    }
    // The fields are copied one by one because the entry also holds its mutex and condition, which
    // must not be copied while in use; those members of out are left as they were.
    out->strmNo = e->strmNo;
    out->queFreeBuffCnt = e->queFreeBuffCnt;
    out->queState = e->queState;
    out->shareQHandle = e->shareQHandle;
    out->udwAllocCnt = e->udwAllocCnt;
    out->udwFreeCnt = e->udwFreeCnt;
    out->udwWriteCnt = e->udwWriteCnt;
    out->udwReadCnt = e->udwReadCnt;
    Unlock(e);
    return 0;
}

// ---- Buffer wrappers -------------------------------------------------------------------------

QueueBuffer *SwhvOsAllocQueueBuff(uint32_t strmNo, bool flag)
{
    VyraVideoSwhvQue *e = Entry(strmNo);
    if (e == nullptr) {
        SWHV_REPORT("strmNo is invalid! strmNo[%u]", strmNo);
        return nullptr;
    }
    if (!Lock(e)) {
        return nullptr;
    }
    if (e->shareQHandle == 0u) {
        Unlock(e);
        SWHV_REPORT("queue has been destroyed!");
        return nullptr;
    }
    if (e->queState != SWHV_QUE_STATE_NORMAL) {
        const uint32_t state = e->queState;
        Unlock(e);
        SWHV_REPORT("queue invalid state[%d]!", static_cast<int>(state));
        return nullptr;
    }
    // The allocation runs under the entry lock, so the handle cannot be unbound between the check
    // and the call. From here the buffer counts as held, and SwhvOsDestroyQueue waits for it until
    // it is written or freed.
    QueueBuffer *buf = AllocRaw(e->shareQHandle, flag);
    if (buf != nullptr) {
        ++e->queFreeBuffCnt;
        ++e->udwAllocCnt;
        g_allocSuc.fetch_add(1u, std::memory_order_relaxed);
    }
    Unlock(e);
    if (buf == nullptr) {
        // The first failure and every thousandth after it are logged, the others counted.
        const uint32_t before = g_allocFail.fetch_add(1u, std::memory_order_relaxed);
        if (before % kFailLogEvery == 0u) {
            SWHV_REPORT("Swhv failed, alloc_suc:%u, free_suc:%u, alloc_fail:%u, free_fail:%u",
                        g_allocSuc.load(std::memory_order_relaxed), g_freeSuc.load(std::memory_order_relaxed),
                        before + 1u, g_freeFail.load(std::memory_order_relaxed));
        }
    }
    return buf;
}

int SwhvOsFreeQueueBuff(uint32_t strmNo, QueueBuffer *buf)
{
    VyraVideoSwhvQue *e = Entry(strmNo);
    if (e == nullptr || buf == nullptr) {
        SWHV_REPORT("input invalid! strmNo[%u]", strmNo);
        return 1;
    }
    if (!Lock(e)) {
        return 1;
    }
    if (e->shareQHandle == 0u) {
        // Its pool may be gone with the queue: the buffer is not touched.
        Unlock(e);
        SWHV_REPORT("queue has been destroyed!");
        return 1;
    }
    // Only a successful free lowers the count; after a failed one the buffer still counts as held.
    // The result is the raw function's own, so callers test for nonzero rather than for 1.
    const int rc = FreeRaw(buf);
    if (rc == 0) {
        CountDown(e->queFreeBuffCnt, 1u);
        ++e->udwFreeCnt;
        g_freeSuc.fetch_add(1u, std::memory_order_relaxed);
        SignalIfLastBack(e);
    } else {
        g_freeFail.fetch_add(1u, std::memory_order_relaxed);
    }
    Unlock(e);
    return rc;
}

int SwhvOsWriteBulkQueue(uint32_t strmNo, QueueBuffer **bufs, uint32_t n)
{
    VyraVideoSwhvQue *e = Entry(strmNo);
    if (e == nullptr || bufs == nullptr) {
        SWHV_REPORT("input invalid! strmNo[%u]", strmNo);
        return 1;
    }
    if (!Lock(e)) {
        return 1;
    }
    if (e->shareQHandle == 0u) {
        Unlock(e);
        SWHV_REPORT("queue has been destroyed!");
        return 1;
    }
    SwhvWriteQueBufFunc write = g_cbWrite.load(std::memory_order_acquire);
    // On success the OS path hands the buffers to the queue; on failure they stay with the caller,
    // who must free them. The state is not checked, so packets allocated earlier can still leave
    // during a teardown.
    const int rc = write != nullptr ? write(e->shareQHandle, bufs, n) : OsShmAdvancedWriteBulkQueue(e->shareQHandle, bufs, n);
    const bool wasZero = e->queFreeBuffCnt == 0u;
    // Buffers must leave the count once. With the OS write they leave here: 5 held and 3 written
    // leaves 2. With a client's write they stay counted until they are freed. wasZero keeps the
    // count's state from before the subtraction, so a write that rightly brings it to 0 is not
    // reported.
    if (rc == 0 && !wasZero && write == nullptr) {
        CountDown(e->queFreeBuffCnt, n);
        e->udwWriteCnt += n;
    }
    if (rc != 0 || wasZero) {
        SWHV_REPORT("WriteBulkQueueMethod or g_swhvOsQue[strmNo[%u]].queFreeBuffCnt[%u] faild! shareQHandle[%u]", strmNo,
                    e->queFreeBuffCnt, e->shareQHandle);
        WriteFailureStatistic(e, rc != 0, wasZero);
    }
    // A write can account for the last held buffer just as a free can, so it too must wake a
    // waiting teardown.
    SignalIfLastBack(e);
    Unlock(e);
    return rc;
}

uint32_t SwhvOsReadBulkQueue(uint32_t strmNo, bool flag, QueueBuffer **out, uint32_t max)
{
    VyraVideoSwhvQue *e = Entry(strmNo);
    if (e == nullptr || out == nullptr) {
        SWHV_REPORT("input invalid! strmNo[%u]", strmNo);
        return 0;
    }
    if (!Lock(e)) {
        return 0;
    }
    if (e->shareQHandle == 0u || e->queState != SWHV_QUE_STATE_NORMAL) {
        const uint32_t state = e->queState;
        Unlock(e);
        SWHV_REPORT("queue invalid state[%d]!", static_cast<int>(state));
        return 0;
    }
    // Buffers read here count as held until they are freed or written on. With a client's write
    // callback they are left out of the count, so a later free may meet a count already at 0,
    // which CountDown absorbs.
    const uint32_t got = ReadRaw(e->shareQHandle, flag, out, max);
    if (g_cbWrite.load(std::memory_order_acquire) == nullptr) {
        e->queFreeBuffCnt += got;
        e->udwReadCnt += got;
    }
    Unlock(e);
    return got;
}

int32_t Swhv_DestoryOneQueue(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        SWHV_REPORT("pMsg is NULL!");
        return 1;
    }
    // The order matters: first the stream bound to this queue, if one is found, is unbound, so the
    // wrappers stop using it; then what is left in the queue may be drained; last the video
    // service detaches. The drain uses the raw functions because the entry no longer has the
    // handle and would refuse.
    const uint32_t id = static_cast<uint32_t>(msg->ulParam1);
    for (uint32_t s = 0; s < kDestroySearchStreams; ++s) {
        // Unbound entries hold handle 0, so an id of 0 would match the first of them and is
        // excluded. The search stops at the first match, so one call unbinds at most one stream.
        if (id != 0u && SwhvGetShareQHandleByStmNo(s) == id) {
            SWHV_TRACE_INFO("nowStmNo[%u] find queueId[%u] success", s, id);
            SWHV_TRACE_INFO("strmNo[%u] now change queue state to dying", s);
            (void)SwhvOsDestroyQueue(s);
            break;
        }
    }
    // What waits in a queue belongs to its readers: the switch takes buffers back only from a
    // queue it is the last user of. A queue the video service is not attached to would refuse
    // the detach below, so nothing of it is touched; one another module still uses keeps its
    // buffers for that module.
    uint32_t users = 0;
    const bool attached = VideoShareQueueUsers(id, kVideoModule, &users);
    const bool clientAlloc = g_cbAlloc.load(std::memory_order_acquire) != nullptr;
    if (!attached) {
        SWHV_REPORT("queueId[%#x] is not the video service's, nothing drained", id);
    } else if (!clientAlloc && users > 1u) {
        SWHV_TRACE_INFO("queueId[%#x] still has %u users, its buffers stay with them", id, users);
    } else {
        bool drained = false;
        for (uint32_t round = 0; round < kDrainRounds && !drained; ++round) {
            // Sleeping before each read leaves 10 ms for buffers still on their way. With a
            // client's allocator the ten rounds only sleep, about 100 ms in all. Without one, an
            // empty read ends the drain early, and after ten rounds that each found something the
            // rest stays and is reported.
            SleepMs(kDrainSleepMs);
            if (clientAlloc) {
                continue;  // the client's buffers are the client's to release
            }
            QueueBuffer *bufs[SWHV_QUE_BULK_MAX];
            const uint32_t got = ReadRaw(id, false, bufs, SWHV_QUE_BULK_MAX);
            if (got == 0u) {
                drained = true;
                break;
            }
            // The second bound protects the array: a client's read callback could report more
            // buffers than it was asked for.
            for (uint32_t i = 0; i < got && i < SWHV_QUE_BULK_MAX; ++i) {
                (void)FreeRaw(bufs[i]);
            }
        }
        if (!drained && !clientAlloc) {
            SWHV_REPORT("try too many times to free buffer, queueId[%#x]", id);
        }
    }
    // The detach is tried on each path that gets this far, also when the service was found not
    // attached or the drain gave up, and its result is the function's result.
    const int rc = OsShmAdvancedDestroyQueue(id, kVideoModule);
    if (rc != 0) {
        SWHV_REPORT("OsShmAdvancedDesotryQueue queueId[%u] ret[%d]", id, rc);
    }
    return rc;
}

// ---- Send path -------------------------------------------------------------------------------

uint32_t SwhvProcCheckIsPktLoss(SWHV_CHAN_INFO_S *chan, const SWHV_RTP_HEADER *rtp)
{
    if (chan == nullptr || rtp == nullptr) {
        SWHV_TRACE_ERR("dstSwhvChan is NULL!");
        return 0;
    }
    // The number is big-endian in the header: bytes 0x12 0x34 give 0x1234, that is 4660. All ones
    // in udwLastSndSeq means that there is no earlier packet to compare with; it cannot clash with
    // a 16-bit number.
    const uint32_t seq = (static_cast<uint32_t>(rtp->aucSeqNo[0]) << 8) | rtp->aucSeqNo[1];
    const uint32_t last = SwhvLoad(chan->udwLastSndSeq);
    uint32_t gap = 0;
    if (last != kAllOnes) {
        // After 10 the expected number is 11: 13 is a gap, 11 and 9 are not. After 65535 the mask
        // gives 0, so a following 0 passes. The result is a flag, not the number of lost packets.
        const uint32_t expected = (last + 1u) & 0xFFFFu;
        // Repeats, reordering and the wrap to 0 are no gap; only a jump ahead is.
        if (seq > expected) {
            SWHV_TRACE_ERR("error stmNo[%u]!, lastSeqNo[%u] ex[%u] curNo[%d]", chan->stmNO, last, expected,
                           static_cast<int>(seq));
            gap = 1;
        }
    }
    SwhvStore(chan->udwLastSndSeq, seq);
    return gap;
}

void StreamBufferWriteExtra(QueueBuffer *buf, const void *data, uint32_t length)
{
    (void)buf;
    (void)data;
    (void)length;
}

void SWHV_CalcSvcLayerAndAppendToRtp(SWHV_CHAN_INFO_S *chan, QueueBuffer *buf)
{
    if (buf == nullptr) {
        SWHV_TRACE_ERR("%s is NULL!", "pstData");
        return;
    }
    if (buf->data == nullptr) {
        SWHV_TRACE_ERR("%s is NULL!", "pstData->pData");
        return;
    }
    if (chan == nullptr) {
        SWHV_TRACE_ERR("%s is NULL!", "pstSwhvChan");
        return;
    }
    const uint32_t protocol = chan->stSndAttrib.udwProtocol;
    // Only the channel record is changed, not the packet. The protocol is noted for each packet
    // that gets here, the other two fields only for protocol 2, where they keep the last PACSI
    // unit's values while other packets pass.
    chan->ucSvcProtocol = static_cast<uint8_t>(protocol);
    if (protocol != 2u) {
        return;
    }
    const uint8_t *rtp = buf->data;
    // An RTP header is 12 bytes plus 4 for each contributing source, whose count is in the low
    // four bits of the first byte: 0x82 has two, so the payload starts at 20 and the packet needs
    // at least 24 bytes.
    const uint32_t header = 12u + 4u * (rtp[0] & 0x0Fu);
    // The payload's NAL header and, for a PACSI unit, its temporal id must lie in the packet.
    if (buf->len < header + 4u) {
        return;
    }
    const uint8_t *payload = rtp + header;
    // The low five bits of the first payload byte are the NAL unit type, and 30 is PACSI. The
    // temporal id is the top three bits of the fourth byte: 0x5F gives 2.
    if ((payload[0] & 0x1Fu) == 30u) {
        chan->ucHasPacsi = 1;
        chan->ucSvcTid = static_cast<uint8_t>(payload[3] >> 5);
    }
}

// Sends one packet without staging: it is written before the call returns, so 0 means that the
// write succeeded. SWHV_SendRTPPacketToRtp differs in leaving its packet to a bulk write. The data
// is copied and stays the caller's.
uint32_t SwhvProcSendOnePacket(uint32_t chanNo, void *rtpData, uint32_t length)
{
    if (rtpData == nullptr) {
        SWHV_TRACE_ERR("%s is NULL!", "rtpData");
        return 1;
    }
    SWHV_CHAN_INFO_S *chan = chanNo < JBXV_GetMaxSwhvChanNum() ? SWHV_GetSwhvChanInfoByChanNo(chanNo) : nullptr;
    if (chan == nullptr) {
        SWHV_TRACE_ERR("dstSwhvChan is NULL!");
        return 1;
    }
    const uint32_t strmNo = chan->stmNO;
    const uint32_t handle = SwhvGetSwhvShareQHandleByChanNo(strmNo);
    if (handle == 0u || handle == 1u || handle == kAllOnes) {
        SWHV_TRACE_ERR("shareQHandle[%u] is invaild! stmNo[%u]", handle, strmNo);
        return 1;
    }
    if (length >= sizeof(SWHV_RTP_HEADER)) {
        const auto *rtp = static_cast<const SWHV_RTP_HEADER *>(rtpData);
        if (SwhvProcCheckIsPktLoss(chan, rtp) != 0u) {
            SWHV_TRACE_ERR("sec stmNo[%u]!, seqNo[%u]", strmNo,
                           (static_cast<uint32_t>(rtp->aucSeqNo[0]) << 8) | rtp->aucSeqNo[1]);
        }
    }
    QueueBuffer *buf = SwhvOsAllocQueueBuff(strmNo, false);
    if (buf == nullptr) {
        return 1;
    }
    if (buf->data == nullptr) {
        SwhvTestCount(0);
        (void)SwhvOsFreeQueueBuff(strmNo, buf);
        return 1;
    }
    if (buf->len < length) {
        // Cut, the packet would reach the network corrupt: it is refused instead.
        SWHV_TRACE_ERR("fatal error, GetEmptyVideoRtppack empty buf too small, emptybufLth: %d, dataLth: %u",
                       static_cast<int>(buf->len), length);
        (void)SwhvOsFreeQueueBuff(strmNo, buf);
        return 1;
    }
    std::memcpy(buf->data, rtpData, length);
    buf->len = length;
    if (chan->ucIsMouseChan == 0u) {
        SWHV_CalcSvcLayerAndAppendToRtp(chan, buf);
    }
    if (SwhvOsWriteBulkQueue(strmNo, &buf, 1u) != 0) {
        SWHV_TRACE_ERR("stmNo[%u]! Write shareQHandle[%u] failed", strmNo, handle);
        (void)SwhvOsFreeQueueBuff(strmNo, buf);
        return 1;
    }
    if (g_cbFree.load(std::memory_order_acquire) != nullptr && SwhvOsFreeQueueBuff(strmNo, buf) != 0) {
        SWHV_TRACE_ERR("SwhvOsFreeQueueBuff Fail!!");
    }
    SwhvCount(chan->udwRtpPktNum);
    return 0;
}

uint32_t SwhvSendMouseInfo(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        SWHV_TRACE_ERR("pMsg is NULL!");
        return 1;
    }
    const uint32_t strmNo = msg->usSubMsgID;
    // The message carries the packet's address and length, and this function gives the buffer
    // back: unless the address is null, that happens at the end on success and on failure alike,
    // so no return may be added in between.
    void *packet = reinterpret_cast<void *>(msg->ulParam1);
    const uint32_t length = msg->ulParam2;
    if (packet == nullptr) {
        SWHV_TRACE_ERR("ChnNo[%u]: Param 1 is null.", strmNo);
        return 1;
    }
    uint32_t rc = 1;
    if (length >= SWHV_PACKET_BUF_SIZE) {
        SWHV_TRACE_ERR("ChnNo[%u]:Package length[%d] is too large.", strmNo, static_cast<int>(length));
    } else {
        const int32_t ch = SWHV_GetRemChanNoByStreamNo(strmNo);
        if (ch < 0) {
            SWHV_TRACE_ERR("Get ChanNo Fail!!!");
        }
        // A stream without a channel is not stopped above: -1, for instance, becomes 0xFFFFFFFF,
        // the channel bound refuses it, and the attempt counts as a failed packet. An oversized
        // packet does not reach this branch and is in neither counter.
        rc = SwhvProcSendOnePacket(static_cast<uint32_t>(ch), packet, length);
        if (rc != 0u) {
            SWHV_TRACE_ERR("Send Mouse packet fail.");
            rc = 1;
        }
        (rc == 0u ? g_mousePacketsSent : g_mousePacketsFailed).fetch_add(1, std::memory_order_relaxed);
    }
    (void)JBXV_ReturnBuffer_FuncLine(packet, length, SWHV_MOUSE_BUF_TYPE, __func__, __LINE__);
    return rc;
}

uint32_t SwhvSendMjpegStream(uint32_t strmNo, const char *data, uint32_t length)
{
    const int32_t ch = SWHV_GetRemChanNoByStreamNo(strmNo);
    if (ch < 0) {
        SWHV_TRACE_ERR("invalid remote swh chanNo");
        return SWHV_ERR_CHAN_NO;
    }
    SWHV_CHAN_INFO_S *chan = SWHV_GetSwhvChanInfoByChanNo(static_cast<uint32_t>(ch));
    if (chan == nullptr) {
        SWHV_TRACE_ERR("swhvChan[%u] is NULL.", static_cast<uint32_t>(ch));
        return SWHV_ERR_RECORD_MISSING;
    }
    const uint32_t handle = SwhvGetShareQHandleByStmNo(strmNo);
    const uint32_t status = SwhvLoad(chan->udwSndChanStatus);
    SWHV_TRACE_INFO("swhvChan->stmNO=%u stmNo=%u chanNo=%u swhvChan->udwSndChanStatus=%u queId=%#x", chan->stmNO,
                    strmNo, static_cast<uint32_t>(ch), status, handle);
    // All three must hold before a buffer is taken: sending is on, the stream has a queue, and the
    // channel's own record names the same stream as the request.
    if (status != 1u || handle == 0u || chan->stmNO != strmNo) {
        SWHV_TRACE_ERR("udwSndChanStatus is not ON chanNo=%u stmNo=%u", static_cast<uint32_t>(ch), strmNo);
        return 1;
    }
    // This path calls the OS layer directly, past the wrappers: a client's callbacks are not used
    // and the stream's held count does not see the buffer. Each exit after this line must
    // therefore have it written or freed, since no teardown waits for it.
    QueueBuffer *buf = OsShmAdvancedMemAllocBuffer(handle, 0u);
    if (buf == nullptr || buf->data == nullptr) {
        SWHV_TRACE_ERR("OsShmAdvancedMemAllocBuffer failed chanNo=%u stmNo=%u queId=%#x", static_cast<uint32_t>(ch),
                       strmNo, handle);
        if (buf != nullptr) {
            (void)OsShmAdvancedMemFreeBuffer(buf);
        }
        return 1;
    }
    if (buf->len < length || data == nullptr) {
        const auto where = static_cast<unsigned>(reinterpret_cast<uintptr_t>(buf));
        if (data == nullptr) {
            SWHV_TRACE_ERR("memcpy_s error, queBuf[%#x] error bufDataLen=%u dataLen=%u", where, buf->len, length);
        } else {
            SWHV_TRACE_ERR("queBuf[%#x] error bufDataLen=%u dataLen=%u", where, buf->len, length);
        }
        (void)OsShmAdvancedMemFreeBuffer(buf);
        return 1;
    }
    std::memcpy(buf->data, data, length);
    buf->len = length;
    if (OsShmAdvancedWriteBulkQueue(handle, &buf, 1u) != 0) {
        SWHV_TRACE_ERR("OsShmAdvancedWriteBulkQueue failed, queBuf[%#x]",
                       static_cast<unsigned>(reinterpret_cast<uintptr_t>(buf)));
        (void)OsShmAdvancedMemFreeBuffer(buf);
        return 1;
    }
    return 0;
}

// ---- Seams -----------------------------------------------------------------------------------

void SwhvSeamSetCondWait(int (*wait)(pthread_cond_t *cond, pthread_mutex_t *mutex, uint32_t us))
{
    // Null selects the real wait again. A replacement is called with the entry lock held, and its
    // result is read like the real one's: 0 for a wake-up, ETIMEDOUT for a timeout, anything else
    // for an error.
    g_condWait.store(wait, std::memory_order_release);
}

void SwhvSeamSetSleepMs(void (*sleep)(uint32_t ms))
{
    g_sleepMs.store(sleep, std::memory_order_release);
}

void SwhvSeamWriteFailCounts(uint32_t strmNo, uint32_t *failed, uint32_t *whileZero)
{
    VyraVideoSwhvQue *e = Entry(strmNo);
    // For a stream without a ready entry, or a lock not taken, the outputs are left untouched, so
    // the caller sets them beforehand.
    if (e == nullptr || !Lock(e)) {
        return;
    }
    *failed = g_writeFailCnt[strmNo];
    *whileZero = g_writeZeroCnt[strmNo];
    Unlock(e);
}

void SwhvSeamResetShareQueues()
{
    // Returns the ready entries to their state after setup but keeps their locks and conditions.
    // It does not wait: buffers still out drop from the counts, and with handle 0 a later free of
    // them is refused.
    const uint32_t ready = g_osQueReady.load(std::memory_order_acquire);
    for (uint32_t n = 0; n < ready; ++n) {
        VyraVideoSwhvQue &e = g_swhvOsQue[n];
        (void)OsMutexLock(&e.lock);
        e.queFreeBuffCnt = 0;
        e.queState = SWHV_QUE_STATE_DESTROYED;
        e.shareQHandle = 0;
        e.udwAllocCnt = 0;
        e.udwFreeCnt = 0;
        e.udwWriteCnt = 0;
        e.udwReadCnt = 0;
        g_writeFailCnt[n] = 0;
        g_writeZeroCnt[n] = 0;
        (void)OsMutexUnLock(&e.lock);
    }
    // An all-null record puts the four buffer operations back on the OS layer.
    VyraVideoCallback none{};
    (void)SwhvKeepCallback(&none);
    g_allocSuc.store(0u, std::memory_order_relaxed);
    g_allocFail.store(0u, std::memory_order_relaxed);
    g_freeSuc.store(0u, std::memory_order_relaxed);
    g_freeFail.store(0u, std::memory_order_relaxed);
    SwhvSeamSetCondWait(nullptr);
    SwhvSeamSetSleepMs(nullptr);
}
