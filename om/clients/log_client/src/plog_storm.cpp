// Repeated-log (storm) suppression: each source line (file name and line number) that logs
// through the storm call is watched; the first few repetitions within a short window reach
// the log service, a line repeating more often is silenced for a long time and then watched
// afresh.
#include <atomic>
#include <cstdarg>
#include <cstring>

#include "boundsafe.h"
#include "log_client_internal.h"
#include "vyra_os_lock.h"
#include "vyra_os_mem.h"
#include "vyra_os_thread.h"

namespace {


// Guards the table pointer, the list and every node; everyone takes it for writing.
OsRwLock g_stormLock = PTHREAD_RWLOCK_INITIALIZER;
// Null until StormLogInit and again after StormLogUninit. The functions that use the table test it
// under the lock and treat null as "not started".
StormLogList *g_stormList = nullptr;

// Parameters in force; copied into a node when its line is first seen.
std::atomic<uint32_t> g_inhibitTime{STORM_INHIBIT_TIME_DEFAULT};
std::atomic<uint32_t> g_monitorTime{STORM_MONITOR_TIME_DEFAULT};
std::atomic<uint32_t> g_repeatNum{STORM_REPEAT_NUM_DEFAULT};
// Unlike the other three parameters this one is not copied into nodes. StormLogRegistItem compares
// it with the current count, so a lower value evicts nothing and merely refuses new lines until
// the count has fallen below it.
std::atomic<uint32_t> g_maxStormLog{STORM_TABLE_SIZE_DEFAULT};

// The period decides how soon stale nodes are freed, not when a silenced line is heard again:
// StormLogOutputf compares the times itself at each record.
logclient::ThreadPeriod g_checkPeriod{STORM_CHECK_PERIOD_MS};

// Scope guard for g_stormLock, so that each early return in the functions below releases it. The
// lock must not be taken twice by one thread, so a function that creates a WriteLock may not be
// called from inside another one's scope.
struct WriteLock {
    WriteLock() { (void)OsRwLockWrLock(&g_stormLock); }
    ~WriteLock() { (void)OsRwLockUnLock(&g_stormLock); }
    WriteLock(const WriteLock &) = delete;
    WriteLock &operator=(const WriteLock &) = delete;
};

// Milliseconds from then to now on the 32-bit run-time clock; a clock that has wrapped
// counts modulo 2^32, one millisecond less.
uint32_t SinceWrapped(uint32_t now, uint32_t then)
{
    // With then = 4294967290 and now = 5 the result is 5 + 5 = 10, where plain unsigned
    // subtraction gives 11.
    return now >= then ? now - then : (UINT32_MAX - then) + now;
}

// Starts a monitoring window at now. The record that opens it is already counted, hence 1 and not
// 0; item and next are left alone, so this serves new nodes and nodes already in the list. The
// caller holds the lock once the node is linked.
void OpenWindow(StormLogNode *node, uint32_t now)
{
    node->repeatCount = 1;
    node->monitoring = 1;
    node->startTime = now;
    node->endTime = 0;
}

// Empties the list but keeps the StormLogList itself, which stays usable for new registrations.
// The caller holds the write lock.
void FreeAllNodes(StormLogList *list)
{
    StormLogNode *node = list->head;
    while (node != nullptr) {
        // The successor has to be read before the node is freed.
        StormLogNode *next = node->next;
        (void)OsMemFree(node);
        node = next;
    }
    list->head = nullptr;
    list->tail = nullptr;
    list->count = 0;
}

}  // namespace

extern "C" void LogClientSeamSetStormCheckPeriod(uint32_t ms) { g_checkPeriod.Set(ms); }

/* ---- Parameters ------------------------------------------------------------------------------ */

