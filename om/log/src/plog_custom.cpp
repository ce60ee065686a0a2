/* Custom logs: named logs created by clients, one shared ring of records, size-rotated files. */
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "boundsafe.h"
#include "plog_internal.h"
#include "plog_line.h"
#include "vyra_os_time.h"

namespace {

constexpr uint32_t kIdCount = PLOG_CUSTOM_ID_MAX - PLOG_CUSTOM_ID_MIN + 1u;
constexpr uint32_t kLineMax = PLOG_CUSTOM_LINE_LEN - 1u;

struct CustomList {
    uint32_t count;
    PlogCustomLog *head;
};

std::atomic<CustomList *> g_list{nullptr};
OsRwLock g_lock = PTHREAD_RWLOCK_INITIALIZER;
PlogCustomLog *g_idTable[kIdCount];
uint32_t g_nextLogId = 255u;
PlogModuleCache *g_ring = nullptr;

class WriteLock {
public:
    WriteLock() { (void)OsRwLockWrLock(&g_lock); }
    ~WriteLock() { (void)OsRwLockUnLock(&g_lock); }
    WriteLock(const WriteLock &) = delete;
    WriteLock &operator=(const WriteLock &) = delete;
};

/* Log for an id; call with the lock held. */
PlogCustomLog *FindLogById(uint32_t id)
{
    if (id < PLOG_CUSTOM_ID_MIN || id > PLOG_CUSTOM_ID_MAX) {
        PLOG_PRINT(1, "logId ill");
        return nullptr;
    }
    if (g_list.load() == nullptr) {
        PLOG_PRINT(1, "log not init");
        return nullptr;
    }
    PlogCustomLog *log = g_idTable[id - PLOG_CUSTOM_ID_MIN];
    if (log == nullptr) {
        PLOG_PRINT(3, "Didn't find log:%u", id);
    }
    return log;
}

uint32_t MakeDir(const char *path)
{
    if (OsAccess(path, 0) == 0) {
        return 0u;
    }
    if (OsMkDir(path, 0740) == 0 || errno == EEXIST) {
        return 0u;
    }
    return 1u;
}

/* The last '.' splits a name into base and extension; a name without one has no extension. */
void SplitName(const char *name, char *base, size_t baseSize, const char **ext)
{
    const char *dot = strrchr(name, '.');
    size_t n = dot != nullptr ? static_cast<size_t>(dot - name) : strlen(name);
    if (n >= baseSize) {
        n = baseSize - 1u;
    }
    memcpy(base, name, n);
    base[n] = '\0';
    *ext = dot != nullptr ? dot : "";
}

/* Index of an older file of the log: base "_" N ext, N > 0; 0 for the current file; -1 else. */
long RotationIndex(const char *entry, const char *logName, const char *base, const char *ext)
{
    if (strcmp(entry, logName) == 0) {
        return 0;
    }
    size_t baseLen = strlen(base);
    if (strncmp(entry, base, baseLen) != 0 || entry[baseLen] != '_') {
        return -1;
    }
    const char *num = entry + baseLen + 1;
    const char *stop = ext[0] != '\0' ? strrchr(entry, '.') : entry + strlen(entry);
    if (stop == nullptr || stop <= num || stop - num > 9) {
        return -1;
    }
    long v = 0;
    for (const char *p = num; p < stop; ++p) {
        if (*p < '0' || *p > '9') {
            return -1;
        }
        v = v * 10 + (*p - '0');
    }
    return v > 0 ? v : -1;
}

void RotateFiles(PlogCustomLog *log)
{
    uint32_t slots = log->cfg.fileNum > 0u ? log->cfg.fileNum - 1u : 0u;
    struct Move {
        uint32_t used;
        char from[PLOG_PATH_LEN];
        char to[PLOG_PATH_LEN];
    };
    if (slots == 0u) {
        return;
    }
    auto *table = static_cast<Move *>(PlogMalloc(sizeof(Move) * slots));
    if (table == nullptr) {
        PLOG_PRINT(1, "PlogMalloc fail");
        return;
    }
    memset(table, 0, sizeof(Move) * slots);
    char base[PLOG_PATH_LEN];
    const char *ext = "";
    SplitName(log->cfg.name, base, sizeof(base), &ext);
    OsDir *dirp = nullptr;
    if (strlen(base) >= PLOG_LOG_NAME_LEN || PLOG_OpenDir(&dirp, log->folder) != PLOG_OK) {
        PlogFree(table);
        return;
    }
    long highest = -1;
    OsDirent *ent;
    while ((ent = OsReadDir(dirp)) != nullptr) {
        long idx = RotationIndex(ent->d_name, log->cfg.name, base, ext);
        if (idx < 0 || static_cast<uint32_t>(idx) > slots) {
            continue;
        }
        if (static_cast<uint32_t>(idx) == slots) {
            char full[PLOG_PATH_LEN];
            if (sprintf_s(full, sizeof(full), "%s/%s", log->folder, ent->d_name) >= 0) {
                PLOG_PRINT(3, "log name:%s", ent->d_name);
                (void)OsRemove(full);
                if (log->fileCount > 0u) {
                    log->fileCount--;
                }
            }
            continue;
        }
        Move &m = table[idx];
        m.used = 1u;
        (void)strcpy_s(m.from, sizeof(m.from), ent->d_name);
        if (sprintf_s(m.to, sizeof(m.to), "%s_%ld%s", base, idx + 1, ext) < 0) {
            PLOG_PRINT(1, "sprintf_s err");
            m.used = 0u;
        }
        PLOG_PRINT(3, "logFirstName:%s, fileNum:%ld, logBuf:%s", base, idx, ext);
        if (idx > highest) {
            highest = idx;
        }
    }
    (void)PLOG_CloseDir(dirp);
    for (long i = highest; i >= 0; --i) {
        if (table[i].used == 0u) {
            continue;
        }
        char from[PLOG_PATH_LEN];
        char to[PLOG_PATH_LEN];
        if (sprintf_s(from, sizeof(from), "%s/%s", log->folder, table[i].from) < 0 ||
            sprintf_s(to, sizeof(to), "%s/%s", log->folder, table[i].to) < 0) {
            PLOG_PRINT(1, "sprintf_s err");
            break;
        }
        (void)OsRemove(to);
        (void)OsRename(from, to);
    }
    PlogFree(table);
}

void AdvanceRing(PlogModuleCache *ring, const char *name)
{
    if (ring->number == 0u) {
        PLOG_PRINT(1, "%s cur log num is 0", name);
        memset(ring->start, 0, sizeof(PlogModuleRecord) * ring->capacity);
        ring->saveNum = 0u;
        ring->readPos = ring->start;
        ring->writePos = ring->start;
        return;
    }
    ring->number--;
    ring->readPos++;
    if (ring->readPos >= ring->end) {
        ring->readPos = ring->start;
    }
}

}  // namespace

