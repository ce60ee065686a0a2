// Inside the guarded memory pool: the size classes and the pool object.
#ifndef VIDEO_MEM_POOL_INTERNAL_H
#define VIDEO_MEM_POOL_INTERNAL_H

#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "vyra_video_mem_pool.h"

// One size class: blocks of blockSize caller bytes, and the cache of freed ones.
class MemItem {
public:
    explicit MemItem(unsigned int blockSize);
    ~MemItem();
    void *MemAlloc(unsigned int size);
    void *MemAllocReal(unsigned int size);
    void MemFree(void *p);
    void MemFreeReal(void *p);
    // The cached blocks go back to the system; returns how many.
    uint32_t ReleaseCached();
    // What a test reads.
    uint32_t BlockCount();
    uint32_t CachedCount();

private:
    std::mutex lock_;
    uint32_t blockSize_;
    uint32_t blockCount_ = 0;
    std::deque<void *> cache_;
    uint32_t lastInUse_ = 0;
    bool lastFalling_ = false;
    uint32_t peak_ = 0;
    uint32_t trough_ = 0;
};

struct MemRecord {
    uint8_t *blockStart;
    uint32_t length;
};

class MemPool {
public:
    static MemPool *GetInstance();
    void *MemAlloc(unsigned int size);
    int MemFree(void *buff);
    ~MemPool();
    // What a test reads: the class of a key (null when none), the miss count.
    MemItem *ItemOf(uint32_t key);
    uint32_t MissCount();
    // Every class's cached blocks go back to the system; returns how many.
    uint32_t ReleaseCached();

private:
    MemPool();
    std::mutex classLock_;
    std::unordered_map<uint32_t, MemItem *> classes_;
    std::mutex recordLock_;
    std::unordered_map<uintptr_t, MemRecord> records_;
    uint32_t missCount_ = 0;
};

// The class key of a request of size bytes.
inline uint32_t MemClassKey(unsigned int size)
{
    return (size >> 11) + 1u;
}

#endif