extern "C" uint32_t VyraOmLogSetStormLogPara(uint32_t inhibitTime, uint32_t monitorTime, uint32_t repeatNum,
                                             uint32_t maxStormLog)
{
    // All four values are checked before the first one is stored, so a rejected call leaves the
    // parameters in force as they were. Both ends of each range are accepted.
    if (inhibitTime < STORM_INHIBIT_TIME_MIN || inhibitTime > STORM_INHIBIT_TIME_MAX) {
        PLOG_PRINT(1, "timeOut err");
        return VYRA_OM_LOG_ERR_STORM_PARA;
    }
    if (monitorTime < STORM_MONITOR_TIME_MIN || monitorTime > STORM_MONITOR_TIME_MAX) {
        PLOG_PRINT(1, "monitorTime err");
        return VYRA_OM_LOG_ERR_STORM_PARA;
    }
    if (repeatNum < STORM_REPEAT_NUM_MIN || repeatNum > STORM_REPEAT_NUM_MAX) {
        PLOG_PRINT(1, "repeatNum err");
        return VYRA_OM_LOG_ERR_STORM_PARA;
    }
    if (maxStormLog < STORM_TABLE_SIZE_MIN || maxStormLog > STORM_TABLE_SIZE_MAX) {
        PLOG_PRINT(1, "maxStormLog err");
        return VYRA_OM_LOG_ERR_STORM_PARA;
    }
    // The dump reads the four values under the same lock and therefore prints a set from one call.
    // Lines already watched keep the limits held in their nodes.
    WriteLock lock;
    g_inhibitTime.store(inhibitTime);
    g_monitorTime.store(monitorTime);
    g_repeatNum.store(repeatNum);
    g_maxStormLog.store(maxStormLog);
    return 0;
}

/* ---- Table ------------------------------------------------------------------------------------ */

extern "C" uint32_t StormLogInit(void)
{
    WriteLock lock;
    // A repeated start counts as success and keeps the existing table with its counters.
    if (g_stormList != nullptr) {
        PLOG_PRINT(0, "StormRestrain has already inited!");
        return 0;
    }
    // Head, tail and count are not set here: the empty list relies on the allocation being zeroed.
    auto *list = static_cast<StormLogList *>(OsMemMallocSetNull(sizeof(StormLogList)));
    if (list == nullptr) {
        PLOG_PRINT(0, "StormRestrain Init Faild!");
        return VYRA_OM_LOG_ERR_FAIL;
    }
    g_stormList = list;
    PLOG_PRINT(3, "StormRestrain Init Success!");
    return 0;
}

extern "C" uint32_t StormLogUninit(void)
{
    WriteLock lock;
    if (g_stormList == nullptr) {
        PLOG_PRINT(0, "StomrRestrain didn't init or has already uninitd!");
        return 0;
    }
    // The nodes go first, since they are reachable only through the list. Clearing the pointer
    // before the lock is released makes later callers see "not started" instead of freed memory.
    FreeAllNodes(g_stormList);
    (void)OsMemFree(g_stormList);
    g_stormList = nullptr;
    PLOG_PRINT(3, "StormRestrain Uninit Success!");
    return 0;
}

// Forgets every watched line but leaves suppression running: the next record of a line registers
// it anew with the parameters then in force, even if it was silenced a moment ago.
extern "C" void DeleteAllStormLog(void)
{
    WriteLock lock;
    if (g_stormList != nullptr) {
        FreeAllNodes(g_stormList);
    }
}

extern "C" StormLogList *GetStormLogPtr(void) { return g_stormList; }

// Linear search by line number and file name. It takes no lock itself, because StormLogOutputf and
// StormLogRegistItem call it with the write lock held; the returned node may be used only as long
// as that lock is kept, since the check thread can free it afterwards.
extern "C" StormLogNode *GetStormLogNodeByFileLine(const char *fileName, uint32_t line)
{
    if (g_stormList == nullptr) {
        PLOG_PRINT(0, "Storm log not init");
        return nullptr;
    }
    StormLogNode *node = g_stormList->head;
    for (uint32_t i = 0; i < g_stormList->count && node != nullptr; ++i, node = node->next) {
        // The line number is compared first, so the name comparison runs only for nodes that
        // already agree on it.
        if (node->item.line == line && std::strncmp(node->item.fileName, fileName, PLOG_FILE_NAME_LEN) == 0) {
            PLOG_PRINT(3, "find the storm log[%s,%u]", fileName, line);
            return node;
        }
    }
    PLOG_PRINT(2, "not find the storm log[%s,%u]", fileName, line);
    return nullptr;
}

