// Monitored blocks: page-aligned areas whose user data ends exactly at a read-only guard page,
// with a guard word on each side, one record per block and an error ring.
//
// Area layout for requested size s, rounded size d (a multiple of the block's alignment):
//
//   area ............ [recNo u32][0xABBADEED][ d bytes of user data ][guard page, read-only]
//                                             ^user          ^user+s: upper guard word
//
// When s == d the upper guard word is the first word of the guard page, so it is written
// before the page is made read-only.
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "mem_internal.h"
#include "vyra_os_time.h"

namespace vyra_mem {

LiveTable g_live;
OsMutex g_liveLock = OS_MUTEX_INITIALIZER;
OsMutex g_errLock = OS_MUTEX_INITIALIZER;

namespace {

// Blocks are rounded to the platform's fundamental alignment so that every monitored block
// is aligned as the runtime's malloc would align it.
constexpr size_t kPlainAlignment = alignof(max_align_t);
constexpr uint32_t kTypeAlignment = 128u;

struct ErrorRing {
    MemRec entry[OS_MEM_ERR_RING_SIZE];
    uint32_t next = 0;   // where the next entry goes
    uint32_t count = 0;  // entries held, up to OS_MEM_ERR_RING_SIZE (g_memMonitorRecord)
};
ErrorRing g_err;

class Locked {
public:
    explicit Locked(OsMutex *m) : m_(m) { OsMutexLock(m_); }
    ~Locked() { OsMutexUnLock(m_); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;

private:
    OsMutex *m_;
};

void CopyShortName(char *dst, const char *file)
{
    const char *s = SysMemGetShortFileName(file);
    size_t n = std::strlen(s);
    if (n >= OS_MEM_FILE_NAME_LEN) {
        n = OS_MEM_FILE_NAME_LEN - 1u;
    }
    std::memcpy(dst, s, n);
    dst[n] = '\0';
}

uint32_t ReadWord(const unsigned char *p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void WriteWord(unsigned char *p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

unsigned char *UserOf(const MemRec &rec) { return static_cast<unsigned char *>(rec.block) + rec.userOffset; }

unsigned char *GuardPageOf(const MemRec &rec)
{
    return static_cast<unsigned char *>(rec.block) + AreaLength(rec.alignedSize) - OS_MEM_PAGE_SIZE;
}

}  // namespace

uint32_t CurrentThreadId()
{
    static thread_local uint32_t tid = static_cast<uint32_t>(syscall(SYS_gettid));
    return tid;
}

uint32_t CheckGuards(const MemRec &rec, uint32_t recNo)
{
    const unsigned char *user = UserOf(rec);
    if (ReadWord(user + rec.size) != OS_MEM_GUARD_WORD) {
        return OS_MEM_STATUS_DOWN;
    }
    if (ReadWord(user - 4) != OS_MEM_GUARD_WORD || ReadWord(user - 8) != recNo) {
        return OS_MEM_STATUS_UP;
    }
    return OS_MEM_STATUS_GOOD;
}

// ---- pointer map ----

bool PtrMap::Init(uint32_t maxEntries)
{
    size_t cap = 16u;
    while (cap < static_cast<size_t>(maxEntries) * 2u) {
        cap <<= 1u;
    }
    entries_ = static_cast<Entry *>(std::calloc(cap, sizeof(Entry)));
    mask_ = cap - 1u;
    return entries_ != nullptr;
}

size_t PtrMap::Slot(uintptr_t key) const
{
    // User pointers are at least 16-aligned: drop the zero bits, then mix.
    uint64_t h = static_cast<uint64_t>(key >> 4) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 32) & mask_;
}

bool PtrMap::Find(uintptr_t key, uint32_t *value) const
{
    if (key == 0u) {
        return false;
    }
    for (size_t i = Slot(key);; i = (i + 1u) & mask_) {
        if (entries_[i].key == key) {
            *value = entries_[i].value;
            return true;
        }
        if (entries_[i].key == 0u) {
            return false;
        }
    }
}

void PtrMap::Insert(uintptr_t key, uint32_t value)
{
    size_t i = Slot(key);
    while (entries_[i].key != 0u && entries_[i].key != key) {
        i = (i + 1u) & mask_;
    }
    entries_[i].key = key;
    entries_[i].value = value;
}

void PtrMap::Erase(uintptr_t key)
{
    size_t i = Slot(key);
    while (entries_[i].key != key) {
        if (entries_[i].key == 0u) {
            return;
        }
        i = (i + 1u) & mask_;
    }
    // Backward shift: move later members of the cluster into the hole when their home slot
    // does not lie cyclically in (hole, j].
    size_t hole = i;
    for (size_t j = (hole + 1u) & mask_; entries_[j].key != 0u; j = (j + 1u) & mask_) {
        size_t home = Slot(entries_[j].key);
        bool stays = (hole <= j) ? (hole < home && home <= j) : (hole < home || home <= j);
        if (!stays) {
            entries_[hole] = entries_[j];
            hole = j;
        }
    }
    entries_[hole].key = 0u;
    entries_[hole].value = 0u;
}

// ---- error ring ----

void ErrorEntry(const MemRec &rec, uint32_t status)
{
    Locked lock(&g_errLock);
    MemRec &e = g_err.entry[g_err.next];
    e = rec;
    e.status = status;
    g_err.next = (g_err.next + 1u) % OS_MEM_ERR_RING_SIZE;
    if (g_err.count < OS_MEM_ERR_RING_SIZE) {
        ++g_err.count;
    }
}

void ErrorEntryFor(const void *block, size_t size, uint32_t type, uint32_t line, const char *file,
                   uint32_t status)
{
    MemRec rec{};
    rec.block = const_cast<void *>(block);
    rec.size = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
    rec.threadId = CurrentThreadId();
    rec.type = type == OS_MEM_TYPE_MEDIA ? OS_MEM_TYPE_DYN : type;
    rec.time = SysGetSysTimeSec();
    rec.line = line;
    rec.status = status;
    CopyShortName(rec.file, file);
    ErrorEntry(rec, status);
}

uint32_t ErrorRingSnapshot(MemRec *out)
{
    Locked lock(&g_errLock);
    uint32_t first = g_err.count < OS_MEM_ERR_RING_SIZE ? 0u : g_err.next;
    for (uint32_t i = 0; i < g_err.count; ++i) {
        out[i] = g_err.entry[(first + i) % OS_MEM_ERR_RING_SIZE];
    }
    return g_err.count;
}

// ---- allocation and release ----

void *MonAlloc(size_t size, uint32_t type, size_t alignment, uint32_t line, const char *file, int fill)
{
    if (type == OS_MEM_TYPE_MEDIA) {
        type = OS_MEM_TYPE_DYN;
    }
    if (alignment == 0u) {
        alignment = type == OS_MEM_TYPE_ALN ? kTypeAlignment : kPlainAlignment;
    }
    // Sizes are recorded in 32 bits and the user area must end on the guard page, which an
    // alignment above the page size cannot give.
    if (size > UINT32_MAX - 2u * OS_MEM_PAGE_SIZE || alignment > OS_MEM_PAGE_SIZE) {
        ErrorEntryFor(nullptr, size, type, line, file, OS_MEM_STATUS_LENGTH);
        return nullptr;
    }
    uint32_t s = static_cast<uint32_t>(size);
    uint32_t d = static_cast<uint32_t>((size + alignment - 1u) & ~(alignment - 1u));
    size_t len = AreaLength(d);
    void *area = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) {
        ErrorEntryFor(nullptr, size, type, line, file, OS_MEM_STATUS_NOMEM);
        return nullptr;
    }
    unsigned char *guardPage = static_cast<unsigned char *>(area) + len - OS_MEM_PAGE_SIZE;
    unsigned char *user = guardPage - d;
    MemRec fresh{};
    fresh.block = area;
    fresh.alignedSize = d;
    fresh.size = s;
    fresh.userOffset = static_cast<uint32_t>(user - static_cast<unsigned char *>(area));
    fresh.threadId = CurrentThreadId();
    fresh.status = OS_MEM_STATUS_GOOD;
    fresh.type = type;
    fresh.time = SysGetSysTimeSec();
    fresh.line = line;
    CopyShortName(fresh.file, file);
    bool full = false;
    OsMutexLock(&g_liveLock);
    LiveTable &t = g_live;
    if (t.liveCount >= g_memmaxrec) {
        full = true;
    } else {
        uint32_t recNo = t.pos[t.liveCount];
        fresh.position = t.liveCount;
        t.rec[recNo] = fresh;
        WriteWord(user - 8, recNo);
        WriteWord(user - 4, OS_MEM_GUARD_WORD);
        WriteWord(user + s, OS_MEM_GUARD_WORD);
        t.map.Insert(reinterpret_cast<uintptr_t>(user), recNo);
        ++t.liveCount;
        t.highCount = std::max(t.highCount, t.liveCount);
        t.userBytes += d;
    }
    OsMutexUnLock(&g_liveLock);
    if (full) {
        munmap(area, len);
        ErrorEntryFor(nullptr, size, type, line, file, OS_MEM_STATUS_NOMEM);
        return nullptr;
    }
    // The pointer has not left this call yet, so nobody can free the block meanwhile.
    (void)SysMemProtect(guardPage);
    if (fill > 0) {
        std::memset(user, fill, s);  // a fresh mapping reads as zero already
    }
    return user;
}

int32_t MonFree(void *user, uint32_t type, uint32_t line, const char *file)
{
    MemRec rec{};
    uint32_t status = OS_MEM_STATUS_GOOD;
    bool found = false;
    OsMutexLock(&g_liveLock);
    LiveTable &t = g_live;
    uint32_t recNo = 0;
    // The map is asked first: memory in front of a foreign pointer may not exist.
    if (t.map.Find(reinterpret_cast<uintptr_t>(user), &recNo)) {
        rec = t.rec[recNo];
        if (rec.position < t.liveCount && t.pos[rec.position] == recNo && UserOf(rec) == user) {
            found = true;
            status = CheckGuards(rec, recNo);
            t.map.Erase(reinterpret_cast<uintptr_t>(user));
            uint32_t last = t.liveCount - 1u;
            uint32_t lastRec = t.pos[last];
            t.pos[rec.position] = lastRec;
            t.rec[lastRec].position = rec.position;
            t.pos[last] = recNo;
            t.rec[recNo].position = last;
            t.liveCount = last;
            t.userBytes -= rec.alignedSize;
        }
    }
    OsMutexUnLock(&g_liveLock);
    if (!found) {
        ErrorEntryFor(user, 0u, type, line, file, OS_MEM_STATUS_NOFOUND);
        return 0;
    }
    if (status != OS_MEM_STATUS_GOOD) {
        // Broken guards: keep the area for good so whatever overran it does no further harm.
        ErrorEntry(rec, status);
        return 0;
    }
    (void)SysMemUnProtect(GuardPageOf(rec));
    munmap(rec.block, AreaLength(rec.alignedSize));
    return 0;
}

}  // namespace vyra_mem

using namespace vyra_mem;

extern "C" {

int32_t SysMemCheckUserAddr(const void *user, MemRec *out)
{
    if (user == nullptr || (g_state.load(std::memory_order_acquire) & kOn) == 0u) {
        return -1;
    }
    int32_t result = -1;
    OsMutexLock(&g_liveLock);
    uint32_t recNo = 0;
    if (g_live.map.Find(reinterpret_cast<uintptr_t>(user), &recNo)) {
        MemRec &rec = g_live.rec[recNo];
        rec.status = CheckGuards(rec, recNo);
        result = static_cast<int32_t>(rec.status);
        if (out != nullptr) {
            *out = rec;
        }
    }
    OsMutexUnLock(&g_liveLock);
    return result;
}

int32_t SysMemCopyUserMem(void *dest, const void *src)
{
    if (dest == nullptr || src == nullptr || (g_state.load(std::memory_order_acquire) & kOn) == 0u) {
        return -1;
    }
    int32_t result = -1;
    OsMutexLock(&g_liveLock);
    uint32_t dNo = 0;
    uint32_t sNo = 0;
    if (g_live.map.Find(reinterpret_cast<uintptr_t>(dest), &dNo) &&
        g_live.map.Find(reinterpret_cast<uintptr_t>(src), &sNo)) {
        const MemRec &d = g_live.rec[dNo];
        const MemRec &s = g_live.rec[sNo];
        if (CheckGuards(d, dNo) == OS_MEM_STATUS_GOOD && CheckGuards(s, sNo) == OS_MEM_STATUS_GOOD) {
            // Held under the lock so neither block can be released during the copy.
            std::memmove(dest, src, std::min(d.size, s.size));
            result = 0;
        }
    }
    OsMutexUnLock(&g_liveLock);
    return result;
}

uint32_t MemSelfCheck(void)
{
    if ((g_state.load(std::memory_order_acquire) & kOn) == 0u) {
        return 0;
    }
    uint32_t bad = 0;
    OsMutexLock(&g_liveLock);
    for (uint32_t i = 0; i < g_live.liveCount; ++i) {
        uint32_t recNo = g_live.pos[i];
        MemRec &rec = g_live.rec[recNo];
        uint32_t mapped = UINT32_MAX;
        bool consistent = rec.position == i && rec.block != nullptr &&
                          g_live.map.Find(reinterpret_cast<uintptr_t>(UserOf(rec)), &mapped) &&
                          mapped == recNo && ReadWord(UserOf(rec) - 8) == recNo;
        if (!consistent) {
            rec.status = OS_MEM_STATUS_INVAIDMEM;
            ++bad;
        }
    }
    OsMutexUnLock(&g_liveLock);
    return bad;
}

}  // extern "C"
