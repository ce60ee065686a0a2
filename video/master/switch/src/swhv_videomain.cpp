// The switch's bidirectional address rings and its six buffer pools. Every packet buffer the
// switch hands out comes from one of these pools, created once when the switch starts and kept
// for the life of the process; taking and giving back is one ring step under the pool's
// semaphore.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "swhv_internal.h"

OsSem m_audwSwhSemID[SWHV_SEM_NUM];

namespace {

OsSem m_audwSwhSECSemID;
OsSem m_audwSwhSECEncSemID;
OsSem m_audwSwhSECDecSemID;
OsSem m_audwSwhH263PlusVsH263SemID;

std::atomic<int> g_allocOkLeft{-1};
std::atomic<int (*)(OsSem *)> g_semWait{nullptr};

// One of the six pools: its handle once created, the block behind it, its figures and lock.
struct PoolSlot {
    std::atomic<SwhvHandle> handle;
    void *block;
    int count;
    uint32_t size;
    OsSem *sem;
    const char *semName;
    bool semCreated;
};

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

std::atomic<void *> g_vidToSwhDirtyBuf{nullptr};

BiDirQueue *Ring(SwhvHandle queue)
{
    return reinterpret_cast<BiDirQueue *>(queue);
}

// The pool a handle names, null when it is none of the six. Only known handles are ever
// dereferenced.
PoolSlot *FindPool(SwhvHandle handle)
{
    for (PoolSlot &p : g_pools) {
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
    p.block = reinterpret_cast<void *>(block);
    if (!p.semCreated) {
        if (OsSemInit(p.sem, 0, 1u) != 0) {
            SWHV_TRACE_ERR("err to create %s.", p.semName);
            SWHV_DebugLog(__func__, __LINE__, "ERROR: err to create %s.", p.semName);
        } else {
            p.semCreated = true;
        }
    }
    p.handle.store(h, std::memory_order_release);
    if (okText != nullptr) {
        SWHV_TRACE_INFO("%s", okText);
    }
    return 0;
}

}  // namespace

void *SwhvAlloc(std::size_t size)
{
    int left = g_allocOkLeft.load(std::memory_order_relaxed);
    while (left >= 0) {
        if (left == 0) {
            return nullptr;
        }
        if (g_allocOkLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
            break;
        }
    }
    return std::malloc(size);
}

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
    void *mem = SwhvAlloc(sizeof(BiDirQueue) + slots * sizeof(SwhvHandle));
    if (mem == nullptr) {
        return 0;
    }
    auto *q = static_cast<BiDirQueue *>(mem);
    std::memset(q, 0, sizeof(BiDirQueue));
    q->capacity = static_cast<uint32_t>(capacity);
    q->slotCount = static_cast<uint32_t>(capacity);
    q->slots = reinterpret_cast<SwhvHandle *>(static_cast<unsigned char *>(mem) + sizeof(BiDirQueue));
    return reinterpret_cast<SwhvHandle>(q);
}

int DeleteBiDirQueue(SwhvHandle queue)
{
    if (queue == 0u) {
        return 1;
    }
    std::free(Ring(queue));
    return 0;
}

int BqSendToTail(SwhvHandle queue, SwhvHandle value, int wrap)
{
    BiDirQueue *q = Ring(queue);
    // A wrap limit beyond the allocated slots would let the index run past them.
    if (q == nullptr || wrap <= 0 || static_cast<uint32_t>(wrap) > q->slotCount ||
        static_cast<uint32_t>(q->count) >= q->capacity || static_cast<uint32_t>(q->count) >= q->slotCount) {
        return 1;
    }
    if (q->tail < 0 || q->tail >= wrap) {
        q->tail = 0;
    }
    q->slots[q->tail] = value;
    q->tail = q->tail + 1 >= wrap ? 0 : q->tail + 1;
    ++q->count;
    return 0;
}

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
    if (blockOut != nullptr) {
        *blockOut = reinterpret_cast<SwhvHandle>(block);
    }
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

void *SWHV_GetVidToSwhDirtyBuf(void)
{
    return g_vidToSwhDirtyBuf.load(std::memory_order_acquire);
}

OsSem *SwhGetBufPoolSemIdByHandle(SwhvHandle handle)
{
    if (handle == 0u) {
        SWHV_TRACE_ERR("Input params invalid");
        return nullptr;
    }
    PoolSlot *p = FindPool(handle);
    return p != nullptr ? p->sem : nullptr;
}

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
    SwhvSemGive(p->sem, "pstSemID", __func__, __LINE__);
    if (rc != 0) {
        SWHV_TRACE_ERR("Queue is empty!");
        return nullptr;
    }
    return reinterpret_cast<void *>(value);
}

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
    g_allocOkLeft.store(okCount, std::memory_order_relaxed);
}

void SwhvSeamSetSemWait(int (*wait)(OsSem *sem))
{
    g_semWait.store(wait, std::memory_order_release);
}

void SwhvSeamResetPools()
{
    for (PoolSlot &p : g_pools) {
        const SwhvHandle h = p.handle.exchange(0u, std::memory_order_acq_rel);
        if (h != 0u) {
            auto *pool = reinterpret_cast<SwhBufPool *>(h);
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
