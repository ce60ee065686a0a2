// The switch's bidirectional address rings and its six buffer pools. Every packet buffer the
// switch hands out comes from one of these pools, created once when the switch starts and kept
// for the life of the process; taking and giving back is one ring step under the pool's
// semaphore.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "swhv_internal.h"

// Two entries of this array lock the first two pools; the other four pools have a semaphore of
// their own.
OsSem m_audwSwhSemID[SWHV_SEM_NUM];

namespace {

OsSem m_audwSwhSECSemID;
OsSem m_audwSwhSECEncSemID;
OsSem m_audwSwhSECDecSemID;
OsSem m_audwSwhH263PlusVsH263SemID;

// A negative value means no limit on allocations, 0 makes each one fail, and a positive value is
// the number that may still succeed.
std::atomic<int> g_allocOkLeft{-1};
// While this is null, SwhvSemTake waits through OsSemWait.
std::atomic<int (*)(OsSem *)> g_semWait{nullptr};

// One of the six pools: its handle once created, the block behind it, its figures and lock.
struct PoolSlot {
    // Zero means that the pool does not exist. FindPool compares against this field before anyone
    // follows a handle.
    std::atomic<SwhvHandle> handle;
    // The pool record built by SWHV_CreateQueue is not given this address, so the slot keeps it
    // for the reset to free.
    void *block;
    int count;
    uint32_t size;
    OsSem *sem;
    const char *semName;
    // Kept apart from the handle, so that a semaphore is initialised once and destroyed just when
    // it was really made.
    bool semCreated;
};

// The order must match the entries of g_pools, which are found by these numbers.
enum PoolIndex { kSwhToVid, kVidToSwh, kSec, kSecEnc, kSecDec, kH263Conv, kPoolNum };

PoolSlot g_pools[kPoolNum] = {
    {{0}, nullptr, SWHV_SWH_TO_VID_BUF_NUM, SWHV_PACKET_BUF_SIZE, &m_audwSwhSemID[SWHV_SEM_SWH_TO_VID_POOL],
     "&m_audwSwhSemID[57]", false},
    {{0}, nullptr, SWHV_VID_TO_SWH_BUF_NUM, SWHV_PACKET_BUF_SIZE, &m_audwSwhSemID[SWHV_SEM_VID_TO_SWH_POOL],
     "&m_audwSwhSemID[58]", false},
    {{0}, nullptr, SWHV_SEC_BUF_NUM, SWHV_PACKET_BUF_SIZE, &m_audwSwhSECSemID, "&m_audwSwhSECSemID", false},
    {{0}, nullptr, SWHV_SEC_ENC_BUF_NUM, SWHV_SEC_ENC_BUF_SIZE, &m_audwSwhSECEncSemID, "&m_audwSwhSECEncSemID", false},
    {{0}, nullptr, SWHV_SEC_DEC_BUF_NUM, SWHV_SEC_DEC_BUF_SIZE, &m_audwSwhSECDecSemID, "&m_audwSwhSECDecSemID", false},
    {{0}, nullptr, SWHV_H263_CONV_BUF_NUM, SWHV_H263_CONV_BUF_SIZE, &m_audwSwhH263PlusVsH263SemID,
     "&m_audwSwhH263PlusVsH263SemID", false},
};

// This buffer lies outside the pool's block and is not in its ring. It serves as a marker, and
// giving it back to the video-to-switch pool changes nothing.
std::atomic<void *> g_vidToSwhDirtyBuf{nullptr};

// Converts without a check; a handle of 0 becomes a null pointer, which the two ring steps test
// for.
BiDirQueue *Ring(SwhvHandle queue)
{
    return reinterpret_cast<BiDirQueue *>(queue);
}

// The pool a handle names, null when it is none of the six. Only known handles are ever
// dereferenced.
PoolSlot *FindPool(SwhvHandle handle)
{
    for (PoolSlot &p : g_pools) {
        // The test for 0 is needed because a pool that was not created holds 0 as well and would
        // match.
        if (handle != 0u && p.handle.load(std::memory_order_acquire) == handle) {
            return &p;
        }
    }
    return nullptr;
}

SwhvHandle PoolHandle(PoolIndex i)
{
    return g_pools[i].handle.load(std::memory_order_acquire);
}

// Creates a pool once: a second call keeps the pool that exists (its buffers may be out).
int InitPool(PoolIndex i, const char *okText)
{
    PoolSlot &p = g_pools[i];
    if (p.handle.load(std::memory_order_acquire) != 0u) {
        return 0;
    }
    // The marker buffer is made before its pool, so whoever sees the pool's handle finds the
    // marker too. If the pool then fails, the marker stays and the next attempt uses it again.
    if (i == kVidToSwh && g_vidToSwhDirtyBuf.load(std::memory_order_acquire) == nullptr) {
        void *dirty = SwhvAlloc(SWHV_PACKET_BUF_SIZE);
        if (dirty == nullptr) {
            SWHV_TRACE_ERR("Dirty Buffer is not created!");
            return 1;
        }
        g_vidToSwhDirtyBuf.store(dirty, std::memory_order_release);
    }
    SwhvHandle block = 0;
    const SwhvHandle h = SWHV_CreateQueue(p.count, p.size, &block);
    if (h == 0u) {
        SWHV_TRACE_ERR("Buffer Pool is not created!");
        return 1;
    }
    // The block has to be noted before the handle is published, as the reset frees the two
    // separately.
    p.block = reinterpret_cast<void *>(block);
    if (!p.semCreated) {
        if (OsSemInit(p.sem, 0, 1u) != 0) {
            SWHV_TRACE_ERR("err to create %s.", p.semName);
            SWHV_DebugLog(__func__, __LINE__, "ERROR: err to create %s.", p.semName);
        } else {
            p.semCreated = true;
        }
    }
    // The release store comes last and pairs with the acquire load in FindPool: a task that sees
    // the handle also sees the ring it leads to.
    p.handle.store(h, std::memory_order_release);
    if (okText != nullptr) {
        SWHV_TRACE_INFO("%s", okText);
    }
    return 0;
}

}  // namespace

// All the allocations of this file come through here, so that a set number can succeed before the
// rest fail. With the counter at 2, two calls get memory and the third gets null, as do the later
// ones. The memory is not cleared.
void *SwhvAlloc(std::size_t size)
{
    int left = g_allocOkLeft.load(std::memory_order_relaxed);
    while (left >= 0) {
        if (left == 0) {
            return nullptr;
        }
        // If another task changed the counter in between, the exchange fails and loads the new
        // value into left, and the loop decides again. So no two calls use up the same step.
        if (g_allocOkLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
            break;
        }
    }
    return std::malloc(size);
}

// Returns true when the semaphore is held. On false the caller must neither touch what it guards
// nor call SwhvSemGive. The func and line arguments are the caller's, so the log points at the
// place that wanted the lock.
bool SwhvSemTake(OsSem *sem, const char *name, const char *func, uint32_t line)
{
    int (*wait)(OsSem *) = g_semWait.load(std::memory_order_acquire);
    const int rc = wait != nullptr ? wait(sem) : OsSemWait(sem);
    if (rc == 0) {
        return true;
    }
    JBXV_Trace(JBXV_GetVideoTracLevel(), JBXV_TRACE_ERROR, "SWHV", func, line, "err to wait %s.", name);
    SWHV_DebugLog(func, static_cast<int32_t>(line), "ERROR: err to wait %s.", name);
    return false;
}

// A failed post is logged and not reported, so the caller cannot react to it.
void SwhvSemGive(OsSem *sem, const char *name, const char *func, uint32_t line)
{
    if (OsSemPost(sem) != 0) {
        JBXV_Trace(JBXV_GetVideoTracLevel(), JBXV_TRACE_ERROR, "SWHV", func, line, "err to post %s.", name);
        SWHV_DebugLog(func, static_cast<int32_t>(line), "ERROR: err to post %s.", name);
    }
}

