// The buffer types: creation of their queues, and the take and return of a buffer of each
// kind (preallocated in a queue, tracked heap memory, guarded memory pool).
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "buffer_queue_internal.h"
#include "video_master_internal.h"
#include "vyra_os_mem.h"
#include "vyra_video_mem_pool.h"

namespace {

// Hands out and takes back buffers by type over one of three routes: tracked heap memory guarded
// by a semaphore, a preallocated block whose free slots travel as messages through a queue, or the
// guarded memory pool. JBXV_GetBuffer_FuncLine and JBXV_ReturnBuffer_FuncLine choose the route
// from the same per-type flags, so a buffer must come back under the type it was taken with.
// JBXV_CreateQueue has to succeed before the preallocated route serves anything, and
// JBXV_FreeAllBuffer undoes it. On that route the counters and holder records change under the
// entry's semaphore, while the pool route counts with atomics.
JbxvQueueTbl g_queueTbl[JBXV_BUFFER_BUTT];
JbxvShareMem g_shareMem[JBXV_BUFFER_BUTT];
// A nonzero flag sends the type to the tracked heap and takes precedence over needInit. All flags
// start at 0 and are set through the pointer from ShmKindFlags.
uint32_t g_isShm[JBXV_BUFFER_BUTT];
std::atomic<uint32_t> g_qideOut{0};
std::atomic<uint32_t> g_qieeOut{0};

struct Default {
    const char *name;
    uint32_t needInit;
};
// The position in this list is the type number. A needInit of 1 gives the type a preallocated
// block; 0 leaves it to the memory pool.
const Default kDefaults[] = {{"NULL", 0},  {"QMSG", 0},  {"QSDE", 0},  {"QSEE", 0},    {"QSCE", 0},
                             {"QIDE", 1},  {"QIEE", 1},  {"QIHE", 0},  {"QWEB", 0},    {"QIHEE", 1},
                             {"QISE", 0},  {"QSME", 0},  {"QWP", 0},   {"QMOUSES", 0}, {"QMOUSER", 0}};

void SetDefaults()
{
    for (uint32_t i = 0; i < JBXV_BUFFER_BUTT; ++i) {
        JbxvQueueTbl &e = g_queueTbl[i];
        // Clearing the entry supplies the terminator that the name copy below leaves out. It also
        // wipes the block and holder pointers, so an entry that owns memory must be torn down
        // first.
        std::memset(static_cast<void *>(&e), 0, sizeof e);
        if (i < sizeof kDefaults / sizeof kDefaults[0]) {
            std::memcpy(e.name, kDefaults[i].name, std::strlen(kDefaults[i].name));
            e.needInit = kDefaults[i].needInit;
        }
        e.heapId = i;
    }
    g_queueTbl[0].heapId = JBXV_BUFFER_BUTT;
    g_queueTbl[0].QLength = 100u;
}

// The constructor fills the table during static initialisation, so lengths and sizes set later
// overwrite defaults and are not overwritten by them.
struct DefaultsAtStart {
    DefaultsAtStart() { SetDefaults(); }
} g_defaultsAtStart;

// Rounds up to a multiple of JBXV_QUEUE_BUF_ALIGN, which keeps each slot aligned and gives
// aligned_alloc a size that is a multiple of its alignment. A size of 0 stays 0, and
// JBXV_InitQueue refuses that.
uint32_t Stride(uint32_t bufSize)
{
    return (bufSize + JBXV_QUEUE_BUF_ALIGN - 1u) / JBXV_QUEUE_BUF_ALIGN * JBXV_QUEUE_BUF_ALIGN;
}

// Builds the message that stands for one free buffer. Whoever receives it owns the buffer at
// ulParam1 until an equal message is sent back.
JBXV_S_MESSAGE FreeRecord(void *buffer, uint32_t size)
{
    JBXV_S_MESSAGE rec;
    std::memset(&rec, 0, sizeof rec);
    rec.ulSenderTaskIndex = JBXV_FREE_RECORD_MARK;
    rec.usMsgID = JBXV_FREE_RECORD_MARK;
    rec.usSubMsgID = JBXV_FREE_RECORD_MARK;
    rec.ulParam1 = reinterpret_cast<uintptr_t>(buffer);
    rec.ulParam2 = size;
    return rec;
}

// Works on a half-built entry too: hasQueue and IsCreated tell separately whether the queue and
// the semaphore exist, and free accepts null. QLength, BufSize and needInit are kept, so the
// queues can be created again. Buffers still held by callers vanish with the block.
void TearDown(uint32_t type)
{
    JbxvQueueTbl &e = g_queueTbl[type];
    std::free(e.block);
    e.block = nullptr;
    if (e.hasQueue != 0u) {
        (void)JBXV_q_Delete(e.queueHandle);
        e.hasQueue = 0u;
    }
    if (e.IsCreated != 0u) {
        JBXV_sm_delete(&e.sem);
    }
    e.IsCreated = 0u;
    e.queueHandle = 0u;
    std::free(e.holders);
    e.holders = nullptr;
    e.CurCount = 0u;
    VM_TRACE_INFO("Free All Mem of Queue:%s Finish!", e.name);
}

// Only two types have a counter; the others yield null, which callers test for. The counters move
// only on the pool route, that is while the type's needInit and shared-memory flag are both 0.
std::atomic<uint32_t> *PoolCounter(uint32_t type)
{
    return type == JBXV_BUFFER_QIDE ? &g_qideOut : type == JBXV_BUFFER_QIEE ? &g_qieeOut : nullptr;
}

}  // namespace

