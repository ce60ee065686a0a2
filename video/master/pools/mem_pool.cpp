// The guarded memory pool: size classes of multiples of 2048 bytes, a length word in front of
// the caller's area, guard words behind it, and a per-class cache that follows the swing of use.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "mem_pool_internal.h"
#include "video_master_internal.h"

namespace {

// Serves allocations from per-class lists of freed blocks and falls back to malloc when a class
// has none cached. MemPool picks the class from the request size and records the address it hands
// out; MemItem owns the blocks of one class and decides at a free whether to cache or release. A
// free is accepted only for an address with a live record, so AllocMem and FreeMem work as a pair.
// The class map, the records and each class have separate locks, and the byte total is atomic
// because all classes change it.
std::atomic<uint32_t> g_poolBytes{0};

// A block: length word at 0 (padded to 16), caller's area at 16, front guard right behind it,
// end guard 252 bytes further.
inline uint8_t *BlockOf(void *callerArea)
{
    return static_cast<uint8_t *>(callerArea) - VIDEO_MEM_HEAD_LEN;
}

inline uint32_t ReadWord(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void WriteWord(uint8_t *p, uint32_t v)
{
    std::memcpy(p, &v, sizeof v);
}

}  // namespace

MemItem::MemItem(unsigned int blockSize) : blockSize_(blockSize) {}

// Cached blocks go back to the system with their class (the pool ends with the process, and
// its blocks would otherwise be left behind unreferenced).
MemItem::~MemItem()
{
    // Only cached blocks are freed here; a block still held by a caller is not in cache_ and stays
    // untouched.
    for (void *p : cache_) {
        std::free(BlockOf(p));
    }
    cache_.clear();
}

void *MemItem::MemAlloc(unsigned int size)
{
    if (size == 0u) {
        return nullptr;
    }
    std::unique_lock<std::mutex> guard(lock_);
    if (!cache_.empty()) {
        // The oldest cached block goes out first and only its length word is rewritten; the guards
        // still stand from MemAllocReal.
        void *p = cache_.front();
        cache_.pop_front();
        WriteWord(BlockOf(p), size);
        return p;
    }
    return MemAllocReal(size);
}

void *MemItem::MemAllocReal(unsigned int size)
{
    const size_t total = static_cast<size_t>(blockSize_) + VIDEO_MEM_OVERHEAD;
    auto *block = static_cast<uint8_t *>(std::malloc(total));
    if (block == nullptr) {
        return nullptr;
    }
    WriteWord(block, size);
    blockCount_ += 1u;
    g_poolBytes.fetch_add(static_cast<uint32_t>(total), std::memory_order_relaxed);
    // The guards follow the class's size, not the request's: 100 bytes fall in the 2048 class, so
    // with the 16-byte head the two words lie at offsets 2064 and 2316.
    WriteWord(block + VIDEO_MEM_HEAD_LEN + blockSize_, VIDEO_MEM_GUARD);
    WriteWord(block + VIDEO_MEM_HEAD_LEN + blockSize_ + VIDEO_MEM_END_GUARD_GAP, VIDEO_MEM_GUARD);
    return block + VIDEO_MEM_HEAD_LEN;
}

void MemItem::MemFree(void *p)
{
    if (p == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(lock_);
    uint32_t cached = static_cast<uint32_t>(cache_.size());
    // The block being freed still counts as in use. When four new blocks are freed in a row, inUse
    // runs 4, 3, 2, 1: the second free turns the direction to falling and sets peak_ to 3, so keep
    // becomes 3 - 0 + 1 = 4.
    uint32_t inUse = blockCount_ - cached;
    bool falling = inUse < lastInUse_;
    if (falling != lastFalling_) {
        if (falling) {
            peak_ = inUse;
        } else {
            trough_ = lastInUse_;
        }
    }
    uint32_t keep = peak_ - trough_ + 1u;
    if (keep > VIDEO_MEM_CACHE_MAX) {
        keep = VIDEO_MEM_CACHE_MAX;
    }
    while (cache_.size() > keep) {
        void *old = cache_.front();
        cache_.pop_front();
        MemFreeReal(old);
    }
    // p joins after the trim, so the cache can end one above keep but not above
    // VIDEO_MEM_CACHE_MAX.
    if (cache_.size() < VIDEO_MEM_CACHE_MAX && cache_.size() < blockCount_) {
        cache_.push_back(p);
        lastInUse_ = inUse;
        lastFalling_ = falling;
    } else {
        MemFreeReal(p);
    }
}

void MemItem::MemFreeReal(void *p)
{
    uint8_t *block = BlockOf(p);
    blockCount_ -= 1u;
    g_poolBytes.fetch_sub(blockSize_ + VIDEO_MEM_OVERHEAD, std::memory_order_relaxed);
    uint32_t length = ReadWord(block);
    // A damaged guard is only reported; the block is freed all the same.
    if (ReadWord(block + VIDEO_MEM_HEAD_LEN + blockSize_ + VIDEO_MEM_END_GUARD_GAP) != VIDEO_MEM_GUARD) {
        VM_LOG_ERR("Mem Error Memory Maybe corruption End buff = %p size = %u", static_cast<void *>(block), length);
    }
    if (ReadWord(block + VIDEO_MEM_HEAD_LEN + blockSize_) != VIDEO_MEM_GUARD) {
        VM_LOG_ERR("Mem Error Memory Maybe corruption Start buff = %p size = %u", static_cast<void *>(block),
                   length);
    }
    std::free(block);
}

uint32_t MemItem::ReleaseCached()
{
    std::lock_guard<std::mutex> guard(lock_);
    const uint32_t n = static_cast<uint32_t>(cache_.size());
    for (void *p : cache_) {
        MemFreeReal(p);
    }
    cache_.clear();
    return n;
}

uint32_t MemItem::BlockCount()
{
    std::lock_guard<std::mutex> guard(lock_);
    return blockCount_;
}

uint32_t MemItem::CachedCount()
{
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<uint32_t>(cache_.size());
}

MemPool::MemPool()
{
    classes_.max_load_factor(1.0f);
    records_.max_load_factor(1.0f);
}

MemPool::~MemPool()
{
    for (auto &c : classes_) {
        delete c.second;
    }
    classes_.clear();
    records_.clear();
}

MemPool *MemPool::GetInstance()
{
    static MemPool pool;
    return &pool;
}

void *MemPool::MemAlloc(unsigned int size)
{
    // The key always leaves room to spare: 2047 bytes give key 1 (2048 bytes), 2048 bytes give key
    // 2 (4096 bytes). UINT32_MAX gives key 2097152, whose 2^32 bytes fail the test below.
    uint32_t key = MemClassKey(size);
    // A class whose block would not fit in 32 bits cannot be served (its size would wrap).
    uint64_t blockSize = static_cast<uint64_t>(key) * VIDEO_MEM_CLASS_UNIT;
    if (size == 0u || blockSize + VIDEO_MEM_OVERHEAD > UINT32_MAX) {
        return nullptr;
    }
    MemItem *item = nullptr;
    {
        // A class stays in the map until the pool is destroyed, so item remains valid once this
        // lock is dropped, and malloc runs outside it.
        std::lock_guard<std::mutex> guard(classLock_);
        auto it = classes_.find(key);
        if (it == classes_.end()) {
            item = new (std::nothrow) MemItem(static_cast<uint32_t>(blockSize));
            if (item == nullptr) {
                return nullptr;
            }
            classes_.emplace(key, item);
        } else {
            item = it->second;
        }
    }
    void *p = item->MemAlloc(size);
    if (p == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(recordLock_);
    auto addr = reinterpret_cast<uintptr_t>(p);
    if (records_.find(addr) == records_.end()) {
        records_.emplace(addr, MemRecord{BlockOf(p), size});
    }
    return p;
}

int MemPool::MemFree(void *buff)
{
    uint32_t length = 0;
    uint8_t *block = nullptr;
    {
        std::lock_guard<std::mutex> guard(recordLock_);
        auto it = records_.find(reinterpret_cast<uintptr_t>(buff));
        if (it == records_.end()) {
            uint32_t before = missCount_;
            missCount_ += 1u;
            // The first miss is logged, then one in every VIDEO_MEM_MISS_LOG_EVERY. A null pointer
            // or a second free of the same address also ends up here.
            if (before % VIDEO_MEM_MISS_LOG_EVERY == 0u) {
                VM_LOG_ERR("Not found buf in map, errnum:%u", missCount_);
            }
            return 0;
        }
        length = it->second.length;
        block = it->second.blockStart;
        // The record must go before the block returns to its class. Otherwise another thread could
        // get the block from the cache, find the old record still there and add none of its own,
        // and this erase would then leave its live block unknown.
        records_.erase(it);
    }
    uint32_t word = ReadWord(block);
    if (word != length) {
        VM_LOG_ERR("Memory Maybe corruption, buff = %p, len = %u size = %u", buff, length, word);
    }
    MemItem *item = nullptr;
    {
        std::lock_guard<std::mutex> guard(classLock_);
        // The class comes from the recorded length, so an overwritten length word in the block
        // does not send it to the wrong class.
        auto it = classes_.find(MemClassKey(length));
        if (it == classes_.end()) {
            return 0;
        }
        if (it->second == nullptr) {
            VM_LOG_ERR("Memory item is empty");
            return 0;
        }
        item = it->second;
    }
    item->MemFree(buff);
    return 1;
}

MemItem *MemPool::ItemOf(uint32_t key)
{
    std::lock_guard<std::mutex> guard(classLock_);
    auto it = classes_.find(key);
    return it == classes_.end() ? nullptr : it->second;
}

uint32_t MemPool::ReleaseCached()
{
    std::lock_guard<std::mutex> guard(classLock_);
    uint32_t n = 0;
    for (auto &c : classes_) {
        // The class lock is held while each class takes its own lock; code inside MemItem must
        // therefore never reach for the class lock.
        n += c.second != nullptr ? c.second->ReleaseCached() : 0u;
    }
    return n;
}

uint32_t MemPool::MissCount()
{
    std::lock_guard<std::mutex> guard(recordLock_);
    return missCount_;
}

void *AllocMem(unsigned int size)
{
    return MemPool::GetInstance()->MemAlloc(size);
}

int FreeMem(void *buff)
{
    return MemPool::GetInstance()->MemFree(buff);
}

#if defined(__SANITIZE_ADDRESS__)
// The address checker's allocator keeps freed blocks aside and its pages mapped: its own call
// hands them back.
extern "C" void __sanitizer_purge_allocator(void);
#endif

uint32_t VideoMemPoolReleaseCached()
{
    const uint32_t n = MemPool::GetInstance()->ReleaseCached();
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_purge_allocator();
#else
    (void)malloc_trim(0);
#endif
    return n;
}

uint32_t GetMempoolSize(void)
{
    // The total covers cached blocks as well as those in use, with head and guards included.
    return g_poolBytes.load(std::memory_order_relaxed);
}