// ---- Bidirectional rings ---------------------------------------------------------------------

SwhvHandle CreateBiDirQueue(int capacity)
{
    if (capacity <= 0) {
        return 0;
    }
    const std::size_t slots = static_cast<std::size_t>(capacity);
    // Header and slots share one block, so a single free releases both. SwhvSeamResetPools depends
    // on this as well.
    void *mem = SwhvAlloc(sizeof(BiDirQueue) + slots * sizeof(SwhvHandle));
    if (mem == nullptr) {
        return 0;
    }
    auto *q = static_cast<BiDirQueue *>(mem);
    // Just the header is cleared. The slots hold arbitrary values until they are written, and the
    // count of 0 keeps them from being read.
    std::memset(q, 0, sizeof(BiDirQueue));
    q->capacity = static_cast<uint32_t>(capacity);
    q->slotCount = static_cast<uint32_t>(capacity);
    q->slots = reinterpret_cast<SwhvHandle *>(static_cast<unsigned char *>(mem) + sizeof(BiDirQueue));
    return reinterpret_cast<SwhvHandle>(q);
}

// Frees the ring and not the buffers whose addresses it holds; those have to be taken out or freed
// elsewhere.
int DeleteBiDirQueue(SwhvHandle queue)
{
    if (queue == 0u) {
        return 1;
    }
    std::free(Ring(queue));
    return 0;
}

// Adds one value at the tail, or returns 1 without a change when the ring is full or the arguments
// are wrong. It takes no lock, so callers that share the ring must hold its semaphore. Both
// directions have to use the same wrap, or head and tail run around different lengths.
int BqSendToTail(SwhvHandle queue, SwhvHandle value, int wrap)
{
    BiDirQueue *q = Ring(queue);
    // A wrap limit beyond the allocated slots would let the index run past them.
    if (q == nullptr || wrap <= 0 || static_cast<uint32_t>(wrap) > q->slotCount ||
        static_cast<uint32_t>(q->count) >= q->capacity || static_cast<uint32_t>(q->count) >= q->slotCount) {
        return 1;
    }
    // An index outside the wrap, for instance after a larger wrap was used before, starts again at
    // 0 and does not reach past the slots.
    if (q->tail < 0 || q->tail >= wrap) {
        q->tail = 0;
    }
    q->slots[q->tail] = value;
    // With a wrap of 4 the tail goes from 3 back to 0.
    q->tail = q->tail + 1 >= wrap ? 0 : q->tail + 1;
    ++q->count;
    return 0;
}

// Takes the oldest value, so the ring is first in, first out. Emptiness is judged by the count,
// since head and tail are equal both when the ring is empty and when it is full. On failure value
// is left as it was.
int BqRecvFromHead(SwhvHandle queue, SwhvHandle *value, int wrap)
{
    BiDirQueue *q = Ring(queue);
    if (q == nullptr || value == nullptr || q->count <= 0 || wrap <= 0 ||
        static_cast<uint32_t>(wrap) > q->slotCount) {
        return 1;
    }
    if (q->head < 0 || q->head >= wrap) {
        q->head = 0;
    }
    *value = q->slots[q->head];
    q->head = q->head + 1 >= wrap ? 0 : q->head + 1;
    --q->count;
    return 0;
}

// ---- Pools -----------------------------------------------------------------------------------

SwhvHandle SWHV_CreateQueue(int count, uint32_t size, SwhvHandle *blockOut)
{
    // The size must be a multiple of SWHV_BUF_SIZE_ALIGN, because the buffers lie back to back in
    // one block and each starts where the one before ends.
    if (count <= 0 || size == 0u || size % SWHV_BUF_SIZE_ALIGN != 0u) {
        SWHV_TRACE_ERR("Input params error");
        return 0;
    }
    auto *pool = static_cast<SwhBufPool *>(SwhvAlloc(sizeof(SwhBufPool)));
    if (pool == nullptr) {
        SWHV_TRACE_ERR("pQueHandle malloc mem error.");
        return 0;
    }
    const SwhvHandle ring = CreateBiDirQueue(count);
    if (ring == 0u) {
        SWHV_TRACE_ERR("Create queue failed!");
        // From here on each failure undoes the steps before it, so a result of 0 leaves nothing
        // allocated.
        std::free(pool);
        return 0;
    }
    pool->QueHandle = Ring(ring);
    auto *block = static_cast<unsigned char *>(SwhvAlloc(static_cast<std::size_t>(count) * size));
    if (block == nullptr) {
        SWHV_TRACE_ERR("Malloc mem failed! ret(%d)", 0);
        (void)DeleteBiDirQueue(ring);
        std::free(pool);
        return 0;
    }
    // The caller should ask for the block's address: it is needed to free the memory later, and
    // this function stores just the ring in the pool record.
    if (blockOut != nullptr) {
        *blockOut = reinterpret_cast<SwhvHandle>(block);
    }
    // Fills the ring with the start of each buffer: three buffers of size s lie at 0, s and 2s. No
    // lock is needed yet, as nobody else knows the pool. The ring has exactly count slots, so the
    // sends find room.
    for (int i = 0; i < count; ++i) {
        (void)BqSendToTail(ring, reinterpret_cast<SwhvHandle>(block + static_cast<std::size_t>(i) * size), count);
    }
    return reinterpret_cast<SwhvHandle>(pool);
}

int SwhInitSwhToVidBufPool(void)
{
    return InitPool(kSwhToVid, "SwhInitSwhToVidBufPool Successful!");
}

int SwhInitVidToSwhBufPool(void)
{
    return InitPool(kVidToSwh, nullptr);
}

int SwhInitSECBufPool(void)
{
    return InitPool(kSec, "SwhInitSECBufPool Successful!!!");
}

int SwhInitSECEncBufPool(void)
{
    return InitPool(kSecEnc, nullptr);
}

int SwhInitSECDecBufPool(void)
{
    return InitPool(kSecDec, "SwhInitSECBufPool Successful!!!");
}

int SwhInitH263PlusH263BufPool(void)
{
    return InitPool(kH263Conv, nullptr);
}

// Stops at the first pool that fails and leaves those already made in place. A later call passes
// over them and goes on with the missing one.
int SwhInitAllBufPools()
{
    int (*const steps[])() = {SwhInitSwhToVidBufPool, SwhInitVidToSwhBufPool, SwhInitSECBufPool,
                              SwhInitSECEncBufPool,   SwhInitSECDecBufPool,   SwhInitH263PlusH263BufPool};
    for (auto step : steps) {
        if (step() != 0) {
            return 1;
        }
    }
    return 0;
}

// This and the getters after it give 0 until the pool exists. The functions that take and return
// buffers refuse that value.
SwhvHandle SwhGetSwhToVidBufPoolHandle(void)
{
    return PoolHandle(kSwhToVid);
}

SwhvHandle SwhGetVidToSwhBufPoolHandle(void)
{
    return PoolHandle(kVidToSwh);
}

SwhvHandle SwhGetSecBufPoolHandle(void)
{
    return PoolHandle(kSec);
}

SwhvHandle SwhGetSecDecBufPoolHandle(void)
{
    return PoolHandle(kSecDec);
}

SwhvHandle SwhGetH263PlusVsH263BufPoolHandle(void)
{
    return PoolHandle(kH263Conv);
}

SwhvHandle SwhvGetSecEncBufPoolHandle()
{
    return PoolHandle(kSecEnc);
}

// Null until the video-to-switch pool has been initialised.
void *SWHV_GetVidToSwhDirtyBuf(void)
{
    return g_vidToSwhDirtyBuf.load(std::memory_order_acquire);
}

// Gives the semaphore that guards the pool's ring, or null when the handle belongs to none of the
// six.
OsSem *SwhGetBufPoolSemIdByHandle(SwhvHandle handle)
{
    if (handle == 0u) {
        SWHV_TRACE_ERR("Input params invalid");
        return nullptr;
    }
    PoolSlot *p = FindPool(handle);
    return p != nullptr ? p->sem : nullptr;
}

