/* The text dump of the log store's state and newest lines. */
#include <stdarg.h>
#include <string.h>

#include "boundsafe.h"
#include "plog_internal.h"

namespace {

/* Appends to the dump; a text that does not fit is cut and gives false. */
bool Append(char *buf, uint32_t size, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
bool Append(char *buf, uint32_t size, const char *fmt, ...)
{
    size_t len = strnlen(buf, size);
    if (len >= size) {
        return false;
    }
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf + len, size - len, fmt, ap);
    va_end(ap);
    if (n < 0 || static_cast<size_t>(n) >= size - len) {
        PLOG_PRINT(1, "sprintf_s failed, ret = %d", -1);
        return false;
    }
    return true;
}

bool Full(const char *buf, uint32_t size, const char *text)
{
    if (strnlen(buf, size) >= size) {
        PLOG_PRINT(1, "%s", text);
        return true;
    }
    return false;
}

/* The newest line of a type: its newest cached record, else the last line of its file. */
bool NewestLine(uint32_t type, char *line, uint32_t size)
{
    PlogCache *cache = &g_plogMemBuff->astCache[type];
    PlogDir *dir = &g_plogMemBuff->astDir[type];
    if (cache->num > 0u) {
        uint32_t idx = (cache->ulReadIdx + cache->num - 1u) % cache->ulMaxNum;
        uint32_t len = 0u;
        return LogRecordToLine(PlogCacheSlot(g_plogMemBuff, cache, idx), line, size, &len) == PLOG_OK;
    }
    if (dir->acPreFName[0] == '\0') {
        return false;
    }
    FILE *fp = nullptr;
    if (PLOG_FileOpen(dir->acPreFName, "r", &fp) != PLOG_OK) {
        PLOG_PRINT(1, "open file err:%s", dir->acPreFName);
        return false;
    }
    PlogPrivBuf *tmp = nullptr;
    if (LogGetValidPrivateBuffer(g_plogMemBuff, &tmp) != PLOG_OK) {
        PLOG_PRINT(1, "LogGetValidPrivateBuffer err!");
        PLOG_FileClose(fp);
        return false;
    }
    bool found = false;
    while (PLOG_FileGets(fp, tmp->data, g_plogMemBuff->ulMaxLogLen + 128u) == PLOG_OK) {
        if (tmp->data[0] == '\0') {
            break;
        }
        (void)strncpy_s(line, size, tmp->data, size - 1u);
        found = true;
    }
    LogFreePrivateBuffer(tmp);
    PLOG_FileClose(fp);
    return found;
}

}  // namespace

extern "C" uint32_t GetServerDumpInfo(char *buf, uint32_t size)
{
    if (g_plogMemBuff == nullptr) {
        PLOG_PRINT(1, "g_plogMemBuff NULL");
        return PLOG_ERR_NO_STORE;
    }
    if (PlogStoreConfigured() == 0u && g_plogMemBuff->ulInitFlag != 1u) {
        PLOG_PRINT(1, "log is not inited");
        return PLOG_ERR_NOT_INIT;
    }
    if (buf == nullptr) {
        PLOG_PRINT(1, "GetServerDumpInfo argument err!");
        return PLOG_ERR_PARA;
    }
    if (size == 0u) {
        PLOG_PRINT(1, "buf is full!");
        return PLOG_ERR_BUF_FULL;
    }
    memset(buf, 0, size);
    PlogMemBuff *m = g_plogMemBuff;
    bool ok;
    if (PlogGetBriefMode() == 0u) {
        ok = Append(buf, size,
                    "\nLOG Server Configure Info:\nLOG Version:%s\nLOG FileVersion:%s\n\nLogMaxLen   NextLogSeqNo\n",
                    PLOG_VERSION, PLOG_FILE_VERSION);
    } else {
        ok = Append(buf, size, "\nLOG Server Configure Info:\nLOG Version:%s\nLogMaxLen   NextLogSeqNo\n",
                    PLOG_VERSION);
    }
    if (!ok) {
        return PLOG_ERR_PRINT;
    }
    if (Full(buf, size, "buf is full!")) {
        return PLOG_ERR_BUF_FULL;
    }
    if (!Append(buf, size, "%-10u  %-12u\n", m->ulMaxLogLen, m->ulNextLogSeqNo)) {
        return PLOG_ERR_PRINT;
    }
    if (Full(buf, size, "buf is full")) {
        return PLOG_ERR_BUF_FULL;
    }
    if (!Append(buf, size,
                "\nLOG File Info: \nDirConfigTotalSize(b)  LogFileConfigSize(b)  MaxTotalFile  CurrentFile  "
                "LogPath\n")) {
        return PLOG_ERR_PRINT;
    }
    for (uint32_t i = 0u; i < PLOG_TYPE_NUM; ++i) {
        const PlogDir *d = &m->astDir[i];
        if (d->ulFileSize == 0u) {
            PLOG_PRINT(1, "Get File Number err!\n");
            return PLOG_ERR_PARA;
        }
        if (Full(buf, size, "buf is full !")) {
            return PLOG_ERR_BUF_FULL;
        }
        if (!Append(buf, size, "%-21u  %-20u  %-12u  %-11u  %-128s\n", d->ulDirSize, d->ulFileSize,
                    PlogStandardFileNum(d), d->ulPreFileNum, d->acPath)) {
            return PLOG_ERR_PRINT;
        }
    }
    if (Full(buf, size, "buf is full!")) {
        return PLOG_ERR_BUF_FULL;
    }
    (void)Append(buf, size, "\nLOG Newest File Info: \nFileSize    FileSeq  FileName\n");
    for (uint32_t i = 0u; i < PLOG_TYPE_NUM; ++i) {
        const PlogDir *d = &m->astDir[i];
        if (d->acPreFName[0] == '\0') {
            continue;
        }
        if (Full(buf, size, "buf is full!")) {
            return PLOG_ERR_BUF_FULL;
        }
        if (!Append(buf, size, "%-8u    %-7u  %-64s  \n", d->ulPreFSize, m->ulFileNo[i], d->acPreFName)) {
            return PLOG_ERR_PRINT;
        }
    }
    if (Full(buf, size, "buf is full!")) {
        return PLOG_ERR_BUF_FULL;
    }
    (void)Append(buf, size, "\nOutput Newest LOG \n");
    uint32_t shown = 0u;
    for (uint32_t i = 0u; i < PLOG_TYPE_NUM; ++i) {
        char line[1024] = {0};
        if (!NewestLine(i, line, sizeof(line))) {
            continue;
        }
        if (Full(buf, size, "buf is full!")) {
            return PLOG_ERR_BUF_FULL;
        }
        if (!Append(buf, size, "%u) <%s> Newest Log:\n", shown, LogGetTypeDumpName(static_cast<uint16_t>(i))) ||
            !Append(buf, size, "%s", line)) {
            return PLOG_ERR_PRINT;
        }
        shown++;
    }
    return PLOG_OK;
}