bool PlogIsPlainLogName(const char *name)
{
    return name != nullptr && name[0] != '\0' && strpbrk(name, "/\\") == nullptr && strstr(name, "..") == nullptr;
}

PlogModuleCache *PlogCustomRing(void)
{
    return g_ring;
}

extern "C" uint32_t CreateLogServerInit(void)
{
    if (g_list.load() != nullptr) {
        PLOG_PRINT(1, "has already inited!");
        return PLOG_ERR_FAIL;
    }
    if (OsRwLockInit(&g_lock, nullptr) != 0) {
        PLOG_PRINT(1, "Mutex init error!");
        return PLOG_ERR_FAIL;
    }
    auto *list = static_cast<CustomList *>(PlogMalloc(sizeof(CustomList)));
    if (list == nullptr) {
        PLOG_PRINT(1, "Init Faild!");
        return PLOG_ERR_FAIL;
    }
    list->count = 0u;
    list->head = nullptr;
    g_list.store(list);
    PLOG_PRINT(0, "create init success");
    return PLOG_OK;
}

extern "C" PlogCustomLog *FindLogByName(const char *name)
{
    if (name == nullptr) {
        PLOG_PRINT(1, "name null");
        return nullptr;
    }
    CustomList *list = g_list.load();
    if (list == nullptr) {
        PLOG_PRINT(1, "log not init");
        return nullptr;
    }
    for (PlogCustomLog *log = list->head; log != nullptr; log = log->next) {
        if (strcmp(log->cfg.name, name) == 0) {
            PLOG_PRINT(3, "find log by name:%s", name);
            return log;
        }
    }
    PLOG_PRINT(1, "Didn't find log:%s", name);
    return nullptr;
}

