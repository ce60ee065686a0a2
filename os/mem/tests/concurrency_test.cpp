// Monitored allocation and release from many threads at once, blocks released by threads
// other than their allocators: the counters return to zero and no block is mistaken for damaged.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "child_run.h"

using memtest::ChildOut;
using memtest::RunChild;

namespace {

// Eight threads each run 1500 rounds of allocating, filling, keeping or sharing a block, then
// checking and releasing an older one. The fill byte is derived from the size, so any thread can
// verify a block from its pair alone.
TEST(Concurrency, ThreadsAllocateAndReleaseEachOthersBlocks)
{
    auto r = RunChild([](ChildOut &out) {
        OsMemInitMemMange();
        constexpr int kThreads = 8;
        constexpr int kRounds = 1500;
        std::mutex shareMutex;
        std::vector<std::pair<unsigned char *, size_t>> shared;  // handed between threads
        std::atomic<int> corrupt{0};
        std::atomic<int> nulls{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                // Each thread has its own fixed seed, so its sizes and its keep-or-share choices
                // repeat in every run; just the interleaving varies.
                unsigned seed = 12345u + static_cast<unsigned>(t);
                std::vector<std::pair<unsigned char *, size_t>> mine;
                for (int i = 0; i < kRounds; ++i) {
                    seed = seed * 1103515245u + 12345u;
                    // The result lies between 1 and 3000, so a zero size is never requested.
                    size_t size = 1u + (seed >> 16) % 3000u;
                    auto *p = static_cast<unsigned char *>(OSMemTypeMallocMon(size, 0, 0, __LINE__, __FILE__));
                    if (p == nullptr) {
                        ++nulls;
                        continue;
                    }
                    std::memset(p, static_cast<int>(size & 0xFFu), size);
                    // Multiplier and increment are both odd, so the low bit of the seed flips
                    // every round and blocks alternate between shared and kept.
                    if ((seed & 1u) != 0u) {
                        std::lock_guard<std::mutex> g(shareMutex);
                        shared.emplace_back(p, size);
                    } else {
                        mine.emplace_back(p, size);
                    }
                    std::pair<unsigned char *, size_t> victim{nullptr, 0};
                    // Once 20 blocks are kept, a round that keeps another releases the oldest of
                    // its own, and a round that shares one goes to the else branch.
                    if (mine.size() > 20u) {
                        victim = mine.front();
                        mine.erase(mine.begin());
                    } else {
                        std::lock_guard<std::mutex> g(shareMutex);
                        // The size test and the removal happen under one lock, so two threads
                        // can't take the same block and release it twice.
                        if (shared.size() > 40u) {
                            victim = shared.front();
                            shared.erase(shared.begin());
                        }
                    }
                    // Checking and releasing run outside the lock, so releases from several
                    // threads can overlap inside the allocator.
                    if (victim.first != nullptr) {
                        for (size_t k = 0; k < victim.second; ++k) {
                            if (victim.first[k] != static_cast<unsigned char>(victim.second & 0xFFu)) {
                                ++corrupt;
                                break;
                            }
                        }
                        OSMemTypeFreeMon(victim.first, 0, 0, __LINE__, __FILE__);
                    }
                }
                for (auto &b : mine) {
                    OSMemTypeFreeMon(b.first, 0, 0, __LINE__, __FILE__);
                }
            });
        }
        for (auto &th : threads) {
            th.join();
        }
        // The joined threads can't touch the list any more, so no lock is needed. These leftovers
        // must go before the reports, which expect zero live records.
        for (auto &b : shared) {
            OSMemTypeFreeMon(b.first, 0, 0, __LINE__, __FILE__);
        }
        out.Put("corrupt", corrupt.load());
        out.Put("nulls", nulls.load());
        out.Put("status", memtest::StatusText());
        out.Put("scan", memtest::ScanText());
    });
    ASSERT_TRUE(r.exitedNormally) << "signal " << r.signal;
    EXPECT_EQ(r["corrupt"], "0");
    EXPECT_EQ(r["nulls"], "0");
    EXPECT_NE(r["status"].find("Current mem record cnt: 0\n\r"), std::string::npos) << r["status"];
    EXPECT_NE(r["status"].find("User malloc mem:   0 (Bytes)\n\r"), std::string::npos) << r["status"];
    EXPECT_NE(r["scan"].find("Current mem exception record cnt:       0\n\r"), std::string::npos) << r["scan"];
}

}  // namespace
