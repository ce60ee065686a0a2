/* The log store: per-type ring caches, the line format and the rotated, counted log files. */
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <time.h>

#include <memory>
#include <string_view>

#include "boundsafe.h"
#include "plog_internal.h"
#include "plog_line.h"
#include "vyra_os_time.h"

PlogMemBuff *g_plogMemBuff = nullptr;

namespace {

bool g_configured = false;

constexpr uint32_t kMaxLogLenMin = 96u;
constexpr uint32_t kMaxLogLenMax = 1023u;
constexpr uint32_t kPrivExtra = 224u;
constexpr uint32_t kNameLimit = 371u;
constexpr uint32_t kLabelLow = 3333u;
constexpr uint32_t kLabelHigh = 6666u;
/* More digits than this make a label above 9999, which no range holds. */
constexpr int kLabelDigitsMax = 5;
/* Returned by the one-record save step for a record that can never be written. */
constexpr uint32_t kDropRecord = 0xFFFFFFFFu;

const char *const kLevelNames[] = {"critical", "error", "warning", "info", "debug"};
const char *const kTypeNames[] = {"Oper", "System", "Security", "Debug", "Secufunc", "Running", "Except", "Critical"};
const char *const kTypeDumpNames[] = {"operation", "system", "security", "debug",
                                      "running",   "secufunc", "except", "critical"};

uint32_t StoreState()
{
    if (g_plogMemBuff == nullptr) {
        PLOG_PRINT(1, "g_plogMemBuff NULL");
        return PLOG_ERR_NO_STORE;
    }
    if (!g_configured && g_plogMemBuff->ulInitFlag != 1u) {
        PLOG_PRINT(1, "log is not inited");
        return PLOG_ERR_NOT_INIT;
    }
    return PLOG_OK;
}

PlogPrivBuf *PoolEntry(PlogPrivBufPool *pool, uint32_t i)
{
    return reinterpret_cast<PlogPrivBuf *>(reinterpret_cast<char *>(pool) + sizeof(PlogPrivBufPool) +
                                           (size_t)i * pool->stride);
}

size_t RoundUp8(size_t n)
{
    return (n + 7u) & ~static_cast<size_t>(7u);
}

/* Bytes of one type's slot area: its capacity in slots, each slot aligned, and the area a whole
 * number of 8 bytes so that whatever follows it starts aligned for pointers. */
size_t CacheAreaSize(uint32_t cacheSize, uint32_t maxLogLen)
{
    if (maxLogLen == 0u) {
        return RoundUp8(cacheSize);
    }
    return RoundUp8((size_t)(cacheSize / maxLogLen) * PlogSlotStride(maxLogLen));
}

/* RAII holder of one private buffer. */
class PrivBuf {
public:
    PrivBuf() { (void)LogGetValidPrivateBuffer(g_plogMemBuff, &entry_); }
    ~PrivBuf() { LogFreePrivateBuffer(entry_); }
    PrivBuf(const PrivBuf &) = delete;
    PrivBuf &operator=(const PrivBuf &) = delete;
    bool ok() const { return entry_ != nullptr; }
    char *data() const { return entry_->data; }
    uint32_t size() const { return g_plogMemBuff->ulMaxLogLen + kPrivExtra; }

private:
    PlogPrivBuf *entry_ = nullptr;
};

uint32_t TypeIndexOfCache(const PlogCache *cache)
{
    return static_cast<uint32_t>(cache - g_plogMemBuff->astCache);
}

/* Bytes of the stream buffer of a type file: a save of many lines reaches the file in a few
 * large writes instead of one system call per 4 KiB. */
constexpr size_t kFileBufLen = 64u * 1024u;

/* The stream buffers of this thread's saves: one for the file being written, one for a file
 * being counted; made on first use and freed when the thread ends. */
struct SaveBuffers {
    std::unique_ptr<char[]> write;
    std::unique_ptr<char[]> read;
};
thread_local SaveBuffers t_saveBufs;

void UseLargeBuffer(FILE *fp, std::unique_ptr<char[]> &buf)
{
    if (buf == nullptr) {
        buf.reset(new (std::nothrow) char[kFileBufLen]);
    }
    if (buf != nullptr) {
        (void)setvbuf(fp, buf.get(), _IOFBF, kFileBufLen);
    }
}

/* The file a save appends its lines to: opened once per save (created owner-only when missing),
 * lines gathered in this thread's buffer and written in large blocks, closed at the end of the
 * save or when the file changes. Three system calls for a save of many lines. */
class SaveStream {
public:
    SaveStream() = default;
    SaveStream(const SaveStream &) = delete;
    SaveStream &operator=(const SaveStream &) = delete;
    ~SaveStream() { Close(); }

    bool IsOpen() const { return fd_ >= 0; }

