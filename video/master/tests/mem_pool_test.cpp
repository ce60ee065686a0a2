// The guarded memory pool: size classes, the byte count, guards checked when a block leaves
// its class's cache, misses, reuse without new system blocks, and many threads at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "master_test_support.h"
#include "mem_pool_internal.h"
#include "vyra_video_mem_pool.h"

namespace {

using video_master_test::Lines;

// The pool is one instance for the whole process, so blocks and counters outlive each test. The
// tests therefore compare differences or use a size class of their own.
class MemPoolTest : public ::testing::Test {
protected:
    void SetUp() override { video_master_test::CaptureLines(); }
    void TearDown() override { video_master_test::StopCapture(); }
};

TEST_F(MemPoolTest, ClassesSizesAndRefusals)
{
    EXPECT_EQ(AllocMem(0), nullptr);
    // A size whose block cannot be described in 32 bits is refused, not wrapped to a tiny block.
    EXPECT_EQ(AllocMem(0xFFFFFFFFu), nullptr);
    // The class area is the size divided by 2048, plus one, times 2048. For 0xFFFFF800 that is
    // exactly 2 to the 32nd, which wraps to 0 in 32 bits.
    EXPECT_EQ(AllocMem(0xFFFFF800u), nullptr);

    struct Case {
        unsigned size;
        uint32_t key;
        uint32_t growth;
    };
    // A size on a class boundary goes to the next class: 2047 / 2048 + 1 = 1, but 2048 / 2048 + 1
    // = 2. Likewise 6144 gives key 4 and an area of 8192.
    const Case cases[] = {{100u, 1u, 2048u + VIDEO_MEM_OVERHEAD},
                          {2047u, 1u, 2048u + VIDEO_MEM_OVERHEAD},
                          {2048u, 2u, 4096u + VIDEO_MEM_OVERHEAD},
                          {6144u, 4u, 8192u + VIDEO_MEM_OVERHEAD}};
    EXPECT_EQ(4096u + VIDEO_MEM_OVERHEAD, 4368u);
    std::vector<void *> held;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        MemItem *item = MemPool::GetInstance()->ItemOf(c.key);
        // A class may have no item until its first allocation, hence the null check.
        uint32_t cached = item != nullptr ? item->CachedCount() : 0u;
        uint32_t before = GetMempoolSize();
        void *p = AllocMem(c.size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16u, 0u);
        std::memset(p, 0xAB, (c.key * VIDEO_MEM_CLASS_UNIT));  // the whole class area is the caller's
        ASSERT_NE(MemPool::GetInstance()->ItemOf(c.key), nullptr);
        // A cached block is reused without growing the pool, so growth can be checked only when
        // the cache was empty. Holding every block until the end keeps the second key 1 case from
        // simply getting the first one's block back.
        if (cached == 0u) {
            EXPECT_EQ(GetMempoolSize() - before, c.growth);
        }
        held.push_back(p);
    }
    for (void *p : held) {
        EXPECT_EQ(FreeMem(p), 1);
    }
    EXPECT_EQ(Lines().Count("corruption"), 0u);
}

TEST_F(MemPoolTest, DoubleFreeCountsOneMissAndEveryThousandthIsLogged)
{
    void *p = AllocMem(300);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(FreeMem(p), 1);
    uint32_t before = MemPool::GetInstance()->MissCount();
    EXPECT_EQ(FreeMem(p), 0);
    EXPECT_EQ(MemPool::GetInstance()->MissCount(), before + 1u);
    int local = 0;
    // The address of a local variable was never handed out by the pool, so each call must be
    // refused and counted as a miss.
    for (uint32_t i = 0; i < 2100u; ++i) {
        EXPECT_EQ(FreeMem(&local), 0);
    }
    uint32_t after = MemPool::GetInstance()->MissCount();
    // A line for each miss whose count before it was a multiple of 1000.
    size_t expected = 0;
    // n runs over the count before each miss, and the line prints the count after it: the miss
    // that finds 1000 logs errnum:1001. The 2101 misses here span at least two multiples of 1000
    // wherever the count started.
    for (uint32_t n = before; n < after; ++n) {
        if (n % 1000u == 0u) {
            ++expected;
            EXPECT_TRUE(Lines().Contains("Not found buf in map, errnum:" + std::to_string(n + 1u)));
        }
    }
    EXPECT_EQ(Lines().Count("Not found buf in map"), expected);
    EXPECT_GE(expected, 2u);
}

