// Shared state of the monitored allocator: the mode word, the live records and the error ring.
#ifndef VYRA_OS_MEM_INTERNAL_H
#define VYRA_OS_MEM_INTERNAL_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "vyra_os_lock.h"
#include "vyra_os_mem.h"

namespace vyra_mem {

// Mode word. kSeen: a call went through the library while unmonitored. kTried: switching on
// was attempted. kOn: monitoring is on (set once, with the tables ready, never cleared).
constexpr uint32_t kSeen = 1u;
constexpr uint32_t kTried = 2u;
constexpr uint32_t kOn = 4u;
extern std::atomic<uint32_t> g_state;

// True when monitored; otherwise marks the library as having seen a call. One load on the
// usual path.
inline bool Monitored()
{
    uint32_t s = g_state.load(std::memory_order_acquire);
    if ((s & kOn) != 0u) {
        return true;
    }
    if ((s & kSeen) == 0u) {
        s = g_state.fetch_or(kSeen, std::memory_order_acq_rel);
        return (s & kOn) != 0u;
    }
    return false;
}

// Address -> record number, so that a pointer the allocator never handed out is recognised
// without reading the memory in front of it. Open addressing, linear probing, deletion by
// backward shift; sized once for twice the record limit.
class PtrMap {
public:
    bool Init(uint32_t maxEntries);
    bool Find(uintptr_t key, uint32_t *value) const;
    void Insert(uintptr_t key, uint32_t value);
    void Erase(uintptr_t key);

private:
    size_t Slot(uintptr_t key) const;
    struct Entry {
        uintptr_t key;  // 0: empty
        uint32_t value;
    };
    Entry *entries_ = nullptr;
    size_t mask_ = 0;
};

// Everything under the live-record lock.
struct LiveTable {
    MemRec *rec = nullptr;     // g_memmaxrec records
    uint32_t *pos = nullptr;   // first liveCount positions name the live records
    PtrMap map;
    uint32_t liveCount = 0;
    uint32_t highCount = 0;
    uint64_t userBytes = 0;    // sum of the rounded sizes of live blocks
};

extern uint32_t g_memmaxrec;
extern LiveTable g_live;
extern OsMutex g_liveLock;
extern OsMutex g_errLock;

// Area geometry for a rounded size d.
inline size_t AreaLength(uint32_t alignedSize)
{
    size_t body = (static_cast<size_t>(alignedSize) + 8u + OS_MEM_PAGE_SIZE - 1u) & ~static_cast<size_t>(OS_MEM_PAGE_SIZE - 1u);
    return body + OS_MEM_PAGE_SIZE;
}

// alignment 0: the type's own; fill -1: none, 0: zero (a fresh mapping already is), else that byte.
void *MonAlloc(size_t size, uint32_t type, size_t alignment, uint32_t line, const char *file, int fill);
int32_t MonFree(void *user, uint32_t type, uint32_t line, const char *file);
// Guard state of a live record: 0 good, 1 upper word broken, 2 lower word or record number broken.
uint32_t CheckGuards(const MemRec &rec, uint32_t recNo);

// Error ring.
void ErrorEntry(const MemRec &rec, uint32_t status);
void ErrorEntryFor(const void *block, size_t size, uint32_t type, uint32_t line, const char *file,
                   uint32_t status);
// Copies the ring's entries, oldest first, into out (room for OS_MEM_ERR_RING_SIZE); returns the count.
uint32_t ErrorRingSnapshot(MemRec *out);

// Dumps.
void OutOfMemoryDump();
// Writes the record dump file; 0 or -1.
int WriteRecordDump(const char *path);
// Copies the dump base directory; false when none can be found.
bool DumpBaseDir(char *out, size_t size);
// Creates a directory and its missing parents (0700); 0 or -1.
int MakeDirs(const char *path);

uint32_t CurrentThreadId();
const char *TypeName(uint32_t type);
const char *StatusName(uint32_t status);
// One record line of the reports and dump file; returns its length (0 when it did not fit).
int FormatRecLine(char *buf, size_t size, const MemRec &rec);
extern const char kRecHeader[];

}  // namespace vyra_mem

#endif
