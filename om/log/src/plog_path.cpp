/* Log paths, the new-file name builder and the thin file wrappers of the log service. */
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <time.h>

#include <atomic>

#include "boundsafe.h"
#include "plog_internal.h"
#include "vyra_om_log_config.h"
#include "vyra_os_time.h"

namespace {

constexpr size_t kMaxOsPath = 260u;
constexpr size_t kStampLen = 384u;
constexpr size_t kNameWorkLen = 768u;

std::atomic<int64_t (*)(void)> g_clock{nullptr};

/* Last time stamp text and the counter of files created within that second. */
char g_lastStamp[kStampLen];
uint32_t g_nameSeq = 0u;

bool EndsWithSep(const char *path)
{
    size_t n = strlen(path);
    return n > 0u && path[n - 1u] == '/';
}

}  // namespace

void PlogSetClockForTest(int64_t (*now)(void))
{
    g_clock.store(now);
}

int64_t PlogNow(void)
{
    auto clock = g_clock.load();
    return clock != nullptr ? clock() : static_cast<int64_t>(time(nullptr));
}

void PlogPathResetForTest()
{
    memset(g_lastStamp, 0, sizeof(g_lastStamp));
    g_nameSeq = 0u;
}

extern "C" uint32_t GetLogFilePath(char *buf, uint32_t size, uint32_t brief)
{
    if (buf == nullptr) {
        PLOG_PRINT(1, "path is null");
        return PLOG_ERR_FAIL;
    }
    LogForceProperties props;
    memset(&props, 0, sizeof(props));
    if (VyraOmLogForceGetProperties(&props) != 0u) {
        PLOG_PRINT(1, "call VyraOmLogForceGetProperties failed");
        return PLOG_ERR_FAIL;
    }
    props.appDataPath[sizeof(props.appDataPath) - 1u] = '\0';
    if (props.appDataPath[0] == '\0') {
        PLOG_PRINT(1, "get appDataPath failed");
        return PLOG_ERR_FAIL;
    }
    int n;
    if (brief != 0u) {
        n = sprintf_s(buf, size, "%s", props.appDataPath);
    } else {
        n = sprintf_s(buf, size, "%s%s%s", props.appDataPath, EndsWithSep(props.appDataPath) ? "" : "/",
                      "vyralog");
    }
    if (n < 0) {
        PLOG_PRINT(1, "sprintf_s failed");
        return PLOG_ERR_FAIL;
    }
    return PLOG_OK;
}

extern "C" uint32_t GetLogFileFinalPath(char *buf, uint32_t size, uint32_t brief)
{
    if (buf == nullptr) {
        PLOG_PRINT(1, "path is null");
        return PLOG_ERR_FAIL;
    }
    char root[PLOG_ROOT_BUF_LEN];
    if (GetLogFilePath(root, sizeof(root), brief) != PLOG_OK) {
        return PLOG_ERR_FAIL;
    }
    int n = sprintf_s(buf, size, "%s%s%s", root, EndsWithSep(root) ? "" : "/", "logout");
    if (n < 0) {
        PLOG_PRINT(1, "snprint_s failed %d", n);
        return PLOG_ERR_FAIL;
    }
    return PLOG_OK;
}

extern "C" int32_t PlogMkDirRecursive(const char *path)
{
    if (path == nullptr || path[0] == '\0' || strlen(path) >= PLOG_ROOT_BUF_LEN) {
        return -1;
    }
    char work[PLOG_ROOT_BUF_LEN];
    (void)strcpy_s(work, sizeof(work), path);
    /* Each prefix ending at a separator is a parent; the empty prefix of an absolute path is
     * the file-system root and is skipped. */
    for (size_t i = 1u; work[i] != '\0'; ++i) {
        if (work[i] != '/') {
            continue;
        }
        work[i] = '\0';
        if (OsAccess(work, 0) != 0 && OsMkDir(work, 0750) != 0 && errno != EEXIST) {
            return -1;
        }
        work[i] = '/';
    }
    if (OsAccess(work, 0) == 0) {
        return 0;
    }
    if (OsMkDir(work, 0750) == 0 || errno == EEXIST) {
        return 0;
    }
    return -1;
}