// Takes the oldest free buffer of a pool. The caller owns it until it goes back through
// SwhReturnBufToBufPool with the same handle. Its contents are whatever the last user left. Null
// means a bad handle, a failed lock or an empty pool; there is no waiting for a buffer.
void *SwhGetEmptyBufFromBufPool(SwhvHandle handle)
{
    if (handle == 0u) {
        SWHV_TRACE_ERR("Buffer Pool Handle is NULL!");
        return nullptr;
    }
    PoolSlot *p = FindPool(handle);
    if (p == nullptr) {
        SWHV_TRACE_ERR("udwBufPoolHandle[%lu] is invalid", static_cast<unsigned long>(handle));
        return nullptr;
    }
    // The cast relies on FindPool having recognised the handle just before.
    BiDirQueue *ring = reinterpret_cast<SwhBufPool *>(handle)->QueHandle;
    if (ring == nullptr) {
        SWHV_TRACE_ERR("QueHandle is NULL!");
        return nullptr;
    }
    if (!SwhvSemTake(p->sem, "pstSemID", __func__, __LINE__)) {
        return nullptr;
    }
    SwhvHandle value = 0;
    const int rc = BqRecvFromHead(reinterpret_cast<SwhvHandle>(ring), &value, p->count);
    // The lock is given back before the result is looked at, so the empty case needs no release of
    // its own.
    SwhvSemGive(p->sem, "pstSemID", __func__, __LINE__);
    if (rc != 0) {
        SWHV_TRACE_ERR("Queue is empty!");
        return nullptr;
    }
    return reinterpret_cast<void *>(value);
}

// Puts a buffer back at the tail of its pool's ring. The caller must return it once and to the
// pool it came from, because the ring accepts any address while it has room. On a failure the
// buffer is not in the pool.
uint32_t SwhReturnBufToBufPool(SwhvHandle handle, void *buffer)
{
    if (handle == 0u) {
        SWHV_TRACE_ERR("Buffer Pool Handle is NULL!");
        return SWHV_ERR_RECORD_MISSING;
    }
    if (buffer == nullptr) {
        SWHV_TRACE_ERR("Buffer(0x%lx) is Error!", static_cast<unsigned long>(handle));
        return SWHV_ERR_RECORD_MISSING;
    }
    // The marker was not taken from the ring, so putting it in would add a buffer the pool does
    // not own. It is accepted as returned without a change.
    if (handle == PoolHandle(kVidToSwh) && buffer == SWHV_GetVidToSwhDirtyBuf()) {
        SWHV_TRACE_INFO("Buffer is Dirty Buffer");
        return 0;
    }
    PoolSlot *p = FindPool(handle);
    if (p == nullptr) {
        SWHV_TRACE_ERR("udwBufPoolHandle[%lu] is invalid", static_cast<unsigned long>(handle));
        return 1;
    }
    BiDirQueue *ring = reinterpret_cast<SwhBufPool *>(handle)->QueHandle;
    if (ring == nullptr) {
        SWHV_TRACE_ERR("QueHandle is NULL!");
        return 1;
    }
    if (!SwhvSemTake(p->sem, "pstSemID", __func__, __LINE__)) {
        return 1;
    }
    const int rc = BqSendToTail(reinterpret_cast<SwhvHandle>(ring), reinterpret_cast<SwhvHandle>(buffer), p->count);
    SwhvSemGive(p->sem, "pstSemID", __func__, __LINE__);
    if (rc != 0) {
        SWHV_TRACE_ERR("return to buf pool failed!");
        return 1;
    }
    return 0;
}

// ---- Seams -----------------------------------------------------------------------------------

void SwhvSeamFailAllocAfter(int okCount)
{
    // A negative count lifts the limit again; with 0 the very next allocation fails.
    g_allocOkLeft.store(okCount, std::memory_order_relaxed);
}

void SwhvSeamSetSemWait(int (*wait)(OsSem *sem))
{
    // Passing null goes back to the ordinary wait.
    g_semWait.store(wait, std::memory_order_release);
}

// Frees the six pools and the marker buffer, so that they can be created afresh. No buffer may be
// in use and no other task may be working with a pool, as memory still referred to elsewhere is
// freed here.
void SwhvSeamResetPools()
{
    for (PoolSlot &p : g_pools) {
        // The handle is taken out first, so that FindPool no longer recognises it when the memory
        // goes.
        const SwhvHandle h = p.handle.exchange(0u, std::memory_order_acq_rel);
        if (h != 0u) {
            auto *pool = reinterpret_cast<SwhBufPool *>(h);
            // The slots are part of the ring's block and go with it.
            std::free(pool->QueHandle);
            std::free(pool);
        }
        std::free(p.block);
        p.block = nullptr;
        if (p.semCreated) {
            (void)OsSemDestroy(p.sem);
            p.semCreated = false;
        }
    }
    std::free(g_vidToSwhDirtyBuf.exchange(nullptr, std::memory_order_acq_rel));
}

// ---- The channel table -----------------------------------------------------------------------
// 57 channel records and their send-side buffer records, allocated once at module start and
// kept for the life of the process. The records are written by the switch task; the buffer
// callbacks on the video side's tasks read the status and data-channel words and raise the
// counters, always through relaxed atomic accesses.

extern const char *const kSwhvS2VSemName;
// The extern declaration above gives this constant external linkage; without it a const at
// namespace scope would be visible in this source alone. The text goes into the log as it stands,
// with no channel number filled in.
const char *const kSwhvS2VSemName = "&m_audwSwhSemID[udwChanNO]";
const char *const kSwhvV2SSemName = "&m_audwSwhSemID[udwChanNO + JBXV_GetMaxRemChanNum()]";

namespace {

// One semaphore for each channel's send-side buffer record, kept outside the allocated table, with
// a flag beside it that tells whether it was made.
OsSem m_SwhSendPakgSemID[SWHV_CHAN_NUM];
bool g_sendPakgSemCreated[SWHV_CHAN_NUM];

// The three counts are 0 until SWHV_ModuleInit has run. Until then each channel number is out of
// range and the receive poll has no channel to visit.
std::atomic<uint32_t> m_udwMaxSwhvChanNum{0};
std::atomic<uint32_t> m_udwMaxRemChanNum{0};
std::atomic<uint32_t> m_udwMaxLocChanNum{0};
std::atomic<SWHV_CHAN_INFO_S *> g_pstSwhvChanInfo{nullptr};
std::atomic<SWHV_BUFFER_INFO_S *> g_pstSwhvBufferInfo{nullptr};
// All zero before the module is initialised, after which it holds the constants below.
SWHV_CFG_PARAM g_stSwhvCfgParam;

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
// Below these bands a bound empty queue gets its least length.
constexpr uint32_t kRemBandFloor = 703;
constexpr uint32_t kLocBandFloor = 1343;
// Bandwidth is turned into buffers in this unit: 704 gives 11 on the remote side and 1344 gives 21
// on the local side, while 703 and 1343 still get the least length.
constexpr uint32_t kBandUnit = 64;

// The constants of the configuration, in word order.
constexpr SWHV_CFG_PARAM kSwhvCfg = {45, 2, 8, 2, 8000, 57, 0, 96, 36, 0, 0, 1, 4, 200, 201};

SWHV_CHAN_INFO_S *ChanTable()
{
    return g_pstSwhvChanInfo.load(std::memory_order_acquire);
}

// True when the queue the record names holds at least one buffer (read under its lock).
bool EmptyQueueHoldsBuffers(OsSem *sem, const char *semName, const SwhQueInfo &info)
{
    // A failed lock reads as "no buffers", which ends the drain loops that call this instead of
    // letting them spin.
    if (!SwhvSemTake(sem, semName, __func__, __LINE__)) {
        return false;
    }
    const auto *q = reinterpret_cast<const BiDirQueue *>(info.QueHandle);
    const bool holds = q != nullptr && q->count > 0;
    SwhvSemGive(sem, semName, __func__, __LINE__);
    return holds;
}

// Clears a data channel's empty queue record under its lock. Buffers a stopped drain left in
// the ring go back to the pool first (the pool's lock is taken inside the channel's), so none
// is lost with the record. False when the lock could not be taken: nothing is touched.
bool ClearEmptyQueue(OsSem *sem, const char *semName, SwhQueInfo *info, SwhvHandle pool)
{
    if (!SwhvSemTake(sem, semName, __func__, __LINE__)) {
        return false;
    }
    SwhvHandle value = 0;
    while (info->QueHandle != 0u &&
           BqRecvFromHead(info->QueHandle, &value, static_cast<int>(SWHV_EMPTY_QUE_SLOTS)) == 0) {
        if (SwhReturnBufToBufPool(pool, reinterpret_cast<void *>(value)) != 0u) {
            SWHV_TRACE_ERR("Return buf fail.");
        }
    }
    // This sets the handle to 0, the value by which the bind functions recognise that a queue may
    // be built again.
    std::memset(info, 0, sizeof *info);
    SwhvSemGive(sem, semName, __func__, __LINE__);
    return true;
}

// The functions that build a queue return either its length or an error code in the same word.
// Anything from 1 up to just below SWHV_ERR_NULL_PARAM is a length; 0 and the rest are failures.
bool QueueBuilt(uint32_t rc)
{
    return rc != 0u && rc < SWHV_ERR_NULL_PARAM;
}

}  // namespace

