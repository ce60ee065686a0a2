// Reports over the live records and the error ring, and the record dump files.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>

#include "mem_internal.h"

namespace vyra_mem {

const char kRecHeader[] = "\r\nRecID\tAddress\t\tLength\tLine \t\tFile\t\t\tType\tStatus\tThread\t\tTime\r\n";

namespace {

constexpr size_t kPathMax = 4096u;
const char *const g_memTypeDiscr[] = {"Dyn", "Fixed", "Cache", "Aln", "SD", "IS"};
const char *const g_memStatus[] = {"Good",   "Down",    "Up",      "Updown", "Nofound", "Fix",
                                   "Invaid", "Length",  "NoMem",   "Realloc", "Realloc", "InvaidMem"};
const char kMaskedAddress[] = "***********";

// Serialises the dump files: they share the snapshot buffer below. No report function is
// called while it is held (a report function may allocate, and a failure may dump).
std::mutex g_dumpMutex;
MemRec g_ring[OS_MEM_ERR_RING_SIZE];

std::mutex g_dirMutex;
char g_dumpDir[kPathMax] = "";
std::atomic<bool> g_oomDumped{false};

// Collects record lines and hands them to the report function in parts of 24, each part
// headed by the header line.
class PartPrinter {
public:
    explicit PartPrinter(OsMemPrintFunc print) : print_(print) {}
    ~PartPrinter() { Flush(); }
    PartPrinter(const PartPrinter &) = delete;
    PartPrinter &operator=(const PartPrinter &) = delete;

    void Add(const MemRec &rec)
    {
        if (lines_ == 0u) {
            Append(kRecHeader, sizeof kRecHeader - 1u);
        }
        char line[512];
        int n = FormatRecLine(line, sizeof line, rec);
        Append(line, static_cast<size_t>(n));
        if (++lines_ == OS_MEM_REPORT_LINES) {
            Flush();
        }
    }
    void Flush()
    {
        if (lines_ != 0u) {
            buf_[len_] = '\0';
            print_(buf_, static_cast<uint32_t>(len_));
            len_ = 0;
            lines_ = 0;
        }
    }

private:
    void Append(const char *text, size_t n)
    {
        n = std::min(n, sizeof buf_ - 1u - len_);
        std::memcpy(buf_ + len_, text, n);
        len_ += n;
    }
    OsMemPrintFunc print_;
    char buf_[OS_MEM_TEXT_BUF_SIZE];
    size_t len_ = 0;
    uint32_t lines_ = 0;
};

bool MonitoringOn() { return (g_state.load(std::memory_order_acquire) & kOn) != 0u; }

void PrintText(OsMemPrintFunc print, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void PrintText(OsMemPrintFunc print, const char *fmt, ...)
{
    char buf[OS_MEM_TEXT_BUF_SIZE];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) {
        return;
    }
    print(buf, static_cast<uint32_t>(std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1u)));
}

uint32_t Clamp32(uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v); }

// Buffered writer of the dump file (lines are gathered in a 10240-byte buffer).
class DumpWriter {
public:
    explicit DumpWriter(int fd) : fd_(fd) {}
    ~DumpWriter() { Flush(); }
    DumpWriter(const DumpWriter &) = delete;
    DumpWriter &operator=(const DumpWriter &) = delete;

    void Text(const char *text, size_t n)
    {
        if (len_ + n > sizeof buf_) {
            Flush();
        }
        n = std::min(n, sizeof buf_);
        std::memcpy(buf_ + len_, text, n);
        len_ += n;
    }
    void Rec(const MemRec &rec)
    {
        char line[512];
        int n = FormatRecLine(line, sizeof line, rec);
        Text(line, static_cast<size_t>(n));
    }
    void Flush()
    {
        size_t off = 0;
        while (off < len_) {
            ssize_t w = write(fd_, buf_ + off, len_ - off);
            if (w < 0 && errno == EINTR) {
                continue;
            }
            if (w <= 0) {
                ok_ = false;
                break;
            }
            off += static_cast<size_t>(w);
        }
        len_ = 0;
    }
    bool ok() const { return ok_; }

private:
    int fd_;
    char buf_[OS_MEM_TEXT_BUF_SIZE];
    size_t len_ = 0;
    bool ok_ = true;
};

int MakeSubDir(const char *sub, char *out, size_t size)
{
    char base[kPathMax];
    if (!DumpBaseDir(base, sizeof base) || MakeDirs(base) != 0) {
        return -1;
    }
    int n = std::snprintf(out, size, "%s/%s", base, sub);
    if (n < 0 || static_cast<size_t>(n) >= size) {
        return -1;
    }
    if (MkDirAdapt(out) != 0 && errno != EEXIST) {
        return -1;
    }
    return 0;
}

}  // namespace

const char *TypeName(uint32_t type)
{
    return type < sizeof g_memTypeDiscr / sizeof g_memTypeDiscr[0] ? g_memTypeDiscr[type] : g_memTypeDiscr[0];
}