JbxvQueueTbl *QueueTable()
{
    return g_queueTbl;
}

JbxvShareMem *ShareMemTable()
{
    return g_shareMem;
}

uint32_t *ShmKindFlags()
{
    return g_isShm;
}

uint32_t PoolOutstanding(uint32_t type)
{
    std::atomic<uint32_t> *c = PoolCounter(type);
    return c != nullptr ? c->load() : 0u;
}

void ResetBufferQueues()
{
    // Freeing comes first because SetDefaults clears the pointers and handles that the teardown
    // needs.
    JBXV_FreeAllBuffer();
    SetDefaults();
    g_qideOut = 0;
    g_qieeOut = 0;
}

// ---- Semaphores ------------------------------------------------------------------------------

namespace {

// A binary semaphore used as a lock deadlocks silently when its holder takes it again. Debug
// builds keep the holding thread of each semaphore marked for the check and abort on such a
// re-entry, naming the semaphore, so the fault shows where it happens; release builds skip it.
#ifndef NDEBUG
constexpr uint32_t kOwnerCheckSlots = 4u;
// One watched semaphore. sem is the key and is written last; holder is the address of the holding
// thread's t_threadMark, or null while nobody holds it.
struct OwnerSlot {
    std::atomic<const OsSem *> sem{nullptr};
    std::atomic<const void *> holder{nullptr};
    const char *name = nullptr;
};
OwnerSlot g_ownerSlots[kOwnerCheckSlots];
// Only the address matters: it differs between living threads and so serves as a thread identity.
thread_local char t_threadMark;

OwnerSlot *FindOwnerSlot(const OsSem *sem)
{
    for (OwnerSlot &slot : g_ownerSlots) {
        // The acquire pairs with the release exchange in JbxvSemSetOwnerCheck, so a thread that
        // finds the semaphore also sees its name. A null sem would match an unused slot, which is
        // why the take and release paths test for null first.
        if (slot.sem.load(std::memory_order_acquire) == sem) {
            return &slot;
        }
    }
    return nullptr;
}

void CheckNotHolder(const OwnerSlot *slot)
{
    // Relaxed order is enough: the comparison can only succeed on a mark this very thread stored,
    // and a thread always sees its own stores.
    if (slot != nullptr && slot->holder.load(std::memory_order_relaxed) == &t_threadMark) {
        VM_TRACE_ERR("%s taken again by the thread that holds it", slot->name);
        std::fprintf(stderr, "%s taken again by the thread that holds it\n", slot->name);
        std::abort();
    }
}
#endif

}  // namespace

void JbxvSemSetOwnerCheck(OsSem *sem, const char *name)
{
#ifndef NDEBUG
    // Registering the same semaphore again changes nothing. Once all kOwnerCheckSlots slots are
    // taken, a further semaphore is left unwatched without notice.
    if (sem == nullptr || FindOwnerSlot(sem) != nullptr) {
        return;
    }
    for (OwnerSlot &slot : g_ownerSlots) {
        const OsSem *expected = nullptr;
        if (slot.sem.load(std::memory_order_relaxed) == nullptr) {
            slot.name = name;
            slot.holder.store(nullptr, std::memory_order_relaxed);
            if (slot.sem.compare_exchange_strong(expected, sem, std::memory_order_release)) {
                return;
            }
        }
    }
#else
    (void)sem;
    (void)name;
#endif
}