// Adds a line to the end of the list, with its first window opened now. It takes the lock itself,
// so the caller must not hold it. The item is copied, so the caller's may live on the stack.
extern "C" uint32_t StormLogRegistItem(const StormLogItem *item)
{
    if (item == nullptr) {
        return VYRA_OM_LOG_ERR_FAIL;
    }
    WriteLock lock;
    if (g_stormList == nullptr) {
        PLOG_PRINT(0, "StormRestrain didn't Init!");
        return VYRA_OM_LOG_ERR_FAIL;
    }
    // Another thread may have registered the line meanwhile: only refresh its item.
    StormLogNode *found = GetStormLogNodeByFileLine(item->fileName, item->line);
    if (found != nullptr) {
        PLOG_PRINT(0, "Item has alread registered, now update it.");
        // The limits are replaced while window, count and silenced state stay, so a second
        // registration does not restart the monitoring.
        found->item = *item;
        return 0;
    }
    // This test follows the lookup so that a line already in the table can still be refreshed when
    // the table is full.
    if (g_stormList->count >= g_maxStormLog.load()) {
        PLOG_PRINT(1, "more log need suppress:%d", static_cast<int>(g_stormList->count));
        return VYRA_OM_LOG_ERR_FAIL;
    }
    auto *node = static_cast<StormLogNode *>(OsMemMallocSetNull(sizeof(StormLogNode)));
    if (node == nullptr) {
        PLOG_PRINT(0, "Malloc failed");
        return VYRA_OM_LOG_ERR_FAIL;
    }
    // The node's next pointer is not set here either; as the new tail it must be null, which the
    // zeroed allocation provides.
    node->item = *item;
    OpenWindow(node, LogClientSeamNow());
    // An empty list has a null tail, and then the head must be set as well. DeleteHead and
    // FreeAllNodes clear the tail to keep this test valid.
    if (g_stormList->tail == nullptr) {
        g_stormList->head = node;
    } else {
        g_stormList->tail->next = node;
    }
    g_stormList->tail = node;
    ++g_stormList->count;
    PLOG_PRINT(3, "Reg Log num = %u", g_stormList->count);
    return 0;
}

// Tells whether a node has outlived its current phase, in which case the next record of its line
// would open a new window anyway and dropping the node releases nothing early. A node exactly at
// its limit is kept: with a monitorTime of 1000, an age of 1000 gives 0 and 1001 gives 1.
extern "C" uint32_t CheckNodeUnuse(const StormLogNode *node)
{
    // Unsigned subtraction stays right when the 32-bit clock wraps between the two times.
    const uint32_t now = LogClientSeamNow();
    if (node->monitoring != 0u) {
        return now - node->startTime > node->item.monitorTime ? 1u : 0u;
    }
    // For a silenced node endTime is the moment the silence began, as StormLogOutputf no longer
    // moves it from then on.
    return now - node->endTime > node->item.inhibitTime ? 1u : 0u;
}

// Unlinks and frees the first node. The caller must hold the write lock; this function takes none,
// since PlogStormLogCheck calls it from inside its own locked scope.
extern "C" uint32_t DeleteHead(void)
{
    if (g_stormList == nullptr || g_stormList->head == nullptr) {
        PLOG_PRINT(1, "DeleteHead err");
        return VYRA_OM_LOG_ERR_FAIL;
    }
    StormLogNode *head = g_stormList->head;
    g_stormList->head = head->next;
    if (g_stormList->head == nullptr) {
        g_stormList->tail = nullptr;
    }
    --g_stormList->count;
    (void)OsMemFree(head);
    return 0;
}

// node is the tail's predecessor; it becomes the tail.
extern "C" uint32_t DeleteTail(StormLogNode *node)
{
    // The list is singly linked, so the predecessor must come from the caller. The last comparison
    // refuses a node that is not directly before the tail, which would otherwise cut off the rest
    // of the list.
    if (g_stormList == nullptr || node == nullptr || node->next == nullptr || node->next != g_stormList->tail) {
        PLOG_PRINT(1, "DeleteTail err");
        return VYRA_OM_LOG_ERR_FAIL;
    }
    (void)OsMemFree(node->next);
    node->next = nullptr;
    g_stormList->tail = node;
    --g_stormList->count;
    return 0;
}

