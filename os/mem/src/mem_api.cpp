// Allocation entry points: the unmonitored forms over the C runtime, the mode switch and
// the record limit.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "mem_internal.h"

namespace vyra_mem {

std::atomic<uint32_t> g_state{0u};
uint32_t g_memmaxrec = OS_MEM_DEFAULT_MAX_REC;

namespace {

constexpr size_t kTypeAlignment = 128u;  // type 3 and non-power-of-two alignments

// Serialises the switch-on against the record-limit setting.
std::mutex g_cfgMutex;
bool g_maxRecSet = false;

bool IsPowerOfTwo(size_t v) { return v != 0u && (v & (v - 1u)) == 0u; }

void *PlainAlloc(size_t size, uint32_t type)
{
    if (type == OS_MEM_TYPE_ALN) {
        return SysMemAlignAllocAdapt(kTypeAlignment, size);
    }
    return std::malloc(size);
}

// The plain and the filled allocation (fill -1: none); the first monitored failure of
// either writes the out-of-memory dump.
void *AllocOrDump(size_t size, uint32_t type, uint32_t line, const char *file, int fill)
{
    bool mon = Monitored();
    if (size == 0u || file == nullptr || type == OS_MEM_TYPE_FIXED) {
        return nullptr;
    }
    if (!mon) {
        void *p = PlainAlloc(size, type);
        if (p != nullptr && fill >= 0) {
            std::memset(p, fill, size);
        }
        return p;
    }
    void *p = MonAlloc(size, type, 0u, line, file, fill);
    if (p == nullptr) {
        OutOfMemoryDump();
    }
    return p;
}

}  // namespace

}  // namespace vyra_mem

using namespace vyra_mem;

extern "C" {

void *OSMemTypeMallocMon(size_t size, uint32_t type, uint32_t module, uint32_t line, const char *file)
{
    (void)module;
    return AllocOrDump(size, type, line, file, -1);
}

void *OsMemMallocSetCharMon(size_t size, uint32_t type, uint32_t module, uint8_t fill, uint32_t line,
                            const char *file)
{
    (void)module;
    return AllocOrDump(size, type, line, file, fill);
}

void *OSMemCallocMon(size_t count, size_t size, uint32_t type, uint32_t module, uint32_t line,
                     const char *file)
{
    (void)module;
    bool mon = Monitored();
    if (count == 0u || size == 0u || file == nullptr || type == OS_MEM_TYPE_FIXED) {
        return nullptr;
    }
    size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total)) {
        if (mon) {
            ErrorEntryFor(nullptr, SIZE_MAX, type, line, file, OS_MEM_STATUS_LENGTH);
        }
        return nullptr;
    }
    if (!mon) {
        if (type == OS_MEM_TYPE_ALN) {
            void *p = SysMemAlignAllocAdapt(kTypeAlignment, total);
            if (p != nullptr) {
                std::memset(p, 0, total);
            }
            return p;
        }
        return std::calloc(count, size);
    }
    return MonAlloc(total, type, 0u, line, file, 0);
}

void *OSMemAlignMon(size_t alignment, size_t size, uint32_t type, uint32_t module, uint32_t line,
                    const char *file)
{
    (void)module;
    bool mon = Monitored();
    if (size == 0u || file == nullptr || type == OS_MEM_TYPE_FIXED) {
        return nullptr;
    }
    if (!IsPowerOfTwo(alignment)) {
        alignment = kTypeAlignment;
    }
    if (!mon) {
        return SysMemAlignAllocAdapt(alignment, size);
    }
    // The monitored block is aligned to 128 at least, and to a larger power of two when asked.
    return MonAlloc(size, type, alignment < kTypeAlignment ? kTypeAlignment : alignment, line, file, -1);
}

int32_t OSMemTypeFreeMon(void *block, uint32_t type, uint32_t classFlag, uint32_t line, const char *file)
{
    (void)classFlag;
    bool mon = Monitored();
    if (block == nullptr) {
        return -1;
    }
    if (type == OS_MEM_TYPE_FIXED) {
        return 0;
    }
    if (!mon) {
        if (type == OS_MEM_TYPE_ALN) {
            SysMemAlignFreeAdapt(block);
        } else {
            std::free(block);
        }
        return 0;
    }
    return MonFree(block, type, line, file);
}

int32_t OsMemInitMemMange(void)
{
    std::lock_guard<std::mutex> guard(g_cfgMutex);
    if (g_state.load(std::memory_order_acquire) != 0u) {
        return 0;  // too late or already tried: refused without a word
    }
    uint32_t max = g_memmaxrec;
    LiveTable t;
    t.rec = static_cast<MemRec *>(std::calloc(max, sizeof(MemRec)));
    t.pos = static_cast<uint32_t *>(std::calloc(max, sizeof(uint32_t)));
    if (t.rec == nullptr || t.pos == nullptr || !t.map.Init(max)) {
        std::free(t.rec);
        std::free(t.pos);
        g_memmaxrec = 0;
        g_state.fetch_or(kTried, std::memory_order_acq_rel);
        return -1;
    }
    for (uint32_t i = 0; i < max; ++i) {
        t.pos[i] = i;
    }
    g_live = t;
    uint32_t expected = 0u;
    if (!g_state.compare_exchange_strong(expected, kOn | kTried, std::memory_order_acq_rel)) {
        // An allocation slipped in meanwhile: stay unmonitored. The tables stay unused.
        g_state.fetch_or(kTried, std::memory_order_acq_rel);
    }
    return 0;
}

uint32_t OsMemSetMaxRec(uint32_t maxRec)
{
    std::lock_guard<std::mutex> guard(g_cfgMutex);
    if (g_state.load(std::memory_order_acquire) != 0u) {
        return 0;
    }
    if (!g_maxRecSet) {
        if (maxRec < OS_MEM_MIN_MAX_REC) {
            maxRec = OS_MEM_MIN_MAX_REC;
        } else if (maxRec > OS_MEM_MAX_MAX_REC) {
            maxRec = OS_MEM_MAX_MAX_REC;
        }
        g_memmaxrec = maxRec;
        g_maxRecSet = true;
    }
    return g_memmaxrec;
}

}  // extern "C"