uint32_t JBXV_GetMaxSwhvChanNum(void)
{
    return m_udwMaxSwhvChanNum.load(std::memory_order_acquire);
}

uint32_t JBXV_GetMaxRemChanNum(void)
{
    return m_udwMaxRemChanNum.load(std::memory_order_acquire);
}

uint32_t JBXV_GetMaxLocChanNum(void)
{
    return m_udwMaxLocChanNum.load(std::memory_order_acquire);
}

// Sets the fields to all-ones, meaning "not known". The band has to be set before a channel is
// bound: all-ones is above the floor and would ask for 67108863 buffers.
uint32_t SWHV_InitVideoAttrib(SWHV_VIDEO_ATTRIB_S *attrib)
{
    if (attrib == nullptr) {
        SWHV_TRACE_ERR("Input pointer is NULL!");
        return SWHV_ERR_NULL_PARAM;
    }
    attrib->udwProtocol = kAllOnes;
    attrib->udwVidFormat = kAllOnes;
    attrib->udwBand = kAllOnes;
    attrib->udwType = kAllOnes;
    attrib->bIsH263Plus = kAllOnes;
    attrib->bIsSvc = kAllOnes;
    return 0;
}

uint32_t SWHV_InitSrcChanInfo(SWHV_SRC_CHAN_S *src)
{
    if (src == nullptr) {
        SWHV_TRACE_ERR("Input pointer is NULL!");
        return SWHV_ERR_NULL_PARAM;
    }
    src->udwStmNO = kAllOnes;
    src->udwChanNo = kAllOnes;
    src->udwIsLocOrRem = kAllOnes;
    return 0;
}

// Fills the caller's structure with the constants but keeps the caller's own words 10 and 11.
// Those two must hold something meaningful beforehand.
uint32_t SWHV_GetConfigParam(SWHV_CFG_PARAM *param)
{
    if (param == nullptr) {
        SWHV_TRACE_ERR("param error!");
        return 1;
    }
    const uint32_t word10 = param->udwWord10;
    const uint32_t word11 = param->udwWord11;
    *param = kSwhvCfg;
    param->udwWord10 = word10;
    param->udwWord11 = word11;
    return 0;
}

// Gives the live structure, not a copy, so a change made through it also moves the ranges the
// channel chooser works with.
SWHV_CFG_PARAM *SWHV_GetSwhvParam(void)
{
    return &g_stSwhvCfgParam;
}

// Remote channels keep their number and local ones count from 0 again: with 45 remote channels,
// channel 44 gives 44 and channel 50 gives 5. The result alone does not tell which side it belongs
// to.
int32_t SWHV_GetDataChanNoBySwhvNo(uint32_t chanNo)
{
    const uint32_t all = JBXV_GetMaxSwhvChanNum();
    if (chanNo >= all) {
        SWHV_TRACE_ERR("udwSwhvNo[%u] is bigger than m_udwMaxSwhvChanNum[%u].", chanNo, all);
        return -1;
    }
    const uint32_t rem = JBXV_GetMaxRemChanNum();
    return static_cast<int32_t>(chanNo < rem ? chanNo : chanNo - rem);
}

SWHV_CHAN_INFO_S *SWHV_GetSwhvChanInfoByChanNo(uint32_t chanNo)
{
    const uint32_t all = JBXV_GetMaxSwhvChanNum();
    SWHV_CHAN_INFO_S *table = ChanTable();
    // The count and the table are tested separately, because the module's start publishes the
    // counts before it allocates the table.
    if (chanNo >= all || table == nullptr) {
        SWHV_TRACE_ERR("udwChanNO[%u] is bigger than m_udwMaxSwhvChanNum[%u].", chanNo, all);
        return nullptr;
    }
    // Points into the shared table and not to a copy. No lock is taken, so the words other tasks
    // also use must go through SwhvLoad and SwhvStore.
    return &table[chanNo];
}

SWHV_BUFFER_INFO_S *SwhvGetSwhvBufferInfoByChanNo(uint32_t chanNo)
{
    const uint32_t all = JBXV_GetMaxSwhvChanNum();
    SWHV_BUFFER_INFO_S *table = g_pstSwhvBufferInfo.load(std::memory_order_acquire);
    if (chanNo >= all || table == nullptr) {
        SWHV_TRACE_ERR("chanNO[%u] is bigger than m_udwMaxSwhvChanNum[%u].", chanNo, all);
        return nullptr;
    }
    return &table[chanNo];
}

// Checks against the fixed number of remote data channels, so it does not depend on the counts set
// at module start.
SWHV_S2V_DATA_CHAN_S *SWHV_GetS2VDataChanInfoByChanNO(uint32_t n)
{
    if (n >= SWHV_REM_CHAN_NUM) {
        SWHV_TRACE_ERR("Invlid param.");
        return nullptr;
    }
    return SwhvGetS2VDataChan(n);
}

SWHV_V2S_DATA_CHAN_S *SWHV_GetV2SDataChanInfoByChanNO(uint32_t n)
{
    if (n >= SWHV_LOC_CHAN_NUM) {
        SWHV_TRACE_ERR("Invlid param.");
        return nullptr;
    }
    return SwhvGetV2SDataChan(n);
}

// Gives the address of the queue record inside the data channel. The bind and delete functions
// touch its fields under the data channel's semaphore, and a caller has to do the same.
SwhQueInfo *SWHV_GetSwhvToVidEmptyQueueByNo(uint32_t n)
{
    SWHV_S2V_DATA_CHAN_S *c = n < SWHV_REM_CHAN_NUM ? SwhvGetS2VDataChan(n) : nullptr;
    if (c == nullptr) {
        SWHV_TRACE_ERR("param error!");
        return nullptr;
    }
    return &c->stEmptyQueInfo;
}

SwhQueInfo *SWHV_GetVidToSwhvEmptyQueueByNo(uint32_t n)
{
    SWHV_V2S_DATA_CHAN_S *c = n < SWHV_LOC_CHAN_NUM ? SwhvGetV2SDataChan(n) : nullptr;
    if (c == nullptr) {
        SWHV_TRACE_ERR("param error!");
        return nullptr;
    }
    return &c->stEmptyQueInfo;
}

