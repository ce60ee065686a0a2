/* Start-up of the log store: resume the files and the sequence numbers left by earlier runs. */
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "boundsafe.h"
#include "plog_internal.h"

namespace {

constexpr uint32_t kDirPathLimit = 381u;
constexpr uint32_t kNameLimit = 371u;

struct RangePick {
    bool used = false;
    uint32_t label = 0u;
    uint32_t size = 0u;
    int64_t mtime = 0;
    char name[PLOG_PATH_LEN] = {0};
};

uint32_t ScanOneType(uint32_t type)
{
    PlogDir *dir = &g_plogMemBuff->astDir[type];
    char path[PLOG_PATH_LEN + 1];
    (void)strcpy_s(path, sizeof(path), dir->acPath);
    PLOG_AddPathSep(path, sizeof(path));
    if (strlen(path) >= kDirPathLimit) {
        PLOG_PRINT(1, "config file path's length too long!");
        return PLOG_ERR_NAME_FIT;
    }
    PLOG_PRINT(3, "when init , open dir to read file info %s", path);
    OsDir *dirp = nullptr;
    uint32_t ret = PLOG_OpenDir(&dirp, path);
    if (ret != PLOG_OK) {
        PLOG_PRINT(1, "Open Dir Fail!");
        return ret;
    }
    RangePick ranges[3];
    uint32_t total = 0u;
    uint32_t files = 0u;
    size_t pathLen = strlen(path);
    for (;;) {
        char name[PLOG_PATH_LEN];
        int64_t mtime = 0;
        uint32_t size = 0u;
        ret = PLOG_FindFirstLogFile(dirp, path, name, &mtime, &size);
        if (ret != PLOG_OK) {
            PLOG_PRINT(1, "when init dir data, Get next file fail!, err num=%x", ret);
            (void)PLOG_CloseDir(dirp);
            return PLOG_ERR_STAT;
        }
        if (name[0] == '\0') {
            break;
        }
        if (size == 0u) {
            if (PLOG_FileRemove(name) != PLOG_OK) {
                PLOG_PRINT(1, "remove file failed");
            }
            continue;
        }
        total += size;
        files++;
        uint32_t label = 0u;
        ret = LogGetFileIndexLabel(name + pathLen, &label);
        if (ret != PLOG_OK) {
            PLOG_PRINT(1, "get log file index label err!");
            (void)PLOG_CloseDir(dirp);
            return ret;
        }
        if (label > PLOG_FILE_NO_MAX) {
            continue;
        }
        RangePick &r = ranges[label < 3333u ? 0 : (label < 6666u ? 1 : 2)];
        if (!r.used || label >= r.label) {
            r.used = true;
            r.label = label;
            r.size = size;
            r.mtime = mtime;
            (void)strcpy_s(r.name, sizeof(r.name), name);
        }
    }
    bool lo = ranges[0].used, mid = ranges[1].used, hi = ranges[2].used;
    const RangePick *cur = nullptr;
    if (lo && !mid) {
        cur = &ranges[0];
    } else if (mid && !hi) {
        cur = &ranges[1];
    } else if (hi && !lo) {
        cur = &ranges[2];
    } else if (lo && mid && hi) {
        /* All three ranges occupied: the labels give no order, the newest file is current. */
        cur = &ranges[0];
        for (const RangePick &r : ranges) {
            if (r.mtime > cur->mtime) {
                cur = &r;
            }
        }
    }
    if (cur == nullptr) {
        dir->acPreFName[0] = '\0';
        dir->ulPreFSize = 0u;
    } else {
        dir->ulPreDirSize = total;
        dir->ulPreFileNum = files;
        (void)strcpy_s(dir->acPreFName, sizeof(dir->acPreFName), cur->name);
        dir->ulPreFSize = cur->size;
        g_plogMemBuff->ulFileNo[type] = cur->label == PLOG_FILE_NO_MAX ? 0u : cur->label + 1u;
        PLOG_PRINT(3, "pstShmBuff->stLogConfig.ulFileNo[%d] %u.", static_cast<int>(type),
                   g_plogMemBuff->ulFileNo[type]);
    }
    (void)PLOG_CloseDir(dirp);
    PLOG_PRINT(3, "when init , get new file name=[%s], size=[%u]", dir->acPreFName, dir->ulPreFSize);
    PLOG_PRINT(3, "dir presize is %u.", dir->ulPreDirSize);
    if (dir->ulFileSize == 0u) {
        PLOG_PRINT(1, "div failed!");
        return PLOG_ERR_DIV;
    }
    if (dir->ulPreDirSize > dir->ulDirSize || dir->ulPreFileNum > PlogStandardFileNum(dir)) {
        uint32_t amount = dir->ulPreFileNum > PlogStandardFileNum(dir) ? 0u : dir->ulPreDirSize - dir->ulDirSize;
        ret = LOG_DelDirSize(dir, amount);
        if (ret != PLOG_OK) {
            PLOG_PRINT(1, "when init dir data, del file fail!, err num=%x", ret);
            return ret;
        }
    }
    return PLOG_OK;
}

/* "[<name> <seq>]" of an operation or system line, then three more ']'. */
bool ParseSeq(const char *line, const char *moduleField, uint32_t *seq)
{
    /* The number follows the last blank: a module name may hold blanks itself. */
    const char *blank = strrchr(moduleField, ' ');
    if (blank == nullptr || blank - moduleField >= static_cast<ptrdiff_t>(PLOG_MODULE_NAME_LEN)) {
        return false;
    }
    const char *num = blank + 1;
    size_t numLen = strlen(num);
    if (numLen == 0u || numLen >= 11u) {
        if (numLen >= 11u) {
            PLOG_PRINT(1, "LogInitSeqLogParseStringEx para too long err!");
        }
        return false;
    }
    uint64_t v = 0u;
    for (size_t i = 0u; i < numLen; ++i) {
        if (num[i] < '0' || num[i] > '9') {
            return false;
        }
        v = v * 10u + static_cast<uint64_t>(num[i] - '0');
    }
    if (v > 0xFFFFFFFFull) {
        return false;
    }
    /* The module field's own ']' and three more must follow it in the line. */
    const char *at = strstr(line, moduleField);
    if (at == nullptr) {
        return false;
    }
    at += strlen(moduleField);
    for (int i = 0; i < 4; ++i) {
        at = strchr(at, ']');
        if (at == nullptr) {
            return false;
        }
        at++;
    }
    *seq = static_cast<uint32_t>(v);
    return true;
}

}  // namespace