int JbxvSemCreate(OsSem *sem, int shared, uint32_t value)
{
#ifndef NDEBUG
    // A new semaphore has no holder. A mark left from an earlier life at the same address would
    // make the next take by that thread abort.
    if (OwnerSlot *slot = FindOwnerSlot(sem)) {
        slot->holder.store(nullptr, std::memory_order_relaxed);
    }
#endif
    return OsSemInit(sem, shared, value);
}

void JBXV_sm_p(OsSem *sem)
{
    if (sem != nullptr) {
#ifndef NDEBUG
        OwnerSlot *slot = FindOwnerSlot(sem);
        // The check has to precede the wait, since a thread waiting for a semaphore it holds
        // itself would not come back to report it.
        CheckNotHolder(slot);
#endif
        (void)OsSemWait(sem);
#ifndef NDEBUG
        if (slot != nullptr) {
            slot->holder.store(&t_threadMark, std::memory_order_relaxed);
        }
#endif
    }
}

int JBXV_sm_p_timeout(OsSem *sem, uint32_t ms)
{
    if (sem == nullptr) {
        return 0;
    }
#ifndef NDEBUG
    OwnerSlot *slot = FindOwnerSlot(sem);
    CheckNotHolder(slot);
#endif
    // Only a successful wait goes on to set the holder mark. The result is 1 when the semaphore
    // was taken and 0 on timeout, failure or null, so the caller releases it only after a 1.
    if (OsSemWaitTimeOut(sem, ms) != 0) {
        return 0;
    }
#ifndef NDEBUG
    if (slot != nullptr) {
        slot->holder.store(&t_threadMark, std::memory_order_relaxed);
    }
#endif
    return 1;
}

void JBXV_sm_v(OsSem *sem)
{
    if (sem != nullptr) {
#ifndef NDEBUG
        if (OwnerSlot *slot = FindOwnerSlot(sem)) {
            // The mark is cleared before the post. After it, another thread may already have taken
            // the semaphore and set its own mark, which a late clear would erase.
            slot->holder.store(nullptr, std::memory_order_relaxed);
        }
#endif
        (void)OsSemPost(sem);
    }
}

void JBXV_sm_delete(OsSem *sem)
{
    if (sem != nullptr) {
        (void)OsSemDestroy(sem);
    }
}

// ---- Creation --------------------------------------------------------------------------------

int JBXV_InitQueue(uint32_t type)
{
    if (type >= JBXV_BUFFER_BUTT) {
        return 0;
    }
    JbxvQueueTbl &e = g_queueTbl[type];
    // A type without buffers counts as success and gets no block. The result is 1 for success and
    // 0 for failure, the reverse of JBXV_CreateQueue.
    if (e.QLength == 0u) {
        return 1;
    }
    e.stride = Stride(e.BufSize);
    uint64_t bytes = static_cast<uint64_t>(e.QLength) * e.stride;
    if (e.stride == 0u || bytes > SIZE_MAX / 2u) {
        return 0;
    }
    e.block = static_cast<uint8_t *>(std::aligned_alloc(JBXV_QUEUE_BUF_ALIGN, static_cast<size_t>(bytes)));
    if (e.block == nullptr) {
        return 0;
    }
    for (uint32_t i = 0; i < e.QLength; ++i) {
        uint8_t *buffer = e.block + static_cast<size_t>(i) * e.stride;
        // The holder array must already have QLength entries and the message queue must exist;
        // JBXV_CreateQueue arranges both before it calls here.
        e.holders[i].addr = reinterpret_cast<uintptr_t>(buffer);
        JBXV_S_MESSAGE rec = FreeRecord(buffer, e.BufSize);
        if (JBXV_q_send(e.queueHandle, &rec, VYRA_VIDEO_QUEUE_RECORD, 0u) != 0) {
            // Only the block is released here. The queue, the holders and the messages already
            // sent are left to the caller, which tears the whole entry down.
            std::free(e.block);
            e.block = nullptr;
            VM_TRACE_ERR("JBXV_q_send fail!");
            return 0;
        }
        // The initial fill raises CurCount but not SendOk, so GetOk - SendOk later equals the
        // number of buffers out.
        e.CurCount += 1u;
    }
    return 1;
}