// ---- Look-ups and the chooser ----------------------------------------------------------------

int32_t SWHV_GetSwhvChanNoByStrmNo(uint8_t isLocOrRem, uint32_t strmNo)
{
    // Zero means the local side and any other value the remote one.
    return isLocOrRem == 0u ? SWHV_GetLocChanNoByStreamNo(strmNo) : SWHV_GetRemChanNoByStreamNo(strmNo);
}

// Searches from the first local channel on and gives the first match, or -1. Both the stream
// number and the side must agree, as the same number may be used on each side.
int32_t SWHV_GetLocChanNoByStreamNo(uint32_t strmNo)
{
    SWHV_CHAN_INFO_S *table = ChanTable();
    if (strmNo > SWHV_MAX_STREAM_NO || table == nullptr) {
        return -1;
    }
    const uint32_t all = JBXV_GetMaxSwhvChanNum();
    for (uint32_t ch = JBXV_GetMaxRemChanNum(); ch < all; ++ch) {
        if (table[ch].stmNO == strmNo && table[ch].isLocOrRem == 0u) {
            return static_cast<int32_t>(ch);
        }
    }
    return -1;
}

int32_t SWHV_GetRemChanNoByStreamNo(uint32_t strmNo)
{
    SWHV_CHAN_INFO_S *table = ChanTable();
    if (strmNo > SWHV_MAX_STREAM_NO || table == nullptr) {
        return -1;
    }
    const uint32_t all = JBXV_GetMaxSwhvChanNum();
    for (uint32_t ch = 0; ch < all; ++ch) {
        // Here the whole table is searched, so the side stored in the record, and not the
        // channel's position, decides whether it is remote.
        if (table[ch].stmNO == strmNo && table[ch].isLocOrRem == 1u) {
            return static_cast<int32_t>(ch);
        }
    }
    return -1;
}

// Picks a channel for a stream that has none. The remote side takes the first free channel; the
// local side works the number out from the stream. Nothing is marked as taken, so the caller must
// set the channel's status before asking again or it gets the same remote channel.
int32_t SWHV_GetOneUnusedSwhvChanByIsLocOrRem(uint8_t isLocOrRem, uint32_t sndStrm)
{
    if (sndStrm > SWHV_MAX_STREAM_NO) {
        SWHV_TRACE_ERR("param error!");
        return -1;
    }
    const SWHV_CFG_PARAM &cfg = g_stSwhvCfgParam;
    const uint32_t a1 = 0;
    const uint32_t a2 = cfg.udwRangeA - 1u;
    const uint32_t b1 = cfg.udwRangeA;
    const uint32_t b2 = cfg.udwRangeA + cfg.udwRangeB - 1u;
    const uint32_t c1 = cfg.udwRangeA + cfg.udwRangeB;
    const uint32_t c2 = c1 + cfg.udwRangeC - 1u;
    const uint32_t d1 = c1 + cfg.udwRangeC;
    const uint32_t d2 = cfg.udwRangeD == 0u ? d1 : d1 + cfg.udwRangeD - 1u;
    SWHV_TRACE_INFO("isLocOrRem=%d", static_cast<int>(isLocOrRem));
    uint32_t chanNo = kAllOnes;
    if (isLocOrRem != 0u) {
        SWHV_CHAN_INFO_S *table = ChanTable();
        // If udwRangeA is 0, a2 wraps around to all-ones; the channel count is then what keeps the
        // loop inside the table.
        for (uint32_t ch = a1; table != nullptr && ch <= a2 && ch < JBXV_GetMaxSwhvChanNum(); ++ch) {
            // Both directions have to be off before a channel counts as free.
            if (table[ch].udwRcvChanStatus == 0u && SwhvLoad(table[ch].udwSndChanStatus) == 0u) {
                chanNo = ch;
                break;
            }
        }
    } else if (sndStrm >= cfg.udwFirstSndStrm && cfg.udwRangeA != 0u) {
        // Local channels follow the send streams one to one: with udwRangeA 45 and udwFirstSndStrm
        // 200, stream 203 gets 45 + 3 = 48. Whether that channel is in use is not looked at. A
        // stream below the first one has no channel.
        chanNo = b1 + (sndStrm - cfg.udwFirstSndStrm);
    }
    SWHV_TRACE_INFO("a1[%u], a2[%u], b1[%u], b2[%u], c1[%u], c2[%u], d1[%u], d2[%u], ChanNo[%u], SndStrm[%u]", a1, a2,
                    b1, b2, c1, c2, d1, d2, chanNo, sndStrm);
    if (isLocOrRem != 0u) {
        // The remote side reports a full table as -1, while the local side has a value of its own
        // for "none".
        if (chanNo == kAllOnes) {
            SWHV_TRACE_ERR("No chan can be used!");
            return -1;
        }
        return static_cast<int32_t>(chanNo);
    }
    // A send stream that has no local channel: the chooser's own "none" for the local side.
    if (chanNo == kAllOnes || chanNo > d2) {
        return SWHV_LOC_CHAN_NONE;
    }
    return static_cast<int32_t>(chanNo);
}

// Gives the channel that already serves the stream, or else a newly chosen one. The result is 0 in
// both cases and also when no channel was found. The caller must check the number itself, as it
// can then be all-ones or SWHV_LOC_CHAN_NONE.
uint32_t SWHV_GetOneSwhvChanNo(uint8_t isLocOrRem, uint32_t strmNo, uint32_t *chanNo)
{
    if (chanNo == nullptr) {
        SWHV_TRACE_ERR("Input pointer is NULL!");
        return SWHV_ERR_NULL_PARAM;
    }
    const int32_t found = SWHV_GetSwhvChanNoByStrmNo(isLocOrRem, strmNo);
    if (found >= 0) {
        SWHV_TRACE_INFO("Add chno already have!!chanNoTemp[%u]", static_cast<uint32_t>(found));
        *chanNo = static_cast<uint32_t>(found);
        return 0;
    }
    *chanNo = static_cast<uint32_t>(SWHV_GetOneUnusedSwhvChanByIsLocOrRem(isLocOrRem, strmNo));
    return 0;
}

// ---- Binding ---------------------------------------------------------------------------------