extern "C" uint32_t PlogMakeLogRoot(char *buf)
{
    if (GetLogFilePath(buf, PLOG_ROOT_BUF_LEN, PlogGetBriefMode()) != PLOG_OK) {
        PLOG_PRINT(1, "GetLogFilePath fail");
        return PLOG_ERR_FAIL;
    }
    if (OsAccess(buf, 0) == 0) {
        return PLOG_OK;
    }
    if (PlogMkDirRecursive(buf) != 0) {
        PLOG_PRINT(1, "mkdir fail");
        return PLOG_ERR_FAIL;
    }
    return PLOG_OK;
}

extern "C" uint32_t PLOG_BuildNewFileName(const char *folder, uint32_t size, char *out)
{
    if (folder == nullptr || out == nullptr) {
        return PLOG_ERR_PARA;
    }
    char work[kNameWorkLen];
    if (strcpy_s(work, sizeof(work), folder) != EOK) {
        PLOG_PRINT(1, "strcpy_s error!");
        return PLOG_ERR_FAIL;
    }
    if (work[0] != '\0' && !EndsWithSep(work) && strcat_s(work, sizeof(work), "/") != EOK) {
        PLOG_PRINT(1, "strcpy_s error!");
        return PLOG_ERR_FAIL;
    }
    int64_t now = PlogNow();
    struct tm tmv;
    memset(&tmv, 0, sizeof(tmv));
    char stamp[kStampLen] = {0};
    if (OsLocalTimeS(&tmv, &now) != nullptr) {
        (void)OsStrFtime(stamp, kStampLen - 1u, "log%Y%m%d%H%M%S", &tmv);
    }
    if (strcmp(stamp, g_lastStamp) != 0) {
        if (strcpy_s(g_lastStamp, sizeof(g_lastStamp), stamp) != EOK) {
            return PLOG_ERR_FAIL;
        }
        g_nameSeq = 0u;
    } else {
        g_nameSeq = (g_nameSeq + 1u) % 100u;
    }
    char seq[kStampLen];
    if (sprintf_s(seq, sizeof(seq), "%03u.dat", g_nameSeq) < 0) {
        return PLOG_ERR_FAIL;
    }
    if (strcat_s(work, sizeof(work), stamp) != EOK || strcat_s(work, sizeof(work), seq) != EOK) {
        return PLOG_ERR_FAIL;
    }
    if (size == 0u || strlen(work) > size - 1u) {
        return PLOG_ERR_NAME_FIT;
    }
    return strcpy_s(out, size, work) == EOK ? PLOG_OK : PLOG_ERR_FAIL;
}

extern "C" uint32_t PLOG_FindFirstLogFile(OsDir *dir, const char *folder, char *name, int64_t *mtime,
                                          uint32_t *size)
{
    if (dir == nullptr || folder == nullptr || name == nullptr) {
        return PLOG_ERR_PARA;
    }
    OsDirent *ent;
    for (;;) {
        ent = OsReadDir(dir);
        if (ent == nullptr) {
            name[0] = '\0';
            return PLOG_OK;
        }
        PLOG_PRINT(1, "dirp->d_name %s", ent->d_name);
        if (strcmp(ent->d_name, ".") != 0 && strcmp(ent->d_name, "..") != 0 &&
            strncmp(ent->d_name, "log", 3) == 0) {
            break;
        }
    }
    if (strlen(folder) + strlen(ent->d_name) >= PLOG_PATH_LEN) {
        return PLOG_ERR_NAME_FIT;
    }
    if (strcpy_s(name, PLOG_PATH_LEN, folder) != EOK) {
        PLOG_PRINT(1, "strcpy_s error!");
        return PLOG_ERR_FAIL;
    }
    if (strcat_s(name, PLOG_PATH_LEN, ent->d_name) != EOK) {
        PLOG_PRINT(1, "strcat_s error!");
        return PLOG_ERR_FAIL;
    }
    OsStat st;
    if (OsGetStat(name, &st) != 0) {
        return PLOG_ERR_STAT;
    }
    if (mtime != nullptr) {
        *mtime = st.mtime;
    }
    if (size != nullptr) {
        *size = static_cast<uint32_t>(st.size);
    }
    return PLOG_OK;
}

