// The log-service back-end of the log client: it builds the records, registers the process
// with the log service, keeps the module-log cache and sends it in bulk, and carries the
// requests that create and save module logs, flush the service's cache, read its version
// and switch recording.
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <mutex>

#include "boundsafe.h"
#include "log_client_internal.h"
#include "vyra_os_lock.h"
#include "vyra_os_mem.h"
#include "vyra_os_msg.h"
#include "vyra_os_thread.h"
#include "vyra_os_time.h"

extern "C" {
// The one factory this library registers; operations in the order of LogFactory.
LogFactory g_pLogFactory = {
    PLOG_FACTORY_ID,
    PLogClientInit,
    PLogClientUnInit,
    PLogGetVersion,
    PLogGeneralLogRecord,
    PLogStormLogRecord,
    PLogModuleLogRecord,
    PLogCreateLog,
    PLogQuery,
    PLogSetSysLogLevel,
    PLogSetOperLogLevel,
    PLogSetDebugLogLevel,
    PLogCacheToFile,
    PLogGetDump,
    PLogDelAllLog,
    PLogSaveCreateLog,
    PLogDelCreateLog,
    PLogSetPrintfLevel,
    PLogSetSwitch,
    PLogGetSwitch,
    PLogGetSupportModulesList,
    PLogRecordSwitch,
    PLogSetCurrentUser,
};
}