// One pass that frees nodes whose phase is over, making room for new lines. It holds the write
// lock throughout, so records logged through the storm call wait meanwhile.
extern "C" void PlogStormLogCheck(void)
{
    WriteLock lock;
    StormLogList *list = g_stormList;
    if (list == nullptr) {
        PLOG_PRINT(0, "storm log didn't init");
        return;
    }
    PLOG_PRINT(4, "start storm Log num:%d", static_cast<int>(list->count));
    if (list->count == 0u || list->head == nullptr) {
        PLOG_PRINT(2, "no strom log");
        return;
    }
    // A single node is head and tail at once and has no predecessor to hand to DeleteTail, so it
    // is handled apart.
    if (list->count == 1u) {
        if (CheckNodeUnuse(list->head) != 0u) {
            PLOG_PRINT(2, "del head");
            (void)DeleteHead();
        }
        PLOG_PRINT(2, "no node need del");
        return;
    }
    // Inner nodes first, then the tail, then the head.
    StormLogNode *prev = list->head;
    StormLogNode *cur = prev->next;
    // prev is always the last surviving node before cur. In A-B-C with B stale, B is unlinked, the
    // count drops to 2 and cur becomes C, the tail, which ends the loop. With two nodes the loop
    // does not run at all.
    while (cur != nullptr && cur != list->tail && list->count >= 3u) {
        if (CheckNodeUnuse(cur) != 0u) {
            prev->next = cur->next;
            (void)OsMemFree(cur);
            --list->count;
            cur = prev->next;
        } else {
            prev = cur;
            cur = cur->next;
        }
    }
    // prev is now the tail's predecessor, which is what DeleteTail asks for.
    if (cur != nullptr && cur == list->tail && CheckNodeUnuse(cur) != 0u) {
        (void)DeleteTail(prev);
    }
    // The head comes last because prev may still point to it. If the tail was removed from a list
    // of two, the head is also the tail here, and DeleteHead then clears both pointers.
    if (list->head != nullptr && CheckNodeUnuse(list->head) != 0u) {
        (void)DeleteHead();
    }
    PLOG_PRINT(3, "now storm Log num:%d.", static_cast<int>(list->count));
}

extern "C" void *StormLogCheckThread(void *)
{
    (void)OsPthreadDetach(OsPthreadSelf());
    (void)OsPthreadSetName("StormLogCheck");
    // The loop has no exit, so the thread lasts as long as the process. It has detached itself, so
    // nobody may join it.
    for (;;) {
        if (g_checkPeriod.WaitOnePeriod()) {
            PlogStormLogCheck();
        }
    }
    return nullptr;
}

// Returns the result of the thread creation, 0 on success. The thread id is dropped, as the thread
// detaches itself. The table need not exist yet: a check without one just returns.
extern "C" int PLogStartStormCheckThread(void)
{
    pthread_t thread;
    return OsPthreadCreate(&thread, nullptr, StormLogCheckThread, nullptr);
}

/* ---- Records ----------------------------------------------------------------------------------- */