// Use of the class goes 5, 4, 3 with the first two frees, up to 4 with the new allocation, back to
// 3, then to 2. Only that last step falls below the earlier low of 3, and it empties the cache and
// so checks the guards. Changing the order of these calls would move or lose the check.
TEST_F(MemPoolTest, GuardOverwriteIsFoundWhenTheBlockLeavesTheCache)
{
    const unsigned size = 40000u;  // class of 40960 bytes, used by no other test
    // 40000 / 2048 + 1 gives key 20, an area of 20 * 2048 = 40960 bytes.
    const uint32_t key = MemClassKey(size);
    const uint32_t area = key * VIDEO_MEM_CLASS_UNIT;
    void *x[5];
    for (void *&p : x) {
        p = AllocMem(size);
        ASSERT_NE(p, nullptr);
    }
    static_cast<uint8_t *>(x[1])[area] = 0x00;  // one byte past the caller's area
    EXPECT_EQ(FreeMem(x[0]), 1);
    EXPECT_EQ(FreeMem(x[1]), 1);
    EXPECT_EQ(Lines().Count("Maybe corruption"), 0u);  // cached: not checked yet
    void *again = AllocMem(size);  // use rises again ...
    // The cache gives back the block freed first, so the damaged x[1] stays in it for the later
    // check.
    ASSERT_EQ(again, x[0]);
    EXPECT_EQ(FreeMem(again), 1);
    MemItem *item = MemPool::GetInstance()->ItemOf(key);
    ASSERT_NE(item, nullptr);
    uint32_t blocks = item->BlockCount();
    EXPECT_EQ(FreeMem(x[2]), 1);  // ... and falls below its trough: the cache is emptied
    EXPECT_LT(item->BlockCount(), blocks);
    // The message gives the start of the whole block, VIDEO_MEM_HEAD_LEN before the caller's
    // pointer, and the size asked for, 40000, not the class area.
    char want[128];
    std::snprintf(want, sizeof want, "Mem Error Memory Maybe corruption Start buff = %p size = %u",
                  static_cast<void *>(static_cast<uint8_t *>(x[1]) - VIDEO_MEM_HEAD_LEN), size);
    EXPECT_TRUE(Lines().Contains(want)) << want;
    EXPECT_EQ(Lines().Count("corruption End"), 0u);
    EXPECT_EQ(FreeMem(x[3]), 1);
    EXPECT_EQ(FreeMem(x[4]), 1);
}

TEST_F(MemPoolTest, TenBlocksReusedWithoutNewSystemBlocks)
{
    const unsigned size = 64u * 1024u;
    std::vector<void *> blocks;
    for (int i = 0; i < 10; ++i) {
        blocks.push_back(AllocMem(size));
        ASSERT_NE(blocks.back(), nullptr);
    }
    for (void *p : blocks) {
        EXPECT_EQ(FreeMem(p), 1);
    }
    MemItem *item = MemPool::GetInstance()->ItemOf(MemClassKey(size));
    ASSERT_NE(item, nullptr);
    EXPECT_LE(item->CachedCount(), 10u);
    // Taken while all ten blocks are free. The two counts can stay equal through the next loop
    // only if the cache serves all ten requests.
    uint32_t bytes = GetMempoolSize();
    uint32_t count = item->BlockCount();
    for (void *&p : blocks) {
        p = AllocMem(size);
        ASSERT_NE(p, nullptr);
    }
    EXPECT_EQ(GetMempoolSize(), bytes);
    EXPECT_EQ(item->BlockCount(), count);
    for (void *p : blocks) {
        EXPECT_EQ(FreeMem(p), 1);
    }
    EXPECT_LE(item->CachedCount(), 10u);
}

TEST_F(MemPoolTest, ManyThreadsAllocateWriteAndFree)
{
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4u; ++t) {
        threads.emplace_back([t] {
            // A fixed seed per thread repeats its sequence of sizes and choices on every run; only
            // the interleaving of the threads varies.
            std::mt19937 rng(t + 1u);
            std::vector<std::pair<uint8_t *, unsigned>> held;
            for (int i = 0; i < 3000; ++i) {
                // Allocates in about two of three rounds, up to 40 blocks held. An empty list
                // forces an allocation, which keeps the modulo by held.size() below from dividing
                // by zero.
                if (held.size() < 40u && (rng() % 3u != 0u || held.empty())) {
                    unsigned size = 1u + rng() % 20000u;
                    auto *p = static_cast<uint8_t *>(AllocMem(size));
                    // A failed ASSERT inside the lambda leaves only this thread's function; the
                    // other threads run on.
                    ASSERT_NE(p, nullptr);
                    std::memset(p, static_cast<int>(t), size);
                    held.emplace_back(p, size);
                } else {
                    size_t k = rng() % held.size();
                    // Each thread fills its blocks with its own number, so another value in the
                    // last byte means that someone else wrote to a block still held here.
                    ASSERT_EQ(held[k].first[held[k].second - 1u], static_cast<uint8_t>(t));
                    ASSERT_EQ(FreeMem(held[k].first), 1);
                    held.erase(held.begin() + static_cast<long>(k));
                }
            }
            for (auto &h : held) {
                ASSERT_EQ(FreeMem(h.first), 1);
            }
        });
    }
    for (auto &th : threads) {
        th.join();
    }
    // Read after the joins, when no thread can add another line.
    EXPECT_EQ(Lines().Count("corruption"), 0u);
}

}  // namespace