int JBXV_CreateQueue(void)
{
    for (uint32_t type = 0; type < JBXV_BUFFER_BUTT; ++type) {
        JbxvQueueTbl &e = g_queueTbl[type];
        // Calling this while queues exist does not rebuild them: everything is torn down and 1 is
        // returned. A further call then starts from nothing.
        if (e.IsCreated != 0u) {
            JBXV_FreeAllBuffer();
            return 1;
        }
        uint64_t ringBytes = static_cast<uint64_t>(e.QLength) * VYRA_VIDEO_QUEUE_RECORD;
        VyraVideoQCreateInfo info;
        std::memset(&info, 0, sizeof info);
        std::memcpy(info.name, e.name, sizeof e.name);
        uint32_t handle = 0;
        // The limit leaves room for VYRA_VIDEO_Q_CREATE_EXTRA within 32 bits, and makes the
        // narrowing of ringBytes lossless.
        if (ringBytes > UINT32_MAX - VYRA_VIDEO_Q_CREATE_EXTRA ||
            JBXV_q_create(&info, &handle, 0u, static_cast<uint32_t>(ringBytes)) != 0) {
            // The bound is exclusive. This entry has no queue yet, so only the earlier ones are
            // torn down; the failures further down pass type + 1 because by then this entry owns
            // resources too.
            JBXV_FreeAllBufferByIdx(type);
            VM_TRACE_ERR("Failed to create Queue:%s, Qhandle(%d)", e.name, static_cast<int>(handle));
            return 1;
        }
        e.queueHandle = handle;
        e.hasQueue = 1u;
        e.CurCount = 0u;
        if (e.needInit == 1u) {
            bool ok = true;
            if (e.QLength == 0u) {
                VM_LOG_WARN("que[%u] length is 0", type);
            } else {
                e.holders = static_cast<JbxvBufHolder *>(std::calloc(e.QLength, sizeof(JbxvBufHolder)));
                if (e.holders == nullptr) {
                    VM_TRACE_ERR("JBXV: JBXV_InitStatParam Malloc Mem fail!");
                    VM_TRACE_ERR("Failed to Call VID_InitStatParam() of Queue:%s", e.name);
                    ok = false;
                } else {
                    for (uint32_t i = 0; i < e.QLength; ++i) {
                        std::memcpy(e.holders[i].funcName, "NULL", sizeof "NULL");
                    }
                }
            }
            if (ok && JBXV_InitQueue(type) != 1) {
                VM_TRACE_ERR("VID_QUEUE Call VID_InitQueueOfA8() to Init Queue Failed!");
                ok = false;
            }
            if (!ok) {
                JBXV_FreeAllBufferByIdx(type + 1u);
                return 1;
            }
        }
        // The count of 1 makes the semaphore a lock that starts free.
        if (JbxvSemCreate(&e.sem, 0, 1u) != 0) {
            VM_TRACE_ERR("VID_QUEUE Creat Sem stVIDQueueSem Error!");
            JBXV_FreeAllBufferByIdx(type + 1u);
            return 1;
        }
        e.GetFailed = 0u;
        e.GetOk = 0u;
        e.SendFailed = 0u;
        e.SendOk = 0u;
        e.MaxUseNum = 0u;
        // Set last, after every step that can fail: the take and return paths refuse the type
        // until then, and TearDown deletes the semaphore only when this flag is set.
        e.IsCreated = 1u;
    }
    return 0;
}

void JBXV_FreeAllBufferByIdx(uint32_t n)
{
    for (uint32_t type = 0; type < n && type < JBXV_BUFFER_BUTT; ++type) {
        TearDown(type);
    }
}

void JBXV_FreeAllBuffer(void)
{
    JBXV_FreeAllBufferByIdx(JBXV_BUFFER_BUTT);
}

// ---- Lookups ----------------------------------------------------------------------------------

uint32_t JBXV_IsShmem(uint32_t type)
{
    return type < JBXV_BUFFER_BUTT ? g_isShm[type] : 0u;
}

JbxvShareMem *JBXV_GetShareMemPtrByQueId(uint32_t type)
{
    if (type >= JBXV_BUFFER_BUTT) {
        VM_TRACE_ERR("queueId[%u] exceeds the limit JBXV_BUFFER_BUTT!", type);
        return nullptr;
    }
    return &g_shareMem[type];
}