extern "C" uint32_t StormLogOutputf(PLogInfo *record)
{
    if (record == nullptr) {
        return VYRA_OM_LOG_ERR_FAIL;
    }
    {
        // The lock is confined to this block because the path for an unknown line goes on to
        // StormLogRegistItem, which takes it again. It covers lookup and counting, so two threads
        // logging the same line cannot both work on one old count.
        WriteLock lock;
        if (g_stormList == nullptr) {
            PLOG_PRINT(0, "Storm log not uninitd!");
            return VYRA_OM_LOG_ERR_FAIL;
        }
        StormLogNode *node = GetStormLogNodeByFileLine(record->fileName, record->line);
        if (node != nullptr) {
            const uint32_t now = LogClientSeamNow();
            bool send = false;
            if (node->monitoring != 0u) {
                // While monitoring, endTime is the time of the latest record; if this record
                // starts the silence, that same value becomes the start of the silence.
                node->endTime = now;
                ++node->repeatCount;
                PLOG_PRINT(3, "Rec log RepeatCount=%d, lEndRpTime=%d, lStartRpTime=%d.",
                           static_cast<int>(node->repeatCount), static_cast<int>(node->endTime),
                           static_cast<int>(node->startTime));
                const uint32_t duration = node->endTime - node->startTime;
                // Age is tested before the count, so a slow line is never silenced: once the
                // window has run out, this record opens the next one as its number 1, whatever the
                // count had reached.
                if (duration > node->item.monitorTime) {
                    PLOG_PRINT(3, "Clean Repeat REC LOG.RepeatCount=%d,DurTime=%d ms.",
                               static_cast<int>(node->repeatCount), static_cast<int>(duration));
                    OpenWindow(node, now);
                    send = true;
                } else if (node->repeatCount > node->item.repeatNum) {
                    // With a repeatNum of 3, records 1 to 3 of a window are sent, and the fourth
                    // makes the count 4, is dropped and starts the silence. From here the count
                    // restarts at 0 and counts the dropped records, for the dump.
                    node->monitoring = 0;
                    node->repeatCount = 0;
                    PLOG_PRINT(3, "Repeat record log happen!");
                } else {
                    send = true;
                }
            } else {
                ++node->repeatCount;
                // Measured from the start of the silence, not from the last dropped record, so a
                // line that keeps logging is still heard again after inhibitTime. The record that
                // finds the time over is sent and opens a fresh window.
                if (SinceWrapped(now, node->endTime) > node->item.inhibitTime) {
                    OpenWindow(node, now);
                    send = true;
                }
            }
            if (send) {
                (void)SendLogInfoToServer(record);
            }
            // For a watched line the caller gets 0 whether the record was sent, suppressed or
            // failed to send.
            return 0;
        }
    }
    PLOG_PRINT(4, "not found debug log");
    StormLogItem item;
    std::memset(&item, 0, sizeof(item));
    // The limits are frozen into the item here, so a later change of the parameters does not alter
    // a window that is already running.
    item.inhibitTime = g_inhibitTime.load();
    item.monitorTime = g_monitorTime.load();
    item.repeatNum = g_repeatNum.load();
    item.line = record->line;
    (void)strncpy_s(item.fileName, sizeof(item.fileName), record->fileName,
                    strnlen(record->fileName, PLOG_FILE_NAME_LEN - 1u));
    PLOG_PRINT(4, "reg file:%s, line:%u", item.fileName, item.line);
    if (StormLogRegistItem(&item) != 0u) {
        // A line that cannot be watched (table full, no memory) is still logged, unsuppressed:
        // a full table must not swallow the first records of every new line.
        PLOG_PRINT(1, "Register debug log failed.");
    }
    // The first record of a line is sent outside the lock, and here the result of sending does
    // reach the caller.
    return SendLogInfoToServer(record);
}

extern "C" void PLogStormLogRecord(uint8_t level, uint16_t logType, const char *file, uint8_t fileLen,
                                   uint32_t line, const char *format, ...)
{
    if (CheckLogParam(level, logType, file, fileLen) != 0u) {
        PLOG_PRINT(3, "log para err");
        return;
    }
    if (logType != VYRA_OM_LOG_TYPE_DEBUG) {
        PLOG_PRINT(1, "not debug log");
        return;
    }
    // GetFileName works on copies of the pointer and length, so the parameters keep the caller's
    // values.
    const char *base = file;
    uint8_t baseLen = fileLen;
    if (GetFileName(&base, &baseLen) != 0u) {
        return;
    }
    PLogInfo record;
    std::memset(&record, 0, sizeof(record));
    va_list ap;
    va_start(ap, format);
    const uint32_t built = PLogBuildRecord(level, VYRA_OM_LOG_TYPE_DEBUG, base, baseLen, line, format, ap, &record,
                                           "vsnprintf_s failed");
    // Must run on both outcomes, hence before the result is tested.
    va_end(ap);
    if (built != 0u) {
        return;
    }
    const uint32_t ret = StormLogOutputf(&record);
    if (ret != 0u) {
        PLOG_PRINT(1, "log fail, ret = 0x%x", ret);
    }
}

