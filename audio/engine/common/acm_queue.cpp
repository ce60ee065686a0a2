/*
 * Frame queues (see acm_queue.h). Each queue is a ring of node pointers under its own mutex;
 * a pool's nodes are allocated once, in one block, at creation.
 */
#include "acm_queue.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "vyra_audio_common.h"

namespace {

/* The allocation stamp of the node blocks. */
constexpr const char *kAllocFile = "acm_queue.cpp";
constexpr uint32_t kAllocLine = 40u;
// Longest trace line including its prefix and terminator; longer text is cut off.
constexpr uint32_t kTraceLen = 1024u;

// The queued nodes sit in ring from readIndex on, count of them, wrapping at capacity; there is no
// separate write index. The mutex guards ring, readIndex, count and the counters. The identity and
// size fields are set during creation and then stay fixed, so they are read without it.
struct Queue {
    uint32_t id = 0;
    const char *name = nullptr;
    bool isPool = false;
    bool isBytePool = false;
    uint32_t capacity = 0;
    uint32_t nodeSize = 0;
    uint32_t stride = 0;
    uint32_t count = 0;
    uint32_t gets = 0;
    uint32_t postFailures = 0;
    uint32_t emptyGets = 0;
    uint32_t posts = 0;
    uint32_t readIndex = 0;
    std::vector<AcmQueNode *> ring;
    uint8_t *block = nullptr; /* pools: capacity x stride bytes */
    std::mutex mu;
};

}  // namespace

// Nothing in here changes once AcmQueCreate has returned it, which is why the lookups by id and by
// node address take no lock.
struct AcmQueMgr {
    uint32_t queNum = 0;
    Queue *queues = nullptr;
    std::vector<Queue *> pools; /* the pools with nodes, for the node check of a return */
};