uint32_t SWHV_BindSwhToVidDataChan(uint32_t chanNo)
{
    if (chanNo >= SWHV_REM_CHAN_NUM) {
        SWHV_TRACE_ERR("SWHV_BindSwhToVidDataChan[%d], Remote Site Channel error!", static_cast<int>(chanNo));
        return SWHV_ERR_CHAN_NO;
    }
    SWHV_CHAN_INFO_S *chan = SWHV_GetSwhvChanInfoByChanNo(chanNo);
    if (chan == nullptr) {
        SWHV_TRACE_ERR("pSwhvChan[%d] not exist", static_cast<int>(chanNo));
        return SWHV_ERR_CHAN_NOT_EXIST;
    }
    // The receive side must be switched on before binding, just as it must be switched off before
    // the binding is deleted.
    if (chan->udwRcvChanStatus != 1u) {
        SWHV_TRACE_ERR("SWHV_BindSwhToVidDataChan[%d], Channel is not used!", static_cast<int>(chanNo));
        return SWHV_ERR_CHAN_OFF;
    }
    const uint32_t dataNo = SwhvLoad(chan->udwS2VDataChanNo);
    SWHV_S2V_DATA_CHAN_S *data = SwhvGetS2VDataChan(dataNo);
    if (data == nullptr) {
        SWHV_TRACE_ERR("pS2VDataChan[%d] is NULL.", static_cast<int>(dataNo));
        return SWHV_ERR_RECORD_MISSING;
    }
    const uint32_t band = chan->stRcvAttrib.udwBand;
    const uint32_t wanted = band > kRemBandFloor ? band / kBandUnit : SWHV_S2V_MIN_KEEP;
    // The queue is built under the data channel's lock (the pool's is taken inside it), so no
    // callback sees a half-made queue.
    if (!SwhvSemTake(data->pSem, kSwhvS2VSemName, __func__, __LINE__)) {
        return SWHV_RESULT_FAIL;
    }
    SwhQueInfo &info = data->stEmptyQueInfo;
    // An existing queue is not resized; for another bandwidth the binding has to be deleted first.
    if (info.QueHandle != 0u) {
        SwhvSemGive(data->pSem, kSwhvS2VSemName, __func__, __LINE__);
        SWHV_TRACE_ERR("Queue has Created!");
        return SWHV_ERR_QUEUE_EXISTS;
    }
    const uint32_t real = SwhInitSwh2VidEmptyQueue(&info.QueHandle, wanted, dataNo);
    // The length built may differ from the one wanted, so the real one is used from here on.
    if (!QueueBuilt(real)) {
        // The handle is cleared after a failure, since a leftover value would make the next
        // attempt stop with "exists".
        info.QueHandle = 0;
        info.udwQueLen = 0;
        data->ucQueLen = 0;
        SwhvSemGive(data->pSem, kSwhvS2VSemName, __func__, __LINE__);
        chan->udwBand = 0;
        SWHV_TRACE_ERR("Init empty queue failed!");
        return SWHV_ERR_QUEUE_INIT;
    }
    data->ucQueLen = static_cast<uint8_t>(real);
    info.udwQueLen = real;
    SwhvSemGive(data->pSem, kSwhvS2VSemName, __func__, __LINE__);
    // The channel's band follows from the buffers it really got: 12 of them give 768, whatever the
    // attribute asked for.
    chan->udwBand = real * kBandUnit;
    SWHV_TRACE_INFO("Bind One SWHV->VID data Chan [DataChnNo: %d, QueLen: %d] to swhvChan[%d], Real Quelen: %d.\r\n",
                    static_cast<int>(dataNo), static_cast<int>(wanted), static_cast<int>(chanNo),
                    static_cast<int>(real));
    return 0;
}

// The local counterpart of SWHV_BindSwhToVidDataChan. It also looks after the record of full
// buffers, the one the video side's packets wait in, and resets the balance of the empty queue.
uint32_t SWHV_BindVidToSwhvDataChan(uint32_t chanNo)
{
    if (chanNo < SWHV_REM_CHAN_NUM || chanNo >= SWHV_CHAN_NUM) {
        SWHV_TRACE_ERR("[%d], invalid chanNO!", static_cast<int>(chanNo));
        return SWHV_ERR_CHAN_NO;
    }
    SWHV_CHAN_INFO_S *chan = SWHV_GetSwhvChanInfoByChanNo(chanNo);
    if (chan == nullptr) {
        SWHV_TRACE_ERR("pSwhvChan[%d] not exist", static_cast<int>(chanNo));
        return SWHV_ERR_CHAN_NOT_EXIST;
    }
    const uint32_t dataNo = SwhvLoad(chan->udwV2SDataChanNo);
    SWHV_V2S_DATA_CHAN_S *data = SwhvGetV2SDataChan(dataNo);
    if (data == nullptr) {
        SWHV_TRACE_ERR("pV2SDataChan[%d] is NULL", static_cast<int>(dataNo));
        return SWHV_ERR_RECORD_MISSING;
    }
    // Without a message queue the record's other words mean nothing and are cleared. With one they
    // stay, as that queue outlives a binding. This happens before the status check, so it is done
    // even for a channel that is off.
    if (data->stFullQueInfo.QueHandle == 0u) {
        std::memset(&data->stFullQueInfo, 0, sizeof data->stFullQueInfo);
    }
    if (SwhvLoad(chan->udwSndChanStatus) != 1u) {
        SWHV_TRACE_ERR("pSwhvChan[%d] is off!", static_cast<int>(chanNo));
        VM_LOG_ERR("pSwhvChan[%d] is off!", static_cast<int>(chanNo));
        return SWHV_ERR_CHAN_OFF;
    }
    const uint32_t band = chan->stSndAttrib.udwBand;
    const uint32_t wanted = band > kLocBandFloor ? band / kBandUnit : SWHV_V2S_MIN_KEEP;
    if (!SwhvSemTake(data->pSem, kSwhvV2SSemName, __func__, __LINE__)) {
        return SWHV_RESULT_FAIL;
    }
    SwhQueInfo &info = data->stEmptyQueInfo;
    if (info.QueHandle != 0u) {
        SwhvSemGive(data->pSem, kSwhvV2SSemName, __func__, __LINE__);
        SWHV_TRACE_ERR("Queue has Created!");
        return SWHV_ERR_QUEUE_EXISTS;
    }
    // The number passed here is the switch channel, whereas the remote side passes the data
    // channel. The two differ on the local side.
    const uint32_t real = SwhInitVid2SwhEmptyQueue(&info.QueHandle, wanted, chanNo);
    if (!QueueBuilt(real)) {
        info.QueHandle = 0;
        info.udwQueLen = 0;
        data->ucQueLen = 0;
        SwhvSemGive(data->pSem, kSwhvV2SSemName, __func__, __LINE__);
        chan->udwBand = 0;
        SWHV_TRACE_ERR("[%d], Init empty queue failed!", static_cast<int>(chanNo));
        return SWHV_ERR_QUEUE_INIT;
    }
    data->ucQueLen = static_cast<uint8_t>(real);
    info.udwQueLen = real;
    // A new binding starts with nothing outstanding.
    info.udwQueueBalance = 0;
    SwhvSemGive(data->pSem, kSwhvV2SSemName, __func__, __LINE__);
    chan->udwBand = real * kBandUnit;
    SWHV_TRACE_INFO("Bind One VID->SWHV data chan[ChnNo: %d, Lenth: %d]: %d.\r\n", static_cast<int>(chanNo),
                    static_cast<int>(wanted), static_cast<int>(real));
    return 0;
}

// Empties the channel's queue into the pool and clears its record. The receive side has to be off
// already. A channel with no queue gives SWHV_ERR_NO_BUFFER, which is also what a second call
// gets.
uint32_t SWHV_DeleteRemBindingDataChanFromSwhvChan(SWHV_CHAN_INFO_S *chan)
{
    if (chan == nullptr) {
        SWHV_TRACE_ERR("pSwhvChan is NULL.");
        return SWHV_ERR_RECORD_MISSING;
    }
    const uint32_t chanNo = chan->udwChanNo;
    if (chan->udwRcvChanStatus != 0u) {
        SWHV_TRACE_ERR("[%d], rev chn in used", static_cast<int>(chanNo));
        return SWHV_ERR_CHAN_IN_USE;
    }
    const uint32_t dataNo = SwhvLoad(chan->udwS2VDataChanNo);
    SWHV_S2V_DATA_CHAN_S *data = SwhvGetS2VDataChan(dataNo);
    if (data == nullptr) {
        SWHV_TRACE_ERR("[%d]pS2VChanInfo[%d] is NULL.", static_cast<int>(chanNo), static_cast<int>(dataNo));
        return SWHV_ERR_RECORD_MISSING;
    }
    if (!SwhvSemTake(data->pSem, kSwhvS2VSemName, __func__, __LINE__)) {
        return SWHV_RESULT_FAIL;
    }
    const bool exists = data->stEmptyQueInfo.QueHandle != 0u;
    // The lock is given back before the drain, because EmptyQueueHoldsBuffers and ClearEmptyQueue
    // each take it themselves.
    SwhvSemGive(data->pSem, kSwhvS2VSemName, __func__, __LINE__);
    if (!exists) {
        SWHV_TRACE_ERR("[%d], empty queue not exist!", static_cast<int>(chanNo));
        return SWHV_ERR_NO_BUFFER;
    }
    const SwhvHandle pool = SwhGetSwhToVidBufPoolHandle();
    while (EmptyQueueHoldsBuffers(data->pSem, kSwhvS2VSemName, data->stEmptyQueInfo)) {
        uint32_t len = SWHV_PACKET_BUF_SIZE;
        void *buf = SwhGetEmptyBufFromSwhToVidEmptyQueue(dataNo, &len);
        if (buf == nullptr) {
            SWHV_TRACE_ERR("[%d], empty buffer error!", static_cast<int>(chanNo));
            // Stopping early loses nothing: ClearEmptyQueue returns what is still in the ring
            // before it clears the record.
            break;
        }
        if (SwhReturnBufToBufPool(pool, buf) != 0u) {
            SWHV_TRACE_ERR("Return buf fail.");
        }
    }
    // If the lock fails here the record keeps its handle, so the deletion can be tried again.
    if (!ClearEmptyQueue(data->pSem, kSwhvS2VSemName, &data->stEmptyQueInfo, pool)) {
        return SWHV_RESULT_FAIL;
    }
    data->ucQueLen = 0;
    chan->udwIsSelSrc = 0;
    return 0;
}