JbxvShareMem *JBXV_GetShareMemPtr(uint32_t type)
{
    JbxvShareMem *rec = JBXV_GetShareMemPtrByQueId(type);
    if (rec == nullptr) {
        VM_TRACE_ERR("queueId(%d) Get pJbxvShareMem Failed!", static_cast<int>(type));
    }
    return rec;
}

uint32_t JBXV_GetHeapSizeByBuffType(uint32_t type)
{
    // Type 0 is refused along with types beyond the table; both give a size of 0.
    if (type < 1u || type >= JBXV_BUFFER_BUTT) {
        VM_TRACE_ERR("eBuffType:%u is not correct !", type);
        return 0u;
    }
    return g_isShm[type] != 0u ? g_shareMem[type].bufSize : g_queueTbl[type].BufSize;
}

JbxvQueueTbl *JBXV_GetQueueTblPtr(void)
{
    return g_queueTbl;
}

uint32_t JBXV_GetQueueBuffCnt(void)
{
    return JBXV_BUFFER_BUTT;
}

uint32_t JBXV_GetQueueSizeByQueueID(uint32_t type)
{
    return type < JBXV_BUFFER_BUTT ? g_queueTbl[type].BufSize : 0u;
}

int JBXV_GetIdxInQueByAddr(const void *addr, uint32_t type)
{
    if (type >= JBXV_BUFFER_BUTT) {
        return -1;
    }
    const JbxvQueueTbl &e = g_queueTbl[type];
    if (e.block == nullptr || e.stride == 0u) {
        return -1;
    }
    uintptr_t a = reinterpret_cast<uintptr_t>(addr);
    uintptr_t first = reinterpret_cast<uintptr_t>(e.block);
    if (a < first) {
        return -1;
    }
    uintptr_t off = a - first;
    // Only the exact start of a slot counts. With a stride of 4096 and a QLength of 4, offset 8192
    // gives index 2, while 8200 (inside a slot) and 16384 (index 4, past the end) give -1.
    if (off % e.stride != 0u || off / e.stride >= e.QLength) {
        return -1;
    }
    return static_cast<int>(off / e.stride);
}

// ---- Shared-memory kind ---------------------------------------------------------------------

int JBXV_Sem_P_ByShareMemId(uint32_t type)
{
    JbxvShareMem *rec = JBXV_GetShareMemPtr(type);
    if (rec == nullptr) {
        return 0;
    }
    // An unconfigured record's semaphore is not touched. A result of 1 means the semaphore is held
    // and JBXV_Sem_V_ByShareMemId must follow; after 0 it must not.
    if (rec->configured == 0u) {
        VM_TRACE_ERR("queueId(%d) is not ready!", static_cast<int>(type));
        VM_LOG_ERR("queueId(%d) is not ready!", static_cast<int>(type));
        return 0;
    }
    JBXV_sm_p(&rec->sem);
    return 1;
}

void JBXV_Sem_V_ByShareMemId(uint32_t type)
{
    JbxvShareMem *rec = JBXV_GetShareMemPtr(type);
    if (rec != nullptr && rec->configured != 0u) {
        JBXV_sm_v(&rec->sem);
    }
}

void *JBXV_AllocAndRecStat(uint32_t type, uint32_t length, const char *func, uint32_t line)
{
    JbxvShareMem &rec = g_shareMem[type];
    // A sized type always allocates its full bufSize, whatever smaller length was asked for.
    // JBXV_BUFFER_ANY_LEN takes the length itself as limit, so only a length of 0 fails there. The
    // type is used as an index unchecked; JBXV_GetBuffFromShmem has already had it checked by
    // taking the semaphore.
    uint32_t limit = type == JBXV_BUFFER_ANY_LEN ? length : rec.bufSize;
    if (length < 1u || length > limit) {
        VM_TRACE_ERR("queueId(%d), Len(%d) to get is out of range(%d)! %s(%u)", static_cast<int>(type),
                     static_cast<int>(length), static_cast<int>(limit), func, line);
        return nullptr;
    }
    return OSMemTypeMallocMon(limit, OS_MEM_TYPE_DYN, type, line, func);
}

