// Named shared memory on POSIX shared-memory objects.
//
// Layout of an object: the caller's bytes, rounded up to whole pages, then one page that
// holds a trailer. The trailer counts the mappings that processes hold through this
// library; the mapping that brings the count to zero removes the object's name, so a
// block lives exactly as long as somebody uses it, wherever that somebody runs.
//
// A process that dies holding mappings never gives its counts back, and a POSIX object
// outlives every process: the trailer therefore also names the processes that hold the
// block (pid and start time), and the first create of each process removes the blocks of
// this user whose holders have all gone.

#include "vyra_os_shmem.h"

#include "shmem_internal.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <map>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <syslog.h>
#include <ctime>
#include <unistd.h>

namespace {

constexpr uint32_t kTrailerMagic = 0x53484D54; // "SHMT"

// One process that holds mappings of a block. A slot is taken by swapping its pid in
// from 0; within one process the registry lock orders every change of its slots.
struct Holder {
    std::atomic<uint32_t> pid;
    std::atomic<uint32_t> count; // this process's mappings
    std::atomic<uint64_t> start; // the process's start time, 0 while being written
};

constexpr size_t kHolders = 128;

struct Trailer {
    uint32_t magic;
    uint32_t size;                  // the caller's size
    std::atomic<uint32_t> mappings; // mappings held in all processes
    uint32_t creatorPid;
    std::atomic<uint32_t> untracked; // 1: more holders than slots, never swept
    uint32_t reserved;
    Holder holders[kHolders];
};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "counter lives in shared memory");
static_assert(std::atomic<uint64_t>::is_always_lock_free, "start time lives in shared memory");
static_assert(sizeof(Trailer) <= 4096, "the trailer fits its page");

struct Mapping {
    size_t length;
    int32_t id;
    pid_t pid; // the process that made the mapping; a forked child only inherits it
    char name[OS_SHM_NAME_LEN];
};

std::mutex g_lock;
std::map<void *, Mapping> g_mappings;

// A fork while another thread holds the registry lock would leave the child's copy
// locked for good; fork waits for the lock instead.
void ForkPrepare() { g_lock.lock(); }
void ForkRelease() { g_lock.unlock(); }
[[maybe_unused]] const int g_atfork = pthread_atfork(ForkPrepare, ForkRelease, ForkRelease);
int32_t g_nextId = 1;
// Names are the prefix, the pid and this sequence: a random start keeps a process whose pid
// an earlier one had from walking through that one's leftover names.
uint32_t RandomStart()
{
    uint32_t v = 0;
    if (getrandom(&v, sizeof(v), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(v))) {
        v = static_cast<uint32_t>(time(nullptr)) ^ static_cast<uint32_t>(getpid()) << 16;
    }
    return v;
}
std::atomic<uint32_t> g_nameSeq{RandomStart()};
std::atomic<OsShmCheckFunc> g_check{nullptr};
std::atomic<vyra_shmem::ReportSink> g_reportSink{nullptr};

// This library sits below the system's own logger, so what it has to say about refused
// objects goes to the system log, where an administrator looks for another user's doings.
__attribute__((format(printf, 1, 2))) void Report(const char *format, ...)
{
    char line[256];
    va_list ap;
    va_start(ap, format);
    vsnprintf(line, sizeof(line), format, ap);
    va_end(ap);
    if (vyra_shmem::ReportSink sink = g_reportSink.load(std::memory_order_acquire)) {
        sink(line);
        return;
    }
    syslog(LOG_AUTH | LOG_WARNING, "%s", line);
}

// An object we attach to must be one that only this user could have made or changed: a
// regular file of our own uid with no permission for group or others. Anything else may
// have been placed at the name by another user, to be mapped and trusted by us.
bool OwnedByUs(const char *name, const struct stat &st)
{
    const uid_t uid = geteuid();
    if (S_ISREG(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0) {
        return true;
    }
    Report("shared memory \"%s\" refused: owner uid %u, mode %04o, type %s (only owner-only "
           "objects of uid %u are mapped)",
           name, static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_mode & 07777),
           S_ISREG(st.st_mode) ? "file" : "not a file", static_cast<unsigned>(uid));
    return false;
}