extern "C" uint32_t CreateLog(const CreateLogConfig *entry, uint16_t *logId)
{
    if (entry == nullptr || logId == nullptr) {
        return PLOG_ERR_FAIL;
    }
    PlogCustomLog local;
    memset(&local, 0, sizeof(local));
    local.cfg = *entry;
    local.cfg.name[PLOG_LOG_NAME_LEN - 1u] = '\0';
    if (!PlogIsPlainLogName(local.cfg.name)) {
        PLOG_PRINT(1, "log name err:[%s]", local.cfg.name);
        return PLOG_ERR_PARA;
    }
    local.fFullPct = g_plogMemBuff != nullptr ? g_plogMemBuff->fModuleCchFullPct : 0.8f;
    local.fSavePct = g_plogMemBuff != nullptr ? g_plogMemBuff->fModuleCchSavePct : 0.5f;
    if (GetLogFileFinalPath(local.folder, sizeof(local.folder), PlogGetBriefMode()) != PLOG_OK) {
        PLOG_PRINT(1, "GetLogFileFinalPath fail");
        return PLOG_ERR_FAIL;
    }
    char root[PLOG_ROOT_BUF_LEN];
    if (GetLogFilePath(root, sizeof(root), PlogGetBriefMode()) != PLOG_OK) {
        PLOG_PRINT(1, "GetLogFilePath fail");
        return PLOG_ERR_FAIL;
    }
    if (MakeDir(root) != 0u) {
        PLOG_PRINT(1, "mkdir fail retDir:%d, errno:%d", -1, errno);
        return PLOG_ERR_PARA;
    }
    if (MakeDir(local.folder) != 0u) {
        PLOG_PRINT(1, "fail value retDir:%d, errno:%d", -1, errno);
        return PLOG_ERR_PARA;
    }
    CustomList *list = g_list.load();
    if (list == nullptr) {
        PLOG_PRINT(1, "didn't Init");
        PLOG_PRINT(1, "SysLogConfig: failed in test VQSP_LOG_Config");
        return PLOG_ERR_LIST_NOT_INIT;
    }
    if (g_ring == nullptr) {
        auto *ring = static_cast<PlogModuleCache *>(PlogMalloc(sizeof(PlogModuleCache)));
        if (ring == nullptr) {
            PLOG_PRINT(0, "Module log share cache init faild!");
        } else {
            memset(ring, 0, sizeof(*ring));
            ring->capacity = PLOG_CUSTOM_RING_CAP;
            auto *area = static_cast<PlogModuleRecord *>(PlogMalloc(sizeof(PlogModuleRecord) * PLOG_CUSTOM_RING_CAP));
            if (area == nullptr) {
                PLOG_PRINT(1, "Module log share cache malloc failed");
            } else {
                memset(area, 0, sizeof(PlogModuleRecord) * PLOG_CUSTOM_RING_CAP);
                ring->start = area;
                ring->readPos = area;
                ring->writePos = area;
                ring->end = area + PLOG_CUSTOM_RING_CAP;
            }
            g_ring = ring;
        }
    }
    WriteLock lock;
    for (PlogCustomLog *log = list->head; log != nullptr; log = log->next) {
        if (strcmp(log->cfg.name, local.cfg.name) == 0) {
            PLOG_PRINT(1, "%s exist,id:%u", log->cfg.name, log->logId);
            *logId = log->logId;
            return PLOG_OK;
        }
    }
    PLOG_PRINT(3, "CreateLog logname=%s", local.cfg.name);
    uint16_t id;
    if (strcmp(local.cfg.name, "slave.log") == 0) {
        id = PLOG_CUSTOM_SLAVE_ID;
    } else {
        id = static_cast<uint16_t>(++g_nextLogId);
    }
    auto fail = [](PlogCustomLog *log, uint32_t code) {
        PLOG_PRINT(1, "SysLogConfig: failed in test VQSP_LOG_Config");
        PlogFree(log);
        return code;
    };
    auto *log = static_cast<PlogCustomLog *>(PlogMalloc(sizeof(PlogCustomLog)));
    if (log == nullptr) {
        PLOG_PRINT(1, "Malloc failed");
        return fail(nullptr, PLOG_ERR_FAIL);
    }
    memset(log, 0, sizeof(*log));
    PLOG_PRINT(1, "new file name:%s", local.cfg.name);
    if (sprintf_s(local.path, sizeof(local.path), "%s/%s", local.folder, local.cfg.name) < 0) {
        PLOG_PRINT(1, "sprintf_s err");
        return fail(log, PLOG_ERR_FAIL);
    }
    *log = local;
    log->logId = id;
    log->cache = g_ring;
    log->ring = g_ring != nullptr ? g_ring->start : nullptr;
    if (log->ring == nullptr) {
        PLOG_PRINT(1, "Malloc failed");
        return fail(log, PLOG_ERR_FAIL);
    }
    if (OsAccess(log->path, 0) != 0 && PLOG_FileCreate(log->path) != PLOG_OK) {
        PLOG_PRINT(1, "createfile err=%d", errno);
        return fail(log, PLOG_ERR_CREATE);
    }
    uint32_t size = 0u;
    if (PlogGetFileSize(log->path, &size) != 0) {
        PLOG_PRINT(1, "PlogGetFileSize err");
        return fail(log, PLOG_ERR_STAT);
    }
    log->curSize = size;
    log->fileCount = 1u;
    log->next = nullptr;
    if (list->head == nullptr) {
        list->head = log;
    } else {
        PlogCustomLog *last = list->head;
        while (last->next != nullptr) {
            PLOG_PRINT(3, "had reg log name:%s", last->cfg.name);
            last = last->next;
        }
        PLOG_PRINT(3, "last reg log name:%s", last->cfg.name);
        last->next = log;
    }
    if (id >= PLOG_CUSTOM_ID_MIN && id <= PLOG_CUSTOM_ID_MAX) {
        g_idTable[id - PLOG_CUSTOM_ID_MIN] = log;
    }
    list->count++;
    PLOG_PRINT(3, "Reg Log num = %d", static_cast<int>(list->count));
    *logId = id;
    return PLOG_OK;
}