const char *StatusName(uint32_t status)
{
    return status < sizeof g_memStatus / sizeof g_memStatus[0] ? g_memStatus[status] : g_memStatus[6];
}

int FormatRecLine(char *buf, size_t size, const MemRec &rec)
{
    int n = std::snprintf(buf, size, "%-7u  %-13s %-10u %-5u %-31s %s    %-9s %d    %u\r\n", rec.position,
                          kMaskedAddress, rec.size, rec.line, rec.file, TypeName(rec.type),
                          StatusName(rec.status), static_cast<int>(rec.threadId), rec.time);
    if (n < 0 || static_cast<size_t>(n) >= size) {
        return 0;
    }
    return n;
}

bool DumpBaseDir(char *out, size_t size)
{
    std::lock_guard<std::mutex> guard(g_dirMutex);
    if (g_dumpDir[0] != '\0') {
        return std::snprintf(out, size, "%s", g_dumpDir) < static_cast<int>(size);
    }
    const char *state = std::getenv("XDG_STATE_HOME");
    int n;
    if (state != nullptr && state[0] == '/') {
        n = std::snprintf(out, size, "%s/VyraUI/os_log/vyra_memory", state);
    } else {
        const char *home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') {
            return false;
        }
        n = std::snprintf(out, size, "%s/.local/state/VyraUI/os_log/vyra_memory", home);
    }
    return n > 0 && static_cast<size_t>(n) < size;
}

int MakeDirs(const char *path)
{
    char buf[kPathMax];
    size_t len = std::strlen(path);
    if (len == 0u || len >= sizeof buf) {
        return -1;
    }
    std::memcpy(buf, path, len + 1u);
    for (size_t i = 1; i <= len; ++i) {
        if (buf[i] == '/' || buf[i] == '\0') {
            char c = buf[i];
            buf[i] = '\0';
            if (MkDirAdapt(buf) != 0 && errno != EEXIST) {
                return -1;
            }
            buf[i] = c;
        }
    }
    struct stat st;
    return (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) ? 0 : -1;
}

int WriteRecordDump(const char *path)
{
    if (unlink(path) != 0 && errno != ENOENT) {
        return -1;
    }
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return -1;
    }
    bool ok;
    {
        DumpWriter out(fd);
        char text[128];
        // Live records: the damaged ones first, then the good ones. The two locks are taken
        // one after the other, never together.
        OsMutexLock(&g_liveLock);
        int n = std::snprintf(text, sizeof text, "\r\n-------MemInfo %u----\r\n", g_live.liveCount);
        out.Text(text, static_cast<size_t>(n));
        out.Text(kRecHeader, sizeof kRecHeader - 1u);
        for (int pass = 0; pass < 2; ++pass) {
            for (uint32_t i = 0; i < g_live.liveCount; ++i) {
                const MemRec &rec = g_live.rec[g_live.pos[i]];
                if ((rec.status != OS_MEM_STATUS_GOOD) == (pass == 0)) {
                    out.Rec(rec);
                }
            }
        }
        OsMutexUnLock(&g_liveLock);
        uint32_t count = ErrorRingSnapshot(g_ring);
        n = std::snprintf(text, sizeof text, "\r\n-------ErrMem %u----\r\n", count);
        out.Text(text, static_cast<size_t>(n));
        out.Text(kRecHeader, sizeof kRecHeader - 1u);
        for (uint32_t i = 0; i < count; ++i) {
            out.Rec(g_ring[i]);
        }
        out.Flush();
        ok = out.ok();
    }
    if (close(fd) != 0) {
        ok = false;
    }
    return ok ? 0 : -1;
}

void OutOfMemoryDump()
{
    if (g_oomDumped.exchange(true)) {
        return;  // one dump per process
    }
    std::lock_guard<std::mutex> guard(g_dumpMutex);
    char dir[kPathMax];
    if (MakeSubDir("out_of_memory", dir, sizeof dir) != 0) {
        return;
    }
    char name[OS_MEM_PROC_NAME_LEN];
    MenGetProcName(name, sizeof name);
    time_t now = time(nullptr);
    struct tm tm {};
    localtime_r(&now, &tm);
    char path[kPathMax];
    int n = std::snprintf(path, sizeof path, "%s/out_of_memory_%s_%d-%d%02d%02d%02d%02d%02d.txt", dir, name,
                          static_cast<int>(getpid()), tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                          tm.tm_min, tm.tm_sec);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
        return;
    }
    (void)WriteRecordDump(path);
}

}  // namespace vyra_mem

using namespace vyra_mem;