void *JBXV_GetBuffFromShmem(uint32_t type, uint32_t length, const char *func, uint32_t line)
{
    if (JBXV_Sem_P_ByShareMemId(type) == 0) {
        VM_TRACE_ERR("eBuffType(%d) JBXV_Sem_P_ByShareMemId Failed!", static_cast<int>(type));
        return nullptr;
    }
    void *buffer = JBXV_AllocAndRecStat(type, length, func, line);
    JBXV_Sem_V_ByShareMemId(type);
    return buffer;
}

int JBXV_FreeAndRecStat(uint32_t type, void *buffer, uint32_t length, const char *func, uint32_t line)
{
    if (buffer == nullptr) {
        VM_TRACE_ERR("Input para pvAddrToFree to free is NULL!");
        return 1;
    }
    uint32_t size = g_shareMem[type].bufSize;
    uint32_t limit = size == 0u ? length : size;
    // A wrong length is only reported; the free goes by the pointer and still happens. With a
    // bufSize of 0 the length is its own limit, so just a length of 0 draws the message.
    if (length < 1u || length > limit) {
        VM_TRACE_ERR("queueId(%d), Len(%d) to Ret is out of range(%d)! %s(%u)", static_cast<int>(type),
                     static_cast<int>(length), static_cast<int>(limit), func, line);
    }
    return OSMemTypeFreeMon(buffer, OS_MEM_TYPE_DYN, type, line, func) == 0 ? 0 : 1;
}

int JBXV_ReturnBuffToShmem(uint32_t type, void *buffer, uint32_t length, const char *func, uint32_t line)
{
    if (JBXV_Sem_P_ByShareMemId(type) == 0) {
        return 1;
    }
    int ret = JBXV_FreeAndRecStat(type, buffer, length, func, line);
    JBXV_Sem_V_ByShareMemId(type);
    if (ret != 0) {
        VM_TRACE_ERR("queueId(%d) Func(%s), ulLine(%u)! error to return", static_cast<int>(type), func, line);
    }
    return ret;
}

// ---- Preallocated kind ------------------------------------------------------------------------

void *JBXV_GetFromQueue_FuncLine(uint32_t length, uint32_t type, const char *func, uint32_t line)
{
    if (func == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pApplyFunc");
        return nullptr;
    }
    if (type >= JBXV_BUFFER_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulQID", type, "ulQueueCnt",
                     static_cast<unsigned>(JBXV_BUFFER_BUTT));
        return nullptr;
    }
    JbxvQueueTbl &e = g_queueTbl[type];
    // A length of exactly BufSize is accepted; the message prints BufSize + 1 as the first value
    // that is not.
    if (length > e.BufSize) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulLength", length, "pVidQueueTblPtr[ulQID].BufferSize + 1",
                     e.BufSize + 1u);
        return nullptr;
    }
    if (e.IsCreated == 0u) {
        VM_TRACE_ERR("VID_QUEUE ulQID[%u] is not created!", type);
        return nullptr;
    }
    // Held until the counters and the holder record agree with the message taken, so each exit
    // below has to release it.
    JBXV_sm_p(&e.sem);
    JBXV_S_MESSAGE rec;
    uint32_t got = JBXV_q_receive(e.queueHandle, 0u, &rec, VYRA_VIDEO_QUEUE_RECORD);
    if (got == 0u) {
        VM_TRACE_ERR("JBXV_q_receive ret error[%u] ulQID[%u] GetOk[%u] GetFailed[%u] sendOk[%u] sendFailed[%u] "
                     "curCnt[%u]",
                     got, type, e.GetOk, e.GetFailed, e.SendOk, e.SendFailed, e.CurCount);
        VM_LOG_ERR("JBXV_q_receive ret error[%u] ulQID[%u] GetOk[%u] GetFailed[%u] sendOk[%u] sendFailed[%u] "
                   "curCnt[%u]",
                   got, type, e.GetOk, e.GetFailed, e.SendOk, e.SendFailed, e.CurCount);
        e.GetFailed += 1u;
        JBXV_sm_v(&e.sem);
        return nullptr;
    }
    void *buffer = reinterpret_cast<void *>(rec.ulParam1);
    int idx = JBXV_GetIdxInQueByAddr(buffer, type);
    if (idx < 0) {
        VM_TRACE_ERR("JBXV_QUEUE Err, pBuffer is not exit in queue check it!");
        VM_TRACE_ERR("VID_QUEUE Error,pBuffer address is not existed!");
    } else {
        JbxvBufHolder &h = e.holders[idx];
        std::memset(h.funcName, 0, sizeof h.funcName);
        std::strncpy(h.funcName, func, JBXV_HOLDER_NAME_KEEP);
        h.line = line;
        // This mark is what lets JBXV_ReturnBufferToQueue accept the buffer once and refuse a
        // second return.
        h.inUse = 1u;
    }
    e.GetOk += 1u;
    e.CurCount -= 1u;
    if (e.GetOk < e.SendOk) {
        VM_TRACE_ERR("ulSendOk(%u) is larger than ulGetOk(%u) Func:%s Line:%u", e.SendOk, e.GetOk, func, line);
    } else if (e.GetOk - e.SendOk > e.MaxUseNum) {
        e.MaxUseNum = e.GetOk - e.SendOk;
    }
    JBXV_sm_v(&e.sem);
    return buffer;
}

