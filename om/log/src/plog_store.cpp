/* The log store's files: the cache records saved to the type's current file, the line count of
 * that file kept in its name without reading it back, and a new file when it is full. */

#include "plog_store_internal.h"

using namespace plog_store;

namespace {

constexpr uint32_t kNameLimit = 371u;

/* Returned by the one-record save step for a record that can never be written. */
constexpr uint32_t kDropRecord = 0xFFFFFFFFu;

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

}  // namespace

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
