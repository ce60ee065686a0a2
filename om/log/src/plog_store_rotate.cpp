/* The log store's rotation: a file's index label, the oldest files deleted until a folder is
 * within its size and file count, and expired files removed. */

#include "plog_store_internal.h"

using namespace plog_store;

namespace {

constexpr uint32_t kLabelLow = 3333u;
constexpr uint32_t kLabelHigh = 6666u;
/* More digits than this make a label above 9999, which no range holds. */
constexpr int kLabelDigitsMax = 5;

/* The oldest type log file in an open folder, by its label range; removed, its size returned. */
uint32_t LogDelOldestFile(OsDir *dirp, const char *path, const char *current, uint32_t *removed)
{
    if (strlen(path) >= PLOG_PATH_LEN) {
        PLOG_PRINT(1, "path too long!");
        return PLOG_ERR_PARA;
    }
    struct Pick {
        bool used = false;
        uint32_t label = 0u;
        uint32_t size = 0u;
        char name[PLOG_PATH_LEN];
    } ranges[3];
    bool brief = PlogGetBriefMode() != 0u;
    (void)PLOG_RewindDir(dirp);
    OsDirent *ent;
    while ((ent = OsReadDir(dirp)) != nullptr) {
        const char *n = ent->d_name;
        if (strcmp(n, ".") == 0 || strcmp(n, "..") == 0 || strncmp(n, "log", 3) != 0) {
            continue;
        }
        if (!brief && (strstr(n, PLOG_FILE_VERSION) == nullptr || strlen(n) < 32u)) {
            continue;
        }
        uint32_t label = 0u;
        uint32_t ret = LogGetFileIndexLabel(n, &label);
        if (ret != PLOG_OK) {
            PLOG_PRINT(1, "get log file index label err!");
            return ret;
        }
        if (label > PLOG_FILE_NO_MAX) {
            continue;
        }
        char full[PLOG_PATH_LEN];
        if (sprintf_s(full, sizeof(full), "%s%s", path, n) < 0 || strcmp(full, current) == 0) {
            continue; /* the current file is never the oldest: lines still go into it */
        }
        Pick &r = ranges[label < kLabelLow ? 0 : (label < kLabelHigh ? 1 : 2)];
        if (!r.used || label < r.label) {
            OsStat st;
            r.used = true;
            r.label = label;
            r.size = OsGetStat(full, &st) == 0 ? static_cast<uint32_t>(st.size) : 0u;
            (void)strcpy_s(r.name, sizeof(r.name), full);
        }
    }
    int pick;
    bool lo = ranges[0].used, mid = ranges[1].used, hi = ranges[2].used;
    if (!lo && !mid && !hi) {
        return PLOG_ERR_NO_OLD_FILE;
    } else if (lo && hi && !mid) {
        pick = 2; /* the numbers wrapped past 9999: the high range is older */
    } else if (lo) {
        pick = 0;
    } else if (mid) {
        pick = 1;
    } else {
        pick = 2;
    }
    if (OsRemove(ranges[pick].name) != 0) {
        PLOG_PRINT(1, "remove file failed");
        return PLOG_ERR_REMOVE;
    }
    PLOG_PRINT(3, "remove old file ,name = %s, size = %u", ranges[pick].name, ranges[pick].size);
    *removed = ranges[pick].size;
    return PLOG_OK;
}

}  // namespace

extern "C" uint32_t LogGetFileIndexLabel(const char *namePart, uint32_t *label)
{
    if (namePart == nullptr || label == nullptr) {
        return PLOG_ERR_PARA;
    }
    bool brief = PlogGetBriefMode() != 0u;
    const char *mark = strstr(namePart, brief ? "log" : "log" PLOG_FILE_VERSION);
    if (mark == nullptr) {
        PLOG_PRINT(1, "log file type is old or err!");
        return PLOG_ERR_PARA;
    }
    /* The number is written with at least two (brief) or four digits and grows to four: read
     * every digit up to the extension or the line-count mark. */
    size_t pos = brief ? 20u : 24u;
    if (strlen(mark) <= pos) {
        return PLOG_ERR_FAIL;
    }
    const char *digits = mark + pos;
    int width = 0;
    while (width < kLabelDigitsMax && Digits(digits + width, 1)) {
        ++width;
    }
    if (width == 0) {
        return PLOG_ERR_FAIL;
    }
    *label = static_cast<uint32_t>(Num(digits, width));
    return PLOG_OK;
}

extern "C" uint32_t LOG_DelDirSize(PlogDir *dir, uint32_t bytes)
{
    return PlogDelDirSizeTo(dir, bytes, PlogStandardFileNum(dir));
}