extern "C" uint32_t LogInitDirData(void)
{
    for (uint32_t i = 0u; i < PLOG_TYPE_NUM; ++i) {
        uint32_t ret = ScanOneType(i);
        if (ret != PLOG_OK) {
            return ret;
        }
    }
    return PLOG_OK;
}

extern "C" uint32_t LogInitSeqFromLogFile(const char *name, const char *path)
{
    if (name == nullptr || path == nullptr) {
        PLOG_PRINT(1, "LogInitSeqFromLogFile input para err");
        return PLOG_ERR_NULL_ARG;
    }
    size_t nameLen = strlen(name);
    size_t pathLen = strlen(path);
    if (nameLen > kNameLimit || nameLen <= pathLen) {
        PLOG_PRINT(1, "name[%s] too long!", name);
        return PLOG_ERR_PARA;
    }
    if (PlogIsClosedLogName(name, static_cast<uint32_t>(pathLen))) {
        PLOG_PRINT(1, "name[%s] had add lognum!", name);
        return PLOG_OK;
    }
    FILE *fp = nullptr;
    if (PLOG_FileOpen(name, "a+", &fp) != PLOG_OK) {
        PLOG_PRINT(1, "PLOG_FileOpen err!");
        return PLOG_ERR_OPEN;
    }
    if (PLOG_FileSeek(fp, 0, SEEK_SET) != PLOG_OK) {
        PLOG_PRINT(1, "PLOG_FileSeek err!");
        PLOG_FileClose(fp);
        return PLOG_ERR_OPEN;
    }
    PlogPrivBuf *entry = nullptr;
    if (LogGetValidPrivateBuffer(g_plogMemBuff, &entry) != PLOG_OK) {
        PLOG_PRINT(1, "LogGetValidPrivateBuffer err");
        PLOG_FileClose(fp);
        return PLOG_ERR_NOMEM;
    }
    uint32_t parsed = 0u;
    PlogReadLogLines(
        fp, entry->data, g_plogMemBuff->ulMaxLogLen + 128u,
        [](const char *line, void *ctx) {
            char module[PLOG_MODULE_FIELD_LEN];
            uint32_t seq = 0u;
            uint32_t ret = LogParseStringEx(line, nullptr, nullptr, nullptr, module, sizeof(module));
            if (ret != PLOG_OK || !ParseSeq(line, module, &seq)) {
                PLOG_PRINT(4, "LogInitSeqLogParseStringEx ret = 0x%x", ret == PLOG_OK ? PLOG_ERR_PARA : ret);
                return;
            }
            ++*static_cast<uint32_t *>(ctx);
            if (seq >= g_plogMemBuff->ulNextLogSeqNo) {
                g_plogMemBuff->ulNextLogSeqNo = seq >= 0xFFFFFFFEu ? 1u : seq + 1u;
                PLOG_PRINT(4, "LogInitSeqLogParseStringEx set seq sucess. value: %d",
                           static_cast<int>(g_plogMemBuff->ulNextLogSeqNo));
            }
        },
        &parsed);
    LogFreePrivateBuffer(entry);
    PLOG_FileClose(fp);
    if (parsed == 0u) {
        PLOG_PRINT(1, "ulLogCount == 0!");
        PLOG_PRINT(1, "LogInitSeqGetNewestLog para err!");
        return PLOG_ERR_OPEN;
    }
    return PLOG_OK;
}