namespace {

// Trace switches and the print function are shared by the whole process, not kept per manager. The
// array is indexed by trace level.
std::atomic<bool> g_trace[3] = {{false}, {false}, {false}};
std::atomic<AcmQuePrintFunc> g_print{nullptr};
constexpr const char *kTraceNames[3] = {"ERR ", "WARN", "INFO"};

// The attribute lets the compiler check the arguments from the fifth on against the format string
// in the fourth.
void Trace(uint32_t level, const char *file, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

void Trace(uint32_t level, const char *file, uint32_t line, const char *format, ...)
{
    if (level > ACM_QUE_TRACE_INFO || !g_trace[level].load(std::memory_order_relaxed)) {
        return;
    }
    // Loaded once into a local, so that a concurrent AcmQueSetPrintFunc(nullptr) cannot slip in
    // between the null test and the call.
    AcmQuePrintFunc print = g_print.load();
    if (print == nullptr) {
        return;
    }
    char text[kTraceLen];
    int n = snprintf(text, sizeof(text), "[%s][%s:%u]", kTraceNames[level], AudioGetFileName(file), line);
    if (n < 0) {
        return;
    }
    // snprintf answers the length it wanted, not the length it wrote, so n can exceed the buffer.
    // The message is appended only while there is room behind the prefix.
    if (static_cast<uint32_t>(n) < sizeof(text)) {
        va_list ap;
        va_start(ap, format);
        (void)vsnprintf(text + n, sizeof(text) - static_cast<size_t>(n), format, ap);
        va_end(ap);
    }
    // Passed as an argument to "%s" because the finished text may itself contain percent signs.
    print("%s", text);
}

#define QUE_ERR(...) Trace(ACM_QUE_TRACE_ERR, __FILE__, __LINE__, __VA_ARGS__)
#define QUE_CHECK_LINE "Check pointer Failed ! %s is NULL ~!"

// Header plus payload, rounded up to 128 and computed in 64 bits. A payload of 768 bytes gives 112
// + 768 = 880 and a stride of 896; an empty payload still gives 128. A result of 0 therefore means
// only that the stride does not fit 32 bits.
uint32_t StrideOf(uint32_t nodeSize)
{
    const uint64_t raw = sizeof(AcmQueNode) + static_cast<uint64_t>(nodeSize);
    const uint64_t stride = (raw + ACM_QUE_STRIDE_ALIGN - 1u) / ACM_QUE_STRIDE_ALIGN * ACM_QUE_STRIDE_ALIGN;
    return stride > UINT32_MAX ? 0u : static_cast<uint32_t>(stride);
}

// The id doubles as the array index, which holds because AcmQueCreate refuses a table whose ids
// differ from their positions.
Queue *Find(AcmQueMgr *mgr, uint32_t id)
{
    return id < mgr->queNum ? &mgr->queues[id] : nullptr;
}

// Also used on a partly built array, so block is null for work queues and for pools not made yet.
void FreeQueues(Queue *queues, uint32_t num)
{
    for (uint32_t i = 0; i < num; ++i) {
        AudioMemFree(queues[i].block, kAllocFile, kAllocLine);
    }
    delete[] queues;
}

// Allocates the node block and fills the ring with it. The ring must already have capacity places,
// since they are written by index here.
bool MakePool(Queue &q)
{
    q.stride = StrideOf(q.nodeSize);
    const uint64_t bytes = static_cast<uint64_t>(q.capacity) * q.stride;
    if (q.stride == 0u || bytes == 0u || bytes > SIZE_MAX) {
        // A pool of capacity 0 succeeds without a block. An overflowing stride, or a block larger
        // than size_t can express, fails.
        return bytes == 0u && q.stride != 0u;
    }
    q.block = static_cast<uint8_t *>(AudioMemMalloc(static_cast<size_t>(bytes), kAllocFile, kAllocLine));
    if (q.block == nullptr) {
        return false;
    }
    // Zeroing also clears taken and the counters in every header, so the nodes start out as lying
    // in their pool.
    memset(q.block, 0, static_cast<size_t>(bytes));
    for (uint32_t i = 0; i < q.capacity; ++i) {
        auto *node = reinterpret_cast<AcmQueNode *>(q.block + static_cast<size_t>(i) * q.stride);
        node->ownerQueue = q.id;
        node->currentQueue = q.id;
        node->stride = q.stride;
        node->index = i;
        node->getFile = ACM_QUE_NO_FILE;
        node->returnFile = ACM_QUE_NO_FILE;
        q.ring[i] = node;
    }
    q.count = q.capacity;
    return true;
}

/* The pool whose block holds node on a stride boundary, or null. Reads nothing of the node. */
Queue *PoolOfNode(AcmQueMgr *mgr, const AcmQueNode *node)
{
    // Addresses are compared as integers because ordering pointers into unrelated blocks is not
    // defined by the language.
    const auto addr = reinterpret_cast<uintptr_t>(node);
    for (Queue *pool : mgr->pools) {
        const Queue &q = *pool;
        const auto base = reinterpret_cast<uintptr_t>(q.block);
        const uintptr_t bytes = static_cast<uintptr_t>(q.capacity) * q.stride;
        if (addr >= base && addr < base + bytes) {
            // The blocks do not overlap, so the search ends at the first one that contains the
            // address. With a stride of 896, base + 1792 is node 2, while base + 1800 points
            // inside a node and is refused.
            return (addr - base) % q.stride == 0u ? pool : nullptr;
        }
    }
    return nullptr;
}

/* Puts a node that was taken back behind the queued nodes of its pool. */
uint32_t ReturnToPool(Queue &pool, AcmQueNode *node, const char *file, uint32_t line)
{
    std::lock_guard<std::mutex> lock(pool.mu);
    if (pool.count >= pool.capacity) {
        ++pool.postFailures;
        return ACM_QUE_ERR_FULL;
    }
    // Tested and cleared under the same pool mutex, so of two threads returning one node only the
    // first can succeed; otherwise the node would be in the ring twice.
    if (node->taken == 0u) {
        return ACM_QUE_ERR_NOT_TAKEN;
    }
    // First free place behind the queued nodes: with capacity 4, readIndex 3 and count 2 it is (3
    // + 2) % 4 = 1.
    pool.ring[(pool.readIndex + pool.count) % pool.capacity] = node;
    node->currentQueue = pool.id;
    // The user words are reset for the next holder. The payload bytes are left as they are, so a
    // producer cannot count on an empty payload.
    node->channels = 0;
    node->user1 = 0;
    node->user2 = 0;
    node->samples = 0;
    node->user80 = 0;
    ++node->returnCount;
    ++pool.posts;
    ++pool.count;
    node->taken = 0;
    /* Stamped while the node is still held: the next getter may stamp it as soon as it is out. */
    node->returnFile = file;
    node->returnLine = line;
    return ACM_QUE_OK;
}

}  // namespace

extern "C" AcmQueMgr *AcmQueCreate(const AcmQueDesc *table, uint32_t count, uint32_t *errCode)
{
    if (errCode == nullptr) {
        QUE_ERR("Parameter pointer is NULL");
        return nullptr;
    }
    if (table == nullptr) {
        QUE_ERR("Parameter pointer is NULL.");
        *errCode = ACM_QUE_ERR_NULL_TABLE;
        return nullptr;
    }
    if (count == 0u) {
        QUE_ERR("Invalid queNum, queNum[%d]", static_cast<int>(count));
        *errCode = ACM_QUE_ERR_ZERO_NUM;
        return nullptr;
    }
    // The whole table is checked before anything is allocated, so these failures have nothing to
    // undo.
    for (uint32_t i = 0; i < count; ++i) {
        const AcmQueDesc &d = table[i];
        if (d.id != i) {
            QUE_ERR("queID(%u) is invalid.", d.id);
            *errCode = ACM_QUE_ERR_BAD_ID;
            return nullptr;
        }
        if (d.name == nullptr || d.name[0] == '\0') {
            QUE_ERR("ID = %u QueName is NULL. !", d.id);
            *errCode = ACM_QUE_ERR_EMPTY_NAME;
            return nullptr;
        }
        if (d.isBytePool != 0u && d.isPool == 0u) {
            QUE_ERR("Quename = %s  is not empty que. !", d.name);
            *errCode = ACM_QUE_ERR_BYTE_POOL;
            return nullptr;
        }
    }
    auto *mgr = new (std::nothrow) AcmQueMgr;
    Queue *queues = mgr != nullptr ? new (std::nothrow) Queue[count] : nullptr;
    if (queues == nullptr) {
        // Either allocation may have failed; mgr can be null here, which delete accepts.
        delete mgr;
        QUE_ERR("Allocating  memory failed !");
        *errCode = ACM_QUE_ERR_NOMEM;
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const AcmQueDesc &d = table[i];
        Queue &q = queues[i];
        q.id = d.id;
        // Only the pointer is kept, so the name strings of the table must outlive the manager.
        q.name = d.name;
        q.isPool = d.isPool != 0u;
        q.isBytePool = d.isBytePool != 0u;
        q.capacity = d.capacity;
        q.nodeSize = d.nodeSize;
        bool ok = true;
        try {
            // The ring is sized before MakePool, which fills it. Work queues keep the null entries
            // until nodes are posted.
            q.ring.assign(d.capacity, nullptr);
        } catch (const std::bad_alloc &) {
            ok = false;
        }
        if (ok && q.isPool) {
            ok = MakePool(q);
        }
        if (!ok) {
            // Passes the full count, not the part built so far: the later queues are
            // default-constructed and the array has to go as a whole.
            FreeQueues(queues, count);
            delete mgr;
            QUE_ERR("Allocating  memory failed !");
            *errCode = ACM_QUE_ERR_NOMEM;
            return nullptr;
        }
    }
    try {
        for (uint32_t i = 0; i < count; ++i) {
            // Pools of capacity 0 have no block and cannot own a node, so they are left out. The
            // stored pointers stay valid because the queue array is never resized.
            if (queues[i].isPool && queues[i].block != nullptr) {
                mgr->pools.push_back(&queues[i]);
            }
        }
    } catch (const std::bad_alloc &) {
        FreeQueues(queues, count);
        delete mgr;
        QUE_ERR("Allocating  memory failed !");
        *errCode = ACM_QUE_ERR_NOMEM;
        return nullptr;
    }
    mgr->queNum = count;
    mgr->queues = queues;
    *errCode = ACM_QUE_OK;
    return mgr;
}

// Takes no lock and frees the node blocks whatever state the nodes are in. All tasks must have
// stopped using the queues, and nodes still held or queued become invalid.
extern "C" int32_t AcmQueFree(AcmQueMgr *mgr)
{
    if (mgr == nullptr) {
        return -1;
    }
    FreeQueues(mgr->queues, mgr->queNum);
    delete mgr;
    return 0;
}

// Serves pools and work queues alike, oldest node first, and never waits: an empty queue answers
// at once. The file pointer is stored in the node, not copied, so it must stay valid, as __FILE__
// does.
extern "C" AcmQueNode *AcmQueGet(AcmQueMgr *mgr, uint32_t id, uint32_t *errCode, const char *file, uint32_t line)
{
    if (errCode == nullptr) {
        QUE_ERR(QUE_CHECK_LINE, "errCodePtr");
        return nullptr;
    }
    // This exit leaves *errCode untouched, which is where a code preset to ACM_QUE_ERR_UNSET
    // matters.
    if (file == nullptr) {
        QUE_ERR(QUE_CHECK_LINE, "fileNamePtr");
        return nullptr;
    }
    if (mgr == nullptr) {
        QUE_ERR("Queue handle pointer is NULL.");
        *errCode = ACM_QUE_ERR_NULL_MGR;
        return nullptr;
    }
    Queue *q = Find(mgr, id);
    if (q == nullptr) {
        *errCode = ACM_QUE_ERR_BAD_ID;
        return nullptr;
    }
    AcmQueNode *node = nullptr;
    {
        std::lock_guard<std::mutex> lock(q->mu);
        if (q->count == 0u) {
            ++q->emptyGets;
            *errCode = ACM_QUE_ERR_EMPTY;
            return nullptr;
        }
        node = q->ring[q->readIndex];
        // The modulo cannot divide by zero, since count above zero implies a capacity above zero.
        q->readIndex = (q->readIndex + 1u) % q->capacity;
        --q->count;
        ++q->gets;
        ++node->getCount;
        node->taken = 1;
    }
    // Written after unlocking: the node has left the ring and belongs to this caller alone.
    node->getFile = file;
    node->getLine = line;
    *errCode = ACM_QUE_OK;
    return node;
}

// On success the node passes to the queue and the caller must not touch it again, as a consumer
// may get it at once. On any error the caller still holds it and has to post it elsewhere or
// return it.
extern "C" uint32_t AcmQuePost(AcmQueMgr *mgr, AcmQueNode *node, uint32_t id)
{
    if (mgr == nullptr) {
        QUE_ERR(QUE_CHECK_LINE, "queHandle");
        return ACM_QUE_ERR_NULL_MGR;
    }
    if (node == nullptr) {
        QUE_ERR(QUE_CHECK_LINE, "bufferPtr");
        return ACM_QUE_ERR_NULL_NODE;
    }
    Queue *q = Find(mgr, id);
    uint32_t ret = ACM_QUE_OK;
    // Pools take nodes back only through AcmQueReturn, which checks the owner and resets the
    // header.
    if (q == nullptr || q->isPool) {
        ret = ACM_QUE_ERR_BAD_ID;
    } else if (node->taken == 0u) {
        /* A node still in its pool would be handed out twice. */
        ret = ACM_QUE_ERR_NOT_TAKEN;
    } else {
        std::lock_guard<std::mutex> lock(q->mu);
        // A full queue refuses the new node rather than dropping the oldest one.
        if (q->count < q->capacity) {
            q->ring[(q->readIndex + q->count) % q->capacity] = node;
            node->currentQueue = id;
            ++node->postCount;
            ++q->posts;
            ++q->count;
        } else {
            ++q->postFailures;
            ret = ACM_QUE_ERR_FULL;
        }
    }
    if (ret != ACM_QUE_OK) {
        QUE_ERR("Post Failed! id(%u) 0x%x", id, ret);
    }
    return ret;
}

// Finds the pool by address first, then compares it with the owner named in the header, and only
// then puts the node back. After an error the node has not been queued.
extern "C" uint32_t AcmQueReturn(AcmQueMgr *mgr, AcmQueNode *node, const char *file, uint32_t line)
{
    if (mgr == nullptr) {
        QUE_ERR(QUE_CHECK_LINE, "queHandle");
        return ACM_QUE_ERR_NULL_MGR;
    }
    if (node == nullptr) {
        QUE_ERR(QUE_CHECK_LINE, "bufferPtr");
        return ACM_QUE_ERR_NULL_NODE;
    }
    if (file == nullptr) {
        QUE_ERR(QUE_CHECK_LINE, "fileNamePtr");
        return ACM_QUE_ERR_NULL_FILE;
    }
    uint32_t ret = ACM_QUE_OK;
    /* Only a node of a pool's block is read: the header of anything else is not a header. */
    Queue *home = PoolOfNode(mgr, node);
    if (home == nullptr) {
        ret = ACM_QUE_ERR_BAD_NODE;
    } else {
        Queue *owner = Find(mgr, node->ownerQueue);
        if (owner == nullptr || !owner->isPool) {
            ret = ACM_QUE_ERR_BAD_ID;
        } else if (owner != home) {
            // ownerQueue was set to this pool's id at creation, so a mismatch means the header has
            // been overwritten since.
            ret = ACM_QUE_ERR_BAD_NODE;
        } else {
            ret = ReturnToPool(*owner, node, file, line);
        }
    }
    if (ret != ACM_QUE_OK) {
        QUE_ERR("Return Failed! 0x%x", ret);
    }
    return ret;
}

extern "C" uint32_t AcmQueClear(AcmQueMgr *mgr, uint32_t id, const char *file, uint32_t line)
{
    if (mgr == nullptr) {
        QUE_ERR(QUE_CHECK_LINE, "queHandlePtr");
        return ACM_QUE_ERR_NULL_MGR;
    }
    if (file == nullptr) {
        QUE_ERR(QUE_CHECK_LINE, "fileNamePtr");
        return ACM_QUE_ERR_NULL_FILE;
    }
    Queue *q = Find(mgr, id);
    if (q == nullptr || q->isPool) {
        QUE_ERR("queID(%u) is invalid 0x%x", id, ACM_QUE_ERR_BAD_ID);
        return ACM_QUE_ERR_BAD_ID;
    }
    // Nodes are collected under this queue's mutex and returned after it is released, because
    // AcmQueReturn locks the pool and two queue mutexes must not be held together.
    std::vector<AcmQueNode *> taken;
    {
        std::lock_guard<std::mutex> lock(q->mu);
        try {
            // Reserving first means a failed allocation leaves the queue unchanged, and the
            // push_back calls below cannot throw halfway through.
            taken.reserve(q->count);
        } catch (const std::bad_alloc &) {
            return ACM_QUE_ERR_NOMEM;
        }
        for (uint32_t i = 0; i < q->count; ++i) {
            AcmQueNode *node = q->ring[(q->readIndex + i) % q->capacity];
            // Counted like an ordinary get. taken needs no change: it has been 1 since the node
            // left its pool, which is what the return requires.
            ++node->getCount;
            ++q->gets;
            taken.push_back(node);
        }
        q->count = 0;
        q->readIndex = 0;
    }
    // The result of each return is ignored, so ACM_QUE_OK says the queue was emptied, not that
    // every node reached its pool.
    for (AcmQueNode *node : taken) {
        (void)AcmQueReturn(mgr, node, file, line);
    }
    return ACM_QUE_OK;
}

// For a pool this is the number of nodes still available, for a work queue the number waiting. An
// answer of 0 is also given on errors, so only errCode tells them apart.
extern "C" uint32_t AcmQueGetNodeNum(AcmQueMgr *mgr, uint32_t id, uint32_t *errCode)
{
    if (errCode == nullptr) {
        return 0;
    }
    if (mgr == nullptr) {
        *errCode = ACM_QUE_ERR_NULL_MGR;
        return 0;
    }
    Queue *q = Find(mgr, id);
    if (q == nullptr) {
        *errCode = ACM_QUE_ERR_BAD_ID;
        return 0;
    }
    std::lock_guard<std::mutex> lock(q->mu);
    *errCode = ACM_QUE_OK;
    return q->count;
}

// A pool is full when all its nodes are home. The answer can be outdated as soon as the lock is
// released, so a producer still has to check the result of AcmQuePost. An unknown queue answers
// false.
extern "C" bool AcmQueIsFull(AcmQueMgr *mgr, uint32_t id)
{
    Queue *q = mgr != nullptr ? Find(mgr, id) : nullptr;
    if (q == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(q->mu);
    return q->count >= q->capacity;
}

extern "C" uint32_t AcmQueGetCapacity(AcmQueMgr *mgr, uint32_t id)
{
    Queue *q = mgr != nullptr ? Find(mgr, id) : nullptr;
    return q != nullptr ? q->capacity : 0u;
}

extern "C" uint32_t AcmQueGetStatus(AcmQueMgr *mgr, AcmQueStatus *status, uint32_t id)
{
    if (mgr == nullptr) {
        QUE_ERR(QUE_CHECK_LINE, "queHandle");
        return ACM_QUE_ERR_NULL_MGR;
    }
    if (status == nullptr) {
        QUE_ERR(QUE_CHECK_LINE, "statusPtr");
        return ACM_QUE_ERR_NULL_STATUS;
    }
    Queue *q = Find(mgr, id);
    if (q == nullptr) {
        QUE_ERR("Queue GetStatus fail id(%u) 0x%x.", id, ACM_QUE_ERR_BAD_ID);
        return ACM_QUE_ERR_BAD_ID;
    }
    // Held over the whole copy, so that count, gets and posts belong to the same moment.
    std::lock_guard<std::mutex> lock(q->mu);
    status->id = q->id;
    status->name = q->name;
    status->isPool = q->isPool ? 1u : 0u;
    status->capacity = q->capacity;
    status->nodeSize = q->nodeSize;
    status->count = q->count;
    status->gets = q->gets;
    status->postFailures = q->postFailures;
    status->emptyGets = q->emptyGets;
    status->posts = q->posts;
    return ACM_QUE_OK;
}

extern "C" AcmQueNode *AcmQueGetNodeList(AcmQueMgr *mgr, uint32_t id, uint32_t *nodeCount)
{
    Queue *q = mgr != nullptr ? Find(mgr, id) : nullptr;
    if (q == nullptr || !q->isPool) {
        if (nodeCount != nullptr) {
            *nodeCount = 0;
        }
        return nullptr;
    }
    if (nodeCount != nullptr) {
        *nodeCount = q->capacity;
    }
    // Step through the nodes by the stride field in bytes: node + 1 would advance only the 112
    // bytes of the header. No lock is taken, so other tasks may change the nodes during a dump.
    return reinterpret_cast<AcmQueNode *>(q->block);
}

extern "C" uint32_t AcmQueGetQueNum(AcmQueMgr *mgr)
{
    return mgr != nullptr ? mgr->queNum : 0u;
}

extern "C" uint32_t AcmQueSetTrace(uint32_t level, uint32_t on)
{
    // The level indexes g_trace, so this bound also protects the array. The message appears only
    // if error tracing is already on.
    if (level > ACM_QUE_TRACE_INFO) {
        QUE_ERR("Invalid Trace CMD, type[0x%x]", level);
        return ACM_QUE_ERR_NULL_FILE;
    }
    g_trace[level].store(on != 0u);
    return ACM_QUE_OK;
}

extern "C" uint32_t AcmQueSetPrintFunc(AcmQuePrintFunc fn)
{
    // Null is stored as well and silences all tracing, so the error code answered for it does not
    // mean the call had no effect.
    g_print.store(fn);
    return fn != nullptr ? ACM_QUE_OK : ACM_QUE_ERR_NULL_PRINT;
}