extern "C" {

int32_t OsMemSetDumpDir(const char *dir)
{
    if (dir == nullptr || dir[0] == '\0' || std::strlen(dir) >= kPathMax - 64u) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(g_dirMutex);
    std::snprintf(g_dumpDir, sizeof g_dumpDir, "%s", dir);
    return 0;
}

int32_t OsMemGetMemStatus(OsMemPrintFunc print)
{
    if (print == nullptr || !MonitoringOn()) {
        return -1;
    }
    OsMutexLock(&g_liveLock);
    uint32_t live = g_live.liveCount;
    uint32_t high = g_live.highCount;
    uint64_t bytes = g_live.userBytes;
    OsMutexUnLock(&g_liveLock);
    PrintText(print,
              "Current mem record cnt: %u\n\rMax mem record cnt: %u\n\rMax mem record limit : %u\n\r"
              "User malloc mem:   %u (Bytes)\n\r",
              live, high, g_memmaxrec, Clamp32(bytes));
    return 0;
}

int32_t OsMemGetMemRec(uint32_t selection, uint32_t sortKey, const char *fileFilter, OsMemPrintFunc print)
{
    if (print == nullptr || !MonitoringOn() || selection > 1u || (selection == 1u && fileFilter == nullptr)) {
        return -1;
    }
    std::unique_ptr<MemRec[]> copy(new (std::nothrow) MemRec[g_memmaxrec]);
    if (!copy) {
        return -1;
    }
    uint32_t count = 0;
    OsMutexLock(&g_liveLock);
    for (uint32_t i = 0; i < g_live.liveCount; ++i) {
        const MemRec &rec = g_live.rec[g_live.pos[i]];
        if (selection == 0u || SysMemStrcasestr(rec.file, fileFilter) != nullptr) {
            copy[count++] = rec;
        }
    }
    OsMutexUnLock(&g_liveLock);
    if (sortKey == 0u) {
        std::stable_sort(copy.get(), copy.get() + count, [](const MemRec &a, const MemRec &b) {
            return reinterpret_cast<uintptr_t>(a.block) < reinterpret_cast<uintptr_t>(b.block);
        });
    } else if (sortKey == 1u) {
        std::stable_sort(copy.get(), copy.get() + count,
                         [](const MemRec &a, const MemRec &b) { return a.size < b.size; });
    }
    uint64_t sum = 0;
    {
        PartPrinter parts(print);
        for (uint32_t i = 0; i < count; ++i) {
            parts.Add(copy[i]);
            sum += copy[i].size;
        }
    }
    PrintText(print, "\r\nTotal malloc mem: %u\r\nThis User malloc mem : %u (Bytes)\r\n", count, Clamp32(sum));
    return 0;
}

int32_t OsMemGetMemScan(OsMemPrintFunc print)
{
    if (print == nullptr || !MonitoringOn()) {
        return -1;
    }
    std::unique_ptr<MemRec[]> brokenRecs(new (std::nothrow) MemRec[OS_MEM_ERR_RING_SIZE]);
    std::unique_ptr<MemRec[]> ring(new (std::nothrow) MemRec[OS_MEM_ERR_RING_SIZE]);
    if (!brokenRecs || !ring) {
        return -1;
    }
    uint32_t broken = 0;
    OsMutexLock(&g_liveLock);
    for (uint32_t i = 0; i < g_live.liveCount; ++i) {
        uint32_t recNo = g_live.pos[i];
        MemRec &rec = g_live.rec[recNo];
        rec.status = CheckGuards(rec, recNo);
        if (rec.status != OS_MEM_STATUS_GOOD && broken < OS_MEM_ERR_RING_SIZE) {
            brokenRecs[broken++] = rec;
        }
    }
    OsMutexUnLock(&g_liveLock);
    {
        PartPrinter parts(print);
        for (uint32_t i = 0; i < broken; ++i) {
            parts.Add(brokenRecs[i]);
        }
    }
    uint32_t count = ErrorRingSnapshot(ring.get());
    {
        PartPrinter parts(print);
        for (uint32_t i = 0; i < count; ++i) {
            parts.Add(ring[i]);
        }
    }
    PrintText(print,
              "\n\rCurrent mem exception record cnt:       %u\n\rError info ID introduction:\n\r"
              "1: down overflow 2: up overflow 3: down/up overflow 4: release mem addr not from malloc\n\r"
              "5: release local mem addr 6: release err mem of mem space 7: malloc erro size mem\n\r"
              "8: malloc mem fail 9: realloc err params 10: search ReAlloc old buffer fail\n\r",
              count);
    return 0;
}

int32_t OsMemGetMemoryUseMonitor(OsMemPrintFunc print)
{
    if (print == nullptr || !MonitoringOn()) {
        return -1;
    }
    (void)MemSelfCheck();
    char path[kPathMax];
    {
        std::lock_guard<std::mutex> guard(g_dumpMutex);
        char dir[kPathMax];
        if (MakeSubDir("mem_record", dir, sizeof dir) != 0) {
            return 1;
        }
        char name[OS_MEM_PROC_NAME_LEN];
        MenGetProcName(name, sizeof name);
        int n = std::snprintf(path, sizeof path, "%s/mem_record_%s_%d.txt", dir, name, static_cast<int>(getpid()));
        if (n < 0 || static_cast<size_t>(n) >= sizeof path || WriteRecordDump(path) != 0) {
            return 1;
        }
    }
    PrintText(print, "Save to %s", path);
    return 0;
}

}  // extern "C"