extern "C" uint32_t PLOG_FileRemove(const char *path)
{
    return OsRemove(path) == 0 ? PLOG_OK : PLOG_ERR_REMOVE;
}

extern "C" uint32_t PLOG_FileCreate(const char *path)
{
    int fd = OsCreat(path, 0600);
    if (fd < 0) {
        return PLOG_ERR_CREATE;
    }
    (void)OsClose(fd);
    return PLOG_OK;
}

extern "C" uint32_t PLOG_FileOpen(const char *path, const char *mode, FILE **out)
{
    if (out == nullptr || path == nullptr || strlen(path) > kMaxOsPath) {
        return PLOG_ERR_OPEN;
    }
    *out = nullptr;
    if (mode != nullptr && (mode[0] == 'a' || mode[0] == 'w')) {
        /* A stream open creates with the umask's mode: make a missing file first, owner-only
         * like every file of the service (an existing file keeps its mode and content). */
        int fd = OsOpen(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            return PLOG_ERR_OPEN;
        }
        (void)OsClose(fd);
    }
    *out = OsFopen(path, mode);
    return *out == nullptr ? PLOG_ERR_OPEN : PLOG_OK;
}

extern "C" uint32_t PLOG_FileRead(FILE *fp, void *buf, uint32_t len)
{
    return OsFread(buf, len, 1u, fp) == 1u ? PLOG_OK : PLOG_ERR_READ;
}

extern "C" uint32_t PLOG_FileGets(FILE *fp, char *buf, uint32_t size)
{
    if (buf == nullptr || size == 0u) {
        return PLOG_ERR_FAIL;
    }
    return OsFgets(buf, static_cast<int>(size), fp) == nullptr ? PLOG_ERR_READ : PLOG_OK;
}

extern "C" uint32_t PLOG_FileSeek(FILE *fp, long offset, int origin)
{
    return OsFseek(fp, offset, origin) == 0 ? PLOG_OK : PLOG_ERR_SEEK;
}

extern "C" uint32_t PLOG_FileSeekGets(FILE *fp, long offset, char *buf, uint32_t size)
{
    if (OsFseek(fp, offset, SEEK_SET) != 0) {
        PLOG_PRINT(1, "PLOG_FileSeek err:%d", errno);
        return PLOG_ERR_SEEK;
    }
    if (buf == nullptr || size == 0u || OsFgets(buf, static_cast<int>(size), fp) == nullptr) {
        PLOG_PRINT(1, "PLOG_FileGets err:%d", errno);
        return PLOG_ERR_READ;
    }
    return PLOG_OK;
}

extern "C" uint32_t PLOG_FileWrite(FILE *fp, const void *buf, uint32_t len)
{
    if (buf == nullptr || len == 0u) {
        return PLOG_ERR_FAIL;
    }
    return OsFwrite(buf, len, 1u, fp) == 1u ? PLOG_OK : PLOG_ERR_WRITE;
}

extern "C" void PLOG_FileClose(FILE *fp)
{
    if (fp != nullptr) {
        (void)OsFclose(fp);
    }
}

extern "C" int PlogGetFileSize(const char *path, uint32_t *size)
{
    return OsGetFileSize(path, size);
}

extern "C" uint32_t PLOG_OpenDir(OsDir **out, const char *path)
{
    if (out == nullptr) {
        return PLOG_ERR_OPENDIR;
    }
    *out = OsOpenDir(path);
    return *out == nullptr ? PLOG_ERR_OPENDIR : PLOG_OK;
}

extern "C" uint32_t PLOG_CloseDir(OsDir *dir)
{
    return OsCloseDir(dir) == 0 ? PLOG_OK : PLOG_ERR_CLOSEDIR;
}

extern "C" uint32_t PLOG_RewindDir(OsDir *dir)
{
    if (dir == nullptr) {
        return PLOG_ERR_PARA;
    }
    OsRewindDir(dir);
    return PLOG_OK;
}

extern "C" void PLOG_AddPathSep(char *path, uint32_t size)
{
    if (path == nullptr || path[0] == '\0' || EndsWithSep(path)) {
        return;
    }
    (void)strcat_s(path, size, "/");
}