// Works like the remote counterpart for the empty queue and then also takes back the full buffers
// that were sent but not yet handled. The send side has to be off first, so that no new ones are
// to be expected.
uint32_t SWHV_DeleteLocBindingDataChanFromSwhvChan(SWHV_CHAN_INFO_S *chan)
{
    if (chan == nullptr) {
        SWHV_TRACE_ERR("pSwhvChan is NULL.");
        return SWHV_ERR_RECORD_MISSING;
    }
    const uint32_t chanNo = chan->udwChanNo;
    if (SwhvLoad(chan->udwSndChanStatus) != 0u) {
        SWHV_TRACE_ERR("[%d], snd chn in used", static_cast<int>(chanNo));
        return SWHV_ERR_CHAN_IN_USE;
    }
    const uint32_t dataNo = SwhvLoad(chan->udwV2SDataChanNo);
    SWHV_V2S_DATA_CHAN_S *data = SwhvGetV2SDataChan(dataNo);
    if (data == nullptr) {
        SWHV_TRACE_ERR("[%d]pV2SChanInfo[%d] is NULL.", static_cast<int>(chanNo), static_cast<int>(dataNo));
        return SWHV_ERR_RECORD_MISSING;
    }
    if (!SwhvSemTake(data->pSem, kSwhvV2SSemName, __func__, __LINE__)) {
        return SWHV_RESULT_FAIL;
    }
    const bool exists = data->stEmptyQueInfo.QueHandle != 0u;
    SwhvSemGive(data->pSem, kSwhvV2SSemName, __func__, __LINE__);
    if (!exists) {
        SWHV_TRACE_ERR("[%d], empty queue not exist!", static_cast<int>(chanNo));
        return SWHV_ERR_NO_BUFFER;
    }
    // Empty and full buffers of the local side go back to the same pool.
    const SwhvHandle pool = SwhGetVidToSwhBufPoolHandle();
    while (EmptyQueueHoldsBuffers(data->pSem, kSwhvV2SSemName, data->stEmptyQueInfo)) {
        SWHV_TRACE_INFO("call SwhGetEmptyBufFromVidToSwhEmptyQueue.");
        uint32_t len = SWHV_PACKET_BUF_SIZE;
        void *buf = SwhGetEmptyBufFromVidToSwhEmptyQueue(dataNo, &len);
        if (buf == nullptr) {
            SWHV_TRACE_ERR("[%d], empty buffer error!", static_cast<int>(chanNo));
            break;
        }
        SWHV_TRACE_INFO("[%d], get empty buffer!", static_cast<int>(chanNo));
        if (SwhReturnBufToBufPool(pool, buf) != 0u) {
            SWHV_TRACE_ERR("Return buf fail.");
        }
    }
    if (!ClearEmptyQueue(data->pSem, kSwhvV2SSemName, &data->stEmptyQueInfo, pool)) {
        return SWHV_RESULT_FAIL;
    }
    // Full buffers still waiting for the switch task go back to the pool; the dirty buffer
    // marks the end of what was real.
    SwhQueInfo &full = data->stFullQueInfo;
    void *dirty = SWHV_GetVidToSwhDirtyBuf();
    // The stored length limits the loop, and a receive that does not bring a whole message ends it
    // sooner.
    while (full.udwQueLen > 0u) {
        JBXV_S_MESSAGE msg{};
        if (JBXV_q_receive(static_cast<uint32_t>(full.QueHandle), 0u, &msg, sizeof msg) != sizeof msg) {
            SWHV_TRACE_ERR("[%d], FULL buffer empty!", static_cast<int>(chanNo));
            break;
        }
        // Lowered for each message taken out, the marker included, so the length matches what is
        // left in the queue.
        --full.udwQueLen;
        void *buf = reinterpret_cast<void *>(msg.ulParam1);
        // The marker must be recognised before the return below: it is no pool buffer and is not
        // taken off the balance.
        if (buf == dirty) {
            SWHV_TRACE_ERR("[%d], FULL buffer return dirty buffer!", static_cast<int>(chanNo));
            break;
        }
        if (SwhReturnBufToBufPool(pool, buf) != 0u) {
            SWHV_TRACE_ERR("Return buf fail.");
        }
        // The balance goes down by one for each real buffer taken from the queue, even if the pool
        // did not accept it.
        SWHV_ReduceVidToSwhBalance(dataNo);
    }
    data->ucQueLen = 0;
    // The handle has to be saved before the record is cleared; without it the next binding would
    // find no message queue.
    const SwhvHandle fullId = full.QueHandle;
    std::memset(&full, 0, sizeof full);
    full.QueHandle = fullId;  // the message queue itself stays for the next binding
    return 0;
}

// Sends the channel to the deletion for its side. The fixed bound is tested first, so a number far
// out of range does not reach the table look-up.
uint32_t SWHV_DeleteBindingDataChanFromSwhvChan(uint32_t chanNo)
{
    SWHV_CHAN_INFO_S *chan = chanNo < SWHV_CHAN_NUM ? SWHV_GetSwhvChanInfoByChanNo(chanNo) : nullptr;
    if (chan == nullptr) {
        SWHV_TRACE_ERR("pSwhvChan is NULL.");
        return SWHV_ERR_RECORD_MISSING;
    }
    return chanNo < JBXV_GetMaxRemChanNum() ? SWHV_DeleteRemBindingDataChanFromSwhvChan(chan)
                                            : SWHV_DeleteLocBindingDataChanFromSwhvChan(chan);
}

// ---- Initialisation --------------------------------------------------------------------------

uint32_t VyraInitSwhvChanInfo(SWHV_CHAN_INFO_S *chan, uint32_t chanNo)
{
    if (chan == nullptr) {
        SWHV_TRACE_ERR("swhvChan is null");
        return 1;
    }
    chan->udwChanNo = chanNo;
    // All-ones marks the stream as unassigned, and the receive poll passes such a channel over.
    chan->stmNO = kAllOnes;
    chan->udwStmType = kAllOnes;
    chan->udwAdaptNO = kAllOnes;
    chan->udwSndIsH263Plus = kAllOnes;
    (void)SWHV_InitVideoAttrib(&chan->stRcvAttrib);
    (void)SWHV_InitVideoAttrib(&chan->stSndAttrib);
    chan->udwLastSrcStmNo = kAllOnes;
    chan->udwLastSrcChanNo = kAllOnes;
    chan->udwLastSndSeq = kAllOnes;
    chan->udwBand = 0;
    chan->udwEcCap = 0;
    // With both states at 0 the chooser regards the channel as free. The send state is stored
    // atomically because tasks of the video side read it.
    chan->udwRcvChanStatus = 0;
    SwhvStore(chan->udwSndChanStatus, 0u);
    chan->udwIsSelSrc = 0;
    // The four handles are just forgotten here; whatever they refer to must have been closed
    // before.
    chan->pstSecRstRcvHandle = nullptr;
    chan->pstSecDecSndHandle = nullptr;
    chan->pstSecEncSndHandle = nullptr;
    chan->pstH263PlusVsH263SndHandle = nullptr;
    chan->ucIsMouseChan = 0;
    chan->udwKeyFrameCnt = 0;
    chan->udwSndBandMax = 0;
    chan->udwRtpPktNum = 0;
    chan->udwRcvFirstPkt = 0;
    chan->udwRcvFirstFrame = 0;
    const int32_t dataNo = SWHV_GetDataChanNoBySwhvNo(chanNo);
    // Both words get the same number, and the channel's side decides which of them is used: with
    // 45 remote channels, channel 50 gets 5 in both and uses the video-to-switch one.
    SwhvStore(chan->udwS2VDataChanNo, static_cast<uint32_t>(dataNo));
    SwhvStore(chan->udwV2SDataChanNo, static_cast<uint32_t>(dataNo));
    return 0;
}