size_t PageSize()
{
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

size_t PayloadSpan(uint32_t size)
{
    const size_t page = PageSize();
    return (static_cast<size_t>(size) + page - 1) / page * page;
}

Trailer *TrailerOf(void *base, uint32_t size)
{
    return reinterpret_cast<Trailer *>(static_cast<char *>(base) + PayloadSpan(size));
}

bool ValidBlockName(const char *name)
{
    if (name == nullptr) {
        return false;
    }
    const void *nul = memchr(name, '\0', OS_SHM_NAME_LEN);
    if (nul == nullptr || name[0] == '\0') {
        return false;
    }
    return strchr(name, '/') == nullptr;
}

// "/" and a block name, the form shm_open and shm_unlink take; names are checked to fit.
class ObjectPath {
public:
    explicit ObjectPath(const char *name) { snprintf(text_, sizeof(text_), "/%s", name); }
    const char *c_str() const { return text_; }

private:
    char text_[OS_SHM_NAME_LEN + 1];
};

// Start time of a process in clock ticks since boot (field 22 of its stat line), 0 when
// the process does not exist or cannot be read.
uint64_t ProcessStart(pid_t pid)
{
    char path[32];
    snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(pid));
    FILE *f = fopen(path, "re");
    if (f == nullptr) {
        return 0;
    }
    char line[1024];
    const size_t n = fread(line, 1, sizeof(line) - 1, f);
    fclose(f);
    line[n] = '\0';
    // The command name may hold blanks and parentheses: fields count from its last ')'.
    const char *p = strrchr(line, ')');
    if (p == nullptr) {
        return 0;
    }
    ++p;
    for (int field = 3; field < 22; ++field) {
        p = strchr(p + 1, ' ');
        if (p == nullptr) {
            return 0;
        }
    }
    return strtoull(p + 1, nullptr, 10);
}

uint64_t SelfStart()
{
    // A forked child has a start time of its own: read again whenever the pid changes.
    static std::atomic<pid_t> pid{0};
    static std::atomic<uint64_t> start{0};
    const pid_t me = getpid();
    if (pid.load(std::memory_order_acquire) != me) {
        start.store(ProcessStart(me), std::memory_order_relaxed);
        pid.store(me, std::memory_order_release);
    }
    return start.load(std::memory_order_relaxed);
}

// Counts one more mapping of this process in the block's holder table. Called under the
// registry lock.
void ClaimHolder(Trailer *trailer)
{
    const uint32_t me = static_cast<uint32_t>(getpid());
    for (Holder &h : trailer->holders) {
        if (h.pid.load(std::memory_order_acquire) == me) {
            h.count.fetch_add(1, std::memory_order_acq_rel);
            return;
        }
    }
    for (Holder &h : trailer->holders) {
        uint32_t expected = 0;
        if (h.pid.compare_exchange_strong(expected, me, std::memory_order_acq_rel)) {
            h.count.store(1, std::memory_order_relaxed);
            h.start.store(SelfStart(), std::memory_order_release);
            return;
        }
    }
    trailer->untracked.store(1, std::memory_order_release);
}

// Gives back one mapping of this process. Called under the registry lock.
void DropHolder(Trailer *trailer)
{
    const uint32_t me = static_cast<uint32_t>(getpid());
    for (Holder &h : trailer->holders) {
        if (h.pid.load(std::memory_order_acquire) == me) {
            if (h.count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                h.start.store(0, std::memory_order_relaxed);
                h.pid.store(0, std::memory_order_release);
            }
            return;
        }
    }
}

bool HolderAlive(const Holder &h)
{
    const uint32_t pid = h.pid.load(std::memory_order_acquire);
    if (pid == 0) {
        return false;
    }
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) {
        return false;
    }
    // The pid may have been given to a newer process; a slot still being written counts
    // as alive.
    const uint64_t start = h.start.load(std::memory_order_acquire);
    return start == 0 || ProcessStart(static_cast<pid_t>(pid)) == start;
}