int JBXV_ReturnBufferToQueue(void *buffer, uint32_t length, uint32_t type)
{
    if (buffer == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pBuffer");
        return 0;
    }
    if (type >= JBXV_BUFFER_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulQID", type, "ulQueueCnt",
                     static_cast<unsigned>(JBXV_BUFFER_BUTT));
        return 0;
    }
    JbxvQueueTbl &e = g_queueTbl[type];
    if (e.IsCreated == 0u) {
        VM_TRACE_ERR("VID_QUEUE ulQID[%u] is not created!", type);
        return 0;
    }
    JBXV_sm_p(&e.sem);
    // The length is only reported, not refused; the slot's own BufSize goes into the message
    // below.
    if (length > e.BufSize) {
        VM_TRACE_ERR("VID_QUEUE ulQID[%u] input para ulLength[%u] out of range!", type, length);
    }
    int idx = JBXV_GetIdxInQueByAddr(buffer, type);
    bool legal = true;
    // The index is tested first because a negative one must not reach holders. Both refusals count
    // as SendFailed and leave the queue unchanged.
    if (idx < 0) {
        VM_TRACE_ERR("JBXV_QUEUE Err pBuffer is not exit in queue check it!");
        legal = false;
    } else if (e.holders[idx].inUse == 0u) {
        VM_TRACE_ERR("JBXV_QUEUE Err pBuffer has returned yet, check it!");
        legal = false;
    }
    if (!legal) {
        VM_TRACE_ERR("VID_QUEUE ulQID[%u] pBuffer is illegal!", type);
        e.SendFailed += 1u;
        JBXV_sm_v(&e.sem);
        return 0;
    }
    JBXV_S_MESSAGE rec = FreeRecord(buffer, e.BufSize);
    if (JBXV_q_send(e.queueHandle, &rec, VYRA_VIDEO_QUEUE_RECORD, 0u) != 0) {
        VM_TRACE_ERR("VID_QUEUE ulQID[%u] JBXV_q_send failed!", type);
        e.SendFailed += 1u;
        JBXV_sm_v(&e.sem);
        return 0;
    }
    e.SendOk += 1u;
    e.CurCount += 1u;
    // Cleared only after the send succeeded. If the send fails, the buffer still counts as held
    // and can be returned again.
    e.holders[idx].inUse = 0u;
    JBXV_sm_v(&e.sem);
    return 1;
}

// ---- Every kind ------------------------------------------------------------------------------

void *JBXV_GetBuffer_FuncLine(uint32_t type, uint32_t length, const char *func, uint32_t line)
{
    if (func == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pszFunc");
        VM_LOG_ERR("%s is NULL!", "pszFunc");
        return nullptr;
    }
    if (JBXV_IsShmem(type) != 0u) {
        return JBXV_GetBuffFromShmem(type, length, func, line);
    }
    // JBXV_IsShmem gives 0 for a type beyond the table, so such a type lands here; the queue path
    // reports it and returns null before the table is indexed.
    if (type >= JBXV_BUFFER_BUTT || g_queueTbl[type].needInit != 0u) {
        return JBXV_GetFromQueue_FuncLine(length, type, func, line);
    }
    std::atomic<uint32_t> *out = PoolCounter(type);
    if (type == JBXV_BUFFER_QIEE && out->load() >= JBXV_QIEE_MAX_OUT) {
        VM_TRACE_ERR("eBuffType(%d) get buffer failed!", static_cast<int>(type));
        return nullptr;
    }
    if (type == JBXV_BUFFER_QIDE) {
        uint32_t before = out->load();
        // Comparing the remainder with 1 means that nothing is logged while no buffer is out.
        if (before % JBXV_QIDE_REPORT_EVERY == 1u) {
            VM_LOG_INFO("QIDE buffer number[%d]!", static_cast<int>(before));
        }
    }
    // The type's BufSize is a minimum here, not a limit: a longer request gets its own length. If
    // both are 0, AllocMem returns null.
    uint32_t size = length > g_queueTbl[type].BufSize ? length : g_queueTbl[type].BufSize;
    void *buffer = AllocMem(size);
    if (buffer != nullptr && out != nullptr) {
        out->fetch_add(1u);
    }
    return buffer;
}