extern "C" uint32_t StructLogToString(const PlogModuleRecord *rec, char *line, uint32_t size)
{
    PLOG_PRINT(3, "StructLogToString, read->type:%d, read->modId %d", rec->logId, rec->moduleId);
    char date[64];
    PlogFormatDate(rec->seconds, date, sizeof(date), "get localtime failed");
    const char *module = GetModuleNameById(rec->moduleId);
    if (module == nullptr) {
        module = "UNKNOW";
    }
    uint32_t limit = size < PLOG_CUSTOM_LINE_LEN ? size : PLOG_CUSTOM_LINE_LEN;
    /* "[date.ms][level][module][pid:tid][file:line][text]" */
    PlogLineText out(line, limit);
    out.AddStamp(date, rec->microseconds / 1000u, LogGetLevelName(rec->level));
    out.AddN("][", 2u);
    out.Add(module);
    out.AddSite(rec->pid, rec->tid, rec->fileName, rec->line);
    out.Add(rec->text);
    out.AddChar(']');
    const size_t n = out.Finish();
    /* A line longer than the buffer keeps its head: the text is cut so that "]" and the line
     * end still fit in 511 characters. */
    size_t len = strnlen(line, limit - 1u);
    if (static_cast<uint32_t>(n) + 1u > kLineMax) {
        len = kLineMax - 2u;
        line[len++] = ']';
    }
    line[len++] = '\n';
    line[len] = '\0';
    return PLOG_OK;
}