// Removes the name of one leftover block when every process that held it has gone.
// Objects of other users, of another form, or still being made are left alone.
bool SweepOne(const char *name)
{
    const ObjectPath path(name);
    int fd = shm_open(path.c_str(), O_RDONLY | O_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    struct stat st;
    const size_t page = PageSize();
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0 ||
        st.st_size < static_cast<off_t>(2 * page) || st.st_size % static_cast<off_t>(page) != 0) {
        close(fd);
        return false;
    }
    void *addr = mmap(nullptr, page, PROT_READ, MAP_SHARED, fd, st.st_size - static_cast<off_t>(page));
    close(fd);
    if (addr == MAP_FAILED) {
        return false;
    }
    const Trailer *trailer = static_cast<const Trailer *>(addr);
    bool stale = __atomic_load_n(&trailer->magic, __ATOMIC_ACQUIRE) == kTrailerMagic &&
                 trailer->untracked.load(std::memory_order_acquire) == 0;
    for (size_t i = 0; stale && i < kHolders; ++i) {
        stale = !HolderAlive(trailer->holders[i]);
    }
    munmap(addr, page);
    return stale && shm_unlink(path.c_str()) == 0;
}

unsigned SweepStale()
{
    DIR *dir = opendir("/dev/shm");
    if (dir == nullptr) {
        return 0;
    }
    unsigned removed = 0;
    while (const dirent *e = readdir(dir)) {
        const size_t len = strlen(e->d_name);
        if (strstr(e->d_name, OS_SHM_MARKER) == nullptr || len >= OS_SHM_NAME_LEN) {
            continue;
        }
        char name[OS_SHM_NAME_LEN];
        memcpy(name, e->d_name, len + 1);
        if (SweepOne(name)) {
            ++removed;
        }
    }
    closedir(dir);
    return removed;
}

// Records a mapping and fills the description; false when memory for the record runs out.
bool Register(void *addr, size_t length, uint32_t size, const char *name, OsShmInfo *info, Trailer *trailer)
{
    std::lock_guard<std::mutex> guard(g_lock);
    int32_t id = g_nextId++;
    if (g_nextId <= 0) {
        g_nextId = 1;
    }
    Mapping mapping{length, id, getpid(), {}};
    memcpy(mapping.name, name, strlen(name) + 1);
    try {
        g_mappings[addr] = mapping;
    } catch (const std::bad_alloc &) {
        return false;
    }
    ClaimHolder(trailer);
    memset(info, 0, sizeof(*info));
    info->addr = addr;
    info->size = size;
    memcpy(info->name, name, strlen(name) + 1);
    info->fd = id;
    return true;
}

// Drops one count of the trailer; the last one removes the object's name.
void Release(Trailer *trailer, const char *name)
{
    if (trailer->mappings.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        shm_unlink(ObjectPath(name).c_str());
    }
}

} // namespace

namespace vyra_shmem {

void SetReportSinkForTest(ReportSink sink) { g_reportSink.store(sink, std::memory_order_release); }

unsigned SweepStaleForTest() { return SweepStale(); }

} // namespace vyra_shmem

extern "C" int OsSharememCreate(const OsShmReq *req, OsShmInfo *info)
{
    if (req == nullptr || info == nullptr || req->size == 0) {
        errno = EINVAL;
        return OS_SHM_ERROR;
    }
    const void *nul = memchr(req->name, '\0', sizeof(req->name));
    if (nul == nullptr || strchr(req->name, '/') != nullptr) {
        errno = EINVAL;
        return OS_SHM_ERROR;
    }
    static std::once_flag swept;
    std::call_once(swept, [] { (void)SweepStale(); });
    const size_t length = PayloadSpan(req->size) + PageSize();
    char name[OS_SHM_NAME_LEN];
    int fd = -1;
    for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
        uint32_t seq = g_nameSeq.fetch_add(1, std::memory_order_relaxed);
        int n = snprintf(name, sizeof(name), "%s" OS_SHM_MARKER "%d_%u", req->name,
                         static_cast<int>(getpid()), seq);
        if (n < 0 || static_cast<size_t>(n) >= sizeof(name)) {
            errno = ENAMETOOLONG;
            return OS_SHM_ERROR;
        }
        fd = shm_open(ObjectPath(name).c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
        if (fd < 0 && errno != EEXIST) {
            return OS_SHM_ERROR;
        }
    }
    if (fd < 0) {
        return OS_SHM_ERROR;
    }
    const ObjectPath path(name);
    if (ftruncate(fd, static_cast<off_t>(length)) != 0) {
        int err = errno;
        close(fd);
        shm_unlink(path.c_str());
        errno = err;
        return OS_SHM_ERROR;
    }
    void *addr = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    int err = errno;
    close(fd);
    if (addr == MAP_FAILED) {
        shm_unlink(path.c_str());
        errno = err;
        return OS_SHM_ERROR;
    }
    Trailer *trailer = TrailerOf(addr, req->size);
    trailer->size = req->size;
    trailer->creatorPid = static_cast<uint32_t>(getpid());
    trailer->mappings.store(1, std::memory_order_relaxed);
    if (!Register(addr, length, req->size, name, info, trailer)) {
        munmap(addr, length);
        shm_unlink(path.c_str());
        errno = ENOMEM;
        return OS_SHM_ERROR;
    }
    // The magic goes last: an attacher or a sweep that sees it sees a complete trailer
    // with its creator among the holders.
    __atomic_store_n(&trailer->magic, kTrailerMagic, __ATOMIC_RELEASE);
    return 0;
}