uint32_t PlogDelDirSizeTo(PlogDir *dir, uint32_t bytes, uint32_t maxFiles)
{
    if (dir == nullptr) {
        PLOG_PRINT(1, "LOG_DelDirSize argument err!");
        return PLOG_ERR_PARA;
    }
    if (dir->ulFileSize == 0u) {
        PLOG_PRINT(1, "div failed!");
        return PLOG_ERR_DIV;
    }
    char path[PLOG_PATH_LEN + 1];
    (void)strcpy_s(path, sizeof(path), dir->acPath);
    PLOG_AddPathSep(path, sizeof(path));
    if (bytes == 0u && dir->ulPreFileNum <= maxFiles) {
        return PLOG_OK;
    }
    OsDir *dirp = nullptr;
    if (PLOG_OpenDir(&dirp, path) != PLOG_OK) {
        PLOG_PRINT(1, "open dir failed. return ");
        return PLOG_ERR_OPENDIR;
    }
    uint32_t freed = 0u;
    uint32_t ret = PLOG_OK;
    while (freed < bytes || dir->ulPreFileNum > maxFiles) {
        uint32_t size = 0u;
        ret = LogDelOldestFile(dirp, path, dir->acPreFName, &size);
        if (ret == PLOG_ERR_NO_OLD_FILE) {
            /* Nothing but the current file is left: the counts were off (files removed behind
             * the service's back). Count what is there instead of failing every later save. */
            bool current = dir->acPreFName[0] != '\0';
            PLOG_PRINT(2, "only the current file is left, count %u size %u corrected", dir->ulPreFileNum,
                       dir->ulPreDirSize);
            dir->ulPreFileNum = current ? 1u : 0u;
            dir->ulPreDirSize = current ? dir->ulPreFSize : 0u;
            ret = PLOG_OK;
            break;
        }
        if (ret != PLOG_OK) {
            PLOG_PRINT(1, "del old file failed. return %u", ret);
            break;
        }
        freed += size;
        dir->ulPreDirSize = dir->ulPreDirSize > size ? dir->ulPreDirSize - size : 0u;
        dir->ulPreFileNum = dir->ulPreFileNum > 0u ? dir->ulPreFileNum - 1u : 0u;
    }
    (void)PLOG_CloseDir(dirp);
    return ret;
}

extern "C" uint32_t LogDelExpiredFiles(void)
{
    uint32_t last = PLOG_OK;
    for (uint32_t i = 0u; i < PLOG_TYPE_NUM; ++i) {
        uint32_t ret = StoreState();
        if (ret != PLOG_OK) {
            return ret;
        }
        PlogDir *dir = &g_plogMemBuff->astDir[i];
        char path[PLOG_PATH_LEN + 1];
        if (strcpy_s(path, sizeof(path), dir->acPath) != EOK) {
            return PLOG_ERR_PRINT;
        }
        PLOG_AddPathSep(path, sizeof(path));
        OsDir *dirp = OsOpenDir(path);
        if (dirp == nullptr) {
            PLOG_PRINT(1, "opendir err!");
            ret = PLOG_ERR_OPENDIR;
        } else {
            int64_t now = PlogNow();
            OsDirent *ent;
            while ((ent = OsReadDir(dirp)) != nullptr) {
                if (strcmp(ent->d_name, ".") == 0 || strcmp(ent->d_name, "..") == 0) {
                    continue;
                }
                char full[PLOG_PATH_LEN];
                int n = snprintf(full, sizeof(full), "%s%s", path, ent->d_name);
                if (n < 0 || static_cast<size_t>(n) >= sizeof(full)) {
                    PLOG_PRINT(1, "snprintf_s err:%d", n);
                    break;
                }
                OsStat st;
                if (OsGetStat(full, &st) != 0 || now - st.mtime < PLOG_EXPIRE_SECONDS) {
                    continue;
                }
                if (OsRemove(full) != 0) {
                    continue;
                }
                uint32_t size = static_cast<uint32_t>(st.size);
                dir->ulPreDirSize = dir->ulPreDirSize > size ? dir->ulPreDirSize - size : 0u;
                if (dir->ulPreFileNum > 0u) {
                    dir->ulPreFileNum--;
                    if (dir->ulPreFileNum == 0u) {
                        dir->ulPreFSize = 0u;
                        dir->acPreFName[0] = '\0';
                    }
                }
            }
            (void)OsCloseDir(dirp);
        }
        PLOG_PRINT(3, "del log file ret:%u", ret);
        last = ret;
    }
    return last;
}