namespace {

constexpr uint32_t kFlushPeriodMs = 3000;
constexpr uint32_t kCacheSizeRetryMs = 1000;

// Serialises module-log creation.
OsRwLock g_creatLock = PTHREAD_RWLOCK_INITIALIZER;

// ---- Module-log cache ----
struct LogNode {
    PLogInfo info;
    // One link serves three chains: the cache queue, the spare list g_freeNodes and the chain of
    // nodes a flush has just emptied. A node sits in one of them at a time, so it must be unlinked
    // before this field is written again.
    LogNode *next;
};

// Also guards g_freeNodes and g_freeCount. Where both mutexes are needed, g_sendLock is taken
// first and this one inside it, as TakeHead and RecycleNodes do during a flush. Code that holds
// this lock must therefore not start a flush.
OsMutex g_cacheLock = OS_MUTEX_INITIALIZER; // head, tail, count
OsMutex g_sendLock = OS_MUTEX_INITIALIZER;  // serialises flushes and guards g_batch
// Head and tail are both null when the cache is empty. Records join at the tail and leave at the
// head, so they are sent in the order they were cached.
LogNode *g_cacheHead = nullptr;
LogNode *g_cacheTail = nullptr;
uint32_t g_cacheCount = 0;
// Nodes sent to the service wait here for the next records instead of going back to the heap;
// at most one batch of them is kept.
LogNode *g_freeNodes = nullptr;
uint32_t g_freeCount = 0;
// Number of waiting records at which a caller flushes at once instead of leaving it to the
// periodic thread. It is atomic because CacheSizeThread stores it while logging threads read it
// without a lock.
std::atomic<uint32_t> g_cacheSize{PLOG_CACHE_DEFAULT_SIZE};
// The bulk payload lives here, not on the flushing thread's stack: flushes also run on the
// callers' threads, whose stacks may be small.
PLogCacheBatch g_batch;

// ---- Module ids ----
// Several modules of a process share this client, each registering under its own name. A
// module log belongs to the module that created it, so its records carry that module's id and
// each line of the log names it. Creation follows the registration on the creating thread (every
// module registers and creates its log in one start-up call); a thread that registered nothing
// gives the log the module registered last in the process. 0 is no module.
constexpr uint32_t kOwnedLogIds = 256;
thread_local uint8_t t_moduleId = 0;
std::atomic<uint8_t> g_lastModuleId{0};
// Indexed by log id minus VYRA_OM_LOG_TYPE_MODULE_MIN. Static storage starts as zeros, so a slot
// reads as unowned until NoteLogOwner fills it.
std::atomic<uint8_t> g_logOwner[kOwnedLogIds];

// Notes the module id that the log service gave this thread's registration.
void NoteRegistration(const TagMsgBlock *resp)
{
    // Only the first byte of the reply is used. There is no check here: PLogClientInit calls this
    // after it has seen that the data pointer is set and the length is not 0.
    const uint8_t id = *static_cast<const uint8_t *>(resp->data);
    t_moduleId = id;
    g_lastModuleId.store(id);
}

// The first creator of a module log owns it; a later creation of the same log returns its id.
void NoteLogOwner(uint16_t logId)
{
    // Example: thread A registered and got id 5, then thread B registered and got 7. A log created
    // on A is owned by 5, while one created on a third thread that never registered is owned by 7.
    const uint8_t owner = t_moduleId != 0u ? t_moduleId : g_lastModuleId.load();
    if (owner != 0u && logId - VYRA_OM_LOG_TYPE_MODULE_MIN < kOwnedLogIds) {
        // The exchange stores the owner only while the slot still holds 0, so two creators racing
        // for one log cannot both win. On a miss it writes the present owner into this variable,
        // which is why a throwaway local is passed.
        uint8_t none = 0;
        (void)g_logOwner[logId - VYRA_OM_LOG_TYPE_MODULE_MIN].compare_exchange_strong(none, owner);
    }
}

// The module id of a record of a module log: its owner's, else the process's general one.
uint8_t LogOwner(uint16_t logType)
{
    // The subtraction is unsigned, so a type below the module range wraps to a huge number and
    // fails the bound in the next line. A type one below the minimum gives 4294967295, not -1, and
    // one comparison covers both ends of the table.
    const uint32_t slot = static_cast<uint32_t>(logType) - VYRA_OM_LOG_TYPE_MODULE_MIN;
    const uint8_t owner = slot < kOwnedLogIds ? g_logOwner[slot].load() : 0u;
    // An owner of 0 covers two cases: a type outside the table, and a log inside it for which no
    // creation was noted in this process.
    return owner != 0u ? owner : GetModuleID();
}

logclient::ThreadPeriod g_flushPeriod{kFlushPeriodMs};
// Two flags are needed because StormLogInit runs between the two starts: the flush thread begins
// before it, the storm check thread only after it has succeeded. Several modules call
// PLogClientInit, yet each set of threads is started once.
std::once_flag g_flushThreadOnce;
std::once_flag g_otherThreadsOnce;

// Gives back the chain of sent nodes first..last (count nodes), keeping at most one batch.
void RecycleNodes(LogNode *first, LogNode *last, uint32_t count)
{
    // An empty chain comes with a null last, which must not be dereferenced below.
    if (first == nullptr) {
        return;
    }
    if (OsMutexLock(&g_cacheLock) == 0) {
        // The chain is kept whole or not at all. If 3 spare nodes are waiting and a full batch
        // comes back, the sum exceeds the limit and the entire batch goes to the heap.
        if (g_freeCount + count <= PLOG_CACHE_BATCH_SLOTS) {
            last->next = g_freeNodes;
            g_freeNodes = first;
            g_freeCount += count;
            // Null marks the chain as handed over, so the loop below frees nothing. If the lock
            // failed or the list had no room, first is still set and the loop frees the nodes
            // outside the lock.
            first = nullptr;
        }
        (void)OsMutexUnLock(&g_cacheLock);
    }
    // The walk stops at a null link, not at count, so the caller must have ended the chain with
    // null.
    while (first != nullptr) {
        LogNode *next = first->next;
        (void)OsMemFree(first);
        first = next;
    }
}

// Takes the head node off the cache; null when empty or the lock fails.
LogNode *TakeHead(bool *lockFailed)
{
    *lockFailed = false;
    if (OsMutexLock(&g_cacheLock) != 0) {
        *lockFailed = true;
        return nullptr;
    }
    LogNode *node = g_cacheHead;
    if (node != nullptr) {
        g_cacheHead = node->next;
        // When the last node leaves, the tail must be cleared too. Otherwise AppendLocked would
        // link the next record behind a node that is no longer in the cache, and the head would
        // stay null.
        if (g_cacheHead == nullptr) {
            g_cacheTail = nullptr;
        }
        --g_cacheCount;
    }
    (void)OsMutexUnLock(&g_cacheLock);
    return node;
}

void *FlushThread(void *)
{
    (void)OsPthreadSetName("PLogCacheSend");
    for (;;) {
        // A false return means no flush is due, so the loop only waits again.
        if (!g_flushPeriod.WaitOnePeriod()) {
            continue;
        }
        const uint32_t ret = SendLogCacheToServer();
        // An empty cache is also returned as an error, so an idle period ends in this print as
        // well.
        if (ret != 0u) {
            PLOG_PRINT(4, "SendLogCacheToServer failed: %d", static_cast<int>(ret));
        }
    }
    return nullptr;
}

// Asks the service for the flush threshold until one answer has been stored, then ends. Until that
// happens the client works with PLOG_CACHE_DEFAULT_SIZE, so logging does not wait for the service.
void *CacheSizeThread(void *)
{
    (void)OsPthreadSetName("PLogCacheSize");
    while (PLogQueryCacheSize() != 0u) {
        OsSleepMs(kCacheSizeRetryMs);
    }
    return nullptr;
}

// Background threads are created detached and run until the process ends.
int StartDetached(OsThreadEntry entry)
{
    // The handle is dropped when the function returns. That is fine for a detached thread, which
    // nobody joins and whose resources the system reclaims when it ends.
    pthread_t thread;
    TagOsThreadAttr attr;
    (void)OsPthreadAttrInit(&attr);
    (void)OsPthreadAttrSetdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    const int ret = OsPthreadCreate(&thread, &attr, entry, nullptr);
    (void)OsPthreadAttrDestroy(&attr);
    return ret;
}

// Compares plain ASCII ranges, so the result does not depend on the locale, as isalnum would.
bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

/* ---- Seams ------------------------------------------------------------------------------- */

extern "C" void LogClientSeamSetFlushPeriod(uint32_t ms) { g_flushPeriod.Set(ms); }
extern "C" void LogClientSeamSetCacheSize(uint32_t size)
{
    // Zero restores the default, as a threshold of 0 would make every cached record trigger a
    // flush.
    g_cacheSize.store(size != 0u ? size : PLOG_CACHE_DEFAULT_SIZE);
}
extern "C" uint32_t PLogGetCacheSize(void) { return g_cacheSize.load(); }

/* ---- Start ---------------------------------------------------------------------------------- */

extern "C" uint32_t PLogClientInit(const char *name, uint32_t len)
{
    // len counts the characters without the terminator and must match strlen exactly. This makes
    // it sound to send len + 1 bytes below: for "omd" with len 3, four bytes go out, the last
    // being the terminator.
    if (name == nullptr || len == 0u || len >= PLOG_FILE_NAME_LEN || std::strlen(name) != len) {
        PLOG_PRINT(1, "PLogClientInit para err");
        return VYRA_OM_LOG_ERR_INIT_PARA;
    }
    TagMsgBlock *resp = nullptr;
    const uint32_t ret = PLogSynRequest(PLOG_SERVER_INIT_TASK_NAME, PLOG_MSG_REG_CLIENT, name, len + 1u, &resp);
    if (ret != 0u || resp == nullptr) {
        PLOG_PRINT(1, "[OsPthreadCreate]reg OsMsgSynSend failed:%#x!", ret);
        return VYRA_OM_LOG_ERR_SEND;
    }
    // Worked out before the reply is freed, because the decision is still needed afterwards and
    // resp may no longer be read then.
    const bool empty = resp->dataLen == 0u || resp->data == nullptr;
    if (!empty) {
        NoteRegistration(resp);
    }
    (void)OsMsgSynRespFree(resp);
    if (empty) {
        return VYRA_OM_LOG_ERR_SHORT_REPLY;
    }

    // A failed start is only printed. Registration goes on, since callers still flush by
    // themselves once the cache reaches its threshold.
    std::call_once(g_flushThreadOnce, [] {
        const int r = StartDetached(FlushThread);
        if (r != 0) {
            PLOG_PRINT(1, "[OsPthreadCreate]reg g_sendCacheLogToServer failed:%#x!", static_cast<unsigned>(r));
        }
    });
    // Unlike the thread starts, this runs on each registration, so it is reached again whenever
    // another module of the process registers.
    const uint32_t stormRet = StormLogInit();
    if (stormRet != 0u) {
        PLOG_PRINT(1, "init storm log fail:%u", stormRet);
        return VYRA_OM_LOG_ERR_FAIL;
    }
    // r carries the first failure: the cache-size thread is started only if the storm check thread
    // was, and one print reports either of them.
    std::call_once(g_otherThreadsOnce, [] {
        int r = PLogStartStormCheckThread();
        if (r == 0) {
            r = StartDetached(CacheSizeThread);
        }
        if (r != 0) {
            PLOG_PRINT(1, "[OsPthreadCreate]reg g_stormLogHandler failed:%#x!", static_cast<unsigned>(r));
        }
    });
    return 0;
}

// Stops and frees nothing. The background threads keep running and cached records are still sent
// after this call.
extern "C" uint32_t PLogClientUnInit(void) { return 0; }

/* ---- Records ---------------------------------------------------------------------------------- */

extern "C" uint32_t PLogBuildRecord(uint8_t level, uint16_t logType, const char *file, uint8_t fileLen,
                                    uint32_t line, const char *format, va_list ap, PLogInfo *record,
                                    const char *formatFailText)
{
    // The base fields come first, so bad parameters are refused before the arguments in ap are
    // consumed.
    if (AddLogBaseInfo(level, logType, line, file, fileLen, record) != 0u) {
        PLOG_PRINT(1, "AddLogBaseInfo fail");
        return VYRA_OM_LOG_ERR_PARA;
    }
    // Formatting uses up ap. The caller may only pass it to va_end afterwards, and must not format
    // with it a second time.
    const int n = vsnprintf_s(record->text, sizeof(record->text), PLOG_TEXT_LEN - 1u, format, ap);
    if (n < 0) {
        PLOG_PRINT(1, "%s", formatFailText);
        return VYRA_OM_LOG_ERR_PARA;
    }
    // The count limit above keeps n at or below PLOG_TEXT_LEN - 1, and negative results have
    // already returned, so the unsigned cast sees only a valid length.
    record->textLength = static_cast<uint16_t>(n);
    return 0;
}

namespace {

// Passes a module record to the cache and any other to the log service.
void SendRecord(bool module, PLogInfo *record, uint16_t logType)
{
    if (module) {
        // Replaces the module id left by the build step, because the thread that logs need not
        // belong to the module that created the log.
        record->moduleId = LogOwner(logType);
    }
    // The recording calls return void, so a failed send can only be printed here; the caller is
    // not told.
    const uint32_t ret = SendLogInfoToServer(record);
    if (ret != 0u) {
        PLOG_PRINT(1, "send log fail:%u", ret);
    }
}

uint32_t CheckRecord(bool module, uint8_t level, uint16_t logType, const char *file, uint8_t fileLen)
{
    return module ? CheckModuleLogParam(level, logType, file, fileLen) : CheckLogParam(level, logType, file, fileLen);
}

// The general and the module record: check, build, send.
void RecordV(bool module, uint8_t level, uint16_t logType, const char *file, uint8_t fileLen, uint32_t line,
             const char *format, va_list ap)
{
    // A record that fails the check is dropped before any formatting is done.
    if (CheckRecord(module, level, logType, file, fileLen) != 0u) {
        return;
    }
    PLogInfo record;
    // The record is later copied as a whole, including the part of the text buffer beyond the
    // message. Clearing it keeps old stack contents out of those copies.
    std::memset(&record, 0, sizeof(record));
    if (PLogBuildRecord(level, logType, file, fileLen, line, format, ap, &record,
                        module ? "vsnprintf_s fail" : "vsnprintf_s failed") != 0u) {
        return;
    }
    SendRecord(module, &record, logType);
}

}  // namespace

// Takes finished text instead of a format, so a percent sign in it stays literal. The text needs
// no terminator, since len alone decides how much is read.
extern "C" void PLogRecordText(int module, uint8_t level, uint16_t logType, const char *file, uint8_t fileLen,
                               uint32_t line, const char *text, uint32_t len)
{
    if (CheckRecord(module != 0, level, logType, file, fileLen) != 0u) {
        return;
    }
    PLogInfo record;
    std::memset(&record, 0, sizeof(record));
    if (AddLogBaseInfo(level, logType, line, file, fileLen, &record) != 0u) {
        PLOG_PRINT(1, "AddLogBaseInfo fail");
        return;
    }
    // Longer text is cut, not refused. With len equal to PLOG_TEXT_LEN + 9, the first
    // PLOG_TEXT_LEN - 1 bytes are kept and the last ten are lost.
    if (len > PLOG_TEXT_LEN - 1u) {
        len = PLOG_TEXT_LEN - 1u;
    }
    std::memcpy(record.text, text, len);
    record.textLength = static_cast<uint16_t>(len);
    SendRecord(module != 0, &record, logType);
}

extern "C" void PLogGeneralLogRecord(uint8_t level, uint16_t logType, const char *file, uint8_t fileLen,
                                     uint32_t line, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    // The helper takes a va_list because a variadic call cannot forward its own arguments.
    // va_start and va_end have to stay paired in this function.
    RecordV(false, level, logType, file, fileLen, line, format, ap);
    va_end(ap);
}

extern "C" void PLogModuleLogRecord(uint8_t level, uint16_t logType, const char *file, uint8_t fileLen,
                                    uint32_t line, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    RecordV(true, level, logType, file, fileLen, line, format, ap);
    va_end(ap);
}

/* ---- Module-log cache --------------------------------------------------------------------------- */

namespace {

// Appends a filled node to the cache (the lock held); false when the cache is full.
bool AppendLocked(LogNode *node)
{
    PLOG_PRINT(4, "InsertLogIntoQueue logInfo=%s, count=%d\n", node->info.text, static_cast<int>(g_cacheCount));
    // Tested before any link is changed, so after a refusal the node still belongs to the caller,
    // which must free it or put it back.
    if (g_cacheCount >= PLOG_CACHE_MAX_NODES) {
        return false;
    }
    // A recycled node may still point into the spare list; without this reset the queue would run
    // on into it.
    node->next = nullptr;
    ++g_cacheCount;
    if (g_cacheTail == nullptr) {
        g_cacheHead = node;
    } else {
        g_cacheTail->next = node;
    }
    g_cacheTail = node;
    return true;
}

// Caches the record in a recycled node, taken and appended under one hold of the lock; 1 when
// done, 0 when the cache is full, -1 when no node was waiting (or the lock failed).
int AppendRecycled(const PLogInfo *record, uint32_t *count)
{
    if (OsMutexLock(&g_cacheLock) != 0) {
        // Reported like an empty spare list, so that the caller goes on to try a heap node.
        return -1;
    }
    LogNode *node = g_freeNodes;
    int done = -1;
    if (node != nullptr) {
        g_freeNodes = node->next;
        --g_freeCount;
        // The copy has to be complete before the node is linked, because a flush may take it as
        // soon as the lock is released.
        std::memcpy(&node->info, record, sizeof(*record));
        done = AppendLocked(node) ? 1 : 0;
        // The cache was full, so the node goes back to the front of the spare list and its count
        // is restored. The record copied into it does not matter, as the next use overwrites it.
        if (done == 0) {
            node->next = g_freeNodes;
            g_freeNodes = node;
            ++g_freeCount;
        }
        *count = g_cacheCount;
    }
    (void)OsMutexUnLock(&g_cacheLock);
    return done;
}

}  // namespace

extern "C" uint32_t SendLogToCaChe(const PLogInfo *record)
{
    if (record == nullptr || record->level > VYRA_OM_LOG_LEVEL_MAX) {
        return VYRA_OM_LOG_ERR_FAIL;
    }
    // Both paths below set this while holding the cache lock, so it is the size of the cache just
    // after this record was added.
    uint32_t count = 0;
    const int recycled = AppendRecycled(record, &count);
    // A full cache ends the call here. Taking a node from the heap would not help, since
    // AppendLocked applies the same limit to it.
    if (recycled == 0) {
        return VYRA_OM_LOG_ERR_FAIL;
    }
    if (recycled < 0) {
        // Allocation and copy happen before the lock is taken, so a slow heap does not hold up
        // other logging threads. From here until AppendLocked accepts the node, each failing path
        // must free it.
        LogNode *node = static_cast<LogNode *>(OsMemMalloc(sizeof(LogNode)));
        if (node == nullptr) {
            PLOG_PRINT(1, "SendLogToCache OsMemMalloc err\n");
            return VYRA_OM_LOG_ERR_FAIL;
        }
        const errno_t copied = memcpy_s(&node->info, sizeof(node->info), record, sizeof(*record));
        if (copied != EOK) {
            (void)OsMemFree(node);
            return static_cast<uint32_t>(copied);
        }
        if (OsMutexLock(&g_cacheLock) != 0) {
            PLOG_PRINT(1, "failed to lock log cache");
            (void)OsMemFree(node);
            return VYRA_OM_LOG_ERR_FAIL;
        }
        const bool appended = AppendLocked(node);
        count = g_cacheCount;
        (void)OsMutexUnLock(&g_cacheLock);
        if (!appended) {
            (void)OsMemFree(node);
            return VYRA_OM_LOG_ERR_FAIL;
        }
    }
    // The cache lock is already released here, which matters because the flush takes it again for
    // each node. With a threshold of 3 and two records waiting, the third one makes count 3 and
    // its caller does the sending. The result is ignored, as the record itself was accepted.
    if (count >= g_cacheSize.load()) {
        (void)SendLogCacheToServer();
    }
    return 0;
}

// Sends at most one batch, oldest records first; anything beyond that waits for the next call.
// Records leave the cache while they are copied and are not put back if the send fails. An empty
// cache returns VYRA_OM_LOG_ERR_FAIL, so that code does not always mean a fault.
extern "C" uint32_t SendLogCacheToServer(void)
{
    (void)OsMutexLock(&g_sendLock);
    bool lockFailed = false;
    LogNode *node = TakeHead(&lockFailed);
    if (node == nullptr) {
        PLOG_PRINT(1, lockFailed ? "failed to lock log cache" : "log cache is empty");
        (void)OsMutexUnLock(&g_sendLock);
        return VYRA_OM_LOG_ERR_FAIL;
    }
    // The message is sent with a fixed length however many slots are filled. Clearing the batch
    // keeps records of the previous flush out of the unused slots.
    std::memset(&g_batch, 0, sizeof(g_batch));
    uint32_t filled = 0;
    LogNode *sentFirst = nullptr;
    LogNode *sentLast = nullptr;
    while (node != nullptr) {
        const errno_t copied = memcpy_s(&g_batch.logs[filled], sizeof(PLogInfo), &node->info, sizeof(PLogInfo));
        // Ends the chain at this node, which RecycleNodes relies on when it frees. It also cuts
        // the old link into the cache, where the next node may still be waiting.
        node->next = nullptr;
        if (sentLast == nullptr) {
            sentFirst = node;
        } else {
            sentLast->next = node;
        }
        sentLast = node;
        if (copied != EOK) {
            PLOG_PRINT(1, "SendLogCacheToServer memcpy_s failed:%d", copied);
            // The failing node is already in the chain but not yet in filled, hence the extra one.
            // If the third copy fails, filled is 2 and three nodes go back.
            RecycleNodes(sentFirst, sentLast, filled + 1u);
            (void)OsMutexUnLock(&g_sendLock);
            return VYRA_OM_LOG_ERR_FAIL;
        }
        // The loop leaves before taking another node, so no record is pulled out of the cache
        // without a slot to hold it.
        if (++filled == PLOG_CACHE_BATCH_SLOTS) {
            break;
        }
        node = TakeHead(&lockFailed);
        // TakeHead returned null along with this flag, so the loop ends and the records gathered
        // so far are still sent.
        if (lockFailed) {
            PLOG_PRINT(1, "failed to lock log cache");
        }
    }
    // The nodes can go back before the send because their records already lie in g_batch. Other
    // threads can then reuse them while the message is on its way.
    RecycleNodes(sentFirst, sentLast, filled);
    g_batch.count = filled;
    TagMsgBlock msg;
    FillSendMsgInfo(&msg, PLOG_MSG_MODULE_LOG, &g_batch, PLOG_CACHE_BATCH_LEN);
    // The bus copies the payload before it returns, so the batch is free again after this.
    const uint32_t ret = OsMsgAsynSend(&msg);
    (void)OsMutexUnLock(&g_sendLock);
    // ret is a local, so it can be examined after g_sendLock is released and the next flush need
    // not wait for the print.
    if (ret != 0u) {
        PLOG_PRINT(1, "OsMsgAsynSend fail:%d", static_cast<int>(ret));
        return VYRA_OM_LOG_ERR_SEND;
    }
    PLOG_PRINT(4, "OsMsgAsynSend success");
    return 0;
}

extern "C" uint32_t GetLogNodeCount(void)
{
    (void)OsMutexLock(&g_cacheLock);
    const uint32_t count = g_cacheCount;
    (void)OsMutexUnLock(&g_cacheLock);
    return count;
}

// Returns 0 only after a new threshold has been stored, and CacheSizeThread uses that as its
// signal to stop asking.
extern "C" uint32_t PLogQueryCacheSize(void)
{
    TagMsgBlock *resp = nullptr;
    const uint32_t ret = PLogSynRequest(PLOG_SERVER_TASK_NAME, PLOG_MSG_CACHE_SIZE, nullptr, 0, &resp);
    if (ret != 0u || resp == nullptr) {
        PLOG_PRINT(1, "OsMsgSynSend fail:%x", ret);
        return VYRA_OM_LOG_ERR_SEND;
    }
    uint32_t result = 0;
    if (resp->data == nullptr || resp->dataLen < sizeof(uint32_t)) {
        PLOG_PRINT(1, "OsMsgSynSend rsp err");
        result = VYRA_OM_LOG_ERR_SHORT_REPLY;
    } else {
        // Copied into a local variable because the reply data is plain bytes and need not be
        // aligned for a 32-bit read.
        uint32_t size = 0;
        if (memcpy_s(&size, sizeof(size), resp->data, sizeof(size)) != EOK) {
            PLOG_PRINT(3, "memcpy_s err %u", resp->dataLen);
            result = VYRA_OM_LOG_ERR_FAIL;
        } else {
            g_cacheSize.store(size);
            PLOG_PRINT(3, "cacheSize %u", size);
        }
    }
    (void)OsMsgSynRespFree(resp);
    return result;
}

/* ---- Requests to the log service --------------------------------------------------------------- */

extern "C" uint32_t CheckCreateLogPara(const CreateLogConfig *config)
{
    // The last byte of the name array must be a terminator. That bounds the strlen further down
    // and the printing of the name in PLogCreateLog.
    if (config == nullptr || config->name[PLOG_LOG_NAME_LEN - 1u] != '\0') {
        PLOG_PRINT(1, "config null or logName err");
        return VYRA_OM_LOG_ERR_CREATE_PARA;
    }
    if (config->maxSize < PLOG_CREATE_MAX_SIZE_MIN || config->maxSize > PLOG_CREATE_MAX_SIZE_MAX) {
        PLOG_PRINT(1, "max size err, logMaxSize = %d", static_cast<int>(config->maxSize));
        return VYRA_OM_LOG_ERR_CREATE_PARA;
    }
    if (config->fileNum < PLOG_CREATE_FILE_NUM_MIN || config->fileNum > PLOG_CREATE_FILE_NUM_MAX) {
        PLOG_PRINT(1, "file num err, fileNum = %d", static_cast<int>(config->fileNum));
        return VYRA_OM_LOG_ERR_CREATE_PARA;
    }
    if (config->fileSize < PLOG_CREATE_FILE_SIZE_MIN || config->fileSize > PLOG_CREATE_FILE_SIZE_MAX) {
        PLOG_PRINT(1, "file size err, fileSize = %d", static_cast<int>(config->fileSize));
        return VYRA_OM_LOG_ERR_CREATE_PARA;
    }
    const size_t len = std::strlen(config->name);
    if (len < PLOG_CREATE_NAME_LEN_MIN) {
        PLOG_PRINT(1, "log name err");
        return VYRA_OM_LOG_ERR_CREATE_PARA;
    }
    // Checks the characters up to the first dot, so the name itself cannot contain a path
    // separator, a space or a dot.
    size_t dot = 0;
    while (dot < len && config->name[dot] != '.') {
        if (!IsNameChar(config->name[dot])) {
            PLOG_PRINT(1, "log name have ill char");
            return VYRA_OM_LOG_ERR_CREATE_PARA;
        }
        ++dot;
    }
    // Requires a dot followed by exactly three characters. "app_1.log" has its dot at 5 and a
    // length of 9, which fits; "a.b.log" has its first dot at 1 and a length of 7 where 5 is
    // needed, so it is refused.
    if (dot == len || len != dot + 4u) {
        PLOG_PRINT(1, "suffix too long");
        return VYRA_OM_LOG_ERR_CREATE_PARA;
    }
    // The length is known to fit by now, so only the letters remain: "app.txt" gets this far and
    // fails here. The comparison is case-sensitive.
    if (std::strcmp(config->name + dot + 1, "log") != 0) {
        PLOG_PRINT(1, "err suffix");
        return VYRA_OM_LOG_ERR_CREATE_PARA;
    }
    return 0;
}

extern "C" uint32_t PLogCreateLog(const CreateLogConfig *config, uint16_t *logId)
{
    (void)OsRwLockWrLock(&g_creatLock);
    // Runs under the creation lock, so check, request and noting of the owner form one step, and a
    // second creator waits until the first is done. Every return below must release the lock.
    uint32_t result = CheckCreateLogPara(config);
    if (result == 0u && logId == nullptr) {
        PLOG_PRINT(1, "PLogCreateLog fail. id null");
        result = VYRA_OM_LOG_ERR_FAIL;
    }
    if (result != 0u) {
        (void)OsRwLockUnLock(&g_creatLock);
        return result;
    }
    TagMsgBlock *resp = nullptr;
    const uint32_t ret = PLogSynRequest(PLOG_SERVER_INIT_TASK_NAME, PLOG_MSG_CREATE_LOG, config,
                                        sizeof(CreateLogConfig), &resp);
    if (ret != 0u || resp == nullptr) {
        result = VYRA_OM_LOG_ERR_SEND;
    } else if (resp->data == nullptr || resp->dataLen <= 1u) {
        PLOG_PRINT(1, "recv msg len err:%u", resp->dataLen);
        result = VYRA_OM_LOG_ERR_SHORT_REPLY;
    } else {
        (void)memcpy_s(logId, sizeof(*logId), resp->data, sizeof(*logId));
        // The id has already been written to the caller's variable, so the caller also sees an id
        // that is refused here. NoteLogOwner is called only for ids in the module range, which its
        // slot calculation expects.
        if (*logId >= VYRA_OM_LOG_TYPE_MODULE_MIN) {
            PLOG_PRINT(1, "create module log [name:id][%s:%d]", config->name, static_cast<int>(*logId));
            NoteLogOwner(*logId);
        } else {
            PLOG_PRINT(1, "log id err:%u", static_cast<unsigned>(*logId));
            result = VYRA_OM_LOG_ERR_FAIL;
        }
    }
    // Freed according to the pointer and not the result, because a reply may be present even when
    // the request or its contents were rejected.
    if (resp != nullptr) {
        (void)OsMsgSynRespFree(resp);
    }
    if (result != 0u) {
        PLOG_PRINT(1, "sent create log msg failed, ret = %d", static_cast<int>(result));
    }
    (void)OsRwLockUnLock(&g_creatLock);
    // A failed creation is reported by its code (not 0), besides the id that is no module id.
    return result;
}

extern "C" uint32_t PLogSaveCreateLog(uint16_t logId)
{
    // Refuses 1 up to the last id before the module range. Id 0 passes this test and goes to the
    // service just like a module log's id.
    if (logId >= 1u && logId < VYRA_OM_LOG_TYPE_MODULE_MIN) {
        PLOG_PRINT(1, "save logid err:%u", static_cast<unsigned>(logId));
        return VYRA_OM_LOG_ERR_LOG_ID;
    }
    TagMsgBlock *resp = nullptr;
    const uint32_t ret = PLogSynRequest(PLOG_SERVER_TASK_NAME, PLOG_MSG_SAVE_CREATE_LOG, &logId, sizeof(logId), &resp);
    if (ret != 0u || resp == nullptr) {
        PLOG_PRINT(1, "OsMsgSynSend fail:%x", ret);
        return VYRA_OM_LOG_ERR_SEND;
    }
    // The service answers with data on success; an empty reply is reported as a bad log id.
    const bool empty = resp->dataLen == 0u;
    (void)OsMsgSynRespFree(resp);
    if (empty) {
        return VYRA_OM_LOG_ERR_LOG_ID;
    }
    PLOG_PRINT(3, "save logid:%u to file success", static_cast<unsigned>(logId));
    return 0;
}

// Does not itself send the records still waiting in this process's cache; SendLogCacheToServer
// does that. An empty reply from the service counts as a failed save.
extern "C" uint32_t PLogCacheToFile(void)
{
    TagMsgBlock *resp = nullptr;
    const uint32_t ret = PLogSynRequest(PLOG_SERVER_TASK_NAME, PLOG_MSG_CACHE_TO_FILE, nullptr, 0, &resp);
    if (ret != 0u || resp == nullptr) {
        PLOG_PRINT(1, "OsMsgSynSend fail:%d", static_cast<int>(ret));
        return VYRA_OM_LOG_ERR_SEND;
    }
    const bool saved = resp->dataLen != 0u;
    (void)OsMsgSynRespFree(resp);
    if (!saved) {
        PLOG_PRINT(1, "save log fail");
        return VYRA_OM_LOG_ERR_SAVE_FILE;
    }
    PLOG_PRINT(3, "save log success");
    return 0;
}

extern "C" uint32_t PLogGetVersion(char *buf, uint32_t len)
{
    if (buf == nullptr || len == 0u) {
        PLOG_PRINT(1, "null resultBuf or bufLen = 0, err.");
        return VYRA_OM_LOG_ERR_NULL;
    }
    TagMsgBlock *resp = nullptr;
    const uint32_t ret = PLogSynRequest(PLOG_SERVER_TASK_NAME, PLOG_MSG_GET_VERSION, nullptr, 0, &resp);
    if (ret != 0u || resp == nullptr) {
        PLOG_PRINT(1, "OsMsgSynSend fail:%x", ret);
        return VYRA_OM_LOG_ERR_SEND;
    }
    const uint32_t n = resp->dataLen;
    uint32_t result = 0;
    // The version arrives by length, so one more byte is needed for the terminator added below. A
    // version of 8 characters needs a buffer of at least 9; with 8 the call fails instead of
    // cutting the text.
    if (n != 0u && resp->data != nullptr && len >= n + 1u) {
        if (memcpy_s(buf, len, resp->data, n) != EOK) {
            result = VYRA_OM_LOG_ERR_FAIL;
        } else {
            buf[n] = '\0';
            PLOG_PRINT(4, "log version:%s", buf);
        }
    } else {
        PLOG_PRINT(1, "query log version fail");
        result = VYRA_OM_LOG_ERR_VERSION;
    }
    (void)OsMsgSynRespFree(resp);
    return result;
}

// Any reply counts as success, as its contents are not read. The request carries the single byte
// as given, without mapping it to 0 or 1.
extern "C" uint32_t PLogRecordSwitch(uint8_t on)
{
    PLOG_PRINT(1, "record switch to %u", static_cast<unsigned>(on));
    TagMsgBlock *resp = nullptr;
    const uint32_t ret = PLogSynRequest(PLOG_SERVER_TASK_NAME, PLOG_MSG_RECORD_SWITCH, &on, sizeof(on), &resp);
    if (ret != 0u || resp == nullptr) {
        PLOG_PRINT(1, "OsMsgSynSend fail:%x", ret);
        return VYRA_OM_LOG_ERR_SEND;
    }
    (void)OsMsgSynRespFree(resp);
    PLOG_PRINT(3, "record switch success");
    return 0;
}

/* ---- Operations this back-end does not support ---------------------------------------------------- */

extern "C" uint32_t PLogQuery(const void *, void **, uint32_t *) { return VYRA_OM_LOG_ERR_NOT_SUPPORT; }
// These stubs fill their places in g_pLogFactory, so a caller going through the table gets an
// error code and not a null function pointer.
extern "C" uint32_t PLogSetSysLogLevel(uint32_t) { return VYRA_OM_LOG_ERR_NOT_SUPPORT; }
extern "C" uint32_t PLogSetOperLogLevel(uint32_t) { return VYRA_OM_LOG_ERR_NOT_SUPPORT; }
extern "C" uint32_t PLogSetDebugLogLevel(uint32_t) { return VYRA_OM_LOG_ERR_NOT_SUPPORT; }
// The output arguments are left untouched, so a caller must look at the return code before it
// reads them.
extern "C" uint32_t PLogGetDump(char **, uint32_t *) { return VYRA_OM_LOG_ERR_NOT_SUPPORT; }
extern "C" uint32_t PLogDelAllLog(void) { return VYRA_OM_LOG_ERR_NOT_SUPPORT; }
extern "C" uint32_t PLogDelCreateLog(uint16_t) { return VYRA_OM_LOG_ERR_NOT_SUPPORT; }
extern "C" uint32_t PLogSetPrintfLevel(uint32_t) { return VYRA_OM_LOG_ERR_NOT_SUPPORT; }
extern "C" uint32_t PLogSetSwitch(uint32_t) { return VYRA_OM_LOG_ERR_NOT_SUPPORT; }
extern "C" uint32_t PLogGetSwitch(uint32_t *) { return VYRA_OM_LOG_ERR_NOT_SUPPORT; }
extern "C" uint32_t PLogGetSupportModulesList(char **, uint32_t *) { return VYRA_OM_LOG_ERR_NOT_SUPPORT; }
extern "C" uint32_t PLogSetCurrentUser(const char *) { return VYRA_OM_LOG_ERR_NOT_SUPPORT; }