void SaveOneTypeLog(PlogCustomLog *owner)
{
    PlogModuleCache *ring = owner->cache;
    if (ring == nullptr || ring->saveNum == 0u) {
        return;
    }
    PLOG_PRINT(3, "SaveOneTypeLog, saveNum: %d", static_cast<int>(ring->saveNum));
    FILE *fp = nullptr;
    PlogCustomLog *open = nullptr;
    uint32_t total = ring->saveNum;
    for (uint32_t i = 0u; i < total; ++i) {
        PlogModuleRecord *rec = ring->readPos;
        PLOG_PRINT(3, "SaveOneTypeLog, readPos,curRead->type:%d, curRead->modId:%d", rec->logId, rec->moduleId);
        PlogCustomLog *log = FindLogById(rec->logId);
        if (log == nullptr) {
            PLOG_PRINT(3, "SaveOneTypeLog, findLogById(%d) not find. Skip this log record.", rec->logId);
            AdvanceRing(ring, owner->cfg.name);
            continue;
        }
        PLOG_PRINT(3, "SaveOneTypeLog, findLogById(%d) find", rec->logId);
        if (log != open) {
            PLOG_FileClose(fp);
            fp = nullptr;
            open = log;
        }
        memset(log->line, 0, sizeof(log->line));
        (void)StructLogToString(rec, log->line, sizeof(log->line));
        uint32_t len = static_cast<uint32_t>(strlen(log->line));
        if (len == 0u) {
            PLOG_PRINT(1, "para err!");
            AdvanceRing(ring, owner->cfg.name);
            continue;
        }
        if (log->curSize + len > log->cfg.fileSize) {
            PLOG_FileClose(fp);
            fp = nullptr;
            RotateFiles(log);
            if (PLOG_FileCreate(log->path) != PLOG_OK) {
                PLOG_PRINT(1, "createfile.err=%d", errno);
                AdvanceRing(ring, owner->cfg.name);
                continue;
            }
            log->curSize = 0u;
            log->fileCount++;
            PLOG_PRINT(3, "the log num:%u", log->fileCount);
        }
        if (fp == nullptr) {
            if (PLOG_FileOpen(log->path, "a+", &fp) != PLOG_OK) {
                PLOG_PRINT(1, "open file fail");
                fp = nullptr;
                AdvanceRing(ring, owner->cfg.name);
                continue;
            }
            if (PLOG_FileSeek(fp, 0, SEEK_END) != PLOG_OK) {
                PLOG_PRINT(1, "file seek to end failed.");
                PLOG_FileClose(fp);
                fp = nullptr;
                AdvanceRing(ring, owner->cfg.name);
                continue;
            }
        }
        uint32_t ret = PLOG_FileWrite(fp, log->line, len);
        if (ret != PLOG_OK) {
            PLOG_PRINT(1, "save log to file ret %x", ret);
            PLOG_FileClose(fp);
            fp = nullptr;
        } else {
            log->curSize += len;
        }
        AdvanceRing(ring, owner->cfg.name);
    }
    PLOG_FileClose(fp);
    ring->saveNum = 0u;
}