extern "C" uint32_t LogBaseInit(uint32_t scan)
{
    if (PlogStoreConfigured() == 0u) {
        PLOG_PRINT(1, "log config is moudel not inited.");
        return PLOG_ERR_PARA;
    }
    if (g_plogMemBuff == nullptr) {
        PLOG_PRINT(1, "get share memory buff err!");
        return PLOG_ERR_PARA;
    }
    if (g_plogMemBuff->ulMaxLogLen == 0u) {
        PLOG_PRINT(1, "have not configured[%d][%d]", 0, 0);
        return PLOG_ERR_PARA;
    }
    if (scan != 0u) {
        uint32_t ret = LogInitDirData();
        if (ret != PLOG_OK) {
            PLOG_PRINT(1, "Init Dir Data failed . ret = 0x%x", ret);
            return ret;
        }
    }
    g_plogMemBuff->ulNextLogSeqNo = 1u;
    for (uint32_t type = 0u; type < 2u; ++type) {
        PlogDir *dir = &g_plogMemBuff->astDir[type];
        char path[PLOG_PATH_LEN + 1];
        (void)strcpy_s(path, sizeof(path), dir->acPath);
        PLOG_AddPathSep(path, sizeof(path));
        if (LogInitSeqFromLogFile(dir->acPreFName, path) != PLOG_OK) {
            PLOG_PRINT(1, type == 0u ? "LogInitSeqFromLogFile by operation log failed!"
                                     : "LogInitSeqFromLogFile by system log failed!");
        }
    }
    if (g_plogMemBuff->ulInitFlag == 1u) {
        PLOG_PRINT(1, "log module has initialized");
        return PLOG_ERR_PARA;
    }
    g_plogMemBuff->ulInitFlag = 1u;
    PLOG_PRINT(1, "Start PLog time = %d", static_cast<int>(PlogNow()));
    return PLOG_OK;
}