extern "C" int OsSharememGetHandle(const char *name, OsShmInfo *info)
{
    if (info == nullptr || !ValidBlockName(name)) {
        errno = EINVAL;
        return OS_SHM_ERROR;
    }
    OsShmCheckFunc check = g_check.load(std::memory_order_acquire);
    if (check != nullptr && check() != 1) {
        errno = EACCES;
        return OS_SHM_ERROR;
    }
    // O_NONBLOCK: a FIFO placed at the name must not hold the open; it is refused below.
    int fd = shm_open(ObjectPath(name).c_str(), O_RDWR | O_NONBLOCK, 0);
    if (fd < 0) {
        return errno == ENOENT ? OS_SHM_NOT_FOUND : OS_SHM_ERROR;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        return OS_SHM_ERROR;
    }
    if (!OwnedByUs(name, st)) {
        close(fd);
        errno = EACCES;
        return OS_SHM_ERROR;
    }
    const size_t page = PageSize();
    const size_t length = static_cast<size_t>(st.st_size);
    // An object still being sized by its creator, or one not made by this library.
    if (length < 2 * page || length % page != 0) {
        close(fd);
        errno = EPROTO;
        return OS_SHM_ERROR;
    }
    void *addr = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    int err = errno;
    close(fd);
    if (addr == MAP_FAILED) {
        errno = err;
        return OS_SHM_ERROR;
    }
    Trailer *trailer = reinterpret_cast<Trailer *>(static_cast<char *>(addr) + length - page);
    const uint32_t size = trailer->size;
    if (__atomic_load_n(&trailer->magic, __ATOMIC_ACQUIRE) != kTrailerMagic ||
        PayloadSpan(size) + page != length) {
        munmap(addr, length);
        errno = EPROTO;
        return OS_SHM_ERROR;
    }
    // Count this mapping unless the last one is just going: a block whose count reached
    // zero is being removed and counts as gone.
    uint32_t count = trailer->mappings.load(std::memory_order_acquire);
    do {
        if (count == 0) {
            munmap(addr, length);
            return OS_SHM_NOT_FOUND;
        }
    } while (!trailer->mappings.compare_exchange_weak(count, count + 1,
                                                      std::memory_order_acq_rel));
    if (!Register(addr, length, size, name, info, trailer)) {
        Release(trailer, name);
        munmap(addr, length);
        errno = ENOMEM;
        return OS_SHM_ERROR;
    }
    return 0;
}

extern "C" int OsSharememFree(OsShmInfo *info)
{
    if (info == nullptr || info->addr == nullptr) {
        errno = EINVAL;
        return OS_SHM_ERROR;
    }
    Mapping mapping;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto it = g_mappings.find(info->addr);
        if (it == g_mappings.end() || it->second.id != info->fd) {
            errno = EINVAL;
            return OS_SHM_ERROR;
        }
        mapping = it->second;
        g_mappings.erase(it);
        if (mapping.pid == getpid()) {
            DropHolder(reinterpret_cast<Trailer *>(static_cast<char *>(info->addr) + mapping.length - PageSize()));
        }
    }
    const size_t page = PageSize();
    Trailer *trailer =
        reinterpret_cast<Trailer *>(static_cast<char *>(info->addr) + mapping.length - page);
    // A child of fork() inherits its parent's mappings without counting them; only the
    // process that counted a mapping gives its count back.
    if (mapping.pid == getpid()) {
        Release(trailer, mapping.name);
    }
    munmap(info->addr, mapping.length);
    info->addr = nullptr;
    return 0;
}

extern "C" int OsSharememSetCheckHandle(OsShmCheckFunc check)
{
    g_check.store(check, std::memory_order_release);
    return 0;
}