extern "C" uint32_t OutPutLog(const PLogInfo *record)
{
    if (record == nullptr) {
        PLOG_PRINT(1, "logCommon null");
        return PLOG_ERR_FAIL;
    }
    WriteLock lock;
    PlogCustomLog *log = FindLogById(record->logType);
    if (log == nullptr || log->cache == nullptr || log->cache->start == nullptr) {
        PLOG_PRINT(1, "%u not exist", record->logType);
        return PLOG_ERR_FAIL;
    }
    PlogModuleCache *ring = log->cache;
    if (ring->number >= ring->capacity) {
        /* A full ring is written out before it takes another record, so nothing cached is lost. */
        PLOG_PRINT(2, "custom log cache full, saving %u records", ring->number);
        ring->saveNum = ring->number;
        SaveOneTypeLog(log);
    }
    PlogModuleRecord *slot = ring->writePos;
    memset(slot, 0, sizeof(*slot));
    slot->seconds = record->seconds;
    slot->microseconds = record->microseconds;
    slot->level = record->level;
    slot->logId = record->logType;
    slot->moduleId = record->moduleId;
    slot->pid = record->pid;
    slot->tid = record->tid;
    size_t fileLen = strnlen(record->fileName, PLOG_FILE_NAME_LEN);
    size_t textLen = strnlen(record->text, PLOG_TEXT_LEN);
    memcpy(slot->fileName, record->fileName, fileLen < PLOG_FILE_NAME_LEN ? fileLen : PLOG_FILE_NAME_LEN - 1u);
    memcpy(slot->text, record->text, textLen < PLOG_TEXT_LEN ? textLen : PLOG_TEXT_LEN - 1u);
    if (fileLen >= PLOG_FILE_NAME_LEN || textLen >= PLOG_TEXT_LEN) {
        PLOG_PRINT(1, "OutPutLog strncpy_s err, secRet = %d, [%s:%s]", -1, slot->fileName, slot->text);
    }
    slot->line = record->line;
    ring->number++;
    ring->writePos++;
    if (ring->writePos >= ring->end) {
        ring->writePos = ring->start;
    }
    if (static_cast<float>(ring->number) / static_cast<float>(ring->capacity) >= log->fFullPct) {
        ring->saveNum = static_cast<uint32_t>(static_cast<float>(ring->number) * log->fSavePct);
        SaveOneTypeLog(log);
    }
    return PLOG_OK;
}

extern "C" uint32_t SaveToFileById(uint16_t logId)
{
    PLOG_PRINT(3, "save log id:%u", logId);
    WriteLock lock;
    CustomList *list = g_list.load();
    if (logId == 0u) {
        if (list == nullptr) {
            return PLOG_OK;
        }
        for (PlogCustomLog *log = list->head; log != nullptr; log = log->next) {
            if (log->cache != nullptr) {
                log->cache->saveNum = log->cache->number;
                SaveOneTypeLog(log);
            }
        }
        return PLOG_OK;
    }
    PlogCustomLog *log = FindLogById(logId);
    if (log == nullptr || log->cache == nullptr) {
        PLOG_PRINT(1, "SaveToFileById:%u not exist", logId);
        return PLOG_ERR_FAIL;
    }
    log->cache->saveNum = log->cache->number;
    SaveOneTypeLog(log);
    return PLOG_OK;
}

void PlogCustomResetForTest()
{
    CustomList *list = g_list.exchange(nullptr);
    if (list != nullptr) {
        PlogCustomLog *log = list->head;
        while (log != nullptr) {
            PlogCustomLog *next = log->next;
            PlogFree(log);
            log = next;
        }
        PlogFree(list);
    }
    if (g_ring != nullptr) {
        PlogFree(g_ring->start);
        PlogFree(g_ring);
        g_ring = nullptr;
    }
    memset(g_idTable, 0, sizeof(g_idTable));
    g_nextLogId = 255u;
}