uint32_t SWHV_InitOneSwhvChanlInfo(uint32_t chanNo)
{
    SWHV_CHAN_INFO_S *chan = SWHV_GetSwhvChanInfoByChanNo(chanNo);
    if (chan == nullptr) {
        return SWHV_ERR_RECORD_MISSING;
    }
    chan->ucSvcProtocol = 0;
    chan->ucHasPacsi = 0;
    chan->ucSvcTid = 0;
    if (VyraInitSwhvChanInfo(chan, chanNo) != 0u) {
        SWHV_TRACE_ERR("Init Fail");
        return 1;
    }
    // The counters are cleared word by word through atomic stores, as buffer callbacks may raise
    // them at the same moment; a plain memset would not be atomic. This requires stStat to consist
    // of 32-bit words alone.
    uint32_t *stat = reinterpret_cast<uint32_t *>(&chan->stStat);
    for (std::size_t i = 0; i < sizeof chan->stStat / sizeof(uint32_t); ++i) {
        SwhvStore(stat[i], 0u);
    }
    return 0;
}

// Clears the channel's send-side record and ties it to its semaphore. It can run again on the same
// record.
uint32_t SwhvInitOneSwhvbufferInfo(uint32_t chanNo)
{
    SWHV_BUFFER_INFO_S *info = SwhvGetSwhvBufferInfoByChanNo(chanNo);
    if (info == nullptr) {
        return SWHV_ERR_RECORD_MISSING;
    }
    info->udwChanNo = chanNo;
    info->udwCount = 0;
    std::memset(info->aucArea, 0, sizeof info->aucArea);
    info->pSem = &m_SwhSendPakgSemID[chanNo];
    // A repeated initialisation keeps the semaphore, since setting it up anew would lose its
    // state. If creating it fails the flag stays false, so the next call tries again.
    if (!g_sendPakgSemCreated[chanNo]) {
        if (OsSemInit(info->pSem, 0, 1u) != 0) {
            SWHV_TRACE_ERR("err to create %s.", "&m_SwhSendPakgSemID[udwChanNo]");
            return 1;
        }
        g_sendPakgSemCreated[chanNo] = true;
    }
    return 0;
}

// Allocates the two tables if they are missing and then sets up each channel. The channel counts
// must be stored beforehand, because the look-ups used in the loop refuse each number while the
// count is 0.
uint32_t SWHV_InitChanMgnt(void)
{
    // The tables are made once; a second initialisation sets the same records up again.
    if (g_pstSwhvBufferInfo.load(std::memory_order_acquire) == nullptr) {
        auto *buffers = static_cast<SWHV_BUFFER_INFO_S *>(SwhvAlloc(sizeof(SWHV_BUFFER_INFO_S) * SWHV_CHAN_NUM));
        if (buffers == nullptr) {
            SWHV_TRACE_ERR("SwhvBuffer mem is NULL.\n");
            return 1;
        }
        std::memset(buffers, 0, sizeof(SWHV_BUFFER_INFO_S) * SWHV_CHAN_NUM);
        // The table is published after it was cleared, so a task that sees the pointer finds zeros
        // and not leftover memory.
        g_pstSwhvBufferInfo.store(buffers, std::memory_order_release);
    }
    if (ChanTable() == nullptr) {
        auto *chans = static_cast<SWHV_CHAN_INFO_S *>(SwhvAlloc(sizeof(SWHV_CHAN_INFO_S) * SWHV_CHAN_NUM));
        if (chans == nullptr) {
            SWHV_TRACE_ERR("ChanMgnt mem is NULL.\n");
            // The buffer table stays allocated after this failure, and the next call uses it.
            return 1;
        }
        std::memset(chans, 0, sizeof(SWHV_CHAN_INFO_S) * SWHV_CHAN_NUM);
        g_pstSwhvChanInfo.store(chans, std::memory_order_release);
    }
    for (uint32_t ch = 0; ch < SWHV_CHAN_NUM; ++ch) {
        if (SWHV_InitOneSwhvChanlInfo(ch) != 0u) {
            // Trouble with one channel is logged and the loop goes on; the function still returns
            // 0.
            SWHV_TRACE_ERR("Init one swhv chan info fail");
        }
        (void)SwhvInitOneSwhvbufferInfo(ch);
    }
    SWHV_TRACE_INFO("SWHV_InitChanMgnt Successful");
    return 0;
}

// Sets the configuration and the counts and then builds the tables. It may be called again: the
// tables are kept, but their records go back to the unbound state, so no channel should be active
// then.
uint32_t SWHV_ModuleInit(void)
{
    std::memset(&g_stSwhvCfgParam, 0, sizeof g_stSwhvCfgParam);
    g_stSwhvCfgParam = kSwhvCfg;
    m_udwMaxRemChanNum.store(SWHV_REM_CHAN_NUM, std::memory_order_release);
    m_udwMaxLocChanNum.store(SWHV_LOC_CHAN_NUM, std::memory_order_release);
    // The counts have to be in place before SWHV_InitChanMgnt, which reaches the records through
    // range-checked look-ups.
    m_udwMaxSwhvChanNum.store(SWHV_CHAN_NUM, std::memory_order_release);
    SWHV_TRACE_INFO("m_udwMaxRemChanNum = %d", static_cast<int>(SWHV_REM_CHAN_NUM));
    SWHV_TRACE_INFO("m_udwMaxLocChanNum = %d", static_cast<int>(SWHV_LOC_CHAN_NUM));
    SWHV_TRACE_INFO("m_udwMaxSwhvChanNum = %d", static_cast<int>(SWHV_CHAN_NUM));
    if (SWHV_InitChanMgnt() != 0u) {
        return 1;
    }
    SWHV_TRACE_INFO("SWHV_ModuleInit Successful");
    return 0;
}

// Takes the channel table down to the state before SWHV_ModuleInit. Record pointers handed out
// earlier are invalid afterwards, so no other task may be using the table.
void SwhvSeamResetChanTable()
{
    // The counts go to 0 before the memory is freed, so new look-ups are refused first.
    m_udwMaxSwhvChanNum.store(0u, std::memory_order_release);
    m_udwMaxRemChanNum.store(0u, std::memory_order_release);
    m_udwMaxLocChanNum.store(0u, std::memory_order_release);
    std::free(g_pstSwhvChanInfo.exchange(nullptr, std::memory_order_acq_rel));
    std::free(g_pstSwhvBufferInfo.exchange(nullptr, std::memory_order_acq_rel));
    for (uint32_t ch = 0; ch < SWHV_CHAN_NUM; ++ch) {
        if (g_sendPakgSemCreated[ch]) {
            (void)OsSemDestroy(&m_SwhSendPakgSemID[ch]);
            // Clearing the flag lets the next initialisation create the semaphore again.
            g_sendPakgSemCreated[ch] = false;
        }
    }
    std::memset(&g_stSwhvCfgParam, 0, sizeof g_stSwhvCfgParam);
}