/* ---- Dump --------------------------------------------------------------------------------------- */

extern "C" uint32_t GetStormLogBufDump(char **text, uint32_t *len)
{
    // Builds the dump in a generous work buffer and hands out an exact copy. On failure the
    // outputs are untouched and nothing is left allocated; on success the caller owns the text,
    // and the length includes the terminating NUL.
    if (text == nullptr || len == nullptr) {
        PLOG_PRINT(1, "input para err");
        return VYRA_OM_LOG_ERR_FAIL;
    }
    char *work = nullptr;
    size_t used = 0;
    {
        WriteLock lock;
        if (g_stormList == nullptr) {
            PLOG_PRINT(0, "StormRestrain didn't Init!");
            return VYRA_OM_LOG_ERR_FAIL;
        }
        // The lock is held from this count to the last row, so the list cannot outgrow the buffer
        // sized from it.
        const uint32_t count = g_stormList->count;
        PLOG_PRINT(3, "ulRepeatLogNum:%u", count);
        const size_t size = static_cast<size_t>(count) * STORM_DUMP_ROW_LEN + STORM_DUMP_HEAD_LEN;
        work = static_cast<char *>(OsMemMallocSetNull(size));
        if (work == nullptr) {
            PLOG_PRINT(1, "OsMemMallocSetNull err");
            return VYRA_OM_LOG_ERR_FAIL;
        }
        int n = sprintf_s(work, size,
                          "\nStorm log info:\nrepeat log inhibition time(ms):%u\nrepeat monitor time(ms):%u\n"
                          "repeat number:%u\nrepeat Log buffer:%u\n",
                          g_inhibitTime.load(), g_monitorTime.load(), g_repeatNum.load(), g_maxStormLog.load());
        if (n < 0) {
            PLOG_PRINT(1, "sprintf_s err\n");
            (void)OsMemFree(work);
            return VYRA_OM_LOG_ERR_DUMP;
        }
        used = static_cast<size_t>(n);
        n = sprintf_s(work + used, size - used,
                      "\ncurrent storm log buf:%u\nSeqNo     File                             Line       "
                      "IsStart  CurCount   StartTime  EndTime\n",
                      count);
        if (n < 0) {
            PLOG_PRINT(1, "sprintf_s err\n");
            (void)OsMemFree(work);
            return VYRA_OM_LOG_ERR_DUMP;
        }
        used += static_cast<size_t>(n);
        uint32_t seq = 1;
        for (const StormLogNode *node = g_stormList->head; node != nullptr; node = node->next, ++seq) {
            // The IsStart column shows Y for a silenced line and N for one still being monitored.
            // For a silenced line CurCount is the number of records dropped so far.
            n = sprintf_s(work + used, size - used, "%-8u  %-32s %-10u %-7c  %-10u %-10u %-10u\n", seq,
                          node->item.fileName, node->item.line, node->monitoring == 0u ? 'Y' : 'N',
                          node->repeatCount, node->startTime, node->endTime);
            if (n < 0) {
                PLOG_PRINT(1, "sprintf_s err\n");
                (void)OsMemFree(work);
                return VYRA_OM_LOG_ERR_FAIL;
            }
            used += static_cast<size_t>(n);
        }
    }
    // Allocated after the lock is released, since only the private work buffer is needed from here
    // on. A dump of 300 characters takes 301 bytes.
    char *out = static_cast<char *>(OsMemMallocSetNull(used + 1u));
    if (out == nullptr) {
        PLOG_PRINT(1, "OsMemMallocSetNull err");
        (void)OsMemFree(work);
        return VYRA_OM_LOG_ERR_FAIL;
    }
    if (strcpy_s(out, used + 1u, work) != EOK) {
        PLOG_PRINT(1, "strcpy_s err\n");
        (void)OsMemFree(work);
        (void)OsMemFree(out);
        return VYRA_OM_LOG_ERR_FAIL;
    }
    (void)OsMemFree(work);
    *text = out;
    *len = static_cast<uint32_t>(used + 1u);
    return 0;
}