    bool Open(const char *path)
    {
        Close();
        if (path == nullptr || strlen(path) > kMaxPathLen) {
            return false;
        }
        if (t_saveBufs.write == nullptr) {
            t_saveBufs.write.reset(new (std::nothrow) char[kFileBufLen]);
            if (t_saveBufs.write == nullptr) {
                return false;
            }
        }
        fd_ = OsOpen(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        used_ = 0u;
        return fd_ >= 0;
    }

    /* false when the lines gathered so far could not be written. */
    bool Write(const char *data, uint32_t len)
    {
        if (len > kFileBufLen - used_ && !Flush()) {
            return false;
        }
        if (len > kFileBufLen) {
            return WriteAll(data, len);
        }
        memcpy(t_saveBufs.write.get() + used_, data, len);
        used_ += len;
        return true;
    }

    void Close()
    {
        if (fd_ >= 0) {
            (void)Flush();
            (void)OsClose(fd_);
            fd_ = -1;
        }
    }

private:
    /* Longest path the file layer takes. */
    static constexpr size_t kMaxPathLen = 260u;

    bool Flush()
    {
        const bool ok = WriteAll(t_saveBufs.write.get(), used_);
        used_ = 0u;
        return ok;
    }

    bool WriteAll(const char *data, size_t len)
    {
        while (len > 0u) {
            const ssize_t n = OsWrite(fd_, data, len);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            data += n;
            len -= static_cast<size_t>(n);
        }
        return true;
    }

    int fd_ = -1;
    size_t used_ = 0u;
};

/* What the service knows of the current file of each type without reading it back: the file it
 * created (name, device and inode), the bytes written into it since, and how many of its lines
 * a count by reading would accept. Every line written is checked as that count would check it;
 * a line it would refuse, a write that failed or a file changed by anyone else (another inode or
 * another size) leaves the count to reading the file as before. */
struct KnownFile {
    bool valid;
    uint64_t dev;
    uint64_t ino;
    uint64_t bytes;
    uint32_t lines;
    char name[PLOG_PATH_LEN];
    /* The part of the last accepted line that the check read: up to the end of the module
     * field. Lines of one second, level, type and module share it; the check reads nothing else
     * of them except the three millisecond digits. */
    size_t seenLen;
    char seen[128];
};
KnownFile g_known[PLOG_TYPE_NUM];
uint32_t g_countReads = 0u;

void KnownFileStart(uint32_t typeIdx, const char *name)
{
    KnownFile &k = g_known[typeIdx];
    OsStat st = {};
    k.valid = OsGetStat(name, &st) == 0 && strcpy_s(k.name, sizeof(k.name), name) == EOK;
    k.dev = st.dev;
    k.ino = st.ino;
    k.bytes = static_cast<uint64_t>(st.size);
    k.lines = 0u;
    k.seenLen = 0u;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

/* Whether the line check accepts a piece of n bytes (NUL-terminated at n). A piece that repeats
 * the bytes the check read of the last accepted one, but for the millisecond digits, is accepted
 * without running it again: the check's verdict depends on those bytes only. */
bool LineReadsBack(KnownFile &k, const char *piece, size_t n)
{
    constexpr size_t kMsAt = 21u;
    constexpr size_t kMsEnd = 24u;
    /* The piece must also go on past that part, as the check needs its line to. */
    if (k.seenLen > kMsEnd && n > k.seenLen && piece[k.seenLen] != '\0' && memcmp(piece, k.seen, kMsAt) == 0 &&
        IsDigit(piece[kMsAt]) && IsDigit(piece[kMsAt + 1]) && IsDigit(piece[kMsAt + 2]) &&
        memcmp(piece + kMsEnd, k.seen + kMsEnd, k.seenLen - kMsEnd) == 0) {
        return true;
    }
    char module[PLOG_MODULE_FIELD_LEN];
    size_t used = 0u;
    if (PlogParseLine(piece, nullptr, nullptr, nullptr, module, sizeof(module), false, &used) != PLOG_OK) {
        return false;
    }
    k.seenLen = used <= sizeof(k.seen) ? used : 0u;
    if (k.seenLen > 0u) {
        memcpy(k.seen, piece, used);
    }
    return true;
}

/* Adds one written line (len bytes, NUL-terminated at len) as a count by reading would see it:
 * pieces of at most pieceMax - 1 bytes, each ending at a line end or where the piece is full. */
void KnownFileAdd(uint32_t typeIdx, const char *line, uint32_t len, uint32_t pieceMax)
{
    KnownFile &k = g_known[typeIdx];
    if (!k.valid) {
        return;
    }
    k.bytes += len;
    if (len == 0u || line[len - 1u] != '\n') {
        /* Every line the store writes ends with a line end, so a piece never spans two writes;
         * anything else is left to reading the file. */
        k.valid = false;
        return;
    }
    char piece[1024u + 128u];
    if (pieceMax < 2u || pieceMax > sizeof(piece)) {
        k.valid = false;
        return;
    }
    const char *at = line;
    size_t left = len;
    while (left > 0u) {
        const size_t most = left < pieceMax - 1u ? left : pieceMax - 1u;
        const void *end = memchr(at, '\n', most);
        const size_t n = end != nullptr ? static_cast<size_t>(static_cast<const char *>(end) - at) + 1u : most;
        const char *text = at;
        if (n != left) {
            memcpy(piece, at, n);
            piece[n] = '\0';
            text = piece;
        }
        if (!LineReadsBack(k, text, n)) {
            k.valid = false;
            return;
        }
        ++k.lines;
        at += n;
        left -= n;
    }
}

/* The line count of the open file fp named name when the service knows it; false when the file
 * has to be read. */
bool KnownFileLines(uint32_t typeIdx, const char *name, FILE *fp, uint32_t *count)
{
    const KnownFile &k = g_known[typeIdx];
    if (!k.valid || k.lines == 0u || strcmp(k.name, name) != 0) {
        return false;
    }
    OsStat st;
    if (OsFStat(OsFileno(fp), &st) != 0 || st.dev != k.dev || st.ino != k.ino ||
        static_cast<uint64_t>(st.size) != k.bytes) {
        return false;
    }
    *count = k.lines;
    return true;
}

/* Closes the current file for good: inserts "_<line count>" before its first '.'. */
uint32_t AddLineCountToName(PlogDir *dir, uint32_t typeIdx)
{
    const char *name = dir->acPreFName;
    size_t pathLen = strlen(dir->acPath);
    size_t nameLen = strlen(name);
    if (nameLen > kNameLimit || nameLen <= pathLen) {
        return PLOG_ERR_OPEN;
    }
    if (OsAccess(name, 0) != 0) {
        /* Removed behind the service (or aged out): there is nothing to close, and opening it
         * would make an empty file whose count fails every later save. */
        PLOG_PRINT(2, "current file [%s] is gone, a new file follows", name);
        dir->ulPreFileNum = dir->ulPreFileNum > 0u ? dir->ulPreFileNum - 1u : 0u;
        dir->ulPreDirSize = dir->ulPreDirSize > dir->ulPreFSize ? dir->ulPreDirSize - dir->ulPreFSize : 0u;
        return PLOG_OK;
    }
    FILE *fp = nullptr;
    if (PLOG_FileOpen(name, "a+", &fp) != PLOG_OK) {
        return PLOG_ERR_OPEN;
    }
    UseLargeBuffer(fp, t_saveBufs.read);
    uint32_t count = 0u;
    uint32_t ret = PLOG_OK;
    if (!KnownFileLines(typeIdx, name, fp, &count)) {
        ++g_countReads;
        ret = LogGetNewestLogInFile(fp, &count);
    }
    PLOG_FileClose(fp);
    g_known[typeIdx].valid = false;
    if (ret != PLOG_OK) {
        return PLOG_ERR_OPEN;
    }
    const char *dot = strchr(name + pathLen, '.');
    if (dot == nullptr) {
        return PLOG_ERR_OPEN;
    }
    char insert[16];
    int n = sprintf_s(insert, sizeof(insert), "_%06u", count);
    if (n < 0 || static_cast<size_t>(n) + strlen(dot) > 12u) {
        return PLOG_ERR_OPEN;
    }
    char newName[PLOG_PATH_LEN];
    size_t head = static_cast<size_t>(dot - name);
    if (head + static_cast<size_t>(n) + strlen(dot) >= sizeof(newName)) {
        return PLOG_ERR_OPEN;
    }
    memcpy(newName, name, head);
    newName[head] = '\0';
    (void)strcat_s(newName, sizeof(newName), insert);
    (void)strcat_s(newName, sizeof(newName), dot);
    if (PLOG_FileCreate(newName) != PLOG_OK) {
        return PLOG_ERR_OPEN;
    }
    (void)PLOG_FileRemove(newName);
    (void)OsRename(name, newName);
    return PLOG_OK;
}

/* Makes the next file of the type current: base name from the builder, then the format mark
 * and the file number. */
uint32_t CreateNewLogFile(PlogDir *dir, uint32_t typeIdx)
{
    char built[PLOG_PATH_LEN];
    if (PLOG_BuildNewFileName(dir->acPath, PLOG_PATH_LEN - 1u, built) != PLOG_OK) {
        PLOG_PRINT(1, "build filename err!");
        return PLOG_ERR_BUILD_NAME;
    }
    if (strlen(built) >= kNameLimit) {
        PLOG_PRINT(1, "file name too long:[%s]", built);
        return PLOG_ERR_CREATE;
    }
    const char *part = built + strlen(dir->acPath);
    const char *logAt = strstr(part, "log");
    const char *dot = logAt != nullptr ? strchr(logAt, '.') : nullptr;
    if (logAt == nullptr || dot == nullptr) {
        PLOG_PRINT(1, "file name invalid:[%s]", built);
        return PLOG_ERR_BUILD_NAME;
    }
    bool brief = PlogGetBriefMode() != 0u;
    char name[PLOG_PATH_LEN];
    int n = sprintf_s(name, sizeof(name), "%.*s%s%.*s%0*u%s", static_cast<int>(logAt + 3 - built), built,
                      brief ? "" : PLOG_FILE_VERSION, static_cast<int>(dot - (logAt + 3)), logAt + 3,
                      brief ? 2 : 4, g_plogMemBuff->ulFileNo[typeIdx], dot);
    if (n < 0) {
        PLOG_PRINT(1, "build filename err!");
        return PLOG_ERR_BUILD_NAME;
    }
    if (PLOG_FileCreate(name) != PLOG_OK) {
        PLOG_PRINT(1, "createfile err:[%s].err=%d", name, errno);
        return PLOG_ERR_CREATE;
    }
    PLOG_PRINT(3, "create new file, name is:%s", name);
    KnownFileStart(typeIdx, name);
    (void)strcpy_s(dir->acPreFName, sizeof(dir->acPreFName), name);
    dir->ulPreFSize = 0u;
    dir->ulPreFileNum++;
    uint32_t &no = g_plogMemBuff->ulFileNo[typeIdx];
    no = (no == PLOG_FILE_NO_MAX) ? 0u : no + 1u;
    return PLOG_OK;
}

/* Writes one cached record into the type's files. */
uint32_t SaveOneRecord(PlogCacheRecord *rec, PlogDir *dir, uint32_t typeIdx, SaveStream *out, char *line,
                       uint32_t lineSize)
{
    uint32_t lineLen = 0u;
    if (LogRecordToLine(rec, line, lineSize, &lineLen) != PLOG_OK) {
        PLOG_PRINT(1, "parse log to string failed.[%s]", PlogRecordText(rec));
        return PLOG_ERR_FORMAT;
    }
    if (rec->textLength >= g_plogMemBuff->ulMaxLogLen || lineLen > dir->ulFileSize) {
        /* Such a record can never fit a file; keeping it would stop the type's saves for good. */
        PLOG_PRINT(1, "log buf too lardge .[%s]", line);
        return kDropRecord;
    }
    if (typeIdx >= PLOG_TYPE_INDEX_BAD) {
        PLOG_PRINT(1, "err type");
        return PLOG_ERR_TYPE;
    }
    if (lineLen == 0u) {
        PLOG_PRINT(1, "logSaveLogsToFile  argument err!");
        return PLOG_ERR_PARA;
    }
    bool needNew = dir->ulPreFileNum == 0u || dir->acPreFName[0] == '\0' ||
                   PlogIsClosedLogName(dir->acPreFName, static_cast<uint32_t>(strlen(dir->acPath)));
    if (dir->ulFileSize == 0u) {
        PLOG_PRINT(1, "div failed!");
        return PLOG_ERR_DIV;
    }
    uint32_t standard = PlogStandardFileNum(dir);
    bool full = !needNew && dir->ulPreFSize + lineLen > dir->ulFileSize;
    /* A line that starts a new file needs room for that file too, so that the directory never
     * holds more than its number of files (the current file always stays). */
    uint32_t maxFiles = standard;
    if ((needNew || full) && maxFiles > 1u) {
        maxFiles--;
    }
    if (dir->ulPreDirSize + lineLen > dir->ulDirSize || dir->ulPreFileNum > maxFiles) {
        uint32_t amount = dir->ulPreFileNum > maxFiles ? 0u : lineLen + dir->ulPreDirSize - dir->ulDirSize;
        uint32_t ret = PlogDelDirSizeTo(dir, amount, maxFiles);
        if (ret != PLOG_OK) {
            PLOG_PRINT(1, "delete file failed. err num is %x", ret);
            return ret;
        }
    }
    if (full) {
        out->Close();
        if (!PlogIsClosedLogName(dir->acPreFName, static_cast<uint32_t>(strlen(dir->acPath)))) {
            if (AddLineCountToName(dir, typeIdx) != PLOG_OK) {
                PLOG_PRINT(1, "addseqtofile failed, name=[%s]", dir->acPreFName);
                return PLOG_ERR_OPEN;
            }
        } else {
            PLOG_PRINT(1, "name[%s] had add lognum!", dir->acPreFName);
        }
        needNew = true;
    }
    if (needNew) {
        out->Close();
        uint32_t ret = CreateNewLogFile(dir, typeIdx);
        if (ret != PLOG_OK) {
            return ret;
        }
    }
    if (!out->IsOpen() && !out->Open(dir->acPreFName)) {
        PLOG_PRINT(1, "open file fail");
        return PLOG_ERR_OPEN;
    }
    if (!out->Write(line, lineLen)) {
        g_known[typeIdx].valid = false;
        PLOG_PRINT(1, "save log to file ret %x", PLOG_ERR_WRITE);
        return PLOG_ERR_WRITE;
    }
    KnownFileAdd(typeIdx, line, lineLen, g_plogMemBuff->ulMaxLogLen + 128u);
    dir->ulPreFSize += lineLen;
    dir->ulPreDirSize += lineLen;
    return PLOG_OK;
}

void ConsumeOldest(PlogCache *cache, PlogCacheRecord *rec)
{
    rec->saved = 1u;
    cache->num--;
    cache->ulReadIdx = (cache->ulReadIdx + 1u) % cache->ulMaxNum;
}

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

bool Digits(const char *s, int n)
{
    for (int i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return false;
        }
    }
    return true;
}

int Num(const char *s, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

}  // namespace

uint32_t PlogStoreConfigured(void)
{
    return g_configured ? 1u : 0u;
}

extern "C" uint32_t LogGetTypeIndex(uint16_t type)
{
    return type < PLOG_TYPE_NUM ? type : PLOG_TYPE_INDEX_BAD;
}

extern "C" const char *LogGetLevelName(uint8_t level)
{
    return level < 5u ? kLevelNames[level] : "Invalid level";
}

extern "C" const char *LogGetTypeName(uint16_t type)
{
    return type < PLOG_TYPE_NUM ? kTypeNames[type] : "Invalid type";
}

extern "C" const char *LogGetTypeDumpName(uint16_t type)
{
    return type < PLOG_TYPE_NUM ? kTypeDumpNames[type] : "";
}

bool PlogIsClosedLogName(const char *fullName, uint32_t pathLen)
{
    size_t len = strlen(fullName);
    if (len >= pathLen && len - pathLen >= PLOG_CLOSED_NAME_PART) {
        return true;
    }
    /* Names of the brief form stay shorter than the threshold even when closed: recognise the
     * "_NNNNNN" line-count mark before the first '.' of the base name. */
    const char *base = strrchr(fullName, '/');
    base = base != nullptr ? base + 1 : fullName;
    const char *dot = strchr(base, '.');
    if (dot == nullptr || dot - base < 7) {
        return false;
    }
    return dot[-7] == '_' && Digits(dot - 6, 6);
}

extern "C" uint32_t LogGetValidPrivateBuffer(PlogMemBuff *buf, PlogPrivBuf **entry)
{
    if (entry == nullptr) {
        return PLOG_ERR_FAIL;
    }
    *entry = nullptr;
    if (buf == nullptr || buf->pool == nullptr || buf->pool->count == 0u) {
        return PLOG_ERR_FAIL;
    }
    PlogPrivBufPool *pool = buf->pool;
    for (uint32_t i = 0u; i < pool->count; ++i) {
        PlogPrivBuf *e = PoolEntry(pool, i);
        if (e->inUse == 0u) {
            e->inUse = 1u;
            e->data = reinterpret_cast<char *>(e) + RoundUp8(sizeof(PlogPrivBuf));
            memset(e->data, 0, pool->dataSize);
            *entry = e;
            return PLOG_OK;
        }
    }
    return PLOG_ERR_FAIL;
}

extern "C" void LogFreePrivateBuffer(PlogPrivBuf *entry)
{
    if (entry != nullptr) {
        entry->inUse = 0u;
    }
}

extern "C" uint32_t VQSP_LOG_Config(const PlogConfig *config)
{
    if (config == nullptr) {
        PLOG_PRINT(1, "invalid param.");
        return PLOG_ERR_PARA;
    }
    if (g_configured) {
        PLOG_PRINT(1, "log is moudel had inited.");
        return PLOG_OK;
    }
    if (config->ulMaxLogLen == 0u) {
        PLOG_PRINT(1, "maxLogLen == 0.");
        return PLOG_ERR_PARA;
    }
    /* Each type's slot area starts aligned for the records and the pool for its pointers,
     * whatever cache sizes the configuration gives (any byte count of the range is accepted). */
    uint64_t cacheTotal = 0u;
    for (uint32_t i = 0u; i < PLOG_TYPE_NUM; ++i) {
        cacheTotal += CacheAreaSize(config->astTypeCfg[i].ulCacheSize, config->ulMaxLogLen);
    }
    size_t dataSize = (size_t)config->ulMaxLogLen + kPrivExtra;
    size_t stride = RoundUp8(sizeof(PlogPrivBuf)) + RoundUp8(dataSize);
    size_t header = RoundUp8(sizeof(PlogMemBuff));
    size_t total = header + (size_t)cacheTotal + sizeof(PlogPrivBufPool) + (size_t)config->ulPrivBufNum * stride;
    auto *buf = static_cast<PlogMemBuff *>(PlogMalloc(total));
    if (buf == nullptr) {
        PLOG_PRINT(1, "PlogMalloc failed");
        return PLOG_ERR_PARA;
    }
    memset(buf, 0, total);
    bool bad = config->ulMaxLogLen < kMaxLogLenMin || config->ulMaxLogLen > kMaxLogLenMax;
    if (bad) {
        PLOG_PRINT(1, "null ptr or bad log size");
    } else {
        for (uint32_t i = 0u; i < PLOG_TYPE_NUM; ++i) {
            if (config->astTypeCfg[i].ulCacheSize < config->ulMaxLogLen ||
                config->astTypeCfg[i].ulFileSize < config->ulMaxLogLen) {
                PLOG_PRINT(1, "null ptr or too small size");
                bad = true;
                break;
            }
        }
    }
    if (!bad && (config->fCchFullPct > 1.0f || config->fCchSavePct < 0.0f || config->fTimeSavePct < 0.0f ||
                 config->fTimeSavePct > 1.0f)) {
        PLOG_PRINT(1, "log percent invalid");
        bad = true;
    }
    if (bad) {
        PlogFree(buf);
        return PLOG_ERR_PARA;
    }
    buf->ulMaxLogLen = config->ulMaxLogLen;
    buf->fCchFullPct = config->fCchFullPct;
    buf->fCchSavePct = config->fCchSavePct;
    buf->fTimeSavePct = config->fTimeSavePct;
    uint32_t offset = static_cast<uint32_t>(header);
    for (uint32_t i = 0u; i < PLOG_TYPE_NUM; ++i) {
        const PlogTypeCfg &t = config->astTypeCfg[i];
        PlogCache &c = buf->astCache[i];
        PlogDir &d = buf->astDir[i];
        c.ulMaxNum = t.ulCacheSize / config->ulMaxLogLen;
        c.ulDataOffset = offset;
        offset += static_cast<uint32_t>(CacheAreaSize(t.ulCacheSize, config->ulMaxLogLen));
        (void)strncpy_s(d.acPath, sizeof(d.acPath), t.acFolder, PLOG_PATH_LEN - 1u);
        d.ulFileSize = t.ulFileSize;
        d.ulDirSize = t.ulDirSize;
    }
    buf->ulBuffSize = offset;
    buf->pool = reinterpret_cast<PlogPrivBufPool *>(reinterpret_cast<char *>(buf) + offset);
    buf->pool->count = config->ulPrivBufNum;
    buf->pool->dataSize = static_cast<uint32_t>(dataSize);
    buf->pool->stride = static_cast<uint32_t>(stride);
    memcpy(buf->astModuleCfg, config->astModuleCfg, sizeof(buf->astModuleCfg));
    if (config->pszWritablePath != nullptr) {
        (void)strncpy_s(buf->acWritablePath, sizeof(buf->acWritablePath), config->pszWritablePath,
                        PLOG_PATH_LEN - 1u);
    }
    buf->ulClientCacheNum = config->ulClientCacheNum;
    buf->fModuleCchSavePct = config->fModuleCchSavePct;
    buf->fModuleCchFullPct = config->fModuleCchFullPct;
    g_plogMemBuff = buf;
    g_configured = true;
    PLOG_PRINT(3, "VQSP_LOG_Config success");
    return PLOG_OK;
}

void PlogReadLogLines(FILE *fp, char *buf, uint32_t size, void (*fn)(const char *line, void *ctx), void *ctx)
{
    (void)OsFseek(fp, 0, SEEK_SET);
    for (;;) {
        long pos = OsFtell(fp);
        if (PLOG_FileGets(fp, buf, size) != PLOG_OK) {
            return;
        }
        if (buf[0] == '\0') {
            /* A tail of zero bytes left by an interrupted write: cut the file there. */
            PLOG_PRINT(1, "PLOG_FileRead bufferTmp len=%d", static_cast<int>(pos));
            (void)fflush(fp);
            if (OsFtruncate(OsFileno(fp), pos) != 0) {
                PLOG_PRINT(1, "ftruncate errno=%d", errno);
            }
            return;
        }
        fn(buf, ctx);
    }
}

namespace {

// The date text of the last second formatted on this thread: the lines of one second share it,
// and the local-time conversion runs once per second instead of once per line.
struct DateText {
    bool valid;
    uint32_t seconds;
    char text[32];
};
thread_local DateText t_date = {false, 0, {0}};

}  // namespace

void PlogFormatDate(uint32_t seconds, char *out, size_t size, const char *failText)
{
    out[0] = '\0';
    if (!t_date.valid || t_date.seconds != seconds) {
        int64_t secs = seconds;
        struct tm tmv;
        if (OsLocalTimeS(&tmv, &secs) == nullptr) {
            t_date.valid = false;
            PLOG_PRINT(1, "%s", failText);
            return;
        }
        if (OsStrFtime(t_date.text, sizeof(t_date.text), "%Y-%m-%d %H:%M:%S", &tmv) <= 0) {
            t_date.valid = false;
            return;
        }
        t_date.seconds = seconds;
        t_date.valid = true;
    }
    (void)strcpy_s(out, size, t_date.text);
}

extern "C" uint32_t LogRecordToLine(const PlogCacheRecord *rec, char *line, uint32_t size, uint32_t *len)
{
    char date[64];
    PlogFormatDate(rec->seconds, date, sizeof(date), "get localtime failed!");
    const char *module = GetModuleNameById(rec->moduleId);
    if (module == nullptr) {
        module = "UNKNOW";
    }
    const char *text = reinterpret_cast<const char *>(rec) + PLOG_RECORD_TEXT_OFFSET;
    /* "[date.ms][level][type][module seq][pid:tid][file:line][user][text]\n": the sequence number
     * and the user (when one is set) only on operation and system lines. */
    PlogLineText out(line, size);
    out.AddStamp(date, rec->microseconds / 1000u, LogGetLevelName(rec->level));
    out.AddN("][", 2u);
    out.Add(LogGetTypeName(rec->logType));
    out.AddN("][", 2u);
    out.Add(module);
    const bool numbered = rec->logType == 0u || rec->logType == 1u;
    if (numbered) {
        out.AddChar(' ');
        out.AddU32(rec->seqNo);
    }
    out.AddSite(rec->pid, rec->tid, rec->fileName, rec->line);
    if (numbered) {
        const char *user = LogGetCurrentUser();
        if (user[0] != '\0') {
            out.Add(user);
            out.AddN("][", 2u);
        }
    }
    out.Add(text);
    out.AddN("]\n", 2u);
    const size_t n = out.Finish();
    if (n >= size) {
        line[0] = '\0';
        PLOG_PRINT(1, "parse string too long:[%s]", text);
        return PLOG_ERR_TOO_LONG;
    }
    *len = static_cast<uint32_t>(n);
    return PLOG_OK;
}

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

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The offset of local time from UTC found for the last quarter hour of local wall-clock time
// converted on this thread. Zones change their offset only on quarter-hour boundaries, so the
// lines of one file, written within minutes, need the time-zone data once.
struct ZoneOffset {
    bool valid;
    int64_t slot;    // local wall-clock seconds / 900
    int64_t offset;  // local wall-clock seconds - epoch seconds
};
thread_local ZoneOffset t_zone = {false, 0, 0};

}  // namespace

int64_t PlogLocalToEpoch(struct tm *tmv)
{
    const int64_t wall = DaysFromCivil(tmv->tm_year + 1900, tmv->tm_mon + 1, tmv->tm_mday) * 86400 +
                         tmv->tm_hour * 3600 + tmv->tm_min * 60 + tmv->tm_sec;
    const int64_t slot = wall >= 0 ? wall / 900 : (wall - 899) / 900;
    if (t_zone.valid && t_zone.slot == slot) {
        return wall - t_zone.offset;
    }
    const int64_t t = OsMkTime(tmv);
    if (t == -1) {
        return -1;
    }
    t_zone.valid = true;
    t_zone.slot = slot;
    t_zone.offset = wall - t;
    return t;
}

extern "C" uint32_t LogParseStringEx(const char *line, uint8_t *level, uint16_t *type, int64_t *when, char *module,
                                     uint32_t moduleSize)
{
    return PlogParseLine(line, level, type, when, module, moduleSize, true, nullptr);
}

uint32_t PlogParseLine(const char *line, uint8_t *level, uint16_t *type, int64_t *when, char *module,
                       uint32_t moduleSize, bool report, size_t *used)
{
    size_t len = strlen(line);
    if (len > 0u) {
        len--; /* the line end */
    }
    if (len < 24u || line[0] != '[') {
        return PLOG_ERR_PARA;
    }
    static const int kDigitPos[] = {1, 2, 3, 4, 6, 7, 9, 10, 12, 13, 15, 16, 18, 19, 21, 22, 23};
    for (int p : kDigitPos) {
        if (line[p] < '0' || line[p] > '9') {
            return PLOG_ERR_PARA;
        }
    }
    if (line[5] != '-' || line[8] != '-' || line[11] != ' ' || line[14] != ':' || line[17] != ':' ||
        line[20] != '.') {
        return PLOG_ERR_PARA;
    }
    struct {
        const char *what;
        int value, lo, hi;
    } fields[] = {{"ParseTimeYear", Num(line + 1, 4), 1900, 9999}, {"ParseTimeMon", Num(line + 6, 2), 1, 12},
                  {"ParseTimeDay", Num(line + 9, 2), 1, 31},       {"ParseTimeHour", Num(line + 12, 2), 0, 23},
                  {"ParseTimeMin", Num(line + 15, 2), 0, 59},      {"ParseTimeSec", Num(line + 18, 2), 0, 59}};
    for (const auto &f : fields) {
        if (f.value < f.lo || f.value > f.hi) {
            if (report) {
                PLOG_PRINT(1, "%s atoi fail. result is %d", f.what, f.value);
            }
            return PLOG_ERR_PARA;
        }
    }
    struct tm tmv;
    memset(&tmv, 0, sizeof(tmv));
    tmv.tm_year = fields[0].value - 1900;
    tmv.tm_mon = fields[1].value - 1;
    tmv.tm_mday = fields[2].value;
    tmv.tm_hour = fields[3].value;
    tmv.tm_min = fields[4].value;
    tmv.tm_sec = fields[5].value;
    tmv.tm_isdst = -1;
    int64_t t = PlogLocalToEpoch(&tmv);
    if (t == -1) {
        if (report) {
            PLOG_PRINT(1, "logParseStringTimeNew err!");
        }
        return PLOG_ERR_PARA;
    }
    std::string_view rest(line + 24, len - 24u);
    size_t b = rest.find('[');
    if (b == std::string_view::npos || b + 1u >= rest.size()) {
        if (report) {
            PLOG_PRINT(1, "logParseStringLevel err!");
        }
        return PLOG_ERR_PARA;
    }
    static const char kLevelLetters[] = "cewid";
    const char *lv = strchr(kLevelLetters, rest[b + 1u]);
    if (lv == nullptr || rest[b + 1u] == '\0') {
        if (report) {
            PLOG_PRINT(1, "logParseStringLevel err!");
        }
        return PLOG_ERR_PARA;
    }
    uint8_t lvl = static_cast<uint8_t>(lv - kLevelLetters);
    rest.remove_prefix(b + 1u);
    b = rest.find('[');
    if (b == std::string_view::npos || b + 1u >= rest.size()) {
        if (report) {
            PLOG_PRINT(1, "logParseStringTypeNew err!");
        }
        return PLOG_ERR_PARA;
    }
    std::string_view tp = rest.substr(b + 1u);
    uint16_t ty = 0u;
    switch (tp[0]) {
        case 'C': ty = 7u; break;
        case 'D': ty = 3u; break;
        case 'E': ty = 6u; break;
        case 'R': ty = 5u; break;
        case 'S':
            if (tp.size() > 1u && tp[1] == 'y') {
                ty = 1u;
            } else if (tp.size() > 4u && tp[4] == 'f') {
                ty = 4u;
            } else if (tp.size() > 4u && tp[4] == 'r') {
                ty = 2u;
            }
            break;
        default: ty = 0u; break;
    }
    rest.remove_prefix(b + 1u);
    b = rest.find('[');
    if (b == std::string_view::npos) {
        return PLOG_ERR_PARA;
    }
    rest.remove_prefix(b + 1u);
    /* The whole field as written: for types 0 and 1 a name of up to 31 characters, a blank and
     * the sequence number. */
    size_t e = rest.find(']');
    if (e == std::string_view::npos || e >= PLOG_MODULE_FIELD_LEN || e >= moduleSize) {
        return PLOG_ERR_PARA;
    }
    if (module != nullptr) {
        memcpy(module, rest.data(), e);
        module[e] = '\0';
    }
    if (used != nullptr) {
        *used = static_cast<size_t>(rest.data() + e + 1 - line);
    }
    if (level != nullptr) {
        *level = lvl;
    }
    if (type != nullptr) {
        *type = ty;
    }
    if (when != nullptr) {
        *when = t;
    }
    return PLOG_OK;
}

extern "C" uint32_t LogGetNewestLogInFile(FILE *fp, uint32_t *count)
{
    PrivBuf buf;
    if (!buf.ok()) {
        PLOG_PRINT(1, "LogGetValidPrivateBuffer err");
        return PLOG_ERR_NOMEM;
    }
    if (OsFseek(fp, 0, SEEK_END) != 0) {
        PLOG_PRINT(1, "fseek err");
        return PLOG_ERR_READ;
    }
    if (OsFtell(fp) < 0) {
        PLOG_PRINT(1, "ftell err %d", errno);
        return PLOG_ERR_READ;
    }
    uint32_t n = 0u;
    PlogReadLogLines(
        fp, buf.data(), g_plogMemBuff->ulMaxLogLen + 128u,
        [](const char *line, void *ctx) {
            char module[PLOG_MODULE_FIELD_LEN];
            if (LogParseStringEx(line, nullptr, nullptr, nullptr, module, sizeof(module)) == PLOG_OK) {
                ++*static_cast<uint32_t *>(ctx);
            }
        },
        &n);
    if (n == 0u) {
        PLOG_PRINT(1, "ulLogCount == 0!");
        return PLOG_ERR_READ;
    }
    *count = n;
    return PLOG_OK;
}

extern "C" uint32_t LOG_SaveCacheLogToFile(PlogCache *cache, PlogDir *dir, uint32_t count)
{
    if (cache == nullptr || dir == nullptr) {
        PLOG_PRINT(1, "LOG_SaveCacheLogToFile argument err!");
        return PLOG_ERR_PARA;
    }
    uint32_t ret = StoreState();
    if (ret != PLOG_OK) {
        return ret;
    }
    uint32_t n = cache->num < count ? cache->num : count;
    if (n == 0u) {
        return PLOG_OK;
    }
    PrivBuf line;
    if (!line.ok()) {
        PLOG_PRINT(1, "LogGetValidPrivateBuffer err!");
        return PLOG_ERR_NOMEM;
    }
    uint32_t typeIdx = TypeIndexOfCache(cache);
    SaveStream out;
    for (uint32_t i = 0u; i < n; ++i) {
        PlogCacheRecord *rec = PlogCacheSlot(g_plogMemBuff, cache, cache->ulReadIdx);
        ret = SaveOneRecord(rec, dir, typeIdx, &out, line.data(), line.size());
        if (ret == kDropRecord) {
            ConsumeOldest(cache, rec);
            ret = PLOG_OK;
            continue;
        }
        if (ret != PLOG_OK) {
            PLOG_PRINT(1, "logSaveLogsToFile err:0x%x", ret);
            break;
        }
        ConsumeOldest(cache, rec);
    }
    out.Close();
    return ret;
}

extern "C" uint32_t RecordLog(const PLogInfo *record)
{
    if (record == nullptr) {
        return PLOG_ERR_FAIL;
    }
    if (record->logType >= VYRA_OM_LOG_TYPE_MODULE_MIN) {
        return OutPutLog(record);
    }
    uint32_t ret = StoreState();
    if (ret != PLOG_OK) {
        return ret;
    }
    PlogMemBuff *buf = g_plogMemBuff;
    const uint32_t seqNo = buf->ulNextLogSeqNo;
    if (record->logType == 0u || record->logType == 1u) {
        buf->ulNextLogSeqNo = buf->ulNextLogSeqNo >= 0xFFFFFFFEu ? 1u : buf->ulNextLogSeqNo + 1u;
    }
    uint32_t idx = LogGetTypeIndex(record->logType);
    if (idx == PLOG_TYPE_INDEX_BAD) {
        PLOG_PRINT(1, "err type");
        PLOG_PRINT(1, "save log to cache failed");
        return PLOG_ERR_TYPE;
    }
    PlogCache *cache = &buf->astCache[idx];
    PlogDir *dir = &buf->astDir[idx];
    if (cache->ulMaxNum == 0u) {
        return PLOG_ERR_PARA;
    }
    /* The record is built in its slot: a slot holds ulMaxLogLen bytes, zero where nothing is
     * written. */
    PlogCacheRecord *slot = PlogCacheSlot(buf, cache, cache->ulWriteIdx);
    memset(slot, 0, buf->ulMaxLogLen);
    slot->moduleId = record->moduleId;
    slot->seconds = record->seconds;
    slot->microseconds = record->microseconds;
    slot->pid = record->pid;
    slot->tid = record->tid;
    slot->logType = record->logType;
    slot->level = record->level;
    slot->line = record->line;
    slot->seqNo = seqNo;
    (void)strncpy_s(slot->fileName, sizeof(slot->fileName), record->fileName,
                    strnlen(record->fileName, PLOG_FILE_NAME_LEN - 1u));
    /* The text takes what follows the header, less its NUL, and never more than the record's. */
    const uint32_t room = buf->ulMaxLogLen - PLOG_RECORD_TEXT_OFFSET;
    if (room > 0u) {
        uint32_t textLen = record->textLength;
        if (textLen > room) {
            textLen = room;
        }
        if (textLen > PLOG_TEXT_LEN) {
            textLen = PLOG_TEXT_LEN;
        }
        char *text = PlogRecordText(slot);
        memcpy(text, record->text, textLen);
        text[textLen < room - 1u ? textLen : room - 1u] = '\0';
        slot->textLength = static_cast<uint16_t>(strnlen(text, room));
    }
    slot->saved = 0u;
    cache->ulWriteIdx = (cache->ulWriteIdx + 1u) % cache->ulMaxNum;
    if (cache->num == cache->ulMaxNum) {
        /* The ring was full: the oldest unsaved record is gone, so the oldest is now the next one
         * (saves keep their time order). */
        cache->ulReadIdx = (cache->ulReadIdx + 1u) % cache->ulMaxNum;
        PLOG_PRINT(2, "log cache %u full, oldest record dropped", idx);
    } else {
        cache->num++;
    }
    /* The save check after caching. */
    if (static_cast<float>(cache->num) / static_cast<float>(cache->ulMaxNum) >= buf->fCchFullPct &&
        buf->ulInitFlag == 1u) {
        uint32_t count = static_cast<uint32_t>(static_cast<float>(cache->ulMaxNum) * buf->fCchSavePct);
        if (count > 0u) {
            ret = LOG_SaveCacheLogToFile(cache, dir, count);
            if (ret != PLOG_OK) {
                PLOG_PRINT(1, "LOG_SaveCacheLogToFile err:%u", ret);
                PLOG_PRINT(1, "LogSaveToFile fail:%u", ret);
                PLOG_PRINT(1, "LogOutputAndSave fail:%u", ret);
                return ret;
            }
        }
    }
    return PLOG_OK;
}

extern "C" uint32_t VQSP_LOG_Flush(void)
{
    uint32_t ret = StoreState();
    if (ret != PLOG_OK) {
        return ret;
    }
    for (uint32_t i = 0u; i < PLOG_TYPE_NUM; ++i) {
        PlogCache *cache = &g_plogMemBuff->astCache[i];
        if (cache->num > 0u) {
            ret = LOG_SaveCacheLogToFile(cache, &g_plogMemBuff->astDir[i], cache->num);
            if (ret != PLOG_OK) {
                return ret;
            }
        }
    }
    return PLOG_OK;
}

extern "C" void PlogTimerSave(void)
{
    if (StoreState() != PLOG_OK) {
        return;
    }
    PLOG_PRINT(4, "time save percent is %f", static_cast<double>(g_plogMemBuff->fTimeSavePct));
    for (uint32_t i = 0u; i < PLOG_TYPE_NUM; ++i) {
        PlogCache *cache = &g_plogMemBuff->astCache[i];
        uint32_t count = static_cast<uint32_t>(static_cast<float>(cache->num) * g_plogMemBuff->fTimeSavePct);
        if (count > 0u) {
            uint32_t ret = LOG_SaveCacheLogToFile(cache, &g_plogMemBuff->astDir[i], count);
            if (ret != PLOG_OK) {
                PLOG_PRINT(1, "log[%u] save fail:%u", i, ret);
            }
        }
    }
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

extern "C" uint32_t PlogGetClientCacheNum(uint32_t *out)
{
    if (g_plogMemBuff == nullptr) {
        PLOG_PRINT(3, "pstShmBuff is null");
        return PLOG_ERR_NO_STORE;
    }
    if (g_plogMemBuff->ulInitFlag != 1u) {
        PLOG_PRINT(3, "pstShmBuff is not init");
        return PLOG_ERR_NO_STORE;
    }
    *out = g_plogMemBuff->ulClientCacheNum;
    return PLOG_OK;
}

bool PlogKnownLinesForTest(uint32_t typeIdx, const char *line, uint32_t len, uint32_t pieceMax, uint32_t *lines)
{
    KnownFile &k = g_known[typeIdx % PLOG_TYPE_NUM];
    if (line == nullptr) {
        k.valid = true;
        k.bytes = 0u;
        k.lines = 0u;
        k.seenLen = 0u;
    } else {
        KnownFileAdd(typeIdx % PLOG_TYPE_NUM, line, len, pieceMax);
    }
    *lines = k.lines;
    return k.valid;
}

uint32_t PlogCountReadsForTest()
{
    return g_countReads;
}

void PlogStoreResetForTest()
{
    g_countReads = 0u;
    if (g_plogMemBuff != nullptr) {
        PlogFree(g_plogMemBuff);
    }
    g_plogMemBuff = nullptr;
    g_configured = false;
    for (KnownFile &k : g_known) {
        k.valid = false;
    }
}