int JBXV_ReturnBuffer_FuncLine(void *buffer, uint32_t length, uint32_t type, const char *func, uint32_t line)
{
    if (buffer == nullptr || func == nullptr) {
        const char *what = buffer == nullptr ? "pBuffer" : "pszFunc";
        VM_TRACE_ERR("%s is NULL!", what);
        VM_LOG_ERR("%s is NULL!", what);
        return 0;
    }
    if (JBXV_IsShmem(type) != 0u) {
        // The shared-memory path reports success as 0; it is turned round here so that 1 means
        // success on every route.
        return JBXV_ReturnBuffToShmem(type, buffer, length, func, line) == 0 ? 1 : 0;
    }
    if (type >= JBXV_BUFFER_BUTT || g_queueTbl[type].needInit != 0u) {
        return JBXV_ReturnBufferToQueue(buffer, length, type);
    }
    // The outstanding count drops only for a buffer the pool really took back, so a buffer
    // returned twice is not counted twice.
    int ret = FreeMem(buffer);
    if (ret == 1) {
        std::atomic<uint32_t> *out = PoolCounter(type);
        if (out != nullptr) {
            out->fetch_sub(1u);
        }
    } else {
        VM_TRACE_ERR("\r\nJBXV->[Func:%s(%d)]--Return %d Failed!", "ReturnBufferWithMemPool",
                     static_cast<int>(line), static_cast<int>(type));
    }
    return ret;
}

// ---- Debug command "jbxv queue" -----------------------------------------------------------------

int JBXV_dbgVidGetQueInfo(uint32_t argc, char **argv, uint32_t client, uint32_t conn)
{
    if (argv == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pszArgv");
        VM_LOG_ERR("%s is NULL!", "pszArgv");
        return 1;
    }
    if (argc != 0u) {
        VM_LOG_ERR("Command executed failed: jbxv queue");
        return 1;
    }
    std::string out = " QName  IsCreated  QLength  BufSize  CurCount  GetOk    GetFailed  SendOk   SendFailed  "
                      "MsgHandle  MaxUseNum\n ";
    out += std::string(102, '-') + "\n";
    auto flush = [&out, client, conn](bool all) {
        // Rows are gathered and sent once the text passes 3188 characters. A row adds at most 255,
        // the room in line less its terminator, so that a batch stays within 3443; the last call
        // sends whatever is left.
        if (!out.empty() && (all || out.size() > 3188u)) {
            VyraVideoLogSshSend(client, conn, out.c_str(), static_cast<int32_t>(out.size()));
            out.clear();
        }
    };
    for (uint32_t type = 0; type < JBXV_BUFFER_BUTT; ++type) {
        const JbxvQueueTbl &e = g_queueTbl[type];
        // Only types with a preallocated block are listed, since the take and return counters move
        // on that route alone.
        if (e.needInit != 1u) {
            continue;
        }
        char line[256];
        (void)std::snprintf(line, sizeof line, " %-10.15s %-6s %-8u %-8u %-9u %-8u %-10u %-8u %-11u %-10x %-9u\n", e.name,
                            e.IsCreated != 0u ? "YES" : "NO", e.QLength, e.BufSize, e.CurCount, e.GetOk, e.GetFailed,
                            e.SendOk, e.SendFailed, e.queueHandle, e.MaxUseNum);
        out += line;
        flush(false);
    }
    flush(true);
    VM_LOG_INFO("Command executed successfully: jbxv queue");
    return 0;
}
